#pragma once
// Portable-device access for Pocketry: the list of connected devices with
// their names, one opened device, its whole object tree in memory (device
// object, storages, folders, files), the objects' properties with caching
// and fallbacks, device paths ("Internal storage\DCIM\a.jpg") to objects and
// back, and the read stream of a file object for the copy threads. It knows
// nothing of backups. The tree is built and changed in the user-interface
// thread; the devices themselves come from the device layer of platform/.
// Where the session's ConcurrentStreams() allows it, other threads may open
// and read file objects' streams (GetFileStream, GetFileData) at the same
// time: an object's names and type are read from the device once and only
// read after that, so the thread that built the tree asks for them
// (DisplayName, ObjectType) before it hands the object on.

#include "filetools/ExtFileUtils.h"
#include "platform/DeviceBackend.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

using platform::TContentType;
using platform::TObjectFormat;

// A failed device call: the HRESULT and "Error calling: <context> : <text>".
class EPortableDeviceError : public platform::Exception
{
public:
    EPortableDeviceError(uint32_t ACode, const QString &AMessage) : platform::Exception(AMessage), FCode(ACode) {}
    uint32_t ErrorCode() const noexcept { return FCode; }

private:
    uint32_t FCode;
};

// Nothing for a status that succeeded; raises EPortableDeviceError
// otherwise.
void CheckHResult(uint32_t AResult, const QString &AContext);

// The part before the first "\" (removed with the "\" from APath); without
// "\" the whole path (APath emptied). An empty path, one beginning with "\"
// or one containing ":" gives an empty result and stays unchanged.
QString SplitFirstPathPart(QString &APath);

enum TObjectType { otUnknown, otDevice, otRoot, otFolder, otFile };
enum TObjectProperty { opCreationTime, opLastWriteTime, opSize };

int ContentTypeIndex(TContentType AType);
int ObjectFormatIndex(TObjectFormat AFormat);
// The 16 content types that count as files.
bool IsFileContentType(TContentType AType);

// Device texts: power source 0 "Battery", 1 "External"; types 0..6.
QString PowerSourceText(uint32_t AValue);
QString DeviceTypeText(uint32_t AValue);

// A device file as the copy threads read it: a QIODevice whose size is the
// size the device reported, reading until the request is filled or the
// device gives no more (devices deliver short reads in the middle of a
// file); a failed read is -1 with the device's HRESULT as its error code.
class TDeviceStream;

class TPortableDeviceContent;
class TPortableDeviceManager;

class TPortableDeviceObject
{
public:
    TPortableDeviceObject(TPortableDeviceContent *AContent, const QString &AObjectId, int AParentIndex, int ALevel);

    int ChildCount() const;
    TPortableDeviceObject *GetChild(int AIndex) const;
    void AddChild(int AObjectIndex) { FChildObjects.push_back(AObjectIndex); }
    TPortableDeviceObject *GetChildByName(const QString &AName) const;
    TPortableDeviceObject *GetChildByOriginalName(const QString &AName) const;

    QString ObjectName() const;
    QString OriginalName() const;
    QString ParentID() const;
    TContentType ContentType() const;
    TObjectFormat ObjectFormat() const;
    QString ObjectExtension() const;
    TObjectType ObjectType() const;
    QString DisplayName() const;
    QString Path() const;
    uint64_t Size() const;
    // The device's local time of the last change. Up to three reads, 100 ms
    // apart after a failed one; when all fail the present time, and AKnown
    // (when given) says false.
    QDateTime LastWriteTime(bool *AKnown = nullptr) const;
    QDateTime CreationTime() const;
    const QString &ObjectID() const { return FObjectID; }
    int Index() const { return FIndex; }
    int ParentIndex() const { return FParentIndex; }
    int Level() const { return FLevel; }

    uint32_t GetProperty(platform::DeviceProperty AKey, platform::DeviceValue &AValue) const;
    // The device layer here is read only.
    bool CanWriteProperty(TObjectProperty) const { return false; }
    QString AddNameExtension(const QString &AFileName) const;

    // Fills AData (name, size, time stamps, attributes; with AOpenStream the
    // open stream and the device's buffer size): the status. ALastWrite,
    // when given, is the LastWriteTime the caller has just read, which is
    // then not asked for again.
    uint32_t GetFileData(TFileData &AData, bool AOpenStream, const QDateTime *ALastWrite = nullptr) const;
    uint32_t GetFileStream(TFileStreamData &AData) const;
    // Opens the stream of AData, which GetFileData filled without one: no
    // property is read again.
    uint32_t OpenFileStream(TFileData &AData) const;
    uint32_t CopyToFile(const QString &AFileName) const;

private:
    friend class TPortableDeviceContent;
    enum : uint8_t { ReadName = 1, ReadOriginalName = 2, ReadParent = 4 };
    // AValue, read from the device the first time (AFlag in FRead then).
    QString textProperty(platform::DeviceProperty AKey, QString &AValue, uint8_t AFlag) const;
    // GetFileStream with the size already read.
    uint32_t openStream(TFileStreamData &AData, qint64 ASize) const;

    QString FObjectID;
    mutable QString FParentID;
    mutable QString FObjectName;
    mutable QString FOriginalName;
    mutable uint8_t FRead = 0; // which of the texts above were read
    mutable int FContentType = -1; // not read yet
    mutable int FObjectFormat = -1;
    TPortableDeviceContent *FContent;
    std::vector<int> FChildObjects;
    mutable int FChildCount = -1;
    int FIndex = -1;
    int FParentIndex;
    int FLevel;
};

using TFindObjects = std::function<void(int AIndex, const QString &AObjectId)>;

