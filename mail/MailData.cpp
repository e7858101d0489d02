#include "mail/MailData.h"

#include "filetools/Crypt.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"

namespace mailkeep {

namespace {

// The attachment keys read: Attachment0 to Attachment9 (a gap among them is
// skipped), as many as the dialog takes.
constexpr int MaxReadAttachments = 10;

QString L(const char *text)
{
    return QString::fromLatin1(text);
}

// A stored number that selects one of Count values; anything else (a
// hand-edited or damaged file) gives the first value rather than a value
// outside the enumeration.
template <typename E>
E ReadEnum(const TUnicodeIniFile &IniFile, const QString &Section, const char *Ident, int Count)
{
    const int value = IniFile.ReadInteger(Section, L(Ident), 0);
    return value >= 0 && value < Count ? static_cast<E>(value) : static_cast<E>(0);
}

// The attachment keys' values: the comma text cut at every ",", as the
// backup program reads them back (joined with ","), so a quoted path keeps
// its quotes in its key. Empty pieces are left out (the reader skips empty
// or blank values), and inside a quoted path a comma with a blank or
// nothing beside it stays on the piece before, since a value loses its
// outer blanks.
QStringList AttachmentPieces(const QString &Attachments)
{
    QStringList pieces;
    bool quoted = false;
    for (const QString &piece : Attachments.split(u',')) {
        // A key's value loses its outer blanks in the settings file.
        const bool blankEdge = piece.trimmed().isEmpty() || piece.front().isSpace()
                               || (!pieces.isEmpty() && pieces.last().back().isSpace());
        if (quoted && blankEdge && !pieces.isEmpty())
            pieces.last() += u',' + piece;
        else if (!piece.trimmed().isEmpty())
            pieces.append(piece);
        if (piece.count(u'"') % 2 == 1)
            quoted = !quoted;
    }
    return pieces;
}

} // namespace

void ResetMailData(TMailData &MailData)
{
    MailData = TMailData();
}

void ReadMailData(const TUnicodeIniFile &IniFile, const QString &Section, TMailData &MailData)
{
    TMailData data;
    data.SMTP = IniFile.ReadString(Section, L("SMTP"), QString());
    data.Port = IniFile.ReadInteger(Section, L("Port"), 25);
    data.Username = IniFile.ReadString(Section, L("Username"), QString());
    data.Password = PasswordFromBytes(UnscramblePassword(IniFile.ReadString(Section, L("Password"), QString())));
    data.Sender = IniFile.ReadString(Section, L("Sender"), QString());
    data.ReplyTo = IniFile.ReadString(Section, L("ReplyTo"), QString());
    data.Recipients = IniFile.ReadString(Section, L("Recipients"), QString());
    data.Subject = IniFile.ReadString(Section, L("Subject"), QString());
    data.SecureMode = ReadEnum<TSecTransfer>(IniFile, Section, "UseTLS", 4);
    data.LogMode = ReadEnum<TMailMode>(IniFile, Section, "AttachLog", 3);
    // The older form of the setting: a plain switch.
    if (IniFile.ReadBool(Section, L("SendLog"), false) && data.LogMode == mmNone)
        data.LogMode = mmAlways;
    data.ZipMode = ReadEnum<TZipMode>(IniFile, Section, "AsZip", 3);
    data.CryptKey = UnscramblePassword(IniFile.ReadString(Section, L("Encrypt"), QString()));
    if (data.CryptKey.isEmpty() && data.ZipMode == zmEncrypt)
        data.ZipMode = zmYes;

    // The values as they are, joined: the comma text they were cut from.
    QStringList attachments;
    for (int i = 0; i < MaxReadAttachments; ++i) {
        const QString value = IniFile.ReadString(Section, L("Attachment") + QString::number(i), QString());
        if (!value.isEmpty())
            attachments.append(value);
    }
    data.Attachments = attachments.join(u',');
    MailData = data;
}

void WriteMailData(TUnicodeIniFile &IniFile, const QString &Section, const TMailData &MailData)
{
    IniFile.EraseSection(Section);
    IniFile.WriteString(Section, L("SMTP"), MailData.SMTP);
    IniFile.WriteInteger(Section, L("Port"), MailData.Port);
    IniFile.WriteString(Section, L("Username"), MailData.Username);
    IniFile.WriteString(Section, L("Password"), ScramblePassword(PasswordToBytes(MailData.Password)));
    IniFile.WriteString(Section, L("Sender"), MailData.Sender);
    IniFile.WriteString(Section, L("ReplyTo"), MailData.ReplyTo);
    IniFile.WriteString(Section, L("Recipients"), MailData.Recipients);
    IniFile.WriteString(Section, L("Subject"), MailData.Subject);
    IniFile.WriteInteger(Section, L("UseTLS"), int(MailData.SecureMode));
    IniFile.WriteInteger(Section, L("AttachLog"), int(MailData.LogMode));
    IniFile.WriteInteger(Section, L("AsZip"), int(MailData.ZipMode));
    IniFile.WriteString(Section, L("Encrypt"), ScramblePassword(MailData.CryptKey));
    const QStringList attachments = AttachmentPieces(MailData.Attachments);
    for (qsizetype i = 0; i < attachments.size(); ++i)
        IniFile.WriteString(Section, L("Attachment") + QString::number(i), attachments[i]);
}

QStringList AttachmentsToList(const QString &Attachments)
{
    QStringList result;
    QString rest = Attachments;
    while (!rest.trimmed().isEmpty()) {
        // A quoted path keeps its blanks; an unquoted one is trimmed.
        const bool quoted = rest.trimmed().startsWith(u'"');
        QString item = ReadNextQuotedItem(rest, u',', u'"');
        if (!quoted)
            item = item.trimmed();
        if (!item.isEmpty())
            result.append(item);
    }
    return result;
}

QString ListToAttachments(const QStringList &List)
{
    QStringList quoted;
    for (const QString &entry : List)
        if (!entry.isEmpty())
            quoted.append(QuoteIfNeeded(entry, QStringLiteral(" ,\"")));
    return quoted.join(u',');
}

} // namespace mailkeep
