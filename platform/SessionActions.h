#pragma once
// Ending and pausing the user's session and the machine: log off, shut
// down, restart, standby, hibernate, lock, and the shutdown-block reason.
//
// On Linux these go to systemd-logind ("systemctl suspend|hibernate|
// poweroff|reboot", "loginctl terminate-session|lock-session"); "force"
// ignores the inhibitors other programs hold. When the platform root is in
// record mode (platform::actionsRecorded()) each routine only appends one
// line to actions.log and returns whether that line was written:
//
//   action                        arguments
//   suspend | hibernate           "force=<0|1> wakeevents=<0|1>"
//   logoff                        "force=<0|1> reason=0x<8 hex digits>"
//   shutdown | restart            "force=<0|1> reason=0x<8 hex digits>"
//   lock                          ""
//   clear-shutdown-block-reason   the window's name
//
// All return true on success and false when the action failed.

#include <QString>
#include <cstdint>

namespace platform {

inline constexpr const char *ActionSuspend = "suspend";
inline constexpr const char *ActionHibernate = "hibernate";
inline constexpr const char *ActionLogOff = "logoff";
inline constexpr const char *ActionShutDown = "shutdown";
inline constexpr const char *ActionRestart = "restart";
inline constexpr const char *ActionLock = "lock";
inline constexpr const char *ActionClearShutdownBlockReason = "clear-shutdown-block-reason";

// Standby (suspend to RAM) or hibernate. Linux has no per-call switch for
// wake events; the flag is only recorded.
bool suspendSystem(bool hibernate, bool force, bool disableWakeEvents);

// Ends the current login session (the one named by XDG_SESSION_ID); false
// when the process belongs to no session.
bool logOffSession(bool force, uint32_t reason);

// Powers the machine off, or restarts it.
bool shutDownSystem(bool restart, bool force, uint32_t reason);

// Locks the current session's screen.
bool lockSession();

// Drops the reason a window gave for blocking the shutdown. The suite never
// sets one, so there is nothing to release on Linux.
bool clearShutdownBlockReason(const QString &window);

} // namespace platform
