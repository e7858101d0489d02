#pragma once
// A temporary world for one test: HOME, the XDG folders and the platform
// root point into a fresh temporary folder, and the platform root is in
// record mode, so nothing a test does reaches the real desktop or machine.
// The previous environment is restored when the object goes.

#include <QByteArray>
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

private:
    void remember(const char *name);
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

} // namespace testsupport
