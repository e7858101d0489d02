/*
 * Shows a list of texts that each carry an integer and hands the integer of the clicked text to a
 * callback. Assign and the Add methods store text and number together in one list item, and
 * lbSelectClick reads the number back before it closes the popup. Fill the list and set the
 * minimum width before ShowList, because the size is worked out there once, from the items present
 * at that moment. The row delegate and that calculation both take their height from RowHeight, so
 * the rows drawn and the window's height agree.
 */
#include "ui/ListSelectDialog.h"

#include "ui/FormUtils.h"
#include "ui_ListSelectDialog.h"

#include <QEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// The number is kept on the item, not derived from its row, so it still belongs to the right text
// after sorting has moved the rows.
constexpr int NumberRole = Qt::UserRole;

// The list's rows: a fixed height, a light-blue band under the selected
// item, the text indented by 18 % of the row height.
class TListSelectDelegate : public QStyledItemDelegate
{
public:
    explicit TListSelectDelegate(TListSelectDialog *form) : QStyledItemDelegate(form), m_form(form) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Replaces the height alone; the width stays the one Qt measured for the text.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_form->RowHeight());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *list = qobject_cast<const QListWidget *>(option.widget);
        // The State_Selected flag counts only when the widget is a list widget with a selection;
        // otherwise the row is painted in the list's own colour.
        const bool selected = (option.state & QStyle::State_Selected) && list && !list->selectedItems().isEmpty();
        const QRect r = option.rect;
        painter->save();
        if (selected) {
            painter->fillRect(r, QColor(166, 202, 240));
            painter->setPen(QColor(0, 0, 128));
        } else {
            const QColor back = m_form->ListColor();
            painter->fillRect(r, back);
            // Dark text on a light list; a dark list (the dark style) keeps its
            // own text colour so that the items stay readable.
            painter->setPen(back.lightness() >= 128 ? QColor(Qt::black) : option.palette.color(QPalette::Text));
        }
        // Integer division: a 17 pixel row gives 17 * 18 / 100 = 3. The same value moves the text
        // down as well as in from the left.
        const int indent = r.height() * 18 / 100;
        painter->setFont(option.font);
        painter->drawText(r.adjusted(indent, indent, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = r;
            focus.state = option.state;
            focus.backgroundColor = selected ? QColor(166, 202, 240) : m_form->ListColor();
            option.widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
        }
        painter->restore();
    }

private:
    TListSelectDialog *m_form;
};

} // namespace

QSize ListSelectClientSize(int TextWidth, int Count, int MinWidth, int AHeight, int RowHeight)
{
    // With MinWidth 100, a text of 88 gives 99 and keeps 100, while a text of 89 reaches 100 and
    // yields 111.
    const int width = TextWidth + 11 < MinWidth ? MinWidth : TextWidth + 22;
    const int h = Count * RowHeight;
    // AHeight is compared with the bare rows, before the 6 pixels are added. Ten rows of 17 make
    // 170: an AHeight of 100 is taken, but 172 is not smaller than 170, so the result is 176. Zero
    // means no limit.
    const int height = AHeight != 0 && AHeight < h ? AHeight : h + 6;
    return QSize(width, height);
}

TListSelectDialog::TListSelectDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TListSelectDialog)
{
    ui->setupUi(this);
    // A popup: Qt closes it when the user clicks outside it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    TranslateForm();
    PixelsPerInchOnCreate = CurrentDpi();
    // A view does not take ownership of its delegate; the delegate is freed as a child of the
    // dialog.
    ui->lbSelect->setItemDelegate(new TListSelectDelegate(this));
    SetListColor(ui->lbSelect->palette().color(QPalette::Base));
}

// Defined here because the unique_ptr needs the complete Ui class, which the header only declares.
TListSelectDialog::~TListSelectDialog() = default;

int TListSelectDialog::RowHeight() const
{
    return RescaleForDpi(ListSelectRowHeight, PixelsPerInchOnCreate, this);
}

