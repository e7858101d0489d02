/*
 * Exercises a device backend whose devices are folders on disk, under platform/devices of a test
 * environment. The fixture writes one device, open() finds it and opens a session, and small
 * helpers then list children, read properties and read whole streams by object id. The first tests
 * change the folder behind the session's back and compare what it still reports with what is there
 * now. The last two share one session between threads, once to look for mixed-up data and once to
 * use up a common number of reads. A test calls open() before any helper that goes through the
 * session.
 */
#include "platform/FolderDevices.h"
#include "platform/FileSystem.h"

#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Two different times, so that a property kept from a listing can be told from one read afresh.
// Both fall on a whole second, which keeps the comparison exact where a file system stores no
// fractions.
const QDateTime kListed(QDate(2026, 2, 15), QTime(6, 30, 0));
const QDateTime kChanged(QDate(2026, 3, 1), QTime(12, 0, 0));

// The file has to be open for its time to be set, and ReadWrite would create a missing one. A
// failed ASSERT leaves only this helper; the calling test goes on.
void setTime(const QString &AFile, const QDateTime &AWhen)
{
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(AWhen, QFileDevice::FileModificationTime));
}

// One folder device "phone" with storage "Card", opened.
class FolderListing : public ::testing::Test
{
protected:
    // Writes the device but does not open it, so a test can add its own files, links or faults.ini
    // first. The time is set last, since writing the file would move it.
    void SetUp() override
    {
        env.writeFile(QStringLiteral("platform/devices/phone/device.ini"), "[Device]\nFriendlyName=Phone\n");
        env.writeFile(QStringLiteral("platform/devices/phone/Card/DCIM/a.jpg"), "abc");
        setTime(card(QStringLiteral("DCIM/a.jpg")), kListed);
    }
    // A failed ASSERT returns from here only and leaves the session null, so the helpers below
    // must not be used after it.
    void open()
    {
        QStringList ids;
        backend.DeviceIds(ids);
        ASSERT_EQ(ids.size(), 1);
        ASSERT_EQ(backend.OpenDevice(ids[0], session), HR_S_OK);
    }
    // Gives the path on disk, with slashes and relative to the storage. The session's ids for the
    // same object use backslashes and start with the storage: "DCIM/a.jpg" here is
    // "Card\DCIM\a.jpg" there.
    QString card(const QString &ARel) const { return env.path(QStringLiteral("platform/devices/phone/Card/") + ARel); }
    QStringList children(const QString &AId)
    {
        std::unique_ptr<DeviceEnumerator> e;
        EXPECT_EQ(session->EnumChildren(AId, e), HR_S_OK);
        QStringList all;
        // Asking for 7 at a time makes a folder of 11 entries take more than one call. The list is
        // not emptied between calls, so Next has to append, and a short last batch is kept
        // whatever it returns.
        while (e && e->Next(7, all) == HR_S_OK) {
        }
        return all;
    }
    uint32_t read(const QString &AId, DeviceProperty AProp, DeviceValue &AValue)
    {
        return session->ReadProperty(AId, AProp, AValue);
    }
    // Reads a stream to its end and reports trouble as a marker text instead of an assertion, so a
    // comparison with the expected bytes simply fails. On a failed read the bytes got so far are
    // dropped. Apart from the session it uses only locals, which lets several threads call it.
    QByteArray data(const QString &AId)
    {
        std::unique_ptr<DeviceReadStream> s;
        uint32_t buffer = 0;
        if (session->OpenStream(AId, s, buffer) != HR_S_OK)
            return "<no stream>";
        QByteArray all;
        char chunk[4096];
        uint32_t hr = 0;
        int64_t got;
        while ((got = s->Read(chunk, sizeof chunk, hr)) > 0)
            all.append(chunk, got);
        return got < 0 ? QByteArray("<failed>") : all;
    }

    // The order matters: members are destroyed in reverse, so the session goes first, then the
    // backend, and the folders they work on last.
    testsupport::TestEnvironment env;
    FolderDeviceBackend backend{FolderDeviceBackend::PlatformDevices};
    std::unique_ptr<DeviceSession> session;
};

