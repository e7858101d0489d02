// Pocketry: start-up and main window.

#include "ui/ProgramStart.h"
#include "product/KvUtils.h"

int main(int argc, char **argv)
{
    TProgramStart start;
    start.DefName = QStringLiteral("Pocketry");
    start.DefVersion = QStringLiteral(" - Vers. 1.3");
    start.Domains = {QStringLiteral("Veltro10"), QStringLiteral("Units")};
    start.IconGroups = {QStringLiteral("content"), QStringLiteral("dialogs")};
    start.GetIniPath = &GetIniPath;
    return RunDialogProgram(argc, argv, start);
}
