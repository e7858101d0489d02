/*
 * Drives the mail settings dialog through its widgets and checks the record, the INI files and the
 * mails that result. Execute returns only when the dialog has closed, so a test first queues a
 * function with Act; it gets the dialog, edits child widgets by name and presses buttons. Windows
 * opened from inside the dialog take further queued functions or Answer values, which must be in
 * place before the click that opens them. Afterwards Shown and Texts list the windows in order,
 * with the mail dialog itself at index 0 and messages from index 1. The sending tests talk to a
 * loopback SMTP server.
 */
#include "mail/MailDialogForm.h"

#include "SmtpFixture.h"
#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "mail/MailTest.h"
#include "platform/MemIniFile.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/tests/FormShots.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace mailkeep;

namespace {

// Finds a widget by type and object name, so renaming a widget in the form breaks the tests here.
// The check prints the name and goes on, as an ASSERT cannot be used in a function that returns a
// value; the caller then gets null.
template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Built anew on each call, so a test can hand one copy to the dialog and compare the outcome with
// a fresh one. The zip mode and its key belong together: a test that changes the mode has to set
// the key to match.
TMailData sample()
{
    TMailData d;
    ResetMailData(d);
    d.SMTP = "smtp.example.org";
    d.Username = "anna";
    d.Password = "secret-pw";
    d.Sender = "Backup";
    d.ReplyTo = "anna@example.org";
    // The prefix carries the tick state of the list: "#" shows as partially checked and "*" as
    // unchecked.
    d.Recipients = "a@x,#b@x,*c@x";
    d.Subject = "Backup %result%";
    d.Attachments = ListToAttachments({"/tmp/one.txt", "/tmp/two.txt"});
    d.LogMode = mmError;
    d.ZipMode = zmEncrypt;
    d.CryptKey = "zip-password";
    d.SecureMode = stRequired;
    d.Port = 587;
    return d;
}

TEST(MailDialogForm, RoundTripKeepsEveryValue)
{
    testsupport::TestEnvironment env;
    TMailData d = sample();
    TMailMode mode = mmError;
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &dlg) {
        // text() returns the content of the field, not its masked display, so the field itself
        // holds nine bullets in place of the nine characters of "secret-pw". The comparison after
        // Execute shows that OK still returns the real password and not the bullets.
        EXPECT_EQ(child<QLineEdit>(dlg, "edPassword")->text(), QString(9, QChar(0x25CF)));
        auto *list = child<QListWidget>(dlg, "clbRecipients");
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(1)->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
        child<QPushButton>(dlg, "btOk")->click();
    });
    TMailDialog dialog;
    ASSERT_TRUE(dialog.Execute(nullptr, "Backup: mail", d, mode));
    EXPECT_EQ(d, sample());
    EXPECT_EQ(mode, mmError);
    // From the caption "Backup: mail", Action keeps the part before the colon.
    EXPECT_EQ(dialog.Action, "Backup");
    // Cancel changes nothing.
    seam.Act([](TKarvelDialog &dlg) {
        // Something has to be edited before the cancel; otherwise the comparison below would hold
        // even if cancel stored the form.
        child<QComboBox>(dlg, "edServer")->setEditText("other");
        child<QPushButton>(dlg, "btCancel")->click();
    });
    EXPECT_FALSE(dialog.Execute(nullptr, "Backup", d, mode));
    EXPECT_EQ(d, sample());
}

