#pragma once
// Starting programs, waiting for them and looking at the processes of the
// machine.
//
// A started program gets the caller's environment, its standard input,
// output and error on /dev/null and no other open files of the caller. Its
// exit code is the status it exits with, 128 + N when signal N ends it, and
// STILL_ACTIVE (259) while it runs. Failures are Windows error numbers
// (platform/ErrorCodes.h).
//
// The process list comes from /proc: every process with its id, executable
// file name and (where readable) the full path of its executable.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace platform {

// Splits a command line into the program and its arguments. Blanks and tabs
// separate; double quotes group (the quotes themselves are dropped and may
// start or end anywhere in an argument); inside quotes "" is one literal
// quote. A backslash is an ordinary character (it is no path delimiter here).
QStringList splitCommandLine(const QString &cmdLine);

// A started child process; whoever holds the object owns the child's
// handle. Dropping the object does not end the child: one that still runs
// is collected in the background when it ends.
class ChildProcess
{
public:
    enum class WaitStatus { Ended, TimedOut, Failed };

    // Takes over a child process of this process (already started).
    explicit ChildProcess(int64_t pid);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    int64_t pid() const { return m_pid; }

    // Waits at most timeoutMs milliseconds (negative: without limit) for the
    // child to end. Failed sets error to the system error number.
    WaitStatus wait(int64_t timeoutMs, uint32_t *error = nullptr);

    // The exit code (STILL_ACTIVE while the child runs). False, with error
    // set, when it cannot be read.
    bool exitCode(uint32_t &code, uint32_t &error);

    // True once the child has ended and its exit code has been collected.
    bool hasEnded() const { return m_ended; }

private:
    bool collect(bool block, uint32_t &error);

    int64_t m_pid;
    int m_pidfd = -1;
    bool m_ended = false;
    bool m_collectFailed = false;
    uint32_t m_collectError = 0;
    uint32_t m_exitCode = 0;
};

// Starts a command line (program and arguments in one string, split by
// splitCommandLine). The program is found like this: a path holding "/" is
// taken as it is, a relative one relative to workDir; a bare name is looked
// for in workDir first and then along PATH. An empty workDir means the
// caller's current folder. Null, with error set (2 for a missing program,
// 3 for a missing working folder), when the program cannot be started.
std::unique_ptr<ChildProcess> startProcess(const QString &cmdLine, const QString &workDir, uint32_t &error);

// The file startProcess would execute for program (relative to workDir, an
// empty workDir being the current folder); empty when there is none.
QString findProgramFile(const QString &program, const QString &workDir);

// The same with the program and its arguments given separately. With
// ownGroup the child leads a new process group, so that the group can be
// signalled without reaching the caller.
std::unique_ptr<ChildProcess> startProcess(const QString &program, const QStringList &arguments,
                                           const QString &workDir, uint32_t &error, bool ownGroup = false);

// One entry of the process list.
struct ProcessInfo
{
    int64_t pid = 0;
    // File name of the executable ("Karvel.exe"); from the executable link,
    // else the program name the process was started with.
    QString exeName;
    // Full path of the executable; empty when the process is not ours to read.
    QString imagePath;
};

// All processes of the machine, as far as /proc shows them.
QList<ProcessInfo> processList();

// Full path of the executable of a process; empty when it cannot be read.
QString processImagePath(int64_t pid);

// True while the process exists and has not yet ended (an ended child that
// was not collected yet counts as ended).
bool processAlive(int64_t pid);

// The highest process id of the system (/proc/sys/kernel/pid_max).
int64_t maxProcessId();

// A process id as a file of ours stores it: decimal digits only, above 1
// (0 is no process, 1 is init) and at most maxProcessId(); 0 for anything
// else. A stored id is never trusted further than that: kill(-1) would
// reach every process of the user.
int64_t parseProcessId(const QString &text);

// When a living process started, in clock ticks after boot (field 22 of
// /proc/<pid>/stat); 0 when there is no such process or it has ended. With
// the id it tells one process from a later one that got the same id.
uint64_t processStartTicks(int64_t pid);

// This boot of the machine (/proc/sys/kernel/random/boot_id, lower-case
// hex with dashes); empty when it cannot be read. Start ticks count from
// the boot, so an id and its ticks name one process only together with it.
QString currentBootId();

// Sends a signal to one process, or to the process group it leads. Ids of 1
// and below are refused (ERROR_INVALID_PARAMETER) whatever the caller
// passes. 0 when sent, else the system error number (87 when there is no
// such process or group).
//
// In record mode (platform::actionsRecorded()) only the caller's own
// descendants, and groups they lead, are really signalled; a signal for
// anything else is appended to actions.log, before any check, as
//   kill   "target=<id, negative for a group> signal=<number>"
// and counts as sent, so a test never signals a process it did not start.
inline constexpr const char *ActionKill = "kill";
uint32_t signalProcess(int64_t pid, int signal);
uint32_t signalProcessGroup(int64_t leader, int signal);

} // namespace platform
