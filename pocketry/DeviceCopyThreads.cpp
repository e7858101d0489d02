/*
 * Copies one source to one destination on a worker thread, plainly, encrypted, as gzip or as a zip
 * with a single entry, and can read the result back to verify it. The constructors turn the
 * options into fields before the thread starts; Execute then picks one way of writing, runs the
 * verifier that belongs to it and reports through FinishThread. The steps return error numbers,
 * with 0 for success. Verifiers run after the files are finished: they reopen the destination as
 * sDest and rely on FCrc, UTotal or the headers left by the writing step. The header readers at
 * the top leave the stream at the first data byte.
 */
#include "pocketry/DeviceCopyThreads.h"

#include "filetools/AesLib.h"
#include "filetools/FileUtils.h"
#include "filetools/ZipFormat.h"
#include "foundation/Translation.h"

#include <QFile>
#include <QThread>

using namespace ZipFormat;

namespace {

// Windows-1252 at 0x80..0x9F (0: no character).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The Windows-1252 byte of a character, -1 when the code page lacks it.
int cp1252Byte(char16_t AChar)
{
    // Outside 0x80..0x9F the code page agrees with Unicode, so the number is the byte. Other
    // characters are searched in the table: 0x0161 stands at index 26 and gives 0x9A.
    if (AChar < 0x80 || (AChar >= 0xA0 && AChar <= 0xFF))
        return AChar;
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == AChar)
            return 0x80 + i;
    }
    return -1;
}

// Reads exactly ACount bytes or raises.
QByteArray readExactly(QIODevice &AStream, qint64 ACount)
{
    // read() may return less at the end of the stream or after an error; both raise here, and the
    // header readers turn that into their own failure result.
    const QByteArray data = AStream.read(ACount);
    if (data.size() != ACount)
        throw platform::Exception(_("Stream read error"));
    return data;
}

} // namespace

// Platform exceptions carry their text as a QString; for others what() is taken as UTF-8.
QString ExceptionMessage(const std::exception &E)
{
    if (auto *p = dynamic_cast<const platform::Exception *>(&E))
        return p->message();
    return QString::fromUtf8(E.what());
}

// Converts byte by byte, so the result has the length of the input. A character that Windows-1252
// lacks becomes 0xD7, the multiplication sign, so a name can't be turned back reliably.
QByteArray OemToAnsiName(const QByteArray &AName)
{
    QByteArray out = AName;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto b = uint8_t(out[i]);
        if (b < 0x80) {
            // These two control codes become the paragraph sign and the section sign; the other
            // bytes below 0x80 stay as they are.
            if (b == 0x14)
                out[i] = char(0xB6);
            else if (b == 0x15)
                out[i] = char(0xA7);
            continue;
        }
        // The fixed answers from here on come before the general conversion, so OemToString has no
        // say in them.
        if (b == 0xB3) {
            out[i] = char(0xA6);
            continue;
        }
        if (b == 0xF4) {
            out[i] = char(0xB6);
            continue;
        }
        if (b == 0xF5) {
            out[i] = char(0xA7);
            continue;
        }
        if (b == 0x9F || b == 0xA6 || b == 0xA7) {
            out[i] = char(0xD7);
            continue;
        }
        // One byte is converted at a time so that exactly one comes out; a result of no or several
        // characters counts as not representable.
        const QString c = OemToString(QByteArray(1, char(b)));
        const int mapped = c.size() == 1 ? cp1252Byte(c.at(0).unicode()) : -1;
        out[i] = char(mapped < 0 ? 0xD7 : mapped);
    }
    return out;
}

// Every byte gives one character. The five that the table leaves empty (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become the code point of the same number, so nothing is lost.
QString Windows1252ToString(const QByteArray &AName)
{
    QString s;
    s.reserve(AName.size());
    for (const char c : AName) {
        const auto b = uint8_t(c);
        if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0)
            s.append(QChar(kCp1252High[b - 0x80]));
        else
            s.append(QChar(b));
    }
    return s;
}

