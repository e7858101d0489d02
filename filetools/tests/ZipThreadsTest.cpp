/*
 * Runs the zip write and verify threads on small in-memory streams and temporary files and checks
 * the error codes, CRCs and totals they leave behind. Each test sets a thread up, calls Start,
 * then WaitFor, and only then reads results or the output buffer. RawDeflate, RawInflate and
 * Encrypt prepare or undo the data independently of the threads, so a thread's output is not
 * judged by the thread itself. Buffers are declared before the thread that uses them, so that they
 * are destroyed after it.
 */
#include "filetools/ZipThreads.h"
#include "filetools/tests/DeflateHelpers.h"

#include "filetools/AesLib.h"
#include "filetools/tests/FailingStream.h"
#include "testsupport/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Takes a bare deflate stream, without zlib header or checksum (-15). Z_FINISH does all the work
// in one call, so the result must fit into the 4 MiB buffer; larger or damaged data gives an empty
// array, which then fails the caller's comparison.
QByteArray RawInflate(const QByteArray &data)
{
    z_stream s{};
    inflateInit2(&s, -15);
    QByteArray out(1 << 22, '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = inflate(&s, Z_FINISH);
    out.truncate(rc == Z_STREAM_END ? int(s.total_out) : 0);
    inflateEnd(&s);
    return out;
}

// 88890 bytes of repetitive text: large enough to need many 4096-byte pieces, and sure to shrink
// when deflated.
QByteArray SampleText()
{
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + QByteArray::number(i) + " of the sample text\r\n";
    return text;
}

// Gives the complete frame as it stands in an archive: salt, password verifier, encrypted data and
// authentication code.
QByteArray Encrypt(TEncryption &encryption, const QByteArray &plain)
{
    QByteArray in = plain;
    QBuffer source(&in);
    source.open(QIODevice::ReadOnly);
    QByteArray frame;
    QBuffer dest(&frame);
    dest.open(QIODevice::WriteOnly);
    EXPECT_TRUE(encryption.EncryptStream(source, dest, false));
    return frame;
}

// Runs a verify thread on AData and gives its ErrorCode.
int32_t VerifyCode(const QByteArray &AData, TEncryption *AEncryption, uint32_t ACrc, qint64 ASize, bool ACompress,
                   int AAesVersion = 1)
{
    QByteArray data = AData;
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    TZipVerifyThread thread(AEncryption, ACrc, stream, data.size(), ASize, ACompress, true, false, 4096,
                            QThread::NormalPriority, {});
    // Has to be set before Start, since it decides whether the CRC counts.
    thread.SetAesVersion(AAesVersion);
    thread.Start();
    EXPECT_TRUE(thread.WaitFor());
    return thread.ErrorCode();
}

// GoogleTest makes a new fixture object for each test, so files written through env belong to one
// test only.
class ZipThreads : public ::testing::Test
{
protected:
    testsupport::TestEnvironment env;
};

} // namespace

TEST_F(ZipThreads, WriteThreadDeflatesStoresOrOnlyMeasuresAFile)
{
    const QByteArray text = SampleText();
    const QString name = env.writeFile("src/text.txt", text);

    struct Case
    {
        bool withDest;
        // Without a destination the thread only reads and measures, even when compress is true:
        // the compressed total then equals the file's size.
        bool compress;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dest " << c.withDest << " compress " << c.compress);
        QByteArray out;
        QBuffer dest(&out);
        dest.open(QIODevice::WriteOnly);
        dest.write("PREFIX"); // the entry's data goes to the stream's position
        std::vector<TFileAction> actions;
        TZipWriteThread thread(name, nullptr, c.withDest ? &dest : nullptr, c.compress, true, true, 4096,
                               QThread::NormalPriority,
                               [&](TFileAction a, qint64 n, bool) {
                                   // Only calls with a negative count are kept; the first of them
                                   // shows which action the thread began with.
                                   if (n < 0)
                                       actions.push_back(a);
                               });
        thread.Start();
        ASSERT_TRUE(thread.WaitFor());
        EXPECT_EQ(thread.ErrorCode(), 0) << thread.SysErrorMsg().toStdString();
        EXPECT_EQ(thread.Crc(), Crc(text));
        EXPECT_EQ(thread.GetUTotal(), text.size());
        ASSERT_FALSE(actions.empty());
        if (!c.withDest) {
            EXPECT_EQ(actions.front(), acPrepare);
            EXPECT_EQ(out, QByteArray("PREFIX"));
            EXPECT_EQ(thread.GetCTotal(), text.size());
        } else if (c.compress) {
            EXPECT_EQ(actions.front(), acCompress);
            EXPECT_EQ(RawInflate(out.mid(6)), text);
            // The total counts the entry's own bytes and not the 6 of the prefix already in the
            // stream.
            EXPECT_EQ(thread.GetCTotal(), out.size() - 6);
            EXPECT_LT(thread.GetCTotal(), text.size());
        } else {
            EXPECT_EQ(out.mid(6), text);
            EXPECT_EQ(thread.GetCTotal(), text.size());
        }
    }
}

