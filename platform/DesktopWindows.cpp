#include "platform/DesktopWindows.h"

#include "platform/DisplayProbe.h"
#include "platform/ErrorCodes.h"
#include "platform/PlatformRoot.h"

#include <QFile>
#include <QScopeGuard>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex &sourceLock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<DesktopWindowSource> &currentSource()
{
    static std::shared_ptr<DesktopWindowSource> s;
    return s;
}

// Windows may vanish while they are being looked at; the default handler
// would end the program on the BadWindow that follows.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

// A connection of our own to the X server. Xlib ends the whole program
// when its connection breaks (the server went away mid-list): the exit
// handler of this connection only notes it, and the list fails instead.
class DisplayConnection
{
public:
    explicit DisplayConnection(const QByteArray &name)
    {
        m_display = XOpenDisplay(name.constData());
        if (!m_display)
            return;
        XSetIOErrorExitHandler(m_display, &DisplayConnection::connectionBroke, &m_broken);
        m_oldHandler = XSetErrorHandler(&ignoreXErrors);
    }
    ~DisplayConnection()
    {
        if (!m_display)
            return;
        if (!m_broken)
            XSync(m_display, False);
        XSetErrorHandler(m_oldHandler);
        XCloseDisplay(m_display);
    }
    DisplayConnection(const DisplayConnection &) = delete;
    DisplayConnection &operator=(const DisplayConnection &) = delete;
    Display *get() const { return m_display; }
    bool broken() const { return m_broken; }

private:
    static void connectionBroke(Display *, void *broken) { *static_cast<bool *>(broken) = true; }

    Display *m_display = nullptr;
    XErrorHandler m_oldHandler = nullptr;
    bool m_broken = false;
};

Atom atom(Display *d, const char *name)
{
    return XInternAtom(d, name, False);
}

// The 32-bit items of a property (windows, atoms, cardinals); empty when
// the window has no such property.
QList<unsigned long> longProperty(Display *d, Window w, Atom property, Atom type)
{
    QList<unsigned long> items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 65536, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data) {
        if (format == 32) {
            const auto *values = reinterpret_cast<const unsigned long *>(data);
            for (unsigned long i = 0; i < count; ++i)
                items << values[i];
        }
        XFree(data);
    }
    return items;
}

// The first text of a text property in whatever encoding it has; frees
// the property's value.
QString takeText(Display *d, XTextProperty &text)
{
    QString result;
    if (!text.value)
        return result;
    char **list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(d, &text, &list, &n) >= Success && list) {
        if (n > 0 && list[0])
            result = QString::fromUtf8(list[0]);
        XFreeStringList(list);
    }
    XFree(text.value);
    text.value = nullptr;
    return result;
}

QString windowTitle(Display *d, Window w)
{
    // The EWMH name in UTF-8 first, then WM_NAME in whatever encoding it has.
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString title;
    if (XGetWindowProperty(d, w, atom(d, "_NET_WM_NAME"), 0, 4096, False, atom(d, "UTF8_STRING"), &actualType,
                           &format, &count, &after, &data)
            == Success
        && data) {
        if (format == 8)
            title = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count));
        XFree(data);
    }
    if (!title.isEmpty())
        return title;
    XTextProperty text{};
    if (XGetWMName(d, w, &text))
        title = takeText(d, text);
    return title;
}

// WM_CLIENT_MACHINE, the host the client runs on; null when the window has
// none.
QString clientMachine(Display *d, Window w)
{
    XTextProperty text{};
    return XGetWMClientMachine(d, w, &text) ? takeText(d, text) : QString();
}

int64_t pidFromXRes(Display *d, Window w)
{
    int event = 0, error = 0;
    if (!XResQueryExtension(d, &event, &error))
        return 0;
    XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *values = nullptr;
    if (XResQueryClientIds(d, 1, &spec, &count, &values) != Success)
        return 0;
    int64_t pid = 0;
    for (long i = 0; i < count; ++i) {
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) {
            pid = XResGetClientPid(&values[i]);
            break;
        }
    }
    XResClientIdsDestroy(count, values);
    return pid > 0 ? pid : 0;
}

