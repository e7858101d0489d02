/*
 * Checks that each job runs exactly once, that the calling thread works along with the helpers,
 * and that the serving callback runs on the caller alone, also while it only waits for them.
 */
#include "pocketry/ParallelJobs.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(ParallelJobs, EveryJobRunsOnceAndTheCallerIsServed)
{
    for (int helpers : {0, 1, 3}) {
        for (int count : {0, 1, 2, 257}) {
            SCOPED_TRACE(testing::Message() << helpers << " helpers, " << count << " jobs");
            TParallelJobs jobs(helpers);
            // Atomics can be neither copied nor moved, so the vector gets its full size at once.
            std::vector<std::atomic<int>> runs(size_t(std::max(count, 1)));
            std::mutex lock;
            std::set<std::thread::id> threads;
            std::atomic<int> servedElsewhere{0};
            const std::thread::id caller = std::this_thread::get_id();
            jobs.Run(
                count,
                [&](int AIndex) {
                    ++runs[size_t(AIndex)];
                    // The counter is atomic, but the set is shared by all threads and needs the
                    // lock.
                    std::lock_guard guard(lock);
                    threads.insert(std::this_thread::get_id());
                },
                [&] {
                    if (std::this_thread::get_id() != caller)
                        ++servedElsewhere;
                },
                5);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(runs[size_t(i)], 1) << i;
            EXPECT_EQ(servedElsewhere, 0);
            // The caller counts as one more thread. Fewer are fine, as a quick one may take
            // several jobs.
            EXPECT_LE(int(threads.size()), helpers + 1);
            if (helpers == 0 && count > 0) {
                EXPECT_EQ(threads, std::set<std::thread::id>{caller});
            }
        }
    }
}

TEST(ParallelJobs, TheCallerServesWhileItWaitsForTheHelpers)
{
    // The caller's job ends once the helper has taken the other one, which
    // takes a while: the caller keeps serving (its window) until it is done.
    TParallelJobs jobs(1);
    std::atomic<bool> helperStarted{false}, helperDone{false};
    std::atomic<int> servedBeforeDone{0};
    const std::thread::id caller = std::this_thread::get_id();
    jobs.Run(
        2,
        [&](int) {
            if (std::this_thread::get_id() == caller) {
                // Without this wait the caller could take both jobs itself. It gives up after 5
                // seconds, so a missing helper fails the test instead of hanging it.
                for (int i = 0; i < 1000 && !helperStarted; ++i)
                    QThread::msleep(5);
                return;
            }
            helperStarted = true;
            QThread::msleep(200);
            helperDone = true;
        },
        [&] {
            if (!helperDone)
                ++servedBeforeDone;
        },
        10);
    EXPECT_TRUE(helperDone);
    // 200 ms at an interval of 10 leave room for about 20 calls; asking for 2 allows for a busy
    // machine.
    EXPECT_GE(servedBeforeDone, 2);
}
