// Copy threads: file copies with times, attributes and permissions, the
// stream loops under failing streams, a full disk, progress in the creator's
// thread, cancel, pause and freeing a thread that is paused or waiting for
// its creator, the shell copy and its verification, and the stream copy
// thread.

#include "filetools/ExtFileTools.h"

#include "filetools/GZipFiles.h"
#include "filetools/ZipWrite.h"
#include "filetools/tests/FailingStream.h"
#include "filetools/XlFileUtils.h"
#include "platform/ErrorCodes.h"
#include "platform/ExtAttributes.h"
#include "platform/FileSystem.h"
#include "testsupport/TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sys/stat.h>
#include <zlib.h>

using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// The fixed seed makes the bytes the same in every run, so a failure can be repeated. Data this
// random hardly deflates, which the tests with a write limit near the end of the deflated output
// rely on. The array may start uninitialised because the loop sets each byte.
QByteArray RandomData(int ALength, unsigned ASeed = 1)
{
    std::mt19937 random(ASeed);
    QByteArray result(ALength, Qt::Uninitialized);
    for (char &c : result)
        c = char(random() & 0xFF);
    return result;
}

// A reference computed by zlib directly over the whole buffer, to hold against the checksum that a
// thread builds up buffer by buffer. An empty array gives 0, the CRC-32 of no data.
uint32_t CrcOf(const QByteArray &AData)
{
    return uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(AData.constData()), size_t(AData.size())));
}

