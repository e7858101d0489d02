#pragma once
// Closing every program that shows a window, before an unattended run that
// asks for it ("term", or the option of the end-action question), so that
// no open file disturbs the backup.

#include <QString>
#include <QStringList>

namespace launchet {

// Ends the process of every listed top-level window (platform/
// DesktopWindows), once per process however many windows it shows;
// Launchet's own process and its ancestors are left alone. A process that
// cannot be opened or ended adds two lines to LogList, "  *** " and the
// text "Terminating of "<name>" failed:", then six blanks and the system
// error text, and ErrCount grows by one. So does a window whose process
// cannot be told for sure (it is left running, the second line says why),
// and a display whose windows could not be listed ("The windows of the
// display <DISPLAY=...> could not be listed:"). A window of another
// computer is left running and named in one line that is no error.
// Returns the number of processes ended.
int TerminatePrograms(QStringList &LogList, int &ErrCount);

} // namespace launchet
