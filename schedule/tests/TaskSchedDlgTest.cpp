// The scheduled-task wizard and the task-selection list, driven through the
// dialog seam against the store in the temporary platform root.

#include "schedule/tests/TaskWizardFixture.h"

#include "platform/TaskUnits.h"
#include "testsupport/ScopedTimeZone.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace {

// Runs the task wizard and the task-selection list without a user: a test queues its steps in a
// TDialogSeam, calls the wizard or SelectSchedTask, then checks the result, the windows shown and
// the stored tasks. The queue has to be filled before the call, because the dialogs use it up in
// the order they open. The fixture's wizard, scheduler, folder() and env work on one store, so
// what a dialog registers can be read back through folder() and task(). The first test needs no
// dialog and checks how delays are turned into a unit and a value and back.
TEST(TaskWizardDelays, SecondsShowInTheirUnitAndReadBack)
{
    // The seconds go in; unit, max and value are what the display must show, and back is what it
    // gives when read again.
    struct Case
    {
        uint32_t seconds;
        int unit, max, value;
        uint32_t back;
    };
    // Unit 0 is hours, 1 minutes, 2 seconds. 7200 is a whole number of hours and shows as 2; 5400
    // is not and shows as 90 minutes. Beyond a unit's maximum the rest is lost: 43260 seconds are
    // 721 minutes, over 719, so they show as 12 hours and read back as 43200. In the same way 1830
    // becomes 30 minutes and 1800.
    const Case cases[] = {
        {0, 0, 24, 0, 0},          {30, 2, 599, 30, 30},      {90, 2, 599, 90, 90},
        {1830, 1, 719, 30, 1800},  {5400, 1, 719, 90, 5400},  {7200, 0, 24, 2, 7200},
        {43260, 0, 24, 12, 43200}, {45, 2, 599, 45, 45},
    };
    for (const Case &c : cases) {
        const TDelayDisplay d = DelayDisplay(c.seconds);
        EXPECT_EQ(d.Unit, c.unit) << c.seconds;
        EXPECT_EQ(d.Max, c.max) << c.seconds;
        EXPECT_EQ(d.Value, c.value) << c.seconds;
        EXPECT_EQ(DelaySeconds(d.Unit, d.Value), c.back) << c.seconds;
    }
    // "On logon" and "On waking up" share the event page.
    EXPECT_EQ(StepPageOfCycle(4), 4);
    EXPECT_EQ(StepPageOfCycle(5), 4);
}

TEST_F(TaskWizardTest, NewCadenzoTaskIsRegisteredWithNameUserDataAndArguments)
{
    TDialogSeam seam;
    // This step runs inside Execute while the wizard is open, so its checks see the live controls.
    seam.Act([](TKarvelDialog &d) {
        EXPECT_EQ(Get<QLineEdit>(d, "edJobName")->text(), QStringLiteral("Schedule-Weekly"));
        EXPECT_EQ(Get<QLineEdit>(d, "edTasks")->text(), QStringLiteral("Weekly"));
        EXPECT_TRUE(Get<QLineEdit>(d, "edTasks")->isReadOnly());
        EXPECT_EQ(Get<QStackedWidget>(d, "pcMain")->currentWidget()->objectName(), QStringLiteral("tsProgram"));
        Click(d, "btnNext");
        Get<TRadioGroup>(d, "rgCycle")->SetItemIndex(1);
        Get<TRadioGroup>(d, "rgCycle")->Click();
        EXPECT_EQ(Get<QStackedWidget>(d, "pcSteps")->currentWidget()->objectName(), QStringLiteral("tsWeekly"));
        Get<QCheckBox>(d, "cbFriday")->setChecked(true);
        Click(d, "btnNext");
        EXPECT_EQ(Get<QStackedWidget>(d, "pcSteps")->currentWidget()->objectName(), QStringLiteral("tsUser"));
        // As long as the task runs as the logged-on user, the user field is locked.
        EXPECT_FALSE(Get<QLineEdit>(d, "edUser")->isEnabled());
        // On the user page, the last one, btnNext finishes the wizard.
        Click(d, "btnNext");
    });
    // No index can be -5, so the zeros below prove that Execute set both.
    int taskNr = -5, trgNr = -5;
    // The first argument picks the task: -1 makes a new one, 1 and up edit an existing one counted
    // from 1. The numbers handed back in taskNr and trgNr count from 0.
    EXPECT_EQ(wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("Weekly"), QString(), taskNr, trgNr, false),
              1);
    // One window only: a schedule task takes its name from the schedule, without the name prompt
    // that Mailkeep's tasks get.
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown()[0].Title, QStringLiteral("Windows Scheduled Task Wizard (Alternating schedule)"));
    EXPECT_EQ(taskNr, 0);
    EXPECT_EQ(trgNr, 0);
    TWinTask *t = task(QStringLiteral("Schedule-Weekly"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->UserData(), QStringLiteral("Schedule-Weekly"));
    EXPECT_EQ(t->Description(), QStringLiteral("This task was created by Karvel"));
    EXPECT_EQ(t->LogonType(), ltToken);
    ASSERT_EQ(t->ActionCount(), 1);
    EXPECT_EQ(t->Actions(0)->ExecPath(), ProgramFileName());
    // The schedule, then the options of the defaults (a schedule has no "force").
    EXPECT_EQ(t->Actions(0)->ExecArguments(), QStringLiteral("Weekly  /hide /prompt:delay /wait:3"));
    ASSERT_EQ(t->TriggerCount(), 1);
    EXPECT_EQ(t->Triggers(0)->TriggerType(), ttWeekly);
    // Bit 0 is Sunday, so Monday is 2 and Friday 32. The step ticked Friday only; Monday is what
    // the page starts with.
    EXPECT_EQ(t->Triggers(0)->DaysOfWeek(), 2u | 32u);   // Monday and Friday
    EXPECT_EQ(t->Triggers(0)->WeeksInterval(), 1);
    EXPECT_TRUE(t->Settings().DisallowOnBatteries());
    // The timer unit was written for the new task, where the user's units live.
    EXPECT_TRUE(QFile::exists(platform::userUnitDir() + QStringLiteral("/karvel-task-Schedule\\x2dWeekly.timer")));
    // If the unit folder lay outside the temporary root, the test would write timers among the
    // real units of whoever runs it.
    EXPECT_TRUE(platform::userUnitDir().startsWith(env.root()));
}

