/*
 * Sends mails with TmMailer to a scripted SMTP server on the local host and checks both ends of
 * the conversation. A test first starts an SmtpServer, with ServerOptions saying how it behaves,
 * because the mailer needs its port; address() then fills in a minimal mail, the test adds what it
 * is about, and Send runs. Afterwards ErrorList and the mailer's log are compared with the events,
 * envelopes and messages the server recorded. The certificates are shared by the whole suite,
 * while the folder for logs and server files is new for each test. The last test calls the search
 * for credentials in log lines directly, without a server.
 */
#include "mail/Mailer.h"

#include "SmtpFixture.h"
#include "foundation/Translation.h"
#include "platform/PasswordBytes.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mail;
using namespace mailtest;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// The certificates are made once for all tests of this file.
class MailerTest : public ::testing::Test
{
protected:
    // Keeps the outcome in certsMade instead of failing here, so a machine that cannot make
    // certificates loses only the tests that assert it, not the plain SMTP ones.
    static void SetUpTestSuite()
    {
        certDir = new QTemporaryDir;
        certsMade = MakeCertificates(certDir->path());
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder with the certificates and keys.
        delete certDir;
        certDir = nullptr;
    }
    // Gives the path without a slash at the end. The mailer's constructor is handed the folder
    // with one, so the callers append it; ServerOptions takes the path as it is.
    static QString certs() { return certDir->path(); }

    QString out(const QString &name) const { return env.path(QStringLiteral("server-") + name); }

    // A mailer for the server at port: one recipient, a short text.
    static void address(TmMailer &m, int port)
    {
        // Call this before any change to the mail: it assigns the receiver list, the sender and
        // the body as a whole and would undo earlier additions. User name, password and TLS mode
        // keep their defaults, so without further settings the mail goes out plain and without
        // login.
        m.Host = QStringLiteral("127.0.0.1");
        m.Port = port;
        m.HeloName = QStringLiteral("Karvel");
        m.From = {QStringLiteral("Karvel"), QStringLiteral("robot@example.org")};
        m.Recipients = {{QString(), QStringLiteral("anna@example.org")}};
        m.Subject = QStringLiteral("Test");
        m.ContentType = ctUtf8;
        // The first line needs UTF-8. The second starts with a dot, which SMTP doubles on the way
        // and the receiver strips again, because a dot alone on a line ends the message.
        m.Body = {QStringLiteral("Hello \u00e4"), QStringLiteral(".a line with a dot")};
    }

    static QStringList authEvents(const SmtpServer &s)
    {
        // Keeps the order and the number of the login attempts, so comparing with a list also
        // catches a second attempt that nobody asked for.
        return s.events().filter(QRegularExpression(QStringLiteral("^auth ")));
    }

    // Not static: googletest makes a new fixture object for each test, so every test starts with
    // fresh folders.
    TestEnvironment env;
    static QTemporaryDir *certDir;
    static bool certsMade;
};
QTemporaryDir *MailerTest::certDir = nullptr;
bool MailerTest::certsMade = false;

// A mailer whose TLS layer failed to load.
class NoTlsMailer : public TmMailer
{
public:
    using TmMailer::TmMailer;

protected:
    // With the constructors inherited, a test can pass valid certificates and be sure that this
    // answer alone makes the mailer fail.
    bool TlsAvailable() const override { return false; }
};

QString errorsText(const TSendErrors &errors)
{
    // Joins type number and text of each error for the output of a failed check; no test compares
    // this text.
    QStringList out;
    for (const TSendError &e : errors)
        out << QString::number(e.ErrType) + QLatin1Char(':') + e.ErrMsg;
    return out.join(QLatin1String(" | "));
}

// The message without the lines that differ between two builds.
QByteArray withoutVaryingHeaders(const QByteArray &m)
{
    // Splitting at LF leaves the CR at the end of each line and join puts the LF back, so the
    // remaining bytes are unchanged and line ends are compared too.
    QList<QByteArray> lines = m.split('\n');
    lines.removeIf([](const QByteArray &l) { return l.startsWith("Date: ") || l.startsWith("Message-Id: "); });
    return lines.join('\n');
}

} // namespace

TEST_F(MailerTest, DeliversToEveryReceiverWithoutBccHeader)
{
    SmtpServer server(out(QStringLiteral("plain")));
    ASSERT_GT(server.port(), 0);
    TmMailer m;
    address(m, server.port());
    m.CCList = {{QStringLiteral("Ben"), QStringLiteral("ben@example.org")}};
    m.BCCList = {{QStringLiteral("Hidden"), QStringLiteral("hidden@example.org")}};
    int connected = 0, disconnected = 0, ended = 0;
    // Starts at -1, so that a callback that never came cannot pass for an announced size of 0.
    qint64 announced = -1;
    m.OnConnected = [&](TmMailer *s) {
        EXPECT_EQ(s, &m);
        ++connected;
    };
    m.OnDisconnected = [&](TmMailer *) { ++disconnected; };
    m.OnBeginSend = [&](TmMailer *, qint64 size) { announced = size; };
    m.OnEndSend = [&](TmMailer *) { ++ended; };

    ASSERT_TRUE(m.Send()) << errorsText(m.ErrorList()).toStdString();
    EXPECT_TRUE(m.ErrorList().isEmpty());
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(server.messageCount(), 1);
    // The sender first, then To, Cc and Bcc in this order. The hidden receiver must be in the
    // envelope to get the mail, and must not be in the message itself, as the next checks show.
    EXPECT_EQ(server.envelope(1), (QStringList{QStringLiteral("robot@example.org"), QStringLiteral("anna@example.org"),
                                               QStringLiteral("ben@example.org"),
                                               QStringLiteral("hidden@example.org")}));
    const QByteArray received = server.message(1);
    EXPECT_FALSE(received.contains("hidden@example.org"));
    EXPECT_FALSE(received.contains("Bcc"));
    // What was announced, saved and received are the same bytes.
    EXPECT_EQ(announced, received.size());
    const QString saved = env.path(QStringLiteral("saved.eml"));
    ASSERT_TRUE(m.SaveToFile(saved));
    // SaveToFile builds the message anew, with its own Date and Message-Id, so those two lines are
    // taken out on both sides before comparing.
    EXPECT_EQ(withoutVaryingHeaders(readFile(saved)), withoutVaryingHeaders(received));
    EXPECT_TRUE(received.contains("\r\n.a line with a dot\r\n"));
    // The HELO name is the URL path.
    EXPECT_TRUE(server.events().contains(QStringLiteral("ehlo Karvel")));
    // address() sets neither user nor password, so no login may be tried.
    EXPECT_TRUE(authEvents(server).isEmpty());
    // The session was ended properly and not just dropped.
    EXPECT_EQ(server.events().last(), QStringLiteral("quit"));
}

