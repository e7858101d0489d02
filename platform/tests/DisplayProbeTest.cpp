// Whether a display answers: a real X server, sockets that accept but never
// reply, stale names, TCP displays and Wayland sockets. The fake X servers
// listen on abstract sockets (no file is written outside the test's
// temporary folder) or on loopback TCP.

#include "platform/DisplayProbe.h"
#include "testsupport/Displays.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/XvfbServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QFile>

#include <csignal>
#include <cstdint>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <functional>
#include <thread>
#include <utility>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace platform;
using testsupport::abstractXSocket;
using testsupport::freeDisplayNumber;

namespace {

// A listening socket served by a thread of its own, one client at a time,
// until it is destroyed.
class FakeListener
{
public:
    using Serve = std::function<void(int client, const std::atomic<bool> &stop)>;
    FakeListener(int fd, Serve serve) : m_fd(fd)
    {
        if (m_fd < 0 || ::listen(m_fd, 4) != 0)
            return;
        m_thread = std::thread([this, serve] {
            while (!m_stop) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client < 0)
                    return;
                serve(client, m_stop);
                ::close(client);
            }
        });
    }
    ~FakeListener()
    {
        m_stop = true;
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FakeListener(const FakeListener &) = delete;
    FakeListener &operator=(const FakeListener &) = delete;
    bool ok() const { return m_thread.joinable(); }

private:
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// With Reply >= 0 it answers each client's first bytes with that byte and
// closes the connection (so a second connection, as the X library makes
// it, reads a refusal cut short); with -1 it accepts and holds the first
// client without a word until it is destroyed.
class FakeServer : public FakeListener
{
public:
    FakeServer(int fd, int reply)
        : FakeListener(fd, [reply](int client, const std::atomic<bool> &stop) {
              char buf[256];
              if (reply >= 0) {
                  if (::recv(client, buf, sizeof(buf), 0) > 0) {
                      const unsigned char b = static_cast<unsigned char>(reply);
                      (void)::send(client, &b, 1, MSG_NOSIGNAL);
                  }
              } else {
                  while (!stop)
                      ::usleep(10000);
              }
          })
    {
    }
};

TEST(DisplayProbe, ParsesWhatDisplayNames)
{
    struct Case
    {
        const char *display;
        bool valid;
        bool local;
        const char *host;
        int number;
    };
    const Case cases[] = {
        {":0", true, true, "", 0},
        {":1.0", true, true, "", 1},
        {"unix:12", true, true, "", 12},
        {"unix/host:3", true, true, "", 3},
        {"localhost:10.0", true, false, "localhost", 10},
        {"127.0.0.1:2", true, false, "127.0.0.1", 2},
        {"[::1]:4", true, false, "::1", 4},
        {" :7 ", true, true, "", 7},
        {"", false, false, "", 0},
        {"0", false, false, "", 0},
        {":", false, false, "", 0},
        {":x", false, false, "", 0},
        {":-1", false, false, "", 0},
        {":+1", false, false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        const XDisplayAddress a = parseXDisplay(QString::fromLatin1(c.display));
        EXPECT_EQ(a.Valid, c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(a.Local, c.local);
        EXPECT_EQ(a.Host, QString::fromLatin1(c.host));
        EXPECT_EQ(a.Number, c.number);
    }
}

TEST(DisplayProbe, ADisplayNobodyServesDoesNotAnswerAndTheProbeIsQuick)
{
    const int n = freeDisplayNumber();
    ASSERT_GT(n, 0);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(xDisplayAnswers(QStringLiteral(":%1").arg(n)));
    EXPECT_FALSE(xDisplayAnswers(QStringLiteral("nonsense")));
    EXPECT_LT(t.elapsed(), 1000);
}

TEST(DisplayProbe, ASocketThatNeverRepliesDoesNotAnswer)
{
    const int n = freeDisplayNumber();
    ASSERT_GT(n, 0);
    FakeServer silent(abstractXSocket(n), -1);
    ASSERT_TRUE(silent.ok());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(xDisplayAnswers(QStringLiteral(":%1").arg(n), 300, 300));
    EXPECT_GE(t.elapsed(), 250) << "it waited for the setup";
    EXPECT_LT(t.elapsed(), 1000);
}

TEST(DisplayProbe, AServerThatCutsTheSetupShortDoesNotAnswer)
{
    // It listens, but refuses everyone and hangs up.
    const int n = freeDisplayNumber();
    ASSERT_GT(n, 0);
    FakeServer server(abstractXSocket(n), 0);
    ASSERT_TRUE(server.ok());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(xDisplayAnswers(QStringLiteral(":%1.0").arg(n)));
    EXPECT_LT(t.elapsed(), 1000);
}

TEST(DisplayProbe, TcpDisplays)
{
    // A real server on loopback TCP (port 6000 + n), open to all.
    const int n = freeDisplayNumber();
    ASSERT_GT(n, 0);
    const QString tcp = QStringLiteral("127.0.0.1:%1.0").arg(n);
    {
        int fd = -1;
        const pid_t pid = testsupport::spawnWithPipe(
            "/usr/bin/Xvfb", {":" + std::to_string(n), "-displayfd", "3", "-listen", "tcp", "-ac"}, fd, 3);
        ASSERT_GT(pid, 0);
        const std::string ready = testsupport::readLine(fd);
        ::close(fd);
        const auto stop = qScopeGuard([pid] { testsupport::killAndReap(pid); });
        ASSERT_EQ(ready, std::to_string(n)) << "Xvfb did not start";
        EXPECT_TRUE(xDisplayAnswers(tcp));
    }
    // The same port once nobody listens there.
    EXPECT_FALSE(xDisplayAnswers(tcp));
}

// A compositor that answers each client's wl_display.sync (12 bytes) with
// the callback's "done" event, the first round trip of every client.
class FakeCompositor : public FakeListener
{
public:
    explicit FakeCompositor(int fd)
        : FakeListener(fd, [](int client, const std::atomic<bool> &) {
              uint32_t sync[3] = {};
              if (::recv(client, sync, sizeof sync, MSG_WAITALL) == ssize_t(sizeof sync)) {
                  const uint32_t done[3] = {sync[2], (12u << 16) | 0u, 1};
                  (void)::send(client, done, sizeof done, MSG_NOSIGNAL);
              }
          })
    {
    }
};

int boundSocket(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(addr.sun_path))
        return -1;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(DisplayProbe, WaylandSockets)
{
    testsupport::TestEnvironment env;
    const QString dir = env.runtimeDir();
    EXPECT_FALSE(waylandDisplayAnswers(QStringLiteral("wayland-9"), dir)) << "no socket";
    EXPECT_FALSE(waylandDisplayAnswers(QStringLiteral("wayland-9"), QString())) << "no runtime folder";

    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/wayland-9"));
    {
        FakeCompositor compositor(boundSocket(path));
        ASSERT_TRUE(compositor.ok());
        EXPECT_TRUE(waylandDisplayAnswers(QStringLiteral("wayland-9"), dir));
        EXPECT_TRUE(waylandDisplayAnswers(QString::fromLocal8Bit(path), QString())) << "an absolute name";
    }
    // The socket file left behind by a compositor that has gone.
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));
    EXPECT_FALSE(waylandDisplayAnswers(QStringLiteral("wayland-9"), dir));
    {
        // One that accepts and then says nothing: Qt's Wayland platform
        // would wait for it for ever.
        FakeServer silent(boundSocket(path), -1);
        ASSERT_TRUE(silent.ok());
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(waylandDisplayAnswers(QStringLiteral("wayland-9"), dir, 400, 300));
        EXPECT_LT(t.elapsed(), 2000);
    }
}

TEST(DisplayProbe, TheProcessDecidesOnceWhatAnswers)
{
    testsupport::TestEnvironment env;
    testsupport::XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const QByteArray path = QFile::encodeName(env.runtimeDir() + QStringLiteral("/wayland-8"));
    FakeCompositor compositor(boundSocket(path));
    ASSERT_TRUE(compositor.ok());
    env.setEnv("DISPLAY", server.display());
    env.setEnv("WAYLAND_DISPLAY", QStringLiteral(" wayland-8 "));
    const DisplayDecision d = ownDisplay();
    EXPECT_TRUE(d.xAnswers);
    EXPECT_TRUE(d.waylandAnswers);
    EXPECT_EQ(d.display, server.display());
    EXPECT_EQ(d.waylandDisplay, QStringLiteral("wayland-8"));
    // The server stops answering: the process keeps its decision and asks
    // nobody again (a stopped server would hold the probe for its limit).
    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(ownDisplay().xAnswers);
    EXPECT_LT(t.elapsed(), 200);
    ::kill(server.pid(), SIGCONT);
    // Other values are decided anew.
    env.unsetEnv("WAYLAND_DISPLAY");
    EXPECT_FALSE(ownDisplay().waylandAnswers);
}

TEST(DisplayProbe, ARealXServerAnswers)
{
    testsupport::XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    EXPECT_TRUE(xDisplayAnswers(server.display()));
}

TEST(DisplayProbe, TheDecisionKeepsTheServerFromResettingUntilQtIsIn)
{
    // An X server resets itself when its last client leaves, and drops the
    // connections that come in meanwhile: after a probe that left, Qt's
    // connection right behind it could fail. What a reset forgets shows
    // whether one happened: an atom made by a client that has gone.
    testsupport::XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const QByteArray name = server.display().toLocal8Bit();
    const QByteArray atom("KARVEL_PROBE_TEST");
    const auto internAtom = [&name, &atom](bool onlyIfExists) {
        xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
        xcb_atom_t a = XCB_ATOM_NONE;
        if (xcb_connection_has_error(c) == 0) {
            xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, uint16_t(atom.size()), atom.constData()), nullptr);
            if (r)
                a = r->atom;
            std::free(r);
        }
        xcb_disconnect(c);
        return a;
    };
    const DisplayDecision d = probeDisplays(server.display(), QString(), QString());
    ASSERT_TRUE(d.xAnswers);
    ASSERT_NE(internAtom(false), xcb_atom_t(XCB_ATOM_NONE));
    // A reset, had the client that made the atom been the last to leave,
    // is over by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NE(internAtom(true), xcb_atom_t(XCB_ATOM_NONE)) << "the server reset after the probe";
    // Once released, the server is left to itself again.
    releaseDecisionConnection();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(internAtom(true), xcb_atom_t(XCB_ATOM_NONE));
}

