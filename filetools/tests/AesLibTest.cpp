// WinZip-AES frames: known answers, a reference built from separate OpenSSL
// calls, key modes, verifier and authentication failures, breaks, progress,
// the pause event, failing streams, and 7-Zip as an independent reader.

#include "filetools/AesLib.h"

#include "filetools/tests/ToolProcess.h"
#include "testsupport/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QStandardPaths>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

QByteArray FromHex(const char *AHex) { return QByteArray::fromHex(AHex); }

TSaltSource FixedSalt(const QByteArray &ASalt)
{
    return [ASalt](unsigned char *AOut, int ALength) {
        if (ALength != ASalt.size())
            return false;
        std::memcpy(AOut, ASalt.constData(), size_t(ALength));
        return true;
    };
}

QByteArray RandomBytes(std::mt19937 &ARandom, int ALength)
{
    QByteArray result(ALength, Qt::Uninitialized);
    for (char &c : result)
        c = char(ARandom() & 0xFF);
    return result;
}

// The frame built step by step, independently of AesLib: PBKDF2 through the
// PKCS5 call, the key stream one AES-ECB block at a time from a counter
// written out as a little-endian number, the code through the one-shot MAC.
QByteArray ReferenceFrame(const QByteArray &APassword, const QByteArray &ASalt, const QByteArray &APlain, int AMode)
{
    const int keyLength = 8 + 8 * AMode;
    std::vector<unsigned char> derived(size_t(2 * keyLength + 2));
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(APassword.constData(), int(APassword.size()),
                                reinterpret_cast<const unsigned char *>(ASalt.constData()), int(ASalt.size()), 1000,
                                EVP_sha1(), int(derived.size()), derived.data()),
              1);
    const unsigned char *aesKey = derived.data();
    const unsigned char *authKey = derived.data() + keyLength;
    const unsigned char *verifier = derived.data() + 2 * keyLength;

    EVP_CIPHER_CTX *aes = EVP_CIPHER_CTX_new();
    const EVP_CIPHER *cipher = AMode == 1 ? EVP_aes_128_ecb() : AMode == 2 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    EXPECT_EQ(EVP_EncryptInit_ex(aes, cipher, nullptr, aesKey, nullptr), 1);
    EVP_CIPHER_CTX_set_padding(aes, 0);
    QByteArray cipherText = APlain;
    for (qsizetype offset = 0; offset < cipherText.size(); offset += 16) {
        const uint64_t blockNumber = uint64_t(offset / 16) + 1;
        unsigned char counter[16] = {};
        for (int i = 0; i < 8; ++i)
            counter[i] = (blockNumber >> (8 * i)) & 0xFF;
        unsigned char keyStream[16];
        int outLength = 0;
        EXPECT_EQ(EVP_EncryptUpdate(aes, keyStream, &outLength, counter, 16), 1);
        for (qsizetype i = offset; i < std::min<qsizetype>(offset + 16, cipherText.size()); ++i)
            cipherText[i] = char(cipherText[i] ^ keyStream[i - offset]);
    }
    EVP_CIPHER_CTX_free(aes);

    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t macLength = 0;
    EXPECT_NE(EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, authKey, size_t(keyLength),
                        reinterpret_cast<const unsigned char *>(cipherText.constData()), size_t(cipherText.size()),
                        mac, sizeof mac, &macLength),
              nullptr);
    return ASalt + QByteArray(reinterpret_cast<const char *>(verifier), 2) + cipherText
           + QByteArray(reinterpret_cast<const char *>(mac), 10);
}

struct RunResult
{
    TOpResult Result;
    QByteArray Output;
};

RunResult Encrypt(TEncryption &AEnc, const QByteArray &APlain, bool ASpeedLimit = false,
                  const TStatusEvent &ACancel = nullptr)
{
    QBuffer source;
    source.setData(APlain);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    const TOpResult result = AEnc.EncryptStreamEx(source, dest, ASpeedLimit, ACancel);
    return {result, dest.data()};
}

RunResult Decrypt(TEncryption &AEnc, const QByteArray &AFrame, qint64 ALength = -1, bool ASpeedLimit = false,
                  const TStatusEvent &ACancel = nullptr)
{
    QBuffer source;
    source.setData(AFrame);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    const TOpResult result =
        AEnc.DecryptStreamEx(source, &dest, ALength < 0 ? AFrame.size() : ALength, ASpeedLimit, ACancel);
    return {result, dest.data()};
}

