/*
 * Pins the texts given by Format, TryFormat and SystemErrorMessage. Good formats run from a
 * parameter table whose rows hold a function that calls Format and the text it should give; bad
 * ones must raise EFormatError, which TryFormat turns into a text. Expected numbers are written
 * with fixed separators and translated to the process locale before comparing. The error message
 * tests cover plain system codes, codes wrapped in a larger value and the fallback for unknown
 * ones.
 */
#include "foundation/ExtSysUtils.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

// The call is kept as a function so that Format runs inside the test body and not while the table
// is being built.
struct FormatCase
{
    const char *name;
    std::function<QString()> run;
    const char *expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FormatCase; it makes a failing row show its name.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

// Expected texts are written with "," for thousands and "." for decimals;
// numbers follow the process locale's separators.
QString localized(const char *expected, bool numeric)
{
    QString s = QString::fromUtf8(expected);
    if (!numeric)
        return s;
    const platform::TFormatSettings fs = platform::defaultFormatSettings();
    // One pass replaces a character at most once, so swapped separators do not get mixed up: with
    // "." for thousands and "," for decimals, 1,234.50 becomes 1.234,50. Two replacements in a row
    // would turn both into the same sign.
    for (QChar &c : s) {
        if (c == QLatin1Char(','))
            c = fs.ThousandSeparator;
        else if (c == QLatin1Char('.'))
            c = fs.DecimalSeparator;
    }
    return s;
}

TEST_P(FormatTable, GivesExpectedText)
{
    const FormatCase &c = GetParam();
    const std::string name = c.name;
    // Whether a row is numeric hangs on its name: the first letter f, n, e, g or m, or one of the
    // two names listed. A new row whose number depends on the locale needs such a name; other rows
    // are compared literally.
    const bool numeric = name[0] == 'f' || name[0] == 'n' || name[0] == 'e' || name[0] == 'g' || name[0] == 'm'
                         || name == "star precision" || name == "several";
    EXPECT_EQ(c.run(), localized(c.expected, numeric)) << c.name;
}

// The arguments after the expected text become the braced list passed to Format, which is empty
// when there are none. The lambda captures nothing, so they must be literals or other constant
// expressions, and fmt must be a string literal for QStringLiteral.
#define CASE(name, fmt, expected, ...) \
    FormatCase{name, [] { return Format(QStringLiteral(fmt), {__VA_ARGS__}); }, expected}

// Stars take their values from the list ahead of the value itself: "[%*.*d]" with 5, 3, 7 has
// width 5 and precision 3, so 7 becomes 007 and is padded to "[  007]". An index moves the reading
// position: "%1:s %s %0:s" with a, b, c gives b, then the next one, c, then a. The argument's own
// size decides the unsigned forms, so under %u -1 gives 4294967295 and -1LL gives
// 18446744073709551615. For e the precision counts all mantissa digits, so .3 gives 1.23E-004.
INSTANTIATE_TEST_SUITE_P(
    Types, FormatTable,
    ::testing::Values(
        CASE("plain text", "no placeholders", "no placeholders"),
        CASE("percent", "100%% sure", "100% sure"),
        CASE("d", "%d items", "42 items", 42),
        CASE("d negative", "%d", "-7", -7),
        CASE("d 64-bit", "%d", "9000000000", 9000000000LL),
        CASE("d unsigned 64-bit", "%d", "18446744073709551615", 18446744073709551615ULL),
        CASE("d precision", "%.3d", "005", 5),
        CASE("d precision negative", "%.3d", "-005", -5),
        CASE("d width", "[%5d]", "[   42]", 42),
        CASE("d width left", "[%-5d]", "[42   ]", 42),
        CASE("d width smaller than text", "[%1d]", "[12345]", 12345),
        CASE("u", "%u", "123", 123u),
        CASE("u of negative 32-bit", "%u", "4294967295", -1),
        CASE("u of negative 64-bit", "%u", "18446744073709551615", -1LL),
        CASE("x upper-case digits", "%x", "FF", 255),
        CASE("X", "%X", "FF", 255),
        CASE("x of negative 32-bit", "%x", "FFFFFFFF", -1),
        CASE("x of HRESULT as int", "%.8x", "80070005", static_cast<int>(0x80070005u)),
        CASE(".8x", "0x%.8x", "0x00000005", 5u),
        CASE("x of 64-bit", "%x", "123456789A", 0x123456789ALL),
        CASE("p", "%p", "00000000DEADBEEF", 0xDEADBEEFull),
        CASE("s", "Hello %s!", "Hello world!", "world"),
        CASE("s precision truncates", "%.3s", "abc", "abcdef"),
        CASE("s width", "[%6s]", "[   abc]", "abc"),
        CASE("s width left", "[%-6s]", "[abc   ]", "abc"),
        CASE("s non-ASCII", "%s", "Grüße", QString::fromUtf8("Grüße")),
        CASE("type letters case-insensitive", "%S %D", "a 1", "a", 1),
        CASE("f default two decimals", "%f", "3.14", 3.14159),
        CASE("f precision", "%.3f", "2.500", 2.5),
        CASE("f precision 0 rounds", "%.0f", "3", 2.5000001),
        CASE("f negative", "%.1f", "-1.5", -1.5),
        CASE("f no negative zero", "%.1f", "0.0", -0.01),
        CASE("f large has no separators", "%.2f", "1234567.89", 1234567.891),
        CASE("n groups thousands", "%n", "1,234,567.89", 1234567.891),
        CASE("n precision 0", "%.0n", "12,345", 12345.0),
        CASE("n small", "%.0n", "999", 999.0),
        CASE("n negative", "%.1n", "-1,000.0", -1000.0),
        CASE("e default precision", "%e", "1.23450000000000E+003", 1234.5),
        CASE("e precision", "%.3e", "1.23E-004", 0.000123456),
        CASE("e zero", "%.2e", "0.0E+000", 0.0),
        CASE("g fixed", "%g", "1234.5", 1234.5),
        CASE("g trailing zeros removed", "%g", "2", 2.0),
        CASE("g precision", "%.3g", "3.14", 3.14159),
        CASE("g scientific large", "%.3g", "1.23E004", 12345.0),
        CASE("g scientific small", "%g", "1E-006", 0.000001),
        CASE("g small fixed", "%g", "0.0001", 0.0001),
        CASE("g zero", "%g", "0", 0.0),
        CASE("m", "%m", "1,234.50", 1234.5),
        CASE("m negative", "%m", "-2.00", -2.0),
        CASE("index", "%1:s %0:s", "b a", "a", "b"),
        CASE("index continues", "%1:s %s %0:s", "b c a", "a", "b", "c"),
        CASE("index with width", "[%1:-4s]", "[b   ]", "a", "b"),
        CASE("star width", "[%*d]", "[   7]", 4, 7),
        CASE("star precision", "%.*f", "1.500", 3, 1.5),
        CASE("star width and precision", "[%*.*d]", "[  007]", 5, 3, 7),
        CASE("star negative width left-justifies", "[%*d]", "[7   ]", -4, 7),
        CASE("extra arguments ignored", "%d", "1", 1, 2, 3),
        CASE("several", "%s: %d of %u (%.1f%%)", "Files: 3 of 4 (75.0%)", "Files", 3, 4u, 75.0)));

#undef CASE

struct BadCase
{
    const char *fmt;
    std::function<QString(const QString &)> run;
};

TEST(Format, MismatchesRaiseFormatError)
{
    // Types are not converted: an integer does not serve %f, nor text %d. The star rows fail
    // because a width or precision must be an integer, because the 4 is used up as the width and
    // leaves no value, or because the width is too large.
    const BadCase cases[] = {
        {"%d items", [](const QString &f) { return Format(f, {"text"}); }},
        {"%s", [](const QString &f) { return Format(f, {5}); }},
        {"%f", [](const QString &f) { return Format(f, {5}); }},
        {"%n", [](const QString &f) { return Format(f, {5}); }},
        {"%x", [](const QString &f) { return Format(f, {1.5}); }},
        {"%d and %d", [](const QString &f) { return Format(f, {1}); }},
        {"%s", [](const QString &f) { return Format(f, {}); }},
        {"%2:s", [](const QString &f) { return Format(f, {"a", "b"}); }},
        {"%q", [](const QString &f) { return Format(f, {1}); }},
        {"trailing %", [](const QString &f) { return Format(f, {1}); }},
        {"%5", [](const QString &f) { return Format(f, {1}); }},
        {"%-", [](const QString &f) { return Format(f, {1}); }},
        {"%*d", [](const QString &f) { return Format(f, {"x", 1}); }},
        {"%*d", [](const QString &f) { return Format(f, {4}); }},
        {"%.*f", [](const QString &f) { return Format(f, {1.0, 2.0}); }},
        {"%99999999d", [](const QString &f) { return Format(f, {1}); }},
        {"%*d", [](const QString &f) { return Format(f, {100000000, 1}); }},
        {"%ä", [](const QString &f) { return Format(f, {1}); }},
    };
    for (const BadCase &c : cases) {
        const QString fmt = QString::fromUtf8(c.fmt);
        EXPECT_THROW(c.run(fmt), platform::EFormatError) << c.fmt;
    }
}

TEST(Format, ErrorMessageNamesTheFormat)
{
    try {
        Format(QStringLiteral("%d items"), {"text"});
        FAIL() << "no exception";
    } catch (const platform::EFormatError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("%d items"))) << e.what();
    }
}

