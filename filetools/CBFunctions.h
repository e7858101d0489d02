#pragma once
// Action codes and callback types shared by every worker of the file tools:
// the copy threads, the gzip and zip writers with their threads, and the
// encryption loops. A worker names the kind of work by one action code,
// reports through one progress callback and asks the caller through small
// yes/no callbacks whether to stop, to give up waiting or to give up for
// lack of space.
//
// The callbacks are std::function, so a Qt object hands in a member with
//     thread->SetOnProgress(std::bind_front(&TMainForm::FileProgress, this));
// or a lambda; an empty function counts as "not assigned".
//
// TEvent is the pause event the workers (and the encryption loops they
// drive) wait on before each buffer: a manual-reset event, created signalled.

#include <QMetaType>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// The kind of work a progress report is about. The values (0 to 14) are
// part of the interface: callers index tables with them.
enum TFileAction : int {
    acNone,        // nobody reports it
    acCopy,        // plain byte copies, also the plain data of a zip entry
    acCompress,    // deflating
    acUnCompress,  // inflating
    acEncrypt,     // AES encryption
    acDecrypt,     // AES decryption
    acVerify,      // verification reads
    acZipVerify,   // the zip writer's per-entry verification (counts entries)
    acAddVerify,   // declared for callers; never reported by the file tools
    acFtpWrite,    // declared for callers; never reported by the file tools
    acFtpRead,     // declared for callers; never reported by the file tools
    acScan,        // declared for callers; never reported by the file tools
    acZipCopy,     // the first piece of an entry copied into the current segment
    acSegmentCopy, // each further piece of an entry continued in a new segment
    acPrepare      // reading a source only to compute its CRC-32
};
static_assert(acPrepare == 14, "action codes are numbered 0 to 14");

// Progress of a worker.
//   ACount < 0   announces a step; -ACount is its size in bytes (for
//                acZipVerify the number of entries; a shell copy announces -1
//                because the shell shows its own progress).
//   ACount >= 0  the amount done so far in that step (bytes, or for
//                acZipVerify the zero-based index of the entry being verified).
//   ASpeedLimit  true when the bytes of this step go to the final destination;
//                a handler that enforces a bandwidth limit delays only then
//                (a worker waits for its handler, so a delay slows the work).
// Workers call it in the user-interface thread (through a blocking queued
// call) unless the callback's owner says otherwise.
using TFileProgressEvent = std::function<void(TFileAction AAction, qint64 ACount, bool ASpeedLimit)>;

// Asked by the encryption loops after every block: true stops them (user break).
using TStatusEvent = std::function<bool()>;

// Asked by the zip writer in every poll of a running thread: true ends the wait.
using TTimeOutEvent = std::function<bool()>;

// Asked by the zip writer before it starts a new segment on a drive whose
// free space is not larger than the segment size: true gives up (disk full).
using TConfirmEvent = std::function<bool()>;

// Manual-reset event: WaitFor returns at once while it is set and blocks
// while it is reset. A worker's pause event is created set; pausing resets
// it, resuming (and freeing the worker) sets it again.
class TEvent
{
public:
    explicit TEvent(bool AInitialState = true) : FSignalled(AInitialState) {}
    TEvent(const TEvent &) = delete;
    TEvent &operator=(const TEvent &) = delete;

    void SetEvent()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FSignalled = true;
        }
        FCondition.notify_all();
    }

    void ResetEvent()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSignalled = false;
    }

    bool IsSet() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FSignalled;
    }

    // Waits until the event is set.
    void WaitFor()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FCondition.wait(lock, [this] { return FSignalled; });
    }

    // Waits at most ATimeoutMs milliseconds; true when the event is set.
    bool WaitFor(int ATimeoutMs)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        return FCondition.wait_for(lock, std::chrono::milliseconds(ATimeoutMs < 0 ? 0 : ATimeoutMs),
                                   [this] { return FSignalled; });
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FCondition;
    bool FSignalled;
};

Q_DECLARE_METATYPE(TFileAction)
