/*
 * Carries out an unattended run of backup task groups, from the command line to the end action.
 * Init turns the arguments and the settings file into the run's state and has to come first, since
 * CheckForce relies on the paths, groups and mailer it sets up. CheckForce then does the whole
 * run: it settles the end action, lets runGroups hand the groups to Runner, sends the error mail,
 * writes the log and finally logs off, shuts down or suspends. LogList and ErrCount are shared by
 * these steps, and ExitStatus derives the process result from ErrCount afterwards.
 */
#include "launchet/LaunchetRun.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "launchet/ErrorMail.h"
#include "launchet/RunLog.h"
#include "mail/Mailer.h"
#include "platform/LogonType.h"
#include "platform/SessionActions.h"
#include "product/KvUtils.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/SelectDialog.h"
#include "ui/TextPrinting.h"

#include <QDir>
#include <QFileInfo>

namespace launchet {

// The low byte of Answer is the button number, and 256 is added when the option to terminate
// programs is ticked. For example 258 = 256 + 2 gives TermProgs true, LogOffMode dmNone and
// smHibernate. Button 0 keeps the two modes passed in.
TEndChoice EndChoiceFromAnswer(int Answer, TDownMode LogOffMode, TSuspendMode SuspendMode)
{
    TEndChoice c;
    c.LogOffMode = LogOffMode;
    c.SuspendMode = SuspendMode;
    // Has to come before the masks: -1 has all bits set and would otherwise read as a ticked
    // option.
    if (Answer < 0) {
        c.Cancelled = true;
        return c;
    }
    c.TermProgs = (Answer & 256) != 0;
    // A button's choice is the whole end action: "Backup + Hibernate" with
    // "/end:shutdown" on the command line hibernates.
    switch (Answer & 0xFF) {
    case 1: c.LogOffMode = dmNone; c.SuspendMode = smStandby; break;
    case 2: c.LogOffMode = dmNone; c.SuspendMode = smHibernate; break;
    case 3: c.LogOffMode = dmLogOff; c.SuspendMode = smNone; break;
    case 4: c.LogOffMode = dmRestart; c.SuspendMode = smNone; break;
    case 5: c.LogOffMode = dmShutdown; c.SuspendMode = smNone; break;
    default: break;
    }
    return c;
}

TLaunchetRun::TLaunchetRun()
    : Clock([] { return QDateTime::currentDateTime(); }),
      IsBatch([] { return IsBatchLogon(GetWinUserName()); })
{
}

TLaunchetRun::~TLaunchetRun() = default;

void TLaunchetRun::Init(const QStringList &Args)
{
    InitFormatSettings(LangLcid);
    GetAppUserPaths(AppPath, UserPath, ProgPath);
    GetProgVersion(QStringLiteral("Launchet"), QStringLiteral(" - Vers. 4.5"), QString(), 3, ProgVersName,
                   ProgVersDate);
    JobDir = UserPath + QStringLiteral("Karvel/");
    KvPath = GetKarvelExe();

    const TLaunchetArgs a = ParseLaunchetArgs(Args);
    Force = a.Force;
    TermProgs = a.TermProgs;
    WriteLog = a.WriteLog;
    ActPrompt = a.ActPrompt;
    FLockScreen = a.FLockScreen;
    UseDarkMode = a.UseDarkMode;
    LogOffMode = a.LogOffMode;
    SuspendMode = a.SuspendMode;
    ConfigList = a.Groups;
    LastTask = ConfigList.isEmpty() ? QString() : ConfigList.first();

    const QString settingsDir = GetProgramSettingsDir(AppPath);
    const QString programName = ProgramName.isEmpty() ? QString::fromLatin1(LaunchetName) : ProgramName;
    const TIniLocation loc = ResolveIniLocation(a.AIniPath, AppPath, settingsDir, programName);
    IniName = loc.IniName;
    AIniPath = loc.AIniPath;
    // Migration is tried only for the default location, not for a folder given on the command
    // line. The older source is consulted only if MigrateIniFile returns false.
    if (a.AIniPath.isEmpty() && !MigrateIniFile(IniName))
        MigrateOldIniFile(GetAppDataDir(), IniName);
    KvIniPath = AIniPath.isEmpty() ? settingsDir : AIniPath;
    KvIniName = KvIniPath + ChangeExt(QString::fromLatin1(KvProgramFile), QStringLiteral("ini"));

    PrtSettings = LoadPrinterSettings(KvIniName, QStringLiteral("Printer"));

    // Set before ReadSettings; afterwards it would overwrite mail data already read.
    Settings.MailData = DefaultMailData();
    ReadSettings(IniName, Settings, ConfigList.isEmpty());
    // A group named on the command line wins over the stored LastTask; without one the stored
    // value selects the group.
    if (ConfigList.isEmpty())
        LastTask = Settings.LastTask;
    else
        Settings.LastTask = LastTask;

    Mailer = std::make_unique<mail::TmMailer>(nullptr, ProgramDir, QStringLiteral("karvelroot.pem"),
                                              QStringLiteral("karvel.crt"), QStringLiteral("karvel.key"),
                                              QStringLiteral("TarnwickGobels"));
    Mailer->ContentType = mail::ctUtf8;
    LogName = AddPathDelimiter(QFileInfo(IniName).path()) + programName + QStringLiteral(".log");
    LogList.clear();

    // An unknown LastTask falls back to the first group; -1 means that there are no groups.
    TaskIndex = Groups.IndexOf(LastTask);
    if (TaskIndex < 0)
        TaskIndex = Groups.IsEmpty() ? -1 : 0;
    Runner.Caption = ProgVersName;
}

bool TLaunchetRun::WriteRunLog()
{
    return AppendRunLog(LogName, LogList, LogRetryPause);
}

// Returns false both without a mailer and when sending fails, but only a failed sending is logged
// and counted.
bool TLaunchetRun::SendErrorMail()
{
    if (!Mailer)
        return false;
    // The namespace is needed because the member of the same name hides the free function.
    if (launchet::SendErrorMail(*Mailer, MailData, ErrCount, LogList, ProgVersName))
        return true;
    // Nobody learns of the errors from a mail that did not go: the run
    // says so in its log and on standard error, as an error of its own.
    const QString text = ErrorMailFailureText(*Mailer);
    ReportUnattendedMessage(text);
    LogList << LogErrorLine(text);
    ++ErrCount;
    return false;
}

void TLaunchetRun::runGroups()
{
    Runner.KvPath = KvPath;
    Runner.AIniPath = AIniPath;
    Runner.LogList = &LogList;
    // Runner goes on counting from the errors so far, which is why the total is assigned back at
    // the end, not added. With 1 earlier error and one unknown group, Runner reaches 2 and
    // ErrCount becomes 2.
    Runner.ErrCount = ErrCount;
    // A run without any group name logs one unknown group with an empty
    // name, so that a scheduled task missing its groups is reported.
    const QStringList names = ConfigList.isEmpty() ? QStringList{QString()} : ConfigList;
    for (const QString &name : names) {
        const int index = Groups.IndexOf(name);
        if (index < 0) {
            LogList << LogErrorLine(_("Unknown group: ") + name);
            ++Runner.ErrCount;
            // An unknown group does not stop the groups after it, whereas a cancelled one ends the
            // loop.
            continue;
        }
        TTaskProperties *group = Groups[index];
        LogList << LogGroupLine(group->Desc, group->User);
        if (!Runner.RunGroup(*group, false)) {
            LogList << LogErrorLine(_("Canceled by user"));
            break;
        }
    }
    ErrCount = Runner.ErrCount;
}

// Returns Force, not success: the result is true even when the question was cancelled or groups
// failed. How the run went is told by ErrCount.
bool TLaunchetRun::CheckForce()
{
    const bool result = Force;
    if (KvPath.isEmpty()) {
        const QString text = TryFormat(_("\"%s\" not found on this system!"), {QString::fromLatin1(KvProgramFile)});
        if (Force && nobodyThere()) {
            // Nobody could close a box (a batch logon, no display): the run
            // would hang unseen. Standard error, the log and the mail report
            // it instead.
            ReportUnattendedMessage(text);
            LogList.clear();
            ErrCount = 0;
            LogList << LogHeaderLine() << LogStartLine(Clock());
            LogList << LogErrorLine(text);
            ++ErrCount;
            LogList << LogEndLine(Clock());
            // The mail first, so that its failure is in the log file too.
            if (MailData.Enabled)
                SendErrorMail();
            if (WriteLog)
                WriteRunLog();
        } else {
            ErrorDialog(text);
            if (Force)
                ErrCount = 1;
        }
        return result;
    }
    if (!Force)
        return result;

    // The end-action question of "prompt" with nobody to ask: "Only backup"
    // (the command line's end action) is taken, and the run says so as an
    // error, so that the scheduler learns that the question went unanswered.
    QString unansweredPrompt;
    if (ActPrompt) {
        const QString question = _("Start configurated backups as different user:") + QStringLiteral("\r\n")
                                 + ConfigList.join(QStringLiteral(", "));
        const TButtonArray buttons{_("Only backup"),       _("Backup + Standby"), _("Backup + Hibernate"),
                                   _("Backup + Logoff"),   _("Backup + Restart"), _("Backup + Shutdown")};
        int answer = 0;
        if (nobodyThere())
            unansweredPrompt = ReportUnansweredQuestion(
                question + QStringLiteral(" - ") + TryFormat(_("answer taken: \"%s\""), {buttons.first()}), false);
        else
            answer = GetSelectDialog()->Execute(DefaultPos, QStringLiteral("Karvel"), question, mtConfirmation,
                                                {fsBold}, buttons,
                                                _("Terminate all running programs before starting backups"), 200, -1,
                                                buttons.first());
        const TEndChoice choice = EndChoiceFromAnswer(answer, LogOffMode, SuspendMode);
        // Leaves before the log is cleared, so a cancelled question starts no group, writes no log
        // and triggers no end action.
        if (choice.Cancelled)
            return result;
        TermProgs = choice.TermProgs;
        LogOffMode = choice.LogOffMode;
        SuspendMode = choice.SuspendMode;
    }

    LogList.clear();
    LogList << LogHeaderLine() << LogStartLine(Clock());
    ErrCount = 0;
    // The text is held back until here because clearing the log and resetting the count would have
    // dropped it.
    if (!unansweredPrompt.isEmpty()) {
        LogList << LogErrorLine(unansweredPrompt);
        ++ErrCount;
    }
    // What nobody could read or answer while the groups run goes into the
    // log as an error of the run.
    int unattendedErrors = 0;
    {
        const auto toLog = [this, &unattendedErrors](const QString &Text) {
            QString line = Text;
            // Keeps each message on one log line. The pair is replaced first; otherwise "A\r\nB"
            // would keep a stray "\r".
            line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            LogList << LogErrorLine(line);
            // Counted apart from ErrCount, which runGroups overwrites with Runner's total.
            ++unattendedErrors;
        };
        const TUnattendedLog unattended(toLog, toLog);
        if (TermProgs && TerminatePrograms)
            ErrCount += TerminatePrograms(LogList);
        if (FLockScreen)
            platform::lockSession();
        runGroups();
    }
    // Added before the mail condition, so that a run whose only errors are unanswered messages
    // still sends the mail.
    ErrCount += unattendedErrors;
    LogList << LogEndLine(Clock());
    // The end action is logged before it happens, because the log file must be written before a
    // shutdown can end the process.
    const QString endLine = LogEndActionLine(LogOffMode, SuspendMode);
    if (!endLine.isEmpty())
        LogList << endLine;
    // The mail first, so that its failure is in the log file too.
    if (MailData.Enabled && ErrCount > 0)
        SendErrorMail();
    if (WriteLog)
        WriteRunLog();
    platform::clearShutdownBlockReason(QString::fromLatin1(LaunchetName));
    endAction();
    return result;
}

// IsBatch is asked only when NobodyCanAnswer says no; an unset IsBatch counts as no batch logon.
bool TLaunchetRun::nobodyThere() const
{
    return NobodyCanAnswer() || (IsBatch && IsBatch());
}

int TLaunchetRun::ExitStatus() const
{
    TRunExitStatus status;
    if (ErrCount > 0)
        status.CouldNotRun();
    return status.Status();
}

// A log-off mode takes precedence: with dmShutdown and smStandby both set, only the shutdown is
// requested.
void TLaunchetRun::endAction()
{
    if (LogOffMode != dmNone)
        DoShutdown();
    else if (SuspendMode != smNone)
        DoSuspend();
}

void TLaunchetRun::DoShutdown()
{
    bool ok = true;
    switch (LogOffMode) {
    case dmLogOff:
        // EWX_FORCEIFHUNG forces only programs that no longer respond; others can still hold up
        // the logoff.
        ok = ExitWindowsSession(QString(), EWX_LOGOFF | EWX_FORCEIFHUNG, SHTDN_REASON_FLAG_PLANNED);
        break;
    case dmRestart: ok = ShutdownSystem(QString(), true, SHTDN_REASON_FLAG_PLANNED); break;
    case dmShutdown:
    case dmPowerOff: ok = ShutdownSystem(QString(), false, SHTDN_REASON_FLAG_PLANNED); break;
    default: return;
    }
    if (!ok)
        ErrorDialog(QLatin1String(LogErrorPrefix) + _("Error on shutting down or logging off!")
                    + QStringLiteral("\r\n") + _("The system refused the request."));
}

void TLaunchetRun::DoSuspend()
{
    // Without this check smNone would pass as "not hibernate" and request standby.
    if (SuspendMode == smNone)
        return;
    if (!SuspendSystem(SuspendMode == smHibernate, false, false))
        ErrorDialog(QLatin1String(LogErrorPrefix) + _("Error on suspending system!") + QStringLiteral("\r\n")
                    + _("The system refused the request."));
}

} // namespace launchet
