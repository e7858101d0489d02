/*
 * Drives the account and application dialog through TDialogSeam instead of a user: a callback
 * queued with Act works on the dialog's child widgets by object name while Execute runs, Answer
 * queues the reply to a message box, and Shown lists what came up, the dialog itself at index 0.
 * Seam steps have to be queued before Execute, since that call returns after the dialog has ended.
 * The fixture puts a recording password prompt in place, so the tests can check both the returned
 * account, password and command line and whether a question was asked. The remaining tests cover
 * the settings section and a screenshot.
 */
#include "launchet/AppDlg.h"

#include "platform/LogonProcess.h"
#include "platform/MemIniFile.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/tests/FormShots.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

using launchet::TAppDialog;

// Fills the dialog's fields and clicks a button.
std::function<void(TKarvelDialog &)> Fill(const QString &Account, const QString &FileMgr, const QString &App,
                                          const char *Button)
{
    // The strings are captured by value because the callback runs later, inside Execute. Button is
    // copied as a bare pointer, so callers pass a literal.
    return [=](TKarvelDialog &d) {
        // Null and empty differ here: QString() leaves the field as the dialog filled it, while ""
        // overwrites it with nothing.
        if (!Account.isNull())
            d.findChild<QLineEdit *>("edAccount")->setText(Account);
        if (!FileMgr.isNull())
            d.findChild<QLineEdit *>("edFileMgr")->setText(FileMgr);
        if (!App.isNull())
            d.findChild<QComboBox *>("cbApp")->setCurrentText(App);
        // click() runs the button's handler before it returns, so a caller can look at ModalResult
        // right afterwards to see whether the start was accepted.
        d.findChild<QAbstractButton *>(Button)->click();
    };
}

class AppDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The blank in the file name is what makes quoting matter: without quotes the path splits
        // into ".../bin/my" and "files".
        program = env.writeFile("bin/my files", "#!/bin/sh\n");
        dialog.AskPassword = [this](const QString &Title, QString &Pwd) {
            asked << Title;
            // A null answer plays the user cancelling the prompt. An empty but non-null string
            // would count as a password that was entered.
            if (answer.isNull())
                return false;
            Pwd = answer;
            return true;
        };
    }

    testsupport::TestEnvironment env;
    TAppDialog dialog;
    QString program;
    QStringList asked;
    QString answer = QStringLiteral("secret");
};

TEST_F(AppDialogTest, AsksForThePasswordOnlyWhenNeeded)
{
    // The login name is taken from the running process, so the own-account rows hold on whatever
    // machine runs the test.
    const QString me = platform::currentLogonIdentity().loginName;
    struct Case
    {
        QString user, pwd, typed;  // typed: account entered in the dialog (null: unchanged)
        bool asks;
        QString pwdAfter;
    };
    // pwdAfter is the password the caller gets back. In the last row the account changes to the
    // caller's own: nothing is asked and the stored password comes back as it was.
    const Case cases[] = {
        // Unchanged account with a stored group password: no question.
        {"office\\backup", "stored", QString(), false, "stored"},
        // The same account in other letter case counts as unchanged.
        {"office\\backup", "stored", "OFFICE\\Backup", false, "stored"},
        // A changed account asks.
        {"office\\backup", "stored", "office\\admin", true, "secret"},
        // A group without a stored password always asks.
        {"office\\backup", "", QString(), true, "secret"},
        // The caller's own account needs no password at all.
        {me, "", QString(), false, ""},
        {"office\\backup", "stored", me, false, "stored"},
    };
    const QString fileMgr = "\"" + program + "\"";
    for (const Case &c : cases) {
        // The fixture's dialog and list serve every row, so the titles of the row before have to
        // go before the count is checked.
        asked.clear();
        TDialogSeam seam;
        seam.Act(Fill(c.typed, fileMgr, QString(), "bbFileMgr"));
        // Execute changes its arguments, so each row works on copies.
        QString user = c.user, pwd = c.pwd, app;
        ASSERT_TRUE(dialog.Execute(user, pwd, app)) << c.user.toStdString();
        EXPECT_EQ(seam.Shown().at(0).Text, c.user);
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0) << c.typed.toStdString();
        EXPECT_EQ(pwd, c.pwdAfter);
        // The account comes back as typed, also when it counted as unchanged: row two returns
        // "OFFICE\Backup", not the stored spelling.
        EXPECT_EQ(user, c.typed.isNull() ? c.user : c.typed);
        EXPECT_EQ(app, fileMgr);
        EXPECT_EQ(dialog.Mode, launchet::amFileMgr);
    }
    // The last row asks nothing, so the list is empty here; value(0) then yields a null string
    // where at(0) would be out of range.
    EXPECT_EQ(asked.value(0), QString());
}

