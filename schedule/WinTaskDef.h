/*
 * Gives typed access to one task through wrappers that share a single XML document. TWinTask owns
 * the trigger list, the action list and the settings; each list owns its wrappers, and a wrapper
 * holds a handle to its element plus a few facts read when it was attached. A setter changes the
 * shared tree at once, so there is no separate step that writes a wrapper back. New elements come
 * from the lists, which create the XML and its wrapper together. Replacing the XML text rebuilds
 * the wrappers, so pointers taken before that must not be used after it.
 */
#pragma once
// One task definition of the scheduler: registration information,
// principal, user data, XML text, settings, triggers and actions.
//
// The definition is the stored Task Scheduler 2.0 XML held as a document
// (platform/TaskXml.h); the wrappers read and write its elements, so what
// the suite does not know of a definition survives a rewrite. Changes stay
// in memory until the definition is registered (TWinTaskFolder::RegisterTask).

#include "schedule/WinTaskTimes.h"

#include "platform/Exceptions.h"

#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// A failed call of the scheduler, carrying its HRESULT.
class EOleSysError : public platform::Exception
{
public:
    EOleSysError(const QString &message, uint32_t code) : platform::Exception(message), m_code(code) {}
    uint32_t ErrorCode() const noexcept { return m_code; }

private:
    // Unsigned, so it compares directly with literals such as 0x80004002u, which a signed 32-bit
    // value could not hold.
    uint32_t m_code;
};

// The order is part of the logic: the values 0 (ttEvent) to 9 (ttLogon) equal the service's own
// trigger numbers and are cast from them. ttSessionStateChange is 10 here but 11 in the service,
// so from there on the numbers have to be mapped one by one.
enum TWinTaskTriggerType : uint8_t {
    ttEvent, ttTime, ttDaily, ttWeekly, ttMonthly, ttMonthlyDow, ttIdle, ttRegistration, ttBoot, ttLogon,
    ttSessionStateChange, ttCustom
};
// The values index the table of element names in TWinTaskActions::New, so a new type or another
// order has to be matched there and in TWinTaskAction::ActionType.
enum TWinTaskActionType : uint8_t { taExec, taCom, taMail, taMessage };
enum TLogonType : uint8_t { ltNone, ltPassword, ltS4U, ltToken, ltGroup, ltService, ltTokenPassword };
enum TMultipleInstances : uint8_t { miParallel, miQueue, miIgnoreNew, miStopExisting };
enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Texts of the enumerations (translated).
QString CompatibilityText(TWinTaskCompatibility Value);
QString ActionTypeText(TWinTaskActionType Value);

class TWinTask;

class TWinTaskIdleSettings
{
public:
    explicit TWinTaskIdleSettings(QDomDocument ADefinition) : pDefinition(std::move(ADefinition)) {}
    uint32_t IdleDuration() const;
    void SetIdleDuration(uint32_t Seconds);
    uint32_t WaitTimeout() const;
    void SetWaitTimeout(uint32_t Seconds);
    bool RestartOnIdle() const;
    void SetRestartOnIdle(bool Value);
    bool StopOnIdleEnd() const;
    void SetStopOnIdleEnd(bool Value);

private:
    QDomElement element() const;
    QDomElement ensure();
    // A QDomDocument copy refers to the same tree, so what is written through this handle shows up
    // in the task's definition.
    QDomDocument pDefinition;
};

class TWinTaskSettings
{
public:
    explicit TWinTaskSettings(QDomDocument ADefinition);
    bool AllowDemandStart() const;
    void SetAllowDemandStart(bool Value);
    bool AllowHardTerminate() const;
    void SetAllowHardTerminate(bool Value);
    bool Hidden() const;
    void SetHidden(bool Value);
    bool RunOnlyIfIdle() const;
    void SetRunOnlyIfIdle(bool Value);
    bool WakeToRun() const;
    void SetWakeToRun(bool Value);
    bool RunIfMissed() const;
    void SetRunIfMissed(bool Value);
    bool RunOnlyIfNetwork() const;
    void SetRunOnlyIfNetwork(bool Value);
    bool DisallowOnBatteries() const;
    void SetDisallowOnBatteries(bool Value);
    bool StopOnBatteries() const;
    void SetStopOnBatteries(bool Value);
    // The task as a whole may be started (not the scheduler's name for it:
    // the registered task's Enabled reads it).
    bool Enabled() const;
    void SetEnabled(bool Value);
    TWinTaskCompatibility Compatibility() const;
    void SetCompatibility(TWinTaskCompatibility Value);
    TMultipleInstances MultipleInstances() const;
    void SetMultipleInstances(TMultipleInstances Value);
    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority Value);
    uint32_t RestartCount() const;
    void SetRestartCount(uint32_t Value);
    uint32_t RestartInterval() const;          // minutes
    void SetRestartInterval(uint32_t Minutes);
    uint32_t ExecutionTimeLimit() const;       // hours
    void SetExecutionTimeLimit(uint32_t Hours);
    // Signed, unlike the other limits, so that -1 can stand for a missing value and remain
    // distinct from 0 hours.
    int DeleteExpiredTaskAfter() const;        // hours, -1 when not set
    void SetDeleteExpiredTaskAfter(int Hours);
    // Refers to a member, so the reference lives no longer than these settings.
    TWinTaskIdleSettings &IdleSettings() { return FIdleSettings; }

