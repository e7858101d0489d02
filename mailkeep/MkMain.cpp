/*
 * Ties the controls of Mailkeep's main window to a TMailkeepRun, which holds the settings and
 * carries out backup, restore and move. The constructor fills what needs no profile; FormShow then
 * settles the profile and the backup folder and loads the task. TaskToControls and ControlsToTask
 * copy settings between run.Task and the window, while several click handlers write to run.Task at
 * once. Mail mode, password and filter lists are not collected by ControlsToTask, so their
 * handlers must store them. Closing the window collects the controls once more and writes the
 * program's settings.
 */
#include "mailkeep/MkMain.h"

#include "ui_MkMain.h"

#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinDevUtils.h"
#include "mail/MailDialogForm.h"
#include "product/KvUtils.h"
#include "product/PlaceHolders.h"
#include "product/VolumePaths.h"
#include "schedule/TaskSchedDlg.h"
#include "schedule/WinTask.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/NewPasswordDialog.h"
#include "ui/PhDlg.h"
#include "ui/SelectFromListDlg.h"
#include "ui/ShellDirDlg.h"
#include "ui/ShowFilesDlg.h"
#include "ui/ShowTextDialog.h"
#include "ui/StyleUtils.h"
#include "ui/ZuButtons.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>

namespace mailkeep {

TMainForm::TMainForm(TMailkeepRun &ARun, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TMainForm>()), run(ARun)
{
    ui->setupUi(this);
    TranslateComponent(this);
    SetButtonGlyphs(this, {{ui->bbShowFiles, "doc-view"},     {ui->bbSelectProfile, "edit"},
                           {ui->bbSelectDir, "folder"},       {ui->bbPlaceholder, "placeholder"},
                           {ui->bbBackup, "backup-start"},    {ui->bbWinTask, "computer"},
                           {ui->bbBackupShortcut, "desktop"}, {ui->bbShowLog, "doc-view"},
                           {ui->bbCryptPwd, "eye"},           {ui->bbMail, "net"},
                           {ui->bbExclFiles, "edit"},         {ui->bbExclTypes, "edit"},
                           {ui->bbRestore, "arrow-rev-green"}, {ui->bbMove, "folder"},
                           {ui->bbInfo, "info"},              {ui->bbHelp, "help"},
                           {ui->bbQuit, "close"}});
    ui->laProgram->setText(GetProgNameVersion(3) + QLatin1Char('\n') + GetUserNameText());
    // Both coordinates must be zero or more; otherwise the window is left where the system puts
    // it.
    if (run.Top >= 0 && run.Left >= 0)
        move(run.Left, run.Top);
    ui->cbCalendar->setChecked(run.Task.IncludeCalendar);
    ui->cbxStatus->setCurrentIndex(run.StatusIndex);
    ui->reWait->setValue(run.WaitTime);
    // Empty parts are dropped, so "a,,b" gives two entries.
    ui->lbExclFiles->addItems(run.Task.ExcludedFiles.split(QLatin1Char(','), Qt::SkipEmptyParts));
    ui->lbExclTypes->addItems(run.Task.ExcludedTypes.split(QLatin1Char(','), Qt::SkipEmptyParts));
    // Called directly, so that the wait fields match the index even if setting it changed nothing.
    cbxStatusChange();
    SetDarkStyle(QString::fromLatin1(DarkStyleName));
    // The command line wins: the DarkMode setting is read only when the dark option was not given.
    if (run.Args.UseDarkMode)
        SetDarkMode(true);
    else if (ReadIniBool(CfgFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false))
        ApplySystemTheme();
    TaskSchedStatus = ConnectTaskScheduler(TaskScheduler);
    Wizard = std::make_unique<TTaskScheduleDialog>();
    // The status follows the Windows convention that a negative signed value means failure, hence
    // the cast: 0x80070005 becomes negative. The dialog is created in either case but gets the
    // scheduler only after a successful connection.
    if (static_cast<int32_t>(TaskSchedStatus) >= 0 && TaskScheduler)
        Wizard->InitTaskScheduler(TaskScheduler.get());
}

// Defined here, where Ui::TMainForm is a complete type; unique_ptr needs that to delete it.
TMainForm::~TMainForm() = default;

void TMainForm::ShowProfile()
{
    ui->leMailDir->setText(run.ProfileList->GetPathName(run.MailProfile));
    ui->leProfile->setText(run.ProfileList->GetProfileName(run.MailProfile));
}

// Returns false when the program cannot go on: a requirement is not met, or the user cancels the
// choice of the profile or of the backup folder. Declining the import or cancelling its folder
// dialog does not end the start.
bool TMainForm::FormShow()
{
    InitDirDialog(run.IniName, QStringLiteral("Directories"));
    if (!run.CheckRequirements())
        return false;
    if (run.MailProfile.isEmpty() || run.ProfileList->NotInList(run.MailProfile)) {
        // The choice is made on a copy, so run.MailProfile changes only once a profile was really
        // selected.
        QString profile = run.MailProfile;
        if (!SelectProfile(*run.ProfileList, profile, [](const QString &t) { InfoDialog(t); },
                           ProfileDialogChooser(DefaultPos)))
            return false;
        run.MailProfile = profile;
    }
    run.SetProfile(run.MailProfile);
    ShowProfile();
    QString restored;
    // Both spellings are tested because they are different folders on a case-sensitive file
    // system. The import is offered only if neither exists.
    if (!QFileInfo(JoinPath(run.MailDir, QStringLiteral("mail"))).isDir() &&
        !QFileInfo(JoinPath(run.MailDir, QStringLiteral("Mail"))).isDir() &&
        ConfirmDialog(TryFormat(_("The mail profile \"%s\" does not yet contain any accounts.\r\n"
                                  "Do you want to import the mail data from a backup"),
                                {run.ProfileList->GetProfileName(run.MailProfile)}))) {
        QString dir = run.UserPath;
        if (run.BrowseFolder(_("Select directory from which to restore files"), run.UserPath, dir)) {
            // Remembered whatever the restore returns, to be suggested below as the backup folder
            // if none is set yet.
            restored = dir;
            run.RestoreMailData(dir);
        }
    }
    if (run.DestDir.isEmpty()) {
        run.DestDir = restored;
        InfoDialog(_("The program was started on this computer for the first time.\r\n"
                     "Please select a directory where the mail data should be backed up?"));
        QString dir = run.DestDir;
        if (!run.BrowseFolder(_("Select destination directory"), QDir::homePath(), dir))
            return false;
        run.DestDir = run.RealDir = dir;
    }
    ui->leBackupDir->setText(run.DestDir);
    ui->pcOptions->setCurrentIndex(0);
    // A task that cannot be loaded is reported but does not stop the start; the controls then show
    // run.Task as it stands.
    try {
        LoadTaskSettings(run.BuTaskName, run.Task);
    } catch (const platform::Exception &e) {
        run.ShowError(e.message());
    }
    TaskToControls();
    return true;
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    run.WindowVisible = true;
    // Dialogs open 20 pixels to the right of and 5 above the lower left corner of the top panel.
    // It is worked out here because the window's place on the screen is not settled before it is
    // shown.
    run.DialogPos = mapToGlobal(ui->pnTop->geometry().bottomLeft()) + QPoint(20, -5);
}

// Also enables the dependent controls: a fixed password needs encryption, the button to change it
// needs both, and the recycler needs sync mode.
void TMainForm::TaskToControls()
{
    const TBackupTaskSettings &t = run.Task;
    ui->gbEncrypt->setChecked(t.EncryptFiles);
    ui->cbFixPwd->setChecked(t.FixPassword);
    ui->cbFixPwd->setEnabled(t.EncryptFiles);
    ui->bbCryptPwd->setEnabled(t.EncryptFiles && t.FixPassword);
    (t.LogIndex == 1 ? ui->rbLogLong : ui->rbLogShort)->setChecked(true);
    ui->cbSync->setChecked(t.SyncMode != 0);
    ui->cbRecycle->setEnabled(t.SyncMode != 0);
    // Without sync mode the box is cleared even if UseRecycler is set, and the next ControlsToTask
    // then stores false.
    ui->cbRecycle->setChecked(t.SyncMode != 0 && t.UseRecycler);
    ui->cbMail->setChecked(t.MailMode != mmNone);
    ui->cbNoComp->setChecked(t.NoCompression);
    ui->cbCalendar->setChecked(t.IncludeCalendar);
}

// Does not touch Changed. The status choice, the wait time and the on-top choice belong to run
// itself and not to the task.
void TMainForm::ControlsToTask()
{
    TBackupTaskSettings &t = run.Task;
    t.EncryptFiles = ui->gbEncrypt->isChecked();
    t.FixPassword = ui->cbFixPwd->isChecked();
    t.LogIndex = ui->rbLogLong->isChecked() ? 1 : 0;
    t.SyncMode = ui->cbSync->isChecked() ? 1 : 0;
    t.UseRecycler = ui->cbRecycle->isChecked();
    t.NoCompression = ui->cbNoComp->isChecked();
    t.IncludeCalendar = ui->cbCalendar->isChecked();
    run.StatusIndex = ui->cbxStatus->currentIndex();
    run.WaitTime = ui->reWait->value();
    run.StatusOnTop = ui->cbStatusOnTop->isChecked();
}

bool TMainForm::SaveTaskFromWindow(bool Unattended)
{
    // Must come before saving, or the task would be written without the latest state of the
    // controls.
    ControlsToTask();
    return run.SaveTask(run.BuTaskName, Unattended);
}

void TMainForm::SetChanged()
{
    run.Task.Changed = true;
}

// DestDir keeps the text as typed, RealDir the expanded folder. Code that changes one has to
// change the other as well.
void TMainForm::leBackupDirChange()
{
    run.DestDir = ui->leBackupDir->text();
    run.RealDir = ExpandVolumePath(run.DestDir, true);
}

void TMainForm::bbSelectDirClick()
{
    // The dialog starts from the expanded folder without its placeholder parts, since those do not
    // name an existing folder.
    QString dir = StripPlaceholderDirs(run.RealDir);
    if (!run.BrowseFolder(_("Select destination directory"), QDir::homePath(), dir))
        return;
    // A browsed folder has nothing to expand, so both members get the same text.
    run.RealDir = run.DestDir = dir;
    ui->leBackupDir->setText(dir);
}

void TMainForm::bbVolumeClick()
{
    const QString s = MakeVolumePath(ui->leBackupDir->text());
    // An empty result means there is no volume form for this text; the field and both folders stay
    // as they are.
    if (s.isEmpty())
        return;
    ui->leBackupDir->setText(s);
    run.DestDir = s;
    run.RealDir = ExpandVolumePath(s, true);
}

void TMainForm::bbPlaceholderClick()
{
    const QString ph = SelectPlaceholder(ui->bbPlaceholder->mapToGlobal(ui->bbPlaceholder->rect().bottomRight()),
                                         ptTime, QString());
    if (ph.isEmpty())
        return;
    QString label;
    // This placeholder is accepted only if a label can be read for the mail folder. The test comes
    // before the insertion, so a refused one leaves the field alone.
    if (ph.compare(QStringLiteral("%volume%"), Qt::CaseInsensitive) == 0 && !ReadVolumeLabel(run.MailDir, label)) {
        run.ShowError(_("Placeholder for volume name is only available for source directories on same drive!"));
        return;
    }
    // The placeholder goes to the end of the text, not to the cursor.
    ui->leBackupDir->setText(ui->leBackupDir->text() + ph);
    ui->leBackupDir->setFocus();
    leBackupDirChange();
    SetChanged();
}

void TMainForm::bbSelectProfileClick()
{
    // The list is read again on each click, so profiles created while the window is open can be
    // chosen. If none is found, the window closes.
    if (!run.ProfileList->ReadUserProfiles(run.MkApp)) {
        run.ShowError(_("No Thunderbird profiles found!"));
        close();
        return;
    }
    QString profile = run.MailProfile;
    if (!SelectProfile(*run.ProfileList, profile, [](const QString &t) { InfoDialog(t); },
                       ProfileDialogChooser(run.DialogPos)))
        return;
    // The profile is switched before the task is loaded, the same order as in FormShow.
    run.SetProfile(profile);
    ShowProfile();
    try {
        LoadTaskSettings(run.BuTaskName, run.Task);
    } catch (const platform::Exception &e) {
        run.ShowError(e.message());
    }
    TaskToControls();
}

void TMainForm::bbShowFilesClick()
{
    ShowFiles(ui->laProfile->text() + QStringLiteral(": ") + ui->leProfile->text(), run.MailDir);
}

void TMainForm::bbBackupClick()
{
    // Takes over the window's state first, so that run.Task holds what the user sees when the
    // backup starts.
    ControlsToTask();
    run.StartBackup(run.BuTaskName, false);
}

void TMainForm::bbRestoreClick()
{
    // The field is updated only if the restore succeeded and left a text to show; otherwise the
    // old one stays.
    if (run.RestoreMailData(run.RealDir) && !run.MailDirDisplay.isEmpty())
        ui->leMailDir->setText(run.MailDirDisplay);
}

void TMainForm::bbMoveClick()
{
    if (run.MoveMailData())
        ui->leMailDir->setText(run.MailDirDisplay);
}

void TMainForm::bbShowLogClick()
{
    const QString log = GetTaskLogName(run.BuTaskName);
    // The task may have no log name, or a name whose file does not exist; both cases end in the
    // same message.
    if (log.isEmpty() || !QFileInfo::exists(log)) {
        run.ShowError(_("Log file not found: ") + log);
        return;
    }
    ShowTextFile(GetWindowCaption(_("Show log file")), log, _("Previous section"), _("Next section"),
                 QStringLiteral("Karvel -"), _("Previous error"), _("Next error"), QStringLiteral("  *** "),
                 TryFormat(_("Log files|*.%s|all|*.*"), {QStringLiteral("log")}), run.DialogPos, 0, stModal,
                 TShowDlgButtons::FromBits(253), KvSettings.PrinterSettings, 0);
}

bool TMainForm::EditMail()
{
    // The dialog works directly on run.Task's mail data and mode. The return value tells the
    // callers whether to take the result over.
    return ShowMailDialog(run.Mailer.get(), ui->gbBackup->title(), run.Task.MailData, run.Task.MailMode);
}

void TMainForm::cbMailClick()
{
    // Acts only while the options page is in front, so a call made from elsewhere leaves the mail
    // mode alone.
    if (ui->pcOptions->currentWidget() != ui->tsOptions)
        return;
    // Turns mail off if the box was cleared or a mode was already set. Otherwise mmAlways is the
    // starting value for the dialog. The user may still choose mmNone there, so the box is set
    // from the resulting mode; cancelling goes back to mmNone.
    if (!ui->cbMail->isChecked() || run.Task.MailMode != mmNone) {
        run.Task.MailMode = mmNone;
    } else {
        run.Task.MailMode = mmAlways;
        if (EditMail())
            ui->cbMail->setChecked(run.Task.MailMode != mmNone);
        else {
            run.Task.MailMode = mmNone;
            ui->cbMail->setChecked(false);
        }
    }
    SetChanged();
}

void TMainForm::bbMailClick()
{
    // With mail switched off, the button ticks the box and takes the same way as a click on it.
    // With mail on, only the existing data is edited, and a cancelled dialog marks nothing as
    // changed.
    if (!ui->cbMail->isChecked()) {
        ui->cbMail->setChecked(true);
        cbMailClick();
        return;
    }
    if (EditMail()) {
        ui->cbMail->setChecked(run.Task.MailMode != mmNone);
        SetChanged();
    }
}

void TMainForm::gbEncryptClick()
{
    const bool on = ui->gbEncrypt->isChecked();
    ui->cbFixPwd->setEnabled(on);
    // Only a mode of 0 is replaced; one chosen before is kept, also when encryption is switched
    // off and on again.
    if (on && run.Task.CryptMode == 0)
        run.Task.CryptMode = 1;
    // A fixed password is entered again through "Use fixed password".
    ui->bbCryptPwd->setEnabled(false);
    SetChanged();
}

void TMainForm::cbFixPwdClick()
{
    // Ticking the box asks for the password at once. If that is cancelled, the box is cleared
    // again and the task is not marked as changed. Clearing the box drops the stored password.
    if (ui->cbFixPwd->isChecked()) {
        QByteArray pwd;
        if (!NewPassword(run.DialogPos, _("File encryption"), pwd, true, false, 8)) {
            ui->cbFixPwd->setChecked(false);
            return;
        }
        run.Task.CryptPwd = pwd;
    } else {
        run.Task.CryptPwd.clear();
    }
    ui->bbCryptPwd->setEnabled(ui->cbFixPwd->isChecked());
    SetChanged();
}

void TMainForm::bbCryptPwdClick()
{
    QByteArray pwd;
    // Cancelling keeps the password entered before.
    if (NewPassword(run.DialogPos, _("File encryption"), pwd, true, false, 8)) {
        run.Task.CryptPwd = pwd;
        SetChanged();
    }
}

void TMainForm::cbSyncClick()
{
    ui->cbRecycle->setEnabled(ui->cbSync->isChecked());
    // The recycler setting depends on sync mode, so its box must not stay ticked while it is
    // disabled.
    if (!ui->cbSync->isChecked())
        ui->cbRecycle->setChecked(false);
    run.Task.SyncMode = ui->cbSync->isChecked() ? 1 : 0;
    SetChanged();
}

void TMainForm::cbxStatusChange()
{
    const int i = ui->cbxStatus->currentIndex();
    // The wait time is shown for the status entries with index 1 and 3 only, so reordering the
    // combo box entries means changing this test too.
    const bool wait = i == 1 || i == 3;
    ui->laWait->setVisible(wait);
    ui->reWait->setVisible(wait);
    ui->laSec->setVisible(wait);
}

// Edits a copy and writes it back only on confirmation, so that List and Box stay equal in both
// cases. The comma separates the entries: a filter containing one would be split into two the next
// time.
void TMainForm::EditFilterList(QString &List, const QString &Title, QListWidget *Box)
{
    QStringList items = List.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString text;
    if (!Select(mapToGlobal(rect().topRight()), Title, _("Filter expressions:"), QString(),
                TSelectOptions::FromBits(54), 0, tcLower, QString(), items, text, true, {}))
        return;
    List = items.join(QLatin1Char(','));
    Box->clear();
    Box->addItems(items);
}

void TMainForm::bbExclFilesClick()
{
    EditFilterList(run.Task.ExcludedFiles, ui->laExclFiles->text(), ui->lbExclFiles);
}

void TMainForm::bbExclTypesClick()
{
    EditFilterList(run.Task.ExcludedTypes, ui->laExclTypes->text(), ui->lbExclTypes);
}

void TMainForm::bbInfoClick()
{
    InfoDialog(ui->bbInfo->mapToGlobal(QPoint(30, 0)), GetAboutText(run.KvPath, run.ProgVersDate, 3));
}

void TMainForm::bbHelpClick()
{
    ShowHelpTopic(QStringLiteral("kv-mkbu.html"));
}

void TMainForm::bbQuitClick()
{
    // Only a changed task is saved here. The program's settings need no call, as close() leads to
    // closeEvent, which writes them.
    if (run.Task.Changed)
        SaveTaskFromWindow(false);
    close();
}

// Looks for the most specific help first: group caption, tool tip, the label whose buddy is the
// control, then the button's own text. The result is empty if nothing fits.
QString TMainForm::FocusHint() const
{
    const QWidget *w = focusWidget();
    if (!w)
        return QString();
    // A choice inside a radio group is explained by the group's caption.
    if (qobject_cast<const QRadioButton *>(w))
        if (const auto *group = qobject_cast<const QGroupBox *>(w->parentWidget()))
            return group->title();
    if (!w->toolTip().isEmpty())
        return w->toolTip();
    // text() returns a copy, so removing the "&" of the shortcut key does not alter the label:
    // "&Folder" gives "Folder".
    for (const QLabel *label : findChildren<QLabel *>())
        if (label->buddy() == w)
            return label->text().remove(QLatin1Char('&'));
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text().remove(QLatin1Char('&'));
    return QString();
}

// Keys arrive here only if the focused control did not use them itself.
void TMainForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        bbHelpClick();
        return;
    }
    if (event->key() == Qt::Key_F11) {
        const QString hint = FocusHint();
        // Without a hint F11 does nothing, but the key still counts as handled.
        if (!hint.isEmpty())
            ShowMessageDialog(hint, mdtCustom);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    ControlsToTask();
    // x() and y() include the window frame, as move() in the constructor expects, so the window
    // does not drift from one start to the next.
    run.Top = y();
    run.Left = x();
    QString error;
    // A failed write is shown, but the window closes all the same.
    if (!run.WriteSettings(error))
        ErrorDialog(error);
    event->accept();
}

} // namespace mailkeep
