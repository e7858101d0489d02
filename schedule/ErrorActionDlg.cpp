/*
 * Edits a bit mask of error kinds through a row of check boxes. A table pairs each bit with its
 * box, so loading and storing the mask walk the same rows. The caller's mask changes only when the
 * dialog is confirmed, and EditErrorActions wraps the exchange in one call.
 */
#include "schedule/ErrorActionDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "ui/FormRun.h"
#include "ui/ZuButtons.h"
#include "ui_ErrorActionDlg.h"

#include <QCheckBox>

TErrorActionDialog *ErrorActionDialog = nullptr;

namespace {

struct TErrBox
{
    int Bit;
    // A pointer to member, so the constant table needs no dialog to exist yet.
    QCheckBox *Ui::TErrorActionDialog::*Box;
};

const TErrBox ErrBoxes[] = {
    {ErrTaskFileNotFound, &Ui::TErrorActionDialog::cbErr1},
    {ErrDestinationNotAccessible, &Ui::TErrorActionDialog::cbErr2},
    {ErrSourceNotFound, &Ui::TErrorActionDialog::cbErr4},
    {ErrInvalidTask, &Ui::TErrorActionDialog::cbErr8},
    {ErrOtherErrors, &Ui::TErrorActionDialog::cbErr16},
};

} // namespace

TErrorActionDialog::TErrorActionDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TErrorActionDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
}

TErrorActionDialog::~TErrorActionDialog() = default;

bool TErrorActionDialog::Execute(const QPoint &APos, const QString &SubAction, int &CheckMask)
{
    SetFormPosition(APos);
    ui->gbSettings->setTitle(TryFormat(DGetText(DialogsTextDomain, "No %s on these errors"), {SubAction}));
    // A mask of 5 (1 + 4) checks cbErr1 and cbErr4.
    for (const TErrBox &b : ErrBoxes)
        (ui.get()->*b.Box)->setChecked((CheckMask & b.Bit) != 0);
    if (ShowModal() != mrOk)
        return false;
    // Built anew from zero, so bits without a row in the table are dropped: 37 comes back as 5
    // when no box is touched.
    int mask = 0;
    for (const TErrBox &b : ErrBoxes) {
        if ((ui.get()->*b.Box)->isChecked())
            mask += b.Bit;
    }
    CheckMask = mask;
    return true;
}

bool EditErrorActions(const QPoint &APos, const QString &SubAction, int &CheckMask)
{
    return RunUnitForm(ErrorActionDialog, [&](TErrorActionDialog &d) {
        return d.Execute(APos, SubAction, CheckMask);
    });
}
