#pragma once
// The step algorithm of an alternating schedule: which step is due, full,
// differential or incremental, into which backup folder, and the command
// line of the main backup program for it. Plain routines without side
// effects; the step run (CadenzoRun.h) reports and stores.
//
// Cycle rhythm (Steps other than 7): the steps 1 ... Cycles x Steps run one
// per start into "Bu" + the step number (two digits up to 99 steps in all,
// else three) + the mode letter; the first step of each cycle is full.
// Weekly rhythm (Steps = 7): a cycle is a week, the full backup falls on
// FirstDay, the folders are "Bu" + weekday abbreviation + week number +
// mode letter (BuWe1F, BuTh1I, ...); a week whose full backup was missed
// gets a catch-up full backup first.

#include "cadenzo/Schedules.h"

#include <QDate>
#include <QString>
#include <optional>

enum TBackupMode { bmFull, bmDifferential, bmIncremental };

// "full", "differential", "incremental": the word of the option "mode".
QString ModeOptionWord(TBackupMode Mode);
// "F", "D", "I": the last letter of the folder name.
QString ModeFolderLetter(TBackupMode Mode);
// "Full", "Differential", "Incremental", translated.
QString ModeDisplayWord(TBackupMode Mode);

// Whole days since 30 December 1899 (1 January 2024 is 45292).
int DayNumber(const QDate &Date);
// "Mo" ... "Su" for the ISO weekdays 1 ... 7; empty for any other value.
QString WeekdayAbbreviation(int IsoDay);
// The long (or short) day name of an ISO weekday in the program's format
// settings; empty for any value outside 1 ... 7.
QString GetDayName(int Day, bool Long);

bool IsWeeklySchedule(const TSchedTask &S);
// Cycles x Steps.
int TotalSteps(const TSchedTask &S);
// False for a schedule whose values no step can be computed from (at
// least one cycle of at least one step; in the weekly rhythm a weekday
// 1 ... 7). The editor never stores such values, but the file may be
// edited by hand.
bool IsRunnableSchedule(const TSchedTask &S);

// One start of the main backup program.
struct TStepStart
{
    TBackupMode Mode = bmFull;
    QString Folder;
    // The step number to report: for the regular step the counter after
    // advancing (the next step), for a catch-up the current one.
    int StepNumber = 0;
};

struct TStepPlan
{
    // The weekly rhythm waits for its first full-backup day: nothing is
    // started or stored.
    bool Waiting = false;
    // The missed full backup of this week, to be made (and waited for)
    // before the regular step.
    std::optional<TStepStart> CatchUp;
    TStepStart Regular;
};

// Decides the step of a runnable schedule S today (ISO weekday Weekday)
// and advances S's NextCyc and LastFull. Repeat: the step already ran
// today and is to be run again with the same number, mode and folder. A
// negative NextCyc counts as "not started".
TStepPlan PlanStep(TSchedTask &S, int Weekday, bool Repeat);

// The parameters of the main backup program for one start: the task file
// (in double quotes when it holds a blank, a tab or a double quote, inner
// quotes doubled), /startapp:cadenzo,
// /mode:<word>, /backupdir:<folder>, /force, then Options unchanged.
QString StepParams(const QString &Task, TBackupMode Mode, const QString &Folder, const QString &Options);
