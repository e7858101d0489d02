/*
 * Checks a newest-first list of strings that keeps menus and a string list in step with itself,
 * and a combo box that stores such a list under numbered keys of an INI section. The list tests
 * work in memory and click the generated menu actions. The INI tests seed a file, let the list or
 * box load or save it, then open a new reader to see what reached the disk. Writers, readers and
 * boxes sit in blocks of their own, so that one is gone before the next opens the file.
 */
#include "ui/HistoryList.h"

#include "foundation/IniFileUtils.h"
#include "testsupport/TestEnvironment.h"
#include "UiInput.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

TEST(HistoryList, RepeatedEntryMovesUpInItsNewSpellingAndTheCapHolds)
{
    // Adding "b" after "a" gives b, a. Adding "A" then matches "a" without regard to case, so the
    // old entry goes and the new spelling takes the front: A, b. The null string adds nothing.
    THistoryList h;
    h.AddString(QStringLiteral("a"));
    h.AddString(QStringLiteral("b"));
    h.AddString(QStringLiteral("A"));
    h.AddString(QString());
    EXPECT_EQ(h.Strings(), QStringList({"A", "b"}));

    // The fourth entry pushes out the oldest one: with a cap of 3, the strings 1 to 4 leave 4, 3,
    // 2.
    THistoryList cap;
    cap.SetMaxLen(3);
    for (const char *s : {"1", "2", "3", "4"})
        cap.AddString(QString::fromLatin1(s));
    EXPECT_EQ(cap.Strings(), QStringList({"4", "3", "2"}));
    // 0 and 101 are out of range and are ignored rather than clamped, so the cap stays at 3.
    cap.SetMaxLen(0);
    cap.SetMaxLen(101);
    EXPECT_EQ(cap.MaxLen(), 3);
    cap.RemString(QStringLiteral("3"));
    EXPECT_EQ(cap.Strings(), QStringList({"4", "2"}));
}

TEST(HistoryList, MenuCaptionsAndClicks)
{
    // The caption number is the index plus one, written in hexadecimal: index 9 gives A and index
    // 15 gives 10. An ampersand in the entry is doubled, since a menu would otherwise take it as
    // the mark of a shortcut letter.
    EXPECT_EQ(HistoryMenuCaption(0, "smtp.example.org", true), QStringLiteral("1 smtp.example.org"));
    EXPECT_EQ(HistoryMenuCaption(9, "x", true), QStringLiteral("A x"));
    EXPECT_TRUE(HistoryMenuCaption(15, "x", true).startsWith(QLatin1String("10 ")));
    EXPECT_EQ(HistoryMenuCaption(2, "Tom & Jerry", false), QStringLiteral("3 Tom && Jerry"));
    // The way back skips the ampersand and reads the hexadecimal number in front of the blank, so
    // 1A is 26 and the index 25. A caption that does not start with such a number gives -1.
    EXPECT_EQ(HistoryMenuIndex(QStringLiteral("&1A x")), 0x1A - 1);
    EXPECT_EQ(HistoryMenuIndex(QStringLiteral("zz x")), -1);

    QMenu menu;
    // An entry of the menu's own makes the history put a separator between it and the history
    // items.
    menu.addAction(QStringLiteral("Open"));
    QMenu mirror;
    // The foreign string stands for content the history does not own: history entries are put
    // behind it, and clearing must leave it in place.
    QStringList list{QStringLiteral("fixed")};
    THistoryList h;
    h.SetMenu(&menu);
    h.SetMenu2(&mirror);
    h.SetList(&list);
    // 17 entries against a cap of 15 drop entries 0 and 1, so the items run from entry 16,
    // numbered 1, down to entry 2, numbered F.
    for (int i = 0; i < 17; ++i)
        h.AddString(QStringLiteral("entry %1").arg(i));
    // Newest first: entry 16 is item 1.
    const QList<QAction *> items = h.MenuItems();
    ASSERT_EQ(items.size(), 15);   // the default cap
    EXPECT_TRUE(menu.actions().at(1)->isSeparator());
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("1 entry 16"));
    EXPECT_EQ(items.at(14)->text(), QStringLiteral("F entry 2"));
    EXPECT_EQ(mirror.actions().size(), 16);   // separator and the 15 items
    EXPECT_EQ(list.size(), 16);
    EXPECT_EQ(list.at(0), QStringLiteral("fixed"));
    EXPECT_EQ(list.at(1), QStringLiteral("entry 16"));

    QStringList byText;
    QList<int> byIndex;
    // With just the index handler set, a click on the third item reports index 2. Once the text
    // handler is set too, it takes the clicks and the index handler hears no more of them, which
    // is why byIndex still holds a single 2 at the end.
    h.SetOnAutoItemClickIndex([&](QMenu *, int i) { byIndex << i; });
    items.at(2)->trigger();
    h.SetOnAutoItemClick([&](QMenu *sender, const QString &s) {
        // This check runs for both later clicks, so a click in the mirror also reports the main
        // menu as its sender.
        EXPECT_EQ(sender, &menu);
        byText << s;
    });
    h.MenuItems().at(2)->trigger();
    mirror.actions().at(3)->trigger();   // the mirror's third history item
    EXPECT_EQ(byIndex, QList<int>{2});
    EXPECT_EQ(byText, QStringList({"entry 14", "entry 14"}));

    // Clearing takes the separator away together with the items; "Open" and "fixed" remain because
    // the history did not add them.
    h.ClearAll();
    EXPECT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(list, QStringList{"fixed"});
}