TEST_F(MailerTest, RefusedRecipient)
{
    // The same refusal with both settings. Send returns false either way; the difference is
    // whether the remaining receivers still get the mail.
    for (const bool carryOn : {true, false}) {
        SCOPED_TRACE(carryOn);
        SmtpServer server(out(carryOn ? QStringLiteral("on") : QStringLiteral("off")));
        TmMailer m;
        address(m, server.port());
        // No refusal list is given to the server: refusing this address is part of its default
        // behaviour.
        m.Recipients.append({QString(), QStringLiteral("bad-one@example.org")});
        m.ContinueOnFailedRecipient = carryOn;
        EXPECT_FALSE(m.Send());
        const TSendErrors &e = m.ErrorList();
        ASSERT_GE(e.size(), 1);
        EXPECT_EQ(e[0].ErrType, seFailedRecipient);
        EXPECT_EQ(e[0].ErrMsg, QStringLiteral("bad-one@example.org"));
        // Carrying on gives one error for the refused address and a delivered mail. Stopping adds
        // a second error for the broken-off session, and nothing is delivered.
        if (carryOn) {
            EXPECT_EQ(e.size(), 1) << errorsText(e).toStdString();
            ASSERT_EQ(server.messageCount(), 1);
            // mid(1) drops the sender from the envelope and leaves the receivers that were
            // accepted.
            EXPECT_EQ(server.envelope(1).mid(1), QStringList{QStringLiteral("anna@example.org")});
        } else {
            ASSERT_EQ(e.size(), 2) << errorsText(e).toStdString();
            EXPECT_EQ(e[1].ErrType, seSmtp);
            EXPECT_EQ(server.messageCount(), 0);
        }
    }
}

TEST_F(MailerTest, EveryRefusedRecipientIsReportedWhateverTheUserName)
{
    // The server refuses ben, who is a receiver in To, Cc or Bcc. The user
    // name may be the sender's own address, the refused address itself, a
    // part of the server's name ("fixture.test"), one letter, in another
    // case, or equal to the password: the refusal is reported every time,
    // and the log shows the envelope but no form of the password.
    const QString ben = QStringLiteral("ben@example.org");
    struct Case
    {
        const char *name;
        QString user;
        QString password;
    } cases[] = {
        {"unrelated", User, Password},
        {"the sender", QStringLiteral("robot@example.org"), Password},
        {"the refused recipient", ben, Password},
        {"the refused recipient in capitals", QStringLiteral("BEN@EXAMPLE.ORG"), Password},
        {"part of the server's name", QStringLiteral("fixture"), Password},
        {"one letter", QStringLiteral("e"), Password},
        {"equal to the password", ben, ben},
    };
    // Numbers the server folders and logs over all three loops: 7 users, 3 lists and 2 modes give
    // 42 runs, each with its own files.
    int n = 0;
    for (const Case &c : cases) {
        for (const char *list : {"To", "Cc", "Bcc"}) {
            for (const bool carryOn : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + " / " + list + (carryOn ? " / carry on" : " / stop"));
                ServerOptions o;
                o.User = c.user;
                o.Password = c.password;
                // Replaces the server's default choice of refused addresses with this one, so the
                // address itself says nothing special.
                o.Refuse = {ben};
                SmtpServer server(out(QStringLiteral("refuse%1").arg(++n)), o);
                ASSERT_GT(server.port(), 0);
                TmMailer m;
                address(m, server.port());
                const TMailAddress box{QStringLiteral("Ben"), ben};
                if (QLatin1String(list) == QLatin1String("To"))
                    m.Recipients.append(box);
                else if (QLatin1String(list) == QLatin1String("Cc"))
                    m.CCList.append(box);
                else
                    m.BCCList.append(box);
                m.UserId = c.user;
                m.Password = c.password;
                // Decides how the run must end: with it one error and one message, without it two
                // errors and no message.
                m.ContinueOnFailedRecipient = carryOn;
                m.Logname = env.path(QStringLiteral("logs/refuse%1.log").arg(n));
                m.SetWriteLogFile(true);
                // A refused recipient is never a success.
                EXPECT_FALSE(m.Send());
                const TSendErrors &e = m.ErrorList();
                ASSERT_GE(e.size(), 1) << errorsText(e).toStdString();
                // The refused address has to be the first error in both modes, so a caller can
                // rely on ErrorList()[0] to name it.
                EXPECT_EQ(e[0].ErrType, seFailedRecipient) << errorsText(e).toStdString();
                EXPECT_EQ(e[0].ErrMsg, ben);
                EXPECT_EQ(e.size(), carryOn ? 1 : 2) << errorsText(e).toStdString();
                EXPECT_EQ(server.messageCount(), carryOn ? 1 : 0);
                if (carryOn && server.messageCount() == 1) {
                    EXPECT_EQ(server.envelope(1).mid(1), QStringList{QStringLiteral("anna@example.org")});
                }
                // One login per run, also for the odd user names. A mailer that tried again would
                // show more.
                EXPECT_EQ(authEvents(server).size(), 1);
                const QByteArray log = readFile(m.Logname);
                EXPECT_TRUE(log.contains("> MAIL FROM:<robot@example.org>")) << log.toStdString();
                // Where the password equals the address, the RCPT line would hold the password and
                // must not appear in clear. The loop below checks that, so the line can be
                // demanded only for the other users.
                if (c.password != ben) {
                    EXPECT_TRUE(log.contains("> RCPT TO:<ben@example.org>")) << log.toStdString();
                }
                EXPECT_TRUE(log.contains("< 250 ")) << log.toStdString();
                const QByteArray pwd = c.password.toUtf8();
                // The password is looked for in clear and in base64 with and without the "="
                // padding, since a form lacking the padding would slip past a search for the
                // padded one.
                for (const QByteArray &secret : {pwd, pwd.toBase64(), pwd.toBase64(QByteArray::OmitTrailingEquals)})
                    EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << "\n" << log.toStdString();
            }
        }
    }
}

// The three lists leave all mechanisms, CRAM-MD5 alone and LOGIN alone. A mailer that tried
// mechanisms by reconnecting would need several connections for the last.
TEST_F(MailerTest, OneConnectionWhateverTheServerOffers)
{
    // Connected and disconnected come once for the one connection of a
    // mail, also when the server offers only the last of our mechanisms.
    for (const QStringList &exclude : {QStringList{}, QStringList{QStringLiteral("LOGIN"), QStringLiteral("PLAIN")},
                                       QStringList{QStringLiteral("CRAM-MD5"), QStringLiteral("PLAIN")}}) {
        SCOPED_TRACE(exclude.join(u',').toStdString());
        ServerOptions o;
        o.Exclude = exclude;
        // Builds names such as "once-LOGIN-PLAIN", one folder for each list.
        SmtpServer server(out(QStringLiteral("once-") + exclude.join(u'-')), o);
        TmMailer m;
        address(m, server.port());
        m.UserId = User;
        m.Password = Password;
        int connected = 0, disconnected = 0;
        m.OnConnected = [&](TmMailer *) { ++connected; };
        m.OnDisconnected = [&](TmMailer *) { ++disconnected; };
        EXPECT_TRUE(m.Send()) << errorsText(m.ErrorList()).toStdString();
        EXPECT_EQ(connected, 1);
        EXPECT_EQ(disconnected, 1);
        // Counted by the server as well, because the callbacks could come once even if the mailer
        // had connected several times behind them.
        EXPECT_EQ(server.events().count(QStringLiteral("connect")), 1);
        EXPECT_EQ(server.messageCount(), 1);
    }
}

