/*
 * Checks how schedules travel between memory and the ini file, and the rules for editing the list.
 * Most tests build or load a TScheduleFile, save it or store the counters of one schedule, and
 * then reload the file or compare its bytes with a fixture. Two writers share the file:
 * SaveScheduleFile writes the whole list as the window holds it, while StoreScheduleCounters
 * updates one schedule after a step. LoadedCounters remembers what was read, so that a later save
 * does not undo counters that a step has stored in between.
 */
#include "cadenzo/Schedules.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>

namespace {

// Returns raw bytes, so a comparison with a fixture also covers encoding and line ends. The folder
// macro has to be a string literal, because it is joined with "/" at compile time.
QByteArray fixture(const char *name)
{
    return testsupport::readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/") + QString::fromLatin1(name));
}

// GoogleTest creates a new object of this class for each test, so env and the path from ini() are
// set up afresh and no test depends on a file that another one wrote.
class SchedulesTest : public ::testing::Test
{
protected:
    QString ini() const { return env.path("cfg/Cadenzo.ini"); }
    // Puts the fixture in the place that ini() names, so a following load or save works on the
    // copy and the fixture itself stays unchanged.
    QString copyFixture(const char *name) const { return env.writeFile("cfg/Cadenzo.ini", fixture(name)); }
    QByteArray written() const { return testsupport::readFile(ini()); }

