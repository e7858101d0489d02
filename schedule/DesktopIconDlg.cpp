/*
 * Edits a desktop shortcut that starts backups, above all its option string. Execute sets
 * defaults, lets ReadOptions move the known switches of the incoming string into the controls,
 * shows the dialog and on OK builds a new string from them. Switches ReadOptions does not know are
 * gathered in FOpt and appended at the end. The slots keep AutoTaskNr, ActErr and FAct in step
 * with the user's choices. FTask and FDesc hold the incoming texts, so that dropping an automatic
 * task can bring them back.
 */
#include "schedule/DesktopIconDlg.h"

#include "foundation/BuConsts.h"
#include "foundation/DelimitedText.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "product/KvUtils.h"
#include "schedule/ErrorActionDlg.h"
#include "ui/FormUtils.h"
#include "ui/FormRun.h"
#include "ui/ZuButtons.h"
#include "ui_DesktopIconDlg.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

TDesktopIconDialog *DesktopIconDialog = nullptr;

namespace {

QString Tr(const char *Text)
{
    return DGetText(DialogsTextDomain, Text);
}

// Prompt values of the status-window choices, by index.
const char *const StatusValues[] = {"quiet", "delay", "wait", "error", "silent"};
// The order in which an incoming prompt value is tested.
const int StatusReadOrder[] = {0, 2, 3, 1, 4};

// The end actions: their radio button, option and value.
struct TEndAction
{
    QRadioButton *Ui::TDesktopIconDialog::*Button;
    const char *Option;   // null: none
    const char *Value;
};
// A new row with the option end is read and written through this table alone; one with suspend
// also needs a branch in ReadOptions, which tests those two values by name.
const TEndAction EndActions[] = {
    {&Ui::TDesktopIconDialog::rbNone, nullptr, nullptr},
    {&Ui::TDesktopIconDialog::rbStandby, "suspend", "standby"},
    {&Ui::TDesktopIconDialog::rbHibernate, "suspend", "hibernate"},
    {&Ui::TDesktopIconDialog::rbLogoff, "end", "logoff"},
    {&Ui::TDesktopIconDialog::rbRestart, "end", "restart"},
    {&Ui::TDesktopIconDialog::rbShutdown, "end", "shutdown"},
    {&Ui::TDesktopIconDialog::rbLockdown, "end", "lockdown"},
    {&Ui::TDesktopIconDialog::rbHybrid, "end", "hybrid"},
};

bool MatchesValue(const QString &Value, const char *Word)
{
    // An option given without a value thus selects nothing.
    return !Value.isEmpty() && MatchesOption(Value, QString::fromLatin1(Word));
}

} // namespace

TDesktopIconDialog::TDesktopIconDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TDesktopIconDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    ui->cbAutoTask->hide();
}

TDesktopIconDialog::~TDesktopIconDialog() = default;

QRadioButton *TDesktopIconDialog::CheckedAction() const
{
    for (const TEndAction &a : EndActions) {
        if ((ui.get()->*a.Button)->isChecked())
            return ui.get()->*a.Button;
    }
    return ui->rbNone;
}

