// A folder device with any device.ini and faults.ini: the device list, the
// device's texts, its whole tree and every file's data, as Pocketry reads
// them. Nothing may crash or hang, and no call may hand out success without
// what it was asked for. The input is device.ini, a line "====", then
// faults.ini.

#include "fuzz/FuzzSupport.h"
#include "platform/FolderDevices.h"
#include "pocketry/PortableDeviceUtils.h"

#include <QDir>

namespace {

// The device's storage: folders, files and an empty folder.
QString DeviceFolder()
{
    static const QString folder = [] {
        const QString dir = fuzz::Scratch().filePath("phone");
        QDir().mkpath(dir + "/Card/DCIM/Sub");
        QDir().mkpath(dir + "/Card/Empty");
        QDir().mkpath(dir + "/Card/Music");
        fuzz::WriteScratch("phone/Card/DCIM/a.txt", "hello a\n");
        fuzz::WriteScratch("phone/Card/DCIM/Sub/b.jpg", QByteArray(70000, 'b'));
        fuzz::WriteScratch("phone/Card/Music/c.mp3", QByteArray(3000, 'c'));
        return dir;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString folder = DeviceFolder();
    const QList<QByteArray> parts = fuzz::SplitInput(fuzz::Bytes(data, size), "\n====\n", 2);
    fuzz::WriteScratch("phone/device.ini", parts[0]);
    fuzz::WriteScratch("phone/faults.ini", parts[1]);
    platform::ScopedDeviceBackend scoped(std::make_shared<platform::FolderDeviceBackend>(
        QList<platform::FolderDeviceEntry>{{folder, QStringLiteral("phone"), true}}));
    try {
        TPortableDeviceManager manager;
        fuzz::Check(manager.DeviceList().size() == 1, "the device is listed");
        TPortableDevice *device = manager.GetDevice(0);
        fuzz::Check(device && device->Session(), "an opened device has its session");
        try {
            (void)device->DeviceName();
        } catch (const EPortableDeviceError &e) {
            fuzz::Check(platform::HrFailed(e.ErrorCode()), "a raised status is a failure");
        }
        (void)device->Manufacturer();
        (void)device->PowerLevel();
        (void)device->DeviceTypeAsString();
        TPortableDeviceContent *content = device->Content();
        content->Refresh();
        for (int i = 0; i < content->ObjectCount(); ++i) {
            const TPortableDeviceObject *o = content->GetObject(i);
            (void)o->Path();
            if (o->ObjectType() != otFile)
                continue;
            TFileData file;
            const uint32_t hr = o->GetFileData(file, true);
            if (platform::HrFailed(hr))
                continue;
            fuzz::Check(file.StreamData.FileStream != nullptr, "an opened file has its stream");
            char buffer[4096];
            qint64 total = 0, got = 0;
            while ((got = file.StreamData.FileStream->read(buffer, sizeof buffer)) > 0 && total < (1 << 20))
                total += got;
        }
        fuzz::Check(content->GetObjectIndexByPath(QStringLiteral("card\\dcim")) < content->ObjectCount(),
                    "a path finds an object of the tree or none");
    } catch (const EPortableDeviceError &e) {
        fuzz::Check(platform::HrFailed(e.ErrorCode()), "a raised status is a failure");
    }
    return 0;
}