TEST(MailDialogForm, ChecksInOrderAndPortFollowsSecurity)
{
    testsupport::TestEnvironment env;
    TMailData d = sample();
    d.SMTP.clear();
    TMailMode mode = mmAlways;
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &dlg) {
        // A refused OK leaves the dialog open, so the same function can correct the input and
        // press it again.
        child<QPushButton>(dlg, "btOk")->click();           // no server: refused
        auto *secure = child<QComboBox>(dlg, "cbSecure");
        secure->setCurrentIndex(3);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to make the port follow.
        emit secure->activated(3);
        EXPECT_EQ(child<QSpinBox>(dlg, "edPort")->value(), 465);
        secure->setCurrentIndex(1);
        emit secure->activated(1);
        EXPECT_EQ(child<QSpinBox>(dlg, "edPort")->value(), 25);
        child<QComboBox>(dlg, "edServer")->setEditText("smtp.example.org");
        child<QComboBox>(dlg, "cbSender")->setEditText("no at sign");
        child<QComboBox>(dlg, "cbReply")->setEditText("neither");
        child<QPushButton>(dlg, "btOk")->click();           // no address with "@": refused
        // The reply field still says "neither", yet the next OK goes through: an address in one of
        // the two fields is enough.
        child<QComboBox>(dlg, "cbSender")->setEditText("me@example.org");
        child<QPushButton>(dlg, "btOk")->click();
    });
    TMailDialog dialog;
    ASSERT_TRUE(dialog.Execute(nullptr, "Backup", d, mode));
    const QStringList texts = seam.Texts();
    // The dialog itself and the two refusals; the third OK must bring up no message.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], "Please specify an SMTP server!");
    EXPECT_EQ(texts[2], "Please specify a valid reply address!");
    EXPECT_EQ(d.SecureMode, stExplicit);
    EXPECT_EQ(d.Port, 25);
}

