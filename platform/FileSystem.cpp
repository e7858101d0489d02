/*
 * Wraps Linux file system calls behind QString names and plain int descriptors. Names are encoded
 * with QFile::encodeName before a call, and small helpers for opening and for status are shared by
 * several functions. Many functions return 0 or a Windows error number; queries answer with a
 * bool, -1 or an invalid identity, and replaceFileErrno returns a raw errno. A descriptor handed
 * out belongs to the caller, who ends it with closeFile. The one state kept between calls is
 * CloseFailure, which ScopedCloseFailure sets and closeFile reads.
 */
#include "platform/FileSystem.h"

#include "platform/ErrorCodes.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <acl/libacl.h>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// A signal can interrupt an open that has to wait, so EINTR is retried here and callers never see
// it as a failure. AMode matters only when AFlags contains O_CREAT.
int OpenRetrying(const QByteArray &APath, int AFlags, mode_t AMode)
{
    int fd;
    do
        fd = ::open(APath.constData(), AFlags, AMode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Follows links, so a link is described by its target and a link to nothing counts as a failure.
bool StatOf(const QString &AName, struct stat &AStat)
{
    return ::stat(QFile::encodeName(AName).constData(), &AStat) == 0;
}

} // namespace

uint32_t openFileForWrite(const QString &AName, bool AOverwrite, bool AWriteThrough, int &AHandle)
{
    // O_EXCL together with O_CREAT refuses any existing name, even a link that leads nowhere,
    // while O_TRUNC empties an existing file in place and keeps its inode and mode. O_CLOEXEC
    // keeps the descriptor out of programs started later.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (AOverwrite ? O_TRUNC : O_EXCL);
    if (AWriteThrough)
        flags |= O_DSYNC;
    AHandle = OpenRetrying(QFile::encodeName(AName), flags, 0666);
    if (AHandle < 0)
        return lastWinError();
    return 0;
}

void adviseSequential(int AHandle)
{
    ::posix_fadvise(AHandle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// ADir is joined to APrefix without a separator, so it must already end in one. Only a name that
// is taken leads to another draw; any other error ends the loop at once, since a new name would
// not cure it.
uint32_t createUnlinkedTempFile(const QString &ADir, const QString &APrefix, int &AHandle, QString &AName)
{
    uint32_t code = ERROR_FILE_EXISTS;
    AHandle = -1;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // 64 random bits as 16 hex digits, padded with zeros: a draw of 42 gives
        // "-000000000000002a.tmp".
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

// A negative handle or a failed fstat gives the default value with Valid false. Two such values
// compare equal, so Valid has to be checked before an equality means the same file.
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

// False also covers a name whose status cannot be read, so it does not prove that the files
// differ. Links are followed on both sides, and hard links to one inode count as the same file.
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

// The null offsets make the kernel use and advance the positions of both descriptors. One call may
// copy less than ACount, so the caller has to go on until 0 comes back. Errors give 0 as well,
// with both positions still fitting a copy that continues through a buffer.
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
        // A short write continues where it stopped: of 10 bytes at position 100, a first call that
        // takes 4 leaves 6 to write at 104.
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

// ---- Status and times, handles, names ----------------------------------------------------

namespace platform {

namespace {

uint32_t LastError()
{
    return lastWinError();
}

FileStamp StampOf(const struct statx_timestamp &ATime)
{
    return {int64_t(ATime.tv_sec), int64_t(ATime.tv_nsec)};
}

struct timespec TimespecOf(const FileStamp &AStamp)
{
    struct timespec ts;
    ts.tv_sec = time_t(AStamp.Sec);
    ts.tv_nsec = long(AStamp.Nsec);
    return ts;
}

} // namespace

FileStamp currentRealTime()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return {int64_t(ts.tv_sec), int64_t(ts.tv_nsec)};
}

namespace {

// statx relative to AFolder (AT_FDCWD: the current folder): 0 or the error.
uint32_t StatusAt(int AFolder, const char *AName, bool AFollowLink, FileStatus &AStatus)
{
    // Cleared first, so a failed call leaves default values and no remains of an earlier status.
    AStatus = FileStatus();
    struct statx stx;
    const int flags = (AFollowLink ? 0 : AT_SYMLINK_NOFOLLOW) | AT_STATX_SYNC_AS_STAT;
    if (::statx(AFolder, AName, flags, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return LastError();
    AStatus.IsDir = S_ISDIR(stx.stx_mode);
    AStatus.IsLink = S_ISLNK(stx.stx_mode);
    AStatus.IsRegular = S_ISREG(stx.stx_mode);
    AStatus.Mode = stx.stx_mode & 07777;
    AStatus.Size = int64_t(stx.stx_size);
    AStatus.Access = StampOf(stx.stx_atime);
    AStatus.Write = StampOf(stx.stx_mtime);
    // Not every file system records a creation time; the returned mask tells whether stx_btime was
    // filled in.
    AStatus.HasBirth = (stx.stx_mask & STATX_BTIME) != 0;
    if (AStatus.HasBirth)
        AStatus.Birth = StampOf(stx.stx_btime);
    // Major number in the upper half, minor in the lower: 8 and 1 give 0x800000001. FileIdentity
    // holds st_dev, which packs the two differently, so the Device fields of the two types must
    // not be compared with each other.
    AStatus.Device = (uint64_t(stx.stx_dev_major) << 32) | stx.stx_dev_minor;
    AStatus.Inode = stx.stx_ino;
    return 0;
}

} // namespace

uint32_t fileStatus(const QString &AName, bool AFollowLink, FileStatus &AStatus)
{
    return StatusAt(AT_FDCWD, QFile::encodeName(AName).constData(), AFollowLink, AStatus);
}

uint32_t listFolder(const QString &AName, QList<FolderEntry> &AEntries)
{
    AEntries.clear();
    // The descriptor serves both the listing and the status calls relative to it, so entries are
    // still found if the folder is renamed meanwhile.
    const int fd = OpenRetrying(QFile::encodeName(AName), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return LastError();
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        // Until fdopendir succeeds the descriptor is still ours to close. The error is taken first
        // because close may change errno.
        const uint32_t code = LastError();
        ::close(fd);
        return code;
    }
    uint32_t result = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on every round because the status call of the previous entry may have set
        // it.
        errno = 0;
        const struct dirent *e = ::readdir(dir);
        if (!e) {
            if (errno != 0)
                result = LastError();
            break;
        }
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        FolderEntry entry;
        // Names are UTF-8 here, as QFile reads them; this spares its
        // detour through the locale for every entry.
        entry.Name = QString::fromUtf8(name);
        // Uses the raw bytes of the name, so the status is right even where the name does not
        // decode as UTF-8. A failure is kept with the entry and does not end the listing.
        entry.StatusError = StatusAt(fd, name, true, entry.Status);
        AEntries.append(std::move(entry));
    }
    ::closedir(dir); // closes fd too
    return result;
}

uint32_t setFileTimes(const QString &AName, const FileStamp *AAccess, const FileStamp &AWrite, bool AFollowLink)
{
    struct timespec times[2];
    if (AAccess) {
        times[0] = TimespecOf(*AAccess);
    } else {
        times[0].tv_sec = 0;
        // With UTIME_OMIT the kernel ignores the seconds and leaves the access time alone. The
        // array order is fixed: access first, then modification.
        times[0].tv_nsec = UTIME_OMIT;
    }
    times[1] = TimespecOf(AWrite);
    if (::utimensat(AT_FDCWD, QFile::encodeName(AName).constData(), times, AFollowLink ? 0 : AT_SYMLINK_NOFOLLOW)
        != 0)
        return LastError();
    return 0;
}

bool resolvedPath(const QString &APath, QString &AResolved)
{
    // Given a null buffer, realpath allocates the result itself, hence the free below. AResolved
    // is untouched on failure.
    char *resolved = ::realpath(QFile::encodeName(APath).constData(), nullptr);
    if (!resolved)
        return false;
    AResolved = QFile::decodeName(resolved);
    ::free(resolved);
    return true;
}

bool pathOfHandle(int AHandle, QString &AName)
{
    if (AHandle < 0)
        return false;
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(AHandle);
    QByteArray buf(4096, '\0');
    const ssize_t n = ::readlink(link.constData(), buf.data(), size_t(buf.size()));
    // readlink cuts a long path without an error and adds no terminator. A result that fills all
    // 4096 bytes may have been cut, so it counts as unknown.
    if (n <= 0 || n >= buf.size())
        return false;
    AName = QFile::decodeName(buf.left(n));
    return true;
}

// Both names are followed through links. The steps are not undone on failure: an error from the
// access list leaves the new mode bits in place.
uint32_t copyFilePermissions(const QString &ASource, const QString &ADest)
{
    struct stat ss, ds;
    const QByteArray src = QFile::encodeName(ASource);
    const QByteArray dst = QFile::encodeName(ADest);
    if (::stat(src.constData(), &ss) != 0 || ::stat(dst.constData(), &ds) != 0)
        return LastError();
    // The mode bits first (with set-id and sticky bits, which an access
    // list does not carry), then the access list, which may refine them.
    if (::chmod(dst.constData(), ss.st_mode & 07777) != 0)
        return LastError();

    acl_t acl = ::acl_get_file(src.constData(), ACL_TYPE_ACCESS);
    // Without access list support at the source, the mode bits already set are all there is to
    // copy.
    if (!acl)
        return (errno == ENOTSUP || errno == ENOSYS) ? 0 : LastError();
    uint32_t result = 0;
    mode_t equivalent = 0;
    // acl_equiv_mode gives 0 when the list says no more than the mode bits do; then chmod has done
    // the work and the destination needs no list support.
    const bool minimal = ::acl_equiv_mode(acl, &equivalent) == 0;
    if (!minimal && ::acl_set_file(dst.constData(), ACL_TYPE_ACCESS, acl) != 0)
        result = (errno == ENOTSUP) ? uint32_t(ERROR_NOT_SUPPORTED) : LastError();
    ::acl_free(acl);
    if (result)
        return result;

    // Folders also pass their default list on to what is created in them.
    if (S_ISDIR(ss.st_mode) && S_ISDIR(ds.st_mode)) {
        acl_t def = ::acl_get_file(src.constData(), ACL_TYPE_DEFAULT);
        if (def) {
            // A folder without a default list yields an empty list here, not null, so the entries
            // are counted to choose between removing and setting the destination's list.
            int entries = 0;
            acl_entry_t entry;
            for (int r = ::acl_get_entry(def, ACL_FIRST_ENTRY, &entry); r == 1;
                 r = ::acl_get_entry(def, ACL_NEXT_ENTRY, &entry))
                ++entries;
            const int rc = entries == 0 ? ::acl_delete_def_file(dst.constData())
                                        : ::acl_set_file(dst.constData(), ACL_TYPE_DEFAULT, def);
            // Where nothing had to be copied, a destination that cannot hold default lists already
            // is as wanted.
            if (rc != 0 && !(entries == 0 && errno == ENOTSUP))
                result = (errno == ENOTSUP) ? uint32_t(ERROR_NOT_SUPPORTED) : LastError();
            ::acl_free(def);
        }
    }
    return result;
}

// ACreate overrides AAccess. On failure AHandle is negative, so it can be passed to closeFile
// without harm.
uint32_t openFile(const QString &AName, FileAccess AAccess, bool ACreate, uint32_t ARights, int &AHandle,
                  bool &AIsRegular)
{
    AIsRegular = false;
    int flags = O_CLOEXEC;
    if (ACreate)
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if (AAccess == FileAccess::Write)
        flags |= O_WRONLY;
    else if (AAccess == FileAccess::ReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;
    AHandle = OpenRetrying(QFile::encodeName(AName), flags, mode_t(ARights ? ARights : 0666));
    if (AHandle < 0)
        return LastError();
    struct stat st;
    // Linux opens a folder for reading without complaint, so it is recognised and refused only
    // here. If fstat fails the open still succeeds with AIsRegular false, and readFile then reads
    // on until a read returns 0.
    if (::fstat(AHandle, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(AHandle);
            AHandle = -1;
            return ERROR_ACCESS_DENIED;
        }
        AIsRegular = S_ISREG(st.st_mode);
    }
    return 0;
}

namespace {
// The failure every close reports (tests); 0: none. Copy threads close
// their files in their own threads.
std::atomic<uint32_t> CloseFailure{0};
} // namespace

// A negative handle gives 0 before the test failure is looked at. Otherwise a real close error
// goes first, and CloseFailure is reported only when the close itself went well.
uint32_t closeFile(int AHandle)
{
    if (AHandle < 0)
        return 0;
    // Linux frees the descriptor even when close is interrupted: calling it
    // again could close another file, and nothing was lost.
    if (::close(AHandle) != 0 && errno != EINTR)
        return LastError();
    return CloseFailure.load();
}

// exchange stores the new code and fetches the old one in a single step. Nested objects must end
// in reverse order so that each puts back the value it found.
ScopedCloseFailure::ScopedCloseFailure(uint32_t ACode) : m_previous(CloseFailure.exchange(ACode)) {}

ScopedCloseFailure::~ScopedCloseFailure()
{
    CloseFailure.store(m_previous);
}

// An empty file gives 0, so only a negative result means failure.
int64_t fileSizeOf(int AHandle)
{
    struct stat st;
    if (AHandle < 0 || ::fstat(AHandle, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

uint32_t seekFile(int AHandle, int64_t APosition)
{
    return ::lseek(AHandle, off_t(APosition), SEEK_SET) < 0 ? LastError() : 0;
}

// An error after some bytes returns their count with AError set, so AError has to be checked even
// when the result is positive. ARegular should be the value openFile gave: on a pipe a short read
// does not mean the end.
int64_t readFile(int AHandle, void *AData, int64_t ACount, bool ARegular, uint32_t &AError)
{
    AError = 0;
    char *data = static_cast<char *>(AData);
    int64_t done = 0;
    while (done < ACount) {
        // Linux moves a little under 2 GiB at most in one read. Asking for more would come back
        // short and look like the end of a regular file. With 1 GiB chunks, a 3 GiB request on a
        // 2.5 GiB file reads 1, 1 and 0.5 GiB, and only the last is short.
        const size_t chunk = size_t(qMin<int64_t>(ACount - done, int64_t(1) << 30));
        const ssize_t n = ::read(AHandle, data + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            AError = LastError();
            return done > 0 ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
        if (ARegular && size_t(n) < chunk)
            break;
    }
    return done;
}

// A count below ACount comes with AError set, so bytes written before a failure are not lost from
// the result. Short writes are continued from where they stopped.
int64_t writeFile(int AHandle, const void *AData, int64_t ACount, uint32_t &AError)
{
    AError = 0;
    const char *data = static_cast<const char *>(AData);
    int64_t done = 0;
    while (done < ACount) {
        const size_t chunk = size_t(qMin<int64_t>(ACount - done, int64_t(1) << 30));
        const ssize_t n = ::write(AHandle, data + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            AError = LastError();
            return done > 0 ? done : -1;
        }
        // A write that takes nothing and reports no error would repeat forever, so it is treated
        // as a full disk.
        if (n == 0) {
            AError = ERROR_DISK_FULL;
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

uint32_t syncFile(int AHandle)
{
    if (AHandle < 0)
        return ERROR_INVALID_HANDLE;
    return ::fsync(AHandle) == 0 ? 0 : LastError();
}

uint32_t truncateFile(int AHandle, int64_t ASize)
{
    if (AHandle < 0)
        return ERROR_INVALID_HANDLE;
    return ::ftruncate(AHandle, off_t(ASize)) == 0 ? 0 : LastError();
}

uint32_t renameNoReplace(const QString &AFrom, const QString &ATo)
{
    const QByteArray from = QFile::encodeName(AFrom);
    const QByteArray to = QFile::encodeName(ATo);
    int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system that cannot rename without replacing: look first.
        struct stat st;
        // lstat, not stat, so that a link leading nowhere also counts as an existing target.
        if (::lstat(to.constData(), &st) == 0)
            return ERROR_ALREADY_EXISTS;
        rc = ::rename(from.constData(), to.constData());
    }
    if (rc == 0)
        return 0;
    if (errno == EEXIST)
        return ERROR_ALREADY_EXISTS;
    // The rename does not copy data; this separate code lets the caller tell a move across file
    // systems from other failures.
    if (errno == EXDEV)
        return kErrorNotSameDevice;
    return LastError();
}

uint32_t removeFile(const QString &AName)
{
    return ::unlink(QFile::encodeName(AName).constData()) == 0 ? 0 : LastError();
}

bool removeFileIfExists(const QString &AName)
{
    const QByteArray p = QFile::encodeName(AName);
    struct stat st;
    // ENOTDIR means that a part of the path before the last is no folder, so the name cannot exist
    // either. Other errors leave the question open and give false.
    if (::lstat(p.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if (S_ISDIR(st.st_mode))
        return false;
    // Someone else may remove the file between the lstat and this call; it is gone all the same.
    return ::unlink(p.constData()) == 0 || errno == ENOENT;
}

// True also stands for a folder that cannot be opened, so the result alone does not prove that
// there is nothing inside.
bool isEmptyFolder(const QString &AName)
{
    DIR *d = ::opendir(QFile::encodeName(AName).constData());
    if (!d)
        return true;
    bool empty = true;
    while (struct dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0))
            continue;
        empty = false;
        break;
    }
    ::closedir(d);
    return empty;
}

// After false, ANames may hold part of the names, and a name absent from it may still exist.
bool folderEntryNames(const QString &AName, QSet<QString> &ANames)
{
    ANames.clear();
    DIR *d = ::opendir(QFile::encodeName(AName).constData());
    if (!d)
        return false;
    bool complete = true;
    for (;;) {
        errno = 0;
        const struct dirent *e = ::readdir(d);
        if (!e) {
            // A listing cut short by an error could miss a name that is there.
            complete = errno == 0;
            break;
        }
        const char *n = e->d_name;
        if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0))
            continue;
        ANames.insert(QFile::decodeName(n));
    }
    ::closedir(d);
    return complete;
}

// The new file lies in the same folder because rename works only within one file system. AFill
// must leave the descriptor open, since it is closed here. The content is not synced to disk here;
// an AFill that needs that can do it itself. If AFileName is a link, the rename replaces the link
// and not its target.
int replaceFileErrno(const QString &AFileName, const std::function<int(int AHandle)> &AFill)
{
    const QFileInfo info(AFileName);
    QByteArray tmpName;
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A 32-bit number takes at most 7 digits in base 36, so 7 places hold any draw: 35 becomes
        // "000000z".
        tmpName = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                    + QStringLiteral(".")
                                    // A fixed width, so whether a long name still
                                    // fits does not depend on the draw.
                                    + QString::number(QRandomGenerator::global()->generate(), 36)
                                          .rightJustified(7, QLatin1Char('0'))
                                    + QStringLiteral(".tmp"));
        fd = OpenRetrying(tmpName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0)
        return errno;
    int err = AFill(fd);
    // The close can report a write that failed late, so it must come before the rename. An earlier
    // error from AFill is kept as the cause.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(tmpName.constData(), QFile::encodeName(AFileName).constData()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(tmpName.constData());
    return err;
}

} // namespace platform
