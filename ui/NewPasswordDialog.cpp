/*
 * Lets the user choose a new password in a modal dialog and rates the entry with a coloured bar
 * while it is typed. The free functions at the top compute colours, rating, picture and verdict
 * without touching the form; the dialog feeds them from its edits. The Execute variants end in the
 * one that takes a QString, which sets up the form, runs it and writes Pwd only after OK. OK
 * passes through FormCloseQuery, Cancel does not. NewPassword goes through RunNewPwdDialog, which
 * decides which form is used and frees it afterwards.
 */
#include "ui/NewPasswordDialog.h"

#include "filetools/Crypt.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/PasswordDialog.h"
#include "ui/PasswordStrength.h"
#include "ui/ZuButtons.h"
#include "ui_NewPasswordDialog.h"

#include <QEvent>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <cmath>

TNewPwdDialog *NewPwdDialog = nullptr;

namespace {

constexpr uint32_t kBarRed = 0x0000FF;
constexpr uint32_t kBarYellow = 0x00FFFF;
constexpr uint32_t kBarGreen = 0x008000;
constexpr uint32_t kBarFrame = 0x000000;

int Part(uint32_t Bgr, int Shift)
{
    return static_cast<int>((Bgr >> Shift) & 0xFF);
}

// A + (B - A) x T per colour part, rounded.
uint32_t Blend(uint32_t A, uint32_t B, double T)
{
    uint32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const double v = Part(A, shift) + (Part(B, shift) - Part(A, shift)) * T;
        // With T between 0 and 1 the rounded part stays within 0 to 255, so it cannot spill into
        // its neighbour. Red to yellow at T = 0.5: the green part is 127.5, rounded to 128, giving
        // 0x0080FF.
        result |= static_cast<uint32_t>(std::lround(v)) << shift;
    }
    return result;
}

} // namespace

QColor ColorFromBgr(uint32_t Bgr)
{
    // The lowest byte is red, the reverse of Qt's 0xRRGGBB order, so the parts are picked out one
    // by one.
    return QColor(Part(Bgr, 0), Part(Bgr, 8), Part(Bgr, 16));
}

uint32_t QualityBarColor(int X, int W)
{
    if (W <= 1)
        return kBarRed;
    // For W = 101 the middle is 50: column 25 is halfway from red to yellow, column 50 is yellow,
    // and column 100 has T = 50 / 50 and is green. W = 2 gives just red and yellow.
    const int middle = W / 2;
    if (X <= middle)
        return middle == 0 ? kBarYellow : Blend(kBarRed, kBarYellow, static_cast<double>(X) / middle);
    const int rest = W - 1 - middle;
    return Blend(kBarYellow, kBarGreen, rest <= 0 ? 1.0 : static_cast<double>(X - middle) / rest);
}

int ShownPasswordQuality(const QString &Pwd, int MinLen)
{
    return Pwd.size() < MinLen ? 0 : GetPasswordQuality(Pwd);
}

QImage DrawQualityBar(const QSize &Size, int Quality, const QColor &Background, const QFont &Font)
{
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    const int w = Size.width();
    const int h = Size.height();
    // A painter cannot work on an image without pixels, so an empty size returns before one is
    // opened.
    if (w <= 0 || h <= 0)
        return image;
    QPainter p(&image);
    // The gradient is painted over the full width first and then covered from the right. A
    // column's colour thus depends on its place, not on Quality, and a weak password shows only
    // the red end. The loop also gives each pixel of the uninitialised image a value.
    for (int x = 0; x < w; ++x) {
        p.setPen(ColorFromBgr(QualityBarColor(x, w)));
        p.drawLine(x, 0, x, h - 1);
    }
    // Integer division rounds down: 150 columns at 33 per cent fill 49. Quality 0 covers the whole
    // gradient.
    const int filled = w * Quality / 100;
    if (filled < w)
        p.fillRect(QRect(filled, 0, w - filled, h), Background);
    p.setPen(ColorFromBgr(kBarFrame));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's size, hence the - 1, which
    // keeps the right and bottom lines inside the image.
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    p.setFont(Font);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QString::number(Quality) + QLatin1Char('%'));
    return image;
}

