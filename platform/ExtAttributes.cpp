/*
 * Reads and writes extended attributes and builds the Windows attribute bits of a file from three
 * sources: its type, its write permission bits and a decimal number in one user attribute.
 * getWinFileAttributes and setWinFileAttributes both stat the path first, treat a symbolic link as
 * a case of its own, and then get the stored bits through readStoredBits. Nothing is cached, and
 * the steps of a change are separate system calls, so a failure midway leaves the earlier ones in
 * effect.
 */
#include "platform/ExtAttributes.h"

#include "platform/ErrorCodes.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace platform {

namespace {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// ENODATA is picked out first because winErrorFromErrno has no case for it and would return the
// general error 1, hiding a missing attribute among real failures.
uint32_t xattrError(int err)
{
    if (err == ENODATA)
        return ERROR_EXTATTR_NOT_FOUND;
    return winErrorFromErrno(err);
}

uint32_t statPath(const QByteArray &p, bool followLink, struct stat &st)
{
    const int rc = followLink ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st);
    return rc == 0 ? 0 : winErrorFromErrno(errno);
}

// The stored bits a file has when it carries no attribute.
uint32_t defaultStoredBits(const struct stat &st)
{
    return S_ISDIR(st.st_mode) ? 0u : uint32_t(FILE_ATTRIBUTE_ARCHIVE);
}

uint32_t readStoredBits(const QString &path, bool followLink, const struct stat &st, uint32_t &bits)
{
    // Set before anything can return, so a missing attribute, a file system without attributes and
    // text that is no number all leave the default and count as success.
    bits = defaultStoredBits(st);
    if (S_ISLNK(st.st_mode))
        return 0; // user attributes cannot be kept on a link itself
    QByteArray value;
    const uint32_t rc = readExtAttribute(path, kWinAttributesName, value, followLink);
    if (rc == ERROR_EXTATTR_NOT_FOUND || rc == ERROR_NOT_SUPPORTED)
        return 0;
    if (rc != 0)
        return rc;
    bool ok = false;
    const qulonglong v = value.trimmed().toULongLong(&ok);
    // The mask drops bits that are not kept here: a stored "55" (0x37) gives 0x26, without the
    // directory and read-only bits.
    if (ok)
        bits = uint32_t(v) & kStoredAttributeMask;
    return 0;
}

} // namespace

// The first attempt uses 256 bytes, which spares small values the size query. A value of 300 bytes
// fails with ERANGE, its size is asked for, and the second attempt reads it into 301 bytes. The
// value may grow between those two calls, hence the loop; after eight attempts it gives up. On
// failure the value is empty.
uint32_t readExtAttribute(const QString &path, const QByteArray &name, QByteArray &value, bool followLink)
{
    value.clear();
    const QByteArray p = nativePath(path);
    std::vector<char> buf(256);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t n = followLink ? ::getxattr(p.constData(), name.constData(), buf.data(), buf.size())
                                     : ::lgetxattr(p.constData(), name.constData(), buf.data(), buf.size());
        if (n >= 0) {
            value = QByteArray(buf.data(), qsizetype(n));
            return 0;
        }
        if (errno != ERANGE)
            return xattrError(errno);
        // The value grew or the buffer was too small: ask for its size.
        const ssize_t need = followLink ? ::getxattr(p.constData(), name.constData(), nullptr, 0)
                                        : ::lgetxattr(p.constData(), name.constData(), nullptr, 0);
        if (need < 0)
            return xattrError(errno);
        // The extra byte keeps the buffer from having size 0, with which getxattr would return the
        // length instead of the data.
        buf.resize(size_t(need) + 1);
    }
    return ERROR_INSUFFICIENT_BUFFER;
}

uint32_t writeExtAttribute(const QString &path, const QByteArray &name, const QByteArray &value, bool followLink)
{
    const QByteArray p = nativePath(path);
    // Flags of 0 create the attribute or replace an existing one.
    const int rc = followLink ? ::setxattr(p.constData(), name.constData(), value.constData(), size_t(value.size()), 0)
                              : ::lsetxattr(p.constData(), name.constData(), value.constData(), size_t(value.size()), 0);
    return rc == 0 ? 0 : xattrError(errno);
}

uint32_t removeExtAttribute(const QString &path, const QByteArray &name, bool followLink)
{
    const QByteArray p = nativePath(path);
    const int rc = followLink ? ::removexattr(p.constData(), name.constData())
                              : ::lremovexattr(p.constData(), name.constData());
    if (rc == 0 || errno == ENODATA)
        return 0;
    return xattrError(errno);
}

