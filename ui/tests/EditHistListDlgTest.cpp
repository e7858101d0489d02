/*
 * Checks the functions that move list entries directly, and the list editing dialog through a
 * TDialogSeam. A test queues its steps with Act or Answer before it calls EditHistList, in the
 * order in which the dialogs will appear. The steps work the dialog by the object names of its
 * widgets and copy out what can be seen only while it is open. List, index and objects are checked
 * once the call has returned.
 */
#include "ui/EditHistListDlg.h"

#include "FormShots.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

QListWidget *List(TKarvelDialog &d)
{
    return d.findChild<QListWidget *>(QStringLiteral("lbxStringList"));
}

// click() does nothing on a disabled button, so such a press shows only in the expectations that
// follow.
void Press(TKarvelDialog &d, const char *button)
{
    d.findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
}

// Leaves exactly the given rows selected. The current row is not set here, and each row must
// exist.
void Select(TKarvelDialog &d, std::initializer_list<int> rows)
{
    QListWidget *l = List(d);
    l->clearSelection();
    for (int r : rows)
        l->item(r)->setSelected(true);
}

// Walks from the top, so the rows come in ascending order whatever the order of selection; the
// comparisons rely on that.
QList<int> SelectedRows(TKarvelDialog &d)
{
    QList<int> rows;
    for (int i = 0; i < List(d)->count(); ++i)
        if (List(d)->item(i)->isSelected())
            rows << i;
    return rows;
}

TEST(EditHistList, MovesKeepABlockAtTheEnd)
{
    // In order, each place holds the old index of the entry that now stands there. newSelected
    // runs from the top for a move up and from the bottom for a move down, so {3, 4} comes back as
    // {4, 3}.
    struct Case
    {
        bool up;
        QList<int> selected, order, newSelected;
    };
    // In the case {4, 2} moving down, 4 is already last and stays, while 2 changes places with 3:
    // 0, 1, 3, 2, 4.
    const Case cases[] = {
        {true, {0, 2}, {0, 2, 1, 3, 4}, {0, 1}},
        {true, {0, 1}, {0, 1, 2, 3, 4}, {0, 1}},      // a block at the top stays
        {true, {2, 3}, {0, 2, 3, 1, 4}, {1, 2}},      // a block moves as one
        {false, {4, 2}, {0, 1, 3, 2, 4}, {4, 3}},
        {false, {3, 4}, {0, 1, 2, 3, 4}, {4, 3}},
    };
    for (const Case &c : cases) {
        QList<int> moved;
        const QList<int> order = c.up ? MoveEntriesUp(5, c.selected, moved) : MoveEntriesDown(5, c.selected, moved);
        EXPECT_EQ(order, c.order) << c.up;
        EXPECT_EQ(moved, c.newSelected) << c.up;
    }
}

TEST(EditHistList, MoveUpTwiceInTheDialog)
{
    TDialogSeam seam;
    QList<int> afterFirst, afterSecond;
    int focus = -1;
    seam.Act([&](TKarvelDialog &d) {
        // The first press moves "3" above "2" and leaves rows 0 and 1 selected. They are then a
        // block at the top, so the second press must change nothing.
        Select(d, {0, 2});
        Press(d, "UpBtn");
        afterFirst = SelectedRows(d);
        focus = List(d)->currentRow();
        Press(d, "UpBtn");
        afterSecond = SelectedRows(d);
        Press(d, "OKBtn");
    });
    QStringList list{"1", "2", "3", "4", "5"};
    int index = 3;
    EXPECT_TRUE(EditHistList(DefaultPos, QStringLiteral("Servers"), QStringLiteral("Mail servers:"), list, true,
                             false, index));
    EXPECT_EQ(list, QStringList({"1", "3", "2", "4", "5"}));
    EXPECT_EQ(afterFirst, QList<int>({0, 1}));
    EXPECT_EQ(afterSecond, QList<int>({0, 1}));
    EXPECT_EQ(focus, 0);
    EXPECT_EQ(index, 3);   // the remembered "4" is still fourth
    EXPECT_EQ(EditHistListDialog, nullptr);
}

