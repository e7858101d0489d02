#include "ui/ViewerText.h"

#include "platform/CodePages.h"

#include <QList>
#include <QStringList>

namespace {

bool StartsWith(const QByteArray &bytes, const char *bom, int size)
{
    return bytes.size() >= size && std::equal(bom, bom + size, bytes.constData());
}

const char Utf8Bom[] = "\xEF\xBB\xBF";
const char Utf16LeBom[] = "\xFF\xFE";
const char Utf16BeBom[] = "\xFE\xFF";

// The length of the byte-order mark of a code page at the start of Bytes.
int BomLength(const QByteArray &Bytes, int CodePage)
{
    switch (CodePage) {
    case platform::CP_UTF8: return StartsWith(Bytes, Utf8Bom, 3) ? 3 : 0;
    case platform::CP_UTF16LE: return StartsWith(Bytes, Utf16LeBom, 2) ? 2 : 0;
    case platform::CP_UTF16BE: return StartsWith(Bytes, Utf16BeBom, 2) ? 2 : 0;
    default: return 0;
    }
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The code page that decodes Bytes, and whether the one asked for was
// unknown (then the ANSI code page stands in).
int EffectiveCodePage(const QByteArray &Bytes, int CodePage, bool &InvalidCodePage)
{
    InvalidCodePage = false;
    if (CodePage > 0) {
        if (platform::codePageAvailable(static_cast<uint32_t>(CodePage)))
            return CodePage;
        InvalidCodePage = true;
        return AnsiCodePage;
    }
    if (StartsWith(Bytes, Utf8Bom, 3))
        return platform::CP_UTF8;
    if (StartsWith(Bytes, Utf16LeBom, 2))
        return platform::CP_UTF16LE;
    if (StartsWith(Bytes, Utf16BeBom, 2))
        return platform::CP_UTF16BE;
    return AnsiCodePage;
}

QString DecodeBody(const QByteArray &Body, int CodePage)
{
    QString text;
    platform::decodeCodePage(Body, static_cast<uint32_t>(CodePage), text);
    text.remove(QChar(0));
    return text;
}

// Where one shown line lies in the file: its text from Start to End, its
// line break (if any) up to the next line's Start.
struct TByteLine
{
    qsizetype Start = 0;
    qsizetype End = 0;
};

// Splits the bytes after the byte-order mark at CR LF, CR and LF in units
// of the code page (two bytes in UTF-16).
QList<TByteLine> SplitByteLines(const QByteArray &Bytes, qsizetype From, int CodePage)
{
    const bool le = CodePage == static_cast<int>(platform::CP_UTF16LE);
    const bool be = CodePage == static_cast<int>(platform::CP_UTF16BE);
    const qsizetype unit = le || be ? 2 : 1;
    const auto charAt = [&](qsizetype i) -> int {
        if (i + unit > Bytes.size())
            return -1;
        const auto b0 = static_cast<unsigned char>(Bytes[i]);
        if (unit == 1)
            return b0;
        const auto b1 = static_cast<unsigned char>(Bytes[i + 1]);
        return le ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
    };
    QList<TByteLine> lines;
    TByteLine line{From, From};
    qsizetype i = From;
    while (i + unit <= Bytes.size()) {
        const int c = charAt(i);
        if (c != '\r' && c != '\n') {
            i += unit;
            continue;
        }
        line.End = i;
        i += unit;
        if (c == '\r' && charAt(i) == '\n')
            i += unit;
        lines.append(line);
        line = TByteLine{i, i};
    }
    line.End = Bytes.size();
    lines.append(line);
    return lines;
}

// Why the bytes left after removing From..To read otherwise than the view
// without the selection: the user is told what to select instead.
TViewerDelete GapReason(const QByteArray &Bytes, const QByteArray &Out, int CodePage, int Cp, qsizetype From,
                        qsizetype To)
{
    const int bom = BomLength(Bytes, Cp);
    if (From <= bom) {
        // The text after the gap now opens the file: a byte-order mark
        // there decides another encoding or is skipped as one.
        bool invalid = false;
        const int outCp = EffectiveCodePage(Out, CodePage, invalid);
        const auto opensWithBom = [](const QByteArray &b, qsizetype at) {
            const QByteArray rest = b.mid(at);
            return StartsWith(rest, Utf8Bom, 3) || StartsWith(rest, Utf16LeBom, 2) || StartsWith(rest, Utf16BeBom, 2);
        };
        if (outCp != Cp || BomLength(Out, outCp) != bom || opensWithBom(Out, bom))
            return TViewerDelete::BecomesBom;
    }
    // A CR that ended a line right before the gap and an LF right after it.
    const qsizetype unit = Cp == static_cast<int>(platform::CP_UTF16LE) || Cp == static_cast<int>(platform::CP_UTF16BE) ? 2 : 1;
    const auto unitAt = [&](qsizetype i) -> int {
        if (i < bom || i + unit > Bytes.size())
            return -1;
        if (unit == 1)
            return static_cast<unsigned char>(Bytes[i]);
        const auto b0 = static_cast<unsigned char>(Bytes[i]), b1 = static_cast<unsigned char>(Bytes[i + 1]);
        return Cp == static_cast<int>(platform::CP_UTF16LE) ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
    };
    if (unitAt(From - unit) == '\r' && unitAt(To) == '\n')
        return TViewerDelete::LineEndsJoin;
    return TViewerDelete::BytesJoin;
}

} // namespace

QString DecodeViewerText(const QByteArray &Bytes, int CodePage, bool &InvalidCodePage)
{
    const int cp = EffectiveCodePage(Bytes, CodePage, InvalidCodePage);
    QString text = DecodeBody(Bytes.mid(BomLength(Bytes, cp)), cp);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

int ViewerCodePage(const QByteArray &Bytes, int CodePage)
{
    bool invalid = false;
    return EffectiveCodePage(Bytes, CodePage, invalid);
}

TViewerDelete DeleteViewerBytes(const QByteArray &Bytes, int CodePage, int SelStart, int SelEnd, QByteArray &Out,
                                qsizetype *From, qsizetype *To)
{
    if (SelStart < 0 || SelEnd < SelStart)
        return TViewerDelete::NotClean;
    bool invalid = false;
    const int cp = EffectiveCodePage(Bytes, CodePage, invalid);
    const QList<TByteLine> lines = SplitByteLines(Bytes, BomLength(Bytes, cp), cp);

    // The shown text must have the line breaks found in the bytes; the
    // lines that the selection begins and ends in are checked one by one.
    const QString shown = DecodeViewerText(Bytes, CodePage, invalid);
    const QStringList texts = shown.split(QLatin1Char('\n'));
    if (texts.size() != lines.size() || SelEnd > shown.size())
        return TViewerDelete::NotClean;

    // The byte offset of a text position: a line's start or end as found,
    // a point inside a line only where both of its halves encode back to
    // exactly the line's bytes.
    const auto byteOffset = [&](int Pos, qsizetype &Offset) {
        qsizetype lineStart = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &t = texts.at(i);
            const qsizetype col = Pos - lineStart;
            if (col <= t.size()) {
                const TByteLine &l = lines.at(i);
                if (DecodeBody(Bytes.mid(l.Start, l.End - l.Start), cp) != t)
                    return false;
                if (col == 0 || col == t.size()) {
                    Offset = col == 0 ? l.Start : l.End;
                    return true;
                }
                QByteArray head, tail;
                if (!platform::encodeCodePage(t.left(col), static_cast<uint32_t>(cp), head)
                    || !platform::encodeCodePage(t.mid(col), static_cast<uint32_t>(cp), tail)
                    || head + tail != Bytes.mid(l.Start, l.End - l.Start))
                    return false;
                Offset = l.Start + head.size();
                return true;
            }
            lineStart += t.size() + 1;
        }
        return false;
    };
    qsizetype from = 0, to = 0;
    if (!byteOffset(SelStart, from) || !byteOffset(SelEnd, to))
        return TViewerDelete::NotClean;
    QByteArray out = Bytes.left(from) + Bytes.mid(to);
    // The bytes on both sides of the gap meet: a CR before it and an LF
    // after it become one line end, a U+FEFF moved to the very start
    // becomes a byte-order mark. The file must read as the view will show
    // it, or the next delete would hit other bytes than the ones selected.
    if (DecodeViewerText(out, CodePage, invalid) != shown.left(SelStart) + shown.mid(SelEnd))
        return GapReason(Bytes, out, CodePage, cp, from, to);
    Out = std::move(out);
    if (From)
        *From = from;
    if (To)
        *To = to;
    return TViewerDelete::Done;
}

int MemoLineCount(const QString &Text)
{
    if (Text.isEmpty())
        return 0;
    const int breaks = static_cast<int>(Text.count(QLatin1Char('\n')));
    return Text.endsWith(QLatin1Char('\n')) ? breaks : breaks + 1;
}

int FindInText(const QString &Text, const QString &What, int SelStart, int SelEnd, const TSearchOptions &Options)
{
    if (What.isEmpty() || Text.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = Options.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto wholeWord = [&](qsizetype pos) {
        if (!Options.WholeWord)
            return true;
        const qsizetype end = pos + What.size();
        return (pos == 0 || !IsWordChar(Text.at(pos - 1))) && (end >= Text.size() || !IsWordChar(Text.at(end)));
    };
    if (Options.Down) {
        for (qsizetype pos = Text.indexOf(What, SelEnd, cs); pos >= 0; pos = Text.indexOf(What, pos + 1, cs)) {
            if (wholeWord(pos))
                return static_cast<int>(pos);
        }
        return -1;
    }
    if (SelStart <= 0)
        return -1;
    for (qsizetype pos = Text.lastIndexOf(What, SelStart - 1, cs); pos >= 0;
         pos = pos > 0 ? Text.lastIndexOf(What, pos - 1, cs) : -1) {
        if (wholeWord(pos))
            return static_cast<int>(pos);
    }
    return -1;
}
