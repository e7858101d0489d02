// The state file's Pid: read strictly, believed only while the process
// that wrote it runs (same start time, same boot), and Stop signalling
// nothing else. The tests run in
// record mode: a signal for anything but a child of the test is only
// written to actions.log, so a regression shows there instead of ending
// the session.

#include "platform/Processes.h"
#include "platform/TaskStore.h"
#include "platform/TaskXml.h"
#include "testsupport/ScopedTimeZone.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class TaskStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDomDocument doc;
        ASSERT_TRUE(platform::parseTaskXmlText(
            QStringLiteral("<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Actions><Exec>"
                           "<Command>/bin/true</Command></Exec></Actions></Task>"),
            doc));
        ASSERT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("T"), doc, QString(), QString(), 3, nullptr), 0u);
        base = platform::taskFileBase(QStringLiteral("\\T"));
        ASSERT_FALSE(base.isEmpty());
    }

    void writeState(const QByteArray &text) { env.writeFile(QStringLiteral("platform/tasks/T.state"), text); }

    QByteArray actions() const { return testsupport::readFile(env.platformRoot() + QStringLiteral("/actions.log")); }

    platform::TaskStatus status()
    {
        platform::TaskStatus s;
        EXPECT_EQ(store.taskStatus(QStringLiteral("\\T"), s), 0u);
        return s;
    }

    testsupport::TestEnvironment env;
    platform::FileTaskService store;
    QString base;
};

TEST(ProcessIds, ReadStrictly)
{
    const int64_t max = platform::maxProcessId();
    ASSERT_GT(max, 1);
    struct Case
    {
        QString text;
        int64_t pid;
    };
    const Case cases[] = {
        {QStringLiteral("2"), 2},
        {QStringLiteral("4242"), 4242},
        {QString::number(max), max},
        {QString(), 0},
        {QStringLiteral("0"), 0},
        {QStringLiteral("1"), 0},                    // init: kill(-1) would reach every process
        {QStringLiteral("-1"), 0},
        {QStringLiteral("-4242"), 0},
        {QStringLiteral("+4242"), 0},
        {QStringLiteral(" 4242"), 0},
        {QStringLiteral("4242x"), 0},
        {QStringLiteral("0x10"), 0},
        {QString::number(max + 1), 0},
        {QStringLiteral("2147483648"), 0},           // beyond pid_t
        {QStringLiteral("4294967297"), 0},           // wraps to 1 as a pid_t
        {QStringLiteral("99999999999999999999999"), 0},
        {QStringLiteral("\u0664\u0662"), 0},         // Arabic-Indic digits
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::parseProcessId(c.text), c.pid) << c.text.toStdString();
}

TEST(ProcessIds, StartTicksTellAProcessFromItsSuccessor)
{
    const uint64_t self = platform::processStartTicks(::getpid());
    EXPECT_NE(self, 0u);
    EXPECT_EQ(platform::processStartTicks(::getpid()), self);
    uint32_t error = 0;
    auto child = platform::startProcess(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, QString(), error);
    ASSERT_TRUE(child) << error;
    EXPECT_NE(platform::processStartTicks(child->pid()), 0u);
    ::kill(static_cast<pid_t>(child->pid()), SIGKILL);
    ASSERT_EQ(child->wait(30000), platform::ChildProcess::WaitStatus::Ended);
    EXPECT_EQ(platform::processStartTicks(child->pid()), 0u);
    EXPECT_EQ(platform::processStartTicks(0), 0u);
    EXPECT_EQ(platform::processStartTicks(-1), 0u);
}

