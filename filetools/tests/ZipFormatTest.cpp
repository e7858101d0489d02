/*
 * Checks the ZipFormat builders and parsers against byte strings written out by hand, mostly at
 * the values where a record changes its layout: zip64 limits, AES versions, encrypted and
 * non-ASCII names. EXPECT_BYTES does the comparing, and HelloEntry gives a small known entry that
 * the tests alter field by field. The archive tests append headers and data to one array, note
 * each position as they go, and put those positions into the directory records. ReadDirectory then
 * has to find the entries again, and one archive also goes to unzip, zipinfo and 7z, which must be
 * installed.
 */
#include "filetools/ZipFormat.h"
#include "filetools/tests/DeflateHelpers.h"
#include "filetools/tests/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace ZipFormat;

namespace {

// fromHex skips characters that are not hex digits without an error, so a typo in an expected
// string shows up only as a mismatch.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

std::string ToHex(const QByteArray &data)
{
    return data.toHex(' ').toUpper().toStdString();
}

// Both sides pass through ToHex, so spacing and letter case in the expected literal do not matter,
// and a long record can be split into adjacent literals at field borders. An empty literal stands
// for an empty array.
#define EXPECT_BYTES(actual, expectedHex) EXPECT_EQ(ToHex(actual), ToHex(Hex(expectedHex)))

// The fields must agree with each other: "hello" has 5 bytes and RawDeflate makes 7 of them. A
// test that stores or encrypts the data instead has to change the method, flags and sizes too.
TEntryRecord HelloEntry()
{
    TEntryRecord e;
    e.Name = "a.txt";
    e.Version = 20;
    e.Flags = FlagDeflateNormal;
    e.Method = MethodDeflated;
    // The time is in the low word and the date in the high word; little-endian, this appears in
    // the headers as 21 5C 21 5A.
    e.DosTime = 0x5A215C21;
    e.Crc = 0x3610A686; // CRC-32 of "hello"
    e.CSize = 7;
    e.USize = 5;
    e.Attr = 0x20;
    return e;
}

int RunTool(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    const tooltest::ToolOutput run = tooltest::RunToolProcess(program, args);
    if (output)
        *output = run.Out;
    return run.ExitCode;
}

} // namespace

TEST(ZipFormat, HelloRecordsByteForByte)
{
    EXPECT_EQ(Crc("hello"), 0x3610A686u);
    EXPECT_BYTES(RawDeflate("hello"), "CB 48 CD C9 C9 07 00");
    const TEntryRecord e = HelloEntry();
    // 30 fixed bytes and the 5 of the name: 35 in all.
    EXPECT_BYTES(BuildLocalHeader(e),
                 "50 4B 03 04 14 00 02 00 08 00 21 5C 21 5A 86 A6 10 36 07 00 00 00 05 00 00 00"
                 " 05 00 00 00 61 2E 74 78 74");
    // 46 fixed bytes and the name make 51. Version is written twice, as the version that made the
    // entry and the one needed to read it.
    EXPECT_BYTES(BuildCentralHeader(e),
                 "50 4B 01 02 14 00 14 00 02 00 08 00 21 5C 21 5A 86 A6 10 36 07 00 00 00 05 00 00 00"
                 " 05 00 00 00 00 00 00 00 00 00 20 00 00 00 00 00 00 00 61 2E 74 78 74");
    TDirectoryEnd end;
    // The positions follow from the sizes above: 35 bytes of local header and 7 of data put the
    // directory at 42, and its 51 bytes end at 93.
    end.DirOffset = 42;
    end.DirSize = 51;
    end.Entries = 1;
    end.EntriesHere = 1;
    end.EndRecordsPos = 93;
    EXPECT_BYTES(BuildDirectoryEnd(end), "50 4B 05 06 00 00 00 00 01 00 01 00 33 00 00 00 2A 00 00 00 00 00");
}

