// karvel-taskrun [--timer] <task path>
//
// Runs one task of the scheduler store (platform/TaskRunner.h): started by
// a task's systemd timer with --timer, and by the scheduler layer's Run
// without it. Exits 0 when the task ran or was not due, 1 with the reason
// on standard error when it could not run.

#include "platform/TaskRunner.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool timer = false;
    if (!args.isEmpty() && args.first() == QLatin1String("--timer")) {
        timer = true;
        args.removeFirst();
    }
    if (args.size() != 1 || args.first().isEmpty()) {
        std::fprintf(stderr, "usage: karvel-taskrun [--timer] <task path>\n");
        return 1;
    }
    static std::atomic<bool> stop{false};
    platform::prepareRunnerProcess(&stop);
    platform::TaskRunContext context = platform::systemTaskRunContext();
    context.stopRequested = &stop;
    QString reason;
    const platform::TaskRunOutcome outcome = platform::runStoredTask(args.first(), timer, context, reason);
    if (outcome == platform::TaskRunOutcome::Failed) {
        std::fprintf(stderr, "karvel-taskrun: %s: %s\n", qPrintable(args.first()), qPrintable(reason));
        return 1;
    }
    return 0;
}
