// The message builder with every address and text a user or a settings
// file can give: whatever it accepts must read back whole. Parsed again by
// GMime, the message has exactly one From, the receivers and the subject it
// was given, and no header without a value; the envelope holds nothing but
// plain addresses. What it refuses it refuses for the SMTP envelope too.
//
// Input: the parts below, separated by a line "#"; receivers of one list
// are separated by a line "+".
//   From name, From address, To, Cc, Bcc, Sender, Reply-To, Subject, User-Agent

#include "fuzz/FuzzSupport.h"
#include "mail/MailMessage.h"

#include <QStringList>
#include <QUrl>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

using namespace mail;

namespace {

QString text(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

TMailAddresses receivers(const QByteArray &part)
{
    TMailAddresses list;
    if (part.isEmpty())
        return list;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = part.indexOf("\n+\n", from);
        list.append({QString(), text(part.mid(from, at < 0 ? -1 : at - from))});
        if (at < 0)
            return list;
        from = at + 3;
    }
}

// An address as mail compares it: the local part as it is, the domain in
// its ASCII (IDNA) form without regard to case, so "e@\u00f6U" and the
// "e@\u00f6u" that comes back from the IDN round trip are one address.
QString mailKey(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0)
        return address;
    const QString domain = address.mid(at + 1);
    const QByteArray ace = QUrl::toAce(domain);
    return address.left(at + 1) + (ace.isEmpty() ? domain : QString::fromLatin1(ace)).toLower();
}

// The addresses of a list as written by the builder (each entry parsed on
// its own, empty entries skipped).
QStringList expected(const TMailAddresses &list)
{
    QStringList out;
    for (const TMailAddress &a : list) {
        if (a.Address.trimmed().isEmpty())
            continue;
        TMailAddress box;
        QString error;
        fuzz::Check(ParseMailbox(QStringLiteral("To"), a.Address, box, error), "an accepted receiver parses alone");
        out << mailKey(box.Address);
    }
    return out;
}

QStringList addresses(InternetAddressList *list)
{
    QStringList out;
    const int n = list ? internet_address_list_length(list) : 0;
    for (int i = 0; i < n; ++i) {
        InternetAddress *a = internet_address_list_get_address(list, i);
        fuzz::Check(INTERNET_ADDRESS_IS_MAILBOX(a), "every receiver is a mailbox");
        out << mailKey(QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))));
    }
    return out;
}

