#pragma once
// One run of a stored task, as "karvel-taskrun [--timer] <task path>" does
// it: the runner that the timer units and the layer's Run start.
//
// With timer set the task runs only when a trigger is due (taskDue) and,
// for a task that runs only while the user is logged on, while the user has
// a login session. Then MultipleInstancesPolicy applies (a lock file
// "<name>.lock" beside the state: IgnoreNew leaves a running instance
// alone, Queue waits for it, StopExisting ends it first (and, while it
// waits, a run of an earlier request that the state names meanwhile; a run
// of a later request that does supersedes it: not started), Parallel runs
// beside it), the battery and network conditions are checked (again after
// a wait for another instance, by the clock when the run can start: a
// firing whose repetition window closed during the wait is not started and
// is recorded so (LastFiring that firing, LastResult TaskRunRefused), and
// a late start records and is timed from that clock), the action's
// Command starts with its Arguments (split like a command line) in its
// WorkingDirectory (the home folder when empty), with KARVEL_LOGON_TYPE
// "batch" for Password and S4U principals and "interactive" otherwise; the
// runner waits and writes the state: LastRunTime (its real start),
// LastFiring (the firing it serves, or when a Run was asked for; by this
// the timer judges which firings are served), LastResult (0x00041301
// while running; then the exit code, 128 + N for signal N, 0x00041306 when
// stopped or over its time limit, the HRESULT of a failed start), and Pid
// with PidStart while it runs.
//
// The program leads a process group of its own. A stop (SIGTERM to the
// runner), the time limit or going on batteries sends SIGTERM to that
// group and, when the program has not ended killGraceMs later, SIGKILL.
// The time limit is the smaller of the task's ExecutionTimeLimit and, for a
// run its timer started, the ExecutionTimeLimit of the trigger that fired;
// with StopAtDurationEnd that trigger's run also ends where the repetition
// window of the firing it serves ends (taskDue decides whether a firing late
// in or after its window starts at all, and whether it is a catch-up that no
// stop of a closed window ends). A run the task ends is not a failure of the
// program: LastResult 0x00041306, and reason says what ended it.

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>

namespace platform {

struct TaskRunContext
{
    std::function<QDateTime()> now;            // the clock
    std::function<bool()> onBatteries;         // running on batteries
    std::function<bool()> networkAvailable;    // a network connection is up
    std::function<bool()> userLoggedOn;        // the user has a login session
    QDateTime managerStart;                    // the user's logon: only logon triggers are judged
    QString userName;                          // whose logon triggers fire (empty: any user's)
    const std::atomic<bool> *stopRequested = nullptr;  // set when the runner is told to stop
    int pollMs = 200;
    int killGraceMs = 5000;                    // from SIGTERM to SIGKILL
};

// The system's answers: the real clock, /sys/class/power_supply, a network
// interface that is up other than loopback, a logind session of the user,
// the start time of the parent process (the user's manager for a timer),
// the current user.
TaskRunContext systemTaskRunContext();

// Ran: the program ran (to its end, or until the task ended it).
// NotDue: no firing to serve. NotStarted: a firing or a Run that the
// task's conditions keep from starting (its window closed, batteries, no
// network, the user not logged on, an instance running). Failed: the task
// cannot be read or its program cannot be started.
enum class TaskRunOutcome { Ran, NotDue, NotStarted, Failed };

// Runs the task; reason says how it ran, or why it did not run or failed.
// notice, when given, receives what the runner has to say whatever the
// outcome (a recorded last run ahead of the clock); empty otherwise.
TaskRunOutcome runStoredTask(const QString &taskPath, bool timer, const TaskRunContext &context, QString &reason,
                             QString *notice = nullptr);

// Makes this process the leader of a new session (so Stop ends the run's
// whole group) and turns SIGTERM and SIGINT into stopFlag.
void prepareRunnerProcess(std::atomic<bool> *stopFlag);

} // namespace platform
