#include "mail/Mailer.h"

#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "platform/FileRangeRemoval.h"
#include "product/KvUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace mail {

namespace {

// Texts of the network layer, kept in its own catalogue.
QString netText(const char *text)
{
    return DGetText("Indy10", text);
}

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString withoutControls(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c.unicode() >= 32)
            out += c;
    return out;
}

// The code of a reply line as libcurl reads it, or -1 when libcurl does not
// take the line as the end of a reply. Raw is the line with its line end
// (LF, or CR LF). libcurl wants three digits and then a blank, or a line of
// five bytes ("235\r\n", "2355\n"); "235\n" or "250-" end nothing. Only
// what libcurl takes as a reply moves its dialogue on, so only that may end
// anything here.
int libcurlReplyCode(const QByteArray &Raw)
{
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

// "RCPT TO:<a@x> ..." -> "a@x"
QString rcptAddress(const QString &line)
{
    const qsizetype open = line.indexOf(QLatin1Char('<'));
    const qsizetype close = line.indexOf(QLatin1Char('>'), open + 1);
    if (open >= 0 && close > open)
        return line.mid(open + 1, close - open - 1);
    return line.mid(8).trimmed();
}

struct CurlSlist
{
    curl_slist *list = nullptr;
    ~CurlSlist() { curl_slist_free_all(list); }
    void append(const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        list = curl_slist_append(list, bytes.constData());
    }
};

// Adds every certificate of the root file to the store that already holds
// the system's CA certificates.
CURLcode addRootCertificate(CURL *, void *sslctx, void *userp)
{
    const QByteArray *file = static_cast<const QByteArray *>(userp);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslctx));
    BIO *bio = BIO_new_file(file->constData(), "r");
    if (!bio)
        return CURLE_SSL_CACERT_BADFILE;
    int added = 0;
    while (X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1)
            ++added;
        X509_free(cert);
    }
    ERR_clear_error();
    BIO_free(bio);
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

// The state of one connection: the message being uploaded and what the
// debug callback learnt from the SMTP dialogue.
struct TmMailer::Transfer
{
    TmMailer *mailer = nullptr;
    QByteArray message;
    QByteArray user;          // the credentials, to keep them out of the log
    QByteArray password;
    qsizetype sent = 0;
    bool begun = false;
    bool connected = false;
    bool sawAuth = false;     // an AUTH command went out
    bool redacting = false;   // from AUTH up to the reply that ends the exchange
    bool rcptPending = false; // a RCPT TO waits for its reply
    QString pendingRcpt;
    QString lastErrorReply;   // last reply >= 400
    QStringList refused;
    QByteArray partial[3];    // unfinished lines of text / in / out

    // One whole line; Raw ends with its LF (and the CR before it, if any).
    void line(curl_infotype type, const QByteArray &Raw);
};

void TmMailer::Transfer::line(curl_infotype type, const QByteArray &Raw)
{
    QByteArray bytes = Raw;
    bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    const QString text = QString::fromUtf8(bytes);
    const bool secret = HoldsCredential(bytes, user, password);
    if (type == CURLINFO_TEXT) {
        mailer->writeLogLine(QStringLiteral("* ") + (secret ? QStringLiteral("<redacted>") : text));
        return;
    }
    if (type == CURLINFO_HEADER_OUT) {
        // From AUTH up to the reply that ends the exchange every line sent
        // is hidden, however many prompts come; outside that span, so is
        // any line that carries a credential in some form.
        QString shown = text;
        const bool auth = text.startsWith(QLatin1String("AUTH "), Qt::CaseInsensitive);
        if (auth)
            sawAuth = true;
        if (auth && !redacting) {
            redacting = true;
            // The mechanism stays readable; an initial response does not.
            const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() > 2)
                shown = words[0] + QLatin1Char(' ') + words[1] + QStringLiteral(" <redacted>");
            if (HoldsCredential(shown.toUtf8(), user, password))
                shown = QStringLiteral("<redacted>");
        } else if (redacting || secret) {
            shown = QStringLiteral("<redacted>");
        } else if (text.startsWith(QLatin1String("RCPT TO:"), Qt::CaseInsensitive)) {
            pendingRcpt = rcptAddress(text);
            rcptPending = true;
        }
        mailer->writeLogLine(QStringLiteral("> ") + shown);
        return;
    }
    // A server that echoes a credential: its reply code stays in the log.
    QString shown = text;
    if (secret) {
        const bool coded = bytes.size() >= 4 && std::isdigit(uchar(bytes[0])) && std::isdigit(uchar(bytes[1]))
                           && std::isdigit(uchar(bytes[2])) && (bytes[3] == ' ' || bytes[3] == '-');
        shown = (coded ? text.left(4) : QString()) + QStringLiteral("<redacted>");
    }
    mailer->writeLogLine(QStringLiteral("< ") + shown);
    if (!connected) {
        connected = true;
        if (mailer->OnConnected)
            mailer->OnConnected(mailer);
    }
    // A line libcurl does not take as a reply ("235" with LF alone, "ok",
    // "250-") moves nothing on: libcurl may still send the credentials.
    const int code = libcurlReplyCode(Raw);
    if (code < 0)
        return;
    // Any reply but a prompt for more (334) ends the exchange for libcurl:
    // it sends no further credential after it.
    if (redacting && code != 334)
        redacting = false;
    if (code >= 400)
        lastErrorReply = shown;
    if (rcptPending) {
        if (code >= 400)
            refused << (pendingRcpt.isEmpty() ? withoutControls(shown) : pendingRcpt);
        rcptPending = false;
    }
}

