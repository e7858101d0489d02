// The group runner against the stand-in main program: command lines of the
// worked example with Linux paths, sequence and parallel runs (start
// delays, instance numbers, unticked entries, starts half a second apart, a
// slow first process still collected), exit codes in the log, a missing
// main program, the password prompt, and exit codes only a fake wait can
// produce.

#include "launchet/GroupRunner.h"

#include "launchet/LaunchetSettings.h"
#include "launchet/RunLog.h"
#include "filetools/Crypt.h"
#include "platform/MemIniFile.h"
#include "platform/LogonProcess.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QAbstractButton>
#include <QLineEdit>

#include <unistd.h>

using namespace launchet;
using testsupport::TestEnvironment;

namespace {

QString ownLogin()
{
    return platform::currentLogonIdentity().loginName;
}

// The worked example's group, with Linux paths below Root and the caller's
// own account (no password needed).
struct Example
{
    explicit Example(TestEnvironment &env)
        : progDir(env.path(QStringLiteral("Program Files/Karvel"))),
          docs(env.writeFile(QStringLiteral("Jobs/Docs.buj"), "x")),
          mailData(env.writeFile(QStringLiteral("Jobs/Mail Data.buj"), "x")),
          old(env.writeFile(QStringLiteral("Jobs/Old.buj"), "x")),
          logDir(env.path(QStringLiteral("Logs/Backup Runs"))),
          group(QStringLiteral("Daily"))
    {
        kvPath = testsupport::installStandin(progDir);
        group.User = ownLogin();
        group.Pwd = QStringLiteral("secret");
        group.PwdPrompt = false;
        group.Status = 3;
        group.Delay = 5;
        group.AltLogDir = logDir;
        group.NoSplash = true;
        group.PlaySound = false;
        group.RunAs = false;
        group.AddTask(docs, true);
        group.AddTask(mailData, true);
        group.AddTask(old, false);
        runner.KvPath = kvPath;
        runner.LogList = &log;
    }
    QStringList baseTokens() const
    {
        return {QStringLiteral("/startapp:launchet"), QStringLiteral("/prompt:error"),
                QStringLiteral("/logdir:") + logDir, QStringLiteral("/hide"), QStringLiteral("/nosound"),
                QStringLiteral("/wait:5"), QStringLiteral("/force"), QStringLiteral("/noaction")};
    }
    QString progDir;
    QString docs;
    QString mailData;
    QString old;
    QString logDir;
    QString kvPath;
    TTaskProperties group;
    TGroupRunner runner;
    QStringList log;
};

} // namespace

TEST(GroupRunner, WorkedExampleCommandLines)
{
    TestEnvironment env;
    Example ex(env);
    const QString base = QLatin1Char('"') + ex.kvPath + QStringLiteral("\" /startapp:launchet /prompt:error \"/logdir:")
                         + ex.logDir + QStringLiteral("\" /hide /nosound /wait:5 /force /noaction");
    EXPECT_EQ(ex.runner.BuildStartCommand(ex.group), base);
    ex.group.StartDelay = 30;
    EXPECT_EQ(ex.runner.BuildParallelCommand(ex.group, 0), base + " /xinst:1 " + ex.docs);
    EXPECT_EQ(ex.runner.BuildParallelCommand(ex.group, 1),
              base + " /delay:30 /xinst:2 \"" + ex.mailData + "\"");
    EXPECT_EQ(ex.runner.BuildParallelCommand(ex.group, 2), base + " /delay:60 /xinst:3 " + ex.old);
    ex.group.StartDelay = 0;
    EXPECT_EQ(ex.runner.BuildParallelCommand(ex.group, 2), base + " /xinst:3 " + ex.old);

    // "ini" of Launchet's own option, and the status modes' prompt values.
    ex.runner.AIniPath = env.path(QStringLiteral("my conf/"));
    ex.group.Status = 2;
    ex.group.AltLogDir.clear();
    ex.group.NoSplash = false;
    ex.group.PlaySound = true;
    ex.group.RunAs = true;
    EXPECT_EQ(ex.runner.BuildStartCommand(ex.group), QLatin1Char('"') + ex.kvPath
                                                         + "\" /startapp:launchet /prompt:wait \"/ini:"
                                                         + ex.runner.AIniPath + "\" /elevate /force /noaction");
    const QStringList prompts{"quiet", "delay", "wait", "error", "silent", "delay"};
    for (int s = 0; s <= 5; ++s)
        EXPECT_EQ(StatusPromptValue(s), prompts.at(s)) << s;
    EXPECT_FALSE(StatusAddsWait(5));
    // A mode outside 0..4 (a hand-edited file) prompts as "delay" but adds
    // no display time, unlike mode 1.
    ex.runner.AIniPath.clear();
    ex.group.RunAs = false;
    ex.group.Delay = 9;
    for (const int status : {7, -1}) {
        ex.group.Status = status;
        EXPECT_EQ(ex.runner.BuildStartCommand(ex.group),
                  QLatin1Char('"') + ex.kvPath + "\" /startapp:launchet /prompt:delay /force /noaction")
            << status;
    }
    ex.group.Status = 1;
    EXPECT_EQ(ex.runner.BuildStartCommand(ex.group),
              QLatin1Char('"') + ex.kvPath + "\" /startapp:launchet /prompt:delay /wait:9 /force /noaction");

    EXPECT_EQ(ex.runner.BuildEditCommand(ex.group, 1),
              QLatin1Char('"') + ex.kvPath + "\" /startapp:launchet \"" + ex.mailData + "\" /edit");
}