TEST(ZipFormat, LocalZip64FieldAboveTheThreshold)
{
    struct Case { int64_t size; bool zip64; };
    // The local field is decided at 0xFF000000, well below the 32-bit limit, while NeedsZip64Value
    // turns only at 0xFFFFFFFF. An entry between the two has the field in its local header but not
    // in its central one.
    for (Case c : {Case{0, false}, Case{19, false}, Case{0xFF000000ll, false}, Case{0xFF000001ll, true},
                   Case{0xFFFFFFFFll, true}, Case{0x100000000ll, true}}) {
        EXPECT_EQ(NeedsLocalZip64(c.size), c.zip64) << c.size;
    }
    // A file of 0xFF000001 bytes, stored, as the writer first writes its
    // header (sizes 0 in the zip64 field) ...
    TEntryRecord e;
    e.Name = "big";
    e.Version = VersionZip64;
    e.DosTime = 0x00210000;
    // This flag alone puts FF FF FF FF in both 32-bit sizes and adds the 20-byte field, even while
    // the sizes are still 0. The header's length therefore stays the same when the sizes are
    // filled in later.
    e.LocalZip64 = true;
    EXPECT_BYTES(BuildLocalHeader(e),
                 "50 4B 03 04 2D 00 00 00 00 00 00 00 21 00 00 00 00 00 FF FF FF FF FF FF FF FF"
                 " 03 00 14 00 62 69 67"
                 " 01 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // ... and the sizes where the writer patches them in.
    e.USize = 0xFF000001ll;
    e.CSize = 0xFF000001ll;
    const QByteArray local = BuildLocalHeader(e);
    // 30 fixed bytes, 3 of the name and 4 for the field's id and length give 37. The two sizes
    // follow, 8 bytes each.
    EXPECT_EQ(LocalZip64SizesOffset(3), 37);
    EXPECT_EQ(GetU64(local, LocalZip64SizesOffset(3)), 0xFF000001ull);
    EXPECT_EQ(GetU64(local, LocalZip64SizesOffset(3) + 8), 0xFF000001ull);
    // Its central header needs no zip64 field: every value fits.
    EXPECT_BYTES(BuildCentralHeader(e).mid(20, 12), "01 00 00 FF 01 00 00 FF 03 00 00 00");
}

TEST(ZipFormat, CentralZip64FieldHoldsTheValuesThatNeedIt)
{
    EXPECT_FALSE(NeedsZip64Value(0xFFFFFFFEull));
    EXPECT_TRUE(NeedsZip64Value(0xFFFFFFFFull)); // the marker value itself
    EXPECT_TRUE(NeedsZip64Value(0x100000000ull));

    struct Case { uint64_t u, c, o; const char *hex; };
    // The field does not say which values it holds. It has just those that need it, in the order
    // u, c, o: in the case that starts with 7 the length is 16 and the first value is already the
    // compressed size. A reader has to go by the markers in the 32-bit fields.
    const Case cases[] = {
        {1, 2, 3, ""},
        {0xFFFFFFFEull, 0xFFFFFFFEull, 0xFFFFFFFEull, ""},
        {0xFFFFFFFFull, 5, 6, "01 00 08 00 FF FF FF FF 00 00 00 00"},
        {7, 0x100000000ull, 0x123456789Aull,
         "01 00 10 00 00 00 00 00 01 00 00 00 9A 78 56 34 12 00 00 00"},
        {0x200000000ull, 0x1FFFFFFFFull, 9,
         "01 00 10 00 00 00 00 00 02 00 00 00 FF FF FF FF 01 00 00 00"},
        {0x100000000ull, 0x100000000ull, 0x100000000ull,
         "01 00 18 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00"},
    };
    for (const Case &c : cases) {
        EXPECT_BYTES(BuildCentralZip64Extra(c.u, c.c, c.o), c.hex);
        TEntryRecord e = HelloEntry();
        e.USize = c.u;
        e.CSize = c.c;
        e.Offset = c.o;
        const QByteArray central = BuildCentralHeader(e);
        // Offsets 20, 24 and 42 are the compressed size, the uncompressed size and the local
        // header's offset.
        EXPECT_EQ(GetU32(central, 20), NeedsZip64Value(c.c) ? 0xFFFFFFFFu : uint32_t(c.c));
        EXPECT_EQ(GetU32(central, 24), NeedsZip64Value(c.u) ? 0xFFFFFFFFu : uint32_t(c.u));
        EXPECT_EQ(GetU32(central, 42), NeedsZip64Value(c.o) ? 0xFFFFFFFFu : uint32_t(c.o));
        // A value of exactly 0xFFFFFFFF survives this round trip only because it is also written
        // to the zip64 field; in the 32-bit field it cannot be told from the marker.
        auto parsed = ParseCentralHeader(central);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->Entry.USize, c.u);
        EXPECT_EQ(parsed->Entry.CSize, c.c);
        EXPECT_EQ(parsed->Entry.Offset, c.o);
    }
}

