/*
 * Expands words in percent signs inside paths and names, replacing them table by table rather than
 * from left to right. ReplaceDatePlaceholders reads the clock once and then handles date words,
 * cycle words and time words; both of its tables are tied by index to the switches that yield the
 * values. ReplacePathPlaceholders walks the folder tables and lets folderValue choose by the text
 * of the word. The replaceable clock is shared state, kept behind a mutex. A text that needs both
 * expansions goes through the date step first, because the folder step turns %user% and %computer%
 * into empty text.
 */
#include "product/PlaceHolders.h"

#include "foundation/NumberUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "platform/MemIniFile.h"

#include <mutex>

// Each position is the case number in DatePlaceholderValue, so inserting or moving a word means
// renumbering that switch. Position also settles which word wins a shared percent sign: in
// "%month%dow%" the earlier entry %dow% is replaced first, and "%month" stays in front of the day
// name.
const QStringList DatePlaceholders = {
    QStringLiteral("%date%"),  QStringLiteral("%yaw%"),   QStringLiteral("%dow%"),   QStringLiteral("%ldow%"),
    QStringLiteral("%dnw%"),   QStringLiteral("%day%"),   QStringLiteral("%week%"),  QStringLiteral("%dom%"),
    QStringLiteral("%wom%"),   QStringLiteral("%month%"), QStringLiteral("%lmonth%"), QStringLiteral("%year%"),
    QStringLiteral("%user%"),  QStringLiteral("%computer%"),
};

// Positions are the case numbers of timeWordValue, which is why the user name is 8 and the
// computer name 9 there.
const QStringList TimePlaceholders = {
    QStringLiteral("%time%"),     QStringLiteral("%hour%"),         QStringLiteral("%minute%"),
    QStringLiteral("%d#?%"),      QStringLiteral("%w#?%"),          QStringLiteral("%m#?%"),
    QStringLiteral("%y#?%"),      QStringLiteral("%v#?%"),          QStringLiteral("%username%"),
    QStringLiteral("%computername%"), QStringLiteral("%volume%"),   QStringLiteral("%mode%"),
};

// A word added here or to EnvPlaceholders needs a branch in folderValue; without one it would be
// replaced by empty text.
const QStringList PathPlaceholders = {
    QStringLiteral("%perspath%"),  QStringLiteral("%apppath%"),      QStringLiteral("%profile%"),
    QStringLiteral("%desktop%"),   QStringLiteral("%favorites%"),    QStringLiteral("%progfiles%"),
    QStringLiteral("%progpath%"),  QStringLiteral("%username%"),     QStringLiteral("%computername%"),
    QStringLiteral("%user%"),      QStringLiteral("%computer%"),
};

const QStringList EnvPlaceholders = {
    QStringLiteral("%appdata%"),            QStringLiteral("%localappdata%"),
    QStringLiteral("%allusersprofile%"),    QStringLiteral("%public%"),
    QStringLiteral("%programfiles%"),       QStringLiteral("%commonprogramfiles%"),
    QStringLiteral("%programfiles(x86)%"),  QStringLiteral("%commonprogramfiles(x86)%"),
    QStringLiteral("%programdata%"),        QStringLiteral("%userprofile%"),
};

const QStringList MailPlaceholders = {
    QStringLiteral("%taskname%"), QStringLiteral("%username%"), QStringLiteral("%computername%"),
    QStringLiteral("%start%"),    QStringLiteral("%end%"),      QStringLiteral("%duration%"),
    QStringLiteral("%status%"),   QStringLiteral("%computer%"),
};

// The leading %device% shifts the date words by one: %yaw% is 2 here but 1 in DatePlaceholders, so
// an index into this table does not fit DatePlaceholderValue directly.
const QStringList DevicePlaceholders = {
    QStringLiteral("%device%"), QStringLiteral("%date%"),  QStringLiteral("%yaw%"),   QStringLiteral("%dow%"),
    QStringLiteral("%ldow%"),   QStringLiteral("%dnw%"),   QStringLiteral("%day%"),   QStringLiteral("%week%"),
    QStringLiteral("%dom%"),    QStringLiteral("%wom%"),   QStringLiteral("%month%"), QStringLiteral("%lmonth%"),
    QStringLiteral("%year%"),
};

