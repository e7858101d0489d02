#include "cadenzo/Schedules.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

const QString kConfig = QStringLiteral("Config");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The number of schedules to read: Count, at most the 99 schedules the file
// can keep. A section missing below Count is read with the defaults. A Count
// edited by hand to a huge number would otherwise make millions of empty
// schedules (or exhaust the memory) at every start, also of an unattended
// step.
int schedulesToRead(const TUnicodeIniFile &ini)
{
    const int count = ini.ReadInteger(kConfig, QStringLiteral("Count"), 0);
    return std::clamp(count, 0, MaxSchedules);
}

// A schedule section as found in the file: its name and counters.
struct TFileEntry
{
    int Index = 0;
    QString Name;
    QString Task;
    TSchedCounters Counters;
};

TSchedTask readSchedule(const TUnicodeIniFile &ini, int Index)
{
    const QString sect = ScheduleSection(Index);
    TSchedTask s;
    s.SName = ini.ReadString(sect, QStringLiteral("Name"), sect);
    s.Task = ini.ReadString(sect, QStringLiteral("Task"), QString());
    s.Cycles = ini.ReadInteger(sect, QStringLiteral("Cycles"), 2);
    s.Steps = ini.ReadInteger(sect, QStringLiteral("Steps"), 7);
    s.FirstDay = ini.ReadInteger(sect, QStringLiteral("FirstDay"), 1);
    s.Diff = ini.ReadBool(sect, QStringLiteral("Differential"), true);
    s.NextCyc = ini.ReadInteger(sect, QStringLiteral("NextCycle"), 0);
    s.LastFull = ini.ReadInteger(sect, QStringLiteral("LastFull"), 0);
    s.LastDay = ini.ReadInteger(sect, QStringLiteral("LastDay"), 0);
    s.Silent = ini.ReadBool(sect, QStringLiteral("Silent"), false);
    s.LoadedCounters = s.Counters();
    return s;
}

void writeCounters(TUnicodeIniFile &ini, const QString &Section, const TSchedCounters &c)
{
    ini.WriteInteger(Section, QStringLiteral("NextCycle"), c.NextCyc);
    ini.WriteInteger(Section, QStringLiteral("LastFull"), c.LastFull);
    ini.WriteInteger(Section, QStringLiteral("LastDay"), c.LastDay);
}

// The schedule sections of the file as it is now; empty when it cannot be read.
QList<TFileEntry> currentEntries(const QString &IniName)
{
    QList<TFileEntry> entries;
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
        const int count = schedulesToRead(ini);
        for (int i = 0; i < count; ++i) {
            const TSchedTask s = readSchedule(ini, i);
            entries.append({i, s.SName, s.Task, s.Counters()});
        }
    } catch (const platform::Exception &) {
        // Nothing to take over from a file that cannot be read.
    }
    return entries;
}

} // namespace

QString ScheduleSection(int Index)
{
    return QStringLiteral("Sched") + IntToZeroStr(Index, 2);
}

TScheduleFile LoadScheduleFile(const QString &IniName, int DefTop, int DefLeft, const QString &DefJobDir)
{
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
    TScheduleFile data;
    data.Top = ini.ReadInteger(kConfig, QStringLiteral("Top"), DefTop);
    data.Left = ini.ReadInteger(kConfig, QStringLiteral("Left"), DefLeft);
    data.TopStored = ini.ValueExists(kConfig, QStringLiteral("Top"));
    data.LeftStored = ini.ValueExists(kConfig, QStringLiteral("Left"));
    data.JobDir = ini.ReadString(kConfig, QStringLiteral("JobDir"), DefJobDir);
    const int count = schedulesToRead(ini);
    for (int i = 0; i < count; ++i)
        data.Schedules.append(readSchedule(ini, i));
    return data;
}

void SaveScheduleFile(const QString &IniName, TScheduleFile &Data, const QString &Program, const QString &Version)
{
    // A step that ran unattended while the window was open stored its
    // counters in the file; the copy in memory is older for every schedule
    // the user did not touch since, and must not roll the file back.
    const QList<TFileEntry> entries = currentEntries(IniName);
    for (TSchedTask &s : Data.Schedules) {
        if (!s.LoadedCounters)
            continue;
        for (const TFileEntry &e : entries) {
            if (sameName(e.Name, s.SName) && e.Task == s.Task) {
                if (e.Counters != *s.LoadedCounters)
                    s.SetCounters(e.Counters);
                break;
            }
        }
    }

    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, true);
    ini.WriteProgramInfo(QStringLiteral("Program"), Program);
    ini.WriteProgramInfo(QStringLiteral("Version"), Version);
    const int count = std::min<int>(Data.Schedules.size(), MaxSchedules);
    ini.WriteInteger(kConfig, QStringLiteral("Top"), Data.Top);
    ini.WriteInteger(kConfig, QStringLiteral("Left"), Data.Left);
    ini.WriteString(kConfig, QStringLiteral("JobDir"), Data.JobDir);
    ini.WriteInteger(kConfig, QStringLiteral("Count"), count);
    for (int i = 0; i < count; ++i) {
        const TSchedTask &s = Data.Schedules.at(i);
        const QString sect = ScheduleSection(i);
        ini.WriteString(sect, QStringLiteral("Name"), s.SName);
        ini.WriteString(sect, QStringLiteral("Task"), s.Task);
        ini.WriteInteger(sect, QStringLiteral("Cycles"), s.Cycles);
        ini.WriteInteger(sect, QStringLiteral("Steps"), s.Steps);
        ini.WriteInteger(sect, QStringLiteral("FirstDay"), s.FirstDay);
        ini.WriteBool(sect, QStringLiteral("Differential"), s.Diff);
        writeCounters(ini, sect, s.Counters());
        ini.WriteBool(sect, QStringLiteral("Silent"), s.Silent);
    }
    ini.Save();
    for (TSchedTask &s : Data.Schedules)
        s.LoadedCounters = s.Counters();
}