TEST(GroupRunner, SequenceRunPassesTheTickedTasksToOneProcess)
{
    TestEnvironment env;
    Example ex(env);
    ASSERT_FALSE(ex.kvPath.isEmpty());
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, false));
    const auto runs = testsupport::readStandinRecord(ex.progDir);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].arguments, ex.baseTokens() + QStringList({ex.docs, ex.mailData}));
    EXPECT_EQ(ex.log, (QStringList{LogTaskLine(ex.docs), LogTaskLine(ex.mailData)}));
    EXPECT_EQ(ex.runner.ErrCount, 0);
    EXPECT_FALSE(ex.runner.Running());
}

TEST(GroupRunner, SequenceExitCodeIsLoggedUnattended)
{
    TestEnvironment env;
    Example ex(env);
    testsupport::writeStandinRules(ex.progDir, {"exit=4"});
    ex.group.Status = 2;
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, false));
    EXPECT_EQ(ex.log.last(), "  *** Error reported by Karvel: Errors during backup!");
    EXPECT_EQ(ex.runner.ErrCount, 1);
}

TEST(GroupRunner, ParallelRunDelaysNumbersAndCollectsEveryProcess)
{
    TestEnvironment env;
    Example ex(env);
    // Docs (ticked), Old (unticked), Mail Data (ticked): the positions count
    // the unticked entry.
    ex.group.ClearTasks();
    ex.group.AddTask(ex.docs, true);
    ex.group.AddTask(ex.old, false);
    ex.group.AddTask(ex.mailData, true);
    ex.group.ParProc = true;
    ex.group.StartDelay = 30;
    // The first process outlives the second; exit codes 4 and 6.
    testsupport::writeStandinRules(ex.progDir, {"delay.1=1500", "exit.1=4", "exit.2=6"});
    // The stand-in numbers its runs by its record: each start waits until
    // the one before has written its line (a slow machine), then the runner's
    // own half second follows.
    int started = 0;
    const auto pause = ex.runner.StartPause;
    ex.runner.StartPause = [&] {
        ++started;
        for (int i = 0; i < 500 && testsupport::readStandinRecord(ex.progDir).size() < started; ++i)
            QThread::msleep(20);
        pause();
    };
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, false));

    const auto runs = testsupport::readStandinRecord(ex.progDir);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].arguments, ex.baseTokens() + QStringList({"/xinst:1", ex.docs}));
    EXPECT_EQ(runs[1].arguments, ex.baseTokens() + QStringList({"/delay:60", "/xinst:3", ex.mailData}));
    EXPECT_GE(runs[0].started.msecsTo(runs[1].started), 500);

    EXPECT_EQ(ex.log, (QStringList{
                          LogTaskLine(ex.docs),
                          LogTaskLine(ex.mailData),
                          "  *** Error reported by Karvel: Invalid task configuration! - Backup task: " + ex.mailData,
                          "  *** Error reported by Karvel: Errors during backup! - Backup task: " + ex.docs,
                      }));
    EXPECT_EQ(ex.runner.ErrCount, 2);
    EXPECT_FALSE(ex.runner.Running());
}

