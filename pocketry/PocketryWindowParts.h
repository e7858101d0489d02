#pragma once
// The pieces of Pocketry's window that stand alone: the file list's rows,
// the drawn time-slot items, the image lists and their tables, and where a
// placeholder goes into the destination.

#include "platform/DeviceBackend.h"

#include <QString>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>

#include <cstdint>

class QObject;
class TSVGIconImageCollection;

// The program's name and version text when its file carries no version
// information.
inline constexpr char PocketryDefName[] = "Pocketry";
inline constexpr char PocketryDefVersion[] = " - Vers. 1.3";

// The image of the content-type list (imlTypes) for a device file's type;
// 0 for every type without its own image.
int ContentTypeImageIndex(platform::TContentType AType);
// The battery image (imlBattery) for a power level: 3 from 76 %, 2 above
// 50 %, 0 below 26 %, else 1.
int BatteryImageIndex(uint32_t ALevel);
// Where a placeholder goes into the destination text: at the remembered
// caret (ACaret, -1 none) or at the end.
QString InsertPlaceholder(const QString &AText, int ACaret, const QString &APlaceholder);

// The window's image lists, from the icon packs ("content" for Pocketry's
// own images, "dialogs" for the warning): content types in the order of
// ContentTypeImageIndex, battery levels in the order of BatteryImageIndex,
// the warning sign.
TSVGIconImageCollection *ContentTypeImages(QObject *AOwner);
TSVGIconImageCollection *BatteryImages(QObject *AOwner);
TSVGIconImageCollection *WarningImages(QObject *AOwner);

// A file-list row that sorts by name without regard to case, by date and
// by the value of its size text.
// The role of a file item's date column that holds the time it shows.
constexpr int FileTimeRole = Qt::UserRole + 2;

class TFileItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &AOther) const override;
};

// The time-slot list draws its items itself: a leading blank, the style's
// text and background colours, the highlight colours for the selected item.
class TTimeSlotDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;
};
