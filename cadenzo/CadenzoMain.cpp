/*
 * Drives a Qt window that lists backup schedules and edits one at a time. The constructor loads
 * the settings through FState.Create and places the window; the first show event hands the
 * scheduler connection to the wizard and fills the list. From there data runs in a circle:
 * ShowSchedule puts a stored entry into the widgets, EditValues reads them back, FState checks and
 * stores the values, and UpdateScheduleList rebuilds the rows. Each row carries its schedule's
 * index, so the rows must be rebuilt whenever the list changes. Closing writes the settings file.
 */
#include "cadenzo/CadenzoMain.h"

#include "cadenzo/CadenzoTaskWizard.h"

#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "foundation/WinExecute.h"
#include "foundation/WinShell.h"
#include "product/KvUtils.h"
#include "schedule/DesktopIconDlg.h"
#include "schedule/WinTask.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/StyleUtils.h"
#include "ui/ZuButtons.h"
#include "ui_CadenzoMain.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace {

// The version text of the caption and the error boxes.
QString VersionSuffix()
{
    return GetBitnessText() + QStringLiteral(" (") + GetVersionText(3, QStringLiteral("0.0.0.0"))
           + QLatin1Char(')');
}

} // namespace

THauptForm::THauptForm(const QStringList &Args, TCadenzoTaskWizard *Wizard, QWidget *parent)
    : QWidget(parent), ui(new Ui::THauptForm), FWizard(Wizard)
{
    // From here on FWizard is not null, and the other methods use it unchecked. FOwnWizard holds
    // the object just when the caller passed none.
    if (!FWizard) {
        FOwnWizard = std::make_unique<TCadenzoWizard>();
        FWizard = FOwnWizard.get();
    }
    ui->setupUi(this);
    TranslateComponent(this);
    imlGlyphs = SetButtonGlyphs(this, {{ui->bbEdit, "edit"},
                                       {ui->btnSelTask, "doc-open"},
                                       {ui->btnReset, "reset"},
                                       {ui->btnAdd, "add"},
                                       {ui->btnReplace, "refresh"},
                                       {ui->btnRemove, "remove"},
                                       {ui->btnCreateTask, "computer"},
                                       {ui->btnShowTasks, "edit"},
                                       {ui->btnShortcut, "desktop"},
                                       {ui->bbHelp, "help"},
                                       {ui->btInfo, "info"},
                                       {ui->btnQuit, "close"}});
    ui->upCycles->SetAssociate(ui->edCycles);
    ui->udSteps->SetAssociate(ui->edSteps);
    // Name and task as laid out; the four short columns share the rest of
    // the list's width, so that no row needs a horizontal scroll bar.
    const int widths[] = {100, 100, 25, 42, 37, 36, 34};
    for (int c = 0; c < 7; ++c)
        ui->lvSchedules->setColumnWidth(c, widths[c]);
    SetReadOnlyTabStops(this, ScreenReaderActive);

    // Fills ProgVersName and ProgVersDate, which the error box in FormShow and the info box show
    // later.
    GetProgVersion(QStringLiteral("Cadenzo"), QStringLiteral(" - Vers. 3.11"), QString(), 3, ProgVersName,
                   ProgVersDate);
    setWindowTitle(_("Configure backup schedules") + VersionSuffix());

    // Also for an unattended start: the scheduler layer brings the timers
    // in line with the stored tasks when it connects.
    FState.Create(Args);

    const TScheduleFile &settings = FState.Run.Settings;
    // A coordinate the file does not hold keeps the place Qt gives a new
    // window: centred on the primary screen, as a desktop opens it.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Centre minus half the window gives the top left corner: a 1920 x 1080 area has its centre at
    // (959, 539), a 600 x 400 window at (299, 199), so the window goes to (660, 340).
    QPoint at = screen ? screen->availableGeometry().center() - rect().center() : pos();
    // The two coordinates are tested apart, so a file with only one of them still sets that one.
    if (settings.LeftStored)
        at.setX(settings.Left);
    if (settings.TopStored)
        at.setY(settings.Top);
    move(at);
    // Done after the move, because frameGeometry must show the new place. With several screens the
    // stored place is kept as it is, since it may lie on another screen than the primary one.
    if (QGuiApplication::screens().size() == 1)
        move(FitToWorkArea(QGuiApplication::primaryScreen(), frameGeometry()));

    SetDarkStyle(QString::fromLatin1(DarkStyleName));
    // The run's own dark mode choice comes first; the DarkMode entry of the configuration file is
    // read only without it, and then applies the system's theme.
    if (FState.Run.UseDarkMode)
        SetDarkMode(true);
    else if (ReadIniBool(CfgFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false))
        ApplySystemTheme();
}

// Defined here and not in the header, where Ui::THauptForm is only declared: the unique_ptr needs
// the complete type to delete it.
THauptForm::~THauptForm() = default;

