#include "pocketry/PocketrySettings.h"

#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ListUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/MemIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using platform::TFormatSettings;
using platform::TMemIniFile;

const char *const DefaultNoCompTypes =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,"
    "pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kFileFilter = QStringLiteral("FileFilter");
const QString kTimeSlot = QStringLiteral("TimeSlot");
const QString kDirectories = QStringLiteral("Directories");

// The class library's picture letters as Qt's: m is the month in a date
// and n the minute in a time.
QString qtDatePicture(const QString &APicture)
{
    QString p = APicture;
    p.replace(QLatin1Char('m'), QLatin1Char('M'));
    return p;
}

QString qtTimePicture(const QString &APicture)
{
    QString p = APicture;
    p.replace(QLatin1String("ampm"), QLatin1String("AP"));
    p.replace(QLatin1Char('n'), QLatin1Char('m'));
    return p;
}

TFilterMode filterModeOf(int AValue)
{
    return AValue == 1 ? fmInclude : AValue == 2 ? fmExclude : fmOff;
}

} // namespace

// ---- Options ----

TPocketryOptions::TPocketryOptions() = default;

TPocketryOptions::TPocketryOptions(const TPocketryOptions &AOther)
    : Overwrite(AOther.Overwrite), ArchBit(AOther.ArchBit), Compress(AOther.Compress),
      CompressAsZip(AOther.CompressAsZip), AktNoComp(AOther.AktNoComp), TmPeriod(AOther.TmPeriod),
      Destination(AOther.Destination), UnreadTimeSlot(AOther.UnreadTimeSlot)
{
    Filter.Assign(AOther.Filter);
}

TPocketryOptions &TPocketryOptions::operator=(const TPocketryOptions &AOther)
{
    if (this != &AOther) {
        Overwrite = AOther.Overwrite;
        ArchBit = AOther.ArchBit;
        Compress = AOther.Compress;
        CompressAsZip = AOther.CompressAsZip;
        AktNoComp = AOther.AktNoComp;
        Filter.Assign(AOther.Filter);
        TmPeriod = AOther.TmPeriod;
        Destination = AOther.Destination;
        UnreadTimeSlot = AOther.UnreadTimeSlot;
    }
    return *this;
}

void TPocketryOptions::SetDefaults(const QDate &AToday)
{
    TmPeriod = TTimePeriod();
    UnreadTimeSlot.clear();
    TmPeriod.Dat2 = AToday;
    TmPeriod.Dat1 = AToday.addMonths(-12);
    AktNoComp = NoCompTypesFromText(QString::fromLatin1(DefaultNoCompTypes));
    Filter.Reset();
}

bool TPocketryOptions::IsNoCompType(const QString &AExt) const
{
    return AktNoComp.contains(AExt, Qt::CaseInsensitive);
}

QStringList NoCompTypesFromText(const QString &AText)
{
    QStringList list;
    for (const QString &part : AText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Trimmed as the INI files trim a value (every character up to the
        // blank): an entry kept with a control character at its end would
        // be written and then read back as another one.
        qsizetype b = 0, e = part.size();
        while (b < e && part.at(b).unicode() <= 0x20)
            ++b;
        while (e > b && part.at(e - 1).unicode() <= 0x20)
            --e;
        const QString t = part.mid(b, e - b);
        // "#" stands for the empty list in the files: as an entry it would
        // be written back as that and lose every other entry's absence.
        if (!t.isEmpty() && t != QLatin1String("#") && !list.contains(t, Qt::CaseInsensitive))
            list.append(t);
    }
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return list;
}

QString NoCompTypesText(const QStringList &AList)
{
    return AList.isEmpty() ? QStringLiteral("#") : AList.join(QLatin1Char(','));
}

// ---- Dates and times ----

namespace {

// The date and time pictures of every language the program may have
// written a file in, each picture once.
struct TTimePicture
{
    QString Picture;
    QString AM, PM;
    bool operator==(const TTimePicture &) const = default;
};

struct TPictures
{
    QStringList Dates;
    QList<TTimePicture> Times;
};

const TPictures &LanguagePictures()
{
    static const TPictures pictures = [] {
        TPictures p;
        const QStringList codes = platform::knownLanguageCodes();
        for (const QString &code : std::as_const(codes)) {
            const TFormatSettings fs = platform::formatSettingsForLocale(QLocale(code));
            if (!p.Dates.contains(fs.ShortDateFormat))
                p.Dates.append(fs.ShortDateFormat);
            for (const QString &t : {fs.LongTimeFormat, fs.ShortTimeFormat}) {
                const TTimePicture picture{t, fs.TimeAMString, fs.TimePMString};
                if (!p.Times.contains(picture))
                    p.Times.append(picture);
            }
        }
        return p;
    }();
    return pictures;
}

// The Qt picture with its two-letter day and month as one letter: reading,
// these take one or two digits ("3/4/2025" and "03/04/2025" alike), as a
// language that writes them with a leading zero may have had them typed
// without. Literal text in quotes stays.
QString oneOrTwoDigits(const QString &AQtPicture)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < AQtPicture.size();) {
        const QChar c = AQtPicture.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out.append(c);
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < AQtPicture.size() && AQtPicture.at(i + run) == c)
            ++run;
        if (!quoted && run == 2 && (c == QLatin1Char('d') || c == QLatin1Char('M')))
            out.append(c);
        else
            out.append(QString(run, c));
        i += run;
    }
    return out;
}

