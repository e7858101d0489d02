/*
 * Runs the main window, which shows one task group at a time and lets the user edit, start,
 * schedule or link it. Groups, settings and mail data belong to the TLaunchetRun passed in:
 * ShowGroup copies a group into the controls and StoreGroup copies the controls back into the
 * group FRun.TaskIndex names. Starting, task editing, creating schedules or shortcuts, switching
 * through the list and closing therefore store first. While FBusy or the runner's flag is set,
 * UpdateRunState disables editing and starting, and closeEvent refuses to close.
 */
#include "launchet/LaunchetMain.h"

#include "launchet/TaskItemDrawing.h"

#include "filetools/Crypt.h"
#include "foundation/DelimitedText.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "foundation/WinExecute.h"
#include "foundation/WinShell.h"
#include "launchet/AppDlg.h"
#include "launchet/LaunchetRun.h"
#include "launchet/MailDlg.h"
#include "launchet/LogViewers.h"
#include "platform/LogonProcess.h"
#include "product/KvUtils.h"
#include "schedule/ShortcutDlg.h"
#include "schedule/TaskSchedDlg.h"
#include "schedule/WinTask.h"
#include "ui/EditHistListDlg.h"
#include "ui/FormUtils.h"
#include "ui/InpText.h"
#include "ui/MsgDialogs.h"
#include "ui/NewPasswordDialog.h"
#include "ui/ShellDirDlg.h"
#include "ui/ShowTextDialog.h"
#include "ui/StyleUtils.h"
#include "ui/TextPrinting.h"
#include "ui/ZuButtons.h"
#include "ui_LaunchetMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QRadioButton>
#include <QScopeGuard>

