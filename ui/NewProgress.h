#pragma once
// Two small controls that show activity and progress:
//   TCustomProgress  an activity indicator: diagonal stripes that move to
//                    the right on a timer (or each time a caller nudges it)
//                    while work of unknown length runs;
//   TNewProgressBar  a flat progress bar: a normal bar between Min and Max,
//                    or a block that moves back and forth (npsReverse) or
//                    runs across the bar (npsContinuous).
// Both draw in the colours of the active light or dark style. Colours are
// TColor values (0x00BBGGRR or system colours, ui/StyleUtils.h).
//
// The geometry is computed by the pure routines below, so that it can be
// checked without painting.

#include "ui/StyleUtils.h"

#include <QList>
#include <QPolygon>
#include <QRect>
#include <QWidget>

class QTimer;

enum TProgressStatus { psOn, psOff, psNudge };
enum TNewProgressBarStyle { npsNormal, npsReverse, npsContinuous };

// ---- pure geometry -----------------------------------------------------------------

// The stripes of the activity indicator for a Width x Height control at
// the animation offset Current, which returns to 0 once it has reached
// 2 x Height (Current is updated).
QList<QPolygon> ProgressStripes(int Width, int Height, int &Current);

// The inset of the bar: Border + the pen width, but below half the height.
int ProgressInset(int Border, int PenWidth, int Height);

// What a TNewProgressBar fills, for a Width x Height bar with Inset:
// rows Inset to Height - Inset (exclusive); npsNormal from Inset over the
// share (Position - Min) / (Max - Min) of the inner width, with Position
// kept between Min and Max (a bar past its end shows full) and no bar at
// all when Min = Max; npsReverse and npsContinuous at the animation Offset,
// which wraps (and turns Forward for npsReverse) as the bar paints. An
// empty rectangle: nothing to fill.
QRect NewProgressBarRect(TNewProgressBarStyle Style, int Width, int Height, int Inset, int Position, int Min,
                         int Max, int BarWidth, int &Offset, bool &Forward);

// ---- controls ------------------------------------------------------------------------

class TCustomProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TCustomProgress(QWidget *parent = nullptr);
    ~TCustomProgress() override;

    // Start: psOn (the timer runs); Stop: psOff.
    void Start();
    void Stop();
    TProgressStatus ProgressStatus() const { return FProgressStatus; }
    // The timer runs exactly in psOn; entering psNudge clears NudgeCounter.
    void SetProgressStatus(TProgressStatus Status);
    // Stops the timer, or lets it run again, without changing the status.
    void Pause(bool Paused);
    // In psNudge: one more call; when the calls exceed the interval, one
    // step is made (the interval counts calls here, not milliseconds).
    void Nudge();

    int ProgressCurrent() const { return FProgressCurrent; }
    int NudgeCount() const { return NudgeCounter; }
    int ProgressInterval() const { return FProgressInterval; }
    QTimer *ProgressTimer() const { return FProgressTimer; }
    TColor ProgressForeColor() const { return FProgressForeColor; }
    TColor ProgressBackColor() const { return FProgressBackColor; }

    QSize sizeHint() const override;

signals:
    // After each step of the animation.
    void OnIncrement();

protected:
    // One step: the offset moves by the increment, OnIncrement, repaint.
    void IncrementStep();
    void SetInterval(int Interval);
    void paintEvent(QPaintEvent *event) override;

    TProgressStatus FProgressStatus = psOff;
    QTimer *FProgressTimer;
    TColor FProgressForeColor = 0xFF0000;
    TColor FProgressBackColor = 255;
    int FProgressInterval = 10;
    int FProgressCurrent = 0;
    int FIncr = 2;
    int NudgeCounter = 0;
};

class TNewProgressBar : public TCustomProgress
{
    Q_OBJECT
    Q_PROPERTY(uint BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(uint BarColor READ BarColor WRITE SetBarColor)
    Q_PROPERTY(int BarWidth READ BarWidth WRITE SetBarWidth)
    Q_PROPERTY(int Border READ Border WRITE SetBorder)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Style READ StyleValue WRITE SetStyleValue)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
public:
    explicit TNewProgressBar(QWidget *parent = nullptr);
    ~TNewProgressBar() override;

    // npsNormal: position 0, psOff; the animated styles: psOn, the block
    // back at its start.
    void Reset();

    TColor BackColor() const { return FProgressBackColor; }
    void SetBackColor(uint Color) { Set(FProgressBackColor, TColor(Color)); }
    TColor BarColor() const { return FProgressForeColor; }
    void SetBarColor(uint Color) { Set(FProgressForeColor, TColor(Color)); }
    int BarWidth() const { return FBarWidth; }
    void SetBarWidth(int Width) { Set(FBarWidth, Width); }
    int Border() const { return FBorder; }
    void SetBorder(int Border) { Set(FBorder, Border); }
    bool Flat() const { return FFlat; }
    void SetFlat(bool Flat) { Set(FFlat, Flat); }
    int Increment() const { return FIncr; }
    void SetIncrement(int Incr) { Set(FIncr, Incr); }
    int Interval() const { return FProgressInterval; }
    void SetInterval(int Interval);
    int Max() const { return FMax; }
    void SetMax(int Max) { Set(FMax, Max); }
    int Min() const { return FMin; }
    void SetMin(int Min) { Set(FMin, Min); }
    int Position() const { return FPos; }
    void SetPosition(int Pos) { Set(FPos, Pos); }
    TNewProgressBarStyle Style() const { return FStyle; }
    // Always resets the bar, so a new run starts its animation afresh.
    void SetStyle(TNewProgressBarStyle Style);
    int StyleValue() const { return FStyle; }
    void SetStyleValue(int Style) { SetStyle(TNewProgressBarStyle(qBound(0, Style, 2))); }
    bool Transparent() const { return FTrans; }
    void SetTransparent(bool Trans) { Set(FTrans, Trans); }

    // The rectangle the last paint filled (empty: none).
    QRect LastBarRect() const { return m_lastBar; }
    bool BarForward() const { return FBarFwd; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    template <class T>
    void Set(T &field, T value)
    {
        if (field != value) {
            field = value;
            update();
        }
    }

    int FBarWidth = 50;
    int FBorder = 1;
    int FPos = 0;
    int FMin = 0;
    int FMax = 100;
    bool FBarFwd = true;
    bool FFlat = true;
    bool FTrans = true;
    TNewProgressBarStyle FStyle = npsNormal;
    QRect m_lastBar;
};
