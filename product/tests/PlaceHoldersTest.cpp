/*
 * Checks how placeholder words such as %date% are expanded in destinations and paths, along with
 * the word tables and two small text helpers. The fixture tests pin the clock with setNow where
 * dates matter, run one expansion and compare the text. The replaced clock and the program folder
 * outlive a single call, so TearDown takes both back after a test. The table tests need neither
 * and compare the word lists directly.
 */
#include "product/PlaceHolders.h"

#include "foundation/ProgInfo.h"
#include "foundation/WinApiUtils.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int m, int d, int h = 9, int n = 5, int s = 7)
{
    return QDateTime(QDate(y, m, d), QTime(h, n, s));
}

// Day and month names with dots, as some languages abbreviate them.
platform::TFormatSettings dottedNames()
{
    // Day lists begin with Sunday at index 0, month lists with January. Friday 15 March 2024 reads
    // day index 5, "Fr.", and month index 2, "März"; the tests expect "Fr" because the expansion
    // takes the dots out.
    platform::TFormatSettings fs;
    fs.ShortDayNames = {QStringLiteral("So."), QStringLiteral("Mo."), QStringLiteral("Di."), QStringLiteral("Mi."),
                        QStringLiteral("Do."), QStringLiteral("Fr."), QStringLiteral("Sa.")};
    fs.LongDayNames = {QStringLiteral("Sonntag"), QStringLiteral("Montag"), QStringLiteral("Dienstag"),
                       QStringLiteral("Mittwoch"), QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),
                       QStringLiteral("Samstag")};
    fs.LongMonthNames = {QStringLiteral("Januar"), QStringLiteral("Februar"), QStringLiteral("März"),
                         QStringLiteral("April"), QStringLiteral("Mai"), QStringLiteral("Juni"),
                         QStringLiteral("Juli"), QStringLiteral("Aug."), QStringLiteral("Sept."),
                         QStringLiteral("Oktober"), QStringLiteral("November"), QStringLiteral("Dezember")};
    return fs;
}

class PlaceHoldersTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetPlaceholderClock(nullptr);
        ResetProgramDirForTests();
    }
    void setNow(const QDateTime &now)
    {
        // The lambda copies now, because the clock is called after setNow has returned and a
        // reference to the argument could dangle by then.
        SetPlaceholderClock([now] { return now; });
    }
};

struct Case
{
    QDateTime now;
    const char *input;
    // Above 0 it switches on the cycle words and supplies the number for %v#N%; with 0 or -1 words
    // like %d#7% stay in the text.
    int counter;
    const char *expected;
};

} // namespace

// Words match regardless of case. An unknown or unfinished word is left as it stands, while
// %volume% and %mode% are known but have no value here and vanish.
TEST_F(PlaceHoldersTest, DateAndTimeWords)
{
    // The expected %wom% can be worked out as (day of the Thursday - 1) / 7 + 1. Wednesday 31
    // January 2024 has its Thursday on 1 February, so it gives 1; for Sunday 31 March it is the
    // 28th, and 27 / 7 + 1 = 4; for Sunday 1 September it is 29 August, which gives 5.
    const Case cases[] = {
        // Friday 15 March 2024, day 75, ISO week 11.
        {at(2024, 3, 15), "%date%", 0, "2024-03-15"},
        {at(2024, 3, 15), "/b/%DATE%/%Date%", 0, "/b/2024-03-15/2024-03-15"},
        {at(2024, 3, 15), "%dow%|%ldow%|%dnw%", 0, "Fr|Freitag|5"},
        {at(2024, 3, 15), "%day%|%week%|%dom%|%wom%", 0, "075|11|15|2"},
        {at(2024, 3, 15), "%month%|%lmonth%|%year%", 0, "03|März|2024"},
        {at(2024, 3, 15), "%time%|%hour%|%minute%", 0, "090507|09|05"},
        {at(2024, 3, 15, 23, 59, 58), "%time%", 0, "235958"},
        {at(2024, 9, 1), "%lmonth% %dow% %dnw%", 0, "Sept So 7"},
        {at(2024, 1, 1), "%day%-%week%-%wom%", 0, "001-01-1"},
        {at(2024, 12, 31), "%day%", 0, "366"},
        // Week of the month: the week belongs to the month of its Thursday.
        {at(2024, 1, 31), "%wom%", 0, "1"},
        {at(2024, 3, 31), "%wom%", 0, "4"},
        {at(2024, 9, 1), "%wom%", 0, "5"},
        {at(2024, 9, 2), "%wom%", 0, "1"},
        // Year and week: January days of the previous year's last week.
        {at(2021, 1, 2), "%yaw%", 0, "2020-53"},
        {at(2027, 1, 1), "%yaw%", 0, "2026-53"},
        {at(2026, 1, 1), "%yaw%", 0, "2026-01"},
        {at(2024, 3, 15), "%yaw%", 0, "2024-11"},
        // December days of the next year's first week keep their year.
        {at(2024, 12, 30), "%yaw%", 0, "2024-01"},
        // Words the expansion leaves empty, and unknown words.
        {at(2024, 3, 15), "a%volume%b%MODE%c", 0, "abc"},
        {at(2024, 3, 15), "%unknown%/%dat%", 0, "%unknown%/%dat%"},
        {at(2024, 3, 15), "no words", 0, "no words"},
        {at(2024, 3, 15), "", 3, ""},
    };
    for (const Case &c : cases) {
        // The expansion takes no date argument and reads the clock, so the clock must be set
        // before the call.
        setNow(c.now);
        EXPECT_EQ(ReplaceDatePlaceholders(QString::fromUtf8(c.input), dottedNames(), c.counter),
                  QString::fromUtf8(c.expected))
            << c.input << " at " << qPrintable(c.now.toString(Qt::ISODate));
    }
}

