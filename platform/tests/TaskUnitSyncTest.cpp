// The unit files of odd task names and paths, a sync that meets a unit it
// cannot write, logon triggers through autostart entries, and the runner
// started at logon.

#include "platform/LogonType.h"
#include "platform/ShellLinks.h"
#include "platform/TaskStore.h"
#include "platform/TaskUnits.h"
#include "platform/TaskXml.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString Weekly = QStringLiteral(
    "<CalendarTrigger><StartBoundary>2024-03-01T06:30:00</StartBoundary><ScheduleByWeek><DaysOfWeek><Monday />"
    "</DaysOfWeek><WeeksInterval>1</WeeksInterval></ScheduleByWeek></CalendarTrigger>");

QDomDocument definition(const QString &trigger, const QString &command = QStringLiteral("/usr/bin/true"),
                        const QString &arguments = QString())
{
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
        "<Triggers>%1</Triggers><Principals><Principal id=\"Author\"><LogonType>InteractiveToken</LogonType></Principal></Principals>"
        "<Settings><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries></Settings>"
        "<Actions Context=\"Author\"><Exec><Command>%2</Command><Arguments>%3</Arguments></Exec></Actions></Task>")
                            .arg(trigger, command.toHtmlEscaped(), arguments.toHtmlEscaped());
    QDomDocument doc;
    EXPECT_TRUE(platform::parseTaskXmlText(xml, doc));
    return doc;
}

// The keys a unit or autostart entry of ours may hold: anything else came
// from a task's path.
void expectOnlyOurLines(const QString &text, const QString &what)
{
    static const QRegularExpression line(QStringLiteral(
        "^(|\\[(Unit|Service|Timer|Install|Desktop Entry)\\]|(Description|X-Karvel-Task|Type|Environment|ExecStart|"
        "OnCalendar|AccuracySec|RandomizedDelaySec|Persistent|WakeSystem|WantedBy|Name|Comment|Exec|NoDisplay|X-Karvel-Target|"
        "X-Karvel-Arguments)=.*)$"));
    for (const QString &l : text.split(QLatin1Char('\n')))
        EXPECT_TRUE(line.match(l).hasMatch()) << what.toStdString() << ": " << l.toStdString();
}

class TaskUnitSyncTest : public ::testing::Test
{
protected:
    uint32_t add(const QString &name, const QString &trigger = Weekly)
    {
        return store.registerTask(QStringLiteral("\\"), name, definition(trigger), QString(), QString(), 3, nullptr);
    }
    QStringList actions() const { return env.recordedActions(); }
    void clearActions() { QFile::remove(env.platformRoot() + QStringLiteral("/actions.log")); }
    QString unitDir() const { return env.path(QStringLiteral("home/.config/systemd/user")); }

    testsupport::TestEnvironment env;
    platform::FileTaskService store;
};

TEST_F(TaskUnitSyncTest, LongNamesGetShortUnitNamesThatTheSyncFindsAgain)
{
    // 186 characters with blanks: every blank is four bytes once escaped.
    QString name;
    while (name.size() < 186)
        name += QStringLiteral("Backup of my documents ");
    name = name.left(186).trimmed() + QLatin1Char('x');
    ASSERT_EQ(add(name), 0u);
    const QString base = platform::taskUnitBaseName(QLatin1Char('\\') + name);
    EXPECT_LE((base + QStringLiteral(".service")).toUtf8().size(), 255);
    EXPECT_TRUE(base.startsWith(QStringLiteral("karvel-task-Backup\\x20of\\x20my")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("-[0-9a-f]{16}$")).match(base).hasMatch()) << base.toStdString();
    const QString service = QString::fromUtf8(testsupport::readFile(unitDir() + QLatin1Char('/') + base + QStringLiteral(".service")));
    EXPECT_TRUE(service.contains(QStringLiteral("ExecStart=\"") + platform::taskRunnerProgram() + QStringLiteral("\" --timer \"\\\\")
                                 + name + QLatin1Char('"')));
    EXPECT_TRUE(service.contains(QStringLiteral("X-Karvel-Task=\\") + name + QLatin1Char('\n')));
    EXPECT_TRUE(QFile::exists(unitDir() + QLatin1Char('/') + base + QStringLiteral(".timer")));
    EXPECT_TRUE(actions().contains(QStringLiteral("systemctl\t--user enable --now ") + base + QStringLiteral(".timer")));
    // Names of the same start differ by their hash; a sync writes nothing anew.
    EXPECT_NE(platform::taskUnitBaseName(QLatin1Char('\\') + name + QLatin1Char('2')), base);
    platform::TaskSyncReport report;
    EXPECT_EQ(platform::syncTaskUnits(&report), 0u);
    EXPECT_TRUE(report.written.isEmpty());
    EXPECT_TRUE(report.removed.isEmpty());
    // A name that fits keeps its plain form; a cut never splits an escape.
    EXPECT_EQ(platform::taskUnitBaseName(QStringLiteral("\\Short")), QStringLiteral("karvel-task-Short"));
    for (int n = 200; n < 260; ++n) {
        const QString b = platform::taskUnitBaseName(QStringLiteral("\\") + QString(n, QLatin1Char('a')) + QStringLiteral("   "));
        EXPECT_LE(b.size(), 247);
        EXPECT_FALSE(QRegularExpression(QStringLiteral("\\\\(x.?)?-")).match(b).hasMatch()) << b.toStdString();
    }
}

