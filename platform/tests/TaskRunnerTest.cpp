// The task runner with the stand-in program: arguments, working folder,
// LastResult, time limit, instances, the due window, Run and Stop.

#include "platform/LogonType.h"
#include "platform/Processes.h"
#include "platform/TaskRunner.h"
#include "platform/TaskStore.h"
#include "platform/TaskXml.h"
#include "testsupport/ScopedTimeZone.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <memory>
#include <vector>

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
        // A clock that runs from the instant a test sets: a run takes its
        // real time on it.
        context.now = [this] { return now.addMSecs(runClock.elapsed()); };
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
        runClock.start();
        return platform::runStoredTask(QLatin1Char('\\') + name, timer, context, reason);
    }

    testsupport::TestEnvironment env;
    platform::FileTaskService store;
    platform::TaskRunContext context;
    QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(6, 31));
    QElapsedTimer runClock;
    QString folder, program, reason;
};

TEST_F(TaskRunnerTest, ArgumentsWorkingFolderAndResult)
{
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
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
    // A Run serves the instant it was asked for.
    EXPECT_EQ(stateText,
              QByteArray("[State]\nLastRunTime=2024-03-05T06:31:00+01:00\nLastFiring=2024-03-05T06:31:00+01:00\nLastResult=0x00000003\n"));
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

// The program path and working folder are taken byte for byte; only the
// double quotes around them are syntax. A blank or tab at the end is part
// of the name: it never starts the program without it.
TEST_F(TaskRunnerTest, PathsAreTakenByteForByte)
{
    const QString blank = env.path(QStringLiteral("blank"));
    QDir().mkpath(blank);
    ASSERT_FALSE(testsupport::installStandin(blank, QStringLiteral("prog ")).isEmpty());
    struct Case
    {
        QString command, workDir;
        bool runs;  // the stand-in in blank; otherwise nothing of that name exists
    };
    const Case cases[] = {
        {program + QLatin1Char(' '), QString(), false},
        {program + QLatin1Char('\t'), QString(), false},
        {QLatin1Char('"') + program + QStringLiteral(" \""), QString(), false},
        {blank + QStringLiteral("/prog "), QString(), true},
        {QStringLiteral("  \"") + blank + QStringLiteral("/prog \"  "), blank, true},
        {program, folder + QLatin1Char(' '), false},
    };
    int i = 0;
    qsizetype blankRuns = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("P%1").arg(i++);
        addTask(name, c.command, QString(), QString(), c.workDir);
        const auto outcome = run(name);
        const QString what = c.command + QLatin1Char('|') + c.workDir;
        EXPECT_EQ(outcome, c.runs ? platform::TaskRunOutcome::Ran : platform::TaskRunOutcome::Failed)
            << what.toStdString() << ": " << reason.toStdString();
        blankRuns += c.runs ? 1 : 0;
        EXPECT_EQ(testsupport::readStandinRecord(blank).size(), blankRuns) << what.toStdString();
        EXPECT_TRUE(testsupport::readStandinRecord(folder).isEmpty()) << what.toStdString();
    }
}

TEST_F(TaskRunnerTest, TimeLimitEndsTheProgram)
{
    testsupport::writeStandinRules(folder, {QStringLiteral("delay=60000")});
    addTask(QStringLiteral("L"), program, QString(), QStringLiteral("<ExecutionTimeLimit>PT1S</ExecutionTimeLimit>"));
    EXPECT_EQ(run(QStringLiteral("L")), platform::TaskRunOutcome::Ran);
    EXPECT_EQ(state(QStringLiteral("L")).lastResult, 0x00041306u);
    EXPECT_EQ(reason, QStringLiteral("the task was ended at its time limit of 1 s"));
}

