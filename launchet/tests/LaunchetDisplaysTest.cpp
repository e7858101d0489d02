// The programs as a scheduler starts them, on the displays users really
// have: none, one left behind, one that accepts and never answers, a live
// X server, a Wayland compositor (with and without Qt's Wayland plugin
// where Qt looks), and an X server with windows of a sandboxed program and
// of a program behind a forwarder. Everything runs in record mode: no
// process the test did not start is ever signalled.

#include "launchet/LaunchetSettings.h"
#include "platform/DisplayProbe.h"
#include "platform/LogonProcess.h"
#include "testsupport/Displays.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/XvfbServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <cstring>
#include <csignal>
#include <gtest/gtest.h>

using namespace launchet;
using namespace testsupport;

namespace {

// A TCP listener on loopback at port 6000 + n that takes connections into
// its queue and never says a word: an X server that hangs.
class SilentXServer
{
public:
    SilentXServer()
    {
        for (int n = 100 + int(::getpid() % 400); n < 1000 && m_fd < 0; ++n) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(uint16_t(6000 + n));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(fd, 64) == 0) {
                m_fd = fd;
                m_display = QStringLiteral("127.0.0.1:%1").arg(n);
            } else {
                ::close(fd);
            }
        }
    }
    ~SilentXServer()
    {
        takeConnections();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QString display() const { return m_display; }
    // The connections made since the last call; they are hung up, which
    // releases whoever still waits on them.
    int takeConnections()
    {
        int n = 0;
        for (int c; m_fd >= 0 && (c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++n)
            ::close(c);
        return n;
    }

private:
    int m_fd = -1;
    QString m_display;
};

// A headless Wayland compositor (weston) on a socket in the runtime folder.
class Compositor
{
public:
    explicit Compositor(const TestEnvironment &env) : m_name(QStringLiteral("wayland-karvel"))
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/weston")))
            return;
        m_process.setProcessEnvironment(env.childEnvironment());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/usr/bin/weston"),
                        {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + m_name,
                         QStringLiteral("--idle-time=0"), QStringLiteral("--no-config")});
        if (!m_process.waitForStarted(10000))
            return;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && m_process.state() == QProcess::Running) {
            if (platform::waylandDisplayAnswers(m_name, env.runtimeDir())) {
                m_live = true;
                return;
            }
            QThread::msleep(100);
        }
    }
    ~Compositor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool live() const { return m_live; }
    QString name() const { return m_name; }
    QByteArray output() { return m_process.readAll(); }

private:
    QString m_name;
    QProcess m_process;
    bool m_live = false;
};

