/*
 * Keeps a list of recent entries and copies it to whatever shows it: one or two menus, a caller's
 * string list or a combo box. Adding or removing an entry follows a fixed order: take the old
 * items out of the menu and the string list, change the entries, then rebuild both through
 * Changed. The removal must come first because it finds the checked entry by its position among
 * the old entries. The combo box owns such a list but gets no notice from it, so UpdateList has to
 * follow each change, also one made through History.
 */
#include "ui/HistoryList.h"

#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QtDebug>

namespace {

const QString HistoryKey = QString::fromLatin1(DefaultHistoryPrefix);
constexpr int HistoryGroupIndex = 99;

} // namespace

// The blank after the number is what HistoryMenuIndex splits on, so the two must change together.
// Index 9 gives "A entry" and index 15 gives "10 entry".
QString HistoryMenuCaption(int Index, const QString &Entry, bool ShowHotKeys)
{
    QString entry = Entry;
    // A menu takes a single "&" as the mark of a shortcut letter, so "R&D" has to become "R&&D" to
    // show as typed.
    if (!ShowHotKeys)
        entry.replace(QLatin1Char('&'), QLatin1String("&&"));
    const QString number = QString::number(Index + 1, 16).toUpper();
    return (Index < 15 ? number : number.rightJustified(2, QLatin1Char(' '))) + QLatin1Char(' ') + entry;
}

// Reverses HistoryMenuCaption: "A entry" reads as 10 and gives 9. An "&" in the number, as in "&1
// entry", is taken out before it is read.
int HistoryMenuIndex(const QString &Caption)
{
    QString number = Caption.section(QLatin1Char(' '), 0, 0);
    const qsizetype amp = number.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        number.remove(amp, 1);
    bool ok = false;
    const int n = number.toInt(&ok, 16);
    // A number that is not hexadecimal, is empty or is 0 gives -1, which MenuItemClick ignores.
    return ok && n > 0 ? n - 1 : -1;
}

QString HistoryStoredValue(const QString &Entry)
{
    return Entry == QLatin1String(" ") ? QStringLiteral("?") : Entry;
}

QString HistoryEntryFromStored(const QString &Value)
{
    return Value == QLatin1String("?") ? QStringLiteral(" ") : Value;
}

void SetComboSimpleStyle(QComboBox *Combo, bool Simple)
{
    // Qt has no editable box without a drop-down button: the button is
    // styled away.
    Combo->setStyleSheet(Simple ? QStringLiteral("QComboBox::drop-down { width: 0px; border: none; }"
                                                 " QComboBox::down-arrow { image: none; }")
                                : QString());
}

// ---- THistoryList -------------------------------------------------------------------

THistoryList::THistoryList(QObject *parent) : QObject(parent) {}

// Gives the attached menu and string list back with just their own content. The string list is a
// plain pointer used here, so it must outlive this object or be detached with SetList(nullptr)
// first.
THistoryList::~THistoryList()
{
    ClearMenu();
    ClearList();
}

