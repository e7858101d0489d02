#pragma once
// File streams and file helpers: the file stream whose open errors carry the
// file name and the system's message, the exception classes of file copying,
// time-stamp conversions and setters, attribute data, and the copy helpers.
//
// TSysErrorDevice: a QIODevice that remembers the Windows error number of its last failed
// read or write. The file tools hand streams around as QIODevice&; a copy
// loop that sees write() return -1 asks DeviceErrorCode() for the system's
// code, so that a full disk is reported as 112 and not as "some write error".
//
// Every device of the file tools that sits on the operating system (the file
// streams of FileUtils and ExtFileTools) derives from it, and so does the
// failing test double of the file-tool tests.

#include "foundation/ExtSysUtils.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <cstdint>

class TSysErrorDevice : public QIODevice
{
public:
    using QIODevice::QIODevice;

    // The Windows error number of the last read or write that failed; 0 when
    // the last read or write succeeded (a short read at the end is no error).
    uint32_t LastError() const { return m_lastError; }

protected:
    void SetLastError(uint32_t code) { m_lastError = code; }

private:
    uint32_t m_lastError = 0;
};

// The Windows error number behind the last failed read or write of Device:
// its own code for a TSysErrorDevice, 0 for devices that know none (a memory
// buffer, a foreign device).
inline uint32_t DeviceErrorCode(const QIODevice &device)
{
    if (auto *d = dynamic_cast<const TSysErrorDevice *>(&device))
        return d->LastError();
    return 0;
}

// ---- File modes of the file stream (the class library's values) ----------
// The low nibble is the access, the next the sharing (kept for callers; Linux
// has no share modes), 0xFF00 creates the file.
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmShareCompat = 0x0000;
constexpr uint32_t fmShareExclusive = 0x0010;
constexpr uint32_t fmShareDenyWrite = 0x0020;
constexpr uint32_t fmShareDenyRead = 0x0030;
constexpr uint32_t fmShareDenyNone = 0x0040;
constexpr uint32_t fmCreate = 0xFF00;

// ---- Exceptions -------------------------------------------------------------

// A failed open, create or copy; ErrorCode is the system error number.
class EExtFileStreamError : public platform::EStreamError
{
public:
    EExtFileStreamError(const QString &Msg, uint32_t Code) : platform::EStreamError(Msg, Code) {}
    // The resource text (already translated) formatted with Args.
    EExtFileStreamError(const QString &ResourceText, FormatArgs Args, uint32_t Code)
        : platform::EStreamError(TryFormat(ResourceText, Args), Code)
    {
    }
    uint32_t ErrorCode() const noexcept { return code(); }
};

// Raised by CopyFileAttr.
class ECopyError : public EExtFileStreamError
{
public:
    using EExtFileStreamError::EExtFileStreamError;
};

// ---- The file stream --------------------------------------------------------

// A file opened over a POSIX descriptor. Its own Read and Write report the
// system error number instead of raising; as a QIODevice it reads and writes
// unbuffered at its position and keeps the error of a failed call for
// DeviceErrorCode().
class TExtFileStream : public TSysErrorDevice
{
public:
    // Mode below fmCreate opens an existing file with that access; fmCreate
    // (the sharing bits in the low byte) creates or truncates it, with Rights
    // as permission bits (0: 0666, less the umask). Failure raises
    // EExtFileStreamError "Cannot open file "%s". %s" or "Cannot create file
    // "%s". %s" with the full path and the system's message. A folder cannot
    // be opened as a file (5).
    TExtFileStream(const QString &AFileName, uint32_t Mode, uint32_t Rights = 0);
    ~TExtFileStream() override;
    TExtFileStream(const TExtFileStream &) = delete;
    TExtFileStream &operator=(const TExtFileStream &) = delete;

    // 0, or the system error number (ReadCount/WriteCount are then -1).
    // Count bytes are transferred unless the end of the file comes first or
    // a failure stops the transfer.
    uint32_t Read(void *Buffer, qint64 Count, qint64 &ReadCount);
    uint32_t Write(const void *Buffer, qint64 Count, qint64 &WriteCount);

    const QString &FileName() const { return FFileName; }
    int Handle() const { return FHandle; }

    // Writes the file's buffers to the disk: 0 or the system error number.
    uint32_t FlushBuffers();
    // Cuts the file at Size: 0 or the system error number.
    uint32_t SetSize(qint64 Size);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    // Closes the file; a failure reported by the close is lost (see
    // CloseChecked).
    void close() override;
    // Closes the file: 0, or the system error number of a write that
    // failed only now (network file systems report them at the close).
    // Every writer calls it before it counts its file as written.
    uint32_t CloseChecked();

protected:
    // For descendants that open the file themselves: takes the open
    // descriptor AHandle with the device mode AMode.
    TExtFileStream(const QString &AFileName, int AHandle, QIODevice::OpenMode AMode);

    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    QString FFileName;
    int FHandle = -1;
    bool FRegular = false; // a regular file: a short read is its end
};

// ---- Time stamps --------------------------------------------------------------

// A system file time: 100-ns intervals since 1601-01-01 00:00 UTC.
using TFileTime = int64_t;
constexpr TFileTime ZeroFileTime = 0;

struct TFileTimestamps
{
    bool Valid = false;
    TFileTime CreationTime = 0;
    TFileTime LastAccessTime = 0;
    TFileTime LastWriteTime = 0;

    // Valid false, all times 0.
    void Reset();
    // Valid; creation time CTime, access and write time MTime (both local
    // date-times, stored as UTC).
    void SetTimeStamps(const QDateTime &CTime, const QDateTime &MTime);
};

