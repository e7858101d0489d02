// Task kinds, task names and the option strings of scheduled tasks.

#include "schedule/TaskKinds.h"
#include "schedule/WinTask.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Checks the strings that tie a scheduled task to the program it starts: task name, user data,
// arguments and option text, nearly all through plain string functions. TTaskOptions is the record
// in the middle: GetTaskOptions and BuildTaskArguments turn it into text, SetTaskOptions reads
// text back into it, and a round trip has to give the same options again. Only the last test
// connects to a scheduler, within a TestEnvironment, to find registered tasks by user data and by
// name. Results are compared as exact text, so the order of options and the number of spaces
// count.
TEST(TaskKindsTest, TablesAndUserData)
{
    EXPECT_STREQ(TaskExtensions[paVerify], ".vfj");
    EXPECT_STREQ(ActionNames[paMailkeep], "Mk-Backup");
    EXPECT_STREQ(TaskNamePrefixes[paMailkeep], "Mailkeep-");
    EXPECT_EQ(TaskUserData(paMailkeep, QStringLiteral("Default")), QStringLiteral("Mk-Backup-Default"));
    EXPECT_EQ(TaskUserData(paSchedule, QStringLiteral("Weekly")), QStringLiteral("Schedule-Weekly"));
    // Restore's user data is the bare action name: "x" is dropped, while Mailkeep and Schedule
    // append their task text.
    EXPECT_EQ(TaskUserData(paRestore, QStringLiteral("x")), QStringLiteral("Restore"));
    EXPECT_TRUE(AsksForTaskName(paBackup));
    EXPECT_FALSE(AsksForTaskName(paSchedule));
    EXPECT_FALSE(AsksForTaskName(paLaunchet));
}

// One row: kind and task text go in, name and arguments must come out. Options and job folder are
// the same for all rows.
struct NameCase
{
    TKvAction kind;
    const char *task;
    const char *name;
    const char *arguments;
};

TEST(TaskKindsTest, NamesAndArgumentsOfNewTasks)
{
    // The leading space belongs to the option text. Together with the separator after the task
    // part it gives the two spaces in "sub/r.rsj  /force"; rows without a task part keep one.
    const QString opts = QStringLiteral(" /force");
    // The Backup row holds two jobs: only the first gives the name, both lose "/jobs/", and c.buj
    // loses its needless quotes. The Verify file lies outside the job folder, so its full path
    // stays, quoted for the comma.
    const NameCase cases[] = {
        {paBackup, "/jobs/a b.buj,\"/jobs/c.buj\"", "Backup-a b", "\"a b.buj\" c.buj  /force"},
        {paRestore, "/jobs/sub/r.rsj", "Restore-r", "sub/r.rsj  /force"},
        {paVerify, "/elsewhere/v,1.vfj", "Verify-v,1", "\"/elsewhere/v,1.vfj\"  /force"},
        {paSchedule, "My, Weekly", "Schedule-My, Weekly", "\"My, Weekly\"  /force"},
        {paLaunchet, "Group", "Launchet-Group", " /force"},
        {paMailkeep, "Default", "Mailkeep-Default", " /force"},
    };
    for (const NameCase &c : cases) {
        const TNewTask t = NewTaskNameAndArguments(c.kind, QString::fromUtf8(c.task), opts, QStringLiteral("/jobs/"));
        EXPECT_EQ(t.Name, QString::fromUtf8(c.name)) << c.task;
        EXPECT_EQ(t.Arguments, QString::fromUtf8(c.arguments)) << c.task;
    }
}

TEST(TaskKindsTest, Texts)
{
    EXPECT_EQ(InvalidTaskNameText(QStringLiteral("Backup:1")),
              QStringLiteral("Task Scheduler\r\n\"Backup:1\" contains invalid characters (* ? < > : \" / \\ |)!"));
    EXPECT_EQ(TaskExistsText(QStringLiteral("Backup-a")), QStringLiteral("Task \"Backup-a\" already exists - edit?"));
}

