// Task definitions read and written: the depth limit, text beside
// elements, control characters in attributes, and clock times that summer
// time skips.

#include "platform/TaskXml.h"
#include "testsupport/ScopedTimeZone.h"

#include <QStringConverter>
#include <QTextStream>
#include <QThread>

#include <memory>

#include <gtest/gtest.h>

namespace {

QString nested(int depth)
{
    QString xml = QStringLiteral("<Task>");
    for (int i = 1; i < depth; ++i)
        xml += QStringLiteral("<a>");
    for (int i = 1; i < depth; ++i)
        xml += QStringLiteral("</a>");
    return xml + QStringLiteral("</Task>");
}

QString rewrite(const QString &text)
{
    QDomDocument doc;
    QString error;
    EXPECT_TRUE(platform::parseTaskXmlText(text, doc, &error)) << error.toStdString();
    return platform::taskXmlText(doc);
}

TEST(TaskXml, NestingDeeperThanTheLimitIsRefused)
{
    QDomDocument doc;
    QString error;
    EXPECT_TRUE(platform::parseTaskXmlText(nested(platform::MaxTaskXmlDepth), doc, &error)) << error.toStdString();
    EXPECT_EQ(platform::taskXmlText(doc).count(QStringLiteral("<a>")), platform::MaxTaskXmlDepth - 2);
    EXPECT_FALSE(platform::parseTaskXmlText(nested(platform::MaxTaskXmlDepth + 1), doc, &error));
    EXPECT_EQ(error, QStringLiteral("elements nested deeper than 64 levels (line 1)"));
    // Found by fuzzing: 20,000 levels overflowed the writer's stack (as
    // many as fit into the largest definition read).
    const QString deep = nested(15000);
    QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    error.clear();
    EXPECT_FALSE(platform::parseTaskXml(enc(deep), doc, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("elements nested deeper"))) << error.toStdString();
}

// The depth is counted by the parse that reads the definition: no form of
// it that a separate count would read differently gets a deep tree past.
TEST(TaskXml, NoFormOfADefinitionSwitchesTheDepthLimitOff)
{
    QString opens, closes;
    for (int i = 0; i < 10000; ++i) {
        opens += QStringLiteral("<a>");
        closes += QStringLiteral("</a>");
    }
    const QString forms[] = {
        // Found by fuzzing: an undeclared prefix stopped the separate count.
        QStringLiteral("<Task><p:x/>") + opens + closes + QStringLiteral("</Task>"),
        QStringLiteral("<Task><p:x/>") + opens,   // and never closed
        QStringLiteral("<Task xmlns:p=\"urn:x\"><p:x/>") + QString(opens).replace(QStringLiteral("<a>"), QStringLiteral("<p:a>"))
            + QString(closes).replace(QStringLiteral("</a>"), QStringLiteral("</p:a>")) + QStringLiteral("</Task>"),
    };
    for (const QString &form : forms) {
        QDomDocument doc;
        QString error;
        EXPECT_FALSE(platform::parseTaskXmlText(form, doc, &error)) << form.left(60).toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("elements nested deeper than 64 levels"))) << error.toStdString();
    }
}

// The definition read is the tree QDomDocument reads with namespaces off:
// the same nodes, so the same file is written back.
TEST(TaskXml, ReadAsTheDomReadsIt)
{
    const QString docs[] = {
        QStringLiteral("<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\" version=\"1.4\">\r\n"
                       "  <RegistrationInfo><Date>2024-03-01T06:30:00</Date><Author>host\\anna</Author></RegistrationInfo>\r\n"
                       "  <Triggers><CalendarTrigger><StartBoundary>2024-03-01T06:30:00</StartBoundary>"
                       "<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger></Triggers>\r\n"
                       "</Task>"),
        QStringLiteral("<Task><Data><![CDATA[<raw> & \"q\"]]>&amp;&lt;&#x1F600;</Data><Actions Context=\"A&quot;B\"/></Task>"),
        QStringLiteral("<Task><Data><![CDATA[   ]]></Data><Description>\u00a0</Description><a>  x  </a><b>\t\n</b></Task>"),
        QStringLiteral("<!-- before --><Task a:b=\"1\" xmlns:a=\"urn:a\"><a:x a:y=\"2\"><!-- in --><?pi data?>t</a:x></Task><!-- after -->"),
        QStringLiteral("<Task><Author>anna &amp; ben and &#169;</Author></Task>"),
        QStringLiteral("<Task><Description>one <b>two</b> three</Description><p:x q:y=\"1\"/></Task>"),
    };
    for (const QString &text : docs) {
        QDomDocument ours, dom;
        QString error;
        ASSERT_TRUE(platform::parseTaskXmlText(text, ours, &error)) << error.toStdString();
        ASSERT_TRUE(dom.setContent(text, false)) << text.toStdString();
        const auto tree = [](const QDomDocument &d) {
            QString out;
            QTextStream stream(&out);
            d.documentElement().save(stream, -1);
            return out;
        };
        EXPECT_EQ(tree(ours).toStdString(), tree(dom).toStdString()) << text.toStdString();
        EXPECT_EQ(platform::taskXmlText(ours).toStdString(), platform::taskXmlText(dom).toStdString()) << text.toStdString();
    }
}

