#pragma once
// Deflate and inflate as streams: TZCompressionStream writes the deflated
// form of what is written to it into a destination device, TZDecompressionStream
// delivers the inflated data read from a source device. Both are QIODevices
// themselves, so the copy loops treat them like any other stream.
//
// Window bits 15 give zlib-wrapped data, -15 raw deflate (the zip and gzip
// formats use raw deflate).
//
// The compression stream must be finished to complete its output: call
// Finish() (or close()), which raises when the last bytes cannot be written.
// The destructor finishes a stream that was not finished, but cannot report
// a failure any more.

#include "platform/Exceptions.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include <zlib.h>

// zlib levels 0, 1, zlib's default and 9.
enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };
// The class library's compression levels, mapped by position to the above.
enum TCompressionLevel { clNone, clFastest, clDefault, clMax };

int ZCompressionLevelValue(TZCompressionLevel level);

class EZLibError : public platform::Exception
{
public:
    using platform::Exception::Exception;
};
class EZCompressionError : public EZLibError
{
public:
    using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError
{
public:
    using EZLibError::EZLibError;
};

// A failed write into a file with the system error code behind it (Windows
// numbering). The deflate streams and the copy threads each raise a class
// of their own named EWriteFileStreamError, which differ only in their
// message: handlers catch this base and treat both alike.
class EWriteFileStreamErrorBase : public platform::Exception
{
public:
    EWriteFileStreamErrorBase(const QString &AMessage, int32_t ECode) : platform::Exception(AMessage), FCode(ECode) {}
    int32_t ErrorCode() const noexcept { return FCode; }

private:
    int32_t FCode;
};

// The form in which the file tools keep and show a system error code, so
// that one error reads the same whichever writer or stream meets it: a code
// with any of the bits 0x07FF0000 set, or a failure HRESULT (0x8xxxxxxx, such
// as a device's E_FAIL of facility 0), as it is; a plain system code as
// 0x0007xxxx (7 in the high word, the code's low 16 bits).
constexpr uint32_t FileToolErrorCode(uint32_t ACode)
{
    if (ACode == 0 || (ACode & 0x87FF0000u) != 0)
        return ACode;
    return 0x00070000u | (ACode & 0xFFFFu);
}

namespace ZLibEx {

// The message is the system's text for the code with " (0x%.8x)", the code
// in the form of FileToolErrorCode; ErrorCode is the plain code.
class EWriteFileStreamError : public EWriteFileStreamErrorBase
{
public:
    explicit EWriteFileStreamError(int32_t ECode);
};

} // namespace ZLibEx

class TCustomZStream : public QIODevice
{
    Q_OBJECT
public:
    enum TSeekOrigin { soBeginning, soCurrent, soEnd };
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    ~TCustomZStream() override;

    bool isSequential() const override { return true; }

    // Called once per 64 KiB buffer that goes to (or comes from) the
    // underlying stream.
    TNotifyEvent OnProgress;

    // The class library's stream operations (raising as their classes say).
    virtual qint64 Read(void *buffer, qint64 count) = 0;
    virtual qint64 Write(const void *buffer, qint64 count) = 0;
    virtual qint64 Seek(qint64 offset, TSeekOrigin origin) = 0;

    static constexpr int BufferSize = 65536;

protected:
    explicit TCustomZStream(QIODevice &stream);

    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

    void DoProgress();
    // Puts the underlying stream back where this object last left it.
    void RestorePosition();
    qint64 StreamPosition() const;

    QIODevice *FStream;
    qint64 FStreamStartPos;
    qint64 FStreamPos;
    z_stream FZStream;
    std::vector<unsigned char> FBuffer;
};

class TZCompressionStream : public TCustomZStream
{
    Q_OBJECT
public:
    explicit TZCompressionStream(QIODevice &dest, TZCompressionLevel compressionLevel = zcDefault,
                                 int windowBits = 15);
    TZCompressionStream(TCompressionLevel compressionLevel, QIODevice &dest);
    // Finishes the deflate stream when Finish() was not called; a failure is
    // lost here.
    ~TZCompressionStream() override;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Write(const std::vector<unsigned char> &buffer, qint64 offset, qint64 count);
    qint64 Read(std::vector<unsigned char> &buffer, qint64 offset, qint64 count);
    // Only (0, soCurrent): the input bytes taken so far.
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;

    // Hands bytes to the destination: a file is written through its handle
    // (a failure raises ZLibEx::EWriteFileStreamError with the system code),
    // any other device through its own write (platform::EWriteError when it
    // takes fewer bytes).
    void WriteBuffer(const void *buffer, qint64 count);

    // Writes the rest of the deflate stream and ends it. Raises on failure,
    // also when the very last bytes cannot be written. Once only; later
    // calls do nothing.
    void Finish();
    bool Finished() const { return FFinished; }

    // 0 when nothing was written, else (1 - out / in) * 100.
    float CompressionRate() const;

    void close() override;

private:
    void Init(TZCompressionLevel level, int windowBits);
    void EndDeflate();

    bool FFinished = false;
    bool FDeflateOpen = false;
};

class TZDecompressionStream : public TCustomZStream
{
    Q_OBJECT
public:
    // ALength above 0 limits the compressed bytes taken from the source;
    // 0 means the source's whole size. (For other window bits and no limit
    // give ALength 0.)
    explicit TZDecompressionStream(QIODevice &source, qint64 ALength = 0, int WindowBits = 15);
    ~TZDecompressionStream() override;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Read(std::vector<unsigned char> &buffer, qint64 offset, qint64 count);
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Write(const std::vector<unsigned char> &buffer, qint64 offset, qint64 count);
    // (0, soBeginning) starts over; forward targets skip; (0, soEnd) reads to
    // the end. Returns the inflated bytes produced so far.
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;

    bool atEnd() const override { return FLastResult == Z_STREAM_END; }

    // Compressed bytes the stream may still take from its source.
    qint64 SLength;

private:
    void Skip(qint64 count, bool toEnd);

    qint64 FInitialLength = 0;
    int FLastResult = Z_OK;
    bool FInflateOpen = false;
};
