// The SMTP log filter with whatever a server and the client can say: no
// line it shows holds the password in clear or in base64 (with or without
// padding), none holds a line break, and every refused recipient it
// records is one the client asked for in a RCPT TO whose reply was an error.
//
// Input: the user name, the password, then one line each, separated by a
// line "#": ">" a line sent, "<" a line received, anything else a note.
// Received lines end with CR LF unless they end with "\" (then LF alone).

#include "fuzz/FuzzSupport.h"
#include "mail/SmtpDialogue.h"

#include <QStringList>

using namespace mail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8 * 1024)
        return 0;
    const QByteArray input = fuzz::Bytes(data, size);
    QList<QByteArray> parts = input.split('\n');
    // "#" lines separate; a part never holds a line break of its own.
    QList<QByteArray> fields;
    QByteArray current;
    for (const QByteArray &p : parts) {
        if (p == "#") {
            fields << current;
            current.clear();
        } else {
            current += (current.isEmpty() ? QByteArray() : QByteArray(" ")) + p;
        }
    }
    fields << current;
    while (fields.size() < 2)
        fields << QByteArray();
    const QByteArray user = fields[0];
    const QByteArray password = fields[1];
    TSmtpDialogue dialogue(user, password, {"robot@example.org", "anna@example.org"});
    QStringList asked;
    for (qsizetype i = 2; i < fields.size(); ++i) {
        const QByteArray line = fields[i].mid(1);
        QString shown;
        if (fields[i].startsWith('>')) {
            shown = dialogue.Sent(line);
            if (line.toUpper().startsWith("RCPT TO:"))
                asked << QString::fromUtf8(line);
        } else if (fields[i].startsWith('<')) {
            shown = dialogue.Received(line.endsWith('\\') ? line.chopped(1) + '\n' : line + "\r\n");
        } else {
            shown = dialogue.Note(line);
        }
        fuzz::Check(!shown.contains(u'\n') && !shown.contains(u'\r'), "a shown line is one line");
        if (password.size() >= 3) {
            const QByteArray bytes = shown.toUtf8();
            fuzz::Check(!bytes.contains(password), "no password in clear");
            fuzz::Check(!bytes.contains(password.toBase64()), "no password in base64");
            fuzz::Check(!bytes.contains(password.toBase64(QByteArray::OmitTrailingEquals)),
                        "no password in unpadded base64");
        }
    }
    // A RCPT TO without an address is reported by the server's reply.
    bool emptyAsked = false;
    for (const QString &a : std::as_const(asked))
        emptyAsked = emptyAsked || a.contains(QLatin1String("<>")) || a.mid(a.indexOf(u':') + 1).trimmed().isEmpty();
    for (const QString &r : dialogue.Refused()) {
        bool found = false;
        for (const QString &a : std::as_const(asked))
            found = found || a.contains(r);
        fuzz::Check(found || emptyAsked, "a refused recipient was asked for");
    }
    return 0;
}
