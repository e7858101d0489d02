// The error mail of an unattended run against the loopback SMTP server:
// envelope, From/Sender/Reply-To, subject and body; no mail without errors
// or when the mail is off; the count text of the first line.

#include "launchet/ErrorMail.h"

#include "foundation/ProgInfo.h"
#include "launchet/LaunchetRun.h"
#include "launchet/RunLog.h"
#include "mail/Mailer.h"
#include "mail/tests/SmtpFixture.h"
#include "platform/LogonProcess.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "foundation/IniFileUtils.h"
#include "ui/DialogSeam.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace launchet;
using mailtest::SmtpServer;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// Returns the header block with folded lines joined, so that a plain contains() finds a header
// however it was wrapped. The message must have the blank line that ends its headers.
QByteArray head(const QByteArray &m)
{
    // The added 2 keeps the line break of the last header and leaves out the blank line after it.
    QByteArray h = m.left(m.indexOf("\r\n\r\n") + 2);
    // A line break followed by a blank or tab continues a header: "Subject: a\r\n b" becomes
    // "Subject: a b".
    return h.replace("\r\n ", " ").replace("\r\n\t", " ");
}

QByteArray body(const QByteArray &m)
{
    // Skips the four bytes of the two line breaks, so the result starts with the first body line,
    // still with CRLF ends.
    return m.mid(m.indexOf("\r\n\r\n") + 4);
}

// Complete, enabled mail settings for the loopback server. Tests that start the server later pass
// 0 and write the real port into the settings file afterwards.
TMailData mailData(int port)
{
    TMailData d = DefaultMailData();
    d.SMTP = QStringLiteral("127.0.0.1");
    d.Port = port;
    d.Username = mailtest::User;
    d.Password = mailtest::Password;
    // A name without an address, so the From address has to come from ReplyTo.
    d.Sender = QStringLiteral("Backup Robot");
    d.ReplyTo = QStringLiteral("robot@example.org");
    d.Recipients = QStringLiteral("anna@example.org, ben@example.org");
    // The non-ASCII letter forces the subject into an encoded word.
    d.Subject = QStringLiteral("Nightly errors \u00e4");
    d.Enabled = true;
    return d;
}

// A program folder with the stand-in and a settings file whose one group
// "Daily" runs it.
struct MailWorld
{
    // The settings file is written here, before a test has its server, because the server's folder
    // lies inside this object's env.
    explicit MailWorld(const TMailData &mail)
    {
        const QString prog = env.path(QStringLiteral("bin"));
        QDir().mkpath(prog);
        // Replaces the program folder for the whole process until the destructor resets it, so two
        // of these objects must not overlap.
        SetProgramDirForTests(prog, QStringLiteral("Launchet"));
        testsupport::installStandin(prog);
        // The slash at the end matters: tests append the file name directly, and run() hands the
        // same text to /ini:.
        conf = env.path(QStringLiteral("conf")) + QLatin1Char('/');
        QDir().mkpath(conf);
        TLaunchetSettings s;
        auto g = std::make_unique<TTaskProperties>(QStringLiteral("Daily"));
        // The group runs under the account that runs the test.
        g->User = platform::currentLogonIdentity().loginName;
        g->AddTask(env.writeFile(QStringLiteral("Jobs/Docs.buj"), "x"), true);
        // Ownership of the group moves into the settings; g is null from here on.
        s.Groups.Add(std::move(g));
        s.MailData = mail;
        WriteSettingsFile(conf + QStringLiteral("Launchet.ini"), s, {QStringLiteral("Launchet"), QStringLiteral("6")});
    }
    // Without the reset, later tests in the process would go on using the program folder of this
    // one. env is destroyed after this body has run.
    ~MailWorld() { ResetProgramDirForTests(); }

    // Performs one unattended run. The hooks and the timeout are set between Init and CheckForce,
    // because CheckForce carries out the groups and sends the mail before it returns.
    void run(const QStringList &args, TLaunchetRun &r)
    {
        r.Init(args + QStringList{QStringLiteral("/force"), QStringLiteral("/ini:") + conf});
        // An empty pause, so retries on the log file cost the test no waiting time.
        r.LogRetryPause = [] {};
        r.IsBatch = [] { return false; };
        r.Mailer->ConnectTimeoutMs = 10000;
        r.CheckForce();
    }

