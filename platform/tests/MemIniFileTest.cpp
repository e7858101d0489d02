/*
 * Exercises an INI file held in memory: the constructor reads it, the write and delete calls
 * change only the object, and UpdateFile puts the result on disk. Several tests compare the full
 * list of lines, which also shows order, blank lines and the spelling of names, while others
 * compare the exact bytes. Sections and keys are found without regard to case. Text comes out
 * normalised, with CRLF line ends, a blank line after each section and no comments.
 */
#include "platform/MemIniFile.h"

#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::TextEncoding;
using platform::TMemIniFile;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// Puts a zero byte after each character, which is correct UTF-16 only for ASCII input: "A" becomes
// 41 00. The mark needs its explicit length because it is not text.
QByteArray utf16le(const char *ascii)
{
    QByteArray out("\xFF\xFE", 2);
    for (const char *p = ascii; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

QStringList linesOf(const TMemIniFile &ini)
{
    QStringList l;
    ini.GetStrings(l);
    return l;
}

} // namespace

TEST(MemIniFile, ParsesLinesAsTheClassLibraryDoes)
{
    TestEnvironment env;
    // The line breaks are mixed on purpose: CRLF, a lone CR before "Quoted" and plain LF must each
    // end a line, and the last line has no break at all.
    const QString fn = env.writeFile(QStringLiteral("a.ini"),
                                     "stray=before any section\r\n"
                                     "; comment\r\n"
                                     "  [  Main  ]  \r\n"
                                     "\r\n"
                                     "  Name  =  Value with  blanks  \r"
                                     "Quoted=\"kept\"\n"
                                     "no equals sign here\n"
                                     "\t;indented comment\n"
                                     "Empty=\n"
                                     "=nameless\n"
                                     "a=b=c\n"
                                     "[Second]\n"
                                     "x=1");
    TMemIniFile ini(fn);
    EXPECT_EQ(ini.Encoding(), TextEncoding::Ansi);
    // Loading does not count as a change, although the text would be written back differently.
    EXPECT_FALSE(ini.Modified());
    // Blanks around section names, keys and values go, while those inside a value stay. Comments,
    // blank lines and the line before the first section are dropped, but a line without an equals
    // sign is kept. The null strings are the blank lines added after each section.
    const QStringList expected = {
        QStringLiteral("[Main]"),
        QStringLiteral("Name=Value with  blanks"),
        QStringLiteral("Quoted=\"kept\""),
        QStringLiteral("no equals sign here"),
        QStringLiteral("Empty="),
        QStringLiteral("=nameless"),
        QStringLiteral("a=b=c"),
        QString(),
        QStringLiteral("[Second]"),
        QStringLiteral("x=1"),
        QString(),
    };
    EXPECT_EQ(linesOf(ini), expected);
    EXPECT_EQ(ini.ReadString(QStringLiteral("main"), QStringLiteral("NAME"), QStringLiteral("d")),
              QStringLiteral("Value with  blanks"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Empty"), QStringLiteral("d")), QString());
    // Only the first equals sign splits the line, so a=b=c is key "a" with value "b=c".
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("a"), QString()), QStringLiteral("b=c"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("stray"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Nope"), QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    QStringList keys;
    ini.ReadSection(QStringLiteral("MAIN"), keys);
    // The line without an equals sign is no key, but "=nameless" is one, with an empty name.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Name"), QStringLiteral("Quoted"), QStringLiteral("Empty"),
                                 QString(), QStringLiteral("a")}));
}

TEST(MemIniFile, DetectsEncodingByByteOrderMark)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        TextEncoding encoding;
    };
    // The last character lies beyond 16 bits and takes two UTF-16 units, so a reader or writer
    // that handles single units wrongly would show here. The text ends with a blank line because
    // the writer adds one; otherwise the bytes could not match.
    const QString text = QStringLiteral("[S]\r\nK=\u00e4\u20ac\U0001F600\r\n\r\n");
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        // Low byte first for one order, high byte first for the other: U+20AC becomes AC 20 and 20
        // AC.
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // The first two rows differ only in the mark: without it, UTF-8 bytes are read as such but
    // reported as Ansi.
    const Case cases[] = {
        {"ansi", text.toUtf8(), TextEncoding::Ansi},
        {"utf8", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), TextEncoding::Utf8},
        {"utf16le", le, TextEncoding::Utf16LE},
        {"utf16be", be, TextEncoding::Utf16BE},
    };
    TestEnvironment env;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fn = env.writeFile(QString::fromLatin1(c.name) + QStringLiteral(".ini"), c.bytes);
        TMemIniFile ini(fn);
        EXPECT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()),
                  QStringLiteral("\u00e4\u20ac\U0001F600"));
        // Written back in the encoding it was read with, mark included.
        EXPECT_EQ(ini.ToBytes(), c.bytes);
        // Writes the value that is already there, so the file has to come out byte for byte as it
        // was.
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("\u00e4\u20ac\U0001F600"));
        ini.UpdateFile();
        EXPECT_EQ(readFile(fn), c.bytes);
    }
}

