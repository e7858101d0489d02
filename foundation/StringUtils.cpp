/*
 * Searches, trims, splits and quotes text, and recognizes command-line options. The item readers
 * share one protocol: they take the next item off the front of the caller's string together with
 * its separator, so repeated calls walk through a list until the string is empty.
 * ReadNextQuotedItem passes unquoted items to ReadNextItem, and ItemsToLines loops over it on a
 * copy. Positions passed in and out are 1-based, with 0 for not found, while the code inside works
 * with 0-based indexes.
 */
#include "foundation/StringUtils.h"

namespace {

// Upper case one character for one character (simple case mapping), so that
// a position found in the mapped text is the position in the original text.
// QString::toUpper would map "ß" to "SS" and shift every later position.
QString UpperSameLength(const QString &S)
{
    QString R(S);
    const qsizetype n = R.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = R.at(i);
        if (c.isHighSurrogate() && i + 1 < n && R.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, R.at(i + 1));
            const char32_t up = QChar::toUpper(cp);
            // A pair is replaced only by another pair. A mapping that would need a single unit is
            // not applied, which keeps the length.
            if (QChar::requiresSurrogates(up)) {
                R[i] = QChar(QChar::highSurrogate(up));
                R[i + 1] = QChar(QChar::lowSurrogate(up));
            }
            // Steps over the low half, which was handled with its high half.
            ++i;
            continue;
        }
        const char32_t up = QChar::toUpper(static_cast<char32_t>(c.unicode()));
        // The reverse case: a single unit whose capital would need two stays as it is.
        if (!QChar::requiresSurrogates(up))
            R[i] = QChar(static_cast<char16_t>(up));
    }
    return R;
}

// The class library's left trim: every leading character up to the blank
// (control characters included).
QString TrimLeftBlanks(const QString &S)
{
    qsizetype i = 0;
    // Tabs and line breaks are below 0x20 and go too; a no-break space (U+00A0) stays.
    while (i < S.size() && S.at(i).unicode() <= 0x20)
        ++i;
    return S.mid(i);
}

QString TrimRightBlanks(const QString &S)
{
    qsizetype n = S.size();
    while (n > 0 && S.at(n - 1).unicode() <= 0x20)
        --n;
    return S.left(n);
}

// Gives 0 to 15, or -1 for any other character, which the caller tests before using the digit.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A 64-bit integer as the class library reads it: an optional sign, then
// decimal digits, or "$" and hexadecimal digits. Decimal values must fit a
// signed 64-bit integer; hexadecimal ones may use all 64 bits (so
// "$FFFFFFFFFFFFFFFF" is -1).
bool TryReadInt64(const QString &S, int64_t &Value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < S.size() && (S.at(i) == u'-' || S.at(i) == u'+')) {
        negative = S.at(i) == u'-';
        ++i;
    }
    if (i < S.size() && S.at(i) == u'$') {
        ++i;
        // A "$" without digits is invalid. Value is written only on success, so a caller's earlier
        // content survives a failure.
        if (i >= S.size())
            return false;
        uint64_t v = 0;
        for (; i < S.size(); ++i) {
            const int d = HexDigit(S.at(i));
            // Once the top four bits are in use, another shift would lose them. Leading zeros
            // never set them, so more than 16 digits are accepted if the surplus ones are leading
            // zeros.
            if (d < 0 || (v >> 60) != 0)
                return false;
            v = (v << 4) | static_cast<uint64_t>(d);
        }
        // The sign applies to the 64-bit pattern with wrap-round: "-$1" is -1 and
        // "-$FFFFFFFFFFFFFFFF" is 1.
        Value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
        return true;
    }
    // An empty text or a lone sign has no digits and is invalid.
    if (i >= S.size())
        return false;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t v = 0;
    for (; i < S.size(); ++i) {
        const char16_t u = S.at(i).unicode();
        if (u < u'0' || u > u'9')
            return false;
        const uint64_t d = u - u'0';
        // Checks the next step before taking it, as v * 10 + d could wrap. After
        // 922337203685477580 a final 7 still fits a positive number; an 8 fits only with a minus
        // sign, where limit is one higher.
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    Value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

} // namespace

int TextPos(const QString &Sub, const QString &S)
{
    return TextPosFrom(Sub, S, 1);
}

