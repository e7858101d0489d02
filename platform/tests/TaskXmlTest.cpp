// Task definitions read and written: the depth limit, text beside
// elements, control characters in attributes, and clock times that summer
// time skips.

#include "platform/TaskXml.h"
#include "testsupport/ScopedTimeZone.h"

#include <QStringConverter>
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
    // Found by fuzzing: 20,000 levels overflowed the writer's stack.
    const QString deep = nested(20000);
    QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    error.clear();
    EXPECT_FALSE(platform::parseTaskXml(enc(deep), doc, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("elements nested deeper"))) << error.toStdString();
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
