#pragma once
// Portable devices. Linux has no device layer of the Windows kind, so the
// suite reads devices through one narrow interface with three backends
// (folder-backed devices below the platform root, devices the desktop has
// mounted, MTP devices through libmtp) that together form one device list.
//
// Every status is an HRESULT as the Windows device layer gives it: 0 (S_OK)
// and 1 (S_FALSE) succeed, a value with the top bit set failed.
//
// Which backends take part decides platform.ini in the platform root,
// section [Devices], key Sources: a comma list of "folder", "mounts" and
// "mtp" (all three when the key is missing). Tests set Sources=folder, so no
// test reaches a real USB device.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace platform {

// ---- Status codes ------------------------------------------------------------------

constexpr uint32_t HR_S_OK = 0;
constexpr uint32_t HR_S_FALSE = 1;
constexpr uint32_t HR_E_FAIL = 0x80004005u;               // unspecified error
constexpr uint32_t HR_FILE_NOT_FOUND = 0x80070002u;       // the object is not there
constexpr uint32_t HR_ACCESS_DENIED = 0x80070005u;
constexpr uint32_t HR_NOT_READY = 0x80070015u;            // held by another program, locked
constexpr uint32_t HR_GEN_FAILURE = 0x8007001Fu;          // the device does not work
constexpr uint32_t HR_DEVICE_NOT_CONNECTED = 0x8007048Fu; // unplugged
constexpr uint32_t HR_BUSY = 0x800700AAu;
constexpr uint32_t HR_NOT_FOUND = 0x80070490u;            // element not found: a property is missing

inline bool HrFailed(uint32_t hr) { return int32_t(hr) < 0; }

// ---- Content types and object formats ------------------------------------------------
// In the order of the Windows device layer's tables; the device layer here
// names them by these numbers instead of GUIDs.

enum TContentType : int {
    ctUnknown, ctFunctionalObject, ctFolder, ctImage, ctDocument, ctContact, ctContactGroup, ctAudio, ctVideo,
    ctTelevision, ctPlayList, ctMixedContentAlbum, ctAudioAlbum, ctImageAlbum, ctVideoAlbum, ctMemo, ctEmail,
    ctAppointment, ctTask, ctProgram, ctGenericFile, ctCalendar, ctGenericMessage, ctNetworkAssociation,
    ctTypeCertificate, ctWirelessProfile, ctMediaCast, ctSection, ctUnspecified
};

enum TObjectFormat : int {
    ofUnknown, ofScript, ofExecutable, ofText, ofHtml, ofDigPrintOrder, ofAudioInterchange, ofWave, ofMp3, ofAvi,
    ofMpeg, ofAdvStream, ofExif, ofTiffEp, ofFlashPix, ofBmp, ofCamImg, ofGif, ofJpgInterchange, ofPtCloudData,
    ofPict, ofPng, ofTiff, ofTiffIt, ofJp2, ofJpX, ofWinImg, ofWma, ofWmv, ofWplPlaylist, ofM3uPlaylist,
    ofMplPlaylist, ofAsxPlaylist, ofPlsPlaylist, ofAbstractContactGroup, ofAbstractMediaCast, ofVCalendar,
    ofICalendar, ofAbstractContact, ofVCard2, ofVCard3, ofIcon, ofXml, ofAdvAudioCoding, ofAudible, ofFlac, ofOgg,
    ofMp4, ofM4a, ofMp2, ofMSWord, ofCompiledHtml, ofMSExel, ofMSPowerpoint, ofNetworkAssoc, ofX509Ceritficate,
    ofMSWfc, of3Gp, of3Gpa, ofPropsOnly
};
constexpr int ContentTypeCount = int(ctUnspecified) + 1;
constexpr int ObjectFormatCount = int(ofPropsOnly) + 1;

// The default extension of a format (without dot), empty for none.
QString ObjectFormatExtension(TObjectFormat AFormat);
// The format and content type a file name's extension suggests (for
// devices that report none of their own): ofUnknown / ctGenericFile when
// the extension is not known.
TObjectFormat FormatFromExtension(const QString &AExtension);
TContentType ContentTypeOfFormat(TObjectFormat AFormat);

// ---- Properties -----------------------------------------------------------------------

enum class DeviceProperty {
    ObjectName, OriginalFileName, ParentId, ContentType, Format, Size, DateCreated, DateModified,
    // device object only
    Firmware, Model, Protocol, SerialNumber, PowerSource, PowerLevel, DeviceType,
};

// One property value and its type. A successful read of a value of another
// type than the caller expects counts as missing for the caller.
struct DeviceValue
{
    enum Type { vtEmpty, vtText, vtContentType, vtFormat, vtUInt64, vtUInt32, vtDate };
    Type type = vtEmpty;
    QString text;
    uint64_t number = 0;
    QDateTime date; // the device's local date and time (no zone)

    static DeviceValue Text(const QString &t) { DeviceValue v; v.type = vtText; v.text = t; return v; }
    static DeviceValue Number(Type ty, uint64_t n) { DeviceValue v; v.type = ty; v.number = n; return v; }
    static DeviceValue Date(const QDateTime &d) { DeviceValue v; v.type = vtDate; v.date = d; return v; }
};

// The three texts the device list knows of every device.
enum class DeviceText { FriendlyName, Manufacturer, Description };

// What the device list knows of a device, read in one go while listing,
// before any session opens it: a device that a session holds (an MTP
// device's claimed USB interface) cannot be asked again. Each text comes
// with the status of its read; a failed one stays empty.
struct DeviceDescription
{
    QString FriendlyName;
    QString Manufacturer;
    QString Model;
    QString Description;
    uint32_t NameStatus = 0;
    uint32_t ManufacturerStatus = 0;
    uint32_t DescriptionStatus = 0;