struct Report
{
    TFileAction Action;
    qint64 Count;
    bool SpeedLimit;
};

// A device that fails (returns -1) once a given number of bytes went through,
// or raises instead when asked to.
class BrokenDevice : public QIODevice
{
public:
    BrokenDevice(const QByteArray &AData, qint64 AFailAfter, bool AThrow)
        : FData(AData), FFailAfter(AFailAfter), FThrow(AThrow)
    {
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *AData, qint64 AMaxSize) override
    {
        if (FDone >= FFailAfter)
            return Fail();
        const qint64 n = std::min({AMaxSize, FFailAfter - FDone, qint64(FData.size()) - FDone});
        std::memcpy(AData, FData.constData() + FDone, size_t(std::max<qint64>(n, 0)));
        FDone += std::max<qint64>(n, 0);
        return std::max<qint64>(n, 0);
    }
    qint64 writeData(const char *, qint64 ASize) override
    {
        if (FDone >= FFailAfter)
            return Fail();
        const qint64 n = std::min(ASize, FFailAfter - FDone);
        FDone += n;
        return n;
    }

private:
    qint64 Fail()
    {
        if (FThrow)
            throw std::runtime_error("device failure");
        return -1;
    }
    QByteArray FData;
    qint64 FFailAfter;
    bool FThrow;
    qint64 FDone = 0;
};

} // namespace

// Frames computed outside this program: Python's hashlib.pbkdf2_hmac('sha1',
// password, salt, 1000, 2 * key length + 2) split into AES key, HMAC key and
// verifier; the key stream from `openssl enc -aes-N-ecb -nopad` over the
// counter blocks 01 00.. 00, 02 00.. 00, ... (first 8 bytes little-endian,
// last 8 zero); data XOR key stream; the first 10 bytes of
// hmac.new(HMAC key, encrypted data, sha1).
TEST(AesLibTest, KnownAnswerFrames)
{
    struct Case
    {
        int Mode;
        QByteArray Password;
        QByteArray Salt;
        QByteArray Plain;
        QByteArray Frame;
    };
    const Case cases[] = {
        // AES-128, 43 bytes: two full blocks and a partial one.
        {1, "password", FromHex("0102030405060708"), "The quick brown fox jumps over the lazy dog",
         FromHex("0102030405060708882f0eef82e251d0269671c92ae4559a44424c4a415e78ef6ad9f2c5a2551a99c52a480e1083b6554299"
                 "6380f9216aa195fb82aff04803")},
        // AES-192, empty data: salt, verifier and the code of nothing.
        {2, "Karvel", FromHex("101112131415161718191a1b"), QByteArray(),
         FromHex("101112131415161718191a1ba7a0a3e1efd7184332a009ad")},
        // AES-256, a UTF-8 password and 40 bytes 00..27.
        {3, QByteArray("\xc3\xa4pfel-Passw\xc3\xb6rter"), FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"),
         FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021222324252627"),
         FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff6d152787ed48b1a1ac2681350dd4d0ad20070581a3c0898f5582c3a2eafc72ad7c"
                 "253b591da3e682814786e4d1b9a198729388be")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Mode);
        TEncryption enc(c.Password, c.Mode, 4096);
        enc.SetSaltSource(FixedSalt(c.Salt));
        const RunResult encrypted = Encrypt(enc, c.Plain);
        EXPECT_EQ(encrypted.Result, orOk);
        EXPECT_EQ(encrypted.Output.toHex(), c.Frame.toHex());
        EXPECT_EQ(ReferenceFrame(c.Password, c.Salt, c.Plain, c.Mode).toHex(), c.Frame.toHex());

        TEncryption dec(c.Password, c.Mode, 4096);
        const RunResult decrypted = Decrypt(dec, c.Frame);
        EXPECT_EQ(decrypted.Result, orOk);
        EXPECT_EQ(decrypted.Output, c.Plain);
    }
}

