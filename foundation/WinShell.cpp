/*
 * Maps Windows-style shell calls onto the platform layer: numbers and flags come in, a platform
 * call does the work, and its code goes back in the form each interface promises. The folder
 * getters are stateless lookups that end in platform::knownFolderPath, some after trying an
 * environment variable. The copy, move and delete helpers pick a flag set and funnel into
 * ShellItemOperation, which handles one path and returns an HRESULT, or ShellFileOperation, which
 * splits NUL-separated lists and returns the plain error number. A failure 2 therefore reaches the
 * caller as 0x80070002 from the former and as 2 from the latter.
 */
#include "foundation/WinShell.h"

#include "platform/ErrorCodes.h"
#include "platform/FileOperations.h"
#include "platform/KnownFolders.h"
#include "platform/ShellLinks.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

using platform::KnownFolder;

// ---- Folders

QString GetShellFolder(int Csidl)
{
    // Each case stores into path instead of returning, so that the errno reset below is also
    // reached for unknown numbers.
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

// The switch has no default, so a compiler can warn when an enumerator lacks a case; the empty
// return after it catches a value cast from outside the enum. Unlike GetShellFolder, this does not
// reset errno.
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
    // Cleaning turns "/opt//x86/" into "/opt/x86", which keeps the rule that folders come without
    // a trailing delimiter.
    return QDir::cleanPath(value);
}

// An unset and an empty variable look the same here, and both lead to the fallback. A value that
// is set wins without a test that the folder exists.
QString envOr(const char *name, TFolderId fallback)
{
    const QString value = envFolder(name);
    return value.isEmpty() ? GetKnownFolder(fallback) : value;
}

} // namespace

// Kinds 0 and 1 go straight to the known folder, while 2 to 5 let a variable win. With
// ProgramW6432 set to "/opt/pf/", kind 4 gives "/opt/pf" and kind 0 still gives the known folder.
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

// ---- Desktop shortcuts

namespace {

// Packs a Windows error number into an HRESULT: the top bit marks failure, 7 is the Win32 facility
// and the low 16 bits hold the code. Code 2 becomes 0x80070002, which is negative as int32_t. Zero
// must stay 0, or success would turn into the failure 0x80070000.
int32_t hresultFromWinError(uint32_t code)
{
    if (code == 0)
        return 0;
    return static_cast<int32_t>(0x80070000u | (code & 0xFFFFu));
}

} // namespace

QString ShortcutFileName(const QString &LinkName)
{
    return platform::shellLinkFileName(LinkName);
}

int32_t CreateShortcut(const QString &LinkName, const QString &Target, const QString &IconFile,
                       const QString &Arguments, const QString &WorkDir, const QString &Description,
                       int IconIndex, bool RunAsAdmin)
{
    platform::ShellLink link;
    link.target = Target;
    link.arguments = Arguments;
    link.workDir = WorkDir;
    link.description = Description;
    // An index means nothing without its file, so IconIndex is dropped when IconFile is empty and
    // the link keeps its default icon fields.
    if (!IconFile.isEmpty()) {
        link.iconFile = IconFile;
        link.iconIndex = IconIndex;
    }
    link.runAsAdmin = RunAsAdmin;
    return platform::writeShellLink(LinkName, link);
}

int32_t CreateShortcut(const QString &LinkName, const QString &Target, const QString &Arguments,
                       const QString &WorkDir, const QString &Description, bool RunAsAdmin)
{
    // Target is passed twice, the second time as the icon file. An empty Target therefore also
    // means that no icon is set.
    return CreateShortcut(LinkName, Target, Target, Arguments, WorkDir, Description, 0, RunAsAdmin);
}

