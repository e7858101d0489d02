/*
 * Translates between paths that name a medium by its label and paths below a mount point, and
 * expands the %words% of destinations and log names. ResolveVolumePath does the label lookup;
 * ExpandVolumePath, IsVolumeAvailable, MakeVolumePath and the %volume% log word call it on copies,
 * so their caller's path stays as it was. GetTaskLogName joins the parts: it reads the task file,
 * resolves and expands the destination, then fills the log name through ReplaceLogPlaceholders.
 * Nothing is kept between calls, but results depend on the mounted volumes, the clock, the
 * environment and the program-wide language and format settings.
 */
#include "product/VolumePaths.h"

#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinDevUtils.h"
#include "platform/MemIniFile.h"
#include "platform/Volumes.h"
#include "product/KvUtils.h"
#include "product/PlaceHolders.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>

namespace {

// The part of Path below the mount point MountPoint, beginning with "/"
// (empty when Path is the mount point itself); false when Path does not lie
// below it.
bool pathBelowMount(const QString &Path, const QString &MountPoint, QString &Rest)
{
    // The root needs its own case: it already ends in "/", so the test below would look for "//",
    // and cutting one character would take the leading "/" from Rest. Here "/data/x" stays
    // "/data/x".
    if (MountPoint == u"/") {
        if (!Path.startsWith(u'/'))
            return false;
        Rest = Path;
        return true;
    }
    // The added "/" keeps a neighbour out: "/mnt/usb2/a" is not below "/mnt/usb", while
    // "/mnt/usb/a" gives "/a".
    if (Path == MountPoint || Path.startsWith(MountPoint + u'/')) {
        Rest = Path.mid(MountPoint.size());
        return true;
    }
    return false;
}

QString mountPointOf(const QString &Path)
{
    return IsAbsolutePath(Path) ? platform::driveOfPath(Path) : QString();
}

// Index is the position of a word in LogPlaceholders, so the cases must keep the order of that
// list.
QString logWordValue(int Index, const QDateTime &Now, const QString &Dest)
{
    const QDate d = Now.date();
    switch (Index) {
    case 0: return DatePlaceholderValue(0, Now, ProgFormatSettings);
    case 1: {
        const QTime t = Now.time();
        return IntToZeroStr(t.hour(), 2) + IntToZeroStr(t.minute(), 2) + IntToZeroStr(t.second(), 2);
    }
    case 2: return YearAndWeekText(d);
    case 3: return IntToZeroStr(d.year(), 4) + u'-' + IntToZeroStr(d.month(), 2);
    case 4: return IntToZeroStr(d.year(), 4);
    case 5: return GetWinUserName();
    case 6: return GetWinComputerName();
    case 7: return Dest;
    case 8: return mountPointOf(Dest);
    case 9: {
        QString label;
        if (Dest.startsWith(u':')) {
            QString path = Dest;
            return ResolveVolumePath(path, label, false) == vpResolved ? label : QString();
        }
        if (IsLocalDrive(Dest) && ReadVolumeLabel(Dest, label))
            return label;
        return QString();
    }
    default: return QString();
    }
}

} // namespace

int ResolveVolumePath(QString &Path, QString &Label, bool Ask)
{
    Label.clear();
    if (Path.isEmpty())
        return vpNotFound;
    if (!Path.startsWith(u':'))
        return vpNoVolume;
    QString rest = Path;
    const QString label = ReadNextQuotedItem(rest, PathDelim, u':');
    // An empty label would match the first volume without a label, which
    // is not the medium the path names.
    if (label.isEmpty())
        return vpNotFound;
    QString root = FindDriveByLabel(label);
    // Without Ask the question is never reached. Each "retry" leads to one new lookup, and the
    // first refusal ends the loop with root still empty.
    while (root.isEmpty() && Ask
           && KvConfirmRetry(TryFormat(_("Volume %s not found!\r\nPlease insert medium!"),
                                       {u'"' + label + u'"'}))) {
        root = FindDriveByLabel(label);
    }
    if (root.isEmpty())
        return vpNotFound;
    // With the medium at "/mnt/usb/", ":Backup:/data" leaves "data" in rest and becomes
    // "/mnt/usb/data".
    Path = root + rest;
    Label = label;
    return vpResolved;
}

QString ExpandVolumePath(const QString &Path, bool Ask)
{
    QString path = Path;
    QString label;
    // The result can be ignored, because path is changed only when the volume was resolved.
    ResolveVolumePath(path, label, Ask);
    return path;
}

bool IsVolumeAvailable(const QString &Path)
{
    QString path = Path;
    QString label;
    return ResolveVolumePath(path, label, false) != vpNotFound;
}

QString MakeVolumePath(const QString &Path)
{
    QString path = Path;
    QString label;
    switch (ResolveVolumePath(path, label, true)) {
    case vpResolved: return path;
    case vpNotFound: return QString();
    default: break;
    }
    platform::VolumeInfo volume;
    // volume is filled only for an absolute path, so mountPoint may be used below only when
    // onVolume is true.
    const bool onVolume = IsAbsolutePath(Path) && platform::volumeOfPath(Path, volume);
    if (onVolume && IsLocalDrive(Path) && ReadVolumeLabel(Path, label) && !label.isEmpty()) {
        QString rest;
        // The mount point was found on the path with its links resolved.
        if (pathBelowMount(Path, volume.mountPoint, rest)
            || pathBelowMount(QFileInfo(Path).canonicalFilePath(), volume.mountPoint, rest)) {
            // A label "A:B" mounted at "/media/x" turns "/media/x/d" into ":A::B:/d"; undoubled,
            // the label would end at its own colon when read back.
            QString quoted = label;
            quoted.replace(u':', QStringLiteral("::"));
            return u':' + quoted + u':' + rest;
        }
    }
    const QString drive = onVolume ? volume.mountPoint : Path;
    KvErrorMessage(_("No volume name available for ") + drive, QCursor::pos());
    return QString();
}

