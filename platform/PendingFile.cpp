#include "platform/PendingFile.h"

#include "platform/ErrorCodes.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

constexpr int kNameLetters = 6;
const QString kSuffix = QStringLiteral(".tmp");

QByteArray native(const QString &APath)
{
    return QFile::encodeName(APath);
}

QString joined(const QString &AFolder, const QString &AName)
{
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder + AName : AFolder + QLatin1Char('/') + AName;
}

QString randomName(const QString &APrefix)
{
    static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString name = APrefix;
    quint64 value = QRandomGenerator::global()->generate64();
    for (int i = 0; i < kNameLetters; ++i) {
        name += QLatin1Char(letters[value % 36]);
        value /= 36;
    }
    return name + kSuffix;
}

QString procPath(int AFd)
{
    return QStringLiteral("/proc/self/fd/") + QString::number(AFd);
}

// The mode a new file gets from open with 0666: 0666 less the umask, read
// once (the umask itself cannot be read without changing it for a moment,
// which other threads creating files would see).
mode_t newFileMode()
{
    static const mode_t mode = [] {
        mode_t mask = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        mask = mode_t(value & 0777);
                    break;
                }
            }
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

bool before(const struct timespec &A, const FileStamp &B)
{
    return A.tv_sec < B.Sec || (A.tv_sec == B.Sec && A.tv_nsec < B.Nsec);
}

struct Candidate
{
    QString name;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool held = false;
};

// Marks the candidates that some process has open, through any handle but
// the ones this search opened itself. Processes whose handles cannot be
// read (another user's) are passed over.
void markHeld(std::vector<Candidate> &ACandidates)
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return;
    const pid_t self = ::getpid();
    while (const dirent *p = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const QByteArray fdDir = "/proc/" + QByteArray(p->d_name) + "/fd";
        const int dirFd = ::open(fdDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        DIR *fds = ::fdopendir(dirFd);
        if (!fds) {
            ::close(dirFd);
            continue;
        }
        while (const dirent *f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            if (pid == self) {
                const int fd = std::atoi(f->d_name);
                bool own = fd == dirFd;
                for (const Candidate &c : ACandidates)
                    own = own || c.fd == fd;
                if (own)
                    continue;
            }
            struct stat st;
            if (::fstatat(dirFd, f->d_name, &st, 0) != 0)
                continue;
            for (Candidate &c : ACandidates) {
                if (st.st_dev == c.device && st.st_ino == c.inode)
                    c.held = true;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
}

} // namespace

PendingFile::~PendingFile()
{
    discard();
}

void PendingFile::discard()
{
    if (!m_name.isEmpty())
        ::unlink(native(joined(m_folder, m_name)).constData());
    m_name.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

uint32_t PendingFile::create(const QString &AFolder, const QString &APrefix, bool ANamed)
{
    discard();
    m_folder = AFolder;
    m_prefix = APrefix;
    // The writer and the link reach an unnamed file through its handle's
    // name in /proc; without /proc such a file could never be given a name.
    static const bool procFds = ::access("/proc/self/fd", F_OK) == 0;
    if (!ANamed && procFds) {
        // Nobody else can reach it, so it may have the mode of a new file
        // at once, unless that mode would keep its writer out.
        m_mode = (newFileMode() & S_IWUSR) ? newFileMode() : 0600;
        const int fd = ::open(native(AFolder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t(m_mode));
        if (fd >= 0) {
            m_fd = fd;
            return 0;
        }
    }
    m_mode = 0600;
    uint32_t code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString name = randomName(APrefix);
        const int fd = ::open(native(joined(AFolder, name)).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_name = name;
            // Held while it lives: a run that clears away leftovers leaves
            // a locked one alone.
            ::flock(m_fd, LOCK_EX | LOCK_NB);
            return 0;
        }
        code = lastWinError();
        if (errno != EEXIST)
            break;
    }
    return code;
}

QString PendingFile::writePath() const
{
    if (!m_name.isEmpty())
        return joined(m_folder, m_name);
    return m_fd < 0 ? QString() : procPath(m_fd);
}

uint32_t PendingFile::giveName()
{
    // Held while it has a name: a run that clears away leftovers leaves a
    // locked one alone.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    const QByteArray from = native(procPath(m_fd));
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString name = randomName(m_prefix);
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, native(joined(m_folder, name)).constData(), AT_SYMLINK_FOLLOW)
            == 0) {
            m_name = name;
            return 0;
        }
        if (errno != EEXIST)
            return lastWinError();
    }
    return ERROR_FILE_EXISTS;
}

