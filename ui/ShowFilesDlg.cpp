/*
 * Lists one folder tree in a modal form, where the user walks down by double click and back up as
 * far as the start folder. ShowFiles checks the folder and runs the form; Execute fixes RootName
 * and calls ShowDir, which later moves use as well. The view's root index is the only record of
 * the current place, and CurrentDir reads it back from there. RootName must be set before ShowDir,
 * which compares with it to switch the up button.
 */
#include "ui/ShowFilesDlg.h"

#include "foundation/BuConsts.h"
#include "foundation/Translation.h"
#include "ui/FormRun.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/ZuButtons.h"
#include "ui_ShowFilesDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

TShowFilesDialog *ShowFilesDialog = nullptr;

namespace {

// Widths of the columns size, type and date in widths of "X".
constexpr int SizeChars = 12, TypeChars = 13, DateChars = 18, NameChars = 32;

// The closing slash makes prefix tests work on whole folder names: "/data/mail/" is no prefix of
// "/data/mailbox/", while "/data/mail" would be one.
QString WithDelimiter(const QString &Dir)
{
    return Dir.endsWith(QLatin1Char('/')) ? Dir : Dir + QLatin1Char('/');
}

} // namespace

// With a list of 600, other columns of 344 and an "X" of 8 pixels, the name column gets 600 - 344
// - 32 = 224. A narrow list can give a negative result, which FitColumns ignores.
int ShowFilesNameColumnWidth(int ListWidth, int OtherColumns, int CharWidth)
{
    return ListWidth - OtherColumns - 4 * CharWidth;
}

TShowFilesDialog::TShowFilesDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TShowFilesDialog)
{
    ui->setupUi(this);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->btnDirUp, "folder-up"}, {ui->OKBtn, "close"}});
    SetCancelButton(ui->OKBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    m_model->setReadOnly(true);
    ui->lvFiles->setModel(m_model);
    ui->lvFiles->sortByColumn(0, Qt::AscendingOrder);
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('X'));
    ui->lvFiles->setColumnWidth(0, NameChars * x);
    ui->lvFiles->setColumnWidth(1, SizeChars * x);
    ui->lvFiles->setColumnWidth(2, TypeChars * x);
    ui->lvFiles->setColumnWidth(3, DateChars * x);
}

TShowFilesDialog::~TShowFilesDialog() = default;

QString TShowFilesDialog::CurrentDir() const
{
    return m_model->filePath(ui->lvFiles->rootIndex());
}

void TShowFilesDialog::ShowDir(const QString &Dir)
{
    const QModelIndex index = m_model->setRootPath(Dir);
    ui->lvFiles->setRootIndex(index);
    ui->pnTop->setText(QDir::toNativeSeparators(Dir));
    ui->lvFiles->setToolTip(DGetText(DialogsTextDomain, "Directory:") + QLatin1Char(' ') + Dir);
    // Paths compare as the file system names them: case-sensitively.
    ui->btnDirUp->setEnabled(WithDelimiter(Dir) != RootName);
}

void TShowFilesDialog::Execute(const QString &ATitle, const QString &Dir)
{
    setWindowTitle(ATitle.isEmpty() ? DGetText(DialogsTextDomain, "Show files") : ATitle);
    // Made absolute and freed of "." and ".." so that RootName can be compared with the paths the
    // model returns.
    const QString dir = QDir::cleanPath(QFileInfo(Dir).absoluteFilePath());
    RootName = WithDelimiter(dir);
    ShowDir(dir);
    ui->btnDirUp->setEnabled(false);
    // Centred over its owner (the main window).
    SetFormPosition(DefaultPos);
    ShowModal();
}

void TShowFilesDialog::lvFilesDblClick(const QModelIndex &index)
{
    if (!index.isValid() || !m_model->isDir(index))
        return;
    ShowDir(m_model->filePath(index));
}

void TShowFilesDialog::btnDirUpClick()
{
    const QString current = CurrentDir();
    // Stops at the start folder and also anywhere outside it, so the step up below can end at
    // RootName but not above it.
    if (WithDelimiter(current) == RootName || !WithDelimiter(current).startsWith(RootName))
        return;
    QDir up(current);
    up.cdUp();
    ShowDir(up.absolutePath());
}

void TShowFilesDialog::FitColumns()
{
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('X'));
    const int others = ui->lvFiles->columnWidth(1) + ui->lvFiles->columnWidth(2) + ui->lvFiles->columnWidth(3);
    const int w = ShowFilesNameColumnWidth(ui->lvFiles->viewport()->width(), others, x);
    if (w > 0)
        ui->lvFiles->setColumnWidth(0, w);
}

void TShowFilesDialog::FormShow()
{
    FitColumns();
}

void TShowFilesDialog::resizeEvent(QResizeEvent *event)
{
    TKarvelDialog::resizeEvent(event);
    FitColumns();
}

void ShowFiles(const QString &ATitle, const QString &Dir)
{
    if (Dir.isEmpty() || !QFileInfo(Dir).isDir()) {
        ErrorDialog(TryFormat(DGetText(DialogsTextDomain, "Directory not found:\r\n%s!"), {Dir}));
        return;
    }
    RunUnitForm(ShowFilesDialog, [&](TShowFilesDialog &d) { d.Execute(ATitle, Dir); });
}
