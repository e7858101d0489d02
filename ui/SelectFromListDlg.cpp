/*
 * Lets the user pick from a list of texts and, if the options allow it, edit that list. Execute
 * sets the form up from its arguments, runs it and copies the outcome back; in between, the button
 * slots work on the list widget, so the caller's list stays untouched until the form closes. Added
 * and changed entries pass the entry check, while removals and the reset ask Confirm. The free
 * routines share one global form, which EditList frees at its end.
 */
#include "ui/SelectFromListDlg.h"

#include "foundation/DelimitedText.h"
#include "foundation/Translation.h"
#include "ui/FormUtils.h"
#include "ui/InputString.h"
#include "ui/MsgDialogs.h"
#include "ui/ZuButtons.h"
#include "ui_SelectFromListDlg.h"

#include <QListWidget>

TSelectFromListDialog *SelectFromListDialog = nullptr;

namespace {

QString Tr(const char *text)
{
    return DGetText(DialogsTextDomain, text);
}

} // namespace

// Example with EditTop 10, EditHeight 200, Dist 5, HintHeight 15 and OkHeight 25: 10 + 200 + 10 +
// 15 + 50 + 10 = 295. A move group 30 high adds 30 + 10, giving 335.
int SelectFromListClientHeight(const TSelectFromListHeights &h)
{
    return h.EditTop + h.EditHeight + 2 * h.Dist + (h.MoveShown ? h.MoveHeight + 2 * h.Dist : 0) + h.HintHeight
           + (h.PromptShown ? h.PromptHeight + 2 * h.Dist : 0) + 2 * h.OkHeight + 2 * h.Dist;
}

TSelectFromListDialog::TSelectFromListDialog(QWidget *parent)
    : TKarvelDialog(parent), ui(new Ui::TSelectFromListDialog)
{
    ui->setupUi(this);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->btnInsert, "add"},
                                       {ui->btnDelete, "remove"},
                                       {ui->btnEdit, "edit"},
                                       {ui->btnDefault, "reset"},
                                       {ui->btnDelAll, "remove"},
                                       {ui->UpBtn, "arrow-up"},
                                       {ui->DownBtn, "arrow-down"},
                                       {ui->btnPrompt, "question"},
                                       {ui->OKBtn, "ok"},
                                       {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    dist = ScaleForDpi(5, this);
    // Taken before Execute puts its own text into the label; it stands in for the hint's height
    // when Hint is empty, so the space stays reserved.
    hh = ui->lbHint->sizeHint().height();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header just
// declares that class.
TSelectFromListDialog::~TSelectFromListDialog() = default;

void TSelectFromListDialog::FormAfterMonitorDpiChanged(int OldDpi, int NewDpi)
{
    dist = RescaleDpiValue(dist, OldDpi, NewDpi);
}

// AText works both ways: on entry it names the entry to preselect, on return it holds the choice.
TModalResult TSelectFromListDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc,
                                            const QString &Hint, TSelectOptions Options, int ACols,
                                            TTextChange Convert, const QString &Default, QStringList &SList,
                                            QString &AText, bool ShowCancel, TCheckEntry CheckEntry)
{
    SetFormPosition(APos);
    setWindowTitle(Titel);
    ui->CancelBtn->setVisible(ShowCancel);
    FCheckEntry = std::move(CheckEntry);
    ui->lbDesc->setText(Desc);
    ui->lbHint->setText(Hint);
    ui->lbHint->setFocusPolicy(Hint.isEmpty() ? Qt::NoFocus : Qt::TabFocus);

    FEdit = Options.Contains(soEdit);
    ui->btnPrompt->setVisible(Options.Contains(soPrompt));
    FNoConfirm = Options.Contains(soNoConfirm);
    ui->gbxEdit->setVisible(FEdit);
    ui->gbxMove->setVisible(Options.Contains(soOrder));
    ui->btnDefault->setVisible(!Default.isEmpty());
    ui->btnDelAll->setVisible(Options.Contains(soDelAll));

    TSelectFromListHeights h;
    h.EditTop = ui->gbxEdit->y() > 0 ? ui->gbxEdit->y() : dist;
    h.EditHeight = ui->gbxEdit->sizeHint().height();
    h.Dist = dist;
    h.MoveShown = Options.Contains(soOrder);
    h.MoveHeight = ui->gbxMove->sizeHint().height();
    h.HintHeight = Hint.isEmpty() ? hh : ui->lbHint->heightForWidth(ui->lbHint->maximumWidth());
    h.PromptShown = Options.Contains(soPrompt);
    h.PromptHeight = ui->btnPrompt->sizeHint().height();
    h.OkHeight = ui->OKBtn->sizeHint().height();
    resize(width(), SelectFromListClientHeight(h));

    DefDelimitedText = Default;
    ui->lbxStringList->setToolTip(Desc);
    ui->lbxStringList->clear();
    ui->lbxStringList->addItems(SList);
    // Cells are viewport width / ACols wide: 300 pixels and 3 columns give 100 each. The form is
    // reused, so the one-column branch (ACols of 0 or 1) has to undo wrapping and grid from an
    // earlier call.
    if (ACols > 1) {
        ui->lbxStringList->setFlow(QListView::TopToBottom);
        ui->lbxStringList->setWrapping(true);
        ui->lbxStringList->setResizeMode(QListView::Adjust);
        ui->lbxStringList->setGridSize(QSize(ui->lbxStringList->viewport()->width() / ACols,
                                             ui->lbxStringList->fontMetrics().height() + 2));
    } else {
        ui->lbxStringList->setFlow(QListView::TopToBottom);
        ui->lbxStringList->setWrapping(false);
        ui->lbxStringList->setGridSize(QSize());
    }
    ui->lbxStringList->setSelectionMode(Options.Contains(soMulti) ? QAbstractItemView::ExtendedSelection
                                                                  : QAbstractItemView::SingleSelection);
    // AText is compared as a whole and case matters; without a match no entry is preselected.
    const int index = static_cast<int>(SList.indexOf(AText));
    if (index >= 0)
        ui->lbxStringList->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);

    const TModalResult result = ShowModal();
    // Cancel leaves SList and AText as they came in and drops the edits made in the widget. Other
    // results, such as mrYes, are handled like mrOk.
    if (result == mrCancel)
        return result;
    QStringList entries;
    QStringList selected;
    for (int i = 0; i < ui->lbxStringList->count(); ++i) {
        // Converted on the way out, so the entry check sees the text as typed. Without soEdit,
        // AText is converted but SList keeps its spelling.
        const QString s = ChangeCase(ui->lbxStringList->item(i)->text(), Convert);
        entries << s;
        if (ui->lbxStringList->item(i)->isSelected())
            selected << s;
    }
    if (FEdit)
        SList = entries;
    if (selected.isEmpty())
        AText.clear();
    else
        AText = Options.Contains(soMulti) ? selected.join(QLatin1Char('|')) : selected.first();
    return result;
}

