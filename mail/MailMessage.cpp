#include "mail/MailMessage.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace mail {

namespace {

struct GObjectUnref
{
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Content and transfer encoding of one part; the part keeps its own
// references.
void setPartContent(GMimePart *part, const QByteArray &data, GMimeContentEncoding encoding)
{
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size())));
    GPtr<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    g_mime_part_set_content_encoding(part, encoding);
}

// A text part of the given subtype; Latin-1 or UTF-8 bytes as its charset says.
GPtr<GMimeObject> textPart(const char *subtype, const QStringList &lines, bool utf8)
{
    GPtr<GMimePart> part(g_mime_part_new_with_type("text", subtype));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", utf8 ? "utf-8" : "iso-8859-1");
    // Lines end in LF here; serialization turns every line end into CR LF.
    const QString text = lines.join(QLatin1Char('\n'));
    setPartContent(part.get(), utf8 ? text.toUtf8() : text.toLatin1(), GMIME_CONTENT_ENCODING_8BIT);
    return GPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

GPtr<GMimeObject> textParts(const TMailContent &c)
{
    switch (c.ContentType) {
    case ctUtf8:
        return textPart("plain", c.Body, true);
    case ctHtml:
        if (c.HTMLBody.isEmpty())
            return textPart("html", c.HTMLBody, false);
        else {
            GPtr<GMimeMultipart> alt(g_mime_multipart_new_with_subtype("alternative"));
            g_mime_multipart_add(alt.get(), textPart("plain", c.Body, false).get());
            g_mime_multipart_add(alt.get(), textPart("html", c.HTMLBody, false).get());
            return GPtr<GMimeObject>(GMIME_OBJECT(alt.release()));
        }
    case ctAscii:
        break;
    }
    return textPart("plain", c.Body, false);
}

// SMTP carries 8-bit text only without NUL bytes and in lines of at most
// 998 octets before the CR LF.
bool fitsEightBit(const QByteArray &data)
{
    if (data.contains('\0'))
        return false;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= data.size(); ++i) {
        if (i == data.size() || data[i] == '\n') {
            qsizetype length = i - lineStart;
            if (length > 0 && data[i - 1] == '\r')
                --length;
            if (length > 998)
                return false;
            lineStart = i + 1;
        }
    }
    return true;
}

QString netText(const char *text)
{
    return DGetText("Indy10", text);
}

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029;
}

bool hasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

// The text as an error shows it: control characters as escapes, so that a
// line break in an address is seen and does not break the message.
QString visible(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (isControl(c))
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString addressError(const char *text, const QString &field, const QString &address)
{
    return TryFormat(netText(text), {field, visible(address)});
}

// One mailbox as parsed: display name, address as written, address with
// an ASCII domain for the envelope.
struct TParsedMailbox
{
    QString Name;
    QString Addr;
    QByteArray IdnAddr;
};

// GMime's parser drops what follows a ";" or a "," ("a@x; b@y" gives a@x
// alone): a separator or a second "@" outside quotes and comments means
// the text holds more than one address.
bool looksLikeSeveral(const QString &text)
{
    bool quoted = false;
    int comment = 0;
    int ats = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((quoted || comment > 0) && c == u'\\') {
            ++i;
        } else if (quoted) {
            quoted = c != u'"';
        } else if (c == u'(') {
            ++comment;
        } else if (comment > 0) {
            if (c == u')')
                --comment;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',' || c == u';') {
            return true;
        } else if (c == u'@') {
            ++ats;
        }
    }
    return ats > 1;
}

