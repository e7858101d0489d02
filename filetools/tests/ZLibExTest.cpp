/*
 * Checks the deflating and inflating streams against plain zlib and against each other, on memory
 * buffers, a regular file and destinations that fail. Repeatable test data is packed by the
 * compression stream, and the result is unpacked by zlib's own inflate or by the decompression
 * stream. Window bits of -15 mean raw deflate data and 15 a zlib header and checksum, so both
 * sides of a round trip must use the same value. The packed bytes are complete only once the
 * compression stream was finished, closed or destroyed, so the tests look at them after that
 * point.
 */
#include "filetools/ZLibEx.h"
#include "filetools/tests/FailingStream.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Strings together text, random bytes and runs of zeros, so that deflate meets data that packs
// well and data that does not. The same size and seed give the same bytes, so a failure can be
// repeated.
QByteArray MixedData(int size, quint32 seed = 7)
{
    QByteArray data;
    data.reserve(size);
    QRandomGenerator rng(seed);
    const QByteArray text = "The quick brown fox jumps over the lazy dog. ";
    while (data.size() < size) {
        switch (rng.bounded(3)) {
        case 0: data += text.repeated(1 + rng.bounded(20)); break;
        case 1:
            // n is drawn once, before the loop; a draw in the condition would give a new limit at
            // every step and use up the generator.
            for (int i = 0, n = 1 + rng.bounded(3000); i < n; ++i)
                data += char(rng.bounded(256));
            break;
        default: data += QByteArray(1 + rng.bounded(5000), '\0'); break;
        }
    }
    // The last piece usually runs past the wanted size: at 990 of 1000, even one sentence of 45
    // bytes gives 1035, which is cut back to 1000.
    data.truncate(size);
    return data;
}

QByteArray Deflate(const QByteArray &data, int windowBits = -15, TZCompressionLevel level = zcDefault)
{
    // Declared outside the block because the stream writes into it until it is destroyed.
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    {
        TZCompressionStream z(out, level, windowBits);
        z.Write(data.constData(), data.size());
        z.Finish();
    }
    return out.data();
}

// Plain zlib as the independent reader.
QByteArray InflateWithZlib(const QByteArray &data, int windowBits)
{
    // The zeroed fields matter: null allocator pointers make zlib use its own, and no input is
    // announced before the next lines set it.
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, windowBits), Z_OK);
    QByteArray out;
    char buf[4096];
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    int r;
    // Each round yields up to 4096 bytes, and only the filled part is kept. Truncated input cannot
    // hang the loop: without progress inflate returns Z_BUF_ERROR, the loop ends and the check for
    // Z_STREAM_END fails.
    do {
        s.next_out = reinterpret_cast<Bytef *>(buf);
        s.avail_out = sizeof buf;
        r = inflate(&s, Z_NO_FLUSH);
        out.append(buf, int(sizeof buf - s.avail_out));
    } while (r == Z_OK);
    EXPECT_EQ(r, Z_STREAM_END);
    inflateEnd(&s);
    return out;
}

// A source that records how far it was read.
class TracingBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    qint64 furthest = 0;

protected:
    qint64 readData(char *data, qint64 len) override
    {
        const qint64 n = QBuffer::readData(data, len);
        // pos() still stands at the start of this read, as QIODevice moves it only after readData
        // returns, so adding n gives the end of the read. A failed read returns -1 and must not
        // count as a step back.
        furthest = std::max(furthest, pos() + std::max<qint64>(n, 0));
        return n;
    }
};

// A destination that takes only a few bytes.
class ShortBuffer : public QBuffer
{
public:
    qint64 room = 10;

protected:
    // Takes what still fits and reports that smaller count, then 0 once the room is used up: a
    // short write rather than an error.
    qint64 writeData(const char *data, qint64 len) override
    {
        const qint64 n = std::min(len, room);
        room -= n;
        return QBuffer::writeData(data, n);
    }
};

} // namespace

TEST(ZLibEx, EmptyRawStreamIsTwoBytes)
{
    // One final block with fixed codes and nothing in it: the bits 1, 1 and 0, then seven zero
    // bits for the end of the block, ten bits in two bytes. The length is given because the data
    // contains a zero byte.
    EXPECT_EQ(Deflate({}), QByteArray("\x03\x00", 2));
    // The destructor finishes a stream that was not finished explicitly.
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    { TZCompressionStream z(out, zcDefault, -15); }
    EXPECT_EQ(out.data(), QByteArray("\x03\x00", 2));
}

