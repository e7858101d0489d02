// The scheduled-task wizard's run: choosing or creating the task, reading
// its definition into the controls, writing the controls back into the
// definition and its trigger, and registering it.

#include "schedule/TaskSchedDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "platform/TaskStore.h"
#include "platform/TaskXml.h"
#include "product/KvUtils.h"
#include "schedule/SelSchedTaskDlg.h"
#include "schedule/ShortcutDlg.h"
#include "schedule/WinTask.h"
#include "ui/InpText.h"
#include "ui/MsgDialogs.h"
#include "ui/PasswordDialog.h"
#include "ui_TaskSchedDlg.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The registration errors the user can mend by another user name or
// password (logon failure to unknown account) and a refused parameter.
bool IsRetryError(uint32_t Code)
{
    // An HRESULT that wraps a system error carries it in its low 16 bits, so the upper half is cut
    // off first. For example 0x8007052E gives 0x052E, which is 1326 and lies inside the logon
    // range, and 0x80070057 gives 87.
    const uint32_t low = Code & 0xFFFFu;
    return (low >= 1326 && low <= 1332) || low == 87;
}

// Takes off one pair of enclosing double quotes after trimming. The length test comes first
// because a text of a single quote character both starts and ends with a quote. Execute uses it
// when it shows the working directory, and QuoteIfNeeded handles the way back when the directory
// is written.
QString Unquoted(const QString &S)
{
    const QString t = S.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        return t.mid(1, t.size() - 2);
    return t;
}

// Sunday-first day bits (bit 0 Sunday) and the Monday-first weekday list.
uint32_t MondayFirst(uint32_t SundayFirst)
{
    // Monday to Saturday move down one bit and Sunday moves from bit 0 to bit 6. Sunday and Monday
    // together are 3: the shift gives 1, Sunday adds 64, and the result is 65. The mask 0x3F drops
    // whatever lies above Saturday.
    return ((SundayFirst >> 1) & 0x3Fu) | ((SundayFirst & 1u) << 6);
}
uint32_t SundayFirst(uint32_t MondayFirstBits)
{
    // The inverse of MondayFirst: 65 gives 2 for Monday plus 1 for Sunday, so 3 again. Reading a
    // trigger and writing it back must use the two as a pair, or the weekdays move by one.
    return ((MondayFirstBits & 0x3Fu) << 1) | ((MondayFirstBits >> 6) & 1u);
}

// The text stands alone as an error when a broken task is to be edited, and it opens the question
// whether to replace the task when a new one has the same name. It therefore ends without a line
// break; the caller adds its own.
QString BrokenTaskText(const TWinRegisteredTask *Task)
{
    return TryFormat(_("Task \"%s\" could not be read:\r\n%s"),
                     {platform::storeNameForDisplay(Task->TaskName()), Task->ReadErrorText()});
}

QString WakeUpNeverFiresText()
{
    return _("Tasks started \"On waking up the computer\" do not fire on this system: the task would be saved, "
             "but never started.\r\nSave it anyway?");
}

QString LogonRepetitionText()
{
    return _("A task started \"On logon\" runs once at each logon on this system: its repetition would be saved, "
             "but not carried out.\r\nSave it anyway?");
}

} // namespace

int TTaskScheduleDialog::Execute(int AIndex, TKvAction AKvAction, const QString &APath, const QString &ATask,
                                 const QString &AOptions, int &ATaskNr, int &ATrgNr, bool Retry)
{
    // Without a trigger index the first trigger is edited, or a new one is made if the task has
    // none.
    return Execute(AIndex, 0, AKvAction, APath, ATask, AOptions, ATaskNr, ATrgNr, Retry);
}

int TTaskScheduleDialog::Execute(int AIndex, TKvAction AKvAction, const QString &APath, const QString &ATask,
                                 const QString &AOptions, bool Retry)
{
    // For callers that do not need to know which task and trigger were edited: both indexes go
    // into locals and are dropped.
    int taskNr = 0, trgNr = 0;
    return Execute(AIndex, 0, AKvAction, APath, ATask, AOptions, taskNr, trgNr, Retry);
}

