#include "pocketry/PocketryRun.h"

#include "filetools/FileUtils.h"
#include "filetools/XlFileUtils.h"
#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/WinDevUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/ErrorCodes.h"
#include "platform/ExtAttributes.h"
#include "platform/FileSystem.h"
#include "platform/LogonType.h"
#include "platform/PendingFile.h"
#include "pocketry/DeviceCopyThreads.h"
#include "product/KvUtils.h"
#include "product/PlaceHolders.h"
#include "product/RunExitStatus.h"
#include "ui/MsgDialogs.h"
#include "ui/StarterUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// How long a run may keep the window waiting for its events (ms).
constexpr qint64 kEventSliceMs = 50;
// Files up to this size are copied in the run's own thread: the copy takes
// less than handing it to a worker thread and waiting for it, and keeps the
// window waiting no longer than a few event slices.
constexpr int64_t kCopyHereLimit = 0x100000;
// The files of a folder decided at a time before they are copied: enough
// to keep the copying threads busy, few enough that the log follows.
constexpr size_t kPlanBatch = 256;

// The names of Pocketry's copies in the making, where one needs a name:
// hidden, and of a fixed length, so that it fits wherever the target's name
// fits a file system's limit on names.
const QString kPendingPrefix = QStringLiteral(".pk-");

// A system error of the steps that create a copy and put it in place, in
// the form of the device's errors (an HRESULT): "0x80070005", as every
// other line of the log gives a system error.
// Putting a copy in place is part of writing it: its failure reads like
// the copy thread's own write errors.
QString PlaceErrorText(uint32_t ACode)
{
    return FileToolErrorText(ACode);
}

} // namespace

int PocketryExitStatus(bool ATaskRan, int AErrorCount)
{
    // A task that did not run, or ran with error lines ("  *** "), did not
    // do all of its work: the suite's shared rule gives the scheduler 1.
    TRunExitStatus status;
    if (!ATaskRan || AErrorCount > 0)
        status.CouldNotRun();
    return status.Status();
}

QString SafeDeviceName(const QString &AName, const QString &AObjectId)
{
    auto clean = [](const QString &s) {
        QString out = s;
        for (QChar &c : out) {
            if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = QLatin1Char('_');
        }
        return out;
    };
    QString name = clean(AName);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        name = clean(AObjectId);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            name = QStringLiteral("_");
    }
    return name;
}

QString ExpandDevicePlaceholders(const QString &ADest, const QString &ADeviceName, const QDate &AToday,
                                 const platform::TFormatSettings &AFs)
{
    QString s = ADest;
    const int dayIndex = AToday.dayOfWeek() % 7;
    const QDate thursday = AToday.addDays(4 - AToday.dayOfWeek());
    const QStringList values = {
        ADeviceName,
        AToday.toString(QStringLiteral("yyyy-MM-dd")),
        YearAndWeekText(AToday),
        RemoveDots(AFs.ShortDayNames[size_t(dayIndex)]),
        RemoveDots(AFs.LongDayNames[size_t(dayIndex)]),
        QString::number(AToday.dayOfWeek()),
        IntToZeroStr(AToday.dayOfYear(), 3),
        IntToZeroStr(AToday.weekNumber(), 2),
        IntToZeroStr(AToday.day(), 2),
        QString::number((thursday.day() - 1) / 7 + 1),
        IntToZeroStr(AToday.month(), 2),
        RemoveDots(AFs.LongMonthNames[size_t(AToday.month() - 1)]),
        IntToZeroStr(AToday.year(), 4),
    };
    for (int i = 0; i < DevicePlaceholders.size() && i < values.size(); ++i) {
        if (s.contains(DevicePlaceholders[i], Qt::CaseInsensitive))
            s.replace(DevicePlaceholders[i], values[i], Qt::CaseInsensitive);
    }
    return s;
}

TPocketryRun::TPocketryRun()
{
    Options.SetDefaults(QDate::currentDate());
}

TPocketryRun::~TPocketryRun()
{
    Device = nullptr;
    DevManager.reset();
}

