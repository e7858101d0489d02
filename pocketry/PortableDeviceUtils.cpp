/*
 * Reads portable devices through a backend. The manager lists them and keeps at most one current
 * device, the device owns the session and the content, and objects ask that session for properties
 * when they are needed. A content refresh walks the device depth first into one flat list, where
 * parents and children refer to each other by index, so indices and object pointers last until the
 * next refresh or close. Failures travel as result codes, and CheckHResult turns them into
 * exceptions where a caller cannot go on.
 */
#include "pocketry/PortableDeviceUtils.h"

#include "filetools/FileUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"

#include <QFile>
#include <QThread>

using namespace platform;

namespace {

// The id of the device itself: enumeration starts here, device-wide properties are read from it,
// and Path stops when it reaches it.
const QString kDevice = QStringLiteral("DEVICE");

// The key of an id in the content's index: ids compare without regard to
// case. Nearly every id is ASCII, lowered here without the Unicode tables
// (and not copied at all when it has no capital).
QString idKey(const QString &AId)
{
    bool upper = false;
    for (const QChar c : AId) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return AId.toLower();
        upper = upper || (u >= u'A' && u <= u'Z');
    }
    if (!upper)
        return AId;
    // The buffer may start uninitialized because the loop below writes each of its positions.
    QString key(AId.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (const QChar c : AId) {
        const char16_t u = c.unicode();
        *out++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    }
    return key;
}

} // namespace

// ---- The device stream ----

class TDeviceStream : public TSysErrorDevice
{
public:
    // Opened at once, so the stream can be read as soon as it exists. Unbuffered keeps QIODevice
    // from reading ahead on the device.
    TDeviceStream(std::unique_ptr<DeviceReadStream> AStream, qint64 ASize) : FStream(std::move(AStream)), FSize(ASize)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return FSize; }
    // QIODevice reports position 0 for sequential devices, and readData needs the real position to
    // tell a failure before the announced size from one after it.
    bool isSequential() const override { return false; }
    // The device stream is read forwards, so a seek succeeds just for the position already
    // reached.
    bool seek(qint64 APos) override { return APos == pos() && QIODevice::seek(APos); }
    // The announced size is not taken as the end of the data: a reader learns of the end from a
    // read that returns 0.
    bool atEnd() const override { return false; }

protected:
    qint64 readData(char *AData, qint64 AMax) override
    {
        // Devices hand out fewer bytes than asked for in the middle of a
        // file: only a read that gives nothing is the end.
        qint64 total = 0;
        while (total < AMax) {
            uint32_t hr = HR_S_OK;
            const int64_t got = FStream->Read(AData + total, AMax - total, hr);
            // pos() stands still until readData returns, hence the added total. With a size of 100
            // and 64 bytes already read, a failure after 20 more is at 84 and returns -1; after 36
            // more it is at 100 and those 36 are returned.
            if (got < 0) {
                // A failed read that names no failure is still one.
                SetLastError(HrFailed(hr) ? hr : HR_E_FAIL);
                // Before the file's last byte the failure is the read's
                // result, also after part of a buffer: handed on as a short
                // count it would read as a file that ended early, and a
                // compressing copy would blame a changed size instead of
                // the device. Once every byte the device announced has come,
                // a read that fails looking for more only ends the data, as
                // it does for a plain copy that never asks past the size.
                if (FSize < 0 || pos() + total < FSize)
                    return -1;
                return total;
            }
            if (got == 0)
                break;
            total += got;
        }
        // Clears the code of an earlier failure, so that a later query does not report it for a
        // read that went well.
        SetLastError(0);
        return total;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<DeviceReadStream> FStream;
    qint64 FSize;
};

// ---- Module routines ----

void CheckHResult(uint32_t AResult, const QString &AContext)
{
    // Success codes other than HR_S_OK pass too; callers that care about the difference compare
    // the code themselves.
    if (!HrFailed(AResult))
        return;
    // A code without a system text reads "<Unknown error code>" in place
    // of text and number.
    const QString text = HasSystemErrorText(AResult) ? SystemErrorMessage(AResult) : _("<Unknown error code>");
    throw EPortableDeviceError(AResult, _("Error calling: ") + AContext + QStringLiteral(" : ") + text);
}

