/*
 * Copies data in worker threads: from one stream to another, from file to file, or through the
 * shell. A file copy opens both ends, runs a block loop, closes the destination and then carries
 * over times, attributes and the other properties asked for. The block loops share one buffer, the
 * pause event FEvent, the running checksum and the totals UTotal and CTotal, and they send
 * progress through Synchronize. Steps return an error number and leave the cause in FSysError or
 * FSysErrMsg; FinishThread joins the two and marks the thread done. Both thread classes stop their
 * worker in the destructor, before the state it uses goes away.
 */
#include "filetools/ExtFileTools.h"

#include "filetools/AesLib.h"
#include "filetools/FilePropUtils.h"
#include "filetools/XlFileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "platform/ErrorCodes.h"
#include "platform/ExtAttributes.h"
#include "platform/FileSystem.h"



#include <zlib.h>

using namespace platform;

namespace {

constexpr int kDefaultBufSize = 0x10000;

// Zero and negative sizes fall back to the default: 0 gives 65536, while 4096 stays 4096.
uint32_t BufSizeOf(int ABufSize)
{
    return ABufSize > 0 ? uint32_t(ABufSize) : uint32_t(kDefaultBufSize);
}

uint32_t UpdateCrc(uint32_t ACrc, const char *AData, qint64 ACount)
{
    // A negative count must stop here, because the cast to size_t would turn it into a huge
    // length.
    if (ACount <= 0)
        return ACrc;
    // The checksum continues from ACrc, so a file fed block by block gives the same value as one
    // call over all of it.
    return uint32_t(crc32_z(ACrc, reinterpret_cast<const Bytef *>(AData), size_t(ACount)));
}

// The system code behind a short or failed read: the device's own code, or
// "end of file reached" when the data simply ended early.
uint32_t ReadErrorCode(const QIODevice &ADevice)
{
    const uint32_t code = DeviceErrorCode(ADevice);
    return code != 0 ? code : uint32_t(ERROR_HANDLE_EOF);
}

// Rounded to the nearest integer, halves to even.
int32_t RatioPerMille(qint64 ACompressed, qint64 AUncompressed)
{
    // Two exact halves: 1 of 2000 gives q 0 and r 1000 and stays 0, because 0 is even; 3 of 2000
    // gives q 1 and r 1000 and becomes 2. AUncompressed must not be 0.
    const qint64 num = ACompressed * 1000;
    qint64 q = num / AUncompressed;
    const qint64 r = num % AUncompressed;
    if (2 * r > AUncompressed || (2 * r == AUncompressed && (q & 1)))
        ++q;
    return int32_t(q);
}

// Throws instead of returning a bad handle. TWriteFileStream calls this while building its base
// class, so after a failure no stream object exists. Of WriteMode only the write-through bit is
// passed on.
int OpenForWrite(const QString &AFileName, bool Overwrite, uint32_t WriteMode)
{
    int fd = -1;
    if (const uint32_t code = openFileForWrite(AFileName, Overwrite, WriteMode & FILE_FLAG_WRITE_THROUGH, fd))
        throw ExtFileTools::EWriteFileStreamError(int32_t(code));
    return fd;
}

// Wraps a handle that is already open, for both directions, so that temporary data can be written
// and read back through one stream.
class TTempFileStream : public TExtFileStream
{
public:
    TTempFileStream(const QString &AName, int AHandle) : TExtFileStream(AName, AHandle, QIODevice::OpenMode(QIODevice::ReadWrite)) {}
};

} // namespace

// ---- Error texts -----------------------------------------------------------------------

QString SystemErrorText(uint32_t ACode)
{
    return TryFormat(_("System error: %s"), {SystemErrorMessage(ACode)});
}

QString LastSystemErrorText()
{
    // The code is read at the time of the call, so nothing that may set the last error should run
    // between the failure and this.
    return SystemErrorText(lastWinError());
}

QString FileToolErrorText(uint32_t ACode)
{
    return SystemErrorText(FileToolErrorCode(ACode));
}

// The text is made from the mapped code, but the code handed to the base class is the one given,
// which lets handlers compare it with ERROR_DISK_FULL.
ExtFileTools::EWriteFileStreamError::EWriteFileStreamError(int32_t ECode)
    : EWriteFileStreamErrorBase(FileToolErrorText(uint32_t(ECode)), ECode)
{
}

