/*
 * Lets the user edit the error-mail record in a modal window. Execute copies a TMailData into the
 * widgets, runs the window and copies the values back when it closes with mrOk, so a cancelled
 * edit leaves the record alone. OKBtnClick decides whether that happens: it runs two checks that
 * know nothing of the widgets and sets mrOk when both return an empty text. Password and security
 * mode are held in members beside their widgets. The address list hl feeds the sender, reply and
 * recipient inputs; LoadFromIni has to run before Execute for the stored histories to appear and
 * be saved.
 */
#include "launchet/MailDlg.h"

#include "foundation/BuConsts.h"
#include "foundation/ListUtils.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "mail/MailDialog.h"
#include "mail/MailMessage.h"
#include "ui/FormUtils.h"
#include "ui/InpText.h"
#include "ui/MsgDialogs.h"
#include "ui/NewPasswordDialog.h"
#include "ui/ZuButtons.h"
#include "ui_MailDlg.h"

#include <QCoreApplication>

namespace launchet {

TMailDialog *MailDialog = nullptr;

// The dialog gets no parent, so no other window deletes it. If it is deleted, its destructor sets
// the pointer back to null and the next call here builds a new one.
TMailDialog *GetMailDialog()
{
    if (!MailDialog)
        MailDialog = new TMailDialog;
    return MailDialog;
}

namespace {

const QString ServerSection = QStringLiteral("SmtpServer");
const QString UserSection = QStringLiteral("MailUser");
const QString AddressSection = QStringLiteral("MailTo");
const QString AddressPrefix = QStringLiteral("Address");

} // namespace

QString MailDialogCheck(const QString &Server, int RecipientCount)
{
    // Execute stores the server name trimmed, so a name of blanks alone would be stored as an
    // empty one.
    if (Server.trimmed().isEmpty())
        return _("Please specify an SMTP server!");
    if (RecipientCount == 0)
        return _("Please specify at least one recipient!");
    return QString();
}

// Field is set before each check, so an early return already names the input at fault, and mfNone
// is reached only when everything passed. Row stays -1 unless a recipient is refused. The parsed
// address in box is not used; only success or failure counts.
QString MailAddressCheck(const QString &Sender, const QString &ReplyTo, const QStringList &Recipients,
                         TMailField &Field, int &Row)
{
    QString error;
    mail::TMailAddress box;
    Row = -1;
    // A sender with "@" is the From address; else its display name.
    Field = mfSender;
    if (Sender.contains(QLatin1Char('@')) ? !mail::ParseMailbox(QStringLiteral("From"), Sender, box, error)
                                          : !mail::CheckDisplayName(QStringLiteral("From"), Sender, error))
        return error;
    // A reply address that is only a name is left out of the mail.
    Field = mfReply;
    if (ReplyTo.contains(QLatin1Char('@')) ? !mail::ParseMailbox(QStringLiteral("Reply-To"), ReplyTo, box, error)
                                           : !mail::CheckDisplayName(QStringLiteral("Reply-To"), ReplyTo, error))
        return error;
    Field = mfRecipients;
    for (int i = 0; i < Recipients.size(); ++i) {
        if (!mail::ParseMailbox(QStringLiteral("To"), Recipients[i], box, error)) {
            Row = i;
            return error;
        }
    }
    // The list is stored joined with ",": what would not come back from it
    // as given is refused here rather than cut or merged there. Checked on
    // the whole list, as a quote left open in one entry could run over the
    // comma into the next.
    QStringList given;
    for (const QString &r : Recipients)
        given << r.trimmed();
    // Execute loads and stores the list with these same two functions, so an equal result means
    // the next opening shows the same recipients. The entries are trimmed first so that outer
    // blanks alone do not count as a difference.
    const QStringList read = RecipientList(RecipientText(given));
    if (read != given) {
        Row = 0;
        // Finds the first entry that differs. The bound Row + 1 keeps Row on an existing recipient
        // even when the list read back is longer: with two given and three read, the first two
        // equal, Row stops at 1.
        while (Row + 1 < given.size() && Row < read.size() && read[Row] == given[Row])
            ++Row;
        return TryFormat(_("The recipient \"%s\" cannot be stored: the recipients are kept as one list separated "
                           "by commas, and it would not come back from that list as given."),
                         {Recipients[Row]});
    }
    Field = mfNone;
    return QString();
}

QString PasswordMask(const QString &Pwd)
{
    return QString(Pwd.size(), QChar(0x25CF));
}

// setupUi has to come first, because the calls after it work on the widgets it creates.
TMailDialog::TMailDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TMailDialog)
{
    ui->setupUi(this);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->bbPassword, "edit"},
                                       {ui->bbAddRecipient, "add"},
                                       {ui->bbRemoveRecipient, "remove"},
                                       {ui->bbEditRecipient, "edit"},
                                       {ui->OKBtn, "ok"},
                                       {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
}

