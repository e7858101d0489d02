/*
 * Reads and writes a task definition straight in its XML document, with no copy of the values in
 * fields. The task, its settings and its idle settings hold QDomDocument handles that share one
 * document, so a change made through one shows in the others. Getters look elements up and fall
 * back to a default, while setters first ensure the parent elements. Actions and triggers are
 * reached through wrapper lists instead, which TWinTask::Refresh builds from the XML and which
 * must be rebuilt once the tree is replaced, as SetXmlText does.
 */
#include "schedule/WinTaskDef.h"

#include "foundation/Translation.h"
#include "platform/TaskOccurrences.h"
#include "platform/TaskStore.h"
#include "platform/TaskXml.h"

using platform::childElement;
using platform::childText;
using platform::ensureChild;
using platform::setChildText;

namespace {

const QString SettingsName = QStringLiteral("Settings");

} // namespace

QString CompatibilityText(TWinTaskCompatibility Value)
{
    switch (Value) {
    case tcAT: return _("deprecated");
    case tcXP: return _("Windows XP");
    case tcVista: return _("Windows Vista");
    case tcWin7: return _("Windows 7");
    case tcWin10: return _("Windows 10");
    }
    return QString();
}

QString ActionTypeText(TWinTaskActionType Value)
{
    switch (Value) {
    case taExec: return _("Start a program");
    case taCom: return _("File handler");
    case taMail: return _("Send an email");
    case taMessage: return _("Display a message");
    }
    return QString();
}

// ---- idle settings

QDomElement TWinTaskIdleSettings::element() const
{
    // Looked up at each call and not kept, because SetXmlText replaces the whole tree and a stored
    // element would still belong to the removed one.
    return childElement(childElement(pDefinition.documentElement(), SettingsName), QStringLiteral("IdleSettings"));
}

// For setters only: it ensures Settings and then IdleSettings inside it, so that reading a value
// never has to change the document.
QDomElement TWinTaskIdleSettings::ensure()
{
    return ensureChild(ensureChild(pDefinition.documentElement(), SettingsName), QStringLiteral("IdleSettings"));
}

// Idle times are passed on in seconds, unlike RestartInterval, which counts minutes, and
// ExecutionTimeLimit, which counts hours.
uint32_t TWinTaskIdleSettings::IdleDuration() const
{
    return platform::parseDuration(childText(element(), QStringLiteral("Duration")));
}

void TWinTaskIdleSettings::SetIdleDuration(uint32_t Seconds)
{
    setChildText(ensure(), QStringLiteral("Duration"), platform::formatDuration(Seconds));
}

uint32_t TWinTaskIdleSettings::WaitTimeout() const
{
    return platform::parseDuration(childText(element(), QStringLiteral("WaitTimeout")));
}

void TWinTaskIdleSettings::SetWaitTimeout(uint32_t Seconds)
{
    setChildText(ensure(), QStringLiteral("WaitTimeout"), platform::formatDuration(Seconds));
}

bool TWinTaskIdleSettings::RestartOnIdle() const
{
    return platform::elementBool(element(), QStringLiteral("RestartOnIdle"), false);
}

void TWinTaskIdleSettings::SetRestartOnIdle(bool Value)
{
    platform::setElementBool(ensure(), QStringLiteral("RestartOnIdle"), Value);
}

bool TWinTaskIdleSettings::StopOnIdleEnd() const
{
    // A missing element counts as true here but as false for RestartOnIdle, so switching this off
    // needs an explicit false in the XML.
    return platform::elementBool(element(), QStringLiteral("StopOnIdleEnd"), true);
}

void TWinTaskIdleSettings::SetStopOnIdleEnd(bool Value)
{
    platform::setElementBool(ensure(), QStringLiteral("StopOnIdleEnd"), Value);
}

// ---- settings

TWinTaskSettings::TWinTaskSettings(QDomDocument ADefinition) : pDefinition(ADefinition), FIdleSettings(ADefinition) {}

QDomElement TWinTaskSettings::element() const
{
    return childElement(pDefinition.documentElement(), SettingsName);
}

QDomElement TWinTaskSettings::ensure()
{
    return ensureChild(pDefinition.documentElement(), SettingsName);
}

// The default is what a definition without the element means, so changing one changes how existing
// definitions are read. Getter and setter of a pair must pass the same element name, or a stored
// value would not be read back.
bool TWinTaskSettings::flag(const char *name, bool defaultValue) const
{
    return platform::elementBool(element(), QString::fromLatin1(name), defaultValue);
}

