// The SHA-1 block function is reached through its low-level interface,
// which OpenSSL 3 marks as deprecated (it stays): key derivation copies
// hash states by value, see Pbkdf2HmacSha1.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "filetools/AesLib.h"

#include <QtEndian>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr int AesBlockSize = 16;
constexpr int KeyIterations = 1000; // as every WinZip AES reader expects
constexpr int ShaDigestSize = 20;
// Counter blocks encrypted with one call: enough to keep AES busy, small
// enough to stay in the first-level cache.
constexpr int KeyStreamBlocks = 1024;

int KeyLength(int AMode) { return 8 + 8 * AMode; } // 16, 24, 32 bytes

// Reads until ACount bytes arrived or the source ends; -1 when it fails.
qint64 ReadFull(QIODevice &ASource, char *ABuffer, qint64 ACount)
{
    // QIODevice::read may hand over less than was asked for, so the loop keeps asking. A result
    // shorter than ACount therefore means that the source gave out, which EncryptStreamEx uses as
    // its end mark.
    qint64 done = 0;
    while (done < ACount) {
        const qint64 n = ASource.read(ABuffer + done, ACount - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// Writes all ACount bytes; false when the destination takes fewer.
bool WriteFull(QIODevice &ADest, const char *ABuffer, qint64 ACount)
{
    qint64 done = 0;
    while (done < ACount) {
        // A write that takes nothing counts as a failure like a negative result; going on after a
        // zero could loop forever.
        const qint64 n = ADest.write(ABuffer + done, ACount - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// ADest ^= AKeyStream, eight bytes at a time.
void XorKeyStream(unsigned char *ADest, const unsigned char *AKeyStream, qint64 ALength)
{
    // The copies through memcpy let both buffers have any alignment and break no aliasing rule.
    // The byte loop below takes up to seven remaining bytes; Crypt passes whole 16-byte blocks,
    // which leave none.
    qint64 i = 0;
    for (; i + 8 <= ALength; i += 8) {
        uint64_t data;
        uint64_t key;
        std::memcpy(&data, ADest + i, 8);
        std::memcpy(&key, AKeyStream + i, 8);
        data ^= key;
        std::memcpy(ADest + i, &data, 8);
    }
    for (; i < ALength; ++i)
        ADest[i] ^= AKeyStream[i];
}

} // namespace

// Blocks is scratch space for the bulk of a call, while KeyStream keeps the one block that a call
// used only in part, so that the next call can continue inside it. The object can be keyed again
// for each run.
struct TFCryptContext
{
    EVP_CIPHER_CTX *Aes = nullptr;
    EVP_MAC *MacAlgorithm = nullptr;
    EVP_MAC_CTX *Mac = nullptr;
    // Holds the number of the last block made, since MakeKeyStream increments before use: 0 after
    // keying, 1 once the first block exists.
    uint64_t Counter = 0; // the first 8 bytes of the counter block
    unsigned char KeyStream[AesBlockSize] = {};
    // The value AesBlockSize means that nothing is left over and the next byte needs a new block.
    int Position = AesBlockSize; // used bytes of KeyStream
    // True only after every step of DeriveKeys succeeded. Without it Crypt and Authenticate throw,
    // and AuthCode returns false.
    bool Keyed = false;
    int Mode = 0;
    int PwdLength = 0;
    unsigned char Blocks[KeyStreamBlocks * AesBlockSize];

    TFCryptContext()
    {
        Aes = EVP_CIPHER_CTX_new();
        MacAlgorithm = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
        Mac = MacAlgorithm ? EVP_MAC_CTX_new(MacAlgorithm) : nullptr;
        // A destructor does not run for an object whose constructor throws, so whatever was
        // obtained has to be released here. The OpenSSL free functions accept null, which covers a
        // partial set.
        if (!Aes || !Mac) {
            Release();
            throw std::bad_alloc();
        }
    }
    ~TFCryptContext() { Release(); }

    void Release()
    {
        EVP_MAC_CTX_free(Mac);
        EVP_MAC_free(MacAlgorithm);
        EVP_CIPHER_CTX_free(Aes);
        Mac = nullptr;
        MacAlgorithm = nullptr;
        Aes = nullptr;
        Counter = 0;
        // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be
        // optimized away.
        OPENSSL_cleanse(KeyStream, sizeof KeyStream);
        OPENSSL_cleanse(Blocks, sizeof Blocks);
    }

    // Fills Blocks with the key stream of ACount further counter blocks. The
    // counter block's first 8 bytes count up as a little-endian number, the
    // other 8 stay zero (CTR modes of AES libraries count big-endian in the
    // last bytes instead, which is why the key stream is made here).
    void MakeKeyStream(int ACount)
    {
        // ACount may not exceed KeyStreamBlocks, the capacity of Blocks. With Counter at 0 and
        // ACount at 2, the blocks start with the bytes 1 and 2, each followed by fifteen zeros,
        // and Counter ends at 2.
        for (int i = 0; i < ACount; ++i) {
            unsigned char *block = Blocks + i * AesBlockSize;
            qToLittleEndian<quint64>(++Counter, block);
            std::memset(block + 8, 0, 8);
        }
        int outLength = 0;
        // ECB treats each block on its own, so one call over many counter blocks gives the same
        // key stream as one call per block. Encrypting in place saves a second buffer.
        if (EVP_EncryptUpdate(Aes, Blocks, &outLength, Blocks, ACount * AesBlockSize) != 1
            || outLength != ACount * AesBlockSize)
            throw std::runtime_error("AES key stream failed");
    }

    // XORs the key stream into ABuffer, carrying the position over calls.
    void Crypt(unsigned char *ABuffer, qint64 ALength)
    {
        if (!Keyed)
            throw std::logic_error("encryption keys not derived");
        // The result doesn't depend on how the data is cut into calls. Take 20 bytes, then 30: the
        // first call uses block 1 and 4 bytes of block 2. The second uses the other 12 bytes of
        // block 2, all of block 3 and 2 bytes of block 4, leaving Position at 2, just as one call
        // of 50 bytes would.
        qint64 p = 0;
        while (Position < AesBlockSize && p < ALength)
            ABuffer[p++] ^= KeyStream[Position++];
        while (ALength - p >= AesBlockSize) {
            // The minimum is taken in 64 bits before the cast, so a very long buffer can't
            // overflow the int; one round covers at most 1024 blocks, or 16384 bytes.
            const int count = int(std::min<qint64>((ALength - p) / AesBlockSize, KeyStreamBlocks));
            MakeKeyStream(count);
            const qint64 bytes = qint64(count) * AesBlockSize;
            XorKeyStream(ABuffer + p, Blocks, bytes);
            p += bytes;
        }
        if (p < ALength) {
            MakeKeyStream(1);
            // The unused rest of this block must outlive the call, and Blocks is overwritten by
            // the next MakeKeyStream.
            std::memcpy(KeyStream, Blocks, AesBlockSize);
            Position = 0;
            while (p < ALength)
                ABuffer[p++] ^= KeyStream[Position++];
        }
    }

    void Authenticate(const unsigned char *AData, qint64 ALength)
    {
        if (!Keyed)
            throw std::logic_error("encryption keys not derived");
        // Length zero is normal here: EncryptStreamEx passes it for an empty source or after a
        // last full buffer.
        if (ALength > 0 && EVP_MAC_update(Mac, AData, size_t(ALength)) != 1)
            throw std::runtime_error("HMAC failed");
    }

    // The first 10 bytes of the HMAC of the data so far (the state goes on).
    bool AuthCode(unsigned char *ACode)
    {
        if (!Keyed)
            return false;
        // EVP_MAC_final finishes the context it is given, so it gets a duplicate and Mac can still
        // take more data.
        EVP_MAC_CTX *copy = EVP_MAC_CTX_dup(Mac);
        if (!copy)
            return false;
        unsigned char digest[EVP_MAX_MD_SIZE];
        size_t length = 0;
        const bool ok = EVP_MAC_final(copy, digest, &length, sizeof digest) == 1 && length >= AesAuthCodeSize;
        EVP_MAC_CTX_free(copy);
        if (ok)
            std::memcpy(ACode, digest, AesAuthCodeSize);
        OPENSSL_cleanse(digest, sizeof digest);
        return ok;
    }
};

// --- TCrypt -----------------------------------------------------------------

TCrypt::TCrypt(const QByteArray &Password, int AMode, uint32_t ABufSize)
    : FCryptCtx(std::make_unique<TFCryptContext>()),
      // a copy of our own, so that it can be wiped when we go
      FPwd(Password.constData(), std::min<qsizetype>(Password.size(), AesMaxPasswordLength)),
      CBufSize(std::max<uint32_t>(ABufSize, 1)),
      CBuffer(qsizetype(CBufSize), Qt::Uninitialized)
{
    FCryptCtx->PwdLength = int(FPwd.size());
    // FPwd must be set before this call, because a mode outside 1 to 3 is chosen by the length of
    // the shortened password.
    SetKeyMode(AMode);
}

TCrypt::~TCrypt()
{
    if (!FPwd.isEmpty())
        OPENSSL_cleanse(FPwd.data(), size_t(FPwd.size()));
    // The work buffer can still hold plaintext from the last decrypted block.
    if (!CBuffer.isEmpty())
        OPENSSL_cleanse(CBuffer.data(), size_t(CBuffer.size()));
}

// Keys already derived stay as they are until the next DeriveKeys, but GetSaltSize and
// GetHeaderSize follow the new mode at once. With AMode 0, a password of 40 bytes selects mode 2.
void TCrypt::SetKeyMode(int AMode)
{
    if (AMode >= 1 && AMode <= 3)
        FMode = AMode;
    else if (FPwd.size() < 32)
        FMode = 1;
    else if (FPwd.size() < 48)
        FMode = 2;
    else
        FMode = 3;
    FCryptCtx->Mode = FMode;
}

// The salt is half as long as the key: 16, 24 and 32 give 8, 12 and 16.
int TCrypt::GetSaltSize() const { return KeyLength(FMode) / 2; }

int TCrypt::GetHeaderSize() const { return GetSaltSize() + AesVerifierSize; }

bool Pbkdf2HmacSha1(const QByteArray &APassword, const unsigned char *ASalt, int ASaltLength, int AIterations,
                    unsigned char *AOut, int AOutLength)
{
    // HMAC-SHA1 with the keyed inner and outer states computed once: each
    // iteration then costs two copies of a small state and two block
    // functions, where the general routine sets up two digests per
    // iteration. A password derives thousands of times per archive (once
    // per entry, with the entry's salt).
    unsigned char key[SHA_CBLOCK] = {};
    // HMAC wants a key of exactly one hash block, 64 bytes. A longer password is replaced by its
    // 20-byte digest, a shorter one is used as it is, and the zeros from the initialization fill
    // the rest.
    if (APassword.size() > SHA_CBLOCK)
        SHA1(reinterpret_cast<const unsigned char *>(APassword.constData()), size_t(APassword.size()), key);
    else
        std::memcpy(key, APassword.constData(), size_t(APassword.size()));
    unsigned char pad[SHA_CBLOCK];
    SHA_CTX inner, outer;
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = key[i] ^ 0x36;
    // The pad fills one whole block, so the saved state has already absorbed it and holds no
    // pending bytes. Copying the state replaces hashing the pad again.
    bool ok = SHA1_Init(&inner) == 1 && SHA1_Update(&inner, pad, sizeof pad) == 1;
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = key[i] ^ 0x5c;
    ok = ok && SHA1_Init(&outer) == 1 && SHA1_Update(&outer, pad, sizeof pad) == 1;
    unsigned char u[SHA_DIGEST_LENGTH];
    unsigned char t[SHA_DIGEST_LENGTH];
    // Each round yields 20 bytes of output. Mode 3 needs 66 bytes and takes four rounds, the last
    // giving 6; mode 1 needs 34 and takes two, giving 20 and 14.
    for (uint32_t block = 1; ok && AOutLength > 0; ++block) {
        // PBKDF2 appends the block number, counted from 1, to the salt as four big-endian bytes.
        // It makes the rounds differ although password and salt are the same.
        const unsigned char index[4] = {uchar(block >> 24), uchar(block >> 16), uchar(block >> 8), uchar(block)};
        SHA_CTX c = inner;
        ok = SHA1_Update(&c, ASalt, size_t(ASaltLength)) == 1 && SHA1_Update(&c, index, 4) == 1
             && SHA1_Final(u, &c) == 1;
        c = outer;
        ok = ok && SHA1_Update(&c, u, sizeof u) == 1 && SHA1_Final(u, &c) == 1;
        // The first HMAC result is both the start of the running XOR and the input of the next
        // iteration.
        std::memcpy(t, u, sizeof t);
        // Starts at 1 because the first iteration is done above: 1000 iterations mean 999 passes
        // here. Each pass hashes the previous u, so the passes can't be reordered or run in
        // parallel.
        for (int i = 1; ok && i < AIterations; ++i) {
            c = inner;
            SHA1_Update(&c, u, sizeof u);
            SHA1_Final(u, &c);
            c = outer;
            SHA1_Update(&c, u, sizeof u);
            SHA1_Final(u, &c);
            for (int j = 0; j < SHA_DIGEST_LENGTH; ++j)
                t[j] ^= u[j];
        }
        const int n = std::min(AOutLength, SHA_DIGEST_LENGTH);
        std::memcpy(AOut, t, size_t(n));
        AOut += n;
        AOutLength -= n;
        OPENSSL_cleanse(&c, sizeof c);
    }
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    return ok;
}

bool TCrypt::DeriveKeys(const QByteArray &ASalt, QByteArray &AVerifier)
{
    TFCryptContext &ctx = *FCryptCtx;
    // Cleared first, so that a failure on the way leaves the object refusing to work and not
    // running on with the keys of the previous run.
    ctx.Keyed = false;
    const int keyLength = KeyLength(FMode);
    // Sized for mode 3, the largest. In mode 2 the AES key takes bytes 0 to 23, the authentication
    // key 24 to 47 and the verifier 48 and 49, 50 bytes in all.
    unsigned char keys[2 * 32 + AesVerifierSize];
    const int total = 2 * keyLength + AesVerifierSize;
    bool ok = Pbkdf2HmacSha1(FPwd, reinterpret_cast<const unsigned char *>(ASalt.constData()), int(ASalt.size()),
                             KeyIterations, keys, total);
    if (ok) {
        const EVP_CIPHER *cipher = FMode == 1 ? EVP_aes_128_ecb() : FMode == 2 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
        // The context is set up for encryption even when data will be decrypted: both directions
        // XOR the same encrypted counter blocks.
        ok = EVP_EncryptInit_ex2(ctx.Aes, cipher, keys, nullptr, nullptr) == 1
             && EVP_CIPHER_CTX_set_padding(ctx.Aes, 0) == 1;
    }
    if (ok) {
        // The parameter only points to this array, so it must stay alive until EVP_MAC_init has
        // read it. Length 0 makes OpenSSL measure the string itself.
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        ok = EVP_MAC_init(ctx.Mac, keys + keyLength, size_t(keyLength), params) == 1;
    }
    if (ok)
        AVerifier = QByteArray(reinterpret_cast<const char *>(keys + 2 * keyLength), AesVerifierSize);
    OPENSSL_cleanse(keys, sizeof keys);
    ctx.Counter = 0;
    // Drops key stream left over from an earlier run; together with the counter at 0, the first
    // data byte uses the start of block 1.
    ctx.Position = AesBlockSize;
    ctx.Keyed = ok;
    return ok;
}

void TCrypt::WaitForEvent()
{
    if (FEvent)
        FEvent->WaitFor();
}

void TCrypt::EncryptBlock(void *Buffer, qint64 BLen)
{
    auto *data = static_cast<unsigned char *>(Buffer);
    // The authentication code covers the encrypted bytes in both directions. That's why encryption
    // comes first here and DecryptBlock authenticates before it changes the buffer.
    FCryptCtx->Crypt(data, BLen);
    FCryptCtx->Authenticate(data, BLen);
}

void TCrypt::DecryptBlock(void *Buffer, qint64 BLen)
{
    auto *data = static_cast<unsigned char *>(Buffer);
    FCryptCtx->Authenticate(data, BLen);
    FCryptCtx->Crypt(data, BLen);
}

bool TCrypt::ReadHeader(QIODevice &sSource)
{
    try {
        QByteArray salt(GetSaltSize(), Qt::Uninitialized);
        if (ReadFull(sSource, salt.data(), salt.size()) != salt.size())
            return false;
        QByteArray verifier;
        if (!DeriveKeys(salt, verifier))
            return false;
        char stored[AesVerifierSize];
        if (ReadFull(sSource, stored, AesVerifierSize) != AesVerifierSize)
            return false;
        // Two bytes only sort out most wrong passwords early: about one in 65536 passes by chance.
        // ReadTrailer gives the real answer. On success the source stands at the first encrypted
        // byte.
        return std::memcmp(stored, verifier.constData(), AesVerifierSize) == 0;
    } catch (...) {
        return false;
    }
}

bool TCrypt::WriteTrailer(QIODevice &sDest)
{
    try {
        unsigned char code[AesAuthCodeSize];
        // Must follow the last EncryptBlock of the frame, as the code covers just the data added
        // so far. It fails when no keys were derived.
        if (!FCryptCtx->AuthCode(code))
            return false;
        return WriteFull(sDest, reinterpret_cast<const char *>(code), AesAuthCodeSize);
    } catch (...) {
        return false;
    }
}

bool TCrypt::ReadTrailer(QIODevice &sSource)
{
    try {
        unsigned char stored[AesAuthCodeSize];
        if (ReadFull(sSource, reinterpret_cast<char *>(stored), AesAuthCodeSize) != AesAuthCodeSize)
            return false;
        unsigned char code[AesAuthCodeSize];
        if (!FCryptCtx->AuthCode(code))
            return false;
        // CRYPTO_memcmp takes the same time wherever the bytes differ, unlike memcmp.
        return CRYPTO_memcmp(stored, code, AesAuthCodeSize) == 0;
    } catch (...) {
        return false;
    }
}

// --- TEncryption ------------------------------------------------------------

TEncryption::TEncryption(const QByteArray &Password, int AMode, uint32_t ABufSize)
    : TCrypt(Password, AMode, ABufSize)
{
}

TEncryption::~TEncryption() = default;

bool TEncryption::NewSalt(QByteArray &ASalt)
{
    ASalt = QByteArray(GetSaltSize(), Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(ASalt.data());
    // A salt that repeats repeats the key stream: only a cryptographic
    // generator will do, and no salt at all is better than a weak one.
    if (FSaltSource)
        return FSaltSource(bytes, int(ASalt.size()));
    return RAND_bytes(bytes, int(ASalt.size())) == 1;
}

bool TEncryption::WriteHeader(QIODevice &sDest)
{
    try {
        QByteArray salt;
        QByteArray verifier;
        // Nothing is written before both steps succeed, so a failure here leaves sDest untouched.
        if (!NewSalt(salt) || !DeriveKeys(salt, verifier))
            return false;
        return WriteFull(sDest, salt.constData(), salt.size())
               && WriteFull(sDest, verifier.constData(), verifier.size());
    } catch (...) {
        return false;
    }
}

TOpResult TEncryption::EncryptStreamEx(QIODevice &sSource, QIODevice &sDest, bool SpeedLimit,
                                       const TStatusEvent &CancelEncryption)
{
    if (!WriteHeader(sDest))
        return orError;
    try {
        qint64 total = 0;
        qint64 count = 0;
        // A read shorter than the buffer ends the loop. With a buffer of 4096, a source of 10000
        // bytes gives 4096, 4096 and 1808. A source of 8192 needs a third pass with count 0, which
        // reports the same total again and writes nothing. An empty source makes one such pass.
        do {
            WaitForEvent();
            count = ReadFull(sSource, CBuffer.data(), CBufSize);
            if (count < 0)
                return orError;
            total += count;
            if (FOnProgress)
                FOnProgress(acEncrypt, total, SpeedLimit);
            EncryptBlock(CBuffer.data(), count);
            if (!WriteFull(sDest, CBuffer.constData(), count))
                return orError;
            // The block is already written at this point, and a break leaves the frame without its
            // trailer. The question is also asked after the last block, so a finished stream can
            // still end as orUserBreak.
            if (CancelEncryption && CancelEncryption())
                return orUserBreak;
        } while (count == qint64(CBufSize));
    } catch (...) {
        return orError;
    }
    return WriteTrailer(sDest) ? orOk : orError;
}

bool TEncryption::EncryptStream(QIODevice &sSource, QIODevice &sDest, bool SpeedLimit)
{
    return EncryptStreamEx(sSource, sDest, SpeedLimit, nullptr) == orOk;
}

TOpResult TEncryption::DecryptStreamEx(QIODevice &sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit,
                                       const TStatusEvent &CancelDecryption)
{
    if (!ReadHeader(sSource))
        return orError;
    // What remains is the encrypted data alone. In mode 3 a frame of 128 bytes holds 128 - 16 - 2
    // - 10 = 100. Zero is valid: the loop is skipped and the trailer follows directly.
    qint64 remaining = SLength - GetSaltSize() - AesVerifierSize - AesAuthCodeSize;
    if (remaining < 0)
        return orError;
    try {
        qint64 total = 0;
        while (remaining > 0) {
            WaitForEvent();
            // Reading never goes past the encrypted data, otherwise the trailer would be decrypted
            // as data and ReadTrailer would find the wrong bytes.
            const qint64 wanted = std::min<qint64>(CBufSize, remaining);
            const qint64 count = ReadFull(sSource, CBuffer.data(), wanted);
            if (count <= 0) // a truncated frame ends here, not in an endless wait
                return orError;
            total += count;
            if (FOnProgress)
                FOnProgress(acDecrypt, total, SpeedLimit);
            DecryptBlock(CBuffer.data(), count);
            if (sDest && !WriteFull(*sDest, CBuffer.constData(), count))
                return orError;
            remaining -= count;
            if (CancelDecryption && CancelDecryption())
                return orUserBreak;
        }
    } catch (...) {
        return orError;
    }
    // By now the decrypted data has gone to sDest, block by block. Only orOk tells the caller that
    // it was authenticated; after orError or orUserBreak the destination may hold partial or
    // altered data.
    return ReadTrailer(sSource) ? orOk : orError;
}

bool TEncryption::DecryptStream(QIODevice &sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit)
{
    // The empty callback means no cancelling, so false stands for an error here.
    return DecryptStreamEx(sSource, sDest, SLength, SpeedLimit, nullptr) == orOk;
}
