#include "foundation/InitProg.h"

#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/FormatSettings.h"
#include "platform/MemIniFile.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <optional>

namespace {

QMutex &argsLock()
{
    static QMutex m;
    return m;
}

std::optional<QStringList> &explicitArgs()
{
    static std::optional<QStringList> args;
    return args;
}

// File name part of a path (after the last "/").
QString fileNamePart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Folder part of a path, with its trailing "/" (empty when there is none).
QString folderPart(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}


// The first two letters of a locale value such as "de_DE.UTF-8"; empty
// for "C", "POSIX" (with or without a codeset) and values that name no
// language.
QString languageOfLocaleValue(const QString &value)
{
    const QString name = value.trimmed().section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return QString();
    if (name.size() < 2 || !name.at(0).isLetter() || !name.at(1).isLetter())
        return QString();
    return name.left(2).toLower();
}

} // namespace

bool IsRootedPath(const QString &Path)
{
    return Path.startsWith(QLatin1Char('/'));
}

QString ExpandEnvVars(const QString &S)
{
    QString result = S;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = S.indexOf(QLatin1Char('%'), pos);
        if (open < 0)
            break;
        const qsizetype close = S.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0)
            break;
        const QString name = S.mid(open + 1, close - open - 1);
        // Variable names are case-sensitive here; the placeholder itself is
        // found in any spelling.
        const QString value = name.isEmpty() ? QString() : qEnvironmentVariable(name.toLocal8Bit().constData());
        result.replace(QLatin1Char('%') + name + QLatin1Char('%'), value, Qt::CaseInsensitive);
        pos = close + 1;
    }
    return result;
}

QString ReadStartOptions(const QStringList &Args)
{
    QString code;
    bool langGiven = false;
    QString path;
    bool portable = false;
    for (const QString &arg : Args) {
        if (!IsOptionArg(arg))
            continue;
        QString word = StripOptionChar(arg);
        if (ReadOptionValue(word, QStringLiteral("lang"))) {
            code = word.left(2);
            langGiven = true;
        } else if (ReadOptionValue(word, QStringLiteral("ini"))) {
            path = ExpandEnvVars(word);
        } else if (MatchesOption(word, QStringLiteral("portable"))) {
            portable = true;
            if (path.isEmpty())
                path = ProgramDir;
        }
    }

    if (!path.isEmpty()) {
        if (path.endsWith(QLatin1Char('/'))) {
            CfgFileName = path + fileNamePart(CfgFileName);
        } else {
            const QString name = portable ? ChangeExt(fileNamePart(path), QStringLiteral(".cfg"))
                                          : fileNamePart(CfgFileName);
            const bool hasFolder = path.contains(QLatin1Char('/'));
            QString folder;
            if (IsRootedPath(path))
                folder = folderPart(path);
            else if (portable)
                folder = hasFolder ? ProgramDir + folderPart(path) : ProgramDir;
            else if (!hasFolder)
                folder = folderPart(CfgFileName);
            else
                folder = ExpandPath(folderPart(path));
            CfgFileName = AddPathDelimiter(folder) + name;
        }
    }

    if (!langGiven) {
        try {
            const platform::TMemIniFile ini(CfgFileName);
            code = ini.ReadString(QStringLiteral("Language"), QStringLiteral("LangID"), QString()).left(2);
        } catch (const std::exception &) {
            // An unreadable configuration leaves the language to the user's.
            code.clear();
        }
    }
    return code;
}

QString ReadStartOptions()
{
    return ReadStartOptions(StartArguments());
}

QString LangIdToCode(uint32_t Id)
{
    // A primary language id only: a full locale id (such as 0x0407) is none.
    const QString code = Id <= 0x3FF ? platform::localeNameFromLcid(Id) : QString();
    return code.isEmpty() ? QStringLiteral("en") : code;
}

QString UserLocaleLanguage()
{
    // The message locale: the first of these that is set.
    QString locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(name).trimmed();
        if (!locale.isEmpty())
            break;
    }
    const QString own = languageOfLocaleValue(locale);
    // As gettext: LANGUAGE counts only beside a message locale that is a
    // language, not C or POSIX (nor nothing, which is C); its first entry
    // that names one.
    if (own.isEmpty())
        return QString();
    for (const QString &entry : qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString code = languageOfLocaleValue(entry);
        if (!code.isEmpty())
            return code;
    }
    return own;
}

QString UserUILanguageCode()
{
    const QString code = UserLocaleLanguage();
    if (code.isEmpty())
        return QStringLiteral("en");
    // Only the languages of the table are told apart; any other is English.
    const uint32_t lcid = platform::lcidFromLocaleName(code);
    return lcid != 0 && platform::localeNameFromLcid(lcid) == code ? code : QStringLiteral("en");
}

bool RunHasLanguage()
{
    return !ReadStartOptions().isEmpty() || !UserLocaleLanguage().isEmpty();
}

void InitLanguage()
{
    QString code = ReadStartOptions();
    if (code.isEmpty())
        code = UserUILanguageCode();
    LangLcid = platform::lcidFromLocaleName(code);
    LangCode = code.left(2);
}

void InitProgram(const QString &SettingsDir, const QString &CfgName, const QStringList &Domains)
{
    CfgFileName = CfgName.isEmpty() ? ProgramName + QStringLiteral(".cfg") : CfgName;
    const QString folder = IsRootedPath(SettingsDir) ? SettingsDir : GetAppDataDir() + QLatin1Char('/') + SettingsDir;
    CfgFileName = AddPathDelimiter(folder) + CfgFileName;
    for (const QString &domain : Domains)
        AddDomainForResourceString(domain);
    InitLanguage();
    UseLanguage(LangCode);
}

QStringList StartArguments()
{
    {
        QMutexLocker lock(&argsLock());
        if (explicitArgs())
            return *explicitArgs();
    }
    if (QCoreApplication::instance())
        return QCoreApplication::arguments().mid(1);
    return QStringList();
}

void SetStartArguments(const QStringList &Args)
{
    QMutexLocker lock(&argsLock());
    explicitArgs() = Args;
}

void ResetStartArguments()
{
    QMutexLocker lock(&argsLock());
    explicitArgs().reset();
}
