#pragma once
// Launchet's command line and the place of its settings file.
//
// Options (an argument beginning with "-", or with "/" when the text before
// its first ":" holds no further "/") are tested in this order, any leading
// part of a keyword selecting the first keyword it matches: "force",
// "term", "logmode:<n>", "prompt", "lockscreen", "dark", "end:<action>",
// "suspend:<mode>", "ini:<file or folder>". Everything else that is no
// option is a group name, kept in command-line order (a name may contain
// ","). Unknown options are ignored.
//
// An empty value of "end" or "suspend" changes nothing (it would otherwise
// select the first word).

#include "foundation/BuConsts.h"

#include <QString>
#include <QStringList>

namespace launchet {

struct TLaunchetArgs
{
    QStringList Groups;   // group names, in command-line order
    bool Force = false;
    bool TermProgs = false;
    bool WriteLog = false;
    bool ActPrompt = false;
    bool FLockScreen = false;
    bool UseDarkMode = false;
    TDownMode LogOffMode = dmNone;
    TSuspendMode SuspendMode = smNone;
    QString AIniPath;     // the "ini" value as given
};

// Reads the arguments (without the program name).
TLaunchetArgs ParseLaunchetArgs(const QStringList &Args);

// Where the settings file lies.
struct TIniLocation
{
    QString IniName;  // Launchet's settings file
    QString AIniPath; // folder of an absolute "ini" option with its trailing
                      // "/" (passed on to the main program); else empty
};

// The settings file for the "ini" value AIniPath (path placeholders
// expanded): an absolute value ending with "/" or without an extension
// names a folder and the file ProgramName + ".ini" in it; an absolute file
// name is taken as it is; either way AIniPath becomes the file's folder
// with "/". A relative value lies below AppPath (".ini" added when it has
// no extension) and AIniPath is empty. Without a value: ProgramName +
// ".ini" in SettingsDir.
TIniLocation ResolveIniLocation(const QString &AIniPath, const QString &AppPath, const QString &SettingsDir,
                                const QString &ProgramName);

} // namespace launchet
