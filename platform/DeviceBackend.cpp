/*
 * Gives callers one list of portable devices put together from several sources, and sorts files
 * into formats and content types by their extension. deviceBackend hands out the backend that was
 * set, or else a combined one built from the configured sources. The combined backend puts a
 * source prefix before each id it lists; a later call with such an id is routed by that prefix to
 * the source, which sees only its own local id. The backend that was set is shared by the whole
 * process and guarded by one mutex.
 */
#include "platform/DeviceBackend.h"

#include "platform/FolderDevices.h"
#include "platform/MemIniFile.h"
#include "platform/MtpDevices.h"
#include "platform/PlatformRoot.h"

#include <QHash>
#include <mutex>

namespace platform {

DeviceEnumerator::~DeviceEnumerator() = default;
DeviceReadStream::~DeviceReadStream() = default;
DeviceSession::~DeviceSession() = default;
DeviceBackend::~DeviceBackend() = default;

// The status returned is the one stored when the description was read, so a text that failed then
// comes back empty with its original error.
uint32_t DeviceDescription::Text(DeviceText AWhich, QString &AText) const
{
    switch (AWhich) {
    case DeviceText::FriendlyName: AText = FriendlyName; return NameStatus;
    case DeviceText::Manufacturer: AText = Manufacturer; return ManufacturerStatus;
    case DeviceText::Description: AText = Description; return DescriptionStatus;
    }
    // Reached only with a value outside the three cases; AText is left as it was.
    return HR_E_FAIL;
}

void DeviceBackend::GetDeviceDescription(const QString &ADeviceId, DeviceDescription &ADescription)
{
    // Start from a blank description, so nothing of a device read earlier into the same object
    // survives.
    ADescription = DeviceDescription();
    // Each text keeps its own status: a device without a readable manufacturer still gives its
    // name. Whatever a failed call left in the text is dropped.
    auto read = [&](DeviceText AWhich, QString &AText, uint32_t &AStatus) {
        AStatus = GetDeviceText(ADeviceId, AWhich, AText);
        if (HrFailed(AStatus))
            AText.clear();
    };
    read(DeviceText::FriendlyName, ADescription.FriendlyName, ADescription.NameStatus);
    read(DeviceText::Manufacturer, ADescription.Manufacturer, ADescription.ManufacturerStatus);
    read(DeviceText::Description, ADescription.Description, ADescription.DescriptionStatus);
}

// Appends to AIds without clearing it and goes on where the last call stopped. With three ids and
// AMax 2, the first call gives two and HR_S_OK, the second gives one and HR_S_FALSE. With
// m_failAfter 2, a first call for five appends two ids and then returns m_failHr; a negative
// m_failAfter turns the failure off.
uint32_t ListDeviceEnumerator::Next(int AMax, QStringList &AIds)
{
    int given = 0;
    while (given < AMax && m_pos < m_ids.size()) {
        if (m_failAfter >= 0 && m_pos >= m_failAfter)
            return m_failHr;
        AIds.append(m_ids.at(m_pos++));
        ++given;
    }
    if (given == AMax && given > 0)
        return HR_S_OK;
    // The loop has already returned the failure for a positive AMax, so this covers a call that
    // asks for no ids at all.
    if (m_failAfter >= 0 && m_pos >= m_failAfter && m_pos < m_ids.size())
        return m_failHr;
    return HR_S_FALSE;
}

namespace {

// Default extensions of the formats, in the order of TObjectFormat.
const char *const kFormatExt[ObjectFormatCount] = {
    "", "txt", "", "txt", "html", "dpof", "aiff", "wav", "mp3", "avi", "mpeg", "asf", "jpg", "tiffep", "flashpix",
    "bmp", "ciff", "gif", "jfif", "pcd", "pict", "png", "tiff", "tiffit", "jp2", "jpx", "wim", "wma", "wmv", "wpl",
    "m3u", "mpl", "asx", "pls", "", "", "vcs", "ics", "", "vcf", "vcf", "ico", "xml", "aac", "aax", "flac", "ogg",
    "mp4", "m4a", "mp2", "doc", "chm", "xls", "pps", "", "x509", "wfc", "3gp", "gpa", ""};

} // namespace

QString ObjectFormatExtension(TObjectFormat AFormat)
{
    // The value indexes the table directly, so it must be in range. An empty result also stands
    // for a format with no default extension.
    if (AFormat < 0 || AFormat >= ObjectFormatCount)
        return QString();
    return QString::fromLatin1(kFormatExt[AFormat]);
}

TObjectFormat FormatFromExtension(const QString &AExtension)
{
    // Asked once for every file of a device: one look-up. The extra names
    // come first; of two formats with the same default extension the first
    // in the table wins ("txt" is a script, "vcf" a vCard 2).
    static const QHash<QString, TObjectFormat> table = [] {
        // Keys must be lower case and without a dot, since the look-up lowers the extension but
        // strips nothing: "JPG" is found, ".jpg" gives ofUnknown.
        QHash<QString, TObjectFormat> t = {
            {QStringLiteral("jpeg"), ofExif}, {QStringLiteral("htm"), ofHtml}, {QStringLiteral("tif"), ofTiff},
            {QStringLiteral("mpg"), ofMpeg}, {QStringLiteral("aif"), ofAudioInterchange},
            {QStringLiteral("docx"), ofMSWord}, {QStringLiteral("xlsx"), ofMSExel},
            {QStringLiteral("ppt"), ofMSPowerpoint}, {QStringLiteral("pptx"), ofMSPowerpoint},
            {QStringLiteral("oga"), ofOgg}, {QStringLiteral("m4v"), ofMp4},
        };
        for (int i = 1; i < ObjectFormatCount; ++i) {
            const QString ext = QString::fromLatin1(kFormatExt[i]);
            if (!ext.isEmpty() && !t.contains(ext))
                t.insert(ext, TObjectFormat(i));
        }
        return t;
    }();
    if (AExtension.isEmpty())
        return ofUnknown;
    return table.value(AExtension.toLower(), ofUnknown);
}

TContentType ContentTypeOfFormat(TObjectFormat AFormat)
{
    switch (AFormat) {
    case ofExif: case ofTiffEp: case ofFlashPix: case ofBmp: case ofCamImg: case ofGif: case ofJpgInterchange:
    case ofPtCloudData: case ofPict: case ofPng: case ofTiff: case ofTiffIt: case ofJp2: case ofJpX: case ofWinImg:
    case ofIcon:
        return ctImage;
    case ofAudioInterchange: case ofWave: case ofMp3: case ofWma: case ofAdvAudioCoding: case ofAudible: case ofFlac:
    case ofOgg: case ofM4a: case ofMp2: case of3Gpa:
        return ctAudio;
    case ofAvi: case ofMpeg: case ofAdvStream: case ofWmv: case ofMp4: case of3Gp:
        return ctVideo;
    case ofWplPlaylist: case ofM3uPlaylist: case ofMplPlaylist: case ofAsxPlaylist: case ofPlsPlaylist:
        return ctPlayList;
    case ofText: case ofHtml: case ofXml: case ofMSWord: case ofCompiledHtml: case ofMSExel: case ofMSPowerpoint:
        return ctDocument;
    case ofVCard2: case ofVCard3: case ofAbstractContact:
        return ctContact;
    case ofVCalendar: case ofICalendar:
        return ctCalendar;
    case ofExecutable: case ofScript:
        return ctProgram;
    case ofX509Ceritficate:
        return ctTypeCertificate;
    // Formats not named above, ofUnknown among them, count as generic files.
    default:
        return ctGenericFile;
    }
}

// ---- The combined list ----

void CombinedDeviceBackend::Add(const QString &APrefix, std::shared_ptr<DeviceBackend> ABackend)
{
    m_backends.append({APrefix, std::move(ABackend)});
}

uint32_t CombinedDeviceBackend::DeviceIds(QStringList &AIds)
{
    AIds.clear();
    uint32_t result = HR_S_OK;
    for (const auto &[prefix, backend] : std::as_const(m_backends)) {
        QStringList ids;
        // One source that fails (libmtp without USB access) must not hide
        // the devices of the others.
        const uint32_t hr = backend->DeviceIds(ids);
        if (HrFailed(hr)) {
            result = hr;
            continue;
        }
        for (const QString &id : std::as_const(ids))
            AIds.append(prefix + QLatin1Char(':') + id);
    }
    // An error is reported only when no device was found at all, and it is then that of the last
    // source that failed. One folder device plus a failing mtp source gives HR_S_OK with one id.
    return AIds.isEmpty() ? result : HR_S_OK;
}

// Splits at the first colon, so a local id may hold colons itself but a prefix may not: "mtp:1:2"
// goes to "mtp" as "1:2". An id with no colon or an empty prefix has no backend. The pointer
// returned still belongs to m_backends.
DeviceBackend *CombinedDeviceBackend::route(const QString &AId, QString &ALocalId) const
{
    const qsizetype colon = AId.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return nullptr;
    const QString prefix = AId.left(colon);
    for (const auto &[p, backend] : m_backends) {
        if (p == prefix) {
            ALocalId = AId.mid(colon + 1);
            return backend.get();
        }
    }
    return nullptr;
}

uint32_t CombinedDeviceBackend::GetDeviceText(const QString &ADeviceId, DeviceText AWhich, QString &AText)
{
    QString local;
    DeviceBackend *b = route(ADeviceId, local);
    return b ? b->GetDeviceText(local, AWhich, AText) : HR_FILE_NOT_FOUND;
}

void CombinedDeviceBackend::GetDeviceDescription(const QString &ADeviceId, DeviceDescription &ADescription)
{
    QString local;
    if (DeviceBackend *b = route(ADeviceId, local)) {
        // Passed on whole rather than text by text, so that a source with its own way of reading a
        // description gets to use it.
        b->GetDeviceDescription(local, ADescription);
        return;
    }
    ADescription = DeviceDescription();
    ADescription.NameStatus = ADescription.ManufacturerStatus = ADescription.DescriptionStatus = HR_FILE_NOT_FOUND;
}

uint32_t CombinedDeviceBackend::OpenDevice(const QString &ADeviceId, std::unique_ptr<DeviceSession> &ASession)
{
    QString local;
    DeviceBackend *b = route(ADeviceId, local);
    return b ? b->OpenDevice(local, ASession) : HR_FILE_NOT_FOUND;
}

// ---- The list in use ----

QStringList configuredDeviceSources()
{
    static const QStringList all = {QStringLiteral("folder"), QStringLiteral("mounts"), QStringLiteral("mtp")};
    QString value;
    try {
        TMemIniFile ini(platformPath(QStringLiteral("platform.ini")));
        value = ini.ReadString(QStringLiteral("Devices"), QStringLiteral("Sources"), QString()).trimmed();
    } catch (...) {
    }
    if (value.isEmpty())
        return all;
    QStringList result;
    for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toLower();
        // Unknown and repeated names are dropped: "MTP, folder, mtp" ends as folder, mtp. A value
        // with no known name in it gives an empty list, and so no devices, not the default.
        if (all.contains(name) && !result.contains(name))
            result.append(name);
    }
    // Keep the fixed order, whatever the order in the file.
    QStringList ordered;
    for (const QString &name : all) {
        if (result.contains(name))
            ordered.append(name);
    }
    return ordered;
}

