#pragma once
// The scheduler service: folders, registered tasks and their state.
//
// On Linux the service is our own store below the platform root:
//   tasks/                    the root folder "\"; a folder is a directory
//   tasks/<name>.xml          a registered task's definition (TaskXml.h)
//   tasks/<name>.state        UTF-8 INI [State]: LastRunTime= and
//                             LastFiring= (local with the UTC offset,
//                             yyyy-mm-ddThh:nn:ss+hh:mm; without one read
//                             as local time), LastResult=0x<8 hex>,
//                             Pid=, PidStart= (its start in clock ticks
//                             after boot) and BootId= (that boot) of a
//                             running runner
//   tasks/.lock               held while the store is written
// Names compare without regard to case and keep the case they were
// registered with; a name starting with "." is refused (a dot file put
// there by hand is listed, to be deleted). Every write is atomic.
//
// The store is the service: it runs (state 4) whenever its folder can be
// used; platform.ini [Scheduler] Service=stopped makes it stopped (1) and
// every call then fails with 0x80041315. Whether tasks can fire is a
// separate matter of the user's systemd manager (TaskUnits.h): each change
// through this layer writes the timer units anew.
//
// Paths are the service's: "\" the root, "\Sub\Name" below it. Failures are
// HRESULTs.

#include <QDateTime>
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace platform {

// Results and errors of the scheduler.
enum TaskResult : uint32_t {
    S_OK_ = 0,
    SCHED_S_TASK_RUNNING = 0x00041301u,
    SCHED_S_TASK_HAS_NOT_RUN = 0x00041303u,
    SCHED_S_TASK_TERMINATED = 0x00041306u,
    SCHED_E_MALFORMEDXML = 0x8004131Au,
    SCHED_E_SERVICE_NOT_RUNNING = 0x80041315u,
    SCHED_E_TASK_DISABLED = 0x80041326u,
    E_ACCESSDENIED_ = 0x80070005u,
    E_INVALIDARG_ = 0x80070057u,
    HRESULT_FILE_NOT_FOUND = 0x80070002u,
    HRESULT_PATH_NOT_FOUND = 0x80070003u,
    HRESULT_ALREADY_EXISTS = 0x800700B7u,
    HRESULT_DIR_NOT_EMPTY = 0x80070091u,
    HRESULT_INVALID_NAME = 0x8007007Bu,
    HRESULT_LOGON_FAILURE = 0x8007052Eu,
    HRESULT_NONE_MAPPED = 0x80070534u,
};

// An HRESULT wrapping a Windows error number (0 stays 0).
uint32_t hresultFromWin32(uint32_t error);
inline bool failed(uint32_t hr) { return (hr & 0x80000000u) != 0; }

// The service's task states.
enum TaskStateValue : int { TaskStateUnknown = 0, TaskStateDisabled = 1, TaskStateQueued = 2, TaskStateReady = 3,
                            TaskStateRunning = 4 };

struct TaskStatus
{
    int state = TaskStateUnknown;
    bool enabled = true;
    QDateTime lastRunTime;   // invalid: never ran
    uint32_t lastResult = SCHED_S_TASK_HAS_NOT_RUN;
    QDateTime nextRunTime;   // invalid: none
    int missedRuns = 0;      // occurrences a "run when missed" task has not made up
    int64_t pid = 0;         // the runner while it runs
};

// The service's states, numbered as the service control manager numbers them.
inline constexpr int ServiceStopped = 1;
inline constexpr int ServiceRunning = 4;

class TaskService
{
public:
    virtual ~TaskService();
    // ServiceRunning while the service runs, ServiceStopped when it is stopped.
    virtual int serviceState() const = 0;
    // The names of the tasks and sub-folders of a folder, in name order.
    virtual uint32_t listTasks(const QString &folder, QStringList &names) const = 0;
    virtual uint32_t listFolders(const QString &folder, QStringList &names) const = 0;
    // The folder's path with its stored case; 0x80070003 when missing.
    virtual uint32_t folderPath(const QString &folder, QString &path) const = 0;
    virtual uint32_t createFolder(const QString &folder, const QString &name) = 0;
    virtual uint32_t deleteFolder(const QString &folder, const QString &name) = 0;
    virtual uint32_t deleteTask(const QString &folder, const QString &name) = 0;
    // Registers (creates or replaces) a task. Password and S4U tasks run only
    // as the current user ("host\user" or "user", else 0x80070534), and the
    // password of a Password task is checked (0x8007052E when wrong) and
    // never stored. path receives the registered task's path.
    virtual uint32_t registerTask(const QString &folder, const QString &name, const QDomDocument &definition,
                                  const QString &user, const QString &password, int logonType, QString *path) = 0;
    virtual uint32_t taskDefinition(const QString &taskPath, QDomDocument &definition) const = 0;
    virtual uint32_t taskXml(const QString &taskPath, QString &xml) const = 0;
    virtual uint32_t taskStatus(const QString &taskPath, TaskStatus &status) const = 0;
    virtual uint32_t setTaskEnabled(const QString &taskPath, bool enabled) = 0;
    // Starts the task now (not a disabled one: 0x80041326), detached.
    virtual uint32_t runTask(const QString &taskPath) = 0;
    // Ends the process group of the task's running runner (SIGTERM; the
    // runner ends its program). Nothing is signalled unless the stored
    // runner still runs.
    virtual uint32_t stopTask(const QString &taskPath) = 0;
};

// The store below the platform root (read at each call, so tests may move
// the root).
class FileTaskService : public TaskService
{
public:
    int serviceState() const override;
    uint32_t listTasks(const QString &folder, QStringList &names) const override;
    uint32_t listFolders(const QString &folder, QStringList &names) const override;
    uint32_t folderPath(const QString &folder, QString &path) const override;
    uint32_t createFolder(const QString &folder, const QString &name) override;
    uint32_t deleteFolder(const QString &folder, const QString &name) override;
    uint32_t deleteTask(const QString &folder, const QString &name) override;
    uint32_t registerTask(const QString &folder, const QString &name, const QDomDocument &definition,
                          const QString &user, const QString &password, int logonType, QString *path) override;
    uint32_t taskDefinition(const QString &taskPath, QDomDocument &definition) const override;
    uint32_t taskXml(const QString &taskPath, QString &xml) const override;
    uint32_t taskStatus(const QString &taskPath, TaskStatus &status) const override;
    uint32_t setTaskEnabled(const QString &taskPath, bool enabled) override;
    uint32_t runTask(const QString &taskPath) override;
    uint32_t stopTask(const QString &taskPath) override;

private:
    // The existing folder's directory, after the service is found running:
    // 0, or the error every folder call reports.
    uint32_t runningFolderDir(const QString &folder, QString &dir) const;
};

// The service in use; setTaskService(nullptr) returns to the store.
std::shared_ptr<TaskService> taskService();
void setTaskService(std::shared_ptr<TaskService> service);

class ScopedTaskService
{
public:
    explicit ScopedTaskService(std::shared_ptr<TaskService> service);
    ~ScopedTaskService();
    ScopedTaskService(const ScopedTaskService &) = delete;
    ScopedTaskService &operator=(const ScopedTaskService &) = delete;

private:
    std::shared_ptr<TaskService> m_previous;
};

// Store helpers shared with the runner and the unit writer.
// The folder of the root "\" (tasks/ in the platform root).
QString taskStoreDir();
// The file of a task path without extension ("<dir>/Sub/Name"), resolving
// each name without regard to case; empty when the task does not exist.
QString taskFileBase(const QString &taskPath);
// All registered task paths, depth first, in name order (files whose names
// hold a backslash are left out: no path names them).
QStringList allTaskPaths();
// A name of the store's folders as its bytes say: UTF-8 decoded, and each
// byte that is not part of well-formed UTF-8 as U+DC80..U+DCFF (which UTF-8
// cannot encode), so that a file put there by hand under any bytes is
// listed and reached again; storePathBytes gives the bytes back.
QString storeNameFromBytes(const QByteArray &bytes);
QByteArray storePathBytes(const QString &path);
// Such a name as a list shows it: each byte kept as U+DC80..U+DCFF and
// each control character below 32 and DEL as "\xNN", the controls
// U+0080..U+009F as "\uNNNN" and a backslash as "\\", so that no two
// different names show alike.
QString storeNameForDisplay(const QString &name);
// A task name the store accepts (not empty, no "\" or "/", no leading ".",
// no control character below 32, no DEL, and valid text: no byte kept by
// storeNameFromBytes).
bool validTaskName(const QString &name);
// A task path each of whose names validTaskName accepts.
bool validTaskPath(const QString &taskPath);
// Why a task's definition file cannot be read: the parser's message (or
// the file's error); empty when it reads or does not exist.
QString taskDefinitionError(const QString &taskPath);
// True when account names the current user ("user" or "host\user").
bool isCurrentUserAccount(const QString &account);

// The last result of a run whose runner ended without writing one (it was
// killed, or the machine went down): ERROR_PROCESS_ABORTED.
inline constexpr uint32_t TaskRunAborted = 0x8007042Bu;
// The last result of a firing the task's own conditions kept from starting
// after it had been taken up (its window closed while it waited for another
// instance): ERROR_REQUEST_REFUSED. Its firing counts as served.
inline constexpr uint32_t TaskRunRefused = 0x800710E0u;

// The state file of a task (by its file base).
struct TaskStateRecord
{
    QDateTime lastRunTime;    // the last run's real start
    // The instant the last run served: the firing a timer's run was
    // started for (earlier than its start when it waited for another
    // instance), or when a Run was asked for. Firings at or before it are
    // not due again. A state written before it was kept reads LastRunTime.
    QDateTime lastFiring;
    uint32_t lastResult = SCHED_S_TASK_HAS_NOT_RUN;
    int64_t pid = 0;          // the running runner, which leads its process group
    uint64_t pidStart = 0;    // its start (processStartTicks)
    QString bootId;           // the boot it started in (currentBootId)
};
// Reads the state. Pid is taken only as parseProcessId takes it and only
// while that process still runs with the stored start time in the stored
// boot; otherwise pid and pidStart are 0 and bootId empty, and a LastResult
// that says "running" becomes TaskRunAborted: the runner died without
// writing its result.
TaskStateRecord readTaskState(const QString &fileBase);
bool writeTaskState(const QString &fileBase, const TaskStateRecord &state);

// Holds the store's lock file while it lives.
class TaskStoreLock
{
public:
    TaskStoreLock();
    ~TaskStoreLock();
    TaskStoreLock(const TaskStoreLock &) = delete;
    TaskStoreLock &operator=(const TaskStoreLock &) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The runner program beside the programs ("karvel-taskrun").
QString taskRunnerProgram();

} // namespace platform
