/*
 * Checks a combo box with tickable entries and a group box whose tick governs its children, by
 * calling their setters and by sending them simulated mouse and key input. Tests that click show a
 * window first, since the click points come from the laid-out rows and from the style. Signal
 * counters tell a user's action from a change made by code. The last test hands a rendered form
 * with both controls to formshots.
 */
#include "ui/CheckBoxes.h"

#include "FormShots.h"
#include "UiInput.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(CheckComboBox, SummaryHintDefaultAndCaption)
{
    TCheckComboBox box;
    box.SetHintPrefix(QStringLiteral("Days: "));
    // The text before the bar is expected in the list and the hint, the text after it in the
    // summary. An entry without a bar, such as "Sunday", serves as both.
    EXPECT_EQ(box.AddChecked(QStringLiteral("Monday|Mo"), true), 0);
    box.AddChecked(QStringLiteral("Tuesday|Tu"), true);
    box.addItem(QStringLiteral("Wednesday|We"));
    box.addItem(QStringLiteral("Sunday"));
    EXPECT_EQ(box.DisplayText(), QStringLiteral("Mo,Tu"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("Days: Monday,Tuesday"));
    EXPECT_EQ(box.itemText(2), QStringLiteral("Wednesday"));   // the list shows the long text
    EXPECT_EQ(box.GetLongString(3), QStringLiteral("Sunday"));
    EXPECT_EQ(box.GetShortString(3), QStringLiteral("Sunday"));
    EXPECT_EQ(box.CheckedCount(), 2);
    // Two entries are ticked and still none is current: the ticks hold the selection, not
    // currentIndex().
    EXPECT_EQ(box.currentIndex(), -1);

    // A caption takes the place of the summary even while entries are ticked. It is cleared again
    // so that the later summary check can see "Mo".
    box.SetCaption(QStringLiteral("Weekdays"));
    EXPECT_EQ(box.DisplayText(), QStringLiteral("Weekdays"));
    box.SetCaption(QString());

    // Everything is unticked first, or entry 0 would already be ticked. Opening and closing the
    // list with no tick then has to tick the default entry.
    box.CheckAll(false);
    box.SetDefaultIndex(0);
    box.showPopup();
    box.hidePopup();
    EXPECT_TRUE(box.IsChecked(0));
    EXPECT_EQ(box.DisplayText(), QStringLiteral("Mo"));
    EXPECT_FALSE(box.IsChecked(99));
    box.SetChecked(99, true);   // ignored
}

TEST(CheckComboBox, ClicksTickAndTheListStaysOpen)
{
    QWidget window;
    auto *box = new TCheckComboBox(&window);
    for (const char *s : {"First|1", "Second|2", "Third|3"})
        box->addItem(QString::fromLatin1(s));
    window.show();
    int clicks = 0, closes = 0;
    QObject::connect(box, &TCheckComboBox::CheckClick, [&] { ++clicks; });
    QObject::connect(box, &TCheckComboBox::CloseUp, [&] { ++closes; });
    box->showPopup();
    QAbstractItemView *view = box->view();
    ASSERT_TRUE(view->isVisible());
    // visualRect() answers in viewport coordinates, so the click must go to the viewport and not
    // to the view.
    uiinput::Click(view->viewport(), view->visualRect(box->model()->index(1, 0)).center());
    EXPECT_TRUE(view->isVisible());
    uiinput::Click(view->viewport(), view->visualRect(box->model()->index(2, 0)).center());
    EXPECT_TRUE(box->IsChecked(1));
    EXPECT_TRUE(box->IsChecked(2));
    // Space acts on the current row, so row 2 is made current first. It undoes the second click's
    // tick and counts as the third CheckClick.
    view->setCurrentIndex(box->model()->index(2, 0));
    uiinput::Key(view, Qt::Key_Space, QStringLiteral(" "));   // Space toggles back
    EXPECT_FALSE(box->IsChecked(2));
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(view->isVisible());
    uiinput::Key(view, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(box->DisplayText(), QStringLiteral("2"));
    EXPECT_EQ(box->currentIndex(), -1);
}

TEST(CheckComboBox, SelectedBitsAndIndexSets)
{
    TCheckComboBox box;
    // 300 entries exceed both the 32 bits of Selected() and the 256 of TSelected. Entries 31 and
    // 35 lie on either side of the first limit, 255 and 299 of the second.
    for (int i = 0; i < 300; ++i)
        box.addItem(QString::number(i));
    box.SetChecked(0, true);
    box.SetChecked(31, true);
    box.SetChecked(35, true);
    box.SetChecked(255, true);
    box.SetChecked(299, true);
    EXPECT_EQ(box.Selected(), 0x80000001u);   // only the first 32
    const TSelected set = box.SelectedIndexes();
    EXPECT_EQ(set.count(), 4u);                 // up to 256
    EXPECT_TRUE(set.test(255));

    TSelected other;
    other.set(3).set(200);
    // Writing a set replaces the ticks within its range: 0 is cleared, 3 and 200 are ticked.
    box.SetSelectedIndexes(other);
    EXPECT_TRUE(box.IsChecked(3));
    EXPECT_TRUE(box.IsChecked(200));
    EXPECT_FALSE(box.IsChecked(0));
    EXPECT_TRUE(box.IsChecked(299));            // beyond 256: untouched
    // 0x6 has bits 1 and 2 set, so entry 3, ticked just before, must be cleared for Selected() to
    // return 0x6.
    box.SetSelected(0x6u);
    EXPECT_EQ(box.Selected(), 0x6u);
    EXPECT_TRUE(box.IsChecked(200));            // beyond 32: untouched
}

// Returns the middle of the tick square in the box's own coordinates. QGroupBox::initStyleOption()
// is protected, so the option is filled by hand; title, alignment and the check box flag must
// match the box, as the style places the square by them.
QPoint CheckBoxPoint(QGroupBox &box)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(&box);
    opt.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    opt.features = QStyleOptionFrame::None;
    opt.text = box.title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box.alignment();
    return box.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, &box).center();
}

