/*
 * Paints one blank before each weekday text, in the drop-down list through a delegate and in the
 * closed box through paintEvent; both call DrawnText, so the two stay alike.
 */
#include "cadenzo/WeekDayBox.h"

#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

class TWeekDayDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &Value, const QLocale &Locale) const override
    {
        return TWeekDayBox::DrawnText(QStyledItemDelegate::displayText(Value, Locale));
    }
};

} // namespace

TWeekDayBox::TWeekDayBox(QWidget *Parent) : QComboBox(Parent)
{
    setItemDelegate(new TWeekDayDelegate(this));
}

QString TWeekDayBox::DrawnText(const QString &Text)
{
    return QLatin1Char(' ') + Text;
}

void TWeekDayBox::paintEvent(QPaintEvent *)
{
    // As the combo box draws itself, with the item's drawn text.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The blank goes only into the style option, so currentText and itemText still return the
    // plain text.
    option.currentText = DrawnText(option.currentText);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
