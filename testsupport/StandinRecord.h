#pragma once
// The stand-in main backup program in tests: installing it under a name
// ("Karvel.exe") in a folder, giving it rules, and reading back what each
// run recorded in "standin-record.txt" beside itself.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// One run of the stand-in.
struct StandinRun
{
    QDateTime started;     // local time, with milliseconds
    qint64 pid = 0;
    QString currentDir;    // its working folder
    QStringList arguments; // after the program name
    int exitCode = 0;      // the code it meant to exit with
    qint64 uid = -1;       // its real user id
    QString home;          // HOME of its environment
};

// Path of the built stand-in beside the test program.
QString standinProgram();

// Copies the stand-in into Folder as Name (executable); its path, or empty
// when it could not be copied.
QString installStandin(const QString &folder, const QString &name = QStringLiteral("Karvel.exe"));

// Writes "standin-rules.txt" in Folder, one "key=value" line each
// ("exit=3", "delay=2000", "exit.2=5"...).
bool writeStandinRules(const QString &folder, const QStringList &rules);

// The runs recorded in Folder's "standin-record.txt", in order (empty when
// there is none).
QList<StandinRun> readStandinRecord(const QString &folder);

} // namespace testsupport
