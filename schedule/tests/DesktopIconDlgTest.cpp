/*
 * Drives the desktop shortcut dialog without a user and checks how an option string is turned into
 * controls and back. A test hands TDialogSeam a handler and then calls EditDesktopShortcut; the
 * handler works on the open dialog and closes it, and the expectations look at what the call left
 * in its reference arguments. Handlers therefore have to be queued before the call. Confirm wraps
 * these steps for runs that end with OK, while the tests of the nested error dialog, the shorter
 * overload, cancelling and screenshots use the seam directly.
 */
#include "schedule/DesktopIconDlg.h"

#include "schedule/tests/DialogControls.h"
#include "ui/DialogSeam.h"
#include "ui/RadioGroup.h"
#include "ui/tests/FormShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Holds the values passed to EditDesktopShortcut and, after the call, what it left in them.
// autoTask starts at -2, which no test expects back, so a result of 2, 0 or -1 must have been
// written by the dialog. The description starts as "Nightly", which shows whether the caller's
// text was kept.
struct Outcome
{
    QString options;
    int runAs = 0;
    int autoTask = -2;
    QString shortcut = QStringLiteral("Backup");
    QString description = QStringLiteral("Nightly");
    bool ok = false;
};

// The dialog on Options for Tasks, confirmed after Act.
Outcome Confirm(const QString &Options, const std::function<void(TKarvelDialog &)> &Act = {},
            const QString &Tasks = QStringLiteral("Daily"), const QString &AutoTasks = QString(), int RunAs = 0)
{
    Outcome r;
    r.options = Options;
    r.runAs = RunAs;
    TDialogSeam seam;
    // Act runs before the click because OK reads the controls as they stand at that moment. The
    // check is needed since calling an empty std::function throws.
    seam.Act([&](TKarvelDialog &d) {
        if (Act)
            Act(d);
        Get<QAbstractButton>(d, "OKBtn")->click();
    });
    // The result is stored rather than asserted here: the ASSERT macros of GoogleTest return
    // without a value, so they don't compile in a function that returns an Outcome.
    r.ok = EditDesktopShortcut(QStringLiteral("Desktop shortcut"), Tasks, AutoTasks, r.shortcut, r.description,
                               r.options, r.runAs, r.autoTask);
    return r;
}

// Pins the written form: a leading space, then /prompt, /parallel, /hide, /noaction, the end
// action and /erractions in that order, followed by the options that have no control of their own.
TEST(DesktopIconDialog, ReadsTheOptionsAndWritesThemBack)
{
    struct Case
    {
        const char *in, *out;
    };
    // In the third row the bare word "Daily" is dropped, the defaults /prompt:delay and /hide are
    // added, and /wait and the quoted /log are kept with their quotes. A leading "-" counts as
    // "/", and values may be shortened: "e" gives error, "l" gives logoff and not lockdown. Option
    // names may not: "/noact" and "/par" in the last row pass through as unknown options, while
    // "/erractions:x" disappears because it has no number.
    const Case cases[] = {
        {"/prompt:silent /hide /force", " /prompt:silent /hide /force"},
        {"", " /prompt:delay /hide"},
        {"Daily /wait \"/log:/home/u/my logs\"", " /prompt:delay /hide /wait \"/log:/home/u/my logs\""},
        {"-prompt:quiet /end:lockdown", " /prompt:quiet /hide /end:lockdown"},
        {"/prompt:e /suspend:hibernate", " /prompt:error /hide /suspend:hibernate"},
        {"/prompt:w /end:l", " /prompt:wait /hide /end:logoff"},
        {"/end:hybrid /suspend:standby", " /prompt:delay /hide /suspend:standby"},
        // Options the dialog writes itself are read into their controls, not
        // kept and written twice.
        {"/noaction /erractions:18 /end:shutdown /force", " /prompt:delay /hide /noaction /end:shutdown /erractions:18 /force"},
        {"/erractions:x /noact /par", " /prompt:delay /hide /noact /par"},
    };
    for (const Case &c : cases) {
        const Outcome r = Confirm(QString::fromUtf8(c.in));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.options, QString::fromUtf8(c.out)) << c.in;
    }
    // "parallel" needs more than one task to be shown; then it is read too.
    const QString tasks = QStringLiteral("Daily Weekly");
    // With two tasks "/noaction" is read but not written back, unlike in the single-task row
    // above.
    EXPECT_EQ(Confirm(QStringLiteral("/parallel /noaction"), {}, tasks).options,
              QStringLiteral(" /prompt:delay /parallel /hide"));
    // A repeated option sets the same box twice, so it is written once.
    EXPECT_EQ(Confirm(QStringLiteral("/prompt:silent /parallel /parallel"), {}, tasks).options,
              QStringLiteral(" /prompt:silent /parallel /hide"));
}

