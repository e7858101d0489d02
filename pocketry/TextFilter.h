#pragma once
// The file-name filter: a list of file masks or one regular expression, to
// include or to exclude. Masks are separated by "|"; a leading "+" on the
// whole text combines them by AND (otherwise OR), a leading "!" negates one
// mask. A mask has "*", "?" and character sets in brackets ("[a-c]", "[!x]"
// for every character but x) and matches the whole name without regard to
// case. A regular expression is searched anywhere in the name, also without
// regard to case.

#include "platform/Exceptions.h"

#include <QRegularExpression>
#include <QString>

enum TFilterMode { fmOff, fmInclude, fmExclude };

// "Illegal mask!" or "Illegal regular expression!".
class EFilterError : public platform::Exception
{
public:
    using platform::Exception::Exception;
};

// True when AMask matches the whole of AText (case-insensitive). AValid
// (when given) says whether the mask is well formed: an unclosed or empty
// bracket set, or a range without its end, makes it invalid, and an invalid
// mask matches nothing.
bool MatchesMask(const QString &AText, const QString &AMask, bool *AValid = nullptr);

class TTextFilter
{
public:
    TTextFilter(bool AIsFileFilter, bool AIgnoreCase);

    // Masks, off, "*".
    void Reset();
    void Assign(const TTextFilter &AOther);

    bool Regular() const { return FRegExp; }
    void SetRegular(bool AValue) { FRegExp = AValue; }
    TFilterMode Mode() const { return FMode; }
    void SetMode(TFilterMode AValue) { FMode = AValue; }
    QChar Separator() const { return FSep; }
    // The regular expression when Regular, else the masks.
    QString Filter() const;
    // "." for a regular expression, "*" for masks.
    QString MatchAll() const;
    // Raises EFilterError after falling back to "." or "*".
    void SetFilter(const QString &AText);
    bool MatchesFilter(const QString &AText) const;

private:
    bool FRegExp = false;
    bool FIsFileFilter;
    bool FIgnoreCase;
    TFilterMode FMode = fmOff;
    QString FMask = QStringLiteral("*");
    QChar FSep = QLatin1Char('|');
    QRegularExpression FRegEx;
};
