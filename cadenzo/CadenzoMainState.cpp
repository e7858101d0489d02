/*
 * Holds the window's data and does its work without touching a widget. Create must come first: it
 * reads the settings into Run and connects to the scheduler. Edits then pass through CheckSettings
 * before they reach the list in Run.Settings. The names in ActiveTasks, read once a wizard is at
 * hand, are applied again after an entry is added or replaced. Save writes everything back.
 */
#include "cadenzo/CadenzoMainState.h"

#include "cadenzo/ScheduleStep.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/WinShell.h"
#include "platform/Exceptions.h"
#include "product/KvUtils.h"
#include "schedule/WinTask.h"
#include "ui/FormUtils.h"

#include <QFileInfo>
#include <QScreen>

// Constructor and destructor stand here because the header only declares TWinTaskScheduler, and
// deleting it through the unique_ptr needs the full type.
TCadenzoMainState::TCadenzoMainState() = default;
TCadenzoMainState::~TCadenzoMainState() = default;

void TCadenzoMainState::Create(const QStringList &Args)
{
    Run.Init(Args);
    TaskSchedStatus = ConnectTaskScheduler(TaskScheduler);
}

void TCadenzoMainState::ReadActiveTasks(TCadenzoTaskWizard &Wizard, const QString &ProgramFile)
{
    // Cleared first, so that without an available wizard the marks are set from an empty list and
    // not from old names.
    ActiveTasks.clear();
    if (Wizard.IsAvailable()) {
        Wizard.GetActiveTasks(QFileInfo(ProgramFile).fileName(), ActiveTasks);
        const QString prefix = QStringLiteral("Schedule-");
        for (QString &name : ActiveTasks) {
            // In "X-Schedule-Docs" the prefix is found at 2 and is 9 long, so the name becomes
            // "Docs". A name without it stays whole.
            const int at = name.indexOf(prefix);
            if (at >= 0)
                name = name.mid(at + prefix.size());
        }
    }
    UpdateActiveMarks();
}

QStringList TCadenzoMainState::ScheduleRow(const TSchedTask &S)
{
    return {S.SName,
            QFileInfo(S.Task).fileName(),
            S.Active ? QStringLiteral("A") : QStringLiteral(" "),
            QString::number(S.Cycles),
            QString::number(S.Steps),
            GetWeekDayName(S.FirstDay),
            S.Diff ? QStringLiteral("Diff") : QStringLiteral("Incr")};
}

int TCadenzoMainState::Add(const TSchedEdit &Edit, QString &Msg)
{
    // -1 stands where CheckReplace passes the index of an existing entry; a new schedule has none
    // yet.
    const int check = CheckSettings(Schedules(), -1, Edit, Msg);
    if (check != csValid)
        return check;
    if (!AddSchedule(Schedules(), Edit))
        return csTooMany;
    UpdateActiveMarks();
    return csValid;
}

int TCadenzoMainState::CheckReplace(int Index, const TSchedEdit &Edit, QString &Msg) const
{
    if (Index < 0 || Index >= Schedules().size())
        return -1;
    return CheckSettings(Schedules(), Index, Edit, Msg);
}

void TCadenzoMainState::Replace(int Index, const TSchedEdit &Edit)
{
    if (ReplaceSchedule(Schedules(), Index, Edit))
        UpdateActiveMarks();
}

int TCadenzoMainState::Remove(int Index)
{
    return RemoveSchedule(Schedules(), Index);
}

QString TCadenzoMainState::EditTaskCommand(int Index) const
{
    if (Index < 0 || Index >= Schedules().size())
        return QString();
    // Each path is quoted only if it holds a space. No blank is added before the options, since
    // they bring their own.
    return QuoteIfNeeded(Run.KvPath, QStringLiteral(" ")) + QLatin1Char(' ')
           + QuoteIfNeeded(Schedules().at(Index).Task, QStringLiteral(" "))
           + MakeOptionValue(QStringLiteral("startapp"), QStringLiteral("cadenzo")) + MakeOption(QStringLiteral("edit"));
}

TScheduleShortcut TCadenzoMainState::ShortcutFor(const QString &Name) const
{
    const QString base = RemoveExt(QFileInfo(Name).fileName());
    return {QStringLiteral("KvSched-") + base, base, Run.DefOptions};
}

QString TCadenzoMainState::ShortcutLink(const QString &Shortcut)
{
    return JoinPath(GetDesktopFolder(), Shortcut + QStringLiteral(".lnk"));
}

QString TCadenzoMainState::ShortcutArguments(const QString &SchedName, const QString &Options)
{
    QString name = SchedName;
    // Doubling keeps an inner quote from ending the argument: My "big" job becomes "My ""big""
    // job".
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"') + Options + MakeOption(QStringLiteral("interactive"));
}

QString TCadenzoMainState::Save(const QPoint &Pos)
{
    Run.Settings.Top = Pos.y();
    Run.Settings.Left = Pos.x();
    Run.Settings.JobDir = Run.JobDir;
    try {
        SaveScheduleFile(Run.IniName, Run.Settings, ProgVersionInfo.InternalName, ProgVersionInfo.Version);
    } catch (const platform::Exception &e) {
        return e.message();
    }
    return QString();
}

QPoint FitToWorkArea(const QRect &WorkArea, const QRect &Rect, int M)
{
    // Right and bottom are the first pixel outside, as the class library counts.
    const int waRight = WorkArea.x() + WorkArea.width();
    const int waBottom = WorkArea.y() + WorkArea.height();
    // In an area 1920 wide, a window 800 wide at 1500 would end at 2300, so with M 50 it moves to
    // 1920 - 800 - 50 = 1070.
    int x = Rect.x() + Rect.width() > waRight ? waRight - Rect.width() - M : Rect.x();
    // Tested after the right edge, so the left one wins for a window that is too wide: 1920 - 2000
    // - 50 = -130 becomes 50. A window exactly on the edge is moved in too.
    if (x <= WorkArea.x())
        x = WorkArea.x() + M;
    int y = Rect.y() + Rect.height() > waBottom ? waBottom - Rect.height() - M : Rect.y();
    if (y <= WorkArea.y())
        y = WorkArea.y() + M;
    return {x, y};
}

QPoint FitToWorkArea(const QScreen *Monitor, const QRect &Rect)
{
    return FitToWorkArea(Monitor->availableGeometry(), Rect, ScaleForMonitor(50, Monitor));
}

QString GetWeekDayName(int Day)
{
    return GetDayName(Day, false);
}
