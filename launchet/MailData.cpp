#include "launchet/MailData.h"

#include "filetools/Crypt.h"
#include "foundation/Translation.h"
#include "platform/MemIniFile.h"

namespace launchet {

namespace {

const QString Section = QString::fromLatin1(MailSection);

// True when Text opens a double-quoted string it does not close (a
// backslash escapes the next character inside quotes).
bool opensQuote(const QString &Text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (quoted && Text[i] == u'\\')
            ++i;
        else if (Text[i] == u'"')
            quoted = !quoted;
    }
    return quoted;
}

} // namespace

QStringList RecipientList(const QString &Recipients)
{
    // Lists were first written split at every comma, so every piece an old
    // file holds stays an entry: a piece is joined with the next only while
    // it opens a quote it does not close and has no address yet, which is
    // the comma inside a quoted name ("Doe, John" <john@example.org>). A
    // piece with an address is complete, stray quote or not.
    QStringList list;
    QString entry;
    bool first = true;
    for (const QString &piece : Recipients.split(QLatin1Char(','))) {
        if (!first && !(opensQuote(entry) && !entry.contains(QLatin1Char('@')))) {
            list << entry.trimmed();
            entry.clear();
        } else if (!first) {
            entry += QLatin1Char(',');
        }
        entry += piece;
        first = false;
    }
    list << entry.trimmed();
    list.removeAll(QString());
    return list;
}

QString RecipientText(const QStringList &List)
{
    return List.join(QLatin1Char(','));
}

TMailData DefaultMailData()
{
    return TMailData{};
}

void ReadMailData(const platform::TMemIniFile &IniFile, TMailData &MailData)
{
    MailData.SMTP = IniFile.ReadString(Section, QStringLiteral("SMTP"), QString());
    MailData.Port = IniFile.ReadInteger(Section, QStringLiteral("Port"), 25);
    MailData.Username = IniFile.ReadString(Section, QStringLiteral("Username"), QString());
    MailData.Password = PasswordFromBytes(UnscramblePassword(IniFile.ReadString(Section, QStringLiteral("Password"), QString())));
    MailData.Sender = IniFile.ReadString(Section, QStringLiteral("Sender"), QString::fromLatin1(LaunchetName));
    MailData.ReplyTo = IniFile.ReadString(Section, QStringLiteral("ReplyTo"), QString());
    MailData.Recipients = IniFile.ReadString(Section, QStringLiteral("Recipients"), QString());
    MailData.Subject = IniFile.ReadString(Section, QStringLiteral("Subject"), _("Launchet error report"));
    const int tls = IniFile.ReadInteger(Section, QStringLiteral("UseTLS"), stNone);
    MailData.SecureMode = (tls >= stNone && tls <= stImplicit) ? TSecTransfer(tls) : stNone;
    MailData.Enabled = IniFile.ReadBool(Section, QStringLiteral("Enabled"), false);
    if (MailData.SMTP.isEmpty() || RecipientList(MailData.Recipients).isEmpty())
        MailData.Enabled = false;
}

void WriteMailData(platform::TMemIniFile &IniFile, const TMailData &MailData)
{
    IniFile.EraseSection(Section);
    IniFile.WriteString(Section, QStringLiteral("SMTP"), MailData.SMTP);
    IniFile.WriteInteger(Section, QStringLiteral("Port"), MailData.Port);
    IniFile.WriteString(Section, QStringLiteral("Username"), MailData.Username);
    IniFile.WriteString(Section, QStringLiteral("Password"), ScramblePassword(PasswordToBytes(MailData.Password)));
    IniFile.WriteString(Section, QStringLiteral("Sender"), MailData.Sender);
    IniFile.WriteString(Section, QStringLiteral("ReplyTo"), MailData.ReplyTo);
    IniFile.WriteString(Section, QStringLiteral("Recipients"), MailData.Recipients);
    IniFile.WriteString(Section, QStringLiteral("Subject"), MailData.Subject);
    IniFile.WriteInteger(Section, QStringLiteral("UseTLS"), int(MailData.SecureMode));
    IniFile.WriteBool(Section, QStringLiteral("Enabled"), MailData.Enabled);
}

} // namespace launchet
