// The scheduled-task wizard's form: pages, control rules and the small
// public operations. Execute and DeleteTrigger are in TaskSchedExecute.cpp.

#include "schedule/TaskSchedDlg.h"

#include "foundation/BuConsts.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "product/KvUtils.h"
#include "schedule/ErrorActionDlg.h"
#include "schedule/WinTask.h"
#include "ui/FormUtils.h"
#include "ui/MemoDlg.h"
#include "ui/MsgDialogs.h"
#include "ui/ShellDirDlg.h"
#include "ui/ZuButtons.h"
#include "ui_TaskSchedDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>

TTaskScheduleDialog *TaskScheduleDialog = nullptr;

// A query kept on one line: btEventEditClick breaks it between tags for display and joins it
// again, so a line break is not part of the stored form.
const char *const DefaultWakeUpQuery =
    "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name="
    "'Microsoft-Windows-Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query></QueryList>";

namespace {

// These values are also the positions in the unit combo boxes, so the order of the combo items
// must match.
enum { unHours = 0, unMinutes = 1, unSeconds = 2 };
// Positions in the glyph list that the constructor builds; moving an entry there means changing
// these.
enum { imOk = 0, imRight = 3 };

} // namespace

// Chooses the largest unit that shows the delay without loss, except that long delays are rounded
// down: 5400 gives 90 minutes, 90 gives 90 seconds, 1830 drops to 30 minutes and 45000 to 12
// hours. 0 passes the first test and counts as 0 hours.
TDelayDisplay DelayDisplay(uint32_t Seconds)
{
    if (Seconds % 3600 == 0 || Seconds >= 43200)
        return {unHours, 24, static_cast<int>(Seconds / 3600)};
    if (Seconds % 60 != 0 && Seconds < 1800)
        return {unSeconds, 599, static_cast<int>(Seconds)};
    return {unMinutes, 719, static_cast<int>(Seconds / 60)};
}

// Turns what a delay field shows back into seconds, the reverse of DelayDisplay: 90 minutes give
// 5400. Negative values count as 0, and an unknown unit, such as -1 for no selection, is read as
// seconds.
uint32_t DelaySeconds(int Unit, int Value)
{
    const uint32_t v = Value < 0 ? 0u : static_cast<uint32_t>(Value);
    switch (Unit) {
    case unHours: return v * 3600;
    case unMinutes: return v * 60;
    default: return v;
    }
}

// Logon and wake-up share the last page, whose contents ShowSchedulePage adapts; with nothing
// selected the index is out of range and the first page is used.
int StepPageOfCycle(int Cycle)
{
    static const int pages[6] = {0, 1, 2, 3, 4, 4};
    return Cycle >= 0 && Cycle < 6 ? pages[Cycle] : 0;
}

TTaskScheduleDialog::TTaskScheduleDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TTaskScheduleDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TranslateForm();
    // The order gives the tick index 0 and the right arrow index 3 (the
    // arrows, folder, edit and reset glyphs of the dialogs' icon pack).
    imlGlyphs = SetButtonGlyphs(this, {{ui->btnNext, "ok"},
                                       {ui->btnCancel, "cancel"},
                                       {ui->btnBack, "goto-prev-sect"},
                                       {ui->btnNext, "goto-next-sect"},
                                       {ui->btnTask, "folder"},
                                       {ui->btWorkDir, "folder-up"},
                                       {ui->btEventEdit, "edit"},
                                       {ui->btEventReset, "reset"}});
    SetCancelButton(ui->btnCancel);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    // Positions run from 0 for day 1 to 30 for day 31, so Last sits at 31. The list has to be
    // filled before SetScheduleDefaults selects position 0.
    for (int i = 1; i <= 31; ++i)
        ui->ccMonthDays->AddChecked(QString::number(i), false);
    ui->ccMonthDays->AddChecked(_("Last"), false);
    ui->ccMonthDays->setMaxVisibleItems(15);
    ui->udWait->SetAssociate(ui->reWait);
    ui->udDays->SetAssociate(ui->reDays);
    ui->udWeeks->SetAssociate(ui->reWeeks);
    ui->udRandom->SetAssociate(ui->reRandom);
    ui->udDelay->SetAssociate(ui->reDelay);
    ui->pcMain->setCurrentWidget(ui->tsProgram);
    wut = QString::fromLatin1(DefaultWakeUpQuery);
    SetScheduleDefaults(QDateTime::currentDateTime());
}

