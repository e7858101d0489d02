#pragma once
// The time slot of a backup: which files pass by their modification time.

#include <QDate>
#include <QDateTime>
#include <cstdint>

enum TTimeMode : uint8_t {
    tmAll, tmNewer, tmOlder, tmSpan, tmToday, tmLastDays, tmPrevDays, tmUpdate, tmOff, tmError, tmPrompt
};
enum TTimeRef : uint8_t { trModify, trCreate, trBoth };

struct TTimePeriod
{
    TTimeMode Mode = tmAll;
    TTimeRef TmRef = trModify;
    int32_t Days = 7;
    double DayTime = 0.25; // a time of day as a fraction of the day (06:00)
    QDate Dat1;            // from (whole day)
    QDate Dat2;            // to (whole day)
};

// The time slot test on a file's local modification time, with today's
// date: All; since Dat1; before Dat2; from Dat1 to the end of Dat2; today
// from DayTime; not older than Days days; older than Days days. Other modes
// let nothing pass.
bool InTimeSlot(const TTimePeriod &APeriod, const QDateTime &ALocalTime, const QDate &AToday);

// A fraction of a day as a time of day, and back (whole minutes kept).
QTime DayFractionToTime(double AFraction);
double TimeToDayFraction(const QTime &ATime);
