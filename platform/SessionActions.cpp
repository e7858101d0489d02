/*
 * Carries out session actions in one of two ways: when actionsRecorded() holds, a routine only
 * writes a record; otherwise it builds an argument list for systemctl or loginctl and lets runTool
 * judge the result. Clearing the block reason is the exception that starts no tool. The record
 * test comes first in each public routine and must stay there, or a recorded run would really end
 * the session.
 */
#include "platform/SessionActions.h"

#include "platform/PlatformRoot.h"
#include "platform/Processes.h"

#include <QStringList>

namespace platform {

namespace {

// Long enough for a suspend that returns only after the wake-up.
constexpr int64_t CommandTimeoutMs = 10 * 60 * 1000;

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString hex8(uint32_t value)
{
    return QString::asprintf("0x%08X", value);
}

// Runs a system tool and tells whether it succeeded.
bool runTool(const QString &program, const QStringList &arguments)
{
    uint32_t error = 0;
    auto child = startProcess(program, arguments, QString(), error);
    if (!child)
        return false;
    // Blocks the caller for up to ten minutes. On a timeout the tool is not ended, so false can
    // also mean that the action is still under way.
    if (child->wait(CommandTimeoutMs) != ChildProcess::WaitStatus::Ended)
        return false;
    uint32_t code = 0;
    return child->exitCode(code, error) && code == 0;
}

QStringList systemctlArgs(bool force, const QString &verb)
{
    QStringList args{QStringLiteral("--no-ask-password")};
    if (force)
        args << QStringLiteral("--ignore-inhibitors");
    args << verb;
    return args;
}

} // namespace

bool suspendSystem(bool hibernate, bool force, bool disableWakeEvents)
{
    // The recorded names double as systemctl verbs here, so changing either constant changes the
    // command too.
    const QString action = QString::fromLatin1(hibernate ? ActionHibernate : ActionSuspend);
    // The record states wake events positively, so disableWakeEvents = true is written as
    // "wakeevents=0".
    if (actionsRecorded())
        return recordAction(action, QStringLiteral("force=%1 wakeevents=%2").arg(flag(force), flag(!disableWakeEvents)));
    return runTool(QStringLiteral("systemctl"), systemctlArgs(force, action));
}

bool logOffSession(bool force, uint32_t reason)
{
    if (actionsRecorded())
        return recordAction(QString::fromLatin1(ActionLogOff),
                            QStringLiteral("force=%1 reason=%2").arg(flag(force), hex8(reason)));
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    // Without an id there is no session to name, so no tool is started.
    if (session.isEmpty())
        return false;
    return runTool(QStringLiteral("loginctl"), {QStringLiteral("--no-ask-password"), QStringLiteral("terminate-session"), session});
}

bool shutDownSystem(bool restart, bool force, uint32_t reason)
{
    if (actionsRecorded())
        return recordAction(QString::fromLatin1(restart ? ActionRestart : ActionShutDown),
                            QStringLiteral("force=%1 reason=%2").arg(flag(force), hex8(reason)));
    // The verbs differ from the recorded names "restart" and "shutdown", so those constants cannot
    // be passed on here.
    return runTool(QStringLiteral("systemctl"),
                   systemctlArgs(force, restart ? QStringLiteral("reboot") : QStringLiteral("poweroff")));
}

bool lockSession()
{
    if (actionsRecorded())
        return recordAction(QString::fromLatin1(ActionLock));
    QStringList args{QStringLiteral("--no-ask-password"), QStringLiteral("lock-session")};
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    // Given no id, lock-session takes the caller's own session, so a missing variable is no
    // failure here, unlike in logOffSession.
    if (!session.isEmpty())
        args << session;
    return runTool(QStringLiteral("loginctl"), args);
}

bool clearShutdownBlockReason(const QString &window)
{
    if (actionsRecorded())
        return recordAction(QString::fromLatin1(ActionClearShutdownBlockReason), window);
    return true;
}

} // namespace platform