// The expected list holds every login event in order, so it also proves what did not happen: no
// login without both a user name and a password, and after a failed CRAM-MD5 no second try with
// PLAIN or LOGIN.
TEST_F(MailerTest, Authentication)
{
    struct Case
    {
        const char *name;
        QStringList exclude;  // mechanisms the server does not offer
        QString user;
        QString password;
        QStringList expectedAuth;  // the server's auth events
        bool delivered;
    } cases[] = {
        {"no password, no AUTH", {}, User, QString(), {}, true},
        {"no user, no AUTH", {}, QString(), Password, {}, true},
        // libcurl takes the strongest mechanism the server offers.
        {"CRAM-MD5 first", {}, User, Password, {QStringLiteral("auth CRAM-MD5 ok mailuser")}, true},
        {"PLAIN when CRAM-MD5 is missing",
         {QStringLiteral("CRAM-MD5")},
         User,
         Password,
         {QStringLiteral("auth PLAIN ok mailuser")},
         true},
        {"LOGIN last",
         {QStringLiteral("CRAM-MD5"), QStringLiteral("PLAIN")},
         User,
         Password,
         {QStringLiteral("auth LOGIN ok mailuser")},
         true},
        {"wrong password ends the attempt",
         {},
         User,
         QStringLiteral("wrong"),
         {QStringLiteral("auth CRAM-MD5 fail mailuser")},
         false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions o;
        // Taking mechanisms away from the offer is how a case forces the next one: without
        // CRAM-MD5 it is PLAIN, without both it is LOGIN.
        o.Exclude = c.exclude;
        SmtpServer server(out(QString::number(++n)), o);
        TmMailer m;
        address(m, server.port());
        m.UserId = c.user;
        m.Password = c.password;
        EXPECT_EQ(m.Send(), c.delivered) << errorsText(m.ErrorList()).toStdString();
        EXPECT_EQ(authEvents(server), c.expectedAuth);
        EXPECT_EQ(server.messageCount(), c.delivered ? 1 : 0);
        if (!c.delivered) {
            ASSERT_EQ(m.ErrorList().size(), 1);
            EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
            // 535 is the SMTP reply for refused credentials. Finding it in the text shows that the
            // server's own answer reaches the user.
            EXPECT_TRUE(m.ErrorList()[0].ErrMsg.contains(QStringLiteral("535"))) << errorsText(m.ErrorList()).toStdString();
        }
    }
}

TEST_F(MailerTest, AStoredPasswordThatIsNoUtf8ReachesTheServerByteForByte)
{
    // Another program stored the password in its own code page; the mail
    // settings keep its bytes, and every login must send exactly those.
    const QString stored = platform::passwordFromBytes(QByteArray("caf\xE9-Gr\xFC\xDF"));
    // The same word as ordinary text. In UTF-8 each of the three letters takes two bytes, so this
    // is 12 bytes long instead of 9 and must not be accepted.
    const QString utf8Spelling = QString::fromUtf8("caf\u00E9-Gr\u00FC\u00DF");
    struct Case
    {
        const char *mechanism;
        QStringList exclude;
    } cases[] = {
        {"CRAM-MD5", {}},
        {"PLAIN", {QStringLiteral("CRAM-MD5")}},
        {"LOGIN", {QStringLiteral("CRAM-MD5"), QStringLiteral("PLAIN")}},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The second run is the counter-check: it must fail, or the first would not show that the
        // server compares bytes.
        for (const bool asStored : {true, false}) {
            SCOPED_TRACE(std::string(c.mechanism) + (asStored ? " as stored" : " spelt in UTF-8"));
            ServerOptions o;
            o.Exclude = c.exclude;
            o.Password = stored;
            SmtpServer server(out(QStringLiteral("nonutf8-") + QString::number(++n)), o);
            TmMailer m;
            address(m, server.port());
            m.UserId = User;
            m.Password = asStored ? stored : utf8Spelling;
            EXPECT_EQ(m.Send(), asStored) << errorsText(m.ErrorList()).toStdString();
            // Exactly one event, so the mailer may not try another spelling after a failure. With
            // PLAIN the two runs give "auth PLAIN ok mailuser" and "auth PLAIN fail mailuser".
            EXPECT_EQ(authEvents(server),
                      QStringList{QStringLiteral("auth %1 %2 mailuser")
                                      .arg(QLatin1String(c.mechanism), asStored ? QStringLiteral("ok")
                                                                                : QStringLiteral("fail"))});
            EXPECT_EQ(server.messageCount(), asStored ? 1 : 0);
        }
    }
}

TEST_F(MailerTest, NoMechanismInCommonIsAnError)
{
    // None of ours offered, or no AUTH at all on a plain connection (the
    // server wants TLS first): with a user name and password given, one
    // error, one connection, and nothing sent without the login.
    struct Case
    {
        const char *what;
        QStringList exclude;
        bool authNeedsTls;
    } cases[] = {
        {"no mechanism in common", {QStringLiteral("LOGIN"), QStringLiteral("PLAIN"), QStringLiteral("CRAM-MD5")}, false},
        {"no AUTH offered", {}, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ServerOptions o;
        o.Exclude = c.exclude;
        o.AuthNeedsTls = c.authNeedsTls;
        // The connection stays without TLS, so with AuthNeedsTls the server never offers AUTH.
        o.Mode = QStringLiteral("plain");
        SmtpServer server(out(QStringLiteral("none%1").arg(++n)), o);
        TmMailer m;
        address(m, server.port());
        m.UserId = User;
        m.Password = Password;
        m.Logname = env.path(QStringLiteral("logs/none%1.log").arg(n));
        m.SetWriteLogFile(true);
        int connected = 0, disconnected = 0;
        m.OnConnected = [&](TmMailer *) { ++connected; };
        m.OnDisconnected = [&](TmMailer *) { ++disconnected; };
        // Credentials were given, so sending without them would be wrong, even though this server
        // would take the mail, as the end of the test shows.
        EXPECT_FALSE(m.Send());
        ASSERT_EQ(m.ErrorList().size(), 1) << errorsText(m.ErrorList()).toStdString();
        EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
        // The mailer has to connect to learn what is offered, so unlike a bad address this error
        // comes after the connection.
        EXPECT_EQ(server.events().count(QStringLiteral("connect")), 1);
        EXPECT_EQ(connected, 1);
        EXPECT_EQ(disconnected, 1);
        EXPECT_TRUE(authEvents(server).isEmpty());
        EXPECT_EQ(server.messageCount(), 0);
        const QByteArray log = readFile(m.Logname);
        // Neither the command nor a credential may go out when there is no mechanism to use.
        EXPECT_FALSE(log.contains("> AUTH")) << log.toStdString();
        if (c.authNeedsTls) {
            // With no AUTH offered there is no failed login the server could report, so the text
            // itself has to name AUTH. The log repeats it after "*** ", which marks errors there.
            EXPECT_TRUE(m.ErrorList()[0].ErrMsg.contains(QLatin1String("(AUTH)"))) << m.ErrorList()[0].ErrMsg.toStdString();
            EXPECT_TRUE(log.contains("*** " + m.ErrorList()[0].ErrMsg.toUtf8())) << log.toStdString();
        }
    }
    // Without a password there is no login to miss: the mail goes.
    ServerOptions o;
    o.AuthNeedsTls = true;
    SmtpServer server(out(QStringLiteral("none-nopwd")), o);
    TmMailer m;
    address(m, server.port());
    // Only the password is left out. It is the pair of both that asks for a login.
    m.UserId = User;
    EXPECT_TRUE(m.Send()) << errorsText(m.ErrorList()).toStdString();
    EXPECT_EQ(server.messageCount(), 1);
}

// Runs each mechanism once with the log switched on and looks at the log from both sides: what
// must be in it to be useful, and what must not.
TEST_F(MailerTest, LogHoldsNoCredential)
{
    const QByteArray user = User.toUtf8();
    const QByteArray pwd = Password.toUtf8();
    // The last two are the PLAIN answers: an optional identity, a NUL, the user, a NUL and the
    // password, encoded as one block. Encoding shifts the letters, so the base64 of the password
    // alone would not be found inside them. The NUL is added as a QByteArray of length 1 because a
    // plain C string would end there.
    const QList<QByteArray> secrets = {
        pwd,
        pwd.toBase64(),
        user.toBase64(),
        QByteArray(QByteArray(1, '\0') + user + QByteArray(1, '\0') + pwd).toBase64(),
        QByteArray(user + QByteArray(1, '\0') + user + QByteArray(1, '\0') + pwd).toBase64(),
    };
    // In this order the server leaves CRAM-MD5, PLAIN and LOGIN as the mechanism used.
    const QList<QStringList> excludes = {{},
                                         {QStringLiteral("CRAM-MD5")},
                                         {QStringLiteral("CRAM-MD5"), QStringLiteral("PLAIN")}};
    int n = 0;
    for (const QStringList &exclude : excludes) {
        SCOPED_TRACE(exclude.join(u',').toStdString());
        ServerOptions o;
        o.Exclude = exclude;
        SmtpServer server(out(QStringLiteral("log%1").arg(++n)), o);
        TmMailer m;
        address(m, server.port());
        m.UserId = User;
        m.Password = Password;
        m.Logname = env.path(QStringLiteral("logs/smtp%1.log").arg(n));
        m.SetWriteLogFile(true);
        ASSERT_TRUE(m.Send()) << errorsText(m.ErrorList()).toStdString();
        const QByteArray log = readFile(m.Logname);
        EXPECT_TRUE(log.contains("> AUTH ")) << log.toStdString();
        // The hidden lines leave a mark, so a reader of the log still sees that the client
        // answered.
        EXPECT_TRUE(log.contains("> <redacted>")) << log.toStdString();
        EXPECT_TRUE(log.contains("< 235")) << log.toStdString();
        EXPECT_TRUE(log.contains("> MAIL FROM:<robot@example.org>")) << log.toStdString();
        EXPECT_FALSE(log.contains("Hello")) << "the body is not logged";
        for (const QByteArray &secret : secrets)
            EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << "\n" << log.toStdString();
        // Every line sent is a command we know or hidden (a CRAM-MD5 answer
        // holds the user name and a digest).
        for (const QByteArray &line : log.split('\n')) {
            // " > " marks what the client sent. Replies and the empty piece after the last line
            // end have no such mark and are skipped. Adding 3 jumps over the mark: of a line
            // ending in " > QUIT" the text "QUIT" remains.
            const qsizetype at = line.indexOf(" > ");
            if (at < 0)
                continue;
            const QByteArray sent = line.mid(at + 3);
            // A list of what is allowed, not of what is forbidden: a new kind of line sent by the
            // mailer fails here until someone has looked at whether it may be logged.
            static const char *const commands[] = {"EHLO ", "AUTH ", "MAIL FROM:", "RCPT TO:", "DATA", "QUIT"};
            EXPECT_TRUE(sent == "<redacted>"
                        || std::any_of(std::begin(commands), std::end(commands),
                                       [&](const char *c) { return sent.startsWith(c); }))
                << sent.toStdString();
        }
    }
}

// The log needs SetWriteLogFile(true); a name alone does not create it. The default name lies
// under the home folder and not in the shared temporary folder, so two users do not meet in one
// file.
TEST_F(MailerTest, LogOffWritesNothingAndDefaultLogIsPerUser)
{
    SmtpServer server(out(QStringLiteral("nolog")));
    TmMailer m;
    address(m, server.port());
    EXPECT_TRUE(m.Logname.startsWith(env.home() + QLatin1Char('/'))) << m.Logname.toStdString();
    EXPECT_EQ(m.Logname, DefaultSmtpLogName());
    ASSERT_TRUE(m.Send());
    EXPECT_FALSE(QFile::exists(m.Logname));
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + QStringLiteral("/SendMail.tmp")));
}

