/*
 * Runs a modal folder browser built from a tree, an optional file list and an editable folder box.
 * Execute sets filters, start folder and size, shows the form, and takes its result from the box,
 * not the tree. Tree and box drive one another: a tree change writes the box, and typing an
 * existing folder moves the tree. The flags m_active and m_settingBox break that loop.
 * InitDirDialog has to run before the first ShellDirDialog call, since the stored settings are
 * read once, when the form is created.
 */
#include "ui/ShellDirDlg.h"

#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "foundation/WinShell.h"
#include "platform/Volumes.h"
#include "ui/FormUtils.h"
#include "ui/InputQuery.h"
#include "ui/MenuUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/SelectDialog.h"
#include "ui/StyleUtils.h"
#include "ui/ZuButtons.h"
#include "ui_ShellDirDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

TShellDirDialog *ShellDirDialogForm = nullptr;

namespace {

// Returns a reference to a static made on first use, so InitDirDialog can assign through it and
// ShellDirDialog can read it without depending on the order in which globals are constructed.
QString &DirIniName()
{
    static QString name;
    return name;
}

QString &DirIniSection()
{
    static QString section;
    return section;
}

QString Tr(const char *text)
{
    return DGetText(DialogsTextDomain, text);
}

// QFileInfo follows symbolic links, so a link to a folder counts as a folder. An empty text is
// rejected up front.
bool IsFolder(const QString &Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}

} // namespace

void AddDirHistory(QStringList &List, const QString &Dir)
{
    if (Dir.isEmpty())
        return;
    // Folder names compare as the file system does: with case, and a
    // trailing "/" naming the same folder.
    for (qsizetype i = 0; i < List.size(); ++i) {
        if (IsSameDir(List.at(i), Dir)) {
            List.removeAt(i);
            List.prepend(Dir);
            return;
        }
    }
    // Makes room before the insert: with 15 entries the last one goes, 14 remain, and the prepend
    // brings the list back to 15. The loop also shortens a list that came in longer than the
    // limit.
    while (List.size() >= MaxDirHistory)
        List.removeLast();
    List.prepend(Dir);
}

TShellDirDialog::TShellDirDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TShellDirDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    TranslateForm();
    // Remembers the DPI the form was built at. pmiMeasureItem scales the menu item sizes from this
    // value to the current monitor.
    PixelsPerInchOnCreate = CurrentDpi();

    imlGlyphs = SetButtonGlyphs(this, {{ui->spbHome, "folder-home"},
                                       {ui->spbUp, "folder-up"},
                                       {ui->spbNew, "folder-new"},
                                       {ui->btbOK, "ok"},
                                       {ui->btbCancel, "cancel"}});
    // The order matters here: the names are added first, then LoadDialogIcons runs over the
    // collection, and then the buttons look up their image index by name.
    imlLarge = new TSVGIconImageCollection(this);
    imlLarge->SetSize(QSize(48, 48));
    const std::pair<TZuSpeedButton *, const char *> roots[] = {
        {ui->spbComputer, "computer"}, {ui->spbDesktop, "desktop"}, {ui->spbMyFiles, "documents"},
        {ui->spbNetwork, "net"}};
    for (const auto &[button, name] : roots)
        imlLarge->AddBuiltin(QString::fromLatin1(name));
    LoadDialogIcons({imlLarge});
    for (const auto &[button, name] : roots) {
        button->SetImages(imlLarge);
        button->SetImageIndex(imlLarge->IndexOf(QString::fromLatin1(name)));
    }

    // Folders in the tree; files in the list.
    m_folders = new TShellFolderModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    ui->ShellTreeView->setModel(m_folders);
    // Column 0, the folder name, stays visible; the other columns of the file system model are
    // hidden in the tree.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        ui->ShellTreeView->hideColumn(c);
    m_files = new QFileSystemModel(this);
    m_files->setReadOnly(true);
    m_files->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    ui->ShellListView->setModel(m_files);
    ui->ShellListView->sortByColumn(0, Qt::AscendingOrder);
    // The selection model comes with the model, after the form is set up.
    connect(ui->ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TShellDirDialog::ShellTreeViewChange);

    SetPopupOwnerDraw(
        ui->PopupMenu,
        [this](QAction *item, QPainter &canvas, const QRect &rect, bool selected) {
            pmiDrawItem(item, canvas, rect, selected);
        },
        [this](QAction *item, int &w, int &h) { pmiMeasureItem(item, w, h); });

    // Key preview: the form sees the keys of every control first.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    SetReadOnlyTabStops(this, ScreenReaderActive);
    // The state before the first Execute: the computer button is down, matching the initial
    // m_root, and the file panel is hidden until ShowFileList opens it.
    ui->spbComputer->SetDown(true);
    ui->PanelRight->setVisible(false);
    SetFormPosition(CenterPos);
}

