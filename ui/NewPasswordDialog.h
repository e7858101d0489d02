#pragma once
// The dialog in which the user chooses a new password: one or two masked
// edits, a button that shows the password in clear, and a bar that rates
// the password (0 to 99 per cent) while it is typed.
//
// Passwords are kept whole: the 8-bit variants hand the text over as UTF-8
// bytes, so no character the user typed is lost.

#include "ui/KarvelDialog.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QFont;
class TSVGIconImageCollection;
namespace Ui {
class TNewPwdDialog;
}

// ---- pure parts --------------------------------------------------------------

// A colour of the form 0x00BBGGRR as Qt's colour.
QColor ColorFromBgr(uint32_t Bgr);

// The colour (0x00BBGGRR) of column X of a quality bar W columns wide: red
// at the left, yellow at column W div 2, green at the right, each colour
// part interpolated linearly and rounded.
uint32_t QualityBarColor(int X, int W);

// The quality the bar shows: 0 while Pwd is shorter than MinLen, else
// GetPasswordQuality.
int ShownPasswordQuality(const QString &Pwd, int MinLen);

// The bar for Quality: the gradient, the part beyond W x Quality / 100
// filled with Background, a black frame and the text "<Quality>%" centred.
QImage DrawQualityBar(const QSize &Size, int Quality, const QColor &Background, const QFont &Font);

// Whether OK may close the dialog: never for a password longer than a
// stored one may be (npTooLong) when Stored; else without Confirm always; with Confirm
// only when both entries are equal and the first is empty or at least
// MinLen long.
enum TNewPwdCheck { npOk, npTooShort, npMismatch, npTooLong };
TNewPwdCheck CheckNewPassword(const QString &Pwd, const QString &Repeated, bool Confirm, int MinLen,
                              bool Stored = true);

// ---- the dialog ----------------------------------------------------------------

class TNewPwdDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TNewPwdDialog(QWidget *parent = nullptr);
    ~TNewPwdDialog() override;

    // True on OK with Pwd := the entry; Pwd unchanged otherwise. With Show
    // both edits start with Pwd and the show button is there; with Confirm
    // the entry must be repeated.
    bool Execute(const QPoint &APos, const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen);
    // Pwd as UTF-8 bytes.
    bool Execute(const QPoint &APos, const QString &Title, QByteArray &Pwd, bool Confirm, bool Show, int MinLen);
    // At DefaultPos.
    bool Execute(const QString &Title, QString &Pwd, bool Confirm, bool Show, int MinLen);
    bool Execute(const QString &Title, QByteArray &Pwd, bool Confirm, bool Show, int MinLen);

    // The close check of OK in confirm mode: shows the minimum-length or the
    // mismatch error and moves the focus to the edit concerned.
    bool FormCloseQuery();

    // Whether the password is to be stored (then it may not be longer than
    // a stored password keeps; the default) or goes to a logon only (any
    // length).
    void SetStored(bool Stored) { FStored = Stored; }
    // The quality the bar shows now.
    int ShownQuality() const { return FShownQuality; }

    QString HintText() const override;

public slots:
    void edtPwdChange();
    void edtPwdExit();
    void btnShowClick();
    void OKBtnClick();
    void CancelBtnClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DrawBar(const QString &Pwd);

    std::unique_ptr<Ui::TNewPwdDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    bool FConf = false;
    bool FStored = true;
    int hgt = 44;        // designed height of the repeat panel
    int FMinLen = 0;
    int FShownQuality = 0;
};

// The shared form (null unless a program created it or a routine below shows it).
extern TNewPwdDialog *NewPwdDialog;

// Creates the shared form when none exists, runs Action on it, then frees
// the form and forgets it (also when Action raises). While the shared form
// is shown, Action runs on a form of its own, so the one shown stays.
bool RunNewPwdDialog(const std::function<bool(TNewPwdDialog &)> &Action);

// Creates the shared form when needed, runs Execute with the password as
// UTF-8 bytes and frees the form again.
bool NewPassword(const QPoint &APos, const QString &Title, QByteArray &Pwd, bool Confirm, bool Show, int MinLen);
// Confirm false, Show false, MinLen 8.
bool NewPassword(const QPoint &APos, const QString &Title, QByteArray &Pwd);
