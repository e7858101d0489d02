/*
 * Shared helpers of the program: messages to the user, settings folders and their migration, help,
 * command-line options, captions and about texts, date comparison and tooltips. Messages, retry
 * questions and help requests go through replaceable hooks that share one mutex; a hook is copied
 * under the lock and called after it is released. Paths are looked up in a fixed order of places,
 * with a fallback when one gives nothing. CompareDateTimeStr rests on a small parser that reads
 * dates and times by the locale's format settings. Tooltips are switched off by a widget property
 * that one application-wide event filter evaluates.
 */
#include "product/KvUtils.h"

#include "filetools/FileUtils.h"
#include "foundation/BuConsts.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <QUrl>
#include <QtDebug>

#include <mutex>

namespace {

// The maker's name and address as the about box shows them.
const char *const MakerName = "Veltro Software";
const char *const MakerAddress = "Veltro Software, Postfach 10 01 23, 28001 Bremen, Germany";

// Buffer size of the settings-file migration.
constexpr int MigrateBufferSize = 256 * 1024;

// Guards all three hooks below. As statics inside functions they are created on first use, so a
// hook can be set even while other static objects are still being initialised.
std::mutex &hookMutex()
{
    static std::mutex m;
    return m;
}

TKvErrorHook &errorHook()
{
    static TKvErrorHook hook;
    return hook;
}

TKvRetryHook &retryHook()
{
    static TKvRetryHook hook;
    return hook;
}

THelpOpener &helpOpener()
{
    static THelpOpener opener;
    return opener;
}

bool isFile(const QString &Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isFile();
}

QString withDelimiter(const QString &Dir)
{
    return AddPathDelimiter(Dir);
}

// The file name part of a path.
QString fileNamePart(const QString &Path)
{
    // Without a delimiter lastIndexOf gives -1, so mid(0) returns the whole text.
    return Path.mid(Path.lastIndexOf(PathDelim) + 1);
}

// Copies Source to Dest keeping time and attributes; failures are dropped,
// because a missing settings file is then simply created anew.
void copyQuietly(const QString &Source, const QString &Dest)
{
    try {
        // Only exceptions derived from std::exception are dropped. The caller is not told about
        // the failure; the warning is the only trace.
        CopyFileAttr(Source, Dest, -1, MigrateBufferSize);
    } catch (const std::exception &e) {
        qWarning("Settings file not taken over from %s: %s", qUtf8Printable(Source), e.what());
    }
}

bool isFolder(const QString &Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}

// An invalid URL means there was no help file to open. False makes ShowHelpTopic report that help
// is not available.
bool defaultHelpOpener(const QString &FileName, const QString &Topic)
{
    const QUrl url = HelpTopicUrl(FileName, Topic);
    return url.isValid() && QDesktopServices::openUrl(url);
}

// --- Reading date-time texts as the class library's StrToDateTime does ----

// Splits a run of digits off the front of S (after blanks); -1 when there is none.
int takeNumber(const QString &S, qsizetype &Pos, int *Digits = nullptr)
{
    while (Pos < S.size() && S.at(Pos) == u' ')
        ++Pos;
    const qsizetype start = Pos;
    int value = 0;
    // Stops after nine digits, because 999999999 still fits into an int. Further digits stay in
    // the text and make the caller fail on them. Digits counts leading zeros too, which readDate
    // and readTime rely on: "05" is 5 with two digits.
    while (Pos < S.size() && S.at(Pos).isDigit() && Pos - start < 9)
        value = value * 10 + S.at(Pos++).digitValue();
    if (Digits)
        *Digits = static_cast<int>(Pos - start);
    return Pos == start ? -1 : value;
}

// Skips blanks before Ch, unless Ch is itself a blank. Pos may have moved past blanks even when
// the result is false, so callers for which the character is optional try with a copy of the
// position.
bool skipChar(const QString &S, qsizetype &Pos, QChar Ch)
{
    while (Pos < S.size() && S.at(Pos) == u' ' && Ch != u' ')
        ++Pos;
    if (Pos < S.size() && S.at(Pos) == Ch) {
        ++Pos;
        return true;
    }
    return false;
}

// Reads two or three numbers joined by the date separator and sorts them by the locale's order. On
// success Pos stands behind the date. On failure it may have moved, so the caller has to start
// again from its own position.
bool readDate(const QString &S, qsizetype &Pos, const platform::TFormatSettings &FS, QDate &Date)
{
    int digits[3] = {};
    int n[3] = {-1, -1, -1};
    int count = 0;
    n[count] = takeNumber(S, Pos, &digits[count]);
    if (n[0] < 0)
        return false;
    ++count;
    while (count < 3) {
        // Works on a copy: in "31.12 10:00" the blank after 12 is skipped in search of a
        // separator, and Pos must stay in front of it because tryStrToDateTime expects the blank
        // there.
        qsizetype p = Pos;
        if (!skipChar(S, p, FS.DateSeparator))
            break;
        const int v = takeNumber(S, p, &digits[count]);
        // A separator with no number behind it makes the whole date invalid, so "31.12." is
        // refused. The trailing separator accepted further down can only follow a third number.
        if (v < 0)
            return false;
        n[count++] = v;
        Pos = p;
    }
    if (count < 2)
        return false;
    // A trailing date separator ("31.12.2024." in some locales).
    qsizetype p = Pos;
    if (skipChar(S, p, FS.DateSeparator))
        Pos = p;
    // Order 0 is month-day-year, 1 is day-month-year, and any other value is treated as
    // year-month-day.
    const int order = platform::shortDateOrder(FS);
    int y, m, d;
    bool yearGiven = count == 3;
    if (count == 2) {
        // Day and month only: the current year.
        y = QDate::currentDate().year();
        if (order == 0 || order == 2) {
            m = n[0];
            d = n[1];
        } else {
            d = n[0];
            m = n[1];
        }
    } else if (order == 0) {
        m = n[0];
        d = n[1];
        y = n[2];
    } else if (order == 1) {
        d = n[0];
        m = n[1];
        y = n[2];
    } else {
        y = n[0];
        m = n[1];
        d = n[2];
    }
    if (yearGiven) {
        // The number of digits decides, not the value: "24" is a short year, while "0024" is taken
        // literally as the year 24.
        const int yearDigits = order == 2 ? digits[0] : digits[2];
        if (yearDigits <= 2) {
            // Two-digit years lie in the century window around this year.
            const int current = QDate::currentDate().year();
            // With the current year 2026 and a window of 50 the limit is 1976. 80 becomes 1980 and
            // stays; 30 becomes 1930, lies before the limit and moves to 2030. With a window of 0
            // the year simply falls into the current century.
            int century = current - FS.TwoDigitYearCenturyWindow;
            y += century / 100 * 100;
            if (FS.TwoDigitYearCenturyWindow > 0 && y < century)
                y += 100;
        }
    }
    // QDate rejects days that do not exist, such as 31 February, so the numbers need no range
    // check before this point.
    Date = QDate(y, m, d);
    return Date.isValid();
}

// Needs at least hours and minutes; seconds, fractions and an AM or PM mark are optional. The time
// has to be the last thing in the text, since whatever follows it must be such a mark.
bool readTime(const QString &S, qsizetype &Pos, const platform::TFormatSettings &FS, QTime &Time)
{
    const int h = takeNumber(S, Pos);
    if (h < 0 || !skipChar(S, Pos, FS.TimeSeparator))
        return false;
    const int m = takeNumber(S, Pos);
    if (m < 0)
        return false;
    int s = 0, ms = 0;
    qsizetype p = Pos;
    if (skipChar(S, p, FS.TimeSeparator)) {
        s = takeNumber(S, p);
        if (s < 0)
            return false;
        Pos = p;
        p = Pos;
        if (skipChar(S, p, FS.DecimalSeparator)) {
            int digits = 0;
            ms = takeNumber(S, p, &digits);
            if (ms < 0)
                return false;
            // Brings the fraction to exactly three digits: ".5" is 500 ms, ".05" is 50 ms, and
            // ".1234" is cut to 123 ms. The digit count is needed because the value alone cannot
            // tell ".5" from ".05".
            while (digits > 3) {
                ms /= 10;
                --digits;
            }
            while (digits < 3) {
                ms *= 10;
                ++digits;
            }
            Pos = p;
        }
    }
    int hour = h;
    const QString rest = S.mid(Pos).trimmed();
    if (!rest.isEmpty()) {
        // The English marks are accepted in addition to those of the locale.
        const bool am = rest.compare(FS.TimeAMString, Qt::CaseInsensitive) == 0
            || rest.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0;
        const bool pm = rest.compare(FS.TimePMString, Qt::CaseInsensitive) == 0
            || rest.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
        if (!am && !pm)
            return false;
        if (hour < 1 || hour > 12)
            return false;
        // The remainder maps 12 to 0 first, so 12 AM is hour 0, 12 PM is hour 12 and 3 PM is hour
        // 15.
        hour = hour % 12 + (pm ? 12 : 0);
        Pos = S.size();
    }
    Time = QTime(hour, m, s, ms);
    return Time.isValid();
}

// The date-time of a text: a date, optionally followed by a blank and a
// time, or a time alone.
bool tryStrToDateTime(const QString &Text, const platform::TFormatSettings &FS, QDateTime &Value)
{
    const QString s = Text.trimmed();
    if (s.isEmpty())
        return false;
    // The day given to a time without a date. CompareDateTimeStr uses the same day at midnight for
    // texts it cannot read.
    QDate date(1899, 12, 30);
    QTime time(0, 0);
    qsizetype pos = 0;
    qsizetype p = 0;
    QDate d;
    // The date counts only if the text ends or a blank follows. Otherwise the whole text is read
    // again from the start as a time, as with "10:30", where no date separator is found after the
    // 10.
    if (readDate(s, p, FS, d) && (p == s.size() || s.at(p) == u' ')) {
        date = d;
        pos = p;
        while (pos < s.size() && s.at(pos) == u' ')
            ++pos;
        if (pos < s.size() && !readTime(s, pos, FS, time))
            return false;
    } else {
        pos = 0;
        if (!readTime(s, pos, FS, time))
            return false;
    }
    // Leftover characters make the text invalid. Value is written only after this check, so it
    // keeps its old content on failure.
    if (pos != s.size())
        return false;
    Value = QDateTime(date, time);
    return true;
}

} // namespace