void TDesktopIconDialog::ShowTasks(bool AutoTasks)
{
    int count = 0;
    const QString lines = ItemsToLines(FTask, QLatin1Char(' '), QLatin1Char('"'), count);
    if (count > 1) {
        ui->edTasks->setToolTip(QString(lines).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        ui->edTasks->setText(TryFormat(Tr("%u selected tasks"), {count}));
    } else {
        ui->edTasks->setToolTip(QString());
        ui->edTasks->setText(FTask);
    }
    // The two controls are not shown together: the automatic tasks are offered for at most one
    // task, parallel processing for several.
    ui->btAutoTask->setVisible(count <= 1 && AutoTasks);
    ui->cbParallel->setVisible(count > 1);
    // isHidden tells the button's own state; isVisible would still be false before the dialog
    // itself is shown. With a button at x 300 and 30 wide, an edit starting at 100 reaches 329
    // (230 wide) without it and 295 (196 wide) beside it.
    const int right = ui->btAutoTask->isHidden() ? ui->btAutoTask->geometry().right()
                                                  : ui->btAutoTask->x() - 5;
    ui->edTasks->setGeometry(ui->edTasks->x(), ui->edTasks->y(), right - ui->edTasks->x() + 1,
                             ui->edTasks->height());
}

void TDesktopIconDialog::ReadOptions(const QString &Options)
{
    FOpt.clear();
    QString s = Options;
    while (!s.trimmed().isEmpty()) {
        const QString item = ReadNextQuotedItem(s, QLatin1Char(' '), QLatin1Char('"'));
        if (!item.startsWith(QLatin1Char('/')) && !item.startsWith(QLatin1Char('-')))
            continue;
        const QString opt = item.mid(1);
        // ReadOptionValue works on value in place, so each further test starts from a fresh copy
        // of opt.
        QString value = opt;
        if (ReadOptionValue(value, QStringLiteral("end"))) {
            for (const TEndAction &a : EndActions) {
                if (a.Option && qstrcmp(a.Option, "end") == 0 && MatchesValue(value, a.Value)) {
                    (ui.get()->*a.Button)->setChecked(true);
                    break;
                }
            }
        } else if (ReadOptionValue(value = opt, QStringLiteral("suspend"))) {
            if (MatchesValue(value, "standby"))
                ui->rbStandby->setChecked(true);
            else if (MatchesValue(value, "hibernate"))
                ui->rbHibernate->setChecked(true);
        } else if (ReadOptionValue(value = opt, QStringLiteral("prompt"))) {
            for (int index : StatusReadOrder) {
                if (MatchesValue(value, StatusValues[index])) {
                    ui->rgStatus->SetItemIndex(index);
                    break;
                }
            }
        } else if (MatchesOption(opt, QStringLiteral("hide"))) {
            ui->cbSplash->setChecked(true);
        }
        // The dialog writes these three itself: they are read into their
        // controls, so that they are not written twice. Only the whole word
        // counts, so that an abbreviation meant for another option of the
        // main program still passes through.
        else if (opt.compare(QLatin1String("parallel"), Qt::CaseInsensitive) == 0) {
            ui->cbParallel->setChecked(true);
        } else if (opt.compare(QLatin1String("noaction"), Qt::CaseInsensitive) == 0) {
            ui->cbAction->setChecked(false);
        } else if (opt.section(QLatin1Char(':'), 0, 0).compare(QLatin1String("erractions"), Qt::CaseInsensitive) == 0
                   && opt.contains(QLatin1Char(':'))) {
            bool ok = false;
            // All that follows the first colon must be one number: 6 gives mask 6, while 6:1, a
            // word or a negative number gives 0.
            const int mask = opt.section(QLatin1Char(':'), 1).trimmed().toInt(&ok);
            ActErr = ok && mask > 0 ? mask : 0;
        } else {
            // Each entry starts with a blank, so Execute can append FOpt as it is. A switch that
            // came with - goes back with /.
            FOpt += QLatin1Char(' ') + QuoteIfNeeded(QLatin1Char('/') + opt, QStringLiteral(" "));
        }
    }
}

bool TDesktopIconDialog::Execute(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks,
                                 QString &Shortcut, QString &Description, QString &Options, int &RunAsStat,
                                 int &AutoTask)
{
    setWindowTitle(ACaption);
    ui->edShortcut->setText(Shortcut);
    ui->edDescription->setText(Description);
    FTask = ATasks;
    FDesc = Description;
    const bool autoTasks = !AAutoTasks.isEmpty();
    // Needs FTask, and must run before the list is placed below, because it settles the width of
    // edTasks that the list is aligned to.
    ShowTasks(autoTasks);

    QStringList items;
    // cbAutoTaskCloseUp relies on this order: a heading first, then the entry numbered 0, the
    // automatic tasks, and None last.
    items << Tr("Automatic backups") + QLatin1Char(':')
          << QStringLiteral("0: ") + Tr("All \"By request\"");
    items << SetCommaText(AAutoTasks);
    items << Tr("None");
    ui->cbAutoTask->clear();
    ui->cbAutoTask->addItems(items);
    ui->cbAutoTask->setMaxVisibleItems(static_cast<int>(items.size()));
    const int w = qMin(MaxListWidth(items, ui->cbAutoTask->font()) + 10, 201);
    ui->cbAutoTask->setGeometry(ui->edTasks->geometry().right() + 1 - w, ui->edTasks->y(), w,
                                ui->cbAutoTask->height());

    // The defaults must stand before ReadOptions runs, as it acts only on switches it finds.
    // AutoTaskNr also has to be -1 before cbParallelClick reads it.
    AutoTaskNr = -1;
    ActErr = 0;
    FAct.clear();
    ui->rgStatus->SetItemIndex(1);
    ui->rbNone->setChecked(true);
    ui->cbSplash->setChecked(true);
    ui->cbAction->setChecked(true);
    ui->cbAction->show();
    ui->cbParallel->setChecked(false);
    ui->cbRunAs->setVisible(RunAsStat >= 0);
    ui->cbRunAs->setChecked(false);
    ui->bbErrorAction->setEnabled(false);

    ReadOptions(Options);
    // Checking a radio button in code does not emit clicked, so the error button and FAct are
    // brought up to date here.
    if (!ui->rbNone->isChecked())
        rbActionClick();
    cbParallelClick();

    if (ShowModal() != mrOk)
        return false;

    Shortcut = ui->edShortcut->text();
    Description = ui->edDescription->text();
    AutoTask = AutoTaskNr;
    // With nothing selected, an index of -1 becomes 0, quiet; the bounds match the five entries of
    // StatusValues.
    const int status = qBound(0, ui->rgStatus->ItemIndex(), 4);
    QString s = MakeOptionValue(QStringLiteral("prompt"), QString::fromLatin1(StatusValues[status]));
    if (ui->cbParallel->isChecked())
        s += MakeOption(QStringLiteral("parallel"));
    if (ui->cbSplash->isChecked())
        s += MakeOption(QStringLiteral("hide"));
    // With parallel on, cbParallelClick hides cbAction, so its state is not a choice the user can
    // see and is left out.
    if (!ui->cbAction->isChecked() && !ui->cbParallel->isChecked())
        s += MakeOption(QStringLiteral("noaction"));
    // The dialog has closed by now, so isVisible would be false even for a box that was offered.
    // If the box was hidden, RunAsStat stays as passed in.
    if (!ui->cbRunAs->isHidden())
        RunAsStat = ui->cbRunAs->isChecked() ? 1 : 0;
    for (const TEndAction &a : EndActions) {
        if (a.Option && (ui.get()->*a.Button)->isChecked())
            s += MakeOptionValue(QString::fromLatin1(a.Option), QString::fromLatin1(a.Value));
    }
    if (ActErr > 0)
        s += MakeOptionNumber(QStringLiteral("erractions"), ActErr);
    Options = s + FOpt;
    return true;
}

QString TDesktopIconDialog::HintText() const
{
    const QString hint = TKarvelDialog::HintText();
    if (!hint.isEmpty())
        return hint;
    // The label whose buddy is the focused edit supplies its caption without the accelerator mark:
    // &Name gives Name. The label keeps its own text, since text() returns a copy.
    if (const QWidget *edit = qobject_cast<const QLineEdit *>(focusWidget())) {
        for (const QLabel *label : findChildren<QLabel *>()) {
            if (label->buddy() == edit)
                return label->text().remove(QLatin1Char('&'));
        }
    }
    return QString();
}

void TDesktopIconDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowHelpTopic(QStringLiteral("kv-dlink.html"));
        return;
    }
    TKarvelDialog::keyPressEvent(event);
}

