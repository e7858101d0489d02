#include "schedule/AdvancedScheduleDlg.h"

#include "schedule/tests/DialogControls.h"
#include "ui/DialogSeam.h"
#include "ui/MsgDialogs.h"
#include "ui/NumberEd.h"
#include "ui/tests/UiInput.h"
#include "ui/tests/FormShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

// What the dialog shows for a number of minutes.
struct Shown
{
    QString unit;
    qlonglong value = 0, max = 0;
};

Shown Show(TKarvelDialog &d, const char *edit, const char *units)
{
    auto *e = Get<TRangeEdit>(d, edit);
    return {Get<QComboBox>(d, units)->currentText(), static_cast<qlonglong>(e->GetValue()),
            static_cast<qlonglong>(e->MaxValue())};
}

TEST(AdvancedScheduleDialog, ShowsMinutesInTheirUnitAndWritesThemBack)
{
    struct Case
    {
        int interval, limit;
        Shown interval_, limit_;
        int intervalBack, limitBack;
    };
    const Case cases[] = {
        {90, 4320, {"minute(s)", 90, 1439}, {"day(s)", 3, 365}, 90, 4320},
        {120, 10100, {"hour(s)", 2, 167}, {"day(s)", 7, 365}, 120, 10080},
        {60, 45, {"hour(s)", 1, 167}, {"minute(s)", 45, 1439}, 60, 45},
        {1439, 180, {"minute(s)", 1439, 1439}, {"hour(s)", 3, 167}, 1439, 180},
        // A limit of whole hours above a day that is no whole day: hours.
        {30, 1500, {"minute(s)", 30, 1439}, {"hour(s)", 25, 167}, 30, 1500},
    };
    for (const Case &c : cases) {
        TAdvancedSettings set;
        set.RepeatTask = true;
        set.UseLimit = true;
        set.MinutesInterval = c.interval;
        set.MinutesDuration = c.interval;
        set.MinutesLimit = c.limit;
        Shown interval, duration, limit;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            interval = Show(d, "edInterval", "cbRepUnit");
            duration = Show(d, "edDuration", "cbDurUnit");
            limit = Show(d, "edLimit", "cbLimitUnit");
            Ok(d);
        });
        ASSERT_TRUE(EditAdvancedSettings(set));
        EXPECT_EQ(interval.unit, c.interval_.unit) << c.interval;
        EXPECT_EQ(interval.value, c.interval_.value) << c.interval;
        EXPECT_EQ(interval.max, c.interval_.max) << c.interval;
        EXPECT_EQ(duration.unit, c.interval_.unit) << c.interval;
        EXPECT_EQ(duration.value, c.interval_.value) << c.interval;
        EXPECT_EQ(limit.unit, c.limit_.unit) << c.limit;
        EXPECT_EQ(limit.value, c.limit_.value) << c.limit;
        EXPECT_EQ(limit.max, c.limit_.max) << c.limit;
        EXPECT_EQ(set.MinutesInterval, c.intervalBack);
        EXPECT_EQ(set.MinutesDuration, c.intervalBack);
        EXPECT_EQ(set.MinutesLimit, c.limitBack);
    }
}

TEST(AdvancedScheduleDialog, ProposesAYearAheadAndStoresWholeMinutes)
{
    TAdvancedSettings set;
    QDate date;
    QTime time;
    bool pickersEnabled = true;
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        date = Get<QDateEdit>(d, "dpDate")->date();
        time = Get<QTimeEdit>(d, "tpTime")->time();
        pickersEnabled = Get<QDateEdit>(d, "dpDate")->isEnabled();
        Get<QCheckBox>(d, "cbExpire")->click();
        Get<QDateEdit>(d, "dpDate")->setDate(QDate(2031, 5, 4));
        Get<QTimeEdit>(d, "tpTime")->setTime(QTime(14, 35, 50));
        Ok(d);
    });
    ASSERT_TRUE(EditAdvancedSettings(set));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(date, today.addDays(today.daysInYear()));
    EXPECT_EQ(time, QTime(12, 0));
    EXPECT_FALSE(pickersEnabled);
    EXPECT_TRUE(set.UseEndDate);
    EXPECT_EQ(set.EndDate, QDateTime(QDate(2031, 5, 4), QTime(14, 35)));

    // A task that expires shows its own moment.
    seam.Act([&](TKarvelDialog &d) {
        date = Get<QDateEdit>(d, "dpDate")->date();
        time = Get<QTimeEdit>(d, "tpTime")->time();
        pickersEnabled = Get<QDateEdit>(d, "dpDate")->isEnabled();
        d.done(mrCancel);
    });
    EXPECT_FALSE(EditAdvancedSettings(set));
    EXPECT_EQ(date, QDate(2031, 5, 4));
    EXPECT_EQ(time, QTime(14, 35));
    EXPECT_TRUE(pickersEnabled);
}

