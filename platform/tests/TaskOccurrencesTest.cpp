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
// interval of its repetition.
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
        const int64_t span = t.repetitionInterval == 0 ? 0 : t.repetitionDuration ? t.repetitionDuration : 86399;
        for (int64_t off = 0; off <= span; off += t.repetitionInterval ? t.repetitionInterval : 1) {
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
    }
}

TEST(TaskOccurrences, LongRepetitionsAreComputed)
{
    // Found by fuzzing: a second's interval over 30 days took half a
    // minute per call, over 3700 days about an hour.
    for (const char *duration : {"P30D", "P3700D", "P49710D"}) {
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
