/*
 * Implements the trigger and action wrappers and the two lists that own them. A list creates an
 * element in the task's document, or is given one, and attaches a wrapper, which notes the type;
 * later getters and setters check that type and work on the element's children. Days, weeks and
 * months travel as bit sets and are stored as named or numbered child elements. For most values, 0
 * or an empty value removes the child element instead of storing an empty one. TriggerString and
 * TriggerTypeAsString turn the result into translated text.
 */
#include "schedule/WinTaskDef.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/FormatSettings.h"
#include "platform/TaskOccurrences.h"
#include "platform/TaskXml.h"

#include <QStringList>

using platform::childElement;
using platform::childText;
using platform::ensureChild;
using platform::setChildText;

namespace {

// The index is the bit number in the day set, so Sunday has to stay first; the months below work
// the same way from January as bit 0.
const char *const DayElements[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const MonthElements[12] = {"January", "February", "March", "April", "May", "June",
                                       "July", "August", "September", "October", "November", "December"};

// Makes the children of list match bits: a set bit adds its element if it is missing, a clear bit
// removes it. With the day names, 34 (bits 1 and 5) leaves Monday and Friday. The list is passed
// by value, but a QDomElement is a handle, so the document itself changes.
void setNamedBits(QDomElement list, const char *const *names, int count, uint32_t bits)
{
    for (int i = 0; i < count; ++i) {
        const QString n = QString::fromLatin1(names[i]);
        if (bits & (1u << i))
            ensureChild(list, n);
        else
            platform::removeChildren(list, n);
    }
}

// The element of a trigger type, and its schedule child for calendar types.
QString elementOf(TWinTaskTriggerType t)
{
    switch (t) {
    case ttEvent: return QStringLiteral("EventTrigger");
    case ttTime: return QStringLiteral("TimeTrigger");
    // Four types share this element; only the schedule child named by scheduleOf tells them apart.
    case ttDaily: case ttWeekly: case ttMonthly: case ttMonthlyDow: return QStringLiteral("CalendarTrigger");
    case ttIdle: return QStringLiteral("IdleTrigger");
    case ttRegistration: return QStringLiteral("RegistrationTrigger");
    case ttBoot: return QStringLiteral("BootTrigger");
    case ttLogon: return QStringLiteral("LogonTrigger");
    case ttSessionStateChange: return QStringLiteral("SessionStateChangeTrigger");
    case ttCustom: break;
    }
    return QStringLiteral("CustomTrigger");
}

QString scheduleOf(TWinTaskTriggerType t)
{
    switch (t) {
    case ttDaily: return QStringLiteral("ScheduleByDay");
    case ttWeekly: return QStringLiteral("ScheduleByWeek");
    case ttMonthly: return QStringLiteral("ScheduleByMonth");
    case ttMonthlyDow: return QStringLiteral("ScheduleByMonthDayOfWeek");
    // Empty for types without a schedule child, which New takes as the sign to create none.
    default: return QString();
    }
}

// Maps the service's trigger number to the enumeration. Numbers 0 to 9 have the same order in both
// and are cast.
TWinTaskTriggerType typeOfServiceNumber(int n)
{
    if (n >= 0 && n <= 9)
        return static_cast<TWinTaskTriggerType>(n);
    // A cast would be wrong here: the value 11 of the enumeration is ttCustom, while the service's
    // 11 is the session state change. Number 10 and anything else unknown end as ttCustom.
    if (n == 11)
        return ttSessionStateChange;
    return ttCustom;
}

// "every day", "every 3 hours", ... for a number of seconds.
QString intervalWords(uint32_t s)
{
    // The largest unit that fits is used alone and the rest is dropped: 172800 gives "every 2
    // days", 7200 "every 2 hours", and 5400 is shown as "every hour".
    if (s >= 86400) {
        const uint32_t d = s / 86400;
        return d == 1 ? _("every day") : TryFormat(_("every %u days"), {d});
    }
    const uint32_t h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    if (h > 0)
        return h == 1 ? _("every hour") : TryFormat(_("every %u hours"), {h});
    if (m > 0)
        return m == 1 ? _("every minute") : TryFormat(_("every %u minutes"), {m});
    return r == 1 ? _("every second") : TryFormat(_("every %u seconds"), {r});
}

// Joins the names of the set bits, lowest bit first: 5 gives the names for 0 and 2. The name
// function is called with indexes below count only, and count may not exceed 32, the width of the
// set.
QString joinBits(uint32_t bits, int count, const std::function<QString(int)> &name)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        if (bits & (1u << i))
            parts << name(i);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// ---- trigger

void TWinTaskTrigger::SetTaskTrigger(const QDomElement &Value)
{
    // The element has to be set first, because TriggerType reads it. The type is then kept for the
    // checks in is() and the choice of the schedule child.
    pTrigger = Value;
    FTriggerType = TriggerType();
    bool zone = false;
    platform::parseXmlTime(childText(pTrigger, QStringLiteral("StartBoundary")), &zone);
    // Remembers the form of the start boundary, so that a trigger stored with a zone offset is
    // written back with one, and one without stays without. The end boundary follows the same
    // flag.
    FTimeZone = zone;
}

// Needs an attached element. The user is written for logon triggers only, as SetLogonUserId
// ignores the other types, so this can be called for any trigger.
void TWinTaskTrigger::SetToDefault(const QString &AUserId)
{
    SetStartTime(QDateTime::currentDateTime());
    SetLogonUserId(AUserId);
}

TWinTaskTriggerType TWinTaskTrigger::TriggerType() const
{
    return typeOfServiceNumber(platform::triggerKindOf(pTrigger));
}

QString TWinTaskTrigger::TriggerTypeAsString() const
{
    switch (TriggerType()) {
    case ttEvent: return _("On an event");
    case ttTime: return _("One time");
    case ttDaily: return _("Daily");
    case ttWeekly: return _("Weekly");
    case ttMonthly: case ttMonthlyDow: return _("Monthly");
    case ttIdle: return _("On idle");
    case ttRegistration: return _("On task creation/modification");
    case ttBoot: return _("At startup");
    case ttLogon: return _("At log on");
    case ttSessionStateChange: return _("On session state change");
    case ttCustom: break;
    }
    return _("Custom trigger");
}

bool TWinTaskTrigger::is(std::initializer_list<TWinTaskTriggerType> types) const
{
    for (TWinTaskTriggerType t : types)
        if (FTriggerType == t)
            return true;
    return false;
}

QDomElement TWinTaskTrigger::schedule() const
{
    // Only looks the child up; ensureSchedule also creates it. Callers check the type first, since
    // a type without a schedule has an empty name here.
    return childElement(pTrigger, scheduleOf(FTriggerType));
}

QDomElement TWinTaskTrigger::ensureSchedule()
{
    return ensureChild(pTrigger, scheduleOf(FTriggerType));
}

// A trigger without an Enabled element counts as enabled.
bool TWinTaskTrigger::Enabled() const { return platform::elementBool(pTrigger, QStringLiteral("Enabled"), true); }
void TWinTaskTrigger::SetEnabled(bool Value) { platform::setElementBool(pTrigger, QStringLiteral("Enabled"), Value); }
QString TWinTaskTrigger::Id() const { return pTrigger.attribute(QStringLiteral("id")); }
void TWinTaskTrigger::SetId(const QString &Value) { pTrigger.setAttribute(QStringLiteral("id"), Value); }

QDateTime TWinTaskTrigger::StartTime() const
{
    // Calls the platform parser directly, not XmlTimeToDateTime, so an impossible date in a stored
    // definition does not raise EConvertError here.
    return platform::parseXmlTime(childText(pTrigger, QStringLiteral("StartBoundary")));
}

void TWinTaskTrigger::SetStartTime(const QDateTime &Value)
{
    const QString t = DateTimeToXmlTime(Value, FTimeZone);
    // The text is empty for an invalid date-time or one before 31 December 1899; this is how a
    // caller removes the boundary.
    if (t.isEmpty())
        platform::removeChildren(pTrigger, QStringLiteral("StartBoundary"));
    else
        setChildText(pTrigger, QStringLiteral("StartBoundary"), t);
}

QDateTime TWinTaskTrigger::EndTime() const
{
    return platform::parseXmlTime(childText(pTrigger, QStringLiteral("EndBoundary")));
}

void TWinTaskTrigger::SetEndTime(const QDateTime &Value)
{
    const QString t = DateTimeToXmlTime(Value, FTimeZone);
    if (t.isEmpty())
        platform::removeChildren(pTrigger, QStringLiteral("EndBoundary"));
    else
        setChildText(pTrigger, QStringLiteral("EndBoundary"), t);
}

uint32_t TWinTaskTrigger::ExecutionTimeLimit() const
{
    return DurationToSeconds(childText(pTrigger, QStringLiteral("ExecutionTimeLimit")));
}

void TWinTaskTrigger::SetExecutionTimeLimit(uint32_t Seconds)
{
    // The duration text of 0 is empty, so the element is removed instead; the getter then reads 0
    // again.
    if (Seconds == 0)
        platform::removeChildren(pTrigger, QStringLiteral("ExecutionTimeLimit"));
    else
        setChildText(pTrigger, QStringLiteral("ExecutionTimeLimit"), SecondsToDuration(Seconds));
}

uint32_t TWinTaskTrigger::Interval() const
{
    return DurationToSeconds(childText(childElement(pTrigger, QStringLiteral("Repetition")), QStringLiteral("Interval")));
}

void TWinTaskTrigger::SetInterval(uint32_t Seconds)
{
    // Created even when it is about to be removed, so that removeChild below is sure to get a real
    // child of the trigger.
    QDomElement rep = ensureChild(pTrigger, QStringLiteral("Repetition"));
    if (Seconds == 0) {
        // No interval, no repetition.
        pTrigger.removeChild(rep);
        return;
    }
    setChildText(rep, QStringLiteral("Interval"), SecondsToDuration(Seconds));
}

uint32_t TWinTaskTrigger::Duration() const
{
    return DurationToSeconds(childText(childElement(pTrigger, QStringLiteral("Repetition")), QStringLiteral("Duration")));
}

void TWinTaskTrigger::SetDuration(uint32_t Seconds)
{
    QDomElement rep = childElement(pTrigger, QStringLiteral("Repetition"));
    // Clearing a duration that is not there must not leave an empty Repetition element behind,
    // which ensureChild below would create.
    if (rep.isNull() && Seconds == 0)
        return;
    rep = ensureChild(pTrigger, QStringLiteral("Repetition"));
    if (Seconds == 0)
        platform::removeChildren(rep, QStringLiteral("Duration"));
    else
        setChildText(rep, QStringLiteral("Duration"), SecondsToDuration(Seconds));
}

bool TWinTaskTrigger::StopAtDurationEnd() const
{
    return platform::elementBool(childElement(pTrigger, QStringLiteral("Repetition")), QStringLiteral("StopAtDurationEnd"), false);
}

void TWinTaskTrigger::SetStopAtDurationEnd(bool Value)
{
    platform::setElementBool(ensureChild(pTrigger, QStringLiteral("Repetition")), QStringLiteral("StopAtDurationEnd"), Value);
}

uint16_t TWinTaskTrigger::DaysInterval() const
{
    if (!is({ttDaily}))
        return 0;
    // A missing element reads as "1", every day.
    return static_cast<uint16_t>(childText(schedule(), QStringLiteral("DaysInterval"), QStringLiteral("1")).toUInt());
}

void TWinTaskTrigger::SetDaysInterval(uint16_t Value)
{
    if (is({ttDaily}) && Value > 0)
        setChildText(ensureSchedule(), QStringLiteral("DaysInterval"), QString::number(Value));
}

int TWinTaskTrigger::WeeksInterval() const
{
    if (!is({ttWeekly}))
        return 0;
    return childText(schedule(), QStringLiteral("WeeksInterval"), QStringLiteral("1")).toInt();
}

void TWinTaskTrigger::SetWeeksInterval(int Value)
{
    if (is({ttWeekly}) && Value > 0)
        setChildText(ensureSchedule(), QStringLiteral("WeeksInterval"), QString::number(Value));
}

uint32_t TWinTaskTrigger::DaysOfWeek() const
{
    if (!is({ttWeekly, ttMonthlyDow}))
        return 0;
    return platform::triggerSpec(pTrigger).daysOfWeek;
}

void TWinTaskTrigger::SetDaysOfWeek(uint32_t Value)
{
    // 127 has the seven day bits set. 0 is refused, so the days can be replaced but not emptied
    // through this setter. Monthly triggers by day of week keep their days in the same child
    // element of their own schedule.
    if (is({ttWeekly, ttMonthlyDow}) && Value >= 1 && Value <= 127)
        setNamedBits(ensureChild(ensureSchedule(), QStringLiteral("DaysOfWeek")), DayElements, 7, Value);
}

uint32_t TWinTaskTrigger::WeeksOfMonth() const
{
    if (!is({ttMonthlyDow}))
        return 0;
    // The set comes from the parsed trigger, with the last week as bit 4, the form SetWeeksOfMonth
    // takes.
    return platform::triggerSpec(pTrigger).weeksOfMonth;
}

void TWinTaskTrigger::SetWeeksOfMonth(uint32_t Value)
{
    if (!is({ttMonthlyDow}) || Value < 1 || Value > 31)
        return;
    // Bit 4 is the last week: written, it sets that flag (and clears it
    // when missing), so a value read back is written back the same.
    QDomElement weeks = ensureChild(ensureSchedule(), QStringLiteral("Weeks"));
    // The weeks all have the same element name and differ in their text, so setNamedBits cannot
    // serve: the old ones are removed and the list is written anew. 17 gives a Week "1" and a Week
    // "Last".
    platform::removeChildren(weeks, QStringLiteral("Week"));
    for (int i = 0; i < 4; ++i) {
        if (Value & (1u << i)) {
            QDomElement w = weeks.ownerDocument().createElement(QStringLiteral("Week"));
            w.appendChild(weeks.ownerDocument().createTextNode(QString::number(i + 1)));
            weeks.appendChild(w);
        }
    }
    if (Value & 16u) {
        QDomElement w = weeks.ownerDocument().createElement(QStringLiteral("Week"));
        w.appendChild(weeks.ownerDocument().createTextNode(QStringLiteral("Last")));
        weeks.appendChild(w);
    }
}

bool TWinTaskTrigger::RunOnLastWeekOfMonth() const
{
    return (WeeksOfMonth() & 16u) != 0;
}

void TWinTaskTrigger::SetRunOnLastWeekOfMonth(bool Value)
{
    if (!is({ttMonthlyDow}))
        return;
    // Keeps the four numbered weeks and replaces bit 4 alone: 17 with false becomes 1, 1 with true
    // becomes 17.
    const uint32_t weeks = (WeeksOfMonth() & 15u) | (Value ? 16u : 0u);
    // SetWeeksOfMonth ignores 0, so taking away the only week left has to remove the elements
    // here; otherwise "Last" would remain.
    if (weeks == 0) {
        platform::removeChildren(ensureChild(ensureSchedule(), QStringLiteral("Weeks")), QStringLiteral("Week"));
        return;
    }
    SetWeeksOfMonth(weeks);
}

uint32_t TWinTaskTrigger::DaysOfMonth() const
{
    if (!is({ttMonthly}))
        return 0;
    return platform::triggerSpec(pTrigger).daysOfMonth;
}

void TWinTaskTrigger::SetDaysOfMonth(uint32_t Value)
{
    // 0 is ignored, as an empty set of days is not written; SetRunOnLastDayOfMonth removes the
    // days itself for that reason.
    if (!is({ttMonthly}) || Value == 0)
        return;
    QDomElement days = ensureChild(ensureSchedule(), QStringLiteral("DaysOfMonth"));
    platform::removeChildren(days, QStringLiteral("Day"));
    QDomDocument doc = days.ownerDocument();
    // Goes over all 32 bits: bit 0 is written as "1", bit 30 as "31" and bit 31 as "Last".
    // 0x80000001 gives a Day "1" and a Day "Last". The constant 1u has to be unsigned for the
    // shift by 31.
    for (int i = 0; i < 32; ++i) {
        if (!(Value & (1u << i)))
            continue;
        QDomElement d = doc.createElement(QStringLiteral("Day"));
        d.appendChild(doc.createTextNode(i == 31 ? QStringLiteral("Last") : QString::number(i + 1)));
        days.appendChild(d);
    }
}

bool TWinTaskTrigger::RunOnLastDayOfMonth() const
{
    return (DaysOfMonth() & 0x80000000u) != 0;
}

void TWinTaskTrigger::SetRunOnLastDayOfMonth(bool Value)
{
    if (!is({ttMonthly}))
        return;
    // Bits 0 to 30 are the numbered days and are kept; only bit 31 is replaced. With nothing left,
    // the Day elements are removed directly.
    const uint32_t days = (DaysOfMonth() & 0x7FFFFFFFu) | (Value ? 0x80000000u : 0u);
    if (days == 0)
        platform::removeChildren(ensureChild(ensureSchedule(), QStringLiteral("DaysOfMonth")), QStringLiteral("Day"));
    else
        SetDaysOfMonth(days);
}

uint32_t TWinTaskTrigger::MonthsOfYear() const
{
    if (!is({ttMonthly, ttMonthlyDow}))
        return 0;
    return platform::triggerSpec(pTrigger).monthsOfYear;
}

void TWinTaskTrigger::SetMonthsOfYear(uint32_t Value)
{
    // 4095 has the twelve month bits set; March and December, for example, are 4 + 2048 = 2052. 0
    // is ignored.
    if (is({ttMonthly, ttMonthlyDow}) && Value >= 1 && Value <= 4095)
        setNamedBits(ensureChild(ensureSchedule(), QStringLiteral("Months")), MonthElements, 12, Value);
}

uint32_t TWinTaskTrigger::RandomDelay() const
{
    // The random delay is kept for the time and calendar types; the fixed Delay below is kept for
    // event, boot and logon triggers. No type takes both.
    if (!is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow}))
        return 0;
    return DurationToSeconds(childText(pTrigger, QStringLiteral("RandomDelay")));
}