int TextPosFrom(const QString &Sub, const QString &S, int Start)
{
    if (Sub.isEmpty() || S.isEmpty())
        return 0;
    if (Start < 1)
        Start = 1;
    if (Start > S.size())
        return 0;
    // Both texts are mapped with unchanged length, so the index found is valid in S itself.
    // Searching "B" in "abcb" from Start 3 begins at index 2, finds index 3 and returns 4.
    const qsizetype p = UpperSameLength(S).indexOf(UpperSameLength(Sub), Start - 1);
    return p < 0 ? 0 : static_cast<int>(p + 1);
}

QString ChangeCase(const QString &S, TTextChange Mode)
{
    switch (Mode) {
    case tcLower:
        return S.toLower();
    case tcUpper:
        // This is the full case mapping, so the result can be longer than S ("ß" gives "SS"),
        // unlike UpperSameLength.
        return S.toUpper();
    case tcNone:
        break;
    }
    return S;
}

QString RemoveChars(const QString &S, const QString &Chars)
{
    QString R;
    R.reserve(S.size());
    for (const QChar c : S)
        if (!Chars.contains(c))
            R.append(c);
    return R;
}

QString RemoveSpaces(const QString &S)
{
    QString R(S);
    // Removes only the blank U+0020; tabs and other white space remain.
    R.remove(u' ');
    return R;
}

QString ReplaceChar(const QString &S, QChar OldCh, QChar NewCh)
{
    QString R(S);
    R.replace(OldCh, NewCh);
    return R;
}

QString TrimLeftChar(const QString &S, QChar Ch)
{
    qsizetype i = 0;
    // The bound is tested first, so a text made up entirely of Ch ends as an empty string.
    while (i < S.size() && S.at(i) == Ch)
        ++i;
    return S.mid(i);
}

QString TrimRightChar(const QString &S, QChar Ch)
{
    qsizetype n = S.size();
    while (n > 0 && S.at(n - 1) == Ch)
        --n;
    return S.left(n);
}

QString RepeatChar(QChar Ch, uint8_t Count)
{
    // The eight-bit Count limits the result to 255 characters.
    return QString(Count, Ch);
}

bool IsEmptyStr(const QString &S)
{
    return S.isEmpty();
}

QString ReadNextItem(QString &S, QChar Sep)
{
    const qsizetype p = S.indexOf(Sep);
    QString item;
    if (p < 0) {
        item = S;
        S.clear();
    } else {
        item = S.left(p);
        // The separator goes with the item, so "a" and "a," both leave S empty: a loop that runs
        // until S is empty does not see an empty last item.
        S.remove(0, p + 1);
    }
    return item;
}

QString GetFirstItem(const QString &S, QChar Sep)
{
    const qsizetype p = S.indexOf(Sep);
    return p < 0 ? S : S.left(p);
}

int64_t ReadNextInt(QString &S, const QString &Seps, int64_t Default, bool &Error)
{
    S = TrimLeftBlanks(S);
    // Nothing left to read counts as a missing value, not as an error: Default is returned and
    // Error stays as it was.
    if (S.isEmpty())
        return Default;
    qsizetype p = 0;
    while (p < S.size() && !Seps.contains(S.at(p)))
        ++p;
    const QString item = S.left(p);
    // Item and separator are removed before the number is checked, so reading can go on behind an
    // invalid item.
    S.remove(0, p < S.size() ? p + 1 : p);
    int64_t v = 0;
    if (!TryReadInt64(item, v)) {
        // Error is only ever set, not cleared. A caller can set it to false once, read several
        // numbers and test it at the end. An empty item, as in ",3", or a blank behind the digits,
        // as in "12 ,3" with "," as separator, also sets it.
        Error = true;
        return Default;
    }
    return v;
}

int64_t ReadNextInt(QString &S, QChar Sep, int64_t Default, bool &Error)
{
    return ReadNextInt(S, QString(Sep), Default, Error);
}

int64_t ReadNextInt(QString &S, QChar Sep, int64_t Default)
{
    bool error = false;
    // The flag is dropped here, so an invalid item looks the same as one that holds Default.
    return ReadNextInt(S, QString(Sep), Default, error);
}