// --- Talking to the user ------------------------------------------------------

void SetKvErrorHook(TKvErrorHook Hook)
{
    std::lock_guard lock(hookMutex());
    errorHook() = std::move(Hook);
}

void SetKvRetryHook(TKvRetryHook Hook)
{
    std::lock_guard lock(hookMutex());
    retryHook() = std::move(Hook);
}

void KvErrorMessage(const QString &Text, const QPoint &Pos)
{
    // The hook is copied under the lock and called outside it. It may therefore show a window for
    // as long as it likes, or set a hook or report another message itself; with the lock held,
    // that would block, as std::mutex is not recursive.
    TKvErrorHook hook;
    {
        std::lock_guard lock(hookMutex());
        hook = errorHook();
    }
    if (hook)
        hook(Text, Pos);
    else
        qWarning("%s", qUtf8Printable(Text));
}

bool KvConfirmRetry(const QString &Text)
{
    TKvRetryHook hook;
    {
        std::lock_guard lock(hookMutex());
        hook = retryHook();
    }
    // Without a hook the answer is no, so a caller that asks before each new attempt comes to an
    // end when nobody can answer.
    return hook ? hook(Text) : false;
}

// --- Settings folder, program location, migration ------------------------------

QString GetIniPath(const QString &Default)
{
    QString value;
    // An empty registry value counts as missing, so the default applies to both.
    if (platform::RegReadString(platform::RegRoot::CurrentUser, QString::fromLatin1(KvRegistryKey),
                                QStringLiteral("IniPath"), value)
        && !value.isEmpty())
        return value;
    return Default;
}