// The program folder of a Qt that has no Wayland plugin where it looks:
// copies of the programs with a qt.conf whose plugin folder holds all of
// Qt's plugins but the Wayland platforms.
QString ProgramsWithoutWaylandPlugin(const TestEnvironment &env)
{
    const QString dir = env.path(QStringLiteral("no-wayland"));
    const QString plugins = dir + QStringLiteral("/plugins");
    const QDir system(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString &sub : system.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (sub != QLatin1String("platforms")) {
            QDir().mkpath(plugins);
            QFile::link(system.filePath(sub), plugins + QLatin1Char('/') + sub);
            continue;
        }
        QDir().mkpath(plugins + QStringLiteral("/platforms"));
        for (const QFileInfo &f : QDir(system.filePath(sub)).entryInfoList(QDir::Files))
            if (!f.fileName().contains(QLatin1String("wayland")))
                QFile::link(f.absoluteFilePath(), plugins + QStringLiteral("/platforms/") + f.fileName());
    }
    const QString bin = QCoreApplication::applicationDirPath();
    for (const char *program : {"Launchet", "Cadenzo"})
        QFile::copy(bin + QLatin1Char('/') + QLatin1String(program), dir + QLatin1Char('/') + QLatin1String(program));
    QFile conf(dir + QStringLiteral("/qt.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return QString();
    conf.write("[Paths]\nPlugins=" + QFile::encodeName(plugins) + "\n");
    return dir;
}

// Launchet's and Cadenzo's settings for one group "Daily" (the current
// user, no password) and one schedule "Docs", both on one task file; the
// stand-in main program in the working folder.
class DisplaysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = env.path(QStringLiteral("work"));
        ASSERT_FALSE(installStandin(work).isEmpty());
        conf = env.path(QStringLiteral("home/.config/Karvel6")) + QLatin1Char('/');
        QDir().mkpath(conf);
        const QString task = env.writeFile(QStringLiteral("home/Documents/Karvel/docs.buj"), "x");
        TLaunchetSettings s;
        auto daily = std::make_unique<TTaskProperties>(QStringLiteral("Daily"));
        daily->User = platform::currentLogonIdentity().loginName;
        daily->AddTask(task, true);
        s.Groups.Add(std::move(daily));
        WriteSettingsFile(conf + QStringLiteral("Launchet.ini"), s, {QStringLiteral("Launchet"), QStringLiteral("6")});
        newCadenzoSchedule();
    }

    // Cadenzo's schedule of the group's task, not yet started: each run of
    // Cadenzo that follows is a new day's step.
    void newCadenzoSchedule()
    {
        env.writeFile(QStringLiteral("home/.config/Karvel6/Cadenzo.ini"),
                      "[Config]\nCount=1\n[Sched00]\nName=Docs\nTask="
                          + env.path(QStringLiteral("home/Documents/Karvel/docs.buj")).toUtf8() + "\nCycles=2\nSteps=4\n");
    }

    // The environment of a timer: no session, no platform chosen; Display
    // and Wayland empty: unset.
    QProcessEnvironment timerEnvironment(const QString &display, const QString &wayland) const
    {
        QProcessEnvironment pe = env.childEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID",
                                 "XDG_SESSION_TYPE", "KARVEL_LOGON_TYPE", "XAUTHORITY"})
            pe.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            pe.insert(QStringLiteral("DISPLAY"), display);
        if (!wayland.isEmpty())
            pe.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
        return pe;
    }

    ChildRun run(const QString &programDir, const QString &program, const QStringList &args,
                 const QProcessEnvironment &pe)
    {
        return runChild(programDir + QLatin1Char('/') + program, args, pe, work, 60000);
    }

    QByteArray log() const { return readFile(conf + QStringLiteral("Launchet.log")); }

    // The runs of the stand-in once there are Count: Cadenzo starts the
    // day's step and does not wait for it.
    int standinRuns(int Count) const
    {
        QElapsedTimer t;
        t.start();
        while (int(readStandinRecord(work).size()) < Count && t.elapsed() < 20000)
            QThread::msleep(50);
        return int(readStandinRecord(work).size());
    }

    TestEnvironment env;
    QString work;
    QString conf;
};

