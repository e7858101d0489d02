/*
 * Checks StartProcess and WaitForProcess by running a small program installed in a temporary
 * folder. Rules written there before the start set its exit code and delay, and a record read back
 * afterwards shows the arguments and working folder of each run. The wait takes the handle by
 * reference: it empties it once the program has ended and leaves it with the caller after a
 * timeout, unless the last argument is true. A timeout of 0 waits to the end while processing
 * events.
 */
#include "foundation/ExtSysUtils.h"
#include "foundation/WinExecute.h"
#include "platform/Processes.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace {

class WinExecuteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The blank in the folder name makes quoting necessary, which is why the tests start the
        // program through quotedExe().
        dir = env.path(QStringLiteral("Program Files/Karvel"));
        exe = testsupport::installStandin(dir);
        // A fatal failure in SetUp keeps the test body from running, so no test tries to start an
        // empty path.
        ASSERT_FALSE(exe.isEmpty());
    }

    QString quotedExe() const { return QLatin1Char('"') + exe + QLatin1Char('"'); }

    // Waits until a child we let go has ended, so no test leaves one behind.
    static void awaitEnd(int64_t pid)
    {
        // The 15 seconds are only a limit against hanging; the longest delay set here is 2.5
        // seconds.
        QElapsedTimer t;
        t.start();
        while (platform::processAlive(pid) && t.elapsed() < 15000)
            QThread::msleep(20);
        EXPECT_FALSE(platform::processAlive(pid));
    }

    testsupport::TestEnvironment env;
    QString dir;
    QString exe;
};

TEST_F(WinExecuteTest, ExitCodeConvention)
{
    ASSERT_TRUE(testsupport::writeStandinRules(dir, {"exit.1=3", "exit.2=0", "exit.3=255", "exit.4=300"}));
    // Zero stays plain, other codes carry the flag 0x20000000. The system keeps just the low 8
    // bits of an exit code, so 300 arrives as 44.
    const int expected[] = {3 | 0x20000000, 0, 255 | 0x20000000, (300 & 0xFF) | 0x20000000};
    for (int want : expected) {
        TProcessHandle h = StartProcess(quotedExe() + " task.buj /force", QString());
        ASSERT_TRUE(h);
        EXPECT_EQ(WaitForProcess(h, INFINITE, false), want);
        EXPECT_FALSE(h) << "the handle is closed";
    }
    const int r = 3 | ProcessExitCodeFlag;
    EXPECT_EQ(r & 0xFF, 3);
    const auto runs = testsupport::readStandinRecord(dir);
    ASSERT_EQ(runs.size(), 4);
    EXPECT_EQ(runs[0].arguments, (QStringList{"task.buj", "/force"}));
}

TEST_F(WinExecuteTest, PolledWaitGivesZeroAndClosesHandle)
{
    TProcessHandle h = StartProcess(quotedExe(), QString());
    ASSERT_TRUE(h);
    EXPECT_EQ(WaitForProcess(h, 0, false), 0);
    EXPECT_FALSE(h);
}

TEST_F(WinExecuteTest, TimedOutHandleStaysValidUntilAlways)
{
    // The three waits below add up to 700 ms, so the program is still running at each of them,
    // with 1.8 seconds to spare on a slow machine.
    ASSERT_TRUE(testsupport::writeStandinRules(dir, {"delay=2500", "exit=3"}));
    TProcessHandle h = StartProcess(quotedExe(), QString());
    ASSERT_TRUE(h);
    // Kept apart because the last wait empties h while awaitEnd still needs the process id.
    const int64_t pid = h->pid();

    QElapsedTimer t;
    t.start();
    // 258 is the Windows code for a timeout. It comes without the flag, so it cannot be taken for
    // an exit code.
    EXPECT_EQ(WaitForProcess(h, 300, false), 258);
    EXPECT_GE(t.elapsed(), 290);
    ASSERT_TRUE(h) << "a timed-out handle stays with the caller";
    EXPECT_EQ(h->pid(), pid);
    EXPECT_TRUE(platform::processAlive(pid));

    // Waiting again on the same handle still works ...
    EXPECT_EQ(WaitForProcess(h, 200, false), 258);
    ASSERT_TRUE(h);
    // ... and with Always the running process reports "still active".
    EXPECT_EQ(WaitForProcess(h, 200, true), 259 | 0x20000000);
    EXPECT_FALSE(h);
    // Closing the handle did not end the program.
    awaitEnd(pid);
}

