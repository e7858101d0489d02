// Tests of the file streams and file helpers, and of the failing test double
// that the other file-tool tests use.

#include "filetools/FileUtils.h"

#include "filetools/ExtFileUtils.h"
#include "filetools/XlFileUtils.h"
#include "filetools/tests/FailingStream.h"
#include "platform/ErrorCodes.h"
#include "platform/ExtAttributes.h"
#include "platform/FileSystem.h"
#include "testsupport/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <ctime>
#include <limits>
#include <optional>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

// Drives the file layer against real files, and first the failing test double on its own, because
// other tests rely on its limits and error numbers. The tests then go from streams through time
// conversion, attributes, names and time setters to copying and folder helpers. Results in Windows
// terms (error numbers, attribute bits, ticks of 100 ns) are compared in many places with what
// stat, lstat or the access-list library reports. Several tests are sequences in which a step
// starts from the state the previous one left, so their order matters.
TEST(FailingStream, WritesFailAfterTheLimitWithTheChosenCode)
{
    FailingStream s({}, 10, 112);
    EXPECT_EQ(s.write("0123456", 7), 7);
    EXPECT_EQ(DeviceErrorCode(s), 0u);
    // Seven bytes have passed, so three remain of the limit of ten. The double stores "789" and
    // then reports failure, which is why the data below holds ten bytes although this call
    // returned -1.
    EXPECT_EQ(s.write("789abc", 6), -1);
    EXPECT_EQ(DeviceErrorCode(s), 112u);
    EXPECT_EQ(s.data(), QByteArray("0123456789"));
    // The limit is already used up, so nothing more is stored and the failure count rises to two.
    EXPECT_EQ(s.write("x", 1), -1);
    EXPECT_EQ(s.failures(), 2);
}

TEST(FailingStream, ShortWritesTakeTheBytesUpToTheLimit)
{
    FailingStream s({}, 4, 112);
    s.setShortWrites(true);
    // The short count is not yet a failure. The error number appears with the next write, so a
    // caller that ignores short counts would lose "ef".
    EXPECT_EQ(s.write("abcdef", 6), 4);
    EXPECT_EQ(s.write("g", 1), -1);
    EXPECT_EQ(DeviceErrorCode(s), 112u);
}

TEST(FailingStream, ReadsDeliverUpToTheLimitThenFail)
{
    FailingStream s("abcdefghij", 6, 30, FailingStream::FailReads);
    char buf[16];
    EXPECT_EQ(s.read(buf, 4), 4);
    // Four of the six allowed bytes are gone, so two arrive and the error number stays 0. The read
    // after this one is the first to fail.
    EXPECT_EQ(s.read(buf, 4), 2);
    EXPECT_EQ(DeviceErrorCode(s), 0u);
    EXPECT_EQ(s.read(buf, 4), -1);
    EXPECT_EQ(DeviceErrorCode(s), 30u);
    // Writes are not limited in this mode.
    EXPECT_TRUE(s.seek(0));
    EXPECT_EQ(s.write("0123456789ABC", 13), 13);
}

TEST(FailingStream, SeeksLikeAFile)
{
    // A negative limit turns the failures off, leaving a plain in-memory file.
    FailingStream s({}, -1, 0);
    s.write("hello world", 11);
    ASSERT_TRUE(s.seek(6));
    // Overwrites bytes 6 to 10 in place, so the size stays 11.
    s.write("WORLD", 5);
    EXPECT_EQ(s.data(), QByteArray("hello WORLD"));
    EXPECT_EQ(s.size(), 11);
    ASSERT_TRUE(s.seek(0));
    EXPECT_EQ(s.read(5), QByteArray("hello"));
}

TEST(DeviceErrorCode, ForeignDevicesKnowNoCode)
{
    QByteArray b;
    QBuffer buf(&b);
    // A QBuffer does not report system error numbers, so the answer is 0 and not an error of its
    // own.
    EXPECT_EQ(DeviceErrorCode(buf), 0u);
}

// ---- Helpers of the tests -------------------------------------------------------

namespace {

using namespace platform;

// Creates the file or replaces its content, and returns the path so that a call can initialise a
// constant. The open is checked with EXPECT because the ASSERT macros return without a value and
// cannot be used in a function that returns one.
QString writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    return path;
}

QByteArray readAll(const QString &path)
{
    return testsupport::readFile(path);
}

