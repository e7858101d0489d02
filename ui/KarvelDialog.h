#pragma once
// The one dialog base of the suite. Every dialog form derives from
// TKarvelDialog instead of QDialog, so that all of them behave alike:
//
//  - Modal results are the class library's numbers (mrOk 1, mrCancel 2,
//    ..., mrClose 11; see below). ShowModal() returns the modal result.
//  - Setting a modal result other than mrNone ends a modal run once control
//    is back in the event loop; a handler that runs later in the same click
//    may set mrNone again to keep the dialog open (as a check of the input
//    does). A button given a modal result (SetButtonModalResult, or the
//    ModalResult property of a TZuButton) sets it when clicked, before the
//    button's own handlers run.
//  - Closing through the frame (window manager, system menu) gives mrCancel.
//  - Escape clicks the dialog's cancel button (SetCancelButton, or any
//    visible, enabled button whose property "Cancel" is true, e.g. a
//    TZuButton with Cancel set); that button decides the result (it may be
//    mrNo or a dialog's own "-1"). Without a cancel button Escape does
//    nothing, as in the class library.
//  - F11 shows the active control's hint (its tool tip, or HintText()) in a
//    self-closing message window.
//  - Placement: SetFormPosition(APos, Above) before the modal run, and
//    FitToMonitor() after FormShow() has sized the dialog.
//  - Translation: TranslateForm() translates the form in "dialogs-svg"
//    (the shared dialogs' text domain) unless told another domain.
//  - Glyphs: LoadDialogIcons() replaces the SVG of icon lists by the icons
//    of the "dialogs" icon pack.
//  - Tests: while a TDialogSeam is installed (ui/DialogSeam.h), every modal
//    run is recorded and answered from the seam's script, so no person is
//    needed.
//  - Nobody there (offscreen, minimal, a batch logon; ui/DialogSeam.h): a
//    dialog that no seam answers is not shown; UnattendedResult() reports
//    it (a message to standard error and the run's log, a question as one
//    nobody answered) and gives the result, mrCancel unless a form says
//    otherwise. So nothing waits unseen and no test can hang.
//
// Qt does the scaling for the monitor's DPI; forms are laid out in
// device-independent pixels at 96 DPI (see FormUtils.h).

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QKeyEvent;
class QCloseEvent;
class QShowEvent;
class TSVGIconImageCollection;

// Modal results (the class library's values).
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;
inline constexpr TModalResult mrClose = 11;

// The class library's message types (icon and standard caption).
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Which monitor a dialog opens on when it is centred (DefaultPos, CenterPos).
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

// The text domain of the shared dialogs and the icon group of their glyphs.
inline constexpr const char *DialogsTextDomain = "dialogs-svg";
inline constexpr const char *DialogsIconGroup = "dialogs";

class TKarvelDialog : public QDialog
{
    Q_OBJECT
public:
    // Dialogs belong to the application: no parent unless a caller wants one.
    explicit TKarvelDialog(QWidget *parent = nullptr);
    ~TKarvelDialog() override;

    // Runs the dialog modally and returns its modal result (mrCancel when it
    // was closed through its frame). Under a test seam the run is scripted.
    TModalResult ShowModal();

    // The modal result: mrNone while the dialog runs; setting another value
    // ends a modal run when control returns to the event loop.
    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult result);

    // Clicking Button sets the modal result Result (before the button's own
    // handlers, so they may reset it to mrNone).
    void SetButtonModalResult(QAbstractButton *button, TModalResult result);

    // The button Escape clicks; null: the first visible, enabled button with
    // the property "Cancel" set (TZuButton's Cancel).
    void SetCancelButton(QAbstractButton *button);
    QAbstractButton *CancelButton() const;

    // Placement (FormUtils.h): APos is DefaultPos, CenterPos or a corner.
    void SetFormPosition(const QPoint &APos, bool Above = false);
    void FitToMonitor();
    TDefaultMonitor DefaultMonitor() const { return m_defaultMonitor; }
    void SetDefaultMonitor(TDefaultMonitor monitor) { m_defaultMonitor = monitor; }

    // Translates the form's texts in Domain (default "dialogs-svg") and
    // registers the form class's uic context for that domain.
    void TranslateForm(const QString &domain = QString::fromLatin1(DialogsTextDomain));

    // Takes the icons of the "dialogs" pack (or Group) into the lists.
    static void LoadDialogIcons(const QList<TSVGIconImageCollection *> &lists,
                                const QString &group = QString::fromLatin1(DialogsIconGroup));

    // The hint F11 shows: the focused control's tool tip (nearest widget up
    // the parent chain that has one). Dialogs may add their own sources.
    virtual QString HintText() const;
    // Shows HintText() by the self-closing message window (nothing when empty).
    void ShowHint();

    // What a test seam records of this dialog: its main text (default: the
    // texts of the visible labels, one per line) and a kind (default -1;
    // the message window gives its message type).
    virtual QString SeamText() const;
    virtual int SeamKind() const { return -1; }

    // When nobody can answer: what the dialog reports and the result it
    // ends with instead of being shown. Default: a question nobody can
    // answer (UnattendedQuestion()), mrCancel.
    virtual TModalResult UnattendedResult();
    // The question a dialog asks, for that report: SeamText(), else the
    // window title.
    virtual QString UnattendedQuestion() const;

    // Called while the dialog is being shown, before FitToMonitor: the place
    // where a dialog sizes itself to its content.
    virtual void FormShow() {}

    // Called when the dialog moved to a monitor of another logical DPI
    // (rescale what was scaled for the old one, e.g. icon lists).
    virtual void FormAfterMonitorDpiChanged(int OldDpi, int NewDpi)
    {
        Q_UNUSED(OldDpi);
        Q_UNUSED(NewDpi);
    }
    // The logical DPI the dialog is laid out for now (FormUtils.h).
    int CurrentDpi() const { return m_dpi; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public slots:
    // Frame close and QDialog's own reject path: mrCancel.
    void reject() override;
    // Ends a modal run with Result (kept as the modal result).
    void done(int result) override;

private:
    void closeSoon();
    // Runs the range checks that wait for the dialog's end (a number edit
    // left for Cancel); False when one refuses and the dialog stays.
    bool WaitingChecksPass(TModalResult result);

    TModalResult m_modalResult = mrNone;
    TDefaultMonitor m_defaultMonitor = dmActiveForm;
    QPointer<QAbstractButton> m_cancelButton;
    bool m_closePending = false;
    bool m_screenWatched = false;
    int m_dpi = 96;
};
