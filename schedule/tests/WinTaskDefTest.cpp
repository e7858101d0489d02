// Task definitions: triggers, their descriptions, settings, and the stored
// XML of each trigger kind.

#include "schedule/WinTask.h"

#include "platform/FormatSettings.h"
#include "platform/TaskXml.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// 1 March 2024 is a Friday.
const QDateTime Start(QDate(2024, 3, 1), QTime(6, 30));

// The scheduler is gone when the task is returned, so a new task has to work without it. Nothing
// is connected or stored here.
std::unique_ptr<TWinTask> newTask()
{
    TWinTaskScheduler scheduler;
    return scheduler.NewTask();
}

// The index is that of the bit in a day set, with 0 for Sunday: bit value 2 is day(1), bit value
// 32 is day(5). The names come from the format settings and not from literals, so the expected
// texts follow the locale.
QString day(int i)
{
    return platform::defaultFormatSettings().LongDayNames[static_cast<size_t>(i)];
}

QString month(int i)
{
    return platform::defaultFormatSettings().LongMonthNames[static_cast<size_t>(i)];
}

TEST(TriggerStringTest, DailyWithRepetitionWordForWord)
{
    auto task = newTask();
    TWinTaskTrigger *t = task->NewTrigger(ttDaily);
    t->SetStartTime(Start);
    t->SetDaysInterval(3);
    // Interval and duration are in seconds: 5400 and 28800.
    t->SetInterval(90 * 60);
    t->SetDuration(8 * 3600);
    EXPECT_EQ(t->TriggerString(),
              QStringLiteral("At 06:30 every 3 days - After triggered, repeat every every hour for a duration of every 8 hours"));
    // Interval and duration stay set, but the text for a one-day interval has no repetition part.
    t->SetDaysInterval(1);
    EXPECT_EQ(t->TriggerString(), QStringLiteral("At 06:30 every day"));
}

TEST(TriggerStringTest, EachKindWordForWord)
{
    auto task = newTask();
    const QString date = LocalDateToStr(Start.date());

    TWinTaskTrigger *weekly = task->NewTrigger(ttWeekly);
    weekly->SetStartTime(Start);
    // 2 | 32 sets bits 1 and 5, Monday and Friday. The names are listed in the order of the bits.
    weekly->SetDaysOfWeek(2 | 32);
    EXPECT_EQ(weekly->TriggerString(), QStringLiteral("At 06:30 every %1, %2 of every week, starting %3").arg(day(1), day(5), date));
    weekly->SetWeeksInterval(2);
    EXPECT_EQ(weekly->TriggerString(), QStringLiteral("At 06:30 every %1, %2 of every 2 weeks, starting %3").arg(day(1), day(5), date));

    TWinTaskTrigger *monthly = task->NewTrigger(ttMonthly);
    monthly->SetStartTime(Start);
    // Day n of the month is bit n - 1, so bit 0 is the 1st and bit 14 the 15th. The top bit is not
    // a day number but the last day, whatever the length of the month.
    monthly->SetDaysOfMonth(1u | (1u << 14) | 0x80000000u);
    // Months count from bit 0 as well: 1 is January and 64, bit 6, is July.
    monthly->SetMonthsOfYear(1 | 64);
    EXPECT_EQ(monthly->TriggerString(),
              QStringLiteral("At 06:30 on 1, 15, Last of %1, %2, starting %3").arg(month(0), month(6), date));

    TWinTaskTrigger *dow = task->NewTrigger(ttMonthlyDow);
    dow->SetStartTime(Start);
    // 1, 4 and 16 are the first, third and last week. 4095 below has all twelve month bits set.
    dow->SetWeeksOfMonth(1 | 4 | 16);
    dow->SetDaysOfWeek(1);
    dow->SetMonthsOfYear(4095);
    // Only the first 40 characters are compared. With the English name that ends at "Sunday, e",
    // so the list of months is not checked here.
    EXPECT_EQ(dow->TriggerString().left(40), QStringLiteral("Runs on the First, Third, Last %1, each %2").arg(day(0), month(0)).left(40));

    TWinTaskTrigger *once = task->NewTrigger(ttTime);
    once->SetStartTime(Start);
    EXPECT_EQ(once->TriggerString(), QStringLiteral("At 06:30 on %1").arg(date));

    TWinTaskTrigger *logon = task->NewTrigger(ttLogon);
    logon->SetLogonUserId(QString());
    // An invalid date and time stands for no start, which removes the "starting at" part. It is
    // set explicitly so that the text does not depend on what a new trigger starts with.
    logon->SetStartTime(QDateTime());
    EXPECT_EQ(logon->TriggerString(), QStringLiteral("At logon of any user"));
    logon->SetStartTime(Start);
    EXPECT_EQ(logon->TriggerString(), QStringLiteral("At logon of any user, starting at 06:30 on %1").arg(date));
    logon->SetLogonUserId(QStringLiteral("host\\anna"));
    EXPECT_EQ(logon->TriggerString(), QStringLiteral("At logon of host\\anna, starting at 06:30 on %1").arg(date));

    EXPECT_EQ(task->NewTrigger(ttIdle)->TriggerString(), QStringLiteral("When computer is idle"));
    EXPECT_EQ(task->NewTrigger(ttRegistration)->TriggerString(), QStringLiteral("When task is created or modified"));
    TWinTaskTrigger *boot = task->NewTrigger(ttBoot);
    boot->SetStartTime(QDateTime());
    EXPECT_EQ(boot->TriggerString(), QStringLiteral("At system startup"));
    TWinTaskTrigger *event = task->NewTrigger(ttEvent);
    event->SetStartTime(QDateTime());
    EXPECT_EQ(event->TriggerString(), QStringLiteral("On an event"));
    // A kind without wording of its own gets this text instead of an empty one.
    EXPECT_EQ(task->NewTrigger(ttSessionStateChange)->TriggerString(), QStringLiteral("Unknown"));
}

