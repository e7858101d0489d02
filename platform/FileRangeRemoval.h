#pragma once
// Removing a range of bytes from a file that another program may still be
// appending to (a log a backup run is writing while the user trims it in
// the viewer).

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {

// Removes the bytes AFrom..ATo of the file AName in place. The file stays
// the same file (device and inode), so a program that holds it open for
// appending goes on writing into it and none of its lines is lost: what it
// appended before or while the removal runs is carried down with the rest.
// The file must still begin with AExpected, the content the caller decided
// the removal on; when it does not, AChanged is set, nothing is touched and
// the result is 0. The bytes behind the range move down in file order, so
// an interruption (a crash, a full disk) leaves every byte that was in the
// file at least once, never a hole. An exclusive lock (flock) is held
// meanwhile, so writers that take it too are never cut; a writer that does
// not lock can only lose what it appends within the microseconds between
// the last look at the size and the cut. 0, or the error number.
uint32_t removeFileRange(const QString &AName, const QByteArray &AExpected, int64_t AFrom, int64_t ATo,
                         bool &AChanged);

} // namespace platform