bool DateByPicture(const QString &AText, const QString &APicture, QDate &ADate)
{
    const QDate d = QLocale::c().toDate(AText, oneOrTwoDigits(qtDatePicture(APicture)));
    if (!d.isValid())
        return false;
    ADate = d;
    return true;
}

bool TimeByPicture(const QString &AText, const TTimePicture &APicture, QTime &ATime)
{
    QString text = AText;
    // The pictures' "ampm" reads Qt's AM and PM; a language's own texts
    // for them are read as these.
    if (APicture.Picture.contains(QLatin1String("ampm"))) {
        if (!APicture.AM.isEmpty())
            text.replace(APicture.AM, QLatin1String("AM"), Qt::CaseInsensitive);
        if (!APicture.PM.isEmpty())
            text.replace(APicture.PM, QLatin1String("PM"), Qt::CaseInsensitive);
    }
    const QTime t = QLocale::c().toTime(text, qtTimePicture(APicture.Picture));
    if (!t.isValid())
        return false;
    ATime = t;
    return true;
}

} // namespace

TFormatSettings DateReadingSettings(const TFormatSettings &AProgram)
{
    // The same decision as the language of the run's texts: the language
    // older versions wrote their files in followed that too.
    return RunHasLanguage() ? AProgram : platform::formatSettingsForLocale(QLocale::c());
}

QString DateToText(const QDate &ADate)
{
    return ADate.toString(Qt::ISODate);
}

QString TimeToText(const QTime &ATime)
{
    return ATime.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

// What the other languages make of a text the run's own forms do not
// read: the one value they agree on. Where they read it differently (day
// and month swapped) nobody can tell which was meant, and a guess would
// move the time slot unseen: no value.
template <typename T, typename Pictures, typename Read>
bool AgreedValue(const QString &AText, const Pictures &APictures, Read ARead, T &AValue)
{
    std::optional<T> agreed;
    for (const auto &picture : APictures) {
        T value;
        if (!ARead(AText, picture, value))
            continue;
        if (agreed && *agreed != value)
            return false;
        agreed = value;
    }
    if (!agreed)
        return false;
    AValue = *agreed;
    return true;
}

} // namespace

bool TextToDate(const QString &AText, const TFormatSettings &AFs, QDate &ADate)
{
    const QString text = AText.trimmed();
    // The form written now; then the files of older versions, written in
    // the language of the run that saved them: the present language's
    // form first, which decides where two languages read one text alike.
    // A run without a language (C, POSIX) has the written form as its own.
    const QDate iso = QDate::fromString(text, Qt::ISODate);
    if (iso.isValid()) {
        ADate = iso;
        return true;
    }
    if (DateByPicture(text, AFs.ShortDateFormat, ADate))
        return true;
    return AgreedValue(text, LanguagePictures().Dates, DateByPicture, ADate);
}

bool TextToTime(const QString &AText, const TFormatSettings &AFs, QTime &ATime)
{
    const QString text = AText.trimmed();
    const QTime iso = QTime::fromString(text, Qt::ISODate);
    if (iso.isValid()) {
        ATime = iso;
        return true;
    }
    for (const QString &picture : {AFs.LongTimeFormat, AFs.ShortTimeFormat}) {
        if (TimeByPicture(text, {picture, AFs.TimeAMString, AFs.TimePMString}, ATime))
            return true;
    }
    return AgreedValue(text, LanguagePictures().Times, TimeByPicture, ATime);
}

