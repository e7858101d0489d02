#include "platform/DesktopWindows.h"

#include "platform/DisplayProbe.h"
#include "platform/ErrorCodes.h"

#include "testsupport/Displays.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/XvfbServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

QStringList Titles(const QList<platform::DesktopWindow> &List)
{
    QStringList titles;
    for (const auto &w : List)
        titles << w.title;
    titles.sort();
    return titles;
}

const platform::DesktopWindow *Find(const QList<platform::DesktopWindow> &List, const QString &Title)
{
    for (const auto &w : List)
        if (w.title == Title)
            return &w;
    return nullptr;
}

TEST(DesktopWindows, WithoutDisplayTheListIsEmpty)
{
    TestEnvironment env;
    env.unsetEnv("DISPLAY");
    env.unsetEnv("WAYLAND_DISPLAY");
    platform::DesktopWindowList list = platform::X11WindowSource().topLevelWindows();
    EXPECT_TRUE(list.windows.isEmpty());
    EXPECT_EQ(list.error, 0u);
    // A display that does not exist gives no list either, and no error:
    // nobody can have a window there.
    env.setEnv("DISPLAY", QStringLiteral(":9876"));
    list = platform::X11WindowSource().topLevelWindows();
    EXPECT_TRUE(list.windows.isEmpty());
    EXPECT_EQ(list.error, 0u);
}

using DesktopWindowsX11 = XvfbTest;

TEST_F(DesktopWindowsX11, ListsVisibleTitledWindowsWithTheirProcess)
{
    const pid_t a = Start({"--window", "Alpha", "--window", "", "--window", "Alpha dialog", "--transient",
                           "--window", "Alpha tools", "--utility", "--window", "Alpha hidden", "--unmapped",
                           "--window", "Alpha second"});
    const platform::DesktopWindowList list = platform::X11WindowSource().topLevelWindows();
    EXPECT_EQ(list.error, 0u);
    EXPECT_EQ(Titles(list.windows), QStringList({"Alpha", "Alpha second"}));
    for (const auto &w : list.windows) {
        EXPECT_EQ(w.owner, platform::WindowOwner::Known) << w.title.toStdString();
        EXPECT_EQ(w.pid, a) << w.title.toStdString();
        EXPECT_EQ(w.startTime, platform::processStartTime(a));
    }
}

TEST_F(DesktopWindowsX11, KnowsAProcessOnlyWhenTheServerAndTheWindowAgree)
{
    const pid_t sleeper = startSleeper();
    ASSERT_GT(sleeper, 0);
    const std::string sleeperPid = std::to_string(sleeper);
    const std::string host = platform::localHostName().toStdString();
    ASSERT_FALSE(host.empty());
    const pid_t a = Start({// Forwarded from another host: its number means a process there.
                           "--window", "Remote", "--machine", "otherhost.example", "--pid", sleeperPid,
                           // This host, written in other letters, and the helper's own number.
                           "--window", "Local", "--machine", QString::fromStdString(host).toUpper().toStdString(),
                           // No machine named: the server's record and the window agree.
                           "--window", "Unnamed", "--nomachine",
                           // A number of a process that owns no window at all.
                           "--window", "Claims a sleeper", "--pid", sleeperPid,
                           "--window", "Claims a sleeper, no machine", "--nomachine", "--pid", sleeperPid,
                           // No number: the server's record alone may be a forwarder.
                           "--window", "No number", "--nopid",
                           // The desktop's background is no program to close.
                           "--window", "Desktop", "--desktop"});
    const platform::DesktopWindowList list = platform::X11WindowSource().topLevelWindows();
    EXPECT_EQ(list.error, 0u);
    EXPECT_EQ(Titles(list.windows), QStringList({"Claims a sleeper", "Claims a sleeper, no machine", "Local",
                                                 "No number", "Remote", "Unnamed"}));
    const struct
    {
        const char *title;
        platform::WindowOwner owner;
        int64_t pid;
    } expected[] = {
        {"Remote", platform::WindowOwner::OtherMachine, 0},
        {"Local", platform::WindowOwner::Known, a},
        {"Unnamed", platform::WindowOwner::Known, a},
        {"Claims a sleeper", platform::WindowOwner::Uncertain, 0},
        {"Claims a sleeper, no machine", platform::WindowOwner::Uncertain, 0},
        {"No number", platform::WindowOwner::Uncertain, 0},
    };
    for (const auto &e : expected) {
        const platform::DesktopWindow *w = Find(list.windows, e.title);
        ASSERT_TRUE(w) << e.title;
        EXPECT_EQ(w->owner, e.owner) << e.title;
        EXPECT_EQ(w->pid, e.pid) << e.title;
        EXPECT_EQ(w->startTime, e.pid ? platform::processStartTime(e.pid) : 0u) << e.title;
    }
    EXPECT_EQ(Find(list.windows, "Remote")->machine, QStringLiteral("otherhost.example"));
    // The server's record of every client here is the helper.
    for (const auto &w : list.windows)
        EXPECT_EQ(w.clientPid, a) << w.title.toStdString();
    killAndReap(sleeper);
}

TEST_F(DesktopWindowsX11, AListThatComesInAsTheServerResetsIsTakenAgain)
{
    // The list's own connection comes in as the server resets itself (its
    // last client left) and is dropped unanswered: that is no display that
    // cannot be listed.
    Start({"--window", "Alpha"});
    ResettingXRelay resetting(server.display(), 2);
    ASSERT_FALSE(resetting.display().isEmpty());
    env.setEnv("DISPLAY", resetting.display());
    const auto release = qScopeGuard([] { platform::releaseDecisionConnection(); });
    const platform::DesktopWindowList list = platform::X11WindowSource().topLevelWindows();
    EXPECT_EQ(list.error, 0u);
    EXPECT_EQ(Titles(list.windows), QStringList({"Alpha"}));
    // The decision's, the list's that was dropped, the list's again.
    EXPECT_EQ(resetting.setups(), 3);
}

