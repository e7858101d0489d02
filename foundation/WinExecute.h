#pragma once
// Starting a program with a command line and waiting for it while the user
// interface stays responsive.
//
// Result convention of WaitForProcess:
//   0                       the process ended with exit code 0
//   258                     a timed wait ran out (Always false); the handle
//                           stays open and may be waited for again
//   code | 0x20000000       the process ended with the non-zero exit code
//                           (after a time-out with Always: 259 | 0x20000000)
//   system error code       the exit code could not be read
// Callers test ProcessExitCodeFlag to tell an exit code from a system error
// and take the low byte as the main backup program's result.

#include "platform/Exceptions.h"
#include "platform/Processes.h"

#include <QString>
#include <cstdint>
#include <memory>

// Raised by StartProcess with the system's text for the failure.
class EProcessError : public platform::Exception
{
    using Exception::Exception;
};

// The handle of a started process; the holder owns it.
using TProcessHandle = std::unique_ptr<platform::ChildProcess>;

// Bit that marks an exit code in the result of WaitForProcess.
constexpr int ProcessExitCodeFlag = 0x20000000;
// A wait without limit (as a Timeout > 0).
constexpr uint32_t INFINITE = 0xFFFFFFFF;

// Starts CmdLine (the program and its arguments in one string; see
// platform::splitCommandLine) in WorkDir, or in the caller's current folder
// when WorkDir is empty, with the caller's environment and empty standard
// handles. Raises EProcessError (message: SystemErrorMessage of the
// failure) when the program cannot be started.
TProcessHandle StartProcess(const QString &CmdLine, const QString &WorkDir);

// Starts CommandLine under the account Domain\User (platform/LogonProcess.h:
// the caller's own account directly, without a password; another account
// only as root, after PAM checked Password), in the caller's current folder
// (Launchet never names another). Raises EProcessError with the failure's
// text followed by " (0x%.8x)": 1314 "Starting a program under another
// account needs root rights.", 1326 "The user name or password is
// incorrect", 2 for a missing program...
TProcessHandle StartProcessWithLogon(const QString &User, const QString &Domain, const QString &Password,
                                     const QString &CommandLine);

// The text of a start failure under another account: the system text of
// Code, with the own text of 1314 for a start without root rights.
QString LogonErrorMessage(uint32_t Code);

// Waits for the process: Timeout > 0 waits once for at most Timeout
// milliseconds (INFINITE: without limit); Timeout 0 waits in steps of 100 ms
// and lets the application process its pending events after each step.
// Closes (resets) Handle unless the result is 258. A null Handle gives 6.
int WaitForProcess(TProcessHandle &Handle, uint32_t Timeout, bool Always);