TEST(AesLibTest, FramesMatchReferenceForEveryKeyModeSizeAndBuffer)
{
    std::mt19937 random(20240611);
    const int sizes[] = {0, 1, 15, 16, 17, 31, 100, 4095, 4096, 4097, 16 * 1024 + 5, 70000};
    const uint32_t buffers[] = {1, 7, 16, 4096, 65536};
    for (int mode = 1; mode <= 3; ++mode) {
        for (int size : sizes) {
            for (uint32_t buffer : buffers) {
                if (buffer < 16 && size > 4097)
                    continue; // byte-sized buffers on big inputs add nothing but time
                SCOPED_TRACE(testing::Message() << "mode " << mode << " size " << size << " buffer " << buffer);
                const QByteArray password = RandomBytes(random, 1 + int(random() % 40));
                const QByteArray salt = RandomBytes(random, 4 + 4 * mode);
                const QByteArray plain = RandomBytes(random, size);
                TEncryption enc(password, mode, buffer);
                enc.SetSaltSource(FixedSalt(salt));
                const RunResult encrypted = Encrypt(enc, plain);
                ASSERT_EQ(encrypted.Result, orOk);
                ASSERT_EQ(encrypted.Output.size(), salt.size() + 2 + size + 10);
                ASSERT_EQ(encrypted.Output, ReferenceFrame(password, salt, plain, mode));

                TEncryption dec(password, mode, buffer);
                const RunResult decrypted = Decrypt(dec, encrypted.Output);
                ASSERT_EQ(decrypted.Result, orOk);
                ASSERT_EQ(decrypted.Output, plain);
            }
        }
    }
}

TEST(AesLibTest, KeyStreamPositionCarriesOverBlocksOfAnySize)
{
    std::mt19937 random(7);
    const QByteArray password = "pieces";
    const QByteArray salt = FromHex("a1a2a3a4a5a6a7a8a9aaabacadaeafb0");
    const QByteArray plain = RandomBytes(random, 5000);
    TEncryption enc(password, 3, 64);
    enc.SetSaltSource(FixedSalt(salt));
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    ASSERT_TRUE(enc.WriteHeader(dest));
    QByteArray work = plain;
    for (qsizetype offset = 0; offset < work.size();) {
        const qsizetype piece = std::min<qsizetype>(qsizetype(random() % 37), work.size() - offset);
        enc.EncryptBlock(work.data() + offset, piece);
        offset += piece;
    }
    dest.write(work);
    ASSERT_TRUE(enc.WriteTrailer(dest));
    EXPECT_EQ(dest.data(), ReferenceFrame(password, salt, plain, 3));

    // Decrypting in other pieces gives the data back and the code matches.
    QBuffer source;
    source.setData(dest.data());
    source.open(QIODevice::ReadOnly);
    TEncryption dec(password, 3, 64);
    ASSERT_TRUE(dec.ReadHeader(source));
    QByteArray data = source.read(plain.size());
    for (qsizetype offset = 0; offset < data.size();) {
        const qsizetype piece = std::min<qsizetype>(qsizetype(1 + random() % 50), data.size() - offset);
        dec.DecryptBlock(data.data() + offset, piece);
        offset += piece;
    }
    EXPECT_EQ(data, plain);
    EXPECT_TRUE(dec.ReadTrailer(source));
}

TEST(AesLibTest, KeyModeRuleAndFrameSizes)
{
    struct Case
    {
        int Mode;
        int PasswordLength;
        int Expected;
    };
    const Case cases[] = {
        {1, 60, 1}, {2, 3, 2}, {3, 0, 3},                   // taken as they come
        {0, 0, 1},  {0, 31, 1}, {0, 32, 2}, {0, 47, 2},      // chosen by length
        {0, 48, 3}, {0, 128, 3}, {4, 10, 1}, {-1, 40, 2},
        {0, 300, 3},                                          // only 128 bytes count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mode << "/" << c.PasswordLength);
        TCrypt crypt(QByteArray(c.PasswordLength, 'x'), c.Mode, 16);
        EXPECT_EQ(crypt.KeyMode(), c.Expected);
        EXPECT_EQ(crypt.GetHeaderSize(), 4 + 4 * c.Expected + 2);
        EXPECT_EQ(crypt.GetTrailerSize(), 10);
        crypt.SetKeyMode(0);
        EXPECT_EQ(crypt.KeyMode(), c.PasswordLength < 32 ? 1 : c.PasswordLength < 48 ? 2 : 3);
    }
    const int headers[] = {10, 14, 18};
    for (int mode = 1; mode <= 3; ++mode) {
        TEncryption enc("pw", mode, 4096);
        const RunResult empty = Encrypt(enc, QByteArray());
        EXPECT_EQ(empty.Result, orOk);
        EXPECT_EQ(empty.Output.size(), headers[mode - 1] + 10); // salt + 12 bytes
        const RunResult back = Decrypt(enc, empty.Output);
        EXPECT_EQ(back.Result, orOk);
        EXPECT_TRUE(back.Output.isEmpty());
    }
}