void TWinTaskTrigger::SetRandomDelay(uint32_t Seconds)
{
    if (!is({ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow}))
        return;
    if (Seconds == 0)
        platform::removeChildren(pTrigger, QStringLiteral("RandomDelay"));
    else
        setChildText(pTrigger, QStringLiteral("RandomDelay"), SecondsToDuration(Seconds));
}

uint32_t TWinTaskTrigger::Delay() const
{
    if (!is({ttEvent, ttBoot, ttLogon}))
        return 0;
    return DurationToSeconds(childText(pTrigger, QStringLiteral("Delay")));
}

void TWinTaskTrigger::SetDelay(uint32_t Seconds)
{
    if (!is({ttEvent, ttBoot, ttLogon}))
        return;
    if (Seconds == 0)
        platform::removeChildren(pTrigger, QStringLiteral("Delay"));
    else
        setChildText(pTrigger, QStringLiteral("Delay"), SecondsToDuration(Seconds));
}

QString TWinTaskTrigger::LogonUserId() const
{
    return is({ttLogon}) ? childText(pTrigger, QStringLiteral("UserId")) : QString();
}

void TWinTaskTrigger::SetLogonUserId(const QString &Value)
{
    if (!is({ttLogon}))
        return;
    // Without a UserId the trigger stands for any user, as TriggerString words it.
    if (Value.isEmpty())
        platform::removeChildren(pTrigger, QStringLiteral("UserId"));
    else
        setChildText(pTrigger, QStringLiteral("UserId"), Value);
}