void TListSelectDialog::Clear()
{
    ui->lbSelect->clear();
}

void TListSelectDialog::Assign(const QStringList &AItems, const QList<int> &Numbers, int AIndex)
{
    ui->lbSelect->clear();
    // The item is remembered by pointer, not by row, so the right one is selected even if a sorted
    // list puts it elsewhere. An AIndex outside the items selects none.
    QListWidgetItem *selected = nullptr;
    for (int i = 0; i < AItems.size(); ++i) {
        auto *item = new QListWidgetItem(AItems.at(i));
        // A short Numbers list is filled up with positions: three items with the numbers {1252}
        // carry 1252, 1 and 2.
        item->setData(NumberRole, i < Numbers.size() ? Numbers.at(i) : i);
        ui->lbSelect->addItem(item);
        if (i == AIndex)
            selected = item;
    }
    if (selected)
        ui->lbSelect->setCurrentItem(selected);
}

void TListSelectDialog::Add(const QString &AItem)
{
    // The count before the insertion is the new item's position in the order of adding; in a
    // sorted list its row may differ.
    AddItem(AItem, ui->lbSelect->count());
}

void TListSelectDialog::AddItem(const QString &AItem, int AIndex)
{
    auto *item = new QListWidgetItem(AItem);
    item->setData(NumberRole, AIndex);
    ui->lbSelect->addItem(item);
}

void TListSelectDialog::AddList(const QStringList &AItems, const QString &Prefix)
{
    for (const QString &s : AItems)
        Add(Prefix + s);
}

QString TListSelectDialog::GetItem(int Index) const
{
    const QListWidgetItem *item = ui->lbSelect->item(Index);
    return item ? item->text() : QString();
}

int TListSelectDialog::Count() const
{
    return ui->lbSelect->count();
}

int TListSelectDialog::ItemNumber(int Index) const
{
    const QListWidgetItem *item = ui->lbSelect->item(Index);
    return item ? item->data(NumberRole).toInt() : -1;
}

void TListSelectDialog::ShowList(const QPoint &APos, int AHeight)
{
    const int n = ui->lbSelect->count();
    // With no items nothing is shown, and the size and position stay as they were.
    if (n == 0)
        return;
    const QFontMetrics fm(ui->lbSelect->font());
    int w = 0;
    for (int i = 0; i < n; ++i)
        w = qMax(w, fm.horizontalAdvance(ui->lbSelect->item(i)->text()));
    resize(ListSelectClientSize(w, n, FWidth, AHeight, RowHeight()));
    SetFormPosition(APos, false);
    show();
    raise();
    activateWindow();
    ui->lbSelect->setFocus();
}

QColor TListSelectDialog::ListColor() const
{
    return ui->lbSelect->palette().color(QPalette::Base);
}

void TListSelectDialog::SetListColor(const QColor &color)
{
    QPalette p = ui->lbSelect->palette();
    p.setColor(QPalette::Base, color);
    ui->lbSelect->setPalette(p);
}

bool TListSelectDialog::Sorted() const
{
    return ui->lbSelect->isSortingEnabled();
}

void TListSelectDialog::SetSorted(bool sorted)
{
    // Switching sorting off leaves the rows in their present order; the order of adding does not
    // come back.
    ui->lbSelect->setSortingEnabled(sorted);
    if (sorted)
        ui->lbSelect->sortItems();
}

void TListSelectDialog::lbSelectClick(QListWidgetItem *item)
{
    // The callback runs while the list is still filled and open. Without a callback the click just
    // closes the popup.
    if (FOnSelect && item && ui->lbSelect->currentItem())
        FOnSelect(item->data(NumberRole).toInt());
    close();
}

// The visibility test keeps a deactivation that arrives once the popup is hidden, for instance
// through its own closing, from closing it a second time.
bool TListSelectDialog::event(QEvent *e)
{
    // Losing the focus cancels the choice.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return TKarvelDialog::event(e);
}