// ---- Streams ------------------------------------------------------------------------------

qint64 WriteStreamData(QIODevice &ADest, const void *ABuffer, qint64 ACount)
{
    // An empty block returns 0, which is not less than the 0 bytes asked for, so the copy loops do
    // not take it for a full disk.
    if (ACount <= 0)
        return 0;
    const qint64 n = ADest.write(static_cast<const char *>(ABuffer), ACount);
    // A failed write leaves as an exception, with the system code if the device has one and
    // otherwise with a text. A short write is not an error here: its count goes back to the
    // caller, who has to compare it.
    if (n < 0) {
        const uint32_t code = DeviceErrorCode(ADest);
        if (code != 0)
            throw ExtFileTools::EWriteFileStreamError(int32_t(code));
        // Qt gives the text "Unknown error" when a device has set none; a message that at least
        // names the write replaces it.
        const QString text = ADest.errorString();
        throw platform::EWriteError(text.isEmpty() || text == QLatin1String("Unknown error") ? _("Stream write error")
                                                                                              : text);
    }
    return n;
}

TWriteFileStream::TWriteFileStream(const QString &AFileName, bool Overwrite, uint32_t WriteMode, uint16_t)
    : TExtFileStream(AFileName, OpenForWrite(AFileName, Overwrite, WriteMode),
                     QIODevice::OpenMode(QIODevice::WriteOnly))
{
}

qint64 TWriteFileStream::Write(const void *Buffer, qint64 Count)
{
    return WriteStreamData(*this, Buffer, Count);
}

TZipStream::TZipStream(const QString &AFileName, uint32_t Mode, uint32_t Rights)
    : TExtFileStream(AFileName, Mode, Rights)
{
}

qint64 TZipStream::Write(const void *Buffer, qint64 Count)
{
    return WriteStreamData(*this, Buffer, Count);
}

std::unique_ptr<TExtFileStream> OpenTempStream(const QString &ADir, const QString &APrefix)
{
    const QString dir = ADir.isEmpty() ? GetTempDirectory() : AddPathDelimiter(ADir);
    QString name;
    int fd = -1;
    const uint32_t code = createUnlinkedTempFile(dir, APrefix, fd, name);
    if (code == 0)
        return std::make_unique<TTempFileStream>(name, fd);
    // The code in the form every writer of the file tools shows it.
    throw EExtFileStreamError(_("Cannot create file \"%s\". %s"), {name, SystemErrorMessage(FileToolErrorCode(code))},
                              code);
}

// ---- TCopyStreamThread ------------------------------------------------------------------------

TCopyStreamThread::TCopyStreamThread(QIODevice &ASource, QIODevice &ADest, qint64 ALength, bool ASuspend,
                                     bool ASpeedLimit, int ABufSize, QThread::Priority APriority)
    : TFileToolThread(ASuspend, APriority), FLength(ALength), FSpeedLimit(ASpeedLimit), FBufSize(BufSizeOf(ABufSize)),
      FBuffer(std::make_unique_for_overwrite<char[]>(FBufSize)), sSource(&ASource), sDest(&ADest)
{
    // Comes last, because the worker may begin before the constructor returns and needs every
    // member in place.
    StartUnlessSuspended(ASuspend);
}

TCopyStreamThread::~TCopyStreamThread()
{
    // Has to happen here: the base class destructor runs only after the buffer of this class is
    // already freed.
    StopAndWait();
}

void TCopyStreamThread::Execute()
{
    FinishThread(CopyData());
}

// Ends the thread as a write failure. An empty message keeps whatever text FSysErrMsg already has.
void TCopyStreamThread::FinishAfterEscape(const QString &AMessage)
{
    if (!AMessage.isEmpty())
        FSysErrMsg = AMessage;
    FinishThread(errStreamWrite);
}

void TCopyStreamThread::DoProgress(TFileAction AAction, qint64 ACount)
{
    if (!FOnSProgress)
        return;
    // The values travel in members because the lambda captures only this and reads them when it
    // runs.
    FAction = AAction;
    FCount = ACount;
    Synchronize([this] { FOnSProgress(FAction, FCount, FSpeedLimit); });
}