namespace launchet {

namespace {

const QString AppSection = QStringLiteral("Applications");

// The status modes that show the display time.
bool ShowsWaitTime(int Status)
{
    // These are the modes for which the runner adds the "wait" option, so the field is hidden
    // where its number has no effect.
    return Status == 1 || Status == 3;
}

} // namespace

TMainForm::TMainForm(TLaunchetRun &Run, QWidget *parent)
    : QWidget(parent), FRun(Run), ui(new Ui::TMainForm), FAppDialog(new TAppDialog()),
      FTaskDialog(new TTaskScheduleDialog())
{
    ui->setupUi(this);
    TranslateComponent(this, DefaultTextDomain());
    // The position of an item is the group's Status number, from 0 for "None" to 4 for "Show only
    // on errors". Reordering the items would change the meaning of stored groups.
    ui->rgStatus->SetItems({_("None"), _("Close automatically"), _("Always wait for prompt"),
                            _("Wait for prompt only on errors"), _("Show only on errors")});
    ui->rgStatus->SetItemIndex(1);
    ui->udWait->SetAssociate(ui->reWait);
    ui->udDelay->SetAssociate(ui->reDelay);
    ui->reWait->SetValue(2);
    ui->reDelay->SetValue(10);
    SetTaskItemDrawing(ui->cbTasks, ui->lbTasks);
    imlGlyphs = SetButtonGlyphs(this, {{ui->bbAddGroup, "add"},        {ui->bbEditGroups, "edit"},
                                       {ui->btnUserPwd, "eye"},        {ui->bbLogDir, "folder"},
                                       {ui->bbMail, "net"},            {ui->bbAddTask, "doc-open"},
                                       {ui->bbRemoveTask, "doc-delete"}, {ui->bbTaskUp, "arrow-up"},
                                       {ui->bbTaskDown, "arrow-down"}, {ui->bbEditTask, "edit"},
                                       {ui->bbShowLog, "doc-view"},    {ui->bbStart, "ok"},
                                       {ui->bbApp, "computer"},        {ui->bbSchedule, "query-green"},
                                       {ui->bbEditSchedule, "refresh"}, {ui->bbShortcut, "desktop"},
                                       {ui->bbLaunchetLog, "doc-view"}, {ui->bbInfo, "info"},
                                       {ui->bbHelp, "help"},           {ui->bbQuit, "close"}});

    SelectTaskFiles = [this](const QString &Title, const QString &Dir, QStringList &Files) {
        Files = QFileDialog::getOpenFileNames(this, Title, Dir,
                                              _("Backup tasks") + QStringLiteral(" (*.buj);;") + _("all")
                                                  + QStringLiteral(" (*)"));
        return !Files.isEmpty();
    };
    // Supplies what is the same for every call, the kind paLaunchet and the job folder, so that
    // the click handlers pass just index, name, options and the retry flag.
    TaskWizard = [this](int Index, const QString &Name, const QString &Options, bool Retry) {
        return FTaskDialog->Execute(Index, paLaunchet, FRun.JobDir, Name, Options, Retry);
    };
    // A failure does not stop the window from opening. The status is kept, and HaveScheduler shows
    // it when a schedule button is used.
    TaskSchedStatus = ConnectTaskScheduler(TaskScheduler);
    // The program's one wizard.
    TaskScheduleDialog = FTaskDialog.get();
    // The callback holds this window, so the destructor has to take it back.
    FRun.Runner.OnRunningChanged = [this](bool) { UpdateRunState(); };
    RefreshGroupList();

    // The stored place (kept on the monitor when the window is shown).
    move(FRun.Settings.Left, FRun.Settings.Top);
    SetDarkStyle(QString::fromLatin1(DarkStyleName));
    // The command line option forces the dark mode. Without it, the stored setting makes the
    // window follow the system theme.
    if (FRun.UseDarkMode)
        SetDarkMode(true);
    else if (ReadIniBool(CfgFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false))
        ApplySystemTheme();
}

TMainForm::~TMainForm()
{
    // The runner belongs to FRun and can outlive this window; without the reset a later run would
    // call into a destroyed object.
    FRun.Runner.OnRunningChanged = nullptr;
    // Cleared only while it still points to this window's wizard, so that one set by someone else
    // survives.
    if (TaskScheduleDialog == FTaskDialog.get())
        TaskScheduleDialog = nullptr;
}

TTaskProperties *TMainForm::CurrentGroup() const
{
    // The result can be null when TaskIndex names no group, which is why the callers test it.
    return FRun.Groups.Groups(FRun.TaskIndex);
}

void TMainForm::RefreshGroupList()
{
    // Clearing and filling the box changes its current index several times. The blocker keeps
    // those changes from being signalled while the list is half built.
    const QSignalBlocker block(ui->cbTasks);
    ui->cbTasks->clear();
    ui->cbTasks->addItems(FRun.Groups.Names());
    ui->cbTasks->setCurrentIndex(FRun.TaskIndex);
}

void TMainForm::ShowGroup(int Index)
{
    TTaskProperties *group = FRun.Groups.Groups(Index);
    // With an index that names no group, such as -1, the controls and TaskIndex stay as they are.
    if (!group)
        return;
    FRun.TaskIndex = Index;
    FRun.LastTask = group->Desc;
    ui->cbTasks->setCurrentIndex(Index);
    ui->edLogDir->setText(group->AltLogDir);
    UpdateLogButton();
    ui->edAccount->setText(group->User);
    UserPwd = group->Pwd;
    // A group without a password has nothing fixed to use, so it is switched to prompting in the
    // group itself and not just on screen.
    if (group->Pwd.isEmpty())
        group->PwdPrompt = true;
    (group->PwdPrompt ? ui->rbPwdPrompt : ui->rbPwdFixed)->setChecked(true);
    ui->rgStatus->SetItemIndex(group->Status);
    ui->cbSplash->setChecked(group->NoSplash);
    ui->cbSound->setChecked(group->PlaySound);
    ui->cbParallel->setChecked(group->ParProc);
    ui->cbRunAs->setChecked(group->RunAs);
    ui->reDelay->SetValue(group->StartDelay);
    ui->reWait->SetValue(group->Delay);
    ui->lbTasks->clear();
    for (int i = 0; i < group->Tasks.Count(); ++i) {
        auto *item = new QListWidgetItem(group->Tasks.Names(i), ui->lbTasks);
        // The check box stands for the task's tick, and the item's text is the task name that
        // StoreGroup reads back.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(group->IsChecked(i) ? Qt::Checked : Qt::Unchecked);
    }
    if (ui->lbTasks->count() > 0)
        ui->lbTasks->setCurrentRow(0);
    ui->paStat->setVisible(ShowsWaitTime(ui->rgStatus->ItemIndex()));
    // Comes after the fields are filled, because the tick of cbDelay is derived from the number in
    // reDelay and its enabling from cbParallel.
    UpdateDelayControls();
}

void TMainForm::StoreGroup()
{
    TTaskProperties *group = CurrentGroup();
    if (!group)
        return;
    FRun.LastTask = group->Desc;
    group->AltLogDir = ui->edLogDir->text();
    group->User = ui->edAccount->text();
    group->Pwd = UserPwd;
    // An empty password means prompting, whichever button is checked; ShowGroup applies the same
    // rule when it loads a group.
    group->PwdPrompt = ui->rbPwdPrompt->isChecked() || group->Pwd.isEmpty();
    // A mode outside the radio items (a hand-edited file) checks none of
    // them; it stays until the user picks one.
    if (ui->rgStatus->ItemIndex() >= 0)
        group->Status = ui->rgStatus->ItemIndex();
    group->NoSplash = ui->cbSplash->isChecked();
    group->PlaySound = ui->cbSound->isChecked();
    group->ParProc = ui->cbParallel->isChecked();
    group->RunAs = ui->cbRunAs->isChecked();
    // An unticked "Delay between tasks" must mean no delay: storing the
    // number regardless would leave the delay in force.
    group->StartDelay = ui->cbDelay->isChecked() ? int(ui->reDelay->GetValue()) : 0;
    // Stored even while the field is hidden, so the number is still there when the user returns to
    // a mode that shows it.
    group->Delay = int(ui->reWait->GetValue());
    // The list is rebuilt from the window, which carries over order, ticks, additions and removals
    // in one go.
    group->ClearTasks();
    for (int i = 0; i < ui->lbTasks->count(); ++i)
        group->AddTask(ui->lbTasks->item(i)->text(), ui->lbTasks->item(i)->checkState() == Qt::Checked);
}

void TMainForm::UpdateDelayControls()
{
    ui->cbDelay->setEnabled(ui->cbParallel->isChecked() && ui->cbParallel->isEnabled());
    // The group has no separate switch for the delay: a StartDelay of 0 shows as unticked, one of
    // 10 as ticked.
    ui->cbDelay->setChecked(ui->reDelay->GetValue() > 0);
    // Unticked, the delay is stored as 0, so its number is not editable.
    ui->reDelay->setEnabled(ui->cbDelay->isEnabled() && ui->cbDelay->isChecked());
    ui->udDelay->setEnabled(ui->reDelay->isEnabled());
}

void TMainForm::UpdateRunState()
{
    // FBusy also covers the moments before and after the runner's own flag is set. The buttons for
    // logs, mail, info and help are not in the list below.
    const bool idle = !FBusy && !FRun.Runner.Running();
    for (QWidget *w : std::initializer_list<QWidget *>{
             ui->cbTasks, ui->bbAddGroup, ui->bbEditGroups, ui->edAccount, ui->gbPassword, ui->rgStatus, ui->paStat,
             ui->gbOptions, ui->edLogDir, ui->bbLogDir, ui->lbTasks, ui->bbAddTask, ui->bbRemoveTask, ui->bbTaskUp,
             ui->bbTaskDown, ui->bbEditTask, ui->bbStart, ui->bbApp, ui->bbSchedule, ui->bbEditSchedule,
             ui->bbShortcut, ui->bbQuit})
        w->setEnabled(idle);
    // UpdateDelayControls asks whether cbParallel is enabled, so it has to follow the loop that
    // enables the controls again.
    if (idle)
        UpdateDelayControls();
}

void TMainForm::SetBusy(bool Busy)
{
    FBusy = Busy;
    UpdateRunState();
}

QString TMainForm::UnattendedOptions() const
{
    // The starting options for a scheduled task or a shortcut. The "ini" folder is passed on so
    // that the later run reads the same settings, and "logmode" 1 turns its log on. The user can
    // still change the text in the editor.
    QString options;
    if (!FRun.AIniPath.isEmpty())
        options += MakeOptionValue(QStringLiteral("ini"), FRun.AIniPath);
    return options + MakeOptionNumber(QStringLiteral("logmode"), 1);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events also arrive when a minimized window returns. Running FormShow again would load
    // the stored group over edits not yet stored.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    ui->lbVersion->setText(GetProgNameVersion(4));
    FAppDialog->ProgPath = FRun.ProgPath;
    FAppDialog->LoadFromIni(FRun.IniName, AppSection);
    // The mail dialog reads from the main program's settings file, while the application list
    // above comes from Launchet's own.
    GetMailDialog()->LoadFromIni(KvIniName);
    // Negative values are failures. The wizard then gets no scheduler, and HaveScheduler keeps the
    // buttons from opening it.
    if (int32_t(TaskSchedStatus) >= 0)
        FTaskDialog->InitTaskScheduler(TaskScheduler.get());
    ui->cbMail->setChecked(FRun.MailData.Enabled);
    // The window needs a group to show, so an empty list gets one, and a missing selection falls
    // back to the first.
    if (FRun.Groups.IsEmpty()) {
        FRun.Groups.Add(std::make_unique<TTaskProperties>(_("New group")));
        FRun.TaskIndex = 0;
    }
    if (FRun.TaskIndex < 0)
        FRun.TaskIndex = 0;
    // The box has to hold the names before ShowGroup selects one of them.
    RefreshGroupList();
    ShowGroup(FRun.TaskIndex);
    UpdateRunState();
    // The layout may still widen the window to the group shown: fit what
    // will be seen.
    if (layout())
        layout()->activate();
    FitToMonitor(this);
}

QString TMainForm::HintText() const
{
    const QWidget *w = focusWidget();
    if (!w)
        return QString();
    // A choice is explained by the caption of the group it belongs to.
    if (qobject_cast<const QRadioButton *>(w))
        if (const auto *group = qobject_cast<const QGroupBox *>(w->parentWidget()))
            return group->title().remove(QLatin1Char('&'));
    if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
        for (const QLabel *label : findChildren<QLabel *>()) {
            // An edit with a label gives its tool tip, or else the label's text without the "&".
            // One without a label gives its placeholder text first and the tool tip second.
            if (label->buddy() == w)
                return w->toolTip().isEmpty() ? label->text().remove(QLatin1Char('&')) : w->toolTip();
        }
        return edit->placeholderText().isEmpty() ? w->toolTip() : edit->placeholderText();
    }
    return w->toolTip();
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    // The key counts as handled even when there is no hint. With a modifier held, F11 and F1 go to
    // the base class like other keys.
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_F11) {
        const QString hint = HintText();
        if (!hint.isEmpty())
            ShowMessageDialog(hint, mdtCustom);
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_F1) {
        bbHelpClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Closing while a run waits would free the group and its processes
    // under the runner.
    if (FBusy || FRun.Runner.Running()) {
        // An ignored close event leaves the window open, and nothing is stored or saved at this
        // point.
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TMainForm::FormClose()
{
    // Goes first because it also sets FRun.LastTask, which the next line copies into the settings.
    StoreGroup();
    FRun.Settings.LastTask = FRun.LastTask;
    FRun.Settings.Top = y();
    FRun.Settings.Left = x();
    FRun.Settings.Height = height();
    FRun.Settings.Width = width();
    SaveSettings(FRun.IniName, FRun.Settings);
    // After the window's own settings, so both end up in the same file.
    FAppDialog->SaveToIni();
    // The mail dialog writes its histories into Karvel.ini as it goes, and
    // a viewer left open its view settings; only an interactive session
    // ends here, so an unattended run never writes either.
    delete MailDialog;
    // The pointer is not a member of this window, so it is cleared to keep later code from using
    // the deleted dialog.
    MailDialog = nullptr;
    FreeShowTextDialog();
}

void TMainForm::cbTasksCloseUp()
{
    // Has to run while TaskIndex still names the old group. With group 0 shown and entry 2 picked,
    // the controls are written to group 0, then group 2 is loaded and TaskIndex becomes 2.
    StoreGroup();
    ShowGroup(ui->cbTasks->currentIndex());
}

void TMainForm::bbAddGroupClick()
{
    // The settings file is read back with at most MaxGroups groups: one more
    // would be lost at the next start.
    if (FRun.Groups.Count() >= MaxGroups) {
        ErrorDialog(TopLeftPos(ui->bbAddGroup), TryFormat(_("No more than %u groups can be kept!"), {MaxGroups}));
        return;
    }
    QString name;
    if (!InputText(TopLeftPos(ui->bbAddGroup), _("Add new group"), _("Name:"), false, name)
        || name.trimmed().isEmpty())
        return;
    // A name already in the list does not create a second group. The user is offered the existing
    // one, and declining changes nothing.
    const int existing = FRun.Groups.IndexOf(name);
    if (existing >= 0) {
        if (ConfirmDialog(TopLeftPos(ui->bbAddGroup),
                          TryFormat(_("Group \"%s\" already exists - Edit?"), {FRun.Groups[existing]->Desc})))
            ShowGroup(existing);
        return;
    }
    const int index = FRun.Groups.Add(std::make_unique<TTaskProperties>(name));
    // The new name must be in the box before ShowGroup selects it.
    RefreshGroupList();
    ShowGroup(index);
}

void TMainForm::bbEditGroupsClick()
{
    QStringList names = FRun.Groups.Names();
    // One token per group travels with its entry through the editor, so
    // each remaining entry still says which group it was after moves,
    // renames and removals (the editor frees the tokens of removed entries,
    // their parent the rest).
    QObject tokenOwner;
    QHash<QObject *, int> origins;
    QList<QObject *> objects;
    for (int i = 0; i < names.size(); ++i) {
        objects << new QObject(&tokenOwner);
        origins.insert(objects.last(), i);
    }
    int index = FRun.TaskIndex;
    // Cancelling leaves the groups alone, since the editor worked on the copied names and the
    // tokens.
    if (!EditHistList(BottomRightPos(ui->bbEditGroups), _("Edit group list"), _("Backup groups"), names, true, true,
                      index, &objects))
        return;
    QList<int> from;
    // An entry without a known token gets -1, which marks it as new. If A, B, C become C, B and a
    // new D, from holds 2, 1, -1.
    for (int i = 0; i < names.size(); ++i)
        from << origins.value(objects.value(i), -1);
    FRun.Groups.ApplyEdit(names, from);
    if (FRun.Groups.IsEmpty())
        FRun.Groups.Add(std::make_unique<TTaskProperties>(_("New group")));
    // The editor's index is forced into the list: -1 becomes 0, and 5 with three groups left
    // becomes 2. The group added above keeps the upper bound from falling below 0.
    FRun.TaskIndex = qBound(0, index, FRun.Groups.Count() - 1);
    RefreshGroupList();
    ShowGroup(FRun.TaskIndex);
}

void TMainForm::rbPwdPromptClick()
{
    // Choosing the prompt forgets the fixed password, so the next StoreGroup writes an empty one
    // into the group.
    UserPwd.clear();
}

bool TMainForm::AskNewPassword()
{
    QByteArray pwd = PasswordToBytes(UserPwd);
    // Works on a copy, so cancelling leaves UserPwd as it was. A confirmed password may be empty,
    // which btnUserPwdClick has to handle.
    if (!NewPassword(BottomRightPos(ui->btnUserPwd), _("User name: ") + ui->edAccount->text(), pwd, true, false, 2))
        return false;
    UserPwd = PasswordFromBytes(pwd);
    return true;
}

void TMainForm::rbPwdFixedClick()
{
    // A fixed password must exist. If none is held and the user cancels, the choice goes back to
    // the prompt.
    if (UserPwd.isEmpty() && !AskNewPassword())
        ui->rbPwdPrompt->setChecked(true);
}

void TMainForm::btnUserPwdClick()
{
    // Confirming an empty password selects the prompt, any other selects the fixed password. After
    // a cancel the buttons stay as they are.
    if (AskNewPassword())
        (UserPwd.isEmpty() ? ui->rbPwdPrompt : ui->rbPwdFixed)->setChecked(true);
}

void TMainForm::rgStatusClick()
{
    ui->paStat->setVisible(ShowsWaitTime(ui->rgStatus->ItemIndex()));
}

void TMainForm::cbDelayClick()
{
    // A ticked delay of 0 would be stored as no delay and show as unticked the next time, so
    // ticking puts in 20.
    if (ui->cbDelay->isChecked() && ui->reDelay->GetValue() == 0)
        ui->reDelay->SetValue(20);
    ui->reDelay->setEnabled(ui->cbDelay->isChecked());
    ui->udDelay->setEnabled(ui->cbDelay->isChecked());
}

void TMainForm::cbParallelClick()
{
    UpdateDelayControls();
}

void TMainForm::bbLogDirClick()
{
    const QString settingsDir = QFileInfo(FRun.IniName).absolutePath();
    QString dir = GetExistingDir(ui->edLogDir->text(), settingsDir);
    if (ShellDirDialog(_("Select log directory"), true, true, settingsDir, dir)) {
        ui->edLogDir->setText(dir);
        UpdateLogButton();
    }
}

void TMainForm::bbAddTaskClick()
{
    // A reference into the settings: the assignment at the end is what makes the next dialog open
    // in the same folder.
    QString &lastDir = FRun.Settings.LastDir;
    QStringList files;
    // The code below reads files.first(), so a replacement for SelectTaskFiles must return false
    // when it gives no files.
    if (!SelectTaskFiles(_("Select backup task"), lastDir.isEmpty() ? FRun.JobDir : lastDir, files))
        return;
    for (const QString &file : files) {
        auto *item = new QListWidgetItem(file, ui->lbTasks);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    lastDir = AddPathDelimiter(QFileInfo(files.first()).absolutePath());
}

void TMainForm::bbRemoveTaskClick()
{
    const int row = ui->lbTasks->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ui->lbTasks->takeItem(row);
    // The selection stays at the same row, so repeated clicks remove successive tasks. After the
    // last of three entries is removed, row 1 is selected.
    if (ui->lbTasks->count() > 0)
        ui->lbTasks->setCurrentRow(qMin(row, ui->lbTasks->count() - 1));
}

void TMainForm::MoveTask(int Delta)
{
    const int row = ui->lbTasks->currentRow();
    const int to = row + Delta;
    if (row < 0 || to < 0 || to >= ui->lbTasks->count())
        return;
    // With the item taken out, the target row is right in both directions: moving A of A, B, C
    // down leaves B, C, and inserting at 1 gives B, A, C. The same item is put back, so its tick
    // moves with it.
    QListWidgetItem *item = ui->lbTasks->takeItem(row);
    ui->lbTasks->insertItem(to, item);
    ui->lbTasks->setCurrentRow(to);
}

void TMainForm::bbTaskUpClick()
{
    MoveTask(-1);
}

void TMainForm::bbTaskDownClick()
{
    MoveTask(1);
}

void TMainForm::bbEditTaskClick()
{
    // Stored first so that the rows of the list and the indexes of the group's tasks agree when
    // the row is passed on below.
    StoreGroup();
    TTaskProperties *group = CurrentGroup();
    if (!group)
        return;
    // Without a selected entry the first one is edited: it is selected, so
    // that the list shows which task opens.
    if (ui->lbTasks->currentRow() < 0 && ui->lbTasks->count() > 0)
        ui->lbTasks->setCurrentRow(0);
    SetBusy(true);
    const auto done = qScopeGuard([this] { SetBusy(false); });
    // With an empty list the row is -1, and EditTask reports the missing tasks itself.
    FRun.Runner.EditTask(*group, ui->lbTasks->currentRow());
}

void TMainForm::bbStartClick()
{
    StoreGroup();
    FRun.Settings.LastTask = FRun.LastTask;
    // Saved before the run begins, not just when the window closes.
    SaveSettings(FRun.IniName, FRun.Settings);
    TTaskProperties *group = CurrentGroup();
    if (!group)
        return;
    SetBusy(true);
    // The guard frees the controls on every way out, an exception included.
    const auto done = qScopeGuard([this] { SetBusy(false); });
    FRun.Runner.Caption = windowTitle();
    // Interactive, so errors open in boxes and are not counted. A cancelled password prompt needs
    // no message, so the result is not used.
    FRun.Runner.RunGroup(*group, true);
}

void TMainForm::bbAppClick()
{
    QString user = ui->edAccount->text();
    QString pwd = UserPwd;
    QString app;
    // The dialog gets copies, so an account or password changed there applies to this one start
    // and not to the group.
    if (!FAppDialog->Execute(user, pwd, app))
        return;
    QString domain, name;
    platform::splitAccount(user, domain, name);
    try {
        // Not waited for: the program runs on its own.
        StartProcessWithLogon(name, domain, pwd, app);
    } catch (const EProcessError &e) {
        ErrorDialog(TopLeftPos(ui->bbEditTask), TryFormat(_("Error starting application: %s"), {e.message()}));
    }
}

bool TMainForm::HaveScheduler()
{
    // A status that is not negative is not enough, the scheduler object must exist too.
    if (int32_t(TaskSchedStatus) >= 0 && TaskScheduler)
        return true;
    ErrorDialog(TopLeftPos(ui->bbSchedule), GetTaskSchedulerError(TaskSchedStatus));
    return false;
}

void TMainForm::bbScheduleClick()
{
    if (!HaveScheduler())
        return;
    StoreGroup();
    QString name;
    QString options = UnattendedOptions();
    if (!EditShortcut(_("Create Windows Scheduled Task"), _("Name of task:"), false,
                      GetCommaText(FRun.Groups.Names()), name, options, _("Next")))
        return;
    bool retry = false;
    // The wizard asks for another round with mrRetry and is told through the flag that this is a
    // repeat; any other result ends the loop. The index is -1 for a new task, whereas editing
    // starts at 0.
    while (TaskWizard(-1, name, options, retry) == mrRetry)
        retry = true;
}

void TMainForm::bbEditScheduleClick()
{
    if (!HaveScheduler())
        return;
    // mrNo means that no matching task was found. The user can then go straight to creating one.
    if (TaskWizard(0, QString(), GetCommaText(FRun.Groups.Names()), false) == mrNo
        && ConfirmDialog(TopLeftPos(ui->bbEditSchedule),
                         TryFormat(_("No scheduled tasks using %s found!\r\nCreate new task?"),
                                   {QStringLiteral("Launchet")})))
        bbScheduleClick();
}

void TMainForm::bbShortcutClick()
{
    StoreGroup();
    QString name;
    QString options = UnattendedOptions();
    if (!EditShortcut(_("Create Desktop shortcut"), _("Name of shortcut:"), true, GetCommaText(FRun.Groups.Names()),
                      name, options, QString()))
        return;
    const QString link = AddPathDelimiter(GetDesktopFolder()) + name + QStringLiteral(".lnk");
    // The check uses the name ShortcutFileName gives for the link, not the link text itself.
    // Declining to replace leaves the existing shortcut alone.
    if (QFileInfo::exists(ShortcutFileName(link))
        && !ConfirmDialog(TopLeftPos(ui->bbShortcut),
                          TryFormat(_("Replace existing desktop shortcut \"%s\"?"), {name})))
        return;
    const int32_t result =
        CreateShortcut(link, QCoreApplication::applicationFilePath(), options, ProgramDir, name, false);
    // Negative results are errors. They are passed on as unsigned values because
    // SystemErrorMessage expects a system error code in that form.
    if (result < 0)
        ErrorDialog(TopLeftPos(ui->bbShortcut),
                    _("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMessage(uint32_t(result)));
    else
        RefreshDesktop();
}

void TMainForm::bbInfoClick()
{
    InfoDialog(TopLeftPos(ui->gbOptions), GetAboutText(FRun.KvPath, FRun.ProgVersDate, 4));
}

void TMainForm::UpdateLogButton()
{
    const QString dir = ui->edLogDir->text();
    // The button follows the folder in the field: an empty field or a path that is no existing
    // folder disables it. ShowGroup and the folder dialog call this after they change the field.
    ui->bbShowLog->setEnabled(!dir.isEmpty() && QFileInfo(dir).isDir());
}

void TMainForm::bbShowLogClick()
{
    const int row = ui->lbTasks->currentRow();
    // Without a selected task there is no log to look for.
    if (row < 0)
        return;
    ShowBackupLog(ui->lbTasks->item(row)->text(), ui->edLogDir->text(), FRun.ProgVersName, TopLeftPos(ui->bbShowLog),
                  FRun.AppPath, LoadPrinterSettings(KvIniName, QStringLiteral("Printer")));
}

void TMainForm::bbLaunchetLogClick()
{
    ShowLaunchetLog(FRun.LogName, windowTitle(), TopLeftPos(ui->gbOptions),
                    LoadPrinterSettings(KvIniName, QStringLiteral("Printer")));
}

void TMainForm::cbMailClick()
{
    // Ticking opens the mail settings first. Cancelling takes the tick back, and after a
    // confirmation the tick follows the Enabled the dialog left.
    if (ui->cbMail->isChecked() && !FRun.MailData.Enabled) {
        if (GetMailDialog()->Execute(_("Send mail on errors"), false, FRun.MailData))
            ui->cbMail->setChecked(FRun.MailData.Enabled);
        else
            ui->cbMail->setChecked(false);
        return;
    }
    // Unticking needs no dialog: the switch goes off and the other mail data stay for the next
    // time.
    FRun.MailData.Enabled = ui->cbMail->isChecked();
}

void TMainForm::bbMailClick()
{
    // After a cancel the tick stays as it is.
    if (GetMailDialog()->Execute(_("Send mail on errors"), false, FRun.MailData))
        ui->cbMail->setChecked(FRun.MailData.Enabled);
}

void TMainForm::bbHelpClick()
{
    ShowHelpTopic(QStringLiteral("kv-launchet.html"));
}

} // namespace launchet
