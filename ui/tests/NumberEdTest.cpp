/*
 * Checks number formatting and parsing first as plain functions, then through the edit, range edit
 * and up-down controls built on them. Tables feed FormatNumber and ParseNumber, and a round trip
 * joins the two, so that a text the edit shows can be read back as the same value. The control
 * tests send key, mouse and focus events straight to the widgets, which lets most of them run
 * without a visible window. Leaving an edit is the step that normalises its text and applies the
 * range, so tests of that behaviour set a text, send the focus-out event and then look at text and
 * state. Where a message may appear, a TDialogSeam is created beforehand and records what was
 * shown.
 */
#include "ui/NumberEd.h"

#include "ui/DialogSeam.h"
#include "ui/MsgDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// The defaults describe a 32-bit number with prefix, without minimum width, grouping or byte
// display, so a table row names just the settings that matter to it.
TNumFormat Fmt(TNumMode mode, int bits = 32, int digits = 0, int group = 0, bool prefix = true, bool bytes = false)
{
    TNumFormat f;
    f.NumMode = mode;
    f.Bits = bits;
    f.Digits = digits;
    f.GroupDigits = group;
    f.Prefix = prefix;
    f.Bytes = bytes;
    return f;
}

// The text is compared exactly, including leading blanks, zeros and prefix.
struct FormatCase
{
    const char *name;
    int64_t value;
    TNumFormat format;
    const char *text;
};

TEST(NumberEdFormat, ShowsValuesInEveryMode)
{
    // Padding follows the bit width: 1234 is 4D2 in hexadecimal and fills 8 digits at 32 bits, and
    // it is 2322 in octal and fills 6 at 16 bits. In byte display the high byte comes first and
    // each byte is padded by itself, so 0x0102 becomes "001_002". The width is a minimum and cuts
    // nothing off: 0x8000000000 is 8 to the power 13 and shows a 1 with all 13 zeros.
    const FormatCase cases[] = {
        {"plain decimal", 1234, Fmt(nmDecimal), "1234"},
        {"negative decimal", -42, Fmt(nmDecimal), "-42"},
        {"decimal right-aligned", 1234, Fmt(nmDecimal, 32, 6), "  1234"},
        {"decimal grouped", 1234567, Fmt(nmDecimal, 32, 0, 3), "1 234 567"},
        {"zero-padded decimal 32 bits", 1234, Fmt(nmZeroDec), "0000001234"},
        {"zero-padded decimal 8 bits", 7, Fmt(nmZeroDec, 8), "007"},
        {"hexadecimal 32 bits", 1234, Fmt(nmHex), "$000004D2"},
        {"hexadecimal without prefix", 1234, Fmt(nmHex, 32, 0, 0, false), "000004D2"},
        {"hexadecimal grouped", 1234, Fmt(nmHex, 32, 0, 4), "$0000 04D2"},
        {"hexadecimal -1 in 32 bits", -1, Fmt(nmHex), "$FFFFFFFF"},
        {"octal 16 bits", 1234, Fmt(nmOctal, 16), "%002322"},
        {"binary 8 bits", 5, Fmt(nmBin, 8), "!00000101"},
        {"hexadecimal bytes 16 bits", 0x1234, Fmt(nmHex, 16, 0, 0, true, true), "$12_$34"},
        {"hexadecimal bytes 32 bits", 0x01020304, Fmt(nmHex, 32, 0, 0, true, true), "$01_$02_$03_$04"},
        {"zero decimal bytes", 0x0102, Fmt(nmZeroDec, 16, 0, 0, true, true), "001_002"},
        {"decimal bytes are right-aligned", 0x0102, Fmt(nmDecimal, 16, 0, 0, true, true), "  1_  2"},
        {"binary bytes", 0x0102, Fmt(nmBin, 16, 0, 0, true, true), "!00000001_!00000010"},
        // Values beyond 32 bits keep all their digits.
        {"hexadecimal 64 bits", 0x123456789ALL, Fmt(nmHex, 64), "$000000123456789A"},
        {"hexadecimal -1 in 64 bits", -1, Fmt(nmHex, 64), "$FFFFFFFFFFFFFFFF"},
        {"octal 40 bits", 0x8000000000LL, Fmt(nmOctal, 40), "%10000000000000"},
        {"decimal 64 bits", 5000000000LL, Fmt(nmDecimal, 64), "5000000000"},
        {"bits 0 counts as 32", 255, Fmt(nmHex, 0), "$000000FF"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.format), QString::fromLatin1(c.text)) << c.name;
}

