/*
 * Lets the user delete, rename and reorder entries in a list widget, leaving the caller's list
 * alone until the dialog ends with mrOk. Execute fills the widget from HList and Objects, runs the
 * modal loop and then rebuilds both lists from the rows. The button slots change the widget;
 * removed rows are noted in DelList, whose objects are freed after OK. Moving is split in two:
 * MoveEntriesUp and MoveEntriesDown compute an order on plain indexes, and Reorder applies it to
 * the rows.
 */
#include "ui/EditHistListDlg.h"

#include "foundation/BuConsts.h"
#include "foundation/Translation.h"
#include "ui/FormRun.h"
#include "ui/FormUtils.h"
#include "ui/InpText.h"
#include "ui/MsgDialogs.h"
#include "ui/ZuButtons.h"
#include "ui_EditHistListDlg.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <algorithm>
#include <numeric>

// Does not own the form: RunUnitForm holds it and restores the former pointer when the call ends.
TEditHistListDialog *EditHistListDialog = nullptr;

namespace {

constexpr int ObjectRole = Qt::UserRole;

QObject *ItemObject(const QListWidgetItem *item)
{
    return item->data(ObjectRole).value<QObject *>();
}

// The item stores the bare pointer, so deleting the item leaves the object alive.
QListWidgetItem *NewItem(const QString &text, QObject *object)
{
    auto *item = new QListWidgetItem(text);
    item->setData(ObjectRole, QVariant::fromValue(object));
    return item;
}

} // namespace

// Ascending order matters: an unselected entry sinks step by step below the selected block under
// it. Count 5 with 0, 2 and 3 selected: 0 stays and top becomes 1, then 2 and 3 each swap upwards,
// giving the order 0, 2, 3, 1, 4 and the new selection 0, 1, 2. Indexes outside the list are
// skipped; the others must be distinct.
QList<int> MoveEntriesUp(int Count, const QList<int> &Selected, QList<int> &NewSelected)
{
    QList<int> order(Count);
    std::iota(order.begin(), order.end(), 0);
    QList<int> sel = Selected;
    std::sort(sel.begin(), sel.end());
    NewSelected.clear();
    int top = 0;   // the entries above this one are a selected block at the top
    for (int i : std::as_const(sel)) {
        if (i < 0 || i >= Count)
            continue;
        if (i == top) {
            ++top;
            NewSelected << i;
        } else {
            std::swap(order[i], order[i - 1]);
            NewSelected << i - 1;
        }
    }
    return order;
}

// Mirror image, so the selection is walked from the bottom. Count 5 with 1, 2 and 4 selected gives
// the order 0, 3, 1, 2, 4, and NewSelected comes out descending: 4, 3, 2.
QList<int> MoveEntriesDown(int Count, const QList<int> &Selected, QList<int> &NewSelected)
{
    QList<int> order(Count);
    std::iota(order.begin(), order.end(), 0);
    QList<int> sel = Selected;
    std::sort(sel.begin(), sel.end(), std::greater<int>());
    NewSelected.clear();
    int bottom = Count - 1;
    for (int i : std::as_const(sel)) {
        if (i < 0 || i >= Count)
            continue;
        if (i == bottom) {
            --bottom;
            NewSelected << i;
        } else {
            std::swap(order[i], order[i + 1]);
            NewSelected << i + 1;
        }
    }
    return order;
}

TEditHistListDialog::TEditHistListDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TEditHistListDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->btnEdit, "edit"},
                                       {ui->btnDelete, "remove"},
                                       {ui->UpBtn, "arrow-up"},
                                       {ui->DownBtn, "arrow-down"},
                                       {ui->OKBtn, "ok"},
                                       {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    // Both widths are the form's design values, taken before FormShow resizes anything.
    MinWidth = ui->lbxStringList->minimumWidth();
    m_designWidth = width();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it.
TEditHistListDialog::~TEditHistListDialog() = default;

bool TEditHistListDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc,
                                  QStringList &HList, bool ADelete, bool AEdit, int &AIndex,
                                  QList<QObject *> *Objects)
{
    SetFormPosition(APos);
    if (!Titel.isEmpty())
        setWindowTitle(Titel);
    ui->lbDesc->setText(Desc);
    ui->lbxStringList->clear();
    // Entries left from a cancelled run are forgotten without deleting their objects, which still
    // belong to the caller's list.
    DelList.clear();
    ui->btnDelete->setVisible(ADelete);
    ui->btnEdit->setVisible(AEdit);

    // QList::value gives null past the end, so Objects may be shorter than HList.
    for (int i = 0; i < HList.size(); ++i)
        ui->lbxStringList->addItem(NewItem(HList.at(i), Objects ? Objects->value(i) : nullptr));
    const QScreen *screen = ScreenNearest(pos());
    MaxWidth = screen ? screen->availableGeometry().width() / 3 : 640;
    // std::clamp needs its lower bound not above the upper one, hence the qMax. On a screen 1920
    // pixels wide MaxWidth is 640, so a 900 pixel entry gets 640 unless MinWidth is larger.
    ListWidth = std::clamp(MaxListWidth(HList, ui->lbxStringList->font()), MinWidth, qMax(MinWidth, MaxWidth));

    // The text is copied now because HList is rebuilt after OK and the row may have moved by then.
    QString remembered;
    if (AIndex >= 0 && AIndex < HList.size()) {
        ui->lbxStringList->setCurrentRow(AIndex);
        remembered = HList.at(AIndex);
    }

    if (ShowModal() != mrOk)
        return false;

    // Removed objects are freed only past the mrOk check; entries without an object hold null,
    // which delete ignores.
    for (const TEntry &e : std::as_const(DelList))
        delete e.Object;
    DelList.clear();
    HList.clear();
    if (Objects)
        Objects->clear();
    for (int i = 0; i < ui->lbxStringList->count(); ++i) {
        const QListWidgetItem *item = ui->lbxStringList->item(i);
        HList << item->text();
        if (Objects)
            *Objects << ItemObject(item);
    }
    // With editing allowed the current row is reported, as the text may have changed. Otherwise
    // the preselected text is looked up again: with A, B, C and index 2, removing A gives 1, and
    // removing C gives -1. An index that was out of range on entry stays unchanged.
    if (AEdit)
        AIndex = ui->lbxStringList->currentRow();
    else if (!remembered.isNull())
        AIndex = static_cast<int>(HList.indexOf(remembered));
    return true;
}

