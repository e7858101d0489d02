#pragma once
// What the units of the zip writer share among themselves (not for its
// callers): the numbers an entry step ends with and the temporary target
// of produced entry data.

#include "filetools/ExtFileTools.h"

#include <QIODevice>
#include <QString>

#include <memory>

namespace ZipWriteParts {

// An entry step ends with 0 or the low byte of a copy thread's number; the
// writer raises EZipError with 0x100 plus it (0x4100 | number).
constexpr int EntryCreateTemp = errCreateDest & 0xFF; // 1: temporary data cannot be created
constexpr int EntryOpenSource = errOpenSource & 0xFF; // 2: the source cannot be opened
constexpr int EntryRead = errStreamRead;              // 4
constexpr int EntryWrite = errStreamWrite;            // 5
constexpr int EntryDiskFull = errStreamDiskFull;      // 7
constexpr int ErrSegment = 31;                        // a new segment cannot be started
constexpr int ErrSegmentOpen = 36;                    // a segment needed for the check cannot be opened

// A temporary target for produced entry data: memory up to ZipMemoryLimit
// bytes of source, else a unique temporary file in ATempDir.
std::unique_ptr<QIODevice> OpenGatherStream(qint64 ASize, const QString &ATempDir);

} // namespace ZipWriteParts
