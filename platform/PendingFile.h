#pragma once
// A copy in the making beside the file it is to become.
//
// The data go into a file without a name where the file system allows it
// (O_TMPFILE), so that a crash, a kill or a power cut leaves nothing
// behind; elsewhere into a hidden file named by a fixed pattern (a prefix,
// six letters or digits, ".tmp"), which a later run removes with
// removeStalePendingFiles. A named file is created for its owner alone;
// whenever the file has a name it is locked. Once whole it is put in place in one step: it gets
// the target's name when the target is new, or is renamed over the target,
// taking the target's permission bits and (where the process may) its
// owner and group, when it replaces one.

#include "platform/FileSystem.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {

class PendingFile
{
public:
    PendingFile() = default;
    // A file not put in place is removed (closed, or its name removed).
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // Creates the empty file in AFolder, without a name unless ANamed (or
    // the file system cannot): 0 or the error.
    uint32_t create(const QString &AFolder, const QString &APrefix, bool ANamed = false);
    // Only a name for the file, which its writer creates (and which must
    // not exist): for a small file, whose copy is done before a kill could
    // matter much, this costs the writer no look at an existing file.
    void reserve(const QString &AFolder, const QString &APrefix);
    // The name under which a writer opens the file (replacing its content),
    // or creates it after reserve.
    QString writePath() const;
    // True when the file has a name in the folder (a pattern name).
    bool hasName() const { return !m_name.isEmpty(); }
    // Puts the file in place as ATarget (see above): 0 or the error; after
    // an error the file is still pending and ATarget as it was.
    uint32_t place(const QString &ATarget);

private:
    uint32_t giveName();
    uint32_t setMode(uint32_t AMode);
    void discard();

    int m_fd = -1;
    QString m_folder;
    QString m_prefix;
    QString m_name; // the pattern name while the file has one, else empty
    uint32_t m_mode = 0; // the file's permission bits as far as known
};

// True when AName is a pending file's name of APrefix: APrefix, six of
// 0-9 and a-z, ".tmp".
bool isPendingFileName(const QString &AName, const QString &APrefix);

// Removes the pending files of APrefix among ANames (names in AFolder)
// that belong to no writer any more: regular files whose status last
// changed before ABefore, not locked, and open in no process this one may
// look at. The names removed.
QStringList removeStalePendingFiles(const QString &AFolder, const QString &APrefix, const QSet<QString> &ANames,
                                    const FileStamp &ABefore);

} // namespace platform
