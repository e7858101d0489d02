/*
 * Turns integers and sizes into text and reads radix text back. The hexadecimal, octal and binary
 * formatters share RadixGroup, and the three parsers share TryRadixStrToInt, so padding, grouping
 * and range rules live in one place each. Formatting pads first and groups afterwards; parsing
 * drops blanks first, so grouped radix output can be read back. The functions keep no state of
 * their own, but the default format settings supply the separators.
 */
#include "foundation/NumberUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <cmath>

namespace {

uint64_t Magnitude(int64_t Value)
{
    // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude 2^63 has no signed
    // 64-bit form.
    return Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
}

QString RadixGroup(uint32_t Value, int Radix, int Digits, int Group)
{
    QString s = QString::number(Value, Radix).toUpper();
    // Padding comes before grouping so that the zeros are grouped too: 0x1F with 8 digits in
    // groups of 4 gives "0000 001F".
    s = PadLeftChar(s, u'0', Digits);
    return GroupDigits(s, Group, u' ');
}

int DigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    // Larger than any radix used here, so the caller's single test d >= Radix rejects foreign
    // characters as well as digits too big for the radix.
    return 99;
}

bool TryRadixStrToInt(const QString &S, QChar Prefix, int Radix, int64_t &Value)
{
    // Set before the first return, so that every failure leaves 0 behind.
    Value = 0;
    const QString t = RemoveSpaces(S);
    if (t.isEmpty())
        return false;
    qsizetype i = 0;
    const bool negative = t.at(0) == u'-';
    if (negative)
        ++i;
    if (i < t.size() && t.at(i) == Prefix)
        ++i;
    // The magnitude must fit the signed result: up to INT64_MAX, or 2^63
    // with a minus sign. A longer text would otherwise wrap round and give a
    // plausible but wrong number (such as a negative one for a long
    // positive text), so it is invalid instead.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
        const int d = DigitValue(t.at(i));
        if (d >= Radix)
            return false;
        // Tests v * Radix + d <= limit without computing it, as the product itself could wrap. In
        // hexadecimal, fifteen digits "7FFFFFFFFFFFFFF" may take one more digit, while
        // "800000000000000" may not.
        if (v > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(Radix))
            return false;
        v = v * static_cast<uint64_t>(Radix) + static_cast<uint64_t>(d);
    }
    // The unsigned subtraction wraps, so a magnitude of 2^63 becomes INT64_MIN without a signed
    // overflow.
    Value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

} // namespace

QString IntToZeroStr(int64_t Value, int Digits)
{
    const QString digits = PadLeftChar(QString::number(Magnitude(Value)), u'0', Digits);
    return Value < 0 ? u'-' + digits : digits;
}

QString IntToStrWidth(int64_t Value, int Width)
{
    if (Width == 0)
        return QString::number(Value);
    QString digits = QString::number(Magnitude(Value));
    // Only the bare digits are grouped, before sign and padding are added: with a comma as
    // separator, 1234567 and Width -12 give "1,234,567" after three blanks.
    if (Width < 0)
        digits = GroupDigits(digits, 3, platform::defaultFormatSettings().ThousandSeparator);
    const QString text = Value < 0 ? u'-' + digits : digits;
    return PadLeftChar(text, u' ', Width < 0 ? -Width : Width);
}

QString PadLeftChar(const QString &S, QChar Ch, int Len)
{
    if (S.size() >= Len)
        return S;
    return QString(Len - S.size(), Ch) + S;
}

QString GroupDigits(const QString &S, int Group, QChar Sep)
{
    if (Group <= 0 || S.size() <= Group)
        return S;
    QString result;
    result.reserve(S.size() + S.size() / Group);
    // Length of the short group at the left, 0 when the groups divide evenly. "12345678" in threes
    // has first = 2, so separators go before indexes 2 and 5: "12 345 678". The test i > 0 below
    // prevents a leading separator when first is 0.
    const qsizetype first = S.size() % Group;
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (i > 0 && (i - first) % Group == 0)
            result.append(Sep);
        result.append(S.at(i));
    }
    return result;
}

QString IntToHexGroup(uint32_t Value, int Digits, int Group)
{
    return RadixGroup(Value, 16, Digits, Group);
}

QString IntToOctGroup(uint32_t Value, int Digits, int Group)
{
    return RadixGroup(Value, 8, Digits, Group);
}

QString IntToBinGroup(uint32_t Value, int Digits, int Group)
{
    return RadixGroup(Value, 2, Digits, Group);
}

QString IntToDecGroup(int64_t Value, int Digits, int Group, bool ZeroPad)
{
    const QString s = ZeroPad ? IntToZeroStr(Value, Digits) : IntToStrWidth(Value, Digits);
    return GroupDigits(s, Group, u' ');
}

QString SizeToStr(int64_t Size, bool Decimal, bool DropZeroDecimals, QChar DecSep)
{
    const int64_t base = Decimal ? 1000 : 1024;
    // Negative sizes end here too and are shown as plain bytes.
    if (Size < base)
        return QString::number(Size) + QStringLiteral(" B");

    static const char *const binaryUnits[] = {"KiB", "MiB", "GiB"};
    static const char *const decimalUnits[] = {"kB", "MB", "GB"};
    const QChar sep = DecSep.isNull() ? platform::defaultFormatSettings().DecimalSeparator : DecSep;

    double v = static_cast<double>(Size) / static_cast<double>(base);
    int unit = 0;
    // Stops at the third unit, so larger sizes just give a bigger number of GiB or GB.
    while (unit < 2 && v >= static_cast<double>(base)) {
        v /= static_cast<double>(base);
        ++unit;
    }
    int decimals = unit == 2 ? 2 : (v < 10 ? 2 : (v < 100 ? 1 : 0));
    // 2050 bytes are 2.002 KiB, within 0.01 of 2, and become "2 KiB" instead of "2.00 KiB".
    if (DropZeroDecimals && decimals > 0) {
        const double tolerance = decimals == 1 ? 0.1 : 0.01;
        if (std::fabs(v - std::round(v)) < tolerance)
            decimals = 0;
    }
    QString text = QString::number(v, 'f', decimals);
    // QString::number writes "." in any locale, so this one replacement is enough.
    text.replace(u'.', sep);
    return text + u' ' + QLatin1String(Decimal ? decimalUnits[unit] : binaryUnits[unit]);
}

bool TryHexStrToInt(const QString &S, int64_t &Value)
{
    return TryRadixStrToInt(S, u'$', 16, Value);
}

bool TryOctStrToInt(const QString &S, int64_t &Value)
{
    return TryRadixStrToInt(S, u'%', 8, Value);
}

bool TryBinStrToInt(const QString &S, int64_t &Value)
{
    return TryRadixStrToInt(S, u'!', 2, Value);
}

int64_t HexStrToInt(const QString &S)
{
    int64_t v = 0;
    // The flag decides, not the value, because 0 is both a valid result and what a failed parse
    // leaves.
    if (!TryHexStrToInt(S, v))
        throw platform::EConvertError(TryFormat(_("%s is not a valid hex value"), {S}));
    return v;
}

int64_t OctStrToInt(const QString &S)
{
    int64_t v = 0;
    if (!TryOctStrToInt(S, v))
        throw platform::EConvertError(TryFormat(_("%s is not a valid octal value"), {S}));
    return v;
}

int64_t BinStrToInt(const QString &S)
{
    int64_t v = 0;
    if (!TryBinStrToInt(S, v))
        throw platform::EConvertError(TryFormat(_("%s is not a valid binary value"), {S}));
    return v;
}
