/*
 * Starts programs without a shell, follows each started child until its exit status is collected,
 * and reads about other processes from /proc. A command line is split, its program is resolved to
 * a file, posix_spawn runs that, and a ChildProcess takes over the pid. wait, exitCode and the
 * destructor all ask collect, which stores the child's end in the object, so later calls answer
 * from there. Signals pass through sendSignal, which writes a record instead of sending when
 * actions are recorded, unless isDescendantOfSelf holds for the target.
 */
#include "platform/Processes.h"

#include "platform/DesktopWindows.h"
#include "platform/ErrorCodes.h"
#include "platform/PlatformRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform {

// Splits at blanks and tabs outside quotes. Quotes may open in the middle of an argument and are
// dropped, so a"b c"d gives the one argument ab cd. A backslash is an ordinary character, and an
// unclosed quote runs to the end of the line.
QStringList splitCommandLine(const QString &cmdLine)
{
    QStringList out;
    QString current;
    bool inArgument = false;
    bool inQuotes = false;
    const qsizetype n = cmdLine.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = cmdLine[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one: "a""b" gives a"b. The extra step
                // over the second quote keeps it from closing the quotes.
                if (i + 1 < n && cmdLine[i + 1] == QLatin1Char('"')) {
                    current += QLatin1Char('"');
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument) {
                out << current;
                current.clear();
                inArgument = false;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Marked at the quote itself, so that "" yields an empty argument instead of none.
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        out << current;
    return out;
}

// ---- ChildProcess

ChildProcess::ChildProcess(int64_t pid) : m_pid(pid)
{
#ifdef SYS_pidfd_open
    // A pidfd lets a timed wait sleep in poll() instead of polling waitpid.
    m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#endif
}

// Neither kills the child nor waits for it: a child still running outlives this object.
ChildProcess::~ChildProcess()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    if (m_ended)
        return;
    uint32_t error = 0;
    // A last look without blocking, which saves the thread when the child has ended already.
    if (collect(false, error) || m_ended)
        return;
    // Still running: collect it when it ends, so that it does not linger
    // as a zombie for the rest of our life.
    const pid_t pid = static_cast<pid_t>(m_pid);
    // Starting a thread can throw, and an exception leaving a destructor would end the program.
    try {
        // The pid is captured by value because the detached thread runs on after this object is
        // gone.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread to spare: the child stays a zombie until we end.
    }
}

// Returns true once the child is gone, with the outcome kept in the members. False with error
// untouched means it still runs; false with error set means waitpid failed. Callers must therefore
// pass error in as 0 to tell the two apart.
bool ChildProcess::collect(bool block, uint32_t &error)
{
    // Once collected, the pid may be given to another process, so waitpid must not be asked again.
    if (m_ended)
        return true;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(static_cast<pid_t>(m_pid), &status, block ? 0 : WNOHANG);
        if (r == static_cast<pid_t>(m_pid)) {
            m_ended = true;
            // A child that exits with 3 gives 3; one ended by SIGKILL (9) gives 128 + 9 = 137, as
            // shells report it.
            if (WIFEXITED(status))
                m_exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
            else if (WIFSIGNALED(status))
                m_exitCode = 128u + static_cast<uint32_t>(WTERMSIG(status));
            else
                m_exitCode = 0;
            return true;
        }
        // With WNOHANG, 0 means that the child exists but has not ended.
        if (r == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno == ECHILD) {
            // Someone else collected it (or it was never ours): it is gone,
            // but its exit code is lost.
            m_ended = true;
            // The result is still true, so wait reports Ended; the loss shows only in exitCode,
            // which fails with the error kept here.
            m_collectFailed = true;
            m_collectError = ERROR_INVALID_HANDLE;
            return true;
        }
        error = winErrorFromErrno(errno);
        return false;
    }
}

