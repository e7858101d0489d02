#pragma once
// MTP devices through libmtp. Every libmtp call sits behind the thin seam
// MtpApi (the real one in MtpLibrary.cpp), so that the mapping onto the
// device interface (records, batches, error stack to HRESULT, the pull
// stream over a push transfer) is tested with a fake.
//
// Raw devices are opened uncached; the storages come from the storage list,
// the children of an object from the files-and-folders list of its storage
// and parent, handed out in the batches the caller asks for. A device
// without a friendly name is named by its model. Creation date, power
// source and device type are reported missing. Data is read as a pull
// stream: partial-object reads where the device supports them, else a
// bounded queue that a whole-file transfer into a handler feeds.

#include "platform/DeviceBackend.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

struct MtpRawDevice
{
    uint32_t busLocation = 0;
    uint8_t devnum = 0;
    QString vendor;
    QString product;
};

struct MtpStorageRecord
{
    uint32_t id = 0;
    QString description;
    QString volumeId;
};

struct MtpFileRecord
{
    uint32_t itemId = 0;
    uint32_t parentId = 0;
    uint32_t storageId = 0;
    QString filename;
    uint64_t filesize = 0;
    int64_t modificationDate = 0; // seconds since 1970, UTC
    int filetype = 0;             // libmtp's file type number
    bool folder = false;
};

// The handle of an opened MTP device (owned by the seam).
using MtpHandle = void *;

// The libmtp calls Pocketry uses.
class MtpApi
{
public:
    virtual ~MtpApi();
    // 0 and the raw devices; 0 and an empty list when none is attached;
    // another libmtp error number on failure.
    virtual int DetectRawDevices(QList<MtpRawDevice> &ADevices) = 0;
    // Null when the device cannot be opened (another program holds it).
    virtual MtpHandle OpenRawDeviceUncached(const MtpRawDevice &ADevice) = 0;
    virtual void ReleaseDevice(MtpHandle AHandle) = 0;
    virtual QString FriendlyName(MtpHandle AHandle) = 0;
    virtual QString ModelName(MtpHandle AHandle) = 0;
    virtual QString Manufacturer(MtpHandle AHandle) = 0;
    virtual QString SerialNumber(MtpHandle AHandle) = 0;
    virtual QString DeviceVersion(MtpHandle AHandle) = 0;
    // 0 and the level, non-zero when unknown.
    virtual int BatteryLevel(MtpHandle AHandle, uint8_t &AMax, uint8_t &ACurrent) = 0;
    // 0 and the storages, else -1.
    virtual int Storages(MtpHandle AHandle, QList<MtpStorageRecord> &AStorages) = 0;
    // The files and folders below AParent (0xFFFFFFFF: the storage's root);
    // false when the list could not be read (an empty folder is true).
    virtual bool FilesAndFolders(MtpHandle AHandle, uint32_t AStorage, uint32_t AParent,
                                 QList<MtpFileRecord> &AFiles) = 0;
    virtual bool SupportsPartialObject(MtpHandle AHandle) = 0;
    // 0 and up to AMax bytes from AOffset; non-zero on failure.
    virtual int GetPartialObject(MtpHandle AHandle, uint32_t AId, uint64_t AOffset, uint32_t AMax,
                                 QByteArray &AData) = 0;
    // Transfers the whole file into ASink, which returns false to cancel;
    // 0 on success.
    virtual int GetFileToHandler(MtpHandle AHandle, uint32_t AId,
                                 const std::function<bool(const char *, uint32_t)> &ASink) = 0;
    // The texts of the error stack, which is cleared.
    virtual QStringList TakeErrorStack(MtpHandle AHandle) = 0;
};

// The real libmtp (initialised once).
std::shared_ptr<MtpApi> SystemMtpApi();

// The HRESULT of a failed libmtp call from the texts of its error stack.
uint32_t MtpErrorToHResult(const QStringList &AErrorStack, uint32_t ADefault = HR_GEN_FAILURE);

// The format of a libmtp file type number.
TObjectFormat MtpFiletypeToFormat(int AFiletype);

// A pull stream over a push transfer: APush runs in a worker thread and
// hands its chunks to the sink, which blocks while ALimit chunks wait; Read
// takes them in order. Freeing the stream early cancels the transfer.
std::unique_ptr<DeviceReadStream> MakePushPullStream(
    std::function<int(const std::function<bool(const char *, uint32_t)> &)> APush,
    std::function<uint32_t(int)> AFailure, int ALimit = 8);

class MtpDeviceBackend : public DeviceBackend
{
public:
    explicit MtpDeviceBackend(std::shared_ptr<MtpApi> AApi);

    uint32_t DeviceIds(QStringList &AIds) override;
    uint32_t GetDeviceText(const QString &ADeviceId, DeviceText AWhich, QString &AText) override;
    // Opens the device once for all its texts; a device that cannot be
    // opened (another program, or a session, holds it) has the names USB
    // gives it.
    void GetDeviceDescription(const QString &ADeviceId, DeviceDescription &ADescription) override;
    uint32_t OpenDevice(const QString &ADeviceId, std::unique_ptr<DeviceSession> &ASession) override;

    // "bus-devnum" of a raw device.
    static QString DeviceId(const MtpRawDevice &ADevice);

private:
    bool findRaw(const QString &AId, MtpRawDevice &ADevice);
    std::shared_ptr<MtpApi> m_api;
};

} // namespace platform
