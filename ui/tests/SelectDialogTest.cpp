/*
 * Checks a dialog of caller-supplied buttons in two steps: first the functions that compute its
 * layout and initial focus, with exact pixel numbers, then the dialog itself under a TDialogSeam.
 * Execute returns the index of the clicked button, plus 256 if the option is ticked, or -1 on
 * cancelling; the pre-selection uses the same encoding. GetSelectDialog hands out a shared form
 * that outlives a run, so ActiveScreenReader has to be set before Execute. ShowSelectDialog frees
 * the form at its end.
 */
#include "ui/DialogSeam.h"
#include "ui/SelectDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>

namespace {

// Base case for the layout tests. The text of 100 pixels is narrow enough not to widen the window,
// and the fields not set here keep their defaults. ButtonCount leaves out the closing button, so n
// buttons give n + 1 rectangles.
TSelectLayoutInput Input(int buttons, int dpi = 96)
{
    TSelectLayoutInput in;
    in.Dpi = dpi;
    in.FontHeight = 11;
    in.TextWidth = 100;
    in.ButtonCount = buttons;
    return in;
}

TEST(SelectLayout, RowsOfThreeWithTheLastButtonAtTheRightEnd)
{
    // 96 DPI: W 105, client width 70 + 315 = 385, X0 = 385 - 315 - 20 = 50,
    // button height 11 * 24 / 10 = 26, row pitch 26 * 30 / 26 = 30,
    // caption 1 x (11 * 12 / 10) + 10 = 23 high at top 10, first row at 10 + 23 + 20.
    const int X0 = 50, step = 110, Y0 = 53, pitch = 30;
    // A short row is pushed to the right: n = 4 makes five buttons, three in the first row and two
    // in the last columns of the second. One row gives a height of 30 + 53 + 5 = 88, two rows give
    // 118.
    struct Case { int n; QList<QRect> buttons; int height; };
    const Case cases[] = {
        {0, {QRect(X0 + 2 * step, Y0, 105, 26)}, pitch + Y0 + 5},
        {1, {QRect(X0 + step, Y0, 105, 26), QRect(X0 + 2 * step, Y0, 105, 26)}, pitch + Y0 + 5},
        {3,
         {QRect(X0, Y0, 105, 26), QRect(X0 + step, Y0, 105, 26), QRect(X0 + 2 * step, Y0, 105, 26),
          QRect(X0 + 2 * step, Y0 + pitch, 105, 26)},
         2 * pitch + Y0 + 5},
        {4,
         {QRect(X0, Y0, 105, 26), QRect(X0 + step, Y0, 105, 26), QRect(X0 + 2 * step, Y0, 105, 26),
          QRect(X0 + step, Y0 + pitch, 105, 26), QRect(X0 + 2 * step, Y0 + pitch, 105, 26)},
         2 * pitch + Y0 + 5},
    };
    for (const Case &c : cases) {
        const TSelectLayout l = CalcSelectLayout(Input(c.n));
        EXPECT_EQ(l.ClientWidth, 385) << c.n;
        EXPECT_EQ(l.Buttons, c.buttons) << c.n;
        EXPECT_EQ(l.ClientHeight, c.height) << c.n;
        // The caption starts at 50 and leaves 10 pixels free on the right, hence the width less
        // 60.
        EXPECT_EQ(l.Caption, QRect(50, 10, 385 - 60, 23)) << c.n;
    }
}

TEST(SelectLayout, WideTextBoldAndOption)
{
    TSelectLayoutInput in = Input(2);
    in.TextWidth = 400;
    in.LineCount = 2;
    TSelectLayout l = CalcSelectLayout(in);
    EXPECT_EQ(l.ClientWidth, 50 + 400 + 10);            // grows to the text
    // Two lines of 11 x 12 / 10 = 13 pixels each plus 10 make 36.
    EXPECT_EQ(l.Caption, QRect(50, 10, 400, 2 * 13 + 10));
    // The buttons stay right-aligned in the wider window.
    EXPECT_EQ(l.Buttons.last().right() + 1, 460 - 20 + 5 + 5);

    in.Bold = true;
    l = CalcSelectLayout(in);
    EXPECT_EQ(l.Caption.width(), 500);                  // x 5/4

    in = Input(2);
    in.HasOption = true;
    in.OptionHeight = 26;
    l = CalcSelectLayout(in);
    // Top at Y - G / 2, buttons below it.
    EXPECT_EQ(l.Option, QRect(50, 53 - 5, 385 - 60, 26));
    // The option covers 48 up to 74, and the buttons move down by its height from 53 to 79, which
    // leaves 5 pixels between them.
    EXPECT_EQ(l.Buttons.first().top(), 53 + 26);
}

TEST(SelectLayout, ScalesWithTheDpi)
{
    TSelectLayoutInput in = Input(1, 144);
    in.FontHeight = 16;
    const TSelectLayout l = CalcSelectLayout(in);
    const int W = 158;                         // 105 x 1.5 rounded
    // The fixed part scales as well: 70 x 1.5 = 105.
    EXPECT_EQ(l.ClientWidth, 105 + 3 * W);
    EXPECT_EQ(l.Buttons.last().size(), QSize(W, 38));
    // The margin of 5 becomes 8 (7.5 rounded), but the gap between buttons stays 5. With W = 158
    // the first column is at 579 - 474 - 32 = 73 and the third at 73 + 2 x 163 = 399.
    EXPECT_EQ(l.Buttons.last().left(), (105 + 3 * W) - 3 * W - 4 * 8 + 2 * (W + 5));
}

TEST(SelectLayout, FocusFromPreSelection)
{
    struct Case { int pre, n, focus; };
    // 257 is 256 + 1: the option bit is dropped and button 1 gets the focus. 256 leaves 0. With no
    // buttons in the list, the closing one is index 0, whatever is asked for.
    const Case cases[] = {
        {257, 3, 1},   // low byte
        {5, 3, 3},     // beyond the buttons: the last one
        {3, 3, 3},     // N itself is the last button
        {-1, 3, 3},
        {0, 3, 0},
        {256, 3, 0},
        {2, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SelectFocusIndex(c.pre, c.n), c.focus) << c.pre << " " << c.n;
}

// Runs the select dialog under the seam.
int RunSelect(TDialogSeam &seam, const TButtonArray &buttons, int pre, const QString &option = "Also",
        const QString &def = QString())
{
    // The parameter only makes the caller have a seam in place; without one, Execute would wait
    // for a person.
    Q_UNUSED(seam);
    TSelectDialog *d = GetSelectDialog();
    // The form is shared between tests, so the flag is set for each run.
    d->ActiveScreenReader = false;
    return d->Execute(DefaultPos, QString(), "Delete \"/tmp/x\"", mtConfirmation, {fsBold}, buttons,
                      option, 0, pre, def);
}

TEST(SelectDialog, ResultCarriesIndexAndOption)
{
    const TButtonArray three{"Definitely", "To recycle bin", "Other"};
    TDialogSeam seam;
    TDialogAnswer tickAndSecond;
    // The action ticks the box before the click is made, so the result is 1 + 256 = 257.
    tickAndSecond.Action = [](TKarvelDialog &d) { d.findChild<QCheckBox *>("cbOption")->setChecked(true); };
    tickAndSecond.Click = "To recycle bin";
    seam.Push(tickAndSecond);
    EXPECT_EQ(RunSelect(seam, three, -1), 257);

    // Pre-selection 257 ticks the box; cancelling still gives -1.
    seam.Click("Cancel");
    EXPECT_EQ(RunSelect(seam, three, 257), -1);
    seam.Key(Qt::Key_Escape);
    EXPECT_EQ(RunSelect(seam, three, 257), -1);
    seam.CloseFrame();
    EXPECT_EQ(RunSelect(seam, three, 257), -1);
    seam.Click("Definitely");
    // The runs before were pre-selected with a ticked box; this result without 256 shows that the
    // tick is not carried over.
    EXPECT_EQ(RunSelect(seam, three, -1), 0);             // the box starts clear

    // Only the last button, with the caller's caption: its index is 0.
    seam.Click("OK");
    EXPECT_EQ(RunSelect(seam, {}, -1, QString(), "OK"), 0);
    seam.Key(Qt::Key_Escape);
    // With a single button, Escape counts as that button and gives 0 instead of -1.
    EXPECT_EQ(RunSelect(seam, {}, -1, QString(), "OK"), 0);

    // One record for each of the seven runs; index 5 below is the first run with the lone OK
    // button.
    ASSERT_EQ(seam.Shown().size(), 7);
    EXPECT_EQ(seam.Shown()[0].Buttons, QStringList({"Definitely", "To recycle bin", "Other", "Cancel"}));
    // RunSelect passes no title, so this one comes from the message type.
    EXPECT_EQ(seam.Shown()[0].Title, "Confirm");
    EXPECT_EQ(seam.Shown()[5].Buttons, QStringList({"OK"}));
    for (const TDialogRecord &r : seam.Shown())
        EXPECT_FALSE(r.TimedOut);
}

TEST(SelectDialog, FocusCheckBoxAndButtonsOfOneRun)
{
    const TButtonArray three{"A", "B", "C"};
    // Filled with plain values during the run, because the button widgets do not outlive it.
    struct Seen { QString focus; bool ticked = false; bool optionVisible = false; int buttons = 0; };
    auto run = [&](int pre, const QString &option) {
        Seen seen;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            // The dialog's own focusWidget() also answers when its window is not the active one,
            // so the test needs no activation.
            QWidget *f = d.focusWidget();
            seen.focus = f ? f->objectName() : QString();
            if (auto *b = qobject_cast<QPushButton *>(f))
                seen.focus = b->text();
            auto *cb = d.findChild<QCheckBox *>("cbOption");
            seen.ticked = cb->isChecked();
            seen.optionVisible = cb->isVisible();
            seen.buttons = static_cast<TSelectDialog &>(d).Buttons().size();
            d.done(mrCancel);
        });
        RunSelect(seam, three, pre, option);
        return seen;
    };
    Seen s = run(257, "Also");
    EXPECT_EQ(s.focus, "B");
    EXPECT_TRUE(s.ticked);
    EXPECT_TRUE(s.optionVisible);
    EXPECT_EQ(s.buttons, 4);
    // 5 lies beyond the three buttons and has no option bit: the focus goes to Cancel and the box
    // stays clear.
    s = run(5, "Also");
    EXPECT_EQ(s.focus, "Cancel");
    EXPECT_FALSE(s.ticked);
    s = run(-1, QString());
    EXPECT_EQ(s.focus, "Cancel");
    EXPECT_FALSE(s.optionVisible);
    // The buttons of a run are gone afterwards.
    EXPECT_TRUE(GetSelectDialog()->Buttons().isEmpty());
}

