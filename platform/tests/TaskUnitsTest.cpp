// The systemd user units of stored tasks, the sync, and the occurrence
// routine they and the runner share.

#include "platform/TaskOccurrences.h"
#include "platform/TaskStore.h"
#include "platform/TaskUnits.h"
#include "platform/TaskXml.h"
#include "platform/LogonType.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A definition with one trigger (its XML) and a program action.
QDomDocument definition(const QString &trigger, const QString &settings = QString(),
                        const QString &logonType = QStringLiteral("InteractiveToken"))
{
    // The trigger and the settings go in as raw XML, so callers pass well-formed elements. The
    // three-argument arg() fills all the places in one pass, so a "%2" inside a trigger would stay
    // as it is.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><Task version=\"1.4\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
        "<Triggers>%1</Triggers><Principals><Principal id=\"Author\"><UserId>host\\anna</UserId><LogonType>%3</LogonType></Principal></Principals>"
        "<Settings>%2</Settings><Actions Context=\"Author\"><Exec><Command>/usr/bin/true</Command></Exec></Actions></Task>")
                            .arg(trigger, settings, logonType);
    QDomDocument doc;
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning a document cannot do.
    EXPECT_TRUE(platform::parseTaskXmlText(xml, doc));
    return doc;
}

QString calendar(const QString &schedule, const QString &extra = QString())
{
    // The places are numbered against their order: extra (%2) stands before the start, the
    // schedule (%1) at the end. The start fixes the time of day, 06:30, and is the day from which
    // intervals of days or weeks are counted; 1 March 2024 is a Friday.
    return QStringLiteral("<CalendarTrigger>%2<StartBoundary>2024-03-01T06:30:00</StartBoundary><Enabled>true</Enabled>%1</CalendarTrigger>")
        .arg(schedule, extra);
}

// One trigger with its task settings; name is also the stem of its golden files under units/.
struct UnitCase
{
    const char *name;
    QString trigger;
    QString settings;
};

// Other tests pick entries by position: 0 time, 1 daily, 2 weekly, 3 monthly, 4 monthlydow, 5
// logon. Append new cases at the end, and give each its golden files.
QList<UnitCase> unitCases()
{
    return {
        {"time", QStringLiteral("<TimeTrigger><StartBoundary>2031-05-04T08:00:00</StartBoundary><RandomDelay>PT10M</RandomDelay></TimeTrigger>"), QString()},
        {"daily", calendar(QStringLiteral("<ScheduleByDay><DaysInterval>3</DaysInterval></ScheduleByDay>"),
                           QStringLiteral("<Repetition><Interval>PT1H30M</Interval><Duration>PT8H</Duration></Repetition>")),
         QStringLiteral("<StartWhenAvailable>true</StartWhenAvailable><WakeToRun>true</WakeToRun>")},
        {"weekly", calendar(QStringLiteral("<ScheduleByWeek><DaysOfWeek><Monday /><Friday /></DaysOfWeek><WeeksInterval>2</WeeksInterval></ScheduleByWeek>")), QString()},
        {"monthly", calendar(QStringLiteral("<ScheduleByMonth><DaysOfMonth><Day>1</Day><Day>15</Day><Day>Last</Day></DaysOfMonth><Months><January /><July /></Months></ScheduleByMonth>")), QString()},
        {"monthlydow", calendar(QStringLiteral("<ScheduleByMonthDayOfWeek><Weeks><Week>1</Week><Week>4</Week><Week>Last</Week></Weeks><DaysOfWeek><Sunday /></DaysOfWeek></ScheduleByMonthDayOfWeek>")), QString()},
        {"logon", QStringLiteral("<LogonTrigger><Delay>PT30S</Delay></LogonTrigger>"), QString()},
    };
}

