#include "cadenzo/CadenzoRun.h"

#include "foundation/BuConsts.h"
#include "foundation/DisplayWatch.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinExecute.h"
#include "platform/ErrorCodes.h"
#include "platform/EventLog.h"
#include "platform/Exceptions.h"
#include "platform/LogonType.h"
#include "platform/Processes.h"
#include "product/KvUtils.h"
#include "product/PlaceHolders.h"
#include "ui/DialogSeam.h"
#include "ui/MsgDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kMainProgram = QString::fromLatin1(KvProgramFile);
// What splits or ends an argument on a command line.
const QString kQuoteTriggers = QStringLiteral(" \t\"");

} // namespace

TCadenzoArgs ParseCadenzoArgs(const QStringList &Args, const QString &AppPath)
{
    TCadenzoArgs a;
    for (const QString &arg : Args) {
        if (!IsOptionArg(arg)) {
            a.SchedName = arg;
            continue;
        }
        QString s = StripOptionChar(arg);
        if (ReadOptionValue(s, QStringLiteral("ini"))) {
            a.IniName = CompleteFileName(AppPath, ReplacePathPlaceholders(s), QStringLiteral("ini"));
            a.UseAltIni = true;
        } else if (ReadOptionValue(s, QStringLiteral("delay"))) {
            bool error = false;
            a.Wait = static_cast<int>(ReadNextInt(s, QLatin1Char(' '), 5, error));
        } else if (MatchesOption(s, QStringLiteral("interactive"))) {
            a.IntAct = true;
        } else if (MatchesOption(s, QStringLiteral("dark"))) {
            a.UseDarkMode = true;
        } else {
            // Passed on as received; an argument that holds a blank (or a
            // quote) came as one argument and must reach the main program
            // as one, so it goes in double quotes like every option token.
            a.OtherOptions += QLatin1Char(' ') + QuoteIfNeeded(arg, kQuoteTriggers);
        }
    }
    return a;
}

QString DefaultOptions(bool UseAltIni, const QString &IniName)
{
    QString options = MakeOption(QStringLiteral("hide")) + MakeOptionValue(QStringLiteral("logmode"), QStringLiteral("1"));
    if (UseAltIni)
        options += MakeOptionValue(QStringLiteral("ini"), IniName);
    return options;
}

QString CadenzoSettingsDir(const QString &AppPath)
{
    return GetProgramSettingsDir(AppPath);
}

TCadenzoRun::TCadenzoRun() : Clock([] { return QDate::currentDate(); }) {}

void TCadenzoRun::Init(const QStringList &Args)
{
    // Day names of the reports follow the selected language, not the
    // system's locale.
    InitFormatSettings(LangLcid);
    GetAppUserPaths(AppPath, UserPath);
    JobDir = UserPath + QStringLiteral("Karvel/");
    UseAltIni = UseDarkMode = IntAct = false;
    IsBatch = IsBatchLogon(GetWinUserName());
    HasEventSource = EventSourceExists(QString::fromLatin1(KvEventSource));

    KvPath = GetKarvelExe();
    KvIniPath = CadenzoSettingsDir(AppPath);
    KvIniName = KvIniPath + ChangeExt(kMainProgram, QStringLiteral("ini"));
    IniName = CompleteFileName(KvIniPath, ProgramName, QStringLiteral("ini"));
    if (!MigrateIniFile(IniName))
        MigrateOldIniFile(GetAppDataDir(), IniName);

    const TCadenzoArgs a = ParseCadenzoArgs(Args, AppPath);
    SchedName = a.SchedName;
    OtherOptions = a.OtherOptions;
    Wait = a.Wait;
    IntAct = a.IntAct;
    UseDarkMode = a.UseDarkMode;
    if (a.UseAltIni) {
        IniName = a.IniName;
        UseAltIni = true;
    }

    try {
        Settings = LoadScheduleFile(IniName, 0, 0, JobDir);
    } catch (const platform::Exception &) {
        // An unreadable file is treated like a missing one.
        Settings = TScheduleFile();
        Settings.JobDir = JobDir;
    }
    JobDir = Settings.JobDir;
    DefOptions = DefaultOptions(UseAltIni, IniName);
}

void TCadenzoRun::ReportEvent(uint16_t Type, uint32_t Id, const QStringList &Strings) const
{
    if (HasEventSource)
        WriteToEventLog(QString::fromLatin1(KvEventSource), Type, CadenzoEventCategory, Id, Strings);
}

void TCadenzoRun::ReportUnattended(uint16_t Type, uint32_t Id, const QStringList &Strings, const QString &Text) const
{
    ReportEvent(Type, Id, Strings);
    // Also without a registered event source: the scheduler's journal (a
    // timer's or cron's output) keeps what nobody saw.
    ReportUnattendedMessage(Text);
}

