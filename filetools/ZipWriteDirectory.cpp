// The zip writer's work on the archive as a whole: the central directory and
// the end records that complete it, and deleting or renaming the archive
// together with its segments.

#include "filetools/ZipWrite.h"

#include "filetools/XlFileUtils.h"
#include "filetools/ZipWriteParts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/ErrorCodes.h"

using namespace ZipFormat;
using namespace ZipWriteParts;

void TZipWrite::WriteDirectory()
{
    const QString endText = _("Error writing end record");
    RequireStream(endText);
    TDirectoryEnd end;
    end.DirSegment = uint32_t(FCurSeg);
    FStream->seek(FStream->size());
    end.DirOffset = uint64_t(FStream->pos());
    uint64_t dirSize = 0;
    size_t firstInLast = 0;
    const uint8_t keyMode = uint8_t(PkExtraCrypt.Mode);
    // The message is made only for a failure. An unsplit archive takes the
    // records in writes of about the buffer's size (thousands of records
    // would otherwise cost a system call each); a failed write names the
    // first entry it held.
    auto entryText = [this](size_t AIndex) {
        return TryFormat(_("Error writing directory entry: \"%s\""), {FileList[AIndex].Name});
    };
    QByteArray pending;
    size_t firstPending = 0;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        try {
            WriteBytes(pending);
        } catch (const std::exception &E) {
            throw EZipError(entryText(firstPending), 0x105, platform::exceptionMessage(E));
        }
        pending.clear();
    };
    for (size_t i = 0; i < FileList.size(); ++i) {
        const QByteArray header = BuildCentralHeader(FileList[i].Header->Record(keyMode));
        dirSize += uint64_t(header.size());
        if (fMaxSize <= 0) {
            if (pending.isEmpty())
                firstPending = i;
            pending += header;
            if (pending.size() >= qsizetype(FBufferSize))
                flush();
            continue;
        }
        if (CheckSegment(header.size())) {
            const int err = NewSegment();
            if (err != 0)
                throw EZipError(entryText(i), 0x105, FileToolErrorText(FSegmentError));
            firstInLast = i;
            if (i == 0) {
                // Nothing of the directory is in the closed segment: it
                // begins in the new one.
                end.DirSegment = uint32_t(FCurSeg);
                end.DirOffset = uint64_t(FStream->pos());
            }
        }
        try {
            WriteBytes(header);
        } catch (const std::exception &E) {
            throw EZipError(entryText(i), 0x105, platform::exceptionMessage(E));
        }
    }
    flush();
    end.ThisSegment = uint32_t(FCurSeg);
    end.DirSize = dirSize;
    end.Entries = FileList.size();
    end.EntriesHere = FileList.size() - firstInLast;
    end.EndRecordsPos = uint64_t(FStream->pos());
    try {
        WriteBytes(BuildDirectoryEnd(end));
    } catch (const std::exception &E) {
        throw EZipError(endText, 0x105, platform::exceptionMessage(E));
    }
    FDirWritten = true;
    FDirSegment = int(end.DirSegment);
    FDirOffset = int64_t(end.DirOffset);
    // The archive is complete only when its close reports no failed write
    // (network file systems report them there); it is then opened anew at
    // its end, for the verification and for entries added after it.
    if (const uint32_t code = FStream->CloseChecked()) {
        FStream.reset();
        throw EZipError(endText, 0x105, FileToolErrorText(code));
    }
    try {
        FStream = std::make_unique<TZipStream>(XlPathName(ZName), fmOpenReadWrite | fmShareDenyNone);
        FStream->seek(FStream->size());
    } catch (const std::exception &) {
        FStream.reset();   // the verification reports the archive as unreadable
    }
}

void TZipWrite::DeleteZipFile()
{
    FStream.reset();
    // The segments only where they exist; the archive itself must be there:
    // an archive that is gone was not deleted here.
    auto remove = [](const QString &AName, bool AIfExists) {
        const uint32_t code = AIfExists ? XlDeleteFileIfExists(AName, false) : XlDeleteFile(AName, false);
        if (code != 0)
            throw EZipError(_("Error deleting file") + QStringLiteral(": ") + AName, 0x126, FileToolErrorText(code));
    };
    for (int i = 0; i < FCurSeg; ++i)
        remove(::SegmentName(ZName, i), true);
    remove(XlPathName(ZName), false);
}

void TZipWrite::RenameZipFile(const QString &NewName)
{
    FStream.reset();
    auto rename = [](const QString &AOld, const QString &ANew) {
        const uint32_t code = XlMoveFile(AOld, ANew);
        if (code != 0)
            throw EZipError(_("Error renaming file") + QStringLiteral(": ") + AOld, 0x127, FileToolErrorText(code));
    };
    for (int i = 0; i < FCurSeg; ++i)
        rename(::SegmentName(ZName, i), ::SegmentName(NewName, i));
    rename(XlPathName(ZName), XlPathName(NewName));
    ZName = NewName;
}
