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

    int fd = -1;
    const pid_t child = spawnWithPipe("/bin/sleep", {"300"}, fd);
    ::close(fd);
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
