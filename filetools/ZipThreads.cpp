#include "filetools/ZipThreads.h"

#include "filetools/AesLib.h"
#include "filetools/XlFileUtils.h"
#include "foundation/Translation.h"

#include <zlib.h>

#include <vector>

namespace {

// The write end of a decryption run: takes the decrypted entry data,
// inflates it when it is deflated, and keeps the CRC-32 and the size of the
// result. A deflate stream that is corrupt, or that goes on after its end,
// fails the write, which ends the decryption run.
class TEntryCheckDevice : public QIODevice
{
public:
    explicit TEntryCheckDevice(bool AInflate) : FInflate(AInflate)
    {
        if (FInflate)
            FInflateOpen = inflateInit2(&FZ, -15) == Z_OK;
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ~TEntryCheckDevice() override
    {
        if (FInflateOpen)
            inflateEnd(&FZ);
    }

    bool isSequential() const override { return true; }
    uint32_t Crc() const { return FCrc; }
    qint64 Size() const { return FSize; }
    // The data was complete: a deflate stream reached its end.
    bool Complete() const { return !FFailed && (!FInflate || FEnded); }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *AData, qint64 ALen) override
    {
        if (FFailed)
            return -1;
        if (!FInflate) {
            Add(reinterpret_cast<const unsigned char *>(AData), ALen);
            return ALen;
        }
        if (!FInflateOpen || (FEnded && ALen > 0))
            return Fail();
        FZ.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData));
        FZ.avail_in = 0;
        qint64 rest = ALen;
        for (;;) {
            if (FZ.avail_in == 0 && rest > 0) {
                const uInt n = uInt(qMin<qint64>(rest, 1 << 30));
                FZ.avail_in = n;
                rest -= n;
            }
            FZ.next_out = FOut.data();
            FZ.avail_out = uInt(FOut.size());
            const int rc = inflate(&FZ, Z_NO_FLUSH);
            Add(FOut.data(), qint64(FOut.size() - FZ.avail_out));
            if (rc == Z_STREAM_END) {
                FEnded = true;
                if (FZ.avail_in > 0 || rest > 0)
                    return Fail();
                break;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return Fail();
            // All input taken and the output buffer not filled: nothing pending.
            if (FZ.avail_in == 0 && rest == 0 && FZ.avail_out != 0)
                break;
        }
        return ALen;
    }

private:
    void Add(const unsigned char *AData, qint64 ALen)
    {
        if (ALen <= 0)
            return;
        FCrc = uint32_t(crc32_z(FCrc, AData, size_t(ALen)));
        FSize += ALen;
    }
    qint64 Fail()
    {
        FFailed = true;
        return -1;
    }

    bool FInflate;
    bool FInflateOpen = false;
    bool FEnded = false;
    bool FFailed = false;
    z_stream FZ{};
    std::vector<unsigned char> FOut = std::vector<unsigned char>(0x10000);
    uint32_t FCrc = 0;
    qint64 FSize = 0;
};

} // namespace

// ---- TZipThread ---------------------------------------------------------------------

TZipThread::TZipThread(const QString &AFileName, TEncryption *AEncryption, bool ASpeedLimit, int ABufSize,
                       QThread::Priority APriority)
    : TGZipThread(AFileName, QString(), AEncryption, true, ABufSize, APriority), FSpeedLimit(ASpeedLimit)
{
    FErrFlag = ZipErrorType;
}

// ---- TZipWriteThread ----------------------------------------------------------------

TZipWriteThread::TZipWriteThread(const QString &AFileName, TEncryption *AEncryption, QIODevice *ZStream,
                                 bool ACompress, bool ASuspend, bool ASpeedLimit, int ABufSize,
                                 QThread::Priority APriority, const TFileProgressEvent &AOnProgress)
    : TZipThread(AFileName, AEncryption, ASpeedLimit, ABufSize, APriority), FZStream(ZStream)
{
    FCompress = ACompress;
    SetOnProgress(AOnProgress);
    if (ZStream)
        SetDestStream(ZStream, false);
    StartUnlessSuspended(ASuspend);
}

