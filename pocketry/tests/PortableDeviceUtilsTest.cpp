/*
 * Runs the portable-device classes against simulated devices, so no hardware is needed. The
 * fixture installs a device backend through ScopedDeviceBackend and then builds a
 * TPortableDeviceManager; the tests walk from the manager to a device, to its content tree and on
 * to single objects. Failure codes are planted in the simulated devices before the backend is
 * built, and the tests then check whether they surface as an exception, a return code or an entry
 * in an error list. Two tests install other backends: one that reports success but delivers
 * nothing, and one over folders on disk. The path splitter and the text lookups are tested at the
 * end without a fixture.
 */
#include "pocketry/PortableDeviceUtils.h"

#include "foundation/ExtSysUtils.h"
#include "platform/FolderDevices.h"
#include "platform/MemoryDevices.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds one entry of a simulated device. The fixed modification time is the one
// ReadsTheTreeWithPathsAndNames expects back from GetFileData, so the two places have to change
// together.
MemoryObject obj(const QString &id, const QString &parent, const QString &name, bool folder, QByteArray data = {})
{
    MemoryObject o;
    o.id = id;
    o.parentId = parent;
    o.name = name;
    o.folder = folder;
    o.data = data;
    o.modified = QDateTime(QDate(2026, 2, 15), QTime(6, 30));
    return o;
}

// The tree shared by the tests: two storages directly under "DEVICE", DCIM with two files, and
// Music with the subfolder Old. Tests plant failures by position in this list (2 is DCIM, 3 is
// IMG_0001.jpg, 5 is Music), so new entries belong at the end, and the expected object counts
// change with them.
MemoryDevice phone(const QString &id, const QString &name)
{
    MemoryDevice d;
    d.id = id;
    d.friendlyName = name;
    d.objects = {obj("s1", "DEVICE", "Internal storage", true), obj("s2", "DEVICE", "Card", true),
                 obj("d1", "s1", "DCIM", true),          obj("f1", "d1", "IMG_0001.jpg", false, "abc"),
                 obj("f2", "d1", QString(), false, "x"), obj("d2", "s1", "Music", true),
                 obj("d3", "d2", "Old", true)};
    return d;
}

// Members are destroyed in reverse order of declaration: first the manager, then the scoped
// backend it was built on, and the test environment last. Keep that order when adding members.
class DeviceUtils : public ::testing::Test
{
protected:
    void use(QList<MemoryDevice> devices)
    {
        // The backend has to be installed before the manager is created, because the manager takes
        // no backend argument and has to find the installed one.
        scoped = std::make_unique<ScopedDeviceBackend>(std::make_shared<MemoryDeviceBackend>(devices));
        manager = std::make_unique<TPortableDeviceManager>();
    }
    testsupport::TestEnvironment env;
    std::unique_ptr<ScopedDeviceBackend> scoped;
    std::unique_ptr<TPortableDeviceManager> manager;
};

