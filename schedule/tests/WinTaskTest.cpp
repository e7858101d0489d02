// The connection to the scheduler store, its folders and registered tasks.

#include "schedule/WinTask.h"

#include "platform/AccountCheck.h"
#include "platform/LogonType.h"
#include "platform/TaskServiceDouble.h"
#include "platform/TaskStore.h"
#include "platform/TaskUnits.h"
#include "platform/TaskXml.h"
#include "testsupport/ScopedTimeZone.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Drives the task scheduler classes against a store kept as files below a test environment's
// platform root. The fixture connects once per test, dailyTask() builds a definition, and a test
// passes it to the folder from TaskFolder(), then compares what the folder reports with the XML,
// state and unit files behind it. Files changed behind the folder's back are picked up through
// Refresh(), and after SetPath() the folder has to be fetched again. One test talks to the file
// store directly, and the last one replaces the store with a recording double to make single
// operations fail.
class WinTaskStoreTest : public ::testing::Test
{
protected:
    // A fatal assertion here keeps the test body from running, so the tests can use scheduler and
    // its root folder without checking them again.
    void SetUp() override
    {
        ASSERT_EQ(ConnectTaskScheduler(scheduler), 0u);
        ASSERT_TRUE(scheduler);
        ASSERT_NE(scheduler->TaskFolder(), nullptr);
    }

    // A daily task that starts Program (default: true).
    std::unique_ptr<TWinTask> dailyTask(const QString &program = QStringLiteral("/usr/bin/true"))
    {
        auto task = scheduler->NewTask();
        task->SetUserId(QStringLiteral("host\\") + platform::ownUserName());
        task->SetLogonType(ltToken);
        task->SetUserData(QStringLiteral("Schedule-Weekly"));
        task->NewAction(taExec)->SetExecPath(program);
        TWinTaskTrigger *t = task->NewTrigger(ttDaily);
        t->SetStartTime(QDateTime(QDate(2024, 3, 1), QTime(6, 30)));
        return task;
    }

    // Reads the log of recorded system calls afresh at each use. The first tab-separated field of
    // a line is cut off and the rest kept with its tabs: "a\tloginctl\tenable-linger me" becomes
    // "loginctl\tenable-linger me".
    QStringList actions() const
    {
        QStringList lines;
        for (const QByteArray &l : testsupport::readFile(env.platformRoot() + QStringLiteral("/actions.log")).split('\n'))
            if (!l.isEmpty())
                lines << QString::fromUtf8(l).section(QLatin1Char('\t'), 1);
        return lines;
    }

    // Declared before scheduler because members are destroyed in reverse order: the connection
    // goes first, while the environment it works in still exists.
    testsupport::TestEnvironment env;
    std::unique_ptr<TWinTaskScheduler> scheduler;
};

TEST_F(WinTaskStoreTest, RootFolderAndEmptyLists)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    EXPECT_EQ(root->FolderName(), QString());
    EXPECT_EQ(root->FolderPath(), QStringLiteral("\\"));
    EXPECT_EQ(root->TaskCount(), 0);
    EXPECT_EQ(root->IndexOfTask(QStringLiteral("x")), -1);
    // No task has been registered at this point, so the directory comes from connecting or listing
    // alone.
    EXPECT_TRUE(QDir(env.platformRoot() + QStringLiteral("/tasks")).exists());
    // A second connection succeeds too.
    std::unique_ptr<TWinTaskScheduler> second;
    EXPECT_EQ(ConnectTaskScheduler(second), 0u);
}

TEST_F(WinTaskStoreTest, StoppedServiceRefusesTheConnection)
{
    // This replaces the whole ini file, so the setting that records actions has to be repeated
    // beside the stopped service. The fixture's own connection was made earlier, which is why a
    // second scheduler is needed to see the refusal.
    env.writeFile(QStringLiteral("platform/platform.ini"), "[Machine]\nActions=record\n[Scheduler]\nService=stopped\n");
    std::unique_ptr<TWinTaskScheduler> other;
    EXPECT_EQ(ConnectTaskScheduler(other), 0x80041315u);
    // A refused connection leaves the caller's pointer empty, so the return code and the pointer
    // agree.
    EXPECT_FALSE(other);
    EXPECT_FALSE(TWinTaskScheduler::IsRunning());
    EXPECT_EQ(GetServiceState(QString(), QStringLiteral("schedule")), 1);
    EXPECT_EQ(GetTaskSchedulerError(0x80041315u),
              QStringLiteral("Error on connecting to Windows Task Scheduler:\r\nThe Task Scheduler service is not running (0x80041315)"));
}