TEST_F(TaskWizardTest, SaysOnceThatTasksFireOnlyWithTheUserManager)
{
    // Not in record mode, and no user manager to reach: the units are
    // written, no tool is called, and the wizard says so once.
    env.writeFile(QStringLiteral("platform/platform.ini"), "[Machine]\n");
    // The systemd user manager is reached through a socket below this folder, and the one named
    // here belongs to the test.
    env.setEnv("XDG_RUNTIME_DIR", env.path(QStringLiteral("run")));
    // Stops here if a manager can be reached after all, since the answers queued below count on
    // the warning.
    ASSERT_FALSE(TWinTaskScheduler::TasksCanFire());
    TDialogSeam seam;
    // First wizard, warning, second wizard. A repeated warning would be a fourth window and break
    // the count below.
    seam.Act(Finish).Answer(mrOk).Act(Finish);
    EXPECT_EQ(wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("One"), QString(), false), 1);
    EXPECT_EQ(wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("Two"), QString(), false), 1);
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_TRUE(seam.Shown()[1].Text.contains(QStringLiteral("systemd manager cannot be reached")));
    EXPECT_EQ(seam.Shown()[2].Form, QStringLiteral("TaskScheduleDialog"));
    // The warning does not keep either task from being stored.
    EXPECT_EQ(folder()->TaskCount(), 2);
}

TEST_F(TaskWizardTest, GermanTexts)
{
    SetLocaleDir(QCoreApplication::applicationDirPath() + QStringLiteral("/locale"));
    UseLanguage(QStringLiteral("de"));
    // The programs register the shared library's domain at start-up.
    AddDomainForResourceString(QStringLiteral("Veltro10"));
    // The texts are read from a form made after the change of language, not from the fixture's
    // wizard.
    TTaskScheduleDialog form;
    form.InitTaskScheduler(scheduler.get());
    QString back, weekly, next, users;
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        back = Get<QAbstractButton>(d, "btnBack")->text();
        weekly = Get<TRadioGroup>(d, "rgCycle")->Button(1)->text();
        next = Get<QAbstractButton>(d, "btnNext")->text();
        users = Get<QAbstractButton>(d, "rbAnyUser")->text();
        d.done(mrCancel);
    });
    form.Execute(-1, paSchedule, env.root(), QStringLiteral("A"), QString(), false);
    // Language and text domain outlive this test, and the other tests compare English texts, so
    // both are put back.
    UseLanguage(QString());
    RemoveDomainForResourceString(QStringLiteral("Veltro10"));
    EXPECT_EQ(seam.Last().Title, QStringLiteral("Assistent für geplante Aufgaben (Wechselnder Zeitplan)"));
    EXPECT_EQ(back, QStringLiteral("Zurück"));
    EXPECT_EQ(weekly, QStringLiteral("Wöchentlich"));
    EXPECT_EQ(next, QStringLiteral("Weiter"));
    EXPECT_EQ(users, QStringLiteral("Als beliebiger Benutzer mit Passwort"));
}

