/*
 * Reaches MTP devices through libmtp, wrapped by MtpApi, and answers in the HRESULT codes and
 * object ids of the general device interface. The backend detects the devices anew for each
 * lookup, opens the matching one and hands its handle to a session, which releases it when closed
 * or destroyed. Listings fill the session's two tables, and object properties and streams are
 * answered from them, so an object must be listed before it can be asked about. File data comes by
 * offset where the device supports that, otherwise from a worker thread that turns a push transfer
 * into Read calls.
 */
#include "platform/MtpDevices.h"

#include <QDateTime>
#include <QHash>

#include <libmtp.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

MtpApi::~MtpApi() = default;

// Sorts libmtp's error texts by the words in them; the first matching group wins, so the order is
// a ranking. A stack with "resource busy" and "access denied" gives HR_NOT_READY, and one that
// also mentions "disconnect" gives HR_DEVICE_NOT_CONNECTED. An empty stack or unknown wording
// gives ADefault.
uint32_t MtpErrorToHResult(const QStringList &AErrorStack, uint32_t ADefault)
{
    const QString text = AErrorStack.join(QLatin1Char('\n')).toLower();
    if (text.contains(QLatin1String("no device")) || text.contains(QLatin1String("disconnect"))
        || text.contains(QLatin1String("not connected")) || text.contains(QLatin1String("no such device")))
        return HR_DEVICE_NOT_CONNECTED;
    if (text.contains(QLatin1String("busy")) || text.contains(QLatin1String("claim"))
        || text.contains(QLatin1String("in use")) || text.contains(QLatin1String("locked")))
        return HR_NOT_READY;
    if (text.contains(QLatin1String("permission")) || text.contains(QLatin1String("access denied")))
        return HR_ACCESS_DENIED;
    if (text.contains(QLatin1String("invalid object")) || text.contains(QLatin1String("not found")))
        return HR_FILE_NOT_FOUND;
    return ADefault;
}

// File types without a case here become ofUnknown. ReadProperty derives the content type from this
// result too, so a new case changes both properties.
TObjectFormat MtpFiletypeToFormat(int AFiletype)
{
    switch (AFiletype) {
    case LIBMTP_FILETYPE_WAV: return ofWave;
    case LIBMTP_FILETYPE_MP3: return ofMp3;
    case LIBMTP_FILETYPE_WMA: return ofWma;
    case LIBMTP_FILETYPE_OGG: return ofOgg;
    case LIBMTP_FILETYPE_AUDIBLE: return ofAudible;
    case LIBMTP_FILETYPE_MP4: return ofMp4;
    case LIBMTP_FILETYPE_WMV: return ofWmv;
    case LIBMTP_FILETYPE_AVI: return ofAvi;
    case LIBMTP_FILETYPE_MPEG: return ofMpeg;
    case LIBMTP_FILETYPE_ASF: return ofAdvStream;
    case LIBMTP_FILETYPE_JPEG: return ofExif;
    case LIBMTP_FILETYPE_JFIF: return ofJpgInterchange;
    case LIBMTP_FILETYPE_TIFF: return ofTiff;
    case LIBMTP_FILETYPE_BMP: return ofBmp;
    case LIBMTP_FILETYPE_GIF: return ofGif;
    case LIBMTP_FILETYPE_PICT: return ofPict;
    case LIBMTP_FILETYPE_PNG: return ofPng;
    case LIBMTP_FILETYPE_VCALENDAR1: return ofVCalendar;
    case LIBMTP_FILETYPE_VCALENDAR2: return ofICalendar;
    case LIBMTP_FILETYPE_VCARD2: return ofVCard2;
    case LIBMTP_FILETYPE_VCARD3: return ofVCard3;
    case LIBMTP_FILETYPE_WINDOWSIMAGEFORMAT: return ofWinImg;
    case LIBMTP_FILETYPE_WINEXEC: return ofExecutable;
    case LIBMTP_FILETYPE_TEXT: return ofText;
    case LIBMTP_FILETYPE_HTML: return ofHtml;
    case LIBMTP_FILETYPE_AAC: return ofAdvAudioCoding;
    case LIBMTP_FILETYPE_FLAC: return ofFlac;
    case LIBMTP_FILETYPE_MP2: return ofMp2;
    case LIBMTP_FILETYPE_M4A: return ofM4a;
    case LIBMTP_FILETYPE_DOC: return ofMSWord;
    case LIBMTP_FILETYPE_XML: return ofXml;
    case LIBMTP_FILETYPE_XLS: return ofMSExel;
    case LIBMTP_FILETYPE_PPT: return ofMSPowerpoint;
    case LIBMTP_FILETYPE_MHT: return ofCompiledHtml;
    case LIBMTP_FILETYPE_JP2: return ofJp2;
    case LIBMTP_FILETYPE_JPX: return ofJpX;
    default: return ofUnknown;
    }
}