TEST_F(WinTaskStoreTest, RegisterFindDeleteWithoutRegardToCase)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    auto task = dailyTask();
    // The result is the index of the task in the folder, or -1 on failure. The user "x" is not the
    // current account, yet it is accepted because the task logs on with the interactive token.
    const int index = root->RegisterTask(QStringLiteral("Backup-docs"), task.get(), QStringLiteral("x"), QStringLiteral("y"));
    ASSERT_EQ(index, 0) << root->ErrorMessage().toStdString();
    EXPECT_EQ(root->IndexOfTask(QStringLiteral("backup-Docs")), 0);
    EXPECT_TRUE(QFile::exists(env.platformRoot() + QStringLiteral("/tasks/Backup-docs.xml")));
    // The principal was registered without the user name passed (interactive token).
    EXPECT_EQ(root->Tasks(0)->Definition()->UserId(), QStringLiteral("host\\") + platform::ownUserName());
    // Registering again under another case updates the same task.
    EXPECT_EQ(root->RegisterTask(QStringLiteral("BACKUP-DOCS"), task.get(), QString(), QString()), 0);
    EXPECT_EQ(root->TaskCount(), 1);
    // An update keeps the spelling of the first registration, in the name as well as in the path.
    EXPECT_EQ(root->Tasks(0)->TaskName(), QStringLiteral("Backup-docs"));
    EXPECT_EQ(root->Tasks(0)->Path(), QStringLiteral("\\Backup-docs"));

    TWinRegisteredTask *reg = root->Tasks(0);
    EXPECT_EQ(reg->Status(), tsReady);
    // A task that has not run yet carries this status code instead of 0, so 0 remains free to mean
    // a run that succeeded; the last run time is then an empty text.
    EXPECT_EQ(reg->LastResult(), 0x00041303u);
    EXPECT_EQ(reg->LastRunTimeAsString(), QString());
    EXPECT_TRUE(reg->NextRunTime().isValid());
    EXPECT_TRUE(reg->Xml().startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n")));
    // The change shows through the same object at once, without a refresh. Running a disabled task
    // raises an exception, whereas the folder's methods return a failure value and keep the error
    // code.
    reg->SetEnabled(false);
    EXPECT_EQ(reg->Status(), tsDisabled);
    EXPECT_FALSE(reg->Enabled());
    EXPECT_THROW(reg->Run(), EOleSysError);

    // Deleting an unknown name is reported through the return value and ErrorCode(), and the list
    // stays as it was.
    EXPECT_FALSE(root->DeleteTask(QStringLiteral("nothing")));
    EXPECT_EQ(root->ErrorCode(), 0x80070002u);
    EXPECT_EQ(root->TaskCount(), 1);
    EXPECT_TRUE(root->DeleteTask(QStringLiteral("backup-docs")));
    EXPECT_EQ(root->TaskCount(), 0);
    // The state file must go with the task, or a later task of the same name would inherit its
    // last run.
    EXPECT_FALSE(QFile::exists(env.platformRoot() + QStringLiteral("/tasks/Backup-docs.state")));
}

TEST_F(WinTaskStoreTest, RefusedNames)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    auto task = dailyTask();
    // A task name becomes a file name and the last part of a task path. The dots would name
    // directories, an empty name leaves nothing to address, and either slash would be read as a
    // folder separator.
    for (const QString &name : {QStringLiteral("."), QStringLiteral(".."), QString(), QStringLiteral("a\\b"),
                                QStringLiteral("a/b")}) {
        EXPECT_EQ(root->RegisterTask(name, task.get(), QString(), QString()), -1) << name.toStdString();
        EXPECT_EQ(root->ErrorCode(), 0x8007007Bu);
    }
}

