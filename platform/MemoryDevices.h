#pragma once
// A scripted device list in memory, for tests: devices and their object
// trees are built in code, each object with the failures a test wants.

#include "platform/DeviceBackend.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace platform {

struct MemoryObject
{
    QString id;
    QString parentId;
    QString name;          // empty: no name properties
    bool folder = false;   // a folder (or storage) rather than a file
    QByteArray data;
    qint64 reportedSize = -1; // -1: the data's size
    QDateTime modified;       // local time; invalid: missing
    uint32_t enumFail = 0;
    int nextFailAfter = -1;   // ids handed out before Next fails
    uint32_t nextFailHr = HR_E_FAIL;
    uint32_t streamFail = 0;
    uint32_t dateFail = 0;
};

struct MemoryDevice
{
    QString id;
    QString friendlyName;
    uint32_t nameFail = 0;
    uint32_t openFail = 0;
    uint32_t closeFail = 0;
    QString manufacturer;
    QString description;
    QMap<DeviceProperty, DeviceValue> deviceProperties;
    QList<MemoryObject> objects; // storages have parentId "DEVICE"; list order = child order
};

class MemoryDeviceBackend : public DeviceBackend
{
public:
    explicit MemoryDeviceBackend(QList<MemoryDevice> ADevices) : m_devices(std::move(ADevices)) {}

    uint32_t DeviceIds(QStringList &AIds) override;
    uint32_t GetDeviceText(const QString &ADeviceId, DeviceText AWhich, QString &AText) override;
    uint32_t OpenDevice(const QString &ADeviceId, std::unique_ptr<DeviceSession> &ASession) override;

    // Sessions opened and closed so far (tests of the device's life).
    int Opened() const { return m_opened; }

private:
    const MemoryDevice *find(const QString &AId) const;
    QList<MemoryDevice> m_devices;
    int m_opened = 0;
};

} // namespace platform