TEST_F(TaskWizardTest, WeeklyEditedToMonthlyKeepsTheTaskAndItsUserData)
{
    // The name is followed by the trigger type, the user data and the arguments that the wizard
    // will read back.
    registerTask(QStringLiteral("Schedule-Weekly"), ttWeekly, QStringLiteral("Schedule-Weekly"),
                 QStringLiteral("Weekly /hide /prompt:quiet"));
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        EXPECT_EQ(Get<QLineEdit>(d, "edJobName")->text(), QStringLiteral("Schedule-Weekly"));
        // The stored options were read into the controls.
        EXPECT_EQ(Get<QComboBox>(d, "cbxPrompt")->currentIndex(), 2);
        // Quiet mode has no wait time, so its field is locked.
        EXPECT_FALSE(Get<TRangeEdit>(d, "reWait")->isEnabled());
        Click(d, "btnNext");
        auto *cycle = Get<TRadioGroup>(d, "rgCycle");
        EXPECT_EQ(cycle->ItemIndex(), 1);
        EXPECT_TRUE(Get<QCheckBox>(d, "cbMonday")->isChecked());
        EXPECT_FALSE(Get<QCheckBox>(d, "cbFriday")->isChecked());
        cycle->SetItemIndex(2);
        cycle->Click();
        // Changing to the monthly cycle preselects the day of the month, so the wizard can be
        // finished without another choice.
        EXPECT_TRUE(Get<QRadioButton>(d, "rbDayOfMonth")->isChecked());
        Finish(d);
    });
    // The caller's task text names another schedule: the task keeps its own user data.
    EXPECT_EQ(wizard->Execute(1, paSchedule, env.root(), QStringLiteral("Other"), QString(), false), 1);
    ASSERT_EQ(folder()->TaskCount(), 1);
    TWinTask *t = task(QStringLiteral("Schedule-Weekly"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->UserData(), QStringLiteral("Schedule-Weekly"));
    // The stored arguments win over the caller's "Other" here too, and the quiet option read from
    // them is written back.
    EXPECT_TRUE(t->Actions(0)->ExecArguments().startsWith(QStringLiteral("Weekly ")));
    EXPECT_TRUE(t->Actions(0)->ExecArguments().contains(QStringLiteral("/prompt:quiet")));
    ASSERT_EQ(t->TriggerCount(), 1);
    EXPECT_EQ(t->Triggers(0)->TriggerType(), ttMonthly);
    EXPECT_EQ(t->Triggers(0)->DaysOfMonth(), 1u);       // day 1 when none was chosen
    // Twelve bits, one for each month: none was chosen, which means all of them.
    EXPECT_EQ(t->Triggers(0)->MonthsOfYear(), 0xFFFu);
    // The start is the one the task was registered with; a change of cycle must not reset it.
    EXPECT_EQ(t->Triggers(0)->StartTime(), QDateTime(QDate(2031, 5, 5), QTime(6, 30)));
}

TEST_F(TaskWizardTest, MonthlyOnTheLastSundayWritesWeekAndDaySets)
{
    registerTask(QStringLiteral("Schedule-M"), ttWeekly, QStringLiteral("Schedule-M"), QStringLiteral("M"));
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        Click(d, "btnNext");
        Get<TRadioGroup>(d, "rgCycle")->SetItemIndex(2);
        Get<QRadioButton>(d, "rbSpecialday")->click();
        // Choosing a special day locks the list of month days, so only one of the two rules can
        // apply.
        EXPECT_FALSE(Get<TCheckComboBox>(d, "ccMonthDays")->isEnabled());
        Get<TCheckComboBox>(d, "ccMonthStart")->SetSelected(1u << 4);   // Last
        Get<TCheckComboBox>(d, "ccWeekdays")->SetSelected(1u << 6);     // Sunday
        Finish(d);
    });
    EXPECT_EQ(wizard->Execute(1, paSchedule, env.root(), QStringLiteral("M"), QString(), false), 1);
    TWinTaskTrigger *t = task(QStringLiteral("Schedule-M"))->Triggers(0);
    EXPECT_EQ(t->TriggerType(), ttMonthlyDow);
    EXPECT_EQ(t->WeeksOfMonth(), 16u);
    // The two sides number the days differently: Sunday is bit 6 in the combo box but bit 0 in the
    // trigger, so 64 has to become 1. The week set needs no such change, as bit 4 stays 16.
    EXPECT_EQ(t->DaysOfWeek(), 1u);
}

