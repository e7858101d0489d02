#pragma once

// How the main window draws its group box and its task list: the group
// names with a leading blank, the task files 5 pixels from the edge with a
// selection in sky blue and navy under the plain look. The items keep their
// data and check states; only the painting is the window's own.

#include <QColor>
#include <QObject>
#include <QStyledItemDelegate>

class QComboBox;

// The colours of a selected task-list item: sky blue (0xF0CAA6 as BGR) with
// navy text (0x800000) under the plain look, else the active style's
// highlight colours.
QColor TaskSelectionColor();
QColor TaskSelectionTextColor();

// The items of the group box: a blank, then the name, in the active style's
// colours for disabled and normal items, the highlight colours for the
// selected one.
class TGroupItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
};

// The face of a closed group box, drawn like its items (leading blank).
class TGroupBoxFace : public QObject
{
public:
    explicit TGroupBoxFace(QComboBox *Box);
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QComboBox *FBox;
};

// The items of the task list: check box as the style draws it, the text 5
// pixels behind it, the selection in TaskSelectionColor.
class TTaskItemDelegate : public QStyledItemDelegate
{
public:
    // The text's distance from the left edge of the item (behind the check
    // box).
    static constexpr int TextIndent = 5;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
};

// Installs the drawing on the group box and the task list.
void SetTaskItemDrawing(QComboBox *Groups, QAbstractItemView *Tasks);