    testsupport::TestEnvironment env;
};

// The counters are given in the order NextCyc, LastFull and a third number; left out, they equal
// TSchedCounters{}, a schedule that has not started. SetCounters sets the current values, while
// LoadedCounters is filled by loading.
TSchedTask schedule(const QString &name, const QString &task, int cycles, int steps, int firstDay, bool diff,
                    TSchedCounters counters = {}, bool silent = false)
{
    TSchedTask s;
    s.SName = name;
    s.Task = task;
    s.Cycles = cycles;
    s.Steps = steps;
    s.FirstDay = firstDay;
    s.Diff = diff;
    s.Silent = silent;
    s.SetCounters(counters);
    return s;
}

TEST_F(SchedulesTest, SaveWritesTheGoldenFile)
{
    // The values are chosen to strain the format: a negative window position, a path with a space,
    // umlauts, and a character that takes four bytes in UTF-8 and two units in a QString.
    TScheduleFile data;
    data.Top = 120;
    data.Left = -8;
    data.JobDir = "/home/u/Dokumente/Karvel/";
    data.Schedules << schedule("Docs", "/home/u/Dokumente/Karvel/My Docs.buj", 2, 7, 3, false, {2, 1, 45294}, true)
                   << schedule(QString::fromUtf8("Fotos Größe \xF0\x9F\x93\xB7"), QString::fromUtf8("/media/Ü/fotos.buj"),
                               25, 4, 0, true);
    // SaveScheduleFile does not create the folder and throws EWriteError when it is missing, so it
    // has to exist first.
    QDir().mkpath(env.path("cfg"));
    SaveScheduleFile(ini(), data, "Cadenzo", "6.0.0.1");
    EXPECT_EQ(written(), fixture("cadenzo-saved.ini"));

    // And it reads back as written, with the counters remembered as read.
    const TScheduleFile back = LoadScheduleFile(ini(), 0, 0, QString());
    EXPECT_EQ(back.Top, 120);
    EXPECT_EQ(back.Left, -8);
    EXPECT_EQ(back.JobDir, data.JobDir);
    ASSERT_EQ(back.Schedules.size(), 2);
    EXPECT_EQ(back.Schedules[1].SName, data.Schedules[1].SName);
    // Right after loading, the current and the remembered counters are equal. They part when a
    // step or an edit changes the current ones.
    EXPECT_EQ(back.Schedules[0].Counters(), (TSchedCounters{2, 1, 45294}));
    EXPECT_EQ(back.Schedules[0].LoadedCounters, (TSchedCounters{2, 1, 45294}));
    EXPECT_TRUE(back.Schedules[0].Silent);
    EXPECT_FALSE(back.Schedules[0].Diff);
    EXPECT_FALSE(back.Schedules[0].Active);
}

TEST_F(SchedulesTest, LoadTakesDefaultsAndNoValueIsCorrected)
{
    copyFixture("cadenzo-foreign.ini");
    // The last three arguments are the defaults for Top, Left and JobDir. The fixture has its own
    // Top and JobDir, so 10 and "/home/u/Jobs/" win over 1 and "/def/".
    const TScheduleFile data = LoadScheduleFile(ini(), 1, 2, "/def/");
    EXPECT_EQ(data.Top, 10);
    EXPECT_EQ(data.JobDir, "/home/u/Jobs/");
    ASSERT_EQ(data.Schedules.size(), 2) << "Count decides, not the sections";
    const TSchedTask &s1 = data.Schedules[1];
    EXPECT_EQ(s1.SName, "Sched01") << "a section without Name is named after itself";
    // Loading lets Steps 0 through. Whether such a schedule can run is a separate question, which
    // IsRunnableSchedule answers with no.
    EXPECT_EQ(s1.Steps, 0);
    EXPECT_EQ(s1.Cycles, 1000);
    EXPECT_EQ(s1.FirstDay, 1);
    EXPECT_TRUE(s1.Diff);
    EXPECT_FALSE(s1.Silent);
    EXPECT_EQ(s1.Counters(), TSchedCounters{});

    // Top is in the file and Left is not. Left still gets the default 2, so the caller needs
    // LeftStored to tell a default from a stored 2.
    env.writeFile("cfg/Cadenzo.ini", "[Sched00]\r\nName=x\r\n[Config]\r\nTop=5\r\n");
    const TScheduleFile noCount = LoadScheduleFile(ini(), 1, 2, "/def/");
    EXPECT_TRUE(noCount.Schedules.isEmpty()) << "no Count, no schedules";
    EXPECT_EQ(noCount.Left, 2);
    EXPECT_TRUE(noCount.TopStored);
    EXPECT_FALSE(noCount.LeftStored) << "the window keeps its own place";
    EXPECT_EQ(noCount.JobDir, "/def/");

    // A missing file is no error: the defaults come back and there are no schedules.
    const TScheduleFile none = LoadScheduleFile(env.path("missing.ini"), 3, 4, "/def/");
    EXPECT_TRUE(none.Schedules.isEmpty());
    EXPECT_EQ(none.Top, 3);
    EXPECT_FALSE(QFile::exists(env.path("missing.ini"))) << "reading creates nothing";
}

TEST_F(SchedulesTest, CountDecidesHowManySchedulesAreRead)
{
    // Count decides, whatever sections the file holds: a missing section
    // is a schedule with the defaults, named after its section. A Count
    // edited by hand beyond the 99 the writer keeps reads 99.
    const auto defaults = [](int from, int to) {
        // The range excludes its end: defaults(1, 4) gives Sched01, Sched02 and Sched03.
        // ScheduleSection supplies the names, so the expectation follows the real section format.
        QStringList names;
        for (int i = from; i < to; ++i)
            names << ScheduleSection(i);
        return names;
    };
    struct Case
    {
        const char *what;
        const char *file;
        QStringList names;
    };
    // The huge Count is the largest 32-bit int. It is cut to 99, which means sections Sched00 to
    // Sched98: "A" plus 98 default names, and Sched100 is never reached. A negative Count reads as
    // none, and section names match in any case.
    const Case cases[] = {
        {"a gap below Count", "[Config]\r\nCount=3\r\n[Sched00]\r\nName=A\r\n[Sched02]\r\nName=C\r\n",
         {"A", "Sched01", "C"}},
        {"Count beyond the last section", "[Config]\r\nCount=4\r\n[Sched00]\r\nName=A\r\n",
         QStringList{"A"} + defaults(1, 4)},
        {"Count below the sections", "[Config]\r\nCount=1\r\n[Sched00]\r\nName=A\r\n[Sched01]\r\nName=B\r\n",
         {"A"}},
        {"no section at all", "[Config]\r\nCount=2\r\n", defaults(0, 2)},
        {"sections in other case", "[Config]\r\nCount=2\r\n[sched00]\r\nName=A\r\n[SCHED01]\r\nName=B\r\n",
         {"A", "B"}},
        {"a negative Count", "[Config]\r\nCount=-5\r\n[Sched00]\r\nName=A\r\n", {}},
        {"a huge Count", "[Config]\r\nCount=2147483647\r\n[Sched00]\r\nName=A\r\n[Sched100]\r\nName=Z\r\n",
         QStringList{"A"} + defaults(1, 99)},
    };
    for (const Case &c : cases) {
        env.writeFile("cfg/Cadenzo.ini", c.file);
        // A fresh load per case, since the file was just overwritten. It isn't const because
        // saving also updates the list in memory, as LoadedCounters shows in a later test.
        TScheduleFile data = LoadScheduleFile(ini(), 0, 0, QString());
        QStringList names;
        for (const TSchedTask &s : data.Schedules)
            names << s.SName;
        EXPECT_EQ(names, c.names) << c.what;

        // The window's save writes them all back.
        SaveScheduleFile(ini(), data, "Cadenzo", "1");
        EXPECT_EQ(LoadScheduleFile(ini(), 0, 0, QString()).Schedules.size(), names.size()) << c.what;
    }

    // The step stores its counters in a section that Count covers, even
    // when the section itself is missing.
    env.writeFile("cfg/Cadenzo.ini", "[Config]\r\nCount=3\r\n[Sched00]\r\nName=A\r\n");
    // There is no [Sched02] section, so this schedule carries the default name "Sched02". Storing
    // looks schedules up by name and must find it under that default as well.
    TSchedTask third = LoadScheduleFile(ini(), 0, 0, QString()).Schedules[2];
    third.SetCounters({4, 0, 45300});
    EXPECT_TRUE(StoreScheduleCounters(ini(), 2, third));
    EXPECT_EQ(LoadScheduleFile(ini(), 0, 0, QString()).Schedules[2].Counters(), (TSchedCounters{4, 0, 45300}));
}

TEST_F(SchedulesTest, SaveClearsOldEntriesAndWritesHandEditedValuesBack)
{
    // Loading and saving without a change in between rewrites the file from the list. Comparing
    // all bytes shows both which old entries go and that odd values come back as they were read.
    copyFixture("cadenzo-foreign.ini");
    TScheduleFile data = LoadScheduleFile(ini(), 0, 0, QString());
    SaveScheduleFile(ini(), data, "Cadenzo", "6.0.0.1");
    EXPECT_EQ(written(), fixture("cadenzo-foreign-saved.ini"));
}

TEST_F(SchedulesTest, StoringCountersKeepsEveryOtherEntry)
{
    copyFixture("cadenzo-foreign.ini");
    TScheduleFile data = LoadScheduleFile(ini(), 0, 0, QString());
    TSchedTask s = data.Schedules[0];
    // Starts from the same fixture as the full save but has its own expected file, because only
    // the counters of this one schedule may differ. A changed entry, order or line end elsewhere
    // would fail the comparison.
    s.SetCounters({6, 0, 45291});
    EXPECT_TRUE(StoreScheduleCounters(ini(), 0, s));
    EXPECT_EQ(written(), fixture("cadenzo-foreign-stored.ini"));
}

TEST_F(SchedulesTest, StoringCountersFindsTheScheduleByName)
{
    // The window removed the first schedule after this step had read the
    // file: "Mail" is now Sched00, and Sched01 is another schedule.
    TScheduleFile data;
    data.Schedules << schedule("Mail", "/m.buj", 2, 4, 0, true) << schedule("Photos", "/p.buj", 2, 4, 0, true);
    QDir().mkpath(env.path("cfg"));
    SaveScheduleFile(ini(), data, "Cadenzo", "1");

    // The step still believes that "Mail" has index 1, where "Photos" now stands. The name decides
    // over the index: {3, 0, 45300} must land in Sched00, and writing by index would have moved
    // "Photos" on by mistake.
    TSchedTask mail = data.Schedules[0];
    mail.SetCounters({3, 0, 45300});
    EXPECT_TRUE(StoreScheduleCounters(ini(), 1, mail));
    TScheduleFile back = LoadScheduleFile(ini(), 0, 0, QString());
    EXPECT_EQ(back.Schedules[0].Counters(), (TSchedCounters{3, 0, 45300}));
    EXPECT_EQ(back.Schedules[1].Counters(), TSchedCounters{}) << "the other schedule keeps its counters";

    // Removed from the file altogether: nothing is written anywhere.
    const QByteArray before = written();
    // Index 0 is a valid place, but it holds "Mail". Without a matching name the call returns
    // false and must not fall back on the index, so the file keeps its exact bytes.
    TSchedTask gone = mail;
    gone.SName = "Gone";
    EXPECT_FALSE(StoreScheduleCounters(ini(), 0, gone));
    EXPECT_EQ(written(), before);
}

TEST_F(SchedulesTest, SaveKeepsCountersThatAStepStoredMeanwhile)
{
    TScheduleFile file;
    file.Schedules << schedule("Docs", "/d.buj", 2, 7, 3, false, {2, 1, 45294})
                   << schedule("Mail", "/m.buj", 3, 4, 0, true, {5, 0, 45294})
                   << schedule("Photos", "/p.buj", 3, 4, 0, true, {7, 0, 45294});
    QDir().mkpath(env.path("cfg"));
    SaveScheduleFile(ini(), file, "Cadenzo", "1");

    // The window reads the file; then two steps run unattended.
    TScheduleFile window = LoadScheduleFile(ini(), 0, 0, QString());
    // s is a copy, so the window's own list keeps the old counters, just as if another process had
    // written the file. On disk "Docs" goes from {2, 1, 45294} to {3, 1, 45295} and "Photos" from
    // 7 to 8.
    for (int i : {0, 2}) {
        TSchedTask s = window.Schedules[i];
        s.SetCounters({s.NextCyc + 1, s.LastFull, 45295});
        ASSERT_TRUE(StoreScheduleCounters(ini(), i, s));
    }
    // Meanwhile the user replaced "Photos" (a restart from its first step),
    // removed "Mail" and added "New".
    TSchedEdit edit{"Photos", "/p2.buj", 2, 5, 0, true, false};
    // Replacing comes before removing because the indexes shift: once "Mail" at index 1 is gone,
    // "Photos" moves from 2 to 1.
    ASSERT_TRUE(ReplaceSchedule(window.Schedules, 2, edit));
    EXPECT_EQ(RemoveSchedule(window.Schedules, 1), 1);
    ASSERT_TRUE(AddSchedule(window.Schedules, {"New", "/n.buj", 2, 7, 1, false, false}));

    // The save has to decide for each schedule whose counters count. "Docs" was not touched in the
    // window, so the file's newer {3, 1, 45295} wins. "Photos" was replaced, so its reset wins
    // over the 8 that the step stored.
    SaveScheduleFile(ini(), window, "Cadenzo", "1");
    const TScheduleFile back = LoadScheduleFile(ini(), 0, 0, QString());
    ASSERT_EQ(back.Schedules.size(), 3);
    EXPECT_EQ(back.Schedules[0].SName, "Docs");
    EXPECT_EQ(back.Schedules[0].Counters(), (TSchedCounters{3, 1, 45295})) << "the step's counters stay";
    EXPECT_EQ(back.Schedules[1].SName, "Photos");
    EXPECT_EQ(back.Schedules[1].Counters(), TSchedCounters{}) << "an edited schedule starts again";
    EXPECT_EQ(back.Schedules[1].Task, "/p2.buj");
    EXPECT_EQ(back.Schedules[2].Counters(), TSchedCounters{});
    // The remembered counters must follow the file after a save. With the old {2, 1, 45294} still
    // in memory, the next save would compare against a state that is no longer on disk.
    EXPECT_EQ(window.Schedules[0].LoadedCounters, (TSchedCounters{3, 1, 45295})) << "memory follows the file";
}

TEST_F(SchedulesTest, AtMost99SchedulesAreKept)
{
    // Saving 100 schedules raises no error; it keeps the first 99, S0 to S98, in sections Sched00
    // to Sched98. That is why adding has to refuse the 100th beforehand.
    TScheduleFile data;
    for (int i = 0; i < 100; ++i)
        data.Schedules << schedule(QStringLiteral("S%1").arg(i), "/t.buj", 2, 4, 0, true);
    QDir().mkpath(env.path("cfg"));
    SaveScheduleFile(ini(), data, "Cadenzo", "1");
    const TScheduleFile back = LoadScheduleFile(ini(), 0, 0, QString());
    EXPECT_EQ(back.Schedules.size(), 99);
    EXPECT_EQ(back.Schedules.last().SName, "S98");
    EXPECT_FALSE(written().contains(QStringLiteral("[Sched99]").toUtf8()));

    // Adding refuses the 100th instead of losing it on saving.
    data.Schedules.removeLast();
    // The task file has to exist, or the later check for index 5 would end in csNoTask instead of
    // csValid.
    TSchedEdit edit{"Another", env.writeFile("t.buj", "x"), 2, 4, 0, true, false};
    QString msg;
    // Index -1 stands for a new schedule, which would be number 100. Index 5 replaces an existing
    // one and leaves the total at 99, so the limit does not apply to it.
    EXPECT_EQ(CheckSettings(data.Schedules, -1, edit, msg), csTooMany);
    EXPECT_EQ(msg, "At most 99 backup schedules can be kept!");
    EXPECT_FALSE(AddSchedule(data.Schedules, edit));
    EXPECT_EQ(data.Schedules.size(), 99);
    EXPECT_EQ(CheckSettings(data.Schedules, 5, edit, msg), csValid) << "replacing is still possible";
    // With 98 left there is room for exactly one more, so the same edit that was refused before
    // now goes in.
    data.Schedules.removeLast();
    EXPECT_TRUE(AddSchedule(data.Schedules, edit));
    EXPECT_EQ(data.Schedules.last().SName, "Another");
}

TEST_F(SchedulesTest, SaveReportsAWriteErrorNamingTheFile)
{
    // The folder of the file does not exist.
    TScheduleFile data;
    const QString bad = env.path("no/such/folder/Cadenzo.ini");
    // FAIL() is reached only if no exception comes. The message has to name the full path, so that
    // the user can see which file could not be written.
    try {
        SaveScheduleFile(bad, data, "Cadenzo", "1");
        FAIL() << "no error";
    } catch (const platform::EWriteError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error writing to \"%1\"").arg(bad));
    }
}

