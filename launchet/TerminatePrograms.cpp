#include "launchet/TerminatePrograms.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/DesktopWindows.h"
#include "platform/Processes.h"

#include <QSet>

namespace launchet {

namespace {

void ReportFailure(QStringList &LogList, int &ErrCount, const QString &Name, uint32_t Code)
{
    LogList << QStringLiteral("  *** ") + TryFormat(_("Terminating of \"%s\" failed:"), {Name});
    LogList << QStringLiteral("      ") + SystemErrorMessage(Code);
    ++ErrCount;
}

} // namespace

int TerminatePrograms(QStringList &LogList, int &ErrCount)
{
    const QSet<int64_t> spared = platform::selfAndAncestors();
    // A program with several windows is ended once: a second attempt would
    // only fail on the process that is already gone and log a false error.
    QSet<int64_t> handled;
    int ended = 0;
    for (const platform::DesktopWindow &window : platform::topLevelWindows()) {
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