TEST_F(TaskRunnerTest, IgnoreNewLeavesARunningInstanceAlone)
{
    addTask(QStringLiteral("I"), program, QString(), QStringLiteral("<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"));
    const QString lock = platform::taskFileBase(QStringLiteral("\\I")) + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(run(QStringLiteral("I")), platform::TaskRunOutcome::NotStarted);
    EXPECT_EQ(reason, QStringLiteral("not started: an instance of the task is running"));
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
    EXPECT_EQ(run(QStringLiteral("D"), true), platform::TaskRunOutcome::NotStarted);
    context.userLoggedOn = [] { return true; };
    EXPECT_EQ(run(QStringLiteral("D"), true), platform::TaskRunOutcome::Ran);
    // The same occurrence does not run twice.
    now = QDateTime(QDate(2024, 3, 5), QTime(6, 37));
    EXPECT_EQ(run(QStringLiteral("D"), true), platform::TaskRunOutcome::NotDue);
    EXPECT_EQ(testsupport::readStandinRecord(folder).size(), 1);
    // Batteries keep it from starting.
    context.onBatteries = [] { return true; };
    EXPECT_EQ(run(QStringLiteral("D")), platform::TaskRunOutcome::NotStarted);
    EXPECT_EQ(reason, QStringLiteral("not started: the computer runs on batteries"));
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

// Registers a task whose one trigger is given, starting the stand-in.
void addTriggerTask(platform::FileTaskService &store, const QString &name, const QString &program,
                    const QString &trigger, const QString &settings = QString())
{
    const QString xml = QStringLiteral(
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers>%2</Triggers>"
        "<Settings>%3</Settings><Actions><Exec><Command>%1</Command></Exec></Actions></Task>")
                            .arg(program.toHtmlEscaped(), trigger, settings);
    QDomDocument doc;
    ASSERT_TRUE(platform::parseTaskXmlText(xml, doc));
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), name, doc, QString(), QString(), 3, nullptr), 0u);
}

TEST_F(TaskRunnerTest, StopAtDurationEnd)
{
    testsupport::writeStandinRules(folder, {QStringLiteral("delay=60000")});
    const QString repetition = QStringLiteral(
        "<CalendarTrigger><Repetition><Interval>PT1M</Interval><Duration>PT2M</Duration><StopAtDurationEnd>%1"
        "</StopAtDurationEnd></Repetition><StartBoundary>2024-03-01T06:30:00</StartBoundary>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>");
    addTriggerTask(store, QStringLiteral("Dur"), program, repetition.arg(QStringLiteral("true")));
    // Fired at 06:31, the repetition's window ends at 06:32:00.
    now = QDateTime(QDate(2024, 3, 5), QTime(6, 31, 58));
    context.killGraceMs = 1000;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(run(QStringLiteral("Dur"), true), platform::TaskRunOutcome::Ran) << reason.toStdString();
    EXPECT_GE(t.elapsed(), 2000);
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_EQ(state(QStringLiteral("Dur")).lastResult, 0x00041306u);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("the task was ended at the end of its repetition window, 2024-03-05T06:32:00")))
        << reason.toStdString();
    // Without StopAtDurationEnd the same run goes on to its end.
    testsupport::writeStandinRules(folder, {QStringLiteral("delay=3000")});
    addTriggerTask(store, QStringLiteral("Dur2"), program, repetition.arg(QStringLiteral("false")));
    EXPECT_EQ(run(QStringLiteral("Dur2"), true), platform::TaskRunOutcome::Ran) << reason.toStdString();
    EXPECT_EQ(state(QStringLiteral("Dur2")).lastResult, 0u);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("the task ran"))) << reason.toStdString();
}

