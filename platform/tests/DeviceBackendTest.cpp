/*
 * Runs one set of tests against two device backends, one over folders on disk and one in memory,
 * filled alike so that the same expectations hold for both. Calls go from the backend's device ids
 * to OpenDevice, and from the session it hands out to enumerators, properties and read streams. A
 * second fixture writes a faults.ini to make the folder backend fail at chosen points. The
 * remaining tests cover formats, the configured sources, mounted devices and the combined list.
 */
#include "platform/DeviceBackend.h"
#include "platform/FolderDevices.h"
#include "platform/MemoryDevices.h"
#include "platform/MtpDevices.h"

#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// Whole seconds, so the exact comparison of dates does not depend on how finely a file system
// keeps times.
const QDateTime kWhen(QDate(2026, 2, 15), QTime(6, 30, 0));

// The same device for every backend: storage "Internal storage" with DCIM
// holding a.jpg ("abc"), b.txt and twelve files in Camera.
struct Backends
{
    static std::shared_ptr<DeviceBackend> folder(testsupport::TestEnvironment &env)
    {
        const QString dev = QStringLiteral("platform/devices/phone-folder");
        env.writeFile(dev + QStringLiteral("/device.ini"), "[Device]\nFriendlyName=Phone\nManufacturer=Maker\n");
        env.writeFile(dev + QStringLiteral("/Internal storage/DCIM/a.jpg"), "abc");
        env.writeFile(dev + QStringLiteral("/Internal storage/DCIM/b.txt"), "text");
        // Two digits keep the order of names and of numbers the same: f02 comes before f10, while
        // f2 would sort after it.
        for (int i = 0; i < 12; ++i)
            env.writeFile(dev + QStringLiteral("/Internal storage/DCIM/Camera/f%1.png").arg(i, 2, 10, QLatin1Char('0')), "p");
        // QFile sets a time only on an open file. ReadWrite keeps the content just written, where
        // WriteOnly alone would empty the file.
        for (const QString &f : {QStringLiteral("/Internal storage/DCIM/a.jpg"), QStringLiteral("/Internal storage/DCIM/b.txt")}) {
            QFile file(env.path(dev + f));
            file.open(QIODevice::ReadWrite);
            file.setFileTime(kWhen, QFileDevice::FileModificationTime);
        }
        return std::make_shared<FolderDeviceBackend>(FolderDeviceBackend::PlatformDevices);
    }

    // The environment is not needed here; the parameter is there so that both functions fit
    // Factory.
    static std::shared_ptr<DeviceBackend> memory(testsupport::TestEnvironment &)
    {
        MemoryDevice d;
        d.id = QStringLiteral("m1");
        d.friendlyName = QStringLiteral("Phone");
        d.manufacturer = QStringLiteral("Maker");
        // Objects form a tree through their parent ids, with DEVICE as the root. The lambda
        // appends to d itself, so all calls must come before d is copied into the backend's list.
        auto add = [&d](const QString &id, const QString &parent, const QString &name, bool folder, QByteArray data = {}) {
            MemoryObject o;
            o.id = id;
            o.parentId = parent;
            o.name = name;
            o.folder = folder;
            o.data = data;
            o.modified = kWhen;
            d.objects.append(o);
        };
        add(QStringLiteral("s1"), QStringLiteral("DEVICE"), QStringLiteral("Internal storage"), true);
        add(QStringLiteral("d1"), QStringLiteral("s1"), QStringLiteral("DCIM"), true);
        add(QStringLiteral("c1"), QStringLiteral("d1"), QStringLiteral("Camera"), true);
        add(QStringLiteral("f1"), QStringLiteral("d1"), QStringLiteral("a.jpg"), false, "abc");
        add(QStringLiteral("f2"), QStringLiteral("d1"), QStringLiteral("b.txt"), false, "text");
        // The ids are not padded, so as text p10 sorts before p2. The order f00 to f11 that the
        // batch test expects therefore cannot come from sorting ids.
        for (int i = 0; i < 12; ++i)
            add(QStringLiteral("p%1").arg(i), QStringLiteral("c1"), QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0')), false, "p");
        return std::make_shared<MemoryDeviceBackend>(QList<MemoryDevice>{d});
    }
};

using Factory = std::function<std::shared_ptr<DeviceBackend>(testsupport::TestEnvironment &)>;

// Opens the single device of the backend under test before each test. The helpers reach objects
// only through the session, so a test body needs to know nothing about the kind of backend.
class DeviceInterface : public ::testing::TestWithParam<Factory>
{
protected:
    // A failed ASSERT here keeps the test body from running, so tests may use session without
    // checking it.
    void SetUp() override
    {
        backend = GetParam()(env);
        QStringList ids;
        ASSERT_EQ(backend->DeviceIds(ids), HR_S_OK);
        ASSERT_EQ(ids.size(), 1);
        id = ids.first();
        ASSERT_EQ(backend->OpenDevice(id, session), HR_S_OK);
    }

