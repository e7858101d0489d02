/*
 * Checks how history lists are loaded from ini files, saved to them and extended, both as plain
 * string lists and as the entries of a combo box. In the file a list is a row of numbered keys,
 * such as History0 and History1, in one section. Tests with a path write real files and can check
 * the exact bytes; tests on a TMemIniFile object look at the lines in memory. The combo box
 * functions follow the list functions but take their size limit from the control when the caller
 * passes -1.
 */
#include "foundation/ListUtils.h"

#include "foundation/IniFileUtils.h"
#include "platform/MemIniFile.h"
#include "testsupport/TestEnvironment.h"

#include <QComboBox>

#include <gtest/gtest.h>

using platform::TMemIniFile;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// Collects the entries in display order, so a whole combo box can be compared with a list in one
// check.
QStringList items(const QComboBox &c)
{
    QStringList l;
    for (int i = 0; i < c.count(); ++i)
        l << c.itemText(i);
    return l;
}

// Builds entries that show their position: numbered(3) gives e0, e1, e2.
QStringList numbered(int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QStringLiteral("e%1").arg(i);
    return l;
}

} // namespace

// The numbers are tried in rising order, whatever the order of the lines in the file. Here 1 does
// not exist, 2 repeats "abc" in capitals and 4 is empty, so 0, 3 and 5 remain.
TEST(ListUtils, LoadsInKeyOrderSkippingGapsEmptiesAndDuplicates)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("h.ini"),
                                     "[Servers]\n"
                                     "History3=third\n"
                                     "History0=abc\n"
                                     "History2=ABC\n"
                                     "History4=\n"
                                     "History5=fifth\n"
                                     "History9=beyond\n"
                                     "[Keys]\n"
                                     "App0=one\n"
                                     "App1=two\n");
    QStringList l = {QStringLiteral("old")};
    // Section names ignore case, and an empty key prefix means "History". The limit 9 covers the
    // numbers 0 to 8, so History9 is out of reach, and the old content of the list is replaced.
    LoadHistory(fn, QStringLiteral("servers"), QString(), l, 9);
    EXPECT_EQ(l, (QStringList{QStringLiteral("abc"), QStringLiteral("third"), QStringLiteral("fifth")}));

    // The limit counts the numbers tried, not the entries found. 0 to 2 hold "abc", a gap and a
    // duplicate, which leaves a single entry.
    LoadHistory(fn, QStringLiteral("Servers"), QString(), l, 3);
    EXPECT_EQ(l, (QStringList{QStringLiteral("abc")}));

    LoadHistory(fn, QStringLiteral("Keys"), QStringLiteral("App"), l);
    EXPECT_EQ(l, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    // A missing section or file leaves the list as it was.
    LoadHistory(fn, QStringLiteral("Missing"), QString(), l);
    LoadHistory(env.path(QStringLiteral("none.ini")), QStringLiteral("Keys"), QStringLiteral("App"), l);
    EXPECT_EQ(l, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

TEST(ListUtils, SavesAtMostCountEntriesAndErasesOnRequest)
{
    TMemIniFile ini(QString{});
    ini.SetStrings({QStringLiteral("[H]"), QStringLiteral("History0=old0"), QStringLiteral("History3=old3"),
                    QStringLiteral("Other=x"), QStringLiteral("[Next]"), QStringLiteral("k=v")});
    // Without erasing, the section is only updated: History0 changes in place, History1 is
    // appended to the section, and the old History3 stays although the new list has two entries.
    SaveHistory(ini, QStringLiteral("H"), QString(), false, {QStringLiteral("a"), QStringLiteral("b")}, 50, false);
    QStringList lines;
    ini.GetStrings(lines);
    // Each section is followed by an empty line on output, which explains the empty strings in the
    // expected list.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[H]"), QStringLiteral("History0=a"), QStringLiteral("History3=old3"),
                                  QStringLiteral("Other=x"), QStringLiteral("History1=b"), QString(),
                                  QStringLiteral("[Next]"), QStringLiteral("k=v"), QString()}));

    // With erasing, the old section goes first, together with foreign keys such as Other. The new
    // one is appended at the end under the spelling given here, and only three of the five entries
    // are written.
    SaveHistory(ini, QStringLiteral("h"), QStringLiteral("Srv"), true, numbered(5), 3, false);
    ini.GetStrings(lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[Next]"), QStringLiteral("k=v"), QString(), QStringLiteral("[h]"),
                                  QStringLiteral("Srv0=e0"), QStringLiteral("Srv1=e1"), QStringLiteral("Srv2=e2"),
                                  QString()}));
}

