#pragma once
// Plain routines every form uses: where a dialog opens and how it stays in
// the work area of its monitor, DPI scaling of pixel values, measuring
// texts, the screen corners of a control (the opening points callers pass
// to dialogs), tab stops for screen readers, the list of code pages, and
// logging off and shutting down.
//
// Coordinates are Qt's device-independent pixels. Qt already scales them
// for each monitor's DPI, so the DPI a form works with is the logical DPI
// Qt leaves on top of that (96 unless Qt rounds its own scale factor
// away); the formulas here take the DPI explicitly so they can be checked
// for any monitor, and the form overloads never scale a second time.

#include "foundation/ExtSysUtils.h"   // TryFormat: the suite's one formatting routine

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <climits>
#include <cstdint>

class QFont;
class QFontMetrics;
class QScreen;
class QWidget;

// Opening points of dialogs.
// DefaultPos: centred over the main window; CenterPos: centred on the screen.
inline constexpr QPoint DefaultPos{-1, -1};
inline constexpr QPoint CenterPos{-1, 0};
// A coordinate that keeps the form's own Left or Top. Monitors left of or
// above the primary one have negative coordinates, so "keep" must lie
// outside the coordinate space rather than be any negative number.
inline constexpr int KeepCoord = INT_MIN;

// Margins kept from the work area's edges, in pixels at 96 DPI.
inline constexpr int WorkAreaMarginLeft = 20;
inline constexpr int WorkAreaMarginRight = 20;
inline constexpr int WorkAreaMarginTop = 20;
inline constexpr int WorkAreaMarginBottom = 30;

// ---- pure placement and scaling -------------------------------------------

// A * B / C rounded half away from zero, computed in 64 bits; -1 when C is 0
// or the result does not fit.
int MulDiv(int A, int B, int C);

// Value x Dpi / 96, and Value x ToDpi / FromDpi.
int ScaleForDpiValue(int Value, int Dpi);
int RescaleDpiValue(int Value, int FromDpi, int ToDpi);

// Moves a W x H rectangle at (X, Y) into WorkArea, keeping the margins
// (scaled for Dpi): right edge first, then left, bottom, top, so a
// rectangle larger than the work area ends at the left or top margin.
QPoint AdjustToWorkAreaIn(QPoint pos, QSize size, const QRect &workArea, int Dpi);

// The index in Areas of the monitor that contains Point, else of the one
// nearest to it; -1 for an empty list.
int NearestAreaIndex(const QPoint &point, const QList<QRect> &areas);

// Where a form of FrameSize whose frame now lies at Current opens for an
// opening point APos that is neither DefaultPos nor CenterPos: APos's
// coordinates (KeepCoord keeps Current's), moved up by the form's height
// when Above, then kept inside WorkArea.
QPoint FormPositionAt(const QPoint &APos, bool Above, const QPoint &current, QSize frameSize,
                      const QRect &workArea, int Dpi);

// ---- monitors ---------------------------------------------------------------

// The logical DPI a form lays itself out for on that screen (96 without one).
int ScreenPixelsPerInch(const QScreen *screen);
int FormPixelsPerInch(const QWidget *form);
// The screen whose area holds Point, else the nearest one.
QScreen *ScreenNearest(const QPoint &point);
// The application's main window: the one set by SetMainForm, else the
// first visible top-level main window.
QWidget *MainForm();
void SetMainForm(QWidget *form);

// ---- placement ------------------------------------------------------------------

// DefaultPos: centred over the main window (on the screen without one);
// CenterPos: centred on the form's monitor; any other point: its top-left
// corner (KeepCoord keeps a coordinate), above the point when Above,
// kept inside the work area.
void SetFormPosition(QWidget *form, const QPoint &APos, bool Above = false);
// Moves a W x H rectangle at (X, Y) into the work area of the monitor
// nearest to (X, Y).
void AdjustToWorkArea(int &X, int &Y, int W, int H);
// Keeps the form's frame inside the work area of its monitor.
void FitToMonitor(QWidget *form);
// ClientWidth := Control's right edge + Margin.
void FitClientWidth(QWidget *form, const QWidget *control, int Margin);

