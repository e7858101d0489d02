#include "cadenzo/CadenzoRun.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ProgInfo.h"
#include "platform/EventLog.h"
#include "platform/FormatSettings.h"
#include "platform/LogonType.h"
#include "platform/Processes.h"
#include "testsupport/Displays.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

namespace {

using testsupport::readFile;

// Monday, 1 January 2024.
const QDate kMonday(2024, 1, 1);

// One event log record reduced to what differs between reports. Source and category are the same
// for all of them and are checked in events() instead.
struct Event
{
    uint16_t type;
    uint32_t id;
    // The order depends on the id: a started backup has schedule, task, mode and next step; a
    // failed start has the reason first, then schedule and task; waiting has the day name first.
    QStringList strings;
};

// Every test starts as a batch logon with a registered event source and English day names; a test
// that needs something else switches it before it calls Init or start().
class CadenzoRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The language the day names of the reports follow.
        savedLcid = LangLcid;
        // US English, so that the reports say "Wednesday" whatever the machine's own language is.
        LangLcid = 0x0409;
        progDir = env.path("prog");
        exe = testsupport::installStandin(progDir);
        ASSERT_FALSE(exe.isEmpty());
        // The program lives beside the stand-in, where GetKarvelExe finds it.
        SetProgramDirForTests(progDir, "Cadenzo");
        task = env.writeFile("My Tasks/docs.buj", "[Task]\r\n");
        // The default settings file. It does not exist until writeSchedules is called, and
        // SettingsFolderAndPlaceholders relies on that.
        iniName = env.home() + "/.config/Karvel6/Cadenzo.ini";
        registerEventSource(true);
        setBatch(true);
    }

    void TearDown() override
    {
        ResetProgramDirForTests();
        LangLcid = savedLcid;
        // LangLcid has to be restored before this call, because the format settings are built
        // again from it; otherwise later tests would keep this test's language.
        InitFormatSettings(LangLcid);
    }

    // Replaces the whole registry file, not just this key. A test that needs further registry
    // values has to write them together with the event source in one go, as a second write drops
    // the first.
    void registerEventSource(bool on)
    {
        env.writeFile("platform/registry.ini",
                      on ? "[HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\Karvel]\r\n" : "");
    }
    // Chooses where reports go: batch runs report to the event log, interactive ones to message
    // boxes. It works through the environment, so child processes that inherit it are affected
    // too.
    void setBatch(bool batch) { env.setEnv(platform::LogonTypeVariable, batch ? "batch" : "interactive"); }

    // Writes the settings file with these schedules.
    void writeSchedules(const TSchedules &list, const QString &file = QString())
    {
        const QString name = file.isEmpty() ? iniName : file;
        // Tests write the settings before any Init has run, so the folder may not be there yet.
        QDir().mkpath(QFileInfo(name).path());
        TScheduleFile data;
        data.JobDir = env.path("My Tasks/");
        // The list replaces all schedules in the file together with their counters. Writing a
        // schedule a second time therefore also undoes the progress an earlier start stored.
        data.Schedules = list;
        SaveScheduleFile(name, data, "Cadenzo", "6.0.0.1");
    }

    // Builds a schedule that has never run, as the counters keep their defaults. cycles times
    // steps is the length of the whole round. With 7 steps, firstDay is the weekday of the full
    // backup (3 is Wednesday) and must be set; with 4 steps it is left at 0. diff picks
    // differential over incremental.
    TSchedTask schedule(const QString &name, int cycles, int steps, int firstDay, bool diff) const
    {
        TSchedTask s;
        s.SName = name;
        s.Task = task;
        s.Cycles = cycles;
        s.Steps = steps;
        s.FirstDay = firstDay;
        s.Diff = diff;
        return s;
    }

    // One start of Cadenzo on the given day, as the program does it.
    bool start(const QDate &day, const QStringList &args)
    {
        // A new object for each start, so nothing is carried from one day to the next except
        // through the settings file, just as with separate processes.
        TCadenzoRun run;
        run.Init(args);
        // Set after Init and before CheckSchedule, which takes the day from it to decide whether a
        // step is due and what to store as the last day.
        run.Clock = [day] { return day; };
        const bool ended = run.CheckSchedule();
        status = run.ExitStatus.Status();
        // True means the program ends without its window; false means the window would open.
        return ended;
    }

    // Waits until the stand-in (in Folder, else beside Cadenzo) has
    // recorded Count runs in all.
    QList<testsupport::StandinRun> runs(int count, const QString &folder = QString())
    {
        const QString dir = folder.isEmpty() ? progDir : folder;
        QElapsedTimer t;
        t.start();
        for (;;) {
            const QByteArray text = readFile(dir + "/standin-record.txt");
            // Finished runs are counted by lines that begin with "end ". The first line of the
            // file has no line break before it, hence the extra term: with two such lines, one at
            // the very start, the sum is 1 + 1 = 2. After 15 seconds the loop gives up.
            if (text.count("\nend ") + (text.startsWith("end ") ? 1 : 0) >= count || t.elapsed() > 15000)
                break;
            QThread::msleep(10);
        }
        // After a timeout this returns whatever is there, and it can also hold more than count
        // runs. Callers therefore check the size before they use an index.
        return testsupport::readStandinRecord(dir);
    }

    TSchedCounters storedCounters(int index = 0, const QString &file = QString()) const
    {
        const TScheduleFile data = LoadScheduleFile(file.isEmpty() ? iniName : file, 0, 0, QString());
        // The values of -1 cannot be mistaken for the zero counters of a schedule that has not run
        // yet, so a missing file entry shows up as a failed comparison.
        return index < data.Schedules.size() ? data.Schedules[index].Counters() : TSchedCounters{-1, -1, -1};
    }

    // Returns the whole log in the order written. It grows over all starts of a test unless the
    // log file is removed in between.
    QList<Event> events() const
    {
        QList<Event> out;
        for (const platform::EventRecord &e : platform::readEventLog()) {
            EXPECT_EQ(e.source, "Karvel");
            EXPECT_EQ(e.category, 2);
            out.append({e.type, e.eventId, e.strings});
        }
        return out;
    }

    // The complete command line expected for one step, compared as a whole, so order counts: the
    // task file, the fixed switches, then the options, either the defaults or those given by the
    // user.
    QStringList mainArgs(const QString &mode, const QString &folder, const QStringList &options) const
    {
        return QStringList{task, "/startapp:cadenzo", "/mode:" + mode, "/backupdir:" + folder, "/force"} + options;
    }

    // Owns the temporary folders and the changed environment. As the first member it is destroyed
    // last, after everything that refers to its paths.
    testsupport::TestEnvironment env;
    uint32_t savedLcid = 0;
    QString progDir;
    QString exe;
    QString task;
    QString iniName;
    int status = -1; // the exit status of the last start()
};

