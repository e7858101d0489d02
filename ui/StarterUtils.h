#pragma once
// Small text and dialog routines of the starter (and, the first ones, of
// the device program): a count in singular or plural with digit grouping,
// sizing a form to its bottom-right button, writing a history with the
// default size, and the two password prompts the group runner and the
// application dialog need.

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;
namespace platform {
class TMemIniFile;
}

// Count 1: Singular; Count 0 with a ZeroText: ZeroText; otherwise Plural
// formatted with Count, where with Group and a Count of 10000 or more every
// "%u" shows the count with the locale's thousands separators.
QString GetCountText(const QString &ZeroText, const QString &Singular, const QString &Plural, int Count,
                     bool Group);

// Sizes the client area of Button's form so that Button sits at its
// bottom-right corner with Margin pixels to spare.
void FitClientToButton(const QWidget *Button, int Margin);

// The history writer on an open INI file with the default history size.
void SaveHistory(platform::TMemIniFile &IniFile, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, bool MapQuotes);

// The password dialog at APos without skip button and encryption choice;
// true on OK with Pwd set.
bool InputPassword(const QPoint &APos, const QString &Title, const QString &Prompt, QString &Pwd);

// The new-password dialog at the default position without repeat field and
// show button, minimum length 8, any length (the answer goes to a logon
// and is not stored); true on OK with Pwd set.
bool NewPassword(const QString &Title, QString &Pwd);
