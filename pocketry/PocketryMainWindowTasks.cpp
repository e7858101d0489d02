// Pocketry's window: the task files (open, save, save as, the question
// before a changed task is left) and the task's desktop shortcut.

#include "pocketry/PocketryMainWindow.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "foundation/WinShell.h"
#include "product/KvUtils.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/ShowTextDialog.h"
#include "ui_PocketryMainWindow.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The file dialogs' filter of task files.
QString taskFilter()
{
    // Label and pattern alternate between bars; untranslated the result is "Backup
    // tasks|*.pkj|all|*.*".
    return TryFormat(_("Backup tasks|*.%s"), {QStringLiteral("pkj")}) + QLatin1Char('|') + _("all") + QStringLiteral("|*.*");
}

} // namespace

// Asks about unsaved changes before the task is left. 0 and 1 let the caller go on, 1 meaning that
// changes to a task without a file were declined; 2 means cancelled, so callers stop at >= 2.
int TPocketryMainWindow::CheckTaskChanged()
{
    if (FRun.EditStatus != esChanged)
        return 0;
    const TModalResult answer = ShowMessageDialog(
        TopLeftPos(ui->bbOpen),
        TryFormat(_("Save changed task to \"%s\"?"), {QFileInfo(FRun.TaskName).fileName()}), 0, mdtConfirmYesNo, mbNo,
        dmActiveForm);
    if (answer == mrCancel)
        return 2;
    if (answer == mrYes) {
        if (FRun.TaskName.isEmpty())
            SaveTaskAs();
        else
            FRun.SaveTask(FRun.TaskName);
        return 0;
    }
    if (FRun.TaskName.isEmpty())
        return 1;
    // Declining counts as settled for a named task, so the next check does not ask again. A task
    // without a name returned above and stays changed.
    FRun.EditStatus = esSaved;
    return 0;
}

bool TPocketryMainWindow::SaveTaskAs()
{
    QString file;
    if (!ViewerStdDialogs()->SaveFile(this, _("Save backup configuration for portable device"),
                                      FRun.TaskName.isEmpty() ? FRun.TaskDir : FRun.TaskName, taskFilter(), file))
        return false;
    // SaveTask writes the options held in FRun, not the widgets, so the controls are read first.
    ReadControls();
    QString error;
    if (!FRun.SaveTask(AddExt(file, QStringLiteral("pkj")), &error))
        ErrorDialog(error);
    UpdateCaption();
    ui->bbShortcut->setEnabled(true);
    ui->bbSave->setEnabled(false);
    return true;
}

void TPocketryMainWindow::bbOpenClick()
{
    // The question comes before the file dialog, since a successful load replaces the options and
    // the selection.
    if (Locked() || CheckTaskChanged() >= 2)
        return;
    QString file;
    if (!ViewerStdDialogs()->OpenFile(this, _("Load backup configuration for portable device"),
                                      FRun.TaskName.isEmpty() ? FRun.TaskDir : FRun.TaskName, taskFilter(), file))
        return;
    // Loading reads the task's device: until it is done the window shows no
    // tree and takes no other task or device.
    TLock lock(*this, true);
    // LoadTask reads the file into a copy of these options and takes it over only on success, so a
    // failed load keeps what the controls say.
    ReadControls();
    FRun.ClearLog();
    // The lock is already held here: a click handled now finds the window locked, and a close is
    // put off until the lock ends.
    QCoreApplication::processEvents();
    if (FRun.LoadTask(file)) {
        ShowOptions();
        UpdateCaption();
        ui->bbShortcut->setEnabled(true);
    }
}

void TPocketryMainWindow::bbSaveClick()
{
    if (Locked())
        return;
    ReadControls();
    if (FRun.TaskName.isEmpty()) {
        SaveTaskAs();
        return;
    }
    QString error;
    if (!FRun.SaveTask(FRun.TaskName, &error))
        ErrorDialog(error);
    ui->bbSave->setEnabled(false);
}

void TPocketryMainWindow::bbSaveAsClick()
{
    if (!Locked())
        SaveTaskAs();
}

void TPocketryMainWindow::bbShortcutClick()
{
    if (Locked() || FRun.TaskName.isEmpty())
        return;
    // Only the last extension goes: "photos.2.pkj" gives "photos.2".
    const QString name = QFileInfo(FRun.TaskName).completeBaseName();
    const QString link = TaskShortcutName(GetDesktopFolder(), FRun.TaskName);
    const bool exists = QFileInfo::exists(ShortcutFileName(link));
    const QString question =
        _("Backup files from a portable device") + QStringLiteral("\n")
        + (exists ? TryFormat(_("Replace existing desktop shortcut \"%s\"?"), {QStringLiteral("Kv-Pock-") + name})
                  : TryFormat(_("Create desktop shortcut for \"%s\"?"), {name}));
    if (!ConfirmDialog(exists ? TopLeftPos(ui->bbShortcut) : BottomLeftPos(ui->bbShortcut), question))
        return;
    const int32_t hr = CreateShortcut(link, ProgramFileName(), ProgramDir + QStringLiteral("KvIcons.dll"),
                                      TaskShortcutArguments(FRun.TaskName), FRun.TaskDir,
                                      TaskShortcutDescription(FRun.TaskName), 4, false);
    // An HRESULT reports failure in its top bit, which makes it negative as int32_t: 0x80070005 is
    // -2147024891. Zero and positive codes are successes, and the cast back restores the code for
    // the message.
    if (hr < 0)
        ErrorDialog(BottomLeftPos(ui->bbShortcut),
                    _("Error creating desktop shortcut!") + QStringLiteral("\n") + SystemErrorMessage(uint32_t(hr)));
    else
        RefreshDesktop();
}
