/*
 * Provides an unbuffered file stream that reports system error numbers, conversions between file
 * times and other forms of time, and functions that read, set and copy attributes, times and data.
 * File times, counted in units of 100 ns since 1601, link the parts: toStamp and fromStamp
 * translate them to and from the seconds and nanoseconds of the platform layer, and dates and DOS
 * times are derived from them. Most helpers return an error number with 0 for success, whereas
 * opening a TExtFileStream and CopyFileAttr throw. Both copy functions read and write through
 * TExtFileStream and close the destination explicitly to learn of late errors.
 */
#include "filetools/FileUtils.h"

#include "foundation/Translation.h"
#include "platform/ErrorCodes.h"
#include "platform/ExtAttributes.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

using namespace platform;

namespace {

// File time of 1970-01-01 00:00 UTC.
constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;
// File time of 10000-01-01 00:00 UTC: the first time that is no date.
constexpr int64_t kFirstInvalidFileTime = 2650467744000000000LL;
// 86,400 seconds of 10,000,000 units each.
constexpr int64_t kOneDay = 864000000000LL;

// Division that rounds towards minus infinity, where C++ rounds towards zero: floorDiv(-1,
// 10000000) is -1, not 0. Times before 1970 need this to keep the remainder from being negative.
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

// Replaces a time that is out of range or more than a day ahead by the current time. The day of
// tolerance lets through times that are slightly ahead, such as those shifted by a time zone.
TFileTime checkedTime(TFileTime ft)
{
    const TFileTime now = CurrentFileTime();
    if (!validFileTime(ft) || ft > now + kOneDay)
        return now;
    return ft;
}

FileStamp toStamp(TFileTime ft)
{
    const int64_t units = ft - kUnixEpochFileTime; // 100 ns since 1970
    FileStamp stamp;
    stamp.Sec = floorDiv(units, 10000000);
    // Stays within 0 to 999,999,900 because Sec was rounded down. One unit before 1970 gives Sec
    // -1 and Nsec 999,999,900.
    stamp.Nsec = (units - stamp.Sec * 10000000) * 100;
    return stamp;
}

TFileTime fromStamp(const FileStamp &stamp)
{
    return UnixToFileTime(stamp.Sec, stamp.Nsec);
}

// Packs the date into the high and the time into the low 16 bits, with seconds halved to fit five
// bits. 2024-05-17 13:45:31 gives 44 << 9 | 5 << 5 | 17 = 22705 and 13 << 11 | 45 << 5 | 15 =
// 28079, so an odd second is lost. Seven bits hold the year, hence the limit 1980 + 127 = 2107.
int dosTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (!d.isValid() || d.year() < 1980 || d.year() > 2107)
        return -1;
    const uint32_t date = uint32_t((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    const uint32_t time = uint32_t(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    // From 2044 on the top bit is set and the result is negative, so callers must compare with -1
    // and not test for less than 0. A real date cannot yield -1, as that would need month 15.
    return int(date << 16 | time);
}

uint32_t statFile(const QString &name, bool followLink, FileStatus &st)
{
    return fileStatus(name, followLink, st);
}

} // namespace

// ---- TExtFileStream -------------------------------------------------------------

TExtFileStream::TExtFileStream(const QString &AFileName, uint32_t Mode, uint32_t Rights) : FFileName(AFileName)
{
    // All bits of fmCreate must be present; only without them do the two lowest bits choose the
    // access. A created file is opened for reading as well as writing.
    const bool create = (Mode & fmCreate) == fmCreate;
    FileAccess access = FileAccess::Read;
    QIODevice::OpenMode openMode = QIODevice::ReadOnly;
    if (create) {
        access = FileAccess::ReadWrite;
        openMode = QIODevice::ReadWrite;
    } else {
        switch (Mode & 3) {
        case fmOpenWrite: access = FileAccess::Write; openMode = QIODevice::WriteOnly; break;
        case fmOpenReadWrite: access = FileAccess::ReadWrite; openMode = QIODevice::ReadWrite; break;
        default: break;
        }
    }
    int fd = -1;
    // On failure the exception leaves the constructor, so the destructor will not run; FHandle is
    // therefore assigned only after a successful open. The error number travels in the exception
    // for callers that return codes.
    if (const uint32_t code = openFile(AFileName, access, create, Rights, fd, FRegular)) {
        const QString full = QFileInfo(AFileName).absoluteFilePath();
        throw EExtFileStreamError(create ? _("Cannot create file \"%s\". %s") : _("Cannot open file \"%s\". %s"),
                                  {full, SystemErrorMessage(code)}, code);
    }
    FHandle = fd;
    // Unbuffered keeps QIODevice from reading ahead, so its position and that of the handle do not
    // drift apart.
    QIODevice::open(openMode | QIODevice::Unbuffered);
}

// Takes over AHandle: closing or destroying the stream closes it, so the caller must not close it
// too.
TExtFileStream::TExtFileStream(const QString &AFileName, int AHandle, QIODevice::OpenMode AMode)
    : FFileName(AFileName), FHandle(AHandle)
{
    QIODevice::open(AMode | QIODevice::Unbuffered);
}

TExtFileStream::~TExtFileStream()
{
    // Has to happen here, because once the QIODevice part is being destroyed this class's close()
    // can no longer be reached.
    close();
}

void TExtFileStream::close()
{
    // The result is dropped, as QIODevice::close() has no way to return it. Writers that must know
    // whether closing failed call CloseChecked first.
    CloseChecked();
}

uint32_t TExtFileStream::CloseChecked()
{
    // The qualified call avoids coming back here through the virtual close(). It runs while the
    // handle is still open, so receivers of aboutToClose can still use the stream.
    if (isOpen())
        QIODevice::close();
    uint32_t code = 0;
    if (FHandle >= 0) {
        code = closeFile(FHandle);
        // Makes a second call harmless: it finds no handle and returns 0, so the destructor may
        // follow an explicit close.
        FHandle = -1;
    }
    return code;
}

qint64 TExtFileStream::size() const
{
    const int64_t size = fileSizeOf(FHandle);
    return size < 0 ? 0 : qint64(size);
}

bool TExtFileStream::seek(qint64 pos)
{
    if (FHandle < 0 || pos < 0)
        return false;
    // The handle moves first; only when that succeeds does QIODevice update its own position,
    // which keeps the two in step.
    if (const uint32_t code = seekFile(FHandle, pos)) {
        SetLastError(code);
        return false;
    }
    return QIODevice::seek(pos);
}

qint64 TExtFileStream::readData(char *data, qint64 maxlen)
{
    uint32_t code = 0;
    const qint64 n = readFile(FHandle, data, maxlen, FRegular, code);
    // Recorded after each call, successful or not, because QIODevice::read can only report -1;
    // Read fetches the number from here.
    SetLastError(code);
    return n;
}

qint64 TExtFileStream::writeData(const char *data, qint64 len)
{
    uint32_t code = 0;
    const qint64 n = writeFile(FHandle, data, len, code);
    SetLastError(code);
    return n;
}

uint32_t TExtFileStream::Read(void *Buffer, qint64 Count, qint64 &ReadCount)
{
    ReadCount = QIODevice::read(static_cast<char *>(Buffer), Count);
    if (ReadCount >= 0)
        return 0;
    const uint32_t code = LastError();
    // If no number was recorded, a substitute is returned, since 0 would tell the caller that the
    // read had succeeded. A short or empty read is no error and shows only in ReadCount.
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
    return syncFile(FHandle);
}

uint32_t TExtFileStream::SetSize(qint64 Size)
{
    return truncateFile(FHandle, Size);
}

// ---- Time stamps --------------------------------------------------------------------

void TFileTimestamps::Reset()
{
    Valid = false;
    CreationTime = 0;
    LastAccessTime = 0;
    LastWriteTime = 0;
}

// The modification time also serves as the access time, as the caller supplies only two times.
void TFileTimestamps::SetTimeStamps(const QDateTime &CTime, const QDateTime &MTime)
{
    Valid = true;
    CreationTime = LocalDateTimeToFileTime(CTime);
    LastAccessTime = LocalDateTimeToFileTime(MTime);
    LastWriteTime = LastAccessTime;
}

TFileTime UnixToFileTime(int64_t Seconds, int64_t Nanoseconds)
{
    // Anything below 100 ns is dropped: 1 s and 250 ns become 10,000,002 units after the 1970
    // value.
    return Seconds * 10000000 + Nanoseconds / 100 + kUnixEpochFileTime;
}

TFileTime CurrentFileTime()
{
    return fromStamp(currentRealTime());
}

bool FileTimeToDateTime(TFileTime FileTime, QDateTime &DateTime)
{
    if (!validFileTime(FileTime)) {
        // DateTime is usable even on failure: it then holds the current time, and only the result
        // tells the difference.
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
    // Takes the date and clock fields as UTC whatever time zone DateTime carries; nothing is
    // converted. LocalDateTimeToFileTime reads the same fields as local time instead.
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

// Gives local time, and -1 if the file time is invalid or its year does not fit the DOS format.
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
    // Failure is 0 here, unlike the -1 of FileTimeToDosTime. No real date collides with it, since
    // day and month are at least 1.
    return t == -1 ? 0 : t;
}

int64_t DateTimeToUnixTime(const QDateTime &DateTime)
{
    if (!DateTime.isValid())
        return 0;
    const int64_t ms = QDateTime(DateTime.date(), DateTime.time(), Qt::UTC).toMSecsSinceEpoch();
    // Rounds to the nearest second, halves away from zero: 1499 ms gives 1, 1500 ms gives 2 and
    // -1500 ms gives -2. Negative values are mirrored because integer division truncates towards
    // zero.
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
}

int64_t FileTimeToUnixTime(TFileTime FileTime)
{
    QDateTime dt;
    // The result is ignored on purpose of the fallback: for an invalid file time dt holds the
    // current time, which is then what gets returned.
    FileTimeToDateTime(FileTime, dt);
    return DateTimeToUnixTime(dt);
}

// ---- Attributes and names ----------------------------------------------------------

uint32_t GetFileAttrData(const QString &FileName, TWin32FileAttributeData &Data, bool FollowLink)
{
    Data = TWin32FileAttributeData();
    FileStatus st;
    // Looks at the entry itself first, to learn whether it is a link. If its target cannot be
    // reached, the link's own data are kept and the call can still succeed.
    if (const uint32_t rc = fileStatus(FileName, false, st))
        return rc;
    bool follow = false;
    if (st.IsLink && FollowLink) {
        FileStatus target;
        if (fileStatus(FileName, true, target) == 0) {
            st = target;
            follow = true;
        }
    }
    uint32_t attr = 0;
    // Uses the same choice between link and target as the status, so that attributes, size and
    // times describe one object.
    if (const uint32_t rc = getWinFileAttributes(FileName, follow, attr))
        return rc;
    Data.dwFileAttributes = attr;
    Data.ftLastWriteTime = fromStamp(st.Write);
    Data.ftLastAccessTime = fromStamp(st.Access);
    // Not every file system records a birth time; the write time stands in for it.
    Data.ftCreationTime = st.HasBirth ? fromStamp(st.Birth) : Data.ftLastWriteTime;
    // Folders and other non-regular entries report size 0. The size is split in two: 5 GiB gives
    // high 1 and low 0x40000000.
    const uint64_t size = st.IsRegular ? uint64_t(st.Size) : 0;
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
    FileStatus st;
    if (statFile(Path, false, st) != 0 || !st.IsLink)
        return false;
    return resolvedPath(Path, Target);
}

bool GetFileNameFromHandle(int Handle, QString &Name)
{
    Name.clear();
    return pathOfHandle(Handle, Name);
}

QString DevicePathToDrivePath(const QString &Path)
{
    return Path.startsWith(QLatin1Char('/')) ? Path : QString();
}

uint32_t SetClearFileAttr(const QString &FileName, uint32_t Attr, bool Clear, bool FollowLink)
{
    uint32_t old = 0;
    // Any failure to read the attributes is reported as a missing file, whatever its real cause.
    if (getWinFileAttributes(FileName, FollowLink, old) != 0)
        return ERROR_FILE_NOT_FOUND;
    uint32_t wanted = Clear ? (old & ~Attr) : (old | Attr);
    // FILE_ATTRIBUTE_NORMAL means that no other attribute is set, so it must go when one is added:
    // setting 0x01 on 0x80 gives 0x01, not 0x81.
    if (Attr != FILE_ATTRIBUTE_NORMAL && !Clear)
        wanted &= ~uint32_t(FILE_ATTRIBUTE_NORMAL);
    if (wanted == old)
        return 0;
    return setWinFileAttributes(FileName, wanted, FollowLink);
}

int64_t FindDataSize(const TWin32FindData &FindData)
{
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined. High 1 and low
    // 0 give 4,294,967,296.
    return int64_t(uint64_t(FindData.nFileSizeHigh) << 32 | FindData.nFileSizeLow);
}

// ---- Time setters --------------------------------------------------------------------------

uint32_t SetFileModTime(const QString &FileName, TFileTime FileTime, bool CheckTime)
{
    if (CheckTime)
        FileTime = checkedTime(FileTime);
    return setFileTimes(FileName, nullptr, toStamp(FileTime), true);
}

uint32_t SetFileTimestamps(const QString &FileName, const TFileTimestamps &Timestamps, bool CheckTime,
                           bool AllTimes, bool FollowLink)
{
    // Works on a copy, so the caller's record keeps its times. A record that is not Valid stands
    // for the current time, even without CheckTime.
    TFileTimestamps ts = Timestamps;
    if (!ts.Valid) {
        const TFileTime now = CurrentFileTime();
        ts.CreationTime = ts.LastAccessTime = ts.LastWriteTime = now;
    } else if (CheckTime) {
        ts.CreationTime = checkedTime(ts.CreationTime);
        ts.LastAccessTime = checkedTime(ts.LastAccessTime);
        ts.LastWriteTime = checkedTime(ts.LastWriteTime);
    }
    const FileStamp access = toStamp(ts.LastAccessTime);
    // Only the access and write times are handed over, the former only with AllTimes; CreationTime
    // does not reach the file.
    return setFileTimes(FileName, AllTimes ? &access : nullptr, toStamp(ts.LastWriteTime), FollowLink);
}

// ---- Copying and other file operations -------------------------------------------------------

namespace {

size_t bufferSize(int BufSize)
{
    return BufSize > 0 ? size_t(BufSize) : size_t(65536);
}

} // namespace

// Returns 0 or the first error number. After a failure, whatever was already written stays in
// Dest.
uint32_t CopyFileData(const QString &Source, const QString &Dest, int BufSize)
{
    // The same file under another name (a link, "./x" and "x"): copying it
    // onto itself would truncate it.
    if (Source == Dest || isSameFile(Source, Dest))
        return 0;
    std::unique_ptr<TExtFileStream> src, dst;
    try {
        // The source is opened first, so that a missing or unreadable one fails before fmCreate
        // empties the destination.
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
            // A short write without an error number is taken as a full disk.
            if (written < n)
                return ERROR_DISK_FULL;
        }
    } while (n == qint64(size));
    // Closing may report a write error that showed up late; leaving it to the destructor would
    // lose it.
    return dst->CloseChecked();
}

// Copies data, write time and attributes, and throws ECopyError on failure. A negative Attr means
// the attributes of Source; other values are used as given.
void CopyFileAttr(const QString &Source, const QString &Dest, int Attr, int BufSize)
{
    if (Source == Dest)
        return;
    FileStatus st;
    if (Dest.isEmpty() || statFile(Source, true, st) != 0 || st.IsDir)
        throw ECopyError(_("File not found: \"%s\""), {Source}, ERROR_FILE_NOT_FOUND);
    // Another name of the same file: nothing to copy (and nothing to lose).
    if (isSameFile(Source, Dest))
        return;

    // Read before the copying starts, so it is the time Source had at that point.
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
    FileStatus dstStat;
    if (statFile(Dest, false, dstStat) == 0) {
        // Plain archive attributes replace those of an existing destination, such as read-only,
        // which could prevent opening it for writing.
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
    // A read that does not fill the buffer ends the loop. With 131,072 bytes and a buffer of
    // 65,536, two full reads are followed by an empty one that ends it.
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
    // The destination must be closed before its time is set, as later writes would change the time
    // again.
    if (const uint32_t rc = dst->CloseChecked())
        throw ECopyError(_("Error writing to \"%s\""), {Dest}, rc);
    dst.reset();
    buffer = std::vector<char>();

    if (const uint32_t rc = SetFileModTime(Dest, sourceTime, true))
        throw ECopyError(_("Error setting timestamps of \"%s\""), {Dest}, rc);
    // Comes last, so that a read-only attribute is not yet in force while data and time are being
    // written.
    if (const uint32_t rc = setWinFileAttributes(Dest, attributes, true))
        throw ECopyError(_("Error setting attributes of \"%s\""), {Dest}, rc);
}

uint32_t CopyFileAcl(const QString &Source, const QString &Dest)
{
    return copyFilePermissions(Source, Dest);
}

uint32_t CopyAlternateStreams(const QString &Source, const QString &Dest)
{
    Q_UNUSED(Dest);
    // Linux files have one data stream only: the enumeration of named
    // streams ends at once (38), which counts as success.
    FileStatus st;
    // The result therefore tells only whether Source, with links followed, can be looked up.
    return statFile(Source, true, st);
}

bool DeleteFileIfExists(const QString &FileName)
{
    return removeFileIfExists(FileName);
}

bool IsEmptyDir(const QString &Dir)
{
    return isEmptyFolder(Dir);
}

int GetDirDate(const QString &Dir)
{
    FileStatus st;
    if (statFile(Dir, true, st) != 0 || !st.IsDir)
        return -1;
    // Local time in DOS form, so a folder whose year lies outside 1980 to 2107 also gives -1.
    return FileTimeToDosTime(fromStamp(st.Write));
}

bool GetDirLocalTime(const QString &Dir, QDateTime &DateTime)
{
    FileStatus st;
    if (statFile(Dir, true, st) != 0 || !st.IsDir)
        return false;
    // DateTime is untouched when Dir is no folder, but set to the current time when the folder's
    // time is out of range; both return false.
    return FileTimeToLocalDateTime(fromStamp(st.Write), DateTime);
}