void TWinTaskSettings::setFlag(const char *name, bool value)
{
    platform::setElementBool(ensure(), QString::fromLatin1(name), value);
}

bool TWinTaskSettings::AllowDemandStart() const { return flag("AllowStartOnDemand", true); }
void TWinTaskSettings::SetAllowDemandStart(bool Value) { setFlag("AllowStartOnDemand", Value); }
bool TWinTaskSettings::AllowHardTerminate() const { return flag("AllowHardTerminate", true); }
void TWinTaskSettings::SetAllowHardTerminate(bool Value) { setFlag("AllowHardTerminate", Value); }
bool TWinTaskSettings::Hidden() const { return flag("Hidden", false); }
void TWinTaskSettings::SetHidden(bool Value) { setFlag("Hidden", Value); }
bool TWinTaskSettings::RunOnlyIfIdle() const { return flag("RunOnlyIfIdle", false); }
void TWinTaskSettings::SetRunOnlyIfIdle(bool Value) { setFlag("RunOnlyIfIdle", Value); }
bool TWinTaskSettings::WakeToRun() const { return flag("WakeToRun", false); }
void TWinTaskSettings::SetWakeToRun(bool Value) { setFlag("WakeToRun", Value); }
// Some element names differ from the method names: this pair uses StartWhenAvailable, and the next
// one RunOnlyIfNetworkAvailable. The XML name is the one that must stay.
bool TWinTaskSettings::RunIfMissed() const { return flag("StartWhenAvailable", false); }
void TWinTaskSettings::SetRunIfMissed(bool Value) { setFlag("StartWhenAvailable", Value); }
bool TWinTaskSettings::RunOnlyIfNetwork() const { return flag("RunOnlyIfNetworkAvailable", false); }
void TWinTaskSettings::SetRunOnlyIfNetwork(bool Value) { setFlag("RunOnlyIfNetworkAvailable", Value); }
// Both battery flags default to true, so a definition that says nothing about batteries reads as
// restricted; lifting the limits takes an explicit false for each.
bool TWinTaskSettings::DisallowOnBatteries() const { return flag("DisallowStartIfOnBatteries", true); }
void TWinTaskSettings::SetDisallowOnBatteries(bool Value) { setFlag("DisallowStartIfOnBatteries", Value); }
bool TWinTaskSettings::StopOnBatteries() const { return flag("StopIfGoingOnBatteries", true); }
void TWinTaskSettings::SetStopOnBatteries(bool Value) { setFlag("StopIfGoingOnBatteries", Value); }
bool TWinTaskSettings::Enabled() const { return flag("Enabled", true); }
void TWinTaskSettings::SetEnabled(bool Value) { setFlag("Enabled", Value); }

TWinTaskCompatibility TWinTaskSettings::Compatibility() const
{
    // The schema version of the definition says what it needs.
    const QString v = pDefinition.documentElement().attribute(QStringLiteral("version"), QStringLiteral("1.2"));
    // The part after the first dot: "1.3" gives 3. A version without a dot, or with text there
    // that is no number, gives 0.
    const int minor = v.section(QLatin1Char('.'), 1, 1).toInt();
    // Versions newer than the enum knows are read as its newest value: both "1.6" and "2.0" give
    // tcWin10.
    if (v.section(QLatin1Char('.'), 0, 0).toInt() > 1 || minor >= 4)
        return tcWin10;
    // The minor number is cast as it is, so "1.2" becomes the enum value 2. The numeric values of
    // TWinTaskCompatibility are therefore part of the file format and must not be reordered.
    return static_cast<TWinTaskCompatibility>(minor);
}

void TWinTaskSettings::SetCompatibility(TWinTaskCompatibility Value)
{
    // The reverse of the cast in Compatibility: the enum value 3 is written as "1.3". The major
    // number is always written as 1.
    pDefinition.documentElement().setAttribute(QStringLiteral("version"), QStringLiteral("1.%1").arg(int(Value)));
}

TMultipleInstances TWinTaskSettings::MultipleInstances() const
{
    // A plain cast, so the numbers that instancesPolicyFromXml returns and the values of
    // TMultipleInstances must stay in step.
    return static_cast<TMultipleInstances>(
        platform::instancesPolicyFromXml(childText(element(), QStringLiteral("MultipleInstancesPolicy"))));
}

void TWinTaskSettings::SetMultipleInstances(TMultipleInstances Value)
{
    setChildText(ensure(), QStringLiteral("MultipleInstancesPolicy"), platform::instancesPolicyToXml(Value));
}