// Firings at the edges of a repetition window that stops its runs, with a
// program that runs 3 s: each runs to its end or is not started at all,
// and the state and the reason say which.
TEST_F(TaskRunnerTest, AtTheEdgesOfTheWindowARunEndsOrDoesNotStart)
{
    testsupport::writeStandinRules(folder, {QStringLiteral("delay=3000")});
    const QString twoMinutes = QStringLiteral(
        "<CalendarTrigger><Repetition><Interval>PT1M</Interval><Duration>PT2M</Duration>"
        "<StopAtDurationEnd>true</StopAtDurationEnd></Repetition><StartBoundary>2024-03-01T06:30:00</StartBoundary>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>");
    const QString night = QStringLiteral(
        "<CalendarTrigger><Repetition><Interval>PT1H</Interval><Duration>PT3H</Duration>"
        "<StopAtDurationEnd>true</StopAtDurationEnd></Repetition><StartBoundary>2024-03-01T23:00:00</StartBoundary>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>");
    const QString makeUp = QStringLiteral("<StartWhenAvailable>true</StartWhenAvailable>");
    struct Case
    {
        const char *name;
        const QString &trigger;
        QString settings;
        QDateTime lastRun, now;
        platform::TaskRunOutcome outcome;
        const char *reason;
    };
    const auto on = [](int d, int h, int m, int s) { return QDateTime(QDate(2024, 3, d), QTime(h, m, s)); };
    const Case cases[] = {
        {"inside the window", twoMinutes, QString(), on(5, 6, 30, 2), on(5, 6, 31, 5), platform::TaskRunOutcome::Ran,
         "the task ran"},
        {"at the window's end", twoMinutes, QString(), on(5, 6, 31, 5), on(5, 6, 32, 0),
         platform::TaskRunOutcome::NotDue, "no trigger is due"},
        {"at the window's end, a firing missed", twoMinutes, QString(), on(5, 6, 30, 2), on(5, 6, 32, 0),
         platform::TaskRunOutcome::NotStarted, "not started: the repetition of the run due at 2024-03-05T06:31:00 ended"},
        {"one second before the end", twoMinutes, QString(), on(5, 6, 30, 2), on(5, 6, 31, 59),
         platform::TaskRunOutcome::NotStarted, "not started: the repetition of the run due at 2024-03-05T06:31:00 ended"},
        {"a late timer", twoMinutes, QString(), on(5, 6, 30, 2), on(5, 6, 32, 40), platform::TaskRunOutcome::NotStarted,
         "not started: the repetition of the run due at 2024-03-05T06:31:00 ended"},
        {"a late timer made up", twoMinutes, makeUp, on(5, 6, 30, 2), on(5, 6, 32, 40), platform::TaskRunOutcome::Ran,
         "the task ran"},
        {"a catch-up after midnight, window open", night, makeUp, on(4, 23, 0, 5), on(5, 1, 20, 0),
         platform::TaskRunOutcome::Ran, "the task ran"},
        {"a catch-up after midnight, window closed", night, makeUp, on(4, 23, 0, 5), on(5, 8, 10, 0),
         platform::TaskRunOutcome::Ran, "the task ran"},
        {"no catch-up without run when missed", night, QString(), on(4, 23, 0, 5), on(5, 8, 10, 0),
         platform::TaskRunOutcome::NotDue, "no trigger is due"},
    };
    int runs = 0, n = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("Edge%1").arg(n++);
        addTriggerTask(store, name, program, c.trigger, c.settings);
        const QString base = platform::taskFileBase(QLatin1Char('\\') + name);
        platform::TaskStateRecord before;
        before.lastRunTime = c.lastRun;
        // The firing that run was started for, a few seconds before it.
        before.lastFiring = QDateTime(c.lastRun.date(), QTime(c.lastRun.time().hour(), c.lastRun.time().minute()));
        before.lastResult = 0;
        ASSERT_TRUE(platform::writeTaskState(base, before));
        now = c.now;
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(run(name, true), c.outcome) << c.name << ": " << reason.toStdString();
        EXPECT_TRUE(reason.startsWith(QString::fromLatin1(c.reason))) << c.name << ": " << reason.toStdString();
        const platform::TaskStateRecord after = state(name);
        if (c.outcome == platform::TaskRunOutcome::Ran) {
            ++runs;
            EXPECT_GE(t.elapsed(), 3000) << c.name;
            EXPECT_EQ(after.lastResult, 0u) << c.name << " ran to its end";
            EXPECT_EQ(after.lastRunTime, c.now) << c.name;
        } else {
            EXPECT_EQ(after.lastRunTime, c.lastRun) << c.name << " was not started";
        }
        EXPECT_EQ(testsupport::readStandinRecord(folder).size(), runs) << c.name;
    }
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
    // How it ran goes to standard output (a timer's journal).
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("karvel-taskrun: \\P: the task ran ("));
    p.start(runner, {QStringLiteral("--timer"), QStringLiteral("\\Missing")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("Missing"));
    p.start(runner, QStringList());
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
}