TEST_F(TaskWizardTest, WrongPasswordGivesRetryAndNothingIsStored)
{
    // Stands in for the system's logon check: 0 accepts the password, another value refuses it.
    platform::ScopedAccountCheck check([](const QString &, const QString &password) -> uint32_t {
        return password == QStringLiteral("right") ? 0u : 1326u;
    });
    // Each run gets a seam of its own, so the windows of the second run are not mixed with those
    // of the first.
    const auto run = [&](const QString &password) {
        TDialogSeam seam;
        seam.Answer(mrOk);   // the proposed name
        seam.Act([password](TKarvelDialog &d) {
            // Mailkeep's wizard opens on the schedule.
            EXPECT_EQ(Get<QStackedWidget>(d, "pcMain")->currentWidget()->objectName(), QStringLiteral("tsSchedule"));
            Click(d, "btnNext");
            Get<QRadioButton>(d, "rbAnyUser")->click();
            EXPECT_TRUE(Get<QLineEdit>(d, "edUser")->isEnabled());
            Get<QLineEdit>(d, "edUser")->setText(platform::ownUserName());
            Get<QLineEdit>(d, "edPwd")->setText(password);
            Click(d, "btnNext");
        });
        // Mailkeep's arguments are handed over ready-made; "Default /x" is stored below exactly as
        // passed.
        const int r = wizard->Execute(-1, paMailkeep, QString(), QStringLiteral("Default"),
                                      QStringLiteral("Default /x"), false);
        return std::make_pair(r, seam.Texts());
    };
    const auto [wrong, texts] = run(QStringLiteral("wrong"));
    // 4 says that the task could not be stored, as against 2 for a cancelled wizard, so a caller
    // can tell when another try makes sense. The three texts are the name prompt, the wizard and
    // the error.
    EXPECT_EQ(wrong, 4);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("Could not create or modify scheduled task!"))) << texts[2].toStdString();
    EXPECT_EQ(folder()->TaskCount(), 0);
    // The caller runs the wizard again; now the password is right.
    EXPECT_EQ(run(QStringLiteral("right")).first, 1);
    TWinTask *t = task(QStringLiteral("Mailkeep-Default"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LogonType(), ltPassword);
    EXPECT_EQ(t->UserData(), QStringLiteral("Mk-Backup-Default"));
    EXPECT_EQ(t->Actions(0)->ExecArguments(), QStringLiteral("Default /x"));
    // The password is for the logon and must not end up in the task's XML.
    EXPECT_FALSE(folder()->Tasks(0)->Xml().contains(QStringLiteral("right")));
}

TEST_F(TaskWizardTest, TypedNameOfAnotherTaskAsksBeforeEditingIt)
{
    registerTask(QStringLiteral("Mailkeep-Other"), ttDaily, QStringLiteral("Mk-Backup-Other"), QStringLiteral("Other"));
    // The file's bytes are kept to show that a "no" leaves the stored task alone, not just the
    // copy in memory.
    const QByteArray before = testsupport::readFile(env.platformRoot() + QStringLiteral("/tasks/Mailkeep-Other.xml"));
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        auto *combo = Get<QComboBox>(d, "TextFeld");
        // Typed in lower case on purpose: names are compared without regard to case.
        combo->setEditText(QStringLiteral("mailkeep-other"));
        Click(d, "OKBtn");
    });
    seam.Answer(mrNo);
    EXPECT_EQ(wizard->Execute(-1, paMailkeep, QString(), QStringLiteral("Default"), QString(), false), 2);
    ASSERT_EQ(seam.Shown().size(), 2);
    // The question shows the stored spelling, not the typed one.
    EXPECT_EQ(seam.Shown()[1].Text, QStringLiteral("Task \"Mailkeep-Other\" already exists - edit?"));
    EXPECT_EQ(testsupport::readFile(env.platformRoot() + QStringLiteral("/tasks/Mailkeep-Other.xml")), before);
    EXPECT_EQ(folder()->TaskCount(), 1);
}

TEST_F(TaskWizardTest, InvalidAndCancelledNamesOfNewTasks)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        Get<QComboBox>(d, "TextFeld")->setEditText(QStringLiteral("Backup:1"));
        Click(d, "OKBtn");
    });
    seam.Answer(mrOk);       // the error window
    seam.Answer(mrCancel);   // the prompt again: cancelled
    // An invalid name does not end the call: the prompt opens again after the error. That makes
    // three windows, and cancelling the second prompt gives 2.
    EXPECT_EQ(wizard->Execute(-1, paMailkeep, QString(), QStringLiteral("Default"), QString(), false), 2);
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_TRUE(seam.Shown()[1].Text.contains(QStringLiteral("\"Backup:1\" contains invalid characters")))
        << seam.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(folder()->TaskCount(), 0);
}