TEST(TriggerPropertiesTest, BitSetsAndTheirLimits)
{
    auto task = newTask();
    TWinTaskTrigger *dow = task->NewTrigger(ttMonthlyDow);
    dow->SetWeeksOfMonth(1 | 4 | 16);
    // 1 + 4 + 16 = 21: the last week is part of the same number, although it can also be asked for
    // on its own.
    EXPECT_EQ(dow->WeeksOfMonth(), 21u);
    EXPECT_TRUE(dow->RunOnLastWeekOfMonth());
    // A new value replaces the whole set, so the last week is cleared too.
    dow->SetWeeksOfMonth(2);
    EXPECT_EQ(dow->WeeksOfMonth(), 2u);
    EXPECT_FALSE(dow->RunOnLastWeekOfMonth());
    // 31 is the highest valid set of five weeks. 32 is ignored and the earlier value stays.
    dow->SetWeeksOfMonth(32);
    EXPECT_EQ(dow->WeeksOfMonth(), 2u);
    // 0x41 is Sunday and Saturday. The empty set and 128, one above the seven day bits, are both
    // refused, so a trigger keeps at least one day.
    dow->SetDaysOfWeek(0x41);
    dow->SetDaysOfWeek(0);
    dow->SetDaysOfWeek(128);
    EXPECT_EQ(dow->DaysOfWeek(), 0x41u);
    dow->SetMonthsOfYear(5);
    // 4096 is the first bit after December and leaves January and March (5) in place.
    dow->SetMonthsOfYear(4096);
    EXPECT_EQ(dow->MonthsOfYear(), 5u);

    TWinTaskTrigger *monthly = task->NewTrigger(ttMonthly);
    // The last day alone is written and read back.
    monthly->SetDaysOfMonth(0x80000000u);
    EXPECT_EQ(monthly->DaysOfMonth(), 0x80000000u);
    EXPECT_TRUE(monthly->RunOnLastDayOfMonth());
    // Bit 30 is the 31st and must not be confused with bit 31, the last day: a month of 30 days
    // has a last day but no 31st.
    monthly->SetDaysOfMonth(1u << 30);
    EXPECT_EQ(monthly->DaysOfMonth(), 1u << 30);

    TWinTaskTrigger *daily = task->NewTrigger(ttDaily);
    daily->SetDaysInterval(4);
    // An interval of no days is ignored, so the 4 stays.
    daily->SetDaysInterval(0);
    EXPECT_EQ(daily->DaysInterval(), 4);
    // A daily trigger has no days of the week. Setting them has no effect, and reading gives 0 and
    // not an error.
    daily->SetDaysOfWeek(3);
    EXPECT_EQ(daily->DaysOfWeek(), 0u);
    EXPECT_EQ(daily->Delay(), 0u);
}

TEST(TriggerListTest, DeleteChecksItsIndex)
{
    auto task = newTask();
    task->NewTrigger(ttDaily);
    task->NewTrigger(ttWeekly);
    // An index past the end removes nothing and still gives true, so the count has to be checked
    // to see whether a trigger went.
    EXPECT_TRUE(task->DeleteTrigger(5));
    EXPECT_EQ(task->TriggerCount(), 2);
    EXPECT_TRUE(task->DeleteTrigger(1));
    EXPECT_EQ(task->TriggerCount(), 1);
    EXPECT_EQ(task->Triggers(0)->TriggerType(), ttDaily);
    // Refresh builds the list anew from the definition. The count shows that the trigger was
    // removed there too and does not come back.
    task->Refresh();
    EXPECT_EQ(task->TriggerCount(), 1);
}

