#include "platform/FolderDevices.h"

#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/MemIniFile.h"
#include "platform/PlatformRoot.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace platform {

namespace {

const QString kDevice = QStringLiteral("DEVICE");
const QString kDeviceSection = QStringLiteral("Device");

// An HRESULT written in decimal or hex; a text that is no number counts as
// the unspecified error, so a typo in a hook still fails.
uint32_t hookCode(const QString &AText)
{
    qint64 v = 0;
    if (iniStrToInt64(AText.trimmed(), v))
        return uint32_t(v);
    return HR_E_FAIL;
}

// A hook makes a call fail: a code that would mean success (0, 1 or any
// other without the top bit) fails as the unspecified error, so that no
// call reports success without handing out what it was asked for.
uint32_t failureCode(const QString &AText)
{
    const uint32_t hr = hookCode(AText);
    return HrFailed(hr) ? hr : HR_E_FAIL;
}

// "k:hr" -> k and the failure hr.
bool hookPair(const QString &AText, qint64 &ANumber, uint32_t &AHr)
{
    const qsizetype colon = AText.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    if (!iniStrToInt64(AText.left(colon).trimmed(), ANumber))
        return false;
    AHr = failureCode(AText.mid(colon + 1));
    return true;
}

std::unique_ptr<TMemIniFile> readIni(const QString &AFile)
{
    try {
        return std::make_unique<TMemIniFile>(AFile);
    } catch (...) {
        return std::make_unique<TMemIniFile>(QString());
    }
}

// What the listing of its parent found about an object: a device reports
// an object's type, size and times with its listing, so a file asked for
// them later costs no further look at the file system.
struct ListedObject
{
    bool dir = false;
    bool known = false; // false: the status could not be read (a link to nothing)
    bool hasBirth = false;
    int64_t size = 0;
    FileStamp write;
    FileStamp birth;

    static ListedObject of(const FileStatus &AStatus, uint32_t AError)
    {
        ListedObject o;
        o.known = AError == 0;
        if (o.known) {
            o.dir = AStatus.IsDir;
            o.hasBirth = AStatus.HasBirth;
            o.size = AStatus.Size;
            o.write = AStatus.Write;
            o.birth = AStatus.Birth;
        }
        return o;
    }
};

// The state a session shares with its streams. The streams of one session
// may be opened and read from several threads while another thread reads
// properties (ConcurrentStreams): the device settings and fault hooks are
// only read after the open, the count of data reads is atomic, and what the
// listings found is written by EnumChildren alone, under its lock.
struct FolderState
{
    QString folder;
    QString name;
    std::unique_ptr<const TMemIniFile> device;
    std::unique_ptr<const TMemIniFile> faults;
    qint64 unplugAfter = -1;
    qint64 delayMs = 0; // the Delay hook
    static constexpr qint64 kMaxDelayMs = 20;

    // A slow device: every listing and every data read waits.
    void wait() const
    {
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    std::atomic<qint64> reads{0};

    bool unplugged() const { return unplugAfter >= 0 && reads.load(std::memory_order_relaxed) >= unplugAfter; }
    // Counts one data read: false when the device is gone by then.
    bool takeRead()
    {
        return unplugAfter < 0 || reads.fetch_add(1, std::memory_order_relaxed) < unplugAfter;
    }
    QString fault(const QString &AObjectId, const QString &AKey) const
    {
        return faults ? faults->ReadString(AObjectId, AKey, QString()).trimmed() : QString();
    }
    QString localPath(const QString &AObjectId) const
    {
        QString path;
        path.reserve(folder.size() + 1 + AObjectId.size());
        path += folder;
        path += QLatin1Char('/');
        const qsizetype start = path.size();
        path += AObjectId;
        QChar *c = path.data() + start;
        for (QChar *end = path.data() + path.size(); c != end; ++c) {
            if (*c == QLatin1Char('\\'))
                *c = QLatin1Char('/');
        }
        return path;
    }

    bool listedObject(const QString &AObjectId, ListedObject &AObject) const
    {
        std::shared_lock lock(listedMutex);
        const auto it = listed.constFind(AObjectId);
        if (it == listed.cend())
            return false;
        AObject = *it;
        return true;
    }
    void addListed(const QList<QPair<QString, ListedObject>> &AObjects)
    {
        std::unique_lock lock(listedMutex);
        listed.reserve(listed.size() + AObjects.size());
        for (const auto &[id, object] : AObjects)
            listed.insert(id, object);
    }

private:
    mutable std::shared_mutex listedMutex;
    QHash<QString, ListedObject> listed;
};

// The unplug hook holds for the batches of an enumeration too.
class FolderEnumerator : public ListDeviceEnumerator
{
public:
    FolderEnumerator(std::shared_ptr<FolderState> AState, QStringList AIds, qint64 AFailAfter, uint32_t AFailHr)
        : ListDeviceEnumerator(std::move(AIds), AFailAfter, AFailHr), m_state(std::move(AState))
    {
    }

