#pragma once
// One SMTP connection as the mailer reads it, line by line. Each line is
// first taken for what it is: an envelope command (MAIL FROM, RCPT TO), a
// reply, part of the login exchange (from "AUTH" up to the reply that ends
// it for libcurl), or another command or note. Recipients and refusals are
// recorded from that alone, so no rule of the log can lose a refusal; only
// then is it decided what the connection log may show of the line.
//
// What the log keeps out: the login exchange (every line the client sends
// in it, and a server line in it that holds a credential in any form), and
// everywhere any form of the password (in clear, its base64 text wherever
// it stands, a base64 token that decodes to it or to a login answer with
// it, with any padding). The user name is hidden where it stands as a word
// of its own (any letter case by Unicode's full rules) or as a base64 token
// of its own, but not inside a longer word ("mail" in "mail.example.org"),
// nor as a byte of a longer base64 text, nor (outside the exchange) as an
// address of this mail's envelope, which is no secret: a user name that is
// the sender's own address leaves "MAIL FROM" readable.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace mail {

class TSmtpDialogue
{
public:
    // User and Password: the credentials of the login (empty when none is
    // made); Envelope: the reverse path and every recipient of this mail.
    TSmtpDialogue(const QByteArray &User, const QByteArray &Password, const QList<QByteArray> &Envelope);

    // A line the client sent, without its line end; returns what the log shows.
    QString Sent(const QByteArray &Line);
    // A line the server sent, with its line end (LF, or CR LF): libcurl
    // takes only some lines as replies, and only those move it on.
    QString Received(const QByteArray &Raw);
    // A note of the transfer library, without its line end.
    QString Note(const QByteArray &Line);

    bool SawAuth() const { return fSawAuth; }
    // Every recipient the server refused, in the order of the RCPT commands.
    const QStringList &Refused() const { return fRefused; }
    // The last reply of 400 or more, as the log shows it and without
    // control characters (it goes into a one-line error text).
    const QString &LastErrorReply() const { return fLastErrorReply; }

private:
    bool secretOutsideLogin(const QByteArray &Line) const;

    QByteArray fUser;
    QByteArray fPassword;
    QList<QByteArray> fEnvelope;
    bool fSawAuth = false;
    bool fInLogin = false;
    bool fRcptPending = false;
    QString fPendingRcpt;
    QString fLastErrorReply;
    QStringList fRefused;
};

// The code of a reply line as libcurl reads it (Raw with its line end), or
// -1 when libcurl does not take the line as the end of a reply.
int LibcurlReplyCode(const QByteArray &Raw);

// True when Line holds the password (exact, UTF-8) in clear or its base64
// text anywhere, or the user name as NamesUser finds it, or a base64 token
// that decodes to either or to a login answer carrying one (SASL PLAIN
// fields separated by NUL, a CRAM-MD5 "user digest"), with any padding and
// up to three characters glued on before the very text the client sent.
// An empty value is never found.
bool HoldsCredential(const QByteArray &Line, const QByteArray &User, const QByteArray &Password);

// True when Line holds User as a word of its own in clear, bounded on both
// sides by the start or end, a blank, a control character or one of
// <>()[]{}:;,"'=/\@ (any letter case by Unicode's full case mapping, in
// compatibility form: "STRASSE" names "stra\u00dfe"), or as a whole base64
// token (or a SASL answer) that decodes to it.
bool NamesUser(const QByteArray &Line, const QByteArray &User);

} // namespace mail