TEST(TaskUnitsTest, GoldenUnitsPerTriggerKind)
{
    for (const UnitCase &c : unitCases()) {
        const platform::TaskRunSpec spec = platform::taskRunSpec(definition(c.trigger, c.settings));
        const auto files = platform::taskUnitFiles(QStringLiteral("\\Schedule-Weekly"), spec,
                                                   QStringLiteral("/opt/karvel/karvel-taskrun"), QStringLiteral("anna"));
        // KARVEL_TEST_DATA_DIR has to be a string literal, since it is joined with "/units/" at
        // compile time.
        const QString golden = QStringLiteral(KARVEL_TEST_DATA_DIR "/units/") + QString::fromLatin1(c.name);
        if (c.trigger.startsWith(QLatin1String("<LogonTrigger"))) {
            // A logon trigger is an autostart entry, no timer.
            ASSERT_EQ(files.size(), 1);
            EXPECT_EQ(files[0].name, QStringLiteral("karvel-task-Schedule\\x2dWeekly.desktop"));
            // With the variable set, the golden file is rewritten from the current output. The
            // QFile closes at the end of this block, so the comparison below reads the new text
            // and passes; such a run checks nothing but the file names and count, and the
            // rewritten files need reading by eye.
            if (qEnvironmentVariableIsSet("KARVEL_WRITE_GOLDEN")) {
                QFile d(golden + QStringLiteral(".desktop"));
                ASSERT_TRUE(d.open(QIODevice::WriteOnly));
                d.write(files[0].text.toUtf8());
            }
            EXPECT_EQ(files[0].text.toUtf8(), testsupport::readFile(golden + QStringLiteral(".desktop")));
            continue;
        }
        // The service comes first and the timer second; the indexes below rely on both the count
        // and this order.
        ASSERT_EQ(files.size(), 2) << c.name;
        EXPECT_EQ(files[0].name, QStringLiteral("karvel-task-Schedule\\x2dWeekly.service"));
        EXPECT_EQ(files[1].name, QStringLiteral("karvel-task-Schedule\\x2dWeekly.timer"));
        if (qEnvironmentVariableIsSet("KARVEL_WRITE_GOLDEN")) {
            QFile s(golden + QStringLiteral(".service")), t(golden + QStringLiteral(".timer"));
            ASSERT_TRUE(s.open(QIODevice::WriteOnly) && t.open(QIODevice::WriteOnly));
            s.write(files[0].text.toUtf8());
            t.write(files[1].text.toUtf8());
        }
        EXPECT_EQ(files[0].text.toUtf8(), testsupport::readFile(golden + QStringLiteral(".service"))) << c.name;
        EXPECT_EQ(files[1].text.toUtf8(), testsupport::readFile(golden + QStringLiteral(".timer"))) << c.name;
    }
}

TEST(TaskUnitsTest, EveryCalendarValueIsUnderstoodBySystemd)
{
    QList<platform::TaskTriggerSpec> triggers;
    // Each case has one trigger, so the positions in this list match those of unitCases() and
    // triggers[1] is the daily one.
    for (const UnitCase &c : unitCases())
        triggers << platform::taskRunSpec(definition(c.trigger)).triggers;
    platform::TaskTriggerSpec everyMinute = triggers[1];
    // Intervals are in seconds. The daily case already brings 5400 (90 minutes); 20 lies below a
    // minute and 7200 is a whole number of hours, so three shapes of repetition go to systemd.
    everyMinute.repetitionInterval = 20;
    triggers << everyMinute;
    platform::TaskTriggerSpec everyTwoHours = triggers[1];
    everyTwoHours.repetitionInterval = 7200;
    triggers << everyTwoHours;
    int checked = 0;
    for (const platform::TaskTriggerSpec &t : triggers) {
        for (const QString &value : platform::onCalendarValues(t)) {
            QProcess p;
            p.start(QStringLiteral("systemd-analyze"), {QStringLiteral("calendar"), value});
            // Also false when systemd-analyze cannot be started, so the test needs that program on
            // the machine.
            ASSERT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), 0) << value.toStdString() << ": " << p.readAllStandardError().toStdString();
            ++checked;
        }
    }
    // Keeps the loop from passing on empty lists. By CalendarValuesPerKind the first five cases
    // give 1 + 1 + 1 + 2 + 3 = 8 values, and the two altered copies must add at least one each.
    EXPECT_GE(checked, 10);
}

