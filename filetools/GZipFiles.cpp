/*
 * Produces a gzip member on a worker thread, and the data of single zip entries through the same
 * compression and encryption steps. Execute runs GZipFile, which opens the streams, writes a
 * header with empty sizes, sends the data through, then writes the trailer and fills the sizes in.
 * Plain data is deflated straight into sDest, while encrypted data is deflated into a temporary
 * stream first. The steps share sDest, UTotal, CTotal and FCrc, so the counts must be final before
 * the trailer is written. Each step returns 0 or an error number, and a non-zero number keeps the
 * later steps from running.
 */
#include "filetools/GZipFiles.h"

#include "filetools/AesLib.h"
#include "foundation/Translation.h"
#include "platform/FileSystem.h"

#include <QBuffer>
#include <QFileInfo>
#include <QtEndian>

#include <memory>

namespace {

constexpr char kFlagExtra = 0x04;
constexpr char kFlagName = 0x08;
constexpr char kFlagEncrypted = 0x20;
constexpr char kOsLatin1 = 0;
constexpr char kOsUtf8 = 11;

void PutLE16(QByteArray &ABytes, uint16_t AValue)
{
    ABytes.append(char(AValue & 0xFF));
    ABytes.append(char(AValue >> 8));
}

// Shifting makes the byte order independent of the host: 0x12345678 is appended as 78 56 34 12.
void PutLE32(QByteArray &ABytes, uint32_t AValue)
{
    for (int i = 0; i < 4; ++i)
        ABytes.append(char((AValue >> (8 * i)) & 0xFF));
}

void PutLE64(QByteArray &ABytes, uint64_t AValue)
{
    for (int i = 0; i < 8; ++i)
        ABytes.append(char((AValue >> (8 * i)) & 0xFF));
}

// Where the data of a source begins: a stream handed in for a zip entry is
// read from its position to its end.
qint64 SourceStart(const QIODevice &ASource)
{
    // The start is subtracted from the stream size to get the entry's length: at position 100 of a
    // 1000-byte stream, 900 bytes are expected.
    return ASource.isSequential() ? 0 : ASource.pos();
}

} // namespace

bool IsAnsiName(const QString &AName)
{
    // The test sees UTF-16 units. A character outside the basic plane is a surrogate pair, whose
    // units are all above 255, so it fails too. An empty name passes.
    for (const QChar c : AName) {
        if (c.unicode() >= 256)
            return false;
    }
    return true;
}

// The fields are appended strictly in file order because WriteGzipTrailer later patches the sizes
// at a fixed offset. For the name "a.txt" the header is 10 + 2 + 20 + 6 = 38 bytes, or 44 when
// encrypted.
QByteArray GzipHeaderBytes(const QString &AName, uint32_t AModTime, int AKeyMode)
{
    const bool encrypted = AKeyMode >= 0;
    QByteArray name;
    char os = kOsLatin1;
    if (!AName.isEmpty()) {
        // Code points below 256 are Latin-1 as gzip readers expect; anything
        // else can only be kept as UTF-8, which the OS byte announces.
        if (IsAnsiName(AName)) {
            name = AName.toLatin1();
        } else {
            name = AName.toUtf8();
            os = kOsUtf8;
        }
    }
    QByteArray header;
    header.append(char(0x1F));
    header.append(char(0x8B));
    header.append(char(0x08));
    // The name bit must agree with the name block below, or a reader would take data for a name or
    // the reverse. An encrypted file with a name gets 0x04 + 0x08 + 0x20 = 0x2C.
    header.append(char(kFlagExtra | (name.isEmpty() ? 0 : kFlagName) | (encrypted ? kFlagEncrypted : 0)));
    PutLE32(header, AModTime);
    header.append(char(0));
    header.append(os);
    // Each sub-field has a 4-byte head: 4 + 16 = 20 for the sizes, and 4 + 2 = 6 more for the key
    // mode. Changing a sub-field means changing this length as well.
    PutLE16(header, encrypted ? 26 : 20);
    header.append(char(0x01));
    header.append(char(0x00));
    PutLE16(header, 16);
    PutLE64(header, 0);
    PutLE64(header, 0);
    if (encrypted) {
        header.append("ZU", 2);
        PutLE16(header, 2);
        PutLE16(header, uint16_t(AKeyMode));
    }
    if (!name.isEmpty()) {
        header.append(name);
        header.append(char(0));
    }
    return header;
}

