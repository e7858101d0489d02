/*
 * Each override first passes its operation and path to note(), then either returns the injected
 * code or forwards the unchanged arguments to FileTaskService. The call is logged before the
 * failure is looked up, so refused calls appear in the log too. An injected failure leaves the
 * store and the caller's output arguments untouched. The base class works on the real store, and
 * where it calls its own virtual methods those calls come back through here and are logged as
 * well.
 */
#include "platform/TaskServiceDouble.h"

namespace platform {

namespace {

QString join(const QString &folder, const QString &name)
{
    // The root already is the separator: "\" and "A" give "\A", while "\A" and "B" give "\A\B".
    return (folder == QLatin1String("\\") ? QString() : folder) + QLatin1Char('\\') + name;
}

} // namespace

uint32_t RecordingTaskService::note(const QString &operation, const QString &path) const
{
    m_calls << operation + QLatin1Char(' ') + path;
    // Operations match by exact text, and 0 means go on, so injecting 0 is the same as no failure.
    return m_failures.value(operation, 0);
}

uint32_t RecordingTaskService::listTasks(const QString &folder, QStringList &names) const
{
    // On an injected failure names keeps its old content, whereas the base clears it before it can
    // fail.
    if (const uint32_t hr = note(QStringLiteral("listTasks"), folder))
        return hr;
    return FileTaskService::listTasks(folder, names);
}

uint32_t RecordingTaskService::listFolders(const QString &folder, QStringList &names) const
{
    if (const uint32_t hr = note(QStringLiteral("listFolders"), folder))
        return hr;
    return FileTaskService::listFolders(folder, names);
}

uint32_t RecordingTaskService::folderPath(const QString &folder, QString &path) const
{
    if (const uint32_t hr = note(QStringLiteral("folderPath"), folder))
        return hr;
    return FileTaskService::folderPath(folder, path);
}

uint32_t RecordingTaskService::createFolder(const QString &folder, const QString &name)
{
    if (const uint32_t hr = note(QStringLiteral("createFolder"), join(folder, name)))
        return hr;
    return FileTaskService::createFolder(folder, name);
}

uint32_t RecordingTaskService::deleteFolder(const QString &folder, const QString &name)
{
    if (const uint32_t hr = note(QStringLiteral("deleteFolder"), join(folder, name)))
        return hr;
    return FileTaskService::deleteFolder(folder, name);
}

uint32_t RecordingTaskService::deleteTask(const QString &folder, const QString &name)
{
    if (const uint32_t hr = note(QStringLiteral("deleteTask"), join(folder, name)))
        return hr;
    return FileTaskService::deleteTask(folder, name);
}

uint32_t RecordingTaskService::registerTask(const QString &folder, const QString &name, const QDomDocument &definition,
                                            const QString &user, const QString &password, int logonType, QString *path)
{
    // Only the path is logged, not the user, password or logon type. A failure here comes before
    // validation, so nothing is written or rolled back.
    if (const uint32_t hr = note(QStringLiteral("register"), join(folder, name)))
        return hr;
    return FileTaskService::registerTask(folder, name, definition, user, password, logonType, path);
}

uint32_t RecordingTaskService::taskDefinition(const QString &taskPath, QDomDocument &definition) const
{
    if (const uint32_t hr = note(QStringLiteral("definition"), taskPath))
        return hr;
    return FileTaskService::taskDefinition(taskPath, definition);
}

uint32_t RecordingTaskService::taskXml(const QString &taskPath, QString &xml) const
{
    // The base reads through the virtual taskDefinition(), so one call logs "xml \A" and then
    // "definition \A", and a failure set for "definition" surfaces here too.
    if (const uint32_t hr = note(QStringLiteral("xml"), taskPath))
        return hr;
    return FileTaskService::taskXml(taskPath, xml);
}

uint32_t RecordingTaskService::taskStatus(const QString &taskPath, TaskStatus &status) const
{
    if (const uint32_t hr = note(QStringLiteral("status"), taskPath))
        return hr;
    return FileTaskService::taskStatus(taskPath, status);
}

uint32_t RecordingTaskService::setTaskEnabled(const QString &taskPath, bool enabled)
{
    // The base takes the store lock before its nested "definition" call; a failure there leaves
    // the file as it was.
    if (const uint32_t hr = note(QStringLiteral("enable"), taskPath))
        return hr;
    return FileTaskService::setTaskEnabled(taskPath, enabled);
}

uint32_t RecordingTaskService::runTask(const QString &taskPath)
{
    if (const uint32_t hr = note(QStringLiteral("run"), taskPath))
        return hr;
    // Without a failure this starts the real runner process for an enabled task.
    return FileTaskService::runTask(taskPath);
}

uint32_t RecordingTaskService::stopTask(const QString &taskPath)
{
    // The base finds the runner from the state file without reading the definition, so a
    // "definition" failure does not affect stopping.
    if (const uint32_t hr = note(QStringLiteral("stop"), taskPath))
        return hr;
    return FileTaskService::stopTask(taskPath);
}

} // namespace platform
