#pragma once
// The user's special folders on Linux: the XDG base and user folders.
//
//   Profile             $HOME
//   AppData             $XDG_CONFIG_HOME, else $HOME/.config (roaming data
//                       of a Windows user = the per-user configuration)
//   LocalAppData        $XDG_DATA_HOME, else $HOME/.local/share
//   Documents           $XDG_DOCUMENTS_DIR, else the XDG user folder from
//                       user-dirs.dirs, else $HOME/Documents
//   Desktop             $XDG_DESKTOP_DIR, else likewise, else $HOME/Desktop
//   Favorites           none (Linux has no such folder): empty
//   ProgramFiles        /opt, where add-on programs are installed on Linux
//   ProgramFilesCommon  /usr/lib, where programs keep what they share
//   ...X86              the same folders: Linux has no separate 32-bit tree
//
// Every call reads the environment afresh, so a changed HOME or XDG variable
// takes effect at once. XDG variables holding a relative path are ignored,
// as the base-directory rules require.

#include <QString>

namespace platform {

enum class KnownFolder {
    Profile,
    AppData,
    LocalAppData,
    Documents,
    Desktop,
    Favorites,
    ProgramFiles,
    ProgramFilesCommon,
    ProgramFilesX86,
    ProgramFilesCommonX86,
};

// Absolute path without a trailing delimiter ("/" stays "/"); empty when the
// folder has no meaning or cannot be determined.
QString knownFolderPath(KnownFolder folder);

} // namespace platform