QString TWinTaskTrigger::Subscription() const
{
    return is({ttEvent}) ? childText(pTrigger, QStringLiteral("Subscription")) : QString();
}

void TWinTaskTrigger::SetSubscription(const QString &Value)
{
    if (is({ttEvent}))
        setChildText(pTrigger, QStringLiteral("Subscription"), Value);
}

// Describes the trigger in one translated sentence. The switch reads the kind from the element
// again, while the getters it calls check the type kept by SetTaskTrigger, so the two agree only
// for a wrapper that was attached and whose element has kept its kind.
QString TWinTaskTrigger::TriggerString() const
{
    const platform::TFormatSettings fs = platform::defaultFormatSettings();
    const QDateTime start = StartTime();
    const bool hasStart = platform::hasClockTime(start);  // also a clock time summer time skips
    // Always the 24-hour form, independent of the locale, while the date below follows it. Without
    // a start the time reads "00:00" and the date is empty.
    const QString time = hasStart ? start.time().toString(QStringLiteral("hh:mm")) : QStringLiteral("00:00");
    const QString date = hasStart ? LocalDateToStr(start.date()) : QString();
    const auto dayName = [&](int i) { return fs.LongDayNames[static_cast<size_t>(i)]; };
    const auto monthName = [&](int i) { return fs.LongMonthNames[static_cast<size_t>(i)]; };
    // Added for the triggers that do not need a start time: event, boot and logon. It is empty
    // without a start or for a date before 31 December 1899, the lower limit for boundaries that
    // are written.
    const auto startSuffix = [&]() {
        return hasStart && start.date() >= QDate(1899, 12, 31)
                   ? TryFormat(_(", starting at %0:s on %1:s"), {time, date})
                   : QString();
    };
    switch (platform::triggerKindOf(pTrigger)) {
    case platform::TriggerEvent:
        return _("On an event") + startSuffix();
    case platform::TriggerTime:
        return TryFormat(_("At %0:s on %1:s"), {time, date});
    case platform::TriggerDaily: {
        const uint16_t n = DaysInterval();
        if (n <= 1)
            return TryFormat(_("At %s every day"), {time});
        QString s = TryFormat(_("At %0:s every %1:u days"), {time, unsigned(n)});
        if (Interval() > 0)
            s += TryFormat(_(" - After triggered, repeat every %0:s for a duration of %1:s"),
                           {intervalWords(Interval()), intervalWords(Duration())});
        return s;
    }
    case platform::TriggerWeekly: {
        const QString days = joinBits(DaysOfWeek(), 7, dayName);
        const int n = WeeksInterval();
        if (n <= 1)
            return TryFormat(_("At %0:s every %1:s of every week, starting %2:s"), {time, days, date});
        return TryFormat(_("At %0:s every %1:s of every %2:u weeks, starting %3:s"), {time, days, unsigned(n), date});
    }
    case platform::TriggerMonthly: {
        const uint32_t d = DaysOfMonth();
        // Only the 31 numbered days are joined here. Bit 31 has no number and is appended as a
        // word: 0x80000001 reads "1, Last".
        QString days = joinBits(d, 31, [](int i) { return QString::number(i + 1); });
        if (d & 0x80000000u)
            days += (days.isEmpty() ? QString() : QStringLiteral(", ")) + _("Last");
        return TryFormat(_("At %0:s on %1:s of %2:s, starting %3:s"),
                         {time, days, joinBits(MonthsOfYear(), 12, monthName), date});
    }
    case platform::TriggerMonthlyDow: {
        // Indexed by the bits of WeeksOfMonth, so "Last" has to stay at index 4.
        const QString ordinals[5] = {_("First"), _("Second"), _("Third"), _("Fourth"), _("Last")};
        const QString weeks = joinBits(WeeksOfMonth(), 5, [&](int i) { return ordinals[i]; });
        return TryFormat(_("Runs on the %0:s %1:s, each %2:s starting %3:s"),
                         {weeks, joinBits(DaysOfWeek(), 7, dayName), joinBits(MonthsOfYear(), 12, monthName), date});
    }
    case platform::TriggerIdle:
        return _("When computer is idle");
    case platform::TriggerRegistration:
        return _("When task is created or modified");
    case platform::TriggerBoot:
        return _("At system startup") + startSuffix();
    case platform::TriggerLogon: {
        const QString user = LogonUserId();
        return (user.isEmpty() ? _("At logon of any user") : TryFormat(_("At logon of %s"), {user})) + startSuffix();
    }
    // Session state changes and custom triggers end here.
    default:
        return _("Unknown");
    }
}

