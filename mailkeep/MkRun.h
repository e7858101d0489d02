#pragma once
// Mailkeep's state and its roads, kept free of widgets: the folders and
// settings, the unattended run (CheckForce) with its end action, the
// backup, the restore and the move of a profile's mail data. The main
// window shows this state and calls these routines; the unattended run
// needs no window at all.
//
// Reports: in a batch logon nobody could close a message window, so
// ShowError writes "Mailkeep", a line break and the message to standard
// error and the run goes on; in an interactive logon the error box waits.
// Questions are the suite's message and select dialogs (scripted in tests
// through TDialogSeam); the folder browser is reached through BrowseFolder.

#include "foundation/BuConsts.h"
#include "mail/Mailer.h"
#include "mailkeep/MkArgs.h"
#include "mailkeep/MkTaskFiles.h"
#include "mailkeep/SelectProfileDlg.h"
#include "product/RunExitStatus.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace mailkeep {

// The folders Mailkeep starts from; tests give their own.
struct TMkPaths
{
    QString UserPath;   // documents folder, with a trailing delimiter
    QString AppPath;    // the product's folder below the application data
    QString ProgPath;   // program folder
    QString MkApp;      // the mail client's data folder, with a trailing delimiter
    QString CurrentDir; // what relative command-line names are relative to
};
// The folders of this user and process.
TMkPaths DefaultMkPaths();

// Results of ExecuteBackupProgram besides 0 and Karvel's own numbers.
inline constexpr int KvNotStarted = 7;
inline constexpr int KvExitUnreadable = 8;

// The main window's caption, "Backup and restore Thunderbird mail data"
// (translated), which the roads' questions carry as their title.
QString WindowCaption();

class TMailkeepRun
{
public:
    TMailkeepRun();
    ~TMailkeepRun();

    // The window-independent part of the window's creation: folders, the
    // main program, the profiles, the command line, the task folder and
    // the settings file (read, not yet written).
    void Init(const QStringList &Args, const TMkPaths &Paths = DefaultMkPaths());

    // Writes the settings file ([Unicode], [Config]); false with Error on failure.
    bool WriteSettings(QString &Error) const;

    // The unattended run; false when the command line asked for none. The
    // process then ends with ExitStatus.Status().
    bool CheckForce();
    bool CheckRequirements();
    void ShowError(const QString &Msg);
    bool UpdateMailDir();

    // Makes AProfile the current profile: mail folder, task file names.
    void SetProfile(const QString &AProfile);

    QString GetStatusOptions(bool Unattended) const;
    // The result of ExecuteBackupProgram, or -1 when the backup stopped
    // before the main program was started (already reported).
    int StartBackup(const QString &TaskFile, bool Unattended);
    int ExecuteBackupProgram(const QString &CmdLine);
    bool SaveTask(const QString &TaskFile, bool Unattended);

    // Dir with "%volume%" (the label of the mail folder's drive), the
    // environment, date, time and counter words expanded.
    QString ExpandDestination(const QString &Dir) const;

    bool RestoreMailData(const QString &Dir);
    bool SelectRestoreDir(QString &Dir);
    // The move road ("Move mail data"); true when the data moved.
    bool MoveMailData();
    bool IsMailClientRunning(const QString &Dir) const;

    void DoShutdown();
    void DoSuspend();

    // The program's name and version ("Mailkeep (Version 6.0.0)") and the
    // date of its program file, from its version information.
    QString ProgVersName, ProgVersDate;
    // Command line and folders.
    TMkArgs Args;
    QString UserPath, AppPath, ProgPath, SettingsDir, IniName, JobDir, KvPath, MkApp, CurrentDir;
    // Current profile and destination.
    QString MailProfile, MailDir, DestDir, RealDir, BuTaskName, ReTaskName;
    QString MailDirDisplay;  // "Mail directory" as shown after a restore or move redirected the profile
    TBackupTaskSettings Task;
    std::unique_ptr<TProfileList> ProfileList;
    std::unique_ptr<mail::TmMailer> Mailer;
    bool ProfFound = false;
    bool IsBatch = false;
    // Window settings ([Config]) and controls the roads read.
    int Top = -1, Left = -1;
    int StatusIndex = 1;      // "Status window" list
    int WaitTime = 5;         // "Status display time"
    bool StatusOnTop = false; // "Show always on top" (never stored)
    bool WindowVisible = false;
    QPoint DialogPos = QPoint(-1, -1);
    TRunExitStatus ExitStatus;

    // The folder browser: true with Dir (trailing delimiter) when chosen.
    std::function<bool(const QString &Title, const QString &HomeDir, QString &Dir)> BrowseFolder;
    // Whether the mail client runs on a profile folder.
    std::function<bool(const QString &Dir)> MailClientRunning;
    // Where ShowError writes in a batch logon.
    std::function<void(const QString &Text)> WriteStdErr;

private:
    bool Confirm(const QString &Msg);
    void Inform(const QString &Msg);
    // The select dialog; negative when cancelled, else button + 256 for the ticked option.
    int Select(const QString &Title, const QString &Text, const QStringList &Buttons, const QString &Option,
               int PreSelection);
    // While the mail client runs on Dir: asks to close it ("... Continue" +
    // Action); false when cancelled, or with "... still running - " +
    // Aborted when it still runs.
    bool WaitForMailClient(const QString &Dir, const QString &Action, const QString &Aborted);
};

} // namespace mailkeep
