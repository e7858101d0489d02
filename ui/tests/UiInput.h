#pragma once
// Mouse and keyboard input sent straight to a widget (no test module of Qt
// needed): press and release, a double click, a key press.

#include <QApplication>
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

} // namespace uiinput
