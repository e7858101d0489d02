/*
 * Writes events as single tab-separated lines to a log below the platform root and reads them
 * back, with a copy to syslog outside record mode. An EventSource obtained from open holds the
 * source name; its report fills an EventRecord, which formatEventLine turns into the line that is
 * appended. readEventLog goes the other way through parseEventLine, so the two line functions, the
 * escaping pair, the type table and the time format must change together. WriteToEventLog wraps
 * opening and reporting in one call.
 */
#include "platform/EventLog.h"

#include "platform/ErrorCodes.h"
#include "platform/FileRangeRemoval.h"
#include "platform/PlatformRoot.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

namespace platform {

namespace {

struct TypeName
{
    uint16_t type;
    const char *name;
};

// Used for both writing and reading: a type without a row is written as a decimal number, which
// eventTypeFromName does not recognise.
constexpr TypeName kTypeNames[] = {
    {EVENTLOG_SUCCESS, "success"},
    {EVENTLOG_ERROR_TYPE, "error"},
    {EVENTLOG_WARNING_TYPE, "warning"},
    {EVENTLOG_INFORMATION_TYPE, "information"},
    {EVENTLOG_AUDIT_SUCCESS, "audit-success"},
    {EVENTLOG_AUDIT_FAILURE, "audit-failure"},
};

// Local time without a zone. Lines already written are parsed with this same format, so changing
// it makes them unreadable.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// Keeps raw tabs and line ends out of a field, because they separate fields and events. The
// backslash is doubled so that a literal backslash followed by "t" does not come back as a tab.
QString escapeField(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

// Goes through the text once, taking each escape as a pair: "\\t" gives a backslash and a "t",
// where successive replacements could find a tab in it. A lone backslash at the end is kept, and
// an unknown pair yields its second character.
QString unescapeField(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        const QChar n = s.at(++i);
        switch (n.unicode()) {
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 'n': out += QLatin1Char('\n'); break;
        default: out += n;
        }
    }
    return out;
}

int syslogPriority(uint16_t type)
{
    switch (type) {
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    default: return LOG_INFO;
    }
}

} // namespace

QString eventSourceKey(const QString &source)
{
    return QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\") + source;
}

bool eventSourceRegistered(const QString &source)
{
    // A blank name is refused because the key built from it would name no source. Trimming serves
    // this test only; the key uses the name as given.
    if (source.trimmed().isEmpty())
        return false;
    return RegKeyExists(RegRoot::LocalMachine, eventSourceKey(source));
}

QString eventLogFileName(const QString &log)
{
    return platformPath(QStringLiteral("eventlog/") + log + QStringLiteral(".log"));
}

QString eventTypeName(uint16_t type)
{
    for (const TypeName &t : kTypeNames)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return QString::number(type);
}

bool eventTypeFromName(const QString &name, uint16_t &type)
{
    for (const TypeName &t : kTypeNames)
        if (name == QLatin1String(t.name)) {
            type = t.type;
            return true;
        }
    return false;
}

// The strings come last because their number varies. Without strings the line has exactly five
// fields; a single empty string adds a trailing tab and so a sixth field, which keeps the two
// cases apart. Identifier 1000 is written as 0x000003E8.
QString formatEventLine(const EventRecord &event)
{
    QStringList fields{event.time.toString(kTimeFormat), escapeField(event.source), eventTypeName(event.type),
                       QString::number(event.category), QString::asprintf("0x%08X", event.eventId)};
    for (const QString &s : event.strings)
        fields << escapeField(s);
    return fields.join(QLatin1Char('\t'));
}

bool parseEventLine(const QString &line, EventRecord &event)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() < 5)
        return false;
    // Filled separately and copied out at the end, so a refused line leaves the caller's event
    // untouched.
    EventRecord e;
    e.time = QDateTime::fromString(f[0], kTimeFormat);
    e.source = unescapeField(f[1]);
    bool ok = false;
    if (!eventTypeFromName(f[2], e.type))
        return false;
    const uint category = f[3].toUInt(&ok);
    // Checked before narrowing to 16 bits, where 65536 would turn into category 0.
    if (!ok || category > 0xFFFF)
        return false;
    e.category = static_cast<uint16_t>(category);
    if (!f[4].startsWith(QLatin1String("0x")))
        return false;
    e.eventId = f[4].mid(2).toUInt(&ok, 16);
    if (!ok || !e.time.isValid())
        return false;
    for (qsizetype i = 5; i < f.size(); ++i)
        e.strings << unescapeField(f[i]);
    event = e;
    return true;
}

QList<EventRecord> readEventLog(const QString &log)
{
    QList<EventRecord> events;
    QFile f(eventLogFileName(log));
    if (!f.open(QIODevice::ReadOnly))
        return events;
    // Splitting before decoding is sound because in UTF-8 a line feed byte never occurs inside a
    // longer character. The piece after the last line end is empty and skipped, as are lines that
    // do not parse.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        EventRecord e;
        if (!raw.isEmpty() && parseEventLine(QString::fromUtf8(raw), e))
            events << e;
    }
    return events;
}

EventSource::EventSource(const QString &source) : m_source(source) {}

EventSource::~EventSource() = default;

std::unique_ptr<EventSource> EventSource::open(const QString &source, uint32_t &error)
{
    if (source.trimmed().isEmpty()) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    error = ERROR_SUCCESS;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<EventSource>(new EventSource(source));
}

// The syslog copy goes out first and has no influence on the result, which reflects the log file
// alone. An event may therefore be in syslog although an error is returned.
uint32_t EventSource::report(uint16_t type, uint16_t category, uint32_t eventId, const QStringList &strings)
{
    EventRecord event;
    event.time = QDateTime::currentDateTime();
    event.source = m_source;
    event.type = type;
    event.category = category;
    event.eventId = eventId;
    event.strings = strings;

    if (!actionsRecorded()) {
        // syslog keeps the ident pointer until closelog.
        const std::string ident = m_source.toStdString();
        QString text = QStringLiteral("[%1 %2 category %3] ")
                           .arg(eventTypeName(type), QString::asprintf("0x%08X", eventId))
                           .arg(category);
        // Added after the placeholders are filled, so that a "%1" inside an insertion string stays
        // as it is.
        text += strings.join(QStringLiteral(" | "));
        openlog(ident.c_str(), LOG_PID, LOG_USER);
        // The text is passed as an argument, not as the format, because it may contain percent
        // signs.
        syslog(syslogPriority(type), "%s", text.toUtf8().constData());
        closelog();
    }

    const QString file = eventLogFileName();
    // mkpath also succeeds when the folder exists already; whatever makes it fail is reported as
    // this one error.
    if (!QDir().mkpath(QFileInfo(file).path()))
        return ERROR_PATH_NOT_FOUND;
    return appendToFile(file, (formatEventLine(event) + QLatin1Char('\n')).toUtf8());
}

} // namespace platform

int WriteToEventLog(const QString &Source, uint16_t EventType, uint16_t Category, uint32_t EventId,
                    const QStringList &Strings)
{
    uint32_t error = 0;
    auto source = platform::EventSource::open(Source, error);
    if (!source)
        return 0;
    return static_cast<int>(source->report(EventType, Category, EventId, Strings));
}

bool EventSourceExists(const QString &Source)
{
    return platform::eventSourceRegistered(Source);
}
