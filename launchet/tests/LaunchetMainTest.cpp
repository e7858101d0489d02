/*
 * Drives the Launchet main window through its child widgets and checks what reaches the
 * TLaunchetRun behind it, the dialogs it opens and the settings file it writes on closing. The
 * fixture tests start from two prepared groups, Daily and Weekly, while the plain MainForm tests
 * build their own run and window, mostly to control the settings or globals read at construction.
 * A TDialogSeam has to exist, with its steps and answers queued in the order the dialogs will
 * appear, before the click that opens them; its record is read once the click has returned. Edits
 * sit in the controls until the form stores the group, so tests switch groups, call StoreGroup or
 * close the window before they look at the data.
 */
#include "launchet/LaunchetMain.h"

#include "filetools/Crypt.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "foundation/WinShell.h"
#include "launchet/AppDlg.h"
#include "launchet/LaunchetRun.h"
#include "launchet/LaunchetSettings.h"
#include "platform/LogonProcess.h"
#include "platform/MemIniFile.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/NumberEd.h"
#include "ui/RadioGroup.h"
#include "ui/StyleUtils.h"
#include "ui/tests/FormShots.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

using namespace launchet;

// Fills the shortcut-options dialog: a name, one group chosen, OK.
std::function<void(TKarvelDialog &)> FillShortcutOptions(const QString &Name, int GroupRow)
{
    // Captured by value because the step runs later, when the dialog opens, and the arguments of
    // this function are gone by then.
    return [=](TKarvelDialog &d) {
        d.findChild<QLineEdit *>("edName")->setText(Name);
        // item() gives null for a row outside the list, so GroupRow has to name an existing entry.
        // With the fixture's groups, 0 is Daily and 1 is Weekly.
        d.findChild<QListWidget *>("lbConfigs")->item(GroupRow)->setSelected(true);
        d.findChild<QAbstractButton *>("OKBtn")->click();
    };
}

