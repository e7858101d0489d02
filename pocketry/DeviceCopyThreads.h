#pragma once
// Pocketry's copy thread: TWinCopyThread copies one file (from a file or
// from a device's data stream) plainly, as a gzip file, as a zip archive
// that holds only this file, or encrypted into the single-file format
// "ZUEB", and can verify what it wrote. The stream loops, the gzip layout,
// the zip records and the AES framing are the file tools'; this adds the
// one-file archive, the encrypted file, the verifications and the header
// readers they use.
//
// The encrypted file, little-endian: "ZUE", 67 + 8 x key mode (bit 0: the
// 10-byte header), the modification time in seconds since 1970, the
// attributes (16 bits), then the AES frame (salt, verifier, data, code).

#include "filetools/GZipFiles.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>

enum TCopyOption : uint16_t {
    coCompress, coZipCompress, coVerify, coOverwrite, coStorage, coAltStreams, coPermissions, coAttributes,
    coTimeStamp, coCreationTime, coCheckTime, coNoCache, coResetArchive
};

// Bit n is option n.
class TCopyOptions
{
public:
    TCopyOptions() = default;
    TCopyOptions(std::initializer_list<TCopyOption> AOptions)
    {
        for (TCopyOption o : AOptions)
            Include(o);
    }
    bool Has(TCopyOption AOption) const { return (FBits >> AOption) & 1u; }
    void Include(TCopyOption AOption) { FBits |= uint16_t(1u << AOption); }
    void Exclude(TCopyOption AOption) { FBits &= uint16_t(~(1u << AOption)); }
    void Set(TCopyOption AOption, bool AOn) { AOn ? Include(AOption) : Exclude(AOption); }
    uint16_t Bits() const { return FBits; }

private:
    uint16_t FBits = 0;
};

constexpr int32_t CryptErrorType = 0x5000;
constexpr int32_t errVerifyOpen = 0x116;  // the written file could not be opened again
constexpr int32_t errCryptHeader = 4;     // the encrypted file's header could not be read
constexpr int32_t errZipHeader = 5;       // a zip header or the directory could not be written
constexpr int32_t errNotGzipOrZip = 8;    // the file to verify is no gzip file / has no local header

// Entry data of a zip local header.
struct TZipLocalEntry
{
    QString Name; // with "\" between folders
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t DosTime = 0;
    uint32_t Crc = 0;
    uint64_t CSize = 0;
    uint64_t USize = 0;
    int Strength = 0; // AES key strength, 0 without
};

struct TCryptHeader
{
    char Magic[4] = {0, 0, 0, 0};
    uint32_t Time = 0;
    uint16_t Attr = 0xFFFF;
};

// 0, 8 (no gzip file) or 4 (reading failed); see the gzip layout.
int ReadGzipHeader(QIODevice &AStream, QString &AName, uint32_t &AModTime, int &AKeyMode, uint64_t &ACSize,
                   uint64_t &AUSize);
// False when the signature is wrong or reading fails.
bool ReadZipLocalHeader(QIODevice &AStream, TZipLocalEntry &AEntry);
// False only when reading fails; a stream that is no encrypted file gives
// key mode 0, an empty magic and the position 0.
bool ReadCryptHeader(QIODevice &AStream, int &AKeyMode, TCryptHeader &AHeader);
// The message of an exception: the suite's own text, else what().
QString ExceptionMessage(const std::exception &E);

// Code page 437 bytes as Windows-1252 bytes (the fixed table of the zip
// names of old).
QByteArray OemToAnsiName(const QByteArray &AName);
// Windows-1252 bytes as text.
QString Windows1252ToString(const QByteArray &AName);

class TWinCopyThread : public TGZipThread
{
    Q_OBJECT
public:
    TWinCopyThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
                   TCopyOptions AOptions, bool ASuspend, int ABufSize, QThread::Priority APriority);
    // Stream source: verification, storage, alternate streams, permissions,
    // attributes and the archive reset are not taken.
    TWinCopyThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption,
                   TCopyOptions AOptions, bool ASuspend, QThread::Priority APriority);
    ~TWinCopyThread() override;

    // Does the thread's work in the calling thread instead of starting it
    // (once, instead of Start): for a small file the hand-over to a worker
    // and back costs more than the copy itself. Done() afterwards.
    void RunHere();

protected:
    void Execute() override;

private:
    void applyOptions(TCopyOptions AOptions, bool AStreamSource, bool AEncrypted);
    int WriteZipFile(bool ACompress);
    int EncryptFile();
    int OpenForVerify(const QString &AFileName);
    int VerifyCopy();
    int VerifyGZipFile();
    int VerifyZipFile();
    int VerifyEncryptedFile();
    int Decrypt(qint64 ALength);
    void CloseVerify();

    bool FZipCompress = false;
    bool FCompressOption = false;
};
