// The text viewer's delete on any file bytes, code page and two selections
// in a row (each delete works on what the one before left): a delete that
// is done removes exactly one range of bytes, and the bytes left read back
// as exactly the view without the selection, so the next delete finds the
// bytes it shows; one that is refused leaves everything as it was. For
// selections of whole lines a model of the lines built from the bytes
// alone says which bytes go and whether a refusal is due (a CR meeting an
// LF, a byte-order mark coming to the start).
//
// Input: one byte choosing the code page, two pairs of bytes (start and
// length of each selection, taken modulo the text's length), then the
// file's bytes.

#include "fuzz/FuzzSupport.h"
#include "ui/ViewerText.h"

#include <QList>

namespace {

// A model of the file's lines of its own, from the bytes alone: where the
// text starts (after a byte-order mark), the code unit, and where each
// line starts (after CR LF, CR or LF).
struct TModel
{
    qsizetype bom = 0, unit = 1;
    bool bigEndian = false;
    QList<qsizetype> starts;
    int unitAt(const QByteArray &b, qsizetype i) const
    {
        if (i < bom || i + unit > b.size())
            return -1;
        if (unit == 1)
            return static_cast<unsigned char>(b[i]);
        const int b0 = static_cast<unsigned char>(b[i]), b1 = static_cast<unsigned char>(b[i + 1]);
        return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    }
};

bool HasBom(const QByteArray &b, qsizetype at)
{
    const QByteArray rest = b.mid(at);
    return rest.startsWith("\xEF\xBB\xBF") || rest.startsWith("\xFF\xFE") || rest.startsWith("\xFE\xFF");
}

TModel Model(const QByteArray &b, int codePage)
{
    TModel m;
    int cp = codePage;
    if (cp == 0)
        cp = b.startsWith("\xEF\xBB\xBF") ? 65001 : b.startsWith("\xFF\xFE") ? 1200 : b.startsWith("\xFE\xFF") ? 1201 : 65001;
    if (cp == 1200 || cp == 1201) {
        m.unit = 2;
        m.bigEndian = cp == 1201;
        m.bom = b.startsWith(cp == 1200 ? "\xFF\xFE" : "\xFE\xFF") ? 2 : 0;
    } else if (cp == 65001) {
        m.bom = b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    }
    m.starts << m.bom;
    for (qsizetype i = m.bom; i + m.unit <= b.size();) {
        const int c = m.unitAt(b, i);
        i += m.unit;
        if (c == '\r' && m.unitAt(b, i) == '\n')
            i += m.unit;
        if (c == '\r' || c == '\n')
            m.starts << i;
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5 || size > 16 * 1024)
        return 0;
    // Automatic, UTF-8, Windows Western, UTF-16 LE and BE, Latin-1, a
    // Cyrillic and an OEM code page.
    static const int CodePages[] = {0, 65001, 1252, 1200, 1201, 28591, 866, 437};
    const int codePage = CodePages[data[0] % 8];
    QByteArray bytes = fuzz::Bytes(data + 5, size - 5);
    for (int step = 0; step < 2; ++step) {
        bool invalid = false;
        const QString shown = DecodeViewerText(bytes, codePage, invalid);
        const int length = int(shown.size());
        const int start = data[1 + 2 * step] % (length + 1);
        const int end = start + data[2 + 2 * step] % (length - start + 1);
        QByteArray out;
        qsizetype from = -1, to = -1;
        const TViewerDelete verdict = DeleteViewerBytes(bytes, codePage, start, end, out, &from, &to);
        // Whole lines selected (each end at the start of a line or at the
        // end of the text): the model knows the bytes and the verdict.
        const TModel model = Model(bytes, codePage);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        if (lines.size() == model.starts.size()) {
            QList<int> lineStarts{0};
            for (const QString &line : lines)
                lineStarts << lineStarts.last() + int(line.size()) + 1;
            // A position that is both a line's start and the end of the
            // text (an empty last line, perhaps of zero bytes) is that
            // line's start.
            const qsizetype i = lineStarts.indexOf(start);
            qsizetype j = lineStarts.indexOf(end);
            if ((j < 0 || j >= lines.size()) && end == length)
                j = lines.size();
            if (i >= 0 && i < lines.size() && j >= 0 && start < end) {
                const qsizetype mFrom = model.starts.at(i);
                const qsizetype mTo = j == lines.size() ? bytes.size() : model.starts.at(j);
                const bool joins = model.unitAt(bytes, mFrom - model.unit) == '\r' && model.unitAt(bytes, mTo) == '\n';
                fuzz::Check((verdict == TViewerDelete::LineEndsJoin) == joins, "line ends join exactly when CR meets LF");
                if (verdict == TViewerDelete::BecomesBom)
                    fuzz::Check(mFrom == model.bom && HasBom(bytes, mTo), "a byte-order mark only where one comes to the start");
                if (verdict == TViewerDelete::Done)
                    fuzz::Check(from == mFrom && to == mTo, "whole lines remove their own bytes");
                if (!joins && !(mFrom == model.bom && HasBom(bytes, mTo)) && verdict != TViewerDelete::NotClean)
                    fuzz::Check(verdict == TViewerDelete::Done, "whole lines are deleted unless something is in the way");
            }
        }
        if (verdict != TViewerDelete::Done) {
            fuzz::Check(out.isEmpty() && from == -1 && to == -1, "a refused delete changes nothing");
            continue;
        }
        fuzz::Check(from >= 0 && from <= to && to <= bytes.size(), "the range lies in the file");
        fuzz::Check(out == bytes.left(from) + bytes.mid(to), "only the range goes");
        fuzz::Check(DecodeViewerText(out, codePage, invalid) == shown.left(start) + shown.mid(end),
                    "the file reads as the view shows it");
        bytes = out;
    }
    return 0;
}