bool THauptForm::CheckSchedule()
{
    return FState.CheckSchedule();
}

// Qt sends a show event each time the window appears again. FShown limits FormShow to the first
// one, and is set before the call so that a nested show event cannot start it twice.
void THauptForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void THauptForm::FormShow()
{
    // The status is an unsigned HRESULT whose top bit marks failure. Cast to signed, 0x80070005
    // turns negative and stops here, while 0 and 1 pass.
    if (static_cast<int32_t>(FState.TaskSchedStatus) < 0) {
        ErrorDialog(ProgVersName + VersionSuffix() + QStringLiteral("\r\n")
                    + GetTaskSchedulerError(FState.TaskSchedStatus));
        // close() runs closeEvent, so the settings are saved on this way out as well.
        close();
        return;
    }
    const bool available = FState.TaskScheduler != nullptr;
    if (available)
        FWizard->InitTaskScheduler(FState.TaskScheduler.get());
    ui->btnCreateTask->setEnabled(FWizard->IsAvailable());
    ui->btnShowTasks->setEnabled(FWizard->IsAvailable());
    // Must come before the list is filled, because ScheduleRow reads the Active marks that this
    // call sets.
    FState.ReadActiveTasks(*FWizard, ProgramFileName());
    UpdateScheduleList(0);
}

// A failed save is reported but does not hold the window open. pos() includes the frame, as move()
// in the constructor expects.
void THauptForm::closeEvent(QCloseEvent *event)
{
    const QString error = FState.Save(pos());
    if (!error.isEmpty())
        ErrorDialog(error);
    event->accept();
}

void THauptForm::UpdateScheduleList(int Row)
{
    ui->lvSchedules->clear();
    const TSchedules &list = FState.Schedules();
    for (int i = 0; i < list.size(); ++i) {
        auto *item = new QTreeWidgetItem(ui->lvSchedules, TCadenzoMainState::ScheduleRow(list.at(i)));
        // SelectedIndex reads this number back to find the schedule of a row.
        item->setData(0, Qt::UserRole, i);
    }
    // Returns before the qBound below, whose upper limit would be -1 for an empty list.
    if (list.isEmpty()) {
        ResetEdit();
        return;
    }
    // Callers may pass a row that no longer exists: with three schedules, 5 becomes 2 and -1
    // becomes 0.
    const int row = qBound(0, Row, static_cast<int>(list.size()) - 1);
    ui->lvSchedules->setCurrentItem(ui->lvSchedules->topLevelItem(row));
    ShowSchedule(row);
}

int THauptForm::SelectedIndex() const
{
    const QList<QTreeWidgetItem *> selected = ui->lvSchedules->selectedItems();
    if (selected.isEmpty())
        return -1;
    return selected.first()->data(0, Qt::UserRole).toInt();
}

void THauptForm::ShowSchedule(int Index)
{
    // Accepts the -1 that SelectedIndex gives when a click leaves nothing selected; the editor
    // then keeps its contents.
    if (Index < 0 || Index >= FState.Schedules().size())
        return;
    const TSchedTask &s = FState.Schedules().at(Index);
    ui->leName->setText(s.SName);
    ui->leTask->setText(s.Task);
    ui->edCycles->SetValue(s.Cycles);
    ui->rgMode->SetItemIndex(s.Diff ? 0 : 1);
    ui->leName->setFocus();
    // Kept so that edStepsChange can bring the weekday back when the steps return to weekly.
    FState.LastWd = s.FirstDay;
    // The steps decide the weekday box; the stored weekday is what it shows.
    const QSignalBlocker block(ui->edSteps);
    ui->edSteps->SetValue(s.Steps);
    ui->cbWeekDay->setEnabled(s.Steps == WeeklySteps);
    // Entry 0 of the box stands for no weekday and 1 to 7 for Monday to Sunday. It is shown for
    // steps that are not weekly and for a stored day out of range.
    ui->cbWeekDay->setCurrentIndex(s.Steps == WeeklySteps && s.FirstDay >= 1 && s.FirstDay <= 7 ? s.FirstDay : 0);
    ui->cbSilent->setChecked(s.Silent);
}

// Sets a new schedule's starting values: two cycles, weekly steps, Monday, incremental mode. The
// stored schedules and the row selected in the list stay as they are.
void THauptForm::ResetEdit()
{
    ui->leName->clear();
    ui->leTask->clear();
    ui->edCycles->SetValue(2);
    // Keeps a slot connected to edSteps from setting the weekday box out of the previous
    // schedule's LastWd, which is replaced only further down.
    const QSignalBlocker block(ui->edSteps);
    ui->edSteps->SetValue(WeeklySteps);
    ui->cbWeekDay->setEnabled(true);
    ui->cbWeekDay->setCurrentIndex(1);
    ui->cbSilent->setChecked(false);
    FState.LastWd = 1;
    ui->rgMode->SetItemIndex(1);
    ui->leName->setFocus();
}

