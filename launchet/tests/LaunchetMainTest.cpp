#include "launchet/LaunchetMain.h"

#include "foundation/Translation.h"
#include "foundation/WinShell.h"
#include "launchet/AppDlg.h"
#include "launchet/LaunchetRun.h"
#include "platform/LogonProcess.h"
#include "platform/MemIniFile.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/NumberEd.h"
#include "ui/RadioGroup.h"
#include "ui/tests/FormShots.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

using namespace launchet;

// Fills the shortcut-options dialog: a name, one group chosen, OK.
std::function<void(TKarvelDialog &)> FillShortcutOptions(const QString &Name, int GroupRow)
{
    return [=](TKarvelDialog &d) {
        d.findChild<QLineEdit *>("edName")->setText(Name);
        d.findChild<QListWidget *>("lbConfigs")->item(GroupRow)->setSelected(true);
        d.findChild<QAbstractButton *>("OKBtn")->click();
    };
}

class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(env.path("conf"));
        run.IniName = env.path("conf/Launchet.ini");
        run.JobDir = env.path("jobs/");
        docs = env.writeFile("jobs/Docs.buj", "");
        mail = env.writeFile("jobs/Mail Data.buj", "");
        auto daily = std::make_unique<TTaskProperties>("Daily");
        daily->User = "office\\backup";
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
        form.reset();
    }
    template <typename T>
    T *w(const char *name)
    {
        T *child = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void Click(const char *name) { w<QAbstractButton>(name)->click(); }
    void ChooseGroup(int index)
    {
        w<QComboBox>("cbTasks")->setCurrentIndex(index);
        emit w<QComboBox>("cbTasks")->activated(index);
    }

    testsupport::TestEnvironment env;
    TLaunchetRun run;
    std::unique_ptr<TMainForm> form;
    QString docs, mail;
};

TEST_F(MainFormTest, SwitchingGroupsKeepsEdits)
{
    EXPECT_EQ(w<QLineEdit>("edAccount")->text(), "office\\backup");
    w<QLineEdit>("edAccount")->setText("office\\admin");
    w<QLineEdit>("edLogDir")->setText("/var/log/karvel");
    w<QListWidget>("lbTasks")->item(1)->setCheckState(Qt::Unchecked);
    w<TRadioGroup>("rgStatus")->SetItemIndex(3);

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
    form->StoreGroup();
    EXPECT_EQ(run.Groups[0]->StartDelay, 20);

    // Weekly is shown with its delay ticked.
    ChooseGroup(1);
    EXPECT_TRUE(w<QCheckBox>("cbDelay")->isChecked());
    EXPECT_EQ(w<TRangeEdit>("reDelay")->GetValue(), 30);
    // Unticking "Delay between tasks" stores no delay, whatever the number.
    Click("cbDelay");
    form->StoreGroup();
    EXPECT_EQ(run.Groups[1]->StartDelay, 0);
}

TEST_F(MainFormTest, NewGroup)
{
    w<QLineEdit>("edAccount")->setText("not stored");
    {
        TDialogSeam seam;
        seam.Act([](TKarvelDialog &d) {
            d.findChild<QComboBox *>("TextFeld")->setCurrentText("Monthly");
            d.findChild<QAbstractButton *>("OKBtn")->click();
        });
        Click("bbAddGroup");
        EXPECT_EQ(seam.Last().Title, "Add new group");
    }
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
        d.findChild<QComboBox *>("TextFeld")->setCurrentText("weekly");
        d.findChild<QAbstractButton *>("OKBtn")->click();
    });
    seam.Answer(mrYes);
    Click("bbAddGroup");
    EXPECT_EQ(seam.Shown().at(1).Text, "Group \"Weekly\" already exists - Edit?");
    EXPECT_EQ(run.Groups.Count(), 3);
    EXPECT_EQ(run.TaskIndex, 1);

    // No more groups than the settings file is read back with.
    while (run.Groups.Count() < MaxGroups)
        run.Groups.Add(std::make_unique<TTaskProperties>(QStringLiteral("G%1").arg(run.Groups.Count())));
    TDialogSeam full;
    Click("bbAddGroup");
    ASSERT_EQ(full.Shown().size(), 1);
    EXPECT_EQ(full.Shown().at(0).Text, "No more than 999 groups can be kept!");
    EXPECT_EQ(run.Groups.Count(), MaxGroups);
}

TEST_F(MainFormTest, ShortcutStartsTheGroupsUnattendedWithTheSameSettings)
{
    run.AIniPath = env.path("conf/");
    TDialogSeam seam;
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
    again.Act(FillShortcutOptions("Nightly", 0));
    again.Answer(mrNo);
    Click("bbShortcut");
    EXPECT_EQ(again.Shown().at(1).Text.toStdString(), "Replace existing desktop shortcut \"Nightly\"?");
    ASSERT_TRUE(ReadShortcut(GetDesktopFolder() + "/Nightly.lnk", target, arguments, workDir, description));
    EXPECT_TRUE(arguments.startsWith("Weekly /force"));
}

