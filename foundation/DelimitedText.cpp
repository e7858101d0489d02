/*
 * Writes a string list as one line of text and reads such text back; the writer quotes what the
 * reader would otherwise split at, so both must be given the same delimiter and quote.
 */
#include "foundation/DelimitedText.h"

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

QString GetDelimitedText(const QStringList &List, QChar Delimiter, QChar QuoteChar)
{
    // A single empty entry must not read back as an empty list.
    if (List.size() == 1 && List.first().isEmpty())
        return QString(2, QuoteChar);
    QStringList parts;
    for (const QString &s : List) {
        bool quote = false;
        for (QChar c : s) {
            if (c.unicode() <= 32 || c == QuoteChar || c == Delimiter) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString q = s;
            q.replace(QuoteChar, QString(2, QuoteChar));
            parts << QuoteChar + q + QuoteChar;
        } else {
            // An empty entry among several stays bare: "a", "", "b" gives a,,b, and the delimiters
            // alone mark its place.
            parts << s;
        }
    }
    return parts.join(Delimiter);
}

QStringList SetDelimitedText(const QString &Text, QChar Delimiter, QChar QuoteChar)
{
    QStringList list;
    const qsizetype n = Text.size();
    qsizetype p = 0;
    while (p < n && IsBlank(Text.at(p)))
        ++p;
    while (p < n) {
        QString s;
        if (Text.at(p) == QuoteChar) {
            ++p;
            while (p < n) {
                if (Text.at(p) == QuoteChar) {
                    // A doubled quote stands for one and the entry goes on, so "x""y" reads as
                    // x"y; a single one closes it. Without a closing quote the entry runs to the
                    // end of the text.
                    if (p + 1 < n && Text.at(p + 1) == QuoteChar) {
                        s += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += Text.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && Text.at(p).unicode() > 32 && Text.at(p) != Delimiter)
                ++p;
            s = Text.mid(start, p - start);
        }
        list << s;
        while (p < n && IsBlank(Text.at(p)))
            ++p;
        if (p < n && Text.at(p) == Delimiter) {
            // The loop ends after a final delimiter, so the empty entry behind it is added here:
            // "a," gives "a" and "".
            if (p + 1 == n)
                list << QString();
            ++p;
            while (p < n && IsBlank(Text.at(p)))
                ++p;
        }
    }
    return list;
}