TEST(ZLibEx, RoundTripsThroughZlibForEveryLevelAndWindow)
{
    // A stored deflate block holds at most 65,535 bytes, so at level none the sizes around 64 KiB
    // go from one block to more than one.
    for (int size : {1, 1000, 65535, 65536, 65537, 300000}) {
        const QByteArray data = MixedData(size, quint32(size));
        for (int bits : {-15, 15}) {
            for (TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
                SCOPED_TRACE(testing::Message() << size << " " << bits << " " << level);
                const QByteArray packed = Deflate(data, bits, level);
                EXPECT_EQ(InflateWithZlib(packed, bits), data);
                // And through our own inflate stream.
                QBuffer src;
                src.setData(packed);
                src.open(QIODevice::ReadOnly);
                TZDecompressionStream in(src, 0, bits);
                // Ten bytes more than there is data, so a result of exactly size shows that the
                // stream stopped at its end and not because the buffer was full.
                QByteArray back(size + 10, '\0');
                EXPECT_EQ(in.Read(back.data(), back.size()), size);
                back.truncate(size);
                EXPECT_EQ(back, data);
            }
        }
    }
}

TEST(ZLibEx, ClassLibraryLevelsMapByPosition)
{
    const QByteArray data = MixedData(100000);
    struct Case { TCompressionLevel cl; TZCompressionLevel zc; };
    for (Case c : {Case{clNone, zcNone}, Case{clFastest, zcFastest}, Case{clDefault, zcDefault},
                   Case{clMax, zcMax}}) {
        QBuffer a, b;
        a.open(QIODevice::ReadWrite);
        b.open(QIODevice::ReadWrite);
        {
            // This form takes no window bits; equal output shows that it writes the zlib format,
            // as the 15 below does.
            TZCompressionStream za(c.cl, a);
            TZCompressionStream zb(b, c.zc, 15);
            za.Write(data.constData(), data.size());
            zb.Write(data.constData(), data.size());
        }
        EXPECT_EQ(a.data(), b.data());
    }
    EXPECT_EQ(ZCompressionLevelValue(zcNone), 0);
    EXPECT_EQ(ZCompressionLevelValue(zcFastest), 1);
    // -1 is zlib's Z_DEFAULT_COMPRESSION, which leaves the choice of the level to zlib.
    EXPECT_EQ(ZCompressionLevelValue(zcDefault), -1);
    EXPECT_EQ(ZCompressionLevelValue(zcMax), 9);
}

TEST(ZLibEx, ByteArrayFormWritesTheSameAsTheUntypedForm)
{
    const QByteArray data = MixedData(200000);
    std::vector<unsigned char> bytes(data.begin(), data.end());
    QBuffer a, b;
    a.open(QIODevice::ReadWrite);
    b.open(QIODevice::ReadWrite);
    {
        TZCompressionStream za(a, zcDefault, -15);
        TZCompressionStream zb(b, zcDefault, -15);
        // Odd-sized pieces test the offset: 25 full ones make 194,425 bytes and the last one has
        // 5,575.
        for (qint64 off = 0; off < data.size(); off += 7777) {
            const qint64 n = std::min<qint64>(7777, data.size() - off);
            EXPECT_EQ(za.Write(data.constData() + off, n), n);
            EXPECT_EQ(zb.Write(bytes, off, n), n);
        }
        // Moving by 0 from the current position is the one seek a compression stream accepts; it
        // tells how many unpacked bytes were written.
        EXPECT_EQ(za.Seek(0, TCustomZStream::soCurrent), data.size());
    }
    EXPECT_EQ(a.data(), b.data());
    // Through QIODevice::write as the copy loops use it.
    QBuffer c;
    c.open(QIODevice::ReadWrite);
    {
        TZCompressionStream zc(c, zcDefault, -15);
        EXPECT_EQ(zc.write(data), data.size());
        zc.close();
    }
    EXPECT_EQ(c.data(), a.data());
}

TEST(ZLibEx, CompressionRateAndProgress)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    TZCompressionStream z(out, zcDefault, -15);
    // Before any input the rate is 0, not the result of a division by zero.
    EXPECT_EQ(z.CompressionRate(), 0.0f);
    int calls = 0;
    QObject *sender = nullptr;
    z.OnProgress = [&](QObject *s) { ++calls; sender = s; };
    const QByteArray data = MixedData(1 << 20);
    z.Write(data.constData(), data.size());
    z.Finish();
    EXPECT_GT(calls, 0);
    EXPECT_EQ(sender, &z);
    // The rate is the percentage saved: 1,000 bytes packed into 250 give 75. It can be compared
    // with the buffer only after Finish, when all output has arrived.
    const float expected = float((1.0 - double(out.size()) / double(data.size())) * 100.0);
    EXPECT_NEAR(z.CompressionRate(), expected, 0.001);
}

