// The program itself, started like a scheduled task would start it: no
// display, "force", a settings folder given by "ini": it runs the groups,
// appends its log, records the end action and ends with the exit status
// of the run.

#include "launchet/LaunchetSettings.h"
#include "mail/tests/SmtpFixture.h"
#include "testsupport/Displays.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "platform/LogonProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

using namespace launchet;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// Gives the child's exit code, -1 when it did not finish within the wait (or could not be
// started), and -2 when it crashed. Both are negative, so neither can be taken for the statuses 0
// and 1 that the test expects.
int runLaunchet(TestEnvironment &env, const QString &workDir, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment pe = env.childEnvironment();
    // The display variables are removed from the child's environment and not from the test's own,
    // so a desktop the tests happen to run on does not reach the program.
    pe.remove(QStringLiteral("DISPLAY"));
    pe.remove(QStringLiteral("WAYLAND_DISPLAY"));
    pe.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(pe);
    p.setWorkingDirectory(workDir);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Launchet"), args);
    // A run that waits for a person would hang here. After two minutes it is killed, and the
    // second wait collects the ended process before the QProcess object is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

} // namespace

TEST(LaunchetProgram, UnattendedRunWithoutDisplayEndsByItself)
{
    TestEnvironment env;
    // The main program is found in the current folder.
    const QString work = env.path(QStringLiteral("work"));
    ASSERT_FALSE(testsupport::installStandin(work).isEmpty());
    // The blank in the folder name checks that the path stays one argument on its way through
    // "/ini:". The slash at the end is needed because file names are appended to conf directly.
    const QString conf = env.path(QStringLiteral("conf dir")) + QLatin1Char('/');
    QDir().mkpath(conf);
    TLaunchetSettings s;
    auto g = std::make_unique<TTaskProperties>(QStringLiteral("Daily"));
    // With the account the test runs under, the group needs no password. Another account could
    // bring up a question that nobody can answer here.
    g->User = platform::currentLogonIdentity().loginName;
    g->AddTask(env.writeFile(QStringLiteral("Jobs/Docs.buj"), "x"), true);
    s.Groups.Add(std::move(g));
    WriteSettingsFile(conf + QStringLiteral("Launchet.ini"), s, {QStringLiteral("Launchet"), QStringLiteral("6")});
    // The bytes are kept before the run and compared after it: an unattended run must leave the
    // settings file as it was.
    const QByteArray settings = readFile(conf + QStringLiteral("Launchet.ini"));

    EXPECT_EQ(runLaunchet(env, work,
                          {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                           QStringLiteral("/ini:") + conf, QStringLiteral("/end:shutdown")}),
              0);
    const auto runs = testsupport::readStandinRecord(work);
    // This has to be an ASSERT, since the next check reads runs[0] and an empty record would be
    // read out of bounds.
    ASSERT_EQ(runs.size(), 1);
    // The settings folder is handed on to the main program in the same form in which Launchet got
    // it.
    EXPECT_TRUE(runs[0].arguments.contains(QStringLiteral("/ini:") + conf));
    const QByteArray log = readFile(conf + QStringLiteral("Launchet.log"));
    EXPECT_TRUE(log.contains("  ->  Backup group: Daily")) << log.toStdString();
    // The announcement of the end action is the last line of the run's block, and an empty line
    // closes the block.
    EXPECT_TRUE(log.endsWith("  ==> The system will be shut down!\r\n\r\n")) << log.toStdString();
    // The tabs on both sides pin the whole action field. Without them the entry
    // "clear-shutdown-block-reason" would match as well.
    EXPECT_TRUE(readFile(env.platformRoot() + QStringLiteral("/actions.log")).contains("\tshutdown\t"));
    EXPECT_EQ(readFile(conf + QStringLiteral("Launchet.ini")), settings);

    // A logged error makes the run fail for the scheduler.
    EXPECT_EQ(runLaunchet(env, work,
                          {QStringLiteral("Weekly"), QStringLiteral("/force"), QStringLiteral("/ini:") + conf}),
              1);
}

