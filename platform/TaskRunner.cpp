#include "platform/TaskRunner.h"

#include "platform/LogonType.h"
#include "platform/Processes.h"
#include "platform/ShellLinks.h"
#include "platform/TaskOccurrences.h"
#include "platform/TaskStore.h"
#include "platform/TaskXml.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

QString readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(64 * 1024)).trimmed();
}

bool systemOnBatteries()
{
    const QDir dir(QStringLiteral("/sys/class/power_supply"));
    bool battery = false, mainsOnline = false;
    for (const QString &s : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString type = readSmallFile(dir.filePath(s + QStringLiteral("/type")));
        if (type == QLatin1String("Battery"))
            battery = true;
        else if (type == QLatin1String("Mains") && readSmallFile(dir.filePath(s + QStringLiteral("/online"))) == QLatin1String("1"))
            mainsOnline = true;
    }
    return battery && !mainsOnline;
}

bool systemNetworkAvailable()
{
    const QDir dir(QStringLiteral("/sys/class/net"));
    for (const QString &n : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (n == QLatin1String("lo"))
            continue;
        const QString state = readSmallFile(dir.filePath(n + QStringLiteral("/operstate")));
        if (state == QLatin1String("up") || state == QLatin1String("unknown"))
            return true;
    }
    return false;
}

bool systemUserLoggedOn()
{
    const QString text = readSmallFile(QStringLiteral("/run/systemd/users/%1").arg(::getuid()));
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("SESSIONS=")) && line.size() > 9)
            return true;
    return false;
}

QDateTime parentStartTime()
{
    const QString stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(::getppid()));
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return QDateTime();
    const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
    // Field 22 of the line is the 20th after the command.
    if (fields.size() < 20)
        return QDateTime();
    const qint64 ticks = fields.at(19).toLongLong();
    qint64 boot = 0;
    for (const QString &line : readSmallFile(QStringLiteral("/proc/stat")).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("btime ")))
            boot = line.mid(6).toLongLong();
    const long hz = ::sysconf(_SC_CLK_TCK);
    if (boot == 0 || hz <= 0)
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(boot + ticks / hz);
}

// A lock file held while the object lives.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &file)
        : m_fd(::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
    }
    ~InstanceLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    bool lock(bool wait) { return m_fd >= 0 && ::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0; }
    // Waits for the lock. A stop signal interrupts the wait (the handler
    // does not restart calls): false with stopped set then; false without
    // it when the lock cannot be taken at all.
    bool wait(const std::atomic<bool> *stop, bool &stopped)
    {
        stopped = false;
        while (m_fd >= 0) {
            if (::flock(m_fd, LOCK_EX) == 0)
                return true;
            if (errno != EINTR)
                return false;
            if (stop && stop->load()) {
                stopped = true;
                return false;
            }
        }
        return false;
    }
    // Waits for the lock, trying it every pollMs and calling between tries
    // watch, which ends the wait (false, with stopped unset) when it returns
    // false. A stop ends it as wait does.
    bool poll(const std::atomic<bool> *stop, int pollMs, const std::function<bool()> &watch, bool &stopped)
    {
        stopped = false;
        while (m_fd >= 0) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (stop && stop->load()) {
                stopped = true;
                return false;
            }
            if (!watch())
                return false;
            ::usleep(useconds_t(std::max(pollMs, 10)) * 1000);
            if (stop && stop->load()) {
                stopped = true;
                return false;
            }
        }
        return false;
    }

private:
    int m_fd;
};

void updateState(const QString &base, const std::function<void(TaskStateRecord &)> &change)
{
    TaskStoreLock lock;
    TaskStateRecord state = readTaskState(base);
    change(state);
    writeTaskState(base, state);
}

// A run's start: its real start, and the instant it served. Runs that
// waited for each other may start in another order than their firings;
// a later firing recorded stays (unless it lies ahead of the clock, which
// was set back), so that no firing served runs twice.
void recordStart(TaskStateRecord &s, const QDateTime &start, const QDateTime &served)
{
    s.lastRunTime = start;
    if (!s.lastFiring.isValid() || s.lastFiring < served || s.lastFiring > start)
        s.lastFiring = served;
}

// The instant the last run served, as the timer judges firings by it. One
// that lies ahead of the clock means the clock was set back (an NTP
// correction after the hardware clock ran ahead): kept, it would hold back
// every firing until the clock passes it, so it holds back none, and
// notice says so.
QDateTime lastServedAt(const QString &base, const QDateTime &now, QString *notice)
{
    const QDateTime served = readTaskState(base).lastFiring;
    if (!served.isValid() || served <= now)
        return served;
    if (notice)
        *notice = QStringLiteral("the last run recorded, %1, lies ahead of the clock, which was set back: it holds back no firing")
                      .arg(served.toString(Qt::ISODate));
    return QDateTime();
}

