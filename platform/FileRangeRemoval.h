#pragma once
// Removing a range of bytes from a file that another program may still be
// appending to (a log a backup run is writing while the user trims it in
// the viewer), and the append that the suite's own log writers use so that
// such a removal never cuts their lines.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace platform {

// Removes the bytes AFrom..ATo of the file AName in place. The file stays
// the same file (device and inode). The file must still begin with
// AExpected, the content the caller decided the removal on; when it does
// not, AChanged is set, nothing is touched and the result is 0. What was
// appended behind AExpected is carried down with the rest. The bytes behind
// the range move down in file order, so an interruption (a crash, a full
// disk) leaves every byte that was in the file at least once, never a hole.
//
// Nobody else may write meanwhile. The removal takes a write lease on the
// file: the kernel grants it only while no other open file refers to it
// and, while it is held, makes every other open of the file wait, so a
// program that opens, appends and closes (a shell's ">>", appendToFile)
// simply waits a moment and then appends behind the shortened content.
// A file that another process holds open (a program writing its output
// there, "prog > log", or one that keeps its log open) is refused with
// ERROR_SHARING_VIOLATION after a short wait, and nothing is touched.
// Where the kernel grants this process no lease (a file of another owner),
// the removal goes ahead only when it could look at the open files of every
// process (as root can) and none holds the file open for writing; it then
// takes an exclusive flock, so writers that lock (appendToFile) are kept
// out, while one that opens the file without a lock during the removal
// itself is not. When it cannot look at every process (another user's),
// the result is ERROR_PRIVILEGE_NOT_HELD; on a file system without leases
// (a network file system, whose other clients no look reaches, or leases
// switched off) ERROR_NOT_SUPPORTED; nothing is touched either way.
//
// AWaiting, when given, is called between two tries while the removal
// waits for other programs (up to about two seconds); when it returns
// False the wait ends, nothing is touched and the result is
// ERROR_CANCELLED. It is never called while others are kept out of the
// file. 0, or the error number.
uint32_t removeFileRange(const QString &AName, const QByteArray &AExpected, int64_t AFrom, int64_t ATo,
                         bool &AChanged, const std::function<bool()> &AWaiting = {});

// Appends ABytes to the file AName with one locked write, created (mode
// 0644 less the umask) when missing and ACreate is set: the way every log
// writer of the suite appends, so that removeFileRange never cuts a line.
// A write that fails part way is taken back when nobody appended behind
// it. 0, or the error number.
uint32_t appendToFile(const QString &AName, const QByteArray &ABytes, bool ACreate = true);

// For tests: while one lives, removals in this process do without the
// lease, as where the kernel grants none: to a process that does not own
// the file, or on a file system without leases.
class ScopedNoFileLease
{
public:
    enum class TWhy { NotTheOwner, NoLeases };
    explicit ScopedNoFileLease(TWhy AWhy = TWhy::NotTheOwner);
    ~ScopedNoFileLease();
    ScopedNoFileLease(const ScopedNoFileLease &) = delete;
    ScopedNoFileLease &operator=(const ScopedNoFileLease &) = delete;
};

} // namespace platform