constexpr uint16_t kInfo = platform::EVENTLOG_INFORMATION_TYPE;
constexpr uint16_t kError = platform::EVENTLOG_ERROR_TYPE;

TEST_F(CadenzoRunTest, WeeklyTraceUnattended)
{
    // Two weeks, full backup on Wednesday, incremental, started once a day
    // from a Monday on by the scheduler, with its own settings file.
    const QString ini = env.path("cfg/weekly.ini");
    writeSchedules({schedule("Docs", 2, 7, 3, false)}, ini);
    const QStringList options{"/hide", "/logmode:1", "/ini:" + ini};
    // The lower case name must find the schedule "Docs". The /ini option is used by Cadenzo and,
    // because default options apply here, also turns up in the options for the main program.
    const QStringList args{"/ini:" + ini, "docs"};

    struct Day
    {
        const char *folder; // nullptr: waits for Wednesday
        // In the order next step, step of the last full backup, day number of the last run.
        TSchedCounters stored;
    };
    // The Wednesday on which the first full backup is due. Day numbers are consecutive, so the
    // later rows simply count on from here.
    const int w = DayNumber(kMonday) + 2;
    // One row per calendar day from Monday, 1 January. The folder name is built from weekday, week
    // and kind: "BuTh2I" is Thursday, week 2, incremental. The round has 2 * 7 = 14 steps, so
    // after the step of the second Tuesday the next step wraps from 14 to 1, and the last row
    // reuses the folder "BuWe1F". The last full step alternates between 1 and 8.
    const Day days[] = {
        {nullptr, {0, 0, 0}},         {nullptr, {0, 0, 0}},         {"BuWe1F", {2, 1, w}},
        {"BuTh1I", {3, 1, w + 1}},    {"BuFr1I", {4, 1, w + 2}},    {"BuSa1I", {5, 1, w + 3}},
        {"BuSu1I", {6, 1, w + 4}},    {"BuMo1I", {7, 1, w + 5}},    {"BuTu1I", {8, 1, w + 6}},
        {"BuWe2F", {9, 8, w + 7}},    {"BuTh2I", {10, 8, w + 8}},   {"BuFr2I", {11, 8, w + 9}},
        {"BuSa2I", {12, 8, w + 10}},  {"BuSu2I", {13, 8, w + 11}},  {"BuMo2I", {14, 8, w + 12}},
        {"BuTu2I", {1, 8, w + 13}},   {"BuWe1F", {2, 1, w + 14}},
    };
    QList<Event> expectedEvents;
    int started = 0;
    for (int i = 0; i < int(std::size(days)); ++i) {
        const QDate date = kMonday.addDays(i);
        EXPECT_TRUE(start(date, args)) << "ends without its window";
        const Day &d = days[i];
        if (d.folder) {
            ++started;
            // Waiting here keeps the recorded order the same as the order of days, since the day's
            // own step is started without waiting for its end.
            const auto r = runs(started);
            ASSERT_EQ(r.size(), started);
            EXPECT_EQ(r.last().arguments, mainArgs(QString(d.folder).endsWith('F') ? "full" : "incremental",
                                                   d.folder, options))
                << date.toString(Qt::ISODate).toStdString();
            expectedEvents.append({kInfo, EvBackupStarted,
                                   {"Docs", task, QString(d.folder).endsWith('F') ? "Full" : "Incremental",
                                    QString::number(d.stored.NextCyc)}});
        } else {
            expectedEvents.append({kInfo, EvWaitingForDay, {"Wednesday", "Docs", task}});
        }
        EXPECT_EQ(storedCounters(0, ini), d.stored) << date.toString(Qt::ISODate).toStdString();
    }

    const QList<Event> got = events();
    ASSERT_EQ(got.size(), expectedEvents.size());
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, expectedEvents[i].type) << i;
        EXPECT_EQ(got[i].id, expectedEvents[i].id) << i;
        EXPECT_EQ(got[i].strings, expectedEvents[i].strings) << i;
    }
}

// A schedule that counts steps instead of weekdays. The full backup comes back every 4 steps, so
// indexes 0 and 4 are full and 1 to 3 differential. The round has 25 * 4 = 100 steps, which gives
// folder numbers of three digits where the shorter rounds in other tests have two.
TEST_F(CadenzoRunTest, CycleRhythmInMessageWindows)
{
    setBatch(false);
    writeSchedules({schedule("Photos", 25, 4, 0, true)});
    TDialogSeam seam;
    const QStringList folders{"Bu001F", "Bu002D", "Bu003D", "Bu004D", "Bu005F"};
    for (int i = 0; i < folders.size(); ++i) {
        EXPECT_TRUE(start(kMonday.addDays(i), {"Photos"}));
        const auto r = runs(i + 1);
        ASSERT_EQ(r.size(), i + 1);
        EXPECT_EQ(r.last().arguments, mainArgs(i % 4 ? "differential" : "full", folders[i], {"/hide", "/logmode:1"}));
        EXPECT_EQ(seam.Last().Text, QStringLiteral("Backup started for schedule: Photos\r\nBackup task: %1\r\n"
                                                   "Mode: %2 / Step: %3")
                                        .arg(task, i % 4 ? "Differential" : "Full")
                                        .arg(i + 2));
        EXPECT_EQ(seam.Last().Title, "Information");
    }
    EXPECT_EQ(seam.Shown().size(), folders.size());
    // Five steps were run, so 6 is next. The last full step stays 0 although step 5 was a full
    // one; this schedule form does not record it, unlike the weekly one.
    EXPECT_EQ(storedCounters(), (TSchedCounters{6, 0, DayNumber(kMonday) + 4}));
    EXPECT_TRUE(events().isEmpty()) << "interactive: no events";
}

TEST_F(CadenzoRunTest, InformationClosesItselfAfterTheDelay)
{
    setBatch(false);
    writeSchedules({schedule("Photos", 2, 4, 0, true)});
    TDialogSeam seam;
    // Lets the box live until something closes it rather than answering at once; without it there
    // would be no delay to measure.
    seam.Wait();
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(start(kMonday, {"Photos", "/delay:1"}));
    // The delay is one second. The limit of 900 ms leaves room for a timer that fires slightly
    // early.
    EXPECT_GE(t.elapsed(), 900);
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_FALSE(seam.Last().TimedOut) << "closed by its own timer";
    // The timer gives the same result as a box the user cancels, so the result alone does not tell
    // the two apart.
    EXPECT_EQ(seam.Last().Result, mrCancel);
    EXPECT_EQ(runs(1).first().arguments, mainArgs("full", "Bu01F", {"/hide", "/logmode:1"}))
        << "/delay is Cadenzo's own";
}

