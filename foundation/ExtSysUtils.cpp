/*
 * Formats text from a percent-style format string with typed arguments, and turns system error
 * codes into translated messages built with that same formatter. The format is read once from left
 * to right: each specifier picks its argument, a helper for its kind of value makes the text, and
 * the width is applied last. A format and arguments that do not fit raise an exception, which the
 * Try variant turns into a readable string. Error codes go through one lookup whose empty result
 * means "no text", and the public functions differ in what they add to it or put in its place. The
 * only state kept between calls is the set of number conventions, read from the locale settings at
 * first use.
 */
#include "foundation/ExtSysUtils.h"

#include "foundation/Translation.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Limits of width and precision: a (translated) format asking for more is
// a fault of the format, not a reason to allocate gigabytes.
constexpr int MaxFieldSize = 65536;
// Decimal digits a double can carry; more precision only adds noise.
constexpr int MaxFloatPrecision = 18;

// The number and money conventions that %n, %f and %m use.
struct NumberConventions
{
    QChar thousandSeparator = QLatin1Char(',');
    QChar decimalSeparator = QLatin1Char('.');
    QString currencyString;
    int currencyFormat = 0;    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int negCurrFormat = 1;     // 0 "($1)", 1 "-$1", ... 15 "(1 $)"
    int currencyDecimals = 2;
};

// The separators are the process locale's format settings, taken once, as
// the class library takes its global settings at start-up. Linux locales
// name no currency format for us, so money has no currency string.
const NumberConventions &conventions()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // formatting needs no lock here. Locale settings that change after the first number was
    // formatted have no effect on later ones.
    static const NumberConventions c = [] {
        NumberConventions n;
        const platform::TFormatSettings fs = platform::defaultFormatSettings();
        n.thousandSeparator = fs.ThousandSeparator;
        n.decimalSeparator = fs.DecimalSeparator;
        return n;
    }();
    return c;
}

// The message is filled with replace and not with Format, because Format ends up here itself: a
// broken translation of this text would otherwise call this function again and again. A
// translation without %s only loses the quoted format.
[[noreturn]] void invalidFormat(const QString &fmt)
{
    QString msg = _("Format '%s' invalid or incompatible with argument");
    msg.replace(QLatin1String("%s"), fmt);
    throw platform::EFormatError(msg);
}

// Raised when a specifier or a "*" asks for an argument past the end of the list. It is built with
// replace for the same reason as invalidFormat.
[[noreturn]] void missingArgument(const QString &fmt)
{
    QString msg = _("No argument for format '%s'");
    msg.replace(QLatin1String("%s"), fmt);
    throw platform::EFormatError(msg);
}

// Width is a minimum and never cuts: "12345" at width 3 comes back whole. It counts UTF-16 units,
// so a character outside the basic plane counts as two.
QString pad(const QString &text, int width, bool left)
{
    if (text.size() >= width)
        return text;
    const QString fill(width - text.size(), QLatin1Char(' '));
    return left ? text + fill : fill + text;
}

// Digits of an unsigned value in base 10 or 16, at least minDigits long.
QString digits(uint64_t v, int base, int minDigits)
{
    // A negative minDigits, which stands for "no precision given", adds nothing because the size
    // is never below it. Value 255 in base 16 with minDigits 4 gives "00FF".
    QString s = QString::number(static_cast<qulonglong>(v), base).toUpper();
    if (s.size() < minDigits)
        s.prepend(QString(minDigits - s.size(), QLatin1Char('0')));
    return s;
}

// Expects bare digits without a sign, since every character counts towards the groups of three.
QString groupThousands(const QString &intPart, QChar separator)
{
    if (separator.isNull())
        return intPart;
    QString out;
    const qsizetype n = intPart.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes in wherever a multiple of three digits is left. "1234567" has n = 7, so
        // it is set before index 1 (6 left) and index 4 (3 left), giving 1,234,567. The test i > 0
        // keeps "123" from starting with one.
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += intPart[i];
    }
    return out;
}

