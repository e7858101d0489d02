/*
 * Keeps the settings and state of a run and carries out the backup by handing a task file to the
 * separate program Karvel. Init fills the paths, arguments and stored settings and must come
 * first; SetProfile then derives the mail folder and the task file names from the chosen profile.
 * StartBackup expands the destination, writes the task file and the profile information, and waits
 * for the program. CheckForce runs that same path unattended and finishes with the requested end
 * action. Messages pass through ShowError, which writes to standard error in a batch logon.
 */
#include "mailkeep/MkRun.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinDevUtils.h"
#include "foundation/WinExecute.h"
#include "platform/Exceptions.h"
#include "platform/LogonType.h"
#include "platform/MailClientLock.h"
#include "platform/MemIniFile.h"
#include "platform/SessionActions.h"
#include "product/KvUtils.h"
#include "product/PlaceHolders.h"
#include "product/VolumePaths.h"
#include "ui/MsgDialogs.h"
#include "ui/ShellDirDlg.h"
#include "ui/TextPrinting.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace mailkeep {

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kMainProgram = QString::fromLatin1(KvProgramFile);
// Used by Init when the settings file has no such entry. WriteSettings stores the current lists,
// so a change here does not reach users whose lists have already been saved.
const QString kDefExcludedFiles = QStringLiteral("parent.lock,global-messages-db.sqlite");
const QString kDefExcludedTypes = QStringLiteral("SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK");
// The reason given with every end action: a planned one.
constexpr uint32_t kPlannedReason = 0x80000000;

} // namespace

// Gathers the folders from the system and the current directory. Init takes them as a parameter
// and does not look them up itself, so a caller can pass other folders.
TMkPaths DefaultMkPaths()
{
    TMkPaths p;
    GetAppUserPaths(p.AppPath, p.UserPath, p.ProgPath);
    p.MkApp = MailClientDataDir();
    p.CurrentDir = QDir::currentPath();
    return p;
}

// The folder dialog, the test for a running mail client and the output to standard error are held
// as replaceable functions; these are the defaults for normal use.
TMailkeepRun::TMailkeepRun()
    : ProfileList(std::make_unique<TProfileList>()),
      BrowseFolder([](const QString &Title, const QString &HomeDir, QString &Dir) {
          return ShellDirDialog(Title, true, true, HomeDir, Dir);
      }),
      MailClientRunning([](const QString &Dir) { return platform::mailClientRunning(Dir); }),
      WriteStdErr([](const QString &Text) {
          // Converted to the local 8-bit encoding, so characters which that encoding lacks do not
          // come through unchanged. The flush makes the text appear at once, even while the run
          // goes on.
          const QByteArray b = Text.toLocal8Bit();
          std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
          std::fflush(stderr);
      })
{
}

TMailkeepRun::~TMailkeepRun() = default;