TEST_F(CadenzoRunTest, CatchUpIsWaitedForAndItsExitCodeReported)
{
    // Thursday of week 2, the Wednesday was missed.
    TSchedTask s = schedule("Docs", 2, 7, 3, false);
    // Week 1 was run up to its last step, so step 8, the second full backup, is due on Wednesday
    // the 10th. On the 11th Cadenzo has to make up for it before the incremental step, which would
    // otherwise build on an old full backup.
    s.NextCyc = 8;
    s.LastFull = 1;
    s.LastDay = DayNumber(kMonday);
    writeSchedules({s});
    // The number after the dot counts runs over the whole record. Run 1 is the first catch-up: it
    // takes 400 ms and ends with 5. Run 3 is the catch-up of the second start below, which has to
    // fail in the same way.
    ASSERT_TRUE(testsupport::writeStandinRules(progDir, {"exit.1=5", "delay.1=400", "exit.3=5"}));
    const QDate thursday = kMonday.addDays(10);

    EXPECT_TRUE(start(thursday, {"Docs"}));
    const auto r = runs(2);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].arguments, mainArgs("full", "BuWe2F", {"/hide", "/logmode:1"}));
    EXPECT_EQ(r[1].arguments, mainArgs("incremental", "BuTh2I", {"/hide", "/logmode:1"}));
    // The second start time can lie 400 ms later only if Cadenzo waited for the first run to end.
    EXPECT_GE(r[0].started.msecsTo(r[1].started), 400) << "the catch-up was waited for";

    const QList<Event> got = events();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].type, kError);
    EXPECT_EQ(got[0].id, EvStartFailed);
    // The catch-up failed, but the day's own step is started all the same, and the error is
    // reported before it.
    EXPECT_EQ(got[0].strings, (QStringList{"ExitCode = 5", "Docs", task}));
    EXPECT_EQ(got[1].id, EvBackupStarted);
    EXPECT_EQ(got[1].strings, (QStringList{"Docs", task, "Incremental", "9"}));
    // Both runs together move the next step on by one, from 8 to 9, while the last full step
    // becomes 8.
    EXPECT_EQ(storedCounters(), (TSchedCounters{9, 8, DayNumber(thursday)}));
    EXPECT_EQ(status, 5) << "the main program's exit code";

    // The same road in message windows: the failed catch-up is an error
    // box that waits, then the day's own step.
    setBatch(false);
    s.LastDay = DayNumber(kMonday);
    // Puts the counters back. Otherwise the second start would find this Thursday already done and
    // start nothing.
    writeSchedules({s});
    TDialogSeam seam;
    EXPECT_TRUE(start(thursday, {"Docs"}));
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[0].Text,
              QStringLiteral("\"Karvel.exe\" returned exit code: 5\r\nSchedule: Docs\r\nBackup task: %1").arg(task));
    EXPECT_EQ(seam.Shown()[0].Title, "Error");
    EXPECT_EQ(seam.Shown()[1].Text,
              QStringLiteral("Backup started for schedule: Docs\r\nBackup task: %1\r\nMode: Incremental / Step: 9").arg(task));
}

TEST_F(CadenzoRunTest, AlreadyDoneForThisDay)
{
    TSchedTask s = schedule("Photos", 3, 4, 0, true);
    // Step 2 was the last one run, and it was run on the very day of the starts below.
    s.NextCyc = 3;
    s.LastDay = DayNumber(kMonday);
    writeSchedules({s});
    const QByteArray file = readFile(iniName);

    // Unattended: an event, nothing started or stored.
    EXPECT_TRUE(start(kMonday, {"Photos"}));
    ASSERT_EQ(events().size(), 1);
    EXPECT_EQ(events()[0].id, EvAlreadyDone);
    EXPECT_EQ(events()[0].type, kInfo);
    EXPECT_EQ(events()[0].strings, (QStringList{"Photos", task}));
    EXPECT_EQ(status, 0) << "nothing to do";

    // Interactive without "interactive": a note.
    setBatch(false);
    TDialogSeam seam;
    const QString done = QStringLiteral("Backup already done for this day!\r\nSchedule: Photos\r\nBackup task: %1").arg(task);
    EXPECT_TRUE(start(kMonday, {"Photos"}));
    EXPECT_EQ(seam.Last().Text, done);
    EXPECT_EQ(seam.Last().Title, "Information");

    // With "interactive": asked; No ends, Yes runs the same step again.
    seam.Answer(mrNo);
    // A shortened switch is enough: "/in" already counts as "interactive".
    EXPECT_TRUE(start(kMonday, {"Photos", "/in"}));
    EXPECT_EQ(seam.Last().Text, done + "\r\nRun again?");
    EXPECT_EQ(seam.Last().Buttons, (QStringList{"Yes", "No"}));
    // Compared byte by byte: neither the event, the note nor the refused question may have written
    // to the settings file.
    EXPECT_EQ(readFile(iniName), file);
    EXPECT_EQ(readFile(progDir + "/standin-record.txt"), QByteArray()) << "nothing started so far";

    seam.Answer(mrYes);
    EXPECT_TRUE(start(kMonday, {"Photos", "/interactive"}));
    const auto r = runs(1);
    ASSERT_EQ(r.size(), 1);
    // Running again repeats step 2 and not step 3. The counter is taken back by one for the run
    // and ends at 3 again, so the next day goes on as if there had been one run.
    EXPECT_EQ(r[0].arguments, mainArgs("differential", "Bu02D", {"/hide", "/logmode:1"}));
    EXPECT_EQ(storedCounters(), (TSchedCounters{3, 0, DayNumber(kMonday)})) << "as after the first run";
}

