#pragma once
// A temporary world for one test: HOME, the XDG folders (the runtime folder
// too, mode 0700) and the platform root point into a fresh temporary folder,
// and the platform root is in record mode, so nothing a test does reaches
// the real desktop or machine. The previous environment is restored when
// the object goes.
//
// Child processes: the environment is the process's own, so a child started
// while the object lives inherits all of it; childEnvironment() gives the
// same set explicitly for a QProcess, so that a test never depends on what
// the shell that ran ctest happened to export (a plain root shell has no
// XDG_RUNTIME_DIR, and Qt complains on standard error without one).

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <optional>

namespace testsupport {

class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    // The temporary folder (no trailing delimiter).
    QString root() const { return m_dir.path(); }
    QString home() const;
    QString platformRoot() const;
    QString runtimeDir() const;
    // A path below the temporary folder.
    QString path(const QString &relative) const;

    // Sets an environment variable for the lifetime of this object.
    void setEnv(const char *name, const QString &value);
    void unsetEnv(const char *name);

    // The actions recorded in the platform root's actions.log, one per line
    // without its time ("systemctl\t--user daemon-reload").
    QStringList recordedActions() const;

    // Writes a UTF-8 file below the temporary folder (parents created).
    QString writeFile(const QString &relative, const QByteArray &content) const;

    // The environment for a child process: the process's own with HOME,
    // the XDG folders, XDG_RUNTIME_DIR and the platform root of this object.
    QProcessEnvironment childEnvironment() const;

private:
    void remember(const char *name);
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// What a child process did.
struct ChildRun
{
    int exitCode = -1;    // -1: it did not end in time or died by a signal
    QByteArray out;       // standard output
    QByteArray err;       // standard error
};

// Waits at most TimeoutMs for a started Process to end; one that does not
// is killed (and reaped), and the answer is false.
bool finishOrKill(QProcess &process, int timeoutMs);

// Runs Program with Args in WorkDir (empty: the current folder) and Env,
// waiting at most TimeoutMs; a child that does not end in time is killed.
ChildRun runChild(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                  const QString &workDir = QString(), int timeoutMs = 120000);

// True when Stream holds Line as a whole line (other lines around it, a
// trailing CR LF or LF, are allowed): checks look for their line, not at
// the whole stream, which the platform may add its own lines to.
bool hasLine(const QByteArray &stream, const QByteArray &line);

} // namespace testsupport
