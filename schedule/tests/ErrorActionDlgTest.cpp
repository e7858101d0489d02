/*
 * Tests two dialogs of the scheduler: one edits a bit mask of errors, the other turns a backup
 * command line into controls and back. As the calls return only when their dialog has closed, a
 * handler is queued on TDialogSeam first and does the user's part, and the expectations then check
 * the reference arguments. Confirm packs this up for the command-line tests. Where a dialog opens
 * a message of its own, the answers are queued in the order in which the windows appear.
 */
#include "schedule/ErrorActionDlg.h"
#include "schedule/ShortcutDlg.h"

#include "schedule/tests/DialogControls.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"
#include "ui/RadioGroup.h"
#include "ui/tests/FormShots.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// The number in each name is the bit the box stands for in the mask, so the names can be compared
// directly with a mask: 18 is 16 + 2, hence cbErr16 and cbErr2.
const char *const ErrBoxes[] = {"cbErr1", "cbErr2", "cbErr4", "cbErr8", "cbErr16"};

TEST(ErrorActionDialog, ShowsAndReturnsTheMask)
{
    int mask = 18;
    QStringList checked;
    QString title;
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        title = Get<QGroupBox>(d, "gbSettings")->title();
        // Each box is recorded before it is cleared. Clearing all five makes the accepted mask 0,
        // which the next run starts from.
        for (const char *b : ErrBoxes) {
            if (Get<QCheckBox>(d, b)->isChecked())
                checked << QString::fromLatin1(b);
            Get<QCheckBox>(d, b)->setChecked(false);
        }
        Ok(d);
    });
    ASSERT_TRUE(EditErrorActions(DefaultPos, QStringLiteral("Shutdown"), mask));
    EXPECT_EQ(title, QStringLiteral("No Shutdown on these errors"));
    EXPECT_EQ(checked, QStringList({"cbErr2", "cbErr16"}));
    EXPECT_EQ(mask, 0);

    // Every box adds its own bit; Cancel keeps the mask.
    seam.Act([&](TKarvelDialog &d) {
        for (const char *b : {"cbErr1", "cbErr4", "cbErr8"})
            Get<QCheckBox>(d, b)->setChecked(true);
        Ok(d);
    });
    ASSERT_TRUE(EditErrorActions(DefaultPos, QStringLiteral("Standby"), mask));
    // 1 + 4 + 8 = 13, on top of the empty mask left by the first run.
    EXPECT_EQ(mask, 13);
    seam.Act([&](TKarvelDialog &d) {
        // Had the cancelled change been taken, the mask would be 13 + 16 = 29.
        Get<QCheckBox>(d, "cbErr16")->setChecked(true);
        Get<QAbstractButton>(d, "CancelBtn")->click();
    });
    EXPECT_FALSE(EditErrorActions(DefaultPos, QStringLiteral("Standby"), mask));
    EXPECT_EQ(mask, 13);
}

// Three groups separated by commas, with quotes around the name that contains a space. They fill
// the list in this order, so item 0 is Daily and item 2 is Weekly.
const QString Groups = QStringLiteral("Daily,\"My Group\",Weekly");

// Runs the shortcut dialog on CmdLine, confirming as shown (after Act).
QString Confirm(const QString &CmdLine, const std::function<void(TKarvelDialog &)> &Act = {}, bool ShowLock = true)
{
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        if (Act)
            Act(d);
        Ok(d);
    });
    QString name = QStringLiteral("Backup");
    // EditShortcut overwrites its command line argument, so it works on a copy of the const
    // parameter.
    QString cmd = CmdLine;
    EXPECT_TRUE(EditShortcut(QStringLiteral("Shortcut"), QStringLiteral("Name of shortcut:"), ShowLock, Groups, name,
                             cmd, QString()));
    return cmd;
}

