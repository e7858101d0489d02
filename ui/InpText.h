#pragma once
// "Edit text": one line of text, optionally with a drop-down list of earlier
// entries and a button that opens the character table. A character chosen
// there is appended to the text, unless it is a control character (those
// would end up in INI values and split their lines).

#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>

class TSVGIconImageCollection;
namespace Ui {
class TInputTextDialog;
}

class TInputTextDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TInputTextDialog(QWidget *parent = nullptr);
    ~TInputTextDialog() override;

    bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
                 const QString &AFontName, QString &AText);
    // The entries of the drop-down list from a section of an INI file; each
    // OK saves them back there (a write failure is passed over: the text
    // asked for is what the caller needs).
    void LoadFromIni(const QString &AIniName, const QString &AIniSection);

    // The drop-down list's entries (what InputText fills and reads back).
    void SetItems(const QStringList &Items, bool Sorted);
    QStringList Items() const;

public slots:
    void CharTabBtnClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateStyle();

    std::unique_ptr<Ui::TInputTextDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    QString FIniName;
    QString FIniSection;
    int defWidth = 311;
    bool FSorted = false;
};

// The dialog while InputText shows it.
extern TInputTextDialog *InputTextDialog;

// Creates the dialog, runs Execute and frees it. With HList, the list is
// offered (sorted when asked) and takes the entries back on OK, the new
// text first.
bool InputText(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
               const QString &AFontName, QStringList *HList, bool Sorted, QString &AText);
bool InputText(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable, QString &AText);
