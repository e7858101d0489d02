#pragma once
// Copy threads: the worker threads that copy one file (or a given number of
// bytes between two streams) while the user-interface thread stays
// responsive, with the error-number scheme that every worker of the file
// tools shares, and the write streams of the copy threads and the zip
// archive.
//
// How a creator uses a thread (the user-interface thread, or any thread that
// runs a Qt event dispatcher):
//
//     TCopyThread t(source, dest, true, 0x80000, QThread::NormalPriority);
//     t.SetOverwrite(true);
//     t.SetOnProgress(...);          // before Start()
//     t.Start();
//     t.WaitFor();                   // serves the worker's calls meanwhile
//     if (t.ErrorCode() != 0) ... t.SysErrorMsg() ...
//
// Progress handlers run in the creator's thread: the worker makes a blocking
// queued call and waits until the handler returned. The creator must
// therefore never block on the worker without processing events: use
// WaitFor(), or poll Done() while calling QCoreApplication::processEvents()
// (a bare QThread::wait() without events deadlocks as soon as a handler is
// assigned). Freeing a thread that still runs sets its break flag, resumes
// it when paused and keeps serving its pending calls until it has ended.
//
// A worker never raises to its creator: it always finishes, with ErrorCode()
// = ErrorType() | number, 0 on success, and SysErrorMsg() explaining it.
//
// Descendants: every class of this family overrides Execute() only. A class
// whose constructor starts the thread (ASuspend false) can only do so when
// it is the most derived class, so descendants pass ASuspend true to their
// base and call StartUnlessSuspended(ASuspend) at the end of their own
// constructor; and a descendant that adds members its Execute() uses calls
// StopAndWait() first in its destructor, before those members go.

#include "filetools/CBFunctions.h"
#include "filetools/ExtFileUtils.h"
#include "filetools/FileUtils.h"
#include "filetools/ZLibEx.h"
#include "platform/Exceptions.h"

#include <QFlags>
#include <QIODevice>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TEncryption;

// ---- Error numbers ------------------------------------------------------------
// A thread's ErrorCode is its ErrorType or'ed with one of these numbers.

constexpr int32_t CopyErrorType = 0x1000;  // TCopyStreamThread, TCopyThread
constexpr int32_t GZipErrorType = 0x2000;  // TGZipThread
constexpr int32_t ZipErrorType = 0x4000;   // TZipWriteThread, TZipVerifyThread

constexpr int32_t errUserBreak = 0x80;       // CancelThread
constexpr int32_t errCreateDest = 0x101;     // destination (or temporary file) cannot be created, empty name
constexpr int32_t errOpenSource = 0x102;     // source cannot be opened
constexpr int32_t errRead = 0x104;           // read failed or short; source size changed
constexpr int32_t errWrite = 0x105;          // write (not disk full), flush or shell copy failed
constexpr int32_t errResetAttr = 0x106;      // attributes of an existing destination cannot be reset
constexpr int32_t errDiskFull = 0x107;       // system error 112, short write, deflate gave nothing
constexpr int32_t errEncrypt = 0x10A;        // the encryption run failed
constexpr int32_t errVerify = 0x10C;         // verification failed
constexpr int32_t errSourceMissing = 0x10E;  // the source file does not exist
constexpr int32_t errNoSource = 0x112;       // a zip entry thread has neither file nor stream
constexpr int32_t errSetAttr = 0x206;        // setting the destination's attributes failed
constexpr int32_t errSetTime = 0x20F;        // setting the destination's time stamps failed
constexpr int32_t errSummary = 0x210;        // copying the document summary properties failed
constexpr int32_t errPermissions = 0x213;    // copying the permissions failed
constexpr int32_t errAltStreams = 0x225;     // copying the alternate data streams failed

// The bare numbers of TCopyStreamThread (under CopyErrorType).
constexpr int32_t errStreamRead = 4;
constexpr int32_t errStreamWrite = 5;
constexpr int32_t errStreamDiskFull = 7;

// "System error: %s" (translated) with SystemErrorMessage of ACode, which
// ends in " (0x%.8x)".
QString SystemErrorText(uint32_t ACode);
// SystemErrorText of the calling thread's last system error (errno).
QString LastSystemErrorText();
// SystemErrorText of ACode in the form the file tools keep it
// (FileToolErrorCode): the explanation of every failure of a copy, gzip or
// zip writer, so that one error reads the same in all of them.
QString FileToolErrorText(uint32_t ACode);