// Gives each test a visible window on two groups that differ in account, parallel processing,
// delay and ticked tasks, so a value shown or stored for the wrong group stands out.
class MainFormTest : public ::testing::Test
{
protected:
    // The groups and TaskIndex are filled in before the form is built, because it takes its first
    // display from run: the first test finds Daily's account without choosing a group.
    void SetUp() override
    {
        QDir().mkpath(env.path("conf"));
        run.IniName = env.path("conf/Launchet.ini");
        run.JobDir = env.path("jobs/");
        docs = env.writeFile("jobs/Docs.buj", "");
        // The blank in this name matters: the command line for this job is expected in quotes, the
        // one for Docs.buj without them.
        mail = env.writeFile("jobs/Mail Data.buj", "");
        auto daily = std::make_unique<TTaskProperties>("Daily");
        daily->User = "office\\backup";
        // The second argument is the tick in the task list: both jobs are ticked in Daily, while
        // Mail Data is left unticked in Weekly.
        daily->AddTask(docs, true);
        daily->AddTask(mail, true);
        run.Groups.Add(std::move(daily));
        auto weekly = std::make_unique<TTaskProperties>("Weekly");
        weekly->ParProc = true;
        weekly->StartDelay = 30;
        weekly->AddTask(mail, false);
        run.Groups.Add(std::move(weekly));
        run.TaskIndex = 0;
        form = std::make_unique<TMainForm>(run);
        form->show();
    }
    void TearDown() override
    {
        // Ends the window while run and env still exist, since the form works directly on run and
        // saves to a path inside env.
        form.reset();
    }
    // Finds a child by object name and type; a widget of that name but another type counts as
    // missing. The check is an EXPECT because gtest's ASSERT macros need a function returning
    // void, and this one returns the pointer. The name is added to the failure text, as the
    // calling line alone may not show it.
    template <typename T>
    T *w(const char *name)
    {
        T *child = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void Click(const char *name) { w<QAbstractButton>(name)->click(); }
    // Imitates a user's choice. setCurrentIndex alone does not send activated, which Qt keeps for
    // user interaction, so the signal is emitted by hand after the index has changed.
    void ChooseGroup(int index)
    {
        w<QComboBox>("cbTasks")->setCurrentIndex(index);
        emit w<QComboBox>("cbTasks")->activated(index);
    }

    // Members are destroyed in reverse order, so form has to stay declared after run and env, both
    // of which it uses.
    testsupport::TestEnvironment env;
    TLaunchetRun run;
    std::unique_ptr<TMainForm> form;
    QString docs, mail;
};

// Leaving a group must store its edits in that group and then load the other one, without mixing
// the two. Coming back has to show the stored edits again.
TEST_F(MainFormTest, SwitchingGroupsKeepsEdits)
{
    EXPECT_EQ(w<QLineEdit>("edAccount")->text(), "office\\backup");
    w<QLineEdit>("edAccount")->setText("office\\admin");
    w<QLineEdit>("edLogDir")->setText("/var/log/karvel");
    w<QListWidget>("lbTasks")->item(1)->setCheckState(Qt::Unchecked);
    // The item index is the stored status mode itself: choosing item 3 is expected as Status 3
    // below.
    w<TRadioGroup>("rgStatus")->SetItemIndex(3);

    // Stores Daily from the controls and then shows Weekly, which SetUp gave no account, hence the
    // empty text expected next.
    ChooseGroup(1);
    EXPECT_EQ(run.TaskIndex, 1);
    EXPECT_EQ(w<QLineEdit>("edAccount")->text(), "");
    ASSERT_EQ(w<QListWidget>("lbTasks")->count(), 1);
    EXPECT_EQ(w<QListWidget>("lbTasks")->item(0)->checkState(), Qt::Unchecked);
    const TTaskProperties &daily = *run.Groups[0];
    EXPECT_EQ(daily.User, "office\\admin");
    EXPECT_EQ(daily.AltLogDir, "/var/log/karvel");
    EXPECT_EQ(daily.Status, 3);
    EXPECT_TRUE(daily.IsChecked(0));
    EXPECT_FALSE(daily.IsChecked(1));

    ChooseGroup(0);
    EXPECT_EQ(w<QLineEdit>("edAccount")->text(), "office\\admin");
    EXPECT_EQ(w<QListWidget>("lbTasks")->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(w<QWidget>("paStat")->isVisible());
}

// The controls depend on one another in a chain: cbParallel enables cbDelay, and cbDelay enables
// reDelay. Daily begins at the start of that chain, Weekly at its end.
TEST_F(MainFormTest, DelayControls)
{
    // Daily: no parallel processing, so no delay to tick.
    EXPECT_FALSE(w<QCheckBox>("cbDelay")->isEnabled());
    EXPECT_FALSE(w<QCheckBox>("cbDelay")->isChecked());
    Click("cbParallel");
    EXPECT_TRUE(w<QCheckBox>("cbDelay")->isEnabled());
    EXPECT_FALSE(w<TRangeEdit>("reDelay")->isEnabled());
    // Ticking with a delay of 0 proposes 20 seconds.
    Click("cbDelay");
    EXPECT_EQ(w<TRangeEdit>("reDelay")->GetValue(), 20);
    EXPECT_TRUE(w<TRangeEdit>("reDelay")->isEnabled());
    // Writes the controls to the group on display without switching away from it, so the stored
    // delay can be checked while Daily stays shown.
    form->StoreGroup();
    EXPECT_EQ(run.Groups[0]->StartDelay, 20);

    // Weekly is shown with its delay ticked.
    ChooseGroup(1);
    // SetUp gave Weekly just ParProc and a StartDelay of 30; the tick is derived from these when
    // the group is shown.
    EXPECT_TRUE(w<QCheckBox>("cbDelay")->isChecked());
    EXPECT_EQ(w<TRangeEdit>("reDelay")->GetValue(), 30);
    // Unticking "Delay between tasks" stores no delay, whatever the number.
    Click("cbDelay");
    form->StoreGroup();
    EXPECT_EQ(run.Groups[1]->StartDelay, 0);
}

// Goes through the three outcomes of bbAddGroup: a new name, a name already taken, and a list that
// is full.
TEST_F(MainFormTest, NewGroup)
{
    w<QLineEdit>("edAccount")->setText("not stored");
    {
        // Scoped so that the next dialogs get a seam of their own with an empty record; the
        // indexes into Shown() below count from there.
        TDialogSeam seam;
        seam.Act([](TKarvelDialog &d) {
            d.findChild<QComboBox *>("TextFeld")->setCurrentText("Monthly");
            d.findChild<QAbstractButton *>("OKBtn")->click();
        });
        Click("bbAddGroup");
        EXPECT_EQ(seam.Last().Title, "Add new group");
    }
    // The new group is appended after Daily and Weekly, so it gets index 2, becomes the current
    // one and starts without tasks.
    ASSERT_EQ(run.Groups.Count(), 3);
    EXPECT_EQ(run.Groups[2]->Desc, "Monthly");
    EXPECT_EQ(run.TaskIndex, 2);
    EXPECT_EQ(w<QComboBox>("cbTasks")->currentText(), "Monthly");
    EXPECT_EQ(w<QListWidget>("lbTasks")->count(), 0);
    // The edit of the group shown before is dropped.
    EXPECT_EQ(run.Groups[0]->User, "office\\backup");

    // A name already in the list offers that group.
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        // Spelled in lower case on purpose: names are compared without regard to case, and the
        // question quotes the stored spelling "Weekly".
        d.findChild<QComboBox *>("TextFeld")->setCurrentText("weekly");
        d.findChild<QAbstractButton *>("OKBtn")->click();
    });
    // Answers the second dialog, the Edit question, after the step above has dealt with the name
    // dialog. Yes switches to the existing group, index 1, and the count stays at 3.
    seam.Answer(mrYes);
    Click("bbAddGroup");
    EXPECT_EQ(seam.Shown().at(1).Text, "Group \"Weekly\" already exists - Edit?");
    EXPECT_EQ(run.Groups.Count(), 3);
    EXPECT_EQ(run.TaskIndex, 1);

    // No more groups than the settings file is read back with.
    while (run.Groups.Count() < MaxGroups)
        run.Groups.Add(std::make_unique<TTaskProperties>(QStringLiteral("G%1").arg(run.Groups.Count())));
    // Nothing is queued for a name dialog, because at the limit the message has to come in its
    // place; a single shown entry proves that. The loop above put G3 and its successors straight
    // into run.Groups until the count reached MaxGroups.
    TDialogSeam full;
    Click("bbAddGroup");
    ASSERT_EQ(full.Shown().size(), 1);
    EXPECT_EQ(full.Shown().at(0).Text, "No more than 999 groups can be kept!");
    EXPECT_EQ(run.Groups.Count(), MaxGroups);
}

// The shortcut has to start Launchet with the chosen group's name first, followed by /force, and
// to carry the ini folder and log mode of the current run.
TEST_F(MainFormTest, ShortcutStartsTheGroupsUnattendedWithTheSameSettings)
{
    run.AIniPath = env.path("conf/");
    TDialogSeam seam;
    // Row 1 is Weekly although the window shows Daily, so the arguments prove that the group comes
    // from the dialog and not from the current selection.
    seam.Act(FillShortcutOptions("Nightly", 1));
    Click("bbShortcut");
    EXPECT_EQ(seam.Shown().at(0).Title, "Create Desktop shortcut");
    QString target, arguments, workDir, description;
    ASSERT_TRUE(ReadShortcut(GetDesktopFolder() + "/Nightly.lnk", target, arguments, workDir, description));
    EXPECT_TRUE(arguments.startsWith("Weekly /force")) << arguments.toStdString();
    EXPECT_TRUE(arguments.contains("/ini:" + env.path("conf/"))) << arguments.toStdString();
    EXPECT_TRUE(arguments.contains("/logmode:1")) << arguments.toStdString();
    EXPECT_EQ(description, "Nightly");

    // An existing shortcut is replaced only after Yes.
    TDialogSeam again;
    // Asks for Daily this time. After No the file must still begin with "Weekly /force"; had it
    // been written anyway, it would begin with Daily.
    again.Act(FillShortcutOptions("Nightly", 0));
    again.Answer(mrNo);
    Click("bbShortcut");
    // Entry 0 is the options dialog, so the question about replacing is entry 1.
    EXPECT_EQ(again.Shown().at(1).Text.toStdString(), "Replace existing desktop shortcut \"Nightly\"?");
    ASSERT_TRUE(ReadShortcut(GetDesktopFolder() + "/Nightly.lnk", target, arguments, workDir, description));
    EXPECT_TRUE(arguments.startsWith("Weekly /force"));
}

