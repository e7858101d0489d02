/*
 * Sends a mail with the user's delivery settings and turns the outcome into text and a dialog
 * type. SendTestMail drives it: PrepareTestMail overwrites the caller's mailer, Send runs, and
 * then one of the two text functions reads the host, receivers or error list back from that same
 * mailer. The mailer is the shared state, so the texts are only meaningful after the send.
 */
#include "mail/MailTest.h"

#include "foundation/BuConsts.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "platform/PasswordBytes.h"
#include "product/KvUtils.h"

namespace mail {

namespace {

QString recipientAddresses(const TmMailer &Mailer)
{
    QStringList list;
    for (const TMailAddress &a : Mailer.Recipients)
        list << a.Address;
    // ", " so that the status window can wrap a long list between addresses.
    return list.join(QStringLiteral(", "));
}

} // namespace

QString TestMailLogName()
{
    return GetLogDir() + QStringLiteral("KvSmtp.log");
}

void PrepareTestMail(TmMailer &Mailer, const TTestMailSettings &Settings, const QDateTime &Now)
{
    Mailer.ClearBody();
    Mailer.Subject = QStringLiteral("Karvel: ") + _("Mail delivery test on ") + ProgDateTimeText(Now);
    Mailer.AddToBody(_("This is a test mail from ") + ProgVersionInfo.InternalName + QStringLiteral(" (")
                     + ProgVersionInfo.Comments + QLatin1Char(')'));
    Mailer.Recipients.clear();
    // Settings give bare addresses, so the display name stays empty.
    for (const QString &address : Settings.Recipients)
        Mailer.Recipients.append({QString(), address});
    Mailer.CCList.clear();
    Mailer.BCCList.clear();
    Mailer.Host = Settings.Host;
    Mailer.Port = Settings.Port;
    Mailer.UserId = Settings.User;
    // The dialog hands over the stored bytes, which need not be UTF-8.
    Mailer.Password = platform::passwordFromBytes(Settings.Password);
    Mailer.SetSecureTransfer(Settings.SecureMode);
    Mailer.HeloName = QStringLiteral("Karvel");
    Mailer.Logname = TestMailLogName();
    Mailer.SetWriteLogFile(true);
    // A Sender without "@" is taken as a display name and ReplyTo supplies the address: "Backup"
    // becomes the name in From. With "@" it is the address itself, under a fixed name.
    if (!Settings.Sender.contains(QLatin1Char('@')))
        Mailer.From = {Settings.Sender, Settings.ReplyTo};
    else
        Mailer.From = {QStringLiteral("Karvel"), Settings.Sender};
    Mailer.Attachments.Clear();
    Mailer.ClearExtraHeaders();
    Mailer.AddExtraHeader(QStringLiteral("User-Agent"), GetProgNameVersion(3));
    // Reads From, so it has to come after the choice above.
    Mailer.AddExtraHeader(QStringLiteral("Sender"), Mailer.From.Address);
    Mailer.AddExtraHeader(QStringLiteral("Reply-To"), Settings.ReplyTo);
}

QString TestMailFailureText(const TmMailer &Mailer)
{
    QString text = _("Error during mail delivery (SMTP: %s:%u)");
    text.replace(QLatin1String("%s"), Mailer.Host).replace(QLatin1String("%u"), QString::number(Mailer.Port));
    for (const TSendError &e : Mailer.ErrorList()) {
        text += QStringLiteral("\r\n - ");
        // For a failed receiver ErrMsg fills the %s of the sentence; for other errors it is the
        // whole line.
        if (e.ErrType == seFailedRecipient)
            text += _("Could not deliver mail to %s!").replace(QLatin1String("%s"), e.ErrMsg);
        else
            text += e.ErrMsg;
    }
    return text;
}

QString TestMailSuccessText(const TmMailer &Mailer)
{
    QString text = _("Mail notifications were sent to: %s").replace(QLatin1String("%s"), recipientAddresses(Mailer));
    // Puts the receiver list on a line of its own, below the colon.
    return text.replace(QLatin1String(": "), QLatin1String(":\r\n"));
}

TTestMailResult SendTestMail(TmMailer &Mailer, const TTestMailSettings &Settings)
{
    TTestMailResult r;
    bool sent = false;
    try {
        PrepareTestMail(Mailer, Settings, QDateTime::currentDateTime());
        sent = Mailer.Send();
    } catch (...) {
        // An exception ends as an ordinary failure; with an empty error list the message is just
        // the headline with host and port.
        sent = false;
    }
    Mailer.SetWriteLogFile(false);
    r.LogFile = Mailer.Logname;
    // One entry in the error list makes the test fail even when Send returned true.
    r.Ok = sent && Mailer.ErrorList().isEmpty();
    r.Message = r.Ok ? TestMailSuccessText(Mailer) : TestMailFailureText(Mailer);
    r.DlgType = r.Ok ? mtInformation : mtError;
    return r;
}

} // namespace mail
