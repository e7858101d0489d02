#include "platform/FileRangeRemoval.h"

#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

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

// Waits up to two seconds for the lock: a writer holds it only for one
// append, and the user's window must not hang on one that keeps it.
bool LockExclusive(int AHandle)
{
    using namespace std::chrono;
    const auto until = steady_clock::now() + seconds(2);
    for (;;) {
        if (::flock(AHandle, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

int64_t SizeOf(int AHandle)
{
    struct stat st {};
    return ::fstat(AHandle, &st) == 0 ? int64_t(st.st_size) : -1;
}

} // namespace

uint32_t removeFileRange(const QString &AName, const QByteArray &AExpected, int64_t AFrom, int64_t ATo,
                         bool &AChanged)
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
    if (!LockExclusive(file.fd))
        return errno == EWOULDBLOCK || errno == 0 ? uint32_t(ERROR_SHARING_VIOLATION) : lastWinError();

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

} // namespace platform
