#pragma once
// The class library's format settings record: separators, date and time
// pictures and the names of days and months of one locale, as the number,
// date and time routines of the suite use them.
//
// The pictures use the class library's letters (not Qt's):
//   d dd ddd dddd   day, day with zero, short and long day name
//   m mm mmm mmmm   month, month with zero, short and long month name
//   yy yyyy         year with two and four digits
//   h hh            hour (12-hour only when "ampm" is present)
//   n nn            minute, minute with zero
//   s ss            second, second with zero
//   z zzz           millisecond
//   ampm            TimeAMString or TimePMString
//   "text"          literal text
// Other characters stand for themselves.
//
// Windows names locales by numeric identifiers (LCIDs: primary language in
// the low 10 bits, sub-language above); the suite keeps such numbers in its
// start-up state, so they map to locale names here.

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace platform {

struct TFormatSettings
{
    QChar ThousandSeparator = u',';
    QChar DecimalSeparator = u'.';
    QChar DateSeparator = u'-';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString LongDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    // Index 0 is January.
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    // Index 0 is Sunday, 6 is Saturday (the class library's order).
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    // Two-digit years are read as lying within this many years before or
    // after the current year.
    int TwoDigitYearCenturyWindow = 50;
};

// The format settings of a locale. The C/POSIX locale, which names no
// conventions of its own, gives numeric ISO dates ("yyyy-mm-dd",
// "hh:nn:ss") with English names.
TFormatSettings formatSettingsForLocale(const QLocale &locale);

// The default format settings: those of the process's locale (LC_ALL,
// LC_TIME/LC_NUMERIC, LANG).
TFormatSettings defaultFormatSettings();

// The format settings of a Windows locale identifier; the default settings
// for 0 and for identifiers of unknown languages.
TFormatSettings formatSettingsForLcid(uint32_t lcid);

// The locale identifier of a language code ("de", "de-DE", "de_AT": the
// language decides, with its default sub-language, such as 0x0407 for "de");
// 0 when the language is unknown.
uint32_t lcidFromLocaleName(const QString &name);

// The two-letter language code of a locale identifier (its primary
// language); empty for 0 and unknown languages.
QString localeNameFromLcid(uint32_t lcid);

// The codes of every language the identifiers above know, in the order of
// their primary language numbers.
QStringList knownLanguageCodes();

// The order of day, month and year in ShortDateFormat: 0 month-day-year,
// 1 day-month-year, 2 year-month-day (also when the picture holds no day or
// month).
int shortDateOrder(const TFormatSettings &settings);

} // namespace platform
