/*
 * Builds a menu with a submenu, installs measuring and drawing handlers with SetPopupOwnerDraw,
 * and checks that sizes and painting go through them at both levels.
 */
#include "ui/MenuUtils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSet>

namespace {

TEST(OwnerDrawMenu, EveryItemAtEveryDepthUsesTheHandlers)
{
    QMenu menu;
    QAction *edit = menu.addAction("Edit list ...");
    menu.addSeparator();
    QMenu *sub = menu.addMenu("More");
    QAction *deep = sub->addAction("Deep item");

    // The handlers fill these sets by reference.
    QSet<QAction *> drawn;
    QSet<QAction *> measured;
    SetPopupOwnerDraw(
        &menu,
        [&](QAction *item, QPainter &, const QRect &, bool) { drawn.insert(item); },
        [&](QAction *item, int &w, int &h) {
            measured.insert(item);
            w = 150;
            h = item->isSeparator() ? 5 : 40;
        });
    EXPECT_TRUE(menu.property("_kde_no_accelerator").toBool());

    // Two items of 40 ("Edit list ..." and "More"), a separator of 5, plus the menu's frame.
    const QSize size = menu.sizeHint();
    // The items need 2 * 40 + 5 = 85 pixels; the frame may add less than 30.
    EXPECT_GE(size.height(), 2 * 40 + 5);
    EXPECT_LT(size.height(), 2 * 40 + 5 + 30);
    EXPECT_TRUE(measured.contains(edit));

    menu.resize(size);
    // grab() paints without showing the menu. The submenu is a widget of its own and needs its own
    // grab.
    menu.grab();
    sub->resize(sub->sizeHint());
    sub->grab();
    EXPECT_TRUE(drawn.contains(edit));
    EXPECT_TRUE(drawn.contains(deep));
    EXPECT_TRUE(measured.contains(deep));
    EXPECT_GE(sub->sizeHint().height(), 40);
}

} // namespace