TEST(TryFormat, GivesFormatErrorTextInsteadOfRaising)
{
    // The format comes back unfilled, even when, as in the second line, the first placeholder had
    // a matching argument.
    EXPECT_EQ(TryFormat(QStringLiteral("%d items"), {"text"}), QStringLiteral("Format error: %d items"));
    EXPECT_EQ(TryFormat(QStringLiteral("%s and %s"), {"one"}), QStringLiteral("Format error: %s and %s"));
    EXPECT_EQ(TryFormat(QStringLiteral("%d items"), {3}), QStringLiteral("3 items"));
}

TEST(SystemErrorMessage, KnownCodesHaveTextAndCode)
{
    EXPECT_EQ(SystemErrorMessage(5), QStringLiteral("Access is denied (0x00000005)"));
    EXPECT_EQ(SystemErrorMessage(2), QStringLiteral("The system cannot find the file specified (0x00000002)"));
    EXPECT_EQ(SystemErrorMessage(0), QStringLiteral("The operation completed successfully (0x00000000)"));
    EXPECT_EQ(SystemErrorMessage(0x80041315u),
              QStringLiteral("The Task Scheduler service is not running (0x80041315)"));
}

TEST(SystemErrorMessage, EveryCodeInUseHasOwnText)
{
    const uint32_t codes[] = {1, 2, 3, 4, 5, 6, 8, 21, 29, 30, 32, 38, 50, 53, 80, 87, 109, 112, 120, 122,
                              123, 145, 170, 183, 206, 258, 259, 995, 1117, 1223, 1314, 1326, 1327, 1328,
                              1329, 1330, 1331, 1332};
    // The listed codes must not reach the fallback, which begins with "Error code". The last check
    // catches a message that ends in a full stop before the code in brackets.
    for (uint32_t code : codes) {
        const QString text = SystemErrorMessage(code);
        EXPECT_FALSE(text.startsWith(QStringLiteral("Error code"))) << code;
        EXPECT_TRUE(text.endsWith(QString::asprintf(" (0x%08X)", code)))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(". ("))) << text.toStdString();
    }
}

