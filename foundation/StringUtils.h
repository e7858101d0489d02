#pragma once
// Plain string routines used all over the suite: case-insensitive search,
// removing and replacing characters, reading items one by one off the front
// of a separated list, quoting values, and reading command-line options.
//
// Texts are UTF-16 (QString). Positions given to and returned by these
// routines count characters from 1; 0 means "not found".
//
// A "list of characters" (Chars, Seps) is passed as a QString: every
// character of it counts on its own.

#include <QChar>
#include <QString>
#include <cstdint>

enum TTextChange { tcNone, tcLower, tcUpper };

// --- Search and case ------------------------------------------------------

// Position of Sub in S, both compared in upper case; 0 when absent (also for
// an empty Sub). The upper-case mapping keeps one character for one
// character, so the position is that of the original S.
int TextPos(const QString &Sub, const QString &S);
// The same, searching from position Start (values below 1 search from 1).
int TextPosFrom(const QString &Sub, const QString &S, int Start);

// S unchanged, in lower case or in upper case.
QString ChangeCase(const QString &S, TTextChange Mode);

// --- Characters -----------------------------------------------------------

// S with every occurrence of each character of Chars removed.
QString RemoveChars(const QString &S, const QString &Chars);
// S with every blank (U+0020) removed.
QString RemoveSpaces(const QString &S);
// S with every OldCh replaced by NewCh.
QString ReplaceChar(const QString &S, QChar OldCh, QChar NewCh);
// S without its leading (respectively trailing) run of Ch.
QString TrimLeftChar(const QString &S, QChar Ch);
QString TrimRightChar(const QString &S, QChar Ch);
// Count copies of Ch (used for password masks).
QString RepeatChar(QChar Ch, uint8_t Count);
// True when S has no characters.
bool IsEmptyStr(const QString &S);

// --- Lists ----------------------------------------------------------------
// The reading routines take their item off the front of S.

// The text of S before the first Sep (all of S when there is none); that
// text and the Sep are deleted from S. An empty S gives an empty item.
QString ReadNextItem(QString &S, QChar Sep);
// The same item, S unchanged.
QString GetFirstItem(const QString &S, QChar Sep);

// S is trimmed on the left; the item runs up to the first character of Seps
// (or to the end); the item and that separator are deleted from S. The item
// is read as a 64-bit integer (decimal, or hexadecimal after "$", with an
// optional sign). When it is no valid integer the result is Default and
// Error is set to true; Error is never set to false, so the caller
// initialises it. An S that is empty after trimming gives Default and leaves
// Error alone.
int64_t ReadNextInt(QString &S, const QString &Seps, int64_t Default, bool &Error);
int64_t ReadNextInt(QString &S, QChar Sep, int64_t Default, bool &Error);
int64_t ReadNextInt(QString &S, QChar Sep, int64_t Default);

// S is trimmed on the left; an empty S gives an empty item. When S begins
// with Quote, the item runs to the first Sep outside quotes (every Quote
// switches between inside and outside, starting inside) or to the end; it is
// trimmed on the right and dequoted (enclosing quotes removed, doubled quotes
// made single; a missing closing quote ends the item at its end). A quoted
// item of two characters or less gives an empty item. Otherwise the item is
// the text before the first Sep, not trimmed. The item and its Sep are
// deleted from S.
QString ReadNextQuotedItem(QString &S, QChar Sep, QChar Quote);

// All items of S read with ReadNextQuotedItem, joined with CR LF. Count is
// the number of items, where an empty first item is not counted but every
// later one is.
QString ItemsToLines(const QString &S, QChar Sep, QChar Quote, int &Count);

// The text from the first Delim at or after position Index up to and
// including the next Delim; Index moves behind the closing Delim. Without an
// opening and a closing Delim the result is empty and Index is unchanged.
QString NextEnclosedText(const QString &S, QChar Delim, int &Index);

// Empty for an empty S; S in double quotes (inner double quotes doubled)
// when S holds any character of Chars, and always when Chars is empty;
// otherwise S unchanged. Callers pass " " to quote values and file names
// that contain blanks.
QString QuoteIfNeeded(const QString &S, const QString &Chars);

// --- Command-line options -------------------------------------------------
// Every program reads its command line the same way: an argument that is an
// option (IsOptionArg) loses its option character (StripOptionChar); the
// option word is then tested against the program's keywords in a fixed
// order, valued keywords with ReadOptionValue, switches with MatchesOption,
// and the first match wins. Other arguments are plain arguments (names of
// profiles, groups, schedules, task files).

// True when Arg is an option: it begins with "-", or it begins with "/" and
// the text before its first ":" holds no further "/". So "/force", "-f" and
// "/logdir:/var/log" are options and "/home/u/a.pkj" is a file name. A lone
// "/" or "-" is an option with an empty word.
bool IsOptionArg(const QString &Arg);
// The option word of an option argument (Arg without its first character);
// any other argument unchanged.
QString StripOptionChar(const QString &Arg);

// True when Arg in lower case equals the first Length(Arg) characters of
// Keyword (given in lower case): any leading part of a keyword selects it,
// an empty Arg matches every keyword, and an Arg longer than the keyword
// never matches.
bool MatchesOption(const QString &Arg, const QString &Keyword);

// When Arg contains ":" and the text before the first ":" matches Keyword as
// in MatchesOption, Arg becomes the text after that ":" and the result is
// true; otherwise Arg is unchanged and the result is false.
bool ReadOptionValue(QString &Arg, const QString &Keyword);
