/*
 * Checks command line splitting, the starting and watching of child processes, and the process
 * list. Small shell scripts report through their exit code what a child sees of its environment
 * and file descriptors. For arguments and working folder a test program is installed that keeps a
 * record of its runs, which is read after the child has ended. startProcess() gives no object on
 * failure and tells the reason in its error argument; with an object, the tests go on to wait()
 * and exitCode().
 */
#include "platform/ErrorCodes.h"
#include "platform/Processes.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

using platform::ChildProcess;

namespace {

struct SplitCase
{
    const char *cmdLine;
    QStringList expected;
};

TEST(SplitCommandLine, WindowsQuotingRules)
{
    // Within quotes a doubled quote stands for one: in "say ""hi""" the last three are one such
    // pair and the closing quote, and """" gives a single quote character. Quotes inside a word
    // group without ending it, so a"b c"d is ab cd. A backslash is an ordinary character, and an
    // unclosed quote runs to the end of the line.
    const SplitCase cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  \t b  ", {"prog", "a", "b"}},
        {"\"/opt/My Programs/Karvel.exe\" task.buj", {"/opt/My Programs/Karvel.exe", "task.buj"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog \"\"\"\"", {"prog", "\""}},
        {"prog /x:\"c d\"", {"prog", "/x:c d"}},
        {"prog \"/startapp:mail keep\" /force", {"prog", "/startapp:mail keep", "/force"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"unclosed arg", {"prog", "unclosed arg"}},
        {"prog C:\\dir\\ x", {"prog", "C:\\dir\\", "x"}},
        {"prog Grüße", {"prog", QString::fromUtf8("Grüße")}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(platform::splitCommandLine(QString::fromUtf8(c.cmdLine)), c.expected) << c.cmdLine;
}

// The script is handed over as one list element, so no command line splitting touches its quotes.
std::unique_ptr<ChildProcess> startShell(const QString &script, uint32_t &error)
{
    return platform::startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, QString(), error);
}

// Returns 0xFFFFFFFF when the shell did not start, a value no script here ends with. EXPECT is
// used because a fatal ASSERT needs a void function.
uint32_t runToEnd(const QString &script)
{
    uint32_t error = 0;
    auto child = startShell(script, error);
    EXPECT_TRUE(child) << error;
    if (!child)
        return 0xFFFFFFFF;
    EXPECT_EQ(child->wait(-1), ChildProcess::WaitStatus::Ended);
    uint32_t code = 0;
    EXPECT_TRUE(child->exitCode(code, error));
    return code;
}

TEST(ChildProcess, ExitCodes)
{
    EXPECT_EQ(runToEnd(QStringLiteral("exit 0")), 0u);
    EXPECT_EQ(runToEnd(QStringLiteral("exit 7")), 7u);
    EXPECT_EQ(runToEnd(QStringLiteral("exit 255")), 255u);
    // Killed by a signal: 128 + its number.
    EXPECT_EQ(runToEnd(QStringLiteral("kill -9 $$")), 128u + 9u);
    EXPECT_EQ(runToEnd(QStringLiteral("kill -15 $$")), 128u + 15u);
}

TEST(ChildProcess, StillActiveWhileRunningAndTimedWait)
{
    uint32_t error = 0;
    auto child = startShell(QStringLiteral("sleep 1; exit 4"), error);
    ASSERT_TRUE(child);
    uint32_t code = 0;
    ASSERT_TRUE(child->exitCode(code, error));
    // exitCode() succeeds for a running child too, so its success alone does not mean that the
    // child has ended.
    EXPECT_EQ(code, platform::STILL_ACTIVE);
    EXPECT_TRUE(platform::processAlive(child->pid()));

    QElapsedTimer t;
    t.start();
    EXPECT_EQ(child->wait(200), ChildProcess::WaitStatus::TimedOut);
    // Allows 10 ms of slack below the 200 asked for; staying under 900 shows that the wait did not
    // last until the child's sleep of one second was over.
    EXPECT_GE(t.elapsed(), 190);
    EXPECT_LT(t.elapsed(), 900);
    EXPECT_FALSE(child->hasEnded());

    EXPECT_EQ(child->wait(-1), ChildProcess::WaitStatus::Ended);
    EXPECT_TRUE(child->hasEnded());
    ASSERT_TRUE(child->exitCode(code, error));
    EXPECT_EQ(code, 4u);
    EXPECT_FALSE(platform::processAlive(child->pid()));
    // Waiting again after the end answers at once.
    EXPECT_EQ(child->wait(1000), ChildProcess::WaitStatus::Ended);
}

TEST(ChildProcess, GetsCallersEnvironment)
{
    testsupport::TestEnvironment env;
    env.setEnv("KARVEL_PROBE_VALUE", QStringLiteral("yes please"));
    EXPECT_EQ(runToEnd(QStringLiteral("test \"$KARVEL_PROBE_VALUE\" = 'yes please'")), 0u);
    env.unsetEnv("KARVEL_PROBE_VALUE");
    // The +set form gives "set" even for an empty variable, so this tells removed from empty.
    EXPECT_EQ(runToEnd(QStringLiteral("test -z \"${KARVEL_PROBE_VALUE+set}\"")), 0u);
}

TEST(ChildProcess, StandardHandlesAreNullAndNothingElseIsInherited)
{
    // $$ stays the pid of the shell itself inside $(...), whose own standard output is a pipe;
    // /proc/self would look at the wrong process.
    EXPECT_EQ(runToEnd(QStringLiteral("for fd in 0 1 2; do [ \"$(readlink /proc/$$/fd/$fd)\" = /dev/null ] || exit 1; done")),
              0u);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0); // deliberately without close-on-exec
    // A plain pipe survives exec, so its two numbers would exist in the child if startProcess()
    // did not keep them out.
    const uint32_t code = runToEnd(QStringLiteral("[ ! -e /proc/$$/fd/%1 ] && [ ! -e /proc/$$/fd/%2 ]").arg(fds[0]).arg(fds[1]));
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(code, 0u);
}

TEST(StartProcess, MissingProgramAndFolder)
{
    testsupport::TestEnvironment env;
    uint32_t error = 0;
    // A missing folder in the program's path is ERROR_FILE_NOT_FOUND, while a missing working
    // folder, further down, is ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(platform::startProcess(env.path(QStringLiteral("nothing-here/prog")) + QStringLiteral(" a"), QString(), error));
    EXPECT_EQ(error, platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(platform::startProcess(QStringLiteral("karvel-no-such-program-anywhere"), QString(), error));
    EXPECT_EQ(error, platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(platform::startProcess(QStringLiteral(""), QString(), error));
    EXPECT_EQ(error, platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(platform::startProcess(QStringLiteral("/bin/true"), env.path(QStringLiteral("no-folder")), error));
    EXPECT_EQ(error, platform::ERROR_PATH_NOT_FOUND);
    // A file that is not executable.
    const QString plain = env.writeFile(QStringLiteral("plain.txt"), "text");
    EXPECT_FALSE(platform::startProcess(plain, QString(), error));
    EXPECT_EQ(error, platform::ERROR_ACCESS_DENIED);
}

TEST(StartProcess, ArgumentsAndWorkingFolderReachTheProgram)
{
    testsupport::TestEnvironment env;
    const QString dir = env.path(QStringLiteral("My Programs"));
    const QString exe = testsupport::installStandin(dir);
    ASSERT_FALSE(exe.isEmpty());
    const QString work = env.path(QStringLiteral("work dir"));
    QDir().mkpath(work);

    uint32_t error = 0;
    // The program is quoted because its folder, My Programs, has a space.
    auto child = platform::startProcess(
        QStringLiteral("\"%1\" \"a b\" \"say \"\"hi\"\"\" plain \"\" \"/startapp:mail keep\" /x:\"c d\"").arg(exe), work, error);
    ASSERT_TRUE(child) << error;
    ASSERT_EQ(child->wait(10000), ChildProcess::WaitStatus::Ended);

    const auto runs = testsupport::readStandinRecord(dir);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].pid, child->pid());
    EXPECT_EQ(runs[0].currentDir, work);
    // The program's own path is not among the arguments, and the empty argument survives.
    EXPECT_EQ(runs[0].arguments, (QStringList{"a b", "say \"hi\"", "plain", "", "/startapp:mail keep", "/x:c d"}));
}

TEST(StartProcess, ProgramRelativeToWorkingFolder)
{
    testsupport::TestEnvironment env;
    const QString dir = env.path(QStringLiteral("bin"));
    ASSERT_FALSE(testsupport::installStandin(dir).isEmpty());
    uint32_t error = 0;
    // Found from the child's working folder, even as a bare name without ./ in front.
    for (const QString &cmd : {QStringLiteral("Karvel.exe one"), QStringLiteral("./Karvel.exe two"),
                               QStringLiteral("../bin/Karvel.exe three")}) {
        auto child = platform::startProcess(cmd, dir, error);
        ASSERT_TRUE(child) << cmd.toStdString() << " " << error;
        // Waiting in each round keeps the runs in the order in which they are compared below.
        ASSERT_EQ(child->wait(10000), ChildProcess::WaitStatus::Ended);
    }
    const auto runs = testsupport::readStandinRecord(dir);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].arguments, QStringList{"one"});
    EXPECT_EQ(runs[1].arguments, QStringList{"two"});
    EXPECT_EQ(runs[2].arguments, QStringList{"three"});
    // A bare name that is neither in the folder nor on the path.
    EXPECT_FALSE(platform::startProcess(QStringLiteral("Karvel.exe"), env.root(), error));
    EXPECT_EQ(error, platform::ERROR_FILE_NOT_FOUND);
}

TEST(ProcessList, ShowsAStartedChild)
{
    testsupport::TestEnvironment env;
    const QString dir = env.path(QStringLiteral("bin"));
    const QString exe = testsupport::installStandin(dir);
    // Keeps the child running while the list is taken and its path looked up.
    ASSERT_TRUE(testsupport::writeStandinRules(dir, {QStringLiteral("delay=3000")}));
    uint32_t error = 0;
    auto child = platform::startProcess(exe, QString(), error);
    ASSERT_TRUE(child);

    // Without the flag the test would pass with the child missing from the list, as the checks in
    // the loop would not run.
    bool found = false;
    for (const platform::ProcessInfo &p : platform::processList()) {
        if (p.pid == child->pid()) {
            found = true;
            EXPECT_EQ(p.exeName, QStringLiteral("Karvel.exe"));
            EXPECT_EQ(p.imagePath, exe);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(platform::processImagePath(child->pid()), exe);
    EXPECT_EQ(platform::processImagePath(0), QString());
    EXPECT_FALSE(platform::processAlive(0));
    // Our own entry.
    EXPECT_EQ(platform::processImagePath(::getpid()), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    EXPECT_EQ(child->wait(10000), ChildProcess::WaitStatus::Ended);
}

TEST(ChildProcess, DroppedHandleOfRunningChildLeavesNoZombie)
{
    uint32_t error = 0;
    auto child = startShell(QStringLiteral("sleep 0.3"), error);
    ASSERT_TRUE(child);
    const int64_t pid = child->pid();
    child.reset();
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    QElapsedTimer t;
    t.start();
    // An ended child that nobody waited for keeps its /proc entry as a zombie. The entry has to go
    // soon after the 0.3 seconds of sleep; 10 seconds is the limit for a busy machine.
    while (QFileInfo::exists(proc) && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_FALSE(QFileInfo::exists(proc));
}

} // namespace