    // Collects all children of an object by calling Next until it returns something other than
    // HR_S_OK. Next appends to the list, so earlier batches stay. ACodes receives the code of each
    // call, including the one that ends the loop. An error ends it too, and the ids gathered so
    // far are returned.
    QStringList children(const QString &AId, int ABatch = 10, QList<uint32_t> *ACodes = nullptr)
    {
        std::unique_ptr<DeviceEnumerator> e;
        EXPECT_EQ(session->EnumChildren(AId, e), HR_S_OK);
        QStringList all;
        uint32_t hr = HR_S_OK;
        // EXPECT_EQ does not stop on failure, so a missing enumerator has to be caught here.
        while (e && hr == HR_S_OK) {
            hr = e->Next(ABatch, all);
            if (ACodes)
                ACodes->append(hr);
        }
        return all;
    }

    // The marker for a failed read or a value of another type keeps those cases apart from a text
    // that is really empty.
    QString text(const QString &AId, DeviceProperty AProp)
    {
        DeviceValue v;
        if (session->ReadProperty(AId, AProp, v) != HR_S_OK || v.type != DeviceValue::vtText)
            return QStringLiteral("<none>");
        return v.text;
    }

    // Looks an object up by name because ids differ between backends: the folder backend uses
    // paths such as Card\DCIM, the memory one the ids given above, such as d1. The result is empty
    // if no child has the name.
    QString child(const QString &AParent, const QString &AName)
    {
        for (const QString &c : children(AParent)) {
            if (text(c, DeviceProperty::ObjectName) == AName)
                return c;
        }
        return QString();
    }

