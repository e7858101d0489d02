#pragma once
// The dialog that asks for one password: a prompt of one or more lines, a
// masked edit with a button that pastes the clipboard, optionally a "Skip"
// button (result mrYes) and optionally the choice of the AES key length.
//
// Passwords are kept whole: the 8-bit variants hand the text over as UTF-8
// bytes, so no character the user typed is lost.

#include "ui/KarvelDialog.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <memory>

class TSVGIconImageCollection;
namespace Ui {
class TPasswordDialog;
}

// Key lengths of the encryption choice (the key modes of the AES scheme).
inline constexpr int EncModeAuto = 0;
inline constexpr int EncMode128 = 1;
inline constexpr int EncMode256 = 3;

// Sizes of the dialog for a prompt (pure; all values in the form's pixels).
struct TPasswordDialogSize
{
    int PromptHeight = 0;   // Lines x (FontHeight + G) + 2 x G
    int TopHeight = 0;      // 2 x G + PromptHeight
    int ClientWidth = 0;    // widened to TextWidth + 2 x PromptLeft when narrower than TextWidth
    int ClientHeight = 0;   // the panels' heights, plus EncHeight with Enc
};
TPasswordDialogSize PasswordDialogSize(int Lines, int FontHeight, int G, int TextWidth, int PromptLeft,
                                       int ClientWidth, int InputHeight, int BottomHeight, bool Enc,
                                       int EncHeight);

// The message that refuses a password longer than a stored password may be
// (StoredPasswordBytes of UTF-8); empty when it fits. The new-password
// dialog refuses such an entry when the password is to be stored, so what
// is stored is what was typed; prompts for a logon take any length.
QString PasswordTooLongText(const QString &Pwd);

class TPasswordDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TPasswordDialog(QWidget *parent = nullptr);
    ~TPasswordDialog() override;

    // Returns mrOk (Pwd := the entry; with Enc, EncMode := 0, 1 or 3),
    // mrYes for "Skip" or mrCancel; Pwd and EncMode change only on mrOk.
    TModalResult Execute(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                         QString &Pwd, int &EncMode);
    // The same without the encryption choice (Enc is not used); Pwd
    // receives the entry as UTF-8.
    TModalResult Execute(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                         QByteArray &Pwd, int &EncMode);
    // Without skip button and encryption choice; the second at DefaultPos.
    TModalResult Execute(const QPoint &APos, const QString &Title, const QString &Prompt, QByteArray &Pwd);
    TModalResult Execute(const QString &Title, const QString &Prompt, QByteArray &Pwd);

    // F11: an edit's placeholder text first, else the control's hint.
    QString HintText() const override;
    QString SeamText() const override;

public slots:
    void bbPasteClick();
    void btnSkipClick();
    void OKBtnClick();
    void CancelBtnClick();

private:
    TModalResult Run(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                     int EncMode);
    int SelectedEncMode() const;

    std::unique_ptr<Ui::TPasswordDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    // The designed height of the encryption group.
    int Hgt = 49;
};

// The dialog while one of the routines below shows it.
extern TPasswordDialog *PasswordDialog;

// Each creates the dialog, runs Execute and frees the dialog again.
TModalResult InputPassword(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                           QString &Pwd, int &EncMode);
// Without the encryption choice; Pwd as UTF-8.
TModalResult InputPassword(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                           QByteArray &Pwd, int &EncMode);
// At DefaultPos, without the encryption choice; Pwd as UTF-8.
TModalResult InputPassword(const QString &Title, const QString &Prompt, bool Skip, QByteArray &Pwd);
