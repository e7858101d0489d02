#pragma once
// Desktop shortcuts as freedesktop ".desktop" launcher files.
//
// A shortcut becomes a "[Desktop Entry]" of Type=Application:
//   Name      the shortcut's file name without extension
//   Comment   the description (left out when empty)
//   Exec      the target and its arguments, each quoted as the Desktop Entry
//             rules want it, so the desktop starts the program with exactly
//             the arguments a Windows command line of the same text gives
//   Path      the working folder (left out when empty)
//   Icon      the icon file (left out when empty)
// and what has no key of its own, or must read back unchanged:
//   X-Karvel-Target      the target as given
//   X-Karvel-Arguments   the argument text as given
//   X-Karvel-IconIndex   the icon index (only with an icon file)
//   X-Karvel-RunAsAdmin  "true" when the shortcut asks for administrator
//                        rights (kept as data; Linux starts it normally)
// The file gets the mode 0755: desktops start only launchers that are
// executable. A name ending in ".lnk" is stored as ".desktop".
//
// Results are HRESULTs: 0 success, 0x80070000 | Windows error on failure.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {

struct ShellLink
{
    QString target;
    QString arguments;
    QString workDir;
    QString description;
    QString iconFile;
    int iconIndex = 0;
    bool runAsAdmin = false;
};

// "x.lnk" (any case) -> "x.desktop"; other names unchanged.
QString shellLinkFileName(const QString &linkName);

// Writes the launcher for `link` to shellLinkFileName(linkName), replacing
// an existing one in one step. An empty target gives E_INVALIDARG
// (0x80070057); a missing folder 0x80070003; a name or value holding a
// control character other than tab, line feed and carriage return, or DEL,
// which a desktop entry cannot write, 0x8007007B.
int32_t writeShellLink(const QString &linkName, const ShellLink &link);

// Reads a launcher back. `link` is cleared first. A missing file gives
// 0x80070002; a file without a "[Desktop Entry]" group E_FAIL (0x80004005).
// Launchers that other programs wrote (without the X-Karvel keys) give the
// target and arguments taken from their Exec line.
int32_t readShellLink(const QString &linkName, ShellLink &link);

// The launcher text (UTF-8, LF line ends) for a shortcut named `name`.
// Tab, line feed and carriage return are escaped; callers keep the other
// control characters and DEL out (writeShellLink refuses them).
QByteArray desktopEntryText(const QString &name, const ShellLink &link);
// Parses launcher text; false when it has no "[Desktop Entry]" group.
bool parseDesktopEntry(const QByteArray &text, ShellLink &link);

// A Windows-style argument text split into single arguments: blanks and
// tabs separate them outside double quotes, a double quote opens or closes
// a quoted part, and inside quotes a doubled double quote stands for one.
QStringList splitArguments(const QString &arguments);
// The reverse: each argument in double quotes (inner ones doubled) when it
// is empty or holds a blank, tab or double quote; joined with blanks.
QString joinArguments(const QStringList &arguments);

// The value of an Exec key (before the general escaping of values) for a
// program and its arguments, and back (field codes dropped, "%%" made "%").
QString execLine(const QString &program, const QStringList &arguments);
QStringList parseExecLine(const QString &exec);

} // namespace platform
