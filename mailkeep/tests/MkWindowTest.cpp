/*
 * Drives the main window of the mail backup program without a user and checks what ends up in its
 * files. The fixture builds a temporary home with one Thunderbird profile and a stored
 * destination, initialises a run over it and opens the window on that run. A test queues its
 * answers in a dialog seam, clicks a button, then compares the dialogs recorded by the seam with
 * the shortcut, task, settings or scheduler file written. The answers must be queued before the
 * click, because the click returns only when its dialogs are done. Persistence is checked by
 * starting a second run over the same paths.
 */
#include "mailkeep/MkMain.h"
#include "mailkeep/MkTasks.h"

#include "filetools/Crypt.h"
#include "foundation/IniFileUtils.h"
#include "foundation/ProgInfo.h"
#include "schedule/WinTask.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "platform/LogonType.h"
#include "platform/MemIniFile.h"
#include "product/KvUtils.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/tests/FormShots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>
#include <QPushButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace mailkeep;
using testsupport::readFile;

namespace {

TEST(MkTasks, ArgumentsAndShortcutName)
{
    // The options come with their own leading blank and are appended as they are, so the profile
    // and "/prompt:delay" are parted by just one blank.
    EXPECT_EQ(MkTaskArguments("default-release", " /prompt:delay /wait:5 /status:normal /hide /force"),
              "default-release /prompt:delay /wait:5 /status:normal /hide /force");
    // A blank in the name: the started Mailkeep must read the whole name.
    EXPECT_EQ(MkTaskArguments("my mail", " /force"), "\"my mail\" /force");
    // The folder and the extension are dropped from the task file's path and "Backup " is put in
    // front.
    EXPECT_EQ(MkShortcutName("/home/u/Documents/Karvel/mk-default-release.buj"), "Backup mk-default-release");
}

// The window over a home with one profile and a destination.
class MkWindowTest : public ::testing::Test
{
protected:
    // The order matters: program folder, profile and settings file must be in place before Init
    // and FormShow read them. A failed ASSERT here ends the set-up and the test body is not run.
    void SetUp() override
    {
        env.setEnv(platform::LogonTypeVariable, "interactive");
        progDir = env.path("prog");
        ASSERT_FALSE(testsupport::installStandin(progDir).isEmpty());
        // The real program file, whose version information the start reads.
        ASSERT_TRUE(QFile::link(QCoreApplication::applicationDirPath() + "/Mailkeep", progDir + "/Mailkeep"));
        SetProgramDirForTests(progDir, "Mailkeep");
        // The version information is global to the process, so it is emptied here to keep a value
        // from an earlier test out of this one.
        ProgVersionInfo = TFileVersionInfo();
        env.writeFile("home/.thunderbird/Profiles/abcd.default-release/Mail/Local Folders/Inbox", "x");
        // IsRelative=1 makes Path count from the folder of profiles.ini, which leads to the Inbox
        // folder written above.
        env.writeFile("home/.thunderbird/profiles.ini", "[Profile0]\nName=default-release\nIsRelative=1\n"
                                                        "Path=Profiles/abcd.default-release\nDefault=1\n");
        QDir().mkpath(env.path("appdata/Karvel6"));
        platform::TMemIniFile ini(env.path("appdata/Karvel6/Mailkeep.ini"));
        // With a destination stored, the start has no need to ask for one; MkFirstStart below
        // covers the start without it.
        ini.WriteString("Config", "BackupDirectory", env.path("bu"));
        ini.UpdateFile();
        TMkPaths p;
        // The folders given to the run end in a slash, apart from CurrentDir.
        p.UserPath = env.path("Documents/");
        p.AppPath = env.path("appdata/Karvel6/");
        p.ProgPath = progDir + "/";
        p.MkApp = env.home() + "/.thunderbird/";
        p.CurrentDir = env.root();
        run.Init({}, p);
        form = std::make_unique<TMainForm>(run);
        // FormShow returns false when the start was broken off, and then there is no usable window
        // to test.
        ASSERT_TRUE(form->FormShow());
    }
    void TearDown() override
    {
        // The window goes first, while the program folder it was started with is still set. Tests
        // that have already reset the form do no harm, since resetting an empty pointer does
        // nothing.
        form.reset();
        ResetProgramDirForTests();
    }
    // Looks the button up by its object name and gives null if there is none. The tests use the
    // result unchecked, so a button renamed in the window must be renamed here too.
    QPushButton *button(const char *name) { return form->findChild<QPushButton *>(name); }