bool TSelectFromListDialog::Accepted(const QString &Entry) const
{
    return !FCheckEntry || FCheckEntry(Entry);
}

bool TSelectFromListDialog::Confirm(const QWidget *button, const QString &Question)
{
    return FNoConfirm || ConfirmDialog(TopLeftPos(button), Question, mbYes, dmActiveForm);
}

void TSelectFromListDialog::btnInsertClick()
{
    QString s;
    if (!EditString(TopLeftPos(ui->btnInsert, QPoint(-100, 10)), Tr("Add item"), ui->lbDesc->text(), s))
        return;
    if (!Accepted(s)) {
        ErrorDialog(CursorPos(), TryFormat(Tr("Invalid entry: \"%s\""), {s}), dmActiveForm);
        return;
    }
    ui->lbxStringList->addItem(s);
    // ClearAndSelect makes the new entry the sole selection, also in multi-selection mode.
    ui->lbxStringList->setCurrentRow(ui->lbxStringList->count() - 1, QItemSelectionModel::ClearAndSelect);
}

void TSelectFromListDialog::ChangeEntry(const QPoint &APos)
{
    // Qt keeps current and selected apart: a Ctrl+click can deselect an item that stays current.
    // Such an item is not edited.
    QListWidgetItem *item = ui->lbxStringList->currentItem();
    if (!item || !item->isSelected())
        return;
    QString s = item->text();
    if (!EditString(APos, Tr("Edit item"), ui->lbDesc->text(), s))
        return;
    if (!Accepted(s)) {
        ErrorDialog(CursorPos(), TryFormat(Tr("Invalid entry: \"%s\""), {s}), dmActiveForm);
        return;
    }
    item->setText(s);
}

void TSelectFromListDialog::btnEditClick()
{
    ChangeEntry(TopLeftPos(ui->btnEdit, QPoint(-100, 10)));
}

void TSelectFromListDialog::lbxStringListDblClick(QListWidgetItem *item)
{
    if (!item)
        return;
    if (FEdit)
        ChangeEntry(CursorPos(QPoint(-20, 20)));   // the same check as Change
    else
        done(mrOk);
}