TEST(TaskSettingsTest, DurationsInHoursAndMinutes)
{
    auto task = newTask();
    TWinTaskSettings &s = task->Settings();
    // -1 means that no deletion is set, which differs from 0, deletion without delay, written as
    // PT0S. Other values are hours: 2 becomes PT2H.
    EXPECT_EQ(s.DeleteExpiredTaskAfter(), -1);
    s.SetDeleteExpiredTaskAfter(0);
    EXPECT_TRUE(task->XmlText().contains(QStringLiteral("<DeleteExpiredTaskAfter>PT0S</DeleteExpiredTaskAfter>")));
    s.SetDeleteExpiredTaskAfter(2);
    EXPECT_TRUE(task->XmlText().contains(QStringLiteral("<DeleteExpiredTaskAfter>PT2H</DeleteExpiredTaskAfter>")));
    EXPECT_EQ(s.DeleteExpiredTaskAfter(), 2);
    EXPECT_EQ(s.ExecutionTimeLimit(), 72u);
    s.SetRestartInterval(5);
    EXPECT_EQ(s.RestartInterval(), 5u);
    s.SetPriority(tpLower);
    EXPECT_EQ(s.Priority(), tpLower);
    s.SetMultipleInstances(miQueue);
    EXPECT_EQ(s.MultipleInstances(), miQueue);
    EXPECT_EQ(task->CompatibilityAsString(), QStringLiteral("Windows 10"));
}

TEST(TaskActionTest, PathQuotesAndAppFilter)
{
    auto task = newTask();
    TWinTaskAction *a = task->NewAction(taExec);
    // One pair of enclosing quotes is removed, and the blank inside the path stays. The search by
    // program uses just the file name and ignores case.
    a->SetExecPath(QStringLiteral("\"/opt/Karvel Suite/Mailkeep\""));
    EXPECT_EQ(a->ExecPath(), QStringLiteral("/opt/Karvel Suite/Mailkeep"));
    EXPECT_EQ(task->IndexOfApp(QStringLiteral("mailkeep")), 0);
    EXPECT_EQ(task->SelectedAction(), 0);
    EXPECT_EQ(task->IndexOfApp(QStringLiteral("launchet")), -1);
    // Of three quotes the outer two go and the middle one is kept, so the stripping happens once
    // and is not repeated.
    a->SetExecPath(QStringLiteral("\"\"\""));
    EXPECT_EQ(a->ExecPath(), QStringLiteral("\""));
}

// A task of each trigger kind as the wizard builds it.
std::unique_ptr<TWinTask> sampleTask(TWinTaskTriggerType kind)
{
    auto task = newTask();
    task->SetAuthor(QStringLiteral("anna"));
    task->SetDescription(QStringLiteral("This task was created by Karvel"));
    // Author, date and user are fixed because the result is compared byte for byte with stored
    // files. A value taken from the clock or the current account would differ on each run, and a
    // change here needs those files written anew.
    task->SetDate(QDateTime(QDate(2024, 2, 28), QTime(17, 5, 9)));
    task->SetUserId(QStringLiteral("host\\anna"));
    task->SetLogonType(ltToken);
    task->SetHighestRunLevel(false);
    task->SetUserData(QStringLiteral("Schedule-Weekly"));
    TWinTaskAction *a = task->NewAction(taExec);
    a->SetExecPath(QStringLiteral("\"/opt/karvel suite/Cadenzo\""));
    a->SetExecArguments(QStringLiteral("Weekly  /prompt:delay /wait:3"));
    TWinTaskTrigger *t = task->NewTrigger(kind);
    t->SetStartTime(Start);
    switch (kind) {
    case ttTime:
        t->SetRandomDelay(600);
        break;
    case ttDaily:
        t->SetDaysInterval(2);
        t->SetInterval(90 * 60);
        t->SetDuration(8 * 3600);
        break;
    case ttWeekly:
        t->SetDaysOfWeek(2 | 32);
        t->SetWeeksInterval(1);
        break;
    case ttMonthly:
        t->SetDaysOfMonth(1u | (1u << 14) | 0x80000000u);
        t->SetMonthsOfYear(1 | 64);
        break;
    case ttMonthlyDow:
        t->SetWeeksOfMonth(1 | 16);
        t->SetDaysOfWeek(1);
        t->SetMonthsOfYear(4095);
        break;
    case ttLogon:
        t->SetDelay(30);
        break;
    // The boot trigger needs no more than its start time.
    default:
        break;
    }
    task->Settings().SetRunIfMissed(true);
    return task;
}

struct GoldenCase
{
    TWinTaskTriggerType kind;
    const char *file;
};