TEST(ZLibEx, MisuseRaisesInvalidOperation)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    TZCompressionStream z(out);
    char c;
    EXPECT_THROW(z.Read(&c, 1), EZCompressionError);
    EXPECT_THROW(z.Seek(1, TCustomZStream::soCurrent), EZCompressionError);
    // Refused although the stream is still at 0: what is allowed depends on the origin, not on
    // whether the position would change.
    EXPECT_THROW(z.Seek(0, TCustomZStream::soBeginning), EZCompressionError);
    try {
        z.Read(&c, 1);
    } catch (const EZCompressionError &e) {
        EXPECT_EQ(e.message(), "Invalid ZStream operation!");
    }

    QBuffer src;
    src.setData(Deflate("abc", 15));
    src.open(QIODevice::ReadOnly);
    TZDecompressionStream in(src);
    EXPECT_THROW(in.Write("x", 1), EZDecompressionError);
    // The inherited QIODevice call must raise as well, not just return -1.
    EXPECT_THROW(in.write("x", 1), EZDecompressionError);
    EXPECT_THROW(in.Seek(-1, TCustomZStream::soCurrent), EZDecompressionError);
    EXPECT_THROW(in.Seek(1, TCustomZStream::soEnd), EZDecompressionError);
}

TEST(ZLibEx, CorruptDataRaisesWithZlibsText)
{
    QBuffer src;
    // The lowest three bits of 0xff say final block and block type 3, which deflate reserves, so
    // inflate fails on the first byte.
    src.setData(QByteArray("\xff\xff\xff\xff\xff\xff", 6));
    src.open(QIODevice::ReadOnly);
    TZDecompressionStream in(src, 0, -15);
    char buf[100];
    try {
        in.Read(buf, sizeof buf);
        FAIL() << "no exception";
    } catch (const EZDecompressionError &e) {
        EXPECT_EQ(e.message(), QString::fromLatin1(zError(Z_DATA_ERROR)));
    }
}

TEST(ZLibEx, APresetDictionaryRequestIsAnError)
{
    // A zlib stream made with a preset dictionary: its header asks for it.
    const QByteArray dictionary("backup archive segment entry");
    const QByteArray data("backup archive segment entry, backup archive");
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
    // Must come before the first deflate call, so that the header can carry the dictionary's
    // checksum and the flag that asks for it.
    ASSERT_EQ(deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(dictionary.constData()),
                                   uInt(dictionary.size())),
              Z_OK);
    QByteArray packed(256, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = uInt(packed.size());
    // One call is enough only because 256 bytes hold the whole result; with less room deflate
    // would return Z_OK and the packed data would be incomplete.
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.truncate(qsizetype(z.total_out));
    deflateEnd(&z);

    QBuffer src;
    src.setData(packed);
    src.open(QIODevice::ReadOnly);
    TZDecompressionStream in(src, 0, 15);
    char buf[100];
    try {
        in.Read(buf, sizeof buf);
        FAIL() << "no exception";
    } catch (const EZDecompressionError &e) {
        // Z_NEED_DICT is a positive code, unlike zlib's errors, so a test for negative results
        // alone would let it pass.
        EXPECT_EQ(e.message(), QString::fromLatin1(zError(Z_NEED_DICT)));
    }
}

TEST(ZLibEx, LimitedInflateStopsAtItsDataAndRepositionsTheSource)
{
    const QByteArray data = MixedData(150000);
    const QByteArray packed = Deflate(data);
    const QByteArray tail = MixedData(100000, 99);
    TracingBuffer src;
    src.setData(QByteArray("HEAD") + packed + tail);
    src.open(QIODevice::ReadOnly);
    src.seek(4);
    // The limit counts compressed bytes from the source's current position, here 4, so the last
    // byte that may be read lies at 4 + packed.size().
    TZDecompressionStream in(src, packed.size(), -15);
    QByteArray back(data.size() + 100, '\0');
    EXPECT_EQ(in.Read(back.data(), back.size()), data.size());
    EXPECT_EQ(back.left(data.size()), data);
    EXPECT_LE(src.furthest, 4 + packed.size());
    EXPECT_EQ(src.pos(), 4 + packed.size());
    EXPECT_EQ(in.Read(back.data(), 10), 0);
    EXPECT_TRUE(in.atEnd());

    // Without a limit the buffer reads on, and the source is still put back
    // right after the compressed data.
    TracingBuffer src2;
    src2.setData(packed + tail);
    src2.open(QIODevice::ReadOnly);
    TZDecompressionStream in2(src2, 0, -15);
    EXPECT_EQ(in2.Read(back.data(), back.size()), data.size());
    EXPECT_GT(src2.furthest, packed.size());
    EXPECT_EQ(src2.pos(), packed.size());
}