TEST_F(TaskWizardTest, IndexesOutOfRangeDoNothing)
{
    registerTask(QStringLiteral("Schedule-A"), ttDaily, QStringLiteral("Schedule-A"));
    // Task numbers count from 1 here, so with a single task both 0 and 2 are out of range.
    EXPECT_EQ(wizard->GetStatus(0), QString());
    EXPECT_EQ(wizard->GetStatus(2), QString());
    // A task that has not run yet shows an empty last run time.
    EXPECT_TRUE(wizard->GetStatus(1).startsWith(QStringLiteral("Status: Ready\r\nLast run time: \r\nNext run time: ")));
    // Neither call reports anything; that the task is still there is the proof that both were
    // ignored.
    wizard->RunTask(0);
    wizard->DeleteTask(2);
    EXPECT_EQ(folder()->TaskCount(), 1);
    TDialogSeam seam;
    EXPECT_EQ(wizard->Execute(2, paSchedule, env.root(), QStringLiteral("A"), QString(), false), 2);
    ASSERT_EQ(seam.Shown().size(), 1);   // the error, no wizard
    EXPECT_NE(seam.Shown()[0].Form, QStringLiteral("TaskScheduleDialog"));
    // The lookup goes by user data and ignores case: "a" finds "Schedule-A" and gives its number
    // counted from 1.
    EXPECT_EQ(wizard->GetUserTask(paSchedule, QStringLiteral("a")), 1);
    QStringList names;
    // Tasks are picked by the file name of the program they start, not by their own name.
    wizard->GetActiveTasks(QFileInfo(ProgramFileName()).fileName(), names);
    EXPECT_EQ(names, QStringList{QStringLiteral("Schedule-A")});
}

TEST_F(TaskWizardTest, DeleteTriggerChecksTheDeletion)
{
    // Takes the place of the task service and notes its calls as text, so the test can count
    // registrations and make one fail.
    auto service = std::make_shared<platform::RecordingTaskService>();
    platform::ScopedTaskService scoped(service);
    registerTask(QStringLiteral("Schedule-T"), ttDaily, QStringLiteral("Schedule-T"));
    scheduler->Refresh();
    // The set-up has registered a task itself, so the first block compares with this number and
    // not with zero.
    const int registered = static_cast<int>(service->calls().filter(QStringLiteral("register")).size());
    {
        // A trigger that is not there is no success: nothing is registered.
        TDialogSeam seam;
        // The task counts from 1 but the trigger from 0, while the message counts from 1 again:
        // trigger 3 is reported as "schedule 4".
        EXPECT_EQ(wizard->DeleteTrigger(1, 3), 2);
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Shown()[0].Text, QStringLiteral("Error deleting schedule 4"));
        EXPECT_EQ(service->calls().filter(QStringLiteral("register")).size(), registered);
    }
    {
        // A task of the logged-on user is registered again without a password.
        TDialogSeam seam;
        EXPECT_EQ(wizard->DeleteTrigger(1, 0), 1);
        EXPECT_TRUE(seam.Shown().isEmpty());
        // Removing the last trigger leaves the task in place, just without a schedule.
        EXPECT_EQ(task(QStringLiteral("Schedule-T"))->TriggerCount(), 0);
    }
    {
        // A refused registration: the stored task comes back unchanged.
        registerTask(QStringLiteral("Schedule-U"), ttDaily, QStringLiteral("Schedule-U"));
        // Has to come after registerTask, which would otherwise fail itself.
        service->failWith(QStringLiteral("register"), 0x80070005u);
        TDialogSeam seam;
        // IndexOfTask counts from 0 and DeleteTrigger from 1, hence the + 1.
        EXPECT_EQ(wizard->DeleteTrigger(folder()->IndexOfTask(QStringLiteral("Schedule-U")) + 1, 0), 2);
        service->clearFailures();
        EXPECT_EQ(task(QStringLiteral("Schedule-U"))->TriggerCount(), 1);
    }
}

