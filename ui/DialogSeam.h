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
//
// Nobody there. When no person can answer (the start-up draws offscreen
// because there is no display, the platform is "minimal", or the program
// runs in a batch logon) and no seam answers, a dialog is not shown at all
// and one rule holds for every program:
//   - a message (information, warning, error) is written to standard error
//     as the program's name, a line break and the text, and handed to the
//     run that installed a TUnattendedLog (its run log);
//   - a question is never answered by a silent Cancel that passes for
//     success: it is written to standard error as "<program> needs an
//     answer, but nobody can give one: <question>", handed to the run's
//     log, and counted, so that the program's exit status is not 0
//     (UnansweredQuestions, ui/ProgramStart). A run that documents an
//     answer for this case asks NobodyCanAnswer() first and takes it
//     without asking.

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

    // Plays "nobody there": dialogs take the unattended road below instead
    // of the script (for tests of that road).
    void SetNobodyThere(bool nobody) { m_nobodyThere = nobody; }
    bool NobodyThere() const { return m_nobodyThere; }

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
    bool m_nobodyThere = false;
    TDialogSeam *m_outer = nullptr;
};

// ---- nobody there ------------------------------------------------------------------------

// True when no person can answer a dialog (see above); false while a seam
// answers.
bool NobodyCanAnswer();

// Where a run wants what nobody could read or answer: Message gets each
// message's text, Question the line "<program> needs an answer, but nobody
// can give one: <question>". Installed for its lifetime (the innermost
// one when several are).
class TUnattendedLog
{
public:
    TUnattendedLog(std::function<void(const QString &Text)> Message,
                   std::function<void(const QString &Line)> Question);
    ~TUnattendedLog();
    TUnattendedLog(const TUnattendedLog &) = delete;
    TUnattendedLog &operator=(const TUnattendedLog &) = delete;

private:
    friend void ReportUnattendedMessage(const QString &Text);
    friend QString ReportUnansweredQuestion(const QString &Question, bool ToRunLog);
    std::function<void(const QString &)> m_message;
    std::function<void(const QString &)> m_question;
    TUnattendedLog *m_outer = nullptr;
};

// A message nobody can read: to standard error and the run's log.
void ReportUnattendedMessage(const QString &Text);
// A question nobody can answer: to standard error and (ToRunLog) the run's
// log, and counted; returns the line written (without the program's name
// line). A caller that logs the line itself passes ToRunLog false.
QString ReportUnansweredQuestion(const QString &Question, bool ToRunLog = true);
// The line for Question: "<program> needs an answer, but nobody can give
// one: <question>", the question's line breaks made blanks.
QString UnansweredQuestionLine(const QString &Question);
// Questions nobody answered since the program started.
int UnansweredQuestions();

// Replaces what goes to standard error (tests); null: standard error.
void SetUnattendedStdErr(std::function<void(const QString &Text)> Writer);
