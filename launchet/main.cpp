// Launchet: start-up, the unattended run and the main window.

#include "foundation/DisplayWatch.h"
#include "foundation/InitProg.h"
#include "launchet/LaunchetMain.h"
#include "launchet/LaunchetRun.h"
#include "launchet/RunLog.h"
#include "launchet/TerminatePrograms.h"
#include "product/KvUtils.h"
#include "ui/ProgramStart.h"

#include <QCoreApplication>
#include <QDateTime>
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
        // A display that stops answering during the run (the end action's
        // question, a password box) ends it; the log says so.
        if (run->Force && run->WriteLog) {
            const QStringList head{launchet::LogHeaderLine(), launchet::LogStartLine(QDateTime::currentDateTime())};
            SetDisplayLossReport([head, name = run->LogName](const QString &Line) {
                launchet::AppendRunLog(name, head + QStringList{launchet::LogErrorLine(Line)});
            });
        }
        run->TerminatePrograms = [](QStringList &LogList) {
            int failures = 0;
            launchet::TerminatePrograms(LogList, failures);
            return failures;
        };
        // With "force" the groups ran (or the missing main program was
        // reported) and the program ends without its window; the exit
        // status tells a scheduler whether errors were logged.
        if (run->CheckForce()) {
            const int status = run->ExitStatus();
            // What the run ends with should its display fail it now.
            SetRunStatus(status);
            SetDisplayLossReport({});
            QTimer::singleShot(0, QCoreApplication::instance(), [status] { QCoreApplication::exit(status); });
            return nullptr;
        }
        return new launchet::TMainForm(*run);
    };
    return RunDialogProgram(argc, argv, start);
}
