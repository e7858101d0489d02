// The wizard's page and control rules, and the task list's sorting and
// choice, through the dialog seam.

#include "schedule/tests/TaskWizardFixture.h"

#include "foundation/ExtSysUtils.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QTimeEdit>

namespace {

// Brings the page of the wizard that holds W to the front, so that W can
// take the focus.
void pcMainShow(QWidget &d, QWidget *w)
{
    // Climbs from W towards the dialog. Whenever the parent is a stack, the widget just reached is
    // one of its pages and is made current. Stacks can be nested, so the climb goes on up to the
    // dialog instead of stopping at the first stack.
    for (QWidget *p = w; p && p != &d; p = p->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(p->parentWidget()))
            stack->setCurrentWidget(p);
}

// The page is told by its object name and not by its index, so the checks keep their meaning when
// pages are added or reordered.
QString Page(QWidget &d, const char *stack)
{
    return Get<QStackedWidget>(d, stack)->currentWidget()->objectName();
}

// Goes forward from the program page to the user page and back again. Back leads from the event
// step straight to tsProgram, where the button is disabled as at the start.
TEST_F(TaskWizardTest, PagesMoveByKindAndBackSkipsTheUserPage)
{
    // Steps for the seam are queued before Execute, because Execute returns only once the dialog
    // has been closed. What was shown can be read afterwards.
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        EXPECT_FALSE(Get<QAbstractButton>(d, "btnBack")->isEnabled());
        Click(d, "btnNext");
        EXPECT_EQ(Page(d, "pcMain"), QStringLiteral("tsSchedule"));
        auto *cycle = Get<TRadioGroup>(d, "rgCycle");
        // Buttons 5 (event) and 4 (logon) share the page tsEvent. They differ in its label and in
        // btEventEdit, which is there for the event kind only.
        cycle->Button(5)->click();
        EXPECT_EQ(Page(d, "pcSteps"), QStringLiteral("tsEvent"));
        // isHidden() reads the widget's own state. isVisible() would also be false while a parent
        // is not on screen.
        EXPECT_FALSE(Get<QWidget>(d, "btEventEdit")->isHidden());
        cycle->Button(4)->click();
        EXPECT_EQ(Get<QLabel>(d, "laEvent")->text(), QStringLiteral("On logon of:"));
        EXPECT_TRUE(Get<QWidget>(d, "btEventEdit")->isHidden());
        // Returns to the event kind, so that the way back below is checked from a page with its
        // edit button.
        cycle->Button(5)->click();
        Click(d, "btnNext");
        EXPECT_EQ(Page(d, "pcSteps"), QStringLiteral("tsUser"));
        EXPECT_EQ(Get<QAbstractButton>(d, "btnNext")->text(), QStringLiteral("Done"));
        // Back from the user page: the event page, not the settings.
        Click(d, "btnBack");
        EXPECT_EQ(Page(d, "pcSteps"), QStringLiteral("tsEvent"));
        EXPECT_EQ(Get<QAbstractButton>(d, "btnNext")->text(), QStringLiteral("Next"));
        EXPECT_TRUE(Get<QAbstractButton>(d, "btnBack")->isEnabled());
        Click(d, "btnBack");
        EXPECT_EQ(Page(d, "pcMain"), QStringLiteral("tsProgram"));
        EXPECT_FALSE(Get<QAbstractButton>(d, "btnBack")->isEnabled());
        d.done(mrCancel);
    });
    // Execute gives 2 when nothing was saved and 1 when the wizard was finished. In these tests
    // the first argument is -1 where no task exists yet and 1 where one is already registered.
    EXPECT_EQ(wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("A"), QString(), false), 2);
    EXPECT_EQ(folder()->TaskCount(), 0);
}