bool plainAddress(const QByteArray &a)
{
    for (char c : a)
        if (uchar(c) < 32 || c == 127 || c == '<' || c == '>' || c == ' ' || c == ',')
            return false;
    return a.indexOf('@') > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    const QList<QByteArray> parts = fuzz::SplitInput(fuzz::Bytes(data, size), "\n#\n", 9);
    TMailContent c;
    c.From = {text(parts[0]), text(parts[1])};
    c.Recipients = receivers(parts[2]);
    c.CCList = receivers(parts[3]);
    c.BCCList = receivers(parts[4]);
    c.ExtraHeaders = {{QStringLiteral("User-Agent"), text(parts[8])},
                      {QStringLiteral("Sender"), text(parts[5])},
                      {QStringLiteral("Reply-To"), text(parts[6])}};
    c.Subject = text(parts[7]);
    c.Body = {QStringLiteral("body")};
    c.ContentType = ctUtf8;

    TEnvelope envelope;
    QString envelopeError;
    const bool envelopeOk = MailEnvelope(c, envelope, envelopeError);
    QByteArray bytes;
    QString error;
    const bool built = BuildMimeMessage(c, bytes, error);
    fuzz::Check(built == envelopeOk, "the builder and the envelope refuse the same");
    if (!built) {
        fuzz::Check(!error.isEmpty() && !error.contains(u'\r') && !error.contains(u'\n'),
                    "a refusal says why on one line");
        return 0;
    }
    fuzz::Check(plainAddress(envelope.MailFrom), "MAIL FROM is a plain address");
    for (const QByteArray &r : envelope.Recipients)
        fuzz::Check(plainAddress(r), "RCPT TO is a plain address");
    fuzz::Check(!envelope.Recipients.isEmpty(), "a mail has a receiver");

    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *msg = g_mime_parser_construct_message(parser, nullptr);
    fuzz::Check(msg, "the message parses");

    InternetAddressList *from = g_mime_message_get_from(msg);
    fuzz::Check(from && internet_address_list_length(from) == 1, "exactly one From");
    // A display name given reads back exactly as given.
    const QString fromName = c.From.Name.trimmed();
    if (!fromName.isEmpty()) {
        const char *name = internet_address_get_name(internet_address_list_get_address(from, 0));
        fuzz::Check(QString::fromUtf8(name ? name : "") == fromName, "the From name reads back as given");
    }
    fuzz::Check(addresses(g_mime_message_get_to(msg)) == expected(c.Recipients), "the To receivers survive");
    fuzz::Check(addresses(g_mime_message_get_cc(msg)) == expected(c.CCList), "the Cc receivers survive");
    fuzz::Check(internet_address_list_length(g_mime_message_get_bcc(msg)) == 0, "no Bcc header");
    for (GMimeAddressType type : {GMIME_ADDRESS_TYPE_SENDER, GMIME_ADDRESS_TYPE_REPLY_TO}) {
        const QString given = type == GMIME_ADDRESS_TYPE_SENDER ? text(parts[5]) : text(parts[6]);
        const int n = internet_address_list_length(g_mime_message_get_addresses(msg, type));
        fuzz::Check(n == (given.trimmed().isEmpty() ? 0 : 1), "Sender and Reply-To: one mailbox or none");
    }
    // Control characters of a subject become blanks: it stays one line.
    const char *subject = g_mime_message_get_subject(msg);
    QString want = c.Subject;
    for (QChar &ch : want)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f || (ch.unicode() >= 0x80 && ch.unicode() < 0xa0)
            || ch.unicode() == 0x2028 || ch.unicode() == 0x2029)
            ch = u' ';
    want = want.simplified();
    fuzz::Check(QString::fromUtf8(subject ? subject : "").simplified() == want, "the subject survives");
    // Its header lines keep to the line limit: 76 characters where they hold
    // encoded words (RFC 2047), and encoded words are never padded in the
    // middle (GMime's reader stops there).
    const qsizetype head = bytes.indexOf("\r\n\r\n");
    qsizetype at = bytes.startsWith("Subject: ") ? 0 : bytes.indexOf("\r\nSubject: ");
    if (at >= 0 && at < head) {
        at += at == 0 ? 0 : 2;
        for (;;) {
            const qsizetype end = bytes.indexOf("\r\n", at);
            const QByteArray line = bytes.mid(at, end - at);
            fuzz::Check(line.size() <= (line.contains("=?") ? 76 : 998), "a subject line keeps to the line limit");
            fuzz::Check(!line.contains("==?= ") && !line.contains("=?= "), "no padded encoded word");
            if (bytes.mid(end + 2, 1) != " " && bytes.mid(end + 2, 1) != "\t")
                break;
            at = end + 2;
        }
    }

    GMimeHeaderList *headers = g_mime_object_get_header_list(GMIME_OBJECT(msg));
    const int count = g_mime_header_list_get_count(headers);
    int fromHeaders = 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader *h = g_mime_header_list_get_header_at(headers, i);
        const QByteArray name(g_mime_header_get_name(h));
        const QByteArray raw(g_mime_header_get_raw_value(h) ? g_mime_header_get_raw_value(h) : "");
        fuzz::Check(!name.contains(':') && !name.contains(' '), "a header name is one word");
        fuzz::Check(!raw.trimmed().isEmpty(), "no header without a value");
        if (name.compare("From", Qt::CaseInsensitive) == 0)
            ++fromHeaders;
    }
    fuzz::Check(fromHeaders == 1, "one From header");
    g_object_unref(msg);
    g_object_unref(parser);
    g_object_unref(stream);
    return 0;
}
