/*
 * Keeps the ticks of a drop-down list as check states in the combo box's own model and derives the
 * face text and the tooltip from them. Code that changes a tick sets bCalcText; CalcText then
 * rebuilds the texts, either at once or when painting or a getter next asks for them. Clicks and
 * Space in the open list reach Toggle through the event filter. The group box at the end passes
 * its own tick on to the enabled state of its child controls, including those added later.
 */
#include "ui/CheckBoxes.h"

#include <QAbstractItemView>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// Holds the uncut "long|short" text, since the item's visible text is reduced to the long part.
constexpr int FullTextRole = Qt::UserRole + 1;

} // namespace

// ---- TCheckComboBox -------------------------------------------------------------------

TCheckComboBox::TCheckComboBox(QWidget *parent) : QComboBox(parent)
{
    // The default delegate draws the item's check box.
    setItemDelegate(new QStyledItemDelegate(this));
    // Prepares new rows however they were added, by AddChecked or by the plain QComboBox calls.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { ItemsInserted(first, last); });
    // Resetting the index raises this signal again with -1; the test ends that recursion.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index != -1)
            setCurrentIndex(-1);
    });
    Init();
}

TCheckComboBox::~TCheckComboBox() = default;

// Can be called repeatedly: the filter is removed before it is installed, so an event still
// reaches it once.
void TCheckComboBox::Init()
{
    // Installed last, so the list sees the clicks before the popup closes on them.
    view()->viewport()->removeEventFilter(this);
    view()->removeEventFilter(this);
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
}

void TCheckComboBox::ItemsInserted(int First, int Last)
{
    auto *m = qobject_cast<QStandardItemModel *>(model());
    if (!m)
        return;
    for (int i = First; i <= Last; ++i) {
        QStandardItem *item = m->item(i);
        if (!item)
            continue;
        // A row that already has the role was split before; splitting it again would lose the
        // short text. "Monday|Mon" is stored whole and shown as "Monday".
        if (!item->data(FullTextRole).isValid()) {
            const QString full = item->text();
            item->setData(full, FullTextRole);
            item->setText(full.section(QLatin1Char('|'), 0, 0));
        }
        // Leaves out ItemIsSelectable: an item can be ticked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A tick state that came with the item is kept.
        if (!item->data(Qt::CheckStateRole).isValid())
            item->setData(Qt::Unchecked, Qt::CheckStateRole);
    }
    bCalcText = true;
    // QComboBox makes the first item added to an empty box current, which is undone here.
    if (currentIndex() != -1)
        setCurrentIndex(-1);
}

QString TCheckComboBox::GetLongString(int Index) const
{
    return itemData(Index, FullTextRole).toString().section(QLatin1Char('|'), 0, 0);
}

// Splits at the first bar: "Monday|Mon" gives "Mon", and a text without a bar is returned whole.
QString TCheckComboBox::GetShortString(int Index) const
{
    const QString full = itemData(Index, FullTextRole).toString();
    const qsizetype bar = full.indexOf(QLatin1Char('|'));
    return bar < 0 ? full : full.mid(bar + 1);
}

