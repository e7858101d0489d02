#pragma once
// Removing a range of bytes from a file that another program may still be
// appending to (a log a backup run is writing while the user trims it in
// the viewer), and the append that the suite's own log writers use so that
// such a removal never cuts their lines.

#include <QByteArray>
#include <QString>

#include <cstdint>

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
// Where the kernel grants no lease (a file of another owner, a network
// file system), the removal takes an exclusive flock instead and refuses
// while any process it can see holds the file open for writing: then only
// writers that lock (appendToFile) are safe against a writer that opens
// the file during the removal itself. 0, or the error number.
uint32_t removeFileRange(const QString &AName, const QByteArray &AExpected, int64_t AFrom, int64_t ATo,
                         bool &AChanged);

// Appends ABytes to the file AName with one locked write, created (mode
// 0644 less the umask) when missing and ACreate is set: the way every log
// writer of the suite appends, so that removeFileRange never cuts a line.
// A write that fails part way is taken back when nobody appended behind
// it. 0, or the error number.
uint32_t appendToFile(const QString &AName, const QByteArray &ABytes, bool ACreate = true);

// For tests: while one lives, removals in this process do without the
// lease, as where the kernel grants none.
class ScopedNoFileLease
{
public:
    ScopedNoFileLease();
    ~ScopedNoFileLease();
    ScopedNoFileLease(const ScopedNoFileLease &) = delete;
    ScopedNoFileLease &operator=(const ScopedNoFileLease &) = delete;
};

} // namespace platform
