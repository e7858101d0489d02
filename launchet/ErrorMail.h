#pragma once
// The error mail of an unattended run: the run log, mailed when the mail is
// enabled and errors occurred.

#include "launchet/MailData.h"

#include <QString>
#include <QStringList>

namespace mail {
class TmMailer;
}

namespace launchet {

// "Launchet error report" followed directly by the count text and ":"
// ("Launchet error report1 error:", "...3 errors:").
QString ErrorMailFirstLine(int ErrCount);

// Fills the mailer: server, port, account, security, HELO name "Karvel",
// SMTP log (GetLogDir() + "KvSmtp.log", only with WriteLog), sender,
// recipients, subject, the headers User-Agent (UserAgent), Sender and
// Reply-To, and the body (first line, an empty line, the run log).
void PrepareErrorMail(mail::TmMailer &Mailer, const TMailData &MailData, int ErrCount, const QStringList &LogList,
                      const QString &UserAgent);

// PrepareErrorMail and Send; the result is ignored by the run (no retry,
// no message), returned for tests. The SMTP log is switched off afterwards.
bool SendErrorMail(mail::TmMailer &Mailer, const TMailData &MailData, int ErrCount, const QStringList &LogList,
                   const QString &UserAgent);

} // namespace launchet