// The order of the tests decides which message the user sees. With Confirm and MinLen 8: two empty
// entries pass, "abc" twice is npTooShort, and eight characters with a different repeat are
// npMismatch. A first entry that is too short is reported as such even when the repeat differs as
// well. Without Confirm, MinLen is not applied.
TNewPwdCheck CheckNewPassword(const QString &Pwd, const QString &Repeated, bool Confirm, int MinLen, bool Stored)
{
    if (Stored && !PasswordTooLongText(Pwd).isEmpty())
        return npTooLong;
    if (!Confirm)
        return npOk;
    if (Pwd == Repeated && (Pwd.isEmpty() || Pwd.size() >= MinLen))
        return npOk;
    return Pwd.size() < MinLen ? npTooShort : npMismatch;
}

// ---- TNewPwdDialog -----------------------------------------------------------

TNewPwdDialog::TNewPwdDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TNewPwdDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TranslateForm();

    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}, {ui->btnShow, "eye"}});

    SetCancelButton(ui->CancelBtn);
    // Taken from the form before any run; Execute adds it to the window height only when the
    // repeat panel is shown.
    hgt = ui->paConfirm->maximumHeight();
    SetReadOnlyTabStops(this, ScreenReaderActive);
    ui->imgBar->installEventFilter(this);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
TNewPwdDialog::~TNewPwdDialog() = default;

bool TNewPwdDialog::Execute(const QPoint &APos, const QString &Title, QString &Pwd, bool Confirm, bool Show,
                            int MinLen)
{
    SetFormPosition(APos);
    setWindowTitle(Title);
    // Both fields must be set before DrawBar and the close check, which read them.
    FConf = Confirm;
    FMinLen = MinLen;

    // A form used before may still show the password in clear; releasing the button and applying
    // its state masks both edits again.
    ui->btnShow->SetDown(false);
    btnShowClick();
    ui->btnShow->setVisible(Show);
    ui->edtPwd->setText(Show ? Pwd : QString());
    ui->edtRepPwd->setText(Show ? Pwd : QString());
    DrawBar(ui->edtPwd->text());

    ui->paConfirm->setVisible(Confirm);
    // Keeps the focus out of the repeat edit while its panel is hidden.
    ui->edtRepPwd->setFocusPolicy(Confirm ? Qt::StrongFocus : Qt::NoFocus);
    const int clientHeight =
        ui->paPwd->maximumHeight() + ui->paBottom->maximumHeight() + (Confirm ? hgt : 0);
    resize(width(), clientHeight);
    ui->edtPwd->setFocus();

    if (ShowModal() != mrOk)
        return false;
    Pwd = ui->edtPwd->text();
    return true;
}

bool TNewPwdDialog::Execute(const QPoint &APos, const QString &Title, QByteArray &Pwd, bool Confirm, bool Show,
                            int MinLen)
{
    // A stored password offered for change comes back with its own bytes
    // when it is confirmed unchanged, also one that is no UTF-8.
    QString text = PasswordFromBytes(Pwd);
    // The dialog works on the local text, so Pwd keeps its bytes when the user cancels.
    if (!Execute(APos, Title, text, Confirm, Show, MinLen))
        return false;
    Pwd = PasswordToBytes(text);
    return true;
}

bool TNewPwdDialog::Execute(const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen)
{
    return Execute(DefaultPos, Title, Pwd, Confirm, Show, MinLen);
}

bool TNewPwdDialog::Execute(const QString &Title, QByteArray &Pwd, bool Confirm, bool Show, int MinLen)
{
    return Execute(DefaultPos, Title, Pwd, Confirm, Show, MinLen);
}

void TNewPwdDialog::DrawBar(const QString &Pwd)
{
    // Stored before the size test, so ShownQuality is right even while the label has no area to
    // draw on.
    FShownQuality = ShownPasswordQuality(Pwd, FMinLen);
    const QSize size = ui->imgBar->size();
    if (size.isEmpty())
        return;
    const QColor background = palette().color(QPalette::Window);
    ui->imgBar->setPixmap(QPixmap::fromImage(DrawQualityBar(size, FShownQuality, background, ui->imgBar->font())));
}

