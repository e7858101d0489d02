/*
 * Answers which mounted file system a path lies on, and what kind of drive and how much space that
 * is. A path query runs from driveOfPath through volumeOfPath and mountedVolumes to the volumes()
 * of the current source, and the list is built anew for each query, so a mount or unmount shows at
 * once. Space queries skip that list and go straight to the source's spaceOf. The one piece of
 * shared state is the pointer to the source, read and replaced under a mutex.
 */
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

std::mutex &sourceLock()
{
    static std::mutex m;
    return m;
}

// Hold sourceLock() while using this reference. Null means that no source has been chosen, and
// volumeSource() then creates the system's.
std::shared_ptr<VolumeSource> &currentSource()
{
    static std::shared_ptr<VolumeSource> s;
    return s;
}

// "\040" style octal escapes of /proc/<pid>/mountinfo.
QByteArray decodeOctal(const QByteArray &field)
{
    // The output is bytes, not characters: a UTF-8 sequence may be escaped byte by byte, so
    // callers convert only the finished result.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field.at(i + 1), b = field.at(i + 2), d = field.at(i + 3);
            // A first digit of at most 3 keeps the value within one byte. "\040" gives (0 << 6) |
            // (4 << 3) | 0 = 32, a blank; a backslash without three such digits is copied as it
            // stands.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out.append(char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString cleanMountPoint(const QString &p)
{
    QString c = QDir::cleanPath(p);
    return c.isEmpty() ? QStringLiteral("/") : c;
}

// Compares text only, so both paths must be clean already. The added "/" makes the match end at a
// whole name: "/mnt/data" holds "/mnt/data/x" but not "/mnt/database". The root is a case of its
// own because "/" + "/" would match nothing.
bool holds(const QString &mountPoint, const QString &path)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

// The path with the symbolic links of its longest existing part resolved.
QString resolveExisting(const QString &path)
{
    QString head = QDir::cleanPath(path);
    QString tail;
    while (!head.isEmpty()) {
        const QFileInfo fi(head);
        if (fi.exists()) {
            const QString canon = fi.canonicalFilePath();
            if (canon.isEmpty())
                break;
            return tail.isEmpty() ? canon : QDir::cleanPath(canon + QLatin1Char('/') + tail);
        }
        if (head == QLatin1String("/"))
            break;
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        const QString name = head.mid(slash + 1);
        tail = tail.isEmpty() ? name : name + QLatin1Char('/') + tail;
        head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
    }
    return QDir::cleanPath(path);
}

QString readSysText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

} // namespace

VolumeSource::~VolumeSource() = default;

bool VolumeSource::spaceOf(const QString &path, uint64_t &freeBytes, uint64_t &totalBytes) const
{
    struct statvfs st;
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Widened before multiplying, so that large file systems do not overflow a narrower type.
    // Block counts are in units of f_frsize, and f_bavail leaves out the blocks reserved for the
    // superuser.
    freeBytes = uint64_t(st.f_bavail) * st.f_frsize;
    totalBytes = uint64_t(st.f_blocks) * st.f_frsize;
    return true;
}

bool ListVolumeSource::spaceOf(const QString &path, uint64_t &freeBytes, uint64_t &totalBytes) const
{
    const QString clean = QDir::cleanPath(path);
    const VolumeInfo *best = nullptr;
    for (const VolumeInfo &v : m_list) {
        // With ">=" the later of two entries with equally long mount points wins, as a later mount
        // hides an earlier one. Symbolic links are not followed here.
        if (holds(v.mountPoint, clean) && (!best || v.mountPoint.size() >= best->mountPoint.size()))
            best = &v;
    }
    if (!best || best->totalBytes == 0)
        return false;
    freeBytes = best->freeBytes;
    totalBytes = best->totalBytes;
    return true;
}