    // Declared before conf and used by the constructor body for the program folder, the settings
    // and the job file.
    TestEnvironment env;
    QString conf;
};

} // namespace

TEST(ErrorMail, FirstLineCountsTheErrors)
{
    // The count picks the word: 1 takes "error", 3 takes "errors".
    EXPECT_EQ(ErrorMailFirstLine(1), QStringLiteral("Launchet error report1 error:"));
    EXPECT_EQ(ErrorMailFirstLine(3), QStringLiteral("Launchet error report3 errors:"));
}

TEST(ErrorMail, SenderNameOrAddress)
{
    TestEnvironment env;
    mail::TmMailer m;
    // No server is running here: the test looks at the fields PrepareErrorMail fills in, so the
    // port is of no account.
    TMailData d = mailData(25);
    PrepareErrorMail(m, d, 2, {QStringLiteral("line")}, QStringLiteral("Launchet (Version 6.0.0)"));
    // The name comes from Sender and the address from ReplyTo, since Sender holds no address.
    EXPECT_EQ(m.From, (mail::TMailAddress{QStringLiteral("Backup Robot"), QStringLiteral("robot@example.org")}));
    EXPECT_EQ(m.HeloName, QStringLiteral("Karvel"));
    EXPECT_EQ(m.ContentType, mail::ctUtf8);
    // The body is the count line, an empty line and then the log lines.
    EXPECT_EQ(m.Body, (QStringList{QStringLiteral("Launchet error report2 errors:"), QString(), QStringLiteral("line")}));
    // Now Sender is an address: it wins over the reply address, which is still set, and the name
    // falls back to "Launchet".
    d.Sender = QStringLiteral("backup@example.org");
    d.Subject.clear();
    // The same mailer is filled a second time, so values of the first call must be replaced.
    // Recipients that were added to the old ones would give 4 below instead of 2.
    PrepareErrorMail(m, d, 2, {}, QString());
    EXPECT_EQ(m.From, (mail::TMailAddress{QStringLiteral("Launchet"), QStringLiteral("backup@example.org")}));
    EXPECT_EQ(m.Subject, QStringLiteral("Launchet error report"));
    EXPECT_EQ(m.Recipients.size(), 2);
}

TEST(ErrorMail, RunWithErrorsMailsTheLog)
{
    // Port 0 is a placeholder until the server below has picked its port.
    MailWorld w(mailData(0));
    SmtpServer server(w.env.path(QStringLiteral("server")));
    ASSERT_GT(server.port(), 0);
    // The settings file is read by the run; give it the server's port.
    {
        TLaunchetSettings s;
        // Reading the file first keeps the group and the other mail settings; only the port is
        // changed before it is written back.
        ReadSettings(w.conf + QStringLiteral("Launchet.ini"), s, true);
        s.MailData.Port = server.port();
        WriteSettingsFile(w.conf + QStringLiteral("Launchet.ini"), s, {QStringLiteral("Launchet"), QStringLiteral("6")});
    }
    TLaunchetRun run;
    // "Daily" exists and runs, "Monthly" is not in the settings: that makes the one error which
    // triggers the mail.
    w.run({QStringLiteral("Daily"), QStringLiteral("Monthly")}, run);
    EXPECT_EQ(run.ErrCount, 1);
    ASSERT_EQ(server.messageCount(), 1);
    // The envelope lists the sender first and the recipients after it, in their configured order.
    EXPECT_EQ(server.envelope(1), (QStringList{QStringLiteral("robot@example.org"), QStringLiteral("anna@example.org"),
                                               QStringLiteral("ben@example.org")}));
    EXPECT_TRUE(server.events().contains(QStringLiteral("ehlo Karvel")));
    const QByteArray msg = server.message(1);
    // The header check works on the server's parsed form of the message, the checks below on the
    // raw bytes.
    EXPECT_EQ(mailtest::MailHeaderFaults(server.readMessage(1)), QStringList()) << msg.toStdString();
    const QByteArray h = head(msg);
    EXPECT_TRUE(h.contains("From: Backup Robot <robot@example.org>")) << h.toStdString();
    EXPECT_TRUE(h.contains("Sender: robot@example.org")) << h.toStdString();
    EXPECT_TRUE(h.contains("Reply-To: robot@example.org")) << h.toStdString();
    // In this encoding a blank becomes "_" and the letter a-umlaut its two UTF-8 bytes, "=C3=A4".
    EXPECT_TRUE(h.contains("Subject: =?UTF-8?Q?Nightly_errors_=C3=A4?=")) << h.toStdString();
    EXPECT_TRUE(h.contains("text/plain; charset=utf-8")) << h.toStdString();
    EXPECT_TRUE(h.contains(("User-Agent: " + run.ProgVersName).toUtf8())) << h.toStdString();
    const QByteArray b = body(msg);
    QByteArray expected = "Launchet error report1 error:\r\n\r\n";
    // The expected text is built from the run's own log, so the mail has to carry each line in
    // order, with CRLF ends.
    for (const QString &line : run.LogList)
        expected += line.toUtf8() + "\r\n";
    EXPECT_TRUE(b.startsWith(expected)) << b.toStdString();
    // Needed beside the comparison above, which would also hold for an empty log.
    EXPECT_TRUE(b.contains("  *** Unknown group: Monthly")) << b.toStdString();
}

