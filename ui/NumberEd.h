#pragma once
// Number edits: every number the suite asks for (seconds, days, cycles, port
// numbers) is entered in one of these controls.
//
//   TNumberEdit  a single-line edit holding a 64-bit integer, shown in
//                decimal, hexadecimal ("$"), octal ("%"), binary ("!") or
//                zero-padded decimal, optionally grouped and split into
//                bytes separated by "_" ($12_$34)
//   TRangeEdit   a number edit with a minimum and a maximum
//   TNumUpDown   two small arrow buttons that step an associated edit
//
// Programs read an edit through GetValue, which reads the text anew.
//
// In form descriptions (.ui) the properties carry the names below; uic
// writes them through the set... functions (setMaxValue, setNumMode, ...).
// Enum values are written unqualified (<enum>nmHex</enum>).

#include "platform/Exceptions.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

class TCustomNumEdit : public QLineEdit
{
    Q_OBJECT
public:
    // In this order: decimal, hexadecimal, octal, binary, zero-padded decimal.
    enum TNumMode { nmDecimal, nmHex, nmOctal, nmBin, nmZeroDec };
    Q_ENUM(TNumMode)

    explicit TCustomNumEdit(QWidget *parent = nullptr);

    // Whether a typed character may reach the edit (here always true).
    virtual bool IsValidChar(QChar Key);
    // Steps the value by Delta (here nothing).
    virtual void IncrementValue(int Delta);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

using TNumMode = TCustomNumEdit::TNumMode;
inline constexpr TNumMode nmDecimal = TCustomNumEdit::nmDecimal;
inline constexpr TNumMode nmHex = TCustomNumEdit::nmHex;
inline constexpr TNumMode nmOctal = TCustomNumEdit::nmOctal;
inline constexpr TNumMode nmBin = TCustomNumEdit::nmBin;
inline constexpr TNumMode nmZeroDec = TCustomNumEdit::nmZeroDec;

// Number base, digits of one byte in byte display, and prefix character
// (null for the decimal modes) of a mode.
int NumModeBase(TNumMode Mode);
int NumModeByteDigits(TNumMode Mode);
QChar NumModePrefix(TNumMode Mode);

// The minimum number of digits that a Bits-wide value needs in Mode when no
// digit count is given: 0 for nmDecimal, else ln(2^Bits) / ln(base) + 0.5
// rounded half to even (Bits of 64 or more counted as 63; 0 as 32).
int AutoDigits(TNumMode Mode, int Bits);

// The characters that typing accepts in a reading mode: decimal " +-0-9",
// hexadecimal "$0-9A-Fa-f", octal "%0-7", binary "!01"; every character
// code up to 32 in all modes.
bool IsNumModeChar(TNumMode Mode, QChar Key);

// How a text is shown and read (the state of a TNumberEdit, kept apart so
// that formatting and reading can be checked without a widget).
struct TNumFormat
{
    TNumMode NumMode = nmDecimal;
    int Bits = 32;          // 1 to 64; 0 is taken as 32
    int Digits = 0;         // minimum number of digits; 0 automatic
    int GroupDigits = 0;    // digits per group; 0 no grouping
    bool Prefix = true;     // show and accept the prefix character
    bool Bytes = false;     // one part per byte, separated by "_"
};

// The text that shows Value.
QString FormatNumber(int64_t Value, const TNumFormat &Format);

// The number a text shows. T (trimmed; "+" or "-" alone count as empty,
// empty gives 0) is read in the mode of its prefix character when Prefix is
// on, else in InputMode; parts separated by "_" are read as bytes, the
// leftmost the most significant. Every part that is no number counts as 0
// and sets Error (which is otherwise cleared). Decimal parts lose their
// blanks and are read as signed 64-bit numbers.
int64_t ParseNumber(const QString &Text, bool Prefix, TNumMode InputMode, bool &Error);

class TNumberEdit : public TCustomNumEdit
{
    Q_OBJECT
    Q_PROPERTY(int Bits READ Bits WRITE setBits)
    Q_PROPERTY(int Digits READ Digits WRITE setDigits)
    Q_PROPERTY(bool Prefix READ Prefix WRITE setPrefix)
    Q_PROPERTY(bool Bytes READ Bytes WRITE setBytes)
    Q_PROPERTY(int GroupDigits READ GroupDigits WRITE setGroupDigits)
    Q_PROPERTY(TCustomNumEdit::TNumMode NumMode READ NumMode WRITE setNumMode)
    Q_PROPERTY(qlonglong Value READ GetValue WRITE setValue)
public:
    explicit TNumberEdit(QWidget *parent = nullptr);

    // The number the text shows; sets CheckError. Reading does not store the
    // value (key releases and leaving the edit do).
    int64_t GetValue();
    // Stores and shows the value; the edit counts as modified when the value
    // changed.
    virtual void SetValue(int64_t Value);
    void setValue(qlonglong Value) { SetValue(Value); }
    // The last GetValue met text that is no number.
    bool CheckError() const { return FConvertError; }

    bool IsValidChar(QChar Key) override;
    void IncrementValue(int Delta) override;

