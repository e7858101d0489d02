/*
 * Checks how mounts are listed and sorted into drive types, which mounted volume a path belongs
 * to, and how much space it has. Parsing and classification are tested on literal text and on
 * single entries built by vol. For path lookups a ScopedVolumeSource puts a fixed list in place of
 * the machine's mounts until its scope ends, so results don't depend on the host. The root volume
 * test and the first half of the free space test ask the running system instead.
 */
#include "platform/Volumes.h"

#include "testsupport/VolumeFixtures.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace platform;

using testsupport::vol;

TEST(Volumes, ParsesMountInfo)
{
    // The number of optional fields before the lone dash varies (none, shared:1, or shared:50 with
    // master:3), so the file system type and device can only be found by counting from the dash.
    // \040 is a space in octal. The last two lines hold no mount and are skipped, which leaves
    // five.
    const QByteArray text =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "90 28 8:17 / /media/u/MY\\040STICK rw,nosuid shared:50 master:3 - vfat /dev/sdb1 rw,fmask=0022\n"
        "91 28 0:55 / /mnt/share rw - cifs //server/my\\040share rw,vers=3.0\n"
        "92 28 0:56 /sub /srv/bind/ rw - ext4 /dev/sda2 rw\n"
        "broken line\n"
        "\n";
    QStringList mm;
    const QList<VolumeInfo> list = parseMountInfo(text, &mm);
    ASSERT_EQ(list.size(), 5);
    // The device numbers come in a list of their own, one for each volume and in the same order,
    // so an index fits both lists.
    EXPECT_EQ(mm, (QStringList{QStringLiteral("0:21"), QStringLiteral("8:2"), QStringLiteral("8:17"),
                               QStringLiteral("0:55"), QStringLiteral("0:56")}));
    EXPECT_EQ(list[1].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(list[1].device, QStringLiteral("/dev/sda2"));
    EXPECT_EQ(list[1].fsType, QStringLiteral("ext4"));
    EXPECT_EQ(list[2].mountPoint, QStringLiteral("/media/u/MY STICK"));
    EXPECT_EQ(list[2].fsType, QStringLiteral("vfat"));
    EXPECT_EQ(list[3].device, QStringLiteral("//server/my share"));
    EXPECT_EQ(list[3].fsType, QStringLiteral("cifs"));
    // The slash at the end of /srv/bind/ is dropped, so mount points compare equal however they
    // were written.
    EXPECT_EQ(list[4].mountPoint, QStringLiteral("/srv/bind"));
}

TEST(Volumes, DecodesLabelNamesAndBuses)
{
    // Each \x escape stands for one byte, not one character: \xc3 and \xb6 only together make the
    // ö in UTF-8, so the bytes must be joined before they are decoded. An escape without its
    // digits stays as it is.
    EXPECT_EQ(decodeLabelName(QStringLiteral("MY\\x20STICK")), QStringLiteral("MY STICK"));
    EXPECT_EQ(decodeLabelName(QStringLiteral("a\\x2fb")), QStringLiteral("a/b"));
    EXPECT_EQ(decodeLabelName(QStringLiteral("J\\xc3\\xb6rg")), QStringLiteral("J\u00f6rg"));
    EXPECT_EQ(decodeLabelName(QStringLiteral("plain\\x")), QStringLiteral("plain\\x"));

    // The USB and the SATA path both run through host and target folders, so those can't tell the
    // buses apart; the usb2 and ata1 parts do. A device under /sys/devices/virtual has no bus.
    EXPECT_EQ(busFromSysPath(QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/"
                                            "6:0:0:0/block/sdb/sdb1")),
              BusTypeUsb);
    EXPECT_EQ(busFromSysPath(QStringLiteral("/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda")),
              BusTypeSata);
    EXPECT_EQ(busFromSysPath(QStringLiteral("/sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1")),
              BusTypeNvme);
    EXPECT_EQ(busFromSysPath(QStringLiteral("/sys/devices/virtual/block/dm-0")), BusTypeUnknown);
}

TEST(Volumes, DriveTypesOfVolumes)
{
    struct Case
    {
        VolumeInfo v;
        int type;
    };
    // The disk at /media/h is on USB and still counts as fixed, so the bus alone doesn't make a
    // volume removable. Network and memory file systems are told by their type, whatever the
    // device is called.
    const Case cases[] = {
        {vol("/dev/sda2", "/", "ext4"), DRIVE_FIXED},
        {vol("overlay", "/", "overlay"), DRIVE_FIXED},
        {vol("/dev/sdb1", "/media/s", "vfat", "S", true, BusTypeUsb), DRIVE_REMOVABLE},
        {vol("/dev/sdc1", "/media/h", "ext4", "H", false, BusTypeUsb), DRIVE_FIXED},
        {vol("/dev/sr0", "/media/cd", "iso9660", "CD", true), DRIVE_CDROM},
        {vol("//srv/share", "/mnt/a", "cifs"), DRIVE_REMOTE},
        {vol("//srv/share", "/mnt/b", "smb3"), DRIVE_REMOTE},
        {vol("srv:/export", "/mnt/c", "nfs"), DRIVE_REMOTE},
        {vol("srv:/export", "/mnt/d", "nfs4"), DRIVE_REMOTE},
        {vol("u@srv:", "/mnt/e", "fuse.sshfs"), DRIVE_REMOTE},
        {vol("tmpfs", "/tmp", "tmpfs"), DRIVE_RAMDISK},
        {vol("none", "/ram", "ramfs"), DRIVE_RAMDISK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v.mountPoint.toStdString());
        EXPECT_EQ(driveTypeOf(c.v), c.type);
    }
}

