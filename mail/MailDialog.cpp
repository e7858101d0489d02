/*
 * Holds the decisions behind the mail settings as plain functions that keep no state and work on
 * the values handed in. The recipient text is split into entries with a state and joined again for
 * storing. Input is judged in two stages, first whether the needed fields are filled, then whether
 * the addresses can be carried by a mail and by the stored list; the first failure ends the stage.
 * The rest covers the proposed port, the attachment limit and the rule that an encrypted zip needs
 * a password.
 */
#include "mail/MailDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "mail/MailMessage.h"

namespace mailkeep {

QList<TRecipientEntry> RecipientsToEntries(const QString &Recipients)
{
    // "a@x, #b@y,,*c@z" gives a@x as rsAlways, b@y as rsOnError and c@z as rsNever: blanks go
    // before the marker is looked for, and the empty part is dropped.
    QList<TRecipientEntry> entries;
    for (const QString &part : Recipients.split(QLatin1Char(','))) {
        QString address = part.trimmed();
        if (address.isEmpty())
            continue;
        TRecipientState state = rsAlways;
        if (address.startsWith(RecipientOnError)) {
            state = rsOnError;
            // One character is cut, so the marker must stay one character long.
            address.remove(0, 1);
        } else if (address.startsWith(RecipientNoMail)) {
            state = rsNever;
            address.remove(0, 1);
        }
        entries.append({address, state});
    }
    return entries;
}

QString EntriesToRecipients(const QList<TRecipientEntry> &Entries)
{
    QStringList parts;
    for (const TRecipientEntry &e : Entries) {
        if (e.State == rsOnError)
            parts << RecipientOnError + e.Address;
        else if (e.State == rsNever)
            parts << RecipientNoMail + e.Address;
        else
            parts << e.Address;
    }
    return parts.join(QLatin1Char(','));
}

TMailCheck CheckMailInput(const QString &Server, const QString &User, int RecipientCount, const QString &Sender,
                          const QString &ReplyTo)
{
    if (Server.trimmed().isEmpty())
        return mcNoServer;
    if (User.trimmed().isEmpty())
        return mcNoUser;
    if (RecipientCount <= 0)
        return mcNoRecipient;
    // One "@" in either field is enough: a sender without it is a display name, and replies then
    // need the other field.
    if (!Sender.contains(QLatin1Char('@')) && !ReplyTo.contains(QLatin1Char('@')))
        return mcNoReplyAddress;
    return mcOk;
}

QString MailCheckText(TMailCheck Check)
{
    // Without a default branch, a compiler that warns about enum switches points at a newly added
    // check.
    switch (Check) {
    case mcNoServer:
        return _("Please specify an SMTP server!");
    case mcNoUser:
        return _("Please specify a user name!");
    case mcNoRecipient:
        return _("Please specify at least one recipient!");
    case mcNoReplyAddress:
        return _("Please specify a valid reply address!");
    case mcOk:
    case mcBadSender:
    case mcBadReply:
    case mcBadRecipient:
        break;
    }
    return QString();
}

TMailCheck CheckMailAddresses(const QString &Sender, const QString &ReplyTo, const QStringList &Recipients,
                              QString &Text, int &Index)
{
    // Refused here is what no mail could carry; an address that is merely
    // not one ("Backup Admin" as reply address) is said by the test mail.
    const auto refused = [&Text](const QString &field, const QString &address) {
        mail::TMailAddress box;
        mail::TAddressFault fault = mail::afNone;
        return !address.trimmed().isEmpty() && !mail::ParseMailbox(field, address, box, Text, &fault)
               && (fault == mail::afControl || fault == mail::afSeveral);
    };
    // Stays -1 unless a recipient is at fault.
    Index = -1;
    if (Sender.contains(QLatin1Char('@')) ? refused(QStringLiteral("From"), Sender)
                                           : !mail::CheckDisplayName(QStringLiteral("From"), Sender, Text))
        return mcBadSender;
    if (refused(QStringLiteral("Reply-To"), ReplyTo))
        return mcBadReply;
    for (int i = 0; i < Recipients.size(); ++i) {
        if (refused(QStringLiteral("To"), Recipients[i])) {
            Index = i;
            return mcBadRecipient;
        }
        // The list is stored separated by "," and the backup program reads
        // it so, quotes or not: a recipient with a comma would arrive cut.
        if (Recipients[i].contains(u',')) {
            // A comma outside quotes was refused above as several addresses; this catches one like
            // "Doe, J" <a@x>, which is a single valid mailbox.
            Index = i;
            Text = TryFormat(_("The recipient \"%s\" cannot be stored: the recipient list is kept separated by "
                               "commas, so no recipient may hold one."),
                             {Recipients[i]});
            return mcBadRecipient;
        }
    }
    // A parse that failed without being refused, as for "Backup Admin", has left its message in
    // Text.
    Text.clear();
    return mcOk;
}

int PortForSecureMode(TSecTransfer Mode)
{
    return Mode == stImplicit ? 465 : 25;
}

QString MaxAttachmentsText()
{
    return _("The maximum number of attachments is %u!").replace(QLatin1String("%u"), QString::number(MaxAttachments));
}

int AppendAttachments(QStringList &Attachments, const QStringList &Files)
{
    int left = 0;
    for (const QString &file : Files) {
        // With 8 entries present and 5 files, the first 2 are appended and 3 is returned.
        if (Attachments.size() < MaxAttachments)
            Attachments.append(file);
        else
            ++left;
    }
    return left;
}

TZipMode ZipModeAfterPasswordDialog(TZipMode Previous, const QByteArray &CryptPwd)
{
    // A password kept from before counts too, so cancelling the password dialog still leaves
    // Encrypted chosen.
    if (!CryptPwd.isEmpty())
        return zmEncrypt;
    return Previous == zmEncrypt ? zmYes : Previous;
}

TZipMode StoredZipMode(TZipMode Choice, const QByteArray &CryptPwd)
{
    return Choice == zmEncrypt && CryptPwd.isEmpty() ? zmYes : Choice;
}

QString EmptyZipPasswordText()
{
    return _("An encrypted zip file needs a password of at least one character!");
}

} // namespace mailkeep