TEST(ZipFormat, EndRecordsByEntryCountPositionAndSize)
{
    // The order here is not that of NeedsZip64End, which takes position, entries, size.
    struct Case { uint64_t entries, pos, size; bool zip64; };
    // 65535 entries still go without zip64 although that equals the 16-bit marker; a position or
    // size needs zip64 as soon as it equals the 32-bit marker.
    const Case cases[] = {
        {65535, 1000, 100, false},
        {65536, 1000, 100, true},
        {1, 0xFFFFFFFEull, 100, false},
        {1, 0xFFFFFFFFull, 100, true},
        {1, 0x100000000ull, 100, true},
        {1, 1000, 0xFFFFFFFEull, false},
        {1, 1000, 0xFFFFFFFFull, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NeedsZip64End(c.pos, c.entries, c.size), c.zip64) << c.entries << " " << c.pos;

    // 65535 entries: no zip64 records, 0xFFFF in both counts.
    TDirectoryEnd end;
    end.Entries = end.EntriesHere = 65535;
    end.DirOffset = 0x10;
    end.DirSize = 0x20;
    end.EndRecordsPos = 0x30;
    EXPECT_BYTES(BuildDirectoryEnd(end), "50 4B 05 06 00 00 00 00 FF FF FF FF 20 00 00 00 10 00 00 00 00 00");

    // 65536 entries in a split archive: zip64 end record and locator first.
    end.Entries = 65536;
    // Only 1000 entries are in this segment. The end record gives 0xFFFF for this count too,
    // although 1000 would fit; the real number is in the zip64 record.
    end.EntriesHere = 1000;
    end.ThisSegment = 2;
    end.DirSegment = 1;
    // 2C is 44, the bytes of the zip64 end record after its own length field (56 - 12). The
    // locator's last number is the count of segments: ThisSegment 2 gives 3. In the end record the
    // offset is a marker although 0x10 would fit, but the size stays 0x20.
    EXPECT_BYTES(BuildDirectoryEnd(end),
                 "50 4B 06 06 2C 00 00 00 00 00 00 00 2D 00 2D 00 02 00 00 00 01 00 00 00"
                 " E8 03 00 00 00 00 00 00 00 00 01 00 00 00 00 00 20 00 00 00 00 00 00 00"
                 " 10 00 00 00 00 00 00 00"
                 " 50 4B 06 07 02 00 00 00 30 00 00 00 00 00 00 00 03 00 00 00"
                 " 50 4B 05 06 FF FF FF FF FF FF FF FF 20 00 00 00 FF FF FF FF 00 00");

    // A directory that ends at 0xFFFFFFFF: zip64, the small size stays.
    TDirectoryEnd far;
    far.Entries = far.EntriesHere = 2;
    far.DirOffset = 0xFFFFFF00ull;
    far.DirSize = 0xFF;
    // 0xFFFFFF00 + 0xFF. The position alone calls for zip64 here: the counts, the size and the
    // offset would all fit.
    far.EndRecordsPos = 0xFFFFFFFFull;
    const QByteArray tail = BuildDirectoryEnd(far);
    ASSERT_EQ(tail.size(), Zip64EndSize + Zip64LocatorSize + EndRecordSize);
    // The three records follow each other without a gap, so each one's offset is the sum of the
    // sizes before it: 0, 56 and 76.
    auto z = ParseZip64End(tail, 0);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->DirOffset, 0xFFFFFF00ull);
    auto l = ParseZip64Locator(tail, Zip64EndSize);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Zip64EndOffset, 0xFFFFFFFFull);
    EXPECT_EQ(l->TotalSegments, 1u);
    auto r = ParseEndRecord(tail, Zip64EndSize + Zip64LocatorSize);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Entries, 2);
    EXPECT_EQ(r->DirSize, 0xFFu);
    EXPECT_EQ(r->DirOffset, 0xFFFFFFFFu);
    EXPECT_EQ(r->ThisSegment, 0xFFFF);
    // A directory of 0xFFFFFFFF bytes gives the marker in the end record.
    far.DirSize = 0xFFFFFFFFull;
    EXPECT_EQ(ParseEndRecord(BuildDirectoryEnd(far), Zip64EndSize + Zip64LocatorSize)->DirSize,
              0xFFFFFFFFu);
}