TEST_F(DesktopWindowsX11, AServerThatStopsAnsweringFailsTheListWithinItsTimeLimit)
{
    // A server of its own, on a number no server of a test beside this one
    // takes over once it is killed (nor resets by our coming in).
    const int n = freeDisplayNumber();
    ASSERT_GT(n, 0);
    XvfbServer own({":" + std::to_string(n)});
    ASSERT_EQ(own.display(), QStringLiteral(":%1").arg(n)) << "Xvfb did not start";
    env.setEnv("DISPLAY", own.display());
    Start({"--window", "Alpha"});
    ASSERT_EQ(platform::X11WindowSource().topLevelWindows().windows.size(), 1);
    // The server answered at the start and then says nothing (the test's
    // own child, stopped).
    ASSERT_EQ(::kill(own.pid(), SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    const platform::DesktopWindowList list = platform::X11WindowSource().topLevelWindows();
    const qint64 took = timer.elapsed();
    EXPECT_TRUE(list.windows.isEmpty());
    EXPECT_EQ(list.error, platform::ERROR_WAIT_TIMEOUT);
    EXPECT_EQ(list.display, QStringLiteral("DISPLAY=") + own.display());
    EXPECT_GE(took, platform::DesktopWindowsTimeoutMs - 100);
    EXPECT_LT(took, platform::DesktopWindowsTimeoutMs + 3000);
    // The server goes away while the reader it left behind still waits: the
    // reader fails, the program lives on.
    ::kill(own.pid(), SIGKILL);
    ::kill(own.pid(), SIGCONT);
    QThread::msleep(300);
    const platform::DesktopWindowList after = platform::X11WindowSource().topLevelWindows();
    EXPECT_TRUE(after.windows.isEmpty());
    EXPECT_EQ(after.error, platform::ERROR_DEVICE_NOT_CONNECTED);
}

TEST(DesktopWindows, ThisMachinesName)
{
    struct Case
    {
        const char *client, *host;
        bool same;
    };
    const Case cases[] = {
        {"box", "box", true},
        {"BOX", "box", true},
        {"box.example.org", "box", true},
        {"box", "box.example.org", true},
        {" box ", "box", true},
        {"box.example.org", "box.example.com", false},
        {"otherhost.example", "box", false},
        {"boxer", "box", false},
        {"box2.example.org", "box", false},
        {"", "box", false},
        {"box", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::isThisMachine(c.client, c.host), c.same) << c.client << " / " << c.host;
}

TEST(DesktopWindows, EndsAProcessOnlyWhileItsNumberIsStillItsOwn)
{
    TestEnvironment env;
    EXPECT_NE(platform::processStartTime(platform::currentProcessId()), 0u);
    const pid_t child = startSleeper();
    ASSERT_GT(child, 0);
    const uint64_t started = platform::processStartTime(child);
    ASSERT_NE(started, 0u);
    // A number now held by a process that started at another time.
    EXPECT_EQ(platform::openProcessForTermination(child, started + 1), platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::terminateProcess(child, "sleep", started + 1), platform::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(stillRunning(child));
    EXPECT_EQ(platform::openProcessForTermination(child, started), 0u);
    EXPECT_EQ(platform::terminateProcess(child, "sleep", started), 0u);
    EXPECT_TRUE(endedBySignal(child, SIGKILL));
    // Gone and collected: no start time, nothing to end.
    EXPECT_EQ(platform::processStartTime(child), 0u);
    EXPECT_EQ(platform::terminateProcess(child, "sleep", started), platform::ERROR_INVALID_PARAMETER);
}

TEST_F(DesktopWindowsX11, PrefersTheWindowManagersClientList)
{
    // The helper publishes only its own two windows as the client list; the
    // window of the other helper is then not among the clients.
    Start({"--window", "Outside"});
    Start({"--window", "Client one", "--window", "Client two", "--window", "Client dialog", "--transient",
           "--clientlist"});
    EXPECT_EQ(Titles(platform::X11WindowSource().topLevelWindows().windows), QStringList({"Client one", "Client two"}));
}

TEST(DesktopWindows, ProcessTree)
{
    const QSet<int64_t> mine = platform::selfAndAncestors();
    EXPECT_TRUE(mine.contains(platform::currentProcessId()));
    EXPECT_TRUE(mine.contains(int64_t(::getppid())));
    EXPECT_EQ(platform::parentProcessId(platform::currentProcessId()), int64_t(::getppid()));

    const pid_t child = startSleeper();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(platform::isDescendantOfSelf(child));
    EXPECT_FALSE(platform::isDescendantOfSelf(::getppid()));
    EXPECT_FALSE(platform::isDescendantOfSelf(platform::currentProcessId()));
    killAndReap(child);
}

TEST(DesktopWindows, NeverEndsItselfOrItsAncestors)
{
    TestEnvironment env;
    EXPECT_EQ(platform::terminateProcess(platform::currentProcessId(), "self"), platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::terminateProcess(::getppid(), "parent"), platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::terminateProcess(0, "none"), platform::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(QFile::exists(env.platformRoot() + "/actions.log"));
}

} // namespace
