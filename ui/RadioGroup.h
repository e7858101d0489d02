#pragma once
// A group box holding one radio button per item, one of them chosen (the
// class library's radio group): Items lists the captions, ItemIndex the
// chosen one (-1 none); Click is raised when the user chooses an item.

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const { return m_items; }
    // Keeps the chosen index when it still exists.
    void SetItems(const QStringList &items);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(m_buttons.size()); }
    QRadioButton *Button(int index) const { return m_buttons.value(index); }

signals:
    void Click();

private:
    QStringList m_items;
    QList<QRadioButton *> m_buttons;
    QButtonGroup *m_group;
    int m_pendingIndex = -1;   // chosen before the items were set
};