// Replaces the wizard with a recorder to see what the form hands over, first for a new task and
// then for editing existing ones.
TEST_F(MainFormTest, ScheduledTaskCarriesIniAndLogMode)
{
    run.AIniPath = env.path("conf/");
    form->TaskSchedStatus = 0;
    QStringList calls;
    // The test is made before the decrement: the first call sees 1 and returns mrRetry, the second
    // sees 0 and returns mrOk. That makes two calls with two entries each, the four expected
    // below.
    int retries = 1;
    form->TaskWizard = [&](int Index, const QString &Name, const QString &Options, bool Retry) {
        calls << (Retry ? "retry" : "first");
        calls << QStringLiteral("%1|%2|%3").arg(Index).arg(Name, Options);
        return retries-- > 0 ? int(mrRetry) : int(mrOk);
    };
    // GTEST_SKIP leaves the test at once, so none of the scheduling checks run on a machine
    // without a scheduler.
    if (!form->TaskScheduler)
        GTEST_SKIP() << "no scheduler connection in this environment";
    TDialogSeam seam;
    seam.Act(FillShortcutOptions("Night run", 0));
    Click("bbSchedule");
    EXPECT_EQ(seam.Shown().at(0).Title, "Create Windows Scheduled Task");
    ASSERT_EQ(calls.size(), 4);  // called again after Retry, keeping the entries
    EXPECT_EQ(calls[0], "first");
    // Index -1 goes with creating a task; the edit button below passes 0, an empty name and the
    // group names joined by commas in place of a command line.
    EXPECT_TRUE(calls[1].startsWith("-1|Night run|Daily /force")) << calls[1].toStdString();
    EXPECT_TRUE(calls[1].contains("/ini:" + env.path("conf/")));
    EXPECT_TRUE(calls[1].contains("/logmode:1"));
    EXPECT_EQ(calls[2], "retry");
    // The retry must be given the same index, name and options as the first call, so the user's
    // entries survive.
    EXPECT_EQ(calls[3], calls[1]);

    // "Edit" without a task of Launchet offers to create one.
    calls.clear();
    // Here mrNo from the wizard leads to the message that no task was found. Declining the offer
    // in that message ends the matter, so calls holds one pair and no retry.
    form->TaskWizard = [&](int Index, const QString &Name, const QString &Options, bool Retry) {
        calls << (Retry ? "retry" : "first");
        calls << QStringLiteral("%1|%2|%3").arg(Index).arg(Name, Options);
        return int(mrNo);
    };
    TDialogSeam edit;
    edit.Answer(mrNo);
    Click("bbEditSchedule");
    EXPECT_EQ(calls, QStringList({"first", "0||Daily,Weekly"}));
    EXPECT_TRUE(edit.Shown().at(0).Text.startsWith("No scheduled tasks using Launchet found!"))
        << edit.Shown().at(0).Text.toStdString();
}

// Checks with the real dialogs that the mail box and the schedule button open what they should.
TEST_F(MainFormTest, MailBoxAndWizardOpenTheirDialogs)
{
    {
        // Ticking "Send mail on errors" while mail is off asks for the
        // settings; Cancel unticks the box again.
        TDialogSeam seam;
        seam.Answer(mrCancel);
        Click("cbMail");
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Shown().at(0).Form, "MailDialog");
        EXPECT_FALSE(w<QCheckBox>("cbMail")->isChecked());
        EXPECT_FALSE(run.MailData.Enabled);
    }
    // Placed after the mail part, which needs no scheduler and is therefore checked in either
    // case.
    if (!form->TaskScheduler)
        GTEST_SKIP() << "no scheduler connection in this environment";
    // The real wizard follows the shortcut-options dialog.
    TDialogSeam seam;
    seam.Act(FillShortcutOptions("Night run", 0));
    seam.Answer(mrCancel);
    Click("bbSchedule");
    // Just the first two dialogs are pinned down, the options and then the wizard; further ones
    // would not fail the test.
    ASSERT_GE(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown().at(1).Form, "TaskScheduleDialog");
}

// Deletes groups through the list editor one at a time, down to an empty list, and checks what the
// window falls back to.
TEST_F(MainFormTest, EditGroupList)
{
    // Builds a step that deletes one row and confirms. Selection and current row are both set,
    // since Qt keeps them apart and the delete button may go by either.
    const auto remove = [](int Row) {
        return [Row](TKarvelDialog &d) {
            auto *list = d.findChild<QListWidget *>("lbxStringList");
            list->clearSelection();
            list->item(Row)->setSelected(true);
            list->setCurrentRow(Row);
            d.findChild<QAbstractButton *>("btnDelete")->click();
            d.findChild<QAbstractButton *>("OKBtn")->click();
        };
    };
    {
        // Removing the first group keeps the second, under its own name.
        TDialogSeam seam;
        seam.Act(remove(0));
        Click("bbEditGroups");
        ASSERT_EQ(run.Groups.Count(), 1);
        EXPECT_EQ(run.Groups[0]->Desc, "Weekly");
        // The delay of 30 shows that Weekly's own object was kept; settings matched by row would
        // have given it Daily's.
        EXPECT_EQ(run.Groups[0]->StartDelay, 30);
        EXPECT_EQ(w<QComboBox>("cbTasks")->currentText(), "Weekly");
    }
    // Removing every group leaves one new group.
    TDialogSeam seam;
    // Row 0 is Weekly by now, the only group left after the first removal.
    seam.Act(remove(0));
    Click("bbEditGroups");
    ASSERT_EQ(run.Groups.Count(), 1);
    EXPECT_EQ(run.Groups[0]->Desc, "New group");
    EXPECT_EQ(run.TaskIndex, 0);
    EXPECT_EQ(w<QListWidget>("lbTasks")->count(), 0);
}