// Defined where ui_TaskSchedDlg.h is included, because destroying the smart pointer ui needs the
// complete Ui class.
TTaskScheduleDialog::~TTaskScheduleDialog() = default;

void TTaskScheduleDialog::FormShow()
{
    for (QDateEdit *d : {ui->dpStartDaily, ui->dpStartWeekly, ui->dpStartMonthly, ui->dpStartOnce, ui->dpEventTime})
        d->setDisplayFormat(DatePickerFormat);
    for (QTimeEdit *t : {ui->tpStartDaily, ui->tpStartWeekly, ui->tpStartMonthly, ui->tpStartOnce, ui->tpEventTime})
        t->setDisplayFormat(TimePickerFormat);
    ui->ccMonthDays->Init();
    ui->ccMonthStart->Init();
    ui->ccWeekdays->Init();
}

// ---- public operations -------------------------------------------------------------------

int TTaskScheduleDialog::GetActiveTasks(const QString &AFilter, QStringList &AList, QList<int> *Indexes)
{
    // Both lists are cleared first, so they come back empty when there is no task folder. Indexes
    // runs parallel to AList and counts from 0, while GetStatus, RunTask and DeleteTask count from
    // 1.
    AList.clear();
    if (Indexes)
        Indexes->clear();
    TWinTaskFolder *folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    if (!folder)
        return 0;
    for (int i = 0; i < folder->TaskCount(); ++i) {
        TWinRegisteredTask *t = folder->Tasks(i);
        if (t && t->IndexOfApp(AFilter) >= 0) {
            AList << t->TaskName();
            if (Indexes)
                *Indexes << i;
        }
    }
    return 0;
}

// AIndex counts from 1, as GetUserTask returns it; its 0 for no match gives an empty text here.
QString TTaskScheduleDialog::GetStatus(int AIndex)
{
    TWinTaskFolder *folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    if (!folder || AIndex < 1 || AIndex > folder->TaskCount())
        return QString();
    TWinRegisteredTask *t = folder->Tasks(AIndex - 1);
    try {
        return _("Status") + QStringLiteral(": ") + t->StatusAsString() + QStringLiteral("\r\n") + _("Last run time")
               + QStringLiteral(": ") + t->LastRunTimeAsString() + QStringLiteral("\r\n") + _("Next run time")
               + QStringLiteral(": ") + t->NextRunTimeAsString();
    } catch (const EOleSysError &) {
        // Deleted by another connection since the list was read.
        return QString();
    }
}

// An index out of range, including 0 from GetUserTask, is ignored; a start that fails with
// EOleSysError is shown to the user and not passed on.
void TTaskScheduleDialog::RunTask(int AIndex)
{
    TWinTaskFolder *folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    if (!folder || AIndex < 1 || AIndex > folder->TaskCount())
        return;
    try {
        folder->Tasks(AIndex - 1)->Run();
    } catch (const EOleSysError &e) {
        ErrorDialog(e.message());
    }
}

void TTaskScheduleDialog::DeleteTask(int AIndex)
{
    TWinTaskFolder *folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    if (!folder || AIndex < 1 || AIndex > folder->TaskCount())
        return;
    // The folder reports failure by its result and ErrorMessage. After a deletion the positions of
    // other tasks may have shifted, so look them up again.
    if (!folder->DeleteTask(folder->Tasks(AIndex - 1)->TaskName()))
        ErrorDialog(folder->ErrorMessage());
}

