/*
 * Tests the ZIP writer on two levels: the planning functions, whose records are compared with
 * tables of expected fields and bytes, and whole archives written to a private folder tree. A
 * typical archive test creates source files under the base folder, adds them, calls WriteDirectory
 * and then Verify, and only then hands the result to unzip, 7z, zip or Python as independent
 * readers. WriteDirectory must come before Verify, and most archive tests end the writer's scope
 * before an outside tool opens the file. Failure tests drive the writer through its callbacks,
 * damaged files or blocked names, and pin both the error code and the state left behind. That
 * state is the file position, the directory size and the error flag, because a failed entry must
 * not spoil the entries around it.
 */
#include "filetools/ZipWrite.h"

#include "filetools/AesLib.h"
#include "filetools/FileUtils.h"
#include "filetools/ZipFormat.h"
#include "filetools/tests/ToolProcess.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "testsupport/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

using namespace ZipFormat;

namespace {

// Both sides of a byte comparison go through this, so a failure prints readable, space-separated
// hex instead of raw binary.
std::string ToHex(const QByteArray &data)
{
    return data.toHex(' ').toUpper().toStdString();
}

// Spaces are removed before decoding, so that expected bytes can be grouped by header field: "0300
// 1400" gives the four bytes 03 00 14 00.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The modification time every fixture file gets, in local time, so that the
// DOS times in the records do not depend on the time zone.
const QDateTime FixtureTime(QDate(2024, 5, 17), QTime(12, 34, 56));

void SetTime(const QString &path)
{
    // A fatal assertion leaves only this helper. The calling test is marked as failed but goes on,
    // so later failures in the same test can be a result of this one.
    ASSERT_EQ(SetFileModTime(path, LocalDateTimeToFileTime(FixtureTime), false), 0u);
}

struct ToolResult
{
    // Starts as a failure value, so a result that was never filled in cannot pass EXPECT_TOOL_OK.
    int exitCode = -1;
    QString output;
};

// Runs the program in the C locale, which keeps its messages and listings the same on each
// machine, and narrows the result to the exit code and the text of its standard output.
ToolResult RunTool(const QString &program, const QStringList &args, const QString &workDir = QString())
{
    tooltest::ToolOptions options;
    options.CLocale = true;
    options.WorkDir = workDir;
    const tooltest::ToolOutput run = tooltest::RunToolProcess(program, args, options);
    ToolResult r;
    r.exitCode = run.ExitCode;
    r.output = QString::fromLocal8Bit(run.Out);
    return r;
}

// A macro rather than a function, so that a failure is reported at the line of the calling test.
// The tool's output is added to the message only when the exit code is not 0.
#define EXPECT_TOOL_OK(result) EXPECT_EQ((result).exitCode, 0) << (result).output.toStdString()

QByteArray ReadAll(const QString &path)
{
    return testsupport::readFile(path);
}

// Changes one bit and keeps the file's size, so only a check of the content can notice it. Reading
// the byte moves the position on by one, hence the second seek before writing. Flipping the same
// offset twice restores the file.
void FlipByte(const QString &path, qint64 at)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(at);
    char c = 0;
    ASSERT_TRUE(f.getChar(&c));
    f.seek(at);
    f.putChar(char(c ^ 0x01));
}

// The fixed seed gives the same bytes on every run. Random bytes hardly deflate, so a test can
// work out from the size alone how many segments an entry will fill.
QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(rng.bounded(256));
    return data;
}

// Gives each test its own folders: sources in base, archives in out. TMPDIR points into the same
// tree, so temporary files placed by that variable stay inside it as well. Entry names are
// relative to base, which is why a file written as "a/x" appears in the archive as "a/x".
class ZipWrite : public ::testing::Test
{
protected:
    ZipWrite()
    {
        QDir().mkpath(env.path("tmp"));
        env.setEnv("TMPDIR", env.path("tmp"));
        QDir().mkpath(env.path("base"));
        QDir().mkpath(env.path("out"));
    }

    // A file below the base folder with the fixture time.
    QString File(const QString &relative, const QByteArray &content)
    {
        const QString path = env.writeFile("base/" + relative, content);
        ::chmod(QFile::encodeName(path).constData(), 0644);
        // The time is set last, because writing the content gives the file a new modification
        // time.
        SetTime(path);
        return path;
    }
    QString Base() const { return env.path("base"); }
    QString Out(const QString &name) const { return env.path("out/" + name); }

    testsupport::TestEnvironment env;
};

// Expects AFunction to raise EZipError with ACode; gives its message.
template <class F>
QString ExpectZipError(F AFunction, uint32_t ACode)
{
    // Only EZipError is caught; another exception type passes through and fails the test in the
    // framework. A wrong code is a non-fatal failure and the message is still returned, so the
    // caller can check both.
    try {
        AFunction();
    } catch (const EZipError &e) {
        EXPECT_EQ(e.ZipError, ACode) << std::hex << e.ZipError << " " << e.message().toStdString() << " / "
                                     << e.SysErrorMsg.toStdString();
        return e.message();
    }
    // Reached when the function returned without throwing. The empty string then also fails the
    // callers' checks for a certain text.
    ADD_FAILURE() << "no EZipError, expected " << std::hex << ACode;
    return QString();
}

} // namespace

// ---- Records the writer plans, by table ----------------------------------------------------