TZipWriteThread::TZipWriteThread(std::unique_ptr<QIODevice> ASource, TEncryption *AEncryption,
                                 QIODevice *ZStream, bool ACompress, bool ASuspend, bool ASpeedLimit,
                                 int ABufSize, QThread::Priority APriority, const TFileProgressEvent &AOnProgress)
    : TZipThread(QString(), AEncryption, ASpeedLimit, ABufSize, APriority), FSource(std::move(ASource)),
      FZStream(ZStream)
{
    FCompress = ACompress;
    SetOnProgress(AOnProgress);
    if (ZStream)
        SetDestStream(ZStream, false);
    StartUnlessSuspended(ASuspend);
}

TZipWriteThread::~TZipWriteThread()
{
    StopAndWait();
}

void TZipWriteThread::Execute()
{
    FinishThread(WriteEntry());
}

int TZipWriteThread::WriteEntry()
{
    if (!SourceName.isEmpty()) {
        try {
            FSource = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
        } catch (const std::exception &E) {
            FSysErrMsg = platform::exceptionMessage(E);
            FSource.reset();
            return errOpenSource;
        }
    } else if (!FSource) {
        return errNoSource;
    }

    int result = 0;
    try {
        if (FZStream) {
            result = WriteStream(*FSource, FCompress);
        } else {
            const qint64 start = FSource->pos();
            const qint64 size = FSource->size() - start;
            DoProgress(acPrepare, -size, false);
            result = CopyStream(*FSource, nullptr, size, false);
            // The CRC and size measured here describe the entry: a source
            // that changed its size meanwhile matches neither state.
            if (result == 0 && FSource->size() - start != UTotal) {
                FSysErrMsg = _("The size of the source changed while it was read.");
                result = errRead;
            }
        }
    } catch (const std::exception &E) {
        FSysErrMsg = platform::exceptionMessage(E);
        result = errRead;
    }
    FSource.reset();
    return result;
}

// ---- TZipVerifyThread ---------------------------------------------------------------

TZipVerifyThread::TZipVerifyThread(TEncryption *AEncryption, uint32_t ACrc, QIODevice &ZStream, qint64 ALength,
                                   qint64 USize, bool ACompress, bool ASuspend, bool ASpeedLimit, int ABufSize,
                                   QThread::Priority APriority, const TFileProgressEvent &AOnProgress)
    : TZipThread(QString(), AEncryption, ASpeedLimit, ABufSize, APriority), FZStream(&ZStream),
      FLength(ALength), FSize(USize)
{
    FCompress = ACompress;
    SetOnProgress(AOnProgress);
    FCrc = ACrc; // taken when the check starts
    StartUnlessSuspended(ASuspend);
}

TZipVerifyThread::~TZipVerifyThread()
{
    StopAndWait();
}

void TZipVerifyThread::Execute()
{
    int result = 0;
    try {
        result = CheckEntry();
    } catch (const std::exception &E) {
        FSysErrMsg = platform::exceptionMessage(E);
        result = errRead;
    }
    FinishThread(result);
}

int TZipVerifyThread::CheckEntry()
{
    FExpectedCrc = FCrc;
    FCrc = 0;
    if (FCrypting)
        return CheckEncryptedEntry();

    DoProgress(acVerify, -FSize, false);
    const int result = FCompress ? DecompressStream(*FZStream, nullptr, FLength, true)
                                 : CopyStream(*FZStream, nullptr, FLength, true);
    if (result != 0)
        return result;
    // A deflate stream that inflates to another size than the header says
    // is as wrong as one with another CRC.
    if (FCrc != FExpectedCrc || UTotal != FSize)
        return errVerify;
    return 0;
}

int TZipVerifyThread::CheckEncryptedEntry()
{
    // The authentication code proves that the stored frame is the one that
    // was written; inflating its content and comparing CRC (AE-1) or size
    // (AE-2) proves that the frame holds the entry's data.
    DoProgress(acVerify, -FLength, false);
    TEntryCheckDevice check(FCompress);
    const TOpResult op =
        FCrypting->DecryptStreamEx(*FZStream, &check, FLength, true, [this] { return GetUserBreak(); });
    if (op == orUserBreak)
        return errUserBreak;
    if (op != orOk || !check.Complete() || check.Size() != FSize)
        return errVerify;
    FCrc = check.Crc();
    UTotal = check.Size();
    if (FAesVersion != 2 && FCrc != FExpectedCrc)
        return errVerify;
    return 0;
}