// Must be defined here and not in the header: ui is a unique_ptr to a class the header merely
// declares, and deleting it needs the full type from ui_ShellDirDlg.h.
TShellDirDialog::~TShellDirDialog()
{
    // Clearing the global pointer lets a later ShellDirDialog call create a new form instead of
    // using a deleted one.
    if (ShellDirDialogForm == this)
        ShellDirDialogForm = nullptr;
}

// ---- settings -------------------------------------------------------------------------------

void TShellDirDialog::LoadFromIni(const QString &IniName, const QString &Section)
{
    // Both names are stored before the early return, so SaveToIni has its target even when the
    // settings file does not exist yet.
    FIniName = IniName;
    FIniSection = Section;
    if (Section.isEmpty() || !QFileInfo::exists(IniName))
        return;
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
        DirList.clear();
        // Empty and repeated entries are skipped, not treated as the end of the list. With
        // History0=/a, History1 empty and History2=/b the list becomes /a, /b, and the next save
        // numbers them 0 and 1.
        for (int i = 0; i < MaxDirHistory; ++i) {
            const QString dir = ini.ReadString(Section, QStringLiteral("History%1").arg(i), QString());
            if (!dir.isEmpty() && !DirList.contains(dir))
                DirList.append(dir);
        }
        // A top of 0 stands for "no stored place": Execute then uses the default position and
        // ignores FLeft.
        FTop = ini.ReadInteger(Section, QStringLiteral("Top"), 0);
        FLeft = ini.ReadInteger(Section, QStringLiteral("Left"), x());
        // Stored widths have a lower bound, so a tiny or negative number in the file cannot
        // collapse a panel. A stored FileWidth of 10, for example, is read as 50.
        FDirWidth = std::max(ini.ReadInteger(Section, QStringLiteral("DirWidth"), FDirWidth),
                             ui->PanelLeft->minimumWidth());
        FFileWidth = std::max(ini.ReadInteger(Section, QStringLiteral("FileWidth"), FFileWidth), 50);
        ui->cbxFiles->setChecked(ini.ReadBool(Section, QStringLiteral("Fileview"), false));
    } catch (const std::exception &) {
        // An unreadable settings file: the browser opens as designed.
    }
}

void TShellDirDialog::SaveToIni()
{
    if (FIniName.isEmpty() || FIniSection.isEmpty())
        return;
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
        // The section is emptied first because the history may have become shorter. Without this,
        // a list cut from five entries to three would leave the old History3 and History4 behind,
        // and the next load would bring them back.
        ini.EraseSection(FIniSection);
        for (int i = 0; i < DirList.size(); ++i)
            ini.WriteString(FIniSection, QStringLiteral("History%1").arg(i), DirList.at(i));
        ini.WriteInteger(FIniSection, QStringLiteral("Top"), FTop);
        ini.WriteInteger(FIniSection, QStringLiteral("Left"), FLeft);
        ini.WriteInteger(FIniSection, QStringLiteral("DirWidth"), FDirWidth);
        ini.WriteInteger(FIniSection, QStringLiteral("FileWidth"), FFileWidth);
        ini.WriteBool(FIniSection, QStringLiteral("Fileview"), ui->cbxFiles->isChecked());
        ini.Save();
    } catch (const std::exception &) {
        // Ignored: the folder was chosen all the same.
    }
}

void TShellDirDialog::ResetPosition()
{
    // The value must not be 0, since Execute reads a top of 0 as "no stored place". The new
    // position takes effect at the next Execute, and done() replaces it with the window's real
    // place on closing.
    FTop = 50;
    FLeft = 50;
}

// ---- Execute and navigation -----------------------------------------------------------------