int THistoryList::IndexOf(const QString &s) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).compare(s, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void THistoryList::AddString(const QString &s)
{
    AddStringObject(s, nullptr);
}

void THistoryList::AddStringObject(const QString &s, QObject *AObject)
{
    if (s.isEmpty())
        return;
    ClearMenu();
    ClearList();
    // Objects run parallel to the entries, so the repeated entry's object goes before the new one
    // is put in front. With entries a, b, c, adding "B" turns the objects (a, b, c) into (a, c),
    // then (new, a, c).
    const int old = IndexOf(s);
    if (old >= 0)
        m_objects.removeAt(old);
    AddToHistory(m_items, s, FMaxLen);
    m_objects.prepend(AObject);
    // Cuts the object of an entry that fell off the end.
    m_objects.resize(m_items.size());
    Changed();
}

void THistoryList::RemString(const QString &s)
{
    const int i = IndexOf(s);
    if (i < 0)
        return;
    // Must run before the entry is removed, as ClearMenu looks up the checked item in the entries
    // by position.
    ClearMenu();
    ClearList();
    m_items.removeAt(i);
    m_objects.removeAt(i);
    Changed();
}

// Does not rebuild anything: the menu and string list stay without history until Changed runs.
// AssignList and LoadFromIni rely on this to refill first.
void THistoryList::ClearAll()
{
    ClearMenu();
    ClearList();
    m_items.clear();
    m_objects.clear();
}

void THistoryList::AssignList(const QStringList &AList)
{
    ClearAll();
    m_items = AList.mid(0, FMaxLen);
    m_objects = QList<QObject *>(m_items.size(), nullptr);
    Changed();
}

void THistoryList::Changed()
{
    BuildMenu();
    FillList();
}

// Entry and item positions match because MenuItems leaves out the menu's own items and the
// separator. False without a menu or for an unknown entry.
bool THistoryList::SelectMenuItem(const QString &s)
{
    const int i = IndexOf(s);
    const QList<QAction *> items = MenuItems();
    if (i < 0 || i >= items.size())
        return false;
    items.at(i)->setChecked(true);
    return true;
}

void THistoryList::SaveToIni(platform::TMemIniFile &IniFile, const QString &IniSection, bool Erase) const
{
    QStringList stored;
    for (const QString &s : m_items)
        stored << HistoryStoredValue(s);
    SaveHistory(IniFile, IniSection, HistoryKey, Erase, stored, static_cast<int>(stored.size()), false);
}

void THistoryList::SaveToIni(const QString &IniName, const QString &IniSection, bool Erase) const
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
    SaveToIni(ini, IniSection, Erase);
    ini.Save();
}

void THistoryList::LoadFromIni(const platform::TMemIniFile &IniFile, const QString &IniSection)
{
    ClearAll();
    QStringList stored;
    LoadHistory(IniFile, IniSection, HistoryKey, stored, FMaxLen, false);
    // Entries that differ only in letter case are loaded once, the first one winning, because
    // IndexOf can only ever find the first.
    for (const QString &v : std::as_const(stored))
        if (IndexOf(HistoryEntryFromStored(v)) < 0)
            m_items << HistoryEntryFromStored(v);
    m_objects = QList<QObject *>(m_items.size(), nullptr);
    Changed();
}

void THistoryList::LoadFromIni(const QString &IniName, const QString &IniSection)
{
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
    LoadFromIni(ini, IniSection);
}

// Entries already held are not cut here; the new limit is used by the next add, assign or load.
void THistoryList::SetMaxLen(int len)
{
    if (len < 1 || len > 100)
        return;
    FMaxLen = len;
}

void THistoryList::SetShowHotKeys(bool show)
{
    if (FShowHotKeys == show)
        return;
    ClearMenu();
    FShowHotKeys = show;
    BuildMenu();
}

void THistoryList::SetRadioMenu(bool radio)
{
    if (FRadioMenu == radio)
        return;
    ClearMenu();
    FRadioMenu = radio;
    BuildMenu();
}

// The old menu is cleared while MenuSizeBefore still describes it. The new menu's own items must
// be complete by now: ClearMenu deletes whatever stands after the count taken here.
void THistoryList::SetMenu(QMenu *menu)
{
    ClearMenu();
    FMenu = menu;
    SeparatorCount = 0;
    MenuSizeBefore = menu ? static_cast<int>(menu->actions().size()) : 0;
    BuildMenu();
}

void THistoryList::SetList(QStringList *list)
{
    ClearList();
    FList = list;
    ListSizeBefore = list ? static_cast<int>(list->size()) : 0;
    FillList();
}

QList<QAction *> THistoryList::MenuItems() const
{
    if (!FMenu)
        return {};
    return FMenu->actions().mid(MenuSizeBefore + SeparatorCount);
}