// ---- action

void TWinTaskAction::SetTaskAction(const QDomElement &Value)
{
    // Set before ActionType is called, which reads the tag name of this element.
    pAction = Value;
    FActionType = ActionType();
}

TWinTaskActionType TWinTaskAction::ActionType() const
{
    const QString n = pAction.tagName();
    if (n == QLatin1String("ComHandler"))
        return taCom;
    if (n == QLatin1String("SendEmail"))
        return taMail;
    if (n == QLatin1String("ShowMessage"))
        return taMessage;
    // Every other tag name counts as a program start, a null element included. That is why exec()
    // checks the tag itself and does not rely on the type.
    return taExec;
}

QString TWinTaskAction::ActionTypeAsString() const
{
    return ActionTypeText(ActionType());
}

QString TWinTaskAction::Id() const { return pAction.attribute(QStringLiteral("id")); }
void TWinTaskAction::SetId(const QString &Value) { pAction.setAttribute(QStringLiteral("id"), Value); }

// The gate for all program-start properties: anything but an Exec element raises with
// E_NOINTERFACE, as the service's own interface query would.
QDomElement TWinTaskAction::exec() const
{
    if (pAction.tagName() != QLatin1String("Exec"))
        throw EOleSysError(_("No such interface supported"), 0x80004002u);
    return pAction;
}

