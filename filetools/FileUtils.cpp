#include "filetools/FileUtils.h"

#include "foundation/Translation.h"
#include "platform/ErrorCodes.h"
#include "platform/ExtAttributes.h"

#include <QFile>
#include <QFileInfo>

#include <acl/libacl.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// File time of 1970-01-01 00:00 UTC.
constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;
// File time of 10000-01-01 00:00 UTC: the first time that is no date.
constexpr int64_t kFirstInvalidFileTime = 2650467744000000000LL;
constexpr int64_t kOneDay = 864000000000LL;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool validFileTime(TFileTime ft)
{
    return ft >= 0 && ft < kFirstInvalidFileTime;
}

TFileTime checkedTime(TFileTime ft)
{
    const TFileTime now = CurrentFileTime();
    if (!validFileTime(ft) || ft > now + kOneDay)
        return now;
    return ft;
}

struct timespec toTimespec(TFileTime ft)
{
    const int64_t units = ft - kUnixEpochFileTime; // 100 ns since 1970
    struct timespec ts;
    ts.tv_sec = time_t(floorDiv(units, 10000000));
    ts.tv_nsec = long((units - int64_t(ts.tv_sec) * 10000000) * 100);
    return ts;
}

int dosTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (!d.isValid() || d.year() < 1980 || d.year() > 2107)
        return -1;
    const uint32_t date = uint32_t((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    const uint32_t time = uint32_t(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    return int(date << 16 | time);
}

uint32_t statFile(const QString &name, bool followLink, struct stat &st)
{
    const QByteArray p = nativePath(name);
    const int rc = followLink ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st);
    return rc == 0 ? 0 : winErrorFromErrno(errno);
}

} // namespace

// ---- TExtFileStream -------------------------------------------------------------

TExtFileStream::TExtFileStream(const QString &AFileName, uint32_t Mode, uint32_t Rights) : FFileName(AFileName)
{
    const bool create = (Mode & fmCreate) == fmCreate;
    int flags = O_CLOEXEC;
    QIODevice::OpenMode openMode;
    if (create) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        openMode = QIODevice::ReadWrite;
    } else {
        switch (Mode & 3) {
        case fmOpenWrite: flags |= O_WRONLY; openMode = QIODevice::WriteOnly; break;
        case fmOpenReadWrite: flags |= O_RDWR; openMode = QIODevice::ReadWrite; break;
        default: flags |= O_RDONLY; openMode = QIODevice::ReadOnly; break;
        }
    }
    const QByteArray p = nativePath(AFileName);
    int fd;
    do
        fd = ::open(p.constData(), flags, mode_t(Rights ? Rights : 0666));
    while (fd < 0 && errno == EINTR);
    uint32_t code = fd < 0 ? lastWinError() : 0;
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
            code = ERROR_ACCESS_DENIED;
        }
    }
    if (fd < 0) {
        const QString full = QFileInfo(AFileName).absoluteFilePath();
        throw EExtFileStreamError(create ? _("Cannot create file \"%s\". %s") : _("Cannot open file \"%s\". %s"),
                                  {full, SystemErrorMessage(code)}, code);
    }
    FHandle = fd;
    QIODevice::open(openMode | QIODevice::Unbuffered);
}

TExtFileStream::TExtFileStream(const QString &AFileName, int AHandle, QIODevice::OpenMode AMode)
    : FFileName(AFileName), FHandle(AHandle)
{
    QIODevice::open(AMode | QIODevice::Unbuffered);
}

TExtFileStream::~TExtFileStream()
{
    close();
}

void TExtFileStream::close()
{
    if (isOpen())
        QIODevice::close();
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
}

qint64 TExtFileStream::size() const
{
    struct stat st;
    if (FHandle < 0 || ::fstat(FHandle, &st) != 0)
        return 0;
    return qint64(st.st_size);
}

bool TExtFileStream::seek(qint64 pos)
{
    if (FHandle < 0 || pos < 0)
        return false;
    if (::lseek(FHandle, off_t(pos), SEEK_SET) < 0) {
        SetLastError(lastWinError());
        return false;
    }
    return QIODevice::seek(pos);
}