// Copies exactly FLength bytes, counting FLength down. With the default buffer 150000 bytes go in
// blocks of 65536, 65536 and 18928. A source that ends earlier is an error, data beyond the length
// is left unread, and a length of 0 succeeds without touching either stream.
int TCopyStreamThread::CopyData()
{
    int result = 0;
    while (FLength > 0 && result == 0) {
        const qint64 n = qMin<qint64>(FBufSize, FLength);
        // Waiting before each block makes a pause take effect between blocks, never between a read
        // and its write.
        FEvent.WaitFor();
        qint64 got = -1;
        try {
            got = sSource->read(FBuffer.get(), n);
        } catch (const std::exception &e) {
            FSysErrMsg = exceptionMessage(e);
            result = errStreamRead;
            break;
        }
        if (got != n) {
            FSysErrMsg = FileToolErrorText(ReadErrorCode(*sSource));
            result = errStreamRead;
            break;
        }
        FTotal += got;
        // The total counts bytes read and is reported before the block is written, so it can be
        // one block ahead of the destination.
        DoProgress(acCopy, FTotal);
        try {
            // Fewer bytes taken without an exception means a full disk, even when the device
            // offers no code to word it with.
            if (WriteStreamData(*sDest, FBuffer.get(), got) < got) {
                if (const uint32_t code = DeviceErrorCode(*sDest))
                    FSysErrMsg = FileToolErrorText(code);
                result = errStreamDiskFull;
            }
        } catch (const EWriteFileStreamErrorBase &e) {
            FSysErrMsg = e.message();
            // The second way a full disk shows itself: as an exception with its code. Both ways
            // must end in the same error number.
            result = e.ErrorCode() == int32_t(ERROR_DISK_FULL) ? errStreamDiskFull : errStreamWrite;
        } catch (const std::exception &e) {
            FSysErrMsg = exceptionMessage(e);
            result = errStreamWrite;
        }
        FLength -= got;
    }
    // With the buffer gone, the loop serves a single run of the object.
    FBuffer.reset();
    return result;
}

void TCopyStreamThread::FinishThread(int ACode)
{
    // A thread paused after its last block must not report its end before it is resumed.
    FEvent.WaitFor();
    // The type bits are added to failures only, so that success does not turn into a nonzero
    // error.
    if (ACode != 0)
        FError = ACode | CopyErrorType;
    // Stays last: the error must be stored before the thread counts as done.
    MarkDone();
}

// ---- TCopyThread -------------------------------------------------------------------------------

TCopyThread::TCopyThread(const QString &ASourceName, const QString &ADestName, bool ASuspend, int ABufSize,
                         QThread::Priority APriority)
    : TFileToolThread(ASuspend, APriority), SourceName(ASourceName), DestName(ADestName),
      SourceNameXL(XlPathName(ASourceName)), DestNameXL(XlPathName(ADestName)),
      FBuffer(std::make_unique_for_overwrite<char[]>(BufSizeOf(ABufSize))), FBufSize(BufSizeOf(ABufSize))
{
    SourceFileData.Reset();
    StartUnlessSuspended(ASuspend);
}

// Delegates with the suspend argument forced to true, since the worker must not start before the
// stream and the file data are set below. The caller's own ASuspend is applied at the end.
TCopyThread::TCopyThread(const TFileData &ASource, const QString &ADestName, bool ASuspend, QThread::Priority APriority)
    : TCopyThread(ASource.FullPath, ADestName, true, int(ASource.StreamData.BufferSize), APriority)
{
    FIStreamSource = true;
    iSource = ASource.StreamData.FileStream;
    SourceFileData = ASource;
    StartUnlessSuspended(ASuspend);
}

TCopyThread::~TCopyThread()
{
    // The worker goes first, as it may be using the streams and FCrypting until it has ended.
    StopAndWait();
    if (FCrypting) {
        // The handler set by SetOnProgress captures this object and must not be left behind when
        // the object goes.
        FCrypting->SetOnProgress({});
        FCrypting->SetEvent(nullptr);
    }
    ReleaseStreams();
}

void TCopyThread::CancelThread()
{
    // Only sets a flag. The stream loops look at it after each block, so the block in hand is
    // completed before the copy ends with errUserBreak.
    FUserBreak = true;
}

void TCopyThread::SetOnProgress(const TFileProgressEvent &AHandler)
{
    FOnProgress = AHandler;
    if (FCrypting) {
        // The encryption loops run in the worker: their reports take the
        // same road into the creator's thread.
        if (AHandler)
            FCrypting->SetOnProgress(
                [this](TFileAction AAction, qint64 ACount, bool ASpeedLimit) { DoProgress(AAction, ACount, ASpeedLimit); });
        else
            FCrypting->SetOnProgress({});
    }
}