void TEditHistListDialog::FormShow()
{
    const int margin = ui->lbxStringList->x();
    // Starts from the design width, not the current one, so a repeated call does not add up.
    // Design width 300, margin 8, MinWidth 200 and ListWidth 260 give 376.
    resize(m_designWidth + 2 * margin + ListWidth - MinWidth, height());
}

// Rows come out ascending and once each, which the backward walk in btnDeleteClick and the move
// routines rely on.
QList<int> TEditHistListDialog::SelectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < ui->lbxStringList->count(); ++i)
        if (ui->lbxStringList->item(i)->isSelected())
            rows << i;
    return rows;
}

void TEditHistListDialog::btnDeleteClick()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    const int focused = ui->lbxStringList->currentRow();
    // Going from the last row to the first keeps the remaining row numbers valid; prepending
    // restores the list order in DelList.
    for (int k = static_cast<int>(rows.size()) - 1; k >= 0; --k) {
        QListWidgetItem *item = ui->lbxStringList->takeItem(rows.at(k));
        DelList.prepend({item->text(), ItemObject(item)});
        // takeItem hands the item over to us, so it must be freed here.
        delete item;
    }
    const int n = ui->lbxStringList->count();
    if (n == 0)
        return;
    // The focus keeps its row number, or goes to the last row when that number is gone: removing
    // rows 1 and 2 of five with the focus on 2 selects the former row 4.
    const int next = focused >= 0 && focused < n ? focused : n - 1;
    ui->lbxStringList->clearSelection();
    ui->lbxStringList->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
}

void TEditHistListDialog::btnEditClick()
{
    QListWidgetItem *item = ui->lbxStringList->currentItem();
    if (!item)
        return;
    QString text = item->text();
    if (!InputText(BottomRightPos(ui->btnEdit), DGetText(DialogsTextDomain, "Edit item"), ui->lbDesc->text(), false,
                   text))
        return;
    const int row = ui->lbxStringList->row(item);
    // The edited row itself is left out of the comparison, so a change of case alone is accepted.
    for (int i = 0; i < ui->lbxStringList->count(); ++i) {
        if (i != row && ui->lbxStringList->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
            ErrorDialog(TopLeftPos(ui->btnEdit),
                        TryFormat(DGetText(DialogsTextDomain, "Item \"%s\" already exists!"), {text}),
                        dmActiveForm);
            return;
        }
    }
    item->setText(text);
    ui->lbxStringList->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
}

void TEditHistListDialog::Reorder(const QList<int> &Order, const QList<int> &NewSelected, int Focus)
{
    // All items are taken out before the first is put back, so Order can refer to old indexes.
    // Order must name each old row exactly once, or items would be lost or added twice.
    QList<QListWidgetItem *> items;
    while (ui->lbxStringList->count() > 0)
        items << ui->lbxStringList->takeItem(0);
    for (int old : Order)
        ui->lbxStringList->addItem(items.at(old));
    ui->lbxStringList->clearSelection();
    // NoUpdate moves the focus without touching the selection, which is set row by row below.
    if (Focus >= 0)
        ui->lbxStringList->setCurrentRow(Focus, QItemSelectionModel::NoUpdate);
    for (int i : NewSelected)
        ui->lbxStringList->item(i)->setSelected(true);
}

void TEditHistListDialog::UpBtnClick()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    QList<int> moved;
    const QList<int> order = MoveEntriesUp(ui->lbxStringList->count(), rows, moved);
    // moved cannot be empty here, since SelectedRows returned at least one valid row.
    Reorder(order, moved, *std::min_element(moved.begin(), moved.end()));
}

void TEditHistListDialog::DownBtnClick()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    QList<int> moved;
    const QList<int> order = MoveEntriesDown(ui->lbxStringList->count(), rows, moved);
    Reorder(order, moved, *std::max_element(moved.begin(), moved.end()));
}

bool EditHistList(const QPoint &APos, const QString &Titel, const QString &Desc, QStringList &HList, bool ADelete,
                  bool AEdit, int &AIndex, QList<QObject *> *Objects)
{
    return RunUnitForm(EditHistListDialog, [&](TEditHistListDialog &d) {
        return d.Execute(APos, Titel, Desc, HList, ADelete, AEdit, AIndex, Objects);
    });
}

bool EditHistList(const QPoint &APos, const QString &Titel, const QString &Desc, QStringList &HList)
{
    // The resulting index is dropped, as this form of the call has no use for it.
    int index = -1;
    return EditHistList(APos, Titel, Desc, HList, true, false, index);
}