    // Members are destroyed in reverse order: the session goes before the backend that opened it,
    // and both go before the environment with the files they read.
    testsupport::TestEnvironment env;
    std::shared_ptr<DeviceBackend> backend;
    QString id;
    std::unique_ptr<DeviceSession> session;
};

TEST_P(DeviceInterface, NamesTheDeviceAndItsStorage)
{
    QString name;
    EXPECT_EQ(backend->GetDeviceText(id, DeviceText::FriendlyName, name), HR_S_OK);
    EXPECT_EQ(name, QStringLiteral("Phone"));
    EXPECT_EQ(backend->GetDeviceText(id, DeviceText::Manufacturer, name), HR_S_OK);
    EXPECT_EQ(name, QStringLiteral("Maker"));
    const QStringList storages = children(QStringLiteral("DEVICE"));
    ASSERT_EQ(storages.size(), 1);
    EXPECT_EQ(text(storages[0], DeviceProperty::ObjectName), QStringLiteral("Internal storage"));
    EXPECT_EQ(text(storages[0], DeviceProperty::ParentId), QStringLiteral("DEVICE"));
    DeviceValue v;
    ASSERT_EQ(session->ReadProperty(storages[0], DeviceProperty::ContentType, v), HR_S_OK);
    EXPECT_EQ(v.type, DeviceValue::vtContentType);
    EXPECT_EQ(v.number, uint64_t(ctFunctionalObject));
    EXPECT_EQ(session->Close(), HR_S_OK);
}

TEST_P(DeviceInterface, HandsOutChildrenInBatches)
{
    const QString storage = children(QStringLiteral("DEVICE")).value(0);
    const QString dcim = child(storage, QStringLiteral("DCIM"));
    const QString camera = child(dcim, QStringLiteral("Camera"));
    ASSERT_FALSE(camera.isEmpty());
    QList<uint32_t> codes;
    const QStringList files = children(camera, 10, &codes);
    EXPECT_EQ(files.size(), 12);
    // Twelve files in batches of ten: the first call gives ten and HR_S_OK, the second gives the
    // last two and HR_S_FALSE. The end is reported together with the last items, so no third,
    // empty call follows.
    EXPECT_EQ(codes, (QList<uint32_t>{HR_S_OK, HR_S_FALSE}));
    EXPECT_EQ(text(files[0], DeviceProperty::ObjectName), QStringLiteral("f00.png"));
    EXPECT_EQ(text(files[11], DeviceProperty::ObjectName), QStringLiteral("f11.png"));
    DeviceValue v;
    ASSERT_EQ(session->ReadProperty(dcim, DeviceProperty::ContentType, v), HR_S_OK);
    EXPECT_EQ(v.number, uint64_t(ctFolder));
}

TEST_P(DeviceInterface, ReadsFilePropertiesAndData)
{
    const QString storage = children(QStringLiteral("DEVICE")).value(0);
    const QString file = child(child(storage, QStringLiteral("DCIM")), QStringLiteral("a.jpg"));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(text(file, DeviceProperty::OriginalFileName), QStringLiteral("a.jpg"));
    DeviceValue v;
    ASSERT_EQ(session->ReadProperty(file, DeviceProperty::Size, v), HR_S_OK);
    EXPECT_EQ(v.type, DeviceValue::vtUInt64);
    EXPECT_EQ(v.number, 3u);
    // The content is only the letters abc, so the format and the image type below follow from the
    // jpg in the name, not from the data.
    ASSERT_EQ(session->ReadProperty(file, DeviceProperty::Format, v), HR_S_OK);
    EXPECT_EQ(v.number, uint64_t(ofExif));
    ASSERT_EQ(session->ReadProperty(file, DeviceProperty::ContentType, v), HR_S_OK);
    EXPECT_EQ(v.number, uint64_t(ctImage));
    ASSERT_EQ(session->ReadProperty(file, DeviceProperty::DateModified, v), HR_S_OK);
    ASSERT_EQ(v.type, DeviceValue::vtDate);
    EXPECT_EQ(v.date, kWhen);

    std::unique_ptr<DeviceReadStream> stream;
    uint32_t buffer = 0;
    ASSERT_EQ(session->OpenStream(file, stream, buffer), HR_S_OK);
    EXPECT_GT(buffer, 0u);
    char data[16];
    uint32_t hr = 0;
    // Asking for 16 bytes and getting 3 is no error. The end shows as 0 on the next call, and -1
    // is kept for failures.
    EXPECT_EQ(stream->Read(data, sizeof data, hr), 3);
    EXPECT_EQ(QByteArray(data, 3), QByteArray("abc"));
    EXPECT_EQ(stream->Read(data, sizeof data, hr), 0);
}

TEST_P(DeviceInterface, UnknownObjectsFail)
{
    DeviceValue v;
    // Only failure is required, not a certain code, so the backends may differ in the error they
    // report.
    EXPECT_TRUE(HrFailed(session->ReadProperty(QStringLiteral("nothing"), DeviceProperty::ObjectName, v)));
    std::unique_ptr<DeviceEnumerator> e;
    EXPECT_TRUE(HrFailed(session->EnumChildren(QStringLiteral("nothing"), e)));
    std::unique_ptr<DeviceSession> other;
    EXPECT_TRUE(HrFailed(backend->OpenDevice(QStringLiteral("nothing"), other)));
}

// Test names go by position: index 0 is Folder and anything else Memory. A third factory needs a
// name of its own here, since gtest requires unique ones.
INSTANTIATE_TEST_SUITE_P(Backends, DeviceInterface, ::testing::Values(Factory(&Backends::folder), Factory(&Backends::memory)),
                         [](const auto &info) { return info.index == 0 ? std::string("Folder") : std::string("Memory"); });

// ---- Folder backend: settings and fault hooks ----

class FolderFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A hundred bytes leave room for the hooks that break off a read after 10 or 20 bytes,
        // well before the real end of the file.
        env.writeFile(dev + QStringLiteral("/Card/DCIM/a.jpg"), QByteArray(100, 'x'));
        env.writeFile(dev + QStringLiteral("/Card/DCIM/b.jpg"), "b");
    }
    // Puts the given hooks in place of the earlier ones, then lists and opens the device again and
    // returns the code of OpenDevice. The old session is dropped first, so after a failed open a
    // test cannot go on with it by mistake.
    uint32_t open(const QByteArray &AFaults)
    {
        env.writeFile(dev + QStringLiteral("/faults.ini"), AFaults);
        session.reset();
        QStringList ids;
        backend.DeviceIds(ids);
        id = ids.value(0);
        return backend.OpenDevice(id, session);
    }
    testsupport::TestEnvironment env;
    QString dev = QStringLiteral("platform/devices/cam");
    // Constructed before SetUp has written the device's files. That works because DeviceIds looks
    // for the devices when it is called.
    FolderDeviceBackend backend{FolderDeviceBackend::PlatformDevices};
    QString id;
    std::unique_ptr<DeviceSession> session;
};

