// The zip writer: creating the archive, adding files (in place, or produced
// apart and copied into the segments of a split archive), folders and
// streams, segments and pausing. The records and their builders are in
// ZipWriteRecords, the central directory, deleting and renaming in
// ZipWriteDirectory, the verification in ZipWriteVerify.

#include "filetools/ZipWrite.h"

#include "filetools/XlFileUtils.h"
#include "filetools/ZipThreads.h"
#include "filetools/ZipWriteParts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

using namespace ZipFormat;
using namespace ZipWriteParts;

namespace {

// Used when the caller passes a buffer size below 1; 0x80000 is 524288 bytes.
constexpr int DefaultBufferSize = 0x80000;
// An entry of at most this many bytes (of an unsplit archive) is produced in
// memory and written with its finished local header in one write, instead
// of a header, the data and a positioned patch of the header: for thousands
// of small files the two saved system calls per entry count.
constexpr qint64 HeldEntryLimit = 0x100000;
// Masked out of an entry's stored attributes when FResetArchive is set; the file on disk keeps its
// own.
constexpr uint32_t ArchiveAttr = 0x20;
// Stands in for a folder's attributes when they cannot be read, so that its entry is still stored
// as a folder.
constexpr uint32_t DirectoryAttr = 0x10;

QString AddingFileText(const QString &AZipName)
{
    return TryFormat(_("Error adding file to \"%s\""), {AZipName});
}

QString AddingDirText(const QString &AZipName)
{
    return TryFormat(_("Error adding directory to \"%s\""), {AZipName});
}

QString AddingStreamText(const QString &AZipName)
{
    return TryFormat(_("Error adding stream to \"%s\""), {AZipName});
}

// A write failure with the system code behind it (5 unless the device says 112).
int WriteFailureNumber(const std::exception &E)
{
    // The pointer form of dynamic_cast gives null for any other exception, so whatever is not a
    // write error with the disk-full code becomes EntryWrite. The difference matters later:
    // FailEntry does not cut the archive back after EntryDiskFull.
    auto *w = dynamic_cast<const EWriteFileStreamErrorBase *>(&E);
    return w && w->ErrorCode() == int32_t(platform::ERROR_DISK_FULL) ? EntryDiskFull : EntryWrite;
}

} // namespace

