/*
 * Shows messages and questions in a modal window and returns the result of the way it was closed.
 * The short routines at the end lead to ShowMessageDialog, which creates one window for the call
 * and runs Execute on it. Execute splits the text, applies the buttons and icon chosen by
 * MsgLayoutFor and stores the message, type and timer flag. FormShow later reads these to size the
 * window and start the timer. The buttons, the timer and the key handler all end the dialog
 * through a modal result.
 */
#include "ui/MsgDialogs.h"

#include "ui/DialogSeam.h"

#include "foundation/KarvelApplication.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "ui/ZuButtons.h"

#include "ui_ShowMsgDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

TShowMsgDialog *ShowMsgDialog = nullptr;

namespace {

// Design sizes of the form at 96 DPI: the controls keep these distances from
// the right and bottom edges (they are anchored there).
constexpr int DesignClientWidth = 543;
constexpr int DesignClientHeight = 131;

// The position in these two arrays is the image index: FillList adds the pictures in this order,
// and GlyphIndexOf and IconIndexOf return it. A new name also needs the counts 5 and 4 in the
// constructor and in the two searches raised.
const char *const GlyphNames[] = {"close", "cancel", "ok", "error", "arrow-rev-green"};
const char *const IconNames[] = {"warning", "error", "info-blue", "query-green"};

} // namespace

QByteArray DialogIconSvg(const QString &name)
{
    return BuiltinSvgIcon(name);
}

namespace {

void FillList(TSVGIconImageCollection *list, const char *const *names, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromLatin1(names[i]);
        list->Add(name, DialogIconSvg(name));
    }
}

// The layout table holds the English captions; they are translated here at the moment they are
// shown.
QString Tr(const char *text)
{
    return DGetText(DialogsTextDomain, text);
}

// An unknown name gives -1, which Execute takes as "no icon" and hides the picture.
int IconIndexOf(const char *name)
{
    for (int i = 0; i < 4; ++i)
        if (qstrcmp(IconNames[i], name) == 0)
            return i;
    return -1;
}

int GlyphIndexOf(const char *name)
{
    for (int i = 0; i < 5; ++i)
        if (qstrcmp(GlyphNames[i], name) == 0)
            return i;
    return -1;
}

// Messages come with CR LF line breaks; a lone LF is taken as one as well.
QString WithCrLf(const QString &text)
{
    QString s = text;
    // Everything is brought to LF first. Replacing LF directly would turn an existing CR LF into
    // CR CR LF.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

} // namespace

// ---- pure parts ------------------------------------------------------------------------

TMsgText SplitMsgText(const QString &AHint)
{
    // The first bar alone divides: "Disk|Full|Now" gives the caption "Disk" and the message
    // "Full|Now". A text that starts with a bar has an empty caption, and Execute then uses the
    // standard one.
    const int bar = AHint.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {QString(), AHint};
    return {AHint.left(bar), AHint.mid(bar + 1)};
}

int MsgAutoCloseMs(TMsgDialogType DlgType, int Delay, const QString &Message)
{
    // An explicit delay in seconds goes first, also for mdtCustom: 3 gives 3000 ms. Without one, a
    // custom message stays longer the longer it is: 50 characters give 120 * 50 + 2000 = 8000 ms.
    // Zero means that it does not close by itself.
    if (Delay > 0)
        return Delay * 1000;
    if (DlgType == mdtCustom)
        return 120 * static_cast<int>(Message.length()) + 2000;
    return 0;
}

// DefaultButton matters just for the Yes, No and Retry buttons. The Close button of the three
// plain message types is the default whatever is passed, and Cancel is not made the default even
// for mbCancel.
TMsgLayoutSpec MsgLayoutFor(TMsgDialogType DlgType, TMsgDlgBtn DefaultButton)
{
    TMsgLayoutSpec s;
    const TMsgButtonSpec closeInfo{true, "&Close", "close", mrCancel, true};
    const TMsgButtonSpec cancel{true, "Cancel", "cancel", mrCancel, false};
    const TMsgButtonSpec yes{true, "&Yes", "ok", mrYes, DefaultButton == mbYes};
    const TMsgButtonSpec no{true, "&No", "error", mrNo, DefaultButton == mbNo};
    switch (DlgType) {
    case mdtInformation:
        s.Icon = "info-blue";
        s.Close = closeInfo;
        break;
    case mdtWarning:
        s.Icon = "warning";
        s.Close = closeInfo;
        break;
    case mdtError:
        s.Icon = "error";
        s.Close = closeInfo;
        break;
    case mdtConfirm:
        s.Icon = "query-green";
        s.Center = yes;
        s.Close = no;
        break;
    case mdtConfirmError:
        s.Icon = "error";
        s.Center = yes;
        // Looks like Yes but returns mrOk, so a caller of mdtConfirmError must compare with mrOk,
        // not with mrYes.
        s.Center.Result = mrOk;
        s.Close = cancel;
        break;
    case mdtConfirmRetry:
        s.Icon = "error";
        s.Center = {true, "&Retry", "arrow-rev-green", mrRetry, DefaultButton == mbRetry};
        s.Close = cancel;
        break;
    case mdtConfirmCancel:
        s.Icon = "query-green";
        s.Center = yes;
        s.Close = cancel;
        break;
    case mdtConfirmYesNo:
        s.Icon = "query-green";
        s.Left = yes;
        s.Center = no;
        s.Close = cancel;
        break;
    // Keeps the layout as it was constructed. Such a window is ended by its timer or a key press,
    // since Execute turns the timer on for this type.
    case mdtCustom:
        break;
    }
    return s;
}