TEST_F(MailerTest, MissingAttachmentSendsNothing)
{
    SmtpServer server(out(QStringLiteral("att")));
    TmMailer m;
    address(m, server.port());
    // The file is never created. The message has to be put together before connecting, which is
    // why the server sees no connection at all and SaveToFile leaves no half-written file behind.
    m.Attachments.AttachedFiles = {env.path(QStringLiteral("gone.log"))};
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(m.ErrorList().size(), 1);
    EXPECT_EQ(m.ErrorList()[0].ErrType, seUnknown);
    EXPECT_FALSE(server.events().contains(QStringLiteral("connect")));
    EXPECT_FALSE(m.SaveToFile(env.path(QStringLiteral("x.eml"))));
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("x.eml"))));
}

TEST_F(MailerTest, SilentServerTimesOut)
{
    ServerOptions o;
    // The server accepts the connection and then says nothing, so only the mailer's own limits can
    // end the wait.
    o.Mode = QStringLiteral("silent");
    SmtpServer server(out(QStringLiteral("silent")), o);
    TmMailer m;
    address(m, server.port());
    // Short limits keep the test quick. Mind the units: two are in seconds, ConnectTimeoutMs is in
    // milliseconds.
    m.ResponseTimeoutS = 1;
    m.LowSpeedTimeS = 1;
    m.ConnectTimeoutMs = 2000;
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(m.ErrorList().size(), 1) << errorsText(m.ErrorList()).toStdString();
    EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
    // Shows that the mailer did get through and gave up waiting for an answer, rather than failing
    // to connect.
    EXPECT_TRUE(server.events().contains(QStringLiteral("connect")));
}

