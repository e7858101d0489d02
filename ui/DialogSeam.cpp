/*
 * Supplies scripted answers to dialogs and records what they showed, and reports messages and
 * questions when nobody is there to respond. A dialog run takes its answer in BeginRun and stores
 * its outcome through EndRun, using the index it was given. TDialogSeam and TUnattendedLog each
 * make themselves current on construction and put the previous object back on destruction, so they
 * nest like scopes. NobodyCanAnswer consults the current seam before it looks at the real
 * environment, and the report functions write to standard error and, where set, to the current
 * log.
 */
#include "ui/DialogSeam.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "platform/LogonType.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

TDialogSeam *&CurrentSeam()
{
    static TDialogSeam *current = nullptr;
    return current;
}

// Removes the mnemonic marks from a button text. "&&" is parked as a private-use character first,
// or its ampersands would be removed as well: "&Save && Close" becomes "Save & Close".
QString PlainCaption(QString text)
{
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

} // namespace

// m_outer reads the current seam before the body replaces it.
TDialogSeam::TDialogSeam() : m_outer(CurrentSeam())
{
    CurrentSeam() = this;
}

TDialogSeam::~TDialogSeam()
{
    // Seams have to be destroyed in reverse order of creation for the outer one to return.
    if (CurrentSeam() == this)
        CurrentSeam() = m_outer;
}

TDialogSeam *TDialogSeam::Current()
{
    return CurrentSeam();
}

// Answers are used in the order pushed, one per dialog run; returning the seam lets calls be
// chained.
TDialogSeam &TDialogSeam::Push(const TDialogAnswer &answer)
{
    m_queue.push_back(answer);
    return *this;
}

TDialogSeam &TDialogSeam::Answer(TModalResult result)
{
    return Push(TDialogAnswer{{}, {}, result, false});
}

TDialogSeam &TDialogSeam::Click(const QString &button)
{
    return Push(TDialogAnswer{{}, button, mrNone, false});
}

TDialogSeam &TDialogSeam::Act(std::function<void(TKarvelDialog &)> action)
{
    return Push(TDialogAnswer{std::move(action), {}, mrNone, false});
}

TDialogSeam &TDialogSeam::CloseFrame()
{
    return Push(TDialogAnswer{{}, {}, mrNone, true});
}

TDialogSeam &TDialogSeam::Key(int key)
{
    return Act([key](TKarvelDialog &dialog) {
        // Keys go to the widget with the focus, as typed ones would, or to the dialog itself when
        // none has it.
        QWidget *target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        // The press may have closed the dialog, as Escape can; the release is then left out.
        if (dialog.isVisible()) {
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &release);
        }
    });
}

// The empty answer still uses up one place in the queue, so the run that takes it does not get
// m_default.
TDialogSeam &TDialogSeam::Wait()
{
    return Push(TDialogAnswer{});
}

TDialogRecord TDialogSeam::Last() const
{
    return m_shown.isEmpty() ? TDialogRecord{} : m_shown.last();
}

QStringList TDialogSeam::Texts() const
{
    QStringList texts;
    for (const TDialogRecord &r : m_shown)
        texts << r.Text;
    return texts;
}

// Leaves m_default alone. An index handed out earlier may now lie outside the list, which EndRun
// ignores.
void TDialogSeam::Clear()
{
    m_queue.clear();
    m_shown.clear();
}