// One step in the group-list editor, on the row as the editor shows it at
// that moment: 'u' up, 'd' down, 'x' delete, 'e' rename to Text.
struct TEditStep
{
    char Op;
    // Example: from Daily, Weekly, Monthly, the steps x 0, u 1, e 1 first leave Weekly, Monthly,
    // then give Monthly, Weekly, so the rename hits Weekly.
    int Row;
    // Used by 'e' alone; the other steps leave it empty.
    QString Text;
};

// A group as the settings file gives it back: name, account, status mode
// and the task files (file name, "+" ticked, "-" not).
QStringList DescribeGroups(const TGroupList &Groups)
{
    // A group gives one line such as "Weekly|office\weekly|0|Mail Data.buj+ Docs.buj-", and one
    // without tasks ends in the bar. Folders are cut off because the jobs lie under a test
    // environment path that the expected texts cannot know.
    QStringList out;
    for (int i = 0; i < Groups.Count(); ++i) {
        const TTaskProperties &g = *Groups[i];
        QStringList tasks;
        for (int t = 0; t < g.Tasks.Count(); ++t)
            tasks << QFileInfo(g.Tasks.Names(t)).fileName() + (g.IsChecked(t) ? "+" : "-");
        out << QStringLiteral("%1|%2|%3|%4").arg(g.Desc, g.User).arg(g.Status).arg(tasks.join(' '));
    }
    return out;
}

