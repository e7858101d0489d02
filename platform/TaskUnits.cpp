/*
 * Turns stored task definitions into systemd user timer and service units and desktop autostart
 * entries, then brings the files on disk in line with them. Unit texts are built first, purely
 * from a task's run specification: triggers become OnCalendar values or a logon entry, and the
 * task path becomes the escaped file name. syncTaskUnits then compares these texts with the files
 * present, writes what differs, removes what no task wants and tells systemd. The file names are
 * the link between runs: they depend on the task path alone, so a later sync finds a task's
 * earlier files again. While actions are recorded, tool calls are logged instead of run.
 */
#include "platform/TaskUnits.h"

#include "platform/ErrorCodes.h"
#include "platform/LogonType.h"
#include "platform/PlatformRoot.h"
#include "platform/Processes.h"
#include "platform/ShellLinks.h"
#include "platform/TaskStore.h"
#include "platform/TaskXml.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QThread>

#include <numeric>
#include <set>

namespace platform {

namespace {

// Indexed by the bit number in daysOfWeek: bit 0 is Sunday, bit 6 Saturday.
const char *const DayAbbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Empty means the system's linger directory; syncTaskUnits reads this at each call.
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
    // Without a repetition the value names a single time of day.
    if (t.repetitionInterval == 0)
        return timeOfDay(time);
    // The interval is in seconds. 900 s gives 15 minutes and g = 15; with a start at 08:20:00 the
    // result is "*:05/15:00", which hits 08:20, 08:35 and so on. An interval that does not divide
    // the hour matches more often than it asks for: 90 minutes gives g = 30. Below one minute g is
    // 1, since gcd(0, 60) would be 60 and mean hourly.
    const int minutes = static_cast<int>(t.repetitionInterval / 60);
    const int g = minutes > 0 ? std::gcd(minutes, 60) : 1;
    if (g == 60)  // once an hour
        return QStringLiteral("*:%1:%2").arg(time.minute(), 2, 10, QLatin1Char('0')).arg(time.second(), 2, 10, QLatin1Char('0'));
    // systemd counts "a/b" upwards from a, so the start minute is reduced modulo g; otherwise the
    // minutes before it would be missing from each hour.
    return QStringLiteral("*:%1/%2:%3")
        .arg(time.minute() % g, 2, 10, QLatin1Char('0'))
        .arg(g)
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

// i % 7 sends i = 7 to bit 0, which puts Sunday last: the mask 0x41 gives "Sat,Sun". An empty mask
// gives an empty text, which callers must rule out because systemd reads a missing weekday as
// every day.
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
    // A mask without months counts as every month, like a full one. Otherwise bit 0 is January:
    // 0x005 gives "01,03".
    if ((months & 0xFFF) == 0 || (months & 0xFFF) == 0xFFF)
        return QStringLiteral("*");
    QStringList list;
    for (int i = 0; i < 12; ++i)
        if (months & (1u << i))
            list << QString::asprintf("%02d", i + 1);
    return list.join(QLatin1Char(','));
}

// 0, or the HRESULT of the failed write.
uint32_t writeIfDiffers(const QString &file, const QString &text, bool &written)
{
    written = false;
    const QByteArray bytes = text.toUtf8();
    QFile old(file);
    // An unchanged file is left alone and not reported as written, so a sync that changes nothing
    // needs no systemd reload.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return 0;
    // The limit is in bytes, so the name is measured in UTF-8 and not in characters.
    if (QFileInfo(file).fileName().toUtf8().size() > 255)
        return hresultFromWin32(206);
    // Error 5 stands in when no error number is set; a 0 here would pass for success.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return hresultFromWin32(lastWinError() ? lastWinError() : 5);
    // QSaveFile writes to a temporary file and renames it in commit(), so a failed write leaves
    // the old unit whole.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        const uint32_t error = lastWinError();
        return hresultFromWin32(error ? error : 5);
    }
    written = true;
    return 0;
}

// Runs or records one call of a system tool; false when it failed.
bool callTool(const QString &tool, const QStringList &args, TaskSyncReport &report)
{
    // Noted before the call is made, so the report also shows calls that fail.
    report.calls << tool + QLatin1Char(' ') + args.join(QLatin1Char(' '));
    if (actionsRecorded())
        return recordAction(tool, args.join(QLatin1Char(' ')));
    uint32_t error = 0;
    auto child = startProcess(tool, args, QString(), error);
    // The wait is in milliseconds: a tool that has not ended after two minutes counts as failed.
    if (!child || child->wait(120 * 1000) != ChildProcess::WaitStatus::Ended)
        return false;
    uint32_t code = 0;
    return child->exitCode(code, error) && code == 0;
}