    testsupport::TestEnvironment env;
    QString progDir;
    TMailkeepRun run;
    // Declared after the run it is built on, so that it is also destroyed before it.
    std::unique_ptr<TMainForm> form;
};

TEST_F(MkWindowTest, ShortcutAsksBeforeReplacing)
{
    // The name is the one MkShortcutName makes for this profile's task file.
    const QString link = ShortcutFileName(MkShortcutLink("Backup mk-default-release"));
    {
        TDialogSeam seam;
        seam.Click("OKBtn");  // the desktop-shortcut dialog with the proposals
        button("bbBackupShortcut")->click();
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Shown()[0].Form, "DesktopIconDialog");
    }
    ASSERT_TRUE(QFileInfo::exists(link)) << link.toStdString();
    // The link is a text file: the arguments are what follows "X-Karvel-Arguments=" up to the end
    // of that line.
    const QString text = QString::fromUtf8(readFile(link));
    // The profile, then the options of the unattended run (in the dialog's order).
    const QString args = text.section("X-Karvel-Arguments=", 1).section('\n', 0, 0);
    EXPECT_TRUE(args.startsWith("default-release /")) << text.toStdString();
    // Whole words are compared, so "/wait:50" would not pass for "/wait:5".
    for (const char *o : {"/prompt:delay", "/wait:5", "/status:normal", "/hide", "/force"})
        EXPECT_TRUE(args.split(' ').contains(o)) << o;
    // Confirming the dialog has saved the task file as well, which the shortcut's run depends on.
    EXPECT_TRUE(QFileInfo::exists(run.BuTaskName));

    // Once it exists: No creates nothing and leaves the task file unsaved.
    QFile::remove(run.BuTaskName);
    // The link from the first part is still there, so this click meets an existing shortcut. The
    // answers are used in order: OK for the proposals, then No for the question about replacing.
    TDialogSeam seam;
    seam.Click("OKBtn");
    seam.Answer(mrNo);
    button("bbBackupShortcut")->click();
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[1].Text, "Replace existing desktop shortcut \"Backup mk-default-release\"?");
    EXPECT_FALSE(QFileInfo::exists(run.BuTaskName));
}

TEST_F(MkWindowTest, ScheduledTaskOpensTheWizardForANewTask)
{
    TDialogSeam seam;
    // Cancelling the first question ends the wizard, so one dialog is all that may appear.
    seam.Answer(mrCancel);
    button("bbWinTask")->click();
    ASSERT_EQ(seam.Shown().size(), 1) << seam.Texts().join("|").toStdString();
    // The wizard starts a new task by asking for its name.
    EXPECT_TRUE(seam.Shown()[0].Text.contains("Name of new scheduled task")) << seam.Shown()[0].Text.toStdString();
    // The task file is saved first, so that the scheduled run finds the window's settings.
    EXPECT_TRUE(QFileInfo::exists(run.BuTaskName));
}

TEST_F(MkWindowTest, SettingsRoundTrip)
{
    run.StatusIndex = 3;
    run.WaitTime = 12;
    run.DestDir = env.path("other");
    // The values set in the run are carried into the controls before closing, as the window writes
    // the settings file when it closes.
    form->TaskToControls();
    form->close();
    // A fresh run over the same folders knows only what was stored on disk, so the destination can
    // reach it only through the saved file.
    TMailkeepRun again;
    TMkPaths p;
    p.UserPath = env.path("Documents/");
    p.AppPath = env.path("appdata/Karvel6/");
    p.MkApp = env.home() + "/.thunderbird/";
    p.CurrentDir = env.root();
    again.Init({}, p);
    EXPECT_EQ(again.DestDir, env.path("other"));
    EXPECT_EQ(again.MailProfile, "default-release");
    // Neither the fixture nor this test sets the excluded types; this is the program's own preset.
    EXPECT_EQ(again.Task.ExcludedTypes, "SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK");
    const QByteArray bytes = readFile(env.path("appdata/Karvel6/Mailkeep.ini"));
    // The two bytes are the byte order mark of little-endian UTF-16, so the file's encoding is
    // checked along with its values.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << "UTF-16";
}