TEST(DesktopIconDialog, ShowsTheOptionsInItsControls)
{
    int status = -1;
    bool splash = false, errorEnabled = false, lockdown = false;
    QString errorHint;
    // The states are copied into locals inside the handler because the controls can be read only
    // while the dialog is open.
    Confirm(QStringLiteral("/prompt:silent /hide /force /end:lockdown"), [&](TKarvelDialog &d) {
        status = Get<TRadioGroup>(d, "rgStatus")->ItemIndex();
        splash = Get<QCheckBox>(d, "cbSplash")->isChecked();
        lockdown = Get<QRadioButton>(d, "rbLockdown")->isChecked();
        errorEnabled = Get<QPushButton>(d, "bbErrorAction")->isEnabled();
        errorHint = Get<QPushButton>(d, "bbErrorAction")->toolTip();
    });
    EXPECT_EQ(status, 4);
    EXPECT_TRUE(splash);
    EXPECT_TRUE(lockdown);
    EXPECT_TRUE(errorEnabled);
    EXPECT_EQ(errorHint, QStringLiteral("Disable Lock and shutdown on errors"));

    // Defaults: "Close automatically", "None", error button off, splash
    // hidden, action changeable; unchecking splash drops "/hide",
    // unchecking "changeable" writes "/noaction".
    bool errorOff = false, changeable = false;
    const Outcome r = Confirm(QString(), [&](TKarvelDialog &d) {
        status = Get<TRadioGroup>(d, "rgStatus")->ItemIndex();
        errorOff = !Get<QPushButton>(d, "bbErrorAction")->isEnabled();
        changeable = Get<QCheckBox>(d, "cbAction")->isChecked();
        Get<QCheckBox>(d, "cbSplash")->setChecked(false);
        Get<QCheckBox>(d, "cbAction")->setChecked(false);
    });
    // The first run left 4 in status, so a 1 here comes from the second run.
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(errorOff);
    EXPECT_TRUE(changeable);
    EXPECT_EQ(r.options, QStringLiteral(" /prompt:delay /noaction"));
}

// Two dialogs are open at once here. The first handler serves the shortcut dialog, and its click
// on bbErrorAction opens the error dialog, which takes the second handler. That click returns
// after the inner dialog has closed, so the outer OK already sees the new mask.
TEST(DesktopIconDialog, ErrorActionsAfterAnEndAction)
{
    TDialogSeam seam;
    QString caption;
    seam.Act([&](TKarvelDialog &d) {
        // The error button is disabled while no end action is chosen, and click() does nothing on
        // a disabled button, so an action has to be picked first.
        Get<QRadioButton>(d, "rbRestart")->click();
        Get<QPushButton>(d, "bbErrorAction")->click();
        Get<QAbstractButton>(d, "OKBtn")->click();
    });
    seam.Act([&](TKarvelDialog &d) {
        caption = d.findChild<QWidget *>(QStringLiteral("gbSettings"))->property("title").toString();
        d.findChild<QCheckBox *>(QStringLiteral("cbErr2"))->setChecked(true);
        d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
    });
    QString shortcut, description, options = QStringLiteral("/erractions:1");
    ASSERT_TRUE(EditDesktopShortcut(QStringLiteral("Shortcut"), QStringLiteral("Daily"), shortcut, description, options));
    EXPECT_EQ(caption, QStringLiteral("No Restart on these errors"));
    // The mask comes in as 1 and cbErr2 adds 2, giving 3. This shows that the inner dialog started
    // from the mask in the option string.
    EXPECT_EQ(options, QStringLiteral(" /prompt:delay /hide /end:restart /erractions:3"));
}

