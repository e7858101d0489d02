/*
 * Lets the user choose a program and an account and hands them back as a command line, a user name
 * and a password; running the program is left to the caller. The browse buttons only fill the two
 * entries. A start button checks its entry and closes the dialog with mrOk, after which Execute
 * settles the password and reads the entry that Mode points to. LoadFromIni supplies the file name
 * and section that SaveToIni later writes to.
 */
#include "launchet/AppDlg.h"

#include "foundation/ListUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/LogonProcess.h"
#include "platform/MemIniFile.h"
#include "ui/MsgDialogs.h"
#include "ui/StarterUtils.h"
#include "ui/ZuButtons.h"
#include "ui_AppDlg.h"

#include <QFileDialog>
#include <QFileInfo>

namespace launchet {

TAppDialog *AppDialog = nullptr;

namespace {

// Programs on Linux carry no extension, so the open dialog offers every
// file; the texts stay those of the system's filter.
QString ProgramFilter()
{
    return _("Programs") + QStringLiteral(" (*);;") + _("all") + QStringLiteral(" (*)");
}

bool IsExistingFile(const QString &Path)
{
    // Links are followed, so a broken link counts as missing and a link to a folder is refused. A
    // relative name is looked up in the working directory, not along PATH.
    const QFileInfo fi(Path);
    return !Path.isEmpty() && fi.exists() && !fi.isDir();
}

// A chosen program as the first item of a command line: quoted when it
// holds a blank, a tab or a quote, so that the whole path stays one item
// and arguments may follow.
QString ProgramItem(const QString &FileName)
{
    return QuoteIfNeeded(FileName, QStringLiteral(" \t\""));
}

} // namespace

QString AppProgramOf(const QString &Entry)
{
    // An entry of "/opt/my app/run" -x, quotes included, yields /opt/my app/run without its quotes
    // or arguments, ready for a file check.
    QString rest = Entry.trimmed();
    return ReadNextQuotedItem(rest, QLatin1Char(' '), QLatin1Char('"'));
}

TAppDialog::TAppDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TAppDialog)
{
    ui->setupUi(this);
    TranslateForm(DefaultTextDomain());
    imlGlyphs = SetButtonGlyphs(this, {{ui->bbSelFileMgr, "folder"},
                                       {ui->bbFileMgr, "ok"},
                                       {ui->bbSelApp, "folder"},
                                       {ui->bbApp, "ok"},
                                       {ui->bbClose, "close"}});
    SetCancelButton(ui->bbClose);
    SelectFile = [this](const QString &Title, const QString &Dir, QString &FileName) {
        const QString name = QFileDialog::getOpenFileName(this, Title, Dir, ProgramFilter());
        // FileName is written only after a choice, so a cancelled dialog leaves the caller's
        // string alone.
        if (name.isEmpty())
            return false;
        FileName = name;
        return true;
    };
    AskPassword = [](const QString &Title, QString &Pwd) { return NewPassword(Title, Pwd); };
}

// Defined here because the header only forward-declares Ui::TAppDialog, and unique_ptr needs the
// complete type to delete it.
TAppDialog::~TAppDialog() = default;

void TAppDialog::LoadFromIni(const QString &IniName, const QString &Section)
{
    FIniName = IniName;
    FSection = Section;
    QStringList history;
    LoadHistory(IniName, Section, QStringLiteral("App"), history, DefaultHistorySize, false);
    // Clearing first keeps a second load from listing the history twice.
    ui->cbApp->clear();
    ui->cbApp->addItems(history);
    try {
        const platform::TMemIniFile ini(IniName);
        move(ini.ReadInteger(Section, QStringLiteral("Left"), x()), ini.ReadInteger(Section, QStringLiteral("Top"), y()));
        // A stored height counts only if it exceeds the present one: at 200 now, a stored 150
        // leaves 200 and a stored 300 gives 300.
        const int h = ini.ReadInteger(Section, QStringLiteral("Height"), height());
        resize(ini.ReadInteger(Section, QStringLiteral("Width"), width()), qMax(h, height()));
        ui->edFileMgr->setText(ini.ReadString(Section, QStringLiteral("FileManager"), QString()));
        // Must follow addItems, because filling an empty combo box makes its first item current.
        ui->cbApp->setCurrentText(ini.ReadString(Section, QStringLiteral("Application"), QString()));
    } catch (const std::exception &) {
        // An unreadable file leaves the designed place and empty entries.
    }
}