TEST(ListUtils, MapsQuotesBothWays)
{
    TMemIniFile ini(QString{});
    // The last argument turns quotation marks into "#" for the file. Loading with the same flag
    // turns them back; loading without it shows the stored form.
    SaveHistory(ini, QStringLiteral("H"), QString(), true, {QStringLiteral("say \"hi\"")}, 50, true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("H"), QStringLiteral("History0"), QString()), QStringLiteral("say #hi#"));
    QStringList l;
    LoadHistory(ini, QStringLiteral("H"), QString(), l, 50, true);
    EXPECT_EQ(l, (QStringList{QStringLiteral("say \"hi\"")}));
    LoadHistory(ini, QStringLiteral("H"), QString(), l, 50, false);
    EXPECT_EQ(l, (QStringList{QStringLiteral("say #hi#")}));
}

TEST(ListUtils, FileRoundTripKeepsTheFileEncoding)
{
    TestEnvironment env;
    const QString fn = env.path(QStringLiteral("Karvel.ini"));
    {
        // Creates the file as UTF-16 with a byte-order mark. The block ends the object's life
        // before SaveHistory opens the same file.
        auto ini = TUnicodeIniFile::CreateForWrite(fn, true);
        ini.WriteString(QStringLiteral("Mail"), QStringLiteral("Server"), QStringLiteral("smtp.example.org"));
        ini.Save();
    }
    ASSERT_TRUE(SaveHistory(fn, QStringLiteral("Subjects"), QString(), true, {QStringLiteral("\u00dcbersicht")}));
    const QByteArray bytes = readFile(fn);
    // The mark must still be there: saving has to take over the encoding it finds, and the Mail
    // section must survive as well.
    ASSERT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    TMemIniFile check(fn);
    EXPECT_EQ(check.ReadString(QStringLiteral("Subjects"), QStringLiteral("History0"), QString()),
              QStringLiteral("\u00dcbersicht"));
    EXPECT_EQ(check.ReadString(QStringLiteral("Mail"), QStringLiteral("Server"), QString()),
              QStringLiteral("smtp.example.org"));

    // A new file is plain UTF-8.
    const QString fresh = env.path(QStringLiteral("fresh.ini"));
    ASSERT_TRUE(SaveHistory(fresh, QStringLiteral("S"), QStringLiteral("P"), false, {QStringLiteral("\u00e4")}));
    // U+00E4 is the two bytes C3 A4 in UTF-8. The file has no byte-order mark, lines end with CR
    // LF, and an empty line closes the section.
    EXPECT_EQ(readFile(fresh), QByteArray("[S]\r\nP0=\xC3\xA4\r\n\r\n"));

    // A file that cannot be written reports it.
    const QString below = env.writeFile(QStringLiteral("plain"), "x") + QStringLiteral("/h.ini");
    EXPECT_FALSE(SaveHistory(below, QStringLiteral("S"), QString(), false, {QStringLiteral("a")}));
}