TEST_F(DeviceUtils, ListsDevicesAndNamesAFailingOneUnknown)
{
    MemoryDevice broken = phone("b", "Broken");
    // Only the name query of the second device fails. The device still has to be counted and
    // listed, under a placeholder name.
    broken.nameFail = HR_GEN_FAILURE;
    use({phone("a", "Phone"), broken, phone("c", "phone")});
    ASSERT_EQ(manager->DeviceCount(), 3u);
    EXPECT_EQ(manager->DeviceList()[1].FriendlyName, QStringLiteral("<Unknown device>"));
    // "Phone" and "phone" both match, as the comparison ignores case. The lookup selects nothing:
    // SelectedDevice() is still null afterwards.
    TPortableDevice *d = manager->GetDeviceByName(QStringLiteral("PHONE"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->DeviceID(), QStringLiteral("a")); // the first of two alike
    EXPECT_FALSE(manager->GetDeviceByName(QStringLiteral("none")));
    EXPECT_FALSE(manager->SelectedDevice());
    // An index past the end gives null and does not throw.
    EXPECT_FALSE(manager->GetDevice(7));
    d = manager->GetDevice(1);
    ASSERT_TRUE(d);
    // The list hides the failed name behind a placeholder, but asking the device itself raises the
    // error with its original code. The message names the failing call and ends with the code in
    // hexadecimal.
    try {
        d->DeviceName();
        FAIL() << "no exception";
    } catch (const EPortableDeviceError &e) {
        EXPECT_EQ(e.ErrorCode(), HR_GEN_FAILURE);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error calling: TPortableDevice.GetDeviceName:")));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("(0x8007001F)"))) << e.message().toStdString();
    }
}

TEST_F(DeviceUtils, AFailureWithoutASystemTextReadsUnknownErrorCode)
{
    MemoryDevice odd = phone("o", "Odd");
    // A code for which the system has no message. The exception keeps the number, while its
    // message ends in a fixed text without the code.
    odd.nameFail = 0x80991234u;
    use({odd});
    TPortableDevice *d = manager->GetDevice(0);
    ASSERT_TRUE(d);
    try {
        d->DeviceName();
        FAIL() << "no exception";
    } catch (const EPortableDeviceError &e) {
        EXPECT_EQ(e.ErrorCode(), 0x80991234u);
        EXPECT_EQ(e.message(), QStringLiteral("Error calling: TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceFriendlyName"
                                              " : <Unknown error code>"));
    }
}

TEST_F(DeviceUtils, ReadsTheTreeWithPathsAndNames)
{
    use({phone("a", "Phone")});
    TPortableDevice *d = manager->GetDevice(0);
    ASSERT_TRUE(d);
    QList<int> found;
    // The callback runs once for each object found. The seven entries of phone() and the device
    // itself make eight.
    ASSERT_TRUE(d->Content()->Refresh([&found](int i, const QString &) { found.append(i); }));
    TPortableDeviceContent *c = d->Content();
    EXPECT_EQ(c->ObjectCount(), 8);
    EXPECT_EQ(found.size(), 8);
    EXPECT_EQ(c->RootCount(), 2);
    // DCIM, Music and Old. The two storages are counted as roots and not as folders.
    EXPECT_EQ(c->FolderCount(), 3);
    ASSERT_TRUE(c->DeviceObject());
    EXPECT_EQ(c->DeviceObject()->DisplayName(), QStringLiteral("Phone"));
    EXPECT_EQ(c->GetRootObject(1)->DisplayName(), QStringLiteral("Card"));
    EXPECT_FALSE(c->GetRootObject(2));

    // Paths start at the storage name, not at the device name, and are compared without regard to
    // case.
    TPortableDeviceObject *dcim = c->GetObjectByPath(QStringLiteral("internal STORAGE\\dcim"));
    ASSERT_TRUE(dcim);
    EXPECT_EQ(dcim->ObjectType(), otFolder);
    EXPECT_EQ(dcim->Level(), 2);
    EXPECT_EQ(dcim->ChildCount(), 2);
    // Four ways to miss: an unknown last part, an unknown storage, a leading backslash and a drive
    // prefix. For the last two SplitFirstPathPart returns an empty first part, as its own test
    // below shows.
    EXPECT_EQ(c->GetObjectIndexByPath(QStringLiteral("Internal storage\\Nothing")), -1);
    EXPECT_EQ(c->GetObjectIndexByPath(QStringLiteral("Unknown\\DCIM")), -1);
    EXPECT_EQ(c->GetObjectIndexByPath(QStringLiteral("\\Internal storage")), -1);
    EXPECT_EQ(c->GetObjectIndexByPath(QStringLiteral("C:Internal storage")), -1);
    EXPECT_EQ(c->GetObjectByPath(QStringLiteral("Internal storage\\Music\\Old"))->Path(),
              QStringLiteral("Internal storage\\Music\\Old"));

    TPortableDeviceObject *img = dcim->GetChildByName(QStringLiteral("img_0001.JPG"));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->ObjectType(), otFile);
    EXPECT_EQ(img->Path(), QStringLiteral("Internal storage\\DCIM\\IMG_0001.jpg"));
    EXPECT_EQ(img->Size(), 3u);
    EXPECT_EQ(img->ObjectFormat(), ofExif);
    // The object's extension is added only when the given name has none, so a name that already
    // ends in ".heic" is left alone.
    EXPECT_EQ(img->AddNameExtension(QStringLiteral("IMG_0001")), QStringLiteral("IMG_0001.jpg"));
    EXPECT_EQ(img->AddNameExtension(QStringLiteral("IMG_0001.heic")), QStringLiteral("IMG_0001.heic"));
    // f2 has no name on the device, so its id with ".data" appended is shown instead.
    EXPECT_EQ(dcim->GetChild(1)->DisplayName(), QStringLiteral("f2.data"));
    EXPECT_EQ(c->GetObjectByID(QStringLiteral("D1")), dcim);

    TFileData data;
    ASSERT_EQ(img->GetFileData(data, true), HR_S_OK);
    EXPECT_EQ(data.FileName, QStringLiteral("IMG_0001.jpg"));
    EXPECT_EQ(data.FileSize, 3);
    EXPECT_EQ(data.FileAttr, 128u);
    ASSERT_TRUE(data.StreamData.FileStream);
    EXPECT_EQ(data.StreamData.FileStream->readAll(), QByteArray("abc"));
    EXPECT_EQ(data.TimeStamps.LastWriteTime,
              LocalDateTimeToFileTime(QDateTime(QDate(2026, 2, 15), QTime(6, 30))));
}

