// The gzip writer: whole files compared byte for byte with hand-checked
// fixtures (header with the sizes sub-field, Latin-1 and UTF-8 names, the
// AES sub-field and frame with a fixed salt), real gzip reading what we
// write, encrypted members decrypted again, the zip entry data path, and
// the failures: full disk, a source that changes, cancel, temporary files.

#include "filetools/GZipFiles.h"

#include "filetools/AesLib.h"
#include "filetools/tests/FailingStream.h"
#include "filetools/tests/ToolProcess.h"
#include "platform/ErrorCodes.h"
#include "platform/ExtAttributes.h"
#include "platform/FileSystem.h"
#include "testsupport/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <random>
#include <zlib.h>

using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// In hex this is 0x3B9ACA00, so it shows up in a member as the bytes 00 ca 9a 3b at offset 4. The
// binary fixtures and the hex strings in HeaderBytesAndNames contain those bytes, so changing the
// value breaks them all.
constexpr uint32_t kFixtureTime = 1000000000; // 2001-09-09 01:46:40 UTC

QByteArray Fixture(const char *AName)
{
    return readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/") + QLatin1String(AName));
}

// std::mt19937 yields the same sequence for a given seed with any standard library, so a length
// and seed pair names one fixed block of data and a failing run can be repeated exactly.
QByteArray Noise(int ALength, unsigned ASeed)
{
    std::mt19937 random(ASeed);
    QByteArray result(ALength, Qt::Uninitialized);
    for (char &c : result)
        c = char(random() & 0xFF);
    return result;
}

// Half noise, half text: something deflate shrinks but not to nothing.
QByteArray MixedData(int ALength, unsigned ASeed)
{
    // For 300000 bytes this gives 150000 of noise, then 3334 copies of the 45-byte sentence,
    // 150030 bytes, of which the final resize cuts 30. The noise half barely shrinks, so the
    // deflated size stays near half the input, which the tests with a byte limit or several
    // progress steps rely on.
    QByteArray result = Noise(ALength / 2, ASeed);
    while (result.size() < ALength)
        result += "The quick brown fox jumps over the lazy dog. ";
    result.resize(ALength);
    return result;
}

uint32_t CrcOf(const QByteArray &AData)
{
    return uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(AData.constData()), size_t(AData.size())));
}

// Unpacks bare deflate data, as found between a member's header and trailer or inside a decrypted
// frame. It loops until inflate returns something other than Z_OK. A truncated input ends with
// Z_BUF_ERROR and a damaged one with Z_DATA_ERROR; both are reported by the check after the loop,
// and the bytes unpacked so far are still returned.
QByteArray RawInflate(const QByteArray &ADeflated)
{
    z_stream z{};
    // Negative window bits tell zlib to expect no zlib or gzip wrapper and to check no checksum;
    // 15 is the largest window, so data from any level can be read.
    inflateInit2(&z, -15);
    QByteArray out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(ADeflated.constData()));
    z.avail_in = uInt(ADeflated.size());
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, int(sizeof buffer - z.avail_out));
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// Fills the salt with 0, 1, 2 and so on. The salt is the random part of an encrypted member, so
// fixing it makes the output repeatable and lets it be compared with a stored fixture.
TSaltSource FixedSalt()
{
    return [](unsigned char *ASalt, int ALength) {
        for (int i = 0; i < ALength; ++i)
            ASalt[i] = static_cast<unsigned char>(i);
        return true;
    };
}

// Decrypts an AES frame and inflates what it holds.
QByteArray OpenFrame(const QByteArray &AFrame, const QByteArray &APassword, int AMode)
{
    // A separate TEncryption, built only from password and mode, shows that the frame can be
    // opened without any state of the object that wrote it.
    TEncryption decryption(APassword, AMode, 4096);
    QBuffer source;
    source.setData(AFrame);
    source.open(QIODevice::ReadOnly);
    QBuffer plain;
    plain.open(QIODevice::WriteOnly);
    EXPECT_TRUE(decryption.DecryptStream(source, &plain, AFrame.size(), false));
    return RawInflate(plain.data());
}