TEST_F(CadenzoRunTest, FailedStartStoresNothing)
{
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    QFile::remove(exe);
    registerEventSource(true);
    // The registry names the path of the file just removed, so the lookup has an entry to follow
    // but finds no program there. The event source is repeated because this call replaces the
    // file.
    env.writeFile("platform/registry.ini",
                  "[HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\Karvel]\r\n"
                  "[HKLM\\Software\\Karvel6]\r\nProgram=" + exe.toUtf8() + "\r\n");
    const QByteArray file = readFile(iniName);

    // No main program: reported, and the start fails with "not found".
    EXPECT_TRUE(start(kMonday, {"Photos"}));
    QList<Event> got = events();
    ASSERT_EQ(got.size(), 2);
    // Two reports from one start: the search for the program fails first, then the attempt to
    // start it.
    EXPECT_EQ(got[0].id, EvProgramNotFound);
    EXPECT_TRUE(got[0].strings.isEmpty());
    EXPECT_EQ(got[1].id, EvStartFailed);
    EXPECT_EQ(got[1].type, kError);
    // The system's text alone, as the process start gives it.
    EXPECT_EQ(got[1].strings, (QStringList{"The system cannot find the file specified", "Photos", task}));
    // Counters are stored after a successful start, so the step stays due and the next start tries
    // it again.
    EXPECT_EQ(readFile(iniName), file);
    EXPECT_EQ(status, 1) << "the main program was not found";

    // A main program that cannot be executed.
    TCadenzoRun run;
    run.Init({"Photos"});
    // The task file exists but is plain text without the right to execute, which leads to "Access
    // is denied" instead of "not found". Both fields are set after Init, which fills them in
    // itself.
    run.KvPath = task;
    run.IsBatch = false;
    TDialogSeam seam;
    // No clock is set, so the real date is used. That is harmless here, because a schedule without
    // a weekday has its first step due on whatever day it is started.
    EXPECT_TRUE(run.CheckSchedule());
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Last().Text,
              QStringLiteral("Error Access is denied on starting \"Karvel.exe\"!\r\nSchedule: Photos\r\nBackup task: %1")
                  .arg(task));
    EXPECT_EQ(readFile(iniName), file);
    EXPECT_EQ(run.ExitStatus.Status(), 1);
}

TEST_F(CadenzoRunTest, ScheduleThatNoStepCanBeComputedFrom)
{
    // Two ways to make the step calculation impossible: zero steps leave nothing to count or
    // divide by, and a weekly schedule without a first day has no weekday for its full backup.
    TSchedTask zero = schedule("Zero", 2, 0, 1, true);
    TSchedTask noDay = schedule("NoDay", 2, 7, 0, true);
    writeSchedules({zero, noDay});
    const QByteArray file = readFile(iniName);
    EXPECT_TRUE(start(kMonday, {"Zero"}));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(start(kMonday.addDays(2), {"NoDay"}));
    EXPECT_EQ(status, 1);
    const QList<Event> got = events();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].id, EvStartFailed);
    EXPECT_EQ(got[0].strings, (QStringList{"Invalid schedule settings (cycles: 2, steps: 0, start on: 1)!", "Zero", task}));
    // The reason is the first string, and it names all three settings, so the faulty one can be
    // seen from the report alone.
    EXPECT_EQ(got[1].strings[0], "Invalid schedule settings (cycles: 2, steps: 7, start on: 0)!");

    setBatch(false);
    TDialogSeam seam;
    EXPECT_TRUE(start(kMonday, {"Zero"}));
    EXPECT_EQ(seam.Last().Text, QStringLiteral("Invalid schedule settings (cycles: 2, steps: 0, start on: 1)!\r\n"
                                               "Schedule: Zero\r\nBackup task: %1").arg(task));
    EXPECT_EQ(seam.Last().Title, "Error");
    // The settings are checked before anything is started or stored; both files must be as they
    // were before.
    EXPECT_EQ(readFile(progDir + "/standin-record.txt"), QByteArray());
    EXPECT_EQ(readFile(iniName), file);
}

TEST_F(CadenzoRunTest, CountersThatCannotBeStored)
{
    // A settings file whose name leaves no room for the name of the
    // temporary file it is written through.
    const QString ini = env.path(QString(240, 'c') + ".ini");
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    // Copied into place under the long name, since a file written through a temporary one would
    // run into the same limit.
    ASSERT_TRUE(QFile::copy(iniName, ini));
    const QString message = QStringLiteral("Error writing to \"%1\"").arg(ini);

    // In a batch logon nobody could close a box: the event log gets it.
    EXPECT_TRUE(start(kMonday, {"Photos", "/ini:" + ini}));
    const QList<Event> got = events();
    ASSERT_EQ(got.size(), 2);
    // The backup comes first and the storing after it, so the log holds a successful start
    // followed by the error.
    EXPECT_EQ(got[0].id, EvBackupStarted);
    EXPECT_EQ(got[1].id, EvStartFailed);
    EXPECT_EQ(got[1].type, kError);
    EXPECT_EQ(got[1].strings, (QStringList{message, "Photos", task}));
    // The old counters survive the failed write. This is why the second start below sees the step
    // as still due.
    EXPECT_EQ(storedCounters(0, ini), TSchedCounters{});
    EXPECT_EQ(status, 1);

    setBatch(false);
    TDialogSeam seam;
    EXPECT_TRUE(start(kMonday, {"Photos", "/ini:" + ini}));
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[1].Text, message);
    EXPECT_EQ(seam.Shown()[1].Title, "Error");
    EXPECT_EQ(runs(2).size(), 2) << "the same step again";
    // Without stored counters the step is repeated in full: same mode, same folder, same options.
    EXPECT_EQ(runs(2)[1].arguments, runs(2)[0].arguments);
}

TEST_F(CadenzoRunTest, CountersWhoseScheduleIsNoLongerInTheFile)
{
    // The window rewrote the file while the step ran: the schedule is gone.
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    TCadenzoRun run;
    // Init has already read the schedules, so the run still knows "Photos" after the file is
    // replaced. The order of Init and the second write is what creates the situation.
    run.Init({"Photos"});
    run.Clock = [] { return kMonday; };
    writeSchedules({schedule("Other", 3, 4, 0, true)});
    const QByteArray file = readFile(iniName);
    EXPECT_TRUE(run.CheckSchedule());
    const QString message =
        QStringLiteral("The counters were not stored: schedule \"Photos\" not found in \"%1\"!").arg(iniName);
    const QList<Event> got = events();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].id, EvBackupStarted);
    EXPECT_EQ(got[1].id, EvStartFailed);
    EXPECT_EQ(got[1].type, kError);
    EXPECT_EQ(got[1].strings, (QStringList{message, "Photos", task}));
    // The new file also has a schedule at index 0. Storing by position would advance "Other"; the
    // schedule has to be found again by its name.
    EXPECT_EQ(readFile(iniName), file) << "no other schedule's counters advanced";
    EXPECT_EQ(run.ExitStatus.Status(), 1);

    // Interactively the same text in an error box.
    setBatch(false);
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    TCadenzoRun again;
    again.Init({"Photos"});
    again.Clock = [] { return kMonday; };
    writeSchedules({schedule("Other", 3, 4, 0, true)});
    TDialogSeam seam;
    EXPECT_TRUE(again.CheckSchedule());
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[1].Text, message);
    EXPECT_EQ(seam.Shown()[1].Title, "Error");
    EXPECT_EQ(again.ExitStatus.Status(), 1);
}

