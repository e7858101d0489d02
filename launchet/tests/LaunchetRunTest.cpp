// Launchet's command line (every option of the table, abbreviations, empty
// values, the place of the settings file) and the unattended run: groups
// run through the stand-in, the run log's lines and file, the end action in
// actions.log, the end-action question's six answers and Cancel, a missing
// main program, a cancelled password prompt, and the exit status.

#include "launchet/LaunchetRun.h"

#include "foundation/ProgInfo.h"
#include "launchet/RunLog.h"
#include "platform/LogonProcess.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>

using namespace launchet;
using testsupport::readFile;
using testsupport::TestEnvironment;

// ---- command line ----------------------------------------------------------

TEST(LaunchetArgs, OptionTable)
{
    // The members are in the order of the table's columns. A row states the complete result, so an
    // option that also switches something it should not is noticed.
    struct Row
    {
        QStringList args;
        bool force, term, log, prompt, lock, dark;
        TDownMode down;
        TSuspendMode suspend;
    };
    // An abbreviation is resolved with its form: "/l:1" carries a value and means logmode, "/l"
    // carries none and means lockscreen. Among the words of "/end:", "lo" fits both lockdown and
    // logoff and gives lockdown, which sets the screen lock and the shutdown together. For
    // logmode, a value that starts with 0 ("0 x") turns the log off, while an empty value or "x"
    // turns it on. Of two equal options the later one wins.
    const Row rows[] = {
        {{"/force"}, true, false, false, false, false, false, dmNone, smNone},
        {{"/f"}, true, false, false, false, false, false, dmNone, smNone},
        {{"-force"}, true, false, false, false, false, false, dmNone, smNone},
        {{"/term"}, false, true, false, false, false, false, dmNone, smNone},
        {{"/logmode:1"}, false, false, true, false, false, false, dmNone, smNone},
        {{"/logmode:1", "/logmode:0"}, false, false, false, false, false, false, dmNone, smNone},
        {{"/logmode:"}, false, false, true, false, false, false, dmNone, smNone},
        {{"/logmode:x"}, false, false, true, false, false, false, dmNone, smNone},
        {{"/logmode:0 x"}, false, false, false, false, false, false, dmNone, smNone},
        {{"/l:1"}, false, false, true, false, false, false, dmNone, smNone},
        {{"/l"}, false, false, false, false, true, false, dmNone, smNone},
        {{"/prompt"}, false, false, false, true, false, false, dmNone, smNone},
        {{"/lockscreen"}, false, false, false, false, true, false, dmNone, smNone},
        {{"/dark"}, false, false, false, false, false, true, dmNone, smNone},
        {{"/end:shutdown"}, false, false, false, false, false, false, dmShutdown, smNone},
        {{"/end:lockdown"}, false, false, false, false, true, false, dmShutdown, smNone},
        {{"/end:lo"}, false, false, false, false, true, false, dmShutdown, smNone},
        {{"/end:logoff"}, false, false, false, false, false, false, dmLogOff, smNone},
        {{"/end:RESTART"}, false, false, false, false, false, false, dmRestart, smNone},
        {{"/end:poweroff"}, false, false, false, false, false, false, dmPowerOff, smNone},
        {{"/end:hybrid"}, false, false, false, false, false, false, dmNone, smNone},
        // An empty value changes nothing (the first word would match it).
        {{"/end:"}, false, false, false, false, false, false, dmNone, smNone},
        {{"/end:logoff", "/end:"}, false, false, false, false, false, false, dmLogOff, smNone},
        {{"/suspend:standby"}, false, false, false, false, false, false, dmNone, smStandby},
        {{"/suspend:h"}, false, false, false, false, false, false, dmNone, smHibernate},
        {{"/suspend:"}, false, false, false, false, false, false, dmNone, smNone},
        {{"/suspend:sleep"}, false, false, false, false, false, false, dmNone, smNone},
        {{"/erractions:3", "/parallel"}, false, false, false, false, false, false, dmNone, smNone},
    };
    for (const Row &r : rows) {
        // Each row is parsed on its own, so no row inherits a flag from the one before.
        const TLaunchetArgs a = ParseLaunchetArgs(r.args);
        const std::string what = r.args.join(' ').toStdString();
        EXPECT_EQ(a.Force, r.force) << what;
        EXPECT_EQ(a.TermProgs, r.term) << what;
        EXPECT_EQ(a.WriteLog, r.log) << what;
        EXPECT_EQ(a.ActPrompt, r.prompt) << what;
        EXPECT_EQ(a.FLockScreen, r.lock) << what;
        EXPECT_EQ(a.UseDarkMode, r.dark) << what;
        EXPECT_EQ(a.LogOffMode, r.down) << what;
        EXPECT_EQ(a.SuspendMode, r.suspend) << what;
        // An option that is not known here, such as "/parallel", is dropped and must not turn up
        // as the name of a group.
        EXPECT_TRUE(a.Groups.isEmpty()) << what;
    }
}