TEST(ZipWriteRecords, FileHeadersByThresholds)
{
    // The rows sit on both sides of each limit. 0xFF000000 bytes still use 32-bit sizes and
    // version 20; one byte more switches to zip64 and version 45. With encryption, 19 bytes give
    // AES version 2 and 20 bytes give version 1. An empty file is stored even if compression was
    // asked for.
    struct Case
    {
        const char *what;
        int64_t size;
        bool compress;
        // 0 plans a plain entry, 1 to 3 an encrypted one; the same number is expected back in the
        // AES field.
        int keyMode;
        uint16_t version, flags, method;
        // The decision is made from the planned size, before any data is written, since the extra
        // field takes up room in the local header.
        bool localZip64;
        int aesVersion; // 0: no AES field
        // The method really used on the data. The header's own method field holds 99 for an
        // encrypted entry, so this is the only place that tells stored (0) from deflated (8).
        uint16_t aesMethod;
    } cases[] = {
        {"empty, compress", 0, true, 0, 20, 0x0000, 0, false, 0, 0},
        {"small, deflated", 100, true, 0, 20, 0x0002, 8, false, 0, 0},
        {"small, stored", 100, false, 0, 20, 0x0000, 0, false, 0, 0},
        {"0xFF000000 bytes", 0xFF000000ll, true, 0, 20, 0x0002, 8, false, 0, 0},
        {"0xFF000001 bytes", 0xFF000001ll, true, 0, 45, 0x0002, 8, true, 0, 0},
        {"0xFF000001 bytes, stored", 0xFF000001ll, false, 0, 45, 0x0000, 0, true, 0, 0},
        {"encrypted, empty", 0, true, 3, 51, 0x0001, 99, false, 2, 0},
        {"encrypted, 19 bytes", 19, true, 1, 51, 0x0001, 99, false, 2, 8},
        {"encrypted, 20 bytes", 20, true, 2, 51, 0x0001, 99, false, 1, 8},
        {"encrypted, 0xFF000001 bytes", 0xFF000001ll, true, 3, 51, 0x0001, 99, true, 1, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the DOS date and time. It appears in the header little-endian:
        // 0x58B1644C becomes 4C 64 B1 58 in the byte-for-byte check after the loop.
        const TEntryRecord e = PlanFileEntry("f.bin", false, c.size, c.compress, c.keyMode, 0x58B1644C);
        EXPECT_EQ(e.Version, c.version);
        EXPECT_EQ(e.Flags, c.flags);
        EXPECT_EQ(e.Method, c.method);
        EXPECT_EQ(e.LocalZip64, c.localZip64);
        ASSERT_EQ(e.Aes.has_value(), c.aesVersion != 0);
        if (e.Aes) {
            EXPECT_EQ(e.Aes->Version, c.aesVersion);
            EXPECT_EQ(e.Aes->Method, c.aesMethod);
            EXPECT_EQ(e.Aes->Mode, c.keyMode);
        }
        const QByteArray local = BuildLocalHeader(e);
        // Offsets 18 and 22 are the compressed and uncompressed size. All ones send a reader to
        // the zip64 field; otherwise they are still 0, because the planned record has no data yet.
        // In the header checked after the loop, the extra length 0x14 is 20 bytes: a 4-byte field
        // head and two 8-byte sizes, also still 0.
        EXPECT_EQ(GetU32(local, 18), c.localZip64 ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(GetU32(local, 22), c.localZip64 ? 0xFFFFFFFFu : 0u);
    }

    // One header byte for byte: a file above the threshold, deflated.
    EXPECT_EQ(ToHex(BuildLocalHeader(PlanFileEntry("big", false, 0xFF000001ll, true, 0, 0x58B1644C))),
              ToHex(Hex("504B0304 2D00 0200 0800 4C64B158 00000000 FFFFFFFF FFFFFFFF 0300 1400 626967"
                        "0100 1000 0000000000000000 0000000000000000")));
}

// Checks three kinds of planned entries. A name is stored in the single-byte code page where the
// encoder accepts it and as flagged UTF-8 where it does not. Folders and streams then show which
// of them may carry an AES field.
TEST(ZipWriteRecords, NamesFoldersAndStreams)
{
    struct NameCase
    {
        QString name;
        // The exact bytes expected in the header: é becomes the single byte 0x82, while á and the
        // Japanese name are pinned to their UTF-8 form.
        QByteArray stored;
        bool utf8;
    } names[] = {
        {QStringLiteral("plain.txt"), "plain.txt", false},
        {QStringLiteral("caf\u00e9.txt"), "caf\x82.txt", false},
        {QStringLiteral("\u00e1.txt"), "\xc3\xa1.txt", true},
        {QStringLiteral("\u65e5\u672c.txt"), "\xe6\x97\xa5\xe6\x9c\xac.txt", true},
    };
    for (const NameCase &c : names) {
        SCOPED_TRACE(c.name.toStdString());
        // Filled in by EncodeEntryName. The planner takes the value as it is, so the name's bytes
        // and the flag must come from the same call; a reader would otherwise decode the name with
        // the wrong character set.
        bool utf8 = false;
        const QByteArray stored = EncodeEntryName(c.name, utf8);
        EXPECT_EQ(ToHex(stored), ToHex(c.stored));
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_EQ(PlanFileEntry(stored, utf8, 5, true, 0, 0).Flags & FlagUtf8, c.utf8 ? FlagUtf8 : 0);
    }

    // Folders: version 51 in an encrypted archive, the AES field only with
    // encrypted names.
    const TEntryRecord plainDir = PlanDirEntry("d/", false, 0, false, 0);
    EXPECT_EQ(plainDir.Version, 20);
    EXPECT_FALSE(plainDir.Aes);
    // Key mode 2 with plain names: a folder has no data to encrypt, so only its version rises to
    // 51 and its flags stay 0.
    const TEntryRecord encDir = PlanDirEntry("d/", false, 2, false, 0);
    EXPECT_EQ(encDir.Version, 51);
    EXPECT_EQ(encDir.Flags, 0);
    EXPECT_FALSE(encDir.Aes);
    TEntryRecord encNameDir = PlanDirEntry("d/", true, 2, true, 0);
    ASSERT_TRUE(encNameDir.Aes);
    EXPECT_EQ(encNameDir.Aes->Version, 2);
    EXPECT_EQ(encNameDir.Aes->Method, 0);
    // The visible name is replaced by the entry's number, padded to eight digits, and the two
    // flags are set together. Number 7 gives "00000007", which tells nothing about the real name.
    ApplyEncryptedName(encNameDir, 7, "FRAME");
    EXPECT_EQ(encNameDir.Name, QByteArray("00000007"));
    EXPECT_EQ(encNameDir.Flags, FlagUtf8 | FlagEncryptedName);

    // Streams: never encrypted, method by content.
    EXPECT_EQ(PlanStreamEntry("s", false, true, 0).Method, 8);
    EXPECT_EQ(PlanStreamEntry("s", false, true, 0).Flags, 0x0002);
    // With the second argument true the entry is stored although compression is asked for, in line
    // with the rule for empty files.
    EXPECT_EQ(PlanStreamEntry("s", true, true, 0).Method, 0);
    EXPECT_EQ(PlanStreamEntry("s", false, false, 0).Flags, 0);
}

// The central header is written when the sizes are known, so it uses the exact limit and not the
// margin of the local header. 0xFFFFFFFE still fits its 32-bit field. 0xFFFFFFFF has to move,
// because all ones is itself the mark for "look in the zip64 field".
TEST(ZipWriteRecords, CentralHeaderMovesValuesFromAllOnesToZip64)
{
    struct Case
    {
        int64_t offset, csize, usize;
        bool zip64;
        // Each moved value takes 8 bytes and the others are left out: one value gives 8, and
        // offset and both sizes together give 24.
        int fieldSize; // data size of the central zip64 field, 0: none
    } cases[] = {
        {0, 0xFFFFFFFEll, 0xFFFFFFFEll, false, 0},
        {0, 0xFFFFFFFFll, 0xFFFFFFFEll, true, 8},
        {0xFFFFFFFFll, 10, 10, true, 8},
        {0x100000000ll, 0x100000000ll, 0x1FFFFFFFFll, true, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << " " << c.csize << " " << c.usize);
        const TPkHeader h("n", {}, 0, 0x12345678, 0x20, 45, 0, 8, 0, 0, 0, 0, c.offset, c.csize, c.usize);
        EXPECT_EQ(h.Zip64, c.zip64);
        EXPECT_FALSE(h.IsDir);
        const QByteArray central = BuildCentralHeader(h.Record(0));
        auto parsed = ParseCentralHeader(central);
        ASSERT_TRUE(parsed);
        // No field is a valid result here, since a header whose values all fit has none; the next
        // line counts it as size 0.
        const TExtraField *z = FindExtra(parsed->Extras, Zip64ExtraId);
        EXPECT_EQ(z ? int(z->Data.size()) : 0, c.fieldSize);
        // The parsed entry has to give back the full 64-bit values, whether they came from the
        // 32-bit fields or from the zip64 field.
        EXPECT_EQ(parsed->Entry.Offset, uint64_t(c.offset));
        EXPECT_EQ(parsed->Entry.CSize, uint64_t(c.csize));
        EXPECT_EQ(parsed->Entry.USize, uint64_t(c.usize));
    }
    // An AE-2 entry keeps its CRC out of the central header; a copy keeps
    // everything but the offset.
    const TPkHeader ae2("n", {}, 0, 0x12345678, 0x20, 51, 1, 99, 2, 3, 8, 0, 0, 40, 10);
    EXPECT_EQ(GetU32(BuildCentralHeader(ae2.Record(3)), 16), 0u);
    // Assign returns a new header with another offset and leaves the checksum and the AES version
    // as they were.
    const auto moved = ae2.Assign(1234);
    EXPECT_EQ(moved->Offset, 1234);
    EXPECT_EQ(moved->CRC, 0x12345678u);
    EXPECT_EQ(moved->EncVers, 2);
}

// The ratio is the compressed size in thousandths of the original. An exact half is rounded to the
// even number: 3 of 2000 is 1.5 and gives 2, 5 of 2000 is 2.5 and also gives 2, and 1 of 2000 is
// 0.5 and gives 0.
TEST(ZipWriteRecords, CompressionRatio)
{
    struct Case
    {
        int64_t csize, size;
        bool compress;
        // -1 means that there is nothing to show: the entry was stored, is empty, or did not get
        // smaller. 999 of 1000 is still a real ratio, 1000 of 1000 is not.
        int ratio;
    } cases[] = {
        {500, 1000, true, 500},  {1, 2000, true, 0},    {3, 2000, true, 2},   // 1.5 -> 2
        {5, 2000, true, 2},      {999, 1000, true, 999}, {1000, 1000, true, -1},
        {1200, 1000, true, -1},  {500, 1000, false, -1}, {0, 0, true, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompressionRatio(c.csize, c.size, c.compress), c.ratio) << c.csize << "/" << c.size;
}

// The index counts from 0 and the extension from 1, with at least two digits: index 0 is z01,
// index 10 is z11, and index 99 grows to z100.
TEST(ZipWriteRecords, SegmentNames)
{
    EXPECT_EQ(::SegmentName("/d/a.zip", 0), QString("/d/a.z01"));
    EXPECT_EQ(::SegmentName("/d/a.zip", 10), QString("/d/a.z11"));
    EXPECT_EQ(::SegmentName("/d/a.zip", 99), QString("/d/a.z100"));
    EXPECT_TRUE(IsOemConvertible(QStringLiteral("\u00e9")));
    EXPECT_FALSE(IsOemConvertible(QStringLiteral("\u00e1")));
    EXPECT_EQ(AnsiToOemStr("\xe9"), QByteArray("\x82"));
}

// ---- Whole archives ----------------------------------------------------------------------------

TEST_F(ZipWrite, SmallArchiveByteForByte)
{
    // Hand-checked fixture: a stored file, a deflated file with a code page
    // 437 name in a folder, an empty file and the folder itself.
    File("hello.txt", "hello, zip\r\n");
    File("sub/caf\u00e9.txt", "deflate deflate deflate deflate\r\n");
    File("empty.txt", "");
    ::chmod(QFile::encodeName(env.path("base/sub")).constData(), 0755);
    // The folder's time is set after its file was written, because creating a file in a folder
    // changes the folder's own modification time. The other order would put the current time into
    // the archive and break the byte comparison.
    SetTime(env.path("base/sub"));

    // The inner block ends the writer's life before the archive is read back, so that what is
    // compared is the finished file.
    const QString name = Out("basic.zip");
    {
        TZipWrite zip(name, Base(), QByteArray(), 0, 0);
        zip.AddFile(env.path("base/hello.txt"), false);
        zip.AddDir(env.path("base/sub"));
        // An output of AddFile in thousandths. The repeated text must shrink without reaching 0,
        // so both limits are exclusive.
        int ratio = 0;
        zip.AddFile(env.path("base/sub/caf\u00e9.txt"), ratio, true);
        EXPECT_GT(ratio, 0);
        EXPECT_LT(ratio, 1000);
        zip.AddFile(env.path("base/empty.txt"), true);
        zip.WriteDirectory();
        zip.Verify();
    }
    const QByteArray actual = ReadAll(name);
    const QByteArray expected = ReadAll(KARVEL_TEST_DATA_DIR "/zipwrite-basic.zip");
    // Stops early if the reference could not be read, instead of printing a difference that covers
    // the whole archive.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(ToHex(actual), ToHex(expected));
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", name}));
}

TEST_F(ZipWrite, RealReadersAcceptPlainArchives)
{
    File("a/stored.txt", "stored text\n");
    File("a/text.txt", QByteArray("some text, ").repeated(2000));
    File("a/random.bin", RandomBytes(70000, 1));
    File("a/empty.txt", "");
    File("a/caf\u00e9.txt", "code page 437\n");
    File("a/\u00e1 \u65e5.txt", "utf-8\n");
    const QString name = Out("plain.zip");
    {
        TZipWrite zip(name, Base(), QByteArray(), 0, 0);
        // AddFiles adds only the files, so the folder needs an entry of its own; it comes first
        // and is the "a/" that the listing starts with.
        zip.AddDir(env.path("base/a"));
        int count = 0;
        QStringList errors;
        zip.AddFiles(env.path("base/a"), "*", "a", count, &errors);
        EXPECT_EQ(count, 6);
        EXPECT_TRUE(errors.isEmpty());
        // The writer takes ownership of the stream, which must already be open for reading when it
        // is handed over.
        auto stream = std::make_unique<QBuffer>();
        stream->setData(QByteArray("from a stream ").repeated(100));
        stream->open(QIODevice::ReadOnly);
        zip.AddStream(std::move(stream), "stream.txt", true);
        zip.WriteDirectory();
        zip.Verify();
    }
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", name}));
    EXPECT_TOOL_OK(RunTool("7z", {"t", name}));
    const ToolResult listing = RunTool("zipinfo", {"-1", name});
    EXPECT_TOOL_OK(listing);
    // One line for each entry: the folder, the six files and the stream make eight.
    EXPECT_EQ(listing.output.count('\n'), 8);
    EXPECT_TRUE(listing.output.startsWith("a/\n"));
    // Info-ZIP and p7zip show the names of MS-DOS entries as raw bytes (also
    // a name flagged as UTF-8, for Info-ZIP); Python's reader decodes code
    // page 437 and honours the flag.
    const ToolResult names = RunTool("python3", {"-c", "import sys, zipfile; "
                                                       "print('|'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
                                                 name});
    // The order is that of the entries in the archive. The files follow the order of the folder
    // walk, by name and not by creation, with the name that begins with á last.
    EXPECT_EQ(names.output.trimmed(), QStringLiteral("a/|a/caf\u00e9.txt|a/empty.txt|a/random.bin|a/stored.txt|"
                                                     "a/text.txt|a/\u00e1 \u65e5.txt|stream.txt"));
    // Extract and compare.
    EXPECT_TOOL_OK(RunTool("7z", {"x", "-o" + env.path("x"), name, "a/random.bin", "stream.txt",
                                  QStringLiteral("a/\u00e1 \u65e5.txt")}));
    EXPECT_EQ(ReadAll(env.path("x/a/random.bin")), ReadAll(env.path("base/a/random.bin")));
    EXPECT_EQ(ReadAll(env.path("x/a/\u00e1 \u65e5.txt")), QByteArray("utf-8\n"));
    EXPECT_EQ(ReadAll(env.path("x/stream.txt")), QByteArray("from a stream ").repeated(100));
}

// Runs each key mode with plain and with encrypted names. 7-Zip judges the data; the records are
// then read back to check what it does not report: AES versions, which entries store a CRC, and
// the hidden names.
TEST_F(ZipWrite, EncryptedArchivesPassSevenZipWithEachKeyMode)
{
    File("e/empty.txt", "");
    // 19 and 20 bytes lie on the two sides of the limit between AES version 2 and version 1.
    File("e/nineteen.txt", "0123456789012345678");
    File("e/twenty.txt", "01234567890123456789");
    File("e/big.txt", QByteArray("encrypted content ").repeated(5000));
    for (int keyMode : {1, 2, 3}) {
        for (bool encNames : {false, true}) {
            SCOPED_TRACE(testing::Message() << "key mode " << keyMode << " names " << encNames);
            const QString name = Out(QString("aes%1%2.zip").arg(keyMode).arg(encNames));
            {
                TZipWrite zip(name, Base(), "pass word", keyMode, 0);
                // Set before the first entry, so that the folder's name is hidden too and its
                // record gets an AES field.
                zip.SetEncryptNames(encNames);
                zip.AddDir(env.path("base/e"));
                for (const char *f : {"empty.txt", "nineteen.txt", "twenty.txt", "big.txt"})
                    zip.AddFile(env.path(QString("base/e/") + f), true);
                zip.WriteDirectory();
                zip.Verify();
            }
            EXPECT_TOOL_OK(RunTool("7z", {"t", "-ppass word", name}));
            // The wrong password has to fail; a reader that accepted it would show that the data
            // was not encrypted at all.
            EXPECT_NE(RunTool("7z", {"t", "-pwrong", name}).exitCode, 0);

            const auto dir = ReadDirectory(ReadAll(name));
            ASSERT_TRUE(dir);
            ASSERT_EQ(dir->Entries.size(), 5u);
            const int aesVersions[] = {2, 2, 2, 1, 1};   // folder, empty, 19, 20, big
            // Version 2 entries write 0 instead of the CRC, since the checksum of a very short
            // file would give away its content. The authentication code protects those entries in
            // its place.
            const bool crcStored[] = {false, false, false, true, true};
            for (int i = 0; i < 5; ++i) {
                const TEntryRecord &e = dir->Entries[size_t(i)].Entry;
                EXPECT_EQ(e.Version, 51);
                // With plain names a folder has nothing encrypted, so it has version 51 but no AES
                // field, and the checks that follow do not apply to it.
                if (i == 0 && !encNames) {
                    EXPECT_FALSE(e.Aes);
                    continue;
                }
                ASSERT_TRUE(e.Aes);
                EXPECT_EQ(e.Aes->Version, aesVersions[i]) << i;
                EXPECT_EQ(e.Aes->Mode, keyMode);
                EXPECT_EQ(e.Crc != 0, crcStored[i]) << i;
                if (encNames) {
                    // The numbers count from 1 in the order of adding, so the folder at index 0 is
                    // number 1.
                    EXPECT_EQ(e.Name, EncNameNumber(i + 1));
                    EXPECT_TRUE(e.Flags & FlagEncryptedName);
                    // The frame holds the real name.
                    TEncryption dec("pass word", keyMode, 4096);
                    // A copy is needed because QBuffer wants a QByteArray it may change, and the
                    // entry is const.
                    QByteArray frame = e.EncName;
                    QBuffer in(&frame);
                    in.open(QIODevice::ReadOnly);
                    QByteArray plain;
                    QBuffer out(&plain);
                    out.open(QIODevice::WriteOnly);
                    ASSERT_TRUE(dec.DecryptStream(in, &out, frame.size(), false));
                    const auto real = EncNameFromPlaintext(plain);
                    ASSERT_TRUE(real);
                    EXPECT_TRUE(real->startsWith("e/"));
                    // The plaintext is longer than the name it holds: even the folder's "e/" must
                    // give at least 33 bytes.
                    EXPECT_GE(plain.size(), 33);
                }
            }
            // The empty file: method 99, actual method 0, salt + 12 bytes.
            const TEntryRecord &empty = dir->Entries[1].Entry;
            EXPECT_EQ(empty.Method, 99);
            EXPECT_EQ(empty.Aes->Method, 0);
            // The salt is 8, 12 or 16 bytes for key modes 1 to 3. The other 12 bytes are a 2-byte
            // password check and a 10-byte authentication code, so an empty file takes 20, 24 or
            // 28 bytes.
            EXPECT_EQ(empty.CSize, uint64_t(4 + 4 * keyMode + 12));
        }
    }
}

// Streams are never encrypted, also in an encrypted archive: their headers
// say stored or deflated, so their data must be plain. A stream is read
// from its position to its end.
TEST_F(ZipWrite, StreamsOfAnEncryptedArchiveStayPlain)
{
    File("se/file.txt", QByteArray("file content ").repeated(50));
    const QByteArray text = QByteArray("from a stream ").repeated(100);
    const QString name = Out("enc-streams.zip");
    {
        TZipWrite zip(name, Base(), "pw", 1, 0);
        zip.AddFile(env.path("base/se/file.txt"), true);
        auto deflated = std::make_unique<QBuffer>();
        deflated->setData("skipped|" + text);
        deflated->open(QIODevice::ReadOnly);
        // "skipped|" is 8 bytes long, so reading starts at the first byte of the text. Neither the
        // size nor the CRC may include the prefix.
        deflated->seek(8);
        zip.AddStream(std::move(deflated), "deflated.txt", true);
        auto stored = std::make_unique<QBuffer>();
        stored->setData("plain");
        stored->open(QIODevice::ReadOnly);
        zip.AddStream(std::move(stored), "stored.txt", false);
        zip.WriteDirectory();
        zip.Verify();
    }
    const QByteArray archive = ReadAll(name);
    const auto dir = ReadDirectory(archive);
    ASSERT_TRUE(dir);
    ASSERT_EQ(dir->Entries.size(), 3u);
    EXPECT_EQ(dir->Entries[0].Entry.Method, 99);
    struct Expected
    {
        uint16_t method, flags;
        QByteArray content;
    } expected[] = {{8, 0x0002, text}, {0, 0x0000, "plain"}};
    // Entry 0 is the encrypted file, so the streams are entries 1 and 2.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TEntryRecord &e = dir->Entries[size_t(i + 1)].Entry;
        EXPECT_EQ(e.Version, 20);
        EXPECT_EQ(e.Flags, expected[i].flags);
        EXPECT_EQ(e.Method, expected[i].method);
        EXPECT_FALSE(e.Aes);
        EXPECT_EQ(e.USize, uint64_t(expected[i].content.size()));
        // The CRC is computed here from the expected content with zlib, independently of the
        // writer.
        EXPECT_EQ(e.Crc, uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(expected[i].content.constData()),
                                          size_t(expected[i].content.size()))));
        // The local header is checked as well as the central one; an AES field left in it would
        // tell a reader to decrypt plain data.
        const auto local = ParseLocalHeader(archive, int(e.Offset));
        ASSERT_TRUE(local);
        EXPECT_TRUE(local->Extras.empty());
    }
    EXPECT_TOOL_OK(RunTool("7z", {"t", "-ppw", name}));
    EXPECT_TOOL_OK(RunTool("7z", {"x", "-ppw", "-o" + env.path("x"), name, "deflated.txt", "stored.txt"}));
    EXPECT_EQ(ReadAll(env.path("x/deflated.txt")), text);
    EXPECT_EQ(ReadAll(env.path("x/stored.txt")), QByteArray("plain"));
}

