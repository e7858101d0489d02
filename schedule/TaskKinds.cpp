/*
 * Turns the choices for a scheduled task into the texts stored with it, and reads stored arguments
 * back into choices. SetTaskOptions splits an argument text into a TTaskOptions;
 * BuildTaskArguments goes the other way and puts the task items first, then the text from
 * GetTaskOptions, then the user's own options. A new option therefore needs a writer in
 * GetTaskOptions and a reader in SetTaskOptions, or it ends up among the user options. Names and
 * user data come from the tables indexed by TKvAction. The functions share no mutable state.
 */
#include "schedule/TaskKinds.h"

#include "schedule/WinTask.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "product/KvUtils.h"

#include <QFileInfo>

namespace {

// A blank would split an argument and a comma would split a list, so text holding either one has
// to be quoted before it is joined.
const QString QuoteChars = QStringLiteral(" ,");

// The enum value is the index, so each table must keep the order of TKvAction and grow with it.
QString kindText(const char *const table[7], TKvAction kind)
{
    return QString::fromLatin1(table[kind]);
}

// Reads the items of a comma-separated list (items possibly quoted).
QStringList quotedItems(QString list)
{
    QStringList items;
    while (!list.isEmpty()) {
        // The reader takes the item off the front of list, which is what ends the loop. Blank
        // items, as between the commas of a,,b, are dropped.
        const QString item = ReadNextQuotedItem(list, QLatin1Char(','), QLatin1Char('"')).trimmed();
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

} // namespace

QString TaskUserData(TKvAction AKvAction, const QString &ATask)
{
    const QString name = kindText(ActionNames, AKvAction);
    // These kinds carry the caller's id in the user data so that FindUserTask can find the task
    // again; a schedule Work gives Schedule-Work.
    if (AKvAction == paSchedule || AKvAction == paLaunchet || AKvAction == paMailkeep)
        return name + QLatin1Char('-') + ATask;
    return name;
}

// Options are appended as given, after the task text. For a schedule the task is a name and stays
// unresolved; for the file kinds each path is made relative to FPath; for the other two the
// arguments are the options alone.
TNewTask NewTaskNameAndArguments(TKvAction AKvAction, const QString &ATask, const QString &AOptions,
                                 const QString &FPath)
{
    TNewTask t;
    const QString prefix = kindText(TaskNamePrefixes, AKvAction);
    switch (AKvAction) {
    case paSchedule:
        t.Name = prefix + ATask;
        t.Arguments = QuoteIfNeeded(ATask, QuoteChars) + QLatin1Char(' ') + AOptions;
        break;
    case paLaunchet:
    case paMailkeep:
        t.Name = prefix + ATask;
        t.Arguments = AOptions;
        break;
    case paRestore:
    case paCleanup:
    case paVerify:
    case paBackup: {
        // Restore, cleanup and verify take one task file, a backup a list.
        const QStringList files = AKvAction == paBackup ? quotedItems(ATask) : QStringList{ATask};
        QStringList args;
        for (const QString &f : files)
            args << QuoteIfNeeded(MakeRelativePath(FPath, f), QuoteChars);
        t.Arguments = args.join(QLatin1Char(' ')) + QLatin1Char(' ') + AOptions;
        // The name comes from the first file alone: a backup of a.buj and b.buj becomes Backup-a.
        // An empty list leaves just the prefix.
        const QString first = files.isEmpty() ? QString() : files.first();
        t.Name = prefix + RemoveExt(QFileInfo(first).fileName());
        break;
    }
    }
    return t;
}

bool AsksForTaskName(TKvAction AKvAction)
{
    return AKvAction != paSchedule && AKvAction != paLaunchet;
}

QString InvalidTaskNameText(const QString &Name)
{
    return _("Task Scheduler") + QStringLiteral("\r\n\"") + Name + QLatin1Char('"')
           + TryFormat(_(" contains invalid characters (%s)!"), {QStringLiteral("* ? < > : \" / \\ |")});
}

QString TaskExistsText(const QString &Name)
{
    return TryFormat(_("Task \"%s\" already exists - edit?"), {Name});
}

int FindUserTask(const TWinTaskFolder *Folder, TKvAction AKvAction, const QString &UserId)
{
    if (!Folder)
        return 0;
    // The id is part of the text sought, so this matches the kinds for which TaskUserData adds
    // one.
    const QString wanted = kindText(ActionNames, AKvAction) + QLatin1Char('-') + UserId;
    for (int i = 0; i < Folder->TaskCount(); ++i) {
        const TWinRegisteredTask *t = Folder->Tasks(i);
        // Positions start at 1 so that 0 can mean not found, unlike the index from
        // OtherTaskWithName, where -1 means no conflict.
        if (t && t->Definition()->UserData().compare(wanted, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

int OtherTaskWithName(const TWinTaskFolder *Folder, const QString &TypedName, const QString &EditedName)
{
    if (!Folder || TypedName.compare(EditedName, Qt::CaseInsensitive) == 0)
        return -1;
    return Folder->IndexOfTask(TypedName);
}

QString FirstTaskItem(const QString &TaskEdit)
{
    QString s = TaskEdit.trimmed();
    return ReadNextQuotedItem(s, QLatin1Char(','), QLatin1Char('"')).trimmed();
}

QString NewProgramActionPath(const QString &ProgramFile)
{
    return QuoteIfNeeded(ProgramFile, QStringLiteral(" "));
}

QString ProgramActionPath(const QString &OldPath, const QString &ProgramFile)
{
    QString old = OldPath.trimmed();
    // Quotes are taken off before the path is split, and doubled quotes inside become single ones;
    // the length test keeps a lone quote character from counting as a pair.
    if (old.size() >= 2 && old.startsWith(QLatin1Char('"')) && old.endsWith(QLatin1Char('"')))
        old = old.mid(1, old.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    const QString oldDir = QFileInfo(old).path();
    const QString programDir = QFileInfo(ProgramFile).path();
    if (oldDir.compare(programDir, Qt::CaseInsensitive) == 0)
        return OldPath;
    // Just the folder is replaced: run.exe in C:\Old becomes run.exe in D:\New App when the
    // program lies there, quoted because of the blank.
    return QuoteIfNeeded(JoinPath(programDir, QFileInfo(old).fileName()), QStringLiteral(" "));
}

QString GetTaskOptions(const TTaskOptions &Options, bool IncludeIni)
{
    QString s;
    switch (Options.Kind) {
    case paRestore: s = MakeOption(QStringLiteral("restore")); break;
    case paCleanup: s = MakeOption(QStringLiteral("clean")); break;
    case paVerify: s = MakeOption(QStringLiteral("verify")); break;
    case paSchedule:
    // BuildTaskArguments sets a schedule's name directly before this text, so the blank is what
    // separates the two.
    case paLaunchet: s = QStringLiteral(" "); break;
    case paBackup:
    case paMailkeep:
        s = MakeOption(QStringLiteral("force")) + MakeOptionValue(QStringLiteral("startapp"), QStringLiteral("scheduler"));
        break;
    }
    if (Options.NoSplash)
        s += MakeOption(QStringLiteral("hide"));
    if (Options.Parallel)
        s += MakeOption(QStringLiteral("parallel"));
    static const char *const modes[] = {"wait", "delay", "quiet", "error", "silent"};
    // A value outside 0 to 4 falls back to wait, which also keeps the array access in range.
    const int mode = Options.StatusMode >= 0 && Options.StatusMode <= 4 ? Options.StatusMode : 0;
    s += MakeOptionValue(QStringLiteral("prompt"), QString::fromLatin1(modes[mode]));
    // The seconds are written for delay and error, the modes in which the dialog enables the
    // field.
    if (mode == 1 || mode == 3)
        s += MakeOptionNumber(QStringLiteral("wait"), Options.CloseAfter);
    if (Options.ErrorActions > 0)
        s += MakeOptionValue(QStringLiteral("erractions"), QString::number(Options.ErrorActions));
    if (Options.Priority == 1)
        s += MakeOptionValue(QStringLiteral("speed"), QStringLiteral("slow"));
    else if (Options.Priority == 2)
        s += MakeOptionValue(QStringLiteral("speed"), QStringLiteral("fast"));
    if (IncludeIni && !Options.IniFile.isEmpty())
        s += MakeOptionValue(QStringLiteral("ini"), Options.IniFile);
    if (Options.LogMode > 0)
        s += MakeOptionNumber(QStringLiteral("logmode"), Options.LogMode);
    switch (Options.SubsequentAction) {
    case 1: s += MakeOptionValue(QStringLiteral("suspend"), QStringLiteral("standby")); break;
    case 2: s += MakeOptionValue(QStringLiteral("suspend"), QStringLiteral("hibernate")); break;
    case 3: s += MakeOptionValue(QStringLiteral("end"), QStringLiteral("logoff")); break;
    case 4: s += MakeOptionValue(QStringLiteral("end"), QStringLiteral("shutdown")); break;
    case 5: s += MakeOptionValue(QStringLiteral("end"), QStringLiteral("restart")); break;
    default: break;
    }
    return s;
}

// Each token is either a task item or an option, told apart by IsOptionArg; words not known here
// collect in the user options. Thus daily.buj /force /hide /foo gives Tasks daily.buj, Kind
// paBackup, NoSplash true and UserOptions /foo. Set Kind beforehand, because it decides how force
// is read and stays as it is when no option names a kind.
void SetTaskOptions(TTaskOptions &Options, const QString &Arguments, const QString &FPath)
{
    QStringList tasks;
    QString user;
    QString rest = Arguments;
    do {
        const QString token = ReadNextQuotedItem(rest, QLatin1Char(' '), QLatin1Char('"'));
        if (token.isEmpty())
            continue;
        if (!IsOptionArg(token)) {
            // Quoted again so that the comma-joined Tasks text can be split into the same items
            // later.
            tasks << QuoteIfNeeded(MakeRelativePath(FPath, token), QuoteChars);
            continue;
        }
        const QString word = StripOptionChar(token);
        // ReadOptionValue works on v and leaves the value there, so v is refilled from word before
        // each further attempt.
        QString v = word;
        if (ReadOptionValue(v, QStringLiteral("end"))) {
            if (MatchesOption(v, QStringLiteral("logoff")))
                Options.SubsequentAction = 3;
            else if (MatchesOption(v, QStringLiteral("restart")))
                Options.SubsequentAction = 5;
            else if (MatchesOption(v, QStringLiteral("poweroff")) || MatchesOption(v, QStringLiteral("shutdown")))
                Options.SubsequentAction = 4;
        } else if (v = word; ReadOptionValue(v, QStringLiteral("suspend"))) {
            if (MatchesOption(v, QStringLiteral("standby")))
                Options.SubsequentAction = 1;
            else if (MatchesOption(v, QStringLiteral("hibernate")))
                Options.SubsequentAction = 2;
        } else if (v = word; ReadOptionValue(v, QStringLiteral("erractions"))) {
            bool error = false;
            Options.ErrorActions = static_cast<uint32_t>(ReadNextInt(v, QLatin1Char(' '), 0, error));
        } else if (v = word; ReadOptionValue(v, QStringLiteral("speed"))) {
            if (MatchesOption(v, QStringLiteral("fast")))
                Options.Priority = 2;
            else if (MatchesOption(v, QStringLiteral("slow")))
                Options.Priority = 1;
        } else if (v = word; ReadOptionValue(v, QStringLiteral("ini"))) {
            Options.IniFile = v;
        } else if (v = word; ReadOptionValue(v, QStringLiteral("wait"))) {
            bool ok = false;
            const int n = v.trimmed().toInt(&ok);
            // Unreadable seconds become 5, the default of CloseAfter.
            Options.CloseAfter = ok ? n : 5;
        } else if (v = word; ReadOptionValue(v, QStringLiteral("logmode"))) {
            bool ok = false;
            const int n = v.trimmed().toInt(&ok);
            Options.LogMode = ok ? n : 0;
        } else if (v = word; ReadOptionValue(v, QStringLiteral("prompt"))) {
            if (MatchesOption(v, QStringLiteral("wait")))
                Options.StatusMode = 0;
            else if (MatchesOption(v, QStringLiteral("delay")))
                Options.StatusMode = 1;
            else if (MatchesOption(v, QStringLiteral("error")))
                Options.StatusMode = 3;
            else if (MatchesOption(v, QStringLiteral("quiet")))
                Options.StatusMode = 2;
            else if (MatchesOption(v, QStringLiteral("silent")))
                Options.StatusMode = 4;
        } else if (MatchesOption(word, QStringLiteral("quiet"))) {
            Options.StatusMode = 2;
        } else if (MatchesOption(word, QStringLiteral("hide"))) {
            Options.NoSplash = true;
        } else if (MatchesOption(word, QStringLiteral("parallel"))) {
            Options.Parallel = true;
        } else if (Options.Kind != paMailkeep && MatchesOption(word, QStringLiteral("force"))) {
            Options.Kind = paBackup;
        } else if (MatchesOption(word, QStringLiteral("clean"))) {
            Options.Kind = paCleanup;
        } else if (MatchesOption(word, QStringLiteral("restore"))) {
            Options.Kind = paRestore;
        } else if (MatchesOption(word, QStringLiteral("verify"))) {
            Options.Kind = paVerify;
        } else if (MatchesOption(word, QStringLiteral("mode"))) {
            Options.Kind = paSchedule;
        } else if (v = word; MatchesOption(word, QStringLiteral("sched")) || ReadOptionValue(v, QStringLiteral("startapp"))) {
            // The scheduler's own marks: written again by the builder.
        } else {
            user += QStringLiteral(" /") + word;
        }
    } while (!rest.isEmpty());
    Options.Tasks = tasks.join(QLatin1Char(','));
    Options.UserOptions = user.trimmed();
}

QString BuildTaskArguments(const TTaskOptions &Options, const QString &FPath)
{
    QString s;
    if (Options.Kind == paSchedule) {
        // A schedule's name may hold a comma: the first quoted item is it.
        s = QuoteIfNeeded(FirstTaskItem(Options.Tasks), QuoteChars);
    } else {
        // Absolute paths keep the stored task independent of the folder it is started in. The
        // blank after each item separates it from the next item or from the options.
        for (const QString &item : quotedItems(Options.Tasks))
            s += QuoteIfNeeded(MakeAbsolutePath(FPath, item), QuoteChars) + QLatin1Char(' ');
    }
    s += GetTaskOptions(Options, true);
    if (!Options.UserOptions.isEmpty())
        s += QLatin1Char(' ') + Options.UserOptions;
    return s;
}