bool TShellDirDialog::Execute(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                              const QString &HomeDir, QString &Dir)
{
    Q_UNUSED(ZipAsFiles);   // zip archives are files on this system, never folders
    setWindowTitle(ATitle);
    FDefaultDir = HomeDir;
    // The form is reused, so both filters are set again on each call. Otherwise the Hidden choice
    // of an earlier caller would still apply.
    const QDir::Filters hidden = Hidden ? QDir::Hidden | QDir::System : QDir::Filters();
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | hidden);
    m_files->setFilter(QDir::Files | QDir::NoDotAndDotDot | hidden);
    m_folders->UpdateVolumes();
    GotoDir(Dir);
    // m_active is still false at this point, so the tree change made by GotoDir has not reached
    // the box; its text is set by hand. This must come before ShowFileList, which reads the box to
    // choose the folder to list and to enable OK.
    SetBoxText(SelectedPath());
    UpdateHint();
    ui->cbxFiles->setVisible(FileView);
    // The list needs both the caller's FileView and the check box. The user's tick is left as it
    // is when a caller does not offer files, and counts again for the next one that does.
    ShowFileList(FileView && ui->cbxFiles->isChecked());
    if (FTop != 0)
        SetFormPosition(QPoint(FLeft, FTop));
    else
        SetFormPosition(DefaultPos);
    if (ShowModal() != mrOk)
        return false;
    // The text of the box is what the caller gets, in the spelling the user typed or picked. On
    // cancel Dir is left unchanged.
    Dir = AddPathDelimiter(ui->cbxSelectedDir->currentText());
    return true;
}

// Picks the start folder in steps: ADir, else the default folder, else the desktop root with
// nothing selected. A name that is not an existing folder leads to the documents folder, or to the
// process's current folder if that is missing too. A folder on the network opens under the network
// root when there is one; other folders open under the computer.
void TShellDirDialog::GotoDir(const QString &ADir)
{
    QString dir = ADir.isEmpty() ? FDefaultDir : ADir;
    if (dir.isEmpty()) {
        SetRoot(srDesktop);
        ui->ShellTreeView->setCurrentIndex(QModelIndex());
        return;
    }
    TShellRoot root = srComputer;
    if (IsFolder(dir)) {
        if (IsNetworkPath(dir) && !ShellRootPath(srNetwork).isEmpty())
            root = srNetwork;
    } else {
        dir = GetDocumentsFolder();
        if (!IsFolder(dir))
            dir = QDir::currentPath();
    }
    // The root has to be set before the folder is selected, because SelectPath refuses a folder
    // that lies outside m_rootPath.
    SetRoot(root);
    SelectPath(dir);
    ui->ShellTreeView->expand(ui->ShellTreeView->currentIndex());
}

void TShellDirDialog::SetRoot(TShellRoot Root)
{
    QString path = ShellRootPath(Root);
    if (path.isEmpty() || !IsFolder(path)) {
        // A root without a folder (no network mounts, no desktop) shows the computer.
        Root = srComputer;
        path = ShellRootPath(srComputer);
    }
    // Root was changed together with the path above, so the pressed button and m_root name the
    // root that is really shown, not the one asked for.
    SetRootPath(Root, path);
}

void TShellDirDialog::SetRootPath(TShellRoot Root, const QString &Path)
{
    m_root = Root;
    // The cleaned form has no trailing "/" except for the top folder itself. The comparisons of
    // m_rootPath with "/" and with other folders in this class rely on that.
    m_rootPath = QDir::cleanPath(Path);
    // Indexed by TShellRoot, so the order of the buttons must match the values of that enum. A
    // root added or moved there needs the same change here.
    TZuSpeedButton *buttons[] = {ui->spbComputer, ui->spbDesktop, ui->spbMyFiles, ui->spbNetwork};
    buttons[Root]->SetDown(true);
    m_folders->setRootPath(m_rootPath);
    // The computer shows "/" itself as its one top node; the other roots
    // show the folders in their folder.
    ui->ShellTreeView->setRootIndex(m_rootPath == QLatin1String("/") ? QModelIndex() : m_folders->index(m_rootPath));
}

// Returns false and clears the selection when the folder is unknown to the model or outside the
// current root, so the tree never keeps an older folder selected after a failed call. With the
// root /net, /net/a can be selected, while /net and /home cannot.
bool TShellDirDialog::SelectPath(const QString &Path)
{
    const QString clean = QDir::cleanPath(Path);
    const QModelIndex index = m_folders->index(clean);
    if (!index.isValid() || !IsShown(clean)) {
        ui->ShellTreeView->setCurrentIndex(QModelIndex());
        return false;
    }
    ui->ShellTreeView->setCurrentIndex(index);
    ui->ShellTreeView->scrollTo(index);
    return true;
}

bool TShellDirDialog::IsShown(const QString &Path) const
{
    // Below the computer every folder is a node, "/" included; below any
    // other root the folders inside the root's folder are.
    return m_rootPath == QLatin1String("/") || (Path != m_rootPath && IsSubDir(m_rootPath, Path));
}