int TTaskScheduleDialog::GetUserTask(TKvAction AKvAction, const QString &UserId)
{
    return FindUserTask(TaskSchedule ? TaskSchedule->TaskFolder() : nullptr, AKvAction, UserId);
}

// ---- captions and pages -----------------------------------------------------------------

void TTaskScheduleDialog::SetWizardCaptions()
{
    QString label;
    // ActionText is set in each branch because the window title uses it, and in the default branch
    // before the label, which embeds it, as in Tasks (Restore). For paLaunchet the label stays
    // empty.
    switch (FKvAction) {
    case paLaunchet: ActionText = _("Start backups"); break;
    case paSchedule:
        ActionText = _("Alternating schedule");
        label = _("Name of alternating schedule:");
        break;
    case paMailkeep:
        ActionText = _("Thunderbird mail backup");
        label = _("Thunderbird mail profile:");
        break;
    default:
        ActionText = FKvAction == paRestore ? _("Restore")
                     : FKvAction == paCleanup ? _("Cleanup")
                     : FKvAction == paVerify  ? _("Verify")
                                              : _("Backup");
        label = TryFormat(_("Tasks (%s):"), {ActionText});
    }
    ui->laTasks->setText(label);
    setWindowTitle(_("Windows Scheduled Task Wizard") + QStringLiteral(" (") + ActionText + QLatin1Char(')'));
    ui->bbErrorAction->setVisible(FKvAction == paBackup);
}

// Gives a name and a pattern divided by a bar, such as Cleanup tasks|*.cuj, which btnTaskClick
// splits into the form that Qt expects.
QString TTaskScheduleDialog::GetTaskFileFilter() const
{
    const QString name = FKvAction == paRestore ? _("Restore tasks")
                         : FKvAction == paCleanup ? _("Cleanup tasks")
                         : FKvAction == paVerify  ? _("Verify tasks")
                                                  : _("Backup tasks");
    return name + QStringLiteral("|*") + QString::fromLatin1(TaskExtensions[FKvAction]);
}

void TTaskScheduleDialog::SetNextCaption(bool Done)
{
    ui->btnNext->setText(Done ? _("Done") : _("Next"));
    ui->btnNext->SetImageIndex(Done ? imOk : imRight);
    ui->btnNext->SetLayout(Done ? blGlyphLeft : blGlyphRight);
}

// Brings the step page in line with the chosen cycle. The caption goes back to Next because the
// user page still follows, and a change of cycle can leave that page.
void TTaskScheduleDialog::ShowSchedulePage()
{
    const int cycle = ui->rgCycle->ItemIndex();
    ui->pcSteps->setCurrentIndex(StepPageOfCycle(cycle));
    if (cycle == 4) {
        ui->laEvent->setText(_("On logon of:"));
        ui->btEventEdit->hide();
        ui->btEventReset->hide();
    } else if (cycle == 5) {
        ui->laEvent->setText(_("On waking up the computer:"));
        ui->btEventEdit->show();
        ui->btEventReset->show();
    }
    ui->laUser->setVisible(cycle == 4);
    SetNextCaption(false);
}

// Stops at the first missing file and reports it, leaving the edit text as it is. Items are
// completed with the folder FPath and the extension of the kind just for this test, so daily can
// stand for daily.buj in a backup.
bool TTaskScheduleDialog::CheckTaskFiles()
{
    const QString text = ui->edTasks->text().trimmed();
    if (text.isEmpty()) {
        ErrorDialog(_("No tasks specified!"));
        return false;
    }
    // Here the text is the name of a schedule or a mail profile, not a file.
    if (FKvAction == paSchedule || FKvAction == paMailkeep)
        return true;
    QString rest = text;
    while (!rest.isEmpty()) {
        const QString item = ReadNextQuotedItem(rest, QLatin1Char(','), QLatin1Char('"')).trimmed();
        if (item.isEmpty())
            continue;
        const QString file = CompleteFileName(FPath, item, QString::fromLatin1(TaskExtensions[FKvAction]));
        if (!QFileInfo(file).isFile()) {
            ErrorDialog(_("File not found:") + QStringLiteral("\r\n") + file);
            return false;
        }
    }
    return true;
}

