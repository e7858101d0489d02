#pragma once
// Mailkeep's settings of the mail that the main backup program sends after a
// backup. The record is stored in an INI section of Mailkeep's own settings
// file and, as section [Mail], in every backup task Mailkeep writes, where
// the main backup program reads it: the section format is shared with that
// program and must stay as it is.
//
// Section keys: SMTP, Port, Username, Password (scrambled), Sender, ReplyTo,
// Recipients, Subject, UseTLS (0..3), AttachLog (0..2), AsZip (0..2),
// Encrypt (scrambled zip password), Attachment0, Attachment1, ... (one path
// each). The older key SendLog is still understood when reading and dropped
// when writing.
//
// Launchet keeps a smaller record of the same name in its own namespace.

#include "mail/SecTransfer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TUnicodeIniFile;

namespace mailkeep {

// When the backup log is attached; also the send mode edited beside the
// record ("Send mail after action": never, as the recipient list says, only
// on errors). Stored as 0 to 2.
enum TMailMode { mmNone, mmAlways, mmError };
// How the attached log is packed. Stored as 0 to 2.
enum TZipMode { zmNo, zmYes, zmEncrypt };

// Recipient list: entries separated by ","; an entry is an address with an
// optional prefix: "#" gets mail only on errors, "*" gets none, no prefix
// gets every mail.
inline constexpr QChar RecipientOnError = u'#';
inline constexpr QChar RecipientNoMail = u'*';

struct TMailData
{
    QString SMTP;
    QString Username;
    QString Password;     // plain in memory, scrambled when stored
    QString Sender;       // an address, or a display name when ReplyTo holds the address
    QString ReplyTo;
    QString Recipients;   // the recipient list above
    QString Subject;      // may hold the mail placeholders
    QString Attachments;  // further attachments: comma text of file paths (AttachmentsToList)
    QByteArray CryptKey;  // zip password of the attached log (UTF-8), plain in memory
    int Port = 25;
    TSecTransfer SecureMode = stNone;
    TMailMode LogMode = mmNone;
    TZipMode ZipMode = zmNo;

    bool operator==(const TMailData &) const = default;
};

// All texts and CryptKey empty, Port 25, the three modes 0.
void ResetMailData(TMailData &MailData);

// Reads Section of IniFile into MailData; missing keys give the defaults of
// ResetMailData. A stored mode outside its range gives the mode's default
// (0). At most the keys Attachment0 to Attachment9 are read; their non-empty
// values, in index order, joined with ",", make up Attachments (quotes
// kept). A zip password that cannot
// be unscrambled turns an encrypted zip into a plain zip.
void ReadMailData(const TUnicodeIniFile &IniFile, const QString &Section, TMailData &MailData);

// Erases Section (no other key survives in it) and writes MailData: the
// passwords scrambled, one key Attachment<n> per piece of Attachments cut
// at every "," (a quoted path keeps its quotes), numbered from 0 without
// gaps.
void WriteMailData(TUnicodeIniFile &IniFile, const QString &Section, const TMailData &MailData);

// The entries of an attachment comma text: separated by "," outside double
// quotes; an entry in double quotes loses them (a doubled quote inside
// stands for one), blanks around entries are dropped and empty entries are
// left out.
QStringList AttachmentsToList(const QString &Attachments);
// The comma text of a list of paths: entries joined with ","; an entry
// holding a blank, a "," or a double quote is put in double quotes with its
// quotes doubled. Empty entries are left out.
QString ListToAttachments(const QStringList &List);

} // namespace mailkeep