// ---- Log ----

void TPocketryRun::AddLogLine(const QString &AText, int AIndent)
{
    {
        const std::lock_guard<std::mutex> lock(FLogMutex);
        Log.append(QString(AIndent, QLatin1Char(' ')) + AText);
    }
    if (OnLogChanged)
        OnLogChanged();
}

void TPocketryRun::ReplaceLastLine(const QString &AText)
{
    {
        const std::lock_guard<std::mutex> lock(FLogMutex);
        if (Log.isEmpty())
            Log.append(AText);
        else
            Log.last() = AText;
    }
    if (OnLogChanged)
        OnLogChanged();
}

void TPocketryRun::ClearLog()
{
    {
        const std::lock_guard<std::mutex> lock(FLogMutex);
        Log.clear();
    }
    if (OnLogChanged)
        OnLogChanged();
}

void TPocketryRun::logError(const QString &AText)
{
    ++ErrorCount;
    AddLogLine(QStringLiteral("  *** ") + AText, 0);
}

bool TPocketryRun::SaveLog()
{
    if (TaskName.isEmpty())
        return false;
    return SaveLogFile(LogFileName(SettingsDir, TaskName), Log);
}

bool TPocketryRun::SaveLogWithError(const QString &AText)
{
    if (TaskName.isEmpty())
        return false;
    QStringList lines;
    {
        const std::lock_guard<std::mutex> lock(FLogMutex);
        lines = Log;
    }
    lines.append(QStringLiteral("  *** ") + AText);
    return SaveLogFile(LogFileName(SettingsDir, TaskName), lines);
}

// ---- Start ----

void TPocketryRun::InitFolders()
{
    QString appPath, userPath;
    GetAppUserPaths(appPath, userPath);
    if (!appPath.isEmpty() && !IsUsbDrive(ProgramDir)) {
        SettingsDir = GetIniPath(appPath);
        if (!QDir().mkpath(SettingsDir))
            SettingsDir = appPath;
    } else {
        SettingsDir = ProgramDir;
    }
    TaskDir = AddPathDelimiter(userPath) + QStringLiteral("Karvel/");
    const QString kvIni = JoinPath(SettingsDir, QStringLiteral("Karvel.ini"));
    if (QFileInfo::exists(kvIni)) {
        try {
            TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(kvIni);
            const QString jobDir = ini.ReadString(QStringLiteral("Config"), QStringLiteral("JobDir"), QString());
            if (!jobDir.isEmpty() && QFileInfo(jobDir).isDir())
                TaskDir = AddPathDelimiter(jobDir);
        } catch (...) {
        }
    }
    TaskDir = ExpandPath(TaskDir);
}

namespace {

enum class TStartOption { None, Dark, Close, Force };

TStartOption StartOption(const QString &AArg)
{
    const QString word = StripOptionChar(AArg);
    if (MatchesOption(word, QStringLiteral("dark")))
        return TStartOption::Dark;
    if (MatchesOption(word, QStringLiteral("close")))
        return TStartOption::Close;
    if (MatchesOption(word, QStringLiteral("force")))
        return TStartOption::Force;
    return TStartOption::None;
}

} // namespace

bool TPocketryRun::StartsUnattended(const QStringList &AArgs)
{
    bool task = false, close = false, force = false;
    for (const QString &arg : AArgs) {
        if (!IsOptionArg(arg))
            task = true;
        else if (const TStartOption o = StartOption(arg); o == TStartOption::Close)
            close = true;
        else if (o == TStartOption::Force)
            force = true;
    }
    return task && close && force;
}

void TPocketryRun::ParseCommandLine(const QStringList &AArgs)
{
    for (const QString &arg : AArgs) {
        if (IsOptionArg(arg)) {
            switch (StartOption(arg)) {
            case TStartOption::Dark: UseDarkMode = true; break;
            case TStartOption::Close: CloseProg = true; break;
            case TStartOption::Force: ForceTask = true; break;
            case TStartOption::None: break;
            }
            continue;
        }
        const QString name = MakeAbsolutePath(TaskDir, ReplacePathPlaceholders(arg));
        // "work.PKJ" is a task file as it stands.
        TaskName = ExtractExt(name).compare(QLatin1String("pkj"), Qt::CaseInsensitive) == 0
                       ? name
                       : AddExt(name, QStringLiteral("pkj"), 0);
    }
}

