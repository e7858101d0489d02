#pragma once
// Whether a display named in the environment really answers.
//
// A systemd user manager keeps the DISPLAY (and WAYLAND_DISPLAY) that a
// desktop imported into it after that desktop session has ended, so a timer
// may start a program with a DISPLAY that nobody serves; Qt's xcb platform
// then aborts the program before it can do anything. The start-up asks here
// first and draws offscreen instead.
//
// - X11: DISPLAY is "[host]:number[.screen]". An empty host or "unix" is
//   the local socket (the abstract "@/tmp/.X11-unix/X<n>", then the file
//   "/tmp/.X11-unix/X<n>"); any other host is TCP port 6000 + number. The
//   display answers when a connection opens there and then the X library
//   (libxcb, with the cookie of XAUTHORITY, as Qt's xcb platform will ask)
//   gets in within its own time limit; a server that refuses this user,
//   or says nothing, does not answer.
// - Wayland: WAYLAND_DISPLAY is a socket name in XDG_RUNTIME_DIR, or an
//   absolute path; it answers when a connection to that socket opens and
//   the compositor replies to a first round trip (wl_display.sync) within
//   the setup's time limit: a compositor that accepts and then says
//   nothing would hold Qt's Wayland platform up for ever.
//
// A process decides once, at its start, which of its displays answer
// (ownDisplay); the logon type, the window list and the start-up's choice
// of Qt's platform all take that one decision, so a display that hangs is
// waited for once, within the time limits, and never again.

#include <QString>

namespace platform {

// The time limit of a connection attempt, well under a second: a display
// left behind fails at once (nothing listens), one behind a dead network
// within this limit.
inline constexpr int DisplayProbeTimeoutMs = 400;
// The time limit of the X library's connection setup once a server
// listens: a busy machine may take a moment, and a display that is there
// must not be taken for none (a hung server would hold Qt up for ever).
inline constexpr int DisplaySetupTimeoutMs = 2000;

// What a probe found at a display.
enum class DisplayState {
    None,    // unset, or nothing listens there (a display left behind)
    Refused, // something listens, and turned this user away (no cookie)
    Silent,  // something listens, and said nothing within the time limit
    Answers, // the X library got in, or the compositor answered
};

// What is at the X display Display: a connection opens within ConnectMs
// (else None) and the X library gets in within SetupMs.
DisplayState xDisplayState(const QString &Display, int ConnectMs = DisplayProbeTimeoutMs,
                           int SetupMs = DisplaySetupTimeoutMs);

// xDisplayState(...) == DisplayState::Answers.
bool xDisplayAnswers(const QString &Display, int ConnectMs = DisplayProbeTimeoutMs,
                     int SetupMs = DisplaySetupTimeoutMs);

// What is at the Wayland socket named WaylandDisplay (relative to
// RuntimeDir unless absolute): a connection opens within ConnectMs (else
// None) and the compositor answers a round trip within SetupMs.
DisplayState waylandDisplayState(const QString &WaylandDisplay, const QString &RuntimeDir,
                                 int ConnectMs = DisplayProbeTimeoutMs, int SetupMs = DisplaySetupTimeoutMs);

// waylandDisplayState(...) == DisplayState::Answers.
bool waylandDisplayAnswers(const QString &WaylandDisplay, const QString &RuntimeDir,
                           int ConnectMs = DisplayProbeTimeoutMs, int SetupMs = DisplaySetupTimeoutMs);

// What a DISPLAY value names; Valid false for a value that names nothing.
struct XDisplayAddress
{
    bool Valid = false;
    bool Local = false;  // the local socket of display Number
    QString Host;        // for TCP
    int Number = 0;
};
XDisplayAddress parseXDisplay(const QString &Display);

// Which displays of an environment answer.
struct DisplayDecision
{
    QString display;        // DISPLAY, trimmed; empty when unset
    QString waylandDisplay; // WAYLAND_DISPLAY, trimmed; empty when unset
    bool xAnswers = false;       // an X server let us in at display
    bool waylandAnswers = false; // a compositor answered at waylandDisplay
    // In more detail: a display that listens and does not answer (silent,
    // refusing) is not one a program may use, but its programs are there.
    DisplayState xState = DisplayState::None;
    DisplayState waylandState = DisplayState::None;
    bool answers() const { return xAnswers || waylandAnswers; }
};

// Probes both displays at once (each within its time limits). The X
// library's connection that got in stays open until
// releaseDecisionConnection: an X server whose last client leaves resets
// itself and drops a connection that comes in meanwhile (Xvfb, a display
// nobody else is on), which would be Qt's, right after the probe.
DisplayDecision probeDisplays(const QString &Display, const QString &WaylandDisplay, const QString &RuntimeDir);

// Closes the connection probeDisplays kept (once Qt's own is in).
void releaseDecisionConnection();

// The decision of this process: made at its first use (the start-up) from
// DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR, then kept. Only a change of
// those values (which the programs never make; tests do) decides anew.
DisplayDecision ownDisplay();

// ownDisplay().answers().
bool ownDisplayAnswers();

} // namespace platform