TEST_F(WinTaskStoreTest, AccountsOfTasksThatRunWithoutLogon)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    QStringList checked;
    // Stands in for the system's password check while it is in scope. It notes each pair it is
    // asked about, so the test can tell a refusal by the check from one that came before it.
    platform::ScopedAccountCheck check([&](const QString &user, const QString &password) -> uint32_t {
        checked << user + QLatin1Char(':') + password;
        return password == QLatin1String("right") ? 0 : 1326;
    });
    // Points the lookup of lingering users into the test environment, so the settings of the
    // machine running the test do not matter. The override outlives the fixture, hence the reset
    // at the end of the test.
    platform::setLingerDirForTests(env.path(QStringLiteral("linger")));
    auto task = dailyTask();
    task->SetLogonType(ltPassword);
    const QString me = platform::ownUserName();

    // The password is one the check would accept, so the refusal must come from the account not
    // being the current one.
    EXPECT_EQ(root->RegisterTask(QStringLiteral("T"), task.get(), QStringLiteral("somebody-else"), QStringLiteral("right")), -1);
    EXPECT_EQ(root->ErrorCode(), 0x80070534u);
    EXPECT_EQ(root->RegisterTask(QStringLiteral("T"), task.get(), me, QStringLiteral("wrong")), -1);
    // The low 16 bits carry the system error inside the larger code: 0x8007052E & 0xFFFF is
    // 0x052E, which is 1326, the value the check returned.
    EXPECT_EQ(root->ErrorCode() & 0xFFFF, 1326u);
    EXPECT_EQ(root->TaskCount(), 0);
    EXPECT_EQ(root->RegisterTask(QStringLiteral("T"), task.get(), me, QStringLiteral("right")), 0);
    // Two entries for three attempts: the foreign account was turned away before its password was
    // looked at.
    EXPECT_EQ(checked, QStringList({me + QStringLiteral(":wrong"), me + QStringLiteral(":right")}));
    // The password is never stored.
    const QString xml = root->Tasks(0)->Xml();
    EXPECT_FALSE(xml.contains(QStringLiteral("right")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<LogonType>Password</LogonType>")));
    // A task that runs without a logon needs the user's services to keep running after logout, so
    // a successful registration must have asked for linger.
    EXPECT_TRUE(actions().contains(QStringLiteral("loginctl\tenable-linger ") + me));
    // S4U needs no password, but the current user.
    task->SetLogonType(ltS4U);
    EXPECT_EQ(root->RegisterTask(QStringLiteral("S"), task.get(), QStringLiteral("host\\other"), QString()), -1);
    EXPECT_EQ(root->ErrorCode(), 0x80070534u);
    platform::setLingerDirForTests(QString());
}

// A program path, argument or description is kept byte for byte or the
// registration is refused: a character XML cannot hold is never dropped.
TEST_F(WinTaskStoreTest, CharactersAreKeptOrTheTaskIsRefused)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    struct Case
    {
        const char *name;
        QString path, arguments, description;
        bool kept;
    };
    // In the first path the literal is split after \x1B because a following b would be read as
    // another hex digit. The kept case has to come last: all cases share one task name, and a task
    // stored earlier would still be found where a refused case expects none.
    const Case cases[] = {
        {"escape in the path", QStringLiteral("/opt/tools/a\x1B" "b"), QString(), QString(), false},
        {"control character in an argument", QStringLiteral("/usr/bin/true"), QStringLiteral("-x \x01"), QString(), false},
        {"U+FFFF in the description", QStringLiteral("/usr/bin/true"), QString(), QStringLiteral("a\uFFFFb"), false},
        {"half a surrogate pair", QStringLiteral("/usr/bin/") + QChar(0xD800), QString(), QString(), false},
        {"tab, DEL and a character beyond the BMP", QStringLiteral("/opt/tools/a\tb\x7F") + QString::fromUcs4(U"\U0001F600"),
         QStringLiteral("\"two words\"\tx"), QStringLiteral("line\r\nbreak"), true},
    };
    for (const Case &c : cases) {
        auto task = dailyTask(c.path);
        task->Actions(0)->SetExecArguments(c.arguments);
        task->SetDescription(c.description);
        const int index = root->RegisterTask(QStringLiteral("Chars"), task.get(), QString(), QString());
        if (!c.kept) {
            EXPECT_EQ(index, -1) << c.name;
            // The refusal covers the whole task; nothing is stored with the character left out.
            EXPECT_EQ(root->ErrorCode(), 0x8004131Au) << c.name;
            EXPECT_EQ(root->IndexOfTask(QStringLiteral("Chars")), -1) << c.name;
            continue;
        }
        ASSERT_GE(index, 0) << c.name << ": " << root->ErrorMessage().toStdString();
        // Reads back what was stored instead of the object passed in. The tab and the \r\n matter
        // here because an XML parser turns a plain \r\n in text into \n, so the pair survives only
        // if the writer protects it.
        TWinTask *stored = root->Tasks(index)->Definition();
        EXPECT_EQ(stored->Actions(0)->ExecPath(), c.path) << c.name;
        EXPECT_EQ(stored->Actions(0)->ExecArguments(), c.arguments) << c.name;
        EXPECT_EQ(stored->Description(), c.description) << c.name;
    }
}

