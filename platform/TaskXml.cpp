#include "platform/TaskXml.h"

#include <QHash>
#include <QStringList>
#include <QStringConverter>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <vector>

namespace platform {

namespace {

// The schema's order of the children of the elements the suite writes.
// Children of other elements, and unknown children, keep their place; a new
// child goes after its known predecessors.
const QHash<QString, QStringList> &schemaOrder()
{
    static const QHash<QString, QStringList> order = [] {
        QHash<QString, QStringList> o;
        o.insert(QStringLiteral("Task"), {QStringLiteral("RegistrationInfo"), QStringLiteral("Triggers"),
                                          QStringLiteral("Principals"), QStringLiteral("Settings"),
                                          QStringLiteral("Data"), QStringLiteral("Actions")});
        o.insert(QStringLiteral("RegistrationInfo"),
                 {QStringLiteral("URI"), QStringLiteral("SecurityDescriptor"), QStringLiteral("Source"),
                  QStringLiteral("Date"), QStringLiteral("Author"), QStringLiteral("Version"),
                  QStringLiteral("Description"), QStringLiteral("Documentation")});
        const QStringList trigger{QStringLiteral("Repetition"), QStringLiteral("StartBoundary"),
                                  QStringLiteral("EndBoundary"), QStringLiteral("ExecutionTimeLimit"),
                                  QStringLiteral("Enabled"), QStringLiteral("Subscription"),
                                  QStringLiteral("UserId"), QStringLiteral("Delay"),
                                  QStringLiteral("RandomDelay"), QStringLiteral("ScheduleByDay"),
                                  QStringLiteral("ScheduleByWeek"), QStringLiteral("ScheduleByMonth"),
                                  QStringLiteral("ScheduleByMonthDayOfWeek")};
        for (const char *t : {"TimeTrigger", "CalendarTrigger", "EventTrigger", "BootTrigger", "LogonTrigger",
                              "IdleTrigger", "RegistrationTrigger", "SessionStateChangeTrigger"})
            o.insert(QString::fromLatin1(t), trigger);
        o.insert(QStringLiteral("Repetition"),
                 {QStringLiteral("Interval"), QStringLiteral("Duration"), QStringLiteral("StopAtDurationEnd")});
        o.insert(QStringLiteral("ScheduleByWeek"), {QStringLiteral("DaysOfWeek"), QStringLiteral("WeeksInterval")});
        o.insert(QStringLiteral("ScheduleByMonth"), {QStringLiteral("DaysOfMonth"), QStringLiteral("Months")});
        o.insert(QStringLiteral("ScheduleByMonthDayOfWeek"),
                 {QStringLiteral("Weeks"), QStringLiteral("DaysOfWeek"), QStringLiteral("Months")});
        o.insert(QStringLiteral("Principal"), {QStringLiteral("UserId"), QStringLiteral("GroupId"),
                                               QStringLiteral("DisplayName"), QStringLiteral("LogonType"),
                                               QStringLiteral("RunLevel")});
        o.insert(QStringLiteral("Settings"),
                 {QStringLiteral("MultipleInstancesPolicy"), QStringLiteral("DisallowStartIfOnBatteries"),
                  QStringLiteral("StopIfGoingOnBatteries"), QStringLiteral("AllowHardTerminate"),
                  QStringLiteral("StartWhenAvailable"), QStringLiteral("RunOnlyIfNetworkAvailable"),
                  QStringLiteral("IdleSettings"), QStringLiteral("AllowStartOnDemand"), QStringLiteral("Enabled"),
                  QStringLiteral("Hidden"), QStringLiteral("RunOnlyIfIdle"), QStringLiteral("WakeToRun"),
                  QStringLiteral("ExecutionTimeLimit"), QStringLiteral("DeleteExpiredTaskAfter"),
                  QStringLiteral("Priority"), QStringLiteral("RestartOnFailure")});
        o.insert(QStringLiteral("IdleSettings"), {QStringLiteral("Duration"), QStringLiteral("WaitTimeout"),
                                                  QStringLiteral("StopOnIdleEnd"), QStringLiteral("RestartOnIdle")});
        o.insert(QStringLiteral("RestartOnFailure"), {QStringLiteral("Interval"), QStringLiteral("Count")});
        o.insert(QStringLiteral("Exec"), {QStringLiteral("Command"), QStringLiteral("Arguments"),
                                          QStringLiteral("WorkingDirectory")});
        // Days and months in the order the service lists them.
        const QStringList days{QStringLiteral("Sunday"), QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                               QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                               QStringLiteral("Saturday")};
        o.insert(QStringLiteral("DaysOfWeek"), days);
        o.insert(QStringLiteral("Months"),
                 {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                  QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"), QStringLiteral("July"),
                  QStringLiteral("August"), QStringLiteral("September"), QStringLiteral("October"),
                  QStringLiteral("November"), QStringLiteral("December")});
        return o;
    }();
    return order;
}

QString escapeText(const QString &s, bool attribute)
{
    QString r;
    r.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
        case '&': r += QLatin1String("&amp;"); break;
        case '<': r += QLatin1String("&lt;"); break;
        case '>': r += QLatin1String("&gt;"); break;
        case '"':
            if (attribute)
                r += QLatin1String("&quot;");
            else
                r += c;
            break;
        case '\r': r += QLatin1String("&#xD;"); break;
        case '\n':
            if (attribute)
                r += QLatin1String("&#xA;");
            else
                r += c;
            break;
        case '\t':
            // A reader turns a tab in an attribute into a blank.
            if (attribute)
                r += QLatin1String("&#9;");
            else
                r += c;
            break;
        default:
            // XML has no form for the other control characters, not even
            // as a reference: written, they would make the file unreadable.
            if (u >= 0x20)
                r += c;
        }
    }
    return r;
}

