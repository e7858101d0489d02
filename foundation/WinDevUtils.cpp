/*
 * Classifies the drive under a path and reads its label and bus data from the platform's volume
 * records. The type query resolves the path to a volume, the class query maps that type to a
 * coarser group, and the local-drive test reads the class. The USB test goes through the storage
 * descriptor instead, which accepts only absolute paths. Nothing is cached, so each call looks the
 * volume up again.
 */
#include "foundation/WinDevUtils.h"

#include "foundation/Translation.h"
#include "platform/Volumes.h"

#include <QDir>

#include <cstring>

namespace {

// The volume of Path; a relative or empty path stands for the current
// folder's drive, as a bare "\" does on Windows.
bool volumeOf(const QString &Path, platform::VolumeInfo &volume)
{
    const QString p = Path.startsWith(QLatin1Char('/')) ? Path : QDir::currentPath();
    return platform::volumeOfPath(p, volume);
}

} // namespace

int GetDriveTypeEx(const QString &Path)
{
    platform::VolumeInfo v;
    if (!volumeOf(Path, v))
        return platform::DRIVE_NO_ROOT_DIR;
    const int type = platform::driveTypeOf(v);
    // Only the fixed type is changed, so a CD-ROM drive on USB keeps its own type.
    if (type == platform::DRIVE_FIXED && v.device.startsWith(QLatin1String("/dev/")) && v.bus == platform::BusTypeUsb)
        return platform::DRIVE_REMOVABLE;
    return type;
}

int GetDriveClass(const QString &Path)
{
    // This test must precede the next one, because a volume-GUID path also begins with two
    // backslashes and would otherwise count as network.
    if (Path.startsWith(QLatin1String("\\\\?\\Volume{"), Qt::CaseInsensitive))
        return DRIVE_CLASS_LOCAL;
    if (Path.startsWith(QLatin1String("\\\\")))
        return DRIVE_CLASS_NETWORK;
    // Relative paths stop here; GetDriveTypeEx would resolve them against the current folder and
    // report that drive.
    if (!Path.startsWith(QLatin1Char('/')))
        return DRIVE_CLASS_NONE;
    switch (GetDriveTypeEx(Path)) {
    case platform::DRIVE_REMOVABLE:
    case platform::DRIVE_CDROM:
        return DRIVE_CLASS_REMOVABLE;
    case platform::DRIVE_REMOTE:
        return DRIVE_CLASS_NETWORK;
    case platform::DRIVE_FIXED:
    case platform::DRIVE_RAMDISK:
        return DRIVE_CLASS_LOCAL;
    default:
        return DRIVE_CLASS_UNKNOWN;
    }
}

bool IsLocalDrive(const QString &Path)
{
    const int c = GetDriveClass(Path);
    return c == DRIVE_CLASS_LOCAL || c == DRIVE_CLASS_REMOVABLE;
}

bool ReadVolumeLabel(const QString &Path, QString &Label)
{
    platform::VolumeInfo v;
    if (!volumeOf(Path, v) || !v.ready) {
        Label = _("not available");
        return false;
    }
    Label = v.label.trimmed();
    return true;
}

QString FindDriveByLabel(const QString &Label, int FirstDrive)
{
    const QList<platform::VolumeInfo> volumes = platform::mountedVolumes();
    // A negative FirstDrive counts as 0. The index runs over all mounted volumes, including those
    // not ready.
    for (qsizetype i = qMax(0, FirstDrive); i < volumes.size(); ++i) {
        const platform::VolumeInfo &v = volumes.at(i);
        if (v.ready && v.label.trimmed().compare(Label, Qt::CaseInsensitive) == 0)
            return v.mountPoint == QLatin1String("/") ? v.mountPoint : v.mountPoint + QLatin1Char('/');
    }
    return {};
}

bool GetStorageDescriptor(const QString &Drive, TStorageDeviceDescriptor &Descriptor)
{
    // Zeroing comes first, so a false result leaves an all-zero descriptor.
    std::memset(&Descriptor, 0, sizeof Descriptor);
    platform::VolumeInfo v;
    if (!Drive.startsWith(QLatin1Char('/')) || !platform::volumeOfPath(Drive, v))
        return false;
    if (!v.device.startsWith(QLatin1String("/dev/")) || platform::isNetworkFileSystem(v.fsType))
        return false;
    Descriptor.Version = sizeof Descriptor;
    Descriptor.Size = sizeof Descriptor;
    Descriptor.DeviceType = platform::driveTypeOf(v) == platform::DRIVE_CDROM ? 5 : 0;
    Descriptor.RemovableMedia = v.removable ? 1 : 0;
    Descriptor.BusType = v.bus;
    return true;
}

bool IsUsbDrive(const QString &Drive)
{
    TStorageDeviceDescriptor d;
    return GetStorageDescriptor(Drive, d) && d.BusType == platform::BusTypeUsb;
}