QString TShellDirDialog::SelectedPath() const
{
    const QModelIndex index = ui->ShellTreeView->currentIndex();
    return index.isValid() ? m_folders->filePath(index) : QString();
}

// Prepares the home button and the history for this run. UpdateBoxList keeps the text that Execute
// put into the box, so the folder can be selected from it afterwards.
void TShellDirDialog::FormShow()
{
    ui->spbHome->setVisible(!FDefaultDir.isEmpty());
    ui->spbHome->setToolTip(Tr("Default: ") + FDefaultDir);
    UpdateBoxList();
    const QString text = ui->cbxSelectedDir->currentText();
    if (IsFolder(text))
        SelectPath(text);
    // Set after SelectPath on purpose: the first selection must not run ShellTreeViewChange and
    // replace the box's text with the tree's spelling.
    m_active = true;
    if (ui->ShellTreeView->currentIndex().isValid())
        ui->ShellTreeView->scrollTo(ui->ShellTreeView->currentIndex());
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::done(int result)
{
    // From here until the next FormShow tree changes no longer touch the box, which keeps the
    // chosen text intact for Execute to read once ShowModal returns.
    m_active = false;
    FTop = y();
    FLeft = x();
    SaveToIni();
    TKarvelDialog::done(result);
}

void TShellDirDialog::FormAfterMonitorDpiChanged(int OldDpi, int NewDpi)
{
    Q_UNUSED(OldDpi);
    Q_UNUSED(NewDpi);
    // Qt scales the icon lists with the monitor; nothing is scaled twice.
}

QString TShellDirDialog::SeamText() const
{
    return ui->cbxSelectedDir->currentText();
}

// ---- the tree and the box ------------------------------------------------------------------

void TShellDirDialog::ShellTreeViewChange()
{
    if (!m_active)
        return;
    const QString path = SelectedPath();
    ui->btbOK->setEnabled(IsFolder(path));
    SetBoxText(path);
    UpdateHint();
    // QFileSystemModel::setRootPath returns the index of the folder, which the view needs as its
    // root; setting the path on the model alone would not change what the list shows.
    if (ui->PanelRight->isVisible() && IsFolder(path))
        ui->ShellListView->setRootIndex(m_files->setRootPath(path));
}

void TShellDirDialog::SetBoxText(const QString &Text)
{
    m_settingBox = true;
    ui->cbxSelectedDir->setEditText(Text);
    m_settingBox = false;
}

void TShellDirDialog::UpdateBoxList()
{
    // Clearing the combo box also empties its edit field, so the text is kept here and put back at
    // the end. m_settingBox stays true meanwhile, so these steps do not walk the tree.
    const QString text = ui->cbxSelectedDir->currentText();
    m_settingBox = true;
    ui->cbxSelectedDir->clear();
    ui->cbxSelectedDir->addItems(DirList);
    // Without a history the box is a plain edit field: no button that
    // opens an empty list.
    const bool plain = DirList.isEmpty();
    // The property remembers which style is in place, so the style sheet is set again only when
    // the history changes between empty and filled. An unset property reads as false, the normal
    // combo box.
    if (ui->cbxSelectedDir->property("plainEdit").toBool() != plain) {
        ui->cbxSelectedDir->setProperty("plainEdit", plain);
        ui->cbxSelectedDir->setStyleSheet(
            plain ? QStringLiteral("QComboBox { border: 1px solid palette(mid); border-radius: 2px;"
                                   " padding: 1px 2px; background: palette(base); }"
                                   " QComboBox::drop-down { width: 0px; border: none; }"
                                   " QComboBox::down-arrow { image: none; width: 0px; }")
                  : QString());
    }
    ui->cbxSelectedDir->setEditText(text);
    m_settingBox = false;
}

void TShellDirDialog::UpdateHint()
{
    const QString text = ui->cbxSelectedDir->currentText();
    ui->laVolHint->setText(text.isEmpty() ? QString() : FreeSpaceHint(text));
}

void TShellDirDialog::EnableOkForBox()
{
    ui->btbOK->setEnabled(IsFolder(ui->cbxSelectedDir->currentText()));
}

// Opens or closes the file panel and sizes the window to fit. With the panel open the width is
// tree plus splitter handle plus list: 400 + 5 + 397 = 802 for a handle of 5. With it closed the
// tree's width remains.
void TShellDirDialog::ShowFileList(bool Show)
{
    // Resizing calls FormResize, which would record the in-between sizes as the user's own widths.
    // The flag holds it off until both panels have their sizes.
    m_sizing = true;
    if (Show) {
        ui->PanelRight->setVisible(true);
        resize(FDirWidth + ui->Splitter->handleWidth() + FFileWidth, height());
        ui->Splitter->setSizes({FDirWidth, FFileWidth});
        const QString box = ui->cbxSelectedDir->currentText();
        if (IsFolder(box)) {
            SelectPath(box);
            ui->ShellListView->setRootIndex(m_files->setRootPath(box));
        }
    } else {
        ui->PanelRight->setVisible(false);
        resize(FDirWidth, height());
    }
    m_sizing = false;
    if (m_active)
        SetBoxText(SelectedPath());
    UpdateHint();
    EnableOkForBox();
}

void TShellDirDialog::cbxFilesClick()
{
    // While the form is hidden, a change of the check box does nothing here; Execute calls
    // ShowFileList itself before showing the form.
    if (isVisible())
        ShowFileList(ui->cbxFiles->isChecked());
}

void TShellDirDialog::FormResize()
{
    if (!isVisible() || m_sizing)
        return;
    // The panels' widths as the user left them.
    const QList<int> sizes = ui->Splitter->sizes();
    // value() falls back to the present width if the splitter reports fewer panels, so a missing
    // entry does not turn into 0.
    FDirWidth = sizes.value(0, FDirWidth);
    if (!ui->PanelRight->isVisible())
        return;
    FFileWidth = sizes.value(1, FFileWidth);
    // Name column gets the width less room for size, type and date.
    QHeaderView *header = ui->ShellListView->header();
    const int w = ui->ShellListView->viewport()->width();
    const int unit = std::max(1, fontMetrics().averageCharWidth());
    header->resizeSection(0, std::max(80, w - 48 * unit / 2));
    header->resizeSection(1, 12 * unit);
    header->resizeSection(2, 15 * unit);
    header->resizeSection(3, 17 * unit);
}

void TShellDirDialog::resizeEvent(QResizeEvent *event)
{
    TKarvelDialog::resizeEvent(event);
    FormResize();
}

void TShellDirDialog::cbxSelectedDirChange()
{
    if (m_settingBox)
        return;
    const QString text = ui->cbxSelectedDir->currentText();
    // Typing walks the tree along; the text stays as typed.
    if (IsFolder(text)) {
        // With m_active off, the moves GotoDir makes in the tree do not write the box while the
        // user is typing in it. The former value is restored, not simply true, because the text
        // can also change before the form is shown.
        const bool active = m_active;
        m_active = false;
        GotoDir(text);
        m_active = active;
    }
    UpdateHint();
    EnableOkForBox();
}

void TShellDirDialog::cbxSelectedDirCloseUp()
{
    // The text is read first, because GotoDir can rewrite the box through ShellTreeViewChange;
    // SetBoxText then brings back the picked spelling. If the entry's folder is gone, the tree
    // falls back to another folder, the box keeps the entry, and EnableOkForBox disables OK.
    const QString text = ui->cbxSelectedDir->currentText();
    GotoDir(text);
    SetBoxText(text);
    UpdateHint();
    EnableOkForBox();
}

void TShellDirDialog::btbOKClick()
{
    AddDirHistory(ui->cbxSelectedDir->currentText());
}

void TShellDirDialog::AddDirHistory(const QString &Dir)
{
    // The "::" below calls the free function on DirList; without it the name would mean this
    // method, which hides the free one.
    if (Dir.isEmpty())
        return;
    ::AddDirHistory(DirList, Dir);
    UpdateBoxList();
}

// Takes out the first entry naming this folder and puts the newest remaining entry into the box,
// even when nothing matched. With an empty history the box keeps its text.
void TShellDirDialog::RemoveDirHistory(const QString &Dir)
{
    for (qsizetype i = 0; i < DirList.size(); ++i) {
        if (IsSameDir(DirList.at(i), Dir)) {
            DirList.removeAt(i);
            break;
        }
    }
    UpdateBoxList();
    if (!DirList.isEmpty())
        SetBoxText(DirList.first());
}

// ---- buttons ---------------------------------------------------------------------------------

void TShellDirDialog::spbComputerClick()
{
    GoToRoot(srComputer);
}

void TShellDirDialog::spbDesktopClick()
{
    GoToRoot(srDesktop);
}

void TShellDirDialog::spbMyFilesClick()
{
    GoToRoot(srDocuments);
}

void TShellDirDialog::spbNetworkClick()
{
    GoToRoot(srNetwork);
}

void TShellDirDialog::GoToRoot(TShellRoot Root)
{
    // SetRoot may show the computer in place of a root without a folder. ShowRootFolder works from
    // m_rootPath, so the box names the root that was really opened.
    SetRoot(Root);
    ShowRootFolder();
}

void TShellDirDialog::ShowRootFolder()
{
    // The tree shows a new root: the folder the user chose is now that
    // root's folder, never one the tree no longer shows. "/" is a node of
    // its own; another root's folder is the tree's top, without a node.
    const QModelIndex top = m_rootPath == QLatin1String("/") ? m_folders->index(m_rootPath) : QModelIndex();
    // Setting or clearing the current node would otherwise run ShellTreeViewChange, and for a root
    // without a node that would empty the box. The box, hint, OK button and file list are
    // therefore updated by hand below.
    const bool active = m_active;
    m_active = false;
    ui->ShellTreeView->setCurrentIndex(top);
    m_active = active;
    SetBoxText(m_rootPath);
    UpdateHint();
    EnableOkForBox();
    if (ui->PanelRight->isVisible() && IsFolder(m_rootPath))
        ui->ShellListView->setRootIndex(m_files->setRootPath(m_rootPath));
}

// Goes to the parent of the selected folder and changes the root when the tree cannot show that
// parent. With the network root /net and /net/a selected, the parent /net has no node, so the
// computer becomes the root and /net is selected there. At "/" or with no folder selected it goes
// to the computer root.
void TShellDirDialog::spbUpClick()
{
    QString path = SelectedPath();
    // Without a node the root's own folder is the one chosen.
    if (path.isEmpty() && m_rootPath != QLatin1String("/") && IsSameDir(ui->cbxSelectedDir->currentText(), m_rootPath))
        path = m_rootPath;
    if (path.isEmpty() || path == QLatin1String("/")) {
        GoToRoot(srComputer);
    } else {
        const QString parent = GetParentDir(path);
        // The documents root is always left upwards, so the user gets out of
        // the documents tree; another root is left when its top folder is
        // selected (the root's own folder is no node of the tree).
        if (m_root == srDocuments || !IsShown(parent))
            SetRoot(srComputer);
        SelectPath(parent);
    }
    if (ui->ShellTreeView->currentIndex().isValid())
        ui->ShellTreeView->scrollTo(ui->ShellTreeView->currentIndex());
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::spbHomeClick()
{
    // The default folder is checked, never made the process's current folder.
    const QFileInfo home(FDefaultDir);
    // For a folder the execute permission means that it may be entered, so one that exists but is
    // closed to the user is reported like a missing one. It is also taken out of the history.
    if (!home.isDir() || !home.isExecutable()) {
        ErrorDialog(TopLeftPos(ui->spbHome), TryFormat(Tr("Directory not found:\r\n%s!"), {FDefaultDir}));
        RemoveDirHistory(FDefaultDir);
    } else {
        // The cleaned path is needed for the comparison with the mount point: "/media/disk/" would
        // not equal "/media/disk". The top folder "/" is a mount point too but is excluded,
        // because the computer root already shows it as a node.
        const QString dir = QDir::cleanPath(FDefaultDir);
        platform::VolumeInfo volume;
        if (m_root == srNetwork || (platform::volumeOfPath(dir, volume) && volume.mountPoint == dir && dir != QLatin1String("/"))) {
            // A drive (mount point) or a folder on the network becomes the root itself.
            SetRootPath(m_root == srNetwork ? srNetwork : srComputer, dir);
            ShowRootFolder();
        } else {
            SetRoot(srComputer);
            SelectPath(dir);
        }
    }
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::spbNewClick()
{
    // Fetched before the root changes, since the selection can change with it. When nothing is
    // selected, as on a root's own folder, the text of the box is the parent.
    const QString current = SelectedPath().isEmpty() ? ui->cbxSelectedDir->currentText() : SelectedPath();
    QString name;
    if (!InputQuery(current, Tr("New subdirectory:"), name) || name.trimmed().isEmpty()) {
        ui->ShellTreeView->setFocus();
        return;
    }
    const QString path = QDir::cleanPath(JoinPath(current, name));
    // mkpath also creates missing folders in between and succeeds if the folder already exists, so
    // entering "a/b" makes both levels, and entering an existing name just selects it.
    if (QDir().mkpath(path) && IsFolder(path)) {
        // Under the computer the new folder has a node wherever it lies. Its parent is read again
        // before SelectPath looks for the new folder in the model.
        SetRoot(srComputer);
        m_folders->RefreshFolder(current);
        SelectPath(path);
    } else {
        ErrorDialog(TopLeftPos(ui->spbNew), TryFormat(Tr("Could not create directory:\r\n%s!"), {path}));
    }
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::itmDeleteClick()
{
    const QString path = SelectedPath();
    if (path.isEmpty())
        return;
    // The message is built before anything else happens, because the selection moves to the parent
    // below; path is a copy and keeps naming the folder to delete.
    QString failed = TryFormat(Tr("Error deleting directory:\r\n%s!"), {path});
    if (IsProtectedFolder(path)) {
        ErrorDialog(failed);
        return;
    }
    const int choice = ShowSelectDialog(Tr("Delete directory"), TryFormat(Tr("Delete \"%s\""), {path}),
                                        mtConfirmation, TFontStyles{fsBold},
                                        {Tr("Definitely"), Tr("To recycle bin")}, QString(), 0, -1);
    if (choice < 0)
        return;
    // The browser leaves the folder before deleting it, so the tree and the file list do not stand
    // inside it. The parent stays selected even if the deletion fails, and itmUpdateClick at the
    // end reads it again.
    spbUpClick();
    bool ok = false;
    // A low byte of 1 is the second button, "To recycle bin"; other answers that are not negative
    // delete for good. Changing the order of the button texts above would swap the two actions.
    if ((choice & 0xFF) == 1) {
        ok = ShellDeleteDir(this, path, true, false) == 0;
        if (ok)
            InfoDialog(TryFormat(Tr("%s moved to Recycle Bin!"), {path}));
    } else {
        unsigned dirs = 0, files = 0, errors = 0;
        QStringList mounted;
        ok = DeleteDirTree(path, QString(), true, dirs, files, errors, &mounted);
        if (ok)
            InfoDialog(TryFormat(Tr("%u directories with %u files deleted!"), {dirs, files}));
        else if (!mounted.isEmpty())
            failed += QStringLiteral("\r\n\r\n")
                      + TryFormat(Tr("Not deleted, another file system is mounted there:\r\n%s"),
                                  {mounted.join(QStringLiteral("\r\n"))});
    }
    if (!ok)
        ErrorDialog(failed);
    itmUpdateClick();
}

void TShellDirDialog::itmUpdateClick()
{
    const QString path = SelectedPath();
    if (!path.isEmpty())
        m_folders->RefreshFolder(path);
}

void TShellDirDialog::PopupMenuPopup()
{
    itmUpdateClick();
}

void TShellDirDialog::ShellTreeViewContextMenu(const QPoint &Pos)
{
    // A right click selects the folder under the mouse first.
    const QModelIndex index = ui->ShellTreeView->indexAt(Pos);
    // A click on empty space keeps the present selection, and the menu then acts on that folder.
    if (index.isValid())
        ui->ShellTreeView->setCurrentIndex(index);
    ui->PopupMenu->popup(ui->ShellTreeView->viewport()->mapToGlobal(Pos));
}

// ---- keys ------------------------------------------------------------------------------------

void TShellDirDialog::PressButton(TZuSpeedButton *Button)
{
    // A shortcut does no more than the mouse could: Ctrl+H does nothing while FormShow has hidden
    // the home button for lack of a default folder.
    if (!Button->isVisible() || !Button->isEnabled())
        return;
    if (Button->GroupIndex() != 0)
        Button->SetDown(true);
    Button->click();
}

// Returns true when the key is used up, so that callers pass it no further. F5, F11 and Enter also
// work in the folder box; the Ctrl shortcuts do not.
bool TShellDirDialog::FormKeyDown(QKeyEvent *event, bool InBox)
{
    // Keys of the number pad carry their own modifier. Without removing it, the pad's Enter would
    // not count as a key without modifiers.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_F5:
            itmUpdateClick();
            return true;
        case Qt::Key_F11:
            ShowHint();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // OK only when it may be pressed: a disabled OK (no folder)
            // neither closes the browser nor enters the history.
            if (ui->btbOK->isEnabled())
                ui->btbOK->click();
            // Enter counts as handled even when OK is disabled, so it does not reach the base
            // dialog.
            return true;
        default:
            return false;
        }
    }
    // In the folder box Ctrl keys edit its text (copy, cut, paste, select
    // all, undo); the browser's shortcuts act everywhere else.
    if (mods != Qt::ControlModifier || InBox)
        return false;
    switch (key) {
    case Qt::Key_C: PressButton(ui->spbComputer); return true;
    case Qt::Key_D: PressButton(ui->spbMyFiles); return true;
    case Qt::Key_H: PressButton(ui->spbHome); return true;
    case Qt::Key_N: PressButton(ui->spbNew); return true;
    case Qt::Key_T: PressButton(ui->spbDesktop); return true;
    case Qt::Key_U: PressButton(ui->spbUp); return true;
    case Qt::Key_W: PressButton(ui->spbNetwork); return true;
    default: return false;
    }
}

// Sees keys before the controls do. It is installed on the widgets that exist when the constructor
// runs; for a control added later the shortcuts work only if it passes the key on to its parents.
bool TShellDirDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The drop-down list of the box is a window of its own: its keys stay there.
        // A key the box leaves alone travels up through the parents (and
        // their filters) to the form: it stays the box's all the way.
        const bool inBox = InFolderBox(widget) || event == m_boxKey;
        // The pointer serves to recognise the same event again and is not dereferenced. If the box
        // ignores Ctrl+N, Qt offers that event to the box's parent, where the widget is no longer
        // the box, but the match with m_boxKey still keeps Ctrl+N from creating a folder.
        m_boxKey = inBox ? event : nullptr;
        if (widget && widget->window() == this && FormKeyDown(static_cast<QKeyEvent *>(event), inBox))
            return true;
    }
    return TKarvelDialog::eventFilter(watched, event);
}