TEST(DisplayProbe, AServerThatDropsTheFirstSetupAsItResetsLetsTheProbeIn)
{
    // The next program's probe, right as the last client of a display
    // nobody else is on leaves, must ask again, not count the display as
    // one that refuses.
    testsupport::XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    testsupport::ResettingXRelay resetting(server.display(), 1);
    ASSERT_FALSE(resetting.display().isEmpty());
    EXPECT_EQ(xDisplayState(resetting.display()), DisplayState::Answers);
    // The X library's, the probe's own without a cookie, the X library's.
    EXPECT_EQ(resetting.setups(), 3);
}

TEST(DisplayProbe, AServerThatWantsACookieAnswersWhoHasIt)
{
    // As a desktop's X server: only clients with the cookie get in, which
    // the X library takes from XAUTHORITY (a timer without it gets none).
    testsupport::TestEnvironment env;
    const int n = freeDisplayNumber();
    ASSERT_GT(n, 0);
    const QString display = QStringLiteral(":%1").arg(n);
    const QString cookie = env.path(QStringLiteral("cookie"));
    QProcess xauth;
    xauth.start(QStringLiteral("xauth"), {QStringLiteral("-f"), cookie, QStringLiteral("add"), display,
                                          QStringLiteral("MIT-MAGIC-COOKIE-1"),
                                          QStringLiteral("0123456789abcdef0123456789abcdef")});
    ASSERT_TRUE(xauth.waitForFinished(30000));
    ASSERT_EQ(xauth.exitCode(), 0);
    int fd = -1;
    const pid_t pid = testsupport::spawnWithPipe("/usr/bin/Xvfb",
                                                 {display.toStdString(), "-displayfd", "3", "-auth",
                                                  cookie.toStdString(), "-nolisten", "tcp"},
                                                 fd, 3);
    ASSERT_GT(pid, 0);
    const std::string ready = testsupport::readLine(fd);
    ::close(fd);
    const auto stop = qScopeGuard([pid] { testsupport::killAndReap(pid); });
    ASSERT_EQ(ready, std::to_string(n)) << "Xvfb did not start";

    env.setEnv("XAUTHORITY", env.path(QStringLiteral("no-cookie")));
    EXPECT_FALSE(xDisplayAnswers(display));
    env.setEnv("XAUTHORITY", cookie);
    EXPECT_TRUE(xDisplayAnswers(display));
}

} // namespace