TEST(ProcessSignals, RefusedAndRecordedTargets)
{
    testsupport::TestEnvironment env;
    const QString log = env.platformRoot() + QStringLiteral("/actions.log");
    // Ids of 1 and below never reach the system, not even in record mode.
    for (const int64_t id : {int64_t(1), int64_t(0), int64_t(-1), int64_t(-4242)}) {
        EXPECT_EQ(platform::signalProcess(id, SIGTERM), 87u) << id;
        EXPECT_EQ(platform::signalProcessGroup(id, SIGTERM), 87u) << id;
    }
    EXPECT_TRUE(testsupport::readFile(log).isEmpty());
    // A process the test did not start is only recorded (signal 0 would
    // harm nobody even if it went out).
    const int64_t parent = ::getppid();
    ASSERT_GT(parent, 1);
    EXPECT_EQ(platform::signalProcess(parent, 0), 0u);
    EXPECT_EQ(platform::signalProcessGroup(parent, 0), 0u);
    const QByteArray text = testsupport::readFile(log);
    EXPECT_TRUE(text.contains(QStringLiteral("\tkill\ttarget=%1 signal=0").arg(parent).toUtf8())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\tkill\ttarget=-%1 signal=0").arg(parent).toUtf8())) << text.toStdString();
}

TEST_F(TaskStateTest, PidsThatAreNoRunnerAreNotRunning)
{
    // Found by fuzzing: "Pid=1" made Stop send kill(-1, SIGTERM).
    const QByteArray states[] = {
        "[State]\nPid=1\n",
        "[State]\nLastResult=0x00041301\nPid=1\nPidStart=1\n",
        "[State]\nPid=4294967297\n",
        "[State]\nPid=2147483648\n",
        "[State]\nPid=-1\n",
        "[State]\nPid=0\n",
        QStringLiteral("[State]\nPid=%1\n").arg(::getpid()).toUtf8(),  // alive, but no start time
        QStringLiteral("[State]\nPid=%1\nPidStart=x%2\n").arg(::getpid()).arg(platform::processStartTicks(::getpid())).toUtf8(),
    };
    for (const QByteArray &state : states) {
        writeState(state);
        EXPECT_EQ(platform::readTaskState(base).pid, 0) << state.constData();
        const platform::TaskStatus s = status();
        EXPECT_EQ(s.state, platform::TaskStateReady) << state.constData();
        EXPECT_EQ(s.pid, 0) << state.constData();
        EXPECT_EQ(store.stopTask(QStringLiteral("\\T")), 0u) << state.constData();
    }
    EXPECT_TRUE(actions().isEmpty()) << actions().toStdString();
}

TEST_F(TaskStateTest, AReusedPidIsLeftAlone)
{
    uint32_t error = 0;
    auto other = platform::startProcess(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, QString(), error, true);
    ASSERT_TRUE(other) << error;
    const uint64_t ticks = platform::processStartTicks(other->pid());
    ASSERT_NE(ticks, 0u);

    // The runner that wrote this died; its id now belongs to our sleep.
    writeState(QStringLiteral("[State]\nLastRunTime=2024-03-05T06:31:00\nLastResult=0x00041301\nPid=%1\nPidStart=%2\n")
                   .arg(other->pid())
                   .arg(ticks + 1)
                   .toUtf8());
    const platform::TaskStateRecord record = platform::readTaskState(base);
    EXPECT_EQ(record.pid, 0);
    EXPECT_EQ(record.lastResult, platform::TaskRunAborted);
    platform::TaskStatus s = status();
    EXPECT_EQ(s.state, platform::TaskStateReady);
    EXPECT_EQ(s.lastResult, 0x8007042Bu);
    EXPECT_EQ(s.lastRunTime, QDateTime(QDate(2024, 3, 5), QTime(6, 31)));
    EXPECT_EQ(store.stopTask(QStringLiteral("\\T")), 0u);
    EXPECT_EQ(other->wait(300), platform::ChildProcess::WaitStatus::TimedOut) << "the stranger must live on";
    EXPECT_TRUE(actions().isEmpty()) << actions().toStdString();

    // Its own id and start time, but written in another boot (or before
    // boots were stored): after a reboot ids and ticks start low again, so
    // it is not the runner.
    const QString boot = platform::currentBootId();
    ASSERT_FALSE(boot.isEmpty());
    QString otherBoot = boot;
    otherBoot[0] = boot.at(0) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    for (const QString &stored : {otherBoot, QString(), boot.toUpper() + QLatin1Char(' ')}) {
        writeState(QStringLiteral("[State]\nLastResult=0x00041301\nPid=%1\nPidStart=%2\n%3")
                       .arg(other->pid())
                       .arg(ticks)
                       .arg(stored.isNull() ? QString() : QStringLiteral("BootId=") + stored + QLatin1Char('\n'))
                       .toUtf8());
        s = status();
        EXPECT_EQ(s.state, platform::TaskStateReady) << stored.toStdString();
        EXPECT_EQ(s.lastResult, platform::TaskRunAborted) << stored.toStdString();
        EXPECT_EQ(store.stopTask(QStringLiteral("\\T")), 0u);
    }
    EXPECT_EQ(other->wait(300), platform::ChildProcess::WaitStatus::TimedOut) << "the stranger must live on";
    EXPECT_TRUE(actions().isEmpty()) << actions().toStdString();

    // With its own start time in this boot it is the task's runner: running,
    // and Stop ends its group.
    writeState(QStringLiteral("[State]\nLastResult=0x00041301\nPid=%1\nPidStart=%2\nBootId=%3\n")
                   .arg(other->pid())
                   .arg(ticks)
                   .arg(boot)
                   .toUtf8());
    s = status();
    EXPECT_EQ(s.state, platform::TaskStateRunning);
    EXPECT_EQ(s.pid, other->pid());
    EXPECT_EQ(s.lastResult, 0x00041301u);
    EXPECT_EQ(store.stopTask(QStringLiteral("\\T")), 0u);
    ASSERT_EQ(other->wait(30000), platform::ChildProcess::WaitStatus::Ended);
    uint32_t code = 0;
    ASSERT_TRUE(other->exitCode(code, error));
    EXPECT_EQ(code, 128u + SIGTERM);
    EXPECT_TRUE(actions().isEmpty()) << "a child of the test is signalled for real";
}

TEST_F(TaskStateTest, WrittenWithItsStartTime)
{
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    platform::TaskStateRecord record;
    record.lastRunTime = QDateTime(QDate(2024, 3, 5), QTime(6, 31));
    record.lastResult = platform::SCHED_S_TASK_RUNNING;
    record.pid = ::getpid();
    record.pidStart = platform::processStartTicks(::getpid());
    record.bootId = platform::currentBootId();
    ASSERT_TRUE(platform::writeTaskState(base, record));
    EXPECT_EQ(testsupport::readFile(base + QStringLiteral(".state")),
              QStringLiteral("[State]\nLastRunTime=2024-03-05T06:31:00+01:00\nLastResult=0x00041301\nPid=%1\nPidStart=%2\n"
                             "BootId=%3\n")
                  .arg(record.pid)
                  .arg(record.pidStart)
                  .arg(record.bootId)
                  .toUtf8());
    const platform::TaskStateRecord back = platform::readTaskState(base);
    EXPECT_EQ(back.pid, record.pid);
    EXPECT_EQ(back.pidStart, record.pidStart);
    EXPECT_EQ(back.bootId, record.bootId);
    // Nothing but the id's characters reaches the file.
    record.bootId = QStringLiteral("ab\nPid=2");
    ASSERT_TRUE(platform::writeTaskState(base, record));
    EXPECT_TRUE(testsupport::readFile(base + QStringLiteral(".state")).endsWith("\nBootId=abd2\n"));
    EXPECT_EQ(back.lastResult, platform::SCHED_S_TASK_RUNNING);
}

// The firing a run served is kept beside its real start; a state written
// before it was kept (or with a value that does not read) takes the start.
// Both are instants with their offset from UTC: the hour the clocks repeat
// in autumn reads back as the instant written, not as its twin; a state
// written without offsets still reads as local clock times. The missed
// runs count from the firing served.
TEST_F(TaskStateTest, TheFiringServedBesideTheStart)
{
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    platform::TaskStateRecord record;
    record.lastResult = 0;
    // 2024-10-27 02:30 comes twice in Berlin: at 00:30 and 01:30 UTC.
    const QDateTime repeated = QDateTime(QDate(2024, 10, 27), QTime(1, 30), Qt::UTC).toLocalTime();
    struct Case
    {
        QDateTime run, firing;
        QByteArray text;
    };
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(12, 1, 10)), QDateTime(QDate(2024, 3, 5), QTime(12, 0)),
         "LastRunTime=2024-03-05T12:01:10+01:00\nLastFiring=2024-03-05T12:00:00+01:00\n"},
        {repeated.addSecs(10), repeated, "LastRunTime=2024-10-27T02:30:10+01:00\nLastFiring=2024-10-27T02:30:00+01:00\n"},
        {repeated.addSecs(-3600), repeated.addSecs(-3610),
         "LastRunTime=2024-10-27T02:30:00+02:00\nLastFiring=2024-10-27T02:29:50+02:00\n"},
    };
    for (const Case &c : cases) {
        record.lastRunTime = c.run;
        record.lastFiring = c.firing;
        ASSERT_TRUE(platform::writeTaskState(base, record));
        EXPECT_EQ(testsupport::readFile(base + QStringLiteral(".state")),
                  QByteArray("[State]\n") + c.text + QByteArray("LastResult=0x00000000\n"));
        EXPECT_EQ(platform::readTaskState(base).lastRunTime.toSecsSinceEpoch(), c.run.toSecsSinceEpoch()) << c.text.data();
        EXPECT_EQ(platform::readTaskState(base).lastFiring.toSecsSinceEpoch(), c.firing.toSecsSinceEpoch()) << c.text.data();
    }
    // Another zone's offset, UTC, and an offset of seconds.
    for (const char *text : {"2024-10-27T05:30:00+05:00", "2024-10-27T00:30:00Z", "2024-10-27T11:30:16+11:00:16"}) {
        writeState(QByteArray("[State]\nLastFiring=") + text + "\n");
        EXPECT_EQ(platform::readTaskState(base).lastFiring, QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC)) << text;
    }
    record.lastRunTime = QDateTime(QDate(2024, 3, 5), QTime(12, 1, 10));
    for (const char *old : {"[State]\nLastRunTime=2024-03-05T12:01:10\nLastResult=0x00000000\n",
                            "[State]\nLastRunTime=2024-03-05T12:01:10\nLastFiring=noon\nLastResult=0x00000000\n"}) {
        writeState(old);
        EXPECT_EQ(platform::readTaskState(base).lastFiring, record.lastRunTime) << old;
    }

    // A daily firing at midnight, made up when missed: served three days
    // ago, started a minute ago.
    QDomDocument doc;
    ASSERT_TRUE(platform::parseTaskXmlText(
        QStringLiteral("<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers><CalendarTrigger>"
                       "<StartBoundary>2020-01-01T00:00:00</StartBoundary><ScheduleByDay><DaysInterval>1</DaysInterval>"
                       "</ScheduleByDay></CalendarTrigger></Triggers><Settings><StartWhenAvailable>true</StartWhenAvailable>"
                       "</Settings><Actions><Exec><Command>/bin/true</Command></Exec></Actions></Task>"),
        doc));
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("T"), doc, QString(), QString(), 3, nullptr), 0u);
    record.lastRunTime = QDateTime::currentDateTime().addSecs(-60);
    record.lastFiring = QDateTime(QDate::currentDate().addDays(-3), QTime(0, 0));
    ASSERT_TRUE(platform::writeTaskState(base, record));
    EXPECT_GE(status().missedRuns, 2);
    EXPECT_EQ(status().lastRunTime, record.lastRunTime.addMSecs(-record.lastRunTime.time().msec()));
}

} // namespace
