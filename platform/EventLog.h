#pragma once
// The event log: programs report events (type, category, identifier and
// insertion strings) under a named event source, and a source counts as
// registered when the product installed it.
//
// On Linux:
// - a source is registered when the key
//   HKLM\SYSTEM\CurrentControlSet\Services\Eventlog\Application\<source>
//   exists in registry.ini of the platform root (platform/Registry.h);
// - every event is appended as one line to "eventlog/Application.log" in
//   the platform root, UTF-8, fields separated by a tab:
//
//     <local ISO time with ms> <source> <type> <category> 0x<id, 8 hex digits> <string>...
//
//   where <type> is "success", "error", "warning", "information",
//   "audit-success" or "audit-failure", and each insertion string follows as
//   a field of its own with "\" written as "\\", tab as "\t", CR as "\r"
//   and LF as "\n";
// - the event also goes to syslog (ident = the source, error as LOG_ERR,
//   warning as LOG_WARNING, everything else as LOG_INFO), except when the
//   platform root is in record mode (platform::actionsRecorded()), so that
//   tests leave nothing in the system's journal.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace platform {

// Event types (the values Windows gives them).
enum EventLogType : uint16_t {
    EVENTLOG_SUCCESS = 0x0000,
    EVENTLOG_ERROR_TYPE = 0x0001,
    EVENTLOG_WARNING_TYPE = 0x0002,
    EVENTLOG_INFORMATION_TYPE = 0x0004,
    EVENTLOG_AUDIT_SUCCESS = 0x0008,
    EVENTLOG_AUDIT_FAILURE = 0x0010,
};

// The log that the suite's sources belong to.
inline constexpr const char *ApplicationLog = "Application";

// The registry key of a source of the application log (below HKLM).
QString eventSourceKey(const QString &source);

// True when the source's key exists (read only; nothing is created).
bool eventSourceRegistered(const QString &source);

// Path of a log's file in the platform root ("eventlog/<log>.log").
QString eventLogFileName(const QString &log = QString::fromLatin1(ApplicationLog));

// The word of an event type in the log file ("information"); the number in
// decimal for a value that is no event type.
QString eventTypeName(uint16_t type);
// The reverse; false for an unknown word.
bool eventTypeFromName(const QString &name, uint16_t &type);

// One event as the log file keeps it.
struct EventRecord
{
    QDateTime time;
    QString source;
    uint16_t type = EVENTLOG_SUCCESS;
    uint16_t category = 0;
    uint32_t eventId = 0;
    QStringList strings;

    bool operator==(const EventRecord &other) const = default;
};

// The line of an event (without line end) and its reading; false for a
// line that is no event.
QString formatEventLine(const EventRecord &event);
bool parseEventLine(const QString &line, EventRecord &event);

// The events of a log in the order written; empty when there is none.
QList<EventRecord> readEventLog(const QString &log = QString::fromLatin1(ApplicationLog));

// A registered handle of an event source: RegisterEventSource,
// ReportEvent and DeregisterEventSource.
class EventSource
{
public:
    // Null with error set (87) for an empty source name.
    static std::unique_ptr<EventSource> open(const QString &source, uint32_t &error);
    ~EventSource();
    EventSource(const EventSource &) = delete;
    EventSource &operator=(const EventSource &) = delete;

    // Reports one event (no user, no binary data); 0, or the system error
    // number when it could not be written.
    uint32_t report(uint16_t type, uint16_t category, uint32_t eventId, const QStringList &strings);

private:
    explicit EventSource(const QString &source);
    QString m_source;
};

} // namespace platform

// Registers the event source Source, reports one event with the given type,
// category, identifier and insertion strings, and deregisters the source.
// 0 when the source cannot be registered (nothing is written) or the event
// was reported; otherwise the system error number of the failed report.
int WriteToEventLog(const QString &Source, uint16_t EventType, uint16_t Category, uint32_t EventId,
                    const QStringList &Strings);

// True when the event source is registered (its key can be read).
bool EventSourceExists(const QString &Source);