int32_t ReadShortcut(const QString &LinkName, QString &Target, QString &Arguments, QString &WorkDir,
                     QString &Description, bool &RunAsAdmin)
{
    Target.clear();
    Arguments.clear();
    WorkDir.clear();
    Description.clear();
    RunAsAdmin = false;
    // The existence test needs the mapped name, because "Editor.lnk" lies on disk as a ".desktop"
    // file. The code returned here is positive, unlike an HRESULT failure, so callers must compare
    // with 0 and not look for a negative value.
    if (LinkName.isEmpty() || !QFileInfo::exists(ShortcutFileName(LinkName)))
        return platform::ERROR_FILE_NOT_FOUND;
    platform::ShellLink link;
    const int32_t result = platform::readShellLink(LinkName, link);
    if (result != 0)
        return result;
    // The outputs are filled only after a successful read, so after a failure they are still
    // cleared and never hold half a shortcut.
    Target = link.target;
    Arguments = link.arguments;
    WorkDir = link.workDir;
    Description = link.description;
    RunAsAdmin = link.runAsAdmin;
    return 0;
}

bool ReadShortcut(const QString &LinkName, QString &Target, QString &Arguments, QString &WorkDir,
                  QString &Description)
{
    bool runAsAdmin = false;
    // A missing file gives the positive code 2, which is a failure as well.
    return ReadShortcut(LinkName, Target, Arguments, WorkDir, Description, runAsAdmin) == 0;
}

void RefreshDesktop()
{
    platform::refreshDesktop();
}

// ---- Item-based operations

int32_t ShellItemOperation(QWidget *Wnd, const QString &Source, const QString &Dest, uint32_t Op,
                           uint32_t Flags)
{
    Q_UNUSED(Wnd);
    uint32_t code = platform::ERROR_SUCCESS;
    switch (Op) {
    case FO_DELETE:
        // Either trash flag is enough here, whereas ShellFileOperation looks at FOF_ALLOWUNDO
        // alone. The other flag bits are not consulted, and copy and move read none.
        code = (Flags & (FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE)) ? platform::trashItem(Source)
                                                                 : platform::deleteItem(Source);
        break;
    case FO_COPY: code = platform::copyItem(Source, Dest); break;
    case FO_MOVE: code = platform::moveItem(Source, Dest); break;
    default: code = platform::ERROR_INVALID_PARAMETER; break;
    }
    return hresultFromWinError(code);
}

int32_t ShellCopyItem(QWidget *Wnd, const QString &Source, const QString &Dest, bool Quiet)
{
    return ShellItemOperation(Wnd, Source, Dest, FO_COPY, Quiet ? ShellItemQuietFlags : ShellItemCopyFlags);
}

int32_t ShellMoveItem(QWidget *Wnd, const QString &Source, const QString &Dest, bool Quiet)
{
    return ShellItemOperation(Wnd, Source, Dest, FO_MOVE, Quiet ? ShellItemQuietFlags : ShellItemCopyFlags);
}

// Neither the base nor the quiet set contains FOF_ALLOWUNDO or FOFX_RECYCLEONDELETE, so AllowUndo
// alone decides between trash and final deletion. Both arguments true give 0x2000 | 0x40 |
// 0x100614 = 0x102654.
uint32_t ShellDeleteDirFlags(bool AllowUndo, bool Quiet)
{
    uint32_t flags = ShellItemDeleteFlags;
    if (AllowUndo)
        flags |= FOF_ALLOWUNDO;
    if (Quiet)
        flags |= ShellItemDeleteQuietFlags;
    return flags;
}

uint32_t ShellDeleteFilesFlags(bool AllowUndo, bool Quiet)
{
    // The base 0x2011 and the quiet set 0x0614 share bit 0x10. Or'ed they give 0x2615; added they
    // would give 0x2625, which loses FOF_NOCONFIRMATION and sets 0x20 instead.
    uint32_t flags = ShellFilesDeleteFlags;
    if (AllowUndo)
        flags |= FOF_ALLOWUNDO;
    if (Quiet)
        flags |= ShellFilesDeleteQuietFlags;
    return flags;
}

int32_t ShellDeleteDir(QWidget *Wnd, const QString &Dir, bool AllowUndo, bool Quiet)
{
    const uint32_t flags = ShellDeleteDirFlags(AllowUndo, Quiet);
    // The path gets exactly one closing slash if it has none. An empty Dir must stay empty: with a
    // slash added it would become "/", the root folder, and that would be passed on for deletion.
    QString dir = Dir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return ShellItemOperation(Wnd, dir, QString(), FO_DELETE, flags);
}