// GMime's parser decodes what looks like an encoded word also inside a
// quoted display name ("=?utf-8?b?w6Q=?=" <a@x> gives the name "\u00e4"),
// where RFC 2047 has none: text between quotes is literal. So every "?" in
// a quoted string of the display name (before the "<" of the address) is
// handed to GMime as Guard, a character the text does not hold, and put
// back into the name afterwards. An encoded word outside quotes is one a
// reader decodes as well, and stays decoded.
QString guardQuotedName(const QString &text, QChar &Guard)
{
    Guard = QChar(0xE000);
    while (text.contains(Guard))
        Guard = QChar(Guard.unicode() + 1);
    QString out = text;
    bool quoted = false;
    int comment = 0;
    QList<qsizetype> marks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((quoted || comment > 0) && c == u'\\') {
            if (quoted && i + 1 < text.size() && text.at(i + 1) == u'?')
                marks << i + 1;
            ++i;
        } else if (quoted) {
            if (c == u'?')
                marks << i;
            quoted = c != u'"';
        } else if (c == u'(') {
            ++comment;
        } else if (comment > 0) {
            if (c == u')')
                --comment;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'<') {
            // Only what comes before the address is the name.
            for (qsizetype at : std::as_const(marks))
                out[at] = Guard;
            return out;
        }
    }
    return text;
}

bool checkName(const QString &field, const QString &text, QString &error)
{
    if (!hasControl(text))
        return true;
    error = addressError("%s: \"%s\" holds a control character (such as a line break).", field, text);
    return false;
}

bool parseMailbox(const QString &field, const QString &text, TParsedMailbox &box, QString &error,
                  TAddressFault *fault = nullptr)
{
    initGMime();
    TAddressFault dummy;
    TAddressFault &why = fault ? *fault : dummy;
    why = afControl;
    if (!checkName(field, text, error))
        return false;
    why = afNoAddress;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        error = TryFormat(netText("%s: no mail address given."), {field});
        return false;
    }
    QChar guard;
    const QString guarded = guardQuotedName(trimmed, guard);
    GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, guarded.toUtf8().constData()));
    const int count = list ? internet_address_list_length(list.get()) : 0;
    if (count > 1 || looksLikeSeveral(trimmed)) {
        why = afSeveral;
        error = addressError("%s: \"%s\" holds more than one mail address.", field, text);
        return false;
    }
    InternetAddress *a = count == 1 ? internet_address_list_get_address(list.get(), 0) : nullptr;
    if (a && INTERNET_ADDRESS_IS_MAILBOX(a)) {
        auto *mailbox = INTERNET_ADDRESS_MAILBOX(a);
        box.Addr = QString::fromUtf8(internet_address_mailbox_get_addr(mailbox));
        box.IdnAddr = QByteArray(internet_address_mailbox_get_idn_addr(mailbox));
        box.Name = QString::fromUtf8(internet_address_get_name(a)).replace(guard, u'?');
        const qsizetype at = box.Addr.lastIndexOf(QLatin1Char('@'));
        // A local part alone ("root") is no address a server outside could
        // use; a quoted one with blanks or brackets is refused rather than
        // put into the envelope, where it would need quoting of its own.
        const bool plain = std::none_of(box.IdnAddr.begin(), box.IdnAddr.end(), [](char ch) {
            return uchar(ch) <= ' ' || uchar(ch) == 127 || QByteArrayView("<>\"(),;\\").contains(ch);
        });
        if (at > 0 && at < box.Addr.size() - 1 && plain && !box.IdnAddr.isEmpty() && !hasControl(box.Name)) {
            why = afNone;
            return true;
        }
    }
    error = addressError("%s: \"%s\" is not a mail address.", field, text);
    return false;
}

bool isAddressHeader(const QString &name, GMimeAddressType &type)
{
    if (name.compare(QLatin1String("Sender"), Qt::CaseInsensitive) == 0)
        type = GMIME_ADDRESS_TYPE_SENDER;
    else if (name.compare(QLatin1String("Reply-To"), Qt::CaseInsensitive) == 0)
        type = GMIME_ADDRESS_TYPE_REPLY_TO;
    else
        return false;
    return true;
}

// A header line's text: line breaks and other control characters become
// blanks, so that a value always stays one header.
QString oneLine(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (isControl(c))
            c = u' ';
    return out;
}

