#include "platform/AccountCheck.h"

#include "platform/ErrorCodes.h"
#include "platform/PasswordBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::mutex &checkMutex()
{
    static std::mutex m;
    return m;
}

AccountCheckFunction &currentCheck()
{
    static AccountCheckFunction check;
    return check;
}

QString &pamConfigDir()
{
    static QString dir;
    return dir;
}

// Answers every password prompt with the password, and nothing else.
int conversation(int count, const struct pam_message **messages, struct pam_response **responses, void *data)
{
    if (count <= 0)
        return PAM_CONV_ERR;
    auto *replies = static_cast<pam_response *>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    const char *password = static_cast<const char *>(data);
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF || messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
            replies[i].resp = strdup(password);
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// The errors of a configuration, not of the account: no password typed
// again mends them.
bool serviceError(int rc)
{
    return rc == PAM_OPEN_ERR || rc == PAM_SYMBOL_ERR || rc == PAM_SERVICE_ERR || rc == PAM_SYSTEM_ERR
           || rc == PAM_BUF_ERR || rc == PAM_ABORT;
}

uint32_t errorOfPam(int rc)
{
    switch (rc) {
    case PAM_SUCCESS: return ERROR_SUCCESS;
    case PAM_ACCT_EXPIRED: return 1331;
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_AUTHTOK_EXPIRED: return 1330;
    case PAM_PERM_DENIED: return 1327;
    default: return ERROR_LOGON_FAILURE;
    }
}

QString pamFolder()
{
    std::lock_guard<std::mutex> lock(checkMutex());
    return pamConfigDir();
}

// Whether PAM's fallback service "other" refuses every password: its auth
// lines name pam_deny and include no other stack. A missing "other" counts
// as refusing (PAM then has nothing to check with).
bool fallbackRefusesEveryone()
{
    QString folder = pamFolder();
    QStringList candidates;
    if (!folder.isEmpty())
        candidates << folder + QStringLiteral("/other");
    else
        candidates << QStringLiteral("/etc/pam.d/other") << QStringLiteral("/usr/lib/pam.d/other")
                   << QStringLiteral("/usr/share/pam.d/other");
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool denies = false;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().simplified();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            if (line.startsWith("@include") || line.contains(" include ") || line.contains(" substack "))
                return false;
            if ((line.startsWith("auth ") || line.startsWith("-auth ")) && line.contains("pam_deny.so"))
                denies = true;
        }
        return denies;
    }
    return true;
}

} // namespace

uint32_t pamCheckPassword(const QString &user, const QString &password)
{
    const QByteArray u = user.toUtf8();
    // The password's own bytes: one stored in another code page ("caf\xE9")
    // is held as text with its bytes escaped, and only those bytes match
    // the account's hash.
    QByteArray p = passwordToBytes(password);
    pam_conv conv{&conversation, p.data()};
    pam_handle_t *handle = nullptr;
    const QString confdir = pamFolder();
    const QByteArray dir = QFile::encodeName(confdir);
    int rc = confdir.isEmpty() ? pam_start(PamServiceName, u.constData(), &conv, &handle)
                               : pam_start_confdir(PamServiceName, u.constData(), &conv, dir.constData(), &handle);
    if (rc == PAM_SUCCESS)
        rc = pam_authenticate(handle, PAM_SILENT);
    if (rc == PAM_SUCCESS)
        rc = pam_acct_mgmt(handle, PAM_SILENT);
    if (handle)
        pam_end(handle, rc);
    p.fill('\0');
    // Without a configuration of its own PAM used "other": where that is
    // a stack that refuses everyone, every password would read as wrong.
    // Where "other" checks passwords (Debian's includes the common stacks),
    // a refusal is still the password's.
    if (rc != PAM_SUCCESS && (serviceError(rc) || (!pamServiceConfigured() && fallbackRefusesEveryone())))
        return ERROR_NO_LOGON_SERVERS;
    return errorOfPam(rc);
}

bool pamServiceConfigured()
{
    const QString confdir = pamFolder();
    const QString name = QString::fromLatin1(PamServiceName);
    if (!confdir.isEmpty())
        return QFileInfo(confdir + QLatin1Char('/') + name).isFile();
    if (QFileInfo(QStringLiteral("/etc/pam.d")).isDir()) {
        for (const char *dir : {"/etc/pam.d/", "/usr/lib/pam.d/", "/usr/share/pam.d/"})
            if (QFileInfo(QString::fromLatin1(dir) + name).isFile())
                return true;
        return false;
    }
    QFile conf(QStringLiteral("/etc/pam.conf"));
    if (!conf.open(QIODevice::ReadOnly))
        return false;
    while (!conf.atEnd()) {
        const QByteArray line = conf.readLine().trimmed();
        if (line.startsWith(PamServiceName) && line.size() > 6 && (line.at(6) == ' ' || line.at(6) == '\t'))
            return true;
    }
    return false;
}

void setPamConfigDirForTests(const QString &dir)
{
    std::lock_guard<std::mutex> lock(checkMutex());
    pamConfigDir() = dir;
}

uint32_t checkAccountPassword(const QString &user, const QString &password)
{
    AccountCheckFunction check;
    {
        std::lock_guard<std::mutex> lock(checkMutex());
        check = currentCheck();
    }
    return check ? check(user, password) : pamCheckPassword(user, password);
}

ScopedAccountCheck::ScopedAccountCheck(AccountCheckFunction check)
{
    std::lock_guard<std::mutex> lock(checkMutex());
    m_previous = currentCheck();
    currentCheck() = std::move(check);
}

ScopedAccountCheck::~ScopedAccountCheck()
{
    std::lock_guard<std::mutex> lock(checkMutex());
    currentCheck() = std::move(m_previous);
}

} // namespace platform