// Moves through program page, step page and user page, then closes with mrOk. pcMain switches
// between program and schedule, while pcSteps holds both the step pages and the user page, so the
// current pages themselves are the wizard's state.
void TTaskScheduleDialog::btnNextClick()
{
    ui->btnBack->setEnabled(true);
    if (ui->pcMain->currentWidget() == ui->tsProgram) {
        if (!CheckTaskFiles())
            return;
        ui->pcMain->setCurrentWidget(ui->tsSchedule);
        ShowSchedulePage();
    } else if (ui->pcSteps->currentWidget() != ui->tsUser) {
        ui->pcSteps->setCurrentWidget(ui->tsUser);
        SetNextCaption(true);
        // Tested after the page change, since a widget on a hidden page does not count as visible;
        // the password field is also hidden for the logged-on user.
        if (ui->edPwd->isVisible())
            ui->edPwd->setFocus();
    } else {
        // UpdateUserControls copied the name earlier; a name typed since then is taken over here.
        ui->laUser->setText(ui->edUser->text());
        SetModalResult(mrOk);
    }
}

// From the user page this returns to the step page of the cycle, from there to the program page.
// When ShowProgPage is false the step page is the first one, so Back is disabled there.
void TTaskScheduleDialog::btnBackClick()
{
    if (ui->pcSteps->currentWidget() != ui->tsUser && ShowProgPage) {
        ui->pcMain->setCurrentWidget(ui->tsProgram);
        ui->btnBack->setEnabled(false);
    } else {
        ui->pcSteps->setCurrentIndex(StepPageOfCycle(ui->rgCycle->ItemIndex()));
        ui->btnBack->setEnabled(ShowProgPage);
    }
    SetNextCaption(false);
}

void TTaskScheduleDialog::rgCycleClick()
{
    if (ui->pcMain->currentWidget() == ui->tsSchedule)
        ShowSchedulePage();
}

// ---- options ---------------------------------------------------------------------------

TTaskOptions TTaskScheduleDialog::ControlOptions() const
{
    // List positions are taken as the option codes, so the items of the combo boxes and of rgEnd
    // must stay in the order noted in TTaskOptions. ActErr is a field, not a control;
    // bbErrorActionClick edits it.
    TTaskOptions o;
    o.Kind = FKvAction;
    o.NoSplash = ui->cbHide->isChecked();
    o.Parallel = ui->cbParallel->isChecked();
    o.StatusMode = ui->cbxPrompt->currentIndex();
    o.CloseAfter = static_cast<int>(ui->reWait->GetValue());
    o.ErrorActions = static_cast<uint32_t>(ActErr);
    o.Priority = ui->cbxPriority->currentIndex();
    o.IniFile = ui->edIniFile->text();
    o.LogMode = ui->cbLog->currentIndex();
    o.SubsequentAction = ui->rgEnd->ItemIndex();
    o.Tasks = ui->edTasks->text();
    o.UserOptions = ui->edUserOptions->text();
    return o;
}

void TTaskScheduleDialog::ShowOptions(const TTaskOptions &Options)
{
    // The text read may name another kind, which then becomes the dialog's kind; captions that
    // depend on it are set by SetWizardCaptions, not here.
    FKvAction = Options.Kind;
    ui->cbHide->setChecked(Options.NoSplash);
    ui->cbParallel->setChecked(Options.Parallel);
    ui->cbxPrompt->setCurrentIndex(Options.StatusMode);
    ui->reWait->SetValue(Options.CloseAfter);
    ActErr = static_cast<int>(Options.ErrorActions);
    ui->cbxPriority->setCurrentIndex(Options.Priority);
    ui->edIniFile->setText(Options.IniFile);
    ui->cbLog->setCurrentIndex(Options.LogMode);
    ui->rgEnd->SetItemIndex(Options.SubsequentAction);
    ui->edTasks->setText(Options.Tasks);
    ui->edUserOptions->setText(Options.UserOptions.trimmed());
    UpdateWaitControls();
}

