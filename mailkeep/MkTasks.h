#pragma once
// What Mailkeep's scheduled task and desktop shortcut start: Mailkeep
// itself with the profile and the options of an unattended run.

#include <QString>

namespace mailkeep {

// The profile's key name (in double quotes when it holds a blank) followed
// by Options (each option with its leading blank).
QString MkTaskArguments(const QString &Profile, const QString &Options);

// The proposed shortcut name: "Backup " + the backup task's file name
// without folder and extension.
QString MkShortcutName(const QString &BuTaskName);

// The desktop shortcut file of a name.
QString MkShortcutLink(const QString &Name);

} // namespace mailkeep
