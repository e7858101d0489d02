#pragma once
// Mailkeep's command line: the profile to back up and the options of an
// unattended run, read by a pure function so that every case can be tried
// without starting the program.
//
//   Mailkeep [<profile>] [/force] [/ini:<file>] [/taskdir:<folder>]
//            [/backupdir:<folder>] [/logmode:<n>] [/logdir:<folder>] [/dark]
//            [/exclude:<masks>] [/end:<word>] [/suspend:<word>]
//            [/wait:<seconds>] [/prompt:<word>]
//
// Every option word may be shortened to any leading part; the words are
// tried in the order above, so "/log:3" is logmode and "/e:lo" lockdown.
// An argument that is no option names the profile (the first one counts).
// Options with an empty word ("/", "-", "/:x") or an empty value ("/end:")
// do nothing: an empty word would otherwise select the first keyword
// (force) and an empty end value the first end word (shutdown).

#include "foundation/BuConsts.h"

#include <QString>
#include <QStringList>

namespace mailkeep {

struct TMkArgs
{
    QString Profile;        // key name of the profile; empty when none given
    bool Force = false;     // "force": the unattended run
    QString IniName;        // "ini" as given (completed by MkIniFileName)
    QString JobDir;         // "taskdir" as given
    QString BuDir;          // "backupdir"
    int LogMode = -1;       // "logmode": -1 when not given, 0 for no number
    QString LogDir;         // "logdir" as given (placeholders still in it)
    bool UseDarkMode = false;
    QString ExcludedDirs;   // "exclude": comma list of folder masks
    TDownMode LogOffMode = dmNone;
    bool LockScreen = false;  // "end:lockdown"
    TSuspendMode SuspendMode = smNone;
    int WaitDelay = 5;      // "wait": 5 for no number
    int StatusPrompt = 1;   // "prompt": 0 wait, 1 delay, 2 quiet, 3 error, 4 silent
};

// Reads the arguments (without the program name).
TMkArgs ParseMkArgs(const QStringList &Args);

// Mailkeep's settings file for the "ini" value Ini (placeholders expanded
// already): empty Ini gives SettingsDir + "Mailkeep.ini"; an absolute name
// ending with a delimiter or without extension is a folder that gets
// "Mailkeep.ini"; a name without any delimiter lies in SettingsDir (".ini"
// added when it has no dot); any other name is made absolute against
// CurrentDir, with ".ini" added unless it has that extension already.
QString MkIniFileName(const QString &Ini, const QString &SettingsDir, const QString &CurrentDir);

} // namespace mailkeep
