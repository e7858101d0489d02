/*
 * Copies files from test devices and from disk with copy threads, then checks the results with the
 * usual packing tools and by parsing the headers. A device is either held in memory, built by
 * device(), or a folder with an optional faults.ini, for which the test makes its own manager once
 * the files are there. Either way the content is refreshed before copy() looks up a path and runs
 * one thread to its end. Error codes join the kind of copy and a number: 0x1104 is a plain copy
 * that ended with 0x104.
 */
#include "pocketry/DeviceCopyThreads.h"
#include "pocketry/PortableDeviceUtils.h"

#include "filetools/AesLib.h"
#include "filetools/ZipFormat.h"
#include "platform/MemoryDevices.h"
#include "testsupport/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Runs a command line; its exit code (-1 when it could not start).
int run(const QString &AProgram, const QStringList &AArgs)
{
    QProcess p;
    p.start(AProgram, AArgs);
    // False comes back for a tool that cannot start as well as for one still running after a
    // minute, so a tool that is not installed fails a check for 0 instead of passing it.
    if (!p.waitForFinished(60000))
        return -1;
    // After a crash the exit code means nothing, so a crash counts as -1 too.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The fixture keeps one device manager per test; a test that calls device() gets the memory
// device, the others replace manager themselves after writing a folder device.
class DeviceCopy : public ::testing::Test
{
protected:
    // One device whose storage "S" holds the given files.
    void device(const QList<MemoryObject> &AFiles)
    {
        MemoryDevice d;
        d.id = QStringLiteral("d");
        d.friendlyName = QStringLiteral("Phone");
        MemoryObject s;
        s.id = QStringLiteral("s");
        s.parentId = QStringLiteral("DEVICE");
        s.name = QStringLiteral("S");
        s.folder = true;
        d.objects.append(s);
        // The files are taken by value, so parent and time are set on copies. Every file gets the
        // same time, which a test later expects on the finished copy.
        for (MemoryObject f : AFiles) {
            f.parentId = QStringLiteral("s");
            f.modified = QDateTime(QDate(2026, 2, 15), QTime(6, 30));
            d.objects.append(f);
        }
        // The backend is put in place before the manager is made, since the manager takes its
        // devices from it.
        scoped = std::make_unique<ScopedDeviceBackend>(std::make_shared<MemoryDeviceBackend>(QList<MemoryDevice>{d}));
        manager = std::make_unique<TPortableDeviceManager>();
        manager->GetDevice(0)->Content()->Refresh();
    }

    // AReported is the size the device gives, which may differ from the length of AData: 10 for
    // 5000 bytes makes a device that delivers too much. The name doubles as the id, so names must
    // differ within one device.
    static MemoryObject file(const QString &AName, const QByteArray &AData, qint64 AReported = -1)
    {
        MemoryObject o;
        o.id = AName;
        o.name = AName;
        o.data = AData;
        o.reportedSize = AReported;
        return o;
    }

    // Copies device file AName to ATarget; the thread's error code.
    int32_t copy(const QString &AName, const QString &ATarget, TCopyOptions AOptions, QString *AMessage = nullptr)
    {
        TPortableDeviceObject *o =
            manager->SelectedDevice()->Content()->GetObjectByPath(QStringLiteral("S\\") + AName);
        EXPECT_TRUE(o);
        TFileData data;
        EXPECT_EQ(o->GetFileData(data, true), HR_S_OK);
        TWinCopyThread t(data, ATarget, nullptr, AOptions, true, QThread::NormalPriority);
        // The thread works with data from this stack frame, so it must have ended before the
        // return; the message and the code are read after that as well, when they are final.
        t.Start();
        t.WaitFor();
        if (AMessage)
            *AMessage = t.SysErrorMsg();
        return t.ErrorCode();
    }

    QString out(const QString &AName) { return env.path(AName); }

    // Members go in reverse order: first the manager, then the backend it was made under, and last
    // the environment with the files on disk.
    testsupport::TestEnvironment env;
    std::unique_ptr<ScopedDeviceBackend> scoped;
    std::unique_ptr<TPortableDeviceManager> manager;
};

TEST_F(DeviceCopy, PlainGzipAndZipCopiesPassTheRealTools)
{
    QByteArray big;
    // Dividing by 7 shifts the letters by one every 7 bytes, so the text does not simply repeat
    // after 26: bytes 0, 1 and 7 are a, f and k, and byte 26 is d.
    for (int i = 0; i < 300000; ++i)
        big.append(char('a' + (i * 31 + i / 7) % 26));
    device({file(QStringLiteral("abc.txt"), "abc"), file(QStringLiteral("empty.txt"), QByteArray()),
            file(QStringLiteral("big.txt"), big), file(QStringLiteral("\u00e4\u4e2d.txt"), "unicode")});
    // coCompress alone gives a gzip file, while coZipCompress gives a zip archive with or without
    // it. The four sets therefore cover three file formats, zip in two ways.
    const TCopyOptions plain{coOverwrite, coTimeStamp};
    const TCopyOptions gz{coOverwrite, coTimeStamp, coCompress};
    const TCopyOptions zip{coOverwrite, coTimeStamp, coCompress, coZipCompress};
    const TCopyOptions stored{coOverwrite, coTimeStamp, coZipCompress};
    for (const QString &name : {QStringLiteral("abc.txt"), QStringLiteral("empty.txt"), QStringLiteral("big.txt"),
                                QStringLiteral("\u00e4\u4e2d.txt")}) {
        // The reference holds the same bytes as the device's file. Only the plain copy can be
        // compared with it directly; for the packed ones the tools unpack the data and check it
        // against the stored CRC.
        const QString ref = env.writeFile(QStringLiteral("ref/") + name, name == QLatin1String("abc.txt") ? "abc"
                                                                          : name == QLatin1String("big.txt") ? big
                                                                          : name == QLatin1String("empty.txt") ? QByteArray()
                                                                                                               : "unicode");
        ASSERT_EQ(copy(name, out(name), plain), 0) << name.toStdString();
        EXPECT_EQ(run(QStringLiteral("cmp"), {ref, out(name)}), 0);
        ASSERT_EQ(copy(name, out(name + QStringLiteral(".gz")), gz), 0);
        EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-t"), out(name + QStringLiteral(".gz"))}), 0);
        ASSERT_EQ(copy(name, out(name + QStringLiteral(".zip")), zip), 0);
        EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tqq"), out(name + QStringLiteral(".zip"))}), 0);
        // A second reader looks at the same archive, as one tool may accept a header that another
        // refuses.
        EXPECT_EQ(run(QStringLiteral("7z"), {QStringLiteral("t"), out(name + QStringLiteral(".zip"))}), 0);
        ASSERT_EQ(copy(name, out(name + QStringLiteral(".s.zip")), stored), 0);
        EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tqq"), out(name + QStringLiteral(".s.zip"))}), 0);
    }
    // The copies carry the device's time.
    EXPECT_EQ(QFileInfo(out(QStringLiteral("abc.txt"))).lastModified(), QDateTime(QDate(2026, 2, 15), QTime(6, 30)));
    // An empty file as zip: stored, CRC and sizes 0.
    const QByteArray z = testsupport::readFile(out(QStringLiteral("empty.txt.zip")));
    auto local = ZipFormat::ParseLocalHeader(z);
    ASSERT_TRUE(local);
    // The copy asked for compression, yet an empty file is stored: deflate would turn no data into
    // two bytes.
    EXPECT_EQ(local->Entry.Method, ZipFormat::MethodStored);
    EXPECT_EQ(local->Entry.Crc, 0u);
    EXPECT_EQ(local->Entry.CSize, 0u);
    EXPECT_EQ(local->Entry.Flags & 0x0080, 0x0080);
    // The Unicode name is stored as UTF-8 with its flag.
    auto uni = ZipFormat::ParseLocalHeader(testsupport::readFile(out(QStringLiteral("\u00e4\u4e2d.txt.zip"))));
    ASSERT_TRUE(uni);
    EXPECT_TRUE(uni->Entry.Flags & ZipFormat::FlagUtf8);
}

TEST_F(DeviceCopy, ASizeLieIsAnError)
{
    // What a device does reads the same in every kind of copy: more data
    // than the size it gave, or an end before it (its size never changed);
    // a full disk reads as the file streams word it.
    device({file(QStringLiteral("more.txt"), QByteArray(5000, 'm'), 10), file(QStringLiteral("zero.txt"), QByteArray(5000, 'z'), 0),
            file(QStringLiteral("less.txt"), QByteArray(5000, 'l'), 100000), file(QStringLiteral("fits.txt"), QByteArray(5000, 'f'))});
    // A reported size of 0 is taken at its word like any other, so zero.txt fails just as more.txt
    // does and is not read as "size unknown". less.txt ends after 5000 of 100000 bytes. Each case
    // runs with every kind below, 16 copies in all.
    const struct
    {
        const char *name;
        const char *target; // empty: a file in the temporary folder
        const char *message;
    } cases[] = {
        {"more.txt", "", "The source delivered more data than its size."},
        {"zero.txt", "", "The source delivered more data than its size."},
        {"less.txt", "", "System error: The end of the file has been reached (0x00070026)"},
        {"fits.txt", "/dev/full", "System error: There is not enough space on the disk (0x00070070)"},
    };
    const struct
    {
        TCopyOptions options;
        int32_t type;
    } kinds[] = {{{coOverwrite}, 0x1000},
                 {{coOverwrite, coCompress}, 0x2000},
                 {{coOverwrite, coZipCompress}, 0x4000},
                 {{coOverwrite, coCompress, coZipCompress}, 0x4000}};
    for (const auto &c : cases) {
        for (const auto &k : kinds) {
            SCOPED_TRACE(std::string(c.name) + " " + c.target + " " + std::to_string(k.options.Bits()));
            // The copies share one target name, which coOverwrite allows. /dev/full can be opened
            // but refuses every write for lack of space, so it stands for a full disk without
            // filling one.
            const QString target = *c.target ? QString::fromLatin1(c.target) : out(QStringLiteral("copy"));
            QString msg;
            const int32_t code = copy(QString::fromLatin1(c.name), target, k.options, &msg);
            // A zip archive whose header cannot be written ends with 5.
            const int32_t number = !*c.target ? 0x104 : k.type == 0x4000 ? 5 : 0x107;
            // Kind and number have no bits in common, so the two can simply be joined. A full disk
            // gives 0x1107 for the plain copy, 0x2107 for gzip and 0x4005 for both zip kinds; a
            // wrong size gives 0x2104 for gzip.
            EXPECT_EQ(code, k.type | number) << std::hex << code;
            EXPECT_EQ(msg, QString::fromLatin1(c.message));
        }
    }
}

TEST_F(DeviceCopy, StreamFailuresAndShortReadsOfAFolderDevice)
{
    // device() is not called here: the device is the folder cam below platform/devices, and
    // faults.ini beside its storage S names the files that misbehave, with the same backslash
    // paths that copy() uses.
    QByteArray data(100000, 'q');
    env.writeFile(QStringLiteral("platform/devices/cam/S/short.bin"), data);
    env.writeFile(QStringLiteral("platform/devices/cam/S/fail.bin"), data);
    env.writeFile(QStringLiteral("platform/devices/cam/faults.ini"),
                  "[S\\short.bin]\nShortReads=1\n[S\\fail.bin]\nReadFailAt=5000:0x8007048F\n");
    manager = std::make_unique<TPortableDeviceManager>();
    // Everything after this works on device 0, so the test stops here if the folder was not found
    // as the one device.
    ASSERT_EQ(manager->DeviceCount(), 1u);
    manager->GetDevice(0)->Content()->Refresh();
    // A read that brings fewer bytes than asked for is not the end of the file. The gzip test
    // shows that the packed stream is whole, and the plain copy below is compared byte for byte.
    EXPECT_EQ(copy(QStringLiteral("short.bin"), out(QStringLiteral("short.bin.gz")), {coOverwrite, coCompress}), 0);
    EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-t"), out(QStringLiteral("short.bin.gz"))}), 0);
    EXPECT_EQ(copy(QStringLiteral("short.bin"), out(QStringLiteral("short.bin")), {coOverwrite}), 0);
    EXPECT_EQ(testsupport::readFile(out(QStringLiteral("short.bin"))), data);
    QString msg;
    // The device breaks off after 5000 of 100000 bytes. The code is the same number 0x104 as for a
    // wrong size, so only the message tells the two apart; it has to carry the device's own error
    // code.
    EXPECT_EQ(copy(QStringLiteral("fail.bin"), out(QStringLiteral("fail.bin")), {coOverwrite}, &msg), 0x1104);
    EXPECT_TRUE(msg.contains(QStringLiteral("0x8007048F"))) << msg.toStdString();
    EXPECT_EQ(copy(QStringLiteral("fail.bin"), out(QStringLiteral("fail.zip")), {coOverwrite, coCompress, coZipCompress}, &msg),
              0x4104);
}

TEST_F(DeviceCopy, APartWayFailureReadsAsTheDevicesErrorInEveryKindOfCopy)
{
    // The device fails at the first byte, in the middle, at the last byte;
    // every kind of copy names the device's own error, with an HRESULT as
    // it is. Once every byte has come, a failing look for more is the end.
    const QByteArray data(100000, 'q');
    // Offsets count from 0, so 99999 is the last of the 100000 bytes and 100000 lies just behind
    // it. At that last offset nothing is missing any more, and the copy has to succeed.
    struct Case
    {
        const char *failAt;
        const char *message; // empty: the copy succeeds
    } cases[] = {
        {"0:0x80004005", "System error: Unspecified error (0x80004005)"},
        {"50000:0x8007048F", "System error: The device is not connected (0x8007048F)"},
        {"99999:0x8007048F", "System error: The device is not connected (0x8007048F)"},
        {"100000:0x8007048F", ""},
    };
    const struct
    {
        TCopyOptions options;
        int32_t type;
        const char *tool;
    } kinds[] = {{{coOverwrite}, 0x1000, "cmp"},
                 {{coOverwrite, coCompress}, 0x2000, "gzip"},
                 {{coOverwrite, coZipCompress}, 0x4000, "unzip"},
                 {{coOverwrite, coCompress, coZipCompress}, 0x4000, "unzip"}};
    for (const Case &c : cases) {
        // The faults file is rewritten for each case before a new manager is made, so the four
        // copies that follow meet this case's failure and not the one before.
        env.writeFile(QStringLiteral("platform/devices/cam/S/f.txt"), data);
        env.writeFile(QStringLiteral("platform/devices/cam/faults.ini"), QByteArray("[S\\f.txt]\nReadFailAt=") + c.failAt + "\n");
        manager = std::make_unique<TPortableDeviceManager>();
        manager->GetDevice(0)->Content()->Refresh();
        for (const auto &k : kinds) {
            SCOPED_TRACE(std::string(c.failAt) + " " + k.tool + " " + std::to_string(k.options.Bits()));
            const QString target = out(QStringLiteral("f.out"));
            // A file left by the kind before could otherwise pass the check below for a copy that
            // wrote nothing.
            QFile::remove(target);
            QString msg;
            const int32_t code = copy(QStringLiteral("f.txt"), target, k.options, &msg);
            // Three of the four cases end here, with the error code and the exact message. Only
            // the failure behind the last byte goes on to have its result tested.
            if (*c.message) {
                EXPECT_EQ(code, k.type | 0x104);
                EXPECT_EQ(msg, QString::fromLatin1(c.message));
                continue;
            }
            ASSERT_EQ(code, 0) << msg.toStdString();
            if (qstrcmp(k.tool, "cmp") == 0)
                EXPECT_EQ(testsupport::readFile(target), data);
            else if (qstrcmp(k.tool, "gzip") == 0)
                EXPECT_EQ(run(QStringLiteral("gzip"), {QStringLiteral("-t"), target}), 0);
            else
                EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tqq"), target}), 0);
        }
    }
}

TEST_F(DeviceCopy, AFileLargerThanTheZip64LimitThroughAFolderDevice)
{
    // More than 4 GiB, sparse: the local header announces zip64 and holds
    // the sizes in its field; the central header carries only the size
    // above 0xFFFFFFFF (the deflated zeros stay far below).
    const qint64 size = 0x100000400LL;
    const QString source = env.path(QStringLiteral("platform/devices/cam/S/big.txt"));
    // QFile creates no folders, so the path has to exist before the file is opened.
    QDir().mkpath(QFileInfo(source).path());
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Setting the length without writing leaves a hole that reads as zeros and takes hardly
        // any disk space. The block closes the file before the device is listed.
        ASSERT_TRUE(f.resize(size));
    }
    manager = std::make_unique<TPortableDeviceManager>();
    manager->GetDevice(0)->Content()->Refresh();
    const QString target = out(QStringLiteral("big.txt.zip"));
    QString msg;
    ASSERT_EQ(copy(QStringLiteral("big.txt"), target, {coOverwrite, coCompress, coZipCompress}, &msg), 0) << msg.toStdString();
    // Deflate shrinks zeros about a thousandfold, so the archive is only a few megabytes and can
    // be read into memory whole.
    const QByteArray z = testsupport::readFile(target);
    auto local = ZipFormat::ParseLocalHeader(z);
    ASSERT_TRUE(local);
    // Version 45 is what the zip format asks of a reader for zip64.
    EXPECT_EQ(local->Entry.Version, 45);
    // 0xFFFFFFFF in a raw field refers the reader to the zip64 field. The local header has it for
    // both sizes, even though the packed size would fit; Entry holds the real values taken from
    // there.
    EXPECT_EQ(local->RawUSize, 0xFFFFFFFFu);
    EXPECT_EQ(local->RawCSize, 0xFFFFFFFFu);
    EXPECT_EQ(local->Entry.USize, uint64_t(size));
    const uint64_t csize = local->Entry.CSize;
    EXPECT_LT(csize, 0xFFFFFFFFu);
    // With a single entry the central header starts right behind the local header and its packed
    // data, so their lengths add up to its offset.
    auto central = ZipFormat::ParseCentralHeader(z, int(local->TotalSize + csize));
    ASSERT_TRUE(central);
    EXPECT_EQ(central->RawUSize, 0xFFFFFFFFu);
    EXPECT_EQ(central->RawCSize, uint32_t(csize));
    const ZipFormat::TExtraField *zip64 = ZipFormat::FindExtra(central->Extras, ZipFormat::Zip64ExtraId);
    ASSERT_TRUE(zip64);
    // Eight bytes are one 64-bit number: the unpacked size alone. A packed size in here as well
    // would make it 16.
    EXPECT_EQ(zip64->Data.size(), 8);
    EXPECT_EQ(central->Entry.USize, uint64_t(size));
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tqq"), target}), 0);
}