// Looks at the rounded text and not at the number, because rounding decides whether a minus sign
// makes sense: -0.004 with two decimals shows as "0.00", and this returns false for it. Separators
// are passed over.
bool hasNonZeroDigit(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= '1' && c.unicode() <= '9')
            return true;
    return false;
}

QString nonFinite(double v)
{
    // NaN is tested first because every comparison with it is false, so it would otherwise come
    // out as "INF".
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Fixed notation without sign: integer part (grouped when asked) and
// `decimals` decimals.
QString fixedAbs(double absValue, int decimals, bool group)
{
    const auto &c = conventions();
    // The largest double has 309 digits before the decimal point, so 400 characters plus the
    // decimals hold any finite value with its point and final zero byte. Callers bring the number
    // of decimals into the range 0 to MaxFloatPrecision first.
    std::vector<char> buf(400 + static_cast<size_t>(decimals));
    std::snprintf(buf.data(), buf.size(), "%.*f", decimals, absValue);
    const QString s = QString::fromLatin1(buf.data());
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? s : s.left(dot);
    const QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    if (group)
        intPart = groupThousands(intPart, c.thousandSeparator);
    // With 0 decimals there is no fraction, and the decimal separator is left out as well.
    return frac.isEmpty() ? intPart : intPart + c.decimalSeparator + frac;
}

// Significant digits (without trailing zeros unless keepZeros) and the
// exponent of the first digit, from rounding to `precision` digits.
void decimalDigits(double absValue, int precision, QString &mantissa, int &exponent)
{
    char buf[64];
    // %e counts the digits after the point, hence precision - 1; precision must be at least 1. For
    // 1234.5 and precision 3 the text is "1.23e+03", which gives mantissa "123" and exponent 3.
    // Trailing zeros stay in the mantissa, and formatGeneral strips them itself.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, absValue);
    const QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    mantissa = s.left(e);
    mantissa.remove(QLatin1Char('.'));
    // The exponent is read after rounding, so a carry is already in it: 9.99 at precision 2
    // becomes "1.0e+01", with exponent 1 and not 0.
    exponent = s.mid(e + 1).toInt();
}

// The two callers differ in the plus sign: exponent 5 with three digits is "E+005" when alwaysSign
// is set and "E005" when not. A minus sign is written in both cases.
QString exponentText(int exponent, bool alwaysSign, int minDigits)
{
    QString s = QStringLiteral("E");
    if (exponent < 0)
        s += QLatin1Char('-');
    else if (alwaysSign)
        s += QLatin1Char('+');
    return s + digits(static_cast<uint64_t>(std::abs(exponent)), 10, minDigits);
}

// Shows all the digits asked for, trailing zeros included: 1500 at precision 3 gives "1.50E+003".
// The sign is put on at the end, since the digits come from the absolute value, and negative zero
// gets none.
QString formatScientific(double v, int precision)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    QString mantissa;
    int exponent = 0;
    decimalDigits(std::fabs(v), precision, mantissa, exponent);
    if (v == 0)
        exponent = 0;
    QString s = mantissa.left(1);
    if (mantissa.size() > 1)
        s += conventions().decimalSeparator + mantissa.mid(1);
    s += exponentText(exponent, true, 3);
    return std::signbit(v) && v != 0 ? QLatin1Char('-') + s : s;
}