namespace {

// Launchet as a timer or cron starts it (no display, no login session), in
// a program folder with the stand-in and a settings folder whose groups are
// Daily (the current user, runs the stand-in) and Secret (another account
// whose password is asked at each run); the error mail goes to a loopback
// server.
class NobodyThere : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp makes the test framework skip the test's body, so no test goes on
    // with half a setup.
    void SetUp() override
    {
        work = env.path(QStringLiteral("work"));
        ASSERT_FALSE(testsupport::installStandin(work).isEmpty());
        // The port goes into the settings below, so the server must be listening before the
        // settings file is written.
        ASSERT_GT(server.port(), 0);
        conf = env.path(QStringLiteral("conf")) + QLatin1Char('/');
        QDir().mkpath(conf);
        TLaunchetSettings s;
        auto daily = std::make_unique<TTaskProperties>(QStringLiteral("Daily"));
        daily->User = platform::currentLogonIdentity().loginName;
        daily->AddTask(env.writeFile(QStringLiteral("Jobs/Docs.buj"), "x"), true);
        s.Groups.Add(std::move(daily));
        auto secret = std::make_unique<TTaskProperties>(QStringLiteral("Secret"));
        secret->User = QStringLiteral("office\\backup");
        // The password has to be asked for at each run, which is what leads this group to a
        // question without anyone to answer it.
        secret->PwdPrompt = true;
        secret->AddTask(env.writeFile(QStringLiteral("Jobs/Secret.buj"), "x"), true);
        s.Groups.Add(std::move(secret));
        // The defaults come first and the fields below overwrite them. In the other order the
        // server, the account and the addresses set here would be lost.
        s.MailData = DefaultMailData();
        s.MailData.SMTP = QStringLiteral("127.0.0.1");
        s.MailData.Port = server.port();
        s.MailData.Username = mailtest::User;
        s.MailData.Password = mailtest::Password;
        s.MailData.Sender = QStringLiteral("robot@example.org");
        s.MailData.Recipients = QStringLiteral("anna@example.org");
        // Reading the settings turns the mail off again when the server or the recipients are
        // missing, so this flag works only together with both.
        s.MailData.Enabled = true;
        // Launchet runs as a process of its own and sees none of these objects. The file is the
        // one way the groups and the mail settings reach it.
        WriteSettingsFile(conf + QStringLiteral("Launchet.ini"), s, {QStringLiteral("Launchet"), QStringLiteral("6")});
    }

    // Runs Launchet with Args and "/ini:<conf>"; Display empty: none.
    testsupport::ChildRun run(QStringList args, const QString &display = QString())
    {
        QProcessEnvironment pe = env.childEnvironment();
        // These variables could tell the child about the session the tests run in. DISPLAY is
        // treated apart below, because one test wants it set.
        for (const char *name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID", "KARVEL_LOGON_TYPE"})
            pe.remove(QString::fromLatin1(name));
        if (display.isEmpty())
            pe.remove(QStringLiteral("DISPLAY"));
        else
            pe.insert(QStringLiteral("DISPLAY"), display);
        // args is a copy, so adding the option leaves the caller's list alone. Each start thus
        // uses the fixture's settings, whatever the test passes.
        args << QStringLiteral("/ini:") + conf;
        return testsupport::runChild(QCoreApplication::applicationDirPath() + QStringLiteral("/Launchet"), args, pe,
                                     work);
    }

    // The file is read anew at each call, so a test that starts Launchet twice sees the state
    // after the latest run.
    QByteArray log() const { return readFile(conf + QStringLiteral("Launchet.log")); }
    QByteArray actions() const { return readFile(env.platformRoot() + QStringLiteral("/actions.log")); }

    // env must stay declared before server: members are built in this order and the server's
    // folder comes from env. On the way down the server goes first, while its folder still exists.
    TestEnvironment env;
    mailtest::SmtpServer server{env.path(QStringLiteral("server"))};
    QString work;
    QString conf;
};

} // namespace