// A text shown in a unit's value: "%" doubled (specifiers), control
// characters and a backslash at the end as \xNN, so that no text ends a
// line or continues it on the next.
QString unitDescription(const QString &text)
{
    QString r;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%'))
            r += QStringLiteral("%%");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c == QLatin1Char('\\') && i + 1 == text.size()))
            r += QString::asprintf("\\x%02x", c.unicode());
        else
            r += c;
    }
    return r;
}

// The longest base name a unit may have: the file-name limit minus the
// longest suffix (".service", ".desktop").
constexpr qsizetype MaxUnitBaseBytes = 255 - 8;

} // namespace

// The path "/Sub/My Task" becomes "Sub-My\x20Task". A "-" inside a name is escaped as \x2d, so it
// cannot be confused with a separator. The result is pure ASCII, which lets taskUnitBaseName count
// characters as bytes.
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

// Short paths keep their readable escaped form. A longer one is cut and gets 16 hex digits of the
// SHA-256 of the whole path, so that two long paths with the same beginning still get different
// names.
QString taskUnitBaseName(const QString &taskPath)
{
    QString p = taskPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString prefix = QStringLiteral("karvel-task-");
    const QString escaped = systemdEscapePath(p);
    if (prefix.size() + escaped.size() <= MaxUnitBaseBytes)  // the escaped text is ASCII
        return prefix + escaped;
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(taskPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // This leaves 247 - 12 - 1 - 16 = 218 characters of escaped text. An escape starting at 216
    // would end at 219, so the cut moves back to 216; one starting at 214 ends at 217 and stays
    // whole.
    qsizetype keep = MaxUnitBaseBytes - prefix.size() - 1 - hash.size();
    // Never cut inside a \xNN escape.
    const qsizetype escape = escaped.lastIndexOf(QLatin1Char('\\'), keep - 1);
    if (escape >= 0 && escape + 4 > keep)
        keep = escape;
    return prefix + escaped.left(keep) + QLatin1Char('-') + hash;
}

// Quotes one word of an ExecStart line. Besides quotes and backslashes, "%" and "$" are doubled
// because systemd would expand them as specifiers and variables: the task path \Sub\50% becomes
// "\\Sub\\50%%".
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
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            r += QString::asprintf("\\x%02x", c.unicode());
        else
            r += c;
    }
    return QLatin1Char('"') + r + QLatin1Char('"');
}

// Each value becomes its own OnCalendar line, and the timer fires when any of them matches. The
// result is empty for a disabled trigger, one without a valid start and a kind that has no
// calendar form, such as a logon trigger.
QStringList onCalendarValues(const TaskTriggerSpec &t)
{
    QStringList out;
    if (!t.enabled || !t.start.isValid())
        return out;
    const QString time = calendarTime(t);
    switch (t.kind) {
    case TriggerTime:
        // A single run names its full date. With a repetition the date is dropped, and the value
        // matches the repeated minutes on every day.
        if (t.repetitionInterval == 0)
            out << t.start.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + timeOfDay(t.start.time());
        else
            out << QStringLiteral("*-*-* ") + time;
        break;
    case TriggerDaily:
        out << QStringLiteral("*-*-* ") + time;
        break;
    case TriggerWeekly:
        // Without this test an empty day mask would give a value without weekdays, which matches
        // every day.
        if (t.daysOfWeek & 0x7F)
            out << dayList(t.daysOfWeek) + QStringLiteral(" *-*-* ") + time;
        break;
    // Bits 0 to 30 are the days 1 to 31, and bit 31 is the last day of the month, which systemd
    // writes as "~01". The two notations need separate values: January and March, on the first and
    // last day at 09:00:00, give "*-01,03-01 09:00:00" and "*-01,03~01 09:00:00".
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
        // The n-th weekday of a month lies in its n-th block of seven days: w = 1 gives the days
        // 08..14, which hold exactly one Tuesday.
        for (int w = 0; w < 4; ++w)
            if (t.weeksOfMonth & (1u << w))
                out << days + QStringLiteral(" *-") + months
                           + QString::asprintf("-%02d..%02d ", w * 7 + 1, w * 7 + 7) + time;
        // Bit 4 is the last week. "~07/1" covers the last seven days of the month, whatever its
        // length, so each weekday occurs there once.
        if (t.weeksOfMonth & 16u)
            out << days + QStringLiteral(" *-") + months + QStringLiteral("~07/1 ") + time;
        break;
    }
    default:
        break;
    }
    return out;
}