TEST_F(TaskUnitSyncTest, AUnitThatCannotBeWrittenFailsOnlyItsTask)
{
    ASSERT_EQ(add(QStringLiteral("A")), 0u);
    clearActions();
    // Something else holds the timer's file name of B.
    ASSERT_TRUE(QDir().mkpath(unitDir() + QStringLiteral("/karvel-task-B.timer")));
    const uint32_t hr = add(QStringLiteral("B"));
    EXPECT_TRUE(platform::failed(hr)) << std::hex << hr;
    // Rolled back: no task, no half of its units.
    EXPECT_FALSE(QFile::exists(env.platformRoot() + QStringLiteral("/tasks/B.xml")));
    EXPECT_FALSE(QFile::exists(unitDir() + QStringLiteral("/karvel-task-B.service")));
    EXPECT_TRUE(QFile::exists(unitDir() + QStringLiteral("/karvel-task-A.timer")));

    // B put into the store by hand: the sync goes on past it and reloads once.
    QFile::copy(env.platformRoot() + QStringLiteral("/tasks/A.xml"), env.platformRoot() + QStringLiteral("/tasks/B.xml"));
    QFile::copy(env.platformRoot() + QStringLiteral("/tasks/A.xml"), env.platformRoot() + QStringLiteral("/tasks/C.xml"));
    clearActions();
    platform::TaskSyncReport report;
    const uint32_t synced = platform::syncTaskUnits(&report);
    EXPECT_EQ(report.failed.keys(), QStringList{QStringLiteral("\\B")});
    EXPECT_EQ(synced, report.failed.value(QStringLiteral("\\B")));
    EXPECT_TRUE(QFile::exists(unitDir() + QStringLiteral("/karvel-task-C.timer")));
    EXPECT_FALSE(QFile::exists(unitDir() + QStringLiteral("/karvel-task-B.service")));
    EXPECT_EQ(actions().count(QStringLiteral("systemctl\t--user daemon-reload")), 1);
    EXPECT_TRUE(actions().contains(QStringLiteral("systemctl\t--user enable --now karvel-task-C.timer")));
    // Once the name is free again, B gets its timer.
    ASSERT_TRUE(QDir(unitDir() + QStringLiteral("/karvel-task-B.timer")).removeRecursively());
    EXPECT_EQ(platform::syncTaskUnits(), 0u);
    EXPECT_TRUE(QFile::exists(unitDir() + QStringLiteral("/karvel-task-B.timer")));
}