// What Parse found in one member. The defaults stay in place for fields it did not reach; KeyMode
// remains -1 when the header has no AES sub-field, the same value GzipHeaderBytes takes for an
// unencrypted member.
struct Member
{
    uint8_t Flags = 0;
    uint8_t Os = 0;
    uint32_t Time = 0;
    int ExtraLength = 0;
    qint64 Compressed = 0;
    qint64 Uncompressed = 0;
    int KeyMode = -1;
    QByteArray Name;
    QByteArray Data; // between header and trailer
    uint32_t Crc = 0;
    uint32_t Size32 = 0;
};

// Our own layout read back field by field.
Member Parse(const QByteArray &AFile)
{
    Member m;
    const auto *b = reinterpret_cast<const uchar *>(AFile.constData());
    // The shortest member Parse accepts is 32 fixed bytes (10 of gzip header, 2 of extra length, 4
    // of sub-field head, 16 of sizes) plus the 8-byte trailer. Anything shorter is reported and
    // left unread, because the fixed offsets below would run past the buffer.
    EXPECT_GE(AFile.size(), 40);
    if (AFile.size() < 40)
        return m;
    EXPECT_EQ(b[0], 0x1F);
    EXPECT_EQ(b[1], 0x8B);
    EXPECT_EQ(b[2], 8);
    m.Flags = b[3];
    m.Time = qFromLittleEndian<quint32>(b + 4);
    m.Os = b[9];
    m.ExtraLength = qFromLittleEndian<quint16>(b + 10);
    // The sizes sub-field comes first: identifier 1, then its length 16 for two 64-bit
    // little-endian numbers. Both sit at fixed offsets, 16 and 24, which is what lets
    // WriteGzipTrailer patch them afterwards without reading the header.
    EXPECT_EQ(qFromLittleEndian<quint16>(b + 12), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(b + 14), 16);
    m.Compressed = qFromLittleEndian<qint64>(b + 16);
    m.Uncompressed = qFromLittleEndian<qint64>(b + 24);
    int at = 32;
    // The extra length is 20 with the sizes alone (4 + 16) and 26 when the AES sub-field follows
    // (4 + 2 more). That sub-field has its identifier and length at 32 and the key mode at 36, so
    // whatever comes next starts at 38 instead of 32.
    if (m.ExtraLength == 26) {
        EXPECT_EQ(AFile.mid(32, 4), QByteArray("ZU\x02\x00", 4));
        m.KeyMode = qFromLittleEndian<quint16>(b + 36);
        at = 38;
    }
    // Flag 0x08 means a name ending in a zero byte follows. For an unencrypted "hello.txt" it
    // fills offsets 32 to 41 with its terminator, so the data starts at 42.
    if (m.Flags & 0x08) {
        const int end = AFile.indexOf('\0', at);
        m.Name = AFile.mid(at, end - at);
        at = end + 1;
    }
    m.Data = AFile.mid(at, AFile.size() - 8 - at);
    m.Crc = qFromLittleEndian<quint32>(b + AFile.size() - 8);
    m.Size32 = qFromLittleEndian<quint32>(b + AFile.size() - 4);
    return m;
}

// Runs the system's gzip and returns its exit code. Standard error is not merged in, since the
// output is compared byte for byte with the original data.
int RunTool(const QStringList &AArgs, QByteArray *AOutput = nullptr)
{
    tooltest::ToolOptions options;
    options.MergeErrors = false;
    const tooltest::ToolOutput run = tooltest::RunToolProcess(QStringLiteral("gzip"), AArgs, options);
    if (AOutput)
        *AOutput = run.Out;
    return run.ExitCode;
}

// A gzip thread whose Execute runs the header, trailer or entry step on a
// stream the test hands in.
class GzipProbe : public TGZipThread
{
public:
    // Both paths are empty because the probe opens no files: the streams come from the test,
    // through Into or as arguments of the step.
    explicit GzipProbe(TEncryption *AEncryption = nullptr)
        : TGZipThread(QString(), QString(), AEncryption, true, 4096, QThread::NormalPriority)
    {
    }
    // The wait has to happen here and not be left to the base class: Execute calls Body, a member
    // of this class, which is already destroyed by the time the base destructor runs.
    ~GzipProbe() override { StopAndWait(); }

    // The step to run on the worker thread; its return value goes to FinishThread and comes back
    // to the test as ErrorCode. Set it before Start, as Run does.
    std::function<int(GzipProbe &)> Body;

