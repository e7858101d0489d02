#pragma once
// A password held as text and its bytes, one for one. The suite holds
// passwords in QString (line edits, settings records, the account check),
// but a password is bytes: another program may have stored one in its own
// code page ("caf\xE9"), and such a password must reach the logon and be
// written back exactly as it was stored.
//
// UTF-8 reads as its characters; a byte that is no part of a well-formed
// UTF-8 character becomes the lone surrogate U+DC80 + byte, which
// passwordToBytes turns back into that byte. Every other character goes
// out as UTF-8.

#include <QByteArray>
#include <QString>

namespace platform {

QString passwordFromBytes(const QByteArray &bytes);
QByteArray passwordToBytes(const QString &text);

} // namespace platform