// All cases first lead to the same two variables: def, the definition to edit, and trg, its
// trigger index or -1 for a trigger still to be made. The definition is then read into the
// controls, the wizard runs modally, and the controls are written back into def, which is
// registered last. Returns before the wizard's OK leave the schedule controls unwritten. The mr
// values returned are the numbers listed in the header.
int TTaskScheduleDialog::Execute(int AIndex, int ATrgIndex, TKvAction AKvAction, const QString &APath,
                                 const QString &ATask, const QString &AOptions, int &ATaskNr, int &ATrgNr,
                                 bool Retry)
{
    ATaskNr = 0;
    if (!IsAvailable()) {
        ErrorDialog(_("Scheduled tasks are not available on this computer!"));
        return mrCancel;
    }
    // 1. Preparation.
    FPath = APath.isEmpty() ? QString() : AddPathDelimiter(APath);
    ui->btnBack->setEnabled(false);
    ui->pcSteps->setCurrentIndex(0);
    ActErr = 0;
    FKvAction = AKvAction;
    QString options;
    // Launchet and Mailkeep begin on the schedule page. Their command line does not come from the
    // option controls, which is why step 11 leaves the action's arguments alone for these two
    // kinds.
    ShowProgPage = AKvAction != paLaunchet && AKvAction != paMailkeep;
    ui->pcMain->setCurrentWidget(ShowProgPage ? ui->tsProgram : ui->tsSchedule);
    SetWizardCaptions();
    bool isNew = AIndex < 0;

    // Fetched again after the task list and after Refresh, so that the indexes used from then on
    // are applied to the folder the scheduler holds at that moment.
    TWinTaskFolder *folder = TaskSchedule->TaskFolder();
    std::unique_ptr<TWinTask> owned;   // a new definition until it is registered
    // Points either into owned or to the definition of a registered task, which this method must
    // not delete. The code from step 7 on works through def alone and need not know which of the
    // two it is.
    TWinTask *def = nullptr;
    QString taskName;
    QString oldName;                   // a Launchet task renamed in its edit step
    int taskIndex = -1;
    int trg = -1;
    // Sets index, name, definition and trigger together, so they cannot refer to different tasks.
    // The caller must have checked the index and IsBroken first, as nothing is tested here. With
    // two triggers, index 1 stays 1 and index 5 becomes 0; with no trigger the result is -1, and
    // step 11 makes one.
    const auto takeTask = [&](int index, int trgIndex) {
        TWinRegisteredTask *reg = folder->Tasks(index);
        taskIndex = index;
        taskName = reg->TaskName();
        def = reg->Definition();
        // A trigger index outside the definition edits the first trigger.
        trg = def->TriggerCount() == 0 ? -1 : (trgIndex >= 0 && trgIndex < def->TriggerCount() ? trgIndex : 0);
    };

    if (AIndex > 0) {
        // Callers pass indexes read earlier; the folder may have changed since.
        if (!folder || AIndex > folder->TaskCount()) {
            ErrorDialog(_("Could not create or modify scheduled task!"));
            return mrCancel;
        }
        if (folder->Tasks(AIndex - 1)->IsBroken()) {
            ErrorDialog(BrokenTaskText(folder->Tasks(AIndex - 1)));
            return mrCancel;
        }
        takeTask(AIndex - 1, ATrgIndex);
    } else if (AIndex == 0) {
        int ti = -1, tr = 0;
        // The list is limited by the file name of the running program. It answers with OK and a
        // choice in ti and tr, No when there are no tasks to show, or Yes, which is handed
        // straight to the caller as result 6.
        const TModalResult r =
            SelectSchedTask(ActionText, TaskSchedule, QFileInfo(ProgramFileName()).fileName(), ti, tr);
        folder = TaskSchedule->TaskFolder();
        if (r == mrOk && ti >= 0 && ti < folder->TaskCount() && folder->Tasks(ti)->IsBroken()) {
            // Nothing to edit: the list offers to delete it.
            ErrorDialog(BrokenTaskText(folder->Tasks(ti)));
            ATaskNr = ti;
            ATrgNr = 0;
            return mrCancel;
        }
        if (r == mrOk && ti >= 0 && ti < folder->TaskCount()) {
            takeTask(ti, tr);
            TWinTask *d = def;
            const int ai = d->IndexOfNextExecAction(0);
            if (AKvAction == paLaunchet && ai >= 0) {
                TWinTaskAction *action = d->Actions(ai);
                QString name = taskName;
                QString cmd = action->ExecArguments();
                // Launchet edits the task's name and command line in this extra step before the
                // wizard opens. Both are copies, so a cancel here has changed nothing in the
                // definition.
                if (!EditShortcut(_("Edit Windows Scheduled Task"), _("Name of task:"), false, AOptions, name, cmd,
                                  _("Next"))) {
                    ATaskNr = ti;
                    ATrgNr = 0;
                    return mrCancel;
                }
                // Goes into the definition at once, because step 11 does not write arguments for
                // Launchet.
                action->SetExecArguments(cmd);
                name = name.trimmed();
                // The comparison ignores case, so changing "backup" to "Backup" is no rename and
                // the task keeps its stored name. A name that is empty after trimming also keeps
                // the old one.
                if (name.compare(taskName, Qt::CaseInsensitive) != 0 && !name.isEmpty()) {
                    // A new name that is another task's would overwrite it.
                    if (OtherTaskWithName(folder, name, taskName) >= 0 && !ConfirmDialog(TaskExistsText(name)))
                        return mrCancel;
                    // Remembered only for a real rename. The old task is deleted after the new
                    // name has been registered, so a failed registration still leaves the task
                    // under its old name.
                    oldName = taskName;
                    taskName = name;
                }
            }
        } else if (r == mrNo) {
            if (AKvAction == paLaunchet) {
                ErrorDialog(TryFormat(_("No scheduled tasks using %s found!"), {QStringLiteral("Launchet")}));
                return mrNo;
            }
            const QString prog = AKvAction == paSchedule ? QStringLiteral("Cadenzo")
                                 : AKvAction == paMailkeep ? QStringLiteral("Mailkeep")
                                                          : QStringLiteral("Karvel");
            if (!ConfirmDialog(TryFormat(_("No scheduled tasks using %s found!\r\nCreate new task?"), {prog})))
                return mrCancel;
            // From here the run continues as for a new task. AIndex is still 0 and not -2, so step
            // 6 builds a fresh definition and does not read ATask as an XML file.
            isNew = true;
        } else if (r == mrYes) {
            return mrYes;
        } else {
            ATaskNr = ti;
            ATrgNr = 0;
            return mrCancel;
        }
    }

    // 5. Task files are chosen only for the kinds that run task files.
    const bool files = AKvAction != paSchedule && AKvAction != paLaunchet && AKvAction != paMailkeep;
    ui->btnTask->setVisible(files);
    ui->edTasks->setReadOnly(!files);

    // 6. A new task.
    if (isNew) {
        const TNewTask nt = NewTaskNameAndArguments(AKvAction, ATask, AOptions, FPath);
        taskName = nt.Name;
        options = nt.Arguments;
        // Without the list of tasks a new one could replace one unseen.
        if (platform::failed(TaskSchedule->Refresh())) {
            folder = TaskSchedule->TaskFolder();
            ErrorDialog(_("Could not create or modify scheduled task!") + QStringLiteral("\r\n")
                        + (folder ? folder->ErrorMessage() : QString()));
            return mrCancel;
        }
        folder = TaskSchedule->TaskFolder();
        // The user is asked for a name only if the proposed one is free and this kind of task asks
        // for names. A proposed name that already exists goes directly to the overwrite question
        // below.
        int found = folder->IndexOfTask(taskName);
        if (found < 0 && AsksForTaskName(AKvAction)) {
            for (;;) {
                if (!InputText(DefaultPos, ActionText, _("Name of new scheduled task:"), false, taskName))
                    return mrCancel;
                if (!IsValidFileName(taskName)) {
                    // The text lists "|", which the message window would take as
                    // the end of a caption: an empty caption comes first.
                    ErrorDialog(QLatin1Char('|') + InvalidTaskNameText(taskName));
                    continue;
                }
                break;
            }
            // The typed name may be another existing task's: ask before it
            // is overwritten.
            found = folder->IndexOfTask(taskName);
        }
        // A task file that cannot be read is replaced only when the user says so.
        if (found >= 0 && folder->Tasks(found)->IsBroken()) {
            if (!ConfirmDialog(BrokenTaskText(folder->Tasks(found)) + QStringLiteral("\r\n")
                               + _("Replace it with a new task?")))
                return mrCancel;
            // Takes over the name as the folder stores it, so that the registration addresses the
            // broken entry itself. Setting found to -1 then leads into the branch that builds a
            // new definition, and isNew stays true.
            taskName = folder->Tasks(found)->TaskName();
            found = -1;
        }
        if (found < 0) {
            try {
                owned = TaskSchedule->NewTask();
                def = owned.get();
                // Import from a file: name and arguments prepared above do not enter the
                // definition, whose content comes from the XML. Errors are thrown so that opening,
                // parsing and NewTask end in the one handler below, which shows only the message.
                if (AIndex == -2) {
                    QFile file(ATask);
                    if (!file.open(QIODevice::ReadOnly))
                        throw EOleSysError(file.errorString(), 0x80070002u);
                    QDomDocument doc;
                    QString error;
                    if (!platform::parseTaskXml(file.readAll(), doc, &error))
                        throw EOleSysError(error, 0x8004131Au);
                    def->SetXmlText(platform::taskXmlText(doc));
                    trg = def->TriggerCount() > 0 ? 0 : -1;
                } else {
                    def->SetDescription(_("This task was created by Karvel"));
                    def->SetAuthor(GetWinUserName());
                    def->SetUserId(GetDomainUserName());
                    def->SetLogonType(ltToken);
                    def->SetDate(QDateTime::currentDateTime());
                    TWinTaskAction *action = def->NewAction(taExec);
                    action->SetExecPath(NewProgramActionPath(ProgramFileName()));
                    action->SetExecWorkingDir(QString());
                    action->SetExecArguments(options);
                    // No trigger is made yet, since its kind is known only after the wizard. Step
                    // 11 creates it from the chosen cycle.
                    trg = -1;
                }
            } catch (const platform::Exception &e) {
                ErrorDialog(_("Error creating new scheduled task!") + QStringLiteral("\r\n- ") + e.message());
                return mrCancel;
            }
        } else {
            if (!ConfirmDialog(TaskExistsText(folder->Tasks(found)->TaskName())))
                return mrCancel;
            // The user agreed to use the existing task, so its own definition is edited and not a
            // blank one. With isNew false, step 11 keeps the user data it finds, and a failed
            // registration reloads the folder.
            takeTask(found, 0);
            isNew = false;
        }
    }

    // 7. The definition into the controls.
    TWinTaskTriggerType readType = ttDaily;
    bool shown = true;
    // On a retry the controls keep what the user entered in the previous run. The steps above have
    // still fetched or built def anew, and step 11 writes the same controls into it. Only the
    // password has to be typed again, as it is cleared after each registration.
    if (!Retry) {
        ui->cbHide->setChecked(true);
        ui->cbxPrompt->setCurrentIndex(1);
        ui->reWait->SetValue(3);
        ui->cbParallel->setChecked(false);
        ui->cbLog->setCurrentIndex(0);
        ui->cbxPriority->setCurrentIndex(0);
        ui->rgEnd->SetItemIndex(0);
        ui->bbErrorAction->setEnabled(false);
        ui->edIniFile->clear();
        // Defaults come before the trigger is read. The trigger fills only the controls of its own
        // kind, so the other pages need usable values in case the user switches to another cycle.
        SetScheduleDefaults(QDateTime::currentDateTime());

        ui->edJobName->setText(taskName);
        ui->leDesc->setText(def->Description());
        (def->LogonType() == ltToken ? ui->rbLoggedUser : ui->rbAnyUser)->setChecked(true);
        UpdateUserControls();
        ui->cbRunLevel->setChecked(def->HighestRunLevel());

        int ai = def->IndexOfNextExecAction(0);
        // A definition without a program action gets one here, so action is not null in the lines
        // that follow.
        TWinTaskAction *action = ai >= 0 ? def->Actions(ai) : def->NewAction(taExec);
        ui->edTasks->clear();
        ui->edUserOptions->clear();
        const QString workDir = Unquoted(action->ExecWorkingDir());
        ui->edWorkDir->setText(workDir);
        ui->edWorkDir->setToolTip(workDir);
        if (ShowProgPage)
            SetTaskOptions(action->ExecArguments());
        else if (options.isEmpty())
            options = action->ExecArguments();
        UpdateWaitControls();
        ui->edOptions->setText(GetTaskOptions(false).trimmed());
        ui->edUser->setText(def->UserId());

        TWinTaskSettings &settings = def->Settings();
        AdvSet.ReRun = settings.RunIfMissed();
        AdvSet.PowerOnly = settings.DisallowOnBatteries();
        AdvSet.StopBattery = settings.StopOnBatteries();
        AdvSet.WakeUp = settings.WakeToRun();
        AdvSet.NetworkOnly = settings.RunOnlyIfNetwork();
        if (settings.Compatibility() < tcVista)
            settings.SetCompatibility(DefaultCompatibility());

        if (trg < 0) {
            ui->laTrigger->setText(_("New schedule"));
            ui->rgCycle->SetItemIndex(0);
        } else {
            TWinTaskTrigger *t = def->Triggers(trg);
            ui->laTrigger->setText(OrdinalStr(trg + 1) + QLatin1Char(' ') + _("Schedule"));
            readType = t->TriggerType();
            ui->cbEnabled->setChecked(t->Enabled());
            // A start the clocks skip (summer time) is shown as written.
            QDateTime start = t->StartTime();
            if (!platform::hasClockTime(start)) {
                const QDateTime now = QDateTime::currentDateTime();
                // A trigger without a usable start shows the current time with the seconds cut
                // off: 14:37:52 becomes 14:37:00.
                start = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
            }
            SetAllDates(start.date());
            SetAllTimes(start.time());
            SetEventTimeEnabled(true);
            const QDateTime end = t->EndTime();
            // An end that is missing or already past counts as no end date. The dialog is then
            // offered a date 366 days after the task's creation, less one second: 2024-01-01
            // 00:00:00 gives 2024-12-31 23:59:59. An end still to come is moved to the last second
            // of its day.
            AdvSet.UseEndDate = end.isValid() && end > QDateTime::currentDateTime();
            if (AdvSet.UseEndDate)
                AdvSet.EndDate = QDateTime(end.date(), QTime(23, 59, 59));
            else
                AdvSet.EndDate = (def->Date().isValid() ? def->Date() : QDateTime::currentDateTime()).addDays(366).addSecs(-1);
            // The trigger holds seconds and the dialog whole minutes, with 0 meaning no
            // repetition. An interval of 5400 shows as 90 and is written back as 90 * 60.
            AdvSet.RepeatTask = t->Interval() != 0;
            if (AdvSet.RepeatTask) {
                AdvSet.MinutesInterval = static_cast<int>(t->Interval() / 60);
                AdvSet.MinutesDuration = static_cast<int>(t->Duration() / 60);
            }
            AdvSet.StopEndDuration = t->StopAtDurationEnd();
            AdvSet.UseLimit = t->ExecutionTimeLimit() != 0;
            if (AdvSet.UseLimit)
                AdvSet.MinutesLimit = static_cast<int>(t->ExecutionTimeLimit() / 60);
            ui->laUser->hide();

            // The cycle items set here must match the order of cycleTypes in step 11. Otherwise an
            // unchanged trigger would come back as another type and be deleted and made again.
            switch (readType) {
            case ttEvent:
                ui->rgCycle->SetItemIndex(5);
                wut = t->Subscription();
                SetEventTimeEnabled(platform::hasClockTime(t->StartTime()));
                ShowDelaySeconds(t->Delay(), ui->reDelay, ui->cbDelUnit);
                SetDelayEnabled(t->Delay() != 0);
                break;
            case ttTime:
                ui->rgCycle->SetItemIndex(3);
                ShowDelaySeconds(t->RandomDelay(), ui->reRandom, ui->cbRndUnit);
                SetRandomDelayEnabled(t->RandomDelay() != 0);
                break;
            case ttDaily:
                ui->rgCycle->SetItemIndex(0);
                (t->DaysInterval() <= 1 ? ui->rbEveryDay : ui->rbSkipDays)->setChecked(true);
                if (t->DaysInterval() > 1)
                    ui->reDays->SetValue(t->DaysInterval());
                // Called by hand because setChecked does not emit Qt's clicked signal. The monthly
                // case does the same with rbMonthClick.
                rbDaysClick();
                break;
            case ttWeekly: {
                ui->rgCycle->SetItemIndex(1);
                ui->reWeeks->SetValue(t->WeeksInterval());
                const uint32_t days = t->DaysOfWeek();
                // The order of the boxes is the meaning of the bits: box i stands for bit i,
                // Sunday first. A value of 42 has bits 1, 3 and 5 set and checks Monday, Wednesday
                // and Friday. The same order is used for writing.
                const QCheckBox *boxes[7] = {ui->cbSunday, ui->cbMonday, ui->cbTuesday, ui->cbWednesday,
                                             ui->cbThursday, ui->cbFriday, ui->cbSaturday};
                for (int i = 0; i < 7; ++i)
                    const_cast<QCheckBox *>(boxes[i])->setChecked((days >> i) & 1u);
                break;
            }
            case ttMonthly:
            case ttMonthlyDow: {
                ui->rgCycle->SetItemIndex(2);
                const bool byDay = readType == ttMonthly;
                (byDay ? ui->rbDayOfMonth : ui->rbSpecialday)->setChecked(true);
                rbMonthClick();
                if (byDay) {
                    // Item i is bit i: "Last" is bit 31.
                    ui->ccMonthDays->SetSelected(t->DaysOfMonth());
                } else {
                    ui->ccMonthStart->SetSelected(t->WeeksOfMonth() & 0x1Fu);
                    ui->ccWeekdays->SetSelected(MondayFirst(t->DaysOfWeek()));
                }
                // Bit 0 is January. A value of 585 is 1 + 8 + 64 + 512, bits 0, 3, 6 and 9, and
                // checks January, April, July and October.
                const uint32_t months = t->MonthsOfYear();
                const QList<QCheckBox *> boxes = {ui->cbJan, ui->cbFeb, ui->cbMar, ui->cbApr, ui->cbMay, ui->cbJun,
                                                  ui->cbJul, ui->cbAug, ui->cbSep, ui->cbOct, ui->cbNov, ui->cbDec};
                for (int i = 0; i < 12; ++i)
                    boxes[i]->setChecked((months >> i) & 1u);
                break;
            }
            case ttLogon:
                // A logon trigger that names no user cannot be shown, because the page displays
                // one particular user. It is treated like an unsupported trigger type, and the run
                // ends below.
                if (t->LogonUserId().isEmpty()) {
                    shown = false;
                    break;
                }
                ui->rgCycle->SetItemIndex(4);
                ui->laEvent->setText(_("On logon of:"));
                SetEventTimeEnabled(platform::hasClockTime(t->StartTime()));
                ShowDelaySeconds(t->Delay(), ui->reDelay, ui->cbDelUnit);
                SetDelayEnabled(t->Delay() != 0);
                ui->laUser->setText(t->LogonUserId());
                ui->laUser->show();
                break;
            default: shown = false;
            }
            if (!shown) {
                // 9. A trigger the wizard cannot show stays untouched.
                ErrorDialog(TryFormat(_("The trigger mode \"%s\" is not supported by Karvel.\r\nPlease use the "
                                        "Windows Task Scheduler for editing!"),
                                      {t->TriggerTypeAsString()}));
                return mrCancel;
            }
        }
        OptionsClick();
    }

    // 8.
    ATaskNr = taskIndex;
    // For a new task or a new trigger these are -1 for now. They get their final values when the
    // trigger exists and when the registration has succeeded.
    ATrgNr = trg;

    // 10. The wizard.
    if (ui->pcMain->currentWidget() == ui->tsSchedule)
        ShowSchedulePage();
    else
        SetNextCaption(false);
    if (ShowModal() != mrOk)
        return mrCancel;
    // Nothing here watches for the computer waking up: say so before such
    // a task is saved.
    if (ui->rgCycle->ItemIndex() == 5 && !ConfirmDialog(WakeUpNeverFiresText()))
        return mrCancel;
    // The logon hook runs a task once per logon: a repetition is not
    // carried out, and the user hears so before it is saved.
    if (ui->rgCycle->ItemIndex() == 4 && AdvSet.RepeatTask && !ConfirmDialog(LogonRepetitionText()))
        return mrCancel;

    // 11. The controls into the definition.
    def->SetDescription(ui->leDesc->text());
    // An edited task keeps the user data by which its program finds it
    // (the caller's task text may name another schedule or profile).
    if (isNew || def->UserData().isEmpty())
        def->SetUserData(TaskUserData(AKvAction, ATask));
    // Any choice but the logged-on user needs a password: it is taken from edPwd at the
    // registration, and DeleteTrigger asks for it again later.
    def->SetLogonType(ui->rbLoggedUser->isChecked() ? ltToken : ltPassword);
    def->SetHighestRunLevel(ui->cbRunLevel->isChecked());
    TWinTaskSettings &settings = def->Settings();
    settings.SetRunIfMissed(AdvSet.ReRun);
    settings.SetDisallowOnBatteries(AdvSet.PowerOnly);
    settings.SetStopOnBatteries(AdvSet.StopBattery);
    settings.SetWakeToRun(AdvSet.WakeUp);
    settings.SetRunOnlyIfNetwork(AdvSet.NetworkOnly);

    {
        // Looked up a second time because a retry skips step 7, so a definition without a program
        // action would otherwise reach this point with none.
        const int ai = def->IndexOfNextExecAction(0);
        TWinTaskAction *action = ai >= 0 ? def->Actions(ai) : def->NewAction(taExec);
        action->SetExecPath(ProgramActionPath(action->ExecPath(), ProgramFileName()));
        action->SetExecWorkingDir(QuoteIfNeeded(ui->edWorkDir->text().trimmed(), QStringLiteral(" ")));
        if (AKvAction != paLaunchet && AKvAction != paMailkeep)
            action->SetExecArguments(BuildTaskArguments(ControlOptions(), FPath));
    }

    const int cycle = ui->rgCycle->ItemIndex();
    // Indexed by the item of rgCycle. The bounds turn -1, no item chosen, into daily. Monthly by
    // weekday has no item of its own: it is monthly with rbSpecialday checked.
    static const TWinTaskTriggerType cycleTypes[6] = {ttDaily, ttWeekly, ttMonthly, ttTime, ttLogon, ttEvent};
    TWinTaskTriggerType type = cycleTypes[qBound(0, cycle, 5)];
    if (type == ttMonthly && ui->rbSpecialday->isChecked())
        type = ttMonthlyDow;
    TWinTaskTrigger *t = nullptr;
    if (trg < 0) {
        t = def->NewTrigger(type);
        trg = def->TriggerCount() - 1;
    } else {
        t = def->Triggers(trg);
        // A change of kind replaces the trigger, and the new one comes last. If trigger 0 of three
        // is changed, two remain after the deletion and the new one has index 2, which ATrgNr then
        // reports.
        if (t->TriggerType() != type) {
            if (def->DeleteTrigger(trg)) {
                t = def->NewTrigger(type);
                trg = def->TriggerCount() - 1;
            } else {
                ErrorDialog(TryFormat(_("Could not delete trigger (%u)\r\nTask: "), {trg}) + taskName);
                // The old trigger stays with its old type. The switch below therefore asks the
                // trigger for its type and does not use the chosen one, so that only fields of
                // that type are written.
                t = def->Triggers(trg);
            }
        }
    }
    ATrgNr = trg;

    t->SetEnabled(ui->cbEnabled->isChecked());
    t->SetStopAtDurationEnd(AdvSet.StopEndDuration);
    t->SetDuration(AdvSet.RepeatTask ? static_cast<uint32_t>(AdvSet.MinutesDuration) * 60 : 0);
    t->SetInterval(AdvSet.RepeatTask ? static_cast<uint32_t>(AdvSet.MinutesInterval) * 60 : 0);
    t->SetExecutionTimeLimit(AdvSet.UseLimit ? static_cast<uint32_t>(AdvSet.MinutesLimit) * 60 : 0);

    // Stays invalid for event and logon triggers unless cbActivate is checked. When such a trigger
    // is read again, the missing clock time switches the time controls off.
    QDateTime start;
    const int page = StepPageOfCycle(cycle);
    switch (t->TriggerType()) {
    case ttTime:
        t->SetRandomDelay(GetDelaySeconds(ui->cbRandom->isChecked(), ui->reRandom, ui->cbRndUnit));
        start = StartOf(page);
        break;
    case ttDaily:
        t->SetDaysInterval(ui->rbEveryDay->isChecked() ? 1 : static_cast<uint16_t>(ui->reDays->GetValue()));
        start = StartOf(page);
        break;
    case ttWeekly: {
        t->SetWeeksInterval(static_cast<int>(ui->reWeeks->GetValue()));
        const QCheckBox *boxes[7] = {ui->cbSunday, ui->cbMonday, ui->cbTuesday, ui->cbWednesday,
                                     ui->cbThursday, ui->cbFriday, ui->cbSaturday};
        uint32_t days = 0;
        for (int i = 0; i < 7; ++i)
            if (boxes[i]->isChecked())
                days |= 1u << i;
        // With no weekday checked the mask would be 0 and name no day at all, so Monday, bit 1, is
        // used. The monthly cases follow the same rule and fall back to day 1, the first week,
        // Monday and January.
        t->SetDaysOfWeek(days ? days : 2u);
        start = StartOf(page);
        break;
    }
    case ttMonthly:
    case ttMonthlyDow: {
        if (t->TriggerType() == ttMonthly) {
            const uint32_t daysOfMonth = ui->ccMonthDays->Selected();
            t->SetDaysOfMonth(daysOfMonth ? daysOfMonth : 1u);
        } else {
            const uint32_t weeks = ui->ccMonthStart->Selected() & 0x1Fu;
            t->SetWeeksOfMonth(weeks ? weeks : 1u);
            // The list control counts from Monday and the trigger from Sunday, so the bits are
            // turned back here. Only the seven weekday bits are let through.
            const uint32_t days = SundayFirst(ui->ccWeekdays->Selected() & 0x7Fu);
            t->SetDaysOfWeek(days ? days : 2u);
        }
        const QList<QCheckBox *> boxes = {ui->cbJan, ui->cbFeb, ui->cbMar, ui->cbApr, ui->cbMay, ui->cbJun,
                                          ui->cbJul, ui->cbAug, ui->cbSep, ui->cbOct, ui->cbNov, ui->cbDec};
        uint32_t months = 0;
        for (int i = 0; i < 12; ++i)
            if (boxes[i]->isChecked())
                months |= 1u << i;
        t->SetMonthsOfYear(months ? months : 1u);
        start = StartOf(page);
        break;
    }
    case ttEvent:
        t->SetSubscription(wut);
        t->SetDelay(GetDelaySeconds(ui->cbDelay->isChecked(), ui->reDelay, ui->cbDelUnit));
        if (ui->cbActivate->isChecked())
            start = StartOf(page);
        break;
    case ttLogon:
        t->SetLogonUserId(ui->laUser->text());
        t->SetDelay(GetDelaySeconds(ui->cbDelay->isChecked(), ui->reDelay, ui->cbDelUnit));
        if (ui->cbActivate->isChecked())
            start = StartOf(page);
        break;
    default: break;
    }
    t->SetStartTime(start);
    // The expiry: the chosen end, at least a minute after the start.
    if (!AdvSet.UseEndDate) {
        t->SetEndTime(QDateTime());
    } else {
        QDateTime end = AdvSet.EndDate;
        // A start of 10:00 with an end at or before it gives an end of 10:01. Where there is no
        // valid start, as for a logon trigger without activation time, the chosen end is kept as
        // it is.
        const QDateTime startMoment = platform::localClockTime(start);
        if (startMoment.isValid() && end <= startMoment)
            end = startMoment.addSecs(60);
        t->SetEndTime(end);
    }

    // Registration.
    const int r = folder->RegisterTask(taskName, def, ui->edUser->text(), ui->edPwd->text());
    // Cleared on success and on failure alike, so the password does not stay in the form, which
    // lives as long as the program.
    ui->edPwd->clear();
    if (r >= 0) {
        ATaskNr = r;
        // A Launchet task registered under its new name: the old one would
        // start the same groups a second time.
        if (!oldName.isEmpty()) {
            if (!folder->DeleteTask(oldName))
                ErrorDialog(folder->ErrorMessage());
            // Deleting the old task can move the indexes: with the old task at 2 and the new one
            // at 5, the new one is at 4 afterwards. The number from the registration may no longer
            // fit, so it is looked up by name.
            ATaskNr = folder->IndexOfTask(taskName);
        }
        // The units are written either way; say once why nothing fires yet.
        if (!FFireNoteShown && !TWinTaskScheduler::TasksCanFire()) {
            FFireNoteShown = true;
            InfoDialog(_("The scheduled task was saved, but your user's systemd manager cannot be reached.\r\n"
                         "Scheduled tasks start only while it runs (it starts with your first login)."));
        }
        return mrOk;
    }
    // Read before Refresh, which may set an error state of its own. The code decides the result at
    // the end.
    const uint32_t code = folder->ErrorCode();
    ErrorDialog(_("Could not create or modify scheduled task!") + QStringLiteral("\r\n") + SystemErrorMessage(code)
                + QStringLiteral(" - ") + folder->ErrorMessage());
    if (!isNew)
        // The stored definition comes back unchanged.
        folder->Refresh();
    return IsRetryError(code) ? mrRetry : mrCancel;
}

