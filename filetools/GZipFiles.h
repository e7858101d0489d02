#pragma once
// The gzip writer: TGZipThread compresses one file into one gzip file (one
// member as in RFC 1952) whose header always carries an extra field with the
// 64-bit compressed and uncompressed sizes and, for an encrypted file, a
// second sub-field with the AES key mode; an encrypted member holds the
// deflated data inside the WinZip-AES frame of AesLib. Its stream step
// WriteStream is also the data path of every zip entry.
//
// The file, byte by byte (little-endian):
//   0   1F 8B 08, flags (0x04 extra, +0x08 name, +0x20 encrypted),
//       modification time (Unix seconds, UTC), 0, OS byte (0: name in
//       Latin-1, 11: name in UTF-8)
//   10  extra length (20, or 26 encrypted)
//   12  sub-field 01 00, length 16, compressed size (8), uncompressed size (8)
//   32  encrypted only: sub-field "ZU", length 2, key mode (2)
//       the name and a zero byte when the name is not empty
//       raw deflate data, or salt, verifier, encrypted deflate data, 10-byte
//       authentication code
//   end CRC-32 of the data (0 when encrypted), size modulo 2^32
// The sizes in the extra field are written as 0 first and patched at the end.
//
// Thread use as in ExtFileTools.h; ErrorType 0x2000.

#include "filetools/ExtFileTools.h"

#include <QByteArray>
#include <QString>

// Sources above this size are encrypted through a temporary file instead of
// memory (8 MiB): the deflated data is held whole before it is encrypted, and
// a larger buffer (grown by copying) would take the process past its 64 MiB
// memory target.
constexpr qint64 GZipMemoryLimit = 0x800000;

// True when every character of AName is below 256.
bool IsAnsiName(const QString &AName);

// The bytes of a gzip header with both sizes 0: AKeyMode -1 for a file that
// is not encrypted, else 1, 2 or 3. A name of characters below 256 is stored
// as Latin-1 with OS byte 0, any other as UTF-8 with OS byte 11.
QByteArray GzipHeaderBytes(const QString &AName, uint32_t AModTime, int AKeyMode);

class TGZipThread : public TCopyThread
{
    Q_OBJECT
public:
    // AEncryption (not owned) encrypts the file with its password and key
    // mode; it waits on this thread's pause event while the thread runs.
    // Filename defaults to the name part of ASourceName.
    TGZipThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption, bool ASuspend,
                int ABufSize, QThread::Priority APriority);
    // Stream source (as TCopyThread's): Filename is ASource's FileName;
    // AEncryption's pause event stays its own.
    TGZipThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption, bool ASuspend,
                QThread::Priority APriority);
    ~TGZipThread() override;

    TZCompressionLevel CompressionLevel() const { return FCompLevel; }
    void SetCompressionLevel(TZCompressionLevel AValue) { FCompLevel = AValue; }
    const QString &Filename() const { return FName; }
    void SetFilename(const QString &AValue) { FName = AValue; }

protected:
    void Execute() override;

    int GZipFile();
    // Write the header (key mode -1: not encrypted) or the trailer into
    // ADest: 0 or a number. The trailer also patches the sizes at offset 16,
    // so the member must begin at position 0 of ADest.
    int WriteGzipHeader(QIODevice &ADest, const QString &AName, uint32_t AModTime, int AKeyMode);
    int WriteGzipTrailer(QIODevice &ADest, uint32_t ACrc);
    // Writes the data of one zip entry from ASource into sDest at its
    // position (deflated when ACompress and not empty; encrypted when an
    // encryption object is attached): 0 or a number. CTotal = the bytes
    // written, also after a failure.
    int WriteStream(QIODevice &ASource, bool ACompress);

    // Deflates ASource into a temporary target (memory up to
    // GZipMemoryLimit bytes of source, else a temporary file in TempDir) and
    // encrypts that into sDest. ACompressSpeedLimit is the speed-limit flag
    // of the deflate run.
    int CompressAndEncrypt(QIODevice &ASource, bool ACompressSpeedLimit);
    // EncryptStreamEx from ASource into sDest, mapped to 0, 0x80 or 0x10A.
    int EncryptInto(QIODevice &ASource);

    QString FName;
};