// Names may contain commas and blanks and may begin with a slash: "/home/u/Weekly" matches no
// option and is therefore a group. Options may stand between the names, and the names keep their
// order.
TEST(LaunchetArgs, GroupNamesStayAList)
{
    const TLaunchetArgs a = ParseLaunchetArgs(
        {"Daily", "/force", "A,B", "/home/u/Weekly", "/ini:/conf/", "Nightly run"});
    EXPECT_EQ(a.Groups, (QStringList{"Daily", "A,B", "/home/u/Weekly", "Nightly run"}));
    EXPECT_EQ(a.AIniPath, "/conf/");
    EXPECT_TRUE(a.Force);
}

TEST(LaunchetArgs, SettingsFileOfTheIniOption)
{
    struct Row
    {
        QString value;
        QString iniName;
        QString aIniPath;
    };
    const QString app = "/home/u/.config/Karvel6/";
    const QString settings = "/home/u/.config/Karvel6/";
    // A bare name such as "my" gets the extension and is looked up in the program's own folder,
    // with AIniPath left empty. A value with a folder part is a folder, unless it ends in ".ini":
    // "/srv/my conf" gives "/srv/my conf/Launchet.ini". Dots are resolved first, so
    // "/conf/../etc/x/" becomes "/etc/x/".
    const Row rows[] = {
        {"", settings + "Launchet.ini", ""},
        {"/conf/", "/conf/Launchet.ini", "/conf/"},
        {"/srv/my conf", "/srv/my conf/Launchet.ini", "/srv/my conf/"},
        {"/conf/../etc/x/", "/etc/x/Launchet.ini", "/etc/x/"},
        {"/conf/my.ini", "/conf/my.ini", "/conf/"},
        {"my.ini", app + "my.ini", ""},
        {"my", app + "my.ini", ""},
    };
    for (const Row &r : rows) {
        // The folders are passed in as arguments, so the result does not depend on the account or
        // the machine that runs the test.
        const TIniLocation loc = ResolveIniLocation(r.value, app, settings, "Launchet");
        EXPECT_EQ(loc.IniName, r.iniName) << r.value.toStdString();
        EXPECT_EQ(loc.AIniPath, r.aIniPath) << r.value.toStdString();
    }
}

// Answer 0 keeps both modes of the command line. The answers 1 and 2 clear the log-off mode and
// set a suspend mode, and 3 to 5 do the reverse, so one answer never leaves two end actions
// standing.
TEST(LaunchetArgs, EndChoiceOfEveryAnswer)
{
    struct Row
    {
        // The number of the button, with 256 added when the option to terminate programs is
        // ticked: 258 is button 2 with the tick, 256 is button 0 with it. -1 means Cancel.
        int answer;
        bool cancelled, term;
        TDownMode down;
        TSuspendMode suspend;
    };
    // The command line said "/end:shutdown /suspend:standby".
    const Row rows[] = {
        {-1, true, false, dmShutdown, smStandby},      {0, false, false, dmShutdown, smStandby},
        {256, false, true, dmShutdown, smStandby},     {1, false, false, dmNone, smStandby},
        {2, false, false, dmNone, smHibernate},        {258, false, true, dmNone, smHibernate},
        {3, false, false, dmLogOff, smNone},           {4, false, false, dmRestart, smNone},
        {5, false, false, dmShutdown, smNone},
    };
    for (const Row &r : rows) {
        const TEndChoice c = EndChoiceFromAnswer(r.answer, dmShutdown, smStandby);
        // After Cancel the run does not take place, so the remaining fields are not checked in
        // that case.
        EXPECT_EQ(c.Cancelled, r.cancelled) << r.answer;
        if (r.cancelled)
            continue;
        EXPECT_EQ(c.TermProgs, r.term) << r.answer;
        EXPECT_EQ(c.LogOffMode, r.down) << r.answer;
        EXPECT_EQ(c.SuspendMode, r.suspend) << r.answer;
    }
}