// The fields of /proc/<pid>/stat after the command name (which may hold
// blanks and brackets): state, ppid, ...; empty when unreadable.
QList<QByteArray> statFields(int64_t pid)
{
    if (pid <= 0)
        return {};
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 1).trimmed().split(' ');
}

} // namespace

QString localHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromUtf8(name);
}

bool isThisMachine(const QString &clientMachine, const QString &hostName)
{
    const QString client = clientMachine.trimmed();
    const QString host = hostName.trimmed();
    if (client.isEmpty() || host.isEmpty())
        return false;
    if (client.compare(host, Qt::CaseInsensitive) == 0)
        return true;
    // One side may give the fully qualified name and the other the short
    // one; two different qualified names are two machines.
    const bool clientQualified = client.contains(QLatin1Char('.'));
    const bool hostQualified = host.contains(QLatin1Char('.'));
    if (clientQualified == hostQualified)
        return false;
    const QString &qualified = clientQualified ? client : host;
    const QString &plain = clientQualified ? host : client;
    return qualified.section(QLatin1Char('.'), 0, 0).compare(plain, Qt::CaseInsensitive) == 0;
}

uint64_t processStartTime(int64_t pid)
{
    // Field 22 of the file, the 20th after the command name.
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 20)
        return 0;
    bool ok = false;
    const qulonglong start = fields.at(19).toULongLong(&ok);
    return ok ? start : 0;
}

DesktopWindowSource::~DesktopWindowSource() = default;

namespace {

// True when the server knows our own connection by our own process id: its
// numbers are then the numbers of this pid namespace. A pixmap is the
// smallest resource to ask about, and no window manager sees it.
bool serverNumbersAreOurs(Display *d, Window root)
{
    const Pixmap probe = XCreatePixmap(d, root, 1, 1, unsigned(DefaultDepth(d, DefaultScreen(d))));
    const int64_t pid = pidFromXRes(d, probe);
    XFreePixmap(d, probe);
    return pid > 0 && pid == int64_t(::getpid());
}

// The windows of the X display Name; Alive is called after each reply.
DesktopWindowList listX11Windows(const QByteArray &name, const QString &host, const std::function<void()> &alive)
{
    DesktopWindowList out;
    // A server whose last client has just left drops a connection that
    // comes in with that leaving while it resets itself (as the display
    // probe knows): asked again a moment later, it lets us in.
    auto connection = std::make_unique<DisplayConnection>(name);
    for (int retry = 0; !connection->get() && retry < 2; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        connection = std::make_unique<DisplayConnection>(name);
    }
    Display *d = connection->get();
    if (!d) {
        out.error = ERROR_DEVICE_NOT_CONNECTED;
        return out;
    }
    alive();
    const Window root = DefaultRootWindow(d);
    const bool numbersAreOurs = serverNumbersAreOurs(d, root);
    alive();

    QList<unsigned long> candidates = longProperty(d, root, atom(d, "_NET_CLIENT_LIST"), XA_WINDOW);
    const bool fromWindowManager = !candidates.isEmpty();
    if (!fromWindowManager) {
        Window rootReturn = 0, parentReturn = 0;
        Window *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, root, &rootReturn, &parentReturn, &children, &n)) {
            for (unsigned int i = 0; i < n; ++i)
                candidates << children[i];
            if (children)
                XFree(children);
        }
    }
    alive();

    const Atom typeAtom = atom(d, "_NET_WM_WINDOW_TYPE");
    const Atom utility = atom(d, "_NET_WM_WINDOW_TYPE_UTILITY");
    const Atom dock = atom(d, "_NET_WM_WINDOW_TYPE_DOCK");
    const Atom desktop = atom(d, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const Atom pidAtom = atom(d, "_NET_WM_PID");
    for (const unsigned long w : candidates) {
        if (connection->broken())
            break;
        alive();
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable)
            continue;
        if (!fromWindowManager && attrs.override_redirect)
            continue;
        Window owner = 0;
        if (XGetTransientForHint(d, w, &owner))
            continue;
        const QList<unsigned long> types = longProperty(d, w, typeAtom, XA_ATOM);
        if (types.contains(utility) || types.contains(dock) || types.contains(desktop))
            continue;
        DesktopWindow window;
        window.handle = w;
        window.title = windowTitle(d, w);
        if (window.title.isEmpty())
            continue;
        // _NET_WM_PID is a number of the client's own machine and pid
        // namespace; the server's record is the process at the other end of
        // its socket (a forwarder, for a forwarded client). Only when both
        // name the same process, in numbers of our own, is it the window's.
        window.machine = clientMachine(d, w);
        const QList<unsigned long> claimed = longProperty(d, w, pidAtom, XA_CARDINAL);
        const int64_t claimedPid = !claimed.isEmpty() ? int64_t(claimed.first()) : 0;
        const int64_t serverPid = pidFromXRes(d, w);
        if (numbersAreOurs)
            window.clientPid = serverPid;
        if (!window.machine.isEmpty() && !isThisMachine(window.machine, host)) {
            window.owner = WindowOwner::OtherMachine;
        } else if (numbersAreOurs && serverPid > 0 && claimedPid == serverPid) {
            window.pid = serverPid;
            // The start time ties the number to this very process: a process
            // that ends before the kill may leave its number to another one.
            window.startTime = processStartTime(window.pid);
            if (window.startTime == 0)
                window.pid = 0;
        } else {
            window.owner = WindowOwner::Uncertain;
        }
        out.windows << window;
    }
    if (connection->broken()) {
        out.windows.clear();
        out.error = ERROR_DEVICE_NOT_CONNECTED;
    }
    return out;
}

} // namespace

