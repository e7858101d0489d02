/*
 * Paints a combo box, its drop-down items and an item view while leaving their data untouched.
 * SetTaskItemDrawing is the entry point. The combo box needs two helpers, because a delegate draws
 * the items of the open list whereas the closed box paints itself, which an event filter has to
 * take over. The delegates pick their colours by state, then draw background and text themselves
 * and leave the check box and focus frame to the style. The helpers are children of the widgets
 * they serve, so Qt deletes them along with those.
 */
#include "launchet/TaskItemDrawing.h"

#include "ui/StyleUtils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

const QString kBlank = QStringLiteral(" ");

// An option may come without a widget; the application's style then stands in for the widget's
// own.
QStyle *StyleOf(const QStyleOptionViewItem &Option)
{
    return Option.widget ? Option.widget->style() : QApplication::style();
}

} // namespace

QColor TaskSelectionColor()
{
    // The number is read as blue, green, red: 0xF0CAA6 is blue 0xF0, green 0xCA and red 0xA6.
    // TaskSelectionTextColor makes the same style test, so text and background come from the same
    // set; change both together.
    return IsSystemStyle() ? ColorToQColor(0xF0CAA6) : QApplication::palette().color(QPalette::Highlight);
}

QColor TaskSelectionTextColor()
{
    return IsSystemStyle() ? ColorToQColor(0x800000) : QApplication::palette().color(QPalette::HighlightedText);
}

void TGroupItemDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    QStyleOptionViewItem opt(Option);
    // Fills in the item's text and font from the model, which the option passed by the view does
    // not yet hold.
    initStyleOption(&opt, Index);
    const QPalette &pal = opt.palette;
    const bool selected = opt.state & QStyle::State_Selected;
    const bool enabled = (opt.state & QStyle::State_Enabled) && (Index.flags() & Qt::ItemIsEnabled);
    QColor text = pal.color(QPalette::Text);
    QColor back = pal.color(QPalette::Base);
    // Disabled wins over selected: such an item keeps the normal background and gets the disabled
    // text colour.
    if (!enabled)
        text = pal.color(QPalette::Disabled, QPalette::Text);
    else if (selected) {
        back = pal.color(QPalette::Highlight);
        text = pal.color(QPalette::HighlightedText);
    }
    Painter->save();
    Painter->fillRect(opt.rect, back);
    Painter->setPen(text);
    Painter->setFont(opt.font);
    // The blank is added before shortening so that it counts towards the width. It exists only in
    // the painted text, so a search by group name still matches the item.
    const QString shown = opt.fontMetrics.elidedText(kBlank + opt.text, Qt::ElideRight, opt.rect.width());
    Painter->drawText(opt.rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    Painter->restore();
}

TGroupBoxFace::TGroupBoxFace(QComboBox *Box) : QObject(Box), FBox(Box)
{
    // The box is also the parent of this object, so the filter lives no longer than the box it
    // watches.
    Box->installEventFilter(this);
}

bool TGroupBoxFace::eventFilter(QObject *Watched, QEvent *Event)
{
    // Returning false passes the event on to the box. An editable box is left to paint itself, as
    // its text sits in a line edit of its own.
    if (Watched != FBox || Event->type() != QEvent::Paint || FBox->isEditable())
        return false;
    // As QComboBox paints itself, with the blank in front of the name.
    QStylePainter painter(FBox);
    QStyleOptionComboBox opt;
    opt.initFrom(FBox);
    opt.editable = false;
    opt.frame = FBox->hasFrame();
    opt.subControls = QStyle::SC_All;
    // With nothing selected the text stays empty.
    opt.currentText = FBox->currentIndex() < 0 ? QString() : kBlank + FBox->currentText();
    opt.currentIcon = FBox->itemIcon(FBox->currentIndex());
    opt.iconSize = FBox->iconSize();
    // Lets the style draw the box as opened while its list is showing.
    if (FBox->view() && FBox->view()->isVisible())
        opt.state |= QStyle::State_On;
    // The frame and arrow go first and the label on top; in reverse order the frame would cover
    // the text.
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    // Stops the event here; the box's own painting would otherwise run afterwards and cover this
    // one.
    return true;
}

void TTaskItemDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    QStyleOptionViewItem opt(Option);
    initStyleOption(&opt, Index);
    QStyle *style = StyleOf(opt);
    const QPalette &pal = opt.palette;
    const bool selected = opt.state & QStyle::State_Selected;
    const bool enabled = opt.state & QStyle::State_Enabled;
    QColor back = pal.color(QPalette::Base);
    QColor text = enabled ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);
    if (selected && enabled) {
        back = TaskSelectionColor();
        text = TaskSelectionTextColor();
    }
    Painter->save();
    Painter->fillRect(opt.rect, back);
    int left = opt.rect.left();
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
        // Where the style puts it, so that a click on it still ticks.
        QStyleOptionViewItem check(opt);
        check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
        // The focus frame is drawn round the whole row further down, so the check box gets none.
        // The style reads the tick from the state flags set next, not from checkState.
        check.state &= ~QStyle::State_HasFocus;
        check.state |= opt.checkState == Qt::Checked           ? QStyle::State_On
                       : opt.checkState == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                                : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, Painter, opt.widget);
        // QRect::right() is the last column inside the box, hence the 1. A box at 3 with a width
        // of 16 ends at 18, so left becomes 19 and the text starts at 24; without a box, an item
        // at 0 has its text at 5.
        left = check.rect.right() + 1;
    }
    QRect textRect = opt.rect;
    textRect.setLeft(left + TextIndent);
    Painter->setPen(text);
    Painter->setFont(opt.font);
    const QString shown = opt.fontMetrics.elidedText(opt.text, opt.textElideMode, textRect.width());
    Painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies only the part common to the two option types; the rectangle and the background
        // actually painted are set after it.
        focus.QStyleOption::operator=(opt);
        focus.rect = opt.rect;
        focus.backgroundColor = back;
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, Painter, opt.widget);
    }
    Painter->restore();
}

void SetTaskItemDrawing(QComboBox *Groups, QAbstractItemView *Tasks)
{
    Groups->setItemDelegate(new TGroupItemDelegate(Groups));
    // The pointer can be dropped: the constructor installs the filter and the box owns the object.
    new TGroupBoxFace(Groups);
    Tasks->setItemDelegate(new TTaskItemDelegate(Tasks));
}
