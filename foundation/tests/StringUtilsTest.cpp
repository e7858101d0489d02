/*
 * Pins down the text helpers: searching, character clean-up, reading delimited lists and
 * interpreting command-line options. Positions are counted from 1 as in the helpers themselves,
 * and 0 means not found. The list readers take the text by reference and remove what they have
 * read, so the tests work on copies and check the rest along with the result. Options pass through
 * IsOptionArg, StripOptionChar and then ReadOptionValue or MatchesOption, and the last test plays
 * that chain through for a whole command line.
 */
#include "foundation/StringUtils.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QString Q(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// --- Search and case ------------------------------------------------------

TEST(StringUtilsTest, TextPosFindsIgnoringCase)
{
    struct Case { const char16_t *sub; const char16_t *s; int pos; };
    // An empty search text finds nothing, whereas QString::indexOf would report a match at the
    // start. Converting the whole text to upper case before searching would turn "ßx" into "SSx"
    // and report "x" at 3 instead of 2.
    const Case cases[] = {
        {u"abc", u"xxABCxx", 3},
        {u"ABC", u"abc", 1},
        {u"c", u"abc", 3},
        {u"d", u"abc", 0},
        {u"", u"abc", 0},
        {u"abc", u"", 0},
        {u"abcd", u"abc", 0},
        {u"ÄÖ", u"xäö", 2},
        // "ß" has no single upper-case character: positions must not shift.
        {u"x", u"ßx", 2},
        {u"ß", u"aß", 2},
        {u"%DATE%", u"C:\\%date%\\x", 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextPos(Q(c.sub), Q(c.s)), c.pos) << QString::fromUtf16(c.sub).toStdString() << " in "
                                                    << QString::fromUtf16(c.s).toStdString();
}

TEST(StringUtilsTest, TextPosFromStartsAtThePosition)
{
    struct Case { const char16_t *sub; const char16_t *s; int start; int pos; };
    // The result counts from the beginning of the text, not from the start position: searching
    // "aXa" from 2 gives 3. A match right at the start position counts, a start below 1 acts as 1,
    // and a start behind the end finds nothing.
    const Case cases[] = {
        {u"a", u"aXa", 1, 1},
        {u"a", u"aXa", 2, 3},
        {u"A", u"aXa", 3, 3},
        {u"a", u"aXa", 4, 0},
        {u"a", u"aXa", 0, 1},
        {u"a", u"aXa", -5, 1},
        {u"xa", u"aXa", 2, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextPosFrom(Q(c.sub), Q(c.s), c.start), c.pos) << c.start;
}

TEST(StringUtilsTest, ChangeCase)
{
    EXPECT_EQ(ChangeCase(u"MiXed Ä"_qs, tcNone), u"MiXed Ä"_qs);
    EXPECT_EQ(ChangeCase(u"MiXed Ä"_qs, tcLower), u"mixed ä"_qs);
    EXPECT_EQ(ChangeCase(u"MiXed ä"_qs, tcUpper), u"MIXED Ä"_qs);
}

// --- Characters -----------------------------------------------------------

TEST(StringUtilsTest, CharacterRoutines)
{
    // The second argument is a set of single characters, not a text to look for.
    EXPECT_EQ(RemoveChars(u"a-b_c-d"_qs, u"-_"_qs), u"abcd"_qs);
    EXPECT_EQ(RemoveChars(u"abc"_qs, QString()), u"abc"_qs);
    EXPECT_EQ(RemoveChars(QString(), u"a"_qs), QString());
    // Just blanks are removed; the tab at the end stays.
    EXPECT_EQ(RemoveSpaces(u" 1f 00 \t"_qs), u"1f00\t"_qs);
    EXPECT_EQ(ReplaceChar(u"a/b/c"_qs, u'/', u'\\'), u"a\\b\\c"_qs);
    EXPECT_EQ(TrimLeftChar(u"000120"_qs, u'0'), u"120"_qs);
    // Nothing is held back when the whole text matches, so trimming zeros off a number can leave
    // an empty text instead of "0".
    EXPECT_EQ(TrimLeftChar(u"000"_qs, u'0'), QString());
    EXPECT_EQ(TrimRightChar(u"/a/b//"_qs, u'/'), u"/a/b"_qs);
    EXPECT_EQ(TrimRightChar(u"a"_qs, u'/'), u"a"_qs);
    EXPECT_EQ(RepeatChar(u'*', 0), QString());
    EXPECT_EQ(RepeatChar(u'*', 3), u"***"_qs);
    EXPECT_EQ(RepeatChar(u'*', 255).size(), 255);
    EXPECT_TRUE(IsEmptyStr(QString()));
    EXPECT_TRUE(IsEmptyStr(u""_qs));
    // A blank counts as content; the text is not trimmed before the test.
    EXPECT_FALSE(IsEmptyStr(u" "_qs));
}

// --- Lists ----------------------------------------------------------------

TEST(StringUtilsTest, ReadNextItemTakesItemsOffTheFront)
{
    // The item and its delimiter leave the text together: "a;b;" becomes "b;" and then empty, so a
    // closing delimiter adds no further item. An empty result may be an empty item, as with ";a"
    // below, or the end of the list; loops should test the remaining text, not the item.
    QString s = u"a;b;"_qs;
    EXPECT_EQ(ReadNextItem(s, u';'), u"a"_qs);
    EXPECT_EQ(s, u"b;"_qs);
    EXPECT_EQ(ReadNextItem(s, u';'), u"b"_qs);
    EXPECT_EQ(s, QString());
    EXPECT_EQ(ReadNextItem(s, u';'), QString());
    EXPECT_TRUE(s.isEmpty());

    // Blanks around an item belong to it and are kept.
    s = u" x ,y"_qs;
    EXPECT_EQ(ReadNextItem(s, u','), u" x "_qs);
    EXPECT_EQ(s, u"y"_qs);
    s = u";a"_qs;
    EXPECT_EQ(ReadNextItem(s, u';'), QString());
    EXPECT_EQ(s, u"a"_qs);
}

TEST(StringUtilsTest, GetFirstItemLeavesTheText)
{
    const QString s = u"one,two"_qs;
    EXPECT_EQ(GetFirstItem(s, u','), u"one"_qs);
    EXPECT_EQ(GetFirstItem(u"one"_qs, u','), u"one"_qs);
    EXPECT_EQ(GetFirstItem(QString(), u','), QString());
    EXPECT_EQ(s, u"one,two"_qs);
}

TEST(StringUtilsTest, ReadNextIntReadsOneNumber)
{
    struct Case {
        const char16_t *text;
        const char16_t *seps;
        int64_t result;
        bool error;
        const char16_t *rest;
    };
    // The separators form a set, and the item is consumed together with its separator even when it
    // is no number, so reading can go on: "x,12" leaves "12". An empty or blank text gives the
    // default without an error, but an empty item before a separator is an error. Leading blanks
    // are skipped, while one behind the digits is not accepted. "$" starts a hexadecimal number
    // whose 64 bits are taken as they are, so sixteen f digits give -1; this equals the default
    // used here, and just the error column tells the two apart.
    const Case cases[] = {
        {u" 12,x", u",", 12, false, u"x"},
        {u"x,12", u",", -1, true, u"12"},
        {u"", u",", -1, false, u""},
        {u"   ", u",", -1, false, u""},
        {u"42", u",", 42, false, u""},
        {u"-42;7", u",;", -42, false, u"7"},
        {u"+5 6", u" ", 5, false, u"6"},
        {u"$1F,", u",", 31, false, u""},
        {u"-$10,", u",", -16, false, u""},
        {u"$ffffffffffffffff", u",", -1, false, u""},
        {u"$10000000000000000", u",", -1, true, u""},
        {u"$", u",", -1, true, u""},
        {u"0x1F", u",", -1, true, u""},
        {u"9223372036854775807", u",", INT64_MAX, false, u""},
        {u"-9223372036854775808", u",", INT64_MIN, false, u""},
        {u"9223372036854775808", u",", -1, true, u""},
        {u",5", u",", -1, true, u"5"},
        {u"12 ,5", u",", -1, true, u"5"},
        {u"-", u",", -1, true, u""},
        {u"\t 7", u",", 7, false, u""},
    };
    for (const Case &c : cases) {
        QString s = Q(c.text);
        // Has to start as false, because ReadNextInt sets the flag but does not clear it.
        bool error = false;
        EXPECT_EQ(ReadNextInt(s, Q(c.seps), -1, error), c.result) << s.toStdString();
        EXPECT_EQ(error, c.error) << Q(c.text).toStdString();
        EXPECT_EQ(s, Q(c.rest)) << Q(c.text).toStdString();
    }
}

TEST(StringUtilsTest, ReadNextIntNeverClearsTheErrorFlag)
{
    QString s = u"1,2"_qs;
    // One flag can collect the errors of several reads: a valid number leaves an earlier error
    // standing, so callers may check once at the end.
    bool error = true;
    EXPECT_EQ(ReadNextInt(s, u',', 0, error), 1);
    EXPECT_TRUE(error);

    s = u"a,3"_qs;
    // Without a flag the default is the sole sign of a bad item; reading still moves on to the 3.
    EXPECT_EQ(ReadNextInt(s, u',', 9), 9);
    EXPECT_EQ(ReadNextInt(s, u',', 9), 3);
    EXPECT_TRUE(s.isEmpty());
}

TEST(StringUtilsTest, ReadNextQuotedItem)
{
    struct Case { const char16_t *text; const char16_t *item; const char16_t *rest; };
    // Inside quotes the delimiter is plain text and a doubled quote stands for one. What follows
    // the closing quote is dropped up to the next delimiter, so the "x" behind "a" is lost.
    // Unquoted items lose leading blanks but keep trailing ones: "plain , next" gives "plain " and
    // leaves " next".
    const Case cases[] = {
        {u"\"a b\",c", u"a b", u"c"},
        {u"\"\",c", u"", u"c"},
        {u"  \"a b\"  ,c", u"a b", u"c"},
        {u"\"a,b\",c", u"a,b", u"c"},
        {u"\"say \"\"hi\"\"\",x", u"say \"hi\"", u"x"},
        {u"\"a\",", u"a", u""},
        {u"\"ab\"", u"ab", u""},
        {u"\"a", u"", u""},            // two characters or less: empty
        {u"\"", u"", u""},
        {u"\"abc,def", u"abc,def", u""}, // no closing quote
        {u"\"a\"x,y", u"a", u"y"},
        {u"plain , next", u"plain ", u" next"},
        {u"  plain", u"plain", u""},
        {u"", u"", u""},
        {u"   ", u"", u""},
        {u",x", u"", u"x"},
    };
    for (const Case &c : cases) {
        QString s = Q(c.text);
        EXPECT_EQ(ReadNextQuotedItem(s, u',', u'"'), Q(c.item)) << Q(c.text).toStdString();
        EXPECT_EQ(s, Q(c.rest)) << Q(c.text).toStdString();
    }
}

TEST(StringUtilsTest, ItemsToLinesCountsItems)
{
    struct Case { const char16_t *text; const char16_t *lines; int count; };
    // Items are joined by CR LF without one at the end, and quoted items lose their quotes. The
    // blank after the comma in the last row does not hide the opening quote of the second item.
    const Case cases[] = {
        {u"", u"", 0},
        {u"a", u"a", 1},
        {u"a,\"b c\",d", u"a\r\nb c\r\nd", 3},
        {u",b", u"\r\nb", 1},
        {u"a,,b", u"a\r\n\r\nb", 3},
        {u"a,", u"a", 1},
        {u"\"x, y\", \"z\"", u"x, y\r\nz", 2},
    };
    for (const Case &c : cases) {
        // Starts at a value that no row expects, so the empty text has to set it to 0 explicitly.
        int count = -1;
        EXPECT_EQ(ItemsToLines(Q(c.text), u',', u'"', count), Q(c.lines)) << Q(c.text).toStdString();
        EXPECT_EQ(count, c.count) << Q(c.text).toStdString();
    }
}

TEST(StringUtilsTest, NextEnclosedText)
{
    const QString s = u"a %date% b %time%"_qs;
    // The index counts from 1 and moves just behind the closing mark: "%date%" covers 3 to 8, so
    // it becomes 9, and "%time%" covers 12 to 17, so it becomes 18. When no pair is left the index
    // stays where it was, so a loop must end on the empty result and not wait for the index to
    // move.
    int index = 1;
    EXPECT_EQ(NextEnclosedText(s, u'%', index), u"%date%"_qs);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(NextEnclosedText(s, u'%', index), u"%time%"_qs);
    EXPECT_EQ(index, 18);
    EXPECT_EQ(NextEnclosedText(s, u'%', index), QString());
    EXPECT_EQ(index, 18);

    index = 1;
    EXPECT_EQ(NextEnclosedText(u"50% off"_qs, u'%', index), QString());
    EXPECT_EQ(index, 1);
    // Starting on a mark makes it the opening one, even though it closed the pair before it. From
    // 4 just the mark at 5 is left, which is no pair.
    index = 3;
    EXPECT_EQ(NextEnclosedText(u"%a%b%"_qs, u'%', index), u"%b%"_qs);
    EXPECT_EQ(index, 6);
    index = 4;
    EXPECT_EQ(NextEnclosedText(u"%a%b%"_qs, u'%', index), QString());
    EXPECT_EQ(index, 4);
    // Two marks side by side are a valid pair with nothing between; the marks are part of the
    // result, so it differs from "not found".
    index = 1;
    EXPECT_EQ(NextEnclosedText(u"%%"_qs, u'%', index), u"%%"_qs);
    EXPECT_EQ(index, 3);
    index = 1;
    EXPECT_EQ(NextEnclosedText(QString(), u'%', index), QString());
    EXPECT_EQ(index, 1);
}

TEST(StringUtilsTest, QuoteIfNeeded)
{
    struct Case { const char16_t *text; const char16_t *chars; const char16_t *result; };
    // The second argument lists the characters that call for quotes. If it is empty, a text that
    // is not empty gets quotes in any case, while an empty text stays bare with either setting.
    // Quotes inside a quoted text are doubled, as ReadNextQuotedItem expects.
    const Case cases[] = {
        {u"/my files/a.buj", u" ", u"\"/my files/a.buj\""},
        {u"/data/a.buj", u" ", u"/data/a.buj"},
        {u"", u" ", u""},
        {u"", u"", u""},
        {u"abc", u"", u"\"abc\""},
        {u"a,b", u" ,", u"\"a,b\""},
        {u"say \"hi\" now", u" ", u"\"say \"\"hi\"\" now\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteIfNeeded(Q(c.text), Q(c.chars)), Q(c.result)) << Q(c.text).toStdString();
}

TEST(StringUtilsTest, QuotedItemsReadBackWhatQuoteIfNeededWrote)
{
    // The comma has to be among the characters that call for quotes; otherwise "with, comma" would
    // read back as two items and shift those behind it. The last value is quoted because of its
    // blanks, and its inner quotes are doubled.
    const QStringList values = {u"plain"_qs, u"with blank"_qs, u"with, comma"_qs, u"a \"quoted\" word"_qs};
    QString list;
    for (const QString &v : values)
        list += (list.isEmpty() ? QString() : u","_qs) + QuoteIfNeeded(v, u" ,"_qs);
    // Each read shortens the list, so the order must be that of writing, and nothing may remain at
    // the end.
    for (const QString &v : values)
        EXPECT_EQ(ReadNextQuotedItem(list, u',', u'"'), v);
    EXPECT_TRUE(list.isEmpty());
}

// --- Command-line options -------------------------------------------------

TEST(StringUtilsTest, IsOptionArgTellsOptionsFromFileNames)
{
    struct Case { const char16_t *arg; bool option; const char16_t *word; };
    // "/" begins both options and absolute paths. A further "/" before the first colon makes it a
    // file name, so "/home/u/a:b.pkj" is one, while "/logdir:/var/log" has its colon first and is
    // an option. A path of a single level such as "/force" therefore reads as an option. A leading
    // "-" has no such exception. StripOptionChar leaves file names whole.
    const Case cases[] = {
        {u"/force", true, u"force"},
        {u"-force", true, u"force"},
        {u"/logdir:/var/log", true, u"logdir:/var/log"},
        {u"-ini:/home/u/x.ini", true, u"ini:/home/u/x.ini"},
        {u"/home/u/a.pkj", false, u"/home/u/a.pkj"},
        {u"/home/u/a:b.pkj", false, u"/home/u/a:b.pkj"},
        {u"-/home", true, u"/home"},
        {u"/", true, u""},
        {u"-", true, u""},
        {u"/:x", true, u":x"},
        {u"profile", false, u"profile"},
        {u"my group", false, u"my group"},
        {u"", false, u""},
        {u"//server/share", false, u"//server/share"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsOptionArg(Q(c.arg)), c.option) << Q(c.arg).toStdString();
        EXPECT_EQ(StripOptionChar(Q(c.arg)), Q(c.word)) << Q(c.arg).toStdString();
    }
}

TEST(StringUtilsTest, MatchesOptionAcceptsLeadingParts)
{
    struct Case { const char16_t *arg; const char16_t *keyword; bool match; };
    // The argument may be shortened from the end, without regard to case, but not from the front.
    // An empty argument matches both keywords here, so a lone "/" would select whichever keyword
    // is tried first.
    const Case cases[] = {
        {u"Port", u"portable", true},
        {u"p", u"portable", true},
        {u"portable", u"portable", true},
        {u"PORTABLE", u"portable", true},
        {u"portables", u"portable", false},
        {u"", u"portable", true},
        {u"", u"force", true},
        {u"fo", u"force", true},
        {u"fx", u"force", false},
        {u"orce", u"force", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesOption(Q(c.arg), Q(c.keyword)), c.match) << Q(c.arg).toStdString();
}

TEST(StringUtilsTest, ReadOptionValueSplitsAtTheFirstColon)
{
    struct Case { const char16_t *arg; const char16_t *keyword; bool ok; const char16_t *after; };
    // On success the argument is replaced by its value; on failure it stays untouched, so the
    // caller can try the next keyword with it. The first colon splits, later ones belong to the
    // value, and the value keeps its case. The keyword may be shortened, even to nothing. "lang:"
    // succeeds with an empty value, whereas "ini" without a colon fails.
    const Case cases[] = {
        {u"ini:/etc/x.ini", u"ini", true, u"/etc/x.ini"},
        {u"ini:C:\\x.ini", u"ini", true, u"C:\\x.ini"},
        {u"i:x", u"ini", true, u"x"},
        {u"INI:Value:Case", u"ini", true, u"Value:Case"},
        {u"ini", u"ini", false, u"ini"},
        {u"inis:x", u"ini", false, u"inis:x"},
        {u"lang:", u"lang", true, u""},
        {u":x", u"lang", true, u"x"},
        {u"l:de-DE", u"lang", true, u"de-DE"},
        {u"x:de", u"lang", false, u"x:de"},
    };
    for (const Case &c : cases) {
        QString arg = Q(c.arg);
        EXPECT_EQ(ReadOptionValue(arg, Q(c.keyword)), c.ok) << Q(c.arg).toStdString();
        EXPECT_EQ(arg, Q(c.after)) << Q(c.arg).toStdString();
    }
}

// A whole command line read the way every program reads it: valued
// keywords first, then switches, the first match winning.
TEST(StringUtilsTest, CommandLineReadingOrder)
{
    const QStringList args = {u"/LANG:fr"_qs, u"-i:/home/u/my.cfg"_qs, u"/home/u/task.pkj"_qs, u"/p"_qs,
                              u"/logdir:/var/log"_qs, u"/f"_qs};
    QString lang, ini, logDir;
    QStringList plain, switches;
    // A copy, because stripping and reading the value change it while the list is constant.
    for (QString arg : args) {
        if (!IsOptionArg(arg)) {
            plain << arg;
            continue;
        }
        arg = StripOptionChar(arg);
        // Keywords are tried in turn on the same text, which works because a failed attempt leaves
        // it alone. "i:/home/u/my.cfg" fails for "lang" and then matches "ini"; "p" has no colon,
        // fails for the valued keywords and ends up as "portable". Order settles shared
        // beginnings: "l:" would go to "lang", not to "logdir".
        if (ReadOptionValue(arg, u"lang"_qs))
            lang = arg;
        else if (ReadOptionValue(arg, u"ini"_qs))
            ini = arg;
        else if (ReadOptionValue(arg, u"logdir"_qs))
            logDir = arg;
        else if (MatchesOption(arg, u"portable"_qs))
            switches << u"portable"_qs;
        else if (MatchesOption(arg, u"force"_qs))
            switches << u"force"_qs;
    }
    EXPECT_EQ(lang, u"fr"_qs);
    EXPECT_EQ(ini, u"/home/u/my.cfg"_qs);
    EXPECT_EQ(logDir, u"/var/log"_qs);
    EXPECT_EQ(plain, QStringList{u"/home/u/task.pkj"_qs});
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro argument at the comma.
    EXPECT_EQ(switches, (QStringList{u"portable"_qs, u"force"_qs}));
}

} // namespace