TEST_F(ZipWrite, SplitArchivesJoinAndTest)
{
    // The two random files alone are 220000 bytes. At 40000 bytes a segment they need more than
    // five segments, however well the text deflates.
    File("s/random.bin", RandomBytes(150000, 2));
    File("s/text.txt", QByteArray("split text ").repeated(9000));
    File("s/small.txt", "small\n");
    File("s/stored.bin", RandomBytes(70000, 3));
    const QString name = Out("split.zip");
    std::vector<std::pair<TFileAction, qint64>> steps;
    int closedSegments = 0;
    {
        TZipWrite zip(name, Base(), 40000, QByteArray(), 0, 0);
        // A negative count announces a new step, while other values report progress within one.
        // Only the announcements of the two copy steps are kept.
        zip.SetOnProgress([&](TFileAction a, qint64 n, bool) {
            if (n < 0 && (a == acZipCopy || a == acSegmentCopy))
                steps.push_back({a, n});
        });
        zip.AddDir(env.path("base/s"));
        zip.AddFile(env.path("base/s/random.bin"), true);
        zip.AddFile(env.path("base/s/text.txt"), true);
        zip.AddFile(env.path("base/s/small.txt"), true);
        zip.AddFile(env.path("base/s/stored.bin"), false);
        zip.WriteDirectory();
        zip.Verify();
        // Counts the closed segments and not the last one, which keeps the name .zip. It therefore
        // has to equal the number of z01, z02 and further files found below.
        closedSegments = zip.NumberOfSegments();
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().first, acZipCopy);
    // Every segment but the last has the archive's name with z01, z02, ...
    int segments = 0;
    while (QFileInfo::exists(::SegmentName(name, segments)))
        ++segments;
    EXPECT_GE(segments, 4);
    EXPECT_EQ(segments, closedSegments);
    for (int i = 0; i < segments; ++i)
        EXPECT_LE(QFileInfo(::SegmentName(name, i)).size(), 40000) << i;
    // A split archive starts with this 4-byte marker, so the first local header of the first
    // segment follows at offset 4.
    EXPECT_EQ(ReadAll(::SegmentName(name, 0)).left(4), Hex("504B0708"));

    const QString joined = Out("joined.zip");
    // A split size of 0 makes zip join the segments into one file, and the unzip checks then run
    // on that file.
    EXPECT_TOOL_OK(RunTool("zip", {"-q", "-s", "0", name, "--out", joined}));
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", joined}));
    QDir().mkpath(env.path("x"));
    EXPECT_TOOL_OK(RunTool("unzip", {"-q", joined, "-d", env.path("x")}));
    EXPECT_EQ(ReadAll(env.path("x/s/random.bin")), ReadAll(env.path("base/s/random.bin")));
    EXPECT_EQ(ReadAll(env.path("x/s/stored.bin")), ReadAll(env.path("base/s/stored.bin")));
}