// Takes the next queued answer, or m_default once the queue is empty, and records the dialog
// before it is answered. The dialog must already be visible, because hidden buttons are left out.
int TDialogSeam::BeginRun(TKarvelDialog &dialog, TDialogAnswer &answer)
{
    if (m_queue.empty()) {
        answer = m_default;
    } else {
        answer = m_queue.front();
        m_queue.pop_front();
    }

    TDialogRecord record;
    record.Form = dialog.objectName();
    record.Title = dialog.windowTitle();
    record.Text = dialog.SeamText();
    record.Kind = dialog.SeamKind();

    QList<QAbstractButton *> buttons;
    for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
        if (b->isVisible() && qobject_cast<QPushButton *>(b))
            buttons << b;
    // Reading order: rows from top to bottom, left to right in a row.
    std::stable_sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) {
        // Global positions make buttons with different parents comparable. Buttons at (200, 300),
        // (100, 300) and (50, 10) come out as (50, 10), (100, 300), (200, 300); a difference of
        // one pixel in y already counts as another row.
        const QPoint pa = a->mapToGlobal(QPoint(0, 0));
        const QPoint pb = b->mapToGlobal(QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (QAbstractButton *b : buttons) {
        record.Buttons << PlainCaption(b->text());
        auto *pb = qobject_cast<QPushButton *>(b);
        if (pb && pb->isDefault())
            record.DefaultButton = PlainCaption(b->text());
    }
    m_shown << record;
    // An index stays valid when a dialog opened during this run appends its own record, where a
    // reference might not.
    return m_shown.size() - 1;
}

void TDialogSeam::EndRun(int index, TModalResult result, bool timedOut)
{
    if (index < 0 || index >= m_shown.size())
        return;
    m_shown[index].Result = result;
    m_shown[index].TimedOut = timedOut;
}

// ---- nobody there ------------------------------------------------------------------------

namespace {

TUnattendedLog *&CurrentLog()
{
    static TUnattendedLog *current = nullptr;
    return current;
}

// Atomic, so that questions reported from several threads are all counted.
std::atomic<int> &QuestionCount()
{
    static std::atomic<int> count{0};
    return count;
}

std::function<void(const QString &)> &StdErrWriter()
{
    static std::function<void(const QString &)> writer;
    return writer;
}

void WriteStdErr(const QString &Text)
{
    // The program's name, a line break and the text; the catalogue's CR LF
    // line breaks as the terminal's.
    QString text = QString(ProgramName).append(QLatin1Char('\n')).append(Text);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Ends the text with a line break, so that later output starts on its own line.
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // A writer replaces standard error and receives the finished text, program name included.
    if (StdErrWriter()) {
        StdErrWriter()(text);
        return;
    }
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

// A current seam decides alone. Otherwise nobody can answer on Qt's offscreen and minimal
// platforms, which show no windows, or when the user's logon is a batch one.
bool NobodyCanAnswer()
{
    if (TDialogSeam *seam = TDialogSeam::Current())
        return seam->NobodyThere();
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("offscreen") || name == QLatin1String("minimal"))
        return true;
    return IsBatchLogon(GetWinUserName());
}

TUnattendedLog::TUnattendedLog(std::function<void(const QString &)> Message,
                               std::function<void(const QString &)> Question)
    : m_message(std::move(Message)), m_question(std::move(Question)), m_outer(CurrentLog())
{
    CurrentLog() = this;
}

TUnattendedLog::~TUnattendedLog()
{
    if (CurrentLog() == this)
        CurrentLog() = m_outer;
}

void ReportUnattendedMessage(const QString &Text)
{
    if (Text.isEmpty())
        return;
    WriteStdErr(Text);
    // The log is optional, and so is its message function.
    if (TUnattendedLog *log = CurrentLog(); log && log->m_message)
        log->m_message(Text);
}

QString UnansweredQuestionLine(const QString &Question)
{
    QString question = Question;
    // The pair goes first, or it would leave two spaces: "Delete\r\nfile?" becomes "Delete file?".
    question.replace(QLatin1String("\r\n"), QLatin1String(" "));
    question.replace(QLatin1Char('\n'), QLatin1Char(' '));
    question.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return TryFormat(_("%s needs an answer, but nobody can give one: %s"), {ProgramName, question.trimmed()});
}

// Counts the question and writes it to standard error whatever ToRunLog says; the flag controls
// just the log. The line is returned so that the caller can reuse the same wording.
QString ReportUnansweredQuestion(const QString &Question, bool ToRunLog)
{
    ++QuestionCount();
    const QString line = UnansweredQuestionLine(Question);
    WriteStdErr(line);
    if (TUnattendedLog *log = CurrentLog(); ToRunLog && log && log->m_question)
        log->m_question(line);
    return line;
}

// The total since the program started; the questions of one run are the difference between two
// readings.
int UnansweredQuestions()
{
    return QuestionCount();
}

// An empty function switches back to the real standard error.
void SetUnattendedStdErr(std::function<void(const QString &)> Writer)
{
    StdErrWriter() = std::move(Writer);
}