TEST_F(DisplaysTest, TermAtADisplayThatNeverAnswersEndsTheRunWithItsLog)
{
    SilentXServer silent;
    ASSERT_FALSE(silent.display().isEmpty());
    // What one probe of the display costs it, as the start-up makes it.
    EXPECT_FALSE(platform::xDisplayAnswers(silent.display()));
    const int perProbe = silent.takeConnections();
    ASSERT_GT(perProbe, 0);

    QElapsedTimer timer;
    timer.start();
    const ChildRun r = run(QCoreApplication::applicationDirPath(), QStringLiteral("Launchet"),
                           {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/term"),
                            QStringLiteral("/logmode:1")},
                           timerEnvironment(silent.display(), QString()));
    // Its programs are there and stay open: the run says so and fails.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The display was asked once, by the start-up: neither the logon type
    // nor the window list asked again.
    EXPECT_EQ(silent.takeConnections(), perProbe);
    EXPECT_LT(timer.elapsed(), 30000);
    const QByteArray text = log();
    EXPECT_TRUE(text.contains("  ==> Start: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("  *** The windows of the display DISPLAY=" + silent.display().toUtf8()
                              + " could not be listed:\r\n      The wait operation timed out"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("  ->  Backup group: Daily")) << text.toStdString();
    EXPECT_TRUE(text.contains("  ==> End: ")) << text.toStdString();
    EXPECT_EQ(readStandinRecord(work).size(), 1);
    EXPECT_FALSE(readFile(env.platformRoot() + QStringLiteral("/actions.log")).contains("terminate"));

    // Cadenzo's step asks the display once as well.
    const ChildRun c = run(QCoreApplication::applicationDirPath(), QStringLiteral("Cadenzo"), {QStringLiteral("Docs")},
                           timerEnvironment(silent.display(), QString()));
    EXPECT_EQ(c.exitCode, 0) << c.err.toStdString();
    EXPECT_EQ(silent.takeConnections(), perProbe);
    EXPECT_EQ(standinRuns(2), 2);
}

TEST_F(DisplaysTest, NoCombinationOfDisplaysStopsAnUnattendedRun)
{
    XvfbServer live;
    ASSERT_FALSE(live.display().isEmpty()) << "Xvfb did not start";
    SilentXServer silent;
    ASSERT_FALSE(silent.display().isEmpty());
    const QString dead = unservedDisplay();
    ASSERT_FALSE(dead.isEmpty());
    Compositor compositor(env);
    if (!compositor.live())
        GTEST_SKIP() << "no Wayland compositor (weston) to test with: " << compositor.output().toStdString();
    const QString withPlugin = QCoreApplication::applicationDirPath();
    const QString withoutPlugin = ProgramsWithoutWaylandPlugin(env);
    ASSERT_FALSE(withoutPlugin.isEmpty());

    const struct
    {
        const char *what;
        QString display;
    } displays[] = {{"no DISPLAY", QString()},
                    {"a DISPLAY nobody serves", dead},
                    {"a DISPLAY that never answers", silent.display()},
                    {"a live X server", live.display()}};
    int runs = 0;
    for (const QString &programs : {withPlugin, withoutPlugin}) {
        for (const auto &d : displays) {
            for (const bool wayland : {false, true}) {
                SCOPED_TRACE(std::string(d.what) + (wayland ? ", a live Wayland compositor" : ", no Wayland")
                             + (programs == withPlugin ? ", Qt with" : ", Qt without") + " its Wayland plugin");
                const QProcessEnvironment pe = timerEnvironment(d.display, wayland ? compositor.name() : QString());
                QFile::remove(conf + QStringLiteral("Launchet.log"));
                const ChildRun l = run(programs, QStringLiteral("Launchet"),
                                       {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/term"),
                                        QStringLiteral("/logmode:1")},
                                       pe);
                // A compositor shows no program another's windows, and a
                // display that never answers shows none: "term" cannot close
                // them, and says so.
                const bool unlisted = wayland || d.display == silent.display();
                EXPECT_EQ(l.exitCode, unlisted ? 1 : 0) << l.err.toStdString();
                EXPECT_EQ(log().contains("could not be listed"), unlisted) << log().toStdString();
                EXPECT_TRUE(log().contains("  ==> End: ")) << log().toStdString();
                const ChildRun c = run(programs, QStringLiteral("Cadenzo"), {QStringLiteral("Docs")}, pe);
                EXPECT_EQ(c.exitCode, 0) << c.err.toStdString();
                EXPECT_FALSE(c.err.contains("could not be initialized")) << c.err.toStdString();
                runs += 2;
                EXPECT_EQ(standinRuns(runs), runs);
                // Each Cadenzo run is a new day's step.
                newCadenzoSchedule();
            }
        }
    }
    EXPECT_FALSE(readFile(env.platformRoot() + QStringLiteral("/actions.log")).contains("terminate"));
}

// A small socket relay on loopback TCP port 6000 + n to the X server's local
// socket, as ssh -X forwards a remote program's connection. With a count it
// carries only that many connections and then takes further ones without a
// word: a display that answers the start-up's probe and then falls silent.
const char *const RelayScript = R"(
import os, socket, sys, threading
server = sys.argv[1]
carried = int(sys.argv[2]) if len(sys.argv) > 2 else -1
for n in range(300 + os.getpid() % 300, 1000):
    l = socket.socket()
    try:
        l.bind(('127.0.0.1', 6000 + n)); break
    except OSError:
        l.close()
l.listen(8)
print('127.0.0.1:%d' % n, flush=True)
def pump(a, b):
    try:
        while True:
            d = a.recv(65536)
            if not d: break
            b.sendall(d)
    except OSError: pass
    for s in (a, b):
        try: s.shutdown(socket.SHUT_RDWR)
        except OSError: pass
held = []
while True:
    c, _ = l.accept()
    if carried == 0:
        held.append(c); continue
    carried -= 1
    x = socket.socket(socket.AF_UNIX); x.connect(server)
    threading.Thread(target=pump, args=(c, x), daemon=True).start()
    threading.Thread(target=pump, args=(x, c), daemon=True).start()
)";