// A silent schedule shows no boxes even in an interactive session. Its reports go to the event log
// instead, and where no source is registered they are dropped, but the step itself runs and is
// counted as usual.
TEST_F(CadenzoRunTest, SilentScheduleWithoutEventSourceReportsNothing)
{
    setBatch(false);
    registerEventSource(false);
    TSchedTask s = schedule("Photos", 3, 4, 0, true);
    s.Silent = true;
    writeSchedules({s});
    TDialogSeam seam;
    EXPECT_TRUE(start(kMonday, {"Photos"}));
    EXPECT_EQ(runs(1).size(), 1);
    EXPECT_TRUE(seam.Shown().isEmpty());
    EXPECT_FALSE(QFile::exists(platform::eventLogFileName()));
    EXPECT_EQ(storedCounters(), (TSchedCounters{2, 0, DayNumber(kMonday)}));
    EXPECT_EQ(status, 0);

    // With the source registered the same schedule reports to the log.
    registerEventSource(true);
    // A day later, because the first day is already done and would produce the event for that
    // instead.
    EXPECT_TRUE(start(kMonday.addDays(1), {"Photos"}));
    ASSERT_EQ(events().size(), 1);
    EXPECT_EQ(events()[0].id, EvBackupStarted);
    EXPECT_TRUE(seam.Shown().isEmpty());
}

// Goes through the reasons why no schedule can be picked, each in both kinds of logon.
// Interactively the reason is shown and the window opens; in a batch logon the error is logged and
// the program ends with 1.
TEST_F(CadenzoRunTest, CheckScheduleWhenNothingCanRun)
{
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    const QString missing = env.path("cfg/none.ini");
    // The box breaks the message into lines with the path in quotes; the event for the same case
    // carries just the schedule name and the path.
    const QString notFound = QStringLiteral("Karvel\r\nFile\r\n\"%1\"\r\nnot found!").arg(missing);
    // "/ini:" without a value names the bare extension in the settings folder.
    const QString bare = env.home() + "/.config/Karvel6/.ini";
    const QString bareNotFound = QStringLiteral("Karvel\r\nFile\r\n\"%1\"\r\nnot found!").arg(bare);

    struct Case
    {
        const char *what;
        bool batch;
        QStringList args;
        // The expected return of CheckSchedule: true ends the program, false goes on to the
        // window.
        bool result;
        QStringList boxes;
        QList<QStringList> events; // strings of 0xC000001A
        int status;                // when the program ends at once
    };
    const Case cases[] = {
        {"interactive, no schedule: the window", false, {}, false, {}, {}, 1},
        {"interactive, unknown schedule", false, {"Nope"}, false, {"Schedule \"Nope\" not found!"}, {}, 1},
        {"interactive, no settings file", false, {"Photos", "/ini:" + missing}, false, {notFound}, {}, 1},
        {"interactive, an empty ini option", false, {"Photos", "/ini:"}, false, {bareNotFound}, {}, 1},
        {"batch, no schedule", true, {}, true, {}, {{"", iniName}}, 1},
        {"batch, unknown schedule", true, {"Nope"}, true, {}, {{"Nope", iniName}}, 1},
        {"batch, no settings file", true, {"Photos", "/ini:" + missing}, true, {}, {{"Photos", missing}}, 1},
        {"batch, an empty ini option", true, {"Photos", "/ini:"}, true, {}, {{"Photos", bare}}, 1},
    };
    for (const Case &c : cases) {
        // The log and the seam start empty for each case, so the counts below belong to this case
        // alone.
        QFile::remove(platform::eventLogFileName());
        setBatch(c.batch);
        TDialogSeam seam;
        EXPECT_EQ(start(kMonday, c.args), c.result) << c.what;
        // With the window about to open the exit status is not settled yet, so it is compared just
        // for runs that end here.
        if (c.result) {
            EXPECT_EQ(status, c.status) << c.what;
        }
        EXPECT_EQ(seam.Texts(), c.boxes) << c.what;
        const QList<Event> got = events();
        ASSERT_EQ(got.size(), c.events.size()) << c.what;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, EvScheduleNotFound) << c.what;
            EXPECT_EQ(got[i].type, kError) << c.what;
            EXPECT_EQ(got[i].strings, c.events[i]) << c.what;
        }
    }
    EXPECT_EQ(readFile(progDir + "/standin-record.txt"), QByteArray());

    // Batch without the registered source: nothing at all, and the end.
    registerEventSource(false);
    QFile::remove(platform::eventLogFileName());
    setBatch(true);
    TDialogSeam seam;
    EXPECT_TRUE(start(kMonday, {"Nope"}));
    EXPECT_TRUE(seam.Shown().isEmpty());
    EXPECT_FALSE(QFile::exists(platform::eventLogFileName()));
}

TEST_F(CadenzoRunTest, MainProgramMissingInteractively)
{
    setBatch(false);
    QFile::remove(exe);
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    TDialogSeam seam;
    // The missing program is reported first and does not stop the search for the schedule, so two
    // boxes appear and the window still opens.
    EXPECT_FALSE(start(kMonday, {"Nope"}));
    EXPECT_EQ(seam.Texts(), (QStringList{"\"Karvel.exe\" not found on this system!", "Schedule \"Nope\" not found!"}));
}

TEST_F(CadenzoRunTest, OptionsForTheMainProgram)
{
    writeSchedules({schedule("Photos", 3, 4, 0, true), schedule("Mail", 3, 4, 0, true)});
    // "MAIL" is the later bare argument and wins over "Photos"; it matches "Mail" despite the
    // capitals. "/d:3" sets the delay and is not passed on, while the other two keep their own
    // spelling, slash or dash, and their order.
    EXPECT_TRUE(start(kMonday, {"Photos", "MAIL", "/logdir:/var/log/karvel", "-lang:de", "/d:3"}));
    const auto r = runs(1);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].arguments, mainArgs("full", "Bu01F", {"/logdir:/var/log/karvel", "-lang:de"}))
        << "the last bare argument names the schedule; other options replace the default ones";
    // The counters of the chosen schedule, at index 1, move on, and those of its neighbour stay
    // untouched.
    EXPECT_EQ(storedCounters(1), (TSchedCounters{2, 0, DayNumber(kMonday)}));
    EXPECT_EQ(storedCounters(0), TSchedCounters{});
}

