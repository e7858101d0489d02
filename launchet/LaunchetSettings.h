#pragma once
// Launchet's own settings file ("Launchet.ini" in the settings folder, a
// UTF-16LE INI file): the window position, the group shown first, the
// folder of the last added task file, the error mail's settings and one
// section [Task<nn>] per group. The application dialog keeps its own
// section [Applications] in the same file and writes it itself.
//
// The main window reads the file when it is created and writes it when it
// closes and before every interactive start of a group. Writing keeps every
// section and key that Launchet does not know, except in [Global], [Mail]
// and the group sections, which are rewritten.

#include "launchet/MailData.h"
#include "launchet/TaskProperties.h"

#include <QString>

namespace platform {
class TMemIniFile;
}

namespace launchet {

// What the main window keeps in the file besides the groups.
struct TLaunchetSettings
{
    // Window position (read and written) and client size (only written).
    int Top = 0;
    int Left = 0;
    int Height = 0;
    int Width = 0;
    // Name of the group shown first.
    QString LastTask;
    // Folder of the last added task file.
    QString LastDir;
    TMailData MailData;
    TGroupList Groups;
};

// "Program" and "Version" of the [Unicode] section.
struct TProgramInfo
{
    QString Program;
    QString Version;
};
// The internal name and the file version of the running program.
TProgramInfo CurrentProgramInfo();

// The most groups the file is read with (section names up to three
// digits): a TaskCount edited by hand to a huge number, with one section
// far out, must not make millions of empty groups, nor a file so large
// that writing it back takes long (no group list anybody edits comes near
// it).
inline constexpr int MaxGroups = 999;

// The section name of the group at Position: "Task" and the position with
// at least two digits (Task00 ... Task99, Task100).
QString GroupSectionName(int Position);

// Reads the file into Settings: Top and Left keep their values when the
// file has none; LastTask is read only with ReadLastTask (the command line
// named no group), else it stays; the groups replace those in the list. A
// missing or unreadable file gives the defaults and no groups. Groups are
// read up to TaskCount, but not beyond the last group section present nor
// beyond MaxGroups; in a group only the "TaskFile<nn>" keys present below
// its Count are read, in position order.
void ReadSettings(const QString &IniName, TLaunchetSettings &Settings, bool ReadLastTask);
// The same on an INI file already in memory.
void ReadSettings(const platform::TMemIniFile &IniFile, TLaunchetSettings &Settings, bool ReadLastTask);

// Stores Settings into the INI file in memory: erases [Global], writes
// [Unicode], [Config], [Mail] and a fresh [Task<nn>] per group, and erases
// the group sections left over from groups that were removed. A group
// without a name takes its section name, in memory too.
void StoreSettings(platform::TMemIniFile &IniFile, TLaunchetSettings &Settings, const TProgramInfo &Info);

// Loads IniName for writing (keeping what Launchet does not know), stores
// Settings and writes the file. Raises platform::EStreamError (EFOpenError
// for a file that cannot be read, EWriteError for one that cannot be
// written); the file is then unchanged.
void WriteSettingsFile(const QString &IniName, TLaunchetSettings &Settings, const TProgramInfo &Info);

// WriteSettingsFile; a failure is shown in an error box with its message
// and the program goes on (the settings in memory stay). False on failure.
bool SaveSettings(const QString &IniName, TLaunchetSettings &Settings, const TProgramInfo &Info);
bool SaveSettings(const QString &IniName, TLaunchetSettings &Settings);

} // namespace launchet
