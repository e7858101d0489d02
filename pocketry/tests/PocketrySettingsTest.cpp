/*
 * Tests how the options and the folder list of a device copy task travel between memory and
 * ini-style text files, together with the helpers for dates, times, sizes, logs and shortcuts. The
 * tests use one round trip: an options object gets its defaults for a fixed day, a reader overlays
 * what the file holds, and a writer puts the result back, which is then checked as bytes, raw keys
 * or a second read. Defaults come before the read wherever a test relies on values the file leaves
 * out. The tests share two builders, one for year-first format settings and one for a filled
 * options object, while each opens its own test environment if it needs files. The date tests
 * further down feed the text parsers directly, without a file.
 */
#include "pocketry/PocketrySettings.h"

#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Gives the reader a year-first date and a 24-hour time form that do not depend on the machine's
// language. In these patterns mm is the month, so minutes are written nn.
platform::TFormatSettings isoSettings()
{
    platform::TFormatSettings fs;
    fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    return fs;
}

// Builds options that differ from the defaults in mode, days, time and filter, so a value lost on
// the way to the file or back shows up as a default.
TPocketryOptions sampleOptions()
{
    TPocketryOptions o;
    // A fixed day keeps the written bytes the same on every run. The two dates of the slot follow
    // from it: 2026-02-15 gives 2025-02-15 to 2026-02-15, which the round trip test below expects.
    o.SetDefaults(QDate(2026, 2, 15));
    o.Overwrite = 1;
    o.ArchBit = true;
    o.Compress = true;
    o.CompressAsZip = true;
    // The mixed case and the order are deliberate input: the list comes back as jpg, mp4, PNG,
    // sorted without regard to case and with the spelling kept.
    o.AktNoComp = NoCompTypesFromText(QStringLiteral("jpg,PNG,mp4"));
    o.Filter.SetMode(fmInclude);
    o.Filter.SetFilter(QStringLiteral("*.jpg|*.png"));
    o.TmPeriod.Mode = tmSpan;
    o.TmPeriod.Days = 9;
    // The time of day is a fraction of a day, so 0.75 is 18:00.
    o.TmPeriod.DayTime = 0.75;
    o.Destination = QStringLiteral("/backup/%device%/%date%");
    return o;
}

// Pins the exact file format. A change to key order, line ends or number form fails here even when
// the reader would still accept the file, so the stored file must change along with an intended
// change of format.
TEST(PocketrySettings, TaskFileIsWrittenByteForByte)
{
    testsupport::TestEnvironment env;
    const QString file = env.path(QStringLiteral("phone.pkj"));
    TPocketryTask task;
    task.DeviceName = QStringLiteral("Phone");
    // The last folder has no backslash, so a top-level name is covered beside nested paths.
    task.Dirs = {QStringLiteral("Internal storage\\DCIM"), QStringLiteral("Internal storage\\Music"),
                 QStringLiteral("Card")};
    WriteTaskFile(file, sampleOptions(), task, QStringLiteral("Pocketry"), QStringLiteral("6.0.0.1"));
    const QByteArray golden = testsupport::readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/phone.pkj"));
    // An empty expected file would match an empty written one, so the test stops here rather than
    // pass on nothing.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(testsupport::readFile(file), golden);

    // And it reads back as written.
    TPocketryOptions back;
    // The defaults are taken for another day than the writer's. The dates of 2025 and 2026 checked
    // below can therefore only come from the file.
    back.SetDefaults(QDate(2020, 1, 1));
    TPocketryTask t2;
    ReadTaskFile(file, back, t2, isoSettings());
    EXPECT_EQ(t2.DeviceName, QStringLiteral("Phone"));
    EXPECT_EQ(t2.Dirs, task.Dirs);
    EXPECT_EQ(back.Destination, QStringLiteral("/backup/%device%/%date%"));
    EXPECT_EQ(back.Overwrite, 1);
    EXPECT_TRUE(back.ArchBit && back.Compress && back.CompressAsZip);
    EXPECT_EQ(back.AktNoComp, (QStringList{QStringLiteral("jpg"), QStringLiteral("mp4"), QStringLiteral("PNG")}));
    EXPECT_EQ(back.Filter.Mode(), fmInclude);
    EXPECT_EQ(back.Filter.Filter(), QStringLiteral("*.jpg|*.png"));
    EXPECT_EQ(back.TmPeriod.Mode, tmSpan);
    EXPECT_EQ(back.TmPeriod.Days, 9);
    EXPECT_DOUBLE_EQ(back.TmPeriod.DayTime, 0.75);
    EXPECT_EQ(back.TmPeriod.Dat1, QDate(2025, 2, 15));
    EXPECT_EQ(back.TmPeriod.Dat2, QDate(2026, 2, 15));
    // The device name can also be had from the path alone, without options or format settings.
    EXPECT_EQ(ReadTaskDeviceName(file), QStringLiteral("Phone"));
}

