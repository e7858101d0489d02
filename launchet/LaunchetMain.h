#pragma once
// Launchet's main window: one task group at a time, its account and
// password choice, the status-window mode, the options for the main backup
// program, the parallel mode with its start delay, the log folder and the
// tickable list of task files; and the buttons that start a group, edit a
// task, start an application, and create a scheduled task or a desktop
// shortcut that runs groups unattended.
//
// The window holds widgets only: the groups, the settings file, the runner
// and the unattended run live in TLaunchetRun, which exists before the
// window and without it (an unattended run never creates the window).
// While a group runs, every control that edits or starts groups is
// disabled, so the running group and its processes cannot be changed under
// the runner.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class TSVGIconImageCollection;
class TTaskScheduleDialog;
class TWinTaskScheduler;
namespace Ui {
class TMainForm;
}

namespace launchet {

class TAppDialog;
class TLaunchetRun;
class TTaskProperties;

class TMainForm : public QWidget
{
    Q_OBJECT
public:
    // Connects to the scheduler; Run must outlive the window.
    explicit TMainForm(TLaunchetRun &Run, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Makes the group at Index current and shows it (nothing for Index < 0).
    void ShowGroup(int Index);
    // Copies the controls into the current group.
    void StoreGroup();
    // "Delay between tasks" only with parallel processing; ticked when the
    // delay is above 0.
    void UpdateDelayControls();
    // Enables editing and starting unless a run is going on.
    void UpdateRunState();

    // The options a scheduled task or a shortcut starts Launchet with:
    // "/ini:<folder>/" when the window was started with an absolute "ini",
    // then "/logmode:1".
    QString UnattendedOptions() const;

    // Seams (tests replace them). The open dialog for task files (title,
    // start folder; true with the chosen files). The scheduled-task wizard:
    // Index -1 creates the task Name with Options, 0 lets the user choose
    // among Launchet's tasks; Retry on the calls after mrRetry keeps what
    // the user entered; returns the wizard's modal result (mrRetry: call
    // again, mrNo: Launchet has no task yet).
    std::function<bool(const QString &Title, const QString &Dir, QStringList &Files)> SelectTaskFiles;
    std::function<int(int Index, const QString &Name, const QString &Options, bool Retry)> TaskWizard;

    // The scheduler connection and its result (negative: failed).
    std::unique_ptr<TWinTaskScheduler> TaskScheduler;
    uint32_t TaskSchedStatus = 0;

    TAppDialog *AppDlg() const { return FAppDialog.get(); }

public slots:
    void cbTasksCloseUp();
    void bbAddGroupClick();
    void bbEditGroupsClick();
    void rbPwdPromptClick();
    void rbPwdFixedClick();
    void btnUserPwdClick();
    void rgStatusClick();
    void cbDelayClick();
    void cbParallelClick();
    void bbLogDirClick();
    void bbAddTaskClick();
    void bbRemoveTaskClick();
    void bbTaskUpClick();
    void bbTaskDownClick();
    void bbEditTaskClick();
    void bbStartClick();
    void bbAppClick();
    void bbScheduleClick();
    void bbEditScheduleClick();
    void bbShortcutClick();
    void bbInfoClick();
    void bbHelpClick();
    void bbShowLogClick();
    void bbLaunchetLogClick();
    void cbMailClick();
    void bbMailClick();

    // The hint F11 shows for the focused control: a choice's group caption;
    // for an edit with a label its hint, else the label; for another edit
    // its placeholder, else its hint; for the rest its hint.
    QString HintText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void FormClose();
    TTaskProperties *CurrentGroup() const;
    void RefreshGroupList();
    bool AskNewPassword();
    void MoveTask(int Delta);
    bool HaveScheduler();
    void SetBusy(bool Busy);
    void UpdateLogButton();

    TLaunchetRun &FRun;
    std::unique_ptr<Ui::TMainForm> ui;
    std::unique_ptr<TAppDialog> FAppDialog;
    std::unique_ptr<TTaskScheduleDialog> FTaskDialog;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    // The fixed password of the group shown.
    QString UserPwd;
    bool FShown = false;
    bool FBusy = false;
};

} // namespace launchet
