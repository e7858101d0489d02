#pragma once
// Running part of a test as an ordinary user: what a user without root's
// rights meets (another user's files, folders they may not write, processes
// they may not look into) cannot be seen by a test that runs as root.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The account the unprivileged part runs as when the test runs as root.
constexpr uid_t UnprivilegedId = 65534; // nobody

// Runs ABody as an account without privileges and returns what it returned:
// in a child process under UnprivilegedId when this one is root, in this
// process otherwise (it has no privileges then). "child failed" when the
// child ended without answering.
inline QByteArray runUnprivileged(const std::function<QByteArray()> &ABody)
{
    if (::geteuid() != 0)
        return ABody();
    int out[2];
    if (::pipe(out) != 0)
        return "child failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "child failed";
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(UnprivilegedId, UnprivilegedId, UnprivilegedId) != 0
            || ::setresuid(UnprivilegedId, UnprivilegedId, UnprivilegedId) != 0)
            ::_exit(1);
        const QByteArray answer = ABody();
        qsizetype done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(out[1], answer.constData() + done, size_t(answer.size() - done));
            if (n <= 0)
                ::_exit(1);
            done += n;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return answer;
}

// Lets the unprivileged account reach APath (mode AMode), a folder or file
// of the test's own temporary folder.
inline bool openTo(const QString &APath, mode_t AMode)
{
    return ::chmod(QFile::encodeName(APath).constData(), AMode) == 0;
}

} // namespace testsupport
