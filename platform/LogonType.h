#pragma once
// The logon type of the session this process runs in, as Windows numbers
// them (2 interactive, 4 batch, ...). Cadenzo reports to the event log
// instead of message boxes when it runs in a batch logon session, where
// nobody could close a box.
//
// On Linux:
// - the environment variable KARVEL_LOGON_TYPE decides when it is "batch"
//   or "interactive": the scheduler layer sets "batch" for the programs it
//   starts for tasks that run whether the user is logged on or not (other
//   values are ignored);
// - otherwise a process runs in an interactive logon when a person can see
//   it: it has a display that answers (DISPLAY or WAYLAND_DISPLAY, see
//   DisplayProbe.h; a display left behind by an ended desktop session
//   shows nobody), or it belongs to a
//   login session (XDG_SESSION_ID, or a "session-<id>.scope" of
//   systemd-logind in its control group, /proc/self/cgroup). Programs
//   started from a desktop run in an app scope of the user's service
//   manager, not in the session's scope, but they have the display;
// - every other process (cron jobs, systemd timers and services: no
//   session and no display) runs in a batch logon.
//
// Only the process's own session counts: a user may have several sessions
// at once (a desktop and a batch job), and the first one found for the
// user's name says nothing about the one this process runs in.

#include <QString>

namespace platform {

enum LogonType : int {
    LogonUnknown = 0,
    LogonInteractive = 2,
    LogonNetwork = 3,
    LogonBatch = 4,
    LogonService = 5,
};

// The environment variable by which a starting program marks the logon
// type of what it starts.
inline constexpr const char *LogonTypeVariable = "KARVEL_LOGON_TYPE";

// What the logon type is decided from.
struct LogonEnvironment
{
    QString mark;           // KARVEL_LOGON_TYPE
    QString cgroup;         // the text of /proc/self/cgroup; null when unreadable
    QString sessionId;      // XDG_SESSION_ID
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
};

// The logon type from that environment.
int logonTypeFrom(const LogonEnvironment &env);

// The logon type of this process's own session.
int ownLogonType();

// The name of the user this process runs as (the password database, else
// USER or LOGNAME); empty when unknown.
QString ownUserName();

} // namespace platform

// The logon type of this process's session when it is a session of
// UserName (compared without regard to case); 0 when the process runs as
// another user or the name is empty.
int GetLogonType(const QString &UserName);

// GetLogonType(UserName) is the batch logon (4).
bool IsBatchLogon(const QString &UserName);