TGZipThread::TGZipThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
                         bool ASuspend, int ABufSize, QThread::Priority APriority)
    : TCopyThread(ASourceName, ADestName, true, ABufSize, APriority)
{
    FName = ASourceName.isEmpty() ? QString() : QFileInfo(ASourceName).fileName();
    FCompress = true;
    FCrypting = AEncryption;
    if (FCrypting) {
        FCrypting->SetEvent(&FEvent);
        FCrypting->SetOnProgress({});
    }
    FErrFlag = GZipErrorType;
    // Starting comes last because Execute may run at once and reads the fields set above.
    StartUnlessSuspended(ASuspend);
}

TGZipThread::TGZipThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption,
                         bool ASuspend, QThread::Priority APriority)
    : TCopyThread(ASource, ADestName, true, APriority)
{
    FName = ASource.FileName;
    FCompress = true;
    FCrypting = AEncryption;
    FErrFlag = GZipErrorType;
    StartUnlessSuspended(ASuspend);
}

TGZipThread::~TGZipThread()
{
    // The thread has to end here, while FName and the Execute of this class still exist; the base
    // destructor would be too late.
    StopAndWait();
}

void TGZipThread::Execute()
{
    FinishThread(GZipFile());
}

int TGZipThread::WriteGzipHeader(QIODevice &ADest, const QString &AName, uint32_t AModTime, int AKeyMode)
{
    // Fixed part, extra length, sizes sub-field, key-mode sub-field and name
    // in one write: a part that is not taken is a full disk all the same.
    const QByteArray header = GzipHeaderBytes(AName, AModTime, AKeyMode);
    try {
        if (WriteStreamData(ADest, header.constData(), header.size()) < header.size())
            return errDiskFull;
    } catch (const std::exception &e) {
        return WriteErrorNumber(e);
    }
    return 0;
}

// Appends at the current position, so ADest must stand right behind the data. The 32-bit size
// field keeps only the low half of UTotal: 5368709120 bytes are stored as 1073741824, while the
// extra field holds the full value.
int TGZipThread::WriteGzipTrailer(QIODevice &ADest, uint32_t ACrc)
{
    QByteArray trailer;
    PutLE32(trailer, ACrc);
    PutLE32(trailer, uint32_t(UTotal));
    QByteArray sizes;
    PutLE64(sizes, uint64_t(CTotal));
    PutLE64(sizes, uint64_t(UTotal));
    try {
        if (WriteStreamData(ADest, trailer.constData(), trailer.size()) < trailer.size())
            return errDiskFull;
        // A file takes the sizes with one positioned write and stays at its end.
        if (auto *file = dynamic_cast<TExtFileStream *>(&ADest)) {
            if (const uint32_t code = platform::writeAt(file->Handle(), sizes.constData(), sizes.size(), 16))
                throw ExtFileTools::EWriteFileStreamError(int32_t(code));
            return 0;
        }
        // Other devices have no positioned write, so the end is remembered, the sizes are written
        // at 16 (10 fixed bytes, 2 for the extra length, 4 for the sub-field head) and the
        // position is put back.
        const qint64 end = ADest.pos();
        if (!ADest.seek(16)) {
            FSysErrMsg = ADest.errorString();
            return errWrite;
        }
        if (WriteStreamData(ADest, sizes.constData(), sizes.size()) < sizes.size())
            return errDiskFull;
        ADest.seek(end);
    } catch (const std::exception &e) {
        return WriteErrorNumber(e);
    }
    return 0;
}

int TGZipThread::EncryptInto(QIODevice &ASource)
{
    // The lambda lets a long encryption notice a user break, which is kept apart from a real
    // failure in the result.
    switch (FCrypting->EncryptStreamEx(ASource, *sDest, true, [this] { return GetUserBreak(); })) {
    case orOk: return 0;
    case orUserBreak: return errUserBreak;
    default: return errEncrypt;
    }
}