TEST_F(ZipWrite, TinySegmentsStartEveryHeaderInANewSegment)
{
    File("t/a.txt", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n");
    File("t/b.txt", "b\n");
    const QString name = Out("tiny.zip");
    {
        // The fixed part of a local header is 30 bytes, so no header fits into a 20-byte segment.
        // Each one is expected at offset 0 of a segment, which shows that the limit gives way to a
        // header that is longer.
        TZipWrite zip(name, Base(), 20, QByteArray(), 0, 0);
        zip.AddFile(env.path("base/t/a.txt"), false);
        zip.AddFile(env.path("base/t/b.txt"), false);
        zip.WriteDirectory();
        zip.Verify();
        // Local headers at the start of their segments.
        for (const TZipDirEntry &e : zip.Directory())
            EXPECT_EQ(e.Header->Offset, 0) << e.Name.toStdString();
    }
    // 7-Zip reads the segments as they are (Info-ZIP's join cannot take an
    // entry whose data begins in the segment after its header).
    EXPECT_TOOL_OK(RunTool("7z", {"t", name}));
}

// The archive is altered on disk while the same writer is still alive, so Verify must read the
// file again and cannot rely on what it knows from writing.
TEST_F(ZipWrite, VerifyCatchesAlteredEntriesAndMissingSegments)
{
    File("v/stored.txt", QByteArray("stored data ").repeated(100));
    File("v/deflated.txt", QByteArray("deflated data ").repeated(1000));
    File("v/encrypted.txt", QByteArray("encrypted data ").repeated(1000));

    struct Case
    {
        const char *what;
        const char *file;
        bool compress;
        bool encrypted;
    } cases[] = {
        {"stored", "stored.txt", false, false},
        {"deflated", "deflated.txt", true, false},
        {"encrypted", "encrypted.txt", true, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = Out(QString("v%1.zip").arg(n++));
        TZipWrite zip(name, Base(), c.encrypted ? QByteArray("pw") : QByteArray(), 0, 0);
        // The same source under another name goes first. The altered entry is then not at the
        // start of the archive, and the error has to name the second entry and not this one.
        zip.AddFile(env.path("base/v/stored.txt"), "first.txt", false);
        zip.AddFile(env.path(QString("base/v/") + c.file), c.compress);
        zip.WriteDirectory();
        zip.Verify(); // sound before
        const TPkHeader &h = *zip.Directory()[1].Header;
        const auto local = ParseLocalHeader(ReadAll(name), int(h.Offset));
        ASSERT_TRUE(local);
        // The parsed header's total size covers its name and extra fields, so this offset lies in
        // the middle of the entry's data. A flip in the header would test something else.
        FlipByte(name, h.Offset + local->TotalSize + h.CSize / 2);
        const QString message = ExpectZipError([&] { zip.Verify(); }, 0x410C);
        EXPECT_NE(message.indexOf(c.file), -1) << message.toStdString();
    }
}

TEST_F(ZipWrite, SplitVerifyGathersAtTheSegmentEndAndReportsAMissingSegment)
{
    // The first entry's data ends exactly at the end of segment 0; the
    // second entry begins in segment 1 and continues beyond it.
    const int maxSize = 1000;
    const int nameLen = QByteArray("x/exact.bin").size();
    // 4 bytes of marker, 30 of header and 11 of name leave 955 bytes of data, which makes exactly
    // 1000. Stored without compression, the entry ends on the last byte of the segment. A longer
    // or shorter name changes nameLen and is allowed for.
    File("x/exact.bin", RandomBytes(maxSize - 4 - 30 - nameLen, 4));
    File("x/long.bin", RandomBytes(2500, 5));
    const QString name = Out("gather.zip");
    TZipWrite zip(name, Base(), maxSize, QByteArray(), 0, 0);
    zip.AddFile(env.path("base/x/exact.bin"), false);
    zip.AddFile(env.path("base/x/long.bin"), false);
    zip.WriteDirectory();
    EXPECT_EQ(QFileInfo(::SegmentName(name, 0)).size(), maxSize);
    EXPECT_EQ(zip.Directory()[1].Header->Segment, 1);
    zip.Verify();

    // Segment 1 holds the header and the first data of long.bin, so exact.bin can still be checked
    // and the failure belongs to the second entry.
    ASSERT_TRUE(QFile::remove(::SegmentName(name, 1)));
    std::vector<qint64> reports;
    zip.SetOnVerifyProgress([&](TFileAction a, qint64 n, bool) {
        EXPECT_EQ(a, acZipVerify);
        reports.push_back(n);
    });
    const QString message = ExpectZipError([&] { zip.Verify(); }, 0x4024);
    EXPECT_NE(message.indexOf("long.bin"), -1) << message.toStdString();
    // First the number of entries as a negative value, then the index of each entry as its check
    // begins. The failing entry is therefore announced before its error.
    EXPECT_EQ(reports, (std::vector<qint64>{-2, 0, 1}));
}

// An encrypted entry whose frame is spread over three segments is gathered
// and checked by its authentication code and content.
TEST_F(ZipWrite, EncryptedSplitEntriesAreGatheredForTheCheck)
{
    // 5000 random bytes with salt and authentication code need more than two segments of 2000
    // bytes, so the frame starts in segment 0, fills segment 1 and ends in segment 2.
    File("es/random.bin", RandomBytes(5000, 9));
    File("es/small.txt", "small\n");
    const QString name = Out("enc-split.zip");
    TZipWrite zip(name, Base(), 2000, "pw", 3, 0);
    zip.AddFile(env.path("base/es/random.bin"), true);
    zip.AddFile(env.path("base/es/small.txt"), true);
    zip.WriteDirectory();
    zip.Verify();
    // Has to hold before the flip below: offset 1000 is sure to lie in the frame only if this
    // segment exists and is full.
    ASSERT_EQ(QFileInfo(::SegmentName(name, 1)).size(), 2000);
    EXPECT_EQ(zip.Directory()[0].Header->Segment, 0);
    // small.txt has 6 bytes and is therefore version 2: without a stored CRC, its check rests on
    // the authentication code.
    EXPECT_EQ(zip.Directory()[1].Header->EncVers, 2);
    EXPECT_TOOL_OK(RunTool("7z", {"t", "-ppw", name}));

    // The middle segment holds nothing but the first entry's frame.
    FlipByte(::SegmentName(name, 1), 1000);
    const QString message = ExpectZipError([&] { zip.Verify(); }, 0x410C);
    EXPECT_NE(message.indexOf("random.bin"), -1) << message.toStdString();
}

// A Cancel ends the archive as cancelled: it is not forgotten at the next
// entry, and the verification stops where it came.
TEST_F(ZipWrite, ACancelIsKeptForEveryLaterEntry)
{
    File("ca/a.txt", "a\n");
    File("ca/b.txt", QByteArray("b\n").repeated(1000));
    const QString name = Out("ca.zip");
    {
        TZipWrite zip(name, Base(), QByteArray(), 0, 0);
        zip.AddFile(env.path("base/ca/a.txt"), true);
        // Each refused call must leave the archive ending here, with nothing of the new entry
        // written.
        const qint64 after = zip.FilePosition();
        zip.Cancel();
        struct Case
        {
            const char *what;
            // Each call is kept as a function, because it must run inside the loop, where its
            // error and the state after it are checked.
            std::function<void()> add;
        } cases[] = {
            {"a file", [&] { zip.AddFile(env.path("base/ca/b.txt"), true); }},
            {"the same file again", [&] { zip.AddFile(env.path("base/ca/b.txt"), false); }},
            {"a stream",
             [&] {
                 auto stream = std::make_unique<QBuffer>();
                 stream->setData("stream data");
                 stream->open(QIODevice::ReadOnly);
                 zip.AddStream(std::move(stream), "s.txt", true);
             }},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            ExpectZipError(c.add, 0x4180);
            EXPECT_EQ(zip.FilePosition(), after);
            EXPECT_EQ(zip.Directory().size(), 1u);
            // A cancel is no write error: the flag stays clear, and the directory can still be
            // written.
            EXPECT_FALSE(zip.ErrorFlag());
        }
        // What was added before the Cancel is a whole archive.
        zip.WriteDirectory();
        std::vector<qint64> reports;
        zip.SetOnVerifyProgress([&](TFileAction, qint64 n, bool) { reports.push_back(n); });
        zip.Verify();
        // -1 announces one entry, and no index follows: the earlier Cancel still holds, so Verify
        // ends before the first check and raises no error.
        EXPECT_EQ(reports, std::vector<qint64>{-1});
    }
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", name}));
}

TEST_F(ZipWrite, CancelDuringVerifyStopsWhereItCame)
{
    // Large enough that its check is still running after the first poll.
    File("cv/big.bin", QByteArray(32 << 20, 'z'));
    File("cv/a.txt", "a\n");
    File("cv/b.txt", "b\n");
    // The small files before and after big.bin show where the loop stops, since each entry is
    // reported by its index.
    TZipWrite zip(Out("cv.zip"), Base(), QByteArray(), 0, 512);
    zip.AddFile(env.path("base/cv/a.txt"), true);
    zip.AddFile(env.path("base/cv/big.bin"), true);
    zip.AddFile(env.path("base/cv/b.txt"), true);
    zip.WriteDirectory();

    // Between two checks (the report that announces an entry comes before
    // its check starts): the entry is checked, the loop ends there.
    std::vector<qint64> checked;
    // Cancels from within the report for entry 0. Verify still completes that entry and returns
    // without an error, so index 1 is never reported.
    zip.SetOnVerifyProgress([&](TFileAction, qint64 n, bool) {
        if (n >= 0) {
            checked.push_back(n);
            zip.Cancel();
        }
    });
    zip.Verify();
    EXPECT_EQ(checked, std::vector<qint64>{0});

    // While an entry is checked: that entry ends with 0x4080.
    TZipWrite again(Out("cv2.zip"), Base(), QByteArray(), 0, 512);
    again.AddFile(env.path("base/cv/big.bin"), true);
    again.AddFile(env.path("base/cv/b.txt"), true);
    again.WriteDirectory();
    int polls = 0;
    // Called while the writer is working, here in the middle of the check of big.bin. The first
    // call cancels; the stop comes from Cancel and not from the callback's own answer, which is
    // false each time.
    again.SetOnTimeout([&] {
        if (++polls == 1)
            again.Cancel();
        return false;
    });
    // The list is shared with the first half of the test and still holds its 0.
    checked.clear();
    again.SetOnVerifyProgress([&](TFileAction, qint64 n, bool) {
        if (n >= 0)
            checked.push_back(n);
    });
    // A cancel during a check is an error, unlike one between two checks, because the entry's
    // content was not read to its end. The code differs from the 0x4180 of a cancelled addition.
    const QString message = ExpectZipError([&] { again.Verify(); }, 0x4080);
    EXPECT_EQ(message, QString("Error verifying \"cv/big.bin\""));
    EXPECT_GE(polls, 1);
    EXPECT_EQ(checked, std::vector<qint64>{0});
}

TEST_F(ZipWrite, LargeSplitEntriesUseUniqueTemporaryFiles)
{
    // Above 50 MiB the produced data goes to a temporary file. A planted
    // link under the old fixed name must not be followed, and nothing is
    // left behind.
    const QString tmp = env.path("ziptmp");
    QDir().mkpath(tmp);
    const QString victim = env.writeFile("victim.txt", "keep me");
    ASSERT_TRUE(QFile::link(victim, tmp + "/zip.tmp"));
    // 0x3200000 is 52428800 bytes, exactly 50 MiB; the extra 1000 put the file above the limit.
    // One byte in each 4096 gets a varying value, so that lost or exchanged blocks change the
    // content.
    QByteArray big(0x3200000 + 1000, '\0');
    for (int i = 0; i < big.size(); i += 4096)
        big[i] = char(i / 4096);
    File("big/zeros.bin", big);
    // Releases more than 50 MiB before the writer starts.
    big.clear();
    const QString name = Out("big.zip");
    {
        TZipWrite zip(name, Base(), 20 << 20, QByteArray(), 0, 0);
        zip.SetTempDir(tmp);
        // The folder is kept with a slash at its end, so that a file name can be appended
        // directly.
        EXPECT_EQ(zip.TempDir(), tmp + "/");
        zip.AddFile(env.path("base/big/zeros.bin"), true);
        zip.WriteDirectory();
        zip.Verify();
    }
    EXPECT_EQ(ReadAll(victim), QByteArray("keep me"));
    // Only the planted link may be left. System entries are listed too, so that a link without a
    // target or a special file would also show up.
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"zip.tmp"});
    const QString joined = Out("joined.zip");
    EXPECT_TOOL_OK(RunTool("zip", {"-q", "-s", "0", name, "--out", joined}));
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", joined}));
}