// ---- Pull stream over a push transfer ----

namespace {

// Lets a consumer pull data from a transfer that pushes it. The worker runs the transfer and put
// queues its chunks; Read empties the queue. Both sides wait on one condition variable, and the
// queue, its offset and the flags are touched only with the mutex held.
class PushPullStream : public DeviceReadStream
{
public:
    // APush gets a sink to call for each chunk and returns 0 on success; AFailure turns any other
    // result into an HRESULT. The limit counts chunks, not bytes, and is at least 1, since with 0
    // put would wait for room that never comes.
    PushPullStream(std::function<int(const std::function<bool(const char *, uint32_t)> &)> APush,
                   std::function<uint32_t(int)> AFailure, int ALimit)
        : m_failure(std::move(AFailure)), m_limit(std::max(1, ALimit))
    {
        // Started in the body, when all members are initialised, because the transfer may call put
        // at once.
        m_worker = std::thread([this, push = std::move(APush)] {
            const int rc = push([this](const char *AData, uint32_t ALength) { return put(AData, ALength); });
            std::lock_guard lock(m_mutex);
            m_rc = rc;
            // Set even when the transfer failed, otherwise Read would wait forever on an empty
            // queue.
            m_done = true;
            m_changed.notify_all();
        });
    }

    // Stops a transfer that was not read to its end. The flag wakes a put waiting for room and
    // makes it return false; the join then waits until the transfer has returned. The lock is
    // given up before the join, because the worker needs it to finish.
    ~PushPullStream() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancel = true;
            m_changed.notify_all();
        }
        m_worker.join();
    }

    int64_t Read(char *ABuffer, int64_t AMax, uint32_t &AHr) override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
        AHr = HR_S_OK;
        // An empty queue here means the transfer is over. Chunks that arrived before a failure are
        // therefore delivered first, and the error comes with a later Read.
        if (m_queue.empty()) {
            if (m_rc == 0)
                return 0;
            AHr = m_failure(m_rc);
            return -1;
        }
        int64_t given = 0;
        // Gives what is there without waiting to fill the buffer. With chunks of 5 and 3 bytes
        // queued and AMax 6, this call returns 6 and leaves m_offset at 1; the next returns the
        // last 2.
        while (given < AMax && !m_queue.empty()) {
            QByteArray &front = m_queue.front();
            const int64_t n = std::min<int64_t>(AMax - given, front.size() - m_offset);
            std::copy_n(front.constData() + m_offset, n, ABuffer + given);
            given += n;
            m_offset += n;
            if (m_offset == front.size()) {
                m_queue.pop_front();
                m_offset = 0;
            }
        }
        m_changed.notify_all();
        return given;
    }

private:
    bool put(const char *AData, uint32_t ALength)
    {
        std::unique_lock lock(m_mutex);
        // Holds the transfer back while the queue is full; a cancel ends the wait as well, or the
        // destructor's join would hang.
        m_changed.wait(lock, [this] { return int(m_queue.size()) < m_limit || m_cancel; });
        if (m_cancel)
            return false;
        // An empty chunk is left out: alone in the queue it would make Read return 0, which means
        // the end.
        if (ALength > 0)
            m_queue.emplace_back(AData, qsizetype(ALength));
        m_changed.notify_all();
        return true;
    }

    std::function<uint32_t(int)> m_failure;
    int m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    // Bytes already read from the front chunk; back to 0 when that chunk is removed.
    qsizetype m_offset = 0;
    bool m_done = false;
    bool m_cancel = false;
    int m_rc = 0;
    std::thread m_worker;
};