// Takes the first part off APath in place: "a\b\c" returns "a" and leaves "b\c", and "a\" returns
// "a" and leaves nothing. A leading backslash or a colon anywhere gives an empty result and leaves
// APath as it was, so a caller that loops has to stop on an empty part.
QString SplitFirstPathPart(QString &APath)
{
    if (APath.isEmpty() || APath.startsWith(QLatin1Char('\\')) || APath.contains(QLatin1Char(':')))
        return QString();
    const qsizetype cut = APath.indexOf(QLatin1Char('\\'));
    QString part;
    if (cut < 0) {
        part = APath;
        APath.clear();
    } else {
        part = APath.left(cut);
        APath.remove(0, cut + 1);
    }
    return part;
}

// The number may come straight from a device, so one outside the known range becomes 0 before it
// is used as an index.
int ContentTypeIndex(TContentType AType)
{
    return AType >= 0 && AType < ContentTypeCount ? int(AType) : 0;
}

int ObjectFormatIndex(TObjectFormat AFormat)
{
    return AFormat >= 0 && AFormat < ObjectFormatCount ? int(AFormat) : 0;
}

// ctUnspecified counts as a file. ContentType returns it when the type cannot be read, so such an
// object is still listed as a file and not dropped as unknown.
bool IsFileContentType(TContentType AType)
{
    switch (AType) {
    case ctImage: case ctDocument: case ctContact: case ctAudio: case ctVideo: case ctTelevision: case ctPlayList:
    case ctMemo: case ctEmail: case ctProgram: case ctGenericFile: case ctCalendar: case ctGenericMessage:
    case ctTypeCertificate: case ctMediaCast: case ctUnspecified:
        return true;
    default:
        return false;
    }
}

QString PowerSourceText(uint32_t AValue)
{
    switch (AValue) {
    case 0: return _("Battery");
    case 1: return _("External");
    default: return QString();
    }
}

QString DeviceTypeText(uint32_t AValue)
{
    switch (AValue) {
    case 0: return _("Generic");
    case 1: return _("Camera");
    case 2: return _("Media Player");
    case 3: return _("Phone");
    case 4: return _("Video");
    case 5: return _("Personal Information Manager");
    case 6: return _("Audio Recorder");
    default: return QString();
    }
}

// ---- TPortableDeviceObject ----

TPortableDeviceObject::TPortableDeviceObject(TPortableDeviceContent *AContent, const QString &AObjectId,
                                             int AParentIndex, int ALevel)
    : FObjectID(AObjectId), FContent(AContent), FParentIndex(AParentIndex), FLevel(ALevel)
{
}

// A negative FChildCount means not counted yet; the size is stored on the first call and returned
// from then on.
int TPortableDeviceObject::ChildCount() const
{
    if (FChildCount < 0)
        FChildCount = int(FChildObjects.size());
    return FChildCount;
}

// Children are kept as indices into the content's flat list, so the object itself is looked up
// there. An index out of range gives null.
TPortableDeviceObject *TPortableDeviceObject::GetChild(int AIndex) const
{
    if (AIndex < 0 || AIndex >= int(FChildObjects.size()))
        return nullptr;
    return FContent->GetObject(FChildObjects[size_t(AIndex)]);
}

