// The pause event that workers and the encryption loops wait on, and the
// way a Qt object hands one of its members in as a progress callback.

#include "filetools/CBFunctions.h"

#include "filetools/ExtFileTools.h"
#include "testsupport/TestEnvironment.h"

#include <QFileInfo>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct Report
{
    TFileAction Action;
    qint64 Count;
    bool InObjectsThread;
    qint64 WrittenBefore; // the destination's size when the report came
    qint64 WrittenAfter;  // and after the handler had waited a while
};

class ProgressSink : public QObject
{
public:
    explicit ProgressSink(QString ADest) : Dest(std::move(ADest)) {}

    void FileProgress(TFileAction AAction, qint64 ACount, bool)
    {
        const qint64 before = QFileInfo(Dest).size();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        Reports.push_back({AAction, ACount, QThread::currentThread() == thread(), before, QFileInfo(Dest).size()});
    }

    QString Dest;
    std::vector<Report> Reports;
};

} // namespace

// A Qt object's member as a worker's progress callback: the worker
// announces the step (minus its size) before its progress, every report
// runs in the object's thread, and the worker writes nothing while the
// handler runs.
TEST(CBFunctionsTest, AQtObjectsMemberIsCalledInItsThreadWhileTheWorkerWaits)
{
    testsupport::TestEnvironment env;
    const QByteArray data(10 * 4096 + 100, 'p');
    const QString source = env.writeFile(QStringLiteral("p.bin"), data);
    const QString dest = env.path(QStringLiteral("p.out"));
    ProgressSink sink(dest);
    TCopyThread t(source, dest, true, 4096, QThread::NormalPriority);
    t.SetVerify(true); // through the buffer, one report per buffer
    t.SetOnProgress(std::bind_front(&ProgressSink::FileProgress, &sink));
    t.Start();
    ASSERT_TRUE(t.WaitFor());
    ASSERT_EQ(t.ErrorCode(), 0);
    ASSERT_EQ(sink.Reports.size(), 12u);
    EXPECT_EQ(sink.Reports.front().Action, acCopy);
    EXPECT_EQ(sink.Reports.front().Count, -data.size());
    EXPECT_EQ(sink.Reports.back().Count, data.size());
    for (const Report &r : sink.Reports) {
        EXPECT_TRUE(r.InObjectsThread);
        EXPECT_EQ(r.WrittenAfter, r.WrittenBefore) << r.Count;
    }
    // A report comes after a buffer was read and before it is written.
    EXPECT_EQ(sink.Reports[2].WrittenBefore, 4096);

    TStatusEvent unassigned;
    EXPECT_FALSE(unassigned);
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
