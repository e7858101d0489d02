#pragma once
// Mailkeep's main window "Backup and restore Thunderbird mail data": the
// widgets and their handlers only. State, settings and the roads live in
// TMailkeepRun, which the window shows and drives.

#include "mailkeep/MkRun.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TMainForm;
}
class TTaskScheduleDialog;
class TWinTaskScheduler;
class QListWidget;

namespace mailkeep {

class TMainForm : public QWidget
{
    Q_OBJECT
public:
    explicit TMainForm(TMailkeepRun &ARun, QWidget *parent = nullptr);
    ~TMainForm() override;

    // What the window does before it is shown: requirements, the profile,
    // a first destination. False: the program ends without the window.
    bool FormShow();

    // The scheduled-task wizard, connected to the scheduler (the window
    // asks it for this profile's task).
    TTaskScheduleDialog *TaskWizard() const { return Wizard.get(); }

    // Controls -> task settings, and back.
    void ControlsToTask();
    void TaskToControls();

public slots:
    void leBackupDirChange();
    void bbSelectDirClick();
    void bbVolumeClick();
    void bbPlaceholderClick();
    void bbSelectProfileClick();
    void bbShowFilesClick();
    void bbBackupClick();
    void bbRestoreClick();
    void bbMoveClick();
    void bbWinTaskClick();
    void bbBackupShortcutClick();
    void bbShowLogClick();
    void cbMailClick();
    void bbMailClick();
    void gbEncryptClick();
    void cbFixPwdClick();
    void bbCryptPwdClick();
    void cbSyncClick();
    void SetChanged();
    void cbxStatusChange();
    void bbExclFilesClick();
    void bbExclTypesClick();
    void bbInfoClick();
    void bbHelpClick();
    void bbQuitClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ShowProfile();
    // F11: the focused control's hint, its radio group's caption or its label.
    QString FocusHint() const;
    bool EditMail();
    void EditFilterList(QString &List, const QString &Title, QListWidget *Box);
    // The task file saved with the window's settings; false when reported.
    bool SaveTaskFromWindow(bool Unattended);
    // A task file name and a destination (the missing destination reported).
    bool HasTaskAndDestination();
    // The destination expanded and created; false when reported.
    bool PrepareDestination();

    std::unique_ptr<Ui::TMainForm> ui;
    TMailkeepRun &run;
    std::unique_ptr<TWinTaskScheduler> TaskScheduler;
    uint32_t TaskSchedStatus = 0;
    std::unique_ptr<TTaskScheduleDialog> Wizard;
};

} // namespace mailkeep