QString TCopyThread::TempDir() const
{
    return fTmpDir.isEmpty() ? GetTempDirectory() : fTmpDir;
}

void TCopyThread::SetTempDir(const QString &AValue)
{
    // A folder that does not exist raises no error: the setting is cleared and TempDir falls back
    // to the system's folder.
    if (!AValue.isEmpty() && XlDirectoryExists(AValue))
        fTmpDir = AddPathDelimiter(AValue);
    else
        fTmpDir.clear();
}

void TCopyThread::SetNoWriteCache(bool AValue)
{
    FWriteMode = AValue ? (FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN) : FILE_FLAG_SEQUENTIAL_SCAN;
}

// True means failure, so a step can be called and tested in one expression. A code of 0 leaves an
// earlier FSysError as it was.
bool TCopyThread::CheckSysError(uint32_t ACode)
{
    if (ACode == 0)
        return false;
    FSysError = FileToolErrorCode(ACode);
    return true;
}

void TCopyThread::DoProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit)
{
    if (!FOnProgress)
        return;
    FAction = AAction;
    FCount = ACount;
    FEnableSpLimit = ASpeedLimit;
    Synchronize([this] { FOnProgress(FAction, FCount, FEnableSpLimit); });
}

int TCopyThread::WriteErrorNumber(const std::exception &E)
{
    // The cast gives null for every other exception type; those keep their own text and count as
    // errWrite.
    auto *w = dynamic_cast<const EWriteFileStreamErrorBase *>(&E);
    // The deflate streams word their write error without the prefix the
    // file streams give it: a full disk reads the same in a plain, a gzip
    // and a zip copy.
    FSysErrMsg = w ? FileToolErrorText(uint32_t(w->ErrorCode())) : exceptionMessage(E);
    return w && w->ErrorCode() == int32_t(ERROR_DISK_FULL) ? errDiskFull : errWrite;
}

// The cause depends on the source: a file has changed while it was read, a stream has broken its
// stated size. For a stream that falls short only the end-of-file code is stored, and FinishThread
// makes the text from it.
int TCopyThread::SourceCountError(qint64 AExpected, qint64 AGot)
{
    if (!FIStreamSource)
        FSysErrMsg = _("The size of the source changed while it was read.");
    else if (AGot > AExpected)
        FSysErrMsg = _("The source delivered more data than its size.");
    else
        CheckSysError(uint32_t(ERROR_HANDLE_EOF));
    return errRead;
}

// A stream set before is not deleted here, so an owned one has to go through ReleaseStreams first.
void TCopyThread::SetSourceStream(QIODevice *AStream, bool AOwned)
{
    sSource = AStream;
    FOwnsSource = AOwned;
}

void TCopyThread::SetDestStream(QIODevice *AStream, bool AOwned)
{
    sDest = AStream;
    FOwnsDest = AOwned;
}

int TCopyThread::CloseDest()
{
    // A write that fails only at the close (network file systems) fails
    // the copy like any other write.
    auto *file = FOwnsDest ? dynamic_cast<TExtFileStream *>(sDest) : nullptr;
    // A destination that belongs to someone else is not closed, and an owned one that is no file
    // stream is left to ReleaseStreams.
    if (!file)
        return 0;
    const uint32_t code = file->CloseChecked();
    if (!CheckSysError(code))
        return 0;
    // Compares the code as it came from the close, because CheckSysError stores a mapped one.
    return code == ERROR_DISK_FULL ? errDiskFull : errWrite;
}

void TCopyThread::ReleaseStreams()
{
    // Destructors do not throw: a failed close is the device's own affair.
    if (FOwnsSource)
        delete sSource;
    // Clearing pointers and flags makes a second call harmless, such as the destructor's after
    // CopyFile has already released the streams.
    sSource = nullptr;
    FOwnsSource = false;
    if (FOwnsDest)
        delete sDest;
    sDest = nullptr;
    FOwnsDest = false;
}

// ---- Stream loops ----