void GetAppUserPaths(QString &AppPath, QString &UserPath, QString &ProgPath)
{
    GetAppUserPaths(AppPath, UserPath);
    ProgPath = withDelimiter(GetProgramFilesDir());
}

void GetAppUserPaths(QString &AppPath, QString &UserPath)
{
    AppPath = GetAppSubDir(QString::fromLatin1(KvSettingsSubDir), false);
    UserPath = withDelimiter(GetDocumentsDir());
}

QString GetProgramSettingsDir(const QString &AppPath)
{
    // The registry may name a relative folder, which is read from the application data folder and
    // not from the current one.
    QString dir = GetIniPath(AppPath);
    if (!IsAbsolutePath(dir)) {
        const QString appData = GetAppDataDir();
        if (appData.isEmpty())
            return AppPath;
        dir = JoinPath(appData, dir);
    }
    dir = AddPathDelimiter(dir);
    // The folder is created if needed. If that fails, the settings go to AppPath, which is
    // returned as passed in: not created here and without an added delimiter.
    if (!QDir().mkpath(dir))
        dir = AppPath;
    return dir;
}

// Looks in the current folder, then in the program's own folder, then in the registry. The first
// existing file wins; the result is empty when there is none.
QString GetKarvelExe()
{
    const QString name = QString::fromLatin1(KvProgramFile);
    // In the current folder: as an absolute path, so that it stays valid
    // when the caller changes folders or hands it to another process.
    const QString local = QDir::current().absoluteFilePath(name);
    if (isFile(local))
        return local;
    const QString inProgramDir = ProgramDir + name;
    if (!ProgramDir.isEmpty() && isFile(inProgramDir))
        return inProgramDir;
    QString value;
    const QString key = QString::fromLatin1(KvRegistryKey);
    const QString ident = QStringLiteral("Program");
    // The other registry view is asked only if the first has no value or an empty one. A value
    // that names a missing file ends the search with an empty result.
    if (!platform::RegReadString(platform::RegRoot::LocalMachine, key, ident, value) || value.isEmpty()) {
        value.clear();
        if (!platform::RegReadString(platform::RegRoot::LocalMachine, key, ident, value, platform::RegView::Other))
            value.clear();
    }
    // A relative value (registry.ini is written by hand) is read from the
    // current folder; it is handed on absolute like the other two.
    return isFile(value) ? QFileInfo(value).absoluteFilePath() : QString();
}