const QString Eol = QStringLiteral("\r\n");

bool hasVisibleText(const QDomNode &node)
{
    return (node.isText() || node.isCDATASection()) && !node.nodeValue().trimmed().isEmpty();
}

// Writes a node and everything below it without recursion (a definition
// may be nested as deep as its author likes). Elements holding only
// elements get two blanks of indent per level and a line each; an element
// with text beside its elements is written inline, so that its text comes
// back as it was read instead of gaining line breaks on every rewrite.
void writeTree(const QDomNode &top, QString &out)
{
    struct Step
    {
        QDomNode node;
        int level;
        bool inline_;        // no indent and no line break around the node
        bool close;          // the end tag of an element
        bool innerInline;    // for an end tag: the element's content was inline
    };
    std::vector<Step> stack{{top, 0, false, false, false}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const QString indent = step.inline_ ? QString() : QString(step.level * 2, QLatin1Char(' '));
        const QString eol = step.inline_ ? QString() : Eol;
        const QDomNode &node = step.node;
        if (step.close) {
            out += (step.innerInline ? QString() : indent) + QLatin1String("</") + node.toElement().tagName()
                   + QLatin1Char('>') + eol;
            continue;
        }
        if (node.isComment()) {
            out += indent + QLatin1String("<!--") + node.nodeValue() + QLatin1String("-->") + eol;
            continue;
        }
        if (node.isText() || node.isCDATASection()) {
            if (step.inline_)
                out += escapeText(node.nodeValue(), false);
            continue;
        }
        if (!node.isElement())
            continue;
        const QDomElement e = node.toElement();
        out += indent + QLatin1Char('<') + e.tagName();
        // Attributes in name order: the map keeps no document order.
        const QDomNamedNodeMap attrs = e.attributes();
        QStringList names;
        for (int i = 0; i < attrs.count(); ++i)
            names << attrs.item(i).nodeName();
        names.sort();
        for (const QString &n : names)
            out += QLatin1Char(' ') + n + QLatin1String("=\"") + escapeText(e.attribute(n), true) + QLatin1Char('"');
        bool hasElement = false;
        bool mixed = false;
        QString text;
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) {
            if (c.isElement() || c.isComment())
                hasElement = true;
            else if (c.isText() || c.isCDATASection())
                text += c.nodeValue();
            mixed = mixed || hasVisibleText(c);
        }
        if (!hasElement) {
            if (text.isEmpty())
                out += QLatin1String(" />") + eol;
            else
                out += QLatin1Char('>') + escapeText(text, false) + QLatin1String("</") + e.tagName() + QLatin1Char('>') + eol;
            continue;
        }
        const bool childrenInline = step.inline_ || mixed;
        out += QLatin1Char('>') + (childrenInline ? QString() : Eol);
        stack.push_back({node, step.level, step.inline_, true, childrenInline});
        std::vector<QDomNode> children;
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling())
            children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, step.level + 1, childrenInline, false, false});
    }
}