// Returns 0 with the stream at the first data byte, errNotGzipOrZip for a wrong signature, or
// errCryptHeader when the header ends early; the output values may then be partly set. AKeyMode is
// -1 for plain gzip and otherwise comes from the "ZU" extra field. The 64-bit sizes of an extra
// field win over those worked out from the file size and its last bytes.
int ReadGzipHeader(QIODevice &AStream, QString &AName, uint32_t &AModTime, int &AKeyMode, uint64_t &ACSize,
                   uint64_t &AUSize)
{
    try {
        const QByteArray fixed = readExactly(AStream, 10);
        if (uint8_t(fixed[0]) != 0x1F || uint8_t(fixed[1]) != 0x8B)
            return errNotGzipOrZip;
        const auto flags = uint8_t(fixed[3]);
        AModTime = GetU32(fixed, 4);
        ACSize = AUSize = 0;
        int zuMode = -1;
        if (flags & 0x04) {
            const int extraLength = GetU16(readExactly(AStream, 2), 0);
            const qint64 extraEnd = AStream.pos() + extraLength;
            qint64 left = extraLength;
            // Each subfield has a 4-byte head, id and size, which is counted off along with its
            // data.
            while (left > 2) {
                const QByteArray head = readExactly(AStream, 4);
                const uint16_t id = GetU16(head, 0);
                const uint16_t size = GetU16(head, 2);
                left -= 4;
                if (id == 0x0001 && size >= 16) {
                    const QByteArray sizes = readExactly(AStream, 16);
                    ACSize = GetU64(sizes, 0);
                    AUSize = GetU64(sizes, 8);
                    readExactly(AStream, size - 16);
                } else if (id == 0x555A && size >= 2) { // "ZU"
                    zuMode = GetU16(readExactly(AStream, size), 0);
                } else {
                    readExactly(AStream, size);
                }
                left -= size;
            }
            // Goes to the declared end of the extra field whatever the loop left over: with a
            // length of 22 and one subfield of 4 + 16 bytes, the last 2 are skipped.
            AStream.seek(extraEnd);
        }
        QByteArray name;
        if (flags & 0x08) {
            char c;
            while (AStream.getChar(&c) && c != 0)
                name.append(c);
        }
        if (flags & 0x10) {
            char c;
            while (AStream.getChar(&c) && c != 0) {
            }
        }
        if (flags & 0x02)
            readExactly(AStream, 2);
        AKeyMode = (flags & 0x20) ? zuMode : -1;
        // The tenth byte names the system that wrote the file; 0 has the name read as Latin-1,
        // anything else as UTF-8.
        AName = uint8_t(fixed[9]) != 0 ? QString::fromUtf8(name) : QString::fromLatin1(name);
        const qint64 pos = AStream.pos();
        // Without a size field everything up to the 8-byte trailer is data: a file of 1000 bytes
        // whose header ends at 30 gives 962. The lower bound keeps a short file from wrapping
        // round to a huge unsigned size.
        if (ACSize == 0)
            ACSize = uint64_t(std::max<qint64>(0, AStream.size() - pos - 8));
        // Gzip ends with the uncompressed length, cut to 32 bits. The seek back matters, since
        // callers go on reading at the data.
        if (AUSize == 0 && AStream.size() >= 4 && AStream.seek(AStream.size() - 4)) {
            AUSize = GetU32(readExactly(AStream, 4), 0);
            AStream.seek(pos);
        }
        return 0;
    } catch (const std::exception &) {
        return errCryptHeader;
    }
}