TEST(MailDialogForm, EncryptedNeedsAPassword)
{
    testsupport::TestEnvironment env;
    const int savedMin = KvSettings.OtherSettings.MinPwdLength;
    // With a minimum of 0 the password dialog lets empty fields pass, which leaves the demand for
    // at least one character to the mail dialog. The setting is global, so the old value is put
    // back at the end.
    KvSettings.OtherSettings.MinPwdLength = 0;
    // How the password dialog ends, after "Encrypted" was picked.
    struct Case
    {
        const char *what;
        TZipMode previous;
        bool cancel;
        const char *password;
        // The mode expected after OK. Without a usable password it equals the previous one, which
        // is why zmYes and zmNo are both tried as a start.
        TZipMode stored;
        QByteArray key;
        bool message;  // "... at least one character!"
    } cases[] = {
        {"cancelled", zmYes, true, "", zmYes, "", false},
        {"OK with both fields empty", zmYes, false, "", zmYes, "", true},
        {"OK with both fields empty, from no zip", zmNo, false, "", zmNo, "", true},
        {"a password", zmYes, false, "z", zmEncrypt, "z", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMailData d = sample();
        d.ZipMode = c.previous;
        d.CryptKey.clear();
        TMailMode mode = mmAlways;
        TDialogSeam seam;
        seam.Act([&seam, &c](TKarvelDialog &dlg) {
            if (c.cancel) {
                seam.Answer(mrCancel);
            } else {
                seam.Act([&c](TKarvelDialog &pwd) {
                    // Fills all the edits alike, so that the password and its repetition agree.
                    for (QLineEdit *e : pwd.findChildren<QLineEdit *>())
                        e->setText(QString::fromLatin1(c.password));
                    pwd.findChild<QPushButton *>("OKBtn")->click();
                });
                seam.Answer(mrOk);  // the message, when one comes
            }
            // This click returns only after the password dialog, and the message if one comes,
            // have closed; their answers therefore had to be queued above.
            child<QRadioButton>(dlg, "rbZipCrypt")->click();
            // Checked before OK is pressed: a failed choice must already have moved the selection
            // off "Encrypted", not just be corrected when the record is stored.
            EXPECT_EQ(child<QRadioButton>(dlg, "rbZipCrypt")->isChecked(), c.stored == zmEncrypt);
            child<QPushButton>(dlg, "btOk")->click();
        });
        TMailDialog dialog;
        ASSERT_TRUE(dialog.Execute(nullptr, "Backup", d, mode));
        // The mail dialog and the password dialog, plus the message where the case expects one.
        ASSERT_EQ(seam.Shown().size(), c.message ? 3 : 2);
        EXPECT_EQ(seam.Shown()[1].Form, "NewPwdDialog");
        if (c.message) {
            EXPECT_EQ(seam.Shown()[2].Text, "An encrypted zip file needs a password of at least one character!");
        }
        // Never stored as mode 2 without its key.
        EXPECT_EQ(d.ZipMode, c.stored);
        EXPECT_EQ(d.CryptKey, c.key);
    }
    KvSettings.OtherSettings.MinPwdLength = savedMin;
}

TEST(MailDialogForm, AddressesAMailCannotCarryAreRefused)
{
    testsupport::TestEnvironment env;
    // Only one field is bad in each case, so a refusal can be traced to it.
    struct Case
    {
        const char *what;
        const char *sender;
        const char *reply;
        const char *recipient;
    } cases[] = {
        {"line break in the recipient", "Karvel", "anna@example.org", "anna@example.org>\r\nRCPT TO:<evil@example.org"},
        {"a recipient with a tab", "Karvel", "anna@example.org", "anna@example.org\tboss@example.org"},
        {"two sender addresses", "a@example.org; b@example.org", "", "anna@example.org"},
        {"line break in the sender name", "Karvel\nBcc: x@example.org", "anna@example.org", "anna@example.org"},
        {"two reply addresses", "robot@example.org", "Anna <anna@example.org> boss@example.org", "anna@example.org"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMailData d = sample();
        d.Sender = c.sender;
        d.ReplyTo = c.reply;
        // The tested recipient comes second, so a check of the first entry alone would let it
        // through.
        d.Recipients = QStringLiteral("ok@example.org,") + c.recipient;
        TMailMode mode = mmAlways;
        TDialogSeam seam;
        seam.Act([](TKarvelDialog &dlg) {
            child<QPushButton>(dlg, "btOk")->click();  // refused
            // The refusal has left the dialog open, and without this click Execute would not
            // return. Had OK been accepted, Execute would have returned true and failed the check
            // below.
            child<QPushButton>(dlg, "btCancel")->click();
        });
        TMailDialog dialog;
        EXPECT_FALSE(dialog.Execute(nullptr, "Backup", d, mode));
        ASSERT_EQ(seam.Shown().size(), 2);
        // Line breaks and tabs lead to one message, several addresses in one field to the other;
        // either wording counts as the refusal.
        EXPECT_TRUE(seam.Shown()[1].Text.contains("control character")
                    || seam.Shown()[1].Text.contains("more than one mail address"))
            << seam.Shown()[1].Text.toStdString();
    }
}

TEST(MailDialogForm, AttachmentsStopAtTen)
{
    testsupport::TestEnvironment env;
    TMailData d = sample();
    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine << QString("/tmp/f%1").arg(i);
    d.Attachments = ListToAttachments(nine);
    TMailMode mode = mmAlways;
    // OpenFiles is a static hook shared by all mail dialogs, so the replacement has to be undone
    // after Execute.
    const auto saved = TMailDialog::OpenFiles;
    // Stands in for the file chooser and returns three paths without opening a window. With nine
    // already in the list, the first click has room for one and the second for none.
    TMailDialog::OpenFiles = [](QWidget *, const QString &) { return QStringList{"/tmp/a", "/tmp/b", "/tmp/c"}; };
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &dlg) {
        child<QPushButton>(dlg, "bbAddAttachments")->click();  // one fits, two are refused
        child<QPushButton>(dlg, "bbAddAttachments")->click();  // already ten
        child<QPushButton>(dlg, "btOk")->click();
    });
    TMailDialog dialog;
    ASSERT_TRUE(dialog.Execute(nullptr, "Backup", d, mode));
    TMailDialog::OpenFiles = saved;
    EXPECT_EQ(AttachmentsToList(d.Attachments).size(), 10);
    // One message for each click, although the first click had two files too many. mid(1) skips
    // the entry of the mail dialog itself.
    EXPECT_EQ(seam.Texts().mid(1), QStringList({"The maximum number of attachments is 10!",
                                                "The maximum number of attachments is 10!"}));
}