// ---- Shared keys ----

TUnreadValues ReadOptions(const TMemIniFile &AIni, TPocketryOptions &AOptions, const TFormatSettings &AFs)
{
    AOptions.Overwrite = std::clamp(AIni.ReadInteger(kConfig, QStringLiteral("Overwrite"), 0), 0, 2);
    AOptions.ArchBit = AIni.ReadBool(kConfig, QStringLiteral("ArchBit"), false);
    AOptions.Compress = AIni.ReadBool(kConfig, QStringLiteral("Compress"), false);
    const bool zip = AIni.ReadBool(kConfig, QStringLiteral("CompressAsZip"), false);
    AOptions.CompressAsZip = AOptions.Compress && zip;
    const QString types = AIni.ReadString(kConfig, QStringLiteral("NoCompTypes"), QString()).trimmed();
    if (types == QLatin1String("#"))
        AOptions.AktNoComp.clear();
    else if (!types.isEmpty())
        AOptions.AktNoComp = NoCompTypesFromText(types);

    TTextFilter &f = AOptions.Filter;
    f.SetRegular(AIni.ReadBool(kFileFilter, QStringLiteral("Regular"), false));
    f.SetMode(filterModeOf(AIni.ReadInteger(kFileFilter, QStringLiteral("FilterMode"), 0)));
    QString text = AIni.ReadString(kFileFilter, QStringLiteral("Filter"), f.MatchAll());
    // "*.*" is a mask that leaves out names without a dot, and the masks
    // keep it as it is; only as a regular expression, which it cannot be,
    // does it stand for "everything".
    if (f.Regular() && text == QLatin1String("*.*"))
        text = f.MatchAll();
    try {
        f.SetFilter(text);
    } catch (const EFilterError &) {
        // The filter holds its fallback, which lets everything pass: a
        // rejected text must not look like an active filter.
        if (!f.Regular())
            f.SetMode(fmOff);
    }

    TTimePeriod &p = AOptions.TmPeriod;
    const int mode = AIni.ReadInteger(kTimeSlot, QStringLiteral("TimeMode"), int(p.Mode));
    p.Mode = mode < 0 || mode > 6 ? tmAll : TTimeMode(mode);
    p.Days = AIni.ReadInteger(kTimeSlot, QStringLiteral("Days"), p.Days);
    // Each value on its own: one that cannot be read costs no other. It
    // keeps the value held so far and its text, which is written back as it
    // stood (a default in its place would lose it); where the slot needs
    // it, the slot cannot be kept and everything is selected.
    TUnreadValues unread;
    AOptions.UnreadTimeSlot.clear();
    auto unreadable = [&](const QString &AKey, const QString &AText, bool ANeeded) {
        unread.append({AKey, AText, ANeeded});
        AOptions.UnreadTimeSlot.insert(AKey, AText);
    };
    const TTimeMode slot = p.Mode;
    const QString dayTime = AIni.ReadString(kTimeSlot, QStringLiteral("DayTime"), QString());
    if (!dayTime.isEmpty()) {
        QTime t;
        if (TextToTime(dayTime, AFs, t))
            p.DayTime = TimeToDayFraction(t);
        else
            unreadable(QStringLiteral("DayTime"), dayTime, slot == tmToday);
    }
    const struct
    {
        QString Key;
        QDate *Target;
        bool Needed;
    } dates[] = {{QStringLiteral("DateFrom"), &p.Dat1, slot == tmNewer || slot == tmSpan},
                 {QStringLiteral("DateTo"), &p.Dat2, slot == tmOlder || slot == tmSpan}};
    for (const auto &date : dates) {
        const QString value = AIni.ReadString(kTimeSlot, date.Key, QString());
        if (value.isEmpty())
            continue;
        QDate d;
        if (TextToDate(value, AFs, d))
            *date.Target = d;
        else
            unreadable(date.Key, value, date.Needed);
    }
    if (std::any_of(unread.cbegin(), unread.cend(), [](const TUnreadValue &u) { return u.EndsSlot; })) {
        AOptions.UnreadTimeSlot.insert(QStringLiteral("TimeMode"), QString::number(int(slot)));
        p.Mode = tmAll;
    }
    return unread;
}