TEST(TaskKindsTest, FirstItemOfAScheduleNameWithAComma)
{
    // Inside quotes a comma is part of the name; without quotes the first comma ends the item.
    EXPECT_EQ(FirstTaskItem(QStringLiteral("\"My, Weekly\",Other")), QStringLiteral("My, Weekly"));
    EXPECT_EQ(FirstTaskItem(QStringLiteral("Weekly,Other")), QStringLiteral("Weekly"));
    TTaskOptions o;
    o.Kind = paSchedule;
    o.Tasks = QStringLiteral("\"My, Weekly\"");
    // The comma brings the quotes back in the arguments. A schedule gets no /force, and the status
    // mode left at its default is written as /prompt:wait.
    EXPECT_EQ(BuildTaskArguments(o, QStringLiteral("/jobs/")), QStringLiteral("\"My, Weekly\"  /prompt:wait"));
}

TEST(TaskKindsTest, BuildingOptions)
{
    TTaskOptions o;
    o.NoSplash = true;
    o.StatusMode = 1;
    o.CloseAfter = 3;
    // Status mode 1 is written as /prompt:delay together with the time from CloseAfter.
    EXPECT_EQ(GetTaskOptions(o, true), QStringLiteral(" /force /startapp:scheduler /hide /prompt:delay /wait:3"));
    o.StatusMode = 2;
    o.SubsequentAction = 5;
    o.IniFile = QStringLiteral("/a b/x.ini");
    // Status mode 2 writes no /wait, although CloseAfter is still 3. The false leaves out the ini
    // file and nothing else.
    EXPECT_EQ(GetTaskOptions(o, false), QStringLiteral(" /force /startapp:scheduler /hide /prompt:quiet /end:restart"));
    // The quotes enclose the whole option, not just the path, so that the space does not split it.
    EXPECT_EQ(GetTaskOptions(o, true),
              QStringLiteral(" /force /startapp:scheduler /hide /prompt:quiet \"/ini:/a b/x.ini\" /end:restart"));
    // Back to the defaults, or the ini file and /hide would turn up in the next string.
    o = TTaskOptions();
    o.Kind = paVerify;
    o.Parallel = true;
    o.StatusMode = 3;
    o.ErrorActions = 12;
    o.Priority = 1;
    o.LogMode = 2;
    o.SubsequentAction = 2;
    // CloseAfter was not set, so /wait:5 shows its default. Priority and the subsequent action
    // become words, error actions and log mode stay numbers.
    EXPECT_EQ(GetTaskOptions(o, true),
              QStringLiteral(" /verify /parallel /prompt:error /wait:5 /erractions:12 /speed:slow /logmode:2 /suspend:hibernate"));
}

TEST(TaskKindsTest, ReadingOptions)
{
    TTaskOptions o;
    SetTaskOptions(o, QStringLiteral("/prompt:delay /wait:x"), QStringLiteral("/jobs/"));
    EXPECT_EQ(o.StatusMode, 1);
    // "x" is no number, so the wait time ends up at its default of 5.
    EXPECT_EQ(o.CloseAfter, 5);
    o = TTaskOptions();
    // /p is read as /prompt. /mode with a value is kept as a user option, the bare /mode is not.
    SetTaskOptions(o, QStringLiteral("/p:quiet /mode:7 /mode"), QStringLiteral("/jobs/"));
    EXPECT_EQ(o.StatusMode, 2);
    EXPECT_EQ(o.Kind, paSchedule);
    EXPECT_EQ(o.UserOptions, QStringLiteral("/mode:7"));
    o = TTaskOptions();
    o.Kind = paMailkeep;
    // For Mailkeep /force is no option of its own and stays with the user's, while
    // /startapp:scheduler and /sched are swallowed without changing the kind.
    SetTaskOptions(o, QStringLiteral("/force /startapp:scheduler /sched"), QString());
    EXPECT_EQ(o.Kind, paMailkeep);
    EXPECT_EQ(o.UserOptions, QStringLiteral("/force"));
    o = TTaskOptions();
    // The words read back as the writer's numbers: poweroff is 4, fast is 2. A dash works like a
    // slash, and /quiet alone means /prompt:quiet.
    SetTaskOptions(o, QStringLiteral("/end:poweroff /speed:fast /erractions:6 /logmode:3 \"/ini:/a b/x.ini\" -hide /quiet"),
                   QString());
    EXPECT_EQ(o.SubsequentAction, 4);
    EXPECT_EQ(o.Priority, 2);
    EXPECT_EQ(o.ErrorActions, 6u);
    EXPECT_EQ(o.LogMode, 3);
    EXPECT_EQ(o.IniFile, QStringLiteral("/a b/x.ini"));
    EXPECT_TRUE(o.NoSplash);
    EXPECT_EQ(o.StatusMode, 2);
}

