/*
 * Turns the command line into a TLaunchetArgs and works out which settings file the "ini" value
 * means. ParseLaunchetArgs goes through the arguments once, in order, and stores what it
 * recognizes; the "ini" text is kept unresolved. ResolveIniLocation later takes that text,
 * together with the program's folders, and gives the file name and the folder to pass on.
 */
#include "launchet/LaunchetArgs.h"

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "product/PlaceHolders.h"

#include <QDir>
#include <QFileInfo>

namespace launchet {

namespace {

// The first word of Words that Value selects (any leading part); -1 for
// none and for an empty value, which would otherwise select the first.
int matchWord(const QString &Value, const QStringList &Words)
{
    if (Value.isEmpty())
        return -1;
    for (int i = 0; i < Words.size(); ++i) {
        if (MatchesOption(Value, Words.at(i)))
            return i;
    }
    return -1;
}

// "logmode": the value up to the first blank as an integer; empty or not a
// number counts as 1.
bool logModeOn(const QString &Value)
{
    // "0 old" and "0" turn the log off; "2", "abc" and an empty value turn it on.
    const QString word = Value.section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    const int n = word.toInt(&ok);
    return !ok || n != 0;
}

} // namespace

TLaunchetArgs ParseLaunchetArgs(const QStringList &Args)
{
    TLaunchetArgs a;
    // The position of a word is its case number in the switch below, so both must change together.
    // "lo" fits "lockdown" and "logoff" and selects the first of them.
    static const QStringList endWords{QStringLiteral("shutdown"), QStringLiteral("lockdown"),
                                      QStringLiteral("logoff"), QStringLiteral("restart"),
                                      QStringLiteral("poweroff")};
    static const QStringList suspendWords{QStringLiteral("standby"), QStringLiteral("hibernate")};
    for (const QString &arg : Args) {
        if (!IsOptionArg(arg)) {
            a.Groups << arg;
            continue;
        }
        // In the branches of ReadOptionValue s holds the value alone; the tests that follow a
        // mismatch need it to be still the whole option.
        QString s = StripOptionChar(arg);
        if (MatchesOption(s, QStringLiteral("force"))) {
            a.Force = true;
        } else if (MatchesOption(s, QStringLiteral("term"))) {
            a.TermProgs = true;
        } else if (ReadOptionValue(s, QStringLiteral("logmode"))) {
            a.WriteLog = logModeOn(s);
        } else if (MatchesOption(s, QStringLiteral("prompt"))) {
            a.ActPrompt = true;
        } else if (MatchesOption(s, QStringLiteral("lockscreen"))) {
            a.FLockScreen = true;
        } else if (MatchesOption(s, QStringLiteral("dark"))) {
            a.UseDarkMode = true;
        } else if (ReadOptionValue(s, QStringLiteral("end"))) {
            // A later "end" replaces LogOffMode but does not take back the lock: "end:lockdown"
            // followed by "end:restart" gives dmRestart with FLockScreen still set.
            switch (matchWord(s, endWords)) {
            case 0: a.LogOffMode = dmShutdown; break;
            case 1:
                a.LogOffMode = dmShutdown;
                a.FLockScreen = true;
                break;
            case 2: a.LogOffMode = dmLogOff; break;
            case 3: a.LogOffMode = dmRestart; break;
            case 4: a.LogOffMode = dmPowerOff; break;
            default: break;
            }
        } else if (ReadOptionValue(s, QStringLiteral("suspend"))) {
            switch (matchWord(s, suspendWords)) {
            case 0: a.SuspendMode = smStandby; break;
            case 1: a.SuspendMode = smHibernate; break;
            default: break;
            }
        } else if (ReadOptionValue(s, QStringLiteral("ini"))) {
            a.AIniPath = s;
        }
    }
    return a;
}

TIniLocation ResolveIniLocation(const QString &AIniPath, const QString &AppPath, const QString &SettingsDir,
                                const QString &ProgramName)
{
    TIniLocation loc;
    const QString fileName = ProgramName + QStringLiteral(".ini");
    if (AIniPath.isEmpty()) {
        loc.IniName = JoinPath(SettingsDir, fileName);
        return loc;
    }
    const QString value = ReplacePathPlaceholders(AIniPath);
    if (IsAbsolutePath(value)) {
        QString full = QDir::cleanPath(value);
        // The test looks at value because cleanPath has already removed a trailing "/" from full.
        // "/data/my.sets/" is therefore a folder, while "/data/my.sets" is a file.
        if (value.endsWith(QLatin1Char('/')) || ExtractExt(value).isEmpty())
            full = JoinPath(full, fileName);
        loc.IniName = full;
        // Derived from the finished file name, so a named file and a named folder both give the
        // folder that holds the file.
        loc.AIniPath = AddPathDelimiter(QFileInfo(full).path());
    } else {
        loc.IniName = CompleteFileName(AppPath, value, QStringLiteral("ini"));
    }
    return loc;
}

} // namespace launchet
