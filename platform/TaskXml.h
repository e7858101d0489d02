#pragma once
// Task definitions as the scheduler store keeps them: Task Scheduler 2.0 XML
// (the schema's own namespace and element names), written UTF-16LE with a
// byte-order mark, CR LF line ends and encoding="UTF-16"; UTF-8 is read too.
//
// A definition lives in memory as a QDomDocument, so that elements this
// suite does not know (written by another tool or by hand) survive a
// rewrite. New elements are inserted in the schema's order among their
// siblings, so a definition the suite builds always serializes the same.
//
// Dates are the scheduler's texts "yyyy-mm-ddThh:nn:ss" with an optional
// zone part, durations ISO 8601 ("PT1H30M", "P1DT2H").

#include <QByteArray>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <cstdint>

namespace platform {

inline constexpr const char *TaskNamespace = "http://schemas.microsoft.com/windows/2004/02/mit/task";

// The deepest nesting of elements a definition may have (a task needs six).
inline constexpr int MaxTaskXmlDepth = 64;

// The largest definition read, in bytes of its stored form (a task needs a
// few thousand); readers read at most one byte more, so that the parser
// sees it is too large.
inline constexpr qsizetype MaxTaskXmlBytes = 256 * 1024;

// Reads a definition from its bytes (UTF-16 with byte-order mark, UTF-8 with
// or without one). False, with a message in error, for malformed XML, a
// root element that is not "Task", elements nested deeper than
// MaxTaskXmlDepth, a definition larger than MaxTaskXmlBytes (as text: half
// as many characters) or one with a document type declaration: entities
// declared there would expand without bound, and a task has no use for
// them. So whatever a definition holds, reading it costs a small, fixed
// budget, and nothing larger than its own content is ever written back.
bool parseTaskXml(const QByteArray &bytes, QDomDocument &doc, QString *error = nullptr);
bool parseTaskXmlText(const QString &text, QDomDocument &doc, QString *error = nullptr);

// The definition as text: declaration with encoding="UTF-16", two blanks of
// indent per level, CR LF after every line (also the last). An element with
// text beside its child elements is written on one line with its text as
// read. Tab, line feed and carriage return in attributes, and carriage
// return in text, are written as character references; the other control
// characters, which XML cannot hold at all, are left out (registration
// refuses a definition that holds one: see taskXmlTextError).
QString taskXmlText(const QDomDocument &doc);
// The same as UTF-16LE bytes with byte-order mark: the stored form.
QByteArray taskXmlBytes(const QDomDocument &doc);

// Empty when every name, attribute and text of the definition can be
// written as it is; otherwise what cannot be (a control character other
// than tab, line feed and carriage return, U+FFFE, U+FFFF or half of a
// surrogate pair: XML has no form for them, so they would be lost).
QString taskXmlTextError(const QDomDocument &doc);

// A new definition as the service hands it out: registration information,
// an empty trigger list, the principal "Author", default settings and an
// empty action list.
QDomDocument newTaskDocument();

// Element helpers. Names are the schema's local names.
QDomElement childElement(const QDomElement &parent, const QString &name);
QString childText(const QDomElement &parent, const QString &name, const QString &defaultText = QString());
// The child, created at its place in the schema's order when missing.
QDomElement ensureChild(QDomElement parent, const QString &name);
void setChildText(QDomElement parent, const QString &name, const QString &text);
void removeChildren(QDomElement parent, const QString &name);
// Text of an element ("true"/"1" for Booleans).
bool elementBool(const QDomElement &parent, const QString &name, bool defaultValue);
void setElementBool(QDomElement parent, const QString &name, bool value);

// Date-times and durations.
// The clock time written in a scheduler time text (a zone part is not
// applied); invalid for an empty or unreadable text. hasZone tells whether
// a zone part followed the seconds. Numbers are read in full. A clock time
// the local clocks skip (the hour when summer time begins) comes back as a
// date-time that is not valid but keeps its date and time (hasClockTime),
// so that it is written back as it was read.
QDateTime parseXmlTime(const QString &text, bool *hasZone = nullptr, bool *valid = nullptr);
// "yyyy-mm-ddThh:nn:ss", with the zone offset of that local date-time
// appended when useZone ("Z", "+01:00", "-05:00"); empty for a value
// without date or time. A skipped clock time is written as it reads, with
// the offset of the time it stands for (localClockTime).
QString formatXmlTime(const QDateTime &local, bool useZone);
// True when the value has a date and a time: a valid date-time, or a
// skipped clock time as parseXmlTime gives it.
bool hasClockTime(const QDateTime &value);
// The moment a local clock time stands for: itself when the clocks show
// it; a time in the gap when the clocks go forward becomes the first valid
// time after the gap (2:30 on the morning summer time begins at 2:00 in
// Berlin becomes 3:00). Invalid without a date or a time.
QDateTime localClockTime(const QDate &date, const QTime &time);
inline QDateTime localClockTime(const QDateTime &clock) { return localClockTime(clock.date(), clock.time()); }
// Seconds of an ISO 8601 duration: days, then after "T" hours, minutes and
// seconds, each read in full; 0 for a text that does not begin with "P".
// Saturates at 0xFFFFFFFF.
uint32_t parseDuration(const QString &text);
// The duration text of a number of seconds: empty for 0, "PT1H30M",
// "P1D", "P1DT2H" (the part below a day is kept, so a duration reads back
// as it was).
QString formatDuration(uint32_t seconds);

} // namespace platform