// ---- Devices ----

void TPocketryRun::ForgetDevice()
{
    Device = nullptr;
    Selection.clear();
    if (DevManager)
        DevManager->FreeDevice();
}

int TPocketryRun::LoadDeviceList(const QString &AHeading)
{
    ClearLog();
    if (!AHeading.isEmpty())
        AddLogLine(AHeading, 0);
    AddLogLine(_("Loading device list"), 2);
    // The manager opens the listed devices in turn: whatever the window held
    // is gone, and the tree with it.
    ForgetDevice();
    DeviceNames.clear();
    try {
        if (!DevManager)
            DevManager = std::make_unique<TPortableDeviceManager>();
        else
            DevManager->Refresh();
        for (const TDeviceData &d : DevManager->DeviceList())
            DeviceNames.append(d.FriendlyName);
    } catch (const std::exception &e) {
        logError(ExceptionMessage(e));
    }
    const int count = int(DeviceNames.size());
    AddLogLine(GetCountText(_("No portable device found"), _("1 portable device found"),
                            _("%u portable devices found"), count, true),
               4);
    if (OnDeviceChanged)
        OnDeviceChanged();
    return count;
}

bool TPocketryRun::ReadDeviceTree()
{
    if (!Device)
        return false;
    AddLogLine(_("Reading the directory structure"), 2);
    const QString countFmt = _("%u objects found");
    AddLogLine(QStringLiteral("    ") + TryFormat(countFmt, {0}), 0);
    TPortableDeviceContent *c = Device->Content();
    FEventClock.invalidate();
    // The count is shown when the window is served: formatting it for
    // objects nobody sees cost as much as reading them.
    c->Refresh([this, &countFmt](int AIndex, const QString &) {
        if (AIndex % 10 == 0 && !(FEventClock.isValid() && FEventClock.elapsed() < kEventSliceMs)) {
            ReplaceLastLine(QStringLiteral("    ") + TryFormat(countFmt, {AIndex}));
            serveWindow();
        }
    });
    ReplaceLastLine(QStringLiteral("    ") + TryFormat(countFmt, {c->ObjectCount()}));
    AddLogLine(TryFormat(_("%u directories found"), {c->FolderCount()}), 4);
    const TErrorList &errors = c->ErrorObjects();
    if (errors.Count() > 0) {
        AddLogLine(QStringLiteral("* ") + _("Errors occurred when reading the directory structure") + QLatin1Char(':'), 0);
        for (int i = 0; i < errors.Count(); ++i) {
            const TPortableDeviceObject *o = c->GetObjectByID(errors.ObjectId(i));
            AddLogLine(TryFormat(_("Object \"%s\" (%s): %s"),
                                 {errors.ObjectId(i), o ? o->DisplayName() : QString(), SystemErrorMessage(errors.GetErrorCode(i))}),
                       4);
        }
    }
    if (OnDeviceChanged)
        OnDeviceChanged();
    return true;
}

bool TPocketryRun::SelectDevice(int AIndex, bool ASelectStorages)
{
    Selection.clear();
    Device = nullptr;
    QString name;
    try {
        Device = DevManager ? DevManager->GetDevice(AIndex) : nullptr;
        if (Device)
            name = DeviceNames.value(AIndex);
    } catch (const std::exception &e) {
        Device = nullptr;
        logError(ExceptionMessage(e));
    }
    if (const uint32_t hr = DevManager ? DevManager->TakeCloseError() : 0)
        logError(SystemErrorMessage(hr));
    if (!Device) {
        if (OnDeviceChanged)
            OnDeviceChanged();
        return false;
    }
    AddLogLine(_("Selected: ") + name, 2);
    ReadDeviceTree();
    if (ASelectStorages) {
        if (TPortableDeviceObject *top = Device->Content()->DeviceObject()) {
            for (int i = 0; i < top->ChildCount(); ++i) {
                if (TPortableDeviceObject *c = top->GetChild(i); c && c->ObjectType() == otRoot)
                    Selection.append(c->Index());
            }
        }
    }
    if (OnDeviceChanged)
        OnDeviceChanged();
    return true;
}

