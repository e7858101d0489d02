/*
 * Asks for one line of text in a modal dialog at a given position. EditString runs it through
 * RunUnitForm; Execute fills the field, widens the dialog to suit and changes the caller's text
 * only when the result is mrOk.
 */
#include "ui/InputString.h"

#include "foundation/BuConsts.h"
#include "ui/FormRun.h"
#include "ui/FormUtils.h"
#include "ui/ZuButtons.h"
#include "ui_InputString.h"

#include <QLineEdit>

TInputStringDialog *InputStringDialog = nullptr;

TInputStringDialog::TInputStringDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TInputStringDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    defWidth = width();
    // Enter in the text confirms (the default button).
    connect(ui->TextFeld, &QLineEdit::returnPressed, ui->OKBtn, &QAbstractButton::click);
}

TInputStringDialog::~TInputStringDialog() = default;

bool TInputStringDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText)
{
    SetFormPosition(APos);
    // An empty Titel keeps the title the form already has.
    if (!Titel.isEmpty())
        setWindowTitle(Titel);
    ui->Descriptor->setText(Desc);
    ui->TextFeld->setText(AText);
    ui->TextFeld->setToolTip(Desc);
    // A starting text 500 wide asks for 520; one of up to defWidth - 20 leaves the default width.
    // Text typed later does not widen the dialog.
    resize(qMax(defWidth, GetTextWidth(AText, ui->TextFeld->font()) + 20), height());
    ui->TextFeld->setFocus();
    if (ShowModal() != mrOk)
        return false;
    AText = ui->TextFeld->text();
    return true;
}

bool EditString(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText)
{
    return RunUnitForm(InputStringDialog, [&](TInputStringDialog &d) { return d.Execute(APos, Titel, Desc, AText); });
}