// Reads a file with at most one device request per Read, at an offset it advances itself. It
// borrows the handle, which must stay open while the stream is read.
class PartialStream : public DeviceReadStream
{
public:
    PartialStream(std::shared_ptr<MtpApi> AApi, MtpHandle AHandle, uint32_t AId, uint64_t ASize)
        : m_api(std::move(AApi)), m_handle(AHandle), m_id(AId), m_size(ASize)
    {
    }

    int64_t Read(char *ABuffer, int64_t AMax, uint32_t &AHr) override
    {
        AHr = HR_S_OK;
        // Some devices refuse a partial read at the end instead of giving
        // nothing: the end is where the listed size says.
        if (m_offset >= m_size)
            return 0;
        QByteArray data;
        // One request asks for at most 0x100000 bytes (1 MiB), so a larger AMax is filled only in
        // part and the caller has to go on reading.
        const uint32_t want = uint32_t(std::min<int64_t>(AMax, 0x100000));
        if (m_api->GetPartialObject(m_handle, m_id, m_offset, want, data) != 0) {
            AHr = MtpErrorToHResult(m_api->TakeErrorStack(m_handle));
            return -1;
        }
        AHr = HR_S_OK;
        // Protects the caller's buffer from an answer longer than asked for. The offset moves by
        // what was handed out, so a short answer leaves no gap.
        const int64_t n = std::min<int64_t>(data.size(), AMax);
        std::copy_n(data.constData(), n, ABuffer);
        m_offset += uint64_t(n);
        return n;
    }

private:
    std::shared_ptr<MtpApi> m_api;
    MtpHandle m_handle;
    uint32_t m_id;
    uint64_t m_size;
    uint64_t m_offset = 0;
};

const QString kDevice = QStringLiteral("DEVICE");

// Owns the open handle. Ids are a letter and a number: "s65537" is a storage, "o12" a file or
// folder, and "DEVICE" stands above the storages. Streams opened here use the same handle without
// owning it, so they have to be destroyed before Close.
class MtpSession : public DeviceSession
{
public:
    MtpSession(std::shared_ptr<MtpApi> AApi, MtpHandle AHandle) : m_api(std::move(AApi)), m_handle(AHandle) {}
    ~MtpSession() override { Close(); }

    // Clearing the handle makes a second call, such as the destructor's after an explicit Close,
    // do nothing, and lets the other methods answer HR_DEVICE_NOT_CONNECTED.
    uint32_t Close() override
    {
        if (m_handle)
            m_api->ReleaseDevice(m_handle);
        m_handle = nullptr;
        return HR_S_OK;
    }

    uint32_t EnumChildren(const QString &AObjectId, std::unique_ptr<DeviceEnumerator> &AEnum) override
    {
        if (!m_handle)
            return HR_DEVICE_NOT_CONNECTED;
        QStringList ids;
        if (AObjectId.compare(kDevice, Qt::CaseInsensitive) == 0) {
            QList<MtpStorageRecord> storages;
            if (m_api->Storages(m_handle, storages) != 0)
                return MtpErrorToHResult(m_api->TakeErrorStack(m_handle));
            for (const MtpStorageRecord &s : std::as_const(storages)) {
                m_storages.insert(s.id, s);
                ids.append(storageId(s.id));
            }
        } else {
            uint32_t storage = 0;
            uint32_t parent = LIBMTP_FILES_AND_FOLDERS_ROOT;
            if (AObjectId.startsWith(QLatin1Char('s'))) {
                storage = AObjectId.mid(1).toUInt();
            } else if (auto it = m_files.find(AObjectId.mid(1).toUInt()); it != m_files.end()) {
                // A file has no children: an empty list, not an error.
                if (!it->folder) {
                    AEnum = std::make_unique<ListDeviceEnumerator>(QStringList());
                    return HR_S_OK;
                }
                // Copied out now, because the inserts below may rehash m_files and invalidate the
                // iterator.
                storage = it->storageId;
                parent = it->itemId;
            } else {
                return HR_FILE_NOT_FOUND;
            }
            QList<MtpFileRecord> files;
            // Unlike Storages, this call reports success as true and not as 0.
            if (!m_api->FilesAndFolders(m_handle, storage, parent, files))
                return MtpErrorToHResult(m_api->TakeErrorStack(m_handle));
            for (const MtpFileRecord &f : std::as_const(files)) {
                m_files.insert(f.itemId, f);
                ids.append(QStringLiteral("o%1").arg(f.itemId));
            }
        }
        AEnum = std::make_unique<ListDeviceEnumerator>(ids);
        return HR_S_OK;
    }