private:
    bool flag(const char *name, bool defaultValue) const;
    void setFlag(const char *name, bool value);
    QDomElement element() const;
    QDomElement ensure();
    QDomDocument pDefinition;
    // Members are built in the order of declaration: pDefinition is ready by the time this one is
    // constructed.
    TWinTaskIdleSettings FIdleSettings;
};

// Wraps one trigger element of any type. Properties that belong to certain types check the type
// first: for the others the getter returns 0, false or an empty text and the setter does nothing,
// so a caller may set them without asking for the type, but gets no sign that a value was ignored.
class TWinTaskTrigger
{
public:
    // A new wrapper has a null element and counts as ttCustom; SetTaskTrigger has to come before
    // any other call that is to have an effect.
    TWinTaskTrigger() = default;
    // Attaches a trigger element: reads its type and whether its start
    // boundary carries a zone part.
    void SetTaskTrigger(const QDomElement &Value);
    // Returns a handle to the same element, not a copy of its content.
    QDomElement TaskTrigger() const { return pTrigger; }
    void SetToDefault(const QString &AUserId);

    // Read from the element at each call, whereas the type checks of the setters use the type kept
    // by SetTaskTrigger.
    TWinTaskTriggerType TriggerType() const;
    QString TriggerTypeAsString() const;
    QString TriggerString() const;
    bool Enabled() const;
    void SetEnabled(bool Value);
    QString Id() const;
    void SetId(const QString &Value);
    QDateTime StartTime() const;
    void SetStartTime(const QDateTime &Value);
    QDateTime EndTime() const;
    void SetEndTime(const QDateTime &Value);
    // In seconds, while the limit of the task's settings is in hours; 0 means no limit is written.
    uint32_t ExecutionTimeLimit() const;
    void SetExecutionTimeLimit(uint32_t Seconds);
    // Interval, duration and the stop flag share one Repetition element. Setting the interval to 0
    // removes that element with all three, so set the interval first and the other two after it.
    uint32_t Interval() const;
    void SetInterval(uint32_t Seconds);
    uint32_t Duration() const;
    void SetDuration(uint32_t Seconds);
    bool StopAtDurationEnd() const;
    void SetStopAtDurationEnd(bool Value);
    // A daily trigger without a stored value reads as 1; 0 is returned for other types and ignored
    // when set.
    uint16_t DaysInterval() const;
    void SetDaysInterval(uint16_t Value);
    int WeeksInterval() const;
    void SetWeeksInterval(int Value);
    // Bit 0 is Sunday and bit 6 Saturday, so Monday and Friday are 2 + 32 = 34. Values outside 1
    // to 127 are ignored.
    uint32_t DaysOfWeek() const;
    void SetDaysOfWeek(uint32_t Value);
    // Bits 0 to 3 are the first to fourth week, bit 4 the last one: 17 means the first and the
    // last week.
    uint32_t WeeksOfMonth() const;
    void SetWeeksOfMonth(uint32_t Value);
    bool RunOnLastWeekOfMonth() const;
    void SetRunOnLastWeekOfMonth(bool Value);
    // Bit 0 is day 1 and bit 30 day 31; bit 31 is the last day of the month, whatever its number.
    uint32_t DaysOfMonth() const;
    void SetDaysOfMonth(uint32_t Value);
    bool RunOnLastDayOfMonth() const;
    void SetRunOnLastDayOfMonth(bool Value);
    // Bit 0 is January and bit 11 December; values outside 1 to 4095 are ignored.
    uint32_t MonthsOfYear() const;
    void SetMonthsOfYear(uint32_t Value);
    uint32_t RandomDelay() const;
    void SetRandomDelay(uint32_t Seconds);
    uint32_t Delay() const;
    void SetDelay(uint32_t Seconds);
    QString LogonUserId() const;
    void SetLogonUserId(const QString &Value);
    QString Subscription() const;
    void SetSubscription(const QString &Value);
    // Decides whether boundaries written from now on carry a zone offset. Texts already stored do
    // not change, so set it before SetStartTime and SetEndTime.
    bool UseTimeZone() const { return FTimeZone; }
    void SetUseTimeZone(bool Value) { FTimeZone = Value; }

private:
    bool is(std::initializer_list<TWinTaskTriggerType> types) const;
    QDomElement schedule() const;
    QDomElement ensureSchedule();
    QDomElement pTrigger;
    // Kept by SetTaskTrigger; it is not updated if the element is changed from outside afterwards.
    TWinTaskTriggerType FTriggerType = ttCustom;
    bool FTimeZone = false;
};

