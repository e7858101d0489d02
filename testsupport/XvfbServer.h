#pragma once
// A private X server for one test: Xvfb on a display it picks itself
// (-displayfd), stopped again when the object goes; and helper processes
// (tools/karvel-xwindows) that open the windows a test lists or closes.
// Nothing here touches a display or a process the test did not start.

#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace testsupport {

// Spawns Program with Args; its standard output goes to a pipe whose read
// end is returned in OutFd (-1 when not wanted), and, with ExtraFd >= 0,
// the pipe's write end is also given to the child as descriptor ExtraFd.
inline pid_t spawnWithPipe(const std::string &Program, const std::vector<std::string> &Args, int &OutFd,
                           int ExtraFd = -1)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (ExtraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fds[1], ExtraFd);
    else
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(Program.c_str()));
    for (const std::string &a : Args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    OutFd = fds[0];
    return pid;
}

// One line from a descriptor (without its line end); empty at its end.
inline std::string readLine(int Fd)
{
    std::string line;
    char c = 0;
    while (::read(Fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// Kills and collects a child of the test; the wait status, or -1.
inline int killAndReap(pid_t Pid)
{
    if (Pid <= 0)
        return -1;
    ::kill(Pid, SIGKILL);
    int status = 0;
    return ::waitpid(Pid, &status, 0) == Pid ? status : -1;
}

// A process of the test that only waits ("sleep 300"); -1 on failure.
inline pid_t startSleeper()
{
    int fd = -1;
    const pid_t pid = spawnWithPipe("/bin/sleep", {"300"}, fd);
    if (fd >= 0)
        ::close(fd);
    return pid;
}

class XvfbServer
{
public:
    // Extra: further options of the server ("-auth", a file).
    explicit XvfbServer(const std::vector<std::string> &Extra = {})
    {
        int fd = -1;
        std::vector<std::string> args{"-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24"};
        args.insert(args.end(), Extra.begin(), Extra.end());
        m_pid = spawnWithPipe("/usr/bin/Xvfb", args, fd, 3);
        if (m_pid <= 0)
            return;
        const std::string number = readLine(fd);
        ::close(fd);
        if (!number.empty())
            m_display = QStringLiteral(":") + QString::fromStdString(number);
    }
    ~XvfbServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // ":<n>", empty when the server did not start.
    QString display() const { return m_display; }
    // The server's process (the test's own child), -1 when it did not start.
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    QString m_display;
};

// tools/karvel-xwindows, started with Args on the display in DISPLAY; pid
// once its windows are mapped, -1 on failure.
inline pid_t startWindowHelper(const std::vector<std::string> &Args)
{
    const std::string program =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/karvel-xwindows")).toStdString();
    int fd = -1;
    const pid_t pid = spawnWithPipe(program, Args, fd);
    if (pid <= 0)
        return -1;
    const std::string line = readLine(fd);
    ::close(fd);
    if (line.rfind("ready ", 0) != 0) {
        killAndReap(pid);
        return -1;
    }
    return pid;
}

// True when the child was ended by signal Sig. A child that still runs is
// ended with SIGTERM first (so a test cannot hang on it), which then fails
// the check; a pending SIGKILL wins over it. Collects the child.
inline bool endedBySignal(pid_t Pid, int Sig)
{
    ::kill(Pid, SIGTERM);
    int status = 0;
    return ::waitpid(Pid, &status, 0) == Pid && WIFSIGNALED(status) && WTERMSIG(status) == Sig;
}

// True while the child runs (does not collect it).
inline bool stillRunning(pid_t Pid)
{
    int status = 0;
    return ::waitpid(Pid, &status, WNOHANG) == 0;
}

// A test with its own X server as DISPLAY (and a temporary world in record
// mode); Start opens helper windows, which are all killed afterwards.
class XvfbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
        env.setEnv("DISPLAY", server.display());
    }
    void TearDown() override
    {
        for (pid_t pid : helpers)
            killAndReap(pid);
    }
    // Starts a helper; with Keep it is killed at the end of the test.
    pid_t Start(const std::vector<std::string> &Args, bool Keep = true)
    {
        const pid_t pid = startWindowHelper(Args);
        EXPECT_GT(pid, 0);
        if (Keep)
            helpers.push_back(pid);
        return pid;
    }

    TestEnvironment env;
    XvfbServer server;
    std::vector<pid_t> helpers;
};

} // namespace testsupport
