/*
 * Wraps zlib's deflate and inflate in QIODevice streams that pass data through one 64 KiB buffer.
 * Written bytes are deflated into the buffer, which goes to the destination whenever it is full,
 * and Finish must run to bring out the rest; reading fills the buffer from the source and inflates
 * straight into the caller's memory. The shared base class remembers where the underlying device
 * was left, so that other users may move it between calls. Deflate takes its working memory from a
 * per-thread store of reusable blocks. Failures are raised as exceptions, with the system's error
 * code where one is known.
 */
#include "filetools/ZLibEx.h"

#include "filetools/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"

#include <QFileDevice>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <limits>


namespace {

QString InvalidOperation()
{
    return _("Invalid ZStream operation!");
}

QString ZMessage(int result)
{
    return QString::fromLatin1(zError(result));
}

// zlib counts in uInt; larger requests are fed in pieces of this size.
constexpr qint64 MaxChunk = std::numeric_limits<uInt>::max() / 2;

} // namespace

int ZCompressionLevelValue(TZCompressionLevel level)
{
    switch (level) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    case zcDefault: break;
    }
    // zcDefault and any value outside the enumeration end here; zlib then picks its own default
    // level.
    return Z_DEFAULT_COMPRESSION;
}

// The message shows the code in the tools' form while the base class keeps it plain: for code 5
// the text carries 0x00070005 and ErrorCode() gives 5.
ZLibEx::EWriteFileStreamError::EWriteFileStreamError(int32_t ECode)
    : EWriteFileStreamErrorBase(SystemErrorMessage(FileToolErrorCode(static_cast<uint32_t>(ECode))), ECode)
{
}

// ---------------------------------------------------------------------------