// A definition near the size limit: no writer stores a file that no reader
// takes. A rewrite that would grow past the limit is refused and the file
// left as it was, whether it was registered or put there by hand.
TEST_F(WinTaskStoreTest, NoWriterStoresADefinitionPastTheLimit)
{
    platform::FileTaskService store;
    // Pads the description with an ASCII letter, so one more character adds one byte in UTF-8 and
    // two in UTF-16. That fixed step lets the test aim at an exact file size.
    const auto text = [](qsizetype pad) {
        return QStringLiteral("<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
                           "<RegistrationInfo><Description>%1</Description></RegistrationInfo>"
                           "<Actions><Exec><Command>/usr/bin/true</Command></Exec></Actions></Task>")
            .arg(QString(pad, QLatin1Char('x')));
    };
    // Goes through the parser that takes task XML text, so a pad the parser would not accept fails
    // here and not later as a puzzling store error.
    const auto definition = [&](qsizetype pad) {
        QDomDocument doc;
        EXPECT_TRUE(platform::parseTaskXmlText(text(pad), doc));
        return doc;
    };
    const auto fileOf = [&](const QString &name) { return env.platformRoot() + QStringLiteral("/tasks/") + name + QStringLiteral(".xml"); };
    // True if the store itself can load the definition, which is the property no write may break.
    const auto reads = [&](const QString &name) {
        QDomDocument doc;
        return store.taskDefinition(QLatin1Char('\\') + name, doc) == 0;
    };
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("A"), definition(1000), QString(), QString(), 3, nullptr), 0u);
    // The first registration measures the file with a pad of 1000; the remaining room is then
    // filled at two bytes per character. A file 600 bytes below the limit would get 300 more, a
    // pad of 1300.
    const qsizetype pad = 1000 + (platform::MaxTaskXmlBytes - QFileInfo(fileOf(QStringLiteral("A"))).size()) / 2;
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("A"), definition(pad), QString(), QString(), 3, nullptr), 0u);
    // Exactly at the limit is still allowed, for writing and for reading. The steps below depend
    // on this, since one more character must then be too much.
    ASSERT_EQ(QFileInfo(fileOf(QStringLiteral("A"))).size(), platform::MaxTaskXmlBytes);
    ASSERT_TRUE(reads(QStringLiteral("A")));

    // The path the store writes into the definition makes it one
    // character too large under a longer name.
    EXPECT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("AB"), definition(pad), QString(), QString(), 3, nullptr),
              0x8004131Au);
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("AB"))));

    // Disabling adds an element; a UTF-8 file put by hand is written back
    // as UTF-16, twice its size.
    const QByteArray utf8 = text(150000).toUtf8();
    // More than half the limit in UTF-8 means more than the limit once rewritten in UTF-16,
    // although the file as it lies there can be read.
    ASSERT_GT(utf8.size(), platform::MaxTaskXmlBytes / 2);
    env.writeFile(QStringLiteral("platform/tasks/U.xml"), utf8);
    ASSERT_TRUE(reads(QStringLiteral("U")));
    // The two files fail for different reasons: A has no room for another element, U outgrows the
    // limit through the change of encoding.
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("U")}) {
        const QByteArray before = testsupport::readFile(fileOf(name));
        EXPECT_EQ(store.setTaskEnabled(QLatin1Char('\\') + name, false), 0x8004131Au) << name.toStdString();
        // Comparing bytes shows that the size is checked before the old file is touched; a
        // truncated or half-written file would differ.
        EXPECT_EQ(testsupport::readFile(fileOf(name)), before) << name.toStdString();
        EXPECT_TRUE(reads(name)) << name.toStdString();
    }
}

