/*
 * Checks the registry lookup behind event sources and the text log that events go to. The tests
 * that touch files first construct a TestEnvironment, whose platform root holds both registry.ini
 * and eventlog/Application.log, so they see just the keys and records they put there. The writing
 * test runs in a circle: WriteToEventLog appends, readEventLog turns the lines back into records,
 * and the raw text is then compared to pin down the format. The last test drives the line
 * formatter and parser directly, without a file.
 */
#include "platform/EventLog.h"
#include "platform/PlatformRoot.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// A second call replaces the first text, so a test can change the registry midway; the lookup then
// has to read the file again instead of keeping an earlier answer.
void writeRegistry(const testsupport::TestEnvironment &env, const QByteArray &text)
{
    env.writeFile(QStringLiteral("platform/registry.ini"), text);
}

TEST(EventLog, SourceRegisteredOnlyByItsKeyUnderTheApplicationLog)
{
    testsupport::TestEnvironment env;
    // writeRegistry writes below "platform/", so its text is seen only if the platform root is
    // that folder. Otherwise the negative checks would pass for the wrong reason.
    ASSERT_EQ(env.platformRoot(), env.path("platform"));
    EXPECT_FALSE(EventSourceExists("Karvel")) << "no registry file";

    writeRegistry(env, "[HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\Other]\r\nX=1\r\n"
                       "[HKCU\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\Karvel]\r\nX=1\r\n"
                       "[HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\System\\Karvel]\r\nX=1\r\n");
    EXPECT_FALSE(EventSourceExists("Karvel")) << "another source, the user's root, another log";
    EXPECT_TRUE(EventSourceExists("Other"));
    EXPECT_FALSE(EventSourceExists(""));

    // Differs from the keys above in the long root name and in the case of System, EventLog and
    // karvel, and holds no values.
    const QByteArray reg = "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\EventLog\\Application\\karvel]\r\n";
    writeRegistry(env, reg);
    EXPECT_TRUE(EventSourceExists("Karvel")) << "an empty key counts; names compare without case";
    EXPECT_EQ(testsupport::readFile(env.platformRoot() + "/registry.ini"), reg) << "only read";
}

TEST(EventLog, WritesOneLinePerEventWithTypeCategoryIdAndStrings)
{
    testsupport::TestEnvironment env;
    ASSERT_TRUE(platform::actionsRecorded());
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-5);

    EXPECT_EQ(WriteToEventLog("Karvel", platform::EVENTLOG_INFORMATION_TYPE, 2, 0x40000017,
                              {"Docs", "/home/u/My Tasks/docs.buj", "Full", "2"}),
              0);
    EXPECT_EQ(WriteToEventLog("Karvel", platform::EVENTLOG_ERROR_TYPE, 2, 0xC0000016, {}), 0);
    // Unescaped, the tab would split this string into two fields and the line feed would end the
    // record early.
    EXPECT_EQ(WriteToEventLog("Karvel", platform::EVENTLOG_ERROR_TYPE, 2, 0xC000001A,
                              {"", "a\tb\\c\r\nd"}),
              0);

    const QList<platform::EventRecord> events = platform::readEventLog();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].source, "Karvel");
    EXPECT_EQ(events[0].type, platform::EVENTLOG_INFORMATION_TYPE);
    EXPECT_EQ(events[0].category, 2);
    EXPECT_EQ(events[0].eventId, 0x40000017u);
    EXPECT_EQ(events[0].strings, (QStringList{"Docs", "/home/u/My Tasks/docs.buj", "Full", "2"}));
    EXPECT_GE(events[0].time, before);
    EXPECT_LE(events[0].time, QDateTime::currentDateTime());
    EXPECT_EQ(events[1].eventId, 0xC0000016u);
    // No strings must come back as an empty list, not as a list with one empty string.
    EXPECT_TRUE(events[1].strings.isEmpty());
    EXPECT_EQ(events[2].strings, (QStringList{"", "a\tb\\c\r\nd"})) << "an empty string stays one";

    // The file itself: one line per event, fields by tab, escapes in strings.
    const QByteArray text = testsupport::readFile(env.platformRoot() + "/eventlog/Application.log");
    const QList<QByteArray> lines = text.split('\n');
    // Three records each end in a line feed, so the split gives three lines and an empty piece
    // behind the last.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_TRUE(lines[0].endsWith("\tKarvel\tinformation\t2\t0x40000017\tDocs\t/home/u/My Tasks/docs.buj\tFull\t2"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\tKarvel\terror\t2\t0xC0000016")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("\terror\t2\t0xC000001A\t\ta\\tb\\\\c\\r\\nd")) << lines[2].toStdString();
}

TEST(EventLog, UnregisterableSourceWritesNothingAndFailedReportGivesTheError)
{
    testsupport::TestEnvironment env;
    // An empty source returns 0, the same as success, so the absent log file is what shows that
    // nothing was written.
    EXPECT_EQ(WriteToEventLog("", platform::EVENTLOG_ERROR_TYPE, 2, 0xC0000015, {"x"}), 0);
    EXPECT_FALSE(QFile::exists(platform::eventLogFileName()));

    // The log's folder is a file: the report fails with a system error.
    env.writeFile("platform/eventlog", "not a folder");
    EXPECT_NE(WriteToEventLog("Karvel", platform::EVENTLOG_ERROR_TYPE, 2, 0xC0000015, {"x"}), 0);
}

TEST(EventLog, LineRoundTripAndMalformedLines)
{
    platform::EventRecord e;
    e.time = QDateTime(QDate(2024, 1, 3), QTime(10, 11, 12, 345));
    e.source = "Karvel";
    e.type = platform::EVENTLOG_WARNING_TYPE;
    // Category and identifier sit at the top of 16 and 32 bits, where truncation or a sign would
    // show.
    e.category = 65535;
    e.eventId = 0xFFFFFFFF;
    // The first string is a backslash and a letter t, not a tab; doubling the backslash keeps the
    // parser from turning it into one. The empty last string leaves a tab at the end of the line.
    e.strings = {"\\t", "x\ny", ""};
    const QString line = platform::formatEventLine(e);
    EXPECT_EQ(line, "2024-01-03T10:11:12.345\tKarvel\twarning\t65535\t0xFFFFFFFF\t\\\\t\tx\\ny\t");
    platform::EventRecord back;
    ASSERT_TRUE(platform::parseEventLine(line, back));
    EXPECT_EQ(back, e);

    const char *bad[] = {
        "",
        "2024-01-03T10:11:12.345\tKarvel\twarning\t2",                // no identifier
        "2024-01-03T10:11:12.345\tKarvel\tnotice\t2\t0x40000017",     // unknown type
        "2024-01-03T10:11:12.345\tKarvel\terror\t70000\t0x40000017",  // category beyond 16 bits
        "2024-01-03T10:11:12.345\tKarvel\terror\t2\t40000017",        // identifier without 0x
        "yesterday\tKarvel\terror\t2\t0x40000017",                    // no time
    };
    for (const char *b : bad) {
        platform::EventRecord r;
        EXPECT_FALSE(platform::parseEventLine(QString::fromUtf8(b), r)) << b;
    }
}

} // namespace