// A calendar value may fire more often than its trigger, but must not miss an occurrence.
// Repeating every 90 minutes from 06:30 gives 08:00, 09:30, 11:00 and so on, times that fall on
// :00 or :30, hence the half-hour grid expected for the daily case.
TEST(TaskUnitsTest, CalendarValuesPerKind)
{
    // value(0) yields a default trigger if the definition gave none, where [0] would be out of
    // range.
    const auto values = [](const QString &trigger) {
        return platform::onCalendarValues(platform::taskRunSpec(definition(trigger)).triggers.value(0));
    };
    // The trigger's random delay of ten minutes is no part of the calendar value.
    EXPECT_EQ(values(unitCases()[0].trigger), QStringList{QStringLiteral("2031-05-04 08:00:00")});
    EXPECT_EQ(values(calendar(QStringLiteral("<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"))),
              QStringList{QStringLiteral("*-*-* 06:30:00")});
    // The interval of two weeks does not show here: the value matches every Monday and Friday,
    // while triggerOccurrences() skips every other week.
    EXPECT_EQ(values(unitCases()[2].trigger), QStringList{QStringLiteral("Mon,Fri *-*-* 06:30:00")});
    // In systemd's syntax "~" counts days from the end of the month, so "07~01" is 31 July. One
    // expression cannot mix both ways of counting, so "Last" needs a value of its own.
    EXPECT_EQ(values(unitCases()[3].trigger),
              QStringList({QStringLiteral("*-01,07-01,15 06:30:00"), QStringLiteral("*-01,07~01 06:30:00")}));
    // The nth weekday becomes a range of seven days: the first Sunday lies in days 1 to 7, the
    // fourth in 22 to 28. The last one lies in the month's final seven days, written as the
    // seventh day from the end onwards.
    EXPECT_EQ(values(unitCases()[4].trigger),
              QStringList({QStringLiteral("Sun *-*-01..07 06:30:00"), QStringLiteral("Sun *-*-22..28 06:30:00"),
                           QStringLiteral("Sun *-*~07/1 06:30:00")}));
    // Every 90 minutes fires every 30 minutes; the runner filters.
    EXPECT_EQ(values(unitCases()[1].trigger), QStringList{QStringLiteral("*-*-* *:00/30:00")});
    // Not mapped.
    EXPECT_TRUE(values(QStringLiteral("<BootTrigger />")).isEmpty());
    EXPECT_TRUE(values(QStringLiteral("<EventTrigger><Subscription>x</Subscription></EventTrigger>")).isEmpty());
    EXPECT_TRUE(values(QStringLiteral("<IdleTrigger />")).isEmpty());
}

TEST(TaskUnitsTest, NoUnitsForWhatCannotFire)
{
    // The number of files tells the outcome: 0 for nothing to fire, 1 for an autostart entry, 2
    // for a service with its timer.
    const auto count = [](const QString &trigger, const QString &settings = QString()) {
        return platform::taskUnitFiles(QStringLiteral("\\T"), platform::taskRunSpec(definition(trigger, settings)),
                                       QStringLiteral("/r"), QStringLiteral("anna"))
            .size();
    };
    EXPECT_EQ(count(QStringLiteral("<BootTrigger />")), 0);
    // The trigger's user is compared with the "anna" passed in above. A host part in the UserId
    // does not prevent a match, as the next line shows.
    EXPECT_EQ(count(QStringLiteral("<LogonTrigger><UserId>host\\bert</UserId></LogonTrigger>")), 0);
    EXPECT_EQ(count(QStringLiteral("<LogonTrigger><UserId>host\\anna</UserId></LogonTrigger>")), 1);
    // Here the whole task is disabled through its settings; the line after disables just the
    // trigger. Either is enough to leave no files.
    EXPECT_EQ(count(unitCases()[2].trigger, QStringLiteral("<Enabled>false</Enabled>")), 0);
    EXPECT_EQ(count(QStringLiteral("<TimeTrigger><StartBoundary>2031-05-04T08:00:00</StartBoundary><Enabled>false</Enabled></TimeTrigger>")), 0);
}

