/*
 * Checks the modal behaviour that dialogs inherit from TKarvelDialog: which result a button, a key
 * or the frame gives, how F11 shows a hint, and what happens when nobody can answer. A TDialogSeam
 * supplies the answers and records the dialogs shown. Seams nest, and the innermost one alive is
 * in charge, so their lifetimes matter. The sink for standard error and the count of unanswered
 * questions outlive a single test, so the tests restore the one and compare the other with its
 * earlier value.
 */
#include "foundation/ProgInfo.h"
#include "ui/DialogSeam.h"
#include "ui/KarvelDialog.h"
#include "ui/MsgDialogs.h"
#include "ui/ZuButtons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// A small dialog: an edit with a hint, OK, and a cancel button that says "No".
class TTestDialog : public TKarvelDialog
{
public:
    TTestDialog()
    {
        setObjectName("TestDialog");
        setWindowTitle("Test");
        edit = new QLineEdit(this);
        edit->setObjectName("edName");
        // The part before the bar becomes the title of the hint and the rest its text.
        edit->setToolTip("Names|The name of the group");
        edit->setGeometry(10, 10, 100, 20);
        ok = new QPushButton("&OK", this);
        ok->setObjectName("btOk");
        ok->setGeometry(10, 40, 80, 25);
        // A plain Qt button has no modal result of its own and gets it from the dialog; TZuButton
        // carries its own.
        SetButtonModalResult(ok, mrOk);
        no = new TZuButton(this);
        no->setObjectName("btNo");
        no->setText("&No");
        no->setGeometry(100, 40, 80, 25);
        no->SetModalResult(mrNo);
        // Makes this the button Escape clicks, so Escape ends the dialog with mrNo and not with
        // mrCancel.
        no->SetCancel(true);
        resize(200, 80);
    }
    QLineEdit *edit;
    QPushButton *ok;
    TZuButton *no;
};

TEST(KarvelDialog, ModalResults)
{
    TTestDialog dlg;
    TDialogSeam seam;
    // Five answers for six showings of the same dialog; the result of one showing must not carry
    // over to the next. A button is found by its caption with or without the ampersand.
    seam.Click("&OK").Click("No").Key(Qt::Key_Escape).CloseFrame().Answer(mrRetry);
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(dlg.ShowModal(), mrNo);
    EXPECT_EQ(dlg.ShowModal(), mrNo);       // Escape clicks the cancel button
    EXPECT_EQ(dlg.ShowModal(), mrCancel);   // the frame
    EXPECT_EQ(dlg.ShowModal(), mrRetry);
    // The queue is empty: closed as through the frame.
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    // The showing without a queued answer is recorded too, hence six records.
    ASSERT_EQ(seam.Shown().size(), 6);
    const TDialogRecord r = seam.Shown()[0];
    EXPECT_EQ(r.Form, "TestDialog");
    EXPECT_EQ(r.Title, "Test");
    EXPECT_EQ(r.Buttons, QStringList({"OK", "No"}));
    EXPECT_EQ(r.Result, mrOk);
    EXPECT_EQ(seam.PendingAnswers(), 0);
}

TEST(KarvelDialog, EscapeWithoutCancelButtonDoesNothing)
{
    TKarvelDialog dlg;
    dlg.resize(100, 50);
    TDialogSeam seam;
    bool open = false;
    seam.Act([&](TKarvelDialog &d) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &esc);
        // Lets a close that was merely queued take effect before the dialog is asked whether it is
        // still visible.
        QApplication::processEvents();
        open = d.isVisible();
        // Setting the result is enough to end the modal loop.
        d.SetModalResult(mrAbort);
    });
    EXPECT_EQ(dlg.ShowModal(), mrAbort);
    EXPECT_TRUE(open);
}

TEST(KarvelDialog, F11ShowsTheHintOfTheFocusedControl)
{
    TTestDialog dlg;
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        static_cast<TTestDialog &>(d).edit->setFocus();
        QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        // The hint is a modal dialog that runs inside this call and takes the second queued step.
        // Only when it is closed does the step go on and end the outer dialog, so the hint is the
        // second record.
        QApplication::sendEvent(static_cast<TTestDialog &>(d).edit, &f11);
        d.done(mrOk);
    });
    seam.Key(Qt::Key_A);   // any key closes the hint
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[1].Kind, mdtCustom);
    EXPECT_EQ(seam.Shown()[1].Title, "Names");
    EXPECT_EQ(seam.Shown()[1].Text, "The name of the group");
    // Proves that the key closed the hint and not the watchdog.
    EXPECT_FALSE(seam.Shown()[1].TimedOut);
}

TEST(KarvelDialog, WatchdogEndsADialogNobodyCloses)
{
    TTestDialog dlg;
    TDialogSeam seam;
    seam.SetWatchdogMs(150);
    // Leaves the dialog open without an answer, so that only the watchdog can end it. The limit of
    // 3000 ms is far above the 150 ms set, to allow for a slow machine.
    seam.Wait();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(seam.Last().TimedOut);
}

