// The task runner with the stand-in program: arguments, working folder,
// LastResult, time limit, instances, the due window, Run and Stop.

#include "platform/LogonType.h"
#include "platform/Processes.h"
#include "platform/TaskRunner.h"
#include "platform/TaskStore.h"
#include "platform/TaskXml.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class TaskRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = env.path(QStringLiteral("work dir"));
        QDir().mkpath(folder);
        program = testsupport::installStandin(folder, QStringLiteral("prog"));
        ASSERT_FALSE(program.isEmpty());
        context.now = [this] { return now; };
        context.onBatteries = [] { return false; };
        context.networkAvailable = [] { return true; };
        context.userLoggedOn = [] { return true; };
        context.pollMs = 20;
    }

    // Registers a daily 06:30 task that starts command.
    void addTask(const QString &name, const QString &command, const QString &arguments, const QString &settings = QString(),
                 const QString &workDir = QString(), int logonType = 3)
    {
        const QString xml = QStringLiteral(
            "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers><CalendarTrigger>"
            "<StartBoundary>2024-03-01T06:30:00</StartBoundary><ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"
            "</CalendarTrigger></Triggers><Principals><Principal id=\"Author\"><LogonType>%5</LogonType></Principal></Principals>"
            "<Settings>%4</Settings><Actions><Exec><Command>%1</Command><Arguments>%2</Arguments>"
            "<WorkingDirectory>%3</WorkingDirectory></Exec></Actions></Task>")
                                .arg(command.toHtmlEscaped(), arguments.toHtmlEscaped(), workDir.toHtmlEscaped(), settings,
                                     QStringLiteral("InteractiveToken"));
        QDomDocument doc;
        ASSERT_TRUE(platform::parseTaskXmlText(xml, doc));
        ASSERT_EQ(store.registerTask(QStringLiteral("\\"), name, doc,
                                     logonType == 2 ? platform::ownUserName() : QString(), QString(), logonType, nullptr), 0u);
    }

    platform::TaskStateRecord state(const QString &name) const
    {
        return platform::readTaskState(platform::taskFileBase(QLatin1Char('\\') + name));
    }

    platform::TaskRunOutcome run(const QString &name, bool timer = false)
    {
        return platform::runStoredTask(QLatin1Char('\\') + name, timer, context, reason);
    }

    testsupport::TestEnvironment env;
    platform::FileTaskService store;
    platform::TaskRunContext context;
    QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(6, 31));
    QString folder, program, reason;
};

TEST_F(TaskRunnerTest, ArgumentsWorkingFolderAndResult)
{
    testsupport::writeStandinRules(folder, {QStringLiteral("exit=3")});
    addTask(QStringLiteral("A"), QLatin1Char('"') + program + QLatin1Char('"'), QStringLiteral("one \"two three\" /x:\"y z\""),
            QString(), QLatin1Char('"') + folder + QLatin1Char('"'));
    EXPECT_EQ(run(QStringLiteral("A")), platform::TaskRunOutcome::Ran) << reason.toStdString();
    const auto runs = testsupport::readStandinRecord(folder);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].arguments, QStringList({QStringLiteral("one"), QStringLiteral("two three"), QStringLiteral("/x:y z")}));
    EXPECT_EQ(runs[0].currentDir, folder);
    const platform::TaskStateRecord s = state(QStringLiteral("A"));
    EXPECT_EQ(s.lastResult, 3u);
    EXPECT_EQ(s.lastRunTime, now);
    EXPECT_EQ(s.pid, 0);
    const QByteArray stateText = testsupport::readFile(env.platformRoot() + QStringLiteral("/tasks/A.state"));
    EXPECT_EQ(stateText, QByteArray("[State]\nLastRunTime=2024-03-05T06:31:00\nLastResult=0x00000003\n"));
}

TEST_F(TaskRunnerTest, HomeFolderWhenEmptyAndTheLogonMark)
{
    addTask(QStringLiteral("Sh"), QStringLiteral("/bin/sh"),
            QStringLiteral("-c \"pwd > '%1/out.txt'; echo $KARVEL_LOGON_TYPE >> '%1/out.txt'\"").arg(folder), QString(),
            QString(), 2);
    EXPECT_EQ(run(QStringLiteral("Sh")), platform::TaskRunOutcome::Ran);
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/out.txt")), (env.home() + QStringLiteral("\nbatch\n")).toUtf8());
    addTask(QStringLiteral("Sh2"), QStringLiteral("/bin/sh"),
            QStringLiteral("-c \"echo $KARVEL_LOGON_TYPE > '%1/out2.txt'\"").arg(folder));
    EXPECT_EQ(run(QStringLiteral("Sh2")), platform::TaskRunOutcome::Ran);
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/out2.txt")), QByteArray("interactive\n"));
}

TEST_F(TaskRunnerTest, MissingProgramAndMissingTask)
{
    addTask(QStringLiteral("M"), folder + QStringLiteral("/nothing"), QString());
    EXPECT_EQ(run(QStringLiteral("M")), platform::TaskRunOutcome::Failed);
    EXPECT_EQ(state(QStringLiteral("M")).lastResult, 0x80070002u);
    EXPECT_EQ(run(QStringLiteral("Nobody")), platform::TaskRunOutcome::Failed);
}

