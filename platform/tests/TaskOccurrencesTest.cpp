// When triggers fire: repetitions computed rather than walked (checked
// against a plain walk), the long repetitions found by fuzzing, and a start
// in the hour that summer time skips.

#include "platform/TaskOccurrences.h"
#include "platform/TaskUnits.h"
#include "platform/TaskXml.h"
#include "testsupport/ScopedTimeZone.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, n, s));
}

platform::TaskRunSpec spec(const QString &triggers)
{
    QDomDocument doc;
    EXPECT_TRUE(platform::parseTaskXmlText(
        QStringLiteral("<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers>%1</Triggers>"
                       "<Actions><Exec><Command>/bin/true</Command></Exec></Actions></Task>")
            .arg(triggers),
        doc));
    return platform::taskRunSpec(doc);
}

// The firings a plain walk finds: every matching day from the start, every
// interval of its repetition inside its duration (not at its end).
QList<QDateTime> walk(const platform::TaskTriggerSpec &t, const QDateTime &from, const QDateTime &to)
{
    QList<QDateTime> out;
    for (QDate day = t.start.date(); day <= to.date(); day = day.addDays(1)) {
        const QList<QDateTime> once =
            platform::triggerOccurrences([&] {
                platform::TaskTriggerSpec single = t;
                single.repetitionInterval = 0;
                return single;
            }(), QDateTime(day, QTime(0, 0)).addSecs(-1), QDateTime(day, QTime(23, 59, 59)));
        if (once.isEmpty())
            continue;
        const int64_t span = t.repetitionInterval == 0 ? 1 : t.repetitionDuration ? t.repetitionDuration : 86400;
        for (int64_t off = 0; off < span; off += t.repetitionInterval ? t.repetitionInterval : 1) {
            const QDateTime x = once.first().addSecs(off);
            if (x > from && x <= to && x >= t.start && (!t.end.isValid() || x <= t.end) && !out.contains(x))
                out << x;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TaskOccurrences, RepetitionsAsAPlainWalkFindsThem)
{
    struct Case
    {
        const char *repetition;
        const char *schedule;
    };
    const Case cases[] = {
        {"", "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"},
        {"<Interval>PT7M</Interval><Duration>PT1H</Duration>", "<ScheduleByDay><DaysInterval>2</DaysInterval></ScheduleByDay>"},
        {"<Interval>PT25M</Interval>", "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"},
        {"<Interval>PT5H</Interval><Duration>P2DT3H</Duration>",
         "<ScheduleByWeek><DaysOfWeek><Monday /><Thursday /></DaysOfWeek><WeeksInterval>1</WeeksInterval></ScheduleByWeek>"},
        {"<Interval>PT1H</Interval><Duration>PT1H</Duration>",
         "<ScheduleByMonth><DaysOfMonth><Day>3</Day><Day>Last</Day></DaysOfMonth></ScheduleByMonth>"},
    };
    const QDateTime from = at(2024, 2, 27, 7, 13, 5);
    const QDateTime to = at(2024, 3, 9, 23, 0);
    for (const Case &c : cases) {
        const platform::TaskRunSpec s = spec(QStringLiteral("<CalendarTrigger><Repetition>%1</Repetition>"
                                                            "<StartBoundary>2024-02-26T06:30:00</StartBoundary>"
                                                            "<EndBoundary>2024-03-08T12:00:00</EndBoundary>%2</CalendarTrigger>")
                                                 .arg(QLatin1String(c.repetition), QLatin1String(c.schedule)));
        ASSERT_EQ(s.triggers.size(), 1);
        const QList<QDateTime> expected = walk(s.triggers[0], from, to);
        EXPECT_FALSE(expected.isEmpty()) << c.repetition;
        EXPECT_EQ(platform::triggerOccurrences(s.triggers[0], from, to), expected) << c.repetition << c.schedule;
        EXPECT_EQ(platform::triggerOccurrences(s.triggers[0], from, to, 3), expected.mid(0, 3)) << c.repetition;
        // The last one and the count, computed without the list.
        EXPECT_EQ(platform::lastTriggerFiring(s.triggers[0], from, to).at, expected.last()) << c.repetition;
        EXPECT_EQ(platform::countTriggerFirings(s.triggers[0], from, to), expected.size()) << c.repetition;
        const QDateTime mid = expected.at(expected.size() / 2);
        EXPECT_EQ(platform::lastTriggerFiring(s.triggers[0], from, mid).at, mid) << c.repetition;
        EXPECT_EQ(platform::countTriggerFirings(s.triggers[0], mid, to), expected.size() - expected.size() / 2 - 1)
            << c.repetition;
    }
}

TEST(TaskOccurrences, LongRepetitionsAreComputed)
{
    // Found by fuzzing: a second's interval over 30 days took half a
    // minute per call, over 3700 days about an hour. The work is bounded
    // by what is examined, not by the machine's speed: about ten years of
    // days per walk and the occurrences asked for, never the seconds of
    // the duration.
    for (const char *duration : {"P30D", "P3700D", "P49710D"}) {
        const int64_t before = platform::occurrenceWorkSteps();
        const platform::TaskRunSpec s = spec(
            QStringLiteral("<CalendarTrigger><Repetition><Interval>PT1S</Interval><Duration>%1</Duration></Repetition>"
                           "<StartBoundary>2016-01-01T00:00:00</StartBoundary>"
                           "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>")
                .arg(QLatin1String(duration)));
        const QDateTime now = at(2024, 6, 3, 12, 0, 0);
        EXPECT_EQ(platform::nextRunTime(s, now), now.addSecs(1)) << duration;
        QString why;
        EXPECT_TRUE(platform::taskDue(s, now, now.addSecs(-5), QDateTime(), &why)) << duration;
        const QList<QDateTime> many = platform::triggerOccurrences(s.triggers[0], now, now.addDays(400));
        ASSERT_EQ(many.size(), 1000) << duration;
        EXPECT_EQ(many.first(), now.addSecs(1));
        EXPECT_EQ(many.last(), now.addSecs(1000));
        // Four walks of at most about 3700 days each; listing 1000
        // occurrences steps through at most 1000 repetitions of each day
        // (days whose windows overlap repeat each other's). A walk through
        // the seconds of the duration would take hundreds of millions.
        EXPECT_LE(platform::occurrenceWorkSteps() - before, 4 * 3710 + 3710 * 1001) << duration;
    }
}

TEST(TaskOccurrences, TheDurationEndOfAFiring)
{
    const platform::TaskRunSpec s = spec(QStringLiteral(
        "<CalendarTrigger><Repetition><Interval>PT10M</Interval><Duration>PT1H</Duration>"
        "<StopAtDurationEnd>true</StopAtDurationEnd></Repetition><StartBoundary>2024-03-01T06:30:00</StartBoundary>"
        "<ExecutionTimeLimit>PT2S</ExecutionTimeLimit><ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>"
        "</CalendarTrigger>"));
    ASSERT_EQ(s.triggers.size(), 1);
    EXPECT_TRUE(s.triggers[0].stopAtDurationEnd);
    EXPECT_EQ(s.triggers[0].executionTimeLimit, 2u);
    platform::TaskFiring firing;
    ASSERT_TRUE(platform::taskDue(s, at(2024, 3, 5, 7, 12), QDateTime(), QDateTime(), nullptr, &firing));
    EXPECT_EQ(firing.trigger, 0);
    EXPECT_EQ(firing.at, at(2024, 3, 5, 7, 10));
    EXPECT_EQ(firing.durationEnd, at(2024, 3, 5, 7, 30));
}


// Daily at 06:30, every minute for two minutes, runs stopped at the end:
// the window of a day's repetition is 06:30:00 up to (not at) 06:32:00.
const char *const TwoMinuteWindow =
    "<CalendarTrigger><Repetition><Interval>PT1M</Interval><Duration>PT2M</Duration>"
    "<StopAtDurationEnd>true</StopAtDurationEnd></Repetition><StartBoundary>2024-03-01T06:30:00</StartBoundary>"
    "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>";

TEST(TaskOccurrences, TheEndOfTheRepetitionBoundsWhatStarts)
{
    // No firing at the end of the duration.
    platform::TaskRunSpec s = spec(QString::fromLatin1(TwoMinuteWindow));
    EXPECT_EQ(platform::triggerOccurrences(s.triggers[0], at(2024, 3, 5), at(2024, 3, 5, 12, 0)),
              QList<QDateTime>({at(2024, 3, 5, 6, 30), at(2024, 3, 5, 6, 31)}));
    struct Case
    {
        const char *name;
        QDateTime now, served;  // served: the firing the last run was started for
        bool makeUp;           // StartWhenAvailable
        bool due;
        QDateTime firing;      // the firing served (or refused); invalid: none
        QDateTime stopAt;
        bool catchUp;
    };
    const QDateTime never, end = at(2024, 3, 5, 6, 32);
    const Case cases[] = {
        {"inside the window", at(2024, 3, 5, 6, 31), at(2024, 3, 5, 6, 30), false, true, at(2024, 3, 5, 6, 31), end, false},
        {"two seconds left", at(2024, 3, 5, 6, 31, 58), at(2024, 3, 5, 6, 30), false, true, at(2024, 3, 5, 6, 31), end, false},
        {"one second left", at(2024, 3, 5, 6, 31, 59), at(2024, 3, 5, 6, 30), false, false, at(2024, 3, 5, 6, 31), never, false},
        {"at the end, last firing served", end, at(2024, 3, 5, 6, 31), false, false, never, never, false},
        {"at the end, last firing missed", end, at(2024, 3, 5, 6, 30), false, false, at(2024, 3, 5, 6, 31), never, false},
        {"late timer", at(2024, 3, 5, 6, 32, 40), at(2024, 3, 5, 6, 30), false, false, at(2024, 3, 5, 6, 31), never, false},
        {"late timer, made up", at(2024, 3, 5, 6, 32, 40), at(2024, 3, 5, 6, 30), true, true, at(2024, 3, 5, 6, 31), never, true},
        {"one second left, made up", at(2024, 3, 5, 6, 31, 59), at(2024, 3, 5, 6, 30), true, true, at(2024, 3, 5, 6, 31), never, true},
        {"the next day, made up", at(2024, 3, 6, 6, 0), at(2024, 3, 5, 6, 30), true, true, at(2024, 3, 5, 6, 31), never, true},
        {"the next day, not made up", at(2024, 3, 6, 6, 0), at(2024, 3, 5, 6, 30), false, false, never, never, false},
    };
    for (const Case &c : cases) {
        s.startWhenAvailable = c.makeUp;
        platform::TaskFiring f;
        QString why;
        EXPECT_EQ(platform::taskDue(s, c.now, c.served, never, &why, &f), c.due) << c.name;
        EXPECT_EQ(f.at, c.firing) << c.name;
        EXPECT_EQ(f.trigger, c.firing.isValid() ? 0 : -1) << c.name;
        EXPECT_EQ(f.stopAt, c.stopAt) << c.name;
        EXPECT_EQ(f.catchUp, c.catchUp) << c.name;
        if (!c.due && c.firing.isValid()) {
            EXPECT_EQ(why, QStringLiteral("the repetition of the run due at 2024-03-05T06:31:00 ended at 2024-03-05T06:32:00"))
                << c.name;
        }
    }
}

TEST(TaskOccurrences, ACatchUpIsJudgedByTheWindowOfTheOccurrenceItServes)
{
    // Every hour for eight hours from 06:30 (the last firing 13:30), made up
    // when missed; the machine was off from yesterday 13:30 to 08:10.
    platform::TaskRunSpec s = spec(QStringLiteral(
        "<CalendarTrigger><Repetition><Interval>PT1H</Interval><Duration>PT8H</Duration>"
        "<StopAtDurationEnd>true</StopAtDurationEnd></Repetition><StartBoundary>2024-03-01T06:30:00</StartBoundary>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>"));
    s.startWhenAvailable = true;
    const QDateTime lastRun = at(2024, 3, 4, 13, 30, 5);
    platform::TaskFiring f;
    ASSERT_TRUE(platform::taskDue(s, at(2024, 3, 5, 8, 10), lastRun, QDateTime(), nullptr, &f));
    // Today's latest firing, in today's open window: stopped where it ends.
    EXPECT_EQ(f.at, at(2024, 3, 5, 7, 30));
    EXPECT_TRUE(f.catchUp);
    EXPECT_EQ(f.stopAt, at(2024, 3, 5, 14, 30));
    EXPECT_EQ(platform::missedRuns(s, at(2024, 3, 5, 8, 10), lastRun), 2);   // 06:30 and 07:30

    // Across midnight: from 23:00 every hour for three hours (to 02:00).
    platform::TaskRunSpec night = spec(QStringLiteral(
        "<CalendarTrigger><Repetition><Interval>PT1H</Interval><Duration>PT3H</Duration>"
        "<StopAtDurationEnd>true</StopAtDurationEnd></Repetition><StartBoundary>2024-03-01T23:00:00</StartBoundary>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>"));
    night.startWhenAvailable = true;
    const QDateTime served = at(2024, 3, 4, 23, 0, 5);
    ASSERT_TRUE(platform::taskDue(night, at(2024, 3, 5, 1, 20), served, QDateTime(), nullptr, &f));
    EXPECT_EQ(f.at, at(2024, 3, 5, 1, 0));
    EXPECT_EQ(f.stopAt, at(2024, 3, 5, 2, 0));
    ASSERT_TRUE(platform::taskDue(night, at(2024, 3, 5, 8, 10), served, QDateTime(), nullptr, &f));
    EXPECT_EQ(f.at, at(2024, 3, 5, 1, 0));
    EXPECT_FALSE(f.stopAt.isValid()) << "its window closed at 02:00: made up without that stop";
    EXPECT_TRUE(f.catchUp);
    EXPECT_EQ(platform::missedRuns(night, at(2024, 3, 5, 8, 10), served), 2);   // 00:00 and 01:00
    night.startWhenAvailable = false;
    EXPECT_FALSE(platform::taskDue(night, at(2024, 3, 5, 8, 10), served, QDateTime(), nullptr, &f));
    EXPECT_EQ(f.trigger, -1);
}

TEST(TaskOccurrences, MissedRunsOfATaskThatMakesThemUp)
{
    platform::TaskRunSpec s = spec(QStringLiteral(
        "<CalendarTrigger><StartBoundary>2024-03-01T06:30:00</StartBoundary><RandomDelay>PT30M</RandomDelay>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>"
        "<CalendarTrigger><StartBoundary>2024-03-01T18:00:00</StartBoundary><Enabled>false</Enabled>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger><LogonTrigger />"));
    s.registrationDate = at(2024, 3, 2, 12, 0);
    const QDateTime lastRun = at(2024, 3, 3, 6, 35);
    EXPECT_EQ(platform::missedRuns(s, at(2024, 3, 6, 12, 0), lastRun), 0) << "only a task that makes them up";
    s.startWhenAvailable = true;
    // 4, 5 and 6 March at 06:30; the disabled trigger and the logon never.
    EXPECT_EQ(platform::missedRuns(s, at(2024, 3, 6, 12, 0), lastRun), 3);
    // Still inside its window to start (10 minutes and the random delay).
    EXPECT_EQ(platform::missedRuns(s, at(2024, 3, 6, 7, 10), lastRun), 2);
    EXPECT_EQ(platform::missedRuns(s, at(2024, 3, 6, 7, 11), lastRun), 3);
    // Never run: counted from the registration.
    EXPECT_EQ(platform::missedRuns(s, at(2024, 3, 6, 12, 0), QDateTime()), 4);
    s.enabled = false;
    EXPECT_EQ(platform::missedRuns(s, at(2024, 3, 6, 12, 0), lastRun), 0);
}

// A firing is served by the run started for it, whenever that run could
// start: a run for 12:00 that waited behind another instance until 12:01:10
// leaves the 12:01 firing due for its own (late) timer. Judged by that
// start instead, as a state written before the firings served were kept
// reads, the 12:01 firing counts as served and the timer says so.
TEST(TaskOccurrences, AFiringIsServedByItsOwnRunNotByALaterStart)
{
    platform::TaskRunSpec s = spec(QStringLiteral(
        "<CalendarTrigger><Repetition><Interval>PT1M</Interval><Duration>PT10M</Duration></Repetition>"
        "<StartBoundary>2024-03-01T12:00:00</StartBoundary>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>"));
    s.registrationDate = at(2024, 3, 1, 8, 0);
    const auto on = [](int h, int m, int sec) { return at(2024, 3, 5, h, m, sec); };
    struct Case
    {
        const char *name;
        bool makeUp;
        QDateTime served, now;
        bool due;
        QDateTime firing;   // invalid: none, not even one refused
        const char *why;
        int missed;
    };
    const Case cases[] = {
        {"the firing passed during the wait", false, on(12, 0, 0), on(12, 1, 15), true, on(12, 1, 0),
         "due at 2024-03-05T12:01:00", 0},
        {"judged by the late start", false, on(12, 1, 10), on(12, 1, 15), false, on(12, 1, 0),
         "the run due at 2024-03-05T12:01:00 counts as served by the run of 2024-03-05T12:01:10", 0},
        {"served by its own run", false, on(12, 1, 0), on(12, 1, 40), false, QDateTime(), "no trigger is due", 0},
        {"two firings passed, the latest runs", false, on(12, 0, 0), on(12, 2, 30), true, on(12, 2, 0),
         "due at 2024-03-05T12:02:00", 0},
        {"made up after the wait", true, on(12, 0, 0), on(12, 25, 0), true, on(12, 9, 0),
         "missed at 2024-03-05T12:09:00", 9},
        {"made up, judged by the late start", true, on(12, 1, 10), on(12, 25, 0), true, on(12, 9, 0),
         "missed at 2024-03-05T12:09:00", 8},
    };
    for (const Case &c : cases) {
        s.startWhenAvailable = c.makeUp;
        QString why;
        platform::TaskFiring f;
        EXPECT_EQ(platform::taskDue(s, c.now, c.served, QDateTime(), &why, &f), c.due) << c.name;
        EXPECT_EQ(why, QString::fromLatin1(c.why)) << c.name;
        EXPECT_EQ(f.at, c.firing) << c.name;
        EXPECT_EQ(f.trigger, c.firing.isValid() ? 0 : -1) << c.name;
        EXPECT_EQ(platform::missedRuns(s, c.now, c.served), c.missed) << c.name;
    }
}

TEST(TaskOccurrences, ALogonFiresBetweenTheTriggersStartAndEnd)
{
    struct Case
    {
        const char *name;
        const char *trigger;
        const char *user;
        bool due;
        const char *why;
    };
    const Case cases[] = {
        {"no bounds", "<LogonTrigger />", "anna", true, "due at logon"},
        {"inside", "<LogonTrigger><StartBoundary>2024-01-01T00:00:00</StartBoundary>"
                   "<EndBoundary>2024-12-31T00:00:00</EndBoundary></LogonTrigger>", "anna", true, "due at logon"},
        {"before its start", "<LogonTrigger><StartBoundary>2035-01-01T00:00:00</StartBoundary></LogonTrigger>", "anna", false,
         "the logon trigger starts at 2035-01-01T00:00:00"},
        {"after its end", "<LogonTrigger><EndBoundary>2020-01-01T00:00:00</EndBoundary></LogonTrigger>", "anna", false,
         "the logon trigger ended at 2020-01-01T00:00:00"},
        {"disabled", "<LogonTrigger><Enabled>false</Enabled></LogonTrigger>", "anna", false,
         "the logon trigger is disabled"},
        {"another user's", "<LogonTrigger><UserId>host\\ben</UserId></LogonTrigger>", "anna", false,
         "the logon trigger is for the logon of host\\ben"},
        {"the user's", "<LogonTrigger><UserId>host\\Anna</UserId></LogonTrigger>", "anna", true, "due at logon"},
        {"any user's logon", "<LogonTrigger><UserId>ben</UserId></LogonTrigger>", "", true, "due at logon"},
        // A logon run serves logon triggers only: a calendar firing is the timer's.
        {"a calendar trigger", "<TimeTrigger><StartBoundary>2024-03-05T07:59:00</StartBoundary></TimeTrigger>", "anna", false,
         "no trigger is due"},
    };
    const QDateTime logon = at(2024, 3, 5, 8, 0);
    for (const Case &c : cases) {
        const platform::TaskRunSpec s = spec(QString::fromLatin1(c.trigger));
        QString why;
        platform::TaskFiring f;
        EXPECT_EQ(platform::taskDue(s, logon.addSecs(5), QDateTime(), logon, &why, &f, QString::fromLatin1(c.user)), c.due)
            << c.name;
        EXPECT_EQ(why, QString::fromLatin1(c.why)) << c.name;
        EXPECT_EQ(f.trigger >= 0, c.due || QByteArray(c.why).startsWith("the logon trigger")) << c.name;
    }
}

// systemd's timer fires a clock time of the autumn's repeated hour once, at
// its first (summer time) instant: the runner, started then, finds that
// firing due.
TEST(TaskOccurrences, TheAutumnsRepeatedHourFiresAtItsFirstInstant)
{
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    const platform::TaskRunSpec daily = spec(QStringLiteral(
        "<CalendarTrigger><StartBoundary>2024-10-01T02:30:00</StartBoundary>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>"));
    const QDateTime firstInstant = QDateTime::fromSecsSinceEpoch(QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC).toSecsSinceEpoch());
    const QList<QDateTime> runs = platform::triggerOccurrences(daily.triggers[0], at(2024, 10, 26, 12, 0, 0), at(2024, 10, 28, 12, 0, 0));
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].toSecsSinceEpoch(), firstInstant.toSecsSinceEpoch());
    QString why;
    EXPECT_TRUE(platform::taskDue(daily, firstInstant.addSecs(1), at(2024, 10, 26, 2, 30, 0), QDateTime(), &why)) << why.toStdString();
}