// The order of the input has no effect on the output: groups come first in list order, then
// /force, which is added even when absent, then the other options in a fixed sequence.
TEST(ShortcutDialog, ReadsTheCommandLineAndWritesItBackInItsOrder)
{
    struct Case
    {
        const char *in, *out;
    };
    // The second row finds "my group" regardless of case and writes the list's own spelling. Names
    // may be shortened, as "/pro" and "-susp" show, and a bare "/logmode" means 1, while
    // "/logmode:0" is left out as the off state. "/end:poweroff" is written as shutdown. Unknown
    // groups and options such as "Unknown" and "/wait" are dropped, unlike in the desktop shortcut
    // dialog, which keeps options it doesn't know.
    const Case cases[] = {
        {"\"My Group\" /logmode:1 /end:shutdown /term /erractions:5",
         "\"My Group\" /force /logmode:1 /end:shutdown /term /erractions:5"},
        {"/erractions:5 /term /end:shutdown /logmode:1 \"my group\"",
         "\"My Group\" /force /logmode:1 /end:shutdown /term /erractions:5"},
        {"Daily /ini:/home/u/conf", "Daily /force /ini:/home/u/conf"},
        {"Daily \"/ini:/home/u/my conf\" /lockscreen /pro", "Daily /force \"/ini:/home/u/my conf\" /lockscreen /prompt"},
        {"Daily /end:poweroff", "Daily /force /end:shutdown"},
        {"Weekly Daily -susp:hibernate /logmode", "Daily Weekly /force /logmode:1 /suspend:hibernate"},
        {"Daily /logmode:0 /end:logoff /erractions:x", "Daily /force /end:logoff"},
        {"Daily Unknown /end:restart /force /wait", "Daily /force /end:restart"},
        // "/term" belongs to "/end" only: after standby it is neither offered nor written.
        {"Daily /suspend:standby /term", "Daily /force /suspend:standby"},
        {"Daily /prompt /term", "Daily /force /prompt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Confirm(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ShortcutDialog, ShowsTheCommandLineInItsControls)
{
    bool writelog = false, term = false, termEnabled = false;
    int action = -1;
    QStringList selected;
    Confirm(QStringLiteral("\"My Group\" /logmode:1 /end:shutdown /term /erractions:5"), [&](TKarvelDialog &d) {
        writelog = Get<QCheckBox>(d, "cbWritelog")->isChecked();
        term = Get<QCheckBox>(d, "cbTerm")->isChecked();
        termEnabled = Get<QCheckBox>(d, "cbTerm")->isEnabled();
        action = Get<TRadioGroup>(d, "rgAction")->ItemIndex();
        for (auto *item : Get<QListWidget>(d, "lbConfigs")->selectedItems())
            selected << item->text();
    });
    EXPECT_TRUE(writelog);
    EXPECT_TRUE(term);
    EXPECT_TRUE(termEnabled);
    EXPECT_EQ(action, saShutdown);
    EXPECT_EQ(selected, QStringList({"My Group"}));

    // A hidden lock box takes no "/lockscreen".
    EXPECT_EQ(Confirm(QStringLiteral("Daily /lockscreen"), {}, false), QStringLiteral("Daily /force"));
}

// Each run starts with logoff and /term set, so cbTerm begins ticked and a switch to another
// action has to clear it where /term doesn't apply. For saNone, for example, the box must end up
// disabled and unticked, and the command must lack "/term".
TEST(ShortcutDialog, OffersTerminateOnlyForTheEndActions)
{
    for (int action = saNone; action <= saRestart; ++action) {
        // Both flags start as true, so for the actions without /term the expectations fail if the
        // handler never ran.
        bool enabled = true, checked = true;
        const QString cmd = Confirm(QStringLiteral("Daily /end:logoff /term"), [&](TKarvelDialog &d) {
            auto *rg = Get<TRadioGroup>(d, "rgAction");
            rg->Button(action)->click();
            enabled = Get<QCheckBox>(d, "cbTerm")->isEnabled();
            checked = Get<QCheckBox>(d, "cbTerm")->isChecked();
        });
        EXPECT_EQ(enabled, ShortcutActionTakesTerm(action)) << action;
        EXPECT_EQ(checked, ShortcutActionTakesTerm(action)) << action;
        // Looking at the end of the string is enough, since only /erractions is written after
        // /term and this command has none.
        EXPECT_EQ(cmd.endsWith(QLatin1String(" /term")), ShortcutActionTakesTerm(action)) << action;
        // Ties the helper to the order of the constants: those from saLogoff up to saRestart take
        // /term, so a new or moved constant in this range has to keep that split.
        EXPECT_EQ(ShortcutActionTakesTerm(action), action >= saLogoff) << action;
    }
}

TEST(ShortcutDialog, RefusesToCloseWithoutGroupOrValidName)
{
    struct Case
    {
        bool selectGroup;
        const char *name;
        const char *error;
    };
    // Each row breaks just one rule, so the message shown can be matched to it.
    const Case cases[] = {
        {false, "Backup", "Please select at least one backup group!"},
        {true, "", "Please specify a name for this task!"},
        {true, "a/b", "\"a/b\" contains invalid characters (* ? < > : \" / \\ |)!"},
    };
    for (const Case &c : cases) {
        TDialogSeam seam;
        bool stillOpen = false;
        seam.Act([&](TKarvelDialog &d) {
            auto *list = Get<QListWidget>(d, "lbConfigs");
            // The command line "Daily" has preselected a group, which would otherwise satisfy the
            // check in the first row.
            list->clearSelection();
            if (c.selectGroup)
                list->item(0)->setSelected(true);
            Get<QLineEdit>(d, "edName")->setText(QString::fromUtf8(c.name));
            Ok(d);
            // A refused OK leaves the modal result at mrNone. It has to be read here, before the
            // second OK sets it.
            stillOpen = d.ModalResult() == mrNone;
            // Then a valid entry closes it.
            list->item(2)->setSelected(true);
            Get<QLineEdit>(d, "edName")->setText(QStringLiteral("Nightly"));
            Ok(d);
        });
        // Queued after the handler because the message appears second, while the handler is still
        // inside its first Ok().
        seam.Answer(mrOk);   // the error message
        QString name, cmd = QStringLiteral("Daily");
        ASSERT_TRUE(EditShortcut(QStringLiteral("T"), QStringLiteral("Name:"), true, Groups, name, cmd, QString()));
        EXPECT_TRUE(stillOpen) << c.error;
        // One dialog and one message: the second OK must not bring up another error.
        ASSERT_EQ(seam.Shown().size(), 2);
        EXPECT_EQ(seam.Shown().at(1).Text, QString::fromUtf8(c.error));
        EXPECT_EQ(name, QStringLiteral("Nightly"));
        // Where Daily was selected for the refused attempt it stays selected, so adding item 2
        // gives both groups. In the first row only Weekly is selected.
        EXPECT_EQ(cmd, c.selectGroup ? QStringLiteral("Daily Weekly /force") : QStringLiteral("Weekly /force"));
    }
}

TEST(ShortcutDialog, TitlesPromptAndPath)
{
    TDialogSeam seam;
    QString ok, path, label;
    bool nameShown = true;
    seam.Act([&](TKarvelDialog &d) {
        ok = Get<QAbstractButton>(d, "OKBtn")->text();
        path = Get<QLabel>(d, "lbIniPath")->toolTip();
        nameShown = !Get<QLineEdit>(d, "edName")->isHidden();
        Ok(d);
    });
    QString name = QStringLiteral("keep"), cmd = QStringLiteral("Daily /ini:/srv/conf");
    // The empty prompt hides the name field and leaves the caller's name alone. The last argument
    // replaces the text of the OK button.
    ASSERT_TRUE(EditShortcut(QStringLiteral("Scheduled task"), QString(), false, Groups, name, cmd,
                             QStringLiteral("Continue")));
    EXPECT_EQ(seam.Last().Title, QStringLiteral("Scheduled task"));
    EXPECT_EQ(ok, QStringLiteral("Continue"));
    EXPECT_EQ(path, QStringLiteral("/srv/conf"));
    EXPECT_FALSE(nameShown);
    EXPECT_EQ(name, QStringLiteral("keep"));
}

TEST(ScheduleOptionDialogs, ScreenshotsInBothStyles)
{
    formshots::CheckShots(QStringLiteral("erroraction"), [] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        // A mask of 18 puts cbErr2 and cbErr16 in the picture as ticked, next to three empty
        // boxes.
        int mask = 18;
        EditErrorActions(DefaultPos, QStringLiteral("Shutdown"), mask);
        return img;
    });
    formshots::CheckShots(QStringLiteral("shortcutoptions"), [] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        QString name = QStringLiteral("Nightly backup"), cmd = QStringLiteral("Daily /logmode:1 /end:shutdown /term");
        EditShortcut(QStringLiteral("Create Desktop shortcut"), QStringLiteral("Name of shortcut:"), true, Groups, name,
                     cmd, QString());
        return img;
    });
}

} // namespace
