/*
 * Tells whether the mail client is in use by combining a scan of the process list with two tests
 * of the profile folder. Each test can only add a yes: whatever is missing or unreadable in the
 * folder counts as not locked, and the next test decides.
 */
#include "platform/MailClientLock.h"

#include "platform/Processes.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool mailClientProcessRunning()
{
    for (const ProcessInfo &p : processList()) {
        const QString name = p.exeName.toLower();
        if (name == QLatin1String("thunderbird") || name == QLatin1String("thunderbird-bin"))
            return true;
    }
    return false;
}

namespace {

// A link left by an ended client counts only while its pid is alive.
bool lockLinkNamesLiveProcess(const QString &dir)
{
    const QString target = QFile::symLinkTarget(QDir(dir).filePath(QStringLiteral("lock")));
    if (target.isEmpty())
        return false;
    // symLinkTarget makes the text absolute; the pid follows the last ":"
    // (with a "+" in front on current versions).
    const QString text = target.section(QLatin1Char('/'), -1);
    QString pidText = text.section(QLatin1Char(':'), -1);
    if (pidText.startsWith(QLatin1Char('+')))
        pidText.remove(0, 1);
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok);
    return ok && pid > 0 && processAlive(pid);
}

bool parentLockHeld(const QString &dir)
{
    const QByteArray name = QFile::encodeName(QDir(dir).filePath(QStringLiteral(".parentlock")));
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // F_GETLK sets no lock, it only asks whether this one could be set. A write lock conflicts
    // with read and write locks alike, and l_type turns to F_UNLCK when no other process is in the
    // way.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace

bool profileLockHeld(const QString &profileDir)
{
    if (profileDir.isEmpty())
        return false;
    return lockLinkNamesLiveProcess(profileDir) || parentLockHeld(profileDir);
}

bool mailClientRunning(const QString &profileDir)
{
    // The process scan comes first, so the folder is read only when no client process was found.
    return mailClientProcessRunning() || profileLockHeld(profileDir);
}

} // namespace platform
