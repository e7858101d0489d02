#pragma once
// The suite's mail-sending component: builds a MIME message (MailMessage)
// from plain properties, sends it over SMTP with libcurl and reports every
// failure in an error list instead of raising.
//
// Transport security: OpenSSL is always there, so TLS is always available
// and checks the server's certificate and host name against the system's CA
// store. When the three files named at creation all lie in the program
// folder, the root is trusted in addition and the certificate and key are
// presented as the client's. Only TLS 1.2 and later are allowed.
//
// The connection log (WriteLogFile) gets the SMTP dialogue with time stamps,
// never the message body or TLS data; what it keeps out is TSmtpDialogue's
// (SmtpDialogue.h): the login exchange and every form of the password, and
// the user name outside the envelope's addresses. It defaults to a file in
// the user's own settings folder.

#include "mail/MailMessage.h"
#include "mail/SecTransfer.h"
#include "mail/SmtpDialogue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace mail {

enum TSendErrorType { seUnknown, seSmtp, seFailedRecipient, seNoSecure };

struct TSendError
{
    TSendErrorType ErrType = seUnknown;
    QString ErrMsg;
};
using TSendErrors = QList<TSendError>;

// The attached files: a path each, optionally followed by "|" and a MIME
// type or a bare subtype (see AttachmentMimeType).
struct TAttachement
{
    QStringList AttachedFiles;
    void Clear() { AttachedFiles.clear(); }
};

class TmMailer : public QObject
{
    Q_OBJECT
public:
    explicit TmMailer(QObject *AOwner = nullptr);
    // Path is prefixed unchanged to Root, Cert and Key (pass it with its
    // trailing delimiter); Pwd is the key file's password unless
    // OnSSLPassword supplies one.
    TmMailer(QObject *AOwner, const QString &Path, const QString &Root, const QString &Cert, const QString &Key,
             const QString &Pwd);
    ~TmMailer() override;

    QString About() const;

    void ClearExtraHeaders();
    // Sets the header's value; an existing value is replaced. From, To,
    // Cc, Bcc and Subject come from the mail's own fields: a mail with such
    // an extra header is refused by Send and SaveToFile.
    void AddExtraHeader(const QString &fId, const QString &fContents);
    void ClearBody();
    void AddToBody(const QString &AText);

    // True when the message went out without any error entry. Never throws.
    bool Send();
    // Builds the message and writes it whole to AFilename; False on any failure.
    bool SaveToFile(const QString &AFilename);

    void SetSecureTransfer(TSecTransfer Value) { fSecureTransfer = Value; }
    void SetWriteLogFile(bool Value) { fWriteLogFile = Value; }
    const TSendErrors &ErrorList() const { return fErrorList; }

    // One connection's state, shared with the transfer's callbacks.
    struct Transfer;

    // The message.
    QStringList Body;
    QStringList HTMLBody;
    TAttachement Attachments;
    TMailAddress From;
    TMailAddresses Recipients;
    TMailAddresses CCList;
    TMailAddresses BCCList;
    QString Subject;
    TContentType ContentType = ctAscii;
    TMessagePriority Priority = mpNormal;

    // The server.
    QString Host;
    int Port = 25;
    QString UserId;
    QString Password;
    QString HeloName = QStringLiteral("Test");
    bool ContinueOnFailedRecipient = false;
    QString Logname;

    // Time-outs; a test may shorten them.
    long ConnectTimeoutMs = 30000;
    long ResponseTimeoutS = 30;
    long LowSpeedTimeS = 30;

    // Events.
    std::function<void(TmMailer *Sender)> OnConnected;
    std::function<void(TmMailer *Sender)> OnDisconnected;
    std::function<void(TmMailer *Sender, qint64 Count)> OnSending;
    std::function<void(TmMailer *Sender, qint64 Size)> OnBeginSend;
    std::function<void(TmMailer *Sender)> OnEndSend;
    std::function<void(QString &APassword)> OnSSLPassword;

protected:
    // False when the TLS layer is missing (libcurl built without it).
    virtual bool TlsAvailable() const;

private:
    TMailContent content() const;
    bool certificateFilesPresent() const;
    void addError(TSendErrorType Type, const QString &Msg);
    void writeLogLine(const QString &Line);
    // The one connection of a mail; Login: authenticate with UserId and
    // Password.
    void sendOnce(const QByteArray &Message, const TEnvelope &Envelope, bool Login);

    QString fCertPath;
    QString fRoot;
    QString fCert;
    QString fKey;
    QString fCertPwd;
    TSecTransfer fSecureTransfer = stNone;
    bool fWriteLogFile = false;
    QList<std::pair<QString, QString>> fExtraHeaders;
    TSendErrors fErrorList;
};

// The default connection log: "SmtpLog.txt" in the user's settings folder.
QString DefaultSmtpLogName();

} // namespace mail