// Fills a new settings file from the one in the default folder. True means that IniName is the
// default file itself or that a copy was attempted; copyQuietly drops failures, so it does not
// prove that the file exists. False means that the file was already there or that there was
// nothing to copy.
bool MigrateIniFile(const QString &IniName)
{
    const QString defaultFile = GetAppSubDir(QString::fromLatin1(KvSettingsSubDir), false) + fileNamePart(IniName);
    // Both paths are expanded and cleaned first, so that two spellings of one file are recognised
    // and it is not copied onto itself.
    if (QDir::cleanPath(ExpandPath(IniName)) == QDir::cleanPath(ExpandPath(defaultFile)))
        return true;
    if (QFileInfo::exists(IniName) || !isFile(defaultFile))
        return false;
    copyQuietly(defaultFile, IniName);
    return true;
}

void MigrateOldIniFile(const QString &AppDataDir, const QString &IniName)
{
    // The file name is appended directly, so KvOldSettingsSubDir has to end with a delimiter. An
    // existing settings file is never overwritten.
    const QString oldFile = JoinPath(AppDataDir, QString::fromLatin1(KvOldSettingsSubDir) + fileNamePart(IniName));
    if (!QFileInfo::exists(IniName) && isFile(oldFile))
        copyQuietly(oldFile, IniName);
}

// The configured log folder comes first, then the settings folder, then the application data
// folder. The folder is not created here.
QString GetLogDir()
{
    if (!KvSettings.Directories.LogDir.isEmpty())
        return withDelimiter(KvSettings.Directories.LogDir);
    if (!KvIniPath.isEmpty())
        return withDelimiter(KvIniPath);
    return withDelimiter(GetAppDataDir());
}

