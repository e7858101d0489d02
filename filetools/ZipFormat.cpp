/*
 * Builds and parses the records of a zip archive in memory: local and central headers, extra
 * fields, data descriptors and the end records with their zip64 forms. The Put and Get helpers fix
 * the little-endian layout, the Build functions append fields in file order, and the Parse
 * functions read them back at fixed offsets, giving no value when bytes are missing or a signature
 * is wrong. Sizes and offsets too large for 32 bits move to a zip64 field while a marker stays in
 * the header. ReadDirectory ties the parsers together, going from the end record back to the
 * central headers.
 */
#include "filetools/ZipFormat.h"

#include <QFileInfo>

#include <array>

namespace ZipFormat {

namespace {

// Characters 128..255 that have a code page 437 equivalent, and that byte.
// Every other character from 128 up has none (so a name with it is stored
// as UTF-8).
constexpr std::array<std::pair<uint8_t, uint8_t>, 50> OemTable = {{
    {0xA1, 0xAD}, {0xA2, 0x9B}, {0xA3, 0x9C}, {0xA5, 0x9D}, {0xA7, 0x15}, {0xAB, 0xAE},
    {0xAC, 0xAA}, {0xB0, 0xF8}, {0xB1, 0xF1}, {0xB2, 0xFD}, {0xB5, 0xE6}, {0xB6, 0x14},
    {0xBB, 0xAF}, {0xBC, 0xAC}, {0xBD, 0xAB}, {0xBF, 0xA8}, {0xC4, 0x8E}, {0xC5, 0x8F},
    {0xC6, 0x92}, {0xC7, 0x80}, {0xC9, 0x90}, {0xD1, 0xA5}, {0xD6, 0x99}, {0xDC, 0x9A},
    {0xDF, 0xE1}, {0xE0, 0x85}, {0xE2, 0x83}, {0xE4, 0x84}, {0xE5, 0x86}, {0xE6, 0x91},
    {0xE7, 0x87}, {0xE8, 0x8A}, {0xE9, 0x82}, {0xEA, 0x88}, {0xEB, 0x89}, {0xEC, 0x8D},
    {0xED, 0xA1}, {0xEE, 0x8C}, {0xEF, 0x8B}, {0xF1, 0xA4}, {0xF2, 0x95}, {0xF3, 0xA2},
    {0xF4, 0x93}, {0xF6, 0x94}, {0xF7, 0xF6}, {0xF9, 0x97}, {0xFA, 0xA3}, {0xFB, 0x96},
    {0xFC, 0x81}, {0xFF, 0x98},
}};

// 0 when the character has no equivalent.
int OemByte(uint16_t ch)
{
    // A plain search through the pairs; 0 can stand for "none" because no pair maps to it. ASCII
    // characters are not in the table, so callers test for values from 128 up first.
    for (const auto &[from, to] : OemTable) {
        if (from == ch)
            return to;
    }
    return 0;
}

// Code page 437, bytes 128..255, for reading names back.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

} // namespace

bool NeedsZip64End(uint64_t endRecordsPos, uint64_t entryCount, uint64_t directorySize)
{
    // The limits differ on purpose: 65535 entries still fit the 16-bit count, while a position or
    // size equal to Max32 would read as the marker and so needs zip64 already.
    return endRecordsPos >= Max32 || entryCount > Max16 || directorySize >= Max32;
}

// Low byte first, as zip stores all its numbers: 0x1234 is appended as 34 12.
void PutU16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void PutU32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void PutU64(QByteArray &out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// The caller must have checked that at and the following byte lie inside the data. The uint8_t
// casts matter where char is signed: a byte 0xFF would otherwise widen to -1 and spoil the upper
// half.
uint16_t GetU16(const QByteArray &in, int at)
{
    return uint16_t(uint8_t(in[at]) | (uint8_t(in[at + 1]) << 8));
}

uint32_t GetU32(const QByteArray &in, int at)
{
    uint32_t v = 0;
    // Starts at the highest byte and shifts it up, the reverse of PutU32: bytes 01 02 00 00 give
    // 0x201, that is 513.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(in[at + i]);
    return v;
}

uint64_t GetU64(const QByteArray &in, int at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | uint8_t(in[at + i]);
    return v;
}

// Overwrites four bytes that must already exist, unlike PutU32, which appends. It lets a value in
// a finished header be replaced without changing the header's length.
void SetU32(QByteArray &data, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = char((v >> (8 * i)) & 0xFF);
}

void SetU64(QByteArray &data, int at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        data[at + i] = char((v >> (8 * i)) & 0xFF);
}

// ---------------------------------------------------------------------------

bool IsOemConvertible(const QString &name)
{
    // Goes by UTF-16 units, so both halves of a surrogate pair fail the first test. 0xE9 passes
    // since the table has it; 0xE3 is below 256 but has no pair, so a name with it is not
    // convertible.
    for (QChar c : name) {
        const uint16_t u = c.unicode();
        if (u >= 256)
            return false;
        if (u >= 128 && OemByte(u) == 0)
            return false;
    }
    return true;
}

// Takes Latin-1 bytes and keeps the length: 0xE9 becomes 0x82, and a byte without an equivalent
// becomes a question mark. EncodeEntryName calls it only for names in which each character has
// one.
QByteArray AnsiToOemStr(const QByteArray &name)
{
    QByteArray out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const uint8_t b = uint8_t(out[i]);
        if (b >= 128) {
            const int o = OemByte(b);
            out[i] = o ? char(o) : '?';
        }
    }
    return out;
}

QString OemToString(const QByteArray &name)
{
    QString out;
    out.reserve(name.size());
    for (char ch : name) {
        const uint8_t b = uint8_t(ch);
        // The bytes 0x14 and 0x15 need their own cases: OemTable maps the characters 0xB6 and 0xA7
        // below 128, outside the range of Cp437High. Without them these two characters would come
        // back as control codes.
        if (b >= 128)
            out.append(QChar(Cp437High[b - 128]));
        else if (b == 0x14)
            out.append(QChar(0xB6));
        else if (b == 0x15)
            out.append(QChar(0xA7));
        else
            out.append(QChar(b));
    }
    return out;
}

QByteArray EncodeEntryName(const QString &name, bool &utf8)
{
    // The caller learns the choice through utf8 and has to record it as FlagUtf8 in the entry's
    // flags, because DecodeEntryName picks the decoding from that flag alone.
    utf8 = !IsOemConvertible(name);
    if (utf8)
        return name.toUtf8();
    return AnsiToOemStr(name.toLatin1());
}

// Has no UTF-8 way out, so it can lose characters: each UTF-16 unit from 256 up becomes a question
// mark, a surrogate pair therefore two.
QByteArray EncodeStreamName(const QString &name)
{
    QByteArray latin;
    latin.reserve(name.size());
    for (QChar c : name)
        latin.append(c.unicode() < 256 ? char(c.unicode()) : '?');
    return AnsiToOemStr(latin);
}

QString DecodeEntryName(const QByteArray &stored, uint16_t flags)
{
    return (flags & FlagUtf8) ? QString::fromUtf8(stored) : OemToString(stored);
}

// Puts a 16-bit length before the name and fills short names up to 31 bytes, so that names of 0 to
// 31 bytes all give 33 bytes: a 5-byte name is 2 + 5 + 26. From 32 bytes on there is no filler.
// The length field holds at most 65535.
QByteArray EncNamePlaintext(const QByteArray &name, const std::function<int()> &filler)
{
    QByteArray plain;
    PutU16(plain, uint16_t(name.size()));
    plain += name;
    if (name.size() < 32) {
        for (qsizetype i = name.size(); i < 31; ++i)
            plain.append(char(filler()));
    }
    return plain;
}

// The stored length decides where the name stops, so the filler drops off. A length that reaches
// past the data gives no value rather than a shortened name.
std::optional<QByteArray> EncNameFromPlaintext(const QByteArray &plain)
{
    if (plain.size() < 2)
        return std::nullopt;
    const int n = GetU16(plain, 0);
    if (plain.size() < 2 + n)
        return std::nullopt;
    return plain.mid(2, n);
}

QByteArray EncNameNumber(int entryNumber)
{
    // Upper-case hexadecimal, padded on the left: entry 300 gives "0000012C".
    return QByteArray::number(entryNumber, 16).toUpper().rightJustified(8, '0');
}

QString SegmentName(const QString &archiveName, int index)
{
    const QFileInfo info(archiveName);
    // Numbers start at 1 with at least two digits: index 0 gives z01, index 9 z10 and index 99
    // z100.
    const QString suffix = QStringLiteral("z%1").arg(index + 1, 2, 10, QLatin1Char('0'));
    const QString fileName = info.fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The dot is looked for in the file name alone, so a dot in a folder's name does not count:
    // "a.b/set.zip" with index 0 gives "a.b/set.z01". A dot in first place is not taken for an
    // extension either, so ".zip" gives ".zip.z01".
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString dir = archiveName.left(archiveName.size() - fileName.size());
    return dir + base + QLatin1Char('.') + suffix;
}

// ---------------------------------------------------------------------------

QByteArray BuildExtra(uint16_t id, const QByteArray &data)
{
    QByteArray out;
    PutU16(out, id);
    // The length has 16 bits, so data must not exceed 65535 bytes; a larger size would be cut and
    // the fields behind it misread.
    PutU16(out, uint16_t(data.size()));
    out += data;
    return out;
}

std::optional<std::vector<TExtraField>> ParseExtras(const QByteArray &extra)
{
    std::vector<TExtraField> fields;
    int at = 0;
    // The fields must fill the block exactly. One to three bytes left over, or a length that
    // points past the end, reject the whole block; an empty block is valid and gives an empty
    // list.
    while (at < extra.size()) {
        if (at + 4 > extra.size())
            return std::nullopt;
        TExtraField f;
        f.Id = GetU16(extra, at);
        const int len = GetU16(extra, at + 2);
        if (at + 4 + len > extra.size())
            return std::nullopt;
        f.Data = extra.mid(at + 4, len);
        fields.push_back(f);
        at += 4 + len;
    }
    return fields;
}

// The first field with the id wins. The pointer leads into the caller's vector and holds only as
// long as that vector is neither changed nor destroyed.
const TExtraField *FindExtra(const std::vector<TExtraField> &fields, uint16_t id)
{
    for (const auto &f : fields) {
        if (f.Id == id)
            return &f;
    }
    return nullptr;
}

// Tag and ESize are written as they stand in the field, so the caller must have set them; ESize
// has to be 7 for the data that follows: 2 for the version, 2 for the vendor, 1 for the mode and 2
// for the method.
QByteArray BuildAesExtra(const TPKExtraEncField &field)
{
    QByteArray out;
    PutU16(out, field.Tag);
    PutU16(out, field.ESize);
    PutU16(out, field.Version);
    PutU16(out, field.Vendor);
    out.append(char(field.Mode));
    PutU16(out, field.Method);
    return out;
}

std::optional<TPKExtraEncField> ParseAesExtra(const TExtraField &field)
{
    // The offsets below rely on exactly 7 bytes, so any other length counts as no AES field.
    if (field.Id != AesExtraId || field.Data.size() != 7)
        return std::nullopt;
    TPKExtraEncField f;
    f.Tag = field.Id;
    f.ESize = 7;
    f.Version = GetU16(field.Data, 0);
    f.Vendor = GetU16(field.Data, 2);
    f.Mode = uint8_t(field.Data[4]);
    f.Method = GetU16(field.Data, 5);
    return f;
}

QByteArray BuildLocalZip64Extra(uint64_t uncompressed, uint64_t compressed)
{
    // Both sizes are written whatever their values, which gives the field a constant 20 bytes: 4
    // for id and length, 16 for the sizes.
    QByteArray data;
    PutU64(data, uncompressed);
    PutU64(data, compressed);
    return BuildExtra(Zip64ExtraId, data);
}

QByteArray BuildCentralZip64Extra(uint64_t uncompressed, uint64_t compressed, uint64_t offset)
{
    QByteArray data;
    // The order is part of the format, since a reader tells the values apart only by which header
    // fields hold the marker. If just the offset is too large, the field has 12 bytes: 4 for id
    // and length and 8 for the offset.
    for (uint64_t v : {uncompressed, compressed, offset}) {
        if (NeedsZip64Value(v))
            PutU64(data, v);
    }
    return data.isEmpty() ? QByteArray() : BuildExtra(Zip64ExtraId, data);
}

QByteArray BuildEncNameExtra(const QByteArray &frame)
{
    return BuildExtra(EncNameExtraId, frame);
}

namespace {

// With version 2 of the AES field both headers carry 0 in place of the CRC; other entries keep
// theirs.
bool StoresCrc(const TEntryRecord &e)
{
    return !(e.Aes && e.Aes->Version == 2);
}

QByteArray CommonExtras(const TEntryRecord &e)
{
    QByteArray out;
    if (e.Aes)
        out += BuildAesExtra(*e.Aes);
    if (!e.EncName.isEmpty())
        out += BuildEncNameExtra(e.EncName);
    return out;
}

} // namespace

QByteArray BuildLocalHeader(const TEntryRecord &e)
{
    QByteArray extra;
    // LocalZip64 is the caller's decision, not derived from the sizes, so it must be set whenever
    // a size may not fit 32 bits. The field stands first among the extras, which puts the
    // uncompressed size at LocalHeaderSize + name length + 4 and the compressed size 8 bytes
    // further on, where SetU64 can reach them.
    if (e.LocalZip64)
        extra += BuildLocalZip64Extra(e.USize, e.CSize);
    extra += CommonExtras(e);

    QByteArray out;
    out.reserve(LocalHeaderSize + e.Name.size() + extra.size());
    PutU32(out, LocalHeaderSig);
    PutU16(out, e.Version);
    PutU16(out, e.Flags);
    PutU16(out, e.Method);
    PutU32(out, e.DosTime);
    PutU32(out, StoresCrc(e) ? e.Crc : 0);
    PutU32(out, e.LocalZip64 ? uint32_t(Max32) : uint32_t(e.CSize));
    PutU32(out, e.LocalZip64 ? uint32_t(Max32) : uint32_t(e.USize));
    PutU16(out, uint16_t(e.Name.size()));
    PutU16(out, uint16_t(extra.size()));
    out += e.Name;
    out += extra;
    return out;
}

QByteArray BuildCentralHeader(const TEntryRecord &e)
{
    // Here each value decides for itself whether it moves to the zip64 field. The markers written
    // below must use the same test, or a reader would assign the 64-bit values wrongly.
    const QByteArray extra = BuildCentralZip64Extra(e.USize, e.CSize, e.Offset) + CommonExtras(e);
    QByteArray out;
    out.reserve(CentralHeaderSize + e.Name.size() + extra.size());
    PutU32(out, CentralHeaderSig);
    // The version that made the entry, with the upper byte cleared; in the zip format 0 there
    // stands for a DOS host, which fits the DOS attributes written below.
    PutU16(out, e.Version & 0xFF);
    PutU16(out, e.Version);
    PutU16(out, e.Flags);
    PutU16(out, e.Method);
    PutU32(out, e.DosTime);
    PutU32(out, StoresCrc(e) ? e.Crc : 0);
    PutU32(out, NeedsZip64Value(e.CSize) ? uint32_t(Max32) : uint32_t(e.CSize));
    PutU32(out, NeedsZip64Value(e.USize) ? uint32_t(Max32) : uint32_t(e.USize));
    PutU16(out, uint16_t(e.Name.size()));
    PutU16(out, uint16_t(extra.size()));
    // No entry comment is written, hence length 0. The segment where the entry starts follows,
    // then the internal attributes as 0.
    PutU16(out, 0);
    PutU16(out, uint16_t(e.Segment));
    PutU16(out, 0);
    // Only the low 16 bits of the attributes are stored; the upper half is written as 0.
    PutU32(out, e.Attr & 0xFFFF);
    PutU32(out, NeedsZip64Value(e.Offset) ? uint32_t(Max32) : uint32_t(e.Offset));
    out += e.Name;
    out += extra;
    return out;
}

namespace {

// Fills sizes (and the offset) from the zip64 field for the 32-bit fields that
// hold the marker, in the field's order.
bool ApplyZip64(TParsedHeader &h, bool withOffset)
{
    const TExtraField *z = FindExtra(h.Extras, Zip64ExtraId);
    h.Entry.USize = h.RawUSize;
    h.Entry.CSize = h.RawCSize;
    h.Entry.Offset = h.RawOffset;
    int at = 0;
    // Reads the next 8 bytes only for a header field that holds the marker. With a marker in the
    // uncompressed size and 1000 in the compressed size, the first value goes to the former and
    // the next one, if wanted, to the offset. A marker without a value behind it makes the header
    // invalid.
    auto take = [&](uint64_t &target, uint32_t raw) {
        if (raw != Max32)
            return true;
        if (!z || at + 8 > z->Data.size())
            return false;
        target = GetU64(z->Data, at);
        at += 8;
        return true;
    };
    // The uncompressed size comes first in the zip64 field although the headers store the
    // compressed size first; swapping these calls would exchange the two sizes.
    if (!take(h.Entry.USize, h.RawUSize) || !take(h.Entry.CSize, h.RawCSize))
        return false;
    if (withOffset && !take(h.Entry.Offset, h.RawOffset))
        return false;
    return true;
}

void ApplyCommonExtras(TParsedHeader &h)
{
    // A malformed AES field does not reject the header; the entry is then simply left without AES
    // data.
    if (const TExtraField *a = FindExtra(h.Extras, AesExtraId))
        h.Entry.Aes = ParseAesExtra(*a);
    if (const TExtraField *n = FindExtra(h.Extras, EncNameExtraId))
        h.Entry.EncName = n->Data;
}

} // namespace

std::optional<TParsedHeader> ParseLocalHeader(const QByteArray &data, int at)
{
    if (at < 0 || at + LocalHeaderSize > data.size() || GetU32(data, at) != LocalHeaderSig)
        return std::nullopt;
    TParsedHeader h;
    h.Entry.Version = GetU16(data, at + 4);
    h.Entry.Flags = GetU16(data, at + 6);
    h.Entry.Method = GetU16(data, at + 8);
    h.Entry.DosTime = GetU32(data, at + 10);
    h.Entry.Crc = GetU32(data, at + 14);
    h.RawCSize = GetU32(data, at + 18);
    h.RawUSize = GetU32(data, at + 22);
    h.NameLength = GetU16(data, at + 26);
    h.ExtraLength = GetU16(data, at + 28);
    h.TotalSize = LocalHeaderSize + h.NameLength + h.ExtraLength;
    // Checked before the mid calls, because mid would quietly return fewer bytes than the header
    // promises.
    if (at + h.TotalSize > data.size())
        return std::nullopt;
    h.Entry.Name = data.mid(at + LocalHeaderSize, h.NameLength);
    auto extras = ParseExtras(data.mid(at + LocalHeaderSize + h.NameLength, h.ExtraLength));
    if (!extras)
        return std::nullopt;
    h.Extras = *extras;
    // Taken from the field's presence, not from the sizes, so that building the header again gives
    // the same layout.
    h.Entry.LocalZip64 = FindExtra(h.Extras, Zip64ExtraId) != nullptr;
    // A local header has no offset field, so only the sizes are resolved.
    if (!ApplyZip64(h, false))
        return std::nullopt;
    ApplyCommonExtras(h);
    return h;
}

std::optional<TParsedHeader> ParseCentralHeader(const QByteArray &data, int at)
{
    if (at < 0 || at + CentralHeaderSize > data.size() || GetU32(data, at) != CentralHeaderSig)
        return std::nullopt;
    TParsedHeader h;
    h.VersionMadeBy = GetU16(data, at + 4);
    h.Entry.Version = GetU16(data, at + 6);
    h.Entry.Flags = GetU16(data, at + 8);
    h.Entry.Method = GetU16(data, at + 10);
    h.Entry.DosTime = GetU32(data, at + 12);
    h.Entry.Crc = GetU32(data, at + 16);
    h.RawCSize = GetU32(data, at + 20);
    h.RawUSize = GetU32(data, at + 24);
    h.NameLength = GetU16(data, at + 28);
    h.ExtraLength = GetU16(data, at + 30);
    h.CommentLength = GetU16(data, at + 32);
    h.DiskStart = GetU16(data, at + 34);
    h.InternalAttr = GetU16(data, at + 36);
    h.Entry.Attr = GetU32(data, at + 38);
    h.RawOffset = GetU32(data, at + 42);
    h.Entry.Segment = h.DiskStart;
    // The comment is counted although its text is not kept: ReadDirectory adds this total to reach
    // the next header.
    h.TotalSize = CentralHeaderSize + h.NameLength + h.ExtraLength + h.CommentLength;
    if (at + h.TotalSize > data.size())
        return std::nullopt;
    h.Entry.Name = data.mid(at + CentralHeaderSize, h.NameLength);
    auto extras = ParseExtras(data.mid(at + CentralHeaderSize + h.NameLength, h.ExtraLength));
    if (!extras)
        return std::nullopt;
    h.Extras = *extras;
    if (!ApplyZip64(h, true))
        return std::nullopt;
    ApplyCommonExtras(h);
    return h;
}

QByteArray BuildEndRecord(const TEndRecord &rec)
{
    QByteArray out;
    PutU32(out, EndRecordSig);
    PutU16(out, rec.ThisSegment);
    PutU16(out, rec.DirSegment);
    PutU16(out, rec.EntriesHere);
    PutU16(out, rec.Entries);
    PutU32(out, rec.DirSize);
    PutU32(out, rec.DirOffset);
    // An archive comment of length 0, so the record ends here after 22 bytes.
    PutU16(out, 0);
    return out;
}

QByteArray BuildZip64End(const TZip64End &rec)
{
    QByteArray out;
    PutU32(out, Zip64EndSig);
    // The record's own size field leaves out the signature and itself, 4 + 8 bytes: the 56-byte
    // record stores 44. ReadDirectory adds the 12 back to find the record's end.
    PutU64(out, Zip64EndSize - 12);
    PutU16(out, VersionZip64);
    PutU16(out, VersionZip64);
    PutU32(out, rec.ThisSegment);
    PutU32(out, rec.DirSegment);
    PutU64(out, rec.EntriesHere);
    PutU64(out, rec.Entries);
    PutU64(out, rec.DirSize);
    PutU64(out, rec.DirOffset);
    return out;
}

QByteArray BuildZip64Locator(const TZip64Locator &rec)
{
    QByteArray out;
    PutU32(out, Zip64LocatorSig);
    PutU32(out, rec.Segment);
    PutU64(out, rec.Zip64EndOffset);
    PutU32(out, rec.TotalSegments);
    return out;
}

std::optional<TEndRecord> ParseEndRecord(const QByteArray &data, int at)
{
    if (at < 0 || at + EndRecordSize > data.size() || GetU32(data, at) != EndRecordSig)
        return std::nullopt;
    TEndRecord r;
    r.ThisSegment = GetU16(data, at + 4);
    r.DirSegment = GetU16(data, at + 6);
    r.EntriesHere = GetU16(data, at + 8);
    r.Entries = GetU16(data, at + 10);
    r.DirSize = GetU32(data, at + 12);
    r.DirOffset = GetU32(data, at + 16);
    return r;
}

// Skips the size field at offset 4 and the two version fields; ReadDirectory compares the size
// itself before it calls this.
std::optional<TZip64End> ParseZip64End(const QByteArray &data, int at)
{
    if (at < 0 || at + Zip64EndSize > data.size() || GetU32(data, at) != Zip64EndSig)
        return std::nullopt;
    TZip64End r;
    r.ThisSegment = GetU32(data, at + 16);
    r.DirSegment = GetU32(data, at + 20);
    r.EntriesHere = GetU64(data, at + 24);
    r.Entries = GetU64(data, at + 32);
    r.DirSize = GetU64(data, at + 40);
    r.DirOffset = GetU64(data, at + 48);
    return r;
}

std::optional<TZip64Locator> ParseZip64Locator(const QByteArray &data, int at)
{
    if (at < 0 || at + Zip64LocatorSize > data.size() || GetU32(data, at) != Zip64LocatorSig)
        return std::nullopt;
    TZip64Locator r;
    r.Segment = GetU32(data, at + 4);
    r.Zip64EndOffset = GetU64(data, at + 8);
    r.TotalSegments = GetU32(data, at + 16);
    return r;
}

// Writes the closing records in the order a reader needs: zip64 end record, locator, plain end
// record. EndRecordsPos must be the offset at which the returned bytes will be placed, because the
// locator points there.
QByteArray BuildDirectoryEnd(const TDirectoryEnd &end)
{
    QByteArray out;
    const bool zip64 = NeedsZip64End(end.EndRecordsPos, end.Entries, end.DirSize);
    if (zip64) {
        TZip64End z;
        z.ThisSegment = end.ThisSegment;
        z.DirSegment = end.DirSegment;
        z.EntriesHere = end.EntriesHere;
        z.Entries = end.Entries;
        z.DirSize = end.DirSize;
        z.DirOffset = end.DirOffset;
        out += BuildZip64End(z);
        TZip64Locator l;
        l.Segment = end.ThisSegment;
        l.Zip64EndOffset = end.EndRecordsPos;
        // Segments are numbered from 0, so the last one's number plus 1 is their total.
        l.TotalSegments = end.ThisSegment + 1;
        out += BuildZip64Locator(l);
    }
    TEndRecord r;
    // The counts get the marker only when they do not fit. An archive that needs zip64 for its
    // size alone keeps its true count here, while the segment numbers and the directory offset are
    // marked whenever zip64 records exist.
    const bool manyEntries = end.Entries > Max16;
    r.ThisSegment = zip64 ? Max16 : uint16_t(end.ThisSegment);
    r.DirSegment = zip64 ? Max16 : uint16_t(end.DirSegment);
    r.EntriesHere = manyEntries ? Max16 : uint16_t(end.EntriesHere);
    r.Entries = manyEntries ? Max16 : uint16_t(end.Entries);
    r.DirSize = (zip64 && NeedsZip64Value(end.DirSize)) ? uint32_t(Max32) : uint32_t(end.DirSize);
    r.DirOffset = zip64 ? uint32_t(Max32) : uint32_t(end.DirOffset);
    out += BuildEndRecord(r);
    return out;
}

QByteArray BuildDataDescriptor(uint32_t crc, uint64_t compressed, uint64_t uncompressed, bool zip64)
{
    QByteArray out;
    PutU32(out, DataDescriptorSig);
    PutU32(out, crc);
    // The caller's choice must agree with the entry's local header, since nothing in the
    // descriptor tells its form: it has 24 bytes with 64-bit sizes and 16 without. The compressed
    // size comes first, unlike in the zip64 field.
    if (zip64) {
        PutU64(out, compressed);
        PutU64(out, uncompressed);
    } else {
        PutU32(out, uint32_t(compressed));
        PutU32(out, uint32_t(uncompressed));
    }
    return out;
}

std::optional<TArchiveDirectory> ReadDirectory(const QByteArray &archive)
{
    TArchiveDirectory dir;
    int endAt = -1;
    // Searches backwards, since a comment of up to 65535 bytes may follow the end record. Without
    // a comment the first try, 22 bytes before the end, already matches. Data shorter than the
    // record never enters the loop and gives no value.
    for (int at = int(archive.size()) - EndRecordSize; at >= 0 && at >= archive.size() - EndRecordSize - 0xFFFF; --at) {
        if (GetU32(archive, at) == EndRecordSig) {
            endAt = at;
            break;
        }
    }
    if (endAt < 0)
        return std::nullopt;
    // Cannot be empty: the search has checked the same bounds and signature that ParseEndRecord
    // tests.
    dir.End = *ParseEndRecord(archive, endAt);
    uint64_t entries = dir.End.Entries;
    uint64_t dirOffset = dir.End.DirOffset;
    // The 20 bytes before the end record are a zip64 locator only when the
    // end record says the zip64 records are needed (a field at its maximum)
    // or when they point at a real zip64 end record before them: in a
    // plain archive they are merely the end of the last central header (a
    // name may well begin with the locator's signature).
    const TEndRecord &e = dir.End;
    const bool needsZip64 = e.ThisSegment == Max16 || e.DirSegment == Max16 || e.EntriesHere == Max16
                            || e.Entries == Max16 || e.DirSize == Max32 || e.DirOffset == Max32;
    const int locatorAt = endAt - Zip64LocatorSize;
    // Consistent: the record it points at carries its signature and, by its
    // own size field, ends where the locator begins. (65535 entries put
    // 0xFFFF into the counts without zip64 records.)
    const std::optional<TZip64Locator> locator = ParseZip64Locator(archive, locatorAt);
    std::optional<TZip64End> zip64;
    // The offset is compared as 64-bit number before it is cut to int, and the record must fit in
    // front of the locator, so the size read below stays inside the data.
    if (locator && locatorAt >= Zip64EndSize && locator->Zip64EndOffset <= uint64_t(locatorAt - Zip64EndSize)) {
        const int at = int(locator->Zip64EndOffset);
        // A record at 1000 with 44 in its size field ends at 1000 + 12 + 44 = 1056, and the
        // locator has to start there.
        const uint64_t recordEnd = uint64_t(at) + 12 + GetU64(archive, at + 4);
        if (recordEnd == uint64_t(locatorAt))
            zip64 = ParseZip64End(archive, at);
    }
    // A locator without a matching record is an error only if the end record depends on it;
    // otherwise those bytes are taken for ordinary data and ignored.
    if (locator && !zip64 && needsZip64)
        return std::nullopt;
    if (zip64) {
        dir.Locator = locator;
        dir.Zip64 = zip64;
        // Only the count and the offset used below are replaced; dir.End keeps the values as
        // stored, markers included.
        entries = zip64->Entries;
        dirOffset = zip64->DirOffset;
    }
    // Must come before the cast to int, which a 64-bit offset might not fit.
    if (dirOffset > uint64_t(archive.size()))
        return std::nullopt;
    int at = int(dirOffset);
    // The headers follow each other without gaps, so each total leads to the next one. A count
    // larger than the headers present fails at the first place without a central signature, and
    // the whole directory is then refused rather than returned in part.
    for (uint64_t i = 0; i < entries; ++i) {
        auto h = ParseCentralHeader(archive, at);
        if (!h)
            return std::nullopt;
        at += h->TotalSize;
        dir.Entries.push_back(std::move(*h));
    }
    return dir;
}

} // namespace ZipFormat
