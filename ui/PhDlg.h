#pragma once
// "Insert placeholder": the placeholder words of one kind offered as plain
// descriptions; the dialog returns the chosen word for the caller to insert
// into its edit. Some pages lead to others: "Other" on the date page opens
// the time page and back, the folder page leads to the system folders, the
// command pages lead to the date page. The alternating (cycle) words get
// the cycle length from the number edit beside the chosen item.

#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <memory>

class QWidget;
class TRadioGroup;
class TSVGIconImageCollection;
namespace Ui {
class TPlaceHolderDialog;
}

enum TPhType { ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable };

// The largest cycle length of the alternating item at Position (3 to 7) on
// the time page: days 366, weeks 53, months 12, years 99, versions 999
// (three digits, as the cycle words are written); 0 for other items.
int CycleMaximum(int Position);
// The word for item Index on the page Page ("tsDateTime", ...), with the
// "?" of a cycle word replaced by Cycle; empty when the item leads to
// another page or lies outside the table.
QString PlaceholderWord(const QString &Page, int Index, int Cycle);

class TPlaceHolderDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TPlaceHolderDialog(QWidget *parent = nullptr);
    ~TPlaceHolderDialog() override;

    // The chosen word, or empty text when cancelled.
    QString Execute(const QPoint &APos, TPhType AType, const QString &AAction);
    // The page shown now.
    QWidget *CurrentPage() const;

public slots:
    // OK (the button or Enter) only with a cycle length in the chosen
    // item's range; otherwise a message and the dialog stays.
    void done(int result) override;
    void DaPlaceHolderRGClick();
    void TmPlaceHolderRGClick();
    void PaPlaceHolderRGClick();
    void SyPlaceholderRGClick();
    void MaPlaceHolderRGClick();
    void PreExPlaceHolderRGClick();
    void PostExPlaceholderRGClick();
    void BuLogPlaceholderRGClick();
    void LogPlaceholderRGClick();
    void PortablePlaceholderRGClick();

protected:
    void FormAfterMonitorDpiChanged(int OldDpi, int NewDpi) override;

private:
    void ShowPage(QWidget *page);
    TRadioGroup *PageGroup(QWidget *page) const;
    void ShowCycleEdit(int Position);
    bool CycleAccepted();

    std::unique_ptr<Ui::TPlaceHolderDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
};

// The dialog while SelectPlaceholder shows it.
extern TPlaceHolderDialog *PlaceHolderDialog;

// Creates the dialog, runs Execute, frees it: the chosen word, or empty
// text when the user cancelled.
QString SelectPlaceholder(const QPoint &APos, TPhType AType, const QString &AAction);