TEST_F(AppDialogTest, CancellingThePasswordOrClosingStartsNothing)
{
    answer = QString();
    {
        TDialogSeam seam;
        seam.Act(Fill("office\\admin", "\"" + program + "\"", QString(), "bbFileMgr"));
        QString user = "office\\backup", pwd = "stored", app;
        EXPECT_FALSE(dialog.Execute(user, pwd, app));
        // The title names the newly typed account, not the one passed in, while the caller's
        // variables below keep their old values after the cancel.
        EXPECT_EQ(asked, QStringList({"Password for user: office\\admin"}));
        EXPECT_EQ(user, "office\\backup");
        EXPECT_EQ(pwd, "stored");
        EXPECT_TRUE(app.isEmpty());
    }
    {
        TDialogSeam seam;
        seam.Click("bbClose");
        QString user = "office\\backup", pwd = "stored", app;
        EXPECT_FALSE(dialog.Execute(user, pwd, app));
    }
}

TEST_F(AppDialogTest, AnApplicationEntryMayCarryArguments)
{
    const QString entry = "\"" + program + "\" /srv/backup";
    TDialogSeam seam;
    // The file manager field stays untouched here; bbApp takes its command line from the combo
    // box.
    seam.Act(Fill(QString(), QString(), entry, "bbApp"));
    QString user = "office\\backup", pwd = "stored", app;
    ASSERT_TRUE(dialog.Execute(user, pwd, app));
    EXPECT_EQ(app, entry);
    EXPECT_EQ(dialog.Mode, launchet::amApp);
    // AppProgramOf drops the quotes and the arguments: "\".../bin/my files\" /srv/backup" gives
    // ".../bin/my files".
    EXPECT_EQ(launchet::AppProgramOf(entry), program);
}

TEST_F(AppDialogTest, TheFileManagerEntryIsACommandLine)
{
    struct Case
    {
        QString entry;
        bool accepted;
    };
    const Case cases[] = {
        // Quoted, with or without arguments: the program is the whole path.
        {"\"" + program + "\"", true},
        {"\"" + program + "\" --no-desktop /srv/backup", true},
        // Unquoted, the first item is only the path up to the blank, which
        // is not what the start would run.
        {program, false},
        {"\"" + env.path("bin/none") + "\"", false},
        {"", false},
    };
    for (const Case &c : cases) {
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            // Fill returns a callback, which is called at once here so that the outcome of the
            // click can be examined next.
            Fill(QString(), c.entry, QString(), "bbFileMgr")(d);
            // A refused entry leaves the dialog open with mrNone. Close ends it, so that Execute
            // returns in the refused rows too.
            if (d.ModalResult() == mrNone)
                d.findChild<QAbstractButton *>("bbClose")->click();
        });
        // Meant for the error box of the refused rows; the accepted rows show no box.
        seam.Answer(mrOk);
        QString user = "office\\backup", pwd = "stored", app;
        EXPECT_EQ(dialog.Execute(user, pwd, app), c.accepted) << c.entry.toStdString();
        if (c.accepted) {
            EXPECT_EQ(app, c.entry);
            EXPECT_EQ(seam.Shown().size(), 1);
        } else {
            // The dialog and one error box: index 1 is the box.
            ASSERT_EQ(seam.Shown().size(), 2) << c.entry.toStdString();
            EXPECT_EQ(seam.Shown().at(1).Text, "Please specify a file manager!");
        }
    }
}

TEST_F(AppDialogTest, RefusesAMissingProgram)
{
    TDialogSeam seam;
    // The start is refused with an error box; the dialog stays open until Close.
    seam.Act([&](TKarvelDialog &d) {
        Fill(QString(), env.path("nothing"), QString(), "bbFileMgr")(d);
        // The first item is the folder "bin", which exists because SetUp wrote a file into it. The
        // entry is still refused, so existing is not enough to pass as a program.
        Fill(QString(), QString(), env.path("bin") + " x", "bbApp")(d);
        d.findChild<QAbstractButton *>("bbClose")->click();
    });
    // One answer for each of the two error boxes, in the order the buttons are clicked.
    seam.Answer(mrOk).Answer(mrOk);
    QString user, pwd, app;
    EXPECT_FALSE(dialog.Execute(user, pwd, app));
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown().at(1).Text, "Please specify a file manager!");
    EXPECT_EQ(seam.Shown().at(2).Text, "Please specify an application!");
}