TEST(AdvancedScheduleDialog, BatteryBoxFollowsTheAcPowerBox)
{
    TAdvancedSettings set;
    set.PowerOnly = true;
    set.StopBattery = true;
    bool enabledAtStart = false, checkedAtStart = false, enabledAfter = true, checkedAfter = true;
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        auto *battery = Get<QCheckBox>(d, "cbOnBatteries");
        enabledAtStart = battery->isEnabled();
        checkedAtStart = battery->isChecked();
        Get<QCheckBox>(d, "cbPower")->click();
        enabledAfter = battery->isEnabled();
        checkedAfter = battery->isChecked();
        Ok(d);
    });
    ASSERT_TRUE(EditAdvancedSettings(set));
    EXPECT_TRUE(enabledAtStart);
    EXPECT_TRUE(checkedAtStart);
    EXPECT_FALSE(enabledAfter);
    EXPECT_FALSE(checkedAfter);
    EXPECT_FALSE(set.PowerOnly);
    EXPECT_FALSE(set.StopBattery);

    // Without AC power the stored battery flag is not shown.
    set.StopBattery = true;
    seam.Act([&](TKarvelDialog &d) {
        checkedAtStart = Get<QCheckBox>(d, "cbOnBatteries")->isChecked();
        Ok(d);
    });
    ASSERT_TRUE(EditAdvancedSettings(set));
    EXPECT_FALSE(checkedAtStart);
    EXPECT_FALSE(set.StopBattery);
}

TEST(AdvancedScheduleDialog, ChangingAUnitProposesItsOwnNumber)
{
    struct Case
    {
        const char *edit, *units, *updown;
        int item;
        qlonglong value, max;
        int step;
        int minutes;   // what confirming then stores
    };
    const Case cases[] = {
        {"edLimit", "cbLimitUnit", "udLimit", alDays, 3, 3650, 1, 4320},
        {"edLimit", "cbLimitUnit", "udLimit", alHours, 6, 167, 1, 360},
        {"edLimit", "cbLimitUnit", "udLimit", alMinutes, 30, 1439, 10, 30},
        {"edInterval", "cbRepUnit", "udInterval", auMinutes, 30, 1439, 10, 30},
        {"edInterval", "cbRepUnit", "udInterval", auHours, 1, 167, 1, 60},
        {"edDuration", "cbDurUnit", "udDuration", auMinutes, 30, 1439, 10, 30},
        {"edDuration", "cbDurUnit", "udDuration", auHours, 1, 167, 1, 60},
    };
    for (const Case &c : cases) {
        TAdvancedSettings set;
        set.UseLimit = set.RepeatTask = true;
        set.MinutesLimit = 17;          // minutes, so that every choice changes something
        set.MinutesInterval = set.MinutesDuration = 17;
        qlonglong value = 0, max = 0;
        int step = 0;
        QString hint;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            auto *units = Get<QComboBox>(d, c.units);
            units->setCurrentIndex(c.item);
            emit units->activated(c.item);
            auto *e = Get<TRangeEdit>(d, c.edit);
            value = e->GetValue();
            max = e->MaxValue();
            step = Get<TNumUpDown>(d, c.updown)->Increment();
            hint = e->toolTip();
            Ok(d);
        });
        ASSERT_TRUE(EditAdvancedSettings(set));
        EXPECT_EQ(value, c.value) << c.units << c.item;
        EXPECT_EQ(max, c.max) << c.units << c.item;
        EXPECT_EQ(step, c.step) << c.units << c.item;
        EXPECT_TRUE(hint.startsWith(QStringLiteral("Number of "))) << hint.toStdString();
        const int stored = QString::fromLatin1(c.units) == QLatin1String("cbLimitUnit") ? set.MinutesLimit
                           : QString::fromLatin1(c.units) == QLatin1String("cbRepUnit") ? set.MinutesInterval
                                                                                         : set.MinutesDuration;
        EXPECT_EQ(stored, c.minutes) << c.units << c.item;
    }
}