TEST(AesLibTest, OnlyTheFirst128PasswordBytesCount)
{
    std::mt19937 random(128);
    const QByteArray longPassword = RandomBytes(random, 200);
    TEncryption enc(longPassword, 3, 4096);
    const RunResult frame = Encrypt(enc, "secret data");
    ASSERT_EQ(frame.Result, orOk);

    TEncryption first128(longPassword.left(128), 3, 4096);
    EXPECT_EQ(Decrypt(first128, frame.Output).Output, QByteArray("secret data"));
    TEncryption first129(longPassword.left(129) + "different tail", 3, 4096);
    EXPECT_EQ(Decrypt(first129, frame.Output).Result, orOk);
    TEncryption first127(longPassword.left(127), 3, 4096);
    EXPECT_EQ(Decrypt(first127, frame.Output).Result, orError);
}

TEST(AesLibTest, WrongPasswordFailsAtTheVerifierBeforeAnyData)
{
    TEncryption enc("right password", 2, 4096);
    enc.SetSaltSource(FixedSalt(FromHex("000102030405060708090a0b")));
    const RunResult frame = Encrypt(enc, QByteArray(10000, 'a'));
    ASSERT_EQ(frame.Result, orOk);

    // With this salt the verifier of "wrong password" differs from the right
    // one (checked by ReadHeader itself below), so the data is never touched.
    TEncryption wrong("wrong password", 2, 4096);
    std::vector<Report> reports;
    wrong.SetOnProgress([&](TFileAction a, qint64 c, bool s) { reports.push_back({a, c, s}); });
    QBuffer source;
    source.setData(frame.Output);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    EXPECT_EQ(wrong.DecryptStreamEx(source, &dest, frame.Output.size(), false, nullptr), orError);
    EXPECT_EQ(source.pos(), wrong.GetHeaderSize()); // salt and verifier only
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(dest.data().isEmpty());

    source.seek(0);
    EXPECT_FALSE(wrong.ReadHeader(source));
    source.seek(0);
    TEncryption right("right password", 2, 4096);
    EXPECT_TRUE(right.ReadHeader(source));
    // Key mode mismatch: reading a 12-byte salt as an 8-byte one fails too.
    source.seek(0);
    TEncryption otherMode("right password", 1, 4096);
    EXPECT_FALSE(otherMode.ReadHeader(source));
}