TEST_F(TaskWizardTest, RenamedLaunchetTaskReplacesTheOldOne)
{
    registerTask(QStringLiteral("Launchet-Nightly"), ttDaily, QStringLiteral("Launchet-GroupA"),
                 QStringLiteral("GroupA /force"));
    TDialogSeam seam;
    seam.Click(QStringLiteral("btEdit"));   // the task list
    seam.Act([](TKarvelDialog &d) {         // the shortcut options
        auto *list = Get<QListWidget>(d, "lbConfigs");
        // Selects an entry only if the dialog has not already selected one.
        if (list->count() > 0 && list->selectedItems().isEmpty())
            list->item(0)->setSelected(true);
        Get<QLineEdit>(d, "edName")->setText(QStringLiteral("Launchet-Weekdays"));
        Click(d, "OKBtn");
    });
    seam.Act(Finish);                       // the wizard
    int taskNr = -1, trgNr = -1;
    // With task number 0, Launchet first shows its list of tasks. The queued steps follow the
    // windows: list, shortcut options, wizard.
    EXPECT_EQ(wizard->Execute(0, paLaunchet, QString(), QString(), QStringLiteral("GroupA,GroupB"), taskNr, trgNr,
                              false),
              1)
        << seam.Texts().join(QLatin1Char('|')).toStdString();
    // A new name makes a new task, so the old one has to go; otherwise both would run.
    EXPECT_EQ(folder()->IndexOfTask(QStringLiteral("Launchet-Nightly")), -1);
    ASSERT_EQ(folder()->TaskCount(), 1);
    EXPECT_EQ(taskNr, folder()->IndexOfTask(QStringLiteral("Launchet-Weekdays")));
    // The user data keeps its old group although the name has changed, so a search by user data
    // still finds the task.
    EXPECT_EQ(task(QStringLiteral("Launchet-Weekdays"))->UserData(), QStringLiteral("Launchet-GroupA"));
}

TEST_F(TaskWizardTest, ALaunchetTaskRenamedToAnotherTasksNameAsksFirst)
{
    registerTask(QStringLiteral("Launchet-Nightly"), ttDaily, QStringLiteral("Launchet-GroupA"),
                 QStringLiteral("GroupA /force"));
    registerTask(QStringLiteral("Launchet-Weekdays"), ttWeekly, QStringLiteral("Launchet-GroupB"),
                 QStringLiteral("GroupB /force"));
    // The first name belongs to the other task, the second is the selected task's own; both are
    // typed in different case.
    for (const char *typed : {"launchet-WEEKDAYS", "LAUNCHET-nightly"}) {
        TDialogSeam seam;
        seam.Act([](TKarvelDialog &d) {   // the task list: the nightly task
            // With two tasks in the list, the right one is selected by name and not by position.
            auto *tasks = Get<QTreeWidget>(d, "lvTasks");
            tasks->setCurrentItem(tasks->findItems(QStringLiteral("Launchet-Nightly"), Qt::MatchExactly).value(0));
            Click(d, "btEdit");
        });
        seam.Act([&](TKarvelDialog &d) {   // the shortcut options
            Get<QLineEdit>(d, "edName")->setText(QString::fromLatin1(typed));
            Click(d, "OKBtn");
        });
        // Decides what the third window is: the question for another task's name, or the wizard
        // itself for the task's own name.
        const bool other = QByteArray(typed) == "launchet-WEEKDAYS";
        if (other)
            seam.Answer(mrNo);   // "already exists - edit?"
        else
            seam.Act([](TKarvelDialog &d) { d.done(mrCancel); });   // the wizard itself
        // Both ways end in 2: "no" to the question and cancelling the wizard look the same to the
        // caller.
        EXPECT_EQ(wizard->Execute(0, paLaunchet, QString(), QString(), QStringLiteral("GroupA,GroupB"), false), 2) << typed;
        // Only a name of another task is asked about; nothing is replaced.
        ASSERT_EQ(seam.Shown().size(), 3) << seam.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(seam.Shown()[2].Text == QStringLiteral("Task \"launchet-WEEKDAYS\" already exists - edit?"), other)
            << typed;
        ASSERT_EQ(folder()->TaskCount(), 2);
        EXPECT_EQ(task(QStringLiteral("Launchet-Weekdays"))->UserData(), QStringLiteral("Launchet-GroupB"));
        EXPECT_EQ(task(QStringLiteral("Launchet-Nightly"))->UserData(), QStringLiteral("Launchet-GroupA"));
    }
}

TEST_F(TaskWizardTest, NoTaskOfLaunchetGivesSeven)
{
    TDialogSeam seam;
    // 7 is kept apart from the 2 of a cancelled wizard: there was no task to choose from, so the
    // message is the only window.
    EXPECT_EQ(wizard->Execute(0, paLaunchet, QString(), QString(), QString(), false), 7);
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown()[0].Text, QStringLiteral("No scheduled tasks using Launchet found!"));
}