TEST(ZipFormat, AesFieldAndAe1FromTwentyBytes)
{
    // AE-2 leaves out the CRC, which would give away the content of a very small file.
    EXPECT_TRUE(IsAe2(0));
    EXPECT_TRUE(IsAe2(19));
    EXPECT_FALSE(IsAe2(20));

    // After the id and the length 7 come the version, the vendor's two letters "AE", one byte for
    // the mode and two for the actual method.
    TPKExtraEncField f;
    f.Version = 2;
    f.Mode = 3;
    f.Method = 0;
    EXPECT_BYTES(BuildAesExtra(f), "01 99 07 00 02 00 41 45 03 00 00");
    f.Version = 1;
    f.Mode = 1;
    f.Method = 8;
    EXPECT_BYTES(BuildAesExtra(f), "01 99 07 00 01 00 41 45 01 08 00");

    // An AE-2 entry stores CRC 0 in both headers whatever it is given; AE-1
    // stores its CRC.
    TEntryRecord e = HelloEntry();
    e.Version = VersionAes;
    e.Flags = FlagEncrypted;
    e.Method = MethodAes;
    // Salt for mode 1, password verifier, deflated data and authentication code: 27 bytes, 1B in
    // the header.
    e.CSize = 8 + 2 + 7 + 10;
    // The actual method is not set below: the 08 00 at the end of the expected bytes is the
    // field's default. The header's own method field says only AES (63).
    e.Aes = TPKExtraEncField{};
    e.Aes->Version = 2;
    e.Aes->Mode = 1;
    EXPECT_BYTES(BuildLocalHeader(e),
                 "50 4B 03 04 33 00 01 00 63 00 21 5C 21 5A 00 00 00 00 1B 00 00 00 05 00 00 00"
                 " 05 00 0B 00 61 2E 74 78 74 01 99 07 00 02 00 41 45 01 08 00");
    // The CRC is at 16 here and at 14 in the local header, because the central header has one more
    // version field before it.
    EXPECT_EQ(GetU32(BuildCentralHeader(e), 16), 0u);
    e.Aes->Version = 1;
    EXPECT_EQ(GetU32(BuildLocalHeader(e), 14), 0x3610A686u);
    EXPECT_EQ(GetU32(BuildCentralHeader(e), 16), 0x3610A686u);
}