// Runs a series of edits in the group-list editor, closes the window and compares the groups read
// back from the file. A group's account, status and tasks have to follow it through moves,
// deletions and renames.
TEST(MainForm, EditedGroupListKeepsEachGroupsOwnSettings)
{
    // Account, status and tasks differ between the three groups, so settings that end up under
    // another name are noticed.
    const QString daily = "Daily|office\\daily|1|Docs.buj+";
    const QString weekly = "Weekly|office\\weekly|0|Mail Data.buj+ Docs.buj-";
    const QString monthly = "Monthly|office\\monthly|3|";
    // Swaps the part before the first bar: "Weekly|office\weekly|0|..." with "Weekend" becomes
    // "Weekend|office\weekly|0|...". A rename must change nothing else.
    const auto renamed = [](const QString &Group, const QString &Name) {
        return Name + Group.mid(Group.indexOf('|'));
    };
    struct Case
    {
        const char *what;
        QString added;  // a group added through "Add new group" first
        QList<TEditStep> steps;
        QStringList expected;
    };
    // The hardest case passes a name on: Daily becomes Nightly, then Weekly becomes Daily.
    // Matching groups by name afterwards would give the second one the old Daily's account and
    // tasks. A group added in the window has no account or tasks and status mode 1, hence
    // "Yearly||1|", and it starts at row 3, behind the three prepared ones.
    const Case cases[] = {
        {"move up", {}, {{'u', 1, {}}}, {weekly, daily, monthly}},
        {"move down", {}, {{'d', 1, {}}}, {daily, monthly, weekly}},
        {"move the last to the top", {}, {{'u', 2, {}}, {'u', 1, {}}}, {monthly, daily, weekly}},
        {"rename", {}, {{'e', 1, "Weekend"}}, {daily, renamed(weekly, "Weekend"), monthly}},
        {"delete the first", {}, {{'x', 0, {}}}, {weekly, monthly}},
        {"delete the middle", {}, {{'x', 1, {}}}, {daily, monthly}},
        {"a name passed on to another group",
         {},
         {{'e', 0, "Nightly"}, {'e', 1, "Daily"}},
         {renamed(daily, "Nightly"), renamed(weekly, "Daily"), monthly}},
        {"delete, move and rename",
         {},
         {{'x', 0, {}}, {'u', 1, {}}, {'e', 1, "Sunday"}},
         {monthly, renamed(weekly, "Sunday")}},
        {"add, then move it up", "Yearly", {{'u', 3, {}}, {'u', 2, {}}}, {daily, "Yearly||1|", weekly, monthly}},
        {"add, then delete another", "Yearly", {{'x', 0, {}}}, {weekly, monthly, "Yearly||1|"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new environment and run for each case, so no settings file or group order is carried
        // over from the case before.
        testsupport::TestEnvironment env;
        const QString docs = env.writeFile("jobs/Docs.buj", "");
        const QString mail = env.writeFile("jobs/Mail Data.buj", "");
        TLaunchetRun run;
        run.IniName = env.path("Launchet.ini");
        const auto add = [&](const QString &Name, const QString &User, int Status,
                             const QList<QPair<QString, bool>> &Tasks) {
            auto group = std::make_unique<TTaskProperties>(Name);
            group->User = User;
            group->Status = Status;
            for (const auto &t : Tasks)
                group->AddTask(t.first, t.second);
            run.Groups.Add(std::move(group));
        };
        add("Daily", "office\\daily", 1, {{docs, true}});
        add("Weekly", "office\\weekly", 0, {{mail, true}, {docs, false}});
        add("Monthly", "office\\monthly", 3, {});
        run.TaskIndex = 0;
        TMainForm form(run);
        form.show();
        if (!c.added.isEmpty()) {
            TDialogSeam seam;
            seam.Act([&](TKarvelDialog &d) {
                d.findChild<QComboBox *>("TextFeld")->setCurrentText(c.added);
                d.findChild<QAbstractButton *>("OKBtn")->click();
            });
            form.findChild<QAbstractButton *>("bbAddGroup")->click();
        }

        TDialogSeam seam;
        // This one step performs the whole editing session. An 'e' opens the name dialog on top of
        // the editor while the step is still running, and that dialog takes the next queued step.
        seam.Act([&](TKarvelDialog &d) {
            auto *list = d.findChild<QListWidget *>("lbxStringList");
            for (const TEditStep &step : c.steps) {
                // Selected afresh for each step, because the step before may have moved or removed
                // entries.
                list->clearSelection();
                list->setCurrentRow(step.Row);
                list->item(step.Row)->setSelected(true);
                // Whatever is not 'u', 'd' or 'x' is treated as a rename.
                const char *button = step.Op == 'u' ? "UpBtn" : step.Op == 'd' ? "DownBtn"
                                                              : step.Op == 'x' ? "btnDelete" : "btnEdit";
                d.findChild<QAbstractButton *>(button)->click();
            }
            d.findChild<QAbstractButton *>("OKBtn")->click();
        });
        // Queued after the editor's own step and in the order of the renames, because the seam
        // hands its steps out in that order. A case without renames queues nothing here.
        for (const TEditStep &step : c.steps) {
            if (step.Op != 'e')
                continue;
            seam.Act([text = step.Text](TKarvelDialog &d) {
                d.findChild<QComboBox *>("TextFeld")->setCurrentText(text);
                d.findChild<QAbstractButton *>("OKBtn")->click();
            });
        }
        form.findChild<QAbstractButton *>("bbEditGroups")->click();
        // Nothing left over means that as many name dialogs opened as there were renames.
        EXPECT_EQ(seam.PendingAnswers(), 0);
        EXPECT_EQ(seam.Shown().at(0).Title, "Edit group list");

        // The window shows a group with that group's own values.
        const TTaskProperties *shown = run.Groups[run.TaskIndex];
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(form.findChild<QComboBox *>("cbTasks")->currentText(), shown->Desc);
        EXPECT_EQ(form.findChild<QLineEdit *>("edAccount")->text(), shown->User);
        EXPECT_EQ(form.findChild<QListWidget *>("lbTasks")->count(), shown->Tasks.Count());

        // Closing saves; what a scheduled "Launchet <name> /force" reads.
        form.close();
        TLaunchetSettings back;
        ReadSettings(run.IniName, back, true);
        EXPECT_EQ(DescribeGroups(back.Groups), c.expected);
        // The last group is stored by name, not by index, so it stays right when the order
        // changes.
        EXPECT_EQ(back.LastTask, shown->Desc);
    }
}

// Covers a position inside the work area, one beyond its lower right corner and one far to the
// upper left, then checks that closing saves the new place.
TEST(MainForm, OpensAtTheStoredPlaceKeptInTheWorkArea)
{
    testsupport::TestEnvironment env;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        QPoint stored;
        bool kept;  // the stored place lies inside the work area
    };
    // The first two places are computed from the actual work area and so fit whatever screen the
    // test runs on. The third relies on the work area not reaching as far as -3000, -2000.
    for (const Case &c : {Case{area.topLeft() + QPoint(8, 6), true}, Case{{area.right() + 900, area.bottom() + 700}, false},
                          Case{{-3000, -2000}, false}}) {
        TLaunchetRun run;
        run.IniName = env.path("Launchet.ini");
        {
            // Written to disk by UpdateFile and then read by ReadSettings, so the position takes
            // the same way into the form as a real one.
            platform::TMemIniFile ini(run.IniName, platform::TextEncoding::Utf16LE);
            ini.WriteInteger("Config", "Left", c.stored.x());
            ini.WriteInteger("Config", "Top", c.stored.y());
            ini.UpdateFile();
        }
        ReadSettings(run.IniName, run.Settings, true);
        TMainForm form(run);
        form.show();
        // Lets pending show and move events be handled before the frame is measured.
        QCoreApplication::processEvents();
        const QRect frame = form.frameGeometry();
        const auto where = [&] {
            return QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                .toStdString();
        };
        if (c.kept) {
            EXPECT_EQ(frame.topLeft(), c.stored);
        } else {
            EXPECT_TRUE(area.contains(frame.topLeft())) << where();
            // A window larger than the work area cannot fit inside it; in that case just its top
            // left corner is checked.
            if (frame.width() <= area.width() && frame.height() <= area.height()) {
                EXPECT_TRUE(area.contains(frame)) << where();
            }
        }
        // Closing stores where the window is.
        form.move(c.kept ? c.stored + QPoint(10, 20) : QPoint(30, 40));
        form.close();
        const platform::TMemIniFile back(run.IniName);
        // Compared with where the window really is and not with the place asked for, as the window
        // system may adjust a move. The default of -1 makes a missing entry show up.
        EXPECT_EQ(back.ReadInteger("Config", "Left", -1), form.x());
        EXPECT_EQ(back.ReadInteger("Config", "Top", -1), form.y());
    }
}

// Dark colours are expected with the /dark option, or with DarkMode set while the desktop is dark.
// DarkMode on a light desktop and a dark desktop without DarkMode both stay light.
TEST(MainForm, DarkOptionAndStoredDarkMode)
{
    struct Case
    {
        const char *what;
        bool option;       // "/dark"
        const char *cfg;   // [Config] DarkMode of Karvel.cfg (null: none)
        const char *apps;  // the desktop's AppsUseLightTheme (null: none)
        bool dark;
    };
    const Case cases[] = {
        {"/dark", true, nullptr, "1", true},
        {"DarkMode follows a dark desktop", false, "1", "0", true},
        {"DarkMode on a light desktop", false, "1", "1", false},
        {"no DarkMode", false, "0", "0", false},
        {"nothing", false, nullptr, nullptr, false},
    };
    // The configuration file name and the dark mode are global to the process. The guard puts both
    // back however the test ends, so later tests start from the usual state.
    const QString savedCfg = CfgFileName;
    const auto restore = qScopeGuard([&] {
        SetDarkMode(false);
        CfgFileName = savedCfg;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TestEnvironment env;
        // A case without cfg still gets a file, but an empty one, so CfgFileName points into this
        // environment in each case.
        CfgFileName = env.writeFile("conf/Karvel.cfg",
                                    c.cfg ? QByteArray("[Config]\nDarkMode=") + c.cfg + "\n" : QByteArray());
        // Left out for a null value, so the form finds no desktop setting there. The file is
        // written before the form is built, which is when the setting has to be in place.
        if (c.apps)
            env.writeFile("platform/registry.ini",
                          QByteArray("[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize]\n"
                                     "AppsUseLightTheme=")
                              + c.apps + "\n");
        TLaunchetRun run;
        run.IniName = env.path("Launchet.ini");
        run.UseDarkMode = c.option;
        TMainForm form(run);
        form.show();
        QCoreApplication::processEvents();
        // lightness() runs from 0 to 255, so 128 splits it in half. The check asks for dark or
        // light and does not depend on the exact colours of a palette.
        EXPECT_EQ(form.palette().color(QPalette::Window).lightness() < 128, c.dark);
        // Lists paint their background with Base, not Window, so a list could stay light in a dark
        // window.
        EXPECT_EQ(form.findChild<QWidget *>("lbTasks")->palette().color(QPalette::Base).lightness() < 128, c.dark);
        // Without this a dark case would carry over into the next one, which may expect light
        // colours.
        SetDarkMode(false);
    }
}

// F11 has to show a text for whatever has the focus, taken from the control's hint, its label or
// the caption of its group.
TEST_F(MainFormTest, F11ShowsTheHintOfTheFocusedControl)
{
    form->activateWindow();
    // Focuses the named control, sends it F11 and returns the text of the first dialog, or
    // "(none)" if nothing opened, which then reads clearly in a failed comparison.
    const auto hintOf = [&](const char *name) {
        w<QWidget>(name)->setFocus();
        TDialogSeam seam;
        seam.Answer(mrOk);
        QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack. Without a focus widget, as when the window was not activated, the key goes to the
        // form itself.
        QCoreApplication::sendEvent(form->focusWidget() ? form->focusWidget() : form.get(), &f11);
        return seam.Shown().isEmpty() ? QStringLiteral("(none)") : seam.Shown().at(0).Text;
    };
    // An edit with a label and a hint; one whose label is all it has.
    EXPECT_EQ(hintOf("edAccount"), "User account");
    // The label is used as it stands, colon included.
    EXPECT_EQ(hintOf("reWait"), "Status display time:");
    // A choice in a radio group: the group's caption.
    w<TRadioGroup>("rgStatus")->Button(2)->setFocus();
    {
        TDialogSeam seam;
        seam.Answer(mrOk);
        QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        // Sent straight to the button, because hintOf looks controls up by name and would put the
        // focus on the group itself.
        QCoreApplication::sendEvent(w<TRadioGroup>("rgStatus")->Button(2), &f11);
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Shown().at(0).Text, "Status window");
    }
    // Buttons and lists show their hint.
    EXPECT_EQ(hintOf("bbStart"), "Start backup");
    EXPECT_EQ(hintOf("lbTasks"), "Selected backup tasks");
}

// Lets the application dialog start a small script from a folder and file name that both contain a
// blank; a path split at the blank would not reach it.
TEST_F(MainFormTest, StartsAFileManagerWhosePathHoldsABlank)
{
    // A stand-in that notes its arguments beside itself.
    const QString fileMgr = env.writeFile("my tools/file manager", "#!/bin/sh\necho \"started $*\" > \"$0.out\"\n");
    // The script has to be executable, or it could not be started.
    QFile(fileMgr).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With the account the test itself runs under, no further dialog is expected: one shown dialog
    // is checked below.
    w<QLineEdit>("edAccount")->setText(platform::currentLogonIdentity().loginName);
    // Takes the place of the file chooser: it hands over the script's path and returns true for a
    // choice made.
    form->AppDlg()->SelectFile = [&](const QString &, const QString &, QString &FileName) {
        FileName = fileMgr;
        return true;
    };
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        // The order matters: the first button fills in the path that the second one starts.
        d.findChild<QAbstractButton *>("bbSelFileMgr")->click();
        d.findChild<QAbstractButton *>("bbFileMgr")->click();
    });
    Click("bbApp");
    ASSERT_EQ(seam.Shown().size(), 1) << seam.Texts().join('|').toStdString();
    // The step does not click OK, so this result shows that starting the program closes the dialog
    // by itself.
    EXPECT_EQ(seam.Shown().at(0).Result, mrOk);
    // Not waited for: it runs on its own.
    QByteArray out;
    // Waits at most 100 times 50 ms, about 5 seconds, and stops as soon as the script has written
    // something.
    for (int i = 0; i < 100 && out.isEmpty(); ++i) {
        QThread::msleep(50);
        out = testsupport::readFile(fileMgr + ".out");
    }
    // The blank after "started" comes from an empty $*: the program was given no arguments.
    EXPECT_EQ(out, "started \n");
}

