/*
 * Holds the program's start-up state and derives it from one path, the running executable. The
 * path is cached in programFile(); ProgramDir and ProgramName are computed from it during static
 * initialization, and the test helpers replace all three together. GetProgVersion fills
 * ProgVersionInfo, which GetVersionText then prefers over reading the file again. The folder
 * getters pass on the platform's standard folders, with ProgramDir as the fallback for application
 * data.
 */
#include "foundation/ProgInfo.h"

#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "platform/FormatSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <climits>
#include <unistd.h>

namespace {

// The program file as the kernel knows it; works before any Qt application
// object exists, which is when the start-up state is first needed.
QString ownExecutable()
{
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the returned length n delimits the text. On failure
    // the path is empty, which makes ProgramDir "./" and ProgramName empty.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return QString();
    return QString::fromLocal8Bit(buf, static_cast<qsizetype>(n));
}

QString &programFile()
{
    // A function-local static is built on first use, so the path is ready even when the
    // initializer of another global asks for it first.
    static QString file = ownExecutable();
    return file;
}

QString folderOf(const QString &file)
{
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral("./") : file.left(slash + 1);
}

QString baseNameOf(const QString &file)
{
    QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 is part of the name, not the start of an extension: ".tool" stays whole,
    // "tool.bin" becomes "tool".
    if (dot > 0)
        name.truncate(dot);
    return name;
}

// A date picture of the class library ("dd.mm.yyyy", "m/d/yy", literal
// text in double quotes) as a Qt date format.
QString qtDatePattern(const QString &picture)
{
    QString out;
    bool quoted = false;
    for (const QChar c : picture) {
        if (c == QLatin1Char('"')) {
            out += QLatin1Char('\'');
            quoted = !quoted;
        } else if (quoted) {
            // Within a Qt literal a single quote would end the quoting, so it is doubled.
            out += c == QLatin1Char('\'') ? QStringLiteral("''") : QString(c);
        } else if (c == QLatin1Char('m') || c == QLatin1Char('M')) {
            // Qt reads a lower-case "m" as minutes; months need the capital, so "dd.mm.yyyy"
            // becomes "dd.MM.yyyy".
            out += QLatin1Char('M');
        } else if (c == QLatin1Char('D') || c == QLatin1Char('Y')) {
            out += c.toLower();
        } else if (c.isLetter() && c != QLatin1Char('d') && c != QLatin1Char('y')) {
            // Letters Qt would read as fields of its own stay literal.
            out += QLatin1Char('\'') + QString(c) + QLatin1Char('\'');
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString ProgramDir = folderOf(programFile());
QString ProgramName = baseNameOf(programFile());
QString CfgFileName;
QString LangCode;
uint32_t LangLcid = 0;
TFileVersionInfo ProgVersionInfo;

QString ProgramFileName()
{
    return programFile();
}

QString GetAppDataDir()
{
    return GetAppDataFolder();
}

QString GetAppSubDir(const QString &SubDir, bool Create)
{
    const QString base = GetAppDataDir();
    if (base.isEmpty())
        return ProgramDir;
    const QString dir = base + QLatin1Char('/') + SubDir;
    // mkpath also succeeds when the folder already exists. Without Create the path is returned
    // unchecked, so the folder may not exist.
    if (Create && !QDir().mkpath(dir))
        return ProgramDir;
    return dir;
}

QString GetDocumentsDir()
{
    return GetDocumentsFolder();
}

QString GetProgramFilesDir()
{
    return GetProgramFilesFolder(0);
}

QString CutVersion(const QString &Version, int Count)
{
    QStringList parts = Version.split(QLatin1Char('.'));
    const int keep = Count < 1 ? 1 : Count;
    if (parts.size() > keep)
        parts = parts.mid(0, keep);
    return _("Version") + QLatin1Char(' ') + parts.join(QLatin1Char('.'));
}

QString GetVersionText(int Count, const QString &Default)
{
    if (!ProgVersionInfo.Version.isEmpty())
        return CutVersion(ProgVersionInfo.Version, Count);
    return CutVersion(GetFileVersionNumber(ProgramFileName(), Default), Count);
}

void GetProgVersion(const QString &DefName, const QString &DefVersion, const QString &DefCopyright,
                    int Count, QString &NameVersion, QString &DateText)
{
    // When the file has version information, only a missing InternalName is filled from the
    // defaults; DefVersion and DefCopyright serve the other branch.
    if (ReadVersionInfo(ProgramFileName(), ProgVersionInfo)) {
        if (ProgVersionInfo.InternalName.isEmpty())
            ProgVersionInfo.InternalName = DefName;
    } else {
        ProgVersionInfo.InternalName = DefName;
        ProgVersionInfo.Version = DefVersion;
        ProgVersionInfo.Copyright = DefCopyright;
    }
    // Must follow the branches above, because GetVersionText reads the Version they have just
    // stored.
    ProgVersionInfo.Comments = GetVersionText(Count, QStringLiteral("0.0.0.0"));
    NameVersion = ProgVersionInfo.InternalName + QStringLiteral(" (") + ProgVersionInfo.Comments
        + QLatin1Char(')');
    const QFileInfo fi(ProgramFileName());
    // The pattern comes from the format settings, while the default QLocale supplies any month or
    // day names.
    DateText = fi.exists()
        ? QLocale().toString(fi.lastModified().date(), qtDatePattern(platform::defaultFormatSettings().ShortDateFormat))
        : QString();
}

void SetProgramDirForTests(const QString &Dir, const QString &Name)
{
    ProgramDir = Dir.endsWith(QLatin1Char('/')) ? Dir : Dir + QLatin1Char('/');
    if (!Name.isEmpty())
        ProgramName = baseNameOf(Name);
    // Dir "/t" and Name "app.bin" give the file "/t/app.bin" and the ProgramName "app". With an
    // empty Name the last part of the previous path is kept, read before the assignment replaces
    // it.
    programFile() = ProgramDir + (Name.isEmpty() ? programFile().mid(programFile().lastIndexOf(QLatin1Char('/')) + 1) : Name);
}

void ResetProgramDirForTests()
{
    // Restored first, since the folder and the name are derived from it. ProgVersionInfo is not
    // touched.
    programFile() = ownExecutable();
    ProgramDir = folderOf(programFile());
    ProgramName = baseNameOf(programFile());
}