TEST(SelectDialog, EveryLineOfTheQuestionIsVisible)
{
    // Font, number of lines, option and two rows of buttons all compete for height, so the
    // combinations are tried against the real font instead of fixed numbers.
    for (const bool bold : {false, true}) {
        for (int lines : {1, 3, 8}) {
            QStringList texts;
            for (int i = 0; i < lines; ++i)
                texts << QStringLiteral("Line %1 of the question, quite a long one gjpqy").arg(i);
            TDialogSeam seam;
            QSize shown, needed;
            bool inside = false, buttonsBelow = false;
            seam.Act([&](TKarvelDialog &d) {
                auto *caption = d.findChild<QLabel *>("stCaption");
                shown = caption->size();
                // The size hint is what the label needs for its text in the current font; a
                // smaller label would cut lines off.
                needed = caption->sizeHint();
                inside = d.rect().contains(caption->geometry());
                // Starts false outside and is set here, so the check fails if the callback never
                // ran.
                buttonsBelow = true;
                for (QPushButton *b : static_cast<TSelectDialog &>(d).Buttons())
                    buttonsBelow = buttonsBelow && b->y() > caption->geometry().bottom()
                                   && d.rect().contains(b->geometry());
                d.done(mrCancel);
            });
            TSelectDialog *d = GetSelectDialog();
            d->ActiveScreenReader = false;
            // Four buttons and Cancel need a second row, so the loop above also covers the lowest
            // row.
            d->Execute(DefaultPos, "T", texts.join("\r\n"), mtConfirmation,
                       bold ? TFontStyles{fsBold} : TFontStyles{}, {"A", "B", "C", "D"}, "Option", 0, -1,
                       QString());
            EXPECT_GE(shown.height(), needed.height()) << lines << " lines, bold " << bold;
            EXPECT_GE(shown.width(), needed.width()) << lines << " lines, bold " << bold;
            EXPECT_TRUE(inside) << lines << " lines, bold " << bold;
            EXPECT_TRUE(buttonsBelow) << lines << " lines, bold " << bold;
        }
    }
}