// An entry that is already there, compared without case, is taken out, and nothing else is
// dropped. Otherwise the last entry goes when the list has reached the limit. Then the text is put
// in front in its new spelling: "C" added to a, b, c, d gives C, a, b, d.
TEST(ListUtils, AddToHistoryMovesRespellsAndCaps)
{
    struct Case
    {
        const char *name;
        QStringList list;
        QString s;
        int max;
        QStringList expected;
    };
    const QStringList abcd = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    const Case cases[] = {
        {"empty text", abcd, QString(), 10, abcd},
        {"third moves up", abcd, QStringLiteral("c"), 10,
         {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}},
        {"new spelling", abcd, QStringLiteral("C"), 4,
         {QStringLiteral("C"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}},
        {"full list drops last", abcd, QStringLiteral("e"), 4,
         {QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"room left", abcd, QStringLiteral("e"), 5,
         {QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        // A list already longer than Max loses its last entry only, so it
        // keeps its length.
        {"over-full list loses one", abcd, QStringLiteral("e"), 2,
         {QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"no room at all", {}, QStringLiteral("e"), 0, {QStringLiteral("e")}},
        // A size below 1 never deletes outside the list: the new entry alone stays.
        {"negative size, empty list", {}, QStringLiteral("e"), -1, {QStringLiteral("e")}},
        {"negative size", abcd, QStringLiteral("e"), -5,
         {QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"no room, entry present", abcd, QStringLiteral("B"), 0,
         {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList l = c.list;
        AddToHistory(l, c.s, c.max);
        EXPECT_EQ(l, c.expected);
    }
    // Without a limit argument 50 applies: the new entry pushes out e49, so e48 becomes the last.
    QStringList l = numbered(50);
    AddToHistory(l, QStringLiteral("new"));
    EXPECT_EQ(l.size(), 50);
    EXPECT_EQ(l.first(), QStringLiteral("new"));
    EXPECT_EQ(l.last(), QStringLiteral("e48"));
}

TEST(ListUtils, ComboHistoryLoadsSavesAndAdds)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("c.ini"), "[Apps]\nHistory0=first\nHistory1=second\n");
    QComboBox combo;
    // Also the size limit of the history: AddToComboHistory uses it, and so do loading and saving
    // when they are given -1.
    combo.setMaxVisibleItems(5);
    int changes = 0;
    // Connected before the load, because filling the box and selecting the first entry must not
    // look like a choice of the user.
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&changes] { ++changes; });
    LoadComboHistory(fn, QStringLiteral("Apps"), &combo, -1);
    EXPECT_EQ(items(combo), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_TRUE(combo.isEditable());
    EXPECT_EQ(combo.insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(combo.currentText(), QStringLiteral("first"));
    EXPECT_EQ(changes, 0);

    // Seven additions to two loaded entries with room for five: first, second, n0 and n1 drop out
    // one after the other.
    for (int i = 0; i < 7; ++i)
        AddToComboHistory(&combo, QStringLiteral("n%1").arg(i));
    EXPECT_EQ(items(combo), (QStringList{QStringLiteral("n6"), QStringLiteral("n5"), QStringLiteral("n4"),
                                         QStringLiteral("n3"), QStringLiteral("n2")}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("n6"));
    // Differs from n3 only in case, so that entry moves to the front with the new spelling and the
    // count stays at five.
    AddToComboHistory(&combo, QStringLiteral("N3"));
    EXPECT_EQ(items(combo), (QStringList{QStringLiteral("N3"), QStringLiteral("n6"), QStringLiteral("n5"),
                                         QStringLiteral("n4"), QStringLiteral("n2")}));

    // An explicit count overrides the limit of the control, so three of the five entries are
    // written.
    ASSERT_TRUE(SaveComboHistory(fn, QStringLiteral("Apps"), true, &combo, 3));
    EXPECT_EQ(readFile(fn), QByteArray("[Apps]\r\nHistory0=N3\r\nHistory1=n6\r\nHistory2=n5\r\n\r\n"));
    ASSERT_TRUE(SaveComboHistory(fn, QStringLiteral("Apps"), true, &combo, -1));
    TMemIniFile ini(fn);
    QStringList keys;
    ini.ReadSection(QStringLiteral("Apps"), keys);
    EXPECT_EQ(keys.size(), 5);
}

TEST(ListUtils, ComboStylesFollowTheClassLibrary)
{
    // A drop-down-list combo box keeps its style when an entry is added.
    QComboBox list;
    ASSERT_FALSE(list.isEditable());
    // Adding also selects the new entry, which must work although this kind of box has no text
    // field to write to.
    AddToComboHistory(&list, QStringLiteral("a"));
    EXPECT_FALSE(list.isEditable());
    EXPECT_EQ(list.currentText(), QStringLiteral("a"));

    // Loading makes any combo box editable, also from a missing section,
    // and selects the first of the entries it already has.
    TestEnvironment env;
    QComboBox combo;
    combo.addItems({QStringLiteral("x"), QStringLiteral("y")});
    // Moves the selection away from 0, so the check at the end can see that loading resets it.
    combo.setCurrentIndex(1);
    LoadComboHistory(env.path(QStringLiteral("none.ini")), QStringLiteral("S"), &combo, 8);
    EXPECT_TRUE(combo.isEditable());
    EXPECT_EQ(items(combo), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(combo.currentIndex(), 0);
}
