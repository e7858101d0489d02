/*
 * Runs the modal placeholder dialog under a scripted TDialogSeam and checks the word it returns. A
 * test first queues callbacks or answers on the seam and then calls SelectPlaceholder; while the
 * dialog is open, the callback works its controls and copies what it sees into locals of the test,
 * which are compared after the call returns. A message opened from inside a callback takes the
 * next queued answer, so the queue must follow the order in which windows open. PlaceholderWord
 * and CycleMaximum are also checked directly, without a dialog.
 */
#include "ui/PhDlg.h"

#include "FormShots.h"
#include "UiInput.h"
#include "product/PlaceHolders.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/NumberEd.h"
#include "ui/RadioGroup.h"
#include "foundation/Translation.h"

#include <QCoreApplication>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Finds a group by type and object name. findChild gives null when nothing matches, so the name
// must be spelled exactly as in the form, where both "Placeholder" and "PlaceHolder" occur.
TRadioGroup *Group(TKarvelDialog &d, const char *name)
{
    return d.findChild<TRadioGroup *>(QString::fromLatin1(name));
}

// Clicks the radio button instead of setting an index, so that the click handlers run and can
// switch the page. Items count from 0.
void Choose(TKarvelDialog &d, const char *group, int item)
{
    Group(d, group)->Button(item)->click();
}

// QAbstractButton::click() emits the usual signals but does not move the focus. Tests about
// leaving the edit therefore send mouse and focus events themselves.
void Press(TKarvelDialog &d, const char *button)
{
    d.findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
}

// The cast is unchecked: call this only from a callback that runs while the placeholder dialog is
// the open one.
QString PageOf(TKarvelDialog &d)
{
    return static_cast<TPlaceHolderDialog &>(d).CurrentPage()->objectName();
}

