/*
 * Puts an object tree over the platform task store. ConnectTaskScheduler builds a scheduler, whose
 * Init checks the service, syncs the timer units and opens a folder; the folder then builds one
 * object per usable task and subfolder. Store codes travel two ways: the folder keeps them through
 * SetError and returns a failure, while a registered task turns them into exceptions through
 * check. A successful change made through the folder rereads its lists, which destroys the task
 * objects handed out before, so pointers and indexes must be fetched again.
 */
#include "schedule/WinTask.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/TaskStore.h"
#include "platform/TaskUnits.h"
#include "platform/TaskXml.h"

namespace {

[[noreturn]] void raise(uint32_t code)
{
    throw EOleSysError(SystemErrorMessage(code), code);
}

// Tests with platform::failed, so a nonzero code that does not count as a failure passes here,
// whereas the folder methods compare the store's codes with 0.
void check(uint32_t code)
{
    if (platform::failed(code))
        raise(code);
}

// The root is itself a backslash, so it is dropped before joining: "\" and "Backup" give
// "\Backup", while "\Mail" and "Backup" give "\Mail\Backup".
QString joinTaskPath(const QString &folder, const QString &name)
{
    return (folder == QLatin1String("\\") ? QString() : folder) + QLatin1Char('\\') + name;
}

} // namespace

QString StatusText(TWinTaskStatus Value)
{
    switch (Value) {
    case tsUnknown: return _("Unknown");
    case tsReady: return _("Ready");
    case tsQueued: return _("Queued");
    case tsRunning: return _("Running");
    case tsDisabled: return _("Disabled");
    }
    return QString();
}

QString BrokenStatusText()
{
    return _("Could not be read");
}

// ---- registered task

TWinRegisteredTask::TWinRegisteredTask(const QString &ATaskPath) : FPath(ATaskPath)
{
    FTaskName = ATaskPath.section(QLatin1Char('\\'), -1);
    QDomDocument doc;
    // A failure throws out of the constructor, so no half-read object exists.
    // TWinTaskFolder::Refresh catches it and uses the other constructor instead.
    check(platform::taskService()->taskDefinition(FPath, doc));
    FTask = std::make_unique<TWinTask>(doc);
    FTask->Refresh();
}

// IsBroken compares the code with 0, so a zero code is replaced here; otherwise the object would
// pass for a readable task and its getters would query the store.
TWinRegisteredTask::TWinRegisteredTask(const QString &ATaskPath, uint32_t AErrorCode, const QString &AErrorText,
                                       const QString &AName)
    : FPath(ATaskPath), FReadError(AErrorCode ? AErrorCode : platform::SCHED_E_MALFORMEDXML), FReadErrorText(AErrorText)
{
    FTaskName = AName.isEmpty() ? ATaskPath.section(QLatin1Char('\\'), -1) : AName;
    // An empty document instead of a null FTask keeps Definition(), Refresh and IndexOfApp usable
    // on a broken task.
    FTask = std::make_unique<TWinTask>(platform::newTaskDocument());
    FTask->Refresh();
}

TWinRegisteredTask::~TWinRegisteredTask() = default;

TWinTaskStatus TWinRegisteredTask::Status() const
{
    if (IsBroken())
        return tsUnknown;
    // Each getter fetches its own snapshot, so two getters called in a row may describe different
    // moments.
    platform::TaskStatus s;
    check(platform::taskService()->taskStatus(FPath, s));
    switch (s.state) {
    case platform::TaskStateDisabled: return tsDisabled;
    case platform::TaskStateQueued: return tsQueued;
    case platform::TaskStateReady: return tsReady;
    case platform::TaskStateRunning: return tsRunning;
    default: return tsUnknown;
    }
}

QString TWinRegisteredTask::StatusAsString() const
{
    // tsUnknown also stands for a store state that Status does not list, so IsBroken is asked
    // first to give an unreadable task its own text.
    return IsBroken() ? BrokenStatusText() : StatusText(Status());
}

bool TWinRegisteredTask::Enabled() const
{
    if (IsBroken())
        return false;
    platform::TaskStatus s;
    check(platform::taskService()->taskStatus(FPath, s));
    return s.enabled;
}

void TWinRegisteredTask::SetEnabled(bool Value)
{
    if (IsBroken())
        raise(FReadError);
    check(platform::taskService()->setTaskEnabled(FPath, Value));
}

