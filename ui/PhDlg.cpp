/*
 * Lets the user pick a placeholder and returns its word. SelectPlaceholder runs Execute, which
 * opens the page for the requested kind; click handlers may then switch to a further page through
 * ShowPage. After OK, Execute reads the page shown last and its selected item, and PlaceholderWord
 * looks the word up by the page's object name. For alternating items on the time page,
 * ShowCycleEdit offers a number edit, and done keeps the dialog open until CycleAccepted agrees
 * with its value.
 */
#include "ui/PhDlg.h"

#include "foundation/Translation.h"
#include "product/PlaceHolders.h"
#include "ui/FormRun.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/NumberEd.h"
#include "ui/RadioGroup.h"
#include "ui/ZuButtons.h"
#include "ui_PhDlg.h"

#include <QRadioButton>
#include <QStackedWidget>
#include <cmath>

TPlaceHolderDialog *PlaceHolderDialog = nullptr;

namespace {

// The alternating items of the time page.
constexpr int FirstCycleItem = 3, LastCycleItem = 7;

QString TableWord(const QStringList &Table, int Index)
{
    // An index of -1, meaning no item selected, gives empty text like one past the end.
    return Index >= 0 && Index < Table.size() ? Table.at(Index) : QString();
}

} // namespace

// The positions must match FirstCycleItem to LastCycleItem. The result 0 tells ShowCycleEdit to
// hide the edit and CycleAccepted to skip the check.
int CycleMaximum(int Position)
{
    switch (Position) {
    case 3: return 366;
    case 4: return 53;
    case 5: return 12;
    case 6: return 99;
    case 7: return 999;
    default: return 0;
    }
}

// Pages are told apart by object name, so renaming a page in the form breaks its lookup and gives
// empty text. Index is the position in the radio group, which must follow the order of the word
// table.
QString PlaceholderWord(const QString &Page, int Index, int Cycle)
{
    QString word;
    if (Page == QLatin1String("tsDateTime"))
        word = Index < 12 ? TableWord(DatePlaceholders, Index) : QString();
    else if (Page == QLatin1String("tsTime"))
        word = Index < 12 ? TableWord(TimePlaceholders, Index) : QString();
    else if (Page == QLatin1String("tsPath"))
        word = Index < 9 ? TableWord(PathPlaceholders, Index) : QString();
    else if (Page == QLatin1String("tsSystem"))
        word = TableWord(EnvPlaceholders, Index);
    else if (Page == QLatin1String("tsMail"))
        word = TableWord(MailPlaceholders, Index);
    else if (Page == QLatin1String("tsPreExec") || Page == QLatin1String("tsPostExec"))
        word = Index >= 1 ? TableWord(ActionPlaceholders, Index - 1) : QString();
    else if (Page == QLatin1String("tsBuLog") || Page == QLatin1String("tsOtherLog"))
        word = TableWord(LogPlaceholders, Index);
    else if (Page == QLatin1String("tsPortable"))
        word = TableWord(DevicePlaceholders, Index);
    // Only words with "#" take the cycle length; a "?" in another word stays as it is.
    if (word.contains(QLatin1Char('#')))
        word.replace(QLatin1Char('?'), QString::number(Cycle));
    return word;
}

TPlaceHolderDialog::TPlaceHolderDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TPlaceHolderDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    ui->udCycle->SetAssociate(ui->reCycle);
    // The edit and its up-down control stay hidden until an alternating item is chosen.
    ui->reCycle->hide();
    ui->udCycle->hide();
}

// Placed here because deleting the Ui object needs its complete type, which the header does not
// have.
TPlaceHolderDialog::~TPlaceHolderDialog() = default;

void TPlaceHolderDialog::FormAfterMonitorDpiChanged(int, int)
{
    // The glyphs are SVG and drawn for the monitor each time.
}

QWidget *TPlaceHolderDialog::CurrentPage() const
{
    return ui->pcPlaceholder->currentWidget();
}