// A task that runs whether the user is logged on or not needs linger; when
// the request is refused, the registration is undone: a new task is gone
// with its units, a task registered again keeps its old definition.
TEST_F(WinTaskStoreTest, ARefusedLingerRequestRollsTheRegistrationBack)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    platform::setLingerDirForTests(env.path(QStringLiteral("linger")));
    auto plain = dailyTask();
    // This task uses the interactive token and needs no linger, so it registers normally and
    // leaves a definition and units to compare with later.
    ASSERT_EQ(root->RegisterTask(QStringLiteral("Kept"), plain.get(), QString(), QString()), 0);
    const QString stored = env.platformRoot() + QStringLiteral("/tasks/Kept.xml");
    const QByteArray before = testsupport::readFile(stored);
    const QString unitDir = platform::userUnitDir();
    const QStringList unitsBefore = QDir(unitDir).entryList(QDir::Files, QDir::Name);
    // Without this check the comparison at the end could pass with two empty lists and prove
    // nothing.
    ASSERT_FALSE(unitsBefore.isEmpty());
    // The request cannot be made: the record of the call cannot be written.
    QFile::remove(env.platformRoot() + QStringLiteral("/actions.log"));
    // A directory in place of the log makes opening it for writing fail. The file has to be
    // removed first because a directory cannot be created under a name already taken.
    ASSERT_TRUE(QDir().mkpath(env.platformRoot() + QStringLiteral("/actions.log")));

    auto s4u = dailyTask();
    s4u->SetLogonType(ltS4U);
    // The new description makes the two definitions differ, so a rollback that left the new one in
    // place would show up in the byte comparison.
    s4u->SetDescription(QStringLiteral("changed"));
    EXPECT_EQ(root->RegisterTask(QStringLiteral("New"), s4u.get(), platform::ownUserName(), QString()), -1);
    EXPECT_EQ(root->ErrorCode(), 0x80070522u);
    EXPECT_EQ(root->IndexOfTask(QStringLiteral("New")), -1);
    EXPECT_FALSE(QFile::exists(env.platformRoot() + QStringLiteral("/tasks/New.xml")));
    EXPECT_FALSE(QFile::exists(env.platformRoot() + QStringLiteral("/tasks/New.state")));

    // The same failure on an existing task must restore it instead of deleting it: the definition
    // is byte for byte the old one and the set of unit files is unchanged.
    EXPECT_EQ(root->RegisterTask(QStringLiteral("Kept"), s4u.get(), platform::ownUserName(), QString()), -1);
    EXPECT_EQ(root->ErrorCode(), 0x80070522u);
    EXPECT_EQ(testsupport::readFile(stored), before);
    EXPECT_EQ(QDir(unitDir).entryList(QDir::Files, QDir::Name), unitsBefore);
    platform::setLingerDirForTests(QString());
}

TEST_F(WinTaskStoreTest, MissingFolderIsEmptyAndShowsTheError)
{
    // Setting a path that does not exist still yields a folder object. Callers can go on listing
    // it and find the reason in ErrorCode().
    scheduler->SetPath(QStringLiteral("\\Nowhere"));
    TWinTaskFolder *folder = scheduler->TaskFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->TaskCount(), 0);
    EXPECT_EQ(folder->ErrorCode(), 0x80070003u);
    EXPECT_FALSE(folder->ErrorMessage().isEmpty());
    scheduler->SetPath(QStringLiteral("\\"));
    // The folder is fetched again because the path changed; the error of the missing folder does
    // not carry over.
    EXPECT_EQ(scheduler->TaskFolder()->ErrorCode(), 0u);
}

