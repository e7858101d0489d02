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
enum TMailCheck { mcOk, mcNoServer, mcNoUser, mcNoRecipient, mcNoReplyAddress };
TMailCheck CheckMailInput(const QString &Server, const QString &User, int RecipientCount, const QString &Sender,
                          const QString &ReplyTo);
// The translated message of a failed check (empty for mcOk).
QString MailCheckText(TMailCheck Check);

// The port a changed security choice proposes: 465 for implicit TLS, else 25.
int PortForSecureMode(TSecTransfer Mode);

// "The maximum number of attachments is 10!" (translated).
QString MaxAttachmentsText();
// Appends Files to Attachments up to MaxAttachments entries in all; returns
// how many files did not fit.
int AppendAttachments(QStringList &Attachments, const QStringList &Files);

// The zip choice after the user picked "Encrypted" and the password dialog
// closed: Encrypted when a password was entered now or is already there,
// else the previous choice, so that no encrypted zip without a password is
// ever stored.
TZipMode ZipModeAfterPasswordDialog(TZipMode Previous, bool Entered, const QByteArray &CryptPwd);

} // namespace mailkeep