TEST_F(WinExecuteTest, TimedWaitOfAQuickProgramGivesItsCode)
{
    ASSERT_TRUE(testsupport::writeStandinRules(dir, {"exit=6"}));
    TProcessHandle h = StartProcess(quotedExe(), QString());
    EXPECT_EQ(WaitForProcess(h, 10000, false), 6 | 0x20000000);
    EXPECT_FALSE(h);
}

TEST_F(WinExecuteTest, EventsAreProcessedDuringPolledWait)
{
    ASSERT_TRUE(testsupport::writeStandinRules(dir, {"delay=800"}));
    int fired = 0;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start();
    TProcessHandle h = StartProcess(quotedExe(), QString());
    EXPECT_EQ(WaitForProcess(h, 0, false), 0);
    // About 16 ticks fit into 800 ms; asking for 2 leaves room for a busy machine.
    EXPECT_GE(fired, 2) << "the timer fires while the program runs";
}

TEST_F(WinExecuteTest, NoEventsDuringTimedWait)
{
    ASSERT_TRUE(testsupport::writeStandinRules(dir, {"delay=300"}));
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    TProcessHandle h = StartProcess(quotedExe(), QString());
    EXPECT_EQ(WaitForProcess(h, 10000, false), 0);
    EXPECT_FALSE(fired);
    // The single shot is still pending and refers to the local variable fired. Running it here
    // keeps it from firing in a later test, after that variable is gone.
    QCoreApplication::processEvents();
}

TEST_F(WinExecuteTest, WorkingFolderAndRelativeProgram)
{
    const QString work = env.path(QStringLiteral("work"));
    QDir().mkpath(work);
    TProcessHandle h = StartProcess(quotedExe() + " \"a b\"", work);
    EXPECT_EQ(WaitForProcess(h, 0, false), 0);
    // The program found in the working folder; no folder means ours.
    h = StartProcess("Karvel.exe /x", dir);
    EXPECT_EQ(WaitForProcess(h, 0, false), 0);
    h = StartProcess(quotedExe(), QString());
    EXPECT_EQ(WaitForProcess(h, 0, false), 0);

    // The record lies beside the program, not in the working folder, so one read covers the three
    // runs.
    const auto runs = testsupport::readStandinRecord(dir);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].currentDir, work);
    EXPECT_EQ(runs[0].arguments, QStringList{"a b"});
    EXPECT_EQ(runs[1].currentDir, dir);
    EXPECT_EQ(runs[1].arguments, QStringList{"/x"});
    EXPECT_EQ(runs[2].currentDir, QDir::currentPath());
}

TEST_F(WinExecuteTest, MissingProgramRaisesWithSystemText)
{
    try {
        StartProcess("\"" + env.path("Program Files/Nothing/Karvel.exe") + "\" /force", QString());
        FAIL() << "no exception";
    } catch (const EProcessError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The system cannot find the file specified"));
    }
    EXPECT_THROW(StartProcess("Karvel.exe", env.path("no such folder")), EProcessError);
    EXPECT_THROW(StartProcess(QString(), QString()), EProcessError);
}

TEST(WaitForProcess, NullHandle)
{
    TProcessHandle h;
    // 6 is the Windows code for an invalid handle. A program that really ends with 6 gives 6 |
    // 0x20000000, as tested above.
    EXPECT_EQ(WaitForProcess(h, 0, false), 6);
}

} // namespace