    uint32_t Next(int AMax, QStringList &AIds) override
    {
        return m_state->unplugged() ? HR_DEVICE_NOT_CONNECTED : ListDeviceEnumerator::Next(AMax, AIds);
    }

private:
    std::shared_ptr<FolderState> m_state;
};

// One open file. A stream belongs to the thread that reads it; what it
// shares with the others is the session's state.
class FolderStream : public DeviceReadStream
{
public:
    FolderStream(std::shared_ptr<FolderState> AState, const QString &APath) : m_state(std::move(AState)), m_path(APath) {}
    ~FolderStream() override
    {
        if (m_handle >= 0)
            closeFile(m_handle);
    }

    // 0 or the error; a folder is refused.
    uint32_t open() { return openFile(m_path, FileAccess::Read, false, 0, m_handle, m_regular); }
    void setFailAt(qint64 AOffset, uint32_t AHr) { m_failAt = AOffset; m_failHr = AHr; }
    void setShortReads(bool AValue) { m_short = AValue; }

    int64_t Read(char *ABuffer, int64_t AMax, uint32_t &AHr) override
    {
        m_state->wait();
        if (!m_state->takeRead()) {
            AHr = HR_DEVICE_NOT_CONNECTED;
            return -1;
        }
        int64_t want = AMax;
        if (m_short && want > 1)
            want = 1 + want / 3;
        if (m_failAt >= 0) {
            if (m_pos >= m_failAt) {
                AHr = m_failHr;
                return -1;
            }
            want = std::min<int64_t>(want, m_failAt - m_pos);
        }
        AHr = HR_S_OK;
        // A regular file that gave less than asked for has ended: no read
        // is spent on finding that out again.
        if (m_atEnd || want <= 0)
            return 0;
        uint32_t error = 0;
        const int64_t got = readFile(m_handle, ABuffer, want, m_regular, error);
        if (got < 0) {
            AHr = HR_GEN_FAILURE;
            return -1;
        }
        m_atEnd = m_regular && got < want;
        m_pos += got;
        return got;
    }

private:
    std::shared_ptr<FolderState> m_state;
    QString m_path;
    int m_handle = -1;
    bool m_regular = false;
    bool m_atEnd = false;
    qint64 m_pos = 0;
    qint64 m_failAt = -1;
    uint32_t m_failHr = HR_E_FAIL;
    bool m_short = false;
};

class FolderSession : public DeviceSession
{
public:
    explicit FolderSession(std::shared_ptr<FolderState> AState) : m_state(std::move(AState)) {}

    // Every stream opens a file of its own and the state they share is safe
    // to use from several threads.
    bool ConcurrentStreams() const override { return true; }

    // A device that is gone can be closed no more than it can be read.
    uint32_t TextStatus() const override { return m_state->unplugged() ? HR_DEVICE_NOT_CONNECTED : HR_S_OK; }

    uint32_t Close() override
    {
        if (m_state->unplugged())
            return HR_DEVICE_NOT_CONNECTED;
        const QString hook = m_state->fault(kDeviceSection, QStringLiteral("CloseFail"));
        return hook.isEmpty() ? HR_S_OK : hookCode(hook);
    }