// The order matters: the delimiters are added before names are appended to the folders,
// SettingsDir is settled before the settings file names are built from it, and the profile list is
// read before the stored profile is checked against it. Missing profiles or a missing program are
// only recorded here; CheckRequirements reports them.
void TMailkeepRun::Init(const QStringList &ArgList, const TMkPaths &Paths)
{
    // Later code appends names directly, as in UserPath + "Mail", and depends on the trailing
    // delimiter.
    UserPath = AddPathDelimiter(Paths.UserPath);
    AppPath = AddPathDelimiter(Paths.AppPath);
    ProgPath = Paths.ProgPath;
    MkApp = AddPathDelimiter(Paths.MkApp);
    CurrentDir = Paths.CurrentDir;
    // Needed early, because it decides below whether a question about a missing volume may be
    // asked, and in ShowError where messages go.
    IsBatch = IsBatchLogon(GetWinUserName());
    // The name and version go into the window, the task files, the settings
    // file, the test mail and its User-Agent.
    GetProgVersion(QStringLiteral("Mailkeep"), QStringLiteral(" - Vers. 4.8"), GetCopyrightText(), 3, ProgVersName,
                   ProgVersDate);

    // The settings folder: below the application data, unless none is known
    // or the program runs from a USB drive, which keeps its settings with it.
    SettingsDir = AddPathDelimiter(ProgramDir);
    if (!AppPath.isEmpty() && !IsUsbDrive(ProgramDir)) {
        QString dir = GetIniPath(AppPath);
        // A relative result is taken as lying below the application data folder, not below the
        // current directory.
        if (!IsAbsolutePath(dir))
            dir = JoinPath(GetAppDataDir(), dir);
        SettingsDir = AddPathDelimiter(dir);
    }
    KvPath = GetKarvelExe();
    ProfFound = ProfileList->ReadUserProfiles(MkApp);

    Args = ParseMkArgs(ArgList);
    Task.BuDir = Args.BuDir;
    Task.LogMode = Args.LogMode;
    Task.ExcludedDirs = Args.ExcludedDirs;
    if (!Args.LogDir.isEmpty())
        Task.LogDir = AddPathDelimiter(ReplacePathPlaceholders(Args.LogDir));
    // If the settings folder cannot be created, the application data path serves in its place, and
    // the settings file names below follow it.
    if (!QDir().mkpath(SettingsDir))
        SettingsDir = AppPath;
    KvIniPath = SettingsDir;
    KvIniName = SettingsDir + ChangeExt(kMainProgram, QStringLiteral("ini"));
    // The text viewer prints as the main program was set up to.
    KvSettings.PrinterSettings = LoadPrinterSettings(KvIniName, QStringLiteral("Printer"), KvSettings.PrinterSettings);

    // The task folder: the command line's, else Karvel's, else Documents/Karvel.
    JobDir = Args.JobDir;
    // Placeholders are replaced first, then a relative folder is resolved against the directory
    // the program was started in.
    if (!JobDir.isEmpty())
        JobDir = AddPathDelimiter(MakeAbsolutePath(CurrentDir, ReplacePathPlaceholders(JobDir)));
    // A folder from the command line that does not exist is not created but passed over in favour
    // of the next choice.
    if (JobDir.isEmpty() || !QFileInfo(JobDir).isDir()) {
        JobDir = UserPath + QStringLiteral("Karvel/");
        if (QFileInfo(KvIniName).isFile()) {
            platform::TMemIniFile kv(KvIniName);
            const QString dir = kv.ReadString(kConfig, QStringLiteral("JobDir"), QString());
            // Karvel's folder replaces the default only if it exists. The default may still be
            // missing at this point; CheckRequirements creates it.
            if (!dir.isEmpty() && QFileInfo(dir).isDir())
                JobDir = AddPathDelimiter(dir);
            // Karvel's log folder is the product's log folder (the SMTP log
            // of the test mail goes there).
            const QString logDir = kv.ReadString(kConfig, QStringLiteral("ProtDir"), QString());
            if (!logDir.isEmpty())
                KvSettings.Directories.LogDir = logDir;
        }
        JobDir = AddPathDelimiter(MakeAbsolutePath(CurrentDir, JobDir));
    }

    // The own settings file.
    if (Args.IniName.isEmpty()) {
        // Older settings are taken over only for the default file name. A name given on the
        // command line is used as it is, without any migration.
        IniName = MkIniFileName(QString(), SettingsDir, CurrentDir);
        if (!MigrateIniFile(IniName))
            MigrateOldIniFile(GetAppDataDir(), IniName);
    } else {
        IniName = MkIniFileName(ReplacePathPlaceholders(Args.IniName), SettingsDir, CurrentDir);
    }

    platform::TMemIniFile ini(IniName);
    // -1 is the value for a position that has not been stored.
    Top = ini.ReadInteger(kConfig, QStringLiteral("Top"), -1);
    Left = ini.ReadInteger(kConfig, QStringLiteral("Left"), -1);
    DestDir = ini.ReadString(kConfig, QStringLiteral("BackupDirectory"), QString());
    // Nobody could answer the question about a missing volume in a batch logon.
    RealDir = ExpandVolumePath(DestDir, !IsBatch);
    // The profile from the command line wins and is not checked here; CheckForce and UpdateMailDir
    // do that. Without one, a forced run takes the default profile and ignores the stored one,
    // while a run with the window takes the stored profile unless it has vanished from the list.
    MailProfile = Args.Profile;
    if (MailProfile.isEmpty()) {
        if (Args.Force)
            MailProfile = ProfileList->DefaultProfile();
        else {
            MailProfile = ini.ReadString(kConfig, QStringLiteral("MailProfile"), QString());
            if (ProfileList->NotInList(MailProfile))
                MailProfile = ProfileList->DefaultProfile();
        }
    }
    Task.IncludeCalendar = ini.ReadBool(kConfig, QStringLiteral("BackupCalendar"), true);
    WaitTime = ini.ReadInteger(kConfig, QStringLiteral("WaitTime"), 5);
    StatusIndex = ini.ReadInteger(kConfig, QStringLiteral("StatusWindow"), 1);
    // The range matches the five words in GetStatusOptions. A stored 7, for example, becomes 1,
    // which is "delay".
    if (StatusIndex < 0 || StatusIndex > 4)
        StatusIndex = 1;
    Task.ExcludedFiles = ini.ReadString(kConfig, QStringLiteral("ExcludedFiles"), kDefExcludedFiles);
    Task.ExcludedTypes = ini.ReadString(kConfig, QStringLiteral("ExcludedTypes"), kDefExcludedTypes);
    Task.DriveId = GetDefDriveId();

    Mailer = std::make_unique<mail::TmMailer>(nullptr, AddPathDelimiter(ProgramDir), QStringLiteral("karvelroot.pem"),
                                        QStringLiteral("karvel.crt"), QStringLiteral("karvel.key"),
                                        QStringLiteral("TarnwickGobels"));
}

