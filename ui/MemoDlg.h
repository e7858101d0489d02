#pragma once
// The memo dialog: edits a multi-line text (the scheduled-task wizard's
// event query), either as it is or as a comma text of lines. A very long
// line widens the dialog, at most to half its monitor's work area.

#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <memory>

class TSVGIconImageCollection;
namespace Ui {
class TMemoDialog;
}

// The client width for a memo whose widest line is TextWidth (pure):
// TextWidth x 110 / 100 when wider than ClientWidth, at most HalfWorkArea.
int MemoClientWidth(int ClientWidth, int TextWidth, int HalfWorkArea);

class TMemoDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TMemoDialog(QWidget *parent = nullptr);
    ~TMemoDialog() override;

    bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText, bool UseCommaText);

private:
    std::unique_ptr<Ui::TMemoDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
};

// The dialog while EditMemoText shows it.
extern TMemoDialog *MemoDialog;

// The memo dialog on plain text; created and freed for the call.
bool EditMemoText(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText);