// The options travel as one string that is quoted when it is built and split again at the start.
// This checks that the two steps undo each other for a blank, a quote and a tab.
TEST_F(CadenzoRunTest, BlanksAndQuotesInPathsAndOptionsReachTheMainProgramUnchanged)
{
    // The main program in a folder whose name holds a blank and quotes, a
    // task file whose name holds a quote, options that hold a blank or a
    // quote: each arrives as the one argument it was.
    const QString oddDir = env.path("odd \"prog\" dir");
    const QString oddExe = testsupport::installStandin(oddDir);
    ASSERT_FALSE(oddExe.isEmpty());
    const QString oddTask = env.writeFile("jobs/say\"hi\".buj", "[Task]\r\n");
    TSchedTask s = schedule("Odd", 3, 4, 0, true);
    s.Task = oddTask;
    writeSchedules({s});

    TCadenzoRun run;
    run.Init({"Odd", "/logdir:/var/my logs", "-note:a\"b", "/tab:x\ty"});
    run.KvPath = oddExe;
    run.Clock = [] { return kMonday; };
    EXPECT_TRUE(run.CheckSchedule());
    const auto r = runs(1, oddDir);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].arguments, (QStringList{oddTask, "/startapp:cadenzo", "/mode:full", "/backupdir:Bu01F", "/force",
                                           "/logdir:/var/my logs", "-note:a\"b", "/tab:x\ty"}));
    const QList<Event> got = events();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].strings, (QStringList{"Odd", oddTask, "Full", "2"}));
    EXPECT_EQ(storedCounters(), (TSchedCounters{2, 0, DayNumber(kMonday)}));
}

TEST_F(CadenzoRunTest, DayNamesFollowTheSelectedLanguage)
{
    writeSchedules({schedule("Docs", 2, 7, 3, false)});
    // Changed after SetUp has chosen English and put back in TearDown. Both ways of reporting must
    // use it, the event first and the box after it.
    LangLcid = 0x0407; // German
    EXPECT_TRUE(start(kMonday, {"Docs"}));
    setBatch(false);
    TDialogSeam seam;
    // Tuesday is still before the first Wednesday. Waiting has stored nothing, so this start meets
    // the same state as the one on Monday.
    EXPECT_TRUE(start(kMonday.addDays(1), {"Docs"}));
    const QList<Event> got = events();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].id, EvWaitingForDay);
    EXPECT_EQ(got[0].strings, (QStringList{"Mittwoch", "Docs", task}));
    EXPECT_EQ(seam.Last().Text,
              QStringLiteral("First full backup on next \"Mittwoch\"!\r\nSchedule: Docs\r\nBackup task: %1").arg(task));
}

// Needs no fixture, since the parser works on its arguments and the app folder alone. The rows fix
// how shortened switches are told apart.
TEST(CadenzoArgs, CommandLine)
{
    struct Case
    {
        const char *what;
        QStringList args;
        QString sched, other, ini;
        // In seconds; 5 applies when no valid number is given.
        int wait;
        bool intAct, dark;
    };
    const QString app = "/home/u/.config/Karvel6/";
    // A value after the colon decides between switches with the same beginning: "/d:7" is the
    // delay and "/d" dark mode, "/i:x" the settings file and "/i" interactive. Unknown options are
    // collected in one string, each with a blank before it; one that holds a blank or a quote is
    // put in quotes and its inner quotes are doubled, so that it can be split again without loss.
    const Case cases[] = {
        {"nothing", {}, "", "", "", 5, false, false},
        {"/d:7 is the delay", {"/d:7"}, "", "", "", 7, false, false},
        {"/d alone is dark", {"/d"}, "", "", "", 5, false, true},
        {"/i:x names x.ini below the app folder", {"/i:x"}, "", "", app + "x.ini", 5, false, false},
        {"/in is interactive", {"/in"}, "", "", "", 5, true, false},
        {"/i is ini only with a value", {"/i"}, "", "", "", 5, true, false},
        {"two bare arguments", {"first", "second"}, "second", "", "", 5, false, false},
        {"delay up to the first blank", {"-delay:12 x"}, "", "", "", 12, false, false},
        {"delay no number", {"/delay:abc"}, "", "", "", 5, false, false},
        {"absolute ini with its extension", {"/ini:/etc/k/c.cfg"}, "", "", "/etc/k/c.cfg", 5, false, false},
        {"others passed on as received", {"/lang:de", "Docs", "-hide", "/portable"}, "Docs",
         " /lang:de -hide /portable", "", 5, false, false},
        {"a lone / matches the first switch", {"/"}, "", "", "", 5, true, false},
        {"a path is no option", {"/home/u/x"}, "/home/u/x", "", "", 5, false, false},
        {"an option with a blank stays one argument", {"/logdir:/var/my logs", "-q:a\"b"}, "",
         " \"/logdir:/var/my logs\" \"-q:a\"\"b\"", "", 5, false, false},
    };
    for (const Case &c : cases) {
        const TCadenzoArgs a = ParseCadenzoArgs(c.args, app);
        EXPECT_EQ(a.SchedName, c.sched) << c.what;
        EXPECT_EQ(a.OtherOptions, c.other) << c.what;
        EXPECT_EQ(a.IniName, c.ini) << c.what;
        // The flag and the name have to agree: a name that is set means that the default settings
        // file is not used.
        EXPECT_EQ(a.UseAltIni, !c.ini.isEmpty()) << c.what;
        EXPECT_EQ(a.Wait, c.wait) << c.what;
        EXPECT_EQ(a.IntAct, c.intAct) << c.what;
        EXPECT_EQ(a.UseDarkMode, c.dark) << c.what;
    }

    EXPECT_EQ(DefaultOptions(false, "/x.ini"), " /hide /logmode:1");
    // The quotes enclose the whole option, not just the path, so it arrives as a single argument.
    EXPECT_EQ(DefaultOptions(true, "/my cfg/x.ini"), " /hide /logmode:1 \"/ini:/my cfg/x.ini\"");
}