TEST(SystemErrorMessage, HresultOfSystemCodeUsesThatCodesText)
{
    // The low 16 bits hold the system code and choose the text, while the brackets show the whole
    // value: 0x80070005 carries 5, and 0x00070070 carries 0x70, which is 112.
    EXPECT_EQ(SystemErrorMessage(0x80070005u), QStringLiteral("Access is denied (0x80070005)"));
    EXPECT_EQ(SystemErrorMessage(0x80070002u), QStringLiteral("The system cannot find the file specified (0x80070002)"));
    // The form in which the file tools keep a system code.
    EXPECT_EQ(SystemErrorMessage(0x00070070u), QStringLiteral("There is not enough space on the disk (0x00070070)"));
    EXPECT_EQ(SystemErrorMessage(0x0007045Du),
              QStringLiteral("The request could not be performed because of an I/O device error (0x0007045D)"));
}

TEST(SystemErrorMessage, UnknownCodeGivesErrorCodeText)
{
    EXPECT_EQ(SystemErrorMessage(0x1234ABCDu), QStringLiteral("Error code = 0x1234ABCD"));
    EXPECT_EQ(SystemErrorMessage(99999), QStringLiteral("Error code = 0x0001869F"));
    // This has the form of a wrapped system code, but 0x9999 has no text, so the fallback prints
    // the full value and not just the low half.
    EXPECT_EQ(SystemErrorMessage(0x80079999u), QStringLiteral("Error code = 0x80079999"));
}

} // namespace