// ---- String-based operations

namespace {

// Trailing slashes go first because QFileInfo gives an empty file name for "/a/docs/"; without
// them the result is "docs". The size test keeps a lone "/" from being chopped to nothing.
QString lastName(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QFileInfo(p).fileName();
}

QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace

int ShellFileOperation(QWidget *Wnd, const QString &Source, const QString &Dest, const QString &Title,
                       uint32_t Func, uint32_t Flags)
{
    Q_UNUSED(Wnd);
    if (!Title.isEmpty())
        Flags |= FOF_SIMPLEPROGRESS; // no progress window on Linux; the flag is kept for the record
    // Skipping empty parts makes closing NULs harmless: "a", NUL, "b", NUL, NUL gives two names.
    // It also means that an empty name cannot hold a place in either list.
    const QStringList sources = Source.split(QChar(0), Qt::SkipEmptyParts);
    const QStringList dests = Dest.split(QChar(0), Qt::SkipEmptyParts);
    if (sources.isEmpty())
        return platform::ERROR_INVALID_PARAMETER;

    // Deletion is handled before Dest is checked, since ShellDeleteFiles passes an empty one. The
    // loop stops at the first failure, and items already deleted stay deleted.
    if (Func == FO_DELETE) {
        for (const QString &source : sources) {
            const uint32_t code = (Flags & FOF_ALLOWUNDO) ? platform::trashItem(source)
                                                          : platform::deleteItem(source);
            if (code)
                return int(code);
        }
        return 0;
    }
    if (Func != FO_MOVE && Func != FO_COPY)
        return platform::ERROR_INVALID_PARAMETER;
    if (dests.isEmpty())
        return platform::ERROR_INVALID_PARAMETER;

    QStringList targets;
    // Pairing needs equal counts; otherwise the flag is ignored and a single Dest is tried as
    // folder. The copy and move helpers always pass this flag, so one source with one Dest is
    // paired here, and Dest is then the full new path even if it is an existing folder.
    if ((Flags & FOF_MULTIDESTFILES) && dests.size() == sources.size()) {
        targets = dests;
    } else if (dests.size() == 1) {
        const QString &dest = dests.first();
        // For the source "/a/x.txt", the Dest "/b/y.txt" is taken as the new name, but if "/b" is
        // an existing folder, Dest "/b" gives "/b/x.txt". Several sources always get the joined
        // form.
        if (sources.size() == 1 && !QFileInfo(dest).isDir()) {
            targets << dest;
        } else {
            for (const QString &source : sources)
                targets << joined(dest, lastName(source));
        }
    } else {
        return platform::ERROR_INVALID_PARAMETER;
    }

    // Every branch above that gets here has made one target per source, so the same index is valid
    // in both lists. A failure ends the loop without undoing earlier items.
    for (int i = 0; i < sources.size(); ++i) {
        const uint32_t code = Func == FO_COPY ? platform::copyItem(sources.at(i), targets.at(i))
                                              : platform::moveItem(sources.at(i), targets.at(i));
        if (code)
            return int(code);
    }
    return 0;
}

int ShellCopyFiles(QWidget *Wnd, const QString &Source, const QString &Dest, const QString &Title,
                   bool Quiet)
{
    return ShellFileOperation(Wnd, Source, Dest, Title, FO_COPY, Quiet ? ShellFilesQuietFlags : ShellFilesCopyFlags);
}

int ShellMoveFiles(QWidget *Wnd, const QString &Source, const QString &Dest, const QString &Title,
                   bool Quiet)
{
    return ShellFileOperation(Wnd, Source, Dest, Title, FO_MOVE, Quiet ? ShellFilesQuietFlags : ShellFilesCopyFlags);
}

int ShellDeleteFiles(QWidget *Wnd, const QString &Source, const QString &Title, bool AllowUndo,
                     bool Quiet)
{
    return ShellFileOperation(Wnd, Source, QString(), Title, FO_DELETE, ShellDeleteFilesFlags(AllowUndo, Quiet));
}
