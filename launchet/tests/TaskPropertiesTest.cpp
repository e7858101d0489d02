// Task groups: a new group's values, the task list's entries and ticks,
// the task files that are not there, and the group list.

#include "launchet/TaskProperties.h"

#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using launchet::TGroupList;
using launchet::TTaskProperties;
using testsupport::TestEnvironment;

// Before Reset the fields are given values that differ from the defaults checked afterwards, so a
// field that Reset forgot would fail its check. Desc and Index identify the group and its place in
// the list, and they have to survive.
TEST(TaskProperties, NewGroupAndResetGiveTheDefaultsButKeepNameAndIndex)
{
    TTaskProperties group(QStringLiteral("Daily"));
    EXPECT_EQ(group.Desc, u"Daily");
    EXPECT_TRUE(group.PwdPrompt);
    EXPECT_FALSE(group.PlaySound);
    EXPECT_EQ(group.Delay, 5);
    EXPECT_EQ(group.Status, 1);
    EXPECT_EQ(group.StartDelay, 0);

    group.User = QStringLiteral("office\\backup");
    group.Pwd = QStringLiteral("secret");
    group.AltLogDir = QStringLiteral("/var/log/kv");
    group.PwdPrompt = false;
    group.NoSplash = group.PlaySound = group.ParProc = group.RunAs = true;
    group.Index = 3;
    group.Delay = 9;
    group.StartDelay = 30;
    group.Status = 4;
    group.AddTask(QStringLiteral("/srv/a.buj"), true);

    group.Reset();
    EXPECT_EQ(group.Desc, u"Daily");
    EXPECT_EQ(group.Index, 3);
    EXPECT_TRUE(group.User.isEmpty());
    EXPECT_TRUE(group.Pwd.isEmpty());
    EXPECT_TRUE(group.AltLogDir.isEmpty());
    EXPECT_TRUE(group.PwdPrompt);
    EXPECT_FALSE(group.NoSplash);
    EXPECT_FALSE(group.PlaySound);
    EXPECT_FALSE(group.ParProc);
    EXPECT_FALSE(group.RunAs);
    EXPECT_EQ(group.Delay, 5);
    EXPECT_EQ(group.StartDelay, 0);
    EXPECT_EQ(group.Status, 1);
    EXPECT_TRUE(group.Tasks.IsEmpty());
}

// AddTask returns the position of the new entry, and the file and its tick share one string,
// joined by "|" with 1 or 0 behind it.
TEST(TaskProperties, EntriesHoldFileAndTickAndKeepTheirOrder)
{
    TTaskProperties group(QStringLiteral("g"));
    EXPECT_EQ(group.AddTask(QStringLiteral("/srv/jobs/Docs.buj"), true), 0);
    EXPECT_EQ(group.AddTask(QStringLiteral("/srv/jobs/Mail Data.buj"), false), 1);
    // A "|" in a Linux file name stays in the name: the tick is what
    // follows the last one.
    EXPECT_EQ(group.AddTask(QStringLiteral("/srv/a|b.buj"), true), 2);

    EXPECT_EQ(group.Tasks.Strings(0), u"/srv/jobs/Docs.buj|1");
    EXPECT_EQ(group.Tasks.Strings(1), u"/srv/jobs/Mail Data.buj|0");
    // The stored text is "/srv/a|b.buj|1". Cut at the first "|" it would give the name "/srv/a"
    // and the value "b.buj|1", which is no number, so IsChecked would throw.
    EXPECT_EQ(group.Tasks.Names(2), u"/srv/a|b.buj");
    EXPECT_EQ(group.Tasks.ValueFromIndex(2), u"1");
    EXPECT_TRUE(group.IsChecked(0));
    EXPECT_FALSE(group.IsChecked(1));
    EXPECT_TRUE(group.IsChecked(2));
    EXPECT_EQ(group.Tasks.Objects(0), nullptr);

    group.RemoveTask(0);
    ASSERT_EQ(group.Tasks.Count(), 2);
    EXPECT_EQ(group.Tasks.Names(0), u"/srv/jobs/Mail Data.buj");
    // Two entries are left, so 2 is the first index past the end. RemoveTask throws there, while
    // TGroupList::Delete ignores such an index.
    EXPECT_THROW(group.RemoveTask(2), std::out_of_range);

    group.ClearTasks();
    EXPECT_TRUE(group.Tasks.IsEmpty());
}

// Any number other than zero counts as ticked, negative ones included, and hexadecimal is
// understood with "$" as well as "0x": "$0" is 0 and unticked, "0x10" is 16 and ticked.
TEST(TaskProperties, TickIsTheValueReadAsAnInteger)
{
    const struct
    {
        const char *entry;
        bool checked;
    } cases[] = {
        {"/a.buj|1", true}, {"/a.buj|0", false}, {"/a.buj|2", true}, {"/a.buj|-1", true},
        {"/a.buj|$0", false}, {"/a.buj|0x10", true},
    };
    for (const auto &c : cases) {
        TTaskProperties group(QStringLiteral("g"));
        // The entry goes straight into Tasks because AddTask takes a bool and could not produce
        // these values.
        group.Tasks.Add(QString::fromUtf8(c.entry));
        EXPECT_EQ(group.IsChecked(0), c.checked) << c.entry;
    }

    // Text that is no number, an empty value and an entry without any "|" all throw; none of them
    // passes quietly as unticked.
    for (const char *bad : {"/a.buj|x", "/a.buj|", "/a.buj"}) {
        TTaskProperties group(QStringLiteral("g"));
        group.Tasks.Add(QString::fromUtf8(bad));
        EXPECT_THROW(group.IsChecked(0), platform::EConvertError) << bad;
    }
}

