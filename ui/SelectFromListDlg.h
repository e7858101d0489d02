#pragma once
// "Select item from list": a list of texts to choose from and, when asked,
// to edit: add, change, remove, reset to a default list, remove all and
// reorder, with an optional check of every new or changed entry (also for
// an entry changed by a double click). Mailkeep edits its file-exclusion
// filters with it, Pocketry its file masks and its list of file types not
// to compress.

#include "foundation/BuConsts.h"      // TEnumSet
#include "foundation/StringUtils.h"   // TTextChange
#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QListWidgetItem;
class TSVGIconImageCollection;
namespace Ui {
class TSelectFromListDialog;
}

enum TSelectOption { soPrompt, soEdit, soOrder, soMulti, soDelAll, soNoConfirm };
using TSelectOptions = TEnumSet<TSelectOption>;
// Accepts (true) or refuses a new or changed entry.
using TCheckEntry = std::function<bool(const QString &Entry)>;

// The dialog's client height (pure; all values in pixels): the edit
// group's bottom, the move group and the prompt button when shown, the
// hint line and twice the OK button's height, separated by Dist.
struct TSelectFromListHeights
{
    int EditTop = 0, EditHeight = 0, Dist = 5;
    bool MoveShown = false;
    int MoveHeight = 0, HintHeight = 0;
    bool PromptShown = false;
    int PromptHeight = 0, OkHeight = 0;
};
int SelectFromListClientHeight(const TSelectFromListHeights &h);

class TSelectFromListDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TSelectFromListDialog(QWidget *parent = nullptr);
    ~TSelectFromListDialog() override;

    // mrOk, mrYes ("Prompt") or mrCancel. Unless cancelled: entries converted
    // as Convert says; with soEdit SList takes the list; AText := the
    // selected entry (with soMulti all selected ones joined by "|"), empty
    // when none is selected.
    TModalResult Execute(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint,
                         TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default,
                         QStringList &SList, QString &AText, bool ShowCancel, TCheckEntry CheckEntry);

public slots:
    void btnInsertClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnDelAllClick();
    void btnDefaultClick();
    void UpBtnClick();
    void DownBtnClick();
    void lbxStringListDblClick(QListWidgetItem *item);

protected:
    void FormAfterMonitorDpiChanged(int OldDpi, int NewDpi) override;

private:
    bool Confirm(const QWidget *button, const QString &Question);
    // Asks for a changed text of the current entry at APos (with the check).
    void ChangeEntry(const QPoint &APos);
    bool Accepted(const QString &Entry) const;
    void Swap(int Row, int Other);

    std::unique_ptr<Ui::TSelectFromListDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    bool FEdit = false;
    int dist = 5;
    int hh = 0;
    bool FNoConfirm = false;
    QString FText;
    QString DefDelimitedText;
    TCheckEntry FCheckEntry;
};

// The global form (Mailkeep creates it at start-up).
extern TSelectFromListDialog *SelectFromListDialog;
// The global form, created when missing.
TSelectFromListDialog *GetSelectFromListDialog();

bool Select(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint,
            TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default, QStringList &SList,
            QString &AText, bool ShowCancel, TCheckEntry CheckEntry);
// Chooses from ListText split at ADel with the quote AQuote; ListText
// comes back as the sorted list's delimited text.
bool Select(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint, int ACols,
            const QString &Default, QString &ListText, QChar ADel, QChar AQuote);
// Only "Prompt" (when asked) and Cancel besides OK; the modal result.
TModalResult Select(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint, bool Prompt,
                    QStringList &SList, QString &AText);
// Shows the list without Cancel and without options.
void Show(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint, int ACols,
          QStringList &SList);
// Creates the form when missing, Select with Cancel and no check, frees it.
bool EditList(const QPoint &APos, const QString &Titel, const QString &Desc, const QString &Hint,
              TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default, QStringList &SList,
              QString &AText);