QString TWinTaskAction::ExecPath() const
{
    const QString stored = childText(exec(), QStringLiteral("Command"));
    QString s = stored.trimmed();
    // A path stored in quotes is returned without them, with doubled quotes inside made single.
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) {
        s = s.mid(1, s.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        if (s.isEmpty() && stored.size() > 2)
            return stored.mid(1, stored.size() - 2);
    }
    return s;
}

// Stored as given: no quotes are added, even for a path with blanks.
void TWinTaskAction::SetExecPath(const QString &Value) { setChildText(exec(), QStringLiteral("Command"), Value); }
QString TWinTaskAction::ExecArguments() const { return childText(exec(), QStringLiteral("Arguments")); }

void TWinTaskAction::SetExecArguments(const QString &Value)
{
    // An empty value removes the element. Both branches go through exec(), so an action of another
    // type raises even when there is nothing to store.
    if (Value.isEmpty())
        platform::removeChildren(exec(), QStringLiteral("Arguments"));
    else
        setChildText(exec(), QStringLiteral("Arguments"), Value);
}

QString TWinTaskAction::ExecWorkingDir() const { return childText(exec(), QStringLiteral("WorkingDirectory")); }

void TWinTaskAction::SetExecWorkingDir(const QString &Value)
{
    if (Value.isEmpty())
        platform::removeChildren(exec(), QStringLiteral("WorkingDirectory"));
    else
        setChildText(exec(), QStringLiteral("WorkingDirectory"), Value);
}

