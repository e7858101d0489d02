/*
 * Checks a character table and a text input dialog by running them modally without a user. A
 * TDialogSeam holds a queue of steps, and each dialog that opens takes the next one, so the steps
 * must be queued before the call and in the order in which the dialogs open. Inside a step,
 * helpers find the controls by object name, type and click. What the dialogs return is checked
 * after the call, in the caller's variables or in an INI file.
 */
#include "ui/CharTableDlg.h"
#include "ui/InpText.h"

#include "FormShots.h"
#include "UiInput.h"
#include "foundation/IniFileUtils.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The object name ties the helper to the dialog: if it changes there, findChild returns null here.
// The same holds for the helpers below.
QTableWidget *Grid(TKarvelDialog &d)
{
    return d.findChild<QTableWidget *>(QStringLiteral("CharGrid"));
}

QLineEdit *ValueEdit(TKarvelDialog &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("leValue"));
}

QComboBox *TextFeld(TKarvelDialog &d)
{
    return d.findChild<QComboBox *>(QStringLiteral("TextFeld"));
}

// The click runs its handlers before it returns. A button that opens another modal dialog
// therefore returns only after that dialog has closed.
void Press(TKarvelDialog &d, const char *button)
{
    d.findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
}

// Types Hex into the value edit as a user would.
void TypeHex(TKarvelDialog &d, const QString &Hex)
{
    // The edit is emptied first, since the keys add to what is there; without it a second call in
    // the same dialog would extend the first value.
    ValueEdit(d)->clear();
    ValueEdit(d)->setFocus();
    // The key code is the same for all characters because the edit inserts the text the event
    // carries, not the key.
    for (QChar c : Hex)
        uiinput::Key(ValueEdit(d), Qt::Key_A, QString(c));
}

TEST(CharTable, HexValueSelectsItsCell)
{
    struct Case
    {
        const char *text;
        bool ok;
        int row, col;
    };
    // Row 0 and column 0 hold the headings, so both digits are shifted by one: 41 is row 4 + 1 and
    // column 1 + 1, and ff is the last cell at 16, 16. 1FF is larger than one byte, xy is not
    // hexadecimal and the empty text is no number; these three are refused.
    const Case cases[] = {{"41", true, 5, 2}, {"0", true, 1, 1}, {"ff", true, 16, 16},
                          {"1FF", false, 0, 0}, {"xy", false, 0, 0}, {"", false, 0, 0}};
    for (const Case &c : cases) {
        int row = 0, col = 0;
        EXPECT_EQ(CharCellOfHex(QString::fromLatin1(c.text), row, col), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.text;
            EXPECT_EQ(col, c.col) << c.text;
            // The way back must give the code the cell was found by, so the two functions cannot
            // drift apart.
            EXPECT_EQ(CharCodeOfCell(row, col), QString::fromLatin1(c.text).toInt(nullptr, 16));
        }
    }
}

TEST(CharTable, TypedValueDoubleClickAndCancel)
{
    TDialogSeam seam;
    int selectedFor41 = -1, selectedFor1FF = -1;
    QString header, cell;
    seam.Act([&](TKarvelDialog &d) {
        // Column 11 is headed 0A because column 0 is taken by the row headings.
        header = Grid(d)->item(0, 11)->text();
        cell = Grid(d)->item(5, 2)->text();
        TypeHex(d, QStringLiteral("41"));
        selectedFor41 = static_cast<TCharTableDialog &>(d).CurrentCode();
        // A value beyond the table clears the selection, so the code is -1 and not the 41 typed
        // before. The valid e9 that follows selects a cell again, and this is the one OK returns.
        TypeHex(d, QStringLiteral("1FF"));
        selectedFor1FF = static_cast<TCharTableDialog &>(d).CurrentCode();
        TypeHex(d, QStringLiteral("e9"));
        Press(d, "OKBtn");
    });
    EXPECT_EQ(SelectCharacter(DefaultPos, QStringLiteral("DejaVu Sans")), 0xE9);
    EXPECT_EQ(header, QStringLiteral("0A"));
    EXPECT_EQ(cell, QStringLiteral("A"));
    EXPECT_EQ(selectedFor41, 0x41);
    EXPECT_EQ(selectedFor1FF, -1);
    // The global pointer must be back at null once the call has returned.
    EXPECT_EQ(CharTableDialog, nullptr);

    seam.Act([](TKarvelDialog &d) {
        QTableWidget *g = Grid(d);
        // A double click chooses the cell and closes the dialog without OK. Cell 4, 1 is (4 - 1) *
        // 16 + (1 - 1) = 48, which is 0x30.
        uiinput::DoubleClick(g->viewport(), g->visualItemRect(g->item(4, 1)).center());
    });
    EXPECT_EQ(SelectCharacter(DefaultPos, QString()), 0x30);
    seam.Act([](TKarvelDialog &d) {
        // Cancel returns 0 although a cell was selected, so the selection does not leak out.
        TypeHex(d, QStringLiteral("41"));
        Press(d, "CancelBtn");
    });
    EXPECT_EQ(SelectCharacter(DefaultPos, QString()), 0);
}