int TCopyThread::CopyStream(QIODevice &ASource, QIODevice *ADest, qint64 ALength, bool ASpeedLimit)
{
    // Copies ALength bytes through the buffer. Without a destination it only reads, reporting
    // acPrepare instead of acCopy, and still builds the checksum if one is wanted.
    int result = 0;
    // The body runs at least once, so an empty source too makes one progress report and one check
    // for a user break.
    do {
        FEvent.WaitFor();
        const qint64 n = qMax<qint64>(0, qMin<qint64>(FBufSize, ALength));
        qint64 got = -1;
        try {
            got = ASource.read(FBuffer.get(), n);
            if (got != n) {
                CheckSysError(ReadErrorCode(ASource));
                result = errRead;
            }
        } catch (const std::exception &e) {
            FSysErrMsg = exceptionMessage(e);
            result = errRead;
        }
        if (result == 0) {
            // UTotal and FCrc continue from their earlier values. Successive calls therefore add
            // up, which CopyFileRange needs when it hands over in mid-file.
            UTotal += got;
            DoProgress(ADest ? acCopy : acPrepare, UTotal, ASpeedLimit);
            if (FStreamCrc || FVerify)
                FCrc = UpdateCrc(FCrc, FBuffer.get(), got);
            if (ADest) {
                try {
                    if (WriteStreamData(*ADest, FBuffer.get(), got) < got) {
                        CheckSysError(DeviceErrorCode(*ADest));
                        result = errDiskFull;
                    }
                } catch (const std::exception &e) {
                    result = WriteErrorNumber(e);
                }
            }
            // A break is noted only when the block went well, so it cannot hide a read or write
            // error.
            if (result == 0 && FUserBreak)
                result = errUserBreak;
        }
        ALength -= n;
    } while (ALength >= 1 && result == 0);
    CTotal = UTotal;
    return result;
}

int TCopyThread::CopyFileRange(TExtFileStream &ASource, TExtFileStream &ADest, qint64 ALength)
{
    // An empty file ends in the stream loop too, which reports it once.
    do {
        FEvent.WaitFor();
        const size_t n = size_t(qMin<qint64>(FBufSize, ALength));
        // The data does not pass through FBuffer, so no checksum can be made here; CopyFile takes
        // this route only without FVerify.
        const qint64 got = copyFileRange(ASource.Handle(), ADest.Handle(), qint64(n));
        // Nothing copied, or a failure, passes the rest to the buffer loop: if 65536 of 200000
        // bytes are done, CopyStream gets 134464. This relies on both handles standing just behind
        // the bytes already copied. A source that really has ended is then reported by CopyStream.
        if (got <= 0)
            return CopyStream(ASource, &ADest, ALength, true);
        UTotal += got;
        DoProgress(acCopy, UTotal, true);
        if (FUserBreak)
            return errUserBreak;
        ALength -= got;
    } while (ALength >= 1);
    CTotal = UTotal;
    return 0;
}

int TCopyThread::CompressStream(QIODevice &ASource, QIODevice &ADest, bool ASpeedLimit)
{
    std::unique_ptr<TZCompressionStream> zip;
    try {
        // Negative window bits mean raw deflate data in zlib, with no header and no checksum of
        // its own; FCrc keeps the checksum of the plain bytes.
        zip = std::make_unique<TZCompressionStream>(ADest, FCompLevel, -15);
    } catch (const std::exception &e) {
        return WriteErrorNumber(e);
    }
    const qint64 startPos = ADest.pos();
    int result = 0;
    bool empty = true;
    qint64 got = 0;
    // A block shorter than the buffer ends the loop. A source of exactly 131072 bytes and a buffer
    // of 65536 therefore take a third read, which returns 0.
    do {
        FEvent.WaitFor();
        try {
            got = ASource.read(FBuffer.get(), FBufSize);
            if (got < 0) {
                CheckSysError(ReadErrorCode(ASource));
                result = errRead;
            }
        } catch (const std::exception &e) {
            FSysErrMsg = exceptionMessage(e);
            result = errRead;
        }
        if (result != 0)
            break;
        if (got > 0)
            empty = false;
        UTotal += got;
        DoProgress(acCompress, UTotal, ASpeedLimit);
        FCrc = UpdateCrc(FCrc, FBuffer.get(), got);
        try {
            zip->Write(FBuffer.get(), got);
        } catch (const std::exception &e) {
            result = WriteErrorNumber(e);
        }
        if (result == 0 && FUserBreak)
            result = errUserBreak;
    } while (got == qint64(FBufSize) && result == 0);
    // Finish writes what the compressor still holds, so it can fail like any other write. After an
    // earlier error it is skipped and that error stands.
    if (result == 0) {
        try {
            zip->Finish();
        } catch (const std::exception &e) {
            result = WriteErrorNumber(e);
        }
    }
    // The compressor is gone before the position is compared, so that the check sees all it has
    // written.
    zip.reset();
    // Deflate turns any input into some output, so a position that has not moved means the data
    // was not taken. Empty input is not judged by this.
    if (result == 0 && !empty && ADest.pos() <= startPos)
        result = errDiskFull;
    return result;
}

