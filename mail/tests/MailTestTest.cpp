/*
 * Sends the test mail that tries out a set of mail settings and shows the outcome in a dialog,
 * checking both. The TestMail cases take their input from settings(), mostly send through
 * SendTestMail to an SmtpServer on the local host, and compare the returned result with what that
 * server recorded. The MailTestDialog cases queue their steps on a TDialogSeam first and then call
 * ShowMailTestDialog, so the steps must stand in the order in which the dialogs appear. Two of
 * them belong together: one starts this program again to run the other on a screen of a given size
 * and reads what it prints.
 */
#include "mail/MailTest.h"
#include "mail/MailTestDialog.h"

#include "SmtpFixture.h"
#include "foundation/BuConsts.h"
#include "foundation/ProgInfo.h"
#include "platform/PasswordBytes.h"
#include "product/KvUtils.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <cstdio>
#include <gtest/gtest.h>

using namespace mail;
using namespace mailtest;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// Answering false here takes the mailer down the path for an absent TLS layer on a machine that
// has one. FailureTexts needs it for its last case.
class NoTlsMailer : public TmMailer
{
protected:
    bool TlsAvailable() const override { return false; }
};

// SecureMode is left at its default, which suits the plain test server. The tests change single
// fields of the returned copy, so a new default here reaches every test that sends with it.
TTestMailSettings settings(int port)
{
    TTestMailSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.User = User;
    // The settings carry the password as bytes, not as text, so the conversion to UTF-8 is made
    // here by the caller.
    s.Password = Password.toUtf8();
    s.Sender = QStringLiteral("backup@example.org");
    s.ReplyTo = QStringLiteral("admin@example.org");
    // The second one is unticked in the dialog: the test goes to it as well.
    s.Recipients = {QStringLiteral("anna@example.org"), QStringLiteral("ben@example.org")};
    return s;
}

// The header block of a received message, unfolded.
QByteArray head(const QByteArray &m)
{
    // Adding 2 keeps the line end of the last header but not the blank line. In a message without
    // a blank line indexOf gives -1, so left(1) keeps one byte at most and the header checks fail.
    QByteArray h = m.left(m.indexOf("\r\n\r\n") + 2);
    // A long header may be folded, with its next line starting with a space or a tab. Without
    // joining the pieces, contains() would miss a text that happens to run across a fold.
    return h.replace("\r\n ", " ").replace("\r\n\t", " ");
}

} // namespace

TEST(TestMail, GoesToEveryAddressWithItsTexts)
{
    TestEnvironment env;
    // These globals must be set before the mail is built, because the body takes its program name
    // and version from them. The subject, the sender name and the HELO name do not follow them:
    // they stay "Karvel" although InternalName is "Mailkeep" here.
    ProgVersionInfo.InternalName = QStringLiteral("Mailkeep");
    ProgVersionInfo.Comments = QStringLiteral("Version 4.8");
    SmtpServer server(env.path(QStringLiteral("server")));
    TmMailer m;
    const TTestMailResult r = SendTestMail(m, settings(server.port()));
    // Stops the test on failure, since the checks below need a delivered message and would only
    // add noise.
    ASSERT_TRUE(r.Ok) << r.Message.toStdString();
    EXPECT_EQ(r.DlgType, mtInformation);
    EXPECT_EQ(r.Message, QStringLiteral("Mail notifications were sent to:\r\nanna@example.org, ben@example.org"));
    ASSERT_EQ(server.messageCount(), 1);
    // The envelope lists the sender first and then the receivers in the order of the settings.
    // Both arrive in one message, not one message each.
    EXPECT_EQ(server.envelope(1), (QStringList{QStringLiteral("backup@example.org"), QStringLiteral("anna@example.org"),
                                               QStringLiteral("ben@example.org")}));
    EXPECT_TRUE(server.events().contains(QStringLiteral("ehlo Karvel")));
    EXPECT_TRUE(server.events().contains(QStringLiteral("auth CRAM-MD5 ok mailuser")));
    const QByteArray msg = server.message(1);
    const QByteArray h = head(msg);
    EXPECT_TRUE(h.contains("Subject: Karvel: Mail delivery test on ")) << h.toStdString();
    EXPECT_TRUE(h.contains("From: Karvel <backup@example.org>")) << h.toStdString();
    EXPECT_TRUE(h.contains("Sender: backup@example.org")) << h.toStdString();
    EXPECT_TRUE(h.contains("Reply-To: admin@example.org")) << h.toStdString();
    EXPECT_TRUE(h.contains(("User-Agent: " + GetProgNameVersion(3)).toUtf8())) << h.toStdString();
    // Including the blank line in the pattern ties the text to the very start of the body.
    EXPECT_TRUE(msg.contains("\r\n\r\nThis is a test mail from Mailkeep (Version 4.8)")) << msg.toStdString();
    // The log of the test lies in the log folder and is switched off again.
    EXPECT_EQ(r.LogFile, GetLogDir() + QStringLiteral("KvSmtp.log"));
    EXPECT_TRUE(readFile(r.LogFile).contains("> RCPT TO:<ben@example.org>"));
    const qint64 size = QFileInfo(r.LogFile).size();
    // The same mailer sends again, this time without SendTestMail around it. If the log were still
    // switched on, the file would grow, so the size has to be taken before this call and read
    // through a new QFileInfo after it.
    m.Send();
    EXPECT_EQ(QFileInfo(r.LogFile).size(), size);
}

