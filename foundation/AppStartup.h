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
};

// Steps 1 to 4 (the application object must exist).
void InitStartup(const TProgramStart &Start);

// Tells the translation which classes and properties stay untranslated.
void IgnoreUntranslatedClasses();

// Runs the whole start-up and the message loop; returns its result.
int RunProgram(int argc, char **argv, const TProgramStart &Start);

// A main window without content: title and a centred label show the
// program's name and version ("Mailkeep (Version 6.0.0)", GetProgVersion
// with Count 3). The label's object name is "lbNameVersion".
QWidget *CreateEmptyMainWindow(const QString &DefName, const QString &DefVersion,
                               const QString &DefCopyright = QString());

// The time after which an automated run ends (KARVEL_QUIT_AFTER_MS); -1 when
// not set or not a number of milliseconds.
int QuitAfterMs();
