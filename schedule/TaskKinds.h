#pragma once
// What a scheduled task of the suite looks like: the kinds of task with
// their tables, the task's name, its user data, its program action's
// arguments, and the option string the wizard reads from and writes into
// those arguments. The wizard's form moves TTaskOptions to and from its
// controls; everything here is free of widgets.

#include <QString>
#include <cstdint>

class TWinTaskFolder;

enum TKvAction : uint8_t { paBackup, paRestore, paCleanup, paSchedule, paVerify, paLaunchet, paMailkeep };

// Default extension of the kind's task files ("" for schedules and groups).
inline constexpr const char *TaskExtensions[7] = {".buj", ".rsj", ".cuj", "", ".vfj", "", ".buj"};
// The action name stored in the task's user data.
inline constexpr const char *ActionNames[7] = {"Backup", "Restore", "Cleanup", "Schedule", "Verify", "Launchet",
                                                "Mk-Backup"};
// The fixed prefix of the kind's scheduled-task names.
inline constexpr const char *TaskNamePrefixes[7] = {"Backup-", "Restore-", "Cleanup-", "Schedule-", "Verify-",
                                                     "Launchet-", "Mailkeep-"};

// The user data of a task of AKvAction for the caller's task ATask:
// ActionNames + "-" + ATask for schedules, groups and mail profiles, the
// bare action name otherwise.
QString TaskUserData(TKvAction AKvAction, const QString &ATask);

// The proposed name and the arguments of a new task. ATask: the caller's
// task text (for paBackup a comma-separated list of task files, items
// possibly in double quotes); AOptions: the caller's options; FPath: the
// caller's folder with a trailing delimiter.
struct TNewTask
{
    QString Name;
    QString Arguments;
};
TNewTask NewTaskNameAndArguments(TKvAction AKvAction, const QString &ATask, const QString &AOptions,
                                 const QString &FPath);

// Whether the user confirms or edits a new task's name (every kind but
// schedules and groups).
bool AsksForTaskName(TKvAction AKvAction);

// The error text for a name that IsValidFileName refuses:
// "Task Scheduler", a line break, the name in double quotes and
// " contains invalid characters (* ? < > : \" / \ |)!" (translated).
QString InvalidTaskNameText(const QString &Name);
// "Task \"<name>\" already exists - edit?" (translated).
QString TaskExistsText(const QString &Name);

// The 1-based position in Folder's task list of the first task whose user
// data is ActionNames[AKvAction] + "-" + UserId (case does not matter);
// 0 when there is none or Folder is null.
int FindUserTask(const TWinTaskFolder *Folder, TKvAction AKvAction, const QString &UserId);

// The task a name the user typed would overwrite: its index in Folder when
// TypedName differs (regardless of case) from the task being edited,
// EditedName, and names another existing task; else -1. The wizard then
// asks TaskExistsText again instead of overwriting it.
int OtherTaskWithName(const TWinTaskFolder *Folder, const QString &TypedName, const QString &EditedName);

// The schedule named in the wizard's task edit: its first item, read as a
// quoted item (a quoted name may hold a comma).
QString FirstTaskItem(const QString &TaskEdit);

// The action path of a task when the wizard ends with OK: unchanged when
// the program still lies in the folder of OldPath (compared without regard
// to case), else ProgramFile's folder joined with OldPath's file name; in
// double quotes when it holds a blank.
QString ProgramActionPath(const QString &OldPath, const QString &ProgramFile);
// A new task's action path: ProgramFile, quoted when it holds a blank.
QString NewProgramActionPath(const QString &ProgramFile);

// The options of the started program, as the wizard's controls hold them.
struct TTaskOptions
{
    TKvAction Kind = paBackup;
    bool NoSplash = false;        // "No splash screen"
    bool Parallel = false;        // "Parallel processing of tasks"
    int StatusMode = 0;           // 0 wait, 1 delay, 2 quiet, 3 error, 4 silent
    int CloseAfter = 5;           // "Close after:" seconds
    uint32_t ErrorActions = 0;    // the error-action mask
    int Priority = 0;             // 0 normal, 1 low, 2 high
    QString IniFile;              // "Ini file:"
    int LogMode = 0;              // 0 as in task, 1 short, 2 long, 3 verbose
    int SubsequentAction = 0;     // 0 none, 1 standby, 2 hibernate, 3 logoff, 4 shutdown, 5 restart
    QString Tasks;                // the task edit: items separated by ","
    QString UserOptions;          // the user-options edit
};

// The option text (begins with a blank).
QString GetTaskOptions(const TTaskOptions &Options, bool IncludeIni);

// Reads an argument text into Options: Tasks and UserOptions start empty;
// task files are made relative to FPath. Other fields change only where an
// option names them.
void SetTaskOptions(TTaskOptions &Options, const QString &Arguments, const QString &FPath);

// The arguments of a task of the kinds that the wizard rebuilds (all but
// paLaunchet and paMailkeep) when it ends with OK: for paSchedule the first
// task item, for the others every task item made absolute against FPath and
// quoted when it holds a blank or a comma, each followed by a blank; then
// GetTaskOptions(IncludeIni True); then a blank and the user options.
QString BuildTaskArguments(const TTaskOptions &Options, const QString &FPath);
