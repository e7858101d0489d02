#pragma once
// The file dialog: a folder's files and subfolders in a list (name, size,
// type, date); the user opens subfolders by double click and goes back with
// "One directory up", but never above the folder the dialog started with.
// Mailkeep shows the mail folder of the chosen profile with it.

#include "ui/KarvelDialog.h"

#include <QModelIndex>
#include <QString>
#include <memory>

class QFileSystemModel;
class TSVGIconImageCollection;
namespace Ui {
class TShowFilesDialog;
}

// The width of the first column: the list's width minus the other columns
// minus four widths of "X" (pure).
int ShowFilesNameColumnWidth(int ListWidth, int OtherColumns, int CharWidth);

class TShowFilesDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TShowFilesDialog(QWidget *parent = nullptr);
    ~TShowFilesDialog() override;

    // Shows Dir (which must exist) modally until "Close".
    void Execute(const QString &ATitle, const QString &Dir);
    // The folder shown now (without trailing delimiter).
    QString CurrentDir() const;
    QFileSystemModel *Model() const { return m_model; }

    QString RootName;   // the start folder with a trailing delimiter

    void FormShow() override;

public slots:
    void lvFilesDblClick(const QModelIndex &index);
    void btnDirUpClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ShowDir(const QString &Dir);
    void FitColumns();

    std::unique_ptr<Ui::TShowFilesDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    QFileSystemModel *m_model = nullptr;
};

// The dialog while ShowFiles shows it.
extern TShowFilesDialog *ShowFilesDialog;

// Shows the folder Dir (caption ATitle, else "Show files"); a folder that
// does not exist gives the error "Directory not found:" and no window.
void ShowFiles(const QString &ATitle, const QString &Dir);
