#pragma once
// The top-level windows of the desktop and the processes behind them, for
// closing every program that shows a window before an unattended run.
//
// Windows come from a DesktopWindowSource: by default the X11 display of
// the process's one display decision (platform/DisplayProbe, ownDisplay):
// the window manager's _NET_CLIENT_LIST, else the root window's mapped
// children. A window is listed when it is viewable, has a title, is not
// transient for another window, is no utility, dock or desktop window (the
// desktop shell's background) and, without a window manager's list, is not
// override-redirect (menus and tooltips).
//
// Nothing opens a display that did not answer at the start: where nothing
// listens the list is empty (an unattended run from cron or a timer has
// nothing to close); a display that listens and did not let us in (silent:
// ERROR_WAIT_TIMEOUT, refusing: ERROR_ACCESS_DENIED) fails the list, since
// its programs are there and stay open; and a Wayland display that
// answered is named as one whose windows cannot be listed. The X display
// is read by a thread of its own, and a server that leaves it without any
// reply for DesktopWindowsTimeoutMs fails the list (ERROR_WAIT_TIMEOUT);
// one that has gone fails it too, never the program.
//
// A window's process is known for sure only when the X server's own record
// of the client (the X-Resource extension: the peer of a local socket) and
// the window's _NET_WM_PID name the same process, and the server's numbers
// are this process's numbers (it gives our own connection our own pid):
// - a program in a pid namespace of its own (a sandbox) gives its inner
//   number as _NET_WM_PID, which means another process here;
// - a client behind a forwarder (ssh -X, a socket relay) is the forwarder
//   to the server, whatever the window says;
// - a window may name any number at all, a process owning no window.
// Such a window is left alone (Uncertain), and so is a window whose
// WM_CLIENT_MACHINE names another host (OtherMachine). A known window also
// carries its process's start time, read when the list is made; the pid is
// 0 when the process is already gone.
//
// Ending a process is SIGKILL (a process cannot be given an exit code from
// outside), and only while the number still belongs to the process whose
// start time the window list recorded, so a number reused in between is
// never hit. The caller's own process and its ancestors (the terminal, the
// shell or the scheduler that started it) are never ended: killing the
// terminal would hang up the caller itself. In record mode
// (platform::actionsRecorded) only the caller's own descendants are really
// ended; any other process is recorded in actions.log as
//   terminate   "pid=<pid> name=<executable or title>"
// and counts as ended.

#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>

namespace platform {

inline constexpr const char *ActionTerminate = "terminate";

// How long the X server may leave the window list without any reply.
inline constexpr int DesktopWindowsTimeoutMs = 2000;

// Whose a window is.
enum class WindowOwner {
    Known,        // pid is the window's process (0: gone meanwhile)
    OtherMachine, // WM_CLIENT_MACHINE names another host
    Uncertain,    // its process cannot be told for sure
};

// One listed window.
struct DesktopWindow
{
    uint64_t handle = 0;  // the X11 window id (or any id a test double gives)
    QString title;
    int64_t pid = 0;      // 0 when the owning process is not known
    // Start time of that process (clock ticks after boot, as /proc/<pid>/stat
    // gives it) when the list was made; 0 when not known.
    uint64_t startTime = 0;
    WindowOwner owner = WindowOwner::Known;
    QString machine;      // WM_CLIENT_MACHINE as the window gives it
    // The process at the server's end of the client's connection (X-Resource)
    // when the server's numbers are ours: the program itself, or a
    // forwarder; 0 when not known.
    int64_t clientPid = 0;
};

// The windows of the desktop, or why they could not all be listed.
struct DesktopWindowList
{
    QList<DesktopWindow> windows;
    // With an error: the display whose windows are missing from the list,
    // as "DISPLAY=:0" or "WAYLAND_DISPLAY=wayland-0".
    QString display;
    // 0; ERROR_WAIT_TIMEOUT (the display said nothing, at the start or
    // later), ERROR_ACCESS_DENIED (it turned us away),
    // ERROR_DEVICE_NOT_CONNECTED (it went away) or ERROR_NOT_SUPPORTED (a
    // Wayland display, whose windows no program may list).
    uint32_t error = 0;
};

// Where the window list comes from.
class DesktopWindowSource
{
public:
    virtual ~DesktopWindowSource();
    // The listed windows in stacking or client-list order.
    virtual DesktopWindowList topLevelWindows() const = 0;
};

// The displays of the process's display decision.
class X11WindowSource : public DesktopWindowSource
{
public:
    DesktopWindowList topLevelWindows() const override;
};

// A fixed list, for tests.
class ListWindowSource : public DesktopWindowSource
{
public:
    explicit ListWindowSource(QList<DesktopWindow> list) : m_list{std::move(list), {}, 0} {}
    explicit ListWindowSource(DesktopWindowList list) : m_list(std::move(list)) {}
    DesktopWindowList topLevelWindows() const override { return m_list; }

private:
    DesktopWindowList m_list;
};

// The source in use; setDesktopWindowSource(nullptr) returns to X11.
std::shared_ptr<DesktopWindowSource> desktopWindowSource();
void setDesktopWindowSource(std::shared_ptr<DesktopWindowSource> source);

// Replaces the source for the lifetime of the object (tests).
class ScopedDesktopWindowSource
{
public:
    explicit ScopedDesktopWindowSource(QList<DesktopWindow> list);
    explicit ScopedDesktopWindowSource(DesktopWindowList list);
    explicit ScopedDesktopWindowSource(std::shared_ptr<DesktopWindowSource> source);
    ~ScopedDesktopWindowSource();
    ScopedDesktopWindowSource(const ScopedDesktopWindowSource &) = delete;
    ScopedDesktopWindowSource &operator=(const ScopedDesktopWindowSource &) = delete;

private:
    std::shared_ptr<DesktopWindowSource> m_previous;
};

// The windows of the source in use.
DesktopWindowList topLevelWindows();

// The name of this machine (gethostname).
QString localHostName();
// True when a window's WM_CLIENT_MACHINE names this machine, whose name is
// hostName: equal without regard to case, or the one's short name when only
// the other is fully qualified.
bool isThisMachine(const QString &clientMachine, const QString &hostName);
// The start time of a process (clock ticks after boot); 0 when it cannot be
// read (no such process).
uint64_t processStartTime(int64_t pid);

// The id of the calling process.
int64_t currentProcessId();
// The parent of a process; 0 when it has none or cannot be read.
int64_t parentProcessId(int64_t pid);
// The calling process and all its ancestors up to the first process.
QSet<int64_t> selfAndAncestors();
// True when pid is a child, grandchild ... of the calling process.
bool isDescendantOfSelf(int64_t pid);

// Whether the process exists and may be signalled by the caller: 0, or the
// system error number (87 for an id that is no process, or whose process
// started at another time than a non-zero startTime; 5 for another user's
// process).
uint32_t openProcessForTermination(int64_t pid, uint64_t startTime = 0);

// Ends the process with SIGKILL (see the header comment for the processes
// that are never ended and for record mode). A non-zero startTime must be
// the process's start time, else nothing is ended and the result is 87 (the
// process meant has ended and its number went to another). 0, or the system
// error number; ERROR_ACCESS_DENIED for the caller itself and its ancestors.
uint32_t terminateProcess(int64_t pid, const QString &name, uint64_t startTime = 0);

} // namespace platform