// Reads a definition into doc, node for node as QDomDocument::setContent
// with namespace processing off builds it (the same reader: elements and
// attributes by their names as written, text that is more than blanks,
// CDATA, comments, processing instructions, entities it cannot resolve),
// and refuses elements nested deeper than MaxTaskXmlDepth as soon as it
// meets one. So the depth counted is that of the very tree read: no prefix,
// namespace or other trick that one parse takes differently from another
// can let a deep tree through. False with a message in error.
bool readTree(const QString &body, QDomDocument &doc, QString &error)
{
    QXmlStreamReader reader(body);
    reader.setNamespaceProcessing(false);
    QDomDocument d;
    QDomNode current;   // the open element; null at the top, where nodes go to d
    int depth = 0;
    // d is null until its first node is created: add to it by name.
    const auto append = [&](const QDomNode &node) {
        if (current.isNull())
            d.appendChild(node);
        else
            current.appendChild(node);
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++depth > MaxTaskXmlDepth) {
                error = QStringLiteral("elements nested deeper than %1 levels (line %2)")
                            .arg(MaxTaskXmlDepth)
                            .arg(reader.lineNumber());
                return false;
            }
            QDomElement e = d.createElement(reader.qualifiedName().toString());
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &a : attributes)
                e.setAttribute(a.qualifiedName().toString(), a.value().toString());
            append(e);
            current = e;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = depth > 0 ? current.parentNode() : QDomNode();
            break;
        case QXmlStreamReader::Characters:
            // As the DOM keeps text: not when it is only blanks (also
            // Unicode ones), except in CDATA.
            if (reader.isWhitespace() || (!reader.isCDATA() && reader.text().trimmed().isEmpty()))
                break;
            if (reader.isCDATA())
                append(d.createCDATASection(reader.text().toString()));
            else
                append(d.createTextNode(reader.text().toString()));
            break;
        case QXmlStreamReader::Comment:
            append(d.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            append(d.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                 reader.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::DTD:
            // Refused before any entity it declares can be expanded.
            error = QStringLiteral("a task definition may not hold a document type declaration (line %1)")
                        .arg(reader.lineNumber());
            return false;
        case QXmlStreamReader::EntityReference:
            append(d.createEntityReference(reader.name().toString()));
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        error = QStringLiteral("%1 (line %2, column %3)")
                    .arg(reader.errorString())
                    .arg(reader.lineNumber())
                    .arg(reader.columnNumber());
        return false;
    }
    doc = d;
    return true;
}

// Takes the next run of digits off the front of text (skipping what comes
// before it) and returns its value; false when no digit is left.
bool takeNumber(QString &text, uint64_t &value)
{
    qsizetype i = 0;
    while (i < text.size() && !text.at(i).isDigit())
        ++i;
    if (i >= text.size()) {
        text.clear();
        return false;
    }
    qsizetype j = i;
    value = 0;
    while (j < text.size() && text.at(j).isDigit()) {
        if (value < 0xFFFFFFFFull)
            value = value * 10 + static_cast<uint64_t>(text.at(j).digitValue());
        ++j;
    }
    text.remove(0, j);
    return true;
}

} // namespace

namespace {
bool parseDecoded(const QString &text, QDomDocument &doc, QString *error);
} // namespace

