// Launchet: start-up, the unattended run and the main window.

#include "foundation/InitProg.h"
#include "launchet/LaunchetRun.h"
#include "product/KvUtils.h"
#include "ui/ProgramStart.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <memory>

int main(int argc, char **argv)
{
    TProgramStart start;
    start.DefName = QStringLiteral("Launchet");
    start.DefVersion = QStringLiteral(" - Vers. 4.5");
    start.Domains = {QStringLiteral("Veltro10"), QStringLiteral("Indy10"), QStringLiteral("Units")};
    start.IconGroups = {QStringLiteral("dialogs")};
    start.GetIniPath = &GetIniPath;

    std::unique_ptr<launchet::TLaunchetRun> run;
    start.CreateMainWindow = [&]() -> QWidget * {
        run = std::make_unique<launchet::TLaunchetRun>();
        run->Init(StartArguments());
        // With "force" the groups ran (or the missing main program was
        // reported) and the program ends without its window; the exit
        // status tells a scheduler whether errors were logged.
        if (run->CheckForce()) {
            const int status = run->ExitStatus();
            QTimer::singleShot(0, QCoreApplication::instance(), [status] { QCoreApplication::exit(status); });
            return nullptr;
        }
        return CreateEmptyMainWindow(start.DefName, start.DefVersion);
    };
    return RunDialogProgram(argc, argv, start);
}
