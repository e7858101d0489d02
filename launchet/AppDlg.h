#pragma once
// The application dialog: starts a file manager or any other program under
// the account of the current group, for example to look into backup
// folders that only that account may read.
//
// Its place, size, both entries and the program history live in a section
// of Launchet's settings file ("Applications"), loaded when the main window
// is first shown and saved after the main window saved its own settings,
// so an unattended run never touches them.

#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

class TSVGIconImageCollection;
namespace Ui {
class TAppDialog;
}

namespace launchet {

// Which of the two programs the user started.
enum TAppMode { amFileMgr, amApp };

class TAppDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TAppDialog(QWidget *parent = nullptr);
    ~TAppDialog() override;

    // Remembers the file and the section, loads the program history, the
    // place and size and both entries. Nothing is saved before this call.
    void LoadFromIni(const QString &IniName, const QString &Section);
    // Writes the section back (the file keeps its encoding). False when the
    // file could not be written; nothing to do before LoadFromIni.
    bool SaveToIni();

    // Shows the dialog for the account User. On a start button: asks for
    // the account's password when Pwd is empty or the account was changed
    // (never for the caller's own account, which needs none), then sets
    // User, Pwd and App (the command line) and returns true. Close or a
    // cancelled password question returns false and changes nothing.
    bool Execute(QString &User, QString &Pwd, QString &App);

    TAppMode Mode = amFileMgr;
    // Where the open dialog starts when the entry is empty (program files).
    QString ProgPath;

    // The open dialog (title, start folder; true with the chosen file) and
    // the password question (title; true with the password). Tests replace
    // them.
    std::function<bool(const QString &Title, const QString &Dir, QString &FileName)> SelectFile;
    std::function<bool(const QString &Title, QString &Pwd)> AskPassword;

    QString SeamText() const override;

public slots:
    void bbSelFileMgrClick();
    void bbFileMgrClick();
    void bbSelAppClick();
    void bbAppClick();

private:
    QString StartFolder(const QString &Program) const;

    std::unique_ptr<Ui::TAppDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    QString FIniName;
    QString FSection;
};

// The program of an entry (file manager or application, each a command
// line): its first blank-separated item, double quotes grouping.
QString AppProgramOf(const QString &Entry);

// The dialog the main window created at start-up (null before).
extern TAppDialog *AppDialog;

} // namespace launchet
