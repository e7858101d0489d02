// The program itself, started like a scheduled task would start it: no
// display, "force", a settings folder given by "ini": it runs the groups,
// appends its log, records the end action and ends with the exit status
// of the run.

#include "launchet/LaunchetSettings.h"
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

int runLaunchet(TestEnvironment &env, const QString &workDir, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.remove(QStringLiteral("DISPLAY"));
    pe.remove(QStringLiteral("WAYLAND_DISPLAY"));
    pe.remove(QStringLiteral("QT_QPA_PLATFORM"));
    pe.insert(QStringLiteral("HOME"), env.home());
    pe.insert(QStringLiteral("KARVEL_PLATFORM_ROOT"), env.platformRoot());
    p.setProcessEnvironment(pe);
    p.setWorkingDirectory(workDir);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Launchet"), args);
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
    const QString conf = env.path(QStringLiteral("conf dir")) + QLatin1Char('/');
    QDir().mkpath(conf);
    TLaunchetSettings s;
    auto g = std::make_unique<TTaskProperties>(QStringLiteral("Daily"));
    g->User = platform::currentLogonIdentity().loginName;
    g->AddTask(env.writeFile(QStringLiteral("Jobs/Docs.buj"), "x"), true);
    s.Groups.Add(std::move(g));
    WriteSettingsFile(conf + QStringLiteral("Launchet.ini"), s, {QStringLiteral("Launchet"), QStringLiteral("6")});
    const QByteArray settings = readFile(conf + QStringLiteral("Launchet.ini"));

    EXPECT_EQ(runLaunchet(env, work,
                          {QStringLiteral("Daily"), QStringLiteral("/force"), QStringLiteral("/logmode:1"),
                           QStringLiteral("/ini:") + conf, QStringLiteral("/end:shutdown")}),
              0);
    const auto runs = testsupport::readStandinRecord(work);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].arguments.contains(QStringLiteral("/ini:") + conf));
    const QByteArray log = readFile(conf + QStringLiteral("Launchet.log"));
    EXPECT_TRUE(log.contains("  ->  Backup group: Daily")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("  ==> The system will be shut down!\r\n\r\n")) << log.toStdString();
    EXPECT_TRUE(readFile(env.platformRoot() + QStringLiteral("/actions.log")).contains("\tshutdown\t"));
    EXPECT_EQ(readFile(conf + QStringLiteral("Launchet.ini")), settings);

    // A logged error makes the run fail for the scheduler.
    EXPECT_EQ(runLaunchet(env, work,
                          {QStringLiteral("Weekly"), QStringLiteral("/force"), QStringLiteral("/ini:") + conf}),
              1);
}
