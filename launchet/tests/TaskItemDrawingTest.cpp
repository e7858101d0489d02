// The main window's own drawing of the group box and the task list, looked
// at in the pixels the window paints.

#include "launchet/LaunchetMain.h"
#include "launchet/LaunchetRun.h"
#include "launchet/TaskItemDrawing.h"
#include "testsupport/TestEnvironment.h"
#include "ui/StyleUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

using namespace launchet;

class TaskItemDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(env.path("conf"));
        run.IniName = env.path("conf/Launchet.ini");
        run.JobDir = env.path("jobs/");
        auto daily = std::make_unique<TTaskProperties>("Daily");
        daily->AddTask(env.writeFile("jobs/Docs.buj", ""), true);
        daily->AddTask(env.writeFile("jobs/Mail Data.buj", ""), false);
        run.Groups.Add(std::move(daily));
        run.Groups.Add(std::make_unique<TTaskProperties>("Weekly"));
        run.TaskIndex = 0;
        form = std::make_unique<TMainForm>(run);
        form->show();
        groups = form->findChild<QComboBox *>("cbTasks");
        tasks = form->findChild<QListWidget *>("lbTasks");
        ASSERT_TRUE(groups && tasks);
    }

    // The first column of Area (from the left) with a pixel other than Back:
    // where the text begins.
    static int FirstInk(const QImage &Image, const QRect &Area, const QColor &Back)
    {
        for (int x = Area.left(); x <= Area.right(); ++x)
            for (int y = Area.top(); y <= Area.bottom(); ++y)
                if (Image.pixelColor(x, y) != Back)
                    return x;
        return -1;
    }

    // The darkest pixel of Area: the core of the text's strokes.
    static QColor Darkest(const QImage &Image, const QRect &Area)
    {
        QColor darkest = Qt::white;
        for (int x = Area.left(); x <= Area.right(); ++x)
            for (int y = Area.top(); y <= Area.bottom(); ++y)
                if (Image.pixelColor(x, y).lightness() < darkest.lightness())
                    darkest = Image.pixelColor(x, y);
        return darkest;
    }

    static bool Near(const QColor &A, const QColor &B)
    {
        return qAbs(A.red() - B.red()) + qAbs(A.green() - B.green()) + qAbs(A.blue() - B.blue()) < 60;
    }

    // Item Row of the group box's list as its delegate paints it.
    QImage PaintGroupItem(int Row, QStyle::State State)
    {
        QImage image(200, 24, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        QStyleOptionViewItem option;
        option.initFrom(groups);
        option.rect = image.rect();
        option.state = State;
        option.font = groups->font();
        option.fontMetrics = groups->fontMetrics();
        QPainter painter(&image);
        groups->itemDelegate()->paint(&painter, option, groups->model()->index(Row, 0));
        return image;
    }

    testsupport::TestEnvironment env;
    TLaunchetRun run;
    std::unique_ptr<TMainForm> form;
    QComboBox *groups = nullptr;
    QListWidget *tasks = nullptr;
};

TEST_F(TaskItemDrawingTest, TaskListSelectionIsSkyBlueWithNavyTextFiveBehindTheCheckBox)
{
    ASSERT_EQ(tasks->currentRow(), 0);
    const QColor sky(166, 202, 240), navy(0, 0, 128);
    const QImage shot = tasks->viewport()->grab().toImage();
    const QRect selected = tasks->visualItemRect(tasks->item(0));
    const QRect other = tasks->visualItemRect(tasks->item(1));
    EXPECT_EQ(shot.pixelColor(selected.right() - 2, selected.center().y()), sky);
    EXPECT_EQ(shot.pixelColor(other.right() - 2, other.center().y()), tasks->palette().color(QPalette::Base));

    // The text, in navy, begins 5 pixels behind the check box, where the
    // style puts the box (and where a click ticks it).
    QStyleOptionViewItem option;
    option.initFrom(tasks->viewport());
    option.rect = selected;
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect check = tasks->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tasks);
    const QRect text(check.right() + 1, selected.top() + 1, selected.right() - check.right() - 4, selected.height() - 2);
    const int textStart = FirstInk(shot, text, sky);
    ASSERT_GE(textStart, 0) << "text in the selected row";
    EXPECT_GE(textStart, check.right() + 1 + TTaskItemDelegate::TextIndent);
    EXPECT_LE(textStart, check.right() + 1 + TTaskItemDelegate::TextIndent + 3) << "the first letter's own bearing";
    EXPECT_TRUE(Near(Darkest(shot, text), navy)) << Darkest(shot, text).name().toStdString();

    // Both rows keep their ticks as the list holds them.
    EXPECT_EQ(tasks->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(tasks->item(1)->checkState(), Qt::Unchecked);

    // Under the dark style the style's highlight colours.
    SetDarkMode(true);
    const auto light = qScopeGuard([] { SetDarkMode(false); });
    const QImage dark = tasks->viewport()->grab().toImage();
    EXPECT_EQ(dark.pixelColor(selected.right() - 2, selected.center().y()),
              QApplication::palette().color(QPalette::Highlight));
}

TEST_F(TaskItemDrawingTest, GroupItemsBeginWithABlankInTheStylesColours)
{
    const QPalette pal = groups->palette();
    const int blank = groups->fontMetrics().horizontalAdvance(QLatin1Char(' '));

    const QImage selected = PaintGroupItem(0, QStyle::State_Enabled | QStyle::State_Selected);
    EXPECT_EQ(selected.pixelColor(1, 1), pal.color(QPalette::Highlight));
    EXPECT_GE(FirstInk(selected, selected.rect(), pal.color(QPalette::Highlight)), blank) << "a blank before the name";

    const QImage normal = PaintGroupItem(1, QStyle::State_Enabled);
    EXPECT_EQ(normal.pixelColor(1, 1), pal.color(QPalette::Base));
    EXPECT_GE(FirstInk(normal, normal.rect(), pal.color(QPalette::Base)), blank);
    EXPECT_TRUE(Near(Darkest(normal, normal.rect()), pal.color(QPalette::Text)));

    // A disabled item (the whole box while a group runs) in the disabled
    // text colour.
    const QImage disabled = PaintGroupItem(1, QStyle::State_None);
    EXPECT_GE(FirstInk(disabled, disabled.rect(), pal.color(QPalette::Base)), blank);
    EXPECT_TRUE(Near(Darkest(disabled, disabled.rect()), pal.color(QPalette::Disabled, QPalette::Text)))
        << Darkest(disabled, disabled.rect()).name().toStdString();
}

} // namespace