TEST(CheckGroupBox, ChildrenFollowTheTick)
{
    QWidget window;
    auto *box = new TCheckGroupBox(&window);
    box->SetCaption(QStringLiteral("Encryption"));
    auto *layout = new QVBoxLayout(box);
    auto *edit = new QLineEdit(box);
    auto *other = new QLineEdit(box);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.resize(300, 120);
    // The window has no layout, so the box needs a size of its own.
    box->resize(280, 100);
    window.show();
    // The edits were added after construction and must be disabled all the same.
    EXPECT_FALSE(box->Checked());
    EXPECT_FALSE(edit->isEnabled());
    int clicks = 0;
    QObject::connect(box, &TCheckGroupBox::CheckClick, [&] { ++clicks; });
    uiinput::Click(box, CheckBoxPoint(*box));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(edit->isEnabled());
    // Enabled exactly while ticked, also a child that was switched off alone.
    box->SetChecked(false);
    other->setEnabled(false);
    box->SetChecked(true);
    EXPECT_TRUE(other->isEnabled());
    EXPECT_EQ(clicks, 1);   // only the user's click raises it
}

TEST(CheckBoxes, ScreenshotsInBothStyles)
{
    formshots::CheckShots(QStringLiteral("checkboxes"), [] {
        QWidget form;
        form.resize(260, 130);
        auto *layout = new QVBoxLayout(&form);
        auto *combo = new TCheckComboBox(&form);
        for (const char *s : {"Monday|Mo", "Tuesday|Tu", "Wednesday|We"})
            combo->addItem(QString::fromLatin1(s));
        combo->SetChecked(0, true);
        combo->SetChecked(2, true);
        layout->addWidget(combo);
        auto *group = new TCheckGroupBox(&form);
        group->SetCaption(QStringLiteral("Encrypt backup"));
        auto *inner = new QVBoxLayout(group);
        inner->addWidget(new QLineEdit(QStringLiteral("secret"), group));
        group->SetChecked(true);
        layout->addWidget(group);
        form.show();
        // grab() copies the pixels, so the image outlives the form, which is destroyed when the
        // lambda returns.
        return form.grab().toImage();
    });
}

} // namespace