TEST(ErrorMail, RecipientsWithCommasAndQuotesInTheirNamesArriveWhole)
{
    // What the dialog takes is stored joined with "," and read back by the
    // unattended run: each recipient arrives whole, and a sender that is
    // only a name takes the first recipient's address.
    const QStringList recipients = {QStringLiteral("\"Doe, John\" <john@example.org>"),
                                    QStringLiteral("\"Say \\\"hi\\\", \u00e4\" <hi@example.org>"),
                                    QStringLiteral("anna@example.org"),
                                    // A quote left open in each: two recipients, never one.
                                    QStringLiteral("Pat \"O'Neil <p@example.org>"),
                                    QStringLiteral("Ann \"Q <q@example.org>"),
                                    // Quoted text is literal, also when it looks like an encoded word.
                                    QStringLiteral("\"=?utf-8?b?w6Q=?=\" <e@example.org>")};
    TMailData d = mailData(0);
    d.Sender = QStringLiteral("Launchet");
    // With no reply address and an account name that is no address, the first recipient is what
    // remains for From.
    d.ReplyTo.clear();
    d.Recipients = RecipientText(recipients);
    MailWorld w(d);
    SmtpServer server(w.env.path(QStringLiteral("server")));
    ASSERT_GT(server.port(), 0);
    {
        TLaunchetSettings s;
        ReadSettings(w.conf + QStringLiteral("Launchet.ini"), s, true);
        // Compares after the trip through the settings file, so quotes, backslashes and commas
        // must survive the ini format as well as the joining.
        EXPECT_EQ(RecipientList(s.MailData.Recipients), recipients);
        s.MailData.Port = server.port();
        WriteSettingsFile(w.conf + QStringLiteral("Launchet.ini"), s, {QStringLiteral("Launchet"), QStringLiteral("6")});
    }
    TLaunchetRun run;
    // The unknown group is enough: its error is what makes the run send a mail.
    w.run({QStringLiteral("Monthly")}, run);
    EXPECT_EQ(run.ErrCount, 1) << run.LogList.join(u'\n').toStdString();
    ASSERT_EQ(server.messageCount(), 1);
    // John appears twice: first as the sender taken from the first recipient, then as a recipient
    // himself.
    EXPECT_EQ(server.envelope(1), (QStringList{QStringLiteral("john@example.org"), QStringLiteral("john@example.org"),
                                               QStringLiteral("hi@example.org"), QStringLiteral("anna@example.org"),
                                               QStringLiteral("p@example.org"), QStringLiteral("q@example.org"),
                                               QStringLiteral("e@example.org")}));
    const QJsonObject mail = server.readMessage(1);
    EXPECT_EQ(mailtest::MailHeaderFaults(mail), QStringList()) << server.message(1).toStdString();
    QStringList names;
    // The names are read from the parsed To header, so they show what a receiving program would
    // display, not how they were quoted in transit.
    for (const QJsonValue &box : mail.value(QStringLiteral("To")).toArray())
        names << box.toObject().value(QStringLiteral("name")).toString();
    // Anna has no name and gives an empty one. The unclosed quotes of Pat and Ann are gone, and
    // the text that looks like an encoded word arrives undecoded.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Doe, John"), QStringLiteral("Say \"hi\", \u00e4"), QString(),
                                  QStringLiteral("Pat O'Neil"), QStringLiteral("Ann Q"), QStringLiteral("=?utf-8?b?w6Q=?=")}));
}

