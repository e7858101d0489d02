#pragma once
// A time limit on every wait of a run on its display.
//
// Qt waits on its display without a time limit: in its connection before
// the event loop, and for the replies that creating or showing a window
// needs. A display that stops answering after the start-up found it alive
// (a frozen desktop, a stalled forwarded connection, a compositor that
// accepts and says nothing) would hold a scheduler's run for ever. While
// the watch is on, a thread of its own looks at the user-interface thread:
// when that thread has not come round for DisplayStallMs and the display
// in use does not answer a fresh probe either (platform/DisplayProbe), the
// run can never go on. Its stall-free part is done by then (a Cadenzo step
// stores its counters before it shows anything), so the process ends with
// the run's status (SetRunStatus; 1 until a program says otherwise) and
// the line
//   "<program>: the display <DISPLAY=...> stopped answering during the run;
//    the run ended without waiting for it."
// on standard error and in the run's log (SetDisplayLossReport).
//
// A display that goes away while the watch is on (a log-out) makes Qt end
// the process with status 1 and its own note; the watch then gives the
// line "<program>: the connection to the display <...> broke during the
// run." and the run's status instead.
//
// A modal window that waits for a person (TPersonWait) waits on the display
// as well: nobody can answer it at a display that says nothing, so while
// one is open the display is probed every DisplayStallMs, and one that
// does not answer ends the run the same way.
//
// A user-interface thread that is only busy (a copy, a mail) while its
// display answers is never ended, nor one that does other work than
// waiting for a person while it does not. The watch is on from before Qt's
// connection until a window for a person is shown, or the event loop ends
// (the close has its own watchdog, AppStartup.h).

#include <QString>
#include <functional>

class QObject;

// How long the user-interface thread may leave the watch without coming
// round before the display is probed.
inline constexpr int DisplayStallMs = 10000;

// Turns the watch on for Program. X and Wayland: whether Qt may use the
// display of DISPLAY, of WAYLAND_DISPLAY (both name what is probed when
// the thread stalls; nothing is watched without either).
void StartDisplayWatch(const QString &Program, bool X, bool Wayland);

// Once Qt's platform is known ("xcb", "wayland...", "offscreen"): only
// that display is watched from now on, and none for a platform without
// one. Starts the user-interface thread's beat on App.
void WatchPlatformInUse(const QString &PlatformName, QObject *App);

// The user-interface thread came round (the beat calls it).
void DisplayWatchBeat();

// Marks a modal window waiting for a person, for its lifetime.
class TPersonWait
{
public:
    TPersonWait();
    ~TPersonWait();
    TPersonWait(const TPersonWait &) = delete;
    TPersonWait &operator=(const TPersonWait &) = delete;
};

// Turns the watch off (a window for a person, the end of the event loop).
void StopDisplayWatch();

// True while the watch is on.
bool DisplayWatchOn();

// The status the process ends with when its display fails the run.
void SetRunStatus(int Status);
int RunStatus();

// Where the run's log takes the line (called from the watch's thread, or
// while the process ends, with the user-interface thread held up): it may
// touch only what it owns. Null: standard error only.
void SetDisplayLossReport(std::function<void(const QString &Line)> Report);
