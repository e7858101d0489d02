#include "launchet/TerminatePrograms.h"

#include "platform/DesktopWindows.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/XvfbServer.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

QString ActionsLog(const TestEnvironment &env)
{
    return QString::fromUtf8(readFile(env.platformRoot() + "/actions.log"));
}

// A process of the test that is no descendant of it: the shell that started
// it has ended, so it belongs to init (or the nearest subreaper).
pid_t StartOrphan()
{
    int fd = -1;
    const pid_t shell = spawnWithPipe("/bin/sh", {"-c", "sleep 300 >/dev/null 2>&1 & echo $!"}, fd);
    const std::string line = readLine(fd);
    ::close(fd);
    int status = 0;
    ::waitpid(shell, &status, 0);
    return line.empty() ? -1 : pid_t(std::stol(line));
}

class TerminateProgramsX11 : public XvfbTest
{
protected:
    QStringList log;
    int errors = 0;
};

TEST_F(TerminateProgramsX11, EndsEachProcessWithAWindowOnce)
{
    // Two titled windows of one process, plus an untitled and a transient one.
    const pid_t a = Start({"--window", "Alpha", "--window", "", "--window", "Alpha dialog", "--transient",
                           "--window", "Alpha second"},
                          false);
    const pid_t b = Start({"--window", "Beta"}, false);
    // Only an untitled window and a window transient for it: nothing to close.
    const pid_t c = Start({"--window", "", "--window", "Gamma dialog", "--transient"});

    EXPECT_EQ(launchet::TerminatePrograms(log, errors), 2);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    EXPECT_TRUE(endedBySignal(a, SIGKILL));
    EXPECT_TRUE(endedBySignal(b, SIGKILL));
    EXPECT_TRUE(stillRunning(c));
    // The test's own children are really ended, not recorded.
    EXPECT_FALSE(ActionsLog(env).contains("terminate"));
}

TEST_F(TerminateProgramsX11, SparesItselfAndItsAncestors)
{
    // Windows that claim to belong to the test itself and to its parent.
    Start({"--window", "Mine", "--pid", std::to_string(::getpid())});
    Start({"--window", "Parent", "--pid", std::to_string(::getppid())});
    EXPECT_EQ(launchet::TerminatePrograms(log, errors), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(stillRunning(helpers[0]));
    EXPECT_TRUE(stillRunning(helpers[1]));
    EXPECT_TRUE(ActionsLog(env).isEmpty());
}

TEST_F(TerminateProgramsX11, OnlyRecordsOtherProcessesInRecordMode)
{
    const pid_t orphan = StartOrphan();
    ASSERT_GT(orphan, 0);
    ASSERT_FALSE(platform::isDescendantOfSelf(orphan));
    const std::string pid = std::to_string(orphan);
    Start({"--window", "Foreign", "--pid", pid, "--window", "Foreign 2", "--pid", pid});

    EXPECT_EQ(launchet::TerminatePrograms(log, errors), 1);
    EXPECT_EQ(errors, 0);
    const QString actions = ActionsLog(env);
    EXPECT_EQ(actions.count("\tterminate\t"), 1) << actions.toStdString();
    EXPECT_TRUE(actions.contains(QStringLiteral("\tterminate\tpid=%1 name=").arg(orphan)));
    EXPECT_EQ(::kill(orphan, 0), 0) << "the foreign process must live on";
    ::kill(orphan, SIGKILL);
}

TEST_F(TerminateProgramsX11, EndsOnlyProgramsOfThisMachine)
{
    // A process of the test (a descendant: it would really be ended) that a
    // window forwarded from another host names by the same number.
    const pid_t sleeper = startSleeper();
    ASSERT_GT(sleeper, 0);
    const std::string sleeperPid = std::to_string(sleeper);
    const pid_t remote = Start({"--window", "Remote editor", "--machine", "otherhost.example", "--pid", sleeperPid});
    const pid_t desktop = Start({"--window", "Desktop", "--desktop"});
    // Without a machine name the number a window gives is not believed.
    const pid_t unnamed = Start({"--window", "Unnamed", "--nomachine", "--pid", sleeperPid}, false);
    const pid_t local = Start({"--window", "Local editor"}, false);

    EXPECT_EQ(launchet::TerminatePrograms(log, errors), 2);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    EXPECT_TRUE(stillRunning(sleeper));
    EXPECT_TRUE(stillRunning(remote));
    EXPECT_TRUE(stillRunning(desktop));
    EXPECT_TRUE(endedBySignal(unnamed, SIGKILL));
    EXPECT_TRUE(endedBySignal(local, SIGKILL));
    EXPECT_FALSE(ActionsLog(env).contains("terminate"));
    killAndReap(sleeper);
}

TEST(TerminatePrograms, NeverHitsAProcessThatTookOverTheNumber)
{
    TestEnvironment env;
    const pid_t child = startSleeper();
    ASSERT_GT(child, 0);
    const uint64_t started = platform::processStartTime(child);
    ASSERT_NE(started, 0u);
    QStringList log;
    int errors = 0;
    {
        // The window's process started at another time than the one that
        // holds the number now.
        platform::ScopedDesktopWindowSource windows(
            QList<platform::DesktopWindow>{{1, QStringLiteral("Old"), child, started - 1}});
        EXPECT_EQ(launchet::TerminatePrograms(log, errors), 0);
    }
    EXPECT_TRUE(stillRunning(child));
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("  *** Terminating of \"Old\" failed:"));
    {
        platform::ScopedDesktopWindowSource windows(
            QList<platform::DesktopWindow>{{2, QStringLiteral("Current"), child, started}});
        EXPECT_EQ(launchet::TerminatePrograms(log, errors), 1);
    }
    EXPECT_TRUE(endedBySignal(child, SIGKILL));
    EXPECT_EQ(errors, 1);
}

TEST(TerminatePrograms, ReportsWhatCannotBeEnded)
{
    TestEnvironment env;
    // A process that has ended and been collected, and a window whose
    // process is not known.
    int fd = -1;
    const pid_t gone = spawnWithPipe("/bin/true", {}, fd);
    ::close(fd);
    int status = 0;
    ::waitpid(gone, &status, 0);
    platform::ScopedDesktopWindowSource windows(
        QList<platform::DesktopWindow>{{1, QStringLiteral("Gone"), gone}, {2, QStringLiteral("Gone too"), gone},
                                       {3, QStringLiteral("Nobody's"), 0}});
    QStringList log = {QStringLiteral("header")};
    int errors = 1;
    EXPECT_EQ(launchet::TerminatePrograms(log, errors), 0);
    // The process of two windows is reported once.
    EXPECT_EQ(errors, 3);
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[1], QStringLiteral("  *** Terminating of \"Gone\" failed:"));
    EXPECT_EQ(log[2], QStringLiteral("      The parameter is incorrect (0x00000057)"));
    EXPECT_EQ(log[3], QStringLiteral("  *** Terminating of \"Nobody's\" failed:"));
    EXPECT_TRUE(ActionsLog(env).isEmpty());
}

} // namespace