TCustomZStream::TCustomZStream(QIODevice &stream)
    : FStream(&stream), FBuffer(BufferSize)
{
    FStreamStartPos = StreamPosition();
    FStreamPos = FStreamStartPos;
    // zlib reads zalloc, zfree and opaque when a stream is initialised. The zeros left here make
    // the decompression stream use zlib's own allocator; the compression stream sets its own pair
    // in Init.
    std::memset(&FZStream, 0, sizeof(FZStream));
    // Unbuffered: every read and write reaches this object at once, so the
    // underlying stream is positioned exactly where the caller expects it.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

TCustomZStream::~TCustomZStream() = default;

qint64 TCustomZStream::StreamPosition() const
{
    // A sequential device has no position to return to; the constant 0 goes with the matching test
    // in RestorePosition, which then does nothing.
    return FStream->isSequential() ? 0 : FStream->pos();
}

void TCustomZStream::RestorePosition()
{
    // Seeks only when someone else has moved the device since the last call, so undisturbed
    // streams cost no extra seek.
    if (!FStream->isSequential() && FStream->pos() != FStreamPos)
        FStream->seek(FStreamPos);
}

void TCustomZStream::DoProgress()
{
    if (OnProgress)
        OnProgress(this);
}

qint64 TCustomZStream::readData(char *data, qint64 maxlen)
{
    return Read(data, maxlen);
}

qint64 TCustomZStream::writeData(const char *data, qint64 len)
{
    return Write(data, len);
}

// ---------------------------------------------------------------------------

TZCompressionStream::TZCompressionStream(QIODevice &dest, TZCompressionLevel compressionLevel,
                                         int windowBits)
    : TCustomZStream(dest)
{
    Init(compressionLevel, windowBits);
}

TZCompressionStream::TZCompressionStream(TCompressionLevel compressionLevel, QIODevice &dest)
    : TCustomZStream(dest)
{
    // The cast works by position, so both enumerations must keep the same order: clMax is 3,
    // becomes zcMax and ends as level 9.
    Init(static_cast<TZCompressionLevel>(compressionLevel), 15);
}

namespace {

// The memory of deflate states, kept per thread for the next stream: a
// deflate state takes some 260 KiB in five blocks, which a fresh allocation
// gets as new, zeroed pages from the system each time. A worker compressing
// thousands of small files reuses the same blocks instead. (zlib asks for
// no zeroed memory: it initialises what it reads.)
class TDeflateMemory
{
public:
    ~TDeflateMemory()
    {
        // Runs when the thread ends and frees the blocks still waiting for reuse; blocks in use by
        // a stream are not in this list.
        for (void *block : FFree)
            std::free(block);
    }

    // Each block carries its size in front of the memory handed out.
    void *Take(size_t ASize)
    {
        for (size_t i = 0; i < FFree.size(); ++i) {
            // Only an exact size match is reused. Streams with the same window bits ask for the
            // same sizes, so a finished stream's blocks fit the next one; another window size
            // leads to fresh allocations.
            if (*static_cast<size_t *>(FFree[i]) == ASize) {
                void *block = FFree[i];
                // The order of the list has no meaning, so the last entry fills the gap and
                // nothing has to be shifted.
                FFree[i] = FFree.back();
                FFree.pop_back();
                return static_cast<char *>(block) + kHeader;
            }
        }
        void *block = std::malloc(ASize + kHeader);
        // A null result makes deflateInit2 report a memory error, which Init turns into an
        // EZCompressionError.
        if (!block)
            return nullptr;
        *static_cast<size_t *>(block) = ASize;
        return static_cast<char *>(block) + kHeader;
    }

    // AData must come from Take: the step back by kHeader reaches the start of the malloc block,
    // where its size is stored for the next search.
    void Give(void *AData)
    {
        void *block = static_cast<char *>(AData) - kHeader;
        // Enough for two states; anything beyond goes back to the system.
        if (FFree.size() >= 10)
            std::free(block);
        else
            FFree.push_back(block);
    }

private:
    // As wide as the strictest alignment, so that the address behind the header is aligned for any
    // ordinary type, as malloc's own result would be.
    static constexpr size_t kHeader = alignof(std::max_align_t);
    std::vector<void *> FFree; // kept for the next state
};

TDeflateMemory &DeflateMemory()
{
    // One store per thread, hence no lock. A stream ended on another thread leaves its blocks in
    // that thread's store, which works because each block carries its size and malloc memory may
    // be freed from any thread.
    thread_local TDeflateMemory memory;
    return memory;
}

voidpf DeflateAlloc(voidpf, uInt AItems, uInt ASize)
{
    // Both factors are widened first, so the product is not cut to the 32 bits of uInt on 64-bit
    // systems.
    return DeflateMemory().Take(size_t(AItems) * size_t(ASize));
}

void DeflateFree(voidpf, voidpf AAddress)
{
    DeflateMemory().Give(AAddress);
}

} // namespace

void TZCompressionStream::Init(TZCompressionLevel level, int windowBits)
{
    // The allocators must be in place before deflateInit2, which already allocates through them.
    FZStream.zalloc = DeflateAlloc;
    FZStream.zfree = DeflateFree;
    FZStream.opaque = nullptr;
    FZStream.next_out = FBuffer.data();
    FZStream.avail_out = BufferSize;
    const int result = deflateInit2(&FZStream, ZCompressionLevelValue(level), Z_DEFLATED, windowBits,
                                    8, Z_DEFAULT_STRATEGY);
    if (result < 0)
        throw EZCompressionError(ZMessage(result));
    // Set only after success, so that EndDeflate does not call deflateEnd on a stream that never
    // started.
    FDeflateOpen = true;
}

TZCompressionStream::~TZCompressionStream()
{
    // Finish still writes to the destination, so that device must outlive this object unless
    // Finish was called before.
    try {
        Finish();
    } catch (...) {
        // A destructor cannot report; callers that need to know call Finish().
    }
    EndDeflate();
}

// The flag makes repeated calls harmless: Finish ends the state through its guard and the
// destructor calls this again.
void TZCompressionStream::EndDeflate()
{
    if (FDeflateOpen) {
        deflateEnd(&FZStream);
        FDeflateOpen = false;
    }
}

qint64 TZCompressionStream::Read(void *, qint64)
{
    throw EZCompressionError(InvalidOperation());
}

qint64 TZCompressionStream::Read(std::vector<unsigned char> &, qint64, qint64)
{
    throw EZCompressionError(InvalidOperation());
}

qint64 TZCompressionStream::Write(const void *buffer, qint64 count)
{
    // After Finish the deflate state has been released, so a late write is refused here before
    // zlib is touched.
    if (FFinished || count < 0)
        throw EZCompressionError(InvalidOperation());
    RestorePosition();
    const unsigned char *input = static_cast<const unsigned char *>(buffer);
    qint64 left = count;
    while (left > 0) {
        // With a 32-bit uInt a piece holds at most 2147483647 bytes; 5000000000 bytes go in as two
        // such pieces and a last one of 705032706.
        const qint64 piece = std::min(left, MaxChunk);
        FZStream.next_in = const_cast<unsigned char *>(input);
        FZStream.avail_in = static_cast<uInt>(piece);
        // Runs until zlib has taken the whole piece, not until its output is written: compressed
        // bytes may stay in FBuffer or inside zlib until a later Write or Finish.
        while (FZStream.avail_in > 0) {
            const int result = deflate(&FZStream, Z_NO_FLUSH);
            if (result < 0 && result != Z_BUF_ERROR)
                throw EZCompressionError(ZMessage(result));
            if (FZStream.avail_out == 0) {
                WriteBuffer(FBuffer.data(), BufferSize);
                FZStream.next_out = FBuffer.data();
                FZStream.avail_out = BufferSize;
                // Noted after the write, so that the next RestorePosition returns to the end of
                // the data just handed over.
                FStreamPos = StreamPosition();
                DoProgress();
            }
        }
        input += piece;
        left -= piece;
    }
    // The input belongs to the caller and may be gone after the return, so no pointer to it is
    // kept.
    FZStream.next_in = nullptr;
    return count;
}

qint64 TZCompressionStream::Write(const std::vector<unsigned char> &buffer, qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || offset + count > static_cast<qint64>(buffer.size()))
        throw EZCompressionError(InvalidOperation());
    return Write(buffer.data() + offset, count);
}

