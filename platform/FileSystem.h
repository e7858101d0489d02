#pragma once
// The file tools' system calls, in one place: opening, reading, writing
// and sizing files through their handles, a file's status and times, its
// permissions and access lists, renaming without replacing, deleting,
// creating a copy's destination and unique temporary files, telling whether
// two names are the same file, copying a range inside the kernel and writing
// at a position. Failures come back as Windows error numbers (ErrorCodes),
// never as errno.

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

namespace platform {

// Opens AName for writing only: created, or replaced when AOverwrite (else
// an existing file fails with ERROR_FILE_EXISTS). AWriteThrough writes each
// block to the disk before returning. 0 and the handle in AHandle, or the
// error number. (A handle that only writes has no read-ahead to announce.)
uint32_t openFileForWrite(const QString &AName, bool AOverwrite, bool AWriteThrough, int &AHandle);

// Tells the system that AHandle is read from start to end (read-ahead).
void adviseSequential(int AHandle);

// A new, empty file in ADir under a unique name beginning with APrefix and
// ending in ".tmp", created exclusively (a name that exists, perhaps
// planted as a link, is never opened) for reading and writing, and removed
// from the folder at once, so that it vanishes with its handle, also after
// a crash. 0 with AHandle and the name it had in AName, or the error number
// (AName then holds the last name tried).
uint32_t createUnlinkedTempFile(const QString &ADir, const QString &APrefix, int &AHandle, QString &AName);

// The identity of a file (device and inode); Valid false when it could not
// be read.
struct FileIdentity
{
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool Valid = false;
    bool operator==(const FileIdentity &) const = default;
};
FileIdentity fileIdentity(int AHandle);
FileIdentity fileIdentity(const QString &AName);

// True when both names lead to the same file (device and inode).
bool isSameFile(const QString &A, const QString &B);
// True when the open file AHandle is the file named AName.
bool isSameFile(int AHandle, const QString &AName);

// Copies up to ACount bytes from AIn to AOut at their positions inside the
// kernel: the count copied, 0 at the end of AIn or where the kernel cannot
// copy this way (the caller then copies through a buffer).
int64_t copyFileRange(int AIn, int AOut, int64_t ACount);

// Writes ACount bytes at APosition without moving the file position: 0, or
// the error number (ERROR_DISK_FULL for a write that took fewer bytes).
uint32_t writeAt(int AHandle, const void *AData, int64_t ACount, int64_t APosition);

// ---- Status and times ----

// A point in time as the system keeps it: seconds and nanoseconds since
// 1970-01-01 00:00 UTC.
struct FileStamp
{
    int64_t Sec = 0;
    int64_t Nsec = 0;
};

// The system's clock now.
FileStamp currentRealTime();

struct FileStatus
{
    bool IsDir = false;
    bool IsLink = false;
    bool IsRegular = false;
    uint32_t Mode = 0; // permission, set-id and sticky bits
    int64_t Size = 0;
    FileStamp Access;
    FileStamp Write;
    FileStamp Birth;
    bool HasBirth = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
};

// The status of AName (of a link itself unless AFollowLink): 0 or the error.
uint32_t fileStatus(const QString &AName, bool AFollowLink, FileStatus &AStatus);

// One entry of a folder: its name and its status (links followed), or in
// StatusError why the status could not be read (a link that leads
// nowhere); IsDir is then false.
struct FolderEntry
{
    QString Name;
    FileStatus Status;
    uint32_t StatusError = 0;
};

// The entries of the folder AName without "." and "..", in the order the
// folder gives them, each with one status read relative to the open folder
// (no path is looked up twice). 0, or the error of opening or reading the
// folder (AEntries then holds what was read).
uint32_t listFolder(const QString &AName, QList<FolderEntry> &AEntries);

// Sets the modification time of AName and, when AAccess is given, its
// access time (else that stays). 0 or the error.
uint32_t setFileTimes(const QString &AName, const FileStamp *AAccess, const FileStamp &AWrite, bool AFollowLink);

// The path a link finally leads to (realpath); false when it cannot be resolved.
bool resolvedPath(const QString &APath, QString &AResolved);
// The name of the file open as AHandle; false when unknown.
bool pathOfHandle(int AHandle, QString &AName);

// Gives ADest the mode bits of ASource, then its access list, and for
// folders its default list. A file system without access lists counts as
// success. 0 or the error.
uint32_t copyFilePermissions(const QString &ASource, const QString &ADest);

// ---- Handles ----

enum class FileAccess { Read, Write, ReadWrite };

// Opens AName. ACreate: created or emptied, for reading and writing, with
// ARights (0: 0666 less the umask). A folder is refused
// (ERROR_ACCESS_DENIED). 0 with AHandle and whether it is a regular file,
// or the error.
uint32_t openFile(const QString &AName, FileAccess AAccess, bool ACreate, uint32_t ARights, int &AHandle,
                  bool &AIsRegular);
// Closes the handle: 0, or the error the close reported (a network file
// system may report a failed write only here). The handle is gone either way.
uint32_t closeFile(int AHandle);

// Tests: while it lives, every closeFile closes the handle and then reports
// ACode, as a network file system reports a write that failed late.
class ScopedCloseFailure
{
public:
    explicit ScopedCloseFailure(uint32_t ACode);
    ~ScopedCloseFailure();
    ScopedCloseFailure(const ScopedCloseFailure &) = delete;
    ScopedCloseFailure &operator=(const ScopedCloseFailure &) = delete;

private:
    uint32_t m_previous;
};
// The size of the open file, -1 when it cannot be read.
int64_t fileSizeOf(int AHandle);
uint32_t seekFile(int AHandle, int64_t APosition);
// Reads up to ACount bytes: the count read (fewer only at the end of the
// file), or -1 with AError. For a regular file a read that came short is
// its end, which then costs no further read.
int64_t readFile(int AHandle, void *AData, int64_t ACount, bool ARegular, uint32_t &AError);
// Writes ACount bytes: the count written (fewer when the disk is full,
// AError then ERROR_DISK_FULL), or -1 with AError.
int64_t writeFile(int AHandle, const void *AData, int64_t ACount, uint32_t &AError);
uint32_t syncFile(int AHandle);
uint32_t truncateFile(int AHandle, int64_t ASize);

// ---- Names ----

// The number for a move that would have to cross file systems.
constexpr uint32_t kErrorNotSameDevice = 17;

// Renames AFrom to ATo unless ATo exists (ERROR_ALREADY_EXISTS); another
// file system gives kErrorNotSameDevice. 0 or the error.
uint32_t renameNoReplace(const QString &AFrom, const QString &ATo);
// Removes the name AName: 0 or the error.
uint32_t removeFile(const QString &AName);
// Removes the file (or link) AName: true when it is gone or was never
// there; false for a folder or when removing fails.
bool removeFileIfExists(const QString &AName);
// True when the folder holds nothing (or cannot be read).
bool isEmptyFolder(const QString &AName);
// The names in folder AName (without "." and ".."), by one listing and no
// status of any entry: false when the folder cannot be read.
bool folderEntryNames(const QString &AName, QSet<QString> &ANames);

// Replaces AFileName in one step: AFill writes the new content into a new,
// hidden file beside it (".<name>.<random>.tmp", mode 0666 less the umask) and
// gives 0 or an errno; the new file is then closed and renamed over
// AFileName. On any failure the new file is removed and AFileName stays as
// it was, so a reader sees the old or the new content, never a part.
// Returns 0 or the errno of the failure.
int replaceFileErrno(const QString &AFileName, const std::function<int(int AHandle)> &AFill);

} // namespace platform