TEST(AesLibTest, TamperedFramesFailAuthentication)
{
    std::mt19937 random(99);
    const QByteArray plain = RandomBytes(random, 9000);
    TEncryption enc("tamper", 1, 4096);
    const RunResult frame = Encrypt(enc, plain);
    ASSERT_EQ(frame.Result, orOk);
    const int header = enc.GetHeaderSize();

    struct Case
    {
        const char *What;
        qsizetype Offset;
    };
    const Case cases[] = {
        {"first data byte", header},
        {"middle data byte", header + 4500},
        {"last data byte", header + 8999},
        {"first byte of the code", header + 9000},
        {"last byte of the frame", frame.Output.size() - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        QByteArray damaged = frame.Output;
        damaged[c.Offset] = char(damaged[c.Offset] ^ 0x01);
        TEncryption dec("tamper", 1, 4096);
        qint64 lastCount = -1;
        dec.SetOnProgress([&](TFileAction, qint64 ACount, bool) { lastCount = ACount; });
        const RunResult result = Decrypt(dec, damaged);
        EXPECT_EQ(result.Result, orError);
        // All data was decrypted before the code was compared.
        EXPECT_EQ(lastCount, 9000);
        EXPECT_EQ(result.Output.size(), 9000);
    }
}

TEST(AesLibTest, TruncatedOrShortFramesFail)
{
    TEncryption enc("cut", 1, 4096);
    const RunResult frame = Encrypt(enc, QByteArray(5000, 'c'));
    ASSERT_EQ(frame.Result, orOk);
    // Cut in the data, in the code and in the header, with the full length
    // claimed: each ends with an error instead of waiting for more bytes.
    for (qsizetype keep : {qsizetype(3000), frame.Output.size() - 4, qsizetype(5), qsizetype(0)}) {
        SCOPED_TRACE(keep);
        TEncryption dec("cut", 1, 4096);
        EXPECT_EQ(Decrypt(dec, frame.Output.left(keep), frame.Output.size()).Result, orError);
    }
    // A length that cannot hold header and code fails at once after the header.
    TEncryption dec("cut", 1, 4096);
    EXPECT_EQ(Decrypt(dec, frame.Output, 8 + 2 + 9).Result, orError);
    // Authenticating without a destination reads and checks everything.
    QBuffer source;
    source.setData(frame.Output);
    source.open(QIODevice::ReadOnly);
    EXPECT_TRUE(dec.DecryptStream(source, nullptr, frame.Output.size(), false));
    EXPECT_EQ(source.pos(), frame.Output.size());
}

TEST(AesLibTest, SameDataTwiceGivesDifferentFramesThatBothDecrypt)
{
    TEncryption enc("twice", 3, 4096); // one object serves several runs
    const QByteArray plain = "the same data";
    const RunResult first = Encrypt(enc, plain);
    const RunResult second = Encrypt(enc, plain);
    ASSERT_EQ(first.Result, orOk);
    ASSERT_EQ(second.Result, orOk);
    EXPECT_NE(first.Output.left(16), second.Output.left(16)); // salts differ
    EXPECT_NE(first.Output, second.Output);
    EXPECT_EQ(Decrypt(enc, first.Output).Output, plain);
    EXPECT_EQ(Decrypt(enc, second.Output).Output, plain);
}

TEST(AesLibTest, ProgressReportsRunningSumsWithTheSpeedLimitFlag)
{
    TEncryption enc("progress", 1, 1000);
    std::vector<Report> reports;
    enc.SetOnProgress([&](TFileAction a, qint64 c, bool s) { reports.push_back({a, c, s}); });
    const QByteArray plain(2500, 'p');
    const RunResult frame = Encrypt(enc, plain, true);
    ASSERT_EQ(frame.Result, orOk);
    // A caller announces a step with a negative count before it runs the
    // loop; the loop itself only reports the bytes done so far, so that
    // announcement stays the first a handler sees.
    ASSERT_EQ(reports.size(), 3u);
    const qint64 encrypted[] = {1000, 2000, 2500};
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].Action, acEncrypt);
        EXPECT_EQ(reports[i].Count, encrypted[i]);
        EXPECT_TRUE(reports[i].SpeedLimit);
    }

    reports.clear();
    ASSERT_EQ(Decrypt(enc, frame.Output, -1, false).Result, orOk);
    ASSERT_EQ(reports.size(), 3u);
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].Action, acDecrypt);
        EXPECT_EQ(reports[i].Count, encrypted[i]);
        EXPECT_FALSE(reports[i].SpeedLimit);
    }

    // A whole number of buffers ends with a last, empty read that reports
    // the total again; an empty source reports 0 once.
    reports.clear();
    ASSERT_EQ(Encrypt(enc, QByteArray(2000, 'q')).Result, orOk);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].Count, 2000);
    reports.clear();
    ASSERT_EQ(Encrypt(enc, QByteArray()).Result, orOk);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Count, 0);
}

TEST(AesLibTest, UserBreakStopsAfterTheCurrentBlockWithoutTrailer)
{
    TEncryption enc("stop", 1, 100);
    int asked = 0;
    const TStatusEvent stopAfterTwo = [&] { return ++asked >= 2; };
    const RunResult stopped = Encrypt(enc, QByteArray(1000, 's'), false, stopAfterTwo);
    EXPECT_EQ(stopped.Result, orUserBreak);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stopped.Output.size(), enc.GetHeaderSize() + 200); // no code written

    const RunResult frame = Encrypt(enc, QByteArray(1000, 's'), false, [] { return false; });
    ASSERT_EQ(frame.Result, orOk);
    asked = 0;
    const RunResult decrypted = Decrypt(enc, frame.Output, -1, false, stopAfterTwo);
    EXPECT_EQ(decrypted.Result, orUserBreak);
    EXPECT_EQ(decrypted.Output.size(), 200);
}