// The counterpart of the reading part in Init: section, key names and defaults there must stay in
// step with the keys written here. A failure is handed back as text, so the caller decides whether
// and how to show it.
bool TMailkeepRun::WriteSettings(QString &Error) const
{
    try {
        QDir().mkpath(QFileInfo(IniName).path());
        platform::TMemIniFile ini(IniName, platform::TextEncoding::Utf16LE);
        ini.WriteString(QStringLiteral("Unicode"), QStringLiteral("Program"), ProgramName);
        // The version text ("Version 6.0.0"), as the task files carry it.
        ini.WriteString(QStringLiteral("Unicode"), QStringLiteral("Version"), ProgVersionInfo.Comments);
        ini.WriteInteger(kConfig, QStringLiteral("Top"), Top);
        ini.WriteInteger(kConfig, QStringLiteral("Left"), Left);
        // Stores the destination as entered, not the expanded RealDir, so that volume names and
        // placeholders are evaluated anew in the next run.
        ini.WriteString(kConfig, QStringLiteral("BackupDirectory"), DestDir);
        ini.WriteString(kConfig, QStringLiteral("MailProfile"), MailProfile);
        ini.WriteBool(kConfig, QStringLiteral("BackupCalendar"), Task.IncludeCalendar);
        ini.WriteInteger(kConfig, QStringLiteral("WaitTime"), WaitTime);
        ini.WriteInteger(kConfig, QStringLiteral("StatusWindow"), StatusIndex);
        ini.WriteString(kConfig, QStringLiteral("ExcludedFiles"), Task.ExcludedFiles);
        ini.WriteString(kConfig, QStringLiteral("ExcludedTypes"), Task.ExcludedTypes);
        ini.UpdateFile();
    } catch (const platform::Exception &e) {
        Error = e.message();
        return false;
    }
    return true;
}

void TMailkeepRun::ShowError(const QString &Msg)
{
    if (IsBatch) {
        // Nobody could close a window: the text goes to standard error and
        // the run goes on as if the window had been closed.
        WriteStdErr(ProgramName + QLatin1Char('\n') + Msg + QLatin1Char('\n'));
        return;
    }
    // With no window on the screen there is no position to use and no caption to tell which
    // program speaks, so the program name is put before the message.
    if (WindowVisible)
        ErrorDialog(DialogPos, Msg);
    else
        ErrorDialog(ProgramName + QStringLiteral("\r\n") + Msg);
}

// Stops at the first failed test, so one message appears at a time. The last test also creates the
// task folder, which Init may have left as a mere name.
bool TMailkeepRun::CheckRequirements()
{
    // This is the result from Init; the profile file is not read again here, unlike in
    // UpdateMailDir.
    if (!ProfFound) {
        ShowError(_("No Thunderbird profiles found!"));
        return false;
    }
    if (KvPath.isEmpty()) {
        ShowError(TryFormat(_("\"%s\" not found on this system!"), {kMainProgram}));
        return false;
    }
    if (!QDir().mkpath(JobDir)) {
        ShowError(TryFormat(_("Error accessing directory: \"%s\""), {JobDir}));
        return false;
    }
    return true;
}

// Reads the profile file again, since Thunderbird or the user may have changed it since Init. On
// failure MailDir and Task.MailDir keep their old values; on success both are set together.
bool TMailkeepRun::UpdateMailDir()
{
    if (!ProfileList->ReadUserProfiles(MkApp)) {
        ShowError(_("No Thunderbird profiles found!"));
        return false;
    }
    if (ProfileList->NotInList(MailProfile)) {
        ShowError(TryFormat(_("Profile \"%s\" not found!"), {ProfileList->GetProfileName(MailProfile)}));
        return false;
    }
    MailDir = ProfileList->GetFullPath(MailProfile);
    Task.MailDir = MailDir;
    return true;
}

