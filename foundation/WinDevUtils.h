#pragma once
// What the suite needs to know about the drive of a path: its type (a fixed
// disk on the USB bus counts as removable), a coarse class, its volume
// label, the drive that carries a label, and whether it sits on the USB bus.
//
// The "drive" of a path is the mount point it lies on (platform/Volumes.h);
// a drive root is that mount point with a trailing "/". Nothing here raises.

#include <QString>

#include <cstdint>

// Drive classes (GetDriveClass).
enum : int {
    DRIVE_CLASS_UNKNOWN = 0,
    DRIVE_CLASS_LOCAL = 1,      // fixed disk, RAM disk, volume-GUID path
    DRIVE_CLASS_NONE = 2,       // no drive
    DRIVE_CLASS_REMOVABLE = 3,  // removable medium, CD-ROM, fixed disk on USB
    DRIVE_CLASS_NETWORK = 4,    // network mount or UNC path
};

// The first 40 bytes of the system's storage device descriptor; BusType
// lies at byte offset 28 (7 is USB).
struct TStorageDeviceDescriptor
{
    uint32_t Version;
    uint32_t Size;
    uint8_t DeviceType;          // 5 for a CD-ROM, 0 for a disk
    uint8_t DeviceTypeModifier;
    uint8_t RemovableMedia;
    uint8_t CommandQueueing;
    uint32_t VendorIdOffset;
    uint32_t ProductIdOffset;
    uint32_t ProductRevisionOffset;
    uint32_t SerialNumberOffset;
    uint32_t BusType;
    uint32_t RawPropertiesLength;
    uint8_t RawDeviceProperties[4];
};
static_assert(sizeof(TStorageDeviceDescriptor) == 40);

// The drive type (platform::DriveType, 0 to 6) of Path's drive; a relative
// or empty path is taken from the current folder; a path on no mount gives
// DRIVE_NO_ROOT_DIR. A fixed drive on the USB bus is removable (2).
int GetDriveTypeEx(const QString &Path);

// The drive class of Path: empty or relative path (no drive) 2; a path
// beginning with "\\?\Volume{" 1 and one beginning with "\\" (UNC) 4, as
// stored by Windows; otherwise by GetDriveTypeEx: 0 and 1 give 0, removable
// and CD-ROM 3, remote 4, fixed and RAM disk 1.
int GetDriveClass(const QString &Path);

// GetDriveClass is local (1) or removable (3).
bool IsLocalDrive(const QString &Path);

// The trimmed volume label of Path's drive (empty when the volume has none);
// when it cannot be read, Label := the translated "not available" and the
// result is false.
bool ReadVolumeLabel(const QString &Path, QString &Label);

// The root (mount point with trailing "/") of the first drive, in the order
// of mount points and starting with the FirstDrive-th (0 is the first), whose
// label equals Label without regard to case; drives whose label cannot be
// read are skipped. Empty when there is none.
QString FindDriveByLabel(const QString &Label, int FirstDrive = 0);

// Descriptor := zero, then the device data of Drive's block device. False
// when Drive lies on no block device (network mount, RAM disk, no drive).
bool GetStorageDescriptor(const QString &Drive, TStorageDeviceDescriptor &Descriptor);

// GetStorageDescriptor succeeds and the bus is USB (7).
bool IsUsbDrive(const QString &Drive);