TEST(ZipFormat, EncryptedNameFieldsInBothHeaders)
{
    TEntryRecord e;
    // The plain name field has just a number of eight upper-case hex digits; the encrypted name
    // travels in an extra field of its own.
    e.Name = EncNameNumber(1);
    EXPECT_EQ(e.Name, QByteArray("00000001"));
    EXPECT_EQ(EncNameNumber(255), QByteArray("000000FF"));
    e.Version = VersionAes;
    e.Flags = FlagEncrypted | FlagEncryptedName | FlagUtf8;
    e.Method = MethodAes;
    e.Aes = TPKExtraEncField{};
    e.EncName = Hex("AA BB CC");
    e.Offset = 4;
    e.Segment = 1;
    e.Attr = 0x10;
    // The flags 0x0901 combine all three bits set above. The extra length 0x12 is 18: 11 bytes for
    // the AES field and 4 + 3 for the name field.
    EXPECT_BYTES(BuildCentralHeader(e),
                 "50 4B 01 02 33 00 33 00 01 09 63 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                 " 08 00 12 00 00 00 01 00 00 00 10 00 00 00 04 00 00 00"
                 " 30 30 30 30 30 30 30 31"
                 " 01 99 07 00 02 00 41 45 01 08 00"
                 " 09 99 03 00 AA BB CC");
    auto local = ParseLocalHeader(BuildLocalHeader(e));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->Entry.EncName, Hex("AA BB CC"));
    ASSERT_TRUE(local->Entry.Aes);
    // The bytes 41 45 ("AE") read as a little-endian number.
    EXPECT_EQ(local->Entry.Aes->Vendor, 0x4541);
}

TEST(ZipFormat, EncryptedNamePlaintext)
{
    // Counting values show in the result which call made which padding byte.
    int next = 33;
    auto filler = [&] { return next++; };
    const QByteArray p = EncNamePlaintext("abc", filler);
    // Two bytes of length, the name, and padding up to 33 bytes.
    ASSERT_EQ(p.size(), 2 + 3 + 28);
    EXPECT_BYTES(p.left(5), "03 00 61 62 63");
    EXPECT_EQ(uint8_t(p[5]), 33);
    // The 28th padding byte, 33 + 27: the filler is called once per byte, in order.
    EXPECT_EQ(uint8_t(p[32]), 60);
    EXPECT_EQ(EncNameFromPlaintext(p), QByteArray("abc"));

    // 31 is the longest name that still gives 33 bytes, then without padding (2 + 31); 32 gives
    // 34. Padding must never reach the decoded name, which is why the filler's 96 differs from
    // 'x'.
    for (int n : {0, 1, 30, 31, 32, 33, 200}) {
        const QByteArray name(n, 'x');
        const QByteArray plain = EncNamePlaintext(name, [] { return 96; });
        EXPECT_EQ(plain.size(), n < 32 ? 33 : 2 + n) << n;
        EXPECT_EQ(EncNameFromPlaintext(plain), name);
    }
    // The length says 5 but one byte follows: no result, not a shortened name.
    EXPECT_FALSE(EncNameFromPlaintext(Hex("05 00 61")));
}

