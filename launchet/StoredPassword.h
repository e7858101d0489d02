#pragma once
// Passwords in Launchet's settings file (the groups' and the mail server's)
// are stored scrambled with the suite's stored-password key, which is built
// anew for each password so that it never stays in memory.

#include "filetools/Crypt.h"

#include <QString>

namespace launchet {

// The stored form of Password; empty for an empty password.
inline QString ScramblePassword(const QString &Password)
{
    return EncryptString(BuildStoredKey(QString::fromLatin1(StoredKeyText)), Password.toUtf8(), 64, false);
}

// The password of a stored form; empty for an empty or damaged one.
inline QString UnscramblePassword(const QString &Stored)
{
    return QString::fromUtf8(DecryptString(BuildStoredKey(QString::fromLatin1(StoredKeyText)), Stored, false));
}

} // namespace launchet
