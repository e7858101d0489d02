// The common ground of the worker threads: the long-lived workers that run
// the thread objects one after another, the hand-over between a creator and
// its worker, pause, the done flag and the calls into the creator's thread.

#include "filetools/ExtFileTools.h"

#include <QCoreApplication>

#include <openssl/crypto.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// ---- The workers ------------------------------------------------------------------------------

namespace ExtFileTools {

namespace {

// How long a side spins on the other's flag before it sleeps: long enough
// to cover the creator's work between two small entries (header, stat of
// the next file) and a small entry's compression (some 0.1-0.5 ms for 16
// KiB at level 6), short against a large entry. A side that sleeps costs a
// wake-up on the other (tens of microseconds on a busy machine, each way),
// which for thousands of small entries is more than their compression.
// Measured in time, not rounds: a pause instruction takes 10 to 150 cycles
// depending on the processor.
constexpr std::chrono::microseconds kSpinTime{1000};

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// After this long a spinning side yields its processor between looks: on
// a busy machine the other side (or another program) may need it.
constexpr std::chrono::microseconds kBusySpinTime{50};

// Spins until APredicate holds: true when it did within the spin time.
template <class P>
bool SpinFor(P APredicate)
{
    if (APredicate())
        return true;
    const auto start = std::chrono::steady_clock::now();
    const auto yieldFrom = start + kBusySpinTime;
    const auto until = start + kSpinTime;
    for (;;) {
        // The clock is cheap (vDSO) but not free: asked every 32 rounds.
        for (int i = 0; i < 32; ++i) {
            if (APredicate())
                return true;
            CpuRelax();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return APredicate();
        if (now >= yieldFrom)
            std::this_thread::yield();
    }
}

} // namespace

// A long-lived system thread that runs one thread object after another.
// Its lock and condition also carry the hand-offs of the object it runs:
// they outlive every object, so the worker may still wake its creator after
// the object was freed.
class TWorker
{
public:
    TWorker() : FThread([this] { Run(); }) {}

    std::mutex Mutex;
    std::condition_variable Cond;

    // Hands AJob over (the worker is idle); it runs with APriority.
    void Assign(TFileToolThread *AJob, QThread::Priority APriority)
    {
        {
            std::lock_guard lock(Mutex);
            FJobPriority = APriority;
            FJob.store(AJob);
        }
        Cond.notify_all();
    }

    void Stop()
    {
        {
            std::lock_guard lock(Mutex);
            FStop = true;
        }
        Cond.notify_all();
        FThread.join();
    }

private:
    void Run();

    std::atomic<TFileToolThread *> FJob{nullptr};
    bool FStop = false;                                        // under Mutex
    QThread::Priority FJobPriority = QThread::InheritPriority; // with FJob
    QThread::Priority FPriority = QThread::InheritPriority;    // the thread's own
    std::thread FThread;
};

namespace {

// The idle workers. A worker is created when none is idle (several thread
// objects may run at once, e.g. parallel copies) and then kept for the
// next object; they end with the program.
void StopWorkersWithTheApplication();

class TWorkerPool
{
public:
    // The workers keep OpenSSL's per-thread state (the salts' random
    // generator) from one object to the next. OpenSSL frees a thread's state
    // when the thread ends, unless it was cleaned up at exit before: set up
    // first, it is cleaned up after the workers have ended.
    TWorkerPool() { OPENSSL_init_crypto(0, nullptr); }

    ~TWorkerPool() { StopAll(); }

    // Ends every worker (they are idle: every object has been freed).
    void StopAll()
    {
        std::vector<TWorker *> all;
        {
            std::lock_guard lock(FMutex);
            all.swap(FAll);
            FIdle.clear();
        }
        for (TWorker *w : all) {
            w->Stop();
            delete w;
        }
    }

    TWorker *Take()
    {
        {
            std::lock_guard lock(FMutex);
            if (!FIdle.empty()) {
                TWorker *w = FIdle.back();
                FIdle.pop_back();
                return w;
            }
        }
        auto *w = new TWorker;
        {
            std::lock_guard lock(FMutex);
            if (FAll.empty() && QCoreApplication::instance())
                qAddPostRoutine(StopWorkersWithTheApplication);
            FAll.push_back(w);
        }
        return w;
    }

    void GiveBack(TWorker *AWorker)
    {
        std::lock_guard lock(FMutex);
        FIdle.push_back(AWorker);
    }

private:
    std::mutex FMutex;
    std::vector<TWorker *> FIdle;
    std::vector<TWorker *> FAll;
};

TWorkerPool &Pool()
{
    static TWorkerPool pool;
    return pool;
}

// The workers end with the application, whose objects they serve (also
// ending each worker's per-thread state), and otherwise at exit.
void StopWorkersWithTheApplication()
{
    Pool().StopAll();
}

} // namespace

void TWorker::Run()
{
    for (;;) {
        TFileToolThread *job = nullptr;
        // The exchange acquires what the creator did before it handed over.
        if (SpinFor([&] { return FJob.load() != nullptr; })) {
            job = FJob.exchange(nullptr);
        } else {
            std::unique_lock lock(Mutex);
            Cond.wait(lock, [&] { return FStop || FJob.load() != nullptr; });
            if (FStop)
                return;
            job = FJob.exchange(nullptr);
        }
        // The creator's priority for its object (Qt knows this thread as
        // an adopted one).
        const QThread::Priority priority = FJobPriority;
        if (priority != QThread::InheritPriority && priority != FPriority) {
            QThread::currentThread()->setPriority(priority);
            FPriority = priority;
        }
        job->RunInWorker();
        // Idle again before the object is let go: the creator's next object
        // finds this worker instead of starting another. (Not earlier: an
        // object waiting in a call must not share its worker with another.)
        Pool().GiveBack(this);
        // The last touch of the object: a creator that sees it may free the
        // object at once (it does not wait for our lock), so that a creator
        // that spins never blocks on us.
        job->FReleased.store(true);
        // A creator that checked the flag under the lock just before is
        // asleep by the time we have the lock: the wake-up is not lost.
        { std::lock_guard lock(Mutex); }
        Cond.notify_all();
    }
}

} // namespace ExtFileTools

// ---- TFileToolThread -------------------------------------------------------------------------

TFileToolThread::TFileToolThread(bool, QThread::Priority APriority) : FPriority(APriority) {}

TFileToolThread::~TFileToolThread()
{
    StopAndWait();
}

void TFileToolThread::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    FWorker = ExtFileTools::Pool().Take();
    FWorker->Assign(this, FPriority);
}