TEST(Volumes, PathLiesOnTheLongestMountPointAndLaterMountsHideEarlierOnes)
{
    // Two volumes share /media/u/STICK, the second written with a closing slash; the later one
    // must win. /media/u is mounted after both and still doesn't hide the stick below it.
    ScopedVolumeSource source({
        vol("/dev/sda2", "/", "ext4", "root"),
        vol("/dev/sdb1", "/media/u/STICK", "vfat", "OLD"),
        vol("/dev/sdc1", "/media/u/STICK/", "vfat", "NEW"),
        vol("tmpfs", "/run/user", "tmpfs"),
        vol("/dev/sdd1", "/media/u", "ext4", "MEDIA"),
    });
    const QList<VolumeInfo> all = mountedVolumes();
    QStringList points;
    for (const VolumeInfo &v : all)
        points << v.mountPoint;
    // The list is ordered by mount point, not by mounting: /media/u was given last and stands
    // second.
    EXPECT_EQ(points, (QStringList{QStringLiteral("/"), QStringLiteral("/media/u"), QStringLiteral("/media/u/STICK"),
                                   QStringLiteral("/run/user")}));
    EXPECT_EQ(all[2].label, QStringLiteral("NEW"));

    struct Case
    {
        const char *path;
        const char *drive;
    };
    // Mount points match whole path parts, so STICKER doesn't lie on STICK. Dots are resolved
    // before the search, /media/other falls back to the root since /media is no mount, and
    // relative or empty paths have no drive.
    const Case cases[] = {
        {"/media/u/STICK/data/file.txt", "/media/u/STICK"},
        {"/media/u/STICK", "/media/u/STICK"},
        {"/media/u/STICKER/x", "/media/u"},
        {"/media/u/../u/STICK/x", "/media/u/STICK"},
        {"/media/other", "/"},
        {"/", "/"},
        {"relative/path", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(driveOfPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.drive));
    }
}

TEST(Volumes, NoMountsGiveNoDrive)
{
    // An empty list is a source like any other: without a root entry even an absolute path finds
    // no volume.
    ScopedVolumeSource source({});
    VolumeInfo v;
    EXPECT_FALSE(volumeOfPath(QStringLiteral("/home"), v));
}

TEST(Volumes, ScopedSourceRestoresThePreviousOne)
{
    // The inner braces end the life of the scoped source, so its destructor has run before the
    // last comparison.
    const auto before = volumeSource();
    {
        ScopedVolumeSource source({vol("x", "/x", "ext4")});
        EXPECT_NE(volumeSource(), before);
    }
    EXPECT_EQ(volumeSource(), before);
}

TEST(Volumes, SystemHasARootVolume)
{
    setVolumeSource(nullptr);
    VolumeInfo v;
    ASSERT_TRUE(volumeOfPath(QStringLiteral("/"), v));
    EXPECT_EQ(v.mountPoint, QStringLiteral("/"));
    EXPECT_FALSE(v.fsType.isEmpty());
    const int type = driveTypeOf(v);
    // The root may be a disk, a removable stick or a memory file system, depending on the machine,
    // so all three pass.
    EXPECT_TRUE(type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK) << type;
}

TEST(Volumes, FreeSpaceFromTheFileSystemOrTheFixedList)
{
    uint64_t freeBytes = 1, totalBytes = 1;
    // The system's figures for a folder that exists.
    ASSERT_TRUE(diskFreeSpace(QDir::tempPath(), freeBytes, totalBytes));
    EXPECT_GT(totalBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);
    // totalBytes was above 0 after the call before, so the zeros show that a failed call clears
    // both figures.
    EXPECT_FALSE(diskFreeSpace(QStringLiteral("/no/such/folder/anywhere"), freeBytes, totalBytes));
    EXPECT_EQ(freeBytes, 0u);
    EXPECT_EQ(totalBytes, 0u);

    VolumeInfo root = vol("/dev/sda2", "/", "ext4");
    root.freeBytes = 1000;
    root.totalBytes = 4000;
    VolumeInfo stick = vol("/dev/sdb1", "/media/u/STICK", "vfat", "STICK", true);
    stick.freeBytes = 5;
    stick.totalBytes = 10;
    const VolumeInfo share = vol("//srv/s", "/mnt/share", "cifs");
    // The figures differ for each volume, so they show which one answered: the stick gives 5 of
    // 10, and /home/u falls to the root with 1000. The share is left without figures on purpose
    // for the last check.
    ScopedVolumeSource scoped({root, stick, share});
    ASSERT_TRUE(diskFreeSpace(QStringLiteral("/media/u/STICK/photos"), freeBytes, totalBytes));
    EXPECT_EQ(freeBytes, 5u);
    EXPECT_EQ(totalBytes, 10u);
    ASSERT_TRUE(diskFreeSpace(QStringLiteral("/home/u"), freeBytes, totalBytes));
    EXPECT_EQ(freeBytes, 1000u);
    // A listed volume without figures gives none.
    EXPECT_FALSE(diskFreeSpace(QStringLiteral("/mnt/share/x"), freeBytes, totalBytes));
}