// The reverse of ShowSchedule. Nothing is checked here; Add and CheckReplace in FState do that
// with the returned values.
TSchedEdit THauptForm::EditValues() const
{
    TSchedEdit e;
    e.Name = ui->leName->text();
    e.Task = ui->leTask->text();
    e.Cycles = static_cast<int>(ui->edCycles->GetValue());
    e.Steps = static_cast<int>(ui->edSteps->GetValue());
    // currentIndex is -1 when the box has no current entry, which counts as no weekday here.
    e.FirstDay = qMax(0, ui->cbWeekDay->currentIndex());
    e.Diff = ui->rgMode->ItemIndex() == 0;
    e.Silent = ui->cbSilent->isChecked();
    return e;
}

void THauptForm::lvSchedulesClick()
{
    ShowSchedule(SelectedIndex());
}

void THauptForm::lvSchedulesDblClick()
{
    bbEditClick();
}

// With LastWd 3, leaving weekly steps disables the box and shows entry 0; going back to weekly
// enables it and shows 3 again.
void THauptForm::edStepsChange()
{
    const bool weekly = ui->edSteps->GetValue() == WeeklySteps;
    ui->cbWeekDay->setEnabled(weekly);
    ui->cbWeekDay->setCurrentIndex(weekly ? qBound(0, FState.LastWd, 7) : 0);
}

// The box is enabled for weekly steps, which need a day, so choosing the empty entry selects
// Monday instead.
void THauptForm::cbWeekDayCloseUp(int Index)
{
    if (Index == 0)
        ui->cbWeekDay->setCurrentIndex(1);
}

void THauptForm::btnSelTaskClick()
{
    const QString current = ui->leTask->text();
    // The dialog starts in the folder of the task already entered, or in the job folder when the
    // field is empty.
    const QString dir = current.isEmpty() ? FState.Run.JobDir : QFileInfo(current).absolutePath();
    const QString filter = TryFormat(_("Backup tasks|*.%s|all|*.*"), {QStringLiteral("buj")});
    // The class library's filter "text|pattern|text|pattern" as Qt writes it.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Takes text and pattern in pairs: "Backup tasks|*.buj|all|*.*" gives "Backup tasks (*.buj)"
    // and "all (*.*)". A last text without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts.at(i) + QStringLiteral(" (") + parts.at(i + 1) + QLatin1Char(')');
    QFileDialog dialog(this, _("Select backup task"), dir);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("buj"));
    dialog.setNameFilters(filters);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ui->leTask->setText(dialog.selectedFiles().first());
}

void THauptForm::bbEditClick()
{
    // Without a selected row the index is -1 and the command comes back empty, so nothing is
    // started.
    const QString command = FState.EditTaskCommand(SelectedIndex());
    if (command.isEmpty())
        return;
    try {
        StartProcess(command, QString());
    } catch (const EProcessError &e) {
        ErrorDialog(e.message());
    }
}

void THauptForm::btnResetClick()
{
    ResetEdit();
}

// A missing task opens the file dialog at once instead of only moving the focus. Results without a
// case, such as csTooMany, leave the focus where it is.
void THauptForm::FocusForCheck(int Result)
{
    switch (Result) {
    case csBadName: ui->leName->setFocus(); break;
    case csNoTask: btnSelTaskClick(); break;
    case csWeeklySteps: ui->edCycles->setFocus(); break;
    case csCycleSteps: ui->edSteps->setFocus(); break;
    default: break;
    }
}

void THauptForm::btnAddClick()
{
    QString msg;
    const int result = FState.Add(EditValues(), msg);
    if (result != csValid) {
        // Add can return a result without giving a reason, as for csTooMany; no empty box is shown
        // then.
        if (!msg.isEmpty())
            ErrorDialog(msg);
        FocusForCheck(result);
        return;
    }
    UpdateScheduleList(static_cast<int>(FState.Schedules().size()) - 1);
}

void THauptForm::btnReplaceClick()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    QString msg;
    // Checked before the question, so that the user is not asked to confirm values that would be
    // refused. The question names the stored schedule, not the name now in the editor.
    const int result = FState.CheckReplace(index, EditValues(), msg);
    if (result != csValid) {
        if (!msg.isEmpty())
            ErrorDialog(msg);
        FocusForCheck(result);
        return;
    }
    if (!ConfirmDialog(TryFormat(_("Replace and reset selected backup schedule \"%s\"?"),
                                 {FState.Schedules().at(index).SName})))
        return;
    FState.Replace(index, EditValues());
    UpdateScheduleList(index);
}