TEST_F(FolderFaults, DeviceHooks)
{
    EXPECT_EQ(open("[Device]\nOpenFail=0x80070015\n"), HR_NOT_READY);
    // The hooks for closing and naming do not get in the way of opening; each shows only in its
    // own call.
    ASSERT_EQ(open("[Device]\nCloseFail=0x8007001F\nNameFail=0x80004005\n"), HR_S_OK);
    EXPECT_EQ(session->Close(), HR_GEN_FAILURE);
    QString name;
    EXPECT_EQ(backend.GetDeviceText(id, DeviceText::FriendlyName, name), HR_E_FAIL);
}

TEST_F(FolderFaults, AHookNeverSucceedsWithoutWhatWasAskedFor)
{
    // Codes that would mean success fail as the unspecified error, so no
    // call hands out success without its object.
    for (const char *code : {"0", "1", "0x7FFFFFFF", "oops"}) {
        // An HRESULT means failure only when its top bit is set, so 0x7FFFFFFF is the largest
        // success code. The last value is no number at all.
        SCOPED_TRACE(code);
        EXPECT_EQ(open(QByteArray("[Device]\nOpenFail=") + code + "\n"), HR_E_FAIL);
        EXPECT_EQ(session, nullptr);
        // Each hook sits on a different object or call, so that one failure does not hide the
        // next. A count or offset of 0 fails the very first Next or Read.
        ASSERT_EQ(open(QByteArray("[Device]\nNameFail=") + code + "\n[Card\\DCIM]\nNextFailAfter=0:" + code
                       + "\n[Card]\nEnumFail=" + code + "\n[Card\\DCIM\\a.jpg]\nStreamFail=" + code
                       + "\n[Card\\DCIM\\b.jpg]\nReadFailAt=0:" + code + "\n"),
                  HR_S_OK);
        DeviceDescription d;
        backend.GetDeviceDescription(id, d);
        EXPECT_EQ(d.NameStatus, HR_E_FAIL);
        std::unique_ptr<DeviceEnumerator> e;
        EXPECT_EQ(session->EnumChildren(QStringLiteral("Card"), e), HR_E_FAIL);
        // The folder can still be listed although listing its parent fails, because a session
        // takes the object's path directly.
        ASSERT_EQ(session->EnumChildren(QStringLiteral("Card\\DCIM"), e), HR_S_OK);
        QStringList ids;
        EXPECT_EQ(e->Next(10, ids), HR_E_FAIL);
        std::unique_ptr<DeviceReadStream> stream;
        uint32_t buffer = 0;
        EXPECT_EQ(session->OpenStream(QStringLiteral("Card\\DCIM\\a.jpg"), stream, buffer), HR_E_FAIL);
        EXPECT_EQ(stream, nullptr);
        ASSERT_EQ(session->OpenStream(QStringLiteral("Card\\DCIM\\b.jpg"), stream, buffer), HR_S_OK);
        char c;
        uint32_t hr = 0;
        EXPECT_EQ(stream->Read(&c, 1, hr), -1);
        EXPECT_EQ(hr, HR_E_FAIL);
    }
    // A batch of nothing is never "more to come".
    ListDeviceEnumerator none{QStringList{}};
    QStringList ids;
    // With HR_S_OK here, a loop that calls Next until the code changes, as children does, would
    // never end.
    EXPECT_EQ(none.Next(0, ids), HR_S_FALSE);
    // The enumerator applies the rule itself: told to fail after 0 items with HR_S_OK, it returns
    // HR_E_FAIL.
    EXPECT_EQ(ListDeviceEnumerator(QStringList{QStringLiteral("x")}, 0, HR_S_OK).Next(10, ids), HR_E_FAIL);
}