// The trigger is first removed from the loaded definition and the task is then registered again.
// From that moment the loaded definition differs from the stored one, so each way out without
// success calls Refresh to bring the trigger back.
int TTaskScheduleDialog::DeleteTrigger(int AIndex, int ATrgIndex)
{
    TWinTaskFolder *folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    if (!folder || AIndex < 1 || AIndex > folder->TaskCount())
        return mrCancel;
    TWinRegisteredTask *reg = folder->Tasks(AIndex - 1);
    TWinTask *def = reg->Definition();
    const QString name = reg->TaskName();
    // A trigger that is not there, or a deletion the definition refused,
    // is no success: nothing is registered.
    if (ATrgIndex < 0 || ATrgIndex >= def->TriggerCount() || !def->DeleteTrigger(ATrgIndex)) {
        // Triggers count from 0 and the user's schedules from 1, so index 0 is reported as
        // schedule 1.
        ErrorDialog(TryFormat(_("Error deleting schedule %u"), {ATrgIndex + 1}));
        folder->Refresh();
        return mrCancel;
    }
    QString password;
    // A task that runs with the user's logon token needs no password and is registered with an
    // empty one. For the others, a cancelled prompt gives up the deletion.
    if (def->LogonType() != ltToken) {
        QByteArray pwd;
        if (InputPassword(name, _("To change this scheduled task requires a password!"), false, pwd) != mrOk) {
            folder->Refresh();
            return mrCancel;
        }
        password = QString::fromUtf8(pwd);
    }
    if (folder->RegisterTask(name, def, def->UserId(), password) >= 0)
        return mrOk;
    const uint32_t code = folder->ErrorCode();
    int result = mrCancel;
    // Narrower than IsRetryError: 87 counts as a plain failure here. The user name comes from the
    // definition and cannot be changed in this method, so only the password can be entered anew on
    // a retry.
    if ((code & 0xFFFFu) >= 1326 && (code & 0xFFFFu) <= 1332) {
        ErrorDialog(SystemErrorMessage(code) + QStringLiteral("\r\n") + _("Could not create or modify scheduled task!"));
        result = mrRetry;
    } else {
        ErrorDialog(SystemErrorMessage(code) + QStringLiteral(" - \"") + folder->ErrorMessage() + QLatin1Char('"'));
    }
    folder->Refresh();
    return result;
}
