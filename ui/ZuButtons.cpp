/*
 * Draws and runs two kinds of glyph buttons: a push button that can close its dialog with a
 * result, and a speed button that takes no focus and can stay down as one of a group. Both paint
 * through TButtonDraw::Draw, which measures glyph and caption, has CalcButtonLayout place them and
 * paints them over the background the button has drawn. The speed button's mouse, shortcut and
 * action paths meet in SetDown, which settles the down state, and in Click, which reports it.
 * Buttons of a group find each other as direct children of one parent with the same group index.
 * SetButtonGlyphs gives a set of buttons their images from one collection.
 */
#include "ui/ZuButtons.h"

#include "foundation/SvgIconCollection.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>

// Places glyph and caption along one axis, horizontal for left and right layouts and vertical for
// top and bottom, and centres each on the other axis. Margin -1 means that the margin is worked
// out here; a negative Spacing means the same for the gap.
TButtonLayoutRects CalcButtonLayout(const QRect &Client, const QPoint &Offset, QSize GlyphSize,
                                    QSize TextSize, TButtonLayout Layout, int Margin, int Spacing,
                                    bool RightToLeft)
{
    const QSize clientSize = Client.size();
    // Right-to-left swaps only the left and right layouts; glyphs above or below the caption stay
    // where they are.
    if (RightToLeft) {
        if (Layout == blGlyphLeft)
            Layout = blGlyphRight;
        else if (Layout == blGlyphRight)
            Layout = blGlyphLeft;
    }
    const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
    QPoint glyphPos;
    QPoint textPos;
    if (horizontal) {
        // The added 1 rounds an odd remainder up: a glyph 15 high in a client 22 high starts at
        // (22 - 15 + 1) / 2 = 4.
        glyphPos.setY((clientSize.height() - GlyphSize.height() + 1) / 2);
        textPos.setY((clientSize.height() - TextSize.height() + 1) / 2);
    } else {
        glyphPos.setX((clientSize.width() - GlyphSize.width() + 1) / 2);
        textPos.setX((clientSize.width() - TextSize.width() + 1) / 2);
    }
    // With one part absent there is no gap to keep. This also turns a negative Spacing into 0, so
    // with Margin -1 the remaining part is centred and not placed at a third of the free room.
    if (TextSize.width() == 0 || GlyphSize.width() == 0)
        Spacing = 0;

    const int clientAxis = horizontal ? clientSize.width() : clientSize.height();
    const int glyphAxis = horizontal ? GlyphSize.width() : GlyphSize.height();
    const int textAxis = horizontal ? TextSize.width() : TextSize.height();
    if (Margin == -1) {
        // Both values free: the room is split in three. Client 100, glyph 16 and text 40 leave 44,
        // so margin and gap are 14 and the text runs from 44 to 84.
        if (Spacing < 0) {
            Margin = (clientAxis - (glyphAxis + textAxis)) / 3;
            Spacing = Margin;
        } else {
            // Only the margin is free: glyph and text are centred as one block. Client 100, glyph
            // 16, gap 4 and text 40 give (100 - 60 + 1) / 2 = 20.
            Margin = (clientAxis - (glyphAxis + Spacing + textAxis) + 1) / 2;
        }
    } else if (Spacing < 0) {
        // Only the gap is free: the text is centred in what the margin and glyph leave over.
        // Client 100, margin 10, glyph 16 and text 40 give a gap of 17, with 17 left after the
        // text.
        Spacing = (clientAxis - (Margin + glyphAxis) - textAxis) / 2;
    }

    switch (Layout) {
    case blGlyphLeft:
        glyphPos.setX(Margin);
        textPos.setX(glyphPos.x() + GlyphSize.width() + Spacing);
        break;
    case blGlyphRight:
        // The margin counts from the far edge here, and the text is placed back from the glyph.
        // Client 100, margin 20, glyph 16, gap 4 and text 40 put the glyph at 64 and the text at
        // 20.
        glyphPos.setX(clientSize.width() - Margin - GlyphSize.width());
        textPos.setX(glyphPos.x() - Spacing - TextSize.width());
        break;
    case blGlyphTop:
        glyphPos.setY(Margin);
        textPos.setY(glyphPos.y() + GlyphSize.height() + Spacing);
        break;
    case blGlyphBottom:
        glyphPos.setY(clientSize.height() - Margin - GlyphSize.height());
        textPos.setY(glyphPos.y() - Spacing - TextSize.height());
        break;
    }
    // Up to here positions count from the client's own corner; Offset moves glyph and text
    // together, which gives the pressed look.
    const QPoint shift = Client.topLeft() + Offset;
    return {glyphPos + shift, QRect(textPos + shift, TextSize)};
}