const QStringList ActionPlaceholders = {
    QStringLiteral("%taskname%"), QStringLiteral("%dest%"),     QStringLiteral("%zipname%"),
    QStringLiteral("%sysdir%"),   QStringLiteral("%taskdir%"),  QStringLiteral("%progpath%"),
    QStringLiteral("%username%"), QStringLiteral("%password%"), QStringLiteral("%logfile%"),
    QStringLiteral("%status%"),
};

// ReplaceDatePlaceholders leaves %yam%, %dest% and %drive% standing but turns %volume% into empty
// text, so a value for %volume% has to be put in before that call.
const QStringList LogPlaceholders = {
    QStringLiteral("%date%"),     QStringLiteral("%time%"),         QStringLiteral("%yaw%"),
    QStringLiteral("%yam%"),      QStringLiteral("%year%"),         QStringLiteral("%username%"),
    QStringLiteral("%computername%"), QStringLiteral("%dest%"),     QStringLiteral("%drive%"),
    QStringLiteral("%volume%"),
};

namespace {

std::mutex &clockMutex()
{
    // Created on the first call, so the clock can be used even while globals of other units are
    // still being constructed.
    static std::mutex m;
    return m;
}

// Hands out a reference to the shared function, so clockMutex must be held while it is read or
// assigned. An empty function stands for the real clock.
std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> f;
    return f;
}

// The cycle prefixes, in the order they are expanded.
const char16_t *const CyclePrefixes[] = {u"%d#", u"%w#", u"%m#", u"%y#", u"%v#"};

bool containsWord(const QString &S, const QString &Word)
{
    return S.contains(Word, Qt::CaseInsensitive);
}

void replaceWord(QString &S, const QString &Word, const QString &Value)
{
    S.replace(Word, Value, Qt::CaseInsensitive);
}

// Monday 1 to Sunday 7 maps to the format settings' day index (Sunday 0).
int dayNameIndex(const QDate &Date)
{
    return Date.dayOfWeek() % 7;
}

// The week of the month of the ISO rule: the week belongs to the month of
// its Thursday.
int weekOfMonth(const QDate &Date)
{
    // 1 March 2024 is a Friday (5), so adding 4 - 5 days gives Thursday 29 February, and (29 - 1)
    // / 7 + 1 = 5: that day counts as week 5 of February.
    const QDate thursday = Date.addDays(4 - Date.dayOfWeek());
    return (thursday.day() - 1) / 7 + 1;
}

QString timeWordValue(int Index, const QDateTime &Now)
{
    const QTime t = Now.time();
    switch (Index) {
    case 0: return IntToZeroStr(t.hour(), 2) + IntToZeroStr(t.minute(), 2) + IntToZeroStr(t.second(), 2);
    case 1: return IntToZeroStr(t.hour(), 2);
    case 2: return IntToZeroStr(t.minute(), 2);
    case 8: return GetWinUserName();
    case 9: return GetWinComputerName();
    default: return QString(); // the literal cycle words, %volume%, %mode%
    }
}

// The value of a cycle word with count N for the quantity X.
QString cycleValue(int64_t X, int N)
{
    // The width follows N and not the value, so the numbers of one cycle have equal length: day
    // 366 with N = 10 gives 365 % 10 + 1 = 6, written "06".
    const int digits = N < 10 ? 1 : (N < 100 ? 2 : 3);
    // Subtracting 1 before the remainder and adding it afterwards keeps the result in 1 to N; day
    // 14 with N = 7 gives 7, not 0. X must be at least 1.
    return IntToZeroStr((X - 1) % N + 1, digits);
}

// The quantity a cycle prefix counts.
int64_t cycleQuantity(int Prefix, const QDate &Date, int Counter)
{
    switch (Prefix) {
    case 0: return Date.dayOfYear();
    case 1: return Date.weekNumber();
    case 2: return Date.month();
    case 3: return Date.year();
    default: return Counter;
    }
}

