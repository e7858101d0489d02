#pragma once
// The settings of Launchet's error mail, mailed after an unattended run
// that had errors, and their section in Launchet's settings file.
//
// Launchet's record is smaller than Mailkeep's record of the same name: no
// attachments, no zipped log, and a switch that turns the mail on. It lives
// in namespace launchet so that both can be linked into one program.

#include "mail/SecTransfer.h"

#include <QString>
#include <QStringList>

namespace platform {
class TMemIniFile;
}

namespace launchet {

struct TMailData
{
    QString SMTP;
    QString Username;
    // Plain in memory, scrambled in the settings file.
    QString Password;
    // A sender name or address.
    QString Sender;
    QString ReplyTo;
    // Comma-separated recipients (RecipientList and RecipientText).
    QString Recipients;
    QString Subject;
    int Port = 25;
    TSecTransfer SecureMode = stNone;
    // Write the SMTP communication log; kept only while the program runs.
    bool WriteLog = false;
    // Send the error mail.
    bool Enabled = false;
};

// The record of a new mail settings dialog: every text empty, port 25, no
// transport security, no log, mail off.
TMailData DefaultMailData();

// The section name in Launchet's settings file.
inline constexpr char MailSection[] = "Mail";

// Reads [Mail] over MailData: every key with its default when missing
// ("Sender" the program's name Launchet, "Subject" the translated
// "Launchet error report"); the password is unscrambled; a "UseTLS" value
// outside 0..3 gives stNone. "Enabled" is forced off when the server or the
// recipient list is empty. WriteLog is not touched.
void ReadMailData(const platform::TMemIniFile &IniFile, TMailData &MailData);

// Erases [Mail] and writes every key (the password scrambled); WriteLog has
// no key.
void WriteMailData(platform::TMemIniFile &IniFile, const TMailData &MailData);

// The recipients of the stored list, each trimmed, empty ones left out:
// split at every ",", except that a piece which opens a double quote it
// does not close and holds no "@" yet goes on past the comma ("Doe, John"
// <john@example.org> stays one recipient). Every entry of a list written
// before names could hold commas comes back as it did; the dialog refuses
// a list that would not come back as given.
QStringList RecipientList(const QString &Recipients);
// The stored form of a recipient list: the entries joined with ",".
QString RecipientText(const QStringList &List);

// The name of the program as the mail's sender defaults to it.
inline constexpr char LaunchetName[] = "Launchet";

} // namespace launchet
