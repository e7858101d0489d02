#pragma once
// Most-recently-used lists that show themselves in menus and combo boxes.
//
// THistoryList: new entries go to the top, a repeated entry (letter case
// ignored) moves there, the length is capped (MaxLen 1 to 100, default 15).
// Attached to a menu it appends its entries as numbered items ("1 entry",
// ..., "A entry", "10 entry": the number in hexadecimal, so that its first
// character picks the item from the keyboard), optionally as radio items,
// mirrors them into a second menu, appends them to a string list, and
// reports clicks by entry text or index.
//
// THistoryCombo: an editable combo box (NoInsert) whose drop-down list is
// such a history. What the user typed is added when the focus leaves the
// box; the history lives in a section of an INI file as "History0",
// "History1", ... (newest first). A blank entry is stored as "?" and read
// back as a blank, as the main program's settings files expect.

#include <QComboBox>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QActionGroup;

namespace platform {
class TMemIniFile;
}

// Click on a history menu item: the menu and the entry's text or index.
using TListMenuEvent = std::function<void(QMenu *Sender, const QString &Entry)>;
using TListMenuEventIndex = std::function<void(QMenu *Sender, int Index)>;

// The caption of history item Index (0-based): "%1x %s" for the first 15,
// "%2x %s" after (upper-case hexadecimal); without hot keys every "&" of
// the entry is doubled.
QString HistoryMenuCaption(int Index, const QString &Entry, bool ShowHotKeys);
// The entry index a caption stands for (number before the first blank,
// its first "&" removed, read as hexadecimal, minus 1); -1 when none.
int HistoryMenuIndex(const QString &Caption);

// The value stored for an entry and the entry a stored value stands for.
QString HistoryStoredValue(const QString &Entry);
QString HistoryEntryFromStored(const QString &Value);

// The class library's simple combo box (an edit without drop-down button)
// on an editable QComboBox: the button is hidden, or shown again.
void SetComboSimpleStyle(QComboBox *Combo, bool Simple);

class THistoryList : public QObject
{
    Q_OBJECT
public:
    explicit THistoryList(QObject *parent = nullptr);
    ~THistoryList() override;

    const QStringList &Strings() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    QString operator[](int i) const { return m_items.value(i); }
    // The object attached to entry i (null when none).
    QObject *Object(int i) const { return m_objects.value(i); }
    int IndexOf(const QString &s) const;

    void AddString(const QString &s);
    void AddStringObject(const QString &s, QObject *AObject);
    void RemString(const QString &s);
    void ClearAll();
    bool SelectMenuItem(const QString &s);
    void AssignList(const QStringList &AList);

    // With Erase the section is erased first.
    void SaveToIni(platform::TMemIniFile &IniFile, const QString &IniSection, bool Erase) const;
    // The same on the file, read whole and written back whole (UTF-16LE,
    // every other entry kept). Raises the INI class's write error.
    void SaveToIni(const QString &IniName, const QString &IniSection, bool Erase) const;
    void LoadFromIni(const platform::TMemIniFile &IniFile, const QString &IniSection);
    void LoadFromIni(const QString &IniName, const QString &IniSection);

    int MaxLen() const { return FMaxLen; }
    // 1 to 100; other values are ignored.
    void SetMaxLen(int len);
    bool ShowHotKeys() const { return FShowHotKeys; }
    void SetShowHotKeys(bool show);
    bool RadioMenu() const { return FRadioMenu; }
    void SetRadioMenu(bool radio);
    QString CheckedItem() const { return FCheckedItem; }
    void SetCheckedItem(const QString &s) { FCheckedItem = s; }
    QMenu *Menu() const { return FMenu; }
    void SetMenu(QMenu *menu);
    QMenu *Menu2() const { return FMenu2; }
    void SetMenu2(QMenu *menu) { FMenu2 = menu; }
    QStringList *List() const { return FList; }
    void SetList(QStringList *list);
    void SetOnAutoItemClick(TListMenuEvent e) { FOnAutoItemClick = std::move(e); }
    void SetOnAutoItemClickIndex(TListMenuEventIndex e) { FOnAutoItemClickIndex = std::move(e); }