TEST_F(CadenzoRunTest, SettingsFolderAndPlaceholders)
{
    TCadenzoRun run;
    // With no arguments and no settings file Init has to fill in every path from its defaults and
    // create the settings folder.
    run.Init({});
    EXPECT_EQ(run.IniName, iniName);
    EXPECT_TRUE(QFileInfo(env.home() + "/.config/Karvel6").isDir()) << "created when missing";
    EXPECT_EQ(run.KvPath, exe);
    EXPECT_EQ(run.JobDir, env.home() + "/Documents/Karvel/") << "no settings file yet";
    EXPECT_EQ(run.DefOptions, " /hide /logmode:1");
    EXPECT_EQ(KvIniName, env.home() + "/.config/Karvel6/Karvel.ini");

    // The product's settings folder from the registry.
    env.writeFile("platform/registry.ini", "[HKCU\\Software\\Karvel6]\r\nIniPath=other/\r\n");
    TCadenzoRun other;
    // The placeholder stands for the Documents folder. Once it is replaced the path is absolute,
    // so it is not put below the settings folder, and the missing extension is added:
    // "%perspath%/cad" becomes Documents/cad.ini.
    other.Init({"/ini:%perspath%/cad"});
    EXPECT_TRUE(QFileInfo(env.home() + "/.config/other").isDir());
    EXPECT_EQ(other.IniName, env.home() + "/Documents/cad.ini");
    EXPECT_TRUE(other.UseAltIni);
    EXPECT_EQ(other.DefOptions, " /hide /logmode:1 /ini:" + env.home() + "/Documents/cad.ini");
}

TEST_F(CadenzoRunTest, TheProgramRunsTheStepAndEnds)
{
    // Cadenzo itself, started by the scheduler layer with a schedule name.
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    const QString cadenzo = QCoreApplication::applicationDirPath() + "/Cadenzo";
    ASSERT_TRUE(QFile::exists(cadenzo));
    uint32_t error = 0;
    // In its own folder, so that "Karvel.exe" there is found as in the
    // current folder.
    auto child = platform::startProcess(cadenzo, {"photos", "/ini:" + iniName, "/logmode:2"}, progDir, error);
    ASSERT_TRUE(child) << error;
    ASSERT_EQ(child->wait(30000), platform::ChildProcess::WaitStatus::Ended);
    // A start value that is neither success nor failure, so that a code which was never written
    // cannot pass for 0.
    uint32_t code = 99;
    ASSERT_TRUE(child->exitCode(code, error));
    EXPECT_EQ(code, 0u);

    const auto r = runs(1);
    ASSERT_EQ(r.size(), 1);
    // "/logmode:2" replaces the default options as a whole. The "/ini:" option is part of those
    // defaults and so is missing here, although it was given.
    EXPECT_EQ(r[0].arguments, mainArgs("full", "Bu01F", {"/logmode:2"}));
    EXPECT_EQ(r[0].currentDir, progDir) << "Cadenzo's own folder";
    const QList<Event> got = events();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].id, EvBackupStarted);
    EXPECT_EQ(got[0].strings, (QStringList{"Photos", task, "Full", "2"}));
    // A child process cannot be given a clock, so the day expected in the file is the real one.
    EXPECT_EQ(storedCounters(), (TSchedCounters{2, 0, DayNumber(QDate::currentDate())}));

    // An unknown schedule: the scheduler sees the failure.
    auto unknown = platform::startProcess(cadenzo, {"Nope", "/ini:" + iniName}, progDir, error);
    ASSERT_TRUE(unknown) << error;
    ASSERT_EQ(unknown->wait(30000), platform::ChildProcess::WaitStatus::Ended);
    ASSERT_TRUE(unknown->exitCode(code, error));
    EXPECT_EQ(code, 1u);
}

TEST_F(CadenzoRunTest, WithoutAnyDisplayTheUnattendedRunFinishes)
{
    // As cron and systemd timers start it: no display variables at all, no
    // platform chosen for Qt, no login session and no logon mark.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID",
                             platform::LogonTypeVariable})
        env.unsetEnv(name);
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    const QString cadenzo = QCoreApplication::applicationDirPath() + "/Cadenzo";
    uint32_t error = 0;
    auto child = platform::startProcess(cadenzo, {"Photos", "/ini:" + iniName}, progDir, error);
    ASSERT_TRUE(child) << error;
    ASSERT_EQ(child->wait(30000), platform::ChildProcess::WaitStatus::Ended);
    uint32_t code = 99;
    ASSERT_TRUE(child->exitCode(code, error));
    EXPECT_EQ(code, 0u) << "not Qt's abort (134)";
    const auto r = runs(1);
    ASSERT_EQ(r.size(), 1);
    // No option of the user's own was given, so the defaults apply, and these carry the settings
    // file on to the main program.
    EXPECT_EQ(r[0].arguments, mainArgs("full", "Bu01F", {"/hide", "/logmode:1", "/ini:" + iniName}));
    EXPECT_EQ(storedCounters(), (TSchedCounters{2, 0, DayNumber(QDate::currentDate())}));

    // A start that would show the window to a person says why it cannot.
    QProcess window;
    QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
    // The explicit mark overrides the missing session, which makes this a start for a person. No
    // schedule is named, so the window would be the only thing to do.
    penv.insert(platform::LogonTypeVariable, "interactive");
    window.setProcessEnvironment(penv);
    window.setWorkingDirectory(progDir);
    window.start(cadenzo, {"/ini:" + iniName});
    ASSERT_TRUE(window.waitForFinished(30000));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 1);
    EXPECT_TRUE(window.readAllStandardError().contains(
        "Cadenzo: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"));
}

TEST_F(CadenzoRunTest, UnattendedReportsAlsoReachStandardError)
{
    // Without the registered source the event log stays empty, but the
    // reason is not lost: a timer's journal keeps standard error.
    registerEventSource(false);
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    QStringList err;
    // The function holds a reference to the list above. The guard is declared after the list and
    // so runs before the list is destroyed, even if an assertion leaves the test early.
    SetUnattendedStdErr([&err](const QString &Text) { err << Text; });
    const auto restore = qScopeGuard([] { SetUnattendedStdErr({}); });

    EXPECT_TRUE(start(kMonday, {"Nope"}));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(start(kMonday, {"Photos"}));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(start(kMonday, {"Photos"}));
    EXPECT_EQ(status, 0) << "nothing to do is no failure";
    QFile::remove(exe);
    // The next day, as on the first one the step is done and the missing program would not be
    // needed for it.
    EXPECT_TRUE(start(kMonday.addDays(1), {"Photos"}));
    EXPECT_EQ(status, 1);
    // Four starts give five texts, because the last one reports both the missing program and the
    // failed start. Each text begins with the program's name and has plain line feeds in place of
    // the CR LF used in the boxes.
    ASSERT_EQ(err.size(), 5);
    EXPECT_EQ(err[0], "Cadenzo\nSchedule \"Nope\" not found!\n");
    EXPECT_EQ(err[1], "Cadenzo\nBackup started for schedule: Photos\nBackup task: " + task + "\nMode: Full / Step: 2\n");
    EXPECT_EQ(err[2], "Cadenzo\nBackup already done for this day!\nSchedule: Photos\nBackup task: " + task + "\n");
    EXPECT_EQ(err[3], "Cadenzo\n\"Karvel.exe\" not found on this system!\n");
    EXPECT_TRUE(err[4].startsWith("Cadenzo\nError ")) << err[4].toStdString();
    EXPECT_TRUE(err[4].contains(" on starting \"Karvel.exe\"!\nSchedule: Photos\n")) << err[4].toStdString();
    EXPECT_FALSE(QFile::exists(platform::eventLogFileName()));
}

