#include "platform/FileRangeRemoval.h"

#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> NoLeaseScopes{0};
std::atomic<int> NoLeaseErrno{EACCES};

struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads up to ACount bytes at APosition; the count read, or -1.
int64_t ReadAt(int AHandle, char *AData, int64_t ACount, int64_t APosition)
{
    int64_t done = 0;
    while (done < ACount) {
        const ssize_t n = ::pread(AHandle, AData + done, size_t(ACount - done), off_t(APosition + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// A writer holds the file only for one append; the user's window must not
// hang on one that keeps it, so every wait for the file ends after this.
constexpr auto WaitForWriters = std::chrono::seconds(2);
constexpr auto RetryPause = std::chrono::milliseconds(5);

// One pause between two tries; False when the caller gave up waiting.
bool Pause(const std::function<bool()> &AWaiting)
{
    std::this_thread::sleep_for(RetryPause);
    return !AWaiting || AWaiting();
}

enum class TWait { Done, TimedOut, Failed, Cancelled };

TWait LockExclusive(int AHandle, const std::function<bool()> &AWaiting)
{
    using namespace std::chrono;
    const auto until = steady_clock::now() + WaitForWriters;
    for (;;) {
        if (::flock(AHandle, LOCK_EX | LOCK_NB) == 0)
            return TWait::Done;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return TWait::Failed;
        if (steady_clock::now() >= until)
            return TWait::TimedOut;
        if (!Pause(AWaiting))
            return TWait::Cancelled;
    }
}

// Unavailable: the kernel grants none to this process (not the file's
// owner); NoLeases: none on this file system at all (or leases are off).
enum class TLease { Held, Busy, Unavailable, NoLeases, Cancelled };

// The write lease: granted only while no other open file refers to the
// file, and while held every other open of it waits. A breaking open
// signals the holder; SIGURG, whose default is to be ignored, keeps that
// signal from ending the program (SIGIO, the default, would).
TLease TakeLease(int AHandle, const std::function<bool()> &AWaiting)
{
    if (::fcntl(AHandle, F_SETSIG, SIGURG) != 0)
        return TLease::NoLeases;
    using namespace std::chrono;
    const auto until = steady_clock::now() + WaitForWriters;
    for (;;) {
        int rc;
        if (NoLeaseScopes.load() > 0) {
            rc = -1;
            errno = NoLeaseErrno.load();
        } else {
            rc = ::fcntl(AHandle, F_SETLEASE, F_WRLCK);
        }
        if (rc == 0)
            return TLease::Held;
        if (errno == EACCES || errno == EPERM)
            return TLease::Unavailable;
        if (errno != EAGAIN && errno != EINTR)
            return TLease::NoLeases;
        if (steady_clock::now() >= until)
            return TLease::Busy;
        if (!Pause(AWaiting))
            return TLease::Cancelled;
    }
}

enum class TScan { NoWriter, Writer, CannotCheck };

// Whether a process other than this handle holds the file open for writing,
// as /proc shows it. A process whose open files this one may not see (one
// of another user, unless we are root) might be that writer: then the
// answer is CannotCheck, never NoWriter.
TScan OpenForWritingElsewhere(int AHandle, const struct stat &AFile)
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return TScan::CannotCheck;
    const pid_t self = ::getpid();
    TScan result = TScan::NoWriter;
    // /proc mounted to hide other users' processes lists none of them:
    // pid 1 (there in every pid namespace) must be among those checked.
    bool sawInit = false;
    while (result == TScan::NoWriter) {
        errno = 0;
        const dirent *entry = ::readdir(proc);
        if (!entry) {
            if (errno != 0)
                result = TScan::CannotCheck;
            break;
        }
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR *fds = ::opendir(fdDir.c_str());
        if (!fds) {
            if (errno != ENOENT) // ENOENT: it has ended meanwhile
                result = TScan::CannotCheck;
            continue;
        }
        if (pid == 1)
            sawInit = true;
        while (result == TScan::NoWriter) {
            const dirent *fdEntry = ::readdir(fds);
            if (!fdEntry)
                break;
            const long fd = std::strtol(fdEntry->d_name, &end, 10);
            if (fdEntry->d_name[0] == '.' || *end != '\0' || (pid == self && fd == AHandle))
                continue;
            struct stat st {};
            if (::stat((fdDir + '/' + fdEntry->d_name).c_str(), &st) != 0) {
                if (errno != ENOENT) // ENOENT: closed meanwhile
                    result = TScan::CannotCheck;
                continue;
            }
            if (st.st_dev != AFile.st_dev || st.st_ino != AFile.st_ino)
                continue;
            const std::string info = std::string("/proc/") + entry->d_name + "/fdinfo/" + fdEntry->d_name;
            FILE *f = std::fopen(info.c_str(), "re");
            if (!f) {
                result = TScan::Writer; // open, and nothing says how: count it as a writer
                break;
            }
            char line[128];
            unsigned flags = O_RDWR;
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "flags: %o", &flags) == 1)
                    break;
            std::fclose(f);
            if ((flags & O_ACCMODE) != O_RDONLY)
                result = TScan::Writer;
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    if (result == TScan::NoWriter && !sawInit)
        return TScan::CannotCheck;
    return result;
}

// Without a lease: no other writer may hold the file open, waiting as for
// the lease for one that appends and closes; 0, or why the removal may not
// go ahead.
uint32_t NoOtherWriter(int AHandle, const struct stat &AFile, const std::function<bool()> &AWaiting)
{
    using namespace std::chrono;
    const auto until = steady_clock::now() + WaitForWriters;
    for (;;) {
        switch (OpenForWritingElsewhere(AHandle, AFile)) {
        case TScan::NoWriter: return 0;
        case TScan::CannotCheck: return ERROR_PRIVILEGE_NOT_HELD;
        case TScan::Writer: break;
        }
        if (steady_clock::now() >= until)
            return ERROR_SHARING_VIOLATION;
        if (!Pause(AWaiting))
            return ERROR_CANCELLED;
    }
}

int64_t SizeOf(int AHandle)
{
    struct stat st {};
    return ::fstat(AHandle, &st) == 0 ? int64_t(st.st_size) : -1;
}

} // namespace

ScopedNoFileLease::ScopedNoFileLease(TWhy AWhy)
{
    NoLeaseErrno = AWhy == TWhy::NotTheOwner ? EACCES : EINVAL;
    ++NoLeaseScopes;
}

ScopedNoFileLease::~ScopedNoFileLease()
{
    --NoLeaseScopes;
}

uint32_t removeFileRange(const QString &AName, const QByteArray &AExpected, int64_t AFrom, int64_t ATo,
                         bool &AChanged, const std::function<bool()> &AWaiting)
{
    AChanged = false;
    if (AFrom < 0 || ATo < AFrom || ATo > AExpected.size())
        return ERROR_INVALID_PARAMETER;
    Fd file;
    do
        file.fd = ::open(QFile::encodeName(AName).constData(), O_RDWR | O_CLOEXEC);
    while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0)
        return lastWinError();
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return lastWinError();
    if (!S_ISREG(st.st_mode))
        return ERROR_ACCESS_DENIED;
    const TLease lease = TakeLease(file.fd, AWaiting);
    switch (lease) {
    case TLease::Held: break;
    case TLease::Busy: return ERROR_SHARING_VIOLATION;
    case TLease::Cancelled: return ERROR_CANCELLED;
    // Nothing keeps a writer out: another machine's, on a network file
    // system, is beyond any look at this one's processes.
    case TLease::NoLeases: return ERROR_NOT_SUPPORTED;
    case TLease::Unavailable:
        // Looked at before locking: a writer of ours that opened the file
        // and now waits for the lock would otherwise count as one that
        // holds it open.
        if (const uint32_t error = NoOtherWriter(file.fd, st, AWaiting))
            return error;
        break;
    }
    // The lease released by closing the handle, at the latest when this
    // function returns: a waiting writer goes on at once. Under the lease
    // nobody else has the file open, so the lock is free at once; the
    // caller is not asked to wait there, as what it does meanwhile could
    // open the file and wait for the lease itself.
    switch (LockExclusive(file.fd, lease == TLease::Held ? std::function<bool()>() : AWaiting)) {
    case TWait::Done: break;
    case TWait::TimedOut: return ERROR_SHARING_VIOLATION;
    case TWait::Cancelled: return ERROR_CANCELLED;
    case TWait::Failed: return lastWinError();
    }

    // Still the content the removal was decided on, perhaps with more
    // behind it.
    QByteArray head(AExpected.size(), Qt::Uninitialized);
    const int64_t got = ReadAt(file.fd, head.data(), head.size(), 0);
    if (got < 0)
        return lastWinError();
    if (got != AExpected.size() || head != AExpected) {
        AChanged = true;
        return 0;
    }
    if (AFrom == ATo)
        return 0;

    constexpr int64_t Chunk = 1 << 20;
    QByteArray buffer(int(Chunk), Qt::Uninitialized);
    int64_t readPos = ATo;
    int64_t writePos = AFrom;
    for (;;) {
        // Everything behind the range, also what a writer appended since
        // the last look, moves down; the loop ends when a look finds no
        // more.
        const int64_t size = SizeOf(file.fd);
        if (size < 0)
            return lastWinError();
        if (readPos >= size)
            break;
        while (readPos < size) {
            const int64_t n = ReadAt(file.fd, buffer.data(), std::min(Chunk, size - readPos), readPos);
            if (n < 0)
                return lastWinError();
            if (n == 0)
                break;
            if (const uint32_t error = writeAt(file.fd, buffer.constData(), n, writePos))
                return error;
            readPos += n;
            writePos += n;
        }
        if (readPos < size)
            break; // the file was cut short by someone else meanwhile
    }
    int rc;
    do
        rc = ::ftruncate(file.fd, off_t(writePos));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return lastWinError();
    if (::fdatasync(file.fd) != 0 && errno != EINVAL)
        return lastWinError();
    return 0;
}

uint32_t appendToFile(const QString &AName, const QByteArray &ABytes, bool ACreate)
{
    Fd file;
    // The open waits while a removal holds its lease on the file.
    do
        file.fd = ::open(QFile::encodeName(AName).constData(),
                         O_WRONLY | O_APPEND | O_CLOEXEC | (ACreate ? O_CREAT : 0), 0644);
    while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0)
        return lastWinError();
    // Where no lease could be had, the removal's lock keeps this append
    // out of its way; it is held only for one removal.
    int rc;
    do
        rc = ::flock(file.fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != ENOLCK && errno != EOPNOTSUPP)
        return lastWinError();
    const int64_t before = SizeOf(file.fd);
    int64_t done = 0;
    uint32_t error = 0;
    while (done < ABytes.size()) {
        const ssize_t n = ::write(file.fd, ABytes.constData() + done, size_t(ABytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? lastWinError() : uint32_t(ERROR_DISK_FULL);
            break;
        }
        done += n;
    }
    if (error != 0) {
        // Half a line would join the next writer's: take it back, but only
        // when nothing of anybody else's stands behind it.
        if (before >= 0 && done > 0 && SizeOf(file.fd) == before + done)
            (void)::ftruncate(file.fd, off_t(before));
        return error;
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return lastWinError();
    return 0;
}

} // namespace platform