int TCheckComboBox::AddChecked(const QString &Text, bool Checked)
{
    // ItemsInserted runs inside this call, so the row is already split and unticked when its tick
    // is set below.
    addItem(Text);
    const int index = count() - 1;
    setItemData(index, Checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    bCalcText = true;
    update();
    return index;
}

// CheckClick comes last, so a handler reads the new state. It is raised even when the tick does
// not change.
void TCheckComboBox::SetChecked(int Index, bool Checked)
{
    if (Index < 0 || Index >= count())
        return;
    setItemData(Index, Checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    bCalcText = true;
    update();
    emit CheckClick();
}

bool TCheckComboBox::IsChecked(int Index) const
{
    if (Index < 0 || Index >= count())
        return false;
    return itemData(Index, Qt::CheckStateRole).toInt() == Qt::Checked;
}

// Unlike SetChecked it raises no CheckClick.
void TCheckComboBox::CheckAll(bool Checked)
{
    for (int i = 0; i < count(); ++i)
        setItemData(i, Checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    bCalcText = true;
    CalcText();
    update();
}

// Not const, because CalcText may tick the default item.
int TCheckComboBox::CheckedCount()
{
    CalcText();
    return FCheckedCount;
}

TSelected TCheckComboBox::SelectedIndexes() const
{
    TSelected set;
    for (int i = 0; i < qMin(count(), 256); ++i)
        if (IsChecked(i))
            set.set(i);
    return set;
}

// Items from index 256 on have no bit in the set and keep their ticks.
void TCheckComboBox::SetSelectedIndexes(const TSelected &Set)
{
    if (Set == SelectedIndexes())
        return;
    for (int i = 0; i < qMin(count(), 256); ++i)
        setItemData(i, Set.test(i) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    bCalcText = true;
    update();
}

uint32_t TCheckComboBox::Selected()
{
    uint32_t bits = 0;
    // Bit i stands for item i: ticks on items 0 and 2 give 1 + 4 = 5. The unsigned 1 keeps the
    // shift by 31 defined.
    for (int i = 0; i < qMin(count(), 32); ++i)
        if (IsChecked(i))
            bits |= uint32_t(1) << i;
    bCalcText = true;
    CalcText();
    update();
    return bits;
}

void TCheckComboBox::SetSelected(uint32_t Bits)
{
    // Counted again from the bits, so that Bits = 0 leaves a count of 0 and CalcText ticks the
    // default item.
    FCheckedCount = 0;
    for (int i = 0; i < qMin(count(), 32); ++i) {
        const bool on = (Bits >> i) & 1u;
        setItemData(i, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        FCheckedCount += on ? 1 : 0;
    }
    bCalcText = true;
    CalcText();
    update();
}

// Moves the default tick. Zeroing the count makes CalcText tick the new default even while other
// items are ticked; an index outside the list ticks nothing.
void TCheckComboBox::SetDefaultIndex(int Index)
{
    if (FDefaultIndex >= 0 && FDefaultIndex < count())
        setItemData(FDefaultIndex, Qt::Unchecked, Qt::CheckStateRole);
    FDefaultIndex = Index;
    FCheckedCount = 0;
    bCalcText = true;
    CalcText();
    update();
}

void TCheckComboBox::SetCaption(const QString &Text)
{
    if (FFixedText == Text)
        return;
    FFixedText = Text;
    bCalcText = true;
    update();
}

void TCheckComboBox::SetHintPrefix(const QString &Text)
{
    if (FHintPrefix == Text)
        return;
    FHintPrefix = Text;
    bCalcText = true;
    // The tooltip is set inside CalcText and no repaint is requested here, so it is renewed at
    // once.
    CalcText();
}

// Does nothing until bCalcText is set. With "Monday|Mon" and "Friday|Fri" ticked and the prefix
// "Days: ", the summary becomes "Mon,Fri" and the tooltip "Days: Monday,Friday".
void TCheckComboBox::CalcText()
{
    if (!bCalcText)
        return;
    // FCheckedCount is still the value of the previous pass here, or the 0 a caller stored to ask
    // for the default. The tick must be set before the loop so that the texts include it.
    if (FCheckedCount == 0 && FDefaultIndex >= 0 && FDefaultIndex < count())
        setItemData(FDefaultIndex, Qt::Checked, Qt::CheckStateRole);
    QStringList shorts, longs;
    for (int i = 0; i < count(); ++i) {
        if (IsChecked(i)) {
            shorts << GetShortString(i);
            longs << GetLongString(i);
        }
    }
    FCheckedCount = static_cast<int>(shorts.size());
    sHint = shorts.join(QLatin1Char(','));
    setToolTip(FHintPrefix + longs.join(QLatin1Char(',')));
    bCalcText = false;
}

QString TCheckComboBox::Summary()
{
    CalcText();
    return sHint;
}

QString TCheckComboBox::DisplayText()
{
    CalcText();
    return FFixedText.isEmpty() ? sHint : FFixedText;
}

void TCheckComboBox::Toggle(int Index)
{
    SetChecked(Index, !IsChecked(Index));
    view()->update(model()->index(Index, 0));
}

void TCheckComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (currentIndex() != -1)
        setCurrentIndex(-1);
    bool any = false;
    for (int i = 0; i < count() && !any; ++i)
        any = IsChecked(i);
    // A list closed without a tick falls back to the default item, if there is one. This precedes
    // CloseUp, so its handlers already see that tick.
    if (!any) {
        FCheckedCount = 0;
        bCalcText = true;
        CalcText();
    }
    update();
    emit CloseUp();
}

bool TCheckComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *m = static_cast<QMouseEvent *>(event);
            const QModelIndex index = view()->indexAt(m->position().toPoint());
            if (m->button() == Qt::LeftButton && index.isValid())
                Toggle(index.row());
            return false;   // the list moves its current item as usual
        }
        // Releasing the button would close the list: swallowed, the list stays open.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            return true;
    }
    if (watched == view() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        const QModelIndex index = view()->currentIndex();
        if (index.isValid())
            Toggle(index.row());
        // Swallowed even when no item is current.
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void TCheckComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // Under the plain system look the face shows the control's own colours;
    // another style keeps its own.
    if (IsSystemStyle() && isEnabled())
        painter.fillRect(field, ColorToQColor(hasFocus() ? FColorFocus : FColorNotFocus));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // DisplayText runs a pending CalcText, which is why many setters just set the flag and call
    // update(). The leading space serves as a left margin.
    painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QLatin1Char(' ') + DisplayText());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = field;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// ---- TCheckGroupBox -------------------------------------------------------------------

TCheckGroupBox::TCheckGroupBox(QWidget *parent) : QGroupBox(parent)
{
    setCheckable(true);
    // A group box becomes ticked when made checkable, so the tick is taken off again. Both changes
    // precede the connections, hence the explicit ApplyChecked below.
    setChecked(false);
    connect(this, &QGroupBox::toggled, this, &TCheckGroupBox::ApplyChecked);
    // Qt raises clicked for the user's action but not for setChecked, so SetChecked causes no
    // CheckClick.
    connect(this, &QGroupBox::clicked, this, [this] { emit CheckClick(); });
    ApplyChecked();
}

void TCheckGroupBox::SetChecked(bool Checked)
{
    setChecked(Checked);
    // toggled stays silent when the state is unchanged; this call brings the children in line in
    // that case too.
    ApplyChecked();
}

void TCheckGroupBox::SetCaption(const QString &Text)
{
    if (title() != Text)
        setTitle(Text);
}

void TCheckGroupBox::ApplyChecked()
{
    const bool on = isChecked();
    // Direct children are enough, as Qt disables the widgets inside a disabled one. Ticking the
    // box also enables a child that was disabled separately.
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child); w && w->isWidgetType())
            w->setEnabled(on);
}

// Removal events are passed over, since the child may already be partly destroyed then.
void TCheckGroupBox::childEvent(QChildEvent *event)
{
    QGroupBox::childEvent(event);
    // A control added later (the form builds the box first) follows the tick too.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildAdded)
        if (auto *w = qobject_cast<QWidget *>(event->child()))
            w->setEnabled(isChecked());
}
