#pragma once
// System error texts and the suite's formatting routine that never raises.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

// One argument of Format/TryFormat: an integer, an unsigned integer, a
// floating-point number or a text, as the class library's format accepts them.
// 32-bit integers remember their width, so that %u and %x show a negative
// 32-bit value as its 32-bit pattern (-1 gives FFFFFFFF), as the suite's
// error codes and HRESULTs expect.
class FormatArg
{
public:
    FormatArg(int v) : m_value(static_cast<int64_t>(v)), m_narrow(true) {}
    FormatArg(long v) : m_value(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : m_value(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : m_value(static_cast<uint64_t>(v)), m_narrow(true) {}
    FormatArg(unsigned long v) : m_value(static_cast<uint64_t>(v)) {}
    FormatArg(unsigned long long v) : m_value(static_cast<uint64_t>(v)) {}
    FormatArg(double v) : m_value(v) {}
    FormatArg(const QString &v) : m_value(v) {}
    FormatArg(const char *v) : m_value(QString::fromUtf8(v)) {}

    using Value = std::variant<int64_t, uint64_t, double, QString>;
    const Value &value() const { return m_value; }
    // True for an argument that came from a 32-bit integer.
    bool narrow() const { return m_narrow; }

private:
    Value m_value;
    bool m_narrow = false;
};

using FormatArgs = std::initializer_list<FormatArg>;

// The class library's Format: %[index:][-][width][.precision]type with the
// types d u x (X) e f g n m p s and %% ; "*" as width or precision takes it
// from the next (integer) argument. The type letters are case-insensitive
// and hexadecimal digits are upper case.
//   d u x   integers; precision = minimum number of digits
//   e       scientific, precision = significant digits (default 15),
//           exponent "E", sign and at least three digits
//   f n     fixed, precision = decimals (default 2); n with thousands separators
//   g       shortest of fixed and scientific, precision = significant digits
//   m       money in the format settings' currency format
//   p       an integer shown as a pointer (16 hexadecimal digits)
//   s       text; precision = maximum number of characters
// An index selects the argument (0-based); later specifiers continue after it.
// Raises platform::EFormatError when the format and the arguments do not fit
// (wrong argument type, missing argument, malformed specifier, widths or
// precisions beyond 65536).
QString Format(const QString &fmt, FormatArgs args);

// Format, but a failing format gives the translated "Format error: " followed
// by the format instead of raising.
QString TryFormat(const QString &fmt, FormatArgs args);

// Our own English (translated) text of a system error code followed by
// " (0x%.8x)"; an HRESULT 0x8007xxxx has the text of the code xxxx. A code
// without a text gives the translated "Error code" followed by " = 0x%.8x".
QString SystemErrorMessage(uint32_t code);

// The system's text of a code alone, without the number; a code without a
// text gives SystemErrorMessage's "Error code = 0x..." form.
QString SystemMessageText(uint32_t code);

// True when SystemErrorMessage has a text for the code.
bool HasSystemErrorText(uint32_t code);