// ---- DPI ------------------------------------------------------------------------

int ScaleForDpi(int Value, const QWidget *form);
int ScaleForMonitor(int Value, const QScreen *monitor);
int RescaleForDpi(int Value, int FromDpi, const QWidget *form);
// Owner-drawn combo boxes keep their item height in the integer property
// "ItemHeight"; every such combo box below Control gets it rescaled from
// OldDpi to NewDpi (nothing when the two are equal).
void ScaleComboItemHeights(QWidget *control, int OldDpi, int NewDpi);

// ---- text measurement (lines separated by CR LF or LF) ---------------------------

int GetTextWidth(const QString &Text, const QFont &font);
int MaxTextWidth(const QString &Text, const QFontMetrics &metrics);
int MaxTextWidth(const QString &Text, const QFont &font);
int MaxListWidth(const QStringList &Strings, const QFont &font);
// 1 + the number of line breaks (CR LF or LF) in Text.
int GetLineCount(const QString &Text);
// The lines of Text, split at CR LF and at LF.
QStringList SplitTextLines(const QString &Text);
// The height of one line of text in a font (what a label needs per line).
int TextLineHeight(const QFontMetrics &metrics);
// Width of the widest line, lines x the line height of the font.
QSize GetTextSize(const QString &Text, const QFont &font);

// ---- screen corners of a control (plus an offset) ---------------------------------

QPoint CursorPos(const QPoint &Offset = QPoint());
QPoint TopLeftPos(const QWidget *control, const QPoint &Offset = QPoint());
QPoint BottomLeftPos(const QWidget *control, const QPoint &Offset = QPoint());
QPoint BottomLeftPos(const QWidget *control, int DX, int DY);
QPoint TopRightPos(const QWidget *control, const QPoint &Offset = QPoint());
QPoint BottomRightPos(const QWidget *control, const QPoint &Offset = QPoint());

// ---- accessibility --------------------------------------------------------------

// Labels and read-only edits below Control become reachable by Tab when
// Enable (for screen readers), and are skipped again when not.
void SetReadOnlyTabStops(QWidget *control, bool Enable);

// ---- code pages -----------------------------------------------------------------

struct TCodePageItem
{
    QString Text;          // "<name> - (<number>)", or " " + First
    uint32_t CodePage = 0; // 0 for First
};

// The code pages the system can convert (iconv), sorted by text, each as
// "<name> - (<number>)"; with First not empty, " " + First (code page 0)
// sorts to the top. False (List unchanged) when none can be found.
bool GetCodePageList(QList<TCodePageItem> &List, const QString &First = QString());
// The name of a code page from its system description ("1252  (ANSI -
// Latin I)" gives "ANSI - Latin I"): first word dropped, blanks, ")" at
// the end and "(" at the start trimmed.
QString CodePageNameFromInfo(const QString &Info);

// ---- logging off and shutting down ----------------------------------------------

// Flags of ExitWindowsSession.
inline constexpr uint32_t EWX_LOGOFF = 0;
inline constexpr uint32_t EWX_SHUTDOWN = 1;
inline constexpr uint32_t EWX_REBOOT = 2;
inline constexpr uint32_t EWX_FORCE = 4;
inline constexpr uint32_t EWX_POWEROFF = 8;
inline constexpr uint32_t EWX_FORCEIFHUNG = 0x10;
// Reason "planned".
inline constexpr uint32_t SHTDN_REASON_FLAG_PLANNED = 0x80000000u;

// With Confirm not empty: asks it as a yes/no question (message window) and
// returns false on "No". Then logs off, shuts down or restarts as Flags say
// (platform/SessionActions: only recorded in record mode).
bool ExitWindowsSession(const QString &Confirm, uint32_t Flags, uint32_t Reason);
// The same question; then shuts down (or restarts) with applications forced closed.
bool ShutdownSystem(const QString &Confirm, bool Reboot, uint32_t Reason);
// Nothing to enable on Linux: logind decides; true.
bool EnableShutdownPrivilege();
