/*
 * Turns the scheduler's XML date-times and durations into values and back, and formats dates and
 * times for display. The XML side passes through to the platform functions and adds an exception
 * for impossible dates; the display side takes the picture from the format settings, adapts its
 * letters and formats with the system locale.
 */
#include "schedule/WinTaskTimes.h"

#include "foundation/Translation.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/TaskXml.h"

#include <QLocale>

namespace {

// The class library's date picture in Qt's letters ("m" is the month).
QString qtDatePicture(QString p)
{
    // Qt reads a small "m" as minutes: "yyyy-mm-dd" has to become "yyyy-MM-dd".
    p.replace(QLatin1Char('m'), QLatin1Char('M'));
    return p;
}

// The class library's time picture in Qt's letters ("n" is the minute).
QString qtTimePicture(QString p)
{
    // "hh:nn:ss" becomes "hh:mm:ss"; Qt has no letter "n".
    p.replace(QLatin1Char('n'), QLatin1Char('m'));
    return p;
}

} // namespace

QString DateTimeToXmlTime(const QDateTime &DateTime, bool UseZone)
{
    return platform::formatXmlTime(DateTime, UseZone);
}

QDateTime XmlTimeToDateTime(const QString &Text, bool &HasZone)
{
    bool valid = true;
    const QDateTime dt = platform::parseXmlTime(Text, &HasZone, &valid);
    // An empty text is no error and comes back as an invalid date-time.
    if (!valid)
        throw platform::EConvertError(_("Invalid argument to date encode"));
    return dt;
}

QDateTime XmlTimeToDateTime(const QString &Text)
{
    bool zone = false;
    return XmlTimeToDateTime(Text, zone);
}

uint32_t DurationToSeconds(const QString &Text)
{
    return platform::parseDuration(Text);
}

QString SecondsToDuration(uint32_t Seconds)
{
    return platform::formatDuration(Seconds);
}

QString LocalDateToStr(const QDate &Date)
{
    const platform::TFormatSettings fs = platform::defaultFormatSettings();
    return QLocale::system().toString(Date, qtDatePicture(fs.ShortDateFormat));
}

QString LocalTimeToStr(const QTime &Time)
{
    const platform::TFormatSettings fs = platform::defaultFormatSettings();
    return QLocale::system().toString(Time, qtTimePicture(fs.LongTimeFormat));
}

QString RunTimeToStr(const QDateTime &DateTime)
{
    // The date is compared without its time: 31 December 1999 gives an empty text, 1 January 2000
    // is shown.
    if (!DateTime.isValid() || DateTime.date() < QDate(2000, 1, 1))
        return QString();
    return LocalDateToStr(DateTime.date()) + QLatin1Char(' ') + LocalTimeToStr(DateTime.time());
}

TWinTaskCompatibility DefaultCompatibility()
{
    return tcWin10;
}
