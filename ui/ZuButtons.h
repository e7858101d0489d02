#pragma once
// The two button controls of the suite's forms, both taking their glyph
// from an SVG icon list instead of a bitmap:
//   TZuButton       a push button (default and cancel behaviour, modal
//                   result, word wrap) that draws glyph and caption itself;
//   TZuSpeedButton  a speed button (flat, grouped, can stay down, takes no
//                   focus) that can follow an action.
// Both lay glyph and caption out with one TButtonDraw, by the class
// library's rules for glyph buttons; the frame and background come from the
// active QStyle, so the buttons follow the light and the dark style.

#include "foundation/SvgIconCollection.h"
#include "ui/KarvelDialog.h"

#include <QAbstractButton>
#include <initializer_list>
#include <utility>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>

class QAction;
class QPainter;

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Where glyph and caption go inside Client (both already moved by Client's
// top-left corner and Offset).
struct TButtonLayoutRects
{
    QPoint GlyphPos;
    QRect TextBounds;
};

// The layout rules of glyph buttons: Margin -1 centres glyph and text as a
// block (with Spacing < 0 the free space is split in three equal parts);
// a given Margin with Spacing < 0 centres the text in what is left.
// Without text or glyph the spacing is 0. RightToLeft swaps left and right.
TButtonLayoutRects CalcButtonLayout(const QRect &Client, const QPoint &Offset, QSize GlyphSize,
                                    QSize TextSize, TButtonLayout Layout, int Margin, int Spacing,
                                    bool RightToLeft);

// Lays out and draws a glyph (greyed when disabled) and a caption.
class TButtonDraw
{
public:
    TSVGIconImageCollection *FImages = nullptr;
    int FImageIndex = -1;
    QSize FImageSize;            // from the icon list at each draw
    bool FThemeTextColor = true;
    bool FThemesEnabled = false;

    // The caption's rectangle. Widget gives font, palette and style.
    QRect Draw(QPainter &Canvas, const QWidget &Widget, const QRect &Client, const QPoint &Offset,
               const QString &Caption, TButtonLayout Layout, int Margin, int Spacing,
               TButtonState State, bool Transparent, bool RightToLeft, bool WordWrap);
};

// What both buttons share: the glyph from an icon list, its layout, and a
// repaint when one of them (or the list's icons) changes.
template <class Base>
class TGlyphButton : public Base
{
public:
    using Base::Base;

    TSVGIconImageCollection *Images() const { return m_draw.FImages; }
    void SetImages(TSVGIconImageCollection *images)
    {
        if (m_draw.FImages == images)
            return;
        QObject::disconnect(m_imagesChanged);
        m_draw.FImages = images;
        if (images)
            m_imagesChanged = QObject::connect(images, &TSVGIconImageCollection::Changed, this,
                                               qOverload<>(&QWidget::update));
        this->update();
    }
    int ImageIndex() const { return m_draw.FImageIndex; }
    void SetImageIndex(int index) { Set(m_draw.FImageIndex, index); }
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout layout) { Set(m_layout, layout); }
    // The layout as a number, for form files (blGlyphLeft 0 ... blGlyphBottom 3).
    int LayoutValue() const { return m_layout; }
    void SetLayoutValue(int layout) { SetLayout(static_cast<TButtonLayout>(layout & 3)); }
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing) { Set(m_spacing, spacing); }
    int Margin() const { return m_margin; }
    // Values below -1 are ignored.
    void SetMargin(int margin)
    {
        if (margin >= -1)
            Set(m_margin, margin);
    }

protected:
    template <class T>
    void Set(T &field, T value)
    {
        if (field != value) {
            field = value;
            this->update();
        }
    }

    TButtonDraw m_draw;
    TButtonLayout m_layout = blGlyphTop;
    int m_spacing = 4;
    int m_margin = -1;

private:
    QMetaObject::Connection m_imagesChanged;
};

class TZuButton : public TGlyphButton<QPushButton>
{
    Q_OBJECT
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int Layout READ LayoutValue WRITE SetLayoutValue)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
public:
    explicit TZuButton(QWidget *parent = nullptr);
    ~TZuButton() override;

    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool wrap);
    // Escape in the dialog clicks the (first visible) cancel button.
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool cancel);
    // Clicking sets the dialog's modal result (mrNone: nothing).
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }

    // Where the last paint put the caption (for tests and accessibility).
    QRect LastCaptionRect() const { return m_lastCaption; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_wordWrap = false;
    bool m_cancel = false;
    int m_modalResult = mrNone;
    QRect m_lastCaption;
};

class TZuSpeedButton : public TGlyphButton<QAbstractButton>
{
    Q_OBJECT
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int Layout READ LayoutValue WRITE SetLayoutValue)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
public:
    explicit TZuSpeedButton(QWidget *parent = nullptr);
    ~TZuSpeedButton() override;

    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int index);
    bool Down() const { return m_down; }
    // Ignored without GroupIndex (always up), and when the button is down
    // and AllowAllUp is off. Going down releases the group's other buttons.
    void SetDown(bool down);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool allow);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);
    TButtonState State() const { return m_state; }

    // Follows the action: caption, hint, enabled, visible, image index
    // (property "ImageIndex" of the action, taken when the button has none),
    // group index (property "GroupIndex") and Down with the action's
    // checked state; a click triggers the action.
    void SetAction(QAction *action);
    QAction *Action() const { return m_action; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ButtonPressed();   // tells the group
    void ActionChanged(bool keepOwnValues);
    void Click();

    int m_groupIndex = 0;
    bool m_down = false;
    bool m_dragging = false;
    bool m_allowAllUp = false;
    bool m_flat = false;
    bool m_transparent = true;
    bool m_mouseInControl = false;
    TButtonState m_state = bsUp;
    QPointer<QAction> m_action;
};

// Gives each button its glyph by name: one icon list (owned by Owner) of
// those names at 24 x 24, filled from the icon pack Group; returns the list.
// A TZuButton or TZuSpeedButton draws the glyph from the list, any other
// button gets it as its icon.
TSVGIconImageCollection *SetButtonGlyphs(QObject *Owner,
                                         std::initializer_list<std::pair<QAbstractButton *, const char *>> Buttons,
                                         const QString &Group = QString::fromLatin1(DialogsIconGroup));

