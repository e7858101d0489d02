/*
 * Checks how a viewer turns raw bytes into shown text, counts and searches that text, and deletes
 * a shown selection from the bytes. Selections count characters of the shown text, where CR LF is
 * one character, while the file changes in bytes. A delete therefore maps positions back to bytes,
 * and is refused when the mapping is unsure or the remaining bytes would read differently from the
 * view. The cases sit in tables, and Utf16 builds the two-byte inputs.
 */
#include "ui/ViewerText.h"

#include <gtest/gtest.h>

namespace {

// Writes the byte-order mark, then two bytes for each UTF-16 code unit. The euro sign U+20AC
// becomes AC 20 in little endian and 20 AC in big endian.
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
        // 0 leaves the choice to the mark or, without one, to the default; another value asks for
        // that code page.
        int codePage;
        QString expected;
    };
    // The "Grüße" literal is split before its e because a hex escape takes in every hex digit that
    // follows. Input with embedded zeros passes its length (8 here), or the array would end after
    // the a.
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
        // Starts as the opposite of the expected answer, so a decoder that never writes the flag
        // fails.
        bool invalid = true;
        EXPECT_EQ(DecodeViewerText(c.bytes, c.codePage, invalid), c.expected) << c.codePage;
        EXPECT_FALSE(invalid);
    }
    // An unknown code page sets the flag but still yields the text, with the UTF-8 mark dropped.
    bool invalid = false;
    EXPECT_EQ(DecodeViewerText(QByteArray("\xEF\xBB\xBF" "abc"), 99999, invalid), QStringLiteral("abc"));
    EXPECT_TRUE(invalid);
}

// A line end closes a line and opens no further one, so a, b, c count as 3 with or without the
// last line end.
TEST(ViewerText, LinesAsTheMemoCountsThem)
{
    EXPECT_EQ(MemoLineCount(QString()), 0);
    EXPECT_EQ(MemoLineCount(QStringLiteral("a")), 1);
    EXPECT_EQ(MemoLineCount(QStringLiteral("a\nb\nc\n")), 3);
    EXPECT_EQ(MemoLineCount(QStringLiteral("a\nb\nc")), 3);
    EXPECT_EQ(MemoLineCount(QStringLiteral("\n")), 1);
}

// The hits lie at 0, 10 and 21. Downwards the search begins at selEnd, so with 0 to 5 selected it
// finds 10 and not the selection again; upwards it looks before selStart. It does not wrap:
// upwards from 0 the answer is -1.
TEST(ViewerText, SearchUpAndDownWithOptions)
{
    const QString t = QStringLiteral("Error one\nerrors two\nERROR three");
    struct Case
    {
        int selStart, selEnd;
        // Filled in the order Down, MatchCase, WholeWord.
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

QByteArray Utf16Body(const QString &s, bool bigEndian)
{
    return Utf16(s, bigEndian).mid(2);
}

// In the first case Gr, two undecodable bytes, e and the line end are characters 0 to 5, so zwei
// and its line end are 6 to 11; in bytes that is 7 to 13, as CR LF takes two. In noBom, 9 to 11 is
// a blank and the euro sign: two characters, four bytes. A mark has no character and stays even
// when the selection starts at 0.
TEST(ViewerText, DeleteRemovesOnlyTheSelectedBytes)
{
    const QByteArray latin1("Gr\xFC\xDF" "e\r\nzwei\r\ndrei \xE4\r\n");
    const QByteArray noBom("eins\nzwei \xE2\x82\xAC\nDrei\n");
    const QByteArray utf16 = Utf16(QStringLiteral("eins\r\nzwei\r\ndrei"), false);
    const QByteArray utf16be = Utf16(QStringLiteral("eins\r\nzwei\r\ndrei"), true);
    const QByteArray bom = QByteArray("\xEF\xBB\xBF") + QByteArray("eins\r\nzwei\r\n");
    struct Case
    {
        const char *what;
        QByteArray bytes;
        int codePage, selStart, selEnd;
        QByteArray expected;
    };
    const Case cases[] = {
        // Latin-1 shown as UTF-8: the undecodable bytes of other lines stay.
        {"latin1 line", latin1, 0, 6, 11, QByteArray("Gr\xFC\xDF" "e\r\ndrei \xE4\r\n")},
        {"latin1 first line", latin1, 0, 0, 6, QByteArray("zwei\r\ndrei \xE4\r\n")},
        {"latin1 line text only", latin1, 0, 6, 10, QByteArray("Gr\xFC\xDF" "e\r\n\r\ndrei \xE4\r\n")},
        // Chosen as the code page it is, a point inside a line is exact too.
        {"cp1252 inside a line", latin1, 1252, 2, 4, QByteArray("Gre\r\nzwei\r\ndrei \xE4\r\n")},
        {"cp1252 last line", latin1, 1252, 11, 18, QByteArray("Gr\xFC\xDF" "e\r\nzwei\r\n")},
        {"utf-8 without mark", noBom, 0, 9, 11, QByteArray("eins\nzwei\nDrei\n")},
        {"utf-8 joins lines", noBom, 0, 4, 5, QByteArray("einszwei \xE2\x82\xAC\nDrei\n")},
        {"utf-8 mark kept", bom, 0, 0, 5, QByteArray("\xEF\xBB\xBF" "zwei\r\n")},
        {"utf-16le line", utf16, 0, 5, 10, Utf16(QStringLiteral("eins\r\ndrei"), false)},
        {"utf-16le inside", utf16, 0, 1, 3, Utf16(QStringLiteral("es\r\nzwei\r\ndrei"), false)},
        {"utf-16be line", utf16be, 0, 0, 5, Utf16(QStringLiteral("zwei\r\ndrei"), true)},
        {"utf-16 chosen without mark", Utf16Body(QStringLiteral("ab\ncd"), false), 1200, 3, 5,
         Utf16Body(QStringLiteral("ab\n"), false)},
        {"lone CR", QByteArray("a\rb\rc\r"), 0, 2, 4, QByteArray("a\rc\r")},
        {"mixed ends", QByteArray("a\r\nb\rc\nd"), 0, 2, 6, QByteArray("a\r\nd")},
        {"nothing selected", noBom, 0, 3, 3, noBom},
    };
    for (const Case &c : cases) {
        QByteArray out("untouched");
        ASSERT_EQ(DeleteViewerBytes(c.bytes, c.codePage, c.selStart, c.selEnd, out), TViewerDelete::Done) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
        // The memo, which removes the same characters, shows the result.
        bool invalid = false;
        QString shown = DecodeViewerText(c.bytes, c.codePage, invalid);
        shown.remove(c.selStart, c.selEnd - c.selStart);
        // The rule behind a delete: the remaining bytes must decode to the view minus the
        // selection, or memo and file drift apart.
        EXPECT_EQ(DecodeViewerText(out, c.codePage, invalid), shown) << c.what;
    }
}

// A position inside a line that decoded with losses has no sure byte offset, though the line's
// start and end do. With a, 0, b shown as ab, selecting b cannot tell whether the zero belongs to
// it. A refusal leaves the output as it was.
TEST(ViewerText, DeleteRefusesWhatItCannotMatchToBytes)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        int codePage, selStart, selEnd;
    };
    const Case cases[] = {
        // Inside a line whose decode was lossy.
        {"lossy line", QByteArray("Gr\xFC\xDF" "e\r\nzwei\r\n"), 0, 1, 3},
        {"lossy end line", QByteArray("zwei\r\nGr\xFC\xDF" "e\r\n"), 0, 0, 7},
        // Zero bytes the memo does not show.
        {"zero bytes", QByteArray("a\0b\ncd", 6), 0, 1, 2},
        {"zero byte in a line break", QByteArray("a\r\0\nb", 5), 0, 0, 2},
        {"beyond the text", QByteArray("ab\n"), 0, 1, 9},
        {"backwards", QByteArray("ab\n"), 0, 2, 1},
    };
    for (const Case &c : cases) {
        QByteArray out("untouched");
        EXPECT_EQ(DeleteViewerBytes(c.bytes, c.codePage, c.selStart, c.selEnd, out), TViewerDelete::NotClean)
            << c.what;
        EXPECT_EQ(out, QByteArray("untouched")) << c.what;
    }
    // The lossy line itself can go whole.
    QByteArray out;
    // The optional pointers receive the removed byte range, end exclusive: zwei and CR LF fill 6
    // bytes, the lossy line takes 5 plus 2, hence 6 to 13.
    qsizetype from = -1, to = -1;
    ASSERT_EQ(DeleteViewerBytes(QByteArray("zwei\r\nGr\xFC\xDF" "e\r\n"), 0, 5, 11, out, &from, &to),
              TViewerDelete::Done);
    EXPECT_EQ(out, QByteArray("zwei\r\n"));
    EXPECT_EQ(from, 6);
    EXPECT_EQ(to, 13);
}

