/*
 * Turns the command line into a TMkArgs record and completes the name of the settings file.
 * ParseMkArgs passes over the arguments once and sends each option down a chain of keyword tests;
 * the first match wins, so the order of the tests decides what a shortened word means. Unknown
 * options and unusable values are not reported: they change nothing or give a fallback value.
 */
#include "mailkeep/MkArgs.h"

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"

namespace mailkeep {

namespace {

// ReadOptionValue that also refuses an empty option word (":x") and an
// empty value ("end:"): such an option does nothing.
bool ReadValue(QString &Arg, const QString &Keyword)
{
    if (Arg.startsWith(QLatin1Char(':')))
        return false;
    // Works on a copy, because the next test in the caller's chain needs the whole option again
    // when this keyword does not fit.
    QString s = Arg;
    if (!ReadOptionValue(s, Keyword))
        return false;
    Arg = s;
    return true;
}

// Blanks around the number are allowed, so " 7 " gives 7. Text such as "abc", or a number too
// large for an int, gives Default.
int ReadNumber(const QString &Value, int Default)
{
    bool ok = false;
    const int n = Value.trimmed().toInt(&ok);
    return ok ? n : Default;
}

// The order matters for shortened words: "l" and "lo" mean lockdown, and logoff needs at least
// "log". An unknown word selects dmNone, even after an earlier valid one.
void ReadEnd(const QString &Value, TMkArgs &A)
{
    if (MatchesOption(Value, QStringLiteral("shutdown")))
        A.LogOffMode = dmShutdown;
    else if (MatchesOption(Value, QStringLiteral("lockdown"))) {
        A.LogOffMode = dmShutdown;
        A.LockScreen = true;
    } else if (MatchesOption(Value, QStringLiteral("logoff")))
        A.LogOffMode = dmLogOff;
    else if (MatchesOption(Value, QStringLiteral("restart")))
        A.LogOffMode = dmRestart;
    else if (MatchesOption(Value, QStringLiteral("poweroff")))
        A.LogOffMode = dmPowerOff;
    else
        A.LogOffMode = dmNone;
}

} // namespace

TMkArgs ParseMkArgs(const QStringList &Args)
{
    TMkArgs a;
    bool haveProfile = false;
    for (const QString &arg : Args) {
        if (!IsOptionArg(arg)) {
            if (!haveProfile && !arg.isEmpty()) {
                a.Profile = arg;
                haveProfile = true;
            }
            continue;
        }
        QString s = StripOptionChar(arg);
        if (s.isEmpty() || s.startsWith(QLatin1Char(':')))
            continue;
        // "force" and "dark" are switches without a value. With a colon, as in "/force:x", the
        // word is not compared with them and goes on to the options that take one.
        const bool hasValue = s.contains(QLatin1Char(':'));
        if (!hasValue && MatchesOption(s, QStringLiteral("force")))
            a.Force = true;
        else if (ReadValue(s, QStringLiteral("ini"))) {
            if (!s.isEmpty())
                a.IniName = s;
        } else if (ReadValue(s, QStringLiteral("taskdir"))) {
            if (!s.isEmpty())
                a.JobDir = s;
        } else if (ReadValue(s, QStringLiteral("backupdir"))) {
            if (!s.isEmpty())
                a.BuDir = s;
        } else if (ReadValue(s, QStringLiteral("logmode"))) {
            if (!s.isEmpty())
                a.LogMode = ReadNumber(s, 0);
        } else if (ReadValue(s, QStringLiteral("logdir"))) {
            if (!s.isEmpty())
                a.LogDir = AddPathDelimiter(s);
        } else if (!hasValue && MatchesOption(s, QStringLiteral("dark")))
            a.UseDarkMode = true;
        else if (ReadValue(s, QStringLiteral("exclude"))) {
            if (!s.isEmpty())
                a.ExcludedDirs = s;
        } else if (ReadValue(s, QStringLiteral("end"))) {
            if (!s.isEmpty())
                ReadEnd(s, a);
        } else if (ReadValue(s, QStringLiteral("suspend"))) {
            if (s.isEmpty())
                continue;
            // Unlike "end" and "prompt", an unknown word here leaves the mode as it was.
            if (MatchesOption(s, QStringLiteral("standby")))
                a.SuspendMode = smStandby;
            else if (MatchesOption(s, QStringLiteral("hibernate")))
                a.SuspendMode = smHibernate;
        } else if (ReadValue(s, QStringLiteral("wait"))) {
            if (!s.isEmpty())
                a.WaitDelay = ReadNumber(s, 5);
        } else if (ReadValue(s, QStringLiteral("prompt"))) {
            if (s.isEmpty())
                continue;
            if (MatchesOption(s, QStringLiteral("wait")))
                a.StatusPrompt = 0;
            else if (MatchesOption(s, QStringLiteral("quiet")))
                a.StatusPrompt = 2;
            else if (MatchesOption(s, QStringLiteral("error")))
                a.StatusPrompt = 3;
            else if (MatchesOption(s, QStringLiteral("silent")))
                a.StatusPrompt = 4;
            else
                a.StatusPrompt = 1;
        }
        // Anything else (also "status" and "hide" that Mailkeep's own
        // tasks and shortcuts carry for the main program) is ignored.
    }
    return a;
}

QString MkIniFileName(const QString &Ini, const QString &SettingsDir, const QString &CurrentDir)
{
    const QString own = QStringLiteral("Mailkeep.ini");
    if (Ini.isEmpty())
        return JoinPath(SettingsDir, own);
    // "/data/kv" is taken as a folder and gives "/data/kv/Mailkeep.ini". A folder with a dot in
    // its name needs the closing delimiter: "/data/kv.d" without it counts as a file and ends up
    // as "/data/kv.d.ini".
    if (IsAbsolutePath(Ini) && (Ini.endsWith(PathDelim) || ExtractExt(Ini).isEmpty()))
        return JoinPath(Ini, own);
    // Here any dot counts as an extension: "kv" becomes "kv.ini", but "kv.cfg" stays.
    if (!Ini.contains(PathDelim))
        return JoinPath(SettingsDir, Ini.contains(QLatin1Char('.')) ? Ini : Ini + QStringLiteral(".ini"));
    QString name = MakeAbsolutePath(CurrentDir, Ini);
    // With a path, only "ini" itself is accepted, in any case: "sub/kv.cfg" becomes
    // "sub/kv.cfg.ini" below CurrentDir.
    if (ExtractExt(name).compare(QStringLiteral("ini"), Qt::CaseInsensitive) != 0)
        name += QStringLiteral(".ini");
    return name;
}

} // namespace mailkeep