// One ini text and what the options must hold after it is read over the defaults for 2026-02-15.
// Keys missing from the text show the default: 36 types not to compress, filter off with "*", mode
// tmAll and 7 days.
struct RuleCase
{
    const char *ini;
    // expectations
    int noCompCount;
    // Whether the filter is a regular expression; it also decides which fallback pattern applies.
    bool regular;
    TFilterMode mode;
    // The pattern held after reading: a rejected or missing one becomes "*" for wildcards and "."
    // for regular expressions.
    const char *filter;
    TTimeMode timeMode;
    int days;
    // True only when the file turns on both Compress and CompressAsZip.
    bool zip;
};

// Checks how each value is corrected while reading. A bad value falls back on its own and does not
// make the read fail, so a new rule is best added as one more row of the table.
TEST(PocketrySettings, ValueRules)
{
    // Some rows traced: "#" stands for an empty type list, and among other entries it is dropped,
    // so "jpg,#,png" gives 2. The pattern "*.*" is fine as a wildcard but no valid regular
    // expression, so with Regular=1 it becomes "." and the mode stays. The broken wildcard "[a-"
    // instead gives "*" and switches the filter off. TimeMode -3 and 9 lie outside the known modes
    // and give tmAll, yet Days=3 beside the bad mode is still taken.
    const RuleCase cases[] = {
        {"[Config]\nNoCompTypes=#\n", 0, false, fmOff, "*", tmAll, 7, false},
        {"[Config]\nCompress=0\nCompressAsZip=1\n", 36, false, fmOff, "*", tmAll, 7, false},
        {"[Config]\nCompress=1\nCompressAsZip=1\nNoCompTypes=a,b\n", 2, false, fmOff, "*", tmAll, 7, true},
        {"[FileFilter]\nFilterMode=1\nFilter=*.*\n", 36, false, fmInclude, "*.*", tmAll, 7, false},
        {"[FileFilter]\nRegular=1\nFilterMode=1\nFilter=*.*\n", 36, true, fmInclude, ".", tmAll, 7, false},
        {"[Config]\nNoCompTypes=#,\n", 0, false, fmOff, "*", tmAll, 7, false},
        {"[Config]\nNoCompTypes=jpg,#,png\n", 2, false, fmOff, "*", tmAll, 7, false},
        {"[FileFilter]\nFilterMode=1\nFilter=[a-\n", 36, false, fmOff, "*", tmAll, 7, false},
        {"[FileFilter]\nRegular=1\nFilterMode=2\nFilter=(\n", 36, true, fmExclude, ".", tmAll, 7, false},
        {"[FileFilter]\nRegular=1\nFilterMode=1\n", 36, true, fmInclude, ".", tmAll, 7, false},
        {"[TimeSlot]\nTimeMode=-3\nDays=3\n", 36, false, fmOff, "*", tmAll, 3, false},
        {"[TimeSlot]\nTimeMode=9\n", 36, false, fmOff, "*", tmAll, 7, false},
        {"[TimeSlot]\nTimeMode=5\nDays=2\nDayTime=\nDateFrom=2026-01-02\n", 36, false, fmOff, "*", tmLastDays, 2, false},
        // A date "Not older than" does not use: the slot stays.
        {"[TimeSlot]\nTimeMode=5\nDays=2\nDayTime=7:30:00\nDateFrom=someday\n", 36, false, fmOff, "*", tmLastDays, 2, false},
    };
    testsupport::TestEnvironment env;
    for (const RuleCase &c : cases) {
        const QString file = env.writeFile(QStringLiteral("s.ini"), c.ini);
        TPocketryOptions o;
        o.SetDefaults(QDate(2026, 2, 15));
        // The position is passed in with a value and changed only by the file. None of the rows
        // has a Top entry, so 10 must survive each read.
        int top = 10, left = 20;
        ReadSettingsFile(file, o, top, left, isoSettings());
        EXPECT_EQ(o.AktNoComp.size(), c.noCompCount) << c.ini;
        EXPECT_EQ(o.Filter.Regular(), c.regular) << c.ini;
        EXPECT_EQ(o.Filter.Mode(), c.mode) << c.ini;
        EXPECT_EQ(o.Filter.Filter(), QString::fromLatin1(c.filter)) << c.ini;
        EXPECT_EQ(o.TmPeriod.Mode, c.timeMode) << c.ini;
        EXPECT_EQ(o.TmPeriod.Days, c.days) << c.ini;
        EXPECT_EQ(o.CompressAsZip, c.zip) << c.ini;
        EXPECT_EQ(top, 10);
    }
    // A time beside a failing date stays, and so does the slot that uses
    // only the time.
    const QString file = env.writeFile(QStringLiteral("s.ini"), "[TimeSlot]\nTimeMode=4\nDayTime=07:30:00\nDateFrom=x\n");
    TPocketryOptions o;
    o.SetDefaults(QDate(2026, 2, 15));
    int top = 0, left = 0;
    ReadSettingsFile(file, o, top, left, isoSettings());
    EXPECT_EQ(o.TmPeriod.Mode, tmToday);
    // 07:30 is held as 0.3125 of a day; comparing as a time avoids testing the fraction itself.
    EXPECT_EQ(DayFractionToTime(o.TmPeriod.DayTime), QTime(7, 30));
}