// Does not check the name, so the caller has to make sure that the profile is in the list. It
// needs JobDir from Init.
void TMailkeepRun::SetProfile(const QString &AProfile)
{
    MailProfile = AProfile;
    MailDir = ProfileList->GetFullPath(AProfile);
    Task.MailDir = MailDir;
    BuTaskName = GetTaskFileName(JobDir, MailProfile);
    // The restore task lies beside the backup task under the same base name; only the extension
    // differs, so the two do not overwrite each other.
    ReTaskName = ChangeExt(BuTaskName, QStringLiteral("rsj"));
}

QString TMailkeepRun::GetStatusOptions(bool Unattended) const
{
    // An unattended run follows the command line, a run from the window the stored or chosen
    // settings. The two sources are not mixed.
    const int index = Unattended ? Args.StatusPrompt : StatusIndex;
    const int seconds = Unattended ? Args.WaitDelay : WaitTime;
    // The position in this table is the status index, so the order must not change without the
    // range check in Init and the condition for the seconds below.
    static const char *const words[] = {"wait", "delay", "quiet", "error", "silent"};
    const QString word = QString::fromLatin1(index >= 0 && index <= 4 ? words[index] : "delay");
    QString s = MakeOptionValue(QStringLiteral("prompt"), word);
    // Seconds are passed for "delay", for "error" and for the fallback word. Index 3 with 5
    // seconds gives "error" plus a wait of 5, index 0 gives "wait" without a number, and index 9
    // is treated as "delay" with its seconds.
    if (index == 1 || index == 3 || index < 0 || index > 4)
        s += MakeOptionNumber(QStringLiteral("wait"), seconds);
    // "Show always on top" is never stored, so an unattended run is "normal".
    s += MakeOptionValue(QStringLiteral("status"),
                         !Unattended && StatusOnTop ? QStringLiteral("ontop") : QStringLiteral("normal"));
    return s + MakeOption(QStringLiteral("hide")) + MakeOption(QStringLiteral("force"));
}

// The volume label is read only when the placeholder occurs, and from the volume of the mail
// folder, so MailDir must be set. If it cannot be read, the placeholder is expanded with an empty
// label.
QString TMailkeepRun::ExpandDestination(const QString &Dir) const
{
    QString label;
    if (Dir.contains(QStringLiteral("%volume%"), Qt::CaseInsensitive) && !ReadVolumeLabel(MailDir, label))
        label.clear();
    return ExpandDestPlaceholders(Dir, label, Task.BackupCount);
}

// Copies destination and mail folder into Task just before writing, so changes made since the last
// save reach the file. The destination goes in unexpanded.
bool TMailkeepRun::SaveTask(const QString &TaskFile, bool Unattended)
{
    Task.DestDir = DestDir;
    Task.MailDir = MailDir;
    QString error;
    if (SaveBackupTask(TaskFile, Unattended, Task, error))
        return true;
    ShowError(error);
    return false;
}

// Returns -1 when it gives up before the program is called, otherwise the result of
// ExecuteBackupProgram, where 0 is success. SetProfile must have run, as the mail folder goes into
// both the task and the profile information.
int TMailkeepRun::StartBackup(const QString &TaskFile, bool Unattended)
{
    QString dest = RealDir;
    // A destination from the command line counts only in an unattended run; from the window,
    // RealDir applies.
    if (Unattended && !Task.BuDir.isEmpty())
        dest = ExpandVolumePath(Task.BuDir, !IsBatch);
    // The second stage of expansion: the volume has been resolved already, now the remaining
    // placeholders are replaced.
    dest = ExpandDestination(dest);
    if (dest.isEmpty()) {
        ShowError(_("Destination") + QStringLiteral(": ") + _("No directory specified!"));
        return -1;
    }
    // The folder must exist before WriteProfileInfo puts its file there.
    if (!QDir().mkpath(dest)) {
        ShowError(TryFormat(_("Could not create directory:\r\n\"%s\""), {dest}));
        return -1;
    }
    if (!SaveTask(TaskFile, Unattended))
        return -1;
    QString error;
    if (!WriteProfileInfo(dest, MailProfile, MailDir, error))
        // The backup itself still runs; only the restore's automatic match
        // is lost, and the restore then asks for the folder.
        ShowError(error);
    const QString cmdLine = QuoteIfNeeded(KvPath, QStringLiteral(" ")) + QLatin1Char(' ') +
                            QuoteIfNeeded(TaskFile, QStringLiteral(" ")) +
                            MakeOptionValue(QStringLiteral("startapp"), QStringLiteral("mailkeep")) +
                            GetStatusOptions(Unattended);
    return ExecuteBackupProgram(cmdLine);
}

