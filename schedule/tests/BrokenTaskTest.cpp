// A store with a task file that cannot be read among good ones: the
// folder, the look-ups, the task list and the wizard; and the list's and
// the wizard's answers that must not end the dialog or register unasked.

#include "schedule/TaskKinds.h"
#include "schedule/tests/TaskWizardFixture.h"

#include "platform/TaskStore.h"

#include <cstdio>

namespace {

class BrokenTaskTest : public TaskWizardTest
{
protected:
    void SetUp() override
    {
        TaskWizardTest::SetUp();
        registerTask(QStringLiteral("A-Schedule"), ttDaily, QStringLiteral("Schedule-A"));
        registerTask(QStringLiteral("Mailkeep-Default"), ttWeekly, QStringLiteral("Mk-Backup-Default"), QStringLiteral("Default"));
        env.writeFile(QStringLiteral("platform/tasks/B-Broken.xml"), "<?xml version=\"1.0\"?><Task><Triggers>");
        ASSERT_EQ(scheduler->Refresh(), 0u);
    }
    QByteArray stored(const QString &name) const
    {
        return testsupport::readFile(env.platformRoot() + QStringLiteral("/tasks/") + name + QStringLiteral(".xml"));
    }
};

TEST_F(BrokenTaskTest, TheFolderListsEveryTaskAndTheBrokenOneWithItsError)
{
    TWinTaskFolder *f = folder();
    EXPECT_EQ(f->ErrorCode(), 0u);
    ASSERT_EQ(f->TaskCount(), 3);
    const int b = f->IndexOfTask(QStringLiteral("b-broken"));
    ASSERT_EQ(b, 1);
    TWinRegisteredTask *broken = f->Tasks(b);
    EXPECT_TRUE(broken->IsBroken());
    EXPECT_EQ(broken->StatusAsString(), QStringLiteral("Could not be read"));
    EXPECT_EQ(broken->LastResult(), 0x8004131Au);
    EXPECT_TRUE(broken->ReadErrorText().startsWith(QStringLiteral("The task XML is malformed (0x8004131A): ")))
        << broken->ReadErrorText().toStdString();
    EXPECT_THROW(broken->Run(), EOleSysError);
    // The tasks after it are found: Mailkeep's look-up and Cadenzo's marks.
    EXPECT_EQ(FindUserTask(f, paMailkeep, QStringLiteral("Default")), f->IndexOfTask(QStringLiteral("Mailkeep-Default")) + 1);
    QStringList names;
    wizard->GetActiveTasks(QFileInfo(ProgramFileName()).fileName(), names);
    EXPECT_EQ(names, QStringList({QStringLiteral("A-Schedule"), QStringLiteral("Mailkeep-Default")}));
    // Registering another task reports its success.
    auto def = scheduler->NewTask();
    def->SetLogonType(ltToken);
    def->NewAction(taExec)->SetExecPath(QStringLiteral("/usr/bin/true"));
    EXPECT_EQ(f->RegisterTask(QStringLiteral("C-New"), def.get(), QString(), QString()), 2);   // in name order
    EXPECT_EQ(f->ErrorCode(), 0u);
    EXPECT_EQ(f->TaskCount(), 4);
}

TEST_F(BrokenTaskTest, GermanTexts)
{
    SetLocaleDir(QCoreApplication::applicationDirPath() + QStringLiteral("/locale"));
    UseLanguage(QStringLiteral("de"));
    AddDomainForResourceString(QStringLiteral("Veltro10"));
    env.writeFile(QStringLiteral("platform/tasks/Mailkeep-Work.xml"), "not a definition");
    TDialogSeam seam;
    seam.Answer(mrNo);
    wizard->Execute(-1, paMailkeep, QString(), QStringLiteral("Work"), QString(), false);
    const QString status = folder()->Tasks(folder()->IndexOfTask(QStringLiteral("B-Broken")))->StatusAsString();
    UseLanguage(QString());
    RemoveDomainForResourceString(QStringLiteral("Veltro10"));
    EXPECT_EQ(status, QStringLiteral("Nicht lesbar"));
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_TRUE(seam.Shown()[0].Text.startsWith(QStringLiteral("Die Aufgabe \"Mailkeep-Work\" konnte nicht gelesen werden:\r\n")));
    EXPECT_TRUE(seam.Shown()[0].Text.endsWith(QStringLiteral("\r\nDurch eine neue Aufgabe ersetzen?")));
}

TEST_F(BrokenTaskTest, MailkeepEditsItsTaskInsteadOfOverwritingIt)
{
    const QByteArray before = stored(QStringLiteral("Mailkeep-Default"));
    // Mailkeep finds its task and edits it; here the user cancels the wizard.
    const int index = wizard->GetUserTask(paMailkeep, QStringLiteral("Default"));
    ASSERT_GT(index, 0);
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        Click(d, "btnNext");
        EXPECT_EQ(Get<TRadioGroup>(d, "rgCycle")->ItemIndex(), 1);   // weekly, as stored
        d.done(mrCancel);
    });
    EXPECT_EQ(wizard->Execute(index, paMailkeep, QString(), QStringLiteral("Default"), QStringLiteral("Default"), false), 2);
    EXPECT_EQ(stored(QStringLiteral("Mailkeep-Default")), before);
    // A new task of the same name asks before it edits.
    TDialogSeam again;
    again.Answer(mrNo);
    EXPECT_EQ(wizard->Execute(-1, paMailkeep, QString(), QStringLiteral("Default"), QStringLiteral("Default"), false), 2);
    ASSERT_EQ(again.Shown().size(), 1);
    EXPECT_EQ(again.Shown()[0].Text, QStringLiteral("Task \"Mailkeep-Default\" already exists - edit?"));
    EXPECT_EQ(stored(QStringLiteral("Mailkeep-Default")), before);
}

