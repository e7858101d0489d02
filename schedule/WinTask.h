#pragma once
// The connection to the scheduler, its folders and registered tasks.
//
// Mailkeep, Launchet and Cadenzo connect once when their main window is
// created (ConnectTaskScheduler), keep the scheduler object and the code,
// and free it with the window. The folder object catches the scheduler's
// errors and keeps them in ErrorCode and ErrorMessage; property accesses of
// registered tasks raise EOleSysError.
//
// The scheduler is the store of platform/TaskStore.h; tasks fire through
// systemd user timers that every change through this unit rewrites
// (platform/TaskUnits.h).

#include "schedule/WinTaskDef.h"
#include "schedule/WinTaskTimes.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

enum TWinTaskStatus : uint8_t { tsUnknown, tsReady, tsQueued, tsRunning, tsDisabled };

// The text of a status (translated).
QString StatusText(TWinTaskStatus Value);
// The status text of a task whose definition cannot be read (translated).
QString BrokenStatusText();

class TWinRegisteredTask
{
public:
    // Reads the task's name and definition (raises EOleSysError when the
    // definition cannot be read).
    explicit TWinRegisteredTask(const QString &ATaskPath);
    // A task whose definition could not be read: listed under its name with
    // an empty definition, status "Could not be read" and the error as its
    // last result; it can only be deleted or replaced. AName is its name in
    // the folder when the path cannot tell it (a name holding a backslash).
    TWinRegisteredTask(const QString &ATaskPath, uint32_t AErrorCode, const QString &AErrorText,
                       const QString &AName = QString());
    ~TWinRegisteredTask();
    TWinRegisteredTask(const TWinRegisteredTask &) = delete;
    TWinRegisteredTask &operator=(const TWinRegisteredTask &) = delete;

    QString TaskName() const { return FTaskName; }
    int TaskIndex() const { return FIndex; }
    void SetTaskIndex(int Value) { FIndex = Value; }
    TWinTask *Definition() const { return FTask.get(); }

    // Read from the store at each access; EOleSysError when the task is gone.
    TWinTaskStatus Status() const;
    QString StatusAsString() const;
    bool Enabled() const;
    void SetEnabled(bool Value);
    uint32_t LastResult() const;
    QDateTime LastRunTime() const;
    QDateTime NextRunTime() const;
    QString LastRunTimeAsString() const;
    QString NextRunTimeAsString() const;
    int NumberOfMissedRuns() const;
    QString Path() const;
    QString Xml() const;
    // Whether the definition could not be read, and why.
    bool IsBroken() const { return FReadError != 0; }
    uint32_t ReadErrorCode() const { return FReadError; }
    QString ReadErrorText() const { return FReadErrorText; }

    void Refresh();
    void Run();
    void Stop();
    int IndexOfApp(const QString &AppFilter);

private:
    QString FPath;
    QString FTaskName;
    int FIndex = -1;
    std::unique_ptr<TWinTask> FTask;
    uint32_t FReadError = 0;
    QString FReadErrorText;
};

class TWinTaskSubFolder
{
public:
    explicit TWinTaskSubFolder(const QString &APath) : pTaskFolder(APath) {}
    QString Name() const;
    QString Path() const { return pTaskFolder; }

private:
    QString pTaskFolder;
};

using TWinTaskList = std::vector<std::unique_ptr<TWinRegisteredTask>>;
using TWinTaskFolderList = std::vector<std::unique_ptr<TWinTaskSubFolder>>;

class TWinTaskFolder
{
public:
    explicit TWinTaskFolder(const QString &ARootFolder);
    ~TWinTaskFolder();
    TWinTaskFolder(const TWinTaskFolder &) = delete;
    TWinTaskFolder &operator=(const TWinTaskFolder &) = delete;

    // Re-reads both lists: 0, or the error's code (kept in ErrorCode and
    // ErrorMessage; the lists keep what was read). A definition that cannot
    // be read does not fail the refresh: it is listed as a broken task.
    uint32_t Refresh();
    // The tasks in the list (also after a refresh that failed part way).
    int TaskCount() const { return static_cast<int>(FTasks.size()); }
    int NumberOfTasks() const { return TaskCount(); }
    int FolderCount() const { return static_cast<int>(FFolders.size()); }
    TWinRegisteredTask *Tasks(int Index) const;
    TWinTaskSubFolder *Folders(int Index) const;
    QString ErrorMessage() const { return FErrMsg; }
    uint32_t ErrorCode() const { return FErrorCode; }
    QString FolderName() const;
    QString FolderPath() const { return pRootFolder; }

    int IndexOfTask(const QString &TaskName) const;
    int IndexOfFolder(const QString &FolderName) const;
    int CreateFolder(const QString &AName);
    bool DeleteFolder(const QString &AName);
    bool DeleteTask(const QString &TaskName);
    // Registers ATask as TaskName (create or update); the index of the task
    // in the refreshed list, or -1 with ErrorCode set (the low 16 bits 1326
    // for a wrong password).
    int RegisterTask(const QString &TaskName, TWinTask *ATask, const QString &Username, const QString &Password);

    // Sets the error of an operation that failed (also used by the scheduler
    // for a folder it could not open).
    void SetError(uint32_t Code);

private:
    void clearError();
    QString pRootFolder;
    TWinTaskList FTasks;
    TWinTaskFolderList FFolders;
    QString FErrMsg;
    uint32_t FErrorCode = 0;
};

class TWinTaskScheduler
{
public:
    TWinTaskScheduler();
    ~TWinTaskScheduler();
    TWinTaskScheduler(const TWinTaskScheduler &) = delete;
    TWinTaskScheduler &operator=(const TWinTaskScheduler &) = delete;

    // Connects (the store must be usable), brings the timer units in line
    // with the store and reads the root folder.
    uint32_t Init();
    // (Re)opens the folder named by Path. A folder that cannot be opened
    // gives an empty folder object carrying the error, so TaskFolder is
    // never null after a refresh.
    uint32_t Refresh();
    QString Path() const { return FFolder; }
    void SetPath(const QString &Value);
    TWinTaskFolder *TaskFolder() const { return FTaskFolder.get(); }
    // A new, unregistered definition; the caller owns it.
    std::unique_ptr<TWinTask> NewTask() const;
    static bool IsRunning();
    // Whether registered tasks can fire now: the user's systemd manager can
    // be reached. Without it the units are still written.
    static bool TasksCanFire();

private:
    QString FFolder;
    std::unique_ptr<TWinTaskFolder> FTaskFolder;
    uint32_t FResult = 0;
};

// Connects: 0x80041315 when the service is stopped (Scheduler untouched),
// otherwise a new scheduler in Scheduler and its Init's result.
uint32_t ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler> &Scheduler);

// The message for a failed connection.
QString GetTaskSchedulerError(uint32_t Code);

// The state of a service (4 running, 1 stopped); only "schedule" is known
// here, every other service gives 0. Machine must be empty (this computer).
int GetServiceState(const QString &Machine, const QString &Service);