TEST_F(NobodyThere, APasswordNobodyCanTypeIsAnErrorOfItsGroup)
{
    // Secret is named before Daily on purpose. If the missing answer ended the whole run, Daily
    // would not be started and the checks below would fail.
    const auto r = run({QStringLiteral("Secret"), QStringLiteral("Daily"), QStringLiteral("/force"),
                        QStringLiteral("/logmode:1"), QStringLiteral("/end:restart")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QByteArray line = "Launchet needs an answer, but nobody can give one: Enter the password for user "
                            "\"office\\backup\" to start the the backups of group \"Secret\"";
    EXPECT_TRUE(testsupport::hasLine(r.err, line)) << r.err.toStdString();
    EXPECT_TRUE(testsupport::hasLine(r.err, "Launchet")) << r.err.toStdString();

    // The group failed; the next one ran; the end action followed.
    EXPECT_TRUE(log().contains("  ->  Backup group: Secret - User name: office\\backup\r\n  *** " + line + "\r\n"))
        << log().toStdString();
    // A question nobody can answer is not a cancelled one: a cancel would count no error and would
    // also stop the groups that follow.
    EXPECT_FALSE(log().contains("Canceled by user")) << log().toStdString();
    EXPECT_TRUE(log().contains("  ->  Backup group: Daily")) << log().toStdString();
    // The one start is Daily's. Secret's task file is never handed to the main program without its
    // password.
    EXPECT_EQ(testsupport::readStandinRecord(work).size(), 1);
    EXPECT_TRUE(actions().contains("\trestart\t"));
    // Messages are numbered from 1, so the count is asserted before message(1) is read.
    ASSERT_EQ(server.messageCount(), 1);
    EXPECT_TRUE(server.message(1).contains("Launchet error report1 error:")) << server.message(1).toStdString();
    EXPECT_TRUE(server.message(1).contains(line)) << server.message(1).toStdString();
}

TEST_F(NobodyThere, ThePromptWithNobodyToAskTakesOnlyBackupAndSaysSo)
{
    const auto r = run({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/prompt"),
                        QStringLiteral("/logmode:1"), QStringLiteral("/end:logoff")});
    // The backup itself succeeds here. The status is 1 because the answer taken in place of a
    // person counts as an error of the run.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QByteArray line = "Launchet needs an answer, but nobody can give one: Start configurated backups as "
                            "different user: Daily - answer taken: \"Only backup\"";
    EXPECT_TRUE(testsupport::hasLine(r.err, line)) << r.err.toStdString();
    EXPECT_TRUE(log().contains("  *** " + line + "\r\n")) << log().toStdString();
    // "Only backup": the groups run, the command line's end action follows.
    EXPECT_TRUE(log().contains("  ->  Backup group: Daily")) << log().toStdString();
    EXPECT_EQ(testsupport::readStandinRecord(work).size(), 1);
    // "Only backup" is answer 0, which keeps the end action of the command line. The logoff
    // therefore still takes place.
    EXPECT_TRUE(actions().contains("\tlogoff\t"));
    ASSERT_EQ(server.messageCount(), 1);
    EXPECT_TRUE(server.message(1).contains(line)) << server.message(1).toStdString();
}

TEST_F(NobodyThere, ADisplayNobodyServesDoesNotStopTheRun)
{
    const QString display = testsupport::unservedDisplay();
    // An empty text would make run() remove DISPLAY, and the test would then repeat the case
    // without a display.
    ASSERT_FALSE(display.isEmpty());
    const auto r = run({QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1")}, display);
    // 134 is 128 plus 6, the number of SIGABRT: the status a shell reports when a program aborts,
    // as Qt does when it cannot connect to a display.
    EXPECT_EQ(r.exitCode, 0) << "not Qt's abort (134): " << r.err.toStdString();
    EXPECT_EQ(testsupport::readStandinRecord(work).size(), 1);
    EXPECT_TRUE(log().contains("  ->  Backup group: Daily"));

    // A start that would show the window says that nothing answers there.
    const auto w = run({}, display);
    // Without "/force" the program wants its window. Since it cannot show one, it ends by itself
    // with an error status.
    EXPECT_EQ(w.exitCode, 1);
    EXPECT_TRUE(testsupport::hasLine(
        w.err, ("Launchet: there is no display to show the window on (nothing answers at DISPLAY=" + display + ").")
                   .toUtf8()))
        << w.err.toStdString();
}