QString TTaskScheduleDialog::GetTaskOptions(bool IncludeIni) const
{
    // The leading colons are needed: inside the class the plain name would find the member
    // function.
    return ::GetTaskOptions(ControlOptions(), IncludeIni);
}

void TTaskScheduleDialog::SetTaskOptions(const QString &Options)
{
    // Starts from the present control values, so settings that the text does not mention stay as
    // they are; Tasks and UserOptions are replaced in any case.
    TTaskOptions o = ControlOptions();
    ::SetTaskOptions(o, Options, FPath);
    ShowOptions(o);
}

void TTaskScheduleDialog::OptionsClick()
{
    // The preview leaves out the ini file and drops the leading blank of the option text.
    ui->edOptions->setText(GetTaskOptions(false).trimmed());
    const int end = ui->rgEnd->ItemIndex();
    ui->bbErrorAction->setEnabled(end > 0);
    ui->bbErrorAction->setToolTip(end > 0 ? TryFormat(_("Disable %s on errors"), {ui->rgEnd->Items().value(end)})
                                          : QString());
}

void TTaskScheduleDialog::UpdateWaitControls()
{
    const int mode = ui->cbxPrompt->currentIndex();
    // The same modes for which GetTaskOptions writes the wait option: delay and error.
    const bool on = mode == 1 || mode == 3;
    for (QWidget *w : std::initializer_list<QWidget *>{ui->laWait, ui->reWait, ui->udWait, ui->laSeconds})
        w->setEnabled(on);
}

void TTaskScheduleDialog::cbxPromptCloseUp()
{
    UpdateWaitControls();
    OptionsClick();
}

void TTaskScheduleDialog::bbErrorActionClick()
{
    const int end = ui->rgEnd->ItemIndex();
    if (end <= 0)
        return;
    // Edited as a copy, so ActErr keeps its value when the user cancels.
    int mask = ActErr;
    if (EditErrorActions(BottomRightPos(ui->bbErrorAction), ui->rgEnd->Items().value(end), mask)) {
        ActErr = mask;
        OptionsClick();
    }
}

void TTaskScheduleDialog::btAdvancedClick()
{
    EditAdvancedSettings(AdvSet);
}

void TTaskScheduleDialog::btEventEditClick()
{
    QString text = wut;
    text.replace(QStringLiteral("><"), QStringLiteral(">\r\n<"));
    // Line breaks are taken out again, pairs first so that no carriage return is left behind, then
    // single line feeds. Breaks the user typed vanish too, without leaving a blank.
    if (EditMemoText(BottomLeftPos(ui->btEvAdv), ui->laEvent->text(), _("Query string to select the event:"), text))
        wut = text.remove(QStringLiteral("\r\n")).remove(QLatin1Char('\n'));
}

void TTaskScheduleDialog::btEventResetClick()
{
    wut = QString::fromLatin1(DefaultWakeUpQuery);
}

void TTaskScheduleDialog::btWorkDirClick()
{
    QString dir = ui->edWorkDir->text().trimmed();
    if (dir.isEmpty())
        dir = ProgramDir;
    if (ShellDirDialog(_("Select backup directory"), true, true, ProgramDir, dir)) {
        ui->edWorkDir->setText(dir);
        ui->edWorkDir->setToolTip(dir);
    }
}

