#pragma once
// What a stored task asks for, read from its definition, and the one
// routine that knows when its triggers fire. The scheduler layer takes next
// run times from it; the task runner asks it whether a trigger is due; the
// timer units are written from the same reading.

#include <QDateTime>
#include <QDomDocument>
#include <QList>
#include <QString>
#include <cstdint>

namespace platform {

// The service's trigger type numbers.
enum TaskTriggerKind : int {
    TriggerEvent = 0,
    TriggerTime = 1,
    TriggerDaily = 2,
    TriggerWeekly = 3,
    TriggerMonthly = 4,
    TriggerMonthlyDow = 5,
    TriggerIdle = 6,
    TriggerRegistration = 7,
    TriggerBoot = 8,
    TriggerLogon = 9,
    TriggerSessionStateChange = 11,
    TriggerCustom = 12,
};

// The service's logon types.
enum TaskLogonType : int {
    TaskLogonNone = 0,
    TaskLogonPassword = 1,
    TaskLogonS4U = 2,
    TaskLogonInteractiveToken = 3,
    TaskLogonGroup = 4,
    TaskLogonServiceAccount = 5,
    TaskLogonInteractiveTokenOrPassword = 6,
};

// The service's multiple-instances policies.
enum TaskInstancesPolicy : int { InstancesParallel = 0, InstancesQueue = 1, InstancesIgnoreNew = 2, InstancesStopExisting = 3 };

struct TaskTriggerSpec
{
    int kind = TriggerCustom;
    bool enabled = true;
    // The moment the start boundary names; a clock time the local clocks
    // skip counts from the first valid time after it. Invalid when not set.
    QDateTime start;
    QTime startClock;          // the start boundary's time of day as written
    QDateTime end;
    uint32_t repetitionInterval = 0;  // seconds
    uint32_t repetitionDuration = 0;  // seconds; 0 = for the whole day
    bool stopAtDurationEnd = false;   // a run still going at the end of the duration is ended
    uint32_t executionTimeLimit = 0;  // seconds, 0 = none (the task's own limit applies)
    uint32_t randomDelay = 0;
    uint32_t delay = 0;
    int daysInterval = 1;
    int weeksInterval = 1;
    uint32_t daysOfWeek = 0;   // bit 0 Sunday .. bit 6 Saturday
    uint32_t daysOfMonth = 0;  // bit 0 day 1 .. bit 30 day 31, bit 31 last day
    uint32_t monthsOfYear = 0; // bit 0 January .. bit 11 December
    uint32_t weeksOfMonth = 0; // bit 0 first .. bit 3 fourth, bit 4 last week
    QString userId;            // logon trigger: whose logon; empty for any user
};

struct TaskRunSpec
{
    bool enabled = true;
    QList<TaskTriggerSpec> triggers;
    int instancesPolicy = InstancesIgnoreNew;
    uint32_t executionTimeLimit = 72 * 3600;  // seconds, 0 = none
    bool startWhenAvailable = false;
    bool wakeToRun = false;
    bool disallowStartOnBatteries = true;
    bool stopOnBatteries = true;
    bool runOnlyIfNetwork = false;
    QDateTime registrationDate;
    int logonType = TaskLogonNone;
    QString userId;
    bool hasExec = false;
    QString command;
    QString arguments;
    QString workingDirectory;
};

// Logon types by their XML names and back.
int logonTypeFromXml(const QString &text);
QString logonTypeToXml(int logonType);
int instancesPolicyFromXml(const QString &text);
QString instancesPolicyToXml(int policy);
// The service type number of a trigger element (a calendar trigger by its
// schedule), TriggerCustom for unknown elements.
int triggerKindOf(const QDomElement &trigger);

// Reads a definition.
TaskTriggerSpec triggerSpec(const QDomElement &trigger);
TaskRunSpec taskRunSpec(const QDomDocument &doc);

// True when the logon type runs whether the user is logged on or not.
bool runsWithoutLogon(int logonType);

// The times a calendar trigger (one time, daily, weekly, monthly, monthly
// by weekday) fires in (from, to], in order, at most maxCount. Random
// delays are not added. A repetition fires every interval from the day's
// first run while inside its duration, not at its end (without a duration
// until the next day's first run). Other triggers never give a time. The days are
// stepped through (at most about ten years of them before to), the
// repetitions of a day computed: the first one after from is a division,
// so an interval of a second over a duration of years costs no more than
// one of an hour. A day's first run at a clock time the local clocks skip
// moves to the first valid time after it.
QList<QDateTime> triggerOccurrences(const TaskTriggerSpec &trigger, const QDateTime &from, const QDateTime &to,
                                    int maxCount = 1000);

// One firing of a trigger: when, and for a repetition with a duration the
// end of the duration it belongs to (invalid otherwise).
struct TaskFiring
{
    int trigger = -1;          // index into TaskRunSpec::triggers
    QDateTime at;
    QDateTime durationEnd;
    // When the run that serves this firing is ended: the end of its
    // repetition's duration when the trigger stops its runs there and the
    // window is still open (invalid: no such stop).
    QDateTime stopAt;
    // Served late, because the task makes up missed starts.
    bool catchUp = false;
};

// The last firing of a trigger in (from, to]; its at is invalid when there
// is none. Where the repetitions of two days meet, a firing belongs to the
// later day's window.
TaskFiring lastTriggerFiring(const TaskTriggerSpec &trigger, const QDateTime &from, const QDateTime &to);

// The days and repetitions the routines of this file have examined in the
// calling thread since it started: a measure of their work that does not
// depend on the machine's speed (tests bound it).
int64_t occurrenceWorkSteps();

// How many times a trigger fires in (from, to] (computed, not walked; about
// ten years of days before to at most, as triggerOccurrences looks).
int64_t countTriggerFirings(const TaskTriggerSpec &trigger, const QDateTime &from, const QDateTime &to);

// The first time after now at which an enabled trigger of an enabled task
// fires, within four years; invalid when none.
QDateTime nextRunTime(const TaskRunSpec &spec, const QDateTime &now);

// The occurrences that a task which makes up missed starts
// (StartWhenAvailable) did not run: the firings of its enabled calendar
// triggers after the last one served (lastServed; its registration when it
// never ran) whose window to start (10 minutes plus the random delay) has
// passed. 0 for a disabled task and for one that does not make up missed
// starts.
int missedRuns(const TaskRunSpec &spec, const QDateTime &now, const QDateTime &lastServed);

// Whether the task's timer, run at now, has a firing to serve: the latest
// firing of an enabled calendar trigger within the last 10 minutes plus its
// random delay, or, with StartWhenAvailable, any time after lastServed
// (after the registration date when it never ran), which is then a
// catch-up. lastServed is the instant the last run served: the firing a
// timer's run was started for, or when a Run was asked for; a firing at or
// before it is not due again. One that a later instant covers (not its own
// run) counts as a firing that may not start, with its reason.
// A repetition that stops its runs at the end of its duration bounds what
// starts: a firing whose window has a second or less left is not started,
// except as a catch-up by a task that makes up missed starts, which then
// runs without that window's stop.
// With managerStart (the user's logon) only logon triggers are judged: an
// enabled one of logonUser (or of any user; every user's when logonUser is
// empty) whose start and end boundaries hold the logon, within its delay
// plus 10 minutes after it, once per logon; a logon trigger that this
// logon does not fire (disabled, another user's, outside its boundaries)
// counts as a firing that may not start, with its reason.
// firing, when given, receives the firing that is due, or, when a firing
// was due but may not start, that firing (with its trigger) while the
// result is false.
bool taskDue(const TaskRunSpec &spec, const QDateTime &now, const QDateTime &lastServed,
             const QDateTime &managerStart, QString *why = nullptr, TaskFiring *firing = nullptr,
             const QString &logonUser = QString());

// Whether a firing that taskDue found due may still start at now, for a run
// that had to wait (for another instance of the task) before it could
// start: a firing whose runs stop at the end of its repetition window and
// whose window has a second or less left is not started (why says so),
// except by a task that makes up missed starts, which then runs it as a
// catch-up without that window's stop (firing changes accordingly). A
// firing without such a stop always starts.
bool firingStartsAt(const TaskRunSpec &spec, TaskFiring &firing, const QDateTime &now, QString *why = nullptr);

// Whether a logon trigger fires at a logon of user at logonAt: enabled, for
// that user or any user (an empty user matches every trigger), and the
// logon within its start and end boundaries (not checked when logonAt is
// invalid).
bool logonTriggerFires(const TaskTriggerSpec &trigger, const QString &user, const QDateTime &logonAt);

} // namespace platform