// A negative timeout waits without limit, and 0 only looks once more. error may be null and is
// written only when the result is Failed.
ChildProcess::WaitStatus ChildProcess::wait(int64_t timeoutMs, uint32_t *error)
{
    uint32_t err = 0;
    auto failed = [&]() {
        if (error)
            *error = err;
        return WaitStatus::Failed;
    };
    if (collect(false, err))
        return WaitStatus::Ended;
    if (err)
        return failed();
    if (timeoutMs < 0) {
        if (collect(true, err))
            return WaitStatus::Ended;
        return failed();
    }
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once on the steady clock, so neither an interrupted poll nor a change
    // of the system time stretches the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The child may have ended since the last look, so it is checked once more before
        // reporting a timeout. Less than a whole millisecond left is cut to 0 and ends the wait
        // too.
        if (left <= 0)
            return collect(false, err) ? WaitStatus::Ended : (err ? failed() : WaitStatus::TimedOut);
        if (m_pidfd >= 0) {
            pollfd p{m_pidfd, POLLIN, 0};
            // The pidfd becomes readable when the child ends. poll takes an int, so a longer
            // timeout is served in several rounds of the loop; an interrupted poll just goes on to
            // the next round.
            const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
            if (r < 0 && errno != EINTR) {
                err = winErrorFromErrno(errno);
                return failed();
            }
        } else {
            // Without a pidfd the child is looked at about every 5 ms, or sooner when less time is
            // left.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 5)));
        }
        if (collect(false, err))
            return WaitStatus::Ended;
        if (err)
            return failed();
    }
}

// Never blocks. A running child is a success with STILL_ACTIVE as its code; error is written only
// when false is returned.
bool ChildProcess::exitCode(uint32_t &code, uint32_t &error)
{
    uint32_t err = 0;
    if (!collect(false, err)) {
        if (err) {
            error = err;
            return false;
        }
        code = STILL_ACTIVE;
        return true;
    }
    if (m_collectFailed) {
        error = m_collectError;
        return false;
    }
    code = m_exitCode;
    return true;
}

// ---- Starting

