/*
 * Replaces the painting and measuring of menu items by two callbacks, through a proxy style set on
 * the menu. SetPopupOwnerDraw marks the menu and passes it to SetOwnerDrawItems, which calls
 * itself for the sub-menus. Those are visited once, so attach them before the call. An empty
 * callback leaves its part of the work to the base style.
 */
#include "ui/MenuUtils.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

// A style for one menu that hands its items to the owner's handlers.
class TOwnerDrawMenuStyle : public QProxyStyle
{
public:
    TOwnerDrawMenuStyle(TMenuDrawItem draw, TMenuMeasureItem measure)
        : QProxyStyle(), m_draw(std::move(draw)), m_measure(std::move(measure))
    {
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_MenuItem && m_draw) {
            // When no action lies under the rectangle, as for the empty areas of a menu, the base
            // style draws instead.
            if (QAction *item = ItemAt(widget, option)) {
                const bool selected = (option->state & State_Selected) != 0;
                // Whatever pen, font or clipping the handler sets is undone before the next item
                // is painted.
                painter->save();
                m_draw(item, *painter, option->rect, selected);
                painter->restore();
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem && m_measure) {
            if (QAction *item = ItemFor(widget, option)) {
                int w = s.width();
                int h = s.height();
                m_measure(item, w, h);
                s = QSize(w, h);
            }
        }
        return s;
    }

private:
    static QAction *ItemAt(const QWidget *widget, const QStyleOption *option)
    {
        auto *menu = qobject_cast<const QMenu *>(widget);
        // The centre of the item's rectangle lies clear of its neighbours' edges, so the lookup
        // finds this item.
        return menu ? menu->actionAt(option->rect.center()) : nullptr;
    }

    // Measuring has no rectangle yet: the item is found by its text (the
    // first separator for a separator).
    static QAction *ItemFor(const QWidget *widget, const QStyleOption *option)
    {
        auto *menu = qobject_cast<const QMenu *>(widget);
        auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (!menu || !mi)
            return nullptr;
        const bool separator = mi->menuItemType == QStyleOptionMenuItem::Separator;
        const auto actions = menu->actions();
        for (QAction *a : actions) {
            // A prefix is compared because Qt appends a tab and the shortcut to the option's text:
            // the action "Copy" arrives as "Copy", a tab and "Ctrl+C".
            if (separator ? a->isSeparator() : (!a->isSeparator() && mi->text.startsWith(a->text())))
                return a;
        }
        return nullptr;
    }

    TMenuDrawItem m_draw;
    TMenuMeasureItem m_measure;
};

} // namespace

void SetOwnerDrawItems(QMenu *Menu, TMenuDrawItem OnDrawItem, TMenuMeasureItem OnMeasureItem)
{
    if (!Menu)
        return;
    auto *style = new TOwnerDrawMenuStyle(OnDrawItem, OnMeasureItem);
    // QWidget::setStyle does not take ownership, so the style is tied to the menu's lifetime here.
    style->setParent(Menu);
    Menu->setStyle(style);
    const auto actions = Menu->actions();
    // A style set on a widget does not reach its sub-menus. They get styles of their own, which is
    // why the handlers are copied here, not moved.
    for (QAction *a : actions)
        if (QMenu *sub = a->menu())
            SetOwnerDrawItems(sub, OnDrawItem, OnMeasureItem);
}

void SetPopupOwnerDraw(QMenu *Menu, TMenuDrawItem OnDrawItem, TMenuMeasureItem OnMeasureItem)
{
    if (!Menu)
        return;
    // KDE's accelerator manager adds hot keys unless told not to.
    Menu->setProperty("_kde_no_accelerator", true);
    SetOwnerDrawItems(Menu, std::move(OnDrawItem), std::move(OnMeasureItem));
}
