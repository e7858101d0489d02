#include "platform/DisplayProbe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

int remainingMs(const QElapsedTimer &timer, int limitMs)
{
    const qint64 left = limitMs - timer.elapsed();
    return left > 0 ? int(left) : 0;
}

// Waits for Events on Fd until the time limit; true when they came.
bool waitFor(int fd, short events, const QElapsedTimer &timer, int limitMs)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, remainingMs(timer, limitMs));
        if (r > 0)
            return (p.revents & events) != 0;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// Connects a non-blocking socket to Addr within the time limit.
bool connectWithin(int fd, const sockaddr *addr, socklen_t len, const QElapsedTimer &timer, int limitMs)
{
    if (::connect(fd, addr, len) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EAGAIN && errno != EINTR)
        return false;
    if (!waitFor(fd, POLLOUT, timer, limitMs))
        return false;
    int error = 0;
    socklen_t size = sizeof(error);
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool connectUnix(const QByteArray &path, bool abstract, const QElapsedTimer &timer, int limitMs, int &outFd)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.isEmpty() || size_t(path.size()) + offset >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path + offset, path.constData(), size_t(path.size()));
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()) + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (!connectWithin(fd, reinterpret_cast<const sockaddr *>(&addr), len, timer, limitMs)) {
        ::close(fd);
        return false;
    }
    outFd = fd;
    return true;
}

bool connectTcp(const QString &host, int port, const QElapsedTimer &timer, int limitMs, int &outFd)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(host.toLocal8Bit().constData(), service.constData(), &hints, &list) != 0)
        return false;
    bool ok = false;
    for (addrinfo *a = list; a && !ok && remainingMs(timer, limitMs) > 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (connectWithin(fd, a->ai_addr, a->ai_addrlen, timer, limitMs)) {
            outFd = fd;
            ok = true;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(list);
    return ok;
}

// The connection of the process's display decision that got in, kept
// until Qt's own connection is in (releaseDecisionConnection).
std::mutex heldMutex;
xcb_connection_t *heldConnection = nullptr;

// Whether the X library (libxcb, with the cookie of XAUTHORITY, as Qt's xcb
// platform asks) gets in within the time limit. It has no time limit of
// its own, so it asks from a thread of its own; one that is still waiting
// when the limit has passed is left to end with the server's answer (or
// with the process), and the display counts as one that does not answer.
//
// An X server whose last client leaves resets itself and drops the
// connections that come in meanwhile (Xvfb, a display nobody else is on):
// with Keep the connection that got in stays open, so that our own leaving
// cannot start such a reset before Qt's connection is in.
DisplayState xLibraryGetsIn(const QString &display, int limitMs, bool keep)
{
    struct Outcome
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool in = false;
        bool abandoned = false;
        xcb_connection_t *connection = nullptr;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, name = display.toLocal8Bit(), keep] {
        xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
        const bool in = c && xcb_connection_has_error(c) == 0;
        const std::lock_guard<std::mutex> lock(outcome->mutex);
        if (in && keep && !outcome->abandoned) {
            outcome->connection = c;
        } else if (c) {
            xcb_disconnect(c);
        }
        outcome->done = true;
        outcome->in = in;
        outcome->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(outcome->mutex);
    outcome->changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&outcome] { return outcome->done; });
    if (!outcome->done) {
        outcome->abandoned = true;
        return DisplayState::Silent;
    }
    if (outcome->connection) {
        const std::lock_guard<std::mutex> held(heldMutex);
        if (heldConnection)
            xcb_disconnect(heldConnection);
        heldConnection = std::exchange(outcome->connection, nullptr);
    }
    return outcome->in ? DisplayState::Answers : DisplayState::Refused;
}

// xDisplayState, keeping the connection that got in (see above).
DisplayState xDisplayStateFor(const QString &Display, int ConnectMs, int SetupMs, bool keep);

} // namespace

XDisplayAddress parseXDisplay(const QString &Display)
{
    XDisplayAddress a;
    const QString d = Display.trimmed();
    const int colon = d.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return a;
    QString host = d.left(colon);
    QString rest = d.mid(colon + 1);
    const int dot = rest.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        rest.truncate(dot);
    bool ok = false;
    const int number = rest.toInt(&ok);
    if (!ok || number < 0 || number > 59535 || rest.startsWith(QLatin1Char('+')))
        return a;
    // "unix/host:0" and "unix:0" both name the local socket.
    if (host.startsWith(QLatin1String("unix/")))
        host.clear();
    if (host == QLatin1String("unix"))
        host.clear();
    // "[::1]:0": a bracketed IPv6 address.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    a.Valid = true;
    a.Local = host.isEmpty();
    a.Host = host;
    a.Number = number;
    return a;
}

