#pragma once
// Launchet's "Mail settings" dialog for the error mail: server, port,
// account, sender and reply address, recipients, subject, transport
// security, the log switch and the on/off switch. Its server, user and
// address histories live in the main program's settings file (Karvel.ini):
// loaded once when the window is first shown, written at OK (never when
// the dialog goes). An unattended run never creates or loads it.

#include "launchet/MailData.h"
#include "ui/KarvelDialog.h"

#include <QString>
#include <QStringList>
#include <memory>

class TSVGIconImageCollection;
namespace Ui {
class TMailDialog;
}

namespace launchet {

// The check made before OK is accepted: empty when the input may be taken,
// else the translated message ("Please specify an SMTP server!", "Please
// specify at least one recipient!").
QString MailDialogCheck(const QString &Server, int RecipientCount);

// The addresses, checked after MailDialogCheck, so that OK never takes what
// no error mail could carry: a sender with "@" must be one mail address
// (else it is a display name without control characters), a reply address
// with "@" too (one without is a name, left out of the mail), and every
// recipient. Empty when all pass; else the message naming the field and
// the address, with Field (and Row for a recipient) set.
enum TMailField { mfNone, mfServer, mfRecipients, mfSender, mfReply };
QString MailAddressCheck(const QString &Sender, const QString &ReplyTo, const QStringList &Recipients,
                         TMailField &Field, int &Row);

// The mask of a password: one black circle per character.
QString PasswordMask(const QString &Pwd);

class TMailDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TMailDialog(QWidget *parent = nullptr);
    ~TMailDialog() override;

    // The record of a new dialog.
    static TMailData DefaultValues() { return DefaultMailData(); }

    // Only the first call with a file name counts: the server, user and
    // address histories are read from AIniName.
    void LoadFromIni(const QString &AIniName);

    // Shows the dialog for AMailDat. Prompt: caption of the "Enable mail
    // delivery" box, which is hidden when Prompt is empty; ShowPwd shows the
    // "Show password" box. True on OK with AMailDat updated and the
    // histories written to the file LoadFromIni named.
    bool Execute(const QString &Prompt, bool ShowPwd, TMailData &AMailDat);

    // The address history (most recent first).
    const QStringList &AddressHistory() const { return hl; }

public slots:
    void bbPasswordClick();
    void cbShowPwdClick();
    void cbSecureCloseUp();
    void AddRecipientClick();
    void RemoveRecipientClick();
    void EditRecipientClick();
    void OKBtnClick();
    void CancelBtnClick();

private:
    void showPassword();
    void SaveHistories();

    std::unique_ptr<Ui::TMailDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    QString FIniName;
    QString MailPwd;
    QStringList hl;
    TSecTransfer fSecureMode = stNone;
};

// The dialog Launchet creates at start-up (null until then).
extern TMailDialog *MailDialog;
// The dialog, created first when it does not exist.
TMailDialog *GetMailDialog();

} // namespace launchet
