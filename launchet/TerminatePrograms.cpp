#include "launchet/TerminatePrograms.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/DesktopWindows.h"
#include "platform/Processes.h"

#include <QSet>

namespace launchet {

namespace {

void ReportFailure(QStringList &LogList, int &ErrCount, const QString &Name, const QString &Reason)
{
    LogList << QStringLiteral("  *** ") + TryFormat(_("Terminating of \"%s\" failed:"), {Name});
    LogList << QStringLiteral("      ") + Reason;
    ++ErrCount;
}

void ReportFailure(QStringList &LogList, int &ErrCount, const QString &Name, uint32_t Code)
{
    ReportFailure(LogList, ErrCount, Name, SystemErrorMessage(Code));
}

} // namespace

int TerminatePrograms(QStringList &LogList, int &ErrCount)
{
    const platform::DesktopWindowList windows = platform::topLevelWindows();
    if (windows.error != 0) {
        // The programs of that display go on running: the backup must not
        // pass for one before which everything was closed.
        LogList << QStringLiteral("  *** ")
                       + TryFormat(_("The windows of the display %s could not be listed:"), {windows.display});
        LogList << QStringLiteral("      ") + SystemErrorMessage(windows.error);
        ++ErrCount;
    }
    const QSet<int64_t> spared = platform::selfAndAncestors();
    // A program with several windows is ended once: a second attempt would
    // only fail on the process that is already gone and log a false error.
    QSet<int64_t> handled;
    int ended = 0;
    for (const platform::DesktopWindow &window : windows.windows) {
        if (window.owner == platform::WindowOwner::OtherMachine) {
            // Its program runs on that host and holds no file here; the
            // number it gives means a process there.
            LogList << QStringLiteral("      ")
                           + TryFormat(_("Left running: \"%s\", a window of the computer %s"),
                                       {window.title, window.machine.trimmed()});
            continue;
        }
        if (window.owner == platform::WindowOwner::Uncertain) {
            // Reached through Launchet's own ancestors (a terminal without
            // _NET_WM_PID, an ssh session's forwarder): never ended anyway.
            if (window.clientPid > 0 && spared.contains(window.clientPid))
                continue;
            ReportFailure(LogList, ErrCount, window.title,
                          _("Its program cannot be told for sure (a sandbox or a forwarded connection), so it was "
                            "left running."));
            continue;
        }
        if (window.pid > 0 && (spared.contains(window.pid) || handled.contains(window.pid)))
            continue;
        if (window.pid > 0)
            handled.insert(window.pid);
        const uint32_t open = platform::openProcessForTermination(window.pid, window.startTime);
        if (open != 0) {
            ReportFailure(LogList, ErrCount, window.title, open);
            continue;
        }
        QString name = platform::processImagePath(window.pid);
        if (name.isEmpty())
            name = window.title;
        const uint32_t result = platform::terminateProcess(window.pid, name, window.startTime);
        if (result != 0)
            ReportFailure(LogList, ErrCount, name, result);
        else
            ++ended;
    }
    return ended;
}

} // namespace launchet