// Found by fuzzing: nested entities turned a 64 KB definition into hundreds
// of megabytes. A document type declaration, where entities are declared,
// is refused before anything it declares is expanded, and a definition
// larger than the largest read is refused unread.
TEST(TaskXml, EntitiesAndOversizedDefinitionsAreRefused)
{
    QString entities = QStringLiteral("<!ENTITY e0 \"<a/>\">");
    for (int i = 1; i <= 70; ++i)
        entities += QStringLiteral("<!ENTITY e%1 \"<a>&e%2;</a>\">").arg(i).arg(i - 1);
    QString laughs = QStringLiteral("<!ENTITY l0 \"lol\">");
    for (int i = 1; i <= 9; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"%2\">").arg(i).arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10));
    QString manyReferences = QStringLiteral("&l9;").repeated(15000);
    const QString forms[] = {
        QStringLiteral("<!DOCTYPE Task [") + entities + QStringLiteral("]><Task>&e70;</Task>"),
        QStringLiteral("<!DOCTYPE Task [") + laughs + QStringLiteral("]><Task><Description>") + manyReferences
            + QStringLiteral("</Description></Task>"),
        QStringLiteral("<?xml version=\"1.0\"?>\r\n<!DOCTYPE Task>\r\n<Task />"),
    };
    for (const QString &form : forms) {
        QDomDocument doc;
        QString error;
        QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        EXPECT_FALSE(platform::parseTaskXml(enc(form), doc, &error)) << form.left(60).toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("a task definition may not hold a document type declaration (line ")))
            << error.toStdString();
        EXPECT_TRUE(doc.isNull());
    }
    // The largest definition is read, one byte more is not: bytes of the
    // file, in UTF-16 with its byte-order mark and in UTF-8 alike.
    const QString head = QStringLiteral("<Task><Description>"), tail = QStringLiteral("</Description></Task>");
    QDomDocument doc;
    QString error;
    for (const bool utf16 : {true, false}) {
        const qsizetype unit = utf16 ? 2 : 1;
        const qsizetype room = platform::MaxTaskXmlBytes - (head.size() + tail.size()) * unit - (utf16 ? 2 : 0);
        QStringEncoder enc(utf16 ? QStringConverter::Utf16LE : QStringConverter::Utf8,
                           utf16 ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        QByteArray largest = enc(head + QString(room / unit, QLatin1Char('x')) + tail);
        ASSERT_EQ(largest.size(), platform::MaxTaskXmlBytes);
        EXPECT_TRUE(platform::parseTaskXml(largest, doc, &error)) << utf16 << error.toStdString();
        largest.insert(largest.size() - tail.size() * unit, utf16 ? QByteArray("x\0", 2) : QByteArray("x"));
        EXPECT_FALSE(platform::parseTaskXml(largest, doc, &error)) << utf16;
        EXPECT_EQ(error, QStringLiteral("the definition is larger than 262144 bytes"));
    }
    EXPECT_FALSE(platform::parseTaskXmlText(QString(platform::MaxTaskXmlBytes / 2 + 1, QLatin1Char(' ')), doc, &error));
    EXPECT_EQ(error, QStringLiteral("the definition is larger than 262144 bytes"));
}

TEST(TaskXml, TheWriterNeedsNoStackForDepth)
{
    // A tree built in memory is not limited by the reader. Written on a
    // thread with a small stack, a writer that descends by recursion would
    // overflow it.
    constexpr int Depth = 5000;
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Task"));
    doc.appendChild(e);
    for (int i = 0; i < Depth; ++i)
        e = e.appendChild(doc.createElement(QStringLiteral("a"))).toElement();
    e.appendChild(doc.createTextNode(QStringLiteral("x")));
    QString text;
    std::unique_ptr<QThread> writer(QThread::create([&] { text = platform::taskXmlText(doc); }));
    writer->setStackSize(256 * 1024);
    writer->start();
    ASSERT_TRUE(writer->wait(60000));
    EXPECT_TRUE(text.contains(QStringLiteral("<a>x</a>")));
    EXPECT_EQ(text.count(QStringLiteral("</a>")), Depth);
}