bool TShellDirDialog::InFolderBox(const QWidget *Widget) const
{
    return Widget && (Widget == ui->cbxSelectedDir || ui->cbxSelectedDir->isAncestorOf(Widget));
}

void TShellDirDialog::keyPressEvent(QKeyEvent *event)
{
    // The last stop of a key that no control used. The mark is read and then cleared, since a
    // later event could be given the same address and be taken for a key of the box.
    const bool inBox = event == m_boxKey;
    m_boxKey = nullptr;
    if (FormKeyDown(event, inBox)) {
        event->accept();
        return;
    }
    TKarvelDialog::keyPressEvent(event);
}

// ---- menu drawing ----------------------------------------------------------------------------

void TShellDirDialog::pmiMeasureItem(QAction *, int &Width, int &Height)
{
    // Sizes made at the DPI of creation follow the monitor's.
    Width = RescaleForDpi(Width, PixelsPerInchOnCreate, this);
    Height = RescaleForDpi(Height, PixelsPerInchOnCreate, this);
}

void TShellDirDialog::pmiDrawItem(QAction *Item, QPainter &Canvas, const QRect &Rect, bool Selected)
{
    const QPalette &pal = ui->PopupMenu->palette();
    Canvas.fillRect(Rect, Selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Window));
    // The item's height sets the layout: the separator line ends one height short of both edges,
    // and the text starts one height from the left. At a height of 22 the text begins 22 to the
    // right and 3 below the top, leaving 19 for its height.
    const int h = Rect.height();
    if (Item->isSeparator()) {
        Canvas.setPen(pal.color(QPalette::Mid));
        const int y = Rect.top() + h / 2;
        Canvas.drawLine(Rect.left() + h, y, Rect.left() + Rect.width() - h, y);
        return;
    }
    Canvas.setPen(Selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
    Canvas.setFont(ui->PopupMenu->font());
    const QRect text(Rect.left() + h, Rect.top() + h * 3 / 22, Rect.width() - h, h - h * 3 / 22);
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Item->text());
}

// ---- plain routines --------------------------------------------------------------------------

void InitDirDialog(const QString &IniName, const QString &Section)
{
    DirIniName() = IniName;
    DirIniSection() = Section;
}

bool ShellDirDialog(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles, const QString &HomeDir,
                    QString &Dir)
{
    // The form has no parent and outlives the calls, which is how the history, place and widths
    // carry over from one use to the next without reading the file again.
    if (!ShellDirDialogForm) {
        ShellDirDialogForm = new TShellDirDialog();
        // The browser stays until the program ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, ShellDirDialogForm, &QObject::deleteLater);
        ShellDirDialogForm->LoadFromIni(DirIniName(), DirIniSection());
    }
    return ShellDirDialogForm->Execute(ATitle, Hidden, FileView, ZipAsFiles, HomeDir, Dir);
}

bool ShellDirDialog(const QString &ATitle, bool Hidden, bool FileView, const QString &HomeDir, QString &Dir)
{
    return ShellDirDialog(ATitle, Hidden, FileView, true, HomeDir, Dir);
}