void TTaskScheduleDialog::btnTaskClick()
{
    QString rest = ui->edTasks->text();
    const QString first = ReadNextQuotedItem(rest, QLatin1Char(','), QLatin1Char('"')).trimmed();
    // Opens in the folder of the first task when that has a full path, else in FPath.
    const QString start = !first.isEmpty() && QFileInfo(first).isAbsolute() ? QFileInfo(first).path() : FPath;
    const QStringList parts = GetTaskFileFilter().split(QLatin1Char('|'));
    const QString filter = parts.value(0) + QStringLiteral(" (") + parts.value(1) + QLatin1Char(')');
    const QStringList files =
        QFileDialog::getOpenFileNames(this, _("Select tasks to be executed"), start, filter);
    // Chosen files are added to the existing text, not put in its place; a cancelled dialog
    // returns no files. Quotes around names with a blank or comma let the list be split again.
    QString text = ui->edTasks->text().trimmed();
    for (const QString &f : files) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += QuoteIfNeeded(MakeRelativePath(FPath, f), QStringLiteral(" ,"));
    }
    ui->edTasks->setText(text);
}

// ---- dates, times, days ----------------------------------------------------------------

void TTaskScheduleDialog::SetAllDates(const QDate &Date)
{
    // Setting a picker can trigger DateChange again; the flag stops that from running the loop
    // anew for each of the five pickers.
    FSettingDates = true;
    for (QDateEdit *d : {ui->dpStartDaily, ui->dpStartWeekly, ui->dpStartMonthly, ui->dpStartOnce, ui->dpEventTime})
        d->setDate(Date);
    FSettingDates = false;
}

void TTaskScheduleDialog::SetAllTimes(const QTime &Time)
{
    FSettingDates = true;
    for (QTimeEdit *t : {ui->tpStartDaily, ui->tpStartWeekly, ui->tpStartMonthly, ui->tpStartOnce, ui->tpEventTime})
        t->setTime(Time);
    FSettingDates = false;
}

void TTaskScheduleDialog::DateChange(const QDate &Date)
{
    if (!FSettingDates)
        SetAllDates(Date);
}

void TTaskScheduleDialog::TimeChange(const QTime &Time)
{
    if (!FSettingDates)
        SetAllTimes(Time);
}

QDateTime TTaskScheduleDialog::StartOf(int Page) const
{
    // Pairs stand in the order of the step pages, so Page is a result of StepPageOfCycle; other
    // values are clamped to 0 to 4.
    static const std::pair<QDateEdit *Ui::TTaskScheduleDialog::*, QTimeEdit *Ui::TTaskScheduleDialog::*> pickers[5] =
        {{&Ui::TTaskScheduleDialog::dpStartDaily, &Ui::TTaskScheduleDialog::tpStartDaily},
         {&Ui::TTaskScheduleDialog::dpStartWeekly, &Ui::TTaskScheduleDialog::tpStartWeekly},
         {&Ui::TTaskScheduleDialog::dpStartMonthly, &Ui::TTaskScheduleDialog::tpStartMonthly},
         {&Ui::TTaskScheduleDialog::dpStartOnce, &Ui::TTaskScheduleDialog::tpStartOnce},
         {&Ui::TTaskScheduleDialog::dpEventTime, &Ui::TTaskScheduleDialog::tpEventTime}};
    const auto &p = pickers[qBound(0, Page, 4)];
    // Whole minutes: the pickers show no seconds.
    const QTime t = (ui.get()->*p.second)->time();
    return QDateTime((ui.get()->*p.first)->date(), QTime(t.hour(), t.minute()));
}

void TTaskScheduleDialog::MonthClick()
{
    // Keeps at least one month chosen by checking January when none is left. Every check box on
    // the page counts, so an unrelated one placed there would defeat the test.
    for (QCheckBox *c : ui->tsMonthly->findChildren<QCheckBox *>())
        if (c->isChecked())
            return;
    ui->cbJan->setChecked(true);
}

void TTaskScheduleDialog::WeekdayClick()
{
    // While the dialog is hidden the boxes may pass through a state with none checked, as when
    // code sets them one by one.
    if (!isVisible())
        return;
    for (QCheckBox *c : ui->tsWeekly->findChildren<QCheckBox *>())
        if (c->isChecked())
            return;
    ui->cbMonday->setChecked(true);
}

void TTaskScheduleDialog::rbDaysClick()
{
    const bool skip = ui->rbSkipDays->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{ui->reDays, ui->udDays, ui->laDays})
        w->setEnabled(skip);
}