uint32_t TWinRegisteredTask::LastResult() const
{
    if (IsBroken())
        return FReadError;
    platform::TaskStatus s;
    check(platform::taskService()->taskStatus(FPath, s));
    return s.lastResult;
}

QDateTime TWinRegisteredTask::LastRunTime() const
{
    if (IsBroken())
        return QDateTime();
    platform::TaskStatus s;
    check(platform::taskService()->taskStatus(FPath, s));
    return s.lastRunTime;
}

QDateTime TWinRegisteredTask::NextRunTime() const
{
    if (IsBroken())
        return QDateTime();
    platform::TaskStatus s;
    check(platform::taskService()->taskStatus(FPath, s));
    return s.nextRunTime;
}

QString TWinRegisteredTask::LastRunTimeAsString() const
{
    return RunTimeToStr(LastRunTime());
}

QString TWinRegisteredTask::NextRunTimeAsString() const
{
    return RunTimeToStr(NextRunTime());
}

int TWinRegisteredTask::NumberOfMissedRuns() const
{
    if (IsBroken())
        return 0;
    platform::TaskStatus s;
    check(platform::taskService()->taskStatus(FPath, s));
    return s.missedRuns;
}

QString TWinRegisteredTask::Path() const
{
    // Undoes one level of quoting: "\My ""old"" job" with its outer quotes becomes \My "old" job.
    // The size test leaves a lone quote character alone, since that both starts and ends with a
    // quote.
    QString p = FPath;
    if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
        p = p.mid(1, p.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return p;
}

QString TWinRegisteredTask::Xml() const
{
    if (IsBroken())
        raise(FReadError);
    QString xml;
    check(platform::taskService()->taskXml(FPath, xml));
    return xml;
}

// Rebuilds the action and trigger wrappers from the document in memory; the store is not read
// again.
void TWinRegisteredTask::Refresh()
{
    FTask->Refresh();
}

void TWinRegisteredTask::Run()
{
    if (IsBroken())
        raise(FReadError);
    check(platform::taskService()->runTask(FPath));
}

void TWinRegisteredTask::Stop()
{
    if (IsBroken())
        raise(FReadError);
    check(platform::taskService()->stopTask(FPath));
}

int TWinRegisteredTask::IndexOfApp(const QString &AppFilter)
{
    return FTask->IndexOfApp(AppFilter);
}

// ---- folders

QString TWinTaskSubFolder::Name() const
{
    return pTaskFolder.section(QLatin1Char('\\'), -1);
}

TWinTaskFolder::TWinTaskFolder(const QString &ARootFolder) : pRootFolder(ARootFolder) {}

TWinTaskFolder::~TWinTaskFolder() = default;

// Operations that change the folder call this first, so an error left by an earlier call is not
// taken for theirs.
void TWinTaskFolder::clearError()
{
    FErrMsg.clear();
    FErrorCode = 0;
}

void TWinTaskFolder::SetError(uint32_t Code)
{
    FErrorCode = Code;
    FErrMsg = SystemErrorMessage(Code);
}

// The last part of the path: "\Mail\Old" gives "Old", and the root gives an empty name.
QString TWinTaskFolder::FolderName() const
{
    const QString n = pRootFolder.section(QLatin1Char('\\'), -1);
    return n == QLatin1String("\\") ? QString() : n;
}

uint32_t TWinTaskFolder::Refresh()
{
    // Both lists are emptied before the first store call, so a failed listing leaves them empty,
    // not stale.
    FTasks.clear();
    FFolders.clear();
    QStringList names;
    uint32_t hr = platform::taskService()->listTasks(pRootFolder, names);
    if (hr != 0) {
        SetError(hr);
        return hr;
    }
    for (const QString &n : names) {
        const QString path = joinTaskPath(pRootFolder, n);
        if (!platform::validTaskName(n)) {
            // Put here by hand under a name the store never registers: its
            // path would name another task (a backslash) or none at all, so
            // it is listed under the folder's own name, to be deleted.
            FTasks.push_back(std::make_unique<TWinRegisteredTask>(
                path, platform::HRESULT_INVALID_NAME, SystemErrorMessage(platform::HRESULT_INVALID_NAME), n));
            // The index comes from the list size, not the loop position, so names skipped as
            // deleted leave no gap and Tasks(i) has TaskIndex i.
            FTasks.back()->SetTaskIndex(static_cast<int>(FTasks.size()) - 1);
            continue;
        }
        try {
            FTasks.push_back(std::make_unique<TWinRegisteredTask>(path));
        } catch (const EOleSysError &e) {
            // A stopped service ends the whole refresh instead of marking this task broken. The
            // tasks read so far stay listed, and the subfolders, which come later, stay empty.
            if (e.ErrorCode() == platform::SCHED_E_SERVICE_NOT_RUNNING) {
                SetError(e.ErrorCode());
                return e.ErrorCode();
            }
            // One file that cannot be read hides no other task.
            if (e.ErrorCode() == platform::HRESULT_FILE_NOT_FOUND)
                continue;  // deleted since the folder was listed
            QString text = SystemErrorMessage(e.ErrorCode());
            const QString detail = platform::taskDefinitionError(path);
            if (!detail.isEmpty())
                text += QStringLiteral(": ") + detail;
            FTasks.push_back(std::make_unique<TWinRegisteredTask>(path, e.ErrorCode(), text));
        }
        FTasks.back()->SetTaskIndex(static_cast<int>(FTasks.size()) - 1);
    }
    hr = platform::taskService()->listFolders(pRootFolder, names);
    if (hr != 0) {
        SetError(hr);
        return hr;
    }
    for (const QString &n : names)
        FFolders.push_back(std::make_unique<TWinTaskSubFolder>(joinTaskPath(pRootFolder, n)));
    FErrorCode = 0;
    return 0;
}

TWinRegisteredTask *TWinTaskFolder::Tasks(int Index) const
{
    // An index out of range gives null, so the -1 of a failed IndexOfTask can be passed in
    // directly.
    return Index >= 0 && Index < TaskCount() ? FTasks[static_cast<size_t>(Index)].get() : nullptr;
}

TWinTaskSubFolder *TWinTaskFolder::Folders(int Index) const
{
    return Index >= 0 && Index < FolderCount() ? FFolders[static_cast<size_t>(Index)].get() : nullptr;
}

int TWinTaskFolder::IndexOfTask(const QString &TaskName) const
{
    for (int i = 0; i < TaskCount(); ++i)
        if (FTasks[static_cast<size_t>(i)]->TaskName().compare(TaskName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TWinTaskFolder::IndexOfFolder(const QString &FolderName) const
{
    for (int i = 0; i < FolderCount(); ++i)
        if (FFolders[static_cast<size_t>(i)]->Name().compare(FolderName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TWinTaskFolder::CreateFolder(const QString &AName)
{
    clearError();
    const uint32_t hr = platform::taskService()->createFolder(pRootFolder, AName);
    if (hr != 0) {
        SetError(hr);
        return -1;
    }
    // The folder exists by now; -1 here means that the lists could not be reread, with the code in
    // ErrorCode.
    if (platform::failed(Refresh()))
        return -1;
    return IndexOfFolder(AName);
}

bool TWinTaskFolder::DeleteFolder(const QString &AName)
{
    clearError();
    const uint32_t hr = platform::taskService()->deleteFolder(pRootFolder, AName);
    if (hr != 0) {
        SetError(hr);
        return false;
    }
    return !platform::failed(Refresh());
}

bool TWinTaskFolder::DeleteTask(const QString &TaskName)
{
    clearError();
    // Works by name and not through a task object, so a broken task can be deleted as well.
    const uint32_t hr = platform::taskService()->deleteTask(pRootFolder, TaskName);
    if (hr != 0) {
        SetError(hr);
        return false;
    }
    return !platform::failed(Refresh());
}

int TWinTaskFolder::RegisterTask(const QString &TaskName, TWinTask *ATask, const QString &Username,
                                 const QString &Password)
{
    clearError();
    if (!ATask) {
        SetError(platform::E_INVALIDARG_);
        return -1;
    }
    // The logon type decides which credentials reach the store: ltToken sends neither, ltService
    // sends the user without a password, and other types send both as given.
    QString user = Username, password = Password;
    const TLogonType logon = ATask->LogonType();
    if (logon == ltToken) {
        user.clear();
        password.clear();
    } else if (logon == ltService) {
        password.clear();
    }
    QString path;
    // ATask may be the Definition() of a task in this list, which the Refresh below destroys, so
    // it must not be used after that.
    const uint32_t hr = platform::taskService()->registerTask(pRootFolder, TaskName, ATask->Definition(), user,
                                                              password, logon, &path);
    if (hr != 0) {
        SetError(hr);
        return -1;
    }
    // The file is written: whatever the list shows now, this is a success.
    Refresh();
    // From here the returned index tells success, as Refresh may have left its own code in
    // ErrorCode. A task missing from the list, for example after a refresh that stopped early, is
    // appended below.
    const int index = IndexOfTask(TaskName);
    if (index >= 0)
        return index;
    if (path.isEmpty())
        path = joinTaskPath(pRootFolder, TaskName);
    try {
        FTasks.push_back(std::make_unique<TWinRegisteredTask>(path));
    } catch (const EOleSysError &e) {
        // Even a definition that cannot be read back gets an entry, so the index returned is
        // valid.
        FTasks.push_back(std::make_unique<TWinRegisteredTask>(path, e.ErrorCode(), e.message()));
    }
    FTasks.back()->SetTaskIndex(TaskCount() - 1);
    return TaskCount() - 1;
}

// ---- scheduler

TWinTaskScheduler::TWinTaskScheduler() : FFolder(QStringLiteral("\\")) {}

TWinTaskScheduler::~TWinTaskScheduler() = default;

uint32_t TWinTaskScheduler::Init()
{
    if (platform::failed(FResult))
        return FResult;
    if (platform::taskService()->serviceState() != platform::ServiceRunning)
        return platform::SCHED_E_SERVICE_NOT_RUNNING;
    // Tasks changed by hand or by an older version fire as the store says.
    platform::syncTaskUnits();
    return Refresh();
}

uint32_t TWinTaskScheduler::Refresh()
{
    // The old folder goes first, so pointers taken from TaskFolder(), and from its lists, are
    // invalid after a Refresh or SetPath.
    FTaskFolder.reset();
    QString path;
    const uint32_t hr = platform::taskService()->folderPath(FFolder, path);
    if (hr != 0) {
        // No folder: an empty list that shows the error.
        FTaskFolder = std::make_unique<TWinTaskFolder>(FFolder);
        FTaskFolder->SetError(hr);
        return hr;
    }
    FTaskFolder = std::make_unique<TWinTaskFolder>(path);
    return FTaskFolder->Refresh();
}

void TWinTaskScheduler::SetPath(const QString &Value)
{
    // An empty path means the root. The result of Refresh is dropped here, but its error stays
    // readable on TaskFolder().
    FFolder = Value.isEmpty() ? QStringLiteral("\\") : Value;
    Refresh();
}

std::unique_ptr<TWinTask> TWinTaskScheduler::NewTask() const
{
    auto task = std::make_unique<TWinTask>(platform::newTaskDocument());
    task->Settings().SetCompatibility(DefaultCompatibility());
    task->Refresh();
    return task;
}

bool TWinTaskScheduler::IsRunning()
{
    return GetServiceState(QString(), QStringLiteral("schedule")) == 4;
}

bool TWinTaskScheduler::TasksCanFire()
{
    return platform::userManagerReachable();
}

uint32_t ConnectTaskScheduler(std::unique_ptr<TWinTaskScheduler> &Scheduler)
{
    if (!TWinTaskScheduler::IsRunning())
        return platform::SCHED_E_SERVICE_NOT_RUNNING;
    // Stored before Init runs, so the caller holds a scheduler even when Init fails. If Init stops
    // at its service check, TaskFolder() is still null.
    Scheduler = std::make_unique<TWinTaskScheduler>();
    return Scheduler->Init();
}

QString GetTaskSchedulerError(uint32_t Code)
{
    if (Code == 0xA0001322u)
        return _("Windows Task Scheduler 2.0 is not available on Windows XP");
    return TryFormat(_("Error on connecting to Windows Task Scheduler:\r\n%s"), {SystemErrorMessage(Code)});
}

int GetServiceState(const QString &Machine, const QString &Service)
{
    if (!Machine.isEmpty() || Service.compare(QLatin1String("schedule"), Qt::CaseInsensitive) != 0)
        return 0;
    // Only the low byte is the state: 0x104 would give 4.
    return platform::taskService()->serviceState() & 0xFF;
}