    uint32_t EnumChildren(const QString &AObjectId, std::unique_ptr<DeviceEnumerator> &AEnum) override
    {
        m_state->wait();
        if (m_state->unplugged())
            return HR_DEVICE_NOT_CONNECTED;
        const QString hook = m_state->fault(AObjectId, QStringLiteral("EnumFail"));
        if (!hook.isEmpty())
            return failureCode(hook);
        const bool top = AObjectId.compare(kDevice, Qt::CaseInsensitive) == 0;
        // A file the listing of its folder found has no children to look for.
        ListedObject self;
        if (top || !m_state->listedObject(AObjectId, self)) {
            FileStatus status;
            if (fileStatus(top ? m_state->folder : m_state->localPath(AObjectId), true, status) != 0)
                return HR_FILE_NOT_FOUND;
            self.dir = status.IsDir;
        }
        QStringList ids;
        if (self.dir) {
            if (const uint32_t hr = list(top, AObjectId, ids))
                return hr;
        }
        qint64 failAfter = -1;
        uint32_t failHr = HR_E_FAIL;
        const QString next = m_state->fault(AObjectId, QStringLiteral("NextFailAfter"));
        if (!next.isEmpty() && !hookPair(next, failAfter, failHr))
            failAfter = 0;
        AEnum = std::make_unique<FolderEnumerator>(m_state, std::move(ids), failAfter, failHr);
        return HR_S_OK;
    }

    uint32_t ReadProperty(const QString &AObjectId, DeviceProperty AProperty, DeviceValue &AValue) override
    {
        if (m_state->unplugged())
            return HR_DEVICE_NOT_CONNECTED;
        if (AObjectId.compare(kDevice, Qt::CaseInsensitive) == 0)
            return deviceProperty(AProperty, AValue);
        // An object a listing found is answered from what it found; one
        // asked for by its id alone gets one look at the file system.
        ListedObject object;
        if (!m_state->listedObject(AObjectId, object)) {
            FileStatus status;
            const uint32_t error = fileStatus(m_state->localPath(AObjectId), true, status);
            if (error != 0)
                return HR_FILE_NOT_FOUND;
            object = ListedObject::of(status, error);
        }
        const qsizetype cut = AObjectId.lastIndexOf(QLatin1Char('\\'));
        const bool storage = cut < 0;
        const bool dir = object.dir;
        auto name = [&] { return storage ? AObjectId : AObjectId.mid(cut + 1); };
        auto format = [&] {
            const qsizetype dot = AObjectId.lastIndexOf(QLatin1Char('.'));
            return dot <= cut ? ofUnknown : FormatFromExtension(AObjectId.mid(dot + 1));
        };
        switch (AProperty) {
        case DeviceProperty::ObjectName:
        case DeviceProperty::OriginalFileName:
            if (m_state->fault(AObjectId, QStringLiteral("NoName")) == QLatin1String("1"))
                return HR_NOT_FOUND;
            if (AProperty == DeviceProperty::OriginalFileName && dir)
                return HR_NOT_FOUND;
            AValue = DeviceValue::Text(name());
            return HR_S_OK;
        case DeviceProperty::ParentId:
            AValue = DeviceValue::Text(storage ? kDevice : AObjectId.left(cut));
            return HR_S_OK;
        case DeviceProperty::ContentType:
            AValue = DeviceValue::Number(DeviceValue::vtContentType,
                                         storage ? ctFunctionalObject : dir ? ctFolder : ContentTypeOfFormat(format()));
            return HR_S_OK;
        case DeviceProperty::Format:
            AValue = DeviceValue::Number(DeviceValue::vtFormat, dir ? ofPropsOnly : format());
            return HR_S_OK;
        case DeviceProperty::Size: {
            // A link that leads nowhere has no size or times.
            if (!object.known)
                return HR_FILE_NOT_FOUND;
            if (dir)
                return HR_NOT_FOUND;
            const QString lie = m_state->fault(AObjectId, QStringLiteral("Size"));
            qint64 size = object.size;
            if (!lie.isEmpty())
                iniStrToInt64(lie, size);
            AValue = DeviceValue::Number(DeviceValue::vtUInt64, uint64_t(size));
            return HR_S_OK;
        }
        case DeviceProperty::DateModified: {
            if (!object.known)
                return HR_FILE_NOT_FOUND;
            const QString hook = m_state->fault(AObjectId, QStringLiteral("DateModified")).toLower();
            if (hook == QLatin1String("fail"))
                return HR_GEN_FAILURE;
            if (hook == QLatin1String("missing"))
                return HR_NOT_FOUND;
            if (hook == QLatin1String("wrongtype")) {
                AValue = DeviceValue::Text(QStringLiteral("yesterday"));
                return HR_S_OK;
            }
            AValue = DeviceValue::Date(localDate(object.write));
            return HR_S_OK;
        }
        case DeviceProperty::DateCreated:
            if (!object.known)
                return HR_FILE_NOT_FOUND;
            AValue = DeviceValue::Date(localDate(object.hasBirth ? object.birth : object.write));
            return HR_S_OK;
        default:
            return HR_NOT_FOUND;
        }
    }

