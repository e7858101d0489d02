/*
 * Overwrites the shared CurrentUserName on each call, asking GetWinUserName only when the logon
 * identity yields nothing.
 */
#include "foundation/LogonUser.h"

#include "foundation/BuConsts.h"
#include "foundation/WinApiUtils.h"
#include "platform/LogonProcess.h"

void SetCurrentUserName()
{
    CurrentUserName = platform::currentLogonIdentity().loginName;
    if (CurrentUserName.isEmpty())
        CurrentUserName = GetWinUserName();
}