TEST(GroupRunner, GroupWithoutTicksStartsNothingInParallel)
{
    TestEnvironment env;
    Example ex(env);
    ex.group.ClearTasks();
    ex.group.AddTask(ex.old, false);
    ex.group.ParProc = true;
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, false));
    EXPECT_TRUE(testsupport::readStandinRecord(ex.progDir).isEmpty());
    // Sequence mode starts the main program without task files.
    ex.group.ParProc = false;
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, false));
    const auto runs = testsupport::readStandinRecord(ex.progDir);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].arguments, ex.baseTokens());
}

TEST(GroupRunner, MissingMainProgramIsReportedPerStart)
{
    TestEnvironment env;
    Example ex(env);
    QFile::remove(ex.kvPath);
    const QString notFound =
        "  *** Error on starting Karvel: The system cannot find the file specified (0x00000002)";
    ex.group.ParProc = true;
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, false));
    EXPECT_EQ(ex.log, (QStringList{LogTaskLine(ex.docs), notFound, LogTaskLine(ex.mailData), notFound}));
    EXPECT_EQ(ex.runner.ErrCount, 2);

    ex.log.clear();
    ex.group.ParProc = false;
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, false));
    EXPECT_EQ(ex.log.last(), notFound);
    EXPECT_EQ(ex.runner.ErrCount, 3);
}

TEST(GroupRunner, EmptyTaskListIsReportedAndCountsAsDone)
{
    TestEnvironment env;
    Example ex(env);
    ex.group.ClearTasks();
    EXPECT_TRUE(ex.runner.RunGroup(ex.group, false));
    EXPECT_EQ(ex.log, QStringList{"  *** No backup tasks specified!"});
    EXPECT_EQ(ex.runner.ErrCount, 1);
}

TEST(GroupRunner, RunResultFromTheWait)
{
    struct Row
    {
        int wait;
        int result;
        QString text;
    };
    const Row rows[] = {
        {0, 0, ""},
        {0x20000004, 4, "Error reported by Karvel: Errors during backup!"},
        {0x20000006, 6, "Error reported by Karvel: Invalid task configuration!"},
        {0x20000000 | 137, 137, "Error reported by Karvel: Unexpected error!"},
        // Linux cannot end a process with such a code; it still failed.
        {0x20000100, 255, "Error reported by Karvel: Unexpected error!"},
        {5, 8, "Error on executing Karvel: Access is denied (0x00000005)"},
    };
    for (const Row &r : rows) {
        QString text;
        EXPECT_EQ(RunResultFromWait(r.wait, text), r.result) << r.wait;
        EXPECT_EQ(text, r.text) << r.wait;
    }
}

TEST(GroupRunner, ExitCodeWithoutLowByteIsAnErrorAndTheRunHoldsItsState)
{
    TestEnvironment env;
    Example ex(env);
    bool runningWhileWaiting = false;
    QList<bool> changes;
    ex.runner.OnRunningChanged = [&](bool running) { changes << running; };
    int starts = 0;
    ex.runner.Start = [&](const QString &, const QString &, const QString &, const QString &) {
        ++starts;
        // A handle to a process that ended at once: the fake wait decides.
        return StartProcess(QStringLiteral("/bin/true"), QString());
    };
    ex.runner.Wait = [&](TProcessHandle &h, uint32_t, bool) {
        runningWhileWaiting = ex.runner.Running();
        // A second start while the run waits (a click that got through) is
        // refused: nothing starts, the run's handles stay.
        if (!ex.group.ParProc) {
            EXPECT_TRUE(ex.runner.RunGroup(ex.group, false));
            EXPECT_EQ(starts, 1);
        }
        h.reset();
        return 0x20000100;
    };
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, false));
    EXPECT_TRUE(runningWhileWaiting);
    EXPECT_FALSE(ex.runner.Running());
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_EQ(ex.log.last(), "  *** Error reported by Karvel: Unexpected error!");
    EXPECT_EQ(ex.runner.ErrCount, 1);

    // In parallel mode too.
    ex.group.ParProc = true;
    ex.runner.StartPause = [] {};
    ex.log.clear();
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, false));
    EXPECT_EQ(ex.runner.ErrCount, 3);
    EXPECT_EQ(ex.log.last(), "  *** Error reported by Karvel: Unexpected error! - Backup task: " + ex.mailData);
}

