/*
 * Gives dialogs a modal run that ends with a numeric result. ShowModal clears the old result, then
 * either returns at once when nobody can answer or enters exec(), with a test seam's script queued
 * beforehand. A result comes in through SetModalResult, which leaves the closing to the event
 * loop, or straight through done(), where reject() leads as well. Both ways ask WaitingChecksPass;
 * a refusal sets the result back to mrNone and the dialog stays open.
 */
#include "ui/KarvelDialog.h"

#include "foundation/DisplayWatch.h"
#include "foundation/ImageLoader.h"
#include "foundation/Translation.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/NumberEd.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

namespace {

// Gives the caption as the user reads it: "&Cut && Paste" becomes "Cut & Paste". The pairs are
// parked as a private-use character first, or removing the single marks would take them too.
QString PlainCaption(QString text)
{
    // "&&" is a literal "&"; a single "&" marks the accelerator.
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

// Object names go before captions, in a pass of their own, so a caption cannot hide a button of
// that name. Hidden buttons are passed over; disabled ones are found, but click() does nothing on
// them.
QAbstractButton *FindButton(TKarvelDialog &dialog, const QString &nameOrCaption)
{
    const QString wanted = PlainCaption(nameOrCaption);
    const auto buttons = dialog.findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons)
        if (b->isVisible() && b->objectName() == nameOrCaption)
            return b;
    for (QAbstractButton *b : buttons)
        if (b->isVisible() && PlainCaption(b->text()) == wanted)
            return b;
    return nullptr;
}

} // namespace

TKarvelDialog::TKarvelDialog(QWidget *parent) : QDialog(parent)
{
    m_dpi = FormPixelsPerInch(this);
    // A modal run under the class library gives no "What's this" button.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

TKarvelDialog::~TKarvelDialog() = default;

void TKarvelDialog::SetModalResult(TModalResult result)
{
    m_modalResult = result;
    if (result != mrNone)
        closeSoon();
}

// Results set before the timer fires share one queued close, which reads the latest value: mrOk
// followed by mrCancel ends with mrCancel, and mrOk followed by mrNone keeps the dialog open.
void TKarvelDialog::closeSoon()
{
    if (m_closePending)
        return;
    m_closePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the checks, so that after a refusal the next result can queue a close
        // again.
        m_closePending = false;
        if (m_modalResult != mrNone && isVisible()) {
            if (!WaitingChecksPass(m_modalResult)) {
                m_modalResult = mrNone;
                return;
            }
            // done() asks the checks again, so a check has to bear being run twice for one close.
            done(m_modalResult);
        }
    });
}

void TKarvelDialog::SetButtonModalResult(QAbstractButton *button, TModalResult result)
{
    if (!button)
        return;
    // Read at each click, so a later change of the property takes effect without a new connection.
    // Qt calls handlers in the order they were connected: connect a form's own after this call if
    // they are to reset the result.
    button->setProperty("ModalResult", result);
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        const int r = button->property("ModalResult").toInt();
        if (r != mrNone)
            SetModalResult(r);
    });
}

void TKarvelDialog::SetCancelButton(QAbstractButton *button)
{
    m_cancelButton = button;
}

