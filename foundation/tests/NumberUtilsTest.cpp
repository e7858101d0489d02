/*
 * Checks the conversion of integers to text, with padding, digit groups, other number bases and
 * byte sizes, and the way back from hexadecimal, octal and binary text. The formatting tests are
 * tables of input and exact output, with separators taken from the default format settings where
 * the functions use them. The parsing tests share CheckParser, which runs the form that returns
 * false and the form that raises an exception on the same text. A final test feeds the formatted
 * output to the parsers.
 */
#include "foundation/NumberUtils.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// Lets the tables hold plain UTF-16 literals. The text is read up to its closing zero, so the
// pointer must not be null.
QString Q(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// --- Formatting -----------------------------------------------------------

TEST(NumberUtilsTest, IntToZeroStr)
{
    // The digit count is a minimum and leaves out the sign: -7 with 3 gives "-007". INT64_MIN is
    // in the table because its magnitude does not fit into int64_t, so simply negating it would
    // overflow.
    struct Case { int64_t value; int digits; const char16_t *out; };
    const Case cases[] = {
        {7, 3, u"007"},
        {-7, 3, u"-007"},
        {1234, 2, u"1234"},
        {0, 0, u"0"},
        {0, 4, u"0000"},
        {5, -2, u"5"},
        {INT64_MIN, 1, u"-9223372036854775808"},
        {INT64_MAX, 20, u"09223372036854775807"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IntToZeroStr(c.value, c.digits), Q(c.out)) << c.value << " " << c.digits;
}

TEST(NumberUtilsTest, IntToStrWidth)
{
    // Read from the settings because the separator depends on the locale; a fixed comma would fail
    // on other machines.
    const QString t(platform::defaultFormatSettings().ThousandSeparator);
    // A positive width pads with blanks and counts the sign. A negative one also groups the
    // digits, and the separators count too: 1234567 with -12 has nine characters and gets three
    // blanks. A text that is too long is never cut.
    struct Case { int64_t value; int width; QString out; };
    const Case cases[] = {
        {1234567, 0, u"1234567"_qs},
        {-42, 0, u"-42"_qs},
        {42, 5, u"   42"_qs},
        {-42, 5, u"  -42"_qs},
        {123456, 3, u"123456"_qs},
        {1234567, -12, u"   1"_qs + t + u"234"_qs + t + u"567"_qs},
        {-1234567, -12, u"  -1"_qs + t + u"234"_qs + t + u"567"_qs},
        {123, -6, u"   123"_qs},
        {1234, -2, u"1"_qs + t + u"234"_qs},
        {-123456, -1, u"-123"_qs + t + u"456"_qs},
        {0, -3, u"  0"_qs},
        {INT64_MIN, 0, u"-9223372036854775808"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IntToStrWidth(c.value, c.width), c.out) << c.value << " " << c.width;
}

TEST(NumberUtilsTest, PadAndGroup)
{
    EXPECT_EQ(PadLeftChar(u"7"_qs, u'0', 3), u"007"_qs);
    EXPECT_EQ(PadLeftChar(u"1234"_qs, u'0', 3), u"1234"_qs);
    EXPECT_EQ(PadLeftChar(QString(), u'*', 2), u"**"_qs);
    EXPECT_EQ(PadLeftChar(u"x"_qs, u'*', -1), u"x"_qs);

    // Groups are counted from the right and no separator is put in front, so "123" stays as it is.
    // A group size below 1 means no grouping.
    struct Case { const char16_t *s; int group; char16_t sep; const char16_t *out; };
    const Case cases[] = {
        {u"12345678", 4, u' ', u"1234 5678"},
        {u"1234567", 3, u' ', u"1 234 567"},
        {u"123456", 3, u'.', u"123.456"},
        {u"123", 3, u' ', u"123"},
        {u"12", 3, u' ', u"12"},
        {u"", 3, u' ', u""},
        {u"10101010", 1, u'_', u"1_0_1_0_1_0_1_0"},
        {u"1234567", 0, u' ', u"1234567"},
        {u"1234567", -2, u' ', u"1234567"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupDigits(Q(c.s), c.group, QChar(c.sep)), Q(c.out)) << Q(c.s).toStdString() << " " << c.group;
}

// The arguments after the value are the least number of digits and the group size. Padding comes
// before grouping: BEEF becomes 0000BEEF and then "0000 BEEF".
TEST(NumberUtilsTest, RadixGroups)
{
    EXPECT_EQ(IntToHexGroup(0xBEEF, 0, 0), u"BEEF"_qs);
    EXPECT_EQ(IntToHexGroup(0xBEEF, 8, 4), u"0000 BEEF"_qs);
    EXPECT_EQ(IntToHexGroup(0xFFFFFFFFu, 2, 2), u"FF FF FF FF"_qs);
    EXPECT_EQ(IntToHexGroup(0, 1, 0), u"0"_qs);
    EXPECT_EQ(IntToOctGroup(8, 1, 0), u"10"_qs);
    // The literal is octal as well, so its digits are those of the expected text.
    EXPECT_EQ(IntToOctGroup(0777, 6, 3), u"000 777"_qs);
    EXPECT_EQ(IntToBinGroup(10, 8, 4), u"0000 1010"_qs);
    EXPECT_EQ(IntToBinGroup(5, 1, 0), u"101"_qs);
    EXPECT_EQ(IntToBinGroup(0x80000000u, 0, 8), u"10000000 00000000 00000000 00000000"_qs);
}

TEST(NumberUtilsTest, IntToDecGroup)
{
    EXPECT_EQ(IntToDecGroup(1234567, 0, 3, false), u"1 234 567"_qs);
    // The 8 counts digits without the separators: 00001234 becomes "00 001 234".
    EXPECT_EQ(IntToDecGroup(1234, 8, 3, true), u"00 001 234"_qs);
    EXPECT_EQ(IntToDecGroup(42, 4, 0, false), u"  42"_qs);
    EXPECT_EQ(IntToDecGroup(42, 4, 0, true), u"0042"_qs);
    // The zeros go between the sign and the digits, and the sign is not counted.
    EXPECT_EQ(IntToDecGroup(-5, 3, 0, true), u"-005"_qs);
}

// KiB and MiB values get two decimals below 10, one below 100 and none from 100 on, while GiB, the
// largest unit, keeps two. The drop flag removes a fraction only if it is all zeros after
// rounding: 1.50 stays, but 15 KiB + 20 bytes is 15.02, rounds to 15.0 and becomes "15 KiB". The
// decimal flag divides by 1000 and changes the unit names.
TEST(NumberUtilsTest, SizeToStr)
{
    const int64_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB;
    struct Case { int64_t size; bool decimal; bool drop; char16_t sep; const char16_t *out; };
    const Case cases[] = {
        {0, false, false, u',', u"0 B"},
        {1023, false, false, u'.', u"1023 B"},
        {1024, false, false, u'.', u"1.00 KiB"},
        {1536, false, false, u'.', u"1.50 KiB"},
        {1536, false, true, u'.', u"1.50 KiB"},
        {2048, false, true, u'.', u"2 KiB"},
        {2048, false, false, u'.', u"2.00 KiB"},
        {1536, false, false, u',', u"1,50 KiB"},
        {15 * KiB + 512, false, false, u'.', u"15.5 KiB"},
        {15 * KiB + 20, false, true, u'.', u"15 KiB"},
        {150 * KiB, false, false, u'.', u"150 KiB"},
        {1023 * KiB, false, false, u'.', u"1023 KiB"},
        {MiB, false, false, u'.', u"1.00 MiB"},
        {25 * MiB, false, true, u'.', u"25 MiB"},
        {GiB + GiB / 2, false, true, u'.', u"1.50 GiB"},
        {500 * GiB, false, false, u'.', u"500.00 GiB"},
        {500 * GiB, false, true, u'.', u"500 GiB"},
        {2048 * GiB, false, false, u'.', u"2048.00 GiB"},
        {999, true, false, u'.', u"999 B"},
        {1000, true, false, u'.', u"1.00 kB"},
        {1500000, true, false, u'.', u"1.50 MB"},
        {1024, true, false, u'.', u"1.02 kB"},
        {3000000000LL, true, true, u'.', u"3 GB"},
        {-5, false, false, u'.', u"-5 B"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SizeToStr(c.size, c.decimal, c.drop, QChar(c.sep)), Q(c.out)) << c.size;

    // Without a separator the default format settings give it.
    const QChar dec = platform::defaultFormatSettings().DecimalSeparator;
    EXPECT_EQ(SizeToStr(1536), u"1"_qs + dec + u"50 KiB"_qs);
}

// --- Parsing --------------------------------------------------------------

struct ParseCase { const char16_t *text; bool ok; int64_t value; };

// Runs both forms of a parser on each text, so they cannot drift apart in what they accept. The
// kind is also a part of the expected error message.
void CheckParser(bool (*parse)(const QString &, int64_t &), int64_t (*raising)(const QString &),
                 const char *kind, std::initializer_list<ParseCase> cases)
{
    for (const ParseCase &c : cases) {
        const QString text = Q(c.text);
        // A value no case expects, so the check below notices if a failing parser leaves its
        // output unset instead of setting it to 0.
        int64_t value = 12345;
        EXPECT_EQ(parse(text, value), c.ok) << kind << " " << text.toStdString();
        EXPECT_EQ(value, c.ok ? c.value : 0) << kind << " " << text.toStdString();
        if (c.ok) {
            EXPECT_EQ(raising(text), c.value) << kind << " " << text.toStdString();
        } else {
            try {
                raising(text);
                // Reached only if the call returned, since an exception jumps to the handler.
                ADD_FAILURE() << kind << " " << text.toStdString() << " did not raise";
            } catch (const platform::EConvertError &e) {
                // The message quotes the text as it was passed in, blanks included.
                EXPECT_EQ(e.message(), text + u" is not a valid "_qs + QString::fromLatin1(kind) + u" value"_qs);
            }
        }
    }
}

// Blanks are skipped anywhere; a minus must come before the "$", so "$-1" fails. "1f 00" is 1F00,
// that is 31 * 256 = 7936. A sign or prefix without digits counts as 0, but an empty or blank text
// is an error. The magnitude 2^63 is accepted only with a minus.
TEST(NumberUtilsTest, HexParsing)
{
    CheckParser(TryHexStrToInt, HexStrToInt, "hex", {
        {u"-$1F", true, -31},
        {u"1f 00", true, 7936},
        {u"$1f00", true, 7936},
        {u" 1 F ", true, 31},
        {u"ff", true, 255},
        {u"0x1F", false, 0},
        {u"$-1", false, 0},
        {u"1G", false, 0},
        {u"", false, 0},
        {u"   ", false, 0},
        {u"-", true, 0},
        {u"$", true, 0},
        {u"-$", true, 0},
        {u"--1", false, 0},
        // The signed 64-bit range and no more: a longer text does not wrap round.
        {u"$7FFFFFFFFFFFFFFF", true, INT64_MAX},
        {u"$8000000000000000", false, 0},
        {u"-$8000000000000000", true, INT64_MIN},
        {u"-$8000000000000001", false, 0},
        {u"$FFFFFFFFFFFFFFFF", false, 0},
        {u"$10000000000000000", false, 0},
        {u"$1000000000000000F", false, 0},
        {u"$00000000000000000000001F", true, 31},
        {u"\t1", false, 0},
    });
}

// 21 sevens are 63 bits, exactly INT64_MAX. A one with 21 zeros is 8^21 = 2^63, which fits only as
// a negative number.
TEST(NumberUtilsTest, OctalParsing)
{
    CheckParser(TryOctStrToInt, OctStrToInt, "octal", {
        {u"%17", true, 15},
        {u"-%17", true, -15},
        {u"777", true, 511},
        {u"7 7 7", true, 511},
        {u"8", false, 0},
        {u"%", true, 0},
        {u"", false, 0},
        {u"$17", false, 0},
        {u"777777777777777777777", true, INT64_MAX},
        {u"1000000000000000000000", false, 0},
        {u"-1000000000000000000000", true, INT64_MIN},
        {u"1777777777777777777777", false, 0},
        {u"2000000000000000000000", false, 0},
    });
}

// 63 ones are the largest value and 2^63 again needs the minus. Text of 64 ones must fail and not
// come back as -1.
TEST(NumberUtilsTest, BinaryParsing)
{
    CheckParser(TryBinStrToInt, BinStrToInt, "binary", {
        {u"!1010", true, 10},
        {u"1010", true, 10},
        {u"-!1", true, -1},
        {u"1111 0000", true, 240},
        {u"102", false, 0},
        {u"!", true, 0},
        {u"!!1", false, 0},
        {u"", false, 0},
        {u"111111111111111111111111111111111111111111111111111111111111111", true, INT64_MAX},
        {u"1000000000000000000000000000000000000000000000000000000000000000", false, 0},
        {u"-1000000000000000000000000000000000000000000000000000000000000000", true, INT64_MIN},
        {u"1111111111111111111111111111111111111111111111111111111111111111", false, 0},
        {u"10000000000000000000000000000000000000000000000000000000000000000", false, 0},
    });
}

// The parsers skip the blanks that grouping puts in. The widths 8, 11 and 32 are the digits a full
// 32-bit value needs in each base, and 0xFFFFFFFF must come back as 4294967295, not as a negative
// number.
TEST(NumberUtilsTest, FormattedValuesReadBack)
{
    for (uint32_t v : {0u, 1u, 255u, 0xBEEFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(HexStrToInt(IntToHexGroup(v, 8, 2)), static_cast<int64_t>(v));
        EXPECT_EQ(OctStrToInt(IntToOctGroup(v, 11, 3)), static_cast<int64_t>(v));
        EXPECT_EQ(BinStrToInt(IntToBinGroup(v, 32, 4)), static_cast<int64_t>(v));
    }
}

} // namespace
