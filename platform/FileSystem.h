#pragma once
// The system calls of the file tools on open files, in one place: creating
// a copy's destination and unique temporary files, telling whether two
// names (or an open file and a name) are the same file, copying a range
// inside the kernel and writing at a position. Failures come back as
// Windows error numbers (ErrorCodes), never as errno.

#include <QString>

#include <cstdint>

namespace platform {

// Opens AName for writing only: created, or replaced when AOverwrite (else
// an existing file fails with ERROR_FILE_EXISTS). AWriteThrough writes each
// block to the disk before returning; ASequential announces reading in
// order. 0 and the handle in AHandle, or the error number.
uint32_t openFileForWrite(const QString &AName, bool AOverwrite, bool AWriteThrough, bool ASequential,
                          int &AHandle);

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

} // namespace platform
