#pragma once
// Whether the mail client (Thunderbird) is running on a profile: a process
// of the client, or a profile lock that is really held. The file
// ".parentlock" alone says nothing: the client leaves it behind when it
// ends. The client holds an fcntl lock on it while it runs, and its "lock"
// link names "<host>:+<pid>" of the running process.

#include <QString>

namespace platform {

// True while a process whose executable is "thunderbird" or
// "thunderbird-bin" (any case) runs.
bool mailClientProcessRunning();

// True when the profile folder's "lock" link names a live process, or
// another process holds a lock on its ".parentlock".
bool profileLockHeld(const QString &profileDir);

// Either of the two.
bool mailClientRunning(const QString &profileDir);

} // namespace platform