// ---- collections

TWinTaskTrigger *TWinTaskTriggers::New(TWinTaskTriggerType ATriggerType)
{
    // A handle to the task's own tree, so the new element becomes part of the definition at once.
    QDomDocument doc = FTask->Definition();
    QDomElement list = ensureChild(doc.documentElement(), QStringLiteral("Triggers"));
    QDomElement e = doc.createElement(elementOf(ATriggerType));
    list.appendChild(e);
    platform::setElementBool(e, QStringLiteral("Enabled"), true);
    const QString sched = scheduleOf(ATriggerType);
    if (!sched.isEmpty()) {
        // Has to be there before Add: the four calendar types have the same element name, and Add
        // reads the type back from the element. Daily and weekly schedules start with an interval
        // of 1; days, weeks and months are left for the caller to set.
        QDomElement s = ensureChild(e, sched);
        if (ATriggerType == ttDaily)
            setChildText(s, QStringLiteral("DaysInterval"), QStringLiteral("1"));
        else if (ATriggerType == ttWeekly)
            setChildText(s, QStringLiteral("WeeksInterval"), QStringLiteral("1"));
    }
    return Add(e);
}

TWinTaskTrigger *TWinTaskTriggers::Add(const QDomElement &ATrigger)
{
    auto t = std::make_unique<TWinTaskTrigger>();
    t->SetTaskTrigger(ATrigger);
    FItems.push_back(std::move(t));
    // Taken from the list because t is empty after the move. The pointer stays valid while the
    // list grows.
    return FItems.back().get();
}

