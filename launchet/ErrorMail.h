#pragma once
// The error mail of an unattended run: the run log, mailed when the mail is
// enabled and errors occurred.

#include "launchet/MailData.h"

#include "mail/MailMessage.h"

#include <QString>
#include <QStringList>

namespace mail {
class TmMailer;
}

namespace launchet {

// "Launchet error report" followed directly by the count text and ":"
// ("Launchet error report1 error:", "...3 errors:").
QString ErrorMailFirstLine(int ErrCount);

// True when Text is one mail address (an "@" and a mailbox a mail can carry).
bool IsMailAddress(const QString &Text);

// The From of the error mail. A sender with "@" is the address, with the
// display name "Launchet". Otherwise the sender is the display name and
// the address is the reply address, else the SMTP account name, else the
// first recipient: the first of them that is a mail address.
mail::TMailAddress ErrorMailFrom(const TMailData &MailData);

// Fills the mailer: server, port, account, security, HELO name "Karvel",
// SMTP log (GetLogDir() + "KvSmtp.log", only with WriteLog), sender,
// recipients, subject, the headers User-Agent (UserAgent), Sender and
// Reply-To (only when the reply address is a mail address), and the body
// (first line, an empty line, the run log).
void PrepareErrorMail(mail::TmMailer &Mailer, const TMailData &MailData, int ErrCount, const QStringList &LogList,
                      const QString &UserAgent);

// PrepareErrorMail and Send (no retry); false when the mail could not be
// built or sent (the mailer's ErrorList says why). The SMTP log is switched
// off afterwards. Never throws.
bool SendErrorMail(mail::TmMailer &Mailer, const TMailData &MailData, int ErrCount, const QStringList &LogList,
                   const QString &UserAgent);

// The run log's line for a mail that failed: "Error during mail delivery
// (SMTP: host:port)" and " - " with each error, on one line.
QString ErrorMailFailureText(const mail::TmMailer &Mailer);

} // namespace launchet
