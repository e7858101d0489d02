/*
 * Runs a modal editor for one TTextFilter, from the controls through validation back to the
 * caller. Execute copies the caller's filter into FFilter and sets the controls from it; the click
 * slots then keep the mode, the expression box, the leading "+" and the text in step. OKBtnClick
 * builds a further filter from the controls and passes it to FFilter only if no step throws, and
 * Execute copies it to the caller after mrOk. SetFilterDialogHistory has to run before
 * FilterDialogExecute, or the dialog starts without earlier texts and OK saves none.
 */
#include "pocketry/FilterDlg.h"

#include "foundation/ListUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/ExtSysUtils.h"
#include "platform/MemIniFile.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/SelectFromListDlg.h"
#include "ui_FilterDlg.h"


namespace {

QString g_iniName;
QString g_section;

} // namespace

bool SaveFilterHistory(const QString &IniName, const QString &IniSection, const QStringList &AHistory)
{
    try {
        platform::TMemIniFile ini(IniName);
        // Clears History0 up to DefaultHistorySize - 1 first, so that entries beyond the end of a
        // shorter new list do not survive.
        for (int i = 0; i < DefaultHistorySize; ++i)
            ini.DeleteKey(IniSection, QStringLiteral("History%1").arg(i));
        SaveHistory(ini, IniSection, QString(), false, AHistory, DefaultHistorySize, false);
        ini.UpdateFile();
        return true;
    } catch (...) {
        // OKBtnClick ignores this result: a history that cannot be written does not keep the user
        // from confirming the filter.
        return false;
    }
}

TFilterDialog::TFilterDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TFilterDialog)
{
    ui->setupUi(this);
    TranslateForm();
    SetCancelButton(ui->CancelBtn);
}

// Defined here because unique_ptr needs the complete Ui::TFilterDialog to delete it, and the
// header only declares that class.
TFilterDialog::~TFilterDialog() = default;

void TFilterDialog::LoadFromIni(const QString &IniName, const QString &IniSection)
{
    FIniName = IniName;
    FSection = IniSection;
    QStringList history;
    LoadHistory(IniName, IniSection, QString(), history, DefaultHistorySize);
    ui->cbFilter->SetMaxItems(DefaultHistorySize);
    ui->cbFilter->AssignList(history);
}

bool TFilterDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowRegular,
                            bool ShowListBtn, TTextFilter &AFilter)
{
    FFilter = std::make_unique<TTextFilter>(true, true);
    FFilter->Assign(AFilter);
    SetFormPosition(APos);
    setWindowTitle(Titel);
    ui->gbFilter->setTitle(Desc);
    ui->RegExpCB->setVisible(ShowRegular);
    ui->btnEditMask->setVisible(ShowListBtn);
    const QString text = AFilter.Filter();
    (text.startsWith(QLatin1Char('+')) ? ui->rbEvalAnd : ui->rbEvalOr)->setChecked(true);
    ui->cbFilter->AddItem(text);
    ui->cbFilter->setCurrentIndex(0);
    // Set after the index, since an editable combo box takes over the text of the entry it is
    // switched to.
    ui->cbFilter->setEditText(text);
    ui->RegExpCB->setChecked(AFilter.Regular());
    switch (AFilter.Mode()) {
    case fmInclude: ui->IncMaskBtn->setChecked(true); break;
    case fmExclude: ui->ExcMaskBtn->setChecked(true); break;
    default: ui->NoMaskBtn->setChecked(true); break;
    }
    if (ShowModal() != mrOk)
        return false;
    AFilter.Assign(*FFilter);
    return true;
}

void TFilterDialog::showEvent(QShowEvent *AEvent)
{
    TKarvelDialog::showEvent(AEvent);
    // Execute only checks the buttons; the enabled and visible states that follow from them are
    // brought in line here, whichever mode the filter came with.
    MaskBtnClick();
    FitToMonitor();
}

void TFilterDialog::MaskBtnClick()
{
    const bool all = ui->NoMaskBtn->isChecked();
    ui->RegExpCB->setEnabled(!all);
    if (all)
        ui->RegExpCB->setChecked(false);
    // Has to come after the box may have been cleared above, and before the next line, which reads
    // the button's new state.
    ui->btnEditMask->setEnabled(!ui->RegExpCB->isChecked());
    ui->rgEval->setVisible(ui->btnEditMask->isEnabled());
    // Switching to all files overwrites the typed text with "*"; switching back does not restore
    // it.
    ui->cbFilter->setEnabled(!all);
    if (all)
        ui->cbFilter->setEditText(QStringLiteral("*"));
    ui->lbMask->setEnabled(!all);
    if (isVisible() && !all)
        ui->cbFilter->setFocus();
}

void TFilterDialog::RegExpCBClick()
{
    const bool regular = ui->RegExpCB->isChecked();
    ui->btnEditMask->setEnabled(!regular);
    ui->rgEval->setVisible(!regular);
    const QString text = ui->cbFilter->currentText();
    // Only the bare match-all text is translated between the two notations. Anything else, such as
    // "*.jpg", stays as typed and is checked as the new kind at OK.
    if (regular && text == QLatin1String("*"))
        ui->cbFilter->setEditText(QStringLiteral("."));
    else if (!regular && text == QLatin1String("."))
        ui->cbFilter->setEditText(QStringLiteral("*"));
}

