#include "platform/TaskOccurrences.h"

#include "platform/TaskXml.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <vector>

namespace platform {

namespace {

const char *const DayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const MonthNames[12] = {"January", "February", "March", "April", "May", "June",
                                    "July", "August", "September", "October", "November", "December"};

uint32_t daysOfWeekBits(const QDomElement &e)
{
    uint32_t bits = 0;
    for (int i = 0; i < 7; ++i)
        if (!childElement(e, QString::fromLatin1(DayNames[i])).isNull())
            bits |= 1u << i;
    return bits;
}

uint32_t monthBits(const QDomElement &e)
{
    uint32_t bits = 0;
    for (int i = 0; i < 12; ++i)
        if (!childElement(e, QString::fromLatin1(MonthNames[i])).isNull())
            bits |= 1u << i;
    return bits;
}

// Qt numbers Monday 1 .. Sunday 7; the bits begin with Sunday.
int dayBit(const QDate &d)
{
    return d.dayOfWeek() % 7;
}

bool dayMatches(const TaskTriggerSpec &t, const QDate &d)
{
    const QDate first = t.start.date();
    switch (t.kind) {
    case TriggerTime:
        return d == first;
    case TriggerDaily: {
        const int n = t.daysInterval < 1 ? 1 : t.daysInterval;
        return first.daysTo(d) % n == 0;
    }
    case TriggerWeekly: {
        if (!(t.daysOfWeek & (1u << dayBit(d))))
            return false;
        const int n = t.weeksInterval < 1 ? 1 : t.weeksInterval;
        const QDate week0 = first.addDays(-dayBit(first));
        return (week0.daysTo(d) / 7) % n == 0;
    }
    case TriggerMonthly: {
        const uint32_t months = t.monthsOfYear & 0xFFF ? t.monthsOfYear : 0xFFF;
        if (!(months & (1u << (d.month() - 1))))
            return false;
        if (t.daysOfMonth & (1u << (d.day() - 1)))
            return true;
        return (t.daysOfMonth & 0x80000000u) && d.day() == d.daysInMonth();
    }
    case TriggerMonthlyDow: {
        const uint32_t months = t.monthsOfYear & 0xFFF ? t.monthsOfYear : 0xFFF;
        if (!(months & (1u << (d.month() - 1))) || !(t.daysOfWeek & (1u << dayBit(d))))
            return false;
        const int week = (d.day() - 1) / 7;
        if (week < 4 && (t.weeksOfMonth & (1u << week)))
            return true;
        return (t.weeksOfMonth & 16u) && d.day() + 7 > d.daysInMonth();
    }
    default:
        return false;
    }
}

bool isCalendar(int kind)
{
    return kind >= TriggerTime && kind <= TriggerMonthlyDow;
}

} // namespace

int logonTypeFromXml(const QString &text)
{
    static const char *const names[] = {"", "Password", "S4U", "InteractiveToken", "Group", "ServiceAccount",
                                        "InteractiveTokenOrPassword"};
    for (int i = 1; i < 7; ++i)
        if (text.trimmed().compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    return TaskLogonNone;
}

QString logonTypeToXml(int logonType)
{
    static const char *const names[] = {"", "Password", "S4U", "InteractiveToken", "Group", "ServiceAccount",
                                        "InteractiveTokenOrPassword"};
    return logonType >= 1 && logonType <= 6 ? QString::fromLatin1(names[logonType]) : QString();
}

int instancesPolicyFromXml(const QString &text)
{
    static const char *const names[] = {"Parallel", "Queue", "IgnoreNew", "StopExisting"};
    for (int i = 0; i < 4; ++i)
        if (text.trimmed().compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    return text.trimmed().isEmpty() ? InstancesIgnoreNew : InstancesParallel;
}

QString instancesPolicyToXml(int policy)
{
    static const char *const names[] = {"Parallel", "Queue", "IgnoreNew", "StopExisting"};
    return QString::fromLatin1(names[policy >= 0 && policy < 4 ? policy : 0]);
}

int triggerKindOf(const QDomElement &trigger)
{
    const QString n = trigger.tagName();
    if (n == QLatin1String("EventTrigger"))
        return TriggerEvent;
    if (n == QLatin1String("TimeTrigger"))
        return TriggerTime;
    if (n == QLatin1String("CalendarTrigger")) {
        if (!childElement(trigger, QStringLiteral("ScheduleByDay")).isNull())
            return TriggerDaily;
        if (!childElement(trigger, QStringLiteral("ScheduleByWeek")).isNull())
            return TriggerWeekly;
        if (!childElement(trigger, QStringLiteral("ScheduleByMonth")).isNull())
            return TriggerMonthly;
        if (!childElement(trigger, QStringLiteral("ScheduleByMonthDayOfWeek")).isNull())
            return TriggerMonthlyDow;
        return TriggerCustom;
    }
    if (n == QLatin1String("IdleTrigger"))
        return TriggerIdle;
    if (n == QLatin1String("RegistrationTrigger"))
        return TriggerRegistration;
    if (n == QLatin1String("BootTrigger"))
        return TriggerBoot;
    if (n == QLatin1String("LogonTrigger"))
        return TriggerLogon;
    if (n == QLatin1String("SessionStateChangeTrigger"))
        return TriggerSessionStateChange;
    return TriggerCustom;
}

TaskTriggerSpec triggerSpec(const QDomElement &e)
{
    TaskTriggerSpec t;
    t.kind = triggerKindOf(e);
    t.enabled = elementBool(e, QStringLiteral("Enabled"), true);
    const QDateTime start = parseXmlTime(childText(e, QStringLiteral("StartBoundary")));
    t.start = localClockTime(start);
    if (t.start.isValid())
        t.startClock = start.time();
    t.end = localClockTime(parseXmlTime(childText(e, QStringLiteral("EndBoundary"))));
    const QDomElement rep = childElement(e, QStringLiteral("Repetition"));
    t.repetitionInterval = parseDuration(childText(rep, QStringLiteral("Interval")));
    t.repetitionDuration = parseDuration(childText(rep, QStringLiteral("Duration")));
    t.stopAtDurationEnd = elementBool(rep, QStringLiteral("StopAtDurationEnd"), false);
    t.executionTimeLimit = parseDuration(childText(e, QStringLiteral("ExecutionTimeLimit")));
    t.randomDelay = parseDuration(childText(e, QStringLiteral("RandomDelay")));
    t.delay = parseDuration(childText(e, QStringLiteral("Delay")));
    t.userId = childText(e, QStringLiteral("UserId"));
    const QDomElement day = childElement(e, QStringLiteral("ScheduleByDay"));
    if (!day.isNull())
        t.daysInterval = childText(day, QStringLiteral("DaysInterval"), QStringLiteral("1")).toInt();
    const QDomElement week = childElement(e, QStringLiteral("ScheduleByWeek"));
    if (!week.isNull()) {
        t.weeksInterval = childText(week, QStringLiteral("WeeksInterval"), QStringLiteral("1")).toInt();
        t.daysOfWeek = daysOfWeekBits(childElement(week, QStringLiteral("DaysOfWeek")));
    }
    const QDomElement month = childElement(e, QStringLiteral("ScheduleByMonth"));
    if (!month.isNull()) {
        const QDomElement days = childElement(month, QStringLiteral("DaysOfMonth"));
        for (QDomElement d = days.firstChildElement(QStringLiteral("Day")); !d.isNull();
             d = d.nextSiblingElement(QStringLiteral("Day"))) {
            const QString v = d.text().trimmed();
            if (v.compare(QLatin1String("Last"), Qt::CaseInsensitive) == 0)
                t.daysOfMonth |= 0x80000000u;
            else if (v.toInt() >= 1 && v.toInt() <= 31)
                t.daysOfMonth |= 1u << (v.toInt() - 1);
        }
        t.monthsOfYear = monthBits(childElement(month, QStringLiteral("Months")));
    }
    const QDomElement mdow = childElement(e, QStringLiteral("ScheduleByMonthDayOfWeek"));
    if (!mdow.isNull()) {
        const QDomElement weeks = childElement(mdow, QStringLiteral("Weeks"));
        for (QDomElement w = weeks.firstChildElement(QStringLiteral("Week")); !w.isNull();
             w = w.nextSiblingElement(QStringLiteral("Week"))) {
            const QString v = w.text().trimmed();
            if (v.compare(QLatin1String("Last"), Qt::CaseInsensitive) == 0)
                t.weeksOfMonth |= 16u;
            else if (v.toInt() >= 1 && v.toInt() <= 4)
                t.weeksOfMonth |= 1u << (v.toInt() - 1);
        }
        t.daysOfWeek = daysOfWeekBits(childElement(mdow, QStringLiteral("DaysOfWeek")));
        t.monthsOfYear = monthBits(childElement(mdow, QStringLiteral("Months")));
    }
    return t;
}

TaskRunSpec taskRunSpec(const QDomDocument &doc)
{
    TaskRunSpec s;
    const QDomElement task = doc.documentElement();
    const QDomElement settings = childElement(task, QStringLiteral("Settings"));
    s.enabled = elementBool(settings, QStringLiteral("Enabled"), true);
    s.instancesPolicy = instancesPolicyFromXml(childText(settings, QStringLiteral("MultipleInstancesPolicy")));
    s.executionTimeLimit = parseDuration(childText(settings, QStringLiteral("ExecutionTimeLimit"), QStringLiteral("PT72H")));
    s.startWhenAvailable = elementBool(settings, QStringLiteral("StartWhenAvailable"), false);
    s.wakeToRun = elementBool(settings, QStringLiteral("WakeToRun"), false);
    s.disallowStartOnBatteries = elementBool(settings, QStringLiteral("DisallowStartIfOnBatteries"), true);
    s.stopOnBatteries = elementBool(settings, QStringLiteral("StopIfGoingOnBatteries"), true);
    s.runOnlyIfNetwork = elementBool(settings, QStringLiteral("RunOnlyIfNetworkAvailable"), false);
    s.registrationDate = parseXmlTime(childText(childElement(task, QStringLiteral("RegistrationInfo")), QStringLiteral("Date")));
    const QDomElement principal = childElement(childElement(task, QStringLiteral("Principals")), QStringLiteral("Principal"));
    s.logonType = logonTypeFromXml(childText(principal, QStringLiteral("LogonType")));
    s.userId = childText(principal, QStringLiteral("UserId"));
    const QDomElement triggers = childElement(task, QStringLiteral("Triggers"));
    for (QDomElement t = triggers.firstChildElement(); !t.isNull(); t = t.nextSiblingElement())
        s.triggers << triggerSpec(t);
    const QDomElement exec = childElement(childElement(task, QStringLiteral("Actions")), QStringLiteral("Exec"));
    if (!exec.isNull()) {
        s.hasExec = true;
        s.command = childText(exec, QStringLiteral("Command"));
        s.arguments = childText(exec, QStringLiteral("Arguments"));
        s.workingDirectory = childText(exec, QStringLiteral("WorkingDirectory"));
    }
    return s;
}

bool runsWithoutLogon(int logonType)
{
    return logonType == TaskLogonPassword || logonType == TaskLogonS4U;
}

namespace {

// The firings of a trigger in (from, to], in order, at most maxCount.
QList<TaskFiring> triggerFirings(const TaskTriggerSpec &t, const QDateTime &from, const QDateTime &to, int maxCount)
{
    QList<TaskFiring> out;
    if (!isCalendar(t.kind) || !t.start.isValid() || !to.isValid() || (from.isValid() && to <= from) || maxCount <= 0)
        return out;
    const QTime clock = t.startClock.isValid() ? t.startClock : t.start.time();
    const int64_t interval = t.repetitionInterval;
    // Without a duration a repetition runs until the next day's first run
    // (not at it); with one, up to and including its end.
    const int64_t span = interval == 0 ? 0 : t.repetitionDuration ? int64_t(t.repetitionDuration) : int64_t(86400);
    const int64_t lastOffset = interval == 0 ? 0 : t.repetitionDuration ? span : span - 1;
    const int64_t lowest = std::max(from.isValid() ? from.toSecsSinceEpoch() + 1 : INT64_MIN, t.start.toSecsSinceEpoch());
    const int64_t highest = std::min(to.toSecsSinceEpoch(), t.end.isValid() ? t.end.toSecsSinceEpoch() : INT64_MAX);
    if (lowest > highest)
        return out;
    // A repetition may reach into the following days: start that far back,
    // but at most about ten years before the end, so no window can stall.
    QDate day = t.start.date();
    const QDate reach = QDateTime::fromSecsSinceEpoch(lowest).date().addDays(-(span / 86400) - 2);
    if (reach > day)
        day = reach;
    const QDate last = QDateTime::fromSecsSinceEpoch(highest).date();
    if (day.daysTo(last) > 3700)
        day = last.addDays(-3700);
    std::vector<std::pair<int64_t, int64_t>> found;  // (firing, end of its duration or 0)
    const auto full = [&] { return found.size() >= static_cast<size_t>(maxCount); };
    for (; day <= last; day = day.addDays(1)) {
        if (!dayMatches(t, day))
            continue;
        const QDateTime baseTime = localClockTime(day, clock);
        if (!baseTime.isValid())
            continue;
        const int64_t base = baseTime.toSecsSinceEpoch();
        // Later days begin later still: nothing of theirs can come first.
        if (base > highest || (full() && base >= found.back().first))
            break;
        int64_t k = 0;
        if (lowest > base) {
            if (interval == 0)
                continue;
            k = (lowest - base + interval - 1) / interval;
        }
        const int64_t durationEnd = interval && t.repetitionDuration ? base + span : 0;
        for (; k * interval <= lastOffset; ++k) {
            const int64_t at = base + k * interval;
            if (at > highest || (full() && at >= found.back().first))
                break;
            const auto pos = std::lower_bound(found.begin(), found.end(), std::make_pair(at, int64_t(0)),
                                              [](const auto &a, const auto &b) { return a.first < b.first; });
            if (pos == found.end() || pos->first != at) {
                found.insert(pos, {at, durationEnd});
                if (found.size() > static_cast<size_t>(maxCount))
                    found.pop_back();
            }
            if (interval == 0)
                break;
        }
    }
    for (const auto &[at, end] : found) {
        TaskFiring f;
        f.at = QDateTime::fromSecsSinceEpoch(at);
        if (end)
            f.durationEnd = QDateTime::fromSecsSinceEpoch(end);
        out << f;
    }
    return out;
}

} // namespace

QList<QDateTime> triggerOccurrences(const TaskTriggerSpec &t, const QDateTime &from, const QDateTime &to, int maxCount)
{
    QList<QDateTime> out;
    for (const TaskFiring &f : triggerFirings(t, from, to, maxCount))
        out << f.at;
    return out;
}

QDateTime nextRunTime(const TaskRunSpec &spec, const QDateTime &now)
{
    QDateTime best;
    if (!spec.enabled)
        return best;
    const QDateTime horizon = now.addDays(4 * 366);
    for (const TaskTriggerSpec &t : spec.triggers) {
        if (!t.enabled)
            continue;
        const QList<QDateTime> next = triggerOccurrences(t, now, horizon, 1);
        if (!next.isEmpty() && (!best.isValid() || next.first() < best))
            best = next.first();
    }
    return best;
}

bool taskDue(const TaskRunSpec &spec, const QDateTime &now, const QDateTime &lastRun, const QDateTime &managerStart,
             QString *why, TaskFiring *firing)
{
    constexpr int Window = 10 * 60;
    for (qsizetype i = 0; i < spec.triggers.size(); ++i) {
        const TaskTriggerSpec &t = spec.triggers.at(i);
        if (!t.enabled)
            continue;
        if (isCalendar(t.kind)) {
            QDateTime from = now.addSecs(-(Window + 1 + static_cast<int64_t>(t.randomDelay)));
            if (spec.startWhenAvailable) {
                const QDateTime since = lastRun.isValid() ? lastRun : spec.registrationDate;
                if (since.isValid() && since < from)
                    from = since;
            }
            // An occurrence already served by the last run is not due again.
            if (lastRun.isValid() && lastRun > from)
                from = lastRun;
            const QList<TaskFiring> hits = triggerFirings(t, from, now, 1);
            if (!hits.isEmpty()) {
                if (why)
                    *why = QStringLiteral("due at ") + hits.first().at.toString(Qt::ISODate);
                if (firing) {
                    *firing = hits.first();
                    firing->trigger = static_cast<int>(i);
                }
                return true;
            }
        } else if (t.kind == TriggerLogon && managerStart.isValid()) {
            const int64_t since = managerStart.secsTo(now);
            if (since >= 0 && since <= Window + static_cast<int64_t>(t.delay)
                && (!lastRun.isValid() || lastRun < managerStart)) {
                if (why)
                    *why = QStringLiteral("due at logon");
                if (firing) {
                    *firing = TaskFiring();
                    firing->trigger = static_cast<int>(i);
                    firing->at = managerStart;
                }
                return true;
            }
        }
    }
    if (why)
        *why = QStringLiteral("no trigger is due");
    return false;
}

} // namespace platform
