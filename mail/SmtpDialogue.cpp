#include "mail/SmtpDialogue.h"

#include <algorithm>

namespace mail {

namespace {

const QString Redacted = QStringLiteral("<redacted>");

QString withoutControls(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c.unicode() >= 32)
            out += c;
    return out;
}

// "RCPT TO:<a@x> ..." -> "a@x"
QString envelopeAddress(const QString &line)
{
    const qsizetype open = line.indexOf(QLatin1Char('<'));
    const qsizetype close = line.indexOf(QLatin1Char('>'), open + 1);
    if (open >= 0 && close > open)
        return line.mid(open + 1, close - open - 1);
    return line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
}

// A line as the log shows it: a CR or LF inside it (a server may send a
// lone CR) is written as an escape, so one line of the dialogue stays one
// line of the log.
QString logLine(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return text;
}

bool isBase64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool isHex(const QByteArray &bytes)
{
    return !bytes.isEmpty() && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// A text as user names are compared: compatibility forms joined ("\ufb01"
// is "fi"), upper-cased by Unicode's full mapping ("\u00df" is "SS", which
// Qt's case folding, a simple one, leaves alone), composed again (an "i"
// with a combining dot comes back as "\u0130") and folded; the dotted and
// dotless i of Turkish count as "i". A few times the text's length at most.
QString caseKey(const QString &text)
{
    QString key = text.normalized(QString::NormalizationForm_KC)
                      .toUpper()
                      .normalized(QString::NormalizationForm_KC)
                      .toCaseFolded();
    key.replace(QChar(0x130), u'i').replace(QChar(0x131), u'i');
    return key;
}

QString caseKey(const QByteArray &bytes)
{
    return caseKey(QString::fromUtf8(bytes));
}

bool isWordBoundary(QChar c)
{
    return c.unicode() <= 32 || c.isSpace() || QStringView(u"<>()[]{}:;,\"'=/\\@").contains(c);
}

bool namesWord(const QString &text, const QString &word)
{
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        if ((at == 0 || isWordBoundary(text[at - 1])) && (end == text.size() || isWordBoundary(text[end])))
            return true;
    }
    return false;
}

QByteArray unpadded(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::OmitTrailingEquals);
}

// What the client sends in the login, as the credentials make it: the user
// name, the password and the SASL PLAIN answers (fields separated by NUL).
struct TLoginForms
{
    QString UserKey;
    QByteArray Password;
    QList<QByteArray> Sent;  // base64 without padding

    TLoginForms(const QByteArray &User, const QByteArray &Pwd) : UserKey(caseKey(User)), Password(Pwd)
    {
        const QByteArray nul(1, '\0');
        for (const QByteArray &form : {User, Pwd, nul + User + nul + Pwd, User + nul + User + nul + Pwd})
            if (!form.isEmpty() && form != nul + nul)
                Sent << unpadded(form);
    }

    bool isUser(const QByteArray &bytes) const { return !UserKey.isEmpty() && caseKey(bytes) == UserKey; }
    bool isCredential(const QByteArray &bytes) const
    {
        return (!Password.isEmpty() && bytes == Password) || isUser(bytes);
    }

    // True when Decoded is a credential or a login answer that carries one:
    // SASL PLAIN ("authzid NUL user NUL password"), CRAM-MD5 ("user digest").
    bool isLoginAnswer(const QByteArray &Decoded) const
    {
        if (isCredential(Decoded))
            return true;
        if (Decoded.contains('\0')) {
            const QList<QByteArray> fields = Decoded.split('\0');
            return std::any_of(fields.begin(), fields.end(), [this](const QByteArray &f) { return isCredential(f); });
        }
        const qsizetype blank = Decoded.lastIndexOf(' ');
        return blank > 0 && isHex(Decoded.mid(blank + 1)) && isUser(Decoded.left(blank));
    }

    // A base64 token (a run of base64 characters; "=" after it, however
    // many, is no part of it) shows a credential when, whole, it decodes to
    // one of the forms above, or when it ends in the very text the client
    // sent for one with up to three characters glued on before. Never a
    // match of a few bytes inside a longer decoding: a short user name
    // would be found in any word ("l" in "AUTH").
    bool tokenShows(const QByteArray &Token) const
    {
        if (Token.size() % 4 != 1) {
            QByteArray padded = Token;
            padded.append(QByteArray((4 - Token.size() % 4) % 4, '='));
            const auto decoded = QByteArray::fromBase64Encoding(padded, QByteArray::AbortOnBase64DecodingErrors);
            if (decoded && !decoded.decoded.isEmpty() && isLoginAnswer(decoded.decoded))
                return true;
        }
        return std::any_of(Sent.begin(), Sent.end(), [&Token](const QByteArray &form) {
            return Token.endsWith(form) && Token.size() - form.size() <= 3;
        });
    }

    bool shows(const QByteArray &Line) const
    {
        if (!Password.isEmpty() && (Line.contains(Password) || Line.contains(unpadded(Password))))
            return true;
        if (!UserKey.isEmpty() && namesWord(caseKey(Line), UserKey))
            return true;
        for (qsizetype i = 0; i < Line.size();) {
            if (!isBase64(Line[i])) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < Line.size() && isBase64(Line[end]))
                ++end;
            if (tokenShows(Line.mid(i, end - i)))
                return true;
            i = end;
        }
        return false;
    }
};

