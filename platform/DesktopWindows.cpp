#include "platform/DesktopWindows.h"

#include "platform/ErrorCodes.h"
#include "platform/PlatformRoot.h"

#include <QFile>
#include <QScopeGuard>
#include <mutex>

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

class DisplayConnection
{
public:
    DisplayConnection()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        m_display = XOpenDisplay(nullptr);
        if (m_display)
            m_oldHandler = XSetErrorHandler(&ignoreXErrors);
    }
    ~DisplayConnection()
    {
        if (!m_display)
            return;
        XSync(m_display, False);
        XSetErrorHandler(m_oldHandler);
        XCloseDisplay(m_display);
    }
    DisplayConnection(const DisplayConnection &) = delete;
    DisplayConnection &operator=(const DisplayConnection &) = delete;
    Display *get() const { return m_display; }

private:
    Display *m_display = nullptr;
    XErrorHandler m_oldHandler = nullptr;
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

QList<DesktopWindow> X11WindowSource::topLevelWindows() const
{
    QList<DesktopWindow> list;
    DisplayConnection connection;
    Display *d = connection.get();
    if (!d)
        return list;
    const Window root = DefaultRootWindow(d);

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

    const Atom typeAtom = atom(d, "_NET_WM_WINDOW_TYPE");
    const Atom utility = atom(d, "_NET_WM_WINDOW_TYPE_UTILITY");
    const Atom dock = atom(d, "_NET_WM_WINDOW_TYPE_DOCK");
    const Atom desktop = atom(d, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const Atom pidAtom = atom(d, "_NET_WM_PID");
    const QString host = localHostName();
    for (const unsigned long w : candidates) {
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
        // _NET_WM_PID is a number on the client's own machine: a window
        // forwarded from another host (ssh -X) names a process there, and
        // the same number here is somebody else. Without WM_CLIENT_MACHINE
        // only the server's own record of a local client can tell.
        const QString machine = clientMachine(d, w);
        if (machine.isEmpty()) {
            window.pid = pidFromXRes(d, w);
            if (window.pid == 0)
                continue;
        } else if (!isThisMachine(machine, host)) {
            continue;
        } else {
            const QList<unsigned long> pid = longProperty(d, w, pidAtom, XA_CARDINAL);
            window.pid = !pid.isEmpty() && pid.first() > 0 ? int64_t(pid.first()) : pidFromXRes(d, w);
        }
        // The start time ties the number to this very process: a process
        // that ends before the kill may leave its number to another one.
        window.startTime = processStartTime(window.pid);
        if (window.startTime == 0)
            window.pid = 0;
        list << window;
    }
    return list;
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

ScopedDesktopWindowSource::ScopedDesktopWindowSource(std::shared_ptr<DesktopWindowSource> source)
    : m_previous(desktopWindowSource())
{
    setDesktopWindowSource(std::move(source));
}

ScopedDesktopWindowSource::~ScopedDesktopWindowSource()
{
    setDesktopWindowSource(m_previous);
}

QList<DesktopWindow> topLevelWindows()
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
