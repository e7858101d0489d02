#include "ui/NumberEd.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/KarvelApplication.h"
#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "ui/KarvelDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <cmath>
#include <limits>

namespace {

void ErrorBeep()
{
    QApplication::beep();
}

// Rounds half to the even neighbour, as the class library's Round does.
int RoundHalfEven(double x)
{
    const double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5)
        return static_cast<int>(f) + 1;
    if (diff < 0.5)
        return static_cast<int>(f);
    const int i = static_cast<int>(f);
    return (i % 2 == 0) ? i : i + 1;
}

int EffectiveBits(int Bits)
{
    if (Bits <= 0)
        return 32;
    return Bits > 64 ? 64 : Bits;
}

// Digits of the unsigned pattern of Value in base 16, 8 or 2: the 32-bit
// pattern for Wide false (as values up to 32 bits are shown), else the
// whole 64-bit one, padded with "0" to Digits and grouped with blanks.
QString RadixText(int64_t Value, int Base, int Digits, int Group, bool Wide)
{
    if (!Wide) {
        const auto v = static_cast<uint32_t>(Value);
        switch (Base) {
        case 16: return IntToHexGroup(v, Digits, Group);
        case 8: return IntToOctGroup(v, Digits, Group);
        default: return IntToBinGroup(v, Digits, Group);
        }
    }
    const QString s = QString::number(static_cast<qulonglong>(static_cast<uint64_t>(Value)), Base).toUpper();
    return GroupDigits(PadLeftChar(s, u'0', Digits), Group, u' ');
}

// One number of a display (the whole value or one byte) with D digits.
QString FormatOne(int64_t Value, int D, const TNumFormat &Format, bool Wide)
{
    switch (Format.NumMode) {
    case nmDecimal:
        return IntToDecGroup(Value, D, Format.GroupDigits, false);
    case nmZeroDec:
        return IntToDecGroup(Value, D, Format.GroupDigits, true);
    default: {
        QString s = RadixText(Value, NumModeBase(Format.NumMode), D, Format.GroupDigits, Wide);
        if (Format.Prefix)
            s.prepend(NumModePrefix(Format.NumMode));
        return s;
    }
    }
}

// A decimal part: blanks removed, an optional sign, digits, 64 bits.
bool TryDecimalPart(const QString &Part, int64_t &Value)
{
    const QString s = RemoveSpaces(Part);
    Value = 0;
    if (s.isEmpty())
        return false;
    int i = 0;
    bool negative = false;
    if (s.at(0) == u'+' || s.at(0) == u'-') {
        negative = s.at(0) == u'-';
        i = 1;
    }
    if (i >= s.size())
        return false;
    // Accumulate the magnitude in unsigned arithmetic; the limit is one more
    // for negative numbers, so that the smallest 64-bit value reads.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t m = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c < u'0' || c > u'9')
            return false;
        const unsigned d = c.unicode() - u'0';
        if (m > (limit - d) / 10)
            return false;
        m = m * 10 + d;
    }
    Value = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
    return true;
}

// Hex, octal and binary digits are the value's bit pattern, as the edit
// shows them: "$FFFFFFFFFFFFFFFF" is -1, where the plain parsers see a value
// beyond the signed range. More than 64 bits are invalid.
bool TryPatternPart(const QString &Part, TNumMode Mode, int64_t &Value)
{
    const bool ok = Mode == nmHex ? TryHexStrToInt(Part, Value)
                    : Mode == nmOctal ? TryOctStrToInt(Part, Value)
                                      : TryBinStrToInt(Part, Value);
    if (ok)
        return true;
    const int shift = Mode == nmHex ? 4 : Mode == nmOctal ? 3 : 1;
    const QChar prefix = Mode == nmHex ? u'$' : Mode == nmOctal ? u'%' : u'!';
    QString t = Part;
    t.remove(u' ');
    if (t.startsWith(prefix))
        t.remove(0, 1);
    if (t.isEmpty())
        return false;
    uint64_t m = 0;
    for (const QChar ch : t) {
        const char16_t c = ch.unicode();
        const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                               : 16;
        if (d >= (1 << shift) || m > (UINT64_MAX >> shift))
            return false;
        m = (m << shift) | static_cast<uint64_t>(d);
    }
    Value = static_cast<int64_t>(m);
    return true;
}