const char *MsgStandardCaption(TMsgDialogType DlgType)
{
    // The caption follows from the icon, so mdtConfirmError and mdtConfirmRetry are headed "Error"
    // although they ask something. The button passed here has no influence on it.
    const TMsgLayoutSpec s = MsgLayoutFor(DlgType, mbYes);
    if (qstrcmp(s.Icon, "warning") == 0)
        return "Warning";
    if (qstrcmp(s.Icon, "error") == 0)
        return "Error";
    if (qstrcmp(s.Icon, "info-blue") == 0)
        return "Information";
    if (qstrcmp(s.Icon, "query-green") == 0)
        return "Confirm";
    return "";
}

// ---- the window ------------------------------------------------------------------------------

TShowMsgDialog::TShowMsgDialog(QWidget *parent)
    : TKarvelDialog(parent), ui(new Ui::TShowMsgDialog), m_timer(new QTimer(this)),
      m_imlGlyphs(new TSVGIconImageCollection(this)), m_imlIcons(new TSVGIconImageCollection(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    m_timer->setObjectName(QStringLiteral("Timer"));
    // A starting value: Execute sets the real interval before FormShow starts the timer.
    m_timer->setInterval(5000);
    connect(m_timer, &QTimer::timeout, this, &TShowMsgDialog::TimerTimer);
    m_imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
    m_imlIcons->setObjectName(QStringLiteral("imlIcons"));

    // FormCreate: translate, the "dialogs" icons, image lists for this monitor.
    TranslateForm();
    FillList(m_imlGlyphs, GlyphNames, 5);
    FillList(m_imlIcons, IconNames, 4);
    // These are the sizes at 96 DPI; ScaleImageLists below takes them to the current DPI, so they
    // must be set before it runs.
    m_imlGlyphs->SetSize(QSize(24, 24));
    m_imlIcons->SetSize(QSize(32, 32));
    LoadDialogIcons({m_imlGlyphs, m_imlIcons});
    ScaleImageLists(96, CurrentDpi());
    for (TZuButton *b : {ui->btLeft, ui->btCenter, ui->btClose})
        b->SetImages(m_imlGlyphs);

    // Key preview: the form sees every key before its controls.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

TShowMsgDialog::~TShowMsgDialog()
{
    delete ui;
}

void TShowMsgDialog::ScaleImageLists(int FromDpi, int ToDpi)
{
    for (TSVGIconImageCollection *l : {m_imlGlyphs, m_imlIcons}) {
        // Scales from the present size, not from the design size. FromDpi therefore has to be the
        // DPI of the previous scaling, or the factors would add up.
        const QSize s = l->Size();
        l->SetSize(QSize(RescaleDpiValue(s.width(), FromDpi, ToDpi),
                         RescaleDpiValue(s.height(), FromDpi, ToDpi)));
    }
}

void TShowMsgDialog::FormAfterMonitorDpiChanged(int OldDpi, int NewDpi)
{
    ScaleImageLists(OldDpi, NewDpi);
}

TModalResult TShowMsgDialog::Execute(const QPoint &APos, const QString &AHint, int Delay,
                                     TMsgDialogType DlgType, TMsgDlgBtn DefaultButton,
                                     TDefaultMonitor AMonitor)
{
    // An empty text opens no window, and mrNone tells the caller that nothing was asked.
    if (AHint.isEmpty())
        return mrNone;
    SetDefaultMonitor(AMonitor);

    // Puts the buttons back to a known state, so that nothing remains from an earlier run of the
    // same window.
    ui->btLeft->hide();
    ui->btCenter->hide();
    ui->btClose->show();
    ui->btClose->SetCancel(true);
    ui->btClose->setDefault(false);
    ui->btClose->SetModalResult(mrCancel);
    ui->btLeft->setDefault(false);
    ui->btCenter->setDefault(false);

    const TMsgLayoutSpec spec = MsgLayoutFor(DlgType, DefaultButton);
    auto apply = [](TZuButton *b, const TMsgButtonSpec &s) {
        b->setVisible(s.Visible);
        // A hidden button keeps its old caption and result, which cannot be chosen while it is
        // hidden.
        if (!s.Visible)
            return;
        b->setText(Tr(s.Caption));
        b->SetImageIndex(GlyphIndexOf(s.Glyph));
        b->SetModalResult(s.Result);
        b->setDefault(s.Default);
    };
    apply(ui->btLeft, spec.Left);
    apply(ui->btCenter, spec.Center);
    apply(ui->btClose, spec.Close);
    m_iconIndex = IconIndexOf(spec.Icon);
    ui->imgIcon->setVisible(m_iconIndex >= 0);

    const TMsgText text = SplitMsgText(AHint);
    const int closeMs = MsgAutoCloseMs(DlgType, Delay, text.Message);
    // The flag does more than start the timer: FormKeyDown also lets any key close the window
    // while it is set.
    m_runTimer = DlgType == mdtCustom || Delay > 0;
    // The caption given in the text wins over the translated standard one. A type without a
    // standard caption gets an empty title.
    setWindowTitle(text.Caption.isEmpty() ? (*MsgStandardCaption(DlgType) ? Tr(MsgStandardCaption(DlgType)) : QString())
                                          : text.Caption);
    if (m_runTimer)
        m_timer->setInterval(closeMs);

    // Stored before ShowModal, because FormShow, SeamText and UnattendedResult work from these
    // members and not from the arguments.
    m_caption = text.Message;
    m_textCaption = text.Caption;
    m_dlgType = DlgType;
    SetFormPosition(APos, false);
    const TModalResult result = ShowModal();
    // The window may have been closed by a button or key before the time was up; a timer left
    // running would set a result on a finished dialog.
    m_timer->stop();
    return result;
}

void TShowMsgDialog::FormShow()
{
    // Started when the window appears, so the delay counts from then and not from the preparation
    // in Execute.
    if (m_runTimer)
        m_timer->start();
    else
        m_timer->stop();

    if (m_iconIndex >= 0)
        ui->imgIcon->setPixmap(m_imlIcons->Pixmap(m_iconIndex, ui->imgIcon->size(),
                                                  devicePixelRatioF()));
    // The centre button's width is counted even when it is hidden; the left one is added just for
    // the type that shows three buttons.
    int buttonWidth = ui->btCenter->width() + ui->btClose->width();
    if (m_dlgType == mdtConfirmYesNo)
        buttonWidth += ui->btLeft->width();
    // Keeps the text area at least as high as the icon beside it. A custom message has no icon, so
    // its lower limit is the top margin.
    const int minHeight = m_dlgType == mdtCustom ? ui->stInfo->y() : ui->imgIcon->height();
    const QString message = WithCrLf(m_caption);
    const QSize textSize = GetTextSize(message, ui->stInfo->font());

    const int top = ui->stInfo->y();
    // The wider of text and buttons decides. With a top margin of 10, a text starting at x 50,
    // buttons of 200 and a text of 300, the width is 20 + 50 + 300 = 370.
    const int clientWidth = 2 * top + ui->stInfo->x() + std::max(buttonWidth, textSize.width());
    // The label gets plain LF breaks; the CR LF form served for measuring.
    ui->stInfo->setText(QString(message).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    const int textHeight = std::max(textSize.height(), minHeight);
    const int clientHeight = textHeight + 2 * top + ui->btClose->height();
    resize(clientWidth, clientHeight);
    // resizeEvent adapts the label's width but leaves its height alone, so the height is set here.
    ui->stInfo->resize(ui->stInfo->width(), textHeight);
    ui->stInfo->setFocus();
}

void TShowMsgDialog::resizeEvent(QResizeEvent *event)
{
    TKarvelDialog::resizeEvent(event);
    // Anchors: stInfo left, top and right; the buttons right and bottom.
    const int dw = width() - DesignClientWidth;
    // Positions are worked out from the design values on each resize, so no error builds up. A
    // window of 643 x 181 gives dw 100 and dh 50: the Close button goes to 527, 140 and the text
    // becomes 586 wide.
    const int dh = height() - DesignClientHeight;
    ui->stInfo->resize(486 + dw, ui->stInfo->height());
    ui->btLeft->move(247 + dw, 90 + dh);
    ui->btCenter->move(337 + dw, 90 + dh);
    ui->btClose->move(427 + dw, 90 + dh);
}

QString TShowMsgDialog::SeamText() const
{
    return m_caption;
}

// The answer is mrCancel for all types, so a question counts as not confirmed. Plain messages and
// questions are reported through different calls, and custom messages are not reported at all.
TModalResult TShowMsgDialog::UnattendedResult()
{
    const QString text = m_textCaption.isEmpty() ? m_caption : m_textCaption + QLatin1Char('\n') + m_caption;
    switch (m_dlgType) {
    case mdtInformation:
    case mdtWarning:
    case mdtError:
        ReportUnattendedMessage(text);
        return mrCancel;
    case mdtCustom:
        return mrCancel;
    default:
        ReportUnansweredQuestion(text);
        return mrCancel;
    }
}

void TShowMsgDialog::TimerTimer()
{
    // Running out of time equals cancelling; a question with a delay is not taken as agreed.
    SetModalResult(mrCancel);
}

bool TShowMsgDialog::FormKeyDown(QKeyEvent *event)
{
    // F11 closes any of these windows. Returning true tells both callers to swallow the key, so it
    // does not also press a button.
    if (m_runTimer || event->key() == Qt::Key_F11) {
        SetModalResult(mrCancel);
        return true;
    }
    return false;
}

bool TShowMsgDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Handles keys pressed while a child control has the focus; keyPressEvent below does the same
    // for the form itself, which the filter is not installed on.
    if (event->type() == QEvent::KeyPress && isVisible()) {
        if (FormKeyDown(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return TKarvelDialog::eventFilter(watched, event);
}

void TShowMsgDialog::keyPressEvent(QKeyEvent *event)
{
    if (FormKeyDown(event)) {
        event->accept();
        return;
    }
    TKarvelDialog::keyPressEvent(event);
}

// ---- routines ------------------------------------------------------------------------------

TModalResult ShowMessageDialog(const QPoint &APos, const QString &Msg, int Delay,
                               TMsgDialogType DlgType, TMsgDlgBtn DefaultButton,
                               TDefaultMonitor AMonitor)
{
    if (Msg.isEmpty())
        return mrNone;
    // One window per call: a message shown while another is open must not
    // free the outer window under its modal loop.
    TShowMsgDialog *const outer = ShowMsgDialog;
    // Lives on the stack for the length of the call, with its modal loop running inside Execute.
    TShowMsgDialog form;
    form.setObjectName(QStringLiteral("ShowMsgDialog"));
    ShowMsgDialog = &form;
    const TModalResult result = form.Execute(APos, Msg, Delay, DlgType, DefaultButton, AMonitor);
    // Restored before the form is destroyed, so the global does not point to a dead window. Nested
    // messages unwind in reverse order: the inner one gives back the outer, the outer gives back
    // what was there before.
    ShowMsgDialog = outer;
    return result;
}

TModalResult ShowMessageDialog(const QString &Msg, TMsgDialogType DlgType)
{
    return ShowMessageDialog(DefaultPos, Msg, 0, DlgType, mbYes, dmActiveForm);
}

TModalResult ErrorDialog(const QString &Msg, int Delay)
{
    return ShowMessageDialog(DefaultPos, Msg, Delay, mdtError, mbYes, dmActiveForm);
}

TModalResult ErrorDialog(const QPoint &APos, const QString &Msg, TDefaultMonitor AMonitor)
{
    // mbCancel changes nothing here: Close is the default button of an error message in any case.
    return ShowMessageDialog(APos, Msg, 0, mdtError, mbCancel, AMonitor);
}

TModalResult InfoDialog(const QString &Msg, int Delay)
{
    return ShowMessageDialog(DefaultPos, Msg, Delay, mdtInformation, mbYes, dmActiveForm);
}

TModalResult InfoDialog(const QPoint &APos, const QString &Msg, TDefaultMonitor AMonitor)
{
    return ShowMessageDialog(APos, Msg, 0, mdtInformation, mbCancel, AMonitor);
}

bool ConfirmDialog(const QString &Msg)
{
    // True for Yes alone; No, the timer's mrCancel and a closed window all count as a refusal.
    return ShowMessageDialog(DefaultPos, Msg, 0, mdtConfirm, mbYes, dmActiveForm) == mrYes;
}

bool ConfirmDialog(const QPoint &APos, const QString &Msg, TMsgDlgBtn DefaultButton,
                   TDefaultMonitor AMonitor)
{
    return ShowMessageDialog(APos, Msg, 0, mdtConfirm, DefaultButton, AMonitor) == mrYes;
}

bool ConfirmRetryDialog(const QString &Msg)
{
    // mbYes matches no button of this layout, so Retry is not marked as the default; that would
    // take mbRetry.
    return ShowMessageDialog(DefaultPos, Msg, 0, mdtConfirmRetry, mbYes, dmActiveForm) == mrRetry;
}

// ---- exceptions that reach the event loop -----------------------------------------------------

void InstallMessageExceptionHandler()
{
    KarvelApplication::SetExceptionHandler([](const QString &message) {
        // As the class library shows them: the application's title as caption.
        const QString title = QGuiApplication::applicationDisplayName();
        // The title goes before the first bar, so bars inside the exception's message stay in the
        // text. If the title is empty, the caption falls back to "Error".
        ErrorDialog(title + QLatin1Char('|') + message);
    });
}