// Object ids whose children could not be read, with the status.
class TErrorList
{
public:
    void AddError(const QString &AObjectId, uint32_t AErrorCode) { FItems.append({AObjectId, AErrorCode}); }
    int Count() const { return int(FItems.size()); }
    QString ObjectId(int AIndex) const { return FItems.at(AIndex).first; }
    uint32_t GetErrorCode(int AIndex) const { return FItems.at(AIndex).second; }
    void Clear() { FItems.clear(); }

private:
    QList<QPair<QString, uint32_t>> FItems;
};

class TPortableDevice;

class TPortableDeviceContent
{
public:
    explicit TPortableDeviceContent(TPortableDevice *ADevice);
    ~TPortableDeviceContent();

    // Reads the whole tree; true when every call succeeded.
    bool Refresh(const TFindObjects &ACallback = {});
    int ObjectCount() const { return int(FObjectList.size()); }
    TPortableDeviceObject *GetObject(int AIndex) const;
    TPortableDeviceObject *GetObjectByID(const QString &AObjectId) const;
    TPortableDeviceObject *FindNextObject(TObjectType AType, int &AIndex) const;
    int RootCount() const;
    int FolderCount() const;
    TPortableDeviceObject *DeviceObject() const;
    TPortableDeviceObject *GetRootObject(int AIndex) const;
    TPortableDeviceObject *GetObjectByPath(const QString &APath) const;
    int GetObjectIndexByPath(const QString &APath) const;
    const TErrorList &ErrorObjects() const { return FErrorObjects; }
    TPortableDevice *Device() const { return FDevice; }

    // Batch size of the enumeration.
    static constexpr int BatchSize = 10;

private:
    bool EnumerateObjects(const QString &AObjectId, TPortableDeviceObject *AParent);

    TPortableDevice *FDevice;
    std::vector<std::unique_ptr<TPortableDeviceObject>> FObjectList;
    QHash<QString, int> FIndexOfId; // id in lower case -> first index
    TFindObjects FFindCallback;
    TErrorList FErrorObjects;
};

struct TDeviceData
{
    QString Id;
    QString FriendlyName;
    // The texts as the device list read them, before the device was opened.
    platform::DeviceDescription Texts;
};

class TPortableDevice
{
public:
    // Opens the device; raises EPortableDeviceError when it cannot.
    TPortableDevice(TPortableDeviceManager *AManager, const QString &ADeviceId);
    // The same with the texts the device list read of it.
    TPortableDevice(TPortableDeviceManager *AManager, const TDeviceData &AData);
    // Releases the device without raising; a failed close is kept in the
    // manager's LastCloseError.
    ~TPortableDevice();
    TPortableDevice(const TPortableDevice &) = delete;
    TPortableDevice &operator=(const TPortableDevice &) = delete;

    // Closes the device: the status (0 when already closed).
    uint32_t Close();

    TPortableDeviceContent *Content() const { return FContent.get(); }
    const QString &DeviceID() const { return FDeviceID; }
    platform::DeviceSession *Session() const { return FSession.get(); }

    // The texts the device list read before the device was opened (a
    // device that is open may refuse to be asked again); raise when that
    // read failed.
    QString DeviceName() const;
    QString Manufacturer() const;
    QString Description() const;
    // Empty / 0 when the device does not tell; the model falls back to the
    // one the device list read.
    QString Firmware() const;
    QString Model() const;
    QString Protocol() const;
    QString SerialNumber() const;
    uint32_t PowerSource() const;
    uint32_t PowerLevel() const;
    uint32_t DeviceType() const;
    QString PowerSourceAsString() const { return PowerSourceText(PowerSource()); }
    QString DeviceTypeAsString() const { return DeviceTypeText(DeviceType()); }

private:
    uint32_t deviceNumber(platform::DeviceProperty AKey) const;
    // The status of a text read with the device list, unless the device
    // can no longer give its texts.
    uint32_t textStatus(uint32_t AStored) const;

    TPortableDeviceManager *FDeviceManager;
    QString FDeviceID;
    platform::DeviceDescription FTexts;
    std::unique_ptr<platform::DeviceSession> FSession;
    std::unique_ptr<TPortableDeviceContent> FContent;
    std::unique_ptr<TPortableDeviceObject> FDeviceObject;
};

class TPortableDeviceManager
{
public:
    // Lists the devices (Refresh); raises when the device list fails.
    TPortableDeviceManager();
    ~TPortableDeviceManager();

    // Frees the current device, then lists the devices with their texts.
    void Refresh();
    uint32_t DeviceCount() const { return FDeviceCount; }
    const QList<TDeviceData> &DeviceList() const { return FDeviceList; }
    TPortableDevice *SelectedDevice() const { return FCurrentDevice.get(); }

    // Each frees the current device first; nullptr when nothing matches.
    // Opening raises EPortableDeviceError.
    TPortableDevice *GetDevice(int AIndex);
    TPortableDevice *GetDeviceByName(const QString &AName);
    TPortableDevice *GetDeviceByID(const QString &AId);
    // Closes and frees the current device; the close status.
    uint32_t FreeDevice();
    // The status of the last failed close (0 when none), cleared when read.
    uint32_t TakeCloseError();

    platform::DeviceBackend *Backend() const { return FBackend.get(); }

private:
    friend class TPortableDevice;
    std::shared_ptr<platform::DeviceBackend> FBackend;
    uint32_t FDeviceCount = 0;
    QList<TDeviceData> FDeviceList;
    std::unique_ptr<TPortableDevice> FCurrentDevice;
    uint32_t FCloseError = 0;
};