// The first match in enumeration order wins when siblings have names that differ in case alone.
// Names not read yet are fetched from the device during the search.
TPortableDeviceObject *TPortableDeviceObject::GetChildByName(const QString &AName) const
{
    for (int i = 0; i < int(FChildObjects.size()); ++i) {
        TPortableDeviceObject *c = GetChild(i);
        if (c && c->ObjectName().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

// An object without an original name has an empty one here, so an empty AName matches the first
// such child.
TPortableDeviceObject *TPortableDeviceObject::GetChildByOriginalName(const QString &AName) const
{
    for (int i = 0; i < int(FChildObjects.size()); ++i) {
        TPortableDeviceObject *c = GetChild(i);
        if (c && c->OriginalName().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

// Goes to the session on each call and stores nothing; the methods that cache do so themselves.
// The session is fetched each time because closing the device releases it.
uint32_t TPortableDeviceObject::GetProperty(DeviceProperty AKey, DeviceValue &AValue) const
{
    DeviceSession *s = FContent->Device()->Session();
    if (!s)
        return HR_DEVICE_NOT_CONNECTED;
    return s->ReadProperty(FObjectID, AKey, AValue);
}

// AValue is the object's own field for this text and AFlag its bit in FRead. A value that is not
// text is stored as empty and marked as read, just like a property the object lacks.
QString TPortableDeviceObject::textProperty(DeviceProperty AKey, QString &AValue, uint8_t AFlag) const
{
    // Read once: a property the object lacks (an original name of a
    // folder) is not asked for again; a failed read is.
    if (FRead & AFlag)
        return AValue;
    DeviceValue v;
    const uint32_t hr = GetProperty(AKey, v);
    if (HrFailed(hr) && hr != HR_NOT_FOUND)
        return QString();
    AValue = !HrFailed(hr) && v.type == DeviceValue::vtText ? v.text : QString();
    FRead |= AFlag;
    return AValue;
}

QString TPortableDeviceObject::ObjectName() const
{
    return textProperty(DeviceProperty::ObjectName, FObjectName, ReadName);
}

QString TPortableDeviceObject::OriginalName() const
{
    return textProperty(DeviceProperty::OriginalFileName, FOriginalName, ReadOriginalName);
}

QString TPortableDeviceObject::ParentID() const
{
    return textProperty(DeviceProperty::ParentId, FParentID, ReadParent);
}

TContentType TPortableDeviceObject::ContentType() const
{
    if (FContentType >= 0)
        return TContentType(FContentType);
    DeviceValue v;
    if (HrFailed(GetProperty(DeviceProperty::ContentType, v)))
        return ctUnspecified; // not cached: the next call asks again
    // A value of another kind is an answer too and is kept as unspecified, while an unknown number
    // goes to index 0.
    FContentType = v.type == DeviceValue::vtContentType ? ContentTypeIndex(TContentType(v.number)) : int(ctUnspecified);
    return TContentType(FContentType);
}

// Unlike ContentType, a failed read is stored as well, as ofUnknown.
TObjectFormat TPortableDeviceObject::ObjectFormat() const
{
    if (FObjectFormat < 0) {
        DeviceValue v;
        if (!HrFailed(GetProperty(DeviceProperty::Format, v)) && v.type == DeviceValue::vtFormat)
            FObjectFormat = ObjectFormatIndex(TObjectFormat(v.number));
        else
            FObjectFormat = ofUnknown;
    }
    return TObjectFormat(FObjectFormat);
}

QString TPortableDeviceObject::ObjectExtension() const
{
    return ObjectFormatExtension(ObjectFormat());
}

// Two kinds of functional object are told apart by their parent: the device itself has none, a
// storage root has one. The roots are where GetObjectByPath begins.
TObjectType TPortableDeviceObject::ObjectType() const
{
    const TContentType type = ContentType();
    if (type == ctFunctionalObject)
        return ParentID().isEmpty() ? otDevice : otRoot;
    if (type == ctFolder)
        return otFolder;
    if (IsFileContentType(type))
        return otFile;
    return otUnknown;
}

// Files prefer the original file name, other objects the object name, each falling back to the
// other. With neither, the id "o12" shows as "o12.data" for a file and "o12" for a folder.
QString TPortableDeviceObject::DisplayName() const
{
    if (ObjectType() == otFile) {
        if (!OriginalName().isEmpty())
            return OriginalName();
        if (!ObjectName().isEmpty())
            return ObjectName();
        return FObjectID + QStringLiteral(".data");
    }
    if (!ObjectName().isEmpty())
        return ObjectName();
    if (!OriginalName().isEmpty())
        return OriginalName();
    return FObjectID;
}

// Climbs from parent to parent and puts each name in front: "a.jpg" in "DCIM" on "Internal" gives
// "Internal\DCIM\a.jpg". The climb ends below the device object, whose name is not part of the
// path. A parent that is not in the list ends it early, with the part found so far.
QString TPortableDeviceObject::Path() const
{
    QString path = DisplayName();
    QString parent = ParentID();
    while (!parent.isEmpty() && parent.compare(kDevice, Qt::CaseInsensitive) != 0) {
        const TPortableDeviceObject *p = FContent->GetObjectByID(parent);
        if (!p)
            break;
        path = p->DisplayName() + QLatin1Char('\\') + path;
        parent = p->ParentID();
    }
    return path;
}

// 0 also stands for a size that could not be read, so it does not prove that a file is empty.
uint64_t TPortableDeviceObject::Size() const
{
    DeviceValue v;
    if (HrFailed(GetProperty(DeviceProperty::Size, v)) || v.type != DeviceValue::vtUInt64)
        return 0;
    return v.number;
}

// Makes up to three attempts, with a pause of 100 ms after each of the first two failures, so a
// failing device holds the caller for at least 200 ms. When none succeeds the current time is
// returned, and AKnown is the way to tell it from a time of the device.
QDateTime TPortableDeviceObject::LastWriteTime(bool *AKnown) const
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeviceValue v;
        const uint32_t hr = GetProperty(DeviceProperty::DateModified, v);
        if (!HrFailed(hr) && v.type == DeviceValue::vtDate && v.date.isValid()) {
            if (AKnown)
                *AKnown = true;
            return v.date;
        }
        // A device busy with something else may answer a moment later; a
        // value of the wrong type will not change.
        if (HrFailed(hr) && attempt < 2)
            QThread::msleep(100);
    }
    if (AKnown)
        *AKnown = false;
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time());
}

// One attempt without a pause; when it fails the current time is returned, with no sign to the
// caller.
QDateTime TPortableDeviceObject::CreationTime() const
{
    DeviceValue v;
    if (!HrFailed(GetProperty(DeviceProperty::DateCreated, v)) && v.type == DeviceValue::vtDate && v.date.isValid())
        return v.date;
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time());
}

// A dot counts as an extension when it comes after the last slash. With the extension "jpg",
// "a.b/c" becomes "a.b/c.jpg", while "x.png" and a name that starts with its dot stay as they are.
QString TPortableDeviceObject::AddNameExtension(const QString &AFileName) const
{
    const QString ext = ObjectExtension();
    const qsizetype dot = AFileName.lastIndexOf(QLatin1Char('.'));
    if (ext.isEmpty() || (dot >= 0 && dot > AFileName.lastIndexOf(QLatin1Char('/'))))
        return AFileName;
    return AFileName + QLatin1Char('.') + ext;
}

// Asks the device for the size first. OpenFileStream saves that read by taking the size
// GetFileData stored, so AData.FileSize must be filled before it is called.
uint32_t TPortableDeviceObject::GetFileStream(TFileStreamData &AData) const
{
    return openStream(AData, qint64(Size()));
}

uint32_t TPortableDeviceObject::OpenFileStream(TFileData &AData) const
{
    return openStream(AData.StreamData, AData.FileSize);
}

// ASize is what TDeviceStream later uses to judge a failed read. AData is changed only once a
// stream is there, so a failure leaves it as it was.
uint32_t TPortableDeviceObject::openStream(TFileStreamData &AData, qint64 ASize) const
{
    DeviceSession *s = FContent->Device()->Session();
    if (!s)
        return HR_DEVICE_NOT_CONNECTED;
    std::unique_ptr<DeviceReadStream> stream;
    uint32_t buffer = 0;
    const uint32_t hr = s->OpenStream(FObjectID, stream, buffer);
    if (HrFailed(hr))
        return hr;
    // Success without a stream is no stream to read.
    if (!stream)
        return HR_E_FAIL;
    AData.FileStream = std::make_shared<TDeviceStream>(std::move(stream), ASize);
    AData.BufferSize = buffer;
    return hr;
}

// The session is checked up front because the reads below report no failure: without one they
// would yield the bare id and a size of 0. ALastWrite spares a caller who knows the time another
// read with its retries.
uint32_t TPortableDeviceObject::GetFileData(TFileData &AData, bool AOpenStream, const QDateTime *ALastWrite) const
{
    AData.Reset();
    if (!FContent->Device()->Session())
        return HR_DEVICE_NOT_CONNECTED;
    AData.FileName = DisplayName();
    AData.FileSize = int64_t(Size());
    const QDateTime modified = ALastWrite ? *ALastWrite : LastWriteTime();
    // The creation time left by Reset is put back after SetTimeStamps, which gets no creation time
    // to set.
    const TFileTime reset = AData.TimeStamps.CreationTime;
    AData.TimeStamps.SetTimeStamps(QDateTime(), modified);
    AData.TimeStamps.CreationTime = reset;
    // A stream is opened for files alone; for other objects AOpenStream has no effect and the
    // result is success.
    if (ObjectType() == otFile) {
        AData.FileAttr = 128;
        if (AOpenStream)
            return openStream(AData.StreamData, AData.FileSize);
    } else {
        AData.FileAttr = 16;
    }
    return HR_S_OK;
}

// Fails in two ways: a stream that cannot be opened raises EPortableDeviceError, while later
// failures come back as codes. What was written before a failure stays in the target.
uint32_t TPortableDeviceObject::CopyToFile(const QString &AFileName) const
{
    TFileStreamData data;
    CheckHResult(GetFileStream(data), QStringLiteral("TPortableDeviceObject.GetProperty:IPortableDeviceResources.GetStream"));
    // Opening the target empties an existing file, so it waits until the device has given a
    // stream.
    QFile target(AFileName);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return HR_ACCESS_DENIED;
    // A device that names no buffer size gets 65536 bytes.
    std::vector<char> buffer(data.BufferSize > 0 ? data.BufferSize : 0x10000);
    for (;;) {
        const qint64 got = data.FileStream->read(buffer.data(), qint64(buffer.size()));
        // The read itself tells just that it failed; the device's code was kept in the stream by
        // readData.
        if (got < 0)
            return DeviceErrorCode(*data.FileStream);
        if (got == 0)
            break;
        if (target.write(buffer.data(), got) != got)
            return HR_GEN_FAILURE;
    }
    // QFile buffers its writes, so a full disk may show up only when the rest is flushed.
    return target.flush() ? HR_S_OK : HR_GEN_FAILURE;
}

// ---- TPortableDeviceContent ----

TPortableDeviceContent::TPortableDeviceContent(TPortableDevice *ADevice) : FDevice(ADevice) {}
TPortableDeviceContent::~TPortableDeviceContent() = default;

// Frees the objects of the last run, so pointers to them end here. On false the list still holds
// what could be read, and FErrorObjects names the ids that failed. The callback is held for this
// run alone.
bool TPortableDeviceContent::Refresh(const TFindObjects &ACallback)
{
    FObjectList.clear();
    FIndexOfId.clear();
    FErrorObjects.Clear();
    FFindCallback = ACallback;
    const bool ok = EnumerateObjects(kDevice, nullptr);
    FFindCallback = {};
    return ok;
}

// Adds the object, then its children by recursion, so a parent's index is lower than those of its
// descendants: a device, a folder with one file and a second folder get the indices 0, 1, 2, 3 and
// the levels 0, 1, 2, 1. AParent stays valid while the list grows because the list holds pointers
// and not the objects.
bool TPortableDeviceContent::EnumerateObjects(const QString &AObjectId, TPortableDeviceObject *AParent)
{
    const int level = AParent ? AParent->Level() + 1 : 0;
    const int parentIndex = AParent ? AParent->Index() : -1;
    auto object = std::make_unique<TPortableDeviceObject>(this, AObjectId, parentIndex, level);
    TPortableDeviceObject *self = object.get();
    // Taken before the object is appended, the list's size is the position it will have.
    self->FIndex = int(FObjectList.size());
    FObjectList.push_back(std::move(object));
    QString key = idKey(AObjectId);
    // Of ids that differ only in case the first keeps the entry; GetObjectByID relies on this and
    // looks for the others behind it.
    if (!FIndexOfId.contains(key))
        FIndexOfId.insert(std::move(key), self->FIndex);
    // Called before the object joins its parent and before its children are read. The callback can
    // already find it in the list by its index.
    if (FFindCallback)
        FFindCallback(self->FIndex, AObjectId);
    if (AParent)
        AParent->AddChild(self->FIndex);

    DeviceSession *s = FDevice->Session();
    std::unique_ptr<DeviceEnumerator> e;
    const uint32_t hr = s ? s->EnumChildren(AObjectId, e) : HR_DEVICE_NOT_CONNECTED;
    if (HrFailed(hr) || !e) {
        FErrorObjects.AddError(AObjectId, HrFailed(hr) ? hr : HR_E_FAIL);
        return false;
    }
    // A success code other than HR_S_OK means there are no children to fetch, which is no error.
    if (hr != HR_S_OK)
        return true;
    bool ok = true;
    uint32_t next = HR_S_OK;
    do {
        QStringList ids;
        // The result is judged after the ids are used, because the last batch can carry ids along
        // with a code that ends the loop.
        next = e->Next(BatchSize, ids);
        for (const QString &id : std::as_const(ids)) {
            // A failure in one branch makes the whole result false but does not stop its siblings
            // from being read.
            if (!id.isEmpty() && !EnumerateObjects(id, self))
                ok = false;
        }
        // "More may follow" without a single id would ask for ever: it is
        // the end.
        if (ids.isEmpty())
            break;
    } while (next == HR_S_OK);
    // A failed batch hides the rest of the folder: it is an error of this
    // folder like a failed enumeration.
    if (HrFailed(next)) {
        FErrorObjects.AddError(AObjectId, next);
        ok = false;
    }
    return ok;
}

TPortableDeviceObject *TPortableDeviceContent::GetObject(int AIndex) const
{
    if (AIndex < 0 || AIndex >= int(FObjectList.size()))
        return nullptr;
    return FObjectList[size_t(AIndex)].get();
}

TPortableDeviceObject *TPortableDeviceContent::GetObjectByID(const QString &AObjectId) const
{
    auto it = FIndexOfId.constFind(idKey(AObjectId));
    if (it == FIndexOfId.cend())
        return nullptr;
    TPortableDeviceObject *first = GetObject(*it);
    // A device whose ids differ only in case (a folder device on a file
    // system that tells "Photos" from "photos") has the id as it was asked
    // for; only then is the list searched.
    if (!first || first->ObjectID() == AObjectId)
        return first;
    // The index holds the earliest object of its key, so an exact match can only come later in the
    // list.
    for (size_t i = size_t(*it) + 1; i < FObjectList.size(); ++i) {
        if (FObjectList[i]->ObjectID() == AObjectId)
            return FObjectList[i].get();
    }
    // No id matches in case as well, so the first that matches without it is returned.
    return first;
}

// AIndex is both the start and the place of the find, and it stays on the found object. A caller
// has to raise it before the next call, or it gets the same object again.
TPortableDeviceObject *TPortableDeviceContent::FindNextObject(TObjectType AType, int &AIndex) const
{
    for (; AIndex >= 0 && AIndex < ObjectCount(); ++AIndex) {
        if (FObjectList[size_t(AIndex)]->ObjectType() == AType)
            return FObjectList[size_t(AIndex)].get();
    }
    return nullptr;
}

// Types are read when first asked for, so counting over a fresh list may query the device for each
// object.
int TPortableDeviceContent::RootCount() const
{
    int n = 0;
    for (const auto &o : FObjectList)
        n += o->ObjectType() == otRoot ? 1 : 0;
    return n;
}

int TPortableDeviceContent::FolderCount() const
{
    int n = 0;
    for (const auto &o : FObjectList)
        n += o->ObjectType() == otFolder ? 1 : 0;
    return n;
}

TPortableDeviceObject *TPortableDeviceContent::DeviceObject() const
{
    int i = 0;
    return FindNextObject(otDevice, i);
}

// AIndex counts the roots alone: in device, root A, folder, root B, index 1 is B. A number outside
// their range gives null.
TPortableDeviceObject *TPortableDeviceContent::GetRootObject(int AIndex) const
{
    int i = 0;
    int n = 0;
    while (TPortableDeviceObject *o = FindNextObject(otRoot, i)) {
        if (n++ == AIndex)
            return o;
        ++i;
    }
    return nullptr;
}

// The first part is compared with the display names of the roots, each later part with the object
// names of the children, all without regard to case. A path therefore starts at a storage root and
// not at the device's name.
TPortableDeviceObject *TPortableDeviceContent::GetObjectByPath(const QString &APath) const
{
    QString rest = APath;
    const QString first = SplitFirstPathPart(rest);
    if (first.isEmpty())
        return nullptr;
    TPortableDeviceObject *found = nullptr;
    int i = 0;
    while (TPortableDeviceObject *o = FindNextObject(otRoot, i)) {
        if (o->DisplayName().compare(first, Qt::CaseInsensitive) == 0) {
            found = o;
            break;
        }
        ++i;
    }
    while (found && !rest.isEmpty()) {
        const QString part = SplitFirstPathPart(rest);
        // Text is left but no part could be taken, as in "a\\b" with its doubled backslash. The
        // rest would stay unchanged, so the walk ends here.
        if (part.isEmpty())
            return nullptr;
        found = found->GetChildByName(part);
    }
    return found;
}

int TPortableDeviceContent::GetObjectIndexByPath(const QString &APath) const
{
    const TPortableDeviceObject *o = GetObjectByPath(APath);
    return o ? o->Index() : -1;
}

// ---- TPortableDevice ----

TPortableDevice::TPortableDevice(TPortableDeviceManager *AManager, const QString &ADeviceId)
    : TPortableDevice(AManager, [&] {
          // Reads the texts before the other constructor opens the device, in the order the
          // manager's Refresh needs too.
          TDeviceData d;
          d.Id = ADeviceId;
          AManager->Backend()->GetDeviceDescription(ADeviceId, d.Texts);
          return d;
      }())
{
}

TPortableDevice::TPortableDevice(TPortableDeviceManager *AManager, const TDeviceData &AData)
    : FDeviceManager(AManager), FDeviceID(AData.Id), FTexts(AData.Texts)
{
    const QString context = QStringLiteral("TPortableDevice.Create:IPortableDevice.Open");
    CheckHResult(AManager->Backend()->OpenDevice(AData.Id, FSession), context);
    // An open that succeeded without a session opened nothing.
    if (!FSession)
        CheckHResult(HR_E_FAIL, context);
    // The content stays empty until its Refresh is called. The separate device object can be used
    // before that, and it keeps a plain pointer to the content, so the content is made first.
    FContent = std::make_unique<TPortableDeviceContent>(this);
    FDeviceObject = std::make_unique<TPortableDeviceObject>(FContent.get(), kDevice, 0, 0);
}

TPortableDevice::~TPortableDevice()
{
    // A destructor can return nothing, so the code is left with the manager for TakeCloseError.
    // After an earlier Close this one returns HR_S_OK and overwrites nothing.
    const uint32_t hr = Close();
    if (HrFailed(hr) && FDeviceManager)
        FDeviceManager->FCloseError = hr;
}

// May be called repeatedly: without a session it reports success. Content and objects go first
// because they reach the device through the session.
uint32_t TPortableDevice::Close()
{
    FContent.reset();
    FDeviceObject.reset();
    if (!FSession)
        return HR_S_OK;
    // Remains the result when the session's Close throws. The exception must not get out, since
    // the destructor calls this method too.
    uint32_t hr = HR_E_FAIL;
    try {
        hr = FSession->Close();
    } catch (...) {
    }
    // Released also when the close failed: a device left half open would
    // block the next program that wants it.
    FSession.reset();
    return hr;
}

// A failure of the session now outranks the stored status, so a text that was read well is still
// refused once the device has gone.
uint32_t TPortableDevice::textStatus(uint32_t AStored) const
{
    // The texts were read with the device list; a device gone since has
    // none to give.
    const uint32_t now = FSession ? FSession->TextStatus() : HR_S_OK;
    return HrFailed(now) ? now : AStored;
}

// Raises EPortableDeviceError when the name could not be read, as Manufacturer and Description do
// for theirs; Firmware, Protocol and SerialNumber return an empty text instead.
QString TPortableDevice::DeviceName() const
{
    CheckHResult(textStatus(FTexts.NameStatus), QStringLiteral("TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceFriendlyName"));
    return FTexts.FriendlyName;
}

QString TPortableDevice::Manufacturer() const
{
    CheckHResult(textStatus(FTexts.ManufacturerStatus), QStringLiteral("TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceManufacturer"));
    return FTexts.Manufacturer;
}

QString TPortableDevice::Description() const
{
    CheckHResult(textStatus(FTexts.DescriptionStatus), QStringLiteral("TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceDescription"));
    return FTexts.Description;
}

namespace {

QString sessionText(DeviceSession *ASession, DeviceProperty AKey)
{
    DeviceValue v;
    if (!ASession || HrFailed(ASession->ReadProperty(kDevice, AKey, v)) || v.type != DeviceValue::vtText)
        return QString();
    return v.text;
}

} // namespace

QString TPortableDevice::Firmware() const { return sessionText(FSession.get(), DeviceProperty::Firmware); }
// When the session gives no model, the one read with the device list is used.
QString TPortableDevice::Model() const
{
    const QString model = sessionText(FSession.get(), DeviceProperty::Model);
    return model.isEmpty() ? FTexts.Model : model;
}
QString TPortableDevice::Protocol() const { return sessionText(FSession.get(), DeviceProperty::Protocol); }
QString TPortableDevice::SerialNumber() const { return sessionText(FSession.get(), DeviceProperty::SerialNumber); }

// A value that cannot be read or is of another kind gives 0, which callers cannot tell from a real
// 0.
uint32_t TPortableDevice::deviceNumber(DeviceProperty AKey) const
{
    DeviceValue v;
    if (!FSession || HrFailed(FSession->ReadProperty(kDevice, AKey, v)) || v.type != DeviceValue::vtUInt32)
        return 0;
    return uint32_t(v.number);
}

uint32_t TPortableDevice::PowerSource() const { return deviceNumber(DeviceProperty::PowerSource); }
uint32_t TPortableDevice::PowerLevel() const { return deviceNumber(DeviceProperty::PowerLevel); }
uint32_t TPortableDevice::DeviceType() const { return deviceNumber(DeviceProperty::DeviceType); }

// ---- TPortableDeviceManager ----

TPortableDeviceManager::TPortableDeviceManager()
{
    // Raises EPortableDeviceError when the devices cannot be listed, so creating a manager can
    // fail.
    Refresh();
}

TPortableDeviceManager::~TPortableDeviceManager()
{
    // The device holds a pointer to this manager and may write its close error there, so it is
    // released while the manager's members still exist.
    FreeDevice();
}

void TPortableDeviceManager::Refresh()
{
    // The list reads every device's texts, which a device held open by
    // this program would refuse.
    FreeDevice();
    FBackend = deviceBackend();
    // Set before the call that may raise, so that the old count does not outlast a failed listing.
    FDeviceCount = 0;
    QStringList ids;
    CheckHResult(FBackend->DeviceIds(ids), QStringLiteral("TPortableDeviceManager.Refresh:IDeviceManager.GetDevices: DeviceIDs"));
    FDeviceList.clear();
    for (const QString &id : std::as_const(ids)) {
        TDeviceData d;
        d.Id = id;
        FBackend->GetDeviceDescription(id, d.Texts);
        // A device whose name cannot be read stays in the list and can still be opened by index or
        // id. Several may share this text, and a search by name then takes the first.
        d.FriendlyName = HrFailed(d.Texts.NameStatus) ? _("<Unknown device>") : d.Texts.FriendlyName;
        FDeviceList.append(d);
    }
    FDeviceCount = uint32_t(FDeviceList.size());
}

// Ends the pointer that the GetDevice methods returned. The code is returned and also stored,
// because those methods ignore the result and a failed close would otherwise go unnoticed.
uint32_t TPortableDeviceManager::FreeDevice()
{
    if (!FCurrentDevice)
        return HR_S_OK;
    const uint32_t hr = FCurrentDevice->Close();
    FCurrentDevice.reset();
    if (HrFailed(hr))
        FCloseError = hr;
    return hr;
}

// Hands over the latest failure and clears it, so each is reported once; 0 means there was none
// since the last call.
uint32_t TPortableDeviceManager::TakeCloseError()
{
    const uint32_t hr = FCloseError;
    FCloseError = 0;
    return hr;
}

// The current device is closed first, even when the index turns out to be out of range; the result
// is then null. When opening raises, no device is current afterwards.
TPortableDevice *TPortableDeviceManager::GetDevice(int AIndex)
{
    FreeDevice();
    if (AIndex >= 0 && AIndex < FDeviceList.size())
        FCurrentDevice = std::make_unique<TPortableDevice>(this, FDeviceList.at(AIndex));
    return FCurrentDevice.get();
}

TPortableDevice *TPortableDeviceManager::GetDeviceByName(const QString &AName)
{
    FreeDevice();
    for (const TDeviceData &d : std::as_const(FDeviceList)) {
        // Compares the names as listed and opens the first match; later devices of the same name
        // are reached by index or id.
        if (d.FriendlyName.compare(AName, Qt::CaseInsensitive) == 0) {
            FCurrentDevice = std::make_unique<TPortableDevice>(this, d);
            break;
        }
    }
    return FCurrentDevice.get();
}

TPortableDevice *TPortableDeviceManager::GetDeviceByID(const QString &AId)
{
    FreeDevice();
    for (const TDeviceData &d : std::as_const(FDeviceList)) {
        // Device ids must match exactly, unlike the ids of objects in the content.
        if (d.Id == AId) {
            FCurrentDevice = std::make_unique<TPortableDevice>(this, d);
            break;
        }
    }
    return FCurrentDevice.get();
}
