#pragma once
// Password encryption of streams in the WinZip AES framing (zip method 99,
// extra field 0x9901, AE-1 and AE-2), used for zip entries and their
// encrypted names, encrypted gzip members, Pocketry's encrypted copies and
// the stored passwords.
//
// A frame is: salt (8, 12 or 16 bytes), password verifier (2 bytes), the
// data encrypted with AES in counter mode (as long as the plaintext), and
// the first 10 bytes of an HMAC-SHA1 over the encrypted data.
//   keys      PBKDF2-HMAC-SHA1 over password and salt, 1000 iterations,
//             giving AES key, authentication key (both of the key length)
//             and the 2-byte verifier, in this order
//   counter   a 16-byte block starting at zero whose first 8 bytes are
//             incremented as a little-endian number before each data block
//             (the first block uses 1); AES-ECB of it is the key stream
//
// One object serves any number of runs one after the other: each run starts
// with a new header, i.e. a new salt and new keys. An object is used by one
// thread at a time.

#include "filetools/CBFunctions.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <functional>
#include <memory>

enum TOpResult { orOk, orError, orUserBreak };

// Key strengths: 1 = AES-128, 2 = AES-192, 3 = AES-256.
constexpr int AesMaxPasswordLength = 128; // bytes of a password that count
constexpr int AesVerifierSize = 2;
constexpr int AesAuthCodeSize = 10;

// Key stream, counter and HMAC state of the current run (defined in AesLib.cpp).
struct TFCryptContext;

class TCrypt
{
public:
    // Keeps the first 128 bytes of Password, allocates a work buffer of
    // ABufSize bytes (at least 1) and sets KeyMode to AMode.
    TCrypt(const QByteArray &Password, int AMode, uint32_t ABufSize);
    ~TCrypt();
    TCrypt(const TCrypt &) = delete;
    TCrypt &operator=(const TCrypt &) = delete;

    int KeyMode() const { return FMode; }
    // 1, 2 and 3 are taken as they come; any other value chooses by the
    // password's length in bytes: below 32 gives 1, 32 to 47 gives 2, else 3.
    void SetKeyMode(int AMode);

    int GetSaltSize() const;   // 8, 12 or 16
    int GetHeaderSize() const; // salt + verifier
    int GetTrailerSize() const { return AesAuthCodeSize; }

    // The pause event waited on before each block (not owned; none: no wait).
    void SetEvent(TEvent *AEvent) { FEvent = AEvent; }

    // Encrypts BLen bytes in place, then adds them to the authentication code.
    void EncryptBlock(void *Buffer, qint64 BLen);
    // Adds BLen bytes to the authentication code, then decrypts them in place.
    void DecryptBlock(void *Buffer, qint64 BLen);

    // Reads a salt of the key mode's length, derives the keys and reads the
    // verifier: true when it matches. False also when a read fails.
    bool ReadHeader(QIODevice &sSource);
    // Writes the 10-byte authentication code of the data so far.
    bool WriteTrailer(QIODevice &sDest);
    // Reads 10 bytes: true when they equal the authentication code so far.
    bool ReadTrailer(QIODevice &sSource);

protected:
    // Derives the keys from the password and ASalt and resets counter and
    // authentication; AVerifier receives the 2-byte password verifier.
    bool DeriveKeys(const QByteArray &ASalt, QByteArray &AVerifier);
    void WaitForEvent();

    int FMode = 0;
    std::unique_ptr<TFCryptContext> FCryptCtx;
    QByteArray FPwd;
    uint32_t CBufSize = 0;
    QByteArray CBuffer;
    TEvent *FEvent = nullptr;
};

// PBKDF2 with HMAC-SHA1 (RFC 2898) of APassword and the salt, AOutLength
// bytes into AOut; false when the hash fails.
bool Pbkdf2HmacSha1(const QByteArray &APassword, const unsigned char *ASalt, int ASaltLength, int AIterations,
                    unsigned char *AOut, int AOutLength);

// Fills ASalt with ALength salt bytes; false when no salt could be made.
using TSaltSource = std::function<bool(unsigned char *ASalt, int ALength)>;

class TEncryption : public TCrypt
{
public:
    TEncryption(const QByteArray &Password, int AMode, uint32_t ABufSize);
    ~TEncryption();

    void SetOnProgress(const TFileProgressEvent &AHandler) { FOnProgress = AHandler; }
    const TFileProgressEvent &OnProgress() const { return FOnProgress; }

    // Salts come from OpenSSL's RAND_bytes. Known-answer tests hand in a
    // fixed salt here; an empty function returns to RAND_bytes.
    void SetSaltSource(const TSaltSource &ASource) { FSaltSource = ASource; }

    // Takes a new salt, derives the keys and writes salt and verifier.
    bool WriteHeader(QIODevice &sDest);

    // Encrypts sSource from its position to its end into sDest as one frame.
    // Reports (acEncrypt, bytes so far, SpeedLimit) after each read; asks
    // CancelEncryption after each block. Never raises.
    TOpResult EncryptStreamEx(QIODevice &sSource, QIODevice &sDest, bool SpeedLimit,
                              const TStatusEvent &CancelEncryption);
    bool EncryptStream(QIODevice &sSource, QIODevice &sDest, bool SpeedLimit);

    // Decrypts one frame of SLength bytes (header and trailer included) from
    // sSource into sDest; without sDest the frame is only authenticated.
    // Reports (acDecrypt, bytes so far, SpeedLimit). Never raises.
    TOpResult DecryptStreamEx(QIODevice &sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit,
                              const TStatusEvent &CancelDecryption);
    bool DecryptStream(QIODevice &sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit);

private:
    bool NewSalt(QByteArray &ASalt);

    TSaltSource FSaltSource;
    TFileProgressEvent FOnProgress;
};