namespace {

int debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *userp)
{
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;  // never the body or TLS data
    auto *t = static_cast<TmMailer::Transfer *>(userp);
    QByteArray &buffer = t->partial[type];
    buffer.append(data, qsizetype(size));
    qsizetype end;
    // libcurl ends a line at LF alone; the CR before it belongs to the line.
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QByteArray one = buffer.left(end + 1);
        buffer.remove(0, end + 1);
        t->line(type, one);
    }
    return 0;
}

size_t readCallback(char *buffer, size_t size, size_t nitems, void *userp)
{
    auto *t = static_cast<TmMailer::Transfer *>(userp);
    if (!t->begun) {
        t->begun = true;
        if (t->mailer->OnBeginSend)
            t->mailer->OnBeginSend(t->mailer, t->message.size());
    }
    const size_t left = size_t(t->message.size() - t->sent);
    const size_t n = std::min(left, size * nitems);
    memcpy(buffer, t->message.constData() + t->sent, n);
    t->sent += qsizetype(n);
    return n;
}

int progressCallback(void *userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<TmMailer::Transfer *>(userp);
    if (t->mailer->OnSending)
        t->mailer->OnSending(t->mailer, qint64(ulnow));
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();  // keeps the window responsive while sending
    return 0;
}

} // namespace

bool HoldsCredential(const QByteArray &Line, const QByteArray &User, const QByteArray &Password)
{
    // A user name may come back in another letter case; a password not.
    const QByteArray user = User.toLower();
    const auto holds = [&](const QByteArray &text) {
        return (!user.isEmpty() && text.toLower().contains(user)) || (!Password.isEmpty() && text.contains(Password));
    };
    if (holds(Line))
        return true;
    // Every run of base64 characters (with its padding), decoded from each
    // of the four places a glued-on prefix could shift it to: SASL PLAIN
    // ("\0user\0password"), a CRAM-MD5 answer ("user digest") and the
    // LOGIN answers are all base64.
    const auto isBase64 = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    };
    for (qsizetype i = 0; i < Line.size();) {
        if (!isBase64(Line[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < Line.size() && isBase64(Line[end]))
            ++end;
        const qsizetype stop = end;
        while (end < Line.size() && end - stop < 2 && Line[end] == '=')
            ++end;
        for (qsizetype shift = 0; shift < 4 && i + shift < stop; ++shift) {
            const auto decoded = QByteArray::fromBase64Encoding(Line.mid(i + shift, end - i - shift),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded && holds(*decoded))
                return true;
        }
        i = end;
    }
    return false;
}

QString DefaultSmtpLogName()
{
    return GetAppSubDir(QString::fromLatin1(KvSettingsSubDir), false) + QStringLiteral("SmtpLog.txt");
}

TmMailer::TmMailer(QObject *AOwner)
    : TmMailer(AOwner, QString(), QString(), QString(), QString(), QString())
{
}

TmMailer::TmMailer(QObject *AOwner, const QString &Path, const QString &Root, const QString &Cert,
                   const QString &Key, const QString &Pwd)
    : QObject(AOwner), fCertPath(Path), fRoot(Root), fCert(Cert), fKey(Key), fCertPwd(Pwd)
{
    initCurl();
    Logname = DefaultSmtpLogName();
}

TmMailer::~TmMailer() = default;

QString TmMailer::About() const
{
    return QStringLiteral("Karvel mailer 2.0 (libcurl %1, GMime %2.%3.%4)")
        .arg(QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version))
        .arg(gmime_major_version)
        .arg(gmime_minor_version)
        .arg(gmime_micro_version);
}