TEST_F(ZipWrite, FolderEntriesAreMarkedWhenAdded)
{
    File("r/empty.txt", "");
    QDir().mkpath(env.path("base/r/sub"));
    const QString name = Out("remdir.zip");
    TZipWrite zip(name, Base(), QByteArray(), 0, 0);
    zip.AddDir(env.path("base/r/sub"));
    const qint64 afterDir = zip.FilePosition();
    // Returns the folder's path on disk and cuts the archive back to where its entry began, which
    // is 0 because it was the only one.
    EXPECT_EQ(zip.RemLastDir(), env.path("base/r/sub"));
    EXPECT_TRUE(zip.IsEmpty());
    EXPECT_EQ(zip.FilePosition(), 0);
    EXPECT_GT(afterDir, 0);

    // An empty file has both sizes 0 too, but is no folder.
    zip.AddFile(env.path("base/r/empty.txt"), true);
    // The last entry is a file now, so the call removes nothing and returns an empty string.
    EXPECT_EQ(zip.RemLastDir(), QString());
    ASSERT_EQ(zip.Directory().size(), 1u);
    EXPECT_FALSE(zip.Directory()[0].Header->IsDir);
    // The base folder itself and missing folders add nothing.
    zip.AddDir(Base());
    zip.AddDir(env.path("base/missing"));
    EXPECT_EQ(zip.Directory().size(), 1u);
    zip.AddDir(env.path("base/r/sub"));
    zip.WriteDirectory();
    zip.Verify(); // nothing to read back
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", name}));
}