TEST_F(SchedulesTest, CheckSettingsRules)
{
    const QString task = env.writeFile("jobs/docs.buj", "x");
    // A folder whose name ends like a task file: existing under that name is not enough, it has to
    // be a file.
    QDir().mkpath(env.path("jobs/folder.buj"));
    TSchedules list;
    list << schedule("Docs", task, 2, 7, 1, false) << schedule("Mail", task, 2, 4, 0, true);

    struct Case
    {
        // index is -1 for a new schedule, otherwise the position being edited. That entry is left
        // out of the search for a duplicate name, so "DOCS" is valid at index 0 but clashes at
        // index 1.
        const char *what;
        int index;
        TSchedEdit edit;
        int result;
        const char *msg;
    };
    // The two rhythms have separate limits. Weekly schedules end at 99 weeks, 99 * 7 = 693 steps,
    // so 100 weeks are refused. Cycles end at 999 steps: 333 * 3 = 999 passes and 500 * 2 = 1000
    // does not. The last case breaks three rules at once and must report the name first.
    const Case cases[] = {
        {"valid new", -1, {"Photos", task, 2, 4, 0, true, false}, csValid, ""},
        {"empty name", -1, {"", task, 2, 4, 0, true, false}, csBadName, "Please specify a name for this schedule!"},
        {"name of another in other case", -1, {"docs", task, 2, 4, 0, true, false}, csBadName,
         "Please select a unique name for this schedule!"},
        {"renaming to another's name", 1, {"DOCS", task, 2, 4, 0, true, false}, csBadName,
         "Please select a unique name for this schedule!"},
        {"own name in other case", 0, {"DOCS", task, 2, 7, 1, false, false}, csValid, ""},
        {"missing task", -1, {"P", env.path("jobs/none.buj"), 2, 4, 0, true, false}, csNoTask,
         "Please select a valid backup task!"},
        {"a folder is no task", -1, {"P", env.path("jobs/folder.buj"), 2, 4, 0, true, false}, csNoTask,
         "Please select a valid backup task!"},
        {"empty task", -1, {"P", "", 2, 4, 0, true, false}, csNoTask, "Please select a valid backup task!"},
        {"99 weeks", -1, {"P", task, 99, 7, 1, true, false}, csValid, ""},
        {"100 weeks", -1, {"P", task, 100, 7, 1, true, false}, csWeeklySteps,
         "The total number of steps exceeds the maximum of 693!"},
        {"999 steps", -1, {"P", task, 333, 3, 0, true, false}, csValid, ""},
        {"1000 steps", -1, {"P", task, 500, 2, 0, true, false}, csCycleSteps,
         "The total number of steps exceeds the maximum of 999!"},
        {"name checked before task", -1, {"", env.path("none"), 500, 2, 0, true, false}, csBadName,
         "Please specify a name for this schedule!"},
    };
    for (const Case &c : cases) {
        // Starting from a leftover text shows that a valid result also clears the message instead
        // of leaving the old one standing.
        QString msg = "stale";
        EXPECT_EQ(CheckSettings(list, c.index, c.edit, msg), c.result) << c.what;
        EXPECT_EQ(msg, QString::fromUtf8(c.msg)) << c.what;
    }
}