TEST(InputText, NewTextGoesFirstIntoTheCallersList)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        // The text is set in the edit of the combo box, not picked from its list, so it is new to
        // the caller's list and must be put in front of the five entries.
        TextFeld(d)->setEditText(QStringLiteral("new"));
        Press(d, "OKBtn");
    });
    QStringList list{"a", "b", "c", "d", "e"};
    QString text = QStringLiteral("old");
    EXPECT_TRUE(InputText(DefaultPos, QStringLiteral("Server"), QStringLiteral("Mail server:"), false, QString(),
                          &list, false, text));
    EXPECT_EQ(text, QStringLiteral("new"));
    EXPECT_EQ(list, QStringList({"new", "a", "b", "c", "d", "e"}));
    EXPECT_EQ(seam.Last().Title, QStringLiteral("Server"));
    EXPECT_EQ(seam.Last().Text, QStringLiteral("Mail server:"));
    EXPECT_EQ(InputTextDialog, nullptr);

    // Sorted: the list comes back sorted with the new entry in its place.
    seam.Act([](TKarvelDialog &d) {
        TextFeld(d)->setEditText(QStringLiteral("c2"));
        Press(d, "OKBtn");
    });
    // The list is handed over unsorted, to show that the old entries are sorted too and not just
    // the new one placed among them.
    QStringList sorted{"d", "b", "a"};
    EXPECT_TRUE(InputText(DefaultPos, QString(), QString(), false, QString(), &sorted, true, text));
    EXPECT_EQ(sorted, QStringList({"a", "b", "c2", "d"}));
}

TEST(InputText, EnterConfirmsAndEscapeCancels)
{
    TDialogSeam seam;
    // Both steps are queued up front: the first call below takes the one with Return, the second
    // the one with Escape.
    seam.Act([](TKarvelDialog &d) {
        TextFeld(d)->setEditText(QStringLiteral("typed"));
        uiinput::Key(TextFeld(d)->lineEdit(), Qt::Key_Return);
    });
    seam.Act([](TKarvelDialog &d) {
        TextFeld(d)->setEditText(QStringLiteral("dropped"));
        uiinput::Key(TextFeld(d)->lineEdit(), Qt::Key_Escape);
    });
    QStringList list{"x", "y"};
    QString text;
    EXPECT_TRUE(InputText(DefaultPos, QString(), QString(), false, QString(), &list, false, text));
    EXPECT_EQ(text, QStringLiteral("typed"));
    // On cancel the caller's text keeps the value of the first call; "dropped" must not get
    // through.
    EXPECT_FALSE(InputText(DefaultPos, QString(), QString(), false, QString(), &list, false, text));
    EXPECT_EQ(text, QStringLiteral("typed"));
    EXPECT_EQ(seam.Shown().at(1).Result, mrCancel);
}

TEST(InputText, CharacterTableAppendsPrintableCharactersOnly)
{
    struct Case
    {
        const char *hex;
        const char *expected;
    };
    // CR, LF, TAB, DEL and C1 codes would split an INI value's line: refused.
    const Case cases[] = {{"e9", "Gr\xC3\xA9"}, {"0d", "Gr"}, {"0a", "Gr"}, {"09", "Gr"},
                          {"7f", "Gr"}, {"85", "Gr"}, {"20", "Gr "}};
    for (const Case &c : cases) {
        QString text = QStringLiteral("Gr");
        QString during;
        TDialogSeam seam;   // answers the dialogs in order: input, table
        seam.Act([&](TKarvelDialog &d) {
            // The table opens inside this click and takes the second queued step. When Press
            // returns, the table is closed and its character, if accepted, already stands in the
            // edit.
            Press(d, "CharTabBtn");
            during = TextFeld(d)->currentText();
            // The cursor has to be behind the appended character, so that typing goes on from
            // there.
            EXPECT_EQ(TextFeld(d)->lineEdit()->cursorPosition(), TextFeld(d)->currentText().size());
            Press(d, "OKBtn");
        });
        seam.Act([&](TKarvelDialog &d) {
            TypeHex(d, QString::fromLatin1(c.hex));
            Press(d, "OKBtn");
        });
        EXPECT_TRUE(InputText(DefaultPos, QString(), QString(), true, text));
        // The expected bytes are UTF-8, so C3 A9 is the single character with code e9. The blank,
        // code 20, is accepted, while the control codes leave "Gr" as it was.
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.hex;
        EXPECT_EQ(during, QString::fromUtf8(c.expected)) << c.hex;
    }
}

