#pragma once
// The records of the zip archives the zip writer produces and its
// verification reads back, as pure builders and parsers on byte arrays:
// local and central headers with their extra fields (zip64, WinZip AES,
// encrypted names), the zip64 end record and locator, the end record, the
// split marker and the data descriptor, and the rules that choose between
// the variants. All numbers are little-endian.
//
// Nothing here touches a file, so the thresholds (zip64, AE-1/AE-2, name
// code pages) are tested without building gigabyte archives.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ZipFormat {

// Signatures.
constexpr uint32_t LocalHeaderSig = 0x04034b50;
constexpr uint32_t CentralHeaderSig = 0x02014b50;
constexpr uint32_t Zip64EndSig = 0x06064b50;
constexpr uint32_t Zip64LocatorSig = 0x07064b50;
constexpr uint32_t EndRecordSig = 0x06054b50;
// The first four bytes of a split archive; the same value begins a data
// descriptor.
constexpr uint32_t SplitMarker = 0x08074b50;
constexpr uint32_t DataDescriptorSig = 0x08074b50;

constexpr int LocalHeaderSize = 30;
constexpr int CentralHeaderSize = 46;
constexpr int Zip64EndSize = 56;
constexpr int Zip64LocatorSize = 20;
constexpr int EndRecordSize = 22;
constexpr int AesExtraSize = 11;
constexpr int LocalZip64ExtraSize = 20;

// Extra field ids.
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t AesExtraId = 0x9901;
constexpr uint16_t EncNameExtraId = 0x9909;

// Versions.
constexpr uint16_t VersionDefault = 20;
constexpr uint16_t VersionZip64 = 45;
constexpr uint16_t VersionAes = 51;

// Methods.
constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;
constexpr uint16_t MethodAes = 99;

// Flags.
constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t FlagDeflateNormal = 0x0002;
constexpr uint16_t FlagDataDescriptor = 0x0008;
constexpr uint16_t FlagEncryptedName = 0x0100;
constexpr uint16_t FlagUtf8 = 0x0800;

// A 32-bit field that holds this value (or more) is in the zip64 field; readers
// take exactly 0xFFFFFFFF as the marker, so that value goes to zip64 too.
constexpr uint64_t Max32 = 0xFFFFFFFFull;
constexpr uint16_t Max16 = 0xFFFF;
// A file larger than this carries the zip64 field in its local header: the
// threshold lies below 4 GiB so that deflate output that grows beyond the
// input still fits.
constexpr int64_t LocalZip64Threshold = 0xFF000000ll;
// Encrypted files smaller than this are AE-2 (no CRC stored).
constexpr int64_t Ae1MinSize = 20;

// Decisions.
inline bool NeedsLocalZip64(int64_t fileSize) { return fileSize > LocalZip64Threshold; }
inline bool IsAe2(int64_t fileSize) { return fileSize < Ae1MinSize; }
inline bool NeedsZip64Value(uint64_t value) { return value >= Max32; }
// Zip64 end records: the position where the end records begin, the number
// of entries and the directory's size.
bool NeedsZip64End(uint64_t endRecordsPos, uint64_t entryCount, uint64_t directorySize);

// Little-endian helpers.
void PutU16(QByteArray &out, uint16_t v);
void PutU32(QByteArray &out, uint32_t v);
void PutU64(QByteArray &out, uint64_t v);
uint16_t GetU16(const QByteArray &in, int at);
uint32_t GetU32(const QByteArray &in, int at);
uint64_t GetU64(const QByteArray &in, int at);
void SetU32(QByteArray &data, int at, uint32_t v);
void SetU64(QByteArray &data, int at, uint64_t v);

// ---------------------------------------------------------------------------
// Names

// True when every character is below 256 and each from 128 up has a code
// page 437 equivalent.
bool IsOemConvertible(const QString &name);
// Replaces every byte from 128 up through the code page 437 table; a byte
// without an equivalent becomes "?".
QByteArray AnsiToOemStr(const QByteArray &name);
// The reverse (for reading names back).
QString OemToString(const QByteArray &name);
// The stored form of a name: code page 437 when convertible (utf8 false),
// else UTF-8 (utf8 true).
QByteArray EncodeEntryName(const QString &name, bool &utf8);
// The stored form of a stream's name: code page 437 without the test
// (characters above 255 become "?").
QByteArray EncodeStreamName(const QString &name);
QString DecodeEntryName(const QByteArray &stored, uint16_t flags);

// Plaintext of an encrypted name: the 16-bit length n, the n name bytes and,
// when n is below 32, 31 - n filler bytes (each 33 to 96; filler() gives them).
QByteArray EncNamePlaintext(const QByteArray &name, const std::function<int()> &filler);
// The name bytes back from such a plaintext; nullopt when it is malformed.
std::optional<QByteArray> EncNameFromPlaintext(const QByteArray &plain);
// "00000001" for the first entry.
QByteArray EncNameNumber(int entryNumber);

// Name of segment `index` (0-based) of a split archive: the archive's name
// with the extension "z" + index + 1 in at least two digits.
QString SegmentName(const QString &archiveName, int index);

// ---------------------------------------------------------------------------
// Records

struct TExtraField
{
    uint16_t Id = 0;
    QByteArray Data;
};

// The WinZip AES extra field (11 bytes: id, size 7, version, "AE", key mode,
// actual method).
struct TPKExtraEncField
{
    uint16_t Tag = AesExtraId;
    uint16_t ESize = 7;
    uint16_t Version = 2;
    uint16_t Vendor = 0x4541; // "AE"
    uint8_t Mode = 1;
    uint16_t Method = MethodDeflated;
};
QByteArray BuildAesExtra(const TPKExtraEncField &field);
std::optional<TPKExtraEncField> ParseAesExtra(const TExtraField &field);