void WriteConfigValues(TMemIniFile &AIni, const TPocketryOptions &AOptions)
{
    AIni.WriteInteger(kConfig, QStringLiteral("Overwrite"), AOptions.Overwrite);
    AIni.WriteBool(kConfig, QStringLiteral("ArchBit"), AOptions.ArchBit);
    AIni.WriteBool(kConfig, QStringLiteral("Compress"), AOptions.Compress);
    AIni.WriteBool(kConfig, QStringLiteral("CompressAsZip"), AOptions.Compress && AOptions.CompressAsZip);
    AIni.WriteString(kConfig, QStringLiteral("NoCompTypes"), NoCompTypesText(AOptions.AktNoComp));
}

void WriteFilterValues(TMemIniFile &AIni, const TPocketryOptions &AOptions)
{
    AIni.WriteBool(kFileFilter, QStringLiteral("Regular"), AOptions.Filter.Regular());
    AIni.WriteInteger(kFileFilter, QStringLiteral("FilterMode"), int(AOptions.Filter.Mode()));
    AIni.WriteString(kFileFilter, QStringLiteral("Filter"), AOptions.Filter.Filter());
}

void WriteTimeSlotValues(TMemIniFile &AIni, const TPocketryOptions &AOptions)
{
    // One form whatever the language: a task saved on one desktop is run
    // by a timer that has no language settings at all.
    // A value that could not be read goes back as it stood.
    const TTimePeriod &p = AOptions.TmPeriod;
    auto write = [&](const QString &AKey, const QString &AText) {
        AIni.WriteString(kTimeSlot, AKey, AOptions.UnreadTimeSlot.value(AKey, AText));
    };
    write(QStringLiteral("TimeMode"), QString::number(int(p.Mode)));
    AIni.WriteInteger(kTimeSlot, QStringLiteral("Days"), p.Days);
    write(QStringLiteral("DayTime"), TimeToText(DayFractionToTime(p.DayTime)));
    write(QStringLiteral("DateFrom"), DateToText(p.Dat1));
    write(QStringLiteral("DateTo"), DateToText(p.Dat2));
}

// ---- Settings file ----

TUnreadValues ReadSettingsFile(const QString &AFileName, TPocketryOptions &AOptions, int &ATop, int &ALeft,
                               const TFormatSettings &AFs)
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(AFileName);
    ATop = ini.ReadInteger(kConfig, QStringLiteral("Top"), ATop);
    ALeft = ini.ReadInteger(kConfig, QStringLiteral("Left"), ALeft);
    return ReadOptions(ini, AOptions, AFs);
}

void WriteSettingsFile(const QString &AFileName, const TPocketryOptions &AOptions, int ATop, int ALeft,
                       const QString &AProgram, const QString &AVersion, const QStringList *ADestinations)
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(AFileName, false);
    ini.WriteProgramInfo(QStringLiteral("Program"), AProgram);
    ini.WriteProgramInfo(QStringLiteral("Version"), AVersion);
    ini.WriteInteger(kConfig, QStringLiteral("Top"), ATop);
    ini.WriteInteger(kConfig, QStringLiteral("Left"), ALeft);
    WriteConfigValues(ini, AOptions);
    WriteFilterValues(ini, AOptions);
    WriteTimeSlotValues(ini, AOptions);
    if (ADestinations)
        SaveHistory(ini, QStringLiteral("Destination"), QString(), true, *ADestinations, 15, false);
    ini.Save();
}

// ---- Task files ----

void WriteTaskFile(const QString &AFileName, const TPocketryOptions &AOptions, const TPocketryTask &ATask,
                   const QString &AProgram, const QString &AVersion)
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(AFileName, true);
    ini.EraseSection(QStringLiteral("Global"));
    ini.EraseSection(kConfig);
    ini.WriteProgramInfo(QStringLiteral("Program"), AProgram);
    ini.WriteProgramInfo(QStringLiteral("Version"), AVersion);
    ini.WriteString(kConfig, QStringLiteral("DeviceName"), ATask.DeviceName);
    ini.WriteString(kConfig, QStringLiteral("Destination"), AOptions.Destination);
    WriteConfigValues(ini, AOptions);
    WriteFilterValues(ini, AOptions);
    WriteTimeSlotValues(ini, AOptions);
    int n = 0;
    for (const QString &dir : ATask.Dirs)
        ini.WriteString(kDirectories, QStringLiteral("Dir") + IntToZeroStr(n++, 2), dir);
    ini.WriteInteger(kConfig, QStringLiteral("DirCount"), n);
    ini.Save();
}