TEST_F(ZipThreads, WriteThreadFailuresCarryTheZipErrorType)
{
    const QString name = env.writeFile("src/a.bin", QByteArray(100000, 'x'));

    // Neither a file nor a stream.
    {
        QBuffer dest;
        dest.open(QIODevice::WriteOnly);
        TZipWriteThread thread(std::unique_ptr<QIODevice>(), nullptr, &dest, true, true, true, 4096,
                               QThread::NormalPriority, {});
        thread.Start();
        thread.WaitFor();
        EXPECT_EQ(thread.ErrorCode(), 0x4112);
    }
    // A file that cannot be opened.
    {
        QBuffer dest;
        dest.open(QIODevice::WriteOnly);
        TZipWriteThread thread(env.path("src/missing.bin"), nullptr, &dest, true, true, true, 4096,
                               QThread::NormalPriority, {});
        thread.Start();
        thread.WaitFor();
        EXPECT_EQ(thread.ErrorCode(), 0x4102);
        EXPECT_FALSE(thread.SysErrorMsg().isEmpty());
    }
    // Failing destinations: a full disk and another write error, plain and deflated.
    struct Case
    {
        uint32_t code;
        bool compress;
        int32_t expected;
    } cases[] = {{112, false, 0x4107}, {112, true, 0x4107}, {5, false, 0x4105}, {5, true, 0x4105}};
    // The destination's system error decides the code, 112 giving 0x4107 and 5 giving 0x4105, and
    // it must come through the same way with and without deflating.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " compress " << c.compress);
        FailingStream dest({}, 10, c.code, FailingStream::FailWrites);
        TZipWriteThread thread(name, nullptr, &dest, c.compress, true, true, 4096, QThread::NormalPriority, {});
        thread.Start();
        thread.WaitFor();
        EXPECT_EQ(thread.ErrorCode(), c.expected);
    }
}

TEST_F(ZipThreads, WriteThreadFreesTheStreamItWasGiven)
{
    auto source = std::make_unique<QBuffer>();
    source->setData(QByteArray("stream data"));
    source->open(QIODevice::ReadOnly);
    // A QPointer becomes null when its object is deleted, so it can be asked after the ownership
    // has moved to the thread.
    QPointer<QBuffer> watch(source.get());
    QByteArray out;
    QBuffer dest(&out);
    dest.open(QIODevice::WriteOnly);
    TZipWriteThread thread(std::move(source), nullptr, &dest, false, true, true, 4096, QThread::NormalPriority, {});
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.ErrorCode(), 0);
    EXPECT_EQ(out, QByteArray("stream data"));
    // The thread object still exists here, so the stream was freed by the end of the run and not
    // by the thread's destructor.
    EXPECT_TRUE(watch.isNull());
}

TEST_F(ZipThreads, VerifyThreadCatchesAlteredPlainAndDeflatedData)
{
    const QByteArray text = SampleText();
    const QByteArray deflated = RawDeflate(text);
    QByteArray flippedStored = text;
    flippedStored[100] = char(flippedStored[100] ^ 0x01);
    QByteArray flippedDeflated = deflated;
    flippedDeflated[deflated.size() / 2] = char(flippedDeflated[deflated.size() / 2] ^ 0x10);

    EXPECT_EQ(VerifyCode(text, nullptr, Crc(text), text.size(), false), 0);
    EXPECT_EQ(VerifyCode(deflated, nullptr, Crc(text), text.size(), true), 0);
    EXPECT_EQ(VerifyCode(flippedStored, nullptr, Crc(text), text.size(), false), 0x410C);
    const int32_t code = VerifyCode(flippedDeflated, nullptr, Crc(text), text.size(), true);
    // The flipped bit may break the deflate stream or leave one that inflates to other bytes, so
    // either code is right.
    EXPECT_TRUE(code == 0x410C || code == 0x4104) << std::hex << code;
    // The CRC of the data, but another size in the header.
    EXPECT_EQ(VerifyCode(deflated, nullptr, Crc(text), text.size() + 1, true), 0x410C);
}

TEST_F(ZipThreads, VerifyThreadChecksTheContentOfEncryptedEntries)
{
    TEncryption encryption("secret", 3, 4096);
    const QByteArray text = SampleText();
    // The replacement has the same length, so the size still matches and only the CRC can tell the
    // two texts apart.
    const QByteArray other = QByteArray(text).replace("line", "LINE");
    const QByteArray frame = Encrypt(encryption, RawDeflate(text));
    const QByteArray small = "tiny";
    const QByteArray smallFrame = Encrypt(encryption, RawDeflate(small));
    QByteArray flipped = frame;
    // Past the 16 bytes of salt and 2 of verifier, so the password is still accepted and the
    // change lies in the encrypted data.
    flipped[30] = char(flipped[30] ^ 0x01);

    struct Case
    {
        const char *what;
        QByteArray data;
        uint32_t crc;
        qint64 size;
        int aesVersion;
        int32_t expected;
    } cases[] = {
        {"AE-1 sound", frame, Crc(text), text.size(), 1, 0},
        {"AE-1 flipped byte", flipped, Crc(text), text.size(), 1, 0x410C},
        {"AE-1 truncated", frame.left(frame.size() - 3), Crc(text), text.size(), 1, 0x410C},
        // A frame with a valid authentication code whose content is not the
        // entry's data: only inflating and comparing finds that.
        {"AE-1 other content", frame, Crc(other), text.size(), 1, 0x410C},
        {"AE-2 sound (CRC not stored)", smallFrame, 0, small.size(), 2, 0},
        {"AE-2 other size", smallFrame, 0, small.size() + 1, 2, 0x410C},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VerifyCode(c.data, &encryption, c.crc, c.size, true, c.aesVersion), c.expected);
    }

    // An empty encrypted file: a frame of no data, actual method 0.
    const QByteArray emptyFrame = Encrypt(encryption, QByteArray());
    // 16 bytes of salt, then 2 of verifier and 10 of authentication code, with nothing between
    // them.
    EXPECT_EQ(emptyFrame.size(), 16 + 12);
    EXPECT_EQ(VerifyCode(emptyFrame, &encryption, 0, 0, false, 2), 0);

    // A wrong password fails at the verifier.
    TEncryption wrong("other", 3, 4096);
    EXPECT_EQ(VerifyCode(frame, &wrong, Crc(text), text.size(), true), 0x410C);
}
