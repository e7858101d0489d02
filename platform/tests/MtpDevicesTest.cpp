#include "platform/MtpDevices.h"

#include <libmtp.h>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// libmtp as a fake: one phone with one storage, a folder of 13 files.
class FakeMtp : public MtpApi
{
public:
    int detectRc = 0;
    bool attached = true;
    bool openFails = false;
    bool partial = true;
    QString friendly;
    QStringList errors;
    QByteArray content = QByteArray(1000, 'd');
    int pushFailAfterChunks = -1;
    int released = 0;

    int DetectRawDevices(QList<MtpRawDevice> &ADevices) override
    {
        ADevices.clear();
        if (!attached)
            return LIBMTP_ERROR_NO_DEVICE_ATTACHED;
        MtpRawDevice d;
        d.busLocation = 3;
        d.devnum = 7;
        d.product = QStringLiteral("Galaxy");
        ADevices.append(d);
        return detectRc;
    }
    MtpHandle OpenRawDeviceUncached(const MtpRawDevice &) override { return openFails ? nullptr : this; }
    void ReleaseDevice(MtpHandle) override { ++released; }
    QString FriendlyName(MtpHandle) override { return friendly; }
    QString ModelName(MtpHandle) override { return QStringLiteral("SM-G960F"); }
    QString Manufacturer(MtpHandle) override { return QStringLiteral("Samsung"); }
    QString SerialNumber(MtpHandle) override { return QStringLiteral("123"); }
    QString DeviceVersion(MtpHandle) override { return QStringLiteral("1.0"); }
    int BatteryLevel(MtpHandle, uint8_t &AMax, uint8_t &ACur) override { AMax = 4; ACur = 3; return 0; }
    int Storages(MtpHandle, QList<MtpStorageRecord> &AStorages) override
    {
        AStorages = {{0x10001, QStringLiteral("Internal storage"), QString()}};
        return 0;
    }
    bool FilesAndFolders(MtpHandle, uint32_t AStorage, uint32_t AParent, QList<MtpFileRecord> &AFiles) override
    {
        AFiles.clear();
        if (!errors.isEmpty())
            return false;
        if (AParent == LIBMTP_FILES_AND_FOLDERS_ROOT) {
            MtpFileRecord f;
            f.itemId = 5;
            f.parentId = 0;
            f.storageId = AStorage;
            f.filename = QStringLiteral("DCIM");
            f.folder = true;
            f.filetype = LIBMTP_FILETYPE_FOLDER;
            AFiles.append(f);
        } else if (AParent == 5) {
            for (uint32_t i = 0; i < 13; ++i) {
                MtpFileRecord f;
                f.itemId = 100 + i;
                f.parentId = 5;
                f.storageId = AStorage;
                f.filename = QStringLiteral("IMG_%1.JPG").arg(i);
                f.filesize = 1000;
                f.modificationDate = 1771137000; // 2026-02-15 06:30 UTC
                f.filetype = LIBMTP_FILETYPE_JPEG;
                AFiles.append(f);
            }
        }
        return true;
    }
    bool SupportsPartialObject(MtpHandle) override { return partial; }
    int GetPartialObject(MtpHandle, uint32_t, uint64_t AOffset, uint32_t AMax, QByteArray &AData) override
    {
        // Like devices that refuse to read at the end.
        if (!errors.isEmpty() || AOffset >= uint64_t(content.size()))
            return -1;
        AData = content.mid(qsizetype(AOffset), qsizetype(AMax));
        return 0;
    }
    int GetFileToHandler(MtpHandle, uint32_t, const std::function<bool(const char *, uint32_t)> &ASink) override
    {
        int chunks = 0;
        for (qsizetype at = 0; at < content.size(); at += 64) {
            if (pushFailAfterChunks >= 0 && chunks++ >= pushFailAfterChunks) {
                errors = {QStringLiteral("PTP Layer error 02ff: USB device disconnected")};
                return -1;
            }
            const QByteArray piece = content.mid(at, 64);
            if (!ASink(piece.constData(), uint32_t(piece.size())))
                return -1;
        }
        return 0;
    }
    QStringList TakeErrorStack(MtpHandle) override
    {
        const QStringList e = errors;
        errors.clear();
        return e;
    }
};

