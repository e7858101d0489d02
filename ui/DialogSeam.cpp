#include "ui/DialogSeam.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

namespace {

TDialogSeam *&CurrentSeam()
{
    static TDialogSeam *current = nullptr;
    return current;
}

QString PlainCaption(QString text)
{
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

} // namespace

TDialogSeam::TDialogSeam() : m_outer(CurrentSeam())
{
    CurrentSeam() = this;
}

TDialogSeam::~TDialogSeam()
{
    if (CurrentSeam() == this)
        CurrentSeam() = m_outer;
}

TDialogSeam *TDialogSeam::Current()
{
    return CurrentSeam();
}

TDialogSeam &TDialogSeam::Push(const TDialogAnswer &answer)
{
    m_queue.push_back(answer);
    return *this;
}

TDialogSeam &TDialogSeam::Answer(TModalResult result)
{
    return Push(TDialogAnswer{{}, {}, result, false});
}

TDialogSeam &TDialogSeam::Click(const QString &button)
{
    return Push(TDialogAnswer{{}, button, mrNone, false});
}

TDialogSeam &TDialogSeam::Act(std::function<void(TKarvelDialog &)> action)
{
    return Push(TDialogAnswer{std::move(action), {}, mrNone, false});
}

TDialogSeam &TDialogSeam::CloseFrame()
{
    return Push(TDialogAnswer{{}, {}, mrNone, true});
}

TDialogSeam &TDialogSeam::Key(int key)
{
    return Act([key](TKarvelDialog &dialog) {
        QWidget *target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        if (dialog.isVisible()) {
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &release);
        }
    });
}

TDialogSeam &TDialogSeam::Wait()
{
    return Push(TDialogAnswer{});
}

TDialogRecord TDialogSeam::Last() const
{
    return m_shown.isEmpty() ? TDialogRecord{} : m_shown.last();
}

QStringList TDialogSeam::Texts() const
{
    QStringList texts;
    for (const TDialogRecord &r : m_shown)
        texts << r.Text;
    return texts;
}

void TDialogSeam::Clear()
{
    m_queue.clear();
    m_shown.clear();
}

int TDialogSeam::BeginRun(TKarvelDialog &dialog, TDialogAnswer &answer)
{
    if (m_queue.empty()) {
        answer = m_default;
    } else {
        answer = m_queue.front();
        m_queue.pop_front();
    }

    TDialogRecord record;
    record.Form = dialog.objectName();
    record.Title = dialog.windowTitle();
    record.Text = dialog.SeamText();
    record.Kind = dialog.SeamKind();

    QList<QAbstractButton *> buttons;
    for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
        if (b->isVisible() && qobject_cast<QPushButton *>(b))
            buttons << b;
    // Reading order: rows from top to bottom, left to right in a row.
    std::stable_sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) {
        const QPoint pa = a->mapToGlobal(QPoint(0, 0));
        const QPoint pb = b->mapToGlobal(QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (QAbstractButton *b : buttons) {
        record.Buttons << PlainCaption(b->text());
        auto *pb = qobject_cast<QPushButton *>(b);
        if (pb && pb->isDefault())
            record.DefaultButton = PlainCaption(b->text());
    }
    m_shown << record;
    return m_shown.size() - 1;
}

void TDialogSeam::EndRun(int index, TModalResult result, bool timedOut)
{
    if (index < 0 || index >= m_shown.size())
        return;
    m_shown[index].Result = result;
    m_shown[index].TimedOut = timedOut;
}
