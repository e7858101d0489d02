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

void PrepareErrorMail(mail::TmMailer &Mailer, const TMailData &MailData, int ErrCount, const QStringList &LogList,
                      const QString &UserAgent)
{
    Mailer.Subject = MailData.Subject.isEmpty() ? _("Launchet error report") : MailData.Subject;
    Mailer.Recipients.clear();
    for (const QString &r : MailData.Recipients.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString address = r.trimmed();
        if (!address.isEmpty())
            Mailer.Recipients.append({QString(), address});
    }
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
    if (!MailData.Sender.contains(QLatin1Char('@')))
        Mailer.From = {MailData.Sender, MailData.ReplyTo};
    else
        Mailer.From = {QString::fromLatin1(LaunchetName), MailData.Sender};
    Mailer.Attachments.Clear();
    Mailer.ClearExtraHeaders();
    Mailer.AddExtraHeader(QStringLiteral("User-Agent"), UserAgent);
    Mailer.AddExtraHeader(QStringLiteral("Sender"), Mailer.From.Address);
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
    PrepareErrorMail(Mailer, MailData, ErrCount, LogList, UserAgent);
    const bool sent = Mailer.Send();
    Mailer.SetWriteLogFile(false);
    return sent;
}

} // namespace launchet
