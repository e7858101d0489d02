// Date, time and duration texts of the scheduler.

#include "schedule/WinTaskTimes.h"

#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Checks the conversions between the scheduler's XML texts and seconds or date values, in both
// directions where both exist. One table type pairs a duration text with its seconds and serves
// reading and writing alike. The tests with a zone suffix use a fixture that switches the
// process's time zone, since the offset depends on it; the others compare plain clock times.
struct DurationCase
{
    const char *text;
    uint32_t seconds;
};

TEST(DurationToSecondsTest, ReadsEveryPartInFull)
{
    // Text that does not fit gives 0 instead of an error: a missing P, as in "1H", or weeks. The
    // last case is about 8.6 trillion seconds, far beyond 32 bits.
    const DurationCase cases[] = {
        {"PT1H30M", 5400},
        {"pt1h", 3600},
        {"PT0S", 0},
        {"", 0},
        {"1H", 0},
        {"P2D", 2 * 86400},
        // The time part after days counts (an unchanged edit keeps it).
        {"P1DT2H", 86400 + 7200},
        {"P1DT2H3M4S", 86400 + 7200 + 180 + 4},
        // Numbers beyond 16 bits are not cut.
        {"PT70000S", 70000},
        {"PT100000M", 6000000},
        {"P1W", 0},
        // Saturates instead of wrapping.
        {"P99999999D", 0xFFFFFFFFu},
    };
    for (const DurationCase &c : cases)
        EXPECT_EQ(DurationToSeconds(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

TEST(SecondsToDurationTest, WritesWhatReadsBack)
{
    // Zero becomes an empty text, not PT0S, and parts that are zero are left out: 172980 seconds
    // are two days and three minutes, so P2DT3M.
    const DurationCase cases[] = {
        {"", 0}, {"PT59S", 59}, {"PT1H", 3600}, {"PT1H30M", 5400}, {"PT23H59M59S", 86399},
        {"P1D", 86400}, {"P1DT1H", 90000}, {"P2DT3M", 2 * 86400 + 180},
    };
    for (const DurationCase &c : cases) {
        EXPECT_EQ(SecondsToDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
        EXPECT_EQ(DurationToSeconds(SecondsToDuration(c.seconds)), c.seconds);
    }
}

TEST(XmlTimeTest, ReadsTheClockTimeAndTheZonePart)
{
    // Starts as true and the expected value alternates, so a call that failed to set it would be
    // noticed.
    bool zone = true;
    EXPECT_EQ(XmlTimeToDateTime(QStringLiteral("2024-03-01T06:30:00Z"), zone),
              QDateTime(QDate(2024, 3, 1), QTime(6, 30)));
    EXPECT_TRUE(zone);
    EXPECT_EQ(XmlTimeToDateTime(QStringLiteral("2024-03-01T06:30:00"), zone), QDateTime(QDate(2024, 3, 1), QTime(6, 30)));
    EXPECT_FALSE(zone);
    // The offset is reported but not applied: the clock time stays 06:30.
    EXPECT_EQ(XmlTimeToDateTime(QStringLiteral("2024-03-01T06:30:00+05:00"), zone),
              QDateTime(QDate(2024, 3, 1), QTime(6, 30)));
    EXPECT_TRUE(zone);
    EXPECT_FALSE(XmlTimeToDateTime(QString(), zone).isValid());
    EXPECT_FALSE(zone);
    EXPECT_THROW(XmlTimeToDateTime(QStringLiteral("2024-13-01T06:30:00")), platform::EConvertError);
}

TEST(XmlTimeTest, WritesLocalTimeWithoutDateAsEmpty)
{
    EXPECT_EQ(DateTimeToXmlTime(QDateTime(), false), QString());
    // This date is the zero day of the date type used by Delphi, so it counts as no date even with
    // a time of day.
    EXPECT_EQ(DateTimeToXmlTime(QDateTime(QDate(1899, 12, 30), QTime(12, 0)), false), QString());
    EXPECT_EQ(DateTimeToXmlTime(QDateTime(QDate(2024, 3, 1), QTime(6, 30)), false), QStringLiteral("2024-03-01T06:30:00"));
}

class ZoneTest : public ::testing::Test
{
protected:
    void use(const char *zone)
    {
        env.setEnv("TZ", QString::fromLatin1(zone));
        // The C library keeps the zone it has read, so a changed TZ takes effect reliably after
        // this call.
        tzset();
    }
    void TearDown() override { tzset(); }
    testsupport::TestEnvironment env;
};

TEST_F(ZoneTest, TheSuffixTakesTheOffsetAtThatDate)
{
    use("Europe/Berlin");
    // The offset comes from the date being written, not from today, so July and January differ.
    EXPECT_EQ(DateTimeToXmlTime(QDateTime(QDate(2024, 7, 1), QTime(6, 30)), true), QStringLiteral("2024-07-01T06:30:00+02:00"));
    EXPECT_EQ(DateTimeToXmlTime(QDateTime(QDate(2024, 1, 15), QTime(6, 30)), true), QStringLiteral("2024-01-15T06:30:00+01:00"));
    use("UTC");
    EXPECT_EQ(DateTimeToXmlTime(QDateTime(QDate(2024, 7, 1), QTime(6, 30)), true), QStringLiteral("2024-07-01T06:30:00Z"));
    use("America/New_York");
    EXPECT_EQ(DateTimeToXmlTime(QDateTime(QDate(2024, 1, 15), QTime(6, 30)), true), QStringLiteral("2024-01-15T06:30:00-05:00"));
}

TEST(RunTimeToStrTest, NeverIsEmpty)
{
    // A date this old stands for a task that has never run.
    EXPECT_EQ(RunTimeToStr(QDateTime(QDate(1999, 12, 31), QTime(23, 0))), QString());
    EXPECT_EQ(RunTimeToStr(QDateTime()), QString());
    EXPECT_FALSE(RunTimeToStr(QDateTime(QDate(2024, 3, 1), QTime(6, 30))).isEmpty());
}

} // namespace