void TWinTaskTriggers::ClearAll()
{
    // Null when the definition has no such element, and then only the wrappers are cleared. The
    // emptied Triggers element itself stays.
    QDomElement list = childElement(FTask->Definition().documentElement(), QStringLiteral("Triggers"));
    while (!list.isNull() && !list.firstChildElement().isNull())
        list.removeChild(list.firstChildElement());
    FItems.clear();
}

void TWinTaskTriggers::Remove(int AIndex)
{
    // Raises E_INVALIDARG for a bad index, before the XML or the list is touched.
    if (AIndex < 0 || AIndex >= Count())
        throw EOleSysError(_("The parameter is incorrect"), 0x80070057u);
    // The element is found through its wrapper and not by its position in the XML. Element and
    // wrapper go together, so the later indexes move down by one in both.
    QDomElement e = FItems[static_cast<size_t>(AIndex)]->TaskTrigger();
    e.parentNode().removeChild(e);
    FItems.erase(FItems.begin() + AIndex);
}

TWinTaskTrigger *TWinTaskTriggers::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
}

TWinTaskAction *TWinTaskActions::New(TWinTaskActionType AActionType)
{
    // In the order of TWinTaskActionType, which is the index; ActionType maps the same names back.
    static const char *const names[] = {"Exec", "ComHandler", "SendEmail", "ShowMessage"};
    QDomDocument doc = FTask->Definition();
    QDomElement list = ensureChild(doc.documentElement(), QStringLiteral("Actions"));
    // Context names the principal the actions run under, by its id. A value already in the
    // definition is kept, since it may refer to another id.
    if (!list.hasAttribute(QStringLiteral("Context")))
        list.setAttribute(QStringLiteral("Context"), QStringLiteral("Author"));
    QDomElement e = doc.createElement(QString::fromLatin1(names[AActionType]));
    list.appendChild(e);
    return Add(e);
}

TWinTaskAction *TWinTaskActions::Add(const QDomElement &AAction)
{
    auto a = std::make_unique<TWinTaskAction>();
    a->SetTaskAction(AAction);
    FItems.push_back(std::move(a));
    return FItems.back().get();
}

void TWinTaskActions::ClearAll()
{
    // The Actions element stays with its attributes, so a Context survives and New finds it again.
    QDomElement list = childElement(FTask->Definition().documentElement(), QStringLiteral("Actions"));
    while (!list.isNull() && !list.firstChildElement().isNull())
        list.removeChild(list.firstChildElement());
    FItems.clear();
}

void TWinTaskActions::Remove(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        throw EOleSysError(_("The parameter is incorrect"), 0x80070057u);
    // As with triggers, the handle is taken from the wrapper before the wrapper is erased, and the
    // element leaves the document first.
    QDomElement e = FItems[static_cast<size_t>(AIndex)]->TaskAction();
    e.parentNode().removeChild(e);
    FItems.erase(FItems.begin() + AIndex);
}

TWinTaskAction *TWinTaskActions::Items(int Index) const
{
    // Out of range gives null and no exception, so callers can probe an index such as -1.
    return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
}