TEST_F(DeviceUtils, EnumerationErrorsAreListed)
{
    MemoryDevice d = phone("a", "Phone");
    // Two different failures: for DCIM the enumerator cannot be opened, for Music it opens but its
    // first batch fails. Both have to be recorded and neither may stop the walk.
    d.objects[2].enumFail = HR_ACCESS_DENIED; // DCIM
    d.objects[5].nextFailAfter = 0;           // Music: the first batch fails
    d.objects[5].nextFailHr = HR_DEVICE_NOT_CONNECTED;
    use({d});
    TPortableDeviceContent *c = manager->GetDevice(0)->Content();
    // False means that at least one folder could not be read. The rest of the tree is still
    // usable: DCIM itself is found below, just without children.
    EXPECT_FALSE(c->Refresh());
    ASSERT_EQ(c->ErrorObjects().Count(), 2);
    EXPECT_EQ(c->ErrorObjects().ObjectId(0), QStringLiteral("d1"));
    EXPECT_EQ(c->ErrorObjects().GetErrorCode(0), HR_ACCESS_DENIED);
    EXPECT_EQ(c->ErrorObjects().ObjectId(1), QStringLiteral("d2"));
    EXPECT_EQ(c->ErrorObjects().GetErrorCode(1), HR_DEVICE_NOT_CONNECTED);
    TPortableDeviceObject *dcim = c->GetObjectByPath(QStringLiteral("Internal storage\\DCIM"));
    ASSERT_TRUE(dcim);
    EXPECT_EQ(dcim->ChildCount(), 0);
}