TEST(AesLibTest, LoopWaitsOnThePauseEventBeforeEachBlock)
{
    TEvent pause;
    TEncryption enc("pause", 1, 64);
    enc.SetEvent(&pause);
    std::atomic<int> reports{0};
    enc.SetOnProgress([&](TFileAction, qint64, bool) { ++reports; });
    pause.ResetEvent();

    QBuffer source;
    source.setData(QByteArray(640, 'e'));
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    std::atomic<int> result{-1};
    std::thread worker([&] { result = enc.EncryptStreamEx(source, dest, false, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reports.load(), 0); // header written, first block waits
    EXPECT_EQ(result.load(), -1);
    pause.SetEvent();
    worker.join();
    EXPECT_EQ(result.load(), int(orOk));
    EXPECT_EQ(reports.load(), 11);
    enc.SetEvent(nullptr);
}

TEST(AesLibTest, FailuresOfStreamsAndSaltsBecomeErrorsNotExceptions)
{
    const QByteArray plain(3000, 'f');
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise);
        TEncryption enc("fail", 1, 512);
        // Source fails after 700 bytes.
        {
            BrokenDevice source(plain, 700, raise);
            source.open(QIODevice::ReadOnly);
            QBuffer dest;
            dest.open(QIODevice::WriteOnly);
            EXPECT_EQ(enc.EncryptStreamEx(source, dest, false, nullptr), orError);
        }
        // Destination fails in the header, in the data and in the trailer.
        for (qint64 failAfter : {qint64(3), qint64(1500), qint64(10 + 3000 + 2)}) {
            SCOPED_TRACE(failAfter);
            QBuffer source;
            source.setData(plain);
            source.open(QIODevice::ReadOnly);
            BrokenDevice dest(QByteArray(), failAfter, raise);
            dest.open(QIODevice::WriteOnly);
            EXPECT_EQ(enc.EncryptStreamEx(source, dest, false, nullptr), orError);
        }
        // Decryption from a failing source and into a failing destination.
        const RunResult frame = Encrypt(enc, plain);
        ASSERT_EQ(frame.Result, orOk);
        for (qint64 failAfter : {qint64(5), qint64(2000), qint64(10 + 3000 + 4)}) {
            BrokenDevice source(frame.Output, failAfter, raise);
            source.open(QIODevice::ReadOnly);
            EXPECT_EQ(enc.DecryptStreamEx(source, nullptr, frame.Output.size(), false, nullptr), orError);
        }
        {
            QBuffer source;
            source.setData(frame.Output);
            source.open(QIODevice::ReadOnly);
            BrokenDevice dest(QByteArray(), 1000, raise);
            dest.open(QIODevice::WriteOnly);
            EXPECT_EQ(enc.DecryptStreamEx(source, &dest, frame.Output.size(), false, nullptr), orError);
        }
    }
    // A handler that raises ends the run as an error too.
    TEncryption enc("fail", 1, 512);
    enc.SetOnProgress([](TFileAction, qint64, bool) { throw std::runtime_error("handler"); });
    EXPECT_EQ(Encrypt(enc, plain).Result, orError);
    enc.SetOnProgress(nullptr);
    // No salt, no frame: nothing at all is written.
    enc.SetSaltSource([](unsigned char *, int) { return false; });
    const RunResult noSalt = Encrypt(enc, plain);
    EXPECT_EQ(noSalt.Result, orError);
    EXPECT_TRUE(noSalt.Output.isEmpty());
}

