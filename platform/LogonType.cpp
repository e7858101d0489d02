/*
 * Gathers the signs of a logon session from the environment, the control group and the display,
 * and turns them into a logon type. Gathering and deciding are separate, so the decision depends
 * on nothing but the values handed in. The query by user name first makes sure that the name is
 * that of the process's own user and only then looks at the session.
 */
#include "platform/LogonType.h"

#include "platform/DisplayProbe.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A path component "session-<id>.scope" of systemd-logind's session scopes.
bool inSessionScope(const QString &cgroup)
{
    // The component must be whole, hence the slash or text end on both sides. For
    // "0::/user.slice/session-3.scope" the colons are at 1 and 2, and the path after the second
    // one matches.
    static const QRegularExpression scope(QStringLiteral("(^|/)session-[^/]+\\.scope(/|$)"));
    const QStringList lines = cgroup.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // "<hierarchy>:<controllers>:<path>"; the path may itself hold ":".
        const qsizetype first = line.indexOf(QLatin1Char(':'));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(':'), first + 1);
        // A line with fewer than two colons holds no path and is passed over.
        if (second < 0)
            continue;
        if (scope.match(line.mid(second + 1).trimmed()).hasMatch())
            return true;
    }
    return false;
}

} // namespace

int logonTypeFrom(const LogonEnvironment &env)
{
    // The mark is looked at first and outranks display and session, so a marked batch job stays
    // batch even when it inherited a DISPLAY.
    const QString m = env.mark.trimmed();
    if (m.compare(QLatin1String("batch"), Qt::CaseInsensitive) == 0)
        return LogonBatch;
    if (m.compare(QLatin1String("interactive"), Qt::CaseInsensitive) == 0)
        return LogonInteractive;
    const bool hasDisplay = !env.display.trimmed().isEmpty() || !env.waylandDisplay.trimmed().isEmpty();
    const bool inSession = !env.sessionId.trimmed().isEmpty() || inSessionScope(env.cgroup);
    // One sign is enough for interactive; batch is what remains when all are blank.
    return hasDisplay || inSession ? LogonInteractive : LogonBatch;
}

int ownLogonType()
{
    LogonEnvironment env;
    QFile f(QStringLiteral("/proc/self/cgroup"));
    // A file that cannot be opened leaves cgroup null, which counts as no session scope.
    if (f.open(QIODevice::ReadOnly))
        env.cgroup = QString::fromUtf8(f.readAll());
    env.mark = qEnvironmentVariable(LogonTypeVariable);
    env.sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    // Only a display that answers shows a person: a systemd user manager
    // keeps the DISPLAY of a desktop session that has ended.
    if (ownDisplayAnswers()) {
        env.display = qEnvironmentVariable("DISPLAY");
        env.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    }
    return logonTypeFrom(env);
}

// Goes by the effective user id. The environment is asked only when the password database gives no
// name, since any parent process can set those variables.
QString ownUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buf(static_cast<size_t>(size));
    passwd pw{};
    passwd *result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

} // namespace platform

int GetLogonType(const QString &UserName)
{
    // An empty name is refused before the comparison, as it would equal an own name that could not
    // be determined.
    if (UserName.isEmpty() || UserName.compare(platform::ownUserName(), Qt::CaseInsensitive) != 0)
        return platform::LogonUnknown;
    return platform::ownLogonType();
}

bool IsBatchLogon(const QString &UserName)
{
    return GetLogonType(UserName) == platform::LogonBatch;
}
