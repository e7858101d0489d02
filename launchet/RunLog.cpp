/*
 * Builds the lines of a run log, appends a collected list of them to a file, and works out the log
 * file name that belongs to a task. The line builders only join a prefix, translated words and the
 * caller's values and return the text; the writing is left to AppendRunLog, which takes the
 * collected lines in one go. GetBackupLogName stands apart from both: it reads the task file's
 * settings and returns a path without looking whether that log exists.
 */
#include "launchet/RunLog.h"

#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/FileRangeRemoval.h"
#include "platform/MemIniFile.h"
#include "product/KvUtils.h"
#include "product/VolumePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace launchet {

QString LogDateTimeText(const QDateTime &When)
{
    return ProgDateTimeText(When);
}

QString LogHeaderLine()
{
    return GetProgNameVersion(4);
}

QString LogStartLine(const QDateTime &When)
{
    return QLatin1String(LogMarkPrefix) + _("Start: ") + LogDateTimeText(When);
}

QString LogEndLine(const QDateTime &When)
{
    return QLatin1String(LogMarkPrefix) + _("End") + QStringLiteral(": ") + LogDateTimeText(When);
}

QString LogGroupLine(const QString &Name, const QString &User)
{
    return QLatin1String(LogGroupPrefix) + _("Backup group:") + QLatin1Char(' ') + Name + QStringLiteral(" - ")
           + _("User name: ") + User;
}

QString LogTaskLine(const QString &TaskFile)
{
    return QLatin1String(LogTaskPrefix) + _("Backup task") + QStringLiteral(": ") + TaskFile;
}

QString LogErrorLine(const QString &Text)
{
    return QLatin1String(LogErrorPrefix) + Text;
}

// The suspend mode counts only when LogOffMode is dmNone: dmRestart together with smHibernate
// announces the restart.
QString LogEndActionLine(TDownMode LogOffMode, TSuspendMode SuspendMode)
{
    QString text;
    switch (LogOffMode) {
    case dmShutdown: text = _("The system will be shut down!"); break;
    case dmRestart: text = _("The system will be restarted!"); break;
    case dmLogOff: text = _("The user will be logged off!"); break;
    case dmNone:
        if (SuspendMode == smStandby)
            text = _("The system will enter the standby state!");
        else if (SuspendMode == smHibernate)
            text = _("The system will enter the hibernate state!");
        break;
    default: break;
    }
    // The prefix is added only to a real announcement; otherwise a run without an end action would
    // log a bare mark.
    return text.isEmpty() ? QString() : QLatin1String(LogMarkPrefix) + text;
}

bool AppendRunLog(const QString &LogName, const QStringList &Lines, const std::function<void()> &RetryPause)
{
    // The whole block is built before the file is touched, so it goes out in a single append and a
    // second attempt sends the same bytes. An empty Lines still writes the closing empty line.
    QByteArray text;
    for (const QString &line : Lines)
        text += line.toUtf8() + "\r\n";
    text += "\r\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            // The pause comes only before the second attempt, so a first success costs no wait and
            // a final failure returns at once. Without a callback the calling thread is blocked
            // for the two seconds.
            if (RetryPause)
                RetryPause();
            else
                QThread::msleep(2000);
        }
        // The shared append: a delete in the log viewer waits for it and
        // never cuts it; a failed write leaves no half line behind.
        if (platform::appendToFile(LogName, text) == 0)
            return true;
    }
    return false;
}

QString GetBackupLogName(const QString &TaskFile, const QString &GroupLogDir)
{
    if (TaskFile.isEmpty() || !QFileInfo(TaskFile).isFile())
        return QString();
    QString name;
    try {
        const platform::TMemIniFile ini(TaskFile);
        const QString global = QStringLiteral("Global");
        QString logName = ini.ReadString(global, QStringLiteral("LogName"), QString());
        if (logName.isEmpty()) {
            name = ChangeExt(QString::fromLatin1(KvProgramFile), QStringLiteral("log"));
        } else {
            // With "%taskname%.log" as LogName, a task file docs.xyz gives "docs.log".
            logName.replace(QLatin1String("%taskname%"), RemoveExt(QFileInfo(TaskFile).fileName()),
                            Qt::CaseInsensitive);
            QString dest = ini.ReadString(global, QStringLiteral("Destination"), QString());
            // The destination is expanded only when the log name begins with it and its volume can
            // be reached; in other cases the text is passed on as read.
            if (logName.startsWith(QLatin1String("%dest%"), Qt::CaseInsensitive) && IsVolumeAvailable(dest)) {
                const int count = ini.ReadInteger(global, QStringLiteral("BackupCount"), 1);
                const QString volume = ini.ReadString(QStringLiteral("Dir000"), QStringLiteral("Volume"), QString());
                dest = ExpandDestPlaceholders(ExpandVolumePath(dest, false), volume, count);
            }
            name = ReplaceLogPlaceholders(logName, dest);
        }
    } catch (const std::exception &) {
        // A task file that cannot be read gives the same empty result as a missing one.
        return QString();
    }
    // A name that still begins with "%dest%" is handed back unchanged; joined to a folder below,
    // it would pass for a relative name.
    if (IsAbsolutePath(name) || name.startsWith(QLatin1String("%dest%"), Qt::CaseInsensitive))
        return name;
    if (!GroupLogDir.isEmpty() && QFileInfo(GroupLogDir).isDir())
        return JoinPath(GroupLogDir, name);
    return JoinPath(GetLogDir(), name);
}

} // namespace launchet