bool parseTaskXml(const QByteArray &bytes, QDomDocument &doc, QString *error)
{
    if (bytes.size() > MaxTaskXmlBytes) {
        if (error)
            *error = QStringLiteral("the definition is larger than %1 bytes").arg(MaxTaskXmlBytes);
        return false;
    }
    // QDomDocument honours the byte-order mark; without one the declaration
    // decides, and a text without either is UTF-8.
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto enc = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        QStringDecoder dec(enc);
        text = dec(bytes.mid(2));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        text = QString::fromUtf8(bytes);
    }
    // The limit is on the file's bytes, checked above: a UTF-8 file holds
    // up to twice the characters of a UTF-16 one.
    return parseDecoded(text, doc, error);
}

bool parseTaskXmlText(const QString &text, QDomDocument &doc, QString *error)
{
    if (text.size() > MaxTaskXmlBytes / 2) {
        if (error)
            *error = QStringLiteral("the definition is larger than %1 bytes").arg(MaxTaskXmlBytes);
        return false;
    }
    return parseDecoded(text, doc, error);
}

namespace {

bool parseDecoded(const QString &text, QDomDocument &doc, QString *error)
{
    // The declaration names the encoding of the bytes it came in; the text is
    // decoded already.
    QString body = text;
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    if (body.trimmed().startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = body.indexOf(QLatin1String("?>"));
        if (end >= 0)
            body.remove(0, end + 2);
    }
    // Reading, copying and freeing a tree all descend it recursively: a
    // definition nested deeper than any task needs is refused while it is
    // read.
    QDomDocument d;
    QString msg;
    if (!readTree(body, d, msg)) {
        if (error)
            *error = msg;
        return false;
    }
    if (d.documentElement().tagName() != QLatin1String("Task")) {
        if (error)
            *error = QStringLiteral("not a task definition");
        return false;
    }
    doc = d;
    return true;
}

} // namespace

QString taskXmlText(const QDomDocument &doc)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + Eol;
    // Comments around the root element stay too.
    for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() || n.isComment())
            writeTree(n, out);
    return out;
}

QByteArray taskXmlBytes(const QDomDocument &doc)
{
    QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return enc(taskXmlText(doc));
}

namespace {

// The first character of text that XML cannot hold, or -1.
qsizetype unwritableAt(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            return i;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(u))
            return i;
    }
    return -1;
}

} // namespace

