/*
 * Both viewers check that the log is a file before handing it to ShowTextFile with the section and
 * error marks its buttons search for; they differ in what happens when it isn't: one reports an
 * error, the other lets the user pick a file.
 */
#include "launchet/LogViewers.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "launchet/RunLog.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/ShowTextDialog.h"

#include <QFileInfo>

namespace launchet {

namespace {

QString logFilter()
{
    // The extension is filled in after translation, giving "Log files|*.log|all|*.*" untranslated.
    return TryFormat(_("Log files|*.%s|all|*.*"), {QStringLiteral("log")});
}

} // namespace

void ShowLaunchetLog(const QString &LogName, const QString &Title, const QPoint &ErrorPos,
                     const TPrinterSettings &PrtSettings)
{
    // isFile() is also false for a directory, so a folder path ends here too.
    if (!QFileInfo(LogName).isFile()) {
        ErrorDialog(ErrorPos, _("Log file not found: ") + LogName);
        return;
    }
    ShowTextFile(Title, LogName, _("Previous section"), _("Next section"), QStringLiteral("Launchet"),
                 _("Previous error"), _("Next error"), QString::fromLatin1(LogErrorPrefix), logFilter(), DefaultPos, 0,
                 stShow, {sbOpen, sbPrint, sbSearch, sbSection, sbError, sbCodepage}, PrtSettings, 0);
}

bool ShowBackupLog(const QString &TaskFile, const QString &GroupLogDir, const QString &Title,
                   const QPoint &ErrorPos, const QString &AppPath, const TPrinterSettings &PrtSettings)
{
    QString name = GetBackupLogName(TaskFile, GroupLogDir);
    // Without a name there is no folder to open the file dialog in, so this case ends with an
    // error.
    if (name.isEmpty()) {
        ErrorDialog(ErrorPos, _("Log not available"));
        return false;
    }
    if (!QFileInfo(name).isFile()) {
        QString dir = QFileInfo(name).path();
        // A bare file name yields the path ".", which exists, so AppPath is not used then.
        if (!QFileInfo(dir).isDir())
            dir = AppPath;
        QString chosen;
        if (!ViewerStdDialogs()->OpenFile(nullptr, _("Select log file"), dir, logFilter(), chosen))
            return false;
        name = chosen;
    }
    ShowTextFile(Title, name, _("Previous section"), _("Next section"), QStringLiteral("Karvel -"),
                 _("Previous error"), _("Next error"), QString::fromLatin1(LogErrorPrefix), logFilter(), DefaultPos, 0,
                 stModal, {sbOpen, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage}, PrtSettings, 0);
    return true;
}

} // namespace launchet
