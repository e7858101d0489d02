/*
 * Moves histories between INI sections, string lists and combo boxes. The overloads taking a file
 * name wrap those taking an open INI object, turning platform exceptions into a logged warning,
 * and the combo box routines copy the items to a string list, apply the list routines and, except
 * when saving, put the result back with signals blocked. Index 0 is the most recent entry
 * throughout, so cutting a list at its end drops the oldest.
 */
#include "foundation/ListUtils.h"

#include "platform/Exceptions.h"
#include "platform/MemIniFile.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QtDebug>

namespace {

QString keyPrefix(const QString &Prefix)
{
    return Prefix.isEmpty() ? QString::fromLatin1(DefaultHistoryPrefix) : Prefix;
}

QStringList comboItems(const QComboBox *Combo)
{
    QStringList items;
    items.reserve(Combo->count());
    for (int i = 0; i < Combo->count(); ++i)
        items.append(Combo->itemText(i));
    return items;
}

// Replaces the items and selects the first one, without change signals.
void setComboItems(QComboBox *Combo, const QStringList &items)
{
    const QSignalBlocker block(Combo);
    // Equal texts are not rebuilt, since clearing would also lose the icons and data attached to
    // the items.
    if (comboItems(Combo) != items) {
        Combo->clear();
        Combo->addItems(items);
    }
    if (Combo->count() > 0)
        Combo->setCurrentIndex(0);
}

void makeEditable(QComboBox *Combo)
{
    if (!Combo->isEditable()) {
        const QSignalBlocker block(Combo);
        Combo->setEditable(true);
    }
    // Stands outside the test so that a box that was editable already also gets the policy.
    Combo->setInsertPolicy(QComboBox::NoInsert);
}

} // namespace

void LoadHistory(const platform::TMemIniFile &IniFile, const QString &Section, const QString &Prefix,
                 QStringList &List, int Count, bool MapQuotes)
{
    // Returning before the clear lets entries the caller put in List serve as defaults; a section
    // that exists but holds no matching keys empties it.
    if (!IniFile.SectionExists(Section))
        return;
    List.clear();
    const QString prefix = keyPrefix(Prefix);
    for (int i = 0; i < Count; ++i) {
        QString s = IniFile.ReadString(Section, prefix + QString::number(i), QString());
        // A gap in the numbering is skipped and does not end the loop.
        if (s.isEmpty())
            continue;
        if (MapQuotes)
            s.replace(QLatin1Char('#'), QLatin1Char('"'));
        // Count limits the keys read, not the entries gained: with Count 3 and the values "a",
        // "A", "b", the list becomes "a", "b". The first spelling wins, being the more recent one.
        if (!List.contains(s, Qt::CaseInsensitive))
            List.append(s);
    }
}

void LoadHistory(const QString &FileName, const QString &Section, const QString &Prefix, QStringList &List,
                 int Count, bool MapQuotes)
{
    // A missing file has no sections, so List stays as it was, just as after a caught read error.
    try {
        const platform::TMemIniFile ini(FileName);
        LoadHistory(ini, Section, Prefix, List, Count, MapQuotes);
    } catch (const platform::Exception &e) {
        qWarning("%s", e.what());
    }
}

void LoadHistory(const QString &FileName, const QString &Section, const QString &Prefix, QStringList &List,
                 bool MapQuotes)
{
    LoadHistory(FileName, Section, Prefix, List, DefaultHistorySize, MapQuotes);
}

void SaveHistory(platform::TMemIniFile &IniFile, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, int Count, bool MapQuotes)
{
    if (Erase)
        IniFile.EraseSection(Section);
    const QString prefix = keyPrefix(Prefix);
    // A Count of zero or less writes nothing, although Erase has removed the section by then.
    const qsizetype n = qMin<qsizetype>(Count, List.size());
    for (qsizetype i = 0; i < n; ++i) {
        QString s = List.at(i);
        if (MapQuotes)
            s.replace(QLatin1Char('"'), QLatin1Char('#'));
        IniFile.WriteString(Section, prefix + QString::number(i), s);
    }
}

bool SaveHistory(const QString &FileName, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, int Count, bool MapQuotes)
{
    try {
        platform::TMemIniFile ini(FileName);
        SaveHistory(ini, Section, Prefix, Erase, List, Count, MapQuotes);
        // Until this call the changes exist only in memory, so true is returned only once the
        // write has succeeded.
        ini.UpdateFile();
        return true;
    } catch (const platform::Exception &e) {
        qWarning("%s", e.what());
        return false;
    }
}

bool SaveHistory(const QString &FileName, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, bool MapQuotes)
{
    return SaveHistory(FileName, Section, Prefix, Erase, List, DefaultHistorySize, MapQuotes);
}

void LoadComboHistory(const QString &FileName, const QString &Section, QComboBox *Combo, int Count, bool MapQuotes)
{
    if (!Combo)
        return;
    if (Count < 0)
        Count = Combo->maxVisibleItems();
    // The present items are the starting list: when the section or file yields nothing they come
    // back unchanged, and setComboItems then has no need to rebuild them.
    QStringList items = comboItems(Combo);
    LoadHistory(FileName, Section, QString(), items, Count, MapQuotes);
    makeEditable(Combo);
    setComboItems(Combo, items);
}

bool SaveComboHistory(const QString &FileName, const QString &Section, bool Erase, QComboBox *Combo, int Count,
                      bool MapQuotes)
{
    if (!Combo)
        return false;
    if (Count < 0)
        Count = Combo->maxVisibleItems();
    return SaveHistory(FileName, Section, QString(), Erase, comboItems(Combo), Count, MapQuotes);
}

void AddToHistory(QStringList &List, const QString &S, int Max)
{
    if (S.isEmpty())
        return;
    for (qsizetype i = 0; i < List.size(); ++i) {
        // Removing inside the loop is fine because the loop is left at once; only the first match
        // moves.
        if (List.at(i).compare(S, Qt::CaseInsensitive) == 0) {
            List.removeAt(i);
            List.prepend(S);
            return;
        }
    }
    // Only the one entry that makes room for S: entries beyond Max that
    // the list brought along are the saver's to cut (by its count).
    if (!List.isEmpty() && List.size() >= Max)
        List.removeLast();
    // With Max 3, adding "d" to "a", "b", "c" gives "d", "a", "b", while a list of five stays at
    // five. An empty list takes S even when Max is 0.
    List.prepend(S);
}

void AddToHistory(QStringList &List, const QString &S)
{
    AddToHistory(List, S, DefaultHistorySize);
}

void AddToComboHistory(QComboBox *Combo, const QString &S)
{
    if (!Combo)
        return;
    QStringList items = comboItems(Combo);
    AddToHistory(items, S, Combo->maxVisibleItems());
    // Only renews the insert policy here; the test keeps a box that is not editable from being
    // converted.
    if (Combo->isEditable())
        makeEditable(Combo);
    // A new or moved S is now first and so becomes the selection; an empty S leaves the items
    // alone but still selects the first.
    setComboItems(Combo, items);
}
