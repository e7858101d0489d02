#pragma once
// A scheduler service for tests: the store below the platform root, but
// every call is recorded ("register \Name", "run \Name", ...) and a call
// may be made to fail with a given HRESULT, so that callers' error paths
// (a refused registration, a task that cannot be run) can be shown.

#include "platform/TaskStore.h"

#include <QMap>
#include <QStringList>

namespace platform {

class RecordingTaskService : public FileTaskService
{
public:
    // Operations: "listTasks", "listFolders", "folderPath", "createFolder",
    // "deleteFolder", "deleteTask", "register", "definition", "xml",
    // "status", "enable", "run", "stop". A failure stays until cleared.
    void failWith(const QString &operation, uint32_t hr) { m_failures.insert(operation, hr); }
    void clearFailures() { m_failures.clear(); }
    // "<operation> <path>" per call, in order.
    const QStringList &calls() const { return m_calls; }

    uint32_t listTasks(const QString &folder, QStringList &names) const override;
    uint32_t listFolders(const QString &folder, QStringList &names) const override;
    uint32_t folderPath(const QString &folder, QString &path) const override;
    uint32_t createFolder(const QString &folder, const QString &name) override;
    uint32_t deleteFolder(const QString &folder, const QString &name) override;
    uint32_t deleteTask(const QString &folder, const QString &name) override;
    uint32_t registerTask(const QString &folder, const QString &name, const QDomDocument &definition,
                          const QString &user, const QString &password, int logonType, QString *path) override;
    uint32_t taskDefinition(const QString &taskPath, QDomDocument &definition) const override;
    uint32_t taskXml(const QString &taskPath, QString &xml) const override;
    uint32_t taskStatus(const QString &taskPath, TaskStatus &status) const override;
    uint32_t setTaskEnabled(const QString &taskPath, bool enabled) override;
    uint32_t runTask(const QString &taskPath) override;
    uint32_t stopTask(const QString &taskPath) override;

private:
    // Records the call; its injected failure, or 0.
    uint32_t note(const QString &operation, const QString &path) const;
    QMap<QString, uint32_t> m_failures;
    mutable QStringList m_calls;
};

} // namespace platform