QString GetDefDriveId()
{
    return LangCode.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Lw?")
                                                                            : QStringLiteral("Drv?");
}

QString MakeDriveId(const QString &DriveId, const QString &Path)
{
    // This test must come before the one for ":", since a Linux path may hold a colon too, as
    // "/data/a:b" does.
    if (Path.startsWith(u'/')) {
        const QString rest = TrimLeftChar(Path, u'/');
        return AddPathDelimiter(rest);
    }
    if (Path.startsWith(QLatin1String("\\\\")))
        return AddPathDelimiter(ReplaceChar(Path.mid(2), u'\\', PathDelim));
    if (Path.contains(u':')) {
        // Path holds a ":" here, so it is not empty and has a first character.
        QChar letter = Path.at(0);
        if (letter >= u'a' && letter <= u'z')
            letter = QChar(letter.unicode() - u'a' + u'A');
        QString id = DriveId;
        const qsizetype q = id.indexOf(u'?');
        if (q < 0)
            id += letter;
        else
            id[q] = letter;
        return AddPathDelimiter(id);
    }
    return Path;
}

QString GetEnvPlaceholderValue(const QString &Text)
{
    const qsizetype open = Text.indexOf(u'(');
    if (open < 0)
        return QString();
    // The search starts behind the "(", so a ")" further left does not count: "a)b(HOME)" still
    // gives HOME.
    const qsizetype close = Text.indexOf(u')', open + 1);
    if (close < 0)
        return QString();
    const QString name = Text.mid(open + 1, close - open - 1);
    if (name.isEmpty())
        return QString();
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString ExpandDestPlaceholders(const QString &Dest, const QString &VolumeName, int Counter)
{
    QString result = Dest;
    result.replace(QLatin1String("%volume%"), VolumeName, Qt::CaseInsensitive);
    // The words are looked up in a copy that does not change, so replacements of another length in
    // result cannot shift the position held in index. The loop relies on NextEnclosedText moving
    // index on.
    const QString walked = result;
    int index = 1;
    for (;;) {
        const QString word = NextEnclosedText(walked, u'%', index);
        if (word.isEmpty())
            break;
        if (!word.startsWith(QLatin1String("%evar"), Qt::CaseInsensitive))
            continue;
        // The word comes with its percent signs; "%evar(HOME)%" is cut to "evar(HOME)".
        const QString value = GetEnvPlaceholderValue(word.mid(1, word.size() - 2));
        if (!value.isEmpty())
            result.replace(word, value, Qt::CaseInsensitive);
    }
    // The date words come last, so those brought in by VolumeName or by an environment value are
    // expanded as well.
    return ReplaceDatePlaceholders(result, ProgFormatSettings, Counter);
}

QString ReplaceLogPlaceholders(const QString &LogName, const QString &Dest)
{
    QString result = LogName;
    if (!result.contains(u'%'))
        return result;
    // The time is taken once, so that %date% and %time% belong to the same moment even around
    // midnight.
    const QDateTime now = PlaceholderNow();
    for (int i = 0; i < LogPlaceholders.size(); ++i) {
        const QString &word = LogPlaceholders.at(i);
        // Values are fetched only for words that occur. Since the words are replaced in list
        // order, a "%volume%" brought in by %dest% is still expanded, but a "%date%" in it is not.
        if (result.contains(word, Qt::CaseInsensitive))
            result.replace(word, logWordValue(i, now, Dest), Qt::CaseInsensitive);
    }
    return result;
}

QString GetTaskLogName(const QString &TaskFile)
{
    if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile())
        return QString();
    try {
        const platform::TMemIniFile ini(TaskFile);
        const QString global = QStringLiteral("Global");
        QString logName = ini.ReadString(global, QStringLiteral("LogName"), QString());
        if (logName.isEmpty())
            return QString();
        // Without a "/" lastIndexOf gives -1, and the whole text is the file name.
        const QString taskFileName = TaskFile.mid(TaskFile.lastIndexOf(PathDelim) + 1);
        logName.replace(QLatin1String("%taskname%"), RemoveExt(taskFileName), Qt::CaseInsensitive);
        QString dest = ini.ReadString(global, QStringLiteral("Destination"), QString());
        const QString destWord = QStringLiteral("%dest%");
        if (logName.startsWith(destWord, Qt::CaseInsensitive) && IsVolumeAvailable(dest)) {
            const int count = ini.ReadInteger(global, QStringLiteral("BackupCount"), 1);
            const QString volume = ini.ReadString(QStringLiteral("Dir000"), QStringLiteral("Volume"), QString());
            // The label is resolved before the words are expanded, and without a question to the
            // user. When this step is skipped, dest goes on as it stands in the task file.
            dest = ExpandDestPlaceholders(ExpandVolumePath(dest, false), volume, count);
        }
        const QString name = ReplaceLogPlaceholders(logName, dest);
        // The main program places every name that is not absolute into the
        // log folder, also one that holds the text of a destination whose
        // volume is missing (wherever it stands in the name): the log is
        // looked for where that program writes it.
        if (IsAbsolutePath(name) || name.startsWith(destWord, Qt::CaseInsensitive))
            return name;
        return JoinPath(GetLogDir(), name);
    } catch (const std::exception &e) {
        qWarning("Task file %s not read: %s", qUtf8Printable(TaskFile), e.what());
        return QString();
    }
}
