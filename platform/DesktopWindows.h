#pragma once
// The top-level windows of the desktop and the processes behind them, for
// closing every program that shows a window before an unattended run.
//
// Windows come from a DesktopWindowSource: by default the X11 display named
// by DISPLAY (the window manager's _NET_CLIENT_LIST, else the root window's
// mapped children). A window is listed when it is viewable, has a title,
// is not transient for another window, is no utility or dock window and,
// without a window manager's list, is not override-redirect (menus and
// tooltips). Its process comes from _NET_WM_PID, else from the X-Resource
// extension (the client's pid as the server sees it); 0 when neither knows.
// Without DISPLAY, or when the display cannot be opened, the list is empty:
// an unattended run from cron or a timer has nothing to close.
//
// Ending a process is SIGKILL (a process cannot be given an exit code from
// outside). The caller's own process and its ancestors (the terminal, the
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

// One listed window.
struct DesktopWindow
{
    uint64_t handle = 0;  // the X11 window id (or any id a test double gives)
    QString title;
    int64_t pid = 0;      // 0 when the owning process is not known
};

// Where the window list comes from.
class DesktopWindowSource
{
public:
    virtual ~DesktopWindowSource();
    // The listed windows in stacking or client-list order.
    virtual QList<DesktopWindow> topLevelWindows() const = 0;
};

// The X11 display of DISPLAY.
class X11WindowSource : public DesktopWindowSource
{
public:
    QList<DesktopWindow> topLevelWindows() const override;
};

// A fixed list, for tests.
class ListWindowSource : public DesktopWindowSource
{
public:
    explicit ListWindowSource(QList<DesktopWindow> list) : m_list(std::move(list)) {}
    QList<DesktopWindow> topLevelWindows() const override { return m_list; }

private:
    QList<DesktopWindow> m_list;
};

// The source in use; setDesktopWindowSource(nullptr) returns to X11.
std::shared_ptr<DesktopWindowSource> desktopWindowSource();
void setDesktopWindowSource(std::shared_ptr<DesktopWindowSource> source);

// Replaces the source for the lifetime of the object (tests).
class ScopedDesktopWindowSource
{
public:
    explicit ScopedDesktopWindowSource(QList<DesktopWindow> list);
    explicit ScopedDesktopWindowSource(std::shared_ptr<DesktopWindowSource> source);
    ~ScopedDesktopWindowSource();
    ScopedDesktopWindowSource(const ScopedDesktopWindowSource &) = delete;
    ScopedDesktopWindowSource &operator=(const ScopedDesktopWindowSource &) = delete;

private:
    std::shared_ptr<DesktopWindowSource> m_previous;
};

// The windows of the source in use.
QList<DesktopWindow> topLevelWindows();

// The id of the calling process.
int64_t currentProcessId();
// The parent of a process; 0 when it has none or cannot be read.
int64_t parentProcessId(int64_t pid);
// The calling process and all its ancestors up to the first process.
QSet<int64_t> selfAndAncestors();
// True when pid is a child, grandchild ... of the calling process.
bool isDescendantOfSelf(int64_t pid);

// Whether the process exists and may be signalled by the caller: 0, or the
// system error number (87 for an id that is no process, 5 for another
// user's process).
uint32_t openProcessForTermination(int64_t pid);

// Ends the process with SIGKILL (see the header comment for the processes
// that are never ended and for record mode). 0, or the system error number;
// ERROR_ACCESS_DENIED for the caller itself and its ancestors.
uint32_t terminateProcess(int64_t pid, const QString &name);

} // namespace platform