TEST(DesktopIconDialog, TasksParallelAndAutomaticTasks)
{
    QString text, hint;
    bool parallelShown = false, autoShown = true, changeableShown = true;
    const Outcome r = Confirm(QString(), [&](TKarvelDialog &d) {
        text = Get<QLineEdit>(d, "edTasks")->text();
        hint = Get<QLineEdit>(d, "edTasks")->toolTip();
        // isHidden() reports whether the control itself was hidden, whereas isVisible() would also
        // depend on its parents being on screen.
        parallelShown = !Get<QCheckBox>(d, "cbParallel")->isHidden();
        autoShown = !Get<QPushButton>(d, "btAutoTask")->isHidden();
        Get<QCheckBox>(d, "cbParallel")->click();
        changeableShown = !Get<QCheckBox>(d, "cbAction")->isHidden();
        // The box is hidden by now, so unchecking it must not produce "/noaction" in the result.
        Get<QCheckBox>(d, "cbAction")->setChecked(false);
    }, QStringLiteral("Daily \"Weekly full\" Monthly"), QStringLiteral("\"1: Documents\",\"2: Photos\""));
    EXPECT_EQ(text, QStringLiteral("3 selected tasks"));
    EXPECT_EQ(hint, QStringLiteral("Daily\nWeekly full\nMonthly"));
    EXPECT_TRUE(parallelShown);
    EXPECT_FALSE(autoShown);
    EXPECT_FALSE(changeableShown);
    EXPECT_EQ(r.options, QStringLiteral(" /prompt:delay /parallel /hide"));

    // One task with automatic tasks offered: choosing one names it.
    QStringList items;
    bool parallelHidden = false;
    const Outcome a = Confirm(QString(), [&](TKarvelDialog &d) {
        parallelHidden = Get<QCheckBox>(d, "cbParallel")->isHidden();
        autoShown = !Get<QPushButton>(d, "btAutoTask")->isHidden();
        auto *list = Get<QComboBox>(d, "cbAutoTask");
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        list->setCurrentIndex(3);
        // setCurrentIndex() doesn't emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand.
        emit list->activated(3);
        text = Get<QLineEdit>(d, "edTasks")->text();
        changeableShown = !Get<QCheckBox>(d, "cbAction")->isHidden();
    }, QStringLiteral("Daily"), QStringLiteral("\"1: Documents\",\"2: Photos\""));
    EXPECT_TRUE(parallelHidden);
    EXPECT_TRUE(autoShown);
    EXPECT_EQ(items, QStringList({"Automatic backups:", "0: All \"By request\"", "1: Documents", "2: Photos", "None"}));
    EXPECT_EQ(text, QStringLiteral("Automatic backup 2: Photos"));
    EXPECT_FALSE(changeableShown);
    // The heading takes index 0 of the list, so the task number is the index less one: index 3 is
    // "2: Photos" and gives 2.
    EXPECT_EQ(a.autoTask, 2);
    EXPECT_EQ(a.description, QStringLiteral("Automatic backup 2: Photos"));

    // "All by request", then back to "None": the caller's texts again.
    const Outcome b = Confirm(QString(), [&](TKarvelDialog &d) {
        auto *list = Get<QComboBox>(d, "cbAutoTask");
        emit list->activated(1);
        text = Get<QLineEdit>(d, "edTasks")->text();
    }, QStringLiteral("Daily"), QStringLiteral("\"1: Documents\""));
    EXPECT_EQ(text, QStringLiteral("Automatic backups: All \"By request\""));
    EXPECT_EQ(b.autoTask, 0);
    const Outcome n = Confirm(QString(), [&](TKarvelDialog &d) {
        auto *list = Get<QComboBox>(d, "cbAutoTask");
        emit list->activated(1);
        // "None" is the last entry. With one automatic task the list holds four entries, so this
        // sends index 3, which must give -1 and not a task number of 2.
        emit list->activated(list->count() - 1);
        text = Get<QLineEdit>(d, "edTasks")->text();
    }, QStringLiteral("Daily"), QStringLiteral("\"1: Documents\""));
    EXPECT_EQ(text, QStringLiteral("Daily"));
    EXPECT_EQ(n.autoTask, -1);
    EXPECT_EQ(n.description, QStringLiteral("Nightly"));
}

TEST(DesktopIconDialog, RunAsBoxAndMailkeepsForm)
{
    EXPECT_EQ(Confirm(QString(), [](TKarvelDialog &d) { Get<QCheckBox>(d, "cbRunAs")->setChecked(true); }).runAs, 1);
    // A runAs of 1 passed in does not tick the box. Left untouched, it comes back as 0.
    EXPECT_EQ(Confirm(QString(), {}, QStringLiteral("Daily"), QString(), 1).runAs, 0);

    // The overload without automatic tasks and runAs has nowhere to return the box's state, and
    // the test expects the box to be hidden there.
    TDialogSeam seam;
    bool runAsHidden = false;
    seam.Act([&](TKarvelDialog &d) {
        runAsHidden = Get<QCheckBox>(d, "cbRunAs")->isHidden();
        Get<QLineEdit>(d, "edShortcut")->setText(QStringLiteral("Mail backup"));
        Get<QAbstractButton>(d, "OKBtn")->click();
    });
    QString shortcut = QStringLiteral("x"), description = QStringLiteral("Profile"), options;
    ASSERT_TRUE(EditDesktopShortcut(QStringLiteral("Shortcut"), QStringLiteral("Profile"), shortcut, description,
                                    options));
    EXPECT_TRUE(runAsHidden);
    EXPECT_EQ(shortcut, QStringLiteral("Mail backup"));
    EXPECT_EQ(description, QStringLiteral("Profile"));

    // Cancel changes nothing.
    seam.Act([](TKarvelDialog &d) { d.done(mrCancel); });
    options = QStringLiteral("/force");
    // The string has to come back exactly as passed. A confirmed run would have rewritten it with
    // a leading space and the /prompt and /hide defaults.
    EXPECT_FALSE(EditDesktopShortcut(QStringLiteral("Shortcut"), QStringLiteral("Profile"), shortcut, description,
                                     options));
    EXPECT_EQ(options, QStringLiteral("/force"));
}

TEST(DesktopIconDialog, ScreenshotsInBothStyles)
{
    // The callback builds its own seam, texts and image, so each call opens a fresh dialog. The
    // picture is grabbed inside the handler, while the dialog exists, and the dialog is then
    // cancelled since its results don't matter.
    formshots::CheckShots(QStringLiteral("desktopicon"), [] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        QString shortcut = QStringLiteral("Nightly backup"), description = QStringLiteral("Daily and weekly"),
                options = QStringLiteral("/prompt:error /end:shutdown");
        int runAs = 0, autoTask = -1;
        EditDesktopShortcut(QStringLiteral("Desktop shortcut"), QStringLiteral("Daily Weekly"), QString(), shortcut,
                            description, options, runAs, autoTask);
        return img;
    });
}

} // namespace
