// The task-selection list.

#include "schedule/SelSchedTaskDlg.h"

#include "platform/TaskStore.h"

#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "product/KvUtils.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/StatWind.h"
#include "ui/ZuButtons.h"
#include "ui_SelSchedTaskDlg.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QTimer>

TSelectSchedTaskDialog *SelectSchedTaskDialog = nullptr;

namespace {

enum { colName = 0, colStatus = 1, colLastRun = 2, colNextRun = 3 };
enum { imRun = 0, imStop = 1 };
constexpr int SortDescending = 0x10;
// Item data: the folder index (name column), the last result (status
// column) and the run times as date-times (for sorting).
constexpr int IndexRole = Qt::UserRole;
constexpr int ResultRole = Qt::UserRole + 1;
constexpr int TimeRole = Qt::UserRole + 2;

// Sorting by the list's tag: texts ignoring case, run times as date-times.
class TTaskItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Qt calls this while sorting. Run times are compared by TimeRole, since their display texts
    // need not sort in time order. An item without that data, such as a task that could not be
    // read, counts as an invalid date-time. Outside a tree the name column is used.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == colLastRun || column == colNextRun)
            return data(column, TimeRole).toDateTime() < other.data(column, TimeRole).toDateTime();
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

TSelectSchedTaskDialog::TSelectSchedTaskDialog(QWidget *parent)
    : TKarvelDialog(parent), ui(new Ui::TSelectSchedTaskDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TranslateForm();
    // imRun and imStop are the places of btRun's two entries in this list, so these entries must
    // stay first and in this order.
    imlGlyphs = SetButtonGlyphs(this, {{ui->btRun, "goto-next-sect"},
                                       {ui->btRun, "close"},
                                       {ui->btDelete, "doc-delete"},
                                       {ui->btEdit, "edit"},
                                       {ui->btClose, "cancel"}});
    ui->btRun->SetImageIndex(imRun);
    SetCancelButton(ui->btClose);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    // The timer is only prepared here; FormShow starts it, and both hideEvent and Execute stop it.
    tmUpdate = new QTimer(this);
    tmUpdate->setObjectName(QStringLiteral("tmUpdate"));
    tmUpdate->setInterval(1000);
    connect(tmUpdate, &QTimer::timeout, this, &TSelectSchedTaskDialog::tmUpdateTimer);
    connect(ui->lvTasks->header(), &QHeaderView::sectionClicked, this, &TSelectSchedTaskDialog::lvTasksColumnClick);
    ui->lvTasks->header()->setSectionsClickable(true);
    ui->lvTasks->header()->setSortIndicatorShown(true);
    // The name column takes the width the others leave. Stretching of the last section is switched
    // off below, so that the next-run column keeps its fixed width.
    ui->lvTasks->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
    ui->lvTasks->header()->setStretchLastSection(false);
    ui->lvTasks->setColumnWidth(colStatus, 81);
    ui->lvTasks->setColumnWidth(colLastRun, 121);
    ui->lvTasks->setColumnWidth(colNextRun, 121);
}

TSelectSchedTaskDialog::~TSelectSchedTaskDialog() = default;

// Asked anew at each use instead of being kept. It is null until Execute has set FWinTask, so
// callers test the result.
TWinTaskFolder *TSelectSchedTaskDialog::Folder() const
{
    return FWinTask ? FWinTask->TaskFolder() : nullptr;
}

// Fills the list before showing anything, so that an empty or unreadable folder is answered
// without opening the dialog. ATaskIndex is written whenever the dialog was shown, ATrgIndex only
// when it ended with mrOk.
TModalResult TSelectSchedTaskDialog::Execute(const QString &ATitle, TWinTaskScheduler *ATaskSchedule,
                                             const QString &AFilter, int &ATaskIndex, int &ATrgIndex)
{
    setWindowTitle(_("Select Scheduled Task") + QStringLiteral(" (") + ATitle + QLatin1Char(')'));
    FWinTask = ATaskSchedule;
    FFilter = AFilter;
    SelectedTaskIndex = -1;
    Changed = false;
    if (FillList(true) == 0) {
        // A folder that could not be read is no folder without tasks.
        TWinTaskFolder *folder = Folder();
        if (folder && folder->ErrorCode() != 0) {
            ErrorDialog(folder->ErrorMessage());
            return mrCancel;
        }
        return mrNo;
    }
    ui->lvTasks->setCurrentItem(ui->lvTasks->topLevelItem(0));
    ShowDetails();
    TModalResult result = ShowModal();
    tmUpdate->stop();
    ATaskIndex = SelectedTaskIndex;
    if (result == mrOk) {
        const int row = ui->lbTriggers->currentRow();
        // No triggers gives -1. With triggers but no current row the first one is taken, so 0 can
        // also mean that none was picked.
        ATrgIndex = ui->lbTriggers->count() == 0 ? -1 : (row < 0 ? 0 : row);
    }
    // This overrides every other result: after a deletion even a cancelled dialog answers mrYes,
    // because folder indexes the caller got earlier may no longer fit.
    if (SelectedTaskIndex < 0 || Changed)
        result = mrYes;
    return result;
}

// Execute has already called ShowDetails, but then the fields were not visible and got their full
// texts. With the layout activated they have their real widths, so the second call can shorten the
// texts to fit.
void TSelectSchedTaskDialog::FormShow()
{
    if (layout())
        layout()->activate();
    ShowDetails();
    tmUpdate->start();
}

void TSelectSchedTaskDialog::hideEvent(QHideEvent *event)
{
    tmUpdate->stop();
    TKarvelDialog::hideEvent(event);
}

// Rebuilds all rows from the folder and returns how many there are. Without Refresh the current
// row position is kept; with it the first row is chosen, since the folder's tasks may have
// changed. It ends with ShowDetails, which also brings SelectedTaskIndex up to date.
int TSelectSchedTaskDialog::FillList(bool Refresh)
{
    TWinTaskFolder *folder = Folder();
    int remembered = ui->lvTasks->indexOfTopLevelItem(ui->lvTasks->currentItem());
    // Clearing and filling would otherwise send selection signals for a half-built list. The
    // details are therefore updated by the direct ShowDetails calls.
    const QSignalBlocker block(ui->lvTasks);
    ui->lvTasks->clear();
    if (Refresh) {
        if (folder)
            folder->Refresh();
        remembered = -1;
    }
    LastStatus.clear();
    if (!folder) {
        ShowDetails();
        return 0;
    }
    // One slot for each task of the folder, listed or not, because tmUpdateTimer compares by
    // folder index. Tasks that are skipped must not shift the slots.
    LastStatus.assign(static_cast<size_t>(folder->TaskCount()), tsUnknown);
    for (int i = 0; i < folder->TaskCount(); ++i) {
        TWinRegisteredTask *t = folder->Tasks(i);
        if (t->IsBroken()) {
            // Whose it is cannot be told: every program lists it, so that it
            // can be seen and deleted.
            auto *item = new TTaskItem(ui->lvTasks);
            item->setText(colName, platform::storeNameForDisplay(t->TaskName()));
            // Filtering and sorting separate rows from folder positions, so each row carries its
            // folder index. If only tasks 1 and 3 of five match, two rows hold 1 and 3.
            item->setData(colName, IndexRole, i);
            item->setText(colStatus, t->StatusAsString());
            item->setData(colStatus, ResultRole, t->LastResult());
            item->setText(colLastRun, t->ReadErrorText());
            item->setData(colLastRun, ResultRole, t->LastResult());
            for (int c = colName; c <= colNextRun; ++c)
                item->setToolTip(c, t->ReadErrorText());
            continue;
        }
        // A task that vanished makes its calls throw. The first pass then starts over with a
        // refresh, which clears the rows added so far. That second pass has Refresh set, so it
        // never recurses again and goes on to the next task instead.
        try {
            // Stored before the filter is applied. Otherwise a task of another program would keep
            // tsUnknown, differ from its real status at the next tick and make the timer refill
            // the list every second.
            LastStatus[static_cast<size_t>(i)] = t->Status();
            if (t->IndexOfApp(FFilter) < 0)
                continue;
            auto *item = new TTaskItem(ui->lvTasks);
            item->setText(colName, platform::storeNameForDisplay(t->TaskName()));
            item->setData(colName, IndexRole, i);
            item->setText(colStatus, t->StatusAsString());
            item->setData(colStatus, ResultRole, t->LastResult());
            const QString last = t->LastRunTimeAsString();
            item->setText(colLastRun, last.isEmpty() ? _("Not yet run") : last);
            item->setData(colLastRun, TimeRole, t->LastRunTime());
            item->setData(colLastRun, ResultRole, t->LastResult());
            QString next = t->NextRunTimeAsString();
            const TWinTask *def = t->Definition();
            // Event and logon triggers have no time to show, so a text stands in for it. Only the
            // first trigger decides which; for other types the column stays empty.
            if (next.isEmpty() && def->TriggerCount() > 0) {
                if (def->Triggers(0)->TriggerType() == ttEvent)
                    next = _("on wake up");
                else if (def->Triggers(0)->TriggerType() == ttLogon)
                    next = _("on logon");
            }
            item->setText(colNextRun, next);
            item->setData(colNextRun, TimeRole, t->NextRunTime());
            // The status tells how the last run ended; its hint says why.
            if (t->LastResult() != 0)
                item->setToolTip(colStatus, SystemErrorMessage(t->LastResult()));
        } catch (const EOleSysError &) {
            // Deleted through another connection since the folder was read:
            // read the folder again.
            if (!Refresh)
                return FillList(true);
        }
    }
    // Sorted before the row is restored, since the remembered position refers to the sorted view.
    SortItems();
    const int count = ui->lvTasks->topLevelItemCount();
    // The position is kept, not the task: remembered 4 with three rows left selects row 2, and -1
    // selects row 0.
    if (count > 0)
        ui->lvTasks->setCurrentItem(ui->lvTasks->topLevelItem(qBound(0, remembered, count - 1)));
    ShowDetails();
    return count;
}

void TSelectSchedTaskDialog::tmUpdateTimer()
{
    TWinTaskFolder *folder = Folder();
    if (!folder)
        return;
    // Besides noticing added or removed tasks, this guards the loop below. With different sizes
    // changed is already true, the loop is not entered, and LastStatus is never indexed past its
    // end.
    bool changed = static_cast<int>(LastStatus.size()) != folder->TaskCount();
    try {
        for (int i = 0; i < folder->TaskCount() && !changed; ++i)
            changed = folder->Tasks(i)->Status() != LastStatus[static_cast<size_t>(i)];
    } catch (const EOleSysError &) {
        // Refilling without a refresh would meet the same vanished task again, so the folder is
        // read anew at once.
        FillList(true);
        return;
    }
    if (changed)
        FillList(false);
}

// Shows the current row's task and sets SelectedTaskIndex, which the button handlers and Execute
// rely on. It must therefore run after each change of the list or its current row. It first
// empties all fields, so nothing of the former task remains when the new one has fewer values.
void TSelectSchedTaskDialog::ShowDetails()
{
    QTreeWidgetItem *item = ui->lvTasks->currentItem();
    TWinTaskFolder *folder = Folder();
    // The order must match that of texts below. Four texts are always there; path, arguments and
    // working directory follow only for a program action, otherwise the last three fields stay
    // empty.
    const QList<QLineEdit *> fields = {ui->edAccount, ui->edDescription, ui->edCreator, ui->edCreated,
                                       ui->edApplication, ui->edParams, ui->edWorkDir};
    for (QLineEdit *f : fields) {
        f->clear();
        f->setToolTip(QString());
    }
    ui->lbTriggers->clear();
    const int index = item ? item->data(colName, IndexRole).toInt() : -1;
    // Covers no current row, no folder and an index beyond the folder's tasks. SelectedTaskIndex
    // becomes -1, at which the handlers for status, run and delete return without acting.
    if (!folder || index < 0 || index >= folder->TaskCount()) {
        SelectedTaskIndex = -1;
        ui->gbDetails->setTitle(_("Properties of task: "));
        ui->tsStatus->setEnabled(false);
        ui->btRun->setEnabled(false);
        return;
    }
    TWinRegisteredTask *t = folder->Tasks(index);
    TWinTask *def = t->Definition();
    ui->gbDetails->setTitle(_("Properties of task: ") + platform::storeNameForDisplay(t->TaskName()));
    // A task that cannot be read shows why in its description.
    QStringList texts = {def->UserId(), t->IsBroken() ? t->ReadErrorText() : def->Description(), def->Author(),
                         def->DateAsString()};
    // The definition's selected action goes first; without one the search for a program action
    // starts at 0. The test below still has to reject -1 and a selected action of another type.
    const int ai = def->SelectedAction() >= 0 ? def->SelectedAction() : def->IndexOfNextExecAction(0);
    if (ai >= 0 && ai < def->ActionCount() && def->Actions(ai)->ActionType() == taExec) {
        const TWinTaskAction *a = def->Actions(ai);
        texts << a->ExecPath() << a->ExecArguments() << a->ExecWorkingDir();
    }
    for (int i = 0; i < texts.size(); ++i) {
        QLineEdit *f = fields[i];
        // Shortened only once the field has its laid-out width.
        const QString shortText =
            f->isVisible() ? MinimizeName(texts[i], f->fontMetrics(), qMax(40, f->width() - 8)) : texts[i];
        f->setText(shortText);
        // The hint holds the full text only where it was shortened. The limit is the field's width
        // less 8, but at least 40: a width of 200 gives 192, a width of 30 gives 40.
        if (shortText != texts[i])
            f->setToolTip(texts[i]);
    }
    for (int i = 0; i < def->TriggerCount(); ++i)
        ui->lbTriggers->addItem(QString::number(i + 1) + QStringLiteral(": ") + def->Triggers(i)->TriggerString());
    // If reading the status fails, tsUnknown remains. The switch is then disabled, as it is for a
    // running task, because only ready and disabled tasks can be switched here.
    TWinTaskStatus status = tsUnknown;
    try {
        status = t->Status();
    } catch (const EOleSysError &) {
    }
    // Setting the switch to the task's state must not look like a click by the user, which would
    // lead to SetEnabled.
    const QSignalBlocker block(ui->tsStatus);
    ui->tsStatus->setEnabled(status == tsReady || status == tsDisabled);
    ui->tsStatus->setChecked(status != tsDisabled);
    ui->tsStatus->setText(status != tsDisabled ? _("Yes") : _("No"));
    // Green when on, red when off.
    QPalette palette = ui->tsStatus->palette();
    palette.setColor(QPalette::WindowText, status != tsDisabled ? QColor(0, 0x80, 0) : QColor(0xFF, 0, 0));
    ui->tsStatus->setPalette(palette);
    UpdateRunButton(status);
    SelectedTaskIndex = index;
}

// The icon follows the last status read. btRunClick asks for the status again before it acts,
// since a task may have started or ended since then.
void TSelectSchedTaskDialog::UpdateRunButton(TWinTaskStatus Status)
{
    ui->btRun->setEnabled(Status != tsDisabled);
    const bool running = Status == tsRunning;
    ui->btRun->SetImageIndex(running ? imStop : imRun);
    ui->btRun->setToolTip(running ? _("Stop task") : _("Run task"));
}

void TSelectSchedTaskDialog::lvTasksSelectItem()
{
    ShowDetails();
}

void TSelectSchedTaskDialog::lvTasksDblClick()
{
    SetModalResult(mrOk);
}

void TSelectSchedTaskDialog::SortItems()
{
    // The low four bits pick the column: 0x12 sorts by column 2, descending.
    ui->lvTasks->sortItems(FSortTag & 0x0F, FSortTag & SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// A second click on the same column flips only the direction bit, 0x12 to 0x02. A new column
// starts descending, so that the latest run times come first, except the name column, which starts
// ascending.
void TSelectSchedTaskDialog::lvTasksColumnClick(int Column)
{
    if ((FSortTag & 0x0F) == Column)
        FSortTag ^= SortDescending;
    else
        FSortTag = Column | (Column == colName ? 0 : SortDescending);
    SortItems();
}

void TSelectSchedTaskDialog::tsStatusClick()
{
    TWinTaskFolder *folder = Folder();
    if (!folder || SelectedTaskIndex < 0)
        return;
    try {
        folder->Tasks(SelectedTaskIndex)->SetEnabled(ui->tsStatus->isChecked());
    } catch (const EOleSysError &e) {
        ErrorDialog(e.message());
    }
    // Also runs after an error, which puts the switch back to the state the task really has.
    FillList(false);
}

void TSelectSchedTaskDialog::btRunClick()
{
    TWinTaskFolder *folder = Folder();
    if (!folder || SelectedTaskIndex < 0)
        return;
    TWinRegisteredTask *t = folder->Tasks(SelectedTaskIndex);
    try {
        const TWinTaskStatus status = t->Status();
        if (status == tsReady && ConfirmDialog(_("Run selected task?")))
            t->Run();
        else if (status == tsRunning && ConfirmDialog(_("Stop selected task?")))
            t->Stop();
    } catch (const EOleSysError &e) {
        ErrorDialog(e.message());
    }
    FillList(false);
    QApplication::processEvents();
}

void TSelectSchedTaskDialog::btDeleteClick()
{
    TWinTaskFolder *folder = Folder();
    if (!folder || SelectedTaskIndex < 0 || !ConfirmDialog(_("Delete selected task?")))
        return;
    if (!folder->DeleteTask(folder->Tasks(SelectedTaskIndex)->TaskName())) {
        ErrorDialog(folder->ErrorMessage());
        return;
    }
    // Remembered until Execute ends, so that it answers mrYes whatever button closes the dialog.
    Changed = true;
    // The deletion moves the indexes of later tasks, so the folder is read again before anything
    // is selected. With no task left the dialog closes.
    if (FillList(true) > 0) {
        ui->lvTasks->setCurrentItem(ui->lvTasks->topLevelItem(0));
        ShowDetails();
    } else {
        SetModalResult(mrYes);
    }
}

// "Yes" keeps the dialog open so that a task can be picked. "No" closes it with mrOk, which
// Execute turns into mrYes because SelectedTaskIndex is below 0.
void TSelectSchedTaskDialog::btEditClick()
{
    // Asked before the result is set: setting it closes the dialog.
    if (SelectedTaskIndex < 0 && ConfirmDialog(_("No task selected - rectify?")))
        return;
    SetModalResult(mrOk);
}

void TSelectSchedTaskDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        ShowHelpTopic(QStringLiteral("kv-sched.html#tasks"));
        return;
    }
    TKarvelDialog::keyPressEvent(event);
}

void TSelectSchedTaskDialog::resizeEvent(QResizeEvent *event)
{
    TKarvelDialog::resizeEvent(event);
    // The texts were shortened for the old field widths.
    ShowDetails();
}

// The dialog lives for one call. An instance that already exists is used and freed too, so no
// pointer to it may be kept beyond this call.
TModalResult SelectSchedTask(const QString &ATitle, TWinTaskScheduler *ATaskSchedule, const QString &AFilter,
                             int &ATaskIndex, int &ATrgIndex)
{
    if (!SelectSchedTaskDialog)
        SelectSchedTaskDialog = new TSelectSchedTaskDialog();
    const TModalResult result = SelectSchedTaskDialog->Execute(ATitle, ATaskSchedule, AFilter, ATaskIndex, ATrgIndex);
    delete SelectSchedTaskDialog;
    SelectSchedTaskDialog = nullptr;
    return result;
}