    uint32_t OpenStream(const QString &AObjectId, std::unique_ptr<DeviceReadStream> &AStream,
                        uint32_t &ABufferSize) override
    {
        if (m_state->unplugged())
            return HR_DEVICE_NOT_CONNECTED;
        const QString hook = m_state->fault(AObjectId, QStringLiteral("StreamFail"));
        if (!hook.isEmpty())
            return failureCode(hook);
        // A folder is refused by the open itself; the data are the file's
        // as they are now, whatever its listing found.
        auto stream = std::make_unique<FolderStream>(m_state, m_state->localPath(AObjectId));
        if (const uint32_t code = stream->open())
            return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? HR_FILE_NOT_FOUND : HR_ACCESS_DENIED;
        qint64 offset = 0;
        uint32_t hr = HR_E_FAIL;
        if (hookPair(m_state->fault(AObjectId, QStringLiteral("ReadFailAt")), offset, hr))
            stream->setFailAt(offset, hr);
        stream->setShortReads(m_state->fault(AObjectId, QStringLiteral("ShortReads")) == QLatin1String("1"));
        ABufferSize = 0x40000;
        AStream = std::move(stream);
        return HR_S_OK;
    }

private:
    // The device's clock shows local time without a zone.
    static QDateTime localDate(const FileStamp &AStamp)
    {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(AStamp.Sec * 1000 + AStamp.Nsec / 1000000);
        return QDateTime(local.date(), local.time());
    }

    // The children of a folder in name order, each remembered with what
    // the listing found: 0 or the failure.
    uint32_t list(bool ATop, const QString &AObjectId, QStringList &AIds)
    {
        QList<FolderEntry> entries;
        if (const uint32_t error = listFolder(ATop ? m_state->folder : m_state->localPath(AObjectId), entries)) {
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return HR_FILE_NOT_FOUND;
            return error == ERROR_ACCESS_DENIED ? HR_ACCESS_DENIED : HR_GEN_FAILURE;
        }
        // The device's storages are its folders; device.ini and faults.ini
        // beside them are no part of the device.
        if (ATop)
            entries.removeIf([](const FolderEntry &e) { return e.StatusError != 0 || !e.Status.IsDir; });
        std::sort(entries.begin(), entries.end(), [](const FolderEntry &a, const FolderEntry &b) { return a.Name < b.Name; });
        QList<QPair<QString, ListedObject>> listed;
        listed.reserve(entries.size());
        AIds.reserve(entries.size());
        for (const FolderEntry &e : std::as_const(entries)) {
            QString id;
            if (ATop) {
                id = e.Name;
            } else {
                id.reserve(AObjectId.size() + 1 + e.Name.size());
                id.append(AObjectId).append(QLatin1Char('\\')).append(e.Name);
            }
            listed.append({id, ListedObject::of(e.Status, e.StatusError)});
            AIds.append(std::move(id));
        }
        m_state->addListed(listed);
        return HR_S_OK;
    }

