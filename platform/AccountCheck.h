#pragma once
// Checking a user's password: the one account check of the suite (the
// scheduler layer's registration of tasks that run whether the user is
// logged on or not, and starts under another account).
//
// On Linux PAM checks it, with the service "karvel" (pam_authenticate, then
// pam_acct_mgmt); the suite ships its configuration (/etc/pam.d/karvel, the
// system's common auth and account stacks). Tests replace the check with
// ScopedAccountCheck, or point PAM at a folder of their own.
// The result is a Windows error number: 0 when the password is right,
// 1326 (ERROR_LOGON_FAILURE) when user name or password are wrong, 1327,
// 1330 or 1331 when the account may not log on now, and 1311
// (ERROR_NO_LOGON_SERVERS) when the check failed because the service
// "karvel" is not configured (PAM fell back to "other", which refused) or
// its configuration cannot be used.
// A password is text as platform/PasswordBytes.h holds it: PAM is given its
// bytes, also those that are no UTF-8.

#include <QString>
#include <cstdint>
#include <functional>

namespace platform {

using AccountCheckFunction = std::function<uint32_t(const QString &user, const QString &password)>;

inline constexpr const char *PamServiceName = "karvel";

// PAM's answer (service "karvel").
uint32_t pamCheckPassword(const QString &user, const QString &password);

// Whether the service "karvel" has a configuration of its own: a file in
// the PAM folder (the test folder, else /etc/pam.d and the vendor folders
// /usr/lib/pam.d and /usr/share/pam.d), or lines in /etc/pam.conf when
// there is no /etc/pam.d.
bool pamServiceConfigured();

// Makes PAM read its configuration from dir (pam_start_confdir); empty
// returns to the system's (tests).
void setPamConfigDirForTests(const QString &dir);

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
