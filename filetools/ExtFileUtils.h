#pragma once
// The record that describes one source or destination file of the copy
// threads: name, size, attributes, time stamps and, where a caller has one,
// an open stream.

#include "filetools/FileUtils.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>

struct TFileStreamData
{
    // A stream a caller hands in with the file (shared; released by Reset).
    std::shared_ptr<QIODevice> FileStream;
    uint32_t BufferSize = 0;

    void Reset();
};

struct TFileData
{
    QString FileName; // the name part
    QString FullPath;
    TFileStreamData StreamData;
    int64_t FileSize = 0;
    uint32_t FileAttr = 0x20; // archive
    TFileTimestamps TimeStamps;

    // Names empty, size 0, attributes "archive", time stamps and stream reset.
    void Reset();
};

// Resets Data, sets FileName to the name part of Path and looks Path up:
// when it exists (file or folder; a symbolic link is taken as its target
// when that exists) its times (Valid), size and attributes fill Data and the
// result is true. FullPath stays empty.
bool FindFileData(const QString &Path, TFileData &Data);