TEST_F(BrokenTaskTest, RegisteringOverAnUnreadableFileAsks)
{
    env.writeFile(QStringLiteral("platform/tasks/Mailkeep-Work.xml"), "not a definition");
    ASSERT_EQ(scheduler->Refresh(), 0u);
    {
        TDialogSeam seam;
        seam.Answer(mrNo);
        EXPECT_EQ(wizard->Execute(-1, paMailkeep, QString(), QStringLiteral("Work"), QStringLiteral("Work"), false), 2);
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_TRUE(seam.Shown()[0].Text.startsWith(QStringLiteral("Task \"Mailkeep-Work\" could not be read:\r\n"
                                                                   "The task XML is malformed (0x8004131A)")))
            << seam.Shown()[0].Text.toStdString();
        EXPECT_TRUE(seam.Shown()[0].Text.endsWith(QStringLiteral("\r\nReplace it with a new task?")));
        EXPECT_EQ(stored(QStringLiteral("Mailkeep-Work")), QByteArray("not a definition"));
    }
    TDialogSeam seam;
    seam.Answer(mrYes);
    seam.Act(Finish);
    EXPECT_EQ(wizard->Execute(-1, paMailkeep, QString(), QStringLiteral("Work"), QStringLiteral("Work"), false), 1);
    TWinTask *t = task(QStringLiteral("Mailkeep-Work"));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(folder()->Tasks(folder()->IndexOfTask(QStringLiteral("Mailkeep-Work")))->IsBroken());
    EXPECT_EQ(t->UserData(), QStringLiteral("Mk-Backup-Work"));
    EXPECT_EQ(folder()->TaskCount(), 4);
}