uint32_t listExtAttributes(const QString &path, QList<QByteArray> &names, bool followLink)
{
    names.clear();
    const QByteArray p = nativePath(path);
    std::vector<char> buf(1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t n = followLink ? ::listxattr(p.constData(), buf.data(), buf.size())
                                     : ::llistxattr(p.constData(), buf.data(), buf.size());
        if (n >= 0) {
            const char *s = buf.data();
            const char *end = s + n;
            // The names lie one after another, each ended by a zero byte: with "user.a" and
            // "user.b" n is 14 and s moves from 0 to 7 to 14.
            while (s < end) {
                const QByteArray name(s);
                if (!name.isEmpty())
                    names.append(name);
                s += name.size() + 1;
            }
            return 0;
        }
        if (errno == ENOTSUP)
            return 0; // no attributes at all
        if (errno != ERANGE)
            return winErrorFromErrno(errno);
        const ssize_t need = followLink ? ::listxattr(p.constData(), nullptr, 0) : ::llistxattr(p.constData(), nullptr, 0);
        if (need < 0)
            return winErrorFromErrno(errno);
        buf.resize(size_t(need) + 1);
    }
    return ERROR_INSUFFICIENT_BUFFER;
}

uint32_t getWinFileAttributes(const QString &path, bool followLink, uint32_t &attributes)
{
    // Stays in place on every failure, so a caller that looks only at the attributes can still
    // tell.
    attributes = INVALID_FILE_ATTRIBUTES;
    const QByteArray p = nativePath(path);
    struct stat st;
    if (const uint32_t rc = statPath(p, followLink, st))
        return rc;
    uint32_t result = 0;
    // Reached only when links are not followed, since stat never reports a link.
    if (S_ISLNK(st.st_mode)) {
        result = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
        struct stat target;
        // This stat follows the link. A link whose target is gone is no error; it just lacks the
        // directory bit.
        if (::stat(p.constData(), &target) == 0 && S_ISDIR(target.st_mode))
            result |= FILE_ATTRIBUTE_DIRECTORY;
        attributes = result;
        return 0;
    }
    uint32_t stored = 0;
    if (const uint32_t rc = readStoredBits(path, followLink, st, stored))
        return rc;
    result = stored;
    if (S_ISDIR(st.st_mode))
        result |= FILE_ATTRIBUTE_DIRECTORY;
    // Looks at the permission bits, not at what the caller may do, so the answer is the same for
    // root. Folders are covered too.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        result |= FILE_ATTRIBUTE_READONLY;
    // NORMAL stands only by itself, for instance for a writable file whose stored number is 0
    // because its archive bit was cleared.
    if (result == 0)
        result = FILE_ATTRIBUTE_NORMAL;
    attributes = result;
    return 0;
}

// Setting 0x23 on a new file of mode 0644 leaves 0x22 to store, which differs from the default
// 0x20, so "34" is written; then the mode becomes 0444.
uint32_t setWinFileAttributes(const QString &path, uint32_t attributes, bool followLink)
{
    const QByteArray p = nativePath(path);
    struct stat st;
    if (const uint32_t rc = statPath(p, followLink, st))
        return rc;
    if (S_ISLNK(st.st_mode)) {
        // A link itself keeps neither permissions nor user attributes; only
        // its own attributes (reparse point, archive) can be "set".
        const uint32_t wanted = attributes & (FILE_ATTRIBUTE_READONLY | kStoredAttributeMask);
        // Directory and reparse point are masked out, so giving a link back the 0x420 or 0x430
        // read from it succeeds without a change.
        return wanted == FILE_ATTRIBUTE_ARCHIVE ? 0u : uint32_t(ERROR_ACCESS_DENIED);
    }

    const bool wantReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const bool isReadOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    const uint32_t wantStored = attributes & kStoredAttributeMask;
    uint32_t stored = 0;
    if (const uint32_t rc = readStoredBits(path, followLink, st, stored))
        return rc;

    auto setMode = [&](mode_t mode) -> uint32_t {
        return ::chmod(p.constData(), mode) == 0 ? 0 : winErrorFromErrno(errno);
    };

    // Writing a user attribute needs write permission: make the file
    // writable first, take it away last.
    if (!wantReadOnly && isReadOnly) {
        // Only the owner gets write permission: 0444 becomes 0644. The mask 07777 drops the file
        // type and keeps the set-id and sticky bits.
        if (const uint32_t rc = setMode((st.st_mode & 07777) | S_IWUSR))
            return rc;
    }
    if (wantStored != stored) {
        uint32_t rc;
        if (wantStored == defaultStoredBits(st)) {
            rc = removeExtAttribute(path, kWinAttributesName, followLink);
            if (rc == ERROR_NOT_SUPPORTED)
                rc = 0;
        } else {
            rc = writeExtAttribute(path, kWinAttributesName, QByteArray::number(wantStored), followLink);
        }
        if (rc)
            return rc;
    }
    if (wantReadOnly && !isReadOnly) {
        // The mode from the first stat is still valid here, because the earlier chmod runs only
        // for a file that was read-only.
        if (const uint32_t rc = setMode((st.st_mode & 07777) & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)))
            return rc;
    }
    return 0;
}

} // namespace platform