// 7-Zip reads our frames as stored AE-2 entries (WinZip AES, method 99,
// extra field 0x9901 with the key strength and the real method 0).
TEST(AesLibTest, SevenZipDecryptsEntriesMadeOfOurFrames)
{
    const QString sevenZip = QStandardPaths::findExecutable("7z");
    ASSERT_FALSE(sevenZip.isEmpty()) << "7z (p7zip-full) is needed as an independent reader";
    testsupport::TestEnvironment environment;
    std::mt19937 random(7777);
    const QByteArray password = "7-Zip reads this";
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        const QByteArray plain = RandomBytes(random, 100000 + mode);
        TEncryption enc(password, mode, 4096);
        const RunResult frame = Encrypt(enc, plain);
        ASSERT_EQ(frame.Result, orOk);

        auto le16 = [](QByteArray &a, uint32_t v) { a.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
        auto le32 = [&](QByteArray &a, uint32_t v) { le16(a, v & 0xFFFF); le16(a, v >> 16); };
        const QByteArray name = "data.bin";
        QByteArray extra;
        le16(extra, 0x9901);
        le16(extra, 7);
        le16(extra, 2);       // AE-2: no CRC, the code is the check
        extra.append("AE");
        extra.append(char(mode));
        le16(extra, 0);       // stored
        auto common = [&](QByteArray &a) {
            le16(a, 51);      // version needed
            le16(a, 1);       // encrypted
            le16(a, 99);      // AES
            le16(a, 0);       // time
            le16(a, 0x21);    // date 1980-01-01
            le32(a, 0);       // CRC (AE-2)
            le32(a, uint32_t(frame.Output.size()));
            le32(a, uint32_t(plain.size()));
            le16(a, uint32_t(name.size()));
            le16(a, uint32_t(extra.size()));
        };
        QByteArray zip;
        le32(zip, 0x04034b50);
        common(zip);
        zip += name + extra + frame.Output;
        const uint32_t centralOffset = uint32_t(zip.size());
        QByteArray central;
        le32(central, 0x02014b50);
        le16(central, 51);    // made by
        common(central);
        le16(central, 0);     // comment
        le16(central, 0);     // disk
        le16(central, 0);     // internal attributes
        le32(central, 0);     // external attributes
        le32(central, 0);     // local header offset
        central += name + extra;
        zip += central;
        le32(zip, 0x06054b50);
        le16(zip, 0);
        le16(zip, 0);
        le16(zip, 1);
        le16(zip, 1);
        le32(zip, uint32_t(central.size()));
        le32(zip, centralOffset);
        le16(zip, 0);

        const QString zipName = environment.path(QString("aes%1.zip").arg(mode));
        QFile file(zipName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(zip);
        file.close();

        tooltest::ToolOptions separate;
        separate.MergeErrors = false;
        const tooltest::ToolOutput extract = tooltest::RunToolProcess(
            sevenZip, {"x", "-so", "-p" + QString::fromUtf8(password), zipName}, separate);
        EXPECT_EQ(extract.ExitCode, 0) << extract.Err.toStdString();
        EXPECT_EQ(extract.Out, plain);

        EXPECT_NE(tooltest::RunToolProcess(sevenZip, {"t", "-pnot the password", zipName}).ExitCode, 0);
    }
}

// The key derivation gives what OpenSSL's general PBKDF2 gives, for short
// and long passwords (a key longer than a hash block is hashed first), one
// and many iterations, and outputs within one, over one and over several
// hash lengths.
TEST(AesLibKeys, Pbkdf2MatchesTheGeneralRoutine)
{
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    struct Case
    {
        QByteArray Password;
        int SaltLength;
        int Iterations;
        int OutLength;
    } cases[] = {
        {"password", 8, 1, 20},
        {"bench-Password-1234", 16, 1000, 66},
        {"p", 12, 1000, 50},
        {QByteArray(64, 'x'), 8, 2, 34},
        {QByteArray(65, 'y'), 16, 1000, 66},
        {QByteArray(), 8, 3, 41},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Password.size());
        unsigned char ours[80] = {};
        unsigned char theirs[80] = {};
        const auto *s = reinterpret_cast<const unsigned char *>(salt.constData());
        ASSERT_TRUE(Pbkdf2HmacSha1(c.Password, s, c.SaltLength, c.Iterations, ours, c.OutLength));
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(c.Password.constData(), int(c.Password.size()), s, c.SaltLength, c.Iterations,
                                    EVP_sha1(), c.OutLength, theirs),
                  1);
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(ours), 80).toHex(),
                  QByteArray(reinterpret_cast<char *>(theirs), 80).toHex());
    }
}