    // One of the texts with the status of its read.
    uint32_t Text(DeviceText AWhich, QString &AText) const;
};

// ---- The interface ------------------------------------------------------------------------

// Hands out the ids of one object's children in batches.
class DeviceEnumerator
{
public:
    virtual ~DeviceEnumerator();
    // Appends up to AMax ids to AIds: S_OK when AMax were given (more may
    // follow), S_FALSE when fewer (the end), a failure code otherwise.
    virtual uint32_t Next(int AMax, QStringList &AIds) = 0;
};

// Hands out a fixed list of ids; with AFailAfter >= 0 the batch that would
// go past that many ids fails with AFailHr instead (scripted devices).
class ListDeviceEnumerator : public DeviceEnumerator
{
public:
    // A fail code that would mean success fails as HR_E_FAIL.
    explicit ListDeviceEnumerator(QStringList AIds, qint64 AFailAfter = -1, uint32_t AFailHr = HR_E_FAIL)
        : m_ids(std::move(AIds)), m_failAfter(AFailAfter), m_failHr(HrFailed(AFailHr) ? AFailHr : HR_E_FAIL)
    {
    }
    uint32_t Next(int AMax, QStringList &AIds) override;

private:
    QStringList m_ids;
    qsizetype m_pos = 0;
    qint64 m_failAfter;
    uint32_t m_failHr;
};

// The data of one file object, read from its start.
class DeviceReadStream
{
public:
    virtual ~DeviceReadStream();
    // Reads up to AMax bytes: the count (0 at the end, and fewer than AMax
    // are allowed before the end), or -1 with AHr set.
    virtual int64_t Read(char *ABuffer, int64_t AMax, uint32_t &AHr) = 0;
};

// One opened device. Object "DEVICE" is the device itself; its children are
// the storages.
class DeviceSession
{
public:
    virtual ~DeviceSession();
    virtual uint32_t Close() = 0;
    virtual uint32_t EnumChildren(const QString &AObjectId, std::unique_ptr<DeviceEnumerator> &AEnum) = 0;
    // S_OK with the value, HR_NOT_FOUND when the object lacks the property,
    // another failure when it could not be read.
    virtual uint32_t ReadProperty(const QString &AObjectId, DeviceProperty AProperty, DeviceValue &AValue) = 0;
    // The object's data stream and the buffer size the device transfers best.
    virtual uint32_t OpenStream(const QString &AObjectId, std::unique_ptr<DeviceReadStream> &AStream,
                                uint32_t &ABufferSize) = 0;
    // True when several threads may each open and read streams of this
    // session at once (OpenStream and DeviceReadStream::Read) while another
    // thread enumerates or reads properties. False by default: a device
    // talked to through one connection (libmtp, which is not thread-safe,
    // and a USB device answers one request at a time anyway) must be used
    // from one thread. Close and the destruction of the session still come
    // after every stream is gone.
    virtual bool ConcurrentStreams() const { return false; }
    // 0 while the device still answers for the texts the device list read
    // (name, maker, description), else why it does not: a device that is
    // gone has no texts either.
    virtual uint32_t TextStatus() const { return HR_S_OK; }
};

// A source of devices.
class DeviceBackend
{
public:
    virtual ~DeviceBackend();
    // The ids of the connected devices (empty when none is attached).
    virtual uint32_t DeviceIds(QStringList &AIds) = 0;
    virtual uint32_t GetDeviceText(const QString &ADeviceId, DeviceText AWhich, QString &AText) = 0;
    // The texts of a device at once; by default one GetDeviceText each (the
    // model stays empty). Call it only while no session holds the device.
    virtual void GetDeviceDescription(const QString &ADeviceId, DeviceDescription &ADescription);
    virtual uint32_t OpenDevice(const QString &ADeviceId, std::unique_ptr<DeviceSession> &ASession) = 0;
};

// ---- The device list in use ------------------------------------------------------------------

// The backends that platform.ini [Devices] Sources names, in the order
// folder, mounts, mtp; ids are prefixed with the source's name and ":".
std::shared_ptr<DeviceBackend> deviceBackend();
// Replaces the device list (nullptr: back to the configured one).
void setDeviceBackend(std::shared_ptr<DeviceBackend> ABackend);

// The source names platform.ini [Devices] Sources lists (lower case, known
// names only); all three when the key is missing or empty.
QStringList configuredDeviceSources();

// Replaces the device list for the lifetime of the object (tests).
class ScopedDeviceBackend
{
public:
    explicit ScopedDeviceBackend(std::shared_ptr<DeviceBackend> ABackend);
    ~ScopedDeviceBackend();
    ScopedDeviceBackend(const ScopedDeviceBackend &) = delete;
    ScopedDeviceBackend &operator=(const ScopedDeviceBackend &) = delete;

private:
    std::shared_ptr<DeviceBackend> m_previous;
};

// Several backends as one list: each id gets its backend's prefix.
class CombinedDeviceBackend : public DeviceBackend
{
public:
    void Add(const QString &APrefix, std::shared_ptr<DeviceBackend> ABackend);
    uint32_t DeviceIds(QStringList &AIds) override;
    uint32_t GetDeviceText(const QString &ADeviceId, DeviceText AWhich, QString &AText) override;
    void GetDeviceDescription(const QString &ADeviceId, DeviceDescription &ADescription) override;
    uint32_t OpenDevice(const QString &ADeviceId, std::unique_ptr<DeviceSession> &ASession) override;

private:
    DeviceBackend *route(const QString &AId, QString &ALocalId) const;
    QList<QPair<QString, std::shared_ptr<DeviceBackend>>> m_backends;
};

} // namespace platform
