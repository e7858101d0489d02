#pragma once
// The suite's message window: a text with an icon and up to three image
// buttons, an optional caption (the text before the first "|" of a
// message), placed near the control that caused it, optionally closing
// itself after a delay. Every error, note and yes/no question of the suite
// goes through the routines below; mdtCustom (no icon, no button, closing
// itself) shows the F11 hints.
//
// Each call creates its own window and frees it afterwards, so a message
// shown while another one is open (a timer, an exception handler) never
// frees the outer window under its modal loop. The global ShowMsgDialog
// points at the innermost window while one is shown.

#include "ui/FormUtils.h"
#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>

class QTimer;
class TSVGIconImageCollection;
namespace Ui { class TShowMsgDialog; }

enum TMsgDialogType {
    mdtInformation,
    mdtWarning,
    mdtError,
    mdtConfirm,
    mdtConfirmError,
    mdtConfirmRetry,
    mdtConfirmCancel,
    mdtConfirmYesNo,
    mdtCustom
};

// The class library's message buttons (which one is the default).
enum TMsgDlgBtn {
    mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
    mbHelp, mbClose
};

// The message window (form "ShowMsgDialog").
class TShowMsgDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TShowMsgDialog(QWidget *parent = nullptr);
    ~TShowMsgDialog() override;

    // Shows AHint ("caption|message") modally; mrNone for an empty text
    // (nothing shown), else the button's modal result, or mrCancel when the
    // window closed itself, by a key or through its frame.
    TModalResult Execute(const QPoint &APos, const QString &AHint, int Delay,
                         TMsgDialogType DlgType, TMsgDlgBtn DefaultButton,
                         TDefaultMonitor AMonitor);

    bool RunTimer() const { return m_runTimer; }
    TMsgDialogType DlgType() const { return m_dlgType; }
    QTimer *Timer() const { return m_timer; }
    TSVGIconImageCollection *Glyphs() const { return m_imlGlyphs; }
    TSVGIconImageCollection *Icons() const { return m_imlIcons; }

    void FormShow() override;
    void FormAfterMonitorDpiChanged(int OldDpi, int NewDpi) override;
    QString SeamText() const override;
    int SeamKind() const override { return m_dlgType; }
    // Nobody there: information, warnings and errors are messages for
    // standard error and the run's log (the window's result: mrCancel, as
    // when it closed itself); the confirmations are questions; the F11
    // hint is dropped.
    TModalResult UnattendedResult() override;

public slots:
    void TimerTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool FormKeyDown(QKeyEvent *event);
    void ScaleImageLists(int FromDpi, int ToDpi);

    Ui::TShowMsgDialog *ui;
    QTimer *m_timer;
    TSVGIconImageCollection *m_imlGlyphs;
    TSVGIconImageCollection *m_imlIcons;
    bool m_runTimer = false;
    TMsgDialogType m_dlgType = mdtInformation;
    QString m_caption;   // the message text
    QString m_textCaption; // the caption the text brought ("caption|message")
    int m_iconIndex = -1;
};

// The window being shown (innermost); null when none is.
extern TShowMsgDialog *ShowMsgDialog;

TModalResult ShowMessageDialog(const QPoint &APos, const QString &Msg, int Delay,
                               TMsgDialogType DlgType, TMsgDlgBtn DefaultButton,
                               TDefaultMonitor AMonitor);
TModalResult ShowMessageDialog(const QString &Msg, TMsgDialogType DlgType);

TModalResult ErrorDialog(const QString &Msg, int Delay = 0);
TModalResult ErrorDialog(const QPoint &APos, const QString &Msg,
                         TDefaultMonitor AMonitor = dmActiveForm);
TModalResult InfoDialog(const QString &Msg, int Delay = 0);
TModalResult InfoDialog(const QPoint &APos, const QString &Msg,
                        TDefaultMonitor AMonitor = dmActiveForm);
// True when answered "Yes".
bool ConfirmDialog(const QString &Msg);
bool ConfirmDialog(const QPoint &APos, const QString &Msg, TMsgDlgBtn DefaultButton = mbYes,
                   TDefaultMonitor AMonitor = dmActiveForm);
// True when answered "Retry".
bool ConfirmRetryDialog(const QString &Msg);

// ---- pure parts, for the window and its tests --------------------------------------

// "caption|message" split at the first "|"; no "|": empty caption.
struct TMsgText
{
    QString Caption;
    QString Message;
};
TMsgText SplitMsgText(const QString &AHint);

// Milliseconds after which the window closes itself; 0 when it stays:
// Delay > 0: Delay seconds; mdtCustom otherwise: 120 ms per character of
// the message plus 2000 ms.
int MsgAutoCloseMs(TMsgDialogType DlgType, int Delay, const QString &Message);

// One button of the window as a type sets it up.
struct TMsgButtonSpec
{
    bool Visible = false;
    const char *Caption = "";    // untranslated text ("&Yes", "Cancel", ...)
    const char *Glyph = "";      // glyph name in the glyph list
    TModalResult Result = mrNone;
    bool Default = false;
};
struct TMsgLayoutSpec
{
    const char *Icon = "";       // "" for none
    TMsgButtonSpec Left, Center, Close;
};
TMsgLayoutSpec MsgLayoutFor(TMsgDialogType DlgType, TMsgDlgBtn DefaultButton);
// The type's standard caption (untranslated): "Warning", "Error",
// "Information", "Confirm", or "" for mdtCustom.
const char *MsgStandardCaption(TMsgDialogType DlgType);

// The SVG the shared dialogs carry for their glyphs and icons (the
// program's built-in icons); the "dialogs" icon pack replaces them when it
// is loaded.
QByteArray DialogIconSvg(const QString &name);

// Shows an exception that reached the event loop in the message window
// (the program start-up of ProgramStart installs it; calling it again does
// no harm).
void InstallMessageExceptionHandler();