int TCopyThread::DecompressStream(QIODevice &ASource, QIODevice *ADest, qint64 ALength, bool ASpeedLimit)
{
    std::unique_ptr<TZDecompressionStream> unzip;
    try {
        unzip = std::make_unique<TZDecompressionStream>(ASource, ALength, -15);
    } catch (const std::exception &e) {
        FSysErrMsg = exceptionMessage(e);
        return errRead;
    }
    int result = 0;
    // Counts the bytes of this call for the progress reports, while UTotal runs on across calls.
    qint64 sum = 0;
    qint64 got = 0;
    do {
        FEvent.WaitFor();
        try {
            got = unzip->Read(FBuffer.get(), FBufSize);
            if (got < 0) {
                CheckSysError(ReadErrorCode(ASource));
                result = errRead;
            }
        } catch (const std::exception &e) {
            FSysErrMsg = exceptionMessage(e);
            result = errRead;
        }
        if (result != 0)
            break;
        FCrc = UpdateCrc(FCrc, FBuffer.get(), got);
        sum += got;
        DoProgress(acUnCompress, sum, ASpeedLimit);
        if (ADest) {
            try {
                const qint64 written = WriteStreamData(*ADest, FBuffer.get(), got);
                // Takes the bytes written and not those unpacked, so after a short write the total
                // shows what arrived.
                UTotal += written;
                if (written < got) {
                    CheckSysError(DeviceErrorCode(*ADest));
                    result = errDiskFull;
                }
            } catch (const std::exception &e) {
                result = WriteErrorNumber(e);
            }
        } else {
            // Without a destination the data is only unpacked and summed, and its bytes count as
            // if they had been written.
            UTotal += got;
        }
        if (result == 0 && FUserBreak)
            result = errUserBreak;
    } while (got == qint64(FBufSize) && result == 0);
    unzip.reset();
    return result;
}

// ---- File steps ----

int TCopyThread::OpenFiles()
{
    // The search also fills SourceFileData, whose size, times and attributes the later steps use.
    // For a stream the constructor has already supplied them.
    if (!FIStreamSource && !FindFileData(SourceNameXL, SourceFileData))
        return errSourceMissing;
    if (DestName.isEmpty())
        return errCreateDest;
    if (FIStreamSource) {
        if (!iSource)
            return errOpenSource;
        // Not owned: iSource keeps hold of the stream, and ReleaseStreams must not delete it.
        SetSourceStream(iSource.get(), false);
    } else try {
        auto source = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
        adviseSequential(source->Handle());
        // Ownership passes to the thread only here; until then the unique_ptr frees the stream if
        // something throws.
        SetSourceStream(source.release(), true);
    } catch (const std::exception &e) {
        FSysErrMsg = exceptionMessage(e);
        return errOpenSource;
    }
    // A stream written to a new name (no overwrite) has nothing to check
    // here: the creation itself refuses a name that exists.
    if ((FOverwrite || !FIStreamSource) && XlFileExists(DestNameXL)) {
        // Replacing the source by itself would truncate it before it is
        // read (the system refuses this as a sharing violation).
        if (!FIStreamSource && isSameFile(SourceNameXL, DestNameXL)) {
            CheckSysError(ERROR_SHARING_VIOLATION);
            return errCreateDest;
        }
        // A read-only or hidden file can only be replaced once its
        // attributes are reset.
        if (FOverwrite && CheckSysError(setWinFileAttributes(DestNameXL, FILE_ATTRIBUTE_ARCHIVE, true)))
            return errResetAttr;
    }
    try {
        SetDestStream(new TWriteFileStream(DestNameXL, FOverwrite, FWriteMode, 0), true);
    } catch (const std::exception &e) {
        FSysErrMsg = exceptionMessage(e);
        return errCreateDest;
    }
    return 0;
}