TEST_F(FolderFaults, NameFallsBackToTheFolder)
{
    // SetUp writes no device.ini, so there is no FriendlyName and the device takes the name of its
    // folder.
    ASSERT_EQ(open(""), HR_S_OK);
    QString name;
    EXPECT_EQ(backend.GetDeviceText(id, DeviceText::FriendlyName, name), HR_S_OK);
    EXPECT_EQ(name, QStringLiteral("cam"));
}

TEST_F(FolderFaults, ObjectHooks)
{
    // Sections are named by object path with backslashes, the same text the session uses as the
    // id. In hooks with two parts, the number before the colon says how much succeeds first and
    // the code after it is the error that follows.
    ASSERT_EQ(open("[Card\\DCIM]\nNextFailAfter=1:0x8007001F\n"
                   "[Card\\DCIM\\a.jpg]\nReadFailAt=10:0x8007048F\nShortReads=1\nSize=50\nDateModified=wrongtype\nNoName=1\n"
                   "[Card\\DCIM\\b.jpg]\nStreamFail=0x80070005\nDateModified=missing\nEnumFail=0x80070005\n"),
              HR_S_OK);
    std::unique_ptr<DeviceEnumerator> e;
    ASSERT_EQ(session->EnumChildren(QStringLiteral("Card\\DCIM"), e), HR_S_OK);
    QStringList ids;
    EXPECT_EQ(e->Next(10, ids), HR_GEN_FAILURE);
    // A failing batch still delivers what came before the failure: one id, as NextFailAfter=1
    // allows.
    EXPECT_EQ(ids, QStringList{QStringLiteral("Card\\DCIM\\a.jpg")});

    const QString a = QStringLiteral("Card\\DCIM\\a.jpg");
    DeviceValue v;
    EXPECT_EQ(session->ReadProperty(a, DeviceProperty::ObjectName, v), HR_NOT_FOUND);
    ASSERT_EQ(session->ReadProperty(a, DeviceProperty::Size, v), HR_S_OK);
    // The hook changes only the reported size; the file itself holds 100 bytes.
    EXPECT_EQ(v.number, 50u);
    ASSERT_EQ(session->ReadProperty(a, DeviceProperty::DateModified, v), HR_S_OK);
    // The read succeeds with a value of the wrong type, so callers have to check the type and not
    // just the code.
    EXPECT_EQ(v.type, DeviceValue::vtText);
    std::unique_ptr<DeviceReadStream> s;
    uint32_t buf = 0;
    ASSERT_EQ(session->OpenStream(a, s, buf), HR_S_OK);
    char data[64];
    uint32_t hr = 0;
    qint64 total = 0;
    qint64 got;
    // Each read asks for 9 bytes and gets at most 8, so it takes at least two to reach the fault
    // at byte 10. The bytes before it all arrive, and only then does Read return -1 with the
    // hook's code.
    while ((got = s->Read(data, 9, hr)) > 0) {
        EXPECT_LT(got, 9); // short reads
        total += got;
    }
    EXPECT_EQ(total, 10);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(hr, HR_DEVICE_NOT_CONNECTED);

    const QString b = QStringLiteral("Card\\DCIM\\b.jpg");
    EXPECT_EQ(session->OpenStream(b, s, buf), HR_ACCESS_DENIED);
    EXPECT_EQ(session->ReadProperty(b, DeviceProperty::DateModified, v), HR_NOT_FOUND);
    // The hook also answers for a plain file, with its own code.
    EXPECT_EQ(session->EnumChildren(b, e), HR_ACCESS_DENIED);
}

