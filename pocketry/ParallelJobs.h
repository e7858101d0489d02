#pragma once
// Many small independent jobs (the copies of a folder's small files) run on
// a few threads beside the calling one. The calling thread takes jobs too
// and keeps its window served between them and while it waits for the
// others: a run stays responsive, and one thread alone (a single processor,
// a device that serves one transfer at a time) is the plain loop.

#include <QSemaphore>
#include <QThreadPool>

#include <functional>

class TParallelJobs
{
public:
    // AHelpers: threads beside the caller; 0 runs every job in the caller.
    explicit TParallelJobs(int AHelpers);
    ~TParallelJobs();

    int Helpers() const { return FHelpers; }

    // Runs AJob(i) once for every i in [0, ACount), on the helpers and the
    // calling thread, and returns when all have run. AServe is called in the
    // calling thread between its jobs and, while it waits, every AServeMs.
    // AJob must not throw: an exception that leaves it ends the program.
    void Run(int ACount, const std::function<void(int)> &AJob, const std::function<void()> &AServe,
             int AServeMs = 50);

    // The helpers a copy of many small files gains from on this machine:
    // one processor less than there are (the caller is one), and no more
    // than three, since the copies meet in the same target folder and
    // more threads only wait for each other there.
    static int DefaultHelpers();

private:
    int FHelpers;
    QThreadPool FPool;
    // A helper's signal that it has taken its last job. It outlives every
    // Run: a helper may still be inside release() when the caller returns.
    // (QThreadPool::waitForDone would also end the pool's threads, and
    // starting them again for every batch costs more than small copies.)
    QSemaphore FDone;
};