// ---- Tasks ----

bool TPocketryRun::readTaskDevice(const QString &AName)
{
    Device = nullptr;
    try {
        if (DevManager)
            Device = DevManager->GetDeviceByName(AName);
    } catch (const std::exception &e) {
        Device = nullptr;
        AddLogLine(QStringLiteral("* ") + ExceptionMessage(e), 0);
    }
    if (!Device)
        return false;
    AddLogLine(_("Selected: ") + AName, 2);
    ReadDeviceTree();
    return Device->Content()->ObjectCount() > 1;
}

bool TPocketryRun::LoadTask(const QString &AFileName)
{
    QString deviceName;
    try {
        deviceName = ReadTaskDeviceName(AFileName);
    } catch (const std::exception &e) {
        logError(ExceptionMessage(e));
        return false;
    }
    if (!DevManager)
        LoadDeviceList(QString());
    bool ready = readTaskDevice(deviceName);
    while (!ready) {
        const QString question = TryFormat(_("Portable device \"%s\" is not ready!\r\nPlease connect it to the computer "
                                             "and activate the device!\r\nContinue?"),
                                           {deviceName});
        // Nobody answers in a batch logon: no question waits there.
        if (IsBatchLogon(platform::ownUserName())) {
            logError(TryFormat(_("Portable device \"%s\" is not ready!"), {deviceName}));
            return false;
        }
        if (!ConfirmDialog(QuestionPos ? QuestionPos() : QPoint(-1, -1), question))
            return false;
        LoadDeviceList(QString());
        ready = readTaskDevice(deviceName);
    }
    TPocketryTask task;
    TPocketryOptions options = Options;
    TUnreadValues unreadable;
    try {
        unreadable = ReadTaskFile(AFileName, options, task, DateReadingSettings(ProgFormatSettings));
    } catch (const std::exception &e) {
        logError(ExceptionMessage(e));
        return false;
    }
    // A task that selects more than it says has not done what was asked; one
    // with a value nobody can read needs mending before its slot is used.
    // Either is said, and is no success.
    for (const TUnreadValue &u : std::as_const(unreadable)) {
        const QString value = u.Key + QLatin1Char('=') + u.Text;
        logError(u.EndsSlot ? TryFormat(_("The time slot of the task cannot be read (%s): all files are selected"), {value})
                            : TryFormat(_("A value of the task's time slot cannot be read (%s)"), {value}));
    }
    Options = options;
    Selection.clear();
    for (const QString &dir : std::as_const(task.Dirs)) {
        const int index = Device->Content()->GetObjectIndexByPath(dir);
        if (index >= 0 && !Selection.contains(index))
            Selection.append(index);
    }
    // Only a task that was taken over is the one a later save writes to.
    TaskName = AFileName;
    EditStatus = esSaved;
    if (OnDeviceChanged)
        OnDeviceChanged();
    return true;
}

bool TPocketryRun::SaveTask(const QString &AFileName, QString *AError)
{
    TPocketryTask task;
    if (Device) {
        try {
            task.DeviceName = Device->DeviceName();
        } catch (...) {
        }
        for (int index : std::as_const(Selection)) {
            if (const TPortableDeviceObject *o = Device->Content()->GetObject(index))
                task.Dirs.append(o->Path());
        }
    }
    TaskName = AFileName;
    try {
        WriteTaskFile(AFileName, Options, task, ProgramTitle, ProgramVersion);
    } catch (const std::exception &e) {
        if (AError)
            *AError = ExceptionMessage(e);
        return false;
    }
    EditStatus = esSaved;
    return true;
}

// ---- The run ----