    uint32_t ReadProperty(const QString &AObjectId, DeviceProperty AProperty, DeviceValue &AValue) override
    {
        if (!m_handle)
            return HR_DEVICE_NOT_CONNECTED;
        if (AObjectId.compare(kDevice, Qt::CaseInsensitive) == 0)
            return deviceProperty(AProperty, AValue);
        if (AObjectId.startsWith(QLatin1Char('s'))) {
            auto it = m_storages.find(AObjectId.mid(1).toUInt());
            if (it == m_storages.end())
                return HR_FILE_NOT_FOUND;
            switch (AProperty) {
            case DeviceProperty::ObjectName:
                AValue = DeviceValue::Text(it->description.isEmpty() ? it->volumeId : it->description);
                return HR_S_OK;
            case DeviceProperty::ParentId: AValue = DeviceValue::Text(kDevice); return HR_S_OK;
            case DeviceProperty::ContentType:
                AValue = DeviceValue::Number(DeviceValue::vtContentType, ctFunctionalObject);
                return HR_S_OK;
            default: return HR_NOT_FOUND;
            }
        }
        auto it = m_files.find(AObjectId.mid(1).toUInt());
        if (it == m_files.end())
            return HR_FILE_NOT_FOUND;
        const MtpFileRecord &f = *it;
        const TObjectFormat format = f.folder ? ofPropsOnly : MtpFiletypeToFormat(f.filetype);
        switch (AProperty) {
        case DeviceProperty::ObjectName: AValue = DeviceValue::Text(f.filename); return HR_S_OK;
        case DeviceProperty::OriginalFileName:
            if (f.folder)
                return HR_NOT_FOUND;
            AValue = DeviceValue::Text(f.filename);
            return HR_S_OK;
        case DeviceProperty::ParentId:
            // Both 0 and the root constant mean the top level, whose parent is the storage: parent
            // 0 on storage 65537 gives "s65537", parent 12 gives "o12".
            AValue = DeviceValue::Text(f.parentId == 0 || f.parentId == LIBMTP_FILES_AND_FOLDERS_ROOT
                                           ? storageId(f.storageId)
                                           : QStringLiteral("o%1").arg(f.parentId));
            return HR_S_OK;
        case DeviceProperty::ContentType:
            AValue = DeviceValue::Number(DeviceValue::vtContentType, f.folder ? ctFolder : ContentTypeOfFormat(format));
            return HR_S_OK;
        case DeviceProperty::Format: AValue = DeviceValue::Number(DeviceValue::vtFormat, format); return HR_S_OK;
        case DeviceProperty::Size:
            if (f.folder)
                return HR_NOT_FOUND;
            AValue = DeviceValue::Number(DeviceValue::vtUInt64, f.filesize);
            return HR_S_OK;
        case DeviceProperty::DateModified: {
            // The record holds seconds since 1970 in UTC; the value handed out is local wall-clock
            // time.
            const QDateTime local = QDateTime::fromSecsSinceEpoch(f.modificationDate).toLocalTime();
            AValue = DeviceValue::Date(QDateTime(local.date(), local.time()));
            return HR_S_OK;
        }
        default: return HR_NOT_FOUND; // creation date: MTP lists give none
        }
    }

