#pragma once
// Cadenzo's start and its unattended step: the settings folder and file,
// the command line, the decision between running a schedule's step and
// showing the window (CheckSchedule), and the step run itself with its
// process start, reports and stored counters.
//
// Reports go to the event log (source "Karvel", category 2) when the
// schedule is silent or Cadenzo runs in a batch logon session, and then
// only when that event source is registered; otherwise to the message
// window: information closes itself after Wait seconds, errors stay.
// Whatever goes to the event log also goes to standard error (the program's
// name, a line break, the text), and a message window that nobody can see
// (no display) writes its text there instead (ui/DialogSeam.h); a start
// with a schedule's name that cannot run then ends without the window.

#include "cadenzo/ScheduleStep.h"
#include "cadenzo/Schedules.h"
#include "product/RunExitStatus.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The product's event source and Cadenzo's category.
inline constexpr const char *KvEventSource = "Karvel";
inline constexpr uint16_t CadenzoEventCategory = 2;

// Event identifiers.
inline constexpr uint32_t EvBackupStarted = 0x40000017;   // name, task, mode word, step
inline constexpr uint32_t EvAlreadyDone = 0x40000018;     // name, task
inline constexpr uint32_t EvWaitingForDay = 0x40000019;   // long day name, name, task
inline constexpr uint32_t EvStartFailed = 0xC0000015;     // error text or "ExitCode = n", name, task
inline constexpr uint32_t EvProgramNotFound = 0xC0000016; // no strings
inline constexpr uint32_t EvScheduleNotFound = 0xC000001A; // schedule name, settings file

// What Cadenzo's command line asks for.
struct TCadenzoArgs
{
    QString SchedName;    // the last plain argument
    QString OtherOptions; // every other option, each as " " + the argument
                          // (in double quotes when it holds a blank, tab or quote)
    QString IniName;      // "ini": the settings file; empty when not given
    bool UseAltIni = false;
    int Wait = 5;         // "delay"
    bool IntAct = false;  // "interactive"
    bool UseDarkMode = false; // "dark"
};

// Reads the arguments (without the program name): options "ini:<file>"
// (path placeholders expanded, completed with AppPath and the extension
// "ini"), "delay:<seconds>" (5 when no number), "interactive" and "dark",
// each abbreviable and tested in that order; other options are passed on
// as received, an argument with a blank, tab or double quote in double
// quotes so that the main program gets it as one argument.
TCadenzoArgs ParseCadenzoArgs(const QStringList &Args, const QString &AppPath);

// The default options of the main backup program: " /hide /logmode:1",
// and the settings file when one was given with "ini".
QString DefaultOptions(bool UseAltIni, const QString &IniName);

// Cadenzo's own settings folder: GetIniPath with the default AppPath (a
// relative folder lies below the application data), created when missing;
// AppPath when it cannot be created.
QString CadenzoSettingsDir(const QString &AppPath);

class TCadenzoRun
{
public:
    TCadenzoRun();

    // The window-independent part of the main window's creation: folders,
    // logon type and event source, the main program, the settings file
    // (with migration), the command line Args, the schedules and the
    // default options.
    void Init(const QStringList &Args);

    // Runs the step of the named schedule, or reports why it cannot. True:
    // the program is to end without showing its window, with the status
    // ExitStatus.Status().
    bool CheckSchedule();

    // Runs one step of the schedule at Index; Options follow the main
    // program's parameters unchanged.
    void RunSchedule(int Index, const QString &Options);

    // Starts "ProgPath" Params (the path always in double quotes, inner
    // quotes doubled) in Cadenzo's own folder and environment;
    // with Wait, waits (processing the application's events every 100 ms)
    // and gives 0 for exit code 0, else the code | 0x20000000. Without
    // Wait 0 once started. A start that fails gives its system error code.
    static int StartProgram(const QString &ProgPath, const QString &Params, bool Wait);

    // State, as the main window keeps it.
    QString UserPath;
    QString KvPath;
    QString JobDir;
    QString SchedName;
    QString AppPath;
    QString IniName;
    QString DefOptions;
    QString OtherOptions;
    TScheduleFile Settings; // Settings.Schedules is the schedule list
    int Wait = 5;
    bool UseAltIni = false;
    bool UseDarkMode = false;
    bool IntAct = false;
    bool IsBatch = false;
    bool HasEventSource = false;
    // The outcome of the unattended run for the exit status: the step could
    // not run (no settings file, unknown or unusable schedule, main program
    // not found or not started, counters not stored), or the waited-for
    // catch-up backup ended with a non-zero code.
    TRunExitStatus ExitStatus;

    // Today's date; the system clock unless a test sets another.
    std::function<QDate()> Clock;

private:
    bool Unattended(const TSchedTask &S) const { return S.Silent || IsBatch; }
    void ReportEvent(uint16_t Type, uint32_t Id, const QStringList &Strings) const;
    // An unattended report: the event, and Text on standard error.
    void ReportUnattended(uint16_t Type, uint32_t Id, const QStringList &Strings, const QString &Text) const;
    // One start's outcome: into ExitStatus, then reported.
    void NoteStart(int Result);
    void ReportStart(const TSchedTask &S, const TStepStart &Start, int Result);
    // Writes the counters of the started step (LastDay := Today); the reason
    // when they were not stored, else empty.
    QString StoreCounters(int Index, TSchedTask &S, int Today);
};
