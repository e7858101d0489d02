#pragma once
// Moving, copying and deleting files and folder trees the way the desktop
// shell does it, without any dialog: no questions (an existing file at the
// destination is replaced, an existing folder is merged into, missing parent
// folders are created), no progress and no error messages; the caller gets
// a Windows error number (0 success) and shows its own message.
//
// Copies keep the permission bits and the access and modification times;
// symbolic links inside a copied tree are copied as links. "Recycle bin"
// is the freedesktop trash, through QFile::moveToTrash: the trash below the
// data home ($XDG_DATA_HOME/Trash), or the trash folder of the file's own
// file system when it lies on another one. When a file cannot be moved to
// the trash it is left where it is and the failure is reported; it is never
// deleted for good instead.
//
// Paths are taken without a trailing delimiter (one is ignored), so a
// symbolic link is copied, moved or deleted itself, not what it points to.
// An empty path gives ERROR_INVALID_PARAMETER, the root folder "/" is never
// moved or deleted (ERROR_ACCESS_DENIED), and a folder cannot be copied or
// moved onto itself or into its own subtree (ERROR_INVALID_PARAMETER).

#include <QString>
#include <cstdint>

namespace platform {

// Copies the file or folder tree `source` to the path `dest`.
uint32_t copyItem(const QString &source, const QString &dest);

// Moves `source` to the path `dest` (a rename where possible, else copy and
// delete, e.g. across file systems).
uint32_t moveItem(const QString &source, const QString &dest);

// Deletes a file, a link or a whole folder tree for good.
uint32_t deleteItem(const QString &path);

// Moves a file or folder tree to the trash.
uint32_t trashItem(const QString &path);

// True when removing or moving `path` would take the root folder "/": the
// root itself in any spelling ("//", "/.", "/tmp/..", a relative path from
// the root), with the folders on the way resolved as the kernel resolves
// them. A symbolic link names itself, not what it points to.
bool isRootFolder(const QString &path);

// Tells the desktop that the desktop folder changed. Desktops on Linux
// watch their folder themselves, so this does nothing.
void refreshDesktop();

} // namespace platform