TEST(ZLibEx, ReadingPastTheEndGivesFewerThenZero)
{
    const QByteArray data = MixedData(1000);
    QBuffer src;
    src.setData(Deflate(data));
    src.open(QIODevice::ReadOnly);
    TZDecompressionStream in(src, 0, -15);
    char buf[600];
    EXPECT_EQ(in.Read(buf, 600), 600);
    EXPECT_EQ(in.Read(buf, 600), 400);
    EXPECT_EQ(in.Read(buf, 600), 0);
    // At the end the QIODevice call gives 0 too, not -1.
    EXPECT_EQ(in.read(buf, 600), 0);
}

TEST(ZLibEx, TruncatedDataEndsWithoutAnEndlessLoop)
{
    const QByteArray data = MixedData(100000);
    QBuffer src;
    // The cut removes the final block's end, so inflate runs out of input without reaching
    // Z_STREAM_END. That is no exception here: the caller gets what could be unpacked, then 0.
    src.setData(Deflate(data).left(1000));
    src.open(QIODevice::ReadOnly);
    TZDecompressionStream in(src, 0, -15);
    QByteArray back(data.size(), '\0');
    const qint64 got = in.Read(back.data(), back.size());
    EXPECT_LT(got, data.size());
    EXPECT_EQ(in.Read(back.data(), back.size()), 0);
}

TEST(ZLibEx, SeekingTheInflateStream)
{
    const QByteArray data = MixedData(200000);
    const QByteArray packed = Deflate(data);
    QBuffer src;
    src.setData(QByteArray("XY") + packed);
    src.open(QIODevice::ReadOnly);
    src.seek(2);
    TZDecompressionStream in(src, packed.size(), -15);
    // Raw deflate data does not record its unpacked length, so this has to inflate everything to
    // find the end.
    EXPECT_EQ(in.Seek(0, TCustomZStream::soEnd), data.size());

    // Back to the start: everything can be read again (the limit included).
    EXPECT_EQ(in.Seek(0, TCustomZStream::soBeginning), 0);
    // The start is where the source stood when the stream was made, after the two foreign bytes,
    // not the beginning of the source.
    EXPECT_EQ(src.pos(), 2);
    EXPECT_EQ(in.Seek(1000, TCustomZStream::soCurrent), 1000);
    EXPECT_EQ(in.Seek(5000, TCustomZStream::soBeginning), 5000);
    EXPECT_EQ(in.Seek(10, TCustomZStream::soBeginning), 5000); // backwards: ignored
    EXPECT_EQ(in.Seek(5000, TCustomZStream::soBeginning), 5000);
    QByteArray back(data.size(), '\0');
    EXPECT_EQ(in.Read(back.data(), back.size()), data.size() - 5000);
    EXPECT_EQ(back.left(data.size() - 5000), data.mid(5000));

    in.Seek(0, TCustomZStream::soBeginning);
    // One byte past the end: a forward seek inflates and discards, and running out of data on the
    // way raises, whereas Read would just return less.
    EXPECT_THROW(in.Seek(data.size() + 1, TCustomZStream::soCurrent), platform::EReadError);
}

TEST(ZLibEx, DiskFullWhileDeflatingCarriesCode112)
{
    QFile full("/dev/full");
    // Every write to /dev/full fails for lack of space. Unbuffered keeps Qt from holding the data
    // back, and level none makes the output as large as the input, so the failure comes during
    // Write.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    TZCompressionStream z(full, zcNone, -15);
    const QByteArray data = MixedData(300000);
    try {
        z.Write(data.constData(), data.size());
        FAIL() << "no exception";
    } catch (const ZLibEx::EWriteFileStreamError &e) {
        EXPECT_EQ(e.ErrorCode(), 112);
        // The low half, 0x0070, is 112 in hexadecimal, the Windows code for a full disk.
        EXPECT_TRUE(e.message().endsWith("(0x00070070)")) << e.message().toStdString();
    }
}