    using TGZipThread::WriteGzipHeader;
    using TGZipThread::WriteGzipTrailer;
    using TGZipThread::WriteStream;
    void Into(QIODevice *ADest) { SetDestStream(ADest, false); }
    // Presets the totals that a real run would have counted, so that the trailer can be tested
    // alone and with sizes no test could write.
    void SetCounters(qint64 AU, qint64 AC)
    {
        UTotal = AU;
        CTotal = AC;
    }

    // Runs one step on the worker and blocks until it has ended. Because of that wait, a step may
    // capture the test's local streams by reference, and the totals can be read as soon as this
    // returns.
    int Run(const std::function<int(GzipProbe &)> &ABody)
    {
        Body = ABody;
        Start();
        EXPECT_TRUE(WaitFor());
        return ErrorCode();
    }

protected:
    void Execute() override { FinishThread(Body(*this)); }
};

class GZipThreadTest : public ::testing::Test
{
protected:
    TestEnvironment env;

    // Writes a source file and then sets its time, in that order, because writing would set the
    // time to now. The time ends up in the header and on the finished gzip file, so without a
    // fixed one the fixtures could not match.
    QString Source(const QString &AName, const QByteArray &AData, uint32_t ATime = kFixtureTime)
    {
        const QString name = env.writeFile(AName, AData);
        EXPECT_EQ(SetFileModTime(name, UnixToFileTime(ATime), false), 0u);
        return name;
    }

    static int Run(TGZipThread &AThread)
    {
        AThread.Start();
        EXPECT_TRUE(AThread.WaitFor());
        return AThread.ErrorCode();
    }
};

// ---- Byte-exact members ----------------------------------------------------------------------

TEST_F(GZipThreadTest, WritesTheFixturesByteForByte)
{
    // Three repeats of a 13-byte line, 39 bytes, give deflate a repetition to shorten while the
    // fixture stays small enough to check by hand.
    const QByteArray hello = QByteArray("Hello, gzip!\n").repeated(3);
    struct Case
    {
        const char *Fixture;
        QString File;
        QByteArray Data;
        // Null and empty differ: null leaves SetFilename uncalled, while u"" calls it with an
        // empty name, which gives a member without a name field.
        const char16_t *Name; // null: the default (the source's name part)
        int KeyMode;
    } cases[] = {
        {"gzip-plain.gz", QStringLiteral("hello.txt"), hello, nullptr, -1},
        {"gzip-empty-noname.gz", QStringLiteral("empty.txt"), QByteArray(), u"", -1},
        {"gzip-latin1-name.gz", QStringLiteral("a.txt"), "a", u"\u00c4pfel.txt", -1},
        {"gzip-utf8-name.gz", QStringLiteral("b.txt"), "a", u"\u00dcn\u00efcode \u20ac.txt", -1},
        {"gzip-aes256.gz", QStringLiteral("secret.txt"), hello, nullptr, 3},
        {"gzip-aes128-empty.gz", QStringLiteral("e"), QByteArray(), nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Fixture);
        const QByteArray expected = Fixture(c.Fixture);
        // Even an empty source yields at least 40 bytes, so an empty array means that the fixture
        // was not read.
        ASSERT_FALSE(expected.isEmpty());
        const QString source = Source(c.File, c.Data);
        const QString dest = env.path(QLatin1String(c.Fixture));
        // Declared before the thread, which holds only the raw pointer, so that it is destroyed
        // after the thread.
        std::unique_ptr<TEncryption> encryption;
        if (c.KeyMode > 0) {
            encryption = std::make_unique<TEncryption>("password", c.KeyMode, 4096);
            encryption->SetSaltSource(FixedSalt());
        }
        TGZipThread t(source, dest, encryption.get(), true, 4096, QThread::NormalPriority);
        if (c.Name)
            t.SetFilename(QString::fromUtf16(c.Name));
        EXPECT_EQ(Run(t), 0) << t.SysErrorMsg().toStdString();
        // Compared as hex text so that a mismatch prints readable bytes.
        EXPECT_EQ(readFile(dest).toHex().toStdString(), expected.toHex().toStdString());
        EXPECT_EQ(t.GetUTotal(), c.Data.size());
        EXPECT_EQ(t.GetCTotal(), Parse(expected).Compressed);
        if (c.KeyMode < 0) {
            EXPECT_EQ(t.Crc(), CrcOf(c.Data));
        } else {
            // Inflating works for the empty source too: a gzip member holds a complete deflate
            // stream even for no data, unlike a zip entry, where WriteStream writes an empty
            // source without deflating it.
            EXPECT_EQ(OpenFrame(Parse(readFile(dest)).Data, "password", c.KeyMode), c.Data);
        }
        // The gzip file gets the source's time.
        EXPECT_EQ(GetFileWriteTime(dest), UnixToFileTime(kFixtureTime));
    }
}