// Returns the caption's rectangle, already shifted by Offset. No background is painted here, so
// the caller must have drawn its own before the call.
QRect TButtonDraw::Draw(QPainter &Canvas, const QWidget &Widget, const QRect &Client,
                        const QPoint &Offset, const QString &Caption, TButtonLayout Layout,
                        int Margin, int Spacing, TButtonState State, bool Transparent,
                        bool RightToLeft, bool WordWrap)
{
    Q_UNUSED(Transparent);
    FImageSize = FImages ? FImages->Size() : QSize(0, 0);
    // An index outside the collection counts as no glyph; its size is then zero, and the layout
    // places the caption alone.
    const bool hasGlyph = FImages && FImageIndex >= 0 && FImageIndex < FImages->Count();
    const QSize glyphSize = hasGlyph ? FImageSize : QSize(0, 0);

    // The same flags serve for measuring and for drawing, so that line breaks and the accelerator
    // mark take the room that was measured.
    const int textFlags = Qt::AlignCenter | Qt::TextShowMnemonic
                          | (WordWrap ? Qt::TextWordWrap : 0);
    QSize textSize(0, 0);
    if (!Caption.isEmpty()) {
        const QFontMetrics fm(Widget.font());
        // The width limits the wrapped lines; the height of 0 does not cut the result, which grows
        // with the text.
        textSize = fm.boundingRect(QRect(0, 0, Client.width(), 0), textFlags, Caption).size();
    }
    const TButtonLayoutRects r = CalcButtonLayout(Client, Offset, glyphSize, textSize, Layout,
                                                  Margin, Spacing, RightToLeft);
    if (hasGlyph) {
        const QIcon icon = FImages->Icon(FImageIndex);
        // The device pixel ratio gives a pixmap with enough pixels for a scaled screen, while it
        // is still drawn at glyphSize.
        const QPixmap pm = icon.pixmap(glyphSize, Widget.devicePixelRatioF(),
                                       State == bsDisabled ? QIcon::Disabled : QIcon::Normal);
        Canvas.drawPixmap(QRect(r.GlyphPos, glyphSize), pm);
    }
    if (!Caption.isEmpty()) {
        // The style draws the caption in its own text colour, greyed when disabled.
        Widget.style()->drawItemText(&Canvas, r.TextBounds, textFlags, Widget.palette(),
                                     State != bsDisabled, Caption, QPalette::ButtonText);
    }
    return r.TextBounds;
}

// ---- TZuButton ----------------------------------------------------------------------

TZuButton::TZuButton(QWidget *parent) : TGlyphButton(parent)
{
    // The focused button answers Enter itself (see keyPressEvent); Qt must
    // not make the first button the default one on its own.
    setAutoDefault(false);
    // The window is looked up at each click, so the button may be moved to another dialog after it
    // was made. In a window that is no TKarvelDialog the result has no effect.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_modalResult == mrNone)
            return;
        if (auto *dlg = qobject_cast<TKarvelDialog *>(window()))
            dlg->SetModalResult(m_modalResult);
    });
}

TZuButton::~TZuButton() = default;

void TZuButton::SetWordWrap(bool wrap)
{
    if (m_wordWrap != wrap) {
        m_wordWrap = wrap;
        update();
    }
}

void TZuButton::SetCancel(bool cancel)
{
    m_cancel = cancel;
}

// Adds the glyph to Qt's own hint along the layout's axis and keeps at least 8 pixels beyond it on
// the other. A hint of 80 x 24 with a 24 x 24 glyph on the left and a spacing of 4 becomes 108 x
// 32.
QSize TZuButton::sizeHint() const
{
    QSize s = QPushButton::sizeHint();
    if (m_draw.FImages) {
        const QSize g = m_draw.FImages->Size();
        if (m_layout == blGlyphLeft || m_layout == blGlyphRight)
            s = QSize(s.width() + g.width() + m_spacing, std::max(s.height(), g.height() + 8));
        else
            s = QSize(std::max(s.width(), g.width() + 8), s.height() + g.height() + m_spacing);
    }
    return s;
}

void TZuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Text and icon are taken out of the option because the style is to paint only the bevel; Draw
    // adds both in this button's own layout.
    opt.text.clear();
    opt.icon = QIcon();
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);

    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    const bool pressed = isDown() || isChecked();
    const TButtonState state = !isEnabled() ? bsDisabled : pressed ? bsDown : bsUp;
    QPoint offset;
    // The style decides how far the content of a pressed button moves, which may be not at all.
    if (pressed)
        offset = QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, this),
                        style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, this));
    m_lastCaption = m_draw.Draw(p, *this, content, offset, text(), m_layout, m_margin, m_spacing,
                                state, true, layoutDirection() == Qt::RightToLeft, m_wordWrap);
    if (hasFocus()) {
        QStyleOptionFocusRect fr;
        fr.initFrom(this);
        fr.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
    }
}

void TZuButton::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries KeypadModifier, so that one is masked out; Enter with Ctrl,
    // Shift or Alt goes on to the base class. Accepting the event keeps it from reaching the
    // dialog, which could press its default button as well.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TZuButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is a second press.
    mousePressEvent(event);
}

// ---- TZuSpeedButton -------------------------------------------------------------------

TZuSpeedButton::TZuSpeedButton(QWidget *parent) : TGlyphButton(parent)
{
    // Without focus a click on the button leaves the keyboard with the control that had it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    resize(23, 22);
}

TZuSpeedButton::~TZuSpeedButton() = default;

void TZuSpeedButton::SetGroupIndex(int index)
{
    if (m_groupIndex != index) {
        m_groupIndex = index;
        // A button that is down when it joins a group releases the one that was down there. The
        // new index must be stored first, since ButtonPressed compares the siblings with it.
        if (m_down && index != 0)
            ButtonPressed();
        if (index == 0 && m_down)
            SetDown(false);
    }
}

// A button without a group cannot be put down. Without m_allowAllUp a button that is down refuses
// to go up by this call; it is released when a sibling goes down and calls ButtonPressed.
void TZuSpeedButton::SetDown(bool down)
{
    if (m_groupIndex == 0)
        down = false;
    if (m_down == down || (m_down && !m_allowAllUp))
        return;
    m_down = down;
    // A disabled button keeps its disabled look; paintEvent takes the right state from m_down once
    // it is enabled again.
    if (isEnabled())
        m_state = down ? bsExclusive : bsUp;
    // setChecked makes the action report a change, which comes back into ActionChanged. m_down is
    // already set by then, so the two agree and SetDown is not entered again.
    if (m_action && m_action->isCheckable())
        m_action->setChecked(down);
    update();
    if (down)
        ButtonPressed();
}

void TZuSpeedButton::ButtonPressed()
{
    // Group 0 means no group, and without a parent there are no siblings to release.
    if (m_groupIndex == 0 || !parentWidget())
        return;
    const auto siblings = parentWidget()->findChildren<TZuSpeedButton *>(Qt::FindDirectChildrenOnly);
    for (TZuSpeedButton *b : siblings) {
        if (b == this || b->m_groupIndex != m_groupIndex)
            continue;
        // The sibling's fields are written directly because SetDown would refuse to release it
        // while m_allowAllUp is false. m_down is cleared before the action is unchecked, so that
        // the action's change signal finds both in agreement.
        if (b->m_down) {
            b->m_down = false;
            if (b->isEnabled())
                b->m_state = bsUp;
            if (b->m_action && b->m_action->isCheckable())
                b->m_action->setChecked(false);
            b->update();
        }
        b->m_allowAllUp = m_allowAllUp;
    }
}

void TZuSpeedButton::SetAllowAllUp(bool allow)
{
    if (m_allowAllUp == allow)
        return;
    m_allowAllUp = allow;
    // The permission holds for the group, so siblings with the same index take it over; buttons of
    // group 0 stand alone and keep their own.
    if (m_groupIndex != 0 && parentWidget()) {
        const auto siblings = parentWidget()->findChildren<TZuSpeedButton *>(Qt::FindDirectChildrenOnly);
        for (TZuSpeedButton *b : siblings)
            if (b->m_groupIndex == m_groupIndex)
                b->m_allowAllUp = allow;
    }
}

