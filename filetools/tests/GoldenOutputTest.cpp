// Byte identity of whole outputs: many small files, the way a folder or a
// phone's photos are backed up, written into zip archives (plain, fastest,
// stored entries, AES-256, split) and into a gzip file each. The expected
// SHA-256 values were taken from the writer as it stood before its copy
// threads were reworked for speed; any change of a single byte in any of
// these outputs shows here. The outputs also pass the independent readers.

#include "filetools/AesLib.h"
#include "filetools/GZipFiles.h"
#include "filetools/ZipWrite.h"
#include "filetools/tests/ToolProcess.h"
#include "testsupport/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

namespace {

using testsupport::readFile;

const QDateTime FixtureTime(QDate(2024, 5, 17), QTime(12, 34, 56));

TSaltSource FixedSalt()
{
    return [](unsigned char *ASalt, int ALength) {
        for (int i = 0; i < ALength; ++i)
            ASalt[i] = static_cast<unsigned char>(0xA0 + i);
        return true;
    };
}

std::string Sha256(const QByteArray &AData)
{
    return QCryptographicHash::hash(AData, QCryptographicHash::Sha256).toHex().toStdString();
}

int RunTool(const QString &AProgram, const QStringList &AArgs)
{
    return tooltest::RunToolProcess(AProgram, AArgs).ExitCode;
}

// 200 files of 0 to 6,000 bytes in five folders: two thirds text, one third
// random bytes, from a fixed seed.
class GoldenOutput : public ::testing::Test
{
protected:
    GoldenOutput()
    {
        QDir().mkpath(env.path("tmp"));
        env.setEnv("TMPDIR", env.path("tmp"));
        std::mt19937 rng(20240517);
        static const char *const words[] = {"backup", "archive", "segment", "entry", "deflate", "the", "of",
                                            "Pocketry", "photo", "2025", "\r\n", "and", "device", "copy"};
        for (int i = 0; i < 200; ++i) {
            const int size = i % 37 == 0 ? 0 : int(rng() % 6001);
            QByteArray data;
            data.reserve(size);
            if (i % 3 == 2) {
                while (data.size() < size)
                    data.append(char(rng() & 0xFF));
            } else {
                while (data.size() < size) {
                    data.append(words[rng() % std::size(words)]);
                    data.append(' ');
                }
                data.truncate(size);
            }
            const QString relative = QStringLiteral("base/d%1/f%2.dat").arg(i % 5).arg(i, 3, 10, QLatin1Char('0'));
            const QString path = env.writeFile(relative, data);
            ::chmod(QFile::encodeName(path).constData(), 0644);
            SetFileModTime(path, LocalDateTimeToFileTime(FixtureTime), false);
            Files.append(path);
        }
        for (int d = 0; d < 5; ++d) {
            const QString folder = env.path(QStringLiteral("base/d%1").arg(d));
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            SetFileModTime(folder, LocalDateTimeToFileTime(FixtureTime), false);
        }
    }

    // Every folder and file, every seventh file stored.
    void AddAll(TZipWrite &AZip, int ACount)
    {
        for (int d = 0; d < 5; ++d)
            AZip.AddDir(env.path(QStringLiteral("base/d%1").arg(d)));
        for (int i = 0; i < ACount; ++i)
            AZip.AddFile(Files[i], i % 7 != 3);
    }

    QString Archive(const QString &AName, qint64 AMaxSize, const QByteArray &APassword, TZCompressionLevel ALevel,
                    int ACount)
    {
        const QString name = env.path(AName);
        TZipWrite zip(name, env.path("base"), AMaxSize, APassword, 3, 0);
        if (zip.Encryption())
            zip.Encryption()->SetSaltSource(FixedSalt());
        zip.SetCompressionLevel(ALevel);
        AddAll(zip, ACount);
        zip.WriteDirectory();
        zip.Verify();
        return name;
    }

    // The bytes of an archive with all its segments, in their order.
    QByteArray AllSegments(const QString &AName) const
    {
        QByteArray all;
        const QDir dir(env.root());
        for (const QString &segment : dir.entryList({AName.chopped(3) + "z*", AName}, QDir::Files, QDir::Name))
            all += readFile(dir.filePath(segment));
        return all;
    }

    testsupport::TestEnvironment env;
    QStringList Files;
};

} // namespace

