/*
 * Tests names against a list of wildcard masks or one regular expression. SetFilter checks and
 * stores the text, MatchesFilter later applies it to one name, and for masks both go through
 * MatchesMask, which parses the mask into tokens on every call and then compares them with the
 * text. FRegExp decides which branch SetFilter, Filter and MatchesFilter take, so SetRegular has
 * to come before SetFilter. While the mode is fmOff, as after Reset, every name passes whatever
 * filter is stored.
 */
#include "pocketry/TextFilter.h"

#include "foundation/Translation.h"

#include <QStringList>
#include <vector>

namespace {

// One element of a parsed mask.
struct MaskToken
{
    enum Kind { Literal, Any, AnyRun, Set } kind = Literal;
    // Used by Literal only, already folded; negated and ranges belong to Set.
    QChar ch;
    bool negated = false;
    QList<QPair<QChar, QChar>> ranges; // folded
};

// Works on one UTF-16 unit, so a character outside the basic plane counts as two, also for "?".
QChar fold(QChar c)
{
    return c.toCaseFolded();
}

// Returns false at the first malformed set, leaving the tokens before it in ATokens.
bool parseMask(const QString &AMask, std::vector<MaskToken> &ATokens)
{
    for (qsizetype i = 0; i < AMask.size(); ++i) {
        MaskToken t;
        const QChar c = AMask.at(i);
        if (c == QLatin1Char('*')) {
            t.kind = MaskToken::AnyRun;
        } else if (c == QLatin1Char('?')) {
            t.kind = MaskToken::Any;
        } else if (c == QLatin1Char('[')) {
            t.kind = MaskToken::Set;
            ++i;
            if (i < AMask.size() && AMask.at(i) == QLatin1Char('!')) {
                t.negated = true;
                ++i;
            }
            bool closed = false;
            while (i < AMask.size()) {
                const QChar a = AMask.at(i);
                // A "]" right after "[" or "[!" closes the set at once, so it stays without ranges
                // and the mask is refused below.
                if (a == QLatin1Char(']')) {
                    closed = true;
                    break;
                }
                if (i + 1 < AMask.size() && AMask.at(i + 1) == QLatin1Char('-')) {
                    // "a-" must be followed by the range's end.
                    if (i + 2 >= AMask.size() || AMask.at(i + 2) == QLatin1Char(']'))
                        return false;
                    QChar lo = fold(a), hi = fold(AMask.at(i + 2));
                    // Reversed ends are accepted: "[z-a]" is stored as a to z.
                    if (hi < lo)
                        std::swap(lo, hi);
                    t.ranges.append({lo, hi});
                    i += 3;
                } else {
                    // A single character is a range with equal ends, so tokenMatches needs just
                    // one test.
                    t.ranges.append({fold(a), fold(a)});
                    ++i;
                }
            }
            if (!closed || t.ranges.isEmpty())
                return false;
        } else {
            t.ch = fold(c);
        }
        ATokens.push_back(t);
    }
    return true;
}

// AChar must be folded already, as the tokens are. AnyRun ends in the default branch, because
// MatchesMask handles it before calling here.
bool tokenMatches(const MaskToken &AToken, QChar AChar)
{
    switch (AToken.kind) {
    case MaskToken::Literal: return AToken.ch == AChar;
    case MaskToken::Any: return true;
    case MaskToken::Set: {
        bool in = false;
        for (const auto &[lo, hi] : AToken.ranges) {
            if (AChar >= lo && AChar <= hi) {
                in = true;
                break;
            }
        }
        return in != AToken.negated;
    }
    default: return false;
    }
}

// The file extension of a mask item (from its last "."), as the file tools
// take it: "*." has ".", "data" has none.
QString itemExtension(const QString &AItem)
{
    const qsizetype dot = AItem.lastIndexOf(QLatin1Char('.'));
    // A dot before the last "/" belongs to a folder: "a.b/c" has no extension.
    if (dot < 0 || dot < AItem.lastIndexOf(QLatin1Char('/')))
        return QString();
    return AItem.mid(dot);
}

bool hasExtension(const QString &AName)
{
    return !itemExtension(AName).isEmpty();
}

} // namespace