// Each row pairs a stored text with the list it must give: commas inside quotes do not split, and
// empty pieces such as those after the trailing ",," are dropped.
TEST(ErrorMail, StoredRecipientListsReadAsBefore)
{
    const struct
    {
        QString text;
        QStringList list;
    } cases[] = {
        {"", {}},
        {"anna@example.org", {"anna@example.org"}},
        {"anna@example.org, ben@example.org,,", {"anna@example.org", "ben@example.org"}},
        {"\"Doe, John\" <john@example.org>,b@example.org", {"\"Doe, John\" <john@example.org>", "b@example.org"}},
        {"\"a \\\", b\" <a@example.org>,c@example.org", {"\"a \\\", b\" <a@example.org>", "c@example.org"}},
        // A quote never closed is an ordinary character, as it always was.
        {"Jo\"hn <j@example.org>,b@example.org", {"Jo\"hn <j@example.org>", "b@example.org"}},
        // A piece with its address is complete, a stray quote or not.
        {"Pat \"O'Neil <p@example.org>,Ann \"Q <q@example.org>",
         {"Pat \"O'Neil <p@example.org>", "Ann \"Q <q@example.org>"}},
        {"\"a, b, c\" <x@example.org>,d@example.org", {"\"a, b, c\" <x@example.org>", "d@example.org"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RecipientList(c.text), c.list);
        // The round trip starts from the list, because the text may change: the row with ", " and
        // ",," need not be rebuilt with the same blanks and commas.
        EXPECT_EQ(RecipientList(RecipientText(c.list)), c.list);
    }
}

TEST(ErrorMail, NoMailWithoutErrorsOrWhenOff)
{
    // The mail is switched on in these settings, despite the variable's name; it is switched off
    // further down for the second run.
    TMailData off = mailData(0);
    MailWorld w(off);
    SmtpServer server(w.env.path(QStringLiteral("server")));
    ASSERT_GT(server.port(), 0);
    const QString ini = w.conf + QStringLiteral("Launchet.ini");
    {
        TLaunchetSettings s;
        ReadSettings(ini, s, true);
        s.MailData.Port = server.port();
        WriteSettingsFile(ini, s, {QStringLiteral("Launchet"), QStringLiteral("6")});
    }
    TLaunchetRun ok;
    // A run without errors while the mail is on: the missing error alone must hold the mail back.
    w.run({QStringLiteral("Daily")}, ok);
    EXPECT_EQ(ok.ErrCount, 0);
    EXPECT_EQ(server.messageCount(), 0);
    {
        TLaunchetSettings s;
        ReadSettings(ini, s, true);
        // The reverse case: the next run does have an error, and the switch alone must hold the
        // mail back.
        s.MailData.Enabled = false;
        WriteSettingsFile(ini, s, {QStringLiteral("Launchet"), QStringLiteral("6")});
    }
    TLaunchetRun failed;
    w.run({QStringLiteral("Monthly")}, failed);
    EXPECT_EQ(failed.ErrCount, 1);
    // The server has lived through both runs, so 0 covers the two together.
    EXPECT_EQ(server.messageCount(), 0);
}

TEST(ErrorMail, ArrivesWellFormedWithEverySenderAndReplyAddressTheDialogTakes)
{
    // Every combination the mail settings dialog accepts goes out: the From
    // address is the sender when that is one, else the reply address, the
    // account or the first recipient, whichever first is an address.
    TestEnvironment env;
    SmtpServer server(env.path(QStringLiteral("server")));
    ASSERT_GT(server.port(), 0);
    struct Case
    {
        const char *what;
        QString sender;
        QString reply;
        QString account;  // empty: mailtest::User, which is no address
        QString from;
        QString fromName;
    } cases[] = {
        {"default sender with a reply address", QString::fromLatin1(LaunchetName), QStringLiteral("admin@example.org"),
         {}, QStringLiteral("admin@example.org"), QStringLiteral("Launchet")},
        {"sender address, no reply address", QStringLiteral("backup@example.org"), QString(), {},
         QStringLiteral("backup@example.org"), QStringLiteral("Launchet")},
        {"sender address and reply address", QStringLiteral("backup@example.org"), QStringLiteral("admin@example.org"),
         {}, QStringLiteral("backup@example.org"), QStringLiteral("Launchet")},
        {"default sender without any address: the first recipient", QString::fromLatin1(LaunchetName), QString(), {},
         QStringLiteral("anna@example.org"), QStringLiteral("Launchet")},
        {"default sender without any address: the account", QString::fromLatin1(LaunchetName), QString(),
         QStringLiteral("account@example.org"), QStringLiteral("account@example.org"), QStringLiteral("Launchet")},
        {"a name as reply address, sender address", QStringLiteral("backup@example.org"),
         QStringLiteral("Backup Admin"), {}, QStringLiteral("backup@example.org"), QStringLiteral("Launchet")},
        {"a name as reply address, sender name", QStringLiteral("Nightly"), QStringLiteral("Backup Admin"), {},
         QStringLiteral("anna@example.org"), QStringLiteral("Nightly")},
    };
    // The server keeps the mails of earlier rows, so this count is also the number under which the
    // newest one is read.
    int delivered = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mail::TmMailer m;
        // Fresh data for each row, so that an account or reply address of one row cannot reach the
        // next.
        TMailData d = mailData(server.port());
        d.Sender = c.sender;
        d.ReplyTo = c.reply;
        // A row without an account keeps the user and password from mailData and logs on with
        // them.
        if (!c.account.isEmpty()) {
            // An address as account name: this server knows no such user,
            // so the mail goes without logging on.
            d.Username = c.account;
            d.Password.clear();
        }
        d.Subject.clear();  // the default subject
        d.Recipients = QStringLiteral("anna@example.org,ben@example.org");
        // Calls the sending function directly, without a run. The empty last argument is the
        // program text for the User-Agent header.
        const bool sent = SendErrorMail(m, d, 1, {QStringLiteral("  *** Unknown group: Monthly")}, QString());
        ASSERT_TRUE(sent) << ErrorMailFailureText(m).toStdString();
        // gtest evaluates each argument once, so the increment inside the macro is sound; the rest
        // of the row relies on it.
        ASSERT_EQ(server.messageCount(), ++delivered);
        const QJsonObject mail = server.readMessage(delivered);
        EXPECT_EQ(mailtest::MailHeaderFaults(mail), QStringList()) << server.message(delivered).toStdString();
        EXPECT_EQ(mailtest::MailAddresses(mail, "From"), QStringList{c.from});
        EXPECT_EQ(mail.value(QStringLiteral("From")).toArray().first().toObject().value(QStringLiteral("name")).toString(),
                  c.fromName);
        EXPECT_EQ(mailtest::MailAddresses(mail, "To"),
                  (QStringList{QStringLiteral("anna@example.org"), QStringLiteral("ben@example.org")}));
        EXPECT_EQ(mail.value(QStringLiteral("Subject")).toArray().first().toString(),
                  QStringLiteral("Launchet error report"));
        // "Backup Admin" holds no "@", so the mail must go out without a Reply-To header instead
        // of with a broken one.
        EXPECT_EQ(mailtest::MailAddresses(mail, "Reply-To"),
                  c.reply.contains(u'@') ? QStringList{c.reply} : QStringList());
        // An empty User-Agent is left out rather than written empty.
        EXPECT_FALSE(mail.value(QStringLiteral("headers")).toArray().contains(QStringLiteral("User-Agent")));
        // The parsed body has plain "\n" line ends, unlike the raw message with its CRLF.
        EXPECT_TRUE(mail.value(QStringLiteral("body")).toString().startsWith(
            QStringLiteral("Launchet error report1 error:\n\n  *** Unknown group: Monthly")))
            << mail.value(QStringLiteral("body")).toString().toStdString();
        // The envelope sender has to be the same address as the From header.
        EXPECT_EQ(server.envelope(delivered).first(), c.from);
    }
    // One connection for each mail: a hidden second attempt would raise the count.
    EXPECT_EQ(server.events().count(QStringLiteral("connect")), delivered);
}