namespace {

std::mutex g_mutex;
// Null means that none was set and the configured sources apply.
std::shared_ptr<DeviceBackend> g_backend;

// The source name doubles as the id prefix. A new source needs a branch here as well as its name
// in configuredDeviceSources; without the branch it is silently passed over.
std::shared_ptr<DeviceBackend> configuredBackend()
{
    auto combined = std::make_shared<CombinedDeviceBackend>();
    for (const QString &source : configuredDeviceSources()) {
        if (source == QLatin1String("folder"))
            combined->Add(source, std::make_shared<FolderDeviceBackend>(FolderDeviceBackend::PlatformDevices));
        else if (source == QLatin1String("mounts"))
            combined->Add(source, std::make_shared<FolderDeviceBackend>(FolderDeviceBackend::DesktopMounts));
        else if (source == QLatin1String("mtp"))
            combined->Add(source, std::make_shared<MtpDeviceBackend>(SystemMtpApi()));
    }
    return combined;
}

} // namespace

// Without a set backend each call builds a new object. The shared pointer keeps a backend alive
// for its caller even when another is set meanwhile.
std::shared_ptr<DeviceBackend> deviceBackend()
{
    std::lock_guard lock(g_mutex);
    if (g_backend)
        return g_backend;
    // Read every time: tests switch the platform root between cases.
    return configuredBackend();
}

void setDeviceBackend(std::shared_ptr<DeviceBackend> ABackend)
{
    std::lock_guard lock(g_mutex);
    g_backend = std::move(ABackend);
}

ScopedDeviceBackend::ScopedDeviceBackend(std::shared_ptr<DeviceBackend> ABackend)
{
    std::lock_guard lock(g_mutex);
    // Taken from g_backend and not through deviceBackend, so that a null stays null and the
    // destructor brings back the configured sources. Nested objects must end in reverse order, or
    // an older backend is put back too early.
    m_previous = g_backend;
    g_backend = std::move(ABackend);
}

ScopedDeviceBackend::~ScopedDeviceBackend()
{
    std::lock_guard lock(g_mutex);
    g_backend = m_previous;
}

} // namespace platform
