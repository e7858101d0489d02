#pragma once
// The platform root: the one folder below which every emulated facility of
// the suite keeps its files (registry.ini, tasks/, devices/, eventlog/,
// actions.log, platform.ini). KARVEL_PLATFORM_ROOT names it; without it the
// root is "karvel-platform" below the user's data home.

#include <QString>

namespace platform {

// Absolute path of the platform root, without a trailing delimiter.
// Read from the environment on every call, so tests may switch it.
QString platformRoot();

// Path of a file or folder below the platform root ("registry.ini", "tasks").
QString platformPath(const QString &relative);

// True when platform.ini says [Machine] Actions=record: actions on the
// machine (power, session, closing windows, killing processes, printing)
// are then only appended to actions.log.
bool actionsRecorded();

// Appends one line "<local ISO time>\t<action>\t<arguments>" to actions.log
// in the platform root (creating the root when missing). Returns false when
// the line could not be written.
bool recordAction(const QString &action, const QString &arguments = QString());

} // namespace platform