TEST_F(DisplaysTest, TermLeavesSandboxedAndForwardedProgramsAloneAndNamesThem)
{
    XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    env.setEnv("DISPLAY", server.display());
    std::vector<pid_t> helpers;
    const auto stop = qScopeGuard([&helpers] {
        for (pid_t pid : helpers)
            killAndReap(pid);
    });
    const std::string tool = (QCoreApplication::applicationDirPath() + QStringLiteral("/karvel-xwindows")).toStdString();

    // An ordinary program: the one process "term" may end.
    const pid_t plain = startWindowHelper({"--window", "Plain editor"});
    ASSERT_GT(plain, 0);
    helpers.push_back(plain);
    // A window that names a process owning no window.
    const pid_t sleeper = startSleeper();
    helpers.push_back(sleeper);
    const pid_t liar = startWindowHelper({"--window", "Names a sleeper", "--pid", std::to_string(sleeper)});
    ASSERT_GT(liar, 0);
    helpers.push_back(liar);

    // A program in a pid namespace of its own, as sandboxes run them: its
    // _NET_WM_PID is its number inside.
    int fd = -1;
    const pid_t sandbox = spawnWithPipe("/usr/bin/unshare", {"-pf", "--kill-child", "--mount-proc", tool, "--window", "Sandboxed"}, fd);
    ASSERT_GT(sandbox, 0);
    helpers.push_back(sandbox);
    const std::string sandboxReady = readLine(fd);
    ::close(fd);
    const bool haveSandbox = sandboxReady.rfind("ready ", 0) == 0;

    // A program that reaches the server through a forwarder.
    const pid_t relay = spawnWithPipe("/usr/bin/python3",
                                      {"-c", RelayScript, "/tmp/.X11-unix/X" + server.display().mid(1).toStdString()},
                                      fd);
    ASSERT_GT(relay, 0);
    helpers.push_back(relay);
    const QString relayed = QString::fromStdString(readLine(fd));
    ::close(fd);
    ASSERT_FALSE(relayed.isEmpty());
    env.setEnv("DISPLAY", relayed);
    const pid_t forwarded = startWindowHelper({"--window", "Forwarded", "--nomachine"});
    env.setEnv("DISPLAY", server.display());
    ASSERT_GT(forwarded, 0);
    helpers.push_back(forwarded);

    const ChildRun r = run(QCoreApplication::applicationDirPath(), QStringLiteral("Launchet"),
                           {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/term"),
                            QStringLiteral("/logmode:1")},
                           timerEnvironment(server.display(), QString()));
    // Windows left running are errors of the run: it says so and fails.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QString actions = QString::fromUtf8(readFile(env.platformRoot() + QStringLiteral("/actions.log")));
    EXPECT_EQ(actions.count(QStringLiteral("\tterminate\t")), 1) << actions.toStdString();
    EXPECT_TRUE(actions.contains(QStringLiteral("\tterminate\tpid=%1 ").arg(plain))) << actions.toStdString();
    const QString text = QString::fromUtf8(log());
    QStringList names{"Names a sleeper", "Forwarded"};
    if (haveSandbox)
        names << "Sandboxed";
    for (const QString &name : names)
        EXPECT_TRUE(text.contains(QStringLiteral("  *** Terminating of \"%1\" failed:\r\n      Its program cannot be "
                                                 "told for sure")
                                      .arg(name)))
            << name.toStdString() << "\n"
            << text.toStdString();
    EXPECT_FALSE(text.contains("Plain editor")) << text.toStdString();
    EXPECT_TRUE(text.contains("  ->  Backup group: Daily")) << text.toStdString();
    for (pid_t pid : helpers)
        EXPECT_TRUE(stillRunning(pid)) << pid;
    if (!haveSandbox)
        GTEST_SKIP() << "unshare -pf needs root or user namespaces here: " << sandboxReady;
}

} // namespace