// The longest encoded word (RFC 2047), and the longest the first line
// can take after "Subject: " within the 76 characters of a line that holds
// encoded words.
constexpr qsizetype MaxEncodedWord = 75;
constexpr qsizetype MaxFirstEncodedWord = 76 - 9;
// The longest encoded word of a display name: on a line of its own, the
// word, a comma and the blank that folds the line in stay within 998 octets.
constexpr qsizetype MaxNameWord = 990;

// Text as a run of RFC 2047 "Q" encoded words, each of whole characters
// and within the line limit, so that every word decodes on its own. GMime
// writes text that already looks like an encoded word as it is (a reader
// would decode it: a subject "=?utf-8?b?w6Q=?=" must not arrive as
// "\u00e4"). "B" words are not used: one whose bytes are not a multiple of
// three carries padding, and GMime's reader, which joins adjacent words
// before decoding, drops everything after padding in the middle; words of
// whole characters cannot always be cut at such a multiple.
QByteArray encodedWords(const QString &text, qsizetype firstLimit, qsizetype restLimit = MaxEncodedWord)
{
    static const QByteArray open = "=?UTF-8?Q?";
    static const QByteArray close = "?=";
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> words;
    QByteArray word;
    for (qsizetype i = 0; i < utf8.size();) {
        QByteArray encoded;
        qsizetype n = 1;
        while (i + n < utf8.size() && (uchar(utf8[i + n]) & 0xC0) == 0x80)
            ++n;
        for (qsizetype k = i; k < i + n; ++k) {
            const char c = utf8[k];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*'
                || c == '+' || c == '-' || c == '/')
                encoded += c;
            else if (c == ' ')
                encoded += '_';
            else
                encoded += '=' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
        }
        i += n;
        const qsizetype limit = words.isEmpty() ? firstLimit : restLimit;
        if (!word.isEmpty() && open.size() + word.size() + encoded.size() + close.size() > limit) {
            words << open + word + close;
            word.clear();
        }
        word += encoded;
    }
    if (!word.isEmpty())
        words << open + word + close;
    return words.join(' ');
}

// A subject a mail client shows as written: plain printable ASCII as it
// is, anything else as encoded words; so is a word too long to be folded
// onto a line of its own.
bool plainAscii(const QString &text)
{
    if (text.contains(QLatin1String("=?")))
        return false;
    qsizetype run = 0;
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() >= 127)
            return false;
        run = c == u' ' ? 0 : run + 1;
        if (run > MaxFirstEncodedWord)
            return false;
    }
    return true;
}

// A display name as it goes into an address header, read back exactly by
// every reader (GMime, Python's email package, mail clients): printable
// ASCII that fits on the header's first line as it is, quoted when it holds
// anything but letters, digits, the other atom characters and single
// blanks; everything else as one "Q" encoded word. That is a name outside
// ASCII, a long name (a folded quoted name comes back from GMime with its
// line break), and a name that holds "=?", which a reader would take for an
// encoded word ("=?utf-8?b?w6Q=?=" must not arrive as "\u00e4"). One word,
// longer than the 75 characters of RFC 2047 where it must be: between two
// encoded words of a display name GMime drops the blank, as the standard
// says, while Python's reader keeps it, so a name cut into words would
// come back differently in one of them. Only a name too long for one line
// of 998 octets is cut. GMime's own writer is not used for names: it leaves
// "=" in a "Q" word unencoded ("Gr\u00fc=de" arrives as "Gr\u00fc\u00de")
// and writes "B" words whose padding its reader stops at. The words come one
// an item: a header is folded between them, never inside a quoted name.
QList<QByteArray> namePhrase(const QString &name, qsizetype firstRoom)
{
    bool ascii = !name.contains(QLatin1String("=?"));
    bool atoms = true;
    for (qsizetype i = 0; i < name.size() && ascii; ++i) {
        const char16_t c = name[i].unicode();
        if (c < 32 || c >= 127)
            ascii = false;
        else if (c == u' ' ? (i + 1 < name.size() && name[i + 1] == u' ')
                           : !(QChar(c).isLetterOrNumber() || QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(QChar(c))))
            atoms = false;
    }
    if (ascii) {
        QByteArray quoted = name.toLatin1();
        if (!atoms) {
            quoted.replace('\\', "\\\\").replace('"', "\\\"");
            quoted = '"' + quoted + '"';
        }
        if (quoted.size() <= firstRoom)
            return {quoted};
    }
    return encodedWords(name, MaxNameWord, MaxNameWord).split(' ');
}

