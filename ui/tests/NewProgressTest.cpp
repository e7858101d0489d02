#include "ui/NewProgress.h"

#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QRect BarRect(TNewProgressBarStyle style, int w, int h, int inset, int pos, int min, int max, int barWidth,
              int offset = 0, bool forward = true)
{
    return NewProgressBarRect(style, w, h, inset, pos, min, max, barWidth, offset, forward);
}

// Paints the control, so that the state its paint routine keeps is current.
void Paint(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    w.render(&img);
}

} // namespace

TEST(NewProgressBar, NormalBarShares)
{
    struct Case
    {
        int w, h, inset, pos, min, max;
        int left, right;   // right exclusive; left == right: no bar
    };
    const Case cases[] = {
        {104, 11, 2, 50, 0, 100, 2, 52},     // half of the inner 100 pixels
        {104, 11, 2, 0, 0, 100, 2, 2},       // nothing at the start
        {104, 11, 2, 100, 0, 100, 2, 102},   // full
        {104, 11, 2, 150, 0, 100, 2, 102},   // past the end: still full, not beyond the frame
        {104, 11, 2, -20, 0, 100, 2, 2},     // before the start: empty
        {104, 11, 2, 7, 7, 7, 2, 2},         // Min = Max: no bar, no division by zero
        {104, 11, 2, 15, 10, 20, 2, 52},     // a range that does not start at 0
    };
    for (const Case &c : cases) {
        const QRect r = BarRect(npsNormal, c.w, c.h, c.inset, c.pos, c.min, c.max, 10);
        if (c.left == c.right) {
            EXPECT_TRUE(r.isEmpty()) << c.pos << " " << c.min << " " << c.max;
            continue;
        }
        EXPECT_EQ(r.left(), c.left) << c.pos;
        EXPECT_EQ(r.left() + r.width(), c.right) << c.pos;
    }
    // An 11-pixel bar with border 1 (and the 1-pixel frame) fills rows 2 to 9.
    const int a = ProgressInset(1, 1, 11);
    EXPECT_EQ(a, 2);
    const QRect r = BarRect(npsNormal, 151, 11, a, 100, 0, 100, 10);
    EXPECT_EQ(r.top(), 2);
    EXPECT_EQ(r.top() + r.height(), 9);
    // A border deeper than half the height stays inside.
    EXPECT_EQ(ProgressInset(8, 1, 11), 4);
}

TEST(NewProgressBar, AnimatedBlocksWrapAndTurn)
{
    // Back and forth: the block turns when the offset reaches its end.
    int offset = 5;
    bool forward = true;
    QRect r = NewProgressBarRect(npsReverse, 100, 11, 2, 0, 0, 100, 20, offset, forward);
    EXPECT_EQ(r.left(), 7);
    EXPECT_EQ(r.width(), 20);
    offset = 78;   // = 100 - 20 - 2
    r = NewProgressBarRect(npsReverse, 100, 11, 2, 0, 0, 100, 20, offset, forward);
    EXPECT_EQ(offset, 0);
    EXPECT_FALSE(forward);
    EXPECT_EQ(r.left(), 100 - 20 - 2);
    // Across: the block enters at the left, is cut at the right and starts again.
    offset = 5;
    r = NewProgressBarRect(npsContinuous, 100, 11, 2, 0, 0, 100, 50, offset, forward);
    EXPECT_EQ(r.left(), 2);
    EXPECT_EQ(r.left() + r.width(), 5);
    offset = 120;
    r = NewProgressBarRect(npsContinuous, 100, 11, 2, 0, 0, 100, 50, offset, forward);
    EXPECT_EQ(r.left(), 70);
    EXPECT_EQ(r.left() + r.width(), 98);
    offset = 145;   // = 100 + 50 - 5
    NewProgressBarRect(npsContinuous, 100, 11, 2, 0, 0, 100, 50, offset, forward);
    EXPECT_EQ(offset, 5);
}

