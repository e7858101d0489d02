#pragma once
// Runs mail/tests/smtpserver.py (Debian's python3-aiosmtpd) on loopback for
// one test: the server prints the port it bound, records what happened in a
// folder of the test and ends when its standard input closes (or after its
// lifetime).

#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace mailtest {

inline const QString Python = QStringLiteral("/usr/bin/python3");
inline const QString Script = QStringLiteral(KARVEL_SOURCE_DIR "/mail/tests/smtpserver.py");
inline const QString User = QStringLiteral("mailuser");
inline const QString Password = QStringLiteral("s3cret-\u00e4");
inline const QString KeyPassword = QStringLiteral("keypass");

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
    QString Mode = QStringLiteral("plain");  // plain, starttls, implicit, silent
    QString Certs;
    bool ClientCert = false;
    QStringList Exclude;  // AUTH mechanisms not offered
};

class SmtpServer
{
public:
    SmtpServer(const QString &outDir, const ServerOptions &o = {}) : m_out(outDir)
    {
        QStringList args{Script,           QStringLiteral("serve"), QStringLiteral("--out"), outDir,
                         QStringLiteral("--mode"), o.Mode,          QStringLiteral("--user"), User,
                         QStringLiteral("--password"), Password,   QStringLiteral("--lifetime"),
                         QStringLiteral("120")};
        if (!o.Certs.isEmpty())
            args << QStringLiteral("--certs") << o.Certs;
        if (o.ClientCert)
            args << QStringLiteral("--client-cert");
        for (const QString &m : o.Exclude)
            args << QStringLiteral("--exclude") << m;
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
    int messageCount() const
    {
        return int(QDir(m_out).entryList({QStringLiteral("msg-*.eml")}, QDir::Files).size());
    }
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
