#include "platform/FileSystem.h"

#include "platform/ErrorCodes.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int OpenRetrying(const QByteArray &APath, int AFlags, mode_t AMode)
{
    int fd;
    do
        fd = ::open(APath.constData(), AFlags, AMode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool StatOf(const QString &AName, struct stat &AStat)
{
    return ::stat(QFile::encodeName(AName).constData(), &AStat) == 0;
}

} // namespace

uint32_t openFileForWrite(const QString &AName, bool AOverwrite, bool AWriteThrough, bool ASequential,
                          int &AHandle)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (AOverwrite ? O_TRUNC : O_EXCL);
    if (AWriteThrough)
        flags |= O_DSYNC;
    AHandle = OpenRetrying(QFile::encodeName(AName), flags, 0666);
    if (AHandle < 0)
        return lastWinError();
    if (ASequential)
        adviseSequential(AHandle);
    return 0;
}

void adviseSequential(int AHandle)
{
    ::posix_fadvise(AHandle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

uint32_t createUnlinkedTempFile(const QString &ADir, const QString &APrefix, int &AHandle, QString &AName)
{
    uint32_t code = ERROR_FILE_EXISTS;
    AHandle = -1;
    for (int attempt = 0; attempt < 64; ++attempt) {
        AName = ADir + APrefix
                + QStringLiteral("-%1.tmp").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        const QByteArray path = QFile::encodeName(AName);
        AHandle = OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (AHandle >= 0) {
            ::unlink(path.constData());
            return 0;
        }
        code = lastWinError();
        if (errno != EEXIST)
            break;
    }
    return code;
}

FileIdentity fileIdentity(int AHandle)
{
    struct stat st;
    if (AHandle < 0 || ::fstat(AHandle, &st) != 0)
        return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), true};
}

FileIdentity fileIdentity(const QString &AName)
{
    struct stat st;
    if (!StatOf(AName, st))
        return {};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino), true};
}

bool isSameFile(const QString &A, const QString &B)
{
    struct stat sa, sb;
    if (!StatOf(A, sa) || !StatOf(B, sb))
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isSameFile(int AHandle, const QString &AName)
{
    struct stat opened, named;
    if (AHandle < 0 || ::fstat(AHandle, &opened) != 0 || !StatOf(AName, named))
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

int64_t copyFileRange(int AIn, int AOut, int64_t ACount)
{
    if (ACount <= 0)
        return 0;
    const ssize_t n = ::copy_file_range(AIn, nullptr, AOut, nullptr, size_t(ACount), 0);
    return n > 0 ? int64_t(n) : 0;
}

uint32_t writeAt(int AHandle, const void *AData, int64_t ACount, int64_t APosition)
{
    const char *data = static_cast<const char *>(AData);
    int64_t done = 0;
    while (done < ACount) {
        const ssize_t n = ::pwrite(AHandle, data + done, size_t(ACount - done), off_t(APosition + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastWinError();
        }
        if (n == 0)
            return ERROR_DISK_FULL;
        done += n;
    }
    return 0;
}

} // namespace platform