bool isCoded(const QByteArray &bytes)
{
    return bytes.size() >= 4 && bytes[0] >= '0' && bytes[0] <= '9' && bytes[1] >= '0' && bytes[1] <= '9'
           && bytes[2] >= '0' && bytes[2] <= '9' && (bytes[3] == ' ' || bytes[3] == '-');
}

} // namespace

int LibcurlReplyCode(const QByteArray &Raw)
{
    // libcurl wants three digits and then a blank, or a line of five bytes
    // ("235\r\n", "2355\n"); "235\n" or "250-" end nothing.
    const qsizetype len = Raw.size();
    if (len < 4)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (Raw[i] < '0' || Raw[i] > '9')
            return -1;
    if (Raw[3] != ' ' && len != 5)
        return -1;
    int code = 0;
    for (qsizetype i = 0; i < (Raw[3] == ' ' ? 3 : 5) && Raw[i] >= '0' && Raw[i] <= '9'; ++i)
        code = code * 10 + (Raw[i] - '0');
    return code;
}

bool HoldsCredential(const QByteArray &Line, const QByteArray &User, const QByteArray &Password)
{
    return TLoginForms(User, Password).shows(Line);
}

bool NamesUser(const QByteArray &Line, const QByteArray &User)
{
    return TLoginForms(User, QByteArray()).shows(Line);
}

TSmtpDialogue::TSmtpDialogue(const QByteArray &User, const QByteArray &Password, const QList<QByteArray> &Envelope)
    : fUser(User), fPassword(Password), fEnvelope(Envelope)
{
}

bool TSmtpDialogue::secretOutsideLogin(const QByteArray &Line) const
{
    if (HoldsCredential(Line, QByteArray(), fPassword))
        return true;
    // The addresses of this mail are no secret, also when one of them is
    // the user name: the rest of the line is what may not name the user.
    QString rest = QString::fromUtf8(Line);
    for (const QByteArray &address : fEnvelope)
        if (!address.isEmpty())
            rest.replace(QString::fromUtf8(address), QStringLiteral(" "), Qt::CaseInsensitive);
    return NamesUser(rest.toUtf8(), fUser);
}

QString TSmtpDialogue::Sent(const QByteArray &Line)
{
    const QString text = logLine(Line);
    if (text.startsWith(QLatin1String("AUTH "), Qt::CaseInsensitive)) {
        fSawAuth = true;
        if (fInLogin)
            return Redacted;
        fInLogin = true;
        // The mechanism stays readable; an initial response does not.
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString shown = text;
        if (words.size() > 2)
            shown = words[0] + QLatin1Char(' ') + words[1] + QLatin1Char(' ') + Redacted;
        return HoldsCredential(shown.toUtf8(), fUser, fPassword) ? Redacted : shown;
    }
    // From AUTH up to the reply that ends the exchange every line sent is
    // part of the login, however many prompts come.
    if (fInLogin)
        return Redacted;
    const bool rcpt = text.startsWith(QLatin1String("RCPT TO:"), Qt::CaseInsensitive);
    if (rcpt || text.startsWith(QLatin1String("MAIL FROM:"), Qt::CaseInsensitive)) {
        if (rcpt) {
            fPendingRcpt = envelopeAddress(text);
            fRcptPending = true;
        }
        // An envelope address is shown whatever the user name; only the
        // password never is.
        if (HoldsCredential(Line, QByteArray(), fPassword))
            return text.left(text.indexOf(QLatin1Char(':')) + 1) + Redacted;
        return text;
    }
    return secretOutsideLogin(Line) ? Redacted : text;
}

QString TSmtpDialogue::Received(const QByteArray &Raw)
{
    QByteArray bytes = Raw;
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    const QString text = logLine(bytes);
    // Inside the login a server line is hidden when it holds a credential
    // anywhere (an echo of what it was sent); outside by the envelope's rule.
    const bool secret = fInLogin ? HoldsCredential(bytes, fUser, fPassword) : secretOutsideLogin(bytes);
    // A hidden reply keeps its code in the log.
    const QString shown = secret ? (isCoded(bytes) ? text.left(4) : QString()) + Redacted : text;
    // A line libcurl does not take as a reply ("235" with LF alone, "ok",
    // "250-") moves nothing on: libcurl may still send the credentials.
    const int code = LibcurlReplyCode(Raw);
    if (code < 0)
        return shown;
    // Any reply but a prompt for more (334) ends the exchange for libcurl:
    // it sends no further credential after it.
    if (fInLogin && code != 334)
        fInLogin = false;
    if (code >= 400)
        fLastErrorReply = withoutControls(shown);
    if (fRcptPending) {
        if (code >= 400)
            fRefused << (fPendingRcpt.isEmpty() ? withoutControls(shown) : fPendingRcpt);
        fRcptPending = false;
    }
    return shown;
}

QString TSmtpDialogue::Note(const QByteArray &Line)
{
    const bool secret = fInLogin ? HoldsCredential(Line, fUser, fPassword) : secretOutsideLogin(Line);
    return secret ? Redacted : logLine(Line);
}

} // namespace mail