TEST_F(WinTaskStoreTest, ABrokenDefinitionHidesNoOtherTask)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    auto task = dailyTask();
    ASSERT_EQ(root->RegisterTask(QStringLiteral("A"), task.get(), QString(), QString()), 0);
    ASSERT_EQ(root->RegisterTask(QStringLiteral("B"), task.get(), QString(), QString()), 1);
    ASSERT_EQ(root->RegisterTask(QStringLiteral("C"), task.get(), QString(), QString()), 2);
    // B's definition is broken: it is listed as such, C after it as well.
    env.writeFile(QStringLiteral("platform/tasks/B.xml"), "<Task><broken");
    // One unreadable definition does not make the refresh fail; the fault is kept with the task it
    // belongs to.
    EXPECT_EQ(root->Refresh(), 0u);
    EXPECT_EQ(root->TaskCount(), 3);
    EXPECT_TRUE(root->Tasks(1)->IsBroken());
    EXPECT_FALSE(root->Tasks(2)->IsBroken());
    // One past the last index gives a null pointer, not an exception.
    EXPECT_EQ(root->Tasks(3), nullptr);
}

TEST_F(WinTaskStoreTest, AFileNamedWithABackslashIsListedAndCanBeDeleted)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    auto task = dailyTask();
    // A real task at the path the hand-put name reads as, beside it.
    ASSERT_EQ(root->CreateFolder(QStringLiteral("Sub")), 0);
    scheduler->SetPath(QStringLiteral("\\Sub"));
    ASSERT_EQ(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Task"), task.get(), QString(), QString()), 0);
    scheduler->SetPath(QStringLiteral("\\"));
    root = scheduler->TaskFolder();
    ASSERT_EQ(root->RegisterTask(QStringLiteral("Good"), task.get(), QString(), QString()), 0);
    const QByteArray good = testsupport::readFile(env.platformRoot() + QStringLiteral("/tasks/Good.xml"));
    // The content is a valid definition taken from a working task, so the name alone can be the
    // reason why these entries are reported as broken.
    env.writeFile(QStringLiteral("platform/tasks/Sub\\Task.xml"), good);
    env.writeFile(QStringLiteral("platform/tasks/Back\\slash.xml"), good);
    ASSERT_EQ(root->Refresh(), 0u);
    // Good and the two files put there by hand; Sub is a folder and does not count as a task.
    ASSERT_EQ(root->TaskCount(), 3);
    for (const QString &name : {QStringLiteral("Back\\slash"), QStringLiteral("Sub\\Task")}) {
        const int i = root->IndexOfTask(name);
        ASSERT_GE(i, 0) << name.toStdString();
        TWinRegisteredTask *t = root->Tasks(i);
        EXPECT_EQ(t->TaskName(), name);
        EXPECT_TRUE(t->IsBroken());
        EXPECT_EQ(t->StatusAsString(), QStringLiteral("Could not be read"));
        // The same code that RegisterTask gives for a name with a backslash, shown here as the
        // task's last result.
        EXPECT_EQ(t->LastResult(), 0x8007007Bu);
        EXPECT_THROW(t->Run(), EOleSysError);
    }
    // No unit fires them, not even as the task their path reads as.
    EXPECT_EQ(QDir(platform::userUnitDir()).entryList({QStringLiteral("*.timer")}, QDir::Files),
              QStringList({QStringLiteral("karvel-task-Good.timer"), QStringLiteral("karvel-task-Sub-Task.timer")}));
    // Deleting one removes that file only: the real \Sub\Task stays.
    EXPECT_TRUE(root->DeleteTask(QStringLiteral("sub\\task")));
    EXPECT_TRUE(root->DeleteTask(QStringLiteral("Back\\slash")));
    EXPECT_EQ(root->TaskCount(), 1);
    EXPECT_FALSE(QFile::exists(env.platformRoot() + QStringLiteral("/tasks/Sub\\Task.xml")));
    EXPECT_TRUE(QFile::exists(env.platformRoot() + QStringLiteral("/tasks/Sub/Task.xml")));
}

