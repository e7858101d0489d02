#pragma once
// The suite's access to the desktop shell: the user's special folders and the
// program-files folders, desktop shortcuts written and read, a desktop
// refresh, and moving, copying and deleting files and folder trees.
//
// On Linux the folders are the XDG folders, a shortcut is a freedesktop
// ".desktop" launcher and the recycle bin is the freedesktop trash (see
// platform/KnownFolders.h, platform/ShellLinks.h, platform/FileOperations.h).
// Nothing here raises: every operation returns a result code (0 success;
// HRESULTs are negative on failure) for the caller to show with
// SystemErrorMessage.

#include <QString>
#include <cstdint>

class QWidget;

// Special-folder numbers understood by GetShellFolder.
constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5;            // documents
constexpr int CSIDL_FAVORITES = 6;
constexpr int CSIDL_APPDATA = 26;            // roaming application data
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_PROGRAM_FILES = 38;
constexpr int CSIDL_PROFILE = 40;
constexpr int CSIDL_PROGRAM_FILESX86 = 42;
constexpr int CSIDL_PROGRAM_FILES_COMMON = 43;
constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 44;

// The known folders the suite asks for (GetKnownFolder).
enum TFolderId {
    FOLDERID_Profile,
    FOLDERID_Documents,
    FOLDERID_RoamingAppData,
    FOLDERID_LocalAppData,
    FOLDERID_Desktop,
    FOLDERID_Favorites,
    FOLDERID_ProgramFiles,
    FOLDERID_ProgramFilesCommon,
    FOLDERID_ProgramFilesX86,
    FOLDERID_ProgramFilesCommonX86,
};

// Operation codes: Op of ShellItemOperation, Func of ShellFileOperation.
constexpr uint32_t FO_MOVE = 1;
constexpr uint32_t FO_COPY = 2;
constexpr uint32_t FO_DELETE = 3;

// Operation flags (both interfaces share the low ones).
constexpr uint32_t FOF_MULTIDESTFILES = 0x0001;       // Dest names one target per source
constexpr uint32_t FOF_SILENT = 0x0004;               // no progress
constexpr uint32_t FOF_NOCONFIRMATION = 0x0010;       // answer every question with yes
constexpr uint32_t FOF_ALLOWUNDO = 0x0040;            // delete into the recycle bin (trash)
constexpr uint32_t FOF_FILESONLY = 0x0080;
constexpr uint32_t FOF_SIMPLEPROGRESS = 0x0100;       // progress with a title, no file names
constexpr uint32_t FOF_NOCONFIRMMKDIR = 0x0200;       // create missing folders without asking
constexpr uint32_t FOF_NOERRORUI = 0x0400;            // no error messages
constexpr uint32_t FOF_NO_CONNECTED_ELEMENTS = 0x2000;
constexpr uint32_t FOFX_RECYCLEONDELETE = 0x00080000; // item interface: delete into the trash
constexpr uint32_t FOFX_EARLYFAILURE = 0x00100000;    // item interface: stop at the first error

// Flag sets of the item-based helpers.
constexpr uint32_t ShellItemCopyFlags = 0x2080;
constexpr uint32_t ShellItemQuietFlags = 0x102694;
constexpr uint32_t ShellItemDeleteFlags = 0x2000;
constexpr uint32_t ShellItemDeleteQuietFlags = 0x100614;
// Flag sets of the string-based helpers.
constexpr uint32_t ShellFilesCopyFlags = 0x2081;
constexpr uint32_t ShellFilesQuietFlags = 0x2695;
constexpr uint32_t ShellFilesDeleteFlags = 0x2011;
constexpr uint32_t ShellFilesDeleteQuietFlags = 0x0614;

// The flags ShellDeleteDir and ShellDeleteFiles pass: the base set with
// FOF_ALLOWUNDO and the quiet set or'ed in. The sets share bits
// (FOF_NOCONFIRMATION is in both of the string-based ones), so adding them
// would carry into other flags.
uint32_t ShellDeleteDirFlags(bool AllowUndo, bool Quiet);
uint32_t ShellDeleteFilesFlags(bool AllowUndo, bool Quiet);

// ---- Folders: paths without a trailing delimiter, empty when unknown.
// Read from the environment on every call.

