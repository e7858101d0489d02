/*
 * Shows the result of a test mail in one reused modal window, with buttons to view or delete the
 * SMTP log. ShowMailTestDialog creates the window on demand and hands over to Execute, which
 * stores icon, text and log path before it runs the window modally. FormShow then measures that
 * stored text and sizes label and window to fit, so the contents must be in place first. The log
 * viewer is a replaceable function shared by the whole program.
 */
#include "mail/MailTestDialog.h"

#include "foundation/BuConsts.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/ShowTextDialog.h"
#include "ui/ZuButtons.h"
#include "ui_MailTestDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontInfo>
#include <QScreen>

namespace mail {

// Null until ShowMailTestDialog first runs, and null again once the application is about to quit.
TMailTestDialog *MailTestDialog = nullptr;

namespace {

// Icons in the order of the message types.
const char *const IconNames[] = {"warning", "error", "info-blue", "query-green"};

// The suite's text viewer, modal, at the end of the log; tests replace it.
void showLogInViewer(QWidget *, const QString &Title, const QString &FileName)
{
    ShowTextFile(Title, FileName, DefaultPos, stModal, {sbOpen, sbErase, sbPrint, sbSearch},
                 KvSettings.PrinterSettings, true, 0);
}

// Holds the viewer in a function-local static, so it is initialised at first use, whether a caller
// sets it or reads it.
TLogViewer &logViewer()
{
    static TLogViewer viewer = showLogInViewer;
    return viewer;
}

// Only CR LF pairs become LF; a lone CR or LF stays as it is.
QString withLf(const QString &text)
{
    QString s = text;
    return s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

// A null Viewer is replaced by the default, so the stored function is not left empty through this
// call.
void SetMailLogViewer(TLogViewer Viewer)
{
    logViewer() = Viewer ? std::move(Viewer) : TLogViewer(showLogInViewer);
}

TMailTestDialogSize MailTestDialogSize(int TextWidth, int Lines, int LineHeight, int TextLeft, int TextTop,
                                       int Margin, int GroupHeight, int OkHeight)
{
    TMailTestDialogSize s;
    // Multiplying before dividing keeps the 10 % in integer arithmetic: a TextWidth of 300 with
    // TextLeft 50 and Margin 20 gives 330 + 50 + 20 = 400.
    s.ClientWidth = TextWidth * 11 / 10 + TextLeft + Margin;
    s.TextHeight = Lines * LineHeight;
    s.ClientHeight = 3 * TextTop + s.TextHeight + GroupHeight + OkHeight;
    return s;
}

TMailTestDialog::TMailTestDialog(QWidget *parent)
    : TKarvelDialog(parent), ui(new Ui::TMailTestDialog), imlIcons(new TSVGIconImageCollection(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The program's own catalogue holds these texts.
    TranslateForm(QString());
    imlIcons->setObjectName(QStringLiteral("imlIcons"));
    for (const char *name : IconNames)
        imlIcons->Add(QString::fromLatin1(name), DialogIconSvg(QString::fromLatin1(name)));
    imlIcons->SetSize(QSize(32, 32));
    imlGlyphs = SetButtonGlyphs(this, {{ui->btbShowLog, "eye"}, {ui->btbDelLog, "cancel"}, {ui->btbOK, "ok"}});
    LoadDialogIcons({imlIcons});
    // Needs both icon lists, so it comes after SetButtonGlyphs. The 32 pixels set above count as
    // the size at 96 DPI; at 144 DPI they become 48.
    scaleIcons(96, CurrentDpi());
    SetCancelButton(ui->btbOK);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    ui->stInfo->setFocusPolicy(Qt::TabFocus);
}

// Defined here because the unique_ptr needs the complete Ui class, which the header only
// forward-declares.
TMailTestDialog::~TMailTestDialog() = default;

void TMailTestDialog::scaleIcons(int FromDpi, int ToDpi)
{
    for (TSVGIconImageCollection *l : {imlIcons, imlGlyphs}) {
        const QSize s = l->Size();
        l->SetSize(QSize(RescaleDpiValue(s.width(), FromDpi, ToDpi), RescaleDpiValue(s.height(), FromDpi, ToDpi)));
    }
}

void TMailTestDialog::FormAfterMonitorDpiChanged(int OldDpi, int NewDpi)
{
    scaleIcons(OldDpi, NewDpi);
}

bool TMailTestDialog::Execute(const QString &ACaption, const QString &ALogFile, TMsgDlgType DlgType)
{
    m_dlgType = DlgType;
    // mtCustom has no entry among the four icons, so the image is hidden and the list is not
    // indexed with it.
    ui->imgIcon->setVisible(DlgType != mtCustom);
    if (DlgType != mtCustom)
        ui->imgIcon->setPixmap(imlIcons->Pixmap(int(DlgType), ui->imgIcon->size(), devicePixelRatioF()));
    ui->stInfo->setText(withLf(ACaption));
    lfn = ALogFile;
    ui->btbShowLog->setVisible(bool(logViewer()));
    SetFormPosition(DefaultPos);
    ShowModal();
    return true;
}

void TMailTestDialog::FormShow()
{
    // In Qt isVisible() is true only while the window itself is shown, so measuring earlier would
    // leave out the icon's width.
    const int textLeft = (ui->imgIcon->isVisible() ? ui->imgIcon->x() + ui->imgIcon->width() : 0)
                         + ScaleForDpi(10, this);
    const int textTop = ui->stInfo->y();
    const int rightMargin = ScaleForDpi(10, this);
    const QString text = ui->stInfo->text();
    const QFont font = ui->stInfo->font();
    TMailTestDialogSize size =
        MailTestDialogSize(MaxTextWidth(text, font), GetLineCount(text), TextLineHeight(QFontMetrics(font)),
                           textLeft, textTop, ScaleForDpi(20, this), ui->gbLog->sizeHint().height(),
                           ui->btbOK->sizeHint().height());
    // A window wider than the work area would hide the end of the lines:
    // the text wraps at the work area's width instead and the label grows
    // by the lines the wrapping adds, as the label itself lays them out.
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int frame = std::max(0, frameGeometry().width() - geometry().width());
    const int widest = work.width() - ScaleForDpi(WorkAreaMarginLeft + WorkAreaMarginRight, this) - frame;
    const bool wrap = size.ClientWidth > widest;
    // Set on every show, since the reused window may still wrap from an earlier, longer message,
    // and before heightForWidth, whose result depends on it.
    ui->stInfo->setWordWrap(wrap);
    int labelWidth = size.ClientWidth - textLeft - rightMargin;
    if (wrap) {
        labelWidth = widest - textLeft - rightMargin;
        const int height = std::max(size.TextHeight, ui->stInfo->heightForWidth(labelWidth));
        // Must precede the assignment to TextHeight: a text growing from 48 to 80 pixels makes the
        // window 32 taller.
        size.ClientHeight += height - size.TextHeight;
        size.TextHeight = height;
        size.ClientWidth = widest;
    }
    ui->stInfo->setGeometry(textLeft, textTop, labelWidth, size.TextHeight);
    ui->pnMessage->setMinimumHeight(size.TextHeight + 2 * textTop);
    resize(wrap ? widest : std::max(size.ClientWidth, minimumSizeHint().width()),
           std::max(size.ClientHeight, minimumSizeHint().height()));
}

QString TMailTestDialog::SeamText() const
{
    return ui->stInfo->text();
}

void TMailTestDialog::btbShowLogClick()
{
    if (logViewer())
        logViewer()(this, windowTitle(), lfn);
}

void TMailTestDialog::btbDelLogClick()
{
    // With no log file there is nothing to confirm, so the click does nothing.
    if (!QFile::exists(lfn))
        return;
    const QString question = _("Delete log file ") + QLatin1Char('"') + lfn + QStringLiteral("\"?");
    if (ConfirmDialog(BottomRightPos(ui->btbDelLog), question))
        QFile::remove(lfn);
}

void TMailTestDialog::btbOKClick()
{
    done(mrOk);
}

bool ShowMailTestDialog(const QString &ACaption, const QString &ALogFile, TMsgDlgType DlgType)
{
    if (!MailTestDialog) {
        MailTestDialog = new TMailTestDialog();
        // Kept until the program ends, then freed with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            // The window has no parent to delete it, and Qt widgets must be gone before the
            // application object is.
            delete MailTestDialog;
            MailTestDialog = nullptr;
        });
    }
    return MailTestDialog->Execute(ACaption, ALogFile, DlgType);
}

} // namespace mail