TEST(TestMail, AStoredPasswordThatIsNoUtf8LogsIn)
{
    // The dialog passes the password's stored bytes; another program may
    // have stored them in its own code page.
    TestEnvironment env;
    ServerOptions o;
    // FC and DF do not form valid UTF-8, so a detour through ordinary text would change them.
    // CRAM-MD5 uses the password as the key of its digest, and a single changed byte makes the
    // login fail; the "ok" event below therefore proves that the bytes arrived unchanged.
    o.Password = platform::passwordFromBytes(QByteArray("Gr\xFC\xDF"));
    SmtpServer server(env.path(QStringLiteral("server")), o);
    TmMailer m;
    TTestMailSettings s = settings(server.port());
    s.Password = QByteArray("Gr\xFC\xDF");
    const TTestMailResult r = SendTestMail(m, s);
    EXPECT_TRUE(r.Ok) << r.Message.toStdString();
    EXPECT_TRUE(server.events().contains(QStringLiteral("auth CRAM-MD5 ok mailuser")));
    EXPECT_EQ(server.messageCount(), 1);
}

// Needs no server: PrepareTestMail fills the mailer without sending, so port 25 is never
// contacted. A sender without "@" cannot be an address, so it becomes the display name and the
// reply address takes its place as the From address.
TEST(TestMail, SenderWithoutAtSignIsTheDisplayName)
{
    TestEnvironment env;
    TmMailer m;
    TTestMailSettings s = settings(25);
    s.Sender = QStringLiteral("Backup Robot");
    // Passing the time in makes the subject exact. Month 3 and day 4 differ, so a swapped date
    // would show: 2026-03-04, not 2026-04-03.
    PrepareTestMail(m, s, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(m.From, (TMailAddress{QStringLiteral("Backup Robot"), QStringLiteral("admin@example.org")}));
    EXPECT_EQ(m.Subject, QStringLiteral("Karvel: Mail delivery test on 2026-03-04 05:06:07"));
    EXPECT_EQ(m.HeloName, QStringLiteral("Karvel"));
    EXPECT_TRUE(m.Attachments.AttachedFiles.isEmpty());
}

// Each case ends in a message whose first line names the server and whose further lines each give
// one reason. The expected lines come in three forms, told apart in the loop at the end.
TEST(TestMail, FailureTexts)
{
    TestEnvironment env;
    struct Case
    {
        const char *name;
        QStringList recipients;
        QByteArray password;
        bool noTls;
        QStringList lines;  // after the header line; "*" matches any text
    } cases[] = {
        {"refused recipient",
         {QStringLiteral("anna@example.org"), QStringLiteral("bad@example.org")},
         Password.toUtf8(),
         false,
         {QStringLiteral(" - Could not deliver mail to bad@example.org!"), QStringLiteral("*")}},
        {"wrong password", {QStringLiteral("anna@example.org")}, "wrong", false, {QStringLiteral("*535*")}},
        {"no TLS layer", {QStringLiteral("anna@example.org")}, Password.toUtf8(), true,
         {QStringLiteral(" - Error creating SSL session.")}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counting n up gives each case a server folder of its own, so events and messages of one
        // case cannot be counted in the next.
        SmtpServer server(env.path(QStringLiteral("server%1").arg(++n)));
        std::unique_ptr<TmMailer> m(c.noTls ? new NoTlsMailer : new TmMailer);
        TTestMailSettings s = settings(server.port());
        s.Recipients = c.recipients;
        s.Password = c.password;
        // NoTlsMailer fails only when TLS is asked for; in plain mode it would deliver the mail
        // and the case would prove nothing.
        if (c.noTls)
            s.SecureMode = stImplicit;
        const TTestMailResult r = SendTestMail(*m, s);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.DlgType, mtError);
        const QStringList lines = r.Message.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.value(0), QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(server.port()));
        // Must be an ASSERT: the loop below reads lines[i + 1] and would run past the end if a
        // reason line were absent.
        ASSERT_EQ(lines.size(), c.lines.size() + 1) << r.Message.toStdString();
        for (int i = 0; i < c.lines.size(); ++i) {
            const QString want = c.lines[i];
            // "*" accepts whatever reason follows the " - " prefix. A longer pattern such as
            // "*535*" also asks for the three characters after its first star, since mid(1, 3)
            // gives "535"; a code of another length would not work here. Anything else must match
            // exactly.
            if (want == QStringLiteral("*"))
                EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral(" - "))) << lines[i + 1].toStdString();
            else if (want.startsWith(u'*'))
                EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral(" - ")) && lines[i + 1].contains(want.mid(1, 3)))
                    << lines[i + 1].toStdString();
            else
                EXPECT_EQ(lines[i + 1], want);
        }
        // Holds for the refused recipient too: anna's address was good, but a test mail with one
        // refused receiver is delivered to nobody.
        EXPECT_EQ(server.messageCount(), 0);
    }
}