int TCopyThread::CopySummary()
{
    TFileSummary summary;
    if (CheckSysError(uint32_t(ReadFileSummary(SourceName, summary))))
        return errSummary;
    if (CheckSysError(uint32_t(WriteFileSummary(DestName, summary))))
        return errSummary;
    return 0;
}

// The steps go from data to attributes, and the first failure skips the rest. Times come after the
// content, because writing later could move them, and attributes come last, because a read-only
// file could refuse the steps before.
int TCopyThread::FinishCopy(bool ACopySummary, bool ACopyAltStreams, bool ACopyAcl,
                            const TFileTimestamps &ATimeStamps, uint32_t AAttributes)
{
    int result = 0;
    if (FVerify && sDest) {
        if (auto *file = dynamic_cast<TExtFileStream *>(sDest)) {
            if (CheckSysError(file->FlushBuffers()))
                result = errWrite;
        }
    }
    // The destination is closed before anything is set by name, so a write that fails at the close
    // stops the copy here.
    if (result == 0)
        result = CloseDest();
    ReleaseStreams();
    // These three are read from a source file by its name, which a stream does not provide.
    if (FIStreamSource)
        ACopySummary = ACopyAltStreams = ACopyAcl = false;
    if (result == 0 && ACopyAltStreams && CheckSysError(CopyAlternateStreams(SourceNameXL, DestNameXL)))
        result = errAltStreams;
    if (result == 0 && ACopySummary)
        result = CopySummary();
    if (result == 0 && ACopyAcl && CheckSysError(CopyFileAcl(SourceNameXL, DestNameXL)))
        result = errPermissions;
    if (result == 0 && FCopyTimeStamp
        && CheckSysError(SetFileTimestamps(DestNameXL, ATimeStamps, FCheckTime, FCopyCrTm, false)))
        result = errSetTime;
    if (result == 0 && FCopyAttr) {
        // With FResetArchive a read-only source with the archive bit, 0x21, asks for 0x01. Nothing
        // is set when the copy already has the wanted value; attributes that cannot be read (a
        // negative result) are set in any case.
        uint32_t wanted = AAttributes;
        if (FResetArchive)
            wanted &= ~uint32_t(FILE_ATTRIBUTE_ARCHIVE);
        const int present = XlFileGetAttr(DestNameXL);
        if ((present < 0 || uint32_t(present) != wanted)
            && CheckSysError(setWinFileAttributes(DestNameXL, wanted, true)))
            result = errSetAttr;
    }
    return result;
}

int TCopyThread::FinishCopy(bool ACopySummary, bool ACopyAltStreams, bool ACopyAcl)
{
    return FinishCopy(ACopySummary, ACopyAltStreams, ACopyAcl, SourceFileData.TimeStamps, SourceFileData.FileAttr);
}

int TCopyThread::CopyFile()
{
    int result = OpenFiles();
    if (result != 0) {
        // OpenFiles can fail at the destination with the source already open.
        ReleaseStreams();
        return result;
    }
    // A negative count announces the size: a file of 5000 bytes starts with -5000, and the running
    // totals that follow are not negative.
    DoProgress(acCopy, -SourceFileData.FileSize, false);
    // Only a verified copy needs the checksum of what went through.
    auto *source = dynamic_cast<TExtFileStream *>(sSource);
    // Copying by handles needs a file stream at both ends; any other device gives null here and
    // takes the buffer loop.
    auto *dest = dynamic_cast<TExtFileStream *>(sDest);
    if (!FVerify && source && dest)
        result = CopyFileRange(*source, *dest, SourceFileData.FileSize);
    else
        result = CopyStream(*sSource, sDest, SourceFileData.FileSize, true);
    // A stream knows its size only by what its owner says: data beyond it
    // would be cut off unnoticed.
    if (result == 0 && FIStreamSource) {
        // One byte is enough to show that there is more. The size passed on as received is
        // therefore just one above the stated one, however much is left.
        char extra;
        if (sSource->read(&extra, 1) > 0)
            result = SourceCountError(SourceFileData.FileSize, SourceFileData.FileSize + 1);
    }
    if (result == 0)
        return FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
    ReleaseStreams();
    return result;
}