QString TPocketryRun::devicePathAsFolders(const TPortableDeviceObject *AObject) const
{
    // Each part of the device path is one folder level below the base.
    QStringList parts;
    for (const TPortableDeviceObject *o = AObject; o;) {
        parts.prepend(SafeDeviceName(o->DisplayName(), o->ObjectID()));
        const QString parent = o->ParentID();
        if (parent.isEmpty() || parent.compare(QLatin1String("DEVICE"), Qt::CaseInsensitive) == 0)
            break;
        o = Device->Content()->GetObjectByID(parent);
    }
    return parts.join(QLatin1Char('/'));
}

void TPocketryRun::serveWindow()
{
    if (FEventClock.isValid() && FEventClock.elapsed() < kEventSliceMs)
        return;
    QCoreApplication::processEvents();
    FEventClock.start();
}

void TPocketryRun::StartBackup()
{
    FRunOptions = Options;
    ErrorCount = 0;
    // A run that copies nothing has not done its work: an unattended run
    // tells its scheduler so.
    if (Selection.isEmpty() || !Device) {
        logError(_("No directory selected"));
        return;
    }
    // Without a destination the copies would land in whatever folder the
    // program was started in.
    if (FRunOptions.Destination.trimmed().isEmpty()) {
        logError(_("No destination directory specified!"));
        FileCount = 0;
        AddLogLine(GetCountText(_("No files copied"), _("1 file copied"), _("%u files copied"), 0, true), 2);
        return;
    }
    Running = true;
    FEventClock.start();
    FRunStart = platform::currentRealTime();
    FUnlistedFolders.clear();
    const TErrorList &unlisted = Device->Content()->ErrorObjects();
    for (int i = 0; i < unlisted.Count(); ++i)
        FUnlistedFolders.insert(unlisted.ObjectId(i), unlisted.GetErrorCode(i));
    QString deviceName;
    try {
        deviceName = Device->DeviceName();
    } catch (const std::exception &e) {
        deviceName = _("<Unknown device>");
    }
    const QList<int> selection = Selection;
    for (int index : selection) {
        if (!Device)
            break;
        const TPortableDeviceObject *o = Device->Content()->GetObject(index);
        if (!o)
            continue;
        FileCount = 0;
        TCopyOptions options{coOverwrite, coTimeStamp};
        if (FRunOptions.Compress && FRunOptions.CompressAsZip)
            options.Include(coZipCompress);
        const QString base = ExpandDevicePlaceholders(FRunOptions.Destination, SafeDeviceName(deviceName, QStringLiteral("DEVICE")),
                                                      QDate::currentDate(), ProgFormatSettings);
        const QString dest = JoinPath(base, devicePathAsFolders(o));
        AddLogLine(_("Destination directory") + QStringLiteral(": ") + dest, 2);
        copyFolder(index, dest, QString(), options);
        AddLogLine(GetCountText(_("No files copied"), _("1 file copied"), _("%u files copied"), FileCount, true), 2);
    }
    Running = false;
}