TEST_F(DisplaysTest, ADisplayThatStopsAnsweringDuringTheRunDoesNotHoldItsEnd)
{
    XvfbServer x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "Xvfb did not start";
    // The main program freezes the X server (the test's own child) as it
    // starts: the display answered at start-up and says nothing afterwards,
    // as a frozen desktop or a stalled forwarded connection does.
    ASSERT_FALSE(installStandin(work, QStringLiteral("standin-real")).isEmpty());
    const QString wrapper = env.writeFile(QStringLiteral("work/Karvel.exe"),
                                          "#!/bin/sh\nkill -STOP " + QByteArray::number(int(x.pid())) + "\nexec '" +
                                              work.toUtf8() + "/standin-real' \"$@\"\n");
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto thaw = qScopeGuard([&x] { ::kill(x.pid(), SIGCONT); });

    QElapsedTimer timer;
    timer.start();
    const ChildRun r = run(QCoreApplication::applicationDirPath(), QStringLiteral("Launchet"),
                           {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1")},
                           timerEnvironment(x.display(), QString()));
    ::kill(x.pid(), SIGCONT);
    // The run's work and status stand; only the close of the display
    // connection was given up, and the program says so.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_LT(timer.elapsed(), 40000);
    EXPECT_TRUE(r.err.contains("the display stopped answering while the program closed")) << r.err.toStdString();
    EXPECT_TRUE(log().contains("  ==> End: ")) << log().toStdString();
    EXPECT_EQ(readStandinRecord(work).size(), 1);
}

namespace {

// A Wayland socket in the runtime folder that takes connections into its
// queue and never says a word: a compositor that hangs.
class SilentWaylandSocket
{
public:
    explicit SilentWaylandSocket(const QString &RuntimeDir) : m_name(QStringLiteral("wayland-silent"))
    {
        const QByteArray path = QFile::encodeName(RuntimeDir + QLatin1Char('/') + m_name);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof addr.sun_path)
            return;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 64) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SilentWaylandSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool live() const { return m_fd >= 0; }
    QString name() const { return m_name; }

private:
    QString m_name;
    int m_fd = -1;
};

} // namespace

