#include "mailkeep/MkRun.h"

#include "filetools/Crypt.h"
#include "foundation/BuConsts.h"
#include "foundation/ProgInfo.h"
#include "foundation/WinApiUtils.h"
#include "mail/MailTest.h"
#include "mail/tests/SmtpFixture.h"
#include "mailkeep/MkTaskFiles.h"
#include "platform/LogonType.h"
#include "platform/MemIniFile.h"
#include "product/KvUtils.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/VolumeFixtures.h"
#include "ui/DialogSeam.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>

using namespace mailkeep;
using testsupport::readFile;

namespace {

// A home with one mail profile "default-release" (holding mail and
// prefs.js), the stand-in as "Karvel.exe" in the program folder, and a
// Mailkeep whose message windows are scripted.
class MkRunTest : public ::testing::Test
{
protected:
    // The program folder comes first, since paths() is built from progDir. The mail files are
    // written below "home/" but looked up through MailClientDataDir, so the environment's home
    // folder has to be that one.
    void SetUp() override
    {
        progDir = env.path("prog");
        ASSERT_FALSE(testsupport::installStandin(progDir).isEmpty());
        SetProgramDirForTests(progDir, "Mailkeep");
        data = MailClientDataDir();
        profile = data + "Profiles/abcd.default-release";
        QDir().mkpath(profile + "/Mail/Local Folders");
        env.writeFile("home/.thunderbird/Profiles/abcd.default-release/prefs.js", "user_pref();\n");
        env.writeFile("home/.thunderbird/Profiles/abcd.default-release/Mail/Local Folders/Inbox", "From a\n");
        // A relative entry marked as default: its Path is joined to the data folder, which gives
        // the folder held in the member profile.
        env.writeFile("home/.thunderbird/profiles.ini", "[General]\nStartWithLastProfile=1\n\n[Profile0]\n"
                                                   "Name=default-release\nIsRelative=1\n"
                                                   "Path=Profiles/abcd.default-release\nDefault=1\n");
        setBatch(false);
    }
    void TearDown() override { ResetProgramDirForTests(); }

    // The run learns the kind of logon from this variable: with "batch" its messages go to
    // standard error, with "interactive" to a window.
    void setBatch(bool batch) { env.setEnv(platform::LogonTypeVariable, batch ? "batch" : "interactive"); }

    // AppPath is the folder in which init writes "Mailkeep.ini" and some tests "Karvel.ini"; the
    // places must agree, or Init would miss the settings.
    TMkPaths paths() const
    {
        TMkPaths p;
        p.UserPath = env.path("Documents/");
        p.AppPath = env.path("appdata/Karvel6/");
        p.ProgPath = progDir + "/";
        p.MkApp = data;
        p.CurrentDir = env.root();
        return p;
    }
    // A run with the settings file naming the destination Dest.
    void init(TMailkeepRun &run, const QStringList &args, const QString &dest = QString())
    {
        // The hooks are set before Init, so whatever Init reports is caught as well. stdErr
        // gathers the text of several runs until a test clears it, and clientRunning is read when
        // the run asks, so a test may set it after init.
        run.WriteStdErr = [this](const QString &t) { stdErr += t; };
        run.MailClientRunning = [this](const QString &) { return clientRunning; };
        // The destination has to be in the file before Init reads it; with an empty dest the file
        // is left as it is.
        if (!dest.isEmpty()) {
            QDir().mkpath(env.path("appdata/Karvel6"));
            platform::TMemIniFile ini(env.path("appdata/Karvel6/Mailkeep.ini"));
            ini.WriteString("Config", "BackupDirectory", dest);
            ini.UpdateFile();
        }
        run.Init(args, paths());
        QDir().mkpath(run.JobDir);
    }
    QStringList actions() const
    {
        QStringList out;
        // One action per line, its fields parted by tabs; the second field is the action's name,
        // as in "hibernate" followed by "force=0".
        for (const QString &l : QString::fromUtf8(readFile(env.platformRoot() + "/actions.log")).split('\n'))
            if (!l.isEmpty())
                out << l.section('\t', 1, 1);
        return out;
    }
    QList<testsupport::StandinRun> runs() const { return testsupport::readStandinRecord(progDir); }