void TmMailer::ClearExtraHeaders()
{
    fExtraHeaders.clear();
}

void TmMailer::AddExtraHeader(const QString &fId, const QString &fContents)
{
    for (auto &header : fExtraHeaders) {
        if (header.first.compare(fId, Qt::CaseInsensitive) == 0) {
            header.second = fContents;
            return;
        }
    }
    fExtraHeaders.append({fId, fContents});
}

void TmMailer::ClearBody()
{
    Body.clear();
}

void TmMailer::AddToBody(const QString &AText)
{
    Body.append(AText);
}

bool TmMailer::TlsAvailable() const
{
    return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSL) != 0;
}

bool TmMailer::certificateFilesPresent() const
{
    if (fRoot.isEmpty() || fCert.isEmpty() || fKey.isEmpty())
        return false;
    return QFileInfo::exists(fCertPath + fRoot) && QFileInfo::exists(fCertPath + fCert)
           && QFileInfo::exists(fCertPath + fKey);
}

TMailContent TmMailer::content() const
{
    TMailContent c;
    c.From = From;
    c.Recipients = Recipients;
    c.CCList = CCList;
    c.BCCList = BCCList;
    c.Subject = Subject;
    c.Body = Body;
    c.HTMLBody = HTMLBody;
    c.Attachments = Attachments.AttachedFiles;
    c.ContentType = ContentType;
    c.Priority = Priority;
    c.ExtraHeaders = fExtraHeaders;
    return c;
}