bool StoreScheduleCounters(const QString &IniName, int Index, const TSchedTask &S)
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
    // The window may have rewritten the file since this step read it, so
    // the schedule is looked for by its name: writing by position alone
    // could advance another schedule's counters.
    const auto nameAt = [&ini](int i) {
        return ini.ReadString(ScheduleSection(i), QStringLiteral("Name"), ScheduleSection(i));
    };
    // A section missing below Count is a schedule named after its section,
    // as the load reads it.
    const int count = schedulesToRead(ini);
    int target = -1;
    if (Index >= 0 && Index < count && sameName(nameAt(Index), S.SName)) {
        target = Index;
    } else {
        for (int i = 0; i < count && target < 0; ++i)
            if (sameName(nameAt(i), S.SName))
                target = i;
    }
    if (target < 0)
        return false;
    writeCounters(ini, ScheduleSection(target), S.Counters());
    ini.Save();
    return true;
}

int IndexOfSchedule(const TSchedules &Schedules, const QString &Name)
{
    for (int i = 0; i < Schedules.size(); ++i)
        if (sameName(Schedules.at(i).SName, Name))
            return i;
    return -1;
}

int CheckSettings(const TSchedules &Schedules, int Index, const TSchedEdit &Edit, QString &Msg)
{
    Msg.clear();
    if (Index < 0 && Schedules.size() >= MaxSchedules) {
        Msg = TryFormat(_("At most %u backup schedules can be kept!"), {unsigned(MaxSchedules)});
        return csTooMany;
    }
    if (Edit.Name.isEmpty()) {
        Msg = _("Please specify a name for this schedule!");
        return csBadName;
    }
    const int found = IndexOfSchedule(Schedules, Edit.Name);
    if (found >= 0 && found != Index) {
        Msg = _("Please select a unique name for this schedule!");
        return csBadName;
    }
    if (Edit.Task.isEmpty() || !QFileInfo(Edit.Task).isFile()) {
        Msg = _("Please select a valid backup task!");
        return csNoTask;
    }
    const qint64 total = qint64(Edit.Steps) * Edit.Cycles;
    int result = csValid;
    unsigned maximum = 0;
    if (Edit.Steps == WeeklySteps && total > MaxWeeklySteps) {
        result = csWeeklySteps;
        maximum = MaxWeeklySteps;
    } else if (Edit.Steps != WeeklySteps && total > MaxCycleSteps) {
        result = csCycleSteps;
        maximum = MaxCycleSteps;
    }
    if (result != csValid)
        Msg = TryFormat(_("The total number of steps exceeds the maximum of %u!"), {maximum});
    return result;
}

TSchedTask ScheduleFromEdit(const TSchedEdit &Edit)
{
    TSchedTask s;
    s.SName = Edit.Name;
    s.Task = Edit.Task;
    s.Cycles = Edit.Cycles;
    s.Steps = Edit.Steps;
    s.FirstDay = Edit.FirstDay;
    s.Diff = Edit.Diff;
    s.Silent = Edit.Silent;
    return s;
}

bool AddSchedule(TSchedules &Schedules, const TSchedEdit &Edit)
{
    if (Schedules.size() >= MaxSchedules)
        return false;
    Schedules.append(ScheduleFromEdit(Edit));
    return true;
}

bool ReplaceSchedule(TSchedules &Schedules, int Index, const TSchedEdit &Edit)
{
    if (Index < 0 || Index >= Schedules.size())
        return false;
    Schedules[Index] = ScheduleFromEdit(Edit);
    return true;
}

int RemoveSchedule(TSchedules &Schedules, int Index)
{
    if (Index < 0 || Index >= Schedules.size())
        return -1;
    Schedules.removeAt(Index);
    return Schedules.isEmpty() ? -1 : std::min<int>(Index, Schedules.size() - 1);
}

void UpdateActive(TSchedules &Schedules, const QStringList &TaskNames)
{
    for (TSchedTask &s : Schedules)
        s.Active = TaskNames.contains(s.SName, Qt::CaseInsensitive);
}