TThreadPriority TWinTaskSettings::Priority() const
{
    bool ok = false;
    // A missing element is read as 7 and so gives tpLower, while text that is no number gives
    // tpNormal. Numbers outside 0 to 10 also end as tpNormal.
    const int p = childText(element(), QStringLiteral("Priority"), QStringLiteral("7")).toInt(&ok);
    if (!ok)
        return tpNormal;
    switch (p) {
    case 0: return tpTimeCritical;
    case 1: return tpHighest;
    case 2: case 3: return tpHigher;
    case 4: case 5: case 6: return tpNormal;
    case 7: case 8: return tpLower;
    case 9: return tpLowest;
    case 10: return tpIdle;
    default: return tpNormal;
    }
}

void TWinTaskSettings::SetPriority(TThreadPriority Value)
{
    // Indexed by the numeric value of the enum without a range check, so Value must lie in 0 to 6
    // and the table must follow the order of TThreadPriority. The seven numbers fall one into each
    // group that Priority reads, such as 5 into the group of 4 to 6 for tpNormal.
    static const int numbers[] = {10, 9, 7, 5, 3, 1, 0};
    setChildText(ensure(), QStringLiteral("Priority"), QString::number(numbers[Value]));
}

uint32_t TWinTaskSettings::RestartCount() const
{
    // Text that is empty or no number gives 0.
    return childText(childElement(element(), QStringLiteral("RestartOnFailure")), QStringLiteral("Count")).toUInt();
}

void TWinTaskSettings::SetRestartCount(uint32_t Value)
{
    setChildText(ensureChild(ensure(), QStringLiteral("RestartOnFailure")), QStringLiteral("Count"), QString::number(Value));
}

uint32_t TWinTaskSettings::RestartInterval() const
{
    // The XML holds a duration, which is cut down to whole minutes: 90 seconds give 90 / 60 = 1.
    return platform::parseDuration(childText(childElement(element(), QStringLiteral("RestartOnFailure")),
                                             QStringLiteral("Interval"))) / 60;
}

void TWinTaskSettings::SetRestartInterval(uint32_t Minutes)
{
    // 5 minutes are written as a duration of 300 seconds. The product is 32 bits wide, so Minutes
    // must not exceed 71582788.
    setChildText(ensureChild(ensure(), QStringLiteral("RestartOnFailure")), QStringLiteral("Interval"),
                 platform::formatDuration(Minutes * 60));
}

uint32_t TWinTaskSettings::ExecutionTimeLimit() const
{
    // Whole hours, rounded down: a limit of 90 minutes is 5400 seconds and gives 1.
    return platform::parseDuration(childText(element(), QStringLiteral("ExecutionTimeLimit"))) / 3600;
}

void TWinTaskSettings::SetExecutionTimeLimit(uint32_t Hours)
{
    // 0 hours is stored by removing the element, not as a zero duration. Other values are
    // multiplied in 32 bits, so Hours must not exceed 1193046.
    if (Hours == 0)
        platform::removeChildren(ensure(), QStringLiteral("ExecutionTimeLimit"));
    else
        setChildText(ensure(), QStringLiteral("ExecutionTimeLimit"), platform::formatDuration(Hours * 3600));
}

int TWinTaskSettings::DeleteExpiredTaskAfter() const
{
    const QString t = childText(element(), QStringLiteral("DeleteExpiredTaskAfter"));
    // -1 means that no deletion is set, which differs from 0, an element with a zero duration.
    if (t.isEmpty())
        return -1;
    return static_cast<int>(platform::parseDuration(t) / 3600);
}

void TWinTaskSettings::SetDeleteExpiredTaskAfter(int Hours)
{
    // Mirrors the getter: a negative value removes the element, and 0 is written as the literal
    // PT0S, since empty text would be read back as -1. 720 hours become a duration of 2592000
    // seconds.
    if (Hours < 0)
        platform::removeChildren(ensure(), QStringLiteral("DeleteExpiredTaskAfter"));
    else
        setChildText(ensure(), QStringLiteral("DeleteExpiredTaskAfter"),
                     Hours == 0 ? QStringLiteral("PT0S") : platform::formatDuration(static_cast<uint32_t>(Hours) * 3600));
}

// ---- task

TWinTask::TWinTask(const QDomDocument &ADefinition)
    : pDefinition(ADefinition),
      FActions(std::make_unique<TWinTaskActions>(this)),
      FTriggers(std::make_unique<TWinTaskTriggers>(this)),
      FSettings(std::make_unique<TWinTaskSettings>(ADefinition))
{
}

TWinTask::~TWinTask() = default;

