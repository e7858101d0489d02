/*
 * Draws two animated progress controls. A timer tick, or enough Nudge calls, leads to
 * IncrementStep, which only adds to FProgressCurrent and asks for a repaint. The paint handlers
 * hand that offset by reference to the geometry routines, which wrap it, so the animation's limits
 * are applied while painting. TNewProgressBar reuses the same offset and timer for its moving
 * block, and in npsNormal draws from its position instead.
 */
#include "ui/NewProgress.h"

#include "ui/FormUtils.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>

QList<QPolygon> ProgressStripes(int Width, int Height, int &Current)
{
    QList<QPolygon> stripes;
    // Also guards the loop below, whose step of 2 x Height would be zero and never end.
    if (Height <= 0)
        return stripes;
    // The stripes repeat every 2 x Height, so a shift by that much looks like no shift and the
    // return to 0 is seamless. Height 14 with steps of 2 runs from 0 to 26, then starts again.
    if (Current >= 2 * Height)
        Current = 0;
    const int h = Height;
    for (int x = 0; x <= Width + h; x += 2 * h) {
        const int xs = x + Current;
        // A slanted stripe, as wide as the gap beside it. For h = 14 and xs = 32 the top edge runs
        // from 18 to 32 and the bottom edge from 4 to 18.
        stripes.append(QPolygon({QPoint(xs - h, 1), QPoint(xs, 1), QPoint(xs - h, h - 1), QPoint(xs - 2 * h, h - 1)}));
    }
    return stripes;
}

int ProgressInset(int Border, int PenWidth, int Height)
{
    // Border 1 and pen 1 give 2. At height 11 that stays, as half the height is 5; at height 3
    // half is 1, so the inset drops to 0.
    int a = Border + PenWidth;
    if (Height / 2 < a)
        a = Height / 2 - 1;
    return a;
}

namespace {

QRect Span(int Left, int Right, int Top, int Bottom)
{
    if (Right <= Left || Bottom <= Top)
        return QRect();
    // Right and Bottom are exclusive. Building from a size keeps them so; QRect's two-point form
    // would include the second point.
    return QRect(QPoint(Left, Top), QSize(Right - Left, Bottom - Top));
}

} // namespace

QRect NewProgressBarRect(TNewProgressBarStyle Style, int Width, int Height, int Inset, int Position, int Min,
                         int Max, int BarWidth, int &Offset, bool &Forward)
{
    const int a = Inset;
    const int top = a;
    const int bottom = Height - a;
    switch (Style) {
    case npsNormal: {
        // Min = Max has no share to show (and would divide by zero).
        if (Max == Min)
            return QRect();
        // Min may be above Max, but std::clamp needs ordered bounds. In that case both differences
        // below are negative and the share is still positive.
        const int lo = std::min(Min, Max), hi = std::max(Min, Max);
        const int pos = std::clamp(Position, lo, hi);
        // Width 104, inset 2 and range 0 to 100 leave 100 inner columns; position 30 ends the bar
        // at column 32.
        const int right = a + MulDiv(pos - Min, Width - 2 * a, Max - Min);
        return Span(a, right, top, bottom);
    }
    case npsReverse: {
        // At the end of a run the offset restarts and is then measured from the other side. Width
        // 151, block 50, inset 2: the limit is 99, so offset 100 becomes 0 and the block, last at
        // 100, heads back from 99.
        if (Offset >= Width - BarWidth - 2) {
            Offset = 0;
            Forward = !Forward;
        }
        const int left = Forward ? a + Offset : Width - BarWidth - a - Offset;
        return Span(left, left + BarWidth, top, bottom);
    }
    case npsContinuous: {
        // Offset is the block's right edge, cut off at both ends of the bar. Width 151, block 50,
        // inset 2: offset 5 shows columns 2 to 5, offset 80 shows 30 to 80, offset 170 shows 120
        // to 149, and 196 wraps to 5. A tenth of the block is thus the least offset.
        if (Offset >= Width + BarWidth - BarWidth / 10)
            Offset = BarWidth / 10;
        int left = Offset - BarWidth;
        if (left <= 1)
            left = a;
        return Span(left, std::min(Offset, Width - a), top, bottom);
    }
    }
    return QRect();
}

// ---- TCustomProgress -------------------------------------------------------------------

TCustomProgress::TCustomProgress(QWidget *parent) : QWidget(parent), FProgressTimer(new QTimer(this))
{
    FProgressTimer->setInterval(FProgressInterval);
    // The timer is connected but not started, matching the initial status psOff. It is a child of
    // the control and is freed with it.
    connect(FProgressTimer, &QTimer::timeout, this, &TCustomProgress::IncrementStep);
    resize(150, 14);
}

TCustomProgress::~TCustomProgress() = default;

QSize TCustomProgress::sizeHint() const
{
    return QSize(150, 14);
}

void TCustomProgress::Start()
{
    SetProgressStatus(psOn);
}

void TCustomProgress::Stop()
{
    SetProgressStatus(psOff);
}

