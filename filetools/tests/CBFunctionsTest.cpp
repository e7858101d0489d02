// The pause event that workers and the encryption loops wait on, and the
// way a Qt object hands one of its members in as a progress callback.

#include "filetools/CBFunctions.h"

#include <QObject>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct Report
{
    TFileAction Action;
    qint64 Count;
    bool SpeedLimit;
};

class ProgressSink : public QObject
{
public:
    void FileProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit)
    {
        Reports.push_back({AAction, ACount, ASpeedLimit});
    }
    std::vector<Report> Reports;
};

} // namespace

TEST(CBFunctionsTest, MemberOfQtObjectServesAsProgressCallback)
{
    ProgressSink sink;
    TFileProgressEvent onProgress = std::bind_front(&ProgressSink::FileProgress, &sink);
    TStatusEvent unassigned;
    EXPECT_FALSE(unassigned);
    ASSERT_TRUE(onProgress);
    onProgress(acCompress, -4096, false);
    onProgress(acCompress, 4096, true);
    ASSERT_EQ(sink.Reports.size(), 2u);
    EXPECT_EQ(sink.Reports[0].Action, acCompress);
    EXPECT_EQ(sink.Reports[0].Count, -4096);
    EXPECT_FALSE(sink.Reports[0].SpeedLimit);
    EXPECT_EQ(sink.Reports[1].Count, 4096);
    EXPECT_TRUE(sink.Reports[1].SpeedLimit);
}

TEST(CBFunctionsTest, PauseEventBlocksWhileResetAndReleasesWaitersWhenSet)
{
    TEvent event; // created signalled, like a worker's pause event
    EXPECT_TRUE(event.IsSet());
    event.WaitFor(); // returns at once
    EXPECT_TRUE(event.WaitFor(0));

    event.ResetEvent();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitFor(20));

    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            event.WaitFor();
            ++passed;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(passed.load(), 0);

    event.SetEvent(); // manual reset: every waiter passes, the event stays set
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(passed.load(), 3);
    EXPECT_TRUE(event.IsSet());

    TEvent initiallyReset(false);
    EXPECT_FALSE(initiallyReset.WaitFor(1));
}