void TTaskScheduleDialog::rbMonthClick()
{
    const bool days = ui->rbDayOfMonth->isChecked();
    ui->ccMonthDays->setEnabled(days);
    ui->ccMonthStart->setEnabled(!days);
    ui->ccWeekdays->setEnabled(!days);
}

// ---- delays ----------------------------------------------------------------------------

void TTaskScheduleDialog::SetDelayControls(bool On, QWidget *Check, TRangeEdit *Edit, TNumUpDown *UpDown,
                                           QComboBox *Unit)
{
    // Check arrives as a plain widget; if it is no check box the cast gives null and just the
    // remaining controls are switched.
    if (auto *box = qobject_cast<QCheckBox *>(Check))
        box->setChecked(On);
    Edit->setEnabled(On);
    UpDown->setEnabled(On);
    Unit->setEnabled(On);
}

void TTaskScheduleDialog::SetRandomDelayEnabled(bool On)
{
    SetDelayControls(On, ui->cbRandom, ui->reRandom, ui->udRandom, ui->cbRndUnit);
}

void TTaskScheduleDialog::SetDelayEnabled(bool On)
{
    SetDelayControls(On, ui->cbDelay, ui->reDelay, ui->udDelay, ui->cbDelUnit);
}

void TTaskScheduleDialog::SetEventTimeEnabled(bool On)
{
    ui->cbActivate->setChecked(On);
    ui->dpEventTime->setEnabled(On);
    ui->tpEventTime->setEnabled(On);
}

void TTaskScheduleDialog::cbRandomClick() { SetRandomDelayEnabled(ui->cbRandom->isChecked()); }
void TTaskScheduleDialog::cbDelayClick() { SetDelayEnabled(ui->cbDelay->isChecked()); }
void TTaskScheduleDialog::cbActivateClick() { SetEventTimeEnabled(ui->cbActivate->isChecked()); }

static QString UnitHint(QComboBox *Unit)
{
    return _("Number of ") + Unit->currentText();
}

void TTaskScheduleDialog::ShowDelaySeconds(uint32_t Seconds, TRangeEdit *Edit, QComboBox *UnitCombo)
{
    const TDelayDisplay d = DelayDisplay(Seconds);
    // The unit goes first, because the tool tip reads its text. The new maximum has to be in place
    // before the value, or a larger value would be cut to the old limit.
    UnitCombo->setCurrentIndex(d.Unit);
    // The range edit keeps its value within its limits: lower the minimum
    // first, so that 0 hours shows as 0.
    Edit->setMinValue(0);
    Edit->setMaxValue(d.Max);
    Edit->SetValue(d.Value);
    Edit->setToolTip(UnitHint(UnitCombo));
}

uint32_t TTaskScheduleDialog::GetDelaySeconds(bool Enabled, TRangeEdit *Edit, QComboBox *UnitCombo) const
{
    // A delay that is switched off counts as 0, whatever the field still shows.
    if (!Enabled)
        return 0;
    return DelaySeconds(UnitCombo->currentIndex(), static_cast<int>(Edit->GetValue()));
}

void TTaskScheduleDialog::UnitChange(TRangeEdit *Edit, QComboBox *Unit, TNumUpDown *UpDown)
{
    // A new unit starts from a fixed value; the old number is not converted. The maxima repeat
    // those of DelayDisplay and must change with them.
    switch (Unit->currentIndex()) {
    case unHours:
        Edit->setMaxValue(24);
        Edit->SetValue(1);
        UpDown->setIncrement(1);
        break;
    case unMinutes:
        Edit->setMaxValue(719);
        Edit->SetValue(1);
        UpDown->setIncrement(10);
        break;
    default:
        Edit->setMaxValue(599);
        Edit->SetValue(30);
        UpDown->setIncrement(10);
    }
    Edit->setToolTip(UnitHint(Unit));
}

