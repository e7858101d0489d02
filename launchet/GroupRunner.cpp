/*
 * Builds command lines for the main program from a task group, runs them under the group's account
 * and turns each wait result into a number and an error text. RunGroup gets the password first,
 * then either starts one process for the ticked tasks and waits, or starts one process per ticked
 * task and polls the handles in m_handles until they are used up. EditTask takes the same
 * start-and-wait path for one task. Both handle events while they wait, so m_running guards
 * against a second start, and a scope guard clears it on every way out. Errors of a group run pass
 * through report, which picks the error box or the log.
 */
#include "launchet/GroupRunner.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "launchet/RunLog.h"
#include "platform/ErrorCodes.h"
#include "platform/LogonProcess.h"
#include "product/KvUtils.h"
#include "ui/DialogSeam.h"
#include "ui/MsgDialogs.h"
#include "ui/StarterUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

namespace launchet {

namespace {

// Separates the arguments and is also the character handed to QuoteIfNeeded.
const QString Blank = QStringLiteral(" ");

QString quoted(const QString &S)
{
    return QuoteIfNeeded(S, Blank);
}

void processEvents()
{
    // Without an application object there are no events to handle, so the runner can also be used
    // in a process that has none.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

QString StatusPromptValue(int Status)
{
    switch (Status) {
    case 0: return QStringLiteral("quiet");
    case 2: return QStringLiteral("wait");
    case 3: return QStringLiteral("error");
    case 4: return QStringLiteral("silent");
    default: return QStringLiteral("delay");
    }
}

bool StatusAddsWait(int Status)
{
    return Status == 1 || Status == 3;
}

int RunResultFromWait(int WaitResult, QString &ErrText)
{
    ErrText.clear();
    if (WaitResult == 0)
        return 0;
    if ((WaitResult & ProcessExitCodeFlag) != 0) {
        // The low byte alone is kept: an exit code of 260 gives 4, and 256 gives 0, which is
        // replaced below.
        int code = WaitResult & 0xFF;
        // An exit code whose low byte is 0 still failed: the run must not
        // count it as a success.
        if (code == 0)
            code = 0xFF;
        ErrText = TryFormat(_("Error reported by Karvel: %s"), {BackupExitText(code)});
        return code;
    }
    ErrText = TryFormat(_("Error on executing Karvel: %s"), {SystemErrorMessage(static_cast<uint32_t>(WaitResult))});
    // An exit code of 8 gives the same number, so callers need ErrText to tell the two apart.
    return RunNoExitCode;
}

TGroupRunner::TGroupRunner()
    : StartPause([] {
          QThread::msleep(500);
          processEvents();
      })
{
}

QString TGroupRunner::BuildStartCommand(const TTaskProperties &Group) const
{
    QString cmd = quoted(KvPath) + MakeOptionValue(QStringLiteral("startapp"), QStringLiteral("launchet"))
                  + MakeOption(QStringLiteral("prompt")) + QLatin1Char(':') + StatusPromptValue(Group.Status);
    if (!AIniPath.isEmpty())
        cmd += MakeOptionValue(QStringLiteral("ini"), AIniPath);
    if (!Group.AltLogDir.isEmpty())
        cmd += MakeOptionValue(QStringLiteral("logdir"), Group.AltLogDir);
    if (Group.NoSplash)
        cmd += MakeOption(QStringLiteral("hide"));
    if (!Group.PlaySound)
        cmd += MakeOption(QStringLiteral("nosound"));
    if (Group.RunAs)
        cmd += MakeOption(QStringLiteral("elevate"));
    // Status 1 with a Delay of 5 gives the prompt value "delay" and a "wait" of 5. Status 2 gives
    // "wait" as the prompt value and leaves Delay out.
    if (StatusAddsWait(Group.Status))
        cmd += MakeOptionNumber(QStringLiteral("wait"), Group.Delay);
    cmd += MakeOption(QStringLiteral("force")) + MakeOption(QStringLiteral("noaction"));
    return cmd;
}

QString TGroupRunner::BuildParallelCommand(const TTaskProperties &Group, int K) const
{
    QString cmd = BuildStartCommand(Group);
    // K is the position in the whole list, unticked entries included. With a StartDelay of 10 the
    // entry at position 0 gets no delay and the one at position 2 gets 20.
    if (Group.StartDelay > 0 && K > 0)
        cmd += MakeOptionNumber(QStringLiteral("delay"), K * Group.StartDelay);
    cmd += MakeOptionNumber(QStringLiteral("xinst"), K + 1);
    return cmd + Blank + quoted(Group.Tasks.Names(K));
}

QString TGroupRunner::BuildEditCommand(const TTaskProperties &Group, int TaskIndex) const
{
    QString cmd = quoted(KvPath) + MakeOptionValue(QStringLiteral("startapp"), QStringLiteral("launchet"));
    if (!Group.AltLogDir.isEmpty())
        cmd += MakeOptionValue(QStringLiteral("logdir"), Group.AltLogDir);
    return cmd + Blank + quoted(Group.Tasks.Names(TaskIndex)) + MakeOption(QStringLiteral("edit"));
}

bool TGroupRunner::StartBackupProcess(const QString &User, const QString &Password, const QString &CommandLine,
                                      QString &ErrText, TProcessHandle &Handle)
{
    QString domain;
    QString user;
    platform::splitAccount(User, domain, user);
    try {
        // Start takes the user before the domain, the reverse of the order in splitAccount.
        Handle = Start(user, domain, Password, CommandLine);
        ErrText.clear();
        return true;
    } catch (const EProcessError &e) {
        // An empty handle is what the polling loop skips, so a failed start is not waited for.
        // Exceptions of other types go on to the caller.
        Handle.reset();
        ErrText = TryFormat(_("Error on starting Karvel: %s"), {e.message()});
        return false;
    }
}

int TGroupRunner::CheckBackupProcess(TProcessHandle &Handle, QString &ErrText)
{
    const int w = Wait(Handle, 100, false);
    // The timeout code alone does not mean "still running": with an empty handle the number is
    // passed on as a final result, which ends the polling of this process.
    if (w == static_cast<int>(platform::ERROR_WAIT_TIMEOUT) && Handle) {
        ErrText.clear();
        return RunStillRunning;
    }
    return RunResultFromWait(w, ErrText);
}

int TGroupRunner::RunBackupAndWait(const QString &User, const QString &Password, const QString &CommandLine,
                                   QString &ErrText)
{
    TProcessHandle handle;
    // The error text is the one StartBackupProcess left, so it is not touched here.
    if (!StartBackupProcess(User, Password, CommandLine, ErrText, handle))
        return RunNotStarted;
    return RunResultFromWait(Wait(handle, 0, false), ErrText);
}

bool TGroupRunner::NeedsPassword(const TTaskProperties &Group)
{
    return !platform::isCurrentAccount(Group.User);
}

void TGroupRunner::setRunning(bool Running)
{
    // Set before the callback runs, because the window's handler asks Running() to decide which
    // controls to enable.
    m_running = Running;
    if (OnRunningChanged)
        OnRunningChanged(Running);
}

void TGroupRunner::report(bool Interactive, const QString &Text)
{
    if (Interactive) {
        ErrorDialog(DialogPos, Text);
    } else {
        if (LogList)
            *LogList << LogErrorLine(Text);
        // Counted even when no LogList is set. Errors shown in a box are not counted.
        ++ErrCount;
    }
}

TGroupRunner::TPasswordAnswer TGroupRunner::askGroupPassword(const TTaskProperties &Group, bool Interactive,
                                                             QString &Password)
{
    // For the caller's own account the password stays empty, and it is handed to Start like that.
    Password.clear();
    if (!NeedsPassword(Group))
        return TPasswordAnswer::Given;
    // A stored password is used when the group does not ask for a prompt. With PwdPrompt set, or
    // nothing stored, the user is asked.
    if (!Group.PwdPrompt && !Group.Pwd.isEmpty()) {
        Password = Group.Pwd;
        return TPasswordAnswer::Given;
    }
    const QString prompt = _("Enter the password for user ") + QLatin1Char('"') + Group.User + QLatin1Char('"')
                           + _("\r\nto start the the backups of group ") + QLatin1Char('"') + Group.Desc
                           + QLatin1Char('"');
    if (NobodyCanAnswer()) {
        // Not a Cancel: the group could not run, and the run must say so.
        const QString line = ReportUnansweredQuestion(prompt, false);
        if (!Interactive)
            report(false, line);
        return TPasswordAnswer::NobodyThere;
    }
    return InputPassword(DialogPos, Caption, prompt, Password) ? TPasswordAnswer::Given : TPasswordAnswer::Cancelled;
}

bool TGroupRunner::RunGroup(TTaskProperties &Group, bool Interactive)
{
    // Events are handled during a run, so a click can lead back here. The nested call leaves the
    // flag and the handles to the run in progress.
    if (m_running)
        return true;
    setRunning(true);
    // Created after the test above, so that a refused nested call does not end the outer run. The
    // handles go before the window is told that the run is over.
    const auto done = qScopeGuard([this] {
        m_handles.clear();
        setRunning(false);
    });

    if (Group.Tasks.IsEmpty()) {
        report(Interactive, _("No backup tasks specified!"));
        return true;
    }
    QString password;
    switch (askGroupPassword(Group, Interactive, password)) {
    case TPasswordAnswer::Given: break;
    case TPasswordAnswer::Cancelled: return false;
    case TPasswordAnswer::NobodyThere: return true;
    }
    const auto logTask = [this](const QString &file) {
        if (LogList)
            *LogList << LogTaskLine(file);
    };
    // Exit code 4 (errors during the backup) was already shown by the main
    // program's own status window in these modes.
    const auto shouldReport = [&](int result) {
        // With Status 1 an interactive run still shows a box for result 4, with Status 3 it does
        // not. An unattended run reports it in both cases.
        return !(Interactive && result == 4 && Group.Status >= 2);
    };

    const int count = Group.Tasks.Count();
    if (!Group.ParProc) {
        QString cmd = BuildStartCommand(Group);
        for (int k = 0; k < count; ++k) {
            if (!Group.IsChecked(k))
                continue;
            cmd += Blank + quoted(Group.Tasks.Names(k));
            logTask(Group.Tasks.Names(k));
        }
        QString errText;
        // One process works through the ticked tasks, so there is one result for the group and the
        // error text names no single task.
        const int result = RunBackupAndWait(Group.User, password, cmd, errText);
        if (result != 0 && shouldReport(result))
            report(Interactive, errText);
        return true;
    }

    m_handles.clear();
    // One slot per list entry, so that slot k belongs to task k. Unticked entries and failed
    // starts keep an empty handle. The size is fixed before the first start because references
    // into the vector are handed out below.
    m_handles.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        if (!Group.IsChecked(k))
            continue;
        logTask(Group.Tasks.Names(k));
        QString errText;
        if (!StartBackupProcess(Group.User, password, BuildParallelCommand(Group, k), errText,
                                m_handles[static_cast<size_t>(k)]))
            report(Interactive, errText);
        // Taken after each start, a failed one and the last one included. A test can empty the
        // function to skip it.
        if (StartPause)
            StartPause();
    }
    bool running = true;
    while (running) {
        // Each pass assumes that everything has ended until one process says otherwise. A check
        // may wait up to 100 ms, so a pass over three running processes can take about 300 ms
        // before the events are handled below.
        running = false;
        for (int k = 0; k < count; ++k) {
            TProcessHandle &handle = m_handles[static_cast<size_t>(k)];
            if (!handle)
                continue;
            QString errText;
            const int result = CheckBackupProcess(handle, errText);
            if (result == RunStillRunning) {
                running = true;
                continue;
            }
            // Given up before an error box can open, so that later passes skip this task and its
            // result is reported once.
            handle.reset();
            if (result > 0 && shouldReport(result))
                report(Interactive, errText + QStringLiteral(" - ") + _("Backup task") + QStringLiteral(": ")
                                        + Group.Tasks.Names(k));
        }
        processEvents();
    }
    return true;
}

void TGroupRunner::EditTask(const TTaskProperties &Group, int TaskIndex)
{
    if (m_running)
        return;
    if (Group.Tasks.IsEmpty()) {
        ErrorDialog(DialogPos, _("No backup tasks specified!"));
        return;
    }
    // An index past the end also falls back to the first task. This has to happen before the
    // command line and the prompt read the name.
    if (TaskIndex < 0 || TaskIndex >= Group.Tasks.Count())
        TaskIndex = 0;
    setRunning(true);
    const auto done = qScopeGuard([this] { setRunning(false); });
    const QString cmd = BuildEditCommand(Group, TaskIndex);
    QString password;
    if (NeedsPassword(Group)) {
        // Unlike RunGroup, this uses a stored password without looking at PwdPrompt.
        password = Group.Pwd;
        if (password.isEmpty()) {
            const QString prompt = _("Enter the password for user ") + QLatin1Char('"') + Group.User
                                   + QLatin1Char('"') + _("\r\nto start the backup task ") + QLatin1Char('"')
                                   + QFileInfo(Group.Tasks.Names(TaskIndex)).fileName() + QLatin1Char('"');
            if (!InputPassword(DialogPos, Caption, prompt, password))
                return;
        }
    }
    QString errText;
    // Any result but 0 is shown here, including the 4 that RunGroup may leave out.
    if (RunBackupAndWait(Group.User, password, cmd, errText) != 0)
        ErrorDialog(DialogPos, errText);
}

} // namespace launchet
