/*
 * Checks how Qt's locales are turned into format settings: separators, date and time pictures, and
 * the names of days and months. It also covers the mapping between locale names and numeric
 * language identifiers in both directions, and the field order read out of a short date picture.
 * The tests share no state beyond the small helpers, which build settings from a locale name and
 * compare two sets. Many expected values are locale data from Qt, so they depend on the data of
 * the Qt in use.
 */
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

using platform::TFormatSettings;

// The text must end in a zero, as no length is passed.
QString Q(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// QLocale turns a name it does not know into the C locale, so a mistyped name gives C settings
// rather than an error.
TFormatSettings Of(const char *name)
{
    return platform::formatSettingsForLocale(QLocale(QString::fromLatin1(name)));
}

// Locale data as the system's Qt carries it; the pictures are given in the
// class library's letters.
TEST(FormatSettingsTest, SettingsOfLocales)
{
    // Separators are single UTF-16 units. In the pictures "mm" is the month and "nn" the minutes,
    // so "hh:mm" would be wrong for a time.
    struct Case {
        const char *locale;
        char16_t thousand, decimal, date, time;
        const char16_t *shortDate, *longDate, *shortTime, *longTime;
    };
    // In the Spanish row "de" needs its quotes, since a bare d would read as the day; the Chinese
    // and Korean characters stand without any.
    const Case cases[] = {
        {"de", u'.', u',', u'.', u':', u"dd.mm.yyyy", u"dddd, d. mmmm yyyy", u"hh:nn", u"hh:nn:ss"},
        {"en_US", u',', u'.', u'/', u':', u"m/d/yyyy", u"dddd, mmmm d, yyyy", u"h:nn ampm", u"h:nn:ss ampm"},
        {"en_GB", u',', u'.', u'/', u':', u"dd/mm/yyyy", u"dddd, d mmmm yyyy", u"hh:nn", u"hh:nn:ss"},
        {"fi", u'\u00A0', u',', u'.', u'.', u"d.m.yyyy", u"dddd d. mmmm yyyy", u"h.nn", u"h.nn.ss"},
        // Literal words of a picture are quoted; the time zone is dropped,
        // also with the parentheses around it.
        {"es", u'.', u',', u'/', u':', u"d/m/yyyy", u"dddd, d \"de\" mmmm \"de\" yyyy", u"h:nn", u"h:nn:ss"},
        {"zh", u',', u'.', u'/', u':', u"yyyy/m/d", u"yyyy年m月d日dddd", u"hh:nn", u"hh:nn:ss"},
        {"ko", u',', u'.', u'.', u':', u"yyyy. m. d.", u"yyyy년 m월 d일 dddd", u"ampm h:nn", u"ampm h시 n분 s초"},
        {"hu", u'\u00A0', u',', u'.', u':', u"yyyy. mm. dd.", u"yyyy. mmmm d., dddd", u"h:nn", u"h:nn:ss"},
        {"nl", u'.', u',', u'-', u':', u"dd-mm-yyyy", u"dddd d mmmm yyyy", u"hh:nn", u"hh:nn:ss"},
        // Invisible direction marks are no separators.
        {"ar", u'\u066C', u'\u066B', u'/', u':', u"d\u200F/m\u200F/yyyy", u"dddd\u060C d mmmm yyyy", u"h:nn ampm",
         u"h:nn:ss ampm"},
    };
    for (const Case &c : cases) {
        const TFormatSettings fs = Of(c.locale);
        // All rows fail at the same lines, so the locale name is added to tell them apart.
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(fs.ThousandSeparator, QChar(c.thousand));
        EXPECT_EQ(fs.DecimalSeparator, QChar(c.decimal));
        EXPECT_EQ(fs.DateSeparator, QChar(c.date));
        EXPECT_EQ(fs.TimeSeparator, QChar(c.time));
        // Compared as UTF-8 strings, which a failure prints as readable text.
        EXPECT_EQ(fs.ShortDateFormat.toStdString(), Q(c.shortDate).toStdString());
        EXPECT_EQ(fs.LongDateFormat.toStdString(), Q(c.longDate).toStdString());
        EXPECT_EQ(fs.ShortTimeFormat.toStdString(), Q(c.shortTime).toStdString());
        EXPECT_EQ(fs.LongTimeFormat.toStdString(), Q(c.longTime).toStdString());
    }
}

TEST(FormatSettingsTest, NamesStartWithJanuaryAndSunday)
{
    const TFormatSettings de = Of("de");
    // Qt numbers the days from Monday = 1 to Sunday = 7, so Sunday has to move to index 0 while
    // Monday to Saturday keep 1 to 6. Months shift by one, from 1-12 to 0-11.
    EXPECT_EQ(de.LongDayNames[0], u"Sonntag"_qs);
    EXPECT_EQ(de.LongDayNames[1], u"Montag"_qs);
    EXPECT_EQ(de.LongDayNames[6], u"Samstag"_qs);
    EXPECT_EQ(de.ShortDayNames[0], u"So"_qs);
    EXPECT_EQ(de.LongMonthNames[0], u"Januar"_qs);
    EXPECT_EQ(de.LongMonthNames[11], u"Dezember"_qs);
    EXPECT_EQ(de.ShortMonthNames[0], u"Jan"_qs);

    // Names stand alone (nominative), as in folder names and lists.
    const TFormatSettings fi = Of("fi");
    // Within a date Finnish would say "tammikuuta"; the list needs the plain form.
    EXPECT_EQ(fi.LongMonthNames[0], u"tammikuu"_qs);
    EXPECT_EQ(fi.LongDayNames[0], u"sunnuntai"_qs);

    const TFormatSettings en = Of("en_US");
    EXPECT_EQ(en.TimeAMString, u"AM"_qs);
    EXPECT_EQ(en.TimePMString, u"PM"_qs);
    EXPECT_EQ(en.ShortDayNames[3], u"Wed"_qs);
    EXPECT_EQ(en.TwoDigitYearCenturyWindow, 50);
}

TEST(FormatSettingsTest, CLocaleGivesNumericIsoDates)
{
    const TFormatSettings fs = platform::formatSettingsForLocale(QLocale::c());
    EXPECT_EQ(fs.DecimalSeparator, QChar(u'.'));
    EXPECT_EQ(fs.ThousandSeparator, QChar(u','));
    EXPECT_EQ(fs.DateSeparator, QChar(u'-'));
    EXPECT_EQ(fs.TimeSeparator, QChar(u':'));
    // Year first and the month as a number, so the order test further down expects 2 for this
    // locale. The names stay English.
    EXPECT_EQ(fs.ShortDateFormat, u"yyyy-mm-dd"_qs);
    EXPECT_EQ(fs.LongTimeFormat, u"hh:nn:ss"_qs);
    EXPECT_EQ(fs.LongDayNames[0], u"Sunday"_qs);
    EXPECT_EQ(fs.ShortMonthNames[11], u"Dec"_qs);
}

// Compares separators, pictures and long names. Short names and the AM and PM texts are not looked
// at, so true says nothing about them.
bool SameSettings(const TFormatSettings &a, const TFormatSettings &b)
{
    return a.ThousandSeparator == b.ThousandSeparator && a.DecimalSeparator == b.DecimalSeparator
        && a.DateSeparator == b.DateSeparator && a.TimeSeparator == b.TimeSeparator
        && a.ShortDateFormat == b.ShortDateFormat && a.LongDateFormat == b.LongDateFormat
        && a.ShortTimeFormat == b.ShortTimeFormat && a.LongTimeFormat == b.LongTimeFormat
        && a.LongMonthNames == b.LongMonthNames && a.LongDayNames == b.LongDayNames;
}

TEST(FormatSettingsTest, DefaultSettingsFollowTheProcessLocale)
{
    // Both sides come from the running system, so this holds under whatever locale the tests are
    // started.
    EXPECT_TRUE(SameSettings(platform::defaultFormatSettings(), platform::formatSettingsForLocale(QLocale::system())));
    // 0 and unknown languages fall back to the default settings.
    EXPECT_TRUE(SameSettings(platform::formatSettingsForLcid(0), platform::defaultFormatSettings()));
    EXPECT_TRUE(SameSettings(platform::formatSettingsForLcid(0x0D), platform::defaultFormatSettings()));
    EXPECT_TRUE(SameSettings(platform::formatSettingsForLcid(0x0407), Of("de")));
    // The low ten bits of an identifier are the language, the rest the regional variant: 0x0C07 is
    // language 7, variant 3, and 0x0407 is language 7, variant 1. Both end up with the settings of
    // "de".
    EXPECT_TRUE(SameSettings(platform::formatSettingsForLcid(0x0C07), Of("de")));
    EXPECT_TRUE(SameSettings(platform::formatSettingsForLcid(0x0409), Of("en_US")));
}

TEST(FormatSettingsTest, LocaleIdentifiers)
{
    // Case, an encoding suffix and the kind of separator make no difference, and "de_AT" gets the
    // same number as "de". Names without an identifier give 0, which the settings lookup answers
    // with the defaults.
    struct Case { const char *name; uint32_t lcid; };
    const Case cases[] = {
        {"de", 0x0407}, {"de-DE", 0x0407}, {"de_AT", 0x0407}, {"DE", 0x0407}, {"en", 0x0409},
        {"en_US.UTF-8", 0x0409}, {"fr", 0x040C}, {"zh", 0x0804}, {"es", 0x0C0A}, {"ga", 0x083C},
        {"pt", 0x0416}, {"no", 0x0414}, {"nb_NO", 0x0414}, {"ku", 0x0492}, {"gd", 0x0491},
        {"xx", 0}, {"", 0}, {"C", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::lcidFromLocaleName(QString::fromLatin1(c.name)), c.lcid) << c.name;

    // Several identifiers share one name, so this direction loses the region: 0x0809 gives "en",
    // while "en" gives 0x0409. Without a known language, as in 0x0400 whose low ten bits are 0,
    // the name is empty.
    struct Back { uint32_t lcid; const char *name; };
    const Back back[] = {
        {0x0407, "de"}, {0x0C07, "de"}, {0x0809, "en"}, {0x0804, "zh"}, {0x0C0A, "es"},
        {0x0416, "pt"}, {0, ""}, {0x0D, ""}, {0x0400, ""}, {0x0492, "ku"},
    };
    for (const Back &b : back)
        EXPECT_EQ(platform::localeNameFromLcid(b.lcid), QString::fromLatin1(b.name)) << b.lcid;

    // Every language code survives the way there and back.
    const char *codes[] = {"ar", "bg", "ca", "cs", "da", "el", "fi", "hu", "is", "it", "ja", "ko", "nl",
                           "pl", "rm", "ro", "ru", "hr", "sk", "sq", "sv", "th", "tr", "ur", "id", "uk",
                           "be", "sl", "et", "lv", "lt", "fa", "vi", "hy", "mk", "af", "ka", "hi", "cy"};
    // A code missing from the first mapping would become 0 and come back empty, so this catches
    // gaps in either direction.
    for (const char *code : codes)
        EXPECT_EQ(platform::localeNameFromLcid(platform::lcidFromLocaleName(QString::fromLatin1(code))),
                  QString::fromLatin1(code));
}

// The result tells which field comes first: 0 for the month, 1 for the day, 2 for the year.
// "m/d/yyyy" gives 0, "dd.mm.yyyy" gives 1 and "yyyy/m/d" gives 2.
TEST(FormatSettingsTest, ShortDateOrder)
{
    EXPECT_EQ(platform::shortDateOrder(Of("en_US")), 0);
    EXPECT_EQ(platform::shortDateOrder(Of("de")), 1);
    EXPECT_EQ(platform::shortDateOrder(Of("en_GB")), 1);
    EXPECT_EQ(platform::shortDateOrder(Of("zh")), 2);
    EXPECT_EQ(platform::shortDateOrder(Of("hu")), 2);
    EXPECT_EQ(platform::shortDateOrder(platform::formatSettingsForLocale(QLocale::c())), 2);

    // Text in either kind of quotes does not count: after "day" the first letter is the d of
    // "d/m/yyyy", so 1. A picture without any date field, or an empty one, gives 2.
    struct Case { const char16_t *picture; int order; };
    const Case cases[] = {
        {u"\"day\" d/m/yyyy", 1},
        {u"'my' mm-dd-yy", 0},
        {u"hh:nn", 2},
        {u"", 2},
    };
    for (const Case &c : cases) {
        // Only the picture is filled in, so the order has to come from it and not from a locale.
        TFormatSettings fs;
        fs.ShortDateFormat = Q(c.picture);
        EXPECT_EQ(platform::shortDateOrder(fs), c.order) << Q(c.picture).toStdString();
    }
}

} // namespace
