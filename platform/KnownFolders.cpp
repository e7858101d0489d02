#include "platform/KnownFolders.h"

#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

QString cleaned(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return QDir::cleanPath(path);
}

// An XDG variable counts only when it holds an absolute path.
QString absoluteEnv(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty() || !value.startsWith(QLatin1Char('/')))
        return QString();
    return cleaned(value);
}

QString homeFolder()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        // A process started without HOME (cron, some services): the account's
        // home as the password database has it.
        if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = QString::fromLocal8Bit(pw->pw_dir);
    }
    return cleaned(home);
}

QString baseFolder(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = absoluteEnv(variable);
    if (!value.isEmpty())
        return value;
    const QString home = homeFolder();
    if (home.isEmpty())
        return QString();
    return cleaned(home + QLatin1Char('/') + fallbackBelowHome);
}

// XDG user folders: the variable itself when the session exported it (the
// desktops do, and so do our tests), else what user-dirs.dirs in the config
// home says, which QStandardPaths reads, falling back to ~/<Name>.
QString userFolder(const char *variable, QStandardPaths::StandardLocation location)
{
    QString value = qEnvironmentVariable(variable);
    // user-dirs.dirs writes "$HOME/..."; a variable copied from it unexpanded
    // still means the home folder.
    if (value.startsWith(QLatin1String("$HOME")))
        value = homeFolder() + value.mid(5);
    if (value.startsWith(QLatin1Char('/')))
        return cleaned(value);
    return cleaned(QStandardPaths::writableLocation(location));
}

} // namespace

QString knownFolderPath(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::Profile:
        return homeFolder();
    case KnownFolder::AppData:
        return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    case KnownFolder::LocalAppData:
        return baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
    case KnownFolder::Documents:
        return userFolder("XDG_DOCUMENTS_DIR", QStandardPaths::DocumentsLocation);
    case KnownFolder::Desktop:
        return userFolder("XDG_DESKTOP_DIR", QStandardPaths::DesktopLocation);
    case KnownFolder::Favorites:
        return QString();
    case KnownFolder::ProgramFiles:
    case KnownFolder::ProgramFilesX86:
        return QStringLiteral("/opt");
    case KnownFolder::ProgramFilesCommon:
    case KnownFolder::ProgramFilesCommonX86:
        return QStringLiteral("/usr/lib");
    }
    return QString();
}

} // namespace platform