    testsupport::TestEnvironment env;
    QString progDir, data, profile, stdErr;
    bool clientRunning = false;
};

// GetStatusOptions(false) is built from the run's own fields, so the /prompt and /wait given at
// the start do not show in it; GetStatusOptions(true) takes them. /wait appears with delay and
// error and is left out with quiet, wait and silent.
TEST_F(MkRunTest, StatusOptions)
{
    TMailkeepRun run;
    init(run, {"/prompt:error", "/wait:7"});
    EXPECT_EQ(run.GetStatusOptions(false), " /prompt:delay /wait:5 /status:normal /hide /force");
    run.StatusIndex = 3;
    run.WaitTime = 12;
    EXPECT_EQ(run.GetStatusOptions(false), " /prompt:error /wait:12 /status:normal /hide /force");
    run.StatusIndex = 2;
    run.StatusOnTop = true;
    EXPECT_EQ(run.GetStatusOptions(false), " /prompt:quiet /status:ontop /hide /force");
    run.StatusIndex = 0;
    EXPECT_EQ(run.GetStatusOptions(false), " /prompt:wait /status:ontop /hide /force");
    run.StatusIndex = 4;
    EXPECT_EQ(run.GetStatusOptions(false), " /prompt:silent /status:ontop /hide /force");
    // Unattended: the command line's values, never on top.
    EXPECT_EQ(run.GetStatusOptions(true), " /prompt:error /wait:7 /status:normal /hide /force");
}

TEST_F(MkRunTest, TaskAndLogFoldersComeFromKarvelsSettings)
{
    const QString jobs = env.path("kv-jobs");
    QDir().mkpath(jobs);
    env.writeFile("appdata/Karvel6/Karvel.ini", "");
    {
        platform::TMemIniFile kv(env.path("appdata/Karvel6/Karvel.ini"));
        kv.WriteString("Config", "JobDir", jobs);
        kv.WriteString("Config", "ProtDir", env.path("kv-logs"));
        kv.UpdateFile();
    }
    // KvSettings is shared by the whole process, so the log folder is remembered here and put back
    // at the end.
    const QString before = KvSettings.Directories.LogDir;
    TMailkeepRun run;
    init(run, {});
    EXPECT_EQ(run.JobDir, jobs + "/");
    EXPECT_EQ(GetLogDir(), env.path("kv-logs") + "/");
    KvSettings.Directories.LogDir = before;
}

TEST_F(MkRunTest, ExitCodeMessages)
{
    TMailkeepRun run;
    init(run, {});
    const QString exe = progDir + "/Karvel.exe";
    struct Case
    {
        int exit;
        int result;
        QString text;
    } cases[] = {
        {0, 0, QString()},
        {4, 4, "Mailkeep\r\nError reported by Karvel: Errors during backup!"},
        {6, 6, "Mailkeep\r\nError reported by Karvel: Invalid task configuration!"},
        {9, 9, "Mailkeep\r\nError reported by Karvel: Unexpected error!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exit);
        ASSERT_TRUE(testsupport::writeStandinRules(progDir, {QString("exit=%1").arg(c.exit)}));
        TDialogSeam seam;
        EXPECT_EQ(run.ExecuteBackupProgram(exe + " task.buj"), c.result);
        EXPECT_EQ(seam.Texts().join("|"), c.text);
    }
    TDialogSeam seam;
    EXPECT_EQ(run.ExecuteBackupProgram(env.path("nowhere/Karvel.exe")), KvNotStarted);
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_TRUE(seam.Last().Text.startsWith("Mailkeep\r\nError on starting Karvel: ")) << seam.Last().Text.toStdString();
}

TEST_F(MkRunTest, BackupFromWindowWritesTaskMapAndStartsKarvel)
{
    TMailkeepRun run;
    // The blank in the folder name checks that the path survives its way through the settings to
    // the profile map.
    init(run, {}, env.path("Backup dir/mail"));
    run.SetProfile("default-release");
    TDialogSeam seam;
    EXPECT_EQ(run.StartBackup(run.BuTaskName, false), 0);
    EXPECT_TRUE(seam.Shown().isEmpty()) << seam.Texts().join("|").toStdString();
    EXPECT_TRUE(QFileInfo::exists(run.BuTaskName));
    EXPECT_EQ(ReadProfilePath(env.path("Backup dir/mail/bu-profiles.ini"), "default-release"), run.MailDir);
    const auto r = runs();
    ASSERT_EQ(r.size(), 1);
    // /prompt:delay and /wait:5 are what the run uses when nothing else is set. The list also
    // shows that the option string is split at its blanks and that the task name comes first.
    EXPECT_EQ(r[0].arguments, QStringList({run.BuTaskName, "/startapp:mailkeep", "/prompt:delay", "/wait:5",
                                           "/status:normal", "/hide", "/force"}));
}

TEST_F(MkRunTest, UnattendedRunInBatchLogonReportsToStdErrAndEnds)
{
    setBatch(true);
    ASSERT_TRUE(testsupport::writeStandinRules(progDir, {"exit=4"}));
    TMailkeepRun run;
    init(run, {"default-release", "/force", "/end:restart", "/prompt:quiet"}, env.path("bu"));
    TDialogSeam seam;
    // CheckForce does the whole run: backup, message and end action. It returns true because
    // /force was given, although the backup fails.
    EXPECT_TRUE(run.CheckForce());
    EXPECT_TRUE(seam.Shown().isEmpty()) << "no window waits in a batch logon";
    EXPECT_EQ(stdErr, "Mailkeep\nError reported by Karvel: Errors during backup!\n");
    EXPECT_EQ(run.ExitStatus.Status(), 4);
    // The restart follows a failed backup too, and the run's status keeps Karvel's exit code 4.
    EXPECT_EQ(actions(), QStringList({"clear-shutdown-block-reason", "restart"}));
    ASSERT_EQ(runs().size(), 1);
    EXPECT_TRUE(runs()[0].arguments.contains("/prompt:quiet"));
    EXPECT_FALSE(runs()[0].arguments.contains("/wait:5"));
}

TEST_F(MkRunTest, UnattendedRunOutcomes)
{
    setBatch(true);
    {
        SCOPED_TRACE("unknown profile: no end action");
        TMailkeepRun run;
        init(run, {"nobody", "/force", "/end:restart"}, env.path("bu"));
        EXPECT_TRUE(run.CheckForce());
        EXPECT_EQ(stdErr, "Mailkeep\nProfile \"nobody\" not found!\n");
        // A wrong profile ends the run before Karvel starts, and the restart asked for is not
        // carried out.
        EXPECT_NE(run.ExitStatus.Status(), 0);
        EXPECT_FALSE(actions().contains("restart"));
        EXPECT_TRUE(runs().isEmpty());
    }
    {
        SCOPED_TRACE("task folder not creatable: reported, then the end action");
        stdErr.clear();
        // A folder below a plain file cannot be created, whatever rights the test runs with.
        env.writeFile("afile", "x");
        TMailkeepRun run;
        init(run, {"/force", "/end:restart", "/taskdir:" + env.path("afile/sub")}, env.path("bu"));
        run.JobDir = env.path("afile/sub/");
        EXPECT_TRUE(run.CheckForce());
        EXPECT_TRUE(stdErr.startsWith("Mailkeep\nError accessing directory: ")) << stdErr.toStdString();
        EXPECT_NE(run.ExitStatus.Status(), 0);
        // Unlike the unknown profile, this failure still leads to the end action.
        EXPECT_EQ(actions().last(), "restart");
    }
    {
        SCOPED_TRACE("lockdown locks before the backup and shuts down after it; success is silent");
        stdErr.clear();
        // The log is removed because the check below compares the whole list of actions, and the
        // scene before left a restart in it.
        QFile::remove(env.platformRoot() + "/actions.log");
        TMailkeepRun run;
        init(run, {"/force", "/end:lockdown"}, env.path("bu"));
        EXPECT_TRUE(run.CheckForce());
        EXPECT_EQ(stdErr, "");
        EXPECT_EQ(run.ExitStatus.Status(), 0);
        EXPECT_EQ(actions(), QStringList({"lock", "clear-shutdown-block-reason", "shutdown"}));
        EXPECT_TRUE(readFile(env.platformRoot() + "/actions.log").contains("force=1 reason=0x80000000"));
    }
    {
        SCOPED_TRACE("log off and suspend");
        QFile::remove(env.platformRoot() + "/actions.log");
        TMailkeepRun run;
        init(run, {"/force", "/end:logoff"}, env.path("bu"));
        run.CheckForce();
        // Both runs write to the same log, so the list below holds the actions of the first
        // followed by those of the second.
        TMailkeepRun run2;
        init(run2, {"/force", "/suspend:hibernate"}, env.path("bu"));
        run2.CheckForce();
        EXPECT_EQ(actions(), QStringList({"clear-shutdown-block-reason", "logoff", "clear-shutdown-block-reason",
                                          "hibernate"}));
        EXPECT_TRUE(readFile(env.platformRoot() + "/actions.log").contains("hibernate\tforce=0"));
    }
    // Without /force CheckForce returns false, and main goes on to the window.
    TMailkeepRun none;
    init(none, {"default-release"});
    EXPECT_FALSE(none.CheckForce());
}

// A task whose passwords the main program stored in its own code page:
// the unattended run reads the task and writes it anew, and each stored
// password keeps its bytes, the mail server's, the log zip's and the
// task's own.
TEST_F(MkRunTest, UnattendedRunKeepsTheBytesOfTheTasksPasswords)
{
    setBatch(true);
    // None of these is valid UTF-8: the byte FC never occurs there, and E9 would need two
    // continuation bytes after it. Decoding such a password as UTF-8 and encoding it again would
    // change it, so the equal bytes at the end show that the run kept them.
    const QByteArray mailPwd("Gr\xFC\xDF");
    const QByteArray zipPwd("caf\xE9");
    const QByteArray taskPwd("caf\xE9-Gr\xFC\xDF");
    TMailkeepRun run;
    init(run, {"default-release", "/force"}, env.path("bu"));
    // The task must carry the name that the run derives from the profile, "mk-" + profile +
    // ".buj"; under another name the run would not meet these passwords at all.
    const QString task = run.JobDir + "mk-default-release.buj";
    {
        platform::TMemIniFile ini(task, platform::TextEncoding::Utf16LE);
        ini.WriteString("Global", "Encrypt", "1");
        ini.WriteString("Global", "FixPassword", "1");
        ini.WriteString("Global", "Password", ScramblePassword(taskPwd));
        ini.WriteString("Mail", "SMTP", "mail.example.org");
        ini.WriteString("Mail", "Recipients", "admin@example.org");
        ini.WriteString("Mail", "Password", ScramblePassword(mailPwd));
        ini.WriteString("Mail", "AsZip", "2");
        ini.WriteString("Mail", "Encrypt", ScramblePassword(zipPwd));
        ini.UpdateFile();
    }
    EXPECT_TRUE(run.CheckForce());
    EXPECT_EQ(run.ExitStatus.Status(), 0) << stdErr.toStdString();
    ASSERT_EQ(runs().size(), 1);
    const platform::TMemIniFile back(task);
    EXPECT_EQ(UnscramblePassword(back.ReadString("Mail", "Password", "")), mailPwd);
    EXPECT_EQ(UnscramblePassword(back.ReadString("Mail", "Encrypt", "")), zipPwd);
    EXPECT_EQ(UnscramblePassword(back.ReadString("Global", "Password", "")), taskPwd);
}

TEST_F(MkRunTest, VolumePlaceholderTakesTheMailDriveLabel)
{
    setBatch(true);
    // The mail folder lies on the volume "MAILDISK"; the backup folder names it.
    platform::ScopedVolumeSource volumes({testsupport::vol("/dev/sda1", "/", "ext4", "ROOT"),
                                          testsupport::vol("/dev/sdb1", env.root().toUtf8().constData(), "ext4",
                                                           "MAILDISK")});
    TMailkeepRun run;
    // The mail folder lies below both mount points, "/" and the test's root. The longer one must
    // win, so %volume% becomes MAILDISK and not ROOT.
    init(run, {"/force"}, env.path("bu/%volume%"));
    EXPECT_TRUE(run.CheckForce());
    EXPECT_EQ(stdErr, "");
    // The profile map lands where Karvel's backup goes.
    EXPECT_EQ(ReadProfilePath(env.path("bu/MAILDISK/bu-profiles.ini"), "default-release"), run.MailDir);
}

TEST_F(MkRunTest, InteractiveUnattendedRunWaitsForTheMessage)
{
    ASSERT_TRUE(testsupport::writeStandinRules(progDir, {"exit=5"}));
    TMailkeepRun run;
    init(run, {"/force", "/end:shutdown"}, env.path("bu"));
    TDialogSeam seam;
    // In an interactive logon the error is a window that needs an answer, where the batch run
    // above wrote to standard error; the shutdown follows once it is confirmed.
    seam.Answer(mrOk);
    EXPECT_TRUE(run.CheckForce());
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_TRUE(seam.Last().Text.startsWith("Mailkeep\r\nError reported by Karvel: "));
    EXPECT_EQ(actions().last(), "shutdown");
    EXPECT_EQ(run.ExitStatus.Status(), 5);
}

// --- Restore -------------------------------------------------------------

class MkRestoreTest : public MkRunTest
{
protected:
    // The base class has to build the home first, as init reads it. The run then starts with "bu"
    // as destination and the profile chosen, so MailDir is set before a test begins.
    void SetUp() override
    {
        MkRunTest::SetUp();
        init(run, {}, env.path("bu"));
        run.SetProfile("default-release");
        // Each question takes the next entry of browseAnswers; with none left it acts as a
        // cancelled browser. The titles are kept so that a test can count the questions.
        run.BrowseFolder = [this](const QString &title, const QString &, QString &dir) {
            browsed << title;
            if (browseAnswers.isEmpty())
                return false;
            dir = browseAnswers.takeFirst();
            return true;
        };
    }
    // A plain backup of the profile as it lay in From.
    QString backupOf(const QString &from)
    {
        QString error;
        QDir().mkpath(env.path("bu"));
        EXPECT_TRUE(WriteProfileInfo(env.path("bu"), "default-release", from, error));
        // A plain backup keeps the source's whole path below the destination: "/x/old/p" lies in
        // "bu/x/old/p", hence mid(1) for the leading delimiter. writeFile takes a name relative to
        // the root, so the root and its delimiter are cut off again.
        const QString s = env.path("bu/") + from.mid(1);
        env.writeFile(s.mid(env.root().size() + 1) + "/prefs.js", "user_pref();\n");
        return s;
    }
    // Gives the whole restore task as text, not just its source, so the tests search it for a
    // folder name.
    QString restoreSource() const
    {
        platform::TMemIniFile ini(run.ReTaskName);
        QStringList lines;
        ini.GetStrings(lines);
        return lines.join("\n");
    }

    TMailkeepRun run;
    QStringList browsed, browseAnswers;
    QString proposal;
};

TEST_F(MkRestoreTest, MovedProfileRestoresFromWhereItWasBackedUp)
{
    // The map names a folder other than the run's MailDir, which brings up the question about the
    // changed configuration. The files must still be taken from the place below the old path.
    const QString old = env.path("old/abcd.default-release");
    const QString s = backupOf(old);
    TDialogSeam seam;
    seam.Answer(mrYes);            // "configuration was changed": restore anyway
    seam.Click("Continue");        // restore into the profile's own folder
    EXPECT_TRUE(run.RestoreMailData(env.path("bu")));
    ASSERT_EQ(seam.Shown().size(), 2) << seam.Texts().join("|").toStdString();
    EXPECT_TRUE(seam.Shown()[0].Text.contains("Thunderbird configuration was changed since last backup!"));
    EXPECT_TRUE(restoreSource().contains(s)) << restoreSource().toStdString();
    ASSERT_EQ(runs().size(), 1);
    EXPECT_EQ(runs()[0].arguments, QStringList({run.ReTaskName, "/hide", "/prompt:wait", "/restore"}));
}

TEST_F(MkRestoreTest, NoDataAfterMatchGivesManualChoice)
{
    // The map matches, but the backup folder has lost its prefs.js. Without that file it does not
    // count as mail data, and the user has to choose a folder.
    const QString s = backupOf(run.MailDir);
    QFile::remove(s + "/prefs.js");
    const QString manual = env.path("manual");
    // A compressed prefs.js.gz counts as mail data as well, so the second manual choice is
    // accepted.
    env.writeFile("manual/prefs.js.gz", "gz");
    browseAnswers << env.path("empty/") << manual + "/";
    QDir().mkpath(env.path("empty"));
    TDialogSeam seam;
    seam.Answer(mrOk);                 // "No Thunderbird data found" for the matched folder
    seam.Answer(mrOk);                 // ... and for the first manual choice
    seam.Click("Continue");
    EXPECT_TRUE(run.RestoreMailData(env.path("bu")));
    const QStringList texts = seam.Texts();
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], "Mailkeep\r\nNo Thunderbird data found in \"" + s + "/\"!");
    EXPECT_EQ(texts[1], "Mailkeep\r\nNo Thunderbird data found in \"" + env.path("empty/") + "\"!");
    EXPECT_EQ(browsed.size(), 2);
    EXPECT_TRUE(restoreSource().contains(manual)) << restoreSource().toStdString();
}

