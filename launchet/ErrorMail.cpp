/*
 * Builds and sends the mail that reports the errors of a run, and words the log line for a mail
 * that failed. SendErrorMail fills the caller's mailer through PrepareErrorMail, which takes the
 * first body line and the From address from the helpers here, and then sends once. The mailer
 * carries the state between the calls: ErrorMailFailureText reads host, port and error list from
 * it, so it belongs after the send and before the mailer is filled again.
 */
#include "launchet/ErrorMail.h"

#include "foundation/Translation.h"
#include "mail/Mailer.h"
#include "product/KvUtils.h"
#include "ui/StarterUtils.h"

namespace launchet {

QString ErrorMailFirstLine(int ErrCount)
{
    return _("Launchet error report") + GetCountText(QString(), _("1 error"), _("%u errors"), ErrCount, true)
           + QLatin1Char(':');
}

bool IsMailAddress(const QString &Text)
{
    mail::TMailAddress box;
    QString error;
    // A text without "@" is turned down before the parser sees it. The parsed mailbox and the
    // error text are dropped, as the answer is all that counts here.
    return Text.contains(QLatin1Char('@')) && mail::ParseMailbox(QStringLiteral("From"), Text, box, error);
}

mail::TMailAddress ErrorMailFrom(const TMailData &MailData)
{
    if (MailData.Sender.contains(QLatin1Char('@')))
        return {QString::fromLatin1(LaunchetName), MailData.Sender};
    // The sender is a name: the address comes from the reply address, the
    // account or the first recipient, whichever first is an address, so
    // that the mail the dialog accepted can be sent.
    QString address = MailData.ReplyTo;
    // The account name is trimmed for the test and for the result alike, while the reply address
    // is used as typed.
    if (!IsMailAddress(address))
        address = IsMailAddress(MailData.Username.trimmed()) ? MailData.Username.trimmed() : QString();
    if (address.isEmpty()) {
        // The first recipient's address, without its display name.
        const QStringList recipients = RecipientList(MailData.Recipients);
        mail::TMailAddress box;
        QString error;
        // A first recipient the parser rejects is passed on as it stands. Without recipients the
        // address stays empty.
        if (!recipients.isEmpty())
            address = mail::ParseMailbox(QStringLiteral("To"), recipients.first(), box, error) ? box.Address
                                                                                                : recipients.first();
    }
    return {MailData.Sender, address};
}

void PrepareErrorMail(mail::TmMailer &Mailer, const TMailData &MailData, int ErrCount, const QStringList &LogList,
                      const QString &UserAgent)
{
    Mailer.Subject = MailData.Subject.isEmpty() ? _("Launchet error report") : MailData.Subject;
    // The mailer may have carried another mail, so lists, attachments, extra headers and body are
    // emptied before they are filled.
    Mailer.Recipients.clear();
    for (const QString &r : RecipientList(MailData.Recipients))
        Mailer.Recipients.append({QString(), r});
    Mailer.CCList.clear();
    Mailer.BCCList.clear();
    Mailer.Host = MailData.SMTP;
    Mailer.Port = MailData.Port;
    Mailer.UserId = MailData.Username;
    Mailer.Password = MailData.Password;
    Mailer.SetSecureTransfer(MailData.SecureMode);
    Mailer.HeloName = QStringLiteral("Karvel");
    Mailer.Logname = GetLogDir() + QStringLiteral("KvSmtp.log");
    Mailer.SetWriteLogFile(MailData.WriteLog);
    Mailer.ContentType = mail::ctUtf8;
    // Set before the extra headers, because "Sender" below repeats the address found here.
    Mailer.From = ErrorMailFrom(MailData);
    Mailer.Attachments.Clear();
    Mailer.ClearExtraHeaders();
    Mailer.AddExtraHeader(QStringLiteral("User-Agent"), UserAgent);
    Mailer.AddExtraHeader(QStringLiteral("Sender"), Mailer.From.Address);
    // A name alone is nothing to reply to: the header is left out.
    if (IsMailAddress(MailData.ReplyTo))
        Mailer.AddExtraHeader(QStringLiteral("Reply-To"), MailData.ReplyTo);
    Mailer.ClearBody();
    Mailer.AddToBody(ErrorMailFirstLine(ErrCount));
    Mailer.AddToBody(QString());
    for (const QString &line : LogList)
        Mailer.AddToBody(line);
}

bool SendErrorMail(mail::TmMailer &Mailer, const TMailData &MailData, int ErrCount, const QStringList &LogList,
                   const QString &UserAgent)
{
    bool sent = false;
    try {
        PrepareErrorMail(Mailer, MailData, ErrCount, LogList, UserAgent);
        // One listed error makes the result false even when Send returned true.
        sent = Mailer.Send() && Mailer.ErrorList().isEmpty();
    } catch (...) {
        sent = false;
    }
    Mailer.SetWriteLogFile(false);
    return sent;
}

QString ErrorMailFailureText(const mail::TmMailer &Mailer)
{
    QString text = _("Error during mail delivery (SMTP: %s:%u)");
    // Done before the errors are appended, so a "%s" inside a server's reply stays untouched.
    text.replace(QLatin1String("%s"), Mailer.Host).replace(QLatin1String("%u"), QString::number(Mailer.Port));
    for (const mail::TSendError &e : Mailer.ErrorList()) {
        text += QStringLiteral(" - ");
        if (e.ErrType == mail::seFailedRecipient)
            text += _("Could not deliver mail to %s!").replace(QLatin1String("%s"), e.ErrMsg);
        else
            text += e.ErrMsg;
    }
    // One line in the run log, whatever a server put into its reply.
    for (QChar &c : text)
        if (c.unicode() < 32)
            c = u' ';
    return text;
}

} // namespace launchet
