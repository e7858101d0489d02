#include "platform/DesktopWindows.h"

#include "platform/ErrorCodes.h"

#include "testsupport/TestEnvironment.h"
#include "testsupport/XvfbServer.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

QStringList Titles(const QList<platform::DesktopWindow> &List)
{
    QStringList titles;
    for (const auto &w : List)
        titles << w.title;
    return titles;
}

int64_t PidOf(const QList<platform::DesktopWindow> &List, const QString &Title)
{
    for (const auto &w : List)
        if (w.title == Title)
            return w.pid;
    return -1;
}

TEST(DesktopWindows, WithoutDisplayTheListIsEmpty)
{
    TestEnvironment env;
    env.unsetEnv("DISPLAY");
    EXPECT_TRUE(platform::X11WindowSource().topLevelWindows().isEmpty());
    // A display that does not exist gives no list either.
    env.setEnv("DISPLAY", QStringLiteral(":9876"));
    EXPECT_TRUE(platform::X11WindowSource().topLevelWindows().isEmpty());
}

using DesktopWindowsX11 = XvfbTest;

TEST_F(DesktopWindowsX11, ListsVisibleTitledWindowsWithTheirProcess)
{
    const pid_t a = Start({"--window", "Alpha", "--window", "", "--window", "Alpha dialog", "--transient",
                           "--window", "Alpha tools", "--utility", "--window", "Alpha hidden", "--unmapped",
                           "--window", "Alpha second"});
    // Without _NET_WM_PID the X server's own record of the client tells.
    const pid_t b = Start({"--window", "Beta", "--nopid"});
    const QList<platform::DesktopWindow> list = platform::X11WindowSource().topLevelWindows();
    QStringList titles = Titles(list);
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Alpha", "Alpha second", "Beta"}));
    EXPECT_EQ(PidOf(list, "Alpha"), a);
    EXPECT_EQ(PidOf(list, "Alpha second"), a);
    EXPECT_EQ(PidOf(list, "Beta"), b);
}

const platform::DesktopWindow *Find(const QList<platform::DesktopWindow> &List, const QString &Title)
{
    for (const auto &w : List)
        if (w.title == Title)
            return &w;
    return nullptr;
}

TEST_F(DesktopWindowsX11, ListsOnlyThisMachinesWindowsWithTheStartOfTheirProcess)
{
    const pid_t sleeper = startSleeper();
    ASSERT_GT(sleeper, 0);
    const std::string sleeperPid = std::to_string(sleeper);
    const std::string host = platform::localHostName().toStdString();
    ASSERT_FALSE(host.empty());
    const pid_t a = Start({// Forwarded from another host: its number means a process there.
                           "--window", "Remote", "--machine", "otherhost.example", "--pid", sleeperPid,
                           // This host, written in other letters: ours.
                           "--window", "Local", "--machine", QString::fromStdString(host).toUpper().toStdString(),
                           "--pid", sleeperPid,
                           // No machine named: only the server's own record counts.
                           "--window", "Unnamed", "--nomachine", "--pid", sleeperPid,
                           // The desktop's background is no program to close.
                           "--window", "Desktop", "--desktop"});
    const QList<platform::DesktopWindow> list = platform::X11WindowSource().topLevelWindows();
    QStringList titles = Titles(list);
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Local", "Unnamed"}));
    const platform::DesktopWindow *local = Find(list, "Local");
    const platform::DesktopWindow *unnamed = Find(list, "Unnamed");
    ASSERT_TRUE(local && unnamed);
    EXPECT_EQ(local->pid, sleeper);
    EXPECT_EQ(unnamed->pid, a);
    EXPECT_NE(local->startTime, 0u);
    EXPECT_EQ(local->startTime, platform::processStartTime(sleeper));
    EXPECT_EQ(unnamed->startTime, platform::processStartTime(a));
    killAndReap(sleeper);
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
    QStringList titles = Titles(platform::X11WindowSource().topLevelWindows());
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Client one", "Client two"}));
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