TEST_F(BrokenTaskTest, TheTaskListShowsAndDeletesTheBrokenTask)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        auto *tasks = Get<QTreeWidget>(d, "lvTasks");
        ASSERT_EQ(tasks->topLevelItemCount(), 3);
        QTreeWidgetItem *broken = tasks->findItems(QStringLiteral("B-Broken"), Qt::MatchExactly).value(0);
        ASSERT_NE(broken, nullptr);
        EXPECT_EQ(broken->text(1), QStringLiteral("Could not be read"));
        EXPECT_TRUE(broken->text(2).startsWith(QStringLiteral("The task XML is malformed")));
        EXPECT_TRUE(broken->toolTip(0).startsWith(QStringLiteral("The task XML is malformed")));
        tasks->setCurrentItem(broken);
        EXPECT_TRUE(Get<QLineEdit>(d, "edDescription")->text().startsWith(QStringLiteral("The task XML")) ||
                    Get<QLineEdit>(d, "edDescription")->toolTip().startsWith(QStringLiteral("The task XML")));
        EXPECT_FALSE(Get<QWidget>(d, "tsStatus")->isEnabled());
        Click(d, "btDelete");
    });
    seam.Answer(mrYes);   // "Delete selected task?"
    seam.Click(QStringLiteral("btClose"));
    int ti = -1, tr = -1;
    EXPECT_EQ(SelectSchedTask(QStringLiteral("Cadenzo"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti, tr),
              mrYes);
    EXPECT_FALSE(QFile::exists(env.platformRoot() + QStringLiteral("/tasks/B-Broken.xml")));
    EXPECT_EQ(folder()->TaskCount(), 2);
}

// Files put into the store by hand under names the store never registers:
// bytes that are not UTF-8, a DEL, and a backslash that makes the name read
// like the first one's escaped form. Each is listed and deleted alone.
class HandPutNamesTest : public BrokenTaskTest
{
protected:
    void SetUp() override
    {
        BrokenTaskTest::SetUp();
        for (const QByteArray &name : {QByteArray("caf\xE9"), QByteArray("caf\\xE9"), QByteArray("d\x7F" "el")})
            ASSERT_TRUE(putRaw(name + ".xml"));
        ASSERT_EQ(scheduler->Refresh(), 0u);
    }
    bool putRaw(const QByteArray &name) const
    {
        std::FILE *f = std::fopen((tasksDir() + name).constData(), "wb");
        const bool written = f && std::fputs("<Task/>", f) >= 0;
        return f && std::fclose(f) == 0 && written;
    }
    bool existsRaw(const QByteArray &name) const
    {
        std::FILE *f = std::fopen((tasksDir() + name).constData(), "rb");
        if (f)
            std::fclose(f);
        return f != nullptr;
    }
    QByteArray tasksDir() const { return (env.platformRoot() + QStringLiteral("/tasks/")).toUtf8(); }
};

TEST_F(HandPutNamesTest, EveryFileIsListedAndDeletedAlone)
{
    TWinTaskFolder *f = folder();
    ASSERT_EQ(f->TaskCount(), 6);
    QStringList shown;
    for (int i = 0; i < f->TaskCount(); ++i) {
        shown << platform::storeNameForDisplay(f->Tasks(i)->TaskName());
        const bool good = f->Tasks(i)->TaskName().startsWith(QStringLiteral("A-"))
                          || f->Tasks(i)->TaskName().startsWith(QStringLiteral("Mailkeep-"));
        EXPECT_EQ(f->Tasks(i)->StatusAsString() == QStringLiteral("Could not be read"), !good) << shown.last().toStdString();
    }
    // The byte E9 and a name that spells it with a backslash show apart;
    // DEL shows escaped.
    EXPECT_EQ(shown.count(QStringLiteral("caf\\xE9")), 1);
    EXPECT_EQ(shown.count(QStringLiteral("caf\\\\xE9")), 1);
    EXPECT_TRUE(shown.contains(QStringLiteral("d\\x7Fel")));
    EXPECT_EQ(platform::storeNameForDisplay(QStringLiteral("a\x1B\t\n") + QChar(0x85) + QStringLiteral("b")),
              QStringLiteral("a\\x1B\\x09\\x0A\\u0085b"));
    // The name that is not UTF-8 is deleted by its row: its own file goes,
    // the one whose name reads the same stays.
    int raw = -1;
    for (int i = 0; i < f->TaskCount(); ++i)
        if (!f->Tasks(i)->TaskName().isValidUtf16())
            raw = i;
    ASSERT_GE(raw, 0);
    ASSERT_TRUE(f->DeleteTask(f->Tasks(raw)->TaskName())) << f->ErrorMessage().toStdString();
    EXPECT_FALSE(existsRaw("caf\xE9.xml"));
    EXPECT_TRUE(existsRaw("caf\\xE9.xml"));
    EXPECT_TRUE(existsRaw("d\x7F" "el.xml"));
    EXPECT_EQ(f->TaskCount(), 5);
}

