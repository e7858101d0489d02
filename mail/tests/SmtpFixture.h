#pragma once
// Runs mail/tests/smtpserver.py (Debian's python3-aiosmtpd) on loopback for
// one test: the server prints the port it bound, records what happened in a
// folder of the test and ends when its standard input closes (or after its
// lifetime).

#include "platform/PasswordBytes.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace mailtest {

inline const QString Python = QStringLiteral("/usr/bin/python3");
inline const QString Script = QStringLiteral(KARVEL_SOURCE_DIR "/mail/tests/smtpserver.py");
inline const QString User = QStringLiteral("mailuser");
inline const QString Password = QStringLiteral("s3cret-\u00e4");
inline const QString KeyPassword = QStringLiteral("keypass");
inline const QString ReadMail = QStringLiteral(KARVEL_SOURCE_DIR "/mail/tests/readmail.py");

// A received mail as Python's email package reads it (readmail.py).
inline QJsonObject ReadReceivedMail(const QString &file)
{
    QProcess p;
    p.start(Python, {ReadMail, file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// One proper mailbox: an address with a local part and a domain.
inline bool IsMailbox(const QJsonValue &box)
{
    const QString addr = box.toObject().value(QStringLiteral("addr")).toString();
    const qsizetype at = addr.lastIndexOf(QLatin1Char('@'));
    return at > 0 && at < addr.size() - 1 && !addr.contains(QLatin1Char(' '));
}

// What is wrong with a mail's address and subject headers (empty: nothing):
// exactly one From with one mailbox, one To with at least one, one
// Subject, at most one Sender and one Reply-To with one mailbox each, and
// no defect the parser found.
inline QStringList MailHeaderFaults(const QJsonObject &m)
{
    QStringList faults;
    if (m.isEmpty())
        return {QStringLiteral("unreadable")};
    for (const QJsonValue &d : m.value(QStringLiteral("defects")).toArray())
        faults << QStringLiteral("defect ") + d.toString();
    const auto count = [&m](const char *name) { return m.value(QString::fromLatin1(name) + u'#').toInt(); };
    const auto boxes = [&m](const char *name) { return m.value(QString::fromLatin1(name)).toArray(); };
    if (count("From") != 1 || boxes("From").size() != 1)
        faults << QStringLiteral("From");
    if (count("To") != 1 || boxes("To").isEmpty())
        faults << QStringLiteral("To");
    if (m.value(QStringLiteral("Subject")).toArray().size() != 1)
        faults << QStringLiteral("Subject");
    for (const char *name : {"Sender", "Reply-To"})
        if (count(name) > 1 || (count(name) == 1 && boxes(name).size() != 1))
            faults << QString::fromLatin1(name);
    for (const char *name : {"From", "To", "Cc", "Sender", "Reply-To"})
        for (const QJsonValue &box : boxes(name))
            if (!IsMailbox(box))
                faults << QString::fromLatin1(name) + QStringLiteral(": ") + box.toObject().value(QStringLiteral("addr")).toString();
    return faults;
}

// The addresses of one header of a read mail.
inline QStringList MailAddresses(const QJsonObject &m, const char *name)
{
    QStringList out;
    for (const QJsonValue &box : m.value(QString::fromLatin1(name)).toArray())
        out << box.toObject().value(QStringLiteral("addr")).toString();
    return out;
}

// Root CA, server certificate for 127.0.0.1 and a client certificate whose
// key is encrypted with KeyPassword, made by the openssl command.
inline bool MakeCertificates(const QString &folder)
{
    QProcess p;
    p.start(Python, {Script, QStringLiteral("certs"), folder, KeyPassword});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct ServerOptions
{
    QString Mode = QStringLiteral("plain");  // plain, starttls, implicit, silent, hostile
    QString Certs;
    bool ClientCert = false;
    QStringList Exclude;  // AUTH mechanisms not offered
    QStringList Strays;   // hostile: the stray line of each connection
    // hostile: "PLACE:BYTES" for each AUTH command (place "auth", "user" or
    // "pass"; BYTES with backslash escapes, sent exactly as given)
    QStringList Script;
    QString Offer;        // hostile: the AUTH mechanisms offered (LOGIN)
    QString User = mailtest::User;          // the account the server takes
    QString Password = mailtest::Password;
    QStringList Refuse;   // recipients refused with 550 (besides "bad...")
    bool AuthNeedsTls = false;  // AUTH offered only after STARTTLS
};

class SmtpServer
{
public:
    SmtpServer(const QString &outDir, const ServerOptions &o = {}) : m_out(outDir)
    {
        // The password goes as its bytes: a stored one need not be UTF-8.
        QStringList args{Script,
                         QStringLiteral("serve"),
                         QStringLiteral("--out"),
                         outDir,
                         QStringLiteral("--mode"),
                         o.Mode,
                         QStringLiteral("--user"),
                         o.User,
                         QStringLiteral("--password-hex"),
                         QString::fromLatin1(platform::passwordToBytes(o.Password).toHex()),
                         QStringLiteral("--lifetime"),
                         QStringLiteral("120")};
        if (!o.Certs.isEmpty())
            args << QStringLiteral("--certs") << o.Certs;
        if (o.ClientCert)
            args << QStringLiteral("--client-cert");
        if (o.AuthNeedsTls)
            args << QStringLiteral("--auth-needs-tls");
        for (const QString &r : o.Refuse)
            args << QStringLiteral("--refuse=") + r;
        for (const QString &m : o.Exclude)
            args << QStringLiteral("--exclude") << m;
        // "--stray=" keeps an empty line and one starting with "-" a value.
        for (const QString &line : o.Strays)
            args << QStringLiteral("--stray=") + line;
        for (const QString &entry : o.Script)
            args << QStringLiteral("--script=") + entry;
        if (!o.Offer.isEmpty())
            args << QStringLiteral("--offer=") + o.Offer;
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start(Python, args);
        if (m_proc.waitForStarted(30000)) {
            while (!m_proc.canReadLine() && m_proc.waitForReadyRead(30000)) {
            }
            m_port = m_proc.readLine().trimmed().toInt();
        }
    }
    ~SmtpServer()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(30000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    QStringList events() const
    {
        return QString::fromUtf8(testsupport::readFile(m_out + QStringLiteral("/events.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The lines a hostile server received.
    QStringList received() const
    {
        return QString::fromUtf8(testsupport::readFile(m_out + QStringLiteral("/received.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int messageCount() const
    {
        return int(QDir(m_out).entryList({QStringLiteral("msg-*.eml")}, QDir::Files).size());
    }
    QString messageFile(int n) const { return m_out + QStringLiteral("/msg-%1.eml").arg(n); }
    // Message n as a mail client reads it.
    QJsonObject readMessage(int n) const { return ReadReceivedMail(messageFile(n)); }
    QByteArray message(int n) const
    {
        return testsupport::readFile(m_out + QStringLiteral("/msg-%1.eml").arg(n));
    }
    // MAIL FROM, then the accepted recipients.
    QStringList envelope(int n) const
    {
        return QString::fromUtf8(testsupport::readFile(m_out + QStringLiteral("/msg-%1.env").arg(n)))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString m_out;
    QProcess m_proc;
    int m_port = 0;
};

} // namespace mailtest