TEST_F(MkRestoreTest, WithoutMapAsksForManualChoice)
{
    TDialogSeam seam;
    // Nothing was backed up to "bu", so there is no profile map and the run has to ask; No ends it
    // before Karvel starts.
    seam.Answer(mrNo);
    EXPECT_FALSE(run.RestoreMailData(env.path("bu")));
    EXPECT_EQ(seam.Texts(), QStringList({"Could not find backup information for selected profile!\r\n"
                                         "Select backup directory manually?"}));
    EXPECT_TRUE(runs().isEmpty());
}

TEST_F(MkRestoreTest, OtherFolderAdjustsProfileOnlyAfterSuccess)
{
    backupOf(run.MailDir);
    const QString target = env.path("Documents/NewMail");
    QDir().mkpath(target);
    // The failing restore comes first, while the profile still points to its old folder. The other
    // way round the profile would already be adjusted when the failure is tested.
    for (int exit : {4, 0}) {
        SCOPED_TRACE(exit);
        ASSERT_TRUE(testsupport::writeStandinRules(progDir, {QString("exit=%1").arg(exit)}));
        browseAnswers = {target + "/"};
        TDialogSeam seam;
        seam.Click("Other directory");
        seam.Answer(mrOk);   // Karvel's error (exit 4 only)
        seam.Answer(mrYes);  // "Adjust Thunderbird profile?"
        if (exit == 0) {
            // Clear drops the answers queued above: a successful restore shows no error, so the
            // mrOk meant for it would be taken by the question about the profile.
            seam.Clear();
            seam.Click("Other directory");
            seam.Answer(mrYes);
        }
        EXPECT_TRUE(run.RestoreMailData(env.path("bu")));
        const QStringList texts = seam.Texts();
        EXPECT_EQ(texts.contains("Adjust Thunderbird profile?"), exit == 0) << texts.join("|").toStdString();
    }
    EXPECT_EQ(run.MailDir, target);
    // The new folder lies outside the data folder, so the entry holds its full path.
    EXPECT_TRUE(readFile(data + "profiles.ini").contains(target.toUtf8()));
}