// Checks the header as text, where each part can be seen. With no name the flags are 04 and the
// extra length 1400 (20). Name "x" with mode 2 gives flags 2c, length 1a00 (26), the AES sub-field
// 5a5502000200 and the name 7800. U+00FF still fits Latin-1 and is one byte, ff; U+0100 does not,
// so it is written as UTF-8, c480, and byte 9 changes from 00 to 0b. The sizes are zero here
// because they are known only once the data is written.
TEST(GZipHeader, HeaderBytesAndNames)
{
    struct Case
    {
        const char16_t *Name;
        int KeyMode;
        const char *Hex;
    } cases[] = {
        {u"", -1, "1f8b080400ca9a3b000014000100100000000000000000000000000000000000"},
        {u"x", 2, "1f8b082c00ca9a3b00001a0001001000000000000000000000000000000000005a55020002007800"},
        {u"\u00ff", -1, "1f8b080c00ca9a3b000014000100100000000000000000000000000000000000ff00"},
        {u"\u0100", -1, "1f8b080c00ca9a3b000b14000100100000000000000000000000000000000000c48000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Hex);
        EXPECT_EQ(GzipHeaderBytes(QString::fromUtf16(c.Name), kFixtureTime, c.KeyMode).toHex(), QByteArray(c.Hex));
    }
    EXPECT_TRUE(IsAnsiName(QString()));
    EXPECT_TRUE(IsAnsiName(QString::fromUtf16(u"caf\u00e9 \u00ff")));
    EXPECT_FALSE(IsAnsiName(QString::fromUtf16(u"caf\u00e9 \u0100")));
    // A character beyond U+FFFF is two UTF-16 surrogates, each above 0xFF, so the name cannot pass
    // as Latin-1.
    EXPECT_FALSE(IsAnsiName(QString::fromUtf16(u"\U0001F600")));
}

// ---- Real gzip reads what we write --------------------------------------------------------

TEST_F(GZipThreadTest, GzipToolReadsEveryLevel)
{
    const QByteArray data = MixedData(300000, 7);
    const TZCompressionLevel levels[] = {zcNone, zcFastest, zcDefault, zcMax};
    for (TZCompressionLevel level : levels) {
        SCOPED_TRACE(int(level));
        const QString source = Source(QStringLiteral("mixed-%1.bin").arg(int(level)), data);
        const QString dest = source + QStringLiteral(".gz");
        TGZipThread t(source, dest, nullptr, true, 4096, QThread::NormalPriority);
        t.SetCompressionLevel(level);
        EXPECT_EQ(Run(t), 0);
        // With -t gzip unpacks the member and checks it against the CRC and size in the trailer,
        // which also shows that it skips our extra field.
        EXPECT_EQ(RunTool({QStringLiteral("-t"), dest}), 0);
        QByteArray unpacked;
        EXPECT_EQ(RunTool({QStringLiteral("-dc"), dest}, &unpacked), 0);
        EXPECT_EQ(unpacked, data);
        const QByteArray file = readFile(dest);
        const Member m = Parse(file);
        EXPECT_EQ(m.Compressed, m.Data.size());
        EXPECT_EQ(m.Uncompressed, data.size());
        EXPECT_EQ(m.Crc, CrcOf(data));
        // The ratio is in thousandths of the source size, rounded: 150900 bytes from 300000 would
        // give 503.
        EXPECT_EQ(t.Ratio(), qRound(double(m.Data.size()) * 1000 / data.size()));
        if (level == zcNone) {
            // Level none still writes deflate blocks, stored ones, and their headers make the
            // result larger than the source.
            EXPECT_GT(m.Data.size(), data.size());
        }
    }
}

// ---- Encrypted members --------------------------------------------------------------------------

TEST_F(GZipThreadTest, EncryptedMembersInEveryKeyMode)
{
    const QByteArray data = MixedData(50000, 3);
    const QString source = Source(QStringLiteral("plain.bin"), data);
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        TEncryption encryption("pass word", mode, 4096);
        QByteArray frames[2];
        for (QByteArray &frame : frames) {
            const QString dest = env.path(QStringLiteral("enc-%1.gz").arg(mode));
            TGZipThread t(source, dest, &encryption, true, 4096, QThread::NormalPriority);
            // Both passes of the inner loop write to the same file, so the second one finds it
            // already there.
            t.SetOverwrite(true);
            std::vector<std::pair<TFileAction, qint64>> announced;
            t.SetOnProgress([&](TFileAction AAction, qint64 ACount, bool) {
                // A negative count opens a step and carries its total size; other counts are
                // progress within the step and are ignored here.
                if (ACount < 0)
                    announced.emplace_back(AAction, ACount);
            });
            EXPECT_EQ(Run(t), 0);
            const Member m = Parse(readFile(dest));
            // 0x20 marks the encrypted member, 0x08 the name and 0x04 the extra field.
            EXPECT_EQ(m.Flags, 0x2C);
            EXPECT_EQ(m.ExtraLength, 26);
            EXPECT_EQ(m.KeyMode, mode);
            // An encrypted member stores zero in place of the CRC, while the size field still
            // holds the real length.
            EXPECT_EQ(m.Crc, 0u);
            EXPECT_EQ(m.Size32, uint32_t(data.size()));
            EXPECT_EQ(m.Compressed, m.Data.size());
            EXPECT_EQ(m.Uncompressed, data.size());
            EXPECT_EQ(OpenFrame(m.Data, "pass word", mode), data);
            // Compression announced with the source's size, encryption with
            // the deflated size (frame without salt, verifier and code).
            ASSERT_EQ(announced.size(), 2u);
            EXPECT_EQ(announced[0], std::make_pair(acCompress, -qint64(data.size())));
            // The salt takes 4 + 4 * mode bytes (8, 12 or 16), the verifier and code 12 together.
            // In mode 3 a frame of 25028 bytes is therefore announced as -25000.
            EXPECT_EQ(announced[1], std::make_pair(acEncrypt, -(m.Compressed - (4 + 4 * mode) - 12)));
            frame = m.Data;
        }
        // Every run takes a new salt.
        EXPECT_NE(frames[0].left(4 + 4 * mode), frames[1].left(4 + 4 * mode));
    }
}

