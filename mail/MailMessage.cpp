#include "mail/MailMessage.h"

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

void addMailboxes(GMimeMessage *msg, GMimeAddressType type, const TMailAddresses &list)
{
    for (const TMailAddress &a : list) {
        if (a.Address.trimmed().isEmpty())
            continue;
        const QByteArray name = a.Name.toUtf8();
        const QByteArray addr = a.Address.trimmed().toUtf8();
        g_mime_message_add_mailbox(msg, type, name.isEmpty() ? nullptr : name.constData(), addr.constData());
    }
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

bool BuildMimeMessage(const TMailContent &Content, QByteArray &Bytes, QString &Error)
{
    initGMime();
    GPtr<GMimeMessage> msg(g_mime_message_new(TRUE));

    if (!Content.From.Address.trimmed().isEmpty())
        addMailboxes(msg.get(), GMIME_ADDRESS_TYPE_FROM, {Content.From});
    addMailboxes(msg.get(), GMIME_ADDRESS_TYPE_TO, Content.Recipients);
    addMailboxes(msg.get(), GMIME_ADDRESS_TYPE_CC, Content.CCList);
    g_mime_message_set_subject(msg.get(), Content.Subject.toUtf8().constData(), "utf-8");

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
    for (const auto &[name, value] : Content.ExtraHeaders) {
        if (name.trimmed().isEmpty())
            continue;
        g_mime_object_set_header(GMIME_OBJECT(msg.get()), name.trimmed().toUtf8().constData(),
                                 value.toUtf8().constData(), "utf-8");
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