// These positions map to bytes, but closing the gap would change how the neighbours read. In the
// last case C3 and A9 show as two replacement characters on separate lines; without the LF between
// them they are the UTF-8 pair for é.
TEST(ViewerText, DeleteRefusesWhatWouldReadAsOtherText)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        int codePage, selStart, selEnd;
        TViewerDelete why;
    };
    const Case cases[] = {
        // The CR before and the LF after the selection would become one
        // line end: the file would hold a line fewer than the view.
        {"progress line before a line end", QByteArray("one\rtwo\nthree\nfour\n"), 0, 4, 7, TViewerDelete::LineEndsJoin},
        {"progress lines", QByteArray("copy 50%\rcopy 100%\nend\nnext\n"), 0, 9, 18, TViewerDelete::LineEndsJoin},
        {"utf-16 progress line", Utf16Body(QStringLiteral("a\rb\nc"), false), 1200, 2, 3, TViewerDelete::LineEndsJoin},
        {"utf-16 with mark", QByteArray("\xFF\xFE", 2) + Utf16Body(QStringLiteral("a\rb\nc"), false), 0, 2, 3,
         TViewerDelete::LineEndsJoin},
        // A U+FEFF moved to the start would be taken for a byte-order mark.
        {"no-break space becomes a mark", QByteArray("x\xEF\xBB\xBFy\n"), 0, 0, 1, TViewerDelete::BecomesBom},
        // Two bytes that each read as a replacement character join into
        // one character once the line end between them goes.
        {"broken bytes join", QByteArray("\xC3\n\xA9x\n"), 0, 1, 2, TViewerDelete::BytesJoin},
    };
    for (const Case &c : cases) {
        QByteArray out("untouched");
        EXPECT_EQ(DeleteViewerBytes(c.bytes, c.codePage, c.selStart, c.selEnd, out), c.why) << c.what;
        EXPECT_EQ(out, QByteArray("untouched")) << c.what;
    }
    // With its line end the same text goes, and the rest reads as shown.
    QByteArray out;
    ASSERT_EQ(DeleteViewerBytes(QByteArray("one\rtwo\nthree\nfour\n"), 0, 4, 8, out), TViewerDelete::Done);
    EXPECT_EQ(out, QByteArray("one\rthree\nfour\n"));
    // One array is input and output here, and the result must be right even then. After the first
    // delete, three and its LF are characters 4 to 10.
    ASSERT_EQ(DeleteViewerBytes(out, 0, 4, 10, out), TViewerDelete::Done);
    EXPECT_EQ(out, QByteArray("one\rfour\n"));
}

} // namespace