    // The history items of Menu (separator excluded), for tests and callers.
    QList<QAction *> MenuItems() const;

public slots:
    void MenuItemClick();

private:
    void Changed();
    void BuildMenu();
    void ClearMenu();
    void ClearList();
    void FillList();

    QStringList m_items;
    QList<QObject *> m_objects;
    int FMaxLen = 15;
    bool FShowHotKeys = true;
    bool FRadioMenu = false;
    QString FCheckedItem;
    QPointer<QMenu> FMenu;
    int MenuSizeBefore = 0;
    int SeparatorCount = 0;
    QPointer<QMenu> FMenu2;
    QStringList *FList = nullptr;
    int ListSizeBefore = 0;
    QActionGroup *m_group = nullptr;
    TListMenuEvent FOnAutoItemClick;
    TListMenuEventIndex FOnAutoItemClickIndex;
};

class THistoryCombo : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(bool AutoUpdate READ AutoUpdate WRITE SetAutoUpdate)
    Q_PROPERTY(int MaxItems READ MaxItems WRITE SetMaxItems)
    Q_PROPERTY(QString IniFileName READ IniFileName WRITE SetIniFileName)
    Q_PROPERTY(QString IniSection READ IniSection WRITE SetIniSection)
    Q_PROPERTY(bool EraseSection READ EraseSection WRITE SetEraseSection)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    // The class library's styles that matter here: a drop-down list, or a
    // plain edit without one.
    enum TComboStyle { csDropDown, csSimple };

    explicit THistoryCombo(QWidget *parent = nullptr);
    // Writes nothing: the form that holds the box saves its history
    // explicitly (SaveHistory), so a settings file removed meanwhile is not
    // made again when the box goes.
    ~THistoryCombo() override;

    // Saves the history to IniFileName / IniSection when both are set (an
    // empty history that was never read is not written: an erasing save
    // would drop what the file holds). Raises the INI class's write error.
    void SaveHistory() const;

    void AddItem(const QString &s);
    void AddItemObject(const QString &s, QObject *AObject);
    void DeleteItem(const QString &s);
    // The first entry that begins with AText (letter case ignored); -1.
    int FindItem(const QString &AText) const;
    void UpdateList();
    void LoadFromIni(const QString &IniName, const QString &IniSection);
    void LoadFromIni(const platform::TMemIniFile &IniFile, const QString &IniSection);
    void SaveToIni(platform::TMemIniFile &IniFile, const QString &IniSection, bool Erase) const;
    void AssignList(const QStringList &AList);
    // What the form does once it has set the properties: loads the history
    // from IniFileName / IniSection when both are set (also run once when
    // the box is first shown, unless a history was loaded before).
    void Loaded();

    THistoryList &History() { return *FHistoryList; }
    TComboStyle Style() const { return m_style; }
    bool AutoUpdate() const { return FAutoUpdate; }
    void SetAutoUpdate(bool on) { FAutoUpdate = on; }
    int MaxItems() const { return FHistoryList->MaxLen(); }
    void SetMaxItems(int n) { FHistoryList->SetMaxLen(n); }
    QString IniFileName() const { return FIniFileName; }
    void SetIniFileName(const QString &name) { FIniFileName = name; }
    QString IniSection() const { return FIniSection; }
    void SetIniSection(const QString &section) { FIniSection = section; }
    bool EraseSection() const { return FEraseSection; }
    void SetEraseSection(bool erase) { FEraseSection = erase; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);
    bool Modified() const { return FModified; }
    void SetModified(bool modified) { FModified = modified; }

    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool event(QEvent *e) override;

private:
    void SetStyle(TComboStyle style);

    bool FAutoUpdate = true;
    QString FIniFileName;
    QString FIniSection;
    bool FEraseSection = false;
    bool FReadOnly = false;
    bool FModified = false;
    QString FSaveText;
    THistoryList *FHistoryList;
    TComboStyle m_style = csDropDown;
    bool m_loaded = false;
};
