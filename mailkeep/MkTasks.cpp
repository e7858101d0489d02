// Mailkeep's scheduled task and desktop shortcut: the handlers of the
// main window's buttons "Create Windows Scheduled Task" and "Create Desktop
// shortcut to start backup".

#include "mailkeep/MkTasks.h"

#include "mailkeep/MkMain.h"
#include "ui_MkMain.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinShell.h"
#include "product/PlaceHolders.h"
#include "schedule/TaskKinds.h"
#include "schedule/TaskSchedDlg.h"
#include "schedule/DesktopIconDlg.h"
#include "schedule/WinTask.h"
#include "ui/MsgDialogs.h"
#include "ui/SelectDialog.h"

#include <QDir>
#include <QFileInfo>

namespace mailkeep {

// No separator is put between the two parts, so Options must begin with its own blank. Quoting
// keeps a profile name such as "Work Mail" together as one argument.
QString MkTaskArguments(const QString &Profile, const QString &Options)
{
    return QuoteIfNeeded(Profile, QStringLiteral(" ")) + Options;
}

// Drops folder and extension: a task file "mk-work.buj" gives "Backup mk-work".
QString MkShortcutName(const QString &BuTaskName)
{
    return QStringLiteral("Backup ") + RemoveExt(QFileInfo(BuTaskName).fileName());
}

QString MkShortcutLink(const QString &Name)
{
    return JoinPath(GetDesktopFolder(), Name + QStringLiteral(".lnk"));
}

// Without a task name it returns false silently; a missing destination is reported to the user
// first.
bool TMainForm::HasTaskAndDestination()
{
    if (run.BuTaskName.isEmpty())
        return false;
    if (run.RealDir.isEmpty()) {
        run.ShowError(_("Destination") + QStringLiteral(": ") + _("No directory specified!"));
        return false;
    }
    return true;
}

// The placeholders are expanded at this moment and the folder is created with its parents. One
// that already exists counts as success.
bool TMainForm::PrepareDestination()
{
    const QString dest = run.ExpandDestination(run.RealDir);
    if (!QDir().mkpath(dest)) {
        run.ShowError(TryFormat(_("Could not create directory:\r\n\"%s\""), {dest}));
        return false;
    }
    return true;
}

void TMainForm::bbWinTaskClick()
{
    if (!HasTaskAndDestination())
        return;
    if (!Wizard || !Wizard->IsAvailable()) {
        run.ShowError(GetTaskSchedulerError(TaskSchedStatus));
        return;
    }
    // The task file is saved before the scheduling dialogs open, so it stays written even if the
    // user then cancels them.
    if (!PrepareDestination() || !SaveTaskFromWindow(false))
        return;
    int index = Wizard->GetUserTask(paMailkeep, run.MailProfile);
    if (index > 0) {
        const int r = GetSelectDialog()->Execute(run.DialogPos,
                                                 _("Scheduled task for mail profile: ") + run.MailProfile,
                                                 Wizard->GetStatus(index), mtConfirmation, TFontStyles(),
                                                 {_("Run"), _("Edit"), _("Remove")}, QString(), 0, 3);
        if (r < 0)
            return;
        // The low byte is the button, as a ticked option would add 256. Run (0) and Remove (2) end
        // here, while Edit (1) goes on to the wizard with the index found.
        if ((r & 0xFF) == 0) {
            Wizard->RunTask(index);
            return;
        }
        if ((r & 0xFF) == 2) {
            Wizard->DeleteTask(index);
            return;
        }
    } else {
        // Any result that is not positive becomes -1, so the wizard gets one single value for "no
        // existing task".
        index = -1;
    }
    const QString args = MkTaskArguments(run.MailProfile, run.GetStatusOptions(false));
    // The body is empty on purpose: the wizard is simply shown again with the same arguments as
    // long as it returns mrRetry.
    while (Wizard->Execute(index, paMailkeep, QString(), run.MailProfile, args, false) == mrRetry) {
    }
}

void TMainForm::bbBackupShortcutClick()
{
    if (!HasTaskAndDestination())
        return;
    ControlsToTask();
    QString name = MkShortcutName(run.BuTaskName);
    QString description = _("Thunderbird mail backup") + QStringLiteral(": ") +
                          run.ProfileList->GetProfileName(run.MailProfile);
    QString options = run.GetStatusOptions(false);
    if (!EditDesktopShortcut(ui->gbBackup->title(), run.ProfileList->GetProfileName(run.MailProfile), name,
                             description, options))
        return;
    // The link is built after the dialog because the user can change the name there. The question
    // about replacing comes before the folder is created and the task saved, so declining leaves
    // both undone.
    const QString link = MkShortcutLink(name);
    if (QFileInfo::exists(ShortcutFileName(link)) &&
        !ConfirmDialog(TryFormat(_("Replace existing desktop shortcut \"%s\"?"), {name})))
        return;
    if (!PrepareDestination() || !SaveTaskFromWindow(false))
        return;
    const int32_t result = CreateShortcut(link, ProgramFileName(), MkTaskArguments(run.MailProfile, options),
                                          run.JobDir, description, false);
    // Failure codes are negative; the cast keeps their bits and gives the unsigned form for the
    // message lookup, for example -2147024891 becomes 0x80070005.
    if (result < 0)
        run.ShowError(_("Error creating desktop shortcut!") + QStringLiteral("\r\n") +
                      SystemErrorMessage(static_cast<uint32_t>(result)));
    else
        RefreshDesktop();
}

} // namespace mailkeep
