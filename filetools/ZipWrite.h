#pragma once
// The zip writer: creates an archive (one file, or a split archive with a
// maximum segment size), optionally with a password for WinZip-AES
// encryption of every file and, on request, of the entry names; adds files
// (each produced by an entry thread while the caller's thread keeps serving
// events), folders, streams and sets of files chosen by masks; writes the
// central directory; verifies, deletes or renames the archive with all its
// segments. It runs in the user-interface thread and raises EZipError.
//
//     TZipWrite zip(name, baseDir, 0, password, 0, 0);
//     zip.SetOnProgress(...);
//     zip.AddFile(path, true);
//     zip.WriteDirectory();
//     zip.Verify();                     // optional
//
// The records are those of ZipFormat. Entries are written in one pass: the
// local header first, patched in place once the data exists. A split
// archive's entry data is produced apart (in memory up to 8 MiB of source,
// else in a temporary file) and copied into the segments in pieces.

#include "filetools/AesLib.h"
#include "filetools/CBFunctions.h"
#include "filetools/ExtFileTools.h"
#include "filetools/FileUtils.h"
#include "filetools/GZipFiles.h"
#include "filetools/ZLibEx.h"
#include "filetools/ZipFormat.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <memory>
#include <vector>

class TCopyThread;
class TZipWrite;

// A failure of the zip writer: ZipError is the number or'ed with 0x4000,
// SysErrorMsg the system or exception text behind it.
class EZipError : public platform::Exception
{
public:
    EZipError(const QString &ErrString, uint32_t ErrCode, const QString &ASysErrMsg = QString())
        : platform::Exception(ErrString), ZipError(ErrCode | 0x4000), SysErrorMsg(ASysErrMsg)
    {
    }

    uint32_t ZipError;
    QString SysErrorMsg;
};

// The name of segment AIndex (0-based) of a split archive: the archive's
// name with the extension "z" and AIndex + 1 in at least two digits.
QString SegmentName(const QString &AName, int AIndex);
// Code page 437 test and byte replacement of entry names.
using ZipFormat::AnsiToOemStr;
using ZipFormat::IsOemConvertible;

// Data of the split archive's segments: entry data larger than this is
// gathered in a temporary file instead of memory (the same 8 MiB as the
// gzip writer's).
constexpr qint64 ZipMemoryLimit = GZipMemoryLimit;

// One entry of the archive.
class TPkHeader
{
public:
    // AIsDir marks a folder entry (an empty file has both sizes 0 too, so
    // the sizes cannot tell).
    TPkHeader(const QByteArray &AName, const QByteArray &AEBuffer, uint32_t ATimeStamp, uint32_t ACrc,
              uint16_t AAttr, uint16_t AVersion, uint16_t AFlags, uint16_t AMethod, uint16_t AEncVers,
              uint16_t AEncMode, uint16_t AEncMeth, uint16_t ASegment, int64_t AOffset, int64_t ACSize,
              int64_t AUSize, bool AIsDir = false);

    // A copy with another offset.
    std::unique_ptr<TPkHeader> Assign(int64_t AOffset) const;

    // The entry as the records describe it; AKeyMode is the archive's key
    // mode, written into the AES field of an entry that carries one.
    ZipFormat::TEntryRecord Record(uint8_t AKeyMode) const;

    QByteArray FName;   // the name as stored
    QByteArray EBuffer; // the encrypted-name frame, or empty
    uint32_t TimeStamp;
    uint32_t CRC;
    uint16_t PkVersion;
    uint16_t GpFlag;
    uint16_t Attr;
    uint16_t CompMethod;
    uint16_t Segment;
    uint16_t EncMode; // key mode when the entry carries the AES field, else 0
    uint16_t EncVers; // AES version 1 or 2
    uint16_t EncMeth; // actual method inside the AES frame
    int64_t Offset;   // of the local header in its segment
    int64_t CSize;
    int64_t USize;
    bool IsDir;
    bool Zip64; // a size or the offset needs the zip64 field
};

struct TZipDirEntry
{
    QString Name; // the entry's name as the caller gave it
    std::unique_ptr<TPkHeader> Header;
};
using TZipDirectory = std::vector<TZipDirEntry>;

// ---- Pure builders of the records the writer writes ----------------------------------

// The local header of a file entry before its data exists (CRC and sizes
// 0; 0xFFFFFFFF with the zip64 field for a file above 0xFF000000 bytes).
// AKeyMode 0: not encrypted; 1 to 3: encrypted with that key mode.
ZipFormat::TEntryRecord PlanFileEntry(const QByteArray &AName, bool AUtf8, int64_t ASize, bool ACompress,
                                      int AKeyMode, uint32_t ADosTime);