QString formatGeneral(double v, int precision)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    // Zero has no first significant digit for the choice between fixed and scientific to rest on,
    // so it leaves early; negative zero also gives a plain "0".
    if (v == 0)
        return QStringLiteral("0");
    const QChar dec = conventions().decimalSeparator;
    QString mantissa;
    int exponent = 0;
    decimalDigits(std::fabs(v), precision, mantissa, exponent);
    // At least one digit must remain, because the scientific branch below starts with the first
    // one.
    while (mantissa.size() > 1 && mantissa.endsWith(QLatin1Char('0')))
        mantissa.chop(1);
    QString s;
    // Fixed when the integer digits fit into the precision and the value
    // is at least 0.00001; otherwise scientific.
    if (exponent + 1 <= precision && exponent >= -5) {
        // The first exponent + 1 digits belong before the separator. 12.5 has mantissa "125" and
        // exponent 1, so "12" and "5" are joined.
        if (exponent >= 0) {
            QString intPart = mantissa.left(exponent + 1);
            // Stripping the trailing zeros can also take digits of the integer part, which are put
            // back here: 1500 has mantissa "15" and exponent 3, so two zeros are added to reach
            // four digits.
            if (intPart.size() < exponent + 1)
                intPart += QString(exponent + 1 - intPart.size(), QLatin1Char('0'));
            const QString frac = mantissa.mid(exponent + 1);
            s = frac.isEmpty() ? intPart : intPart + dec + frac;
        } else {
            // The first digit stands -exponent places after the separator, so one zero fewer goes
            // before it. 0.00015 has exponent -4 and mantissa "15": three zeros, then 15.
            s = QLatin1Char('0') + QString(dec) + QString(-exponent - 1, QLatin1Char('0')) + mantissa;
        }
    } else {
        // Reached for values too large or too small for fixed notation. 1e20 at precision 15 gives
        // "1E020", and 999.9 at precision 3 rounds up to exponent 3, needs four integer digits and
        // gives "1E003".
        s = mantissa.left(1);
        if (mantissa.size() > 1)
            s += dec + mantissa.mid(1);
        s += exponentText(exponent, false, 3);
    }
    return v < 0 ? QLatin1Char('-') + s : s;
}

QString formatMoney(double v, int decimals)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    const auto &c = conventions();
    const QString num = fixedAbs(std::fabs(v), decimals, true);
    const QString &cur = c.currencyString;
    // An amount that rounds to zero takes the positive pattern, so neither a minus sign nor
    // brackets appear around 0.00.
    const bool negative = v < 0 && hasNonZeroDigit(num);
    if (!negative) {
        switch (c.currencyFormat) {
        case 1: return num + cur;
        case 2: return cur + QLatin1Char(' ') + num;
        case 3: return num + QLatin1Char(' ') + cur;
        default: return cur + num;
        }
    }
    // Each pattern places the sign or brackets itself, because num holds the absolute value. The
    // default branch covers value 1, the one set in NumberConventions, and any number outside the
    // table; with the empty currency string it gives just "-" and the amount.
    switch (c.negCurrFormat) {
    case 0: return QLatin1Char('(') + cur + num + QLatin1Char(')');
    case 2: return cur + QLatin1Char('-') + num;
    case 3: return cur + num + QLatin1Char('-');
    case 4: return QLatin1Char('(') + num + cur + QLatin1Char(')');
    case 5: return QLatin1Char('-') + num + cur;
    case 6: return num + QLatin1Char('-') + cur;
    case 7: return num + cur + QLatin1Char('-');
    case 8: return QLatin1Char('-') + num + QLatin1Char(' ') + cur;
    case 9: return QLatin1Char('-') + cur + QLatin1Char(' ') + num;
    case 10: return num + QLatin1Char(' ') + cur + QLatin1Char('-');
    case 11: return cur + QLatin1Char(' ') + num + QLatin1Char('-');
    case 12: return cur + QLatin1Char(' ') + QLatin1Char('-') + num;
    case 13: return num + QLatin1Char('-') + QLatin1Char(' ') + cur;
    case 14: return QLatin1Char('(') + cur + QLatin1Char(' ') + num + QLatin1Char(')');
    case 15: return QLatin1Char('(') + num + QLatin1Char(' ') + cur + QLatin1Char(')');
    default: return QLatin1Char('-') + cur + num;
    }
}

} // namespace