class TWinTaskAction
{
public:
    // Attaches the action element; the other methods work on that element.
    void SetTaskAction(const QDomElement &Value);
    QDomElement TaskAction() const { return pAction; }
    TWinTaskActionType ActionType() const;
    QString ActionTypeAsString() const;
    QString Id() const;
    void SetId(const QString &Value);
    // Program-start actions only; others raise EOleSysError.
    QString ExecPath() const;
    void SetExecPath(const QString &Value);
    QString ExecArguments() const;
    void SetExecArguments(const QString &Value);
    QString ExecWorkingDir() const;
    void SetExecWorkingDir(const QString &Value);

private:
    QDomElement exec() const;
    QDomElement pAction;
    TWinTaskActionType FActionType = taExec;
};

class TWinTaskTriggers
{
public:
    // Keeps the task as a plain pointer without owning it, so the task must outlive the list.
    explicit TWinTaskTriggers(TWinTask *ATask) : FTask(ATask) {}
    TWinTaskTrigger *New(TWinTaskTriggerType ATriggerType);
    // Wraps an element that is already in the document; it does not insert it. New does both.
    TWinTaskTrigger *Add(const QDomElement &ATrigger);
    void ClearAll();
    void Remove(int AIndex);
    // Drops the wrappers and leaves the XML alone, unlike ClearAll, which empties both.
    void ClearWrappers() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Returns null for an index out of range, where Remove raises EOleSysError. The list keeps
    // ownership of the wrapper.
    TWinTaskTrigger *Items(int Index) const;

private:
    TWinTask *FTask;
    // Held by pointer, so a wrapper handed out keeps its address when the vector grows; it ends
    // with Remove, ClearAll or ClearWrappers.
    std::vector<std::unique_ptr<TWinTaskTrigger>> FItems;
};

// Works like TWinTaskTriggers, for the children of the Actions element.
class TWinTaskActions
{
public:
    explicit TWinTaskActions(TWinTask *ATask) : FTask(ATask) {}
    TWinTaskAction *New(TWinTaskActionType AActionType);
    TWinTaskAction *Add(const QDomElement &AAction);
    void ClearAll();
    void Remove(int AIndex);
    void ClearWrappers() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TWinTaskAction *Items(int Index) const;

private:
    TWinTask *FTask;
    std::vector<std::unique_ptr<TWinTaskAction>> FItems;
};

class TWinTask
{
public:
    explicit TWinTask(const QDomDocument &ADefinition);
    ~TWinTask();
    // Not copyable: the lists point back to their task, and two tasks must not share one set of
    // wrappers.
    TWinTask(const TWinTask &) = delete;
    TWinTask &operator=(const TWinTask &) = delete;

    // The definition document (shared with the wrappers).
    QDomDocument Definition() const { return pDefinition; }
    void Refresh();

    QString Author() const;
    void SetAuthor(const QString &Value);
    QString Description() const;
    void SetDescription(const QString &Value);
    QString Documentation() const;
    void SetDocumentation(const QString &Value);
    QDateTime Date() const;
    void SetDate(const QDateTime &Value);
    QString DateAsString() const;

    QString Id() const;
    void SetId(const QString &Value);
    QString DisplayName() const;
    void SetDisplayName(const QString &Value);
    QString UserId() const;
    void SetUserId(const QString &Value);
    QString GroupId() const;
    void SetGroupId(const QString &Value);
    TLogonType LogonType() const;
    void SetLogonType(TLogonType Value);
    bool HighestRunLevel() const;
    void SetHighestRunLevel(bool Value);

    QString UserData() const;
    void SetUserData(const QString &Value);
    QString XmlText() const;
    // Replaces the definition's content (raises EOleSysError with
    // 0x8004131A for malformed XML) and rebuilds the wrappers.
    void SetXmlText(const QString &Value);
    QString CompatibilityAsString() const;

    TWinTaskSettings &Settings() { return *FSettings; }
    int ActionCount() const { return FActions->Count(); }
    int TriggerCount() const { return FTriggers->Count(); }
    // Null for an index out of range. The pointer belongs to the list and does not survive
    // deletion of the action or new XML text.
    TWinTaskAction *Actions(int Index) const { return FActions->Items(Index); }
    TWinTaskTrigger *Triggers(int Index) const { return FTriggers->Items(Index); }
    TWinTaskTriggers &TriggerList() { return *FTriggers; }
    TWinTaskActions &ActionList() { return *FActions; }

    TWinTaskAction *NewAction(TWinTaskActionType AActionType);
    bool DeleteAction(int AIndex);
    TWinTaskTrigger *NewTrigger(TWinTaskTriggerType ATriggerType);
    bool DeleteTrigger(int AIndex);
    int IndexOfApp(const QString &AppFilter);
    int IndexOfNextExecAction(int FromIndex);
    int SelectedAction() const { return FSelectedAction; }
    // Stored unchecked; whoever uses the index has to expect one that is out of range, which
    // Actions answers with null.
    void SetSelectedAction(int Value) { FSelectedAction = Value; }

private:
    QDomElement principal() const;
    QDomElement ensurePrincipal();
    QDomElement regInfo() const;
    QDomElement ensureRegInfo();

    QDomDocument pDefinition;
    std::unique_ptr<TWinTaskActions> FActions;
    std::unique_ptr<TWinTaskTriggers> FTriggers;
    std::unique_ptr<TWinTaskSettings> FSettings;
    // -1 until an action is selected.
    int FSelectedAction = -1;
};