// --- Help ---------------------------------------------------------------------------

QString GetHelpFileName()
{
    // A translation may name a help file of its own language, as a compiled
    // file or as its folder of pages.
    const QString translated = ProgramDir + _("kve-help.chm");
    if (isFile(translated) || isFolder(RemoveExt(translated)))
        return translated;
    // The fallback is not checked for existence; HelpTopicUrl deals with a missing file.
    return ProgramDir + QString::fromLatin1(KvHelpFile);
}

// Tries the topic's page, then the folder's index.html, then the compiled file, and returns an
// invalid URL if none exists. The topic "setup.html#paths" opens setup.html with the fragment
// "paths"; if that page is missing, the start page opens without a fragment.
QUrl HelpTopicUrl(const QString &FileName, const QString &Topic)
{
    // The help as a folder of HTML pages beside the compiled file (the
    // file's name without extension) can be opened at its topic: a browser
    // shows any page and jumps to its anchor.
    const QString folder = RemoveExt(FileName);
    if (!FileName.isEmpty() && isFolder(folder)) {
        const qsizetype hash = Topic.indexOf(u'#');
        const QString page = hash < 0 ? Topic : Topic.left(hash);
        if (!page.isEmpty() && IsValidFileName(page) && isFile(JoinPath(folder, page))) {
            QUrl url = QUrl::fromLocalFile(JoinPath(folder, page));
            // A "#" at the very end names no anchor, so no fragment is set.
            if (hash >= 0 && hash + 1 < Topic.size())
                url.setFragment(Topic.mid(hash + 1));
            return url;
        }
        const QString start = JoinPath(folder, QStringLiteral("index.html"));
        if (isFile(start))
            return QUrl::fromLocalFile(start);
    }
    // A compiled help file: the desktop's viewers of these files cannot be
    // sent to a topic, so it opens at its start page.
    if (isFile(FileName))
        return QUrl::fromLocalFile(FileName);
    return QUrl();
}

// An empty opener brings back the default one, which ShowHelpTopic puts in when it finds none.
void SetHelpOpener(THelpOpener Opener)
{
    std::lock_guard lock(hookMutex());
    helpOpener() = std::move(Opener);
}

void ShowHelpTopic(const QString &Topic)
{
    THelpOpener opener;
    {
        std::lock_guard lock(hookMutex());
        opener = helpOpener();
    }
    if (!opener)
        opener = defaultHelpOpener;
    bool opened = false;
    // An exception from the opener is treated like a false result: the user sees the same message
    // in both cases, and the details go to the log.
    try {
        opened = opener(GetHelpFileName(), Topic);
    } catch (const std::exception &e) {
        qWarning("Help not opened: %s", e.what());
    }
    if (!opened)
        KvErrorMessage(_("Help is not available on this system!"));
}

// --- Command-line options -------------------------------------------------------

QString MakeOption(const QString &Name)
{
    // The leading blank lets callers append options to a command line one after another.
    return QStringLiteral(" /") + Name;
}

QString MakeOptionValue(const QString &Name, const QString &Value)
{
    // The whole "/name:value" is passed on for quoting, so quotes enclose the switch as well and
    // not just the value. The leading blank stays outside them as the separator.
    return QLatin1Char(' ') + QuoteIfNeeded(QLatin1Char('/') + Name + QLatin1Char(':') + Value, QStringLiteral(" "));
}

QString MakeOptionNumber(const QString &Name, int N)
{
    return MakeOptionValue(Name, QString::number(N));
}

// --- Exit codes ------------------------------------------------------------------------

QString BackupExitText(int Code)
{
    QString text;
    switch (Code) {
    case 1: text = _("Task not found"); break;
    case 2: text = _("Destination path not found"); break;
    case 3: text = _("Source directory not found"); break;
    case 4: text = _("Errors during backup"); break;
    case 5: text = _("The backup was aborted by the user or due to an error"); break;
    case 6: text = _("Invalid task configuration"); break;
    default: text = _("Unexpected error"); break;
    }
    return text + QLatin1Char('!');
}