TEST(KarvelDialog, NestedSeamsAndNoSeam)
{
    TTestDialog dlg;
    TDialogSeam outer;
    outer.Answer(mrOk);
    {
        // While it lives, the inner seam takes the dialogs and the outer one keeps its answer. At
        // the end of the block the outer seam is current again, and it has recorded just the
        // dialog it answered itself.
        TDialogSeam inner;
        inner.Answer(mrNo);
        EXPECT_EQ(dlg.ShowModal(), mrNo);
        EXPECT_EQ(TDialogSeam::Current(), &inner);
    }
    EXPECT_EQ(TDialogSeam::Current(), &outer);
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(outer.Shown().size(), 1);
}

TEST(KarvelDialog, WithoutSeamNoPersonNoHang)
{
    // A seam left over from elsewhere would answer the dialogs and make the test worthless, so it
    // stops here in that case.
    ASSERT_EQ(TDialogSeam::Current(), nullptr);
    TTestDialog dlg;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_FALSE(ConfirmDialog("Nobody answers"));
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(KarvelDialog, NobodyThereMessagesGoToStandardErrorAndTheRunLog)
{
    QStringList err, messages, questions;
    SetUnattendedStdErr([&err](const QString &Text) { err << Text; });
    // The sink refers to a local list, so it has to be taken out even when an ASSERT leaves the
    // test early.
    const auto restore = qScopeGuard([] { SetUnattendedStdErr({}); });
    TDialogSeam seam;
    seam.SetNobodyThere(true);
    // The count runs on through the whole program, so only the increase means something.
    const int before = UnansweredQuestions();
    {
        // The first function receives messages, the second questions. The log is in force until
        // the end of the block; what comes later reaches standard error alone.
        const TUnattendedLog log([&messages](const QString &t) { messages << t; },
                                 [&questions](const QString &t) { questions << t; });
        QElapsedTimer t;
        t.start();
        // Messages: the program's name, a line break and the text (a
        // caption the text brings stays in front of the message).
        EXPECT_EQ(ErrorDialog("Schedule \"Nope\" not found!"), mrCancel);
        EXPECT_EQ(InfoDialog("Karvel|Backup started\r\nStep: 2", 5), mrCancel);
        EXPECT_EQ(ShowMessageDialog("Careful", mdtWarning), mrCancel);
        // F11 hints are nobody's business.
        EXPECT_EQ(ShowMessageDialog("A hint", mdtCustom), mrCancel);
        // Three messages and a hint were raised so far, and none of them counts as a question.
        EXPECT_EQ(UnansweredQuestions(), before);
        // Questions: never a silent Cancel; counted and named.
        EXPECT_FALSE(ConfirmDialog("Backup already done for this day!\r\nRun again?"));
        EXPECT_FALSE(ConfirmRetryDialog("Volume X not found!"));
        TTestDialog form;
        EXPECT_EQ(form.ShowModal(), mrCancel);
        EXPECT_LT(t.elapsed(), 2000) << "nothing waited";
    }
    // The two confirmations and the form count; a form shown modally waits for an answer just as a
    // question does.
    EXPECT_EQ(UnansweredQuestions(), before + 3);
    EXPECT_TRUE(seam.Shown().isEmpty()) << "nothing was shown";
    const QString program = ProgramName;
    // Three messages and three questions; the hint leaves no trace.
    ASSERT_EQ(err.size(), 6);
    EXPECT_EQ(err[0], program + "\nSchedule \"Nope\" not found!\n");
    // The caption gets a line of its own, and CR LF becomes a plain line feed. The run's log
    // further down keeps the CR LF of the text.
    EXPECT_EQ(err[1], program + "\nKarvel\nBackup started\nStep: 2\n");
    EXPECT_EQ(err[2], program + "\nCareful\n");
    // In a question the line breaks become blanks, so that it stays on one line.
    EXPECT_EQ(err[3], program + "\n" + program
                          + " needs an answer, but nobody can give one: Backup already done for this day! Run again?\n");
    EXPECT_EQ(err[5], program + "\n" + program + " needs an answer, but nobody can give one: Test\n")
        << "a form without text is named by its title";
    EXPECT_EQ(messages, (QStringList{"Schedule \"Nope\" not found!", "Karvel\nBackup started\r\nStep: 2", "Careful"}));
    ASSERT_EQ(questions.size(), 3);
    EXPECT_EQ(questions[1], program + " needs an answer, but nobody can give one: Volume X not found!");

    // Without the run's log only standard error hears of it.
    err.clear();
    ErrorDialog("Late");
    EXPECT_EQ(err, QStringList{program + "\nLate\n"});
    EXPECT_EQ(messages.size(), 3);
}

TEST(KarvelDialog, ASeamAnswersUnlessItPlaysNobody)
{
    TDialogSeam seam;
    // A living seam counts as somebody who can answer, until it is told to play an empty room.
    EXPECT_FALSE(NobodyCanAnswer());
    seam.SetNobodyThere(true);
    EXPECT_TRUE(NobodyCanAnswer());
    {
        TDialogSeam inner;
        EXPECT_FALSE(NobodyCanAnswer()) << "the innermost seam decides";
    }
}

} // namespace