bool TCadenzoRun::CheckSchedule()
{
    // A question nobody could answer ("Run again?" with "interactive" and
    // no display) means the step did not run as asked.
    const TUnattendedLog unanswered({}, [this](const QString &) { ExitStatus.CouldNotRun(); });
    if (KvPath.isEmpty()) {
        const QString text = TryFormat(_("\"%s\" not found on this system!"), {kMainProgram});
        if (IsBatch)
            ReportUnattended(platform::EVENTLOG_ERROR_TYPE, EvProgramNotFound, {}, text);
        else
            ErrorDialog(text);
    }
    const bool haveFile = QFileInfo(IniName).isFile();
    const QString fileMissing = QStringLiteral("Karvel\r\n") + TryFormat(_("File\r\n\"%s\"\r\nnot found!"), {IniName});
    if (!IsBatch && !haveFile)
        ErrorDialog(fileMissing);
    // A schedule was asked for and cannot run: with nobody to read the
    // reason in a window (a batch logon, no display) the program ends, the
    // reason on standard error and the status telling the scheduler.
    const bool endWithoutWindow = IsBatch || (!SchedName.isEmpty() && NobodyCanAnswer());
    if (!haveFile || SchedName.isEmpty()) {
        ExitStatus.CouldNotRun();
        if (IsBatch)
            ReportUnattended(platform::EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {SchedName, IniName},
                             haveFile ? TryFormat(_("Schedule \"%s\" not found!"), {SchedName}) : fileMissing);
        return endWithoutWindow;
    }
    const int index = IndexOfSchedule(Settings.Schedules, SchedName);
    if (index < 0) {
        ExitStatus.CouldNotRun();
        const QString text = TryFormat(_("Schedule \"%s\" not found!"), {SchedName});
        if (IsBatch)
            ReportUnattended(platform::EVENTLOG_ERROR_TYPE, EvScheduleNotFound, {SchedName, IniName}, text);
        else
            ErrorDialog(text);
        return endWithoutWindow;
    }
    if (OtherOptions.isEmpty())
        OtherOptions = DefOptions;
    RunSchedule(index, OtherOptions);
    return true;
}