QByteArray readAll(DeviceReadStream &AStream, uint32_t &AHr, int64_t AChunk = 100)
{
    QByteArray all;
    char buf[256];
    int64_t got;
    while ((got = AStream.Read(buf, AChunk, AHr)) > 0)
        all.append(buf, got);
    if (got < 0)
        all.append("<fail>");
    return all;
}

TEST(MtpDevices, NoDeviceAttachedIsAnEmptyList)
{
    auto fake = std::make_shared<FakeMtp>();
    fake->attached = false;
    MtpDeviceBackend backend(fake);
    QStringList ids{QStringLiteral("x")};
    EXPECT_EQ(backend.DeviceIds(ids), HR_S_OK);
    EXPECT_TRUE(ids.isEmpty());
}

TEST(MtpDevices, AHeldDeviceIsNotReady)
{
    auto fake = std::make_shared<FakeMtp>();
    fake->openFails = true;
    MtpDeviceBackend backend(fake);
    QStringList ids;
    ASSERT_EQ(backend.DeviceIds(ids), HR_S_OK);
    ASSERT_EQ(ids, QStringList{QStringLiteral("3-7")});
    std::unique_ptr<DeviceSession> s;
    EXPECT_EQ(backend.OpenDevice(ids[0], s), HR_NOT_READY);
    QString name;
    EXPECT_EQ(backend.GetDeviceText(ids[0], DeviceText::FriendlyName, name), HR_S_OK);
    EXPECT_EQ(name, QStringLiteral("Galaxy"));
}

TEST(MtpDevices, MapsRecordsBatchesAndProperties)
{
    auto fake = std::make_shared<FakeMtp>();
    MtpDeviceBackend backend(fake);
    QString name;
    ASSERT_EQ(backend.GetDeviceText(QStringLiteral("3-7"), DeviceText::FriendlyName, name), HR_S_OK);
    EXPECT_EQ(name, QStringLiteral("SM-G960F")); // no friendly name: the model
    std::unique_ptr<DeviceSession> s;
    ASSERT_EQ(backend.OpenDevice(QStringLiteral("3-7"), s), HR_S_OK);

    std::unique_ptr<DeviceEnumerator> e;
    ASSERT_EQ(s->EnumChildren(QStringLiteral("DEVICE"), e), HR_S_OK);
    QStringList storages;
    EXPECT_EQ(e->Next(10, storages), HR_S_FALSE);
    ASSERT_EQ(storages, QStringList{QStringLiteral("s65537")});
    ASSERT_EQ(s->EnumChildren(storages[0], e), HR_S_OK);
    QStringList top;
    e->Next(10, top);
    ASSERT_EQ(top, QStringList{QStringLiteral("o5")});
    ASSERT_EQ(s->EnumChildren(QStringLiteral("o5"), e), HR_S_OK);
    QStringList files;
    EXPECT_EQ(e->Next(10, files), HR_S_OK);
    EXPECT_EQ(files.size(), 10);
    EXPECT_EQ(e->Next(10, files), HR_S_FALSE);
    EXPECT_EQ(files.size(), 13);

    DeviceValue v;
    ASSERT_EQ(s->ReadProperty(QStringLiteral("o5"), DeviceProperty::ParentId, v), HR_S_OK);
    EXPECT_EQ(v.text, QStringLiteral("s65537"));
    ASSERT_EQ(s->ReadProperty(QStringLiteral("o5"), DeviceProperty::ContentType, v), HR_S_OK);
    EXPECT_EQ(v.number, uint64_t(ctFolder));
    ASSERT_EQ(s->ReadProperty(files[0], DeviceProperty::Format, v), HR_S_OK);
    EXPECT_EQ(v.number, uint64_t(ofExif));
    ASSERT_EQ(s->ReadProperty(files[0], DeviceProperty::ParentId, v), HR_S_OK);
    EXPECT_EQ(v.text, QStringLiteral("o5"));
    ASSERT_EQ(s->ReadProperty(files[0], DeviceProperty::DateModified, v), HR_S_OK);
    EXPECT_EQ(v.date.toSecsSinceEpoch(), 1771137000);
    EXPECT_EQ(s->ReadProperty(files[0], DeviceProperty::DateCreated, v), HR_NOT_FOUND);
    EXPECT_EQ(s->ReadProperty(QStringLiteral("DEVICE"), DeviceProperty::PowerSource, v), HR_NOT_FOUND);
    EXPECT_EQ(s->ReadProperty(QStringLiteral("DEVICE"), DeviceProperty::DeviceType, v), HR_NOT_FOUND);
    ASSERT_EQ(s->ReadProperty(QStringLiteral("DEVICE"), DeviceProperty::PowerLevel, v), HR_S_OK);
    EXPECT_EQ(v.number, 75u);

    fake->errors = {QStringLiteral("LIBMTP PANIC: Unable to initialize device, device busy")};
    EXPECT_EQ(s->EnumChildren(QStringLiteral("o5"), e), HR_NOT_READY);
    s.reset();
    EXPECT_EQ(fake->released, 2); // once for the name, once for the session
}