// Follows links, so for a link the target is described. Use lstat where the link itself matters.
struct stat statOf(const QString &path)
{
    // Zeroed first because the result of the call below is not checked.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Takes the time from stat and not from the library's own getter, so a setter is checked
// independently. The nanoseconds are included, which makes differences below a second visible.
TFileTime mtimeOf(const QString &path)
{
    const struct stat st = statOf(path);
    return UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

TFileTime atimeOf(const QString &path)
{
    const struct stat st = statOf(path);
    return UnixToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
}

// Gives the decimal text exactly as stored. The error is dropped, and a file without the attribute
// is expected to give an empty array.
QByteArray storedAttributes(const QString &path)
{
    QByteArray v;
    readExtAttribute(path, kWinAttributesName, v);
    return v;
}

// The attributes as callers see them, in contrast to storedAttributes, which shows what is kept on
// disk. A default file made read-only gives 0x21 here while its stored text stays empty.
uint32_t attributesOf(const QString &path)
{
    uint32_t a = 0;
    EXPECT_EQ(getWinFileAttributes(path, true, a), 0u);
    return a;
}

// One second in ticks of 100 ns.
constexpr TFileTime kSecond = 10000000;
// The Unix epoch counted from 1601-01-01: 11644473600 seconds times 10000000 ticks.
constexpr TFileTime kEpoch = 116444736000000000LL;

// Sets the process's time zone for the lifetime of the object.
class TimeZoneGuard
{
public:
    // Saves the old value before replacing it, then calls tzset so that the C library takes up the
    // new one. The setting covers the whole process, so guards may be nested but must not overlap
    // in any other way.
    explicit TimeZoneGuard(const char *tz)
    {
        if (qEnvironmentVariableIsSet("TZ"))
            m_old = qgetenv("TZ");
        qputenv("TZ", tz);
        ::tzset();
    }
    // Puts the variable back and calls tzset again; without that call the C library could go on
    // using the test's zone.
    ~TimeZoneGuard()
    {
        if (m_old)
            qputenv("TZ", *m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all. That differs from a TZ set to an empty text, so the
    // destructor removes the variable in one case and restores it in the other.
    std::optional<QByteArray> m_old;
};

} // namespace

// ---- The file stream -------------------------------------------------------------------

TEST(TExtFileStream, OpeningAMissingFileRaisesWithTheFullPathAndCode2)
{
    testsupport::TestEnvironment env;
    // The folder goes with the environment: the next tests (and the
    // checkers they start) must not run in a removed folder.
    const QString previous = QDir::currentPath();
    // Declared after the environment and therefore destroyed before it, so the process has left
    // the folder by the time the environment goes. This also holds when FAIL returns early.
    struct Restore
    {
        QString Path;
        ~Restore() { QDir::setCurrent(Path); }
    } restore{previous};
    QDir::setCurrent(env.root());
    try {
        // A relative name, so the full path in the message has to come from the stream.
        TExtFileStream s(QStringLiteral("missing.txt"), fmOpenRead);
        FAIL() << "no exception";
    } catch (const EExtFileStreamError &e) {
        EXPECT_EQ(e.ErrorCode(), 2u);
        // The canonical path is expected because the temporary folder may itself be reached
        // through a link, while the current directory is reported resolved.
        EXPECT_EQ(e.message(), QStringLiteral("Cannot open file \"%1/missing.txt\". %2")
                                   .arg(QDir(env.root()).canonicalPath(), SystemErrorMessage(2)));
    }
}

TEST(TExtFileStream, CreateAndOpenErrorsCarryTheSystemCode)
{
    testsupport::TestEnvironment env;
    // A missing folder along the path gives 2 here, the same as a missing file, and a folder
    // opened as a file gives 5 whether it is opened or created. Only the start of the message is
    // compared, which tells creating from opening.
    struct Case {
        QString name;
        uint32_t mode;
        uint32_t code;
        const char *start;
    } cases[] = {
        {env.path("no/such/folder/x.txt"), fmCreate, 2, "Cannot create file"},
        {env.root(), fmOpenRead, 5, "Cannot open file"},
        {env.root(), fmCreate, 5, "Cannot create file"},
        {env.path("missing"), fmOpenReadWrite, 2, "Cannot open file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        try {
            TExtFileStream s(c.name, c.mode);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const EExtFileStreamError &e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.start))) << e.what();
        }
    }
}

TEST(TExtFileStream, ReadsWritesAndSeeksLikeAFile)
{
    testsupport::TestEnvironment env;
    const QString name = env.path("f.bin");
    {
        // The inner block destroys the stream before the content is read back by name.
        TExtFileStream s(name, fmCreate);
        qint64 n = 0;
        EXPECT_EQ(s.Write("hello world", 11, n), 0u);
        EXPECT_EQ(n, 11);
        EXPECT_EQ(s.size(), 11);
        // Five bytes from position 6 replace the tail and end at 11, so the position moves while
        // the size stays the same.
        ASSERT_TRUE(s.seek(6));
        EXPECT_EQ(s.write("WORLD"), 5);
        EXPECT_EQ(s.pos(), 11);
        EXPECT_EQ(s.FlushBuffers(), 0u);
    }
    EXPECT_EQ(readAll(name), QByteArray("hello WORLD"));
    TExtFileStream r(name, fmOpenRead | fmShareDenyNone);
    char buf[32];
    qint64 n = 0;
    EXPECT_EQ(r.Read(buf, 5, n), 0u);
    EXPECT_EQ(QByteArray(buf, int(n)), QByteArray("hello"));
    // Asks for 32 bytes with 6 left. The short count is a success, and so is the read after it,
    // which gives 0 bytes at the end of the file. Callers detect the end by the count and not by
    // the result.
    EXPECT_EQ(r.Read(buf, 32, n), 0u);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(r.Read(buf, 32, n), 0u);
    EXPECT_EQ(n, 0);
    // A file opened for reading cannot be written.
    EXPECT_NE(r.Write("x", 1, n), 0u);
    QString behind;
    EXPECT_TRUE(GetFileNameFromHandle(r.Handle(), behind));
    // The system names an open file by its resolved path, hence the canonical form.
    EXPECT_EQ(behind, QFileInfo(name).canonicalFilePath());
}

TEST(TExtFileStream, AFullDiskGives112)
{
    // On Linux this device refuses writes as if the disk were full, so the error can be tested
    // without filling one.
    TExtFileStream s(QStringLiteral("/dev/full"), fmOpenWrite);
    qint64 n = 0;
    EXPECT_EQ(s.Write("abc", 3, n), 112u);
    EXPECT_EQ(n, -1);
    // The same failure through the ordinary QIODevice call, which can only return -1. The number
    // must then be available from the device.
    EXPECT_EQ(s.write("abc", 3), -1);
    EXPECT_EQ(DeviceErrorCode(s), 112u);
}

