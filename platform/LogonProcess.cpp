/*
 * Decides whether a requested account is the caller's own and starts the command either directly
 * or in a forked child that changes to the other account. The decision compares user and domain
 * with one identity snapshot, taken from the system or from a process-wide replacement guarded by
 * a mutex. For another account the order is fixed: root check, password check, account lookup,
 * then the fork. Everything the child needs is built in memory before the fork, and a pipe tells
 * the parent whether execve was reached, so a failed start comes back as an error code and not as
 * a process that ends at once.
 */
#include "platform/LogonProcess.h"

#include "platform/AccountCheck.h"
#include "platform/ErrorCodes.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform {

namespace {

// Guards the replacement identity below. As a local static it is built on first use, so callers
// that run during static initialization find it ready.
std::mutex &identityMutex()
{
    static std::mutex m;
    return m;
}

// An empty function means that no replacement is set and the system is asked. Touch it only while
// holding identityMutex().
std::function<LogonIdentity()> &identityOverride()
{
    static std::function<LogonIdentity()> f;
    return f;
}

// Working memory for the getpw..._r calls, whose result strings point into it, so it must outlive
// their use. sysconf gives -1 when the system names no size, and 16384 bytes are taken then.
std::vector<char> pwBuffer()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    return std::vector<char>(static_cast<size_t>(size));
}

// The login name follows the real user id but root follows the effective one, so a set-user-ID
// start can give an ordinary name with root true. A lookup that fails leaves its field empty, and
// an empty login name matches no account in isCurrentAccount.
LogonIdentity systemIdentity()
{
    LogonIdentity id;
    std::vector<char> buf = pwBuffer();
    passwd pw{};
    passwd *result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name)
        id.loginName = QString::fromLocal8Bit(result->pw_name);
    // One byte less than the buffer is offered, so the last zero stays and a cut-off name is still
    // terminated.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        id.hostName = QString::fromLocal8Bit(host);
    id.root = geteuid() == 0;
    return id;
}

// The account as the child needs it, resolved before the fork: after the
// fork only async-signal-safe calls are allowed.
struct Account
{
    uid_t uid = 0;
    gid_t gid = 0;
    // Supplementary groups including the primary one, which getgrouplist adds from the gid it is
    // given.
    std::vector<gid_t> groups;
    QByteArray name;
    QByteArray home;
    QByteArray shell;
};

// Fills account from the password and group databases. False means an unknown name, a failed
// lookup or a group list that did not fit after eight tries; account may be partly filled then.
bool resolveAccount(const QString &user, Account &account)
{
    const QByteArray name = user.toLocal8Bit();
    std::vector<char> buf = pwBuffer();
    passwd pw{};
    passwd *result = nullptr;
    if (getpwnam_r(name.constData(), &pw, buf.data(), buf.size(), &result) != 0 || !result)
        return false;
    account.uid = pw.pw_uid;
    account.gid = pw.pw_gid;
    // The byte arrays copy the texts, because pw points into buf, which is gone when this function
    // returns.
    account.name = pw.pw_name;
    account.home = pw.pw_dir ? pw.pw_dir : "/";
    account.shell = pw.pw_shell && *pw.pw_shell ? pw.pw_shell : "/bin/sh";
    int count = 32;
    for (int attempt = 0; attempt < 8; ++attempt) {
        account.groups.assign(static_cast<size_t>(count), 0);
        int n = count;
        if (getgrouplist(pw.pw_name, pw.pw_gid, account.groups.data(), &n) >= 0) {
            account.groups.resize(static_cast<size_t>(n));
            return true;
        }
        // On a list that is too small, getgrouplist puts the needed count into n: with 40 groups
        // the first try with 32 fails, n becomes 40 and the second try fits. If n gives no larger
        // number, the size doubles.
        count = n > count ? n : count * 2;
    }
    return false;
}

// The account's environment plus what the program needs from ours to reach
// the desktop, speak the user's language and find the platform root.
std::vector<QByteArray> accountEnvironment(const Account &account)
{
    std::vector<QByteArray> env;
    env.push_back("HOME=" + account.home);
    env.push_back("USER=" + account.name);
    env.push_back("LOGNAME=" + account.name);
    env.push_back("SHELL=" + account.shell);
    env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    for (char **e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        // Skips entries without "=" and those with an empty name.
        if (eq <= 0)
            continue;
        const QByteArray name = entry.left(eq);
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XAUTHORITY" || name == "LANG"
            || name.startsWith("LC_") || name == "KARVEL_PLATFORM_ROOT")
            env.push_back(entry);
    }
    return env;
}