TEST(NewProgressBar, StripesWrapAtTwiceTheHeight)
{
    int current = 28;
    const QList<QPolygon> stripes = ProgressStripes(150, 14, current);
    EXPECT_EQ(current, 0);
    ASSERT_EQ(stripes.size(), 6);   // x = 0, 28, ..., 140 (<= 164)
    EXPECT_EQ(stripes[1], QPolygon({QPoint(14, 1), QPoint(28, 1), QPoint(14, 13), QPoint(0, 13)}));
}

TEST(NewProgressBar, NudgeStepsOnceTheCallsExceedTheInterval)
{
    TCustomProgress p;
    int steps = 0;
    QObject::connect(&p, &TCustomProgress::OnIncrement, [&] { ++steps; });
    p.Nudge();   // not in psNudge: nothing
    EXPECT_EQ(p.NudgeCount(), 0);
    p.SetProgressStatus(psNudge);
    EXPECT_FALSE(p.ProgressTimer()->isActive());
    ASSERT_EQ(p.ProgressInterval(), 10);
    for (int i = 1; i <= 10; ++i)
        p.Nudge();
    EXPECT_EQ(p.ProgressCurrent(), 0);
    p.Nudge();   // the eleventh call
    EXPECT_EQ(p.ProgressCurrent(), 2);
    EXPECT_EQ(p.NudgeCount(), 0);
    EXPECT_EQ(steps, 1);
    for (int i = 0; i < 22; ++i)
        p.Nudge();
    EXPECT_EQ(p.ProgressCurrent(), 6);
    // Entering psNudge again starts the count afresh.
    for (int i = 0; i < 5; ++i)
        p.Nudge();
    p.Stop();
    p.SetProgressStatus(psNudge);
    EXPECT_EQ(p.NudgeCount(), 0);
}

TEST(NewProgressBar, StatusDrivesTheTimer)
{
    TNewProgressBar bar;
    EXPECT_EQ(bar.ProgressStatus(), psOff);
    EXPECT_EQ(bar.BarColor(), 0xA07000u);
    EXPECT_EQ(bar.BackColor(), clBtnFace);
    bar.Start();
    EXPECT_TRUE(bar.ProgressTimer()->isActive());
    bar.Pause(true);
    EXPECT_FALSE(bar.ProgressTimer()->isActive());
    EXPECT_EQ(bar.ProgressStatus(), psOn);
    bar.Pause(false);
    EXPECT_TRUE(bar.ProgressTimer()->isActive());
    bar.Stop();
    bar.Pause(false);   // a stopped bar does not start by resuming
    EXPECT_FALSE(bar.ProgressTimer()->isActive());
    // The animated styles run; the normal one stops and returns to 0.
    bar.SetPosition(40);
    bar.SetBarWidth(50);
    bar.SetStyle(npsContinuous);
    EXPECT_EQ(bar.ProgressStatus(), psOn);
    EXPECT_EQ(bar.ProgressCurrent(), 5);
    bar.SetInterval(25);
    EXPECT_EQ(bar.ProgressTimer()->interval(), 25);
    bar.SetStyle(npsNormal);
    EXPECT_EQ(bar.ProgressStatus(), psOff);
    EXPECT_EQ(bar.Position(), 0);
}

TEST(NewProgressBar, PaintsNoBarForAnEmptyRangeAndAFullOneBeyondIt)
{
    TNewProgressBar bar;
    bar.resize(151, 11);
    bar.SetMin(5);
    bar.SetMax(5);
    bar.SetPosition(5);
    Paint(bar);
    EXPECT_TRUE(bar.LastBarRect().isEmpty());
    bar.SetMax(100);
    bar.SetMin(0);
    bar.SetPosition(150);
    Paint(bar);
    EXPECT_EQ(bar.LastBarRect(), QRect(2, 2, 147, 7));
}