TEST(SelectDialog, ScreenReaderPutsTheCheckBoxFirst)
{
    TDialogSeam seam;
    QWidget *afterCaption = nullptr;
    bool anyButtonFocused = true;
    seam.Act([&](TKarvelDialog &d) {
        // Asks for the next widget in the tab order. The pointer stays valid after the run because
        // Execute does not free the form.
        afterCaption = d.findChild<QLabel *>("stCaption")->nextInFocusChain();
        anyButtonFocused = qobject_cast<QPushButton *>(d.focusWidget()) != nullptr;
        d.done(mrCancel);
    });
    TSelectDialog *d = GetSelectDialog();
    d->ActiveScreenReader = true;
    // Pre-selection 0 would normally focus button A; here no button may have the focus.
    d->Execute(DefaultPos, "T", "Q", mtWarning, {}, {"A"}, "Option", 0, 0, QString());
    // Reset before the checks, so the shared form does not keep the flag for later tests.
    d->ActiveScreenReader = false;
    EXPECT_EQ(afterCaption, d->findChild<QCheckBox *>("cbOption"));
    EXPECT_FALSE(anyButtonFocused);
}

TEST(SelectDialog, ShowSelectDialogFreesTheFormAndGetRecreatesIt)
{
    TDialogSeam seam;
    // The first click serves ShowSelectDialog, the second the Execute call on the new form.
    seam.Click("To recycle bin").Click("Run");
    // Creates the form beforehand, so that the null pointer below shows it was freed and not just
    // never made.
    GetSelectDialog();
    EXPECT_EQ(ShowSelectDialog("Delete directory", "Delete \"/x\"", mtConfirmation, {fsBold},
                               {"Definitely", "To recycle bin"}),
              1);
    EXPECT_EQ(SelectDialog, nullptr);
    TSelectDialog *again = GetSelectDialog();
    // ASSERT, because the next statement uses the pointer.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Execute(DefaultPos, "Scheduled task", "Status", mtConfirmation, {},
                             {"Run", "Edit", "Remove"}, QString(), 0, -1, QString()),
              0);
    EXPECT_EQ(seam.Shown()[0].Title, "Delete directory");
}

} // namespace
