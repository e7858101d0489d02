#include "platform/FileOperations.h"

#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

uint32_t codeFromErrno(int err)
{
    const uint32_t code = winErrorFromErrno(err);
    return code == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : code;
}

uint32_t codeFrom(const std::error_code &ec) { return codeFromErrno(ec.value()); }

// The path without trailing delimiters ("/" stays), as bytes for the kernel.
std::string nativePath(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QFile::encodeName(p).toStdString();
}

// Windows tells a missing file (2) from a missing folder on the way (3).
uint32_t missingCode(const fs::path &path)
{
    std::error_code ec;
    const fs::path parent = path.parent_path();
    if (parent.empty() || fs::is_directory(parent, ec))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// The status of `path` itself (links not followed); 0 or the error.
uint32_t statusOf(const fs::path &path, fs::file_status &status)
{
    std::error_code ec;
    status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return missingCode(path);
    if (ec)
        return codeFrom(ec);
    return 0;
}

bool isRealDirectory(const fs::file_status &status) { return status.type() == fs::file_type::directory; }

// True when `dest` is `source` itself or lies inside it (after resolving
// links), where a copy or move would never end or would destroy the source.
bool destInsideSource(const fs::path &source, const fs::path &dest)
{
    std::error_code ec;
    const fs::path s = fs::canonical(source, ec);
    if (ec)
        return false;
    const fs::path d = fs::weakly_canonical(dest, ec);
    if (ec)
        return false;
    const std::string sp = s.string();
    const std::string dp = d.string();
    if (dp == sp)
        return true;
    const std::string prefix = sp.back() == '/' ? sp : sp + '/';
    return dp.compare(0, prefix.size(), prefix) == 0;
}

bool samePlace(const fs::path &source, const fs::path &dest)
{
    std::error_code ec;
    if (fs::absolute(source, ec).lexically_normal() == fs::absolute(dest, ec).lexically_normal())
        return true;
    return fs::exists(dest, ec) && fs::equivalent(source, dest, ec);
}

// Access and modification time of `st` onto an open file or a path.
void copyTimes(const struct stat &st, int fd)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
}

void copyTimes(const struct stat &st, const char *path)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
}

uint32_t createParentOf(const fs::path &dest)
{
    const fs::path parent = dest.parent_path();
    if (parent.empty())
        return 0;
    std::error_code ec;
    if (fs::is_directory(parent, ec))
        return 0;
    fs::create_directories(parent, ec);
    return ec ? codeFrom(ec) : 0;
}

// One file's content, mode and times into `dest`: written to a hidden
// temporary file beside it and renamed over it, so an existing file (also a
// read-only one) is replaced in one step and survives a failed copy.
uint32_t copyFileTo(const fs::path &source, const fs::path &dest)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return codeFromErrno(errno);
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        const int err = errno;
        ::close(in);
        return codeFromErrno(err);
    }
    const int err = replaceFileErrno(QFile::decodeName(QByteArray(dest.c_str())), [&](int out) {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (n == 0)
                break;
            ssize_t done = 0;
            while (done < n) {
                const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    return errno;
                }
                done += w;
            }
        }
        if (::fchmod(out, st.st_mode & 07777) != 0)
            return errno;
        copyTimes(st, out);
        return 0;
    });
    ::close(in);
    return err ? codeFromErrno(err) : 0;
}

uint32_t copyLinkTo(const fs::path &source, const fs::path &dest)
{
    std::error_code ec;
    const fs::path target = fs::read_symlink(source, ec);
    if (ec)
        return codeFrom(ec);
    const fs::file_status ds = fs::symlink_status(dest, ec);
    if (isRealDirectory(ds))
        return ERROR_FILE_EXISTS;
    if (fs::exists(ds) && !fs::remove(dest, ec))
        return codeFrom(ec);
    fs::create_symlink(target, dest, ec);
    return ec ? codeFrom(ec) : 0;
}

// The names in a folder, read completely before anything changes in it.
uint32_t listFolder(const fs::path &folder, std::vector<fs::path> &names)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename());
    return ec ? codeFrom(ec) : 0;
}

uint32_t copyTree(const fs::path &source, const fs::path &dest, bool followLink);

uint32_t copyDirectoryTo(const fs::path &source, const fs::path &dest)
{
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        return codeFromErrno(errno);
    std::error_code ec;
    const fs::file_status ds = fs::symlink_status(dest, ec);
    bool created = false;
    if (!fs::exists(ds)) {
        // Owner-writable while it is filled; the source's mode comes last.
        if (::mkdir(dest.c_str(), 0700) != 0)
            return codeFromErrno(errno);
        created = true;
    } else if (!isRealDirectory(ds)) {
        return ERROR_FILE_EXISTS;
    }
    std::vector<fs::path> children;
    if (const uint32_t r = listFolder(source, children))
        return r;
    for (const fs::path &child : children) {
        const uint32_t r = copyTree(source / child, dest / child, false);
        if (r)
            return r;
    }
    if (created) {
        if (::chmod(dest.c_str(), st.st_mode & 07777) != 0)
            return codeFromErrno(errno);
        copyTimes(st, dest.c_str());
    }
    return 0;
}