qint64 TZCompressionStream::Seek(qint64 offset, TSeekOrigin origin)
{
    if (offset == 0 && origin == soCurrent)
        return static_cast<qint64>(FZStream.total_in);
    throw EZCompressionError(InvalidOperation());
}

void TZCompressionStream::WriteBuffer(const void *buffer, qint64 count)
{
    if (count <= 0)
        return;
    const char *data = static_cast<const char *>(buffer);
    auto *file = qobject_cast<QFileDevice *>(FStream);
    if (file && file->handle() >= 0) {
        // Straight through the file's handle, so that a failure carries the
        // system's own error code.
        file->flush();
        const int fd = file->handle();
        const bool positional = !file->isSequential();
        const qint64 pos = positional ? file->pos() : 0;
        uint32_t code = 0;
        if (positional) {
            code = platform::writeAt(fd, data, count, pos);
        } else if (platform::writeFile(fd, data, count, code) == count) {
            code = 0;
        } else if (code == 0) {
            // A short write without an error code is reported as a full disk, so that no partial
            // write passes as success.
            code = platform::ERROR_DISK_FULL;
        }
        if (code != 0)
            throw ZLibEx::EWriteFileStreamError(int32_t(code));
        // The write went past QFileDevice, whose own position has not moved; without this seek the
        // next block would land on the same place.
        if (positional)
            file->seek(pos + count);
        return;
    }
    // A file stream of the file tools knows the system's code of its failed
    // write; any other device only that it failed.
    const bool isFile = dynamic_cast<TSysErrorDevice *>(FStream) != nullptr;
    qint64 done = 0;
    while (done < count) {
        // A device may take fewer bytes than offered; the loop goes on with the rest and gives up
        // only when nothing is taken.
        const qint64 n = FStream->write(data + done, count - done);
        if (n <= 0) {
            const uint32_t code = DeviceErrorCode(*FStream);
            if (code != 0)
                throw ZLibEx::EWriteFileStreamError(int32_t(code));
            if (isFile)
                throw ZLibEx::EWriteFileStreamError(int32_t(platform::ERROR_DISK_FULL));
            throw platform::EWriteError(_("Stream write error"));
        }
        done += n;
    }
}

