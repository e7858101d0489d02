#pragma once
// "Select Scheduled Task": the tasks of the scheduler's current folder whose
// action runs a given program, with the properties of the selected one; the
// user enables or disables, runs or stops and deletes tasks here and picks
// the task (and trigger) to edit. While the dialog is open a one-second
// timer follows the tasks' states, so a change made through another
// connection (the runner, another program) shows without a folder refresh.

#include "schedule/WinTask.h"
#include "ui/KarvelDialog.h"

#include <QString>
#include <memory>
#include <vector>

namespace Ui {
class TSelectSchedTaskDialog;
}
class QTimer;
class QTreeWidgetItem;
class TSVGIconImageCollection;

class TSelectSchedTaskDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TSelectSchedTaskDialog(QWidget *parent = nullptr);
    ~TSelectSchedTaskDialog() override;

    // mrOk: edit ATaskIndex (folder index) and trigger ATrgIndex (0 none
    // selected, -1 the task has none); mrYes: a task was deleted or none is
    // selected; mrNo: no task of the program, nothing shown; mrCancel:
    // closed without choice (ATaskIndex still the shown task).
    TModalResult Execute(const QString &ATitle, TWinTaskScheduler *ATaskSchedule, const QString &AFilter,
                         int &ATaskIndex, int &ATrgIndex);

    // Fills the list (with Refresh the folder is read again): the number of items.
    int FillList(bool Refresh);
    // The timer's work: fills the list again when a state changed; a task
    // gone meanwhile makes it refill with a refresh.
    void tmUpdateTimer();
    int SelectedTaskIndex = -1;
    bool Changed = false;

    void FormShow() override;

public slots:
    void lvTasksSelectItem();
    void lvTasksDblClick();
    void lvTasksColumnClick(int Column);
    void tsStatusClick();
    void btRunClick();
    void btDeleteClick();
    void btEditClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ShowDetails();
    void UpdateRunButton(TWinTaskStatus Status);
    void SortItems();
    TWinTaskFolder *Folder() const;

    std::unique_ptr<Ui::TSelectSchedTaskDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    QTimer *tmUpdate = nullptr;
    QString FFilter;
    TWinTaskScheduler *FWinTask = nullptr;
    std::vector<TWinTaskStatus> LastStatus;
    int FSortTag = 0;   // low 4 bits the column, 0x10 descending
};

// Creates the dialog when no instance exists, runs Execute, frees it.
TModalResult SelectSchedTask(const QString &ATitle, TWinTaskScheduler *ATaskSchedule, const QString &AFilter,
                             int &ATaskIndex, int &ATrgIndex);

extern TSelectSchedTaskDialog *SelectSchedTaskDialog;