TEST(MailTestDialog, SizesItselfToTheMessage)
{
    // 110 % of 200 + 52 + 20; two lines of 16; 3 x 10 + 32 + 60 + 30.
    const TMailTestDialogSize s = MailTestDialogSize(200, 2, 16, 52, 10, 20, 60, 30);
    // The 10 % are added to the text width alone, before the fixed parts: 200 becomes 220, and 220
    // + 52 + 20 gives 292. Taken from the whole sum they would give about 299.
    EXPECT_EQ(s.ClientWidth, 292);
    EXPECT_EQ(s.TextHeight, 32);
    EXPECT_EQ(s.ClientHeight, 152);
}

TEST(MailTestDialog, ShowsTheMessageAndDeletesTheLogOnYes)
{
    TestEnvironment env;
    const QString log = env.writeFile(QStringLiteral("logs/KvSmtp.log"), "< 220 ready\n");
    TDialogSeam seam;
    // The click on btbDelLog opens the question while this step is still running, and the question
    // takes the next queued entry, the Answer. That is why Act and Answer alternate, and why btbOK
    // is clicked only after the question is done.
    seam.Act([](TKarvelDialog &d) {
            EXPECT_TRUE(d.findChild<QAbstractButton *>(QStringLiteral("btbShowLog"))->isVisibleTo(&d));
            EXPECT_TRUE(d.findChild<QLabel *>(QStringLiteral("imgIcon"))->isVisibleTo(&d));
            d.findChild<QAbstractButton *>(QStringLiteral("btbDelLog"))->click();
            d.findChild<QAbstractButton *>(QStringLiteral("btbOK"))->click();
        })
        .Answer(mrNo)
        .Act([](TKarvelDialog &d) {
            d.findChild<QAbstractButton *>(QStringLiteral("btbDelLog"))->click();
            d.findChild<QAbstractButton *>(QStringLiteral("btbOK"))->click();
        })
        .Answer(mrYes)
        .Click(QStringLiteral("btbDelLog"))  // the third run: nothing left to delete, no question
        ;
    EXPECT_TRUE(ShowMailTestDialog(QStringLiteral("Mail notifications were sent to:\r\na@x"), log, mtInformation));
    // Checked between the two runs: the answer No must have left the file in place, or the second
    // run would have nothing to delete.
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_TRUE(ShowMailTestDialog(QStringLiteral("Error"), log, mtError));
    EXPECT_FALSE(QFile::exists(log));
    // Two runs with one question each: the result dialogs are entries 0 and 2, the questions 1 and
    // 3.
    ASSERT_EQ(seam.Shown().size(), 4);
    EXPECT_EQ(seam.Shown()[0].Form, QStringLiteral("MailTestDialog"));
    EXPECT_EQ(seam.Shown()[0].Title, QStringLiteral("Mail delivery status"));
    // The message comes in with CR LF and is shown with LF alone; the line count in the label test
    // below builds on this.
    EXPECT_EQ(seam.Shown()[0].Text, QStringLiteral("Mail notifications were sent to:\na@x"));
    EXPECT_EQ(seam.Shown()[0].Kind, mtInformation);
    EXPECT_EQ(seam.Shown()[1].Text, QStringLiteral("Delete log file \"%1\"?").arg(log));
    EXPECT_EQ(seam.Shown()[2].Kind, mtError);
    // The global dialog object outlives its closing and keeps the path, even after the file has
    // been deleted.
    EXPECT_EQ(MailTestDialog->LogFile(), log);
}

