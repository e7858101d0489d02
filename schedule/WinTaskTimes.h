#pragma once
// Date, time and duration texts of the scheduler: ISO 8601 date-times with
// an optional zone part, ISO 8601 durations, and the local display of run
// times.

#include <QDateTime>
#include <QString>
#include <cstdint>

// The scheduler's compatibility levels.
enum TWinTaskCompatibility : uint8_t { tcAT, tcXP, tcVista, tcWin7, tcWin10 };

// "yyyy-mm-ddThh:nn:ss" of the local date-time, with UseZone its zone offset
// at that date ("Z", "+02:00", "-05:00"); empty for a value without a date
// (invalid, or before 31 December 1899).
QString DateTimeToXmlTime(const QDateTime &DateTime, bool UseZone);

// The clock time written in Text (a zone part is not applied); invalid for
// an empty text. Raises platform::EConvertError for an impossible date or
// time (month 13). The second form tells whether a zone part followed.
QDateTime XmlTimeToDateTime(const QString &Text);
QDateTime XmlTimeToDateTime(const QString &Text, bool &HasZone);

// Seconds of a duration ("PT1H30M" 5400, "P1DT2H" 93600; case does not
// matter); 0 for a text that does not begin with "P".
uint32_t DurationToSeconds(const QString &Text);

// The duration text of Seconds: empty for 0, "PT1H30M", "P1D", "P1DT1H".
QString SecondsToDuration(uint32_t Seconds);

// Date and time in the user's locale; empty before 1 January 2000 (the
// service's "never").
QString RunTimeToStr(const QDateTime &DateTime);

// The date alone and the time alone in the user's locale (short date,
// long time).
QString LocalDateToStr(const QDate &Date);
QString LocalTimeToStr(const QTime &Time);

// The compatibility level the suite writes: the newest the store knows.
TWinTaskCompatibility DefaultCompatibility();