TEST_F(WinTaskStoreTest, NumberOfMissedRunsOfATaskThatMakesThemUp)
{
    // A fixed zone without daylight saving keeps the days at 24 hours, so adding days and seconds
    // lands on the expected side of the start time.
    testsupport::ScopedTimeZone utc("UTC");
    TWinTaskFolder *root = scheduler->TaskFolder();
    // Daily an hour before now; last run three days ago, a little later.
    const QDateTime now = QDateTime::currentDateTime();
    const QTime clock = now.addSecs(-3600).time();
    auto task = dailyTask();
    // Seconds are dropped so the trigger starts on a full minute. At 10:15 the start time is
    // 09:15, an hour or slightly more before now.
    task->Triggers(0)->SetStartTime(QDateTime(QDate(2024, 3, 1), QTime(clock.hour(), clock.minute())));
    ASSERT_EQ(root->RegisterTask(QStringLiteral("Plain"), task.get(), QString(), QString()), 0);
    // Both tasks come from one definition object, so the order matters: Plain is registered before
    // the setting is turned on.
    task->Settings().SetRunIfMissed(true);
    ASSERT_EQ(root->RegisterTask(QStringLiteral("Makes up"), task.get(), QString(), QString()), 0);
    for (const char *name : {"Makes up", "Plain"}) {
        platform::TaskStateRecord state;
        // Written directly, as if a run had taken place. At 10:15 this is 08:15 three days ago, an
        // hour before that day's 09:15 start, so that start counts as missed too.
        state.lastRunTime = now.addDays(-3).addSecs(-7200);
        state.lastResult = 0;
        ASSERT_TRUE(platform::writeTaskState(env.platformRoot() + QStringLiteral("/tasks/") + QLatin1String(name), state));
    }
    // Three days ago, two days ago, yesterday and an hour ago.
    EXPECT_EQ(root->Tasks(root->IndexOfTask(QStringLiteral("Makes up")))->NumberOfMissedRuns(), 4);
    // The same schedule and the same last run, but a task that does not make up its runs reports
    // none as missed.
    EXPECT_EQ(root->Tasks(root->IndexOfTask(QStringLiteral("Plain")))->NumberOfMissedRuns(), 0);
    // Disabled, it misses nothing.
    root->Tasks(root->IndexOfTask(QStringLiteral("Makes up")))->SetEnabled(false);
    EXPECT_EQ(root->Tasks(root->IndexOfTask(QStringLiteral("Makes up")))->NumberOfMissedRuns(), 0);
}

TEST_F(WinTaskStoreTest, ATaskDeletedMeanwhileRaises)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    auto task = dailyTask();
    ASSERT_EQ(root->RegisterTask(QStringLiteral("Gone"), task.get(), QString(), QString()), 0);
    // The folder is not refreshed, so it still lists the task. Status() consults the store and
    // raises when the definition is gone, instead of giving an outdated answer.
    QFile::remove(env.platformRoot() + QStringLiteral("/tasks/Gone.xml"));
    EXPECT_THROW(root->Tasks(0)->Status(), EOleSysError);
}

