#include "foundation/WinExecute.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/ErrorCodes.h"
#include "platform/LogonProcess.h"

#include <QCoreApplication>

TProcessHandle StartProcess(const QString &CmdLine, const QString &WorkDir)
{
    uint32_t error = 0;
    TProcessHandle handle = platform::startProcess(CmdLine, WorkDir, error);
    // The message is the system's text alone: callers put it into sentences
    // of their own ("Error on starting Karvel: %s").
    if (!handle)
        throw EProcessError(SystemMessageText(error));
    return handle;
}

QString LogonErrorMessage(uint32_t Code)
{
    // The system's own text of 1314 speaks of a privilege, which Linux does
    // not know; here the missing right is root.
    if (Code == platform::ERROR_PRIVILEGE_NOT_HELD)
        return _("Starting a program under another account needs root rights.")
               + TryFormat(QStringLiteral(" (0x%.8x)"), {Code});
    return SystemErrorMessage(Code);
}

TProcessHandle StartProcessWithLogon(const QString &User, const QString &Domain, const QString &Password,
                                     const QString &CommandLine)
{
    uint32_t error = 0;
    TProcessHandle handle = platform::startProcessAsUser(User, Domain, Password, CommandLine, error);
    if (!handle)
        throw EProcessError(LogonErrorMessage(error ? error : platform::ERROR_INVALID_FUNCTION));
    return handle;
}

int WaitForProcess(TProcessHandle &Handle, uint32_t Timeout, bool Always)
{
    using Wait = platform::ChildProcess::WaitStatus;
    if (!Handle)
        return static_cast<int>(platform::ERROR_INVALID_HANDLE);

    int result = 0;
    uint32_t error = 0;
    if (Timeout > 0) {
        const int64_t ms = Timeout == INFINITE ? -1 : static_cast<int64_t>(Timeout);
        if (Handle->wait(ms, &error) == Wait::TimedOut)
            result = static_cast<int>(platform::ERROR_WAIT_TIMEOUT);
    } else {
        // Polling keeps the window alive: repaints, buttons and timers run
        // between the steps while the program works.
        while (Handle->wait(100, &error) == Wait::TimedOut) {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }
    }
    if (result == static_cast<int>(platform::ERROR_WAIT_TIMEOUT) && !Always)
        return result;

    uint32_t code = 0;
    if (!Handle->exitCode(code, error))
        result = static_cast<int>(error);
    else if (code != 0)
        result = static_cast<int>(code) | ProcessExitCodeFlag;
    Handle.reset();
    return result;
}