TEST_F(TaskRunnerTest, TimeLimitEndsTheProgram)
{
    testsupport::writeStandinRules(folder, {QStringLiteral("delay=60000")});
    addTask(QStringLiteral("L"), program, QString(), QStringLiteral("<ExecutionTimeLimit>PT1S</ExecutionTimeLimit>"));
    EXPECT_EQ(run(QStringLiteral("L")), platform::TaskRunOutcome::Ran);
    EXPECT_EQ(state(QStringLiteral("L")).lastResult, 0x00041306u);
}

TEST_F(TaskRunnerTest, IgnoreNewLeavesARunningInstanceAlone)
{
    addTask(QStringLiteral("I"), program, QString(), QStringLiteral("<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"));
    const QString lock = platform::taskFileBase(QStringLiteral("\\I")) + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(run(QStringLiteral("I")), platform::TaskRunOutcome::NotDue);
    EXPECT_TRUE(testsupport::readStandinRecord(folder).isEmpty());
    ::close(fd);
    EXPECT_EQ(run(QStringLiteral("I")), platform::TaskRunOutcome::Ran);
    EXPECT_EQ(testsupport::readStandinRecord(folder).size(), 1);
}

TEST_F(TaskRunnerTest, TimerRunsOnlyWhenDue)
{
    addTask(QStringLiteral("D"), program, QString());
    now = QDateTime(QDate(2024, 3, 5), QTime(7, 0));
    EXPECT_EQ(run(QStringLiteral("D"), true), platform::TaskRunOutcome::NotDue);
    now = QDateTime(QDate(2024, 3, 5), QTime(6, 35));
    context.userLoggedOn = [] { return false; };
    EXPECT_EQ(run(QStringLiteral("D"), true), platform::TaskRunOutcome::NotDue);
    context.userLoggedOn = [] { return true; };
    EXPECT_EQ(run(QStringLiteral("D"), true), platform::TaskRunOutcome::Ran);
    // The same occurrence does not run twice.
    now = QDateTime(QDate(2024, 3, 5), QTime(6, 37));
    EXPECT_EQ(run(QStringLiteral("D"), true), platform::TaskRunOutcome::NotDue);
    EXPECT_EQ(testsupport::readStandinRecord(folder).size(), 1);
    // Batteries keep it from starting.
    context.onBatteries = [] { return true; };
    EXPECT_EQ(run(QStringLiteral("D")), platform::TaskRunOutcome::NotDue);
}

// Waits (at most a minute) until a condition holds.
template <typename F>
bool waitFor(F condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > 60000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

TEST_F(TaskRunnerTest, RunAndStopThroughTheStore)
{
    testsupport::writeStandinRules(folder, {QStringLiteral("delay=60000")});
    addTask(QStringLiteral("R"), program, QStringLiteral("go"));
    ASSERT_EQ(store.runTask(QStringLiteral("\\r")), 0u);
    ASSERT_TRUE(waitFor([&] { return testsupport::readStandinRecord(folder).size() == 1 && state(QStringLiteral("R")).pid > 0; }));
    platform::TaskStatus status;
    ASSERT_EQ(store.taskStatus(QStringLiteral("\\R"), status), 0u);
    EXPECT_EQ(status.state, platform::TaskStateRunning);
    EXPECT_EQ(status.lastResult, 0x00041301u);
    ASSERT_EQ(store.stopTask(QStringLiteral("\\R")), 0u);
    ASSERT_TRUE(waitFor([&] { return state(QStringLiteral("R")).lastResult == 0x00041306u && state(QStringLiteral("R")).pid == 0; }));
    ASSERT_EQ(store.taskStatus(QStringLiteral("\\R"), status), 0u);
    EXPECT_EQ(status.state, platform::TaskStateReady);
}

// A task whose one-time trigger fired a minute ago (by the real clock), so
// that the runner started as its timer starts it finds it due.
void addDueTask(platform::FileTaskService &store, const QString &name, const QString &command, const QString &arguments,
                const QString &triggerExtra)
{
    const QString start = platform::formatXmlTime(QDateTime::currentDateTime().addSecs(-60), false);
    const QString xml = QStringLiteral(
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers><TimeTrigger>"
        "<StartBoundary>%1</StartBoundary>%4</TimeTrigger></Triggers>"
        "<Principals><Principal id=\"Author\"><LogonType>S4U</LogonType></Principal></Principals>"
        "<Settings><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
        "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries><ExecutionTimeLimit>PT72H</ExecutionTimeLimit></Settings>"
        "<Actions><Exec><Command>%2</Command><Arguments>%3</Arguments></Exec></Actions></Task>")
                            .arg(start, command.toHtmlEscaped(), arguments.toHtmlEscaped(), triggerExtra);
    QDomDocument doc;
    ASSERT_TRUE(platform::parseTaskXmlText(xml, doc));
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), name, doc, platform::ownUserName(), QString(), 2, nullptr), 0u);
}