int TGZipThread::CompressAndEncrypt(QIODevice &ASource, bool ACompressSpeedLimit)
{
    const qint64 from = SourceStart(ASource);
    const qint64 size = ASource.size() - from;
    std::unique_ptr<QIODevice> deflated;
    // The limit is compared with the source size, as the deflated size is not known yet. Exactly
    // 8388608 bytes still go to memory.
    if (size > GZipMemoryLimit) {
        try {
            deflated = OpenTempStream(fTmpDir, QStringLiteral("encrypt"));
        } catch (const std::exception &e) {
            FSysErrMsg = platform::exceptionMessage(e);
            return errCreateDest;
        }
    } else {
        auto buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        deflated = std::move(buffer);
    }
    DoProgress(acCompress, -size, false);
    int result = CompressStream(ASource, *deflated, ACompressSpeedLimit);
    // Compared only after a successful run, so that an earlier error number is not replaced.
    if (result == 0 && ASource.size() - from != UTotal)
        result = SourceCountError(ASource.size() - from, UTotal);
    if (result == 0) {
        DoProgress(acEncrypt, -deflated->size(), false);
        // Compression leaves the temporary stream at its end; encryption has to begin at its first
        // byte.
        if (!deflated->seek(0)) {
            FSysErrMsg = deflated->errorString();
            result = errEncrypt;
        } else {
            result = EncryptInto(*deflated);
        }
    }
    deflated.reset(); // a temporary file goes with it
    return result;
}

int TGZipThread::GZipFile()
{
    int result = OpenFiles();
    if (result != 0) {
        ReleaseStreams();
        return result;
    }
    const int keyMode = FCrypting ? FCrypting->KeyMode() : -1;
    // The header field has 32 bits, so later times wrap: 4294967296 seconds, in the year 2106, is
    // stored as 0.
    const auto modTime = uint32_t(FileTimeToUnixTime(SourceFileData.TimeStamps.LastWriteTime));
    result = WriteGzipHeader(*sDest, FName, modTime, keyMode);
    const qint64 headerEnd = sDest->pos();
    if (result == 0) {
        if (FCrypting) {
            result = CompressAndEncrypt(*sSource, false);
        } else {
            DoProgress(acCompress, -SourceFileData.FileSize, false);
            result = CompressStream(*sSource, *sDest, true);
        }
    }
    // The file must have been read as it was found: a source that grew or
    // shrank meanwhile gives a member that matches neither state.
    if (result == 0 && (sSource->size() != UTotal || SourceFileData.FileSize != UTotal))
        result = SourceCountError(SourceFileData.FileSize, UTotal);
    if (result == 0) {
        // Taken before the trailer is written, so neither the header nor the 8 trailer bytes
        // count. For an encrypted member the whole encryption frame is included.
        CTotal = sDest->pos() - headerEnd;
        result = WriteGzipTrailer(*sDest, FCrypting ? 0 : FCrc);
    }
    if (result != 0) {
        ReleaseStreams();
        return result;
    }
    return FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

int TGZipThread::WriteStream(QIODevice &ASource, bool ACompress)
{
    if (!sDest)
        return errWrite;
    const qint64 start = sDest->pos();
    const qint64 from = SourceStart(ASource);
    const qint64 size = ASource.size() - from;
    int result;
    if (FCrypting) {
        // An empty source is never deflated, since even an empty deflate stream takes some bytes;
        // it goes through the plain copy or encrypt branch.
        if (size > 0 && ACompress) {
            result = CompressAndEncrypt(ASource, false);
        } else {
            // EncryptInto does not set UTotal, so the expected size is entered here and checked
            // afterwards against the position reached.
            UTotal = size;
            DoProgress(acEncrypt, -size, false);
            result = EncryptInto(ASource);
            // The frame holds what was read up to the end: a source that grew
            // meanwhile would not match the size its header gives.
            if (result == 0 && !ASource.isSequential()
                && (ASource.pos() - from != size || ASource.size() - from != size))
                result = SourceCountError(size, ASource.pos() - from);
        }
    } else {
        if (size > 0 && ACompress) {
            DoProgress(acCompress, -size, false);
            result = CompressStream(ASource, *sDest, true);
        } else {
            DoProgress(acCopy, -size, false);
            result = CopyStream(ASource, sDest, size, true);
        }
        if (result == 0 && ASource.size() - from != UTotal)
            result = SourceCountError(ASource.size() - from, UTotal);
    }
    // Measured from the position at entry, since earlier entries may precede this one: from 1000
    // to 1528 gives 528, any encryption frame included.
    CTotal = sDest->pos() - start;
    return result;
}
