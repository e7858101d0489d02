#pragma once
// Cadenzo's alternating backup schedules and their settings file.
//
// The settings file (UTF-16LE INI, written through TUnicodeIniFile):
//   [Config]  Top, Left, JobDir, Count
//   [SchedNN] Name, Task, Cycles, Steps, FirstDay, Differential, NextCycle,
//             LastFull, LastDay, Silent        (NN = index, two digits)
// The main window reads it whole when it is created and rewrites it whole
// when it is closed; an unattended step writes only the three counters of
// its schedule and leaves every other entry as it is.

#include <QList>
#include <QString>
#include <optional>

// The three counters that the step run advances.
struct TSchedCounters
{
    int NextCyc = 0;  // step to run next (1 ... Cycles x Steps); 0 = not started
    int LastFull = 0; // step of the last full backup in the weekly rhythm; 0 = none
    int LastDay = 0;  // day number of the last successful start; 0 = never

    bool operator==(const TSchedCounters &other) const = default;
};

// One schedule.
struct TSchedTask
{
    QString SName;    // unique without regard to case
    QString Task;     // the backup task file (".buj")
    int Cycles = 2;   // 1 ... 499; weeks in the weekly rhythm
    int Steps = 7;    // 2 ... 999; 7 = weekly rhythm
    int FirstDay = 1; // ISO weekday of the full backup (weekly rhythm); 0 otherwise
    int NextCyc = 0;
    int LastFull = 0;
    int LastDay = 0;
    bool Diff = true;    // differential, else incremental
    bool Silent = false; // report to the event log instead of message boxes
    bool Active = false; // a scheduled task exists for it (never stored)

    // Not stored: the counters as they were read from the settings file;
    // empty for a schedule the user added or replaced since. Saving uses it
    // to tell counters that an unattended step stored meanwhile.
    std::optional<TSchedCounters> LoadedCounters;

    TSchedCounters Counters() const { return {NextCyc, LastFull, LastDay}; }
    void SetCounters(const TSchedCounters &c)
    {
        NextCyc = c.NextCyc;
        LastFull = c.LastFull;
        LastDay = c.LastDay;
    }
};

using TSchedules = QList<TSchedTask>;

// The whole content of the settings file.
struct TScheduleFile
{
    int Top = 0;
    int Left = 0;
    // Whether the file held Top and Left; the window keeps its own place for
    // a coordinate that was not stored.
    bool TopStored = false;
    bool LeftStored = false;
    QString JobDir;
    TSchedules Schedules;
};

// At most this many schedules are kept in the file (two-digit sections).
inline constexpr int MaxSchedules = 99;
// Largest total of steps in the weekly rhythm (99 weeks) and otherwise.
inline constexpr int MaxWeeklySteps = 693;
inline constexpr int MaxCycleSteps = 999;
// The number of steps per cycle that selects the weekly rhythm.
inline constexpr int WeeklySteps = 7;

// "Sched" + Index with two digits.
QString ScheduleSection(int Index);

// Reads the settings file (a missing file gives no schedules). Top, Left
// and JobDir take the given defaults when missing. No value is corrected;
// Count is limited by the last section "Sched<n>" present (index n + 1 at
// most) and by the MaxSchedules the writer keeps, so that a huge Count
// edited by hand does not produce millions of empty schedules.
// Each schedule remembers its counters as read.
// Raises the INI class's error when the file exists but cannot be read.
TScheduleFile LoadScheduleFile(const QString &IniName, int DefTop, int DefLeft, const QString &DefJobDir);

// Rewrites the settings file from Data with all old entries cleared:
// [Unicode] Program and Version, [Config] and the first 99 schedules.
// Before writing, each schedule that the user did not edit since it was
// read takes the counters that an unattended step stored in the file
// meanwhile (its section found by name). Afterwards every schedule
// remembers its counters as written. Raises platform::EWriteError (message
// "Error writing to "<file>"") when the file cannot be written.
void SaveScheduleFile(const QString &IniName, TScheduleFile &Data, const QString &Program,
                      const QString &Version);

// Writes the counters of schedule S, which was read from section Index,
// into the settings file without touching any other entry. The section is
// Sched<Index> when its name is S's (a missing Name counts as the section's
// own name), else the section among the first Count that bears S's name;
// when none does the schedule is no longer in the file and nothing is
// written (result false). Raises platform::EWriteError when the file
// cannot be written.
bool StoreScheduleCounters(const QString &IniName, int Index, const TSchedTask &S);

// Index of the first schedule whose name equals Name without regard to
// case; -1 when there is none.
int IndexOfSchedule(const TSchedules &Schedules, const QString &Name);

// The values of the schedule editor.
struct TSchedEdit
{
    QString Name;
    QString Task;
    int Cycles = 2;
    int Steps = 7;
    int FirstDay = 1; // 0 when the weekday box is blank
    bool Diff = false;
    bool Silent = false;
};

// Results of CheckSettings.
enum TCheckResult {
    csValid = 0,
    csBadName = 1,      // missing or not unique
    csNoTask = 2,       // the task file does not exist
    csWeeklySteps = 3,  // too many steps in the weekly rhythm
    csCycleSteps = 4,   // too many steps otherwise
    csTooMany = 5,      // a new schedule, but the list is full
};

// Checks the editor's values for a schedule to be stored at Index (-1: a
// new one); the first failing rule decides. Msg := the (translated) reason.
int CheckSettings(const TSchedules &Schedules, int Index, const TSchedEdit &Edit, QString &Msg);

// A schedule with the editor's values and its counters at 0.
TSchedTask ScheduleFromEdit(const TSchedEdit &Edit);

// Appends a new schedule; false (nothing added) when the list already
// holds MaxSchedules, which is all the file can keep.
bool AddSchedule(TSchedules &Schedules, const TSchedEdit &Edit);
// Replaces the schedule at Index with the editor's values and restarts it
// (counters 0); false for an index out of range.
bool ReplaceSchedule(TSchedules &Schedules, int Index, const TSchedEdit &Edit);
// Removes the schedule at Index; the row to select afterwards (the same
// position, the last one when the last was removed, -1 for an empty list);
// -1 and nothing removed for an index out of range.
int RemoveSchedule(TSchedules &Schedules, int Index);

// Active := the schedule's name is among TaskNames (without regard to case).
void UpdateActive(TSchedules &Schedules, const QStringList &TaskNames);