TEST(AdvancedScheduleDialog, CheckBoxesEnableTheirPanelsAndCancelKeepsTheSettings)
{
    TAdvancedSettings set;
    set.ReRun = true;
    set.WakeUp = true;
    set.MinutesLimit = 4320;
    bool repeatOff = true, limitOff = true, limitBoxEnabled = false, repeatOn = false;
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        repeatOff = Get<QWidget>(d, "edInterval")->isEnabled() || Get<QWidget>(d, "cbStopAtEnd")->isEnabled();
        limitOff = Get<QWidget>(d, "edLimit")->isEnabled() || Get<QWidget>(d, "cbLimitUnit")->isEnabled();
        limitBoxEnabled = Get<QWidget>(d, "cbLimit")->isEnabled();
        Get<QCheckBox>(d, "cbRepeat")->click();
        repeatOn = Get<QWidget>(d, "edDuration")->isEnabled() && Get<QWidget>(d, "cbDurUnit")->isEnabled();
        Get<QCheckBox>(d, "cbNetwork")->click();
        Get<QAbstractButton>(d, "CancelBtn")->click();
    });
    const TAdvancedSettings before = set;
    EXPECT_FALSE(EditAdvancedSettings(set));
    EXPECT_FALSE(repeatOff);
    EXPECT_FALSE(limitOff);
    EXPECT_TRUE(limitBoxEnabled);
    EXPECT_TRUE(repeatOn);
    EXPECT_EQ(set.RepeatTask, before.RepeatTask);
    EXPECT_EQ(set.NetworkOnly, before.NetworkOnly);
    EXPECT_EQ(set.MinutesLimit, before.MinutesLimit);

    seam.Act([&](TKarvelDialog &d) { Ok(d); });
    ASSERT_TRUE(EditAdvancedSettings(set));
    EXPECT_TRUE(set.ReRun);
    EXPECT_TRUE(set.WakeUp);
    EXPECT_FALSE(set.NetworkOnly);
    EXPECT_FALSE(set.UseEndDate);
}

TEST(AdvancedScheduleDialog, AnIntervalOutOfRangeIsRefusedWhateverGestureEndsTheDialog)
{
    // The repetition interval in minutes is 1 to 1439: a Cancel that is
    // pressed and slid off, or passed over with Tab, does not let 99999
    // through OK, nor does Enter in the edit.
    InstallMessageExceptionHandler();
    using uiinput::TCancelGesture;
    for (TCancelGesture gesture : {TCancelGesture::SlideOff, TCancelGesture::TabOn, TCancelGesture::EnterInEdit}) {
        TAdvancedSettings set;
        set.RepeatTask = true;
        set.MinutesInterval = 30;
        set.MinutesDuration = 60;
        bool stayed = false;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            auto *edit = Get<TRangeEdit>(d, "edInterval");
            uiinput::LeaveForCancelThenOk(edit, Get<QWidget>(d, "CancelBtn"), Get<QWidget>(d, "OKBtn"), gesture,
                                          QStringLiteral("99999"));
            stayed = d.isVisible() && d.ModalResult() == mrNone;
            edit->setText(QStringLiteral("45"));
            Ok(d);
        });
        seam.Answer(mrOk);
        ASSERT_TRUE(EditAdvancedSettings(set)) << int(gesture);
        EXPECT_TRUE(stayed) << int(gesture);
        EXPECT_EQ(set.MinutesInterval, 45) << int(gesture);
        ASSERT_GE(seam.Shown().size(), 2) << int(gesture);
        EXPECT_EQ(seam.Shown().at(1).Text, QStringLiteral("Range check error (1 .. 1439)")) << int(gesture);
    }
}

TEST(AdvancedScheduleDialog, ScreenshotsInBothStyles)
{
    formshots::CheckShots(QStringLiteral("advancedschedule"), [] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        TAdvancedSettings set;
        set.RepeatTask = set.UseLimit = set.PowerOnly = true;
        set.MinutesInterval = 30;
        set.MinutesDuration = 240;
        set.MinutesLimit = 4320;
        EditAdvancedSettings(set);
        return img;
    });
}

} // namespace
