#pragma once
// System error texts and the suite's formatting routine that never raises.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

// One argument of Format/TryFormat: an integer, an unsigned integer, a
// floating-point number or a text, as the class library's format accepts them.
class FormatArg
{
public:
    FormatArg(int v) : m_value(static_cast<int64_t>(v)) {}
    FormatArg(long v) : m_value(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : m_value(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : m_value(static_cast<uint64_t>(v)) {}
    FormatArg(unsigned long v) : m_value(static_cast<uint64_t>(v)) {}
    FormatArg(unsigned long long v) : m_value(static_cast<uint64_t>(v)) {}
    FormatArg(double v) : m_value(v) {}
    FormatArg(const QString &v) : m_value(v) {}
    FormatArg(const char *v) : m_value(QString::fromUtf8(v)) {}

    using Value = std::variant<int64_t, uint64_t, double, QString>;
    const Value &value() const { return m_value; }

private:
    Value m_value;
};

using FormatArgs = std::initializer_list<FormatArg>;

// The class library's Format: %[index:][-][width][.precision]type with the
// types d u x (X) e f g n m p s and %% ; raises platform::EFormatError when the
// format and the arguments do not fit.
QString Format(const QString &fmt, FormatArgs args);

// Format, but a failing format gives the translated "Format error: " followed
// by the format instead of raising.
QString TryFormat(const QString &fmt, FormatArgs args);

// The text of a system error code followed by " (0x%.8x)".
QString SystemErrorMessage(uint32_t code);