QList<VolumeInfo> parseMountInfo(const QByteArray &text, QStringList *majorMinor)
{
    QList<VolumeInfo> list;
    if (majorMinor)
        majorMinor->clear();
    for (const QByteArray &line : text.split('\n')) {
        // Splitting at blanks works because blanks inside a field are escaped; the fields are
        // decoded only after the split.
        const QList<QByteArray> f = line.split(' ');
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        if (f.size() < 10)
            continue;
        qsizetype sep = -1;
        // The number of optional fields varies, from none upwards, so type and source are found by
        // their distance from the "-". The search begins at 6, the first place it can stand.
        for (qsizetype i = 6; i < f.size(); ++i) {
            if (f.at(i) == "-") {
                sep = i;
                break;
            }
        }
        if (sep < 0 || sep + 2 >= f.size())
            continue;
        VolumeInfo v;
        v.mountPoint = cleanMountPoint(QString::fromUtf8(decodeOctal(f.at(4))));
        v.fsType = QString::fromUtf8(decodeOctal(f.at(sep + 1)));
        v.device = QString::fromUtf8(decodeOctal(f.at(sep + 2)));
        list.append(v);
        // Appended only together with a volume, so that index i means the same mount in both lists
        // even after skipped lines.
        if (majorMinor)
            majorMinor->append(QString::fromLatin1(f.at(2)));
    }
    return list;
}

QString decodeLabelName(const QString &name)
{
    // Gathers bytes and decodes UTF-8 at the end, since one character may take several escapes:
    // "\xc3\xa4" is a single letter.
    QByteArray out;
    const QByteArray in = name.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) == '\\' && i + 3 < in.size() && in.at(i + 1) == 'x') {
            bool ok = false;
            const int byte = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(byte));
                i += 3;
                continue;
            }
        }
        out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

uint32_t busFromSysPath(const QString &sysPath)
{
    // The first match wins, so the order matters: a card reader attached by USB can have both
    // "/usb" and "/mmc" in its path and counts as USB.
    if (sysPath.contains(QLatin1String("/usb")))
        return BusTypeUsb;
    if (sysPath.contains(QLatin1String("/nvme")))
        return BusTypeNvme;
    if (sysPath.contains(QLatin1String("/mmc")))
        return BusTypeSd;
    if (sysPath.contains(QLatin1String("/ata")))
        return BusTypeSata;
    return BusTypeUnknown;
}

QList<VolumeInfo> SystemVolumeSource::volumes() const
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // mountinfo is a pseudo file whose size reads as 0: read to its end.
    QStringList majorMinor;
    QList<VolumeInfo> list = parseMountInfo(f.readAll(), &majorMinor);

    // Labels by device number.
    QHash<dev_t, QString> labels;
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    for (const QString &entry : byLabel.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st;
        // stat follows the link to the device node, whose st_rdev is the number mountinfo gives
        // for a mount of that device.
        if (::stat(QFile::encodeName(byLabel.filePath(entry)).constData(), &st) == 0 && S_ISBLK(st.st_mode))
            labels.insert(st.st_rdev, decodeLabelName(entry));
    }

    for (qsizetype i = 0; i < list.size(); ++i) {
        VolumeInfo &v = list[i];
        const QString &mm = majorMinor.at(i);
        const qsizetype colon = mm.indexOf(QLatin1Char(':'));
        const unsigned maj = mm.left(colon).toUInt();
        const unsigned min = mm.mid(colon + 1).toUInt();
        if (maj == 0)
            continue;  // no block device behind it (network, tmpfs, overlay, ...)
        v.label = labels.value(makedev(maj, min));
        const QString sysLink = QStringLiteral("/sys/dev/block/") + mm;
        const QString sysPath = QFileInfo(sysLink).canonicalFilePath();
        if (sysPath.isEmpty())
            continue;
        v.bus = busFromSysPath(sysPath);
        // The removable flag belongs to the whole disk, a partition's parent.
        const QString disk = QFileInfo::exists(sysPath + QStringLiteral("/partition"))
                                 ? QFileInfo(sysPath).absolutePath()
                                 : sysPath;
        // A flag that cannot be read gives an empty text and so counts as not removable.
        v.removable = readSysText(disk + QStringLiteral("/removable")) == QLatin1String("1");
        // Name CD devices by their kernel name, whatever the mount source says.
        const QString kernelName = QFileInfo(sysPath).fileName();
        if (kernelName.startsWith(QLatin1String("sr")) && !QFileInfo(v.device).fileName().startsWith(QLatin1String("sr")))
            v.device = QStringLiteral("/dev/") + kernelName;
    }
    return list;
}