uint32_t PendingFile::setMode(uint32_t AMode)
{
    if (AMode == m_mode)
        return 0;
    if (::fchmod(m_fd, mode_t(AMode)) == 0) {
        m_mode = AMode;
        return 0;
    }
    // A file system that keeps no modes of its own (FAT, many network
    // shares) gives every file the mount's: the copy is no worse for it.
    return errno == EPERM || errno == EOPNOTSUPP ? 0 : lastWinError();
}

void PendingFile::reserve(const QString &AFolder, const QString &APrefix)
{
    discard();
    m_folder = AFolder;
    m_prefix = APrefix;
    m_name = randomName(APrefix);
}

uint32_t PendingFile::place(const QString &ATarget)
{
    const QByteArray target = native(ATarget);
    // A new target first, in one step that fails where the target exists:
    // the common case costs no look at the target.
    if (m_fd < 0 && !m_name.isEmpty()) {
        // A reserved name: its writer has made the file, as a new file is.
        const QByteArray path = native(joined(m_folder, m_name));
        if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
            m_name.clear();
            return 0;
        }
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
            return lastWinError();
        m_fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat own;
        if (m_fd < 0 || ::fstat(m_fd, &own) != 0)
            return lastWinError();
        m_mode = own.st_mode & 07777;
    } else if (m_fd >= 0 && m_name.isEmpty()) {
        if (const uint32_t code = setMode(newFileMode()))
            return code;
        if (::linkat(AT_FDCWD, native(procPath(m_fd)).constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0) {
            ::close(m_fd);
            m_fd = -1;
            return 0;
        }
        if (errno != EEXIST)
            return lastWinError();
    }
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    // Replacing a file (or, where the file system cannot rename without
    // replacing, perhaps a new one).
    struct stat old;
    if (::stat(target.constData(), &old) == 0) {
        struct stat own;
        if (::fstat(m_fd, &own) != 0)
            return lastWinError();
        // The owner first: a change of owner clears the set-id bits, which
        // come back below only for the owner they were meant for.
        if (own.st_uid != old.st_uid || own.st_gid != old.st_gid) {
            if (::fchown(m_fd, old.st_uid, old.st_gid) != 0 && own.st_gid != old.st_gid)
                (void)::fchown(m_fd, uid_t(-1), old.st_gid);
            ::fstat(m_fd, &own);
            m_mode = own.st_mode & 07777;
        }
        mode_t mode = old.st_mode & 0777;
        if (own.st_uid == old.st_uid && own.st_gid == old.st_gid)
            mode |= old.st_mode & 07000;
        if (const uint32_t code = setMode(mode))
            return code;
    } else if (const uint32_t code = setMode(newFileMode())) {
        return code;
    }
    if (m_name.isEmpty()) {
        if (const uint32_t code = giveName())
            return code;
    }
    if (::rename(native(joined(m_folder, m_name)).constData(), target.constData()) != 0)
        return lastWinError();
    m_name.clear();
    ::close(m_fd);
    m_fd = -1;
    return 0;
}

bool isPendingFileName(const QString &AName, const QString &APrefix)
{
    if (AName.size() != APrefix.size() + kNameLetters + kSuffix.size() || !AName.startsWith(APrefix)
        || !AName.endsWith(kSuffix))
        return false;
    for (qsizetype i = APrefix.size(); i < APrefix.size() + kNameLetters; ++i) {
        const QChar c = AName.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    }
    return true;
}

QStringList removeStalePendingFiles(const QString &AFolder, const QString &APrefix, const QSet<QString> &ANames,
                                    const FileStamp &ABefore)
{
    std::vector<Candidate> candidates;
    for (const QString &name : ANames) {
        if (!isPendingFileName(name, APrefix))
            continue;
        const int fd = ::open(native(joined(AFolder, name)).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // A writer's file changes its status at least when it is created
        // and when it is given its time stamps; a lock or an open handle
        // tells one that is still being written.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !before(st.st_ctim, ABefore)
            || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        candidates.push_back({name, fd, st.st_dev, st.st_ino, false});
    }
    QStringList removed;
    if (candidates.empty())
        return removed;
    markHeld(candidates);
    for (const Candidate &c : candidates) {
        const QByteArray path = native(joined(AFolder, c.name));
        struct stat now;
        // Only the file looked at: a name taken by another file meanwhile
        // stays.
        if (!c.held && ::lstat(path.constData(), &now) == 0 && now.st_dev == c.device && now.st_ino == c.inode
            && ::unlink(path.constData()) == 0)
            removed.append(c.name);
        ::close(c.fd);
    }
    return removed;
}

} // namespace platform