// Ends the child and sends errno to the parent. errno is saved first because write may change it,
// and _exit keeps the exit handlers and stdio buffers copied from the parent from running a second
// time.
[[noreturn]] void childFail(int pipeFd)
{
    const int err = errno;
    ssize_t ignored = ::write(pipeFd, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

// Runs the command under an account already checked and resolved; it needs root for the id
// changes. Null comes with error set, otherwise error is ERROR_SUCCESS.
std::unique_ptr<ChildProcess> startAs(const Account &account, const QString &cmdLine, uint32_t &error)
{
    QStringList parts = splitCommandLine(cmdLine);
    if (parts.isEmpty()) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    const QString file = findProgramFile(parts.first(), QString());
    if (file.isEmpty()) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    std::vector<QByteArray> argBytes;
    for (const QString &a : parts)
        argBytes.push_back(QFile::encodeName(a));
    // argv and envp hold bare pointers into argBytes and envBytes, so those arrays must stay alive
    // and unchanged until execve. Both pointer lists end with a null, as execve requires.
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes = accountEnvironment(account);
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray fileBytes = QFile::encodeName(file);

    // The child reports a failure before execve through this pipe; a
    // successful execve closes it (close-on-exec) and the read sees its end.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = lastWinError();
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        error = lastWinError();
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // A blocked signal mask and ignored signals survive execve, so the program would inherit
        // ours without this reset. The calls for signals that cannot be changed, such as SIGKILL,
        // just fail.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s)
            signal(s, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0)
            childFail(fds[1]);
        // dup2 makes copies without close-on-exec, so handles 0 to 2 stay open in the new program.
        if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
            childFail(fds[1]);
        // Nothing of ours beyond the standard handles and the report pipe.
        if (fds[1] > 3)
            syscall(SYS_close_range, 3u, static_cast<unsigned>(fds[1] - 1), 0u);
        // Together the two ranges spare just the report pipe: with fds[1] at 7 they close 3 to 6
        // and 8 upwards.
        syscall(SYS_close_range, static_cast<unsigned>(fds[1] + 1), ~0u, 0u);
        // The order matters: groups and group id need root, which setuid gives up. With setuid
        // first, the other two calls would fail.
        if (setgroups(account.groups.size(), account.groups.data()) != 0)
            childFail(fds[1]);
        if (setgid(account.gid) != 0)
            childFail(fds[1]);
        if (setuid(account.uid) != 0)
            childFail(fds[1]);
        // A user id change that could be undone means it did not happen.
        if (account.uid != 0 && setuid(0) == 0) {
            errno = EPERM;
            childFail(fds[1]);
        }
        execve(fileBytes.constData(), argv.data(), envp.data());
        // Reached only when execve failed, since on success it does not return.
        childFail(fds[1]);
    }
    ::close(fds[1]);
    // The parent's own write end had to be closed before this read, or the pipe would not end and
    // the read would wait forever after a good start.
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(fds[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    // A whole int is the child's failure report. The child is then waited for, so it does not
    // remain as a zombie; end of pipe, n being 0, counts as started.
    if (n == static_cast<ssize_t>(sizeof childErr)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        error = winErrorFromErrno(childErr);
        // A null result must carry an error, so a code that maps to success is replaced.
        if (error == ERROR_SUCCESS)
            error = ERROR_INVALID_FUNCTION;
        return nullptr;
    }
    error = ERROR_SUCCESS;
    return std::make_unique<ChildProcess>(pid);
}

} // namespace

LogonIdentity currentLogonIdentity()
{
    // The function is copied under the lock and called after its release, so a replacement may
    // itself use these functions without a deadlock.
    std::function<LogonIdentity()> f;
    {
        std::lock_guard<std::mutex> lock(identityMutex());
        f = identityOverride();
    }
    return f ? f() : systemIdentity();
}

// Keeps the replacement found before, so scopes can be nested. They must end in reverse order of
// creation, or an older identity is put back too late.
ScopedLogonIdentity::ScopedLogonIdentity(const LogonIdentity &identity)
{
    std::lock_guard<std::mutex> lock(identityMutex());
    m_previous = identityOverride();
    identityOverride() = [identity] { return identity; };
}

ScopedLogonIdentity::~ScopedLogonIdentity()
{
    std::lock_guard<std::mutex> lock(identityMutex());
    identityOverride() = m_previous;
}

void splitAccount(const QString &account, QString &domain, QString &user)
{
    // Only the first backslash splits: "HOST\anna" gives "HOST" and "anna", and further
    // backslashes stay in the user name.
    const qsizetype slash = account.indexOf(QLatin1Char('\\'));
    if (slash < 0) {
        domain.clear();
        user = account;
    } else {
        domain = account.left(slash);
        user = account.mid(slash + 1);
    }
}

bool isCurrentAccount(const QString &user, const QString &domain, const LogonIdentity &identity)
{
    // The empty check comes first, because an identity whose name lookup failed would otherwise
    // equal an empty user.
    if (user.isEmpty() || user != identity.loginName)
        return false;
    // Host names are not case-sensitive.
    return domain.isEmpty() || domain == QLatin1String(".")
           || (!identity.hostName.isEmpty() && domain.compare(identity.hostName, Qt::CaseInsensitive) == 0);
}

bool isCurrentAccount(const QString &user, const QString &domain)
{
    return isCurrentAccount(user, domain, currentLogonIdentity());
}

bool isCurrentAccount(const QString &account)
{
    QString domain;
    QString user;
    splitAccount(account, domain, user);
    return isCurrentAccount(user, domain);
}

std::unique_ptr<ChildProcess> startProcessAsUser(const QString &user, const QString &domain,
                                                 const QString &password, const QString &cmdLine,
                                                 uint32_t &error)
{
    // One snapshot serves both the account comparison and the root check, so the two cannot see
    // different identities.
    const LogonIdentity identity = currentLogonIdentity();
    if (isCurrentAccount(user, domain, identity))
        return startProcess(cmdLine, QString(), error);
    if (!identity.root) {
        error = ERROR_PRIVILEGE_NOT_HELD;
        return nullptr;
    }
    error = checkAccountPassword(user, password);
    if (error != ERROR_SUCCESS)
        return nullptr;
    Account account;
    // An account that cannot be resolved after its password was accepted gets the same code as a
    // failed logon.
    if (!resolveAccount(user, account)) {
        error = ERROR_LOGON_FAILURE;
        return nullptr;
    }
    return startAs(account, cmdLine, error);
}

} // namespace platform