TEST(EExtFileStreamError, FormatsTheResourceText)
{
    // The text is a format with %s and %d filled from the list, whereas the copy error below is
    // given a finished text.
    const EExtFileStreamError e(QStringLiteral("Error %s: %d"), {QStringLiteral("x"), 5}, 5);
    EXPECT_EQ(e.message(), QStringLiteral("Error x: 5"));
    EXPECT_EQ(e.ErrorCode(), 5u);
    const ECopyError c(QStringLiteral("plain"), 112);
    EXPECT_EQ(c.message(), QStringLiteral("plain"));
    EXPECT_EQ(c.ErrorCode(), 112u);
}

// ---- Time conversion -----------------------------------------------------------------------

TEST(FileTimeConversion, UnixTimes)
{
    // Unix times are signed: tick 0 lies before 1970 and has to give a negative count. Fractions
    // go to the nearest second, with halves going up.
    struct Case {
        TFileTime ft;
        int64_t unix;
    } cases[] = {
        {kEpoch, 0},
        {kEpoch + kSecond, 1},
        {kEpoch + kSecond / 2 - 10000, 0},  // 0.499 s rounds down
        {kEpoch + kSecond / 2, 1},          // 0.5 s rounds up
        {kEpoch + 1700000000LL * kSecond, 1700000000},
        {0, -11644473600LL},                // 1601-01-01
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileTimeToUnixTime(c.ft), c.unix) << c.ft;
}

TEST(FileTimeConversion, DateTimesWithoutConversion)
{
    QDateTime dt;
    EXPECT_TRUE(FileTimeToDateTime(kEpoch, dt));
    EXPECT_EQ(dt, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_TRUE(FileTimeToDateTime(0, dt));
    EXPECT_EQ(dt.date(), QDate(1601, 1, 1));
    // Date and time fields are taken as they are, whatever the time spec.
    EXPECT_EQ(DateTimeToFileTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), Qt::LocalTime)), kEpoch + kSecond);
    // An invalid date gives 0, which is also the value of 1601-01-01, so the result alone does not
    // tell the two apart.
    EXPECT_EQ(DateTimeToFileTime(QDateTime()), 0);
    EXPECT_EQ(DateTimeToUnixTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)), 946684800);
    // No valid date: now and false.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // The middle value is the first tick of the year 10000. One tick less is the last that
    // converts, as the check after the loop shows.
    for (TFileTime bad : {TFileTime(-1), TFileTime(2650467744000000000LL), std::numeric_limits<TFileTime>::max()}) {
        EXPECT_FALSE(FileTimeToDateTime(bad, dt)) << bad;
        EXPECT_GE(dt, before);
    }
    EXPECT_TRUE(FileTimeToDateTime(2650467744000000000LL - 1, dt));
    EXPECT_EQ(dt.date(), QDate(9999, 12, 31));
}

TEST(FileTimeConversion, LocalTimes)
{
    // POSIX zone texts count hours west of UTC as positive, so the minus sign means east.
    TimeZoneGuard tz("XYZ-2"); // two hours east of UTC, no daylight saving
    const TFileTime ft = DateTimeToFileTime(QDateTime(QDate(2024, 5, 17), QTime(10, 30, 4), Qt::UTC));
    QDateTime local;
    EXPECT_TRUE(FileTimeToLocalDateTime(ft, local));
    EXPECT_EQ(local.time(), QTime(12, 30, 4));
    EXPECT_EQ(LocalDateTimeToFileTime(QDateTime(QDate(2024, 5, 17), QTime(12, 30, 4))), ft);
    // DOS times: local and UTC.
    const int dosLocal = (44 << 9 | 5 << 5 | 17) << 16 | (12 << 11 | 30 << 5 | 2);
    // The high half holds the date as years since 1980, month and day; the low half holds hour,
    // minute and seconds divided by two. So 44 is 2024 and the final 2 stands for 4 seconds. The
    // two values differ only in the hour, 10 against 12.
    const int dosUtc = (44 << 9 | 5 << 5 | 17) << 16 | (10 << 11 | 30 << 5 | 2);
    EXPECT_EQ(FileTimeToDosTime(ft), dosLocal);
    EXPECT_EQ(FileTimeToDosTimeUtc(ft), dosUtc);

    TFileTimestamps ts;
    // The first time is the creation time, and the second serves for both the last write and the
    // last access. Both are taken as local, so 02:00 is kept as 00:00 UTC.
    ts.SetTimeStamps(QDateTime(QDate(2020, 1, 1), QTime(2, 0)), QDateTime(QDate(2024, 5, 17), QTime(12, 30, 4)));
    EXPECT_TRUE(ts.Valid);
    EXPECT_EQ(ts.CreationTime, DateTimeToFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)));
    EXPECT_EQ(ts.LastWriteTime, ft);
    EXPECT_EQ(ts.LastAccessTime, ft);
    ts.Reset();
    EXPECT_FALSE(ts.Valid);
    EXPECT_EQ(ts.CreationTime + ts.LastAccessTime + ts.LastWriteTime, 0);
}

