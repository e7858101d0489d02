#include "platform/TaskUnits.h"

#include "platform/LogonType.h"
#include "platform/PlatformRoot.h"
#include "platform/Processes.h"
#include "platform/TaskStore.h"
#include "platform/TaskXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

#include <numeric>

namespace platform {

namespace {

const char *const DayAbbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

QString &lingerDirOverride()
{
    static QString dir;
    return dir;
}

QString timeOfDay(const QTime &t)
{
    return t.toString(QStringLiteral("hh:mm:ss"));
}

// The time part of an OnCalendar value: the start time, or with a
// repetition every minute gcd(interval, 60) from the start's minute.
QString calendarTime(const TaskTriggerSpec &t)
{
    // The time of day as written: a day whose clocks skip it is the
    // exception, not the rule.
    const QTime time = t.startClock.isValid() ? t.startClock : t.start.time();
    if (t.repetitionInterval == 0)
        return timeOfDay(time);
    const int minutes = static_cast<int>(t.repetitionInterval / 60);
    const int g = minutes > 0 ? std::gcd(minutes, 60) : 1;
    if (g == 60)  // once an hour
        return QStringLiteral("*:%1:%2").arg(time.minute(), 2, 10, QLatin1Char('0')).arg(time.second(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("*:%1/%2:%3")
        .arg(time.minute() % g, 2, 10, QLatin1Char('0'))
        .arg(g)
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString dayList(uint32_t days)
{
    QStringList names;
    for (int i = 1; i <= 7; ++i)  // Monday first, as systemd lists them
        if (days & (1u << (i % 7)))
            names << QString::fromLatin1(DayAbbrev[i % 7]);
    return names.join(QLatin1Char(','));
}

QString monthList(uint32_t months)
{
    if ((months & 0xFFF) == 0 || (months & 0xFFF) == 0xFFF)
        return QStringLiteral("*");
    QStringList list;
    for (int i = 0; i < 12; ++i)
        if (months & (1u << i))
            list << QString::asprintf("%02d", i + 1);
    return list.join(QLatin1Char(','));
}

bool writeIfDiffers(const QString &file, const QString &text, bool &written)
{
    written = false;
    const QByteArray bytes = text.toUtf8();
    QFile old(file);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return true;
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return false;
    written = true;
    return true;
}

// Runs or records one call of a system tool; false when it failed.
bool callTool(const QString &tool, const QStringList &args, TaskSyncReport &report)
{
    report.calls << tool + QLatin1Char(' ') + args.join(QLatin1Char(' '));
    if (actionsRecorded())
        return recordAction(tool, args.join(QLatin1Char(' ')));
    uint32_t error = 0;
    auto child = startProcess(tool, args, QString(), error);
    if (!child || child->wait(120 * 1000) != ChildProcess::WaitStatus::Ended)
        return false;
    uint32_t code = 0;
    return child->exitCode(code, error) && code == 0;
}

QString unitDescription(const QString &text)
{
    return QString(text).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

} // namespace

QString systemdEscapePath(const QString &path)
{
    // Like systemd-escape --path: outer and doubled "/" dropped, "/" becomes
    // "-", every byte but [A-Za-z0-9:_.] (and a leading ".") as \xNN.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("-");
    const QByteArray bytes = parts.join(QLatin1Char('/')).toUtf8();
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes.at(i));
        if (c == '/')
            out += QLatin1Char('-');
        else if ((c == '.' && i == 0) || !(std::isalnum(c) || c == ':' || c == '_' || c == '.') || c >= 0x80)
            out += QString::asprintf("\\x%02x", c);
        else
            out += QLatin1Char(static_cast<char>(c));
    }
    return out;
}

QString taskUnitBaseName(const QString &taskPath)
{
    QString p = taskPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral("karvel-task-") + systemdEscapePath(p);
}

QString systemdQuote(const QString &text)
{
    QString r;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            r += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            r += QStringLiteral("\\\"");
        else if (c == QLatin1Char('%'))
            r += QStringLiteral("%%");
        else if (c == QLatin1Char('$'))
            r += QStringLiteral("$$");
        else
            r += c;
    }
    return QLatin1Char('"') + r + QLatin1Char('"');
}

QStringList onCalendarValues(const TaskTriggerSpec &t)
{
    QStringList out;
    if (!t.enabled || !t.start.isValid())
        return out;
    const QString time = calendarTime(t);
    switch (t.kind) {
    case TriggerTime:
        if (t.repetitionInterval == 0)
            out << t.start.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timeOfDay(t.start.time());
        else
            out << QStringLiteral("*-*-* ") + time;
        break;
    case TriggerDaily:
        out << QStringLiteral("*-*-* ") + time;
        break;
    case TriggerWeekly:
        if (t.daysOfWeek & 0x7F)
            out << dayList(t.daysOfWeek) + QStringLiteral(" *-*-* ") + time;
        break;
    case TriggerMonthly: {
        const QString months = monthList(t.monthsOfYear);
        QStringList days;
        for (int i = 0; i < 31; ++i)
            if (t.daysOfMonth & (1u << i))
                days << QString::asprintf("%02d", i + 1);
        if (!days.isEmpty())
            out << QStringLiteral("*-") + months + QLatin1Char('-') + days.join(QLatin1Char(',')) + QLatin1Char(' ') + time;
        if (t.daysOfMonth & 0x80000000u)
            out << QStringLiteral("*-") + months + QStringLiteral("~01 ") + time;
        break;
    }
    case TriggerMonthlyDow: {
        if (!(t.daysOfWeek & 0x7F))
            break;
        const QString months = monthList(t.monthsOfYear);
        const QString days = dayList(t.daysOfWeek);
        for (int w = 0; w < 4; ++w)
            if (t.weeksOfMonth & (1u << w))
                out << days + QStringLiteral(" *-") + months
                           + QString::asprintf("-%02d..%02d ", w * 7 + 1, w * 7 + 7) + time;
        if (t.weeksOfMonth & 16u)
            out << days + QStringLiteral(" *-") + months + QStringLiteral("~07/1 ") + time;
        break;
    }
    default:
        break;
    }
    return out;
}

QList<TaskUnitFile> taskUnitFiles(const QString &taskPath, const TaskRunSpec &spec, const QString &runnerProgram,
                                  const QString &currentUser)
{
    QList<TaskUnitFile> files;
    if (!spec.enabled || !spec.hasExec)
        return files;
    QStringList calendars;
    uint32_t randomDelay = 0;
    uint32_t startupDelay = 0;
    bool onStartup = false;
    for (const TaskTriggerSpec &t : spec.triggers) {
        if (!t.enabled)
            continue;
        const QStringList c = onCalendarValues(t);
        if (!c.isEmpty()) {
            calendars << c;
            randomDelay = std::max(randomDelay, t.randomDelay);
        } else if (t.kind == TriggerLogon) {
            const QString user = t.userId.section(QLatin1Char('\\'), -1);
            if (!user.isEmpty() && user.compare(currentUser, Qt::CaseInsensitive) != 0)
                continue;  // another user's logon: no hook of ours
            const uint32_t delay = std::max<uint32_t>(t.delay, 1);
            startupDelay = onStartup ? std::min(startupDelay, delay) : delay;
            onStartup = true;
        }
    }
    calendars.removeDuplicates();
    if (calendars.isEmpty() && !onStartup)
        return files;
    const QString base = taskUnitBaseName(taskPath);
    const QString logon = runsWithoutLogon(spec.logonType) ? QStringLiteral("batch") : QStringLiteral("interactive");
    QString service;
    service += QStringLiteral("[Unit]\nDescription=Karvel scheduled task ") + unitDescription(taskPath) + QLatin1Char('\n');
    service += QStringLiteral("\n[Service]\nType=oneshot\n");
    service += QStringLiteral("Environment=KARVEL_LOGON_TYPE=") + logon + QLatin1Char('\n');
    service += QStringLiteral("ExecStart=") + systemdQuote(runnerProgram) + QStringLiteral(" --timer ")
               + systemdQuote(taskPath) + QLatin1Char('\n');
    QString timer;
    timer += QStringLiteral("[Unit]\nDescription=Timer of the Karvel scheduled task ") + unitDescription(taskPath)
             + QLatin1Char('\n');
    timer += QStringLiteral("\n[Timer]\n");
    for (const QString &c : calendars)
        timer += QStringLiteral("OnCalendar=") + c + QLatin1Char('\n');
    if (onStartup)
        timer += QStringLiteral("OnStartupSec=%1\n").arg(startupDelay);
    if (randomDelay > 0 && !calendars.isEmpty())
        timer += QStringLiteral("RandomizedDelaySec=%1\n").arg(randomDelay);
    if (spec.startWhenAvailable && !calendars.isEmpty())
        timer += QStringLiteral("Persistent=true\n");
    if (spec.wakeToRun)
        timer += QStringLiteral("WakeSystem=true\n");
    timer += QStringLiteral("\n[Install]\nWantedBy=timers.target\n");
    files << TaskUnitFile{base + QStringLiteral(".service"), service} << TaskUnitFile{base + QStringLiteral(".timer"), timer};
    return files;
}

QString userUnitDir()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user");
}

bool userManagerReachable()
{
    if (actionsRecorded())
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
}

void setLingerDirForTests(const QString &dir)
{
    lingerDirOverride() = dir;
}

uint32_t syncTaskUnits(TaskSyncReport *reportOut)
{
    TaskSyncReport report;
    const QString runner = taskRunnerProgram();
    const QString user = ownUserName();
    QMap<QString, QString> wanted;
    bool needsLinger = false;
    FileTaskService store;
    if (store.serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    for (const QString &path : allTaskPaths()) {
        QDomDocument doc;
        if (store.taskDefinition(path, doc) != 0)
            continue;
        const TaskRunSpec spec = taskRunSpec(doc);
        const QList<TaskUnitFile> files = taskUnitFiles(path, spec, runner, user);
        for (const TaskUnitFile &f : files)
            wanted.insert(f.name, f.text);
        if (!files.isEmpty() && runsWithoutLogon(spec.logonType))
            needsLinger = true;
    }
    const QString dir = userUnitDir();
    const QStringList existing = QDir(dir).entryList({QStringLiteral("karvel-task-*.service"),
                                                      QStringLiteral("karvel-task-*.timer")},
                                                     QDir::Files, QDir::Name);
    QStringList addedTimers, removedTimers;
    bool changed = false;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!QDir().mkpath(dir))
            return hresultFromWin32(5);
        bool written = false;
        if (!writeIfDiffers(dir + QLatin1Char('/') + it.key(), it.value(), written))
            return hresultFromWin32(5);
        if (written) {
            changed = true;
            report.written << it.key();
            if (it.key().endsWith(QLatin1String(".timer")) && !existing.contains(it.key()))
                addedTimers << it.key();
        }
    }
    for (const QString &name : existing) {
        if (wanted.contains(name))
            continue;
        if (name.endsWith(QLatin1String(".timer")))
            removedTimers << name;
        changed = true;
    }
    if (!changed) {
        if (reportOut)
            *reportOut = report;
        return 0;
    }
    report.managerReachable = userManagerReachable();
    uint32_t result = 0;
    if (needsLinger && !user.isEmpty()) {
        const QString lingerDir = lingerDirOverride().isEmpty() ? QStringLiteral("/var/lib/systemd/linger")
                                                                : lingerDirOverride();
        if (!QFileInfo::exists(lingerDir + QLatin1Char('/') + user)) {
            report.lingerUser = user;
            if (!callTool(QStringLiteral("loginctl"), {QStringLiteral("enable-linger"), user}, report))
                result = hresultFromWin32(1314);
        }
    }
    const bool call = report.managerReachable;
    // A timer is stopped while its unit file still exists.
    for (const QString &t : removedTimers)
        if (call)
            callTool(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("disable"),
                                                   QStringLiteral("--now"), t}, report);
    for (const QString &name : existing) {
        if (!wanted.contains(name) && QFile::remove(dir + QLatin1Char('/') + name))
            report.removed << name;
    }
    if (call) {
        callTool(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("daemon-reload")}, report);
        for (const QString &t : addedTimers)
            callTool(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("enable"),
                                                   QStringLiteral("--now"), t}, report);
    }
    if (reportOut)
        *reportOut = report;
    return result;
}

} // namespace platform
