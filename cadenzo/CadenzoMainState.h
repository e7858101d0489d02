#pragma once
// The state of Cadenzo's window without its widgets: the start (TCadenzoRun
// and the scheduler connection), the schedule list's rows, the editor's
// operations, the texts of the task-file edit command and of the desktop
// shortcut, and the window position on a single monitor. THauptForm shows
// this state and passes the user's actions to it.

#include "cadenzo/CadenzoRun.h"
#include "schedule/TaskKinds.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class TWinTaskScheduler;
class QScreen;

// What Cadenzo asks of the scheduled-task wizard. The window uses the
// program-wide wizard; tests put a recording one in its place.
class TCadenzoTaskWizard
{
public:
    virtual ~TCadenzoTaskWizard() = default;
    // Hands the wizard the window's connection (only a working one).
    virtual void InitTaskScheduler(TWinTaskScheduler *Scheduler) = 0;
    virtual bool IsAvailable() const = 0;
    // Names of the tasks whose program-start action ends with Filter.
    virtual int GetActiveTasks(const QString &Filter, QStringList &List) = 0;
    // The wizard's one entry: -1 a new task, 0 choose one of this program's
    // tasks; the modal result (mrRetry: ask again).
    virtual int Execute(int AIndex, TKvAction AKvAction, const QString &APath, const QString &ATask,
                        const QString &AOptions, bool Retry) = 0;
};

// The desktop shortcut proposed for a schedule.
struct TScheduleShortcut
{
    QString Shortcut;    // "KvSched-" + the name without folder and extension
    QString Description; // the name without folder and extension
    QString Options;     // the default options
};

class TCadenzoMainState
{
public:
    TCadenzoMainState();
    ~TCadenzoMainState();

    // The window-independent part of creating the window: TCadenzoRun's
    // start with Args, then the connection to the scheduler, which an
    // unattended start gets too.
    void Create(const QStringList &Args);
    // TCadenzoRun's decision (and the step it runs).
    bool CheckSchedule() { return Run.CheckSchedule(); }

    TSchedules &Schedules() { return Run.Settings.Schedules; }
    const TSchedules &Schedules() const { return Run.Settings.Schedules; }

    // The names of this program's scheduled tasks (the text after
    // "Schedule-" where there is one), then every schedule's Active mark.
    void ReadActiveTasks(TCadenzoTaskWizard &Wizard, const QString &ProgramFile);
    void UpdateActiveMarks() { UpdateActive(Schedules(), ActiveTasks); }

    // One row of the list: name, task file without folder, "A" or " ",
    // cycles, steps, start weekday (short name; empty for none),
    // "Diff" or "Incr".
    static QStringList ScheduleRow(const TSchedTask &S);

    // The editor's operations; each returns CheckSettings' result (Msg its
    // reason) and changes the list only when it is 0. Replace and Remove
    // act on Index; an Index out of range changes nothing (-1).
    int Add(const TSchedEdit &Edit, QString &Msg);
    int CheckReplace(int Index, const TSchedEdit &Edit, QString &Msg) const;
    void Replace(int Index, const TSchedEdit &Edit);
    int Remove(int Index);

    // The command that opens schedule Index's task file in the main backup
    // program; empty without such a schedule.
    QString EditTaskCommand(int Index) const;

    // The shortcut proposed for the name in the editor.
    TScheduleShortcut ShortcutFor(const QString &Name) const;
    // The shortcut's file as the dialogs name it (desktop + Shortcut +
    // ".lnk"); ShortcutFileName gives the launcher it really is.
    static QString ShortcutLink(const QString &Shortcut);
    // The schedule name always in double quotes (inner ones doubled), the
    // options and " /interactive".
    static QString ShortcutArguments(const QString &SchedName, const QString &Options);

    // Writes the settings file with the window at Pos; the error's text, or
    // empty when it was written.
    QString Save(const QPoint &Pos);

    TCadenzoRun Run;
    QStringList ActiveTasks;
    std::unique_ptr<TWinTaskScheduler> TaskScheduler;
    uint32_t TaskSchedStatus = 0;
    int LastWd = 1;
};

// Where a window with the bounds Rect goes so that it lies inside WorkArea
// with the margin M: moved in from the right or bottom edge when it sticks
// out there, and to the margin when it would start at or before the left or
// top edge.
QPoint FitToWorkArea(const QRect &WorkArea, const QRect &Rect, int M);
// The same on a monitor, M = 50 pixels at its DPI.
QPoint FitToWorkArea(const QScreen *Monitor, const QRect &Rect);

// The short day name of ISO weekday Day (Monday 1 ... Sunday 7) in the
// program's format settings; empty for 0.
QString GetWeekDayName(int Day);
