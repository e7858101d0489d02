#pragma once
// The test mail of the mail settings dialog: what it sends and what the
// delivery status window then says. Widget-free, so that the dialog's
// "Test" button only gathers its fields, shows its status window and calls
// SendTestMail.

#include "mail/Mailer.h"
#include "ui/KarvelDialog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mail {

// The settings as currently entered in the dialog.
struct TTestMailSettings
{
    QString Host;
    int Port = 25;
    QString User;
    QByteArray Password;  // the stored bytes (need not be UTF-8)
    TSecTransfer SecureMode = stNone;
    QString Sender;       // an address, or a display name when ReplyTo holds the address
    QString ReplyTo;
    QStringList Recipients;  // every address of the list, whatever its tick state
};

// The SMTP log of the test: GetLogDir() + "KvSmtp.log".
QString TestMailLogName();

// Sets the mailer up for the test mail sent at Now: body, subject, sender,
// receivers, server, HELO name "Karvel", extra headers, no attachments, and
// the log (TestMailLogName) switched on.
void PrepareTestMail(TmMailer &Mailer, const TTestMailSettings &Settings, const QDateTime &Now);

// "Error during mail delivery (SMTP: host:port)" and one line per error.
QString TestMailFailureText(const TmMailer &Mailer);
// "Mail notifications were sent to:" and the receivers on the next line.
QString TestMailSuccessText(const TmMailer &Mailer);

struct TTestMailResult
{
    bool Ok = false;
    QString Message;
    TMsgDlgType DlgType = mtError;  // mtInformation when Ok
    QString LogFile;
};

// Prepares, sends and switches the log off again; never throws.
TTestMailResult SendTestMail(TmMailer &Mailer, const TTestMailSettings &Settings);

} // namespace mail