int TMailkeepRun::ExecuteBackupProgram(const QString &CmdLine)
{
    TProcessHandle handle;
    try {
        handle = StartProcess(CmdLine, QString());
    } catch (const EProcessError &e) {
        ShowError(TryFormat(_("Error on starting Karvel: %s"), {e.message()}));
        return KvNotStarted;
    }
    // Three kinds of result come back: 0 for success, a value with ProcessExitCodeFlag for the
    // program's own exit code, and otherwise a system error number from the waiting itself.
    const int wait = WaitForProcess(handle, 0, false);
    if (wait == 0)
        return 0;
    if (wait & ProcessExitCodeFlag) {
        // Only the low byte is kept. An exit code of 2 stays 2, while 256 & 255 gives 0, which
        // must not be passed on as success.
        const int result = wait & 0xFF;
        ShowError(TryFormat(_("Error reported by Karvel: %s"), {BackupExitText(result)}));
        // An exit code whose low byte is 0 is still a failure.
        return result ? result : KvExitUnreadable;
    }
    ShowError(TryFormat(_("Error on executing Karvel: %s"), {SystemErrorMessage(uint32_t(wait))}));
    return KvExitUnreadable;
}

// False means that no forced run was asked for. True means that the request has been dealt with,
// whether or not the backup succeeded; the outcome is in ExitStatus.
bool TMailkeepRun::CheckForce()
{
    if (!Args.Force)
        return false;
    if (CheckRequirements()) {
        if (ProfileList->NotInList(MailProfile)) {
            ShowError(TryFormat(_("Profile \"%s\" not found!"), {ProfileList->GetProfileName(MailProfile)}));
            ExitStatus.CouldNotRun();
            return true;
        }
        // Init has set just the profile name; this derives the mail folder and the task file names
        // that the next steps use.
        SetProfile(MailProfile);
        try {
            // A task file that cannot be loaded does not stop the run: the error is reported and
            // the backup continues with the settings held in Task.
            LoadTaskSettings(BuTaskName, Task);
        } catch (const platform::Exception &e) {
            ShowError(e.message());
        }
        // Locked before the backup starts, so the screen is not left open while it runs.
        if (Args.LockScreen)
            platform::lockSession();
        const int result = StartBackup(BuTaskName, true);
        // Negative results are recorded as a run that could not take place, positive ones as the
        // exit code of the main program. Zero leaves ExitStatus as it is.
        if (result < 0)
            ExitStatus.CouldNotRun();
        else if (result > 0)
            ExitStatus.MainProgramEnded(uint32_t(result));
    } else {
        ExitStatus.CouldNotRun();
    }
    platform::clearShutdownBlockReason(ProgramName);
    // The end action also follows a failed backup or failed requirements. Shutting down or logging
    // off takes precedence, so a suspend mode given as well is then ignored.
    if (Args.LogOffMode != dmNone)
        DoShutdown();
    else if (Args.SuspendMode != smNone)
        DoSuspend();
    return true;
}

void TMailkeepRun::DoShutdown()
{
    // Reached only with a mode other than dmNone. Anything that is neither a log-off nor a restart
    // is carried out as a plain shutdown.
    const bool ok = Args.LogOffMode == dmLogOff
                        ? platform::logOffSession(true, kPlannedReason)
                        : platform::shutDownSystem(Args.LogOffMode == dmRestart, true, kPlannedReason);
    if (!ok)
        ShowError(QStringLiteral("  *** ") + _("Error on shutting down or logging off!"));
}

void TMailkeepRun::DoSuspend()
{
    // Any mode other than smHibernate is requested as an ordinary suspend.
    if (!platform::suspendSystem(Args.SuspendMode == smHibernate, false, false))
        ShowError(QStringLiteral("  *** ") + _("Error on suspending system!"));
}

bool TMailkeepRun::IsMailClientRunning(const QString &Dir) const
{
    // Without a test function the client counts as not running, and the roads go on without
    // asking.
    return MailClientRunning && MailClientRunning(Dir);
}

bool TMailkeepRun::Confirm(const QString &Msg)
{
    return ConfirmDialog(DialogPos, Msg, mbYes);
}

void TMailkeepRun::Inform(const QString &Msg)
{
    InfoDialog(DialogPos, Msg);
}

} // namespace mailkeep