TEST_F(DisplaysTest, TermAtADisplayThatRefusesOrSaysNothingIsAnError)
{
    // An X server that lets in only who brings its cookie, which Launchet
    // has not: one entry for any address and display (family "wild").
    QByteArray entry;
    const auto field = [&entry](const QByteArray &Data) {
        entry += char(Data.size() >> 8);
        entry += char(Data.size() & 0xff);
        entry += Data;
    };
    entry += "\xff\xff";
    field(QByteArray());
    field(QByteArray());
    field("MIT-MAGIC-COOKIE-1");
    field(QByteArray(16, '\x5a'));
    const QString cookies = env.writeFile(QStringLiteral("server-cookies"), entry);
    XvfbServer refusing({"-auth", cookies.toStdString()});
    ASSERT_FALSE(refusing.display().isEmpty()) << "Xvfb did not start";
    SilentWaylandSocket wayland(env.runtimeDir());
    ASSERT_TRUE(wayland.live());

    const struct
    {
        const char *what;
        QString display, wayland;
        QByteArray line;
    } cases[] = {
        {"an X server that refuses", refusing.display(), QString(),
         "  *** The windows of the display DISPLAY=" + refusing.display().toUtf8()
             + " could not be listed:\r\n      Access is denied"},
        {"a silent Wayland socket", QString(), wayland.name(),
         "  *** The windows of the display WAYLAND_DISPLAY=wayland-silent could not be listed:\r\n"
         "      The wait operation timed out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool platformNamed : {false, true}) {
            QProcessEnvironment pe = timerEnvironment(c.display, c.wayland);
            if (platformNamed)
                pe.insert(QStringLiteral("QT_QPA_PLATFORM"), c.wayland.isEmpty() ? QStringLiteral("xcb")
                                                                                  : QStringLiteral("wayland"));
            QFile::remove(conf + QStringLiteral("Launchet.log"));
            const ChildRun r = run(QCoreApplication::applicationDirPath(), QStringLiteral("Launchet"),
                                   {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/term"),
                                    QStringLiteral("/logmode:1")},
                                   pe);
            EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
            EXPECT_TRUE(log().contains(c.line)) << log().toStdString();
            EXPECT_TRUE(log().contains("  ->  Backup group: Daily")) << log().toStdString();
        }
    }
    EXPECT_FALSE(readFile(env.platformRoot() + QStringLiteral("/actions.log")).contains("terminate"));
}

TEST_F(DisplaysTest, APlatformNamedByTheEnvironmentNeverAbortsOrHangsARun)
{
    const QString dead = unservedDisplay();
    ASSERT_FALSE(dead.isEmpty());
    SilentXServer silent;
    ASSERT_FALSE(silent.display().isEmpty());
    XvfbServer live;
    ASSERT_FALSE(live.display().isEmpty()) << "Xvfb did not start";
    // Platforms that end the process inside Qt without a screen device of
    // their own (eglfs, minimalegl) and one Qt does not have are passed
    // over, and said so.
    const struct
    {
        QString display;
        const char *platform;
        const char *passedOver;
    } cases[] = {{dead, "wayland", nullptr},
                 {dead, "wayland;xcb", nullptr},
                 {dead, "xcb", nullptr},
                 {silent.display(), "xcb", nullptr},
                 {live.display(), "xcb", nullptr},
                 {live.display(), "wayland;xcb", nullptr},
                 {dead, "eglfs", "eglfs"},
                 {dead, "minimalegl", "minimalegl"},
                 {dead, "eglfs;offscreen", "eglfs"},
                 {silent.display(), "minimalegl", "minimalegl"},
                 {live.display(), "eglfs", "eglfs"},
                 {live.display(), "garbage", "garbage"}};
    int runs = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display.toStdString() + " with QT_QPA_PLATFORM=" + c.platform);
        QProcessEnvironment pe = timerEnvironment(c.display, QString());
        pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        const QByteArray passedOver =
            c.passedOver ? QByteArray("QT_QPA_PLATFORM names the platform \"") + c.passedOver + "\"" : QByteArray();
        QElapsedTimer timer;
        timer.start();
        const ChildRun cz = run(QCoreApplication::applicationDirPath(), QStringLiteral("Cadenzo"),
                                {QStringLiteral("Docs")}, pe);
        EXPECT_EQ(cz.exitCode, 0) << cz.err.toStdString();
        if (c.passedOver) {
            EXPECT_TRUE(cz.err.contains("Cadenzo: " + passedOver)) << cz.err.toStdString();
        } else {
            EXPECT_FALSE(cz.err.contains("QT_QPA_PLATFORM names")) << cz.err.toStdString();
        }
        // At a live display the step is a person's and shown in a box.
        if (c.display != live.display()) {
            EXPECT_TRUE(cz.err.contains("Backup started for schedule: Docs")) << cz.err.toStdString();
        }
        QFile::remove(conf + QStringLiteral("Launchet.log"));
        const ChildRun l = run(QCoreApplication::applicationDirPath(), QStringLiteral("Launchet"),
                               {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1")}, pe);
        EXPECT_EQ(l.exitCode, 0) << l.err.toStdString();
        if (c.passedOver) {
            EXPECT_TRUE(l.err.contains("Launchet: " + passedOver)) << l.err.toStdString();
        }
        EXPECT_TRUE(log().contains("  ==> End: ")) << log().toStdString();
        EXPECT_LT(timer.elapsed(), 30000);
        runs += 2;
        EXPECT_EQ(standinRuns(runs), runs);
        silent.takeConnections();
        // Each Cadenzo run is a new day's step.
        newCadenzoSchedule();
    }
}

