/*
 * Checks how PlanStep turns a schedule and a weekday into the next backup step, and how StepParams
 * builds the command line for a step. The tests build a TSchedTask with weekly() or cycles() and
 * mostly call step(), which flattens one plan to a short text. PlanStep moves the counters NextCyc
 * and LastFull on in the schedule it is given, so calls on one schedule build on each other and
 * their order matters.
 */
#include "cadenzo/ScheduleStep.h"

#include <gtest/gtest.h>

namespace {

// Seven steps select the weekly rhythm: cycles then counts weeks, and firstDay is the weekday of
// the full backup, 1 for Monday to 7 for Sunday.
TSchedTask weekly(int cycles, int firstDay, bool diff)
{
    TSchedTask s;
    s.SName = "Docs";
    s.Task = "/t.buj";
    s.Cycles = cycles;
    s.Steps = 7;
    s.FirstDay = firstDay;
    s.Diff = diff;
    return s;
}

// The total length is cycles times steps, so cycles(3, 4, ...) wraps after step 12. Weekday 0 does
// no harm, as this rhythm ignores it.
TSchedTask cycles(int cycles, int steps, bool diff)
{
    TSchedTask s = weekly(cycles, 0, diff);
    s.Steps = steps;
    return s;
}

// "<folder> <next>" of one regular step, or "wait".
std::string step(TSchedTask &s, int weekday, bool repeat = false)
{
    // PlanStep changes s. The number printed for the regular step is the counter after it, as
    // NextCyc then holds it; a catch-up comes first, with the counter from before the move.
    const TStepPlan p = PlanStep(s, weekday, repeat);
    if (p.Waiting)
        return "wait";
    std::string out;
    if (p.CatchUp)
        out = (p.CatchUp->Folder + "@" + QString::number(p.CatchUp->StepNumber) + " + ").toStdString();
    return out + (p.Regular.Folder + " " + QString::number(p.Regular.StepNumber)).toStdString();
}

TEST(ScheduleStep, DayNumbersWeekdaysAndModes)
{
    // Day 0 is 30 December 1899. 1 March 1900 is day 61: 2 days to 1 January, then 31 and 28, as
    // 1900 was no leap year.
    EXPECT_EQ(DayNumber(QDate(2024, 1, 1)), 45292);
    EXPECT_EQ(DayNumber(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DayNumber(QDate(1900, 3, 1)), 61);
    // Indexes 0 and 8 lie just outside Monday to Sunday and must give an empty text.
    const char *abbr[] = {"", "Mo", "Tu", "We", "Th", "Fr", "Sa", "Su", ""};
    for (int d = 0; d <= 8; ++d)
        EXPECT_EQ(WeekdayAbbreviation(d), abbr[d]) << d;
    EXPECT_EQ(ModeOptionWord(bmFull) + ModeOptionWord(bmDifferential) + ModeOptionWord(bmIncremental),
              "fulldifferentialincremental");
    EXPECT_EQ(ModeFolderLetter(bmFull) + ModeFolderLetter(bmDifferential) + ModeFolderLetter(bmIncremental), "FDI");
    EXPECT_EQ(ModeDisplayWord(bmDifferential), "Differential");
}

TEST(ScheduleStep, WeeklyTraceFromAMonday)
{
    // Two weeks, full backup on Wednesday, incremental; started once a day
    // from a Monday (weekday 1) on.
    TSchedTask s = weekly(2, 3, false);
    // The week in the folder name is (step - 1) / 7 + 1: step 7 is still week 1, step 8 gives
    // BuWe2F. Step 14 sets the counter back to 1.
    const char *expected[] = {
        "wait", "wait",                                                       // Mo Tu
        "BuWe1F 2", "BuTh1I 3", "BuFr1I 4", "BuSa1I 5", "BuSu1I 6", "BuMo1I 7", "BuTu1I 8",
        "BuWe2F 9", "BuTh2I 10", "BuFr2I 11", "BuSa2I 12", "BuSu2I 13", "BuMo2I 14", "BuTu2I 1",
        "BuWe1F 2",                                                           // the wrap
    };
    int weekday = 1;
    for (const char *want : expected) {
        EXPECT_EQ(step(s, weekday), want) << "weekday " << weekday;
        // LastFull takes the number of the step that made the full backup, not the counter after
        // it: 1 while NextCyc is already 2.
        if (std::string(want) == "BuWe1F 2") {
            EXPECT_EQ(s.LastFull, 1);
        }
        if (std::string(want) == "BuWe2F 9") {
            EXPECT_EQ(s.LastFull, 8);
        }
        weekday = weekday % 7 + 1;
    }
    EXPECT_EQ(s.NextCyc, 2);
}

TEST(ScheduleStep, WeeklyCatchUpAndWeekNumbers)
{
    // The computer was off on the Wednesday of week 2: Thursday is step 8.
    TSchedTask s = weekly(2, 3, false);
    s.NextCyc = 8;
    s.LastFull = 1;
    // Step 8 opens week 2 but LastFull 1 belongs to week 1, so the full backup is made up first.
    // Both share step 8, and the counter moves on by one only.
    EXPECT_EQ(step(s, 4), "BuWe2F@8 + BuTh2I 9");
    EXPECT_EQ(s.LastFull, 8);
    EXPECT_EQ(step(s, 5), "BuFr2I 10") << "one catch-up a week";

    // After a wrap the last full backup lies in a later week.
    s.NextCyc = 2;
    s.LastFull = 8;
    // Here LastFull 8 is greater than step 2, so looking for a smaller number would miss the case.
    // LastFull becomes 1, the first step of that week, although the catch-up carries number 2.
    EXPECT_EQ(step(s, 5), "BuWe1F@2 + BuFr1I 3");
    EXPECT_EQ(s.LastFull, 1);

    // Never a catch-up on the full-backup day itself, nor without any full
    // backup so far.
    s.NextCyc = 9;
    s.LastFull = 1;
    EXPECT_EQ(step(s, 3), "BuWe2F 10");
    EXPECT_EQ(s.LastFull, 9);
    s.NextCyc = 3;
    s.LastFull = 0;
    EXPECT_EQ(step(s, 6), "BuSa1I 4");

    // Week numbers without leading zeros; differential steps.
    TSchedTask w = weekly(12, 1, true);
    // (57 - 1) / 7 + 1 is 9. LastFull lies in the same week, so no catch-up joins the Tuesday
    // step.
    w.NextCyc = 57; // week 9
    w.LastFull = 57;
    EXPECT_EQ(step(w, 2), "BuTu9D 58");
    w.NextCyc = 64; // week 10
    w.LastFull = 64;
    EXPECT_EQ(step(w, 1), "BuMo10F 65");
}

TEST(ScheduleStep, WeeklyRhythmWaitsForItsDayHoweverOftenStarted)
{
    // Waiting must leave both counters at 0, or the first Sunday would not be step 1.
    TSchedTask s = weekly(2, 7, true);
    for (int day : {1, 2, 3, 4, 5, 6, 1, 6}) {
        EXPECT_EQ(step(s, day), "wait");
        EXPECT_EQ(s.NextCyc, 0);
        EXPECT_EQ(s.LastFull, 0);
    }
    EXPECT_EQ(step(s, 7), "BuSu1F 2");
}

TEST(ScheduleStep, CycleRhythm)
{
    TSchedTask s = cycles(3, 4, true);
    const char *expected[] = {"Bu01F", "Bu02D", "Bu03D", "Bu04D", "Bu05F", "Bu06D", "Bu07D",
                              "Bu08D", "Bu09F", "Bu10D", "Bu11D", "Bu12D", "Bu01F"};
    int n = 0;
    for (const char *want : expected) {
        // The weekday varies from call to call and must have no influence. Full backups fall where
        // (step - 1) % 4 is 0: steps 1, 5 and 9.
        const TStepPlan p = PlanStep(s, 1 + n % 7, false);
        ASSERT_FALSE(p.Waiting);
        EXPECT_FALSE(p.CatchUp);
        EXPECT_EQ(p.Regular.Folder, want);
        EXPECT_EQ(p.Regular.Mode, n % 4 == 0 ? bmFull : bmDifferential);
        ++n;
    }
    EXPECT_EQ(s.LastFull, 0) << "not used in the cycle rhythm";

    struct Case { int cycles, steps, next; bool diff; const char *folder; int after; };
    // The digits follow the total number of steps, with at least two: 25 * 4 = 100 gives Bu001F
    // even for step 1, while 1 * 2 still gives Bu02I.
    const Case cases[] = {
        {33, 3, 99, true, "Bu99D", 1},     // 99 steps: two digits
        {25, 4, 1, false, "Bu001F", 2},    // 100 steps: three digits
        {25, 4, 100, false, "Bu100I", 1},
        {1, 2, 2, false, "Bu02I", 1},
        {499, 2, 996, true, "Bu996D", 997},
        {499, 2, 998, true, "Bu998D", 1},
    };
    for (const Case &c : cases) {
        TSchedTask t = cycles(c.cycles, c.steps, c.diff);
        t.NextCyc = c.next;
        EXPECT_EQ(step(t, 3), std::string(c.folder) + " " + std::to_string(c.after)) << c.folder;
    }
}

TEST(ScheduleStep, RepeatRunsTheSameStepAgain)
{
    TSchedTask s = cycles(3, 4, true);
    s.NextCyc = 1; // after a wrap: the step run today was the last one
    // A repeat goes one step back from NextCyc, and from 1 to the last step, 3 * 4 = 12. The
    // counter ends where it was.
    EXPECT_EQ(step(s, 2, true), "Bu12D 1");

    TSchedTask w = weekly(2, 3, false);
    w.NextCyc = 9;
    w.LastFull = 8;
    EXPECT_EQ(step(w, 3, true), "BuWe2F 9");
    EXPECT_EQ(w.LastFull, 8);

    // Not started yet: nothing to repeat.
    TSchedTask n = cycles(3, 4, true);
    EXPECT_EQ(step(n, 2, true), "Bu01F 2");
}

TEST(ScheduleStep, HandEditedValues)
{
    struct Case { const char *what; int cycles, steps, firstDay; bool runnable; };
    const Case cases[] = {
        {"no steps", 2, 0, 1, false},
        {"negative steps", 2, -4, 1, false},
        {"no cycles", 0, 4, 1, false},
        {"weekly without a weekday", 2, 7, 0, false},
        {"weekly with weekday 8", 2, 7, 8, false},
        {"one step per cycle", 3, 1, 0, true},
        {"more than the editor allows", 1000, 4, 0, true},
        {"cycle rhythm ignores the weekday", 2, 4, 9, true},
    };
    for (const Case &c : cases) {
        TSchedTask s = cycles(c.cycles, c.steps, true);
        s.FirstDay = c.firstDay;
        EXPECT_EQ(IsRunnableSchedule(s), c.runnable) << c.what;
    }

    TSchedTask big = cycles(1000, 4, true);
    big.NextCyc = 3999;
    // (3999 - 1) % 4 is 2, hence differential; the folder number grows to four digits.
    EXPECT_EQ(step(big, 1), "Bu3999D 4000");
    TSchedTask negative = cycles(3, 4, true);
    negative.NextCyc = -5;
    EXPECT_EQ(step(negative, 1), "Bu01F 2") << "a negative counter counts as not started";
}

TEST(ScheduleStep, Parameters)
{
    // The last argument is appended as it stands, so it brings its own leading space.
    EXPECT_EQ(StepParams("/home/u/docs.buj", bmFull, "BuWe1F", " /hide /logmode:1"),
              "/home/u/docs.buj /startapp:cadenzo /mode:full /backupdir:BuWe1F /force /hide /logmode:1");
    EXPECT_EQ(StepParams("/home/u/My Tasks/docs.buj", bmIncremental, "Bu001F", " /logdir:/var/log"),
              "\"/home/u/My Tasks/docs.buj\" /startapp:cadenzo /mode:incremental /backupdir:Bu001F /force /logdir:/var/log");
    EXPECT_EQ(StepParams("/t.buj", bmDifferential, "Bu02D", ""),
              "/t.buj /startapp:cadenzo /mode:differential /backupdir:Bu02D /force");
    // Linux file names may hold double quotes and tabs: quoted, inner
    // quotes doubled, so that the path reaches the main program unchanged.
    EXPECT_EQ(StepParams("/t/say\"hi\".buj", bmFull, "Bu01F", ""),
              "\"/t/say\"\"hi\"\".buj\" /startapp:cadenzo /mode:full /backupdir:Bu01F /force");
    EXPECT_EQ(StepParams("/t/a\tb.buj", bmFull, "Bu01F", ""),
              "\"/t/a\tb.buj\" /startapp:cadenzo /mode:full /backupdir:Bu01F /force");
}

} // namespace