bool TmMailer::SaveToFile(const QString &AFilename)
{
    QByteArray bytes;
    QString error;
    if (!BuildMimeMessage(content(), bytes, error))
        return false;
    QSaveFile file(AFilename);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void TmMailer::addError(TSendErrorType Type, const QString &Msg)
{
    fErrorList.append({Type, Msg});
}

void TmMailer::writeLogLine(const QString &Line)
{
    if (!fWriteLogFile || Logname.isEmpty())
        return;
    QDir().mkpath(QFileInfo(Logname).absolutePath());
    platform::appendToFile(Logname,
                           (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + Line + u'\n')
                               .toUtf8());
}

bool TmMailer::Send()
{
    fErrorList.clear();
    try {
        // Every address is checked before any connection: one with a line
        // break would otherwise become a command of its own on the wire.
        TEnvelope envelope;
        QString addressError;
        if (!MailEnvelope(content(), envelope, addressError)) {
            addError(seSmtp, addressError);
            writeLogLine(QStringLiteral("*** ") + addressError);
            return false;
        }
        if (fSecureTransfer != stNone && !TlsAvailable()) {
            const QString msg = netText("Error creating SSL session.");
            addError(seNoSecure, msg);
            writeLogLine(QStringLiteral("*** Error ") + QDateTime::currentDateTime().toString(Qt::ISODate)
                         + QStringLiteral(": ") + msg);
            return false;
        }
        QByteArray message;
        QString error;
        if (!BuildMimeMessage(content(), message, error)) {
            addError(seUnknown, error);
            return false;
        }
        // SASL mechanisms in the order of preference; libcurl offers no
        // CRAM-SHA1. Without both user and password there is no AUTH.
        static const char *const mechanisms[] = {"AUTH=LOGIN", "AUTH=PLAIN", "AUTH=CRAM-MD5"};
        if (UserId.isEmpty() || Password.isEmpty()) {
            sendOnce(message, envelope, nullptr);
        } else {
            for (const char *mechanism : mechanisms)
                if (sendOnce(message, envelope, mechanism))
                    break;
        }
    } catch (...) {
        addError(seUnknown, netText("Unknown or other error: Can not determine owner, other error, or the error "
                                    "can not be revealed."));
    }
    return fErrorList.isEmpty();
}

bool TmMailer::sendOnce(const QByteArray &Message, const TEnvelope &Envelope, const char *Mechanism)
{
    Transfer t;
    t.mailer = this;
    t.message = Message;
    if (Mechanism) {
        t.user = UserId.toUtf8();
        t.password = Password.toUtf8();
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        addError(seUnknown, netText("Unknown or other error: Can not determine owner, other error, or the error "
                                    "can not be revealed."));
        return true;
    }
    CURL *h = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {};

    QString host = Host.trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const QByteArray url = (fSecureTransfer == stImplicit ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://"))
                           + host.toUtf8() + ':' + QByteArray::number(Port) + '/'
                           + QUrl::toPercentEncoding(HeloName);
    // The envelope holds checked addr-specs only (MailEnvelope).
    CurlSlist rcpt;
    for (const QByteArray &address : Envelope.Recipients)
        rcpt.append(QString::fromUtf8('<' + address + '>'));
    const QByteArray mailFrom = '<' + Envelope.MailFrom + '>';
    const QByteArray user = UserId.toUtf8();
    const QByteArray password = Password.toUtf8();

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.list);
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, ContinueOnFailedRecipient ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(Message.size()));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readCallback);
    curl_easy_setopt(h, CURLOPT_READDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, debugCallback);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, ResponseTimeoutS);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, LowSpeedTimeS);
    if (Mechanism) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, Mechanism);
    }

    static const long useSsl[] = {CURLUSESSL_NONE, CURLUSESSL_TRY, CURLUSESSL_ALL, CURLUSESSL_NONE};
    curl_easy_setopt(h, CURLOPT_USE_SSL, useSsl[fSecureTransfer]);
    QByteArray rootFile, certFile, keyFile, keyPassword;
    if (fSecureTransfer != stNone) {
        curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (certificateFilesPresent()) {
            rootFile = QFile::encodeName(fCertPath + fRoot);
            certFile = QFile::encodeName(fCertPath + fCert);
            keyFile = QFile::encodeName(fCertPath + fKey);
            QString pwd = fCertPwd;
            if (OnSSLPassword)
                OnSSLPassword(pwd);
            keyPassword = pwd.toUtf8();
            // A store of our own: the system's CA store is loaded into it
            // and the root added, so nothing is shared between transfers.
            curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
            curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, addRootCertificate);
            curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &rootFile);
            curl_easy_setopt(h, CURLOPT_SSLCERT, certFile.constData());
            curl_easy_setopt(h, CURLOPT_SSLCERTTYPE, "PEM");
            curl_easy_setopt(h, CURLOPT_SSLKEY, keyFile.constData());
            curl_easy_setopt(h, CURLOPT_KEYPASSWD, keyPassword.constData());
        }
    }

    const CURLcode res = curl_easy_perform(h);
    curl.reset();  // closes the connection, with QUIT when it is still open
    if (!keyPassword.isEmpty())
        keyPassword.fill('\0');
    if (t.begun && OnEndSend)
        OnEndSend(this);
    if (t.connected && OnDisconnected)
        OnDisconnected(this);

    for (const QString &address : std::as_const(t.refused))
        addError(seFailedRecipient, address);
    if (res == CURLE_OK)
        return true;
    // The server offers AUTH but not this mechanism: libcurl gives up
    // before sending any AUTH, and the next mechanism is worth a try.
    if (Mechanism && res == CURLE_LOGIN_DENIED && !t.sawAuth && strcmp(Mechanism, "AUTH=CRAM-MD5") != 0)
        return false;
    QString msg = QString::fromUtf8(errbuf).trimmed();
    if (msg.isEmpty())
        msg = QString::fromUtf8(curl_easy_strerror(res));
    if (!t.lastErrorReply.isEmpty() && !msg.contains(t.lastErrorReply))
        msg += QStringLiteral(" (") + withoutControls(t.lastErrorReply) + QLatin1Char(')');
    addError(seSmtp, msg);
    return true;
}

} // namespace mail