// Reads a file, writes the options over it and reads again; the meaning must not drift on the way.
// The stored text is checked as well as the parsed value, since two wrong conversions could cancel
// each other out.
TEST(PocketrySettings, WhatIsReadIsWrittenBackAlike)
{
    testsupport::TestEnvironment env;
    // "*.*" leaves out names without a dot, before saving and after.
    const QString file = env.writeFile(QStringLiteral("s.ini"), "[FileFilter]\nFilterMode=1\nFilter=*.*\n"
                                                                 "[Config]\nNoCompTypes=#,\n");
    TPocketryOptions o;
    o.SetDefaults(QDate(2026, 2, 15));
    int top = 0, left = 0;
    ReadSettingsFile(file, o, top, left, isoSettings());
    EXPECT_FALSE(o.Filter.MatchesFilter(QStringLiteral("README")));
    EXPECT_TRUE(o.Filter.MatchesFilter(QStringLiteral("a.txt")));
    EXPECT_TRUE(o.AktNoComp.isEmpty());
    WriteSettingsFile(file, o, top, left, QStringLiteral("Pocketry"), QStringLiteral("1"));
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("FileFilter"), QStringLiteral("Filter"), QString()), QStringLiteral("*.*"));
    // The stray comma is gone, but the "#" has to be written: with no NoCompTypes key the reader
    // would end up with the 36 default types instead of none.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("NoCompTypes"), QString()), QStringLiteral("#"));
    TPocketryOptions back;
    // Starting again from the defaults shows that the empty type list below comes from the file.
    back.SetDefaults(QDate(2026, 2, 15));
    ReadSettingsFile(file, back, top, left, isoSettings());
    EXPECT_EQ(back.Filter.Filter(), QStringLiteral("*.*"));
    EXPECT_EQ(back.Filter.Mode(), fmInclude);
    EXPECT_FALSE(back.Filter.MatchesFilter(QStringLiteral("README")));
    EXPECT_TRUE(back.AktNoComp.isEmpty());
}