TEST_F(TaskWizardTest, LastWeekdayAndMonthCannotBeUnticked)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        Click(d, "btnNext");
        // Only ticked days are clicked, since a click on an unticked one would tick it. Whichever
        // days were set at first, Monday has to be ticked at the end.
        for (const char *day : {"cbMonday", "cbTuesday", "cbWednesday", "cbThursday", "cbFriday", "cbSaturday",
                                "cbSunday"})
            if (Get<QCheckBox>(d, day)->isChecked())
                Click(d, day);
        EXPECT_TRUE(Get<QCheckBox>(d, "cbMonday")->isChecked());
        // Here each month is clicked exactly once. February ends unticked, which shows that the
        // clicks take effect, while January must be ticked at the end so that the set is not
        // empty.
        for (const char *m : {"cbJan", "cbFeb", "cbMar", "cbApr", "cbMay", "cbJun", "cbJul", "cbAug", "cbSep", "cbOct",
                              "cbNov", "cbDec"})
            Click(d, m);
        EXPECT_TRUE(Get<QCheckBox>(d, "cbJan")->isChecked());
        EXPECT_FALSE(Get<QCheckBox>(d, "cbFeb")->isChecked());
        // Changing one start date changes all five.
        Get<QDateEdit>(d, "dpStartDaily")->setDate(QDate(2032, 2, 29));
        // 2032 is a leap year, so 29 February is a valid date and arrives unchanged on the event
        // page.
        EXPECT_EQ(Get<QDateEdit>(d, "dpEventTime")->date(), QDate(2032, 2, 29));
        // The start times are tied together in the same way as the dates.
        Get<QTimeEdit>(d, "tpStartOnce")->setTime(QTime(7, 15));
        EXPECT_EQ(Get<QTimeEdit>(d, "tpStartWeekly")->time(), QTime(7, 15));
        d.done(mrCancel);
    });
    wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("A"), QString(), false);
}

// The file is created between two clicks on Next within one run of the dialog. The first click is
// refused and stays on tsProgram, the second one goes on, so a user can correct the problem
// without starting again.
TEST_F(TaskWizardTest, MissingTaskFileStopsOnTheSettingsPage)
{
    TDialogSeam seam;
    seam.Answer(mrOk);   // the proposed name
    seam.Act([this](TKarvelDialog &d) {
        // The path handed to Execute is complete, but the field shows it without the root
        // directory. The error text below has the full path again.
        EXPECT_EQ(Get<QLineEdit>(d, "edTasks")->text(), QStringLiteral("a.buj"));
        EXPECT_FALSE(Get<QLineEdit>(d, "edTasks")->isReadOnly());
        EXPECT_FALSE(Get<QWidget>(d, "btnTask")->isHidden());
        Click(d, "btnNext");
        EXPECT_EQ(Page(d, "pcMain"), QStringLiteral("tsProgram"));
        env.writeFile(QStringLiteral("a.buj"), "x");
        Click(d, "btnNext");
        EXPECT_EQ(Page(d, "pcMain"), QStringLiteral("tsSchedule"));
        // The defaults of a backup task.
        EXPECT_EQ(Get<QLineEdit>(d, "edOptions")->text(),
                  QStringLiteral("/force /startapp:scheduler /hide /prompt:delay /wait:3"));
        Finish(d);
    });
    EXPECT_EQ(wizard->Execute(-1, paBackup, env.root(), env.root() + QStringLiteral("/a.buj"), QString(), false), 1);
    // The error window opens while the wizard runs: it is recorded after it.
    ASSERT_GE(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown()[2].Text, QStringLiteral("File not found:\r\n") + env.root() + QStringLiteral("/a.buj"));
    TWinTask *t = task(QStringLiteral("Backup-a"));
    ASSERT_NE(t, nullptr);
    // The user data of this backup task is the bare word, while the task's name also carries the
    // file's base name: "a.buj" gives "Backup-a".
    EXPECT_EQ(t->UserData(), QStringLiteral("Backup"));
    EXPECT_EQ(t->Actions(0)->ExecArguments(),
              env.root() + QStringLiteral("/a.buj  /force /startapp:scheduler /hide /prompt:delay /wait:3"));
}

