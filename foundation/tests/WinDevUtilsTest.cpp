/*
 * Checks how paths map to drive types and classes, how volume labels are read and searched, and
 * what the storage descriptor reports. Most tests put a made-up mount table in place through
 * ScopedVolumeSource and then ask about paths, so the expected values follow from the table and
 * not from the computer. A path is answered by the mount it lies on. The last test sets a null
 * source and asserts just what should hold on a real system.
 */
#include "foundation/WinDevUtils.h"

#include "platform/Volumes.h"

#include <QDir>

#include "testsupport/VolumeFixtures.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace platform;

namespace {

using testsupport::vol;

// A machine with one of each kind of drive.
QList<VolumeInfo> machine()
{
    // The rows are not in mount-point order (STICK comes before cdrom), so the label search below
    // shows that it sorts them itself. Ignoring case and outer blanks, three labels read "backup":
    // STICK, CARD and /srv/backup2. Changing one shifts the expected results there.
    return {
        vol("/dev/sda2", "/", "ext4", "system", false, BusTypeSata),
        vol("/dev/nvme0n1p1", "/data", "ext4", "", false, BusTypeNvme),
        vol("/dev/sdb1", "/media/u/STICK", "vfat", "  Backup  ", true, BusTypeUsb),
        vol("/dev/sdc1", "/media/u/USBHDD", "ext4", "usbdisk", false, BusTypeUsb),
        vol("/dev/sdd1", "/media/u/CARD", "vfat", "BACKUP", true, BusTypeUnknown, false),
        vol("/dev/sr0", "/media/cdrom", "iso9660", "DISC", true, BusTypeSata),
        vol("//server/share", "/mnt/share", "cifs"),
        vol("server:/export", "/mnt/nfs", "nfs4"),
        vol("u@host:", "/mnt/ssh", "fuse.sshfs"),
        vol("tmpfs", "/run/ram", "tmpfs"),
        vol("/dev/sde1", "/srv/backup2", "ext4", "backup", false, BusTypeSata),
    };
}

} // namespace

TEST(WinDevUtils, DriveTypesAndClasses)
{
    ScopedVolumeSource source(machine());
    struct Case
    {
        const char *path;
        int type;
        int cls;
    };
    // "/" is a prefix of each path here, so the longest matching mount point has to win:
    // /run/ram/a would come out as DRIVE_FIXED if the root mount answered for it.
    const Case cases[] = {
        {"/home/u/file", DRIVE_FIXED, DRIVE_CLASS_LOCAL},
        {"/data/x", DRIVE_FIXED, DRIVE_CLASS_LOCAL},
        {"/media/u/STICK/dir", DRIVE_REMOVABLE, DRIVE_CLASS_REMOVABLE},
        {"/media/u/USBHDD/dir", DRIVE_REMOVABLE, DRIVE_CLASS_REMOVABLE},  // fixed disk on USB
        {"/media/cdrom", DRIVE_CDROM, DRIVE_CLASS_REMOVABLE},
        {"/mnt/share/a", DRIVE_REMOTE, DRIVE_CLASS_NETWORK},
        {"/mnt/nfs/a", DRIVE_REMOTE, DRIVE_CLASS_NETWORK},
        {"/mnt/ssh/a", DRIVE_REMOTE, DRIVE_CLASS_NETWORK},
        {"/run/ram/a", DRIVE_RAMDISK, DRIVE_CLASS_LOCAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetDriveTypeEx(QString::fromUtf8(c.path)), c.type);
        EXPECT_EQ(GetDriveClass(QString::fromUtf8(c.path)), c.cls);
        // Local is wider than DRIVE_CLASS_LOCAL: sticks and discs count as local too, network
        // mounts do not.
        EXPECT_EQ(IsLocalDrive(QString::fromUtf8(c.path)), c.cls == DRIVE_CLASS_LOCAL || c.cls == DRIVE_CLASS_REMOVABLE);
    }
    // Paths without a drive, and the Windows forms kept in stored paths.
    EXPECT_EQ(GetDriveClass(QString()), DRIVE_CLASS_NONE);
    // A relative path gets no drive although "/" is mounted; it is not resolved against the
    // current folder.
    EXPECT_EQ(GetDriveClass(QStringLiteral("relative/dir")), DRIVE_CLASS_NONE);
    EXPECT_FALSE(IsLocalDrive(QStringLiteral("relative/dir")));
    EXPECT_EQ(GetDriveClass(QStringLiteral("\\\\server\\share\\dir")), DRIVE_CLASS_NETWORK);
    EXPECT_FALSE(IsLocalDrive(QStringLiteral("\\\\server\\share")));
    EXPECT_EQ(GetDriveClass(QStringLiteral("\\\\?\\volume{1234-5678}\\dir")), DRIVE_CLASS_LOCAL);
}