TEST(MtpDevices, ErrorStackToHResult)
{
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("USB device disconnected")}), HR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("Device is busy")}), HR_NOT_READY);
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("Permission denied")}), HR_ACCESS_DENIED);
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("Invalid object handle")}), HR_FILE_NOT_FOUND);
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("something")}), HR_GEN_FAILURE);
    EXPECT_EQ(MtpErrorToHResult({}, HR_E_FAIL), HR_E_FAIL);
}

// Opens the device of the fake and a read stream of the first file in
// folder o5 of its storage (the session must outlive the stream).
void OpenFirstFile(MtpDeviceBackend &backend, std::unique_ptr<DeviceSession> &s,
                   std::unique_ptr<DeviceReadStream> &stream)
{
    ASSERT_EQ(backend.OpenDevice(QStringLiteral("3-7"), s), HR_S_OK);
    std::unique_ptr<DeviceEnumerator> e;
    QStringList ids;
    s->EnumChildren(QStringLiteral("s65537"), e);
    s->EnumChildren(QStringLiteral("o5"), e);
    e->Next(1, ids);
    ASSERT_FALSE(ids.isEmpty());
    uint32_t buf = 0;
    ASSERT_EQ(s->OpenStream(ids[0], stream, buf), HR_S_OK);
}

TEST(MtpDevices, StreamsByPartialObjectOrPushTransfer)
{
    for (bool partial : {true, false}) {
        auto fake = std::make_shared<FakeMtp>();
        fake->partial = partial;
        for (int i = 0; i < 1000; ++i)
            fake->content[i] = char(i * 7);
        MtpDeviceBackend backend(fake);
        std::unique_ptr<DeviceSession> s;
        std::unique_ptr<DeviceReadStream> stream;
        ASSERT_NO_FATAL_FAILURE(OpenFirstFile(backend, s, stream));
        uint32_t hr = 0;
        EXPECT_EQ(readAll(*stream, hr), fake->content) << partial;
    }
}

TEST(MtpDevices, PushTransferFailureAndEarlyEnd)
{
    auto fake = std::make_shared<FakeMtp>();
    fake->partial = false;
    fake->pushFailAfterChunks = 3;
    MtpDeviceBackend backend(fake);
    std::unique_ptr<DeviceSession> s;
    std::unique_ptr<DeviceReadStream> stream;
    ASSERT_NO_FATAL_FAILURE(OpenFirstFile(backend, s, stream));
    uint32_t hr = 0;
    const QByteArray got = readAll(*stream, hr, 50);
    EXPECT_EQ(got, QByteArray(192, 'd') + "<fail>");
    EXPECT_EQ(hr, HR_DEVICE_NOT_CONNECTED);

    // A stream freed before its end stops the transfer (a queue of one chunk).
    auto early = MakePushPullStream(
        [](const std::function<bool(const char *, uint32_t)> &ASink) {
            for (int i = 0; i < 1000; ++i) {
                if (!ASink("x", 1))
                    return -1;
            }
            return 0;
        },
        [](int) { return HR_E_FAIL; }, 1);
    char c;
    EXPECT_EQ(early->Read(&c, 1, hr), 1);
    early.reset();
}

} // namespace