// A device layer that says yes and hands out nothing: no session, an
// enumerator with "more to come" and no ids, no stream.
class EmptyHanded : public DeviceBackend
{
public:
    // With ASession false, opening a device succeeds without handing out a session. With true, a
    // session is delivered whose enumerators and streams are the empty ones.
    explicit EmptyHanded(bool ASession) : FSession(ASession), FInner(QList<MemoryDevice>{phone("a", "Phone")}) {}
    uint32_t DeviceIds(QStringList &AIds) override { return FInner.DeviceIds(AIds); }
    uint32_t GetDeviceText(const QString &AId, DeviceText AWhich, QString &AText) override
    {
        return FInner.GetDeviceText(AId, AWhich, AText);
    }
    uint32_t OpenDevice(const QString &AId, std::unique_ptr<DeviceSession> &ASession) override
    {
        // ASession is left untouched, so the caller sees success together with a null pointer.
        if (!FSession)
            return HR_S_OK;
        std::unique_ptr<DeviceSession> inner;
        const uint32_t hr = FInner.OpenDevice(AId, inner);
        // The wrapper takes ownership of the inner session and forwards to it whatever it does not
        // fake.
        ASession = std::make_unique<Session>(std::move(inner));
        return hr;
    }

private:
    class Yes : public DeviceEnumerator
    {
    public:
        // Success without ids, however often it is called. A reader that loops until the code
        // changes would never come back.
        uint32_t Next(int, QStringList &) override { return HR_S_OK; }
    };
    class Session : public DeviceSession
    {
    public:
        explicit Session(std::unique_ptr<DeviceSession> AInner) : FInner(std::move(AInner)) {}
        uint32_t Close() override { return FInner->Close(); }
        uint32_t EnumChildren(const QString &AId, std::unique_ptr<DeviceEnumerator> &AEnum) override
        {
            // The storages are listed normally, so that the test has root objects to work with.
            // Below them each folder gets the enumerator that never delivers.
            if (AId == QLatin1String("DEVICE"))
                return FInner->EnumChildren(AId, AEnum);
            AEnum = std::make_unique<Yes>();
            return HR_S_OK;
        }
        uint32_t ReadProperty(const QString &AId, DeviceProperty AKey, DeviceValue &AValue) override
        {
            return FInner->ReadProperty(AId, AKey, AValue);
        }
        uint32_t OpenStream(const QString &, std::unique_ptr<DeviceReadStream> &, uint32_t &) override { return HR_S_OK; }

    private:
        std::unique_ptr<DeviceSession> FInner;
    };
    bool FSession;
    MemoryDeviceBackend FInner;
};

TEST_F(DeviceUtils, SuccessWithNothingIsTheEndOrAnError)
{
    // First round: success without a session has to be turned into an error, as there is nothing
    // to work with.
    scoped = std::make_unique<ScopedDeviceBackend>(std::make_shared<EmptyHanded>(false));
    manager = std::make_unique<TPortableDeviceManager>();
    try {
        manager->GetDevice(0);
        FAIL() << "no exception";
    } catch (const EPortableDeviceError &e) {
        EXPECT_EQ(e.ErrorCode(), HR_E_FAIL);
    }
    // The old manager goes before the backend it was built on, and both are gone before the next
    // pair is installed.
    manager.reset();
    scoped.reset();
    scoped = std::make_unique<ScopedDeviceBackend>(std::make_shared<EmptyHanded>(true));
    manager = std::make_unique<TPortableDeviceManager>();
    TPortableDevice *d = manager->GetDevice(0);
    ASSERT_TRUE(d);
    // An empty batch has to count as the end even though its code is success; otherwise this call
    // would hang.
    d->Content()->Refresh(); // ends
    EXPECT_EQ(d->Content()->RootCount(), 2);
    TFileStreamData stream;
    // Success without a stream is reported as a failure, so callers need not check the pointer
    // after a success code.
    EXPECT_EQ(d->Content()->GetRootObject(0)->GetFileStream(stream), HR_E_FAIL);
    EXPECT_EQ(stream.FileStream, nullptr);
}

TEST_F(DeviceUtils, AFailedCloseNeverRaisesAndIsReported)
{
    MemoryDevice d = phone("a", "Phone");
    d.closeFail = HR_GEN_FAILURE;
    use({d, phone("b", "Other")});
    ASSERT_TRUE(manager->GetDevice(0));
    // Selecting the second device closes the first, and that close fails. The failure must not
    // prevent the switch, so it is kept for TakeCloseError.
    EXPECT_NO_THROW(manager->GetDevice(1));
    EXPECT_EQ(manager->TakeCloseError(), HR_GEN_FAILURE);
    EXPECT_EQ(manager->SelectedDevice()->DeviceID(), QStringLiteral("b"));
    // Taking the error also clears it, so a second call returns 0.
    EXPECT_EQ(manager->TakeCloseError(), 0u);
}

