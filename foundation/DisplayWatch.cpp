#include "foundation/DisplayWatch.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/DisplayProbe.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

struct WatchState
{
    std::mutex mutex;
    QString program;
    QString display;        // DISPLAY; empty: not watched
    QString waylandDisplay; // WAYLAND_DISPLAY; empty: not watched
    QString runtimeDir;
    // The lines, made while the translation is there: the process may be
    // ending (exit handlers) when they are needed.
    QString stallText;
    QString brokeText;
    std::function<void(const QString &)> report;
};

WatchState &state()
{
    static WatchState s;
    return s;
}

std::atomic<bool> watchOn{false};
std::atomic<int> runStatus{1};
std::atomic<long long> lastBeatMs{0};
std::atomic<int> personWaits{0};
std::atomic<long long> personSinceMs{0};
std::once_flag started;

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The watched displays as the lines name them; the caller holds the lock.
QString watchedNames(const WatchState &s)
{
    QStringList names;
    if (!s.display.isEmpty())
        names << QStringLiteral("DISPLAY=") + s.display;
    if (!s.waylandDisplay.isEmpty())
        names << QStringLiteral("WAYLAND_DISPLAY=") + s.waylandDisplay;
    return names.join(QStringLiteral(", "));
}

void composeTexts(WatchState &s)
{
    const QString names = watchedNames(s);
    s.stallText = TryFormat(_("%s: the display %s stopped answering during the run; the run ended without waiting "
                              "for it."),
                            {s.program, names});
    s.brokeText = TryFormat(_("%s: the connection to the display %s broke during the run."), {s.program, names});
}

[[noreturn]] void endRun(const QString &Line, const std::function<void(const QString &)> &Report)
{
    std::fprintf(stderr, "%s\n", Line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (Report)
        Report(Line);
    std::fflush(nullptr);
    std::_Exit(runStatus.load());
}

// Qt ends the process with exit(1) when its display connection breaks; a
// run whose work is done keeps its own status.
void onExit()
{
    if (!watchOn.exchange(false))
        return;
    WatchState &s = state();
    QString line;
    std::function<void(const QString &)> report;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        line = s.brokeText;
        report = s.report;
    }
    endRun(line, report);
}

void watchLoop()
{
    long long nextProbeMs = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!watchOn.load())
            continue;
        const long long now = nowMs();
        const bool stalled = now - lastBeatMs.load() >= DisplayStallMs;
        const bool personWaiting = personWaits.load() > 0 && now - personSinceMs.load() >= DisplayStallMs;
        if ((!stalled && !personWaiting) || now < nextProbeMs)
            continue;
        WatchState &s = state();
        QString display, wayland, runtime;
        {
            const std::lock_guard<std::mutex> lock(s.mutex);
            display = s.display;
            wayland = s.waylandDisplay;
            runtime = s.runtimeDir;
        }
        // Each display Qt may be waiting on, asked afresh within the
        // probe's own time limits.
        bool fails = false;
        if (!display.isEmpty() && platform::xDisplayState(display) != platform::DisplayState::Answers)
            fails = true;
        if (!fails && !wayland.isEmpty()
            && platform::waylandDisplayState(wayland, runtime) != platform::DisplayState::Answers)
            fails = true;
        // The thread may have come round, or the person's window closed,
        // while the probe ran.
        const bool stillWaiting = nowMs() - lastBeatMs.load() >= DisplayStallMs || personWaits.load() > 0;
        if (!fails || !watchOn.load() || !stillWaiting) {
            // A display that answers: the thread is busy with other work,
            // or the person has not answered yet.
            nextProbeMs = nowMs() + DisplayStallMs;
            continue;
        }
        if (!watchOn.exchange(false))
            continue;
        QString line;
        std::function<void(const QString &)> report;
        {
            const std::lock_guard<std::mutex> lock(s.mutex);
            line = s.stallText;
            report = s.report;
        }
        endRun(line, report);
    }
}

} // namespace

void StartDisplayWatch(const QString &Program, bool X, bool Wayland)
{
    if (!X && !Wayland)
        return;
    WatchState &s = state();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.program = Program;
        s.display = X ? qEnvironmentVariable("DISPLAY").trimmed() : QString();
        s.waylandDisplay = Wayland ? qEnvironmentVariable("WAYLAND_DISPLAY").trimmed() : QString();
        s.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        composeTexts(s);
    }
    lastBeatMs.store(nowMs());
    std::call_once(started, [] {
        // Registered after the state exists, so that it runs before the
        // state is destroyed.
        std::atexit(&onExit);
        std::thread(&watchLoop).detach();
    });
    watchOn.store(true);
}

void WatchPlatformInUse(const QString &PlatformName, QObject *App)
{
    WatchState &s = state();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (PlatformName != QLatin1String("xcb"))
            s.display.clear();
        if (!PlatformName.startsWith(QLatin1String("wayland")))
            s.waylandDisplay.clear();
        // Translated now (the caller has set the language up).
        composeTexts(s);
        if (s.display.isEmpty() && s.waylandDisplay.isEmpty())
            watchOn.store(false);
    }
    DisplayWatchBeat();
    if (!watchOn.load() || !App)
        return;
    auto *beat = new QTimer(App);
    QObject::connect(beat, &QTimer::timeout, &DisplayWatchBeat);
    beat->start(250);
}

void DisplayWatchBeat()
{
    lastBeatMs.store(nowMs());
}

TPersonWait::TPersonWait()
{
    // The first probe comes a full time limit after the window opened.
    if (personWaits.fetch_add(1) == 0)
        personSinceMs.store(nowMs());
}

TPersonWait::~TPersonWait()
{
    personWaits.fetch_sub(1);
}

void StopDisplayWatch()
{
    watchOn.store(false);
}

bool DisplayWatchOn()
{
    return watchOn.load();
}

void SetRunStatus(int Status)
{
    runStatus.store(Status);
}

int RunStatus()
{
    return runStatus.load();
}

void SetDisplayLossReport(std::function<void(const QString &Line)> Report)
{
    WatchState &s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.report = std::move(Report);
}
