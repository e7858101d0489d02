#include "ui/ViewerText.h"

#include "platform/CodePages.h"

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

} // namespace

QString DecodeViewerText(const QByteArray &Bytes, int CodePage, bool &InvalidCodePage)
{
    InvalidCodePage = false;
    int cp = CodePage;
    if (cp <= 0) {
        if (StartsWith(Bytes, Utf8Bom, 3))
            cp = platform::CP_UTF8;
        else if (StartsWith(Bytes, Utf16LeBom, 2))
            cp = platform::CP_UTF16LE;
        else if (StartsWith(Bytes, Utf16BeBom, 2))
            cp = platform::CP_UTF16BE;
        else
            cp = AnsiCodePage;
    }
    QString text;
    const QByteArray body = Bytes.mid(BomLength(Bytes, cp));
    if (!platform::decodeCodePage(body, static_cast<uint32_t>(cp), text)) {
        InvalidCodePage = true;
        platform::decodeCodePage(Bytes.mid(BomLength(Bytes, AnsiCodePage)), AnsiCodePage, text);
    }
    text.remove(QChar(0));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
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

QByteArray EncodeViewerText(const QString &Text, bool CrLf)
{
    QString s = Text;
    if (CrLf)
        s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return QByteArray(Utf8Bom) + s.toUtf8();
}