int TCadenzoRun::StartProgram(const QString &ProgPath, const QString &Params, bool Wait)
{
    if (ProgPath.isEmpty())
        return platform::ERROR_FILE_NOT_FOUND;
    // Always in double quotes; a quote inside the path is doubled so that
    // it stays part of the path.
    const QString cmdLine = QuoteIfNeeded(ProgPath, QString()) + QLatin1Char(' ') + Params;
    uint32_t error = 0;
    std::unique_ptr<platform::ChildProcess> child = platform::startProcess(cmdLine, QString(), error);
    if (!child)
        return static_cast<int>(error ? error : platform::ERROR_INVALID_FUNCTION);
    if (!Wait)
        return 0;
    for (;;) {
        const auto status = child->wait(100, &error);
        if (status == platform::ChildProcess::WaitStatus::Ended)
            break;
        if (status == platform::ChildProcess::WaitStatus::Failed)
            return static_cast<int>(error);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    uint32_t code = 0;
    if (!child->exitCode(code, error))
        return static_cast<int>(error);
    return code == 0 ? 0 : static_cast<int>(code | ProcessExitCodeFlag);
}

void TCadenzoRun::NoteStart(int Result)
{
    if (Result & ProcessExitCodeFlag)
        ExitStatus.MainProgramEnded(static_cast<uint32_t>(Result & ~ProcessExitCodeFlag));
    else if (Result != 0)
        ExitStatus.CouldNotRun();
}

void TCadenzoRun::ReportStart(const TSchedTask &S, const TStepStart &Start, int Result)
{
    const bool unattended = Unattended(S);
    if (Result == 0) {
        const QString mode = ModeDisplayWord(Start.Mode);
        const QString step = QString::number(Start.StepNumber);
        const QString text = TryFormat(_("Backup started for schedule: %s\r\nBackup task: %s\r\nMode: %s / Step: %s"),
                                       {S.SName, S.Task, mode, step});
        if (unattended)
            ReportUnattended(platform::EVENTLOG_INFORMATION_TYPE, EvBackupStarted, {S.SName, S.Task, mode, step}, text);
        else
            InfoDialog(text, Wait);
    } else if (Result & ProcessExitCodeFlag) {
        const unsigned code = static_cast<unsigned>(Result) & 0xFF;
        const QString text = TryFormat(_("\"%s\" returned exit code: %u\r\nSchedule: %s\r\nBackup task: %s"),
                                       {kMainProgram, code, S.SName, S.Task});
        if (unattended)
            ReportUnattended(platform::EVENTLOG_ERROR_TYPE, EvStartFailed,
                             {QStringLiteral("ExitCode = ") + QString::number(code), S.SName, S.Task}, text);
        else
            ErrorDialog(text);
    } else {
        // The system's own text, as the process start reports it.
        const QString error = SystemMessageText(static_cast<uint32_t>(Result));
        const QString text = TryFormat(_("Error %s on starting \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"),
                                       {error, kMainProgram, S.SName, S.Task});
        if (unattended)
            ReportUnattended(platform::EVENTLOG_ERROR_TYPE, EvStartFailed, {error, S.SName, S.Task}, text);
        else
            ErrorDialog(text);
    }
}

void TCadenzoRun::RunSchedule(int Index, const QString &Options)
{
    if (Index < 0 || Index >= Settings.Schedules.size())
        return;
    TSchedTask &S = Settings.Schedules[Index];
    const bool unattended = Unattended(S);
    const QDate date = Clock();
    const int today = DayNumber(date);
    const int weekday = date.dayOfWeek();

    // Values written by hand that no step can be computed from.
    if (!IsRunnableSchedule(S)) {
        ExitStatus.CouldNotRun();
        const QString text = TryFormat(_("Invalid schedule settings (cycles: %d, steps: %d, start on: %d)!\r\n"
                                         "Schedule: %s\r\nBackup task: %s"),
                                       {S.Cycles, S.Steps, S.FirstDay, S.SName, S.Task});
        if (unattended)
            ReportUnattended(platform::EVENTLOG_ERROR_TYPE, EvStartFailed,
                             {TryFormat(_("Invalid schedule settings (cycles: %d, steps: %d, start on: %d)!"),
                                        {S.Cycles, S.Steps, S.FirstDay}),
                              S.SName, S.Task},
                             text);
        else
            ErrorDialog(text);
        return;
    }

    bool repeat = false;
    if (S.LastDay == today) {
        const QString done = TryFormat(_("Backup already done for this day!\r\nSchedule: %s\r\nBackup task: %s"),
                                       {S.SName, S.Task});
        if (unattended) {
            ReportUnattended(platform::EVENTLOG_INFORMATION_TYPE, EvAlreadyDone, {S.SName, S.Task}, done);
            return;
        }
        if (!IntAct) {
            // Nothing to do is the run's whole outcome, also when the box
            // never comes (DisplayWatch.h).
            SetRunStatus(ExitStatus.Status());
            InfoDialog(done, Wait);
            return;
        }
        if (!ConfirmDialog(done + QStringLiteral("\r\n") + _("Run again?")))
            return;
        repeat = true;
    }

    const TStepPlan plan = PlanStep(S, weekday, repeat);
    if (plan.Waiting) {
        const QString day = GetDayName(S.FirstDay, true);
        const QString text = TryFormat(_("First full backup on next \"%s\"!\r\nSchedule: %s\r\nBackup task: %s"),
                                       {day, S.SName, S.Task});
        SetRunStatus(ExitStatus.Status());
        if (unattended)
            ReportUnattended(platform::EVENTLOG_INFORMATION_TYPE, EvWaitingForDay, {day, S.SName, S.Task}, text);
        else
            InfoDialog(text, Wait);
        return;
    }

    // Everything that starts or stores comes first, every report after it:
    // a report may wait on the display (a box in an interactive logon), and
    // a display that freezes or goes away there must cost the box, never
    // the counters of a step whose main program was started (the next
    // start would repeat it, a full backup into the same folder again).
    int catchUpResult = 0;
    if (plan.CatchUp) {
        // The week's full backup has to exist before its other steps.
        const TStepStart &c = *plan.CatchUp;
        catchUpResult = StartProgram(KvPath, StepParams(S.Task, c.Mode, c.Folder, Options), true);
        NoteStart(catchUpResult);
    }
    const TStepStart &step = plan.Regular;
    const int result = StartProgram(KvPath, StepParams(S.Task, step.Mode, step.Folder, Options), false);
    NoteStart(result);
    const QString storeError = result == 0 ? StoreCounters(Index, S, today) : QString();
    if (!storeError.isEmpty())
        ExitStatus.CouldNotRun();
    // What the run ends with when its display fails it from here on.
    SetRunStatus(ExitStatus.Status());

    if (plan.CatchUp)
        ReportStart(S, *plan.CatchUp, catchUpResult);
    ReportStart(S, step, result);
    if (storeError.isEmpty())
        return;
    // Nobody could close a box in a batch logon session.
    if (unattended)
        ReportUnattended(platform::EVENTLOG_ERROR_TYPE, EvStartFailed, {storeError, S.SName, S.Task}, storeError);
    else
        ErrorDialog(storeError);
}

QString TCadenzoRun::StoreCounters(int Index, TSchedTask &S, int Today)
{
    S.LastDay = Today;
    try {
        if (StoreScheduleCounters(IniName, Index, S)) {
            S.LoadedCounters = S.Counters();
            return QString();
        }
        if (!QFileInfo(IniName).isFile())
            // The file vanished since the step read it; it is not made
            // again as a stub holding nothing but the counters.
            return TryFormat(_("The counters were not stored: file \"%s\" not found!"), {IniName});
        // The file was rewritten meanwhile without this schedule: the same
        // step would run again at the next start.
        return TryFormat(_("The counters were not stored: schedule \"%s\" not found in \"%s\"!"),
                         {S.SName, IniName});
    } catch (const platform::Exception &e) {
        return e.message();
    }
}
