/*
 * Answers questions about the current user, host, folders, version data and processes, and loads
 * libraries, through POSIX calls, Qt and the platform layer. The functions share no state and can
 * be called in any order; failure comes back as false, null, an empty string, a default or an
 * error code. User names start from one password-database lookup, with the environment as
 * fallback, and the domain form adds the host name. The version number is cut from the record that
 * the general version reader fills.
 */
#include "foundation/WinApiUtils.h"

#include "platform/ErrorCodes.h"
#include "platform/Processes.h"
#include "platform/SessionActions.h"
#include "platform/VersionResource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cfenv>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The password database entry of the user this process runs as.
bool currentUser(QString &name, QString &gecos)
{
    // sysconf gives -1 when there is no fixed limit, so 16384 bytes serve instead.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd *result = nullptr;
    // A missing entry shows as return value 0 with a null result, so both must be tested. The
    // lookup takes the effective user, not the real one.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result)
        return false;
    // The strings in pw point into buf, so they are copied before buf is freed on return.
    name = QString::fromLocal8Bit(pw.pw_name);
    gecos = pw.pw_gecos ? QString::fromLocal8Bit(pw.pw_gecos) : QString();
    return true;
}

QString rightTrimmed(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

} // namespace

QString GetWinUserName()
{
    QString name;
    QString gecos;
    if (currentUser(name, gecos))
        return name;
    // No entry in the password database (a container's anonymous user):
    // the login name the environment gives.
    name = qEnvironmentVariable("USER");
    return name.isEmpty() ? qEnvironmentVariable("LOGNAME") : name;
}

QString GetDomainUserName()
{
    QString name;
    if (GetUserNameByFormat(NameSamCompatible, name))
        return name;
    return GetWinUserName();
}

// Name is written only on success, so the caller's earlier value survives a false result. User
// "ann" on host "pc1.lan" gives "pc1\ann".
bool GetUserNameByFormat(int Format, QString &Name)
{
    QString user;
    QString gecos;
    if (!currentUser(user, gecos))
        return false;
    switch (Format) {
    case NameSamCompatible: {
        const QString computer = GetWinComputerName();
        if (computer.isEmpty())
            return false;
        Name = computer + QLatin1Char('\\') + user;
        return true;
    }
    // "Test User,Room 5" gives "Test User"; ",Room 5" gives false.
    case NameDisplay: {
        // The full name is the first field of the comment.
        const QString full = gecos.section(QLatin1Char(','), 0, 0).trimmed();
        if (full.isEmpty())
            return false;
        Name = full;
        return true;
    }
    default:
        return false;
    }
}

QString GetWinComputerName()
{
    char buf[1024] = {};
    // The buffer is zeroed and its last byte held back, so even a truncated host name stays
    // terminated.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return QString();
    const QString host = QString::fromLocal8Bit(buf);
    return host.section(QLatin1Char('.'), 0, 0);
}

QString GetWindowsFolder()
{
    return QStringLiteral("/");
}

QString GetTempDirectory()
{
    QString dir = QDir::tempPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString GetAllUsersDir()
{
    const QString dir = qEnvironmentVariable("ALLUSERSPROFILE");
    return dir.isEmpty() ? QStringLiteral("/var/lib") : dir;
}

QString GetPublicDir()
{
    return qEnvironmentVariable("PUBLIC");
}

bool IsWinNT4OrLater() { return true; }
bool IsWin2000OrLater() { return true; }
bool IsVistaOrLater() { return true; }

bool IsNative64BitProcess()
{
    return sizeof(void *) == 8;
}

bool IsWine()
{
    return false;
}

void *LoadLibraryQuiet(const QString &FileName, uint32_t ErrorMode)
{
    Q_UNUSED(ErrorMode);
    // A library's start-up code may trip floating-point exceptions; keep
    // them masked while it runs and restore our state afterwards.
    fenv_t saved;
    const bool haveEnv = feholdexcept(&saved) == 0;
    // RTLD_NOW resolves undefined functions at once, so a missing one gives null here instead of
    // failing at its first call. RTLD_LOCAL keeps the library's symbols from serving libraries
    // loaded later.
    void *handle = dlopen(QFile::encodeName(FileName).constData(), RTLD_NOW | RTLD_LOCAL);
    // Restored only if the save worked, since saved is otherwise unset. Exception flags raised
    // during loading are dropped, not raised again.
    if (haveEnv)
        fesetenv(&saved);
    return handle;
}

bool ReadVersionInfo(const QString &FileName, TFileVersionInfo &Info)
{
    Info = TFileVersionInfo();
    QMap<QString, QString> values;
    if (!platform::readVersionResource(FileName, values))
        return false;
    // A key absent from the map yields an empty field, and the result is still true.
    Info.Company = rightTrimmed(values.value(QStringLiteral("CompanyName")));
    Info.Description = rightTrimmed(values.value(QStringLiteral("FileDescription")));
    Info.Version = rightTrimmed(values.value(QStringLiteral("FileVersion")));
    Info.InternalName = rightTrimmed(values.value(QStringLiteral("InternalName")));
    Info.Copyright = rightTrimmed(values.value(QStringLiteral("LegalCopyright")));
    Info.Comments = rightTrimmed(values.value(QStringLiteral("Comments")));
    Info.ProductName = rightTrimmed(values.value(QStringLiteral("ProductName")));
    Info.ProductVersion = rightTrimmed(values.value(QStringLiteral("ProductVersion")));
    return true;
}

QString GetFileVersionNumber(const QString &FileName, const QString &Default)
{
    TFileVersionInfo info;
    if (!ReadVersionInfo(FileName, info))
        return Default;
    // A version without a dot is returned whole, so "7" stays "7". An empty version is returned
    // empty; Default covers only a failed read.
    const qsizetype dot = info.Version.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? info.Version : info.Version.left(dot);
}

QString GetProcessImageName(uint32_t ProcessId)
{
    return platform::processImagePath(ProcessId);
}

bool IsProcessRunning(const QString &Name, bool FullPath)
{
    for (const platform::ProcessInfo &p : platform::processList()) {
        if (p.exeName.isEmpty())
            continue;
        // An entry without an image path is passed over in full-path mode, so an empty Name
        // matches no process.
        const QString &what = FullPath ? p.imagePath : p.exeName;
        if (!what.isEmpty() && what.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int FindFirstFileStream(const QString &FileName, TWin32FindStream &Stream)
{
    Stream.Size = 0;
    Stream.Name.clear();
    Stream.FindHandle = INVALID_FIND_HANDLE;
    // stat only separates a path that cannot be reached, which gives its own error, from an
    // existing file, which gives 38. It follows symbolic links, so a dangling link counts as an
    // error.
    struct stat st{};
    if (::stat(QFile::encodeName(FileName).constData(), &st) != 0)
        return static_cast<int>(platform::lastWinError());
    return static_cast<int>(platform::ERROR_HANDLE_EOF);
}

int FindNextFileStream(TWin32FindStream &Stream)
{
    Stream.Size = 0;
    Stream.Name.clear();
    return static_cast<int>(platform::ERROR_HANDLE_EOF);
}

bool SuspendSystem(bool Hibernate, bool Force, bool DisableWakeEvent)
{
    return platform::suspendSystem(Hibernate, Force, DisableWakeEvent);
}

bool ClearShutdownBlockReason(QWidget *Wnd)
{
    // The window is identified by its object name alone, and a null window by an empty string.
    return platform::clearShutdownBlockReason(Wnd ? Wnd->objectName() : QString());
}