TEST(TaskUnitsTest, EscapingAsSystemdDoes)
{
    // The paths cover a hyphen that must not be mistaken for an escaped slash, a blank, a leading
    // dot, non-ASCII bytes, and doubled and trailing slashes.
    for (const QString &path : {QStringLiteral("/Schedule-Weekly"), QStringLiteral("/Sub/Backup-a b.c"),
                                QStringLiteral("/.hidden/Ä%$"), QStringLiteral("/a//b/")}) {
        // systemd's own tool gives the expected result, so the test needs systemd-escape
        // installed.
        QProcess p;
        p.start(QStringLiteral("systemd-escape"), {QStringLiteral("--path"), path});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(platform::systemdEscapePath(path), QString::fromUtf8(p.readAllStandardOutput()).trimmed())
            << path.toStdString();
    }
    EXPECT_EQ(platform::taskUnitBaseName(QStringLiteral("\\Schedule-Weekly")), QStringLiteral("karvel-task-Schedule\\x2dWeekly"));
    // In an ExecStart line "%" starts a specifier and "$" a variable, so both are doubled;
    // backslash and quote get a backslash in front.
    EXPECT_EQ(platform::systemdQuote(QStringLiteral("\\a%b$c\"")), QStringLiteral("\"\\\\a%%b$$c\\\"\""));
}

// Runs the store against a test environment and reads back the systemctl calls it logged. env is
// declared before store, so it is set up first and torn down last.
class TaskSyncTest : public ::testing::Test
{
protected:
    QStringList actions() const
    {
        QStringList lines;
        // Drops the first tab-separated field of each log line and keeps the rest with its tabs,
        // hence the "\t" after systemctl in the expected calls.
        for (const QByteArray &l : testsupport::readFile(env.platformRoot() + QStringLiteral("/actions.log")).split('\n'))
            if (!l.isEmpty())
                lines << QString::fromUtf8(l).section(QLatin1Char('\t'), 1);
        return lines;
    }
    void clearActions() { QFile::remove(env.platformRoot() + QStringLiteral("/actions.log")); }
    // Registering also syncs the units, so the log holds calls right after it. An existing name is
    // replaced; 0 means success.
    uint32_t add(const QString &name, const QString &trigger)
    {
        return store.registerTask(QStringLiteral("\\"), name, definition(trigger), QString(), QString(), 3, nullptr);
    }

    testsupport::TestEnvironment env;
    platform::FileTaskService store;
};

