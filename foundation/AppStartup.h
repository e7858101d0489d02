#pragma once
// The start of every program of the suite, in one place:
//   1. the classes and properties that stay untranslated (fonts, SVG icon
//      items, the SVG text of SVG image controls);
//   2. the settings folder: GetIniPath("Karvel6/");
//   3. InitProgram with "Karvel.cfg" and the program's text domains;
//   4. LoadIconPacks("images", the program's icon groups);
//   5. the application's translator, the main window, the message loop.
// The application object is created first, so that Qt has taken its own
// options off the command line before the start options are read.
//
// Without a display that answers (cron, systemd timers, ssh shells, and a
// DISPLAY or WAYLAND_DISPLAY that an ended desktop session left behind in a
// systemd user manager, or a Wayland display without Qt's Wayland plugin)
// the start-up uses Qt's offscreen platform, so that an unattended run
// proceeds instead of ending in Qt's abort; a start that would show its
// main window to a person
// then writes one line to standard error and ends with status 1 (a window
// that runs unattended, see RunsUnattended, is shown offscreen instead, and
// not drawn: nobody could see it; see StartsUnattended too).
//
// For automated runs only: the environment variable KARVEL_QUIT_AFTER_MS
// (milliseconds) ends the message loop after that time.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct TProgramStart
{
    // Display name and version text used when the program file carries no
    // version information (as GetProgVersion takes them).
    QString DefName;
    QString DefVersion;
    QString DefCopyright;
    // Resource-string domains, in search order.
    QStringList Domains;
    // Icon groups besides "default".
    QStringList IconGroups;
    // The settings folder for a default ("Karvel6/"); null: the default itself.
    QString (*GetIniPath)(const QString &Default) = nullptr;
    // Creates the main window; null: an empty main window (CreateEmptyMainWindow).
    std::function<QWidget *()> CreateMainWindow;
    // Asked once the main window exists, when the process has no display:
    // true when that window runs its task by itself and closes itself (an
    // unattended run), so that it is drawn offscreen instead of refused.
    // Null: the window always waits for a person.
    std::function<bool()> RunsUnattended;
    // Asked before the application object exists, when the process has no
    // display, with the start arguments: true when they make the program
    // run unattended (as RunsUnattended will then say). Such a run is
    // neither seen nor printed and uses Qt's minimal platform, which loads
    // no fonts. Null: never.
    std::function<bool(const QStringList &Args)> StartsUnattended;
    // Turns the status the event loop ended with into the program's exit
    // status, asked before the window and the application close. Null: the
    // event loop's status.
    std::function<int(int)> FinalStatus;
};

// What the choice of Qt's platform depends on: the variables, what the
// process's one display decision (platform/DisplayProbe, ownDisplay) found
// at them, and whether Qt's Wayland platform plugin is installed.
struct TDisplayEnvironment
{
    QString Display;        // DISPLAY
    QString WaylandDisplay; // WAYLAND_DISPLAY
    QString QpaPlatform;    // QT_QPA_PLATFORM
    bool XAnswers = false;       // an X server answered at Display
    bool WaylandAnswers = false; // a compositor answered at WaylandDisplay
    bool WaylandPlugin = false;  // Qt can load its "wayland" platform
    // The platforms QT_QPA_PLATFORM names that have no Qt plugin where Qt
    // looks (keys in lower case, as PlatformKey gives them).
    QStringList NotInstalled{};
};

// The process's own values: the display decision (made here, at the
// start, within its time limits, and kept for the rest of the process).
TDisplayEnvironment CurrentDisplayEnvironment();

// True when a Qt platform plugin with Key ("wayland") lies where Qt looks
// for platform plugins (its plugin folder, QT_PLUGIN_PATH,
// QT_QPA_PLATFORM_PLUGIN_PATH, the program's folder). It is read, not
// loaded.
bool QtPlatformPluginInstalled(const QString &Key);

// The entries of QT_QPA_PLATFORM (Env.QpaPlatform, ";"-separated, each
// maybe with ":options") that can start: "xcb" only when the X server
// answered, "wayland..." only when the compositor answered and Qt's
// Wayland plugin is installed, "offscreen" and "minimal" always. Every
// other platform is passed over: one that is not installed would only
// push the display decision aside, and the others (eglfs, linuxfb,
// minimalegl, vkkhrdisplay, vnc) want a screen device or a network port
// of their own and end the process inside Qt when they cannot have it.
// PassedOver, when given, receives those entries (not the ones whose
// display did not answer: that is the ordinary decision).
QStringList CallerPlatforms(const TDisplayEnvironment &Env, QStringList *PassedOver = nullptr);

// The name of a platform entry without its options ("xcb:nosm" gives
// "xcb"), in lower case.
QString PlatformKey(const QString &Entry);

// The line written to standard error when Program passes over Entry of
// QT_QPA_PLATFORM (see CallerPlatforms).
QString PassedOverMessage(const QString &Program, const QString &Entry, const TDisplayEnvironment &Env);

// The platforms the start-up gives Qt ("-platform"), in the order Qt tries
// them. With entries of QT_QPA_PLATFORM that can start: those, then Unseen
// unless they name "offscreen" or "minimal" themselves. Otherwise (no
// variable, or only entries whose display did not answer) "wayland" when
// a compositor answers and Qt's Wayland plugin is installed, "xcb" when an
// X server answers, and last Unseen ("offscreen", or "minimal" for a run
// nobody sees), which Qt takes when none before it starts. Qt's own choice
// would try Wayland whenever WAYLAND_DISPLAY is set, wait for ever on a
// display that says nothing, and abort the program when its plugin is
// missing or no platform starts.
QString PlatformList(const TDisplayEnvironment &Env, const QString &Unseen = QStringLiteral("offscreen"));

// True when Env offers Qt a display it can show windows on.
bool HasUsableDisplay(const TDisplayEnvironment &Env);

// The line written to standard error when Program is started to show its
// window and there is no display (Env says whether the variables were set
// and answered nobody, or were not set, or named a Wayland display that
// Qt has no plugin for). "Qt could not open" names only the displays whose
// platform PlatformList(Env) gave Qt to try.
QString NoDisplayMessage(const QString &Program, const TDisplayEnvironment &Env = {});

// True once RunProgram has chosen the offscreen platform because the process
// has no display: a main window created then is refused (see above), so a
// program can skip what would only lead up to showing it.
bool StartedWithoutDisplay();

// Steps 1 to 4 (the application object must exist).
void InitStartup(const TProgramStart &Start);

// Tells the translation which classes and properties stay untranslated.
void IgnoreUntranslatedClasses();

// Runs the whole start-up and the message loop; returns its result.
int RunProgram(int argc, char **argv, const TProgramStart &Start);

// Once a program's work is done and its exit status known: when closing
// its windows and its display connection has not ended the process within
// CloseWatchdogMs, Message goes to standard error and the process ends with
// Status (RunProgram arms it after the message loop).
constexpr int CloseWatchdogMs = 10000;
void ArmCloseWatchdog(int Status, const QString &Message);

// A main window without content: title and a centred label show the
// program's name and version ("Mailkeep (Version 6.0.0)", GetProgVersion
// with Count 3). The label's object name is "lbNameVersion".
QWidget *CreateEmptyMainWindow(const QString &DefName, const QString &DefVersion,
                               const QString &DefCopyright = QString());

// The time after which an automated run ends (KARVEL_QUIT_AFTER_MS); -1 when
// not set or not a number of milliseconds.
int QuitAfterMs();
