// The seam's real side: each method is one libmtp call and the conversion
// of its C records; nothing here decides anything.

#include "platform/MtpDevices.h"

#include <libmtp.h>

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Takes over a string that libmtp allocated: the text is copied into the QString and the C buffer
// is freed here, so the pointer must not be used again. Null, a property the device doesn't give,
// becomes a null QString.
QString takeText(char *AText)
{
    if (!AText)
        return QString();
    const QString text = QString::fromUtf8(AText);
    std::free(AText);
    return text;
}

// The handle is the libmtp device pointer itself, as OpenRawDeviceUncached returned it; the cast
// checks nothing.
auto *dev(MtpHandle AHandle) { return static_cast<LIBMTP_mtpdevice_t *>(AHandle); }

// Carries the sink through the untyped pointer of a C callback. It points to the caller's function
// object without copying it, so it is valid only while GetFileToHandler runs.
struct SinkContext
{
    const std::function<bool(const char *, uint32_t)> *sink;
};

// The handler libmtp calls for each chunk of a transfer. The sink takes a chunk whole or cancels,
// so the count put is the full length in both cases; a false from the sink ends the transfer, and
// GetFileToHandler then returns non-zero.
uint16_t putData(void *, void *APriv, uint32_t ALength, unsigned char *AData, uint32_t *APut)
{
    auto *ctx = static_cast<SinkContext *>(APriv);
    *APut = ALength;
    return (*ctx->sink)(reinterpret_cast<const char *>(AData), ALength) ? LIBMTP_HANDLER_RETURN_OK
                                                                         : LIBMTP_HANDLER_RETURN_CANCEL;
}

class LibMtpApi : public MtpApi
{
public:
    LibMtpApi()
    {
        // LIBMTP_Init has to come before other libmtp calls and run once per process, however many
        // of these objects are made.
        static std::once_flag once;
        std::call_once(once, [] { LIBMTP_Init(); });
    }

    int DetectRawDevices(QList<MtpRawDevice> &ADevices) override
    {
        // Emptied first, so that a failed search leaves no devices of an earlier one.
        ADevices.clear();
        LIBMTP_raw_device_t *raw = nullptr;
        int count = 0;
        const LIBMTP_error_number_t rc = LIBMTP_Detect_Raw_Devices(&raw, &count);
        if (rc != LIBMTP_ERROR_NONE) {
            std::free(raw);
            return int(rc);
        }
        for (int i = 0; i < count; ++i) {
            MtpRawDevice d;
            d.busLocation = raw[i].bus_location;
            d.devnum = raw[i].devnum;
            d.vendor = QString::fromUtf8(raw[i].device_entry.vendor ? raw[i].device_entry.vendor : "");
            d.product = QString::fromUtf8(raw[i].device_entry.product ? raw[i].device_entry.product : "");
            ADevices.append(d);
        }
        std::free(raw);
        return 0;
    }

