#include "platform/TaskStore.h"

#include "platform/AccountCheck.h"
#include "platform/ErrorCodes.h"
#include "platform/LogonType.h"
#include "platform/PasswordBytes.h"
#include "platform/PlatformRoot.h"
#include "platform/Processes.h"
#include "platform/TaskOccurrences.h"
#include "platform/TaskUnits.h"
#include "platform/TaskXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace platform {

// Names in the store are bytes; they are held as text in the same one-for-one
// form as stored passwords (a byte outside UTF-8 as U+DC80 + byte).
QString storeNameFromBytes(const QByteArray &bytes)
{
    return passwordFromBytes(bytes);
}

QByteArray storePathBytes(const QString &path)
{
    return passwordToBytes(path);
}

QString storeNameForDisplay(const QString &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(name.at(i - 1).unicode());
        // Every escape begins with a backslash, so a backslash of the name
        // is escaped too: no two different names show alike.
        if (u >= 0xDC80 && u <= 0xDCFF && !pairedLow)
            out += QString::asprintf("\\x%02X", unsigned(u - 0xDC00));
        else if (u < 0x20 || u == 0x7F)
            out += QString::asprintf("\\x%02X", unsigned(u));
        else if (u >= 0x80 && u < 0xA0)
            out += QString::asprintf("\\u%04X", unsigned(u));
        else if (u == '\\')
            out += QStringLiteral("\\\\");
        else
            out += name.at(i);
    }
    return out;
}

namespace {

std::mutex &serviceMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<TaskService> &currentService()
{
    static std::shared_ptr<TaskService> service;
    return service;
}

// The value of a key in a section of a plain UTF-8 INI file.
QString iniValue(const QString &file, const QString &section, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    bool inSection = false;
    QString value;
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            value = line.mid(eq + 1).trimmed();
    }
    return value;
}

QStringList pathNames(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// The files (or sub-folders) of dir by the names storeNameFromBytes gives,
// so that every entry, whatever bytes its name holds, is listed and can be
// reached again; in name order without regard to case.
QStringList storeEntries(const QString &dir, bool folders, bool hidden)
{
    QStringList names;
    const QByteArray path = storePathBytes(dir);
    DIR *d = ::opendir(path.constData());
    if (!d)
        return names;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == ".." || (!hidden && raw.startsWith('.')))
            continue;
        struct stat st = {};
        if (::stat((path + '/' + raw).constData(), &st) != 0)
            continue;
        if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))
            names << storeNameFromBytes(raw);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// Removes a file or an empty folder of the store by its stored name.
bool removeStoreFile(const QString &path)
{
    return ::unlink(storePathBytes(path).constData()) == 0;
}

bool removeStoreFolder(const QString &path)
{
    return ::rmdir(storePathBytes(path).constData()) == 0;
}

// The entry of dir whose name equals name without regard to case: the exact
// name first, then any other.
QString findEntry(const QString &dir, const QString &name, bool folder)
{
    const QStringList entries = storeEntries(dir, folder, true);
    if (entries.contains(name))
        return name;
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return QString();
}

// The directory of a folder path, resolved without regard to case; empty
// when it does not exist.
QString folderDir(const QString &folder)
{
    QString dir = taskStoreDir();
    if (!QFileInfo(dir).isDir())
        return QString();
    for (const QString &n : pathNames(folder)) {
        const QString e = findEntry(dir, n, true);
        if (e.isEmpty())
            return QString();
        dir += QLatin1Char('/') + e;
    }
    return dir;
}

QString folderPathOf(const QString &dir)
{
    const QString rel = QDir(taskStoreDir()).relativeFilePath(dir);
    if (rel == QLatin1String("."))
        return QStringLiteral("\\");
    return QLatin1Char('\\') + QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

void splitTaskPath(const QString &taskPath, QString &folder, QString &name)
{
    QStringList names = pathNames(taskPath);
    name = names.isEmpty() ? QString() : names.takeLast();
    folder = QLatin1Char('\\') + names.join(QLatin1Char('\\'));
}

bool writeFileAtomic(const QString &file, const QByteArray &bytes)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

uint32_t lastHresult()
{
    return hresultFromWin32(lastWinError());
}

// The stored form of a definition, refused (and nothing written) when it
// could not be read back as it is: a character XML cannot hold would be
// dropped, and a file over the readers' limit could never be read again.
// Every writer of a definition file goes through here.
uint32_t storedDefinition(const QDomDocument &doc, QByteArray &bytes)
{
    if (!taskXmlTextError(doc).isEmpty())
        return SCHED_E_MALFORMEDXML;
    bytes = taskXmlBytes(doc);
    return bytes.size() > MaxTaskXmlBytes ? uint32_t(SCHED_E_MALFORMEDXML) : 0u;
}

} // namespace