TEST_F(SchedulesTest, ListOperations)
{
    TSchedules list;
    EXPECT_EQ(IndexOfSchedule(list, "x"), -1);
    // AddSchedule stores the edit as given: seven steps with weekday 0 go in, although
    // IsRunnableSchedule rejects such a schedule. Checking the entries is left to CheckSettings.
    ASSERT_TRUE(AddSchedule(list, {"Docs", "/d.buj", 3, 7, 0, true, true}));
    ASSERT_TRUE(AddSchedule(list, {"Mail", "/m.buj", 2, 4, 0, false, false}));
    ASSERT_TRUE(AddSchedule(list, {"Photos", "/p.buj", 2, 4, 0, false, false}));
    EXPECT_EQ(list[0].FirstDay, 0) << "a blank weekday box stores 0";
    EXPECT_TRUE(list[0].Silent);
    EXPECT_FALSE(list[0].LoadedCounters) << "added, never read";
    EXPECT_EQ(IndexOfSchedule(list, "mAIL"), 1);

    // The counters must be non-zero before the replacement, or the check for a new start would
    // prove nothing.
    list[1].SetCounters({4, 0, 45000});
    ASSERT_TRUE(ReplaceSchedule(list, 1, {"Mail2", "/m2.buj", 5, 6, 0, true, false}));
    EXPECT_EQ(list[1].SName, "Mail2");
    EXPECT_EQ(list[1].Counters(), TSchedCounters{}) << "a replaced schedule starts again";
    // Three entries have indexes 0 to 2, so 3 is just past the end and the call reports false.
    EXPECT_FALSE(ReplaceSchedule(list, 3, {"x", "/x", 2, 4, 0, true, false}));

    // Names match in any case, so "photos" marks "Photos". "Other" fits no schedule and has no
    // effect, and schedules that are not named end up inactive.
    UpdateActive(list, {"photos", "Other"});
    EXPECT_FALSE(list[0].Active);
    EXPECT_TRUE(list[2].Active);

    // The result is the index to select next. From three entries, removing index 2 leaves 0 and 1,
    // so it gives 1; removing index 0 then leaves "Mail2" at 0. A result of -1 means either an
    // invalid index or a list that is now empty, so callers can't tell the two apart by it.
    EXPECT_EQ(RemoveSchedule(list, 2), 1) << "the last removed: the new last is selected";
    EXPECT_EQ(RemoveSchedule(list, 0), 0) << "the same position";
    EXPECT_EQ(list[0].SName, "Mail2");
    EXPECT_EQ(RemoveSchedule(list, 5), -1);
    EXPECT_EQ(RemoveSchedule(list, 0), -1) << "the only one removed: an empty list";
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