TEST_F(TaskSyncTest, RecordsTheCallsAndASecondSyncDoesNothing)
{
    ASSERT_EQ(add(QStringLiteral("Schedule-Weekly"), unitCases()[2].trigger), 0u);
    const QString dir = env.path(QStringLiteral("home/.config/systemd/user"));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/karvel-task-Schedule\\x2dWeekly.timer")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/karvel-task-Schedule\\x2dWeekly.service")));
    // The reload has to come first, so that the manager knows the new timer before it is enabled.
    EXPECT_EQ(actions(), QStringList({QStringLiteral("systemctl\t--user daemon-reload"),
                                      QStringLiteral("systemctl\t--user enable --now karvel-task-Schedule\\x2dWeekly.timer")}));
    clearActions();
    platform::TaskSyncReport report;
    EXPECT_EQ(platform::syncTaskUnits(&report), 0u);
    EXPECT_TRUE(report.written.isEmpty());
    EXPECT_TRUE(report.calls.isEmpty());
    EXPECT_TRUE(actions().isEmpty());
    // Registering the same definition again changes nothing either.
    ASSERT_EQ(add(QStringLiteral("Schedule-Weekly"), unitCases()[2].trigger), 0u);
    EXPECT_TRUE(actions().isEmpty());

    // A changed trigger rewrites the timer and reloads.
    ASSERT_EQ(add(QStringLiteral("Schedule-Weekly"), unitCases()[3].trigger), 0u);
    // The timer is enabled already, so there is no second enable call.
    EXPECT_EQ(actions(), QStringList{QStringLiteral("systemctl\t--user daemon-reload")});
    clearActions();

    // A stale unit goes, its timer stopped first.
    env.writeFile(QStringLiteral("home/.config/systemd/user/karvel-task-Old.timer"), "[Timer]\n");
    // Without the karvel-task- prefix this timer is not ours, and the sync must leave it alone.
    env.writeFile(QStringLiteral("home/.config/systemd/user/other.timer"), "[Timer]\n");
    // The name is given in lower case on purpose: tasks are found whatever the case.
    ASSERT_EQ(store.deleteTask(QStringLiteral("\\"), QStringLiteral("schedule-weekly")), 0u);
    EXPECT_EQ(actions(), QStringList({QStringLiteral("systemctl\t--user disable --now karvel-task-Old.timer"),
                                      QStringLiteral("systemctl\t--user disable --now karvel-task-Schedule\\x2dWeekly.timer"),
                                      QStringLiteral("systemctl\t--user daemon-reload")}));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("other.timer")});
}

TEST_F(TaskSyncTest, DisablingATaskRemovesItsTimer)
{
    ASSERT_EQ(add(QStringLiteral("A"), unitCases()[0].trigger), 0u);
    clearActions();
    // Disabling goes through the same cleanup as a deleted task: the timer is stopped, then the
    // manager reloads.
    ASSERT_EQ(store.setTaskEnabled(QStringLiteral("\\a"), false), 0u);
    EXPECT_EQ(actions(), QStringList({QStringLiteral("systemctl\t--user disable --now karvel-task-A.timer"),
                                      QStringLiteral("systemctl\t--user daemon-reload")}));
}

// ---- occurrences

platform::TaskTriggerSpec trigger(const QString &xml)
{
    return platform::taskRunSpec(definition(xml)).triggers.value(0);
}

// Local time; the default of 06:30 is the start time that calendar() sets.
QDateTime at(int y, int m, int d, int h = 6, int n = 30)
{
    return QDateTime(QDate(y, m, d), QTime(h, n));
}

TEST(TaskOccurrencesTest, CalendarKinds)
{
    // January 2024 lies before this window, so the monthly trigger first shows up in July. The
    // week of 1 March counts as the first for the weekly one, so 4 and 8 March are skipped.
    const QDateTime from = at(2024, 3, 1, 0, 0), to = at(2024, 8, 1, 0, 0);
    // Monthly on the 15th and the last day of January and July.
    EXPECT_EQ(platform::triggerOccurrences(trigger(unitCases()[3].trigger), from, to),
              QList<QDateTime>({at(2024, 7, 1), at(2024, 7, 15), at(2024, 7, 31)}));
    // First, fourth and last Sunday of each month.
    EXPECT_EQ(platform::triggerOccurrences(trigger(unitCases()[4].trigger), from, at(2024, 4, 1, 0, 0)),
              QList<QDateTime>({at(2024, 3, 3), at(2024, 3, 24), at(2024, 3, 31)}));
    // Monday and Friday every second week from the week of 1 March 2024.
    EXPECT_EQ(platform::triggerOccurrences(trigger(unitCases()[2].trigger), from, at(2024, 3, 20, 0, 0)),
              QList<QDateTime>({at(2024, 3, 1), at(2024, 3, 11), at(2024, 3, 15)}));
    // Every 3 days, repeated every 90 minutes for 8 hours.
    const QList<QDateTime> daily = platform::triggerOccurrences(trigger(unitCases()[1].trigger), from, at(2024, 3, 4, 0, 0));
    // The window closes before the next day due, 4 March. On 1 March the repetition runs from
    // 06:30 to 14:30: 06:30, 08:00, 09:30, 11:00, 12:30 and 14:00 make six, and 15:30 would be too
    // late.
    ASSERT_EQ(daily.size(), 6);
    EXPECT_EQ(daily.first(), at(2024, 3, 1));
    EXPECT_EQ(daily.last(), at(2024, 3, 1, 14, 0));
}

