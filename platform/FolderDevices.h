#pragma once
// Devices that are folders.
//
// Folder-backed devices (tests, demos): every folder below "devices/" in the
// platform root is a device. Its "device.ini" (a byte-order mark decides the
// encoding, UTF-8 without one) has [Device] FriendlyName (missing: the
// folder's name), Manufacturer, Description, Model, Firmware, SerialNumber,
// Protocol, PowerSource, PowerLevel and Type. Each sub-folder is a storage;
// below it folders and files are the objects, read only, children in name
// order. As a real device does, a session reports an object's type, size
// and times as the listing of its folder found them (one status read each
// while listing, none later): a file changed since is reported as listed
// until its folder is listed again, while its data are read as they are
// when the stream opens. An object no listing found (asked for by its id
// alone) is looked at anew on every call. The streams of a session may be
// read from several threads at once (ConcurrentStreams).
// A "faults.ini" beside it makes the device fail on purpose:
//   [Device] OpenFail=hr, CloseFail=hr, NameFail=hr, UnplugAfterReads=n (after
//   n data reads every call fails with 0x8007048F, the close and the
//   session's texts too, as on a device pulled out), Delay=ms (listing an
//   object's children and every data read take that long, at most 20 ms,
//   as on a slow phone);
//   [<storage>\<folder>\<file>] EnumFail=hr, NextFailAfter=k:hr, StreamFail=hr,
//   ReadFailAt=offset:hr, ShortReads=1, Size=n (a wrong size),
//   DateModified=fail|missing|wrongtype, NoName=1.
//
// Devices the desktop has mounted are read by the same code: gvfs mounts
// "$XDG_RUNTIME_DIR/gvfs/mtp:host=..." (named by the percent-decoded host
// part) and the fuse.jmtpfs and fuse.simple-mtpfs mounts of
// /proc/self/mountinfo (named by the mount folder); their sub-folders are
// the storages. They have no device.ini and no fault hooks.
//
// Object ids: "DEVICE" for the device, else the object's path below the
// device folder with "\" between the parts ("Internal storage\DCIM\a.jpg").

#include "platform/DeviceBackend.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// One device folder.
struct FolderDeviceEntry
{
    QString folder;       // absolute path
    QString name;         // the name when there is no device.ini or it names none
    bool settings = false; // device.ini and faults.ini are read
};

// The devices of the platform root's "devices/" folder, in name order.
QList<FolderDeviceEntry> platformDeviceFolders();
// The MTP devices the desktop has mounted: gvfs below ARuntimeDir, then the
// fuse mounts of the given mountinfo text.
QList<FolderDeviceEntry> desktopMountedDevices(const QString &ARuntimeDir, const QByteArray &AMountInfo);

class FolderDeviceBackend : public DeviceBackend
{
public:
    enum Kind { PlatformDevices, DesktopMounts };
    explicit FolderDeviceBackend(Kind AKind);
    // A fixed list (tests).
    explicit FolderDeviceBackend(QList<FolderDeviceEntry> AEntries);

    uint32_t DeviceIds(QStringList &AIds) override;
    uint32_t GetDeviceText(const QString &ADeviceId, DeviceText AWhich, QString &AText) override;
    void GetDeviceDescription(const QString &ADeviceId, DeviceDescription &ADescription) override;
    uint32_t OpenDevice(const QString &ADeviceId, std::unique_ptr<DeviceSession> &ASession) override;

private:
    QList<FolderDeviceEntry> entries() const;
    bool find(const QString &AId, FolderDeviceEntry &AEntry) const;

    Kind m_kind = PlatformDevices;
    bool m_fixed = false;
    QList<FolderDeviceEntry> m_entries;
};

} // namespace platform
