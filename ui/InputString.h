#pragma once
// "Edit text": one line of text (what the list dialog's Add and Change ask
// for). Enter confirms, Escape cancels; a long text widens the dialog.

#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <memory>

class TSVGIconImageCollection;
namespace Ui {
class TInputStringDialog;
}

class TInputStringDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TInputStringDialog(QWidget *parent = nullptr);
    ~TInputStringDialog() override;

    bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText);

private:
    std::unique_ptr<Ui::TInputStringDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    int defWidth = 311;
};

// The dialog while EditString shows it.
extern TInputStringDialog *InputStringDialog;

// Creates the dialog, runs Execute and frees it.
bool EditString(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText);