// The Launchet log button reports a missing file, while the backup log button stays disabled until
// the group has a log folder.
TEST_F(MainFormTest, LogButtons)
{
    run.LogName = env.path("conf/Launchet.log");
    {
        TDialogSeam seam;
        seam.Answer(mrOk);
        Click("bbLaunchetLog");
        EXPECT_EQ(seam.Last().Text, "Log file not found: " + run.LogName);
    }
    // The backup log button needs the group's log folder.
    EXPECT_FALSE(w<QWidget>("bbShowLog")->isEnabled());
    QDir().mkpath(env.path("logs"));
    const QString log = env.writeFile("logs/docs.log", "Karvel - 6.2\r\n  *** failed\r\n");
    // The job file names its log, which is how the button gets from the group's task to a file to
    // show.
    env.writeFile("jobs/Docs.buj", ("[Global]\nLogName=" + log + "\n").toUtf8());
    run.Groups[0]->AltLogDir = env.path("logs");
    // The folder was set directly in the group, past the form, so the group has to be shown again
    // before the button's state is renewed.
    form->ShowGroup(0);
    ASSERT_TRUE(w<QWidget>("bbShowLog")->isEnabled());
    TDialogSeam seam;
    seam.Answer(mrCancel);
    Click("bbShowLog");
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().at(0).Form, "ShowTextDialog");
}