// The address as GMime writes it (its domain in ASCII, quoted where the
// local part needs it).
QByteArray addrSpec(const QString &address)
{
    GPtr<InternetAddress> box(internet_address_mailbox_new(nullptr, address.toUtf8().constData()));
    char *text = internet_address_to_string(box.get(), nullptr, TRUE);
    QByteArray out(text);
    g_free(text);
    return out;
}

// Every address of the message, checked, in the order of the headers.
struct TCheckedAddresses
{
    TParsedMailbox From;
    QList<std::pair<GMimeAddressType, TParsedMailbox>> Headers;  // To, Cc, Sender, Reply-To
    QList<QByteArray> Envelope;
};

bool checkAddresses(const TMailContent &c, TCheckedAddresses &out, QString &error)
{
    if (!checkName(QStringLiteral("From"), c.From.Name, error) || !parseMailbox(QStringLiteral("From"), c.From.Address, out.From, error))
        return false;
    if (!c.From.Name.trimmed().isEmpty())
        out.From.Name = c.From.Name.trimmed();
    struct List
    {
        const char *field;
        const TMailAddresses *list;
        GMimeAddressType type;
        bool header;
    };
    const List lists[] = {{"To", &c.Recipients, GMIME_ADDRESS_TYPE_TO, true},
                          {"Cc", &c.CCList, GMIME_ADDRESS_TYPE_CC, true},
                          {"Bcc", &c.BCCList, GMIME_ADDRESS_TYPE_BCC, false}};
    for (const List &l : lists) {
        for (const TMailAddress &a : *l.list) {
            // An entry left empty in a list is no receiver (and no error).
            if (a.Address.trimmed().isEmpty())
                continue;
            TParsedMailbox box;
            const QString field = QString::fromLatin1(l.field);
            if (!checkName(field, a.Name, error) || !parseMailbox(field, a.Address, box, error))
                return false;
            if (!a.Name.trimmed().isEmpty())
                box.Name = a.Name.trimmed();
            out.Envelope << box.IdnAddr;
            if (l.header)
                out.Headers.append({l.type, box});
        }
        if (l.type == GMIME_ADDRESS_TYPE_TO && out.Envelope.isEmpty()) {
            error = netText("The mail has no recipient.");
            return false;
        }
    }
    for (const auto &[name, value] : c.ExtraHeaders) {
        // The headers the message writes from its checked fields cannot be
        // replaced through an extra header: a To naming another receiver
        // than the envelope, or a second subject.
        // So are the MIME headers: the message's structure makes its own,
        // and a second Content-Type would leave readers to guess.
        const bool mime = name.trimmed().startsWith(QLatin1String("Content-"), Qt::CaseInsensitive)
                          || name.trimmed().compare(QLatin1String("MIME-Version"), Qt::CaseInsensitive) == 0;
        for (const char *own : {"From", "To", "Cc", "Bcc", "Subject"}) {
            if (mime || name.trimmed().compare(QLatin1String(own), Qt::CaseInsensitive) == 0) {
                error = TryFormat(netText("The header \"%s\" is made from the mail's own fields and cannot be "
                                          "added."),
                                  {visible(name.trimmed())});
                return false;
            }
        }
        GMimeAddressType type;
        if (!isAddressHeader(name.trimmed(), type) || value.trimmed().isEmpty())
            continue;
        TParsedMailbox box;
        if (!parseMailbox(name.trimmed(), value, box, error))
            return false;
        // One Sender and one Reply-To: a later value replaces an earlier one.
        out.Headers.removeIf([type](const auto &h) { return h.first == type; });
        out.Headers.append({type, box});
    }
    return true;
}

} // namespace