TEST_F(AppDialogTest, SelectingFilesStartsInTheEntrysFolder)
{
    QStringList dirs;
    // The folder the selection is expected to start in while an entry is empty.
    dialog.ProgPath = "/opt/";
    dialog.SelectFile = [&](const QString &Title, const QString &Dir, QString &FileName) {
        dirs << Title + "|" + Dir;
        FileName = program;
        return true;
    };
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        d.findChild<QAbstractButton *>("bbSelFileMgr")->click();
        EXPECT_EQ(d.findChild<QLineEdit *>("edFileMgr")->text(), "\"" + program + "\"");
        // The second selection finds the quoted path set by the first one and has to start in that
        // program's folder, ".../bin", instead of "/opt/".
        d.findChild<QAbstractButton *>("bbSelFileMgr")->click();
        // Emptied so that the application selection falls back to ProgPath again.
        d.findChild<QComboBox *>("cbApp")->setCurrentText(QString());
        d.findChild<QAbstractButton *>("bbSelApp")->click();
        d.findChild<QAbstractButton *>("bbApp")->click();
    });
    // The account stays unchanged and has a password, so no question gets in the way of the start.
    QString user = "me", pwd = "x", app;
    ASSERT_TRUE(dialog.Execute(user, pwd, app));
    EXPECT_EQ(dirs, QStringList({"Select file manager|/opt/", "Select file manager|" + env.path("bin"),
                                 "Select application|/opt/"}));
    // A chosen program whose path holds a blank is quoted.
    EXPECT_EQ(app, "\"" + program + "\"");
}

TEST_F(AppDialogTest, KeepsItsSectionInTheSettingsFile)
{
    const QString ini = env.path("Launchet.ini");
    {
        platform::TMemIniFile file(ini, platform::TextEncoding::Utf16LE);
        // A key of another section, which saving the dialog must leave in place.
        file.WriteString("Config", "LastTask", "Daily");
        file.WriteString("Applications", "FileManager", program);
        file.WriteString("Applications", "Application", "vim");
        file.WriteString("Applications", "App0", "vim");
        file.WriteString("Applications", "App1", "\"" + program + "\" /srv");
        file.WriteInteger("Applications", "Width", 600);
        file.UpdateFile();
    }
    dialog.LoadFromIni(ini, "Applications");
    EXPECT_EQ(dialog.width(), 600);
    // Loading shows the stored text as it is: this path lacks the quotes that a start would
    // require.
    EXPECT_EQ(dialog.findChild<QLineEdit *>("edFileMgr")->text(), program);
    const QComboBox *apps = dialog.findChild<QComboBox *>("cbApp");
    // App0 and App1 make two entries; the current text "vim" equals App0 and adds no third.
    EXPECT_EQ(apps->count(), 2);
    EXPECT_EQ(apps->currentText(), "vim");

    dialog.findChild<QComboBox *>("cbApp")->setCurrentText("mc");
    // SaveToIni takes no path: it writes to the file and section given to LoadFromIni, so loading
    // has to come first.
    ASSERT_TRUE(dialog.SaveToIni());
    const QByteArray bytes = testsupport::readFile(ini);
    // FF FE is the byte order mark of UTF-16LE: saving keeps the encoding the file had.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    const platform::TMemIniFile back(ini);
    EXPECT_EQ(back.ReadString("Config", "LastTask", ""), "Daily");
    EXPECT_EQ(back.ReadString("Applications", "Application", ""), "mc");
    EXPECT_EQ(back.ReadString("Applications", "App1", ""), "\"" + program + "\" /srv");
    // The stored width includes the window frame, so it is compared with the live frame geometry
    // and not with the 600 loaded above.
    EXPECT_EQ(back.ReadInteger("Applications", "Width", 0), dialog.frameGeometry().width());
}

TEST(AppDialog, Shots)
{
    // Has to live until CheckShots returns, because the pictures are taken inside that call.
    const formshots::TDialogIconPack icons;
    formshots::CheckShots("AppDialog", [] {
        TAppDialog dialog;
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            d.findChild<QLineEdit *>("edFileMgr")->setText("/usr/bin/thunar");
            d.findChild<QComboBox *>("cbApp")->setCurrentText("\"/usr/bin/xterm\" -e mc");
            // The picture is taken from within the callback, while the dialog is up; done() then
            // ends Execute with a cancel, whose result is of no interest.
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        QString user = "office\\backup", pwd, app;
        dialog.Execute(user, pwd, app);
        return img;
    });
}

} // namespace