// A folder entry; AEncNames: the names are encrypted (the AES field with
// version 2 and method 0 is then written too).
ZipFormat::TEntryRecord PlanDirEntry(const QByteArray &AName, bool AUtf8, int AKeyMode, bool AEncNames,
                                     uint32_t ADosTime);
// A stream entry: never encrypted, no extra fields.
ZipFormat::TEntryRecord PlanStreamEntry(const QByteArray &AName, bool AEmpty, bool ACompress, uint32_t ADosTime);
// Replaces the name by the entry number and adds the encrypted-name frame.
void ApplyEncryptedName(ZipFormat::TEntryRecord &AEntry, int AEntryNumber, const QByteArray &AFrame);
// Compressed per mille of the size, rounded half to even; -1 when not
// compressing, for an empty file, and from 1000 up.
int CompressionRatio(int64_t ACSize, int64_t ASize, bool ACompress);
// The central directory of AEntries (central headers only), as one block.
QByteArray BuildCentralDirectory(const TZipDirectory &AEntries, uint8_t AKeyMode);

// ---- TZip --------------------------------------------------------------------------------

class TZip
{
public:
    TZip(const TZip &) = delete;
    TZip &operator=(const TZip &) = delete;
    virtual ~TZip();

    void InitEncryption(const QByteArray &Password, int AKeyMode);
    // Copies SLength bytes from this archive's stream at its position into
    // AZip's stream: 0 or a number (4 read, 5 write, 7 disk full).
    int CopyToZip(TZip &AZip, qint64 SLength);

    const TFileProgressEvent &OnProgress() const { return FOnProgress; }
    void SetOnProgress(const TFileProgressEvent &AHandler);
    const TTimeOutEvent &OnTimeout() const { return FOnTimeout; }
    void SetOnTimeout(const TTimeOutEvent &AHandler) { FOnTimeout = AHandler; }
    bool ErrorFlag() const { return FErrorFlag; }
    void SetErrorFlag(bool AValue) { FErrorFlag = AValue; }
    bool IsEmpty() const { return FileList.empty(); }
    // Temporary data: copies into segments and verification reports then
    // carry the speed-limit flag false.
    bool IsTemp() const { return FIsTemp; }
    void SetIsTemp(bool AValue) { FIsTemp = AValue; }
    qint64 FilePosition() const;
    void SetFilePosition(qint64 APosition);
    int NumberOfSegments() const { return FNumSeg; }
    QThread::Priority ThreadPriority() const { return FPriority; }
    void SetThreadPriority(QThread::Priority AValue) { FPriority = AValue; }
    const QString &ZipName() const { return ZName; }
    // The key mode of an encrypted archive, 0 without a password.
    int KeyMode() const { return FEncrypt ? PkExtraCrypt.Mode : 0; }
    // The archive's encryption object (none without a password).
    TEncryption *Encryption() const { return FEncryption.get(); }

protected:
    TZip(const QString &ZipName, const QString &BasicDirectory, const QByteArray &Password, int AKeyMode,
         int ABufSize);

    // The segment being read while verifying a split archive: the archive's
    // open stream or a segment file of its own.
    struct TSegmentReader
    {
        int Segment = 0;
        QIODevice *Stream = nullptr;
        std::unique_ptr<QIODevice> Owned;
        // Opens the closed segment file Segment of the archive ArchiveName
        // for reading; 0 or ErrSegmentOpen.
        int Open(const QString &ArchiveName);
    };

    int CopySegment(QIODevice &ASource, QIODevice &ADest, qint64 ALength, bool ASpeedLimit, QString &AMessage);
    // Closes the present segment (unless it is the open one) and opens the
    // next: 0 or 36 when it cannot be opened.
    int NextSegmentStream(TSegmentReader &AReader);
    void DoProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit);
    bool EncryptName(const QByteArray &AName, QByteArray &AFrame);
    // Runs AThread to its end while serving events (at most 10 ms between
    // rounds, OnTimeout asked when AskTimeout).
    void WaitForThread(TFileToolThread &AThread, bool AskTimeout);

    uint32_t FBufferSize;
    bool FIsTemp = false;
    bool FEncrypt = false;
    bool FEncNames = false;
    bool FErrorFlag = false;
    std::unique_ptr<TEncryption> FEncryption;
    ZipFormat::TPKExtraEncField PkExtraCrypt;
    TFileProgressEvent FOnProgress;
    TTimeOutEvent FOnTimeout;
    std::unique_ptr<TZipStream> FStream; // the segment being written; none after it was closed
    QThread::Priority FPriority = QThread::NormalPriority;
    QString fZipTmpDir;
    QString FBaseDir;
    QString ZName;
    int FNumSeg = 1;
    int FCurSeg = 0;
    TZipDirectory FileList;
};