bool TryPart(const QString &Part, TNumMode Mode, int64_t &Value)
{
    switch (Mode) {
    case nmHex:
    case nmOctal:
    case nmBin: return TryPatternPart(Part, Mode, Value);
    default: return TryDecimalPart(Part, Value);
    }
}

TNumMode ModeOfPrefix(QChar C)
{
    if (C == u'$')
        return nmHex;
    if (C == u'%')
        return nmOctal;
    if (C == u'!')
        return nmBin;
    return nmDecimal;
}

// True when Widget is an item of Layout or one of its nested layouts.
bool LayoutHolds(QLayout *Layout, QWidget *Widget)
{
    if (!Layout)
        return false;
    for (int i = 0; i < Layout->count(); ++i) {
        QLayoutItem *item = Layout->itemAt(i);
        if (item->widget() == Widget)
            return true;
        if (item->layout() && LayoutHolds(item->layout(), Widget))
            return true;
    }
    return false;
}

} // namespace

// --- Pure helpers -----------------------------------------------------------

int NumModeBase(TNumMode Mode)
{
    switch (Mode) {
    case nmHex: return 16;
    case nmOctal: return 8;
    case nmBin: return 2;
    default: return 10;
    }
}

int NumModeByteDigits(TNumMode Mode)
{
    switch (Mode) {
    case nmHex: return 2;
    case nmBin: return 8;
    default: return 3;
    }
}

QChar NumModePrefix(TNumMode Mode)
{
    switch (Mode) {
    case nmHex: return u'$';
    case nmOctal: return u'%';
    case nmBin: return u'!';
    default: return QChar();
    }
}

int AutoDigits(TNumMode Mode, int Bits)
{
    if (Mode == nmDecimal)
        return 0;
    int bits = EffectiveBits(Bits);
    if (bits >= 64)
        bits = 63;
    // Powers of two are divided exactly, so that a whole number of digits
    // plus one half meets the rounding to even as intended.
    double digits = 0;
    switch (Mode) {
    case nmHex: digits = bits / 4.0; break;
    case nmOctal: digits = bits / 3.0; break;
    case nmBin: digits = bits; break;
    default: digits = bits * std::log10(2.0); break;
    }
    return RoundHalfEven(digits + 0.5);
}

bool IsNumModeChar(TNumMode Mode, QChar Key)
{
    if (Key.unicode() <= 32)
        return true;
    const char16_t c = Key.unicode();
    const bool digit = c >= u'0' && c <= u'9';
    switch (Mode) {
    case nmHex:
        return c == u'$' || digit || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    case nmOctal:
        return c == u'%' || (c >= u'0' && c <= u'7');
    case nmBin:
        return c == u'!' || c == u'0' || c == u'1';
    default:
        return c == u'+' || c == u'-' || digit;
    }
}

QString FormatNumber(int64_t Value, const TNumFormat &Format)
{
    const int bits = EffectiveBits(Format.Bits);
    const bool wide = bits > 32;
    if (Format.Bytes) {
        const int parts = (bits - 1) / 8 + 1;
        const int d = NumModeByteDigits(Format.NumMode);
        // The bytes of the value's bit pattern, so that a negative value
        // shows (and reads back) as its two's complement.
        uint64_t v = static_cast<uint64_t>(Value);
        QString text;
        for (int i = 1; i <= parts; ++i) {
            const QString part = FormatOne(static_cast<int64_t>(v & 0xFF), d, Format, false);
            text = i == 1 ? part : part + u'_' + text;
            v >>= 8;
        }
        return text;
    }
    const int d = Format.Digits > 0 ? Format.Digits : AutoDigits(Format.NumMode, bits);
    return FormatOne(Value, d, Format, wide);
}

int64_t ParseNumber(const QString &Text, bool Prefix, TNumMode InputMode, bool &Error)
{
    Error = false;
    QString t = Text.trimmed();
    if (t == QLatin1String("+") || t == QLatin1String("-"))
        t.clear();
    if (t.isEmpty())
        return 0;
    const TNumMode mode = Prefix ? ModeOfPrefix(t.at(0)) : InputMode;
    uint64_t result = 0;
    while (!t.isEmpty()) {
        const qsizetype sep = t.indexOf(u'_');
        const QString part = sep < 0 ? t : t.left(sep);
        t = sep < 0 ? QString() : t.mid(sep + 1);
        int64_t v = 0;
        if (!TryPart(part, mode, v)) {
            v = 0;
            Error = true;
        }
        result = result * 256 + static_cast<uint64_t>(v);
    }
    return static_cast<int64_t>(result);
}

