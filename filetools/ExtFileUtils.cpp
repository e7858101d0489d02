#include "filetools/ExtFileUtils.h"

void TFileStreamData::Reset()
{
    FileStream.reset();
    BufferSize = 0;
}

void TFileData::Reset()
{
    FileName.clear();
    FullPath.clear();
    FileSize = 0;
    FileAttr = 0x20;
    TimeStamps.Reset();
    StreamData.Reset();
}

bool FindFileData(const QString &Path, TFileData &Data)
{
    Data.Reset();
    Data.FileName = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
    // A link to a file stands for its target: copying the link's own data
    // (no bytes) would give an empty copy.
    TWin32FileAttributeData attr;
    if (GetFileAttrData(Path, attr, true) != 0)
        return false;
    Data.TimeStamps.Valid = true;
    Data.TimeStamps.CreationTime = attr.ftCreationTime;
    Data.TimeStamps.LastAccessTime = attr.ftLastAccessTime;
    Data.TimeStamps.LastWriteTime = attr.ftLastWriteTime;
    Data.FileSize = int64_t(uint64_t(attr.nFileSizeHigh) << 32 | attr.nFileSizeLow);
    Data.FileAttr = attr.dwFileAttributes;
    return true;
}
