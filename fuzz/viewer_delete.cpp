// The text viewer's delete on any file bytes, code page and two selections
// in a row (each delete works on what the one before left): a delete that
// is done removes exactly one range of bytes, and the bytes left read back
// as exactly the view without the selection, so the next delete finds the
// bytes it shows; one that is refused leaves everything as it was.
//
// Input: one byte choosing the code page, two pairs of bytes (start and
// length of each selection, taken modulo the text's length), then the
// file's bytes.

#include "fuzz/FuzzSupport.h"
#include "ui/ViewerText.h"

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
        if (DeleteViewerBytes(bytes, codePage, start, end, out, &from, &to) != TViewerDelete::Done) {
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