TEST(MailDialogForm, TestMailAgainstLoopbackServer)
{
    testsupport::TestEnvironment env;
    mailtest::SmtpServer server(env.path("server"));
    // Without a port there is no server to send to, so the test stops before it opens the dialog.
    ASSERT_GT(server.port(), 0);
    TMailData d = sample();
    d.SMTP = "127.0.0.1";
    d.Port = server.port();
    d.SecureMode = stNone;
    d.Username = mailtest::User;
    d.Password = mailtest::Password;
    // This address, and not the ReplyTo of the sample, is the one expected as envelope sender
    // below.
    d.Sender = "backup@example.org";
    TMailMode mode = mmAlways;
    mail::TmMailer mailer;
    TDialogSeam seam;
    seam.Act([&seam](TKarvelDialog &dlg) {
        // Queued before the click, because the status window opens during it and has to be
        // answered before the click returns.
        seam.Answer(mrOk);  // the delivery status window
        child<QPushButton>(dlg, "btTest")->click();
        child<QPushButton>(dlg, "btCancel")->click();
    });
    TMailDialog dialog;
    // False because the dialog was cancelled; the test mail had already gone out while it was
    // open, without any OK.
    EXPECT_FALSE(dialog.Execute(&mailer, "Backup", d, mode));
    ASSERT_EQ(server.messageCount(), 1);
    // Every address of the list, whatever its tick state.
    EXPECT_EQ(server.envelope(1), QStringList({"backup@example.org", "a@x", "b@x", "c@x"}));
    ASSERT_GE(seam.Shown().size(), 2);
    // The status window shows the text with its line breaks.
    EXPECT_EQ(QString(seam.Shown()[1].Text).replace("\r\n", "\n"), "Mail notifications were sent to:\na@x, b@x, c@x");
}

TEST(MailDialogForm, TestMailReportsARefusedRecipientWhateverTheUserName)
{
    // The account is the refused recipient's address, the sender's own, or
    // one letter: the status window lists the refusal every time, and the
    // test's log shows the envelope but never the password.
    for (const QString &user : {QStringLiteral("ben@example.org"), QStringLiteral("backup@example.org"), QStringLiteral("b")}) {
        SCOPED_TRACE(user.toStdString());
        // Environment, server and mailer are made anew for each user name, so that no state passes
        // from one round to the next.
        testsupport::TestEnvironment env;
        mailtest::ServerOptions o;
        o.User = user;
        o.Refuse = {QStringLiteral("ben@example.org")};
        mailtest::SmtpServer server(env.path("server"), o);
        ASSERT_GT(server.port(), 0);
        TMailData d = sample();
        d.SMTP = "127.0.0.1";
        d.Port = server.port();
        d.SecureMode = stNone;
        d.Username = user;
        d.Password = mailtest::Password;
        d.Sender = "backup@example.org";
        d.Recipients = "anna@example.org,#ben@example.org";
        TMailMode mode = mmAlways;
        mail::TmMailer mailer;
        TDialogSeam seam;
        seam.Act([&seam](TKarvelDialog &dlg) {
            seam.Answer(mrOk);  // the delivery status window
            child<QPushButton>(dlg, "btTest")->click();
            child<QPushButton>(dlg, "btCancel")->click();
        });
        TMailDialog dialog;
        EXPECT_FALSE(dialog.Execute(&mailer, "Backup", d, mode));
        EXPECT_EQ(server.messageCount(), 0);
        ASSERT_GE(seam.Shown().size(), 2);
        const QStringList lines = QString(seam.Shown()[1].Text).replace("\r\n", "\n").split(u'\n');
        // The error line, one line for the refused recipient, and a third line whose text is left
        // open here.
        ASSERT_EQ(lines.size(), 3) << seam.Shown()[1].Text.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(server.port()));
        EXPECT_EQ(lines[1], QStringLiteral(" - Could not deliver mail to ben@example.org!"));
        const QByteArray log = testsupport::readFile(mail::TestMailLogName());
        EXPECT_TRUE(log.contains("> MAIL FROM:<backup@example.org>")) << log.toStdString();
        // In the first round this address is also the account name and must still be readable:
        // TSmtpDialogue::Sent redacts an envelope line for the password, not for the user name.
        EXPECT_TRUE(log.contains("> RCPT TO:<ben@example.org>")) << log.toStdString();
        // The code has to show whatever the reply says: TSmtpDialogue::Received keeps the first
        // four characters, such as "550 ", in front of the redaction mark.
        EXPECT_TRUE(log.contains("< 550 ")) << log.toStdString();
        EXPECT_FALSE(log.contains(mailtest::Password.toUtf8())) << log.toStdString();
        // The encoded form is searched for as well, since a login can carry the password as
        // base64, where the clear-text search would not find it.
        EXPECT_FALSE(log.contains(mailtest::Password.toUtf8().toBase64())) << log.toStdString();
    }
}