QString ReadTaskDeviceName(const QString &AFileName)
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(AFileName);
    return ini.ReadString(kConfig, QStringLiteral("DeviceName"), QString());
}

TUnreadValues ReadTaskFile(const QString &AFileName, TPocketryOptions &AOptions, TPocketryTask &ATask,
                           const TFormatSettings &AFs)
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(AFileName);
    ATask.DeviceName = ini.ReadString(kConfig, QStringLiteral("DeviceName"), QString());
    AOptions.Destination = ini.ReadString(kConfig, QStringLiteral("Destination"), AOptions.Destination);
    const TUnreadValues unreadable = ReadOptions(ini, AOptions, AFs);
    ATask.Dirs.clear();
    const int count = ini.ReadInteger(kConfig, QStringLiteral("DirCount"), 0);
    // The keys "Dir" + number (as the writer spells it) below the count, in
    // the order of their numbers: the keys the file holds are looked at, not
    // every number up to a count that may be anything.
    QStringList keys;
    ini.ReadSection(kDirectories, keys);
    std::vector<int> numbers;
    for (const QString &key : std::as_const(keys)) {
        if (key.size() < 5 || key.size() > 12 || !key.startsWith(QLatin1String("Dir"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = key.mid(3).toInt(&ok);
        if (ok && n >= 0 && n < count && key.mid(3) == IntToZeroStr(n, 2))
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (const int n : numbers) {
        const QString dir = ini.ReadString(kDirectories, QStringLiteral("Dir") + IntToZeroStr(n, 2), QString());
        if (!dir.isEmpty())
            ATask.Dirs.append(dir);
    }
    return unreadable;
}

// ---- Log file and shortcut ----

QString LogFileName(const QString &ASettingsDir, const QString &ATaskName)
{
    return JoinPath(ASettingsDir, QStringLiteral("pk-") + ChangeExt(QFileInfo(ATaskName).fileName(), QStringLiteral("log")));
}

bool SaveLogFile(const QString &AFileName, const QStringList &ALines)
{
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One conversion of the whole text: a line at a time cost more than
    // writing the file, with a line for every file copied.
    const QString crlf = QStringLiteral("\r\n");
    const QByteArray bytes = "\xEF\xBB\xBF" + (ALines.isEmpty() ? QString() : ALines.join(crlf) + crlf).toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

QString TaskShortcutName(const QString &ADesktop, const QString &ATaskName)
{
    return JoinPath(ADesktop, QStringLiteral("Kv-Pock-") + QFileInfo(ATaskName).completeBaseName() + QStringLiteral(".lnk"));
}

QString TaskShortcutArguments(const QString &ATaskName)
{
    QString quoted = ATaskName;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QStringLiteral("\" /f");
}

QString TaskShortcutDescription(const QString &ATaskName)
{
    return _("Device backup: ") + QFileInfo(ATaskName).completeBaseName();
}

// ---- Size texts ----

bool SizeTextToValue(const QString &AText, int64_t &AValue, QChar ADecSep)
{
    QString s = AText.trimmed();
    if (s.isEmpty())
        s = QStringLiteral("0");
    if (s.endsWith(QLatin1Char('B'), Qt::CaseInsensitive))
        s.chop(1);
    double base = 1000.0;
    if (s.endsWith(QLatin1Char('i'), Qt::CaseInsensitive)) {
        s.chop(1);
        base = 1024.0;
    }
    s = s.trimmed();
    if (s.isEmpty())
        return false;
    double factor = 1.0;
    QString number = s;
    const QChar last = s.back().toUpper();
    if (!last.isDigit()) {
        const int power = QStringLiteral("KMGT").indexOf(last) + 1;
        if (power <= 0)
            return false;
        factor = std::pow(base, power);
        const qsizetype blank = s.indexOf(QLatin1Char(' '));
        number = blank >= 0 ? s.left(blank) : s.left(s.size() - 1);
    }
    const QChar sep = ADecSep.isNull() ? ProgFormatSettings.DecimalSeparator : ADecSep;
    number = number.trimmed();
    if (sep != QLatin1Char('.'))
        number.replace(sep, QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return false;
    AValue = int64_t(std::llround(value * factor));
    return true;
}

int CompareSizeText(const QString &A, const QString &B)
{
    int64_t a = 0, b = 0;
    if (!SizeTextToValue(A, a))
        a = 0;
    if (!SizeTextToValue(B, b))
        b = 0;
    return a < b ? -1 : a > b ? 1 : 0;
}