TEST_F(DeviceUtils, AnUnreadableDateIsUnknown)
{
    MemoryDevice d = phone("a", "Phone");
    // Position 3 is IMG_0001.jpg; only its date cannot be read.
    d.objects[3].dateFail = HR_GEN_FAILURE;
    use({d});
    TPortableDeviceContent *c = manager->GetDevice(0)->Content();
    c->Refresh();
    bool known = true;
    // The flag tells a real date from a substitute. The returned value is valid in both cases, so
    // a caller that ignores the flag cannot notice the difference.
    const QDateTime t = c->GetObjectByPath(QStringLiteral("Internal storage\\DCIM\\IMG_0001.jpg"))->LastWriteTime(&known);
    EXPECT_FALSE(known);
    EXPECT_TRUE(t.isValid());
}

TEST_F(DeviceUtils, IdsThatDifferOnlyInCaseAreTwoObjects)
{
    // A folder device on a file system that tells "Photos" from "photos".
    env.writeFile(QStringLiteral("dev/Card/Photos/a.jpg"), "a");
    env.writeFile(QStringLiteral("dev/Card/photos/b.jpg"), "bb");
    scoped = std::make_unique<ScopedDeviceBackend>(std::make_shared<FolderDeviceBackend>(
        QList<FolderDeviceEntry>{{env.path(QStringLiteral("dev")), QStringLiteral("Dev"), false}}));
    manager = std::make_unique<TPortableDeviceManager>();
    TPortableDeviceContent *c = manager->GetDevice(0)->Content();
    ASSERT_TRUE(c->Refresh());
    const TPortableDeviceObject *a = c->GetObjectByID(QStringLiteral("Card\\Photos\\a.jpg"));
    const TPortableDeviceObject *b = c->GetObjectByID(QStringLiteral("Card\\photos\\b.jpg"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Path(), QStringLiteral("Card\\Photos\\a.jpg"));
    EXPECT_EQ(b->Path(), QStringLiteral("Card\\photos\\b.jpg"));
    EXPECT_EQ(b->Size(), 2u);
    // An exact match wins; without one, the comparison ignores case. "card\PHOTOS" therefore ends
    // at "Card\Photos", while "Card\photos" finds its own folder and not the similar one. The
    // beginning of an id is not enough, as "Card\Photo" shows.
    EXPECT_EQ(c->GetObjectByID(QStringLiteral("card\\PHOTOS"))->ObjectID(), QStringLiteral("Card\\Photos"));
    EXPECT_EQ(c->GetObjectByID(QStringLiteral("Card\\photos"))->ObjectID(), QStringLiteral("Card\\photos"));
    EXPECT_FALSE(c->GetObjectByID(QStringLiteral("Card\\Photo")));
}

// The argument is changed in place: the first part is returned and cut off together with its
// backslash, so "a\b\c" gives "a" and leaves "b\c". A path that starts with a backslash or a drive
// gives an empty part and stays as it was, so a caller looping until the path is empty has to stop
// on an empty part as well.
TEST(DeviceUtilsRoutines, SplitFirstPathPart)
{
    struct Case { const char *path, *part, *rest; };
    for (const Case &k : {Case{"a\\b\\c", "a", "b\\c"}, Case{"abc", "abc", ""}, Case{"", "", ""},
                          Case{"\\a", "", "\\a"}, Case{"C:\\a", "", "C:\\a"}}) {
        QString path = QString::fromLatin1(k.path);
        EXPECT_EQ(SplitFirstPathPart(path), QString::fromLatin1(k.part)) << k.path;
        EXPECT_EQ(path, QString::fromLatin1(k.rest)) << k.path;
    }
    EXPECT_EQ(PowerSourceText(1), QStringLiteral("External"));
    EXPECT_EQ(DeviceTypeText(3), QStringLiteral("Phone"));
    EXPECT_EQ(DeviceTypeText(7), QString());
    // Each of these codes needs a text of its own and not one that starts with "Error code".
    for (uint32_t code : {0x80004005u, 0x80070002u, 0x80070005u, 0x80070015u, 0x8007001Fu, 0x8007048Fu, 0x800700AAu})
        EXPECT_FALSE(SystemErrorMessage(code).startsWith(QStringLiteral("Error code"))) << code;
}

} // namespace