namespace ExtFileTools {

// A failed write of the copy threads' streams: ErrorCode is the system error
// code, the message SystemErrorText of it ("System error: ..."). Handlers
// catch the common base and treat it exactly like ZLibEx::EWriteFileStreamError.
class EWriteFileStreamError : public EWriteFileStreamErrorBase
{
public:
    explicit EWriteFileStreamError(int32_t ECode);
};

} // namespace ExtFileTools

// ---- Write streams ---------------------------------------------------------------

// File flags of TWriteFileStream's WriteMode (the system's values).
constexpr uint32_t FILE_FLAG_WRITE_THROUGH = 0x80000000u; // O_DSYNC
constexpr uint32_t FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u; // sequential read-ahead advice

// Writes ACount bytes of ABuffer to ADest at its position: the count taken
// (less than ACount on a short write). A failure raises
// ExtFileTools::EWriteFileStreamError with the device's system error code
// (DeviceErrorCode), or platform::EWriteError for a device that knows none.
qint64 WriteStreamData(QIODevice &ADest, const void *ABuffer, qint64 ACount);

// The destination file of a copy thread, opened for writing only.
class TWriteFileStream : public TExtFileStream
{
public:
    // Creates AFileName, replacing an existing file when Overwrite is set and
    // failing on an existing one otherwise (80). WriteMode: the file flags
    // above. ShareMode is kept for callers (Linux has no share modes).
    // Failure raises ExtFileTools::EWriteFileStreamError with the system code.
    TWriteFileStream(const QString &AFileName, bool Overwrite, uint32_t WriteMode, uint16_t ShareMode);

    using TExtFileStream::Write;
    // Writes through the handle: the count written; raises
    // ExtFileTools::EWriteFileStreamError when the write fails.
    qint64 Write(const void *Buffer, qint64 Count);
};

// The zip archive's stream: an ordinary file stream (modes of FileUtils)
// whose Write behaves like TWriteFileStream::Write.
class TZipStream : public TExtFileStream
{
public:
    TZipStream(const QString &AFileName, uint32_t Mode, uint32_t Rights = 0);

    using TExtFileStream::Write;
    qint64 Write(const void *Buffer, qint64 Count);
};

// A new, empty temporary file in ADir (the system's temporary folder when
// empty), created exclusively under a unique name beginning with APrefix and
// removed from the folder at once, so that it vanishes when the stream is
// freed, also after a crash, and nobody can plant a link in its place. Opened
// for reading and writing. Raises EExtFileStreamError ("Cannot create file")
// when it cannot be created.
std::unique_ptr<TExtFileStream> OpenTempStream(const QString &ADir, const QString &APrefix);

// ---- Shell copy modes --------------------------------------------------------------

enum TShellCopyMode : unsigned {
    scmCopy = 0x1,  // copy through the shell's file operation
    scmQuiet = 0x2, // without progress or confirmation
};
Q_DECLARE_FLAGS(TShellCopyModes, TShellCopyMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShellCopyModes)

// ---- The common ground of the worker threads -----------------------------------------

namespace ExtFileTools {
class TWorker;
}

// Start, pause, the done flag, the synchronous calls into the creator's
// thread and the safe end of a worker. Not used on its own.
//
// A thread object is a piece of work, not a system thread: Start() hands it
// to a long-lived worker thread of the file tools (one that is idle, or a
// new one when all are busy), which runs Execute() and is free for the next
// object afterwards. Creating, starting and freeing an object per file thus
// costs no thread creation or teardown, and the creator and the worker hand
// over through a flag they spin on briefly before they sleep, so that an
// entry of a few kilobytes costs no sleep and wake-up on either side.
class TFileToolThread : public QObject
{
    Q_OBJECT
public:
    ~TFileToolThread() override;

    // Starts the thread with the priority given to the constructor (once).
    void Start();

    // True once the worker has finished (after its last report).
    bool Done() const { return FTerminated.load(); }

    bool Paused() const { return FPaused.load(); }
    // Ignored once the thread is done or when nothing changes; true stops
    // the worker before its next buffer, false lets it go on.
    void SetPaused(bool AValue);

    // Waits in the calling (creator's) thread until the worker has ended,
    // serving the worker's calls at once and processing events every 10 ms
    // meanwhile, so that the window stays responsive. The end of the work
    // wakes the wait at once (no fixed delay). OnTimeout, when given, is
    // asked every 10 ms; true ends the wait early. True when the worker has
    // ended; a thread that was never started gives Done().
    bool WaitFor(const TTimeOutEvent &OnTimeout = {});