QAbstractButton *TKarvelDialog::CancelButton() const
{
    // The button set explicitly is returned even when hidden or disabled. If it has been deleted,
    // the QPointer is null and the search takes over.
    if (m_cancelButton)
        return m_cancelButton;
    const auto buttons = findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons)
        if (b->property("Cancel").toBool() && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

void TKarvelDialog::SetFormPosition(const QPoint &APos, bool Above)
{
    ::SetFormPosition(this, APos, Above);
}

void TKarvelDialog::FitToMonitor()
{
    ::FitToMonitor(this);
}

void TKarvelDialog::TranslateForm(const QString &domain)
{
    // metaObject() is virtual, so a call from a derived constructor registers that class; from
    // this base's constructor it would register TKarvelDialog.
    RegisterFormDomain(QString::fromLatin1(metaObject()->className()), domain);
    TranslateComponent(this, domain);
}

void TKarvelDialog::LoadDialogIcons(const QList<TSVGIconImageCollection *> &lists,
                                    const QString &group)
{
    LoadSvgIcons(group, lists);
}

QString TKarvelDialog::HintText() const
{
    for (const QWidget *w = focusWidget(); w; w = w->parentWidget()) {
        if (!w->toolTip().isEmpty())
            return w->toolTip();
        // The dialog's own tool tip still counts, but the search does not go on into a parent
        // window.
        if (w == this)
            break;
    }
    return QString();
}

void TKarvelDialog::ShowHint()
{
    const QString hint = HintText();
    if (!hint.isEmpty())
        ShowMessageDialog(hint, mdtCustom);
}

QString TKarvelDialog::SeamText() const
{
    QStringList texts;
    const auto labels = findChildren<QLabel *>();
    // Visible once the dialog is shown (also asked before it is shown, when
    // nobody can answer).
    for (const QLabel *l : labels)
        if (l->isVisibleTo(this) && !l->text().isEmpty())
            texts << l->text();
    return texts.join(QLatin1Char('\n'));
}

QString TKarvelDialog::UnattendedQuestion() const
{
    const QString text = SeamText();
    return text.trimmed().isEmpty() ? windowTitle() : text;
}

TModalResult TKarvelDialog::UnattendedResult()
{
    ReportUnansweredQuestion(UnattendedQuestion());
    return mrCancel;
}

TModalResult TKarvelDialog::ShowModal()
{
    m_modalResult = mrNone;
    // Reset for a repeated run: a flag left set would make closeSoon() return early, and a
    // button's result would not end the dialog.
    m_closePending = false;

    if (NobodyCanAnswer()) {
        // Not shown: nobody could read or answer it, and a window waiting
        // unseen would hold the run up for ever.
        m_modalResult = UnattendedResult();
        return m_modalResult;
    }
    TDialogSeam *seam = TDialogSeam::Current();
    const bool scripted = seam != nullptr;

    // One run: the watchdog must not touch a later run of the same form.
    static quint64 runCounter = 0;
    const quint64 run = ++runCounter;
    setProperty("karvelRun", run);
    int record = -1;
    bool timedOut = false;

    if (scripted) {
        // Queued before exec(), so it fires inside the modal loop. record and timedOut are locals
        // held by reference, hence the run test before they are touched: after the run the
        // property is gone and reads 0, while runs count from 1.
        QTimer::singleShot(0, this, [this, seam, run, &record, &timedOut] {
            if (property("karvelRun").toULongLong() != run)
                return;   // the run ended before it could be answered
            TDialogAnswer answer{{}, {}, mrNone, true};
            if (seam && TDialogSeam::Current() == seam)
                record = seam->BeginRun(*this, answer);
            // Each step tests isVisible() because the one before may have ended the run. A click
            // that only sets a modal result closes later, so a Result or CloseFrame given with it
            // takes effect first.
            if (answer.Action && isVisible())
                answer.Action(*this);
            if (!answer.Click.isEmpty() && isVisible()) {
                if (QAbstractButton *b = FindButton(*this, answer.Click))
                    b->click();
                else
                    qWarning("Dialog \"%s\": no button \"%s\" to click.",
                             qPrintable(objectName()), qPrintable(answer.Click));
            }
            if (answer.Result != mrNone && isVisible())
                done(answer.Result);
            if (answer.CloseFrame && isVisible())
                close();
            const int watchdog = seam ? seam->WatchdogMs() : 20000;
            QTimer::singleShot(watchdog, this, [this, run, &timedOut] {
                if (property("karvelRun").toULongLong() == run && isVisible()) {
                    // Set before reject() so that EndRun learns why the run ended. mrCancel skips
                    // the range checks, so they cannot hold the dialog open here.
                    timedOut = true;
                    reject();
                }
            });
        });
    }

    {
        // A display that stops answering must not keep a run waiting here.
        const TPersonWait waiting;
        exec();
    }
    setProperty("karvelRun", QVariant());

    // record stays -1 if BeginRun was not reached, and then there is no run to end. The seam may
    // also have been replaced meanwhile.
    if (seam && record >= 0 && TDialogSeam::Current() == seam)
        seam->EndRun(record, m_modalResult, timedOut);
    return m_modalResult;
}

bool TKarvelDialog::WaitingChecksPass(TModalResult result)
{
    // Only a Cancel that cancels leaves a value unchecked: every other way
    // out carries the values of the dialog with it.
    if (result == mrNone || result == mrCancel)
        return true;
    // The cancel button may carry another result: if it has mrNo (7), a result of 7 passes
    // unchecked too, whichever button set it.
    if (QAbstractButton *cancel = CancelButton()) {
        const QVariant r = cancel->property("ModalResult");
        if (r.isValid() && r.toInt() == result)
            return true;
    }
    const auto edits = findChildren<TRangeEdit *>();
    for (TRangeEdit *edit : edits)
        if (!edit->CheckBeforeResult())
            return false;
    return true;
}

// QDialog::accept() comes here with 1, which equals mrOk, and so meets the same checks. On refusal
// QDialog::done() is not called and the modal loop goes on.
void TKarvelDialog::done(int result)
{
    if (!WaitingChecksPass(result)) {
        m_modalResult = mrNone;
        return;
    }
    m_modalResult = result;
    QDialog::done(result);
}

void TKarvelDialog::reject()
{
    // QDialog's own reject() would give 0, which is mrNone here and could not be told from no
    // result.
    done(mrCancel);
}

void TKarvelDialog::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape) {
        if (QAbstractButton *b = CancelButton()) {
            if (b->isEnabled())
                b->click();
        }
        // Accepted even without a usable cancel button, because QDialog's handler would otherwise
        // reject the dialog on Escape.
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_F11) {
        ShowHint();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TKarvelDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimizing; the
    // dialog is then neither sized nor placed anew.
    if (event->spontaneous())
        return;
    if (!m_screenWatched && windowHandle()) {
        m_screenWatched = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen *screen) {
            const int dpi = ScreenPixelsPerInch(screen);
            // Moving from 96 to 144 DPI calls the hook with (96, 144); another screen of equal DPI
            // calls nothing. m_dpi is updated first, so CurrentDpi() is already right inside the
            // hook.
            if (dpi != m_dpi) {
                const int old = m_dpi;
                m_dpi = dpi;
                FormAfterMonitorDpiChanged(old, dpi);
            }
        });
    }
    FormShow();
    // A centred dialog is centred on its final size.
    const QVariant centre = property("karvelCentre");
    if (centre.isValid()) {
        ::SetFormPosition(this, centre.toPoint(), false);
    }
    FitToMonitor();
}

void TKarvelDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}
