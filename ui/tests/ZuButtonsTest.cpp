/*
 * Checks the dialog buttons from layout arithmetic up to clicks in a running modal dialog. The
 * layout is tested as pure geometry, without a widget. Group and action behaviour is driven by
 * mouse events sent straight to buttons that are not shown, while modal results and the Enter key
 * need a live dialog. For those, TDialogSeam is given its step before ShowModal, which returns
 * only once a button has set a result.
 */
#include "foundation/SvgIconCollection.h"
#include "ui/DialogSeam.h"
#include "ui/ZuButtons.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>

namespace {

// Each axis is centred with 1 added before halving: the glyph's y is (36 - 24 + 1) / 2 = 6, the
// text's (36 - 13 + 1) / 2 = 12. If glyph or text is empty the spacing is dropped, so the text
// alone starts at (87 - 30 + 1) / 2 = 29. On the right the same margin counts from the far edge:
// 87 - 15 - 24 = 48. A block taller than the client is not clamped, hence the negative positions.
TEST(ButtonLayout, GlyphAndCaptionPlacement)
{
    const QRect client(0, 0, 87, 36);
    const QSize glyph(24, 24);
    const QSize text(30, 13);
    const QSize none(0, 0);
    struct Case
    {
        const char *what;
        QSize glyph, text;
        TButtonLayout layout;
        // A margin of -1 centres the content; a spacing of -1 shares out the free space instead of
        // using a fixed gap.
        int margin, spacing;
        bool rtl;
        QPoint glyphPos;
        QPoint textPos;
    };
    const Case cases[] = {
        // Glyph, 4 pixels and text centred as one block: (87 - 58 + 1) / 2 = 15.
        {"block", glyph, text, blGlyphLeft, -1, 4, false, {15, 6}, {43, 12}},
        // Free space split in three: (87 - 54) / 3 = 11.
        {"thirds", glyph, text, blGlyphLeft, -1, -1, false, {11, 6}, {46, 12}},
        {"no caption", glyph, none, blGlyphLeft, -1, 4, false, {32, 6}, {56, 18}},
        {"no glyph", none, text, blGlyphLeft, -1, 4, false, {29, 18}, {29, 12}},
        {"right", glyph, text, blGlyphRight, -1, 4, false, {48, 6}, {14, 12}},
        {"right to left swaps", glyph, text, blGlyphLeft, -1, 4, true, {48, 6}, {14, 12}},
        {"fixed margin", glyph, text, blGlyphLeft, 5, 4, false, {5, 6}, {33, 12}},
        // Margin given, spacing < 0: text centred in the rest, (87 - 29 - 30) / 2 = 14.
        {"margin, free spacing", glyph, text, blGlyphLeft, 5, -1, false, {5, 6}, {43, 12}},
        // Top: (36 - 24 - 4 - 13 + 1) / 2 = -2 as margin.
        {"top", glyph, text, blGlyphTop, -1, 4, false, {32, -2}, {29, 26}},
        {"bottom", glyph, text, blGlyphBottom, -1, 4, false, {32, 14}, {29, -3}},
    };
    for (const Case &c : cases) {
        const TButtonLayoutRects r =
            CalcButtonLayout(client, QPoint(), c.glyph, c.text, c.layout, c.margin, c.spacing, c.rtl);
        EXPECT_EQ(r.GlyphPos, c.glyphPos) << c.what;
        EXPECT_EQ(r.TextBounds.topLeft(), c.textPos) << c.what;
        EXPECT_EQ(r.TextBounds.size(), c.text) << c.what;
    }
    // Client origin and offset move both.
    const TButtonLayoutRects moved =
        CalcButtonLayout(QRect(3, 4, 87, 36), QPoint(1, 1), glyph, text, blGlyphLeft, -1, 4, false);
    EXPECT_EQ(moved.GlyphPos, QPoint(19, 11));
    EXPECT_EQ(moved.TextBounds.topLeft(), QPoint(47, 17));
}

// Both events are handled before this returns. The release must fall inside the button to count as
// a click, and it reports no button held, as that is the state after it.
void Press(QWidget &w)
{
    const QPointF p(5, 5);
    QMouseEvent down(QEvent::MouseButtonPress, p, w.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, p, w.mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &down);
    QApplication::sendEvent(&w, &up);
}

// The group lives among buttons of one parent: the index ties a and b together, so going down in
// one raises the other, and AllowAllUp set on one is read back from the other.
TEST(SpeedButton, Groups)
{
    QWidget parent;
    auto *a = new TZuSpeedButton(&parent);
    auto *b = new TZuSpeedButton(&parent);
    auto *other = new TZuSpeedButton(&parent);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    other->SetGroupIndex(2);
    other->SetDown(true);
    int clicks = 0;
    QObject::connect(a, &QAbstractButton::clicked, [&] { ++clicks; });

    Press(*a);
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(clicks, 1);
    Press(*b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());          // pressing one releases the other
    EXPECT_TRUE(other->Down());       // another group is left alone
    Press(*b);
    EXPECT_TRUE(b->Down());           // without AllowAllUp it stays down

    b->SetAllowAllUp(true);
    EXPECT_TRUE(a->AllowAllUp());     // the group shares it
    Press(*b);
    EXPECT_FALSE(b->Down());

    // Declared after parent, so it is destroyed first and leaves the parent's children before the
    // parent deletes them.
    TZuSpeedButton single(&parent);
    single.SetDown(true);             // no group: always up
    EXPECT_FALSE(single.Down());
    Press(single);
    EXPECT_EQ(single.State(), bsUp);
}

// The properties and the checked state are set before SetAction, so attaching alone must carry
// them over. The group index matters for Down() too, since a button without a group stays up. The
// action is destroyed before parent, and so before the button.
TEST(SpeedButton, FollowsItsAction)
{
    QWidget parent;
    auto *button = new TZuSpeedButton(&parent);
    QAction action("&Refresh");
    action.setProperty("ImageIndex", 3);
    action.setProperty("GroupIndex", 5);
    action.setCheckable(true);
    action.setChecked(true);
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    button->SetAction(&action);
    EXPECT_EQ(button->text(), "&Refresh");
    EXPECT_EQ(button->ImageIndex(), 3);
    EXPECT_EQ(button->GroupIndex(), 5);
    EXPECT_TRUE(button->Down());
    action.setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    // A disabled widget does not act on mouse events, so the press at the end needs this.
    action.setEnabled(true);
    // The button's own image stays on later changes.
    button->SetImageIndex(7);
    action.setProperty("ImageIndex", 4);
    // Changing the text makes the action emit changed() while its ImageIndex is already 4; the
    // button must take the text and still keep 7.
    action.setText("Reload");
    EXPECT_EQ(button->ImageIndex(), 7);
    EXPECT_EQ(button->text(), "Reload");
    Press(*button);
    EXPECT_EQ(triggered, 1);
}

TEST(PushButton, ModalResultAndVeto)
{
    TKarvelDialog dlg;
    auto *yes = new TZuButton(&dlg);
    yes->setObjectName("btYes");
    yes->SetModalResult(mrYes);
    auto *checked = new TZuButton(&dlg);
    checked->setObjectName("btChecked");
    checked->SetModalResult(mrOk);
    // A handler that finds the input wrong keeps the dialog open.
    QObject::connect(checked, &QAbstractButton::clicked, &dlg, [&] { dlg.SetModalResult(mrNone); });

    TDialogSeam seam;
    seam.Click("btYes");
    EXPECT_EQ(dlg.ShowModal(), mrYes);

    bool stillOpen = false;
    // Runs while ShowModal is waiting. The vetoed click comes first, and processEvents lets a
    // pending close take effect before visibility is read. The click on yes then ends the dialog,
    // which would otherwise stay open.
    seam.Act([&](TKarvelDialog &d) {
        checked->click();
        QApplication::processEvents();
        stillOpen = d.isVisible();
        yes->click();
    });
    EXPECT_EQ(dlg.ShowModal(), mrYes);
    EXPECT_TRUE(stillOpen);
}

// The default button gives mrOk and the focused one mrIgnore, so the result tells which of them
// Enter clicked.
TEST(PushButton, EnterClicksTheFocusedButtonAndDrawsItsGlyph)
{
    TKarvelDialog dlg;
    TSVGIconImageCollection icons;
    icons.AddBuiltin("ok");
    icons.SetSize(QSize(24, 24));
    auto *first = new TZuButton(&dlg);
    first->setGeometry(10, 10, 87, 36);
    first->SetModalResult(mrOk);
    auto *second = new TZuButton(&dlg);
    second->setGeometry(100, 10, 87, 36);
    second->setText("&Second");
    second->SetModalResult(mrIgnore);
    second->SetImages(&icons);
    second->SetImageIndex(0);
    second->SetLayout(blGlyphLeft);
    first->setDefault(true);

    TDialogSeam seam;
    QImage enabled, disabled;
    seam.Act([&](TKarvelDialog &) {
        enabled = second->grab().toImage();
        second->setEnabled(false);
        disabled = second->grab().toImage();
        // Enabled again after the second picture, because a disabled button cannot take the focus.
        second->setEnabled(true);
        second->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(second, &enter);
    });
    EXPECT_EQ(dlg.ShowModal(), mrIgnore);
    // The caption lies right of the glyph, and a disabled button looks different.
    EXPECT_GT(second->LastCaptionRect().left(), 24);
    // Compares pixels. If the step never ran, both images would be null and equal, and this would
    // fail.
    EXPECT_NE(enabled, disabled);
}

} // namespace

// A name used twice shares one image: ok and again both get index 0, and eye, the second distinct
// name, gets 1.
TEST(ButtonGlyphs, EachButtonGetsItsGlyphByName)
{
    QWidget owner;
    auto *ok = new TZuButton(&owner);
    auto *show = new TZuSpeedButton(&owner);
    auto *again = new TZuButton(&owner);
    TSVGIconImageCollection *glyphs =
        SetButtonGlyphs(&owner, {{ok, "ok"}, {show, "eye"}, {again, "ok"}});
    ASSERT_NE(glyphs, nullptr);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(glyphs->IconNames(), (QStringList{"ok", "eye"}));
    EXPECT_EQ(glyphs->Size(), QSize(24, 24));
    EXPECT_EQ(ok->Images(), glyphs);
    EXPECT_EQ(show->Images(), glyphs);
    EXPECT_EQ(ok->ImageIndex(), 0);
    EXPECT_EQ(show->ImageIndex(), 1);
    EXPECT_EQ(again->ImageIndex(), 0);
}