TRadioGroup *TPlaceHolderDialog::PageGroup(QWidget *page) const
{
    // Takes the first radio group found below the page, so a second group on the same page could
    // be picked by mistake; null when the page has none.
    return page ? page->findChild<TRadioGroup *>() : nullptr;
}

void TPlaceHolderDialog::ShowPage(QWidget *page)
{
    ui->pcPlaceholder->setCurrentWidget(page);
    const TRadioGroup *group = PageGroup(page);
    const int groupHeight = group ? group->sizeHint().height() : 0;
    // Only the shown page counts for the window's size.
    for (int i = 0; i < ui->pcPlaceholder->count(); ++i) {
        QWidget *w = ui->pcPlaceholder->widget(i);
        w->setSizePolicy(QSizePolicy::Ignored, w == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    // Adds 5 per cent to the group's height in whole numbers: 200 becomes 210, plus the bottom
    // panel.
    const int clientHeight = groupHeight * 105 / 100 + ui->pnBottom->maximumHeight();
    // Clears any earlier minimum first, since resize cannot go below it and the window must be
    // able to shrink for a smaller page.
    setMinimumHeight(0);
    resize(width(), clientHeight);
}

// Callers pass -1 to hide the edit; positions 3 to 7 show it beside their item with that item's
// maximum.
void TPlaceHolderDialog::ShowCycleEdit(int Position)
{
    const int maximum = CycleMaximum(Position);
    if (maximum == 0) {
        ui->reCycle->hide();
        ui->udCycle->hide();
        return;
    }
    TRadioGroup *group = ui->TmPlaceHolderRG;
    const int count = group->Count();
    // Spreads the items evenly over the group's height: with 9 items, height 200 and Position 3 it
    // is 4 x 200 / 10 - 5 = 75. The cast to double avoids a whole-number division before rounding.
    const int top = static_cast<int>(std::lround((Position + 1) * group->height() / double(count + 1) - 5));
    const QRadioButton *item = group->Button(Position);
    // Starts 6 pixels after the item's text, or at 150 when the group has no button at that
    // position.
    const int left = item ? item->x() + item->sizeHint().width() + 6 : 150;
    ui->reCycle->setMaxValue(maximum);
    ui->reCycle->move(left, top);
    ui->udCycle->SetAssociate(ui->reCycle);
    ui->reCycle->show();
    ui->udCycle->show();
    ui->reCycle->raise();
    ui->udCycle->raise();
}

QString TPlaceHolderDialog::Execute(const QPoint &APos, TPhType AType, const QString &AAction)
{
    // The order must match TPhType, whose value is the index. The time and system pages are absent
    // because click handlers open them.
    QWidget *const pages[] = {ui->tsDateTime, ui->tsPath,  ui->tsMail,     ui->tsPreExec,
                              ui->tsPostExec, ui->tsBuLog, ui->tsOtherLog, ui->tsPortable};
    ui->MaPlaceHolderRG->setTitle(DGetText(DialogsTextDomain, "Placeholder for") + QLatin1Char(' ') + AAction);
    // qBound keeps a value outside the enumeration within the 8 entries.
    ShowPage(pages[qBound(0, static_cast<int>(AType), 7)]);
    SetFormPosition(APos);
    if (ShowModal() != mrOk)
        return QString();
    // Read only after the modal run, because the user may have moved to another page than the one
    // opened.
    QWidget *page = CurrentPage();
    const TRadioGroup *group = PageGroup(page);
    // OK without a selected item gives -1 and so empty text, the same result as a cancel. The
    // cycle value is passed for every page but used only by words with "#".
    return PlaceholderWord(page->objectName(), group ? group->ItemIndex() : -1,
                           static_cast<int>(ui->reCycle->GetValue()));
}

// Returns true at once when the cycle edit plays no part: on another page or with an item whose
// maximum is 0. Otherwise it may show a message, and it returns the focus to the edit.
bool TPlaceHolderDialog::CycleAccepted()
{
    if (CurrentPage() != ui->tsTime)
        return true;
    const int maximum = CycleMaximum(ui->TmPlaceHolderRG->ItemIndex());
    if (maximum == 0)
        return true;
    const int64_t value = ui->reCycle->GetValue();
    const int64_t minimum = ui->reCycle->MinValue();
    if (!ui->reCycle->CheckError() && value >= minimum && value <= maximum)
        return true;
    // Left by the mouse for OK, the edit has just found the same fault and
    // reports it itself once the focus is back.
    if (!(ui->reCycle->RangeError() && !ui->reCycle->hasFocus()))
        ErrorDialog(BottomLeftPos(ui->reCycle),
                    TryFormat(DGetText(DialogsTextDomain, "The cycle length must be a number from %d to %d!"),
                              {minimum, int64_t(maximum)}));
    ui->reCycle->setFocus(Qt::OtherFocusReason);
    // With the text selected, the next key typed replaces the refused number.
    ui->reCycle->selectAll();
    return false;
}

void TPlaceHolderDialog::done(int result)
{
    // The word goes into folder names and task files: a cycle length
    // outside the item's range never leaves the dialog.
    if (result == mrOk && !CycleAccepted()) {
        // The base done is not called here, so the dialog stays open, and the result is reset so
        // that no mrOk is left behind.
        SetModalResult(mrNone);
        return;
    }
    TKarvelDialog::done(result);
}

void TPlaceHolderDialog::DaPlaceHolderRGClick()
{
    if (ui->DaPlaceHolderRG->ItemIndex() == ui->DaPlaceHolderRG->Count() - 1) {
        // Its last item leads back to the date page; selecting the first one keeps that item from
        // still being chosen on a second visit.
        ui->TmPlaceHolderRG->SetItemIndex(0);
        // The newly selected first item is not an alternating one, so an edit left from an earlier
        // visit is hidden.
        ShowCycleEdit(-1);
        ShowPage(ui->tsTime);
    }
}

void TPlaceHolderDialog::TmPlaceHolderRGClick()
{
    const int i = ui->TmPlaceHolderRG->ItemIndex();
    if (i == ui->TmPlaceHolderRG->Count() - 1) {
        // Same reset in the other direction: the date page must not reappear with its leading item
        // still selected.
        ui->DaPlaceHolderRG->SetItemIndex(0);
        ShowPage(ui->tsDateTime);
        return;
    }
    ShowCycleEdit(i >= FirstCycleItem && i <= LastCycleItem ? i : -1);
}

void TPlaceHolderDialog::PaPlaceHolderRGClick()
{
    // The last item opens the system folders; the handler of that page is empty, so no item there
    // leads back.
    if (ui->PaPlaceHolderRG->ItemIndex() == ui->PaPlaceHolderRG->Count() - 1)
        ShowPage(ui->tsSystem);
}

// Empty handlers belong to pages whose items lead nowhere; Execute reads the selection after OK.
void TPlaceHolderDialog::SyPlaceholderRGClick() {}
void TPlaceHolderDialog::MaPlaceHolderRGClick() {}

void TPlaceHolderDialog::PreExPlaceHolderRGClick()
{
    // From the date page the user can go on to the time page, and the word then comes from
    // whichever page is shown at OK.
    if (ui->PreExPlaceHolderRG->ItemIndex() == 0)
        ShowPage(ui->tsDateTime);
}

void TPlaceHolderDialog::PostExPlaceholderRGClick()
{
    if (ui->PostExPlaceholderRG->ItemIndex() == 0)
        ShowPage(ui->tsDateTime);
}

void TPlaceHolderDialog::BuLogPlaceholderRGClick() {}
void TPlaceHolderDialog::LogPlaceholderRGClick() {}
void TPlaceHolderDialog::PortablePlaceholderRGClick() {}

QString SelectPlaceholder(const QPoint &APos, TPhType AType, const QString &AAction)
{
    return RunUnitForm(PlaceHolderDialog, [&](TPlaceHolderDialog &d) { return d.Execute(APos, AType, AAction); });
}
