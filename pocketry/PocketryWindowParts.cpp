/*
 * Turns device data into what the window shows: content types and charge levels become positions
 * in image lists, a placeholder goes into the destination text, and list rows sort and draw
 * themselves. The index functions and the name tables are tied by position alone, so reordering a
 * table changes the picture behind a returned number. The three list builders share one template,
 * which adds the names in table order and then loads the icon pack.
 */
#include "pocketry/PocketryWindowParts.h"

#include "foundation/ImageLoader.h"
#include "foundation/SvgIconCollection.h"
#include "pocketry/PocketrySettings.h"

#include <QDateTime>
#include <QPainter>

namespace {

// The content-type images in list order (index = image number).
const char *const kTypeImages[] = {"type-none",     "type-folder",  "type-document", "type-message", "type-memo",
                                   "type-certificate", "type-contact", "type-image", "type-audio", "type-video",
                                   "type-tv",       "type-playlist", "type-email",   "type-program", "type-file",
                                   "type-calendar", "type-mediacast"};
const char *const kBatteryImages[] = {"battery-low", "battery-half", "battery-good", "battery-full"};
const char *const kWarningImage[] = {"warning"};

// An image list of the named icons, from the icon pack AGroup.
template <size_t N>
TSVGIconImageCollection *imageList(QObject *AOwner, const char *const (&ANames)[N], const QString &AGroup)
{
    auto *list = new TSVGIconImageCollection(AOwner);
    for (const char *name : ANames)
        list->AddBuiltin(QString::fromLatin1(name));
    LoadSvgIcons(AGroup, {list});
    return list;
}

} // namespace

// Each number is a position in kTypeImages, so ctEmail gives 12, "type-email". Position 1,
// "type-folder", is not returned here: a folder type falls to 0 like other unlisted types.
int ContentTypeImageIndex(platform::TContentType AType)
{
    using namespace platform;
    switch (AType) {
    case ctImage: return 7;
    case ctDocument: return 2;
    case ctContact: return 6;
    case ctAudio: return 8;
    case ctVideo: return 9;
    case ctTelevision: return 10;
    case ctPlayList: return 11;
    case ctMemo: return 4;
    case ctEmail: return 12;
    case ctProgram: return 13;
    case ctGenericFile: return 14;
    case ctCalendar: return 15;
    case ctGenericMessage: return 3;
    case ctTypeCertificate: return 5;
    case ctMediaCast: return 16;
    default: return 0;
    }
}

int BatteryImageIndex(uint32_t ALevel)
{
    // Tested from the top down: 76 gives 3, 51 to 75 give 2, 26 to 50 give 1, and 25 or less gives
    // 0.
    return ALevel >= 76 ? 3 : ALevel > 50 ? 2 : ALevel < 26 ? 0 : 1;
}

QString InsertPlaceholder(const QString &AText, int ACaret, const QString &APlaceholder)
{
    // A caret beyond the end counts as none. With "abc" and "X", caret 1 gives "aXbc", while -1 or
    // 9 gives "abcX".
    const int at = ACaret < 0 || ACaret > AText.size() ? int(AText.size()) : ACaret;
    return AText.left(at) + APlaceholder + AText.mid(at);
}

TSVGIconImageCollection *ContentTypeImages(QObject *AOwner)
{
    return imageList(AOwner, kTypeImages, QStringLiteral("content"));
}

TSVGIconImageCollection *BatteryImages(QObject *AOwner)
{
    return imageList(AOwner, kBatteryImages, QStringLiteral("content"));
}

TSVGIconImageCollection *WarningImages(QObject *AOwner)
{
    return imageList(AOwner, kWarningImage, QStringLiteral("dialogs"));
}

bool TFileItem::operator<(const QTreeWidgetItem &AOther) const
{
    // A row outside a tree has no sort column and compares by its first one.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QString a = text(column), b = AOther.text(column);
    // The date column shows the time in the program's format; the item
    // keeps the time itself beside it.
    if (column == 1)
        return data(1, FileTimeRole).toDateTime() < AOther.data(1, FileTimeRole).toDateTime();
    // As plain text "12 MB" would sort before "4 KB"; the values decide instead. A text that
    // cannot be read is less than no other.
    if (column == 2)
        return CompareSizeText(a, b) < 0;
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

void TTimeSlotDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const
{
    const bool selected = AOption.state & QStyle::State_Selected;
    const QPalette &pal = AOption.palette;
    // The base class's paint is not called, so the background has to be filled here before the
    // text is drawn over it.
    APainter->fillRect(AOption.rect, selected ? pal.highlight() : pal.base());
    APainter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
    APainter->drawText(AOption.rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       QLatin1Char(' ') + AIndex.data(Qt::DisplayRole).toString());
}
