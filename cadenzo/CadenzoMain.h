#pragma once
// Cadenzo's window "Configure backup schedules": the schedule list and its
// editor, the buttons for the scheduled task and the desktop shortcut of a
// schedule. The window holds widgets only; TCadenzoMainState keeps the state
// and does the work, so that the unattended start (CheckSchedule) runs the
// same way with or without a display.

#include "cadenzo/CadenzoMainState.h"

#include <QStringList>
#include <QWidget>
#include <memory>

namespace Ui {
class THauptForm;
}
class TSVGIconImageCollection;

class THauptForm : public QWidget
{
    Q_OBJECT
public:
    // Creates the window with the program's arguments (FormCreate): the
    // start, the scheduler connection, the settings file and the window's
    // place. Wizard is the scheduled-task wizard (not owned); null: the
    // program-wide wizard (TCadenzoWizard).
    explicit THauptForm(const QStringList &Args, TCadenzoTaskWizard *Wizard = nullptr, QWidget *parent = nullptr);
    ~THauptForm() override;

    // True: the named schedule's step ran or was reported, and the program
    // ends without showing the window.
    bool CheckSchedule();

    TCadenzoMainState &State() { return FState; }
    QString ProgVersName;
    QString ProgVersDate;

    // The list rebuilt with Row selected (the last one when fewer); an
    // empty list clears the editor.
    void UpdateScheduleList(int Row);
    void ShowSchedule(int Index);
    void ResetEdit();
    // The editor's values.
    TSchedEdit EditValues() const;
    // The selected row; -1 none.
    int SelectedIndex() const;

public slots:
    void lvSchedulesClick();
    void lvSchedulesDblClick();
    void edStepsChange();
    void cbWeekDayCloseUp(int Index);
    void btnSelTaskClick();
    void bbEditClick();
    void btnResetClick();
    void btnAddClick();
    void btnReplaceClick();
    void btnRemoveClick();
    void btnCreateTaskClick();
    void btnShowTasksClick();
    void btnShortcutClick();
    void bbHelpClick();
    void btInfoClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    // Moves the focus as CheckSettings' result asks.
    void FocusForCheck(int Result);
    QString HintOfFocus() const;

    std::unique_ptr<Ui::THauptForm> ui;
    TCadenzoMainState FState;
    std::unique_ptr<TCadenzoTaskWizard> FOwnWizard;
    TCadenzoTaskWizard *FWizard = nullptr;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    bool FShown = false;
};

// The desktop-shortcut dialog with the run-as choice as a Boolean: RunAs
// goes in as 0 or 1 (so the run-as box is offered) and is set from the
// returned state when the dialog was confirmed.
bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks,
                         QString &Shortcut, QString &Description, QString &Options, bool &RunAs, int &AutoTask);
// The same without automatic tasks.
bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, QString &Shortcut, QString &Description,
                         QString &Options, bool &RunAs);