// The file time of a Unix time in seconds and nanoseconds, and back.
TFileTime UnixToFileTime(int64_t Seconds, int64_t Nanoseconds = 0);

// Date-times: "no conversion" routines take and give the date and time
// fields as UTC; "local" ones convert from or to the local time zone.
// A file time that is no valid date (negative, or after the year 9999)
// gives DateTime := now (UTC) and false.
bool FileTimeToDateTime(TFileTime FileTime, QDateTime &DateTime);
bool FileTimeToLocalDateTime(TFileTime FileTime, QDateTime &DateTime);
TFileTime DateTimeToFileTime(const QDateTime &DateTime);
TFileTime LocalDateTimeToFileTime(const QDateTime &DateTime);
// The local DOS date and time (date in the high 16 bits), -1 when the time
// is outside 1980-2107 or no valid date.
int FileTimeToDosTime(TFileTime FileTime);
// The same without local conversion; 0 on failure.
int FileTimeToDosTimeUtc(TFileTime FileTime);
// Rounded seconds since 1970-01-01 00:00 of the date and time fields.
int64_t DateTimeToUnixTime(const QDateTime &DateTime);
// UTC seconds since 1970 of a file time (the gzip modification time).
int64_t FileTimeToUnixTime(TFileTime FileTime);
// The present time as a file time.
TFileTime CurrentFileTime();

// ---- Attributes and names ------------------------------------------------------

// The system's attribute data of a file.
struct TWin32FileAttributeData
{
    uint32_t dwFileAttributes = 0;
    TFileTime ftCreationTime = 0;
    TFileTime ftLastAccessTime = 0;
    TFileTime ftLastWriteTime = 0;
    uint32_t nFileSizeHigh = 0;
    uint32_t nFileSizeLow = 0;
};

// The system's find data of one directory entry.
struct TWin32FindData
{
    uint32_t dwFileAttributes = 0;
    TFileTime ftCreationTime = 0;
    TFileTime ftLastAccessTime = 0;
    TFileTime ftLastWriteTime = 0;
    uint32_t nFileSizeHigh = 0;
    uint32_t nFileSizeLow = 0;
    QString cFileName;
};

// Fills Data (attributes, times, size): 0 or the system error number. A
// symbolic link is read itself unless FollowLink is set and its target
// exists. The creation time is the birth time where the file system keeps
// one, else the modification time.
uint32_t GetFileAttrData(const QString &FileName, TWin32FileAttributeData &Data, bool FollowLink);
// The last-write time (following links); ZeroFileTime on failure.
TFileTime GetFileWriteTime(const QString &FileName);
// For a symbolic link: its final target as an absolute path (a relative
// target is taken against the link's folder). False for anything else.
bool GetLinkTarget(const QString &Path, QString &Target);
// The path of the file behind an open descriptor.
bool GetFileNameFromHandle(int Handle, QString &Name);
// Paths on Linux need no translation from a device form: an absolute path
// is returned as it is, anything else gives an empty text.
QString DevicePathToDrivePath(const QString &Path);
// Sets (or, with Clear, clears) the attribute bits Attr; writes only when
// they change. 2 when the attributes cannot be read, else 0 or the system
// error number.
uint32_t SetClearFileAttr(const QString &FileName, uint32_t Attr, bool Clear, bool FollowLink);
// The 64-bit size of a find-data record.
int64_t FindDataSize(const TWin32FindData &FindData);

// ---- Time setters ------------------------------------------------------------------

// Sets the last-write time only. With CheckTime a time that is no valid date
// or lies more than a day after now becomes now. 0 or the system error number.
uint32_t SetFileModTime(const QString &FileName, TFileTime FileTime, bool CheckTime);
// Sets the time stamps of a file or folder: all times now when the record is
// not Valid; with CheckTime invalid or future times become now; with AllTimes
// access and write time (Linux keeps no settable creation time), otherwise
// the write time only. Without FollowLink a link's own times are set.
uint32_t SetFileTimestamps(const QString &FileName, const TFileTimestamps &Timestamps, bool CheckTime,
                           bool AllTimes, bool FollowLink);

// ---- Copying and other file operations ------------------------------------------------

// Copies the data of Source to Dest in blocks of BufSize. Nothing happens
// when both names are the same file (same device and inode). 0 or the system
// error number; a write that takes fewer bytes than given gives 112.
uint32_t CopyFileData(const QString &Source, const QString &Dest, int BufSize);
// Copies a file with its last-write time and attributes (Attr < 0: those of
// the source); raises ECopyError on failure.
void CopyFileAttr(const QString &Source, const QString &Dest, int Attr, int BufSize);
// Copies the permissions (mode bits and POSIX access control lists) of
// Source to Dest: 0 or the system error number.
uint32_t CopyFileAcl(const QString &Source, const QString &Dest);
// Copies the named streams of Source to Dest. Linux files have none: the
// enumeration ends at once with 38, which counts as success; 0 or the first
// failing code (2 for a missing source).
uint32_t CopyAlternateStreams(const QString &Source, const QString &Dest);
// True when the file does not exist or was deleted.
bool DeleteFileIfExists(const QString &FileName);
// True when Dir holds no entry (also when it does not exist).
bool IsEmptyDir(const QString &Dir);
// The packed local DOS date and time of a folder's last-write time, -1 when
// Dir is no folder.
int GetDirDate(const QString &Dir);
bool GetDirLocalTime(const QString &Dir, QDateTime &DateTime);