TEST_F(TaskWizardTest, WakeUpWithoutActivateHasNoStartAndTheDefaultQuery)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        Click(d, "btnNext");
        Get<TRadioGroup>(d, "rgCycle")->Button(5)->click();
        // With cbActivate off the date control is disabled, and the saved trigger has no start
        // time at all, not a default one.
        Click(d, "cbActivate");
        EXPECT_FALSE(Get<QWidget>(d, "dpEventTime")->isEnabled());
        Click(d, "cbDelay");
        auto *units = Get<QComboBox>(d, "cbDelUnit");
        // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(). The
        // signal is therefore raised by hand, so that whatever the dialog connects to it runs.
        units->setCurrentIndex(1);
        units->activated(1);   // minutes: value 1
        Finish(d);
    });
    seam.Answer(mrYes);   // saved although it does not fire here
    EXPECT_EQ(wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("W"), QString(), false), 1);
    TWinTaskTrigger *t = task(QStringLiteral("Schedule-W"))->Triggers(0);
    EXPECT_EQ(t->TriggerType(), ttEvent);
    EXPECT_FALSE(t->StartTime().isValid());
    // The event edit button was not used in this run, so the trigger gets the default query.
    EXPECT_EQ(t->Subscription(), QString::fromLatin1(DefaultWakeUpQuery));
    // The delay is kept in seconds: the value 1 in minutes gives 60.
    EXPECT_EQ(t->Delay(), 60u);
}

TEST_F(TaskWizardTest, LogonTriggerForAnyUserIsNotEdited)
{
    registerTask(QStringLiteral("Schedule-L"), ttLogon, QStringLiteral("Schedule-L"));
    TWinTask *def = task(QStringLiteral("Schedule-L"));
    // This changes the definition in memory. The second RegisterTask writes it to the store, and
    // only then is the file read as the state to compare with.
    def->Triggers(0)->SetLogonUserId(QString());
    ASSERT_GE(folder()->RegisterTask(QStringLiteral("Schedule-L"), def, QString(), QString()), 0);
    const QByteArray before = testsupport::readFile(env.platformRoot() + QStringLiteral("/tasks/Schedule-L.xml"));
    TDialogSeam seam;
    // No step is queued, as the message is the only window expected. Exactly one recorded window
    // means that the wizard itself did not open.
    EXPECT_EQ(wizard->Execute(1, paSchedule, env.root(), QStringLiteral("L"), QString(), false), 2);
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown()[0].Text, QStringLiteral("The trigger mode \"At log on\" is not supported by Karvel.\r\n"
                                                   "Please use the Windows Task Scheduler for editing!"));
    EXPECT_EQ(testsupport::readFile(env.platformRoot() + QStringLiteral("/tasks/Schedule-L.xml")), before);
}

TEST_F(TaskWizardTest, TriggerIndexOutOfRangeEditsTheFirstTrigger)
{
    registerTask(QStringLiteral("Schedule-D"), ttDaily, QStringLiteral("Schedule-D"), QStringLiteral("D"));
    TDialogSeam seam;
    QString caption;
    seam.Act([&](TKarvelDialog &d) {
        caption = Get<QLabel>(d, "laTrigger")->text();
        Finish(d);
    });
    // Both numbers start at -1, so the 0 found in trgNr below was really set by Execute.
    int taskNr = -1, trgNr = -1;
    // The task has a single trigger, so index 7 does not exist and the edit falls back to index 0.
    // The caption counts from one, hence "1st". The count of 1 at the end shows that the trigger
    // was edited and none was added.
    EXPECT_EQ(wizard->Execute(1, 7, paSchedule, env.root(), QStringLiteral("D"), QString(), taskNr, trgNr, false), 1);
    EXPECT_EQ(caption, QStringLiteral("1st  Schedule"));
    EXPECT_EQ(trgNr, 0);
    EXPECT_EQ(task(QStringLiteral("Schedule-D"))->TriggerCount(), 1);
}

