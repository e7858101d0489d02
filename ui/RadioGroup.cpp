/*
 * Keeps a column of radio buttons in step with a list of captions. The button group holds the
 * chosen index; an index set while there are no buttons waits in m_pendingIndex until SetItems
 * creates them.
 */
#include "ui/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent), m_group(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(8, 4, 8, 6);
    // idClicked reports clicks, not setChecked, so SetItemIndex raises no Click.
    connect(m_group, &QButtonGroup::idClicked, this, [this] { emit Click(); });
}

void TRadioGroup::SetItems(const QStringList &items)
{
    const int index = m_buttons.isEmpty() ? m_pendingIndex : ItemIndex();
    if (!m_buttons.isEmpty() && items.size() == m_buttons.size()) {
        // Same number of items (a translation): only the captions change.
        for (int i = 0; i < items.size(); ++i)
            m_buttons.at(i)->setText(items.at(i));
        m_items = items;
        return;
    }
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        b->setObjectName(QStringLiteral("%1_%2").arg(objectName()).arg(i));
        m_group->addButton(b, i);
        layout()->addWidget(b);
        m_buttons << b;
    }
    // An index past the new end leaves nothing chosen; with an empty list it is kept as pending.
    SetItemIndex(index);
}

int TRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (m_buttons.isEmpty()) {
        m_pendingIndex = index;
        return;
    }
    if (index >= 0 && index < m_buttons.size()) {
        m_buttons.at(index)->setChecked(true);
    } else if (QAbstractButton *b = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its chosen button.
        m_group->setExclusive(false);
        b->setChecked(false);
        m_group->setExclusive(true);
    }
}
