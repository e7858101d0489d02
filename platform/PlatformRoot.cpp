/*
 * Works out one base folder from the environment and, on top of it, reads whether machine actions
 * are only to be recorded and appends such records to a log. Both the settings file and the log
 * are found through platformRoot, so switching the environment moves them together. Nothing is
 * cached, so an edit of platform.ini counts from the next call of actionsRecorded.
 */
#include "platform/PlatformRoot.h"

#include "platform/FileRangeRemoval.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace platform {

QString platformRoot()
{
    const QString env = qEnvironmentVariable("KARVEL_PLATFORM_ROOT");
    // An empty variable counts as unset. A relative value is taken from the current directory of
    // the process.
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/karvel-platform"));
}

QString platformPath(const QString &relative)
{
    return platformRoot() + QLatin1Char('/') + relative;
}

bool actionsRecorded()
{
    // platform.ini is a plain UTF-8 INI file written by the test set-up or by
    // hand; a minimal line scan keeps this layer free of the suite's INI class.
    QFile f(platformPath(QStringLiteral("platform.ini")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool inMachine = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inMachine = line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("Machine"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inMachine)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq is -1 without an equals sign and 0 with an empty key; neither can be a setting.
        if (eq <= 0)
            continue;
        // The first Actions key in a Machine section decides, whatever its value; later ones are
        // not read. " actions = Record" counts as record, while ";Actions=record" has the key
        // ";Actions" and is passed over.
        if (line.left(eq).trimmed().compare(QLatin1String("Actions"), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed().compare(QLatin1String("record"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

bool recordAction(const QString &action, const QString &arguments)
{
    const QString root = platformRoot();
    if (!QDir().mkpath(root))
        return false;
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\t') + action
                         + QLatin1Char('\t') + arguments + QLatin1Char('\n');
    return appendToFile(root + QStringLiteral("/actions.log"), line.toUtf8()) == 0;
}

} // namespace platform