TEST_F(MailerTest, TlsLayerMissing)
{
    for (const TSecTransfer mode : {stExplicit, stRequired, stImplicit}) {
        SCOPED_TRACE(int(mode));
        SmtpServer server(out(QStringLiteral("notls%1").arg(int(mode))));
        // Certificates and key password are set up as for a working TLS session, so nothing but
        // the absent TLS layer can be the cause of the error.
        NoTlsMailer m(nullptr, certs() + QLatin1Char('/'), QStringLiteral("karvelroot.pem"),
                      QStringLiteral("karvel.crt"), QStringLiteral("karvel.key"), KeyPassword);
        address(m, server.port());
        m.SetSecureTransfer(mode);
        m.Logname = env.path(QStringLiteral("notls.log"));
        // Switched off for one of the three modes, so the error is also seen to reach ErrorList
        // when no log is written.
        m.SetWriteLogFile(mode != stRequired);
        EXPECT_FALSE(m.Send());
        ASSERT_EQ(m.ErrorList().size(), 1);
        EXPECT_EQ(m.ErrorList()[0].ErrType, seNoSecure);
        EXPECT_EQ(m.ErrorList()[0].ErrMsg, QStringLiteral("Error creating SSL session."));
        // Also holds for stExplicit, which otherwise goes on without TLS if the server has none: a
        // TLS layer that cannot be loaded is an error in each of the three modes, found before
        // connecting.
        EXPECT_TRUE(server.events().isEmpty()) << "no connection";
    }
    EXPECT_TRUE(readFile(env.path(QStringLiteral("notls.log"))).contains("*** Error "));
    // Without TLS the mail still goes out.
    SmtpServer server(out(QStringLiteral("notls-plain")));
    // The default mode asks for no TLS, so the same mailer class now succeeds.
    NoTlsMailer m;
    address(m, server.port());
    EXPECT_TRUE(m.Send());
}

// Covers the three ways into TLS with a server that asks for a client certificate, and a login
// inside the encrypted session.
TEST_F(MailerTest, TlsWithClientCertificate)
{
    ASSERT_TRUE(certsMade);
    struct Case
    {
        const char *name;
        const char *serverMode;
        TSecTransfer mode;
    } cases[] = {
        {"STARTTLS when offered", "starttls", stExplicit},
        {"STARTTLS required", "starttls", stRequired},
        {"implicit TLS", "implicit", stImplicit},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions o;
        o.Mode = QString::fromLatin1(c.serverMode);
        o.Certs = certs();
        o.ClientCert = true;  // the server refuses a client without certificate
        SmtpServer server(out(QStringLiteral("tls%1").arg(++n)), o);
        // The parts are the folder with its slash, the root that verifies the server, the client's
        // certificate, its key and the password of that key.
        TmMailer m(nullptr, certs() + QLatin1Char('/'), QStringLiteral("karvelroot.pem"),
                   QStringLiteral("karvel.crt"), QStringLiteral("karvel.key"), KeyPassword);
        address(m, server.port());
        m.UserId = User;
        m.Password = Password;
        m.SetSecureTransfer(c.mode);
        EXPECT_TRUE(m.Send()) << errorsText(m.ErrorList()).toStdString();
        ASSERT_EQ(server.messageCount(), 1);
        EXPECT_EQ(authEvents(server), QStringList{QStringLiteral("auth CRAM-MD5 ok mailuser")});
        // With implicit TLS the encryption starts together with the connection, so there is no
        // STARTTLS command to record.
        EXPECT_EQ(server.events().contains(QStringLiteral("starttls")), c.mode != stImplicit);
    }
}