bool MatchesMask(const QString &AText, const QString &AMask, bool *AValid)
{
    std::vector<MaskToken> tokens;
    const bool valid = parseMask(AMask, tokens);
    if (AValid)
        *AValid = valid;
    if (!valid)
        return false;
    // Glob matching with one backtrack point for the last "*".
    const QString text = AText;
    qsizetype ti = 0;
    size_t mi = 0;
    qsizetype starText = -1;
    size_t starMask = 0;
    // Example: "*ab" on "aab". The star first takes nothing, "a" matches, then "b" fails against
    // the second "a"; the star takes one character, and "ab" matches the rest.
    while (ti < text.size()) {
        const QChar c = fold(text.at(ti));
        if (mi < tokens.size() && tokens[mi].kind == MaskToken::AnyRun) {
            starMask = ++mi;
            starText = ti;
        } else if (mi < tokens.size() && tokenMatches(tokens[mi], c)) {
            ++mi;
            ++ti;
        } else if (starText >= 0) {
            // Lets the last star take one more character and retries the tokens after it. starText
            // grows each time, so the loop ends.
            mi = starMask;
            ti = ++starText;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest, so "a*" matches "a".
    while (mi < tokens.size() && tokens[mi].kind == MaskToken::AnyRun)
        ++mi;
    return mi == tokens.size();
}

TTextFilter::TTextFilter(bool AIsFileFilter, bool AIgnoreCase) : FIsFileFilter(AIsFileFilter), FIgnoreCase(AIgnoreCase)
{
    Reset();
}

void TTextFilter::Reset()
{
    FRegExp = false;
    FMode = fmOff;
    FMask = QStringLiteral("*");
}

// FIsFileFilter and FIgnoreCase stay this object's own; the copied expression keeps the case
// option it was built with.
void TTextFilter::Assign(const TTextFilter &AOther)
{
    FRegExp = AOther.FRegExp;
    FMode = AOther.FMode;
    FMask = AOther.FMask;
    FSep = AOther.FSep;
    FRegEx = AOther.FRegEx;
}

// For a file filter this is the completed mask: "data" comes back as "data.*".
QString TTextFilter::Filter() const
{
    return FRegExp ? FRegEx.pattern() : FMask;
}

QString TTextFilter::MatchAll() const
{
    return FRegExp ? QStringLiteral(".") : QStringLiteral("*");
}

void TTextFilter::SetFilter(const QString &AText)
{
    const QRegularExpression::PatternOptions options =
        FIgnoreCase ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption;
    if (FRegExp) {
        FRegEx = QRegularExpression(AText.isEmpty() ? QStringLiteral(".") : AText, options);
        if (!FRegEx.isValid()) {
            // Replaced before the throw, so the object holds a usable expression afterwards.
            FRegEx = QRegularExpression(QStringLiteral("."), options);
            throw EFilterError(_("Illegal regular expression!"));
        }
        (void)FRegEx.match(QStringLiteral("xyz"));
        return;
    }
    if (AText.isEmpty()) {
        FMask = QStringLiteral("*");
        return;
    }
    QString mask = AText;
    if (FIsFileFilter) {
        // The prefixes are removed only for the test, not from the item: "+!data|*.jpg" becomes
        // "+!data.*|*.jpg".
        QStringList items = mask.split(FSep);
        for (QString &item : items) {
            QString bare = item;
            if (bare.startsWith(QLatin1Char('+')))
                bare.remove(0, 1);
            if (bare.startsWith(QLatin1Char('!')))
                bare.remove(0, 1);
            // A lone "*" already matches every name, also those without a
            // dot, which "*.*" would leave out.
            if (!bare.isEmpty() && bare != QLatin1String("*") && itemExtension(bare).isEmpty())
                item += QStringLiteral(".*");
        }
        mask = items.join(FSep);
    }
    FMask = mask;
    QString test = mask;
    if (test.startsWith(QLatin1Char('+')))
        test.remove(0, 1);
    for (QString item : test.split(FSep)) {
        if (item.startsWith(QLatin1Char('!')))
            item.remove(0, 1);
        bool valid = true;
        // Only the validity counts here; the text compared is arbitrary.
        MatchesMask(QStringLiteral("xyz"), item, &valid);
        if (!valid) {
            FMask = QStringLiteral("*");
            throw EFilterError(_("Illegal mask!"));
        }
    }
}

bool TTextFilter::MatchesFilter(const QString &AText) const
{
    if (FMode == fmOff)
        return true;
    bool result;
    if (FRegExp) {
        result = FRegEx.match(AText).hasMatch();
    } else {
        QString mask = FMask;
        const bool andMode = mask.startsWith(QLatin1Char('+'));
        if (andMode)
            mask.remove(0, 1);
        // Empty items take no part: "|*.jpg" is the mask "*.jpg", not "all".
        bool any = false;
        // The neutral start value: true for AND, false for OR.
        result = andMode;
        for (QString item : mask.split(FSep)) {
            if (item.isEmpty())
                continue;
            any = true;
            bool negated = false;
            if (item.startsWith(QLatin1Char('!'))) {
                negated = true;
                item.remove(0, 1);
            }
            QString test = AText;
            // Lets "*." select names without an extension: "data" is tested as "data.", while
            // "a.txt" stays as it is and fails.
            if (FIsFileFilter && item.endsWith(QLatin1Char('.')) && !hasExtension(AText))
                test += QLatin1Char('.');
            bool valid = true;
            const bool hit = MatchesMask(test, item, &valid);
            // An invalid mask counts as no match even when negated.
            const bool match = valid && (hit != negated);
            if (andMode)
                result = result && match;
            else
                result = match;
            // One false settles AND and one true settles OR; both show as a result that differs
            // from andMode.
            if (result != andMode)
                break;
        }
        // Only empty items, as in "|" or "+", match every name, which fmExclude then turns into
        // rejecting every name.
        if (!any)
            result = true;
    }
    return FMode == fmExclude ? !result : result;
}