// The local zip64 field: uncompressed and compressed size (20 bytes).
QByteArray BuildLocalZip64Extra(uint64_t uncompressed, uint64_t compressed);
// The central zip64 field: those of the three values that need it, in the
// order uncompressed size, compressed size, offset; empty when none does.
QByteArray BuildCentralZip64Extra(uint64_t uncompressed, uint64_t compressed, uint64_t offset);
QByteArray BuildEncNameExtra(const QByteArray &frame);

QByteArray BuildExtra(uint16_t id, const QByteArray &data);
// Splits an extra area into its fields; nullopt when a field overruns.
std::optional<std::vector<TExtraField>> ParseExtras(const QByteArray &extra);
const TExtraField *FindExtra(const std::vector<TExtraField> &fields, uint16_t id);

// One entry as the records describe it.
struct TEntryRecord
{
    QByteArray Name;       // as stored
    uint16_t Version = VersionDefault;
    uint16_t Flags = 0;
    uint16_t Method = MethodStored;
    uint32_t DosTime = 0;
    uint32_t Crc = 0;
    uint64_t CSize = 0;
    uint64_t USize = 0;
    uint32_t Attr = 0;     // external attributes (Windows attributes)
    uint32_t Segment = 0;
    uint64_t Offset = 0;
    bool LocalZip64 = false;           // the local header carries the zip64 field
    std::optional<TPKExtraEncField> Aes; // the AES field
    QByteArray EncName;    // the encrypted-name frame, empty when none
};

// The local header with name and extra fields (zip64, AES, encrypted name).
QByteArray BuildLocalHeader(const TEntryRecord &entry);
// The central header with name and extra fields.
QByteArray BuildCentralHeader(const TEntryRecord &entry);
// Where the CRC and the sizes live inside a local header at offset 0.
constexpr int LocalCrcOffset = 14;
constexpr int LocalSizesOffset = 18;
inline int LocalZip64SizesOffset(int nameLength) { return LocalHeaderSize + nameLength + 4; }

struct TParsedHeader
{
    TEntryRecord Entry;
    uint16_t VersionMadeBy = 0;
    uint32_t RawCSize = 0, RawUSize = 0, RawOffset = 0;
    uint16_t NameLength = 0, ExtraLength = 0, CommentLength = 0, DiskStart = 0;
    uint16_t InternalAttr = 0;
    std::vector<TExtraField> Extras;
    int TotalSize = 0; // header + name + extra (+ comment)
};
// Parse the record at `at`; nullopt when the signature or the lengths do not fit.
// Sizes and offset are taken from the zip64 field where the 32-bit field
// holds 0xFFFFFFFF.
std::optional<TParsedHeader> ParseLocalHeader(const QByteArray &data, int at = 0);
std::optional<TParsedHeader> ParseCentralHeader(const QByteArray &data, int at = 0);

struct TEndRecord
{
    uint16_t ThisSegment = 0;
    uint16_t DirSegment = 0;
    uint16_t EntriesHere = 0;
    uint16_t Entries = 0;
    uint32_t DirSize = 0;
    uint32_t DirOffset = 0;
};
struct TZip64End
{
    uint32_t ThisSegment = 0;
    uint32_t DirSegment = 0;
    uint64_t EntriesHere = 0;
    uint64_t Entries = 0;
    uint64_t DirSize = 0;
    uint64_t DirOffset = 0;
};
struct TZip64Locator
{
    uint32_t Segment = 0;
    uint64_t Zip64EndOffset = 0;
    uint32_t TotalSegments = 1;
};

QByteArray BuildEndRecord(const TEndRecord &rec);
QByteArray BuildZip64End(const TZip64End &rec);
QByteArray BuildZip64Locator(const TZip64Locator &rec);
std::optional<TEndRecord> ParseEndRecord(const QByteArray &data, int at = 0);
std::optional<TZip64End> ParseZip64End(const QByteArray &data, int at = 0);
std::optional<TZip64Locator> ParseZip64Locator(const QByteArray &data, int at = 0);

// The end of an archive as the writer leaves it: the directory's position
// and size, the entry count and where the end records start.
struct TDirectoryEnd
{
    uint32_t ThisSegment = 0;      // the last segment
    uint32_t DirSegment = 0;       // where the directory begins
    uint64_t DirOffset = 0;        // in that segment
    uint64_t DirSize = 0;
    uint64_t Entries = 0;
    uint64_t EntriesHere = 0;      // central headers in the last segment
    uint64_t EndRecordsPos = 0;    // position after the directory in the last segment
};
// The zip64 end record and locator (when needed) followed by the end record.
QByteArray BuildDirectoryEnd(const TDirectoryEnd &end);

// The data descriptor (signature, CRC, sizes; 8-byte sizes for zip64).
QByteArray BuildDataDescriptor(uint32_t crc, uint64_t compressed, uint64_t uncompressed, bool zip64);

// ---------------------------------------------------------------------------
// Reading a whole (single-file) archive, for verification and tests.

struct TArchiveDirectory
{
    std::vector<TParsedHeader> Entries;
    TEndRecord End;
    std::optional<TZip64End> Zip64;
    std::optional<TZip64Locator> Locator;
};
// Finds the end record (no comment expected, but one is tolerated), the zip64
// records when present, and parses every central header. nullopt when the
// archive's end cannot be parsed.
std::optional<TArchiveDirectory> ReadDirectory(const QByteArray &archive);

} // namespace ZipFormat