qint64 TExtFileStream::readData(char *data, qint64 maxlen)
{
    SetLastError(0);
    qint64 done = 0;
    while (done < maxlen) {
        const size_t chunk = size_t(qMin<qint64>(maxlen - done, qint64(1) << 30));
        const ssize_t n = ::read(FHandle, data + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(lastWinError());
            return done > 0 ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 TExtFileStream::writeData(const char *data, qint64 len)
{
    SetLastError(0);
    qint64 done = 0;
    while (done < len) {
        const size_t chunk = size_t(qMin<qint64>(len - done, qint64(1) << 30));
        const ssize_t n = ::write(FHandle, data + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(lastWinError());
            return done > 0 ? done : -1;
        }
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

uint32_t TExtFileStream::Read(void *Buffer, qint64 Count, qint64 &ReadCount)
{
    ReadCount = QIODevice::read(static_cast<char *>(Buffer), Count);
    if (ReadCount >= 0)
        return 0;
    const uint32_t code = LastError();
    return code ? code : uint32_t(ERROR_INVALID_HANDLE);
}

uint32_t TExtFileStream::Write(const void *Buffer, qint64 Count, qint64 &WriteCount)
{
    WriteCount = QIODevice::write(static_cast<const char *>(Buffer), Count);
    if (WriteCount >= 0)
        return 0;
    const uint32_t code = LastError();
    return code ? code : uint32_t(ERROR_INVALID_HANDLE);
}

uint32_t TExtFileStream::FlushBuffers()
{
    if (FHandle < 0)
        return ERROR_INVALID_HANDLE;
    return ::fsync(FHandle) == 0 ? 0 : lastWinError();
}

uint32_t TExtFileStream::SetSize(qint64 Size)
{
    if (FHandle < 0)
        return ERROR_INVALID_HANDLE;
    return ::ftruncate(FHandle, off_t(Size)) == 0 ? 0 : lastWinError();
}

// ---- Time stamps --------------------------------------------------------------------

void TFileTimestamps::Reset()
{
    Valid = false;
    CreationTime = 0;
    LastAccessTime = 0;
    LastWriteTime = 0;
}

void TFileTimestamps::SetTimeStamps(const QDateTime &CTime, const QDateTime &MTime)
{
    Valid = true;
    CreationTime = LocalDateTimeToFileTime(CTime);
    LastAccessTime = LocalDateTimeToFileTime(MTime);
    LastWriteTime = LastAccessTime;
}

TFileTime UnixToFileTime(int64_t Seconds, int64_t Nanoseconds)
{
    return Seconds * 10000000 + Nanoseconds / 100 + kUnixEpochFileTime;
}

TFileTime CurrentFileTime()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return UnixToFileTime(ts.tv_sec, ts.tv_nsec);
}

bool FileTimeToDateTime(TFileTime FileTime, QDateTime &DateTime)
{
    if (!validFileTime(FileTime)) {
        DateTime = QDateTime::currentDateTimeUtc();
        return false;
    }
    const int64_t ms = floorDiv(FileTime - kUnixEpochFileTime, 10000);
    DateTime = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return true;
}

bool FileTimeToLocalDateTime(TFileTime FileTime, QDateTime &DateTime)
{
    const bool ok = FileTimeToDateTime(FileTime, DateTime);
    DateTime = DateTime.toLocalTime();
    return ok;
}

TFileTime DateTimeToFileTime(const QDateTime &DateTime)
{
    if (!DateTime.isValid())
        return 0;
    const QDateTime utc(DateTime.date(), DateTime.time(), Qt::UTC);
    return utc.toMSecsSinceEpoch() * 10000 + kUnixEpochFileTime;
}

TFileTime LocalDateTimeToFileTime(const QDateTime &DateTime)
{
    if (!DateTime.isValid())
        return 0;
    const QDateTime local(DateTime.date(), DateTime.time(), Qt::LocalTime);
    return local.toMSecsSinceEpoch() * 10000 + kUnixEpochFileTime;
}

int FileTimeToDosTime(TFileTime FileTime)
{
    QDateTime dt;
    if (!FileTimeToLocalDateTime(FileTime, dt))
        return -1;
    return dosTime(dt);
}

int FileTimeToDosTimeUtc(TFileTime FileTime)
{
    QDateTime dt;
    if (!FileTimeToDateTime(FileTime, dt))
        return 0;
    const int t = dosTime(dt);
    return t == -1 ? 0 : t;
}

int64_t DateTimeToUnixTime(const QDateTime &DateTime)
{
    if (!DateTime.isValid())
        return 0;
    const int64_t ms = QDateTime(DateTime.date(), DateTime.time(), Qt::UTC).toMSecsSinceEpoch();
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
}

int64_t FileTimeToUnixTime(TFileTime FileTime)
{
    QDateTime dt;
    FileTimeToDateTime(FileTime, dt);
    return DateTimeToUnixTime(dt);
}

// ---- Attributes and names ----------------------------------------------------------

uint32_t GetFileAttrData(const QString &FileName, TWin32FileAttributeData &Data, bool FollowLink)
{
    Data = TWin32FileAttributeData();
    const QByteArray p = nativePath(FileName);
    struct statx stx;
    if (::statx(AT_FDCWD, p.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return lastWinError();
    bool follow = false;
    if (S_ISLNK(stx.stx_mode) && FollowLink) {
        struct statx target;
        if (::statx(AT_FDCWD, p.constData(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &target) == 0) {
            stx = target;
            follow = true;
        }
    }
    uint32_t attr = 0;
    if (const uint32_t rc = getWinFileAttributes(FileName, follow, attr))
        return rc;
    Data.dwFileAttributes = attr;
    Data.ftLastWriteTime = UnixToFileTime(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    Data.ftLastAccessTime = UnixToFileTime(stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec);
    Data.ftCreationTime = (stx.stx_mask & STATX_BTIME) ? UnixToFileTime(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec)
                                                        : Data.ftLastWriteTime;
    const uint64_t size = S_ISREG(stx.stx_mode) ? stx.stx_size : 0;
    Data.nFileSizeHigh = uint32_t(size >> 32);
    Data.nFileSizeLow = uint32_t(size);
    return 0;
}

TFileTime GetFileWriteTime(const QString &FileName)
{
    TWin32FileAttributeData data;
    if (GetFileAttrData(FileName, data, true) != 0)
        return ZeroFileTime;
    return data.ftLastWriteTime;
}

bool GetLinkTarget(const QString &Path, QString &Target)
{
    Target.clear();
    struct stat st;
    if (statFile(Path, false, st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    char *resolved = ::realpath(nativePath(Path).constData(), nullptr);
    if (!resolved)
        return false;
    Target = QFile::decodeName(resolved);
    ::free(resolved);
    return true;
}

bool GetFileNameFromHandle(int Handle, QString &Name)
{
    Name.clear();
    if (Handle < 0)
        return false;
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(Handle);
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink(link.constData(), buf.data(), buf.size());
    if (n <= 0 || size_t(n) >= buf.size())
        return false;
    Name = QFile::decodeName(QByteArray(buf.data(), qsizetype(n)));
    return true;
}

QString DevicePathToDrivePath(const QString &Path)
{
    return Path.startsWith(QLatin1Char('/')) ? Path : QString();
}

uint32_t SetClearFileAttr(const QString &FileName, uint32_t Attr, bool Clear, bool FollowLink)
{
    uint32_t old = 0;
    if (getWinFileAttributes(FileName, FollowLink, old) != 0)
        return ERROR_FILE_NOT_FOUND;
    uint32_t wanted = Clear ? (old & ~Attr) : (old | Attr);
    if (Attr != FILE_ATTRIBUTE_NORMAL && !Clear)
        wanted &= ~uint32_t(FILE_ATTRIBUTE_NORMAL);
    if (wanted == old)
        return 0;
    return setWinFileAttributes(FileName, wanted, FollowLink);
}

int64_t FindDataSize(const TWin32FindData &FindData)
{
    return int64_t(uint64_t(FindData.nFileSizeHigh) << 32 | FindData.nFileSizeLow);
}

// ---- Time setters --------------------------------------------------------------------------

uint32_t SetFileModTime(const QString &FileName, TFileTime FileTime, bool CheckTime)
{
    if (CheckTime)
        FileTime = checkedTime(FileTime);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = toTimespec(FileTime);
    if (::utimensat(AT_FDCWD, nativePath(FileName).constData(), times, 0) != 0)
        return lastWinError();
    return 0;
}

uint32_t SetFileTimestamps(const QString &FileName, const TFileTimestamps &Timestamps, bool CheckTime,
                           bool AllTimes, bool FollowLink)
{
    TFileTimestamps ts = Timestamps;
    if (!ts.Valid) {
        const TFileTime now = CurrentFileTime();
        ts.CreationTime = ts.LastAccessTime = ts.LastWriteTime = now;
    } else if (CheckTime) {
        ts.CreationTime = checkedTime(ts.CreationTime);
        ts.LastAccessTime = checkedTime(ts.LastAccessTime);
        ts.LastWriteTime = checkedTime(ts.LastWriteTime);
    }
    struct timespec times[2];
    if (AllTimes) {
        times[0] = toTimespec(ts.LastAccessTime);
    } else {
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
    }
    times[1] = toTimespec(ts.LastWriteTime);
    if (::utimensat(AT_FDCWD, nativePath(FileName).constData(), times, FollowLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return lastWinError();
    return 0;
}

// ---- Copying and other file operations -------------------------------------------------------

namespace {

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (statFile(a, true, sa) != 0 || statFile(b, true, sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

size_t bufferSize(int BufSize)
{
    return BufSize > 0 ? size_t(BufSize) : size_t(65536);
}

} // namespace

uint32_t CopyFileData(const QString &Source, const QString &Dest, int BufSize)
{
    // The same file under another name (a link, "./x" and "x"): copying it
    // onto itself would truncate it.
    if (Source == Dest || sameFile(Source, Dest))
        return 0;
    std::unique_ptr<TExtFileStream> src, dst;
    try {
        src = std::make_unique<TExtFileStream>(Source, fmOpenRead | fmShareDenyNone);
        dst = std::make_unique<TExtFileStream>(Dest, fmCreate);
    } catch (const EExtFileStreamError &e) {
        return e.ErrorCode();
    }
    const size_t size = bufferSize(BufSize);
    std::vector<char> buffer(size);
    qint64 n = 0;
    do {
        if (const uint32_t rc = src->Read(buffer.data(), qint64(size), n))
            return rc;
        if (n > 0) {
            qint64 written = 0;
            if (const uint32_t rc = dst->Write(buffer.data(), n, written))
                return rc;
            if (written < n)
                return ERROR_DISK_FULL;
        }
    } while (n == qint64(size));
    return 0;
}

void CopyFileAttr(const QString &Source, const QString &Dest, int Attr, int BufSize)
{
    if (Source == Dest)
        return;
    struct stat st;
    if (Dest.isEmpty() || statFile(Source, true, st) != 0 || S_ISDIR(st.st_mode))
        throw ECopyError(_("File not found: \"%s\""), {Source}, ERROR_FILE_NOT_FOUND);
    // Another name of the same file: nothing to copy (and nothing to lose).
    if (sameFile(Source, Dest))
        return;

    const TFileTime sourceTime = GetFileWriteTime(Source);
    uint32_t attributes = uint32_t(Attr);
    if (Attr < 0 && getWinFileAttributes(Source, true, attributes) != 0)
        attributes = FILE_ATTRIBUTE_ARCHIVE;

    std::unique_ptr<TExtFileStream> src, dst;
    try {
        src = std::make_unique<TExtFileStream>(Source, fmOpenRead | fmShareDenyNone);
    } catch (const EExtFileStreamError &e) {
        throw ECopyError(_("Error opening \"%s\""), {Source}, e.ErrorCode());
    }
    struct stat dstStat;
    if (statFile(Dest, false, dstStat) == 0) {
        if (const uint32_t rc = setWinFileAttributes(Dest, FILE_ATTRIBUTE_ARCHIVE, true))
            throw ECopyError(_("Error creating \"%s\""), {Dest}, rc);
    }
    try {
        dst = std::make_unique<TExtFileStream>(Dest, fmCreate);
    } catch (const EExtFileStreamError &e) {
        throw ECopyError(_("Error creating \"%s\""), {Dest}, e.ErrorCode());
    }

    const size_t size = bufferSize(BufSize);
    std::vector<char> buffer(size);
    qint64 n = 0;
    do {
        if (const uint32_t rc = src->Read(buffer.data(), qint64(size), n))
            throw ECopyError(_("Error reading from \"%s\""), {Source}, rc);
        if (n > 0) {
            qint64 written = 0;
            if (const uint32_t rc = dst->Write(buffer.data(), n, written))
                throw ECopyError(_("Error writing to \"%s\""), {Dest}, rc);
            if (written < n)
                throw ECopyError(_("Error writing to \"%s\""), {Dest}, ERROR_DISK_FULL);
        }
    } while (n == qint64(size));
    src.reset();
    dst.reset();
    buffer = std::vector<char>();

    if (const uint32_t rc = SetFileModTime(Dest, sourceTime, true))
        throw ECopyError(_("Error setting timestamps of \"%s\""), {Dest}, rc);
    if (const uint32_t rc = setWinFileAttributes(Dest, attributes, true))
        throw ECopyError(_("Error setting attributes of \"%s\""), {Dest}, rc);
}

uint32_t CopyFileAcl(const QString &Source, const QString &Dest)
{
    struct stat ss, ds;
    if (const uint32_t rc = statFile(Source, true, ss))
        return rc;
    if (const uint32_t rc = statFile(Dest, true, ds))
        return rc;
    const QByteArray src = nativePath(Source);
    const QByteArray dst = nativePath(Dest);
    // The mode bits first (with set-id and sticky bits, which an access
    // list does not carry), then the access list, which may refine them.
    if (::chmod(dst.constData(), ss.st_mode & 07777) != 0)
        return lastWinError();

    acl_t acl = ::acl_get_file(src.constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return (errno == ENOTSUP || errno == ENOSYS) ? 0 : lastWinError();
    uint32_t result = 0;
    mode_t equivalent = 0;
    const bool minimal = ::acl_equiv_mode(acl, &equivalent) == 0;
    if (!minimal && ::acl_set_file(dst.constData(), ACL_TYPE_ACCESS, acl) != 0)
        result = (errno == ENOTSUP) ? uint32_t(ERROR_NOT_SUPPORTED) : lastWinError();
    ::acl_free(acl);
    if (result)
        return result;

    // Folders also pass their default list on to what is created in them.
    if (S_ISDIR(ss.st_mode) && S_ISDIR(ds.st_mode)) {
        acl_t def = ::acl_get_file(src.constData(), ACL_TYPE_DEFAULT);
        if (def) {
            int entries = 0;
            acl_entry_t entry;
            for (int r = ::acl_get_entry(def, ACL_FIRST_ENTRY, &entry); r == 1;
                 r = ::acl_get_entry(def, ACL_NEXT_ENTRY, &entry))
                ++entries;
            const int rc = entries == 0 ? ::acl_delete_def_file(dst.constData())
                                        : ::acl_set_file(dst.constData(), ACL_TYPE_DEFAULT, def);
            if (rc != 0 && !(entries == 0 && errno == ENOTSUP))
                result = (errno == ENOTSUP) ? uint32_t(ERROR_NOT_SUPPORTED) : lastWinError();
            ::acl_free(def);
        }
    }
    return result;
}

uint32_t CopyAlternateStreams(const QString &Source, const QString &Dest)
{
    Q_UNUSED(Dest);
    // Linux files have one data stream only: the enumeration of named
    // streams ends at once (38), which counts as success.
    struct stat st;
    return statFile(Source, true, st);
}

bool DeleteFileIfExists(const QString &FileName)
{
    const QByteArray p = nativePath(FileName);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if (S_ISDIR(st.st_mode))
        return false;
    return ::unlink(p.constData()) == 0 || errno == ENOENT;
}

bool IsEmptyDir(const QString &Dir)
{
    DIR *d = ::opendir(nativePath(Dir).constData());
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

int GetDirDate(const QString &Dir)
{
    struct stat st;
    if (statFile(Dir, true, st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return FileTimeToDosTime(UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
}

bool GetDirLocalTime(const QString &Dir, QDateTime &DateTime)
{
    struct stat st;
    if (statFile(Dir, true, st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return FileTimeToLocalDateTime(UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), DateTime);
}