bool xDisplayAnswers(const QString &Display, int ConnectMs, int SetupMs)
{
    return xDisplayState(Display, ConnectMs, SetupMs) == DisplayState::Answers;
}

DisplayState xDisplayState(const QString &Display, int ConnectMs, int SetupMs)
{
    return xDisplayStateFor(Display, ConnectMs, SetupMs, false);
}

namespace {

// Opens a socket to the X server of A, without a word sent; false when
// nobody listens there within the time limit.
bool openXSocket(const XDisplayAddress &a, const QElapsedTimer &timer, int limitMs, int &fd)
{
    if (a.Local) {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(a.Number);
        return connectUnix(path, true, timer, limitMs, fd) || connectUnix(path, false, timer, limitMs, fd);
    }
    return connectTcp(a.Host, 6000 + a.Number, timer, limitMs, fd);
}

// What a connection setup that brings no cookie gets from the server.
enum class BareSetup { LetIn, Dropped, TurnedAway };

// With LetIn the connection stays open in HeldFd: a client of the server
// until the caller closes it.
BareSetup bareSetup(const XDisplayAddress &a, int limitMs, int &heldFd)
{
    QElapsedTimer timer;
    timer.start();
    int fd = -1;
    if (!openXSocket(a, timer, limitMs, fd))
        return BareSetup::TurnedAway;
    // Byte order 'l' (least significant first), protocol 11.0, no
    // authorisation name or data.
    static const unsigned char request[12] = {0x6c, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    BareSetup result = BareSetup::TurnedAway;
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL) == ssize_t(sizeof request)) {
        for (;;) {
            if (!waitFor(fd, POLLIN, timer, limitMs))
                break;
            unsigned char status = 0;
            const ssize_t n = ::recv(fd, &status, 1, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n == 0)
                result = BareSetup::Dropped;
            else if (n == 1 && status == 1)
                result = BareSetup::LetIn;
            break;
        }
    }
    if (result == BareSetup::LetIn)
        heldFd = fd;
    else
        ::close(fd);
    return result;
}

DisplayState xDisplayStateFor(const QString &Display, int ConnectMs, int SetupMs, bool keep)
{
    const XDisplayAddress a = parseXDisplay(Display);
    if (!a.Valid)
        return DisplayState::None;
    QElapsedTimer timer;
    timer.start();
    int fd = -1;
    if (!openXSocket(a, timer, ConnectMs, fd))
        return DisplayState::None;
    // Somebody listens (a display left behind fails above at once, without
    // a thread). Whether the server lets this user in is the X library's
    // question: a server makes a client that brings no cookie wait after a
    // refusal, so a probe of our own without one would run out of time.
    ::close(fd);
    QElapsedTimer setup;
    setup.start();
    DisplayState state = xLibraryGetsIn(Display, SetupMs, keep);
    // An X server whose last client has just left resets itself and drops,
    // setup unanswered, a connection it took in together with that leaving
    // (Xvfb, a display nobody else is on, a busy machine). The X library
    // tells such a drop from a refusal by nothing but the reason it writes
    // on standard error, so a setup of our own asks: a server that lets
    // everybody in, or drops us again, is asked again (held by our own
    // connection meanwhile, so that it cannot reset under the retry); one
    // that turns a setup without a cookie away keeps its refusal, and its
    // reason is written once.
    for (int retry = 0; state == DisplayState::Refused && retry < 2; ++retry) {
        const int left = remainingMs(setup, SetupMs);
        if (left <= 0)
            break;
        int held = -1;
        const BareSetup bare = bareSetup(a, std::min(left, 500), held);
        if (bare == BareSetup::TurnedAway)
            break;
        if (bare == BareSetup::Dropped)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int rest = remainingMs(setup, SetupMs);
        if (rest > 0) {
            const DisplayState again = xLibraryGetsIn(Display, rest, keep);
            // One that said nothing this time has refused us already.
            if (again != DisplayState::Silent)
                state = again;
        }
        if (held >= 0)
            ::close(held);
    }
    return state;
}

} // namespace