TEST(GroupRunner, InteractiveErrorBoxesSkipCodeFourInWaitingModes)
{
    TestEnvironment env;
    Example ex(env);
    testsupport::writeStandinRules(ex.progDir, {"exit=4"});
    TDialogSeam seam;
    ex.group.Status = 1;
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, true));
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Last().Text, "Error reported by Karvel: Errors during backup!");
    ex.group.Status = 2;
    ASSERT_TRUE(ex.runner.RunGroup(ex.group, true));
    EXPECT_EQ(seam.Shown().size(), 1);
    // Interactive runs do not log.
    EXPECT_EQ(ex.runner.ErrCount, 0);
}

TEST(GroupRunner, AnotherAccountAsksForThePasswordAndNeedsRoot)
{
    TestEnvironment env;
    Example ex(env);
    platform::ScopedLogonIdentity notRoot({ex.group.User, QStringLiteral("host"), false});
    ex.group.User = QStringLiteral("office\\backup");
    ex.group.PwdPrompt = true;
    {
        // Cancelled prompt: nothing started, nothing logged.
        TDialogSeam seam;
        seam.Answer(mrCancel);
        EXPECT_FALSE(ex.runner.RunGroup(ex.group, false));
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_TRUE(seam.Last().Text.contains(
            "Enter the password for user \"office\\backup\"\nto start the the backups of group \"Daily\""))
            << seam.Last().Text.toStdString();
        EXPECT_TRUE(ex.log.isEmpty());
    }
    {
        TDialogSeam seam;
        seam.Act([](TKarvelDialog &d) {
            d.findChild<QLineEdit *>(QStringLiteral("edtPwd"))->setText(QStringLiteral("pw"));
            d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
        });
        EXPECT_TRUE(ex.runner.RunGroup(ex.group, false));
    }
    EXPECT_TRUE(testsupport::readStandinRecord(ex.progDir).isEmpty());
    EXPECT_EQ(ex.log.last().toStdString(), "  *** Error on starting Karvel: Starting a program under another "
                                           "account needs root rights. (0x00000522)");
    // The caller's own account, also as "." or the host name, needs none.
    EXPECT_FALSE(TGroupRunner::NeedsPassword(Example(env).group));
}

namespace {

// A throw-away account of its own with the given password (as .ci/run
// makes one: no home folder, no login shell), deleted again when the
// object goes; Name stays empty where that cannot be done (not root, no
// useradd), and the test is skipped.
struct ThrowAwayAccount
{
    explicit ThrowAwayAccount(const QByteArray &password)
    {
        if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("useradd")).isEmpty())
            return;
        const QString name = QStringLiteral("karvel-lp-%1").arg(QCoreApplication::applicationPid());
        if (QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-s"),
                                                          QStringLiteral("/usr/sbin/nologin"), name})
            != 0)
            return;
        Name = name;
        QProcess chpasswd;
        chpasswd.start(QStringLiteral("chpasswd"));
        chpasswd.write(name.toUtf8() + ':' + password + '\n');
        chpasswd.closeWriteChannel();
        chpasswd.waitForFinished(-1);
        Ok = chpasswd.exitStatus() == QProcess::NormalExit && chpasswd.exitCode() == 0;
    }
    ~ThrowAwayAccount()
    {
        if (!Name.isEmpty())
            QProcess::execute(QStringLiteral("userdel"), {Name});
    }
    QString Name;
    bool Ok = false;
};

} // namespace

