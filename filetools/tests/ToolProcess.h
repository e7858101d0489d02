#pragma once
// Runs an independent checker (unzip, 7z, zipinfo, gzip) with a plain fork
// and exec. Not QProcess: Qt starts its children in a way that runs the
// child on the parent's memory for a moment, which corrupts the thread
// checker's (ThreadSanitizer's) view of the parent, and Qt's own locks are
// invisible to a checker when Qt was built without it; the copy threads'
// tests must stay checkable.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tooltest {

struct ToolOutput
{
    int ExitCode = -1;    // -1: not started, killed, or ended by a signal
    QByteArray Out;       // standard output (and standard error when merged)
    QByteArray Err;       // standard error when not merged
};

struct ToolOptions
{
    bool MergeErrors = true; // standard error into Out
    QString WorkDir;         // empty: the test's own
    bool CLocale = false;    // LC_ALL=C.UTF-8 (fixed texts to compare)
    int TimeoutSeconds = 120;
};

inline ToolOutput RunToolProcess(const QString &AProgram, const QStringList &AArgs, const ToolOptions &AOptions = {})
{
    ToolOutput result;
    // Everything the child needs is made before the fork: after it, the
    // child of a threaded program may only call what is safe in a signal.
    std::vector<std::string> args{AProgram.toStdString()};
    for (const QString &a : AArgs)
        args.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        if (!AOptions.CLocale || std::strncmp(*e, "LC_ALL=", 7) != 0)
            env.emplace_back(*e);
    }
    if (AOptions.CLocale)
        env.emplace_back("LC_ALL=C.UTF-8");
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string workDir = AOptions.WorkDir.toStdString();

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(AOptions.MergeErrors ? out[1] : err[1], 2);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, 0);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0)
            _exit(127);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(AOptions.TimeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    QByteArray *sinks[2] = {&result.Out, &result.Err};
    int openPipes = 2;
    bool killed = false;
    while (openPipes > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, int(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (const pollfd &f : fds) {
        if (f.fd >= 0)
            close(f.fd);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!killed && WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    return result;
}

} // namespace tooltest