// Several logon triggers share one autostart entry, so the shortest delay among those that fire is
// used. The return value tells whether any fires; a delay of 0 alone does not.
bool logonTriggerDelay(const TaskRunSpec &spec, const QString &currentUser, uint32_t &delay, const QDateTime &logonAt)
{
    bool found = false;
    delay = 0;
    for (const TaskTriggerSpec &t : spec.triggers) {
        // Another user's logon: no hook of ours.
        if (!t.userId.section(QLatin1Char('\\'), -1).isEmpty() && currentUser.isEmpty())
            continue;
        if (!logonTriggerFires(t, currentUser, logonAt))
            continue;
        // The first match sets the delay outright, because the initial 0 would win every
        // comparison. Delays of 30 and 10 seconds give 10.
        delay = found ? std::min(delay, t.delay) : t.delay;
        found = true;
    }
    return found;
}

// Reads the definition afresh, so a change made after the autostart entry was written still
// counts. False means the task is unreadable or no logon trigger fires. A set stop flag ends the
// wait early but still returns true, so the caller has to look at the flag itself.
bool waitLogonDelay(const QString &taskPath, const std::atomic<bool> *stop, const QDateTime &logonAt)
{
    FileTaskService store;
    QDomDocument doc;
    if (store.taskDefinition(taskPath, doc) != 0)
        return false;
    uint32_t delay = 0;
    if (!logonTriggerDelay(taskRunSpec(doc), ownUserName(), delay, logonAt))
        return false;
    QElapsedTimer waited;
    waited.start();
    // Counted from this call, not from logonAt. The delay is widened to 64 bits because a 32-bit
    // product would overflow above 4294967 seconds. Sleeping in short steps lets the stop flag
    // take effect within about 100 ms.
    while (waited.elapsed() < static_cast<qint64>(delay) * 1000 && !(stop && stop->load()))
        QThread::msleep(100);
    return true;
}