// GZipMemoryLimit is the largest source handled without a temporary file: the case of exactly that
// size succeeds although the folder is unusable, and one byte more fails with 0x2101.
TEST_F(GZipThreadTest, LargeSourcesAreEncryptedThroughATemporaryFile)
{
    // A temporary folder that turned into a file: only a run that needs a
    // temporary file fails.
    const QString tmp = env.path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    TEncryption encryption("pw", 1, 0x10000);
    struct Case
    {
        qint64 Size;
        int Expected;
    } cases[] = {{GZipMemoryLimit, 0}, {GZipMemoryLimit + 1, 0x2101}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Size);
        const QString source = env.path(QStringLiteral("zeros-%1").arg(c.Size));
        {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Growing an empty file by resize fills it with zeros without passing them through the
            // test, and zeros deflate to very little, so the case stays cheap despite its size.
            ASSERT_TRUE(f.resize(c.Size));
        }
        TGZipThread t(source, source + QStringLiteral(".gz"), &encryption, true, 0x80000, QThread::NormalPriority);
        t.SetTempDir(tmp);
        ASSERT_TRUE(QDir(tmp).removeRecursively());
        env.writeFile(QStringLiteral("tmp"), "not a folder");
        EXPECT_EQ(Run(t), c.Expected);
        if (c.Expected != 0) {
            // The system message has to name the temporary file, which shows that this was the
            // step that failed and not the source or the destination.
            EXPECT_TRUE(t.SysErrorMsg().contains(QStringLiteral("tmp/encrypt-")));
        }
        // Puts the folder back, since the next pass begins by removing it and the run after the
        // loop needs it.
        ASSERT_TRUE(QFile::remove(tmp));
        ASSERT_TRUE(QDir().mkpath(tmp));
        QFile::remove(source);
    }
    // With a usable folder the large source goes through and leaves nothing.
    const QString source = env.path(QStringLiteral("zeros"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(GZipMemoryLimit + 1));
    }
    TGZipThread t(source, source + QStringLiteral(".gz"), &encryption, true, 0x80000, QThread::NormalPriority);
    t.SetTempDir(tmp);
    EXPECT_EQ(Run(t), 0);
    EXPECT_TRUE(QDir(tmp).isEmpty());
    const Member m = Parse(readFile(source + QStringLiteral(".gz")));
    EXPECT_EQ(m.Uncompressed, GZipMemoryLimit + 1);
    EXPECT_EQ(OpenFrame(m.Data, "pw", 1).size(), GZipMemoryLimit + 1);
}