TEST(ErrorMail, RunWithOnlyServerAndRecipientsSendsAndAFailedMailIsAnError)
{
    // [Mail] as the dialog leaves it with nothing but the server, the port,
    // one recipient and the switch: the sender stays at its default
    // "Launchet", there is no reply address and no account.
    MailWorld w(mailData(0));
    SmtpServer server(w.env.path(QStringLiteral("server")));
    ASSERT_GT(server.port(), 0);
    const QString ini = w.conf + QStringLiteral("Launchet.ini");
    {
        TUnicodeIniFile file = TUnicodeIniFile::CreateForWrite(ini, false);
        // Removes everything the constructor stored for the mail, so the sender, reply address and
        // account fall back to their defaults.
        file.EraseSection(QStringLiteral("Mail"));
        file.WriteString(QStringLiteral("Mail"), QStringLiteral("SMTP"), QStringLiteral("127.0.0.1"));
        file.WriteInteger(QStringLiteral("Mail"), QStringLiteral("Port"), server.port());
        file.WriteString(QStringLiteral("Mail"), QStringLiteral("Recipients"), QStringLiteral("anna@example.org"));
        file.WriteBool(QStringLiteral("Mail"), QStringLiteral("Enabled"), true);
        file.Save();
    }
    QString stderrText;
    // Collects what the runs write to standard error. The callback refers to the local string, so
    // it is taken out again at the end of the test.
    SetUnattendedStdErr([&stderrText](const QString &t) { stderrText += t; });
    {
        TLaunchetRun run;
        // The switch /logmode:1 is passed so that the run writes its log file, which the second
        // run's check reads.
        w.run({QStringLiteral("/logmode:1"), QStringLiteral("Monthly")}, run);
        EXPECT_EQ(run.MailData.Sender, QStringLiteral("Launchet"));
        EXPECT_EQ(run.ErrCount, 1);
        ASSERT_EQ(server.messageCount(), 1);
        const QJsonObject mail = server.readMessage(1);
        EXPECT_EQ(mailtest::MailHeaderFaults(mail), QStringList()) << server.message(1).toStdString();
        // With "Launchet" as sender and neither reply address nor account, the recipient's address
        // also serves as the sender.
        EXPECT_EQ(mailtest::MailAddresses(mail, "From"), QStringList{QStringLiteral("anna@example.org")});
        EXPECT_EQ(server.envelope(1), (QStringList{QStringLiteral("anna@example.org"), QStringLiteral("anna@example.org")}));
        // A delivered mail leaves standard error empty, although the run itself had an error.
        EXPECT_TRUE(stderrText.isEmpty()) << stderrText.toStdString();
    }
    // The same run with a recipient the server refuses: the mail cannot go,
    // and the run says so in its log (the file too) and on standard error.
    {
        TUnicodeIniFile file = TUnicodeIniFile::CreateForWrite(ini, false);
        // Just this key changes; server, port and switch stay as written above, so the refusal is
        // the one difference from the first run.
        file.WriteString(QStringLiteral("Mail"), QStringLiteral("Recipients"), QStringLiteral("bad@example.org"));
        file.Save();
    }
    TLaunchetRun run;
    w.run({QStringLiteral("/logmode:1"), QStringLiteral("Monthly")}, run);
    // Still the one mail of the first run: the server was not restarted in between.
    EXPECT_EQ(server.messageCount(), 1);
    // The unknown group is the first error, the failed mail the second.
    EXPECT_EQ(run.ErrCount, 2);
    EXPECT_EQ(run.ExitStatus(), 1);
    // The mail is sent after the groups have been dealt with, so its failure is the last line of
    // the log.
    const QString line = run.LogList.last();
    // The comparison stops before the port, which differs from run to run.
    EXPECT_TRUE(line.startsWith(QStringLiteral("  *** Error during mail delivery (SMTP: 127.0.0.1:"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Could not deliver mail to bad@example.org!"))) << line.toStdString();
    EXPECT_TRUE(stderrText.contains(QStringLiteral("Launchet\nError during mail delivery"))) << stderrText.toStdString();
    const QString logFile = QString::fromLocal8Bit(readFile(run.LogName));
    // The failure arises after the group's error was logged, yet it has to reach the file too, as
    // a complete line with its CRLF.
    EXPECT_TRUE(logFile.contains(line + QStringLiteral("\r\n"))) << logFile.toStdString();
    SetUnattendedStdErr(nullptr);
}