bool TAppDialog::SaveToIni()
{
    if (FIniName.isEmpty())
        return true;
    try {
        platform::TMemIniFile ini(FIniName);
        ini.WriteInteger(FSection, QStringLiteral("Top"), y());
        ini.WriteInteger(FSection, QStringLiteral("Left"), x());
        ini.WriteInteger(FSection, QStringLiteral("Height"), frameGeometry().height());
        ini.WriteInteger(FSection, QStringLiteral("Width"), frameGeometry().width());
        ini.WriteString(FSection, QStringLiteral("FileManager"), ui->edFileMgr->text());
        ini.WriteString(FSection, QStringLiteral("Application"), ui->cbApp->currentText());
        QStringList items;
        for (int i = 0; i < ui->cbApp->count(); ++i)
            items << ui->cbApp->itemText(i);
        SaveHistory(ini, FSection, QStringLiteral("App"), false, items, false);
        // The values and the history are gathered in one ini object, so this call has to come
        // last.
        ini.UpdateFile();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TAppDialog::Execute(QString &User, QString &Pwd, QString &App)
{
    ui->edAccount->setText(User);
    const QString oldUser = User;
    if (ShowModal() != mrOk)
        return false;
    const QString account = ui->edAccount->text();
    // The question works on a copy, so cancelling it leaves the caller's password as it was.
    QString pwd = Pwd;
    const bool changed = account.compare(oldUser, Qt::CaseInsensitive) != 0;
    // An unchanged account with a password already given is not asked about again. The dialog has
    // closed by now, so cancelling the question ends Execute instead of returning to the entries.
    if ((pwd.isEmpty() || changed) && !platform::isCurrentAccount(account)) {
        if (!AskPassword(_("Password for user: ") + account, pwd))
            return false;
    }
    Pwd = pwd;
    User = account;
    App = Mode == amApp ? ui->cbApp->currentText() : ui->edFileMgr->text();
    return true;
}

QString TAppDialog::SeamText() const
{
    return ui->edAccount->text();
}

QString TAppDialog::StartFolder(const QString &Program) const
{
    if (Program.isEmpty())
        return ProgPath;
    // For /usr/bin/mc this gives /usr/bin; the folder is worked out from the text, whether or not
    // the file exists.
    return QFileInfo(Program).absolutePath();
}

void TAppDialog::bbSelFileMgrClick()
{
    QString name;
    if (SelectFile(_("Select file manager"), StartFolder(AppProgramOf(ui->edFileMgr->text())), name))
        ui->edFileMgr->setText(ProgramItem(name));
}

void TAppDialog::bbSelAppClick()
{
    QString name;
    // The choice replaces the whole entry, including any arguments typed after the old program.
    if (SelectFile(_("Select application"), StartFolder(AppProgramOf(ui->cbApp->currentText())), name))
        AddToComboHistory(ui->cbApp, ProgramItem(name));
}

void TAppDialog::bbFileMgrClick()
{
    // Setting Mode before the check does no harm, as Execute reads it only after mrOk.
    Mode = amFileMgr;
    // The entry is a command line like the application's: the program is
    // its first item, which is what the start runs.
    if (!IsExistingFile(AppProgramOf(ui->edFileMgr->text()))) {
        ErrorDialog(TopLeftPos(ui->edFileMgr), _("Please specify a file manager!"));
        return;
    }
    SetModalResult(mrOk);
}

void TAppDialog::bbAppClick()
{
    Mode = amApp;
    if (!IsExistingFile(AppProgramOf(ui->cbApp->currentText()))) {
        // Returning without a modal result keeps the dialog open, so the entry can be corrected.
        ErrorDialog(TopLeftPos(ui->cbApp), _("Please specify an application!"));
        return;
    }
    SetModalResult(mrOk);
}

} // namespace launchet
