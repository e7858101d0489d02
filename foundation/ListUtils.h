#pragma once
// Histories: most-recently-used lists of texts, kept in string lists and
// combo boxes and stored in a section of an INI file as numbered keys
// (Prefix + index from 0: History0, History1, ...).
//
// Combo boxes: the class library's "drop-down count" is the combo box's
// maxVisibleItems. Its "drop-down" and "simple" styles are both editable
// combo boxes (Qt has no editable box without a drop-down button; with at
// most one entry the drop-down list simply holds that entry), its
// "drop-down list" style is a combo box that is not editable. Combo boxes
// made editable here do not add typed text to their items themselves
// (insert policy NoInsert): the history routines decide what goes in. The
// item changes made here send no change signals, as a program's own changes
// to a combo box in the class library send no change events.
//
// The class library's string lists can carry an object per entry, which
// FreeListObjects frees; QStringList carries none, so that routine has no
// counterpart here.

#include <QString>
#include <QStringList>

class QComboBox;

namespace platform {
class TMemIniFile;
}

// Default history size.
constexpr int DefaultHistorySize = 50;
// Key prefix when the caller gives none.
inline const char *const DefaultHistoryPrefix = "History";

// When Section exists: List is cleared and the non-empty values of the keys
// Prefix + 0 to Prefix + (Count - 1) are added in order (with MapQuotes each
// "#" becomes a double quote), leaving out values already in List (compared
// without regard to case). When Section does not exist, List is unchanged.
// An empty Prefix means "History".
void LoadHistory(const platform::TMemIniFile &IniFile, const QString &Section, const QString &Prefix,
                 QStringList &List, int Count, bool MapQuotes);
// The same on the file FileName, read for this call (never written); a file
// that cannot be read leaves List unchanged.
void LoadHistory(const QString &FileName, const QString &Section, const QString &Prefix, QStringList &List,
                 int Count, bool MapQuotes = false);
void LoadHistory(const QString &FileName, const QString &Section, const QString &Prefix, QStringList &List,
                 bool MapQuotes = false);

// With Erase, Section is deleted first (so it comes back at the end of the
// file); then the first min(Count, entries) entries are written as Prefix +
// index (with MapQuotes each double quote as "#"). Without Erase, keys
// beyond the written ones keep their values.
void SaveHistory(platform::TMemIniFile &IniFile, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, int Count, bool MapQuotes);
// The same on the file FileName (its encoding is kept; a new file is written
// in UTF-8 without byte-order mark), which is then written to disk. False
// when the file could not be read or written (the failure is logged).
bool SaveHistory(const QString &FileName, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, int Count, bool MapQuotes = false);
bool SaveHistory(const QString &FileName, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, bool MapQuotes = false);

// Loads the history (default prefix; Count < 0: the combo box's drop-down
// count) into the combo box's items, selects the first entry when there is
// one and makes the combo box editable (drop-down or simple style).
void LoadComboHistory(const QString &FileName, const QString &Section, QComboBox *Combo, int Count,
                      bool MapQuotes = false);
// Saves the combo box's items with the default prefix (Count < 0: its
// drop-down count). False when the file could not be read or written.
bool SaveComboHistory(const QString &FileName, const QString &Section, bool Erase, QComboBox *Combo, int Count,
                      bool MapQuotes = false);

// Puts S at the top of List: nothing for an empty S; an entry equal to S
// without regard to case is moved to the top and takes S's spelling;
// otherwise, when List holds Max entries or more, its last entry is dropped
// before S is inserted. One entry at most: a list that is longer already
// (loaded with a larger count) keeps its length, and the count it is saved
// with decides what is kept.
void AddToHistory(QStringList &List, const QString &S, int Max);
void AddToHistory(QStringList &List, const QString &S);

// AddToHistory on the combo box's items with Max = its drop-down count; the
// first entry is then selected when there is one. A combo box that is not
// editable stays so; an editable one stays editable.
void AddToComboHistory(QComboBox *Combo, const QString &S);