void TDesktopIconDialog::btAutoTaskClick()
{
    // No entry is preselected. The list lies over edTasks, hence the raise, and stays up until
    // cbAutoTaskCloseUp hides it.
    ui->cbAutoTask->setCurrentIndex(-1);
    ui->cbAutoTask->show();
    ui->cbAutoTask->raise();
    ui->cbAutoTask->showPopup();
}

void TDesktopIconDialog::cbAutoTaskCloseUp(int Index)
{
    ui->cbAutoTask->hide();
    const int last = ui->cbAutoTask->count() - 1;
    // The heading, None and the -1 of a list closed without a choice fall to the other branch,
    // which restores the tasks and the description as given.
    if (Index > 0 && Index < last) {
        const QString item = ui->cbAutoTask->itemText(Index);
        const int colon = item.indexOf(QLatin1Char(':'));
        const QString rest = colon >= 0 ? item.mid(colon + 1) : item;
        bool ok = false;
        // The entry "3: Letters" gives number 3 and, untranslated, the text "Automatic backup 3:
        // Letters"; number 0 gets the plural wording. An entry without a colon is used whole and
        // counts as number 1, as does an unreadable number.
        int nr = colon >= 0 ? item.left(colon).trimmed().toInt(&ok) : 1;
        if (!ok)
            nr = 1;
        if (nr != 0)
            ui->edTasks->setText(TryFormat(Tr("Automatic backup %u: "), {nr}) + rest.trimmed());
        else
            ui->edTasks->setText(Tr("Automatic backups") + QLatin1Char(':') + rest);
        ui->edDescription->setText(ui->edTasks->text());
        AutoTaskNr = nr;
        ui->cbAction->hide();
    } else {
        AutoTaskNr = -1;
        ui->edTasks->setText(FTask);
        ui->edDescription->setText(FDesc);
        ui->cbAction->show();
    }
}