uint32_t hresultFromWin32(uint32_t error)
{
    if (error == 0 || (error & 0x80000000u))
        return error;
    return 0x80070000u | (error & 0xFFFFu);
}

TaskService::~TaskService() = default;

QString taskStoreDir()
{
    return platformPath(QStringLiteral("tasks"));
}

QString taskFileBase(const QString &taskPath)
{
    QString folder, name;
    splitTaskPath(taskPath, folder, name);
    const QString dir = folderDir(folder);
    if (dir.isEmpty() || name.isEmpty())
        return QString();
    const QString e = findEntry(dir, name + QStringLiteral(".xml"), false);
    if (e.isEmpty())
        return QString();
    return dir + QLatin1Char('/') + e.chopped(4);
}

QStringList allTaskPaths()
{
    QStringList out;
    std::function<void(const QString &)> walk = [&](const QString &folder) {
        QStringList names;
        FileTaskService store;
        if (store.listTasks(folder, names) != 0)
            return;
        const QString prefix = folder == QLatin1String("\\") ? folder : folder + QLatin1Char('\\');
        // A file put here by hand under a name with a backslash has no
        // path: joined, it would read as a task of a sub-folder.
        for (const QString &n : names)
            if (!n.contains(QLatin1Char('\\')))
                out << prefix + n;
        QStringList folders;
        store.listFolders(folder, folders);
        for (const QString &f : folders)
            walk(prefix + f);
    };
    walk(QStringLiteral("\\"));
    return out;
}

bool validTaskName(const QString &name)
{
    // A name that is not valid text stands for a file name whose bytes are
    // not UTF-8: put there by hand, never registered.
    // A leading dot hides a file from a plain listing, and the store keeps
    // its own files (".lock") under such names.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || !name.isValidUtf16())
        return false;
    // DEL too: a desktop entry (the logon hook) has no way to write it.
    for (const QChar c : name)
        if (c.unicode() < 32 || c.unicode() == 0x7F || c == QLatin1Char('\\') || c == QLatin1Char('/'))
            return false;
    return true;
}

bool validTaskPath(const QString &taskPath)
{
    const QStringList names = pathNames(taskPath);
    if (names.isEmpty())
        return false;
    for (const QString &n : names)
        if (!validTaskName(n))
            return false;
    return true;
}

QString taskDefinitionError(const QString &taskPath)
{
    const QString base = taskFileBase(taskPath);
    if (base.isEmpty())
        return QString();
    QFile f(base + QStringLiteral(".xml"));
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    QDomDocument doc;
    QString error;
    if (parseTaskXml(f.read(MaxTaskXmlBytes + 1), doc, &error))
        return QString();
    return error;
}

bool isCurrentUserAccount(const QString &account)
{
    const QString own = ownUserName();
    if (own.isEmpty())
        return false;
    QString user = account;
    const qsizetype bs = user.indexOf(QLatin1Char('\\'));
    if (bs >= 0) {
        const QString host = QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
        const QString domain = user.left(bs);
        if (domain.compare(host, Qt::CaseInsensitive) != 0 && domain != QLatin1String("."))
            return false;
        user = user.mid(bs + 1);
    }
    return user.compare(own, Qt::CaseInsensitive) == 0;
}