// The last argument is the cycle length. It shows up only in the words of cycle items: item 3 of
// the time page with 7 gives %d#7%, while item 11 ignores its 2.
TEST(PlaceholderDialog, WordsOfThePages)
{
    EXPECT_EQ(PlaceholderWord("tsDateTime", 0, 2), QStringLiteral("%date%"));
    EXPECT_EQ(PlaceholderWord("tsDateTime", 12, 2), QString());   // "Other"
    EXPECT_EQ(PlaceholderWord("tsTime", 3, 7), QStringLiteral("%d#7%"));
    EXPECT_EQ(PlaceholderWord("tsTime", 4, 4), QStringLiteral("%w#4%"));
    EXPECT_EQ(PlaceholderWord("tsTime", 7, 120), QStringLiteral("%v#120%"));
    EXPECT_EQ(PlaceholderWord("tsTime", 11, 2), QStringLiteral("%mode%"));
    EXPECT_EQ(PlaceholderWord("tsPath", 6, 2), QStringLiteral("%progpath%"));
    // An empty word marks an item that leads to another page; this one opens the system page.
    EXPECT_EQ(PlaceholderWord("tsPath", 9, 2), QString());
    EXPECT_EQ(PlaceholderWord("tsSystem", 8, 2), EnvPlaceholders.at(8));
    EXPECT_EQ(PlaceholderWord("tsMail", 6, 2), QStringLiteral("%status%"));
    EXPECT_EQ(PlaceholderWord("tsPreExec", 1, 2), QStringLiteral("%taskname%"));
    EXPECT_EQ(PlaceholderWord("tsPreExec", 0, 2), QString());
    EXPECT_EQ(PlaceholderWord("tsPostExec", 10, 2), QStringLiteral("%status%"));
    EXPECT_EQ(PlaceholderWord("tsBuLog", 9, 2), QStringLiteral("%volume%"));
    EXPECT_EQ(PlaceholderWord("tsPortable", 0, 2), QStringLiteral("%device%"));
    // Item 12 is an ordinary word here, although the same index on the date page has none. The
    // meaning of an index depends on the page.
    EXPECT_EQ(PlaceholderWord("tsPortable", 12, 2), QStringLiteral("%year%"));
    // 0 stands for an item without a cycle length. Items 3 to 7 have one, and the loop also checks
    // the neighbours on both sides.
    const int maxima[] = {0, 0, 0, 366, 53, 12, 99, 999, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(CycleMaximum(i), maxima[i]) << i;
}

TEST(PlaceholderDialog, CommandPageLeadsToTheDatePage)
{
    TDialogSeam seam;
    QString firstPage, afterSwitch;
    int preselected = -1;
    // The callback runs inside SelectPlaceholder, so the locals it captures by reference are
    // filled by the time the call returns.
    seam.Act([&](TKarvelDialog &d) {
        firstPage = PageOf(d);
        preselected = Group(d, "PreExPlaceHolderRG")->ItemIndex();
        Press(d, "OKBtn");
    });
    // Item 1 returns entry 0 of the list: item 0 of the page is the step to the date page and has
    // no entry.
    EXPECT_EQ(SelectPlaceholder(DefaultPos, ptPreEx, QString()), ActionPlaceholders.at(0));
    EXPECT_EQ(firstPage, QStringLiteral("tsPreExec"));
    EXPECT_EQ(preselected, 1);   // "Filename of task"

    seam.Act([&](TKarvelDialog &d) {
        // The page changes as soon as the item is chosen, without OK, so the next choice is
        // already made in the date group.
        Choose(d, "PostExPlaceholderRG", 0);
        afterSwitch = PageOf(d);
        Choose(d, "DaPlaceHolderRG", 3);
        Press(d, "OKBtn");
    });
    EXPECT_EQ(SelectPlaceholder(DefaultPos, ptPostEx, QString()), QStringLiteral("%ldow%"));
    EXPECT_EQ(afterSwitch, QStringLiteral("tsDateTime"));
    // The global pointer is null again after each call, so a test must not keep widgets of the
    // dialog beyond its callback.
    EXPECT_EQ(PlaceHolderDialog, nullptr);
}

TEST(PlaceholderDialog, CycleWordsTakeTheCycleLength)
{
    struct Case
    {
        int item;
        const char *value;
        const char *word;
        qint64 maximum;
    };
    const Case cases[] = {{3, "7", "%d#7%", 366}, {4, "4", "%w#4%", 53}, {5, "12", "%m#12%", 12},
                          {6, "2", "%y#2%", 99}};
    for (const Case &c : cases) {
        TDialogSeam seam;
        // Both flags start with the value that fails, so a callback that never ran cannot pass for
        // a good result.
        bool editShown = false, hiddenAgain = true;
        qint64 maximum = 0;
        seam.Act([&](TKarvelDialog &d) {
            Choose(d, "DaPlaceHolderRG", 12);   // "Other": the time page
            EXPECT_EQ(PageOf(d), QStringLiteral("tsTime"));
            EXPECT_EQ(Group(d, "TmPlaceHolderRG")->ItemIndex(), 0);
            auto *edit = d.findChild<TRangeEdit *>(QStringLiteral("reCycle"));
            EXPECT_FALSE(edit->isVisible());
            Choose(d, "TmPlaceHolderRG", 1);
            // Holds the visible state after an item without a cycle was chosen, hence the expected
            // value is false.
            hiddenAgain = edit->isVisible();
            Choose(d, "TmPlaceHolderRG", c.item);
            editShown = edit->isVisible() && d.findChild<QWidget *>(QStringLiteral("udCycle"))->isVisible();
            // Beside the chosen item, at the height the group's share of
            // that item gives: (position + 1) x height / (items + 1) - 5.
            TRadioGroup *group = Group(d, "TmPlaceHolderRG");
            // 14 is the group's 13 items plus 1. With a height of 280, item 3 would give 4 x 280 /
            // 14 - 5 = 75. The divisor is a double, so the fraction survives until lround.
            EXPECT_EQ(edit->y(), std::lround((c.item + 1) * group->height() / 14.0 - 5)) << c.item;
            EXPECT_EQ(d.findChild<QWidget *>(QStringLiteral("udCycle"))->y(), edit->y()) << c.item;
            // Read after the choice, because the upper limit of the edit changes with the chosen
            // item.
            maximum = edit->MaxValue();
            edit->setText(QString::fromLatin1(c.value));
            Press(d, "OKBtn");
        });
        EXPECT_EQ(SelectPlaceholder(DefaultPos, ptTime, QString()), QString::fromLatin1(c.word));
        EXPECT_TRUE(editShown);
        EXPECT_FALSE(hiddenAgain);
        EXPECT_EQ(maximum, c.maximum);
    }
}

// Each case enters a bad value, confirms, then enters a good one in the same dialog. This shows
// both that the dialog stays open and that it can still be finished.
TEST(PlaceholderDialog, ACycleLengthOutsideTheItemsRangeIsRefused)
{
    struct Case
    {
        int item;
        const char *wrong;
        const char *range;
        const char *right;
        const char *word;
    };
    // The wrong values are too large, no number, too long, too small and empty. The right ones lie
    // on the limits, 2 or the maximum, so both ends of the range are shown to be allowed.
    const Case cases[] = {
        {4, "500", "2 to 53", "53", "%w#53%"},  {5, "abc", "2 to 12", "12", "%m#12%"},
        {7, "1234", "2 to 999", "999", "%v#999%"}, {3, "1", "2 to 366", "366", "%d#366%"},
        {6, "", "2 to 99", "2", "%y#2%"},
    };
    for (const Case &c : cases) {
        // Enter in the edit and a click on OK have to lead to the same check.
        for (bool viaEnter : {false, true}) {
            TDialogSeam seam;
            bool stayed = false;
            seam.Act([&](TKarvelDialog &d) {
                Choose(d, "DaPlaceHolderRG", 12);
                Choose(d, "TmPlaceHolderRG", c.item);
                auto *edit = d.findChild<TRangeEdit *>(QStringLiteral("reCycle"));
                const auto confirm = [&] {
                    if (viaEnter) {
                        // sendEvent delivers at once and does not take ownership, so an event on
                        // the stack is enough.
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                        QApplication::sendEvent(edit, &press);
                    } else {
                        Press(d, "OKBtn");
                    }
                    // The button closes the dialog from the event loop.
                    QCoreApplication::processEvents();
                };
                edit->setText(QString::fromLatin1(c.wrong));
                confirm();
                // Has to be read before the second confirm, which closes the dialog.
                stayed = d.isVisible() && d.result() != mrOk;
                edit->setText(QString::fromLatin1(c.right));
                confirm();
            });
            // Queued behind the callback: it answers the range message that opens while the
            // callback is still running.
            seam.Answer(mrOk);
            EXPECT_EQ(SelectPlaceholder(DefaultPos, ptTime, QString()), QString::fromLatin1(c.word))
                << c.wrong << viaEnter;
            EXPECT_TRUE(stayed) << c.wrong << viaEnter;
            // Window 0 is the placeholder dialog and window 1 the message. Exactly two also means
            // that the right value raised no further message. ASSERT stops here because at(1)
            // below needs the second entry.
            ASSERT_EQ(seam.Shown().size(), 2) << c.wrong << viaEnter;
            EXPECT_EQ(seam.Shown().at(1).Text,
                      QStringLiteral("The cycle length must be a number from %1!").arg(QString::fromLatin1(c.range)));
        }
    }
    // Items without a cycle do not look at the edit.
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        Choose(d, "DaPlaceHolderRG", 12);
        Choose(d, "TmPlaceHolderRG", 4);
        // 500 would be refused for item 4, but the item is changed before OK, and the check goes
        // by the item chosen at that moment.
        d.findChild<TRangeEdit *>(QStringLiteral("reCycle"))->setText(QStringLiteral("500"));
        Choose(d, "TmPlaceHolderRG", 1);
        Press(d, "OKBtn");
    });
    EXPECT_EQ(SelectPlaceholder(DefaultPos, ptTime, QString()), TimePlaceholders.at(1));
    // The dialog itself is the only window, so no message was shown.
    EXPECT_EQ(seam.Shown().size(), 1);
}