// Defined here because the unique_ptr member needs the complete Ui::TMailDialog to delete it, and
// the header only declares that class. A dialog other than the shared one leaves the shared
// pointer alone.
TMailDialog::~TMailDialog()
{
    // The histories were written at OK: a settings file removed since
    // then must not come back holding only them.
    if (MailDialog == this)
        MailDialog = nullptr;
}

void TMailDialog::SaveHistories()
{
    // Without a file name from LoadFromIni there is nowhere to write, and the address history
    // lasts only as long as the dialog.
    if (FIniName.isEmpty())
        return;
    // The server and user histories hold what was loaded; the address
    // history grows with every sender and reply address taken. A file that
    // cannot be written loses only these conveniences (the failure is logged).
    SaveComboHistory(FIniName, ServerSection, true, ui->cbServer, -1);
    SaveComboHistory(FIniName, UserSection, true, ui->cbUser, -1);
    SaveHistory(FIniName, AddressSection, AddressPrefix, true, hl, DefaultHistorySize);
}

void TMailDialog::LoadFromIni(const QString &AIniName)
{
    // FIniName doubles as the mark that loading is done. A second load is refused, while a call
    // with an empty name leaves it unset so that a later call can still load.
    if (!FIniName.isEmpty() || AIniName.isEmpty())
        return;
    FIniName = AIniName;
    LoadComboHistory(FIniName, ServerSection, ui->cbServer, -1);
    LoadComboHistory(FIniName, UserSection, ui->cbUser, -1);
    LoadHistory(FIniName, AddressSection, AddressPrefix, hl, DefaultHistorySize);
}

void TMailDialog::showPassword()
{
    // The field is always filled from MailPwd and never read back, since its text may be just the
    // mask.
    ui->edSmtpPwd->setText(ui->cbShowPwd->isChecked() ? MailPwd : PasswordMask(MailPwd));
}

bool TMailDialog::Execute(const QString &Prompt, bool ShowPwd, TMailData &AMailDat)
{
    ui->cbShowPwd->setVisible(ShowPwd);
    // A password revealed at the last opening starts masked again. The box must be reset before
    // showPassword below, which reads its state.
    ui->cbShowPwd->setChecked(false);
    ui->cbMail->setText(Prompt);
    ui->cbMail->setVisible(!Prompt.isEmpty());

    ui->cbServer->setCurrentText(AMailDat.SMTP);
    ui->cbUser->setCurrentText(AMailDat.Username);
    MailPwd = AMailDat.Password;
    showPassword();
    // Both address boxes are refilled at each opening because hl may have grown since the last
    // one. The record's text is set after the items, as filling an empty combo box makes its first
    // item current.
    ui->cbSender->clear();
    ui->cbSender->addItems(hl);
    ui->cbSender->setCurrentText(AMailDat.Sender);
    ui->cbReply->clear();
    ui->cbReply->addItems(hl);
    ui->cbReply->setCurrentText(AMailDat.ReplyTo);
    ui->lbRecipients->clear();
    ui->lbRecipients->addItems(RecipientList(AMailDat.Recipients));
    // The index is cast to and from TSecTransfer, so the items of the box must stand in the order
    // of that enum. Setting the member together with the index makes cbSecureCloseUp see no change
    // until another mode is picked, which keeps the record's own port.
    fSecureMode = AMailDat.SecureMode;
    ui->cbSecure->setCurrentIndex(static_cast<int>(fSecureMode));
    ui->edPort->setValue(AMailDat.Port);
    ui->edSubject->setText(AMailDat.Subject);
    ui->cbMailLog->setChecked(AMailDat.WriteLog);
    ui->cbMail->setChecked(AMailDat.Enabled);

    if (ShowModal() != mrOk)
        return false;
    AMailDat.SMTP = ui->cbServer->currentText().trimmed();
    AMailDat.Port = ui->edPort->value();
    AMailDat.Username = ui->cbUser->currentText();
    AMailDat.Password = MailPwd;
    AMailDat.Sender = ui->cbSender->currentText();
    AMailDat.ReplyTo = ui->cbReply->currentText();
    // The list is kept with the most recent entry first, so adding the sender last puts it ahead
    // of the reply address.
    AddToHistory(hl, AMailDat.ReplyTo);
    AddToHistory(hl, AMailDat.Sender);
    QStringList recipients;
    for (int i = 0; i < ui->lbRecipients->count(); ++i)
        recipients << ui->lbRecipients->item(i)->text();
    AMailDat.Recipients = RecipientText(recipients);
    AMailDat.SecureMode = fSecureMode;
    AMailDat.Subject = ui->edSubject->text();
    AMailDat.WriteLog = ui->cbMailLog->isChecked();
    AMailDat.Enabled = ui->cbMail->isChecked();
    SaveHistories();
    return true;
}

