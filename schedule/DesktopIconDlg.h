#pragma once
// The desktop shortcut that starts backups unattended: its name and
// description, the tasks it runs (shown, not edited), an optional automatic
// task, the status window of the main backup program, the end action and the
// errors that suppress it, parallel processing and running as administrator.
// The dialog reads the option string of the started command line into its
// controls and builds a new one from them; options it does not show pass
// through unchanged behind its own.

#include "ui/KarvelDialog.h"

#include <QString>
#include <memory>

namespace Ui {
class TDesktopIconDialog;
}
class TSVGIconImageCollection;
class QRadioButton;

class TDesktopIconDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TDesktopIconDialog(QWidget *parent = nullptr);
    ~TDesktopIconDialog() override;

    // ATasks the tasks (blank-separated, quoted where needed), AAutoTasks
    // the automatic tasks as comma text of "number: name" (empty: none
    // offered), RunAsStat -1 hides "Run as administrator". True when
    // confirmed; then Shortcut, Description, Options, AutoTask (-1 none)
    // and, when the run-as box was shown, RunAsStat (1 checked, 0 not).
    bool Execute(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks, QString &Shortcut,
                 QString &Description, QString &Options, int &RunAsStat, int &AutoTask);

    // F11: a labelled edit without a hint gives its label's text.
    QString HintText() const override;

    int AutoTaskNr = -1;  // the chosen automatic task; -1 none
    int ActErr = 0;       // error-action mask; 0 none

public slots:
    void btAutoTaskClick();
    void cbAutoTaskCloseUp(int Index);
    void rbActionClick();
    void bbErrorActionClick();
    void cbParallelClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ShowTasks(bool AutoTasks);
    void ReadOptions(const QString &Options);
    QRadioButton *CheckedAction() const;

    std::unique_ptr<Ui::TDesktopIconDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    QString FOpt;   // incoming options the dialog does not show
    QString FTask;  // the tasks as given
    QString FAct;   // caption of the chosen end action
    QString FDesc;  // the description as given
};

// The dialog while EditDesktopShortcut shows it.
extern TDesktopIconDialog *DesktopIconDialog;

// Each creates the dialog for the call, runs Execute and frees it again.
bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks,
                         QString &Shortcut, QString &Description, QString &Options, int &RunAsStat, int &AutoTask);
// Without automatic tasks and without "Run as administrator".
bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, QString &Shortcut, QString &Description,
                         QString &Options);
