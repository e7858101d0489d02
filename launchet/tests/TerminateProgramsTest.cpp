#include "launchet/TerminatePrograms.h"

#include "platform/DesktopWindows.h"
#include "platform/ErrorCodes.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/XvfbServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

QString ActionsLog(const TestEnvironment &env)
{
    return QString::fromUtf8(readFile(env.platformRoot() + "/actions.log"));
}

// A window of a known process (the list as the X11 source gives it).
platform::DesktopWindow Window(uint64_t Handle, const char *Title, int64_t Pid, uint64_t StartTime = 0)
{
    platform::DesktopWindow w;
    w.handle = Handle;
    w.title = QString::fromUtf8(Title);
    w.pid = Pid;
    w.startTime = StartTime;
    return w;
}

// A window helper of the test that is no descendant of it: the shell that
// started it has ended, so it belongs to init (or the nearest subreaper).
// Its pid once its windows are mapped, -1 on failure.
pid_t StartOrphanWindows(const std::string &Args)
{
    const std::string tool = (QCoreApplication::applicationDirPath() + QStringLiteral("/karvel-xwindows")).toStdString();
    int fd = -1;
    const pid_t shell = spawnWithPipe("/bin/sh", {"-c", "'" + tool + "' " + Args + " & echo $!"}, fd);
    std::string pid, ready;
    for (int i = 0; i < 2; ++i) {
        const std::string line = readLine(fd);
        (line.rfind("ready ", 0) == 0 ? ready : pid) = line;
    }
    ::close(fd);
    int status = 0;
    ::waitpid(shell, &status, 0);
    return pid.empty() || ready.empty() ? -1 : pid_t(std::stol(pid));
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

TEST(TerminatePrograms, SparesItselfAndItsAncestors)
{
    TestEnvironment env;
    // Windows known to belong to the caller itself and to its parent.
    platform::ScopedDesktopWindowSource windows(QList<platform::DesktopWindow>{
        Window(1, "Mine", ::getpid(), platform::processStartTime(::getpid())),
        Window(2, "Parent", ::getppid(), platform::processStartTime(::getppid()))});
    QStringList log;
    int errors = 0;
    EXPECT_EQ(launchet::TerminatePrograms(log, errors), 0);
    // A window that reaches the server through the caller's parent (its
    // terminal without _NET_WM_PID, or a forwarder it runs) is no error:
    // it would never be ended anyway. Through any other process it is.
    platform::DesktopWindow terminal = Window(3, "Terminal", 0);
    terminal.owner = platform::WindowOwner::Uncertain;
    terminal.clientPid = ::getppid();
    platform::DesktopWindow other = terminal;
    other.title = QStringLiteral("Other");
    const pid_t forwarder = startSleeper();
    ASSERT_GT(forwarder, 0);
    other.clientPid = forwarder;
    {
        platform::ScopedDesktopWindowSource uncertain(QList<platform::DesktopWindow>{terminal});
        EXPECT_EQ(launchet::TerminatePrograms(log, errors), 0);
    }
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    {
        platform::ScopedDesktopWindowSource uncertain(QList<platform::DesktopWindow>{other});
        EXPECT_EQ(launchet::TerminatePrograms(log, errors), 0);
    }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(log.value(0), QStringLiteral("  *** Terminating of \"Other\" failed:"));
    EXPECT_TRUE(stillRunning(forwarder));
    killAndReap(forwarder);
    EXPECT_TRUE(ActionsLog(env).isEmpty());
}

TEST_F(TerminateProgramsX11, OnlyRecordsOtherProcessesInRecordMode)
{
    const pid_t orphan = StartOrphanWindows("--window Foreign --window 'Foreign 2'");
    ASSERT_GT(orphan, 0);
    const auto stop = qScopeGuard([orphan] { ::kill(orphan, SIGKILL); });
    ASSERT_FALSE(platform::isDescendantOfSelf(orphan));

    EXPECT_EQ(launchet::TerminatePrograms(log, errors), 1);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    const QString actions = ActionsLog(env);
    EXPECT_EQ(actions.count("\tterminate\t"), 1) << actions.toStdString();
    EXPECT_TRUE(actions.contains(QStringLiteral("\tterminate\tpid=%1 name=").arg(orphan)));
    EXPECT_EQ(::kill(orphan, 0), 0) << "the foreign process must live on";
}

TEST_F(TerminateProgramsX11, EndsOnlyProcessesItKnowsForSure)
{
    // A process of the test (a descendant: it would really be ended) that
    // windows name by number without owning any of them.
    const pid_t sleeper = startSleeper();
    ASSERT_GT(sleeper, 0);
    const std::string sleeperPid = std::to_string(sleeper);
    const pid_t remote = Start({"--window", "Remote editor", "--machine", "otherhost.example", "--pid", sleeperPid});
    const pid_t desktop = Start({"--window", "Desktop", "--desktop"});
    const pid_t claims = Start({"--window", "Claims a sleeper", "--nomachine", "--pid", sleeperPid});
    const pid_t unnamed = Start({"--window", "Unnamed", "--nomachine"}, false);
    const pid_t local = Start({"--window", "Local editor"}, false);

    EXPECT_EQ(launchet::TerminatePrograms(log, errors), 2);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(log, QStringList({"      Left running: \"Remote editor\", a window of the computer otherhost.example",
                                "  *** Terminating of \"Claims a sleeper\" failed:",
                                "      Its program cannot be told for sure (a sandbox or a forwarded connection), "
                                "so it was left running."}))
        << log.join('\n').toStdString();
    EXPECT_TRUE(stillRunning(sleeper));
    EXPECT_TRUE(stillRunning(remote));
    EXPECT_TRUE(stillRunning(desktop));
    EXPECT_TRUE(stillRunning(claims));
    EXPECT_TRUE(endedBySignal(unnamed, SIGKILL));
    EXPECT_TRUE(endedBySignal(local, SIGKILL));
    EXPECT_FALSE(ActionsLog(env).contains("terminate"));
    killAndReap(sleeper);
}

TEST(TerminatePrograms, ADisplayWhoseWindowsCannotBeListedIsAnError)
{
    TestEnvironment env;
    const pid_t child = startSleeper();
    ASSERT_GT(child, 0);
    QStringList log;
    int errors = 0;
    {
        // XWayland's windows are listed, the compositor's own are not.
        platform::DesktopWindowList list;
        list.windows = {Window(1, "Editor", child, platform::processStartTime(child))};
        list.display = QStringLiteral("WAYLAND_DISPLAY=wayland-0");
        list.error = platform::ERROR_NOT_SUPPORTED;
        platform::ScopedDesktopWindowSource windows(list);
        EXPECT_EQ(launchet::TerminatePrograms(log, errors), 1);
    }
    EXPECT_TRUE(endedBySignal(child, SIGKILL));
    {
        platform::DesktopWindowList list;
        list.display = QStringLiteral("DISPLAY=:7");
        list.error = platform::ERROR_WAIT_TIMEOUT;
        platform::ScopedDesktopWindowSource windows(list);
        EXPECT_EQ(launchet::TerminatePrograms(log, errors), 0);
    }
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(log, QStringList({"  *** The windows of the display WAYLAND_DISPLAY=wayland-0 could not be listed:",
                                "      The request is not supported (0x00000032)",
                                "  *** The windows of the display DISPLAY=:7 could not be listed:",
                                "      The wait operation timed out (0x00000102)"}));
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
            QList<platform::DesktopWindow>{Window(1, "Old", child, started - 1)});
        EXPECT_EQ(launchet::TerminatePrograms(log, errors), 0);
    }
    EXPECT_TRUE(stillRunning(child));
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("  *** Terminating of \"Old\" failed:"));
    {
        platform::ScopedDesktopWindowSource windows(
            QList<platform::DesktopWindow>{Window(2, "Current", child, started)});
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
        QList<platform::DesktopWindow>{Window(1, "Gone", gone), Window(2, "Gone too", gone),
                                       Window(3, "Nobody's", 0)});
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