// Only appends, so ClearMenu must have run before, or the history would appear twice.
void THistoryList::BuildMenu()
{
    if (!FMenu)
        return;
    // The separator divides the history from the menu's own items, so it is left out when either
    // is missing.
    if (MenuSizeBefore > 0 && m_items.size() > 0) {
        FMenu->addSeparator();
        SeparatorCount = 1;
    }
    m_group = new QActionGroup(FMenu);
    m_group->setExclusive(FRadioMenu);
    m_group->setProperty("GroupIndex", HistoryGroupIndex);
    for (int i = 0; i < m_items.size(); ++i) {
        QAction *item = FMenu->addAction(HistoryMenuCaption(i, m_items.at(i), FShowHotKeys));
        item->setCheckable(FRadioMenu);
        item->setChecked(FRadioMenu && m_items.at(i).compare(FCheckedItem, Qt::CaseInsensitive) == 0);
        item->setEnabled(true);
        if (FRadioMenu)
            m_group->addAction(item);
        connect(item, &QAction::triggered, this, &THistoryList::MenuItemClick);
    }
    // The second menu belongs wholly to the history and is emptied on each build. Copies keep the
    // caption, from which MenuItemClick finds the entry.
    if (FMenu2) {
        FMenu2->clear();
        const QList<QAction *> all = FMenu->actions();
        for (int i = MenuSizeBefore; i < all.size(); ++i) {
            const QAction *src = all.at(i);
            if (src->isSeparator()) {
                FMenu2->addSeparator();
                continue;
            }
            QAction *copy = FMenu2->addAction(src->text());
            copy->setShortcut(src->shortcut());
            copy->setCheckable(src->isCheckable());
            copy->setChecked(src->isChecked());
            copy->setEnabled(src->isEnabled());
            copy->setVisible(src->isVisible());
            copy->setToolTip(src->toolTip());
            copy->setStatusTip(src->statusTip());
            connect(copy, &QAction::triggered, this, &THistoryList::MenuItemClick);
        }
    }
}

// Remembers the checked entry in FCheckedItem, so that the next BuildMenu can check it again by
// text wherever it has moved.
void THistoryList::ClearMenu()
{
    FCheckedItem.clear();
    if (FMenu) {
        QList<QAction *> all = FMenu->actions();
        for (int i = static_cast<int>(all.size()) - 1; i >= MenuSizeBefore; --i) {
            QAction *item = all.at(i);
            if (item->isChecked()) {
                // With 3 items of the menu's own and a separator, a checked item at position 5 is
                // entry 5 - 3 - 1 = 1.
                const int entry = i - MenuSizeBefore - SeparatorCount;
                if (entry >= 0 && entry < m_items.size())
                    FCheckedItem = m_items.at(entry);
            }
            FMenu->removeAction(item);
            delete item;
        }
        SeparatorCount = 0;
    }
    delete m_group;
    m_group = nullptr;
    if (FMenu2)
        FMenu2->clear();
}

void THistoryList::ClearList()
{
    if (FList && FList->size() > ListSizeBefore)
        FList->erase(FList->begin() + ListSizeBefore, FList->end());
}

// Clears first, so that filling twice does not append the entries twice.
void THistoryList::FillList()
{
    if (!FList)
        return;
    ClearList();
    FList->append(m_items);
}

void THistoryList::MenuItemClick()
{
    auto *item = qobject_cast<QAction *>(sender());
    if (!item)
        return;
    // A click toggles a checkable item, and the copies in the second menu are in no exclusive
    // group, so a click on a checked copy would uncheck it.
    if (item->isCheckable())
        item->setChecked(true);
    const int n = HistoryMenuIndex(item->text());
    if (n < 0 || n >= m_items.size())
        return;
    // The handler by text takes precedence over the one by index. Both get the first menu, even
    // for a click in the second.
    if (FOnAutoItemClick)
        FOnAutoItemClick(FMenu, m_items.at(n));
    else if (FOnAutoItemClickIndex)
        FOnAutoItemClickIndex(FMenu, n);
}

// ---- THistoryCombo ------------------------------------------------------------------

THistoryCombo::THistoryCombo(QWidget *parent) : QComboBox(parent), FHistoryList(new THistoryList(this))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    SetStyle(csSimple);
}

THistoryCombo::~THistoryCombo() = default;

void THistoryCombo::SaveHistory() const
{
    if (FIniFileName.isEmpty() || FIniSection.isEmpty() || (!m_loaded && FHistoryList->Count() == 0))
        return;
    FHistoryList->SaveToIni(FIniFileName, FIniSection, FEraseSection);
}