TEST_F(TaskWizardTest, F11TakesTheHintByTheKindOfEdit)
{
    // A labelled edit: its hint, else its label (not the text hint inside
    // it). Another edit: its text hint, else its hint. A radio button: the
    // caption of its group.
    struct Case
    {
        const char *control;
        const char *hint;
        const char *textHint;
        const char *expected;
    };
    // The order matters. Hints and placeholder texts set for one case stay for the later ones, so
    // the cases of a control without them come first: edUser falls back to its label before "The
    // account" is set.
    const Case cases[] = {
        {"edUser", nullptr, nullptr, "User name:"},
        {"edPwd", nullptr, nullptr, "Password:"},
        {"edUser", "The account", nullptr, "The account"},
        {"leDesc", nullptr, nullptr, "Description:"},
        {"edUserOptions", nullptr, nullptr, "User defined parameters"},
        {"edUserOptions", nullptr, "/opt", "/opt"},
        {"edOptions", nullptr, nullptr, "Fixed parameters"},
        {"rbAnyUser", nullptr, nullptr, "Start this task:"},
    };
    TDialogSeam seam;
    QStringList got;
    seam.Act([&](TKarvelDialog &d) {
        Click(d, "btnNext");
        Get<TRadioGroup>(d, "rgCycle")->Button(5)->click();
        Click(d, "btnNext");
        Click(d, "rbAnyUser");   // account and password can be edited
        for (const Case &c : cases) {
            QWidget *w = Get<QWidget>(d, c.control);
            if (c.hint)
                w->setToolTip(QString::fromLatin1(c.hint));
            if (auto *edit = qobject_cast<QLineEdit *>(w); edit && c.textHint)
                edit->setPlaceholderText(QString::fromLatin1(c.textHint));
            // A widget on a page that is not in front cannot take the focus, so its page is raised
            // first.
            pcMainShow(d, w);
            w->setFocus();
            got << static_cast<TTaskScheduleDialog &>(d).HintText();
        }
        d.done(mrCancel);
    });
    wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("A"), QString(), false);
    QStringList expected;
    for (const Case &c : cases)
        expected << QString::fromLatin1(c.expected);
    // Comparing whole lists shows the result of all cases at once when one of them differs.
    EXPECT_EQ(got, expected);
}

