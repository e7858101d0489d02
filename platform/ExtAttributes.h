#pragma once
// Extended attributes of files, and the Windows file attributes kept in them.
//
// Linux knows no hidden, system or archive attribute. So that files read
// back the same and the archive-bit rules of the backup tools work, these
// bits are kept as decimal text in the user extended attribute
// "user.karvel.attributes". Read-only is not stored there: a file is
// read-only when none of its write permission bits is set. Directory and
// reparse point (symbolic link) come from the file's type.
//
// A file without "user.karvel.attributes" counts as "archive" (a regular
// file that was never backed up), a folder as having no stored bits.
//
// Results are Windows error numbers (0 success), errno mapped through
// winErrorFromErrno; a file system without user extended attributes gives
// ERROR_NOT_SUPPORTED (50).

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace platform {

// Windows file attribute bits.
enum FileAttributeBits : uint32_t {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_HIDDEN = 0x2,
    FILE_ATTRIBUTE_SYSTEM = 0x4,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_ATTRIBUTE_TEMPORARY = 0x100,
    FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
    FILE_ATTRIBUTE_OFFLINE = 0x1000,
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000,
};
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// The extended attribute that keeps the Windows bits, and the bits it keeps.
inline constexpr char kWinAttributesName[] = "user.karvel.attributes";
constexpr uint32_t kStoredAttributeMask = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                                          | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE
                                          | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Result of readExtAttribute for a file that has no attribute of that name
// (the Windows number for "element not found").
constexpr uint32_t ERROR_EXTATTR_NOT_FOUND = 1168;

// Raw extended attributes. FollowLink false works on a symbolic link itself.
uint32_t readExtAttribute(const QString &path, const QByteArray &name, QByteArray &value, bool followLink = true);
uint32_t writeExtAttribute(const QString &path, const QByteArray &name, const QByteArray &value,
                           bool followLink = true);
// Removing an attribute that does not exist succeeds.
uint32_t removeExtAttribute(const QString &path, const QByteArray &name, bool followLink = true);
// Names of all extended attributes of the file (every namespace the caller
// may see).
uint32_t listExtAttributes(const QString &path, QList<QByteArray> &names, bool followLink = true);

// The Windows attributes of a file or folder. A symbolic link read without
// following gives FILE_ATTRIBUTE_REPARSE_POINT (with DIRECTORY when it points
// to a folder) and ARCHIVE.
uint32_t getWinFileAttributes(const QString &path, bool followLink, uint32_t &attributes);

// Gives a file the Windows attributes Attributes: READONLY removes every
// write permission bit (its absence gives the owner write permission back
// when no write bit is set), the stored bits go to user.karvel.attributes
// (removed when they are the default, so a file system without extended
// attributes takes the default). DIRECTORY, NORMAL and REPARSE_POINT are
// ignored. Only what differs from the present state is written.
uint32_t setWinFileAttributes(const QString &path, uint32_t attributes, bool followLink);

} // namespace platform
