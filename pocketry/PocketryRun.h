#pragma once
// Pocketry without widgets: the command line, the device list, the opened
// device, the options, task loading and saving, the log, the backup run
// and the unattended start. The main window shows this state and hands the
// user's choices to it; the unattended run needs nothing else.

#include "pocketry/DeviceCopyThreads.h"
#include "pocketry/ParallelJobs.h"
#include "pocketry/PocketrySettings.h"
#include "pocketry/PortableDeviceUtils.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

enum TEditStatus { esNew, esChanged, esSaved };

// The program's exit status after an unattended run, by the suite's shared
// mapping (product/RunExitStatus): 0 when the task ran without an error
// line, 1 when it did not run or wrote error lines.
int PocketryExitStatus(bool ATaskRan, int AErrorCount);

// "/" and "\" and control characters of a device-supplied name become "_";
// a name that is then empty, "." or ".." is replaced by AObjectId (itself
// made safe the same way, "_" at worst).
QString SafeDeviceName(const QString &AName, const QString &AObjectId);

// The 13 device placeholders of ADest (ignoring case) with the device name
// and the date AToday, names from AFs.
QString ExpandDevicePlaceholders(const QString &ADest, const QString &ADeviceName, const QDate &AToday,
                                 const platform::TFormatSettings &AFs);

class TPocketryRun
{
public:
    TPocketryRun();
    ~TPocketryRun();

    // ---- State ----
    std::unique_ptr<TPortableDeviceManager> DevManager;
    TPortableDevice *Device = nullptr; // owned by DevManager
    TPocketryOptions Options;
    QString TaskName;
    bool ForceTask = false;
    bool CloseProg = false;
    bool UseDarkMode = false;
    QString SettingsDir;
    QString TaskDir;
    TEditStatus EditStatus = esNew;
    QList<int> Selection; // object indexes of the selected folders, in selection order
    int FileCount = 0;
    int ErrorCount = 0;   // error lines of the last run
    bool TaskRan = false; // the unattended run took place
    bool Running = false;
    QString LastDir;
    QString FileCountText;
    QStringList Log; // changed only through AddLogLine, ReplaceLastLine, ClearLog

    // ---- Hooks of the window (all optional) ----
    std::function<void()> OnLogChanged;        // Log changed
    std::function<void()> OnDeviceChanged;     // device list, device or tree changed
    std::function<void()> OnProgress;          // LastDir / FileCountText changed
    std::function<QPoint()> QuestionPos;       // where the "not ready" question opens

    // ---- Log ----
    void AddLogLine(const QString &AText, int AIndent);
    void ReplaceLastLine(const QString &AText);
    void ClearLog();
    // Writes the log file of the task (pk-<task>.log in the settings folder).
    bool SaveLog();
    // Writes the log file as it stands with AText as an error line: a
    // display that fails an unattended run ends it from the display watch's
    // thread while the window's thread is held up (foundation/DisplayWatch.h),
    // and the line belongs in the run's log as well as on standard error.
    bool SaveLogWithError(const QString &AText);

    // ---- Start ----
    // Folders (settings, task folder) as the start-up decides them.
    void InitFolders();
    // The command line (without the program): options "dark", "close",
    // "force"; every other argument is the task file (the last one wins).
    void ParseCommandLine(const QStringList &AArgs);
    // The unattended run: a task with "force" and "close"; the run ends
    // and the window closes by itself.
    bool RunsUnattended() const { return ForceTask && CloseProg && !TaskName.isEmpty(); }
    // Whether ParseCommandLine would make AArgs an unattended run; needs
    // nothing set up, so the start-up can ask before anything else.
    static bool StartsUnattended(const QStringList &AArgs);

    // ---- Devices ----
    // Lists the devices (names in DeviceNames); a device whose name cannot be
    // read is listed as "<Unknown device>". Clears the held device.
    int LoadDeviceList(const QString &AHeading);
    QStringList DeviceNames;
    // Opens a device of the list and reads its tree; with ASelectStorages the
    // storages become the selection.
    bool SelectDevice(int AIndex, bool ASelectStorages);
    // Reads the tree of Device with the log lines; false on failure.
    bool ReadDeviceTree();
    // Forgets the held device (after a reload).
    void ForgetDevice();

    // ---- Tasks ----
    bool LoadTask(const QString &AFileName);
    bool SaveTask(const QString &AFileName, QString *AError = nullptr);

    // ---- The run ----
    void StartBackup();
    // The unattended start: true when the window is to close afterwards.
    bool RunStartTimer();

    QString ProgramTitle;   // display name for the heading
    QString ProgramVersion; // version text

private:
    // Held while Log changes, so that SaveLogWithError, on another thread,
    // never reads it half changed.
    std::mutex FLogMutex;

    // A file of a folder that passed the filter and the time slot: what the
    // run decided for it and, for a copy made side by side with others,
    // what came of it.
    struct TFilePlan
    {
        const TPortableDeviceObject *Object = nullptr;
        QString Name;
        QDateTime LastWrite;
        bool Known = true;
        bool Selected = true; // false: left out by the time slot, kept only for its error line
        QString Dest;
        bool Exists = false;
        bool Copy = false;
        TCopyOptions Options;
        bool Parallel = false; // copied by copyPlans, with the result in Error
        TFileData Data;        // for a parallel copy: read, without its stream
        QString Error;         // the parallel copy's error line; empty when it succeeded
    };

    bool readTaskDevice(const QString &AName);
    void copyFolder(int AIndex, const QString &ABase, const QString &ARel, TCopyOptions AOptions);
    // Copies the small files of APlans that the device lets us read side by
    // side, then writes the log lines of every plan in order and copies the
    // others one by one: the log reads as if each file had been copied in
    // turn.
    void copyPlans(std::vector<TFilePlan> &APlans);
    // Copies one file into a new temporary file beside ADest and puts it in
    // place of ADest only once it is complete: false (with the error line
    // written) when the copy failed, ADest then untouched.
    bool copyFile(const TPortableDeviceObject &AObject, const QDateTime &ALastWrite, bool AKnown,
                  const QString &ADest, TCopyOptions AOptions);
    // copyFile without the log, for any thread: AData holds the file's data
    // (its stream is opened here when it has none). The error line's text,
    // empty when the copy succeeded.
    QString copyToPlace(const TPortableDeviceObject &AObject, TFileData &AData, bool AKnown, const QString &ADest,
                        TCopyOptions AOptions) const;
    std::unique_ptr<TParallelJobs> FCopyJobs;
    // The options of the run in progress, taken when it starts: the window
    // may change Options while the run serves its events, and the copying
    // threads read these.
    TPocketryOptions FRunOptions;
    // Lets the window handle its events when it has not for a while: the
    // run stays responsive without paying for it with every file.
    void serveWindow();
    QElapsedTimer FEventClock;
    QString devicePathAsFolders(const TPortableDeviceObject *AObject) const;
    // When the run started (leftovers of copies older than that are no
    // run's any more) and the folders the tree read could not list, by id.
    platform::FileStamp FRunStart;
    QHash<QString, uint32_t> FUnlistedFolders;
    void logError(const QString &AText);
};