TEST(PlaceholderDialog, AMouseClickOnOkWithAWrongCycleLengthShowsOneMessage)
{
    // The press moves the focus from the edit to OK, the edit reports its
    // value, and the release comes after the message (a person's click) or
    // before it (a quick one): one message either way, the dialog stays.
    // As every program does at start: the edit's report reaches the
    // message window.
    InstallMessageExceptionHandler();
    for (bool releaseFirst : {false, true}) {
        TDialogSeam seam;
        bool stayed = false, active = false;
        seam.Act([&](TKarvelDialog &d) {
            Choose(d, "DaPlaceHolderRG", 12);
            Choose(d, "TmPlaceHolderRG", 5);   // months: 2 to 12
            auto *edit = d.findChild<TRangeEdit *>(QStringLiteral("reCycle"));
            auto *ok = d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"));
            // A widget has the focus only in an active window, and activation arrives through the
            // event loop, so events are processed before setFocus.
            d.activateWindow();
            QCoreApplication::processEvents();
            edit->setFocus(Qt::OtherFocusReason);
            // Without the focus in the edit there would be no focus loss to report, and the test
            // would prove nothing. The state is kept here and asserted after the dialog has
            // closed.
            active = edit->hasFocus();
            edit->setText(QStringLiteral("50"));
            // What a press does first: the focus goes to the button.
            ok->setFocus(Qt::MouseFocusReason);
            // Press and release both hit the centre, in the button's own coordinates, so together
            // they count as a click.
            const QPoint centre = ok->rect().center();
            uiinput::Send(ok, QEvent::MouseButtonPress, centre, Qt::LeftButton);
            if (!releaseFirst)
                QCoreApplication::processEvents();
            uiinput::Send(ok, QEvent::MouseButtonRelease, centre, Qt::NoButton);
            // Several passes, so that events posted while others are handled are also worked off
            // before the state is read.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            stayed = d.isVisible() && d.result() != mrOk;
            // A valid value lets the last click end the modal call.
            edit->setText(QStringLiteral("12"));
            ok->click();
        });
        seam.Answer(mrOk);
        EXPECT_EQ(SelectPlaceholder(DefaultPos, ptTime, QString()), QStringLiteral("%m#12%")) << releaseFirst;
        ASSERT_TRUE(active) << "the dialog's window was not activated";
        EXPECT_TRUE(stayed) << releaseFirst;
        // The dialog plus one message make two. A second report of the same bad value, from the
        // edit and again from OK, would make three.
        EXPECT_EQ(seam.Shown().size(), 2) << releaseFirst << " " << seam.Texts().join(QLatin1Char('|')).toStdString();
    }
    // Cancel still cancels, whatever the edit holds.
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        Choose(d, "DaPlaceHolderRG", 12);
        Choose(d, "TmPlaceHolderRG", 5);
        auto *edit = d.findChild<TRangeEdit *>(QStringLiteral("reCycle"));
        auto *cancel = d.findChild<QAbstractButton *>(QStringLiteral("CancelBtn"));
        d.activateWindow();
        QCoreApplication::processEvents();
        edit->setFocus(Qt::OtherFocusReason);
        edit->setText(QStringLiteral("50"));
        cancel->setFocus(Qt::MouseFocusReason);
        const QPoint centre = cancel->rect().center();
        uiinput::Send(cancel, QEvent::MouseButtonPress, centre, Qt::LeftButton);
        QCoreApplication::processEvents();
        uiinput::Send(cancel, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    });
    seam.Answer(mrOk);
    EXPECT_EQ(SelectPlaceholder(DefaultPos, ptTime, QString()), QString());
    // An empty word alone would not tell a cancelled dialog from one that timed out, so the record
    // is checked as well.
    EXPECT_FALSE(seam.Shown().first().TimedOut);
}

