// Launchet's mail settings dialog through the dialog seam: the controls
// from the record and back, the refused OK and what follows it, the port
// of the security choice, Cancel, and the histories in Karvel.ini.

#include "launchet/MailDlg.h"

#include "foundation/ListUtils.h"
#include "platform/MemIniFile.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

using namespace launchet;
using testsupport::TestEnvironment;

namespace {

// Both the object name and the widget type must match, so renaming a control in the dialog or
// changing its class makes the lookup return null. The failed expectation then prints the name
// that was asked for.
template <class T> T *child(TKarvelDialog &d, const char *name)
{
    T *w = d.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Looking the button up as QAbstractButton lets one helper serve whatever button class the dialog
// uses. The click runs its handlers before returning, so the next line of a test already sees the
// result.
void click(TKarvelDialog &d, const char *name)
{
    child<QAbstractButton>(d, name)->click();
}

// A complete record that OK accepts unchanged. The port and the security choice are left at their
// defaults, and the password has eight characters but nine bytes in UTF-8, so a mask counted in
// bytes would show up.
TMailData sample()
{
    TMailData m = DefaultMailData();
    m.SMTP = "mail.example.org";
    m.Username = "robot";
    m.Password = "pässword";
    m.Sender = "Backup Robot";
    m.ReplyTo = "robot@example.org";
    m.Recipients = "anna@example.org,ben@example.org";
    m.Subject = "Errors";
    m.Enabled = true;
    return m;
}

} // namespace

TEST(MailDlg, ChecksAndMask)
{
    EXPECT_EQ(MailDialogCheck("", 2), "Please specify an SMTP server!");
    // A blank server counts as none, and the server is checked before the recipients: with both
    // missing, only the server is reported.
    EXPECT_EQ(MailDialogCheck(" ", 0), "Please specify an SMTP server!");
    EXPECT_EQ(MailDialogCheck("smtp", 0), "Please specify at least one recipient!");
    EXPECT_TRUE(MailDialogCheck("smtp", 1).isEmpty());
    EXPECT_EQ(PasswordMask("abc"), QString(3, QChar(0x25CF)));
}

TEST(MailDlg, ShowsTheRecordAndTakesTheEdits)
{
    TestEnvironment env;
    TMailDialog dlg;
    TMailData m = sample();
    TDialogSeam seam;
    // The steps must be queued before Execute, which runs the dialog and returns only once it is
    // closed. They play the user's part while it is open.
    seam.Act([](TKarvelDialog &d) {
        EXPECT_EQ(child<QComboBox>(d, "cbServer")->currentText(), "mail.example.org");
        EXPECT_EQ(child<QLineEdit>(d, "edSmtpPwd")->text(), QString(8, QChar(0x25CF)));
        // isVisibleTo asks whether the box would show if the dialog does, so the answer reflects
        // the box's own hidden state and not whether the window is on screen.
        EXPECT_FALSE(child<QCheckBox>(d, "cbShowPwd")->isVisibleTo(&d));
        // The caption is the first argument of Execute below.
        EXPECT_EQ(child<QCheckBox>(d, "cbMail")->text(), "Send mail on errors");
        EXPECT_EQ(child<QListWidget>(d, "lbRecipients")->count(), 2);
        // "Always (implicit)" proposes 465, going back 25 even after typing.
        auto *secure = child<QComboBox>(d, "cbSecure");
        secure->setCurrentIndex(3);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // test sends it by hand to reach the port logic.
        emit secure->activated(3);
        EXPECT_EQ(child<QSpinBox>(d, "edPort")->value(), 465);
        child<QSpinBox>(d, "edPort")->setValue(587);
        secure->setCurrentIndex(1);
        emit secure->activated(1);
        EXPECT_EQ(child<QSpinBox>(d, "edPort")->value(), 25);
        child<QLineEdit>(d, "edSubject")->setText("New subject");
        child<QCheckBox>(d, "cbMailLog")->setChecked(true);
        click(d, "OKBtn");
    });
    ASSERT_TRUE(dlg.Execute("Send mail on errors", false, m));
    // Index 1 was the last choice, and it comes back as stExplicit together with the port 25 it
    // proposed.
    EXPECT_EQ(m.SecureMode, stExplicit);
    EXPECT_EQ(m.Port, 25);
    EXPECT_EQ(m.Subject, "New subject");
    EXPECT_TRUE(m.WriteLog);
    // The field only ever showed eight mask characters. Left untouched, it must give back the
    // stored password and not the mask.
    EXPECT_EQ(m.Password, "pässword");
    EXPECT_EQ(m.Recipients, "anna@example.org,ben@example.org");
    // OK puts the sender first and the reply address second; the two recipients do not enter this
    // history.
    EXPECT_EQ(dlg.AddressHistory(), (QStringList{"Backup Robot", "robot@example.org"}));

    // Cancel leaves the record as it was.
    const TMailData before = m;
    seam.Act([](TKarvelDialog &d) {
        child<QLineEdit>(d, "edSubject")->setText("Other");
        click(d, "CancelBtn");
    });
    EXPECT_FALSE(dlg.Execute(QString(), false, m));
    EXPECT_EQ(m.Subject, before.Subject);
}

TEST(MailDlg, RefusedOkAsksForWhatIsMissing)
{
    TestEnvironment env;
    TMailDialog dlg;
    TMailData m = DefaultMailData();
    TDialogSeam seam;
    // The dialog's one run: OK without a server, then without a recipient;
    // the nested error boxes and the recipient input take the next answers.
    seam.Act([](TKarvelDialog &d) {
        // The click returns only after the nested error box has been answered, so the next line
        // can check that the refusal left the dialog open.
        click(d, "OKBtn");
        EXPECT_TRUE(d.isVisible());
        child<QComboBox>(d, "cbServer")->setCurrentText("smtp.example.org");
        click(d, "OKBtn");
        // The second OK reported the missing recipient and then asked for one. The address entered
        // there is already in the list, but the dialog stays open until OK is clicked a third
        // time.
        EXPECT_EQ(child<QListWidget>(d, "lbRecipients")->count(), 1);
        click(d, "OKBtn");
    });
    // Answers are used up in the order in which dialogs open: the mail dialog itself, the server
    // error, the recipient error, then the recipient input. Changing the order of the checks in
    // the dialog means reordering these lines.
    seam.Answer(mrOk); // "Please specify an SMTP server!"
    seam.Answer(mrOk); // "Please specify at least one recipient!"
    seam.Act([](TKarvelDialog &d) { // "New mail recipient"
        child<QComboBox>(d, "TextFeld")->setCurrentText("anna@example.org");
        // Here d is the nested input box, so this is its own OK button and not that of the mail
        // dialog.
        click(d, "OKBtn");
    });
    EXPECT_TRUE(dlg.Execute(QString(), false, m));
    const QStringList texts = seam.Texts();
    EXPECT_TRUE(texts.contains("Please specify an SMTP server!"));
    EXPECT_TRUE(texts.contains("Please specify at least one recipient!"));
    EXPECT_EQ(m.SMTP, "smtp.example.org");
    EXPECT_EQ(m.Recipients, "anna@example.org");
}

TEST(MailDlg, HistoriesLiveInKarvelIni)
{
    TestEnvironment env;
    const QString ini = env.writeFile("Karvel.ini", "[SmtpServer]\nHistory0=a.example.org\n"
                                                    "[MailTo]\nAddress0=old@example.org\n");
    {
        TMailDialog dlg;
        dlg.LoadFromIni(ini);
        dlg.LoadFromIni(env.path("other.ini")); // only the first file counts
        EXPECT_EQ(dlg.AddressHistory(), QStringList{"old@example.org"});
        TMailData m = sample();
        TDialogSeam seam;
        seam.Act([](TKarvelDialog &d) {
            EXPECT_EQ(child<QComboBox>(d, "cbServer")->itemText(0), "a.example.org");
            click(d, "OKBtn");
        });
        ASSERT_TRUE(dlg.Execute(QString(), false, m));
    }
    platform::TMemIniFile file(ini);
    // The server used in this run, mail.example.org, does not push the stored entry out of first
    // place.
    EXPECT_EQ(file.ReadString("SmtpServer", "History0", ""), "a.example.org");
    EXPECT_EQ(file.ReadString("MailTo", "Address0", ""), "Backup Robot");
    EXPECT_EQ(file.ReadString("MailTo", "Address1", ""), "robot@example.org");
    EXPECT_EQ(file.ReadString("MailTo", "Address2", ""), "old@example.org");
    // The file of the second load is not merely ignored for reading; OK does not create it either.
    EXPECT_FALSE(QFileInfo::exists(env.path("other.ini")));
}

TEST(MailDlg, AddressCheckTakesWhatAnErrorMailCanCarry)
{
    const QStringList two{"anna@example.org", "ben@example.org"};
    // Sender and reply address may be plain names or empty, while a recipient must be an address.
    // A line break is refused because it would start another header line in the mail.
    const struct
    {
        const char *what;
        QString sender;
        QString reply;
        QStringList recipients;
        TMailField field;
        // Index of the refused recipient, counted from 0, or -1 when the fault is in another field
        // or there is none.
        int row;
    } cases[] = {
        {"default sender, no reply address", "Launchet", "", two, mfNone, -1},
        {"a name as reply address", "Launchet", "Backup Admin", two, mfNone, -1},
        {"sender address", "backup@example.org", "", two, mfNone, -1},
        {"full reply address", "Backup", "Admin <admin@example.org>", two, mfNone, -1},
        {"no sender at all", "", "", two, mfNone, -1},
        {"sender with two addresses", "a@example.org, b@example.org", "", two, mfSender, -1},
        {"sender with a line break", "Back\nup", "", two, mfSender, -1},
        {"broken sender address", "backup@", "", two, mfSender, -1},
        {"reply with a line break", "Launchet", "Admin\r\nBcc: x@example.org", two, mfReply, -1},
        {"broken reply address", "Launchet", "admin@", two, mfReply, -1},
        {"a recipient that is no address", "Launchet", "", {"anna@example.org", "Ben"}, mfRecipients, 1},
        {"a recipient with two addresses", "Launchet", "", {"a@example.org;b@example.org"}, mfRecipients, 0},
        // The stored list is read back as the entries given, or refused.
        {"a quote left open in each of two", "Launchet", "",
         {"Pat \"O'Neil <p@example.org>", "Ann \"Q <q@example.org>"}, mfNone, -1},
        {"a quoted name with an address before its comma", "Launchet", "",
         {"anna@example.org", "\"x@y, z\" <a@example.org>", "ben@example.org"}, mfRecipients, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects mfServer or row 7, so a check that leaves either output unset fails,
        // even where nothing is refused.
        TMailField field = mfServer;
        int row = 7;
        const QString text = MailAddressCheck(c.sender, c.reply, c.recipients, field, row);
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(text.isEmpty(), c.field == mfNone) << text.toStdString();
    }
}

TEST(MailDlg, OkRefusesAnAddressNoMailCanCarry)
{
    TestEnvironment env;
    TMailDialog dlg;
    TMailData m = sample();
    m.Recipients = "anna@example.org,Ben";
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        click(d, "OKBtn");
        EXPECT_TRUE(d.isVisible());
        // The refusal selects the offending entry: "Ben" is the second recipient, hence row 1.
        EXPECT_EQ(child<QListWidget>(d, "lbRecipients")->currentRow(), 1);
        child<QListWidget>(d, "lbRecipients")->item(1)->setText("ben@example.org");
        child<QComboBox>(d, "cbReply")->setCurrentText("Backup Admin");  // a name is taken
        child<QComboBox>(d, "cbSender")->setCurrentText("Launchet");
        click(d, "OKBtn");
    });
    seam.Answer(mrOk);  // the error box
    ASSERT_TRUE(dlg.Execute(QString(), false, m));
    // The mail dialog is entry 0 and the error box entry 1. A third would mean that the corrected
    // list was refused as well.
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[1].Text, "To: \"Ben\" is not a mail address.");
    EXPECT_EQ(m.Recipients, "anna@example.org,ben@example.org");
    EXPECT_EQ(m.ReplyTo, "Backup Admin");
}

