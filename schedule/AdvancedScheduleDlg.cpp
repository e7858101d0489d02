/*
 * Lets the user edit the extra settings of a scheduled task and hands them back in the same
 * TAdvancedSettings. Execute fills the controls, runs the dialog modally and reads them back after
 * OK. The structure holds lengths of time as plain minutes, the screen as a number with a unit:
 * RepetitionDisplay and LimitDisplay split them, RepetitionMinutes and LimitMinutes join them
 * again. The click slots enable or grey dependent controls, and Execute calls three of them itself
 * while loading.
 */
#include "schedule/AdvancedScheduleDlg.h"

#include "foundation/BuConsts.h"
#include "foundation/Translation.h"
#include "ui/FormUtils.h"
#include "ui/FormRun.h"
#include "ui/ZuButtons.h"
#include "ui_AdvancedScheduleDlg.h"

#include <QCheckBox>
#include <QComboBox>

TAdvancedScheduleDialog *AdvancedScheduleDialog = nullptr;

TMinutesDisplay RepetitionDisplay(int Minutes)
{
    // Zero counts as whole hours too. 90 gives 90 minutes, 120 gives 2 hours.
    if (Minutes % 60 != 0)
        return {auMinutes, 1439, Minutes};
    return {auHours, 167, Minutes / 60};
}

TMinutesDisplay LimitDisplay(int Minutes)
{
    // Days are tested first, so 2880 shows as 2 days rather than 48 hours. From a week on the rest
    // is cut: 10500 / 1440 shows as 7 days.
    if (Minutes % 1440 == 0 || Minutes >= 10080)
        return {alDays, 365, Minutes / 1440};
    if (Minutes % 60 != 0 && Minutes < 1440)
        return {alMinutes, 1439, Minutes};
    // Left are whole hours below a day and lengths between a day and a week: 1500 shows as 25
    // hours, and so does 1530, its odd 30 minutes being cut.
    return {alHours, 167, Minutes / 60};
}

int RepetitionMinutes(int Unit, int Value)
{
    return Unit == auHours ? Value * 60 : Value;
}

int LimitMinutes(int Unit, int Value)
{
    switch (Unit) {
    case alDays: return Value * 1440;
    case alHours: return Value * 60;
    default: return Value;
    }
}

QDateTime DefaultEndDate(const QDate &Today)
{
    // Adds the length of Today's own calendar year: 10 January 2024 plus 366 days gives 10 January
    // 2025.
    return QDateTime(Today.addDays(Today.daysInYear()), QTime(12, 0));
}

namespace {

// Puts a number of minutes into an edit, its up-down and its unit list.
void ShowMinutes(TRangeEdit *Edit, QComboBox *Units, const TMinutesDisplay &Display)
{
    // The unit goes first: a change handler attached to the list would put its own starting number
    // into the edit, and the stored value set below must have the last word.
    Units->setCurrentIndex(Display.Unit);
    Edit->setMinValue(1);
    Edit->setMaxValue(Display.Max);
    Edit->SetValue(Display.Value);
}

// What a unit list's change sets: the edit's maximum, its value and the
// up-down's step.
void SetUnitRange(TRangeEdit *Edit, TNumUpDown *UpDown, int Max, int Value, int Step)
{
    Edit->setMaxValue(Max);
    Edit->SetValue(Value);
    UpDown->setIncrement(Step);
}

// Direct children are enough, because Qt disables the descendants of a disabled widget with it.
// With SkipCheckBoxes a check box keeps its state, so one that sits on the panel and governs it
// can be ticked again.
void EnableChildren(QWidget *Panel, bool Enable, bool SkipCheckBoxes)
{
    for (QWidget *w : Panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (SkipCheckBoxes && qobject_cast<QCheckBox *>(w))
            continue;
        w->setEnabled(Enable);
    }
}

} // namespace

TAdvancedScheduleDialog::TAdvancedScheduleDialog(QWidget *parent)
    : TKarvelDialog(parent), ui(new Ui::TAdvancedScheduleDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    ui->udInterval->SetAssociate(ui->edInterval);
    ui->udDuration->SetAssociate(ui->edDuration);
    ui->udLimit->SetAssociate(ui->edLimit);
    ui->dpDate->setDate(QDate::currentDate());
    ui->tpTime->setTime(QTime(12, 0));
    ui->cbRepUnit->setCurrentIndex(auHours);
}

// Has to be defined in this file: the unique_ptr can delete the Ui class only where that is a
// complete type, and the header just declares it.
TAdvancedScheduleDialog::~TAdvancedScheduleDialog() = default;

void TAdvancedScheduleDialog::SetUnitHint(QWidget *Edit, const QString &UnitText)
{
    Edit->setToolTip(DGetText(DialogsTextDomain, "Number of ") + UnitText);
}

