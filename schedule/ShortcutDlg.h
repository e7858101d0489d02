#pragma once
// "Create Desktop shortcut": Launchet's command line for a desktop shortcut
// or a scheduled task, i.e. the backup groups to run and Launchet's own
// unattended options.
//
// The command line it writes: the selected groups (quoted when they hold a
// blank), each followed by a blank, then "/force" and, when set and in this
// order, /ini:<path>, /logmode:1, /lockscreen, /prompt, /suspend:standby or
// /suspend:hibernate, /end:logoff, /end:shutdown or /end:restart followed by
// /term, /erractions:<mask>.

#include "ui/KarvelDialog.h"

#include <QString>
#include <memory>

namespace Ui {
class TShortcutDialog;
}
class TSVGIconImageCollection;

// Items of "Action after backups".
enum TShortcutAction { saNone, saPrompt, saStandby, saHibernate, saLogoff, saShutdown, saRestart };

// Whether "Terminate all running programs" applies to an action: only the
// actions written as /end take /term with them.
bool ShortcutActionTakesTerm(int Action);

class TShortcutDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TShortcutDialog(QWidget *parent = nullptr);
    ~TShortcutDialog() override;

    // ATitle the caption, ACaption the name field's label (empty: no name
    // field), AShowLock shows "Lock screen during backup", ConfigList the
    // groups as comma text, APrompt the OK button's caption (empty: "OK").
    // True when confirmed; AName is then the name and CmdLine the new
    // command line.
    bool Execute(const QString &ATitle, const QString &ACaption, bool AShowLock, const QString &ConfigList,
                 QString &AName, QString &CmdLine, const QString &APrompt);

    // Takes one item off the command line S and shows it in the controls.
    void ParseShortcutOption(QString &S);
    // Shows every item of S.
    void ParseShortcutOptions(QString S);
    // The options part of the command line, from "/force" on.
    QString BuildShortcutOptions() const;

public slots:
    void rgActionClick();
    void OKBtnClick();

private:
    std::unique_ptr<Ui::TShortcutDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    int FActErr = 0;      // error mask, kept from the command line
    QString FIniPath;     // the option "ini"
};

// The dialog while EditShortcut shows it (Launchet creates it).
extern TShortcutDialog *ShortcutDialog;

// Creates the dialog for the call, runs Execute and frees it again.
bool EditShortcut(const QString &ATitle, const QString &ACaption, bool AShowLock, const QString &ConfigList,
                  QString &AName, QString &CmdLine, const QString &APrompt);