void TZuSpeedButton::SetFlat(bool flat)
{
    if (m_flat != flat) {
        m_flat = flat;
        update();
    }
}

void TZuSpeedButton::SetTransparent(bool transparent)
{
    if (m_transparent != transparent) {
        m_transparent = transparent;
        update();
    }
}

QSize TZuSpeedButton::sizeHint() const
{
    return QSize(23, 22);
}

void TZuSpeedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The enabled state is brought into m_state at paint time. Disabling also ends a press in
    // progress, so a later release does not click; enabling restores the down look from m_down.
    if (!isEnabled()) {
        m_state = bsDisabled;
        m_dragging = false;
    } else if (m_state == bsDisabled) {
        m_state = (m_down && m_groupIndex != 0) ? bsExclusive : bsUp;
    }
    const bool pressed = m_state == bsDown || m_state == bsExclusive;

    QStyleOptionToolButton opt;
    opt.initFrom(this);
    opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (m_down)
        opt.state |= QStyle::State_On;
    if (m_mouseInControl && isEnabled())
        opt.state |= QStyle::State_MouseOver;
    if (!m_transparent)
        p.fillRect(rect(), palette().button());
    // A flat button shows a frame only while it is pressed, down or under the mouse; any other has
    // one at all times.
    if (!m_flat || pressed || (m_mouseInControl && isEnabled())) {
        if (m_flat) {
            opt.state |= QStyle::State_AutoRaise;
            style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, this);
        } else {
            QStyleOptionButton bopt;
            bopt.initFrom(this);
            bopt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &bopt, &p, this);
        }
    }
    QPoint offset;
    if (pressed)
        offset = m_flat ? QPoint(1, 0) : QPoint(1, 1);
    // The content keeps one pixel from each edge: a button of 23 x 22 leaves 21 x 20 for glyph and
    // caption.
    m_draw.Draw(p, *this, rect().adjusted(1, 1, -1, -1), offset, text(), m_layout, m_margin,
                m_spacing, m_state, m_transparent, layoutDirection() == Qt::RightToLeft, false);
}

void TZuSpeedButton::mousePressEvent(QMouseEvent *event)
{
    // Ignoring the event passes it on to the parent widget.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    // A button that is already down keeps its look during the press. m_dragging marks the press as
    // begun here; moves and releases without it are ignored.
    if (!m_down) {
        m_state = bsDown;
        update();
    }
    m_dragging = true;
    event->accept();
}

void TZuSpeedButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // A button that is up looks pressed only while the pointer is over it, which shows whether
    // letting go would click; one that is down looks the same either way.
    const TButtonState wanted = rect().contains(event->position().toPoint())
                                    ? (m_down ? bsExclusive : bsDown)
                                    : (m_down ? bsExclusive : bsUp);
    if (wanted != m_state) {
        m_state = wanted;
        update();
    }
}

void TZuSpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    const bool inside = rect().contains(event->position().toPoint());
    if (m_groupIndex == 0) {
        m_state = bsUp;
        m_mouseInControl = m_mouseInControl && inside;
        update();
    } else if (inside) {
        // SetDown may refuse, as for the down button of a group that must keep one down. The look
        // is therefore taken from m_down afterwards and not from the state asked for.
        SetDown(!m_down);
        m_state = m_down ? bsExclusive : bsUp;
        update();
    } else {
        m_state = m_down ? bsExclusive : bsUp;
        update();
    }
    // Click comes last, so its receivers find the button in its final state. A release outside the
    // button is a cancelled click.
    if (inside)
        Click();
}

void TZuSpeedButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press on a button that is down clicks at once and does not toggle it. m_dragging
    // stays false from the first release, so the release that follows adds no further click.
    if (m_down && event->button() == Qt::LeftButton)
        Click();
    else
        mousePressEvent(event);
}

void TZuSpeedButton::Click()
{
    // The signal goes out before the action is triggered, so directly connected receivers run
    // first.
    emit clicked(m_down);
    if (m_action)
        m_action->trigger();
}

void TZuSpeedButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Hovering starts only on an enabled button, while leaveEvent ends it in either state.
    if (isEnabled() && !m_mouseInControl) {
        m_mouseInControl = true;
        update();
    }
}

void TZuSpeedButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (m_mouseInControl) {
        m_mouseInControl = false;
        update();
    }
}

bool TZuSpeedButton::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        // The caption's accelerator clicks an enabled button whose parent shows.
        if (isEnabled() && isVisible() && parentWidget() && parentWidget()->isVisible()) {
            // The order is that of a mouse release: first the down state, then the click that
            // reports it.
            if (m_groupIndex != 0)
                SetDown(!m_down);
            Click();
        }
        // The shortcut counts as handled even when the button could not be clicked, and the base
        // class does not add a click of its own.
        return true;
    }
    return QAbstractButton::event(event);
}

void TZuSpeedButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // paintEvent derives the disabled state from isEnabled, so a change of it needs a repaint to
    // show.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
}

void TZuSpeedButton::SetAction(QAction *action)
{
    if (m_action == action)
        return;
    // Changes of the old action must no longer reach this button. With a null action the values
    // copied last stay as they are.
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    m_action = action;
    if (action) {
        connect(action, &QAction::changed, this, [this] { ActionChanged(true); });
        ActionChanged(false);
    }
}

void TZuSpeedButton::ActionChanged(bool keepOwnValues)
{
    if (!m_action)
        return;
    setText(m_action->text());
    setToolTip(m_action->toolTip());
    setEnabled(m_action->isEnabled());
    setVisible(m_action->isVisible());
    const QVariant img = m_action->property("ImageIndex");
    // The first copy takes the action's image in any case; later changes set it only while the
    // button has none, so an image given to the button itself survives.
    if (img.isValid() && (!keepOwnValues || ImageIndex() < 0))
        SetImageIndex(img.toInt());
    const QVariant group = m_action->property("GroupIndex");
    // The group is set before the down state because SetDown forces a button of group 0 up.
    if (group.isValid())
        SetGroupIndex(group.toInt());
    if (m_action->isCheckable() && m_groupIndex != 0 && m_down != m_action->isChecked()) {
        // With m_allowAllUp false, SetDown would refuse to release a button whose action was
        // unchecked, so the permission is lent for this one call.
        const bool allow = m_allowAllUp;
        m_allowAllUp = true;   // the action's state wins
        SetDown(m_action->isChecked());
        m_allowAllUp = allow;
    }
}

// Works in two passes: the names are collected and their icons loaded first, then each button gets
// its image. The collection is created with Owner and shared by the buttons, so it must live as
// long as they use it.
TSVGIconImageCollection *SetButtonGlyphs(QObject *Owner,
                                         std::initializer_list<std::pair<QAbstractButton *, const char *>> Buttons,
                                         const QString &Group)
{
    auto *glyphs = new TSVGIconImageCollection(Owner);
    glyphs->SetSize(QSize(24, 24));
    // A name used by several buttons is added once: "a", "b", "a" make two images, and the third
    // button shows the first one.
    for (const auto &[button, name] : Buttons)
        if (glyphs->IndexOf(QString::fromLatin1(name)) < 0)
            glyphs->AddBuiltin(QString::fromLatin1(name));
    TKarvelDialog::LoadDialogIcons({glyphs}, Group);
    for (const auto &[button, name] : Buttons) {
        // The index is looked up by name, since with repeated names it differs from the button's
        // place in the list. A null button matches none of the branches below and is passed over,
        // though its name has been added.
        const int index = glyphs->IndexOf(QString::fromLatin1(name));
        if (auto *push = qobject_cast<TZuButton *>(button)) {
            push->SetImages(glyphs);
            push->SetImageIndex(index);
        } else if (auto *speed = qobject_cast<TZuSpeedButton *>(button)) {
            speed->SetImages(glyphs);
            speed->SetImageIndex(index);
        } else if (button) {
            // A plain button shows the glyph beside its caption; the icon
            // is drawn anew for the palette of the moment.
            button->setIcon(glyphs->Icon(index));
            button->setIconSize(glyphs->Size());
        }
    }
    return glyphs;
}