void TPocketryRun::copyFolder(int AIndex, const QString &ABase, const QString &ARel, TCopyOptions AOptions)
{
    const QString target = JoinPath(ABase, ARel);
    if (!QDir().mkpath(target))
        logError(TryFormat(_("Cannot create directory \"%s\""), {target}));
    const QDate today = QDate::currentDate();
    if (!Device)
        return;
    const TPortableDeviceObject *o = Device->Content()->GetObject(AIndex);
    if (!o)
        return;
    for (int i = 0; i < o->ChildCount(); ++i) {
        const TPortableDeviceObject *c = o->GetChild(i);
        if (c && c->ObjectType() == otFolder)
            copyFolder(c->Index(), ABase, JoinPath(ARel, SafeDeviceName(c->DisplayName(), c->ObjectID())), AOptions);
    }
    AddLogLine(_("Subdirectory") + QStringLiteral(": ") + o->Path(), 2);
    // A folder whose objects could not be listed (or only in part) is not
    // backed up whole: an error of the run, not only of the tree.
    if (const auto unlisted = FUnlistedFolders.constFind(o->ObjectID()); unlisted != FUnlistedFolders.cend())
        logError(TryFormat(_("Object \"%s\" (%s): %s"), {o->ObjectID(), o->DisplayName(), SystemErrorMessage(*unlisted)}));
    LastDir = o->Path();
    if (OnProgress)
        OnProgress();
    // One listing of the target tells which copies are new: a name it
    // lacks needs no look of its own (in a new folder, none does).
    QSet<QString> present;
    const bool listed = platform::folderEntryNames(target, present);
    const bool concurrent = Device->Session() && Device->Session()->ConcurrentStreams();
    std::vector<TFilePlan> plans;
    QSet<QString> planned;
    QSet<QString> deviceNames;
    for (int i = 0; i < o->ChildCount(); ++i) {
        serveWindow();
        if (!Device)
            return;
        const TPortableDeviceObject *c = o->GetChild(i);
        if (!c || c->ObjectType() != otFile)
            continue;
        TFilePlan plan;
        plan.Object = c;
        plan.Name = c->DisplayName();
        // A device file named like a copy in the making is no leftover.
        if (plan.Name.startsWith(kPendingPrefix))
            deviceNames.insert(SafeDeviceName(plan.Name, c->ObjectID()));
        // The name decides first: a file the filter leaves out costs no
        // further question to the device (a date it fails to give costs
        // three tries).
        if (!FRunOptions.Filter.MatchesFilter(plan.Name))
            continue;
        const QString ext = ExtractExt(plan.Name);
        // A file whose time the device never tells counts as changed now
        // (the device layer's present moment after its tries), so the slot
        // decides for it as for a file changed today. Whichever way it
        // decides, the run says the date is unknown: a file left out by a
        // date nobody read is no backup done. Its copy is not stamped with
        // that moment, which would hide later changes.
        plan.LastWrite = c->LastWriteTime(&plan.Known);
        if (!InTimeSlot(FRunOptions.TmPeriod, plan.LastWrite, today)) {
            if (!plan.Known) {
                plan.Selected = false;
                plans.push_back(std::move(plan));
            }
            continue;
        }
        QString destName = SafeDeviceName(plan.Name, c->ObjectID());
        const bool compress = FRunOptions.Compress && !FRunOptions.IsNoCompType(ext);
        if (AOptions.Has(coZipCompress))
            destName += QStringLiteral(".zip");
        else if (compress)
            destName += QStringLiteral(".gz");
        plan.Dest = JoinPath(target, destName);
        AOptions.Set(coCompress, compress);
        plan.Options = AOptions;
        // Two files of the device with one name here: the second is decided
        // once the first is in place, as in a copy of one file after another.
        const bool again = planned.contains(plan.Dest);
        if (again)
            copyPlans(plans);
        plan.Exists = (again || !listed || present.contains(destName)) && XlFileExists(plan.Dest);
        switch (FRunOptions.Overwrite) {
        case 1: plan.Copy = true; break;
        case 2: plan.Copy = !plan.Exists; break;
        default:
            // A file without a date is compared by the same present moment
            // the slot took it for: changed now, so newer than its copy.
            plan.Copy = !plan.Exists || LocalDateTimeToFileTime(plan.LastWrite) > GetFileWriteTime(plan.Dest);
            break;
        }
        if (plan.Copy && concurrent) {
            const uint32_t hr = c->GetFileData(plan.Data, false, &plan.LastWrite);
            plan.Parallel = platform::HrFailed(hr) || (plan.Data.FileSize >= 0 && plan.Data.FileSize <= kCopyHereLimit);
            if (platform::HrFailed(hr))
                plan.Error = FileToolErrorText(hr);
        }
        planned.insert(plan.Dest);
        plans.push_back(std::move(plan));
        if (plans.size() >= kPlanBatch)
            copyPlans(plans);
    }
    copyPlans(plans);
    // Copies in the making that an earlier run left when it was cut off
    // (where the file system gives them a name) are hidden waste.
    if (listed) {
        for (const QString &name : std::as_const(deviceNames))
            present.remove(name);
        platform::removeStalePendingFiles(target, kPendingPrefix, present, FRunStart);
    }
}