TEST(MailDlg, RecipientsWithCommasInTheirNamesAreKeptWholeOrRefused)
{
    // A name with a comma between double quotes is kept whole through the
    // stored list and comes back as it was; one whose comma would cut it
    // when the list is read is refused at OK, saying why.
    TestEnvironment env;
    TMailDialog dlg;
    TMailData m = sample();
    m.Recipients = "anna@example.org";
    const QString doe = "\"Doe, John\" <john@example.org>";
    const QString quotes = "\"Say \\\"hi\\\", you\" <hi@example.org>";
    // The quoted name holds an @ before its comma, which is what separates it from the two
    // accepted entries above.
    const QString cut = "\"x@y, z\" <john@example.org>";
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        auto *list = child<QListWidget>(d, "lbRecipients");
        list->addItem(doe);
        list->addItem(quotes);
        list->addItem(cut);
        click(d, "OKBtn");
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(list->currentRow(), 3);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete list->takeItem(3);
        click(d, "OKBtn");
    });
    seam.Answer(mrOk);  // the error box
    ASSERT_TRUE(dlg.Execute(QString(), false, m));
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_FALSE(seam.Shown()[1].Text.isEmpty());
    EXPECT_TRUE(seam.Shown()[1].Text.contains(cut)) << seam.Shown()[1].Text.toStdString();
    // Reading the stored text back must give three entries, although it contains more commas than
    // the two that separate them.
    EXPECT_EQ(RecipientList(m.Recipients), (QStringList{"anna@example.org", doe, quotes}));
    // Shown again, the list holds the same three entries.
    TDialogSeam again;
    again.Act([&](TKarvelDialog &d) {
        auto *list = child<QListWidget>(d, "lbRecipients");
        // Stops the steps here if the list is shorter, since item() would return null for a
        // missing row.
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(1)->text(), doe);
        EXPECT_EQ(list->item(2)->text(), quotes);
        click(d, "CancelBtn");
    });
    EXPECT_FALSE(dlg.Execute(QString(), false, m));
}