// Window bits of -15 mean a bare deflate stream with no zlib header or trailer. The buffer gets
// deflateBound's worst-case size so that one call with Z_FINISH can take the input and end the
// stream; the result is then cut to total_out. Tests compare it byte for byte and derive a write
// limit from its length, so level, memory level and strategy have to stay equal to those of the
// code under test.
QByteArray RawDeflate(const QByteArray &AData)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(AData.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData.constData()));
    z.avail_in = uInt(AData.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// One call of the progress callback. Count is negative when a step is announced and otherwise the
// number of bytes reached so far, so the front and back entries of a recorded list tell the
// announcement from the last progress.
struct Report
{
    TFileAction Action;
    qint64 Count;
    bool SpeedLimit;
    bool InCreatorThread;
};

// Records every report and tells whether it ran in the creator's thread.
TFileProgressEvent Recorder(std::vector<Report> &AReports)
{
    // The vector is captured by reference and has to outlive the last report. It has no lock: the
    // tests read it after the thread has ended, and the reports are expected to run in the thread
    // of the application object, which is what the fourth field records.
    return [&AReports](TFileAction AAction, qint64 ACount, bool ASpeedLimit) {
        AReports.push_back({AAction, ACount, ASpeedLimit, QThread::currentThread() == qApp->thread()});
    };
}

// A failed query is recorded as a test failure but doesn't end the test. The variable starts at 0
// so that the caller then compares against a defined value.
uint32_t AttributesOf(const QString &AName)
{
    uint32_t attributes = 0;
    EXPECT_EQ(platform::getWinFileAttributes(AName, true, attributes), 0u);
    return attributes;
}

// The mask 07777 drops the file type bits that st_mode also carries, leaving the permissions with
// the set-id and sticky bits. That lets a caller compare with a plain octal mode such as 0604.
mode_t ModeOf(const QString &AName)
{
    struct stat st;
    EXPECT_EQ(::stat(QFile::encodeName(AName).constData(), &st), 0);
    return st.st_mode & 07777;
}

// Processes events until ACondition holds (at most two seconds).
bool ServeUntil(const std::function<bool()> &ACondition)
{
    // A worker's report runs in this thread and blocks the worker until it has run, so a plain
    // sleep here would hold the worker up in its first report. Each round serves events for up to
    // 5 ms. The condition is evaluated once more at the end, so a timeout returns false unless it
    // has come true just then.
    QElapsedTimer timer;
    timer.start();
    while (!ACondition() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ACondition();
}

// A copy thread whose Execute runs one of the stream loops on streams the
// test hands in.
class LoopThread : public TCopyThread
{
public:
    // The names may be empty because Execute is overridden below and works on the test's streams
    // instead of opening files. The buffer size still counts: it sets the pieces in which the
    // loops read.
    explicit LoopThread(int ABufSize) : TCopyThread(QString(), QString(), true, ABufSize, QThread::NormalPriority) {}
    // The wait has to happen in this destructor. Once it has ended, Body is destroyed and the
    // object is no longer a LoopThread, so a worker still inside Execute would be using a member
    // that is gone.
    ~LoopThread() override { StopAndWait(); }

    // Runs in the worker thread and returns the code that the thread finishes with. It has to be
    // set before Start, since nothing guards it against being changed while the worker calls it.
    std::function<int(LoopThread &)> Body;

    using TCopyThread::CompressStream;
    using TCopyThread::CopyStream;
    using TCopyThread::DecompressStream;
    // Opens the inherited flag to the ratio test: with it off, the ratio is expected to be 1000
    // whatever the counters say.
    void SetCompress(bool AValue) { FCompress = AValue; }
    // Assigns both totals, so a second call replaces the values of the first. The ratio test calls
    // it from Body, in the worker thread.
    void AddCounters(qint64 AU, qint64 AC)
    {
        UTotal = AU;
        CTotal = AC;
    }

protected:
    // FinishThread gets whatever Body returns. If Body throws, this call is skipped, and finishing
    // the thread is left to the code that calls Execute; AnEscapingExceptionStillFinishes covers
    // that path.
    void Execute() override { FinishThread(Body(*this)); }
};

// Sets Body before starting, then waits in the calling thread. Streams that the body captures by
// reference can therefore be locals of the test, because the body has ended by the time this
// returns.
int RunLoop(LoopThread &AThread, const std::function<int(LoopThread &)> &ABody)
{
    AThread.Body = ABody;
    AThread.Start();
    EXPECT_TRUE(AThread.WaitFor());
    return AThread.ErrorCode();
}

// GoogleTest builds a new fixture object for each test, so each one gets its own environment and
// file names can be reused from test to test.
class CopyThreadTest : public ::testing::Test
{
protected:
    TestEnvironment env;

    QString Write(const QString &AName, const QByteArray &AData) { return env.writeFile(AName, AData); }

    // The thread comes back unstarted, so that options can be set first. With the default buffer
    // of 4096 bytes, file sizes and progress counts in the tests are multiples of 4096, and a
    // handler can pick out one buffer by its count. The pointer lets a test free the thread at a
    // chosen moment with reset().
    std::unique_ptr<TCopyThread> Copier(const QString &ASource, const QString &ADest, int ABufSize = 4096)
    {
        return std::make_unique<TCopyThread>(ASource, ADest, true, ABufSize, QThread::NormalPriority);
    }

    // WaitFor is what serves the worker's progress calls here, as nothing else processes events in
    // the meantime, so this has to be called from the thread that created the copier. It takes the
    // base class by reference and so runs a TGZipThread as well.
    static int Run(TCopyThread &AThread)
    {
        AThread.Start();
        EXPECT_TRUE(AThread.WaitFor());
        EXPECT_TRUE(AThread.Done());
        return AThread.ErrorCode();
    }
};

// ---- Plain copies ------------------------------------------------------------------

TEST_F(CopyThreadTest, CopiesEveryBufferShapeWithCountersAndVerifiedWithCrc)
{
    // The sizes stand around the buffer's edges: empty, one byte, exactly one buffer, one byte
    // more, several buffers with a rest, and a file of 100000 bytes that fits whole into a buffer
    // of 0x80000 = 524288.
    struct Case
    {
        int Size;
        int BufSize;
    } cases[] = {{0, 4096}, {1, 4096}, {4096, 4096}, {4097, 4096}, {3 * 4096 + 17, 4096}, {100000, 0x80000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Size);
        const QByteArray data = RandomData(c.Size, unsigned(c.Size));
        const QString source = Write(QStringLiteral("src-%1.bin").arg(c.Size), data);
        const QString dest = env.path(QStringLiteral("dst-%1.bin").arg(c.Size));
        auto t = Copier(source, dest, c.BufSize);
        std::vector<Report> reports;
        t->SetOnProgress(Recorder(reports));
        EXPECT_EQ(Run(*t), 0);
        EXPECT_EQ(readFile(dest), data);
        EXPECT_EQ(t->GetUTotal(), c.Size);
        EXPECT_EQ(t->GetCTotal(), c.Size);
        // The ratio is in thousandths, so 1000 means that as many bytes were written as were read.
        // The empty file has to give 1000 too, without a division by its size.
        EXPECT_EQ(t->Ratio(), 1000);
        EXPECT_TRUE(t->SysErrorMsg().isEmpty());
        // Announced first with minus the size, then one report per buffer,
        // all in the creator's thread.
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front().Action, acCopy);
        // For the empty file this is 0, the same count as that of its last report. The two then
        // differ in SpeedLimit, which is false for the announcement and true for progress.
        EXPECT_EQ(reports.front().Count, -c.Size);
        EXPECT_FALSE(reports.front().SpeedLimit);
        EXPECT_EQ(reports.back().Count, c.Size);
        EXPECT_TRUE(reports.back().SpeedLimit);
        // Rounds up to whole buffers: 3 * 4096 + 17 = 12305 bytes give (12305 + 4095) / 4096 = 4
        // buffers and so 5 reports with the announcement. The formula would give 0 for an empty
        // file, but one progress report is expected there as well, hence the special case.
        const size_t buffers = c.Size == 0 ? 1 : size_t((c.Size + c.BufSize - 1) / c.BufSize);
        EXPECT_EQ(reports.size(), 1 + buffers);
        for (const Report &r : reports)
            EXPECT_TRUE(r.InCreatorThread);

        // Verified, the copy goes through the buffer and its checksum.
        const QString checked = env.path(QStringLiteral("chk-%1.bin").arg(c.Size));
        auto v = Copier(source, checked, c.BufSize);
        v->SetVerify(true);
        EXPECT_EQ(Run(*v), 0);
        EXPECT_EQ(readFile(checked), data);
        EXPECT_EQ(v->Crc(), CrcOf(data));
        EXPECT_EQ(v->GetCTotal(), c.Size);
    }
}

TEST_F(CopyThreadTest, GivesTheCopyTimesAttributesAndPermissions)
{
    const QString source = Write(QStringLiteral("doc.txt"), "content");
    // A Windows file time counts steps of 100 nanoseconds. The fraction 123456700 is a whole
    // number of them, so the time can be compared for equality after the copy without any
    // rounding.
    const TFileTime past = UnixToFileTime(1000000000, 123456700); // 2001-09-09
    ASSERT_EQ(SetFileModTime(source, past, false), 0u);
    // An unusual mode, with read access for others but none for the group. The common umask values
    // don't produce it for a new file, so finding it on the copy shows that it was taken from the
    // source.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0604), 0);
    ASSERT_EQ(platform::setWinFileAttributes(source, platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_ARCHIVE,
                                             true),
              0u);

    // In the wanted attributes 0x02 is hidden and 0x20 is archive. Copying both gives 0x22, and
    // resetting the archive bit leaves 0x02. Without copying attributes the new file has just
    // 0x20, so the source's hidden bit must not show up.
    struct Case
    {
        const char *Name;
        bool Permissions;
        bool ResetArchive;
        bool TimeStamp;
        bool Attr;
        uint32_t WantedAttr;
    } cases[] = {
        {"all", true, false, true, true, 0x22},
        {"reset archive", false, true, true, true, 0x02},
        {"nothing", false, false, false, false, 0x20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dest = env.path(QStringLiteral("copy-%1.txt").arg(QLatin1String(c.Name)));
        auto t = Copier(source, dest);
        t->SetCopyPermissions(c.Permissions);
        t->SetResetArchiveBit(c.ResetArchive);
        t->SetCopyTimeStamp(c.TimeStamp);
        t->SetCopyAttr(c.Attr);
        EXPECT_EQ(Run(*t), 0);
        EXPECT_EQ(readFile(dest), QByteArray("content"));
        EXPECT_EQ(AttributesOf(dest), c.WantedAttr);
        // Comparing the result with the flag checks both directions: the mode is copied when asked
        // for and stays different when not. The next line does the same for the time.
        EXPECT_EQ(ModeOf(dest) == 0604, c.Permissions);
        EXPECT_EQ(GetFileWriteTime(dest) == past, c.TimeStamp);
    }
}

TEST_F(CopyThreadTest, ReplacesAReadOnlyHiddenDestinationOnlyWithOverwrite)
{
    const QString source = Write(QStringLiteral("new.txt"), "new data");
    const QString dest = Write(QStringLiteral("old.txt"), "old");
    ASSERT_EQ(platform::setWinFileAttributes(
                  dest, platform::FILE_ATTRIBUTE_READONLY | platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_ARCHIVE,
                  true),
              0u);

    // Overwrite is not set here, so the existing file has to stop the copy before anything is
    // written. The text carries 0x50 = 80, the system code for a file that exists, in the form
    // 0x0007xxxx.
    auto refused = Copier(source, dest);
    EXPECT_EQ(Run(*refused), 0x1101);
    EXPECT_TRUE(refused->SysErrorMsg().contains(QStringLiteral("0x00070050")));
    EXPECT_EQ(readFile(dest), QByteArray("old"));

    auto replaced = Copier(source, dest);
    replaced->SetOverwrite(true);
    EXPECT_EQ(Run(*replaced), 0);
    EXPECT_EQ(readFile(dest), QByteArray("new data"));
    // The read-only and hidden bits of the replaced file must not survive on the new one. The
    // read-only bit also must not stop the replacement.
    EXPECT_EQ(AttributesOf(dest), uint32_t(platform::FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(CopyThreadTest, RefusesBadNamesAndNeverCopiesAFileOntoItself)
{
    const QByteArray data = RandomData(10000);
    const QString source = Write(QStringLiteral("self.bin"), data);
    // On Unix this makes a symbolic link. Source and destination then differ as text but lead to
    // the same file, so comparing the names alone would not be enough to refuse the copy.
    ASSERT_TRUE(QFile::link(source, env.path(QStringLiteral("link.bin"))));
    struct Case
    {
        QString Source;
        QString Dest;
        int Expected;
    } cases[] = {
        {env.path(QStringLiteral("missing.bin")), env.path(QStringLiteral("x.bin")), 0x110E},
        {source, QString(), 0x1101},
        {source, source, 0x1101},
        {source, env.path(QStringLiteral("link.bin")), 0x1101},
        {env.root(), env.path(QStringLiteral("folder.bin")), 0x1102},
        {source, env.path(QStringLiteral("no/such/folder/x.bin")), 0x1101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Dest.toStdString());
        auto t = Copier(c.Source, c.Dest);
        // Set for all the cases, so that a refusal comes from the names themselves and not from
        // the destination being there already.
        t->SetOverwrite(true);
        EXPECT_EQ(Run(*t), c.Expected);
    }
    // Opening the source as a destination to be overwritten would empty it before the first read.
    // Its content is therefore checked after the cases that point back at it.
    EXPECT_EQ(readFile(source), data);
}

TEST_F(CopyThreadTest, SourceThatShrinksOrGrowsWhileCopied)
{
    const QByteArray data = RandomData(5 * 4096);
    {
        const QString source = Write(QStringLiteral("shrinks.bin"), data);
        auto t = Copier(source, env.path(QStringLiteral("shrinks.out")));
        // The worker waits while the handler runs, so the file is cut between two reads. Of the 5
        // * 4096 bytes that were announced, 100 are left after the first buffer; the copy has to
        // fail with the read error 0x1104 and not end as a shorter success.
        t->SetOnProgress([&](TFileAction, qint64 ACount, bool) {
            if (ACount == 4096)
                QFile::resize(source, 4096 + 100);
        });
        EXPECT_EQ(Run(*t), 0x1104);
    }
    {
        // Copied up to the size it had at the start.
        const QString source = Write(QStringLiteral("grows.bin"), data);
        const QString dest = env.path(QStringLiteral("grows.out"));
        auto t = Copier(source, dest);
        t->SetOnProgress([&](TFileAction, qint64 ACount, bool) {
            if (ACount == 4096) {
                // The file object lives in this block, so its destructor flushes and closes it
                // before the handler returns. The four extra bytes are then in the source when the
                // worker goes on reading.
                QFile f(source);
                f.open(QIODevice::Append);
                f.write("more");
            }
        });
        EXPECT_EQ(Run(*t), 0);
        EXPECT_EQ(readFile(dest), data);
    }
}

TEST_F(CopyThreadTest, FullDiskEndsWith112)
{
    const QString source = Write(QStringLiteral("big.bin"), RandomData(3 * 4096));
    const QString full = env.path(QStringLiteral("full"));
    // /dev/full is a Linux device that opens normally and fails writes with "no space left". The
    // link gives it a name in the test folder; since that name exists, the copy needs Overwrite to
    // get as far as writing.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    auto t = Copier(source, full);
    t->SetOverwrite(true);
    EXPECT_EQ(Run(*t), 0x1107);
    EXPECT_TRUE(t->SysErrorMsg().contains(QStringLiteral("(0x00070070)"))) << t->SysErrorMsg().toStdString();
}

TEST_F(CopyThreadTest, AWriteThatFailsAtTheCloseFailsTheCopy)
{
    const QString source = Write(QStringLiteral("src.bin"), RandomData(3 * 4096));
    // A full disk keeps its own code, 0x1107, while another write fault becomes 0x1105. Both are
    // tried with and without verification, because a verified copy goes through the buffer and so
    // may reach the close by another way.
    for (const auto &[code, expected] : {std::pair{uint32_t(platform::ERROR_DISK_FULL), 0x1107},
                                         std::pair{uint32_t(platform::ERROR_WRITE_FAULT), 0x1105}}) {
        for (bool verify : {false, true}) {
            auto t = Copier(source, env.path(QStringLiteral("dest.bin")));
            t->SetOverwrite(true);
            t->SetVerify(verify);
            platform::ScopedCloseFailure failure(code);
            EXPECT_EQ(Run(*t), expected) << code << verify;
        }
    }
    // The same copy without the forced failure succeeds. This shows that the errors above came
    // from the close and that their effect ended with the scope of each failure object.
    auto t = Copier(source, env.path(QStringLiteral("dest.bin")));
    t->SetOverwrite(true);
    EXPECT_EQ(Run(*t), 0);
}

// One system error reads the same whichever writer of the file tools meets
// it: a plain system code in the kept form 0x0007xxxx, on a write that fails
// (an exception of either write-error class, or a short write) as on a close
// that reports a late failure, on a destination whose folder is missing and
// on a read that comes back short.
TEST_F(CopyThreadTest, OneSystemErrorReadsTheSameInEveryWriter)
{
    const QString small = Write(QStringLiteral("small.bin"), RandomData(3 * 4096));
    // Above the size that the zip writer produces in memory: the data goes
    // straight from the entry thread into the archive.
    const QString large = Write(QStringLiteral("large.bin"), RandomData(0x100000 + 5000));
    const QString full = env.path(QStringLiteral("full"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    using Outcome = std::pair<int32_t, QString>;
    // Overwrite is needed because the link to /dev/full already exists. Code and text are copied
    // into the result, so they outlive the thread object, which is a local of each case.
    auto thread = [](TCopyThread &AThread) {
        AThread.SetOverwrite(true);
        Run(AThread);
        return Outcome{AThread.ErrorCode(), AThread.SysErrorMsg()};
    };
    // The zip writer reports errors by exception where the threads keep a code, so both are
    // brought into the same pair. Work that throws nothing gives 0 and an empty text, which then
    // fails the comparison with the case's expected code.
    auto zip = [](const std::function<void()> &AWork) {
        try {
            AWork();
        } catch (const EZipError &e) {
            return Outcome{int32_t(e.ZipError), e.SysErrorMsg};
        }
        return Outcome{0, QString()};
    };
    const QString base = env.root();
    int n = 0;
    // Each call uses up a number, so the cases write to out0.bin, out1.gz, out2.zip and so on, and
    // none of them meets a file that another has left behind.
    auto out = [&](const char *AExt) { return env.path(QStringLiteral("out%1.%2").arg(n++).arg(QLatin1String(AExt))); };
    const QString missing = env.path(QStringLiteral("no such folder"));
    const QString diskFull = QStringLiteral("There is not enough space on the disk (0x00070070)");
    const QString ioDevice = QStringLiteral("The request could not be performed because of an I/O device error (0x0007045D)");
    const QString notFound = QStringLiteral("The system cannot find the file specified (0x00070002)");
    const QString endOfFile = QStringLiteral("The end of the file has been reached (0x00070026)");
    // The upper digits of the expected codes differ by writer: 0x11 for the file copy, 0x21 for
    // gzip, 0x41 for zip and 0x10 for the stream copy. The last two digits name the kind of
    // failure alike for all: 01 for a destination that can't be opened, 04 for reading, 05 for
    // writing and 07 for a full disk.
    struct Case
    {
        const char *What;
        uint32_t CloseFailure; // a close that fails late with this code, or 0
        // Held as a function so that the writer is created inside the loop below, after the close
        // failure for its case has been armed.
        std::function<Outcome()> Run;
        int32_t Code;
        QString Shows;
    } cases[] = {
        {"copy", 0, [&] { TCopyThread t(small, full, true, 4096, QThread::NormalPriority); return thread(t); }, 0x1107, diskFull},
        {"verified copy", 0,
         [&] {
             TCopyThread t(small, full, true, 4096, QThread::NormalPriority);
             t.SetVerify(true);
             return thread(t);
         },
         0x1107, diskFull},
        {"gzip", 0, [&] { TGZipThread t(small, full, nullptr, true, 4096, QThread::NormalPriority); return thread(t); },
         0x2107, diskFull},
        {"zip, small entry", 0,
         [&] { return zip([&] { TZipWrite("/dev/full", base, QByteArray(), 0, 0).AddFile(small, true); }); }, 0x4107, diskFull},
        {"zip, deflated entry", 0,
         [&] { return zip([&] { TZipWrite("/dev/full", base, QByteArray(), 0, 0).AddFile(large, true); }); }, 0x4107, diskFull},
        {"zip, stored entry", 0,
         [&] { return zip([&] { TZipWrite("/dev/full", base, QByteArray(), 0, 0).AddFile(large, false); }); }, 0x4107, diskFull},
        {"stream copy", 0,
         [&] {
             QFile source(small);
             source.open(QIODevice::ReadOnly);
             TExtFileStream dest(full, fmOpenWrite);
             TCopyStreamThread t(source, dest, 4096, true, false, 4096, QThread::NormalPriority);
             t.Start();
             t.WaitFor();
             return Outcome{t.ErrorCode(), t.SysErrorMsg()};
         },
         0x1007, diskFull},
        {"copy, late", platform::ERROR_IO_DEVICE,
         [&] { TCopyThread t(small, out("bin"), true, 4096, QThread::NormalPriority); return thread(t); }, 0x1105, ioDevice},
        {"gzip, late", platform::ERROR_IO_DEVICE,
         [&] { TGZipThread t(small, out("gz"), nullptr, true, 4096, QThread::NormalPriority); return thread(t); },
         0x2105, ioDevice},
        {"zip directory, late", platform::ERROR_IO_DEVICE,
         [&] {
             return zip([&] {
                 TZipWrite z(out("zip"), base, QByteArray(), 0, 0);
                 z.AddFile(small, true);
                 z.WriteDirectory();
             });
         },
         0x4105, ioDevice},
        {"zip segment, late", platform::ERROR_IO_DEVICE,
         [&] { return zip([&] { TZipWrite(out("zip"), base, 5000, QByteArray(), 0, 0).AddFile(small, false); }); },
         0x4105, ioDevice},
        {"copy, no folder", 0,
         [&] { TCopyThread t(small, missing + QStringLiteral("/x.bin"), true, 4096, QThread::NormalPriority); return thread(t); },
         0x1101, notFound},
        {"gzip, no folder", 0,
         [&] {
             TGZipThread t(small, missing + QStringLiteral("/x.gz"), nullptr, true, 4096, QThread::NormalPriority);
             return thread(t);
         },
         0x2101, notFound},
        {"zip, no folder", 0,
         [&] { return zip([&] { TZipWrite(missing + QStringLiteral("/x.zip"), base, QByteArray(), 0, 0); }); },
         0x4101, notFound},
        {"stream copy, short read", 0,
         [&] {
             TExtFileStream source(small, fmOpenRead);
             QBuffer dest;
             dest.open(QIODevice::WriteOnly);
             // Asks for 5 * 4096 = 20480 bytes from a file of 3 * 4096 = 12288. No system call
             // fails; the source just ends early, and that has to read like a system error too.
             TCopyStreamThread t(source, dest, 5 * 4096, true, false, 4096, QThread::NormalPriority);
             t.Start();
             t.WaitFor();
             return Outcome{t.ErrorCode(), t.SysErrorMsg()};
         },
         0x1004, endOfFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // Engaged for the "late" cases alone and declared inside the loop body, so a forced
        // failure ends with its case and can't reach the next one.
        std::optional<platform::ScopedCloseFailure> late;
        if (c.CloseFailure != 0)
            late.emplace(c.CloseFailure);
        const auto [code, text] = c.Run();
        EXPECT_EQ(code, c.Code);
        EXPECT_TRUE(text.endsWith(c.Shows)) << text.toStdString();
    }
}

TEST_F(CopyThreadTest, TempDirFallsBackToTheSystemFolder)
{
    auto t = Copier(QString(), QString());
    t->SetTempDir(env.root());
    EXPECT_EQ(t->TempDir(), env.root() + QLatin1Char('/'));
    // Holds the folder that was set just above. The comparison further down shows that naming a
    // missing folder doesn't leave the earlier choice in place.
    const QString system = t->TempDir();
    t->SetTempDir(env.path(QStringLiteral("missing")));
    EXPECT_NE(t->TempDir(), system);
    EXPECT_TRUE(t->TempDir().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QDir(t->TempDir()).exists());
}

// ---- Cancel, pause and freeing ----------------------------------------------------------

TEST_F(CopyThreadTest, CancelStopsAfterTheCurrentBuffer)
{
    const QString source = Write(QStringLiteral("c.bin"), RandomData(10 * 4096));
    const QString dest = env.path(QStringLiteral("c.out"));
    auto t = Copier(source, dest);
    // The report for a buffer comes after it was read and before it is written. A cancel in the
    // second report therefore still lets that buffer through, which gives the 2 * 4096 bytes
    // expected below.
    t->SetOnProgress([&](TFileAction, qint64 ACount, bool) {
        if (ACount == 2 * 4096)
            t->CancelThread();
    });
    EXPECT_EQ(Run(*t), 0x1080);
    // The destination stays as far as it was written.
    EXPECT_EQ(QFileInfo(dest).size(), 2 * 4096);
}

TEST_F(CopyThreadTest, PausedThreadWaitsAndResumes)
{
    const QByteArray data = RandomData(6 * 4096);
    const QString source = Write(QStringLiteral("p.bin"), data);
    const QString dest = env.path(QStringLiteral("p.out"));
    auto t = Copier(source, dest);
    bool paused = false;
    // Pausing from within the report doesn't hold back the buffer being reported: it is still
    // written, and the worker stops before the next one. The flag in the outer scope tells the
    // main loop that the request has been made.
    t->SetOnProgress([&](TFileAction, qint64 ACount, bool) {
        if (ACount == 4096 && !paused) {
            paused = true;
            t->SetPaused(true);
        }
    });
    t->Start();
    ASSERT_TRUE(ServeUntil([&] { return paused && QFileInfo(dest).size() == 4096; }));
    QThread::msleep(50);
    // Had the worker gone on, it would now be blocked in its next report. Serving events lets such
    // a report run and the write behind it follow, so the size check below doesn't pass merely
    // because this thread was not listening.
    QCoreApplication::processEvents();
    EXPECT_TRUE(t->Paused());
    EXPECT_FALSE(t->Done());
    EXPECT_EQ(QFileInfo(dest).size(), 4096);
    // A cancelled paused thread goes on only once resumed.
    t->CancelThread();
    QThread::msleep(30);
    EXPECT_FALSE(t->Done());
    t->SetPaused(false);
    EXPECT_TRUE(t->WaitFor());
    EXPECT_EQ(t->ErrorCode(), 0x1080);
    // The buffer read after resuming is the last one.
    EXPECT_EQ(QFileInfo(dest).size(), 2 * 4096);
    // Pausing a finished thread is ignored.
    t->SetPaused(true);
    EXPECT_FALSE(t->Paused());
}

TEST_F(CopyThreadTest, FreeingAPausedOrWaitingThreadEnds)
{
    const QString source = Write(QStringLiteral("f.bin"), RandomData(50 * 4096));
    {
        // Paused between buffers.
        auto t = Copier(source, env.path(QStringLiteral("f1.out")));
        bool paused = false;
        t->SetOnProgress([&](TFileAction, qint64 ACount, bool) {
            if (ACount > 0 && !paused) {
                paused = true;
                t->SetPaused(true);
            }
        });
        t->Start();
        ASSERT_TRUE(ServeUntil([&] { return paused; }));
        // Gives the worker time to write its buffer and reach the pause, so that the next line
        // frees a thread that is really waiting there.
        QThread::msleep(20);
        // The destructor has to release the pause before it waits, or it would wait for a worker
        // that can't move. Freeing here and not at the end of the block also keeps the locals that
        // the handler refers to alive while a report may still come.
        t.reset();
        // Resumed and stopped after its buffer, not copied to the end.
        EXPECT_LT(QFileInfo(env.path(QStringLiteral("f1.out"))).size(), 50 * 4096);
    }
    {
        // Waiting in a call into this thread that nobody serves yet.
        int calls = 0;
        auto t = Copier(source, env.path(QStringLiteral("f2.out")));
        t->SetOnProgress([&](TFileAction, qint64, bool) { ++calls; });
        t->Start();
        // Sleeps without processing events, so the worker gets stuck in its first report. The
        // count of 0 that follows shows that the handler wasn't run in the worker's own thread.
        QThread::msleep(50);
        EXPECT_EQ(calls, 0);
        // Here the worker waits for this thread and the destructor waits for the worker. Unless
        // the destructor serves the pending call, neither would go on; the count checked next
        // shows that the call was served and not dropped.
        t.reset();
        EXPECT_GE(calls, 1);
    }
    {
        // Never started.
        auto t = Copier(source, env.path(QStringLiteral("f3.out")));
        // With no run to wait for, WaitFor has to return false at once and not block. Freeing the
        // thread at the end of the block must not start the copy either, hence the check for the
        // file afterwards.
        EXPECT_FALSE(t->WaitFor());
    }
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("f3.out"))));
}

TEST_F(CopyThreadTest, WaitForEndsEarlyWhenTheTimeoutSaysSo)
{
    const QString source = Write(QStringLiteral("t.bin"), RandomData(4 * 4096));
    auto t = Copier(source, env.path(QStringLiteral("t.out")));
    t->SetOnProgress([&](TFileAction, qint64 ACount, bool) {
        if (ACount > 0)
            t->SetPaused(true);
    });
    t->Start();
    int asked = 0;
    // WaitFor asks the function again and again and gives up when it returns true. The count of
    // exactly 3 shows that it isn't asked again after that. The worker itself goes on existing,
    // unfinished.
    EXPECT_FALSE(t->WaitFor([&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(t->Done());
    // The handler has to go before the thread is resumed. Otherwise the next buffer's report would
    // pause it again, and the wait below would not end.
    t->SetOnProgress({});
    t->SetPaused(false);
    EXPECT_TRUE(t->WaitFor());
    EXPECT_EQ(t->ErrorCode(), 0);
}

// ---- Shell copy -------------------------------------------------------------------------

TEST_F(CopyThreadTest, ShellCopyKeepsAttributesAndVerifiesTheCopy)
{
    const QByteArray data = RandomData(20000);
    const QString source = Write(QStringLiteral("shell.bin"), data);
    ASSERT_EQ(platform::setWinFileAttributes(source, platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_ARCHIVE,
                                             true),
              0u);
    {
        const QString dest = env.path(QStringLiteral("shell.out"));
        auto t = Copier(source, dest);
        t->SetShellCopy(scmCopy | scmQuiet);
        t->SetVerify(true);
        std::vector<Report> reports;
        t->SetOnProgress(Recorder(reports));
        EXPECT_EQ(Run(*t), 0);
        EXPECT_EQ(readFile(dest), data);
        EXPECT_EQ(AttributesOf(dest), 0x22u);
        EXPECT_EQ(t->Crc(), CrcOf(data));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front().Action, acCopy);
        // The shell copy is announced with -1 and not with minus the size. The verification that
        // follows is a step of its own and does announce the 20000 bytes.
        EXPECT_EQ(reports.front().Count, -1);
        EXPECT_EQ(reports[1].Action, acVerify);
        EXPECT_EQ(reports[1].Count, -20000);
    }
    {
        // A copy that differs from the source fails the verification.
        const QString dest = env.path(QStringLiteral("shell-bad.out"));
        auto t = Copier(source, dest);
        t->SetShellCopy(scmCopy);
        t->SetVerify(true);
        bool corrupted = false;
        t->SetOnProgress([&](TFileAction AAction, qint64 ACount, bool) {
            // The announcement of the verification is the moment when the copy is complete and
            // nothing has been compared yet. Changing one byte at 12345 leaves the size at 20000,
            // so the difference has to be found in the content.
            if (AAction == acVerify && ACount < 0 && !corrupted) {
                corrupted = true;
                QFile f(dest);
                // Opening for reading and writing keeps the content; with QIODevice::WriteOnly
                // alone Qt would truncate the file, and the test would check a wrong size instead
                // of a wrong byte.
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                f.seek(12345);
                f.write("X");
            }
        });
        EXPECT_EQ(Run(*t), 0x110C);
        EXPECT_FALSE(t->SysErrorMsg().isEmpty());
    }
    {
        // A source that is gone when the shell copies it.
        const QString dest = env.path(QStringLiteral("shell-gone.out"));
        auto t = Copier(source + QStringLiteral(".tmp"), dest);
        ASSERT_TRUE(QFile::copy(source, source + QStringLiteral(".tmp")));
        t->SetShellCopy(scmCopy);
        t->SetVerify(true);
        // The source is renamed when the copy is announced, which is after the thread has found
        // it. The failure is then one of the copying, 0x1105, and not the 0x110E of the next case,
        // whose source is missing from the start.
        t->SetOnProgress([&](TFileAction AAction, qint64, bool) {
            if (AAction == acCopy)
                QFile::rename(source + QStringLiteral(".tmp"), source + QStringLiteral(".moved"));
        });
        EXPECT_EQ(Run(*t), 0x1105);
        EXPECT_FALSE(QFile::exists(dest));
    }
    {
        auto t = Copier(env.path(QStringLiteral("none")), env.path(QStringLiteral("none.out")));
        t->SetShellCopy(scmCopy);
        EXPECT_EQ(Run(*t), 0x110E);
    }
}

// ---- Stream loops under failing streams ---------------------------------------------------

TEST(CopyThreadLoops, MapReadWriteAndDiskFullFailures)
{
    const QByteArray data = RandomData(200000);
    // The deflate stream hands its output over in 64 KiB pieces and the
    // rest when it is finished: a limit one byte short of the whole output
    // fails only that last write, which must not pass for success.
    const qint64 lastDeflateWrite = RawDeflate(data).size() - 1;
    // 200000 random bytes stay above 3 * 65536 = 196608 when deflated, so several full pieces are
    // written before the rest. The limit one byte below the total thus falls into the write made
    // when the stream is finished.
    ASSERT_GT(lastDeflateWrite, 3 * 65536);
    enum Loop { Copy, Compress };
    struct Case
    {
        const char *Name;
        Loop Kind;
        int Failing;
        // With 4096-byte buffers, 5000 lies inside the second buffer and 8192 at the end of it, so
        // in the plain copies the failure comes after some data has already passed.
        qint64 Limit;
        uint32_t Code;
        bool ShortWrites;
        int Expected;
        // A part of the message to look for. The empty text of the short-write case is contained
        // in any message, so that case checks the code alone.
        const char *Text;
    } cases[] = {
        {"copy read", Copy, FailingStream::FailReads, 8192, 30, false, 0x104, "cannot be read"},
        // A write error reads alike whether the file stream or the deflate
        // stream met it.
        {"copy write", Copy, FailingStream::FailWrites, 5000, 5, false, 0x105, "System error: Access is denied (0x00070005)"},
        {"copy full", Copy, FailingStream::FailWrites, 5000, 112, false, 0x107,
         "System error: There is not enough space on the disk (0x00070070)"},
        {"copy short", Copy, FailingStream::FailWrites, 5000, 112, true, 0x107, ""},
        {"copy short read", Copy, FailingStream::FailReads, 5000, 30, false, 0x104, "end of the file"},
        {"deflate read", Compress, FailingStream::FailReads, 8192, 30, false, 0x104, "cannot be read"},
        {"deflate write", Compress, FailingStream::FailWrites, 5000, 5, false, 0x105, "System error: Access is denied (0x00070005)"},
        {"deflate full", Compress, FailingStream::FailWrites, 5000, 112, false, 0x107,
         "System error: There is not enough space on the disk (0x00070070)"},
        {"deflate last write", Compress, FailingStream::FailWrites, lastDeflateWrite, 5, false, 0x105,
         "System error: Access is denied (0x00070005)"},
        {"deflate last write, full", Compress, FailingStream::FailWrites, lastDeflateWrite, 112, false, 0x107,
         "System error: There is not enough space on the disk (0x00070070)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Just one of the two streams fails in a case; the other gets the limit -1, which means
        // none. An error code can then be traced to the side that caused it.
        FailingStream source(data, c.Failing == FailingStream::FailReads ? c.Limit : -1, c.Code, FailingStream::FailReads);
        FailingStream dest({}, c.Failing == FailingStream::FailWrites ? c.Limit : -1, c.Code, FailingStream::FailWrites);
        dest.setShortWrites(c.ShortWrites);
        LoopThread t(4096);
        const int code = RunLoop(t, [&](LoopThread &AThread) {
            return c.Kind == Copy ? AThread.CopyStream(source, &dest, data.size(), true)
                                  : AThread.CompressStream(source, dest, true);
        });
        EXPECT_EQ(code, 0x1000 | c.Expected);
        EXPECT_TRUE(t.SysErrorMsg().contains(QLatin1String(c.Text))) << t.SysErrorMsg().toStdString();
    }
}

TEST(CopyThreadLoops, CompressAndDecompressRoundTrip)
{
    // A stretch that hardly compresses followed by a long run that compresses extremely well. On
    // the way back, a few input bytes unfold into far more output than one 4096-byte buffer holds.
    QByteArray data = RandomData(30000);
    data += QByteArray(70000, 'a');
    QBuffer deflated;
    deflated.open(QIODevice::ReadWrite);
    // Six bytes ahead of the compressed data. CompressStream has to write from the stream's
    // current position and leave them alone, which is why the checks below begin at offset 6.
    deflated.write("prefix");
    {
        QBuffer source(&data);
        source.open(QIODevice::ReadOnly);
        LoopThread t(4096);
        std::vector<Report> reports;
        t.SetOnProgress(Recorder(reports));
        EXPECT_EQ(RunLoop(t, [&](LoopThread &A) { return A.CompressStream(source, deflated, false); }), 0);
        EXPECT_EQ(t.Crc(), CrcOf(data));
        EXPECT_EQ(t.GetUTotal(), data.size());
        EXPECT_EQ(reports.back().Action, acCompress);
        EXPECT_EQ(reports.back().Count, data.size());
        EXPECT_FALSE(reports.back().SpeedLimit);
    }
    // Input fed in buffers has to give the same bytes as one call over everything. This holds as
    // long as both sides deflate with the same settings.
    EXPECT_EQ(deflated.data().mid(6), RawDeflate(data));

    struct Case
    {
        const char *Name;
        // The "trailing" bytes of the first case lie beyond the length passed in and must not be
        // consumed. The corrupt data starts with 0xFF, whose low bits announce a block of type 3;
        // deflate reserves that type, so decoding fails right at the beginning.
        QByteArray Compressed;
        bool WithDest;
        int Expected;
    } cases[] = {
        {"to a stream", deflated.data().mid(6) + "trailing", true, 0},
        {"count only", deflated.data().mid(6), false, 0},
        {"corrupt", QByteArray("\xff\xff\xff\xff garbage", 13), true, 0x104},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QBuffer source;
        source.setData(c.Compressed);
        source.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        LoopThread t(4096);
        EXPECT_EQ(RunLoop(t, [&](LoopThread &A) {
                      return A.DecompressStream(source, c.WithDest ? &out : nullptr,
                                                c.Expected ? c.Compressed.size() : deflated.size() - 6, true);
                  }),
                  c.Expected ? 0x1000 | c.Expected : 0);
        if (c.Expected == 0) {
            EXPECT_EQ(t.Crc(), CrcOf(data));
            EXPECT_EQ(t.GetUTotal(), data.size());
            EXPECT_EQ(out.data(), c.WithDest ? data : QByteArray());
            // The source stands right after the compressed data.
            EXPECT_EQ(source.pos(), deflated.size() - 6);
        }
    }
}

TEST(CopyThreadLoops, CountingWithoutDestinationReportsPrepare)
{
    const QByteArray data = RandomData(10000);
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    LoopThread t(4096);
    std::vector<Report> reports;
    t.SetOnProgress(Recorder(reports));
    EXPECT_EQ(RunLoop(t, [&](LoopThread &A) { return A.CopyStream(source, nullptr, data.size(), false); }), 0);
    EXPECT_EQ(t.Crc(), CrcOf(data));
    EXPECT_EQ(t.GetCTotal(), data.size());
    // 10000 bytes take two full buffers and a rest of 1808, so 3 reports. The loop makes no
    // announcement of its own, unlike the whole file copy, where one report comes on top.
    ASSERT_EQ(reports.size(), 3u);
    for (const Report &r : reports)
        EXPECT_EQ(r.Action, acPrepare);
}

TEST(CopyThreadLoops, RatioRoundsHalvesToEven)
{
    // In thousandths, 1 of 2000 is 0.5 and goes to 0, 3 is 1.5 and goes to 2, 5 is 2.5 and goes to
    // 2, and 7 is 3.5 and goes to 4. Thirds round to the nearest value. Empty totals must give
    // 1000 and not divide by zero.
    struct Case
    {
        qint64 U, C;
        bool Compress;
        int Ratio;
    } cases[] = {{2000, 1, true, 0}, {2000, 3, true, 2}, {2000, 5, true, 2}, {2000, 7, true, 4},
                 {3, 1, true, 333}, {3, 2, true, 667}, {0, 0, true, 1000}, {10, 5, false, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.U * 1000 + c.C);
        LoopThread t(16);
        t.SetCompress(c.Compress);
        RunLoop(t, [&](LoopThread &A) {
            A.AddCounters(c.U, c.C);
            return 0;
        });
        EXPECT_EQ(t.Ratio(), c.Ratio);
    }
}

TEST(CopyThreadLoops, AnEscapingExceptionStillFinishes)
{
    LoopThread t(16);
    // The lambda needs its return type written out: a body that just throws would otherwise be
    // deduced as void and not convert to the function type of Body.
    EXPECT_NE(RunLoop(t, [](LoopThread &) -> int { throw std::runtime_error("out of luck"); }), 0);
    EXPECT_TRUE(t.Done());
    EXPECT_EQ(t.SysErrorMsg(), QStringLiteral("out of luck"));
}

// ---- Stream copy thread -------------------------------------------------------------------

TEST(CopyStreamThread, CopiesTheLengthAndMapsFailures)
{
    const QByteArray data = RandomData(20000);
    // The source is read from offset 100, so 19900 of its 20000 bytes are left. The 25000 asked
    // for in "beyond the end" therefore run out and have to count as a read error.
    struct Case
    {
        const char *Name;
        qint64 Length;
        qint64 ReadLimit;
        qint64 WriteLimit;
        uint32_t Code;
        bool ShortWrites;
        int Expected;
    } cases[] = {
        {"part", 12345, -1, -1, 0, false, 0},
        {"nothing", 0, -1, -1, 0, false, 0},
        {"beyond the end", 25000, -1, -1, 0, false, 0x1004},
        {"read fails", 12345, 8192, -1, 30, false, 0x1004},
        {"short read", 12345, 3000, -1, 30, false, 0x1004},
        {"write fails", 12345, -1, 3000, 5, false, 0x1005},
        {"disk full", 12345, -1, 3000, 112, false, 0x1007},
        {"short write", 12345, -1, 3000, 112, true, 0x1007},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FailingStream source(data, c.ReadLimit, c.Code, FailingStream::FailReads);
        source.seek(100);
        FailingStream dest("head", c.WriteLimit, c.Code, FailingStream::FailWrites);
        // Puts the destination behind "head". Both streams are used from where they stand, so the
        // expected result is those four bytes followed by the source from offset 100.
        dest.seek(4);
        dest.setShortWrites(c.ShortWrites);
        TCopyStreamThread t(source, dest, c.Length, true, true, 4096, QThread::NormalPriority);
        std::vector<Report> reports;
        t.SetOnProgress(Recorder(reports));
        t.Start();
        EXPECT_TRUE(t.WaitFor());
        EXPECT_EQ(t.ErrorCode(), c.Expected);
        if (c.Expected == 0) {
            EXPECT_EQ(dest.data(), "head" + data.mid(100, int(c.Length)));
            // One report per buffer without an announcement: 12345 bytes give (12345 + 4095) /
            // 4096 = 4. A length of 0 gives no report at all, which is why the list is checked
            // before back() is used.
            EXPECT_EQ(reports.size(), size_t((c.Length + 4095) / 4096));
            if (!reports.empty()) {
                EXPECT_EQ(reports.back().Count, c.Length);
                EXPECT_TRUE(reports.back().SpeedLimit);
                EXPECT_TRUE(reports.back().InCreatorThread);
            }
        } else if (!c.ShortWrites) {
            EXPECT_FALSE(t.SysErrorMsg().isEmpty());
        }
    }
}

// ---- Streams --------------------------------------------------------------------------

TEST(CopyStreams, WriteStreamCreatesOnlyWhenAllowed)
{
    TestEnvironment env;
    const QString name = env.writeFile(QStringLiteral("exists.bin"), "old");
    try {
        TWriteFileStream s(name, false, FILE_FLAG_SEQUENTIAL_SCAN, 0);
        ADD_FAILURE() << "an existing file was opened";
    } catch (const ExtFileTools::EWriteFileStreamError &e) {
        EXPECT_EQ(e.ErrorCode(), 80);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("System error: ")));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("(0x00070050)")));
    }
    {
        TWriteFileStream s(name, true, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN, 0);
        EXPECT_EQ(s.Write("new!", 4), 4);
    }
    EXPECT_EQ(readFile(name), QByteArray("new!"));
    {
        // Opening the device works, so this stands outside the try block. The error is expected
        // from Write itself and not from a later close.
        TWriteFileStream full(QStringLiteral("/dev/full"), true, FILE_FLAG_SEQUENTIAL_SCAN, 0);
        try {
            full.Write("x", 1);
            ADD_FAILURE() << "a full disk took the write";
        } catch (const ExtFileTools::EWriteFileStreamError &e) {
            EXPECT_EQ(e.ErrorCode(), 112);
        }
    }
}

TEST(CopyStreams, TemporaryFilesAreUniqueAndLeaveNothingBehind)
{
    TestEnvironment env;
    const QString dir = env.path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(dir));
    auto a = OpenTempStream(dir, QStringLiteral("encrypt"));
    auto b = OpenTempStream(dir, QStringLiteral("encrypt"));
    // Both streams are open at once with the same folder and prefix, so the names have to differ
    // by more than what the caller passes in.
    EXPECT_NE(a->FileName(), b->FileName());
    EXPECT_TRUE(a->FileName().startsWith(dir + QStringLiteral("/encrypt")));
    EXPECT_EQ(a->write("abc", 3), 3);
    EXPECT_TRUE(a->seek(0));
    EXPECT_EQ(a->readAll(), QByteArray("abc"));
    // The folder is listed while both streams are still open, hidden entries included. The files
    // must already have no entry in it by then, although FileName() gives a path there, so nothing
    // would remain even if the program ended abruptly.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
    try {
        OpenTempStream(env.path(QStringLiteral("missing")), QStringLiteral("zip"));
        ADD_FAILURE() << "a temporary file in a missing folder";
    } catch (const EExtFileStreamError &e) {
        // A missing folder is reported as 2, "file not found", the same code that the writers show
        // when the folder of their destination is missing.
        EXPECT_EQ(e.ErrorCode(), 2u);
    }
}

} // namespace
