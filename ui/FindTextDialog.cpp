/*
 * Shows the caller's TFindOptions in the form, runs it modally and copies the fields back when it
 * ends with mrOk, so cancelling leaves the options untouched.
 */
#include "ui/FindTextDialog.h"

#include "ui/ShowTextDialog.h"
#include "ui/ZuButtons.h"
#include "ui_FindTextDialog.h"

TFindTextDialog::TFindTextDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TFindTextDialog)
{
    ui->setupUi(this);
    TranslateForm();
    SetButtonGlyphs(this, {{ui->btFind, "doc-view"}, {ui->btCancel, "cancel"}});
    SetCancelButton(ui->btCancel);
}

TFindTextDialog::~TFindTextDialog() = default;

bool TFindTextDialog::Execute(const QPoint &APos, TFindOptions &Options)
{
    SetFormPosition(APos);
    ui->edFindText->setText(Options.Text);
    // With the former text selected, typing replaces it.
    ui->edFindText->selectAll();
    ui->cbMatchCase->setChecked(Options.MatchCase);
    ui->cbWholeWord->setChecked(Options.WholeWord);
    (Options.Down ? ui->rbDown : ui->rbUp)->setChecked(true);
    ui->edFindText->setFocus();
    if (ShowModal() != mrOk)
        return false;
    Options.Text = ui->edFindText->text();
    Options.MatchCase = ui->cbMatchCase->isChecked();
    Options.WholeWord = ui->cbWholeWord->isChecked();
    // Anything but a checked rbDown counts as upwards; rbUp is not read back.
    Options.Down = ui->rbDown->isChecked();
    return true;
}

void TFindTextDialog::btFindClick()
{
    done(mrOk);
}

void TFindTextDialog::btCancelClick()
{
    done(mrCancel);
}