TEST(HistoryList, RadioMenuKeepsTheCheckedEntry)
{
    QMenu menu;
    THistoryList h;
    h.SetRadioMenu(true);
    h.SetMenu(&menu);
    h.AddString(QStringLiteral("a"));
    h.AddString(QStringLiteral("b"));
    // The result tells whether the text was found. The failed search for "zz" must not clear the
    // check on "a", as the state after the rebuild shows.
    EXPECT_TRUE(h.SelectMenuItem(QStringLiteral("a")));
    EXPECT_FALSE(h.SelectMenuItem(QStringLiteral("zz")));
    h.AddString(QStringLiteral("c"));   // rebuilds the menu
    const QList<QAction *> items = h.MenuItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items.at(0)->isChecked());
    EXPECT_TRUE(items.at(2)->isChecked());   // "a", now third
    EXPECT_EQ(menu.actions().size(), 3);     // no separator in an empty menu
}

// Reads the raw text, past the INI reader, so that a test can see the line as it stands in the
// file. The open is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value.
QString ReadIniText(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QTextStream in(&f);
    return in.readAll();
}

TEST(HistoryList, IniRoundTripKeepsOtherEntriesAndStoresABlankAsQuestionMark)
{
    testsupport::TestEnvironment env;
    const QString ini = env.path(QStringLiteral("Karvel.ini"));
    {
        // The Servers section gets a key the save overwrites, a history key beyond the new entries
        // and a key that is no history at all; Printer is a foreign section. Together they show
        // how far a save reaches.
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString(QStringLiteral("Printer"), QStringLiteral("Font"), QStringLiteral("Courier"));
        f.WriteString(QStringLiteral("Servers"), QStringLiteral("History0"), QStringLiteral("old"));
        f.WriteString(QStringLiteral("Servers"), QStringLiteral("History5"), QStringLiteral("stale"));
        f.WriteString(QStringLiteral("Servers"), QStringLiteral("Port"), QStringLiteral("25"));
        f.Save();
    }
    THistoryList h;
    // The blank entry is added first and so ends up as History1. It is written as a question mark
    // and turned back into a blank on loading.
    h.AddString(QStringLiteral(" "));
    h.AddString(QStringLiteral("mail.example.org"));
    h.SaveToIni(ini, QStringLiteral("Servers"), false);
    {
        const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
        EXPECT_EQ(f.ReadString("Servers", "History0", ""), QStringLiteral("mail.example.org"));
        EXPECT_EQ(f.ReadString("Servers", "History1", ""), QStringLiteral("?"));
        EXPECT_EQ(f.ReadString("Servers", "History5", ""), QStringLiteral("stale"));   // not erased
        EXPECT_EQ(f.ReadString("Servers", "Port", ""), QStringLiteral("25"));
        EXPECT_EQ(f.ReadString("Printer", "Font", ""), QStringLiteral("Courier"));
    }
    EXPECT_EQ(h.Strings(), QStringList({"mail.example.org", " "}));   // the list itself unchanged

    THistoryList back;
    back.SetMaxLen(5);
    back.LoadFromIni(ini, QStringLiteral("Servers"));
    // History5 lies beyond MaxLen - 1 and is not read.
    EXPECT_EQ(back.Strings(), QStringList({"mail.example.org", " "}));

    // With true the section is emptied before the entries are written, so History5 and Port go as
    // well. The other section is not touched.
    h.SaveToIni(ini, QStringLiteral("Servers"), true);
    const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_FALSE(f.ValueExists("Servers", "History5"));
    EXPECT_FALSE(f.ValueExists("Servers", "Port"));
    EXPECT_EQ(f.ReadString("Printer", "Font", ""), QStringLiteral("Courier"));
    EXPECT_TRUE(ReadIniText(ini).contains(QLatin1String("History1=?")));
}