TEST(TaskKindsTest, BuiltArgumentsReadBackTheSame)
{
    TTaskOptions o;
    o.Kind = paBackup;
    o.NoSplash = true;
    o.Parallel = true;
    o.StatusMode = 3;
    o.CloseAfter = 9;
    o.ErrorActions = 5;
    o.Priority = 2;
    o.IniFile = QStringLiteral("/x.ini");
    o.LogMode = 1;
    o.SubsequentAction = 3;
    o.Tasks = QStringLiteral("\"a b.buj\",c.buj");
    o.UserOptions = QStringLiteral("/extra:1");
    const QString args = BuildTaskArguments(o, QStringLiteral("/jobs/"));
    EXPECT_TRUE(args.startsWith(QStringLiteral("\"/jobs/a b.buj\" /jobs/c.buj  /force /startapp:scheduler")));
    TTaskOptions back;
    // A wrong kind to begin with, so that paBackup below can only come from reading the arguments.
    back.Kind = paRestore;
    SetTaskOptions(back, args, QStringLiteral("/jobs/"));
    EXPECT_EQ(back.Kind, paBackup);
    EXPECT_EQ(back.Tasks, o.Tasks);
    EXPECT_EQ(back.UserOptions, o.UserOptions);
    // Comparing the rebuilt text also covers the fields not checked one by one, such as CloseAfter
    // and Priority.
    EXPECT_EQ(GetTaskOptions(back, true), GetTaskOptions(o, true));
}

TEST(TaskKindsTest, ProgramPathFollowsTheProgram)
{
    EXPECT_EQ(ProgramActionPath(QStringLiteral("\"/old place/Cadenzo\""), QStringLiteral("/opt/karvel/Cadenzo")),
              QStringLiteral("/opt/karvel/Cadenzo"));
    // A path that differs only in upper and lower case counts as the same program and keeps its
    // spelling.
    EXPECT_EQ(ProgramActionPath(QStringLiteral("/OPT/Karvel/Cadenzo"), QStringLiteral("/opt/karvel/Cadenzo")),
              QStringLiteral("/OPT/Karvel/Cadenzo"));
    // Quotes are added because the new path has a space.
    EXPECT_EQ(ProgramActionPath(QStringLiteral("/old/Cadenzo"), QStringLiteral("/new place/Cadenzo")),
              QStringLiteral("\"/new place/Cadenzo\""));
    EXPECT_EQ(NewProgramActionPath(QStringLiteral("/a b/Mailkeep")), QStringLiteral("\"/a b/Mailkeep\""));
}

TEST(TaskKindsTest, UserTaskAndAnotherTasksName)
{
    testsupport::TestEnvironment env;
    std::unique_ptr<TWinTaskScheduler> scheduler;
    ASSERT_EQ(ConnectTaskScheduler(scheduler), 0u);
    TWinTaskFolder *root = scheduler->TaskFolder();
    EXPECT_EQ(FindUserTask(root, paMailkeep, QStringLiteral("Default")), 0);
    // The second user data differs in case from the "Mk-Backup-Default" looked for, so the search
    // has to ignore case.
    for (const char *data : {"Backup", "mk-backup-DEFAULT"}) {
        auto task = scheduler->NewTask();
        task->SetUserData(QString::fromLatin1(data));
        task->NewAction(taExec)->SetExecPath(QStringLiteral("/usr/bin/true"));
        ASSERT_GE(root->RegisterTask(QString::fromLatin1(data), task.get(), QString(), QString()), 0);
    }
    // The result counts from 1, so 0 can stand for "none", also for a null folder.
    EXPECT_EQ(FindUserTask(root, paMailkeep, QStringLiteral("Default")), 2);
    EXPECT_EQ(FindUserTask(nullptr, paMailkeep, QStringLiteral("Default")), 0);
    // Typing the name of another existing task must be asked about again.
    EXPECT_EQ(OtherTaskWithName(root, QStringLiteral("backup"), QStringLiteral("mk-backup-default")), 0);
    // This index counts from 0, and -1 means no other task: the name is the task's own in
    // different case, or nobody's.
    EXPECT_EQ(OtherTaskWithName(root, QStringLiteral("MK-Backup-Default"), QStringLiteral("mk-backup-default")), -1);
    EXPECT_EQ(OtherTaskWithName(root, QStringLiteral("New"), QStringLiteral("mk-backup-default")), -1);
}

} // namespace