    uint32_t deviceProperty(DeviceProperty AProperty, DeviceValue &AValue)
    {
        auto text = [this, &AValue](const char *key) {
            const QString k = QString::fromLatin1(key);
            if (!m_state->device || !m_state->device->ValueExists(kDeviceSection, k))
                return HR_NOT_FOUND;
            AValue = DeviceValue::Text(m_state->device->ReadString(kDeviceSection, k, QString()));
            return HR_S_OK;
        };
        auto number = [this, &AValue](const char *key) {
            const QString k = QString::fromLatin1(key);
            if (!m_state->device || !m_state->device->ValueExists(kDeviceSection, k))
                return HR_NOT_FOUND;
            qint64 v = 0;
            if (!iniStrToInt64(m_state->device->ReadString(kDeviceSection, k, QString()), v))
                return HR_NOT_FOUND;
            AValue = DeviceValue::Number(DeviceValue::vtUInt32, uint64_t(uint32_t(v)));
            return HR_S_OK;
        };
        switch (AProperty) {
        case DeviceProperty::ObjectName: AValue = DeviceValue::Text(m_state->name); return HR_S_OK;
        case DeviceProperty::ParentId: AValue = DeviceValue::Text(QString()); return HR_S_OK;
        case DeviceProperty::ContentType:
            AValue = DeviceValue::Number(DeviceValue::vtContentType, ctFunctionalObject);
            return HR_S_OK;
        case DeviceProperty::Firmware: return text("Firmware");
        case DeviceProperty::Model: return text("Model");
        case DeviceProperty::Protocol: return text("Protocol");
        case DeviceProperty::SerialNumber: return text("SerialNumber");
        case DeviceProperty::PowerSource: return number("PowerSource");
        case DeviceProperty::PowerLevel: return number("PowerLevel");
        case DeviceProperty::DeviceType: return number("Type");
        default: return HR_NOT_FOUND;
        }
    }

    std::shared_ptr<FolderState> m_state;
};

QString deviceName(const FolderDeviceEntry &AEntry, const TMemIniFile *AIni)
{
    const QString name = AIni ? AIni->ReadString(kDeviceSection, QStringLiteral("FriendlyName"), QString()) : QString();
    return name.isEmpty() ? AEntry.name : name;
}

} // namespace

QList<FolderDeviceEntry> platformDeviceFolders()
{
    QList<FolderDeviceEntry> result;
    QDir dir(platformPath(QStringLiteral("devices")));
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        result.append({dir.absoluteFilePath(name), name, true});
    return result;
}

QList<FolderDeviceEntry> desktopMountedDevices(const QString &ARuntimeDir, const QByteArray &AMountInfo)
{
    QList<FolderDeviceEntry> result;
    if (!ARuntimeDir.isEmpty()) {
        QDir gvfs(ARuntimeDir + QStringLiteral("/gvfs"));
        const QString prefix = QStringLiteral("mtp:host=");
        const QStringList names = gvfs.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            if (!name.startsWith(prefix))
                continue;
            const QString host = QUrl::fromPercentEncoding(name.mid(prefix.size()).toUtf8());
            result.append({gvfs.absoluteFilePath(name), host, false});
        }
    }
    for (const VolumeInfo &v : parseMountInfo(AMountInfo)) {
        if (v.fsType == QLatin1String("fuse.jmtpfs") || v.fsType == QLatin1String("fuse.simple-mtpfs"))
            result.append({v.mountPoint, QFileInfo(v.mountPoint).fileName(), false});
    }
    return result;
}

FolderDeviceBackend::FolderDeviceBackend(Kind AKind) : m_kind(AKind) {}

FolderDeviceBackend::FolderDeviceBackend(QList<FolderDeviceEntry> AEntries) : m_fixed(true), m_entries(std::move(AEntries))
{
}