// A written directory lists its folders: removing one of them would cut
// the directory and the end records off. The call is refused and the
// archive stays as it was; a folder added after the directory can go.
TEST_F(ZipWrite, RemLastDirKeepsAWrittenDirectoryWhole)
{
    File("w/a.txt", "some text\n");
    QDir().mkpath(env.path("base/w/sub"));
    QDir().mkpath(env.path("base/w/later"));
    const QString name = Out("written.zip");
    TZipWrite zip(name, Base(), QByteArray(), 0, 0);
    zip.AddFile(env.path("base/w/a.txt"), true);
    zip.AddDir(env.path("base/w/sub"));
    zip.WriteDirectory();
    // A copy of every byte, end records included; both later comparisons use it, after the refused
    // call and after the one that succeeds.
    const QByteArray written = ReadAll(name);

    const QString message = ExpectZipError([&] { zip.RemLastDir(); }, 0x4105);
    EXPECT_EQ(message, QStringLiteral("Error removing directory entry: \"%1\"").arg(env.path("base/w/sub")));
    EXPECT_EQ(ReadAll(name), written);
    EXPECT_EQ(zip.Directory().size(), 2u);
    EXPECT_NO_THROW(zip.Verify());
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", name}));
    EXPECT_TOOL_OK(RunTool("7z", {"t", name}));

    // After the directory: the folder goes, and the archive is the one the
    // directory completed.
    zip.AddDir(env.path("base/w/later"));
    EXPECT_EQ(zip.RemLastDir(), env.path("base/w/later"));
    // Cutting at the start of the later folder has to leave the first directory and its end record
    // complete, which the equal bytes prove.
    EXPECT_EQ(ReadAll(name), written);
    EXPECT_EQ(zip.Directory().size(), 2u);
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", name}));
    EXPECT_TOOL_OK(RunTool("7z", {"t", name}));
}