TEST_F(DisplaysTest, ADesktopStartShowsItsWindowAtALiveDisplayWhateverPlatformTheEnvironmentNames)
{
    XvfbServer live;
    ASSERT_FALSE(live.display().isEmpty()) << "Xvfb did not start";
    for (const char *platform : {"garbage", "eglfs", "minimalegl;xcb"}) {
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + platform);
        QProcessEnvironment pe = timerEnvironment(live.display(), QString());
        pe.insert(QStringLiteral("KARVEL_LOGON_TYPE"), QStringLiteral("interactive"));
        pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        pe.insert(QStringLiteral("KARVEL_QUIT_AFTER_MS"), QStringLiteral("500"));
        const ChildRun r = run(QCoreApplication::applicationDirPath(), QStringLiteral("Launchet"), {}, pe);
        // The window went up on the X display, which Qt was given after all.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("there is no display")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Launchet: QT_QPA_PLATFORM names the platform \"" + QByteArray(platform).split(';')[0]
                                   + "\""))
            << r.err.toStdString();
    }
}

TEST_F(DisplaysTest, ACadenzoStepKeepsItsCountersWhenItsDisplayFreezesOrGoesAwayAtTheBox)
{
    for (const int signal : {SIGSTOP, SIGTERM}) {
        SCOPED_TRACE(signal == SIGSTOP ? "the X server freezes" : "the X server goes away");
        XvfbServer x;
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        const auto thaw = qScopeGuard([&x] { ::kill(x.pid(), SIGCONT); });
        QFile::remove(work + QStringLiteral("/standin-record.txt"));
        // A desktop shortcut's start: a person's logon, so the step is
        // reported in a box, which stays up for a minute.
        QProcessEnvironment pe = timerEnvironment(x.display(), QString());
        pe.insert(QStringLiteral("KARVEL_LOGON_TYPE"), QStringLiteral("interactive"));
        QProcess cadenzo;
        cadenzo.setProcessEnvironment(pe);
        cadenzo.setWorkingDirectory(work);
        QElapsedTimer timer;
        timer.start();
        cadenzo.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Cadenzo"),
                      {QStringLiteral("Docs"), QStringLiteral("/delay:60")});
        ASSERT_TRUE(cadenzo.waitForStarted());
        // The main program was started: the display fails now.
        ASSERT_EQ(standinRuns(1), 1);
        QThread::msleep(300);
        ::kill(x.pid(), signal);
        const bool ended = testsupport::finishOrKill(cadenzo, 45000);
        const QByteArray err = cadenzo.readAllStandardError();
        ASSERT_TRUE(ended) << err.toStdString();
        EXPECT_LT(timer.elapsed(), 30000);
        // The step was started: that is the run's status, and the box that
        // never came is said on standard error.
        EXPECT_EQ(cadenzo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cadenzo.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.contains(signal == SIGSTOP
                                     ? "Cadenzo: the display DISPLAY=" + x.display().toUtf8()
                                           + " stopped answering during the run; the run ended without waiting for it."
                                     : "Cadenzo: the connection to the display DISPLAY=" + x.display().toUtf8()
                                           + " broke during the run."))
            << err.toStdString();
        // The counters of the started step are stored: the next start
        // moves on instead of repeating the full backup.
        const QString ini = QString::fromUtf16(
            reinterpret_cast<const char16_t *>(readFile(conf + QStringLiteral("Cadenzo.ini")).constData() + 2));
        EXPECT_TRUE(ini.contains(QStringLiteral("NextCycle=2"))) << ini.toStdString();
        EXPECT_TRUE(ini.contains(QStringLiteral("LastDay=%1").arg(QDate(1899, 12, 30).daysTo(QDate::currentDate()))))
            << ini.toStdString();
        newCadenzoSchedule();
    }
}

