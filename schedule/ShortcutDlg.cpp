/*
 * Turns a command line into dialog settings and back. Execute resets the controls, has the line
 * parsed into them item by item, shows the dialog and, once confirmed, writes a new line from the
 * selected groups and BuildShortcutOptions. The error mask and the ini path cannot be edited here
 * and pass through in fields. Since the line is rebuilt rather than patched, items the parser does
 * not recognise are lost.
 */
#include "schedule/ShortcutDlg.h"

#include "foundation/BuConsts.h"
#include "foundation/DelimitedText.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "product/KvUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/StarterUtils.h"
#include "ui/StatWind.h"
#include "ui/FormRun.h"
#include "ui/ZuButtons.h"
#include "ui_ShortcutDlg.h"

#include <QListWidget>

TShortcutDialog *ShortcutDialog = nullptr;

bool ShortcutActionTakesTerm(int Action)
{
    return Action == saLogoff || Action == saShutdown || Action == saRestart;
}

namespace {

QString Tr(const char *Text)
{
    return DGetText(DialogsTextDomain, Text);
}

bool IsOptionItem(const QString &Item)
{
    return Item.startsWith(QLatin1Char('/')) || Item.startsWith(QLatin1Char('-'));
}

// A number option's value; Default when it is no number.
int OptionNumber(const QString &Value, int Default)
{
    bool ok = false;
    // The whole text must be a number that fits an int: " 12 " gives 12, while "5x" or an empty
    // text gives Default.
    const int n = Value.trimmed().toInt(&ok);
    return ok ? n : Default;
}

} // namespace

TShortcutDialog::TShortcutDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TShortcutDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    FitClientToButton(ui->CancelBtn, 5);
}

TShortcutDialog::~TShortcutDialog() = default;

// The item read is cut off the front of S. Several options can set the same control, and the last
// one wins: "/prompt /end:logoff" leaves saLogoff selected.
void TShortcutDialog::ParseShortcutOption(QString &S)
{
    const QString item = ReadNextQuotedItem(S, QLatin1Char(' '), QLatin1Char('"'));
    if (item.isEmpty())
        return;
    // Anything that is not an option is a group name, matched ignoring case. A name that is not in
    // the list selects nothing and so disappears from the new line.
    if (!IsOptionItem(item)) {
        for (int i = 0; i < ui->lbConfigs->count(); ++i) {
            QListWidgetItem *entry = ui->lbConfigs->item(i);
            if (entry->text().compare(item, Qt::CaseInsensitive) == 0) {
                entry->setSelected(true);
                break;
            }
        }
        return;
    }
    QString opt = item.mid(1);
    // Each test below assigns the whole option to value again, so that it does not depend on what
    // an earlier, failed ReadOptionValue left there.
    QString value = opt;
    if (MatchesOption(opt, QStringLiteral("prompt"))) {
        ui->rgAction->SetItemIndex(saPrompt);
    } else if (ReadOptionValue(value = opt, QStringLiteral("suspend"))) {
        // An unknown value leaves the action as it was; the same holds for "end" below.
        if (value.compare(QLatin1String("standby"), Qt::CaseInsensitive) == 0)
            ui->rgAction->SetItemIndex(saStandby);
        else if (value.compare(QLatin1String("hibernate"), Qt::CaseInsensitive) == 0)
            ui->rgAction->SetItemIndex(saHibernate);
    } else if (ReadOptionValue(value = opt, QStringLiteral("end"))) {
        if (value.compare(QLatin1String("logoff"), Qt::CaseInsensitive) == 0)
            ui->rgAction->SetItemIndex(saLogoff);
        else if (value.compare(QLatin1String("restart"), Qt::CaseInsensitive) == 0)
            ui->rgAction->SetItemIndex(saRestart);
        else if (value.compare(QLatin1String("poweroff"), Qt::CaseInsensitive) == 0
                 || value.compare(QLatin1String("shutdown"), Qt::CaseInsensitive) == 0)
            ui->rgAction->SetItemIndex(saShutdown);
    } else if (ReadOptionValue(value = opt, QStringLiteral("erractions"))) {
        // An unreadable mask becomes 0, and BuildShortcutOptions then leaves the option out.
        FActErr = OptionNumber(value, 0);
    } else if (MatchesOption(opt, QStringLiteral("term"))) {
        ui->cbTerm->setChecked(true);
    } else if (MatchesOption(opt, QStringLiteral("lockscreen"))) {
        // Parsing runs before the dialog is shown, when isVisible would be false for every
        // control. isHidden tells whether Execute has hidden this box; if so, the option is
        // dropped.
        if (!ui->cbLockScreen->isHidden())
            ui->cbLockScreen->setChecked(true);
    } else if (ReadOptionValue(value = opt, QStringLiteral("ini"))) {
        FIniPath = value;
    } else if (ReadOptionValue(value = opt, QStringLiteral("logmode"))) {
        // Any number but 0 checks the box, and it is written back as 1: "logmode:3" becomes
        // "logmode:1". Text that is no number counts as 1.
        ui->cbWritelog->setChecked(OptionNumber(value, 1) != 0);
    } else if (MatchesOption(opt, QStringLiteral("logmode"))) {
        ui->cbWritelog->setChecked(true);
    }
}

void TShortcutDialog::ParseShortcutOptions(QString S)
{
    // The loop ends only because each call takes something off S. S is a copy, so the caller's
    // line stays whole.
    while (!S.trimmed().isEmpty())
        ParseShortcutOption(S);
}

