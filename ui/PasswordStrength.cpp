/*
 * Rates a password in three steps that GetPasswordQuality chains together. CountPasswordChars
 * walks the text once to fill a TPwdCounters, PasswordScore adds bonuses and deductions from these
 * counters, and ScoreToQuality bends the score into a percentage. The functions share no changing
 * state, so each step can be called alone; PasswordScore relies on counters that belong to the
 * same text.
 */
#include "ui/PasswordStrength.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kNumerals = QStringLiteral("0123456789");
const QString kSymbolRow = QStringLiteral("!@#$%^&+-/*=?()[]{}~");

// The three tests cover ASCII only; a letter such as "é" fails them all and is counted as a
// symbol.
bool IsUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool IsLower(QChar c) { return c >= u'a' && c <= u'z'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QString Reversed(const QString &s)
{
    QString r = s;
    std::reverse(r.begin(), r.end());
    return r;
}

// Number of three-character runs of Row found in P, forwards or backwards;
// each run counts once.
int CountRuns(const QString &P, const QString &Row)
{
    int count = 0;
    // A row of 10 characters has 8 runs. "abcd" matches two runs of the alphabet, "abc" and "bcd",
    // while "abcabc" matches just one.
    for (qsizetype s = 0; s + 3 <= Row.size(); ++s) {
        const QString run = Row.mid(s, 3);
        if (P.contains(run) || P.contains(Reversed(run)))
            ++count;
    }
    return count;
}

int RoundHalfEven(double x)
{
    // floor rounds down for negative values too, so diff stays from 0 up to 1: -0.7 gives f = -1
    // and diff = 0.3, hence -1. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double f = std::floor(x);
    const double diff = x - f;
    const int i = static_cast<int>(f);
    if (diff > 0.5)
        return i + 1;
    if (diff < 0.5)
        return i;
    return (i % 2 == 0) ? i : i + 1;
}

} // namespace

TPwdCounters CountPasswordChars(const QString &Pwd)
{
    TPwdCounters c;
    QString p = Pwd;
    // Positions and length refer to the text without blanks, so "a b" rates like "ab". Other white
    // space stays and counts as a symbol.
    p.remove(u' ');
    const int len = static_cast<int>(p.size());
    c.Length = len;

    // Positions from 1; 0 means "none yet", so that the first character of
    // a class never counts as following one.
    int prevUpper = 0, prevLower = 0, prevDigit = 0, prevSymbol = 0;
    for (int i = 1; i <= len; ++i) {
        const QChar ch = p.at(i - 1);
        if (IsUpper(ch)) {
            // Counts followers, not run lengths: "ABC" adds 2.
            if (prevUpper > 0 && prevUpper == i - 1) {
                ++c.ConsecUpper;
                ++c.ConsecAll;
            }
            prevUpper = i;
            ++c.Upper;
        } else if (IsLower(ch)) {
            if (prevLower > 0 && prevLower == i - 1) {
                ++c.ConsecLower;
                ++c.ConsecAll;
            }
            prevLower = i;
            ++c.Lower;
        } else if (IsDigit(ch)) {
            if (i > 1 && i < len)
                ++c.MidChars;
            if (prevDigit > 0 && prevDigit == i - 1) {
                ++c.ConsecDigits;
                ++c.ConsecAll;
            }
            prevDigit = i;
            ++c.Digits;
        } else {
            if (i > 1 && i < len)
                ++c.MidChars;
            if (prevSymbol > 0 && prevSymbol == i - 1) {
                ++c.ConsecSymbols;
                ++c.ConsecAll;
            }
            prevSymbol = i;
            ++c.Symbols;
        }

        bool repeated = false;
        for (int j = 1; j <= len; ++j) {
            // The comparison is case-sensitive: "a" and "A" are no repetition.
            if (j != i && p.at(j - 1) == ch) {
                repeated = true;
                // Close repetitions weigh more: in 4 characters a distance of 1 adds 4, a distance
                // of 3 adds 1.33.
                c.RepeatInc += std::fabs(static_cast<double>(len) / static_cast<double>(j - i));
            }
        }
        if (repeated) {
            ++c.RepeatChars;
            c.UniqueChars = len - c.RepeatChars;
            // The sum is scaled again at each repeated character, so the order matters. For "aa"
            // the first pass gives 2 / 1 = 2; the second adds 2 and, with no unique character
            // left, keeps 4 undivided.
            c.RepeatInc = c.UniqueChars != 0 ? std::ceil(c.RepeatInc / c.UniqueChars) : std::ceil(c.RepeatInc);
        }
    }
    if (c.RepeatChars == 0)
        c.UniqueChars = len;

    // Lower case lets "ABC" match the alphabet row as well.
    const QString lower = p.toLower();
    c.SeqLetters = CountRuns(lower, kAlphabet);
    c.SeqDigits = CountRuns(lower, kNumerals);
    c.SeqSymbols = CountRuns(lower, kSymbolRow);
    c.SeqAll = c.SeqLetters + c.SeqDigits + c.SeqSymbols;

    const bool letters = c.Upper + c.Lower > 0;
    if (letters && c.Digits == 0 && c.Symbols == 0)
        c.LettersOnly = len;
    if (c.Digits > 0 && !letters && c.Symbols == 0)
        c.DigitsOnly = len;

    c.ReqCounter = (len >= 8 ? 1 : 0) + (c.Upper > 0 ? 1 : 0) + (c.Lower > 0 ? 1 : 0) + (c.Digits > 0 ? 1 : 0)
                   + (c.Symbols > 0 ? 1 : 0);
    c.Requirements = c.ReqCounter;
    return c;
}

// "Ab1" scores 12 for length, 4 each for the upper-case letter, the lower-case letter and the
// digit, and loses nothing: 24.
int PasswordScore(const TPwdCounters &c)
{
    const int len = c.Length;
    int s = len * 4;
    // The class bonuses need a mixture; a password made of one class gets none of these three.
    if (c.Upper > 0 && c.Upper < len)
        s += (len - c.Upper) * 2;
    if (c.Lower > 0 && c.Lower < len)
        s += (len - c.Lower) * 2;
    if (c.Digits > 0 && c.Digits < len)
        s += c.Digits * 4;
    s += c.Symbols * 6;
    if (c.DigitsOnly == 0)
        s += c.MidChars * 2;
    if (c.Requirements > 3)
        s += c.Requirements * 2;
    s -= c.LettersOnly + c.DigitsOnly;
    // RepeatInc is already whole after the ceil in the counting, so the cast drops nothing.
    s -= static_cast<int>(c.RepeatInc);
    s -= 2 * (c.ConsecUpper + c.ConsecLower + c.ConsecDigits);
    s -= 3 * (c.SeqLetters + c.SeqDigits + c.SeqSymbols);
    return std::clamp(s, 0, 500);
}

int ScoreToQuality(int Score)
{
    // Score 0 gives about -0.7, which is raised to 0 below; score 24 gives 21, and the top score
    // 500 gives 99.
    const double q = (1.0 - std::exp(-Score / 100.0) / 0.993) * 100.0;
    const int r = RoundHalfEven(q);
    return r < 0 ? 0 : r;
}

int GetPasswordQuality(const QString &Pwd)
{
    return ScoreToQuality(PasswordScore(CountPasswordChars(Pwd)));
}
