#pragma once
// Volume paths, drive ids, destination words and the log file of a task.
//
// A backup destination on a removable medium may name the medium by its
// volume label instead of the place it is mounted at: ":", the label, ":"
// and the rest of the path (":Backup:/data"), so that a task keeps working
// when the medium is mounted elsewhere. Resolving replaces the label part
// and its "/" by the mount point (with "/") of the first mounted volume that
// carries the label, labels compared without regard to case. A ":" inside
// the label is written doubled.
//
// Only ResolveVolumePath with Ask and MakeVolumePath talk to the user,
// through the message hooks of KvUtils.h; everything else returns empty
// text or leaves its input unchanged.

#include <QString>

// Results of ResolveVolumePath.
enum : int {
    vpNoVolume = 0,  // no volume syntax
    vpResolved = 1,
    vpNotFound = 2,  // also for an empty path and an empty label
};

// Resolves a volume path in place. Label is set and Path changed only when
// resolved. With Ask, a missing volume leads to the retry question "Volume
// "<label>" not found! Please insert medium!" until the volume turns up or
// the user gives up.
int ResolveVolumePath(QString &Path, QString &Label, bool Ask);
// The resolved path; Path unchanged when it has no volume syntax or the
// volume is not found.
QString ExpandVolumePath(const QString &Path, bool Ask);
// ResolveVolumePath without asking does not give vpNotFound: a path without
// volume syntax counts as available, an empty path does not.
bool IsVolumeAvailable(const QString &Path);
// The volume-path form of Path, always asking for a missing volume: a
// resolvable volume path gives its resolved form, a volume path that is not
// found empty text. Any other path on a local volume with a label gives
// ":" + label + ":" + the path below the mount point; otherwise the error
// "No volume name available for <mount point>" (shown near the mouse
// pointer) and empty text.
QString MakeVolumePath(const QString &Path);

// The default drive-id pattern: "Lw?" for the German user interface,
// otherwise "Drv?".
QString GetDefDriveId();
// The folder name, with a trailing "/", under which a backup of Path's drive
// is stored. A Linux path keeps its full path below the backup folder: the
// path without its leading "/" ("/" itself gives empty text). Forms stored
// by Windows: a UNC path ("\\server\share\x") gives "server/share/x/"; a
// drive path gives DriveId with its first "?" replaced by the upper-case
// drive letter (the letter appended when DriveId has no "?"), so "Drv?" and
// "e:\data" give "DrvE/". Any other path is returned unchanged.
QString MakeDriveId(const QString &DriveId, const QString &Path);

// For a text "...(NAME)..." the value of the environment variable NAME (the
// text between the first "(" and the next ")"); empty without brackets or
// when the variable is undefined.
QString GetEnvPlaceholderValue(const QString &Text);

// Dest with its destination words expanded: every "%volume%" by VolumeName,
// every "%evar(NAME)%" whose variable has a value by that value (others
// stay), then the date, time and counter words (ReplaceDatePlaceholders
// with the program's format settings and Counter).
QString ExpandDestPlaceholders(const QString &Dest, const QString &VolumeName, int Counter);

// LogName with the words of LogPlaceholders expanded: %date% yyyy-mm-dd,
// %time% hhnnss, %yaw% (as in PlaceHolders.h), %yam% yyyy-mm, %year%,
// %username%, %computername%, %dest% Dest, %drive% the mount point Dest lies
// on, %volume% the label of Dest's volume (of the volume a volume path names
// when it resolves; empty when there is none or it is not local).
QString ReplaceLogPlaceholders(const QString &LogName, const QString &Dest);

// The log file of a main-program task file as the main program names it:
// [Global] LogName with %taskname% replaced by the task's name; when it
// begins with "%dest%" and the destination's volume is available, the
// destination ([Global] Destination) is resolved and its words expanded
// with [Dir000] Volume and [Global] BackupCount (default 1) first; then the
// log words. A relative result lies in the log folder (GetLogDir). Empty
// when the task file does not exist, cannot be read or names no log.
QString GetTaskLogName(const QString &TaskFile);