// Builds texts only and touches no file. A task can get a service with its timer, an autostart
// entry, both or nothing; an empty list makes syncTaskUnits treat the task's earlier files as
// stale.
QList<TaskUnitFile> taskUnitFiles(const QString &taskPath, const TaskRunSpec &spec, const QString &runnerProgram,
                                  const QString &currentUser)
{
    QList<TaskUnitFile> files;
    // A path the store never registers gets no units at all.
    if (!spec.enabled || !spec.hasExec || !validTaskPath(taskPath))
        return files;
    QStringList calendars;
    uint32_t randomDelay = 0;
    for (const TaskTriggerSpec &t : spec.triggers) {
        if (!t.enabled)
            continue;
        const QStringList c = onCalendarValues(t);
        if (!c.isEmpty()) {
            calendars << c;
            // One timer serves all calendar triggers and has a single random delay, so the largest
            // one applies to them all.
            randomDelay = std::max(randomDelay, t.randomDelay);
        }
    }
    calendars.removeDuplicates();
    uint32_t logonDelay = 0;
    const bool onLogon = logonTriggerDelay(spec, currentUser, logonDelay);
    const QString base = taskUnitBaseName(taskPath);
    // A shortened name does not show its task: the unit says it.
    const QString full = QStringLiteral("karvel-task-")
                         + systemdEscapePath(QString(taskPath).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // systemd ignores keys that start with "X-", so the line can carry the task path without
    // affecting the unit.
    const QString mapping =
        base != full ? QStringLiteral("X-Karvel-Task=") + unitDescription(taskPath) + QLatin1Char('\n') : QString();
    if (!calendars.isEmpty()) {
        const QString logon = runsWithoutLogon(spec.logonType) ? QStringLiteral("batch") : QStringLiteral("interactive");
        QString service;
        service += QStringLiteral("[Unit]\nDescription=Karvel scheduled task ") + unitDescription(taskPath) + QLatin1Char('\n');
        service += mapping;
        service += QStringLiteral("\n[Service]\nType=oneshot\n");
        service += QStringLiteral("Environment=KARVEL_LOGON_TYPE=") + logon + QLatin1Char('\n');
        // The service has no [Install] section: the timer of the same base name starts it, which
        // is systemd's default pairing. The runner gets the task path and not the task's command,
        // so editing the command does not change this unit.
        service += QStringLiteral("ExecStart=") + systemdQuote(runnerProgram) + QStringLiteral(" --timer ")
                   + systemdQuote(taskPath) + QLatin1Char('\n');
        QString timer;
        timer += QStringLiteral("[Unit]\nDescription=Timer of the Karvel scheduled task ") + unitDescription(taskPath)
                 + QLatin1Char('\n');
        timer += mapping;
        timer += QStringLiteral("\n[Timer]\n");
        for (const QString &c : calendars)
            timer += QStringLiteral("OnCalendar=") + c + QLatin1Char('\n');
        // systemd's default accuracy of a minute would start every run up
        // to 59 s late (and cut short or skip the last run of a window
        // that stops its runs): a second is what the scheduler promises.
        timer += QStringLiteral("AccuracySec=1s\n");
        if (randomDelay > 0)
            timer += QStringLiteral("RandomizedDelaySec=%1\n").arg(randomDelay);
        // systemd remembers the last firing of a persistent timer and makes up a missed one when
        // the timer is next activated.
        if (spec.startWhenAvailable)
            timer += QStringLiteral("Persistent=true\n");
        if (spec.wakeToRun)
            timer += QStringLiteral("WakeSystem=true\n");
        // "systemctl enable" needs this section to hook the timer into timers.target.
        timer += QStringLiteral("\n[Install]\nWantedBy=timers.target\n");
        files << TaskUnitFile{base + QStringLiteral(".service"), service}
              << TaskUnitFile{base + QStringLiteral(".timer"), timer};
    }
    if (onLogon) {
        // The desktop starts it at each logon; the runner waits the delay.
        ShellLink link;
        link.target = runnerProgram;
        link.arguments = joinArguments({QStringLiteral("--logon"), taskPath});
        link.description = QStringLiteral("Runs the Karvel scheduled task ") + taskPath + QStringLiteral(" at logon");
        QString entry = QString::fromUtf8(desktopEntryText(QStringLiteral("Karvel scheduled task ") + taskPath, link));
        entry += QStringLiteral("NoDisplay=true\n");
        files << TaskUnitFile{base + QStringLiteral(".desktop"), entry};
    }
    return files;
}

namespace {

QString configHome()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config;
}

// The suffix decides both the directory a file goes to and whether systemd has to hear of a change
// to it.
bool isAutostartEntry(const QString &name)
{
    return name.endsWith(QLatin1String(".desktop"));
}

} // namespace

QString userUnitDir()
{
    return configHome() + QStringLiteral("/systemd/user");
}

QString userAutostartDir()
{
    return configHome() + QStringLiteral("/autostart");
}

// Looks only for the manager's socket in the runtime directory and does not connect. While actions
// are recorded it counts as reachable, so that the systemctl calls get recorded too.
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