QString taskXmlTextError(const QDomDocument &doc)
{
    // Without recursion, as the writer walks it.
    std::vector<QDomNode> stack{doc.documentElement()};
    while (!stack.empty()) {
        const QDomNode node = stack.back();
        stack.pop_back();
        QStringList texts;
        QString where;
        if (node.isElement()) {
            const QDomElement e = node.toElement();
            where = e.tagName();
            texts << e.tagName();
            const QDomNamedNodeMap attrs = e.attributes();
            for (int i = 0; i < attrs.count(); ++i)
                texts << attrs.item(i).nodeName() << attrs.item(i).nodeValue();
            for (QDomNode c = e.lastChild(); !c.isNull(); c = c.previousSibling())
                stack.push_back(c);
        } else if (node.isText() || node.isCDATASection() || node.isComment()) {
            where = node.parentNode().nodeName();
            texts << node.nodeValue();
        }
        for (const QString &t : std::as_const(texts)) {
            const qsizetype at = unwritableAt(t);
            if (at >= 0)
                return QStringLiteral("%1 holds the character U+%2, which a task definition cannot keep")
                    .arg(where)
                    .arg(t.at(at).unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

QDomDocument newTaskDocument()
{
    QDomDocument doc;
    QDomElement task = doc.createElement(QStringLiteral("Task"));
    task.setAttribute(QStringLiteral("version"), QStringLiteral("1.4"));
    task.setAttribute(QStringLiteral("xmlns"), QString::fromLatin1(TaskNamespace));
    doc.appendChild(task);
    ensureChild(task, QStringLiteral("RegistrationInfo"));
    ensureChild(task, QStringLiteral("Triggers"));
    QDomElement principal = doc.createElement(QStringLiteral("Principal"));
    principal.setAttribute(QStringLiteral("id"), QStringLiteral("Author"));
    ensureChild(task, QStringLiteral("Principals")).appendChild(principal);
    QDomElement settings = ensureChild(task, QStringLiteral("Settings"));
    setChildText(settings, QStringLiteral("MultipleInstancesPolicy"), QStringLiteral("IgnoreNew"));
    setElementBool(settings, QStringLiteral("DisallowStartIfOnBatteries"), true);
    setElementBool(settings, QStringLiteral("StopIfGoingOnBatteries"), true);
    setElementBool(settings, QStringLiteral("AllowHardTerminate"), true);
    setElementBool(settings, QStringLiteral("StartWhenAvailable"), false);
    setElementBool(settings, QStringLiteral("RunOnlyIfNetworkAvailable"), false);
    QDomElement idle = ensureChild(settings, QStringLiteral("IdleSettings"));
    setElementBool(idle, QStringLiteral("StopOnIdleEnd"), true);
    setElementBool(idle, QStringLiteral("RestartOnIdle"), false);
    setElementBool(settings, QStringLiteral("AllowStartOnDemand"), true);
    setElementBool(settings, QStringLiteral("Enabled"), true);
    setElementBool(settings, QStringLiteral("Hidden"), false);
    setElementBool(settings, QStringLiteral("RunOnlyIfIdle"), false);
    setElementBool(settings, QStringLiteral("WakeToRun"), false);
    setChildText(settings, QStringLiteral("ExecutionTimeLimit"), QStringLiteral("PT72H"));
    setChildText(settings, QStringLiteral("Priority"), QStringLiteral("7"));
    QDomElement actions = ensureChild(task, QStringLiteral("Actions"));
    actions.setAttribute(QStringLiteral("Context"), QStringLiteral("Author"));
    return doc;
}

QDomElement childElement(const QDomElement &parent, const QString &name)
{
    if (parent.isNull())
        return QDomElement();
    return parent.firstChildElement(name);
}

QString childText(const QDomElement &parent, const QString &name, const QString &defaultText)
{
    const QDomElement e = childElement(parent, name);
    return e.isNull() ? defaultText : e.text();
}

QDomElement ensureChild(QDomElement parent, const QString &name)
{
    QDomElement e = parent.firstChildElement(name);
    if (!e.isNull())
        return e;
    e = parent.ownerDocument().createElement(name);
    const QStringList order = schemaOrder().value(parent.tagName());
    const qsizetype mine = order.indexOf(name);
    if (mine >= 0) {
        for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            if (order.indexOf(c.tagName()) > mine) {
                parent.insertBefore(e, c);
                return e;
            }
        }
    }
    parent.appendChild(e);
    return e;
}

void setChildText(QDomElement parent, const QString &name, const QString &text)
{
    QDomElement e = ensureChild(parent, name);
    while (!e.firstChild().isNull())
        e.removeChild(e.firstChild());
    if (!text.isEmpty())
        e.appendChild(parent.ownerDocument().createTextNode(text));
}

void removeChildren(QDomElement parent, const QString &name)
{
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = parent.firstChildElement(name))
        parent.removeChild(e);
}

bool elementBool(const QDomElement &parent, const QString &name, bool defaultValue)
{
    const QDomElement e = childElement(parent, name);
    if (e.isNull())
        return defaultValue;
    const QString t = e.text().trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

void setElementBool(QDomElement parent, const QString &name, bool value)
{
    setChildText(parent, name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QDateTime parseXmlTime(const QString &text, bool *hasZone, bool *valid)
{
    if (hasZone)
        *hasZone = false;
    if (valid)
        *valid = true;
    if (text.isEmpty())
        return QDateTime();
    QString rest = text;
    uint64_t n[6] = {0, 0, 0, 0, 0, 0};
    for (uint64_t &v : n) {
        if (!takeNumber(rest, v))
            v = 0;
    }
    if (hasZone)
        *hasZone = !rest.isEmpty();
    const QDate date(static_cast<int>(n[0] > 9999 ? 0 : n[0]), static_cast<int>(n[1] > 12 ? 0 : n[1]),
                     static_cast<int>(n[2] > 31 ? 0 : n[2]));
    const QTime time(static_cast<int>(n[3] > 23 ? 99 : n[3]), static_cast<int>(n[4] > 59 ? 99 : n[4]),
                     static_cast<int>(n[5] > 59 ? 99 : n[5]));
    if (!date.isValid() || !time.isValid()) {
        if (valid)
            *valid = false;
        return QDateTime();
    }
    return QDateTime(date, time);
}

bool hasClockTime(const QDateTime &value)
{
    return value.date().isValid() && value.time().isValid();
}

QDateTime localClockTime(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    const QDateTime direct(date, time);
    if (direct.isValid())
        return direct;
    // Clock arithmetic on a zone without summer time, then the first
    // second whose local time exists. The gap is one stretch (an hour, in
    // a few zones half an hour or a whole day), so a search that halves it
    // finds its end.
    const QDateTime clock(date, time, Qt::UTC);
    const auto exists = [&](int64_t secs) {
        const QDateTime c = clock.addSecs(secs);
        return QDateTime(c.date(), c.time()).isValid();
    };
    int64_t bad = 0, good = 3600;
    while (!exists(good)) {
        bad = good;
        good *= 2;
        if (good > 8 * 86400)
            return QDateTime();
    }
    while (good - bad > 1) {
        const int64_t mid = bad + (good - bad) / 2;
        (exists(mid) ? good : bad) = mid;
    }
    const QDateTime c = clock.addSecs(good);
    return QDateTime(c.date(), c.time());
}

QString formatXmlTime(const QDateTime &local, bool useZone)
{
    if (!hasClockTime(local) || local.date() < QDate(1899, 12, 31))
        return QString();
    QString s = QStringLiteral("%1T%2").arg(local.date().toString(QStringLiteral("yyyy-MM-dd")),
                                              local.time().toString(QStringLiteral("hh:mm:ss")));
    if (useZone) {
        // The offset in force at that date, not today's: a summer date
        // written in winter keeps its summer offset.
        const int offset = localClockTime(local.date(), local.time()).offsetFromUtc() / 60;
        if (offset == 0) {
            s += QLatin1Char('Z');
        } else {
            const int a = offset < 0 ? -offset : offset;
            s += QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
        }
    }
    return s;
}

uint32_t parseDuration(const QString &text)
{
    if (!text.startsWith(QLatin1Char('P'), Qt::CaseInsensitive))
        return 0;
    QString rest = text.mid(1).toUpper();
    uint64_t total = 0;
    bool inTime = false;
    while (!rest.isEmpty()) {
        if (rest.at(0) == QLatin1Char('T')) {
            inTime = true;
            rest.remove(0, 1);
            continue;
        }
        if (!rest.at(0).isDigit())
            break;
        uint64_t n = 0;
        takeNumber(rest, n);
        if (rest.isEmpty())
            break;
        const QChar unit = rest.at(0);
        rest.remove(0, 1);
        if (!inTime && unit == QLatin1Char('D'))
            total += n * 86400;
        else if (inTime && unit == QLatin1Char('H'))
            total += n * 3600;
        else if (inTime && unit == QLatin1Char('M'))
            total += n * 60;
        else if (inTime && unit == QLatin1Char('S'))
            total += n;
        else if (!inTime)
            return 0;  // years, months and weeks are no form of the scheduler's
        if (total > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(total);
}

QString formatDuration(uint32_t seconds)
{
    if (seconds == 0)
        return QString();
    QString s = QStringLiteral("P");
    const uint32_t days = seconds / 86400;
    uint32_t rest = seconds % 86400;
    if (days > 0)
        s += QString::number(days) + QLatin1Char('D');
    if (rest > 0) {
        s += QLatin1Char('T');
        if (rest / 3600)
            s += QString::number(rest / 3600) + QLatin1Char('H');
        rest %= 3600;
        if (rest / 60)
            s += QString::number(rest / 60) + QLatin1Char('M');
        if (rest % 60)
            s += QString::number(rest % 60) + QLatin1Char('S');
    }
    return s;
}

} // namespace platform