// Folder keys count only in the writer's spelling, with at least two digits and no surplus zeros:
// Dir00, Dir05 and Dir100 do, while Dir1, Dir007 and Dir-1 do not. Dir03 has no text and adds no
// folder.
TEST(PocketrySettings, TheFoldersOfATaskAreTheKeysItHolds)
{
    testsupport::TestEnvironment env;
    // A count far beyond the keys is read at the speed of the keys; keys as
    // the writer spells them below the count, in the order of their numbers.
    const QString file = env.writeFile(QStringLiteral("t.pkj"),
                                       "[Config]\nDirCount=2147483647\n[Directories]\nDir100=C\nDir05=B\n"
                                       "Dir1=not-the-writer's\nDir00=A\nDir007=not-either\nDir-1=no\nDir03=\n");
    TPocketryOptions o;
    TPocketryTask task;
    ReadTaskFile(file, o, task, isoSettings());
    // The file lists 100, 05, 00, and the result is A, B, C: the order is by number, not by place
    // in the file or by the key's text. Gaps between the numbers are closed up.
    EXPECT_EQ(task.Dirs, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // And the count still ends the list.
    env.writeFile(QStringLiteral("t.pkj"), "[Config]\nDirCount=6\n[Directories]\nDir00=A\nDir05=B\nDir06=C\n");
    // The same task object is read into again, so its three earlier folders must be replaced, not
    // added to. DirCount=6 admits the numbers 0 to 5, which keeps Dir05 and leaves out Dir06.
    ReadTaskFile(file, o, task, isoSettings());
    EXPECT_EQ(task.Dirs, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// The writer takes no format settings, so its dates are year-month-day and its times hh:mm:ss
// wherever it runs. Every reader must accept that form whatever its own language prefers.
TEST(PocketrySettings, DatesAreWrittenInOneFormWhateverTheLanguage)
{
    testsupport::TestEnvironment env;
    TPocketryOptions o = sampleOptions();
    o.TmPeriod.Dat1 = QDate(2026, 12, 1);
    o.TmPeriod.Dat2 = QDate(2027, 1, 31);
    // A quarter of a day, written as 06:00:00 below.
    o.TmPeriod.DayTime = 0.25;
    const QString file = env.path(QStringLiteral("t.pkj"));
    WriteTaskFile(file, o, TPocketryTask(), QStringLiteral("Pocketry"), QStringLiteral("1"));
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("TimeSlot"), QStringLiteral("DateFrom"), QString()), QStringLiteral("2026-12-01"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("TimeSlot"), QStringLiteral("DateTo"), QString()), QStringLiteral("2027-01-31"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("TimeSlot"), QStringLiteral("DayTime"), QString()), QStringLiteral("06:00:00"));
    // Read back alike in every language.
    for (const char *language : {"en", "de", "fr", "ja", "ar"}) {
        TPocketryOptions back;
        back.SetDefaults(QDate(2020, 1, 1));
        TPocketryTask t;
        // The reader returns the values it could not read, so an empty list means that every date
        // and time was understood in this language.
        EXPECT_TRUE(ReadTaskFile(file, back, t, platform::formatSettingsForLocale(QLocale(QLatin1String(language)))).isEmpty());
        EXPECT_EQ(back.TmPeriod.Mode, tmSpan) << language;
        EXPECT_EQ(back.TmPeriod.Dat1, QDate(2026, 12, 1)) << language;
        EXPECT_EQ(back.TmPeriod.Dat2, QDate(2027, 1, 31)) << language;
        EXPECT_EQ(DayFractionToTime(back.TmPeriod.DayTime), QTime(6, 0)) << language;
    }
}

// Reads each text under each of the three settings and expects the same day and time. The rows
// hold only texts that leave one reading: in 25/12/2026 and 12/25/2026 the 25 cannot be a month,
// and the dotted form is read day first even under English settings.
TEST(PocketrySettings, DatesOfOlderFilesAreReadInEveryLanguage)
{
    // Files of older versions hold dates in the language of the run that
    // saved them; a run in another language (or a timer without any)
    // reads them all the same where the languages agree.
    struct Case
    {
        const char *date;
        const char *time;
        QDate expected;
    } cases[] = {
        {"01.12.2026", "06:30:00", QDate(2026, 12, 1)}, // German
        {"25/12/2026", "06:30", QDate(2026, 12, 25)},   // only a day-first language reads this
        {"12/25/2026", "6:30:00 AM", QDate(2026, 12, 25)}, // only a month-first language reads this
        {"2026-12-01", "06:30:00", QDate(2026, 12, 1)},  // the form written now
    };
    const auto english = platform::formatSettingsForLocale(QLocale(QStringLiteral("en")));
    const auto german = platform::formatSettingsForLocale(QLocale(QStringLiteral("de")));
    const auto posix = platform::formatSettingsForLocale(QLocale::c());
    for (const auto &fs : {english, german, posix}) {
        for (const Case &c : cases) {
            // Names the text and the reader's date pattern in a failure message, as the checks
            // below would not tell the twelve combinations apart.
            SCOPED_TRACE(std::string(c.date) + " " + c.time + " read with " + fs.ShortDateFormat.toStdString());
            QDate d;
            QTime t;
            EXPECT_TRUE(TextToDate(QString::fromLatin1(c.date), fs, d));
            EXPECT_EQ(d, c.expected);
            EXPECT_TRUE(TextToTime(QString::fromLatin1(c.time), fs, t));
            EXPECT_EQ(t, QTime(6, 30));
        }
    }
    QDate d;
    EXPECT_FALSE(TextToDate(QStringLiteral("someday"), german, d));
    // The shape is right but February has no 31st: a date must exist, not only match a pattern.
    EXPECT_FALSE(TextToDate(QStringLiteral("31.02.2026"), german, d));
    EXPECT_FALSE(TextToDate(QStringLiteral("1/12/26"), english, d)) << "a two-digit year";
    QTime t;
    // The hour is checked for range too, not only for being a number.
    EXPECT_FALSE(TextToTime(QStringLiteral("25:00"), german, t));
}

// Covers the texts with two possible readings. 3/4/2025 is 3 April in French and 4 March in
// English; German writes dates with dots, so for it 03/04/2025 stays open and is refused.
// 13/04/2025 is accepted in German because 13 cannot be a month.
TEST(PocketrySettings, AShortDateIsReadByTheRunsOwnLanguageOrNotGuessed)
{
    // The run's own language reads its short form first, with one-digit
    // day and month too; a text it cannot read that other languages read
    // differently (day and month swapped) is not read at all.
    struct Case
    {
        const char *language; // "C": a run without a language
        const char *date;
        QDate expected;       // invalid: not read
    } cases[] = {
        {"fr", "3/4/2025", QDate(2025, 4, 3)},
        {"fr", "03/04/2025", QDate(2025, 4, 3)},
        {"es", "3/4/2025", QDate(2025, 4, 3)},
        {"en", "3/4/2025", QDate(2025, 3, 4)},
        {"en", "03/04/2025", QDate(2025, 3, 4)},
        {"de", "3.4.2025", QDate(2025, 4, 3)},
        {"de", "03/04/2025", QDate()},
        {"C", "03/04/2025", QDate()},
        {"C", "3/4/2025", QDate()},
        {"C", "2025-4-3", QDate(2025, 4, 3)},
        {"de", "13/04/2025", QDate(2025, 4, 13)}, // no language reads it as another day
        {"fr", "03/04/25", QDate()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.date);
        const auto fs = platform::formatSettingsForLocale(
            qstrcmp(c.language, "C") == 0 ? QLocale::c() : QLocale(QString::fromLatin1(c.language)));
        QDate d;
        // An invalid expected date stands for a refusal, so its validity is compared with the
        // parser's result. The date left in d after a refusal is not checked.
        EXPECT_EQ(TextToDate(QString::fromLatin1(c.date), fs, d), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(d, c.expected);
        }
    }
}

// In the first row the month 13 cannot be read and mode 3 needs both dates, so the slot falls back
// to tmAll in memory while the file still gets TimeMode=3 and the old text. In the second row mode
// 1 does without DateTo, so the slot stays. The last row reads dotted dates without trouble and
// turns them into the year-first form.
TEST(PocketrySettings, AnUnreadableValueCostsOnlyItselfAndIsWrittenBackAsItStood)
{
    // Each time and date on its own: one that cannot be read keeps the
    // value held before and its text; only a value the slot needs ends the
    // slot. Written again, such a value and the slot it ended go back as
    // they stood, the others in the written form.
    testsupport::TestEnvironment env;
    struct Case
    {
        // The lines placed under [TimeSlot]. Keys left out are written from the defaults: 7 days,
        // 06:00:00, and the year up to 2026-02-15.
        const char *slot;
        const char *told; // "Key=Text" of each value not read, "!" where it ended the slot
        TTimeMode mode;
        const char *written; // the [TimeSlot] values written back
    } cases[] = {
        {"TimeMode=3\nDateFrom=01.13.2026\nDateTo=2026-11-20\nDayTime=07:30:00\nDays=12\n", "!DateFrom=01.13.2026", tmAll,
         "TimeMode=3 Days=12 DayTime=07:30:00 DateFrom=01.13.2026 DateTo=2026-11-20"},
        {"TimeMode=1\nDateFrom=2026-01-02\nDateTo=someday\n", "DateTo=someday", tmNewer,
         "TimeMode=1 Days=7 DayTime=06:00:00 DateFrom=2026-01-02 DateTo=someday"},
        {"TimeMode=4\nDayTime=25:99\n", "!DayTime=25:99", tmAll,
         "TimeMode=4 Days=7 DayTime=25:99 DateFrom=2025-02-15 DateTo=2026-02-15"},
        {"TimeMode=0\nDayTime=7h30\nDateFrom=someday\nDateTo=2026-11-20\n", "DayTime=7h30 DateFrom=someday", tmAll,
         "TimeMode=0 Days=7 DayTime=7h30 DateFrom=someday DateTo=2026-11-20"},
        {"TimeMode=3\nDateFrom=x\nDateTo=y\nDayTime=08:00:00\n", "!DateFrom=x !DateTo=y", tmAll,
         "TimeMode=3 Days=7 DayTime=08:00:00 DateFrom=x DateTo=y"},
        {"TimeMode=3\nDateFrom=01.12.2026\nDateTo=24.12.2026\n", "", tmSpan,
         "TimeMode=3 Days=7 DayTime=06:00:00 DateFrom=2026-12-01 DateTo=2026-12-24"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        const QString file = env.writeFile(QStringLiteral("t.pkj"), QByteArray("[TimeSlot]\n") + c.slot);
        TPocketryOptions o;
        o.SetDefaults(QDate(2026, 2, 15));
        TPocketryTask t;
        QStringList told;
        for (const TUnreadValue &u : ReadTaskFile(file, o, t, platform::TFormatSettings()))
            told << (u.EndsSlot ? QStringLiteral("!") : QString()) + u.Key + QLatin1Char('=') + u.Text;
        EXPECT_EQ(told.join(QLatin1Char(' ')), QString::fromLatin1(c.told));
        // The mode in force after reading, which may differ from the TimeMode that is written
        // back.
        EXPECT_EQ(o.TmPeriod.Mode, c.mode);
        const QString out = env.path(QStringLiteral("out.pkj"));
        // Options and task go on just as the reader left them. The target is another file than the
        // one read, so text kept from an unread value cannot simply be left over there.
        WriteTaskFile(out, o, t, QStringLiteral("Pocketry"), QStringLiteral("1"));
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(out);
        QStringList written;
        // Fetches the keys in a fixed order, so the comparison does not depend on where the writer
        // places them.
        for (const char *key : {"TimeMode", "Days", "DayTime", "DateFrom", "DateTo"})
            written << QString::fromLatin1(key) + QLatin1Char('=')
                           + ini.ReadString(QStringLiteral("TimeSlot"), QString::fromLatin1(key), QString());
        EXPECT_EQ(written.join(QLatin1Char(' ')), QString::fromLatin1(c.written));
    }
}

// Trimming takes spaces and control characters up to the space from both ends, and entries left
// empty are dropped. The character 0x7F lies above the space and stays, as does a control
// character in the middle of an entry.
TEST(PocketrySettings, TheTypesNotToCompressAreTrimmedAsTheFilesTrimThem)
{
    // A control character at an entry's end would be written and then read
    // back without it: the entry is the same both ways.
    EXPECT_EQ(NoCompTypesFromText(QStringLiteral(",\x11x")), QStringList{QStringLiteral("x")});
    EXPECT_EQ(NoCompTypesFromText(QStringLiteral("a\x01, b ,\x7f")), (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                                                   QStringLiteral("\x7f")}));
    testsupport::TestEnvironment env;
    // A hex escape runs on over every hex digit behind it, so the letter right after \x11 or \x02
    // must not be one of a to f.
    const QString file = env.writeFile(QStringLiteral("t.pkj"), "[Config]\nNoCompTypes=,\x11x,y\x02z\n");
    TPocketryOptions o;
    TPocketryTask t;
    ReadTaskFile(file, o, t, platform::TFormatSettings());
    const QString out = env.path(QStringLiteral("u.pkj"));
    WriteTaskFile(out, o, t, QStringLiteral("Pocketry"), QStringLiteral("1"));
    TPocketryOptions back;
    ReadTaskFile(out, back, t, platform::TFormatSettings());
    EXPECT_EQ(back.AktNoComp, o.AktNoComp);
    // Pins the list itself, since the check before it would also hold for two equally wrong lists.
    EXPECT_EQ(o.AktNoComp, (QStringList{QStringLiteral("x"), QStringLiteral("y\x02z")}));
}

// Saving settings updates the file in place: entries the writer does not own, here the two
// histories, must outlive it.
TEST(PocketrySettings, SettingsFileKeepsOtherEntries)
{
    testsupport::TestEnvironment env;
    const QString file = env.writeFile(QStringLiteral("Pocketry.ini"),
                                       "[FileFilter]\nHistory0=*.old\n[Destination]\nHistory0=/x\n");
    WriteSettingsFile(file, sampleOptions(), 5, 6, QStringLiteral("Pocketry"), QStringLiteral("1"));
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QString()), QStringLiteral("*.old"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Destination"), QStringLiteral("History0"), QString()), QStringLiteral("/x"));
    // The fifth entry of the sequence of saved values is the window's top, passed as 5 before the
    // left value 6.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Top"), 0), 5);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Unicode"), QStringLiteral("Program"), QString()), QStringLiteral("Pocketry"));
}

// Builds each file in two ways, settings then history in separate saves, and both in one call, and
// compares the bytes. Any change to how either save orders or quotes its entries must therefore
// reach the combined write too.
TEST(PocketrySettings, TheDestinationHistoryInTheSameWrite)
{
    // The bytes are those of the settings written first and the history
    // saved into the file after them, whatever the file held before.
    testsupport::TestEnvironment env;
    // The first content is a null array and means that no file exists; the others hold foreign
    // sections, and one starts with a UTF-8 mark and has a non-ASCII path.
    const QList<QByteArray> before = {
        QByteArray(),
        "[FileFilter]\nHistory0=*.old\n[Destination]\nHistory0=/x\nHistory1=/y\nHistory20=/z\n[DirDialog]\nLast=/d\n",
        "\xEF\xBB\xBF[Destination]\nHistory0=/\xC3\xA4\n[Config]\nTop=9\n",
    };
    // An empty list, one with quotes and a non-ASCII letter, and one of 20 equal entries, which is
    // more than the 15 passed to SaveHistory.
    const QList<QStringList> lists = {{}, {QStringLiteral("/b/one"), QStringLiteral("/b/\u00e4\"q\"")},
                                      QStringList(20, QStringLiteral("/many"))};
    int n = 0;
    for (const QByteArray &content : before) {
        for (const QStringList &list : lists) {
            // The number leads back to the pair: divided by 3 it gives the content, the remainder
            // gives the list. Number 5 is content 1 with list 2, both counted from 0.
            SCOPED_TRACE(n);
            const QString twice = QStringLiteral("twice%1.ini").arg(n), once = QStringLiteral("once%1.ini").arg(n);
            ++n;
            // Tests for null, not for empty, as only the null array stands for a file that is not
            // there.
            if (!content.isNull()) {
                env.writeFile(twice, content);
                env.writeFile(once, content);
            }
            WriteSettingsFile(env.path(twice), sampleOptions(), 5, 6, QStringLiteral("Pocketry"), QStringLiteral("1"));
            ASSERT_TRUE(SaveHistory(env.path(twice), QStringLiteral("Destination"), QString(), true, list, 15));
            WriteSettingsFile(env.path(once), sampleOptions(), 5, 6, QStringLiteral("Pocketry"), QStringLiteral("1"),
                              &list);
            EXPECT_EQ(testsupport::readFile(env.path(once)), testsupport::readFile(env.path(twice)));
        }
    }
}

// Units with an i count in steps of 1024 and the others in steps of 1000: 12 KiB is 12 * 1024 =
// 12288, and 1.5 MB is 1500000. Case and a missing B do not matter, and an empty text is a valid
// 0, but a unit without a number is refused.
TEST(PocketrySettings, SizeTexts)
{
    // The value is 64 bits wide because 2 GiB, 2147483648, is already one more than a signed
    // 32-bit integer holds.
    struct Case { const char *text; bool ok; int64_t value; };
    const Case cases[] = {
        {"", true, 0}, {"  123 ", true, 123}, {"12 KiB", true, 12288}, {"1.5 MB", true, 1500000},
        {"1.5M", true, 1500000}, {"2 GiB", true, 2147483648LL}, {"3 kb", true, 3000}, {"1 TB", true, 1000000000000LL},
        {"12 XB", false, 0}, {"abc", false, 0}, {"KB", false, 0}, {"5 %", false, 0},
    };
    for (const Case &c : cases) {
        // Starts at -1 so that the 0 expected for an empty text has to be set by the call.
        int64_t v = -1;
        EXPECT_EQ(SizeTextToValue(QString::fromLatin1(c.text), v, QLatin1Char('.')), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int64_t v = 0;
    // The decimal sign is the caller's choice: with a comma, 1,5 KB is 1.5 * 1000 = 1500.
    EXPECT_TRUE(SizeTextToValue(QStringLiteral("1,5 KB"), v, QLatin1Char(',')));
    EXPECT_EQ(v, 1500);
    // Sizes are compared by value, not as text: 2 KB is 2000 and so greater than 1999.
    EXPECT_EQ(CompareSizeText(QStringLiteral("2 KB"), QStringLiteral("1999")), 1);
    // A text that is no size makes the result 0 instead of sorting below or above the other.
    EXPECT_EQ(CompareSizeText(QStringLiteral("x"), QStringLiteral("0")), 0);
}

TEST(PocketrySettings, LogFileAndShortcutNames)
{
    testsupport::TestEnvironment env;
    EXPECT_EQ(LogFileName(QStringLiteral("/s"), QStringLiteral("/t/work.pkj")), QStringLiteral("/s/pk-work.log"));
    const QString log = env.path(QStringLiteral("pk-work.log"));
    ASSERT_TRUE(SaveLogFile(log, {QStringLiteral("a"), QStringLiteral("\u00e4")}));
    // A log is UTF-8 with a leading mark and a CR LF after every line, the last included. The
    // literal is split before the a because a is a hex digit and would otherwise join the escape
    // \xBF.
    EXPECT_EQ(testsupport::readFile(log), QByteArray("\xEF\xBB\xBF" "a\r\n\xC3\xA4\r\n"));
    // No lines: the mark alone; a character the encoding cannot take at a
    // line's end stays within its line.
    ASSERT_TRUE(SaveLogFile(log, {}));
    EXPECT_EQ(testsupport::readFile(log), QByteArray("\xEF\xBB\xBF"));
    // The two halves of a surrogate pair sit on either side of a line break. They must not be
    // joined across it or be held back into the next line.
    ASSERT_TRUE(SaveLogFile(log, {QStringLiteral("x") + QChar(0xD800), QString(QChar(0xDC00)) + QStringLiteral("y")}));
    // The expected bytes come from Qt's own conversion of the lone half, so the test does not fix
    // what replaces it.
    const QByteArray lone = QString(QChar(0xD800)).toUtf8();
    EXPECT_EQ(testsupport::readFile(log), "\xEF\xBB\xBF" "x" + lone + "\r\n" + QString(QChar(0xDC00)).toUtf8() + "y\r\n");
    EXPECT_EQ(TaskShortcutName(QStringLiteral("/d"), QStringLiteral("/Tasks/phone.pkj")), QStringLiteral("/d/Kv-Pock-phone.lnk"));
    EXPECT_EQ(TaskShortcutArguments(QStringLiteral("/Tasks/phone.pkj")), QStringLiteral("\"/Tasks/phone.pkj\" /f"));
    // A quote inside the path is doubled, so the path remains one quoted argument ahead of /f.
    EXPECT_EQ(TaskShortcutArguments(QStringLiteral("/T/a\"b.pkj")), QStringLiteral("\"/T/a\"\"b.pkj\" /f"));
    EXPECT_EQ(TaskShortcutDescription(QStringLiteral("/Tasks/phone.pkj")), QStringLiteral("Device backup: phone"));
}

} // namespace