    uint32_t OpenStream(const QString &AObjectId, std::unique_ptr<DeviceReadStream> &AStream,
                        uint32_t &ABufferSize) override
    {
        if (!m_handle)
            return HR_DEVICE_NOT_CONNECTED;
        auto it = m_files.find(AObjectId.mid(1).toUInt());
        // The prefix is checked too, since "s12" would otherwise find file 12.
        if (!AObjectId.startsWith(QLatin1Char('o')) || it == m_files.end())
            return HR_FILE_NOT_FOUND;
        if (it->folder)
            return HR_ACCESS_DENIED;
        const uint32_t id = it->itemId;
        ABufferSize = 0x40000;
        if (m_api->SupportsPartialObject(m_handle)) {
            AStream = std::make_unique<PartialStream>(m_api, m_handle, id, it->filesize);
        } else {
            // Copies for the lambdas, which can run after this method has returned. The shared
            // pointer keeps the API alive; the handle stays the session's.
            auto api = m_api;
            MtpHandle handle = m_handle;
            AStream = MakePushPullStream(
                [api, handle, id](const std::function<bool(const char *, uint32_t)> &ASink) {
                    return api->GetFileToHandler(handle, id, ASink);
                },
                [api, handle](int) { return MtpErrorToHResult(api->TakeErrorStack(handle)); });
        }
        return HR_S_OK;
    }

private:
    static QString storageId(uint32_t AId) { return QStringLiteral("s%1").arg(AId); }

    uint32_t deviceProperty(DeviceProperty AProperty, DeviceValue &AValue)
    {
        // Turns an empty answer into HR_NOT_FOUND, so a property the device leaves blank counts as
        // missing.
        auto text = [&AValue](const QString &t) {
            if (t.isEmpty())
                return HR_NOT_FOUND;
            AValue = DeviceValue::Text(t);
            return HR_S_OK;
        };
        switch (AProperty) {
        case DeviceProperty::ObjectName: {
            const QString name = m_api->FriendlyName(m_handle);
            return text(name.isEmpty() ? m_api->ModelName(m_handle) : name);
        }
        case DeviceProperty::ParentId: AValue = DeviceValue::Text(QString()); return HR_S_OK;
        case DeviceProperty::ContentType:
            AValue = DeviceValue::Number(DeviceValue::vtContentType, ctFunctionalObject);
            return HR_S_OK;
        case DeviceProperty::Firmware: return text(m_api->DeviceVersion(m_handle));
        case DeviceProperty::Model: return text(m_api->ModelName(m_handle));
        case DeviceProperty::Protocol: return text(QStringLiteral("MTP"));
        case DeviceProperty::SerialNumber: return text(m_api->SerialNumber(m_handle));
        case DeviceProperty::PowerLevel: {
            uint8_t max = 0, cur = 0;
            if (m_api->BatteryLevel(m_handle, max, cur) != 0 || max == 0)
                return HR_NOT_FOUND;
            // A percentage, rounded down: 1 of 3 gives 33. A maximum of 0 was turned away above
            // because it would divide by zero.
            AValue = DeviceValue::Number(DeviceValue::vtUInt32, uint32_t(cur) * 100 / max);
            return HR_S_OK;
        }
        default: return HR_NOT_FOUND; // power source and device type: not in MTP's answer
        }
    }

    std::shared_ptr<MtpApi> m_api;
    MtpHandle m_handle;
    QHash<uint32_t, MtpStorageRecord> m_storages;
    QHash<uint32_t, MtpFileRecord> m_files;
};

} // namespace

// APush runs on the worker thread from this call on, AFailure on the reader's thread with the
// stream's mutex held. AFailure must therefore not call the stream, and whatever the two refer to
// must outlive it.
std::unique_ptr<DeviceReadStream> MakePushPullStream(
    std::function<int(const std::function<bool(const char *, uint32_t)> &)> APush,
    std::function<uint32_t(int)> AFailure, int ALimit)
{
    return std::make_unique<PushPullStream>(std::move(APush), std::move(AFailure), ALimit);
}

// ---- Backend ----

MtpDeviceBackend::MtpDeviceBackend(std::shared_ptr<MtpApi> AApi) : m_api(std::move(AApi)) {}