// The client key is encrypted, and its password can come from the constructor or from
// OnSSLPassword. The cases show that the event wins in both directions: it mends a wrong
// constructor password and spoils a right one.
TEST_F(MailerTest, KeyPassword)
{
    ASSERT_TRUE(certsMade);
    struct Case
    {
        const char *name;
        QString constructorPwd;
        bool useEvent;
        QString eventPwd;
        bool delivered;
    } cases[] = {
        {"event supplies the password", QStringLiteral("wrong"), true, KeyPassword, true},
        {"wrong password from the constructor", QStringLiteral("wrong"), false, QString(), false},
        {"wrong password from the event", KeyPassword, true, QStringLiteral("wrong"), false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions o;
        o.Mode = QStringLiteral("implicit");
        o.Certs = certs();
        // Without this demand the server would let a client in that could not open its key, and
        // the wrong passwords would go unnoticed.
        o.ClientCert = true;
        SmtpServer server(out(QStringLiteral("key%1").arg(++n)), o);
        TmMailer m(nullptr, certs() + QLatin1Char('/'), QStringLiteral("karvelroot.pem"),
                   QStringLiteral("karvel.crt"), QStringLiteral("karvel.key"), c.constructorPwd);
        address(m, server.port());
        m.SetSecureTransfer(stImplicit);
        int asked = 0;
        if (c.useEvent)
            m.OnSSLPassword = [&](QString &pwd) {
                ++asked;
                // The argument is a reference, so the handler answers by assigning to it.
                pwd = c.eventPwd;
            };
        EXPECT_EQ(m.Send(), c.delivered) << errorsText(m.ErrorList()).toStdString();
        // One question per mail: a handler that shows a dialog must not ask the user twice.
        EXPECT_EQ(asked, c.useEvent ? 1 : 0);
        EXPECT_EQ(server.messageCount(), c.delivered ? 1 : 0);
        if (!c.delivered) {
            ASSERT_EQ(m.ErrorList().size(), 1);
            EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
        }
    }
}

TEST_F(MailerTest, ServerCertificateMustVerify)
{
    ASSERT_TRUE(certsMade);
    // Without our root the test server's certificate is unknown to the
    // system's CA store: an error with its reason, never a silent accept.
    for (const TSecTransfer mode : {stExplicit, stImplicit}) {
        SCOPED_TRACE(int(mode));
        ServerOptions o;
        o.Mode = mode == stImplicit ? QStringLiteral("implicit") : QStringLiteral("starttls");
        o.Certs = certs();
        SmtpServer server(out(QStringLiteral("verify%1").arg(int(mode))), o);
        // This folder holds no karvelroot.pem, so the mailer cannot know who signed the server's
        // certificate. The server asks for no client certificate here, which leaves its own as the
        // only thing to fail.
        TmMailer m(nullptr, env.root() + QLatin1Char('/'), QStringLiteral("karvelroot.pem"),
                   QStringLiteral("karvel.crt"), QStringLiteral("karvel.key"), KeyPassword);
        address(m, server.port());
        m.SetSecureTransfer(mode);
        EXPECT_FALSE(m.Send());
        ASSERT_EQ(m.ErrorList().size(), 1) << errorsText(m.ErrorList()).toStdString();
        EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
        // The wording comes from the TLS side, so only the word "certificate" is looked for, in
        // any letter case.
        EXPECT_TRUE(m.ErrorList()[0].ErrMsg.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
            << errorsText(m.ErrorList()).toStdString();
        // Also holds for stExplicit: once the server offers STARTTLS, a failed check must end the
        // mail and not lead back to a plain connection.
        EXPECT_EQ(server.messageCount(), 0);
    }
}

TEST_F(MailerTest, RequiredTlsWithoutStartTlsFails)
{
    // Default options, so this server offers no STARTTLS.
    SmtpServer server(out(QStringLiteral("req")));
    TmMailer m(nullptr, certs() + QLatin1Char('/'), QStringLiteral("karvelroot.pem"), QStringLiteral("karvel.crt"),
               QStringLiteral("karvel.key"), KeyPassword);
    address(m, server.port());
    m.SetSecureTransfer(stRequired);
    EXPECT_FALSE(m.Send());
    ASSERT_EQ(m.ErrorList().size(), 1);
    EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
    EXPECT_EQ(server.messageCount(), 0);
    // "When offered" goes on without TLS.
    m.SetSecureTransfer(stExplicit);
    EXPECT_TRUE(m.Send()) << errorsText(m.ErrorList()).toStdString();
    EXPECT_EQ(server.messageCount(), 1);
}

TEST_F(MailerTest, ErrorTextsInGerman)
{
    // The translations are expected in a folder named locale beside the test program.
    SetLocaleDir(QCoreApplication::applicationDirPath() + QStringLiteral("/locale"));
    UseLanguage(QStringLiteral("de"));
    NoTlsMailer m;
    address(m, 25);
    m.SetSecureTransfer(stImplicit);
    m.Send();
    // The language is a setting for the whole process. It is put back before the first check,
    // because a failed ASSERT leaves the test at once and would pass German texts on to the tests
    // after it. The error keeps the text it got inside Send.
    UseLanguage(QString());
    ASSERT_EQ(m.ErrorList().size(), 1);
    EXPECT_EQ(m.ErrorList()[0].ErrMsg, QStringLiteral("Fehler beim Erstellen der SSL-Sitzung."));
}

TEST_F(MailerTest, AddressesAreRefusedBeforeAnyConnection)
{
    SmtpServer server(out(QStringLiteral("refused")));
    ASSERT_GT(server.port(), 0);
    struct Case
    {
        const char *what;
        // A plain function pointer is enough, since none of the lambdas captures anything; each
        // one spoils a single field of a good mail.
        void (*set)(TmMailer &);
        const char *field;
    } cases[] = {
        {"CR LF in a recipient",
         [](TmMailer &m) {
             // Put into the command as it stands, this entry would end the RCPT line and start a
             // second one for another receiver.
             m.Recipients = {{QString(), QStringLiteral("anna@example.org>\r\nRCPT TO:<evil@example.org")}};
         },
         "To"},
        {"two mailboxes in one entry",
         [](TmMailer &m) {
             m.Recipients = {{QString(), QStringLiteral("Anna <anna@example.org>, boss@example.org")}};
         },
         "To"},
        {"LF in a Bcc", [](TmMailer &m) { m.BCCList = {{QString(), QStringLiteral("b@example.org\nDATA")}}; }, "Bcc"},
        {"CR LF in the sender",
         [](TmMailer &m) { m.From.Address = QStringLiteral("robot@example.org\r\nRSET"); },
         "From"},
        {"no sender address", [](TmMailer &m) { m.From.Address.clear(); }, "From"},
        {"a name as reply address",
         [](TmMailer &m) { m.AddExtraHeader(QStringLiteral("Reply-To"), QStringLiteral("Backup Admin")); },
         "Reply-To"},
        {"two addresses as Sender",
         [](TmMailer &m) { m.AddExtraHeader(QStringLiteral("Sender"), QStringLiteral("a@example.org; b@example.org")); },
         "Sender"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TmMailer m;
        address(m, server.port());
        // All cases write to one file, which is counted after the loop.
        m.Logname = env.path(QStringLiteral("logs/refused.log"));
        m.SetWriteLogFile(true);
        // Has to follow address(), which would overwrite the spoilt field with a good one.
        c.set(m);
        EXPECT_FALSE(m.Send());
        ASSERT_EQ(m.ErrorList().size(), 1) << errorsText(m.ErrorList()).toStdString();
        EXPECT_EQ(m.ErrorList()[0].ErrType, seSmtp);
        // The text starts with the name of the field, as in "Bcc: ", so the user knows which
        // setting to correct.
        EXPECT_TRUE(m.ErrorList()[0].ErrMsg.startsWith(QString::fromLatin1(c.field) + QStringLiteral(": ")))
            << errorsText(m.ErrorList()).toStdString();
        // Nothing saved either.
        EXPECT_FALSE(m.SaveToFile(env.path(QStringLiteral("refused.eml"))));
    }
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("refused.eml"))));
    // Not one connection, so no RCPT of any kind reached the server.
    EXPECT_TRUE(server.events().isEmpty()) << server.events().join(u'|').toStdString();
    EXPECT_EQ(server.messageCount(), 0);
    // The log says why, one line each.
    EXPECT_EQ(readFile(env.path(QStringLiteral("logs/refused.log"))).count("*** "), qsizetype(std::size(cases)));
}

TEST_F(MailerTest, ReceivedHeadersAreWellFormedWithEmptyOptionalOnes)
{
    SmtpServer server(out(QStringLiteral("headers")));
    ASSERT_GT(server.port(), 0);
    // A null string and one with only a space: both count as empty and must not produce a header
    // without a value, which would be malformed for the address fields.
    const QString empties[] = {QString(), QStringLiteral(" ")};
    int n = 0;
    for (const QString &empty : empties) {
        TmMailer m;
        address(m, server.port());
        m.AddExtraHeader(QStringLiteral("User-Agent"), empty);
        m.AddExtraHeader(QStringLiteral("Sender"), empty);
        m.AddExtraHeader(QStringLiteral("Reply-To"), empty);
        ASSERT_TRUE(m.Send()) << errorsText(m.ErrorList()).toStdString();
        // One server receives both mails, and its messages are counted from 1.
        const QJsonObject mail = server.readMessage(++n);
        EXPECT_EQ(MailHeaderFaults(mail), QStringList());
        EXPECT_EQ(MailAddresses(mail, "From"), QStringList{QStringLiteral("robot@example.org")});
        EXPECT_EQ(MailAddresses(mail, "To"), QStringList{QStringLiteral("anna@example.org")});
        EXPECT_EQ(mail.value(QStringLiteral("Subject")).toArray().first().toString(), QStringLiteral("Test"));
        // toInt gives 0 for an absent entry as well as for a zero, so either passes as "no such
        // header".
        EXPECT_EQ(mail.value(QStringLiteral("Sender#")).toInt(), 0);
        EXPECT_EQ(mail.value(QStringLiteral("Reply-To#")).toInt(), 0);
    }
    // With the Sender header left out, the envelope still takes its sender from From.
    EXPECT_EQ(server.envelope(2).first(), QStringLiteral("robot@example.org"));
}