namespace {

// An instant of the state file: the local clock time with its offset from
// UTC ("2024-10-27T02:30:00+01:00"), so that an hour the clocks repeat in
// autumn reads back as the instant it was, not as its twin; an offset of
// seconds (some zone rules have them) keeps its seconds.
QString stateTimeText(const QDateTime &t)
{
    const QDateTime local = t.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int a = offset < 0 ? -offset : offset;
    QString text = local.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
                   + local.time().toString(QStringLiteral("HH:mm:ss"));
    if (offset == 0)
        return text + QLatin1Char('Z');
    text += QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    if (a % 60)
        text += QString::asprintf(":%02d", a % 60);
    return text;
}

// Such a text as the local instant; a text without offset (as states were
// written before) is the local clock time it shows.
QDateTime parseStateTime(const QString &text)
{
    static const QRegularExpression zoned(QStringLiteral(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)(?:(Z)|([+-])(\\d\\d):(\\d\\d)(?::(\\d\\d))?)$"));
    const QRegularExpressionMatch m = zoned.match(text);
    if (!m.hasMatch())
        return text.isEmpty() ? QDateTime() : parseXmlTime(text);
    const QDateTime utc(QDate::fromString(m.captured(1).left(10), QStringLiteral("yyyy-MM-dd")),
                        QTime::fromString(m.captured(1).mid(11), QStringLiteral("HH:mm:ss")), Qt::UTC);
    if (!utc.isValid())
        return QDateTime();
    int offset = 0;
    if (m.captured(2).isEmpty()) {
        offset = m.captured(4).toInt() * 3600 + m.captured(5).toInt() * 60 + m.captured(6).toInt();
        if (m.captured(3) == QLatin1String("-"))
            offset = -offset;
    }
    return QDateTime::fromSecsSinceEpoch(utc.toSecsSinceEpoch() - offset);
}

} // namespace

TaskStateRecord readTaskState(const QString &fileBase)
{
    TaskStateRecord s;
    const QString file = fileBase + QStringLiteral(".state");
    s.lastRunTime = parseStateTime(iniValue(file, QStringLiteral("State"), QStringLiteral("LastRunTime")));
    const QDateTime firing = parseStateTime(iniValue(file, QStringLiteral("State"), QStringLiteral("LastFiring")));
    s.lastFiring = firing.isValid() ? firing : s.lastRunTime;
    const QString result = iniValue(file, QStringLiteral("State"), QStringLiteral("LastResult"));
    bool ok = false;
    const uint32_t r = result.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? result.mid(2).toUInt(&ok, 16)
                                                                                     : result.toUInt(&ok);
    if (ok)
        s.lastResult = r;
    // The runner counts only while the very process that wrote its id
    // runs: after it died the id may belong to anyone, and after a reboot
    // ids and start ticks both begin low again, so only the boot tells a
    // process of this boot from the runner of an earlier one.
    const int64_t pid = parseProcessId(iniValue(file, QStringLiteral("State"), QStringLiteral("Pid")));
    const QString startText = iniValue(file, QStringLiteral("State"), QStringLiteral("PidStart"));
    const bool digits = !startText.isEmpty() && startText.size() <= 20
                        && std::all_of(startText.begin(), startText.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    const uint64_t start = digits ? startText.toULongLong(&ok) : 0;
    const QString boot = iniValue(file, QStringLiteral("State"), QStringLiteral("BootId"));
    const QString thisBoot = currentBootId();
    if (pid > 0 && digits && ok && start != 0 && !thisBoot.isEmpty() && boot == thisBoot
        && processStartTicks(pid) == start) {
        s.pid = pid;
        s.pidStart = start;
        s.bootId = boot;
    } else if (s.lastResult == SCHED_S_TASK_RUNNING) {
        s.lastResult = TaskRunAborted;
    }
    return s;
}

bool writeTaskState(const QString &fileBase, const TaskStateRecord &state)
{
    QString text = QStringLiteral("[State]\n");
    if (state.lastRunTime.isValid())
        text += QStringLiteral("LastRunTime=") + stateTimeText(state.lastRunTime) + QLatin1Char('\n');
    if (state.lastFiring.isValid())
        text += QStringLiteral("LastFiring=") + stateTimeText(state.lastFiring) + QLatin1Char('\n');
    text += QStringLiteral("LastResult=0x%1\n").arg(state.lastResult, 8, 16, QLatin1Char('0'));
    if (state.pid > 0)
    {
        // Only the id's own characters: no value may end a line of the file.
        QString boot = state.bootId;
        boot.removeIf([](QChar c) {
            return !((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                     || c == QLatin1Char('-'));
        });
        text += QStringLiteral("Pid=%1\nPidStart=%2\nBootId=%3\n").arg(state.pid).arg(state.pidStart).arg(boot);
    }
    return writeFileAtomic(fileBase + QStringLiteral(".state"), text.toUtf8());
}

TaskStoreLock::TaskStoreLock()
{
    const QString dir = taskStoreDir();
    QDir().mkpath(dir);
    m_fd = ::open(QFile::encodeName(dir + QStringLiteral("/.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

TaskStoreLock::~TaskStoreLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString taskRunnerProgram()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return dir + QStringLiteral("/karvel-taskrun");
}

int FileTaskService::serviceState() const
{
    const QString v = iniValue(platformPath(QStringLiteral("platform.ini")), QStringLiteral("Scheduler"),
                               QStringLiteral("Service"));
    if (v.compare(QLatin1String("stopped"), Qt::CaseInsensitive) == 0)
        return ServiceStopped;
    const QString dir = taskStoreDir();
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isWritable())
        return ServiceStopped;
    return ServiceRunning;
}

uint32_t FileTaskService::runningFolderDir(const QString &folder, QString &dir) const
{
    if (serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    dir = folderDir(folder);
    return dir.isEmpty() ? uint32_t(HRESULT_PATH_NOT_FOUND) : 0u;
}

uint32_t FileTaskService::listTasks(const QString &folder, QStringList &names) const
{
    names.clear();
    QString dir;
    if (const uint32_t hr = runningFolderDir(folder, dir))
        return hr;
    // Dot files too: one put here by hand is listed (as a name the store
    // never registers) so that it can be deleted. The store's own files
    // (".lock", states, instance locks, a save's temporary file) never end
    // in ".xml".
    for (const QString &f : storeEntries(dir, false, true))
        if (f.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            names << f.chopped(4);
    return 0;
}

uint32_t FileTaskService::listFolders(const QString &folder, QStringList &names) const
{
    names.clear();
    QString dir;
    if (const uint32_t hr = runningFolderDir(folder, dir))
        return hr;
    names = storeEntries(dir, true, false);
    return 0;
}

uint32_t FileTaskService::folderPath(const QString &folder, QString &path) const
{
    QString dir;
    if (const uint32_t hr = runningFolderDir(folder, dir))
        return hr;
    path = folderPathOf(dir);
    return 0;
}

uint32_t FileTaskService::createFolder(const QString &folder, const QString &name)
{
    if (serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    if (!validTaskName(name))
        return HRESULT_INVALID_NAME;
    TaskStoreLock lock;
    const QString dir = folderDir(folder);
    if (dir.isEmpty())
        return HRESULT_PATH_NOT_FOUND;
    if (!findEntry(dir, name, true).isEmpty())
        return HRESULT_ALREADY_EXISTS;
    if (!QDir(dir).mkdir(name))
        return lastHresult() ? lastHresult() : E_ACCESSDENIED_;
    return 0;
}

uint32_t FileTaskService::deleteFolder(const QString &folder, const QString &name)
{
    if (serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    uint32_t hr = 0;
    {
        TaskStoreLock lock;
        const QString dir = folderDir(folder);
        const QString e = dir.isEmpty() ? QString() : findEntry(dir, name, true);
        if (e.isEmpty())
            return HRESULT_FILE_NOT_FOUND;
        const QString sub = dir + QLatin1Char('/') + e;
        if (!storeEntries(sub, false, true).isEmpty() || !storeEntries(sub, true, true).isEmpty())
            return HRESULT_DIR_NOT_EMPTY;
        if (!removeStoreFolder(sub))
            hr = lastHresult() ? lastHresult() : E_ACCESSDENIED_;
    }
    return hr;
}

uint32_t FileTaskService::deleteTask(const QString &folder, const QString &name)
{
    if (serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    {
        TaskStoreLock lock;
        // The name as the folder lists it first: a file put here by hand
        // under a name no path can hold (one with a backslash) can be
        // deleted too.
        const QString dir = folderDir(folder);
        const QString entry = dir.isEmpty() || name.isEmpty() ? QString() : findEntry(dir, name + QStringLiteral(".xml"), false);
        const QString base = !entry.isEmpty() ? dir + QLatin1Char('/') + entry.chopped(4)
                                              : taskFileBase(folder + QLatin1Char('\\') + name);
        if (base.isEmpty())
            return HRESULT_FILE_NOT_FOUND;
        if (!removeStoreFile(base + QStringLiteral(".xml")))
            return lastHresult() ? lastHresult() : E_ACCESSDENIED_;
        removeStoreFile(base + QStringLiteral(".state"));
    }
    syncTaskUnits();
    return 0;
}

uint32_t FileTaskService::registerTask(const QString &folder, const QString &name, const QDomDocument &definition,
                                       const QString &user, const QString &password, int logonType, QString *path)
{
    if (serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    if (!validTaskName(name))
        return HRESULT_INVALID_NAME;
    if (definition.documentElement().tagName() != QLatin1String("Task"))
        return SCHED_E_MALFORMEDXML;
    QDomDocument doc = definition.cloneNode(true).toDocument();
    QDomElement task = doc.documentElement();
    QDomElement principal = ensureChild(ensureChild(task, QStringLiteral("Principals")), QStringLiteral("Principal"));
    if (!principal.hasAttribute(QStringLiteral("id")))
        principal.setAttribute(QStringLiteral("id"), QStringLiteral("Author"));
    if (!user.isEmpty())
        setChildText(principal, QStringLiteral("UserId"), user);
    if (logonType >= 1 && logonType <= 6)
        setChildText(principal, QStringLiteral("LogonType"), logonTypeToXml(logonType));
    else
        removeChildren(principal, QStringLiteral("LogonType"));
    // A program path, argument or name is stored as given or not at all:
    // XML has no form for some characters, and one dropped would make the
    // task start another program. Nor is a definition stored that could
    // not be read back (checked again with its path below).
    QByteArray bytes;
    if (const uint32_t hr = storedDefinition(doc, bytes))
        return hr;
    if (runsWithoutLogon(logonType)) {
        const QString account = user.isEmpty() ? childText(principal, QStringLiteral("UserId")) : user;
        if (!isCurrentUserAccount(account))
            return HRESULT_NONE_MAPPED;
        if (logonType == TaskLogonPassword) {
            const uint32_t err = checkAccountPassword(ownUserName(), password);
            if (err != 0)
                return hresultFromWin32(err);
        }
    }

    QByteArray previous;
    bool replaced = false;
    QString base, taskPath;
    {
        TaskStoreLock lock;
        const QString dir = folderDir(folder);
        if (dir.isEmpty())
            return HRESULT_PATH_NOT_FOUND;
        // A task registered again keeps the case of its first registration.
        const QString existing = findEntry(dir, name + QStringLiteral(".xml"), false);
        if (!findEntry(dir, name, true).isEmpty())
            return HRESULT_ALREADY_EXISTS;
        const QString stored = existing.isEmpty() ? name : existing.chopped(4);
        base = dir + QLatin1Char('/') + stored;
        taskPath = (folderPathOf(dir) == QLatin1String("\\") ? QString() : folderPathOf(dir)) + QLatin1Char('\\')
                   + stored;
        setChildText(ensureChild(task, QStringLiteral("RegistrationInfo")), QStringLiteral("URI"), taskPath);
        if (const uint32_t hr = storedDefinition(doc, bytes))
            return hr;
        replaced = !existing.isEmpty();
        if (replaced) {
            // All of it: a rollback puts back the very file.
            QFile f(base + QStringLiteral(".xml"));
            if (f.open(QIODevice::ReadOnly))
                previous = f.readAll();
        }
        if (!writeFileAtomic(base + QStringLiteral(".xml"), bytes))
            return lastHresult() ? lastHresult() : E_ACCESSDENIED_;
        if (existing.isEmpty() || !QFile::exists(base + QStringLiteral(".state")))
            writeTaskState(base, TaskStateRecord());
        if (path)
            *path = taskPath;
    }
    // A task whose units cannot be written, or that runs whether the user
    // is logged on or not without linger, could never fire as promised:
    // undo it and say why.
    TaskSyncReport report;
    syncTaskUnits(&report);
    uint32_t hr = report.failed.value(taskPath, 0);
    if (hr == 0 && runsWithoutLogon(logonType))
        hr = report.lingerError;
    if (hr != 0) {
        {
            TaskStoreLock lock;
            if (!replaced) {
                removeStoreFile(base + QStringLiteral(".xml"));
                removeStoreFile(base + QStringLiteral(".state"));
            } else {
                writeFileAtomic(base + QStringLiteral(".xml"), previous);
            }
        }
        syncTaskUnits();
        return hr;
    }
    return 0;
}

uint32_t FileTaskService::taskDefinition(const QString &taskPath, QDomDocument &definition) const
{
    if (serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    // A file put into the store by hand may carry a name the store never
    // registers (a line break, a control character): it is not a task.
    if (!validTaskPath(taskPath))
        return HRESULT_INVALID_NAME;
    const QString base = taskFileBase(taskPath);
    if (base.isEmpty())
        return HRESULT_FILE_NOT_FOUND;
    QFile f(base + QStringLiteral(".xml"));
    if (!f.open(QIODevice::ReadOnly))
        return lastHresult() ? lastHresult() : HRESULT_FILE_NOT_FOUND;
    if (!parseTaskXml(f.read(MaxTaskXmlBytes + 1), definition))
        return SCHED_E_MALFORMEDXML;
    return 0;
}

uint32_t FileTaskService::taskXml(const QString &taskPath, QString &xml) const
{
    QDomDocument doc;
    const uint32_t hr = taskDefinition(taskPath, doc);
    if (hr == 0)
        xml = taskXmlText(doc);
    return hr;
}

uint32_t FileTaskService::taskStatus(const QString &taskPath, TaskStatus &status) const
{
    QDomDocument doc;
    const uint32_t hr = taskDefinition(taskPath, doc);
    if (hr != 0)
        return hr;
    const TaskRunSpec spec = taskRunSpec(doc);
    const TaskStateRecord state = readTaskState(taskFileBase(taskPath));
    status = TaskStatus();
    status.enabled = spec.enabled;
    status.lastRunTime = state.lastRunTime;
    status.lastResult = state.lastResult;
    status.pid = state.pid;
    if (status.pid)
        status.state = TaskStateRunning;
    else
        status.state = spec.enabled ? TaskStateReady : TaskStateDisabled;
    const QDateTime now = QDateTime::currentDateTime();
    status.nextRunTime = nextRunTime(spec, now);
    status.missedRuns = missedRuns(spec, now, state.lastFiring);
    return 0;
}

uint32_t FileTaskService::setTaskEnabled(const QString &taskPath, bool enabled)
{
    if (serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    {
        TaskStoreLock lock;
        QDomDocument doc;
        const uint32_t hr = taskDefinition(taskPath, doc);
        if (hr != 0)
            return hr;
        setElementBool(ensureChild(doc.documentElement(), QStringLiteral("Settings")), QStringLiteral("Enabled"), enabled);
        // A definition that reads may grow past the limit when written
        // back (a UTF-8 file is stored as UTF-16): refused, file untouched.
        QByteArray bytes;
        if (const uint32_t refused = storedDefinition(doc, bytes))
            return refused;
        if (!writeFileAtomic(taskFileBase(taskPath) + QStringLiteral(".xml"), bytes))
            return lastHresult() ? lastHresult() : E_ACCESSDENIED_;
    }
    syncTaskUnits();
    return 0;
}

uint32_t FileTaskService::runTask(const QString &taskPath)
{
    QDomDocument doc;
    uint32_t hr = taskDefinition(taskPath, doc);
    if (hr != 0)
        return hr;
    if (!taskRunSpec(doc).enabled)
        return SCHED_E_TASK_DISABLED;
    QString folder, name;
    splitTaskPath(taskPath, folder, name);
    const QString base = taskFileBase(taskPath);
    const QString canonical = folderPathOf(QFileInfo(base).absolutePath());
    const QString path = (canonical == QLatin1String("\\") ? QString() : canonical) + QLatin1Char('\\')
                         + QFileInfo(base).fileName();
    uint32_t error = 0;
    auto child = startProcess(taskRunnerProgram(), {path}, QDir::homePath(), error);
    if (!child)
        return hresultFromWin32(error);
    return 0;
}

uint32_t FileTaskService::stopTask(const QString &taskPath)
{
    if (serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    const QString base = taskFileBase(taskPath);
    if (base.isEmpty())
        return HRESULT_FILE_NOT_FOUND;
    const TaskStateRecord state = readTaskState(base);
    if (state.pid == 0)
        return 0;
    // The runner leads its own process group and ends its program's group
    // when told to stop.
    uint32_t error = signalProcessGroup(state.pid, SIGTERM);
    if (error != 0)
        error = signalProcess(state.pid, SIGTERM);
    // Gone in the meantime: there is nothing left to stop.
    return error == ERROR_INVALID_PARAMETER ? 0u : hresultFromWin32(error);
}

std::shared_ptr<TaskService> taskService()
{
    std::lock_guard<std::mutex> lock(serviceMutex());
    if (!currentService())
        currentService() = std::make_shared<FileTaskService>();
    return currentService();
}

void setTaskService(std::shared_ptr<TaskService> service)
{
    std::lock_guard<std::mutex> lock(serviceMutex());
    currentService() = std::move(service);
}

ScopedTaskService::ScopedTaskService(std::shared_ptr<TaskService> service) : m_previous(taskService())
{
    setTaskService(std::move(service));
}

ScopedTaskService::~ScopedTaskService()
{
    setTaskService(std::move(m_previous));
}

} // namespace platform