TEST(WinDevUtils, PathOnNoMountHasNoRoot)
{
    ScopedVolumeSource source({vol("/dev/sdb1", "/media/x", "vfat")});
    EXPECT_EQ(GetDriveTypeEx(QStringLiteral("/home/u")), DRIVE_NO_ROOT_DIR);
    // An absolute path under no mount is UNKNOWN, whereas the empty and relative paths above are
    // NONE.
    EXPECT_EQ(GetDriveClass(QStringLiteral("/home/u")), DRIVE_CLASS_UNKNOWN);
    QString label;
    EXPECT_FALSE(ReadVolumeLabel(QStringLiteral("/home/u"), label));
    EXPECT_EQ(label, QStringLiteral("not available"));
}

TEST(WinDevUtils, ReadsVolumeLabels)
{
    ScopedVolumeSource source(machine());
    struct Case
    {
        const char *path;
        bool ok;
        const char *label;
    };
    const Case cases[] = {
        {"/media/u/STICK/a/b", true, "Backup"},  // trimmed
        {"/data", true, ""},                     // a volume without label
        {"/mnt/share/x", true, ""},
        {"/media/u/CARD/x", false, "not available"},  // no medium
        {"/etc", true, "system"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The preset text shows that the label is overwritten in each case, also where the
        // expected result is empty.
        QString label = QStringLiteral("before");
        EXPECT_EQ(ReadVolumeLabel(QString::fromUtf8(c.path), label), c.ok);
        EXPECT_EQ(label, QString::fromUtf8(c.label));
    }
}

TEST(WinDevUtils, FindsDrivesByLabelInMountPointOrder)
{
    ScopedVolumeSource source(machine());
    // Order: / /data /media/cdrom /media/u/CARD /media/u/STICK /media/u/USBHDD
    //        /mnt/nfs /mnt/share /mnt/ssh /run/ram /srv/backup2
    EXPECT_EQ(FindDriveByLabel(QStringLiteral("BACKUP")), QStringLiteral("/media/u/STICK/"));  // CARD has no medium
    // The second argument is the index in the sorted list where the search starts, itself
    // included: STICK has index 4, so starting at 5 finds /srv/backup2 at index 10.
    EXPECT_EQ(FindDriveByLabel(QStringLiteral("backup"), 4), QStringLiteral("/media/u/STICK/"));
    EXPECT_EQ(FindDriveByLabel(QStringLiteral("backup"), 5), QStringLiteral("/srv/backup2/"));
    EXPECT_EQ(FindDriveByLabel(QStringLiteral("System")), QStringLiteral("/"));
    EXPECT_EQ(FindDriveByLabel(QStringLiteral("System"), 1), QString());
    // A negative start acts like 0.
    EXPECT_EQ(FindDriveByLabel(QStringLiteral("disc"), -3), QStringLiteral("/media/cdrom/"));
    EXPECT_EQ(FindDriveByLabel(QStringLiteral("nothing")), QString());
}

TEST(WinDevUtils, StorageDescriptorAndUsb)
{
    // Pins the memory layout: a field added or resized ahead of BusType fails here.
    EXPECT_EQ(offsetof(TStorageDeviceDescriptor, BusType), 28u);
    ScopedVolumeSource source(machine());
    TStorageDeviceDescriptor d;
    ASSERT_TRUE(GetStorageDescriptor(QStringLiteral("/media/u/USBHDD/x"), d));
    EXPECT_EQ(d.BusType, 7u);
    // The disk is on USB but its medium is fixed, so this stays 0 even though GetDriveTypeEx calls
    // the drive removable.
    EXPECT_EQ(d.RemovableMedia, 0);
    ASSERT_TRUE(GetStorageDescriptor(QStringLiteral("/media/cdrom"), d));
    EXPECT_EQ(d.DeviceType, 5);
    EXPECT_EQ(d.RemovableMedia, 1);
    EXPECT_FALSE(GetStorageDescriptor(QStringLiteral("/mnt/share"), d));
    // The descriptor still held the disc's data from the call before, so a zero Size shows that
    // failure clears it.
    EXPECT_EQ(d.Size, 0u);
    EXPECT_FALSE(GetStorageDescriptor(QStringLiteral("/run/ram"), d));
    EXPECT_FALSE(GetStorageDescriptor(QStringLiteral("relative"), d));

    EXPECT_TRUE(IsUsbDrive(QStringLiteral("/media/u/STICK/")));
    EXPECT_TRUE(IsUsbDrive(QStringLiteral("/media/u/USBHDD")));
    EXPECT_FALSE(IsUsbDrive(QStringLiteral("/home")));
    EXPECT_FALSE(IsUsbDrive(QStringLiteral("/mnt/share")));
}

TEST(WinDevUtils, RealRootIsALocalDrive)
{
    setVolumeSource(nullptr);
    EXPECT_TRUE(IsLocalDrive(QStringLiteral("/")));
    // The temporary folder may lie on a network mount, so that class is accepted as well.
    EXPECT_TRUE(IsLocalDrive(QDir::tempPath()) || GetDriveClass(QDir::tempPath()) == DRIVE_CLASS_NETWORK);
    QString label;
    EXPECT_TRUE(ReadVolumeLabel(QStringLiteral("/"), label));
}