QList<FolderDeviceEntry> FolderDeviceBackend::entries() const
{
    if (m_fixed)
        return m_entries;
    if (m_kind == PlatformDevices)
        return platformDeviceFolders();
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    QByteArray text;
    if (info.open(QIODevice::ReadOnly))
        text = info.readAll();
    return desktopMountedDevices(qEnvironmentVariable("XDG_RUNTIME_DIR"), text);
}

bool FolderDeviceBackend::find(const QString &AId, FolderDeviceEntry &AEntry) const
{
    for (const FolderDeviceEntry &e : entries()) {
        if (e.folder == AId) {
            AEntry = e;
            return true;
        }
    }
    return false;
}

uint32_t FolderDeviceBackend::DeviceIds(QStringList &AIds)
{
    AIds.clear();
    for (const FolderDeviceEntry &e : entries())
        AIds.append(e.folder);
    return HR_S_OK;
}

uint32_t FolderDeviceBackend::GetDeviceText(const QString &ADeviceId, DeviceText AWhich, QString &AText)
{
    DeviceDescription d;
    GetDeviceDescription(ADeviceId, d);
    return d.Text(AWhich, AText);
}

void FolderDeviceBackend::GetDeviceDescription(const QString &ADeviceId, DeviceDescription &ADescription)
{
    ADescription = DeviceDescription();
    FolderDeviceEntry entry;
    if (!find(ADeviceId, entry)) {
        ADescription.NameStatus = ADescription.ManufacturerStatus = ADescription.DescriptionStatus =
            HR_DEVICE_NOT_CONNECTED;
        return;
    }
    std::unique_ptr<TMemIniFile> ini;
    if (entry.settings) {
        ini = readIni(entry.folder + QStringLiteral("/device.ini"));
        auto faults = readIni(entry.folder + QStringLiteral("/faults.ini"));
        const QString hook = faults->ReadString(kDeviceSection, QStringLiteral("NameFail"), QString()).trimmed();
        // A hook names a failure; a success code there fails all the same.
        if (!hook.isEmpty())
            ADescription.NameStatus = failureCode(hook);
    }
    if (!HrFailed(ADescription.NameStatus))
        ADescription.FriendlyName = deviceName(entry, ini.get());
    if (ini) {
        ADescription.Manufacturer = ini->ReadString(kDeviceSection, QStringLiteral("Manufacturer"), QString());
        ADescription.Model = ini->ReadString(kDeviceSection, QStringLiteral("Model"), QString());
        ADescription.Description = ini->ReadString(kDeviceSection, QStringLiteral("Description"), QString());
    }
}

uint32_t FolderDeviceBackend::OpenDevice(const QString &ADeviceId, std::unique_ptr<DeviceSession> &ASession)
{
    FolderDeviceEntry entry;
    if (!find(ADeviceId, entry))
        return HR_DEVICE_NOT_CONNECTED;
    auto state = std::make_shared<FolderState>();
    state->folder = entry.folder;
    if (entry.settings) {
        state->device = readIni(entry.folder + QStringLiteral("/device.ini"));
        state->faults = readIni(entry.folder + QStringLiteral("/faults.ini"));
        const QString open = state->fault(kDeviceSection, QStringLiteral("OpenFail"));
        if (!open.isEmpty())
            return failureCode(open);
        const QString unplug = state->fault(kDeviceSection, QStringLiteral("UnplugAfterReads"));
        if (!unplug.isEmpty())
            iniStrToInt64(unplug, state->unplugAfter);
        // Slow, never stuck: a device that hangs is no fault this hook is for.
        const QString delay = state->fault(kDeviceSection, QStringLiteral("Delay"));
        if (!delay.isEmpty() && iniStrToInt64(delay, state->delayMs))
            state->delayMs = std::clamp<qint64>(state->delayMs, 0, FolderState::kMaxDelayMs);
        else
            state->delayMs = 0;
    }
    state->name = deviceName(entry, state->device.get());
    if (!QFileInfo(entry.folder).isDir())
        return HR_DEVICE_NOT_CONNECTED;
    ASession = std::make_unique<FolderSession>(std::move(state));
    return HR_S_OK;
}

} // namespace platform