// Returns a shared copy, so a caller can go on using its source after another thread has replaced
// it.
std::shared_ptr<VolumeSource> volumeSource()
{
    std::lock_guard<std::mutex> guard(sourceLock());
    auto &s = currentSource();
    if (!s)
        s = std::make_shared<SystemVolumeSource>();
    return s;
}

void setVolumeSource(std::shared_ptr<VolumeSource> source)
{
    std::lock_guard<std::mutex> guard(sourceLock());
    currentSource() = std::move(source);
}

// The previous source is fetched before the body replaces it. Nested objects must end in reverse
// order, or an older source is put back too early.
ScopedVolumeSource::ScopedVolumeSource(QList<VolumeInfo> list) : m_previous(volumeSource())
{
    setVolumeSource(std::make_shared<ListVolumeSource>(std::move(list)));
}

ScopedVolumeSource::~ScopedVolumeSource()
{
    setVolumeSource(m_previous);
}

QList<VolumeInfo> mountedVolumes()
{
    const QList<VolumeInfo> all = volumeSource()->volumes();
    QList<VolumeInfo> visible;
    for (VolumeInfo v : all) {
        // Cleaned before the comparison, so that "/mnt/a/" and "/mnt/a" count as one mount point.
        v.mountPoint = cleanMountPoint(v.mountPoint);
        auto same = std::find_if(visible.begin(), visible.end(),
                                 [&](const VolumeInfo &o) { return o.mountPoint == v.mountPoint; });
        if (same != visible.end())
            *same = v;  // mounted over: the later mount is the one seen
        else
            visible.append(v);
    }
    std::stable_sort(visible.begin(), visible.end(),
                     [](const VolumeInfo &a, const VolumeInfo &b) { return a.mountPoint < b.mountPoint; });
    return visible;
}

bool volumeOfPath(const QString &path, VolumeInfo &volume)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QString p = resolveExisting(path);
    bool found = false;
    qsizetype best = -1;
    for (const VolumeInfo &v : mountedVolumes()) {
        // Mount points are unique here, so ">" is enough. For "/home/u/f", "/" matches with length
        // 1 and "/home" then replaces it with 5. Without a match, volume is left untouched.
        if (holds(v.mountPoint, p) && v.mountPoint.size() > best) {
            best = v.mountPoint.size();
            volume = v;
            found = true;
        }
    }
    return found;
}

QString driveOfPath(const QString &path)
{
    VolumeInfo v;
    return volumeOfPath(path, v) ? v.mountPoint : QString();
}

bool diskFreeSpace(const QString &path, uint64_t &freeBytes, uint64_t &totalBytes)
{
    freeBytes = totalBytes = 0;
    if (volumeSource()->spaceOf(path, freeBytes, totalBytes))
        return true;
    // Cleared again because a source may have written one of the figures before it failed.
    freeBytes = totalBytes = 0;
    return false;
}

bool isNetworkFileSystem(const QString &fsType)
{
    static const char *const types[] = {"cifs", "smb3", "smbfs", "nfs", "nfs4", "sshfs", "fuse.sshfs"};
    for (const char *t : types)
        if (fsType == QLatin1String(t))
            return true;
    return false;
}

int driveTypeOf(const VolumeInfo &volume)
{
    if (isNetworkFileSystem(volume.fsType))
        return DRIVE_REMOTE;
    if (volume.fsType == QLatin1String("tmpfs") || volume.fsType == QLatin1String("ramfs"))
        return DRIVE_RAMDISK;
    // Tested before the removable flag, which CD drives normally set as well; the other way round
    // they would be reported as DRIVE_REMOVABLE.
    if (volume.device.startsWith(QLatin1String("/dev/"))
        && QFileInfo(volume.device).fileName().startsWith(QLatin1String("sr")))
        return DRIVE_CDROM;
    if (volume.removable)
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

} // namespace platform