TEST_F(MkWindowTest, NameAndVersionComeFromTheProgramFile)
{
    TFileVersionInfo file;
    ASSERT_TRUE(ReadVersionInfo(progDir + "/Mailkeep", file));
    ASSERT_FALSE(file.Version.isEmpty());
    // The window's texts carry three parts of the version, as in "6.0.0", while the Info dialog
    // below shows the file's version in full.
    const QString versionText = CutVersion(file.Version, 3);
    EXPECT_EQ(run.ProgVersName, "Mailkeep (" + versionText + ")");
    EXPECT_FALSE(run.ProgVersDate.isEmpty());
    const QString line = form->findChild<QLabel *>("laProgram")->text();
    // The bitness stands in the label and the Info text but not in ProgVersName.
    EXPECT_TRUE(line.startsWith("Mailkeep" + GetBitnessText() + " (" + versionText + ")\n")) << line.toStdString();

    // "Info" names the program, its version and the date of its file.
    TDialogSeam seam;
    button("bbInfo")->click();
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_TRUE(seam.Shown()[0].Text.startsWith("Mailkeep" + GetBitnessText() + " (Version " + file.Version + ") - "
                                                + run.ProgVersDate))
        << seam.Shown()[0].Text.toStdString();

    // The settings file written when the window closes carries them too.
    form->close();
    // Opened only after the close, because the ini object holds the content it read when it was
    // created.
    const platform::TMemIniFile ini(env.path("appdata/Karvel6/Mailkeep.ini"));
    EXPECT_EQ(ini.ReadString("Unicode", "Program", QString()), "Mailkeep");
    // The version text, as the task files carry it ("Version 6.0.0").
    EXPECT_EQ(ini.ReadString("Unicode", "Version", QString()), versionText);
}

// Even with encryption on and a fixed password chosen, the button for entering the password stays
// disabled; only the check box follows the group.
TEST_F(MkWindowTest, EncryptionLeavesThePasswordButtonDisabled)
{
    run.Task.EncryptFiles = true;
    run.Task.FixPassword = true;
    form->TaskToControls();
    auto *encrypt = form->findChild<QGroupBox *>("gbEncrypt");
    auto *enter = button("bbCryptPwd");
    // Starting with false makes the second pass prove that the check box is enabled again, not
    // just left enabled.
    for (const bool on : {false, true}) {
        encrypt->setChecked(on);
        // setChecked emits no clicked signal, so the click handler is called directly.
        form->gbEncryptClick();
        EXPECT_EQ(form->findChild<QCheckBox *>("cbFixPwd")->isEnabled(), on);
        EXPECT_FALSE(enter->isEnabled());
    }
}

TEST_F(MkWindowTest, NoCompressionAloneIsSavedByABackupNotByQuit)
{
    // Removed first, so that a file found later can only come from the button just clicked.
    QFile::remove(run.BuTaskName);
    form->findChild<QCheckBox *>("cbNoComp")->click();
    // Quit saves the task only if it is marked changed, and this check box alone does not mark it.
    // The window object lives on after Quit, so its backup button can still be clicked below.
    button("bbQuit")->click();
    EXPECT_FALSE(QFileInfo::exists(run.BuTaskName)) << "nothing marked the task changed";
    TDialogSeam seam;
    // A backup saves the task whether it is marked or not, because the started program reads its
    // settings from that file.
    button("bbBackup")->click();
    EXPECT_TRUE(seam.Shown().isEmpty()) << seam.Texts().join("|").toStdString();
    ASSERT_TRUE(QFileInfo::exists(run.BuTaskName));
    EXPECT_TRUE(run.Task.NoCompression);
    // One record means that the backup program was started exactly once.
    EXPECT_EQ(testsupport::readStandinRecord(progDir).size(), 1);
}

TEST_F(MkWindowTest, F11ShowsTheHint)
{
    // The window must be visible for setFocus to give a control the keyboard focus.
    form->show();
    TDialogSeam seam;
    // One answer for the hint of each of the two key presses.
    seam.Answer(mrOk);
    seam.Answer(mrOk);
    // The key goes to the window itself, which picks the hint by the control that has the focus.
    // sendEvent delivers at once, so the hint is already recorded when the lambda returns.
    auto f11 = [this] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &key);
    };
    form->findChild<QRadioButton *>("rbLogLong")->setFocus();
    f11();
    button("bbWinTask")->setFocus();
    f11();
    EXPECT_EQ(seam.Texts(), QStringList({"Log file", "Create Windows Scheduled Task"}));
}