TEST_F(TaskWizardTest, TaskListFollowsAnotherConnection)
{
    registerTask(QStringLiteral("Schedule-A"), ttDaily, QStringLiteral("Schedule-A"));
    registerTask(QStringLiteral("Schedule-B"), ttLogon, QStringLiteral("Schedule-B"));
    // The foreign task starts another program.
    {
        auto def = scheduler->NewTask();
        def->NewAction(taExec)->SetExecPath(QStringLiteral("/usr/bin/true"));
        def->SetLogonType(ltToken);
        ASSERT_GE(folder()->RegisterTask(QStringLiteral("Foreign"), def.get(), QString(), QString()), 0);
    }
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        // The concrete type is needed to call the timer's handler directly, without waiting for
        // the timer.
        auto &list = dynamic_cast<TSelectSchedTaskDialog &>(d);
        auto *tasks = Get<QTreeWidget>(d, "lvTasks");
        // The folder holds three tasks, but the list shows only those that start the given
        // program, so "Foreign" is missing.
        ASSERT_EQ(tasks->topLevelItemCount(), 2);
        EXPECT_EQ(tasks->topLevelItem(0)->text(2), QStringLiteral("Not yet run"));
        EXPECT_EQ(tasks->topLevelItem(1)->text(3), QStringLiteral("on logon"));
        // A second connection changes the store behind the back of the one the list works with.
        std::unique_ptr<TWinTaskScheduler> other;
        ASSERT_EQ(ConnectTaskScheduler(other), 0u);
        // Another connection disables A: the timer shows it without a refresh.
        other->TaskFolder()->Tasks(other->TaskFolder()->IndexOfTask(QStringLiteral("Schedule-A")))->SetEnabled(false);
        list.tmUpdateTimer();
        EXPECT_EQ(tasks->topLevelItem(0)->text(1), QStringLiteral("Disabled"));
        // ... and deletes B: reading its state fails, the list is read anew.
        ASSERT_TRUE(other->TaskFolder()->DeleteTask(QStringLiteral("Schedule-B")));
        list.tmUpdateTimer();
        ASSERT_EQ(tasks->topLevelItemCount(), 1);
        EXPECT_EQ(tasks->topLevelItem(0)->text(0), QStringLiteral("Schedule-A"));
        Click(d, "btClose");
    });
    int ti = -1, tr = -1;
    // Cancelling gives mrCancel even though the list changed while it was open, because the
    // changes were not made in it.
    EXPECT_EQ(SelectSchedTask(QStringLiteral("Cadenzo"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti,
                              tr),
              mrCancel);
    // The index of the selected task is handed back on cancel as well.
    EXPECT_EQ(ti, folder()->IndexOfTask(QStringLiteral("Schedule-A")));
    EXPECT_EQ(seam.Shown()[0].Title, QStringLiteral("Select Scheduled Task (Cadenzo)"));
}

TEST_F(TaskWizardTest, TaskListDeletesAndReportsTheChange)
{
    registerTask(QStringLiteral("Schedule-A"), ttDaily, QStringLiteral("Schedule-A"));
    TDialogSeam seam;
    seam.Click(QStringLiteral("btDelete"));
    seam.Answer(mrYes);   // "Delete selected task?"
    int ti = -1, tr = -1;
    // Deleting the only task closes the list with "changed".
    EXPECT_EQ(SelectSchedTask(QStringLiteral("x"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti, tr),
              mrYes);
    EXPECT_EQ(folder()->TaskCount(), 0);
    // No task of the program: nothing is shown.
    EXPECT_EQ(SelectSchedTask(QStringLiteral("x"), scheduler.get(), QStringLiteral("nothing"), ti, tr), mrNo);
    // The list and its question, both from the first call.
    EXPECT_EQ(seam.Shown().size(), 2);
}

TEST_F(TaskWizardTest, AStartInTheSpringGapIsShownAndKeptAsWritten)
{
    // In Berlin 2:00 becomes 3:00 on 30 March 2031: 2:30 does not exist.
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    registerTask(QStringLiteral("Schedule-Gap"), ttDaily, QStringLiteral("Schedule-Gap"), QStringLiteral("Gap"));
    TWinTaskTrigger *trigger = task(QStringLiteral("Schedule-Gap"))->Triggers(0);
    trigger->SetStartTime(QDateTime(QDate(2031, 3, 30), QTime(2, 30)));
    // Changing the trigger alters the loaded task only; registering it again under the same name
    // writes the new start to the store.
    ASSERT_GE(folder()->RegisterTask(QStringLiteral("Schedule-Gap"), task(QStringLiteral("Schedule-Gap")), QString(), QString()), 0);
    // Asks the service for the stored XML, so that the check does not depend on the task object
    // already loaded.
    const auto startBoundary = [&] {
        QString xml;
        EXPECT_EQ(platform::taskService()->taskXml(QStringLiteral("\\Schedule-Gap"), xml), 0u);
        // Takes what follows the opening tag and cuts it off at the next "<", which leaves the
        // bare date and time.
        return xml.section(QStringLiteral("<StartBoundary>"), 1).section(QLatin1Char('<'), 0, 0);
    };
    // Checked before the wizard opens, so that a different value at the end can only come from the
    // dialog.
    EXPECT_EQ(startBoundary(), QStringLiteral("2031-03-30T02:30:00"));
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        Click(d, "btnNext");
        EXPECT_EQ(Get<QDateEdit>(d, "dpStartDaily")->date(), QDate(2031, 3, 30));
        // A time pushed out of the gap would no longer read 2:30 here, and finishing the wizard
        // would then store the wrong start.
        EXPECT_EQ(Get<QTimeEdit>(d, "tpStartDaily")->time(), QTime(2, 30));
        Finish(d);
    });
    EXPECT_EQ(wizard->Execute(1, paSchedule, env.root(), QStringLiteral("Gap"), QString(), false), 1);
    EXPECT_EQ(startBoundary(), QStringLiteral("2031-03-30T02:30:00"));
}