void TTaskScheduleDialog::cbRndUnitChange() { UnitChange(ui->reRandom, ui->cbRndUnit, ui->udRandom); }
void TTaskScheduleDialog::cbDelUnitChange() { UnitChange(ui->reDelay, ui->cbDelUnit, ui->udDelay); }

// ---- defaults and user -----------------------------------------------------------------

void TTaskScheduleDialog::SetScheduleDefaults(const QDateTime &Start)
{
    ui->cbEnabled->setChecked(true);
    SetAllTimes(QTime(Start.time().hour(), Start.time().minute()));
    SetAllDates(Start.date());
    ui->rbEveryDay->setChecked(true);
    ui->reDays->SetValue(2);
    // Called directly so that the dependent fields match even when the radio button was already
    // checked and emits no signal.
    rbDaysClick();
    AdvSet = TAdvancedSettings();
    AdvSet.PowerOnly = true;
    AdvSet.StopBattery = true;
    AdvSet.MinutesInterval = 60;
    AdvSet.MinutesDuration = 480;
    AdvSet.MinutesLimit = 4320;
    AdvSet.EndDate = Start;
    ActErr = 0;
    // Units and values are filled in even though both delays are then switched off, so that
    // ticking the box offers 30 seconds.
    ShowDelaySeconds(30, ui->reRandom, ui->cbRndUnit);
    ShowDelaySeconds(30, ui->reDelay, ui->cbDelUnit);
    SetRandomDelayEnabled(false);
    SetDelayEnabled(false);
    SetEventTimeEnabled(true);
    ui->reWeeks->SetValue(1);
    for (QCheckBox *c : ui->tsWeekly->findChildren<QCheckBox *>())
        c->setChecked(c == ui->cbMonday);
    ui->rbDayOfMonth->setChecked(true);
    rbMonthClick();
    ui->ccMonthDays->SetSelected(0);
    ui->ccMonthStart->SetSelected(1);
    ui->ccWeekdays->SetSelected(1);
    for (QCheckBox *c : ui->tsMonthly->findChildren<QCheckBox *>())
        c->setChecked(true);
    ui->rbLoggedUser->setChecked(true);
    ui->cbRunLevel->setChecked(false);
    UpdateUserControls();
    // A password typed earlier must not stay in the form when the defaults are restored.
    ui->edPwd->clear();
}

// For the logged-on user the name is filled in and locked and no password is asked. Switching to
// another account keeps that name as a starting text.
void TTaskScheduleDialog::UpdateUserControls()
{
    if (ui->rbLoggedUser->isChecked()) {
        ui->edUser->setText(GetDomainUserName());
        ui->edUser->setEnabled(false);
        ui->edPwd->hide();
        ui->laPwd->hide();
    } else {
        ui->edUser->setEnabled(true);
        ui->edPwd->show();
        ui->laPwd->show();
    }
    ui->laUser->setText(ui->edUser->text());
}

void TTaskScheduleDialog::UserClick()
{
    UpdateUserControls();
}

// ---- keys and hints --------------------------------------------------------------------

QString TTaskScheduleDialog::HintText() const
{
    QWidget *w = focusWidget();
    if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        if (auto *group = qobject_cast<QGroupBox *>(radio->parentWidget()))
            return group->title();
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // A labelled edit: its hint, else its label; the text hint inside
        // the field is what the user already sees.
        for (QLabel *l : findChildren<QLabel *>())
            if (l->buddy() == edit)
                return edit->toolTip().isEmpty() ? l->text().remove(QLatin1Char('&')) : edit->toolTip();
        // Any other edit: its text hint, else its hint.
        if (!edit->placeholderText().isEmpty())
            return edit->placeholderText();
    }
    return TKarvelDialog::HintText();
}

void TTaskScheduleDialog::keyPressEvent(QKeyEvent *event)
{
    // F1 is consumed here, so the base class does not see it.
    if (event->key() == Qt::Key_F1) {
        ShowHelpTopic(QStringLiteral("kv-sched.html"));
        return;
    }
    TKarvelDialog::keyPressEvent(event);
}
