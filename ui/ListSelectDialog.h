#pragma once
// A borderless popup with one list: it opens at a point (below the button
// that asked for it), sizes itself to its items, closes as soon as it loses
// the focus or the user clicks elsewhere, and reports a click on an item
// through OnSelect with the number the item carries (the text viewer's
// code-page choice passes the code page).

#include "ui/KarvelDialog.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QListWidgetItem;
namespace Ui {
class TListSelectDialog;
}

// Receives the chosen item's number.
using TOnSelect = std::function<void(int)>;

// One row per item, 17 pixels at 96 DPI.
inline constexpr int ListSelectRowHeight = 17;

// The popup's client size (pure): Width is the widest item text. MinWidth is
// kept when the text plus 11 fits into it, else the text plus 22; the height
// is Count x RowHeight + 6, or AHeight when that is given and smaller.
QSize ListSelectClientSize(int TextWidth, int Count, int MinWidth, int AHeight,
                           int RowHeight = ListSelectRowHeight);

class TListSelectDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TListSelectDialog(QWidget *parent = nullptr);
    ~TListSelectDialog() override;

    void Clear();
    // The items with their numbers; AIndex >= 0 selects that item.
    void Assign(const QStringList &AItems, const QList<int> &Numbers, int AIndex);
    // Appends AItem numbered by its position.
    void Add(const QString &AItem);
    // Appends AItem with the number AIndex.
    void AddItem(const QString &AItem, int AIndex);
    // Appends Prefix + each string (numbered by position).
    void AddList(const QStringList &AItems, const QString &Prefix);
    QString GetItem(int Index) const;
    int Count() const;
    // The number item Index carries (-1 outside the list).
    int ItemNumber(int Index) const;

    // Sizes the popup to its items and shows it (not modal) at APos.
    void ShowList(const QPoint &APos, int AHeight);

    QColor ListColor() const;
    void SetListColor(const QColor &color);
    bool Sorted() const;
    void SetSorted(bool sorted);
    // The minimum client width (0 after creation).
    int MinWidth() const { return FWidth; }
    void SetMinWidth(int width) { FWidth = width; }
    void SetOnSelect(TOnSelect onSelect) { FOnSelect = std::move(onSelect); }

    // The height of one row at the current DPI.
    int RowHeight() const;

public slots:
    void lbSelectClick(QListWidgetItem *item);

protected:
    bool event(QEvent *e) override;

private:
    std::unique_ptr<Ui::TListSelectDialog> ui;
    int PixelsPerInchOnCreate = 96;
    int FWidth = 0;
    TOnSelect FOnSelect;
};
