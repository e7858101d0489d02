#pragma once
// Thin wrappers over the operating system: user, computer and standard
// folder names, system version tests, the version information of a program
// file, process checks, alternate data streams, suspend, the shutdown-block
// reason and a quiet library loader. None of them raises.
//
// Linux forms of the Windows notions:
// - the domain of the current user is the computer (as for a local Windows
//   account): GetDomainUserName gives "<computer>\<user>";
// - the computer name is the host name up to its first dot;
// - the Windows folder is the system root "/";
// - the all-users folder is %ALLUSERSPROFILE% when set, else "/var/lib",
//   where programs keep their data for all users; the public folder is
//   %PUBLIC% when set, else empty;
// - the system is always "Vista or later", the process is native (never
//   Wine), and 64-bit when built so;
// - libraries are shared objects (dlopen);
// - files have no alternate data streams: an enumeration ends at once with 38.

#include "foundation/ProgInfo.h" // TFileVersionInfo

#include <QString>
#include <cstdint>

class QWidget;

// The search handle of a stream enumeration when there is none.
constexpr uintptr_t INVALID_FIND_HANDLE = ~static_cast<uintptr_t>(0);

// One stream of a file, as FindFirstFileStream and FindNextFileStream give it.
struct TWin32FindStream
{
    uintptr_t FindHandle = INVALID_FIND_HANDLE;
    int64_t Size = 0;
    // ":" + stream name + ":" + stream type.
    QString Name;
};

// Name formats of GetUserNameByFormat.
constexpr int NameSamCompatible = 2; // "<domain>\<user>"
constexpr int NameDisplay = 3;       // the user's full name

// Error modes callers pass to LoadLibraryQuiet (kept for the callers; Linux
// shows no error boxes while loading).
constexpr uint32_t SEM_FAILCRITICALERRORS = 0x0001;
constexpr uint32_t SEM_NOOPENFILEERRORBOX = 0x8000;

// ---- Names and folders

// Logon name of the current user.
QString GetWinUserName();
// The current user as domain, "\" and user; GetWinUserName when that fails.
QString GetDomainUserName();
// The current user's name in the given format (NameSamCompatible,
// NameDisplay); False for other formats and when the name is unknown.
bool GetUserNameByFormat(int Format, QString &Name);
// The computer's name.
QString GetWinComputerName();
// The folder of the operating system ("/").
QString GetWindowsFolder();
// The temporary folder (TMPDIR, else /tmp) with a trailing "/".
QString GetTempDirectory();
// The folder for data of all users (see above).
QString GetAllUsersDir();
// The public folder; empty when there is none.
QString GetPublicDir();

// ---- System version and platform

bool IsWinNT4OrLater();
bool IsWin2000OrLater();
bool IsVistaOrLater();
// True for a 64-bit process on a 64-bit system.
bool IsNative64BitProcess();
// True when running under Wine: never, the suite runs natively.
bool IsWine();

// Loads a shared library with floating-point exceptions masked while it
// loads; the handle (for dlsym/dlclose), or null.
void *LoadLibraryQuiet(const QString &FileName, uint32_t ErrorMode);

// ---- Version information

// Info is cleared first; False when the file has no version information.
// Otherwise the eight fields are filled (right-trimmed) and the result is True.
bool ReadVersionInfo(const QString &FileName, TFileVersionInfo &Info);
// The file version without its last dot-separated part (1.2.3.4 gives
// 1.2.3); Default when the file has no version information.
QString GetFileVersionNumber(const QString &FileName, const QString &Default);

// ---- Processes

// Full path of the image of a process; empty when it cannot be read.
QString GetProcessImageName(uint32_t ProcessId);
// True when a process runs whose executable file name (FullPath False) or
// full image path (FullPath True) equals Name without regard to case.
bool IsProcessRunning(const QString &Name, bool FullPath);

// ---- Alternate data streams

// Clears Size and Name; 0 and the first stream, or a system error code with
// FindHandle invalid (38 when there is no stream to enumerate).
int FindFirstFileStream(const QString &FileName, TWin32FindStream &Stream);
// 0 and the next stream, or a system error code (38 ends an enumeration).
int FindNextFileStream(TWin32FindStream &Stream);

// ---- Power and shutdown

// Standby, or hibernate; False when the system refused.
bool SuspendSystem(bool Hibernate, bool Force, bool DisableWakeEvent);
// Removes the shutdown-block reason of a window; False when that failed.
bool ClearShutdownBlockReason(QWidget *Wnd);
