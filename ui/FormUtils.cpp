/*
 * Places forms on monitors, converts sizes between pixel densities, measures text and offers a few
 * system helpers such as the code page list and ending the session. The placement arithmetic works
 * on plain rectangles and numbers; the routines taking widgets look up the screen, its work area
 * and its density and pass them in. SetFormPosition is the main path: it either centres the form
 * or resolves the wanted point, finds the nearest screen and corrects the position to its work
 * area. The form registered with SetMainForm is shared state that steers which monitor is chosen.
 */
#include "ui/FormUtils.h"

#include "platform/CodePages.h"
#include "platform/SessionActions.h"
#include "ui/KarvelDialog.h"
#include "ui/MsgDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>

// ---- pure placement and scaling -----------------------------------------------

int MulDiv(int A, int B, int C)
{
    // A zero divisor and a result beyond int both give -1, which can also be a genuine result.
    if (C == 0)
        return -1;
    // The product of two ints fits into 64 bits, so only the quotient needs a range check.
    const long long num = static_cast<long long>(A) * B;
    long long q = num / C;
    // Division truncates towards zero, so the remainder decides the rounding: 5 * 144 / 96 is 7
    // with remainder 48, and twice 48 reaches 96, giving 8. The sign is taken from the operands
    // because q may be 0, as in -1 * 1 / 2, which becomes -1.
    const long long r = num % C;
    // Round half away from zero.
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(C)))
        q += ((num < 0) != (C < 0)) ? -1 : 1;
    if (q > INT_MAX || q < INT_MIN)
        return -1;
    return static_cast<int>(q);
}

int ScaleForDpiValue(int Value, int Dpi)
{
    // Values are designed for 96 dots per inch: 7 at 144 is 10.5 and becomes 11.
    return MulDiv(Value, Dpi, 96);
}

int RescaleDpiValue(int Value, int FromDpi, int ToDpi)
{
    return FromDpi == ToDpi ? Value : MulDiv(Value, ToDpi, FromDpi);
}

// The far edge is checked before the near one, so a window larger than the work area ends up with
// its left and top edges visible. Margins aside, a window 2000 wide in an area from 0 to 1920 is
// first put at -80 and then back at 0. The margins apply only on a side where the window has to
// move.
QPoint AdjustToWorkAreaIn(QPoint pos, QSize size, const QRect &workArea, int Dpi)
{
    const int left = workArea.left();
    const int top = workArea.top();
    // QRect::right() and bottom() lie one pixel inside the edge, so the edges are computed from
    // the size.
    const int right = workArea.left() + workArea.width();
    const int bottom = workArea.top() + workArea.height();
    int x = pos.x();
    int y = pos.y();
    if (x + size.width() > right)
        x = right - size.width() - ScaleForDpiValue(WorkAreaMarginRight, Dpi);
    if (x < left)
        x = left + ScaleForDpiValue(WorkAreaMarginLeft, Dpi);
    if (y + size.height() > bottom)
        y = bottom - size.height() - ScaleForDpiValue(WorkAreaMarginBottom, Dpi);
    if (y < top)
        y = top + ScaleForDpiValue(WorkAreaMarginTop, Dpi);
    return QPoint(x, y);
}