// One server handles all strays, one connection for each. The log must not decide by the last line
// received whether an answer is secret, since these lines come between the prompt and the answer.
TEST_F(MailerTest, LogStaysRedactedThroughStrayLines)
{
    // A server that sends a line which is no reply ("ok", "*", an empty
    // line, ...) before each AUTH prompt: the client's answers up to the
    // verdict stay out of the log, and the mail still goes out.
    const QStringList strays = {QStringLiteral("ok"), QStringLiteral("x"), QStringLiteral("2"),
                                QStringLiteral("33"), QStringLiteral("*"), QString(), QStringLiteral("334-")};
    ServerOptions o;
    // This mode keeps the raw lines it received, which received() returns for the check at the
    // end.
    o.Mode = QStringLiteral("hostile");
    o.Strays = strays;
    SmtpServer server(out(QStringLiteral("hostile")), o);
    ASSERT_GT(server.port(), 0);
    const QByteArray user = User.toUtf8().toBase64();
    const QByteArray pwd = Password.toUtf8().toBase64();
    for (int i = 0; i < strays.size(); ++i) {
        SCOPED_TRACE("stray \"" + strays[i].toStdString() + "\"");
        TmMailer m;
        address(m, server.port());
        m.UserId = User;
        m.Password = Password;
        m.Logname = env.path(QStringLiteral("logs/hostile%1.log").arg(i));
        m.SetWriteLogFile(true);
        EXPECT_TRUE(m.Send()) << errorsText(m.ErrorList()).toStdString();
        const QByteArray log = readFile(m.Logname);
        EXPECT_FALSE(log.contains(user)) << log.toStdString();
        EXPECT_FALSE(log.contains(pwd)) << log.toStdString();
        // Exactly two, the user name and the password as separate answers. Fewer would mean that
        // one was shown or lost, more that ordinary commands were hidden too.
        EXPECT_EQ(log.count("> <redacted>"), 2) << log.toStdString();
        EXPECT_TRUE(log.contains("< 235 ")) << log.toStdString();
        EXPECT_TRUE(log.contains("> MAIL FROM:<robot@example.org>")) << log.toStdString();
    }
    // The credentials did go out, so they were there to hide.
    const QStringList received = server.received();
    // count() on a list counts whole lines equal to the text, so each of the seven connections
    // must have sent the user name once, and likewise the password.
    EXPECT_EQ(received.count(QString::fromLatin1(user)), strays.size());
    EXPECT_EQ(received.count(QString::fromLatin1(pwd)), strays.size());
    // The dot alone on a line ends a message, so this counts the mails that went through to the
    // end.
    EXPECT_EQ(received.count(QStringLiteral(".")), strays.size());
}

TEST_F(MailerTest, LogNeverHoldsCredentialsWhateverTheServerSendsDuringAuth)
{
    // A hostile server puts a line into the AUTH exchange: after the AUTH
    // command, after the user name (LOGIN) or after the last credential.
    // With LF alone a line is no reply for libcurl, which goes on and sends
    // the credentials; with CR LF it is one, and libcurl gives up. Either
    // way no form of the user name or password reaches the log.
    const QByteArray user = User.toUtf8();
    const QByteArray pwd = Password.toUtf8();
    const QList<QByteArray> secrets = {
        user, pwd, user.toBase64(), pwd.toBase64(),
        QByteArray(QByteArray(1, '\0') + user + QByteArray(1, '\0') + pwd).toBase64(),
        QByteArray(1, '\0').toBase64() + user.toBase64(),
    };
    // places names the points where the server may slip in its line. PLAIN sends user and password
    // in one answer, so it has no "user" place and one credential line, where LOGIN has two.
    struct Mechanism
    {
        QString offer;
        QStringList places;
        int credentialLines;
    };
    const Mechanism mechanisms[] = {
        {QStringLiteral("LOGIN"), {QStringLiteral("auth"), QStringLiteral("user"), QStringLiteral("pass")}, 2},
        {QStringLiteral("PLAIN"), {QStringLiteral("auth"), QStringLiteral("pass")}, 1},
    };
    // The line, and whether libcurl takes it as a reply.
    const QList<std::pair<QString, bool>> lines = {
        {QStringLiteral("235\\n"), false},
        {QStringLiteral("535\\n"), false},
        {QStringLiteral("421\\n"), false},
        {QStringLiteral("235\\r\\n"), true},
        {QStringLiteral("535\\r\\n"), true},
        {QStringLiteral("421\\r\\n"), true},
        // A server that echoes what it got: on a line libcurl ignores during
        // AUTH (a continuation), and as its verdict.
        {QStringLiteral("535-bad user MailUser\\n"), false},
        {QStringLiteral("334-") + QString::fromLatin1(user.toBase64()) + QStringLiteral("\\n"), false},
        {QStringLiteral("535 5.7.8 bad user MailUser\\r\\n"), true},
    };
    int n = 0;
    for (const Mechanism &mech : mechanisms) {
        // The script is built with the places outside and the lines inside, in the same order as
        // the loops that send the mails below. One server runs it from connection to connection,
        // so a change to one order needs the same change to the other. LOGIN gets 3 x 9 = 27
        // entries, PLAIN 2 x 9 = 18.
        QStringList script;
        for (const QString &place : mech.places)
            for (const auto &[line, reply] : lines)
                script << place + QLatin1Char(':') + line;
        ServerOptions o;
        o.Mode = QStringLiteral("hostile");
        o.Offer = mech.offer;
        o.Script = script;
        SmtpServer server(out(QStringLiteral("hostile-") + mech.offer), o);
        ASSERT_GT(server.port(), 0);
        int delivered = 0;
        for (const QString &place : mech.places) {
            for (const auto &[line, reply] : lines) {
                SCOPED_TRACE((mech.offer + u' ' + place + u' ' + line).toStdString());
                TmMailer m;
                address(m, server.port());
                m.UserId = User;
                m.Password = Password;
                m.Logname = env.path(QStringLiteral("logs/auth%1.log").arg(++n));
                m.SetWriteLogFile(true);
                const bool sent = m.Send();
                const QByteArray log = readFile(m.Logname);
                EXPECT_TRUE(log.contains("> AUTH " + mech.offer.toLatin1())) << log.toStdString();
                // Both sides are lowered because the server may echo the user name in another
                // case, as "MailUser" does. For base64 this makes the search stricter than needed,
                // which does no harm here.
                for (const QByteArray &secret : secrets)
                    EXPECT_FALSE(log.toLower().contains(secret.toLower())) << secret.toStdString() << "\n"
                                                                           << log.toStdString();
                if (reply) {
                    // libcurl stops the exchange (or the mail after it).
                    EXPECT_FALSE(sent) << log.toStdString();
                    EXPECT_FALSE(m.ErrorList().isEmpty());
                } else {
                    // The line was ignored, so the exchange runs on to the server's real verdict.
                    // The log must show that verdict and hide as many answers as the mechanism
                    // sends.
                    EXPECT_TRUE(sent) << errorsText(m.ErrorList()).toStdString() << "\n" << log.toStdString();
                    EXPECT_EQ(log.count("> <redacted>"), mech.credentialLines) << log.toStdString();
                    EXPECT_TRUE(log.contains("< 235 2.7.0")) << log.toStdString();
                    EXPECT_TRUE(log.contains("> MAIL FROM:<robot@example.org>")) << log.toStdString();
                    // Five of the nine lines are no reply for libcurl, so LOGIN should reach 15
                    // delivered mails and PLAIN 10.
                    ++delivered;
                }
            }
        }
        EXPECT_EQ(server.messageCount(), 0);  // the hostile server keeps no files
        // The credentials did go out whenever the mail did, so there was
        // something to hide.
        const QStringList received = server.received();
        const QString answer = mech.offer == QLatin1String("LOGIN")
                                   ? QString::fromLatin1(pwd.toBase64())
                                   : QString::fromLatin1(
                                         QByteArray(QByteArray(1, '\0') + user + QByteArray(1, '\0') + pwd).toBase64());
        // At least, not exactly: if the false verdict comes after the last credential, the
        // credential was already sent although the mail then fails.
        EXPECT_GE(received.count(answer), delivered);
    }
}

