#pragma once
// Passwords kept in settings and task files are never stored in the clear.
// A password (8-bit string: UTF-8 bytes) is cut to a fixed length, prefixed
// with a length code, filled up with random characters, encrypted in the
// WinZip AES framing under the stored-password key and written as Ascii85
// (or hexadecimal) text. The main backup program reads the passwords of the
// task files, so text format and key are shared with it.
//
// Every caller stores a password with ScramblePassword (its UTF-8 bytes)
// and reads it back with UnscramblePassword; one held as text goes through
// PasswordToBytes and PasswordFromBytes, which keep every byte.

#include "filetools/AesLib.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The scrambled stored-password key (48 hexadecimal digits), the same in
// every program that stores or reads passwords.
extern const char StoredKeyText[];

// The key hidden in a scrambled key text; empty for an empty text. Raises
// platform::EConvertError for digits that are not hexadecimal.
QByteArray BuildStoredKey(const QString &AScrambledKey);

// The bytes a stored password keeps at most (the dialogs that choose a
// password to be stored refuse longer ones; prompts for a logon do not).
inline constexpr int StoredPasswordBytes = 64;

// The stored text of Text cut to Len bytes; empty for an empty Text (and
// when no salt could be made for the encryption).
QString EncryptString(const QByteArray &Key, const QByteArray &Text, int Len, bool Hex);

// The password of a stored text; empty for an empty text and whenever the
// text does not decrypt (wrong key, damaged or truncated text). Never raises.
QByteArray DecryptString(const QByteArray &Key, const QString &Text, bool Hex);

// Stored passwords of settings and task files: EncryptString with the
// stored-password key, StoredPasswordBytes, Ascii85 text, a longer password
// cut before the UTF-8 character that would not fit whole; and back: the
// bytes as stored, whatever their encoding (empty for an empty or damaged
// text).
QString ScramblePassword(const QByteArray &Password);
QByteArray UnscramblePassword(const QString &Stored);

// A stored password as text and back, byte for byte, in the one form the
// whole suite holds passwords as text, the logon included
// (platform/PasswordBytes.h): a byte that is no part of a UTF-8 character
// (a password another program stored in its own code page, such as
// "caf\xE9") becomes U+DC80 + byte. So a password held as text by a window
// or a settings record is written back, and reaches the logon, as it was
// read.
QString PasswordFromBytes(const QByteArray &Bytes);
QByteArray PasswordToBytes(const QString &Text);

// --- pieces of the above, open for tests ------------------------------------

// Where Text is cut to at most Len bytes without splitting a UTF-8
// character: Len, or the start of the character that byte Len continues.
int Utf8CutPoint(const QByteArray &Text, int Len);

// Ascii85 of a 4-byte group (AValue big-endian) of which ACount bytes are
// valid: "z" for a full group of zeros, else the first ACount + 1 of the
// five base-85 digits, each plus 33.
QByteArray EncodeAscii85Group(uint32_t AValue, int ACount);

// The 4-byte value of a group of up to 5 Ascii85 characters. A short (last)
// group of k characters stands for k - 1 bytes whose 4-byte holder the
// encoder completed with the bytes of the previous group at the same
// positions; APrevious is that previous group's value (0 when there is none),
// so the value is completed the same way and its first k - 1 bytes are the
// encoded ones.
uint32_t DecodeAscii85Group(const QByteArray &AGroup, uint32_t APrevious);

// Length code, Text (password and filler) and, with a Key, the encryption;
// N is the password's length. ASaltSource replaces the random salt (tests).
QString EncodeString(const QByteArray &Key, const QByteArray &Text, int N, bool Hex,
                     const TSaltSource &ASaltSource = nullptr);

// The password of a stored text (see DecryptString).
QByteArray DecodeString(const QByteArray &Key, const QString &Text, bool Hex);

// Value AIndex of the byte pairs of a scrambled key: for an even index the
// low halves of bytes 2i + 1 (high) and 2i (low), for an odd index the high
// halves of bytes 2i (high) and 2i + 1 (low).
uint8_t CombineNibbles(const QByteArray &ABytes, int AIndex);