// Restart with cbTerm checked and a mask of 5 gives /force, /end:restart, /term and /erractions:5,
// in this order.
QString TShortcutDialog::BuildShortcutOptions() const
{
    QString s = QStringLiteral("/force");
    if (!FIniPath.isEmpty())
        s += MakeOptionValue(QStringLiteral("ini"), FIniPath);
    if (ui->cbWritelog->isChecked())
        s += MakeOptionNumber(QStringLiteral("logmode"), 1);
    if (ui->cbLockScreen->isChecked())
        s += MakeOption(QStringLiteral("lockscreen"));
    const int action = ui->rgAction->ItemIndex();
    switch (action) {
    case saPrompt: s += MakeOption(QStringLiteral("prompt")); break;
    case saStandby: s += MakeOption(QStringLiteral("suspend")) + QStringLiteral(":standby"); break;
    case saHibernate: s += MakeOption(QStringLiteral("suspend")) + QStringLiteral(":hibernate"); break;
    case saLogoff: s += MakeOption(QStringLiteral("end")) + QStringLiteral(":logoff"); break;
    case saShutdown: s += MakeOption(QStringLiteral("end")) + QStringLiteral(":shutdown"); break;
    case saRestart: s += MakeOption(QStringLiteral("end")) + QStringLiteral(":restart"); break;
    default: break;
    }
    if (ShortcutActionTakesTerm(action) && ui->cbTerm->isChecked())
        s += MakeOption(QStringLiteral("term"));
    // A mask of 0 needs no option, as Execute starts from 0 before parsing.
    if (FActErr > 0)
        s += MakeOptionNumber(QStringLiteral("erractions"), FActErr);
    return s;
}

bool TShortcutDialog::Execute(const QString &ATitle, const QString &ACaption, bool AShowLock,
                              const QString &ConfigList, QString &AName, QString &CmdLine, const QString &APrompt)
{
    setWindowTitle(ATitle);
    ui->OKBtn->setText(APrompt.isEmpty() ? Tr("OK") : APrompt);
    // Without a label there is no name to ask for.
    ui->lbName->setText(ACaption);
    ui->lbName->setVisible(!ACaption.isEmpty());
    ui->edName->setVisible(!ACaption.isEmpty());
    ui->edName->setText(AName);

    // The parser selects entries of this list and asks whether cbLockScreen is hidden, so the
    // list, the defaults and that box's visibility must all be set before ParseShortcutOptions
    // runs.
    ui->lbConfigs->clear();
    ui->lbConfigs->addItems(SetCommaText(ConfigList));
    ui->rgAction->SetItemIndex(saNone);
    FActErr = 0;
    FIniPath.clear();
    ui->cbWritelog->setChecked(false);
    ui->cbTerm->setChecked(false);
    ui->cbLockScreen->setVisible(AShowLock);
    ui->cbLockScreen->setChecked(false);
    ParseShortcutOptions(CmdLine);

    // The default path is only displayed. FIniPath stays empty, so no ini option is added to the
    // line.
    const QString path = FIniPath.isEmpty() ? KvIniPath : FIniPath;
    ui->lbIniPath->setText(MinimizeName(path, ui->lbIniPath->fontMetrics(), ui->lbConfigs->width()));
    ui->lbIniPath->setToolTip(path);
    // Applies the rule for cbTerm to what was just parsed: a "/term" without an "/end" action is
    // unchecked again.
    rgActionClick();

    if (ShowModal() != mrOk)
        return false;
    AName = ui->edName->text();
    QString groups;
    for (int i = 0; i < ui->lbConfigs->count(); ++i) {
        // Each group ends with a blank, which also separates the last one from the options: Docs
        // and My Files give Docs "My Files" /force.
        if (ui->lbConfigs->item(i)->isSelected())
            groups += QuoteIfNeeded(ui->lbConfigs->item(i)->text(), QStringLiteral(" ")) + QLatin1Char(' ');
    }
    CmdLine = groups + BuildShortcutOptions();
    return true;
}

void TShortcutDialog::rgActionClick()
{
    // "/term" is written only behind "/end", so it is offered only there.
    const bool term = ShortcutActionTakesTerm(ui->rgAction->ItemIndex());
    ui->cbTerm->setEnabled(term);
    if (!term)
        ui->cbTerm->setChecked(false);
}

// Checks the input before the dialog closes. Setting the result to mrNone keeps it open, and the
// focus moves to the control that needs attention.
void TShortcutDialog::OKBtnClick()
{
    if (ui->lbConfigs->selectedItems().isEmpty()) {
        SetModalResult(mrNone);
        ErrorDialog(Tr("Please select at least one backup group!"));
        ui->lbConfigs->setFocus();
        return;
    }
    // Without a name field the selected groups are all there is to check.
    if (ui->edName->isHidden())
        return;
    const QString name = ui->edName->text();
    QString error;
    // Tested first because an empty name gets a message of its own, not the one about invalid
    // characters.
    if (name.isEmpty())
        error = Tr("Please specify a name for this task!");
    else if (!IsValidFileName(name))
        error = TryFormat(Tr("\"%s\" contains invalid characters (%s)!"),
                          {name, QStringLiteral("* ? < > : \" / \\ |")});
    if (!error.isEmpty()) {
        SetModalResult(mrNone);
        // The list of invalid characters holds "|", which the message window
        // would take as the end of a caption: an empty caption comes first.
        ErrorDialog(QLatin1Char('|') + error);
        ui->edName->setFocus();
    }
}

bool EditShortcut(const QString &ATitle, const QString &ACaption, bool AShowLock, const QString &ConfigList,
                  QString &AName, QString &CmdLine, const QString &APrompt)
{
    return RunUnitForm(ShortcutDialog, [&](TShortcutDialog &d) {
        return d.Execute(ATitle, ACaption, AShowLock, ConfigList, AName, CmdLine, APrompt);
    });
}
