#pragma once
// Launchet's state outside its window and the unattended run: folders, the
// main program, the command line, the settings file, the run log, the error
// mail and the end action. The main window keeps one TLaunchetRun and
// works on its fields; the program's entry calls CheckForce before the
// window is shown.
//
// The unattended run (CheckForce with "force") never writes the settings
// file or the dialogs' histories, shows no window of its own (only the
// questions the command line asks for: "prompt", a password prompt) and
// needs no display. Its exit status: 1 when an error was logged, else 0.
//
// When nobody can answer (no display, a batch logon): the missing main
// program goes to standard error, the log and the mail; a group whose
// password nobody can type is an error of that group; "prompt" takes
// "Only backup" (the command line's end action) and logs that as an error;
// any other question or message nobody could see becomes an error line.

#include "foundation/BuConsts.h"
#include "launchet/GroupRunner.h"
#include "launchet/LaunchetArgs.h"
#include "launchet/LaunchetSettings.h"
#include "product/RunExitStatus.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace mail {
class TmMailer;
}

namespace launchet {

// The answers of the end-action question ("prompt"): the button's index
// (0 "Only backup" ... 5 "Backup + Shutdown"), 256 added for the ticked
// option "Terminate all running programs before starting backups", -1 for
// Cancel. A button's choice replaces both the log-off and the suspend mode;
// "Only backup" keeps the command line's end action.
struct TEndChoice
{
    bool Cancelled = false;
    bool TermProgs = false;
    TDownMode LogOffMode = dmNone;
    TSuspendMode SuspendMode = smNone;
};
TEndChoice EndChoiceFromAnswer(int Answer, TDownMode LogOffMode, TSuspendMode SuspendMode);

class TLaunchetRun
{
public:
    TLaunchetRun();
    ~TLaunchetRun();
    TLaunchetRun(const TLaunchetRun &) = delete;
    TLaunchetRun &operator=(const TLaunchetRun &) = delete;

    // The window-independent part of the main window's creation: folders,
    // version texts, the main program, the command line Args, the settings
    // folder and file (with migration), Launchet's settings, the mailer, the
    // log name and the current group.
    void Init(const QStringList &Args);

    // Reports a missing "Karvel.exe" (an error box; in a batch logon with
    // "force" a log line and the error mail instead); with "force" performs
    // the unattended run. True: end the program without showing the window,
    // with the status ExitStatus().
    bool CheckForce();

    // The end actions (log off, restart, shut down; standby, hibernate).
    void DoShutdown();
    void DoSuspend();

    // The exit status of the unattended run (product/RunExitStatus): 1 when
    // an error was logged, else 0.
    int ExitStatus() const;

    // Sends the error mail for the current log (used after a run). A mail
    // that cannot be built or sent is an error line in LogList (counted in
    // ErrCount) and goes to standard error; false then.
    bool SendErrorMail();
    // Appends LogList to LogName.
    bool WriteRunLog();

    // Fields, as the main window keeps them.
    QString ProgVersName;
    QString ProgVersDate;
    QString UserPath;
    QString AppPath;
    QString ProgPath;
    QString IniName;
    QString LastTask;
    QString JobDir;
    QString KvPath;
    QStringList ConfigList; // group names from the command line
    QString AIniPath;
    QString LogName;
    int ErrCount = 0;
    int TaskIndex = -1;
    bool WriteLog = false;
    bool ActPrompt = false;
    bool Force = false;
    bool TermProgs = false;
    bool UseDarkMode = false;
    bool FLockScreen = false;
    TDownMode LogOffMode = dmNone;
    TSuspendMode SuspendMode = smNone;
    QStringList LogList;
    // The printer settings of the log viewers (Karvel.ini [Printer]).
    TPrinterSettings PrtSettings;
    // Groups, window position, mail settings (Settings.MailData).
    TLaunchetSettings Settings;
    TMailData &MailData = Settings.MailData;
    TGroupList &Groups = Settings.Groups;
    TGroupRunner Runner;
    std::unique_ptr<mail::TmMailer> Mailer;

    // Seams. The clock of the log's time stamps; the pause between the two
    // attempts to write the log file (2 s); whether this is a batch logon
    // (no person to close a box); closing the programs with visible
    // windows ("term": adds its failure lines to LogList and returns the
    // number of failures; none set: nothing is closed).
    std::function<QDateTime()> Clock;
    std::function<void()> LogRetryPause;
    std::function<bool()> IsBatch;
    std::function<int(QStringList &LogList)> TerminatePrograms;

private:
    // Nobody can answer a question: no display, or a batch logon.
    bool nobodyThere() const;
    void runGroups();
    void endAction();
};

} // namespace launchet
