#pragma once
// Drives and volumes. Windows asks a drive letter for its type, label and
// bus; here the "drive" of a path is the mount point it lies on, its label is
// the label of that file system (/dev/disk/by-label), a network drive is a
// network mount (cifs, smb3, nfs, nfs4, sshfs), a RAM disk is tmpfs or
// ramfs, a CD-ROM is an sr* device, a removable drive has a removable medium
// (sysfs "removable" is 1), and a block device whose sysfs path passes
// through "/usb" sits on the USB bus.
//
// The list of mounted volumes comes from a VolumeSource: by default the
// system's (/proc/self/mountinfo, /dev/disk/by-label, /sys/dev/block); tests
// replace it with a fixed list.

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace platform {

// The system's drive types.
enum DriveType : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// Storage bus types, numbered as Windows numbers them.
enum StorageBusType : uint32_t {
    BusTypeUnknown = 0,
    BusTypeScsi = 1,
    BusTypeAta = 3,
    BusTypeUsb = 7,
    BusTypeSata = 11,
    BusTypeSd = 12,
    BusTypeNvme = 17,
};

// One mounted file system.
struct VolumeInfo
{
    QString device;      // mount source: "/dev/sdb1", "//server/share", "server:/export", "tmpfs"
    QString mountPoint;  // absolute, without trailing "/" (except "/" itself)
    QString fsType;      // "ext4", "vfat", "cifs", "nfs4", "fuse.sshfs", "tmpfs", ...
    QString label;       // file-system label, empty when it has none
    bool ready = true;   // its volume information can be read (a medium is present)
    bool removable = false;      // the block device has a removable medium
    uint32_t bus = BusTypeUnknown;  // bus of the block device
    // Free and total bytes, given only by fixed lists (tests); the system's
    // source reads them on demand (spaceOf).
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
};

// Where the list of mounted volumes comes from.
class VolumeSource
{
public:
    virtual ~VolumeSource();
    // The mounted volumes in mount order (a later mount on the same mount
    // point hides an earlier one).
    virtual QList<VolumeInfo> volumes() const = 0;
    // The bytes free for the caller and the total bytes of the file system
    // that holds Path (an existing file or folder); false when they cannot
    // be read. Default: statvfs of the path.
    virtual bool spaceOf(const QString &path, uint64_t &freeBytes, uint64_t &totalBytes) const;
};

// The system's mounts: /proc/self/mountinfo, labels from /dev/disk/by-label,
// removable and bus from /sys/dev/block/<major>:<minor>.
class SystemVolumeSource : public VolumeSource
{
public:
    QList<VolumeInfo> volumes() const override;
};

// A fixed list, for tests.
class ListVolumeSource : public VolumeSource
{
public:
    explicit ListVolumeSource(QList<VolumeInfo> list) : m_list(std::move(list)) {}
    QList<VolumeInfo> volumes() const override { return m_list; }
    // The figures of the listed volume that holds Path; false when it has
    // none (totalBytes 0).
    bool spaceOf(const QString &path, uint64_t &freeBytes, uint64_t &totalBytes) const override;

private:
    QList<VolumeInfo> m_list;
};

// The source in use; setVolumeSource(nullptr) returns to the system's.
std::shared_ptr<VolumeSource> volumeSource();
void setVolumeSource(std::shared_ptr<VolumeSource> source);

// Replaces the source for the lifetime of the object (tests).
class ScopedVolumeSource
{
public:
    explicit ScopedVolumeSource(QList<VolumeInfo> list);
    ~ScopedVolumeSource();
    ScopedVolumeSource(const ScopedVolumeSource &) = delete;
    ScopedVolumeSource &operator=(const ScopedVolumeSource &) = delete;

private:
    std::shared_ptr<VolumeSource> m_previous;
};

// The visible volumes, one per mount point, ordered by mount point: the
// stable order in which drives are searched.
QList<VolumeInfo> mountedVolumes();

// The volume an absolute path lies on (the longest mount point that holds
// it; symbolic links of the existing part of the path are resolved). False
// for a relative or empty path and when no mount holds it.
bool volumeOfPath(const QString &path, VolumeInfo &volume);

// The drive of a path: the mount point it lies on; empty when none.
QString driveOfPath(const QString &path);

// The drive type of a volume as the system reports it (a fixed disk on the
// USB bus stays fixed here).
int driveTypeOf(const VolumeInfo &volume);

// Free and total bytes of the volume that holds Path (the source's
// spaceOf); false, with both 0, when they cannot be read.
bool diskFreeSpace(const QString &path, uint64_t &freeBytes, uint64_t &totalBytes);

// True for the file-system types of network mounts.
bool isNetworkFileSystem(const QString &fsType);

// Parsing of the system files, exposed for tests.
// The mounts of a /proc/<pid>/mountinfo text (device, mount point, type;
// majorMinor receives "major:minor" of each, in the same order).
QList<VolumeInfo> parseMountInfo(const QByteArray &text, QStringList *majorMinor = nullptr);
// A /dev/disk/by-label entry name with its "\xHH" escapes decoded.
QString decodeLabelName(const QString &name);
// The bus of a block device from its sysfs device path.
uint32_t busFromSysPath(const QString &sysPath);

} // namespace platform
