/*
 * Checks how a logon is classed as interactive (2) or batch (4) from an explicit mark, the cgroup
 * text, a session id and the display variables. The table test fills these inputs into a plain
 * struct and so needs no real session. The second test goes through the process environment and a
 * user name, where 0 is the answer for a user other than the process's own.
 */
#include "platform/LogonType.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

struct LogonCase
{
    const char *what;
    const char *mark;
    const char *cgroup; // nullptr: not readable
    const char *sessionId;
    const char *display;
    const char *wayland;
    int expected;
};

TEST(LogonType, FromMarkDisplayAndSession)
{
    const char *cron = "0::/system.slice/cron.service\n";
    const char *timer = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/x.service\n";
    const char *desktopApp = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-x-42.scope\n";
    const char *session = "0::/user.slice/user-1000.slice/session-3.scope\n";
    // A known mark decides first: "batch" gives 4 even with a session scope, id 3 and display
    // ":0". Without one, a session scope, a session id or a display is each enough for 2, and 4 is
    // what remains.
    const LogonCase cases[] = {
        {"desktop session scope", "", session, "", "", "", 2},
        {"ssh session below its scope", "", "0::/user.slice/user-1000.slice/session-c12.scope/sub\n", "", "", "", 2},
        {"cgroup v1 lines", "", "12:pids:/user.slice\n1:name=systemd:/user.slice/user-1000.slice/session-2.scope\n", "", "", "", 2},
        {"started from a desktop: app scope with a display", "", desktopApp, "", ":0", "", 2},
        {"started from a Wayland desktop", "", desktopApp, "", "", "wayland-0", 2},
        {"a display without any session (Xvfb, xrdp)", "", cron, "", ":99", "", 2},
        {"a session id without a scope (ssh, su -l)", "", cron, "5", "", "", 2},
        {"cron job: no session, no display", "", cron, "", "", "", 4},
        {"systemd user timer", "", timer, "", "", "", 4},
        {"blank display values count as none", "", timer, " ", " ", "", 4},
        {"a name that only looks like a scope", "", "0::/system.slice/my-session-3.scope.d\n", "", "", "", 4},
        {"container root group", "", "0::/\n", "", "", "", 4},
        {"scheduler mark wins over session and display", "batch", session, "3", ":0", "wayland-0", 4},
        {"mark is read without case", " Batch ", session, "", ":0", "", 4},
        {"interactive mark", "interactive", cron, "", "", "", 2},
        {"unknown mark ignored", "service", cron, "", "", "", 4},
        {"no /proc: session id decides", "", nullptr, "7", "", "", 2},
        {"no /proc: display decides", "", nullptr, "", ":1", "", 2},
        {"no /proc, no session id, no display", "", nullptr, "", "", "", 4},
    };
    for (const LogonCase &c : cases) {
        platform::LogonEnvironment env;
        env.mark = c.mark;
        // A null string stands for a cgroup file that could not be read; the other inputs must
        // then decide.
        env.cgroup = c.cgroup ? QString::fromUtf8(c.cgroup) : QString();
        env.sessionId = c.sessionId;
        env.display = c.display;
        env.waylandDisplay = c.wayland;
        EXPECT_EQ(platform::logonTypeFrom(env), c.expected) << c.what;
    }
}

TEST(LogonType, OnlyTheProcessOwnSessionOfTheOwnUserCounts)
{
    testsupport::TestEnvironment env;
    const QString me = platform::ownUserName();
    ASSERT_FALSE(me.isEmpty());

    // Setting the mark makes the result independent of whether the tests run from a terminal or
    // from a scheduled job.
    env.setEnv(platform::LogonTypeVariable, "batch");
    EXPECT_EQ(GetLogonType(me), 4);
    EXPECT_TRUE(IsBatchLogon(me.toUpper())) << "user names compare without case";
    EXPECT_EQ(GetLogonType(me + "x"), 0) << "another user's sessions are not ours";
    EXPECT_FALSE(IsBatchLogon(""));

    env.setEnv(platform::LogonTypeVariable, "interactive");
    EXPECT_EQ(GetLogonType(me), 2);
    EXPECT_FALSE(IsBatchLogon(me));
}

} // namespace