TEST(TaskOccurrencesTest, DueWindowOnAnInjectedClock)
{
    platform::TaskRunSpec spec = platform::taskRunSpec(
        definition(calendar(QStringLiteral("<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"))));
    // An invalid time stands for "no last run" and for "no start of the manager known".
    const QDateTime never;
    // The four checks pin down the window: open from the occurrence at 06:30 up to and including
    // 06:40, closed at 06:29 and 06:41.
    EXPECT_TRUE(platform::taskDue(spec, at(2024, 3, 5, 6, 30), never, never));
    EXPECT_TRUE(platform::taskDue(spec, at(2024, 3, 5, 6, 40), never, never));
    EXPECT_FALSE(platform::taskDue(spec, at(2024, 3, 5, 6, 41), never, never));
    EXPECT_FALSE(platform::taskDue(spec, at(2024, 3, 5, 6, 29), never, never));
    // Already run for this occurrence.
    EXPECT_FALSE(platform::taskDue(spec, at(2024, 3, 5, 6, 35), at(2024, 3, 5, 6, 31), never));
    // The random delay widens the window.
    spec.triggers[0].randomDelay = 3600;
    // 07:35 is 65 minutes after the occurrence, within the 60 of the delay plus the usual ten.
    EXPECT_TRUE(platform::taskDue(spec, at(2024, 3, 5, 7, 35), never, never));
    spec.triggers[0].randomDelay = 0;
    // Missed runs count with StartWhenAvailable.
    EXPECT_FALSE(platform::taskDue(spec, at(2024, 3, 5, 12, 0), at(2024, 3, 4, 6, 31), never));
    spec.startWhenAvailable = true;
    // The last run, on 4 March, is older than the occurrence of 5 March at 06:30, so that one was
    // missed and is still due at noon. A run at 06:31 that day settles it, as the next check
    // shows.
    EXPECT_TRUE(platform::taskDue(spec, at(2024, 3, 5, 12, 0), at(2024, 3, 4, 6, 31), never));
    EXPECT_FALSE(platform::taskDue(spec, at(2024, 3, 5, 12, 0), at(2024, 3, 5, 6, 31), never));
    // A logon trigger: when the user's manager has just started.
    const platform::TaskRunSpec logon = platform::taskRunSpec(definition(unitCases()[5].trigger));
    // The manager started at 08:00 and the trigger waits 30 seconds, so 08:01 is in time. An hour
    // later is too late, and a run at 08:00:30 already counts for this start.
    EXPECT_TRUE(platform::taskDue(logon, at(2024, 3, 5, 8, 1), never, at(2024, 3, 5, 8, 0)));
    EXPECT_FALSE(platform::taskDue(logon, at(2024, 3, 5, 9, 0), never, at(2024, 3, 5, 8, 0)));
    EXPECT_FALSE(platform::taskDue(logon, at(2024, 3, 5, 8, 1), at(2024, 3, 5, 8, 0).addSecs(30), at(2024, 3, 5, 8, 0)));
}

TEST(TaskOccurrencesTest, NextRunTime)
{
    const platform::TaskRunSpec spec = platform::taskRunSpec(definition(unitCases()[3].trigger));
    // At 07:00 the 06:30 run of 31 July is over, and the trigger names just January and July, so
    // the next is 1 January.
    EXPECT_EQ(platform::nextRunTime(spec, at(2024, 7, 31, 7, 0)), at(2025, 1, 1));
    const platform::TaskRunSpec once = platform::taskRunSpec(definition(unitCases()[0].trigger));
    // The single start in 2031 has passed, and an invalid time means there is no further run.
    EXPECT_FALSE(platform::nextRunTime(once, at(2032, 1, 1)).isValid());
}

} // namespace