TEST(TaskXmlGoldenTest, EachTriggerKindByteForByte)
{
    const GoldenCase cases[] = {
        {ttTime, "task-time.xml"},       {ttDaily, "task-daily.xml"},   {ttWeekly, "task-weekly.xml"},
        {ttMonthly, "task-monthly.xml"}, {ttMonthlyDow, "task-monthlydow.xml"}, {ttLogon, "task-logon.xml"},
        {ttBoot, "task-boot.xml"},
    };
    for (const GoldenCase &c : cases) {
        auto task = sampleTask(c.kind);
        const QByteArray bytes = platform::taskXmlBytes(task->Definition());
        const QString path = QStringLiteral(KARVEL_TEST_DATA_DIR "/") + QString::fromLatin1(c.file);
        // With this variable set, the stored files are replaced before the comparison, which then
        // compares the new bytes with themselves. Look through the changed files after such a run.
        if (qEnvironmentVariableIsSet("KARVEL_WRITE_GOLDEN")) {
            // f is closed at the end of this block, so readFile below sees all that was written.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        EXPECT_EQ(bytes, testsupport::readFile(path)) << c.file;
        // Read back, the definition says the same.
        QDomDocument doc;
        ASSERT_TRUE(platform::parseTaskXml(bytes, doc));
        TWinTask again(doc);
        // The wrappers are filled from the document by Refresh, so it comes before the triggers
        // are counted.
        again.Refresh();
        ASSERT_EQ(again.TriggerCount(), 1);
        EXPECT_EQ(again.Triggers(0)->TriggerType(), c.kind) << c.file;
        EXPECT_EQ(again.Triggers(0)->TriggerString(), task->Triggers(0)->TriggerString());
        // Reading through the wrappers must not change the document, so it gives the same bytes
        // again.
        EXPECT_EQ(platform::taskXmlBytes(doc), bytes);
    }
}

TEST(TaskXmlForeignTest, UnknownElementsSurviveARewrite)
{
    QDomDocument doc;
    const QByteArray exported = testsupport::readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/exported-utf8.xml"));
    ASSERT_FALSE(exported.isEmpty());
    ASSERT_TRUE(platform::parseTaskXml(exported, doc));
    TWinTask task(doc);
    task.Refresh();
    ASSERT_EQ(task.TriggerCount(), 2);
    EXPECT_EQ(task.Triggers(1)->TriggerType(), ttEvent);
    ASSERT_EQ(task.ActionCount(), 2);
    EXPECT_EQ(task.Actions(0)->ActionType(), taMessage);
    // Action 0 shows a message, so the search starting there has to pass over it and find the
    // program at 1.
    EXPECT_EQ(task.IndexOfNextExecAction(0), 1);
    // An edit as the wizard makes it.
    task.Triggers(0)->SetDaysInterval(5);
    task.Actions(1)->SetExecArguments(QStringLiteral("Other"));
    const QString text = task.XmlText();
    // The last two entries are the edits made above. The others come from the file, and they must
    // survive although the wrappers were used to change their neighbours.
    for (const char *kept : {"<SecurityDescriptor>D:(A;;FA;;;BA)</SecurityDescriptor>", "<Source>Hand</Source>",
                             "<Vendor xmlns=\"urn:example\">", "<Note>keep me &amp; this</Note>",
                             "<ShowMessage>", "<Subscription>&lt;QueryList&gt;&lt;/QueryList&gt;</Subscription>",
                             "<DisallowStartOnRemoteAppSession>true</DisallowStartOnRemoteAppSession>",
                             "<UseUnifiedSchedulingEngine>true</UseUnifiedSchedulingEngine>",
                             "<!-- exported by hand -->", "<DaysInterval>5</DaysInterval>",
                             "<Arguments>Other</Arguments>"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(kept))) << kept;
    // Written and read again, nothing more is lost.
    QDomDocument again;
    // Goes through bytes and parser once more: a loss that appears only when the written text is
    // read again would show here.
    ASSERT_TRUE(platform::parseTaskXml(platform::taskXmlBytes(task.Definition()), again));
    EXPECT_EQ(platform::taskXmlText(again), text);
}

TEST(TaskXmlForeignTest, SetXmlTextRebuildsTheWrappers)
{
    auto task = newTask();
    task->NewTrigger(ttDaily);
    // The reference is taken before the text is replaced and used after it, so SetXmlText has to
    // keep the settings object alive and bring it up to date.
    TWinTaskSettings &settings = task->Settings();
    auto other = sampleTask(ttWeekly);
    task->SetXmlText(other->XmlText());
    // One trigger and not two: the weekly one replaces the daily one and is not added to it.
    EXPECT_EQ(task->TriggerCount(), 1);
    EXPECT_EQ(task->Triggers(0)->TriggerType(), ttWeekly);
    EXPECT_TRUE(settings.RunIfMissed());
    // Text that is not well-formed is reported by an exception, not by a return value.
    EXPECT_THROW(task->SetXmlText(QStringLiteral("<Task><Unclosed></Task>")), EOleSysError);
}

} // namespace