void TSelectFromListDialog::btnDeleteClick()
{
    QListWidget *list = ui->lbxStringList;
    if (list->selectionMode() == QAbstractItemView::ExtendedSelection) {
        if (list->selectedItems().isEmpty() || !Confirm(ui->btnDelete, Tr("Remove all selected items?")))
            return;
        // selectedItems returns a list of its own, and deleting a QListWidgetItem takes it out of
        // the widget.
        qDeleteAll(list->selectedItems());
        return;
    }
    QListWidgetItem *item = list->currentItem();
    if (!item || !item->isSelected())
        return;
    if (!Confirm(ui->btnDelete, TryFormat(Tr("Remove item: \"%s\"?"), {item->text()})))
        return;
    const int row = list->row(item);
    // takeItem hands over the ownership, so the item must be deleted here.
    delete list->takeItem(row);
    // Selects the entry that moved into the gap, or the new last one: after removing row 3 of 4,
    // qMin(3, 2) gives 2.
    if (list->count() > 0)
        list->setCurrentRow(qMin(row, list->count() - 1), QItemSelectionModel::ClearAndSelect);
}

void TSelectFromListDialog::btnDelAllClick()
{
    if (Confirm(ui->btnDelAll, Tr("Clear whole list") + QLatin1Char('?')))
        ui->lbxStringList->clear();
}

void TSelectFromListDialog::btnDefaultClick()
{
    if (!Confirm(ui->btnDefault, Tr("Reset to default values") + QLatin1Char('?')))
        return;
    ui->lbxStringList->clear();
    // The default list is comma text, and its entries are added without the entry check.
    ui->lbxStringList->addItems(SetCommaText(DefDelimitedText));
}

// Taking and inserting amounts to an exchange because the callers pass adjacent rows: in A B C,
// taking row 0 leaves B C, and inserting at 1 gives B A C. The range check covers both ends of the
// list and a missing current row (-1), which Down would pair with 0.
void TSelectFromListDialog::Swap(int Row, int Other)
{
    QListWidget *list = ui->lbxStringList;
    if (Row < 0 || Other < 0 || Other >= list->count())
        return;
    QListWidgetItem *item = list->takeItem(Row);
    list->insertItem(Other, item);
    list->setCurrentRow(Other, QItemSelectionModel::ClearAndSelect);
}

void TSelectFromListDialog::UpBtnClick()
{
    const int row = ui->lbxStringList->currentRow();
    Swap(row, row - 1);
}

void TSelectFromListDialog::DownBtnClick()
{
    const int row = ui->lbxStringList->currentRow();
    Swap(row, row + 1);
}

// ---- plain routines -----------------------------------------------------------------

TSelectFromListDialog *GetSelectFromListDialog()
{
    if (!SelectFromListDialog)
        SelectFromListDialog = new TSelectFromListDialog();
    return SelectFromListDialog;
}

bool Select(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint,
            TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default, QStringList &SList,
            QString &AText, bool ShowCancel, TCheckEntry CheckEntry)
{
    // The prompt's mrYes gives true as well; the overload that returns the modal result tells it
    // from mrOk.
    return GetSelectFromListDialog()->Execute(APos, Titel, Desc, Hint, Options, ACols, Convert, Default, SList,
                                              AText, ShowCancel, std::move(CheckEntry))
           != mrCancel;
}

bool Select(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint, int ACols,
            const QString &Default, QString &ListText, QChar ADel, QChar AQuote)
{
    QStringList list = SetDelimitedText(ListText, ADel, AQuote);
    list.sort(Qt::CaseInsensitive);
    QString chosen;
    const bool ok = Select(APos, Titel, Desc, Hint, {}, ACols, tcNone, Default, list, chosen, true, {});
    // Written back after Cancel too, so the text comes back sorted and newly quoted whatever the
    // answer.
    ListText = GetDelimitedText(list, ADel, AQuote);
    return ok;
}

TModalResult Select(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint, bool Prompt,
                    QStringList &SList, QString &AText)
{
    TSelectOptions options;
    if (Prompt)
        options.Include(soPrompt);
    return GetSelectFromListDialog()->Execute(APos, Titel, Desc, Hint, options, 0, tcNone, QString(), SList, AText,
                                              true, {});
}

void Show(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint, int ACols,
          QStringList &SList)
{
    QString text;
    // Without soEdit SList is not written, and the selection in text is discarded.
    GetSelectFromListDialog()->Execute(APos, Titel, Desc, Hint, {}, ACols, tcNone, QString(), SList, text, false,
                                       {});
}

bool EditList(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint,
              TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default, QStringList &SList,
              QString &AText)
{
    TSelectFromListDialog *dialog = GetSelectFromListDialog();
    // The destructor runs after Select has worked out the return value, and also when an exception
    // passes through. Clearing the global pointer makes the next call build a new form.
    struct Free
    {
        TSelectFromListDialog *dialog;
        ~Free()
        {
            if (SelectFromListDialog == dialog)
                SelectFromListDialog = nullptr;
            delete dialog;
        }
    } free{dialog};
    return Select(APos, Titel, Desc, Hint, Options, ACols, Convert, Default, SList, AText, true, {});
}
