/*
 * Checks code page names, decoding and encoding against tables of expected results, and then with
 * a long text and with failing calls. The two directions treat bad input differently: decoding
 * puts U+FFFD where a byte has no meaning and still succeeds, while encoding fails as a whole. A
 * failed call in either direction must leave the caller's output as it was.
 */
#include "platform/CodePages.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePages, ConverterNames)
{
    EXPECT_EQ(platform::codePageConverterName(1252), QByteArray("CP1252"));
    EXPECT_EQ(platform::codePageConverterName(850), QByteArray("CP850"));
    EXPECT_EQ(platform::codePageConverterName(28591), QByteArray("ISO-8859-1"));
    EXPECT_EQ(platform::codePageConverterName(20866), QByteArray("KOI8-R"));
    EXPECT_EQ(platform::codePageConverterName(65001), QByteArray("UTF-8"));
    EXPECT_TRUE(platform::codePageAvailable(1252));
    EXPECT_TRUE(platform::codePageAvailable(437));
    EXPECT_FALSE(platform::codePageAvailable(0));
    EXPECT_FALSE(platform::codePageAvailable(99999));
}

TEST(CodePages, DecodesThroughIconv)
{
    struct Case
    {
        uint32_t cp;
        QByteArray bytes;
        QString text;
    };
    // The UTF-16 row gives its length, because QByteArray would otherwise stop at the first zero
    // byte and hold only "a". The literal before "b" is split so that the b is not read as another
    // hex digit of \xff.
    const Case cases[] = {
        {1252, QByteArray("Gr\xfc\xdf \x80 \x93x\x94"), QStringLiteral("Grüß € “x”")},
        {850, QByteArray("\x81\xe1"), QStringLiteral("üß")},
        {437, QByteArray("\xc9\xcd\xbb"), QStringLiteral("╔═╗")},
        {1251, QByteArray("\xcf\xf0\xe8"), QStringLiteral("При")},
        {65001, QByteArray("\xe2\x82\xac"), QStringLiteral("€")},
        {1200, QByteArray("a\0b\0", 4), QStringLiteral("ab")},
        // An undefined byte becomes U+FFFD and the rest is kept.
        {1252, QByteArray("a\x81z"), QStringLiteral("a\uFFFDz")},
        {65001, QByteArray("a\xff" "b"), QStringLiteral("a\uFFFDb")},
        {1252, QByteArray(), QString()},
    };
    for (const Case &c : cases) {
        // The old text must be replaced, which matters most for the empty input: it succeeds and
        // gives an empty string.
        QString text = QStringLiteral("unchanged");
        ASSERT_TRUE(platform::decodeCodePage(c.bytes, c.cp, text)) << c.cp;
        EXPECT_EQ(text, c.text) << c.cp;
    }
    // A long text crosses the converter's output buffer.
    const QByteArray many(200000, '\xe4');
    QString text;
    ASSERT_TRUE(platform::decodeCodePage(many, 1252, text));
    EXPECT_EQ(text, QString(200000, QChar(0xe4)));

    QString kept = QStringLiteral("kept");
    EXPECT_FALSE(platform::decodeCodePage("abc", 99999, kept));
    EXPECT_EQ(kept, QStringLiteral("kept"));
}

TEST(CodePages, EncodesOnlyWhatTheCodePageHolds)
{
    struct Case
    {
        uint32_t cp;
        QString text;
        QByteArray bytes;
    };
    // 1200 and 1201 differ only in byte order, and neither result starts with a byte order mark.
    const Case cases[] = {
        {1252, QStringLiteral("Grüß € “x”"), QByteArray("Gr\xfc\xdf \x80 \x93x\x94")},
        {850, QStringLiteral("üß"), QByteArray("\x81\xe1")},
        {1200, QStringLiteral("ab"), QByteArray("a\0b\0", 4)},
        {1201, QStringLiteral("ab"), QByteArray("\0a\0b", 4)},
        {65001, QStringLiteral("€"), QByteArray("\xe2\x82\xac")},
        {1252, QString(), QByteArray()},
    };
    for (const Case &c : cases) {
        QByteArray bytes;
        ASSERT_TRUE(platform::encodeCodePage(c.text, c.cp, bytes)) << c.cp;
        EXPECT_EQ(bytes, c.bytes) << c.cp;
    }
    const QByteArray many(200000, '\xe4');
    QByteArray bytes;
    ASSERT_TRUE(platform::encodeCodePage(QString(200000, QChar(0xe4)), 1252, bytes));
    EXPECT_EQ(bytes, many);

    // No replacement: a character the code page lacks, or a lone surrogate.
    QByteArray kept("kept");
    // One variable goes through all three failures, so the check at the end catches a partial
    // write by any of them.
    EXPECT_FALSE(platform::encodeCodePage(QStringLiteral("Привет"), 1252, kept));
    EXPECT_FALSE(platform::encodeCodePage(QString(QChar(0xD800)), 65001, kept));
    EXPECT_FALSE(platform::encodeCodePage(QStringLiteral("abc"), 99999, kept));
    EXPECT_EQ(kept, QByteArray("kept"));
}

} // namespace