namespace {

bool isExecutableFile(const QString &path)
{
    const QFileInfo fi(path);
    // The file test is needed because X_OK also holds for a folder that may be entered.
    return fi.isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

// The file to execute for `program`, or empty when there is none.
QString resolveProgram(const QString &program, const QString &base)
{
    // A name with a slash skips the search and is not checked here: ../bin/tool with base /srv/app
    // gives /srv/bin/tool, and a missing file only fails at the spawn.
    if (program.contains(QLatin1Char('/')))
        return QDir::cleanPath(QDir(base).absoluteFilePath(program));
    const QString local = base + QLatin1Char('/') + program;
    // The working folder comes before PATH. Only a regular file is asked for here, not the right
    // to execute it.
    if (QFileInfo(local).isFile())
        return local;
    QString path = qEnvironmentVariable("PATH");
    if (path.isEmpty())
        path = QStringLiteral("/usr/local/bin:/usr/bin:/bin");
    // Empty PATH entries, which a shell reads as the current directory, are skipped.
    for (const QString &dir : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString candidate = dir + QLatin1Char('/') + program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return QString();
}

} // namespace

// Resolves by the same rules as startProcess. A result for a name with a slash does not prove that
// the file exists.
QString findProgramFile(const QString &program, const QString &workDir)
{
    if (program.isEmpty())
        return QString();
    return resolveProgram(program, workDir.isEmpty() ? QDir::currentPath() : QDir(workDir).absolutePath());
}

std::unique_ptr<ChildProcess> startProcess(const QString &cmdLine, const QString &workDir, uint32_t &error)
{
    QStringList parts = splitCommandLine(cmdLine);
    if (parts.isEmpty()) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    // A line starting with "" gives an empty program here, which the overload below turns down as
    // not found.
    const QString program = parts.takeFirst();
    return startProcess(program, parts, workDir, error);
}

// Returns the child, owned by the caller, with error 0, or null with a nonzero error.
std::unique_ptr<ChildProcess> startProcess(const QString &program, const QStringList &arguments,
                                           const QString &workDir, uint32_t &error, bool ownGroup)
{
    error = 0;
    // Checked ahead of the spawn so that a missing working folder gets a code of its own, distinct
    // from a missing program.
    if (!workDir.isEmpty() && !QFileInfo(workDir).isDir()) {
        error = ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    if (program.isEmpty()) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    const QString base = workDir.isEmpty() ? QDir::currentPath() : QDir(workDir).absolutePath();
    const QString file = resolveProgram(program, base);
    if (file.isEmpty()) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }

    std::vector<QByteArray> argBytes;
    argBytes.reserve(static_cast<size_t>(arguments.size()) + 1);
    // argv[0] is the program as the caller wrote it; the resolved file is passed to posix_spawn
    // separately.
    argBytes.push_back(QFile::encodeName(program));
    for (const QString &a : arguments)
        argBytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    // argv points into the buffers of argBytes, so it is filled only after the last push_back, and
    // argBytes must stay unchanged until posix_spawn returns.
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray fileBytes = QFile::encodeName(file);
    const QByteArray dirBytes = QFile::encodeName(workDir);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Reading standard input gives end of file at once, and whatever the child prints is dropped.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing of ours beyond the standard handles reaches the child: an
    // inherited pipe end would keep its reader waiting for our child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A file path built from base is absolute, so this change of folder does not affect it.
    if (!workDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dirBytes.constData());
    // A fresh signal state: nothing blocked, nothing ignored.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
        // Group 0 makes the child leader of a new group whose number is its pid, so that pid can
        // be given to signalProcessGroup.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    // The attributes set above take effect only through their flags.
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    const int r = posix_spawn(&pid, fileBytes.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (r != 0) {
        // posix_spawn returns its error number instead of setting errno.
        error = winErrorFromErrno(r);
        // Keeps the rule that a null result comes with a nonzero error, even if the translation
        // yields success.
        if (error == ERROR_SUCCESS)
            error = ERROR_INVALID_FUNCTION;
        return nullptr;
    }
    return std::make_unique<ChildProcess>(pid);
}

// ---- The process list

namespace {

QString readLinkText(const QByteArray &link)
{
    std::vector<char> buf(PATH_MAX + 1);
    // readlink adds no terminating null, so the text is built from exactly n bytes.
    const ssize_t n = ::readlink(link.constData(), buf.data(), buf.size() - 1);
    if (n <= 0)
        return QString();
    QString path = QFile::decodeName(QByteArray(buf.data(), n));
    // The kernel marks the image of a process whose file was replaced or removed.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

QString fileNameOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QByteArray procFile(int64_t pid, const char *name)
{
    return QByteArray("/proc/") + QByteArray::number(static_cast<qlonglong>(pid)) + '/' + name;
}

QByteArray readSmallFile(const QByteArray &path)
{
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    // Files in /proc report a size of 0, so the read is bounded by a fixed limit instead. An empty
    // result can mean an unreadable file as well as an empty one.
    return f.read(65536);
}

} // namespace

QString processImagePath(int64_t pid)
{
    if (pid <= 0)
        return QString();
    return readLinkText(procFile(pid, "exe"));
}

// The list is no atomic snapshot: a process may end between the folder scan and the reads, and
// then its entry can have an empty path and name.
QList<ProcessInfo> processList()
{
    QList<ProcessInfo> list;
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return list;
    while (const dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        const long long pid = std::strtoll(e->d_name, &end, 10);
        // Only numbered entries are processes; names such as self or meminfo convert to 0.
        if (pid <= 0 || !end || *end != '\0')
            continue;
        ProcessInfo info;
        info.pid = pid;
        info.imagePath = processImagePath(pid);
        if (!info.imagePath.isEmpty()) {
            info.exeName = fileNameOf(info.imagePath);
        } else {
            // Another user's process: the name it was started with, else
            // the kernel's short name.
            const QByteArray cmdline = readSmallFile(procFile(pid, "cmdline"));
            // The arguments in cmdline are separated by null bytes, so the first ends at the first
            // null. Kernel threads have an empty cmdline and take their name from comm.
            const QByteArray argv0 = cmdline.left(cmdline.indexOf('\0') < 0 ? cmdline.size() : cmdline.indexOf('\0'));
            if (!argv0.isEmpty())
                info.exeName = fileNameOf(QFile::decodeName(argv0));
            else
                info.exeName = QString::fromUtf8(readSmallFile(procFile(pid, "comm"))).trimmed();
        }
        list << info;
    }
    ::closedir(dir);
    return list;
}

// A zombie counts as not alive, although its pid is still taken and kill would still find it.
bool processAlive(int64_t pid)
{
    if (pid <= 0)
        return false;
    const QByteArray stat = readSmallFile(procFile(pid, "stat"));
    // The name may itself hold brackets, so the last one is its end: in "12 (a) b) S 1" the state
    // S stands two places after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

int64_t maxProcessId()
{
    // The kernel's own limit when it cannot be read (PID_MAX_LIMIT).
    constexpr int64_t Limit = 4194304;
    bool ok = false;
    const int64_t max = QString::fromLatin1(readSmallFile("/proc/sys/kernel/pid_max")).trimmed().toLongLong(&ok);
    // An unreadable, malformed or out-of-range value falls back to Limit, so the result lies
    // between 2 and Limit.
    return ok && max > 1 && max <= Limit ? max : Limit;
}

// Returns 0 for text that is no usable pid. Signs and blanks are refused, and so is 1; leading
// zeros pass, so "0042" gives 42.
int64_t parseProcessId(const QString &text)
{
    // Ten digits reach at most 9999999999, which int64_t holds easily, so the sum cannot overflow
    // before the range check at the end.
    if (text.isEmpty() || text.size() > 10)
        return 0;
    int64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value > 1 && value <= maxProcessId() ? value : 0;
}

// The start time in clock ticks since boot, or 0 when the process has ended or cannot be read.
// With the pid it tells a process from a later one that got the same number.
uint64_t processStartTicks(int64_t pid)
{
    if (pid <= 0)
        return 0;
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    const QByteArray stat = readSmallFile(procFile(pid, "stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return 0;
    // The split starts at the state, which is field 3 of the line, so field n has index n - 3.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 22 of the line is the 20th after the name; a zombie has ended.
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X" || fields.at(0) == "x")
        return 0;
    bool ok = false;
    const qulonglong ticks = fields.at(19).toULongLong(&ok);
    return ok ? ticks : 0;
}

// Read once and kept, as the id stays the same until the next boot; empty when it cannot be read
// or has another form. Start ticks count from boot, so they compare only under the same id.
QString currentBootId()
{
    static const QString id = [] {
        const QString text = QString::fromLatin1(readSmallFile(QByteArrayLiteral("/proc/sys/kernel/random/boot_id"))).trimmed();
        static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        return form.match(text).hasMatch() ? text : QString();
    }();
    return id;
}

namespace {

// The one place that calls kill(): target as kill() takes it (negative for
// a group).
uint32_t sendSignal(int64_t target, int signal)
{
    const int64_t id = target < 0 ? -target : target;
    // This comes before the range check, so while recording even an id that kill would not get is
    // logged and reported as success once the line is written.
    if (actionsRecorded() && !(id > 1 && isDescendantOfSelf(id)))
        return recordAction(QString::fromLatin1(ActionKill), QStringLiteral("target=%1 signal=%2").arg(target).arg(signal))
                   ? ERROR_SUCCESS
                   : uint32_t(ERROR_WRITE_FAULT);
    // kill reads 0 as the caller's own group and -1 as every process it may signal; both are
    // stopped here. The upper bound also keeps the cast to pid_t exact.
    if (id <= 1 || id > maxProcessId())
        return ERROR_INVALID_PARAMETER;
    if (::kill(static_cast<pid_t>(target), signal) == 0)
        return ERROR_SUCCESS;
    // A process that no longer exists is reported as an invalid parameter, as Windows does when
    // opening an unknown pid.
    return errno == ESRCH ? uint32_t(ERROR_INVALID_PARAMETER) : winErrorFromErrno(errno);
}

} // namespace

uint32_t signalProcess(int64_t pid, int signal)
{
    // Negative values would address a group. The refusal comes before sendSignal, so nothing is
    // recorded for it.
    if (pid <= 1)
        return ERROR_INVALID_PARAMETER;
    return sendSignal(pid, signal);
}

uint32_t signalProcessGroup(int64_t leader, int signal)
{
    if (leader <= 1)
        return ERROR_INVALID_PARAMETER;
    // The minus sign makes kill address the whole group; leader must be the group's number, as for
    // a child started with ownGroup.
    return sendSignal(-leader, signal);
}

} // namespace platform