TEST(MailDialogForm, Shot)
{
    TMailData d = sample();
    TMailMode mode = mmAlways;
    formshots::CheckShots("MailDialog", [&] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&img](TKarvelDialog &dlg) {
            // The picture is taken while the dialog is still open and kept in a variable outside
            // it, as the dialog is gone when CheckShots receives the image.
            img = dlg.grab().toImage();
            dlg.reject();
        });
        TMailDialog dialog;
        dialog.Execute(nullptr, "Backup: mail", d, mode);
        return img;
    });
}

} // namespace

TEST(MailDialogForm, ZipChoiceLeavesAndEntersEncryptedSavedAndReopened)
{
    // Every way into and out of "Encrypted" through the dialog, stored with
    // the section writer and read back into a new dialog.
    testsupport::TestEnvironment env;
    const int savedMin = KvSettings.OtherSettings.MinPwdLength;
    KvSettings.OtherSettings.MinPwdLength = 0;
    const struct
    {
        TZipMode from;
        // Null means that no choice is clicked, and OK alone must keep both mode and key.
        const char *radio;
        TZipMode to;
        // Leaving "Encrypted" must empty the key. Clicking it while it is already selected asks
        // for a password again, so "zip-password" becomes "n".
        QByteArray key;
    } cases[] = {
        {zmEncrypt, "rbZipPlain", zmYes, ""},       {zmEncrypt, "rbZipNo", zmNo, ""},
        {zmEncrypt, "rbZipCrypt", zmEncrypt, "n"},  {zmYes, "rbZipCrypt", zmEncrypt, "n"},
        {zmNo, "rbZipCrypt", zmEncrypt, "n"},       {zmEncrypt, nullptr, zmEncrypt, "zip-password"},
        {zmNo, "rbZipPlain", zmYes, ""},
    };
    // The order follows the values of TZipMode, as the reopened dialog is checked by comparing the
    // index with int(c.to).
    const char *const radios[] = {"rbZipNo", "rbZipPlain", "rbZipCrypt"};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.from)) + " -> " + (c.radio ? c.radio : "(unchanged)"));
        TMailData d = sample();
        d.ZipMode = c.from;
        // The key is set only for the encrypted mode, so each case starts from a pair that could
        // have been stored.
        d.CryptKey = c.from == zmEncrypt ? QByteArray("zip-password") : QByteArray();
        TMailMode mode = mmAlways;
        TDialogSeam seam;
        seam.Act([&seam, &c](TKarvelDialog &dlg) {
            if (c.radio) {
                // Queued only for the choice that opens the password dialog. The same seam serves
                // the reopened dialog below, so no unused entry may be left waiting in it.
                if (QByteArray(c.radio) == "rbZipCrypt")
                    seam.Act([](TKarvelDialog &pwd) {
                        for (QLineEdit *e : pwd.findChildren<QLineEdit *>())
                            e->setText("n");
                        pwd.findChild<QPushButton *>("OKBtn")->click();
                    });
                child<QRadioButton>(dlg, c.radio)->click();
            }
            child<QPushButton>(dlg, "btOk")->click();
        });
        {
            TMailDialog dialog;
            ASSERT_TRUE(dialog.Execute(nullptr, "Backup", d, mode));
        }
        EXPECT_EQ(d.ZipMode, c.to);
        EXPECT_EQ(d.CryptKey, c.key);
        // Saved as a task file's [Mail] and read back.
        const QString file = env.path(QStringLiteral("task%1.buj").arg(++n));
        {
            auto ini = TUnicodeIniFile::CreateForWrite(file, true);
            WriteMailData(ini, "Mail", d);
            ini.Save();
        }
        // A fresh record filled from the file goes into the second dialog, so what that dialog
        // shows has passed through the section writer and reader, not just through memory.
        TMailData back;
        ReadMailData(TUnicodeIniFile::CreateForRead(file), "Mail", back);
        EXPECT_EQ(back.ZipMode, c.to);
        EXPECT_EQ(back.CryptKey, c.key);
        // Reopened: the choice shows as stored, and OK keeps it.
        seam.Act([&c, &radios](TKarvelDialog &dlg) {
            // Looks at all three buttons, so exactly the stored choice must be checked and the
            // other two must not.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(child<QRadioButton>(dlg, radios[i])->isChecked(), i == int(c.to)) << radios[i];
            child<QPushButton>(dlg, "btOk")->click();
        });
        TMailDialog again;
        ASSERT_TRUE(again.Execute(nullptr, "Backup", back, mode));
        EXPECT_EQ(back.ZipMode, c.to);
        EXPECT_EQ(back.CryptKey, c.key);
    }
    KvSettings.OtherSettings.MinPwdLength = savedMin;
}

