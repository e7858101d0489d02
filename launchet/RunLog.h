#pragma once
// Launchet's run log: the lines an unattended run collects, the log file
// they are appended to, and the file name of a Karvel task's own log.

#include "foundation/BuConsts.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace launchet {

// Prefixes of the log lines.
inline constexpr char LogErrorPrefix[] = "  *** ";
inline constexpr char LogMarkPrefix[] = "  ==> ";
inline constexpr char LogGroupPrefix[] = "  ->  ";
inline constexpr char LogTaskPrefix[] = "      ";

// Date and time in the program's format settings.
QString LogDateTimeText(const QDateTime &When);

// "Launchet - 64-bit (6.0.0.1)": name, bitness, version with four parts.
QString LogHeaderLine();
// "  ==> Start: <date time>".
QString LogStartLine(const QDateTime &When);
// "  ==> End: <date time>".
QString LogEndLine(const QDateTime &When);
// "  ->  Backup group: <name> - User name: <user>".
QString LogGroupLine(const QString &Name, const QString &User);
// "      Backup task: <file>".
QString LogTaskLine(const QString &TaskFile);
// "  *** " + Text.
QString LogErrorLine(const QString &Text);
// The announcement of the end action; empty for none (and for dmPowerOff).
QString LogEndActionLine(TDownMode LogOffMode, TSuspendMode SuspendMode);

// Appends Lines to LogName (created when missing): each line and CR LF,
// then one empty line, in UTF-8 without byte-order mark. Two attempts,
// RetryPause (2 s) between them; false when both failed (nothing written).
bool AppendRunLog(const QString &LogName, const QStringList &Lines,
                  const std::function<void()> &RetryPause = {});

// The log file the main program writes for TaskFile: empty when TaskFile is
// empty or missing; [Global] "LogName" of the task file ("Karvel.log" when
// empty) with "%taskname%" and the log placeholders expanded; a relative
// name lies in GroupLogDir when that folder exists, else in GetLogDir().
QString GetBackupLogName(const QString &TaskFile, const QString &GroupLogDir);

} // namespace launchet