TEST_F(MkRestoreTest, CancelInOtherFolderLoopStartsNothing)
{
    backupOf(run.MailDir);
    env.writeFile("full/x", "x");
    // There is one answer for two questions: the first choice is refused because the folder holds
    // a file, and the second finds the list empty and counts as cancelled.
    browseAnswers = {env.path("full/")};
    TDialogSeam seam;
    seam.Click("Other directory");
    seam.Click("Other directory");  // the folder is not empty: choose again; the browser is cancelled
    EXPECT_FALSE(run.RestoreMailData(env.path("bu")));
    EXPECT_TRUE(seam.Texts().last().contains("is not empty!"));
    EXPECT_TRUE(runs().isEmpty());
}

// --- Move ----------------------------------------------------------------

class MkMoveTest : public MkRestoreTest
{
};

TEST_F(MkMoveTest, MoveIntoProposedFolder)
{
    const QString source = run.MailDir;
    browseAnswers = {QString()};  // keep the proposal
    // dir arrives holding the proposed folder. Leaving it alone and returning true means that the
    // user accepts it.
    run.BrowseFolder = [this](const QString &, const QString &, QString &dir) {
        proposal = dir;
        return true;
    };
    TDialogSeam seam;
    seam.Answer(mrYes);
    seam.Answer(mrOk);
    ASSERT_TRUE(run.MoveMailData()) << seam.Texts().join("|").toStdString();
    const QString target = env.path("Documents/Mail");
    EXPECT_EQ(proposal, target);
    EXPECT_EQ(run.MailDir, target);
    EXPECT_TRUE(QFileInfo::exists(target + "/Mail/Local Folders/Inbox"));
    // The old profile folder stays behind, but empty; Hidden is in the filter so that a dot file
    // left there would be noticed.
    EXPECT_TRUE(QFileInfo(source).isDir());
    EXPECT_TRUE(QDir(source).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(readFile(data + "profiles.ini").contains(("Path=" + target).toUtf8()));
    EXPECT_EQ(seam.Texts().last(), "Mail data successfully moved to:\r\n\"" + run.MailDirDisplay + "\"");
}

TEST_F(MkMoveTest, RefusedTargets)
{
    const QString source = run.MailDir;
    env.writeFile("Documents/Full/keep.txt", "x");
    struct Case
    {
        QString target;
        QString text;
    } cases[] = {
        {env.path("Documents/Full"), "The selected directory \"" + env.path("Documents/Full") + "\" is not empty!"},
        {source + "/Sub", "The new mail folder must not lie inside the mail profile:\r\n\"" + source + "/Sub\""},
        {source, "The source directory is the same as the destination directory:\r\n" + source},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        run.BrowseFolder = [&](const QString &, const QString &, QString &dir) {
            // The answer ends in a delimiter, while the expected messages name the folder without
            // it, so the comparison with the source has to hold despite that delimiter.
            dir = c.target + "/";
            return true;
        };
        TDialogSeam seam;
        seam.Answer(mrYes);
        seam.Answer(mrOk);
        EXPECT_FALSE(run.MoveMailData());
        EXPECT_EQ(seam.Texts().last(), "Mailkeep\r\n" + c.text);
        // A refusal must come before a file is moved, so the source still has its prefs.js and
        // MailDir still names it.
        EXPECT_TRUE(QFileInfo::exists(source + "/prefs.js"));
        EXPECT_EQ(run.MailDir, source);
    }
    EXPECT_TRUE(QFileInfo::exists(env.path("Documents/Full/keep.txt")));
    EXPECT_FALSE(QFileInfo::exists(env.path("Documents/Mail"))) << "the unused proposal is removed";
}

TEST_F(MkMoveTest, RunningClientStopsTheMove)
{
    // The client counts as running throughout, so Continue does not help: the run checks again
    // after it and gives up.
    clientRunning = true;
    TDialogSeam seam;
    seam.Answer(mrYes);
    seam.Click("Continue");
    seam.Answer(mrOk);
    EXPECT_FALSE(run.MoveMailData());
    EXPECT_EQ(seam.Texts().last(), "Mailkeep\r\nThunderbird is still running - cannot move mail data!");
    // The question carries the main window's caption.
    ASSERT_GE(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[1].Title, "Backup and restore Thunderbird mail data");
    EXPECT_TRUE(seam.Shown()[1].Text.startsWith("Please close the running Thunderbird application"));
}

} // namespace

