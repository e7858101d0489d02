/*
 * Decides whether a file's local time passes a period, and turns times of day into fractions of a
 * day and back; only the mode for today needs such a fraction, as its starting time.
 */
#include "pocketry/TimeSlotDlg.h"

#include <cmath>

QTime DayFractionToTime(double AFraction)
{
    const double f = AFraction - std::floor(AFraction);
    // A fraction just below 1 can round up to 86400000, which is no valid time of day; the
    // remainder turns it into midnight.
    const int ms = int(std::lround(f * 86400000.0)) % 86400000;
    return QTime::fromMSecsSinceStartOfDay(ms);
}

double TimeToDayFraction(const QTime &ATime)
{
    return ATime.isValid() ? ATime.msecsSinceStartOfDay() / 86400000.0 : 0.0;
}

bool InTimeSlot(const TTimePeriod &APeriod, const QDateTime &ALocalTime, const QDate &AToday)
{
    const QDate day = ALocalTime.date();
    switch (APeriod.Mode) {
    case tmAll: return true;
    case tmNewer: return day >= APeriod.Dat1;
    case tmOlder: return day < APeriod.Dat2;
    case tmSpan: return day >= APeriod.Dat1 && day <= APeriod.Dat2;
    case tmToday:
        return day > AToday || (day == AToday && ALocalTime.time() >= DayFractionToTime(APeriod.DayTime));
    case tmLastDays: return day >= AToday.addDays(-APeriod.Days);
    case tmPrevDays: return day < AToday.addDays(-APeriod.Days);
    default: return false;
    }
}