// ---- Failures ---------------------------------------------------------------------------------

TEST_F(GZipThreadTest, FailuresEndWithTheirNumbers)
{
    const QByteArray data = MixedData(100000, 11);
    const QString full = env.path(QStringLiteral("full.gz"));
    // /dev/full can be opened, but writes to it fail with "no space left", so a link to it acts as
    // a full disk. The link already exists as the destination, hence SetOverwrite.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    {
        const QString source = Source(QStringLiteral("s1.bin"), data);
        TGZipThread t(source, full, nullptr, true, 4096, QThread::NormalPriority);
        t.SetOverwrite(true);
        EXPECT_EQ(Run(t), 0x2107);
        // The low half, 0x0070, is 112, the disk-full code that the step tests below pass to
        // FailingStream.
        EXPECT_TRUE(t.SysErrorMsg().contains(QStringLiteral("(0x00070070)"))) << t.SysErrorMsg().toStdString();
    }
    {
        TGZipThread t(env.path(QStringLiteral("none.bin")), env.path(QStringLiteral("none.gz")), nullptr, true, 4096,
                      QThread::NormalPriority);
        EXPECT_EQ(Run(t), 0x210E);
    }
    {
        // Grows while it is compressed.
        const QString source = Source(QStringLiteral("grows.bin"), data);
        TGZipThread t(source, env.path(QStringLiteral("grows.gz")), nullptr, true, 4096, QThread::NormalPriority);
        t.SetOnProgress([&](TFileAction, qint64 ACount, bool) {
            // 4096 is the buffer size given to the thread, so the file grows while most of its
            // 100000 bytes are still unread. The QFile is closed, and its four bytes flushed, when
            // the block ends, before the worker goes on.
            if (ACount == 4096) {
                QFile f(source);
                f.open(QIODevice::Append);
                f.write("more");
            }
        });
        EXPECT_EQ(Run(t), 0x2104);
    }
    {
        const QString source = Source(QStringLiteral("cancel.bin"), data);
        TEncryption encryption("pw", 3, 4096);
        TGZipThread t(source, env.path(QStringLiteral("cancel.gz")), &encryption, true, 4096,
                      QThread::NormalPriority);
        t.SetOnProgress([&](TFileAction AAction, qint64 ACount, bool) {
            // Waits for a positive count in the encryption step, so the cancel arrives after
            // compression has finished and tests the second half of the run.
            if (AAction == acEncrypt && ACount > 0)
                t.CancelThread();
        });
        EXPECT_EQ(Run(t), 0x2080);
    }
    {
        // A write that fails only at the close (a network file system).
        const QString source = Source(QStringLiteral("late.bin"), data);
        TGZipThread t(source, env.path(QStringLiteral("late.gz")), nullptr, true, 4096, QThread::NormalPriority);
        // Has to live through Run, because the close it makes fail happens inside the run. The
        // error must come out with the same number as a failed write.
        platform::ScopedCloseFailure failure(platform::ERROR_DISK_FULL);
        EXPECT_EQ(Run(t), 0x2107);
    }
}