TEST_F(TaskUnitSyncTest, LineBreaksInAPathNeverReachAUnitAsLines)
{
    // A file put into the store by hand, named to inject a line.
    const QString evil = QStringLiteral("Backup\n[Service]\nExecStartPre=sh -c \"echo injected\"");
    ASSERT_EQ(add(QStringLiteral("Good")), 0u);
    QFile::copy(env.platformRoot() + QStringLiteral("/tasks/Good.xml"),
                env.platformRoot() + QStringLiteral("/tasks/") + evil + QStringLiteral(".xml"));
    platform::TaskSyncReport report;
    platform::syncTaskUnits(&report);
    EXPECT_EQ(report.failed.value(QLatin1Char('\\') + evil), 0x8007007Bu);
    const QStringList units = QDir(unitDir()).entryList(QDir::Files);
    EXPECT_EQ(units, QStringList({QStringLiteral("karvel-task-Good.service"), QStringLiteral("karvel-task-Good.timer")}));
    for (const QString &u : units)
        EXPECT_FALSE(testsupport::readFile(unitDir() + QLatin1Char('/') + u).contains("injected"));
    // The store does not run or read it either.
    QDomDocument doc;
    EXPECT_EQ(store.taskDefinition(QLatin1Char('\\') + evil, doc), 0x8007007Bu);
    // A path with a control character gets no units at all; whatever else
    // a path holds, the unit text stays ours, line by line.
    const platform::TaskRunSpec spec = platform::taskRunSpec(definition(Weekly + QStringLiteral("<LogonTrigger />")));
    for (const QString &path : {QLatin1Char('\\') + evil, QStringLiteral("\\a\rb"), QStringLiteral("\\\x7f\t\x01"),
                                QStringLiteral("\\Backup\x7f")})
        EXPECT_TRUE(platform::taskUnitFiles(path, spec, QStringLiteral("/r"), QStringLiteral("anna")).isEmpty());
    for (const QString &path : {QStringLiteral("\\a%b$c\"d\\"), QStringLiteral("\\ ; ExecStartPre=x \u2028y\u0085z"),
                                QStringLiteral("\\Sub\\[Service]")}) {
        const auto files = platform::taskUnitFiles(path, spec, QStringLiteral("/opt/k\nx/karvel-taskrun"), QStringLiteral("anna"));
        ASSERT_EQ(files.size(), 3);
        for (const platform::TaskUnitFile &f : files)
            expectOnlyOurLines(f.text, f.name);
    }
    EXPECT_EQ(platform::systemdQuote(QStringLiteral("a\nb\x7f")), QStringLiteral("\"a\\x0ab\\x7f\""));
}

