#pragma once
// Launchet's task groups: a named set of Karvel backup task files that run
// under one account with one set of options for the main backup program.
//
// A group's task list keeps each entry as the text "<task file>|1" (ticked)
// or "<task file>|0" (not ticked), in run order. While a group runs in
// parallel mode an entry also holds the process started for it.
//
// The groups of the main window live in a TGroupList, which owns them; its
// order is the order of the settings file and of the group combo box.

#include "foundation/WinExecute.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace launchet {

// The entries of a group's task list: texts with a name part and a value
// part separated by "|", and a process slot per entry.
class TTaskList
{
public:
    static constexpr char16_t NameValueSeparator = u'|';

    int Count() const { return int(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }

    // The whole entry text. Indexes outside 0..Count-1 raise std::out_of_range.
    QString Strings(int Index) const;
    // The text before the separator (the task file); empty when the entry
    // has no separator. The separator is the last "|" of the entry, since
    // the tick never contains one and a file name on Linux may.
    QString Names(int Index) const;
    // The text after the separator (the tick); empty without separator.
    QString ValueFromIndex(int Index) const;

    // The process started for the entry in a parallel run (null for none).
    TProcessHandle &Objects(int Index);
    const TProcessHandle &Objects(int Index) const;

    // Appends an entry with an empty process slot; returns its index.
    int Add(const QString &S);
    void Delete(int Index);
    void Clear() { m_entries.clear(); }

private:
    struct TEntry
    {
        QString Text;
        TProcessHandle Process;
    };

    const TEntry &at(int Index) const;
    TEntry &at(int Index);
    qsizetype separatorPos(int Index) const;

    std::vector<TEntry> m_entries;
};

// One task group.
class TTaskProperties
{
public:
    // Desc := ADesc, then Reset.
    explicit TTaskProperties(const QString &ADesc);

    TTaskProperties(const TTaskProperties &) = delete;
    TTaskProperties &operator=(const TTaskProperties &) = delete;

    // Group name, also the text of its item in the group list.
    QString Desc;
    // Account: a user name, or a domain, "\" and a user name.
    QString User;
    // Fixed password (plain in memory, scrambled in the settings file).
    QString Pwd;
    // Log folder passed to the main program ("logdir"); may be empty.
    QString AltLogDir;
    // Ask for the password at each run.
    bool PwdPrompt = true;
    // Pass "hide".
    bool NoSplash = false;
    // False passes "nosound".
    bool PlaySound = false;
    // Parallel mode: one process per task.
    bool ParProc = false;
    // Pass "elevate".
    bool RunAs = false;
    // Position of the group in the group list when it was added.
    int Index = 0;
    // Status display time in seconds ("wait").
    int Delay = 5;
    // Seconds between parallel starts, multiplied by the task position.
    int StartDelay = 0;
    // Status-window mode 0..4.
    int Status = 1;
    // The task files in run order.
    TTaskList Tasks;

    // Back to the values of a new group; Desc and Index stay. Note that a
    // new group does not play the sound while a group read from a settings
    // file without "PlaySound" does: stored files rely on both.
    void Reset();
    void ClearTasks() { Tasks.Clear(); }
    // Appends AFilename with its tick; returns the entry's index.
    int AddTask(const QString &AFilename, bool AEnabled);
    // The tick of entry AIndex: its value read as an integer, non-zero =
    // ticked. A value that is no integer raises platform::EConvertError.
    bool IsChecked(int AIndex) const;
    void RemoveTask(int AIndex) { Tasks.Delete(AIndex); }

    // The task files of the list that do not exist (links followed), in list
    // order; with OnlyChecked only those of ticked entries. The entries stay
    // in the group: a share or a removable drive may just be offline, so the
    // runner reports them instead.
    QStringList MissingTaskFiles(bool OnlyChecked) const;
};

// The status-window mode of a new group (0..4, see the runner).
constexpr int DefaultStatusMode = 1;

// The groups of the main window, in list order; the list owns them. Names
// are compared without regard to case, as the group combo box finds its
// items.
class TGroupList
{
public:
    int Count() const { return int(m_groups.size()); }
    bool IsEmpty() const { return m_groups.empty(); }

    // The group at Index; null outside 0..Count-1.
    TTaskProperties *Groups(int Index) const;
    TTaskProperties *operator[](int Index) const { return Groups(Index); }

    // Appends the group, sets its Index to its position and returns it.
    int Add(std::unique_ptr<TTaskProperties> Group);
    // Index of the first group named Name (case-insensitive); -1 for none
    // and for an empty Name.
    int IndexOf(const QString &Name) const;
    // The names of all groups in list order.
    QStringList Names() const;
    // Frees the group at Index (nothing outside the list).
    void Delete(int Index);
    // Rebuilds the list from an edited list of names: the group at i is
    // named Names[i] and is the group that stood at Origins[i] before, with
    // all its settings; an Origin of -1 (or one outside the list or used
    // twice) makes a new group with the defaults. Groups that no Origin
    // names are freed. Names and Origins have the same length.
    void ApplyEdit(const QStringList &Names, const QList<int> &Origins);
    void Clear() { m_groups.clear(); }

private:
    std::vector<std::unique_ptr<TTaskProperties>> m_groups;
};

} // namespace launchet