TEST_F(TaskWizardTest, TaskListSortsAndAsksWithoutSelection)
{
    registerTask(QStringLiteral("Schedule-B"), ttDaily, QStringLiteral("Schedule-B"));
    // In a plain character comparison "B" (66) would come before "a" (97). The order expected
    // below can only come from a comparison without regard to case.
    registerTask(QStringLiteral("Schedule-a"), ttDaily, QStringLiteral("Schedule-a"));
    // a ran before B, although a's date text (25 December) sorts after B's
    // (5 January) in day-first and month-first formats alike.
    env.writeFile(QStringLiteral("platform/tasks/Schedule-a.state"),
                  "[State]\nLastRunTime=2023-12-25T10:00:00\nLastResult=0x00000002\n");
    env.writeFile(QStringLiteral("platform/tasks/Schedule-B.state"),
                  "[State]\nLastRunTime=2024-01-05T09:00:00\nLastResult=0x00000000\n");
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        auto &list = dynamic_cast<TSelectSchedTaskDialog &>(d);
        auto *tasks = Get<QTreeWidget>(d, "lvTasks");
        const auto order = [tasks] {
            return QStringList({tasks->topLevelItem(0)->text(0), tasks->topLevelItem(1)->text(0)});
        };
        const QStringList byName{QStringLiteral("Schedule-a"), QStringLiteral("Schedule-B")};
        EXPECT_EQ(order(), byName);   // case ignored
        // The last result's text is the status column's hint, not the name's.
        EXPECT_EQ(tasks->topLevelItem(0)->toolTip(1), SystemErrorMessage(2));
        EXPECT_EQ(tasks->topLevelItem(0)->toolTip(0), QString());
        // The first click on the run time column sorts descending and the second ascending. The
        // name column starts ascending when it is chosen again, so the first direction depends on
        // the column.
        list.lvTasksColumnClick(2);
        EXPECT_EQ(tasks->header()->sortIndicatorSection(), 2);
        EXPECT_EQ(tasks->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        EXPECT_EQ(order(), QStringList({QStringLiteral("Schedule-B"), QStringLiteral("Schedule-a")})) << "latest run first";
        list.lvTasksColumnClick(2);
        EXPECT_EQ(tasks->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        EXPECT_EQ(order(), byName) << "earliest run first";
        list.lvTasksColumnClick(0);
        EXPECT_EQ(tasks->header()->sortIndicatorSection(), 0);
        EXPECT_EQ(tasks->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        list.lvTasksColumnClick(0);
        EXPECT_EQ(tasks->topLevelItem(0)->text(0), QStringLiteral("Schedule-B"));
        // Without a current item the index must fall to -1. Otherwise Edit would act on the task
        // that was selected before.
        tasks->setCurrentItem(nullptr);
        EXPECT_EQ(list.SelectedTaskIndex, -1);
        Click(d, "btEdit");
    });
    seam.Answer(mrNo);   // "No task selected - rectify?"
    int ti = 0, tr = 0;
    // With No as the answer the list still closes: the result is mrYes and the index -1, whereas a
    // selected task gives mrOk and its index. The program name passed is the one registerTask
    // gives its tasks.
    EXPECT_EQ(SelectSchedTask(QStringLiteral("x"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti, tr),
              mrYes);
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[1].Text, QStringLiteral("No task selected - rectify?"));
    EXPECT_EQ(ti, -1);
}

TEST_F(TaskWizardTest, TaskListChoosesTaskAndTrigger)
{
    registerTask(QStringLiteral("Schedule-A"), ttDaily, QStringLiteral("Schedule-A"));
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        auto *triggers = Get<QListWidget>(d, "lbTriggers");
        ASSERT_EQ(triggers->count(), 1);
        // The text numbers the triggers from 1, while the index handed back in tr counts from 0.
        EXPECT_TRUE(triggers->item(0)->text().startsWith(QStringLiteral("1: ")));
        EXPECT_TRUE(Get<QCheckBox>(d, "tsStatus")->isEnabled());
        // Disabling through the toggle.
        Click(d, "tsStatus");
        EXPECT_EQ(Get<QTreeWidget>(d, "lvTasks")->topLevelItem(0)->text(1), QStringLiteral("Disabled"));
        EXPECT_FALSE(Get<QWidget>(d, "btRun")->isEnabled());
        Click(d, "btEdit");
    });
    int ti = -1, tr = -1;
    EXPECT_EQ(SelectSchedTask(QStringLiteral("x"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti, tr),
              mrOk);
    EXPECT_EQ(ti, 0);
    EXPECT_EQ(tr, 0);
    EXPECT_FALSE(folder()->Tasks(0)->Enabled());
}

TEST_F(TaskWizardTest, TaskListRunAsksAndShowsARefusedStart)
{
    auto service = std::make_shared<platform::RecordingTaskService>();
    platform::ScopedTaskService scoped(service);
    registerTask(QStringLiteral("Schedule-A"), ttDaily, QStringLiteral("Schedule-A"));
    // Set after the registration, so the task is in the store and just its start is refused.
    service->failWith(QStringLiteral("run"), 0x80070002u);
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        EXPECT_EQ(Get<QWidget>(d, "btRun")->toolTip(), QStringLiteral("Run task"));
        Click(d, "btRun");
        // A refused start leaves the list open, so it still has to be closed, which gives
        // mrCancel.
        Click(d, "btClose");
    });
    seam.Answer(mrYes);   // "Run selected task?"
    seam.Answer(mrOk);    // the refused start
    int ti = -1, tr = -1;
    EXPECT_EQ(SelectSchedTask(QStringLiteral("x"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti, tr),
              mrCancel);
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown()[1].Text, QStringLiteral("Run selected task?"));
    // The wording of the error is not fixed here, only that the user gets to see one.
    EXPECT_FALSE(seam.Shown()[2].Text.isEmpty());
    // The attempt is recorded although it failed. The path starts with a backslash, as the task
    // lies in the root folder.
    EXPECT_TRUE(service->calls().contains(QStringLiteral("run \\Schedule-A")));
}

} // namespace