void TZCompressionStream::Finish()
{
    if (FFinished)
        return;
    // Set before any work, so that a Finish that raised is not tried again by close() or the
    // destructor. The guard below releases the deflate state on each way out, exceptions included.
    FFinished = true;
    struct EndGuard
    {
        TZCompressionStream *self;
        ~EndGuard() { self->EndDeflate(); }
    } guard{this};

    FZStream.next_in = nullptr;
    FZStream.avail_in = 0;
    RestorePosition();
    int result = deflate(&FZStream, Z_FINISH);
    if (result == Z_BUF_ERROR)
        return;
    // Z_OK here means that zlib ran out of output space: the buffer is written and emptied, and
    // Z_FINISH repeated until the end is reported.
    while (result != Z_STREAM_END) {
        if (result < 0)
            throw EZCompressionError(ZMessage(result));
        WriteBuffer(FBuffer.data(), BufferSize - FZStream.avail_out);
        FZStream.next_out = FBuffer.data();
        FZStream.avail_out = BufferSize;
        result = deflate(&FZStream, Z_FINISH);
    }
    // The last piece is reported like every other: a truncated stream must
    // not pass for a complete one.
    const qint64 pending = BufferSize - FZStream.avail_out;
    if (pending > 0) {
        WriteBuffer(FBuffer.data(), pending);
        FZStream.next_out = FBuffer.data();
        FZStream.avail_out = BufferSize;
    }
    FStreamPos = StreamPosition();
}

void TZCompressionStream::close()
{
    if (!FFinished) {
        try {
            Finish();
        } catch (...) {
            // The device is closed even when Finish raises, and the caller still gets the
            // exception.
            QIODevice::close();
            throw;
        }
    }
    QIODevice::close();
}

float TZCompressionStream::CompressionRate() const
{
    if (FZStream.total_in == 0)
        return 0.0f;
    // 1000 bytes in and 250 out give 75; data that grows gives a negative rate. The totals stay in
    // FZStream after deflateEnd, so this also works after Finish.
    return float((1.0 - double(FZStream.total_out) / double(FZStream.total_in)) * 100.0);
}

// ---------------------------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(QIODevice &source, qint64 ALength, int WindowBits)
    : TCustomZStream(source)
{
    SLength = ALength > 0 ? ALength : source.size();
    // Kept apart because SLength is used up while reading; Seek back to the start takes the limit
    // from here.
    FInitialLength = SLength;
    FZStream.next_in = FBuffer.data();
    FZStream.avail_in = 0;
    const int result = inflateInit2(&FZStream, WindowBits);
    if (result < 0)
        throw EZDecompressionError(ZMessage(result));
    FInflateOpen = true;
}

TZDecompressionStream::~TZDecompressionStream()
{
    if (FInflateOpen)
        inflateEnd(&FZStream);
}

qint64 TZDecompressionStream::Write(const void *, qint64)
{
    throw EZDecompressionError(InvalidOperation());
}

qint64 TZDecompressionStream::Write(const std::vector<unsigned char> &, qint64, qint64)
{
    throw EZDecompressionError(InvalidOperation());
}

qint64 TZDecompressionStream::Read(std::vector<unsigned char> &buffer, qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || offset + count > static_cast<qint64>(buffer.size()))
        throw EZDecompressionError(InvalidOperation());
    return Read(buffer.data() + offset, count);
}