QString ReadNextQuotedItem(QString &S, QChar Sep, QChar Quote)
{
    S = TrimLeftBlanks(S);
    if (S.isEmpty())
        return QString();
    if (S.at(0) != Quote)
        return ReadNextItem(S, Sep);

    // Find the first separator outside quotes; the first character opens
    // the quotes.
    bool inside = true;
    // A doubled quote flips the state twice and so changes nothing. For "a""b",c the scan stops at
    // the comma at index 6, leaves c in S and yields a"b. If the quotes are never closed, the
    // whole rest is taken.
    qsizetype p = 1;
    for (; p < S.size(); ++p) {
        const QChar c = S.at(p);
        if (c == Quote)
            inside = !inside;
        else if (c == Sep && !inside)
            break;
    }
    // Blanks between the closing quote and the separator are cut off here.
    const QString raw = TrimRightBlanks(S.left(p));
    S.remove(0, p < S.size() ? p + 1 : p);
    if (raw.size() <= 2)
        return QString();

    // Dequote: the text after the opening quote up to the closing quote,
    // doubled quotes made single; what follows a closing quote is dropped.
    QString item;
    item.reserve(raw.size());
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == Quote) {
            if (i + 1 < raw.size() && raw.at(i + 1) == Quote) {
                item.append(Quote);
                // Skips the second quote of the pair, which would otherwise be taken as the
                // closing one.
                ++i;
                continue;
            }
            break;
        }
        item.append(c);
    }
    return item;
}

QString ItemsToLines(const QString &S, QChar Sep, QChar Quote, int &Count)
{
    QString rest(S);
    QString result = ReadNextQuotedItem(rest, Sep, Quote);
    Count = result.isEmpty() ? 0 : 1;
    // Each call takes at least one character off a non-empty rest, so the loop ends. For a,"b,c"
    // with a comma as separator the result has the lines a and b,c, and Count is 2.
    while (!rest.isEmpty()) {
        result += QStringLiteral("\r\n") + ReadNextQuotedItem(rest, Sep, Quote);
        ++Count;
    }
    return result;
}

QString NextEnclosedText(const QString &S, QChar Delim, int &Index)
{
    const qsizetype from = Index < 1 ? 0 : Index - 1;
    if (from >= S.size())
        return QString();
    const qsizetype open = S.indexOf(Delim, from);
    if (open < 0)
        return QString();
    const qsizetype close = S.indexOf(Delim, open + 1);
    if (close < 0)
        return QString();
    // One past the closing delimiter, counted from 1, so the next call continues behind it. In
    // "x%a%y" close is 3, Index becomes 5 (the "y") and "%a%" is returned. When no pair is found,
    // Index is unchanged and the result is empty, which ends a caller's loop.
    Index = static_cast<int>(close + 2);
    return S.mid(open, close - open + 1);
}

QString QuoteIfNeeded(const QString &S, const QString &Chars)
{
    if (S.isEmpty())
        return S;
    // An empty Chars means quote in any case. Otherwise a quote inside S counts as a reason only
    // if Chars lists it.
    bool needed = Chars.isEmpty();
    for (qsizetype i = 0; !needed && i < Chars.size(); ++i)
        needed = S.contains(Chars.at(i));
    if (!needed)
        return S;
    QString inner(S);
    // Inner quotes are doubled, the form ReadNextQuotedItem turns back into single ones.
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

bool IsOptionArg(const QString &Arg)
{
    if (Arg.isEmpty())
        return false;
    if (Arg.at(0) == u'-')
        return true;
    if (Arg.at(0) != u'/')
        return false;
    const qsizetype colon = Arg.indexOf(u':');
    const QString word = colon < 0 ? Arg : Arg.left(colon);
    // A second "/" before the colon marks a path: "/home/x" is no option. In "/ini:/data/x" only
    // "/ini" is examined, so it is one. A path of a single level, such as "/home", counts as an
    // option.
    return word.indexOf(u'/', 1) < 0;
}

QString StripOptionChar(const QString &Arg)
{
    return IsOptionArg(Arg) ? Arg.mid(1) : Arg;
}

bool MatchesOption(const QString &Arg, const QString &Keyword)
{
    if (Arg.size() > Keyword.size())
        return false;
    // Arg may be any abbreviation of Keyword. Only Arg is put in lower case, so Keyword must be
    // given in lower case; an empty Arg matches every keyword.
    return Arg.toLower() == QStringView(Keyword).left(Arg.size());
}

bool ReadOptionValue(QString &Arg, const QString &Keyword)
{
    const qsizetype colon = Arg.indexOf(u':');
    if (colon < 0 || !MatchesOption(Arg.left(colon), Keyword))
        return false;
    // Only the first colon separates, so the value may hold more of them: "ini:/a:b" with the
    // keyword "inifile" leaves "/a:b". When the result is false, Arg is unchanged and can be tried
    // with the next keyword.
    Arg = Arg.mid(colon + 1);
    return true;
}
