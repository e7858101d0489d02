#pragma once
// "Advanced Schedule Options": the settings of a scheduled task that the
// wizard's pages do not show (expiry, repetition, run-time limit, catching up
// a missed start, power, wake-up and network conditions). The wizard fills a
// TAdvancedSettings from the task definition and writes it back.

#include "ui/KarvelDialog.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace Ui {
class TAdvancedScheduleDialog;
}
class TSVGIconImageCollection;

struct TAdvancedSettings
{
    bool UseEndDate = false;
    bool RepeatTask = false;
    bool StopEndDuration = false;
    bool UseLimit = false;
    bool ReRun = false;
    bool PowerOnly = false;
    bool StopBattery = false;
    bool WakeUp = false;
    bool NetworkOnly = false;
    QDateTime EndDate;        // expiry moment (local)
    int MinutesLimit = 0;     // run-time limit
    int MinutesInterval = 0;  // repetition interval
    int MinutesDuration = 0;  // repetition duration
};

// How a number of minutes is shown: the item of the unit list, the largest
// number the edit takes and the number shown.
struct TMinutesDisplay
{
    int Unit = 0;
    int Max = 0;
    int Value = 0;
};

// Items of the interval and duration unit lists, and of the limit list.
enum { auHours = 0, auMinutes = 1 };
enum { alDays = 0, alHours = 1, alMinutes = 2 };

// Interval and duration: minutes when not whole hours (at most 1439), else
// hours (at most 167).
TMinutesDisplay RepetitionDisplay(int Minutes);
// The run-time limit: days for whole days or a week and more (at most 365),
// minutes below a day when not whole hours (at most 1439), else hours (at
// most 167). Divisions cut.
TMinutesDisplay LimitDisplay(int Minutes);
// The minutes a shown number stands for in a unit of either list.
int RepetitionMinutes(int Unit, int Value);
int LimitMinutes(int Unit, int Value);
// The expiry proposed for a task without one: a year from Today at 12:00.
QDateTime DefaultEndDate(const QDate &Today);

class TAdvancedScheduleDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TAdvancedScheduleDialog(QWidget *parent = nullptr);
    ~TAdvancedScheduleDialog() override;

    // True when confirmed; AdvSet is then updated, else left alone.
    bool Execute(TAdvancedSettings &AdvSet);

public slots:
    void cbExpireClick();
    void cbRepeatClick();
    void cbLimitClick();
    void cbPowerClick();
    void cbRepUnitChange(int Index);
    void cbDurUnitCloseUp(int Index);
    void cbLimitUnitChange(int Index);

private:
    void SetUnitHint(QWidget *Edit, const QString &UnitText);

    std::unique_ptr<Ui::TAdvancedScheduleDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
};

// The dialog while EditAdvancedSettings shows it.
extern TAdvancedScheduleDialog *AdvancedScheduleDialog;

// Creates the dialog for the call, runs Execute and frees it again.
bool EditAdvancedSettings(TAdvancedSettings &AdvSet);
