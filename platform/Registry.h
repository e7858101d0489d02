#pragma once
// The registry, read only. The suite reads a few values that Windows keeps
// in the registry (the settings folder, the main program's path, the apps'
// colour setting, event sources). Here they live in the INI file
// "registry.ini" in the platform root, read like every INI file of the suite
// (the byte-order mark decides the encoding, UTF-8 without one):
//
//   [HKCU\Software\Karvel6]
//   IniPath=/home/u/karvel
//   [HKLM\Software\Karvel6]
//   Program=/opt/karvel/Karvel.exe
//   [HKLM\Software\WOW6432Node\Karvel6]
//   Program=/opt/karvel32/Karvel.exe
//
// A section is a key path: the root ("HKCU" or "HKEY_CURRENT_USER", "HKLM"
// or "HKEY_LOCAL_MACHINE") and the key below it, separated by "\". Values
// are "Name=text"; a number is written in decimal or with "0x" in hex.
// Root, key and value names compare without regard to case. The file is
// read anew by every call, so a change takes effect at once; a missing or
// unreadable file holds no keys. Nothing here writes it.

#include <QString>

namespace platform {

enum class RegRoot { CurrentUser, LocalMachine };

// The registry view: Default is the process's own; Other is the one of the
// other word size, which Windows keeps below "Software\WOW6432Node\" (so
// "Software\Karvel6" in the other view is "Software\WOW6432Node\Karvel6").
enum class RegView { Default, Other };

// Path of the registry file (platformPath("registry.ini")).
QString RegistryFileName();

// The key path as seen in View: with Other, "WOW6432Node" is inserted after
// a leading "Software\" (keys outside "Software" are the same in both
// views). Leading and trailing "\" are dropped.
QString RegViewKey(const QString &Key, RegView View);

// True when the key exists: it has a section of its own, or a key below it
// has one.
bool RegKeyExists(RegRoot Root, const QString &Key, RegView View = RegView::Default);

// True when the key holds the value Name; Value := its text (unchanged when
// false).
bool RegReadString(RegRoot Root, const QString &Key, const QString &Name, QString &Value,
                   RegView View = RegView::Default);

// True when the key holds the value Name and it is a number (decimal, or hex
// with "0x"; 32 bits, unsigned values above 0x7FFFFFFF wrap as a DWORD read
// into an Integer does); Value := the number (unchanged when false).
bool RegReadInteger(RegRoot Root, const QString &Key, const QString &Name, int &Value,
                    RegView View = RegView::Default);

} // namespace platform