TEST(EditHistList, RemovingFreesObjectsOnlyOnOk)
{
    // The same removal ends once with Cancel and once with OK. Cancel must leave list, objects and
    // index as they were.
    for (bool confirm : {false, true}) {
        QList<QObject *> objects;
        // A QPointer turns null when its object is deleted, so the test can see the deletion
        // without touching a dangling pointer.
        QList<QPointer<QObject>> watch;
        for (int i = 0; i < 3; ++i) {
            objects << new QObject;
            watch << objects.last();
        }
        QStringList list{"a", "b", "c"};
        int focusAfter = -1;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            List(d)->setCurrentRow(2);
            Press(d, "btnDelete");   // the last: the new last is focused
            focusAfter = List(d)->currentRow();
            Press(d, confirm ? "OKBtn" : "CancelBtn");
        });
        int index = 2;
        EXPECT_EQ(EditHistList(DefaultPos, QString(), QString(), list, true, false, index, &objects), confirm);
        EXPECT_EQ(focusAfter, 1);
        if (confirm) {
            EXPECT_EQ(list, QStringList({"a", "b"}));
            EXPECT_EQ(objects.size(), 2);
            EXPECT_TRUE(watch[2].isNull());
            EXPECT_EQ(index, -1);   // the remembered entry was removed
        } else {
            EXPECT_EQ(list, QStringList({"a", "b", "c"}));
            EXPECT_FALSE(watch[2].isNull());
            EXPECT_EQ(index, 2);
        }
        EXPECT_FALSE(watch[0].isNull());
        // After OK the removed object is no longer in the list, so this deletes the two that
        // remain; after Cancel it deletes all three.
        qDeleteAll(objects);
    }
}

TEST(EditHistList, EditingToAnotherEntryIsRefused)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        // ClearAndSelect makes the row both current and the only one selected.
        List(d)->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        Press(d, "btnEdit");   // refused: "B" is there (letter case ignored)
        Press(d, "btnEdit");   // its own text in other letters: taken
        List(d)->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
        Press(d, "btnEdit");   // a new text
        Press(d, "OKBtn");
    });
    // Makes a step for the text dialog. Only the pointer is captured, which is enough for string
    // literals, as they outlive the step.
    auto typeAndConfirm = [](const char *text) {
        return [text](TKarvelDialog &d) {
            d.findChild<QComboBox *>(QStringLiteral("TextFeld"))->setEditText(QString::fromLatin1(text));
            d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
        };
    };
    // These serve the dialogs opened by the three presses of btnEdit: "B" and its error box belong
    // to the first, "A" to the second, "z" to the third.
    seam.Act(typeAndConfirm("B"));
    seam.Answer(mrOk);   // the error box
    seam.Act(typeAndConfirm("A"));
    seam.Act(typeAndConfirm("z"));
    QStringList list{"a", "b", "c"};
    int index = 0;
    EXPECT_TRUE(EditHistList(DefaultPos, QString(), QStringLiteral("Users:"), list, true, true, index));
    EXPECT_EQ(list, QStringList({"A", "b", "z"}));
    EXPECT_EQ(index, 2);   // with editing: the focused entry
    // Stops the test here if fewer dialogs came up, since at(1) and at(2) need them. Entry 0 is
    // the list dialog itself, 1 the first text dialog, 2 the error box.
    ASSERT_GE(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown().at(1).Title, QStringLiteral("Edit item"));
    EXPECT_EQ(seam.Shown().at(2).Text, QStringLiteral("Item \"B\" already exists!"));
}

TEST(EditHistList, ScreenshotsInBothStyles)
{
    formshots::CheckShots(QStringLiteral("edithistlist"), [] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            Select(d, {1});
            // The picture must be taken inside the step, while the dialog is open; done() then
            // lets EditHistList return.
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        QStringList list{"smtp.example.org", "mail.example.com", "relay.example.net"};
        int index = 0;
        EditHistList(DefaultPos, QString(), QStringLiteral("Mail servers:"), list, true, true, index);
        return img;
    });
}

} // namespace