TEST(InputText, LongTextWidensTheDialogAndTheTableButtonFollowsShowTable)
{
    TDialogSeam seam;
    int shortWidth = 0, longWidth = 0;
    bool tableShown = true;
    seam.Act([&](TKarvelDialog &d) {
        // The width is read inside the step because the dialog exists only while the call runs.
        shortWidth = d.width();
        tableShown = d.findChild<QWidget *>(QStringLiteral("CharTabBtn"))->isVisible();
        d.done(mrCancel);
    });
    seam.Act([&](TKarvelDialog &d) {
        longWidth = d.width();
        d.done(mrCancel);
    });
    QString shortText = QStringLiteral("abc");
    QString longText = QString(120, QLatin1Char('W'));
    InputText(DefaultPos, QString(), QString(), false, shortText);
    InputText(DefaultPos, QString(), QString(), true, longText);
    EXPECT_EQ(shortWidth, 311);
    EXPECT_FALSE(tableShown);
    // 120 wide letters do not fit the basic width of 311, so the dialog must grow. The exact width
    // depends on the font and is not checked.
    EXPECT_GT(longWidth, 311);
    EXPECT_EQ(longText, QString(120, QLatin1Char('W')));
}

TEST(InputText, EntriesFromAnIniSectionAreSavedBack)
{
    testsupport::TestEnvironment env;
    const QString ini = env.path(QStringLiteral("input.ini"));
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString("Hist", "History0", "one");
        f.WriteString("Hist", "History1", "two");
        f.WriteString("Keep", "Key", "value");
        f.Save();
    }
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        // Confirming puts "three" in front, so the saved keys are three, one, two and "two" moves
        // from History1 to History2.
        TextFeld(d)->setEditText(QStringLiteral("three"));
        Press(d, "OKBtn");
    });
    {
        TInputTextDialog d;
        d.LoadFromIni(ini, QStringLiteral("Hist"));
        EXPECT_EQ(d.Items(), QStringList({"one", "two"}));
        QString text;
        EXPECT_TRUE(d.Execute(DefaultPos, QString(), QString(), false, QString(), text));
    }
    const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(f.ReadString("Hist", "History0", ""), QStringLiteral("three"));
    EXPECT_EQ(f.ReadString("Hist", "History2", ""), QStringLiteral("two"));
    EXPECT_EQ(f.ReadString("Keep", "Key", ""), QStringLiteral("value"));
}

TEST(InputText, CancelAndFreeingWriteNothing)
{
    testsupport::TestEnvironment env;
    const QString ini = env.path(QStringLiteral("input.ini"));
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString("Hist", "History0", "one");
        f.Save();
    }
    // The raw bytes are compared, so a rewrite that merely changed the layout of the file would
    // show as well.
    const QByteArray before = testsupport::readFile(ini);
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        TextFeld(d)->setEditText(QStringLiteral("two"));
        Press(d, "CancelBtn");
    });
    {
        TInputTextDialog d;
        d.LoadFromIni(ini, QStringLiteral("Hist"));
        QString text;
        EXPECT_FALSE(d.Execute(DefaultPos, QString(), QString(), false, QString(), text));
    }
    EXPECT_EQ(testsupport::readFile(ini), before);
    {
        // This dialog is loaded but not executed. If freeing it wrote its entries, the removed
        // file would be there again.
        TInputTextDialog d;
        d.LoadFromIni(ini, QStringLiteral("Hist"));
        // The settings file is removed while the dialog lives.
        ASSERT_TRUE(QFile::remove(ini));
    }
    EXPECT_FALSE(QFile::exists(ini));
}

TEST(InputText, ScreenshotsInBothStyles)
{
    formshots::CheckShots(QStringLiteral("inputtext"), [] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            // The picture has to be taken while the dialog is open; it is kept in the outer
            // variable because the call returns after the dialog has closed.
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        QStringList list{"smtp.example.org", "mail.example.com"};
        QString text = QStringLiteral("smtp.example.org");
        InputText(DefaultPos, QStringLiteral("Edit text"), QStringLiteral("Mail server:"), true, QString(), &list,
                  false, text);
        return img;
    });
    formshots::CheckShots(QStringLiteral("chartable"), [] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            // Typing a value first puts a selected cell into the picture.
            TypeHex(d, QStringLiteral("41"));
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        SelectCharacter(DefaultPos, QString());
        return img;
    });
}

} // namespace