TEST(NumberEdFormat, AutomaticDigitsRoundHalvesToEven)
{
    struct Case
    {
        TNumMode mode;
        int bits;
        int digits;
    };
    // The counts are wide enough for the largest value: 16 bits need 6 octal digits because 5 hold
    // 15 bits, and 8 bits need 3 decimal digits for 255. Decimal at 64 bits gets 19, the length of
    // the largest signed value. Plain nmDecimal gets 0, which means no padding.
    const Case cases[] = {
        {nmHex, 32, 8},  {nmOctal, 32, 11}, {nmBin, 32, 32}, {nmZeroDec, 32, 10},
        {nmHex, 16, 4},  {nmOctal, 16, 6},  {nmBin, 16, 16}, {nmZeroDec, 16, 5},
        {nmHex, 8, 2},   {nmOctal, 8, 3},   {nmBin, 8, 8},   {nmZeroDec, 8, 3},
        {nmHex, 64, 16}, {nmOctal, 64, 22}, {nmBin, 64, 64}, {nmZeroDec, 64, 19},
        {nmDecimal, 32, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutoDigits(c.mode, c.bits), c.digits) << "mode " << c.mode << " bits " << c.bits;
}

// A "$", "%" or "!" in the text selects hexadecimal, octal or binary. When prefix is false,
// inputMode supplies the base of bare digits, so "17" in nmOctal is 1 x 8 + 7 = 15.
struct ParseCase
{
    const char *text;
    bool prefix;
    TNumMode inputMode;
    // Also compared when an error is expected, since ParseNumber returns a defined value then too.
    int64_t value;
    bool error;
};

TEST(NumberEdParse, ReadsTextsInEveryMode)
{
    // Parts between underscores are bytes, high byte first: "001_002" is 1 x 256 + 2 = 258. A bad
    // part counts as 0 and raises the error while its neighbours survive, so "1_x_3" gives
    // 0x010003. Blanks are skipped, and an empty text or a lone sign is 0 without error. The last
    // octal rows sit at the 64-bit edge: a leading 1 and 21 sevens are 1 + 63 bits, while a
    // leading 2 needs one bit more.
    const ParseCase cases[] = {
        {"", true, nmDecimal, 0, false},
        {"   ", true, nmDecimal, 0, false},
        {"-", true, nmDecimal, 0, false},
        {"+", true, nmHex, 0, false},
        {"1 234", true, nmDecimal, 1234, false},
        {"  -17 ", true, nmDecimal, -17, false},
        {"+5", true, nmDecimal, 5, false},
        {"$1F", true, nmDecimal, 31, false},
        {"$0000 04d2", true, nmDecimal, 1234, false},
        {"%17", true, nmDecimal, 15, false},
        {"!101", true, nmDecimal, 5, false},
        {"$01_$02_$03_$04", true, nmDecimal, 0x01020304, false},
        {"001_002", true, nmDecimal, 0x0102, false},
        {"  1_  2", true, nmDecimal, 0x0102, false},
        {"1F", false, nmHex, 31, false},
        {"$1F", false, nmHex, 31, false},
        {"17", false, nmOctal, 15, false},
        {"0000001234", false, nmZeroDec, 1234, false},
        // Decimal text is read in 64 bits.
        {"5000000000", true, nmDecimal, 5000000000LL, false},
        {"-9223372036854775808", true, nmDecimal, std::numeric_limits<int64_t>::min(), false},
        {"9223372036854775807", true, nmDecimal, std::numeric_limits<int64_t>::max(), false},
        {"9223372036854775808", true, nmDecimal, 0, true},
        {"12x", true, nmDecimal, 0, true},
        {"1F", true, nmDecimal, 0, true},
        {"$1G", true, nmDecimal, 0, true},
        {"!102", true, nmDecimal, 0, true},
        {"1_x_3", true, nmDecimal, 0x010003, true},
        {"1F", false, nmDecimal, 0, true},
        // Hex, octal and binary digits are the bit pattern of 64 bits.
        {"$FFFFFFFFFFFFFFFF", true, nmDecimal, -1, false},
        {"%1777777777777777777777", true, nmDecimal, -1, false},
        {"$1FFFFFFFFFFFFFFFF", true, nmDecimal, 0, true},
        {"%2000000000000000000000", true, nmDecimal, 0, true},
    };
    for (const ParseCase &c : cases) {
        // Starts as the opposite of the expected result, so the test fails if ParseNumber leaves
        // the flag unset in either outcome.
        bool error = !c.error;
        EXPECT_EQ(ParseNumber(QString::fromLatin1(c.text), c.prefix, c.inputMode, error), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(NumberEdParse, ReadsBackWhatItShows)
{
    const TNumFormat formats[] = {
        Fmt(nmDecimal), Fmt(nmZeroDec), Fmt(nmHex), Fmt(nmOctal), Fmt(nmBin),
        Fmt(nmHex, 32, 0, 4), Fmt(nmBin, 32, 0, 8), Fmt(nmDecimal, 32, 12, 3),
        Fmt(nmHex, 32, 0, 0, true, true), Fmt(nmOctal, 32, 0, 0, true, true), Fmt(nmZeroDec, 32, 0, 0, true, true),
        Fmt(nmDecimal, 64), Fmt(nmHex, 64), Fmt(nmOctal, 64), Fmt(nmHex, 64, 0, 0, true, true),
    };
    // These fit in 31 bits and are not negative, so 32-bit formats can return them. A -1 could not
    // come back that way: it shows as $FFFFFFFF, which reads as 4294967295.
    const int64_t values[] = {0, 1, 255, 256, 0x01020304, 0x7FFFFFFF};
    // Needs every digit of a 64-bit format. The negative values return from hexadecimal and octal
    // because their full 64-bit pattern is shown.
    const int64_t wide[] = {0x123456789ALL, std::numeric_limits<int64_t>::max(), -1,
                            std::numeric_limits<int64_t>::min()};
    for (const TNumFormat &f : formats) {
        for (int64_t v : values) {
            const QString text = FormatNumber(v, f);
            bool error = true;
            // Parsing gets the prefix setting and mode of the format that made the text; a
            // different mode could read bare digits in another base.
            EXPECT_EQ(ParseNumber(text, f.Prefix, f.NumMode, error), v) << text.toStdString();
            EXPECT_FALSE(error) << text.toStdString();
        }
        if (f.Bits == 64) {
            for (int64_t v : wide) {
                const QString text = FormatNumber(v, f);
                bool error = true;
                EXPECT_EQ(ParseNumber(text, f.Prefix, f.NumMode, error), v) << text.toStdString();
                EXPECT_FALSE(error);
            }
        }
    }
}

TEST(NumberEdParse, RangeErrorTextsFollowTheMode)
{
    struct Case
    {
        int64_t min, max;
        TNumMode mode;
        const char *range;
    };
    // Limits are shown without padding, so 255 is $FF and not $000000FF, and 511 is %777. A
    // negative limit in hexadecimal appears as its 32-bit pattern, which is why -1 becomes
    // $FFFFFFFF.
    const Case cases[] = {
        {1, 99, nmDecimal, " (1 .. 99)"},
        {-5, 5, nmZeroDec, " (-5 .. 5)"},
        {0, 255, nmHex, " ($0 .. $FF)"},
        {0, 511, nmOctal, " (%0 .. %777)"},
        {0, 1, nmBin, " (!0 .. !1)"},
        {-1, 0, nmHex, " ($FFFFFFFF .. $0)"},
        // Limits beyond 32 bits are shown whole.
        {-5000000000LL, 5000000000LL, nmDecimal, " (-5000000000 .. 5000000000)"},
        {0, 0x123456789ALL, nmHex, " ($0 .. $123456789A)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EUserRangeError(c.min, c.max, c.mode).message(),
                  QStringLiteral("Range check error") + QString::fromLatin1(c.range));
}

// ---- the controls -------------------------------------------------------------------

void Type(QWidget *w, const QString &text)
{
    // The key code is 0, so the character travels in the event text alone and the edit has to
    // judge it by that. Each character is pressed and released before the next, because the filter
    // depends on the text typed so far.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

// Works on an edit that has no focus and is not shown, because the event is sent to it directly.
// The reason matters: Tab counts as leaving, whereas losing the window activation or opening a
// popup does not.
void Leave(QWidget *w, Qt::FocusReason reason = Qt::TabFocusReason)
{
    QFocusEvent out(QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(w, &out);
}

TEST(NumberEdit, StartsAtZeroAndShowsValues)
{
    TNumberEdit edit;
    EXPECT_EQ(edit.text(), QStringLiteral("0"));
    EXPECT_EQ(edit.GetValue(), 0);
    // Changing a format setting rewrites the text from the value, so the same number can be
    // followed through all the settings below.
    edit.setNumMode(nmHex);
    EXPECT_EQ(edit.text(), QStringLiteral("$00000000"));
    edit.SetValue(0x1F);
    EXPECT_EQ(edit.text(), QStringLiteral("$0000001F"));
    // After a value is set the cursor stands behind the last digit.
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    edit.setBits(8);
    EXPECT_EQ(edit.text(), QStringLiteral("$1F"));
    edit.setPrefix(false);
    EXPECT_EQ(edit.text(), QStringLiteral("1F"));
    EXPECT_EQ(edit.GetValue(), 0x1F);
    edit.setBytes(true);
    // 0x1F in 16 bits is the bytes 00 and 1F. The prefix is still off, so neither part carries a
    // "$".
    edit.setBits(16);
    EXPECT_EQ(edit.text(), QStringLiteral("00_1F"));
    edit.setNumMode(nmDecimal);
    edit.setBytes(false);
    // Decimal pads with blanks, not zeros: 31 has two digits and gets two blanks in front.
    edit.setDigits(4);
    EXPECT_EQ(edit.text(), QStringLiteral("  31"));
}

TEST(NumberEdit, MarksModifiedOnlyWhenTheValueChanges)
{
    TNumberEdit edit;
    edit.SetValue(5);
    EXPECT_TRUE(edit.isModified());
    // Cleared by hand so that the second SetValue, which repeats the 5, would be seen if it set
    // the flag again.
    edit.setModified(false);
    edit.SetValue(5);
    EXPECT_FALSE(edit.isModified());
}

TEST(NumberEdit, ReadsTextAndReportsErrors)
{
    TNumberEdit edit;
    // A lone sign is a number still being typed, so it reads as 0 and is not reported as an error.
    edit.setText(QStringLiteral("-"));
    EXPECT_EQ(edit.GetValue(), 0);
    EXPECT_FALSE(edit.CheckError());
    // The value is 0 as for "-", so CheckError is what tells a wrong entry from a real zero.
    edit.setText(QStringLiteral("abc"));
    EXPECT_EQ(edit.GetValue(), 0);
    EXPECT_TRUE(edit.CheckError());
    // Larger than 4294967295, so a value cut to 32 bits anywhere on the way would show here.
    edit.setText(QStringLiteral("6000000000"));
    EXPECT_EQ(edit.GetValue(), 6000000000LL);
    EXPECT_FALSE(edit.CheckError());
    // Leaving the edit normalises the text.
    edit.setText(QStringLiteral(" 1 234 "));
    Leave(&edit);
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));
    EXPECT_EQ(edit.StoredValue(), 1234);
}

TEST(NumberEdit, TypingFiltersCharactersByTheInputMode)
{
    TNumberEdit edit;
    // A new edit holds "0", and the typed characters would join it.
    edit.clear();
    Type(&edit, QStringLiteral("12x3"));
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    // StoredValue follows the typing; the edit has not been left yet.
    EXPECT_EQ(edit.StoredValue(), 123);

    // "$" is refused after a decimal digit...
    Type(&edit, QStringLiteral("$"));
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    // ...but switches to hexadecimal when the text is wholly selected.
    edit.selectAll();
    Type(&edit, QStringLiteral("$"));
    EXPECT_EQ(edit.text(), QStringLiteral("$"));
    EXPECT_EQ(edit.InputMode(), nmHex);
    // The "g" is dropped, and the letters keep the case they were typed in. The rest is 15 x 256 +
    // 15 x 16 + 1 = 4081, or 0xFF1.
    Type(&edit, QStringLiteral("fFg1"));
    EXPECT_EQ(edit.text(), QStringLiteral("$fF1"));
    EXPECT_EQ(edit.StoredValue(), 0xFF1);

    // On an empty text a prefix chooses the base anew. After "!" the 2 is refused and the 1 behind
    // it still gets in; after "%" both 8 and 9 are refused.
    edit.clear();
    Type(&edit, QStringLiteral("!1021"));
    EXPECT_EQ(edit.text(), QStringLiteral("!101"));
    edit.clear();
    Type(&edit, QStringLiteral("%789"));
    EXPECT_EQ(edit.text(), QStringLiteral("%7"));
}

TEST(NumberEdit, UnderscoreCanBeTypedOnlyInByteDisplay)
{
    TNumberEdit edit;
    edit.clear();
    Type(&edit, QStringLiteral("1_2"));
    EXPECT_EQ(edit.text(), QStringLiteral("12"));
    // Byte display gives the underscore a meaning, so the same keys now yield two bytes: 1 x 256 +
    // 2 = 0x0102.
    edit.setBytes(true);
    edit.setBits(16);
    edit.clear();
    Type(&edit, QStringLiteral("1_2"));
    EXPECT_EQ(edit.text(), QStringLiteral("1_2"));
    EXPECT_EQ(edit.GetValue(), 0x0102);
}

TEST(NumberEdit, ShortcutsPassTheFilter)
{
    TNumberEdit edit;
    edit.setText(QStringLiteral("123"));
    // The event carries the text "a", which the decimal filter would refuse as a character. With
    // Ctrl held it has to reach the edit as a shortcut.
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&edit, &selectAll);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("123"));
}

TEST(RangeEdit, LimitsValuesToItsRange)
{
    TRangeEdit edit;
    edit.setMinValue(1);
    edit.setMaxValue(99);
    EXPECT_EQ(edit.text(), QStringLiteral("1"));   // 0 was below the new minimum
    // SetValue moves a value outside the range to the nearer limit: 150 becomes 99 and -3 becomes
    // 1. The step of 5 then starts from that 1.
    edit.SetValue(150);
    EXPECT_EQ(edit.text(), QStringLiteral("99"));
    edit.SetValue(-3);
    EXPECT_EQ(edit.text(), QStringLiteral("1"));
    edit.IncrementValue(5);
    EXPECT_EQ(edit.text(), QStringLiteral("6"));

    // Equal limits switch the range off.
    edit.setMaxValue(1);
    // Minimum and maximum are both 1 now, yet the value is not forced to 1. Typed text is left
    // alone in the same way when the edit loses the focus.
    edit.SetValue(12345);
    EXPECT_EQ(edit.text(), QStringLiteral("12345"));
    edit.setText(QStringLiteral("777"));
    Leave(&edit);
    EXPECT_EQ(edit.text(), QStringLiteral("777"));
    EXPECT_FALSE(edit.RangeError());
}

TEST(RangeEdit, LeavingWithoutRangeCheckLimitsSilently)
{
    // Created before the edit is used, so that any message would be recorded instead of waiting
    // for a user.
    TDialogSeam seam;
    TRangeEdit edit;
    edit.setMinValue(1);
    edit.setMaxValue(99);
    edit.setRangeCheck(false);
    edit.setText(QStringLiteral("150"));
    Leave(&edit);
    // A message may be raised from the event loop after the focus change, so pending events run
    // before the test concludes that none was shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.text(), QStringLiteral("99"));
    EXPECT_TRUE(seam.Shown().isEmpty());
}

TEST(RangeEdit, LeavingOutOfRangeShowsTheRangeAndTakesTheFocusBack)
{
    // As every program does at start: errors reaching the event loop go to
    // the message window.
    InstallMessageExceptionHandler();
    TDialogSeam seam;
    QWidget window;
    // The window owns both edits and deletes them when it goes out of scope.
    auto *edit = new TRangeEdit(&window);
    auto *other = new QLineEdit(&window);
    edit->setMinValue(1);
    edit->setMaxValue(99);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();

    edit->setFocus();
    edit->setText(QStringLiteral("150"));
    // Moving the focus is what makes the edit check its text; nothing calls the check directly.
    other->setFocus(Qt::TabFocusReason);
    if (!other->hasFocus())
        Leave(edit);   // a platform without window activation: leave by hand
    // Two rounds are run because handling the error can post further events, such as those that
    // return the focus.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_TRUE(edit->RangeError());
    // Stops the test if nothing was shown, since the next check reads the last entry. Exactly one
    // message also means that returning the focus did not trigger the check again.
    ASSERT_EQ(seam.Shown().size(), 1);
    // Compares the end only, so text placed in front of the error message does not matter.
    EXPECT_TRUE(seam.Last().Text.endsWith(QStringLiteral("Range check error (1 .. 99)")))
        << seam.Last().Text.toStdString();
    // The text stays as entered and the edit has the focus again.
    EXPECT_EQ(edit->text(), QStringLiteral("150"));
    // Asks the window for its focus child, which is known even when the platform has not activated
    // the window.
    EXPECT_EQ(window.focusWidget(), edit);
}

TEST(RangeEdit, LosingTheWindowActivationIsNoExit)
{
    TDialogSeam seam;
    TRangeEdit edit;
    edit.setMaxValue(99);
    edit.setText(QStringLiteral("150"));
    // 150 is above the maximum, so if either event counted as leaving, the text would be limited
    // or a message shown.
    Leave(&edit, Qt::ActiveWindowFocusReason);
    Leave(&edit, Qt::PopupFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(seam.Shown().isEmpty());
    EXPECT_EQ(edit.text(), QStringLiteral("150"));
}

TEST(NumUpDown, AssociatesOnlyNumberEditsOfItsParent)
{
    QWidget parent;
    QWidget elsewhere;
    auto *edit = new TRangeEdit(&parent);
    // The object names are needed later: the error text names both the edit and the up-down that
    // holds it.
    edit->setObjectName(QStringLiteral("edtDays"));
    edit->setGeometry(10, 20, 80, 24);
    auto *plain = new QLineEdit(&parent);
    auto *foreign = new TNumberEdit(&elsewhere);
    auto *upDown = new TNumUpDown(&parent);
    upDown->setObjectName(QStringLiteral("udDays"));

    // Two refusals without an error: a line edit that is no number edit, and a number edit that
    // has another parent. Both leave the association null.
    upDown->SetAssociate(plain);
    EXPECT_EQ(upDown->Associate(), nullptr);
    upDown->SetAssociate(foreign);
    EXPECT_EQ(upDown->Associate(), nullptr);

    upDown->SetAssociate(edit);
    EXPECT_EQ(upDown->Associate(), edit);
    // The button joins the right side of the edit, 10 + 80 = 90, and takes over its top and
    // height.
    EXPECT_EQ(upDown->geometry(), QRect(90, 20, 16, 24));
    // Aligned left it ends where the edit begins: 10 - 16 = -6. The position may be negative and
    // is not moved back into the parent.
    upDown->setAlignButton(TNumUpDown::udLeft);
    EXPECT_EQ(upDown->geometry(), QRect(-6, 20, 16, 24));

    auto *second = new TNumUpDown(&parent);
    second->setObjectName(QStringLiteral("udOther"));
    // An edit belongs to one up-down at a time. The second attempt throws, and the failure line is
    // reached only if it does not.
    try {
        second->SetAssociate(edit);
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("edtDays is already associated with udDays"));
    }
    EXPECT_EQ(second->Associate(), nullptr);
}

TEST(NumUpDown, StepsTheEditWithinItsRange)
{
    QWidget parent;
    auto *edit = new TRangeEdit(&parent);
    edit->setMinValue(0);
    edit->setMaxValue(10);
    // One below the maximum, so the first step reaches 10 and the second has no room left.
    edit->SetValue(9);
    auto *upDown = new TNumUpDown(&parent);
    upDown->SetAssociate(edit);
    upDown->setIncrement(1);
    int ups = 0, downs = 0;
    QObject::connect(upDown, &TNumUpDown::OnUpClick, [&] { ++ups; });
    QObject::connect(upDown, &TNumUpDown::OnDownClick, [&] { ++downs; });

    upDown->StepUp();
    upDown->StepUp();
    EXPECT_EQ(edit->GetValue(), 10);
    // The signal reports the click, not a change: it fires for the second step too, although the
    // value stays at 10.
    EXPECT_EQ(ups, 2);

    // Keys "+" and "-" while the up-down has the focus.
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"));
    QCoreApplication::sendEvent(upDown, &minus);
    EXPECT_EQ(edit->GetValue(), 9);
    EXPECT_EQ(downs, 1);
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    QCoreApplication::sendEvent(upDown, &plus);
    EXPECT_EQ(edit->GetValue(), 10);

    // A click steps when pressed and released over the same half.
    upDown->resize(16, 24);
    // Press and release take separate points so that a click can begin in one half and end in the
    // other. With a height of 24 the halves meet near y = 12: 20 lies in the lower one, 2 and 3 in
    // the upper one.
    const auto click = [&](QPoint press, QPoint release) {
        QMouseEvent down(QEvent::MouseButtonPress, press, upDown->mapToGlobal(press), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(upDown, &down);
        // On release no button is held any more, hence NoButton as the state, while LeftButton
        // still names the one that changed.
        QMouseEvent up(QEvent::MouseButtonRelease, release, upDown->mapToGlobal(release), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(upDown, &up);
    };
    click(QPoint(8, 20), QPoint(8, 20));
    EXPECT_EQ(edit->GetValue(), 9);
    click(QPoint(8, 20), QPoint(8, 2));   // pressed below, released above: nothing
    EXPECT_EQ(edit->GetValue(), 9);
    // The pointer moved by a pixel but stayed in the upper half, so this counts as a click and 9
    // becomes 10.
    click(QPoint(8, 2), QPoint(8, 3));
    EXPECT_EQ(edit->GetValue(), 10);
}

} // namespace