TEST(MemIniFile, ExplicitEncodingSkipsItsOwnMarkOnly)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("a.ini"), utf16le("[A]\r\nk=v\r\n"));
    TMemIniFile ini(fn, TextEncoding::Utf16LE);
    // Had the mark stayed in the text, the first line would not begin with a bracket and section A
    // would not be found.
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), QStringLiteral("v"));
    EXPECT_EQ(ini.Encoding(), TextEncoding::Utf16LE);

    // This file has no mark, which must not stop the reading when the encoding is given.
    const QString fn8 = env.writeFile(QStringLiteral("b.ini"), "[A]\nk=v\n");
    TMemIniFile ini8(fn8, TextEncoding::Utf8);
    EXPECT_EQ(ini8.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), QStringLiteral("v"));
    // Asked for UTF-8 (with mark), it writes the mark.
    EXPECT_EQ(ini8.ToBytes(), QByteArray("\xEF\xBB\xBF[A]\r\nk=v\r\n\r\n"));
}

TEST(MemIniFile, WritesReplaceInPlaceAndAppendAtTheEnd)
{
    // The braces matter: with QString() in their place the line would declare a function instead
    // of an object.
    TMemIniFile ini(QString{});
    ini.SetStrings({QStringLiteral("[One]"), QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("[Two]"),
                    QStringLiteral("c=3")});
    // Section and key are found without case. The line keeps its place but takes the new spelling,
    // so a=1 becomes A=x, while the header stays [One].
    ini.WriteString(QStringLiteral("ONE"), QStringLiteral("A"), QStringLiteral("x"));
    // A new key goes to the end of its own section, ahead of [Two], not to the end of the file.
    ini.WriteString(QStringLiteral("one"), QStringLiteral("new"), QStringLiteral("y"));
    // The missing section is created at the end, and the next two writes find it there.
    ini.WriteInteger(QStringLiteral("Three"), QStringLiteral("n"), -42);
    ini.WriteBool(QStringLiteral("Three"), QStringLiteral("t"), true);
    ini.WriteBool(QStringLiteral("Three"), QStringLiteral("f"), false);
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(linesOf(ini), (QStringList{QStringLiteral("[One]"), QStringLiteral("A=x"), QStringLiteral("b=2"),
                                         QStringLiteral("new=y"), QString(), QStringLiteral("[Two]"),
                                         QStringLiteral("c=3"), QString(), QStringLiteral("[Three]"),
                                         QStringLiteral("n=-42"), QStringLiteral("t=1"), QStringLiteral("f=0"),
                                         QString()}));
}