// Works in a fixed order: take stock of the files, write each task's units, work out what is
// stale, then enable lingering, stop removed timers, delete files, reload and start new timers.
// One failing task does not stop the others. The result is the first entry of the failed tasks,
// else a linger error, else 0. When the service is stopped, reportOut is left untouched.
uint32_t syncTaskUnits(TaskSyncReport *reportOut)
{
    TaskSyncReport report;
    const QString runner = taskRunnerProgram();
    const QString user = ownUserName();
    FileTaskService store;
    if (store.serviceState() != ServiceRunning)
        return SCHED_E_SERVICE_NOT_RUNNING;
    const QString dir = userUnitDir();
    const QString autostart = userAutostartDir();
    const auto fileOf = [&](const QString &name) {
        return (isAutostartEntry(name) ? autostart : dir) + QLatin1Char('/') + name;
    };
    // Taken before anything is written, since the later steps use this list to tell new files from
    // old ones. The name patterns keep the user's other units out of reach.
    const QStringList existingUnits = QDir(dir).entryList({QStringLiteral("karvel-task-*.service"),
                                                           QStringLiteral("karvel-task-*.timer")},
                                                          QDir::Files, QDir::Name);
    const QStringList existingEntries =
        QDir(autostart).entryList({QStringLiteral("karvel-task-*.desktop")}, QDir::Files, QDir::Name);
    const QStringList existing = existingUnits + existingEntries;

    // What each task asks for. A task that cannot be read keeps whatever
    // units it has: they are neither written nor removed.
    QMap<QString, QString> wanted;
    // Files no readable task asks for at the moment but which must survive the stale check below.
    std::set<QString> kept;
    bool needsLinger = false;
    for (const QString &path : allTaskPaths()) {
        QDomDocument doc;
        const uint32_t hr = store.taskDefinition(path, doc);
        if (hr != 0) {
            report.failed.insert(path, hr);
            const QString base = taskUnitBaseName(path);
            // The dot ends the base name: without it the task \A would also claim the files of
            // \A\B, whose base continues with "-B".
            for (const QString &n : existing)
                if (n.startsWith(base + QLatin1Char('.')))
                    kept.insert(n);
            continue;
        }
        const TaskRunSpec spec = taskRunSpec(doc);
        const QList<TaskUnitFile> files = taskUnitFiles(path, spec, runner, user);
        // One task's files are written together or the task fails: a unit
        // that cannot be written must not leave its task half-set.
        uint32_t failure = 0;
        QStringList written;
        for (const TaskUnitFile &f : files) {
            bool w = false;
            failure = writeIfDiffers(fileOf(f.name), f.text, w);
            if (failure)
                break;
            if (w)
                written << f.name;
        }
        if (failure) {
            report.failed.insert(path, failure);
            for (const TaskUnitFile &f : files) {
                // What this run wrote for it goes again; older files stay.
                if (written.contains(f.name) && !existing.contains(f.name))
                    QFile::remove(fileOf(f.name));
                else if (existing.contains(f.name))
                    kept.insert(f.name);
            }
            continue;
        }
        for (const TaskUnitFile &f : files)
            wanted.insert(f.name, f.text);
        report.written << written;
        // Such a task has to run with nobody logged on, and the user's systemd manager stays up
        // then only when lingering is enabled.
        if (!files.isEmpty() && runsWithoutLogon(spec.logonType))
            needsLinger = true;
    }

    QStringList addedTimers, removedTimers;
    bool unitsChanged = false;
    for (const QString &name : std::as_const(report.written)) {
        if (!isAutostartEntry(name))
            unitsChanged = true;
        // Only a timer that was not there before needs enabling; a rewritten one is picked up by
        // the reload.
        if (name.endsWith(QLatin1String(".timer")) && !existing.contains(name))
            addedTimers << name;
    }
    QStringList stale;
    for (const QString &name : existing) {
        // What remains belongs to a task that was deleted or disabled, or that no longer has the
        // matching kind of trigger.
        if (wanted.contains(name) || kept.count(name))
            continue;
        stale << name;
        if (name.endsWith(QLatin1String(".timer")))
            removedTimers << name;
        if (!isAutostartEntry(name))
            unitsChanged = true;
    }
    uint32_t result = report.failed.isEmpty() ? 0u : report.failed.first();
    // With no file to change, the sync ends before any system tool is called; lingering is not
    // looked at either.
    if (report.written.isEmpty() && stale.isEmpty()) {
        if (reportOut)
            *reportOut = report;
        return result;
    }
    report.managerReachable = userManagerReachable();
    if (needsLinger && !user.isEmpty()) {
        const QString lingerDir = lingerDirOverride().isEmpty() ? QStringLiteral("/var/lib/systemd/linger")
                                                                : lingerDirOverride();
        // systemd marks a lingering user by a file of that name, so loginctl is called only while
        // the file is missing.
        if (!QFileInfo::exists(lingerDir + QLatin1Char('/') + user)) {
            report.lingerUser = user;
            if (!callTool(QStringLiteral("loginctl"), {QStringLiteral("enable-linger"), user}, report)) {
                report.lingerError = hresultFromWin32(1314);
                // A task's own failure takes precedence; the linger error is still in the report.
                if (result == 0)
                    result = report.lingerError;
            }
        }
    }
    // Autostart entries are read by the desktop and not by systemd, so a change to them alone
    // needs no systemctl call.
    const bool call = report.managerReachable && unitsChanged;
    // A timer is stopped while its unit file still exists.
    for (const QString &t : removedTimers)
        if (call)
            callTool(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("disable"),
                                                   QStringLiteral("--now"), t}, report);
    for (const QString &name : stale)
        if (QFile::remove(fileOf(name)))
            report.removed << name;
    if (call) {
        // The reload comes after all writes and removals and before enabling, so that systemd
        // knows the new units when it is asked to start them.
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