// Interprets the first word of each cycle prefix and replaces every
// occurrence of that exact word.
void replaceCycleWords(QString &S, const QDate &Date, int Counter)
{
    // The bound must match the length of CyclePrefixes, and p doubles as the case number in
    // cycleQuantity.
    for (int p = 0; p < 5; ++p) {
        const QString prefix = QString::fromUtf16(CyclePrefixes[p]);
        const qsizetype start = S.indexOf(prefix, 0, Qt::CaseInsensitive);
        if (start < 0)
            continue;
        const qsizetype close = S.indexOf(u'%', start + prefix.size());
        if (close < 0)
            continue; // no closing "%": no word
        QString value;
        // In "%d#14%" the closing sign is at offset 5, which leaves 5 - 3 = 2 characters for the
        // count. In "%d#%" it is at offset 3: there is no count, and the word is removed.
        if (close - start > 3) {
            int n = 0;
            // A count of 0 or less has no cycle: treated like a count that
            // is no number.
            if (platform::iniStrToInt(S.mid(start + 3, close - start - 3), n) && n > 0)
                value = cycleValue(cycleQuantity(p, Date, Counter), n);
        }
        replaceWord(S, S.mid(start, close - start + 1), value);
    }
}

QString folderValue(const QString &Word)
{
    const QString w = Word.toLower();
    if (w == u"%perspath%")
        return GetShellFolder(CSIDL_PERSONAL);
    if (w == u"%apppath%" || w == u"%appdata%")
        return GetShellFolder(CSIDL_APPDATA);
    if (w == u"%localappdata%")
        return GetShellFolder(CSIDL_LOCAL_APPDATA);
    if (w == u"%profile%" || w == u"%userprofile%")
        return GetShellFolder(CSIDL_PROFILE);
    if (w == u"%desktop%")
        return GetShellFolder(CSIDL_DESKTOP);
    if (w == u"%favorites%")
        return GetShellFolder(CSIDL_FAVORITES);
    if (w == u"%progfiles%")
        return GetProgramFilesFolder(0);
    // The trailing delimiter is cut so that "%progpath%/x" gets a single slash; a bare "/" is
    // kept, since cutting it would leave nothing.
    if (w == u"%progpath%")
        return ProgramDir.size() > 1 && ProgramDir.endsWith(u'/') ? ProgramDir.chopped(1) : ProgramDir;
    if (w == u"%username%")
        return GetWinUserName();
    if (w == u"%computername%")
        return GetWinComputerName();
    if (w == u"%allusersprofile%" || w == u"%programdata%") {
        const QString dir = GetAllUsersDir();
        // Without the fallback an empty folder would turn "%programdata%/x" into "/x".
        return dir.isEmpty() ? GetWindowsFolder() : dir;
    }
    if (w == u"%public%")
        return GetPublicDir();
    if (w == u"%programfiles%")
        return GetProgramFilesFolder(4);
    if (w == u"%commonprogramfiles%")
        return GetProgramFilesFolder(5);
    if (w == u"%programfiles(x86)%")
        return GetProgramFilesFolder(2);
    if (w == u"%commonprogramfiles(x86)%")
        return GetProgramFilesFolder(3);
    return QString(); // %user% and %computer% of the folder table
}

} // namespace

QDateTime PlaceholderNow()
{
    std::function<QDateTime()> f;
    {
        // The function is copied under the lock but called after its release: std::mutex is not
        // recursive, so a clock function that itself calls SetPlaceholderClock would otherwise
        // block.
        std::lock_guard lock(clockMutex());
        f = clockFunction();
    }
    return f ? f() : QDateTime::currentDateTime();
}

void SetPlaceholderClock(std::function<QDateTime()> Now)
{
    std::lock_guard lock(clockMutex());
    clockFunction() = std::move(Now);
}