// Must run after the document is loaded or its tree replaced, because the wrappers stand for
// single elements of that tree.
void TWinTask::Refresh()
{
    // Cleared first, since Add would otherwise list the same elements a second time.
    FTriggers->ClearWrappers();
    FActions->ClearWrappers();
    const QDomElement task = pDefinition.documentElement();
    const QDomElement triggers = childElement(task, QStringLiteral("Triggers"));
    // Elements are added in document order, and comments or text between them are passed over by
    // the element iteration.
    for (QDomElement t = triggers.firstChildElement(); !t.isNull(); t = t.nextSiblingElement())
        FTriggers->Add(t);
    const QDomElement actions = childElement(task, QStringLiteral("Actions"));
    for (QDomElement a = actions.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
        FActions->Add(a);
}

QDomElement TWinTask::regInfo() const
{
    return childElement(pDefinition.documentElement(), QStringLiteral("RegistrationInfo"));
}

QDomElement TWinTask::ensureRegInfo()
{
    return ensureChild(pDefinition.documentElement(), QStringLiteral("RegistrationInfo"));
}

QDomElement TWinTask::principal() const
{
    return childElement(childElement(pDefinition.documentElement(), QStringLiteral("Principals")),
                        QStringLiteral("Principal"));
}

QDomElement TWinTask::ensurePrincipal()
{
    QDomElement p = ensureChild(ensureChild(pDefinition.documentElement(), QStringLiteral("Principals")),
                                QStringLiteral("Principal"));
    // The Context attribute of Actions refers to a principal by this id, so a new principal gets
    // the customary "Author"; an id that is already there is kept.
    if (!p.hasAttribute(QStringLiteral("id")))
        p.setAttribute(QStringLiteral("id"), QStringLiteral("Author"));
    return p;
}

QString TWinTask::Author() const { return childText(regInfo(), QStringLiteral("Author")); }
void TWinTask::SetAuthor(const QString &Value) { setChildText(ensureRegInfo(), QStringLiteral("Author"), Value); }
QString TWinTask::Description() const { return childText(regInfo(), QStringLiteral("Description")); }
void TWinTask::SetDescription(const QString &Value) { setChildText(ensureRegInfo(), QStringLiteral("Description"), Value); }
QString TWinTask::Documentation() const { return childText(regInfo(), QStringLiteral("Documentation")); }
void TWinTask::SetDocumentation(const QString &Value)
{
    setChildText(ensureRegInfo(), QStringLiteral("Documentation"), Value);
}

QDateTime TWinTask::Date() const
{
    return platform::parseXmlTime(childText(regInfo(), QStringLiteral("Date")));
}

void TWinTask::SetDate(const QDateTime &Value)
{
    setChildText(ensureRegInfo(), QStringLiteral("Date"), DateTimeToXmlTime(Value, false));
}

QString TWinTask::DateAsString() const
{
    return RunTimeToStr(Date());
}

QString TWinTask::Id() const { return principal().attribute(QStringLiteral("id")); }
void TWinTask::SetId(const QString &Value) { ensurePrincipal().setAttribute(QStringLiteral("id"), Value); }
QString TWinTask::DisplayName() const { return childText(principal(), QStringLiteral("DisplayName")); }
void TWinTask::SetDisplayName(const QString &Value) { setChildText(ensurePrincipal(), QStringLiteral("DisplayName"), Value); }
QString TWinTask::UserId() const { return childText(principal(), QStringLiteral("UserId")); }
void TWinTask::SetUserId(const QString &Value) { setChildText(ensurePrincipal(), QStringLiteral("UserId"), Value); }
QString TWinTask::GroupId() const { return childText(principal(), QStringLiteral("GroupId")); }
void TWinTask::SetGroupId(const QString &Value) { setChildText(ensurePrincipal(), QStringLiteral("GroupId"), Value); }

TLogonType TWinTask::LogonType() const
{
    // Cast like the instances policy: the numbers of logonTypeFromXml must match TLogonType.
    return static_cast<TLogonType>(platform::logonTypeFromXml(childText(principal(), QStringLiteral("LogonType"))));
}

void TWinTask::SetLogonType(TLogonType Value)
{
    // ltNone is expressed by the absence of the element, so it is removed and no text is written.
    if (Value == ltNone)
        platform::removeChildren(ensurePrincipal(), QStringLiteral("LogonType"));
    else
        setChildText(ensurePrincipal(), QStringLiteral("LogonType"), platform::logonTypeToXml(Value));
}

bool TWinTask::HighestRunLevel() const
{
    // Compared without regard to case; a missing RunLevel or another text counts as the lower
    // level.
    return childText(principal(), QStringLiteral("RunLevel")).compare(QLatin1String("HighestAvailable"),
                                                                       Qt::CaseInsensitive) == 0;
}

void TWinTask::SetHighestRunLevel(bool Value)
{
    setChildText(ensurePrincipal(), QStringLiteral("RunLevel"),
                 Value ? QStringLiteral("HighestAvailable") : QStringLiteral("LeastPrivilege"));
}

QString TWinTask::UserData() const
{
    // Data is a direct child of the root element, beside RegistrationInfo and not inside it.
    return childText(pDefinition.documentElement(), QStringLiteral("Data"));
}

void TWinTask::SetUserData(const QString &Value)
{
    setChildText(pDefinition.documentElement(), QStringLiteral("Data"), Value);
}

QString TWinTask::XmlText() const
{
    return platform::taskXmlText(pDefinition);
}

void TWinTask::SetXmlText(const QString &Value)
{
    QDomDocument parsed;
    QString error;
    // The text is parsed into a separate document first, so malformed XML raises before the
    // current definition has been touched.
    if (!platform::parseTaskXmlText(Value, parsed, &error))
        throw EOleSysError(error, platform::SCHED_E_MALFORMEDXML);
    // The same document object stays, so that the settings keep reaching it.
    while (!pDefinition.firstChild().isNull())
        pDefinition.removeChild(pDefinition.firstChild());
    // A node belongs to the document that created it, so the parsed root is imported as a deep
    // copy before it is appended. Only the root element is taken over, not a declaration or
    // comments around it.
    pDefinition.appendChild(pDefinition.importNode(parsed.documentElement(), true));
    // The wrappers still stand for the elements just removed, so they are built again from the new
    // tree.
    Refresh();
}

QString TWinTask::CompatibilityAsString() const
{
    return CompatibilityText(FSettings->Compatibility());
}

TWinTaskAction *TWinTask::NewAction(TWinTaskActionType AActionType)
{
    TWinTaskAction *a = FActions->New(AActionType);
    // The new action becomes the selected one; this counts on New putting it at the end of the
    // list.
    FSelectedAction = FActions->Count() - 1;
    return a;
}

bool TWinTask::DeleteAction(int AIndex)
{
    // An index out of range leaves nothing to delete and counts as success, so false means that
    // Remove itself failed.
    if (AIndex < 0 || AIndex >= ActionCount())
        return true;
    try {
        FActions->Remove(AIndex);
        return true;
    } catch (const platform::Exception &) {
        return false;
    }
}

TWinTaskTrigger *TWinTask::NewTrigger(TWinTaskTriggerType ATriggerType)
{
    TWinTaskTrigger *t = FTriggers->New(ATriggerType);
    // A new trigger starts from the current time until the caller sets another.
    t->SetStartTime(QDateTime::currentDateTime());
    // The user is copied as it stands now. A later SetUserId changes only the principal, so the
    // user must be set before a logon trigger is created.
    if (ATriggerType == ttLogon)
        t->SetLogonUserId(UserId());
    return t;
}

bool TWinTask::DeleteTrigger(int AIndex)
{
    if (AIndex < 0 || AIndex >= TriggerCount())
        return true;
    try {
        FTriggers->Remove(AIndex);
        return true;
    } catch (const platform::Exception &) {
        return false;
    }
}

int TWinTask::IndexOfApp(const QString &AppFilter)
{
    FSelectedAction = -1;
    for (int i = 0; i < ActionCount(); ++i) {
        TWinTaskAction *a = Actions(i);
        // Compares the end of the path without regard to case: "tool.exe" matches
        // "C:\Apps\Tool.exe" but also "C:\Apps\MyTool.exe". A filter with a leading backslash
        // avoids the second match. An empty filter matches the first program action.
        if (a->ActionType() == taExec && a->ExecPath().endsWith(AppFilter, Qt::CaseInsensitive)) {
            FSelectedAction = i;
            break;
        }
    }
    // The result is also kept as the selected action; without a match both are -1, so an earlier
    // selection is lost.
    return FSelectedAction;
}

int TWinTask::IndexOfNextExecAction(int FromIndex)
{
    FSelectedAction = -1;
    // FromIndex itself is included, so a caller going through the program actions passes the last
    // result plus 1. It must stop at -1, because -1 plus 1 would start again at the first action.
    for (int i = FromIndex < 0 ? 0 : FromIndex; i < ActionCount(); ++i) {
        if (Actions(i)->ActionType() == taExec) {
            FSelectedAction = i;
            break;
        }
    }
    return FSelectedAction;
}