QString AttachmentMimeType(const QString &Entry, QString &Path)
{
    const qsizetype bar = Entry.indexOf(QLatin1Char('|'));
    Path = bar < 0 ? Entry : Entry.left(bar);
    const QString type = bar < 0 ? QString() : Entry.mid(bar + 1).trimmed();
    if (type.contains(QLatin1Char('/')))
        return type;
    if (!type.isEmpty())
        return QStringLiteral("application/") + type;
    static const QMimeDatabase db;
    return db.mimeTypeForFile(Path, QMimeDatabase::MatchExtension).name();
}

bool ParseMailbox(const QString &Field, const QString &Text, TMailAddress &Mailbox, QString &Error,
                  TAddressFault *Fault)
{
    TParsedMailbox box;
    if (!parseMailbox(Field, Text, box, Error, Fault))
        return false;
    Mailbox = {box.Name, box.Addr};
    return true;
}

bool CheckDisplayName(const QString &Field, const QString &Name, QString &Error)
{
    return checkName(Field, Name, Error);
}

bool MailEnvelope(const TMailContent &Content, TEnvelope &Envelope, QString &Error)
{
    TCheckedAddresses checked;
    if (!checkAddresses(Content, checked, Error))
        return false;
    Envelope.MailFrom = checked.From.IdnAddr;
    Envelope.Recipients = checked.Envelope;
    return true;
}

