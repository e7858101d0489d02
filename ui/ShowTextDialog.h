#pragma once
// The text and log viewer: a read-only memo with a row of image buttons to
// open another file, reload, export as zip, change font or code page,
// print, delete (the selection or the whole file), search, and jump to the
// previous or next section or error (lines holding a text the caller
// names, e.g. "Karvel -" and "  *** "). It runs modally (freed afterwards)
// or stays open beside the main window. Window place and size, font and
// export folder are kept in section [View] of ViewerIniName.

#include "foundation/BuConsts.h"
#include "ui/KarvelDialog.h"
#include "ui/TextPrinting.h"
#include "ui/ViewerStdDialogs.h"
#include "ui/ViewerText.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QString>
#include <memory>

class QLabel;
class TListSelectDialog;
class QPlainTextEdit;
class QStatusBar;
struct TCodePageItem;
namespace Ui {
class TShowTextDialog;
}

enum TShowDlgType { stShow, stModal };

enum TShowDlgBtn { sbOpen, sbErase, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage, sbExport };
using TShowDlgButtons = TEnumSet<TShowDlgBtn>;

class TShowTextDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TShowTextDialog(QWidget *parent = nullptr);
    ~TShowTextDialog() override;

    void Execute(const QString &Title, const QString &TextDatei, const QString &PrevCap1, const QString &NextCap1,
                 const QString &SrchText1, const QString &PrevCap2, const QString &NextCap2,
                 const QString &SrchText2, const QString &Filter, const QPoint &APos, int Line,
                 TShowDlgType DlgType, TShowDlgButtons Buttons, const TPrinterSettings &PrtSettings, int CodePage);
    void Execute(const QString &Title, const QString &TextDatei, const QString &PrevCap1, const QString &NextCap1,
                 const QString &SrchText1, const QString &PrevCap2, const QString &NextCap2,
                 const QString &SrchText2, const QString &Filter, const QPoint &APos, int Line,
                 TShowDlgType DlgType, TShowDlgButtons Buttons, int CodePage);

    // Reads [View] from AIniName when the file exists.
    void LoadViewSettings(const QString &AIniName);
    // Writes [View] into the file the settings came from, when it exists
    // (every other entry kept). Raises the INI class's write error.
    void SaveViewSettings();
    // Loads the file again while the viewer is visible.
    void ReloadText();

    // What the status bar's two panels show.
    QString StatusText(int Panel) const;
    int CodePage() const { return FCodePage; }
    QString FileName() const { return TextName; }
    QString IniName() const { return FIniName; }
    TPrinterSettings PrinterSettings;

    void FormShow() override;

public slots:
    void OpenBtnClick();
    void ExportBtnClick();
    void UpdateBtnClick();
    void FontBtnClick();
    void EncBtnClick();
    void PrintBtnClick();
    void DeleteBtnClick();
    void SearchBtnClick();
    void PrevSectBtnClick();
    void NextSectBtnClick();
    void PrevErrBtnClick();
    void NextErrBtnClick();
    void EndeBtnClick();
    void MemoChange();
    // A choice of the code-page list: the file is shown again in it.
    void SelectCodePage(int ACodePage);
    // F3 (Reverse false) and Shift+F3 (true).
    void FindNext(bool Reverse);
    // Prints the whole text or the selected lines.
    void PrintText(bool NoDialog, bool SelectedOnly);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ShowFile(const QString &FileName = QString());
    // Reads the shown file again, keeping the scroll position, with the
    // caret at Caret.
    void ShowFileAt(int Caret);
    bool LoadText(const QString &FileName);
    bool SearchMemo(bool Scroll, const QString &Text, const TSearchOptions &Options, bool Reverse);
    void ShowLinePos();
    void GoToLine(int Line);
    void GoToEnd(bool ScrollIntoView);
    void GoToStart();
    void JumpTo(const QString &Text, bool Down, const char *NotFound, bool ScrollAtEnd);
    void DeleteSelection();
    void LayoutButtons(TShowDlgButtons Buttons);
    bool FormKeyDown(QKeyEvent *event);

    std::unique_ptr<Ui::TShowTextDialog> ui;
    QLabel *pnLine = nullptr;
    QLabel *pnMessage = nullptr;
    TListSelectDialog *CodePagePopup = nullptr;

    int LPos = 0;
    QString FIniName;
    QString ExportPath;
    QString FTitle;
    QString FFilter;
    QString SectText;
    QString ErrText;
    bool PosFromIni = false;
    TShowDlgType FDlgType = stModal;
    int LWidth = 0;
    int FCodePage = 0;
    QList<TCodePageItem> CodePageList;
    QString TextName;
    TFindOptions FindOptions;
    // What was read from the file: the view shows exactly these bytes.
    QByteArray FLoadedBytes;
    // A delete is waiting for the file: no second one starts meanwhile.
    bool FDeleting = false;
};

// The viewer (stShow: stays once created).
extern TShowTextDialog *ShowTextDialog;

// Creates the viewer when needed and, unless APos is (0, -1), reads its
// [View] settings from ViewerIniName; then Execute. A modal viewer is
// freed afterwards (its [View] settings written).
void ShowTextFile(const QString &Title, const QString &TextDatei, const QString &PrevCap1, const QString &NextCap1,
                  const QString &SrchText1, const QString &PrevCap2, const QString &NextCap2,
                  const QString &SrchText2, const QString &Filter, const QPoint &APos, int Line,
                  TShowDlgType DlgType, TShowDlgButtons Buttons, const TPrinterSettings &PrtSettings, int CodePage);
// Without sections, errors and filter: Line -1 when AtEnd, else 1.
void ShowTextFile(const QString &Title, const QString &TextDatei, const QPoint &APos, TShowDlgType DlgType,
                  TShowDlgButtons Buttons, const TPrinterSettings &PrtSettings, bool AtEnd, int CodePage);
// Frees a viewer left open (stShow) and writes its [View] settings; the
// programs call it when they end.
void FreeShowTextDialog();