    // The pause event (manual reset, created set).
    TEvent &PauseEvent() { return FEvent; }

protected:
    TFileToolThread(bool ASuspend, QThread::Priority APriority);

    // Starts the thread unless ASuspend (for the end of a constructor).
    void StartUnlessSuspended(bool ASuspend);

    // The worker's work; must end by marking the thread done.
    virtual void Execute() = 0;
    // Called when an exception escaped Execute() (or Execute() returned
    // without finishing): finishes the thread with a non-zero number.
    virtual void FinishAfterEscape(const QString &AMessage) = 0;

    // Sets Done (the terminated flag).
    void MarkDone() { FTerminated.store(true); }

    // Runs AProc in the creator's thread while the worker waits (directly
    // when called from that thread). Exceptions of AProc are swallowed.
    void Synchronize(const std::function<void()> &AProc);

    // For destructors: sets the break flag (SetBreakOnFree), resumes a
    // paused worker and waits for it, serving its pending calls.
    void StopAndWait();
    // Asked by StopAndWait before it waits; default: nothing.
    virtual void BreakOnFree() {}

    TEvent FEvent{true};
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FTerminated{false};
    QThread::Priority FPriority;
    bool FStarted = false;

private:
    friend class ExtFileTools::TWorker;
    // Runs in the worker: Execute() and the safe end.
    void RunInWorker();
    // Runs the call the worker waits for, when there is one (creator's thread;
    // also queued to it by name).
    Q_INVOKABLE void ServeCall();
    // Waits until the worker has let go of this object; ASlice > 0: at most
    // that long. Serves the worker's calls when AServe; spins first when
    // ASpin. True when it has.
    bool WaitReleased(bool AServe, int ASliceMs, bool ASpin = true);

    ExtFileTools::TWorker *FWorker = nullptr;
    std::atomic<bool> FReleased{false};          // the worker has let go of this object
    std::atomic<bool> FCallPending{false};       // a call waits for the creator's thread
    std::atomic<bool> FCreatorServes{false};     // the creator waits in WaitFor/StopAndWait
    std::function<void()> *FCall = nullptr;      // the call; under the worker's lock
    bool FCallDone = false;                      // under the worker's lock
};

// ---- TCopyStreamThread -------------------------------------------------------------

// Copies ALength bytes from one stream to another (neither owned), from
// their present positions. Cannot be cancelled (it has no break flag). Numbers: 4 read, 5 write,
// 7 disk full, under 0x1000.
class TCopyStreamThread : public TFileToolThread
{
    Q_OBJECT
public:
    TCopyStreamThread(QIODevice &ASource, QIODevice &ADest, qint64 ALength, bool ASuspend, bool ASpeedLimit,
                      int ABufSize, QThread::Priority APriority);
    ~TCopyStreamThread() override;

    int32_t ErrorCode() const { return FError; }
    QString SysErrorMsg() const { return FSysErrMsg; }
    const TFileProgressEvent &OnProgress() const { return FOnSProgress; }
    void SetOnProgress(const TFileProgressEvent &AHandler) { FOnSProgress = AHandler; }

protected:
    void Execute() override;
    void FinishAfterEscape(const QString &AMessage) override;
    int CopyData();
    void FinishThread(int ACode);
    void DoProgress(TFileAction AAction, qint64 ACount);

    TFileProgressEvent FOnSProgress;
    int32_t FError = 0;
    QString FSysErrMsg;
    qint64 FLength;     // bytes still to copy
    qint64 FTotal = 0;  // bytes copied
    bool FSpeedLimit;
    uint32_t FBufSize;
    // Not cleared when allocated: a small file then touches only the first
    // pages of a large buffer.
    std::unique_ptr<char[]> FBuffer;
    QIODevice *sSource;
    QIODevice *sDest;
    TFileAction FAction = acNone;
    qint64 FCount = 0;
};

// ---- TCopyThread --------------------------------------------------------------------