TEST_F(DeviceCopy, AWrittenFileThatCannotBeOpenedAgainIs0x116)
{
    // The copy is written, then gone before it is read back: every kind
    // of verified copy tries again and again and then gives 0x116 with the
    // last open error and the time it waited.
    const QString source = env.writeFile(QStringLiteral("v.txt"), QByteArray(5000, 'v'));
    // The codes again join kind and number, with 0x5000 for an encrypted single file. A delay of 1
    // is reported as 1000ms; the first case keeps the default, reported as 5000ms.
    struct Case
    {
        TCopyOptions options;
        bool encrypted;
        int32_t code;
        uint32_t delay; // 0: the default
        const char *waited;
    } cases[] = {
        {{coOverwrite, coVerify}, false, 0x1116, 0, " (5000ms)"},
        {{coOverwrite, coVerify, coCompress}, false, 0x2116, 1, " (1000ms)"},
        {{coOverwrite, coVerify, coCompress, coZipCompress}, false, 0x4116, 1, " (1000ms)"},
        {{coOverwrite, coVerify}, true, 0x5116, 1, " (1000ms)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const QString target = out(QStringLiteral("v.out"));
        // The encryption is made for every case but handed over only where it is wanted. It is
        // declared before the thread, so it outlives it.
        TEncryption enc(QByteArray("pw"), 1, 0x10000);
        TWinCopyThread t(source, target, c.encrypted ? &enc : nullptr, c.options, true, 0, QThread::NormalPriority);
        // The delay has to be set before Start, as the thread may reach its verification at any
        // time afterwards.
        if (c.delay)
            t.SetVerifyDelay(c.delay);
        bool removed = false;
        // An open file can be removed on Linux: the thread goes on writing to it without a name,
        // and only opening it again fails. The removal is tried at each progress call until it
        // works, since the first may come before the file exists.
        t.SetOnProgress([&](TFileAction, qint64, bool) {
            if (!removed)
                removed = QFile::remove(target);
        });
        t.Start();
        t.WaitFor();
        // If the file was never removed, the verification had nothing to miss, and the failures
        // below would point at the wrong cause.
        EXPECT_TRUE(removed);
        EXPECT_EQ(t.ErrorCode(), c.code);
        EXPECT_TRUE(t.SysErrorMsg().endsWith(QString::fromLatin1(c.waited))) << t.SysErrorMsg().toStdString();
        // The message begins with the error of the last attempt to open the file and ends with the
        // waiting time, so both ends are checked and whatever lies between is left open.
        EXPECT_TRUE(t.SysErrorMsg().startsWith(QStringLiteral("No such file or directory"))) << t.SysErrorMsg().toStdString();
    }
}

TEST_F(DeviceCopy, EncryptedZipOfSmallFilesAndVerification)
{
    const QString src15 = env.writeFile(QStringLiteral("s15.txt"), QByteArray(15, 'x'));
    const QString src20 = env.writeFile(QStringLiteral("s20.txt"), QByteArray(20, 'y'));
    // The limit lies between the two sizes: 15 bytes are written as AE-2 and 20 bytes as AE-1.
    for (const auto &[src, ae] : {std::pair{src15, 2}, std::pair{src20, 1}}) {
        TEncryption enc(QByteArray("secret"), 3, 0x10000);
        const QString target = src + QStringLiteral(".zip");
        TWinCopyThread t(src, target, &enc, {coOverwrite, coCompress, coZipCompress, coVerify}, true, 0,
                         QThread::NormalPriority);
        t.Start();
        t.WaitFor();
        ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
        const QByteArray z = testsupport::readFile(target);
        auto local = ZipFormat::ParseLocalHeader(z);
        // Both parts are needed before the next lines: a header that parses may still lack the AES
        // field, and reading its version would then fail.
        ASSERT_TRUE(local && local->Entry.Aes);
        EXPECT_EQ(local->Entry.Aes->Version, ae);
        EXPECT_EQ(local->Entry.Method, ZipFormat::MethodAes);
        // AE-2 leaves the CRC at 0, because for so few bytes it would give away much about the
        // content; AE-1 keeps the real one.
        if (ae == 2) {
            EXPECT_EQ(local->Entry.Crc, 0u);
        } else {
            EXPECT_NE(local->Entry.Crc, 0u);
        }
        // 7z checks the archive with the password, as the common unzip cannot read AES entries.
        EXPECT_EQ(run(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-psecret"), target}), 0);
    }
    // Encrypted single file, written and verified.
    TEncryption enc(QByteArray("pw"), 1, 0x10000);
    // Without coZipCompress the encrypted copy is no archive but a single file with its own
    // header, which is read back below.
    TWinCopyThread t(src20, src20 + QStringLiteral(".zue"), &enc, {coOverwrite, coVerify}, true, 0, QThread::NormalPriority);
    t.Start();
    t.WaitFor();
    ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
    QFile f(src20 + QStringLiteral(".zue"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // No valid mode is -1, so a reader that left it alone would show.
    int mode = -1;
    TCryptHeader h;
    ASSERT_TRUE(ReadCryptHeader(f, mode, h));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(uint8_t(h.Magic[3]), 75u);
    // 0xFFFF is what the reader gives for a header without attributes, so this file's header must
    // have brought some.
    EXPECT_NE(h.Attr, 0xFFFF);
    // Verified plain and gzip copies of a file.
    for (TCopyOptions o : {TCopyOptions{coOverwrite, coVerify}, TCopyOptions{coOverwrite, coVerify, coCompress},
                           TCopyOptions{coOverwrite, coVerify, coCompress, coZipCompress}}) {
        // The three kinds overwrite one target. With coVerify the thread reads its own result
        // back, so the error code is all that has to be checked.
        TWinCopyThread v(src20, src20 + QStringLiteral(".v"), nullptr, o, true, 0, QThread::NormalPriority);
        v.Start();
        v.WaitFor();
        EXPECT_EQ(v.ErrorCode(), 0) << v.SysErrorMsg().toStdString();
    }
}

TEST(DeviceCopyHeaders, CryptGzipAndOemReaders)
{
    // The first header is the short form of 4 bytes: time stays 0 and attributes 0xFFFF. The long
    // form adds a 4-byte time and 2-byte attributes, low byte first, so 10 00 00 00 20 00 reads as
    // 16 and 0x20. Two bytes are too few for any header and give false.
    struct Case { QByteArray bytes; bool ok; int mode; uint32_t time; uint16_t attr; bool magic; };
    const Case cases[] = {
        {QByteArray("ZUE\x42", 4) + QByteArray(20, 'x'), true, 0, 0, 0xFFFF, true},
        {QByteArray("ZUE\x43\x10\x00\x00\x00\x20\x00", 10) + QByteArray(20, 'x'), true, 0, 16, 0x20, true},
        {QByteArray("ZUE\x5B\x01\x00\x00\x00\x80\x00", 10), true, 3, 1, 0x80, true},
        {QByteArray("PK\x03\x04", 4), true, 0, 0, 0xFFFF, false},
        {QByteArray("ZU"), false, 0, 0, 0xFFFF, false},
    };
    for (const Case &c : cases) {
        QBuffer b;
        b.setData(c.bytes);
        b.open(QIODevice::ReadOnly);
        int mode = -1;
        TCryptHeader h;
        EXPECT_EQ(ReadCryptHeader(b, mode, h), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(h.Time, c.time);
        EXPECT_EQ(h.Attr, c.attr);
        EXPECT_EQ(h.Magic[0] == 'Z', c.magic);
        if (!c.magic) {
            // Data without the mark is no error but an unencrypted file. The reader goes back to
            // the start, so that the 4 bytes it looked at are not lost to whoever reads on.
            EXPECT_EQ(b.pos(), 0);
        }
    }
    // A gzip header whose sizes field holds zeros.
    QByteArray gz = GzipHeaderBytes(QStringLiteral("n.txt"), 1234, -1);
    gz += QByteArray(7, 'd');                    // "compressed data"
    // The length is given because the literal holds zero bytes, at which it would otherwise end.
    gz += QByteArray("\x11\x22\x33\x44\x05\x00\x00\x00", 8); // CRC, size 5
    QBuffer b;
    b.setData(gz);
    b.open(QIODevice::ReadOnly);
    QString name;
    uint32_t time = 0;
    int mode = 0;
    uint64_t cs = 0, us = 0;
    ASSERT_EQ(ReadGzipHeader(b, name, time, mode, cs, us), 0);
    EXPECT_EQ(name, QStringLiteral("n.txt"));
    EXPECT_EQ(time, 1234u);
    EXPECT_EQ(mode, -1);
    // With zeros in the header both sizes come from the file itself: 7 bytes lie between the
    // header and the 8-byte trailer, and the trailer's last four bytes say 5.
    EXPECT_EQ(cs, 7u);
    EXPECT_EQ(us, 5u);
    QBuffer no;
    no.setData("PK\x03\x04xxxxxxxxxx");
    no.open(QIODevice::ReadOnly);
    // Data that does not begin as gzip is refused with 8 instead of being read as a header.
    EXPECT_EQ(ReadGzipHeader(no, name, time, mode, cs, us), 8);

    // The conversion cannot be undone, as several bytes share a result: 0x14 and 0xF4 both become
    // 0xB6, and 0x9F, 0xA6 and 0xC4 all become 0xD7. Control codes are converted too, while the
    // space and the letter stay.
    EXPECT_EQ(OemToAnsiName(QByteArray("\x81\x14\x15\xB3\xF4\xF5\x9F\xA6\xC4 a", 11)),
              QByteArray("\xFC\xB6\xA7\xA6\xB6\xA7\xD7\xD7\xD7 a", 11));
    // 0x80 tells this code page from Latin-1, where it is a control code and not the euro sign.
    EXPECT_EQ(Windows1252ToString(QByteArray("\x80\xFC", 2)), QStringLiteral("\u20ac\u00fc"));
}

} // namespace
