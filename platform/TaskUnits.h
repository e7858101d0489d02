#pragma once
// Tasks fire through systemd user timers. For each enabled task with an
// enabled trigger that maps to a timer, the store asks for
//   karvel-task-<P>.service   Type=oneshot, runs "karvel-taskrun --timer <path>"
//   karvel-task-<P>.timer     one OnCalendar= per calendar trigger, ...
// in $XDG_CONFIG_HOME/systemd/user/, where <P> is the task path without its
// leading "\", "\" made "/", escaped as systemd-escape --path does.
//
// Calendar mapping (the runner filters what a superset fires too much):
//   one time          2031-05-04 08:00:00
//   daily, every N    *-*-* 06:30:00
//   weekly, every N   Mon,Fri *-*-* 06:30:00
//   monthly           *-01,07-01,15 06:30:00   and  *-01,07~01 06:30:00 for Last
//   by weekday        Sun *-*-01..07 06:30:00 ... 22..28, last week Sun *-*~07/1
//   repetition        the minutes every gcd(interval, 60) minutes of each hour
// RandomDelay gives RandomizedDelaySec=, StartWhenAvailable Persistent=true,
// WakeToRun WakeSystem=true, a logon trigger of any user or the task's user
// OnStartupSec= its delay (at least 1 s). Event, boot, idle, registration,
// session-state, custom triggers and another user's logon do not map.
//
// The sync writes only the units that differ, deletes karvel-task-* units
// no longer asked for, and then calls "systemctl --user daemon-reload" and
// "enable --now" / "disable --now" per timer added or removed; tasks that
// run whether the user is logged on or not need linger ("loginctl
// enable-linger <user>" when /var/lib/systemd/linger/<user> is missing).
// When nothing differs nothing is written or called. In record mode the
// calls are only appended to actions.log (actions "systemctl", "loginctl").

#include "platform/TaskOccurrences.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {

// systemd-escape --path.
QString systemdEscapePath(const QString &path);
// "karvel-task-<P>" for a task path.
QString taskUnitBaseName(const QString &taskPath);
// A text quoted for a systemd ExecStart= line ("\\", "%%", "$$", "\"").
QString systemdQuote(const QString &text);
// The OnCalendar= values of one trigger; empty when it maps to none.
QStringList onCalendarValues(const TaskTriggerSpec &trigger);

struct TaskUnitFile
{
    QString name;  // file name
    QString text;
};

// The units a task asks for (none for a disabled task or without a
// mappable trigger). currentUser: the user whose logon triggers map.
QList<TaskUnitFile> taskUnitFiles(const QString &taskPath, const TaskRunSpec &spec, const QString &runnerProgram,
                                  const QString &currentUser);

// $XDG_CONFIG_HOME/systemd/user.
QString userUnitDir();

// Whether the user's systemd manager can be reached (always in record mode).
bool userManagerReachable();

struct TaskSyncReport
{
    QStringList written;   // unit files written
    QStringList removed;   // unit files deleted
    QStringList calls;     // "systemctl --user daemon-reload", ...
    bool managerReachable = true;
    QString lingerUser;    // the user linger was asked for, if any
};

// Brings the unit folder in line with the store. 0, or the HRESULT of the
// failed write or linger request (calls of systemctl that fail are not
// fatal: the units stay written).
uint32_t syncTaskUnits(TaskSyncReport *report = nullptr);

// Overrides the folder in which linger files are looked for (tests).
void setLingerDirForTests(const QString &dir);

} // namespace platform
