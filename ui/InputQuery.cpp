/*
 * Asks for one line of text under a caption and a prompt; InputQuery creates a dialog for the one
 * call, and Value changes only on OK.
 */
#include "ui/InputQuery.h"

#include "ui/FormUtils.h"
#include "ui/ZuButtons.h"
#include "ui_InputQuery.h"

#include <memory>

TInputQueryDialog::TInputQueryDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TInputQueryDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
}

TInputQueryDialog::~TInputQueryDialog() = default;

bool TInputQueryDialog::Execute(const QString &ACaption, const QString &APrompt, QString &Value)
{
    setWindowTitle(ACaption);
    ui->lblPrompt->setText(APrompt);
    ui->edValue->setText(Value);
    // With the old value selected, the first character typed replaces it.
    ui->edValue->selectAll();
    ui->edValue->setFocus();
    SetFormPosition(DefaultPos);
    if (ShowModal() != mrOk)
        return false;
    Value = ui->edValue->text();
    return true;
}

// Narrows the base's list of visible labels to the prompt, which UnattendedQuestion then reports
// too, or the window title if the prompt is blank.
QString TInputQueryDialog::SeamText() const
{
    return ui->lblPrompt->text();
}

bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value)
{
    const auto dialog = std::make_unique<TInputQueryDialog>();
    return dialog->Execute(ACaption, APrompt, Value);
}