// With count N a cycle word gives (number - 1) % N + 1, so it runs from 1 to N without a 0. Day 7
// with a count of 7 gives 6 % 7 + 1 = 7 and day 8 gives 1; year 2024 with a count of 12 gives 2023
// % 12 + 1 = 8.
TEST_F(PlaceHoldersTest, CycleWords)
{
    // The width follows the count, not the result: one digit for 7, two for 10 or 12, three for
    // 100, so 5 of 100 is written 005. Counter 1234 with a count of 1000 gives 1233 % 1000 + 1 =
    // 234, still three digits.
    const Case cases[] = {
        // Days of the year 7 and 8 in a seven-day cycle.
        {at(2024, 1, 7), "%d#7%", 1, "7"},
        {at(2024, 1, 8), "%d#7%", 1, "1"},
        {at(2024, 1, 8), "%D#7%", 1, "1"},
        // Years: 2024 in a twelve-year cycle, two digits.
        {at(2024, 3, 15), "%y#12%", 1, "08"},
        // Versions: the caller's counter, three digits from 100 on.
        {at(2024, 3, 15), "%v#100%", 5, "005"},
        {at(2024, 3, 15), "%v#10%", 25, "05"},
        {at(2024, 3, 15), "%v#3%", 3, "3"},
        {at(2024, 3, 15), "%v#1000%", 1234, "234"},
        // Weeks (ISO week 11) and months (3).
        {at(2024, 3, 15), "%w#4%-%m#2%", 1, "3-1"},
        // Every occurrence of the same word; of another count only the first.
        {at(2024, 1, 8), "%d#7%/%d#7%", 1, "1/1"},
        {at(2024, 1, 8), "%d#7%/%d#3%", 1, "1/%d#3%"},
        // Counts that are no number, or no cycle, give empty text.
        {at(2024, 1, 8), "a%d#x%b", 1, "ab"},
        {at(2024, 1, 8), "a%d#?%b", 1, "ab"},
        {at(2024, 1, 8), "a%d#%b", 1, "ab"},
        {at(2024, 1, 8), "a%d#0%b", 1, "ab"},
        {at(2024, 1, 8), "a%w#-2%b", 1, "ab"},
        {at(2024, 1, 8), "a%v#0%b%v#0%c", 4, "abc"},
        // Without a closing "%" there is no word.
        {at(2024, 1, 8), "x%d#7", 1, "x%d#7"},
        // Counter 0: cycle words stay, the literal table forms are removed.
        {at(2024, 1, 8), "%d#7%", 0, "%d#7%"},
        {at(2024, 1, 8), "a%d#?%b%w#?%c%m#?%d%y#?%e%v#?%f", 0, "abcdef"},
        {at(2024, 1, 8), "%v#10%", -1, "%v#10%"},
        // Together with the date words.
        {at(2024, 1, 8), "/backup/%year%/%d#7%-%date%", 2, "/backup/2024/1-2024-01-08"},
    };
    for (const Case &c : cases) {
        setNow(c.now);
        EXPECT_EQ(ReplaceDatePlaceholders(QString::fromUtf8(c.input), dottedNames(), c.counter),
                  QString::fromUtf8(c.expected))
            << c.input << " counter " << c.counter;
    }
}