// A file put there by hand under a name that starts with a dot (hidden to
// a file manager) is listed like every other name the store never
// registers, and deleted alone; the store's own files beside it (its lock,
// a task's state and instance lock, a save's leftover) are no rows. No
// task is registered under such a name, so none replaces that file.
TEST_F(HandPutNamesTest, ADotFileIsListedAndNeverRegisteredOver)
{
    ASSERT_TRUE(putRaw(".hidden.xml"));
    for (const QByteArray &own : {QByteArray(".hidden.state"), QByteArray("A-Schedule.lock"), QByteArray("A-Schedule.xml.Ab12Cd")})
        ASSERT_TRUE(putRaw(own));
    ASSERT_TRUE(existsRaw(".lock"));
    ASSERT_EQ(scheduler->Refresh(), 0u);
    TWinTaskFolder *f = folder();
    ASSERT_EQ(f->TaskCount(), 7);
    const int dot = f->IndexOfTask(QStringLiteral(".hidden"));
    ASSERT_GE(dot, 0);
    EXPECT_EQ(f->Tasks(dot)->StatusAsString(), QStringLiteral("Could not be read"));

    auto task = scheduler->NewTask();
    task->SetLogonType(ltToken);
    task->NewAction(taExec)->SetExecPath(ProgramFileName());
    task->NewTrigger(ttDaily)->SetStartTime(QDateTime(QDate(2031, 5, 5), QTime(6, 30)));
    for (const QString &name : {QStringLiteral(".Hidden"), QStringLiteral(".other")}) {
        EXPECT_LT(f->RegisterTask(name, task.get(), QString(), QString()), 0) << name.toStdString();
        EXPECT_EQ(f->ErrorCode(), platform::HRESULT_INVALID_NAME) << name.toStdString();
    }
    EXPECT_EQ(stored(QStringLiteral(".hidden")), QByteArray("<Task/>"));
    EXPECT_FALSE(existsRaw(".other.xml"));
    EXPECT_EQ(platform::taskService()->createFolder(QStringLiteral("\\"), QStringLiteral(".sub")), platform::HRESULT_INVALID_NAME);

    ASSERT_TRUE(f->DeleteTask(QStringLiteral(".hidden"))) << f->ErrorMessage().toStdString();
    EXPECT_FALSE(existsRaw(".hidden.xml"));
    EXPECT_FALSE(existsRaw(".hidden.state"));
    EXPECT_TRUE(existsRaw(".lock"));
    EXPECT_TRUE(existsRaw("A-Schedule.xml"));
    EXPECT_EQ(f->TaskCount(), 6);
}