std::atomic<bool> *g_stopFlag = nullptr;

void onStopSignal(int)
{
    if (g_stopFlag)
        g_stopFlag->store(true);
}

} // namespace

TaskRunContext systemTaskRunContext()
{
    TaskRunContext c;
    c.now = [] { return QDateTime::currentDateTime(); };
    c.onBatteries = systemOnBatteries;
    c.networkAvailable = systemNetworkAvailable;
    c.userLoggedOn = systemUserLoggedOn;
    c.managerStart = parentStartTime();
    c.userName = ownUserName();
    return c;
}

void prepareRunnerProcess(std::atomic<bool> *stopFlag)
{
    ::setsid();
    g_stopFlag = stopFlag;
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

TaskRunOutcome runStoredTask(const QString &taskPath, bool timer, const TaskRunContext &context, QString &reason,
                             QString *notice)
{
    FileTaskService store;
    QDomDocument doc;
    const uint32_t hr = store.taskDefinition(taskPath, doc);
    if (hr != 0) {
        reason = QStringLiteral("cannot read task %1 (0x%2)").arg(taskPath).arg(hr, 8, 16, QLatin1Char('0'));
        return TaskRunOutcome::Failed;
    }
    const QString base = taskFileBase(taskPath);
    const TaskRunSpec spec = taskRunSpec(doc);
    const auto clock = [&context] { return context.now ? context.now() : QDateTime::currentDateTime(); };
    QDateTime now = clock();
    if (!spec.enabled) {
        reason = QStringLiteral("the task is disabled");
        if (!timer)
            return TaskRunOutcome::Failed;
        // A timer or logon that comes for a firing of a task disabled
        // meanwhile says why that firing does not start; one with no firing
        // to serve has nothing to say.
        TaskFiring firing;
        QString why;
        if (!taskDue(spec, now, lastServedAt(base, now, notice), context.managerStart, &why, &firing, context.userName)
            && firing.trigger < 0)
            return TaskRunOutcome::NotDue;
        reason = QStringLiteral("not started: ") + reason;
        return TaskRunOutcome::NotStarted;
    }
    if (!spec.hasExec) {
        reason = QStringLiteral("the task has no program to start");
        return TaskRunOutcome::Failed;
    }
    TaskFiring firing;
    // A logon run: the desktop session that started it is the user's logon.
    const bool atLogon = timer && context.managerStart.isValid();
    if (timer) {
        if (!taskDue(spec, now, lastServedAt(base, now, notice), context.managerStart, &reason, &firing, context.userName)) {
            if (firing.trigger < 0)
                return TaskRunOutcome::NotDue;
            reason = QStringLiteral("not started: ") + reason;
            return TaskRunOutcome::NotStarted;
        }
        if (!atLogon && !runsWithoutLogon(spec.logonType) && context.userLoggedOn && !context.userLoggedOn()) {
            reason = QStringLiteral("not started: the user is not logged on");
            return TaskRunOutcome::NotStarted;
        }
    }
    // The conditions that keep a run from starting; false with the reason.
    const auto conditionsHold = [&] {
        if (spec.disallowStartOnBatteries && context.onBatteries && context.onBatteries())
            reason = QStringLiteral("not started: the computer runs on batteries");
        else if (spec.runOnlyIfNetwork && context.networkAvailable && !context.networkAvailable())
            reason = QStringLiteral("not started: no network connection is available");
        else
            return true;
        return false;
    };
    if (!conditionsHold())
        return TaskRunOutcome::NotStarted;

    // What this run serves is settled now, before any wait: a firing that
    // comes while it waits is not served by it.
    const QDateTime served = firing.trigger >= 0 ? firing.at : now;

    InstanceLock instance(base + QStringLiteral(".lock"));
    bool waited = false;
    // StopExisting: the runner the state names is stopped, and only while
    // it is the process that wrote it (readTaskState checks); each one
    // once.
    int64_t stoppedPid = 0;
    uint64_t stoppedStart = 0;
    const auto stopNamed = [&](const TaskStateRecord &state) {
        if (state.pid <= 0 || (state.pid == stoppedPid && state.pidStart == stoppedStart))
            return;
        stoppedPid = state.pid;
        stoppedStart = state.pidStart;
        if (signalProcessGroup(state.pid, SIGTERM) != 0)
            signalProcess(state.pid, SIGTERM);
    };
    switch (spec.instancesPolicy) {
    case InstancesIgnoreNew:
        if (!instance.lock(false)) {
            reason = QStringLiteral("not started: an instance of the task is running");
            return TaskRunOutcome::NotStarted;
        }
        break;
    case InstancesStopExisting: {
        if (!instance.lock(false)) {
            stopNamed(readTaskState(base));
            waited = true;
        }
        break;
    }
    case InstancesQueue:
        waited = !instance.lock(false);
        break;
    default:
        break;
    }
    if (waited) {
        bool stopped = false;
        bool superseded = false;
        bool locked = false;
        if (spec.instancesPolicy == InstancesStopExisting) {
            // Another run that waited too may take the lock first, or one
            // may come after the wait began: the newest request is the one
            // that runs. A run older than this one that the state names
            // now is stopped as the first was; one newer than this one
            // (started by a later request) supersedes this run.
            const uint64_t ownStart = processStartTicks(::getpid());
            locked = instance.poll(context.stopRequested, context.pollMs, [&] {
                const TaskStateRecord state = readTaskState(base);
                if (state.pid > 0 && ownStart != 0 && state.pidStart > ownStart) {
                    superseded = true;
                    return false;
                }
                stopNamed(state);
                return true;
            }, stopped);
        } else {
            locked = instance.wait(context.stopRequested, stopped);
        }
        if (!locked) {
            if (superseded) {
                reason = QStringLiteral("not started: a later run of the task started while this one waited");
                return TaskRunOutcome::NotStarted;
            }
            reason = stopped ? QStringLiteral("not started: stopped while waiting for the running instance")
                             : QStringLiteral("cannot lock %1.lock").arg(base);
            return stopped ? TaskRunOutcome::NotStarted : TaskRunOutcome::Failed;
        }
    }

    // Everything from here on goes by the clock at the real start: a run
    // that waited for another instance may find its firing's window closed,
    // the computer on batteries or the network gone, and one that starts
    // late records and is timed from its real start, not the firing's.
    now = clock();
    if (waited) {
        QString closed;
        if (timer && firing.trigger >= 0 && !firingStartsAt(spec, firing, now, &closed)) {
            reason = QStringLiteral("not started: ") + closed + QStringLiteral(" while the run waited for the running instance");
            // Recorded, so that the task's state says why its firing did
            // not run and no later timer takes the firing up again. It did
            // not run: LastRunTime stays the last real start.
            updateState(base, [&](TaskStateRecord &s) {
                if (!s.lastFiring.isValid() || s.lastFiring < served || s.lastFiring > now)
                    s.lastFiring = served;
                s.lastResult = TaskRunRefused;
            });
            return TaskRunOutcome::NotStarted;
        }
        if (!conditionsHold())
            return TaskRunOutcome::NotStarted;
    }

    // The program and its arguments.
    // The command is one path, in double quotes or not (it may hold
    // blanks). Only the quotes (and blanks outside them) are syntax: a
    // path without quotes is taken byte for byte, as registered, since a
    // blank or tab at its end is part of a file name and trimming it would
    // start another program.
    const auto unquoted = [](const QString &text, bool undouble) {
        const QString t = text.trimmed();
        if (t.size() < 2 || !t.startsWith(QLatin1Char('"')) || !t.endsWith(QLatin1Char('"')))
            return text;
        QString inside = t.mid(1, t.size() - 2);
        return undouble ? inside.replace(QStringLiteral("\"\""), QStringLiteral("\"")) : inside;
    };
    const QString program = unquoted(spec.command, true);
    const QStringList arguments = splitArguments(spec.arguments);
    QString workDir = unquoted(spec.workingDirectory, false);
    if (workDir.isEmpty())
        workDir = QDir::homePath();

    const QByteArray logon = runsWithoutLogon(spec.logonType) ? "batch" : "interactive";
    const QByteArray previousLogon = qgetenv(LogonTypeVariable);
    const bool hadLogon = qEnvironmentVariableIsSet(LogonTypeVariable);
    qputenv(LogonTypeVariable, logon);
    uint32_t error = 0;
    // The program leads a group of its own: the limit and a stop reach it
    // and whatever it starts, never the runner's caller.
    std::unique_ptr<ChildProcess> child =
        program.isEmpty() ? nullptr : startProcess(program, arguments, workDir, error, true);
    if (program.isEmpty())
        error = 2;
    if (hadLogon)
        qputenv(LogonTypeVariable, previousLogon);
    else
        qunsetenv(LogonTypeVariable);

    if (!child) {
        const uint32_t result = hresultFromWin32(error);
        updateState(base, [&](TaskStateRecord &s) {
            recordStart(s, now, served);
            s.lastResult = result;
            s.pid = 0;
        });
        reason = QStringLiteral("cannot start %1 (0x%2)").arg(program).arg(result, 8, 16, QLatin1Char('0'));
        return TaskRunOutcome::Failed;
    }
    const int64_t runnerPid = ::getpid();
    updateState(base, [&](TaskStateRecord &s) {
        recordStart(s, now, served);
        s.lastResult = SCHED_S_TASK_RUNNING;
        s.pid = runnerPid;
        s.pidStart = processStartTicks(runnerPid);
        s.bootId = currentBootId();
    });

    // The time the run may take: the smaller of the task's limit and the
    // limit of the trigger that fired it, and the end of the repetition
    // window it serves when the trigger stops runs there.
    enum class Ender { None, Stop, Limit, WindowEnd, Batteries };
    int64_t limitMs = spec.executionTimeLimit > 0 ? int64_t(spec.executionTimeLimit) * 1000 : -1;
    int64_t windowMs = -1;
    if (firing.trigger >= 0 && firing.trigger < spec.triggers.size()) {
        const TaskTriggerSpec &t = spec.triggers.at(firing.trigger);
        if (t.executionTimeLimit > 0 && (limitMs < 0 || int64_t(t.executionTimeLimit) * 1000 < limitMs))
            limitMs = int64_t(t.executionTimeLimit) * 1000;
        if (firing.stopAt.isValid())
            windowMs = std::max<int64_t>(0, now.msecsTo(firing.stopAt));
    }

    QElapsedTimer elapsed;
    elapsed.start();
    Ender ender = Ender::None;
    bool killed = false;
    int64_t killAtMs = 0;
    const int64_t group = child->pid();
    for (;;) {
        if (child->wait(context.pollMs) == ChildProcess::WaitStatus::Ended)
            break;
        if (ender == Ender::None) {
            const int64_t ms = elapsed.elapsed();
            if (context.stopRequested && context.stopRequested->load())
                ender = Ender::Stop;
            else if (windowMs >= 0 && ms >= windowMs && (limitMs < 0 || windowMs <= limitMs))
                ender = Ender::WindowEnd;
            else if (limitMs >= 0 && ms >= limitMs)
                ender = Ender::Limit;
            else if (spec.stopOnBatteries && context.onBatteries && context.onBatteries())
                ender = Ender::Batteries;
            if (ender != Ender::None) {
                killAtMs = ms + context.killGraceMs;
                if (signalProcessGroup(group, SIGTERM) != 0)
                    signalProcess(group, SIGTERM);
            }
        } else if (!killed && elapsed.elapsed() >= killAtMs) {
            // The program did not end when asked: it is not collected yet,
            // so its id (and its group's) still belongs to it.
            killed = true;
            if (signalProcessGroup(group, SIGKILL) != 0)
                signalProcess(group, SIGKILL);
        }
    }
    // A stop asked for while the program was ending counts as a stop.
    if (ender == Ender::None && context.stopRequested && context.stopRequested->load())
        ender = Ender::Stop;
    uint32_t code = 0;
    child->exitCode(code, error);
    const uint32_t result = ender != Ender::None ? SCHED_S_TASK_TERMINATED : code;
    updateState(base, [&](TaskStateRecord &s) {
        s.lastResult = result;
        if (s.pid == runnerPid) {
            s.pid = 0;
            s.pidStart = 0;
            s.bootId.clear();
        }
    });
    const int64_t ranMs = elapsed.elapsed();
    switch (ender) {
    case Ender::None:
        reason = QStringLiteral("the task ran (%1 ms), exit code %2").arg(ranMs).arg(code);
        break;
    case Ender::Stop:
        reason = QStringLiteral("the task was stopped after %1 ms").arg(ranMs);
        break;
    case Ender::Limit:
        reason = QStringLiteral("the task was ended at its time limit of %1 s").arg(limitMs / 1000);
        break;
    case Ender::WindowEnd:
        reason = QStringLiteral("the task was ended at the end of its repetition window, %1 (after %2 ms)")
                     .arg(firing.stopAt.toString(Qt::ISODate))
                     .arg(ranMs);
        break;
    case Ender::Batteries:
        reason = QStringLiteral("the task was ended: the computer went on batteries");
        break;
    }
    return TaskRunOutcome::Ran;
}

} // namespace platform
