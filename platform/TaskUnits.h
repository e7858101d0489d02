#pragma once
// Tasks fire through systemd user timers. For each enabled task with an
// enabled trigger that maps to a timer, the store asks for
//   karvel-task-<P>.service   Type=oneshot, runs "karvel-taskrun --timer <path>"
//   karvel-task-<P>.timer     one OnCalendar= per calendar trigger, ...
// in $XDG_CONFIG_HOME/systemd/user/, where <P> is the task path without its
// leading "\", "\" made "/", escaped as systemd-escape --path does. A name
// that would pass the file-name limit (255 bytes) keeps the start of <P>
// and ends in "-" and 16 hex digits of the SHA-256 of the full path, so the
// sync computes the same name again; every unit records its task path in
// X-Karvel-Task=.
//
// A logon trigger (of any user or of the current user) fires at each of the
// user's desktop logons, whether linger is on or not: an XDG autostart
// entry $XDG_CONFIG_HOME/autostart/karvel-task-<P>.desktop runs
// "karvel-taskrun --logon <path>", which waits the trigger's delay.
//
// Calendar mapping (the runner filters what a superset fires too much):
//   one time          2031-05-04 08:00:00
//   daily, every N    *-*-* 06:30:00
//   weekly, every N   Mon,Fri *-*-* 06:30:00
//   monthly           *-01,07-01,15 06:30:00   and  *-01,07~01 06:30:00 for Last
//   by weekday        Sun *-*-01..07 06:30:00 ... 22..28, last week Sun *-*~07/1
//   repetition        the minutes every gcd(interval, 60) minutes of each hour
// Every timer has AccuracySec=1s (systemd's default is a minute).
// RandomDelay gives RandomizedDelaySec=, StartWhenAvailable Persistent=true,
// WakeToRun WakeSystem=true. Event (wake-up), boot, idle, registration,
// session-state, custom triggers and another user's logon do not map.
//
// Text from a task path reaches a unit only escaped: control characters
// never start a line of their own.
//
// The sync writes only the units that differ, deletes karvel-task-* units
// no longer asked for, and then calls "systemctl --user daemon-reload" and
// "enable --now" / "disable --now" per timer added or removed; tasks that
// run whether the user is logged on or not need linger ("loginctl
// enable-linger <user>" when /var/lib/systemd/linger/<user> is missing).
// When nothing differs nothing is written or called. A task whose files
// cannot be written (or whose definition cannot be read, or whose path
// holds a name the store refuses) is reported and left as it was; the sync
// goes on with the others and reloads once at the end. In record mode the
// calls are only appended to actions.log (actions "systemctl", "loginctl").

#include "platform/TaskOccurrences.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

namespace platform {

// systemd-escape --path.
QString systemdEscapePath(const QString &path);
// "karvel-task-<P>" for a task path, shortened as above when too long.
QString taskUnitBaseName(const QString &taskPath);
// A text quoted for a systemd ExecStart= line ("\\", "%%", "$$", "\"",
// control characters as \xNN).
QString systemdQuote(const QString &text);
// The OnCalendar= values of one trigger; empty when it maps to none.
QStringList onCalendarValues(const TaskTriggerSpec &trigger);

struct TaskUnitFile
{
    QString name;  // file name; one ending in ".desktop" is an autostart entry
    QString text;
};

// The units a task asks for (none for a disabled task or without a
// mappable trigger): .service and .timer for calendar triggers, .desktop
// for logon triggers. currentUser: the user whose logon triggers map.
QList<TaskUnitFile> taskUnitFiles(const QString &taskPath, const TaskRunSpec &spec, const QString &runnerProgram,
                                  const QString &currentUser);

// $XDG_CONFIG_HOME/systemd/user.
QString userUnitDir();
// $XDG_CONFIG_HOME/autostart.
QString userAutostartDir();

// The shortest delay of the enabled logon triggers of the task that fire at
// currentUser's logon (at logonAt, within their start and end boundaries,
// when it is valid); false when it has none.
bool logonTriggerDelay(const TaskRunSpec &spec, const QString &currentUser, uint32_t &delay,
                       const QDateTime &logonAt = QDateTime());

// Whether the user's systemd manager can be reached (always in record mode).
bool userManagerReachable();

// For "karvel-taskrun --logon <path>": waits the delay of the task's logon
// trigger (returns early when stop becomes true); false, at once, when the
// task cannot be read or has no logon trigger that fires at the current
// user's logon at logonAt.
bool waitLogonDelay(const QString &taskPath, const std::atomic<bool> *stop, const QDateTime &logonAt);

struct TaskSyncReport
{
    QStringList written;   // unit files written
    QStringList removed;   // unit files deleted
    QStringList calls;     // "systemctl --user daemon-reload", ...
    bool managerReachable = true;
    QString lingerUser;    // the user linger was asked for, if any
    uint32_t lingerError = 0;  // the HRESULT of a refused linger request
    // Task paths whose units could not be written or that could not be
    // read, with the HRESULT; their units were left as they were.
    QMap<QString, uint32_t> failed;
};

// Brings the unit folder in line with the store. 0, or the HRESULT of the
// first failed task or the linger request (calls of systemctl that fail are
// not fatal: the units stay written).
uint32_t syncTaskUnits(TaskSyncReport *report = nullptr);

// Overrides the folder in which linger files are looked for (tests).
void setLingerDirForTests(const QString &dir);

} // namespace platform
