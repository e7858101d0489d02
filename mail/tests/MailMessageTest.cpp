/*
 * Builds mails from a TMailContent and checks the resulting bytes: line ends, headers, charsets,
 * transfer encodings and attachments. Most cases start from basic(), change the fields they are
 * about and pass the result through build(). Refused input goes to BuildMimeMessage directly, and
 * often to MailEnvelope too, since a mail that cannot be built must not get an envelope either.
 * Subjects and display names are also read back by GMime's parser and by a Python reader, which
 * shows that a receiver sees what was put in. Attachments and mails for the Python reader are
 * written through a TestEnvironment local to the case.
 */
#include "mail/MailMessage.h"

#include "SmtpFixture.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

using namespace mail;
using testsupport::TestEnvironment;

namespace {

// Uses EXPECT because a gtest ASSERT returns without a value and cannot stand in a function that
// returns one. After a failure the test therefore goes on with whatever is in bytes.
QByteArray build(const TMailContent &c)
{
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(BuildMimeMessage(c, bytes, error)) << error.toStdString();
    return bytes;
}

// Every line ends in CR LF.
bool onlyCrLf(const QByteArray &bytes)
{
    // The test for i == 0 comes first so that a leading LF counts as bare without reading before
    // the array. The final check also refuses an empty array and a last line without its line end.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    return bytes.endsWith("\r\n");
}

// The header block (up to the first empty line) of a part that starts at from.
QByteArray headersAt(const QByteArray &bytes, qsizetype from)
{
    // The + 2 keeps the CR LF of the last header, so a search for a whole line with its end also
    // works there. With "A: b\r\n\r\nx" and from 0, end is 4 and six bytes are returned. from has
    // to be a real offset, which is why callers assert the result of indexOf first.
    const qsizetype end = bytes.indexOf("\r\n\r\n", from);
    return bytes.mid(from, end - from + 2);
}

// A valid mail with characters outside ASCII in the sender name, subject and body, so that header
// and body encoding both have work to do. ContentType and Priority keep their defaults, which
// other cases rely on: the body then goes out as iso-8859-1 and no X-Priority is written.
TMailContent basic()
{
    TMailContent c;
    c.From = {QStringLiteral("Karvel B\u00fcro"), QStringLiteral("robot@example.org")};
    c.Recipients = {{QString(), QStringLiteral("anna@example.org")}};
    c.CCList = {{QStringLiteral("Ben"), QStringLiteral("ben@example.org")}};
    c.Subject = QStringLiteral("Sicherung gr\u00fcn");
    c.Body = {QStringLiteral("Zeile eins \u00e4"), QStringLiteral("Zeile zwei")};
    return c;
}

} // namespace

TEST(AttachmentMimeType, EntryDecidesTypeElseExtension)
{
    // The entry is cut at its first bar only, so "/a|b/c|d" gives the path /a and the type b/c|d.
    // A type of zip is short for application/zip. Without a bar the extension decides, and
    // application/octet-stream is the answer when there is none.
    struct Case
    {
        const char *entry;
        const char *path;
        const char *type;
    } cases[] = {
        {"/logs/run.txt", "/logs/run.txt", "text/plain"},
        {"/logs/run.zip|zip", "/logs/run.zip", "application/zip"},
        {"x|zip", "x", "application/zip"},
        {"/x.bin|image/png", "/x.bin", "image/png"},
        {"/x.zip", "/x.zip", "application/zip"},
        {"/data/no-extension", "/data/no-extension", "application/octet-stream"},
        {"/a|b/c|d", "/a", "b/c|d"},
    };
    for (const Case &c : cases) {
        QString path;
        EXPECT_EQ(AttachmentMimeType(QString::fromUtf8(c.entry), path), QString::fromUtf8(c.type)) << c.entry;
        EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.entry;
    }
}

