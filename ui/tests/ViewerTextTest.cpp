#include "ui/ViewerText.h"

#include <gtest/gtest.h>

namespace {

QByteArray Utf16(const QString &s, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : s) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

TEST(ViewerText, TheByteOrderMarkDecidesBeforeZeroBytesAreDropped)
{
    const QString text = QStringLiteral("Karvel - Grüße €\r\n  *** Fehler\r\n");
    const QString shown = QStringLiteral("Karvel - Grüße €\n  *** Fehler\n");
    struct Case
    {
        QByteArray bytes;
        int codePage;
        QString expected;
    };
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), 0, shown},
        {Utf16(text, false), 0, shown},
        {Utf16(text, true), 0, shown},
        // Without a mark: the ANSI code page (UTF-8 here).
        {text.toUtf8(), 0, shown},
        // A chosen code page skips its own mark only.
        {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), 65001, shown},
        {Utf16(text, false), 1200, shown},
        {QByteArray("Gr\xFC\xDF" "e \x80\r\n"), 1252, QStringLiteral("Grüße €\n")},
        {QByteArray("\x81\xE1\r\n"), 850, QStringLiteral("üß\n")},
        // Zero bytes go, the text stays; lone CR ends a line too.
        {QByteArray("a\0b\0\0c\rd", 8), 0, QStringLiteral("abc\nd")},
        {Utf16(QStringLiteral("x") + QChar(0) + QStringLiteral("y"), false), 0, QStringLiteral("xy")},
        {QByteArray(), 0, QString()},
    };
    for (const Case &c : cases) {
        bool invalid = true;
        EXPECT_EQ(DecodeViewerText(c.bytes, c.codePage, invalid), c.expected) << c.codePage;
        EXPECT_FALSE(invalid);
    }
    bool invalid = false;
    EXPECT_EQ(DecodeViewerText(QByteArray("\xEF\xBB\xBF" "abc"), 99999, invalid), QStringLiteral("abc"));
    EXPECT_TRUE(invalid);
}

TEST(ViewerText, LinesAsTheMemoCountsThem)
{
    EXPECT_EQ(MemoLineCount(QString()), 0);
    EXPECT_EQ(MemoLineCount(QStringLiteral("a")), 1);
    EXPECT_EQ(MemoLineCount(QStringLiteral("a\nb\nc\n")), 3);
    EXPECT_EQ(MemoLineCount(QStringLiteral("a\nb\nc")), 3);
    EXPECT_EQ(MemoLineCount(QStringLiteral("\n")), 1);
}

TEST(ViewerText, SearchUpAndDownWithOptions)
{
    const QString t = QStringLiteral("Error one\nerrors two\nERROR three");
    struct Case
    {
        int selStart, selEnd;
        TSearchOptions o;
        int pos;
    };
    const Case cases[] = {
        {0, 0, {true, false, false}, 0},
        {0, 5, {true, false, false}, 10},
        {0, 5, {true, true, false}, 10},
        {0, 5, {true, false, true}, 21},    // "errors" is no whole word
        {30, 30, {false, false, false}, 21},
        {21, 26, {false, true, false}, 10},
        {21, 26, {false, false, true}, 0},
        {0, 0, {false, false, false}, -1},
        {22, 22, {true, true, false}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindInText(t, QStringLiteral("error"), c.selStart, c.selEnd, c.o), c.pos)
            << c.selStart << " " << c.o.Down << c.o.MatchCase << c.o.WholeWord;
    EXPECT_EQ(FindInText(t, QString(), 0, 0, {true, false, false}), -1);
    EXPECT_EQ(FindInText(QString(), QStringLiteral("x"), 0, 0, {true, false, false}), -1);
}

TEST(ViewerText, SavedAsUtf8WithByteOrderMark)
{
    EXPECT_EQ(EncodeViewerText(QStringLiteral("a\nü\n"), true), QByteArray("\xEF\xBB\xBF" "a\r\n\xC3\xBC\r\n"));
    EXPECT_EQ(EncodeViewerText(QStringLiteral("a\nb"), false), QByteArray("\xEF\xBB\xBF" "a\nb"));
}

} // namespace
