/*
 * Drives the modal list selection dialog with scripted input and checks the list, text and return
 * value it hands back. A test queues its steps in a TDialogSeam before the call that opens the
 * dialog. Each dialog takes the next step in the order of opening, so the steps for an input or
 * message box raised from inside the list come after the list's own step. Shown() records the
 * dialogs in that same order, with the list at index 0. Controls are reached by object name, so
 * renaming one in the form breaks these tests.
 */
#include "ui/SelectFromListDlg.h"

#include "FormShots.h"
#include "UiInput.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

QListWidget *List(TKarvelDialog &d)
{
    return d.findChild<QListWidget *>(QStringLiteral("lbxStringList"));
}

// The name must belong to a button of this dialog, because the result is used unchecked. click()
// on a disabled button does nothing, so such a press shows up only in later expectations.
void Press(TKarvelDialog &d, const char *button)
{
    d.findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
}

// Answers the "Edit text" dialog with Text and OK.
std::function<void(TKarvelDialog &)> Type(const QString &Text)
{
    // Text is captured by value because the function runs later, when the dialog opens, long after
    // Type has returned.
    return [Text](TKarvelDialog &d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("InputStringDialog"));
        d.findChild<QLineEdit *>(QStringLiteral("TextFeld"))->setText(Text);
        Press(d, "OKBtn");
    };
}

// Without soNoConfirm the dialog asks before it removes entries, and without soMulti a single
// entry is chosen.
const TSelectOptions EditOptions{soEdit, soOrder, soDelAll};

// The entry check handed to Select: true accepts the entry. An empty string is refused as well as
// one with a blank.
bool NoBlank(const QString &s)
{
    return !s.contains(QLatin1Char(' ')) && !s.isEmpty();
}

// The plain height is 250. Showing both optional parts adds 100: 60 for the move buttons (50 plus
// twice Dist) and 40 for the prompt (30 plus twice Dist).
TEST(SelectFromList, ClientHeightAddsTheShownParts)
{
    TSelectFromListHeights h;
    h.EditTop = 5;
    h.EditHeight = 150;
    h.Dist = 5;
    h.MoveHeight = 50;
    h.HintHeight = 15;
    h.PromptHeight = 30;
    h.OkHeight = 30;
    EXPECT_EQ(SelectFromListClientHeight(h), 5 + 150 + 10 + 15 + 60 + 10);
    h.MoveShown = true;
    h.PromptShown = true;
    EXPECT_EQ(SelectFromListClientHeight(h), 5 + 150 + 10 + 60 + 15 + 40 + 60 + 10);
}

// Four dialogs open in turn: the list, the input for "my file", the error box and the input for
// "*.tmp". The refusal leaves the list as it was and open for a second try.
TEST(SelectFromList, AddRefusesAnEntryTheCheckRejectsAndNamesIt)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        Press(d, "btnInsert");   // "my file" refused
        Press(d, "btnInsert");   // "*.tmp" accepted and selected
        Press(d, "OKBtn");
    });
    seam.Act(Type(QStringLiteral("my file")));
    seam.Answer(mrOk);   // the error box
    seam.Act(Type(QStringLiteral("*.tmp")));
    QStringList list{"*.bak"};
    QString text;
    EXPECT_TRUE(Select(DefaultPos, QStringLiteral("Filters"), QStringLiteral("File masks:"), QString(), EditOptions,
                       0, tcNone, QString(), list, text, true, NoBlank));
    EXPECT_EQ(list, QStringList({"*.bak", "*.tmp"}));
    EXPECT_EQ(text, QStringLiteral("*.tmp"));
    ASSERT_EQ(seam.Shown().size(), 4);
    EXPECT_EQ(seam.Shown().at(1).Title, QStringLiteral("Add item"));
    EXPECT_EQ(seam.Shown().at(2).Text, QStringLiteral("Invalid entry: \"my file\""));
}

