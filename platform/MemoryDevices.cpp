/*
 * Plays a portable device from plain data in memory, so code written against the device interface
 * can run without hardware. The backend looks a device up by id, and opening it gives a session
 * that works on its own copy of that device. The session answers listings, properties and streams
 * by searching the copy's flat object list, in which the parent ids form the tree. A failure code
 * stored in the data is returned in place of the answer it belongs to; zero means no failure.
 */
#include "platform/MemoryDevices.h"

#include <algorithm>

namespace platform {

namespace {

class MemoryStream : public DeviceReadStream
{
public:
    explicit MemoryStream(QByteArray AData) : m_data(std::move(AData)) {}
    int64_t Read(char *ABuffer, int64_t AMax, uint32_t &AHr) override
    {
        AHr = HR_S_OK;
        // Near the end only the remainder is given: with 10 bytes and AMax 4 the calls return 4,
        // 4, 2 and then 0, which marks the end.
        const int64_t n = std::min<int64_t>(AMax, m_data.size() - m_pos);
        std::copy_n(m_data.constData() + m_pos, n, ABuffer);
        m_pos += n;
        return n;
    }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

class MemorySession : public DeviceSession
{
public:
    explicit MemorySession(const MemoryDevice &ADevice) : m_device(ADevice) {}

    uint32_t Close() override { return m_device.closeFail; }

    uint32_t EnumChildren(const QString &AObjectId, std::unique_ptr<DeviceEnumerator> &AEnum) override
    {
        // -1 lets the enumerator hand out the whole list. Only a listing below an object can be
        // scripted to fail, not the device's own list of storages.
        int failAfter = -1;
        uint32_t hr = HR_E_FAIL;
        if (AObjectId != QLatin1String("DEVICE")) {
            const MemoryObject *o = find(AObjectId);
            if (!o)
                return HR_FILE_NOT_FOUND;
            // enumFail refuses the listing at once, while nextFailAfter lets it start and break
            // off later: 2 gives two ids and then nextFailHr.
            if (o->enumFail)
                return o->enumFail;
            failAfter = o->nextFailAfter;
            hr = o->nextFailHr;
        }
        QStringList ids;
        for (const MemoryObject &c : m_device.objects) {
            if (c.parentId == AObjectId)
                ids.append(c.id);
        }
        AEnum = std::make_unique<ListDeviceEnumerator>(ids, failAfter, hr);
        return HR_S_OK;
    }

    uint32_t ReadProperty(const QString &AObjectId, DeviceProperty AProperty, DeviceValue &AValue) override
    {
        if (AObjectId == QLatin1String("DEVICE")) {
            if (AProperty == DeviceProperty::ObjectName) {
                AValue = DeviceValue::Text(m_device.friendlyName);
                return HR_S_OK;
            }
            if (AProperty == DeviceProperty::ContentType) {
                AValue = DeviceValue::Number(DeviceValue::vtContentType, ctFunctionalObject);
                return HR_S_OK;
            }
            // Name and content type were answered above, so entries for them in deviceProperties
            // have no effect.
            auto it = m_device.deviceProperties.find(AProperty);
            if (it == m_device.deviceProperties.end())
                return HR_NOT_FOUND;
            AValue = *it;
            return HR_S_OK;
        }
        const MemoryObject *o = find(AObjectId);
        if (!o)
            return HR_FILE_NOT_FOUND;
        const bool storage = o->parentId == QLatin1String("DEVICE");
        const qsizetype dot = o->name.lastIndexOf(QLatin1Char('.'));
        // The format follows the text after the last dot, so "a.tar.gz" is judged by "gz"; folders
        // and names without a dot are unknown.
        const TObjectFormat format = o->folder || dot < 0 ? ofUnknown : FormatFromExtension(o->name.mid(dot + 1));
        switch (AProperty) {
        case DeviceProperty::ObjectName:
        case DeviceProperty::OriginalFileName:
            if (o->name.isEmpty())
                return HR_NOT_FOUND;
            AValue = DeviceValue::Text(o->name);
            return HR_S_OK;
        case DeviceProperty::ParentId: AValue = DeviceValue::Text(o->parentId); return HR_S_OK;
        case DeviceProperty::ContentType:
            AValue = DeviceValue::Number(DeviceValue::vtContentType,
                                         storage ? ctFunctionalObject : o->folder ? ctFolder : ContentTypeOfFormat(format));
            return HR_S_OK;
        case DeviceProperty::Format: AValue = DeviceValue::Number(DeviceValue::vtFormat, format); return HR_S_OK;
        case DeviceProperty::Size:
            if (o->folder)
                return HR_NOT_FOUND;
            // reportedSize may contradict the data: 500 with 10 bytes of data reports 500, though
            // the stream ends after 10. Zero counts as a set size.
            AValue = DeviceValue::Number(DeviceValue::vtUInt64,
                                         uint64_t(o->reportedSize >= 0 ? o->reportedSize : o->data.size()));
            return HR_S_OK;
        case DeviceProperty::DateModified:
            if (o->dateFail)
                return o->dateFail;
            if (!o->modified.isValid())
                return HR_NOT_FOUND;
            AValue = DeviceValue::Date(o->modified);
            return HR_S_OK;
        default: return HR_NOT_FOUND;
        }
    }