TEST(FileTimeConversion, DosTimeLimits)
{
    auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return DateTimeToFileTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
    };
    // The year has seven bits, so 1980 to 2107 can be expressed. The lowest date is 0x0021, which
    // is month 1 shifted by 5 plus day 1. The highest has its top bit set and needs the cast to be
    // a negative int. Outside the range the UTC function gives 0.
    struct Case {
        TFileTime ft;
        int dosUtc;
    } cases[] = {
        {utc(1980, 1, 1, 0, 0, 0), 0x00210000},
        {utc(1980, 1, 1, 0, 0, 1), 0x00210000}, // two-second steps
        {utc(2107, 12, 31, 23, 59, 58), int(0xFF9FBF7Du)},
        {utc(1979, 12, 31, 23, 59, 59), 0},
        {utc(2108, 1, 1, 0, 0, 0), 0},
        {-5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileTimeToDosTimeUtc(c.ft), c.dosUtc) << c.ft;
    TimeZoneGuard tz("UTC0");
    // The local function reports a time out of range as -1 where the UTC one gives 0, so a caller
    // must test for the value that belongs to the function it uses.
    EXPECT_EQ(FileTimeToDosTime(utc(1979, 6, 1, 0, 0, 0)), -1);
    EXPECT_EQ(FileTimeToDosTime(-5), -1);
    EXPECT_EQ(FileTimeToDosTime(utc(1980, 1, 1, 0, 0, 0)), 0x00210000);
}

// ---- Attributes and names ------------------------------------------------------------------