namespace {

// Why the windows of a display that did not answer cannot be listed; 0 when
// nothing listens there.
uint32_t xListError(DisplayState state)
{
    switch (state) {
    case DisplayState::Silent:
        return ERROR_WAIT_TIMEOUT;
    case DisplayState::Refused:
        return ERROR_ACCESS_DENIED;
    default:
        return 0;
    }
}

uint32_t waylandListError(DisplayState state)
{
    return state == DisplayState::Answers ? uint32_t(ERROR_NOT_SUPPORTED) : xListError(state);
}

} // namespace

DesktopWindowList X11WindowSource::topLevelWindows() const
{
    const DisplayDecision decision = ownDisplay();
    const QString wayland = QStringLiteral("WAYLAND_DISPLAY=") + decision.waylandDisplay;
    // A Wayland display where something listens has programs that stay
    // open: a compositor shows no program the windows of another, and one
    // that did not answer (silent, refusing) shows nothing at all.
    const uint32_t waylandError = waylandListError(decision.waylandState);
    if (!decision.xAnswers) {
        // An X server that listens and let us in at the start neither (it
        // said nothing, or turned us away) has programs we cannot see: that
        // is an error of the list, never an empty desktop. Nothing is asked
        // again: the start-up has waited for it once already.
        if (const uint32_t xError = xListError(decision.xState))
            return {{}, QStringLiteral("DISPLAY=") + decision.display, xError};
        if (waylandError != 0)
            return {{}, wayland, waylandError};
        // Nothing listens: nobody to list (cron, timers).
        return {};
    }

    // The X library has no time limit: it reads from a thread of its own,
    // and a server that leaves it without a reply for the time limit fails
    // the list. Such a thread is left to end with the server's answer (or
    // with the process); it touches nothing but its own state.
    struct Listing
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::chrono::steady_clock::time_point lastReply = std::chrono::steady_clock::now();
        DesktopWindowList result;
    };
    auto listing = std::make_shared<Listing>();
    std::thread([listing, name = decision.display.toLocal8Bit(), host = localHostName()] {
        DesktopWindowList result = listX11Windows(name, host, [&listing] {
            const std::lock_guard<std::mutex> lock(listing->mutex);
            listing->lastReply = std::chrono::steady_clock::now();
        });
        const std::lock_guard<std::mutex> lock(listing->mutex);
        listing->result = std::move(result);
        listing->done = true;
        listing->changed.notify_all();
    }).detach();

    const auto limit = std::chrono::milliseconds(DesktopWindowsTimeoutMs);
    DesktopWindowList out;
    {
        std::unique_lock<std::mutex> lock(listing->mutex);
        while (!listing->done) {
            const auto deadline = listing->lastReply + limit;
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            listing->changed.wait_until(lock, deadline);
        }
        if (listing->done)
            out = listing->result;
        else
            out.error = ERROR_WAIT_TIMEOUT;
    }
    if (out.error != 0) {
        out.windows.clear();
        out.display = QStringLiteral("DISPLAY=") + decision.display;
    } else if (waylandError != 0) {
        // XWayland's windows are listed; the compositor's own clients are not.
        out.display = wayland;
        out.error = waylandError;
    }
    return out;
}