// ---- TZipWrite ---------------------------------------------------------------------------

class TZipWrite : public TZip
{
public:
    // AMaxSize: the segment size; 0 or less writes one file. Password empty:
    // no encryption. ABufSize below 1: 512 KiB. Raises EZipError 0x4101 when
    // the archive cannot be created.
    TZipWrite(const QString &ZipName, const QString &BasicDirectory, qint64 AMaxSize, const QByteArray &Password,
              int AKeyMode, int ABufSize);
    TZipWrite(const QString &ZipName, const QString &BasicDirectory, const QByteArray &Password, int AKeyMode,
              int ABufSize);
    ~TZipWrite() override;

    // The entry name is FileName, or SourceName relative to the base folder;
    // the find data is read when not given. ARatio receives the compressed
    // per mille (-1 when not compressed).
    void AddFile(const QString &SourceName, bool ACompress);
    void AddFile(const QString &SourceName, int &ARatio, bool ACompress);
    void AddFile(const QString &SourceName, const QString &FileName, bool ACompress);
    void AddFile(const QString &SourceName, const QString &FileName, int &ARatio, bool ACompress);
    void AddFile(const QString &SourceName, const TWin32FindData &FileData, bool ACompress);
    void AddFile(const QString &SourceName, const QString &FileName, const TWin32FindData &FileData, int &ARatio,
                 bool ACompress);
    // Data from SourceName, entry name = FilePath relative to the base folder.
    void AddFileFrom(const QString &SourceName, const QString &FilePath, const TWin32FindData &FileData,
                     int &ARatio, bool ACompress);
    // An existing folder below the base folder (its entry name ends in "/").
    void AddDir(const QString &DirName);
    // Removes the last entry when it is a folder: its name, else empty.
    // A folder that a written directory lists already stays: the call
    // raises EZipError 0x4105 and leaves the archive as it is.
    QString RemLastDir();
    // The writer takes over ASource (read from its position to its end).
    void AddStream(std::unique_ptr<QIODevice> ASource, const QString &AName, bool ACompress);
    // Every file of Directory matching one of the ";"-separated masks of
    // Filter, as SubDir joined with its name; failures go to ErrList.
    void AddFiles(const QString &Directory, const QString &Filter, const QString &SubDir, int &Count,
                  QStringList *ErrList);
    void WriteDirectory();
    // Reads every entry back and checks it; raises on the first that fails.
    void Verify();
    void DeleteZipFile();
    void RenameZipFile(const QString &NewName);
    // 0, 7 (disk full: OnFullDisk said so) or 31 (cannot start it).
    int NewSegment();
    bool CheckSegment(qint64 ASpace) const;
    void Suspend();
    void Resume();
    void Cancel();

    qint64 MaxSize() const { return fMaxSize; }
    const TZipDirectory &Directory() const { return FileList; }
    TZipDirectory &Directory() { return FileList; }
    // On only when the archive has a password.
    void SetEncryptNames(bool AValue) { FEncNames = AValue && FEncrypt; }
    bool EncryptNames() const { return FEncNames; }
    bool ResetArchiveBit() const { return FResetArchive; }
    void SetResetArchiveBit(bool AValue) { FResetArchive = AValue; }
    const QString &TempDir() const { return fZipTmpDir; }
    // An existing folder (with a trailing "/"), else the temporary folder.
    void SetTempDir(const QString &AValue);
    const TFileProgressEvent &OnVerifyProgress() const { return FOnVerifyProgress; }
    void SetOnVerifyProgress(const TFileProgressEvent &AHandler) { FOnVerifyProgress = AHandler; }
    const TConfirmEvent &OnFullDisk() const { return FOnFullDisk; }
    void SetOnFullDisk(const TConfirmEvent &AHandler) { FOnFullDisk = AHandler; }
    // The deflate level of the entries (default zlib's default).
    TZCompressionLevel CompressionLevel() const { return FCompLevel; }
    void SetCompressionLevel(TZCompressionLevel AValue) { FCompLevel = AValue; }

protected:
    // Runs the entry thread on the source (file or stream) into ADest (none:
    // only CRC and size): 0x80 when cancelled, else the low byte of its code.
    // AEncrypt false keeps the data plain in an encrypted archive (streams).
    int RunEntryThread(const QString &ASourceName, std::unique_ptr<QIODevice> ASource, QIODevice *ADest,
                       bool ACompress, bool ASpeedLimit, bool AEncrypt = true);
    int VerifyData(QIODevice &AStream, const TPkHeader &AEntry, QString &AMessage);
    int SkipLocalHeader(QIODevice &AStream, int64_t AOffset);
    int VerifyEntry(const TPkHeader &AEntry, QString &AMessage);
    int VerifyEntrySplit(const QString &AName, const TPkHeader &AEntry, QString &AMessage);

private:
    // One file entry on its way into the archive.
    struct TFileEntryWork
    {
        QString Source;
        int64_t Size = 0;   // from the find data
        int64_t Offset = 0; // of the local header
        int Segment = 0;    // of the local header
        int NameLength = 0;
        bool LocalZip64 = false;
        bool Deflate = false;
        bool WriteCrc = true; // false for AE-2 entries, whose CRC field stays 0
        QString Message;      // the text behind a failure
    };