bool BuildMimeMessage(const TMailContent &Content, QByteArray &Bytes, QString &Error)
{
    initGMime();
    TCheckedAddresses checked;
    if (!checkAddresses(Content, checked, Error))
        return false;
    GPtr<GMimeMessage> msg(g_mime_message_new(TRUE));

    auto addMailbox = [&msg](GMimeAddressType type, const TParsedMailbox &box) {
        const QByteArray name = box.Name.toUtf8();
        const QByteArray addr = box.Addr.toUtf8();
        g_mime_message_add_mailbox(msg.get(), type, name.isEmpty() ? nullptr : name.constData(), addr.constData());
    };
    addMailbox(GMIME_ADDRESS_TYPE_FROM, checked.From);
    for (const auto &[type, box] : std::as_const(checked.Headers))
        addMailbox(type, box);
    // Each address header written by our own rule for names (namePhrase),
    // folded between words within lines of 76 characters.
    const std::pair<GMimeAddressType, const char *> fields[] = {{GMIME_ADDRESS_TYPE_FROM, "From"},
                                                                {GMIME_ADDRESS_TYPE_TO, "To"},
                                                                {GMIME_ADDRESS_TYPE_CC, "Cc"},
                                                                {GMIME_ADDRESS_TYPE_SENDER, "Sender"},
                                                                {GMIME_ADDRESS_TYPE_REPLY_TO, "Reply-To"}};
    for (const auto &[type, field] : fields) {
        QList<const TParsedMailbox *> boxes;
        if (type == GMIME_ADDRESS_TYPE_FROM)
            boxes << &checked.From;
        for (const auto &[t, box] : std::as_const(checked.Headers))
            if (t == type)
                boxes << &box;
        GMimeHeader *header = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(msg.get())), field);
        if (boxes.isEmpty() || !header)
            continue;
        const qsizetype fieldLength = qsizetype(strlen(field)) + 1;
        QList<QByteArray> tokens;
        for (const TParsedMailbox *box : std::as_const(boxes)) {
            if (!tokens.isEmpty())
                tokens.last() += ',';
            if (!box->Name.isEmpty())
                tokens += namePhrase(box->Name, 76 - fieldLength - 1);
            tokens << (box->Name.isEmpty() ? addrSpec(box->Addr) : '<' + addrSpec(box->Addr) + '>');
        }
        QByteArray raw;
        qsizetype column = fieldLength;
        for (const QByteArray &token : std::as_const(tokens)) {
            if (column > fieldLength && column + 1 + token.size() > 76) {
                raw += '\n';
                column = 0;
            }
            raw += ' ' + token;
            column += 1 + token.size();
        }
        g_mime_header_set_raw_value(header, (raw + '\n').constData());
    }
    const QString subject = oneLine(Content.Subject).trimmed();
    if (!plainAscii(subject))
        g_mime_object_set_header(GMIME_OBJECT(msg.get()), "Subject", encodedWords(subject, MaxFirstEncodedWord).constData(), nullptr);
    else if (!subject.isEmpty())
        g_mime_message_set_subject(msg.get(), subject.toUtf8().constData(), nullptr);

    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(msg.get(), now);
    g_date_time_unref(now);
    {
        char *id = g_mime_utils_generate_message_id("karvel.localhost");
        g_mime_message_set_message_id(msg.get(), id);
        g_free(id);
    }
    static const char *const priorities[] = {"1", "2", "3", "4", "5"};
    if (Content.Priority != mpNormal)
        g_mime_object_set_header(GMIME_OBJECT(msg.get()), "X-Priority", priorities[Content.Priority], nullptr);
    // A header without a value is left out: written empty, it would run
    // into the next line. The address headers are written above.
    for (const auto &[name, value] : Content.ExtraHeaders) {
        const QString id = name.trimmed();
        const QString text = oneLine(value).trimmed();
        GMimeAddressType type;
        if (id.isEmpty() || hasControl(id) || id.contains(QLatin1Char(':')) || text.isEmpty()
            || isAddressHeader(id, type))
            continue;
        g_mime_object_set_header(GMIME_OBJECT(msg.get()), id.toUtf8().constData(), text.toUtf8().constData(),
                                 "utf-8");
    }

    GPtr<GMimeObject> text = textParts(Content);
    if (Content.Attachments.isEmpty()) {
        g_mime_message_set_mime_part(msg.get(), text.get());
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), text.get());
        for (const QString &entry : Content.Attachments) {
            QString path;
            const QString type = AttachmentMimeType(entry, path);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                Error = DGetText("Indy10", "Cannot open file \"%s\".").replace(QLatin1String("%s"), path);
                return false;
            }
            const QByteArray data = file.readAll();
            const qsizetype slash = type.indexOf(QLatin1Char('/'));
            const QByteArray major = (slash < 0 ? type : type.left(slash)).toUtf8();
            const QByteArray minor = (slash < 0 ? QString() : type.mid(slash + 1)).toUtf8();
            GPtr<GMimePart> part(g_mime_part_new_with_type(major.constData(), minor.constData()));
            // A text file that cannot travel as 8bit (NUL bytes, lines over
            // 998 octets) would arrive damaged: it goes as base64 as well.
            const bool plainText = type.startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive);
            const bool eightBit = plainText && fitsEightBit(data);
            setPartContent(part.get(), data, eightBit ? GMIME_CONTENT_ENCODING_8BIT : GMIME_CONTENT_ENCODING_BASE64);
            g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
            g_mime_part_set_filename(part.get(), QFileInfo(path).fileName().toUtf8().constData());
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        }
        g_mime_message_set_mime_part(msg.get(), GMIME_OBJECT(mixed.get()));
    }

    GMimeFormatOptions *format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    // Bcc is never written; the receivers travel in the envelope only.
    g_mime_format_options_add_hidden_header(format, "Bcc");
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(msg.get()), format, out.get());
    g_mime_format_options_free(format);
    if (written < 0) {
        Error = DGetText("Indy10", "The message could not be built.");
        return false;
    }
    GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    Bytes = QByteArray(reinterpret_cast<const char *>(array->data), qsizetype(array->len));
    return true;
}

} // namespace mail