void THauptForm::btnRemoveClick()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    if (!ConfirmDialog(TryFormat(_("Remove selected backup schedule \"%s\" from list?"),
                                 {FState.Schedules().at(index).SName})))
        return;
    // Remove returns the row to select next, and UpdateScheduleList brings it into range or clears
    // the editor.
    UpdateScheduleList(FState.Remove(index));
}

void THauptForm::btnCreateTaskClick()
{
    const QString name = ui->leName->text();
    if (!IsValidFileName(name)) {
        // The list of invalid characters holds "|", which the message window
        // would take as the end of a caption.
        ErrorDialog(QLatin1Char('|')
                    + TryFormat(_("\"%s\" contains invalid characters (%s)!"),
                                {name, QStringLiteral("* ? < > : \" / \\ |")}));
        return;
    }
    FWizard->Execute(-1, paSchedule, FState.Run.JobDir, name, FState.Run.DefOptions, false);
}

void THauptForm::btnShowTasksClick()
{
    // The wizard returns mrRetry when it wants to be asked again; any other result ends the loop,
    // whose body is empty on purpose.
    while (FWizard->Execute(0, paSchedule, FState.Run.JobDir, ui->leName->text(), FState.Run.DefOptions, false)
           == mrRetry) {
    }
}

void THauptForm::btnShortcutClick()
{
    const QString name = ui->leName->text();
    if (name.isEmpty())
        return;
    TScheduleShortcut plan = FState.ShortcutFor(name);
    bool runAs = false;
    // The dialog changes the proposal in place, so the link and the arguments are built from plan
    // only after it was confirmed.
    if (!EditDesktopShortcut(_("Create desktop shortcut for alternating backup"), name, plan.Shortcut,
                             plan.Description, plan.Options, runAs))
        return;
    const QString link = TCadenzoMainState::ShortcutLink(plan.Shortcut);
    // The launcher that the shortcut really is decides whether it exists.
    if (QFileInfo::exists(ShortcutFileName(link))
        && !ConfirmDialog(TryFormat(_("Replace existing desktop shortcut: %s?"), {plan.Shortcut})))
        return;
    const int32_t result = CreateShortcut(link, ProgramFileName(),
                                          TCadenzoMainState::ShortcutArguments(name, plan.Options),
                                          FState.Run.JobDir, plan.Description, runAs);
    // As with the scheduler status, a negative value is a failure; the cast back to unsigned gives
    // the code whose text is looked up.
    if (result < 0)
        ErrorDialog(_("Error creating desktop shortcut!") + QStringLiteral("\r\n")
                    + SystemErrorMessage(static_cast<uint32_t>(result)));
    else
        RefreshDesktop();
}

void THauptForm::bbHelpClick()
{
    ShowHelpTopic(QStringLiteral("kv-cadenzo.html"));
}

void THauptForm::btInfoClick()
{
    InfoDialog(TopLeftPos(ui->rgMode), GetAboutText(FState.Run.KvPath, ProgVersDate, 3), dmActiveForm);
}

// A line edit without a tooltip of its own borrows the text of the label that has it as buddy,
// without the shortcut mark: "&Name" gives "Name". Other widgets return their tooltip, which may
// be empty.
QString THauptForm::HintOfFocus() const
{
    const QWidget *w = focusWidget();
    if (!w)
        return QString();
    if (qobject_cast<const QLineEdit *>(w) && w->toolTip().isEmpty()) {
        for (const QLabel *label : findChildren<QLabel *>()) {
            if (label->buddy() == w)
                return label->text().remove(QLatin1Char('&'));
        }
    }
    return w->toolTip();
}

// F1 and F11 are handled only without modifier keys, and F11 is consumed even when there is no
// hint to show. Everything else goes on to QWidget.
void THauptForm::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_F1) {
        bbHelpClick();
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_F11) {
        const QString hint = HintOfFocus();
        if (!hint.isEmpty())
            ShowMessageDialog(hint, mdtCustom);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks,
                         QString &Shortcut, QString &Description, QString &Options, bool &RunAs, int &AutoTask)
{
    // An int variable is needed here: it selects the overload that takes the run-as state as int,
    // while passing RunAs itself would call this function again.
    int runAs = RunAs ? 1 : 0;
    const bool ok =
        EditDesktopShortcut(ACaption, ATasks, AAutoTasks, Shortcut, Description, Options, runAs, AutoTask);
    // On cancel RunAs keeps the caller's value; after confirming, only state 1 counts as true.
    if (ok)
        RunAs = runAs == 1;
    return ok;
}

bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, QString &Shortcut, QString &Description,
                         QString &Options, bool &RunAs)
{
    // Starts as -1 beside the empty list of automatic tasks; what the dialog leaves in it is
    // dropped.
    int autoTask = -1;
    return EditDesktopShortcut(ACaption, ATasks, QString(), Shortcut, Description, Options, RunAs, autoTask);
}
