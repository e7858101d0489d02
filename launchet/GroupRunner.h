#pragma once
// The group runner: turns one task group into command lines of the main
// backup program "Karvel.exe" and runs them under the group's account, all
// ticked tasks in one run (sequence mode) or one run per ticked task
// (parallel mode: starts half a second apart, then polling until every
// process has ended). It serves the interactive "Start backup" (failures in
// error boxes) and the unattended run (failures as "  *** " lines of the run
// log, counted in ErrCount), and opens one task in the main program's task
// editor.
//
// The runner keeps the process handles of a parallel run itself, so editing
// the group list while a run waits cannot lose them; the window disables
// editing and starting while Running() is true.
//
// Run result (a sequence run, one parallel process, a task edit):
//   0      the main program ended with exit code 0
//   -1     (parallel polling) still running
//   1..255 low byte of a non-zero exit code: "Error reported by Karvel: %s"
//   7      not started: "Error on starting Karvel: %s"
//   8      exit code unreadable: "Error on executing Karvel: %s"
// A non-zero exit code whose low byte is 0 is an error too (result 255,
// "Error reported by Karvel: ..." with the unexpected-error text).

#include "foundation/WinExecute.h"
#include "launchet/TaskProperties.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace launchet {

// Run results besides the exit codes.
inline constexpr int RunStillRunning = -1;
inline constexpr int RunNotStarted = 7;
inline constexpr int RunNoExitCode = 8;

// The "prompt" value of the main program for a status-window mode; any
// other mode gives "delay".
QString StatusPromptValue(int Status);
// The modes that add the "wait" option (1 and 3).
bool StatusAddsWait(int Status);

// Result and error text from a WaitForProcess result (see above).
int RunResultFromWait(int WaitResult, QString &ErrText);

class TGroupRunner
{
public:
    // Path of "Karvel.exe" (checked before any group runs).
    QString KvPath;
    // The settings folder named by Launchet's own "ini" option, passed on.
    QString AIniPath;
    // Title of the password prompt (the main window's caption).
    QString Caption;
    // The run log of an unattended run and its error count.
    QStringList *LogList = nullptr;
    int ErrCount = 0;
    // Where error boxes and the password prompt open (interactive).
    QPoint DialogPos{-1, -1};

    // How processes start and are waited for; tests replace them (a fake
    // wait gives exit codes Linux cannot produce).
    std::function<TProcessHandle(const QString &User, const QString &Domain, const QString &Password,
                                 const QString &CommandLine)>
        Start = &StartProcessWithLogon;
    std::function<int(TProcessHandle &Handle, uint32_t Timeout, bool Always)> Wait = &WaitForProcess;
    // The pause between parallel starts (500 ms); then pending events.
    std::function<void()> StartPause;

    TGroupRunner();

    // The base command line of Group.
    QString BuildStartCommand(const TTaskProperties &Group) const;
    // The command line of one parallel task at position K of the list.
    QString BuildParallelCommand(const TTaskProperties &Group, int K) const;
    // The command line of the task editor for the task at TaskIndex.
    QString BuildEditCommand(const TTaskProperties &Group, int TaskIndex) const;

    // Splits the account and starts; false with ErrText on EProcessError.
    bool StartBackupProcess(const QString &User, const QString &Password, const QString &CommandLine,
                            QString &ErrText, TProcessHandle &Handle);
    // Waits up to 100 ms: -1 while running, else the run result.
    int CheckBackupProcess(TProcessHandle &Handle, QString &ErrText);
    // Starts and waits without limit (events every 100 ms).
    int RunBackupAndWait(const QString &User, const QString &Password, const QString &CommandLine,
                         QString &ErrText);

    // True when the account of Group needs a password: it is not the
    // caller's own account (no password is asked or needed for that one).
    static bool NeedsPassword(const TTaskProperties &Group);

    // Runs Group. False only when the password prompt was cancelled. When
    // nobody can type the password (no display, a batch logon), nothing is
    // started and the group's error is the line "<program> needs an answer,
    // but nobody can give one: <prompt>" (logged and counted unattended);
    // the result is True, so that the other groups run.
    bool RunGroup(TTaskProperties &Group, bool Interactive);

    // Opens the task at TaskIndex (the first when negative) in the task
    // editor under the group's account; errors in error boxes.
    void EditTask(const TTaskProperties &Group, int TaskIndex);

    // A run (or an edit) is in progress. While it is, RunGroup and EditTask
    // return at once (RunGroup with True, nothing started).
    bool Running() const { return m_running; }
    // Told when a run or an edit begins (true) and ends (false): the window
    // disables its editing and start controls meanwhile.
    std::function<void(bool Running)> OnRunningChanged;

private:
    void report(bool Interactive, const QString &Text);
    void setRunning(bool Running);
    enum class TPasswordAnswer { Given, Cancelled, NobodyThere };
    TPasswordAnswer askGroupPassword(const TTaskProperties &Group, bool Interactive, QString &Password);
    std::vector<TProcessHandle> m_handles;
    bool m_running = false;
};

} // namespace launchet
