// The zip writer's verification: every entry is read back from the archive
// (or gathered from the segments of a split archive) and checked by a verify
// thread, after the directory was written.

#include "filetools/ZipWrite.h"

#include "filetools/XlFileUtils.h"
#include "filetools/ZipThreads.h"
#include "filetools/ZipWriteParts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"

using namespace ZipFormat;
using namespace ZipWriteParts;

int TZip::NextSegmentStream(TSegmentReader &AReader)
{
    AReader.Owned.reset();
    AReader.Stream = nullptr;
    ++AReader.Segment;
    if (AReader.Segment == FCurSeg) {
        if (!FStream)
            return ErrSegmentOpen;
        FStream->seek(0);
        AReader.Stream = FStream.get();
        return 0;
    }
    return AReader.Open(ZName);
}

int TZip::TSegmentReader::Open(const QString &ArchiveName)
{
    const QString name = ::SegmentName(ArchiveName, Segment);
    if (!XlFileExists(name))
        return ErrSegmentOpen;
    try {
        Owned = std::make_unique<TExtFileStream>(name, fmOpenRead | fmShareDenyNone);
    } catch (const std::exception &) {
        return ErrSegmentOpen;
    }
    Stream = Owned.get();
    return 0;
}

// ---- Verification --------------------------------------------------------------------------

int TZipWrite::VerifyData(QIODevice &AStream, const TPkHeader &AEntry, QString &AMessage)
{
    // Only the entries with the AES method are encrypted (streams never are).
    const bool encrypted = AEntry.CompMethod == MethodAes && FEncryption;
    const bool compress = encrypted ? AEntry.EncMeth != MethodStored : AEntry.CompMethod != MethodStored;
    TZipVerifyThread thread(encrypted ? FEncryption.get() : nullptr, AEntry.CRC, AStream, AEntry.CSize,
                            AEntry.USize, compress, true, !FIsTemp, int(FBufferSize), FPriority, FOnProgress);
    if (encrypted)
        thread.SetAesVersion(AEntry.EncVers);
    ZipThread = &thread;
    thread.Start();
    WaitForThread(thread, true);
    ZipThread = nullptr;
    AMessage = thread.SysErrorMsg();
    return thread.ErrorCode();
}

int TZipWrite::SkipLocalHeader(QIODevice &AStream, int64_t AOffset)
{
    if (!AStream.seek(AOffset))
        return ZipErrorType | errRead;
    const QByteArray header = AStream.read(LocalHeaderSize);
    if (header.size() != LocalHeaderSize)
        return ZipErrorType | errRead;
    if (GetU32(header, 0) != LocalHeaderSig)
        return ZipErrorType | errVerify;
    const qint64 skip = GetU16(header, 26) + GetU16(header, 28);
    if (!AStream.seek(AOffset + LocalHeaderSize + skip))
        return ZipErrorType | errRead;
    return 0;
}

int TZipWrite::VerifyEntry(const TPkHeader &AEntry, QString &AMessage)
{
    if (AEntry.CSize < 1)
        return 0;
    if (!FStream)
        return ErrSegmentOpen;
    const int result = SkipLocalHeader(*FStream, AEntry.Offset);
    if (result != 0)
        return result;
    return VerifyData(*FStream, AEntry, AMessage);
}

int TZipWrite::VerifyEntrySplit(const QString &AName, const TPkHeader &AEntry, QString &AMessage)
{
    if (AEntry.CSize < 1)
        return 0;
    if (AEntry.Segment == FCurSeg)
        return VerifyEntry(AEntry, AMessage);

    TSegmentReader reader;
    reader.Segment = AEntry.Segment;
    if (const int opened = reader.Open(AName))
        return opened;
    int result = SkipLocalHeader(*reader.Stream, AEntry.Offset);
    if (result != 0)
        return result;
    const qint64 position = reader.Stream->pos();
    const qint64 segmentSize = reader.Stream->size();
    if (position + AEntry.CSize < segmentSize)
        return VerifyData(*reader.Stream, AEntry, AMessage);

    // The data continues in the next segments: gather it first.
    std::unique_ptr<QIODevice> data;
    try {
        data = OpenGatherStream(AEntry.USize, fZipTmpDir);
    } catch (const std::exception &E) {
        AMessage = platform::exceptionMessage(E);
        return errCreateDest;
    }
    qint64 gathered = qMin<qint64>(segmentSize - position, AEntry.CSize);
    result = CopySegment(*reader.Stream, *data, gathered, false, AMessage);
    while (result == 0 && gathered < AEntry.CSize) {
        result = NextSegmentStream(reader);
        if (result != 0)
            break;
        const qint64 piece = qMin<qint64>(AEntry.CSize - gathered, reader.Stream->size());
        if (piece <= 0) {
            result = errStreamRead;
            break;
        }
        result = CopySegment(*reader.Stream, *data, piece, false, AMessage);
        gathered += piece;
    }
    if (result == 0) {
        data->seek(0);
        result = VerifyData(*data, AEntry, AMessage);
    }
    reader.Owned.reset();
    return result;
}

void TZipWrite::Verify()
{
    const qint64 count = qint64(FileList.size());
    if (FOnVerifyProgress)
        FOnVerifyProgress(acZipVerify, -count, !FIsTemp);
    SetOnProgress(TFileProgressEvent());
    // The check reads the open segment where its entries lie; afterwards the
    // stream is where it was (at the end after WriteDirectory), so that an
    // entry added later does not overwrite what the check read last.
    struct TPositionKeeper
    {
        TZipStream *Stream;
        qint64 Position;
        ~TPositionKeeper()
        {
            if (Stream)
                Stream->seek(Position);
        }
    } keeper{FStream.get(), FStream ? FStream->pos() : 0};
    // A Cancel that reaches the check of an entry ends it with 0x4080 for
    // that entry; one that comes between two checks ends the loop.
    for (qint64 i = 0; i < count && !FCanceled; ++i) {
        const TZipDirEntry &entry = FileList[size_t(i)];
        if (FOnVerifyProgress)
            FOnVerifyProgress(acZipVerify, i, !FIsTemp);
        QString message;
        const int result = fMaxSize > 0 ? VerifyEntrySplit(ZName, *entry.Header, message)
                                        : VerifyEntry(*entry.Header, message);
        if (result != 0)
            throw EZipError(TryFormat(_("Error verifying \"%s\""), {entry.Name}), uint32_t(result), message);
    }
}