int TCopyThread::ShellCopyFile()
{
    if (!FindFileData(SourceName, SourceFileData))
        return errSourceMissing;
    if (DestName.isEmpty())
        return errCreateDest;
    // A file below 0x100000 bytes (1 MiB) is copied quietly even when scmQuiet is not set.
    const bool quiet = FShellCopy.testFlag(scmQuiet) || SourceFileData.FileSize < 0x100000;
    DoProgress(acCopy, -1, false);
    if (CheckSysError(uint32_t(ShellCopyItem(nullptr, SourceName, DestName, quiet))))
        return errWrite;
    // The shell keeps a copy's attributes; the Linux copy keeps the mode
    // bits but not the attributes stored beside them.
    if (CheckSysError(setWinFileAttributes(DestNameXL, SourceFileData.FileAttr, true)))
        return errSetAttr;

    if (FVerify) {
        // The copy itself is read back and compared with the source.
        auto readAll = [this](const QString &AName, uint32_t &ACrc, qint64 &ATotal) -> int {
            std::unique_ptr<TExtFileStream> stream;
            try {
                stream = std::make_unique<TExtFileStream>(AName, fmOpenRead | fmShareDenyNone);
            } catch (const std::exception &e) {
                FSysErrMsg = exceptionMessage(e);
                return errVerify;
            }
            DoProgress(acVerify, -stream->size(), false);
            ACrc = 0;
            ATotal = 0;
            qint64 got = 0;
            int result = 0;
            // Reads until a read returns 0, not until the first short block, so no size has to be
            // known beforehand.
            do {
                FEvent.WaitFor();
                bool failed = false;
                try {
                    got = stream->read(FBuffer.get(), FBufSize);
                    if (got < 0) {
                        CheckSysError(ReadErrorCode(*stream));
                        failed = true;
                    }
                } catch (const std::exception &e) {
                    FSysErrMsg = exceptionMessage(e);
                    failed = true;
                }
                if (!failed) {
                    ATotal += got;
                    DoProgress(acVerify, ATotal, true);
                    ACrc = UpdateCrc(ACrc, FBuffer.get(), got);
                }
                // Unlike in the copy loops the break is tested first: a read that fails after a
                // cancel is reported as the cancel.
                if (FUserBreak)
                    result = errUserBreak;
                else if (failed)
                    result = errVerify;
            } while (got > 0 && result == 0);
            return result;
        };
        UTotal = 0;
        // The source's checksum and size go into the members, the copy's only into locals, so the
        // results kept describe the source.
        int result = readAll(SourceNameXL, FCrc, UTotal);
        if (result != 0)
            return result;
        uint32_t destCrc = 0;
        qint64 destSize = 0;
        result = readAll(DestNameXL, destCrc, destSize);
        if (result != 0)
            return result;
        // The sizes are compared as well, since equal checksums alone do not prove equal content.
        if (destSize != UTotal || destCrc != FCrc) {
            FSysErrMsg = _("The copy differs from the source.");
            return errVerify;
        }
        CTotal = UTotal;
    }

    // Times are set here only when the creation time is wanted too; otherwise the copy keeps those
    // it has after the shell's work.
    if (FCopyTimeStamp && FCopyCrTm
        && CheckSysError(SetFileTimestamps(DestNameXL, SourceFileData.TimeStamps, FCheckTime, true, false)))
        return errSetTime;
    return 0;
}

void TCopyThread::Execute()
{
    const int result = FShellCopy.testFlag(scmCopy) ? ShellCopyFile() : CopyFile();
    FinishThread(result);
}

void TCopyThread::FinishAfterEscape(const QString &AMessage)
{
    // The normal path may have been left at any point, so the streams can still be open.
    ReleaseStreams();
    if (!AMessage.isEmpty())
        FSysErrMsg = AMessage;
    FinishThread(errWrite);
}

void TCopyThread::FinishThread(int ACode)
{
    FEvent.WaitFor();
    // Per mille of the original size: 250 bytes from 1000 give 250, and 1000 stands for no saving.
    // Testing UTotal also keeps an empty source from dividing by zero.
    FRatio = (FCompress && UTotal > 0) ? RatioPerMille(CTotal, UTotal) : 1000;
    // A stored system code replaces any text set before, so steps that want their own wording must
    // leave FSysError at 0.
    if (FSysError != 0)
        FSysErrMsg = SystemErrorText(FSysError);
    if (ACode != 0)
        FError = FErrFlag | ACode;
    MarkDone();
}
