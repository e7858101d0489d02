/*
 * Spreads numbered jobs over the caller and pool threads through one shared counter, so a free
 * thread takes the next number; Run then collects one FDone permit per helper.
 */
#include "pocketry/ParallelJobs.h"

#include <QThread>

#include <algorithm>
#include <atomic>

TParallelJobs::TParallelJobs(int AHelpers) : FHelpers(std::max(0, AHelpers))
{
    // With no helpers the pool still gets one thread, but Run starts nothing on it.
    FPool.setMaxThreadCount(std::max(1, FHelpers));
}

TParallelJobs::~TParallelJobs()
{
    FPool.waitForDone();
}

void TParallelJobs::Run(int ACount, const std::function<void(int)> &AJob, const std::function<void()> &AServe,
                        int AServeMs)
{
    if (ACount <= 0)
        return;
    std::atomic<int> next{0};
    auto take = [&next, ACount, &AJob] {
        for (int i = next.fetch_add(1); i < ACount; i = next.fetch_add(1))
            AJob(i);
    };
    // A helper for a job that the caller would take anyway is a hand-over
    // for nothing.
    const int helpers = std::min(FHelpers, ACount - 1);
    for (int h = 0; h < helpers; ++h) {
        FPool.start([this, &take] {
            take();
            FDone.release();
        });
    }
    for (int i = next.fetch_add(1); i < ACount; i = next.fetch_add(1)) {
        AJob(i);
        if (AServe)
            AServe();
    }
    // The helpers use next, take and AJob by reference, so Run must not return before each has
    // released its permit.
    for (int left = helpers; left > 0;) {
        if (FDone.tryAcquire(1, AServeMs))
            --left;
        else if (AServe)
            AServe();
    }
}

int TParallelJobs::DefaultHelpers()
{
    return std::clamp(QThread::idealThreadCount() - 1, 0, 3);
}