qint64 TZDecompressionStream::Read(void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    unsigned char *out = static_cast<unsigned char *>(buffer);
    qint64 delivered = 0;
    RestorePosition();
    // FLastResult outlives the call: once the end of the compressed data was seen, later reads
    // return 0 without touching the source.
    while (delivered < count && FLastResult != Z_STREAM_END) {
        const qint64 piece = std::min(count - delivered, MaxChunk);
        FZStream.next_out = out + delivered;
        FZStream.avail_out = static_cast<uInt>(piece);
        bool sourceEnded = false;
        while (FZStream.avail_out > 0 && FLastResult != Z_STREAM_END) {
            if (FZStream.avail_in == 0) {
                const qint64 k = std::min<qint64>(BufferSize, SLength);
                // SLength is a public field and could be negative; the max keeps such a value from
                // being changed, and no read is made for it.
                SLength -= std::max<qint64>(k, 0);
                qint64 got = 0;
                if (k > 0) {
                    got = FStream->read(reinterpret_cast<char *>(FBuffer.data()), k);
                    if (got < 0)
                        throw platform::EReadError(_("Stream read error"), DeviceErrorCode(*FStream));
                }
                if (got == 0) {
                    // Running out of source raises nothing: the caller gets fewer bytes than asked
                    // for, and atEnd() stays false because the end mark was not reached.
                    sourceEnded = true;
                    break;
                }
                FZStream.next_in = FBuffer.data();
                FZStream.avail_in = static_cast<uInt>(got);
                FStreamPos = StreamPosition();
                DoProgress();
            }
            // Z_BUF_ERROR only says that no progress was possible with the present input; the loop
            // then fetches more.
            const int result = inflate(&FZStream, Z_NO_FLUSH);
            // A zlib header that asks for a preset dictionary: none is ever
            // given, and inflate would ask again for ever.
            if ((result < 0 && result != Z_BUF_ERROR) || result == Z_NEED_DICT)
                throw EZDecompressionError(ZMessage(result));
            FLastResult = result;
        }
        // The part of the piece that was filled; a piece of 4096 with 96 bytes of room left adds
        // 4000.
        delivered += piece - FZStream.avail_out;
        if (sourceEnded)
            break;
    }
    FZStream.next_out = nullptr;
    FZStream.avail_out = 0;
    if (FLastResult == Z_STREAM_END && FZStream.avail_in > 0) {
        // Leave the source right after the compressed data.
        if (!FStream->isSequential()) {
            // With the source at 65536 and 536 bytes unused in the buffer, it goes back to 65000,
            // where whatever follows the compressed data begins. A sequential source cannot go
            // back, and the unused bytes are dropped.
            FStream->seek(FStream->pos() - FZStream.avail_in);
            FStreamPos = FStream->pos();
        }
        FZStream.avail_in = 0;
    }
    return delivered;
}

// Moves forward by inflating into a scratch buffer, as deflated data cannot be jumped over. A
// count of 20000 takes reads of 8192, 8192 and 3616; a count of 0 or less does nothing unless
// toEnd is set.
void TZDecompressionStream::Skip(qint64 count, bool toEnd)
{
    char buf[8192];
    while (toEnd || count > 0) {
        const qint64 want = toEnd ? qint64(sizeof buf) : std::min<qint64>(count, sizeof buf);
        const qint64 got = Read(buf, want);
        if (toEnd) {
            if (got == 0)
                return;
            continue;
        }
        // A counted skip must arrive: a short read means that the data ended before the target.
        if (got < want)
            throw platform::EReadError(_("Stream read error"));
        count -= got;
    }
}

qint64 TZDecompressionStream::Seek(qint64 offset, TSeekOrigin origin)
{
    // Has to stand before the general soBeginning branch, which would turn offset 0 into a
    // backward target and do nothing. inflateReset keeps the memory and window bits but sets the
    // totals to 0.
    if (offset == 0 && origin == soBeginning) {
        inflateReset(&FZStream);
        FZStream.next_in = FBuffer.data();
        FZStream.avail_in = 0;
        FLastResult = Z_OK;
        // Starting over may take the whole compressed data again.
        SLength = FInitialLength;
        if (!FStream->isSequential())
            FStream->seek(FStreamStartPos);
        FStreamPos = FStreamStartPos;
    } else if (origin == soCurrent && offset >= 0) {
        Skip(offset, false);
    } else if (origin == soBeginning) {
        // A backward target (or the present one) leaves the stream as it is.
        Skip(offset - static_cast<qint64>(FZStream.total_out), false);
    } else if (origin == soEnd && offset == 0) {
        Skip(0, true);
    } else {
        throw EZDecompressionError(InvalidOperation());
    }
    return static_cast<qint64>(FZStream.total_out);
}