TEST(ZipFormat, NamesInCodePage437OrUtf8)
{
    struct Case { QString name; bool utf8; const char *hex; };
    // One character that cannot be converted turns the whole name to UTF-8: the e with acute is 82
    // in the second case but C3 A9 in the last, where a Cyrillic letter follows it.
    const Case cases[] = {
        {"plain/file.txt", false, "70 6C 61 69 6E 2F 66 69 6C 65 2E 74 78 74"},
        {QString::fromUtf8("caf\u00e9"), false, "63 61 66 82"},
        {QString::fromUtf8("\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df"), false, "8E 99 9A 84 94 81 E1"},
        {QString::fromUtf8("\u00a7\u00b6\u00ff\u00f7"), false, "15 14 98 F6"},
        {QString::fromUtf8("\u00e1"), true, "C3 A1"},                 // no equivalent
        {QString::fromUtf8("a\u00aa"), true, "61 C2 AA"},
        {QString::fromUtf8("\u20ac.txt"), true, "E2 82 AC 2E 74 78 74"}, // above 255
        {QString::fromUtf8("\u00e9\u0416"), true, "C3 A9 D0 96"},
    };
    for (const Case &c : cases) {
        bool utf8 = false;
        EXPECT_BYTES(EncodeEntryName(c.name, utf8), c.hex);
        EXPECT_EQ(utf8, c.utf8) << c.name.toStdString();
        EXPECT_EQ(IsOemConvertible(c.name), !c.utf8);
        // The first call has already set utf8 for this name, so it does not matter in which order
        // the two arguments are evaluated.
        EXPECT_EQ(DecodeEntryName(EncodeEntryName(c.name, utf8), utf8 ? FlagUtf8 : 0), c.name);
    }
    // Every listed character converts; every other one from 128 up does not.
    int convertible = 0;
    for (int ch = 128; ch < 256; ++ch) {
        if (IsOemConvertible(QString(QChar(ch))))
            ++convertible;
    }
    // The exact count also catches a character that is added to or lost from the conversion
    // without a case above.
    EXPECT_EQ(convertible, 50);
    // Stream names skip the test: what has no equivalent becomes "?".
    EXPECT_BYTES(EncodeStreamName(QString::fromUtf8("\u00e9\u00e1\u20ac")), "82 3F 3F");
}

TEST(ZipFormat, SegmentNames)
{
    // The index counts from 0 and the extension from 1. The number has at least two digits and
    // grows to three at index 99.
    EXPECT_EQ(SegmentName("/a/b/arc.zip", 0), "/a/b/arc.z01");
    EXPECT_EQ(SegmentName("/a/b/arc.zip", 8), "/a/b/arc.z09");
    EXPECT_EQ(SegmentName("/a/b/arc.zip", 9), "/a/b/arc.z10");
    EXPECT_EQ(SegmentName("/a/b/arc.zip", 99), "/a/b/arc.z100");
    // The dot belongs to the folder, so the extension is appended and nothing is replaced.
    EXPECT_EQ(SegmentName("/a.b/arc", 0), "/a.b/arc.z01");
    EXPECT_EQ(SegmentName("arc.tar.zip", 1), "arc.tar.z02");
}

TEST(ZipFormat, DataDescriptorAndSplitMarker)
{
    // The compressed size (7) comes before the uncompressed one (5).
    EXPECT_BYTES(BuildDataDescriptor(0x3610A686, 7, 5, false),
                 "50 4B 07 08 86 A6 10 36 07 00 00 00 05 00 00 00");
    // With zip64 both sizes take 8 bytes, so the record has 24 bytes and not 16. A reader must
    // know which form was written.
    EXPECT_BYTES(BuildDataDescriptor(1, 0x100000000ull, 2, true),
                 "50 4B 07 08 01 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00");
    // The data descriptor begins with the same four bytes, so the signature alone does not tell
    // the two apart.
    QByteArray marker;
    PutU32(marker, SplitMarker);
    EXPECT_BYTES(marker, "50 4B 07 08");
}

TEST(ZipFormat, ParsersRejectDamagedRecords)
{
    const QByteArray local = BuildLocalHeader(HelloEntry());
    EXPECT_TRUE(ParseLocalHeader(local));
    // The name length still says 5, but only 4 bytes of the name are left.
    EXPECT_FALSE(ParseLocalHeader(local.left(local.size() - 1)));
    QByteArray badSig = local;
    badSig[0] = 'X';
    EXPECT_FALSE(ParseLocalHeader(badSig));
    EXPECT_FALSE(ParseCentralHeader(local));
    // A zip64 marker without its field.
    TEntryRecord e = HelloEntry();
    QByteArray central = BuildCentralHeader(e);
    // Offset 24 is the uncompressed size. Since the header has no extra field, the real value is
    // nowhere to be found, and the parser must not take the marker for a size.
    SetU32(central, 24, 0xFFFFFFFFu);
    EXPECT_FALSE(ParseCentralHeader(central));
    // The field claims 8 bytes and has one.
    EXPECT_FALSE(ParseExtras(Hex("01 00 08 00 00")));
    // Longer than the 22 bytes of an end record, so it is the missing signature that counts here
    // and not the length.
    EXPECT_FALSE(ReadDirectory("not a zip file at all, really not"));
}