TEST(PlaceholderDialog, AWrongCycleLengthIsRefusedWhateverGestureEndsTheDialog)
{
    // Cancel skips the check only when it cancels: a press that slides off
    // it, Tab passing over it, or Enter in the edit ends with the range
    // message and the dialog open.
    InstallMessageExceptionHandler();
    using uiinput::TCancelGesture;
    // Each gesture gets its own seam, so that the messages of one are not counted for the next.
    for (TCancelGesture gesture : {TCancelGesture::SlideOff, TCancelGesture::TabOn, TCancelGesture::EnterInEdit}) {
        TDialogSeam seam;
        bool stayed = false;
        seam.Act([&](TKarvelDialog &d) {
            Choose(d, "DaPlaceHolderRG", 12);
            Choose(d, "TmPlaceHolderRG", 5); // months: 2 to 12
            auto *edit = d.findChild<TRangeEdit *>(QStringLiteral("reCycle"));
            uiinput::LeaveForCancelThenOk(edit, d.findChild<QWidget *>(QStringLiteral("CancelBtn")),
                                          d.findChild<QWidget *>(QStringLiteral("OKBtn")), gesture,
                                          QStringLiteral("99999"));
            // mrNone means that the gesture ended the dialog neither with OK nor with Cancel.
            stayed = d.isVisible() && d.ModalResult() == mrNone;
            edit->setText(QStringLiteral("12"));
            d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
        });
        seam.Answer(mrOk);
        EXPECT_EQ(SelectPlaceholder(DefaultPos, ptTime, QString()), QStringLiteral("%m#12%")) << int(gesture);
        EXPECT_TRUE(stayed) << int(gesture);
        // At least two, not exactly two: the test fixes the first message but leaves open whether
        // a gesture brings more.
        ASSERT_GE(seam.Shown().size(), 2) << int(gesture);
        // This is the wording of the edit's range check, not the dialog's sentence about the cycle
        // length that a plain OK brings.
        EXPECT_EQ(seam.Shown().at(1).Text, QStringLiteral("Range check error (2 .. 12)")) << int(gesture);
    }
}