// A task whose one-time trigger repeats every minute for two minutes and
// stops its runs at the end, so that (by the real clock) its window closes
// windowLeft seconds after the whole second now; the program is the
// stand-in in its own folder, running until it is ended.
QString addWindowTask(platform::FileTaskService &store, testsupport::TestEnvironment &env, const QString &name,
                      const QDateTime &now, int windowLeft, const QString &policy)
{
    const QString dir = env.path(name);
    QDir().mkpath(dir);
    const QString program = testsupport::installStandin(dir, QStringLiteral("prog"));
    testsupport::writeStandinRules(dir, {QStringLiteral("delay=60000")});
    const QString xml = QStringLiteral(
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers><TimeTrigger>"
        "<Repetition><Interval>PT1M</Interval><Duration>PT2M</Duration><StopAtDurationEnd>true</StopAtDurationEnd>"
        "</Repetition><StartBoundary>%1</StartBoundary></TimeTrigger></Triggers>"
        "<Principals><Principal id=\"Author\"><LogonType>S4U</LogonType></Principal></Principals>"
        "<Settings><MultipleInstancesPolicy>%3</MultipleInstancesPolicy>"
        "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
        "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries></Settings>"
        "<Actions><Exec><Command>%2</Command></Exec></Actions></Task>")
                            .arg(platform::formatXmlTime(now.addSecs(windowLeft - 120), false), program.toHtmlEscaped(), policy);
    QDomDocument doc;
    EXPECT_TRUE(platform::parseTaskXmlText(xml, doc));
    EXPECT_EQ(store.registerTask(QStringLiteral("\\"), name, doc, platform::ownUserName(), QString(), 2, nullptr), 0u);
    return dir;
}

// A second instance of a task, played by another process: it holds the
// task's lock for the given seconds and then ends by itself.
class LockHolder
{
public:
    LockHolder(const QString &taskName, int seconds)
    {
        const QString lock = platform::taskFileBase(QLatin1Char('\\') + taskName) + QStringLiteral(".lock");
        m_process.start(QStringLiteral("flock"), {QStringLiteral("-x"), lock, QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                  QStringLiteral("echo locked; sleep %1").arg(seconds)});
        m_locked = m_process.waitForReadyRead(30000) && m_process.readAll().startsWith("locked");
    }
    ~LockHolder() { m_process.waitForFinished(60000); }
    bool locked() const { return m_locked; }

private:
    QProcess m_process;
    bool m_locked = false;
};