TEST(BuildMimeMessage, Utf8TextPartWithEncodedHeaders)
{
    TMailContent c = basic();
    c.ContentType = ctUtf8;
    const QByteArray m = build(c);
    EXPECT_TRUE(onlyCrLf(m));
    EXPECT_TRUE(m.contains("Content-Type: text/plain; charset=utf-8\r\n")) << m.toStdString();
    EXPECT_TRUE(m.contains("Content-Transfer-Encoding: 8bit\r\n"));
    // The empty line before the text proves that the body starts right after the headers. \xc3\xa4
    // is the two-byte UTF-8 form of the umlaut, sent unchanged because the part is 8bit.
    EXPECT_TRUE(m.contains("\r\n\r\nZeile eins \xc3\xa4\r\nZeile zwei"));
    // RFC 2047: no raw 8-bit byte in the header block.
    const QByteArray head = headersAt(m, 0);
    for (char ch : head)
        EXPECT_EQ(ch & 0x80, 0) << head.toStdString();
    EXPECT_TRUE(head.contains("Subject: =?UTF-8?Q?Sicherung_gr=C3=BCn?=\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("<robot@example.org>"));
    EXPECT_TRUE(head.contains("To: anna@example.org"));
    EXPECT_TRUE(head.contains("Cc: Ben <ben@example.org>"));
    EXPECT_TRUE(head.contains("MIME-Version: 1.0"));
    EXPECT_FALSE(head.contains("X-Priority"));
}

TEST(BuildMimeMessage, AsciiIsLatin1)
{
    TMailContent c = basic();
    const QByteArray m = build(c);
    EXPECT_TRUE(m.contains("Content-Type: text/plain; charset=iso-8859-1\r\n"));
    EXPECT_TRUE(m.contains("Content-Transfer-Encoding: 8bit\r\n"));
    // The same umlaut is the single byte \xe4 in this charset, which shows that the text was
    // converted and not just labelled.
    EXPECT_TRUE(m.contains("Zeile eins \xe4\r\n"));
}

TEST(BuildMimeMessage, HtmlParts)
{
    TMailContent c = basic();
    c.ContentType = ctHtml;
    // Without HTML lines: one empty HTML part and no plain text.
    QByteArray m = build(c);
    EXPECT_TRUE(m.contains("Content-Type: text/html; charset=iso-8859-1"));
    EXPECT_FALSE(m.contains("text/plain"));
    // The plain lines are dropped in this case, even though basic() has filled Body.
    EXPECT_FALSE(m.contains("Zeile eins"));
    EXPECT_FALSE(m.contains("multipart"));

    c.HTMLBody = {QStringLiteral("<p>Hallo</p>")};
    m = build(c);
    EXPECT_TRUE(m.contains("Content-Type: multipart/alternative"));
    const qsizetype plain = m.indexOf("Content-Type: text/plain; charset=iso-8859-1");
    const qsizetype html = m.indexOf("Content-Type: text/html; charset=iso-8859-1");
    ASSERT_GE(plain, 0);
    // The order matters: in multipart/alternative the last part a reader can show is the preferred
    // one, so HTML has to follow the plain text. Comparing with plain also catches an html of -1.
    ASSERT_GT(html, plain);
    EXPECT_TRUE(m.contains("<p>Hallo</p>"));
    EXPECT_TRUE(onlyCrLf(m));
}

TEST(BuildMimeMessage, AttachmentsTextEightBitOthersBase64)
{
    TestEnvironment env;
    const QString txt = env.writeFile(QStringLiteral("run.txt"), "line 1\nline 2 \xc3\xa4\n");
    QByteArray binary;
    // The cast wraps after 255, so the data holds every byte value once and then 0 to 43 again.
    // NUL, CR and LF are among them, and a conversion of line ends would damage them.
    for (int i = 0; i < 300; ++i)
        binary.append(char(i));
    const QString bin = env.writeFile(QStringLiteral("pic.bin"), binary);
    const QString zip = env.writeFile(QStringLiteral("Gr\u00fc\u00dfe.zip"), "PK\x03\x04zipdata");

    TMailContent c = basic();
    c.ContentType = ctUtf8;
    // Three ways to get a type: run.txt by its extension, pic.bin by a full type that overrides
    // the extension, and the last one by the short form zip.
    c.Attachments = {txt, bin + QStringLiteral("|image/png"), zip + QStringLiteral("|zip")};
    const QByteArray m = build(c);
    EXPECT_TRUE(onlyCrLf(m));
    EXPECT_TRUE(headersAt(m, 0).contains("Content-Type: multipart/mixed"));

    // The name is part of the search because the mail's own text is a text/plain part as well and
    // comes first.
    const qsizetype t = m.indexOf("Content-Type: text/plain; name=run.txt\r\n");
    ASSERT_GE(t, 0) << m.toStdString();
    const QByteArray th = headersAt(m, t);
    EXPECT_TRUE(th.contains("Content-Transfer-Encoding: 8bit")) << th.toStdString();
    EXPECT_TRUE(th.contains("Content-Disposition: attachment; filename=run.txt")) << th.toStdString();
    // The file was written with bare LF, so its line ends are changed to CR LF on the way into the
    // mail.
    EXPECT_TRUE(m.contains("line 1\r\nline 2 \xc3\xa4\r\n"));

    const qsizetype p = m.indexOf("Content-Type: image/png");
    ASSERT_GE(p, 0);
    const QByteArray ph = headersAt(m, p);
    EXPECT_TRUE(ph.contains("Content-Transfer-Encoding: base64"));
    // The + 4 steps over the empty line after the headers. The data ends before the next boundary,
    // which starts with two hyphens; base64 has no hyphen, so the search cannot stop inside the
    // data. fromBase64 skips the line breaks.
    const qsizetype body = m.indexOf("\r\n\r\n", p) + 4;
    const QByteArray encoded = m.mid(body, m.indexOf("\r\n--", body) - body);
    EXPECT_EQ(QByteArray::fromBase64(encoded), binary);

    const qsizetype z = m.indexOf("Content-Type: application/zip");
    ASSERT_GE(z, 0);
    const QByteArray zh = headersAt(m, z);
    EXPECT_TRUE(zh.contains("Content-Transfer-Encoding: base64"));
    // The file name is encoded (RFC 2231), never raw 8-bit.
    EXPECT_TRUE(zh.contains("filename*=")) << zh.toStdString();
    for (char ch : zh)
        EXPECT_EQ(ch & 0x80, 0) << zh.toStdString();
}

TEST(BuildMimeMessage, TextAttachmentThatCannotTravelAsEightBitIsEncoded)
{
    TestEnvironment env;
    {
        // 998 octets are still fine.
        TMailContent c = basic();
        // The line limit of a mail is 998 octets without the CR LF, so this is the longest line
        // that may still travel as 8bit. The 999 below is the first that may not.
        c.Attachments = {env.writeFile(QStringLiteral("fine.txt"), QByteArray(998, 'y') + "\r\n")};
        const QByteArray m = build(c);
        const qsizetype t = m.indexOf("Content-Type: text/plain; name=fine.txt");
        ASSERT_GE(t, 0);
        EXPECT_TRUE(headersAt(m, t).contains("Content-Transfer-Encoding: 8bit"));
    }
    const QByteArray longLine = QByteArray(999, 'x') + "\r\n";
    // The length is given because a NUL would otherwise end the literal after its first character.
    const QByteArray withNul = QByteArray("a\0b\n", 4);
    for (const QByteArray &data : {longLine, withNul}) {
        const QString txt = env.writeFile(QStringLiteral("odd.txt"), data);
        TMailContent c = basic();
        c.Attachments = {txt};
        const QByteArray m = build(c);
        const qsizetype t = m.indexOf("Content-Type: text/plain; name=odd.txt");
        ASSERT_GE(t, 0);
        const QByteArray h = headersAt(m, t);
        EXPECT_TRUE(h.contains("Content-Transfer-Encoding: base64")) << h.toStdString();
        // Splitting at LF leaves the CR on each line, so 998 octets of content count as 999 here.
        for (const QByteArray &line : m.split('\n'))
            EXPECT_LE(line.size(), 999);
        EXPECT_FALSE(m.contains('\0'));
    }
}

TEST(BuildMimeMessage, PriorityAndExtraHeaders)
{
    TMailContent c = basic();
    c.Priority = mpHigh;
    c.ExtraHeaders = {{QStringLiteral("User-Agent"), QStringLiteral("Mailkeep 64-bit 4.8")},
                      {QStringLiteral("Reply-To"), QStringLiteral("anna@example.org")}};
    const QByteArray head = headersAt(build(c), 0);
    // mpHigh is written as 2.
    EXPECT_TRUE(head.contains("X-Priority: 2\r\n"));
    EXPECT_TRUE(head.contains("User-Agent: Mailkeep 64-bit 4.8\r\n"));
    EXPECT_TRUE(head.contains("Reply-To: anna@example.org\r\n"));
}

TEST(BuildMimeMessage, MissingAttachmentFails)
{
    TestEnvironment env;
    TMailContent c = basic();
    // The path is only composed and no file is written to it, so reading the attachment has to
    // fail. The error must name the file, so that the user can tell which attachment is meant.
    c.Attachments = {env.path(QStringLiteral("missing.txt"))};
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(BuildMimeMessage(c, bytes, error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.txt")));
}

TEST(BuildMimeMessage, EmptyHeadersAreLeftOut)
{
    // Written empty, such a header ran into the next one ("Reply-To:
    // Subject: ..."): every header of the result is a line of its own.
    for (const QString &empty : {QString(), QStringLiteral(" "), QStringLiteral("\t ")}) {
        TMailContent c = basic();
        c.ExtraHeaders = {{QStringLiteral("User-Agent"), empty},
                          {QStringLiteral("Sender"), empty},
                          {QStringLiteral("Reply-To"), empty},
                          {QStringLiteral("X-Note"), QStringLiteral("kept")}};
        const QByteArray head = headersAt(build(c), 0);
        EXPECT_FALSE(head.contains("User-Agent")) << head.toStdString();
        EXPECT_FALSE(head.contains("Sender")) << head.toStdString();
        EXPECT_FALSE(head.contains("Reply-To")) << head.toStdString();
        // The leading CR LF proves that the header begins a line of its own and was not glued to
        // an omitted one before it.
        EXPECT_TRUE(head.contains("\r\nX-Note: kept\r\n")) << head.toStdString();
        EXPECT_TRUE(head.contains("\r\nFrom: ")) << head.toStdString();
        EXPECT_TRUE(head.contains("\r\nTo: anna@example.org\r\n")) << head.toStdString();
        EXPECT_TRUE(head.contains("\r\nSubject: ")) << head.toStdString();
        // Accepts a folded line, which starts with a blank, a header with a name before its colon,
        // and a header whose value starts on the next line. The empty piece is what split leaves
        // after the final LF.
        for (const QByteArray &line : head.split('\n'))
            EXPECT_TRUE(line.isEmpty() || line == "\r" || line.startsWith(' ') || line.indexOf(": ") > 0
                        || line.endsWith(":\r"))
                << line.toStdString();
    }
}

TEST(BuildMimeMessage, AddressesAreOneMailboxEach)
{
    // set puts a value where the named field keeps its address, and field is the start expected in
    // the error. For To, Cc and Bcc the value is appended, so the good receivers already there
    // must not hide a bad one. The last row is in lower case: the header is recognised in any
    // case, and the error repeats the name as it was given.
    struct Case
    {
        const char *what;
        void (*set)(TMailContent &, const QString &);
        const char *field;
    };
    const Case fields[] = {
        {"From", [](TMailContent &c, const QString &v) { c.From.Address = v; }, "From"},
        {"To", [](TMailContent &c, const QString &v) { c.Recipients.append({QString(), v}); }, "To"},
        {"Cc", [](TMailContent &c, const QString &v) { c.CCList.append({QString(), v}); }, "Cc"},
        {"Bcc", [](TMailContent &c, const QString &v) { c.BCCList.append({QString(), v}); }, "Bcc"},
        {"Sender", [](TMailContent &c, const QString &v) { c.ExtraHeaders.append({QStringLiteral("Sender"), v}); },
         "Sender"},
        {"Reply-To",
         [](TMailContent &c, const QString &v) { c.ExtraHeaders.append({QStringLiteral("reply-to"), v}); },
         "reply-to"},
    };
    // Values GMime reads as no address, or as more than one.
    const QStringList refused = {QStringLiteral(","),
                                 QStringLiteral("<>"),
                                 QStringLiteral("()"),
                                 QStringLiteral("@"),
                                 QStringLiteral(";"),
                                 QStringLiteral("Backup Admin"),
                                 QStringLiteral("mailuser"),
                                 QStringLiteral("group: a@example.org;"),
                                 QStringLiteral("Anna <anna@example.org>, boss@example.org"),
                                 QStringLiteral("anna@example.org; boss@example.org"),
                                 QStringLiteral("boss@example.org <anna@example.org>"),
                                 QStringLiteral("anna@example.org>\r\nRCPT TO:<evil@example.org"),
                                 QStringLiteral("anna@example.org\tbcc@example.org"),
                                 QStringLiteral("anna@example.org\n")};
    // Runs all 14 values through all 6 fields, 84 mails in total. A value that is fine in one
    // field but refused in another would show up in the trace by field and value.
    for (const Case &f : fields) {
        for (const QString &value : refused) {
            SCOPED_TRACE(std::string(f.what) + " = " + value.toStdString());
            TMailContent c = basic();
            f.set(c, value);
            QByteArray bytes;
            QString error;
            EXPECT_FALSE(BuildMimeMessage(c, bytes, error));
            EXPECT_TRUE(bytes.isEmpty());
            TEnvelope envelope;
            QString envelopeError;
            EXPECT_FALSE(MailEnvelope(c, envelope, envelopeError));
            // Both functions have to refuse with the same text, so the user reads the same reason
            // whichever of them is called first.
            EXPECT_EQ(error, envelopeError);
            // The message names the field and shows the address, a line
            // break as "\r\n".
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(f.field) + QStringLiteral(": "))) << error.toStdString();
            EXPECT_FALSE(error.contains(u'\r') || error.contains(u'\n')) << error.toStdString();
            // replace changes the string it is called on, so it works on a copy and value stays as
            // it was for the rest of the checks.
            EXPECT_TRUE(error.contains(QString(value).replace(QStringLiteral("\r"), QStringLiteral("\\r"))
                                           .replace(QStringLiteral("\n"), QStringLiteral("\\n"))
                                           .replace(QStringLiteral("\t"), QStringLiteral("\\t"))))
                << error.toStdString();
        }
    }
    // A display name with a line break, the envelope without a receiver.
    TMailContent c = basic();
    c.From.Name = QStringLiteral("Karvel\r\nBcc: evil@example.org");
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(BuildMimeMessage(c, bytes, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("From: "))) << error.toStdString();
    // Starts afresh each time, because the bad name left in From would fail first and hide the
    // error this step is about.
    c = basic();
    c.From.Address.clear();
    EXPECT_FALSE(BuildMimeMessage(c, bytes, error));
    EXPECT_EQ(error, QStringLiteral("From: no mail address given."));
    c = basic();
    // This replaces the only To entry with a blank one, while the Cc entry from basic() stays. The
    // mail is still expected to fail, so a Cc alone does not make up for an empty To list.
    c.Recipients = {{QString(), QStringLiteral(" ")}};
    EXPECT_FALSE(BuildMimeMessage(c, bytes, error));
    EXPECT_EQ(error, QStringLiteral("The mail has no recipient."));
}

TEST(BuildMimeMessage, EnvelopeTakesTheAddrSpecs)
{
    TMailContent c = basic();
    // The name is left empty here and stands inside the address instead. The envelope must get the
    // bare address, while the header keeps the name.
    c.From = {QString(), QStringLiteral("Robot <robot@example.org>")};
    c.Recipients = {{QString(), QStringLiteral("Anna <anna@example.org>")},
                    {QString(), QString()},  // an empty entry is skipped
                    {QString(), QStringLiteral("ben@b\u00fccher.example")}};
    c.BCCList = {{QStringLiteral("Hidden"), QStringLiteral("hidden@example.org")}};
    c.ExtraHeaders = {{QStringLiteral("Sender"), QStringLiteral("robot@example.org")},
                      {QStringLiteral("Reply-To"), QStringLiteral("Admin <admin@example.org>")}};
    TEnvelope e;
    QString error;
    ASSERT_TRUE(MailEnvelope(c, e, error)) << error.toStdString();
    EXPECT_EQ(e.MailFrom, QByteArray("robot@example.org"));
    // The order is To, Cc, Bcc, and the Cc entry comes from basic(). The domain outside ASCII is
    // given in its xn-- form, because the envelope goes into SMTP commands as bytes.
    EXPECT_EQ(e.Recipients, (QList<QByteArray>{"anna@example.org", "ben@xn--bcher-kva.example", "ben@example.org",
                                               "hidden@example.org"}));
    const QByteArray head = headersAt(build(c), 0);
    EXPECT_TRUE(head.contains("From: Robot <robot@example.org>\r\n")) << head.toStdString();
    // Stops at the @, so this line leaves open in which form the header writes the domain.
    EXPECT_TRUE(head.contains("To: Anna <anna@example.org>, ben@")) << head.toStdString();
    EXPECT_TRUE(head.contains("Sender: robot@example.org\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("Reply-To: Admin <admin@example.org>\r\n")) << head.toStdString();
    // A hidden receiver appears in the envelope only; in the header block every other receiver
    // could read the address.
    EXPECT_FALSE(head.contains("hidden")) << head.toStdString();
}

namespace {

// The subject as GMime's reader gives it back.
QString gmimeSubject(const QByteArray &bytes)
{
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *msg = g_mime_parser_construct_message(parser, nullptr);
    // The text belongs to the message, so it is copied into out before the message is released. A
    // mail that cannot be parsed, or has no subject, gives an empty string.
    const char *subject = msg ? g_mime_message_get_subject(msg) : nullptr;
    const QString out = QString::fromUtf8(subject ? subject : "");
    if (msg)
        g_object_unref(msg);
    g_object_unref(parser);
    g_object_unref(stream);
    return out;
}

} // namespace

TEST(BuildMimeMessage, SubjectsArriveWholeInGMimeAndPython)
{
    // Read back by GMime's parser and by a mail client's (Python's email
    // package): long subjects of non-ASCII words whole, one that looks like
    // an encoded word as written; the header keeps to the line limit of
    // encoded words, and none of them is padded.
    TestEnvironment env;
    QString longOne;
    for (int i = 0; i < 40; ++i)
        longOne += QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 ");
    // Has no blank to break at, so the writer must cut inside the text. In the Q encoding it takes
    // 148 characters: 8 for the start and 7 for each of the 20 pairs. A word of 75 has room for 63
    // after its 12 characters of frame, so at least three words are needed.
    QString padded = QStringLiteral("ab\u00e9");
    for (int i = 0; i < 20; ++i)
        padded += QStringLiteral("c\u00e9");
    QString cyrillic;
    for (int i = 0; i < 30; ++i)
        cyrillic += QStringLiteral("\u041e\u0448\u0438\u0431\u043a\u0430");
    const QString subjects[] = {
        longOne.trimmed(),
        padded,  // GMime's reader dropped all after a padded word here
        cyrillic,
        QString(120, QChar(0x65e5)),
        QString::fromUtf8("\xF0\x9F\x98\x80 ").repeated(30).trimmed(),
        QStringLiteral("=?utf-8?b?w6Q=?="),
        QStringLiteral("Fehler: =?x?= \U0001F600 \u65e5\u672c\u8a9e _under_score_ a=b? c"),
        QStringLiteral("Plain ASCII subject that is long enough to be folded by the writer "
                       "somewhere after the seventy-eighth column"),
        QString(300, u'x'),
    };
    for (const QString &subject : subjects) {
        SCOPED_TRACE(subject.toStdString());
        TMailContent c = basic();
        c.Subject = subject;
        const QByteArray bytes = build(c);
        EXPECT_EQ(gmimeSubject(bytes), subject);
        const QString file = env.writeFile(QStringLiteral("m.eml"), bytes);
        const QJsonObject m = mailtest::ReadReceivedMail(file);
        EXPECT_EQ(m.value(QStringLiteral("Subject")).toArray().first().toString(), subject);
        EXPECT_EQ(mailtest::MailHeaderFaults(m), QStringList());
        // The subject's lines: 76 characters at most where they hold
        // encoded words, each word whole ("Q", 75 at most, no padding).
        const QByteArray head = headersAt(bytes, 0);
        // Collects the lines of this one header: a line that starts with a blank continues the one
        // before it, and the first that does not belongs to the next header.
        qsizetype at = head.indexOf("Subject: ");
        ASSERT_GE(at, 0);
        QByteArrayList lines;
        for (;;) {
            const qsizetype end = head.indexOf("\r\n", at);
            lines << head.mid(at, end - at);
            if (head.mid(end + 2, 1) != " ")
                break;
            at = end + 2;
        }
        for (const QByteArray &line : lines) {
            // A line with encoded words may have 76 characters, any other 78. The run of 300 x has
            // no place to fold, so it can only meet this when it is encoded too.
            EXPECT_LE(line.size(), line.contains("=?") ? 76 : 78) << line.toStdString();
            for (const QByteArray &word : line.split(' ')) {
                if (!word.startsWith("=?"))
                    continue;
                // This also covers subjects that look encoded already: their own =?utf-8?b? must
                // not start a word in the header, or a reader would decode it instead of showing
                // it as typed.
                EXPECT_TRUE(word.startsWith("=?UTF-8?Q?") && word.endsWith("?=")) << word.toStdString();
                EXPECT_LE(word.size(), 75);
            }
        }
    }
}

namespace {

// The display names of one address header as GMime's reader gives them back.
QStringList gmimeNames(const QByteArray &bytes, GMimeAddressType type)
{
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *msg = g_mime_parser_construct_message(parser, nullptr);
    QStringList out;
    // The list belongs to the message, so it is read before the message is released and not
    // released itself. An address without a name adds an empty string, which keeps the positions
    // in step with the addresses.
    InternetAddressList *list = msg ? g_mime_message_get_addresses(msg, type) : nullptr;
    for (int i = 0; list && i < internet_address_list_length(list); ++i) {
        const char *name = internet_address_get_name(internet_address_list_get_address(list, i));
        out << QString::fromUtf8(name ? name : "");
    }
    if (msg)
        g_object_unref(msg);
    g_object_unref(parser);
    g_object_unref(stream);
    return out;
}

// Expects each address of the header as an object with a name field. A header that is absent gives
// an empty list, so a comparison with the expected names fails instead of crashing.
QStringList pythonNames(const QJsonObject &m, const char *header)
{
    QStringList out;
    for (const QJsonValue &box : m.value(QString::fromLatin1(header)).toArray())
        out << box.toObject().value(QStringLiteral("name")).toString();
    return out;
}

} // namespace

TEST(BuildMimeMessage, DisplayNamesArriveWholeInGMimeAndPython)
{
    // Sender, receivers and the Sender and Reply-To headers: names outside
    // ASCII, long ones, ones with "=" or that look like encoded words, with
    // commas, quotes and backslashes, read back exactly by GMime and by a
    // mail client's reader (Python's email package).
    TestEnvironment env;
    const QString names[] = {
        QStringLiteral("\u0421\u043b\u0443\u0436\u0431\u0430 \u0440\u0435\u0437\u0435\u0440\u0432\u043d\u043e\u0433\u043e "
                       "\u043a\u043e\u043f\u0438\u0440\u043e\u0432\u0430\u043d\u0438\u044f \u041a\u0430\u0440\u0432\u0435\u043b "
                       "\u043d\u0430 \u0441\u0435\u0440\u0432\u0435\u0440\u0435 \u0431\u0443\u0445\u0433\u0430\u043b\u0442\u0435\u0440\u0438\u0438"),
        QStringLiteral("Gr\u00fc=de"),
        QStringLiteral("=?utf-8?b?w6Q=?="),
        QStringLiteral("x =?utf-8?q?=C3=A4?= y"),
        QStringLiteral("Doe, John"),
        QStringLiteral("Say \"hi\" \\ back"),
        QStringLiteral("Say \"hi\" \u00e4"),
        QStringLiteral("Karvel"),
        QStringLiteral("two  blanks"),
        QStringLiteral("A plain ASCII display name long enough that the header would be folded inside it"),
        QStringLiteral("Fehler =?x?= \U0001F600 _under_score_ a=b? (c)"),
        QString(40, QChar(0x65e5)),
        QStringLiteral("\u00e4 ").repeated(60).trimmed(),
    };
    const QString sender = QStringLiteral("sender@example.org");
    const QString reply = QStringLiteral("reply@example.org");
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        TMailContent c = basic();
        c.From = {name, QStringLiteral("robot@example.org")};
        // The name under test stands on both sides of a short one, so a name that spills into its
        // neighbour or swallows a comma changes the list.
        c.Recipients = {{name, QStringLiteral("anna@example.org")}, {QStringLiteral("Anna"), QStringLiteral("a2@example.org")},
                        {name, QStringLiteral("a3@example.org")}};
        // The extra headers and a receiver as Launchet gives them take
        // "Name <address>" with the name quoted: text between quotes is
        // literal, also where it looks like an encoded word.
        QString quoted = name;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        // Gives the same name twice, once in the name field and once quoted inside the address,
        // and both must read back alike.
        c.CCList = {{name, QStringLiteral("ben@example.org")},
                    {QString(), u'"' + quoted + QStringLiteral("\" <c2@example.org>")}};
        c.ExtraHeaders = {{QStringLiteral("Sender"), u'"' + quoted + QStringLiteral("\" <") + sender + u'>'},
                          {QStringLiteral("Reply-To"), u'"' + quoted + QStringLiteral("\" <") + reply + u'>'}};
        const QByteArray bytes = build(c);
        EXPECT_TRUE(onlyCrLf(bytes));
        EXPECT_EQ(gmimeNames(bytes, GMIME_ADDRESS_TYPE_FROM), QStringList{name});
        EXPECT_EQ(gmimeNames(bytes, GMIME_ADDRESS_TYPE_TO), (QStringList{name, QStringLiteral("Anna"), name}));
        EXPECT_EQ(gmimeNames(bytes, GMIME_ADDRESS_TYPE_CC), (QStringList{name, name}));
        const QString file = env.writeFile(QStringLiteral("n.eml"), bytes);
        const QJsonObject m = mailtest::ReadReceivedMail(file);
        EXPECT_EQ(mailtest::MailHeaderFaults(m), QStringList());
        EXPECT_EQ(pythonNames(m, "From"), QStringList{name});
        EXPECT_EQ(pythonNames(m, "To"), (QStringList{name, QStringLiteral("Anna"), name}));
        EXPECT_EQ(pythonNames(m, "Cc"), (QStringList{name, name}));
        // Checks the addresses apart from the names, since a badly quoted name could come out
        // right and still damage the address after it.
        EXPECT_EQ(mailtest::MailAddresses(m, "To"),
                  (QStringList{QStringLiteral("anna@example.org"), QStringLiteral("a2@example.org"),
                               QStringLiteral("a3@example.org")}));
        EXPECT_EQ(gmimeNames(bytes, GMIME_ADDRESS_TYPE_SENDER), QStringList{name});
        EXPECT_EQ(gmimeNames(bytes, GMIME_ADDRESS_TYPE_REPLY_TO), QStringList{name});
        EXPECT_EQ(pythonNames(m, "Sender"), QStringList{name});
        EXPECT_EQ(pythonNames(m, "Reply-To"), QStringList{name});
        EXPECT_EQ(mailtest::MailAddresses(m, "Reply-To"), QStringList{reply});
        // Each encoded name is one word (readers differ on the blank
        // between two), on lines within the limit of 998 octets.
        const QByteArray head = headersAt(bytes, 0);
        for (const QByteArray &line : head.split('\n')) {
            EXPECT_LE(line.size(), 999) << line.toStdString();  // with its CR
            EXPECT_FALSE(line.contains("?= =?")) << line.toStdString();
        }
    }
}

TEST(BuildMimeMessage, ExtraHeadersCannotReplaceTheMailsOwn)
{
    // Names are compared without regard to case or surrounding blanks, so "cc" and " To " are
    // refused too. Otherwise an extra header could add a second To or change how the body is read.
    for (const char *name : {"From", "To", "cc", "BCC", "Subject", " To ", "Content-Type", "content-transfer-encoding",
                             "Content-Disposition", "MIME-Version"}) {
        SCOPED_TRACE(name);
        TMailContent c = basic();
        c.ExtraHeaders = {{QString::fromLatin1(name), QStringLiteral("evil@example.org\r\nBcc: x@example.org")}};
        QByteArray bytes;
        QString error;
        EXPECT_FALSE(BuildMimeMessage(c, bytes, error));
        // The value holds a line break as well, so the error has to contain the header's name to
        // be of use. It is trimmed here, as " To " may be reported without its blanks.
        EXPECT_TRUE(error.contains(QString::fromLatin1(name).trimmed())) << error.toStdString();
        TEnvelope envelope;
        EXPECT_FALSE(MailEnvelope(c, envelope, error)) << "nothing goes out either";
    }
    // Other names are taken as before.
    TMailContent c = basic();
    // Only the name decides: To as a value is ordinary text.
    c.ExtraHeaders = {{QStringLiteral("X-Tool"), QStringLiteral("To")}};
    EXPECT_TRUE(headersAt(build(c), 0).contains("X-Tool: To\r\n"));
}

TEST(BuildMimeMessage, SubjectAndHeaderValuesStayOneLine)
{
    TMailContent c = basic();
    // Unlike a line break in an address, one in a subject or in this header does not make the
    // build fail, as build() expects success. The text after it may stay, but must not start a
    // line, where it would be read as a header of its own.
    c.Subject = QStringLiteral("Report\r\nBcc: evil@example.org");
    c.ExtraHeaders = {{QStringLiteral("User-Agent"), QStringLiteral("Mailkeep\r\nX-Evil: 1")}};
    const QByteArray bytes = build(c);
    const QByteArray head = headersAt(bytes, 0);
    EXPECT_FALSE(head.contains("\r\nBcc:")) << head.toStdString();
    EXPECT_FALSE(head.contains("\r\nX-Evil:")) << head.toStdString();
    EXPECT_TRUE(onlyCrLf(bytes));
}