TEST(MailDlg, HistoriesAreWrittenAtOkNeverWhenTheDialogGoes)
{
    TestEnvironment env;
    const QString ini = env.writeFile("Karvel.ini", "[MailTo]\nAddress0=old@example.org\n");
    // Held by pointer so that the test can destroy the dialog at a chosen moment, after the file
    // is gone.
    auto dlg = std::make_unique<TMailDialog>();
    dlg->LoadFromIni(ini);
    TMailData m = sample();
    TDialogSeam seam;
    // Cancel writes nothing.
    seam.Act([](TKarvelDialog &d) { click(d, "CancelBtn"); });
    ASSERT_FALSE(dlg->Execute(QString(), false, m));
    EXPECT_EQ(platform::TMemIniFile(ini).ReadString("MailTo", "Address1", ""), "");
    seam.Act([](TKarvelDialog &d) { click(d, "OKBtn"); });
    ASSERT_TRUE(dlg->Execute(QString(), false, m));
    EXPECT_EQ(platform::TMemIniFile(ini).ReadString("MailTo", "Address0", ""), "Backup Robot");
    // The file removed meanwhile (another program's cleanup) stays gone.
    ASSERT_TRUE(QFile::remove(ini));
    // If the destructor saved the histories, it would create the file again, and the next check
    // would find it.
    dlg.reset();
    EXPECT_FALSE(QFileInfo::exists(ini));
}