// Copies one file to another with its own stream loop or through the shell,
// and completes the copy with flush, alternate streams, summary properties,
// permissions, time stamps and attributes. Its stream loops (plain copy,
// deflate, inflate) are the building blocks of the gzip and zip threads.
class TCopyThread : public TFileToolThread
{
    Q_OBJECT
public:
    TCopyThread(const QString &ASourceName, const QString &ADestName, bool ASuspend, int ABufSize,
                QThread::Priority APriority);
    // Stream source: the data comes from ASource.StreamData.FileStream (a
    // device file, say), read from its position; ASource describes it (name,
    // size, time stamps, attributes) and its BufferSize is the buffer size.
    // Alternate streams, summary properties and permissions, which only a
    // file has, are not copied.
    TCopyThread(const TFileData &ASource, const QString &ADestName, bool ASuspend, QThread::Priority APriority);
    ~TCopyThread() override;

    // Sets the break flag: the running loop stops after its current buffer
    // (a paused thread only once it is resumed) and ends with 0x80.
    virtual void CancelThread();

    // ---- Properties (set them before Start) ----
    bool CheckTime() const { return FCheckTime; }
    void SetCheckTime(bool AValue) { FCheckTime = AValue; }
    bool CopyAttr() const { return FCopyAttr; }
    void SetCopyAttr(bool AValue) { FCopyAttr = AValue; }
    bool CopyCreationTime() const { return FCopyCrTm; }
    void SetCopyCreationTime(bool AValue) { FCopyCrTm = AValue; }
    bool CopyPermissions() const { return FCopyAcl; }
    void SetCopyPermissions(bool AValue) { FCopyAcl = AValue; }
    bool CopyStorage() const { return FCopyStorage; }
    void SetCopyStorage(bool AValue) { FCopyStorage = AValue; }
    bool CopyAltStreams() const { return FCopyAltStreams; }
    void SetCopyAltStreams(bool AValue) { FCopyAltStreams = AValue; }
    bool CopyTimeStamp() const { return FCopyTimeStamp; }
    void SetCopyTimeStamp(bool AValue) { FCopyTimeStamp = AValue; }
    // Kept for callers; no thread reads it.
    uint32_t VerifyDelay() const { return FMaxWait; }
    void SetVerifyDelay(uint32_t AValue) { FMaxWait = AValue; }
    // Flush the destination before closing it; after a shell copy, compare
    // the copy's size and CRC-32 with the source's.
    bool Verify() const { return FVerify; }
    void SetVerify(bool AValue) { FVerify = AValue; }
    // False: a copy without Verify skips the checksum of a stream source
    // too, for a caller that never reads Crc() (thousands of small files
    // each pay for it otherwise).
    void SetStreamCrc(bool AValue) { FStreamCrc = AValue; }
    int32_t ErrorType() const { return FErrFlag; }
    int32_t ErrorCode() const { return FError; }
    TShellCopyModes ShellCopy() const { return FShellCopy; }
    void SetShellCopy(TShellCopyModes AValue) { FShellCopy = AValue; }
    const TFileProgressEvent &OnProgress() const { return FOnProgress; }
    // Also hands the reports of an attached encryption object to AHandler.
    void SetOnProgress(const TFileProgressEvent &AHandler);
    bool Overwrite() const { return FOverwrite; }
    void SetOverwrite(bool AValue) { FOverwrite = AValue; }
    // Compressed per mille of uncompressed, set when the thread finishes.
    int32_t Ratio() const { return FRatio; }
    bool ResetArchiveBit() const { return FResetArchive; }
    void SetResetArchiveBit(bool AValue) { FResetArchive = AValue; }
    QString SysErrorMsg() const { return FSysErrMsg; }
    QString TempDir() const;
    // An existing folder (taken with a trailing "/"), else the system's
    // temporary folder.
    void SetTempDir(const QString &AValue);
    // True: write through (O_DSYNC) and sequential; false: sequential.
    void SetNoWriteCache(bool AValue);