    // Null when the search fails, when no entry matches, or when libmtp cannot open the device. A
    // handle that is returned has to be given back through ReleaseDevice.
    MtpHandle OpenRawDeviceUncached(const MtpRawDevice &ADevice) override
    {
        // libmtp wants the raw record again: find it by its place on the bus.
        LIBMTP_raw_device_t *raw = nullptr;
        int count = 0;
        if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE) {
            std::free(raw);
            return nullptr;
        }
        LIBMTP_mtpdevice_t *device = nullptr;
        for (int i = 0; i < count; ++i) {
            // Both numbers must match, since a devnum is unique only within its bus: bus 1, devnum
            // 5 and bus 2, devnum 5 are different devices.
            if (raw[i].bus_location == ADevice.busLocation && raw[i].devnum == ADevice.devnum) {
                device = LIBMTP_Open_Raw_Device_Uncached(&raw[i]);
                break;
            }
        }
        // The array may go only after the open, which reads an entry of it.
        std::free(raw);
        return device;
    }

    void ReleaseDevice(MtpHandle AHandle) override { LIBMTP_Release_Device(dev(AHandle)); }
    QString FriendlyName(MtpHandle AHandle) override { return takeText(LIBMTP_Get_Friendlyname(dev(AHandle))); }
    QString ModelName(MtpHandle AHandle) override { return takeText(LIBMTP_Get_Modelname(dev(AHandle))); }
    QString Manufacturer(MtpHandle AHandle) override { return takeText(LIBMTP_Get_Manufacturername(dev(AHandle))); }
    QString SerialNumber(MtpHandle AHandle) override { return takeText(LIBMTP_Get_Serialnumber(dev(AHandle))); }
    QString DeviceVersion(MtpHandle AHandle) override { return takeText(LIBMTP_Get_Deviceversion(dev(AHandle))); }

    int BatteryLevel(MtpHandle AHandle, uint8_t &AMax, uint8_t &ACurrent) override
    {
        return LIBMTP_Get_Batterylevel(dev(AHandle), &AMax, &ACurrent);
    }

    int Storages(MtpHandle AHandle, QList<MtpStorageRecord> &AStorages) override
    {
        AStorages.clear();
        // Makes libmtp read the storages into the device's own list. Every non-zero result is
        // reported as -1, with AStorages left empty.
        if (LIBMTP_Get_Storage(dev(AHandle), LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0)
            return -1;
        // The list belongs to the device, so it is walked and copied but not freed here.
        for (LIBMTP_devicestorage_t *s = dev(AHandle)->storage; s; s = s->next) {
            MtpStorageRecord r;
            r.id = s->id;
            r.description = QString::fromUtf8(s->StorageDescription ? s->StorageDescription : "");
            r.volumeId = QString::fromUtf8(s->VolumeIdentifier ? s->VolumeIdentifier : "");
            AStorages.append(r);
        }
        return 0;
    }

    bool FilesAndFolders(MtpHandle AHandle, uint32_t AStorage, uint32_t AParent, QList<MtpFileRecord> &AFiles) override
    {
        AFiles.clear();
        // An error left by an earlier call would make an empty folder look like a failure below.
        // After a real failure the new errors stay on the stack for TakeErrorStack.
        LIBMTP_Clear_Errorstack(dev(AHandle));
        LIBMTP_file_t *list = LIBMTP_Get_Files_And_Folders(dev(AHandle), AStorage, AParent);
        // An empty folder and a failure both give no list; the error stack
        // tells them apart.
        bool ok = list != nullptr || LIBMTP_Get_Errorstack(dev(AHandle)) == nullptr;
        while (list) {
            MtpFileRecord r;
            r.itemId = list->item_id;
            r.parentId = list->parent_id;
            r.storageId = list->storage_id;
            r.filename = QString::fromUtf8(list->filename ? list->filename : "");
            r.filesize = list->filesize;
            r.modificationDate = int64_t(list->modificationdate);
            r.filetype = int(list->filetype);
            r.folder = list->filetype == LIBMTP_FILETYPE_FOLDER;
            AFiles.append(r);
            // This list belongs to the caller, unlike the storages: each node is destroyed once
            // copied, so its successor has to be read first.
            LIBMTP_file_t *next = list->next;
            LIBMTP_destroy_file_t(list);
            list = next;
        }
        return ok;
    }

    bool SupportsPartialObject(MtpHandle AHandle) override
    {
        return LIBMTP_Check_Capability(dev(AHandle), LIBMTP_DEVICECAP_GetPartialObject) != 0;
    }

    int GetPartialObject(MtpHandle AHandle, uint32_t AId, uint64_t AOffset, uint32_t AMax, QByteArray &AData) override
    {
        unsigned char *data = nullptr;
        unsigned int size = 0;
        const int rc = LIBMTP_GetPartialObject(dev(AHandle), AId, AOffset, AMax, &data, &size);
        // The size libmtp reports counts here, not AMax, as a read near the end of the file may
        // give less. A failed call leaves AData as it was.
        if (rc == 0 && data)
            AData = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
        // libmtp allocates the buffer and leaves it to the caller; freeing null does nothing.
        std::free(data);
        return rc;
    }

    int GetFileToHandler(MtpHandle AHandle, uint32_t AId,
                         const std::function<bool(const char *, uint32_t)> &ASink) override
    {
        // A local is enough, because the transfer has ended by the time the call returns.
        SinkContext ctx{&ASink};
        return LIBMTP_Get_File_To_Handler(dev(AHandle), AId, &putData, &ctx, nullptr, nullptr);
    }

    QStringList TakeErrorStack(MtpHandle AHandle) override
    {
        QStringList texts;
        // The texts are copied before the clear, which frees the entries. Clearing keeps them from
        // being reported again with a later failure.
        for (LIBMTP_error_t *e = LIBMTP_Get_Errorstack(dev(AHandle)); e; e = e->next)
            texts.append(QString::fromUtf8(e->error_text ? e->error_text : ""));
        LIBMTP_Clear_Errorstack(dev(AHandle));
        return texts;
    }
};

} // namespace

std::shared_ptr<MtpApi> SystemMtpApi()
{
    // Built on the first call, which also initialises libmtp, and shared by all callers; C++ makes
    // this safe when several threads call at once.
    static std::shared_ptr<MtpApi> api = std::make_shared<LibMtpApi>();
    return api;
}

} // namespace platform
