#pragma once
// Long file names and the usual file-system calls on them.
//
// Windows needs a "\\?\" form for paths of 248 characters or more. Linux
// paths need no such form (a path may be up to 4095 bytes long, each name up
// to 255), so XlPathName returns every name unchanged; the wrappers keep the
// callers' interface and their results.

#include "filetools/FileUtils.h"

#include <QString>
#include <cstdint>

// Names from this length on would need the long form on Windows.
constexpr int XlPathThreshold = 248;

// The name in the system's long-path form: on Linux the name itself.
QString XlPathName(const QString &Name);

// A folder (FollowLink: a link to a folder counts as the folder).
bool XlDirectoryExists(const QString &Name, bool FollowLink = true);
// A file, not a folder (FollowLink: a link counts when its target is a file;
// without it any link that does not point to a folder counts).
bool XlFileExists(const QString &Name, bool FollowLink = true);
// The Windows attributes, -1 when the entry cannot be read.
int XlFileGetAttr(const QString &Name, bool FollowLink = true);
// SetClearFileAttr on the long form.
uint32_t XlFileSetClearAttr(const QString &Name, uint32_t Attr, bool Clear, bool FollowLink = true);
// Moves (renames) a file or folder; an existing NewName is not replaced
// (183). A file moves to another file system by copying (with its time,
// attributes and permissions) and deleting; a folder cannot (17).
// 0 or the system error number.
uint32_t XlMoveFile(const QString &OldName, const QString &NewName);
// True when Name exists and is not a folder; FindData describes it.
bool XlFindFile(const QString &Name, TWin32FindData &FindData);
// Deletes a file; with ClearReadOnly its read-only attribute is cleared
// first (without following links; a failure there is returned and nothing
// is deleted). 0 or the system error number.
uint32_t XlDeleteFile(const QString &Name, bool ClearReadOnly);
// 0 when the file does not exist (following links), otherwise XlDeleteFile.
uint32_t XlDeleteFileIfExists(const QString &Name, bool ClearReadOnly);