TEST(MailTestDialog, CustomHasNoIconAndShowUsesTheViewer)
{
    TestEnvironment env;
    QString shownTitle, shownFile;
    // The lambda holds references to the two local strings, so it must be taken out again before
    // this test returns.
    SetMailLogViewer([&](QWidget *, const QString &title, const QString &file) {
        shownTitle = title;
        shownFile = file;
    });
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        EXPECT_FALSE(d.findChild<QLabel *>(QStringLiteral("imgIcon"))->isVisibleTo(&d));
        d.findChild<QAbstractButton *>(QStringLiteral("btbShowLog"))->click();
        d.findChild<QAbstractButton *>(QStringLiteral("btbOK"))->click();
    });
    ShowMailTestDialog(QStringLiteral("Note"), env.path(QStringLiteral("KvSmtp.log")), mtCustom);
    // Puts the built-in viewer back. The next test counts on that, as it expects the text dialog
    // to open.
    SetMailLogViewer(nullptr);
    EXPECT_EQ(shownTitle, QStringLiteral("Mail delivery status"));
    // The log file was never written in this test, so the path reaches the viewer whether or not
    // the file exists.
    EXPECT_EQ(shownFile, env.path(QStringLiteral("KvSmtp.log")));
    EXPECT_EQ(seam.Shown().size(), 1);
}

TEST(MailTestDialog, ShowOpensTheLogInTheTextViewer)
{
    TestEnvironment env;
    const QString log = env.writeFile(QStringLiteral("KvSmtp.log"), "< 220 ready\r\n> QUIT\r\n");
    TDialogSeam seam;
    // With no viewer set, the click on btbShowLog opens a second dialog inside this step. The
    // queued click on EndeBtn closes that one, and then btbOK closes the first.
    seam.Act([](TKarvelDialog &d) {
            d.findChild<QAbstractButton *>(QStringLiteral("btbShowLog"))->click();
            d.findChild<QAbstractButton *>(QStringLiteral("btbOK"))->click();
        })
        .Click(QStringLiteral("EndeBtn"));
    ShowMailTestDialog(QStringLiteral("Note"), log, mtInformation);
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[1].Form, QStringLiteral("ShowTextDialog"));
    EXPECT_TRUE(seam.Shown()[1].Title.startsWith(QStringLiteral("Mail delivery status")))
        << seam.Shown()[1].Title.toStdString();
    EXPECT_TRUE(seam.Shown()[1].Title.contains(log)) << seam.Shown()[1].Title.toStdString();
}