TEST_F(WinTaskStoreTest, SubFolders)
{
    TWinTaskFolder *root = scheduler->TaskFolder();
    EXPECT_EQ(root->CreateFolder(QStringLiteral("Karvel")), 0);
    // Folder names are compared without regard to case, as task names are, so this counts as
    // existing already.
    EXPECT_EQ(root->CreateFolder(QStringLiteral("karvel")), -1);
    EXPECT_EQ(root->IndexOfFolder(QStringLiteral("KARVEL")), 0);
    EXPECT_EQ(root->Folders(0)->Path(), QStringLiteral("\\Karvel"));
    scheduler->SetPath(QStringLiteral("\\karvel"));
    // The path was set in lower case, but the folder reports its name in the spelling it was
    // created with.
    EXPECT_EQ(scheduler->TaskFolder()->FolderName(), QStringLiteral("Karvel"));
    auto task = dailyTask();
    EXPECT_EQ(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Inner"), task.get(), QString(), QString()), 0);
    EXPECT_EQ(scheduler->TaskFolder()->Tasks(0)->Path(), QStringLiteral("\\Karvel\\Inner"));
    scheduler->SetPath(QStringLiteral("\\"));
    // A folder that still holds a task is not deleted, so its content cannot vanish along with it.
    EXPECT_FALSE(scheduler->TaskFolder()->DeleteFolder(QStringLiteral("Karvel")));
    EXPECT_EQ(scheduler->TaskFolder()->ErrorCode(), 0x80070091u);
}

TEST_F(WinTaskStoreTest, ReadsAUtf8Definition)
{
    env.writeFile(QStringLiteral("platform/tasks/Hand.xml"),
                  testsupport::readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/exported-utf8.xml")));
    // The file was added after the connection, so it is not seen until the scheduler reads the
    // store again.
    ASSERT_EQ(scheduler->Refresh(), 0u);
    TWinTaskFolder *root = scheduler->TaskFolder();
    ASSERT_EQ(root->TaskCount(), 1);
    EXPECT_EQ(root->Tasks(0)->Definition()->TriggerCount(), 2);
    EXPECT_EQ(root->Tasks(0)->IndexOfApp(QStringLiteral("true")), 1);
}

} // namespace

namespace {

TEST(WinTaskServiceErrorsTest, FailuresOfTheServiceReachTheFolderAndTheCaller)
{
    testsupport::TestEnvironment env;
    // Shared between the test and the scope that installs it, so the test can order failures and
    // read the calls. It has to be installed before connecting, and since locals are destroyed in
    // reverse, the scheduler is gone before the double is taken out.
    auto service = std::make_shared<platform::RecordingTaskService>();
    platform::ScopedTaskService scoped(service);
    std::unique_ptr<TWinTaskScheduler> scheduler;
    ASSERT_EQ(ConnectTaskScheduler(scheduler), 0u);
    TWinTaskFolder *root = scheduler->TaskFolder();
    auto task = scheduler->NewTask();
    task->NewAction(taExec)->SetExecPath(QStringLiteral("/usr/bin/true"));
    ASSERT_EQ(root->RegisterTask(QStringLiteral("A"), task.get(), QString(), QString()), 0);

    service->failWith(QStringLiteral("register"), 0x80070005u);
    EXPECT_EQ(root->RegisterTask(QStringLiteral("B"), task.get(), QString(), QString()), -1);
    EXPECT_EQ(root->ErrorCode(), 0x80070005u);
    EXPECT_EQ(root->ErrorMessage(), QStringLiteral("Access is denied (0x80070005)"));
    // A registration the service refused adds no entry to the folder's list.
    EXPECT_EQ(root->TaskCount(), 1);
    // The next operation starts without the old error.
    service->clearFailures();
    EXPECT_TRUE(root->DeleteTask(QStringLiteral("A")));
    EXPECT_EQ(root->ErrorCode(), 0u);
    EXPECT_EQ(root->ErrorMessage(), QString());

    ASSERT_EQ(root->RegisterTask(QStringLiteral("C"), task.get(), QString(), QString()), 0);
    service->failWith(QStringLiteral("run"), 0x80041326u);
    // Caught by hand because the code and text of the exception are checked as well as its type.
    try {
        root->Tasks(0)->Run();
        ADD_FAILURE() << "Run did not raise";
    } catch (const EOleSysError &e) {
        EXPECT_EQ(e.ErrorCode(), 0x80041326u);
        EXPECT_EQ(e.message(), QStringLiteral("The task is disabled (0x80041326)"));
    }
    service->failWith(QStringLiteral("listTasks"), 0x80070005u);
    // The error is returned, and the folder is still there but empty, although C is registered: a
    // failed listing does not leave the old tasks on show.
    EXPECT_EQ(scheduler->Refresh(), 0x80070005u);
    ASSERT_NE(scheduler->TaskFolder(), nullptr);
    EXPECT_EQ(scheduler->TaskFolder()->TaskCount(), 0);
    // The double notes a call even when it is told to fail it, so this proves that the refused
    // registration did reach the service.
    EXPECT_TRUE(service->calls().contains(QStringLiteral("register \\B")));
    EXPECT_TRUE(service->calls().contains(QStringLiteral("run \\C")));
}

} // namespace
