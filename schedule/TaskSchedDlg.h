#pragma once
// "Scheduled Task Wizard": creates and edits the scheduled task that starts
// the calling program (Mailkeep, Launchet, Cadenzo). Each program creates one
// wizard at start-up, hands it its scheduler connection (InitTaskScheduler)
// and calls Execute from its "scheduled task" button:
//
//     int r;
//     do r = TaskScheduleDialog->Execute(index, paMailkeep, QString(), profile, options, false);
//     while (r == 4);
//
// Execute results: 1 registered, 2 cancelled or failed, 4 retry (a wrong
// user name or password: the caller calls Execute again), 6 the task list
// changed or nothing was chosen, 7 no task of this program (Launchet).
//
// The form reads and writes its controls, AdvSet, ActErr and wut; it touches
// a task only inside Execute and DeleteTrigger (TaskSchedExecute.cpp).

#include "schedule/AdvancedScheduleDlg.h"
#include "schedule/TaskKinds.h"
#include "ui/KarvelDialog.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>

namespace Ui {
class TTaskScheduleDialog;
}
class QComboBox;
class TRangeEdit;
class TNumUpDown;
class TSVGIconImageCollection;
class TWinTaskScheduler;
class TWinTask;

// The wake-up trigger's default event query: the system's resume events.
extern const char *const DefaultWakeUpQuery;

// How seconds show in a number edit with a unit combo (0 hours, 1 minutes,
// 2 seconds): the unit, the edit's maximum and the value.
struct TDelayDisplay
{
    int Unit = 0;
    int Max = 0;
    int Value = 0;
};
TDelayDisplay DelayDisplay(uint32_t Seconds);
// The seconds a value stands for in a unit.
uint32_t DelaySeconds(int Unit, int Value);

// The page of pcSteps that a kind of rgCycle shows.
int StepPageOfCycle(int Cycle);

class TTaskScheduleDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TTaskScheduleDialog(QWidget *parent = nullptr);
    ~TTaskScheduleDialog() override;

    // Not owned; null until InitTaskScheduler.
    TWinTaskScheduler *TaskSchedule = nullptr;
    // The first page ("Settings") is shown.
    bool ShowProgPage = true;

    void InitTaskScheduler(TWinTaskScheduler *ATaskSchedule) { TaskSchedule = ATaskSchedule; }
    bool IsAvailable() const { return TaskSchedule != nullptr; }

    // The names of the root folder's tasks that start a program whose path
    // ends with AFilter; each entry's 0-based folder index in Indexes.
    int GetActiveTasks(const QString &AFilter, QStringList &AList, QList<int> *Indexes = nullptr);
    // Status, last and next run time of the 1-based task AIndex; empty out of range.
    QString GetStatus(int AIndex);
    void RunTask(int AIndex);
    void DeleteTask(int AIndex);
    int GetUserTask(TKvAction AKvAction, const QString &UserId);

    // AIndex: -1 new task, -2 new task from the XML file ATask, 0 pick one
    // of this program's tasks, k > 0 the registered task k (1-based).
    // ATaskNr: the task's 0-based folder index; ATrgNr: the trigger's index.
    int Execute(int AIndex, int ATrgIndex, TKvAction AKvAction, const QString &APath, const QString &ATask,
                const QString &AOptions, int &ATaskNr, int &ATrgNr, bool Retry);
    int Execute(int AIndex, TKvAction AKvAction, const QString &APath, const QString &ATask, const QString &AOptions,
                int &ATaskNr, int &ATrgNr, bool Retry);
    int Execute(int AIndex, TKvAction AKvAction, const QString &APath, const QString &ATask, const QString &AOptions,
                bool Retry);
    // Removes trigger ATrgIndex of the 1-based task AIndex and registers the
    // task again: 1 done, 2 cancelled or failed, 4 wrong password.
    int DeleteTrigger(int AIndex, int ATrgIndex);

    // Helpers of Execute.
    void SetWizardCaptions();
    void ShowSchedulePage();
    void SetScheduleDefaults(const QDateTime &Start);
    void UpdateUserControls();
    void UpdateWaitControls();
    void SetRandomDelayEnabled(bool On);
    void SetDelayEnabled(bool On);
    void SetEventTimeEnabled(bool On);
    void ShowDelaySeconds(uint32_t Seconds, TRangeEdit *Edit, QComboBox *UnitCombo);
    uint32_t GetDelaySeconds(bool Enabled, TRangeEdit *Edit, QComboBox *UnitCombo) const;
    void SetTaskOptions(const QString &Options);
    QString GetTaskOptions(bool IncludeIni) const;
    QString GetTaskFileFilter() const;

    TKvAction KvAction() const { return FKvAction; }
    TAdvancedSettings AdvSet;
    int ActErr = 0;
    QString wut;

    QString HintText() const override;
    void FormShow() override;

public slots:
    void btnNextClick();
    void btnBackClick();
    void rgCycleClick();
    void OptionsClick();
    void cbxPromptCloseUp();
    void bbErrorActionClick();
    void btAdvancedClick();
    void btEventEditClick();
    void btEventResetClick();
    void btWorkDirClick();
    void btnTaskClick();
    void DateChange(const QDate &Date);
    void TimeChange(const QTime &Time);
    void MonthClick();
    void WeekdayClick();
    void rbDaysClick();
    void rbMonthClick();
    void cbRandomClick();
    void cbDelayClick();
    void cbActivateClick();
    void UserClick();
    void cbRndUnitChange();
    void cbDelUnitChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TTaskScheduleRun;
    // The options of the controls (TaskKinds.h) and back.
    TTaskOptions ControlOptions() const;
    void ShowOptions(const TTaskOptions &Options);
    void SetDelayControls(bool On, QWidget *Check, TRangeEdit *Edit, TNumUpDown *UpDown, QComboBox *Unit);
    void UnitChange(TRangeEdit *Edit, QComboBox *Unit, TNumUpDown *UpDown);
    void SetNextCaption(bool Done);
    void SetAllDates(const QDate &Date);
    void SetAllTimes(const QTime &Time);
    QDateTime StartOf(int Page) const;
    bool CheckTaskFiles();

    std::unique_ptr<Ui::TTaskScheduleDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    TKvAction FKvAction = paBackup;
    QString FPath;
    QString ActionText;
    bool FSettingDates = false;
    // The note that tasks fire only while the user's systemd manager runs
    // was shown (once per program run).
    bool FFireNoteShown = false;
};

// The program's one wizard (created at start-up by the main window).
extern TTaskScheduleDialog *TaskScheduleDialog;
