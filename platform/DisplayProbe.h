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
//   display answers when the connection opens and the server replies to
//   the protocol's connection setup (any reply counts, a refusal for want
//   of authorisation too) within the time limit.
// - Wayland: WAYLAND_DISPLAY is a socket name in XDG_RUNTIME_DIR, or an
//   absolute path; it answers when a connection to that socket opens.

#include <QString>

namespace platform {

// The time limit of one probe, well under a second.
inline constexpr int DisplayProbeTimeoutMs = 400;

// True when an X server answers at Display within TimeoutMs.
bool xDisplayAnswers(const QString &Display, int TimeoutMs = DisplayProbeTimeoutMs);

// True when a Wayland compositor's socket named WaylandDisplay (relative to
// RuntimeDir unless absolute) accepts a connection.
bool waylandDisplayAnswers(const QString &WaylandDisplay, const QString &RuntimeDir);

// What a DISPLAY value names; Valid false for a value that names nothing.
struct XDisplayAddress
{
    bool Valid = false;
    bool Local = false;  // the local socket of display Number
    QString Host;        // for TCP
    int Number = 0;
};
XDisplayAddress parseXDisplay(const QString &Display);

// The process's own display variables probed once per value: true when the
// DISPLAY or the WAYLAND_DISPLAY of the environment answers.
bool ownDisplayAnswers();

} // namespace platform