QString Format(const QString &fmt, FormatArgs args)
{
    // The arguments are copied into a vector so that an index can reach any of them. The
    // references nextArg returns point into this copy and hold until Format returns.
    const std::vector<FormatArg> list(args.begin(), args.end());
    QString out;
    out.reserve(fmt.size() + 16);
    size_t argIndex = 0;
    const qsizetype n = fmt.size();
    qsizetype i = 0;

    // Steps argIndex on with every use, so a "*" takes its argument before the value does: "%*d"
    // with 6 and 42 reads the width 6 first and then shows 42 padded to six characters.
    auto nextArg = [&]() -> const FormatArg & {
        if (argIndex >= list.size())
            missingArgument(fmt);
        return list[argIndex++];
    };
    // A run of digits or "*" (taken from the next argument); none when absent.
    auto readNumber = [&](bool allowStar) -> std::optional<int> {
        if (i < n && allowStar && fmt[i] == QLatin1Char('*')) {
            ++i;
            const FormatArg &a = nextArg();
            if (const auto *p = std::get_if<int64_t>(&a.value())) {
                // The range is checked in 64 bits before the cast to int, which could otherwise
                // turn a huge argument into a small, valid-looking width.
                if (*p > MaxFieldSize || *p < -MaxFieldSize)
                    invalidFormat(fmt);
                return static_cast<int>(*p);
            }
            if (const auto *p = std::get_if<uint64_t>(&a.value())) {
                if (*p > static_cast<uint64_t>(MaxFieldSize))
                    invalidFormat(fmt);
                return static_cast<int>(*p);
            }
            invalidFormat(fmt);
        }
        if (i >= n || fmt[i].unicode() < '0' || fmt[i].unicode() > '9')
            return std::nullopt;
        int64_t v = 0;
        while (i < n && fmt[i].unicode() >= '0' && fmt[i].unicode() <= '9') {
            v = v * 10 + (fmt[i].unicode() - '0');
            // Checked after each digit, so v stays far below the limits of int64_t however long
            // the run of digits is.
            if (v > MaxFieldSize)
                invalidFormat(fmt);
            ++i;
        }
        return static_cast<int>(v);
    };

    while (i < n) {
        const QChar ch = fmt[i];
        if (ch != QLatin1Char('%')) {
            out += ch;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            invalidFormat(fmt);
        // Only a percent sign directly after the first is a literal one. In "%5%" the second is
        // read as a type letter, matches no case and raises.
        if (fmt[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // [index:]
        const qsizetype save = i;
        const std::optional<int> index = readNumber(false);
        if (index && i < n && fmt[i] == QLatin1Char(':'))
            argIndex = static_cast<size_t>(*index), ++i;
        else
            i = save;
        // [-]
        bool left = false;
        if (i < n && fmt[i] == QLatin1Char('-'))
            left = true, ++i;
        // [width]
        int width = readNumber(true).value_or(0);
        if (width < 0) { // a negative width from "*" left-justifies
            left = true;
            width = -width;
        }
        // [.precision]; a negative one from "*" means the default
        int precision = -1;
        if (i < n && fmt[i] == QLatin1Char('.')) {
            ++i;
            // A point without digits means precision 0, so "%.s" gives an empty text. Negative
            // values from "*" are all brought to -1, the mark for "not given" that the branches
            // below test for.
            precision = std::max(readNumber(true).value_or(0), -1);
        }
        // The format ended inside a specifier, as in "abc %-5", so there is no type letter to
        // read.
        if (i >= n)
            invalidFormat(fmt);
        const char16_t t = fmt[i].toUpper().unicode();
        // Letters outside ASCII become the zero character, which has no case below, so that the
        // narrowing to char cannot make one of them look like a valid type.
        const char type = t < 128 ? static_cast<char>(t) : '\0';
        ++i;

        QString text;
        switch (type) {
        case 'D':
        case 'U':
        case 'X':
        case 'P': {
            const FormatArg &a = nextArg();
            bool negative = false;
            uint64_t mag = 0;
            if (const auto *p = std::get_if<int64_t>(&a.value())) {
                if (type == 'D') {
                    negative = *p < 0;
                    // Negating in unsigned arithmetic is defined for the smallest int64_t too,
                    // whose magnitude 9223372036854775808 does not fit the signed type. For -5 the
                    // complement is 4, and adding 1 gives 5.
                    mag = negative ? (~static_cast<uint64_t>(*p) + 1) : static_cast<uint64_t>(*p);
                } else {
                    // Without the cut to 32 bits an int of -1 would show as sixteen F digits under
                    // %x, because it is stored widened to 64 bits; with it the result is FFFFFFFF.
                    mag = a.narrow() ? static_cast<uint32_t>(*p) : static_cast<uint64_t>(*p);
                }
            } else if (const auto *p = std::get_if<uint64_t>(&a.value())) {
                mag = *p;
            } else {
                invalidFormat(fmt);
            }
            if (type == 'P')
                text = digits(mag, 16, 16);
            else
                text = digits(mag, type == 'X' ? 16 : 10, precision);
            // The sign comes after the zero filling and is not counted in the precision: -5 with
            // "%.3d" gives "-005".
            if (negative)
                text.prepend(QLatin1Char('-'));
            break;
        }
        case 'E':
        case 'F':
        case 'G':
        case 'N':
        case 'M': {
            const FormatArg &a = nextArg();
            // Only a double will do. An integer argument given to %f raises and is not converted,
            // so a caller has to pass 2.0 and not 2.
            const auto *p = std::get_if<double>(&a.value());
            if (!p)
                invalidFormat(fmt);
            const double v = *p;
            if (type == 'E' || type == 'G') {
                int prec = precision < 0 ? 15 : precision;
                // These types count significant digits, of which there must be at least one, so
                // precision 0 is raised to 1; decimalDigits relies on that.
                prec = std::clamp(prec, 1, MaxFloatPrecision);
                text = type == 'E' ? formatScientific(v, prec) : formatGeneral(v, prec);
            } else if (type == 'M') {
                int prec = precision < 0 ? conventions().currencyDecimals : precision;
                text = formatMoney(v, std::min(prec, MaxFloatPrecision));
            } else {
                int prec = precision < 0 ? 2 : std::min(precision, MaxFloatPrecision);
                if (!std::isfinite(v)) {
                    text = nonFinite(v);
                } else {
                    text = fixedAbs(std::fabs(v), prec, type == 'N');
                    // No "-0.00": the sign only when a digit other than 0 shows.
                    if (v < 0 && hasNonZeroDigit(text))
                        text.prepend(QLatin1Char('-'));
                }
            }
            break;
        }
        case 'S': {
            const FormatArg &a = nextArg();
            const auto *p = std::get_if<QString>(&a.value());
            if (!p)
                invalidFormat(fmt);
            // The text is cut before it is padded: "%5.2s" with "abcd" gives three spaces and
            // "ab".
            text = precision >= 0 && precision < p->size() ? p->left(precision) : *p;
            break;
        }
        default:
            invalidFormat(fmt);
        }
        out += width > 0 ? pad(text, width, left) : text;
    }
    return out;
}

QString TryFormat(const QString &fmt, FormatArgs args)
{
    // The failed format is returned unfilled, so the message still shows which text was meant,
    // though its arguments are lost.
    try {
        return Format(fmt, args);
    } catch (const platform::Exception &) {
        return _("Format error: ") + fmt;
    }
}

namespace {

// Our own text of each system error code the suite meets; empty for others.
QString errorText(uint32_t code)
{
    // Codes listed here are matched as whole 32-bit values before the facility rule at the end is
    // tried, so an HRESULT can have a text of its own.
    switch (code) {
    case 0: return _("The operation completed successfully");
    case 1: return _("Incorrect function");
    case 2: return _("The system cannot find the file specified");
    case 3: return _("The system cannot find the path specified");
    case 4: return _("Too many files are open");
    case 5: return _("Access is denied");
    case 6: return _("The handle is invalid");
    case 8: return _("Not enough memory is available to complete this operation");
    case 21: return _("The device is not ready");
    case 29: return _("The device cannot be written to");
    case 30: return _("The device cannot be read from");
    case 31: return _("A device attached to the system is not functioning");
    case 32: return _("The file is in use by another process");
    case 38: return _("The end of the file has been reached");
    case 50: return _("The request is not supported");
    case 53: return _("The network path was not found");
    case 80: return _("The file exists");
    case 87: return _("The parameter is incorrect");
    case 109: return _("The pipe has been ended");
    case 112: return _("There is not enough space on the disk");
    case 120: return _("This function is not supported on this system");
    case 122: return _("The data area passed to a system call is too small");
    case 123: return _("The file name, folder name or volume label syntax is incorrect");
    case 145: return _("The folder is not empty");
    case 170: return _("The requested resource is in use");
    case 183: return _("Cannot create a file when that file already exists");
    case 206: return _("The file name or extension is too long");
    case 258: return _("The wait operation timed out");
    case 259: return _("No more data is available");
    case 995: return _("The I/O operation has been aborted");
    case 1067: return _("The process terminated unexpectedly");
    case 1117: return _("The request could not be performed because of an I/O device error");
    case 1167: return _("The device is not connected");
    case 1223: return _("The operation was cancelled by the user");
    case 1311: return _("No logon service can check the password: the PAM service \"karvel\" is not configured");
    case 1314: return _("A required privilege is not held by the client");
    case 1326: return _("The user name or password is incorrect");
    case 1327: return _("Account restrictions are preventing this user from signing in");
    case 1328: return _("Your account has time restrictions that keep you from signing in right now");
    case 1329: return _("This user is not allowed to sign in to this computer");
    case 1330: return _("The password for this account has expired");
    case 1331: return _("This user cannot sign in because this account is currently disabled");
    case 1332: return _("No mapping between account names and security IDs was done");
    case 4320: return _("The operator or administrator has refused the request");
    case 0x80004001u: return _("Not implemented");
    case 0x80004005u: return _("Unspecified error");
    case 0x8000FFFFu: return _("Catastrophic failure");
    case 0x80010119u: return _("Security must be initialized before any interfaces are used; it cannot be changed once initialized");
    case 0x80041315u: return _("The Task Scheduler service is not running");
    case 0x00041301u: return _("The task is currently running");
    case 0x00041303u: return _("The task has not yet run");
    case 0x00041306u: return _("The last run of the task was terminated by the user");
    case 0x8004131Au: return _("The task XML is malformed");
    case 0x80041326u: return _("The task is disabled");
    // The low word 0x0534 is 1332, which has a different text above. This entry has to stay in the
    // switch, or the facility rule below would give the one about account names.
    case 0x80070534u: return _("Scheduled tasks that run whether the user is logged on or not can run only under the account of the current user");
    // 0x80070005 is not listed, so its low word 5 is looked up and gives "Access is denied". The
    // call goes only one level deep, because a code of at most 0xFFFF fails both tests. A low word
    // of 0 is left out, or 0x80070000 would read as a success.
    default: break;
    }
    // A system error code in the Windows facility (7), as an HRESULT
    // (0x8007xxxx) or as the file tools keep it (0x0007xxxx), has that
    // code's text.
    if (((code & 0xFFFF0000u) == 0x80070000u || (code & 0xFFFF0000u) == 0x00070000u) && (code & 0xFFFFu) != 0)
        return errorText(code & 0xFFFFu);
    return QString();
}

} // namespace

QString SystemMessageText(uint32_t code)
{
    const QString text = errorText(code);
    // The fallback cannot loop: SystemErrorMessage does its own lookup and does not call back
    // here.
    return text.isEmpty() ? SystemErrorMessage(code) : text;
}

bool HasSystemErrorText(uint32_t code)
{
    // Goes through the same lookup as the messages, so codes that get their text through the
    // facility rule count as known too.
    return !errorText(code).isEmpty();
}

// %.8x fills up to eight digits, so code 5 gives "Access is denied (0x00000005)" and code 7, which
// has no entry, "Error code = 0x00000007". TryFormat keeps a formatting error from being raised
// while another error is being reported.
QString SystemErrorMessage(uint32_t code)
{
    const QString text = errorText(code);
    if (text.isEmpty())
        return _("Error code") + TryFormat(QStringLiteral(" = 0x%.8x"), {code});
    return text + TryFormat(QStringLiteral(" (0x%.8x)"), {code});
}