TEST_F(TaskUnitSyncTest, LogonTriggersGetAnAutostartEntry)
{
    const QString logon = QStringLiteral("<LogonTrigger><Delay>PT30S</Delay></LogonTrigger>");
    ASSERT_EQ(add(QStringLiteral("At logon"), logon), 0u);
    const QString entry = env.path(QStringLiteral("home/.config/autostart/karvel-task-At\\x20logon.desktop"));
    platform::ShellLink link;
    ASSERT_TRUE(platform::parseDesktopEntry(testsupport::readFile(entry), link));
    EXPECT_EQ(link.target, platform::taskRunnerProgram());
    EXPECT_EQ(platform::splitArguments(link.arguments), QStringList({QStringLiteral("--logon"), QStringLiteral("\\At logon")}));
    // The desktop reads the Exec line to the same arguments.
    const QString text = QString::fromUtf8(testsupport::readFile(entry));
    QString exec = text.section(QStringLiteral("\nExec="), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(platform::parseExecLine(exec.replace(QStringLiteral("\\\\"), QStringLiteral("\\"))),
              QStringList({platform::taskRunnerProgram(), QStringLiteral("--logon"), QStringLiteral("\\At logon")}));
    // Nothing else: no timer fires it when the manager starts.
    EXPECT_TRUE(QDir(unitDir()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(actions().isEmpty());
    uint32_t delay = 0;
    const platform::TaskRunSpec spec = platform::taskRunSpec(definition(logon));
    EXPECT_TRUE(platform::logonTriggerDelay(spec, QStringLiteral("anna"), delay));
    EXPECT_EQ(delay, 30u);
    // Deleting the task removes its entry.
    ASSERT_EQ(store.deleteTask(QStringLiteral("\\"), QStringLiteral("at logon")), 0u);
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(TaskUnitSyncTest, TheRunnerAtLogonRunsTheTaskOncePerLogon)
{
    const QString mark = env.path(QStringLiteral("ran"));
    // S4U: the run does not depend on a login session of the test's user.
    ASSERT_EQ(store.registerTask(QStringLiteral("\\"), QStringLiteral("L"),
                                 definition(QStringLiteral("<LogonTrigger />"), QStringLiteral("/bin/sh"),
                                            QStringLiteral("-c \"echo x >> ") + mark + QStringLiteral("\"")),
                                 platform::ownUserName(), QString(), 2, nullptr),
              0u);
    const auto run = [&](const QString &flag) {
        QProcess p;
        p.start(platform::taskRunnerProgram(), {flag, QStringLiteral("\\L")});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return testsupport::readFile(mark).count('\n');
    };
    // A timer never fires a logon trigger, whenever the manager started.
    EXPECT_EQ(run(QStringLiteral("--timer")), 0);
    EXPECT_EQ(run(QStringLiteral("--logon")), 1);
    EXPECT_EQ(run(QStringLiteral("--logon")), 2);
}

// "karvel-taskrun --logon" as the desktop starts it at a logon now: a
// logon trigger fires only while it and its task are enabled, at the
// logon of its own user, and between its start and end; otherwise the
// program is not started and the runner says why. The task
// runs as the logged-on user (InteractiveToken): the logon is the session.
TEST_F(TaskUnitSyncTest, TheRunnerAtLogonKeepsToTheTriggersStartAndEnd)
{
    struct Case
    {
        const char *name;
        const char *trigger;
        bool runs;
        const char *says;
    };
    const Case cases[] = {
        {"before its start", "<LogonTrigger><StartBoundary>2035-01-01T00:00:00</StartBoundary></LogonTrigger>", false,
         "not started: the logon trigger starts at 2035-01-01T00:00:00"},
        {"inside", "<LogonTrigger><StartBoundary>2020-01-01T00:00:00</StartBoundary>"
                   "<EndBoundary>2099-01-01T00:00:00</EndBoundary></LogonTrigger>", true, "the task ran "},
        {"after its end", "<LogonTrigger><StartBoundary>2019-01-01T00:00:00</StartBoundary>"
                          "<EndBoundary>2020-01-01T00:00:00</EndBoundary></LogonTrigger>", false,
         "not started: the logon trigger ended at 2020-01-01T00:00:00"},
        {"disabled", "<LogonTrigger><Enabled>false</Enabled></LogonTrigger>", false,
         "not started: the logon trigger is disabled"},
        {"another user's", "<LogonTrigger><UserId>nobody-of-ours</UserId></LogonTrigger>", false,
         "not started: the logon trigger is for the logon of nobody-of-ours"},
        {"the task disabled", "<LogonTrigger />", false, "not started: the task is disabled"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("Logon%1").arg(n++);
        const QString mark = env.path(name + QStringLiteral(".ran"));
        ASSERT_EQ(store.registerTask(QStringLiteral("\\"), name,
                                     definition(QString::fromLatin1(c.trigger), QStringLiteral("/bin/sh"),
                                                QStringLiteral("-c \"echo x >> ") + mark + QStringLiteral("\"")),
                                     QString(), QString(), 3, nullptr),
                  0u);
        if (QByteArray(c.name) == "the task disabled") {
            ASSERT_EQ(store.setTaskEnabled(QLatin1Char('\\') + name, false), 0u);
        }
        QProcess p;
        p.start(platform::taskRunnerProgram(), {QStringLiteral("--logon"), QLatin1Char('\\') + name});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << c.name << ": " << p.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(QFile::exists(mark), c.runs) << c.name << ": " << out.toStdString();
        const platform::TaskStateRecord state = platform::readTaskState(platform::taskFileBase(QLatin1Char('\\') + name));
        EXPECT_EQ(state.lastRunTime.isValid(), c.runs) << c.name;
        EXPECT_EQ(out, QStringLiteral("karvel-taskrun: \\%1: ").arg(name) + QString::fromLatin1(c.says)
                           + (c.runs ? out.mid(out.indexOf(QLatin1Char('('))) : QStringLiteral("\n")))
            << c.name;
    }
}

} // namespace