// Works on single lines with a known user name and password. The first table covers the encodings
// and broken paddings a server could echo, the second the comparison of user names.
TEST(MailerLog, HoldsCredentialFindsEveryForm)
{
    const QByteArray user = "mailuser";
    const QByteArray pwd = "s3cret-\xc3\xa4";
    const QByteArray plain = QByteArray(QByteArray(1, '\0') + user + QByteArray(1, '\0') + pwd).toBase64();
    const struct
    {
        // The lines that hold nothing matter as much as the others: ordinary commands and replies
        // have to stay readable in the log.
        QByteArray line;
        bool holds;
    } cases[] = {
        {"mailuser", true},
        {"RCPT TO:<MailUser@example.org>", true},
        {"s3cret-\xc3\xa4", true},
        {user.toBase64(), true},
        {pwd.toBase64(), true},
        {"AUTH PLAIN " + plain, true},
        {plain, true},
        {QByteArray(user + QByteArray(1, '\0') + user + QByteArray(1, '\0') + pwd).toBase64(), true},
        {QByteArray(user + " 0123456789abcdef0123456789abcdef").toBase64(), true},  // CRAM-MD5
        {user.toBase64().replace("=", ""), true},                                  // unpadded
        {"535 " + user.toBase64() + "=", true},                                     // one "=" too many
        {"535 " + user.toBase64() + "===", true},
        {"535 " + pwd.toBase64() + "==", true},
        {"x" + user.toBase64(), true},                                              // a character glued on
        {"535 5.7.8 (" + pwd.toBase64() + ")", true},
        {"S3CRET-\xc3\xa4", false},  // a password's letter case counts
        {"AUTH LOGIN", false},
        {"334 VXNlcm5hbWU6", false},
        {"MAIL FROM:<robot@example.org>", false},
        {"250-AUTH LOGIN PLAIN CRAM-MD5", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HoldsCredential(c.line, user, pwd), c.holds) << c.line.toStdString();
    // With neither a user name nor a password there is nothing to find. The case needs a check of
    // its own, because an empty text is contained in every line.
    EXPECT_FALSE(HoldsCredential("anything", QByteArray(), QByteArray()));
    // User names in another case by Unicode's full rules (one letter may
    // become two, a ligature its letters, a dot above combine), in clear
    // and base64; and one-letter names, found as a word or a token of their
    // own only, never as a letter of a word or a byte of a longer decoding.
    const struct
    {
        QString user;
        QString line;
        // Worked through for the user "l": in "535 L unknown" the letter stands alone and counts,
        // whatever its case, while in "mail" and "LOGIN" it is part of a longer word and does not.
        // Otherwise a short user name would hide nearly the whole log.
        bool holds;
    } names[] = {
        {"j\u00fcrgen.\u00f8ster", "535 J\u00dcRGEN.\u00d8STER unknown", true},
        {"j\u00fcrgen.\u00f8ster", QString::fromLatin1(QStringLiteral("J\u00fcrGen.\u00d8ster").toUtf8().toBase64()), true},
        {"stra\u00dfe", "535 5.7.8 STRASSE unknown", true},
        {"stra\u00dfe", "535 U1RSQVNTRQ==", true},
        {"STRASSE", "535 5.7.8 stra\u00dfe unknown", true},
        {"\ufb01le", "535 FILE unknown", true},
        {"FILE", "535 \ufb01le unknown", true},
        {"\u0130pek", "535 IPEK unknown", true},
        {"\u0130pek", "535 i\u0307pek unknown", true},
        {"ipek", "535 \u0130PEK unknown", true},
        {"stra\u00dfe", "535 strasser unknown", false},
        {"l", "220 mx1.mail.example.org ESMTP Postfix (Debian/GNU)", false},
        {"l", "250 AUTH LOGIN PLAIN", false},
        {"l", "535 L unknown", true},
        {"l", "535 bA==", true},
        {"l", QString::fromLatin1(QByteArray("\0l\0pw-123456", 12).toBase64()), true},
        {"l", QString::fromLatin1(QByteArray("l 0123456789abcdef0123456789abcdef").toBase64()), true},
        {"e", "250 2.0.0 Ok: queued as 4XhQ2n0Zb7z9sKv", false},
        {"a", "AUTH PLAIN", false},
        {"o", "235 2.7.0 ok", false},
        {"k", "235 2.7.0 ok", false},
        {"k", "535 5.7.8 Error: authentication failed: UGFzc3dvcmQ6", false},
    };
    for (const auto &c : names) {
        SCOPED_TRACE((c.user + u' ' + c.line).toStdString());
        EXPECT_EQ(HoldsCredential(c.line.toUtf8(), c.user.toUtf8(), "pw-123456"), c.holds);
        // In this table it is the user name that decides, so the search for the name alone must
        // agree with the full one in every row.
        EXPECT_EQ(NamesUser(c.line.toUtf8(), c.user.toUtf8()), c.holds);
    }
}
