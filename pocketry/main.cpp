// Pocketry: start-up, the main window and the unattended run from its
// start timer.

#include "foundation/AppStartup.h"
#include "foundation/BuConsts.h"
#include "foundation/DisplayWatch.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "pocketry/PocketryMainWindow.h"
#include "pocketry/PocketryRun.h"
#include "pocketry/PocketryWindowParts.h"
#include "product/KvUtils.h"
#include "ui/ProgramStart.h"

#include <QApplication>
#include <memory>

int main(int argc, char **argv)
{
    // Without TZ the C library looks at /etc/localtime again for every
    // conversion of a local time, and a backup converts a few per file.
    // Naming that same file keeps it read once; a TZ of the user's own
    // stays as it is.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    TProgramStart start;
    start.DefName = QString::fromLatin1(PocketryDefName);
    start.DefVersion = QString::fromLatin1(PocketryDefVersion);
    start.Domains = {QStringLiteral("Veltro10"), QStringLiteral("Units")};
    start.IconGroups = {QStringLiteral("content"), QStringLiteral("dialogs")};
    start.GetIniPath = &GetIniPath;

    std::unique_ptr<TPocketryRun> run;
    int unattendedStatus = -1;
    start.CreateMainWindow = [&]() -> QWidget * {
        // Dates and times of the log, the file list and the pickers follow
        // the selected language.
        InitFormatSettings(LangLcid);
        run = std::make_unique<TPocketryRun>();
        run->InitFolders();
        run->ParseCommandLine(StartArguments());
        auto *window = new TPocketryMainWindow(*run);
        window->IniName = CompleteFileName(run->SettingsDir, start.DefName, QStringLiteral("ini"));
        window->LoadSettings();
        window->ApplyStyle();
        // An unattended run lists the devices itself; without a display
        // nobody would see this list first (reading a phone's texts means
        // opening it).
        if (!(StartedWithoutDisplay() && run->RunsUnattended()))
            run->LoadDeviceList(QString());
        // A display that fails the unattended run ends it: its log says so.
        if (run->RunsUnattended())
            SetDisplayLossReport([r = run.get()](const QString &Line) { r->SaveLogWithError(Line); });
        QObject::connect(window, &TPocketryMainWindow::UnattendedClosed, [&unattendedStatus](int AStatus) {
            unattendedStatus = AStatus;
            // The log is written: a display that fails the close now keeps
            // the run's status and leaves the log as it is.
            SetRunStatus(AStatus);
            SetDisplayLossReport({});
            QApplication::exit(AStatus);
        });
        return window;
    };
    // "<task> /force /close" runs the task and closes the window by itself:
    // a scheduler may start it without any display.
    start.RunsUnattended = [&run]() { return run && run->RunsUnattended(); };
    start.StartsUnattended = &TPocketryRun::StartsUnattended;
    const int result = RunDialogProgram(argc, argv, start);
    SetDisplayLossReport({});
    return unattendedStatus >= 0 ? unattendedStatus : result;
}