namespace {

TEST_F(MkRunTest, StartReadsVersionPrinterAndPortableSettings)
{
    // The real program file in the program folder: its version information
    // is what the start reads, nothing set by hand.
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationDirPath() + "/Mailkeep", progDir + "/Mailkeep"));
    // Both globals are remembered here and put back below. The version information is then
    // emptied, so that the values checked after init must have come from the start itself.
    const TFileVersionInfo saved = ProgVersionInfo;
    const TPrinterSettings savedPrinter = KvSettings.PrinterSettings;
    ProgVersionInfo = TFileVersionInfo();
    env.writeFile("appdata/Karvel6/Karvel.ini", "[Printer]\nPrinter=Office\nLeftMargin=333\n");
    TMailkeepRun run;
    init(run, {}, env.path("bu"));
    TFileVersionInfo file;
    ASSERT_TRUE(ReadVersionInfo(progDir + "/Mailkeep", file));
    EXPECT_EQ(ProgVersionInfo.InternalName, "Mailkeep");
    EXPECT_EQ(ProgVersionInfo.Version, file.Version);
    EXPECT_EQ(run.ProgVersName, "Mailkeep (" + CutVersion(file.Version, 3) + ")");
    // The main program's printer settings for the text viewer.
    EXPECT_EQ(KvSettings.PrinterSettings.PrtName, "Office");
    EXPECT_EQ(KvSettings.PrinterSettings.Margins.left(), 333);

    // The task file and the test mail carry them.
    run.SetProfile(run.MailProfile);
    ASSERT_TRUE(run.SaveTask(run.BuTaskName, false));
    const platform::TMemIniFile task(run.BuTaskName);
    EXPECT_EQ(task.ReadString("Unicode", "Version", QString()), CutVersion(file.Version, 3));
    mailtest::SmtpServer server(env.path("server"));
    ASSERT_GT(server.port(), 0);
    mail::TTestMailSettings mailSettings;
    mailSettings.Host = "127.0.0.1";
    mailSettings.Port = server.port();
    mailSettings.Sender = "Karvel";
    mailSettings.ReplyTo = "admin@example.org";
    mailSettings.Recipients = {"anna@example.org"};
    // The mail goes to a server on the loopback address, so nothing leaves the machine. The mailer
    // comes from the run, and the body and the User-Agent header must show the program's name.
    const mail::TTestMailResult sent = mail::SendTestMail(*run.Mailer, mailSettings);
    ASSERT_TRUE(sent.Ok) << sent.Message.toStdString();
    const QJsonObject received = server.readMessage(1);
    EXPECT_EQ(mailtest::MailHeaderFaults(received), QStringList());
    EXPECT_TRUE(received.value("body").toString().startsWith("This is a test mail from Mailkeep ("
                                                              + CutVersion(file.Version, 3) + ")"))
        << received.value("body").toString().toStdString();
    EXPECT_TRUE(server.message(1).contains(("User-Agent: Mailkeep" + GetBitnessText() + " (").toUtf8()));
    ProgVersionInfo = saved;
    KvSettings.PrinterSettings = savedPrinter;

    // Started from a USB drive, the settings stay with the program.
    const platform::ScopedVolumeSource usb(
        {testsupport::vol("/dev/sdz1", progDir.toUtf8().constData(), "vfat", "STICK", true, platform::BusTypeUsb)});
    // The program folder now counts as lying on a USB volume, so this start has to choose it over
    // AppPath, for Mailkeep's settings and for Karvel's alike.
    TMailkeepRun portable;
    init(portable, {});
    EXPECT_EQ(portable.SettingsDir, progDir + "/");
    EXPECT_EQ(portable.IniName, progDir + "/Mailkeep.ini");
    EXPECT_EQ(KvIniName, progDir + "/Karvel.ini");
}