bool TAdvancedScheduleDialog::Execute(TAdvancedSettings &AdvSet)
{
    // The pickers show the program's own date and time formats.
    ui->dpDate->setDisplayFormat(DatePickerFormat);
    ui->tpTime->setDisplayFormat(TimePickerFormat);

    ui->cbExpire->setChecked(AdvSet.UseEndDate);
    const QDateTime end = AdvSet.UseEndDate && AdvSet.EndDate.isValid() ? AdvSet.EndDate
                                                                        : DefaultEndDate(QDate::currentDate());
    ui->dpDate->setDate(end.date());
    ui->tpTime->setTime(end.time());
    // Called directly, because setting a check box to the state it already has emits no signal.
    cbExpireClick();

    ui->cbRepeat->setChecked(AdvSet.RepeatTask);
    ShowMinutes(ui->edInterval, ui->cbRepUnit, RepetitionDisplay(AdvSet.MinutesInterval));
    ShowMinutes(ui->edDuration, ui->cbDurUnit, RepetitionDisplay(AdvSet.MinutesDuration));
    ui->cbStopAtEnd->setChecked(AdvSet.StopEndDuration);
    cbRepeatClick();

    ui->cbLimit->setChecked(AdvSet.UseLimit);
    ui->cbReRun->setChecked(AdvSet.ReRun);
    ui->cbPower->setChecked(AdvSet.PowerOnly);
    ui->cbOnBatteries->setEnabled(AdvSet.PowerOnly);
    // Set from the stored value and not through cbPowerClick, which would tick the box whenever
    // PowerOnly is on and so lose a StopBattery of false.
    ui->cbOnBatteries->setChecked(AdvSet.PowerOnly && AdvSet.StopBattery);
    ui->cbWakeUp->setChecked(AdvSet.WakeUp);
    ui->cbNetwork->setChecked(AdvSet.NetworkOnly);
    cbLimitClick();
    ShowMinutes(ui->edLimit, ui->cbLimitUnit, LimitDisplay(AdvSet.MinutesLimit));
    SetUnitHint(ui->edInterval, ui->cbRepUnit->currentText());
    SetUnitHint(ui->edDuration, ui->cbDurUnit->currentText());
    SetUnitHint(ui->edLimit, ui->cbLimitUnit->currentText());

    if (ShowModal() != mrOk)
        return false;

    AdvSet.UseEndDate = ui->cbExpire->isChecked();
    if (AdvSet.UseEndDate) {
        const QTime t = ui->tpTime->time();
        // Rebuilt from hours and minutes, so 18:30:45 is stored as 18:30:00. Without an expiry
        // EndDate keeps its former value.
        AdvSet.EndDate = QDateTime(ui->dpDate->date(), QTime(t.hour(), t.minute()));
    }
    AdvSet.MinutesInterval =
        RepetitionMinutes(ui->cbRepUnit->currentIndex(), static_cast<int>(ui->edInterval->GetValue()));
    AdvSet.RepeatTask = ui->cbRepeat->isChecked();
    AdvSet.MinutesDuration =
        RepetitionMinutes(ui->cbDurUnit->currentIndex(), static_cast<int>(ui->edDuration->GetValue()));
    AdvSet.StopEndDuration = ui->cbStopAtEnd->isChecked();
    AdvSet.MinutesLimit = LimitMinutes(ui->cbLimitUnit->currentIndex(), static_cast<int>(ui->edLimit->GetValue()));
    AdvSet.UseLimit = ui->cbLimit->isChecked();
    AdvSet.ReRun = ui->cbReRun->isChecked();
    AdvSet.PowerOnly = ui->cbPower->isChecked();
    AdvSet.StopBattery = ui->cbOnBatteries->isChecked();
    AdvSet.WakeUp = ui->cbWakeUp->isChecked();
    AdvSet.NetworkOnly = ui->cbNetwork->isChecked();
    return true;
}

void TAdvancedScheduleDialog::cbExpireClick()
{
    ui->dpDate->setEnabled(ui->cbExpire->isChecked());
    ui->tpTime->setEnabled(ui->cbExpire->isChecked());
}

void TAdvancedScheduleDialog::cbRepeatClick()
{
    // Check boxes on this panel are greyed too, so cbRepeat itself must not be a direct child of
    // it, or it could not be ticked again.
    EnableChildren(ui->pnRepeat, ui->cbRepeat->isChecked(), false);
}

void TAdvancedScheduleDialog::cbLimitClick()
{
    EnableChildren(ui->pnLimit, ui->cbLimit->isChecked(), true);
}

void TAdvancedScheduleDialog::cbPowerClick()
{
    ui->cbOnBatteries->setEnabled(ui->cbPower->isChecked());
    // Clearing the box together with cbPower keeps a greyed tick from being saved as StopBattery.
    ui->cbOnBatteries->setChecked(ui->cbPower->isChecked());
}

void TAdvancedScheduleDialog::cbRepUnitChange(int Index)
{
    // The number entered before is replaced, not converted: 90 minutes switched to hours becomes
    // 1.
    if (Index == auMinutes)
        SetUnitRange(ui->edInterval, ui->udInterval, 1439, 30, 10);
    else
        SetUnitRange(ui->edInterval, ui->udInterval, 167, 1, 1);
    SetUnitHint(ui->edInterval, ui->cbRepUnit->currentText());
}

void TAdvancedScheduleDialog::cbDurUnitCloseUp(int Index)
{
    if (Index == auMinutes)
        SetUnitRange(ui->edDuration, ui->udDuration, 1439, 30, 10);
    else
        SetUnitRange(ui->edDuration, ui->udDuration, 167, 1, 1);
    SetUnitHint(ui->edDuration, ui->cbDurUnit->currentText());
}

void TAdvancedScheduleDialog::cbLimitUnitChange(int Index)
{
    switch (Index) {
    case alDays: SetUnitRange(ui->edLimit, ui->udLimit, 3650, 3, 1); break;
    case alHours: SetUnitRange(ui->edLimit, ui->udLimit, 167, 6, 1); break;
    default: SetUnitRange(ui->edLimit, ui->udLimit, 1439, 30, 10); break;
    }
    SetUnitHint(ui->edLimit, ui->cbLimitUnit->currentText());
}

bool EditAdvancedSettings(TAdvancedSettings &AdvSet)
{
    // AdvSet is captured by reference, so Execute writes straight into the caller's structure.
    return RunUnitForm(AdvancedScheduleDialog, [&](TAdvancedScheduleDialog &d) { return d.Execute(AdvSet); });
}