// ---- unattended run ---------------------------------------------------------

namespace {

// A fixed time makes the log lines predictable: it prints as "2026-03-01 22:15:00" for the start
// and for the end of a run.
const QDateTime Started(QDate(2026, 3, 1), QTime(22, 15, 0));

// A program folder with Launchet and the stand-in "Karvel.exe", a settings
// folder with blanks, groups Daily (Docs), Weekly (Mail Data) and A,B.
struct World
{
    World()
    {
        progDir = env.path("bin");
        QDir().mkpath(progDir);
        // This is a setting of the whole process and not of this object, which is why the
        // destructor takes it back. Two worlds must not be alive at the same time.
        SetProgramDirForTests(progDir, "Launchet");
        kvPath = testsupport::installStandin(progDir);
        // The blank shows whether paths survive being passed as arguments, and the slash is needed
        // because file names are appended directly.
        confDir = env.path("my conf") + "/";
        docs = env.writeFile("Jobs/Docs.buj", "x");
        mailData = env.writeFile("Jobs/Mail Data.buj", "x");
        iniName = confDir + "Launchet.ini";
        TLaunchetSettings s;
        addGroup(s, "Daily", docs);
        addGroup(s, "Weekly", mailData);
        addGroup(s, "A,B", docs);
        // Weekly is the second group, so a test can tell index 1 found by name from an index that
        // was left at 0.
        s.LastTask = "Weekly";
        QDir().mkpath(confDir);
        WriteSettingsFile(iniName, s, {"Launchet", "6.0.0.1"});
        // Kept for the comparison after a run, which must not change the settings file.
        iniBytes = readFile(iniName);
    }
    ~World() { ResetProgramDirForTests(); }

    static void addGroup(TLaunchetSettings &s, const QString &name, const QString &task)
    {
        auto g = std::make_unique<TTaskProperties>(name);
        // The account of the test itself, so that these groups run without a password question. A
        // test that wants the question changes User afterwards.
        g->User = platform::currentLogonIdentity().loginName;
        g->AddTask(task, true);
        s.Groups.Add(std::move(g));
    }

    // Init with the arguments and the fixed clock; the run is not a batch
    // logon unless Batch.
    void init(TLaunchetRun &run, QStringList args, bool batch = false)
    {
        args << "/ini:" + confDir;
        // Init reads the arguments and the settings. The hooks below are set after it and before
        // CheckForce, where the groups run and the log is written.
        run.Init(args);
        run.Clock = [] { return Started; };
        // An empty pause keeps a failed write of the log from slowing the tests down.
        run.LogRetryPause = [] {};
        // batch is captured by value because the function is called after init() has returned,
        // when a reference to the parameter would no longer be valid.
        run.IsBatch = [batch] { return batch; };
    }

    QStringList actions() const
    {
        QStringList out;
        const QString text = QString::fromUtf8(readFile(env.platformRoot() + "/actions.log"));
        // The action's name is the second field of a line separated by tabs. Empty parts are
        // skipped, since the line end after the last entry would otherwise count as an action
        // without a name.
        for (const QString &line : text.split('\n', Qt::SkipEmptyParts))
            out << line.section('\t', 1, 1);
        return out;
    }

