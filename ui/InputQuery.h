#pragma once
// The class library's input query: a caption, a prompt, one line of text,
// OK and Cancel. It is a dialog of the suite's own (a TKarvelDialog), so
// that it follows the styles and a test seam can answer it.

#include "ui/KarvelDialog.h"

#include <QString>
#include <memory>

class TSVGIconImageCollection;
namespace Ui {
class TInputQueryDialog;
}

class TInputQueryDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TInputQueryDialog(QWidget *parent = nullptr);
    ~TInputQueryDialog() override;

    // Value is shown first and receives the entry on OK (true).
    bool Execute(const QString &ACaption, const QString &APrompt, QString &Value);

    QString SeamText() const override;

private:
    std::unique_ptr<Ui::TInputQueryDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
};

// Creates the dialog, runs it centred over the main window and frees it.
bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value);
