/*
 * Asks for one line of text in a modal dialog built round an editable combo box. InputText has
 * RunUnitForm supply the dialog, fills the list from the caller's strings, runs Execute and copies
 * the entries back after OK. A list has to be loaded before Execute, by SetItems or LoadFromIni,
 * because Execute sets the edit text on top of it. On OK the text joins the history, which is
 * sorted again if asked and saved if an INI section is known. On any other result the caller's
 * text and list stay as they were.
 */
#include "ui/InpText.h"

#include "foundation/BuConsts.h"
#include "foundation/ListUtils.h"
#include "ui/CharTableDlg.h"
#include "ui/FormRun.h"
#include "ui/FormUtils.h"
#include "ui/HistoryList.h"
#include "ui/ZuButtons.h"
#include "ui_InpText.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

TInputTextDialog *InputTextDialog = nullptr;

TInputTextDialog::TInputTextDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TInputTextDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->CharTabBtn, "chartable"}, {ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    // The laid-out width is kept as the lower limit for Execute, so a short text after a long one
    // brings the dialog back to it.
    defWidth = width();
    ui->TextFeld->lineEdit()->installEventFilter(this);
    UpdateStyle();
}

TInputTextDialog::~TInputTextDialog() = default;

void TInputTextDialog::UpdateStyle()
{
    // A drop-down list only when there are entries; completion while typing.
    SetComboSimpleStyle(ui->TextFeld, ui->TextFeld->count() == 0);
    // completer() is null when the combo has no line edit or completion is off. With "Berlin" in
    // the list, typing "be" completes in place.
    if (ui->TextFeld->completer()) {
        ui->TextFeld->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        ui->TextFeld->completer()->setCompletionMode(QCompleter::InlineCompletion);
    }
}

void TInputTextDialog::LoadFromIni(const QString &AIniName, const QString &AIniSection)
{
    // If either name is empty, nothing is loaded and the names of an earlier call stay in force
    // for the next save.
    if (AIniName.isEmpty() || AIniSection.isEmpty())
        return;
    FIniName = AIniName;
    FIniSection = AIniSection;
    LoadComboHistory(AIniName, AIniSection, ui->TextFeld, ui->TextFeld->maxVisibleItems());
    UpdateStyle();
}

void TInputTextDialog::SetItems(const QStringList &Items, bool Sorted)
{
    // Kept for Execute, since an accepted text may break the order: "a", "c" plus "b" must read
    // back as "a", "b", "c".
    FSorted = Sorted;
    ui->TextFeld->clear();
    ui->TextFeld->addItems(Items);
    if (Sorted)
        ui->TextFeld->model()->sort(0);
    UpdateStyle();
}

QStringList TInputTextDialog::Items() const
{
    QStringList items;
    for (int i = 0; i < ui->TextFeld->count(); ++i)
        items << ui->TextFeld->itemText(i);
    return items;
}

bool TInputTextDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
                               const QString &AFontName, QString &AText)
{
    SetFormPosition(APos);
    if (!Titel.isEmpty())
        setWindowTitle(Titel);
    ui->Descriptor->setText(Desc);
    ui->CharTabBtn->setVisible(ShowTable);
    if (!AFontName.isEmpty()) {
        QFont f = ui->TextFeld->font();
        f.setFamily(AFontName);
        ui->TextFeld->setFont(f);
    }
    UpdateStyle();
    // Filling an empty combo makes its first entry current. Dropping that selection also clears
    // the edit, so the text must be set afterwards.
    ui->TextFeld->setCurrentIndex(-1);
    ui->TextFeld->setEditText(AText);
    ui->TextFeld->setToolTip(Desc);
    // Qt scales for the monitor: the width is taken as it is measured.
    const int needed = GetTextWidth(AText, ui->TextFeld->font()) + 20;
    // The text is measured in the font set above. At 400 wide it needs 420 and widens a 311
    // dialog; at 200 it needs 220 and the dialog stays at 311.
    resize(qMax(defWidth, needed), height());
    ui->TextFeld->setFocus();
    if (ShowModal() != mrOk)
        return false;
    AText = ui->TextFeld->currentText();
    AddToComboHistory(ui->TextFeld, AText);
    // Sorted after the new entry is in and before the save, so that the section gets the sorted
    // order.
    if (FSorted)
        ui->TextFeld->model()->sort(0);
    // Saved with the OK that changed it, never when the dialog goes.
    if (!FIniName.isEmpty() && !FIniSection.isEmpty())
        SaveComboHistory(FIniName, FIniSection, true, ui->TextFeld, -1);
    return true;
}

void TInputTextDialog::CharTabBtnClick()
{
    const int code = SelectCharacter(TopRightPos(ui->CharTabBtn), ui->TextFeld->font().family());
    QLineEdit *edit = ui->TextFeld->lineEdit();
    if (code != 0 && !IsControlCharCode(code))
        edit->setText(edit->text() + QChar(code));
    ui->TextFeld->setFocus();
    // Moves the cursor behind the last character and drops any selection, so further typing
    // continues the text instead of replacing it.
    edit->end(false);
}

// Plain Enter and Escape act as OK and Cancel only while the list is closed; an open list keeps
// both keys for itself. The keypad modifier is let through for the keypad's Enter, whereas
// Ctrl+Enter goes on to the base.
bool TInputTextDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->TextFeld->lineEdit() && event->type() == QEvent::KeyPress
        && !ui->TextFeld->view()->isVisible()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                ui->OKBtn->click();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                ui->CancelBtn->click();
                return true;
            }
        }
    }
    return TKarvelDialog::eventFilter(watched, event);
}

bool InputText(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
               const QString &AFontName, QStringList *HList, bool Sorted, QString &AText)
{
    return RunUnitForm(InputTextDialog, [&](TInputTextDialog &d) {
        if (HList)
            d.SetItems(*HList, Sorted);
        const bool ok = d.Execute(APos, Titel, Desc, ShowTable, AFontName, AText);
        if (ok && HList)
            *HList = d.Items();
        return ok;
    });
}

bool InputText(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable, QString &AText)
{
    return InputText(APos, Titel, Desc, ShowTable, QString(), nullptr, false, AText);
}
