/*
 * Builds a throwaway folder tree, points the environment of the whole process at it, and offers
 * helpers that run children and inspect their output. The constructor sets its variables through
 * setEnv, which saves the earlier value at the first change; the destructor writes those values
 * back. As the environment is shared by the process, overlapping objects must end in reverse order
 * of creation.
 */
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>

namespace testsupport {

TestEnvironment::TestEnvironment()
{
    const QString r = m_dir.path();
    QDir().mkpath(r + QStringLiteral("/home/Documents"));
    QDir().mkpath(r + QStringLiteral("/home/Desktop"));
    QDir().mkpath(r + QStringLiteral("/home/.config"));
    QDir().mkpath(r + QStringLiteral("/home/.local/share"));
    QDir().mkpath(r + QStringLiteral("/home/.cache"));
    QDir().mkpath(r + QStringLiteral("/platform"));
    // The runtime folder is the user's own, as the login manager makes it.
    QDir().mkpath(r + QStringLiteral("/run"));
    // mkpath leaves the mode to the umask (0755 under 022), and Qt warns about a runtime folder
    // that others can enter.
    QFile::setPermissions(r + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setEnv("HOME", r + QStringLiteral("/home"));
    setEnv("XDG_CONFIG_HOME", r + QStringLiteral("/home/.config"));
    setEnv("XDG_DATA_HOME", r + QStringLiteral("/home/.local/share"));
    setEnv("XDG_CACHE_HOME", r + QStringLiteral("/home/.cache"));
    setEnv("XDG_DOCUMENTS_DIR", r + QStringLiteral("/home/Documents"));
    setEnv("XDG_DESKTOP_DIR", r + QStringLiteral("/home/Desktop"));
    setEnv("XDG_RUNTIME_DIR", r + QStringLiteral("/run"));
    setEnv("KARVEL_PLATFORM_ROOT", r + QStringLiteral("/platform"));
    writeFile(QStringLiteral("platform/platform.ini"), "[Machine]\nActions=record\n[Devices]\nSources=folder\n");
}

// Variables are restored before the member m_dir removes the folder, so they do not point at a
// deleted path. An empty optional means the variable was unset, which differs from set but empty.
TestEnvironment::~TestEnvironment()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TestEnvironment::home() const { return m_dir.path() + QStringLiteral("/home"); }
QString TestEnvironment::platformRoot() const { return m_dir.path() + QStringLiteral("/platform"); }
QString TestEnvironment::runtimeDir() const { return m_dir.path() + QStringLiteral("/run"); }

// Starts from the live environment, so a DISPLAY given to setEnv is passed on, while the folder
// variables are reset even if the test changed them since. Keep this list in step with the
// constructor's.
QProcessEnvironment TestEnvironment::childEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString r = m_dir.path();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), r + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), r + QStringLiteral("/home/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), r + QStringLiteral("/home/.cache"));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), r + QStringLiteral("/home/Documents"));
    env.insert(QStringLiteral("XDG_DESKTOP_DIR"), r + QStringLiteral("/home/Desktop"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("KARVEL_PLATFORM_ROOT"), platformRoot());
    return env;
}
QString TestEnvironment::path(const QString &relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

void TestEnvironment::remember(const char *name)
{
    const QByteArray key(name);
    // The first saved value wins: a test that sets HOME again must not replace the caller's HOME
    // with the temporary one.
    if (m_saved.count(key))
        return;
    if (qEnvironmentVariableIsSet(name))
        m_saved[key] = qgetenv(name);
    else
        m_saved[key] = std::nullopt;
}

void TestEnvironment::setEnv(const char *name, const QString &value)
{
    // Must come before the change, or the new value would be saved as the old one.
    remember(name);
    qputenv(name, value.toUtf8());
}

void TestEnvironment::unsetEnv(const char *name)
{
    remember(name);
    qunsetenv(name);
}

QString TestEnvironment::writeFile(const QString &relative, const QByteArray &content) const
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return p;
}

QStringList TestEnvironment::recordedActions() const
{
    QStringList lines;
    // Cuts the text up to the first tab and keeps later tabs: "time\tsystemctl\t--user x" becomes
    // "systemctl\t--user x". A missing log reads as empty and gives an empty list.
    for (const QByteArray &l : readFile(platformRoot() + QStringLiteral("/actions.log")).split('\n'))
        if (!l.isEmpty())
            lines << QString::fromUtf8(l).section(QLatin1Char('\t'), 1);
    return lines;
}

bool finishOrKill(QProcess &process, int timeoutMs)
{
    // Also false for a process that never started or has already been waited for, so call this
    // once per run.
    if (process.waitForFinished(timeoutMs))
        return true;
    process.kill();
    process.waitForFinished();
    return false;
}

ChildRun runChild(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                  const QString &workDir, int timeoutMs)
{
    ChildRun run;
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    // The wait comes first because the exit status means nothing before the end. A child that died
    // by a signal passes the wait but not the second test, so its code stays -1.
    if (finishOrKill(p, timeoutMs) && p.exitStatus() == QProcess::NormalExit) {
        run.exitCode = p.exitCode();
    }
    // Read in every case, so a killed child still shows what it printed until then.
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

bool hasLine(const QByteArray &stream, const QByteArray &line)
{
    for (QByteArray l : stream.split('\n')) {
        // Splitting "ok\r\nend" leaves "ok\r"; one CR is dropped before the comparison.
        if (l.endsWith('\r'))
            l.chop(1);
        if (l == line)
            return true;
    }
    return false;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace testsupport