// An archive put together from the builders alone, read by Info-ZIP and 7-Zip.
TEST(ZipFormat, ArchiveFromTheBuildersPassesRealReaders)
{
    QTemporaryDir dir;
    struct Item { QByteArray name; QByteArray data; bool deflate; bool folder; bool zip64; };
    QByteArray big;
    for (int i = 0; i < 5000; ++i)
        big += "line " + QByteArray::number(i) + " of some text\n";
    const Item items[] = {
        {"folder/", {}, false, true, false},
        {"folder/hello.txt", "hello", true, false, false},
        {"stored.bin", QByteArray("\x00\x01\x02\x03", 4), false, false, false},
        {"empty.txt", {}, false, false, false},
        {"big.txt", big, true, false, true}, // a zip64 local field on a small file
        {EncodeStreamName(QString::fromUtf8("caf\u00e9.txt")), "coffee", true, false, false},
    };
    QByteArray archive;
    std::vector<TEntryRecord> entries;
    for (const Item &it : items) {
        TEntryRecord e;
        e.Name = it.name;
        e.DosTime = 0x5A215C21;
        // Taken before the header is appended, so that it points at the header's signature.
        e.Offset = uint64_t(archive.size());
        e.Attr = it.folder ? 0x10 : 0x20;
        e.LocalZip64 = it.zip64;
        e.Version = it.zip64 ? VersionZip64 : VersionDefault;
        QByteArray payload = it.data;
        if (it.deflate) {
            e.Method = MethodDeflated;
            e.Flags = FlagDeflateNormal;
            payload = RawDeflate(it.data);
        }
        e.Crc = it.data.isEmpty() ? 0 : Crc(it.data);
        e.USize = uint64_t(it.data.size());
        e.CSize = uint64_t(payload.size());
        // The final sizes are known before the header is built, so nothing has to be patched and
        // no data descriptor follows the data.
        archive += BuildLocalHeader(e);
        archive += payload;
        entries.push_back(e);
    }
    TDirectoryEnd end;
    end.DirOffset = uint64_t(archive.size());
    for (const TEntryRecord &e : entries)
        archive += BuildCentralHeader(e);
    // Must come after the last central header and before the end records, which do not count as
    // part of the directory.
    end.DirSize = uint64_t(archive.size()) - end.DirOffset;
    end.Entries = end.EntriesHere = entries.size();
    end.EndRecordsPos = uint64_t(archive.size());
    archive += BuildDirectoryEnd(end);

    auto read = ReadDirectory(archive);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read->Entries[i].Entry.Name, entries[i].Name);
        EXPECT_EQ(read->Entries[i].Entry.Offset, entries[i].Offset);
        auto local = ParseLocalHeader(archive, int(entries[i].Offset));
        ASSERT_TRUE(local);
        EXPECT_EQ(local->Entry.CSize, entries[i].CSize);
        // For big.txt the sizes come from the zip64 field, so the CSize check above also covers
        // reading that field in a local header.
        EXPECT_EQ(local->Entry.LocalZip64, entries[i].LocalZip64);
    }

    const QString path = dir.filePath("built.zip");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(archive);
    // Writes out what QFile still buffers; the programs below open the file by its path.
    f.close();
    QByteArray out;
    // unzip also returns a nonzero code for mere warnings, so 0 means that it found nothing to
    // complain about.
    EXPECT_EQ(RunTool("unzip", {"-t", path}, &out), 0) << out.toStdString();
    EXPECT_EQ(RunTool("zipinfo", {path}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("folder/hello.txt"));
    EXPECT_EQ(RunTool("7z", {"t", path}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Everything is Ok")) << out.toStdString();
}

namespace {

// A one-entry archive (stored) with the given name, made by the builders.
QByteArray OneEntryArchive(const QByteArray &name)
{
    TEntryRecord e = HelloEntry();
    e.Name = name;
    e.Method = MethodStored;
    e.Flags = 0;
    e.CSize = e.USize = 5;
    e.Crc = Crc("hello");
    QByteArray archive = BuildLocalHeader(e) + "hello";
    TDirectoryEnd end;
    end.DirOffset = uint64_t(archive.size());
    archive += BuildCentralHeader(e);
    end.DirSize = uint64_t(archive.size()) - end.DirOffset;
    end.Entries = end.EntriesHere = 1;
    end.EndRecordsPos = uint64_t(archive.size());
    return archive + BuildDirectoryEnd(end);
}

} // namespace

// The 20 bytes before the end record are a zip64 locator only when the end
// record asks for zip64 records or the locator points at a real one.
TEST(ZipFormat, LocatorOnlyWhereTheEndRecordsSayZip64)
{
    // Names of 20 bytes that begin with the locator's signature: the last
    // central header ends with them, right before the end record.
    const QByteArray sig = Hex("50 4B 06 07");
    // After the signature come 4 bytes for a segment, 8 for the offset and 4 for the number of
    // segments. Offset 0x23 is 35, five bytes into the local header's copy of the name, which
    // starts at 30.
    const QByteArray names[] = {
        sig + QByteArray(16, 'a'),                                        // offset far beyond the file
        sig + Hex("00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00"),     // offset 0: the local header
        sig + Hex("00 00 00 00 23 00 00 00 00 00 00 00 01 00 00 00"),     // offset 0x23: inside the name
    };
    for (const QByteArray &name : names) {
        const QByteArray archive = OneEntryArchive(name);
        const auto read = ReadDirectory(archive);
        ASSERT_TRUE(read) << ToHex(name);
        ASSERT_EQ(read->Entries.size(), 1u) << ToHex(name);
        EXPECT_EQ(read->Entries[0].Entry.Name, name);
        EXPECT_FALSE(read->Locator);
        EXPECT_FALSE(read->Zip64);

    }

    // Zip64 records that the end record asks for are taken.
    TEntryRecord e = HelloEntry();
    QByteArray archive = BuildLocalHeader(e) + RawDeflate("hello");
    const uint64_t dirOffset = uint64_t(archive.size());
    archive += BuildCentralHeader(e);
    TZip64End z;
    z.Entries = z.EntriesHere = 1;
    z.DirOffset = dirOffset;
    z.DirSize = uint64_t(archive.size()) - dirOffset;
    TZip64Locator loc;
    loc.Zip64EndOffset = uint64_t(archive.size());
    archive += BuildZip64End(z) + BuildZip64Locator(loc);
    TEndRecord end;
    // Markers in the counts and the offset ask for the zip64 records; their real values are only
    // in z. The size is given as it is.
    end.Entries = end.EntriesHere = 0xFFFF;
    end.DirSize = uint32_t(z.DirSize);
    end.DirOffset = 0xFFFFFFFFu;
    const QByteArray withEnd = archive + BuildEndRecord(end);
    const auto read = ReadDirectory(withEnd);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->Zip64);
    ASSERT_EQ(read->Entries.size(), 1u);

    // Asked for, but the locator points at no zip64 end record: unreadable.
    QByteArray broken = withEnd;
    // Destroys the signature of the zip64 end record and leaves the locator whole. The end record
    // has only markers for the counts and the offset, so there is nothing to fall back on.
    SetU32(broken, int(loc.Zip64EndOffset), 0x12345678u);
    EXPECT_FALSE(ReadDirectory(broken));
}