TEST_F(FolderListing, ChildrenInTheOrderAndOfTheKindTheFolderHas)
{
    // Names that sort differently by case, by code unit and as hidden
    // files; a link to a folder is a folder, a link to nothing a file
    // without size or times.
    for (const char *name : {"b.txt", "B.txt", "_x.dat", ".hidden", "\xC3\x84.png", "a b", "10", "9"})
        env.writeFile(QStringLiteral("platform/devices/phone/Card/Mixed/") + QString::fromUtf8(name), "x");
    QDir().mkpath(card(QStringLiteral("Mixed/Zed")));
    ASSERT_TRUE(QFile::link(card(QStringLiteral("Mixed/Zed")), card(QStringLiteral("Mixed/link"))));
    // The target is never created, which makes this the link to nothing.
    ASSERT_TRUE(QFile::link(card(QStringLiteral("Mixed/gone")), card(QStringLiteral("Mixed/dangling"))));
    // A link beside the storages that leads to a folder is a storage too;
    // files there are not.
    ASSERT_TRUE(QFile::link(card(QStringLiteral("Mixed")), env.path(QStringLiteral("platform/devices/phone/Other"))));
    open();

    // "DEVICE" is the id of the root. The device.ini lying beside the storages must not show up.
    EXPECT_EQ(children(QStringLiteral("DEVICE")), (QStringList{QStringLiteral("Card"), QStringLiteral("Other")}));
    QStringList expected;
    // Qt's own name order is the reference. Hidden is needed for ".hidden", and System for the
    // dangling link, which QDir leaves out otherwise.
    for (const QString &n : QDir(card(QStringLiteral("Mixed")))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name))
        expected.append(QStringLiteral("Card\\Mixed\\") + n);
    // Eight files, the folder Zed and two links; it also makes sure that "b.txt" and "B.txt"
    // stayed two files.
    ASSERT_EQ(expected.size(), 11);
    EXPECT_EQ(children(QStringLiteral("Card\\Mixed")), expected);

    DeviceValue v;
    ASSERT_EQ(read(QStringLiteral("Card\\Mixed\\link"), DeviceProperty::ContentType, v), HR_S_OK);
    EXPECT_EQ(v.number, uint64_t(ctFolder));
    ASSERT_EQ(read(QStringLiteral("Card\\Mixed\\\u00c4.png"), DeviceProperty::ContentType, v), HR_S_OK);
    EXPECT_EQ(v.number, uint64_t(ctImage));
    const QString dangling = QStringLiteral("Card\\Mixed\\dangling");
    ASSERT_EQ(read(dangling, DeviceProperty::ObjectName, v), HR_S_OK);
    EXPECT_EQ(v.text, QStringLiteral("dangling"));
    EXPECT_EQ(read(dangling, DeviceProperty::Size, v), HR_FILE_NOT_FOUND);
    EXPECT_EQ(read(dangling, DeviceProperty::DateModified, v), HR_FILE_NOT_FOUND);
    EXPECT_EQ(data(dangling), QByteArray("<no stream>"));
}

TEST_F(FolderListing, PropertiesAreWhatTheListingFoundTheDataWhatIsThere)
{
    open();
    // Lists from the root downwards, as a caller browsing the device would; the last listing is
    // the one that finds a.jpg with 3 bytes and the time kListed.
    children(QStringLiteral("DEVICE"));
    children(QStringLiteral("Card"));
    EXPECT_EQ(children(QStringLiteral("Card\\DCIM")), QStringList{QStringLiteral("Card\\DCIM\\a.jpg")});
    const QString a = QStringLiteral("Card\\DCIM\\a.jpg");

    // Changed after the listing: the properties stay those of the listing,
    // as a device reports the object information it listed; the data are
    // the file's as it is now, to its end.
    env.writeFile(QStringLiteral("platform/devices/phone/Card/DCIM/a.jpg"), "abcdef");
    // Must follow the write, which sets the modification time itself.
    setTime(card(QStringLiteral("DCIM/a.jpg")), kChanged);
    DeviceValue v;
    ASSERT_EQ(read(a, DeviceProperty::Size, v), HR_S_OK);
    EXPECT_EQ(v.number, 3u);
    ASSERT_EQ(read(a, DeviceProperty::DateModified, v), HR_S_OK);
    EXPECT_EQ(v.date, kListed);
    EXPECT_EQ(data(a), QByteArray("abcdef"));

    // Listing the folder again tells the change.
    children(QStringLiteral("Card\\DCIM"));
    ASSERT_EQ(read(a, DeviceProperty::Size, v), HR_S_OK);
    EXPECT_EQ(v.number, 6u);
    ASSERT_EQ(read(a, DeviceProperty::DateModified, v), HR_S_OK);
    EXPECT_EQ(v.date, kChanged);

    // Gone after the listing: no data, and a folder that went has no
    // children to list.
    ASSERT_TRUE(QFile::remove(card(QStringLiteral("DCIM/a.jpg"))));
    EXPECT_EQ(data(a), QByteArray("<no stream>"));
    ASSERT_TRUE(QDir(card(QStringLiteral("DCIM"))).removeRecursively());
    std::unique_ptr<DeviceEnumerator> e;
    EXPECT_EQ(session->EnumChildren(QStringLiteral("Card\\DCIM"), e), HR_FILE_NOT_FOUND);
}

