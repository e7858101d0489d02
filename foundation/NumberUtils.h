#pragma once
// Integers as text (leading zeros, fixed width, digit groups, thousands
// separators; decimal, hexadecimal, octal and binary), the reverse
// conversions, and file sizes as short texts with binary or decimal units.
//
// The parsers ignore blanks anywhere in the text (RemoveSpaces of
// StringUtils), accept a leading "-" and read 64-bit values.

#include "foundation/StringUtils.h"

#include <QChar>
#include <QString>
#include <cstdint>

// --- Formatting -----------------------------------------------------------

// Decimal with at least Digits digits, zero-padded on the left (a minus sign
// precedes the digits: -7 with 3 digits gives "-007").
QString IntToZeroStr(int64_t Value, int Digits);

// Width 0: plain decimal. Otherwise right-aligned with blanks to |Width|
// characters; for a negative Width the digits are first grouped by three
// with the thousands separator of the default format settings (never next
// to the sign or the blanks), then padded.
QString IntToStrWidth(int64_t Value, int Width);

// S with Ch prepended until it has Len characters.
QString PadLeftChar(const QString &S, QChar Ch, int Len);

// Sep inserted between groups of Group characters counted from the right
// ("12345678", 4, " " gives "1234 5678"); S unchanged for Group <= 0.
QString GroupDigits(const QString &S, int Group, QChar Sep);

// Upper-case hexadecimal, octal or binary digits, padded with "0" to Digits
// digits and grouped with blanks every Group digits.
QString IntToHexGroup(uint32_t Value, int Digits, int Group);
QString IntToOctGroup(uint32_t Value, int Digits, int Group);
QString IntToBinGroup(uint32_t Value, int Digits, int Group);

// IntToZeroStr (ZeroPad) or IntToStrWidth (Value, Digits), grouped with
// blanks every Group characters.
QString IntToDecGroup(int64_t Value, int Digits, int Group, bool ZeroPad);

// A size text: below the base (1024, or 1000 when Decimal) the bytes and
// " B"; otherwise the value in "KiB", "MiB", "GiB" ("kB", "MB", "GB") with
// 2 decimals below 10, 1 below 100, else none (always 2 for gigabytes). With
// DropZeroDecimals the decimals go when the value lies within 0.1 (one
// decimal) or 0.01 (two decimals) of a whole number. DecSep replaces the
// default decimal separator unless it is the null character.
QString SizeToStr(int64_t Size, bool Decimal = false, bool DropZeroDecimals = false, QChar DecSep = QChar());

// --- Parsing --------------------------------------------------------------

// After an optional "-" an optional prefix ("$" hexadecimal, "%" octal, "!"
// binary), then digits of the radix (hexadecimal digits in either case). A
// text of only the sign and/or the prefix is valid and gives 0; an empty
// text, any other character or a value outside the signed 64-bit range is
// invalid ("$7FFFFFFFFFFFFFFF" is the largest value, "-$8000000000000000"
// the smallest; "$FFFFFFFFFFFFFFFF" is invalid, not -1). Value is 0 when the
// text is invalid.
bool TryHexStrToInt(const QString &S, int64_t &Value);
bool TryOctStrToInt(const QString &S, int64_t &Value);
bool TryBinStrToInt(const QString &S, int64_t &Value);

// The value, or platform::EConvertError with the translated message
// "%s is not a valid hex value" ("octal", "binary") filled with S.
int64_t HexStrToInt(const QString &S);
int64_t OctStrToInt(const QString &S);
int64_t BinStrToInt(const QString &S);