    // env is declared first because the constructor takes its paths from it, and it is destroyed
    // last, after the fields that refer to its folders.
    TestEnvironment env;
    QString progDir;
    QString kvPath;
    QString confDir;
    QString docs;
    QString mailData;
    QString iniName;
    QByteArray iniBytes;
};

// The time as the run log prints it. It uses the program's own formatting, and the Init test pins
// that format once as plain text.
QString when()
{
    return LogDateTimeText(Started);
}

} // namespace

TEST(LaunchetRun, InitFindsTheSettingsAndTheMainProgram)
{
    World w;
    TLaunchetRun run;
    w.init(run, {"Weekly", "Daily"});
    EXPECT_EQ(run.IniName, w.iniName);
    EXPECT_EQ(run.AIniPath, w.confDir);
    EXPECT_EQ(run.LogName, w.confDir + "Launchet.log");
    EXPECT_EQ(run.KvPath, w.kvPath);
    EXPECT_EQ(run.Groups.Count(), 3);
    // The order is that of the command line. In the settings file Daily comes before Weekly.
    EXPECT_EQ(run.ConfigList, (QStringList{"Weekly", "Daily"}));
    EXPECT_EQ(run.LastTask, "Weekly");
    // The index is the position among the groups of the settings file, so Weekly gives 1 although
    // it was named first.
    EXPECT_EQ(run.TaskIndex, 1);
    EXPECT_FALSE(run.Force);
    EXPECT_EQ(LogDateTimeText(Started), "2026-03-01 22:15:00");

    // Without a named group the settings file's LastTask is shown.
    TLaunchetRun second;
    // No name is given here, so the value comes from the file.
    w.init(second, {});
    EXPECT_EQ(second.LastTask, "Weekly");
    EXPECT_EQ(second.TaskIndex, 1);
}

TEST(LaunchetRun, UnattendedRunOfTwoGroupsWritesTheLogAndNothingElse)
{
    World w;
    testsupport::writeStandinRules(w.progDir, {"exit.2=4"});
    TLaunchetRun run;
    w.init(run, {"Daily", "Weekly", "/force", "/logmode:1"});
    // CheckForce does the whole unattended run and returns true when the program should end
    // afterwards. False means that the window is to be opened.
    ASSERT_TRUE(run.CheckForce());

    const QStringList expected{
        LogHeaderLine(),
        "  ==> Start: " + when(),
        "  ->  Backup group: Daily - User name: " + run.Groups[0]->User,
        "      Backup task: " + w.docs,
        "  ->  Backup group: Weekly - User name: " + run.Groups[1]->User,
        "      Backup task: " + w.mailData,
        "  *** Error reported by Karvel: Errors during backup!",
        "  ==> End: " + when(),
    };
    EXPECT_EQ(run.LogList, expected);
    EXPECT_EQ(run.ErrCount, 1);
    EXPECT_EQ(run.ExitStatus(), 1);
    // The file holds the lines of LogList, ended by CR and LF, and an empty line after the block.
    EXPECT_EQ(readFile(run.LogName), (expected.join("\r\n") + "\r\n\r\n").toUtf8());

    const auto runs = testsupport::readStandinRecord(w.progDir);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs[0].arguments.contains("/ini:" + w.confDir));
    // The task file is the last argument. Its name contains a blank, so this also shows that it
    // was not split in two.
    EXPECT_EQ(runs[1].arguments.last(), w.mailData);
    // Neither the settings file nor an end action.
    EXPECT_EQ(readFile(w.iniName), w.iniBytes);
    // This entry is written after a run even without an end action. The tests on end actions take
    // it out before they compare.
    EXPECT_EQ(w.actions(), QStringList{"clear-shutdown-block-reason"});

    // A second run appends.
    TLaunchetRun again;
    w.init(again, {"Daily", "/force", "/logmode:1"});
    ASSERT_TRUE(again.CheckForce());
    // The rule concerns the second start alone, so this later start in the same folder ends
    // without an error.
    EXPECT_EQ(again.ExitStatus(), 0);
    // The text of the first run stands unchanged in front, and the second block begins right after
    // its empty line.
    EXPECT_TRUE(readFile(run.LogName).startsWith((expected.join("\r\n") + "\r\n\r\n" + LogHeaderLine()).toUtf8()));
}

