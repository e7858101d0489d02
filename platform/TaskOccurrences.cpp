/*
 * Turns a task definition's XML into plain specs and works out from them when calendar triggers
 * fire and whether a run is due. triggerSpec and taskRunSpec do the reading, and the date
 * arithmetic then works on the specs alone. TriggerDays narrows a search to a range of days and
 * describes one day's repetitions as an arithmetic progression; the listing, last-firing and
 * counting routines each walk that range in their own way. nextRunTime, missedRuns and taskDue
 * build on those three. missedRuns and taskDue measure lateness by the same window, so both agree
 * on which firings are still on time. The only state that lasts between calls is a step counter
 * per thread.
 */
#include "platform/TaskOccurrences.h"

#include "platform/TaskXml.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

namespace platform {

namespace {

// The position in each table is the bit number in daysOfWeek and monthsOfYear, so the order must
// stay as it is: dayMatches tests the same bits against dates.
const char *const DayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const MonthNames[12] = {"January", "February", "March", "April", "May", "June",
                                    "July", "August", "September", "October", "November", "December"};

// The presence of a day's child element sets its bit; its text is not looked at. Monday and Friday
// give 2 + 32 = 34. With no day set the result is 0, and dayMatches then accepts no date, unlike
// an empty month mask, which stands for every month.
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

// Judges the date alone; the clock time and the bounds of the search belong to TriggerDays. The
// interval arithmetic expects d on or after the start date, which holds because TriggerDays never
// begins its range earlier.
bool dayMatches(const TaskTriggerSpec &t, const QDate &d)
{
    const QDate first = t.start.date();
    switch (t.kind) {
    case TriggerTime:
        return d == first;
    case TriggerDaily: {
        // An interval below 1, as a zero from unreadable text would be, counts as 1; otherwise the
        // remainder below would divide by zero.
        const int n = t.daysInterval < 1 ? 1 : t.daysInterval;
        return first.daysTo(d) % n == 0;
    }
    case TriggerWeekly: {
        if (!(t.daysOfWeek & (1u << dayBit(d))))
            return false;
        const int n = t.weeksInterval < 1 ? 1 : t.weeksInterval;
        // Weeks are counted from the Sunday on or before the start, not from the start day itself.
        // With a start on Wednesday 3 January 2024 and an interval of 2, week0 is 31 December:
        // Tuesday the 9th is 9 days on, 9 / 7 = 1, no match; Tuesday the 16th gives 16 / 7 = 2, a
        // match.
        const QDate week0 = first.addDays(-dayBit(first));
        return (week0.daysTo(d) / 7) % n == 0;
    }
    case TriggerMonthly: {
        // No month bit set means every month.
        const uint32_t months = t.monthsOfYear & 0xFFF ? t.monthsOfYear : 0xFFF;
        if (!(months & (1u << (d.month() - 1))))
            return false;
        if (t.daysOfMonth & (1u << (d.day() - 1)))
            return true;
        // d.day() - 1 is at most 30, so the test above never touches bit 31, which marks the last
        // day. In a 30-day month that bit matches the 30th, where a trigger for day 31 alone stays
        // silent.
        return (t.daysOfMonth & 0x80000000u) && d.day() == d.daysInMonth();
    }
    case TriggerMonthlyDow: {
        const uint32_t months = t.monthsOfYear & 0xFFF ? t.monthsOfYear : 0xFFF;
        if (!(months & (1u << (d.month() - 1))) || !(t.daysOfWeek & (1u << dayBit(d))))
            return false;
        // The nth time a weekday occurs in the month, from 0: day 15 gives 14 / 7 = 2, the third.
        // Days 29 to 31 give 4 and must not be tested here, because bit 4 means the last week
        // rather than a fifth one.
        const int week = (d.day() - 1) / 7;
        if (week < 4 && (t.weeksOfMonth & (1u << week)))
            return true;
        // A weekday is the month's last when a week later falls outside the month: of 30 days, the
        // 24th gives 31 > 30 and matches, the 23rd gives 30 and does not. The last occurrence may
        // also be the fourth, so either bit can select it.
        return (t.weeksOfMonth & 16u) && d.day() + 7 > d.daysInMonth();
    }
    default:
        return false;
    }
}

bool isCalendar(int kind)
{
    // Relies on the five calendar kinds having the adjacent numbers 1 to 5.
    return kind >= TriggerTime && kind <= TriggerMonthlyDow;
}

} // namespace

int logonTypeFromXml(const QString &text)
{
    static const char *const names[] = {"", "Password", "S4U", "InteractiveToken", "Group", "ServiceAccount",
                                        "InteractiveTokenOrPassword"};
    // The table index is the TaskLogonType value. The search starts at 1, so blank text matches no
    // entry and ends as TaskLogonNone, as unknown names do.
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
    // Missing text and unknown text differ: without a policy new instances are ignored, while an
    // unrecognised name allows parallel ones.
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
    // A calendar trigger gets its kind from the schedule element it holds. The first one found in
    // this order decides, and one without a known schedule becomes TriggerCustom, which never
    // yields a time.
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
    // The clock time is taken from the boundary before localClockTime adjusts it. If the start
    // falls on a skipped hour, t.start moves but startClock keeps the written time, so the
    // following days still fire at that time.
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
    // Text that is not a number becomes 0 through toInt; dayMatches treats that as an interval of
    // 1. The weeks interval below works the same way.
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
        // Day n sets bit n - 1, so 31 uses bit 30 and bit 31 stays free for "Last". Numbers
        // outside 1 to 31 and other text are skipped; the range check also keeps the shift within
        // the 32 bits.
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
        // Weeks 1 to 4 use bits 0 to 3 and "Last" uses bit 4, the layout dayMatches expects.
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
    // A task that names no limit gets 72 hours, the same as the default in TaskRunSpec. The
    // battery settings below likewise default to true when absent, the other conditions to false.
    s.executionTimeLimit = parseDuration(childText(settings, QStringLiteral("ExecutionTimeLimit"), QStringLiteral("PT72H")));
    s.startWhenAvailable = elementBool(settings, QStringLiteral("StartWhenAvailable"), false);
    s.wakeToRun = elementBool(settings, QStringLiteral("WakeToRun"), false);
    s.disallowStartOnBatteries = elementBool(settings, QStringLiteral("DisallowStartIfOnBatteries"), true);
    s.stopOnBatteries = elementBool(settings, QStringLiteral("StopIfGoingOnBatteries"), true);
    s.runOnlyIfNetwork = elementBool(settings, QStringLiteral("RunOnlyIfNetworkAvailable"), false);
    // Stands in for the last served instant while a task has never run, so that missedRuns and
    // taskDue do not count firings from before it was registered.
    s.registrationDate = parseXmlTime(childText(childElement(task, QStringLiteral("RegistrationInfo")), QStringLiteral("Date")));
    const QDomElement principal = childElement(childElement(task, QStringLiteral("Principals")), QStringLiteral("Principal"));
    s.logonType = logonTypeFromXml(childText(principal, QStringLiteral("LogonType")));
    s.userId = childText(principal, QStringLiteral("UserId"));
    const QDomElement triggers = childElement(task, QStringLiteral("Triggers"));
    // Every child element is kept, unknown ones as TriggerCustom, so that an index in this list is
    // also the position of the element under Triggers. TaskFiring::trigger carries that index.
    for (QDomElement t = triggers.firstChildElement(); !t.isNull(); t = t.nextSiblingElement())
        s.triggers << triggerSpec(t);
    // Only the first Exec action is read. Without one hasExec stays false and the command fields
    // stay empty.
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

// Counts days examined and repetitions listed; it only grows, so a caller measures work as the
// difference of two readings in the same thread.
thread_local int64_t workSteps = 0;

// The firings of one trigger, day by day: each matching day's first run and
// its repetitions form the progression base + k * interval, k from kFirst
// to kLast, clipped to the bounds of the search and the trigger.
struct DayFirings
{
    int64_t base = 0;
    int64_t kFirst = 0;
    int64_t kLast = -1;        // below kFirst: none that day
    int64_t durationEnd = 0;   // end of the repetition's duration, 0 without one
};

// The days a search has to look at and, through on(), each day's firings. The constructor returns
// early when nothing can fire, leaving m_valid false and the dates unset, so callers check valid()
// before they walk from first() to last().
class TriggerDays
{
public:
    TriggerDays(const TaskTriggerSpec &t, const QDateTime &from, const QDateTime &to) : m_t(t)
    {
        // An invalid from means no lower bound other than the trigger's start, but the end of the
        // search must be known. An empty or reversed range is left invalid.
        if (!isCalendar(t.kind) || !t.start.isValid() || !to.isValid() || (from.isValid() && to <= from))
            return;
        m_clock = t.startClock.isValid() ? t.startClock : t.start.time();
        m_interval = t.repetitionInterval;
        // A repetition fires inside its duration, not at its end; without
        // a duration it runs until the next day's first run (not at it).
        m_span = m_interval == 0 ? 0 : t.repetitionDuration ? int64_t(t.repetitionDuration) : int64_t(86400);
        // The last second on which a repetition may still fire. With an interval of 3600 and a
        // duration of 7200 it is 7199, and 7199 / 3600 = 1, so the day fires at +0 and +1 hour but
        // not at +2 hours, where the duration ends.
        m_lastOffset = m_interval == 0 ? 0 : m_span - 1;
        // Both bounds are inclusive from here on. The search leaves out from itself, hence the
        // added second, while a firing exactly at the trigger's start or end counts.
        m_lowest = std::max(from.isValid() ? from.toSecsSinceEpoch() + 1 : INT64_MIN, t.start.toSecsSinceEpoch());
        m_highest = std::min(to.toSecsSinceEpoch(), t.end.isValid() ? t.end.toSecsSinceEpoch() : INT64_MAX);
        if (m_lowest > m_highest)
            return;
        // A repetition may reach into the following days: start that far
        // back, but at most about ten years before the end, so no window can
        // stall.
        m_first = t.start.date();
        // The division drops part of a day, and a late first run crosses a further midnight. A
        // 30-hour repetition from 23:00 ends at 05:00 two days later; 108000 / 86400 = 1, so the
        // search begins three days back and still finds it.
        const QDate reach = QDateTime::fromSecsSinceEpoch(m_lowest).date().addDays(-(m_span / 86400) - 2);
        if (reach > m_first)
            m_first = reach;
        m_last = QDateTime::fromSecsSinceEpoch(m_highest).date();
        if (m_first.daysTo(m_last) > 3700)
            m_first = m_last.addDays(-3700);
        m_valid = m_first <= m_last;
    }

    bool valid() const { return m_valid; }
    QDate first() const { return m_first; }
    QDate last() const { return m_last; }
    int64_t interval() const { return m_interval; }
    int64_t lastOffset() const { return m_lastOffset; }
    int64_t highest() const { return m_highest; }

    // The firings of day within the bounds; false when the trigger does not
    // fire that day at all.
    bool on(const QDate &day, DayFirings &out) const
    {
        ++workSteps;
        if (!dayMatches(m_t, day))
            return false;
        // Each day's first run is placed by local clock time, not by adding 86400 seconds, so it
        // keeps its hour when the clocks change.
        const QDateTime baseTime = localClockTime(day, m_clock);
        if (!baseTime.isValid())
            return false;
        out = DayFirings();
        out.base = baseTime.toSecsSinceEpoch();
        out.durationEnd = m_interval && m_t.repetitionDuration ? out.base + m_span : 0;
        // The day matches but begins after the range. The default kLast of -1 leaves it empty, and
        // base tells the forward walks that they can stop.
        if (out.base > m_highest)
            return true;
        if (m_lowest > out.base) {
            // A single run before the lower bound has nothing left to give, so the progression
            // stays empty.
            if (m_interval == 0)
                return true;
            // Rounds up to the first repetition at or after the lower bound. If that lies 4000
            // seconds after base and the interval is 3600, (4000 + 3599) / 3600 = 2, the firing at
            // 7200 seconds.
            out.kFirst = (m_lowest - out.base + m_interval - 1) / m_interval;
        }
        // Whichever ends first, the repetition or the range, sets the last index. It can fall
        // below kFirst when no repetition lands inside the bounds, so callers must compare the
        // two.
        out.kLast = m_interval == 0 ? 0 : std::min(m_lastOffset / m_interval, (m_highest - out.base) / m_interval);
        return true;
    }

private:
    // Held by reference: the trigger must outlive this object, as it does in the functions here
    // that build one on their stack.
    const TaskTriggerSpec &m_t;
    QTime m_clock;
    int64_t m_interval = 0, m_span = 0, m_lastOffset = 0, m_lowest = 0, m_highest = 0;
    QDate m_first, m_last;
    bool m_valid = false;
};

// The firings of a trigger in (from, to], in order, at most maxCount.
QList<TaskFiring> triggerFirings(const TaskTriggerSpec &t, const QDateTime &from, const QDateTime &to, int maxCount)
{
    QList<TaskFiring> out;
    const TriggerDays days(t, from, to);
    if (!days.valid() || maxCount <= 0)
        return out;
    // Kept sorted by time, without duplicates and never longer than maxCount once an insertion is
    // done. Repetitions longer than a day overlap the next day's, so firings do not simply arrive
    // in order.
    std::vector<std::pair<int64_t, int64_t>> found;  // (firing, end of its duration or 0)
    const auto full = [&] { return found.size() >= static_cast<size_t>(maxCount); };
    const int64_t interval = days.interval();
    for (QDate day = days.first(); day <= days.last(); day = day.addDays(1)) {
        DayFirings d;
        if (!days.on(day, d))
            continue;
        // Later days begin later still: nothing of theirs can come first.
        if (d.base > days.highest() || (full() && d.base >= found.back().first))
            break;
        for (int64_t k = d.kFirst; k <= d.kLast; ++k) {
            ++workSteps;
            const int64_t at = d.base + k * interval;
            // Times only grow with k, so once the list is full and this one is not earlier than
            // its last entry, the rest of the day cannot enter either.
            if (full() && at >= found.back().first)
                break;
            // Only the times are compared. When two days fire at the same instant, the entry
            // already there stays, with the duration end of the earlier day.
            const auto pos = std::lower_bound(found.begin(), found.end(), std::make_pair(at, int64_t(0)),
                                              [](const auto &a, const auto &b) { return a.first < b.first; });
            if (pos == found.end() || pos->first != at) {
                found.insert(pos, {at, d.durationEnd});
                // An earlier firing pushed in; the latest one drops out to keep the earliest
                // maxCount.
                if (found.size() > static_cast<size_t>(maxCount))
                    found.pop_back();
            }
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

int64_t occurrenceWorkSteps()
{
    return workSteps;
}

QList<QDateTime> triggerOccurrences(const TaskTriggerSpec &t, const QDateTime &from, const QDateTime &to, int maxCount)
{
    QList<QDateTime> out;
    for (const TaskFiring &f : triggerFirings(t, from, to, maxCount))
        out << f.at;
    return out;
}

// Walks the days backwards and looks only at each day's last firing within the bounds, so the
// number of repetitions does not affect the cost.
TaskFiring lastTriggerFiring(const TaskTriggerSpec &t, const QDateTime &from, const QDateTime &to)
{
    TaskFiring best;
    const TriggerDays days(t, from, to);
    if (!days.valid())
        return best;
    int64_t bestAt = 0, bestEnd = 0;
    bool found = false;
    for (QDate day = days.last(); day >= days.first(); day = day.addDays(-1)) {
        DayFirings d;
        if (!days.on(day, d))
            continue;
        // Earlier days begin earlier: once a day's whole repetition lies
        // before the best firing, none of theirs can come later.
        if (found && d.base + days.lastOffset() < bestAt)
            break;
        // Nothing of this day lies within the bounds, but an earlier day's longer stretch may
        // still reach in, so the walk goes on.
        if (d.kFirst > d.kLast)
            continue;
        const int64_t at = d.base + d.kLast * days.interval();
        // On a tie the window that ends later wins. taskDue derives the stop time from this end,
        // so the choice decides how long a run may last.
        if (!found || at > bestAt || (at == bestAt && d.durationEnd > bestEnd)) {
            bestAt = at;
            bestEnd = d.durationEnd;
            found = true;
        }
    }
    if (found) {
        best.at = QDateTime::fromSecsSinceEpoch(bestAt);
        if (bestEnd)
            best.durationEnd = QDateTime::fromSecsSinceEpoch(bestEnd);
    }
    return best;
}

int64_t countTriggerFirings(const TaskTriggerSpec &t, const QDateTime &from, const QDateTime &to)
{
    const TriggerDays days(t, from, to);
    if (!days.valid())
        return 0;
    const int64_t interval = days.interval();
    int64_t count = 0;
    int64_t lastBase = INT64_MIN;
    // Two days' repetitions can only meet on the same grid (the same
    // remainder of their first run by the interval); on one grid the days'
    // stretches begin in order, so each adds what lies past the last one.
    std::map<int64_t, int64_t> lastOnGrid;  // remainder -> last grid index counted
    for (QDate day = days.first(); day <= days.last(); day = day.addDays(1)) {
        DayFirings d;
        if (!days.on(day, d))
            continue;
        // First runs come in order, so no later day can fall within the range either.
        if (d.base > days.highest())
            break;
        if (d.kFirst > d.kLast)
            continue;
        // Without a repetition a day has one firing at most; two days whose first runs land on the
        // same instant count once.
        if (interval == 0) {
            if (d.base != lastBase)
                ++count;
            lastBase = d.base;
            continue;
        }
        // The remainder is brought to 0 or above even for times before 1970, which makes base -
        // rest an exact multiple of the interval. Base 90000 with interval 3600 has remainder 0
        // and grid index 25.
        const int64_t rest = ((d.base % interval) + interval) % interval;
        const int64_t first = (d.base - rest) / interval + d.kFirst;
        const int64_t last = (d.base - rest) / interval + d.kLast;
        const auto it = lastOnGrid.find(rest);
        // Takes only what lies past the last index counted on this grid. With hourly repetitions
        // over 48 hours, base 90000 covers 25 to 72, that is 48 firings; the next day, base
        // 176400, covers 49 to 96 and adds 73 to 96, another 24.
        const int64_t from0 = it == lastOnGrid.end() ? first : std::max(first, it->second + 1);
        if (last >= from0)
            count += last - from0 + 1;
        if (it == lastOnGrid.end())
            lastOnGrid.emplace(rest, last);
        else
            it->second = std::max(it->second, last);
    }
    return count;
}

QDateTime nextRunTime(const TaskRunSpec &spec, const QDateTime &now)
{
    QDateTime best;
    if (!spec.enabled)
        return best;
    // 1464 days ahead, enough for a trigger that fires only on 29 February in the ordinary
    // four-year cycle of 1461 days.
    const QDateTime horizon = now.addDays(4 * 366);
    for (const TaskTriggerSpec &t : spec.triggers) {
        if (!t.enabled)
            continue;
        // One firing is enough: the routine returns the earliest first. Triggers without calendar
        // times give an empty list and drop out here.
        const QList<QDateTime> next = triggerOccurrences(t, now, horizon, 1);
        if (!next.isEmpty() && (!best.isValid() || next.first() < best))
            best = next.first();
    }
    return best;
}

namespace {

// A firing counts as on time within this many seconds (plus the trigger's
// random delay): a timer that systemd starts late still serves it.
constexpr int64_t DueWindow = 10 * 60;

// A run that would be left no more than this before its window's stop is
// not started: it could do nothing but be ended.
constexpr int64_t ShortestRunMs = 1000;

QString timeText(const QDateTime &t)
{
    return t.toString(Qt::ISODate);
}

} // namespace

int missedRuns(const TaskRunSpec &spec, const QDateTime &now, const QDateTime &lastServed)
{
    if (!spec.enabled || !spec.startWhenAvailable)
        return 0;
    // When neither instant is valid the count has no lower bound of its own and begins at each
    // trigger's start, within the ten-year limit of TriggerDays.
    const QDateTime since = lastServed.isValid() ? lastServed : spec.registrationDate;
    int64_t count = 0;
    for (const TaskTriggerSpec &t : spec.triggers) {
        if (!t.enabled || !isCalendar(t.kind))
            continue;
        // Missed once its timer can no longer serve it on time (as taskDue
        // judges a firing on time).
        const QDateTime until = now.addSecs(-(DueWindow + 1 + static_cast<int64_t>(t.randomDelay)));
        // With no random delay, until is 601 seconds before now: a firing 600 seconds old can
        // still be served and is not counted, one 601 seconds old is. Triggers are added up
        // separately, so two that fire at the same instant count as two.
        count += countTriggerFirings(t, since, until);
    }
    return static_cast<int>(std::min<int64_t>(count, INT_MAX));
}

bool firingStartsAt(const TaskRunSpec &spec, TaskFiring &firing, const QDateTime &now, QString *why)
{
    // Compared in milliseconds: with 1000 left the run is refused or made up, with 1001 it starts
    // normally.
    if (!firing.stopAt.isValid() || now.msecsTo(firing.stopAt) > ShortestRunMs)
        return true;
    if (spec.startWhenAvailable) {
        // Its window has closed: a missed start made up, which no stop of
        // that window ends.
        firing.stopAt = QDateTime();
        firing.catchUp = true;
        return true;
    }
    if (why)
        *why = QStringLiteral("the repetition of the run due at %1 ended at %2").arg(timeText(firing.at), timeText(firing.stopAt));
    return false;
}

bool logonTriggerFires(const TaskTriggerSpec &t, const QString &user, const QDateTime &logonAt)
{
    if (!t.enabled || t.kind != TriggerLogon)
        return false;
    const QString own = t.userId.section(QLatin1Char('\\'), -1);
    if (!user.isEmpty() && !own.isEmpty() && own.compare(user, Qt::CaseInsensitive) != 0)
        return false;  // another user's logon
    // Both boundaries are inclusive. An invalid logonAt skips this test, which taskDue uses to
    // find out whether the user name was the reason for a refusal.
    if (logonAt.isValid() && ((t.start.isValid() && logonAt < t.start) || (t.end.isValid() && logonAt > t.end)))
        return false;
    return true;
}

bool taskDue(const TaskRunSpec &spec, const QDateTime &now, const QDateTime &lastServed, const QDateTime &managerStart,
             QString *why, TaskFiring *firing, const QString &logonUser)
{
    // Every return goes through here, so why and firing are always overwritten when given. If
    // nothing was due, firing gets an empty TaskFiring whose trigger is -1.
    const auto answer = [&](bool due, const QString &text, const TaskFiring &f) {
        if (why)
            *why = text;
        if (firing)
            *firing = f;
        return due;
    };
    if (managerStart.isValid()) {
        // A logon: its triggers alone, each once per logon.
        QString refusedWhy;
        TaskFiring refused;
        for (qsizetype i = 0; i < spec.triggers.size(); ++i) {
            const TaskTriggerSpec &t = spec.triggers.at(i);
            if (t.kind != TriggerLogon)
                continue;
            if (!logonTriggerFires(t, logonUser, managerStart)) {
                // A logon trigger that this logon does not fire: why not.
                if (refused.trigger < 0) {
                    refused.trigger = static_cast<int>(i);
                    refused.at = managerStart;
                    // The reasons are tested in the order in which logonTriggerFires refuses. The
                    // call with an invalid time leaves the boundaries out, so a failure there can
                    // only be the user; what remains is a logon before the start or after the end.
                    if (!t.enabled)
                        refusedWhy = QStringLiteral("the logon trigger is disabled");
                    else if (!logonTriggerFires(t, logonUser, QDateTime()))
                        refusedWhy = QStringLiteral("the logon trigger is for the logon of %1").arg(t.userId);
                    else if (t.start.isValid() && managerStart < t.start)
                        refusedWhy = QStringLiteral("the logon trigger starts at %1").arg(timeText(t.start));
                    else
                        refusedWhy = QStringLiteral("the logon trigger ended at %1").arg(timeText(t.end));
                }
                continue;
            }
            // Negative when the logon lies after now, which is not due. With a delay of 900
            // seconds the trigger stays due until 1500 seconds after the logon. A run served at or
            // after the logon uses it up.
            const int64_t since = managerStart.secsTo(now);
            if (since >= 0 && since <= DueWindow + static_cast<int64_t>(t.delay)
                && (!lastServed.isValid() || lastServed < managerStart)) {
                TaskFiring f;
                f.trigger = static_cast<int>(i);
                f.at = managerStart;
                return answer(true, QStringLiteral("due at logon"), f);
            }
        }
        if (refused.trigger >= 0)
            return answer(false, refusedWhy, refused);
        return answer(false, QStringLiteral("no trigger is due"), TaskFiring());
    }

    TaskFiring refused;
    QString refusedWhy;
    for (qsizetype i = 0; i < spec.triggers.size(); ++i) {
        const TaskTriggerSpec &t = spec.triggers.at(i);
        if (!t.enabled || !isCalendar(t.kind))
            continue;
        // Served on time: fired within the window (after the last run).
        const QDateTime onTime = now.addSecs(-(DueWindow + 1 + static_cast<int64_t>(t.randomDelay)));
        // The lower bound is exclusive: at 12:00:00 without a random delay it is 11:49:59, so a
        // firing at 11:50:00 is still on time.
        QDateTime from = onTime;
        if (spec.startWhenAvailable) {
            const QDateTime since = lastServed.isValid() ? lastServed : spec.registrationDate;
            if (since.isValid() && since < from)
                from = since;
        }
        // An occurrence already served is not due again.
        const QDateTime window = from;
        if (lastServed.isValid() && lastServed > from)
            from = lastServed;
        TaskFiring f = lastTriggerFiring(t, from, now);
        if (!f.at.isValid()) {
            // Its own run served the latest firing: nothing to say. One
            // that a later instant covers (a Run asked for after it, or
            // the start of a run recorded before the firings served were
            // kept) is not run again, but the timer that came for it says
            // why.
            TaskFiring covered = from > window ? lastTriggerFiring(t, window, from) : TaskFiring();
            // Strictly earlier than lastServed: a firing equal to it was served by its own run and
            // needs no explanation. Only the first refusal is kept, and a later trigger that is
            // due still overrides it.
            if (covered.at.isValid() && covered.at < lastServed && refused.trigger < 0) {
                covered.trigger = static_cast<int>(i);
                refused = covered;
                refusedWhy = QStringLiteral("the run due at %1 counts as served by the run of %2")
                                 .arg(timeText(covered.at), timeText(lastServed));
            }
            continue;
        }
        f.trigger = static_cast<int>(i);
        // A firing at or before the on-time bound can only have been found because
        // StartWhenAvailable widened the search.
        f.catchUp = f.at <= onTime;
        if (t.stopAtDurationEnd && f.durationEnd.isValid()) {
            f.stopAt = f.durationEnd;
            QString closed;
            // May clear stopAt and set catchUp on f, so it has to run before the answer text below
            // chooses between "missed at" and "due at".
            if (!firingStartsAt(spec, f, now, &closed)) {
                if (refused.trigger < 0) {
                    refused = f;
                    refused.stopAt = QDateTime();  // no run, so no stop
                    refusedWhy = closed;
                }
                continue;
            }
        }
        // The first due trigger in definition order is the answer; later ones are not examined.
        return answer(true, (f.catchUp ? QStringLiteral("missed at ") : QStringLiteral("due at ")) + timeText(f.at), f);
    }
    if (refused.trigger >= 0)
        return answer(false, refusedWhy, refused);
    return answer(false, QStringLiteral("no trigger is due"), TaskFiring());
}

} // namespace platform
