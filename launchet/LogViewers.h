#pragma once
// The two log viewers of Launchet's window: its own run log, and the log
// the main program writes for one task of the current group.

#include "foundation/BuConsts.h"

#include <QPoint>
#include <QString>

namespace launchet {

// Launchet's log (LogName) in the text viewer, not modal, with Title; the
// section buttons find "Launchet", the error buttons "  *** ". A missing
// file: the error "Log file not found: " + LogName at ErrorPos.
void ShowLaunchetLog(const QString &LogName, const QString &Title, const QPoint &ErrorPos,
                     const TPrinterSettings &PrtSettings);

// The log of TaskFile (GetBackupLogName with the group's log folder
// GroupLogDir) in the text viewer, modal, with Title; the section buttons
// find "Karvel -", the error buttons "  *** ". No name: the error "Log not
// available" at ErrorPos. A name whose file does not exist: the open
// dialog "Select log file" in its folder (AppPath when that folder does
// not exist); cancelled: nothing. False when no log was shown.
bool ShowBackupLog(const QString &TaskFile, const QString &GroupLogDir, const QString &Title,
                   const QPoint &ErrorPos, const QString &AppPath, const TPrinterSettings &PrtSettings);

} // namespace launchet