TEST(MemIniFile, ReadsIntegersAndBooleans)
{
    struct Case
    {
        const char *value;
        int integer;  // with default 99
        bool boolean; // with default true
    };
    // Hex is accepted after 0x or $, with a sign in front, so -$10 is -16. $FFFFFFFF fills 32 bits
    // and wraps to -1, while $100000000 needs 33 and gives the default. Decimal numbers do not
    // wrap: 2147483648 is one too large and gives the default. Blanks are allowed before the
    // number but not after it.
    const Case cases[] = {
        {"12", 12, true},
        {"-5", -5, true},
        {"+7", 7, true},
        {"0", 0, false},
        {"0x1F", 31, true},
        {"0X1f", 31, true},
        {"$1F", 31, true},
        {"-$10", -16, true},
        {"$FFFFFFFF", -1, true},
        {"$100000000", 99, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", INT_MIN, true},
        {"2147483648", 99, true},
        {"0x", 99, true},
        {"$", 99, true},
        {"  8", 8, true},
        {"8 ", 99, true},
        {"1.5", 99, true},
        {"yes", 99, true},
        {"", 99, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        TMemIniFile ini(QString{});
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QString::fromLatin1(c.value));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 99), c.integer);
        // With true as the default, only the row "0" comes out false; a text that is no number,
        // such as "yes", keeps the default.
        EXPECT_EQ(ini.ReadBool(QStringLiteral("S"), QStringLiteral("K"), true), c.boolean);
    }
    TMemIniFile ini(QString{});
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("missing"), 7), 7);
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("missing"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("missing"), true));
}