// "karvel-taskrun --timer" with the real clock, three tasks at once: one
// whose window closes while it waits behind another instance (not started),
// one whose window stays open (started late, recorded and ended by the
// clock of its real start) and one that need not wait.
TEST_F(TaskRunnerTest, ARunThatWaitsIsJudgedByTheClockWhenItCanStart)
{
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    const QString closes = addWindowTask(store, env, QStringLiteral("Closes"), second, 3, QStringLiteral("StopExisting"));
    const QString late = addWindowTask(store, env, QStringLiteral("Late"), second, 10, QStringLiteral("Queue"));
    const QString guard = addWindowTask(store, env, QStringLiteral("Guard"), second, 6, QStringLiteral("Queue"));
    LockHolder closesHolder(QStringLiteral("Closes"), 5);
    LockHolder lateHolder(QStringLiteral("Late"), 3);
    ASSERT_TRUE(closesHolder.locked() && lateHolder.locked());
    const auto start = [](const QString &name) {
        auto p = std::make_unique<QProcess>();
        p->start(platform::taskRunnerProgram(), {QStringLiteral("--timer"), QLatin1Char('\\') + name});
        return p;
    };
    std::vector<std::unique_ptr<QProcess>> runners;
    for (const QString &name : {QStringLiteral("Closes"), QStringLiteral("Late"), QStringLiteral("Guard")})
        runners.push_back(start(name));
    QStringList out;
    QList<QDateTime> ended;
    for (const auto &p : runners) {
        EXPECT_TRUE(p->waitForFinished(60000));
        ended << QDateTime::currentDateTime();
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        out << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    }
    const auto at = [&](int s) { return second.addSecs(s).toString(Qt::ISODate); };

    // The window closed during the wait: nothing ran; the state records
    // the firing as served and refused (no run time), so a timer coming
    // for it again has nothing to do.
    EXPECT_EQ(out[0], QStringLiteral("karvel-taskrun: \\Closes: not started: the repetition of the run due at %1 ended at %2 "
                                     "while the run waited for the running instance")
                          .arg(at(-57), at(3)));
    EXPECT_TRUE(testsupport::readStandinRecord(closes).isEmpty());
    const platform::TaskStateRecord closesState = state(QStringLiteral("Closes"));
    EXPECT_FALSE(closesState.lastRunTime.isValid());
    EXPECT_EQ(closesState.lastFiring, second.addSecs(-57));
    EXPECT_EQ(closesState.lastResult, platform::TaskRunRefused);
    {
        QProcess again;
        again.start(platform::taskRunnerProgram(), {QStringLiteral("--timer"), QStringLiteral("\\Closes")});
        ASSERT_TRUE(again.waitForFinished(60000));
        EXPECT_EQ(again.exitCode(), 0);
        EXPECT_EQ(again.readAllStandardOutput(), QByteArray());
        EXPECT_TRUE(testsupport::readStandinRecord(closes).isEmpty());
    }

    // Started once the other instance let go, 3 s late: its last run time
    // is its real start, and it is ended at its window's end, not 3 s after.
    const auto lateRuns = testsupport::readStandinRecord(late);
    ASSERT_EQ(lateRuns.size(), 1);
    EXPECT_GE(lateRuns[0].started, second.addSecs(3));
    const platform::TaskStateRecord lateState = state(QStringLiteral("Late"));
    EXPECT_GE(lateState.lastRunTime, second.addSecs(3));
    EXPECT_LE(lateState.lastRunTime, lateRuns[0].started);
    EXPECT_EQ(lateState.lastResult, 0x00041306u);
    EXPECT_TRUE(out[1].startsWith(QStringLiteral("karvel-taskrun: \\Late: the task was ended at the end of its repetition "
                                                 "window, %1").arg(at(10))))
        << out[1].toStdString();
    EXPECT_LT(ended[1], second.addMSecs(12500)) << "ended at the window's end";

    // No wait: started at once, ended at its window's end.
    const auto guardRuns = testsupport::readStandinRecord(guard);
    ASSERT_EQ(guardRuns.size(), 1);
    EXPECT_LT(guardRuns[0].started, lateRuns[0].started);
    EXPECT_GE(state(QStringLiteral("Guard")).lastRunTime, second);
    EXPECT_LE(state(QStringLiteral("Guard")).lastRunTime, guardRuns[0].started);
    EXPECT_TRUE(out[2].contains(QStringLiteral("end of its repetition window, %1").arg(at(6)))) << out[2].toStdString();
}