    // ---- Counters (read them after Done) ----
    // The CRC-32 of what went through the stream loops; a plain copy without
    // Verify is made inside the kernel and computes none.
    uint32_t Crc() const { return FCrc; }
    qint64 GetUTotal() const { return UTotal; } // bytes taken from the source
    qint64 GetCTotal() const { return CTotal; } // bytes produced

protected:
    void Execute() override;
    void FinishAfterEscape(const QString &AMessage) override;
    // Sets Ratio, SysErrorMsg and ErrorCode and marks the thread done (after
    // waiting on the pause event).
    virtual void FinishThread(int ACode);
    // Calls OnProgress (when assigned) in the creator's thread.
    virtual void DoProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit);
    void BreakOnFree() override { FUserBreak = true; }

    // False for 0; otherwise keeps the code in FSysError (in the form of
    // FileToolErrorCode) and gives true.
    bool CheckSysError(uint32_t ACode);
    bool GetUserBreak() const { return FUserBreak; }

    // Stream loops: 0 or a number. ADest may be null for CopyStream and
    // DecompressStream (the bytes are only read, counted and checksummed).
    int CopyStream(QIODevice &ASource, QIODevice *ADest, qint64 ALength, bool ASpeedLimit);
    // CopyStream between two files inside the kernel (copy_file_range), for
    // copies whose checksum nobody reads: the same progress, pause and
    // break, without passing the data through the buffer. Whatever the
    // kernel cannot copy this way is copied by CopyStream, which then also
    // tells a failed read from a failed write.
    int CopyFileRange(TExtFileStream &ASource, TExtFileStream &ADest, qint64 ALength);
    int CompressStream(QIODevice &ASource, QIODevice &ADest, bool ASpeedLimit);
    int DecompressStream(QIODevice &ASource, QIODevice *ADest, qint64 ALength, bool ASpeedLimit);

    // File steps.
    int OpenFiles();
    // Closes an owned file destination: 0, or errWrite / errDiskFull when
    // the close reports a failed write.
    int CloseDest();
    void ReleaseStreams();
    int FinishCopy(bool ACopySummary, bool ACopyAltStreams, bool ACopyAcl, const TFileTimestamps &ATimeStamps,
                   uint32_t AAttributes);
    int FinishCopy(bool ACopySummary, bool ACopyAltStreams, bool ACopyAcl);
    int CopySummary();
    int CopyFile();
    int ShellCopyFile();

    // The streams of the run. An owned stream is freed by ReleaseStreams; a
    // stream handed in by a creator (owned false) is only forgotten.
    void SetSourceStream(QIODevice *AStream, bool AOwned);
    void SetDestStream(QIODevice *AStream, bool AOwned);

    // Maps an exception of a write (either EWriteFileStreamError class, the
    // class library's write error, anything else) to 0x107 or 0x105 and
    // keeps its message; a system code as SystemErrorText of it, whichever
    // class brought it.
    int WriteErrorNumber(const std::exception &E);
    // 0x104 for a source that gave AGot bytes where AExpected were to come,
    // with the reason: a file changed its size while it was read; a stream
    // source (a device's, whose size is what its owner said) delivered
    // more data than that size, or ended before it (the system's "end of
    // the file"), as a plain copy of it reads.
    int SourceCountError(qint64 AExpected, qint64 AGot);

    TFileProgressEvent FOnProgress;
    bool FCheckTime = true;
    TShellCopyModes FShellCopy;
    bool FCompress = false;
    uint32_t FSysError = 0;
    bool FEnableSpLimit = false;
    int32_t FError = 0;
    int32_t FErrFlag = CopyErrorType;
    QString FSysErrMsg;
    QString SourceName;
    QString DestName;
    QString SourceNameXL;
    QString DestNameXL;
    QString fTmpDir; // empty: the system's temporary folder, looked up when needed
    TFileData SourceFileData;
    // Not cleared when allocated: a small file then touches only the first
    // pages of a large buffer.
    std::unique_ptr<char[]> FBuffer;
    QIODevice *sSource = nullptr;
    QIODevice *sDest = nullptr;
    bool FOwnsSource = false;
    bool FOwnsDest = false;
    uint32_t FMaxWait = 5;
    uint32_t FWriteMode = FILE_FLAG_SEQUENTIAL_SCAN;
    uint32_t FBufSize;
    std::atomic<bool> FUserBreak{false};
    bool FCopyTimeStamp = true;
    bool FCopyAttr = true;
    bool FResetArchive = false;
    bool FCopyCrTm = false;
    bool FCopyStorage = false;
    bool FCopyAltStreams = false;
    bool FCopyAcl = false;
    bool FOverwrite = false;
    bool FVerify = false;
    bool FStreamCrc = true;
    TZCompressionLevel FCompLevel = zcDefault;
    uint32_t FCrc = 0;
    qint64 UTotal = 0;
    qint64 CTotal = 0;
    int32_t FRatio = -1;
    TEncryption *FCrypting = nullptr;
    TFileAction FAction = acNone;
    qint64 FCount = 0;
    // The stream source (see the stream-source constructor).
    bool FIStreamSource = false;
    std::shared_ptr<QIODevice> iSource;
};
