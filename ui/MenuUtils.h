#pragma once
// Owner-drawn popup menus: one pair of drawing and measuring handlers for
// every item of a menu, at every depth, so that a form draws its menu items
// itself (the folder browser's context menu, the history combos' menus).

#include <QRect>
#include <functional>

class QAction;
class QMenu;
class QPainter;

// Draws Item into Rect; Selected when it is the highlighted item.
using TMenuDrawItem = std::function<void(QAction *Item, QPainter &Canvas, const QRect &Rect,
                                         bool Selected)>;
// Width and Height come in as Qt measured them; the handler may change them.
using TMenuMeasureItem = std::function<void(QAction *Item, int &Width, int &Height)>;

// Every item of Menu and of its sub-menus, at every depth, is drawn and
// measured by the two handlers.
void SetOwnerDrawItems(QMenu *Menu, TMenuDrawItem OnDrawItem, TMenuMeasureItem OnMeasureItem);
// The same for a popup menu; its captions keep their own accelerators and
// none are added (the desktop's automatic accelerators are switched off).
void SetPopupOwnerDraw(QMenu *Menu, TMenuDrawItem OnDrawItem, TMenuMeasureItem OnMeasureItem);
