#pragma once
// Checking a user's password: the one account check of the suite (the
// scheduler layer's registration of tasks that run whether the user is
// logged on or not, and starts under another account).
//
// On Linux PAM checks it, with the service "karvel" (pam_authenticate, then
// pam_acct_mgmt). Tests replace the check with ScopedAccountCheck.
// The result is a Windows error number: 0 when the password is right,
// 1326 (ERROR_LOGON_FAILURE) when user name or password are wrong, 1327,
// 1330 or 1331 when the account may not log on now.

#include <QString>
#include <cstdint>
#include <functional>

namespace platform {

using AccountCheckFunction = std::function<uint32_t(const QString &user, const QString &password)>;

// PAM's answer (service "karvel").
uint32_t pamCheckPassword(const QString &user, const QString &password);

// The check in use (PAM unless a test replaced it).
uint32_t checkAccountPassword(const QString &user, const QString &password);

// Replaces the check for the lifetime of the object (tests).
class ScopedAccountCheck
{
public:
    explicit ScopedAccountCheck(AccountCheckFunction check);
    ~ScopedAccountCheck();
    ScopedAccountCheck(const ScopedAccountCheck &) = delete;
    ScopedAccountCheck &operator=(const ScopedAccountCheck &) = delete;

private:
    AccountCheckFunction m_previous;
};

} // namespace platform