TEST_F(ZipWrite, AddFilesWalksTheMasksInTurn)
{
    for (const char *f : {"a.txt", "b.txt", "c.log", "d.dat", "x"})
        File(QString("m/") + f, "content\n");
    // A folder whose name matches "*.txt" must not appear in any result, since the masks select
    // files only.
    QDir().mkpath(env.path("base/m/folder.txt"));
    struct Case
    {
        // Masks are separated by semicolons and an empty one ends the walk: "*.txt;;*.log" never
        // reaches the logs, and ";*.txt" adds nothing.
        const char *filter;
        QStringList names;
    } cases[] = {
        {"*", {"s/a.txt", "s/b.txt", "s/c.log", "s/d.dat", "s/x"}},
        {"*.txt", {"s/a.txt", "s/b.txt"}},
        {"*.txt;*.log", {"s/a.txt", "s/b.txt", "s/c.log"}},
        {"*.txt;;*.log", {"s/a.txt", "s/b.txt"}},
        {"*.log;x", {"s/c.log", "s/x"}},
        {";*.txt", {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        TZipWrite zip(Out(QString("m%1.zip").arg(n++)), Base(), QByteArray(), 0, 0);
        int count = 0;
        // The archive folder is given as "s", so the names start with "s/" although the files lie
        // in "m". A null error list is allowed.
        zip.AddFiles(env.path("base/m"), c.filter, "s", count, nullptr);
        QStringList names;
        for (const TZipDirEntry &e : zip.Directory())
            names << QString::fromLatin1(e.Header->FName);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(count, c.names.size());
    }
}

// An archive in the folder it is made of is not read into itself (it would
// grow as long as it is read).
TEST_F(ZipWrite, TheArchiveIsNeverAddedToItself)
{
    File("self/a.txt", "a\n");
    File("self/b.txt", "b\n");
    const QString name = env.path("base/self/self.zip");
    {
        // The archive is created inside the folder before AddFiles walks it, so the mask "*" finds
        // the archive as well.
        TZipWrite zip(name, Base(), QByteArray(), 0, 0);
        int count = 0;
        QStringList errors;
        zip.AddFiles(env.path("base/self"), "*", "self", count, &errors);
        EXPECT_EQ(count, 2);
        // The walk records the refusal and goes on, so both text files are added and the list
        // holds exactly one message.
        EXPECT_EQ(errors, QStringList{QString("Error adding file to \"%1\"").arg(name)});
        // The link has another name and another folder, so comparing paths as text would not be
        // enough to see that it leads to the archive itself.
        ASSERT_TRUE(QFile::link(name, env.path("base/self-link.zip")));
        ExpectZipError([&] { zip.AddFile(env.path("base/self-link.zip"), false); }, 0x4102);
        EXPECT_FALSE(zip.ErrorFlag());
        zip.WriteDirectory();
        zip.Verify();
    }
    EXPECT_LT(QFileInfo(name).size(), 1000);
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", name}));
}

TEST_F(ZipWrite, FailedSegmentChangeLeavesTheClosedSegmentAlone)
{
    File("f/one.bin", RandomBytes(3000, 6));
    const QString name = Out("fail.zip");
    // A folder under the next segment's name: the segment cannot be started.
    QDir().mkpath(::SegmentName(name, 0));
    {
        // 3000 stored bytes do not fit into 1000, so a change of segment is needed in the middle
        // of the entry, and there it meets the folder that has taken the z01 name.
        TZipWrite zip(name, Base(), 1000, QByteArray(), 0, 0);
        ExpectZipError([&] { zip.AddFile(env.path("base/f/one.bin"), false); }, 0x411F);
        // The writer has no open segment any more: later calls fail cleanly.
        ExpectZipError([&] { zip.AddFile(env.path("base/f/one.bin"), false); }, 0x4105);
        ExpectZipError([&] { zip.WriteDirectory(); }, 0x4105);
    }
    // The closed segment keeps the header and the piece that fitted.
    EXPECT_EQ(QFileInfo(name).size(), 1000);
}

TEST_F(ZipWrite, FullDiskAnswerStopsBeforeANewSegment)
{
    File("d/a.txt", "a\n");
    const QString name = Out("full.zip");
    // The segment size is 2 to the power of 62 bytes, more than a disk has free, so the writer has
    // to ask before it starts a segment.
    TZipWrite zip(name, Base(), qint64(1) << 62, QByteArray(), 0, 0);
    int asked = 0;
    zip.SetOnFullDisk([&] {
        ++asked;
        return true;
    });
    // With the answer true no segment is started: the call returns 7, and the entry below is
    // refused with the code for a writer without an open segment.
    EXPECT_EQ(zip.NewSegment(), 7);
    EXPECT_EQ(asked, 1);
    ExpectZipError([&] { zip.AddFile(env.path("base/d/a.txt"), true); }, 0x4105);
}

TEST_F(ZipWrite, AFileThatGrowsWhileAddedFailsItsEntry)
{
    struct Case
    {
        const char *what;
        QByteArray content;
        QByteArray password;
        // 0 writes one file. 20000 bytes are less than the 32768 bytes of content, so the split
        // row has to change the segment within the entry.
        qint64 segmentSize;
        bool compress;
    } cases[] = {
        {"deflated", QByteArray("growing ").repeated(4096), QByteArray(), 0, true},
        {"stored", QByteArray("growing ").repeated(4096), QByteArray(), 0, false},
        {"stored, split", QByteArray("growing ").repeated(4096), QByteArray(), 20000, false},
        // An empty file is encrypted without deflating: its frame is read
        // to the end of the file.
        {"encrypted, empty", QByteArray(), "pw", 0, true},
        {"encrypted", QByteArray("growing ").repeated(4096), "pw", 0, true},
    };
    File("g/ok.txt", "fine\n");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = File(QString("g/grow%1.txt").arg(n), c.content);
        const QString name = Out(QString("grow%1.zip").arg(n++));
        {
            TZipWrite zip(name, Base(), c.segmentSize, c.password, 0, 4096);
            bool grown = false;
            // The first progress report comes while the entry is being added, after its size was
            // taken. The flag is set before the file is opened, so the 5000 bytes are appended
            // once only.
            zip.SetOnProgress([&](TFileAction, qint64, bool) {
                if (!grown) {
                    grown = true;
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::Append));
                    f.write(QByteArray("more ").repeated(1000));
                }
            });
            ExpectZipError([&] { zip.AddFile(path, c.compress); }, 0x4104);
            // Without this check the test could pass on an error raised before the file had grown.
            EXPECT_TRUE(grown);
            EXPECT_FALSE(zip.ErrorFlag());
            zip.SetOnProgress({});
            // The failed entry is cut back, so the next one can follow at once, and the directory
            // lists this one alone.
            zip.AddFile(env.path("base/g/ok.txt"), true);
            zip.WriteDirectory();
            zip.Verify();
            EXPECT_EQ(zip.Directory().size(), 1u);
        }
        if (c.password.isEmpty()) {
            EXPECT_TOOL_OK(RunTool("7z", {"t", name}));
        } else {
            EXPECT_TOOL_OK(RunTool("7z", {"t", "-p" + QString::fromLatin1(c.password), name}));
        }
    }
}

TEST_F(ZipWrite, CancelDuringASplitCopyRemovesTheEntry)
{
    File("c/first.txt", "first\n");
    File("c/big.bin", RandomBytes(5000, 7));
    const QString name = Out("cancel.zip");
    {
        TZipWrite zip(name, Base(), 2000, QByteArray(), 0, 0);
        zip.AddFile(env.path("base/c/first.txt"), false);
        const qint64 before = zip.FilePosition();
        // Cancels as soon as the copy to the archive is announced. The entry is larger than two
        // segments, so the position afterwards shows whether the archive is back at the end of
        // first.txt.
        zip.SetOnProgress([&](TFileAction a, qint64 n, bool) {
            if (a == acZipCopy && n < 0)
                zip.Cancel();
        });
        ExpectZipError([&] { zip.AddFile(env.path("base/c/big.bin"), false); }, 0x4180);
        EXPECT_EQ(zip.FilePosition(), before);
        EXPECT_EQ(zip.Directory().size(), 1u);
        // The cancel is still in force here, but it bars only new entries; the directory can be
        // completed.
        zip.SetOnProgress({});
        zip.WriteDirectory();
        zip.Verify();
    }
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", name}));
}