TEST(TestMail, ArrivesWellFormedWithAndWithoutSenderAndReplyAddress)
{
    TestEnvironment env;
    SmtpServer server(env.path(QStringLiteral("server")));
    ASSERT_GT(server.port(), 0);
    // An empty from marks a case that must be refused. With "Karvel" as sender the From address
    // can come only from the reply address; with neither there is no address to send from. In the
    // last case the line break would otherwise start a Bcc header of its own.
    struct Case
    {
        const char *what;
        QString sender;
        QString reply;
        QString from;        // the From address; empty: refused before sending
        QString senderHeader;
        QString replyHeader;
    } cases[] = {
        {"sender and reply address", QStringLiteral("backup@example.org"), QStringLiteral("admin@example.org"),
         QStringLiteral("backup@example.org"), QStringLiteral("backup@example.org"), QStringLiteral("admin@example.org")},
        {"sender address, no reply address", QStringLiteral("backup@example.org"), QString(),
         QStringLiteral("backup@example.org"), QStringLiteral("backup@example.org"), QString()},
        {"default sender name with reply address", QStringLiteral("Karvel"), QStringLiteral("admin@example.org"),
         QStringLiteral("admin@example.org"), QStringLiteral("admin@example.org"), QStringLiteral("admin@example.org")},
        {"default sender name, no reply address", QStringLiteral("Karvel"), QString(), QString(), QString(),
         QString()},
        {"reply address with a line break", QStringLiteral("backup@example.org"),
         QStringLiteral("admin@example.org\r\nBcc: evil@example.org"), QString(), QString(), QString()},
    };
    // Serves as the expected message count and as the number, counted from 1, of the newest
    // message. All cases share one server, so it may grow only when a mail really went out.
    int delivered = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TmMailer m;
        TTestMailSettings s = settings(server.port());
        s.Sender = c.sender;
        s.ReplyTo = c.reply;
        const TTestMailResult r = SendTestMail(m, s);
        if (c.from.isEmpty()) {
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.DlgType, mtError);
            // The header line and exactly one reason.
            EXPECT_EQ(r.Message.split(QStringLiteral("\r\n")).size(), 2) << r.Message.toStdString();
            EXPECT_EQ(server.messageCount(), delivered);
            continue;
        }
        ASSERT_TRUE(r.Ok) << r.Message.toStdString();
        ASSERT_EQ(server.messageCount(), ++delivered);
        const QJsonObject mail = server.readMessage(delivered);
        EXPECT_EQ(MailHeaderFaults(mail), QStringList()) << server.message(delivered).toStdString();
        EXPECT_EQ(MailAddresses(mail, "From"), QStringList{c.from});
        EXPECT_EQ(MailAddresses(mail, "To"), s.Recipients);
        EXPECT_TRUE(mail.value(QStringLiteral("Subject"))
                        .toArray()
                        .first()
                        .toString()
                        .startsWith(QStringLiteral("Karvel: Mail delivery test on ")));
        EXPECT_EQ(MailAddresses(mail, "Sender"), c.senderHeader.isEmpty() ? QStringList() : QStringList{c.senderHeader});
        EXPECT_EQ(MailAddresses(mail, "Reply-To"), c.replyHeader.isEmpty() ? QStringList() : QStringList{c.replyHeader});
        // The envelope sender has to follow the From header, also where that came from the reply
        // address.
        EXPECT_EQ(server.envelope(delivered).first(), c.from);
    }
    // What was refused never reached the server.
    EXPECT_EQ(server.events().count(QStringLiteral("connect")), delivered);
}

namespace {

// The success text of a test mail to these receivers.
QString successText(const QStringList &addresses)
{
    TmMailer m;
    for (const QString &a : addresses)
        m.Recipients.append({QString(), a});
    return TestMailSuccessText(m);
}

const QStringList Six = {QStringLiteral("anna.schneider@example.org"), QStringLiteral("ben.hoffmann@example.org"),
                         QStringLiteral("clara.weber@example.org"),    QStringLiteral("david.fischer@example.org"),
                         QStringLiteral("eva.kowalski@example.org"),   QStringLiteral("felix.wagner@example.org")};

} // namespace

