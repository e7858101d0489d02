#include "mail/Mailer.h"
#include "mail/SmtpDialogue.h"

#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "platform/FileRangeRemoval.h"
#include "platform/PasswordBytes.h"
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

// The state of one connection: the message being uploaded and the SMTP
// dialogue as read so far.
struct TmMailer::Transfer
{
    TmMailer *mailer = nullptr;
    QByteArray message;
    TSmtpDialogue dialogue;
    qsizetype sent = 0;
    bool begun = false;
    bool connected = false;
    bool login = false;       // user name and password given
    bool withoutLogin = false;  // stopped at DATA: the login never took place
    QByteArray partial[3];    // unfinished lines of text / in / out

    Transfer(TmMailer *m, const QByteArray &msg, TSmtpDialogue d) : mailer(m), message(msg), dialogue(std::move(d)) {}
    // One whole line; Raw ends with its LF (and the CR before it, if any).
    void line(curl_infotype type, const QByteArray &Raw);
};

void TmMailer::Transfer::line(curl_infotype type, const QByteArray &Raw)
{
    QByteArray bytes = Raw;
    bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (type == CURLINFO_TEXT) {
        mailer->writeLogLine(QStringLiteral("* ") + dialogue.Note(bytes));
        return;
    }
    if (type == CURLINFO_HEADER_OUT) {
        mailer->writeLogLine(QStringLiteral("> ") + dialogue.Sent(bytes));
        return;
    }
    mailer->writeLogLine(QStringLiteral("< ") + dialogue.Received(Raw));
    if (!connected) {
        connected = true;
        if (mailer->OnConnected)
            mailer->OnConnected(mailer);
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
    // libcurl logs in only when the server offers AUTH, and otherwise goes
    // on without a word. A mail that was to go with a login must not go out
    // without one: the body is asked for only after DATA, so stopping here
    // leaves the server with no mail (the connection ends without the
    // closing ".").
    if (t->login && !t->dialogue.SawAuth()) {
        t->withoutLogin = true;
        return CURL_READFUNC_ABORT;
    }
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
        // One connection per mail. Without both user and password there
        // is no AUTH.
        sendOnce(message, envelope, !UserId.isEmpty() && !Password.isEmpty());
    } catch (...) {
        addError(seUnknown, netText("Unknown or other error: Can not determine owner, other error, or the error "
                                    "can not be revealed."));
    }
    return fErrorList.isEmpty();
}

void TmMailer::sendOnce(const QByteArray &Message, const TEnvelope &Envelope, bool Login)
{
    QList<QByteArray> addresses = Envelope.Recipients;
    addresses.prepend(Envelope.MailFrom);
    Transfer t(this, Message,
               TSmtpDialogue(Login ? UserId.toUtf8() : QByteArray(), Login ? platform::passwordToBytes(Password) : QByteArray(),
                             addresses));
    t.login = Login;

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        addError(seUnknown, netText("Unknown or other error: Can not determine owner, other error, or the error "
                                    "can not be revealed."));
        return;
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
    // A stored password that is no UTF-8 is held as text one for one;
    // the server must get its bytes, not their UTF-8 spelling.
    const QByteArray password = platform::passwordToBytes(Password);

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
    if (Login) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        // libcurl picks among these the one it rates strongest of those the
        // server offers (CRAM-MD5, then PLAIN, then LOGIN), all within the
        // one connection; it has no CRAM-SHA1.
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN;AUTH=PLAIN;AUTH=CRAM-MD5");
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

    // Every refused recipient is an error, also when the server took the
    // others and the mail went out to them.
    for (const QString &address : t.dialogue.Refused())
        addError(seFailedRecipient, address);
    if (res == CURLE_OK)
        return;
    if (t.withoutLogin) {
        const QString msg = netText("The server offers no authentication (AUTH), so the mail was not sent: it "
                                    "would have gone without the login given by user name and password.");
        writeLogLine(QStringLiteral("*** ") + msg);
        addError(seSmtp, msg);
        return;
    }
    QString msg = QString::fromUtf8(errbuf).trimmed();
    if (msg.isEmpty())
        msg = QString::fromUtf8(curl_easy_strerror(res));
    // The reply as the log shows it: a credential the server echoed stays
    // out of the error text too.
    const QString &reply = t.dialogue.LastErrorReply();
    if (!reply.isEmpty() && !msg.contains(reply))
        msg += QStringLiteral(" (") + reply + QLatin1Char(')');
    addError(seSmtp, msg);
}

} // namespace mail