TEST(MailDialogForm, HistoriesAreWrittenAtOkNeverWhenTheDialogGoes)
{
    testsupport::TestEnvironment env;
    // One old entry in each history makes it visible whether a later write keeps, moves or loses
    // it.
    const QString ini = env.writeFile("Karvel.ini", "[SmtpServer]\nHistory0=a.example.org\n"
                                                    "[MailTo]\nAddress0=old@example.org\n");
    TMailData d = sample();
    TMailMode mode = mmAlways;
    TDialogSeam seam;
    {
        // The block ends after the file has been removed, so the dialog's destructor runs between
        // the removal and the last check.
        TMailDialog dialog;
        dialog.Init(ini);
        seam.Act([](TKarvelDialog &dlg) { child<QPushButton>(dlg, "btCancel")->click(); });
        ASSERT_FALSE(dialog.Execute(nullptr, "Backup", d, mode));
        // Writing the history would have moved the old address down from place 0, so an empty
        // Address1 shows that the cancel left this list alone.
        EXPECT_EQ(platform::TMemIniFile(ini).ReadString("MailTo", "Address1", ""), "");
        seam.Act([](TKarvelDialog &dlg) {
            EXPECT_GE(child<QComboBox>(dlg, "edServer")->findText("a.example.org"), 0);
            child<QPushButton>(dlg, "btOk")->click();
        });
        ASSERT_TRUE(dialog.Execute(nullptr, "Backup", d, mode));
        // Opened only after Execute has returned, while the dialog object still exists: the
        // entries must come from OK, not from the destructor.
        const platform::TMemIniFile file(ini);
        // New entries go in front: the reply address, then the sender name, and the old address
        // moves from place 0 to 2.
        EXPECT_EQ(file.ReadString("MailTo", "Address0", ""), "anna@example.org");
        EXPECT_EQ(file.ReadString("MailTo", "Address1", ""), "Backup");
        EXPECT_EQ(file.ReadString("MailTo", "Address2", ""), "old@example.org");
        // The order of the servers is not fixed here; the old one just has to be among the first
        // three.
        QStringList servers;
        for (int i = 0; i < 3; ++i)
            servers << file.ReadString("SmtpServer", "History" + QString::number(i), "");
        EXPECT_TRUE(servers.contains("a.example.org")) << servers.join(',').toStdString();
        // Removed meanwhile: the dialog going must not bring it back.
        ASSERT_TRUE(QFile::remove(ini));
    }
    EXPECT_FALSE(QFileInfo::exists(ini));
}
