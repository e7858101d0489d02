/*
 * Answers questions about files and folders by path, and moves or deletes them, giving 0 or a
 * system error number where an operation can fail. Names go through XlPathName before they reach
 * the platform calls; the yes/no queries then read the attributes and test the directory bit. A
 * move tries a plain rename first and turns to moveAcross only when the two names lie on different
 * file systems. Nothing is kept between calls.
 */
#include "filetools/XlFileUtils.h"

#include "platform/ErrorCodes.h"
#include "platform/ExtAttributes.h"
#include "platform/FileSystem.h"

using namespace platform;

namespace {

bool getAttributes(const QString &name, bool followLink, uint32_t &attr)
{
    return getWinFileAttributes(name, followLink, attr) == 0;
}

// Moves a file to another file system: copy with time, attributes and
// permissions, then delete the original. A failed copy is removed again.
uint32_t moveAcross(const QString &oldName, const QString &newName)
{
    TWin32FileAttributeData data;
    if (const uint32_t rc = GetFileAttrData(oldName, data, false))
        return rc;
    // Returns the code that sent XlMoveFile here, so the caller sees the rename's own answer for a
    // folder.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return kErrorNotSameDevice;
    uint32_t rc = CopyFileData(oldName, newName, 1 << 20);
    // Each step runs only while rc is still 0, so the first failure is the one returned. The times
    // come from data, read before the copy, since reading the source may change its access time.
    if (rc == 0)
        rc = CopyFileAcl(oldName, newName);
    if (rc == 0) {
        TFileTimestamps ts;
        ts.Valid = true;
        ts.CreationTime = data.ftCreationTime;
        ts.LastAccessTime = data.ftLastAccessTime;
        ts.LastWriteTime = data.ftLastWriteTime;
        rc = SetFileTimestamps(newName, ts, false, true, true);
    }
    if (rc == 0)
        rc = setWinFileAttributes(newName, data.dwFileAttributes, true);
    if (rc != 0) {
        removeFile(newName);
        return rc;
    }
    // When the original cannot be deleted the copy goes instead, so the file does not stay in both
    // places.
    if (const uint32_t err = removeFile(oldName)) {
        removeFile(newName);
        return err;
    }
    return 0;
}

} // namespace

QString XlPathName(const QString &Name)
{
    return Name;
}

bool XlDirectoryExists(const QString &Name, bool FollowLink)
{
    uint32_t attr = 0;
    return getAttributes(XlPathName(Name), FollowLink, attr) && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool XlFileExists(const QString &Name, bool FollowLink)
{
    uint32_t attr = 0;
    // An entry that cannot be read is neither file nor folder, so this is not the opposite of
    // XlDirectoryExists.
    return getAttributes(XlPathName(Name), FollowLink, attr) && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

int XlFileGetAttr(const QString &Name, bool FollowLink)
{
    uint32_t attr = 0;
    if (!getAttributes(XlPathName(Name), FollowLink, attr))
        return -1;
    return int(attr);
}

uint32_t XlFileSetClearAttr(const QString &Name, uint32_t Attr, bool Clear, bool FollowLink)
{
    return SetClearFileAttr(XlPathName(Name), Attr, Clear, FollowLink);
}

uint32_t XlMoveFile(const QString &OldName, const QString &NewName)
{
    const uint32_t rc = renameNoReplace(XlPathName(OldName), XlPathName(NewName));
    if (rc == kErrorNotSameDevice)
        return moveAcross(XlPathName(OldName), XlPathName(NewName));
    return rc;
}

bool XlFindFile(const QString &Name, TWin32FindData &FindData)
{
    FindData = TWin32FindData();
    TWin32FileAttributeData data;
    // A link to a file stands for the file, as in FindFileData.
    if (GetFileAttrData(XlPathName(Name), data, true) != 0)
        return false;
    FindData.dwFileAttributes = data.dwFileAttributes;
    FindData.ftCreationTime = data.ftCreationTime;
    FindData.ftLastAccessTime = data.ftLastAccessTime;
    FindData.ftLastWriteTime = data.ftLastWriteTime;
    FindData.nFileSizeHigh = data.nFileSizeHigh;
    FindData.nFileSizeLow = data.nFileSizeLow;
    // Without a slash lastIndexOf gives -1, and adding 1 keeps the whole name; "a/b.txt" gives 1,
    // and mid(2) is "b.txt".
    FindData.cFileName = Name.mid(Name.lastIndexOf(QLatin1Char('/')) + 1);
    // For a folder FindData is filled although the result is false.
    return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint32_t XlDeleteFile(const QString &Name, bool ClearReadOnly)
{
    const QString name = XlPathName(Name);
    if (ClearReadOnly) {
        if (const uint32_t rc = SetClearFileAttr(name, FILE_ATTRIBUTE_READONLY, true, false))
            return rc;
    }
    return removeFile(name);
}

uint32_t XlDeleteFileIfExists(const QString &Name, bool ClearReadOnly)
{
    // A folder ends here too: it is left alone and the result is 0.
    if (!XlFileExists(Name, true))
        return 0;
    return XlDeleteFile(Name, ClearReadOnly);
}