// Runs "karvel-taskrun --timer" on a task; the milliseconds it took.
qint64 runAsTimer(const QString &name, int &exitCode)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(platform::taskRunnerProgram(), {QStringLiteral("--timer"), QLatin1Char('\\') + name});
    EXPECT_TRUE(p.waitForFinished(120000));
    exitCode = p.exitCode();
    return t.elapsed();
}

TEST_F(TaskRunnerTest, TheTriggersLimitEndsAProgramThatIgnoresTheRequest)
{
    constexpr qint64 LimitMs = 2000, GraceMs = 5000, SlackMs = 4000;
    // The trigger's limit is the smaller one: the task allows three days.
    addDueTask(store, QStringLiteral("Sleep"), QStringLiteral("/bin/sleep"), QStringLiteral("30"),
               QStringLiteral("<ExecutionTimeLimit>PT2S</ExecutionTimeLimit>"));
    int exitCode = -1;
    qint64 ms = runAsTimer(QStringLiteral("Sleep"), exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_GE(ms, LimitMs);
    EXPECT_LT(ms, LimitMs + SlackMs) << "sleep ends at SIGTERM";
    EXPECT_EQ(state(QStringLiteral("Sleep")).lastResult, 0x00041306u);
    EXPECT_EQ(state(QStringLiteral("Sleep")).pid, 0);

    // A shell that ignores SIGTERM, and its children with it: SIGKILL
    // after the grace ends the whole group.
    const QString pidFile = folder + QStringLiteral("/trap.pid");
    addDueTask(store, QStringLiteral("Trap"), QStringLiteral("/bin/sh"),
               QStringLiteral("-c \"trap '' TERM; echo $$ > '%1'; while :; do sleep 1; done\"").arg(pidFile),
               QStringLiteral("<ExecutionTimeLimit>PT2S</ExecutionTimeLimit>"));
    ms = runAsTimer(QStringLiteral("Trap"), exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_GE(ms, LimitMs + GraceMs - 500);
    EXPECT_LT(ms, LimitMs + GraceMs + SlackMs);
    EXPECT_EQ(state(QStringLiteral("Trap")).lastResult, 0x00041306u);
    const int64_t shell = testsupport::readFile(pidFile).trimmed().toLongLong();
    ASSERT_GT(shell, 1);
    EXPECT_TRUE(waitFor([&] { return platform::processStartTicks(shell) == 0; })) << "the shell must be gone";
}

TEST_F(TaskRunnerTest, StopAtDurationEnd)
{
    testsupport::writeStandinRules(folder, {QStringLiteral("delay=60000")});
    const QString xml = QStringLiteral(
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers><CalendarTrigger>"
        "<Repetition><Interval>PT1M</Interval><Duration>PT2M</Duration><StopAtDurationEnd>true</StopAtDurationEnd></Repetition>"
        "<StartBoundary>2024-03-01T06:30:00</StartBoundary><ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"
        "</CalendarTrigger></Triggers><Actions><Exec><Command>%1</Command></Exec></Actions></Task>")
                            .arg(program.toHtmlEscaped());
    QDomDocument doc;
    ASSERT_TRUE(platform::parseTaskXmlText(xml, doc));
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("Dur"), doc, QString(), QString(), 3, nullptr), 0u);
    // Fired at 06:30, the repetition's duration ends at 06:32:00.
    now = QDateTime(QDate(2024, 3, 5), QTime(6, 31, 58));
    context.killGraceMs = 1000;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(run(QStringLiteral("Dur"), true), platform::TaskRunOutcome::Ran) << reason.toStdString();
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_EQ(state(QStringLiteral("Dur")).lastResult, 0x00041306u);
    // Without StopAtDurationEnd the same run goes on to its end.
    testsupport::writeStandinRules(folder, {QStringLiteral("delay=3000")});
    QDomDocument again = doc;
    QDomElement rep = again.documentElement().firstChildElement(QStringLiteral("Triggers")).firstChildElement().firstChildElement(QStringLiteral("Repetition"));
    platform::setElementBool(rep, QStringLiteral("StopAtDurationEnd"), false);
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("Dur2"), again, QString(), QString(), 3, nullptr), 0u);
    EXPECT_EQ(run(QStringLiteral("Dur2"), true), platform::TaskRunOutcome::Ran) << reason.toStdString();
    EXPECT_EQ(state(QStringLiteral("Dur2")).lastResult, 0u);
}

TEST_F(TaskRunnerTest, TheRunnerProgram)
{
    addTask(QStringLiteral("P"), program, QString());
    const QString runner = platform::taskRunnerProgram();
    QProcess p;
    p.start(runner, {QStringLiteral("\\P")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(testsupport::readStandinRecord(folder).size(), 1);
    p.start(runner, {QStringLiteral("--timer"), QStringLiteral("\\Missing")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("Missing"));
    p.start(runner, QStringList());
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
}

} // namespace
