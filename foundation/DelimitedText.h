#pragma once
// The class library's delimited text of a string list, as settings and the
// list dialogs exchange lists: entries joined by a delimiter, an entry that
// is empty or holds a blank, a control character, the quote or the
// delimiter enclosed in quotes (a quote inside doubled). Reading splits at
// the delimiter and, outside quotes, at blanks and control characters too
// (the library's non-strict rule); "a,,b" keeps the empty entry.
//
// Comma text is the delimited text with "," and '"'.

#include <QChar>
#include <QString>
#include <QStringList>

QString GetDelimitedText(const QStringList &List, QChar Delimiter, QChar QuoteChar);
QStringList SetDelimitedText(const QString &Text, QChar Delimiter, QChar QuoteChar);

inline QString GetCommaText(const QStringList &List)
{
    return GetDelimitedText(List, QLatin1Char(','), QLatin1Char('"'));
}
inline QStringList SetCommaText(const QString &Text)
{
    return SetDelimitedText(Text, QLatin1Char(','), QLatin1Char('"'));
}