TEST(GroupRunner, ARunAsPasswordOfAnyLengthReachesTheLogon)
{
    // Longer than a stored password keeps (64 bytes): 66 letters, and 33
    // Cyrillic ones (66 bytes of UTF-8).
    for (const QString &password : {QString(66, QLatin1Char('p')), QString(33, QChar(0x0416))}) {
        ThrowAwayAccount account(password.toUtf8());
        if (account.Name.isEmpty())
            GTEST_SKIP() << "needs root and useradd";
        ASSERT_TRUE(account.Ok);
        TestEnvironment env;
        Example ex(env);
        // A folder the account can run the stand-in from and record in.
        QTemporaryDir open;
        QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
        ex.runner.KvPath = testsupport::installStandin(open.path());
        ex.group.User = account.Name;
        ex.group.PwdPrompt = true;
        ex.group.Pwd.clear();
        // First the first 64 bytes only, which the logon must refuse; then
        // the whole password, typed into the prompt.
        const QString cut = QString::fromUtf8(password.toUtf8().left(64));
        for (const QString &typed : {cut, password}) {
            TDialogSeam seam;
            seam.Act([&](TKarvelDialog &d) {
                d.findChild<QLineEdit *>(QStringLiteral("edtPwd"))->setText(typed);
                d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
            });
            ex.log.clear();
            EXPECT_TRUE(ex.runner.RunGroup(ex.group, false));
            EXPECT_EQ(seam.Shown().size(), 1) << seam.Texts().join(QLatin1Char('|')).toStdString();
            if (typed == cut) {
                ASSERT_FALSE(ex.log.isEmpty());
                EXPECT_TRUE(ex.log.last().contains(QStringLiteral("(0x0000052E)"))) << ex.log.last().toStdString();
            }
        }
        const auto runs = testsupport::readStandinRecord(open.path());
        ASSERT_EQ(runs.size(), 1) << password.size();
        EXPECT_EQ(runs[0].arguments, ex.baseTokens() + QStringList({ex.docs, ex.mailData}));
    }
}

// A group password that another program stored in its own code page is no
// UTF-8: read from Launchet's settings file, it must reach the logon with
// its own bytes. The same word in UTF-8 is another password, which the
// logon refuses.
TEST(GroupRunner, AStoredPasswordThatIsNoUtf8ReachesTheLogonByteForByte)
{
    const QByteArray password("caf\xE9-Gr\xFC\xDF");
    ThrowAwayAccount account(password);
    if (account.Name.isEmpty())
        GTEST_SKIP() << "needs root and useradd";
    ASSERT_TRUE(account.Ok);
    const QByteArray utf8 = QString::fromLatin1(password).toUtf8();
    for (const QByteArray &stored : {utf8, password}) {
        TestEnvironment env;
        Example ex(env);
        QTemporaryDir open;
        QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
        ex.runner.KvPath = testsupport::installStandin(open.path());

        // The group's account as Launchet's settings file holds it, with
        // the password as the other program stored it, read as the window
        // and the unattended run read it.
        const QString iniName = env.path(QStringLiteral("Launchet.ini"));
        {
            platform::TMemIniFile ini(iniName, platform::TextEncoding::Utf16LE);
            ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("TaskCount"), 1);
            ini.WriteString(GroupSectionName(0), QStringLiteral("Description"), ex.group.Desc);
            ini.WriteString(GroupSectionName(0), QStringLiteral("Username"), account.Name);
            ini.WriteString(GroupSectionName(0), QStringLiteral("Password"), ScramblePassword(stored));
            ini.WriteBool(GroupSectionName(0), QStringLiteral("PasswordPrompt"), false);
            ini.UpdateFile();
        }
        TLaunchetSettings settings;
        ReadSettings(iniName, settings, true);
        ASSERT_EQ(settings.Groups.Count(), 1);
        const TTaskProperties &read = *settings.Groups[0];
        ASSERT_FALSE(read.PwdPrompt);
        ex.group.User = read.User;
        ex.group.Pwd = read.Pwd;
        ex.group.PwdPrompt = read.PwdPrompt;

        TDialogSeam seam; // nothing may be asked
        ex.log.clear();
        EXPECT_TRUE(ex.runner.RunGroup(ex.group, false));
        EXPECT_TRUE(seam.Shown().isEmpty()) << seam.Texts().join(QLatin1Char('|')).toStdString();
        const auto runs = testsupport::readStandinRecord(open.path());
        if (stored == utf8) {
            EXPECT_TRUE(runs.isEmpty());
            ASSERT_FALSE(ex.log.isEmpty());
            EXPECT_TRUE(ex.log.last().contains(QStringLiteral("(0x0000052E)"))) << ex.log.last().toStdString();
        } else {
            ASSERT_EQ(runs.size(), 1) << ex.log.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(runs[0].arguments, ex.baseTokens() + QStringList({ex.docs, ex.mailData}));
        }
    }
}
