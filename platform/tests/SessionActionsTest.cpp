/*
 * Checks that the session actions, while in record mode, leave a tab-separated line in actions.log
 * for each call and report whether that line could be written. Both tests build their own
 * TestEnvironment and first assert that recording is on, so a failed check ends the test before an
 * action is called. recorded() turns the log back into pairs, which are compared in call order.
 */
#include "platform/PlatformRoot.h"
#include "platform/SessionActions.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

namespace {

// The (action, arguments) pairs of actions.log.
QList<QPair<QString, QString>> recorded(const testsupport::TestEnvironment &env)
{
    QList<QPair<QString, QString>> out;
    const QString text = QString::fromUtf8(testsupport::readFile(env.platformRoot() + "/actions.log"));
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts)) {
        // Empty fields are kept here, unlike in the split into lines, so the lock line with its
        // empty argument still has three fields.
        const QStringList f = line.split('\t');
        EXPECT_EQ(f.size(), 3) << line.toStdString();
        // EXPECT_EQ only notes a failure and goes on, so this check keeps f[1] and f[2] inside the
        // list.
        if (f.size() != 3)
            continue;
        EXPECT_TRUE(QDateTime::fromString(f[0], Qt::ISODate).isValid()) << line.toStdString();
        out.append({f[1], f[2]});
    }
    return out;
}

TEST(SessionActions, RecordModeOnlyRecords)
{
    testsupport::TestEnvironment env;
    // Never reach the real machine: without record mode nothing is called.
    ASSERT_TRUE(platform::actionsRecorded());

    EXPECT_TRUE(platform::suspendSystem(false, false, false));
    EXPECT_TRUE(platform::suspendSystem(true, true, true));
    EXPECT_TRUE(platform::logOffSession(false, 0x80000000u));
    EXPECT_TRUE(platform::shutDownSystem(false, true, 0x80000000u));
    EXPECT_TRUE(platform::shutDownSystem(true, false, 0));
    EXPECT_TRUE(platform::lockSession());
    EXPECT_TRUE(platform::clearShutdownBlockReason(QStringLiteral("MainForm")));

    // The all-false suspend call is logged with wakeevents=1 and the all-true one with
    // wakeevents=0: the log holds that flag inverted.
    const QList<QPair<QString, QString>> expected = {
        {"suspend", "force=0 wakeevents=1"},
        {"hibernate", "force=1 wakeevents=0"},
        {"logoff", "force=0 reason=0x80000000"},
        {"shutdown", "force=1 reason=0x80000000"},
        {"restart", "force=0 reason=0x00000000"},
        {"lock", ""},
        {"clear-shutdown-block-reason", "MainForm"},
    };
    EXPECT_EQ(recorded(env), expected);
}

TEST(SessionActions, FailedRecordIsReported)
{
    testsupport::TestEnvironment env;
    ASSERT_TRUE(platform::actionsRecorded());
    // actions.log cannot be written when a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(env.platformRoot() + "/actions.log"));
    EXPECT_FALSE(platform::lockSession());
    EXPECT_FALSE(platform::suspendSystem(false, false, false));
}

} // namespace