TEST_F(DisplaysTest, ADisplayThatAnswersTheProbeAndFallsSilentEndsTheRunWithAnErrorLine)
{
    XvfbServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    std::vector<pid_t> helpers;
    const auto stop = qScopeGuard([&helpers] {
        for (pid_t pid : helpers)
            killAndReap(pid);
    });
    // The probe's two connections (is anybody there, does the X library get
    // in) are carried; Qt's own connection right after gets no answer.
    int fd = -1;
    const pid_t relay = spawnWithPipe("/usr/bin/python3",
                                      {"-c", RelayScript,
                                       "/tmp/.X11-unix/X" + x.display().mid(1).toStdString(), "2"},
                                      fd);
    ASSERT_GT(relay, 0);
    helpers.push_back(relay);
    const QString relayed = QString::fromStdString(readLine(fd));
    ::close(fd);
    ASSERT_FALSE(relayed.isEmpty());

    QElapsedTimer timer;
    timer.start();
    const ChildRun r = run(QCoreApplication::applicationDirPath(), QStringLiteral("Launchet"),
                           {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1")},
                           timerEnvironment(relayed, QString()));
    EXPECT_LT(timer.elapsed(), 30000);
    const QByteArray line = "Launchet: the display DISPLAY=" + relayed.toUtf8()
                            + " stopped answering during the run; the run ended without waiting for it.";
    // Nothing ran: the status says so, and standard error says why (the
    // log's place is known only once the start-up is through).
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(line)) << r.err.toStdString();
    EXPECT_FALSE(log().contains("  ==> End: ")) << log().toStdString();
    EXPECT_EQ(readStandinRecord(work).size(), 0);
}

TEST_F(DisplaysTest, AFreezeDuringTheEndActionsQuestionEndsTheRun)
{
    XvfbServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    const auto thaw = qScopeGuard([&x] { ::kill(x.pid(), SIGCONT); });
    QProcessEnvironment pe = timerEnvironment(x.display(), QString());
    pe.insert(QStringLiteral("KARVEL_LOGON_TYPE"), QStringLiteral("interactive"));
    QProcess launchet;
    launchet.setProcessEnvironment(pe);
    launchet.setWorkingDirectory(work);
    launchet.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Launchet"),
                   {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/prompt"),
                    QStringLiteral("/logmode:1")});
    ASSERT_TRUE(launchet.waitForStarted());
    // The question is up (or on its way) and waits for a person who can
    // no longer see it.
    QThread::msleep(2000);
    ASSERT_EQ(launchet.state(), QProcess::Running) << launchet.readAllStandardError().toStdString();
    ::kill(x.pid(), SIGSTOP);
    QElapsedTimer timer;
    timer.start();
    const bool ended = testsupport::finishOrKill(launchet, 45000);
    const QByteArray err = launchet.readAllStandardError();
    ASSERT_TRUE(ended) << err.toStdString();
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_EQ(launchet.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped answering during the run")) << err.toStdString();
    EXPECT_TRUE(log().contains("  *** Launchet: the display DISPLAY=" + x.display().toUtf8())) << log().toStdString();
    EXPECT_EQ(readStandinRecord(work).size(), 0);
}