void TFilterDialog::rgEvalClick()
{
    QString text = ui->cbFilter->currentText();
    // The leading "+" is how the text itself carries AND: "a*|*b" becomes "+a*|*b", and a second
    // click adds no further "+".
    if (ui->rbEvalAnd->isChecked()) {
        if (!text.startsWith(QLatin1Char('+')))
            text.prepend(QLatin1Char('+'));
    } else if (text.startsWith(QLatin1Char('+'))) {
        text.remove(0, 1);
    }
    ui->cbFilter->setEditText(text);
}

// The reverse of rgEvalClick: a text picked from the history sets the buttons. btnEditMaskClick
// relies on them, as it takes AND from the button and not from the text.
void TFilterDialog::cbFilterSelect()
{
    (ui->cbFilter->currentText().startsWith(QLatin1Char('+')) ? ui->rbEvalAnd : ui->rbEvalOr)->setChecked(true);
}

// Takes the text apart into a list and puts it together again: "+*.jpg|*.png" is edited as "*.jpg"
// and "*.png", then joined with "|" and given its "+" back if AND is checked.
void TFilterDialog::btnEditMaskClick()
{
    QString text = ui->cbFilter->currentText();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    QStringList items = text.split(QLatin1Char('|'));
    // The text as it was is the list's default, to go back to.
    const QString asDefault = items.join(QLatin1Char(','));
    QString selected;
    if (!EditList(mapToGlobal(QPoint(width(), 0)), ui->lbMask->text(), windowTitle() + QLatin1Char(':'), QString(),
                  TSelectOptions{soEdit, soOrder, soDelAll, soNoConfirm}, 1, tcLower, asDefault, items, selected))
        return;
    // An empty text splits into one empty entry. A null QString equals an empty one, so this drops
    // both kinds before the join could produce "a||b".
    items.removeAll(QString());
    QString joined = items.join(QLatin1Char('|'));
    if (ui->rbEvalAnd->isChecked())
        joined.prepend(QLatin1Char('+'));
    ui->cbFilter->setEditText(joined);
}

void TFilterDialog::OKBtnClick()
{
    QString text = ui->cbFilter->currentText();
    // A box hidden by ShowRegular counts as off, even if Execute checked it from the caller's
    // filter.
    bool regular = ui->RegExpCB->isVisible() && ui->RegExpCB->isChecked();
    if (text.isEmpty()) {
        regular = false;
        text = QStringLiteral("*");
    }
    // A scratch copy, so that a text SetFilter rejects leaves FFilter as it was for the next try.
    TTextFilter edited(true, true);
    edited.Assign(*FFilter);
    edited.SetRegular(regular);
    edited.SetMode(ui->IncMaskBtn->isChecked() ? fmInclude : ui->ExcMaskBtn->isChecked() ? fmExclude : fmOff);
    // With all files chosen, the "*" in the field is neither checked nor put into the filter or
    // the history.
    if (!ui->NoMaskBtn->isChecked()) {
        try {
            edited.SetFilter(text);
        } catch (const EFilterError &) {
            const QString fmt = DGetText("dialogs-svg", "Invalid filter mask!\r\nShould resemble %s or %s");
            if (regular)
                ErrorDialog(TryFormat(fmt, {QStringLiteral("\\D"), QStringLiteral("A+[bc].")}));
            else
                ErrorDialog(TryFormat(fmt, {QStringLiteral("*"), QStringLiteral("[ab]*")}));
            return; // the dialog stays open, the caller's filter unchanged
        }
        ui->cbFilter->AddItem(edited.Filter());
        // Saved with the OK that changed it, never when the dialog goes. The
        // combo box itself knows no file: its own save would erase the
        // whole section, the filter's settings with it.
        if (!FIniName.isEmpty() && !FSection.isEmpty())
            SaveFilterHistory(FIniName, FSection, ui->cbFilter->History().Strings());
    }
    FFilter->Assign(edited);
    SetModalResult(mrOk);
}

void TFilterDialog::CancelBtnClick()
{
    SetModalResult(mrCancel);
}

QString TFilterDialog::SeamText() const
{
    return ui->cbFilter->currentText();
}

void SetFilterDialogHistory(const QString &IniName, const QString &IniSection)
{
    g_iniName = IniName;
    g_section = IniSection;
}

bool FilterDialogExecute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowRegular,
                         bool ShowListBtn, TTextFilter &AFilter)
{
    auto dialog = std::make_unique<TFilterDialog>();
    // LoadFromIni also gives the dialog the place OK saves to, so an empty name turns off both
    // loading and saving.
    if (!g_iniName.isEmpty())
        dialog->LoadFromIni(g_iniName, g_section);
    return dialog->Execute(APos, Titel, Desc, ShowRegular, ShowListBtn, AFilter);
}

bool FilterDialogExecute(const QString &Titel, const QString &Desc, bool ShowRegular, bool ShowListBtn,
                         TTextFilter &AFilter)
{
    return FilterDialogExecute(DefaultPos, Titel, Desc, ShowRegular, ShowListBtn, AFilter);
}
