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
    int expected;
};

TEST(LogonType, FromMarkControlGroupAndSession)
{
    const LogonCase cases[] = {
        {"desktop session", "", "0::/user.slice/user-1000.slice/session-3.scope\n", "", 2},
        {"ssh session below its scope", "", "0::/user.slice/user-1000.slice/session-c12.scope/sub\n", "", 2},
        {"cgroup v1 lines", "", "12:pids:/user.slice\n1:name=systemd:/user.slice/user-1000.slice/session-2.scope\n", "", 2},
        {"cron job outside any session", "", "0::/system.slice/cron.service\n", "", 4},
        {"systemd user timer", "", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/x.service\n", "", 4},
        {"inherited session id does not count when the group is known", "", "0::/system.slice/cron.service\n", "5", 4},
        {"a name that only looks like a scope", "", "0::/system.slice/my-session-3.scope.d\n", "", 4},
        {"container root group", "", "0::/\n", "", 4},
        {"scheduler mark wins over a session", "batch", "0::/user.slice/user-1000.slice/session-3.scope\n", "3", 4},
        {"mark is read without case", " Batch ", "0::/user.slice/user-1000.slice/session-3.scope\n", "", 4},
        {"interactive mark", "interactive", "0::/system.slice/cron.service\n", "", 2},
        {"unknown mark ignored", "service", "0::/system.slice/cron.service\n", "", 4},
        {"no /proc: session id decides", "", nullptr, "7", 2},
        {"no /proc, no session id", "", nullptr, "", 4},
    };
    for (const LogonCase &c : cases) {
        const QString cgroup = c.cgroup ? QString::fromUtf8(c.cgroup) : QString();
        EXPECT_EQ(platform::logonTypeFrom(c.mark, cgroup, c.sessionId), c.expected) << c.what;
    }
}

TEST(LogonType, OnlyTheProcessOwnSessionOfTheOwnUserCounts)
{
    testsupport::TestEnvironment env;
    const QString me = platform::ownUserName();
    ASSERT_FALSE(me.isEmpty());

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
