// karvel-taskrun [--timer | --logon] <task path>
//
// Runs one task of the scheduler store (platform/TaskRunner.h): started by
// a task's systemd timer with --timer, by its autostart entry at the user's
// logon with --logon (platform/TaskUnits.h), and by the scheduler layer's
// Run without either. Exits 0 when the task ran or was not due, 1 with the
// reason on standard error when it could not run. How a run went (to its
// end, or ended by the task's own limits) and why a due firing was not
// started go to standard output, the journal of a timer's run; a timer
// that finds no firing to serve (none in its window, or the latest served
// by its own run) says nothing, except that the last run recorded lies
// ahead of the clock when it does.

#include "platform/TaskRunner.h"
#include "platform/TaskUnits.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool timer = false, logon = false;
    if (!args.isEmpty() && (args.first() == QLatin1String("--timer") || args.first() == QLatin1String("--logon"))) {
        timer = true;
        logon = args.first() == QLatin1String("--logon");
        args.removeFirst();
    }
    if (args.size() != 1 || args.first().isEmpty()) {
        std::fprintf(stderr, "usage: karvel-taskrun [--timer | --logon] <task path>\n");
        return 1;
    }
    static std::atomic<bool> stop{false};
    platform::prepareRunnerProcess(&stop);
    platform::TaskRunContext context = platform::systemTaskRunContext();
    context.stopRequested = &stop;
    if (logon) {
        // The logon is now: its trigger counts from here, after its delay.
        // A task with no trigger for this logon (disabled, outside its start
        // and end, another user's) is not waited for: the runner says why.
        context.managerStart = QDateTime::currentDateTime();
        platform::waitLogonDelay(args.first(), &stop, context.managerStart);
        if (stop.load())
            return 0;
    } else if (timer) {
        // Logon triggers fire through the autostart entry only.
        context.managerStart = QDateTime();
    }
    QString reason, notice;
    const platform::TaskRunOutcome outcome = platform::runStoredTask(args.first(), timer, context, reason, &notice);
    if (!notice.isEmpty())
        std::fprintf(stdout, "karvel-taskrun: %s: %s\n", qPrintable(args.first()), qPrintable(notice));
    switch (outcome) {
    case platform::TaskRunOutcome::Failed:
        std::fprintf(stderr, "karvel-taskrun: %s: %s\n", qPrintable(args.first()), qPrintable(reason));
        return 1;
    case platform::TaskRunOutcome::Ran:
    case platform::TaskRunOutcome::NotStarted:
        std::fprintf(stdout, "karvel-taskrun: %s: %s\n", qPrintable(args.first()), qPrintable(reason));
        break;
    case platform::TaskRunOutcome::NotDue:
        break;
    }
    return 0;
}
