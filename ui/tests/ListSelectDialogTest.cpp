/*
 * Checks a popup list that reports the number given to the clicked item. One test covers the size
 * calculation by itself; the others fill the list, open it with ShowList and click into or beside
 * it. ShowList returns while the popup is open, so these tests need no queued answers and look at
 * the popup directly.
 */
#include "ui/ListSelectDialog.h"

#include "FormShots.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include "UiInput.h"
#include <gtest/gtest.h>

namespace {

TEST(ListSelectDialog, ClientSizeFollowsTheItems)
{
    struct Case
    {
        int textWidth, count, minWidth, aHeight;
        QSize size;
    };
    // A row is 17 high and the frame adds 6. The text width grows by 22, as in 65 + 22 = 87,
    // unless the text plus 11 is still below the minimum: 50 + 11 = 61 is below 76, so 76 is
    // taken.
    const Case cases[] = {
        {100, 3, 0, 0, {122, 57}},        // 3 x 17 + 6
        {100, 100, 0, 300, {122, 300}},   // AHeight smaller than 1700: taken
        {100, 3, 0, 600, {122, 57}},      // AHeight not smaller: the items decide
        {50, 3, 76, 0, {76, 57}},         // narrow items keep the minimum width
        {65, 3, 76, 0, {87, 57}},         // 65 + 11 is not below 76
    };
    for (const Case &c : cases)
        EXPECT_EQ(ListSelectClientSize(c.textWidth, c.count, c.minWidth, c.aHeight), c.size)
            << c.textWidth << " " << c.count << " " << c.aHeight;
}

QListWidget *List(TListSelectDialog &d)
{
    return d.findChild<QListWidget *>(QStringLiteral("lbSelect"));
}

TEST(ListSelectDialog, ReportsTheNumberOfTheClickedItem)
{
    TListSelectDialog d;
    // Without this the items would move and the positions checked below would not follow the order
    // of adding.
    d.SetSorted(false);
    d.AddItem(QStringLiteral("Western - (1252)"), 1252);
    d.AddItem(QStringLiteral("DOS - (850)"), 850);
    d.Add(QStringLiteral("by position"));
    d.AddList({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("> "));
    EXPECT_EQ(d.Count(), 5);
    EXPECT_EQ(d.GetItem(4), QStringLiteral("> b"));
    // Items added without a number get their position as their number, also when they come from a
    // list; the prefix is put in front of their text.
    EXPECT_EQ(d.ItemNumber(2), 2);
    EXPECT_EQ(d.ItemNumber(4), 4);

    QList<int> chosen;
    d.SetOnSelect([&](int n) { chosen << n; });
    d.ShowList(QPoint(100, 100), 0);
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(d.height(), 5 * d.RowHeight() + 6);
    QListWidget *list = List(d);
    // The second row was added with the number 850, and that is what the handler must get, not the
    // position 1.
    const QRect r = list->visualItemRect(list->item(1));
    uiinput::Click(list->viewport(), r.center());
    EXPECT_EQ(chosen, QList<int>{850});
    EXPECT_FALSE(d.isVisible());
}

TEST(ListSelectDialog, AssignSelectsAndSortsAndEmptyListShowsNothing)
{
    TListSelectDialog d;
    // Nothing was added yet, so the call returns without opening an empty popup.
    d.ShowList(QPoint(0, 0), 0);
    EXPECT_FALSE(d.isVisible());

    // The last argument picks "zeta" by its place in the list as given. Sorting moves it to
    // position 1, but the selection and its number 26 go with it.
    d.Assign({QStringLiteral("zeta"), QStringLiteral("alpha")}, {26, 1}, 0);
    EXPECT_TRUE(d.Sorted());
    EXPECT_EQ(d.GetItem(0), QStringLiteral("alpha"));
    EXPECT_EQ(List(d)->currentItem()->text(), QStringLiteral("zeta"));
    EXPECT_EQ(d.ItemNumber(1), 26);
}

TEST(ListSelectDialog, ClickingElsewhereClosesWithoutReport)
{
    TListSelectDialog d;
    d.SetMinWidth(200);
    for (int i = 0; i < 100; ++i)
        d.AddItem(QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')), i);
    bool reported = false;
    d.SetOnSelect([&](int) { reported = true; });
    d.ShowList(QPoint(50, 50), 300);
    ASSERT_TRUE(d.isVisible());
    // 100 rows need far more than 300, so the height is cut to the limit and the rest is reached
    // by scrolling. The width comes from the minimum, which is wider than the short texts need.
    EXPECT_EQ(d.height(), 300);
    EXPECT_EQ(d.width(), 200);
    EXPECT_TRUE(List(d)->verticalScrollBar()->maximum() > 0);
    // The point lies 40 pixels beyond the lower right corner, yet the event is sent to the popup,
    // as it would be while the popup holds the mouse.
    uiinput::Click(&d, QPoint(d.width() + 40, d.height() + 40));
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(reported);
}

TEST(ListSelectDialog, ScreenshotsInBothStyles)
{
    formshots::CheckShots(QStringLiteral("listselect"), [] {
        TListSelectDialog d;
        for (const char *s : {"UTF-8 - (65001)", "Western European - (1252)", "DOS Latin 1 - (850)",
                              "OEM United States - (437)"})
            d.Add(QString::fromLatin1(s));
        d.Assign({QStringLiteral("UTF-8 - (65001)"), QStringLiteral("Western European - (1252)"),
                  QStringLiteral("DOS Latin 1 - (850)"), QStringLiteral("OEM United States - (437)")},
                 {65001, 1252, 850, 437}, 1);
        d.ShowList(QPoint(10, 10), 0);
        // The picture is taken before the close, while the popup is still laid out on the screen.
        const QImage img = d.grab().toImage();
        d.close();
        return img;
    }, 4);
}

} // namespace