TEST_F(HandPutNamesTest, TheTaskListShowsEachRowAndItsDeleteRemovesItsFile)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        auto *tasks = Get<QTreeWidget>(d, "lvTasks");
        ASSERT_EQ(tasks->topLevelItemCount(), 6);
        // The byte E9 and the name spelt with a backslash: a row each.
        for (const QString &shown : {QStringLiteral("caf\\xE9"), QStringLiteral("caf\\\\xE9")}) {
            const QList<QTreeWidgetItem *> rows = tasks->findItems(shown, Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1) << shown.toStdString();
            EXPECT_EQ(rows[0]->text(1), QStringLiteral("Could not be read"));
            tasks->setCurrentItem(rows[0]);
            Click(d, "btDelete");   // "Delete selected task?"
        }
        EXPECT_EQ(tasks->topLevelItemCount(), 4);
        Click(d, "btClose");
    });
    seam.Answer(mrYes).Answer(mrYes);
    int ti = -1, tr = -1;
    SelectSchedTask(QStringLiteral("Cadenzo"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti, tr);
    EXPECT_EQ(seam.PendingAnswers(), 0);
    EXPECT_FALSE(existsRaw("caf\xE9.xml"));
    EXPECT_FALSE(existsRaw("caf\\xE9.xml"));
    EXPECT_TRUE(existsRaw("d\x7F" "el.xml"));
    EXPECT_TRUE(existsRaw("B-Broken.xml"));
    EXPECT_EQ(folder()->TaskCount(), 4);
}

TEST_F(BrokenTaskTest, EditingTheBrokenTaskFromTheListShowsItsError)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        auto *tasks = Get<QTreeWidget>(d, "lvTasks");
        tasks->setCurrentItem(tasks->findItems(QStringLiteral("B-Broken"), Qt::MatchExactly).value(0));
        Click(d, "btEdit");
    });
    seam.Answer(mrOk);   // the error
    EXPECT_EQ(wizard->Execute(0, paSchedule, env.root(), QStringLiteral("A"), QString(), false), 2);
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_TRUE(seam.Shown()[1].Text.startsWith(QStringLiteral("Task \"B-Broken\" could not be read:\r\n")));
}

TEST_F(TaskWizardTest, TaskListRectifyYesKeepsTheListOpen)
{
    registerTask(QStringLiteral("Schedule-A"), ttDaily, QStringLiteral("Schedule-A"));
    bool openAfterYes = false;
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        auto &list = dynamic_cast<TSelectSchedTaskDialog &>(d);
        Get<QTreeWidget>(d, "lvTasks")->setCurrentItem(nullptr);
        list.lvTasksSelectItem();
        ASSERT_EQ(list.SelectedTaskIndex, -1);
        Click(d, "btEdit");   // "No task selected - rectify?" Yes
        QCoreApplication::processEvents();
        openAfterYes = d.isVisible() && d.ModalResult() == mrNone;
        Click(d, "btEdit");   // No this time: nothing chosen
    });
    seam.Answer(mrYes);
    seam.Answer(mrNo);
    int ti = -1, tr = -1;
    EXPECT_EQ(SelectSchedTask(QStringLiteral("x"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti, tr),
              mrYes);
    EXPECT_TRUE(openAfterYes);
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown()[1].Text, QStringLiteral("No task selected - rectify?"));
    EXPECT_EQ(ti, -1);
}

TEST_F(TaskWizardTest, WakeUpTasksAreSavedOnlyAfterAWarning)
{
    const auto run = [&](TModalResult answer) {
        TDialogSeam seam;
        seam.Act([](TKarvelDialog &d) {
            Click(d, "btnNext");
            auto *cycle = Get<TRadioGroup>(d, "rgCycle");
            cycle->SetItemIndex(5);
            cycle->Click();
            Finish(d);
        });
        seam.Answer(answer);
        const int r = wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("Wake"), QString(), false);
        EXPECT_EQ(seam.Shown().size(), 2);
        EXPECT_TRUE(seam.Last().Text.startsWith(QStringLiteral("Tasks started \"On waking up the computer\" do not fire")));
        return r;
    };
    EXPECT_EQ(run(mrNo), 2);
    EXPECT_EQ(folder()->TaskCount(), 0);
    EXPECT_EQ(run(mrYes), 1);
    ASSERT_EQ(folder()->TaskCount(), 1);
    EXPECT_EQ(folder()->Tasks(0)->Definition()->Triggers(0)->TriggerType(), ttEvent);
}