TEST_F(GoldenOutput, ZipArchivesStayByteForByte)
{
    struct Case
    {
        const char *Name;
        qint64 MaxSize;
        QByteArray Password;
        TZCompressionLevel Level;
        int Count;
        const char *Sha256;
    } cases[] = {
        {"plain.zip", 0, {}, zcDefault, 200, "07c1d2737607c2e87d4ff017355aac1c37b742b07b19402f553dd417980360fe"},
        {"fastest.zip", 0, {}, zcFastest, 200, "ec5c71b64ef6d42220140268d35041e8777560a2814f3e530e5074ead3efe3e7"},
        {"aes256.zip", 0, "golden-Password", zcDefault, 60, "7fd47619dc6719481a03e1fa89d84023755fe60e3391636704a7545099a7019f"},
        {"split.zip", 0x10000, {}, zcDefault, 80, "9a20ce05d1f52b8eeea69ae8fa7a66d655e0b2b659d2d887fbff292ef84dcb4b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = Archive(QLatin1String(c.Name), c.MaxSize, c.Password, c.Level, c.Count);
        EXPECT_EQ(Sha256(AllSegments(QLatin1String(c.Name))), c.Sha256);
        if (c.MaxSize == 0 && c.Password.isEmpty()) {
            EXPECT_EQ(RunTool("unzip", {"-tq", name}), 0);
        } else if (c.MaxSize == 0) {
            EXPECT_EQ(RunTool("7z", {"t", "-p" + QString::fromLatin1(c.Password), name}), 0);
        }
    }
}

TEST_F(GoldenOutput, EveryFileIntoAGzipFileOfItsOwn)
{
    QByteArray all;
    TEncryption encryption("golden-Password", 1, 0x80000);
    encryption.SetSaltSource(FixedSalt());
    for (int i = 0; i < 60; ++i) {
        // The member stores the time in seconds since 1970 (UTC): a fixed
        // one, whatever the time zone.
        SetFileModTime(Files[i], UnixToFileTime(1000000000), false);
        const QString dest = env.path(QStringLiteral("gz/%1.gz").arg(i));
        QDir().mkpath(env.path("gz"));
        TGZipThread t(Files[i], dest, i % 10 == 9 ? &encryption : nullptr, true, 0x80000, QThread::NormalPriority);
        t.SetCompressionLevel(i % 2 ? zcDefault : zcFastest);
        t.Start();
        ASSERT_TRUE(t.WaitFor());
        ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
        all += readFile(dest);
        if (i % 10 != 9) {
            EXPECT_EQ(RunTool("gzip", {"-tq", dest}), 0);
        }
    }
    EXPECT_EQ(Sha256(all), "6401aee40ec065ad6efd0adf9809f7882f54dcdb1f98e58ac793e59964dacb26");
}

// A run of entries with a pause in the middle: the writer stops at the
// entry that was paused, serves its events meanwhile (the timer that
// resumes it fires during the wait), and the archive is the same as without
// the pause.
TEST_F(GoldenOutput, ManyEntriesWithAPauseInTheMiddle)
{
    const QString plain = Archive("unpaused.zip", 0, {}, zcDefault, 120);
    const QString name = env.path("paused.zip");
    {
        TZipWrite zip(name, env.path("base"), 0, {}, 0, 0);
        int reports = 0;
        bool paused = false;
        bool resumed = false;
        zip.SetOnProgress([&](TFileAction, qint64 ACount, bool) {
            ++reports;
            if (ACount > 0 && reports > 100 && !paused) {
                paused = true;
                zip.Suspend();
                QTimer::singleShot(20, [&] {
                    resumed = true;
                    zip.Resume();
                });
            }
        });
        AddAll(zip, 120);
        EXPECT_TRUE(paused);
        EXPECT_TRUE(resumed);
        zip.WriteDirectory();
    }
    EXPECT_EQ(Sha256(readFile(name)), Sha256(readFile(plain)));
}

// One file larger than what the writers keep in memory: its entry data goes
// through a temporary file (AES, split archives, AES gzip) and must come out
// byte for byte as it did when a file of this size was still held in
// memory (the expected values were taken from that writer).
TEST_F(GoldenOutput, LargeEntriesThroughTemporaryFilesStayByteForByte)
{
    std::mt19937 rng(20251213);
    QByteArray data;
    const qsizetype size = 12 * 1024 * 1024 + 12345;
    data.reserve(size);
    while (data.size() < size) {
        // Blocks of text and of random bytes, so that deflate has work.
        const int block = 4096 + int(rng() % 61440);
        if (rng() % 2) {
            for (int i = 0; i < block; ++i)
                data.append(char(rng() & 0xFF));
        } else {
            static const char *const words[] = {"backup ", "segment ", "entry ", "photo ", "2025\r\n"};
            for (const qsizetype end = data.size() + block; data.size() < end;)
                data.append(words[rng() % std::size(words)]);
        }
    }
    data.truncate(size);
    const QString big = env.writeFile("base/large/big.dat", data);
    ::chmod(QFile::encodeName(big).constData(), 0644);
    SetFileModTime(big, LocalDateTimeToFileTime(FixtureTime), false);

    struct Case
    {
        const char *Name;
        qint64 MaxSize;
        QByteArray Password;
        const char *Sha256;
    } cases[] = {
        {"big-aes.zip", 0, "golden-Password", "09ee4b572976a937a6b324f9324edaf9c0c630520f1327cb288d582c0af43556"},
        {"big-split.zip", 0x400000, {}, "138175fd0c0b010ef4bc941511c31adc056d59910b8e6177fc5c7cfa015bfcfd"},
        {"big-split-aes.zip", 0x400000, "golden-Password", "652dc5914df2862b3326027ef97f2af6d4453bd2fd435b31161a3de195161138"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = env.path(QLatin1String(c.Name));
        {
            TZipWrite zip(name, env.path("base"), c.MaxSize, c.Password, 3, 0);
            if (zip.Encryption())
                zip.Encryption()->SetSaltSource(FixedSalt());
            zip.AddFile(big, true);
            zip.WriteDirectory();
            zip.Verify();
        }
        EXPECT_EQ(Sha256(AllSegments(QLatin1String(c.Name))), c.Sha256);
        if (c.MaxSize == 0) {
            EXPECT_EQ(RunTool("7z", {"t", "-p" + QString::fromLatin1(c.Password), name}), 0);
        }
    }

    TEncryption encryption("golden-Password", 3, 0x80000);
    encryption.SetSaltSource(FixedSalt());
    SetFileModTime(big, UnixToFileTime(1000000000), false);
    const QString dest = env.path("big.gz");
    TGZipThread t(big, dest, &encryption, true, 0x80000, QThread::NormalPriority);
    t.Start();
    ASSERT_TRUE(t.WaitFor());
    ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
    EXPECT_EQ(Sha256(readFile(dest)), "e2b71abc97d7f2ef8edd223044dd5c845d9c82f2694e3b246ae23c8927feaaf6");
}