// Closing has to write the groups and the application dialog's section into one file, encoded as
// UTF-16.
TEST_F(MainFormTest, ClosingWritesTheSettingsFileInUtf16)
{
    // Ticking the delay proposes 20 seconds and unticking leaves that number behind, so a stored
    // 20 would show that the tick was ignored.
    Click("cbParallel");
    Click("cbDelay");
    Click("cbDelay");  // unticked again: no delay
    form->close();
    const QByteArray bytes = testsupport::readFile(run.IniName);
    // FF FE is the byte order mark of little-endian UTF-16.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << bytes.left(20).toHex().toStdString();
    const platform::TMemIniFile ini(run.IniName);
    EXPECT_EQ(ini.ReadString("Config", "LastTask", ""), "Daily");
    EXPECT_EQ(ini.ReadInteger("Config", "TaskCount", 0), 2);
    EXPECT_EQ(ini.ReadString("Task00", "Parallel", ""), "1");
    // The default of -1 tells a missing entry from a stored 0. Sections are numbered from Task00,
    // so Weekly is Task01.
    EXPECT_EQ(ini.ReadInteger("Task00", "StartDelay", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Task01", "StartDelay", -1), 30);
    // The application dialog's section went into the same file.
    EXPECT_TRUE(ini.SectionExists("Applications"));
}

// Passwords that another program stored in its own code page are no UTF-8:
// the window shows the groups and writes them back on closing, and every
// stored password keeps its bytes, the group's and the error mail's.
TEST(MainForm, ClosingKeepsTheBytesOfStoredPasswords)
{
    testsupport::TestEnvironment env;
    // Neither password is valid UTF-8: E9 announces further bytes that do not follow, and FC may
    // not occur at all. Decoding them as UTF-8 on the way would put replacement characters in
    // their place.
    const QByteArray groupPwd("caf\xE9");
    const QByteArray mailPwd("Gr\xFC\xDF");
    TLaunchetRun run;
    run.IniName = env.path("Launchet.ini");
    {
        platform::TMemIniFile ini(run.IniName, platform::TextEncoding::Utf16LE);
        ini.WriteInteger("Config", "TaskCount", 2);
        ini.WriteString("Task00", "Description", "Daily");
        ini.WriteString("Task00", "Username", "backup");
        ini.WriteString("Task00", "Password", ScramblePassword(groupPwd));
        // Stored as "0", which makes the window choose the fixed password, rbPwdFixed, and has to
        // come back as "0" at the end.
        ini.WriteBool("Task00", "PasswordPrompt", false);
        ini.WriteString("Task01", "Description", "Weekly");
        ini.WriteString("Mail", "SMTP", "mail.example.org");
        ini.WriteString("Mail", "Password", ScramblePassword(mailPwd));
        ini.UpdateFile();
    }
    ReadSettings(run.IniName, run.Settings, true);
    {
        // In a scope of its own, so the window is closed and destroyed before the file is read
        // back.
        TMainForm form(run);
        form.show();
        // Shown, left for the other group and back: each stores the group.
        auto *groups = form.findChild<QComboBox *>("cbTasks");
        for (int index : {1, 0}) {
            groups->setCurrentIndex(index);
            emit groups->activated(index);
        }
        EXPECT_TRUE(form.findChild<QRadioButton *>("rbPwdFixed")->isChecked());
        form.close();
    }
    const platform::TMemIniFile back(run.IniName);
    // Compares the recovered bytes and not the scrambled text, so the test does not depend on how
    // the scrambled form looks.
    EXPECT_EQ(UnscramblePassword(back.ReadString("Task00", "Password", "")), groupPwd);
    EXPECT_EQ(UnscramblePassword(back.ReadString("Mail", "Password", "")), mailPwd);
    EXPECT_EQ(back.ReadString("Task00", "PasswordPrompt", ""), "0");
}

// Looks at the window from inside the runner's Wait, the one moment when a group counts as
// running.
TEST_F(MainFormTest, EditingIsDisabledWhileAGroupRuns)
{
    run.KvPath = "/usr/bin/Karvel.exe";
    run.Groups[0]->User = platform::currentLogonIdentity().loginName;
    // The edit is set along with the group, because the form already shows the old account and
    // would store that text over the new one.
    w<QLineEdit>("edAccount")->setText(run.Groups[0]->User);
    QStringList disabledWhileRunning;
    // Starts the system's "true" command, which ends at once, so the form gets a real process
    // handle without Karvel being run.
    run.Runner.Start = [](const QString &, const QString &, const QString &, const QString &) {
        return StartProcess("true", QString());
    };
    run.Runner.Wait = [&](TProcessHandle &, uint32_t, bool) {
        // Collects the names that are disabled at this moment. Ten are listed, so ten are
        // expected, and the failure text shows which ones made it into the list.
        for (const char *name : {"cbTasks", "bbAddGroup", "bbEditGroups", "edAccount", "lbTasks", "bbStart",
                                 "bbEditTask", "bbSchedule", "bbShortcut", "bbQuit"})
            if (!w<QWidget>(name)->isEnabled())
                disabledWhileRunning << name;
        // Closing now must not end the window under the runner.
        EXPECT_FALSE(form->close());
        return 0;
    };
    TDialogSeam seam;
    Click("bbStart");
    EXPECT_EQ(disabledWhileRunning.size(), 10) << disabledWhileRunning.join(',').toStdString();
    // No dialog may open: no password is asked for the current user and no error is reported.
    EXPECT_TRUE(seam.Shown().isEmpty());
    EXPECT_TRUE(w<QWidget>("bbStart")->isEnabled());
    EXPECT_TRUE(w<QWidget>("cbTasks")->isEnabled());
    // The start saved the settings first.
    EXPECT_TRUE(QFile::exists(run.IniName));
}

// With no task selected, the edit button has to take the first one and also show it as selected;
// otherwise it takes the current entry.
TEST_F(MainFormTest, EditingATaskWithoutSelectionSelectsAndEditsTheFirst)
{
    run.KvPath = "/usr/bin/Karvel.exe";
    run.Groups[0]->User = platform::currentLogonIdentity().loginName;
    w<QLineEdit>("edAccount")->setText(run.Groups[0]->User);
    QStringList started;
    // Records the command line, the last argument, once per start, so started tells how often and
    // with what the editor was called.
    run.Runner.Start = [&](const QString &, const QString &, const QString &, const QString &CommandLine) {
        started << CommandLine;
        return StartProcess("true", QString());
    };
    run.Runner.Wait = [](TProcessHandle &, uint32_t, bool) { return 0; };
    auto *list = w<QListWidget>("lbTasks");
    // Current row and selection are separate in Qt, so both are cleared to leave the list with
    // neither.
    list->setCurrentRow(-1);
    list->clearSelection();
    ASSERT_EQ(list->currentRow(), -1);
    TDialogSeam seam;
    Click("bbEditTask");
    EXPECT_TRUE(seam.Shown().isEmpty());
    ASSERT_EQ(started.size(), 1);
    // This path holds no blank and is expected bare; "Mail Data.buj" further down is expected in
    // quotes.
    EXPECT_TRUE(started[0].endsWith(docs + " /edit")) << started[0].toStdString();
    EXPECT_EQ(list->currentRow(), 0);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first()->text(), docs);
    // A selected entry is the one edited.
    list->setCurrentRow(1);
    Click("bbEditTask");
    ASSERT_EQ(started.size(), 2);
    EXPECT_TRUE(started[1].endsWith("\"" + mail + "\" /edit")) << started[1].toStdString();
}

TEST_F(MainFormTest, AStatusModeOutsideTheRadioItemsIsKept)
{
    // A hand-edited file: no radio item is checked, and showing and storing
    // the group does not turn the mode into another.
    run.Groups[1]->Status = 7;
    ChooseGroup(1);
    // An index of -1 means that no item is checked. It must not be stored as the mode, which is
    // why the 7 is expected again after switching away.
    EXPECT_EQ(form->findChild<TRadioGroup *>("rgStatus")->ItemIndex(), -1);
    ChooseGroup(0);
    EXPECT_EQ(run.Groups[1]->Status, 7);
    // Once the user picks an item, that is the mode.
    ChooseGroup(1);
    // The number in the object name is the item index, counted from 0, and becomes the stored mode
    // 2.
    form->findChild<QRadioButton *>("rgStatus_2")->click();
    ChooseGroup(0);
    EXPECT_EQ(run.Groups[1]->Status, 2);
}

// Checks window title, button and radio texts of the main form and the application dialog against
// the German translation.
TEST(MainForm, SpeaksGerman)
{
    testsupport::TestEnvironment env;
    // Text domain and language hold for the whole process. The texts are therefore collected
    // first, and both settings are put back before the comparisons.
    const QString domain = DefaultTextDomain();
    SetLocaleDir(QCoreApplication::applicationDirPath() + "/locale");
    SetDefaultTextDomain("Launchet");
    // Has to come before the form is built, as the texts are read from it right after
    // construction.
    UseLanguage("de");
    QString title, start, status, appTitle, appStart;
    {
        TLaunchetRun run;
        run.IniName = env.path("Launchet.ini");
        TMainForm form(run);
        title = form.windowTitle();
        start = form.findChild<QAbstractButton *>("bbStart")->text();
        // value() gives an empty string for an index that does not exist, so a missing item fails
        // the comparison below and does not crash the test.
        status = form.findChild<TRadioGroup *>("rgStatus")->Items().value(1);
        appTitle = form.AppDlg()->windowTitle();
        appStart = form.AppDlg()->findChild<QAbstractButton *>("bbFileMgr")->text();
    }
    UseLanguage("");
    SetDefaultTextDomain(domain);
    EXPECT_EQ(title.toStdString(), "Karvel unter anderem Benutzerkonto starten");
    EXPECT_EQ(start.toStdString(), "Sicherung starten");
    EXPECT_EQ(status.toStdString(), "Automatisch schließen");
    EXPECT_EQ(appTitle.toStdString(), "Anwendung unter anderem Benutzerkonto starten");
    EXPECT_EQ(appStart.toStdString(), "Dateimanager starten");
}

TEST(MainForm, Shots)
{
    const formshots::TDialogIconPack icons;
    // The callback builds its run and window from scratch and returns just the picture, so nothing
    // from outside can change what is drawn.
    formshots::CheckShots("LaunchetMain", [] {
        testsupport::TestEnvironment env;
        TLaunchetRun run;
        run.IniName = env.path("Launchet.ini");
        auto group = std::make_unique<TTaskProperties>("Daily");
        group->User = "office\\backup";
        group->ParProc = true;
        group->StartDelay = 30;
        // Fixed paths, unlike in the other tests: the list shows the full path, and a folder of
        // the test environment would change the picture.
        group->AddTask("/home/user/Karvel/Docs.buj", true);
        group->AddTask("/home/user/Karvel/Mail Data.buj", false);
        run.Groups.Add(std::move(group));
        run.TaskIndex = 0;
        TMainForm form(run);
        form.show();
        // The picture is a copy, so it stays valid after the form has been hidden and destroyed.
        QImage img = form.grab().toImage();
        form.hide();
        return img;
    });
}

} // namespace
