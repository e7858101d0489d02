// A program of the suite's shape for the start-up tests: RunDialogProgram
// with a main window that, once the message loop runs, does the one thing
// its first argument names and ends the loop. What the start-up wired shows
// in what the process writes and in its exit status:
//   exception  an exception reaches the event loop
//   error      a product helper reports an error
//   retry      a product helper asks whether to try again
//   question   a plain yes/no question
//   mainform   places a form at the default position and prints the
//              centres of the form and of the main window ("x,y x,y")
//   empty      no main window of its own (the empty one is made)

#include "product/KvUtils.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/ProgramStart.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

void Act(const QByteArray &Mode, QWidget *Window)
{
    if (Mode == "exception")
        throw std::runtime_error("Access denied");
    if (Mode == "error")
        KvErrorMessage(QStringLiteral("Task not found!"));
    else if (Mode == "retry")
        KvConfirmRetry(QStringLiteral("Volume X not found!"));
    else if (Mode == "question")
        ConfirmDialog(QStringLiteral("Delete the log?"));
    else if (Mode == "mainform") {
        QWidget form;
        form.resize(100, 60);
        SetFormPosition(&form, DefaultPos);
        const QPoint a = form.frameGeometry().center();
        const QPoint b = Window->frameGeometry().center();
        std::printf("%d,%d %d,%d\n", a.x(), a.y(), b.x(), b.y());
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    TProgramStart start;
    start.DefName = QStringLiteral("Probe");
    start.DefVersion = QStringLiteral(" - Vers. 1.0");
    if (mode != "empty") {
        start.CreateMainWindow = [mode]() -> QWidget * {
            auto *window = new QWidget;
            window->setGeometry(20, 30, 200, 100);
            QTimer::singleShot(0, window, [mode, window] { Act(mode, window); });
            // The end comes in an event of its own: the action's exception
            // must not skip it.
            QTimer::singleShot(50, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
            return window;
        };
        start.RunsUnattended = [] { return true; };
    }
    return RunDialogProgram(argc, argv, start);
}