// By special-folder number (the CSIDL_ constants); other numbers give "".
QString GetShellFolder(int Csidl);
// By known-folder identifier.
QString GetKnownFolder(TFolderId FolderId);
// $HOME.
QString GetProfileFolder();
// The XDG documents folder.
QString GetDocumentsFolder();
// The user's application data: the XDG config home ($XDG_CONFIG_HOME or ~/.config).
QString GetAppDataFolder();
// The XDG desktop folder.
QString GetDesktopFolder();
// Kind 0 program files, 1 common program files, 2 "ProgramFiles(x86)" else
// program files x86, 3 "CommonProgramFiles(x86)" else common program files x86,
// 4 "ProgramW6432" else program files, 5 "CommonProgramW6432" else common
// program files; other kinds give "". The variables are taken only when
// defined and not empty (on Linux they normally are not).
QString GetProgramFilesFolder(int Kind);

// ---- Desktop shortcuts (HRESULT: 0 success, negative on failure).

// The file that a shortcut named LinkName really is: a name ending in ".lnk"
// (any case) is stored as ".desktop" launcher; other names stay as they are.
// Callers that test whether a shortcut exists test this name.
QString ShortcutFileName(const QString &LinkName);

// Writes the shortcut LinkName that starts Target with Arguments (one
// command-line text, quoted the way the suite quotes: blanks inside double
// quotes, inner double quotes doubled). IconFile/IconIndex, WorkDir and
// Description are stored only when not empty. RunAsAdmin is stored as data
// (it has no effect on Linux).
int32_t CreateShortcut(const QString &LinkName, const QString &Target, const QString &IconFile,
                       const QString &Arguments, const QString &WorkDir, const QString &Description,
                       int IconIndex, bool RunAsAdmin);
// The same with the icon taken from Target itself, index 0.
int32_t CreateShortcut(const QString &LinkName, const QString &Target, const QString &Arguments,
                       const QString &WorkDir, const QString &Description, bool RunAsAdmin);

// Reads a shortcut back. All outputs are cleared first; a missing LinkName
// gives 2 (file not found).
int32_t ReadShortcut(const QString &LinkName, QString &Target, QString &Arguments, QString &WorkDir,
                     QString &Description, bool &RunAsAdmin);
// True when the shortcut could be read (a missing file gives false).
bool ReadShortcut(const QString &LinkName, QString &Target, QString &Arguments, QString &WorkDir,
                  QString &Description);

// Tells the desktop that its folder changed (nothing to do on Linux: the
// desktops watch their folder themselves).
void RefreshDesktop();

// ---- Item-based operations (HRESULT). Wnd is the owner window; no dialog is
// shown on Linux, so it may be null.

// Op FO_DELETE deletes Source (into the trash with FOF_ALLOWUNDO or
// FOFX_RECYCLEONDELETE); FO_COPY copies it to Dest, FO_MOVE moves it to Dest
// (Dest is the full new path; an existing folder there is merged into, existing
// files are replaced, missing parent folders are created).
int32_t ShellItemOperation(QWidget *Wnd, const QString &Source, const QString &Dest, uint32_t Op,
                           uint32_t Flags);
int32_t ShellCopyItem(QWidget *Wnd, const QString &Source, const QString &Dest, bool Quiet);
int32_t ShellMoveItem(QWidget *Wnd, const QString &Source, const QString &Dest, bool Quiet);
int32_t ShellDeleteDir(QWidget *Wnd, const QString &Dir, bool AllowUndo, bool Quiet);

// ---- String-based operations (Windows error number, 0 success). Source and
// Dest may each hold several names separated by NUL characters.
// Func FO_MOVE, FO_COPY or FO_DELETE. With FOF_MULTIDESTFILES each Dest name
// is the target of the source at the same place; otherwise Dest is the folder
// the sources go into (or, for a single source and a Dest that is no existing
// folder, its new name). Title is a progress caption (no progress is shown on
// Linux).
int ShellFileOperation(QWidget *Wnd, const QString &Source, const QString &Dest, const QString &Title,
                       uint32_t Func, uint32_t Flags);
int ShellCopyFiles(QWidget *Wnd, const QString &Source, const QString &Dest, const QString &Title,
                   bool Quiet);
int ShellMoveFiles(QWidget *Wnd, const QString &Source, const QString &Dest, const QString &Title,
                   bool Quiet);
int ShellDeleteFiles(QWidget *Wnd, const QString &Source, const QString &Title, bool AllowUndo,
                     bool Quiet);
