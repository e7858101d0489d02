#pragma once
// A stand-in of libmtp behind the MtpApi seam: one phone on bus 3 as
// device 7 with one storage, a folder DCIM of 13 files. It is as strict as
// USB where that matters: a device that is open (its interface claimed)
// cannot be opened a second time until it is released.

#include "platform/MtpDevices.h"

#include <libmtp.h>

namespace platform::standin {

class MtpStandIn : public MtpApi
{
public:
    int detectRc = 0;
    bool attached = true;
    bool openFails = false;
    bool partial = true;
    QString friendly;
    QStringList errors;
    QByteArray content = QByteArray(1000, 'd');
    int pushFailAfterChunks = -1;
    QString product = QStringLiteral("Galaxy");
    int released = 0;
    bool held = false;  // opened and not yet released
    int refused = 0;    // opens refused because the device was held

    int DetectRawDevices(QList<MtpRawDevice> &ADevices) override
    {
        ADevices.clear();
        if (!attached)
            return LIBMTP_ERROR_NO_DEVICE_ATTACHED;
        MtpRawDevice d;
        d.busLocation = 3;
        d.devnum = 7;
        d.vendor = QStringLiteral("Samsung Electronics");
        d.product = product;
        ADevices.append(d);
        return detectRc;
    }
    MtpHandle OpenRawDeviceUncached(const MtpRawDevice &) override
    {
        if (openFails)
            return nullptr;
        // The claimed USB interface refuses a second claim.
        if (held) {
            ++refused;
            return nullptr;
        }
        held = true;
        return this;
    }
    void ReleaseDevice(MtpHandle) override
    {
        held = false;
        ++released;
    }
    QString FriendlyName(MtpHandle) override { return friendly; }
    QString ModelName(MtpHandle) override { return QStringLiteral("SM-G960F"); }
    QString Manufacturer(MtpHandle) override { return QStringLiteral("Samsung"); }
    QString SerialNumber(MtpHandle) override { return QStringLiteral("123"); }
    QString DeviceVersion(MtpHandle) override { return QStringLiteral("1.0"); }
    int BatteryLevel(MtpHandle, uint8_t &AMax, uint8_t &ACur) override { AMax = 4; ACur = 3; return 0; }
    int Storages(MtpHandle, QList<MtpStorageRecord> &AStorages) override
    {
        AStorages = {{0x10001, QStringLiteral("Internal storage"), QString()}};
        return 0;
    }
    bool FilesAndFolders(MtpHandle, uint32_t AStorage, uint32_t AParent, QList<MtpFileRecord> &AFiles) override
    {
        AFiles.clear();
        if (!errors.isEmpty())
            return false;
        if (AParent == LIBMTP_FILES_AND_FOLDERS_ROOT) {
            MtpFileRecord f;
            f.itemId = 5;
            f.parentId = 0;
            f.storageId = AStorage;
            f.filename = QStringLiteral("DCIM");
            f.folder = true;
            f.filetype = LIBMTP_FILETYPE_FOLDER;
            AFiles.append(f);
        } else if (AParent == 5) {
            for (uint32_t i = 0; i < 13; ++i) {
                MtpFileRecord f;
                f.itemId = 100 + i;
                f.parentId = 5;
                f.storageId = AStorage;
                f.filename = QStringLiteral("IMG_%1.JPG").arg(i);
                f.filesize = 1000;
                f.modificationDate = 1771137000; // 2026-02-15 06:30 UTC
                f.filetype = LIBMTP_FILETYPE_JPEG;
                AFiles.append(f);
            }
        }
        return true;
    }
    bool SupportsPartialObject(MtpHandle) override { return partial; }
    int GetPartialObject(MtpHandle, uint32_t, uint64_t AOffset, uint32_t AMax, QByteArray &AData) override
    {
        // Like devices that refuse to read at the end.
        if (!errors.isEmpty() || AOffset >= uint64_t(content.size()))
            return -1;
        AData = content.mid(qsizetype(AOffset), qsizetype(AMax));
        return 0;
    }
    int GetFileToHandler(MtpHandle, uint32_t, const std::function<bool(const char *, uint32_t)> &ASink) override
    {
        int chunks = 0;
        for (qsizetype at = 0; at < content.size(); at += 64) {
            if (pushFailAfterChunks >= 0 && chunks++ >= pushFailAfterChunks) {
                errors = {QStringLiteral("PTP Layer error 02ff: USB device disconnected")};
                return -1;
            }
            const QByteArray piece = content.mid(at, 64);
            if (!ASink(piece.constData(), uint32_t(piece.size())))
                return -1;
        }
        return 0;
    }
    QStringList TakeErrorStack(MtpHandle) override
    {
        const QStringList e = errors;
        errors.clear();
        return e;
    }
};

} // namespace platform::standin
