#pragma once
// The suite's folder browser (form "ShellDirDialog"): a folder tree with
// four roots (computer, desktop, documents, network), an optional list of
// the chosen folder's files, an editable folder box with the last 15
// folders, buttons to go one folder up, to the caller's default folder and
// to create a folder, a context menu to create, delete (for good or into
// the trash) or refresh a folder, and a line with the free and total space
// of the folder's drive.
//
// The browser is created once per program and stays; its history, place
// and panel widths are stored, whenever it closes, in the section of the
// program's settings file that InitDirDialog names (every other entry of
// that file is kept). It never changes the process's current folder.

#include "ui/KarvelDialog.h"
#include "ui/ShellFolders.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>

class QAction;
class QKeyEvent;
class QPainter;
class TSVGIconImageCollection;
class TZuSpeedButton;
namespace Ui {
class TShellDirDialog;
}

// Entries of the folder history.
inline constexpr int MaxDirHistory = 15;

// Puts Dir at the top of the history List: nothing for an empty Dir; the
// same folder (a trailing "/" ignored) moves to the top in Dir's spelling;
// a new folder drops the oldest entry when there are MaxDirHistory already.
void AddDirHistory(QStringList &List, const QString &Dir);

class TShellDirDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TShellDirDialog(QWidget *parent = nullptr);
    ~TShellDirDialog() override;

    // ATitle: the caption; Hidden: hidden folders and files are shown too;
    // FileView offers "Show files"; ZipAsFiles has no effect (zip archives
    // are always files here); HomeDir: the default folder of the home
    // button; Dir: the start folder, on OK (true) the chosen folder with a
    // trailing "/".
    bool Execute(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString &HomeDir,
                 QString &Dir);

    // Remembers the settings file and section and reads the stored settings.
    void LoadFromIni(const QString &IniName, const QString &Section);
    // Writes them (a failure is ignored: the folder was chosen all the same).
    void SaveToIni();
    void ResetPosition();

    // Goes to Dir (see the roots and fallbacks in the implementation).
    void GotoDir(const QString &Dir);

    const QStringList &History() const { return DirList; }
    TShellRoot Root() const { return m_root; }
    // The folder selected in the tree (empty: none).
    QString SelectedPath() const;
    TShellFolderModel *FolderModel() const { return m_folders; }
    QFileSystemModel *FileModel() const { return m_files; }

    void FormShow() override;
    void FormAfterMonitorDpiChanged(int OldDpi, int NewDpi) override;
    QString SeamText() const override;

public slots:
    void ShellTreeViewChange();
    void ShellTreeViewContextMenu(const QPoint &Pos);
    void spbComputerClick();
    void spbDesktopClick();
    void spbMyFilesClick();
    void spbNetworkClick();
    void spbHomeClick();
    void spbUpClick();
    void spbNewClick();
    void itmDeleteClick();
    void itmUpdateClick();
    void PopupMenuPopup();
    void cbxFilesClick();
    void cbxSelectedDirChange();
    void cbxSelectedDirCloseUp();
    void btbOKClick();
    void FormResize();
    // Every close: the settings are written.
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool FormKeyDown(QKeyEvent *event, bool InBox);
    bool InFolderBox(const QWidget *Widget) const;
    void SetRoot(TShellRoot Root);
    void GoToRoot(TShellRoot Root);
    void ShowRootFolder();
    void SetRootPath(TShellRoot Root, const QString &Path);
    bool SelectPath(const QString &Path);
    bool IsShown(const QString &Path) const;
    void ShowFileList(bool Show);
    void SetBoxText(const QString &Text);
    void UpdateBoxList();
    void UpdateHint();
    void EnableOkForBox();
    void AddDirHistory(const QString &Dir);
    void RemoveDirHistory(const QString &Dir);
    void PressButton(TZuSpeedButton *Button);
    void pmiDrawItem(QAction *Item, QPainter &Canvas, const QRect &Rect, bool Selected);
    void pmiMeasureItem(QAction *Item, int &Width, int &Height);

    std::unique_ptr<Ui::TShellDirDialog> ui;
    TShellFolderModel *m_folders = nullptr;
    QFileSystemModel *m_files = nullptr;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    TSVGIconImageCollection *imlLarge = nullptr;
    TShellRoot m_root = srComputer;
    QString m_rootPath;
    bool m_active = false;     // shown: tree changes update the box
    bool m_settingBox = false; // the program sets the box (no change handler)
    bool m_sizing = false;     // the program sizes the panels
    const QEvent *m_boxKey = nullptr;  // the key press the folder box got last

    QString FDefaultDir;
    QString FIniName;
    QString FIniSection;
    QStringList DirList;
    int PixelsPerInchOnCreate = 96;
    int FTop = 0;
    int FLeft = 0;
    int FDirWidth = 400;    // the tree panel, as designed
    int FFileWidth = 397;   // the file panel
};

// The browser of the program (created by the first ShellDirDialog call).
extern TShellDirDialog *ShellDirDialogForm;

// Where the browser keeps its settings: the program's settings file and
// the section (Mailkeep: "Directories").
void InitDirDialog(const QString &IniName, const QString &Section);

// Creates the browser on first use (with the stored settings) and runs
// Execute; the browser stays for the program's lifetime.
bool ShellDirDialog(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString &HomeDir,
                    QString &Dir);
bool ShellDirDialog(const QString &ATitle, bool Hidden, bool FileView, const QString &HomeDir, QString &Dir);