// A logon task runs once per logon: a repetition on it is saved only after
// the user has been told it is not carried out, for a new task and for one
// whose stored repetition is edited again.
TEST_F(TaskWizardTest, ALogonRepetitionIsSavedOnlyAfterAWarning)
{
    const QString warning = QStringLiteral("A task started \"On logon\" runs once at each logon on this system");
    const auto create = [&](TModalResult answer, bool repeat) {
        TDialogSeam seam;
        seam.Act([](TKarvelDialog &d) {
            Click(d, "btnNext");
            auto *cycle = Get<TRadioGroup>(d, "rgCycle");
            cycle->SetItemIndex(4);
            cycle->Click();
            Click(d, "btEvAdv");
            Finish(d);
        });
        seam.Act([repeat](TKarvelDialog &d) {   // the advanced settings
            Get<QAbstractButton>(d, "cbRepeat")->setChecked(repeat);
            Get<QAbstractButton>(d, "OKBtn")->click();
        });
        seam.Answer(answer);
        const int r = wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("Logon"), QString(), false);
        return std::make_pair(r, seam.Texts());
    };
    auto [r, texts] = create(mrNo, true);
    EXPECT_EQ(r, 2);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[2].startsWith(warning)) << texts[2].toStdString();
    EXPECT_EQ(folder()->TaskCount(), 0);
    std::tie(r, texts) = create(mrYes, false);   // no repetition, no question
    EXPECT_EQ(r, 1);
    EXPECT_EQ(texts.size(), 2);
    ASSERT_EQ(folder()->TaskCount(), 1);
    ASSERT_TRUE(folder()->DeleteTask(folder()->Tasks(0)->TaskName()));
    std::tie(r, texts) = create(mrYes, true);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(texts.size(), 3);
    ASSERT_EQ(folder()->TaskCount(), 1);
    TWinTaskTrigger *t = folder()->Tasks(0)->Definition()->Triggers(0);
    EXPECT_EQ(t->TriggerType(), ttLogon);
    EXPECT_GT(t->Interval(), 0u);

    // Edited after saving: the stored repetition asks again.
    const QString path = env.platformRoot() + QStringLiteral("/tasks/") + folder()->Tasks(0)->TaskName() + QStringLiteral(".xml");
    const QByteArray before = testsupport::readFile(path);
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) { Finish(d); });
    seam.Answer(mrNo);
    EXPECT_EQ(wizard->Execute(1, paSchedule, env.root(), QStringLiteral("Logon"), QString(), false), 2);
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_TRUE(seam.Last().Text.startsWith(warning));
    EXPECT_EQ(testsupport::readFile(path), before);
}

TEST_F(TaskWizardTest, AFolderThatCannotBeReadIsShownNotTakenAsEmpty)
{
    registerTask(QStringLiteral("Schedule-A"), ttDaily, QStringLiteral("Schedule-A"));
    auto failing = std::make_shared<platform::RecordingTaskService>();
    failing->failWith(QStringLiteral("listTasks"), 0x80070005u);
    platform::ScopedTaskService use(failing);
    TDialogSeam seam;
    seam.Answer(mrOk);
    int ti = -1, tr = -1;
    EXPECT_EQ(SelectSchedTask(QStringLiteral("x"), scheduler.get(), QFileInfo(ProgramFileName()).fileName(), ti, tr),
              mrCancel);
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown()[0].Text, QStringLiteral("Access is denied (0x80070005)"));
    // A new task is not registered blind.
    seam.Answer(mrOk);
    EXPECT_EQ(wizard->Execute(-1, paSchedule, env.root(), QStringLiteral("A"), QString(), false), 2);
    EXPECT_TRUE(seam.Last().Text.startsWith(QStringLiteral("Could not create or modify scheduled task!\r\n")));
}

} // namespace