TEST_F(ZipWrite, CreationMissingFilesAndFullDisks)
{
    ExpectZipError([&] { TZipWrite zip(env.path("nofolder/a.zip"), Base(), QByteArray(), 0, 0); }, 0x4101);
    // Every write to /dev/full fails for lack of space. A split archive writes its marker at once,
    // so the constructor already fails. Without a split the file opens normally, and the first
    // entry below is the first to fail.
    ExpectZipError([&] { TZipWrite zip("/dev/full", Base(), 1000, QByteArray(), 0, 0); }, 0x4101);

    TZipWrite zip(Out("m.zip"), Base(), QByteArray(), 0, 0);
    const QString message = ExpectZipError([&] { zip.AddFile(env.path("base/none.txt"), true); }, 0x410E);
    // The message names the archive and not the missing source file.
    EXPECT_EQ(message, QString("Error adding file to \"%1\"").arg(Out("m.zip")));

    File("df/a.txt", "a\n");
    TZipWrite full("/dev/full", Base(), QByteArray(), 0, 0);
    ExpectZipError([&] { full.AddFile(env.path("base/df/a.txt"), true); }, 0x4107);
    // A failed write to the archive sets the flag, in contrast to a source that cannot be read or
    // a cancel.
    EXPECT_TRUE(full.ErrorFlag());
}

TEST_F(ZipWrite, AWriteThatFailsAtTheCloseFailsTheArchive)
{
    File("late/a.bin", RandomBytes(2500, 9));
    {
        // The archive's last close.
        TZipWrite zip(Out("late.zip"), Base(), QByteArray(), 0, 0);
        zip.AddFile(env.path("base/late/a.bin"), true);
        // Closes fail from here to the end of the block. It is declared after AddFile, so only
        // WriteDirectory meets the failure, and it ends before the writer is destroyed.
        platform::ScopedCloseFailure failure(platform::ERROR_DISK_FULL);
        const QString message = ExpectZipError([&] { zip.WriteDirectory(); }, 0x4105);
        EXPECT_EQ(message, QStringLiteral("Error writing end record"));
    }
    {
        // A finished segment's close.
        TZipWrite zip(Out("late-split.zip"), Base(), 1000, QByteArray(), 0, 0);
        // Set before AddFile this time, because 2500 stored bytes close the first 1000-byte
        // segment while the entry is still being written. The code is therefore that of a failed
        // entry and not of the end record.
        platform::ScopedCloseFailure failure(platform::ERROR_DISK_FULL);
        ExpectZipError([&] { zip.AddFile(env.path("base/late/a.bin"), false); }, 0x4107);
    }
    // Without the failure the archive is written, then read for the check.
    TZipWrite zip(Out("fine.zip"), Base(), QByteArray(), 0, 0);
    zip.AddFile(env.path("base/late/a.bin"), true);
    zip.WriteDirectory();
    zip.Verify();
    EXPECT_EQ(tooltest::RunToolProcess("unzip", {"-tq", Out("fine.zip")}).ExitCode, 0);
}

TEST_F(ZipWrite, DeleteAndRenameTakeEverySegment)
{
    // The data with its marker, header and directory comes to a little over 2600 bytes, so a limit
    // of 1000 gives three files: z01, z02 and the .zip with the rest.
    File("dr/a.bin", RandomBytes(2500, 8));
    const QString name = Out("three.zip");
    TZipWrite zip(name, Base(), 1000, QByteArray(), 0, 0);
    zip.AddFile(env.path("base/dr/a.bin"), false);
    zip.WriteDirectory();
    ASSERT_TRUE(QFileInfo::exists(::SegmentName(name, 1)));
    ASSERT_FALSE(QFileInfo::exists(::SegmentName(name, 2)));

    const QString renamed = Out("renamed.zip");
    // The writer follows the rename: DeleteZipFile below removes the files under the new name, and
    // its error message shows that name too.
    zip.RenameZipFile(renamed);
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_FALSE(QFileInfo::exists(::SegmentName(name, 0)));
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_TRUE(QFileInfo::exists(Out("renamed.z01")));
    EXPECT_TRUE(QFileInfo::exists(Out("renamed.z02")));

    zip.DeleteZipFile();
    EXPECT_EQ(QDir(env.path("out")).entryList(QDir::Files), QStringList());

    // Deleting what is gone fails and names the archive; missing segments
    // are no failure.
    const QString message = ExpectZipError([&] { zip.DeleteZipFile(); }, 0x4126);
    EXPECT_EQ(message, "Error deleting file: " + renamed);

    // A rename onto an existing name fails and names the file.
    TZipWrite other(Out("o.zip"), Base(), QByteArray(), 0, 0);
    env.writeFile("out/taken.zip", "x");
    const QString renameMessage = ExpectZipError([&] { other.RenameZipFile(Out("taken.zip")); }, 0x4127);
    // Only the start is compared, because the rest of the message names the file.
    EXPECT_TRUE(renameMessage.startsWith("Error renaming file: ")) << renameMessage.toStdString();
}

// After the directory the archive stays open at its end: more entries go
// after it and a second directory lists them all.
TEST_F(ZipWrite, EntriesAddedAfterTheDirectoryJoinTheArchive)
{
    File("ad/a.txt", "first\n");
    File("ad/b.bin", RandomBytes(3000, 12));
    File("ad/c.txt", QByteArray("third\n").repeated(100));
    QDir().mkpath(env.path("base/ad/sub"));
    struct Case
    {
        const char *what;
        qint64 segmentSize;
    } cases[] = {{"one file", 0}, {"split", 4000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = Out(QString("after-%1.zip").arg(c.segmentSize));
        TZipWrite zip(name, Base(), c.segmentSize, QByteArray(), 0, 0);
        zip.AddFile(env.path("base/ad/a.txt"), true);
        zip.AddFile(env.path("base/ad/b.bin"), false);
        // The check reads nothing of a folder: it ends inside the archive.
        zip.AddDir(env.path("base/ad/sub"));
        zip.WriteDirectory();
        // The position counts within the last segment, which has the archive's own name, so this
        // holds for the split row too.
        EXPECT_EQ(zip.FilePosition(), QFileInfo(name).size());
        zip.Verify();
        // Verify reads inside the archive and has to return to the end. Otherwise the next entry
        // would be written over existing data.
        EXPECT_EQ(zip.FilePosition(), QFileInfo(name).size());
        zip.AddFile(env.path("base/ad/c.txt"), true);
        zip.WriteDirectory();
        EXPECT_EQ(zip.FilePosition(), QFileInfo(name).size());
        zip.Verify();
        QString whole = name;
        // unzip is given one file, so the split archive is joined before the entries are listed
        // and tested.
        if (c.segmentSize > 0) {
            whole = Out("after-joined.zip");
            EXPECT_TOOL_OK(RunTool("zip", {"-q", "-s", "0", name, "--out", whole}));
        }
        EXPECT_TOOL_OK(RunTool("unzip", {"-t", whole}));
        const ToolResult listed = RunTool("unzip", {"-Z1", whole});
        EXPECT_EQ(listed.output, "ad/a.txt\nad/b.bin\nad/sub/\nad/c.txt\n");
        EXPECT_TOOL_OK(RunTool("7z", {"t", whole}));
    }
}

// A stored entry of a split archive is measured first and then read again:
// a source that is gone by then fails that entry alone (0x4102, cut back),
// and the archive stays sound.
TEST_F(ZipWrite, ASplitStoredEntryWhoseSourceVanishesFailsAlone)
{
    File("v/a.txt", "first\n");
    const QString gone = File("v/gone.bin", RandomBytes(6000, 13));
    const QString name = Out("vanish.zip");
    {
        TZipWrite zip(name, Base(), 4000, QByteArray(), 0, 0);
        zip.AddFile(env.path("base/v/a.txt"), false);
        const qint64 before = zip.FilePosition();
        // The announcement of the measuring step is the moment to remove the source: the size has
        // been asked for, and the second reading still lies ahead.
        zip.SetOnProgress([&](TFileAction a, qint64 n, bool) {
            if (a == acPrepare && n < 0)
                QFile::remove(gone);
        });
        // The code is 0x4102 and not the 0x410E of a file that is missing from the start, because
        // the entry had already begun.
        const QString message = ExpectZipError([&] { zip.AddFile(gone, false); }, 0x4102);
        EXPECT_EQ(message, QString("Error adding file to \"%1\"").arg(name));
        EXPECT_FALSE(zip.ErrorFlag());
        EXPECT_EQ(zip.FilePosition(), before);
        zip.SetOnProgress({});
        zip.WriteDirectory();
        zip.Verify();
        EXPECT_EQ(zip.Directory().size(), 1u);
    }
    EXPECT_TOOL_OK(RunTool("unzip", {"-t", name}));
}