void TCustomProgress::SetProgressStatus(TProgressStatus Status)
{
    // Pause leaves the status at psOn, so Start on a paused control returns here; Pause(false) is
    // what starts the timer again.
    if (Status == FProgressStatus)
        return;
    FProgressStatus = Status;
    if (Status == psOn)
        FProgressTimer->start();
    else
        FProgressTimer->stop();
    if (Status == psNudge)
        NudgeCounter = 0;
    update();
}

void TCustomProgress::Pause(bool Paused)
{
    if (Paused)
        FProgressTimer->stop();
    else if (FProgressStatus == psOn)
        FProgressTimer->start();
}

void TCustomProgress::Nudge()
{
    if (FProgressStatus != psNudge)
        return;
    // With an interval of 10 the eleventh call makes the step; with 0 each call does.
    if (++NudgeCounter > FProgressInterval) {
        IncrementStep();
        NudgeCounter = 0;
    }
}

void TCustomProgress::IncrementStep()
{
    // Not wrapped here: handlers of OnIncrement may see a value past the limit, and it keeps
    // growing until the next paint.
    FProgressCurrent += FIncr;
    emit OnIncrement();
    update();
}

void TCustomProgress::SetInterval(int Interval)
{
    if (Interval == FProgressInterval)
        return;
    FProgressInterval = Interval;
    // The timer gets no negative interval, while the field keeps the value as given.
    FProgressTimer->setInterval(std::max(0, Interval));
    update();
}

void TCustomProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(GetStyledSysColor(FProgressBackColor)));
    const QColor fore = ColorToQColor(GetStyledSysColor(FProgressForeColor));
    p.setPen(fore);
    p.setBrush(fore);
    for (const QPolygon &stripe : ProgressStripes(width(), height(), FProgressCurrent))
        p.drawPolygon(stripe);
}

// ---- TNewProgressBar -------------------------------------------------------------------

TNewProgressBar::TNewProgressBar(QWidget *parent) : TCustomProgress(parent)
{
    resize(151, 11);
    FProgressForeColor = 0xA07000;
    FProgressBackColor = clBtnFace;
    // Runs after the colours are set; with the initial style npsNormal it leaves the timer off.
    Reset();
}

TNewProgressBar::~TNewProgressBar() = default;

QSize TNewProgressBar::sizeHint() const
{
    return QSize(151, 11);
}

void TNewProgressBar::Reset()
{
    if (FStyle == npsNormal) {
        FPos = 0;
        SetProgressStatus(psOff);
    } else {
        SetProgressStatus(psOn);
        if (FStyle == npsReverse) {
            FProgressCurrent = 0;
            FBarFwd = true;
        } else {
            // The same value the wrap in NewProgressBarRect returns to, so the first run looks
            // like the later ones.
            FProgressCurrent = FBarWidth / 10;
        }
    }
    update();
}

void TNewProgressBar::SetInterval(int Interval)
{
    // The base method is protected; this one makes it public, as the Interval property's setter.
    TCustomProgress::SetInterval(Interval);
}

void TNewProgressBar::SetStyle(TNewProgressBarStyle Style)
{
    FStyle = Style;
    // For npsNormal this also clears the position, so a caller must set Position after the style.
    Reset();
}

void TNewProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    TColor back = FProgressBackColor;
    TColor bar = FProgressForeColor;
    if (!IsSystemStyle()) {
        back = GetStyledColor(scPanel, FProgressBackColor);
        bar = GetStyledColor(scComboBox, FProgressForeColor);
        // A bar hardly set off from its background takes the style's own bar colour.
        if (ColorDistance(back, bar) < 50)
            bar = GetStyledSysColor(FProgressForeColor);
    }
    // Comes last and replaces the background chosen above. Nothing shows through: the bar is
    // filled with the window colour of its parent, or its own without a parent.
    if (FTrans) {
        const QWidget *owner = parentWidget() ? parentWidget() : this;
        back = GetStyledSysColor(QColorToColor(owner->palette().color(QPalette::Window)));
    }
    const int penWidth = 1;
    p.setPen(QPen(palette().color(QPalette::Dark), penWidth));
    p.setBrush(ColorToQColor(back));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Redraws the right and bottom edges in the light colour over the dark frame, for a sunken
    // look.
    if (!FFlat) {
        p.setPen(QPen(palette().color(QPalette::Light), penWidth));
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        p.drawLine(width() - 1, height() - 1, 0, height() - 1);
    }
    const int a = ProgressInset(FBorder, penWidth, height());
    // Offset and direction go in by reference, so this paint may wrap the one and turn the other.
    // The result is kept for LastBarRect.
    m_lastBar = NewProgressBarRect(FStyle, width(), height(), a, FPos, FMin, FMax, FBarWidth, FProgressCurrent,
                                   FBarFwd);
    if (!m_lastBar.isEmpty())
        p.fillRect(m_lastBar, ColorToQColor(bar));
}
