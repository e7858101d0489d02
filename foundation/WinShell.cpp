#include "foundation/WinShell.h"

#include "platform/KnownFolders.h"

#include <QDir>

#include <cerrno>

using platform::KnownFolder;

// ---- Folders

QString GetShellFolder(int Csidl)
{
    QString path;
    switch (Csidl) {
    case CSIDL_DESKTOP: path = platform::knownFolderPath(KnownFolder::Desktop); break;
    case CSIDL_PERSONAL: path = platform::knownFolderPath(KnownFolder::Documents); break;
    case CSIDL_FAVORITES: path = platform::knownFolderPath(KnownFolder::Favorites); break;
    case CSIDL_APPDATA: path = platform::knownFolderPath(KnownFolder::AppData); break;
    case CSIDL_LOCAL_APPDATA: path = platform::knownFolderPath(KnownFolder::LocalAppData); break;
    case CSIDL_PROGRAM_FILES: path = platform::knownFolderPath(KnownFolder::ProgramFiles); break;
    case CSIDL_PROFILE: path = platform::knownFolderPath(KnownFolder::Profile); break;
    case CSIDL_PROGRAM_FILESX86: path = platform::knownFolderPath(KnownFolder::ProgramFilesX86); break;
    case CSIDL_PROGRAM_FILES_COMMON: path = platform::knownFolderPath(KnownFolder::ProgramFilesCommon); break;
    case CSIDL_PROGRAM_FILES_COMMONX86:
        path = platform::knownFolderPath(KnownFolder::ProgramFilesCommonX86);
        break;
    default: break;
    }
    // Callers read the last error after other calls; this query leaves none.
    errno = 0;
    return path;
}

QString GetKnownFolder(TFolderId FolderId)
{
    switch (FolderId) {
    case FOLDERID_Profile: return platform::knownFolderPath(KnownFolder::Profile);
    case FOLDERID_Documents: return platform::knownFolderPath(KnownFolder::Documents);
    case FOLDERID_RoamingAppData: return platform::knownFolderPath(KnownFolder::AppData);
    case FOLDERID_LocalAppData: return platform::knownFolderPath(KnownFolder::LocalAppData);
    case FOLDERID_Desktop: return platform::knownFolderPath(KnownFolder::Desktop);
    case FOLDERID_Favorites: return platform::knownFolderPath(KnownFolder::Favorites);
    case FOLDERID_ProgramFiles: return platform::knownFolderPath(KnownFolder::ProgramFiles);
    case FOLDERID_ProgramFilesCommon: return platform::knownFolderPath(KnownFolder::ProgramFilesCommon);
    case FOLDERID_ProgramFilesX86: return platform::knownFolderPath(KnownFolder::ProgramFilesX86);
    case FOLDERID_ProgramFilesCommonX86:
        return platform::knownFolderPath(KnownFolder::ProgramFilesCommonX86);
    }
    return QString();
}

QString GetProfileFolder() { return GetKnownFolder(FOLDERID_Profile); }
QString GetDocumentsFolder() { return GetKnownFolder(FOLDERID_Documents); }
QString GetAppDataFolder() { return GetKnownFolder(FOLDERID_RoamingAppData); }
QString GetDesktopFolder() { return GetKnownFolder(FOLDERID_Desktop); }

namespace {

// An environment folder, taken only when defined and not empty.
QString envFolder(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return QString();
    return QDir::cleanPath(value);
}

QString envOr(const char *name, TFolderId fallback)
{
    const QString value = envFolder(name);
    return value.isEmpty() ? GetKnownFolder(fallback) : value;
}

} // namespace

QString GetProgramFilesFolder(int Kind)
{
    switch (Kind) {
    case 0: return GetKnownFolder(FOLDERID_ProgramFiles);
    case 1: return GetKnownFolder(FOLDERID_ProgramFilesCommon);
    case 2: return envOr("ProgramFiles(x86)", FOLDERID_ProgramFilesX86);
    case 3: return envOr("CommonProgramFiles(x86)", FOLDERID_ProgramFilesCommonX86);
    case 4: return envOr("ProgramW6432", FOLDERID_ProgramFiles);
    case 5: {
        QString path = envOr("CommonProgramW6432", FOLDERID_ProgramFilesCommon);
        if (path.isEmpty())
            path = GetShellFolder(CSIDL_PROGRAM_FILES_COMMON);
        return path;
    }
    default: return QString();
    }
}