void TPocketryRun::copyPlans(std::vector<TFilePlan> &APlans)
{
    std::vector<TFilePlan *> parallel;
    for (TFilePlan &p : APlans) {
        if (p.Parallel && p.Error.isEmpty())
            parallel.push_back(&p);
    }
    if (!parallel.empty()) {
        if (!FCopyJobs)
            FCopyJobs = std::make_unique<TParallelJobs>(TParallelJobs::DefaultHelpers());
        FCopyJobs->Run(
            int(parallel.size()),
            [this, &parallel](int AIndex) {
                TFilePlan &p = *parallel[size_t(AIndex)];
                try {
                    p.Error = copyToPlace(*p.Object, p.Data, p.Known, p.Dest, p.Options);
                } catch (const std::exception &e) {
                    p.Error = ExceptionMessage(e);
                } catch (...) {
                    p.Error = FileToolErrorText(platform::HR_E_FAIL);
                }
            },
            [this] { serveWindow(); }, int(kEventSliceMs));
    }
    // Looked up once a batch, not once a file.
    const QString updatedText = _("Updated"), copiedText = _("Copied"), skippedText = _("Skipped");
    const QString noFilesText = _("No files"), oneFileText = _("1 file"), filesText = _("%u files");
    for (TFilePlan &p : APlans) {
        if (!p.Known)
            logError(TryFormat(_("The modification time of \"%s\" cannot be read"), {p.Name}));
        if (!p.Selected)
            continue;
        if (!p.Copy) {
            AddLogLine(QStringLiteral("- ") + skippedText + QStringLiteral(": ") + p.Name, 4);
            continue;
        }
        AddLogLine(QStringLiteral("+ ") + (p.Exists ? updatedText : copiedText) + QStringLiteral(": ") + p.Name, 4);
        bool copied;
        if (p.Parallel) {
            copied = p.Error.isEmpty();
            if (!copied)
                logError(p.Error);
        } else {
            serveWindow();
            copied = Device && copyFile(*p.Object, p.LastWrite, p.Known, p.Dest, p.Options);
        }
        if (!copied)
            continue;
        ++FileCount;
        FileCountText = GetCountText(noFilesText, oneFileText, filesText, FileCount, true);
        if (OnProgress)
            OnProgress();
    }
    APlans.clear();
}

bool TPocketryRun::copyFile(const TPortableDeviceObject &AObject, const QDateTime &ALastWrite, bool AKnown,
                            const QString &ADest, TCopyOptions AOptions)
{
    TFileData data;
    const uint32_t hr = AObject.GetFileData(data, true, &ALastWrite);
    if (platform::HrFailed(hr)) {
        logError(FileToolErrorText(hr));
        return false;
    }
    const QString error = copyToPlace(AObject, data, AKnown, ADest, AOptions);
    if (!error.isEmpty())
        logError(error);
    return error.isEmpty();
}

