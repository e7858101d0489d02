#include "filetools/ZipWrite.h"

#include "filetools/XlFileUtils.h"
#include "filetools/ZipThreads.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "platform/ErrorCodes.h"
#include "platform/Volumes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <cmath>

#include <sys/stat.h>

using namespace ZipFormat;

namespace {

constexpr int DefaultBufferSize = 0x80000;
constexpr uint32_t ArchiveAttr = 0x20;
constexpr uint32_t DirectoryAttr = 0x10;
constexpr int ErrSegment = 31;      // a new segment cannot be started
constexpr int ErrSegmentOpen = 36;  // a segment needed for the check cannot be opened

QString ExceptionText(const std::exception &E)
{
    if (auto *pe = dynamic_cast<const platform::Exception *>(&E))
        return pe->message();
    return QString::fromLocal8Bit(E.what());
}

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
    if (auto *w = dynamic_cast<const ExtFileTools::EWriteFileStreamError *>(&E))
        return w->ErrorCode() == int32_t(platform::ERROR_DISK_FULL) ? 7 : 5;
    if (auto *w = dynamic_cast<const ZLibEx::EWriteFileStreamError *>(&E))
        return w->ErrorCode() == int32_t(platform::ERROR_DISK_FULL) ? 7 : 5;
    return 5;
}