// Holds an entry's finished data until CopyIntoSegments distributes it. The choice goes by the
// source's size: exactly ZipMemoryLimit bytes still stay in memory, one more goes to a temporary
// file. The stream must be readable and writable, because the caller fills it, rewinds it and
// reads it again.
std::unique_ptr<QIODevice> ZipWriteParts::OpenGatherStream(qint64 ASize, const QString &ATempDir)
{
    if (ASize > ZipMemoryLimit)
        return OpenTempStream(ATempDir, QStringLiteral("zip"));
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

// ---- TZip ----------------------------------------------------------------------------------

TZip::TZip(const QString &ZipName, const QString &BasicDirectory, const QByteArray &Password, int AKeyMode,
           int ABufSize)
    : FBufferSize(uint32_t(ABufSize < 1 ? DefaultBufferSize : ABufSize)), ZName(ZipName)
{
    try {
        FStream = std::make_unique<TZipStream>(XlPathName(ZipName), fmCreate);
    } catch (const EExtFileStreamError &E) {
        // The same text as a copy or gzip thread gives for a destination it
        // cannot create: the system's text with the code in the kept form.
        throw EZipError(TryFormat(_("Error creating \"%s\""), {ZipName}), 0x101,
                        E.ErrorCode() != 0 ? FileToolErrorText(E.ErrorCode()) : platform::exceptionMessage(E));
    } catch (const std::exception &E) {
        throw EZipError(TryFormat(_("Error creating \"%s\""), {ZipName}), 0x101, platform::exceptionMessage(E));
    }
    // The base that EntryNameOf makes entry names relative to.
    FBaseDir = AddPathDelimiter(BasicDirectory);
    PkExtraCrypt.Tag = AesExtraId;
    // Counts the bytes after tag and size: version 2, vendor 2, mode 1 and method 2 make 7.
    PkExtraCrypt.ESize = 7;
    PkExtraCrypt.Version = 2;
    PkExtraCrypt.Vendor = 0x4541;
    // Only a starting value: InitEncryption replaces it with the key's real mode when there is a
    // password, which is why that call has to come after these assignments.
    PkExtraCrypt.Mode = 1;
    PkExtraCrypt.Method = MethodDeflated;
    fZipTmpDir = GetTempDirectory();
    InitEncryption(Password, AKeyMode);
}

TZip::~TZip() = default;

void TZip::InitEncryption(const QByteArray &Password, int AKeyMode)
{
    // The old key goes first, so an empty password switches encryption off and leaves FEncrypt
    // false.
    FEncryption.reset();
    if (!Password.isEmpty()) {
        FEncryption = std::make_unique<TEncryption>(Password, AKeyMode, FBufferSize);
        PkExtraCrypt.Mode = uint8_t(FEncryption->KeyMode());
        // During construction FOnProgress is still empty; SetOnProgress passes a later handler on.
        // Here it matters when encryption is set up again after a handler was given.
        FEncryption->SetOnProgress(FOnProgress);
    }
    FEncrypt = FEncryption != nullptr;
}

void TZip::SetOnProgress(const TFileProgressEvent &AHandler)
{
    FOnProgress = AHandler;
    if (FEncryption)
        FEncryption->SetOnProgress(AHandler);
}

qint64 TZip::FilePosition() const
{
    // There is no stream after a failed segment change, so the position is then 0 and
    // SetFilePosition does nothing.
    return FStream ? FStream->pos() : 0;
}

void TZip::SetFilePosition(qint64 APosition)
{
    if (FStream)
        FStream->seek(APosition);
}

void TZip::WaitForThread(TFileToolThread &AThread, bool AskTimeout)
{
    // An empty handler is passed unless the caller wants FOnTimeout asked. Even if that wait gives
    // up, the second one holds the caller here, because the thread still uses streams that the
    // caller owns.
    if (!AThread.WaitFor(AskTimeout ? FOnTimeout : TTimeOutEvent()))
        AThread.WaitFor(); // the results are taken only once the thread has ended
}

int TZip::CopySegment(QIODevice &ASource, QIODevice &ADest, qint64 ALength, bool ASpeedLimit, QString &AMessage)
{
    // The thread only borrows both streams and is itself a local object, so this method must not
    // return before the thread has ended.
    TCopyStreamThread thread(ASource, ADest, ALength, true, ASpeedLimit, int(FBufferSize), FPriority);
    thread.SetOnProgress(FOnProgress);
    thread.Start();
    WaitForThread(thread, false);
    AMessage = thread.SysErrorMsg();
    // Only the low byte is the error number that the entry code compares; the error type in the
    // higher bits falls away.
    return thread.ErrorCode() & 0xFF;
}

int TZip::CopyToZip(TZip &AZip, qint64 SLength)
{
    // Either archive may have lost its stream in a failed segment change; that counts as a write
    // error. The message text of the copy is dropped, the caller gets just the number.
    if (!FStream || !AZip.FStream)
        return EntryWrite;
    QString message;
    return CopySegment(*FStream, *AZip.FStream, SLength, false, message);
}


void TZip::DoProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit)
{
    if (FOnProgress)
        FOnProgress(AAction, ACount, ASpeedLimit);
    // Pending events are handled here only if an application object exists. A slot run by this may
    // call Cancel, so a caller that goes on working has to look at FCanceled after this returns.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool TZip::EncryptName(const QByteArray &AName, QByteArray &AFrame)
{
    if (AName.isEmpty() || !FEncryption)
        return false;
    // The upper bound of bounded() is exclusive, so the random values lie from 33 to 96.
    QByteArray plain = EncNamePlaintext(AName, [] { return int(QRandomGenerator::global()->bounded(33, 97)); });
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QByteArray frame;
    QBuffer dest(&frame);
    dest.open(QIODevice::WriteOnly);
    const bool ok = FEncryption->EncryptStream(source, dest, false);
    dest.close();
    // The caller's frame is replaced only on success. On false the entry keeps the name it was
    // planned with.
    if (ok)
        AFrame = frame;
    return ok;
}

// ---- TZipWrite ------------------------------------------------------------------------------

TZipWrite::TZipWrite(const QString &ZipName, const QString &BasicDirectory, qint64 AMaxSize,
                     const QByteArray &Password, int AKeyMode, int ABufSize)
    : TZip(ZipName, BasicDirectory, Password, AKeyMode, ABufSize), fMaxSize(AMaxSize)
{
    // A split archive begins with a 4-byte marker, so the first entry of its first segment starts
    // at offset 4. With a maximum size below 1 the archive is unsplit and starts directly with an
    // entry.
    if (fMaxSize >= 1) {
        QByteArray marker;
        PutU32(marker, SplitMarker);
        try {
            WriteBytes(marker);
        } catch (const std::exception &E) {
            throw EZipError(TryFormat(_("Error creating \"%s\""), {ZipName}), 0x101, platform::exceptionMessage(E));
        }
    }
}

// A maximum size of 0 means an unsplit archive: CheckSegment then always says no and NewSegment
// does nothing.
TZipWrite::TZipWrite(const QString &ZipName, const QString &BasicDirectory, const QByteArray &Password,
                     int AKeyMode, int ABufSize)
    : TZipWrite(ZipName, BasicDirectory, 0, Password, AKeyMode, ABufSize)
{
}

TZipWrite::~TZipWrite() = default;

void TZipWrite::SetTempDir(const QString &AValue)
{
    // A path that is empty or not an existing folder is not reported; the general temporary folder
    // is used instead. FTmpDirSet tells RunEntryThread whether the threads get this folder too.
    FTmpDirSet = !AValue.isEmpty() && QFileInfo(AValue).isDir();
    fZipTmpDir = FTmpDirSet ? AddPathDelimiter(AValue) : GetTempDirectory();
}

bool TZipWrite::CheckSegment(qint64 ASpace) const
{
    if (fMaxSize <= 0 || !FStream)
        return false;
    // Filling a segment exactly is allowed: with a maximum of 1000 and the position at 970, 30
    // bytes fit and 31 do not. Callers ask for the header alone, which keeps a header whole within
    // one segment while file data may run across several.
    return FStream->pos() + ASpace > fMaxSize;
}

// Finishes the current segment and starts the next. The segment being written always bears the
// archive's own name; when full it is closed, renamed to its numbered name, and a new file is
// created under the archive's name. The last segment therefore keeps that name. Any failure after
// the close leaves FStream null, with the system code in FSegmentError.
int TZipWrite::NewSegment()
{
    if (fMaxSize <= 0)
        return 0;
    FSegmentError = 0;
    // The finished segment counts as written only when its close says so.
    if (const uint32_t closed = FStream ? FStream->CloseChecked() : 0) {
        FStream.reset();
        FSegmentError = closed;
        return closed == platform::ERROR_DISK_FULL ? EntryDiskFull : EntryWrite;
    }
    // The file must be closed before it is renamed below.
    FStream.reset();
    platform::VolumeInfo volume;
    if (FOnFullDisk && platform::volumeOfPath(QFileInfo(ZName).absoluteFilePath(), volume) &&
        !platform::isNetworkFileSystem(volume.fsType)) {
        // The free space is looked at only when there is a handler to ask and the volume is not a
        // network one.
        const qint64 free = QStorageInfo(QFileInfo(ZName).absolutePath()).bytesAvailable();
        // A negative value means the space is unknown and asks nothing. Otherwise the handler is
        // asked when a full segment would not leave any space over: a maximum of 100 MB with 80 MB
        // free asks, with 120 MB free it does not. True from the handler gives up with a disk-full
        // error, false goes on.
        if (free >= 0 && fMaxSize >= free && FOnFullDisk()) {
            FSegmentError = platform::ERROR_DISK_FULL;
            return EntryDiskFull;
        }
    }
    // FCurSeg still is the number of the segment just closed; it is raised only at the end.
    const QString next = ::SegmentName(ZName, FCurSeg);
    // A file left under the segment's name would stand in the way of the rename.
    uint32_t code = XlDeleteFileIfExists(next, false);
    if (code == 0)
        code = XlMoveFile(XlPathName(ZName), next);
    if (code != 0) {
        FSegmentError = code;
        return ErrSegment;
    }
    try {
        FStream = std::make_unique<TZipStream>(XlPathName(ZName), fmCreate);
        // The new stream may be allocated at the address of the freed one. Without this reset,
        // AddFileEntry's pointer comparison could take it for the old stream and keep the identity
        // of the renamed file.
        FArchiveOf = nullptr;
    } catch (const EExtFileStreamError &E) {
        FSegmentError = E.ErrorCode();
        return ErrSegment;
    } catch (const std::exception &) {
        FSegmentError = platform::ERROR_WRITE_FAULT;
        return ErrSegment;
    }
    // Counted only once the new file is open, so an entry's recorded segment differs from FCurSeg
    // exactly when a change was completed since.
    ++FCurSeg;
    FNumSeg = FCurSeg;
    return 0;
}

void TZipWrite::CutBack(int64_t AOffset)
{
    // Reached without a stream when an entry fails because its segment change failed; there is
    // then nothing to cut.
    if (!FStream)
        return;
    FStream->SetSize(AOffset);
    // The next entry takes its offset from the stream's position, so the position has to follow
    // the new end.
    FStream->seek(AOffset);
}

void TZipWrite::RequireStream(const QString &AText) const
{
    if (!FStream)
        throw EZipError(AText, 0x105, FileToolErrorText(platform::ERROR_INVALID_HANDLE));
}

void TZipWrite::WriteBytes(const QByteArray &AData)
{
    const qint64 written = FStream->Write(AData.constData(), AData.size());
    // A short write without an exception is treated as a full disk.
    if (written != AData.size())
        throw ExtFileTools::EWriteFileStreamError(int32_t(platform::ERROR_DISK_FULL));
}

void TZipWrite::PatchLocalHeader(int64_t AOffset, int ANameLength, bool AZip64, bool AWriteCrc, uint32_t ACrc,
                                 int64_t ACSize, int64_t AUSize)
{
    // Positioned writes into the header: the stream stays at its end. An
    // AE-2 entry's CRC field keeps the 0 it was written with.
    ForEachHeaderPatch(ANameLength, AZip64, AWriteCrc, ACrc, ACSize, AUSize,
                       [this, AOffset](const QByteArray &AData, int APosition) {
                           // A code of 0 is success; any other becomes the exception that
                           // WriteFailureNumber evaluates.
                           if (const uint32_t code = platform::writeAt(FStream->Handle(), AData.constData(),
                                                                       AData.size(), AOffset + APosition))
                               throw ExtFileTools::EWriteFileStreamError(int32_t(code));
                       });
}

// Works out which bytes of a finished local header change once CRC and sizes are known, and hands
// each piece with its position to APatch. PatchLocalHeader writes the pieces into the file,
// AddFileHeld into a header still in memory, so both ways use the same layout.
void TZipWrite::ForEachHeaderPatch(int ANameLength, bool AZip64, bool AWriteCrc, uint32_t ACrc, int64_t ACSize,
                                   int64_t AUSize, const std::function<void(const QByteArray &, int)> &APatch)
{
    QByteArray fields;
    PutU32(fields, AWriteCrc ? ACrc : 0);
    // Without zip64 a single 12-byte piece is enough: CRC, compressed size, uncompressed size, 4
    // bytes each.
    if (!AZip64) {
        // CRC and sizes lie side by side: one piece.
        PutU32(fields, uint32_t(ACSize));
        PutU32(fields, uint32_t(AUSize));
        APatch(fields, LocalCrcOffset);
        return;
    }
    // With zip64 just the 4 CRC bytes change here; the 32-bit size fields beside them keep what
    // the header was built with.
    APatch(fields, LocalCrcOffset);
    QByteArray sizes;
    // The zip64 field has the uncompressed size first, the reverse of the 32-bit fields. It lies
    // behind the name, so its position depends on the name's length.
    PutU64(sizes, uint64_t(AUSize));
    PutU64(sizes, uint64_t(ACSize));
    APatch(sizes, LocalZip64SizesOffset(ANameLength));
}

// Runs one entry's thread to its end and leaves its outcome in the FThread fields, which hold
// until the next call. A given ASource is handed over to the thread; otherwise ASourceName is
// read. ADest stays the caller's, and null means that the source is only measured.
int TZipWrite::RunEntryThread(const QString &ASourceName, std::unique_ptr<QIODevice> ASource, QIODevice *ADest,
                              bool ACompress, bool ASpeedLimit, bool AEncrypt)
{
    // Cleared before the cancel check, so an entry refused there does not show the previous
    // entry's results.
    FThreadMsg.clear();
    FThreadUTotal = 0;
    FThreadCTotal = 0;
    FThreadCrc = 0;
    // A cancelled writer fails every further entry: its data is not read.
    if (FCanceled)
        return errUserBreak;
    const int bufSize = int(FBufferSize);
    TEncryption *encryption = AEncrypt ? FEncryption.get() : nullptr;
    std::unique_ptr<TZipWriteThread> thread;
    if (ASource)
        thread = std::make_unique<TZipWriteThread>(std::move(ASource), encryption, ADest, ACompress, true,
                                                   ASpeedLimit, bufSize, FPriority, FOnProgress);
    else
        thread = std::make_unique<TZipWriteThread>(ASourceName, encryption, ADest, ACompress, true,
                                                   ASpeedLimit, bufSize, FPriority, FOnProgress);
    // A folder of the caller's was checked once, when it was set.
    if (FTmpDirSet)
        thread->SetTempDir(fZipTmpDir);
    // The thread was created suspended; folder and level have to be set before Start.
    thread->SetCompressionLevel(FCompLevel);
    // From here on Suspend, Resume and Cancel can reach the thread, for instance from a progress
    // or timeout handler.
    ZipThread = thread.get();
    thread->Start();
    WaitForThread(*thread, true);
    // A cancel outranks whatever the thread itself reports, even success.
    const int result = FCanceled ? errUserBreak : (thread->ErrorCode() & 0xFF);
    FThreadMsg = thread->SysErrorMsg();
    FThreadUTotal = thread->GetUTotal();
    FThreadCTotal = thread->GetCTotal();
    FThreadCrc = thread->Crc();
    // Cleared before the thread is destroyed, so Suspend, Resume and Cancel do not meet a dangling
    // pointer.
    ZipThread = nullptr;
    thread.reset();
    return result;
}

QString TZipWrite::EntryNameOf(const QString &APath) const
{
    // With the base /data/, the path /data/a/b.txt becomes a/b.txt. A path outside the base gets a
    // name that climbs with "../".
    return QDir(FBaseDir).relativeFilePath(APath);
}

bool TZipWrite::ReadFindData(const QString &SourceName, TWin32FindData &FileData)
{
    // The common case first: one look at the file gives all.
    if (XlFindFile(SourceName, FileData))
        return true;
    // Taken at once, before the translation and the existence check below can replace the last
    // system error.
    const QString systemText = FileToolErrorText(platform::lastWinError());
    const QString text = AddingFileText(ZName);
    FErrorFlag = false;
    if (!QFileInfo::exists(XlPathName(SourceName)))
        throw EZipError(text, 0x10E, FileToolErrorText(platform::ERROR_FILE_NOT_FOUND));
    // The file exists but cannot be looked at, so the system's own reason is reported. The method
    // either returns true or throws, which is why its callers ignore the result.
    throw EZipError(text, 0x104, systemText);
}

void TZipWrite::AddFile(const QString &SourceName, bool ACompress)
{
    TWin32FindData data;
    ReadFindData(SourceName, data);
    AddFileEntry(SourceName, EntryNameOf(SourceName), data, nullptr, ACompress, true);
}

void TZipWrite::AddFile(const QString &SourceName, int &ARatio, bool ACompress)
{
    TWin32FindData data;
    ReadFindData(SourceName, data);
    AddFileEntry(SourceName, EntryNameOf(SourceName), data, &ARatio, ACompress, true);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, bool ACompress)
{
    TWin32FindData data;
    ReadFindData(SourceName, data);
    AddFileEntry(SourceName, FileName, data, nullptr, ACompress, true);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, int &ARatio, bool ACompress)
{
    TWin32FindData data;
    ReadFindData(SourceName, data);
    AddFileEntry(SourceName, FileName, data, &ARatio, ACompress, true);
}

void TZipWrite::AddFile(const QString &SourceName, const TWin32FindData &FileData, bool ACompress)
{
    // The caller's find data must still fit the file: if its size differs from what the thread
    // reads, FinishFileData fails the entry.
    AddFileEntry(SourceName, EntryNameOf(SourceName), FileData, nullptr, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, const TWin32FindData &FileData,
                        int &ARatio, bool ACompress)
{
    AddFileEntry(SourceName, FileName, FileData, &ARatio, ACompress);
}

void TZipWrite::AddFileFrom(const QString &SourceName, const QString &FilePath, const TWin32FindData &FileData,
                            int &ARatio, bool ACompress)
{
    // The data is read from SourceName while the entry is named after FilePath, so a copy
    // elsewhere can be stored under the original's name.
    AddFileEntry(SourceName, EntryNameOf(FilePath), FileData, &ARatio, ACompress);
}

void TZipWrite::AddFileEntry(const QString &SourceName, const QString &FileName, const TWin32FindData &FileData,
                             int *ARatio, bool ACompress, bool AFreshData)
{
    // The message is made only for a failure: thousands of small entries
    // should not each format and translate it.
    if (!FStream)
        RequireStream(AddingFileText(ZName));
    // The archive's identity is read once per stream, not for each entry; NewSegment clears
    // FArchiveOf to have it read again.
    if (FArchiveOf != FStream.get()) {
        FArchiveId = platform::fileIdentity(FStream->Handle());
        FArchiveOf = FStream.get();
    }
    if (FArchiveId.Valid && platform::fileIdentity(XlPathName(SourceName)) == FArchiveId) {
        // Reading the archive into itself would go on as long as it grows.
        FErrorFlag = false;
        throw EZipError(AddingFileText(ZName), uint32_t(errOpenSource),
                        FileToolErrorText(platform::ERROR_SHARING_VIOLATION));
    }

    TFileEntryWork w;
    w.Source = SourceName;
    // The header is planned for this size, before anything is read.
    w.Size = FindDataSize(FileData);
    const uint32_t dosTime = uint32_t(FileTimeToDosTime(FileData.ftLastWriteTime));
    bool utf8 = false;
    const QByteArray realName = EncodeEntryName(FileName, utf8);
    TEntryRecord rec = PlanFileEntry(realName, utf8, w.Size, FEncrypt || ACompress, KeyMode(), dosTime);
    QByteArray frame;
    // The number passed along is the new entry's place counted from 1: with three entries listed
    // it is 4. The name is encrypted before the entry's thread starts, so the two do not use
    // FEncryption at the same time.
    if (FEncNames && EncryptName(realName, frame))
        ApplyEncryptedName(rec, int(FileList.size()) + 1, frame);
    // In an AES entry the record's own method marks the encryption and the real one stands in the
    // AES data, so both places are asked.
    w.Deflate = rec.Method == MethodDeflated || (rec.Aes && rec.Aes->Method == MethodDeflated);
    w.WriteCrc = !(FEncrypt && rec.Aes && rec.Aes->Version == 2);
    w.NameLength = rec.Name.size();
    w.LocalZip64 = rec.LocalZip64;
    // CRC and compressed size are not known yet; they are filled in after the data has been
    // produced.
    const QByteArray header = BuildLocalHeader(rec);

    int err = 0;
    bool headerWritten = false;
    w.Segment = FCurSeg;
    // Only the header has to fit here. Data that does not fit is divided by CopyIntoSegments.
    if (CheckSegment(header.size())) {
        err = NewSegment();
        if (err != 0)
            w.Message = FileToolErrorText(FSegmentError);
    }
    // A split archive never takes this way. In an unsplit one 1048576 bytes are still held in
    // memory, 1048577 are written in place.
    const bool held = fMaxSize <= 0 && w.Size <= HeldEntryLimit;
    if (err == 0) {
        // Read after a possible segment change, because offsets count from the start of the
        // segment.
        w.Offset = FStream->pos();
        w.Segment = FCurSeg;
        headerWritten = true; // also after a failed write: a part may be there
        if (held) {
            err = AddFileHeld(w, header);
        } else {
            try {
                WriteBytes(header);
            } catch (const std::exception &E) {
                err = WriteFailureNumber(E);
                w.Message = platform::exceptionMessage(E);
            }
        }
    }
    if (err == 0 && !held)
        err = fMaxSize <= 0 ? AddFileInPlace(w) : AddFileSplit(w);
    // This throws, so everything below runs for a complete entry only. Cutting back is allowed
    // only while the segment with the header is still the open one; in a later segment the offset
    // would mean something else.
    if (err != 0)
        FailEntry(AddingFileText(ZName), err, w.Message, headerWritten && w.Segment == FCurSeg, w.Offset);

    if (ARatio)
        *ARatio = CompressionRatio(FThreadCTotal, w.Size, FEncrypt || ACompress);
    // Find data read for this entry are the file's present attributes;
    // a caller's may be older.
    int attr = AFreshData ? -1 : XlFileGetAttr(SourceName);
    // Negative both for fresh find data and for a file whose attributes could not be read.
    if (attr < 0)
        attr = int(FileData.dwFileAttributes);
    if (FResetArchive)
        attr &= ~int(ArchiveAttr);
    // Listed last, so a failed entry does not get into the list.
    FileList.push_back({FileName,
                        std::make_unique<TPkHeader>(rec.Name, rec.EncName, dosTime, FThreadCrc, uint16_t(attr),
                                                    rec.Version, rec.Flags, rec.Method,
                                                    rec.Aes ? rec.Aes->Version : 0, rec.Aes ? rec.Aes->Mode : 0,
                                                    rec.Aes ? rec.Aes->Method : 0, uint16_t(w.Segment), w.Offset,
                                                    FThreadCTotal, w.Size)});
}

int TZipWrite::FinishFileData(TFileEntryWork &AWork, int AErr)
{
    if (AErr != 0) {
        AWork.Message = FThreadMsg;
        return AErr;
    }
    // A file that changes its size while it is added would get a header
    // that contradicts its data.
    if (FThreadUTotal != AWork.Size) {
        // If 1000 bytes were planned and 1024 read, the entry fails as a read error and the
        // archive itself is not blamed.
        AWork.Message = TryFormat(_("The file \"%s\" changed while it was added."), {AWork.Source});
        return EntryRead;
    }
    return 0;
}

int TZipWrite::PatchFileEntry(TFileEntryWork &AWork)
{
    try {
        // Relies on the FThread results of this very entry, so no other entry thread may run in
        // between.
        PatchLocalHeader(AWork.Offset, AWork.NameLength, AWork.LocalZip64, AWork.WriteCrc, FThreadCrc,
                         FThreadCTotal, AWork.Size);
    } catch (const std::exception &E) {
        AWork.Message = platform::exceptionMessage(E);
        return WriteFailureNumber(E);
    }
    return 0;
}

int TZipWrite::AddFileInPlace(TFileEntryWork &AWork)
{
    // The header is already written, so the thread's data follows it directly in the archive.
    int err = RunEntryThread(AWork.Source, nullptr, FStream.get(), AWork.Deflate || FEncrypt, !FIsTemp);
    err = FinishFileData(AWork, err);
    return err != 0 ? err : PatchFileEntry(AWork);
}

int TZipWrite::AddFileHeld(TFileEntryWork &AWork, const QByteArray &AHeader)
{
    // Until the data is complete nothing goes into the archive, so a source that cannot be read
    // leaves no partial entry there.
    QBuffer data;
    data.open(QIODevice::ReadWrite);
    const int err = FinishFileData(
        AWork, RunEntryThread(AWork.Source, nullptr, &data, AWork.Deflate || FEncrypt, !FIsTemp));
    if (err != 0)
        return err;
    // The same bytes as a header written first and patched afterwards.
    QByteArray entry = AHeader;
    ForEachHeaderPatch(AWork.NameLength, AWork.LocalZip64, AWork.WriteCrc, FThreadCrc, FThreadCTotal, AWork.Size,
                       [&entry](const QByteArray &AData, int APosition) {
                           // Each piece replaces as many bytes as it has, so the header keeps its
                           // length and later positions stay right.
                           entry.replace(APosition, AData.size(), AData);
                       });
    entry.append(data.data());
    try {
        WriteBytes(entry);
    } catch (const std::exception &E) {
        AWork.Message = platform::exceptionMessage(E);
        return WriteFailureNumber(E);
    }
    return 0;
}

int TZipWrite::AddFileSplit(TFileEntryWork &AWork)
{
    // The data is produced apart first (a stored file is only measured and
    // then read again), then copied into the segments in pieces.
    std::unique_ptr<QIODevice> data;
    int err = 0;
    if (!AWork.Deflate && !FEncrypt) {
        // Without a destination the thread delivers only CRC and size, and both totals are the
        // file's size. That is enough for the header; the bytes come from the file opened below.
        err = FinishFileData(AWork, RunEntryThread(AWork.Source, nullptr, nullptr, false, false));
        if (err == 0) {
            try {
                data = std::make_unique<TExtFileStream>(XlPathName(AWork.Source), fmOpenRead | fmShareDenyNone);
            } catch (const std::exception &E) {
                AWork.Message = platform::exceptionMessage(E);
                err = EntryOpenSource;
            }
        }
    } else {
        try {
            data = OpenGatherStream(AWork.Size, fZipTmpDir);
        } catch (const std::exception &E) {
            AWork.Message = platform::exceptionMessage(E);
            return EntryCreateTemp;
        }
        err = FinishFileData(AWork, RunEntryThread(AWork.Source, nullptr, data.get(), true, false));
        // The thread leaves the stream at the end of its output; the copy has to start at the
        // beginning.
        if (err == 0)
            data->seek(0);
    }
    // The header must be patched before the copying: the first segment change closes and renames
    // the file that holds it, and FStream then stands for another one.
    if (err == 0)
        err = PatchFileEntry(AWork);
    if (err == 0)
        err = CopyIntoSegments(*data, FThreadCTotal, AWork.Message);
    return err;
}

int TZipWrite::CopyIntoSegments(QIODevice &AData, qint64 ADataSize, QString &AMessage)
{
    // Never negative, also when the position already lies beyond the maximum.
    const qint64 room = qMax<qint64>(0, fMaxSize - FStream->pos());
    // Nothing more is copied once Cancel was called (also from a progress
    // handler announcing the next piece).
    auto copyPiece = [&](TFileAction AAction, qint64 ALength, bool ASpeedLimit) {
        // A negative count announces a piece of that length before it is copied.
        DoProgress(AAction, -ALength, false);
        if (FCanceled)
            return int(errUserBreak);
        // FStream is looked up anew for every piece, since nextSegment replaces the stream.
        return CopySegment(AData, *FStream, ALength, ASpeedLimit, AMessage);
    };
    auto nextSegment = [&]() {
        const int result = NewSegment();
        if (result != 0)
            AMessage = FileToolErrorText(FSegmentError);
        return result;
    };
    int err = 0;
    // With a maximum of 1000, the position at 400 and 2500 bytes of data, room is 600 and rest
    // 1900. The pieces are 600, 1000 and 900, with a segment change after the first and the
    // second.
    if (ADataSize > room) {
        err = copyPiece(acZipCopy, room, !FIsTemp);
        if (err == 0)
            err = nextSegment();
        qint64 rest = ADataSize - room;
        // A rest of exactly fMaxSize is left to the final copy, so no empty segment is opened
        // behind it.
        while (err == 0 && rest > fMaxSize) {
            err = copyPiece(acSegmentCopy, fMaxSize, !FIsTemp);
            if (err == 0)
                err = nextSegment();
            rest -= fMaxSize;
        }
        if (err == 0)
            err = copyPiece(acSegmentCopy, rest, !FIsTemp);
    } else {
        err = copyPiece(acZipCopy, ADataSize, false);
    }
    // A cancel during the last piece must fail the entry too; otherwise it would be listed as
    // complete.
    if (err == 0 && FCanceled)
        err = errUserBreak;
    return err;
}

void TZipWrite::FailEntry(const QString &AText, int AErr, const QString &AMessage, bool ACutBack, int64_t AOffset)
{
    // The failed entry leaves the segment it began in, unless that segment
    // was closed meanwhile (a failed or completed segment change) or the
    // disk is full (cutting back could fail as well).
    if (ACutBack && AErr != EntryDiskFull)
        CutBack(AOffset);
    // Tells failures in writing the archive from those of a source, such as an unreadable file,
    // after which the flag is false.
    FErrorFlag = AErr == EntryWrite || AErr == EntryDiskFull;
    // The entry's number goes on top of 0x100, so EntryWrite, 5, is reported as 0x105, the code
    // RequireStream uses.
    throw EZipError(AText, 0x100 + uint32_t(AErr), AMessage);
}

void TZipWrite::AddDir(const QString &DirName)
{
    if (!XlDirectoryExists(DirName))
        return;
    QString rel = EntryNameOf(DirName);
    // The base folder itself has no name inside the archive and gets no entry.
    if (rel.isEmpty() || rel == QLatin1String("."))
        return;
    const QString text = AddingDirText(ZName);
    RequireStream(text);
    // The trailing slash marks a folder entry in a zip archive.
    if (!rel.endsWith(QLatin1Char('/')))
        rel += QLatin1Char('/');

    bool utf8 = false;
    const QByteArray realName = EncodeEntryName(rel, utf8);
    const int dosTime = GetDirDate(XlPathName(DirName));
    TEntryRecord rec = PlanDirEntry(realName, utf8, KeyMode(), FEncNames, uint32_t(dosTime));
    QByteArray frame;
    if (FEncNames && EncryptName(realName, frame))
        ApplyEncryptedName(rec, int(FileList.size()) + 1, frame);
    const QByteArray header = BuildLocalHeader(rec);

    int err = 0;
    QString message;
    if (CheckSegment(header.size())) {
        err = NewSegment();
        if (err != 0)
            message = FileToolErrorText(FSegmentError);
    }
    int64_t offset = 0;
    // Nothing of this entry is written yet, so there is nothing to cut back, and the offset of 0
    // is not a real position.
    if (err != 0)
        FailEntry(text, err, message, false, offset);
    offset = FStream->pos();
    try {
        WriteBytes(header);
    } catch (const std::exception &E) {
        FailEntry(text, WriteFailureNumber(E), platform::exceptionMessage(E), true, offset);
    }
    int attr = XlFileGetAttr(DirName);
    if (attr < 0)
        attr = int(DirectoryAttr);
    if (FResetArchive)
        attr &= ~int(ArchiveAttr);
    // A folder is listed under the path it was given by, which RemLastDir returns, while files are
    // listed under their entry name. CRC and both sizes are 0, as no data follows the header.
    FileList.push_back({DirName,
                        std::make_unique<TPkHeader>(rec.Name, rec.EncName, uint32_t(dosTime), 0, uint16_t(attr),
                                                    rec.Version, rec.Flags, rec.Method,
                                                    rec.Aes ? rec.Aes->Version : 0, rec.Aes ? rec.Aes->Mode : 0,
                                                    rec.Aes ? rec.Aes->Method : 0, uint16_t(FCurSeg), offset, 0, 0,
                                                    true)});
}

QString TZipWrite::RemLastDir()
{
    // Only a folder at the very end can be taken back; with any other last entry, or none, the
    // result is an empty string.
    if (FileList.empty() || !FileList.back().Header->IsDir)
        return QString();
    const TZipDirEntry &last = FileList.back();
    // A folder that a written directory lists cannot go: cutting back to it
    // would take that directory and the end records with it.
    if (FDirWritten && (last.Header->Segment < FDirSegment
                        || (last.Header->Segment == FDirSegment && last.Header->Offset < FDirOffset)))
        throw EZipError(TryFormat(_("Error removing directory entry: \"%s\""), {last.Name}), 0x105,
                        _("The archive's directory is written and lists this entry."));
    // A folder entry in a segment that was closed since stays there, unlisted.
    if (last.Header->Segment == FCurSeg)
        CutBack(last.Header->Offset);
    // Copied first, because last refers into FileList and is gone after pop_back.
    const QString name = last.Name;
    FileList.pop_back();
    return name;
}

void TZipWrite::AddStream(std::unique_ptr<QIODevice> ASource, const QString &AName, bool ACompress)
{
    const QString text = AddingStreamText(ZName);
    RequireStream(text);
    // Counts from the source's present position, not its start; a source at its end is planned as
    // an empty entry.
    const qint64 size = ASource ? ASource->size() - ASource->pos() : 0;
    const uint32_t dosTime = uint32_t(FileTimeToDosTime(CurrentFileTime()));
    TEntryRecord rec = PlanStreamEntry(EncodeStreamName(AName), size <= 0, ACompress, dosTime);
    const QByteArray header = BuildLocalHeader(rec);
    // No segment change happens for a stream entry: header and data go into the current segment,
    // so FCurSeg still fits when the entry is listed.
    const int64_t offset = FStream->pos();
    int err = 0;
    QString message;
    try {
        WriteBytes(header);
    } catch (const std::exception &E) {
        err = WriteFailureNumber(E);
        message = platform::exceptionMessage(E);
    }
    if (err == 0) {
        // A stream entry's header says stored or deflated, also in an
        // encrypted archive: its data must not go into an AES frame.
        err = RunEntryThread(QString(), std::move(ASource), FStream.get(), rec.Method == MethodDeflated,
                             !FIsTemp, false);
        if (err != 0)
            message = FThreadMsg;
    }
    if (err == 0) {
        try {
            // The name length is used for the zip64 position only, so 0 will do here. Both sizes
            // come from the thread, not from the size asked at the start.
            PatchLocalHeader(offset, 0, false, true, FThreadCrc, FThreadCTotal, FThreadUTotal);
        } catch (const std::exception &E) {
            err = WriteFailureNumber(E);
            message = platform::exceptionMessage(E);
        }
    }
    if (err != 0) {
        // Also after a full disk: a stream entry leaves nothing behind.
        CutBack(offset);
        // The cut was already made above, so FailEntry is told not to repeat it.
        FailEntry(text, err, message, false, offset);
    }
    FileList.push_back({AName, std::make_unique<TPkHeader>(rec.Name, QByteArray(), dosTime, FThreadCrc, 0,
                                                           rec.Version, rec.Flags, rec.Method, 0, 0, 0,
                                                           uint16_t(FCurSeg), offset, FThreadCTotal,
                                                           FThreadUTotal)});
}

void TZipWrite::AddFiles(const QString &Directory, const QString &Filter, const QString &SubDir, int &Count,
                         QStringList *ErrList)
{
    int start = 0;
    // Takes the masks one by one: for "*.txt;*.log" the first round ends at 5 and the next starts
    // at 6.
    while (start < Filter.size()) {
        int end = Filter.indexOf(QLatin1Char(';'), start);
        if (end < 0)
            end = Filter.size();
        const QString mask = Filter.mid(start, end - start);
        // An empty mask ends the whole list: of "*.a;;*.b" only the first mask is used.
        if (mask.isEmpty())
            break;
        start = end + 1;
        QDir dir(Directory);
        // Files of this folder only, including hidden and system ones, sorted by name. Each mask
        // is searched separately, so a file that fits two masks is added twice.
        const QStringList names =
            dir.entryList(QStringList{mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : names) {
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            try {
                AddFile(AddPathDelimiter(Directory) + name,
                        SubDir.isEmpty() ? name : AddPathDelimiter(SubDir) + name, true);
                // Reached only when AddFile did not throw, so Count grows by the files really
                // added.
                ++Count;
            } catch (const EZipError &E) {
                // One failed file does not stop the others; its message is kept if the caller gave
                // a list. Exceptions of other types leave the method.
                if (ErrList)
                    ErrList->append(E.message());
            }
        }
    }
}

// ---- Pausing ------------------------------------------------------------------------------

void TZipWrite::Suspend()
{
    // Between entries there is no thread, and the call has no effect on the next entry.
    if (ZipThread && !ZipThread->Done())
        ZipThread->SetPaused(true);
}

void TZipWrite::Resume()
{
    if (ZipThread && !ZipThread->Done())
        ZipThread->SetPaused(false);
}

void TZipWrite::Cancel()
{
    if (ZipThread) {
        // The pause is lifted first, so that a paused thread can run on to its end, which
        // RunEntryThread is waiting for.
        ZipThread->SetPaused(false);
        if (!ZipThread->Done())
            ZipThread->CancelThread();
    }
    // Set even when no thread runs. RunEntryThread then refuses further entries before their data
    // is read, and CopyIntoSegments stops before its next piece.
    FCanceled = true;
}