// Each case lets a write fail partway and checks the number it becomes: code 112 gives 0x2107 and
// code 5 gives 0x2105. A short write brings no code at all and counts as a full disk. Its limit of
// 33 lies one byte past the 32 fixed header bytes, so the cut falls inside the name.
TEST(GZipSteps, HeaderAndTrailerWritesThatFail)
{
    struct Case
    {
        const char *Name;
        bool Trailer;
        qint64 Limit;
        uint32_t Code;
        bool Short;
        int Expected;
    } cases[] = {
        {"header, disk full", false, 5, 112, false, 0x2107},
        {"header, denied", false, 5, 5, false, 0x2105},
        {"header name, short", false, 33, 0, true, 0x2107},
        {"trailer, disk full", true, 3, 112, false, 0x2107},
        {"trailer, denied", true, 3, 5, false, 0x2105},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FailingStream dest(QByteArray(40, 'x'), c.Limit, c.Code, FailingStream::FailWrites);
        dest.setShortWrites(c.Short);
        GzipProbe t;
        EXPECT_EQ(t.Run([&](GzipProbe &P) {
            return c.Trailer ? P.WriteGzipTrailer(dest, 0x12345678)
                             : P.WriteGzipHeader(dest, QStringLiteral("name.txt"), kFixtureTime, -1);
        }),
                  c.Expected);
    }
    // A trailer patches both sizes at offset 16 and ends after itself.
    QBuffer dest;
    dest.open(QIODevice::ReadWrite);
    dest.write(QByteArray(40, '\0'));
    GzipProbe t;
    EXPECT_EQ(t.Run([&](GzipProbe &P) {
        // Both totals need more than 32 bits. The sizes sub-field must keep them whole, compressed
        // first, while the gzip trailer has room for only the low 32 bits of the uncompressed
        // size: 0x123456789A becomes 0x3456789A, written as 9a785634.
        P.SetCounters(0x123456789A, 0x0102030405);
        return P.WriteGzipTrailer(dest, 0xCAFEBABE);
    }),
              0);
    EXPECT_EQ(dest.data().mid(16, 16).toHex(), QByteArray("05040302010000009a78563412000000"));
    EXPECT_EQ(dest.data().mid(40).toHex(), QByteArray("bebafeca9a785634"));
    EXPECT_EQ(dest.pos(), 48);
}

// ---- The zip entry data path --------------------------------------------------------------------

