// Mailkeep: start-up and main window.

#include "ui/ProgramStart.h"
#include "product/KvUtils.h"

int main(int argc, char **argv)
{
    TProgramStart start;
    start.DefName = QStringLiteral("Mailkeep");
    start.DefVersion = QStringLiteral(" - Vers. 4.8");
    start.Domains = {QStringLiteral("Veltro10"), QStringLiteral("Units")};
    start.IconGroups = {QStringLiteral("dialogs")};
    start.GetIniPath = &GetIniPath;
    return RunDialogProgram(argc, argv, start);
}
