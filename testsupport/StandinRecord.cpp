/*
 * Drives a helper executable through files in one folder: a copy of the program, a rules file it
 * reads and a log it appends to. The helper looks for both text files beside its own executable,
 * so each function must get the same folder. The install step creates that folder; writing rules
 * does not, and rules must be in place before the run they steer.
 */
#include "testsupport/StandinRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace testsupport {

QString standinProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/karvel-standin");
}

QString installStandin(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + name;
    // QFile::copy refuses to overwrite, so an earlier copy has to go first. The log stays, so run
    // numbers for "exit.2" count on from it.
    QFile::remove(target);
    if (!QFile::copy(standinProgram(), target))
        return QString();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return target;
}

bool writeStandinRules(const QString &folder, const QStringList &rules)
{
    QFile f(folder + QStringLiteral("/standin-rules.txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = (rules.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    return f.write(text) == text.size();
}

QList<StandinRun> readStandinRecord(const QString &folder)
{
    QList<StandinRun> runs;
    QFile f(folder + QStringLiteral("/standin-record.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return runs;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw);
        // The blank belongs to the key: "arg  x" keeps its second blank in the value. "home " has
        // five characters and is therefore matched on the whole line.
        const QString key = line.left(4);
        const QString rest = line.mid(4);
        if (key == QLatin1String("run ")) {
            StandinRun run;
            const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '));
            run.started = QDateTime::fromString(rest.left(blank), Qt::ISODateWithMs);
            run.pid = rest.mid(blank + 1).toLongLong();
            runs << run;
        } else if (runs.isEmpty()) {
            continue;
        } else if (key == QLatin1String("cwd ")) {
            runs.last().currentDir = rest;
        } else if (key == QLatin1String("arg ")) {
            runs.last().arguments << rest;
        } else if (key == QLatin1String("uid ")) {
            runs.last().uid = rest.toLongLong();
        } else if (line.startsWith(QLatin1String("home "))) {
            runs.last().home = line.mid(5);
        } else if (key == QLatin1String("end ")) {
            // The helper logs this before its delay, so a code here does not prove that the run
            // has ended.
            runs.last().exitCode = rest.toInt();
        }
    }
    return runs;
}

} // namespace testsupport