TEST_F(FolderListing, AnObjectNoListingFoundIsLookedAtEveryTime)
{
    open();
    env.writeFile(QStringLiteral("platform/devices/phone/Card/Late/n.txt"), "12");
    // No children() call comes before this, so there is no listing to answer from: the size
    // follows the file from 2 to 5 bytes, where a listed object would have stayed at 2.
    const QString n = QStringLiteral("Card\\Late\\n.txt");
    DeviceValue v;
    ASSERT_EQ(read(n, DeviceProperty::Size, v), HR_S_OK);
    EXPECT_EQ(v.number, 2u);
    env.writeFile(QStringLiteral("platform/devices/phone/Card/Late/n.txt"), "12345");
    ASSERT_EQ(read(n, DeviceProperty::Size, v), HR_S_OK);
    EXPECT_EQ(v.number, 5u);
    ASSERT_EQ(read(QStringLiteral("Card\\Late"), DeviceProperty::ContentType, v), HR_S_OK);
    EXPECT_EQ(v.number, uint64_t(ctFolder));
    EXPECT_EQ(read(QStringLiteral("Card\\Late\\none"), DeviceProperty::ObjectName, v), HR_FILE_NOT_FOUND);
}

// ---- Streams from several threads ----

TEST_F(FolderListing, StreamsOfOneSessionAreReadFromSeveralThreadsAtOnce)
{
    constexpr int kFiles = 24;
    QList<QByteArray> contents;
    for (int i = 0; i < kFiles; ++i) {
        // Most files take several reads.
        QByteArray bytes(1000 + i * 700, char('a' + i % 26));
        // Length, letter and the place of the '#' all depend on i, so bytes from another file or
        // from a wrong offset show. File 23 has 1000 + 23 * 700 = 17100 bytes, at least five reads
        // of 4096.
        bytes[i] = '#';
        contents.append(bytes);
        // The two-digit number makes name order equal to index order, so files[i] below belongs to
        // contents[i].
        env.writeFile(QStringLiteral("platform/devices/phone/Card/Many/f%1.dat").arg(i, 2, 10, QLatin1Char('0')), bytes);
    }
    open();
    ASSERT_TRUE(session->ConcurrentStreams());
    children(QStringLiteral("DEVICE"));
    children(QStringLiteral("Card"));
    const QStringList files = children(QStringLiteral("Card\\Many"));
    ASSERT_EQ(files.size(), kFiles);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // Steps of two from different starts make threads overlap on the same files: file
                // 4 is read by threads 0, 2 and 4.
                for (int i = t; i < kFiles; i += 2)
                    wrong += data(files[i]) != contents[i];
            }
        });
    }
    // Meanwhile this thread reads properties and lists folders.
    int answered = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < kFiles; ++i) {
            DeviceValue v;
            answered += read(files[i], DeviceProperty::Size, v) == HR_S_OK && v.number == uint64_t(contents[i].size());
        }
        // Listing again while streams are being read renews the information that the next round's
        // property reads ask for.
        children(QStringLiteral("Card\\Many"));
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(answered, 20 * kFiles);
}

TEST_F(FolderListing, TheUnplugHookCountsTheReadsOfAllThreads)
{
    // The 500 reads are one allowance for the whole session. With one byte per read and 4000 bytes
    // in the file, no thread can reach the end before they are used up.
    env.writeFile(QStringLiteral("platform/devices/phone/faults.ini"), "[Device]\nUnplugAfterReads=500\n");
    env.writeFile(QStringLiteral("platform/devices/phone/Card/big.dat"), QByteArray(4000, 'x'));
    open();
    std::atomic<int> good{0};
    std::atomic<int> unplugged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::unique_ptr<DeviceReadStream> s;
            uint32_t buffer = 0;
            if (session->OpenStream(QStringLiteral("Card\\big.dat"), s, buffer) != HR_S_OK)
                return; // the others have used up the reads already
            char c;
            uint32_t hr = 0;
            int64_t got;
            while ((got = s->Read(&c, 1, hr)) > 0)
                ++good;
            // Counts only threads that had a stream and lost it. One that came too late to open
            // returned above, hence "at least one" below.
            unplugged += got < 0 && hr == HR_DEVICE_NOT_CONNECTED;
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(good.load(), 500);
    EXPECT_GE(unplugged.load(), 1);
    std::unique_ptr<DeviceReadStream> s;
    uint32_t buffer = 0;
    // The unplugged state lasts: a new stream is refused as well, not just those that were open.
    EXPECT_EQ(session->OpenStream(QStringLiteral("Card\\big.dat"), s, buffer), HR_DEVICE_NOT_CONNECTED);
    // Gone as a device pulled out is gone: no texts, and no close either.
    EXPECT_EQ(session->TextStatus(), HR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(session->Close(), HR_DEVICE_NOT_CONNECTED);
}

} // namespace