TEST_F(MkWindowTest, SendMailOpensTheMailSettings)
{
    form->findChild<QTabWidget *>("pcOptions")->setCurrentIndex(1);
    auto *mail = form->findChild<QCheckBox *>("cbMail");
    {
        TDialogSeam seam;
        seam.Answer(mrCancel);
        // The click checks the box and opens the mail dialog; cancelling must take the check mark
        // back.
        mail->click();
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Shown()[0].Form, "MailDialog");
        EXPECT_FALSE(mail->isChecked()) << "cancelled: no mail";
        EXPECT_EQ(run.Task.MailMode, mmNone);
    }
    TDialogSeam seam;
    // Act runs this code on the dialog when it opens, filling it in as a user would and closing it
    // with OK.
    seam.Act([](TKarvelDialog &d) {
        d.findChild<QComboBox *>("edServer")->setEditText("smtp.example.org");
        d.findChild<QComboBox *>("edUsername")->setEditText("anna");
        d.findChild<QComboBox *>("cbSender")->setEditText("anna@example.org");
        d.findChild<QListWidget *>("clbRecipients")->addItem("ben@example.org");
        d.findChild<QPushButton *>("btOk")->click();
    });
    mail->click();
    EXPECT_TRUE(mail->isChecked());
    // No choice of when to send was clicked in the dialog, so "always" is what a newly set up mail
    // starts with.
    EXPECT_EQ(run.Task.MailMode, mmAlways);
    EXPECT_EQ(run.Task.MailData.SMTP, "smtp.example.org");
    EXPECT_TRUE(run.Task.Changed);
}

