/*
 * Drives MtpDeviceBackend through a fake libmtp and checks how raw device records, object records,
 * error texts and file data come out of it. A test sets fields of the fake, builds the backend on
 * it and walks from device id to session, enumerator, and then properties or a read stream. The
 * fake is shared with the backend, so a test can change it in mid-session and read its counters of
 * releases and refused opens afterwards.
 */
#include "platform/MtpDevices.h"
#include "platform/tests/MtpStandIn.h"

#include <libmtp.h>

#include <gtest/gtest.h>

using namespace platform;

namespace {

using FakeMtp = platform::standin::MtpStandIn;

// Reads to the end of the stream and marks a failure with a trailing "<fail>", so that one
// comparison covers both the bytes and the way the stream ended. AChunk may be at most 256, the
// size of buf.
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
    // Starts out filled, so that an empty list afterwards proves the backend cleared it.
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
    // The id is made of bus number and device number, here 3 and 7.
    ASSERT_EQ(ids, QStringList{QStringLiteral("3-7")});
    std::unique_ptr<DeviceSession> s;
    EXPECT_EQ(backend.OpenDevice(ids[0], s), HR_NOT_READY);
    QString name;
    // Opening fails here, so the name has to come from the product text in the raw USB record, and
    // the call still succeeds.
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
    EXPECT_FALSE(s->ConcurrentStreams()); // libmtp serves one thread

    std::unique_ptr<DeviceEnumerator> e;
    ASSERT_EQ(s->EnumChildren(QStringLiteral("DEVICE"), e), HR_S_OK);
    QStringList storages;
    EXPECT_EQ(e->Next(10, storages), HR_S_FALSE);
    // Storage id 0x10001 in decimal with an s in front; objects get an o, which keeps the two
    // kinds of id apart.
    ASSERT_EQ(storages, QStringList{QStringLiteral("s65537")});
    ASSERT_EQ(s->EnumChildren(storages[0], e), HR_S_OK);
    QStringList top;
    e->Next(10, top);
    ASSERT_EQ(top, QStringList{QStringLiteral("o5")});
    ASSERT_EQ(s->EnumChildren(QStringLiteral("o5"), e), HR_S_OK);
    QStringList files;
    EXPECT_EQ(e->Next(10, files), HR_S_OK);
    EXPECT_EQ(files.size(), 10);
    // Next adds to the list instead of replacing it: 10 ids from the first batch and the remaining
    // 3 make 13.
    EXPECT_EQ(e->Next(10, files), HR_S_FALSE);
    EXPECT_EQ(files.size(), 13);

    DeviceValue v;
    // The record of o5 has parent 0, so the storage must be reported as its parent.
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
    // Battery level 3 of a maximum of 4, as a percentage.
    EXPECT_EQ(v.number, 75u);

    fake->errors = {QStringLiteral("LIBMTP PANIC: Unable to initialize device, device busy")};
    EXPECT_EQ(s->EnumChildren(QStringLiteral("o5"), e), HR_NOT_READY);
    s.reset();
    EXPECT_EQ(fake->released, 2); // once for the name, once for the session
}

TEST(MtpDevices, TheTextsAreReadOnceBeforeASessionHoldsTheDevice)
{
    auto fake = std::make_shared<FakeMtp>();
    fake->friendly = QStringLiteral("Bob's phone");
    MtpDeviceBackend backend(fake);
    DeviceDescription d;
    backend.GetDeviceDescription(QStringLiteral("3-7"), d);
    EXPECT_EQ(d.FriendlyName, QStringLiteral("Bob's phone"));
    EXPECT_EQ(d.Manufacturer, QStringLiteral("Samsung"));
    EXPECT_EQ(d.Model, QStringLiteral("SM-G960F"));
    EXPECT_EQ(d.Description, QStringLiteral("SM-G960F"));
    EXPECT_EQ(d.NameStatus | d.ManufacturerStatus | d.DescriptionStatus, 0u);
    EXPECT_FALSE(fake->held);

    std::unique_ptr<DeviceSession> s;
    ASSERT_EQ(backend.OpenDevice(QStringLiteral("3-7"), s), HR_S_OK);
    std::unique_ptr<DeviceSession> second;
    EXPECT_EQ(backend.OpenDevice(QStringLiteral("3-7"), second), HR_NOT_READY);
    // Asked while a session holds it, the device has only the names USB
    // gives it: which is why the list keeps what it read before.
    backend.GetDeviceDescription(QStringLiteral("3-7"), d);
    EXPECT_EQ(d.FriendlyName, QStringLiteral("Galaxy"));
    EXPECT_EQ(d.Manufacturer, QStringLiteral("Samsung Electronics"));
    // One refusal comes from the second OpenDevice, one from GetDeviceDescription trying to open
    // the held device.
    EXPECT_EQ(fake->refused, 2);
    s.reset();
    EXPECT_FALSE(fake->held);
}

TEST(MtpDevices, ErrorStackToHResult)
{
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("USB device disconnected")}), HR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("Device is busy")}), HR_NOT_READY);
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("Permission denied")}), HR_ACCESS_DENIED);
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("Invalid object handle")}), HR_FILE_NOT_FOUND);
    EXPECT_EQ(MtpErrorToHResult({QStringLiteral("something")}), HR_GEN_FAILURE);
    // With no error text to go by, the caller's fallback code is returned.
    EXPECT_EQ(MtpErrorToHResult({}, HR_E_FAIL), HR_E_FAIL);
}

// Opens the device of the fake and a read stream of the first file in
// folder o5 of its storage (the session must outlive the stream).
void OpenFirstFile(MtpDeviceBackend &backend, std::unique_ptr<DeviceSession> &s,
                   std::unique_ptr<DeviceReadStream> &stream)
{
    // A failed ASSERT leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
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
        // A pattern that differs from chunk to chunk: 100 bytes on, the value has moved by 700 mod
        // 256 = 188, so a repeated or swapped chunk shows up. The default content of equal bytes
        // would hide it.
        for (int i = 0; i < 1000; ++i)
            fake->content[i] = char(i * 7);
        MtpDeviceBackend backend(fake);
        // Declared before the stream, so it is destroyed after it.
        std::unique_ptr<DeviceSession> s;
        std::unique_ptr<DeviceReadStream> stream;
        ASSERT_NO_FATAL_FAILURE(OpenFirstFile(backend, s, stream));
        uint32_t hr = 0;
        // Reads of 100 bytes cut across the 64-byte pieces of the push transfer. The partial route
        // must stop by itself at byte 1000, because the fake answers a read at that offset with an
        // error.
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
    // Three pieces of 64 bytes make 192; they are delivered in full before the failure is
    // reported, though 192 is no multiple of the 50 bytes read at a time.
    EXPECT_EQ(got, QByteArray(192, 'd') + "<fail>");
    EXPECT_EQ(hr, HR_DEVICE_NOT_CONNECTED);

    // A stream freed before its end stops the transfer (a queue of one chunk).
    auto early = MakePushPullStream(
        [](const std::function<bool(const char *, uint32_t)> &ASink) {
            // With one byte read, a queue of one chunk cannot take the other 999, so the transfer
            // is still under way when reset() frees the stream. A false from ASink is how it
            // learns to stop.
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