TEST_F(MkRunTest, TheProgramRunsUnattendedWithoutDisplay)
{
    // As cron or a systemd timer starts it: no display and no session.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID",
                             platform::LogonTypeVariable})
        env.unsetEnv(name);
    QDir().mkpath(env.path("appdata"));
    const QString ini = env.path("mk.ini");
    {
        platform::TMemIniFile f(ini);
        f.WriteString("Config", "BackupDirectory", env.path("bu"));
        f.UpdateFile();
    }
    const QString mailkeep = QCoreApplication::applicationDirPath() + "/Mailkeep";
    ASSERT_TRUE(QFile::exists(mailkeep));
    ASSERT_TRUE(testsupport::writeStandinRules(progDir, {"exit=3"}));
    QDir().mkpath(env.path("jobs"));
    QProcess p;
    p.setWorkingDirectory(progDir);  // "Karvel.exe" is found in the current folder
    // This starts the program itself, not a TMailkeepRun in the test, so main's way from
    // CheckForce to the exit code is covered too.
    p.start(mailkeep, {"default-release", "/force", "/ini:" + ini, "/end:restart", "/taskdir:" + env.path("jobs")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 3) << "Karvel's error number";
    EXPECT_TRUE(p.readAllStandardError().contains("Mailkeep\nError reported by Karvel: Source directory not found!\n"));
    ASSERT_EQ(runs().size(), 1);
    EXPECT_EQ(runs()[0].arguments.first(), env.path("jobs/mk-default-release.buj"));
    EXPECT_EQ(actions().last(), "restart");
    // The task file names the program that wrote it with its own version.
    TFileVersionInfo file;
    ASSERT_TRUE(ReadVersionInfo(mailkeep, file));
    const platform::TMemIniFile task(env.path("jobs/mk-default-release.buj"));
    EXPECT_EQ(task.ReadString("Unicode", "Program", QString()), "Karvel");
    EXPECT_EQ(task.ReadString("Unicode", "Version", QString()), CutVersion(file.Version, 3));
    EXPECT_FALSE(file.Version.isEmpty());

    // Stopping before Karvel starts ends non-zero too.
    QProcess q;
    q.setWorkingDirectory(progDir);
    q.start(mailkeep, {"nobody", "/force", "/ini:" + ini});
    ASSERT_TRUE(q.waitForFinished(60000));
    EXPECT_NE(q.exitCode(), 0);
    EXPECT_TRUE(q.readAllStandardError().contains("Profile \"nobody\" not found!"));
    // The record grows with each start, so a count that is still 1 shows that Karvel was not
    // started again.
    EXPECT_EQ(runs().size(), 1);

    // Without "force" the window would wait for a person nobody can be:
    // one line says why, and the start fails.
    QProcess w;
    w.setWorkingDirectory(progDir);
    w.start(mailkeep, {"/ini:" + ini});
    ASSERT_TRUE(w.waitForFinished(60000));
    EXPECT_EQ(w.exitCode(), 1);
    EXPECT_TRUE(w.readAllStandardError().contains(
        "Mailkeep: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)."));
    EXPECT_EQ(runs().size(), 1);
}

} // namespace

