#pragma once
// The worker threads of the zip writer: TZipWriteThread produces one entry's
// data (deflated and/or encrypted, or plain) into the archive or into a
// temporary stream, or, without a destination, only reads the source for
// its CRC-32 and size; TZipVerifyThread reads an entry's data back and
// checks it.
//
// Both take the archive's stream (or another stream positioned at an entry)
// without owning it. Thread use as in ExtFileTools.h; ErrorType 0x4000.

#include "filetools/GZipFiles.h"

#include <QIODevice>
#include <QString>

#include <memory>

class TEncryption;

class TZipThread : public TGZipThread
{
    Q_OBJECT
public:
    bool SpeedLimit() const { return FSpeedLimit; }

protected:
    // Always created suspended; the most derived class starts it.
    TZipThread(const QString &AFileName, TEncryption *AEncryption, bool ASpeedLimit, int ABufSize,
               QThread::Priority APriority);

    bool FSpeedLimit;
};

class TZipWriteThread : public TZipThread
{
    Q_OBJECT
public:
    // The data of the file AFileName. ZStream (not owned) receives it at its
    // position; without ZStream the file is only read for its CRC-32 and
    // size (UTotal and CTotal both become the size).
    TZipWriteThread(const QString &AFileName, TEncryption *AEncryption, QIODevice *ZStream, bool ACompress,
                    bool ASuspend, bool ASpeedLimit, int ABufSize, QThread::Priority APriority,
                    const TFileProgressEvent &AOnProgress);
    // The data of ASource from its position to its end; the thread owns
    // ASource from now on and frees it at the end of its run.
    TZipWriteThread(std::unique_ptr<QIODevice> ASource, TEncryption *AEncryption, QIODevice *ZStream,
                    bool ACompress, bool ASuspend, bool ASpeedLimit, int ABufSize, QThread::Priority APriority,
                    const TFileProgressEvent &AOnProgress);
    ~TZipWriteThread() override;

protected:
    void Execute() override;
    int WriteEntry();

    std::unique_ptr<QIODevice> FSource;
    QIODevice *FZStream;
};

class TZipVerifyThread : public TZipThread
{
    Q_OBJECT
public:
    // Checks ALength bytes of entry data from ZStream's position: inflated
    // when ACompress, decrypted first when AEncryption is given. The CRC-32
    // must equal ACrc and the data's size USize.
    TZipVerifyThread(TEncryption *AEncryption, uint32_t ACrc, QIODevice &ZStream, qint64 ALength, qint64 USize,
                     bool ACompress, bool ASuspend, bool ASpeedLimit, int ABufSize, QThread::Priority APriority,
                     const TFileProgressEvent &AOnProgress);
    ~TZipVerifyThread() override;

    // For an encrypted entry: its AES version. AE-1 entries store the CRC of
    // the data and have it compared; AE-2 entries store 0, so only the size
    // of the decrypted (and inflated) data is compared. Default 1.
    void SetAesVersion(int AVersion) { FAesVersion = AVersion; }

protected:
    void Execute() override;
    int CheckEntry();
    int CheckEncryptedEntry();

    QIODevice *FZStream;
    qint64 FLength; // compressed size (the whole AES frame for encrypted entries)
    qint64 FSize;   // uncompressed size
    uint32_t FExpectedCrc = 0;
    int FAesVersion = 1;
};