QString TPocketryRun::copyToPlace(const TPortableDeviceObject &AObject, TFileData &AData, bool AKnown,
                                  const QString &ADest, TCopyOptions AOptions) const
{
    // A device file that cannot be opened reads as one that cannot be read
    // (the copy thread's form), whichever way it is copied.
    if (!AData.StreamData.FileStream) {
        const uint32_t hr = AObject.OpenFileStream(AData);
        if (platform::HrFailed(hr))
            return FileToolErrorText(hr);
    }
    // The buffer the device reads best with, but no larger than the file
    // needs: thousands of small files would each take and give back memory
    // of the device's size.
    if (AData.FileSize >= 0 && AData.StreamData.BufferSize > 0x10000)
        AData.StreamData.BufferSize = uint32_t(std::clamp<int64_t>((AData.FileSize + 0x10000) & ~int64_t(0xFFFF), 0x10000,
                                                                   AData.StreamData.BufferSize));
    // The old copy stays until the new one is whole: a device that fails
    // half-way through an update must not cost the last good copy; and a
    // copy cut off by a crash or a kill leaves nothing behind.
    // A small file gets a name the thread creates: its copy is over in
    // moments, and one that a kill cuts off is removed by the next run.
    const bool small = AData.FileSize >= 0 && AData.FileSize <= kCopyHereLimit;
    platform::PendingFile pending;
    if (small)
        pending.reserve(QFileInfo(ADest).path(), kPendingPrefix);
    else if (const uint32_t code = pending.create(QFileInfo(ADest).path(), kPendingPrefix))
        return PlaceErrorText(code);
    const QString temp = pending.writePath();
    AOptions.Set(coTimeStamp, AKnown);
    // The thread writes into the file made here, or creates a new one.
    AOptions.Set(coOverwrite, !small);
    int32_t error = 0;
    QString message;
    {
        TWinCopyThread thread(AData, temp, nullptr, AOptions, true, QThread::NormalPriority);
        // Only a packed copy keeps the checksum (in its trailer or entry).
        thread.SetStreamCrc(AOptions.Has(coCompress) || AOptions.Has(coZipCompress));
        if (small) {
            thread.RunHere();
        } else {
            thread.Start();
            thread.WaitFor();
        }
        error = thread.ErrorCode();
        message = thread.SysErrorMsg();
    }
    AData.StreamData.Reset();
    if (error != 0)
        return message.isEmpty() ? SystemErrorMessage(uint32_t(error)) : message;
    uint32_t code = 0;
    // The thread stamps its destination as a name that may be a link and
    // is not followed; a file without a name is reached through a link in
    // /proc, so its time is set here, through that link.
    if (AKnown && !pending.hasName())
        code = SetFileTimestamps(temp, AData.TimeStamps, false, false, true);
    if (code == 0 && FRunOptions.ArchBit)
        code = platform::setWinFileAttributes(temp, 0x20, true);
    if (code == 0)
        code = pending.place(ADest);
    return code == 0 ? QString() : PlaceErrorText(code);
}

bool TPocketryRun::RunStartTimer()
{
    QString heading;
    if (ForceTask && CloseProg)
        heading = ProgramTitle + GetBitnessText() + QStringLiteral(" (") + GetVersionText(4, QStringLiteral("0.0.0.0"))
                  + QLatin1Char(')');
    LoadDeviceList(heading);
    ErrorCount = 0;
    TaskRan = false;
    if (TaskName.isEmpty())
        return false;
    if (!QFileInfo::exists(TaskName)) {
        logError(TryFormat(_("Task file not found: %s"), {TaskName}));
        if (CloseProg) {
            SaveLog();
            return true;
        }
        return false;
    }
    if (!LoadTask(TaskName)) {
        if (ForceTask && CloseProg && ErrorCount > 0) {
            SaveLog();
            return true;
        }
        return false;
    }
    if (!ForceTask)
        return false;
    AddLogLine(QStringLiteral("========================="), 0);
    const QDateTime start = QDateTime::currentDateTime();
    AddLogLine(QStringLiteral("==> ") + _("Start: ") + ProgDateTimeText(start)
                   + QStringLiteral(" - ") + _("Backup task") + QStringLiteral(": ") + QFileInfo(TaskName).fileName(),
               0);
    // What loading the task found wrong is part of the run's result.
    const int loadErrors = ErrorCount;
    StartBackup();
    ErrorCount += loadErrors;
    TaskRan = true;
    const QDateTime end = QDateTime::currentDateTime();
    const qint64 secs = start.secsTo(end);
    AddLogLine(QStringLiteral("==> ") + _("Backup finished") + QStringLiteral(": ")
                   + ProgDateTimeText(end) + QStringLiteral(" (")
                   + IntToZeroStr(secs / 3600, 2) + QLatin1Char(':') + IntToZeroStr((secs / 60) % 60, 2) + QLatin1Char(':')
                   + IntToZeroStr(secs % 60, 2) + QLatin1Char(')'),
               0);
    if (CloseProg) {
        SaveLog();
        return true;
    }
    return false;
}