namespace {

// A move has two parts, the files and the entry in "profiles.ini". When the entry cannot be
// rewritten, the files have to be back in the old folder, or the client would look for its mail in
// an empty one.
TEST_F(MkMoveTest, FailedProfileRewriteTakesTheMoveBack)
{
    const QString source = run.MailDir;
    run.BrowseFolder = [this](const QString &, const QString &, QString &dir) {
        dir = env.path("Documents/NewHome/");
        return true;
    };
    // "profiles.ini" cannot be rewritten: it is a link into a folder that is
    // not there (permissions would not bind a test run by root).
    const QByteArray before = readFile(data + "profiles.ini");
    QFile::rename(data + "profiles.ini", data + "saved.ini");
    ASSERT_TRUE(QFile::link(data + "gone/profiles.ini", data + "profiles.ini"));
    TDialogSeam seam;
    seam.Answer(mrYes);
    seam.Answer(mrOk);
    const bool moved = run.MoveMailData();
    // The real file is put back before the first check, so the later comparison reads it and not
    // the link; the move's result waits in moved until then.
    QFile::remove(data + "profiles.ini");
    QFile::rename(data + "saved.ini", data + "profiles.ini");
    EXPECT_FALSE(moved);
    EXPECT_TRUE(seam.Texts().last().startsWith("Mailkeep\r\nError moving mail data from \"" + source + "\""))
        << seam.Texts().last().toStdString();
    // The data are whole where "profiles.ini" still points.
    EXPECT_TRUE(QFileInfo::exists(source + "/Mail/Local Folders/Inbox"));
    EXPECT_FALSE(QFileInfo::exists(env.path("Documents/NewHome/prefs.js")));
    EXPECT_EQ(run.MailDir, source);
    EXPECT_EQ(readFile(data + "profiles.ini"), before);
}

} // namespace