TEST_F(MkWindowTest, ZipChoiceOfTheMailIsStoredAsPickedLast)
{
    // Through the window and its mail dialog, saved into the task file by
    // "Quit" and read back by the next start: into "Encrypted" with a
    // password, and out of it to each other choice.
    TMkPaths p;
    p.UserPath = env.path("Documents/");
    p.AppPath = env.path("appdata/Karvel6/");
    p.ProgPath = progDir + "/";
    p.MkApp = env.home() + "/.thunderbird/";
    p.CurrentDir = env.root();
    const auto taskMail = [this](const char *key) {
        const auto ini = TUnicodeIniFile::CreateForRead(run.BuTaskName);
        return ini.ReadString("Mail", key, "<none>");
    };
    // Queues the handling of one mail dialog. With checkedBefore the dialog must open on
    // "Encrypted" from the stored task; without it the mail fields are filled in first. The seam
    // is held by reference and must outlive the dialog.
    const auto pick = [](TDialogSeam &seam, const char *radio, bool checkedBefore) {
        seam.Act([&seam, radio, checkedBefore](TKarvelDialog &d) {
            auto *zip = d.findChild<QRadioButton *>(radio);
            ASSERT_TRUE(zip);
            if (checkedBefore) {
                EXPECT_TRUE(d.findChild<QRadioButton *>("rbZipCrypt")->isChecked()) << "reopened as stored";
            } else {
                d.findChild<QComboBox *>("edServer")->setEditText("smtp.example.org");
                d.findChild<QComboBox *>("edUsername")->setEditText("anna");
                d.findChild<QComboBox *>("cbSender")->setEditText("anna@example.org");
                d.findChild<QListWidget *>("clbRecipients")->addItem("ben@example.org");
                d.findChild<QRadioButton *>("rbLogAlways")->click();
            }
            if (QString::fromLatin1(radio) == "rbZipCrypt") {
                // Queued before the click below, because choosing "Encrypted" opens the password
                // dialog from within that click.
                seam.Act([](TKarvelDialog &pwd) {
                    // All the line edits get the same text, so that a repeated entry matches the
                    // first.
                    for (QLineEdit *e : pwd.findChildren<QLineEdit *>())
                        e->setText("zip-password-1");
                    pwd.findChild<QPushButton *>("OKBtn")->click();
                });
            }
            zip->click();
            EXPECT_TRUE(zip->isChecked());
            d.findChild<QPushButton *>("btOk")->click();
        });
    };
    // Into "Encrypted".
    form->findChild<QTabWidget *>("pcOptions")->setCurrentIndex(1);
    {
        TDialogSeam seam;
        pick(seam, "rbZipCrypt", false);
        form->findChild<QCheckBox *>("cbMail")->click();
        // The mail dialog and, on top of it, the password dialog.
        ASSERT_EQ(seam.Shown().size(), 2) << seam.Texts().join("|").toStdString();
    }
    button("bbQuit")->click();
    EXPECT_EQ(taskMail("AsZip"), "2");
    // The file holds the password scrambled, so it is compared after unscrambling.
    EXPECT_EQ(UnscramblePassword(taskMail("Encrypt")), "zip-password-1");
    // From here on each window is built on a new run, so its settings come from the saved task and
    // not from this window's memory.
    form.reset();

    // The order counts: the task is "Encrypted" at this point, so rbZipPlain can start at once. It
    // leaves "1" behind, so rbZipNo needs the way back to "2" first.
    const struct
    {
        const char *radio;
        const char *asZip;
    } outOf[] = {{"rbZipPlain", "1"}, {"rbZipNo", "0"}};
    for (const auto &c : outOf) {
        SCOPED_TRACE(c.radio);
        // Back to "Encrypted" first, from the stored task.
        if (QString::fromLatin1(c.radio) != "rbZipPlain") {
            TMailkeepRun again;
            again.Init({}, p);
            TMainForm w(again);
            ASSERT_TRUE(w.FormShow());
            TDialogSeam seam;
            pick(seam, "rbZipCrypt", false);
            // This button opens the mail dialog directly, without switching the mail on or off as
            // a click on cbMail does.
            w.findChild<QPushButton *>("bbMail")->click();
            w.findChild<QPushButton *>("bbQuit")->click();
            ASSERT_EQ(taskMail("AsZip"), "2");
        }
        {
            TMailkeepRun again;
            again.Init({}, p);
            TMainForm w(again);
            ASSERT_TRUE(w.FormShow());
            TDialogSeam seam;
            pick(seam, c.radio, true);
            w.findChild<QPushButton *>("bbMail")->click();
            // Leaving "Encrypted" asks for no password, so the mail dialog stays the only one.
            ASSERT_EQ(seam.Shown().size(), 1);
            w.findChild<QPushButton *>("bbQuit")->click();
        }
        EXPECT_EQ(taskMail("AsZip"), c.asZip);
        EXPECT_TRUE(UnscramblePassword(taskMail("Encrypt")).isEmpty()) << "no password kept without encryption";
        // Reopened, the dialog shows what was picked last.
        TMailkeepRun again;
        again.Init({}, p);
        TMainForm w(again);
        ASSERT_TRUE(w.FormShow());
        TDialogSeam seam;
        seam.Act([&c](TKarvelDialog &d) {
            EXPECT_TRUE(d.findChild<QRadioButton *>(c.radio)->isChecked());
            d.findChild<QPushButton *>("btCancel")->click();
        });
        w.findChild<QPushButton *>("bbMail")->click();
        // The stored digit is the number of the enum value: "1" becomes TZipMode(1).
        EXPECT_EQ(again.Task.MailData.ZipMode, TZipMode(QByteArray(c.asZip).toInt()));
    }
}

