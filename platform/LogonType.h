#pragma once
// The logon type of the session this process runs in, as Windows numbers
// them (2 interactive, 4 batch, ...). Cadenzo reports to the event log
// instead of message boxes when it runs in a batch logon session, where
// nobody could close a box.
//
// On Linux a process runs in a batch logon when
// - the environment variable KARVEL_LOGON_TYPE is "batch": the scheduler
//   layer sets it for the programs it starts for tasks that run whether the
//   user is logged on or not ("interactive" marks a start in the user's
//   session; other values are ignored), or else
// - the process belongs to no login session at all: its control group
//   (/proc/self/cgroup) lies in no "session-<id>.scope" of systemd-logind
//   (cron jobs, systemd timers and services). When the control group cannot
//   be read, XDG_SESSION_ID decides.
// Every other process runs in an interactive logon.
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

// The logon type from the environment mark, the text of /proc/self/cgroup
// (null when it could not be read) and XDG_SESSION_ID.
int logonTypeFrom(const QString &mark, const QString &cgroup, const QString &sessionId);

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