void TDesktopIconDialog::rbActionClick()
{
    const bool enabled = !ui->rbNone->isChecked();
    ui->bbErrorAction->setEnabled(enabled);
    // The accelerator mark goes, since the caption is put into the tip below and later handed to
    // EditErrorActions.
    FAct = CheckedAction()->text().remove(QLatin1Char('&'));
    ui->bbErrorAction->setToolTip(enabled ? TryFormat(Tr("Disable %s on errors"), {FAct}) : QString());
}

void TDesktopIconDialog::bbErrorActionClick()
{
    if (ui->rbNone->isChecked())
        return;
    // Works on a copy, so ActErr changes only when EditErrorActions returns true.
    int mask = ActErr;
    if (EditErrorActions(BottomRightPos(ui->bbErrorAction), FAct, mask))
        ActErr = mask;
}

void TDesktopIconDialog::cbParallelClick()
{
    // Number 0 already stands for a chosen entry, hence the test for below zero.
    ui->cbAction->setVisible(!ui->cbParallel->isChecked() && AutoTaskNr < 0);
}

bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, const QString &AAutoTasks,
                         QString &Shortcut, QString &Description, QString &Options, int &RunAsStat, int &AutoTask)
{
    return RunUnitForm(DesktopIconDialog, [&](TDesktopIconDialog &d) {
        return d.Execute(ACaption, ATasks, AAutoTasks, Shortcut, Description, Options, RunAsStat, AutoTask);
    });
}

bool EditDesktopShortcut(const QString &ACaption, const QString &ATasks, QString &Shortcut, QString &Description,
                         QString &Options)
{
    // The -1 hides the run-as box and the empty automatic tasks hide their button, so neither
    // local brings back an answer the caller would need.
    int runAs = -1;
    int autoTask = -1;
    return EditDesktopShortcut(ACaption, ATasks, QString(), Shortcut, Description, Options, runAs, autoTask);
}