TEST_F(CadenzoRunTest, RunAgainWithNobodyToAnswerIsNoSuccess)
{
    setBatch(false);
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    TDialogSeam seam;
    EXPECT_TRUE(start(kMonday, {"Photos"}));
    EXPECT_EQ(status, 0);
    // From here on a question gets no answer. The first start above had to come before it, to make
    // the day done and the question necessary.
    seam.SetNobodyThere(true);
    SetUnattendedStdErr([](const QString &) {});
    const auto restore = qScopeGuard([] { SetUnattendedStdErr({}); });
    EXPECT_TRUE(start(kMonday, {"Photos", "/interactive"}));
    // An unanswered question starts nothing, like No, but it must not end with 0, or a scheduler
    // would take it for a finished backup.
    EXPECT_EQ(status, 1) << "the question went unanswered";
    EXPECT_EQ(runs(1).size(), 1) << "not run again";
}

TEST_F(CadenzoRunTest, ASettingsFileThatVanishedIsReportedNotRecreated)
{
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    TCadenzoRun run;
    run.Init({"Photos"});
    run.Clock = [] { return kMonday; };
    // Removed after the check, while the step runs (by hand, or by the
    // window's user).
    ASSERT_TRUE(QFile::remove(iniName));
    // Called directly for the schedule at index 0, with the options Init prepared. CheckSchedule
    // would look for the file first and stop there, so the storing step would not be reached.
    run.RunSchedule(0, run.DefOptions);
    EXPECT_EQ(runs(1).size(), 1) << "the step was started";
    // Writing the counters must not create the file anew: a fresh one would hold no schedules and
    // hide the loss of the old one.
    EXPECT_FALSE(QFile::exists(iniName)) << "no stub holding only [Unicode]";
    const QString message = QStringLiteral("The counters were not stored: file \"%1\" not found!").arg(iniName);
    const QList<Event> got = events();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].id, EvStartFailed);
    EXPECT_EQ(got[1].strings, (QStringList{message, "Photos", task}));
    EXPECT_EQ(run.ExitStatus.Status(), 1);
}

TEST_F(CadenzoRunTest, FromAnSshShellTheReasonsReachStandardError)
{
    // An ssh shell: a login session (so not a batch logon), no display.
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    // A copy for the children. The variables are removed just there, and the batch mark set in
    // SetUp stays in force for the test process itself.
    QProcessEnvironment pe = env.childEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", platform::LogonTypeVariable})
        pe.remove(QString::fromLatin1(name));
    // The presence of a session is what makes this a logon by a person; the same environment
    // without it counts as batch, as the next test shows.
    pe.insert("XDG_SESSION_ID", "42");
    const QString cadenzo = QCoreApplication::applicationDirPath() + "/Cadenzo";

    const auto unknown = testsupport::runChild(cadenzo, {"Nope", "/ini:" + iniName}, pe, progDir);
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(testsupport::hasLine(unknown.err, "Schedule \"Nope\" not found!")) << unknown.err.toStdString();
    EXPECT_FALSE(unknown.err.contains("there is no display")) << "the reason, not the missing window";

    const auto started = testsupport::runChild(cadenzo, {"Photos", "/ini:" + iniName}, pe, progDir);
    EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
    EXPECT_TRUE(testsupport::hasLine(started.err, "Backup started for schedule: Photos")) << started.err.toStdString();
    EXPECT_TRUE(testsupport::hasLine(started.err, "Mode: Full / Step: 2")) << started.err.toStdString();
    EXPECT_EQ(runs(1).size(), 1);

    // The step cannot start: the reason, and a status that says so.
    QFile::remove(exe);
    // The step was done a moment ago, so "/interactive" leads to the question whether to run
    // again. Both the missing program and the unanswered question have to be reported.
    const auto failed = testsupport::runChild(cadenzo, {"Photos", "/ini:" + iniName, "/interactive"}, pe, progDir);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_TRUE(testsupport::hasLine(failed.err, "\"Karvel.exe\" not found on this system!")) << failed.err.toStdString();
    // "interactive" asks whether to run again today; nobody can answer.
    EXPECT_TRUE(testsupport::hasLine(failed.err, "Cadenzo needs an answer, but nobody can give one: Backup already "
                                                 "done for this day! Schedule: Photos Backup task: " + task.toUtf8()
                                                 + " Run again?"))
        << failed.err.toStdString();
}

TEST_F(CadenzoRunTest, ADisplayNobodyServesDoesNotStopTheStep)
{
    // A systemd timer after the desktop session ended: DISPLAY is still in
    // the user manager's environment, but nobody serves it.
    writeSchedules({schedule("Photos", 3, 4, 0, true)});
    // A display name that no server answers to. A check for the variable alone would take it for
    // usable, and Qt aborts when it cannot connect.
    const QString display = testsupport::unservedDisplay();
    ASSERT_FALSE(display.isEmpty());
    QProcessEnvironment pe = env.childEnvironment();
    for (const char *name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_ID", platform::LogonTypeVariable})
        pe.remove(QString::fromLatin1(name));
    pe.insert("DISPLAY", display);
    const auto r = testsupport::runChild(QCoreApplication::applicationDirPath() + "/Cadenzo",
                                         {"Photos", "/ini:" + iniName}, pe, progDir);
    // 134 is 128 + 6, the status a shell gives for a program ended by SIGABRT.
    EXPECT_EQ(r.exitCode, 0) << "not Qt's abort (134): " << r.err.toStdString();
    ASSERT_EQ(runs(1).size(), 1);
    EXPECT_EQ(storedCounters(), (TSchedCounters{2, 0, DayNumber(QDate::currentDate())}));
    // Counted as a batch logon: the event log has the report.
    ASSERT_EQ(events().size(), 1);
    EXPECT_EQ(events()[0].id, EvBackupStarted);
}

} // namespace
