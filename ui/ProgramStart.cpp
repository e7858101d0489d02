/*
 * Runs a dialog program through the foundation's RunProgram. The hooks go in first, then two
 * callbacks of Start are replaced, so that dialogs know their main window and the exit status
 * reflects unanswered questions.
 */
#include "ui/ProgramStart.h"

#include "product/KvUtils.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"

#include <QWidget>

void InstallMessageHandlers()
{
    InstallMessageExceptionHandler();
    SetKvErrorHook([](const QString &Text, const QPoint &Pos) { ErrorDialog(Pos, Text); });
    SetKvRetryHook([](const QString &Text) { return ConfirmRetryDialog(Text); });
}

int RunDialogProgram(int argc, char **argv, TProgramStart Start)
{
    InstallMessageHandlers();
    // Taken out first, so that the new callback calls the caller's function and not itself.
    auto create = std::move(Start.CreateMainWindow);
    Start.CreateMainWindow = [create, &Start]() -> QWidget * {
        QWidget *window = create ? create() : CreateEmptyMainWindow(Start.DefName, Start.DefVersion, Start.DefCopyright);
        SetMainForm(window);
        return window;
    };
    // A question that nobody could answer never passes for success.
    Start.FinalStatus = [](int status) { return status == 0 && UnansweredQuestions() > 0 ? 1 : status; };
    return RunProgram(argc, argv, Start);
}