TEST_F(TaskWizardTest, FormShots)
{
    registerTask(QStringLiteral("Schedule-A"), ttWeekly, QStringLiteral("Schedule-A"), QStringLiteral("A /hide"));
    // A fresh form per style: the style's palette is taken when a form is made.
    formshots::CheckShots(QStringLiteral("TaskScheduleDialog"), [&] {
        // Declared outside the step, because the picture is taken while the dialog is open and
        // returned after it has closed.
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            Click(d, "btnNext");
            img = d.grab().toImage();
            // Cancelled, so the stored task is the same for the next style.
            d.done(mrCancel);
        });
        TTaskScheduleDialog form;
        form.InitTaskScheduler(scheduler.get());
        form.Execute(1, paSchedule, env.root(), QStringLiteral("A"), QString(), false);
        return img;
    });
    formshots::CheckShots(QStringLiteral("SelectSchedTaskDialog"), [&] {
        // Takes the place of the weekly task of the same name, so the list shows a single daily
        // one.
        registerTask(QStringLiteral("Schedule-A"), ttDaily, QStringLiteral("Schedule-A"));
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        int ti = -1, tr = -1;
        SelectSchedTask(QStringLiteral("Cadenzo"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti, tr);
        return img;
    });
}

} // namespace

namespace taskwizardtest {

TEST_F(TaskWizardTest, ChangingAPasswordTaskTakesAPassphraseOfAnyLength)
{
    // 33 Cyrillic letters, 66 bytes: more than a stored password keeps, but
    // this one goes to the logon check only.
    const QString passphrase(33, QChar(0x0416));
    // Keeps the passwords in the order they reach the check; the last one is compared with what
    // was typed.
    QStringList checked;
    platform::ScopedAccountCheck check([&](const QString &, const QString &password) -> uint32_t {
        checked << password;
        return password == passphrase ? 0u : 1326u;
    });
    // Built by hand, because this task needs a user and a password logon.
    auto def = scheduler->NewTask();
    def->SetUserId(GetDomainUserName());
    def->SetLogonType(ltPassword);
    def->SetUserData(QStringLiteral("Schedule-P"));
    def->NewAction(taExec)->SetExecPath(ProgramFileName());
    def->NewTrigger(ttDaily)->SetStartTime(QDateTime(QDate(2031, 5, 5), QTime(6, 30)));
    ASSERT_GE(folder()->RegisterTask(QStringLiteral("Schedule-P"), def.get(), GetDomainUserName(), passphrase), 0)
        << folder()->ErrorMessage().toStdString();
    // Loads the task anew from the store before the wizard works on it.
    scheduler->Refresh();

    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        Get<QLineEdit>(d, "edtPwd")->setText(passphrase);
        Click(d, "OKBtn");
    });
    // Deleting a trigger registers the task again, and a task with a password logon needs its
    // password for that. So the prompt appears here, while a task of the logged-on user is changed
    // without any window.
    EXPECT_EQ(wizard->DeleteTrigger(folder()->IndexOfTask(QStringLiteral("Schedule-P")) + 1, 0), 1);
    ASSERT_EQ(seam.Shown().size(), 1) << seam.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(seam.Shown()[0].Text.contains(QStringLiteral("requires a password")), true);
    ASSERT_FALSE(checked.isEmpty());
    // All 33 characters have to arrive; a shortened passphrase would be refused by the check
    // above.
    EXPECT_EQ(checked.last(), passphrase);
    EXPECT_EQ(task(QStringLiteral("Schedule-P"))->TriggerCount(), 0);
}

} // namespace taskwizardtest