    uint32_t OpenStream(const QString &AObjectId, std::unique_ptr<DeviceReadStream> &AStream,
                        uint32_t &ABufferSize) override
    {
        const MemoryObject *o = find(AObjectId);
        if (!o)
            return HR_FILE_NOT_FOUND;
        // Tested before the folder check, so a folder with streamFail set returns that code and
        // not HR_ACCESS_DENIED.
        if (o->streamFail)
            return o->streamFail;
        if (o->folder)
            return HR_ACCESS_DENIED;
        ABufferSize = 4096;
        AStream = std::make_unique<MemoryStream>(o->data);
        return HR_S_OK;
    }

private:
    const MemoryObject *find(const QString &AId) const
    {
        for (const MemoryObject &o : m_device.objects) {
            if (o.id == AId)
                return &o;
        }
        return nullptr;
    }

    // A copy, so the session does not depend on the backend's list; the pointers from find point
    // into it and live as long as the session.
    MemoryDevice m_device;
};

} // namespace

const MemoryDevice *MemoryDeviceBackend::find(const QString &AId) const
{
    for (const MemoryDevice &d : m_devices) {
        if (d.id == AId)
            return &d;
    }
    return nullptr;
}

uint32_t MemoryDeviceBackend::DeviceIds(QStringList &AIds)
{
    AIds.clear();
    for (const MemoryDevice &d : std::as_const(m_devices))
        AIds.append(d.id);
    return HR_S_OK;
}

// A failure leaves AText as the caller passed it. nameFail affects the friendly name alone.
uint32_t MemoryDeviceBackend::GetDeviceText(const QString &ADeviceId, DeviceText AWhich, QString &AText)
{
    const MemoryDevice *d = find(ADeviceId);
    if (!d)
        return HR_DEVICE_NOT_CONNECTED;
    switch (AWhich) {
    case DeviceText::FriendlyName:
        if (d->nameFail)
            return d->nameFail;
        AText = d->friendlyName;
        break;
    case DeviceText::Manufacturer: AText = d->manufacturer; break;
    case DeviceText::Description: AText = d->description; break;
    }
    return HR_S_OK;
}

uint32_t MemoryDeviceBackend::OpenDevice(const QString &ADeviceId, std::unique_ptr<DeviceSession> &ASession)
{
    const MemoryDevice *d = find(ADeviceId);
    if (!d)
        return HR_DEVICE_NOT_CONNECTED;
    // A refused open is not counted: m_opened grows only when a session is handed out.
    if (d->openFail)
        return d->openFail;
    ++m_opened;
    ASession = std::make_unique<MemorySession>(*d);
    return HR_S_OK;
}

} // namespace platform
