#pragma once
// Mouse and keyboard input sent straight to a widget (no test module of Qt
// needed): press and release, a double click, a key press.

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace uiinput {

inline void Send(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void Click(QWidget *w, const QPoint &pos)
{
    Send(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

inline void DoubleClick(QWidget *w, const QPoint &pos)
{
    Click(w, pos);
    Send(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

inline void Key(QWidget *w, int key, const QString &text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// The ways to leave a number edit for a dialog's Cancel without
// cancelling, and then to end the dialog with OK.
enum class TCancelGesture {
    SlideOff,   // press on Cancel, move off it, release there; then click OK
    TabOn,      // Tab to Cancel, Tab on to OK, Enter
    EnterInEdit // no Cancel at all: Enter in the edit (the default button)
};

inline void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Types Text into Edit (which has the focus) and makes Gesture.
inline void LeaveForCancelThenOk(QWidget *Edit, QWidget *Cancel, QWidget *Ok, TCancelGesture Gesture,
                                 const QString &Text)
{
    Edit->window()->activateWindow();
    Settle();
    Edit->setFocus(Qt::OtherFocusReason);
    Edit->setProperty("text", Text);
    switch (Gesture) {
    case TCancelGesture::SlideOff: {
        // A press moves the focus to the button first.
        Cancel->setFocus(Qt::MouseFocusReason);
        const QPoint centre = Cancel->rect().center();
        Send(Cancel, QEvent::MouseButtonPress, centre, Qt::LeftButton);
        const QPoint away(centre.x(), -Cancel->height());
        Send(Cancel, QEvent::MouseMove, away, Qt::LeftButton);
        Send(Cancel, QEvent::MouseButtonRelease, away, Qt::NoButton);
        Settle();
        Ok->setFocus(Qt::MouseFocusReason);
        Send(Ok, QEvent::MouseButtonPress, Ok->rect().center(), Qt::LeftButton);
        Settle();
        Send(Ok, QEvent::MouseButtonRelease, Ok->rect().center(), Qt::NoButton);
        break;
    }
    case TCancelGesture::TabOn:
        Cancel->setFocus(Qt::TabFocusReason);
        Settle();
        Ok->setFocus(Qt::TabFocusReason);
        Settle();
        Key(QApplication::focusWidget() ? QApplication::focusWidget() : Ok, Qt::Key_Return, QStringLiteral("\r"));
        break;
    case TCancelGesture::EnterInEdit:
        Key(Edit, Qt::Key_Return, QStringLiteral("\r"));
        break;
    }
    Settle();
}

} // namespace uiinput
