/*
 * Works out which backup a schedule has due and builds the main program's parameters for it.
 * PlanStep turns the counters NextCyc and LastFull into modes and folder names and advances them
 * in the caller's schedule; StepParams then words each planned start. IsRunnableSchedule has to
 * accept the schedule first, since PlanStep divides by Steps unchecked. Nothing is stored here, so
 * keeping the advanced counters is up to the caller.
 */
#include "cadenzo/ScheduleStep.h"

#include "foundation/BuConsts.h"
#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "product/KvUtils.h"

namespace {

const QDate kDayZero(1899, 12, 30);

// Monday first, indexed by ISO day minus 1; untranslated, so folder names do not change with the
// language.
const char *const kWeekdays[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};

bool isIsoDay(int Day)
{
    return Day >= 1 && Day <= 7;
}

} // namespace

QString ModeOptionWord(TBackupMode Mode)
{
    switch (Mode) {
    case bmFull: return QStringLiteral("full");
    case bmDifferential: return QStringLiteral("differential");
    case bmIncremental: return QStringLiteral("incremental");
    }
    return QString();
}

QString ModeFolderLetter(TBackupMode Mode)
{
    switch (Mode) {
    case bmFull: return QStringLiteral("F");
    case bmDifferential: return QStringLiteral("D");
    case bmIncremental: return QStringLiteral("I");
    }
    return QString();
}

QString ModeDisplayWord(TBackupMode Mode)
{
    switch (Mode) {
    case bmFull: return _("Full");
    case bmDifferential: return _("Differential");
    case bmIncremental: return _("Incremental");
    }
    return QString();
}

int DayNumber(const QDate &Date)
{
    return static_cast<int>(kDayZero.daysTo(Date));
}

QString WeekdayAbbreviation(int IsoDay)
{
    return isIsoDay(IsoDay) ? QString::fromLatin1(kWeekdays[IsoDay - 1]) : QString();
}

QString GetDayName(int Day, bool Long)
{
    if (!isIsoDay(Day))
        return QString();
    // The format settings count from Sunday.
    const size_t i = static_cast<size_t>(Day % 7);
    return Long ? ProgFormatSettings.LongDayNames[i] : ProgFormatSettings.ShortDayNames[i];
}

bool IsWeeklySchedule(const TSchedTask &S)
{
    return S.Steps == WeeklySteps;
}

int TotalSteps(const TSchedTask &S)
{
    return S.Cycles * S.Steps;
}

bool IsRunnableSchedule(const TSchedTask &S)
{
    if (S.Cycles < 1 || S.Steps < 1)
        return false;
    // Multiplied in 64 bits so that the check itself cannot overflow; TotalSteps multiplies in
    // int.
    if (qint64(S.Cycles) * S.Steps > 0x7FFFFFFF)
        return false;
    return !IsWeeklySchedule(S) || isIsoDay(S.FirstDay);
}

TStepPlan PlanStep(TSchedTask &S, int Weekday, bool Repeat)
{
    TStepPlan plan;
    const bool weekly = IsWeeklySchedule(S);
    const int total = TotalSteps(S);

    // First start: the weekly rhythm begins on its full-backup day only.
    if (S.NextCyc <= 0) {
        S.NextCyc = !weekly || Weekday == S.FirstDay ? 1 : 0;
        // There is no earlier step to go back to; with Repeat still set, the fresh 1 would become
        // the last step.
        Repeat = false;
    }
    if (S.NextCyc <= 0) {
        plan.Waiting = true;
        return plan;
    }
    // Run again: the same number, mode and folder as earlier today.
    if (Repeat)
        S.NextCyc = S.NextCyc == 1 ? total : S.NextCyc - 1;

    TStepStart &regular = plan.Regular;
    if (weekly) {
        // Numbers 1 to 7 give week 1, 8 gives week 2.
        const int week = (S.NextCyc - 1) / 7 + 1;
        const QString folder = QStringLiteral("Bu") + WeekdayAbbreviation(Weekday) + QString::number(week);
        // With no full backup recorded, the current week is assumed, so no catch-up is planned.
        const int lastFullWeek = S.LastFull <= 0 ? week : (S.LastFull - 1) / 7 + 1;
        if (lastFullWeek != week && Weekday != S.FirstDay) {
            TStepStart catchUp;
            catchUp.Mode = bmFull;
            catchUp.Folder = QStringLiteral("Bu") + WeekdayAbbreviation(S.FirstDay) + QString::number(week)
                             + ModeFolderLetter(bmFull);
            catchUp.StepNumber = S.NextCyc;
            plan.CatchUp = catchUp;
            // The first number of this week (10 gives 8), so that the week's later steps plan no
            // second catch-up.
            S.LastFull = (S.NextCyc - 1) / 7 * 7 + 1;
        }
        if (Weekday == S.FirstDay) {
            regular.Mode = bmFull;
            S.LastFull = S.NextCyc;
        } else {
            regular.Mode = S.Diff ? bmDifferential : bmIncremental;
        }
        regular.Folder = folder + ModeFolderLetter(regular.Mode);
    } else {
        const int digits = total <= 99 ? 2 : 3;
        // With Steps = 5, the numbers 1, 6 and 11 are full backups.
        regular.Mode = (S.NextCyc - 1) % S.Steps == 0 ? bmFull : S.Diff ? bmDifferential : bmIncremental;
        regular.Folder = QStringLiteral("Bu") + IntToZeroStr(S.NextCyc, digits) + ModeFolderLetter(regular.Mode);
    }

    // Advanced only after mode and folder have used the current number; with 14 steps, 14 wraps to
    // 1, which a repeat turns back into 14.
    ++S.NextCyc;
    if (S.NextCyc > total)
        S.NextCyc = 1;
    regular.StepNumber = S.NextCyc;
    return plan;
}

// Options is appended without a separator, so it has to bring its own leading blank.
QString StepParams(const QString &Task, TBackupMode Mode, const QString &Folder, const QString &Options)
{
    // In double quotes when it holds a blank; also when it holds a tab or a
    // double quote, which Linux file names may, so that the main program
    // gets the path as it is.
    return QuoteIfNeeded(Task, QStringLiteral(" \t\"")) + MakeOptionValue(QStringLiteral("startapp"), QStringLiteral("cadenzo"))
           + MakeOption(QStringLiteral("mode")) + QLatin1Char(':') + ModeOptionWord(Mode)
           + MakeOptionValue(QStringLiteral("backupdir"), Folder) + MakeOption(QStringLiteral("force")) + Options;
}