// An area containing the point wins at once; otherwise the smallest squared distance does, and the
// earlier area on a tie. A point 30 left of and 40 above an area scores 900 + 1600 = 2500. An
// empty list gives -1.
int NearestAreaIndex(const QPoint &point, const QList<QRect> &areas)
{
    int best = -1;
    long long bestDist = 0;
    for (int i = 0; i < areas.size(); ++i) {
        const QRect &a = areas.at(i);
        if (a.contains(point))
            return i;
        const long long dx = point.x() < a.left() ? a.left() - point.x()
                           : point.x() > a.right() ? point.x() - a.right() : 0;
        const long long dy = point.y() < a.top() ? a.top() - point.y()
                           : point.y() > a.bottom() ? point.y() - a.bottom() : 0;
        const long long d = dx * dx + dy * dy;
        if (best < 0 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

// A coordinate equal to KeepCoord is replaced by the current one. With Above, the y value means
// the lower edge of the window: y 500 and a frame 200 high put the top at 300 before the work area
// correction.
QPoint FormPositionAt(const QPoint &APos, bool Above, const QPoint &current, QSize frameSize,
                      const QRect &workArea, int Dpi)
{
    int x = APos.x() == KeepCoord ? current.x() : APos.x();
    int y = APos.y() == KeepCoord ? current.y() : APos.y();
    if (Above)
        y -= frameSize.height();
    return AdjustToWorkAreaIn(QPoint(x, y), frameSize, workArea, Dpi);
}

// ---- monitors ----------------------------------------------------------------------

int ScreenPixelsPerInch(const QScreen *screen)
{
    if (!screen)
        return 96;
    // Falls back to 96 when the screen reports nothing usable, so callers can divide by the
    // result.
    const int dpi = qRound(screen->logicalDotsPerInch());
    return dpi > 0 ? dpi : 96;
}

int FormPixelsPerInch(const QWidget *form)
{
    if (!form)
        return ScreenPixelsPerInch(QGuiApplication::primaryScreen());
    return ScreenPixelsPerInch(form->screen());
}

QScreen *ScreenNearest(const QPoint &point)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> areas;
    // Full screen geometry is used, not the work area, so a point on a task bar still belongs to
    // its screen. The rectangles keep the order of screens, which makes the index valid for both
    // lists.
    for (QScreen *s : screens)
        areas << s->geometry();
    const int i = NearestAreaIndex(point, areas);
    return i >= 0 ? screens.at(i) : QGuiApplication::primaryScreen();
}

namespace {
// The QPointer turns null by itself when the form is destroyed, so MainForm never returns a
// dangling registered form.
QPointer<QWidget> &MainFormRef()
{
    static QPointer<QWidget> form;
    return form;
}

QRect WorkAreaOf(const QScreen *screen)
{
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A form that is no TKarvelDialog is treated as dmActiveForm. The form itself does not count as
// the active window, since that would tie it to where it already is. Cases that find no window
// break out to the form's own screen, then to the primary one.
QScreen *MonitorFor(const QWidget *form)
{
    TDefaultMonitor monitor = dmActiveForm;
    if (auto *dlg = qobject_cast<const TKarvelDialog *>(form))
        monitor = dlg->DefaultMonitor();
    switch (monitor) {
    case dmPrimary:
        return QGuiApplication::primaryScreen();
    case dmMainForm:
        if (QWidget *m = MainForm())
            return m->screen();
        break;
    case dmActiveForm:
        if (QWidget *a = QApplication::activeWindow(); a && a != form)
            return a->screen();
        if (QWidget *m = MainForm())
            return m->screen();
        break;
    case dmDesktop:
        break;
    }
    return form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
}
} // namespace

QWidget *MainForm()
{
    // A registered form is returned even when hidden; the search over the top-level windows
    // accepts visible main windows only.
    if (MainFormRef())
        return MainFormRef();
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    return nullptr;
}

void SetMainForm(QWidget *form)
{
    MainFormRef() = form;
}

// ---- placement --------------------------------------------------------------------

void SetFormPosition(QWidget *form, const QPoint &APos, bool Above)
{
    if (!form)
        return;
    const QSize frame = form->frameGeometry().size();
    // The special positions must be handled before the coordinates are read, as they are markers
    // and not points to move to.
    if (APos == CenterPos || APos == DefaultPos) {
        QRect over;
        if (APos == DefaultPos) {
            QWidget *main = MainForm();
            if (main && main != form && main->isVisible())
                over = main->frameGeometry();
        }
        // Reached for CenterPos, and for DefaultPos without a visible main form other than this
        // one: the form is then centred on a monitor's work area.
        if (over.isNull())
            over = WorkAreaOf(MonitorFor(form));
        form->move(over.center() - QPoint(frame.width() / 2, frame.height() / 2));
        // Centred again on the final size when the dialog has sized itself.
        form->setProperty("karvelCentre", APos);
        return;
    }
    // An invalid QVariant removes the mark of an earlier centring, so the explicit position is not
    // overridden by it.
    form->setProperty("karvelCentre", QVariant());
    const QPoint current = form->frameGeometry().topLeft();
    // KeepCoord is resolved before the screen is looked up, or the marker value would be taken as
    // a real coordinate.
    const QPoint probe(APos.x() == KeepCoord ? current.x() : APos.x(),
                       APos.y() == KeepCoord ? current.y() : APos.y());
    QScreen *screen = ScreenNearest(probe);
    form->move(FormPositionAt(APos, Above, current, frame, WorkAreaOf(screen),
                              ScreenPixelsPerInch(screen)));
}

void AdjustToWorkArea(int &X, int &Y, int W, int H)
{
    // The upper left corner alone decides the screen, even when most of the window lies on another
    // one.
    QScreen *screen = ScreenNearest(QPoint(X, Y));
    const QPoint p = AdjustToWorkAreaIn(QPoint(X, Y), QSize(W, H), WorkAreaOf(screen),
                                        ScreenPixelsPerInch(screen));
    X = p.x();
    Y = p.y();
}

void FitToMonitor(QWidget *form)
{
    if (!form)
        return;
    // The frame is used for both reading and moving, because QWidget::move places a window by its
    // frame corner.
    const QRect frame = form->frameGeometry();
    int x = frame.x();
    int y = frame.y();
    AdjustToWorkArea(x, y, frame.width(), frame.height());
    if (x != frame.x() || y != frame.y())
        form->move(x, y);
}

void FitClientWidth(QWidget *form, const QWidget *control, int Margin)
{
    // The control's x is relative to its parent, so it should sit directly on the form. At x 8,
    // 300 wide and with Margin 8 the form becomes 316 wide; Margin is taken in pixels, unscaled.
    if (form && control)
        form->resize(control->x() + control->width() + Margin, form->height());
}

// ---- DPI --------------------------------------------------------------------------

int ScaleForDpi(int Value, const QWidget *form)
{
    return ScaleForDpiValue(Value, FormPixelsPerInch(form));
}

int ScaleForMonitor(int Value, const QScreen *monitor)
{
    return ScaleForDpiValue(Value, ScreenPixelsPerInch(monitor));
}

int RescaleForDpi(int Value, int FromDpi, const QWidget *form)
{
    // FromDpi is the density Value was made for, which need not be 96.
    return RescaleDpiValue(Value, FromDpi, FormPixelsPerInch(form));
}

void ScaleComboItemHeights(QWidget *control, int OldDpi, int NewDpi)
{
    if (!control || OldDpi == NewDpi)
        return;
    const auto combos = control->findChildren<QComboBox *>();
    for (QComboBox *c : combos) {
        // Combo boxes without this dynamic property are left alone. From 96 to 144 a height of 15
        // becomes 23.
        const QVariant h = c->property("ItemHeight");
        if (h.isValid())
            c->setProperty("ItemHeight", MulDiv(h.toInt(), NewDpi, OldDpi));
    }
}

// ---- text measurement ---------------------------------------------------------------

int GetTextWidth(const QString &Text, const QFont &font)
{
    // Measures the text as one line; use MaxTextWidth for text with line breaks.
    return QFontMetrics(font).horizontalAdvance(Text);
}

int MaxTextWidth(const QString &Text, const QFontMetrics &metrics)
{
    if (Text.isEmpty())
        return 0;
    int widest = 0;
    for (const QString &line : SplitTextLines(Text))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

int MaxTextWidth(const QString &Text, const QFont &font)
{
    return MaxTextWidth(Text, QFontMetrics(font));
}

// Entries are not split at line breaks, and an empty list gives 0.
int MaxListWidth(const QStringList &Strings, const QFont &font)
{
    const QFontMetrics fm(font);
    int widest = 0;
    for (const QString &s : Strings)
        widest = std::max(widest, fm.horizontalAdvance(s));
    return widest;
}

QStringList SplitTextLines(const QString &Text)
{
    // A text may reach a window with its CR LF already turned into LF (or
    // mix both): either ends a line.
    QStringList lines = Text.split(QLatin1Char('\n'));
    // One CR before the break is removed, so "a", CR LF, "b", LF gives "a", "b" and an empty last
    // line. A CR inside a line does not end it.
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// Agrees with the number of lines SplitTextLines returns: an empty text counts as one line, and a
// trailing break adds one.
int GetLineCount(const QString &Text)
{
    return 1 + static_cast<int>(Text.count(QLatin1Char('\n')));
}

int TextLineHeight(const QFontMetrics &metrics)
{
    // The height of a line as text controls lay it out: ascent and descent,
    // plus the leading where the font asks for one. The ink box of a glyph
    // is far lower (about two thirds) and would cut off the last lines.
    return std::max(metrics.height(), metrics.lineSpacing());
}

// An empty text has width 0 but still the height of one line.
QSize GetTextSize(const QString &Text, const QFont &font)
{
    const QFontMetrics fm(font);
    return QSize(MaxTextWidth(Text, fm), GetLineCount(Text) * TextLineHeight(fm));
}

// ---- screen corners -------------------------------------------------------------------

namespace {
QPoint ScreenCorner(const QWidget *control, const QPoint &corner)
{
    if (!control)
        return corner;
    // A child's position is relative to its parent and must be mapped; a window's position is
    // already in screen coordinates, even when it has a parent.
    if (const QWidget *parent = control->parentWidget(); parent && !control->isWindow())
        return parent->mapToGlobal(corner);
    return corner;
}
} // namespace

QPoint CursorPos(const QPoint &Offset)
{
    return QCursor::pos() + Offset;
}

QPoint TopLeftPos(const QWidget *control, const QPoint &Offset)
{
    if (!control)
        return Offset;
    return ScreenCorner(control, control->pos()) + Offset;
}

QPoint BottomLeftPos(const QWidget *control, const QPoint &Offset)
{
    if (!control)
        return Offset;
    // The point lies just below the control, so a form placed there does not cover it. A control
    // at (10, 20), 100 by 30, in a parent at (500, 300) gives (510, 350).
    return ScreenCorner(control, QPoint(control->x(), control->y() + control->height())) + Offset;
}

QPoint BottomLeftPos(const QWidget *control, int DX, int DY)
{
    return BottomLeftPos(control, QPoint(DX, DY));
}

QPoint TopRightPos(const QWidget *control, const QPoint &Offset)
{
    if (!control)
        return Offset;
    return ScreenCorner(control, QPoint(control->x() + control->width(), control->y())) + Offset;
}

QPoint BottomRightPos(const QWidget *control, const QPoint &Offset)
{
    if (!control)
        return Offset;
    // For the same control this gives (610, 350).
    return ScreenCorner(control, QPoint(control->x() + control->width(),
                                        control->y() + control->height())) + Offset;
}

// ---- accessibility --------------------------------------------------------------------

void SetReadOnlyTabStops(QWidget *control, bool Enable)
{
    if (!control)
        return;
    const auto children = control->findChildren<QWidget *>();
    // Labels and read-only text fields join the tab order when Enable is set, so that a screen
    // reader can reach them; editable fields keep their policy. When it is off, read-only fields
    // still take the focus by click, which leaves their text selectable. Earlier policies are not
    // remembered.
    for (QWidget *w : children) {
        if (qobject_cast<QLabel *>(w)) {
            w->setFocusPolicy(Enable ? Qt::TabFocus : Qt::NoFocus);
        } else if (auto *e = qobject_cast<QLineEdit *>(w); e && e->isReadOnly()) {
            w->setFocusPolicy(Enable ? Qt::StrongFocus : Qt::ClickFocus);
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(w); p && p->isReadOnly()) {
            w->setFocusPolicy(Enable ? Qt::StrongFocus : Qt::ClickFocus);
        } else if (auto *t = qobject_cast<QTextEdit *>(w); t && t->isReadOnly()) {
            w->setFocusPolicy(Enable ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }
}

// ---- code pages -------------------------------------------------------------------------

namespace {
struct TCodePageInfo
{
    uint32_t Number;
    const char *Info;   // as the system describes the code page
};

// The Windows code pages the suite's texts come in.
const TCodePageInfo CodePageTable[] = {
    {437, "437   (OEM - United States)"},
    {737, "737   (OEM - Greek 437G)"},
    {775, "775   (OEM - Baltic)"},
    {850, "850   (OEM - Multilingual Latin I)"},
    {852, "852   (OEM - Latin II)"},
    {855, "855   (OEM - Cyrillic)"},
    {857, "857   (OEM - Turkish)"},
    {858, "858   (OEM - Multilingual Latin I + Euro)"},
    {860, "860   (OEM - Portuguese)"},
    {861, "861   (OEM - Icelandic)"},
    {862, "862   (OEM - Hebrew)"},
    {863, "863   (OEM - Canadian French)"},
    {865, "865   (OEM - Nordic)"},
    {866, "866   (OEM - Russian)"},
    {869, "869   (OEM - Modern Greek)"},
    {874, "874   (ANSI/OEM - Thai)"},
    {932, "932   (ANSI/OEM - Japanese Shift-JIS)"},
    {936, "936   (ANSI/OEM - Simplified Chinese GBK)"},
    {949, "949   (ANSI/OEM - Korean)"},
    {950, "950   (ANSI/OEM - Traditional Chinese Big5)"},
    {1250, "1250  (ANSI - Central Europe)"},
    {1251, "1251  (ANSI - Cyrillic)"},
    {1252, "1252  (ANSI - Latin I)"},
    {1253, "1253  (ANSI - Greek)"},
    {1254, "1254  (ANSI - Turkish)"},
    {1255, "1255  (ANSI - Hebrew)"},
    {1256, "1256  (ANSI - Arabic)"},
    {1257, "1257  (ANSI - Baltic)"},
    {1258, "1258  (ANSI/OEM - Viet Nam)"},
    {20866, "20866 (Russian - KOI8)"},
    {21866, "21866 (Ukrainian - KOI8-U)"},
    {28591, "28591 (ISO 8859-1 Latin I)"},
    {28592, "28592 (ISO 8859-2 Central Europe)"},
    {28593, "28593 (ISO 8859-3 Latin 3)"},
    {28594, "28594 (ISO 8859-4 Baltic)"},
    {28595, "28595 (ISO 8859-5 Cyrillic)"},
    {28596, "28596 (ISO 8859-6 Arabic)"},
    {28597, "28597 (ISO 8859-7 Greek)"},
    {28598, "28598 (ISO 8859-8 Hebrew: Visual Ordering)"},
    {28599, "28599 (ISO 8859-9 Latin 5)"},
    {28603, "28603 (ISO 8859-13 Latin 7)"},
    {28605, "28605 (ISO 8859-15 Latin 9)"},
    {65000, "65000 (UTF-7)"},
    {65001, "65001 (UTF-8)"},
};

} // namespace

// Cuts the number at the first blank and then strips the outer brackets: "437   (OEM - United
// States)" becomes "OEM - United States". Without a blank the result is empty.
QString CodePageNameFromInfo(const QString &Info)
{
    QString s = Info.trimmed();
    const int blank = s.indexOf(QLatin1Char(' '));
    s = blank < 0 ? QString() : s.mid(blank + 1).trimmed();
    while (s.endsWith(QLatin1Char(')')))
        s.chop(1);
    while (s.startsWith(QLatin1Char('(')))
        s.remove(0, 1);
    return s.trimmed();
}

bool GetCodePageList(QList<TCodePageItem> &List, const QString &First)
{
    QList<TCodePageItem> items;
    for (const TCodePageInfo &cp : CodePageTable) {
        // Pages the system cannot convert are not offered.
        if (!platform::codePageAvailable(cp.Number))
            continue;
        items.append({QStringLiteral("%1 - (%2)")
                          .arg(CodePageNameFromInfo(QString::fromLatin1(cp.Info)))
                          .arg(cp.Number),
                      cp.Number});
    }
    // Tested before First is added, so that entry alone never counts as success. List keeps its
    // old content on failure.
    if (items.isEmpty())
        return false;
    // The leading blank sorts this entry ahead of the code page names; its number 0 tells it from
    // a real page.
    if (!First.isEmpty())
        items.append({QLatin1Char(' ') + First, 0});
    std::stable_sort(items.begin(), items.end(), [](const TCodePageItem &a, const TCodePageItem &b) {
        return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
    });
    List = items;
    return true;
}

// ---- logging off and shutting down ------------------------------------------------------

bool EnableShutdownPrivilege()
{
    return true;
}

bool ExitWindowsSession(const QString &Confirm, uint32_t Flags, uint32_t Reason)
{
    // An empty Confirm skips the question. False means either that the user declined or that the
    // platform call failed.
    if (!Confirm.isEmpty() && !ConfirmDialog(Confirm))
        return false;
    EnableShutdownPrivilege();
    const bool force = (Flags & (EWX_FORCE | EWX_FORCEIFHUNG)) != 0;
    // Reboot is tested first and wins when combined with a shutdown flag. Logging off is what
    // remains, since EWX_LOGOFF is 0 and cannot be tested as a bit.
    if (Flags & EWX_REBOOT)
        return platform::shutDownSystem(true, force, Reason);
    if (Flags & (EWX_SHUTDOWN | EWX_POWEROFF))
        return platform::shutDownSystem(false, force, Reason);
    return platform::logOffSession(force, Reason);
}

bool ShutdownSystem(const QString &Confirm, bool Reboot, uint32_t Reason)
{
    if (!Confirm.isEmpty() && !ConfirmDialog(Confirm))
        return false;
    EnableShutdownPrivilege();
    // Force is fixed to true here, whereas ExitWindowsSession takes it from the flags.
    return platform::shutDownSystem(Reboot, true, Reason);
}