void TMailDialog::bbPasswordClick()
{
    // The password dialog works on a copy, so MailPwd changes only when that dialog is accepted.
    QString pwd = MailPwd;
    const bool ok = RunNewPwdDialog(
        [&](TNewPwdDialog &d) { return d.Execute(TopLeftPos(ui->bbPassword), windowTitle(), pwd, false, false, 8); });
    if (ok) {
        MailPwd = pwd;
        showPassword();
    }
}

void TMailDialog::cbShowPwdClick()
{
    showPassword();
}

// Choosing another mode replaces the port with the one for that mode. Closing the list on the same
// mode returns early, so a port typed by hand is kept.
void TMailDialog::cbSecureCloseUp()
{
    const auto mode = static_cast<TSecTransfer>(ui->cbSecure->currentIndex());
    if (mode == fSecureMode)
        return;
    ui->edPort->setValue(mailkeep::PortForSecureMode(mode));
    fSecureMode = mode;
}

void TMailDialog::AddRecipientClick()
{
    QString address;
    if (!InputText(CursorPos(), _("New mail recipient"), _("Address:"), false, QString(), &hl, false, address))
        return;
    address = address.trimmed();
    if (address.isEmpty())
        return;
    // MatchFixedString ignores case, so an address that differs from an existing entry only in
    // case counts as present and is dropped without a message.
    const auto found = ui->lbRecipients->findItems(address, Qt::MatchFixedString);
    if (found.isEmpty()) {
        ui->lbRecipients->addItem(address);
        ui->lbRecipients->setCurrentRow(ui->lbRecipients->count() - 1);
    }
}

void TMailDialog::RemoveRecipientClick()
{
    const int row = ui->lbRecipients->currentRow();
    if (row < 0)
        return;
    const QString text =
        TryFormat(_("Remove recipient:\r\n%s\r\nfrom list?"), {ui->lbRecipients->item(row)->text()});
    if (!ConfirmDialog(text))
        return;
    // takeItem only detaches the item from the list; Qt leaves deleting it to the caller.
    delete ui->lbRecipients->takeItem(row);
    const int count = ui->lbRecipients->count();
    // Keeps a selection so that several entries can be removed in a row. With three entries,
    // removing row 1 selects the former third, now at row 1; removing row 2 leaves two entries and
    // selects row 1.
    if (count > 0)
        ui->lbRecipients->setCurrentRow(row < count ? row : count - 1);
}

void TMailDialog::EditRecipientClick()
{
    const int row = ui->lbRecipients->currentRow();
    if (row < 0)
        return;
    QString address = ui->lbRecipients->item(row)->text();
    // A text that is blank after trimming leaves the entry as it was; it does not remove it.
    if (InputText(CursorPos(), _("Edit mail recipient"), _("Address:"), false, QString(), &hl, false, address)
        && !address.trimmed().isEmpty())
        ui->lbRecipients->item(row)->setText(address.trimmed());
}

void TMailDialog::OKBtnClick()
{
    const QString problem = MailDialogCheck(ui->cbServer->currentText(), ui->lbRecipients->count());
    if (!problem.isEmpty()) {
        ErrorDialog(problem);
        // MailDialogCheck returns only a text, so the cause is worked out again in its own order:
        // a blank server first, otherwise the recipients were missing and the add prompt opens at
        // once. OK must then be pressed again.
        if (ui->cbServer->currentText().trimmed().isEmpty())
            ui->cbServer->setFocus();
        else
            AddRecipientClick();
        return;
    }
    QStringList recipients;
    for (int i = 0; i < ui->lbRecipients->count(); ++i)
        recipients << ui->lbRecipients->item(i)->text();
    TMailField field = mfNone;
    int row = -1;
    const QString bad = MailAddressCheck(ui->cbSender->currentText(), ui->cbReply->currentText(), recipients, field, row);
    if (bad.isEmpty()) {
        SetModalResult(mrOk);
        return;
    }
    ErrorDialog(bad);
    if (field == mfSender) {
        ui->cbSender->setFocus();
    } else if (field == mfReply) {
        ui->cbReply->setFocus();
    } else {
        // Only a recipient problem gets here, and for it MailAddressCheck has set row to the
        // refused entry.
        ui->lbRecipients->setCurrentRow(row);
        ui->lbRecipients->setFocus();
    }
}

void TMailDialog::CancelBtnClick()
{
    SetModalResult(mrCancel);
}

} // namespace launchet