TEST(TaskProperties, MissingTaskFilesListsWhatIsNotThereFollowingLinks)
{
    TestEnvironment env;
    const QString here = env.writeFile(QStringLiteral("jobs/Here.buj"), "[Global]\n");
    const QString link = env.path(QStringLiteral("jobs/Link.buj"));
    const QString dangling = env.path(QStringLiteral("jobs/Dangling.buj"));
    const QString folder = env.path(QStringLiteral("jobs/Folder.buj"));
    const QString gone = env.path(QStringLiteral("offline/Gone.buj"));
    const QString goneUnticked = env.path(QStringLiteral("offline/Old.buj"));
    ASSERT_TRUE(QFile::link(here, link));
    // The link itself exists but its target is never created, so only a check that follows the
    // link reports it.
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("jobs/nothing")), dangling));
    // A directory with a task file's name exists on disk, yet it has to be listed as missing
    // because it is not a file.
    ASSERT_TRUE(QDir().mkpath(folder));

    TTaskProperties group(QStringLiteral("g"));
    group.AddTask(here, true);
    group.AddTask(gone, true);
    group.AddTask(link, true);
    group.AddTask(goneUnticked, false);
    group.AddTask(dangling, true);
    group.AddTask(folder, true);

    // With true only ticked entries are looked at, so goneUnticked appears only in the second
    // call. Both results keep the order of the task list.
    EXPECT_EQ(group.MissingTaskFiles(true), QStringList({gone, dangling, folder}));
    EXPECT_EQ(group.MissingTaskFiles(false), QStringList({gone, goneUnticked, dangling, folder}));
    // Nothing is dropped from the group.
    EXPECT_EQ(group.Tasks.Count(), 6);
}

TEST(GroupList, AddSetsThePositionAndNamesAreFoundWithoutRegardToCase)
{
    TGroupList groups;
    EXPECT_EQ(groups.Add(std::make_unique<TTaskProperties>(QStringLiteral("Daily"))), 0);
    EXPECT_EQ(groups.Add(std::make_unique<TTaskProperties>(QStringLiteral("Weekly"))), 1);
    EXPECT_EQ(groups.Add(std::make_unique<TTaskProperties>(QStringLiteral("daily"))), 2);
    EXPECT_EQ(groups[1]->Index, 1);
    EXPECT_EQ(groups[2]->Index, 2);

    EXPECT_EQ(groups.IndexOf(QStringLiteral("WEEKLY")), 1);
    // Entry 2 matches the spelling exactly, but the first match without regard to case wins, which
    // is "Daily" at 0.
    EXPECT_EQ(groups.IndexOf(QStringLiteral("daily")), 0);
    EXPECT_EQ(groups.IndexOf(QStringLiteral("Monthly")), -1);
    EXPECT_EQ(groups.IndexOf(QString()), -1);
    EXPECT_EQ(groups.Names(), QStringList({u"Daily"_qs, u"Weekly"_qs, u"daily"_qs}));

    groups.Delete(0);
    EXPECT_EQ(groups.Count(), 2);
    // Weekly and daily have moved up to 0 and 1, so the same search now finds the group that
    // "Daily" hid before.
    EXPECT_EQ(groups.IndexOf(QStringLiteral("daily")), 1);
    EXPECT_EQ(groups.Groups(2), nullptr);
    EXPECT_EQ(groups.Groups(-1), nullptr);
    groups.Delete(5);
    EXPECT_EQ(groups.Count(), 2);
}

TEST(GroupList, AnEditedListKeepsEachGroupWithItsOrigin)
{
    TGroupList groups;
    for (const char *name : {"Daily", "Weekly", "Monthly"}) {
        auto group = std::make_unique<TTaskProperties>(QString::fromLatin1(name));
        // The edit replaces the names, so User is what shows which old group ended up at which
        // position.
        group->User = QStringLiteral("office\\") + QString::fromLatin1(name).toLower();
        groups.Add(std::move(group));
    }
    // The address is kept to prove that ApplyEdit moves the existing object to its new position
    // instead of building a copy.
    const TTaskProperties *weekly = groups[1];
    // Weekly first and renamed, Daily after it, Monthly removed, one new
    // group; an origin out of range or used twice is a new group too.
    groups.ApplyEdit({QStringLiteral("Weekend"), QStringLiteral("Daily"), QStringLiteral("Fresh"),
                      QStringLiteral("Twice"), QStringLiteral("Far")},
                     {1, 0, -1, 0, 7});
    ASSERT_EQ(groups.Count(), 5);
    EXPECT_EQ(groups[0], weekly);
    EXPECT_EQ(groups[0]->Desc, QStringLiteral("Weekend"));
    EXPECT_EQ(groups[0]->User, QStringLiteral("office\\weekly"));
    EXPECT_EQ(groups[1]->User, QStringLiteral("office\\daily"));
    // Position 2 has origin -1, position 3 repeats origin 0, which Daily has already taken, and
    // position 4 asks for 7 where the old list ended at 2. All three start from the defaults with
    // no User.
    for (int i : {2, 3, 4}) {
        EXPECT_TRUE(groups[i]->User.isEmpty()) << i;
        EXPECT_EQ(groups[i]->Status, launchet::DefaultStatusMode);
    }
    EXPECT_EQ(groups.Names(), QStringList({u"Weekend"_qs, u"Daily"_qs, u"Fresh"_qs, u"Twice"_qs, u"Far"_qs}));
    // Weekly had Index 1 and now stands at 0, so the positions have to be numbered afresh after an
    // edit.
    for (int i = 0; i < groups.Count(); ++i)
        EXPECT_EQ(groups[i]->Index, i);
    // An old group that no origin names is removed, so an empty edit empties the list.
    groups.ApplyEdit({}, {});
    EXPECT_TRUE(groups.IsEmpty());
}