QString YearAndWeekText(const QDate &Date)
{
    int year = Date.year();
    // January dates have ISO week 1 to 5, or 52 or 53, so the limit of 25 separates them clearly.
    // 1 January 2027 lies in week 53 of 2026 and gives 2026-53.
    const int week = Date.weekNumber();
    // Early January days of the last week of the previous year. Late
    // December days of week 1 keep their year, as stored task files expect.
    if (Date.month() == 1 && week > 25)
        --year;
    return IntToZeroStr(year, 4) + QLatin1Char('-') + IntToZeroStr(week, 2);
}

// Now must hold a valid date, also when it comes from a replaced clock: an invalid one has month 0
// and would index the month names at -1.
QString DatePlaceholderValue(int Index, const QDateTime &Now, const platform::TFormatSettings &FS)
{
    const QDate d = Now.date();
    switch (Index) {
    case 0: return IntToZeroStr(d.year(), 4) + u'-' + IntToZeroStr(d.month(), 2) + u'-' + IntToZeroStr(d.day(), 2);
    case 1: return YearAndWeekText(d);
    case 2: return RemoveDots(FS.ShortDayNames[dayNameIndex(d)]);
    case 3: return RemoveDots(FS.LongDayNames[dayNameIndex(d)]);
    case 4: return QString::number(d.dayOfWeek());
    case 5: return IntToZeroStr(d.dayOfYear(), 3);
    case 6: return IntToZeroStr(d.weekNumber(), 2);
    case 7: return IntToZeroStr(d.day(), 2);
    case 8: return QString::number(weekOfMonth(d));
    case 9: return IntToZeroStr(d.month(), 2);
    case 10: return RemoveDots(FS.LongMonthNames[d.month() - 1]);
    case 11: return IntToZeroStr(d.year(), 4);
    case 12: return GetWinUserName();
    case 13: return GetWinComputerName();
    default: return QString();
    }
}

QString ReplaceDatePlaceholders(const QString &S, const platform::TFormatSettings &FS, int Counter)
{
    QString result = S;
    if (!result.contains(u'%'))
        return result;
    // One reading serves all steps, so a call that runs across midnight cannot pair the old date
    // with the new time.
    const QDateTime now = PlaceholderNow();
    for (int i = 0; i < DatePlaceholders.size(); ++i)
        if (containsWord(result, DatePlaceholders.at(i)))
            replaceWord(result, DatePlaceholders.at(i), DatePlaceholderValue(i, now, FS));
    // Counter switches all five cycle prefixes, not just "%v#": with 0, "%d#7%" stays in the text
    // although its value comes from the date.
    if (Counter > 0)
        replaceCycleWords(result, now.date(), Counter);
    for (int i = 0; i < TimePlaceholders.size(); ++i)
        if (containsWord(result, TimePlaceholders.at(i)))
            replaceWord(result, TimePlaceholders.at(i), timeWordValue(i, now));
    return result;
}

QString ReplaceDatePlaceholders(const QString &S, int Counter)
{
    return ReplaceDatePlaceholders(S, platform::defaultFormatSettings(), Counter);
}

// A word with an empty value leaves its surroundings as they are, so "%user%/x" becomes "/x".
QString ReplacePathPlaceholders(const QString &S)
{
    QString result = S;
    if (!result.contains(u'%'))
        return result;
    for (const QStringList *table : {&PathPlaceholders, &EnvPlaceholders})
        for (const QString &word : *table)
            if (containsWord(result, word))
                replaceWord(result, word, folderValue(word));
    return result;
}

QString StripPlaceholderDirs(const QString &Path)
{
    const qsizetype percent = Path.indexOf(u'%');
    if (percent < 0)
        return Path;
    // Searching backwards from the percent sign drops the whole level that holds it: in
    // "/data/set%dow%/x" the sign is at 9 and the slash at 5, which gives "/data/".
    const qsizetype delim = Path.lastIndexOf(u'/', percent);
    return delim < 0 ? QString() : Path.left(delim + 1);
}

QString RemoveDots(const QString &S)
{
    return RemoveChars(S, QStringLiteral("."));
}