TEST(LaunchetRun, UnknownAndMissingGroupNames)
{
    World w;
    TLaunchetRun run;
    // "A,B" is one group, not two unknown ones.
    w.init(run, {"A,B", "Monthly", "/force"});
    ASSERT_TRUE(run.CheckForce());
    // The header and the start line are skipped. The unknown name is logged at its place in the
    // order, after the group before it has run, and does not end the run.
    EXPECT_EQ(run.LogList.mid(2, 4), (QStringList{"  ->  Backup group: A,B - User name: " + run.Groups[2]->User,
                                                  "      Backup task: " + w.docs,
                                                  "  *** Unknown group: Monthly", "  ==> End: " + when()}));
    EXPECT_EQ(run.ExitStatus(), 1);
    // Without logmode no log file.
    EXPECT_FALSE(QFileInfo::exists(run.LogName));

    TLaunchetRun none;
    // "force" without a name is not an empty run that succeeds: the missing name is treated as one
    // unknown group with an empty name and counts as one error.
    w.init(none, {"/force"});
    ASSERT_TRUE(none.CheckForce());
    EXPECT_EQ(none.LogList, (QStringList{LogHeaderLine(), "  ==> Start: " + when(), "  *** Unknown group: ",
                                         "  ==> End: " + when()}));
    EXPECT_EQ(none.ErrCount, 1);
}

TEST(LaunchetRun, EndActionsAreAnnouncedAndRecorded)
{
    struct Row
    {
        QStringList args;
        QString announcement; // empty: none
        QStringList actions;
    };
    // "poweroff" is recorded as a shutdown but has no line of its own in the log. When a log-off
    // mode and a suspend mode are both given, the log-off mode wins: restart with hibernate
    // records "restart" alone. "lockdown" gives two actions, the lock before the shutdown.
    const Row rows[] = {
        {{"/end:shutdown"}, "  ==> The system will be shut down!", {"shutdown"}},
        {{"/end:lockdown"}, "  ==> The system will be shut down!", {"lock", "shutdown"}},
        {{"/end:logoff"}, "  ==> The user will be logged off!", {"logoff"}},
        {{"/end:restart"}, "  ==> The system will be restarted!", {"restart"}},
        {{"/end:poweroff"}, "", {"shutdown"}},
        {{"/suspend:standby"}, "  ==> The system will enter the standby state!", {"suspend"}},
        {{"/suspend:hibernate"}, "  ==> The system will enter the hibernate state!", {"hibernate"}},
        {{"/end:restart", "/suspend:hibernate"}, "  ==> The system will be restarted!", {"restart"}},
        {{"/lockscreen"}, "", {"lock"}},
        {{"/end:", "/suspend:"}, "", {}},
    };
    for (const Row &r : rows) {
        // A new world for each row gives each one an empty actions.log, so the list read below
        // belongs to this run.
        World w;
        TLaunchetRun run;
        w.init(run, QStringList{"Daily", "/force"} + r.args);
        ASSERT_TRUE(run.CheckForce());
        const std::string what = r.args.join(' ').toStdString();
        // An announced end action comes after the "End" line. Without an announcement the "End"
        // line stays the last one.
        if (r.announcement.isEmpty())
            EXPECT_EQ(run.LogList.last(), "  ==> End: " + when()) << what;
        else
            EXPECT_EQ(run.LogList.last(), r.announcement) << what;
        QStringList actions = w.actions();
        actions.removeAll("clear-shutdown-block-reason");
        EXPECT_EQ(actions, r.actions) << what;
        // An end action is no error, whichever one it is.
        EXPECT_EQ(run.ExitStatus(), 0) << what;
    }
}