uint32_t copyTree(const fs::path &source, const fs::path &dest, bool followLink)
{
    std::error_code ec;
    const fs::file_status ss = followLink ? fs::status(source, ec) : fs::symlink_status(source, ec);
    if (ec)
        return ss.type() == fs::file_type::not_found ? missingCode(source) : codeFrom(ec);
    switch (ss.type()) {
    case fs::file_type::directory:
        return copyDirectoryTo(source, dest);
    case fs::file_type::regular: {
        const fs::file_status ds = fs::symlink_status(dest, ec);
        if (isRealDirectory(ds))
            return ERROR_FILE_EXISTS;
        return copyFileTo(source, dest);
    }
    case fs::file_type::symlink:
        return copyLinkTo(source, dest);
    default:
        // Pipes, sockets and devices hold no data to copy.
        return 0;
    }
}

uint32_t checkedPaths(const QString &source, const QString &dest, fs::path &s, fs::path &d)
{
    if (source.isEmpty() || dest.isEmpty())
        return ERROR_INVALID_PARAMETER;
    s = nativePath(source);
    d = nativePath(dest);
    return 0;
}

} // namespace

uint32_t copyItem(const QString &source, const QString &dest)
{
    fs::path s, d;
    if (const uint32_t r = checkedPaths(source, dest, s, d))
        return r;
    std::error_code ec;
    const fs::file_status ss = fs::status(s, ec);
    if (ss.type() == fs::file_type::not_found) {
        // A dangling link is found, but has nothing to copy.
        fs::file_status ls;
        if (const uint32_t r = statusOf(s, ls))
            return r;
        return ERROR_FILE_NOT_FOUND;
    }
    if (ec)
        return codeFrom(ec);
    if (fs::is_directory(ss) ? destInsideSource(s, d) : samePlace(s, d))
        return ERROR_INVALID_PARAMETER;
    if (const uint32_t r = createParentOf(d))
        return r;
    return copyTree(s, d, true);
}

uint32_t moveItem(const QString &source, const QString &dest)
{
    fs::path s, d;
    if (const uint32_t r = checkedPaths(source, dest, s, d))
        return r;
    if (isRootFolder(source))
        return ERROR_ACCESS_DENIED;
    fs::file_status ss;
    if (const uint32_t r = statusOf(s, ss))
        return r;
    const bool sourceIsDir = isRealDirectory(ss);
    if (sourceIsDir ? destInsideSource(s, d) : samePlace(s, d))
        return ERROR_INVALID_PARAMETER;
    if (const uint32_t r = createParentOf(d))
        return r;

    std::error_code ec;
    const fs::file_status ds = fs::symlink_status(d, ec);
    const bool destExists = fs::exists(ds);
    if (destExists && sourceIsDir != isRealDirectory(ds))
        return ERROR_FILE_EXISTS;

    if (::rename(s.c_str(), d.c_str()) == 0)
        return 0;
    const int err = errno;
    if (sourceIsDir && destExists && (err == ENOTEMPTY || err == EEXIST || err == EXDEV)) {
        // Merge into the folder that is there already, entry by entry.
        std::vector<fs::path> children;
        if (const uint32_t r = listFolder(s, children))
            return r;
        for (const fs::path &child : children) {
            const uint32_t r = moveItem(QFile::decodeName((s / child).c_str()),
                                        QFile::decodeName((d / child).c_str()));
            if (r)
                return r;
        }
        if (::rmdir(s.c_str()) != 0)
            return codeFromErrno(errno);
        return 0;
    }
    if (err != EXDEV)
        return codeFromErrno(err);

    // Another file system: copy, then delete the source. A failed copy into
    // a new place is taken back, so nothing is left half-moved.
    const uint32_t r = copyTree(s, d, false);
    if (r) {
        if (!destExists)
            fs::remove_all(d, ec);
        return r;
    }
    fs::remove_all(s, ec);
    return ec ? codeFrom(ec) : 0;
}

namespace {

// The item that deleting or trashing may remove: it must exist, and the
// root folder is never one.
uint32_t removableItem(const QString &path, fs::path &p)
{
    if (path.isEmpty())
        return ERROR_INVALID_PARAMETER;
    p = nativePath(path);
    if (isRootFolder(path))
        return ERROR_ACCESS_DENIED;
    fs::file_status st;
    return statusOf(p, st);
}

} // namespace

bool isRootFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(nativePath(path)), ec);
    if (ec)
        return true;  // unknown where it leads: treat it as the root
    // The last name stays as it is (a link is removed itself), unless it is
    // "." or "..", which name the folders above it.
    const fs::path name = p.filename();
    fs::path real;
    if (name.empty() || name == "." || name == "..")
        real = fs::weakly_canonical(p, ec);
    else
        real = fs::weakly_canonical(p.parent_path(), ec) / name;
    if (ec)
        real = p.lexically_normal();
    real = real.lexically_normal();
    return real.relative_path().empty();
}

uint32_t deleteItem(const QString &path)
{
    fs::path p;
    if (const uint32_t r = removableItem(path, p))
        return r;
    std::error_code ec;
    fs::remove_all(p, ec);
    return ec ? codeFrom(ec) : 0;
}

uint32_t trashItem(const QString &path)
{
    fs::path p;
    if (const uint32_t r = removableItem(path, p))
        return r;
    errno = 0;
    if (QFile::moveToTrash(QFile::decodeName(p.c_str())))
        return 0;
    return errno ? codeFromErrno(errno) : ERROR_ACCESS_DENIED;
}

void refreshDesktop() {}

} // namespace platform
