/*
 * Holds the task groups in memory: a list of groups, each with its run options and an ordered list
 * of entries that pack a file name and a tick into one text. AddTask writes the tick into that
 * text and IsChecked parses it back, so both depend on the same separator. Bad positions are
 * treated differently: the entry list throws, while the group list returns null or does nothing.
 * The group list owns its groups through unique_ptr, so a pointer from Groups survives additions
 * but not the removal of its group.
 */
#include "launchet/TaskProperties.h"

#include "filetools/XlFileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"
#include "platform/MemIniFile.h"

#include <stdexcept>

namespace launchet {

// --- TTaskList ---------------------------------------------------------------

const TTaskList::TEntry &TTaskList::at(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("task list index out of bounds");
    return m_entries[size_t(Index)];
}

TTaskList::TEntry &TTaskList::at(int Index)
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("task list index out of bounds");
    return m_entries[size_t(Index)];
}

qsizetype TTaskList::separatorPos(int Index) const
{
    // For "a|b.ini|1" this gives 7, so the name is "a|b.ini" and the value "1".
    return at(Index).Text.lastIndexOf(QChar(NameValueSeparator));
}

QString TTaskList::Strings(int Index) const
{
    return at(Index).Text;
}

QString TTaskList::Names(int Index) const
{
    const qsizetype pos = separatorPos(Index);
    return pos < 0 ? QString() : at(Index).Text.left(pos);
}

QString TTaskList::ValueFromIndex(int Index) const
{
    const qsizetype pos = separatorPos(Index);
    return pos < 0 ? QString() : at(Index).Text.mid(pos + 1);
}

TProcessHandle &TTaskList::Objects(int Index)
{
    return at(Index).Process;
}

const TProcessHandle &TTaskList::Objects(int Index) const
{
    return at(Index).Process;
}

int TTaskList::Add(const QString &S)
{
    m_entries.push_back(TEntry{S, nullptr});
    return Count() - 1;
}

void TTaskList::Delete(int Index)
{
    // Called only for its range check, because erasing at a position outside the vector is
    // undefined.
    at(Index);
    m_entries.erase(m_entries.begin() + Index);
}

// --- TTaskProperties -----------------------------------------------------------

TTaskProperties::TTaskProperties(const QString &ADesc) : Desc(ADesc)
{
    Reset();
}

// The constructor runs this after the member initialisers in the header, so a default changed only
// there has no effect.
void TTaskProperties::Reset()
{
    User.clear();
    Pwd.clear();
    AltLogDir.clear();
    PwdPrompt = true;
    NoSplash = false;
    PlaySound = false;
    ParProc = false;
    RunAs = false;
    Delay = 5;
    StartDelay = 0;
    Status = DefaultStatusMode;
    Tasks.Clear();
}

int TTaskProperties::AddTask(const QString &AFilename, bool AEnabled)
{
    return Tasks.Add(AFilename + QChar(TTaskList::NameValueSeparator)
                     + (AEnabled ? QLatin1Char('1') : QLatin1Char('0')));
}

bool TTaskProperties::IsChecked(int AIndex) const
{
    const QString value = Tasks.ValueFromIndex(AIndex);
    int n = 0;
    if (!platform::iniStrToInt(value, n))
        throw platform::EConvertError(TryFormat(_("'%s' is not a valid integer value"), {value}));
    return n != 0;
}

QStringList TTaskProperties::MissingTaskFiles(bool OnlyChecked) const
{
    QStringList missing;
    for (int i = 0; i < Tasks.Count(); ++i) {
        // With OnlyChecked, a tick that is no integer ends the whole call with the exception from
        // IsChecked; without it the ticks are not read.
        if (OnlyChecked && !IsChecked(i))
            continue;
        const QString name = Tasks.Names(i);
        if (!XlFileExists(name, true))
            missing.append(name);
    }
    return missing;
}

// --- TGroupList -----------------------------------------------------------------

TTaskProperties *TGroupList::Groups(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return m_groups[size_t(Index)].get();
}

int TGroupList::Add(std::unique_ptr<TTaskProperties> Group)
{
    // Has to be set before the move below, which leaves Group null. The caller must pass a real
    // group.
    Group->Index = Count();
    m_groups.push_back(std::move(Group));
    return Count() - 1;
}

int TGroupList::IndexOf(const QString &Name) const
{
    if (Name.isEmpty())
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (m_groups[size_t(i)]->Desc.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TGroupList::Names() const
{
    QStringList names;
    for (const auto &group : m_groups)
        names.append(group->Desc);
    return names;
}

void TGroupList::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        m_groups.erase(m_groups.begin() + Index);
}

// With groups A, B, C, the names C, X, A and the origins 2, -1, 0 give the old C, a new X and the
// old A; B is freed when old goes out of scope.
void TGroupList::ApplyEdit(const QStringList &Names, const QList<int> &Origins)
{
    std::vector<std::unique_ptr<TTaskProperties>> old = std::move(m_groups);
    m_groups.clear();
    for (qsizetype i = 0; i < Names.size(); ++i) {
        const int origin = Origins.value(i, -1);
        std::unique_ptr<TTaskProperties> group;
        // Moving the group out leaves null in its old place, so a second use of the same origin
        // falls through to a new group.
        if (origin >= 0 && size_t(origin) < old.size())
            group = std::move(old[size_t(origin)]);
        if (group)
            group->Desc = Names.at(i);
        else
            group = std::make_unique<TTaskProperties>(Names.at(i));
        // Going through Add gives every group its new position as Index.
        Add(std::move(group));
    }
}

} // namespace launchet