TEST(MailTestDialog, LabelShowsEveryLineInsideTheWorkArea)
{
    TestEnvironment env;
    const QString longReason = QStringLiteral(
        "Failed sending data to the peer: the server closed the connection while the message was being "
        "transferred, after it had accepted the recipients and the DATA command (550 5.7.1 policy)");
    const QString texts[] = {
        // As the test mail gives them: the success and a failure with reasons.
        successText({QStringLiteral("anna@example.org"), QStringLiteral("ben@example.org")}),
        successText(Six.mid(0, 5)),
        successText(Six),
        QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:25)\r\n - Could not deliver mail to "
                       "bad@example.org!\r\n - ")
            + longReason,
        // Lines far wider than any work area: wrapped, none lost.
        QStringLiteral("Error during mail delivery (SMTP: smtp.example.org:465)\r\n - ") + longReason + u' '
            + longReason + QStringLiteral("\r\n - ") + longReason + u' ' + longReason,
    };
    // The screen these ran on, for the run at other sizes below.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The test below searches the output of its second run for exactly this form, such as "screen
    // 800x600", so both places must change together. Standard output is a pipe there and is
    // buffered; the flush brings the line out even if a later step ends the process early.
    std::printf("screen %dx%d\n", screen.width(), screen.height());
    std::fflush(stdout);
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        TDialogSeam seam;
        seam.Act([&text](TKarvelDialog &d) {
            const QLabel *label = d.findChild<QLabel *>(QStringLiteral("stInfo"));
            ASSERT_TRUE(label);
            EXPECT_TRUE(label->isVisible());
            const QRect work = d.screen()->availableGeometry();
            // frameGeometry includes the title bar and borders, which geometry would leave out.
            EXPECT_TRUE(work.contains(d.frameGeometry())) << d.frameGeometry().width() << " x "
                                                         << d.frameGeometry().height() << " in " << work.width();
            // The text as the label lays it out at its own width fits into
            // the label, every line of it, and the label into the window.
            const QFontMetrics fm(label->font());
            const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
            // Measures the text again with the label's own font, width and wrapping. The height of
            // 100000 is only a bound that no text reaches, so the result tells how much room all
            // lines need. Without the wrap flag a long line would count as one line, and a label
            // too low for it would pass.
            const QRect needed = fm.boundingRect(QRect(0, 0, label->width(), 100000), flags, label->text());
            EXPECT_LE(needed.height(), label->height()) << label->text().toStdString();
            EXPECT_LE(needed.width(), label->width());
            // A lower bound that does not depend on wrapping: a text with two line breaks needs at
            // least three font heights.
            EXPECT_GE(label->height(), int(label->text().count(u'\n') + 1) * fm.height());
            // A widget's own position is relative to its parent, which may be a panel inside the
            // dialog; mapTo gives it relative to the dialog itself.
            const QRect inWindow(label->mapTo(&d, QPoint(0, 0)), label->size());
            EXPECT_TRUE(d.rect().contains(inWindow));
            d.findChild<QAbstractButton *>(QStringLiteral("btbOK"))->click();
        });
        ShowMailTestDialog(text, env.path(QStringLiteral("KvSmtp.log")), mtError);
        ASSERT_EQ(seam.Shown().size(), 1);
    }
}

TEST(MailTestDialog, EveryRecipientShowsAtSmallScreens)
{
    // The window as laid out at 800 x 600 and 1024 x 768: the test above in
    // a run of this program on a screen of that size.
    TestEnvironment env;
    for (const QSize size : {QSize(800, 600), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        // The offscreen platform plugin reads its screens from this JSON file. Fixed DPI values
        // and a pixel ratio of 1 keep the layout independent of the machine that runs the test.
        const QString config = env.writeFile(
            QStringLiteral("screen-%1.json").arg(size.width()),
            QStringLiteral("{\"screens\": [{\"name\": \"s\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                           "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                .arg(size.width())
                .arg(size.height())
                .toUtf8());
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Starts from the full environment and replaces just the platform, because the second run
        // still needs the rest, such as library paths.
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        p.setProcessEnvironment(e);
        // Brings error output and test output together in one text, so that a failure of the inner
        // run shows its cause here.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MailTestDialog.LabelShowsEveryLineInsideTheWorkArea")});
        // Two minutes instead of Qt's default of 30 seconds.
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        // Proves that the configured screen was really used; the inner test would pass on a
        // different one as well.
        EXPECT_TRUE(out.contains(QStringLiteral("screen %1x%2").arg(size.width()).arg(size.height())))
            << out.toStdString();
        // A filter that matches nothing also ends with exit code 0, so after a renaming of the
        // inner test only this line would notice that nothing ran.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    }
}