    // AFreshData: FileData was read for this entry (its attributes are the
    // file's present ones).
    void AddFileEntry(const QString &SourceName, const QString &FileName, const TWin32FindData &FileData,
                      int *ARatio, bool ACompress, bool AFreshData = false);
    // The two ways of an entry's data into the archive: straight into the
    // open archive, or produced apart and copied into the segments. Each
    // gives 0 or an entry number with AWork.Message.
    int AddFileInPlace(TFileEntryWork &AWork);
    int AddFileSplit(TFileEntryWork &AWork);
    // A small entry of an unsplit archive: produced in memory, then written
    // with AHeader (completed with CRC and sizes) in one write.
    int AddFileHeld(TFileEntryWork &AWork, const QByteArray &AHeader);
    // The entry thread's result AErr, or the size check after it.
    int FinishFileData(TFileEntryWork &AWork, int AErr);
    int PatchFileEntry(TFileEntryWork &AWork);
    int CopyIntoSegments(QIODevice &AData, qint64 ADataSize, QString &AMessage);
    // The failure tail of every entry: cut the entry back (ACutBack, not
    // after a full disk), set ErrorFlag and raise EZipError 0x41xx.
    [[noreturn]] void FailEntry(const QString &AText, int AErr, const QString &AMessage, bool ACutBack,
                                int64_t AOffset);
    bool ReadFindData(const QString &SourceName, TWin32FindData &FileData);
    QString EntryNameOf(const QString &APath) const;
    // Cuts the open segment back to AOffset (nothing when it was closed).
    void CutBack(int64_t AOffset);
    // Raises AText with 0x105 when the segment stream was closed.
    void RequireStream(const QString &AText) const;
    // Writes AData into the open segment (raises the write's exception).
    void WriteBytes(const QByteArray &AData);
    // Writes CRC and sizes into the local header at AOffset and goes to the end.
    void PatchLocalHeader(int64_t AOffset, int ANameLength, bool AZip64, bool AWriteCrc, uint32_t ACrc,
                          int64_t ACSize, int64_t AUSize);
    // The pieces of a local header that are known only after the data (CRC
    // and sizes), each with its position in the header.
    static void ForEachHeaderPatch(int ANameLength, bool AZip64, bool AWriteCrc, uint32_t ACrc, int64_t ACSize,
                                   int64_t AUSize, const std::function<void(const QByteArray &, int)> &APatch);

    TFileProgressEvent FOnVerifyProgress;
    TConfirmEvent FOnFullDisk;
    TCopyThread *ZipThread = nullptr;
    bool FResetArchive = false;
    bool FCanceled = false;
    qint64 fMaxSize = 0;
    uint32_t FSegmentError = 0; // system code behind the last failed NewSegment
    // Where the last directory that WriteDirectory completed begins
    // (segment, offset); entries before it are listed there.
    bool FDirWritten = false;
    int FDirSegment = 0;
    int64_t FDirOffset = 0;
    bool FTmpDirSet = false;    // the temporary folder is the caller's, not the system's
    // The identity of the open segment's file (for the same-file check),
    // taken once per segment stream.
    platform::FileIdentity FArchiveId;
    const TZipStream *FArchiveOf = nullptr;
    TZCompressionLevel FCompLevel = zcDefault;
    // The entry thread's results.
    QString FThreadMsg;
    uint32_t FThreadCrc = 0;
    qint64 FThreadUTotal = 0;
    qint64 FThreadCTotal = 0;
};
