// Cadenzo: start-up, the unattended step and the main window.

#include "cadenzo/CadenzoMain.h"
#include "ui/ProgramStart.h"
#include "foundation/InitProg.h"
#include "product/KvUtils.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <memory>

int main(int argc, char **argv)
{
    TProgramStart start;
    start.DefName = QStringLiteral("Cadenzo");
    start.DefVersion = QStringLiteral(" - Vers. 3.11");
    start.Domains = {QStringLiteral("Veltro10"), QStringLiteral("Units")};
    start.IconGroups = {QStringLiteral("dialogs")};
    start.GetIniPath = &GetIniPath;

    start.CreateMainWindow = [&]() -> QWidget * {
        auto window = std::make_unique<THauptForm>(StartArguments());
        // Started with a schedule's name (or in a batch logon): the step
        // ran, or was reported, and the program ends without its window,
        // its exit status telling a scheduler whether the step failed.
        if (window->CheckSchedule()) {
            const int status = window->State().Run.ExitStatus.Status();
            QTimer::singleShot(0, QCoreApplication::instance(), [status] { QCoreApplication::exit(status); });
            return nullptr;
        }
        return window.release();
    };
    return RunDialogProgram(argc, argv, start);
}