TEST_F(MkWindowTest, ExistingTaskOffersRunEditAndRemove)
{
    // The profile's scheduled task, found by its user data; registered
    // before the window connects to the store.
    form.reset();
    std::unique_ptr<TWinTaskScheduler> scheduler;
    // Zero means that the connection was made.
    ASSERT_EQ(ConnectTaskScheduler(scheduler), 0u);
    {
        auto task = scheduler->NewTask();
        task->SetUserId(GetDomainUserName());
        task->SetLogonType(ltToken);
        // The window recognises its task by this text, "Mk-Backup-" followed by the profile's
        // name, here default-release.
        task->SetUserData("Mk-Backup-default-release");
        // The program to run does nothing and succeeds, so starting the task has no effects beyond
        // the scheduler's own record.
        TWinTaskAction *a = task->NewAction(taExec);
        a->SetExecPath("/usr/bin/true");
        TWinTaskTrigger *t = task->NewTrigger(ttDaily);
        t->SetStartTime(QDateTime(QDate(2031, 5, 5), QTime(6, 30)));
        // A negative result means failure, hence the comparison with zero.
        ASSERT_GE(scheduler->TaskFolder()->RegisterTask("Mailkeep-default-release", task.get(), QString(), QString()), 0);
    }
    form = std::make_unique<TMainForm>(run);
    ASSERT_TRUE(form->FormShow());
    // The scheduler used here keeps a task as files: the definition in .xml, and .state once it
    // has run.
    const QString stored = env.platformRoot() + "/tasks/Mailkeep-default-release";
    // Checks shared by the three visits to the task's dialog. Only the first three buttons are
    // compared, so others may follow them.
    const auto offered = [](const TDialogRecord &r) {
        EXPECT_EQ(r.Title, "Scheduled task for mail profile: default-release");
        EXPECT_TRUE(r.Text.startsWith("Status: Ready")) << r.Text.toStdString();
        EXPECT_EQ(r.Buttons.mid(0, 3), (QStringList{"Run", "Edit", "Remove"}));
    };
    {
        // "Edit" opens the wizard on that task (cancelled here).
        TDialogSeam seam;
        seam.Click("Edit");
        seam.Answer(mrCancel);
        button("bbWinTask")->click();
        ASSERT_EQ(seam.Shown().size(), 2) << seam.Texts().join("|").toStdString();
        offered(seam.Shown()[0]);
        EXPECT_EQ(seam.Shown()[1].Form, "TaskScheduleDialog");
        // Cancelling the wizard must leave the registered task in place.
        EXPECT_TRUE(QFileInfo::exists(stored + ".xml"));
    }
    {
        // "Run" starts it now.
        TDialogSeam seam;
        seam.Click("Run");
        button("bbWinTask")->click();
        ASSERT_EQ(seam.Shown().size(), 1) << seam.Texts().join("|").toStdString();
        offered(seam.Shown()[0]);
        EXPECT_TRUE(QFileInfo::exists(stored + ".state")) << "the run was recorded";
    }
    {
        // "Remove" deletes it; the next click starts a new task.
        TDialogSeam seam;
        seam.Click("Remove");
        button("bbWinTask")->click();
        ASSERT_EQ(seam.Shown().size(), 1) << seam.Texts().join("|").toStdString();
        EXPECT_FALSE(QFileInfo::exists(stored + ".xml"));
    }
    // With the task gone, the same button no longer offers Run, Edit and Remove but goes straight
    // to the wizard.
    TDialogSeam seam;
    seam.Answer(mrCancel);
    button("bbWinTask")->click();
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_TRUE(seam.Shown()[0].Text.contains("Name of new scheduled task")) << seam.Shown()[0].Text.toStdString();
}

TEST(MkFirstStart, WithoutDestinationAsksAndEndsWhenCancelled)
{
    // Builds its own surroundings instead of using the fixture, whose settings file already names
    // a destination.
    testsupport::TestEnvironment env;
    env.setEnv(platform::LogonTypeVariable, "interactive");
    const QString progDir = env.path("prog");
    ASSERT_FALSE(testsupport::installStandin(progDir).isEmpty());
    SetProgramDirForTests(progDir, "Mailkeep");
    env.writeFile("home/.thunderbird/Profiles/p.default/Mail/x", "x");
    env.writeFile("home/.thunderbird/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/p.default\n");
    TMailkeepRun run;
    TMkPaths p;
    p.UserPath = env.path("Documents/");
    p.AppPath = env.path("appdata/Karvel6/");
    p.MkApp = env.home() + "/.thunderbird/";
    p.CurrentDir = env.root();
    run.Init({}, p);
    QStringList browsed;
    // Takes the place of the folder selection: it notes the title and returns false, as if the
    // user had cancelled. It must be set before FormShow, which calls it.
    run.BrowseFolder = [&browsed](const QString &title, const QString &, QString &) {
        browsed << title;
        return false;
    };
    TMainForm form(run);
    TDialogSeam seam;
    seam.Answer(mrOk);  // the single profile is taken with a note
    seam.Answer(mrOk);  // "started on this computer for the first time"
    // Without a destination the start cannot go on, so FormShow reports false.
    EXPECT_FALSE(form.FormShow());
    EXPECT_TRUE(seam.Texts().last().startsWith("The program was started on this computer for the first time."));
    // The user was asked once; cancelling is not followed by a second request.
    EXPECT_EQ(browsed, QStringList({"Select destination directory"}));
    ResetProgramDirForTests();
}

TEST_F(MkWindowTest, Shot)
{
    // The picture is taken from a second window on the fixture's run, built inside the callback so
    // that it exists only while CheckShots asks for the image.
    formshots::CheckShots("MkMain", [&] {
        TMainForm shown(run);
        shown.show();
        return shown.grab().toImage();
    });
}

} // namespace
