#pragma once
// Placeholders: words enclosed in "%" that folder and file names in the
// suite's settings and in the main program's task files may hold, standing
// for the date, the time, cycling counters, the user, the computer, special
// folders and environment folders. The tables list the words in a fixed
// order (the placeholder dialog offers them page by page and returns
// Table[i]); the routines expand them. Words compare without regard to case
// and every occurrence is replaced.
//
// Values of the date and time words:
//   %date%            yyyy-mm-dd
//   %yaw%             year, "-", two-digit ISO week; the year is one less
//                     when the month is January and the week is above 25
//                     (there is no adjustment in December: 30 December 2024,
//                     ISO week 1 of 2025, gives 2024-01)
//   %dow% / %ldow%    short / long day name of the format settings, dots removed
//   %dnw%             day of the week, Monday 1 to Sunday 7
//   %day%             day of the year, three digits
//   %week%            ISO week, two digits
//   %dom%             day of the month, two digits
//   %wom%             week of the month, one digit: weeks run from Monday to
//                     Sunday and belong to the month that holds their Thursday
//   %month%           two digits; %lmonth% the long month name, dots removed
//   %year%            four digits
//   %user%, %username%          logon name of the current user
//   %computer%, %computername%  the computer's name
//   %time%            hhnnss; %hour% and %minute% two digits each
// Cycle words: "%d#N%", "%w#N%", "%m#N%", "%y#N%", "%v#N%" with a whole
// number N > 0 give ((X - 1) mod N) + 1 with 1 digit for N < 10, 2 for
// N < 100, else 3, where X is the day of the year, the ISO week, the month,
// the year or the caller's version counter. A count that is no number, or
// not above 0, gives empty text.
//
// Folder words (without trailing delimiter; the Linux folders of
// foundation/WinShell.h): %perspath% documents, %apppath% and %appdata% the
// application data (XDG config home), %localappdata% the XDG data home,
// %profile% and %userprofile% the home folder, %desktop%, %favorites% (none
// on Linux: empty), %progfiles% and %programfiles% the program-files folder,
// %commonprogramfiles% the common program files, the "(x86)" forms the same
// folders, %progpath% the running program's folder, %allusersprofile% and
// %programdata% the folder for all users, %public% the public folder.

#include "platform/FormatSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// --- Tables ---------------------------------------------------------------

// 14 date words: "%date%", "%yaw%", "%dow%", "%ldow%", "%dnw%", "%day%",
// "%week%", "%dom%", "%wom%", "%month%", "%lmonth%", "%year%", "%user%",
// "%computer%".
extern const QStringList DatePlaceholders;
// 12 time words: "%time%", "%hour%", "%minute%", the five cycle words as
// "%d#?%", "%w#?%", "%m#?%", "%y#?%", "%v#?%" (the user replaces "?" by the
// cycle length), "%username%", "%computername%", "%volume%", "%mode%".
extern const QStringList TimePlaceholders;
// 11 folder words: "%perspath%", "%apppath%", "%profile%", "%desktop%",
// "%favorites%", "%progfiles%", "%progpath%", "%username%",
// "%computername%", "%user%", "%computer%" (the last two empty here).
extern const QStringList PathPlaceholders;
// 10 environment-folder words: "%appdata%", "%localappdata%",
// "%allusersprofile%", "%public%", "%programfiles%", "%commonprogramfiles%",
// "%programfiles(x86)%", "%commonprogramfiles(x86)%", "%programdata%",
// "%userprofile%".
extern const QStringList EnvPlaceholders;
// 8 words of the subject of the main program's mails (only listed here):
// "%taskname%", "%username%", "%computername%", "%start%", "%end%",
// "%duration%", "%status%", "%computer%".
extern const QStringList MailPlaceholders;
// 13 destination words of the device program (which expands them itself):
// "%device%" and the date words "%date%" to "%year%".
extern const QStringList DevicePlaceholders;
// 10 words of the main program's commands before and after a backup (only
// listed here): "%taskname%", "%dest%", "%zipname%", "%sysdir%",
// "%taskdir%", "%progpath%", "%username%", "%password%", "%logfile%",
// "%status%".
extern const QStringList ActionPlaceholders;
// 10 words of log-file names (expanded by ReplaceLogPlaceholders of
// VolumePaths.h): "%date%", "%time%", "%yaw%", "%yam%", "%year%",
// "%username%", "%computername%", "%dest%", "%drive%", "%volume%".
extern const QStringList LogPlaceholders;

// --- Clock ----------------------------------------------------------------

// The local date and time the date and time words stand for: now, or what
// the function given to SetPlaceholderClock returns (a null function
// returns to the real clock).
QDateTime PlaceholderNow();
void SetPlaceholderClock(std::function<QDateTime()> Now);

// --- Values ---------------------------------------------------------------

// The value of the date word DatePlaceholders[Index] at Now, day and month
// names from FS; empty for an index outside the table.
QString DatePlaceholderValue(int Index, const QDateTime &Now, const platform::TFormatSettings &FS);
// "%yaw%" of a date: year, "-", two-digit ISO week, with the January rule above.
QString YearAndWeekText(const QDate &Date);

// --- Expansion ------------------------------------------------------------

// S with the date words, then (only when Counter > 0) the cycle words, then
// the time words expanded. Of each cycle prefix only its first word is
// interpreted; its other occurrences are replaced only where they are the
// same word. With Counter 0 the cycle words stay, except the literal table
// forms ("%d#?%" ...), which the time step removes.
QString ReplaceDatePlaceholders(const QString &S, const platform::TFormatSettings &FS, int Counter);
// The same with the default format settings.
QString ReplaceDatePlaceholders(const QString &S, int Counter);

// S with the folder words (PathPlaceholders), then the environment-folder
// words (EnvPlaceholders) expanded; an empty S stays empty.
QString ReplacePathPlaceholders(const QString &S);

// Path without "%" unchanged; otherwise the folder levels before the first
// level that holds a "%", each followed by "/" ("/backup/%date%/x" gives
// "/backup/"; "%apppath%/x" gives empty text).
QString StripPlaceholderDirs(const QString &Path);

// S with every "." removed.
QString RemoveDots(const QString &S);