TEST(HistoryCombo, EmptyHistoryShowsNoDropDownAndTypedTextIsRemembered)
{
    testsupport::TestEnvironment env;
    const QString ini = env.path(QStringLiteral("Mailkeep.ini"));
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("kept"));
        f.Save();
    }
    {
        THistoryCombo box;
        // The file has no Subjects section, so the history is empty; the box then takes the simple
        // style and refuses to open its list.
        box.LoadFromIni(ini, QStringLiteral("Subjects"));
        EXPECT_EQ(box.Style(), THistoryCombo::csSimple);
        // Qt must not insert typed text by itself, or it would add entries past the history's own
        // rules on order and repeats.
        EXPECT_EQ(box.insertPolicy(), QComboBox::NoInsert);
        box.showPopup();
        EXPECT_FALSE(box.view()->isVisible());

        // The focus events are sent directly, so the test does not depend on the window system
        // giving the box the focus. Text edited between focus in and focus out enters the history,
        // and the first entry switches the box to the drop-down style.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(&box, &in);
        box.setEditText(QStringLiteral("Backup %date%"));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&box, &out);
        EXPECT_TRUE(box.Modified());
        EXPECT_EQ(box.count(), 1);
        EXPECT_EQ(box.Style(), THistoryCombo::csDropDown);
        EXPECT_EQ(box.currentText(), QStringLiteral("Backup %date%"));

        // New items go to the front, giving Monthly, Weekly, Backup; the search for "we" ignores
        // case and finds index 1.
        box.AddItem(QStringLiteral("Weekly"));
        box.AddItem(QStringLiteral("Monthly"));
        EXPECT_EQ(box.FindItem(QStringLiteral("we")), 1);
        EXPECT_EQ(box.FindItem(QStringLiteral("x")), -1);
        // Read-only brings back the simple style although there are three entries. The entries
        // themselves stay and can still be saved.
        box.SetReadOnly(true);
        EXPECT_EQ(box.Style(), THistoryCombo::csSimple);
        EXPECT_TRUE(box.lineEdit()->isReadOnly());
        box.SaveHistory();
    }
    const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(f.ReadString("Subjects", "History0", ""), QStringLiteral("Monthly"));
    EXPECT_EQ(f.ReadString("Subjects", "History2", ""), QStringLiteral("Backup %date%"));
    EXPECT_EQ(f.ReadString("Other", "Key", ""), QStringLiteral("kept"));

    // The properties a form sets: read when the box is first shown.
    THistoryCombo again;
    again.SetIniFileName(ini);
    again.SetIniSection(QStringLiteral("Subjects"));
    again.show();
    EXPECT_EQ(again.count(), 3);
    EXPECT_EQ(again.itemText(1), QStringLiteral("Weekly"));
}

} // namespace

namespace {

TEST(HistoryCombo, AnUnreadEmptyHistoryLeavesTheFileAlone)
{
    testsupport::TestEnvironment env;
    const QString ini = env.path(QStringLiteral("Mailkeep.ini"));
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString(QStringLiteral("Users"), QStringLiteral("History0"), QStringLiteral("anna"));
        f.Save();
    }
    {
        // Erasing is on, yet the list was neither read nor assigned. Saving here has to leave the
        // section alone, or the stored "anna" would be lost to a list that is empty only because
        // nobody loaded it.
        THistoryCombo box;   // never shown, never read
        box.SetIniFileName(ini);
        box.SetIniSection(QStringLiteral("Users"));
        box.SetEraseSection(true);
        box.SaveHistory();
    }
    {
        const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
        EXPECT_EQ(f.ReadString("Users", "History0", ""), QStringLiteral("anna"));
    }
    {
        THistoryCombo box;   // a list assigned by the program is written
        box.SetIniFileName(ini);
        box.SetIniSection(QStringLiteral("Users"));
        box.SetEraseSection(true);
        // Assigning makes the list the program's own content, so this time the save erases the
        // section and writes the new entry.
        box.AssignList({QStringLiteral("bert")});
        box.SaveHistory();
    }
    const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(f.ReadString("Users", "History0", ""), QStringLiteral("bert"));
    EXPECT_FALSE(f.ValueExists("Users", "History1"));
}

TEST(HistoryCombo, WritesOnlyWhenSavedNeverWhenFreed)
{
    testsupport::TestEnvironment env;
    const QString ini = env.path(QStringLiteral("Mailkeep.ini"));
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString(QStringLiteral("Users"), QStringLiteral("History0"), QStringLiteral("anna"));
        f.Save();
    }
    {
        // The box holds a change that was not saved. With the file gone, a write from the
        // destructor would show up as a file that has come back.
        THistoryCombo box;
        box.LoadFromIni(ini, QStringLiteral("Users"));
        box.AddItem(QStringLiteral("bert"));
        // The settings file is removed while the box lives.
        ASSERT_TRUE(QFile::remove(ini));
    }
    EXPECT_FALSE(QFile::exists(ini));

    // A save that cannot write says so.
    THistoryCombo box;
    // The path uses a plain file as if it were a directory, so the INI file cannot be created
    // there, whatever rights the user has.
    box.SetIniFileName(env.writeFile(QStringLiteral("a-file"), "x") + QStringLiteral("/Mailkeep.ini"));
    box.SetIniSection(QStringLiteral("Users"));
    box.AssignList({QStringLiteral("bert")});
    EXPECT_ANY_THROW(box.SaveHistory());
}

} // namespace
