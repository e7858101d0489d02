#pragma once
// Scripted answers for the suite's modal dialogs, so that every road that
// asks the user something runs without a person (tests).
//
// While a TDialogSeam object exists (the innermost one when several do),
// every TKarvelDialog::ShowModal is recorded and answered from the seam's
// queue, in the order the dialogs are shown (a dialog that shows another
// one while it runs gives the next answer to the inner one):
//
//     TDialogSeam seam;
//     seam.Answer(mrYes);                 // first dialog: ends with mrYes
//     seam.Click("btCenter");             // second: clicks that button
//     seam.Act([](TKarvelDialog &d) {     // third: fill in, then click
//         d.findChild<QLineEdit *>("edPassword")->setText("x");
//         d.findChild<QPushButton *>("btOk")->click();
//     });
//     ... run the code under test ...
//     EXPECT_EQ(seam.Shown().at(0).Text, "...");
//
// A dialog shown when the queue is empty gets the default answer (closing
// through the frame, i.e. mrCancel, unless SetDefault says otherwise).
// A dialog that is still open WatchdogMs after its answer was applied (an
// Act that did not end it, or Wait() on a dialog that never closes itself)
// is closed through its frame and marked TimedOut, so a test cannot hang.
//
// The seam is for tests; programs never create one.

#include "ui/KarvelDialog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

// What the seam saw of one modal run.
struct TDialogRecord
{
    QString Form;          // the form's object name ("ShowMsgDialog", ...)
    QString Title;         // window title
    QString Text;          // TKarvelDialog::SeamText()
    int Kind = -1;         // TKarvelDialog::SeamKind()
    QStringList Buttons;   // captions of the visible push buttons, "&" removed, in reading order
    QString DefaultButton; // caption of the default button (empty: none)
    TModalResult Result = mrNone; // the modal result the run ended with
    bool TimedOut = false; // closed by the watchdog
};

// One scripted answer.
struct TDialogAnswer
{
    // Runs first, on the shown dialog (fill in fields, tick boxes, press keys).
    std::function<void(TKarvelDialog &)> Action;
    // Then, when not empty: click the visible button with this object name
    // or caption ("&" ignored).
    QString Click;
    // Then, when not mrNone: end with this modal result.
    TModalResult Result = mrNone;
    // Closing through the frame (mrCancel, as the close box does).
    bool CloseFrame = false;
};

class TDialogSeam
{
public:
    TDialogSeam();
    ~TDialogSeam();
    TDialogSeam(const TDialogSeam &) = delete;
    TDialogSeam &operator=(const TDialogSeam &) = delete;

    // The installed seam (innermost); null in a program.
    static TDialogSeam *Current();

    // Queue answers (each returns the seam for chaining).
    TDialogSeam &Answer(TModalResult result);
    TDialogSeam &Click(const QString &button);
    TDialogSeam &Act(std::function<void(TKarvelDialog &)> action);
    TDialogSeam &CloseFrame();
    // Presses a key on the dialog (e.g. Qt::Key_Escape, Qt::Key_F11).
    TDialogSeam &Key(int key);
    // Does nothing: the dialog must close itself (its timer) or the
    // watchdog closes it.
    TDialogSeam &Wait();
    TDialogSeam &Push(const TDialogAnswer &answer);

    // The answer for dialogs shown while the queue is empty.
    void SetDefault(const TDialogAnswer &answer) { m_default = answer; }

    // Milliseconds an answered dialog may stay open (default 20000).
    void SetWatchdogMs(int ms) { m_watchdogMs = ms; }
    int WatchdogMs() const { return m_watchdogMs; }

    const QList<TDialogRecord> &Shown() const { return m_shown; }
    // The last record (an empty one when nothing was shown).
    TDialogRecord Last() const;
    // The texts of all recorded runs, in order.
    QStringList Texts() const;
    int PendingAnswers() const { return static_cast<int>(m_queue.size()); }
    void Clear();

    // Used by TKarvelDialog: takes the next answer and opens a record;
    // returns the record's index.
    int BeginRun(TKarvelDialog &dialog, TDialogAnswer &answer);
    void EndRun(int index, TModalResult result, bool timedOut);

private:
    std::deque<TDialogAnswer> m_queue;
    TDialogAnswer m_default{{}, {}, mrNone, true};
    QList<TDialogRecord> m_shown;
    int m_watchdogMs = 20000;
    TDialogSeam *m_outer = nullptr;
};