TEST_F(FolderFaults, UnplugAfterReads)
{
    ASSERT_EQ(open("[Device]\nUnplugAfterReads=2\n"), HR_S_OK);
    std::unique_ptr<DeviceReadStream> s;
    uint32_t buf = 0;
    ASSERT_EQ(session->OpenStream(QStringLiteral("Card\\DCIM\\a.jpg"), s, buf), HR_S_OK);
    char data[10];
    uint32_t hr = 0;
    EXPECT_EQ(s->Read(data, 10, hr), 10);
    EXPECT_EQ(s->Read(data, 10, hr), 10);
    // Only 20 of the 100 bytes have been read, so this is the unplugging and not the end of the
    // file.
    EXPECT_EQ(s->Read(data, 10, hr), -1);
    EXPECT_EQ(hr, HR_DEVICE_NOT_CONNECTED);
    DeviceValue v;
    // Unlike ReadFailAt, which ends one stream, unplugging reaches the whole session: an object
    // that was never read fails as well.
    EXPECT_EQ(session->ReadProperty(QStringLiteral("Card"), DeviceProperty::ObjectName, v), HR_DEVICE_NOT_CONNECTED);
}

TEST(DeviceFormats, FromTheExtension)
{
    // Any case; the extra names; of two formats with one extension the
    // first in the table.
    struct Case { const char *ext; TObjectFormat format; };
    // The extension has to match as a whole: "jp" is not taken for the start of "jpg". An unlisted
    // or empty one gives ofUnknown.
    for (const Case &k : {Case{"jpg", ofExif}, Case{"JPEG", ofExif}, Case{"Mp4", ofMp4}, Case{"m4v", ofMp4},
                          Case{"txt", ofScript}, Case{"vcf", ofVCard2}, Case{"pptx", ofMSPowerpoint},
                          Case{"heic", ofUnknown}, Case{"", ofUnknown}, Case{"jp", ofUnknown}}) {
        EXPECT_EQ(FormatFromExtension(QString::fromLatin1(k.ext)), k.format) << k.ext;
    }
    EXPECT_EQ(ContentTypeOfFormat(FormatFromExtension(QStringLiteral("PNG"))), ctImage);
}

TEST(DeviceSources, PlatformIniChoosesTheBackends)
{
    testsupport::TestEnvironment env;
    EXPECT_EQ(configuredDeviceSources(), QStringList{QStringLiteral("folder")});
    env.writeFile(QStringLiteral("platform/platform.ini"), "[Devices]\nSources=mtp, folder,bogus\n");
    // The result does not follow the order of the setting: mtp is written first but comes second.
    // The space after the comma is ignored and the unknown name is dropped.
    EXPECT_EQ(configuredDeviceSources(), (QStringList{QStringLiteral("folder"), QStringLiteral("mtp")}));
    env.writeFile(QStringLiteral("platform/platform.ini"), "[Machine]\nActions=record\n");
    // A platform.ini without the Sources key turns on three sources, not just the one of the fresh
    // environment above.
    EXPECT_EQ(configuredDeviceSources().size(), 3);
    // Back to folders alone, so the list below depends only on files written here and not on a
    // device plugged into the machine.
    env.writeFile(QStringLiteral("platform/platform.ini"), "[Devices]\nSources=folder\n");
    // The file starts with a UTF-8 byte order mark. If it were taken as part of the first line,
    // the section would not be found and the name would fall back to the folder's, x.
    env.writeFile(QStringLiteral("platform/devices/x/device.ini"), "\xEF\xBB\xBF[Device]\nFriendlyName=J\xC3\xB6rg\n");
    QStringList ids;
    auto list = deviceBackend();
    ASSERT_EQ(list->DeviceIds(ids), HR_S_OK);
    ASSERT_EQ(ids.size(), 1);
    // The list puts the source's name before each id, which is how a later call finds its way back
    // to the right backend.
    EXPECT_TRUE(ids[0].startsWith(QStringLiteral("folder:")));
    QString name;
    EXPECT_EQ(list->GetDeviceText(ids[0], DeviceText::FriendlyName, name), HR_S_OK);
    EXPECT_EQ(name, QStringLiteral("J\u00f6rg"));
}