    int Bits() const { return FBits; }
    int Digits() const { return FDigits; }
    bool Prefix() const { return FPrefix; }
    bool Bytes() const { return FBytes; }
    int GroupDigits() const { return FGroupDigits; }
    TNumMode NumMode() const { return FNumMode; }
    // The mode in which typed input is read (follows a typed prefix).
    TNumMode InputMode() const { return FInpNumMd; }
    // The stored value (updated on key release and when leaving the edit).
    int64_t StoredValue() const { return FValue; }

    // Each re-shows the value in the new form.
    void setBits(int Bits);
    void setDigits(int Digits);
    void setPrefix(bool Prefix);
    void setBytes(bool Bytes);
    void setGroupDigits(int GroupDigits);
    // Also sets the input mode.
    void setNumMode(TNumMode Mode);

protected:
    TNumFormat Format() const;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Leaving the edit for another control of the window.
    virtual void Exit();
    static bool IsExitReason(Qt::FocusReason Reason);

    int64_t FValue = 0;
    int FBits = 32;
    int FDigits = 0;
    int FGroupDigits = 0;
    bool FConvertError = false;
    bool FPrefix = true;
    bool FBytes = false;
    TNumMode FInpNumMd = nmDecimal;
    TNumMode FNumMode = nmDecimal;
};

// The error of a range edit left with a value outside its range: the
// translated "Range check error", a blank and the range in parentheses in
// the edit's mode ("(1 .. 99)", "($0 .. $FF)", "(%0 .. %777)", "(!0 .. !1)").
class EUserRangeError : public platform::Exception
{
public:
    EUserRangeError(int64_t Min, int64_t Max, TNumMode NumMode);
    static QString RangeText(int64_t Min, int64_t Max, TNumMode NumMode);
};

class TRangeEdit : public TNumberEdit
{
    Q_OBJECT
    Q_PROPERTY(qlonglong MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(qlonglong MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(bool RangeCheck READ RangeCheck WRITE setRangeCheck)
public:
    explicit TRangeEdit(QWidget *parent = nullptr);

    // Limits Value to MinValue .. MaxValue (unless the two are equal).
    void SetValue(int64_t Value) override;

    int64_t MinValue() const { return FMinValue; }
    int64_t MaxValue() const { return FMaxValue; }
    bool RangeCheck() const { return FRangeCheck; }
    // Both re-apply the current value (and thus the limits).
    void setMinValue(qlonglong Value);
    void setMaxValue(qlonglong Value);
    void setRangeCheck(bool Check) { FRangeCheck = Check; }
    // True when the last exit found the value out of range.
    bool RangeError() const { return FRangeError; }
    // True while the check of a value out of range waits: the edit was left
    // for the dialog's Cancel, which has not cancelled yet.
    bool CheckIsPending() const { return FCheckPending; }
    // The dialog is about to end with a result that would carry the value:
    // the check that waits, or that of an edit never left (Enter on the
    // default button), runs now. False, after the beep, the range error and
    // the focus back in the edit, when the value is out of range.
    bool CheckBeforeResult();

protected:
    // With RangeCheck a value out of range beeps, keeps the focus here and
    // shows the range error; otherwise the value is limited to the range.
    void Exit() override;

private:
    bool OutOfRange() const;
    void ReportRangeError();
    void WaitForCancel(QWidget *Cancel);
    void EndPendingCheck();

    QMetaObject::Connection FPendingWatch;
    bool FCheckPending = false;
    int64_t FMinValue = 0;
    int64_t FMaxValue = 100;
    bool FRangeError = false;
    bool FRangeCheck = true;
};

class TNumUpDown : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(TUDAlignButton AlignButton READ AlignButton WRITE setAlignButton)
    Q_PROPERTY(int Increment READ Increment WRITE setIncrement)
public:
    enum TUDAlignButton { udLeft, udRight };
    Q_ENUM(TUDAlignButton)

    explicit TNumUpDown(QWidget *parent = nullptr);

    TCustomNumEdit *Associate() const { return FAssociate; }
    // Associates a number edit of the same parent (places the buttons beside
    // it); any other widget, or none, leaves the up-down unassociated.
    // Raises platform::Exception "%s is already associated with %s" when
    // another up-down of the same parent steps that edit.
    void SetAssociate(QWidget *Edit);

    TUDAlignButton AlignButton() const { return FAlignButton; }
    void setAlignButton(TUDAlignButton Align);
    int Increment() const { return FIncrement; }
    void setIncrement(int Increment) { FIncrement = Increment; }

    // Steps the associated edit up or down by Increment, then signals.
    void StepUp();
    void StepDown();

    QSize sizeHint() const override { return QSize(16, 21); }

signals:
    void OnUpClick();
    void OnDownClick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect rUp() const;
    QRect rDown() const;
    void PlaceBesideAssociate();

    QPointer<TCustomNumEdit> FAssociate;
    int FIncrement = 1;
    bool FUpPressed = false;
    bool FDownPressed = false;
    TUDAlignButton FAlignButton = udRight;
};