// --- TCustomNumEdit ----------------------------------------------------------

TCustomNumEdit::TCustomNumEdit(QWidget *parent) : QLineEdit(parent) {}

bool TCustomNumEdit::IsValidChar(QChar)
{
    return true;
}

void TCustomNumEdit::IncrementValue(int) {}

void TCustomNumEdit::keyPressEvent(QKeyEvent *event)
{
    // Shortcuts (copy, paste, select all) pass; only typed characters are
    // filtered.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!shortcut) {
        const QString typed = event->text();
        for (const QChar c : typed) {
            if (!IsValidChar(c)) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

// --- TNumberEdit -------------------------------------------------------------

TNumberEdit::TNumberEdit(QWidget *parent) : TCustomNumEdit(parent)
{
    setText(QStringLiteral("0"));
}

TNumFormat TNumberEdit::Format() const
{
    TNumFormat f;
    f.NumMode = FNumMode;
    f.Bits = FBits;
    f.Digits = FDigits;
    f.GroupDigits = FGroupDigits;
    f.Prefix = FPrefix;
    f.Bytes = FBytes;
    return f;
}

int64_t TNumberEdit::GetValue()
{
    bool error = false;
    const int64_t v = ParseNumber(text(), FPrefix, FInpNumMd, error);
    FConvertError = error;
    if (error)
        ErrorBeep();
    return v;
}

void TNumberEdit::SetValue(int64_t Value)
{
    const bool changed = Value != FValue;
    FValue = Value;
    setText(FormatNumber(Value, Format()));
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
    if (changed)
        setModified(true);
}

bool TNumberEdit::IsValidChar(QChar Key)
{
    const QString all = text();
    const QString trimmed = all.trimmed();
    const bool wholeSelected = !all.isEmpty() && selectedText() == all;
    const QChar c = (!trimmed.isEmpty() && !wholeSelected) ? trimmed.at(0) : Key;
    if (FPrefix)
        FInpNumMd = ModeOfPrefix(c);
    // The byte separator may be typed where bytes are shown, so that a byte
    // display can be edited without pasting.
    const bool ok = IsNumModeChar(FInpNumMd, Key) || (FBytes && Key == u'_');
    if (!ok)
        ErrorBeep();
    return ok;
}

void TNumberEdit::IncrementValue(int Delta)
{
    SetValue(static_cast<int64_t>(static_cast<uint64_t>(FValue) + static_cast<uint64_t>(static_cast<int64_t>(Delta))));
}

void TNumberEdit::setBits(int Bits)
{
    FBits = (Bits <= 0 || Bits > 64) ? 32 : Bits;
    SetValue(FValue);
}

void TNumberEdit::setDigits(int Digits)
{
    FDigits = Digits < 0 ? 0 : Digits;
    SetValue(FValue);
}

void TNumberEdit::setPrefix(bool Prefix)
{
    FPrefix = Prefix;
    SetValue(FValue);
}

void TNumberEdit::setBytes(bool Bytes)
{
    FBytes = Bytes;
    SetValue(FValue);
}

void TNumberEdit::setGroupDigits(int GroupDigits)
{
    FGroupDigits = GroupDigits < 0 ? 0 : GroupDigits;
    SetValue(FValue);
}

void TNumberEdit::setNumMode(TNumMode Mode)
{
    FNumMode = Mode;
    FInpNumMd = Mode;
    SetValue(FValue);
}

void TNumberEdit::keyReleaseEvent(QKeyEvent *event)
{
    TCustomNumEdit::keyReleaseEvent(event);
    FValue = GetValue();
}

bool TNumberEdit::IsExitReason(Qt::FocusReason Reason)
{
    // Leaving for another control; not the window losing activation or a
    // popup menu opening.
    return Reason != Qt::ActiveWindowFocusReason && Reason != Qt::PopupFocusReason
        && Reason != Qt::MenuBarFocusReason;
}

void TNumberEdit::focusOutEvent(QFocusEvent *event)
{
    TCustomNumEdit::focusOutEvent(event);
    if (IsExitReason(event->reason()))
        Exit();
}

void TNumberEdit::Exit()
{
    SetValue(GetValue());
}

// --- EUserRangeError -----------------------------------------------------------

namespace {

// A limit in the mode's notation, without padding: the 32-bit pattern for
// values that fit 32 bits, else the 64-bit one.
QString LimitText(int64_t Value, TNumMode Mode)
{
    if (Mode == nmDecimal || Mode == nmZeroDec)
        return QString::number(Value);
    const bool wide = Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<uint32_t>::max();
    return NumModePrefix(Mode) + RadixText(Value, NumModeBase(Mode), 1, 0, wide);
}

} // namespace

QString EUserRangeError::RangeText(int64_t Min, int64_t Max, TNumMode NumMode)
{
    return _("Range check error") + QStringLiteral(" (") + LimitText(Min, NumMode) + QStringLiteral(" .. ")
        + LimitText(Max, NumMode) + u')';
}

EUserRangeError::EUserRangeError(int64_t Min, int64_t Max, TNumMode NumMode)
    : platform::Exception(RangeText(Min, Max, NumMode))
{
}

// --- TRangeEdit --------------------------------------------------------------

TRangeEdit::TRangeEdit(QWidget *parent) : TNumberEdit(parent) {}

void TRangeEdit::SetValue(int64_t Value)
{
    if (FMinValue != FMaxValue) {
        if (Value < FMinValue)
            Value = FMinValue;
        if (Value > FMaxValue)
            Value = FMaxValue;
    }
    // A value set within the range needs no check any more.
    if (FCheckPending)
        EndPendingCheck();
    TNumberEdit::SetValue(Value);
}

void TRangeEdit::setMinValue(qlonglong Value)
{
    FMinValue = Value;
    SetValue(FValue);
}

void TRangeEdit::setMaxValue(qlonglong Value)
{
    FMaxValue = Value;
    SetValue(FValue);
}

bool TRangeEdit::OutOfRange() const
{
    return FRangeCheck && FMinValue != FMaxValue && (FValue < FMinValue || FValue > FMaxValue);
}

void TRangeEdit::Exit()
{
    FValue = GetValue();
    FRangeError = OutOfRange();
    if (!FRangeError) {
        SetValue(FValue);
        return;
    }
    // Leaving for the dialog's Cancel: when Cancel is clicked the value is
    // not used, and taking the focus back would keep the user from ever
    // cancelling. But a press on Cancel may slide off it, and Tab stops
    // there on its way to OK: the check waits for what comes next.
    if (auto *dialog = qobject_cast<TKarvelDialog *>(window());
        dialog && dialog->CancelButton() && QApplication::focusWidget() == dialog->CancelButton()) {
        FRangeError = false;
        WaitForCancel(dialog->CancelButton());
        return;
    }
    ReportRangeError();
}

void TRangeEdit::WaitForCancel(QWidget *Cancel)
{
    FCheckPending = true;
    disconnect(FPendingWatch);
    // The focus moving on from Cancel to another control of this window
    // means Cancel was not the way out: the check runs as if the edit had
    // been left for that control. Back in the edit, leaving it checks anew.
    FPendingWatch = connect(qApp, &QApplication::focusChanged, this, [this, Cancel](QWidget *from, QWidget *to) {
        if (from != Cancel || !to || to->window() != window())
            return;
        EndPendingCheck();
        if (to == this)
            return;
        FValue = GetValue();
        FRangeError = OutOfRange();
        if (FRangeError)
            ReportRangeError();
    });
}

void TRangeEdit::EndPendingCheck()
{
    FCheckPending = false;
    disconnect(FPendingWatch);
}

bool TRangeEdit::CheckBeforeResult()
{
    // Still in the edit (Enter on the default button) or left for a Cancel
    // that did not cancel: the value was never checked.
    if (!FCheckPending && !(window() && window()->focusWidget() == this && isVisible()))
        return true;
    EndPendingCheck();
    FValue = GetValue();
    FRangeError = OutOfRange();
    if (!FRangeError) {
        SetValue(FValue);
        return true;
    }
    ErrorBeep();
    setFocus(Qt::OtherFocusReason);
    KarvelApplication::ShowException(EUserRangeError(FMinValue, FMaxValue, FNumMode).message());
    return false;
}

void TRangeEdit::ReportRangeError()
{
    ErrorBeep();
    const QString message = EUserRangeError(FMinValue, FMaxValue, FNumMode).message();
    // The focus is moving away right now: take it back and show the error
    // once that move is done (a modal window inside a focus change would
    // run the event loop in the middle of it).
    QTimer::singleShot(0, this, [this, message] {
        // The exit failed, as if the focus had never moved: a button pressed
        // to leave the edit does not go on to click when the mouse comes up,
        // and a click that already set the dialog's result (a quick one) does
        // not end it; else OK would check the same value again and show a
        // second message. Cancel still cancels.
        auto *dialog = qobject_cast<TKarvelDialog *>(window());
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (button && button->isDown() && !(dialog && button == dialog->CancelButton()))
            button->setDown(false);
        if (dialog && dialog->ModalResult() != mrNone && dialog->ModalResult() != mrCancel)
            dialog->SetModalResult(mrNone);
        setFocus(Qt::OtherFocusReason);
        KarvelApplication::ShowException(message);
    });
}

// --- TNumUpDown --------------------------------------------------------------

TNumUpDown::TNumUpDown(QWidget *parent) : QWidget(parent)
{
    resize(16, 21);
    setFocusPolicy(Qt::TabFocus);
}

void TNumUpDown::SetAssociate(QWidget *Edit)
{
    auto *edit = qobject_cast<TCustomNumEdit *>(Edit);
    if (edit && edit->parentWidget() != parentWidget())
        edit = nullptr;
    if (edit && parentWidget()) {
        const auto siblings = parentWidget()->findChildren<TNumUpDown *>(Qt::FindDirectChildrenOnly);
        for (TNumUpDown *other : siblings) {
            if (other != this && other->FAssociate == edit)
                throw platform::Exception(
                    TryFormat(_("%s is already associated with %s"), {edit->objectName(), other->objectName()}));
        }
    }
    if (FAssociate)
        FAssociate->removeEventFilter(this);
    FAssociate = edit;
    if (edit) {
        edit->installEventFilter(this);
        PlaceBesideAssociate();
    }
}

void TNumUpDown::setAlignButton(TUDAlignButton Align)
{
    FAlignButton = Align;
    PlaceBesideAssociate();
}

void TNumUpDown::PlaceBesideAssociate()
{
    if (!FAssociate)
        return;
    // Inside a layout the layout places the buttons.
    if (parentWidget() && LayoutHolds(parentWidget()->layout(), this))
        return;
    const QRect e = FAssociate->geometry();
    const int w = 16;
    const int x = FAlignButton == udRight ? e.x() + e.width() : e.x() - w;
    setGeometry(x, e.y(), w, e.height());
}

bool TNumUpDown::eventFilter(QObject *watched, QEvent *event)
{
    // The type check first: while the edit is being destroyed it is no
    // longer a number edit, and FAssociate must not be read as one.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == FAssociate)
        PlaceBesideAssociate();
    return QWidget::eventFilter(watched, event);
}

QRect TNumUpDown::rUp() const
{
    return QRect(0, 0, width(), height() / 2 + 1);
}

QRect TNumUpDown::rDown() const
{
    const int top = height() / 2;
    return QRect(0, top, width(), height() - top);
}

void TNumUpDown::StepUp()
{
    if (FAssociate)
        FAssociate->IncrementValue(FIncrement);
    emit OnUpClick();
}

void TNumUpDown::StepDown()
{
    if (FAssociate)
        FAssociate->IncrementValue(-FIncrement);
    emit OnDownClick();
}

void TNumUpDown::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto drawHalf = [&](const QRect &half, bool pressed, QStyle::PrimitiveElement arrow) {
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = half.adjusted(-1, -1, 1, 1);
        opt.state &= ~QStyle::State_HasFocus;
        opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        if (!isEnabled())
            opt.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, this);
        style()->drawPrimitive(arrow, &opt, &p, this);
    };
    drawHalf(rUp(), FUpPressed, QStyle::PE_IndicatorArrowUp);
    drawHalf(rDown(), FDownPressed, QStyle::PE_IndicatorArrowDown);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Dark));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rUp().adjusted(0, 0, -1, -1));
    p.drawRect(rDown().adjusted(0, 0, -1, -1));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void TNumUpDown::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (rUp().contains(pos))
        FUpPressed = true;
    else if (rDown().contains(pos))
        FDownPressed = true;
    update();
}

void TNumUpDown::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const bool up = FUpPressed && rUp().contains(pos);
    const bool down = !up && FDownPressed && rDown().contains(pos);
    FUpPressed = false;
    FDownPressed = false;
    update();
    if (up)
        StepUp();
    else if (down)
        StepDown();
}

void TNumUpDown::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Plus)
        StepUp();
    else if (event->key() == Qt::Key_Minus)
        StepDown();
    else
        QWidget::keyPressEvent(event);
}

void TNumUpDown::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TNumUpDown::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TNumUpDown::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}