// Bus 1 and device number 5 give "1-5". The id names a connection rather than a piece of hardware:
// plugging in again usually gives another number.
QString MtpDeviceBackend::DeviceId(const MtpRawDevice &ADevice)
{
    return QStringLiteral("%1-%2").arg(ADevice.busLocation).arg(ADevice.devnum);
}

// Detects again on each call, so a device unplugged since DeviceIds is not found. A failed
// detection also counts as not found.
bool MtpDeviceBackend::findRaw(const QString &AId, MtpRawDevice &ADevice)
{
    QList<MtpRawDevice> raw;
    if (m_api->DetectRawDevices(raw) != 0)
        return false;
    for (const MtpRawDevice &d : std::as_const(raw)) {
        if (DeviceId(d) == AId) {
            ADevice = d;
            return true;
        }
    }
    return false;
}

uint32_t MtpDeviceBackend::DeviceIds(QStringList &AIds)
{
    AIds.clear();
    QList<MtpRawDevice> raw;
    const int rc = m_api->DetectRawDevices(raw);
    // No device attached is a normal answer with an empty list, not a failure.
    if (rc == LIBMTP_ERROR_NO_DEVICE_ATTACHED)
        return HR_S_OK;
    if (rc != 0)
        return HR_GEN_FAILURE;
    for (const MtpRawDevice &d : std::as_const(raw))
        AIds.append(DeviceId(d));
    return HR_S_OK;
}

// Reads the whole description, opening the device for it, to give one text; a caller that needs
// several gets them from a single GetDeviceDescription.
uint32_t MtpDeviceBackend::GetDeviceText(const QString &ADeviceId, DeviceText AWhich, QString &AText)
{
    DeviceDescription d;
    GetDeviceDescription(ADeviceId, d);
    return d.Text(AWhich, AText);
}

void MtpDeviceBackend::GetDeviceDescription(const QString &ADeviceId, DeviceDescription &ADescription)
{
    ADescription = DeviceDescription();
    MtpRawDevice raw;
    if (!findRaw(ADeviceId, raw)) {
        ADescription.NameStatus = ADescription.ManufacturerStatus = ADescription.DescriptionStatus =
            HR_DEVICE_NOT_CONNECTED;
        return;
    }
    MtpHandle h = m_api->OpenRawDeviceUncached(raw);
    if (!h) {
        // Without opening it the device still has the names USB gives it.
        auto usb = [](const QString &AText, QString &ATarget, uint32_t &AStatus) {
            ATarget = AText;
            AStatus = AText.isEmpty() ? HR_NOT_READY : HR_S_OK;
        };
        usb(raw.product, ADescription.FriendlyName, ADescription.NameStatus);
        usb(raw.vendor, ADescription.Manufacturer, ADescription.ManufacturerStatus);
        usb(raw.product, ADescription.Description, ADescription.DescriptionStatus);
        ADescription.Model = raw.product;
        return;
    }
    ADescription.Model = m_api->ModelName(h);
    const QString name = m_api->FriendlyName(h);
    ADescription.FriendlyName = name.isEmpty() ? ADescription.Model : name;
    ADescription.Manufacturer = m_api->Manufacturer(h);
    ADescription.Description = ADescription.Model;
    // Each path that opened the device has to come through here, as no session takes over this
    // handle.
    m_api->ReleaseDevice(h);
}

uint32_t MtpDeviceBackend::OpenDevice(const QString &ADeviceId, std::unique_ptr<DeviceSession> &ASession)
{
    MtpRawDevice raw;
    if (!findRaw(ADeviceId, raw))
        return HR_DEVICE_NOT_CONNECTED;
    MtpHandle h = m_api->OpenRawDeviceUncached(raw);
    // A device another program holds (a desktop's MTP mount, a locked phone)
    // cannot be claimed: not ready.
    if (!h)
        return HR_NOT_READY;
    // From here the session owns the handle and releases it.
    ASession = std::make_unique<MtpSession>(m_api, h);
    return HR_S_OK;
}

} // namespace platform
