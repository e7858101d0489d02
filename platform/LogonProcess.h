#pragma once
// Starting a program under an account given by user name, domain and
// password (Launchet starts the main backup program and other programs under
// a group's account).
//
// - The account is the caller's own when, after splitting the user text at
//   the first "\", the user name equals the login name of the real user id
//   (case-sensitive, as Linux names are) and the domain is empty, "." or the
//   host name. The program is then started directly with the caller's
//   environment; no password is needed and none is checked.
// - Another account needs root: without it the start fails with 1314
//   (ERROR_PRIVILEGE_NOT_HELD) and nothing is started.
// - As root, PAM (service "karvel", platform/AccountCheck) checks the
//   password; a wrong password or an unknown account gives 1326. The
//   account and its groups are resolved before the fork; the child only
//   sets its groups, group id and user id (each checked) and executes the
//   program with the account's environment (HOME, USER, LOGNAME, SHELL, a
//   default PATH) plus the caller's DISPLAY, WAYLAND_DISPLAY, XAUTHORITY,
//   LANG, LC_* and KARVEL_PLATFORM_ROOT. Never su or sudo.
//
// The program's standard handles are /dev/null, as for every start of the
// suite (platform/Processes.h).

#include "platform/Processes.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Who the caller is, as the start decides it.
struct LogonIdentity
{
    QString loginName; // login name of the real user id
    QString hostName;
    bool root = false; // effective user id 0
};

// The process's own identity (unless a test replaced it).
LogonIdentity currentLogonIdentity();

// Replaces the identity for the lifetime of the object (tests: "not root"
// while the tests run as root).
class ScopedLogonIdentity
{
public:
    explicit ScopedLogonIdentity(const LogonIdentity &identity);
    ~ScopedLogonIdentity();
    ScopedLogonIdentity(const ScopedLogonIdentity &) = delete;
    ScopedLogonIdentity &operator=(const ScopedLogonIdentity &) = delete;

private:
    std::function<LogonIdentity()> m_previous;
};

// Splits an account text at the first "\": domain before it, user name
// after it; without "\" the whole text is the user name, the domain empty.
void splitAccount(const QString &account, QString &domain, QString &user);

// True when user and domain name the caller's own account (see above).
bool isCurrentAccount(const QString &user, const QString &domain, const LogonIdentity &identity);
bool isCurrentAccount(const QString &user, const QString &domain);
// The same for an unsplit account text ("domain\user" or "user").
bool isCurrentAccount(const QString &account);

// Starts cmdLine (split by splitCommandLine) under the account. Null with
// error set when nothing was started: 1314, 1326 (or the account check's
// other codes), 2 for a missing program, or the system's error.
std::unique_ptr<ChildProcess> startProcessAsUser(const QString &user, const QString &domain,
                                                 const QString &password, const QString &cmdLine,
                                                 uint32_t &error);

} // namespace platform