TEST_F(PlaceHoldersTest, UserAndComputer)
{
    setNow(at(2024, 3, 15));
    const QString user = GetWinUserName();
    const QString computer = GetWinComputerName();
    // With an empty name the comparison below could pass without showing that the words were
    // replaced by it, so the test stops here.
    ASSERT_FALSE(user.isEmpty());
    EXPECT_EQ(ReplaceDatePlaceholders(QStringLiteral("%user%@%computer%/%USERNAME%@%computername%"), 0),
              user + u'@' + computer + u'/' + user + u'@' + computer);
}

TEST_F(PlaceHoldersTest, DefaultFormatSettingsOverload)
{
    setNow(at(2024, 3, 15));
    const platform::TFormatSettings fs = platform::defaultFormatSettings();
    // Index 5 is Friday, as the list begins with Sunday. The default names may hold dots, which
    // the expansion drops, so the expected name goes through RemoveDots too.
    EXPECT_EQ(ReplaceDatePlaceholders(QStringLiteral("%ldow%-%date%"), 0),
              RemoveDots(fs.LongDayNames[5]) + QStringLiteral("-2024-03-15"));
}

TEST_F(PlaceHoldersTest, PathWords)
{
    testsupport::TestEnvironment env;
    // With these variables gone the words must fall back on fixed results: /var/lib for
    // %allusersprofile% and %programdata%, /opt for the program folders and empty text for
    // %public%.
    env.unsetEnv("ALLUSERSPROFILE");
    env.unsetEnv("PUBLIC");
    env.unsetEnv("ProgramFiles(x86)");
    env.unsetEnv("ProgramW6432");
    SetProgramDirForTests(env.path(QStringLiteral("bin")), QStringLiteral("Launchet"));
    const QString home = env.home();
    const struct
    {
        const char *input;
        QString expected;
    } cases[] = {
        {"%perspath%/Karvel", home + QStringLiteral("/Documents/Karvel")},
        {"%APPPATH%|%appdata%", home + QStringLiteral("/.config|") + home + QStringLiteral("/.config")},
        {"%localappdata%", home + QStringLiteral("/.local/share")},
        {"%profile%|%userprofile%", home + u'|' + home},
        {"%desktop%", home + QStringLiteral("/Desktop")},
        {"[%favorites%]", QStringLiteral("[]")},
        {"%progfiles%|%programfiles%|%programfiles(x86)%", QStringLiteral("/opt|/opt|/opt")},
        {"%progpath%/x.ini", env.path(QStringLiteral("bin/x.ini"))},
        {"%allusersprofile%|%programdata%", QStringLiteral("/var/lib|/var/lib")},
        {"[%public%]", QStringLiteral("[]")},
        // User and computer are not folders: empty here.
        {"a%user%b%computer%c", QStringLiteral("abc")},
        {"%username%", GetWinUserName()},
        {"", QString()},
        {"/plain/path", QStringLiteral("/plain/path")},
        // Date words are not path words.
        {"%perspath%/%date%", home + QStringLiteral("/Documents/%date%")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplacePathPlaceholders(QString::fromUtf8(c.input)), c.expected) << c.input;

    env.setEnv("ALLUSERSPROFILE", QStringLiteral("/srv/all"));
    env.setEnv("PUBLIC", QStringLiteral("/srv/public"));
    // The set variables now win over the fallbacks. Values are inserted as they are, so the slash
    // in the text and the one starting /srv/public both stay.
    EXPECT_EQ(ReplacePathPlaceholders(QStringLiteral("%ALLUSERSPROFILE%/%public%")),
              QStringLiteral("/srv/all//srv/public"));
}

TEST(PlaceHolderTablesTest, DeviceWordsFollowTheDateWords)
{
    // Asserted first, because first() on an empty list is not allowed. The 13 are %device% and the
    // first 12 date words; the date table's last two, %user% and %computer%, are not taken over.
    ASSERT_EQ(DevicePlaceholders.size(), 13);
    EXPECT_EQ(DevicePlaceholders.first(), QStringLiteral("%device%"));
    EXPECT_EQ(DevicePlaceholders.mid(1), DatePlaceholders.mid(0, 12));
    // Every word is one the expansion finds: enclosed in "%", lower case.
    for (const QStringList *table : {&DatePlaceholders, &TimePlaceholders, &PathPlaceholders, &EnvPlaceholders,
                                     &MailPlaceholders, &DevicePlaceholders, &ActionPlaceholders, &LogPlaceholders})
        for (const QString &word : *table) {
            EXPECT_TRUE(word.size() > 2 && word.startsWith(u'%') && word.endsWith(u'%')) << qPrintable(word);
            EXPECT_EQ(word, word.toLower());
        }
    // The dialog returns the cycle words by position.
    EXPECT_EQ(TimePlaceholders.mid(3, 5),
              QStringList({QStringLiteral("%d#?%"), QStringLiteral("%w#?%"), QStringLiteral("%m#?%"),
                           QStringLiteral("%y#?%"), QStringLiteral("%v#?%")}));
}

TEST(PlaceHolderTablesTest, WordsInTheirFixedOrder)
{
    // Stored in task files and read by the main program; the placeholder
    // dialog hands back Table[index], so order and spelling are fixed.
    const struct
    {
        const QStringList *table;
        const char *words;
    } cases[] = {
        {&DatePlaceholders,
         "%date% %yaw% %dow% %ldow% %dnw% %day% %week% %dom% %wom% %month% %lmonth% %year% %user% %computer%"},
        {&TimePlaceholders,
         "%time% %hour% %minute% %d#?% %w#?% %m#?% %y#?% %v#?% %username% %computername% %volume% %mode%"},
        {&PathPlaceholders,
         "%perspath% %apppath% %profile% %desktop% %favorites% %progfiles% %progpath% %username% "
         "%computername% %user% %computer%"},
        {&EnvPlaceholders,
         "%appdata% %localappdata% %allusersprofile% %public% %programfiles% %commonprogramfiles% "
         "%programfiles(x86)% %commonprogramfiles(x86)% %programdata% %userprofile%"},
        {&MailPlaceholders, "%taskname% %username% %computername% %start% %end% %duration% %status% %computer%"},
        {&ActionPlaceholders,
         "%taskname% %dest% %zipname% %sysdir% %taskdir% %progpath% %username% %password% %logfile% %status%"},
        {&LogPlaceholders,
         "%date% %time% %yaw% %yam% %year% %username% %computername% %dest% %drive% %volume%"},
    };
    const int sizes[] = {14, 12, 11, 10, 8, 10, 10};
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(cases[i].table->join(u' '), QString::fromLatin1(cases[i].words));
        // Joining hides where one entry ends: a single entry holding a space would read like two
        // entries. The length, paired with its row by index, tells them apart.
        EXPECT_EQ(cases[i].table->size(), sizes[i]) << cases[i].words;
    }
}

TEST(PlaceHolderTablesTest, StripPlaceholderDirsAndRemoveDots)
{
    // The path is cut back to the last slash before its first placeholder, so a folder name that
    // holds a word in part goes too: "/backup/mail-%year%" keeps "/backup/". With no slash before
    // the word nothing is left, and a path without a word comes back unchanged.
    const struct
    {
        const char *path;
        const char *expected;
    } cases[] = {
        {"/backup/%date%/x", "/backup/"},
        {"/backup/mail", "/backup/mail"},
        {"/backup/mail/", "/backup/mail/"},
        {"/backup/mail-%year%", "/backup/"},
        {"%apppath%/x", ""},
        {"/%date%", "/"},
        {"/a/b/c%d#7%/d/%date%", "/a/b/"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StripPlaceholderDirs(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
    EXPECT_EQ(RemoveDots(QStringLiteral("Mo.")), QStringLiteral("Mo"));
    EXPECT_EQ(RemoveDots(QStringLiteral("a.b..c.")), QStringLiteral("abc"));
}