// True when AName is the file behind the archive's open segment (the same
// device and inode under whatever name). Reading the archive into itself
// would go on as long as it grows, so it is refused as a file in use (32).
bool IsOpenArchive(const TZipStream *AStream, const QString &AName)
{
    struct stat opened, named;
    if (!AStream || AStream->Handle() < 0 || ::fstat(AStream->Handle(), &opened) != 0
        || ::stat(QFile::encodeName(AName).constData(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A temporary target for produced entry data: memory for small sources,
// else a unique temporary file.
std::unique_ptr<QIODevice> OpenGatherStream(qint64 ASize, const QString &ATempDir)
{
    if (ASize > ZipMemoryLimit)
        return OpenTempStream(ATempDir, QStringLiteral("zip"));
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

} // namespace

QString SegmentName(const QString &AName, int AIndex)
{
    return XlPathName(ZipFormat::SegmentName(AName, AIndex));
}

// ---- TPkHeader ------------------------------------------------------------------------

TPkHeader::TPkHeader(const QByteArray &AName, const QByteArray &AEBuffer, uint32_t ATimeStamp, uint32_t ACrc,
                     uint16_t AAttr, uint16_t AVersion, uint16_t AFlags, uint16_t AMethod, uint16_t AEncVers,
                     uint16_t AEncMode, uint16_t AEncMeth, uint16_t ASegment, int64_t AOffset, int64_t ACSize,
                     int64_t AUSize, bool AIsDir)
    : FName(AName), EBuffer(AEBuffer), TimeStamp(ATimeStamp), CRC(ACrc), PkVersion(AVersion), GpFlag(AFlags),
      Attr(AAttr), CompMethod(AMethod), Segment(ASegment), EncMode(AEncMode), EncVers(AEncVers),
      EncMeth(AEncMeth), Offset(AOffset), CSize(ACSize), USize(AUSize), IsDir(AIsDir)
{
    // Readers take 0xFFFFFFFF in a 32-bit field as the zip64 marker, so
    // that value itself needs the zip64 field as well.
    Zip64 = NeedsZip64Value(uint64_t(AOffset)) || NeedsZip64Value(uint64_t(ACSize)) ||
            NeedsZip64Value(uint64_t(AUSize));
}

std::unique_ptr<TPkHeader> TPkHeader::Assign(int64_t AOffset) const
{
    return std::make_unique<TPkHeader>(FName, EBuffer, TimeStamp, CRC, Attr, PkVersion, GpFlag, CompMethod,
                                       EncVers, EncMode, EncMeth, Segment, AOffset, CSize, USize, IsDir);
}

TEntryRecord TPkHeader::Record(uint8_t AKeyMode) const
{
    TEntryRecord e;
    e.Name = FName;
    e.Version = PkVersion;
    e.Flags = GpFlag;
    e.Method = CompMethod;
    e.DosTime = TimeStamp;
    e.Crc = CRC;
    e.CSize = uint64_t(CSize);
    e.USize = uint64_t(USize);
    e.Attr = Attr;
    e.Segment = Segment;
    e.Offset = uint64_t(Offset);
    if (EncMode != 0) {
        TPKExtraEncField aes;
        aes.Version = EncVers;
        aes.Mode = AKeyMode;
        aes.Method = EncMeth;
        e.Aes = aes;
    }
    e.EncName = EBuffer;
    return e;
}

// ---- Pure builders ----------------------------------------------------------------------

TEntryRecord PlanFileEntry(const QByteArray &AName, bool AUtf8, int64_t ASize, bool ACompress, int AKeyMode,
                           uint32_t ADosTime)
{
    TEntryRecord e;
    e.Name = AName;
    e.DosTime = ADosTime;
    e.LocalZip64 = NeedsLocalZip64(ASize);
    const uint16_t utf8 = AUtf8 ? FlagUtf8 : 0;
    if (AKeyMode != 0) {
        e.Version = VersionAes;
        e.Flags = FlagEncrypted | utf8;
        e.Method = MethodAes;
        TPKExtraEncField aes;
        aes.Version = IsAe2(ASize) ? 2 : 1;
        aes.Mode = uint8_t(AKeyMode);
        aes.Method = ASize > 0 ? MethodDeflated : MethodStored;
        e.Aes = aes;
    } else {
        e.Version = e.LocalZip64 ? VersionZip64 : VersionDefault;
        const bool deflate = ASize > 0 && ACompress;
        e.Method = deflate ? MethodDeflated : MethodStored;
        e.Flags = (deflate ? FlagDeflateNormal : 0) | utf8;
    }
    return e;
}

TEntryRecord PlanDirEntry(const QByteArray &AName, bool AUtf8, int AKeyMode, bool AEncNames, uint32_t ADosTime)
{
    TEntryRecord e;
    e.Name = AName;
    e.DosTime = ADosTime;
    e.Version = AKeyMode != 0 ? VersionAes : VersionDefault;
    e.Method = MethodStored;
    e.Flags = AUtf8 ? FlagUtf8 : 0;
    if (AKeyMode != 0 && AEncNames) {
        TPKExtraEncField aes;
        aes.Version = 2;
        aes.Mode = uint8_t(AKeyMode);
        aes.Method = MethodStored;
        e.Aes = aes;
    }
    return e;
}

TEntryRecord PlanStreamEntry(const QByteArray &AName, bool AEmpty, bool ACompress, uint32_t ADosTime)
{
    TEntryRecord e;
    e.Name = AName;
    e.DosTime = ADosTime;
    e.Version = VersionDefault;
    const bool deflate = !AEmpty && ACompress;
    e.Method = deflate ? MethodDeflated : MethodStored;
    e.Flags = deflate ? FlagDeflateNormal : 0;
    return e;
}

void ApplyEncryptedName(TEntryRecord &AEntry, int AEntryNumber, const QByteArray &AFrame)
{
    AEntry.Name = EncNameNumber(AEntryNumber);
    AEntry.Flags |= FlagEncryptedName;
    AEntry.EncName = AFrame;
}

int CompressionRatio(int64_t ACSize, int64_t ASize, bool ACompress)
{
    if (!ACompress || ASize <= 0)
        return -1;
    const double ratio = std::nearbyint(double(ACSize) * 1000.0 / double(ASize)); // halves to even
    return ratio >= 1000.0 ? -1 : int(ratio);
}

QByteArray BuildCentralDirectory(const TZipDirectory &AEntries, uint8_t AKeyMode)
{
    QByteArray out;
    for (const TZipDirEntry &entry : AEntries)
        out += BuildCentralHeader(entry.Header->Record(AKeyMode));
    return out;
}

// ---- TZip ----------------------------------------------------------------------------------

TZip::TZip(const QString &ZipName, const QString &BasicDirectory, const QByteArray &Password, int AKeyMode,
           int ABufSize)
    : FBufferSize(uint32_t(ABufSize < 1 ? DefaultBufferSize : ABufSize)), ZName(ZipName)
{
    try {
        FStream = std::make_unique<TZipStream>(XlPathName(ZipName), fmCreate);
    } catch (const std::exception &E) {
        throw EZipError(TryFormat(_("Error creating \"%s\""), {ZipName}), 0x101, ExceptionText(E));
    }
    FBaseDir = AddPathDelimiter(BasicDirectory);
    PkExtraCrypt.Tag = AesExtraId;
    PkExtraCrypt.ESize = 7;
    PkExtraCrypt.Version = 2;
    PkExtraCrypt.Vendor = 0x4541;
    PkExtraCrypt.Mode = 1;
    PkExtraCrypt.Method = MethodDeflated;
    fZipTmpDir = GetTempDirectory();
    InitEncryption(Password, AKeyMode);
}

TZip::~TZip() = default;

void TZip::InitEncryption(const QByteArray &Password, int AKeyMode)
{
    FEncryption.reset();
    if (!Password.isEmpty()) {
        FEncryption = std::make_unique<TEncryption>(Password, AKeyMode, FBufferSize);
        PkExtraCrypt.Mode = uint8_t(FEncryption->KeyMode());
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
    return FStream ? FStream->pos() : 0;
}

void TZip::SetFilePosition(qint64 APosition)
{
    if (FStream)
        FStream->seek(APosition);
}

void TZip::WaitForThread(TFileToolThread &AThread, bool AskTimeout)
{
    if (!AThread.WaitFor(AskTimeout ? FOnTimeout : TTimeOutEvent()))
        AThread.WaitFor(); // the results are taken only once the thread has ended
}

int TZip::CopySegment(QIODevice &ASource, QIODevice &ADest, qint64 ALength, bool ASpeedLimit, QString &AMessage)
{
    TCopyStreamThread thread(ASource, ADest, ALength, true, ASpeedLimit, int(FBufferSize), FPriority);
    thread.SetOnProgress(FOnProgress);
    thread.Start();
    WaitForThread(thread, false);
    AMessage = thread.SysErrorMsg();
    return thread.ErrorCode() & 0xFF;
}

int TZip::CopyToZip(TZip &AZip, qint64 SLength)
{
    if (!FStream || !AZip.FStream)
        return 5;
    QString message;
    return CopySegment(*FStream, *AZip.FStream, SLength, false, message);
}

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

void TZip::DoProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit)
{
    if (FOnProgress)
        FOnProgress(AAction, ACount, ASpeedLimit);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool TZip::EncryptName(const QByteArray &AName, QByteArray &AFrame)
{
    if (AName.isEmpty() || !FEncryption)
        return false;
    QByteArray plain = EncNamePlaintext(AName, [] { return int(QRandomGenerator::global()->bounded(33, 97)); });
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QByteArray frame;
    QBuffer dest(&frame);
    dest.open(QIODevice::WriteOnly);
    const bool ok = FEncryption->EncryptStream(source, dest, false);
    dest.close();
    if (ok)
        AFrame = frame;
    return ok;
}

// ---- TZipWrite ------------------------------------------------------------------------------

TZipWrite::TZipWrite(const QString &ZipName, const QString &BasicDirectory, qint64 AMaxSize,
                     const QByteArray &Password, int AKeyMode, int ABufSize)
    : TZip(ZipName, BasicDirectory, Password, AKeyMode, ABufSize), fMaxSize(AMaxSize)
{
    if (fMaxSize >= 1) {
        QByteArray marker;
        PutU32(marker, SplitMarker);
        try {
            WriteBytes(marker);
        } catch (const std::exception &E) {
            throw EZipError(TryFormat(_("Error creating \"%s\""), {ZipName}), 0x101, ExceptionText(E));
        }
    }
}

TZipWrite::TZipWrite(const QString &ZipName, const QString &BasicDirectory, const QByteArray &Password,
                     int AKeyMode, int ABufSize)
    : TZipWrite(ZipName, BasicDirectory, 0, Password, AKeyMode, ABufSize)
{
}

TZipWrite::~TZipWrite() = default;

void TZipWrite::SetTempDir(const QString &AValue)
{
    if (!AValue.isEmpty() && QFileInfo(AValue).isDir())
        fZipTmpDir = AddPathDelimiter(AValue);
    else
        fZipTmpDir = GetTempDirectory();
}

bool TZipWrite::CheckSegment(qint64 ASpace) const
{
    if (fMaxSize <= 0 || !FStream)
        return false;
    return FStream->pos() + ASpace > fMaxSize;
}

int TZipWrite::NewSegment()
{
    if (fMaxSize <= 0)
        return 0;
    FSegmentError = 0;
    FStream.reset();
    platform::VolumeInfo volume;
    if (FOnFullDisk && platform::volumeOfPath(QFileInfo(ZName).absoluteFilePath(), volume) &&
        !platform::isNetworkFileSystem(volume.fsType)) {
        const qint64 free = QStorageInfo(QFileInfo(ZName).absolutePath()).bytesAvailable();
        if (free >= 0 && fMaxSize >= free && FOnFullDisk()) {
            FSegmentError = platform::ERROR_DISK_FULL;
            return 7;
        }
    }
    const QString next = ::SegmentName(ZName, FCurSeg);
    uint32_t code = XlDeleteFileIfExists(next, false);
    if (code == 0)
        code = XlMoveFile(XlPathName(ZName), next);
    if (code != 0) {
        FSegmentError = code;
        return ErrSegment;
    }
    try {
        FStream = std::make_unique<TZipStream>(XlPathName(ZName), fmCreate);
    } catch (const EExtFileStreamError &E) {
        FSegmentError = E.ErrorCode();
        return ErrSegment;
    } catch (const std::exception &) {
        FSegmentError = platform::ERROR_WRITE_FAULT;
        return ErrSegment;
    }
    ++FCurSeg;
    FNumSeg = FCurSeg;
    return 0;
}

void TZipWrite::CutBack(int64_t AOffset)
{
    if (!FStream)
        return;
    FStream->SetSize(AOffset);
    FStream->seek(AOffset);
}

void TZipWrite::RequireStream(const QString &AText) const
{
    if (!FStream)
        throw EZipError(AText, 0x105, SystemErrorText(platform::ERROR_INVALID_HANDLE));
}

void TZipWrite::WriteBytes(const QByteArray &AData)
{
    const qint64 written = FStream->Write(AData.constData(), AData.size());
    if (written != AData.size())
        throw ExtFileTools::EWriteFileStreamError(int32_t(platform::ERROR_DISK_FULL));
}

void TZipWrite::PatchLocalHeader(int64_t AOffset, int ANameLength, bool AZip64, bool AWriteCrc, uint32_t ACrc,
                                 int64_t ACSize, int64_t AUSize)
{
    if (AWriteCrc && !AZip64) {
        // CRC and sizes lie side by side: one write.
        QByteArray fields;
        PutU32(fields, ACrc);
        PutU32(fields, uint32_t(ACSize));
        PutU32(fields, uint32_t(AUSize));
        FStream->seek(AOffset + LocalCrcOffset);
        WriteBytes(fields);
        FStream->seek(FStream->size());
        return;
    }
    if (AWriteCrc) {
        QByteArray crc;
        PutU32(crc, ACrc);
        FStream->seek(AOffset + LocalCrcOffset);
        WriteBytes(crc);
    }
    QByteArray sizes;
    if (AZip64) {
        PutU64(sizes, uint64_t(AUSize));
        PutU64(sizes, uint64_t(ACSize));
        FStream->seek(AOffset + LocalZip64SizesOffset(ANameLength));
    } else {
        PutU32(sizes, uint32_t(ACSize));
        PutU32(sizes, uint32_t(AUSize));
        FStream->seek(AOffset + LocalSizesOffset);
    }
    WriteBytes(sizes);
    FStream->seek(FStream->size());
}

int TZipWrite::RunEntryThread(const QString &ASourceName, std::unique_ptr<QIODevice> ASource, QIODevice *ADest,
                              bool ACompress, bool ASpeedLimit, bool AEncrypt)
{
    const int bufSize = int(FBufferSize);
    TEncryption *encryption = AEncrypt ? FEncryption.get() : nullptr;
    std::unique_ptr<TZipWriteThread> thread;
    if (ASource)
        thread = std::make_unique<TZipWriteThread>(std::move(ASource), encryption, ADest, ACompress, true,
                                                   ASpeedLimit, bufSize, FPriority, FOnProgress);
    else
        thread = std::make_unique<TZipWriteThread>(ASourceName, encryption, ADest, ACompress, true,
                                                   ASpeedLimit, bufSize, FPriority, FOnProgress);
    thread->SetTempDir(fZipTmpDir);
    thread->SetCompressionLevel(FCompLevel);
    ZipThread = thread.get();
    thread->Start();
    WaitForThread(*thread, true);
    const int result = FCanceled ? errUserBreak : (thread->ErrorCode() & 0xFF);
    FThreadMsg = thread->SysErrorMsg();
    FThreadUTotal = thread->GetUTotal();
    FThreadCTotal = thread->GetCTotal();
    FThreadCrc = thread->Crc();
    ZipThread = nullptr;
    thread.reset();
    return result;
}

QString TZipWrite::EntryNameOf(const QString &APath) const
{
    return QDir(FBaseDir).relativeFilePath(APath);
}

bool TZipWrite::ReadFindData(const QString &SourceName, TWin32FindData &FileData)
{
    const QString text = AddingFileText(ZName);
    if (!QFileInfo::exists(XlPathName(SourceName))) {
        FErrorFlag = false;
        throw EZipError(text, 0x10E, SystemErrorText(platform::ERROR_FILE_NOT_FOUND));
    }
    if (!XlFindFile(SourceName, FileData)) {
        FErrorFlag = false;
        throw EZipError(text, 0x104, LastSystemErrorText());
    }
    return true;
}

void TZipWrite::AddFile(const QString &SourceName, bool ACompress)
{
    TWin32FindData data;
    ReadFindData(SourceName, data);
    AddFileEntry(SourceName, EntryNameOf(SourceName), data, nullptr, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, int &ARatio, bool ACompress)
{
    TWin32FindData data;
    ReadFindData(SourceName, data);
    AddFileEntry(SourceName, EntryNameOf(SourceName), data, &ARatio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, bool ACompress)
{
    TWin32FindData data;
    ReadFindData(SourceName, data);
    AddFileEntry(SourceName, FileName, data, nullptr, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const QString &FileName, int &ARatio, bool ACompress)
{
    TWin32FindData data;
    ReadFindData(SourceName, data);
    AddFileEntry(SourceName, FileName, data, &ARatio, ACompress);
}

void TZipWrite::AddFile(const QString &SourceName, const TWin32FindData &FileData, bool ACompress)
{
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
    AddFileEntry(SourceName, EntryNameOf(FilePath), FileData, &ARatio, ACompress);
}

void TZipWrite::AddFileEntry(const QString &SourceName, const QString &FileName, const TWin32FindData &FileData,
                             int *ARatio, bool ACompress)
{
    const QString text = AddingFileText(ZName);
    RequireStream(text);
    FCanceled = false;
    if (IsOpenArchive(FStream.get(), XlPathName(SourceName))) {
        FErrorFlag = false;
        throw EZipError(text, uint32_t(errOpenSource),
                        SystemErrorText(platform::ERROR_SHARING_VIOLATION));
    }

    const int64_t size = FindDataSize(FileData);
    const uint32_t dosTime = uint32_t(FileTimeToDosTime(FileData.ftLastWriteTime));
    bool utf8 = false;
    const QByteArray realName = EncodeEntryName(FileName, utf8);
    const int keyMode = KeyMode();
    const bool compress = FEncrypt || ACompress;
    TEntryRecord rec = PlanFileEntry(realName, utf8, size, compress, keyMode, dosTime);
    QByteArray frame;
    if (FEncNames && EncryptName(realName, frame))
        ApplyEncryptedName(rec, int(FileList.size()) + 1, frame);
    const bool ae2 = rec.Aes && rec.Aes->Version == 2;
    const bool deflate = rec.Method == MethodDeflated || (rec.Aes && rec.Aes->Method == MethodDeflated);
    const QByteArray header = BuildLocalHeader(rec);

    int err = 0;
    QString message;
    bool headerWritten = false;
    int64_t offset = 0;
    int segment = FCurSeg;

    if (CheckSegment(header.size())) {
        err = NewSegment();
        if (err != 0)
            message = SystemErrorText(FSegmentError);
    }
    if (err == 0) {
        offset = FStream->pos();
        segment = FCurSeg;
        try {
            WriteBytes(header);
            headerWritten = true;
        } catch (const std::exception &E) {
            err = WriteFailureNumber(E);
            message = ExceptionText(E);
            headerWritten = true; // a part may be there
        }
    }

    // A file that changes its size while it is added would get a header
    // that contradicts its data.
    auto checkSize = [&]() {
        if (err == 0 && FThreadUTotal != size) {
            err = 4;
            message = TryFormat(_("The file \"%s\" changed while it was added."), {SourceName});
        }
    };

    if (err == 0 && fMaxSize <= 0) {
        err = RunEntryThread(SourceName, nullptr, FStream.get(), deflate || FEncrypt, !FIsTemp);
        if (err != 0)
            message = FThreadMsg;
        checkSize();
        if (err == 0) {
            try {
                PatchLocalHeader(offset, rec.Name.size(), rec.LocalZip64, !(FEncrypt && ae2), FThreadCrc,
                                 FThreadCTotal, size);
            } catch (const std::exception &E) {
                err = WriteFailureNumber(E);
                message = ExceptionText(E);
            }
        }
    } else if (err == 0) {
        std::unique_ptr<QIODevice> data;
        if (!deflate && !FEncrypt) {
            err = RunEntryThread(SourceName, nullptr, nullptr, false, false);
            if (err != 0)
                message = FThreadMsg;
            checkSize();
            if (err == 0) {
                try {
                    data = std::make_unique<TExtFileStream>(XlPathName(SourceName), fmOpenRead | fmShareDenyNone);
                } catch (const std::exception &E) {
                    err = 2;
                    message = ExceptionText(E);
                }
            }
        } else {
            try {
                data = OpenGatherStream(size, fZipTmpDir);
            } catch (const std::exception &E) {
                err = 1;
                message = ExceptionText(E);
            }
            if (err == 0) {
                err = RunEntryThread(SourceName, nullptr, data.get(), true, false);
                if (err != 0)
                    message = FThreadMsg;
                checkSize();
                if (err == 0)
                    data->seek(0);
            }
        }
        if (err == 0) {
            try {
                PatchLocalHeader(offset, rec.Name.size(), rec.LocalZip64, !(FEncrypt && ae2), FThreadCrc,
                                 FThreadCTotal, size);
            } catch (const std::exception &E) {
                err = WriteFailureNumber(E);
                message = ExceptionText(E);
            }
        }
        if (err == 0) {
            const qint64 dataSize = FThreadCTotal;
            const qint64 room = qMax<qint64>(0, fMaxSize - FStream->pos());
            // Nothing more is copied once Cancel was called (also from a
            // progress handler announcing the next piece).
            auto copyPiece = [&](TFileAction AAction, qint64 ALength, bool ASpeedLimit) {
                DoProgress(AAction, -ALength, false);
                if (FCanceled)
                    return int(errUserBreak);
                return CopySegment(*data, *FStream, ALength, ASpeedLimit, message);
            };
            auto nextSegment = [&]() {
                const int result = NewSegment();
                if (result != 0)
                    message = SystemErrorText(FSegmentError);
                return result;
            };
            if (dataSize > room) {
                err = copyPiece(acZipCopy, room, !FIsTemp);
                if (err == 0)
                    err = nextSegment();
                qint64 rest = dataSize - room;
                while (err == 0 && rest > fMaxSize) {
                    err = copyPiece(acSegmentCopy, fMaxSize, !FIsTemp);
                    if (err == 0)
                        err = nextSegment();
                    rest -= fMaxSize;
                }
                if (err == 0)
                    err = copyPiece(acSegmentCopy, rest, !FIsTemp);
            } else {
                err = copyPiece(acZipCopy, dataSize, false);
            }
            if (err == 0 && FCanceled)
                err = errUserBreak;
        }
        try {
            data.reset();
        } catch (...) {
        }
    }

    if (err == 0) {
        if (ARatio)
            *ARatio = CompressionRatio(FThreadCTotal, size, compress && size > 0);
        int attr = XlFileGetAttr(SourceName);
        if (attr < 0)
            attr = int(FileData.dwFileAttributes);
        if (FResetArchive)
            attr &= ~int(ArchiveAttr);
        FileList.push_back({FileName,
                            std::make_unique<TPkHeader>(rec.Name, rec.EncName, dosTime, FThreadCrc, uint16_t(attr),
                                                        rec.Version, rec.Flags, rec.Method,
                                                        rec.Aes ? rec.Aes->Version : 0, rec.Aes ? rec.Aes->Mode : 0,
                                                        rec.Aes ? rec.Aes->Method : 0, uint16_t(segment), offset,
                                                        FThreadCTotal, size)});
        return;
    }

    // Remove the failed entry from the segment it began in, unless that
    // segment was closed meanwhile (a failed or completed segment change).
    if (err != 7 && headerWritten && segment == FCurSeg)
        CutBack(offset);
    FErrorFlag = err == 5 || err == 7;
    throw EZipError(text, 0x100 + uint32_t(err), message);
}

void TZipWrite::AddDir(const QString &DirName)
{
    if (!XlDirectoryExists(DirName))
        return;
    QString rel = EntryNameOf(DirName);
    if (rel.isEmpty() || rel == QLatin1String("."))
        return;
    const QString text = AddingDirText(ZName);
    RequireStream(text);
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
            message = SystemErrorText(FSegmentError);
    }
    int64_t offset = 0;
    if (err == 0) {
        offset = FStream->pos();
        try {
            WriteBytes(header);
        } catch (const std::exception &E) {
            err = WriteFailureNumber(E);
            message = ExceptionText(E);
            if (err != 7)
                CutBack(offset);
        }
    }
    if (err != 0) {
        FErrorFlag = err == 5 || err == 7;
        throw EZipError(text, 0x100 + uint32_t(err), message);
    }
    int attr = XlFileGetAttr(DirName);
    if (attr < 0)
        attr = int(DirectoryAttr);
    if (FResetArchive)
        attr &= ~int(ArchiveAttr);
    FileList.push_back({DirName,
                        std::make_unique<TPkHeader>(rec.Name, rec.EncName, uint32_t(dosTime), 0, uint16_t(attr),
                                                    rec.Version, rec.Flags, rec.Method,
                                                    rec.Aes ? rec.Aes->Version : 0, rec.Aes ? rec.Aes->Mode : 0,
                                                    rec.Aes ? rec.Aes->Method : 0, uint16_t(FCurSeg), offset, 0, 0,
                                                    true)});
}

QString TZipWrite::RemLastDir()
{
    if (FileList.empty() || !FileList.back().Header->IsDir)
        return QString();
    const TZipDirEntry &last = FileList.back();
    // A folder entry in a segment that was closed since stays there, unlisted.
    if (last.Header->Segment == FCurSeg)
        CutBack(last.Header->Offset);
    const QString name = last.Name;
    FileList.pop_back();
    return name;
}

void TZipWrite::AddStream(std::unique_ptr<QIODevice> ASource, const QString &AName, bool ACompress)
{
    const QString text = AddingStreamText(ZName);
    RequireStream(text);
    FCanceled = false;
    const qint64 size = ASource ? ASource->size() - ASource->pos() : 0;
    const uint32_t dosTime = uint32_t(FileTimeToDosTime(CurrentFileTime()));
    TEntryRecord rec = PlanStreamEntry(EncodeStreamName(AName), size <= 0, ACompress, dosTime);
    const QByteArray header = BuildLocalHeader(rec);
    const int64_t offset = FStream->pos();
    int err = 0;
    QString message;
    try {
        WriteBytes(header);
    } catch (const std::exception &E) {
        err = WriteFailureNumber(E);
        message = ExceptionText(E);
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
            PatchLocalHeader(offset, 0, false, true, FThreadCrc, FThreadCTotal, FThreadUTotal);
        } catch (const std::exception &E) {
            err = WriteFailureNumber(E);
            message = ExceptionText(E);
        }
    }
    if (err != 0) {
        CutBack(offset);
        FErrorFlag = err == 5 || err == 7;
        throw EZipError(text, 0x100 + uint32_t(err), message);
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
    while (start < Filter.size()) {
        int end = Filter.indexOf(QLatin1Char(';'), start);
        if (end < 0)
            end = Filter.size();
        const QString mask = Filter.mid(start, end - start);
        if (mask.isEmpty())
            break;
        start = end + 1;
        QDir dir(Directory);
        const QStringList names =
            dir.entryList(QStringList{mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : names) {
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            try {
                AddFile(AddPathDelimiter(Directory) + name,
                        SubDir.isEmpty() ? name : AddPathDelimiter(SubDir) + name, true);
                ++Count;
            } catch (const EZipError &E) {
                if (ErrList)
                    ErrList->append(E.message());
            }
        }
    }
}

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
    for (size_t i = 0; i < FileList.size(); ++i) {
        const QString text = TryFormat(_("Error writing directory entry: \"%s\""), {FileList[i].Name});
        const QByteArray header = BuildCentralHeader(FileList[i].Header->Record(keyMode));
        dirSize += uint64_t(header.size());
        if (CheckSegment(header.size())) {
            const int err = NewSegment();
            if (err != 0)
                throw EZipError(text, 0x105, SystemErrorText(FSegmentError));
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
            throw EZipError(text, 0x105, ExceptionText(E));
        }
    }
    end.ThisSegment = uint32_t(FCurSeg);
    end.DirSize = dirSize;
    end.Entries = FileList.size();
    end.EntriesHere = FileList.size() - firstInLast;
    end.EndRecordsPos = uint64_t(FStream->pos());
    try {
        WriteBytes(BuildDirectoryEnd(end));
    } catch (const std::exception &E) {
        throw EZipError(endText, 0x105, ExceptionText(E));
    }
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
        AMessage = ExceptionText(E);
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
    FCanceled = false;
    for (qint64 i = 0; i < count; ++i) {
        const TZipDirEntry &entry = FileList[size_t(i)];
        const QString text = TryFormat(_("Error verifying \"%s\""), {entry.Name});
        // A cancelled check has not shown that the archive is sound.
        if (FCanceled)
            throw EZipError(text, errUserBreak);
        if (FOnVerifyProgress)
            FOnVerifyProgress(acZipVerify, i, !FIsTemp);
        QString message;
        const int result = fMaxSize > 0 ? VerifyEntrySplit(ZName, *entry.Header, message)
                                        : VerifyEntry(*entry.Header, message);
        if (result != 0)
            throw EZipError(text, uint32_t(result), message);
    }
}

// ---- Deleting, renaming, pausing -----------------------------------------------------------

void TZipWrite::DeleteZipFile()
{
    FStream.reset();
    auto remove = [](const QString &AName) {
        const uint32_t code = XlDeleteFileIfExists(AName, false);
        if (code != 0)
            throw EZipError(_("Error deleting file") + QStringLiteral(": ") + AName, 0x126, SystemErrorText(code));
    };
    for (int i = 0; i < FCurSeg; ++i)
        remove(::SegmentName(ZName, i));
    remove(XlPathName(ZName));
}

void TZipWrite::RenameZipFile(const QString &NewName)
{
    FStream.reset();
    auto rename = [](const QString &AOld, const QString &ANew) {
        const uint32_t code = XlMoveFile(AOld, ANew);
        if (code != 0)
            throw EZipError(_("Error renaming file") + QStringLiteral(": ") + AOld, 0x127, SystemErrorText(code));
    };
    for (int i = 0; i < FCurSeg; ++i)
        rename(::SegmentName(ZName, i), ::SegmentName(NewName, i));
    rename(XlPathName(ZName), XlPathName(NewName));
    ZName = NewName;
}

void TZipWrite::Suspend()
{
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
        ZipThread->SetPaused(false);
        if (!ZipThread->Done())
            ZipThread->CancelThread();
    }
    FCanceled = true;
}
