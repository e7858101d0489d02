#pragma once
// Pocketry's options and the two files that keep them: its own settings
// file (read when the window is created, written when it closes) and the
// task files ("pkj", rewritten whole on each save), both UTF-16 INI files;
// the log file of an unattended run; the desktop shortcut of a task; and
// the size texts of the file list.

#include "pocketry/TextFilter.h"
#include "pocketry/TimeSlotDlg.h"
#include "platform/FormatSettings.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

namespace platform {
class TMemIniFile;
}

// The 36 file types that are never compressed.
extern const char *const DefaultNoCompTypes;

// The options of a backup, in the settings file and in task files.
struct TPocketryOptions
{
    int Overwrite = 0;          // 0 older, 1 all, 2 none
    bool ArchBit = false;
    bool Compress = false;
    bool CompressAsZip = false; // only together with Compress
    QStringList AktNoComp;      // sorted, without duplicates (case ignored)
    TTextFilter Filter{true, true};
    TTimePeriod TmPeriod;
    QString Destination;
    // The time-slot values of the file last read that could not be read,
    // by key ("DateFrom"), as the file held them: written back as they
    // stood until the user sets the value, so that nothing is lost. When
    // one of them was a value the slot needs, the slot is "All" and
    // "TimeMode" is kept here too.
    QMap<QString, QString> UnreadTimeSlot;

    TPocketryOptions();
    TPocketryOptions(const TPocketryOptions &AOther);
    TPocketryOptions &operator=(const TPocketryOptions &AOther);

    // The start-up values with today's date.
    void SetDefaults(const QDate &AToday);
    // True when AExt (without dot) is on the no-compression list (case ignored).
    bool IsNoCompType(const QString &AExt) const;
};

// Sorted, case-insensitively unique list of the comma text.
QStringList NoCompTypesFromText(const QString &AText);
// The comma text, or "#" for an empty list.
QString NoCompTypesText(const QStringList &AList);

// Dates and times as the files keep them, in one form whatever the
// language: "yyyy-MM-dd" and "HH:mm:ss". Reading takes that form, then the
// form of AFs (day and month with one or two digits), then the value every
// language the program knows agrees on (files of older versions were
// written in the language of the run); false when no form reads the text
// or the other languages read it differently (3/4/2025: 4 March or
// 3 April). The C locale's form is the written one.
// The format settings a run reads the dates of its files with: AProgram
// when the run has a language (RunHasLanguage, the decision the language
// of its texts follows); a run without one (C, POSIX or nothing set, as
// timers often start it) has no short form of its own, only the written
// one.
platform::TFormatSettings DateReadingSettings(const platform::TFormatSettings &AProgram);
QString DateToText(const QDate &ADate);
QString TimeToText(const QTime &ATime);
bool TextToDate(const QString &AText, const platform::TFormatSettings &AFs, QDate &ADate);
bool TextToTime(const QString &AText, const platform::TFormatSettings &AFs, QTime &ATime);

// A time-slot value that could not be read: its key and text, and whether
// it ended the slot (a value the slot needs).
struct TUnreadValue
{
    QString Key;
    QString Text;
    bool EndsSlot = false;
};
using TUnreadValues = QList<TUnreadValue>;

// The keys both files share, by their value rules: [Config] Overwrite,
// ArchBit, Compress, CompressAsZip, NoCompTypes; [FileFilter] Regular,
// FilterMode, Filter; [TimeSlot] TimeMode, Days, DayTime, DateFrom, DateTo.
// Each time and date is read on its own: one that cannot be read keeps the
// value in AOptions and is kept as text in UnreadTimeSlot; where the slot
// needs it, the slot becomes "All". The result lists them in file order.
TUnreadValues ReadOptions(const platform::TMemIniFile &AIni, TPocketryOptions &AOptions,
                          const platform::TFormatSettings &AFs);
void WriteConfigValues(platform::TMemIniFile &AIni, const TPocketryOptions &AOptions);
void WriteFilterValues(platform::TMemIniFile &AIni, const TPocketryOptions &AOptions);
void WriteTimeSlotValues(platform::TMemIniFile &AIni, const TPocketryOptions &AOptions);

// The settings file. Reading a missing file keeps the values. Writing keeps
// every other entry and raises platform::EWriteError on failure; with
// ADestinations the destination history (SaveHistory's [Destination]
// HistoryN, at most 15) replaces the old one in the same write.
TUnreadValues ReadSettingsFile(const QString &AFileName, TPocketryOptions &AOptions, int &ATop, int &ALeft,
                               const platform::TFormatSettings &AFs);
void WriteSettingsFile(const QString &AFileName, const TPocketryOptions &AOptions, int ATop, int ALeft,
                       const QString &AProgram, const QString &AVersion, const QStringList *ADestinations = nullptr);

// A task file's contents.
struct TPocketryTask
{
    QString DeviceName;
    QStringList Dirs; // device paths of the selected folders
};

// The whole task file is written; raises platform::EWriteError on failure.
void WriteTaskFile(const QString &AFileName, const TPocketryOptions &AOptions, const TPocketryTask &ATask,
                   const QString &AProgram, const QString &AVersion);
// The device name of a task file (empty when it has none).
QString ReadTaskDeviceName(const QString &AFileName);
// The options and folders of a task file (Days and TimeMode default to the
// values in AOptions); the result as ReadOptions's.
TUnreadValues ReadTaskFile(const QString &AFileName, TPocketryOptions &AOptions, TPocketryTask &ATask,
                           const platform::TFormatSettings &AFs);

// "pk-" + the task file's name with the extension "log", in ASettingsDir.
QString LogFileName(const QString &ASettingsDir, const QString &ATaskName);
// Writes the lines as UTF-8 with a byte-order mark (CR LF after each),
// replacing an older file. False when it cannot be written.
bool SaveLogFile(const QString &AFileName, const QStringList &ALines);

// The desktop shortcut of a task: "Kv-Pock-<name>.lnk" in ADesktop, the
// arguments the task file in double quotes (inner quotes doubled) + " /f",
// the description "Device backup: <name>".
QString TaskShortcutName(const QString &ADesktop, const QString &ATaskName);
QString TaskShortcutArguments(const QString &ATaskName);
QString TaskShortcutDescription(const QString &ATaskName);

// The value of a size text ("12", "1.5 MB", "4 KiB"): false when it cannot
// be read. ADecSep (when not null) is the decimal separator, else that of
// the program's format settings.
bool SizeTextToValue(const QString &AText, int64_t &AValue, QChar ADecSep = QChar());
// -1, 0 or 1 by the values of two size texts (0 for a text that cannot be read).
int CompareSizeText(const QString &A, const QString &B);