bool TNewPwdDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The picture is made for one exact size, so a resized label needs a new one. The event still
    // goes on to the base class.
    if (watched == ui->imgBar && event->type() == QEvent::Resize)
        DrawBar(ui->edtPwd->text());
    return TKarvelDialog::eventFilter(watched, event);
}

void TNewPwdDialog::edtPwdChange()
{
    DrawBar(ui->edtPwd->text());
}

void TNewPwdDialog::edtPwdExit()
{
    DrawBar(ui->edtPwd->text());
}

void TNewPwdDialog::btnShowClick()
{
    const QLineEdit::EchoMode mode = ui->btnShow->Down() ? QLineEdit::Normal : QLineEdit::Password;
    ui->edtPwd->setEchoMode(mode);
    ui->edtRepPwd->setEchoMode(mode);
}

bool TNewPwdDialog::FormCloseQuery()
{
    // Each refusal shows its message first and then moves the focus to the edit to correct, so the
    // user can type on at once.
    switch (CheckNewPassword(ui->edtPwd->text(), ui->edtRepPwd->text(), FConf, FMinLen, FStored)) {
    case npOk:
        return true;
    case npTooShort:
        ErrorDialog(TryFormat(DGetText(DialogsTextDomain, "Minimum length of password is %u characters"), {FMinLen}));
        ui->edtPwd->setFocus();
        return false;
    case npMismatch:
        ErrorDialog(DGetText(DialogsTextDomain, "Passwords do not match!"));
        ui->edtRepPwd->setFocus();
        return false;
    case npTooLong:
        ErrorDialog(PasswordTooLongText(ui->edtPwd->text()));
        ui->edtPwd->setFocus();
        return false;
    }
    return false;
}

void TNewPwdDialog::OKBtnClick()
{
    // The check runs before done, so a refused password leaves the dialog open with its entries.
    if (FormCloseQuery())
        done(mrOk);
}

void TNewPwdDialog::CancelBtnClick()
{
    done(mrCancel);
}

QString TNewPwdDialog::HintText() const
{
    // The placeholder of the focused edit takes precedence; an edit without one, or any other
    // widget, gets the base class's hint.
    if (const auto *edit = qobject_cast<const QLineEdit *>(focusWidget())) {
        if (!edit->placeholderText().isEmpty())
            return edit->placeholderText();
    }
    return TKarvelDialog::HintText();
}

// ---- routines --------------------------------------------------------------------

bool RunNewPwdDialog(const std::function<bool(TNewPwdDialog &)> &Action)
{
    // The shared form may be in a modal run further up the stack (a timer or
    // a handler asking again); then this call gets a form of its own instead
    // of freeing that one under its run.
    if (NewPwdDialog && NewPwdDialog->isVisible()) {
        // Lives on the stack and ends with this call; the global pointer keeps naming the outer
        // form.
        TNewPwdDialog own;
        return Action(own);
    }
    if (!NewPwdDialog)
        NewPwdDialog = new TNewPwdDialog();
    TNewPwdDialog *dialog = NewPwdDialog;
    // A destructor does the freeing, so it also happens when Action throws. A hidden shared form
    // that existed before the call is freed as well.
    struct Cleanup
    {
        TNewPwdDialog *dialog;
        ~Cleanup()
        {
            // Action may have changed the global pointer; it is cleared only while it still names
            // this form, and before the delete, so it is not left dangling.
            if (NewPwdDialog == dialog)
                NewPwdDialog = nullptr;
            delete dialog;
        }
    } cleanup{dialog};
    return Action(*dialog);
}

bool NewPassword(const QPoint &APos, const QString &Title, QByteArray &Pwd, bool Confirm, bool Show, int MinLen)
{
    return RunNewPwdDialog(
        [&](TNewPwdDialog &d) { return d.Execute(APos, Title, Pwd, Confirm, Show, MinLen); });
}

bool NewPassword(const QPoint &APos, const QString &Title, QByteArray &Pwd)
{
    // Without Confirm the 8 refuses nothing; it only holds the bar at 0% for shorter entries.
    return NewPassword(APos, Title, Pwd, false, false, 8);
}