TEST(GZipSteps, WriteStreamForEveryKindOfEntry)
{
    const QByteArray data = MixedData(20000, 5);
    struct Case
    {
        const char *Name;
        QByteArray Source;
        bool Compress;
        // Here 0 means no encryption, whereas the header functions take -1 for that.
        int KeyMode;
        TFileAction Announced;
    } cases[] = {
        {"stored", data, false, 0, acCopy},
        {"deflated", data, true, 0, acCompress},
        {"empty, deflate asked", QByteArray(), true, 0, acCopy},
        {"encrypted deflated", data, true, 2, acCompress},
        {"encrypted stored", data, false, 2, acEncrypt},
        {"encrypted empty", QByteArray(), true, 1, acEncrypt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TEncryption> encryption;
        if (c.KeyMode > 0)
            encryption = std::make_unique<TEncryption>("pw", c.KeyMode, 4096);
        QBuffer source;
        source.setData(c.Source);
        source.open(QIODevice::ReadOnly);
        QBuffer dest;
        dest.open(QIODevice::ReadWrite);
        // Twelve bytes already in the stream stand where a zip entry's header would be. The data
        // has to follow them, and GetCTotal must not count them.
        dest.write("local header");
        GzipProbe t(encryption.get());
        std::vector<TFileAction> announced;
        t.SetOnProgress([&](TFileAction AAction, qint64 ACount, bool) {
            // An empty source is announced with minus zero, which the sign cannot reveal, so a
            // zero also counts as an announcement when it is the first call.
            if (ACount < 0 || (ACount == 0 && announced.empty()))
                announced.push_back(AAction);
        });
        EXPECT_EQ(t.Run([&](GzipProbe &P) {
            P.Into(&dest);
            return P.WriteStream(source, c.Compress);
        }),
                  0);
        const QByteArray written = dest.data().mid(12);
        EXPECT_EQ(t.GetCTotal(), written.size());
        EXPECT_EQ(t.GetUTotal(), c.Source.size());
        ASSERT_FALSE(announced.empty());
        EXPECT_EQ(announced.front(), c.Announced);
        if (c.KeyMode == 0) {
            EXPECT_EQ(t.Crc(), CrcOf(c.Source));
            // An empty source is not deflated even when that is asked for: nothing is written, so
            // there is no stream to inflate. The encrypted branch makes the same distinction after
            // decrypting.
            EXPECT_EQ(c.Compress && !c.Source.isEmpty() ? RawInflate(written) : written, c.Source);
        } else {
            TEncryption decryption("pw", c.KeyMode, 4096);
            QBuffer frame;
            frame.setData(written);
            frame.open(QIODevice::ReadOnly);
            QBuffer plain;
            plain.open(QIODevice::WriteOnly);
            EXPECT_TRUE(decryption.DecryptStream(frame, &plain, written.size(), false));
            EXPECT_EQ(c.Compress && !c.Source.isEmpty() ? RawInflate(plain.data()) : plain.data(), c.Source);
        }
    }
}

// An entry's data starts at the source's position; a source that grows
// once its step is announced no longer matches the size the step began
// with. (A deflate run reads to the end and counts the growth; its callers
// compare with the size they found.)
TEST(GZipSteps, WriteStreamTakesTheSourceFromItsPositionAndCatchesGrowth)
{
    const QByteArray prefix("prefix|");
    const QByteArray data = MixedData(9000, 11);
    struct Case
    {
        const char *Name;
        QByteArray Source;
        bool Compress;
        int KeyMode;
        bool Grow;
        int Expected;
    } cases[] = {
        {"stored", data, false, 0, false, 0},
        {"deflated", data, true, 0, false, 0},
        {"encrypted deflated", data, true, 1, false, 0},
        {"encrypted stored", data, false, 3, false, 0},
        {"stored, grows", data, false, 0, true, 0x2104},
        {"encrypted stored, grows", data, false, 2, true, 0x2104},
        {"encrypted empty, grows", QByteArray(), true, 1, true, 0x2104},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TEncryption> encryption;
        if (c.KeyMode > 0)
            encryption = std::make_unique<TEncryption>("pw", c.KeyMode, 4096);
        QBuffer source;
        source.setData(prefix + c.Source);
        source.open(QIODevice::ReadOnly);
        // The seven prefix bytes lie before the entry's data; they must appear neither in the
        // output nor in GetUTotal.
        source.seek(prefix.size());
        QBuffer dest;
        dest.open(QIODevice::ReadWrite);
        GzipProbe t(encryption.get());
        bool grown = false;
        t.SetOnProgress([&](TFileAction, qint64, bool) {
            if (c.Grow && !grown) {
                grown = true; // the worker waits for this handler
                source.buffer().append("more data");
            }
        });
        EXPECT_EQ(t.Run([&](GzipProbe &P) {
            P.Into(&dest);
            return P.WriteStream(source, c.Compress);
        }),
                  c.Expected);
        if (c.Expected != 0) {
            EXPECT_FALSE(t.SysErrorMsg().isEmpty());
            // A failed run leaves output that does not match the source, so there is nothing more
            // to compare.
            continue;
        }
        EXPECT_EQ(t.GetUTotal(), c.Source.size());
        QByteArray written = dest.data();
        if (c.KeyMode > 0) {
            TEncryption decryption("pw", c.KeyMode, 4096);
            // The buffer reads the array in place, so it is replaced by the plain data only after
            // decryption has finished.
            QBuffer frame(&written);
            frame.open(QIODevice::ReadOnly);
            QBuffer plain;
            plain.open(QIODevice::WriteOnly);
            ASSERT_TRUE(decryption.DecryptStream(frame, &plain, written.size(), false));
            written = plain.data();
        }
        // No check for an empty source is needed here, since the only empty case expects an error
        // and has already been skipped.
        EXPECT_EQ(c.Compress ? RawInflate(written) : written, c.Source);
    }
}

TEST(GZipSteps, WriteStreamIntoAFullDisk)
{
    // At least 100000 of these bytes are noise, so even the deflated output runs well past the
    // 10000 bytes that the stream accepts.
    const QByteArray data = MixedData(200000, 9);
    // A failed encryption run is one number, whatever failed inside it.
    struct Case
    {
        bool Compress;
        int KeyMode;
        int Expected;
    } cases[] = {{false, 0, 0x2107}, {true, 0, 0x2107}, {false, 1, 0x210A}, {true, 3, 0x210A}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Compress << " " << c.KeyMode);
        std::unique_ptr<TEncryption> encryption;
        if (c.KeyMode > 0)
            encryption = std::make_unique<TEncryption>("pw", c.KeyMode, 4096);
        QBuffer source;
        source.setData(data);
        source.open(QIODevice::ReadOnly);
        FailingStream dest({}, 10000, 112, FailingStream::FailWrites);
        GzipProbe t(encryption.get());
        EXPECT_EQ(t.Run([&](GzipProbe &P) {
            P.Into(&dest);
            return P.WriteStream(source, c.Compress);
        }),
                  c.Expected);
        // The compressed total counts what actually reached the destination, so it must agree with
        // the stream's position even after a failure.
        EXPECT_EQ(t.GetCTotal(), dest.pos());
    }
}

} // namespace