std::shared_ptr<DesktopWindowSource> desktopWindowSource()
{
    std::lock_guard<std::mutex> guard(sourceLock());
    if (!currentSource())
        currentSource() = std::make_shared<X11WindowSource>();
    return currentSource();
}

void setDesktopWindowSource(std::shared_ptr<DesktopWindowSource> source)
{
    std::lock_guard<std::mutex> guard(sourceLock());
    currentSource() = std::move(source);
}

ScopedDesktopWindowSource::ScopedDesktopWindowSource(QList<DesktopWindow> list)
    : ScopedDesktopWindowSource(std::make_shared<ListWindowSource>(std::move(list)))
{
}

ScopedDesktopWindowSource::ScopedDesktopWindowSource(DesktopWindowList list)
    : ScopedDesktopWindowSource(std::make_shared<ListWindowSource>(std::move(list)))
{
}

ScopedDesktopWindowSource::ScopedDesktopWindowSource(std::shared_ptr<DesktopWindowSource> source)
    : m_previous(desktopWindowSource())
{
    setDesktopWindowSource(std::move(source));
}

ScopedDesktopWindowSource::~ScopedDesktopWindowSource()
{
    setDesktopWindowSource(m_previous);
}

DesktopWindowList topLevelWindows()
{
    return desktopWindowSource()->topLevelWindows();
}

int64_t currentProcessId()
{
    return int64_t(::getpid());
}

int64_t parentProcessId(int64_t pid)
{
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const long long ppid = fields.at(1).toLongLong(&ok);
    return ok && ppid > 0 ? ppid : 0;
}

QSet<int64_t> selfAndAncestors()
{
    QSet<int64_t> set;
    for (int64_t pid = currentProcessId(); pid > 0 && !set.contains(pid); pid = parentProcessId(pid))
        set.insert(pid);
    return set;
}

bool isDescendantOfSelf(int64_t pid)
{
    const int64_t self = currentProcessId();
    QSet<int64_t> seen;
    for (int64_t p = parentProcessId(pid); p > 0 && !seen.contains(p); p = parentProcessId(p)) {
        if (p == self)
            return true;
        seen.insert(p);
    }
    return false;
}

uint32_t openProcessForTermination(int64_t pid, uint64_t startTime)
{
    if (pid <= 0)
        return ERROR_INVALID_PARAMETER;
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH ? uint32_t(ERROR_INVALID_PARAMETER) : lastWinError();
    // Another process under the same number: the one meant has ended.
    if (startTime != 0 && processStartTime(pid) != startTime)
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

uint32_t terminateProcess(int64_t pid, const QString &name, uint64_t startTime)
{
    if (pid <= 0)
        return ERROR_INVALID_PARAMETER;
    if (selfAndAncestors().contains(pid))
        return ERROR_ACCESS_DENIED;
    // A process descriptor holds on to the process itself: once its start
    // time is confirmed, the signal cannot reach a successor that took the
    // number over in between.
    int pidfd = -1;
#ifdef SYS_pidfd_open
    pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (pidfd < 0 && errno == ESRCH)
        return ERROR_INVALID_PARAMETER;
#endif
    const auto closePidfd = qScopeGuard([pidfd] {
        if (pidfd >= 0)
            ::close(pidfd);
    });
    if (startTime != 0 && processStartTime(pid) != startTime)
        return ERROR_INVALID_PARAMETER;
    if (actionsRecorded() && !isDescendantOfSelf(pid))
        return recordAction(QString::fromLatin1(ActionTerminate), QStringLiteral("pid=%1 name=%2").arg(pid).arg(name))
                   ? ERROR_SUCCESS
                   : uint32_t(ERROR_WRITE_FAULT);
    int result = -1;
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        result = int(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0));
    else
#endif
        result = ::kill(pid_t(pid), SIGKILL);
    if (result == 0)
        return ERROR_SUCCESS;
    return errno == ESRCH ? uint32_t(ERROR_INVALID_PARAMETER) : lastWinError();
}

} // namespace platform