TEST(SelectFromList, DoubleClickAppliesTheSameCheckAsChange)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        QListWidget *l = List(d);
        l->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
        // Item views get their mouse events on the viewport, and visualItemRect is in viewport
        // coordinates, so the click must go there and not to the list widget itself.
        uiinput::DoubleClick(l->viewport(), l->visualItemRect(l->item(1)).center());   // refused
        Press(d, "btnEdit");                                                           // accepted
        Press(d, "OKBtn");
    });
    seam.Act(Type(QStringLiteral("bad entry")));
    seam.Answer(mrOk);
    seam.Act(Type(QStringLiteral("*.log")));
    QStringList list{"*.bak", "*.tmp", "*.old"};
    QString text;
    EXPECT_TRUE(Select(DefaultPos, QString(), QString(), QString(), EditOptions, 0, tcNone, QString(), list, text,
                       true, NoBlank));
    // Only row 1 has changed: the refused "bad entry" left "*.tmp" in place, and the second edit
    // replaced it with "*.log".
    EXPECT_EQ(list, QStringList({"*.bak", "*.log", "*.old"}));
    EXPECT_EQ(seam.Shown().at(2).Text, QStringLiteral("Invalid entry: \"bad entry\""));
    EXPECT_EQ(seam.Shown().at(3).Title, QStringLiteral("Edit item"));

    // Without editing a double click chooses.
    seam.Act([](TKarvelDialog &d) {
        // The first call wrote its result back, so the list now reads "*.bak", "*.log", "*.old"
        // and row 2 is "*.old".
        QListWidget *l = List(d);
        uiinput::DoubleClick(l->viewport(), l->visualItemRect(l->item(2)).center());
    });
    EXPECT_EQ(Select(DefaultPos, QString(), QString(), QString(), false, list, text), mrOk);
    EXPECT_EQ(text, QStringLiteral("*.old"));
}

// Rows 0, 2 and 3 are chosen, which gives "a.txt|c.doc|d". The case conversion applies to the
// returned list too, so its entries match the joined text.
TEST(SelectFromList, MultipleSelectionJoinsWithBarAndConvertsCase)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        for (int i : {0, 2, 3})
            List(d)->item(i)->setSelected(true);
        Press(d, "OKBtn");
    });
    QStringList list{"A.TXT", "b", "C.Doc", "d"};
    QString text;
    EXPECT_TRUE(EditList(DefaultPos, QString(), QString(), QString(), {soEdit, soMulti}, 0, tcLower, QString(), list,
                         text));
    EXPECT_EQ(text, QStringLiteral("a.txt|c.doc|d"));
    EXPECT_EQ(list, QStringList({"a.txt", "b", "c.doc", "d"}));
    EXPECT_EQ(SelectFromListDialog, nullptr);   // EditList frees the form
}