// "karvel-taskrun --timer" with the real clock in a zone whose clocks went
// back twenty minutes ago (a rule made from today's date; its offsets have
// seconds, as some zones' do): a firing a minute ago, in the hour the
// clocks repeat, runs once however often its timer comes.
TEST_F(TaskRunnerTest, AFiringInTheRepeatedHourRunsOnce)
{
    const QDateTime nowUtc = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    const int standard = 11 * 3600 + 16;
    const QDateTime standardClock = nowUtc.addSecs(standard);
    const QDateTime endClock = nowUtc.addSecs(-20 * 60 + standard + 3600);  // the summer clock when it went back
    if (endClock.date().year() != standardClock.date().year())
        GTEST_SKIP() << "the rule cannot name a change of the clocks in last year";
    const int endDay = endClock.date().dayOfYear() - 1;
    const QByteArray rule = QStringLiteral("KST-11:00:16KDT-12:00:16,%1/02:00:00,%2/%3")
                                .arg((endDay + 183) % 365)
                                .arg(endDay)
                                .arg(endClock.time().toString(QStringLiteral("HH:mm:ss")))
                                .toLatin1();
    {
        testsupport::ScopedTimeZone zone(rule.constData());
        const QDateTime before = QDateTime::fromSecsSinceEpoch(nowUtc.toSecsSinceEpoch() - 3600);
        const QDateTime after = QDateTime::fromSecsSinceEpoch(nowUtc.toSecsSinceEpoch());
        ASSERT_EQ(after.offsetFromUtc(), standard) << rule.data();
        ASSERT_EQ(before.offsetFromUtc(), standard + 3600) << rule.data();
        ASSERT_EQ(before.time(), after.time()) << "now is in the repeated hour";
    }
    const QString dir = env.path(QStringLiteral("repeated"));
    QDir().mkpath(dir);
    const QString prog = testsupport::installStandin(dir, QStringLiteral("prog"));
    const QString xml = QStringLiteral(
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers><TimeTrigger>"
        "<Repetition><Interval>PT1H</Interval><Duration>P1D</Duration></Repetition><StartBoundary>%1</StartBoundary>"
        "</TimeTrigger></Triggers><Principals><Principal id=\"Author\"><LogonType>S4U</LogonType></Principal></Principals>"
        "<Settings><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries></Settings>"
        "<Actions><Exec><Command>%2</Command></Exec></Actions></Task>")
                            .arg(platform::formatXmlTime(standardClock.addSecs(-60), false), prog.toHtmlEscaped());
    QDomDocument doc;
    ASSERT_TRUE(platform::parseTaskXmlText(xml, doc));
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("R"), doc, platform::ownUserName(), QString(), 2, nullptr), 0u);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QString::fromLatin1(rule));
    QStringList out;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(platform::taskRunnerProgram(), {QStringLiteral("--timer"), QStringLiteral("\\R")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        out << QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    EXPECT_EQ(testsupport::readStandinRecord(dir).size(), 1) << out.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(out[0].startsWith(QStringLiteral("karvel-taskrun: \\R: the task ran ("))) << out[0].toStdString();
    EXPECT_EQ(out[1] + out[2], QString());
    EXPECT_EQ(state(QStringLiteral("R")).lastFiring, nowUtc.addSecs(-60))
        << testsupport::readFile(platform::taskFileBase(QStringLiteral("\\R")) + QStringLiteral(".state")).toStdString()
        << nowUtc.toString(Qt::ISODate).toStdString();
}

// "karvel-taskrun --timer" with the real clock, for a one-minute
// repetition with firings 57 s ago and in 3 s: the run for the first firing
// waits behind another instance until after the second; the timer for the
// second, coming after that run started, still runs it. A timer that comes
// again for a firing its own run served says nothing; one whose firing a
// later start covers (a state written before the firings served were kept)
// or whose task was disabled meanwhile says why.
TEST_F(TaskRunnerTest, AFiringThatPassedDuringAWaitIsStillServed)
{
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    const auto at = [&](int s) { return second.addSecs(s).toString(Qt::ISODate); };
    const QString queued = addWindowTask(store, env, QStringLiteral("Queued"), second, 63, QStringLiteral("Queue"));
    const QString old = addWindowTask(store, env, QStringLiteral("Old"), second, 63, QStringLiteral("Queue"));
    const QString off = addWindowTask(store, env, QStringLiteral("Off"), second, 63, QStringLiteral("Queue"));
    for (const QString &dir : {queued, old, off})
        ASSERT_TRUE(testsupport::writeStandinRules(dir, {QStringLiteral("delay=1000")}));
    const auto timer = [](const QString &name) {
        QProcess p;
        p.start(platform::taskRunnerProgram(), {QStringLiteral("--timer"), QLatin1Char('\\') + name});
        EXPECT_TRUE(p.waitForFinished(60000)) << name.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    {
        LockHolder holder(QStringLiteral("Queued"), 5);
        ASSERT_TRUE(holder.locked());
        const QString first = timer(QStringLiteral("Queued"));
        EXPECT_TRUE(first.startsWith(QStringLiteral("karvel-taskrun: \\Queued: the task ran ("))) << first.toStdString();
    }
    const auto queuedRuns = testsupport::readStandinRecord(queued);
    ASSERT_EQ(queuedRuns.size(), 1);
    ASSERT_GT(queuedRuns[0].started, second.addSecs(3)) << "the first run started after the second firing";
    platform::TaskStateRecord s = state(QStringLiteral("Queued"));
    EXPECT_GE(s.lastRunTime, second.addSecs(5));
    EXPECT_EQ(s.lastFiring, second.addSecs(-57));

    // The timer for the second firing, late.
    const QString second2 = timer(QStringLiteral("Queued"));
    EXPECT_TRUE(second2.startsWith(QStringLiteral("karvel-taskrun: \\Queued: the task ran ("))) << second2.toStdString();
    ASSERT_EQ(testsupport::readStandinRecord(queued).size(), 2);
    s = state(QStringLiteral("Queued"));
    EXPECT_EQ(s.lastFiring, second.addSecs(3));
    EXPECT_GT(s.lastRunTime, queuedRuns[0].started);

    // Served by its own run: nothing to run, nothing to say.
    EXPECT_EQ(timer(QStringLiteral("Queued")), QString());
    EXPECT_EQ(testsupport::readStandinRecord(queued).size(), 2);

    // A state as written before: its last start covers the second firing.
    const QString oldBase = platform::taskFileBase(QStringLiteral("\\Old"));
    platform::TaskStateRecord before;
    before.lastRunTime = second.addSecs(5);
    before.lastResult = 0;
    ASSERT_TRUE(platform::writeTaskState(oldBase, before));
    EXPECT_EQ(timer(QStringLiteral("Old")),
              QStringLiteral("karvel-taskrun: \\Old: not started: the run due at %1 counts as served by the run of %2").arg(at(3), at(5)));
    EXPECT_TRUE(testsupport::readStandinRecord(old).isEmpty());

    // Disabled after its timer fired.
    ASSERT_EQ(store.setTaskEnabled(QStringLiteral("\\Off"), false), 0u);
    EXPECT_EQ(timer(QStringLiteral("Off")), QStringLiteral("karvel-taskrun: \\Off: not started: the task is disabled"));
    EXPECT_TRUE(testsupport::readStandinRecord(off).isEmpty());
}


// "karvel-taskrun --timer" with the real clock for a firing 5 s ago, after
// the clock was set back: the last run recorded lies years ahead (as
// LastFiring, or as LastRunTime alone in a state written before LastFiring
// was kept). The firing runs, the runner says why the record did not hold
// it back, and the record is the firing served, so its timer coming again
// runs nothing.
TEST_F(TaskRunnerTest, ALastRunAheadOfTheClockHoldsBackNoFiring)
{
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    const struct
    {
        QString name;
        QByteArray state;
    } cases[] = {
        {QStringLiteral("Ahead"), "[State]\nLastRunTime=2099-01-01T00:00:00\nLastFiring=2099-01-01T00:00:00\nLastResult=0x00000000\n"},
        {QStringLiteral("OldAhead"), "[State]\nLastRunTime=2099-01-01T00:00:00\nLastResult=0x00000000\n"},
    };
    for (const auto &c : cases) {
        const QString dir = addWindowTask(store, env, c.name, second, 55, QStringLiteral("Queue"));
        ASSERT_TRUE(testsupport::writeStandinRules(dir, {QStringLiteral("delay=100")}));
        QFile f(platform::taskFileBase(QLatin1Char('\\') + c.name) + QStringLiteral(".state"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.state);
        f.close();
        const auto timer = [&] {
            QProcess p;
            p.start(platform::taskRunnerProgram(), {QStringLiteral("--timer"), QLatin1Char('\\') + c.name});
            EXPECT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        const QStringList out = timer();
        ASSERT_EQ(out.size(), 2) << c.name.toStdString() << ": " << out.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(out[0], QStringLiteral("karvel-taskrun: \\%1: the last run recorded, 2099-01-01T00:00:00, lies ahead of the "
                                         "clock, which was set back: it holds back no firing")
                              .arg(c.name));
        EXPECT_TRUE(out[1].startsWith(QStringLiteral("karvel-taskrun: \\%1: the task ran (").arg(c.name))) << out[1].toStdString();
        EXPECT_EQ(testsupport::readStandinRecord(dir).size(), 1) << c.name.toStdString();
        const platform::TaskStateRecord s = state(c.name);
        EXPECT_EQ(s.lastFiring, second.addSecs(-5)) << c.name.toStdString();
        EXPECT_GE(s.lastRunTime, second) << c.name.toStdString();
        EXPECT_LE(s.lastRunTime, QDateTime::currentDateTime()) << c.name.toStdString();
        EXPECT_EQ(s.lastResult, 0u) << c.name.toStdString();
        // Served now: nothing to run, nothing to say.
        EXPECT_EQ(timer(), QStringList()) << c.name.toStdString();
        EXPECT_EQ(testsupport::readStandinRecord(dir).size(), 1) << c.name.toStdString();
    }
}

// StopExisting with three runs of the real "karvel-taskrun" (in record
// mode, so a runner's signal to another, which it did not start, is
// written to actions.log, not sent), whose program ignores SIGTERM: A runs
// (a Run); B (its timer, for a firing after A began) stops A and waits; C
// (a Run) comes a second later and waits too. Whichever of B and C takes
// the lock once A ends, the newest request is the one that stops the
// other: C stops B when B runs, or B, finding the later run C started,
// does not start at all.
TEST_F(TaskRunnerTest, StopExistingStopsTheRunThatStartedWhileItWaited)
{
    const QString log = folder + QStringLiteral("/runs.log");
    const QString script = folder + QStringLiteral("/stubborn.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\ntrap '' TERM\necho \"start $$\" >> '%1'\nsleep 6\necho \"end $$\" >> '%1'\n")
                    .arg(log)
                    .toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // B's firing comes after A's Run was asked for, so A does not serve it.
    const QDateTime firing = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 3);
    const QString xml = QStringLiteral(
        "<Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers><TimeTrigger>"
        "<StartBoundary>%1</StartBoundary></TimeTrigger></Triggers>"
        "<Principals><Principal id=\"Author\"><LogonType>S4U</LogonType></Principal></Principals>"
        "<Settings><MultipleInstancesPolicy>StopExisting</MultipleInstancesPolicy>"
        "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
        "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries></Settings>"
        "<Actions><Exec><Command>%2</Command></Exec></Actions></Task>")
                            .arg(platform::formatXmlTime(firing, false), script.toHtmlEscaped());
    QDomDocument doc;
    ASSERT_TRUE(platform::parseTaskXmlText(xml, doc));
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("S"), doc, platform::ownUserName(), QString(), 2, nullptr), 0u);
    const auto lines = [&] {
        return QString::fromUtf8(testsupport::readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const auto start = [](const QStringList &args) {
        auto p = std::make_unique<QProcess>();
        p->start(platform::taskRunnerProgram(), args);
        return p;
    };
    auto a = start({QStringLiteral("\\S")});
    ASSERT_TRUE(waitFor([&] { return lines().size() == 1 && state(QStringLiteral("S")).pid > 0; }));
    ASSERT_TRUE(waitFor([&] { return QDateTime::currentDateTime() > firing.addMSecs(200); }));
    auto b = start({QStringLiteral("--timer"), QStringLiteral("\\S")});
    QThread::msleep(1000);
    auto c = start({QStringLiteral("\\S")});
    const qint64 pidA = a->processId(), pidB = b->processId(), pidC = c->processId();
    QStringList out;
    for (const auto &p : {a.get(), b.get(), c.get()}) {
        EXPECT_TRUE(p->waitForFinished(90000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        out << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    }
    const QString all = out.join(QLatin1Char('\n'));
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("karvel-taskrun: \\S: the task ran ("))) << all.toStdString();
    const QByteArray actions = testsupport::readFile(env.platformRoot() + QStringLiteral("/actions.log"));
    const auto stopped = [&](qint64 pid) { return actions.contains(QStringLiteral("target=-%1 signal=15").arg(pid).toUtf8()); };
    EXPECT_TRUE(stopped(pidA)) << actions.toStdString();
    const QString superseded = QStringLiteral("karvel-taskrun: \\S: not started: a later run of the task started while this one waited");
    if (out[1] == superseded) {
        EXPECT_EQ(lines().size(), 4) << "A's and C's runs only";
    } else {
        EXPECT_TRUE(out[1].startsWith(QStringLiteral("karvel-taskrun: \\S: the task ran ("))) << all.toStdString();
        EXPECT_TRUE(stopped(pidB)) << "C asks B to stop once B runs\n" << actions.toStdString() << all.toStdString();
    }
    EXPECT_FALSE(stopped(pidC)) << actions.toStdString();
    EXPECT_EQ(state(QStringLiteral("S")).pid, 0);
}

} // namespace