void releaseDecisionConnection()
{
    const std::lock_guard<std::mutex> lock(heldMutex);
    if (heldConnection)
        xcb_disconnect(heldConnection);
    heldConnection = nullptr;
}

namespace {

// Sends wl_display.sync and waits for the compositor's wl_callback.done:
// the first round trip every Wayland client makes. The messages are in
// the host's byte order: a header of the object id and then the size
// (upper 16 bits) with the opcode, then the arguments.
DisplayState waylandRoundTrip(int fd, int limitMs)
{
    constexpr uint32_t DisplayObject = 1;
    constexpr uint32_t CallbackObject = 2; // the first id a client allocates
    const uint32_t sync[3] = {DisplayObject, (12u << 16) | 0u, CallbackObject};
    if (::send(fd, sync, sizeof sync, MSG_NOSIGNAL) != ssize_t(sizeof sync))
        return DisplayState::Refused;
    QElapsedTimer timer;
    timer.start();
    QByteArray pending;
    for (;;) {
        if (!waitFor(fd, POLLIN, timer, limitMs))
            return remainingMs(timer, limitMs) > 0 ? DisplayState::Refused : DisplayState::Silent;
        char buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return DisplayState::Refused; // hung up on us
        pending.append(buf, qsizetype(n));
        while (pending.size() >= 8) {
            uint32_t header[2];
            std::memcpy(header, pending.constData(), sizeof header);
            const uint32_t size = header[1] >> 16;
            const uint32_t opcode = header[1] & 0xffff;
            if (size < 8)
                return DisplayState::Refused;
            if (header[0] == CallbackObject && opcode == 0)
                return DisplayState::Answers;
            if (header[0] == DisplayObject && opcode == 0)
                return DisplayState::Refused; // wl_display.error
            if (uint32_t(pending.size()) < size)
                break;
            pending.remove(0, qsizetype(size));
        }
    }
}

} // namespace

bool waylandDisplayAnswers(const QString &WaylandDisplay, const QString &RuntimeDir, int ConnectMs, int SetupMs)
{
    return waylandDisplayState(WaylandDisplay, RuntimeDir, ConnectMs, SetupMs) == DisplayState::Answers;
}

DisplayState waylandDisplayState(const QString &WaylandDisplay, const QString &RuntimeDir, int ConnectMs, int SetupMs)
{
    const QString name = WaylandDisplay.trimmed();
    if (name.isEmpty())
        return DisplayState::None;
    QString path = name;
    if (!name.startsWith(QLatin1Char('/'))) {
        if (RuntimeDir.trimmed().isEmpty())
            return DisplayState::None;
        path = RuntimeDir + QLatin1Char('/') + name;
    }
    QElapsedTimer timer;
    timer.start();
    int fd = -1;
    if (!connectUnix(QFile::encodeName(path), false, timer, ConnectMs, fd))
        return DisplayState::None;
    const DisplayState state = waylandRoundTrip(fd, SetupMs);
    ::close(fd);
    return state;
}

DisplayDecision probeDisplays(const QString &Display, const QString &WaylandDisplay, const QString &RuntimeDir)
{
    DisplayDecision d;
    d.display = Display.trimmed();
    d.waylandDisplay = WaylandDisplay.trimmed();
    // Both at once: two displays that say nothing cost one time limit.
    std::future<DisplayState> wayland;
    if (!d.waylandDisplay.isEmpty())
        wayland = std::async(std::launch::async, [name = d.waylandDisplay, RuntimeDir] {
            return waylandDisplayState(name, RuntimeDir);
        });
    if (!d.display.isEmpty())
        d.xState = xDisplayStateFor(d.display, DisplayProbeTimeoutMs, DisplaySetupTimeoutMs, true);
    if (wayland.valid())
        d.waylandState = wayland.get();
    d.xAnswers = d.xState == DisplayState::Answers;
    d.waylandAnswers = d.waylandState == DisplayState::Answers;
    return d;
}

DisplayDecision ownDisplay()
{
    static QMutex mutex;
    static QString decidedKey;
    static bool decided = false;
    static DisplayDecision decision;
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString key = display + QChar(0) + wayland + QChar(0) + runtime;
    QMutexLocker lock(&mutex);
    if (!decided || key != decidedKey) {
        decision = probeDisplays(display, wayland, runtime);
        decidedKey = key;
        decided = true;
    }
    return decision;
}

bool ownDisplayAnswers()
{
    return ownDisplay().answers();
}

} // namespace platform