TEST(SelectFromList, RemoveMoveDefaultAndRemoveAll)
{
    struct Step
    {
        std::function<void(TKarvelDialog &)> act;
        QStringList expected;
        int selected;
    };
    QStringList seen;
    int selectedRow = -2;
    // Opens the list on a copy of start, selects row (a negative row leaves the selection alone),
    // presses one button and records the rows and the selection in seen and selectedRow. Returns
    // the text of the question the button raised, or an empty string if the list was the only
    // dialog.
    auto run = [&](TSelectOptions options, const QStringList &start, int row, const char *button, bool yes) {
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            if (row >= 0)
                List(d)->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            Press(d, button);
            // The rows are read before Cancel is pressed, while the widget still shows the
            // button's effect. The caller's list is not looked at here.
            seen.clear();
            for (int i = 0; i < List(d)->count(); ++i)
                seen << List(d)->item(i)->text();
            selectedRow = List(d)->selectedItems().isEmpty() ? -1 : List(d)->row(List(d)->selectedItems().first());
            Press(d, "CancelBtn");
        });
        // Queued for every button. It simply stays unused when no question comes up.
        seam.Answer(yes ? mrYes : mrNo);
        QStringList list = start;
        QString text;
        Select(DefaultPos, QString(), QString(), QString(), options, 0, tcNone, QStringLiteral("a,b,c"), list, text,
               true, {});
        return seam.Shown().size() > 1 ? seam.Shown().at(1).Text : QString();
    };
    // Removing the last of several selects the new last; the question names it.
    EXPECT_EQ(run(EditOptions, {"x", "y", "z"}, 2, "btnDelete", true), QStringLiteral("Remove item: \"z\"?"));
    EXPECT_EQ(seen, QStringList({"x", "y"}));
    EXPECT_EQ(selectedRow, 1);
    run(EditOptions, {"x", "y", "z"}, 0, "btnDelete", true);
    EXPECT_EQ(seen, QStringList({"y", "z"}));
    // The row that moved up into the gap is selected: after "x" is removed, row 0 is "y".
    EXPECT_EQ(selectedRow, 0);
    run(EditOptions, {"only"}, 0, "btnDelete", true);
    EXPECT_TRUE(seen.isEmpty());
    run(EditOptions, {"x", "y"}, 0, "btnDelete", false);   // "No" keeps it
    EXPECT_EQ(seen, QStringList({"x", "y"}));
    // Up and down keep the selection; nothing at the ends.
    run(EditOptions, {"x", "y", "z"}, 2, "UpBtn", true);
    EXPECT_EQ(seen, QStringList({"x", "z", "y"}));
    // The selection travels with the entry: "z" moved from row 2 to row 1.
    EXPECT_EQ(selectedRow, 1);
    run(EditOptions, {"x", "y", "z"}, 0, "UpBtn", true);
    EXPECT_EQ(seen, QStringList({"x", "y", "z"}));
    EXPECT_EQ(selectedRow, 0);
    run(EditOptions, {"x", "y", "z"}, 0, "DownBtn", true);
    EXPECT_EQ(seen, QStringList({"y", "x", "z"}));
    EXPECT_EQ(selectedRow, 1);
    // Default restores exactly a, b, c; remove all empties the list.
    EXPECT_EQ(run(EditOptions, {"x"}, -1, "btnDefault", true), QStringLiteral("Reset to default values?"));
    EXPECT_EQ(seen, QStringList({"a", "b", "c"}));
    EXPECT_EQ(run(EditOptions, {"x", "y"}, -1, "btnDelAll", true), QStringLiteral("Clear whole list?"));
    EXPECT_TRUE(seen.isEmpty());
    // Without questions.
    EXPECT_TRUE(run({soEdit, soNoConfirm}, {"x", "y"}, 0, "btnDelete", false).isEmpty());
    // The queued answer was "No", yet "x" is gone, which shows that nothing was asked.
    EXPECT_EQ(seen, QStringList({"y"}));
}

TEST(SelectFromList, PromptShowAndTheDelimitedSelect)
{
    TDialogSeam seam;
    bool cancelShown = true;
    // The prompt button closes the list with mrYes and leaves the text unchanged. This step serves
    // the Select call, and the action after it serves Show.
    seam.Click(QStringLiteral("btnPrompt"));
    seam.Act([&](TKarvelDialog &d) {
        cancelShown = d.findChild<QWidget *>(QStringLiteral("CancelBtn"))->isVisible();
        Press(d, "OKBtn");
    });
    QStringList list{"one", "two"};
    QString text = QStringLiteral("two");
    EXPECT_EQ(Select(DefaultPos, QString(), QString(), QString(), true, list, text), mrYes);
    EXPECT_EQ(text, QStringLiteral("two"));
    Show(DefaultPos, QStringLiteral("Types"), QString(), QString(), 2, list);
    EXPECT_FALSE(cancelShown);

    seam.Answer(mrOk);
    QString listText = QStringLiteral("zip;'my docs';7z");
    EXPECT_TRUE(Select(DefaultPos, QString(), QString(), QString(), 0, QString(), listText, QLatin1Char(';'),
                       QLatin1Char('\'')));
    // The entries come back sorted, and the one with a blank keeps its quotes.
    EXPECT_EQ(listText, QStringLiteral("7z;'my docs';zip"));
    delete SelectFromListDialog;
    // This Select leaves the global form alive, unlike EditList. The pointer is cleared after the
    // delete so that later code does not reach the freed form.
    SelectFromListDialog = nullptr;
}

TEST(SelectFromList, ScreenshotsInBothStyles)
{
    // The function opens a fresh dialog and returns its picture. The grab has to happen inside the
    // action, because EditList frees the form before it returns.
    formshots::CheckShots(QStringLiteral("selectfromlist"), [] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        QStringList list{"*.jpg", "*.png", "*.zip", "*.7z"};
        QString text = QStringLiteral("*.png");
        EditList(DefaultPos, QStringLiteral("No compression"), QStringLiteral("File types:"),
                 QStringLiteral("These files are copied without compression."), {soEdit, soOrder, soDelAll}, 0,
                 tcLower, QStringLiteral("*.jpg,*.png"), list, text);
        return img;
    });
}

} // namespace