TEST(LaunchetRun, EndActionQuestionAnswersAndCancel)
{
    struct Row
    {
        QString button;   // object name of the select dialog's button
        bool tick;        // the option "Terminate all running programs..."
        QStringList actions;
    };
    // The command line asks for a shutdown; every button's choice replaces it.
    const Row rows[] = {
        {"btSelect0", false, {"shutdown"}},  {"btSelect1", false, {"suspend"}},
        {"btSelect2", true, {"hibernate"}},  {"btSelect3", false, {"logoff"}},
        {"btSelect4", false, {"restart"}},   {"btSelect5", true, {"shutdown"}},
    };
    for (const Row &r : rows) {
        World w;
        TLaunchetRun run;
        w.init(run, {"Daily", "A,B", "/force", "/prompt", "/end:shutdown"});
        int terminated = 0;
        // Takes the place of the real termination of programs. The hook writes its own lines into
        // the log and returns the number of failures, which the run adds to ErrCount.
        run.TerminatePrograms = [&](QStringList &log) {
            ++terminated;
            log << "  *** Terminating of \"x\" failed:" << "      Access is denied (0x00000005)";
            return 1;
        };
        TDialogSeam seam;
        const bool tick = r.tick;
        const QString button = r.button;
        // Registered before CheckForce, because the dialog opens inside that call. The tick has to
        // be set before the click, since the click answers the question. Both parts are found by
        // object name, so renaming them in the dialog breaks this test.
        seam.Act([tick, button](TKarvelDialog &d) {
            d.findChild<QCheckBox *>("cbOption")->setChecked(tick);
            d.findChild<QAbstractButton *>(button)->click();
        });
        ASSERT_TRUE(run.CheckForce());
        // The question is asked once for the whole run and not once for each group.
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Last().Title, "Karvel");
        // The groups are joined by a comma and a blank, so the one group "A,B" still reads as a
        // single name behind "Daily".
        EXPECT_TRUE(seam.Last().Text.contains("Start configurated backups as different user:\r\nDaily, A,B"))
            << seam.Last().Text.toStdString();
        // The position in this list is the number of the answer, so the order must match the one
        // EndChoiceFromAnswer expects.
        EXPECT_EQ(seam.Last().Buttons.mid(0, 6),
                  (QStringList{"Only backup", "Backup + Standby", "Backup + Hibernate", "Backup + Logoff",
                               "Backup + Restart", "Backup + Shutdown"}));
        QStringList actions = w.actions();
        actions.removeAll("clear-shutdown-block-reason");
        // btSelect0 keeps the shutdown of the command line. With btSelect1 the choice is standby,
        // and the shutdown asked for is no longer carried out.
        EXPECT_EQ(actions, r.actions) << button.toStdString();
        EXPECT_EQ(terminated, tick ? 1 : 0);
        // The one failure comes from the hook: the tick gives 1, no tick gives 0.
        EXPECT_EQ(run.ErrCount, tick ? 1 : 0);
        // Both groups are backed up with each of the answers, which differ in what follows the
        // backup.
        EXPECT_EQ(testsupport::readStandinRecord(w.progDir).size(), 2);
    }

    // Cancel: nothing runs, nothing is logged, no end action.
    World w;
    TLaunchetRun run;
    // "/logmode:1" is given so that the missing log file below is due to the cancel and not to a
    // log that was never asked for.
    w.init(run, {"Daily", "/force", "/prompt", "/end:shutdown", "/logmode:1"});
    TDialogSeam seam;
    seam.Click("btCancel");
    ASSERT_TRUE(run.CheckForce());
    EXPECT_TRUE(run.LogList.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(run.LogName));
    EXPECT_TRUE(w.actions().isEmpty());
    EXPECT_TRUE(testsupport::readStandinRecord(w.progDir).isEmpty());
    // Cancelling is a person's decision and not a failure.
    EXPECT_EQ(run.ExitStatus(), 0);
}