TEST(PlaceholderDialog, SwitchesSizesMailCaptionAndCancel)
{
    TDialogSeam seam;
    QString mailTitle, back, system;
    int height = 0, expected = 0;
    seam.Act([&](TKarvelDialog &d) {
        mailTitle = Group(d, "MaPlaceHolderRG")->title();
        height = d.height();
        // Integer arithmetic: a hint of 201 gives 201 x 105 / 100 = 211, plus 51 = 262. It is
        // computed in the callback, while the group exists.
        expected = Group(d, "MaPlaceHolderRG")->sizeHint().height() * 105 / 100 + 51;
        // A word is chosen before Cancel, so the empty result shows that Cancel discards the
        // choice.
        Choose(d, "MaPlaceHolderRG", 2);
        Press(d, "CancelBtn");
    });
    EXPECT_EQ(SelectPlaceholder(DefaultPos, ptMail, QStringLiteral("after backup")), QString());
    EXPECT_EQ(mailTitle, QStringLiteral("Placeholder for after backup"));
    EXPECT_EQ(height, expected);

    seam.Act([&](TKarvelDialog &d) {
        Choose(d, "PaPlaceHolderRG", 9);
        system = PageOf(d);
        Choose(d, "SyPlaceholderRG", 2);
        Press(d, "OKBtn");
    });
    EXPECT_EQ(SelectPlaceholder(DefaultPos, ptPath, QString()), EnvPlaceholders.at(2));
    EXPECT_EQ(system, QStringLiteral("tsSystem"));

    seam.Act([&](TKarvelDialog &d) {
        Choose(d, "DaPlaceHolderRG", 12);
        // The last item of the time page leads back to the date page. OK then gives %date%, the
        // word of item 0, although item 12 was chosen there before, so the old choice does not
        // survive the return.
        Choose(d, "TmPlaceHolderRG", 12);
        back = PageOf(d);
        Press(d, "OKBtn");
    });
    EXPECT_EQ(SelectPlaceholder(DefaultPos, ptTime, QString()), QStringLiteral("%date%"));
    EXPECT_EQ(back, QStringLiteral("tsDateTime"));

    // OK without any choice gives the word preselected for each kind, so this fixes the starting
    // item of the three log and portable kinds.
    for (TPhType t : {ptBuLog, ptOtherLog, ptPortable}) {
        seam.Click(QStringLiteral("OKBtn"));
        EXPECT_EQ(SelectPlaceholder(DefaultPos, t, QString()), t == ptPortable ? QStringLiteral("%device%")
                                                                                : QStringLiteral("%date%"));
    }
}

TEST(PlaceholderDialog, ScreenshotsInBothStyles)
{
    // The lambda builds its own seam and dialog and leaves nothing behind, so each call starts
    // afresh.
    formshots::CheckShots(QStringLiteral("placeholder"), [] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            Choose(d, "DaPlaceHolderRG", 12);
            Choose(d, "TmPlaceHolderRG", 4);
            // The grab has to happen while the dialog is open; the image is independent of the
            // widget and outlives it.
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        SelectPlaceholder(DefaultPos, ptTime, QString());
        return img;
    });
}

} // namespace

namespace {

TEST(PlaceholderDialog, GermanTexts)
{
    SetLocaleDir(QCoreApplication::applicationDirPath() + QStringLiteral("/locale"));
    // The language is set before the dialog is created, so that its texts are built from the
    // translation.
    UseLanguage(QStringLiteral("de"));
    TDialogSeam seam;
    QString item, mail;
    seam.Act([&](TKarvelDialog &d) {
        item = Group(d, "DaPlaceHolderRG")->Button(12)->text();
        mail = Group(d, "MaPlaceHolderRG")->title();
        d.done(mrCancel);
    });
    // The caption is passed with the time kind, yet the title of the mail group carries it: the
    // group is filled even when its page is not the one asked for.
    SelectPlaceholder(DefaultPos, ptTime, QStringLiteral("Sicherung"));
    // The language applies to the whole process, so it is switched before the checks and the tests
    // that follow do not inherit German.
    UseLanguage(QString());
    EXPECT_EQ(seam.Last().Title, QStringLiteral("Platzhalter einfügen"));
    EXPECT_EQ(item, QStringLiteral("Weitere"));
    EXPECT_EQ(mail, QStringLiteral("Platzhalter für Sicherung"));
}

} // namespace