void TFileToolThread::StartUnlessSuspended(bool ASuspend)
{
    if (!ASuspend)
        Start();
}

void TFileToolThread::SetPaused(bool AValue)
{
    if (Done() || FPaused.load() == AValue)
        return;
    FPaused.store(AValue);
    if (AValue)
        FEvent.ResetEvent();
    else
        FEvent.SetEvent();
}

void TFileToolThread::Synchronize(const std::function<void()> &AProc)
{
    std::function<void()> guarded = [&AProc] {
        try {
            AProc();
        } catch (...) {
            // A handler's exception must not end the worker or cross the
            // event loop.
        }
    };
    // Without an application there is nobody to serve a call, and a call
    // from the creator's own thread must not wait for itself.
    if (!FWorker || !QCoreApplication::instance() || QThread::currentThread() == thread()) {
        guarded();
        return;
    }
    ExtFileTools::TWorker &w = *FWorker;
    {
        std::lock_guard lock(w.Mutex);
        FCall = &guarded;
        FCallDone = false;
        FCallPending.store(true);
    }
    w.Cond.notify_all();
    // A creator that is not waiting in WaitFor polls Done() and processes
    // events: the call reaches it as an event.
    // By name: the queued call is built and read inside Qt, so no object of
    // ours passes between the threads through Qt's event queue, whose lock
    // the thread checker (ThreadSanitizer) cannot see in a Qt built without it.
    if (!FCreatorServes.load())
        QMetaObject::invokeMethod(this, "ServeCall", Qt::QueuedConnection);
    std::unique_lock lock(w.Mutex);
    if (!FCallDone) {
        lock.unlock();
        ExtFileTools::SpinFor([&] { return !FCallPending.load(); });
        lock.lock();
    }
    w.Cond.wait(lock, [&] { return FCallDone; });
    FCall = nullptr;
}

void TFileToolThread::ServeCall()
{
    if (!FWorker || !FCallPending.load())
        return;
    ExtFileTools::TWorker &w = *FWorker;
    std::function<void()> *call = nullptr;
    {
        std::lock_guard lock(w.Mutex);
        if (!FCallPending.load() || !FCall)
            return;
        call = FCall;
        // Taken: a handler that processes events must not run it twice.
        FCall = nullptr;
    }
    (*call)();
    {
        std::lock_guard lock(w.Mutex);
        FCallDone = true;
        FCallPending.store(false);
    }
    w.Cond.notify_all();
}

bool TFileToolThread::WaitReleased(bool AServe, int ASliceMs, bool ASpin)
{
    ExtFileTools::TWorker &w = *FWorker;
    auto ready = [&] { return FReleased.load() || (AServe && FCallPending.load()); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ASliceMs);
    for (;;) {
        if (!(ASpin ? ExtFileTools::SpinFor(ready) : ready())) {
            std::unique_lock lock(w.Mutex);
            if (ASliceMs > 0) {
                if (!w.Cond.wait_until(lock, deadline, ready))
                    return FReleased.load();
            } else {
                w.Cond.wait(lock, ready);
            }
        }
        if (FReleased.load())
            return true;
        ServeCall();
        if (ASliceMs > 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

void TFileToolThread::StopAndWait()
{
    if (!FStarted || FReleased.load())
        return;
    BreakOnFree();
    FPaused.store(false);
    FEvent.SetEvent();
    const bool serve = QCoreApplication::instance() && QThread::currentThread() == thread();
    FCreatorServes.store(serve);
    WaitReleased(serve, 0);
    FCreatorServes.store(false);
}

bool TFileToolThread::WaitFor(const TTimeOutEvent &OnTimeout)
{
    if (!FStarted)
        return Done();
    const bool serve = QCoreApplication::instance() && QThread::currentThread() == thread();
    FCreatorServes.store(serve);
    bool released = false;
    // Only the first slice spins: a small entry ends within it, and a
    // large one should not cost the waiting thread a spin every slice.
    bool spin = true;
    for (;;) {
        // A call posted as an event before we got here is served here too.
        if (serve)
            ServeCall();
        released = WaitReleased(serve, 10, spin);
        spin = false;
        if (released)
            break;
        // Every 10 ms: the window's events and the caller's question.
        if (serve)
            QCoreApplication::processEvents();
        if (OnTimeout && OnTimeout())
            break;
    }
    FCreatorServes.store(false);
    // A call that came in as we stopped serving reaches us as an event.
    if (serve && !released && FCallPending.load())
        QMetaObject::invokeMethod(this, "ServeCall", Qt::QueuedConnection);
    return released;
}

void TFileToolThread::RunInWorker()
{
    QString message;
    try {
        Execute();
    } catch (const std::exception &e) {
        message = platform::exceptionMessage(e);
    } catch (...) {
    }
    if (!Done()) {
        try {
            FinishAfterEscape(message);
        } catch (...) {
            MarkDone();
        }
    }
}