TEST_F(MainFormTest, ScheduledTaskCarriesIniAndLogMode)
{
    run.AIniPath = env.path("conf/");
    form->TaskSchedStatus = 0;
    QStringList calls;
    int retries = 1;
    form->TaskWizard = [&](int Index, const QString &Name, const QString &Options, bool Retry) {
        calls << (Retry ? "retry" : "first");
        calls << QStringLiteral("%1|%2|%3").arg(Index).arg(Name, Options);
        return retries-- > 0 ? int(mrRetry) : int(mrOk);
    };
    if (!form->TaskScheduler)
        GTEST_SKIP() << "no scheduler connection in this environment";
    TDialogSeam seam;
    seam.Act(FillShortcutOptions("Night run", 0));
    Click("bbSchedule");
    EXPECT_EQ(seam.Shown().at(0).Title, "Create Windows Scheduled Task");
    ASSERT_EQ(calls.size(), 4);  // called again after Retry, keeping the entries
    EXPECT_EQ(calls[0], "first");
    EXPECT_TRUE(calls[1].startsWith("-1|Night run|Daily /force")) << calls[1].toStdString();
    EXPECT_TRUE(calls[1].contains("/ini:" + env.path("conf/")));
    EXPECT_TRUE(calls[1].contains("/logmode:1"));
    EXPECT_EQ(calls[2], "retry");
    EXPECT_EQ(calls[3], calls[1]);

    // "Edit" without a task of Launchet offers to create one.
    calls.clear();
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
    if (!form->TaskScheduler)
        GTEST_SKIP() << "no scheduler connection in this environment";
    // The real wizard follows the shortcut-options dialog.
    TDialogSeam seam;
    seam.Act(FillShortcutOptions("Night run", 0));
    seam.Answer(mrCancel);
    Click("bbSchedule");
    ASSERT_GE(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown().at(1).Form, "TaskScheduleDialog");
}

TEST_F(MainFormTest, EditGroupList)
{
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
        EXPECT_EQ(run.Groups[0]->StartDelay, 30);
        EXPECT_EQ(w<QComboBox>("cbTasks")->currentText(), "Weekly");
    }
    // Removing every group leaves one new group.
    TDialogSeam seam;
    seam.Act(remove(0));
    Click("bbEditGroups");
    ASSERT_EQ(run.Groups.Count(), 1);
    EXPECT_EQ(run.Groups[0]->Desc, "New group");
    EXPECT_EQ(run.TaskIndex, 0);
    EXPECT_EQ(w<QListWidget>("lbTasks")->count(), 0);
}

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
    env.writeFile("jobs/Docs.buj", ("[Global]\nLogName=" + log + "\n").toUtf8());
    run.Groups[0]->AltLogDir = env.path("logs");
    form->ShowGroup(0);
    ASSERT_TRUE(w<QWidget>("bbShowLog")->isEnabled());
    TDialogSeam seam;
    seam.Answer(mrCancel);
    Click("bbShowLog");
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().at(0).Form, "ShowTextDialog");
}

TEST_F(MainFormTest, ClosingWritesTheSettingsFileInUtf16)
{
    Click("cbParallel");
    Click("cbDelay");
    Click("cbDelay");  // unticked again: no delay
    form->close();
    const QByteArray bytes = testsupport::readFile(run.IniName);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << bytes.left(20).toHex().toStdString();
    const platform::TMemIniFile ini(run.IniName);
    EXPECT_EQ(ini.ReadString("Config", "LastTask", ""), "Daily");
    EXPECT_EQ(ini.ReadInteger("Config", "TaskCount", 0), 2);
    EXPECT_EQ(ini.ReadString("Task00", "Parallel", ""), "1");
    EXPECT_EQ(ini.ReadInteger("Task00", "StartDelay", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Task01", "StartDelay", -1), 30);
    // The application dialog's section went into the same file.
    EXPECT_TRUE(ini.SectionExists("Applications"));
}

TEST_F(MainFormTest, EditingIsDisabledWhileAGroupRuns)
{
    run.KvPath = "/usr/bin/Karvel.exe";
    run.Groups[0]->User = platform::currentLogonIdentity().loginName;
    w<QLineEdit>("edAccount")->setText(run.Groups[0]->User);
    QStringList disabledWhileRunning;
    run.Runner.Start = [](const QString &, const QString &, const QString &, const QString &) {
        return StartProcess("true", QString());
    };
    run.Runner.Wait = [&](TProcessHandle &, uint32_t, bool) {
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
    EXPECT_TRUE(seam.Shown().isEmpty());
    EXPECT_TRUE(w<QWidget>("bbStart")->isEnabled());
    EXPECT_TRUE(w<QWidget>("cbTasks")->isEnabled());
    // The start saved the settings first.
    EXPECT_TRUE(QFile::exists(run.IniName));
}

TEST(MainForm, SpeaksGerman)
{
    testsupport::TestEnvironment env;
    const QString domain = DefaultTextDomain();
    SetLocaleDir(QCoreApplication::applicationDirPath() + "/locale");
    SetDefaultTextDomain("Launchet");
    UseLanguage("de");
    QString title, start, status, appTitle, appStart;
    {
        TLaunchetRun run;
        run.IniName = env.path("Launchet.ini");
        TMainForm form(run);
        title = form.windowTitle();
        start = form.findChild<QAbstractButton *>("bbStart")->text();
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
    formshots::CheckShots("LaunchetMain", [] {
        testsupport::TestEnvironment env;
        TLaunchetRun run;
        run.IniName = env.path("Launchet.ini");
        auto group = std::make_unique<TTaskProperties>("Daily");
        group->User = "office\\backup";
        group->ParProc = true;
        group->StartDelay = 30;
        group->AddTask("/home/user/Karvel/Docs.buj", true);
        group->AddTask("/home/user/Karvel/Mail Data.buj", false);
        run.Groups.Add(std::move(group));
        run.TaskIndex = 0;
        TMainForm form(run);
        form.show();
        QImage img = form.grab().toImage();
        form.hide();
        return img;
    });
}

} // namespace