// Leaves the stream at the entry's data. Returns false for a wrong signature or a header that ends
// early, in which case AEntry may be partly filled.
bool ReadZipLocalHeader(QIODevice &AStream, TZipLocalEntry &AEntry)
{
    try {
        const QByteArray fixed = readExactly(AStream, LocalHeaderSize);
        if (GetU32(fixed, 0) != LocalHeaderSig)
            return false;
        AEntry.Flags = GetU16(fixed, 6);
        AEntry.Method = GetU16(fixed, 8);
        AEntry.DosTime = GetU32(fixed, 10);
        AEntry.Crc = GetU32(fixed, 14);
        AEntry.CSize = GetU32(fixed, 18);
        AEntry.USize = GetU32(fixed, 22);
        const QByteArray name = readExactly(AStream, GetU16(fixed, 26));
        const QByteArray extra = readExactly(AStream, GetU16(fixed, 28));
        AEntry.Name = (AEntry.Flags & FlagUtf8) ? QString::fromUtf8(name) : Windows1252ToString(OemToAnsiName(name));
        AEntry.Name.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // 0 stands for an entry without AES field; VerifyZipFile then leaves the key mode alone.
        AEntry.Strength = 0;
        int at = 0;
        while (at + 4 <= extra.size()) {
            const uint16_t id = GetU16(extra, at);
            const uint16_t size = GetU16(extra, at + 2);
            // mid() cuts off a field that claims more than is there, so the tests below ask for
            // data.size() and not for the declared size.
            const QByteArray data = extra.mid(at + 4, size);
            if (id == Zip64ExtraId) {
                // A zip64 field holds only the values whose 32-bit place is filled with Max32,
                // uncompressed size first. If only CSize is marked, k is still 0 and CSize is read
                // from the first 8 bytes.
                int k = 0;
                if (AEntry.USize == Max32 && k + 8 <= data.size()) {
                    AEntry.USize = GetU64(data, k);
                    k += 8;
                }
                if (AEntry.CSize == Max32 && k + 8 <= data.size())
                    AEntry.CSize = GetU64(data, k);
            } else if (id == AesExtraId && data.size() >= 5) {
                AEntry.Strength = uint8_t(data[4]);
            }
            at += 4 + size;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Reads "ZUE" and a byte that holds the key mode in bits 3 and 4. EncryptFile writes 67 + 8 *
// mode: mode 3 gives 91 (0x5B), where 0x5B >> 3 & 3 is 3 again and 0x5B & 0xE6 is 0x42, the fixed
// part.
bool ReadCryptHeader(QIODevice &AStream, int &AKeyMode, TCryptHeader &AHeader)
{
    AHeader = TCryptHeader();
    try {
        const QByteArray head = readExactly(AStream, 4);
        AKeyMode = (uint8_t(head[3]) >> 3) & 3;
        // A missing mark is no failure: the caller gets true, key mode 0 and the stream back at
        // its start. False means that the stream couldn't be read far enough.
        if (!head.startsWith("ZUE") || (uint8_t(head[3]) & 0xE6) != 0x42) {
            AKeyMode = 0;
            AStream.seek(0);
            return true;
        }
        std::copy_n(head.constData(), 4, AHeader.Magic);
        // Bit 0 announces time and attributes behind the mark. All 10 bytes are read again from
        // the start so that the offsets 4 and 8 count from there; the short form leaves the stream
        // at 4.
        if (uint8_t(head[3]) & 1) {
            AStream.seek(0);
            const QByteArray full = readExactly(AStream, 10);
            AHeader.Time = GetU32(full, 4);
            AHeader.Attr = GetU16(full, 8);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// ---- TWinCopyThread ----

TWinCopyThread::TWinCopyThread(const QString &ASourceName, const QString &ADestName, TEncryption *AEncryption,
                               TCopyOptions AOptions, bool ASuspend, int ABufSize, QThread::Priority APriority)
    : TGZipThread(ASourceName, ADestName, AEncryption, true, ABufSize, APriority)
{
    // The options must be in place before StartUnlessSuspended, because the worker may read them
    // from then on.
    applyOptions(AOptions, false, AEncryption != nullptr);
    StartUnlessSuspended(ASuspend);
}

TWinCopyThread::TWinCopyThread(const TFileData &ASource, const QString &ADestName, TEncryption *AEncryption,
                               TCopyOptions AOptions, bool ASuspend, QThread::Priority APriority)
    : TGZipThread(ASource, ADestName, AEncryption, true, APriority)
{
    applyOptions(AOptions, true, AEncryption != nullptr);
    StartUnlessSuspended(ASuspend);
}

TWinCopyThread::~TWinCopyThread()
{
    // Waits while this class still exists: the worker runs its Execute and uses its fields, which
    // are gone by the time the base destructor runs.
    StopAndWait();
}

// Does the whole work in the calling thread and returns when it is finished; a thread that is
// already done isn't run again.
void TWinCopyThread::RunHere()
{
    if (Done())
        return;
    // As a worker runs it: an exception that escapes the work still
    // finishes the thread, with an error number.
    QString message;
    try {
        Execute();
    } catch (const std::exception &e) {
        message = ExceptionMessage(e);
    } catch (...) {
    }
    // Execute finishes the thread itself when it gets to its end, so this is only for an exception
    // that left it earlier. The message is empty if that was no std::exception.
    if (!Done())
        FinishAfterEscape(message);
}

// With a stream as source, verification and the options for storage, alternate streams,
// permissions, attributes and the archive bit stay off, whatever AOptions holds.
void TWinCopyThread::applyOptions(TCopyOptions AOptions, bool AStreamSource, bool AEncrypted)
{
    FCompressOption = AOptions.Has(coCompress);
    FZipCompress = AOptions.Has(coZipCompress);
    SetOverwrite(AOptions.Has(coOverwrite));
    SetCopyTimeStamp(AOptions.Has(coTimeStamp));
    SetCopyCreationTime(AOptions.Has(coCreationTime));
    SetCheckTime(AOptions.Has(coCheckTime));
    SetNoWriteCache(AOptions.Has(coNoCache));
    SetVerify(!AStreamSource && AOptions.Has(coVerify));
    SetCopyStorage(!AStreamSource && AOptions.Has(coStorage));
    SetCopyAltStreams(!AStreamSource && AOptions.Has(coAltStreams));
    SetCopyPermissions(!AStreamSource && AOptions.Has(coPermissions));
    SetCopyAttr(!AStreamSource && AOptions.Has(coAttributes));
    SetResetArchiveBit(!AStreamSource && AOptions.Has(coResetArchive));
    // Same order as the branches in Execute: zip before gzip before encryption. An encrypted zip
    // therefore reports its errors as zip errors.
    FErrFlag = FZipCompress ? ZipErrorType
               : FCompressOption ? GZipErrorType
               : AEncrypted ? CryptErrorType
                            : CopyErrorType;
}

void TWinCopyThread::Execute()
{
    // Verification turns the write cache off even without coNoCache; this has to come before any
    // branch opens the destination.
    if (FVerify)
        SetNoWriteCache(true);
    int result;
    if (FShellCopy.testFlag(scmCopy)) {
        result = ShellCopyFile();
        if (result == 0 && FVerify)
            result = VerifyCopy();
    } else if (FZipCompress) {
        // WriteZipFile returns with the streams open, so they are released here after an error;
        // EncryptFile does that by itself.
        result = OpenFiles();
        if (result == 0)
            result = WriteZipFile(FCompressOption);
        if (result == 0)
            result = FinishCopy(false, FCopyAltStreams, FCopyAcl);
        else
            ReleaseStreams();
        if (result == 0 && FVerify)
            result = VerifyZipFile();
    } else if (FCompressOption) {
        result = GZipFile();
        if (result == 0 && FVerify)
            result = VerifyGZipFile();
    } else if (FCrypting) {
        result = EncryptFile();
        if (result == 0 && FVerify)
            result = VerifyEncryptedFile();
    } else {
        result = CopyFile();
        if (result == 0 && FVerify)
            result = VerifyCopy();
    }
    FinishThread(result);
}

// Writes the local header first, then the data, and goes back to fill in CRC and sizes, which are
// known only afterwards; the destination must therefore be seekable. The central directory for the
// single entry at offset 0 follows the data. The streams stay open for the caller.
int TWinCopyThread::WriteZipFile(bool ACompress)
{
    const int64_t size = SourceFileData.FileSize;
    TEntryRecord e;
    e.DosTime = uint32_t(FileTimeToDosTime(SourceFileData.TimeStamps.LastWriteTime));
    // 0x20 is the archive bit; it is left out of the entry if it is to be reset.
    e.Attr = SourceFileData.FileAttr & ~(FResetArchive ? 0x20u : 0u);
    e.LocalZip64 = NeedsLocalZip64(size);
    // Decides the AES version below and, after writing, the CRC: version 2 stores 0 in its place,
    // version 1 the real one. Both must follow the same flag.
    const bool small = IsAe2(size);
    bool utf8 = false;
    e.Name = EncodeEntryName(FName, utf8);
    e.Flags = uint16_t((utf8 ? FlagUtf8 : 0) | 0x0080);
    bool compress = ACompress;
    if (FCrypting) {
        e.Flags |= FlagEncrypted;
        e.Method = MethodAes;
        e.Version = VersionAes;
        // Encrypted data is deflated even if ACompress is false. As e.Method only says AES, the
        // real method goes into the AES field, and an empty file is marked as stored in both
        // paths.
        compress = true;
        TPKExtraEncField aes;
        aes.Version = small ? 2 : 1;
        aes.Mode = uint8_t(FCrypting->KeyMode());
        aes.Method = size > 0 ? MethodDeflated : MethodStored;
        e.Aes = aes;
    } else {
        if (size > 0 && compress) {
            e.Method = MethodDeflated;
            e.Flags |= FlagDeflateNormal;
        } else {
            e.Method = MethodStored;
        }
        e.Version = e.LocalZip64 ? VersionZip64 : VersionDefault;
    }
    const QByteArray local = BuildLocalHeader(e);
    try {
        if (!sDest->seek(0) || WriteStreamData(*sDest, local.constData(), local.size()) < local.size())
            throw platform::EWriteError(_("Stream write error"));
    } catch (const std::exception &ex) {
        FSysErrMsg = ExceptionMessage(ex);
        return errZipHeader;
    }

    int result = WriteStream(*sSource, compress && size > 0);
    // A stored entry reads exactly the size the source gave: more data
    // would be cut off unnoticed.
    if (result == 0 && FIStreamSource) {
        char extra;
        if (sSource->read(&extra, 1) > 0)
            result = SourceCountError(size, size + 1);
    }
    if (result != 0)
        return result;
    e.Crc = (FCrypting && small) ? 0 : FCrc;
    e.USize = uint64_t(UTotal);
    e.CSize = uint64_t(CTotal);
    try {
        // Remembered because the patches below move the position, and the directory has to start
        // right here.
        const qint64 dataEnd = sDest->pos();
        QByteArray patch;
        int at;
        // The order differs: the zip64 field holds the uncompressed size first, the plain header
        // the compressed one.
        if (e.LocalZip64) {
            PutU64(patch, e.USize);
            PutU64(patch, e.CSize);
            at = LocalZip64SizesOffset(int(e.Name.size()));
        } else {
            PutU32(patch, uint32_t(e.CSize));
            PutU32(patch, uint32_t(e.USize));
            at = LocalSizesOffset;
        }
        QByteArray crc;
        PutU32(crc, e.Crc);
        if (!sDest->seek(LocalCrcOffset) || WriteStreamData(*sDest, crc.constData(), 4) < 4 || !sDest->seek(at)
            || WriteStreamData(*sDest, patch.constData(), patch.size()) < patch.size() || !sDest->seek(dataEnd))
            throw platform::EWriteError(_("Stream write error"));

        e.Offset = 0;
        QByteArray central = BuildCentralHeader(e);
        if (e.LocalZip64 && !NeedsZip64Value(e.USize) && !NeedsZip64Value(e.CSize)) {
            // A zip64 entry announces its field also when no size needs it.
            const int nameEnd = CentralHeaderSize + int(e.Name.size());
            central.insert(nameEnd, BuildExtra(Zip64ExtraId, QByteArray()));
            // The empty field adds 4 bytes, so the extra length in the lower half of this word
            // grows by 4; the upper half is the comment length and is kept.
            SetU32(central, 30, (GetU32(central, 30) & 0xFFFF0000u) | uint16_t(GetU16(central, 30) + 4));
        }
        TDirectoryEnd end;
        // DirSize must be taken after the insertion above. With data up to 500 and a directory of
        // 60 bytes, the end records start at 560.
        end.DirOffset = uint64_t(dataEnd);
        end.DirSize = uint64_t(central.size());
        end.Entries = 1;
        end.EntriesHere = 1;
        end.EndRecordsPos = uint64_t(dataEnd) + end.DirSize;
        const QByteArray tail = central + BuildDirectoryEnd(end);
        if (WriteStreamData(*sDest, tail.constData(), tail.size()) < tail.size())
            throw platform::EWriteError(_("Stream write error"));
    } catch (const std::exception &ex) {
        FSysErrMsg = ExceptionMessage(ex);
        return errZipHeader;
    }
    return 0;
}

// Writes a 10-byte header (mark, time, attributes) and then the encrypted data. The streams are
// released here on every error path; on success FinishCopy takes over.
int TWinCopyThread::EncryptFile()
{
    int result = OpenFiles();
    if (result != 0) {
        ReleaseStreams();
        return result;
    }
    DoProgress(acEncrypt, -SourceFileData.FileSize, false);
    QByteArray header("ZUE");
    // Key modes 1, 2 and 3 give 75, 83 and 91. Bit 0 is set in each, which tells ReadCryptHeader
    // that time and attributes follow.
    header.append(char(67 + 8 * FCrypting->KeyMode()));
    PutU32(header, uint32_t(FileTimeToUnixTime(SourceFileData.TimeStamps.LastWriteTime)));
    PutU16(header, uint16_t(SourceFileData.FileAttr & ~(FResetArchive ? 0x20u : 0u)));
    try {
        if (WriteStreamData(*sDest, header.constData(), header.size()) < header.size())
            throw platform::EWriteError(_("Stream write error"));
    } catch (const std::exception &ex) {
        FSysErrMsg = ExceptionMessage(ex);
        ReleaseStreams();
        return errEncrypt;
    }
    // The distance the source has moved is the number of bytes read; a file that grew or shrank
    // since its size was taken ends as a count error.
    const qint64 start = sSource->pos();
    result = EncryptInto(*sSource);
    UTotal = sSource->pos() - start;
    if (result == 0 && UTotal != SourceFileData.FileSize)
        result = SourceCountError(SourceFileData.FileSize, UTotal);
    if (result != 0) {
        ReleaseStreams();
        return result;
    }
    return FinishCopy(FCopyStorage, FCopyAltStreams, FCopyAcl);
}

// ---- Verification ----

int TWinCopyThread::OpenForVerify(const QString &AFileName)
{
    // FMaxWait is in seconds: 10 give a pause of 400 ms after each failed try, with up to 26
    // tries. This gets past a file that is held open for a moment after the copy.
    const unsigned long pause = FMaxWait * 1000 / 25;
    QString error;
    for (int attempt = 0; attempt < 26; ++attempt) {
        auto file = std::make_unique<QFile>(AFileName);
        if (file->open(QIODevice::ReadOnly)) {
            // release() gives up ownership here, so the file isn't closed when the pointer goes
            // out of scope.
            SetDestStream(file.release(), true);
            return 0;
        }
        error = file->errorString();
        QThread::msleep(pause);
    }
    FSysErrMsg = error + QStringLiteral(" (") + QString::number(pause * 25) + QStringLiteral("ms)");
    return errVerifyOpen;
}

// Swallows exceptions so that trouble in closing doesn't replace the result of the check.
void TWinCopyThread::CloseVerify()
{
    try {
        ReleaseStreams();
    } catch (...) {
    }
}

// Reads the copy without writing it anywhere and compares checksum and length with those of the
// copy run. Both are saved first, since CopyStream counts in the same fields.
int TWinCopyThread::VerifyCopy()
{
    const uint32_t crc = FCrc;
    int result = OpenForVerify(DestNameXL);
    if (result != 0)
        return result;
    DoProgress(acVerify, -UTotal, false);
    FCrc = 0;
    const qint64 total = UTotal;
    UTotal = 0;
    result = CopyStream(*sDest, nullptr, sDest->size(), true);
    // A break by the user keeps its own number; any other failure to read counts as a failed
    // verification.
    if (result == 0 && (FCrc != crc || UTotal != total))
        result = errVerify;
    else if (result != 0 && result != errUserBreak)
        result = errVerify;
    CloseVerify();
    return result;
}

// Decrypts without a destination, only for the verdict; every result other than success or a user
// break becomes errVerify.
int TWinCopyThread::Decrypt(qint64 ALength)
{
    switch (FCrypting->DecryptStreamEx(*sDest, nullptr, ALength, true, [this] { return GetUserBreak(); })) {
    case orOk: return 0;
    case orUserBreak: return errUserBreak;
    default: return errVerify;
    }
}

int TWinCopyThread::VerifyGZipFile()
{
    int result = OpenForVerify(DestNameXL);
    if (result != 0)
        return result;
    QString name;
    uint32_t time = 0;
    int keyMode = -1;
    uint64_t csize = 0, usize = 0;
    result = ReadGzipHeader(*sDest, name, time, keyMode, csize, usize);
    if (result == 0) {
        // The checksum from the compressing run is the reference, not the one in the file's
        // trailer, so it is saved before FCrc is counted anew.
        const uint32_t crc = FCrc;
        FCrc = 0;
        UTotal = 0;
        if (keyMode < 0) {
            DoProgress(acVerify, -qint64(usize), false);
            // The last 8 bytes are the trailer with checksum and length and don't belong to the
            // compressed data.
            const qint64 length = sDest->size() - sDest->pos() - 8;
            result = DecompressStream(*sDest, nullptr, length, true);
            if (result == 0 && FCrc != crc)
                result = errVerify;
            else if (result != 0 && result != errUserBreak)
                result = errVerify;
        } else {
            // An encrypted file isn't compared by FCrc; the verdict comes from Decrypt alone, over
            // the csize bytes that the header reader found.
            DoProgress(acVerify, -qint64(csize), false);
            result = Decrypt(qint64(csize));
        }
    }
    CloseVerify();
    return result;
}

int TWinCopyThread::VerifyZipFile()
{
    int result = OpenForVerify(DestNameXL);
    if (result != 0)
        return result;
    TZipLocalEntry entry;
    if (!ReadZipLocalHeader(*sDest, entry)) {
        CloseVerify();
        return errNotGzipOrZip;
    }
    // An encrypted entry may carry 0 as its CRC, so the check is left to Decrypt. The strength in
    // the entry, if there is one, sets the key mode first.
    if (entry.Flags & FlagEncrypted) {
        DoProgress(acVerify, -qint64(entry.CSize), false);
        if (entry.Strength > 0)
            FCrypting->SetKeyMode(entry.Strength);
        result = Decrypt(qint64(entry.CSize));
    } else {
        DoProgress(acVerify, -qint64(entry.USize), false);
        FCrc = 0;
        UTotal = 0;
        result = entry.Method == MethodDeflated ? DecompressStream(*sDest, nullptr, qint64(entry.CSize), true)
                                                : CopyStream(*sDest, nullptr, qint64(entry.CSize), true);
        // Compared with the CRC that stands in the local header, so this also covers the values
        // WriteZipFile filled in afterwards.
        if (result == 0 && FCrc != entry.Crc)
            result = errVerify;
        else if (result != 0 && result != errUserBreak)
            result = errVerify;
    }
    CloseVerify();
    return result;
}

int TWinCopyThread::VerifyEncryptedFile()
{
    int result = OpenForVerify(DestNameXL);
    if (result != 0)
        return result;
    DoProgress(acVerify, -UTotal, false);
    int keyMode = 0;
    TCryptHeader header;
    if (!ReadCryptHeader(*sDest, keyMode, header)) {
        CloseVerify();
        return errCryptHeader;
    }
    // Key mode 0 means that no mark was found; the mode the file was written with then stays.
    if (keyMode > 0)
        FCrypting->SetKeyMode(keyMode);
    // Everything behind the header is encrypted data, with no trailer to leave out.
    result = Decrypt(sDest->size() - sDest->pos());
    CloseVerify();
    return result;
}