TEST(LaunchetRun, CancelledPasswordStopsTheRemainingGroups)
{
    World w;
    TLaunchetRun run;
    w.init(run, {"Daily", "Weekly", "/force", "/end:restart"});
    // The account is changed in memory after Init, so the settings file stays as it is and the
    // first group now asks for a password.
    run.Groups[0]->User = "office\\backup";
    TDialogSeam seam;
    seam.Answer(mrCancel);
    ASSERT_TRUE(run.CheckForce());
    // Weekly does not appear at all, while the end action is still carried out. This differs from
    // Cancel at the end-action question, which drops everything.
    EXPECT_EQ(run.LogList.mid(2), (QStringList{"  ->  Backup group: Daily - User name: office\\backup",
                                               "  *** Canceled by user", "  ==> End: " + when(),
                                               "  ==> The system will be restarted!"}));
    EXPECT_EQ(run.ErrCount, 0);
    EXPECT_EQ(run.ExitStatus(), 0);
    EXPECT_TRUE(testsupport::readStandinRecord(w.progDir).isEmpty());
}

TEST(LaunchetRun, MissingMainProgram)
{
    World w;
    // Removed before the first Init, so that none of the runs below can find it. Each start has
    // its own block, so one seam ends before the next begins.
    QFile::remove(w.kvPath);
    {
        // Interactive start: the box, then the window.
        TLaunchetRun run;
        w.init(run, {"Daily"});
        TDialogSeam seam;
        // False lets the program go on to its window, where the person can still work with the
        // settings.
        EXPECT_FALSE(run.CheckForce());
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Last().Text, "\"Karvel.exe\" not found on this system!");
    }
    {
        // "force" where a person is: the box, then the program ends, failed.
        TLaunchetRun run;
        w.init(run, {"Daily", "/force", "/end:shutdown"});
        TDialogSeam seam;
        EXPECT_TRUE(run.CheckForce());
        EXPECT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(run.ExitStatus(), 1);
        // The backup never started, so the shutdown of the command line must not follow.
        EXPECT_TRUE(w.actions().isEmpty());
    }
    {
        // "force" in a batch logon: no box, the error in the log.
        TLaunchetRun run;
        // The last argument makes this a batch logon, where a message box would wait for ever.
        w.init(run, {"Daily", "/force", "/logmode:1", "/end:shutdown"}, true);
        TDialogSeam seam;
        EXPECT_TRUE(run.CheckForce());
        EXPECT_TRUE(seam.Shown().isEmpty());
        // The error takes the place of the group lines, and no announcement follows "End" although
        // "/end:shutdown" was given.
        EXPECT_EQ(run.LogList, (QStringList{LogHeaderLine(), "  ==> Start: " + when(),
                                            "  *** \"Karvel.exe\" not found on this system!", "  ==> End: " + when()}));
        EXPECT_EQ(readFile(run.LogName), (run.LogList.join("\r\n") + "\r\n\r\n").toUtf8());
        EXPECT_EQ(run.ExitStatus(), 1);
        EXPECT_TRUE(w.actions().isEmpty());
    }
}

TEST(RunLog, SecondAttemptAfterThePauseAndNothingHalfWritten)
{
    TestEnvironment env;
    // A folder in place of the file: both attempts fail, nothing written.
    const QString blocked = env.path("blocked.log");
    QDir().mkpath(blocked);
    int pauses = 0;
    // The callback runs between the two attempts. A count of 1 shows that there is exactly one
    // retry and that no further pause follows the second failure.
    EXPECT_FALSE(AppendRunLog(blocked, {"a"}, [&] { ++pauses; }));
    EXPECT_EQ(pauses, 1);
    // The first attempt fails, the pause frees the place, the second writes.
    const QString later = env.path("later/Launchet.log");
    pauses = 0;
    // The folder does not exist at first, and AppendRunLog does not create it. The callback does
    // so during the pause, which makes the second attempt succeed.
    EXPECT_TRUE(AppendRunLog(later, {"ä", "b"}, [&] {
        ++pauses;
        QDir().mkpath(env.path("later"));
    }));
    EXPECT_EQ(pauses, 1);
    // The text is UTF-8 without a byte order mark: "ä" becomes the two bytes C3 A4. The lines
    // stand there once, so the failed attempt left nothing behind.
    EXPECT_EQ(readFile(later), QByteArray("\xc3\xa4\r\nb\r\n\r\n"));
}
