#pragma once
// The rules of Mailkeep's mail settings dialog ("E-Mail configuration"),
// kept free of widgets so that the form only moves values between its
// controls and these routines.

#include "mail/MailData.h"
#include "mail/SecTransfer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace mailkeep {

// At most this many further attachments: the stored section keeps
// Attachment0 to Attachment9 and reading drops the rest.
inline constexpr int MaxAttachments = 10;

// One entry of the recipient check list: ticked (every mail), greyed (only
// on errors) or unticked (no mail).
enum TRecipientState { rsAlways, rsOnError, rsNever };
struct TRecipientEntry
{
    QString Address;
    TRecipientState State = rsAlways;
    bool operator==(const TRecipientEntry &) const = default;
};

// The recipient list split at ","; empty entries skipped; "#" gives
// rsOnError and "*" rsNever (the prefix removed).
QList<TRecipientEntry> RecipientsToEntries(const QString &Recipients);
// The entries joined with ",", each preceded by "#" (rsOnError) or "*" (rsNever).
QString EntriesToRecipients(const QList<TRecipientEntry> &Entries);

// The first failing check of the dialog's input, in the order they are made.
enum TMailCheck { mcOk, mcNoServer, mcNoUser, mcNoRecipient, mcNoReplyAddress, mcBadSender, mcBadReply,
                  mcBadRecipient };
TMailCheck CheckMailInput(const QString &Server, const QString &User, int RecipientCount, const QString &Sender,
                          const QString &ReplyTo);
// The translated message of a failed check (empty for mcOk; the address
// checks below give their own).
QString MailCheckText(TMailCheck Check);

// The addresses, checked after CheckMailInput: the sender (an address when
// it holds "@", else a display name), the reply address when given, each
// recipient. Refused is a control character (CR, LF, tab, ...) or more than
// one address in one of them. The first failure gives mcBadSender,
// mcBadReply or mcBadRecipient (Index: the recipient's row) with Text
// naming the address.
TMailCheck CheckMailAddresses(const QString &Sender, const QString &ReplyTo, const QStringList &Recipients,
                              QString &Text, int &Index);

// The port a changed security choice proposes: 465 for implicit TLS, else 25.
int PortForSecureMode(TSecTransfer Mode);

// "The maximum number of attachments is 10!" (translated).
QString MaxAttachmentsText();
// Appends Files to Attachments up to MaxAttachments entries in all; returns
// how many files did not fit.
int AppendAttachments(QStringList &Attachments, const QStringList &Files);

// The zip choice after the user picked "Encrypted" and the password dialog
// closed: Encrypted when a password is there (CryptPwd, entered now or
// kept from before), else the previous choice, so that no encrypted zip
// without a password is ever stored. An empty password entered is none.
TZipMode ZipModeAfterPasswordDialog(TZipMode Previous, const QByteArray &CryptPwd);
// The zip choice stored at OK: the one the user picked last ("No", "Plain
// text" or "Encrypted"), but Encrypted only with a password (else a plain
// zip, as a stored section without its key reads back). The password is
// kept only with Encrypted.
TZipMode StoredZipMode(TZipMode Choice, const QByteArray &CryptPwd);
// "An encrypted zip file needs a password of at least one character!" (translated).
QString EmptyZipPasswordText();

} // namespace mailkeep
