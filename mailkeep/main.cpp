// Mailkeep: start-up, the unattended run and the main window.

#include "foundation/AppStartup.h"
#include "foundation/DisplayWatch.h"
#include "foundation/InitProg.h"
#include "mailkeep/MkMain.h"
#include "mailkeep/MkRun.h"
#include "product/KvUtils.h"
#include "ui/ProgramStart.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

int main(int argc, char **argv)
{
    TProgramStart start;
    start.DefName = QStringLiteral("Mailkeep");
    start.DefVersion = QStringLiteral(" - Vers. 4.8");
    start.Domains = {QStringLiteral("Veltro10"), QStringLiteral("Units")};
    start.IconGroups = {QStringLiteral("dialogs")};
    start.GetIniPath = &GetIniPath;

    std::unique_ptr<mailkeep::TMailkeepRun> run;
    start.CreateMainWindow = [&]() -> QWidget * {
        run = std::make_unique<mailkeep::TMailkeepRun>();
        run->Init(StartArguments());
        // "force": one backup without the window, then the end action; the
        // exit status tells a scheduler whether the run failed.
        if (run->CheckForce()) {
            const int status = run->ExitStatus.Status();
            // What the run ends with should its display fail it now.
            SetRunStatus(status);
            SetDisplayLossReport({});
            QTimer::singleShot(0, QCoreApplication::instance(), [status] { QCoreApplication::exit(status); });
            return nullptr;
        }
        // Nobody could answer the window's start-up checks: the start-up
        // refuses the window and says why.
        if (StartedWithoutDisplay())
            return CreateEmptyMainWindow(start.DefName, start.DefVersion);
        auto window = std::make_unique<mailkeep::TMainForm>(*run);
        if (!window->FormShow()) {
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
            return nullptr;
        }
        return window.release();
    };
    return RunDialogProgram(argc, argv, start);
}