TEST(MemIniFile, ParsesInt64Texts)
{
    struct Case
    {
        const char *text;
        bool ok;
        qint64 value;
    };
    // The same rules at 64 bits: sixteen hex digits F wrap to -1, a 65-bit hex number is refused,
    // and so is a decimal one above the maximum. 4294967296 shows that nothing is cut to 32 bits
    // on the way.
    const Case cases[] = {
        {"9223372036854775807", true, LLONG_MAX},
        {"-9223372036854775808", true, LLONG_MIN},
        {"9223372036854775808", false, 0},
        {"$FFFFFFFFFFFFFFFF", true, -1},
        {"$10000000000000000", false, 0},
        {"0x7fffffffffffffff", true, LLONG_MAX},
        {"4294967296", true, 4294967296LL},
        {"", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        qint64 v = 0;
        EXPECT_EQ(platform::iniStrToInt64(QString::fromLatin1(c.text), v), c.ok);
        // The value is compared only on success, so these rows do not settle what the output holds
        // after a failure.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(MemIniFile, SectionsKeysAndDeletion)
{
    TMemIniFile ini(QString{});
    ini.SetStrings({QStringLiteral("[A]"), QStringLiteral("k1=1"), QStringLiteral("loose line"),
                    QStringLiteral("k2=2"), QStringLiteral("[Empty]"), QStringLiteral("[B]"), QStringLiteral("z=9")});
    QStringList l;
    ini.ReadSections(l);
    EXPECT_EQ(l, (QStringList{QStringLiteral("A"), QStringLiteral("Empty"), QStringLiteral("B")}));
    // The same list is used again and again, so each read has to replace its content and not
    // append to it. A missing section must empty it too.
    ini.ReadSection(QStringLiteral("a"), l);
    EXPECT_EQ(l, (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
    // Unlike the list of keys, this one holds whole lines and includes the one without an equals
    // sign.
    ini.ReadSectionValues(QStringLiteral("A"), l);
    EXPECT_EQ(l, (QStringList{QStringLiteral("k1=1"), QStringLiteral("loose line"), QStringLiteral("k2=2")}));
    ini.ReadSection(QStringLiteral("missing"), l);
    EXPECT_TRUE(l.isEmpty());

    EXPECT_TRUE(ini.SectionExists(QStringLiteral("empty")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("C")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("K2")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("loose line")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("B"), QStringLiteral("k1")));

    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("K1"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k1")));
    ini.EraseSection(QStringLiteral("EMPTY"));
    ini.ClearSection(QStringLiteral("B"));
    // Deleting a key leaves its neighbours alone, erasing a section takes the header with it, and
    // clearing one keeps the header, which is why [B] is still there.
    EXPECT_EQ(linesOf(ini), (QStringList{QStringLiteral("[A]"), QStringLiteral("loose line"), QStringLiteral("k2=2"),
                                         QString(), QStringLiteral("[B]"), QString()}));
    ini.Clear();
    EXPECT_TRUE(linesOf(ini).isEmpty());
}

TEST(MemIniFile, RepeatedSectionHeaderIsKeptButShadowed)
{
    TMemIniFile ini(QString{});
    // The second header equals the first when case is ignored, so lookups stop at k=1. The later
    // section is still written out: four lines plus a blank one after each section make six.
    ini.SetStrings({QStringLiteral("[A]"), QStringLiteral("k=1"), QStringLiteral("[a]"), QStringLiteral("k=2")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), QStringLiteral("1"));
    EXPECT_EQ(linesOf(ini).size(), 6);
}

TEST(MemIniFile, MissingFileOrFolderGivesEmptyObjectWrittenWithoutMark)
{
    TestEnvironment env;
    // Opening a folder as a file raises nothing and reads as empty.
    TMemIniFile dir(env.root());
    EXPECT_TRUE(linesOf(dir).isEmpty());

    const QString fn = env.path(QStringLiteral("new.ini"));
    TMemIniFile ini(fn);
    EXPECT_TRUE(linesOf(ini).isEmpty());
    EXPECT_EQ(ini.Encoding(), TextEncoding::Ansi);
    ini.WriteString(QStringLiteral("Sect"), QStringLiteral("Key"), QStringLiteral("Wert \u00fc"));
    ini.UpdateFile();
    EXPECT_FALSE(ini.Modified());
    // An object without a file to take the encoding from writes UTF-8 without a mark, so the
    // umlaut becomes the bytes C3 BC.
    EXPECT_EQ(readFile(fn), QByteArray("[Sect]\r\nKey=Wert \xC3\xBC\r\n\r\n"));
}

TEST(MemIniFile, DropsCommentsWhenWritingBack)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("c.ini"), "; head\n[S]\n;c\nk = v\n");
    TMemIniFile ini(fn);
    // Nothing was changed before this call, yet the file is rewritten, so UpdateFile does not
    // depend on Modified. Opening and updating alone is enough to lose the comments.
    ini.UpdateFile();
    EXPECT_EQ(readFile(fn), QByteArray("[S]\r\nk=v\r\n\r\n"));
}

TEST(MemIniFile, UpdateFileFailureRaisesAndLeavesNoTrace)
{
    TestEnvironment env;
    const QString plain = env.writeFile(QStringLiteral("plain"), "x");
    // A regular file stands where a folder would be needed, so creating the file fails even for
    // root, which a test built on permissions could not ensure.
    const QString fn = plain + QStringLiteral("/sub.ini");
    TMemIniFile ini(fn);  // a path below a file reads as missing
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    try {
        ini.UpdateFile();
        FAIL() << "no exception";
    } catch (const platform::EFCreateError &e) {
        EXPECT_TRUE(e.message().contains(fn)) << e.what();
        EXPECT_EQ(e.code(), platform::ERROR_PATH_NOT_FOUND);
    }
    // The changes still count as unsaved after the failure, so the flag must be cleared only once
    // the write has succeeded.
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(readFile(plain), QByteArray("x"));
    // An object without a file name has nowhere to write and raises the same exception.
    EXPECT_THROW(TMemIniFile(QString{}).UpdateFile(), platform::EFCreateError);
}

TEST(MemIniFile, ReplacesFileKeepingModeAndLinks)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("real.ini"), "[S]\nk=old\n");
    ASSERT_EQ(::chmod(QFile::encodeName(fn).constData(), 0640), 0);
    const QString link = env.path(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(fn, link));

    // Opened through the link, so the new text has to reach real.ini while the link itself
    // survives. Simply replacing the given path would turn the link into a plain file and leave
    // the old text in its target.
    TMemIniFile ini(link);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
    ini.UpdateFile();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(fn), QByteArray("[S]\r\nk=new\r\n\r\n"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(fn).constData(), &st), 0);
    // The mask removes the file type bits that stat returns along with the mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(env.root()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST(MemIniFile, SplitsLinesAtEveryLineBreakKind)
{
    // CRLF is one break, not two, so no empty line appears between "a" and "b".
    EXPECT_EQ(platform::splitLines(QStringLiteral("a\r\nb\rc\nd")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    // Two breaks in a row keep the empty line between them, but the break at the end does not add
    // one.
    EXPECT_EQ(platform::splitLines(QStringLiteral("a\n\nb\r\n")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_TRUE(platform::splitLines(QString()).isEmpty());
}
