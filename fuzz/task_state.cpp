// A task's state file of any bytes: what the store reads from it, the
// task's status and Stop. The harness runs with the platform root in record
// mode, so a signal meant for anything but its own children is written to
// actions.log instead of sent; a recorded signal for an id of 1 or below,
// or for a process that is not the runner the state names, is a fault.

#include "fuzz/FuzzSupport.h"
#include "platform/PlatformRoot.h"
#include "platform/Processes.h"
#include "platform/TaskStore.h"

#include <QDir>

namespace {

// The platform root in the scratch folder, with one task "T".
QString Setup()
{
    static const QString base = [] {
        const QString root = fuzz::Scratch().filePath("platform");
        QDir().mkpath(root + "/tasks");
        qputenv("KARVEL_PLATFORM_ROOT", QFile::encodeName(root));
        fuzz::WriteScratch("platform/platform.ini", "[Machine]\nActions=record\n");
        fuzz::WriteScratch("platform/tasks/T.xml",
                           "<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Actions><Exec>"
                           "<Command>/bin/true</Command></Exec></Actions></Task>");
        fuzz::Check(platform::actionsRecorded(), "the harness runs in record mode");
        return root + "/tasks/T";
    }();
    return base;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString base = Setup();
    const QString log = fuzz::Scratch().filePath("platform/actions.log");
    QFile::remove(log);
    fuzz::WriteScratch("platform/tasks/T.state", fuzz::Bytes(data, size));

    const platform::TaskStateRecord state = platform::readTaskState(base);
    const bool running = state.pid != 0;
    if (running)
        fuzz::Check(state.pid > 1 && state.pid <= platform::maxProcessId()
                        && platform::processStartTicks(state.pid) == state.pidStart,
                    "a pid counts only while its process runs");
    else
        fuzz::Check(state.lastResult != platform::SCHED_S_TASK_RUNNING, "a dead runner does not read as running");

    platform::FileTaskService store;
    platform::TaskStatus status;
    fuzz::Check(store.taskStatus("\\T", status) == 0, "the status reads");
    fuzz::Check((status.state == platform::TaskStateRunning) == (status.pid != 0), "running only with a runner");
    store.stopTask("\\T");

    QFile f(log);
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            const QList<QByteArray> fields = f.readLine().trimmed().split('\t');
            if (fields.size() < 3 || fields.at(1) != platform::ActionKill)
                continue;
            const QByteArray args = fields.at(2);
            const qsizetype eq = args.indexOf('='), blank = args.indexOf(' ');
            const long long target = args.mid(eq + 1, blank - eq - 1).toLongLong();
            fuzz::Check(target > 1 || target < -1, "no signal for init, the caller's group or every process");
            fuzz::Check(running && (target == state.pid || target == -state.pid), "a signal only for the task's runner");
        }
    }
    return 0;
}