// --- Texts ------------------------------------------------------------------------------

QString OrdinalStr(int N)
{
    switch (N) {
    case 0: return _("no ");
    case 1: return _("1st ");
    case 2: return _("2nd ");
    case 3: return _("3rd ");
    default: return QString::number(N) + _("th ");
    }
}

QString GetBitnessText()
{
    return IsProcess64 ? QStringLiteral(" - 64-bit") : QStringLiteral(" - 32-bit");
}

QString GetWindowCaption(const QString &Title, const QString &FileName)
{
    QString caption = ProgVersionInfo.InternalName;
    if (!Title.isEmpty())
        caption += QStringLiteral(" - ") + Title;
    // Only the name part of the file is shown, in brackets after the title. An empty title or file
    // name leaves out its part together with the punctuation.
    if (!FileName.isEmpty())
        caption += QStringLiteral(" [") + fileNamePart(FileName) + QLatin1Char(']');
    return caption;
}

QString GetUserNameText()
{
    return _("User name: ") + CurrentUserName;
}

// With Count at 0 or below, the version is left out along with its brackets.
QString GetProgNameVersion(int Count)
{
    QString text = ProgVersionInfo.InternalName + GetBitnessText();
    if (Count > 0)
        text += QStringLiteral(" (") + GetVersionText(Count, QStringLiteral("0.0.0.0")) + QLatin1Char(')');
    return text;
}

QString GetCopyrightText()
{
    return QStringLiteral("(c) ") + CopyrightYears + QString::fromUtf8(MakerName);
}

QString GetAboutText(const QString &MainProgFile, const QString &Extra, int Count)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = ProgVersionInfo.InternalName + GetBitnessText() + QStringLiteral(" (") + _("Version")
        + QLatin1Char(' ') + ProgVersionInfo.Version + QStringLiteral(") - ") + Extra + crlf + GetCopyrightText()
        + crlf + QString::fromUtf8(MakerAddress);
    TFileVersionInfo info;
    // The package lines appear only if a main program file is given and its version information
    // can be read; otherwise the text ends after the address.
    if (!MainProgFile.isEmpty() && ReadVersionInfo(MainProgFile, info)) {
        QString part = info.InternalName + GetBitnessText();
        if (Count > 0)
            part += QStringLiteral(" (") + CutVersion(info.Version, Count) + QLatin1Char(')');
        if (!part.isEmpty())
            text += crlf + _("Part of program package:") + crlf + part;
    }
    return text;
}

int CompareDateTimeStr(const QString &A, const QString &B)
{
    const platform::TFormatSettings fs = platform::defaultFormatSettings();
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    QDateTime a = zero, b = zero;
    if (!tryStrToDateTime(A, fs, a))
        a = zero;
    if (!tryStrToDateTime(B, fs, b))
        b = zero;
    if (a < b)
        return -1;
    return a > b ? 1 : 0;
}

// --- Hints ----------------------------------------------------------------

namespace {

class THintFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const QVariant show = watched->property("ShowHint");
            // Returning true swallows the event, so no tooltip appears. A widget that never had
            // the property set keeps its tooltips.
            if (show.isValid() && !show.toBool())
                return true;
        }
        return false;
    }
};

} // namespace

// Marks the widgets below Control at every depth, but not Control itself. Widgets added later
// carry no mark until this is called again.
void ShowControlHints(QWidget *Control, bool Show)
{
    if (!Control)
        return;
    // One filter serves the whole application, which owns it. QPointer turns null when the
    // application object deletes the filter, so a later application object gets a new one instead
    // of a dangling pointer.
    static QPointer<THintFilter> filter;
    if (!filter && qApp) {
        filter = new THintFilter(qApp);
        qApp->installEventFilter(filter);
    }
    for (QWidget *child : Control->findChildren<QWidget *>())
        child->setProperty("ShowHint", Show);
}

