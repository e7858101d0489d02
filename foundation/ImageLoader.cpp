/*
 * Chooses an icon style from the command line or a configuration file, opens the zip archives of
 * that style and replaces the SVG texts of icon collections with the entries found in them.
 * LoadIconPacks has to run first: it sets the style and fills the shared IconPacks, which the
 * later calls to load icons read. Archives are read into memory and opened there with libzip. A
 * missing or unreadable pack or entry is no error; the icons concerned just keep the SVG they
 * have.
 */
#include "foundation/ImageLoader.h"

#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "foundation/SvgIconCollection.h"
#include "platform/MemIniFile.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

TZipImageCollection IconPacks;

namespace {

// The position in this table is the style number, and the name is both the value of the design
// option and the ending of the pack's file name. A new style needs an entry here and a matching
// IconStyleCount.
const char *const kStyleNames[IconStyleCount] = {"none", "plain"};

int g_iconStyle = 0;
QString g_imageDir;

// IconStyle in [Config] of a configuration file; nullopt-like -1 when the
// file does not exist.
int configuredStyle(const QString &file)
{
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return -1;
    try {
        const platform::TMemIniFile ini(file);
        const int style = ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("IconStyle"), 0);
        // Only the two styles have pack names; any other value keeps the
        // built-in icons.
        return style >= 0 && style < IconStyleCount ? style : 0;
    } catch (const std::exception &) {
        // A file that exists but cannot be read counts as style 0 and not as -1, so GetIconStyle
        // does not go on to the copy in the program's folder.
        return 0;
    }
}

} // namespace

QString IconStyleName(int Style)
{
    return Style >= 0 && Style < IconStyleCount ? QString::fromLatin1(kStyleNames[Style]) : QString();
}

TZipImages::~TZipImages()
{
    // The archive reads straight from the bytes in Data, so it is closed here, before the members
    // are destroyed. zip_discard closes it without writing anything and frees its source too.
    if (ZipFile)
        zip_discard(ZipFile);
}

bool TZipImages::ReadEntry(const QString &Name, QByteArray &Content) const
{
    Content.clear();
    if (!ZipFile)
        return false;
    const QByteArray name = Name.toUtf8();
    // The lookup ignores case, so "Open.svg" also finds an entry named "open.svg".
    const zip_int64_t index = zip_name_locate(ZipFile, name.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(ZipFile, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return false;
    zip_file_t *file = zip_fopen_index(ZipFile, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        return false;
    QByteArray buffer;
    char chunk[16384];
    zip_int64_t n;
    while ((n = zip_fread(file, chunk, sizeof chunk)) > 0)
        buffer.append(chunk, static_cast<qsizetype>(n));
    // Closed before the result is judged, so a read error (n below 0) does not leak the handle.
    // Content is set only after a complete read; a failure leaves it empty, never half filled.
    zip_fclose(file);
    if (n < 0)
        return false;
    Content = buffer;
    return true;
}

// Returns null only when there is no such file. A file that cannot be read or is no zip archive
// still gets an item, with a null ZipFile. The collection owns the item and the caller only
// borrows the pointer.
TZipImages *TZipImageCollection::AddZipImages(const QString &AImgGroup, const QString &AZipName)
{
    QFile file(AZipName);
    if (!QFileInfo(AZipName).isFile())
        return nullptr;
    auto item = std::make_unique<TZipImages>();
    item->ImgGroup = AImgGroup;
    if (file.open(QIODevice::ReadOnly))
        item->Data = file.readAll();
    if (!item->Data.isEmpty()) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer, which stays owned by Data. Data must
        // therefore stay unchanged as long as the archive is open.
        zip_source_t *source = zip_source_buffer_create(item->Data.constData(),
                                                        static_cast<zip_uint64_t>(item->Data.size()), 0, &error);
        if (source) {
            item->ZipFile = zip_open_from_source(source, ZIP_RDONLY, &error);
            // A successful open hands the source over to the archive; after a failed one it is
            // still ours to free.
            if (!item->ZipFile)
                zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

const TZipImages *TZipImageCollection::GetZipImages(const QString &AImgGroup) const
{
    for (const auto &item : m_items)
        if (item->ImgGroup.compare(AImgGroup, Qt::CaseInsensitive) == 0)
            return item->ZipFile ? item.get() : nullptr;
    return nullptr;
}

zip *TZipImageCollection::GetZipFile(const QString &AImgGroup) const
{
    const TZipImages *item = GetZipImages(AImgGroup);
    return item ? item->ZipFile : nullptr;
}

int GetIconStyle(const QStringList &Args)
{
    for (const QString &arg : Args) {
        if (!IsOptionArg(arg))
            continue;
        QString word = StripOptionChar(arg);
        if (ReadOptionValue(word, QStringLiteral("design"))) {
            const QString value = word.toLower();
            for (int style = 0; style < IconStyleCount; ++style)
                if (MatchesOption(value, QString::fromLatin1(kStyleNames[style])))
                    return style;
            // An unknown value of the option means style 0 and does not fall back to the
            // configuration file: the command line has the last word.
            return 0;
        }
    }
    int style = configuredStyle(CfgFileName);
    // Only a missing file (-1) leads to the file of the same name in the program's folder; a
    // stored style of 0 is a valid answer and ends the search.
    if (style < 0 && !CfgFileName.isEmpty())
        style = configuredStyle(ProgramDir + QFileInfo(CfgFileName).fileName());
    return style < 0 ? 0 : style;
}

int GetIconStyle()
{
    return GetIconStyle(StartArguments());
}

void LoadIconPacks(const QString &ImageDir, const QStringList &Groups)
{
    g_imageDir = ImageDir;
    // Must be set before the loop below, which builds the file names from it: style 1 and the
    // group "default" give "default-plain.zip".
    g_iconStyle = GetIconStyle();
    const QString folder = MakeAbsolutePath(ProgramDir, ImageDir);
    IconPacks.BeginUpdate();
    IconPacks.Clear();
    QStringList groups{QStringLiteral("default")};
    groups << Groups;
    for (const QString &group : groups)
        IconPacks.AddZipImages(group, JoinPath(folder, group + QLatin1Char('-') + IconStyleName(g_iconStyle)
                                                           + QStringLiteral(".zip")));
    IconPacks.EndUpdate();
}

int IconStyle()
{
    return g_iconStyle;
}

QString IconImageDir()
{
    return g_imageDir;
}

void LoadSvgIcons(const QString &Group, const QList<TSVGIconImageCollection *> &IconCollections)
{
    if (g_iconStyle == 0)
        return;
    // An empty group means "default", but a named group without a pack does not fall back to it.
    const TZipImages *pack = IconPacks.GetZipImages(Group.isEmpty() ? QStringLiteral("default") : Group);
    if (!pack)
        return;
    for (TSVGIconImageCollection *collection : IconCollections) {
        if (!collection)
            continue;
        for (int i = 0; i < collection->Count(); ++i) {
            QByteArray svg;
            if (pack->ReadEntry(collection->IconName(i) + QStringLiteral(".svg"), svg))
                collection->SetSVGText(i, svg);
        }
    }
}

void LoadDefaultSvgIcons(const QList<TSVGIconImageCollection *> &IconCollections)
{
    LoadSvgIcons(QStringLiteral("default"), IconCollections);
}