TEST(ZLibEx, FailedFinalWriteIsReported)
{
    // Little data: nothing reaches the file before the stream is finished,
    // so the only write is the last one.
    {
        QFile full("/dev/full");
        // Not unbuffered this time: Qt could take the few bytes into its own buffer and fail only
        // later, yet Finish itself has to report the error.
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        TZCompressionStream z(full, zcDefault, -15);
        z.Write("hello", 5);
        try {
            z.Finish();
            FAIL() << "no exception";
        } catch (const ZLibEx::EWriteFileStreamError &e) {
            EXPECT_EQ(e.ErrorCode(), 112);
        }
        // A failed Finish still counts as finished, so nothing is left for the destructor to
        // finish.
        EXPECT_TRUE(z.Finished());
    }
    {
        QFile full("/dev/full");
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        TZCompressionStream z(full, zcDefault, -15);
        z.Write("hello", 5);
        EXPECT_THROW(z.close(), ZLibEx::EWriteFileStreamError);
    }
    {
        ShortBuffer out;
        out.open(QIODevice::ReadWrite);
        TZCompressionStream z(out, zcNone, -15);
        // Stored, the 17 bytes need a block header of 5 more, 22 in all, and the buffer takes only
        // 10.
        z.Write("hello hello hello", 17);
        EXPECT_THROW(z.Finish(), platform::EWriteError);
    }
}

TEST(ZLibEx, WritesIntoARegularFileThroughItsHandle)
{
    QTemporaryDir dir;
    const QByteArray data = MixedData(500000);
    QFile f(dir.filePath("out.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // These bytes may still wait in Qt's buffer when the stream starts; the compressed data must
    // land behind them all the same.
    f.write("PREFIX");
    {
        TZCompressionStream z(f, zcDefault, -15);
        z.Write(data.constData(), data.size());
        z.Finish();
    }
    // Where the stream left the file: the next write must follow the compressed data directly,
    // which makes that data end - 6 bytes long.
    const qint64 end = f.pos();
    f.write("SUFFIX");
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    EXPECT_EQ(all.size(), end + 6);
    EXPECT_TRUE(all.startsWith("PREFIX"));
    EXPECT_TRUE(all.endsWith("SUFFIX"));
    EXPECT_EQ(InflateWithZlib(all.mid(6, int(end - 6)), -15), data);
}

TEST(ZLibEx, StreamsPutBackAMovedUnderlyingStream)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    TZCompressionStream z(out, zcNone, -15);
    const QByteArray data = MixedData(70000);
    z.Write(data.constData(), data.size());
    out.seek(0); // someone else moved it
    // The rest must go where the stream's own output ended; at 0 it would overwrite what was
    // already written.
    z.Finish();
    EXPECT_EQ(InflateWithZlib(out.data(), -15), data);
}

TEST(ZLibEx, FileStreamFailuresCarryTheirSystemCode)
{
    const QByteArray data = MixedData(300000);
    for (bool shortWrites : {false, true}) {
        // Two different codes show that the stream passes on the code of the failure and does not
        // take every failed write for a full disk.
        for (uint32_t code : {112u, 5u}) {
            FailingStream out({}, 70000, code);
            out.setShortWrites(shortWrites);
            TZCompressionStream z(out, zcNone, -15);
            try {
                z.Write(data.constData(), data.size());
                // Inside the try as well, since the failure may show in either call.
                z.Finish();
                FAIL() << "no exception";
            } catch (const ZLibEx::EWriteFileStreamError &e) {
                EXPECT_EQ(e.ErrorCode(), int32_t(code));
            }
        }
    }
    // The last write only.
    FailingStream out({}, 3, 112);
    TZCompressionStream z(out, zcDefault, -15);
    z.Write("hello", 5);
    try {
        z.Finish();
        FAIL() << "no exception";
    } catch (const ZLibEx::EWriteFileStreamError &e) {
        EXPECT_EQ(e.ErrorCode(), 112);
    }
}

TEST(ZLibEx, SourceReadFailureRaises)
{
    const QByteArray packed = Deflate(MixedData(300000));
    // Unlike truncated data, which just ends the reading, a source that fails must raise and keep
    // its code.
    FailingStream in(packed, 1000, 30, FailingStream::FailReads);
    TZDecompressionStream z(in, 0, -15);
    QByteArray back(300000, '\0');
    try {
        z.Read(back.data(), back.size());
        FAIL() << "no exception";
    } catch (const platform::EReadError &e) {
        EXPECT_EQ(e.code(), 30u);
    }
}