TEST(DeviceSources, FindsDesktopMounts)
{
    testsupport::TestEnvironment env;
    env.writeFile(QStringLiteral("run/gvfs/mtp:host=SAMSUNG_Galaxy%20S9_123/Phone/x.txt"), "x");
    env.writeFile(QStringLiteral("run/gvfs/smb-share:server=a/x"), "x");
    // The mount table is passed in as text, so these mount points need not exist. The file system
    // type after the dash decides: the two MTP types count as devices and sshfs does not.
    const QByteArray mountInfo = "50 28 0:60 / /media/u/myphone rw - fuse.jmtpfs jmtpfs rw\n"
                                 "51 28 0:61 / /mnt/other rw - fuse.simple-mtpfs simple-mtpfs rw\n"
                                 "52 28 0:62 / /mnt/ssh rw - fuse.sshfs host:/ rw\n";
    const QList<FolderDeviceEntry> list = desktopMountedDevices(env.path(QStringLiteral("run")), mountInfo);
    ASSERT_EQ(list.size(), 3);
    // The name comes from the part after "mtp:host=", with %20 turned back into a space. The
    // network share beside it is left out.
    EXPECT_EQ(list[0].name, QStringLiteral("SAMSUNG_Galaxy S9_123"));
    EXPECT_FALSE(list[0].settings);
    EXPECT_EQ(list[1].name, QStringLiteral("myphone"));
    EXPECT_EQ(list[2].folder, QStringLiteral("/mnt/other"));

    FolderDeviceBackend backend({list[0]});
    QStringList ids;
    backend.DeviceIds(ids);
    std::unique_ptr<DeviceSession> s;
    ASSERT_EQ(backend.OpenDevice(ids[0], s), HR_S_OK);
    std::unique_ptr<DeviceEnumerator> e;
    ASSERT_EQ(s->EnumChildren(QStringLiteral("DEVICE"), e), HR_S_OK);
    QStringList storages;
    e->Next(10, storages);
    // The folders directly below the mount are the device's storages.
    EXPECT_EQ(storages, QStringList{QStringLiteral("Phone")});
}

TEST(DeviceSources, CombinedListKeepsOtherSourcesWhenOneFails)
{
    class Failing : public DeviceBackend
    {
    public:
        uint32_t DeviceIds(QStringList &) override { return HR_GEN_FAILURE; }
        uint32_t GetDeviceText(const QString &, DeviceText, QString &) override { return HR_GEN_FAILURE; }
        uint32_t OpenDevice(const QString &, std::unique_ptr<DeviceSession> &) override { return HR_GEN_FAILURE; }
    };
    MemoryDevice d;
    d.id = QStringLiteral("a");
    d.friendlyName = QStringLiteral("A");
    CombinedDeviceBackend list;
    // The failing source is added first, so a list that stopped at the first error would lose the
    // memory device.
    list.Add(QStringLiteral("bad"), std::make_shared<Failing>());
    list.Add(QStringLiteral("mem"), std::make_shared<MemoryDeviceBackend>(QList<MemoryDevice>{d}));
    QStringList ids;
    EXPECT_EQ(list.DeviceIds(ids), HR_S_OK);
    EXPECT_EQ(ids, QStringList{QStringLiteral("mem:a")});
    std::unique_ptr<DeviceSession> s;
    EXPECT_EQ(list.OpenDevice(QStringLiteral("mem:a"), s), HR_S_OK);
    // No source is called zzz, so the error comes from the list itself and differs from the one
    // the failing source gives.
    EXPECT_EQ(list.OpenDevice(QStringLiteral("zzz:a"), s), HR_FILE_NOT_FOUND);
}

} // namespace
