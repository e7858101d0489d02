#include "mail/MailDialog.h"

#include "foundation/Translation.h"

namespace mailkeep {

QList<TRecipientEntry> RecipientsToEntries(const QString &Recipients)
{
    QList<TRecipientEntry> entries;
    for (const QString &part : Recipients.split(QLatin1Char(','))) {
        QString address = part.trimmed();
        if (address.isEmpty())
            continue;
        TRecipientState state = rsAlways;
        if (address.startsWith(RecipientOnError)) {
            state = rsOnError;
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
    if (!Sender.contains(QLatin1Char('@')) && !ReplyTo.contains(QLatin1Char('@')))
        return mcNoReplyAddress;
    return mcOk;
}

QString MailCheckText(TMailCheck Check)
{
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
        break;
    }
    return QString();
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
        if (Attachments.size() < MaxAttachments)
            Attachments.append(file);
        else
            ++left;
    }
    return left;
}

TZipMode ZipModeAfterPasswordDialog(TZipMode Previous, bool Entered, const QByteArray &CryptPwd)
{
    if (Entered || !CryptPwd.isEmpty())
        return zmEncrypt;
    return Previous == zmEncrypt ? zmYes : Previous;
}

} // namespace mailkeep
