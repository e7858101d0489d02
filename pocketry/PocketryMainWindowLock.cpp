// Pocketry's window while the run works in the window's own thread: reading
// a device's tree, loading a task and the backup run all let the window
// handle its events now and then. A click then must not free the device
// the run is reading, change the task it is loading or the options it is
// copying with: those controls are disabled, and closing the window or the
// start of a command-line task wait until the work is done.

#include "pocketry/PocketryMainWindow.h"

#include "ui_PocketryMainWindow.h"

#include <QCloseEvent>
#include <QMetaObject>

TPocketryMainWindow::TLock::TLock(TPocketryMainWindow &AWindow, bool AReadsDevice) : FWindow(AWindow)
{
    FWindow.Lock();
    if (AReadsDevice && !FWindow.FTreeTakenDown) {
        // Until the device is read anew, the tree's nodes would name objects
        // of a list that is being rebuilt (or of a device already closed).
        FWindow.FTreeTakenDown = true;
        FWindow.FFilling = true;
        FWindow.ui->tvObjects->clear();
        FWindow.ui->lvFiles->clear();
        FWindow.FFilling = false;
        FWindow.ShowWarning(false);
    }
}

TPocketryMainWindow::TLock::~TLock()
{
    FWindow.Unlock();
}

void TPocketryMainWindow::Lock()
{
    if (FLocks++ == 0) {
        FDeviceShown = false;
        ShowLocked(true);
    }
}

void TPocketryMainWindow::Unlock()
{
    if (--FLocks > 0)
        return;
    FLocks = 0;
    // A read that ended without showing a device (a task that was not
    // loaded) leaves the window showing what the run holds now.
    if (FTreeTakenDown && !FDeviceShown && !FUnseen) {
        ShowDeviceList();
        ShowDeviceInfo();
        ShowTree();
    }
    FTreeTakenDown = false;
    ShowLocked(false);
    // What was asked for meanwhile happens now, in the order it was asked
    // for, once this handler has returned.
    if (FStartWanted) {
        FStartWanted = false;
        QMetaObject::invokeMethod(this, &TPocketryMainWindow::tmStartTimer, Qt::QueuedConnection);
    }
    if (FCloseWanted) {
        FCloseWanted = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TPocketryMainWindow::ShowLocked(bool ALocked)
{
    if (!ALocked) {
        // What the timer has not shown yet.
        tmLog.stop();
        ShowLog();
        ShowProgress();
    }
    // Whole groups, so that a button's own state (Save only for a changed
    // task) is kept and returns when the group is enabled again.
    for (QWidget *w : {static_cast<QWidget *>(ui->gbDevices), static_cast<QWidget *>(ui->tvObjects),
                       static_cast<QWidget *>(ui->gbDest), static_cast<QWidget *>(ui->rgOverwrite),
                       static_cast<QWidget *>(ui->cbArchive), static_cast<QWidget *>(ui->paFileProc),
                       static_cast<QWidget *>(ui->gbFilter), static_cast<QWidget *>(ui->gbTimeSlot),
                       static_cast<QWidget *>(ui->paTaskButtons), static_cast<QWidget *>(ui->bbQuit)})
        w->setEnabled(!ALocked);
}

void TPocketryMainWindow::closeEvent(QCloseEvent *AEvent)
{
    if (Locked()) {
        AEvent->ignore();
        // A backup run works on until it is done: closing is refused. A
        // read or a task load takes seconds: the window closes after it.
        if (!FRun.Running)
            FCloseWanted = true;
        return;
    }
    if (CheckTaskChanged() >= 2) {
        AEvent->ignore();
        return;
    }
    SaveSettings(false);
    AEvent->accept();
}