TEST(TaskOccurrences, AStartInTheSpringGapMovesForwardThatDayOnly)
{
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    const platform::TaskRunSpec daily = spec(QStringLiteral(
        "<CalendarTrigger><StartBoundary>2024-03-31T02:30:00</StartBoundary>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>"));
    ASSERT_EQ(daily.triggers.size(), 1);
    EXPECT_EQ(daily.triggers[0].start, at(2024, 3, 31, 3, 0));
    EXPECT_EQ(daily.triggers[0].startClock, QTime(2, 30));
    EXPECT_EQ(platform::triggerOccurrences(daily.triggers[0], at(2024, 3, 1), at(2024, 4, 2, 12, 0)),
              QList<QDateTime>({at(2024, 3, 31, 3, 0), at(2024, 4, 1, 2, 30), at(2024, 4, 2, 2, 30)}));
    EXPECT_EQ(platform::nextRunTime(daily, at(2024, 3, 30, 12, 0)), at(2024, 3, 31, 3, 0));
    EXPECT_TRUE(platform::taskDue(daily, at(2024, 3, 31, 3, 5), QDateTime(), QDateTime()));
    // A later start at the same clock time meets the gap a year on.
    const platform::TaskRunSpec earlier = spec(QStringLiteral(
        "<CalendarTrigger><StartBoundary>2024-03-20T02:30:00</StartBoundary>"
        "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>"));
    EXPECT_EQ(platform::triggerOccurrences(earlier.triggers[0], at(2025, 3, 29, 12, 0), at(2025, 3, 31)),
              QList<QDateTime>({at(2025, 3, 30, 3, 0)}));
    // The timer keeps the clock time of every other day; a one-time start
    // fires at the moment it stands for.
    EXPECT_EQ(platform::onCalendarValues(daily.triggers[0]), QStringList({QStringLiteral("*-*-* 02:30:00")}));
    const platform::TaskRunSpec once =
        spec(QStringLiteral("<TimeTrigger><StartBoundary>2024-03-31T02:30:00</StartBoundary></TimeTrigger>"));
    EXPECT_EQ(platform::onCalendarValues(once.triggers[0]), QStringList({QStringLiteral("2024-03-31 03:00:00")}));
    EXPECT_EQ(platform::nextRunTime(once, at(2024, 3, 30)), at(2024, 3, 31, 3, 0));
}

} // namespace
