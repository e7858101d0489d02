#include "platform/AccountCheck.h"

#include "platform/ErrorCodes.h"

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

} // namespace

uint32_t pamCheckPassword(const QString &user, const QString &password)
{
    const QByteArray u = user.toUtf8();
    QByteArray p = password.toUtf8();
    pam_conv conv{&conversation, p.data()};
    pam_handle_t *handle = nullptr;
    int rc = pam_start("karvel", u.constData(), &conv, &handle);
    if (rc == PAM_SUCCESS)
        rc = pam_authenticate(handle, PAM_SILENT);
    if (rc == PAM_SUCCESS)
        rc = pam_acct_mgmt(handle, PAM_SILENT);
    if (handle)
        pam_end(handle, rc);
    p.fill('\0');
    return errorOfPam(rc);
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