TEST(GetFileAttrData, FilesFoldersAndLinks)
{
    testsupport::TestEnvironment env;
    const QString file = writeFile(env.path("data.txt"), QByteArray(5000, 'x'));
    const TFileTime when = kEpoch + 1600000000LL * kSecond;
    ASSERT_EQ(SetFileModTime(file, when, false), 0u);
    const QString link = env.path("link");
    // A relative target is resolved from the folder that holds the link, so the test does not
    // depend on the current directory.
    ASSERT_EQ(::symlink("data.txt", QFile::encodeName(link).constData()), 0);
    const QString dangling = env.path("dangling");
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dangling).constData()), 0);

    TWin32FileAttributeData d;
    ASSERT_EQ(GetFileAttrData(file, d, false), 0u);
    // A file for which nothing has been stored counts as having the archive attribute.
    EXPECT_EQ(d.dwFileAttributes, uint32_t(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(d.nFileSizeLow, 5000u);
    EXPECT_EQ(d.nFileSizeHigh, 0u);
    EXPECT_EQ(d.ftLastWriteTime, when);
    EXPECT_EQ(GetFileWriteTime(file), when);

    ASSERT_EQ(GetFileAttrData(link, d, true), 0u);
    EXPECT_EQ(d.dwFileAttributes, uint32_t(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(d.nFileSizeLow, 5000u);
    EXPECT_EQ(GetFileWriteTime(link), when);

    ASSERT_EQ(GetFileAttrData(link, d, false), 0u);
    // Not followed, the link is described itself: the reparse bit is added and the size is 0, not
    // the target's 5000.
    EXPECT_EQ(d.dwFileAttributes, uint32_t(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(d.nFileSizeLow, 0u);

    // A link whose target is missing is read itself.
    ASSERT_EQ(GetFileAttrData(dangling, d, true), 0u);
    EXPECT_TRUE(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);

    ASSERT_EQ(GetFileAttrData(env.root(), d, true), 0u);
    EXPECT_EQ(d.dwFileAttributes, uint32_t(FILE_ATTRIBUTE_DIRECTORY));

    EXPECT_EQ(GetFileAttrData(env.path("missing"), d, true), 2u);
    // Here a plain file stands where a folder is needed, which gives 3, path not found. A missing
    // last part, as in the line before, gives 2.
    EXPECT_EQ(GetFileAttrData(env.path("data.txt/x"), d, true), 3u);
    EXPECT_EQ(GetFileWriteTime(env.path("missing")), ZeroFileTime);

    QString target;
    EXPECT_TRUE(GetLinkTarget(link, target));
    // The link stores only "data.txt"; the answer is the full resolved path.
    EXPECT_EQ(target, QFileInfo(file).canonicalFilePath());
    // False covers both a file that is no link and a link whose target does not exist.
    EXPECT_FALSE(GetLinkTarget(file, target));
    EXPECT_FALSE(GetLinkTarget(dangling, target));
}

TEST(SetClearFileAttr, KeepsTheWindowsBitsInTheExtendedAttribute)
{
    testsupport::TestEnvironment env;
    const QString file = writeFile(env.path("a.txt"), "a");
    // The steps build on each other. The default 0x20 plus hidden is 0x22, stored as decimal 34;
    // with system it is 0x26, stored as 38; without archive 6 remains. Clearing the rest stores
    // "0" and reads as 0x80, because storing nothing would mean the default again. Read-only does
    // not enter the stored text, since it follows from the mode bits.
    struct Step {
        uint32_t attr;
        bool clear;
        uint32_t expected;
        QByteArray stored; // empty: no attribute
    } steps[] = {
        {FILE_ATTRIBUTE_HIDDEN, false, 0x22, "34"},
        {FILE_ATTRIBUTE_SYSTEM, false, 0x26, "38"},
        {FILE_ATTRIBUTE_ARCHIVE, true, 0x06, "6"},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true, 0x80, "0"},
        {FILE_ATTRIBUTE_ARCHIVE, false, 0x20, ""}, // back to the default
        {FILE_ATTRIBUTE_READONLY, false, 0x21, ""},
        {FILE_ATTRIBUTE_READONLY, true, 0x20, ""},
        {FILE_ATTRIBUTE_READONLY, true, 0x20, ""}, // nothing changes
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.expected);
        EXPECT_EQ(SetClearFileAttr(file, s.attr, s.clear, true), 0u);
        EXPECT_EQ(attributesOf(file), s.expected);
        EXPECT_EQ(storedAttributes(file), s.stored);
    }
    // Read-only is the absence of every write bit.
    ::chmod(QFile::encodeName(file).constData(), 0664);
    EXPECT_EQ(SetClearFileAttr(file, FILE_ATTRIBUTE_READONLY, false, true), 0u);
    EXPECT_EQ(statOf(file).st_mode & 0777, 0444u);
    EXPECT_EQ(SetClearFileAttr(file, FILE_ATTRIBUTE_READONLY, true, true), 0u);
    // Clearing read-only gives write permission to the owner alone. The group had it in 0664 but
    // does not get it back, so setting and clearing does not restore the old mode.
    EXPECT_EQ(statOf(file).st_mode & 0777, 0644u);

    EXPECT_EQ(SetClearFileAttr(env.path("missing"), FILE_ATTRIBUTE_HIDDEN, false, true), 2u);
}

// A file above 4 GiB (sparse, so it costs no disk) has its whole size in
// every record that describes it, the high half included.
TEST(FindDataSize, AFileAboveFourGibibytesHasItsWholeSize)
{
    testsupport::TestEnvironment env;
    const QString name = writeFile(env.path("big.bin"), "");
    // Different halves, 5 above and 3 below, so a dropped or swapped half would change the result.
    const qint64 size = (qint64(5) << 32) + 3;
    {
        QFile f(name);
        ASSERT_TRUE(f.resize(size));
    }
    TWin32FindData find;
    ASSERT_TRUE(XlFindFile(name, find));
    EXPECT_EQ(find.nFileSizeHigh, 5u);
    EXPECT_EQ(FindDataSize(find), size);
    TFileData data;
    ASSERT_TRUE(FindFileData(name, data));
    EXPECT_EQ(data.FileSize, size);
    TWin32FileAttributeData attr;
    ASSERT_EQ(GetFileAttrData(name, attr, true), 0u);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_EQ((qint64(attr.nFileSizeHigh) << 32) | attr.nFileSizeLow, size);
}

// The name behind an open handle, as a drive path, leads to the same file:
// after the file was renamed, when it was opened through a link, and with
// characters beyond ASCII. A handle that is no file has no drive path.
TEST(DevicePathToDrivePath, TheNameBehindAHandleLeadsToTheSameFile)
{
    testsupport::TestEnvironment env;
    const QString file = writeFile(env.path("Pr\u00fcfung \u00e9t\u00e9.txt"), "data");
    const QString link = env.path("link.txt");
    ASSERT_TRUE(QFile::link(file, link));
    TExtFileStream direct(file, fmOpenRead | fmShareDenyNone);
    TExtFileStream linked(link, fmOpenRead | fmShareDenyNone);
    const QString renamed = env.path("renamed \u00fc.txt");
    // Renamed while both streams are open, so the paths they were opened with no longer lead to
    // the file and the name has to come from the handle.
    ASSERT_TRUE(QFile::rename(file, renamed));
    for (const TExtFileStream *s : {&direct, &linked}) {
        QString behind;
        ASSERT_TRUE(GetFileNameFromHandle(s->Handle(), behind));
        const QString drivePath = DevicePathToDrivePath(behind);
        EXPECT_EQ(drivePath, QFileInfo(renamed).canonicalFilePath());
        // Compares the file itself as well as the text of its path, by the identity of the name
        // and that of the handle.
        EXPECT_EQ(platform::fileIdentity(drivePath), platform::fileIdentity(s->Handle()));
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QString pipeName;
    // A pipe does have a name behind its handle, so this step succeeds. It is the conversion below
    // that must give an empty path.
    EXPECT_TRUE(GetFileNameFromHandle(fds[0], pipeName));
    EXPECT_EQ(DevicePathToDrivePath(pipeName), QString()) << pipeName.toStdString();
    ::close(fds[0]);
    ::close(fds[1]);
}

// ---- Time setters ------------------------------------------------------------------------------

TEST(SetFileModTime, SetsOnlyTheWriteTimeAndChecksTheFuture)
{
    testsupport::TestEnvironment env;
    const QString file = writeFile(env.path("t.txt"), "t");
    // The extra 1234567 ticks are 0.1234567 seconds, so a setter that kept whole seconds only
    // would be noticed.
    const TFileTime past = kEpoch + 1500000000LL * kSecond + 1234567;
    const TFileTime access = kEpoch + 1400000000LL * kSecond;
    TFileTimestamps ts;
    ts.Valid = true;
    ts.LastAccessTime = access;
    ts.LastWriteTime = access;
    // Gives both times a known start, so that the access time can be shown to stay put when the
    // write time is set.
    ASSERT_EQ(SetFileTimestamps(file, ts, false, true, true), 0u);

    EXPECT_EQ(SetFileModTime(file, past, true), 0u);
    EXPECT_EQ(mtimeOf(file), past);
    EXPECT_EQ(atimeOf(file), access);

    const TFileTime now = CurrentFileTime();
    // 864000000000 ticks are one day, and with the check on, a time further ahead than that is
    // replaced by the current time. Two days ahead becomes now, or is kept with the check off. One
    // day less a minute is kept, the minute being room for the time the test takes. A negative
    // time also becomes now.
    struct Case {
        TFileTime time;
        bool check;
        bool becomesNow;
    } cases[] = {
        {now + 2 * 864000000000LL, true, true},
        {now + 2 * 864000000000LL, false, false},
        {now + 864000000000LL - 60 * kSecond, true, false}, // less than a day ahead
        {-1, true, true},
        {past, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(SetFileModTime(file, c.time, c.check), 0u);
        if (c.becomesNow) {
            // The second of slack on both sides allows for small differences between the clock
            // readings.
            EXPECT_GE(mtimeOf(file), now - kSecond);
            EXPECT_LE(mtimeOf(file), CurrentFileTime() + kSecond);
        } else {
            EXPECT_EQ(mtimeOf(file), c.time);
        }
    }
    EXPECT_EQ(SetFileModTime(env.path("missing"), past, true), 2u);
}

TEST(SetFileTimestamps, InvalidRecordsMeanNowAndAllTimesSetsTheAccessTime)
{
    testsupport::TestEnvironment env;
    const QString file = writeFile(env.path("t.txt"), "t");
    const TFileTime old = kEpoch + 1400000000LL * kSecond;
    TFileTimestamps ts;
    ts.Valid = true;
    ts.LastAccessTime = ts.LastWriteTime = old;
    ASSERT_EQ(SetFileTimestamps(file, ts, true, true, false), 0u);
    EXPECT_EQ(atimeOf(file), old);
    EXPECT_EQ(mtimeOf(file), old);

    // Not valid, without AllTimes: the write time becomes now, the access
    // time stays.
    TFileTimestamps invalid;
    const TFileTime now = CurrentFileTime();
    ASSERT_EQ(SetFileTimestamps(file, invalid, false, false, false), 0u);
    EXPECT_GE(mtimeOf(file), now - kSecond);
    EXPECT_EQ(atimeOf(file), old);
    // With AllTimes both.
    ASSERT_EQ(SetFileTimestamps(file, invalid, false, true, false), 0u);
    EXPECT_GE(atimeOf(file), now - kSecond);

    // Folders work too.
    ASSERT_EQ(SetFileTimestamps(env.root(), ts, false, false, false), 0u);
    // Checked before the link is created below, since a new entry changes the folder's own write
    // time.
    EXPECT_EQ(mtimeOf(env.root()), old);

    // Without FollowLink a link's own time is set, with it the target's.
    const QString link = env.path("link");
    ASSERT_EQ(::symlink("t.txt", QFile::encodeName(link).constData()), 0);
    // One second and two seconds past the old time tell the target from the link, so each check
    // shows which of them a call has changed.
    ts.LastWriteTime = old + kSecond;
    ASSERT_EQ(SetFileTimestamps(link, ts, false, false, true), 0u);
    EXPECT_EQ(mtimeOf(file), old + kSecond);
    ts.LastWriteTime = old + 2 * kSecond;
    ASSERT_EQ(SetFileTimestamps(link, ts, false, false, false), 0u);
    EXPECT_EQ(mtimeOf(file), old + kSecond);
    // Filled by lstat, because statOf would follow the link and show the target's time.
    struct stat lst;
    ::lstat(QFile::encodeName(link).constData(), &lst);
    EXPECT_EQ(UnixToFileTime(lst.st_mtim.tv_sec, lst.st_mtim.tv_nsec), old + 2 * kSecond);
}

// ---- Copying -----------------------------------------------------------------------------------------

TEST(CopyFileData, CopiesInBlocksAndReportsSystemCodes)
{
    testsupport::TestEnvironment env;
    QByteArray data;
    for (int i = 0; i < 100000; ++i)
        data.append(char(i * 7));
    const QString src = writeFile(env.path("src.bin"), data);
    const QString link = env.path("link.bin");
    ASSERT_EQ(::symlink("src.bin", QFile::encodeName(link).constData()), 0);
    const QString hard = env.path("hard.bin");
    ASSERT_EQ(::link(QFile::encodeName(src).constData(), QFile::encodeName(hard).constData()), 0);

    // With 4096 bytes a block, the 100000 bytes make 24 full blocks and a rest of 1696; the
    // largest buffer takes them in one go. Where source and destination are one file, under the
    // same name, a link or a hard link, the copy must succeed without opening the destination for
    // writing, which would empty the source. Comparing names would not detect the links.
    struct Case {
        QString source, dest;
        int bufSize;
        uint32_t result;
    } cases[] = {
        {src, env.path("a.bin"), 4096, 0},
        {src, env.path("b.bin"), 100000, 0}, // exactly one full block, then an empty one
        {src, env.path("c.bin"), 1 << 20, 0},
        {src, src, 4096, 0},                  // same name
        {src, link, 4096, 0},                 // same file through a link
        {src, hard, 4096, 0},                 // same file through a hard link
        {env.path("./src.bin"), src, 4096, 0},
        {env.path("missing"), env.path("d.bin"), 4096, 2},
        {src, env.path("no/folder/e.bin"), 4096, 2},
        {src, QStringLiteral("/dev/full"), 4096, 112},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dest.toStdString());
        EXPECT_EQ(CopyFileData(c.source, c.dest, c.bufSize), c.result);
        if (c.result == 0 && c.dest != QLatin1String("/dev/full")) {
            EXPECT_EQ(readAll(c.dest), data);
        }
    }
    // The source must have come through the cases that named it as its own destination.
    EXPECT_EQ(readAll(src), data);
}

TEST(CopyFileAttr, CopiesDataTimeAndAttributes)
{
    testsupport::TestEnvironment env;
    const QString src = writeFile(env.path("src.txt"), "some content");
    // The extra 5000 ticks are half a millisecond, so the copy has to keep the part below a
    // second.
    const TFileTime when = kEpoch + 1600000000LL * kSecond + 5000;
    ASSERT_EQ(SetFileModTime(src, when, false), 0u);
    ASSERT_EQ(setWinFileAttributes(src, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, true), 0u);

    const QString dst = env.path("dst.txt");
    // -1 means that the source's attributes are used. The buffer of 4 bytes splits the 12 bytes of
    // content into three blocks.
    CopyFileAttr(src, dst, -1, 4);
    EXPECT_EQ(readAll(dst), QByteArray("some content"));
    EXPECT_EQ(mtimeOf(dst), when);
    EXPECT_EQ(attributesOf(dst), uint32_t(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

    // Given attributes win over the source's.
    const QString dst2 = env.path("dst2.txt");
    CopyFileAttr(src, dst2, FILE_ATTRIBUTE_SYSTEM, 4096);
    EXPECT_EQ(attributesOf(dst2), uint32_t(FILE_ATTRIBUTE_SYSTEM));
}

TEST(CopyFileAttr, OverwritesAReadOnlyDestinationAndGivesItTheSourceAttributes)
{
    testsupport::TestEnvironment env;
    const QString src = writeFile(env.path("src.txt"), "new");
    ASSERT_EQ(setWinFileAttributes(src, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM, true), 0u);
    // Longer than the new content, so a destination that was not cut to size would show its old
    // tail.
    const QString dst = writeFile(env.path("dst.txt"), "old and longer");
    ASSERT_EQ(setWinFileAttributes(dst, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, true), 0u);
    // Makes sure that the destination really lacks its write bits before the copy has to overcome
    // that.
    ASSERT_EQ(statOf(dst).st_mode & 0222, 0u);

    CopyFileAttr(src, dst, -1, 4096);
    EXPECT_EQ(readAll(dst), QByteArray("new"));
    // The source's attributes replace the old ones and are not merged with them: hidden and
    // read-only are gone, system has come in.
    EXPECT_EQ(attributesOf(dst), uint32_t(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_NE(statOf(dst).st_mode & 0200, 0u);

    // A read-only source gives a read-only copy.
    ASSERT_EQ(setWinFileAttributes(src, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, true), 0u);
    CopyFileAttr(src, dst, -1, 4096);
    EXPECT_EQ(attributesOf(dst), uint32_t(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    // Read-only can only be applied after the data has been written, and it must end up in the
    // mode bits.
    EXPECT_EQ(statOf(dst).st_mode & 0222, 0u);
}

TEST(CopyFileAttr, AFutureSourceTimeGivesTheCopyTheCurrentTime)
{
    testsupport::TestEnvironment env;
    const QString src = writeFile(env.path("src.txt"), "x");
    // Two days ahead, which is past the one day that the time check tolerates.
    const TFileTime future = CurrentFileTime() + 2 * 864000000000LL;
    // Set with the check off, otherwise the source itself would get the current time.
    ASSERT_EQ(SetFileModTime(src, future, false), 0u);
    const TFileTime now = CurrentFileTime();
    CopyFileAttr(src, env.path("dst.txt"), -1, 4096);
    EXPECT_GE(mtimeOf(env.path("dst.txt")), now - kSecond);
    EXPECT_LT(mtimeOf(env.path("dst.txt")), now + 60 * kSecond);
}

TEST(CopyFileAttr, AWriteThatFailsAtTheCloseFailsTheCopy)
{
    testsupport::TestEnvironment env;
    const QString source = env.writeFile(QStringLiteral("s.txt"), "data");
    const QString dest = env.path(QStringLiteral("d.txt"));
    // Makes closing fail while the object lives. Some file systems report a lost write only at
    // that point, so the copy must look at the result of the close.
    platform::ScopedCloseFailure failure(platform::ERROR_DISK_FULL);
    EXPECT_EQ(CopyFileData(source, dest, 0), uint32_t(platform::ERROR_DISK_FULL));
    try {
        CopyFileAttr(source, dest, -1, 0);
        ADD_FAILURE() << "no ECopyError";
    } catch (const ECopyError &e) {
        EXPECT_EQ(e.ErrorCode(), uint32_t(platform::ERROR_DISK_FULL));
        // The failure counts as a write error and names the destination.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error writing to \"%1\"").arg(dest)))
            << e.message().toStdString();
    }
}

TEST(CopyFileAttr, FailuresRaiseCopyErrorsWithTheNameAndCode)
{
    testsupport::TestEnvironment env;
    const QString src = writeFile(env.path("src.txt"), "data");
    // A folder as source and an empty destination are both reported as a source that was not
    // found, with code 2. Failures in creating or writing name the destination instead.
    struct Case {
        QString source, dest;
        QString message;
        uint32_t code;
    } cases[] = {
        {env.path("missing"), env.path("d"), QStringLiteral("File not found: \"%1\"").arg(env.path("missing")), 2},
        {env.root(), env.path("d"), QStringLiteral("File not found: \"%1\"").arg(env.root()), 2},
        {src, QString(), QStringLiteral("File not found: \"%1\"").arg(src), 2},
        {src, env.path("no/d"), QStringLiteral("Error creating \"%1\"").arg(env.path("no/d")), 2},
        {src, QStringLiteral("/dev/full"), QStringLiteral("Error writing to \"/dev/full\""), 112},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            CopyFileAttr(c.source, c.dest, -1, 4096);
            ADD_FAILURE() << "no exception";
        } catch (const ECopyError &e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
    }
}

TEST(CopyFileAttr, TheSameFileUnderAnotherNameIsLeftAlone)
{
    testsupport::TestEnvironment env;
    const QString src = writeFile(env.path("src.txt"), "precious");
    const QString link = env.path("link.txt");
    ASSERT_EQ(::symlink("src.txt", QFile::encodeName(link).constData()), 0);
    // The three calls cover the same name, a link as destination and a link as source. The
    // identity must be recognised before the destination is opened for writing, or the content
    // would be lost.
    CopyFileAttr(src, src, -1, 4096);
    CopyFileAttr(src, link, -1, 4096);
    CopyFileAttr(link, src, -1, 4096);
    EXPECT_EQ(readAll(src), QByteArray("precious"));
}

TEST(CopyFileAcl, CopiesModeBitsAndAccessLists)
{
    testsupport::TestEnvironment env;
    const QString src = writeFile(env.path("src.txt"), "x");
    const QString dst = writeFile(env.path("dst.txt"), "y");
    ::chmod(QFile::encodeName(src).constData(), 0640);
    ::chmod(QFile::encodeName(dst).constData(), 0666);
    EXPECT_EQ(CopyFileAcl(src, dst), 0u);
    // The mask includes the set-id and sticky bits besides the nine permission bits.
    EXPECT_EQ(statOf(dst).st_mode & 07777, 0640u);

    // An extended list: an extra user entry and a mask.
    acl_t acl = acl_from_text("u::rw-,u:65534:r--,g::r--,m::r--,o::---");
    ASSERT_NE(acl, nullptr);
    // Not every file system keeps access lists. The list is freed before the skip, because that
    // macro returns from the test.
    if (acl_set_file(QFile::encodeName(src).constData(), ACL_TYPE_ACCESS, acl) != 0) {
        acl_free(acl);
        GTEST_SKIP() << "the file system keeps no access lists";
    }
    acl_free(acl);
    EXPECT_EQ(CopyFileAcl(src, dst), 0u);
    acl_t copied = acl_get_file(QFile::encodeName(dst).constData(), ACL_TYPE_ACCESS);
    ASSERT_NE(copied, nullptr);
    // Numeric ids keep the text independent of the user names known to the machine; user 65534 has
    // a name on many systems.
    char *text = acl_to_any_text(copied, nullptr, ',', TEXT_NUMERIC_IDS);
    EXPECT_STREQ(text, "user::rw-,user:65534:r--,group::r--,mask::r--,other::---");
    // The text comes from the library's own allocation and has to be released with acl_free, like
    // the list.
    acl_free(text);
    acl_free(copied);

    EXPECT_EQ(CopyFileAcl(env.path("missing"), dst), 2u);
    EXPECT_EQ(CopyFileAcl(src, env.path("missing")), 2u);
}

TEST(CopyAlternateStreams, LinuxFilesHaveNone)
{
    testsupport::TestEnvironment env;
    const QString src = writeFile(env.path("src.txt"), "x");
    // Succeeds without creating the destination, as there is nothing to copy. A missing source is
    // still reported, as the last check shows.
    EXPECT_EQ(CopyAlternateStreams(src, env.path("dst.txt")), 0u);
    EXPECT_FALSE(QFileInfo::exists(env.path("dst.txt")));
    EXPECT_EQ(CopyAlternateStreams(env.path("missing"), env.path("dst.txt")), 2u);
}

TEST(FolderHelpers, EmptyFoldersDatesAndDeleting)
{
    testsupport::TestEnvironment env;
    QDir(env.root()).mkpath(QStringLiteral("a/empty"));
    QDir(env.root()).mkpath(QStringLiteral("b"));
    QDir(env.root()).mkpath(QStringLiteral("c"));
    // A file whose name starts with a dot is left out of ordinary listings but must count as
    // content.
    writeFile(env.path("c/.hidden"), "");
    EXPECT_FALSE(IsEmptyDir(env.path("a"))); // only an empty subfolder
    EXPECT_TRUE(IsEmptyDir(env.path("a/empty")));
    EXPECT_TRUE(IsEmptyDir(env.path("b")));
    EXPECT_FALSE(IsEmptyDir(env.path("c")));
    // A missing folder counts as empty, so this answer does not prove that the folder exists.
    EXPECT_TRUE(IsEmptyDir(env.path("missing")));

    // With local time equal to UTC, the expected values below can be written without an offset.
    TimeZoneGuard tz("UTC0");
    TFileTimestamps ts;
    ts.Valid = true;
    ts.LastWriteTime = DateTimeToFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC));
    ASSERT_EQ(SetFileTimestamps(env.path("b"), ts, false, false, true), 0u);
    // 21 is 2001 less 1980, and the last 3 stands for 6 seconds in steps of two.
    EXPECT_EQ(GetDirDate(env.path("b")), (21 << 9 | 2 << 5 | 3) << 16 | (4 << 11 | 5 << 5 | 3));
    QDateTime dt;
    EXPECT_TRUE(GetDirLocalTime(env.path("b"), dt));
    EXPECT_EQ(dt, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC));
    const QString file = writeFile(env.path("f.txt"), "f");
    // These functions answer for folders only: an existing file gives -1 just as a missing path
    // does.
    EXPECT_EQ(GetDirDate(file), -1);
    EXPECT_EQ(GetDirDate(env.path("missing")), -1);
    EXPECT_FALSE(GetDirLocalTime(file, dt));

    // Success means that no file is there afterwards, so a missing one counts as deleted. A folder
    // is refused, even the empty one below.
    EXPECT_TRUE(DeleteFileIfExists(env.path("missing")));
    EXPECT_TRUE(DeleteFileIfExists(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(DeleteFileIfExists(env.path("b")));
}