void THistoryCombo::AddItem(const QString &s)
{
    FHistoryList->AddString(s);
    UpdateList();
}

void THistoryCombo::AddItemObject(const QString &s, QObject *AObject)
{
    FHistoryList->AddStringObject(s, AObject);
    UpdateList();
}

void THistoryCombo::DeleteItem(const QString &s)
{
    FHistoryList->RemString(s);
    UpdateList();
}

// An empty AText matches the first entry, since every text begins with it.
int THistoryCombo::FindItem(const QString &AText) const
{
    const QStringList &items = FHistoryList->Strings();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).startsWith(AText, Qt::CaseInsensitive))
            return i;
    return -1;
}

// Refilling the box changes its edit text, so the text is saved first and put back last, with
// signals blocked so that listeners see no edit.
void THistoryCombo::UpdateList()
{
    const QString text = currentText();
    {
        const QSignalBlocker block(this);
        clear();
        addItems(FHistoryList->Strings());
        setCurrentIndex(-1);
        setEditText(text);
    }
    SetStyle(FHistoryList->Count() == 0 || FReadOnly ? csSimple : csDropDown);
}

void THistoryCombo::SetStyle(TComboStyle style)
{
    m_style = style;
    SetComboSimpleStyle(this, style == csSimple);
}

// The style sheet only hides the button; this also stops the keyboard from opening the list in the
// simple style.
void THistoryCombo::showPopup()
{
    if (m_style == csDropDown)
        QComboBox::showPopup();
}

void THistoryCombo::LoadFromIni(const QString &IniName, const QString &IniSection)
{
    // Kept even when the file does not exist yet, so that SaveHistory knows where to write.
    FIniFileName = IniName;
    FIniSection = IniSection;
    m_loaded = true;
    if (QFileInfo::exists(IniName) && !IniSection.isEmpty()) {
        try {
            FHistoryList->LoadFromIni(IniName, IniSection);
        } catch (const std::exception &e) {
            // A failed read is only logged; the box stays usable with the entries it has.
            qWarning("%s", e.what());
        }
        UpdateList();
    }
}

void THistoryCombo::LoadFromIni(const platform::TMemIniFile &IniFile, const QString &IniSection)
{
    FHistoryList->LoadFromIni(IniFile, IniSection);
    UpdateList();
}

void THistoryCombo::SaveToIni(platform::TMemIniFile &IniFile, const QString &IniSection, bool Erase) const
{
    FHistoryList->SaveToIni(IniFile, IniSection, Erase);
}

void THistoryCombo::AssignList(const QStringList &AList)
{
    FHistoryList->AssignList(AList);
    UpdateList();
}

// Marks the box as loaded even when a name is missing, so the properties must be set before; the
// first show will not load again.
void THistoryCombo::Loaded()
{
    m_loaded = true;
    if (!FIniFileName.isEmpty() && !FIniSection.isEmpty())
        LoadFromIni(FIniFileName, FIniSection);
}

void THistoryCombo::SetReadOnly(bool readOnly)
{
    if (FReadOnly == readOnly)
        return;
    FReadOnly = readOnly;
    if (lineEdit())
        lineEdit()->setReadOnly(readOnly);
    UpdateList();
}

void THistoryCombo::focusInEvent(QFocusEvent *e)
{
    // The comparison text is kept while Modified is set. After "ab" was changed to "abc", a later
    // visit that restores "ab" clears Modified again.
    if (!FModified)
        FSaveText = currentText();
    QComboBox::focusInEvent(e);
}

void THistoryCombo::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    // Opening the drop-down list does not leave the box.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    const QString text = currentText();
    FModified = text.compare(FSaveText, Qt::CaseInsensitive) != 0;
    // Unchanged text is added too, which moves its entry to the top.
    if (FAutoUpdate && !text.isEmpty())
        AddItem(text);
}

bool THistoryCombo::event(QEvent *e)
{
    // Runs before the base class handles the show, so the history is in place when the box
    // appears.
    if (e->type() == QEvent::Show && !m_loaded && !FIniFileName.isEmpty() && !FIniSection.isEmpty())
        Loaded();
    return QComboBox::event(e);
}