TEST(TaskXml, TextBesideElementsComesBackAsRead)
{
    const QString in = QStringLiteral("<Task><Data>before <b>bold</b> after\n  line</Data><Settings><Enabled>true</Enabled>"
                                      "</Settings></Task>");
    const QString once = rewrite(in);
    EXPECT_EQ(once, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                                   "<Task>\r\n"
                                   "  <Data>before <b>bold</b> after\n  line</Data>\r\n"
                                   "  <Settings>\r\n"
                                   "    <Enabled>true</Enabled>\r\n"
                                   "  </Settings>\r\n"
                                   "</Task>\r\n"));
    EXPECT_EQ(rewrite(once), once);
    EXPECT_EQ(rewrite(rewrite(once)), once);
}

TEST(TaskXml, ControlCharactersInAttributes)
{
    QDomDocument doc;
    QDomElement task = doc.createElement(QStringLiteral("Task"));
    doc.appendChild(task);
    task.setAttribute(QStringLiteral("a"), QStringLiteral("tab\there\r\nend\x01."));
    task.appendChild(doc.createTextNode(QStringLiteral("t\tx\r\n\x02y")));
    const QString text = platform::taskXmlText(doc);
    EXPECT_TRUE(text.contains(QStringLiteral("a=\"tab&#9;here&#xD;&#xA;end.\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(">t\tx&#xD;\ny<"))) << text.toStdString();
    QDomDocument back;
    QString error;
    ASSERT_TRUE(platform::parseTaskXmlText(text, back, &error)) << error.toStdString();
    EXPECT_EQ(back.documentElement().attribute(QStringLiteral("a")), QStringLiteral("tab\there\r\nend."));
    EXPECT_EQ(back.documentElement().text(), QStringLiteral("t\tx\r\ny"));
}


TEST(TaskXml, AClockTimeInTheSpringGap)
{
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    const QString written = QStringLiteral("2024-03-31T02:30:00");
    const QDateTime t = platform::parseXmlTime(written);
    EXPECT_TRUE(platform::hasClockTime(t));
    EXPECT_EQ(t.date(), QDate(2024, 3, 31));
    EXPECT_EQ(t.time(), QTime(2, 30));
    EXPECT_EQ(platform::formatXmlTime(t, false), written);
    EXPECT_EQ(platform::formatXmlTime(t, true), written + QStringLiteral("+02:00"));
    // The moment it stands for: the first valid time after the gap.
    const QDateTime moment = platform::localClockTime(t);
    ASSERT_TRUE(moment.isValid());
    EXPECT_EQ(moment, QDateTime(QDate(2024, 3, 31), QTime(3, 0)));
    EXPECT_EQ(moment.toUTC(), QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC));
    EXPECT_EQ(platform::localClockTime(QDate(2024, 3, 31), QTime(2, 0)), QDateTime(QDate(2024, 3, 31), QTime(3, 0)));
    EXPECT_EQ(platform::localClockTime(QDate(2024, 3, 31), QTime(1, 59, 59)),
              QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59)));
    EXPECT_EQ(platform::localClockTime(QDate(2024, 3, 31), QTime(3, 0)), QDateTime(QDate(2024, 3, 31), QTime(3, 0)));
    // The hour that comes twice in autumn is an ordinary time.
    EXPECT_EQ(platform::localClockTime(QDate(2024, 10, 27), QTime(2, 30)), QDateTime(QDate(2024, 10, 27), QTime(2, 30)));
    EXPECT_FALSE(platform::localClockTime(QDate(), QTime(2, 30)).isValid());
    EXPECT_EQ(platform::formatXmlTime(QDateTime(), false), QString());

    // A definition keeps it as written.
    const QString def = rewrite(QStringLiteral("<Task><Triggers><CalendarTrigger><StartBoundary>%1</StartBoundary>"
                                               "</CalendarTrigger></Triggers></Task>").arg(written));
    EXPECT_TRUE(def.contains(QStringLiteral("<StartBoundary>2024-03-31T02:30:00</StartBoundary>")));
}

} // namespace
