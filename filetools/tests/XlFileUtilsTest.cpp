// Tests of the long-path wrappers.

#include "filetools/XlFileUtils.h"

#include "filetools/ExtFileTools.h"
#include "filetools/GZipFiles.h"
#include "filetools/ZipWrite.h"
#include "filetools/tests/ToolProcess.h"
#include "platform/ExtAttributes.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

// The copy threads and the zip writer work on the long-path forms of their
// names: sources and destinations whose paths pass the Windows threshold
// (on both sides of it) are copied, gzipped and zipped like short ones.
TEST(XlPathName, NamesPastTheThresholdAreCopiedGzippedAndZipped)
{
    testsupport::TestEnvironment env;
    const QByteArray data = QByteArray("long names\n").repeated(500);
    // The first two lengths sit directly on either side of the threshold, so an off-by-one in the
    // choice of the path form shows here.
    for (int length : {XlPathThreshold - 1, XlPathThreshold, 300, 1000}) {
        SCOPED_TRACE(length);
        QString dir = env.path(QStringLiteral("n%1").arg(length));
        // Fills the folder path to about 40 characters short of the wanted length, in names of at
        // most 60. The slash comes on top: for length 300 and a path of 250, a slash and ten
        // letters give 261, which leaves 39 for the file name.
        while (dir.size() < length - 40)
            dir += QLatin1Char('/') + QString(qMin(60, length - 40 - int(dir.size())), QLatin1Char('d'));
        ASSERT_TRUE(QDir().mkpath(dir));
        auto name = [&](const QString &AExt) {
            const QString base = dir + QStringLiteral("/f.");
            // Pads with x so that the whole path has exactly the wanted length whatever the
            // extension: for length 300, a base of 264 and txt, 300 - 264 - 3 - 1 = 32 letters. If
            // the root alone is too long, one letter remains and the size assertion below stops
            // the test.
            return base + QString(qMax(1, length - int(base.size()) - int(AExt.size()) - 1), QLatin1Char('x'))
                   + QLatin1Char('.') + AExt;
        };
        const QString source = name(QStringLiteral("txt"));
        ASSERT_EQ(source.size(), length);
        env.writeFile(source.mid(env.root().size() + 1), data);

        const QString copy = name(QStringLiteral("copy"));
        TCopyThread c(source, copy, true, 4096, QThread::NormalPriority);
        // Set before Start; the results are read only after WaitFor, since until then the thread
        // may still be writing.
        c.SetVerify(true);
        c.Start();
        c.WaitFor();
        EXPECT_EQ(c.ErrorCode(), 0) << c.SysErrorMsg().toStdString();
        EXPECT_EQ(testsupport::readFile(copy), data);

        const QString gz = name(QStringLiteral("gz"));
        TGZipThread g(source, gz, nullptr, true, 4096, QThread::NormalPriority);
        g.Start();
        g.WaitFor();
        EXPECT_EQ(g.ErrorCode(), 0) << g.SysErrorMsg().toStdString();
        EXPECT_EQ(tooltest::RunToolProcess(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}).ExitCode, 0);

        const QString zipName = name(QStringLiteral("zip"));
        {
            // The block ends the writer before unzip opens the archive. Inside it the order
            // counts: entries first, then the directory that lists them, then the check of the
            // whole.
            TZipWrite zip(zipName, dir, QByteArray(), 0, 0);
            zip.AddFile(source, true);
            // With false the entry is stored, not deflated, so both kinds of entry meet a long
            // name.
            zip.AddFile(copy, false);
            zip.WriteDirectory();
            zip.Verify();
        }
        EXPECT_EQ(tooltest::RunToolProcess(QStringLiteral("unzip"), {QStringLiteral("-tq"), zipName}).ExitCode, 0);
    }
}

TEST(XlFileUtils, WrappersWorkOnNamesBeyondTheWindowsThreshold)
{
    testsupport::TestEnvironment env;
    // Nested folders so that the whole path is well beyond 248 characters.
    QString dir = env.root();
    // Each round adds 61 characters, and the file name below another 201. Only the path as a whole
    // is long: every single name stays under the 255 bytes Linux allows.
    while (dir.size() < 400)
        dir += QLatin1Char('/') + QString(60, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString file = dir + QLatin1Char('/') + QString(200, QLatin1Char('f'));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("long");
    }
    ASSERT_GE(file.size(), XlPathThreshold);
    EXPECT_TRUE(XlFileExists(file));
    EXPECT_FALSE(XlDirectoryExists(file));
    EXPECT_TRUE(XlDirectoryExists(dir));
    EXPECT_FALSE(XlFileExists(dir));
    EXPECT_EQ(XlFileGetAttr(file), 0x20);
    // With false as the last argument the bit is added, not cleared: the archive bit 0x20 becomes
    // 0x20 | 0x02 = 0x22.
    EXPECT_EQ(XlFileSetClearAttr(file, FILE_ATTRIBUTE_HIDDEN, false), 0u);
    EXPECT_EQ(XlFileGetAttr(file), 0x22);
    TWin32FindData fd;
    EXPECT_TRUE(XlFindFile(file, fd));
    EXPECT_EQ(FindDataSize(fd), 4);
    EXPECT_EQ(fd.cFileName, QString(200, QLatin1Char('f')));
    EXPECT_EQ(fd.dwFileAttributes, 0x22u);
    // Only files are found; an existing folder counts as not found.
    EXPECT_FALSE(XlFindFile(dir, fd));
    const QString moved = dir + QStringLiteral("/moved");
    EXPECT_EQ(XlMoveFile(file, moved), 0u);
    EXPECT_EQ(XlDeleteFile(moved, true), 0u);
    EXPECT_FALSE(QFileInfo::exists(moved));
}

TEST(XlFileUtils, ExistenceOfLinks)
{
    testsupport::TestEnvironment env;
    const QString file = env.writeFile(QStringLiteral("f.txt"), "f");
    QDir(env.root()).mkdir(QStringLiteral("d"));
    // The targets are relative, so they are resolved from the folder of the link, the root.
    // symlink does not check that its target exists, which makes the dangling link possible.
    auto link = [&](const char *target, const char *name) {
        const QString path = env.path(QLatin1String(name));
        EXPECT_EQ(::symlink(target, QFile::encodeName(path).constData()), 0);
        return path;
    };
    const QString toFile = link("f.txt", "tofile");
    const QString toDir = link("d", "todir");
    const QString dangling = link("nothing", "dangling");
    struct Case {
        QString name;
        bool follow;
        // The expected answers. A link to a folder counts as a folder whether it is followed or
        // not. The dangling link is where following matters: followed it is nothing, not followed
        // the link itself counts as a file.
        bool file, dir;
    } cases[] = {
        {toFile, true, true, false},   {toFile, false, true, false},
        {toDir, true, false, true},    {toDir, false, false, true},
        {dangling, true, false, false}, {dangling, false, true, false},
        {file, true, true, false},     {env.path(QStringLiteral("missing")), true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + (c.follow ? " follow" : ""));
        EXPECT_EQ(XlFileExists(c.name, c.follow), c.file);
        EXPECT_EQ(XlDirectoryExists(c.name, c.follow), c.dir);
    }
    // 0x400 is the Windows reparse point bit, which marks the link itself: 0x400 | 0x20 for a link
    // to a file, and 0x10 more for one to a folder.
    EXPECT_EQ(XlFileGetAttr(toFile, false), 0x420);
    EXPECT_EQ(XlFileGetAttr(toDir, false), 0x430);
    EXPECT_EQ(XlFileGetAttr(env.path(QStringLiteral("missing"))), -1);
}

TEST(XlMoveFile, NeverReplacesAndReportsMissingNames)
{
    testsupport::TestEnvironment env;
    const QString a = env.writeFile(QStringLiteral("a.txt"), "a");
    const QString b = env.writeFile(QStringLiteral("b.txt"), "b");
    // The results are Windows error codes: 183 means that the name already exists, 2 that a file
    // was not found. A bare rename() would replace b without a word.
    EXPECT_EQ(XlMoveFile(a, b), 183u);
    EXPECT_EQ(testsupport::readFile(b), QByteArray("b"));
    EXPECT_EQ(XlMoveFile(env.path(QStringLiteral("missing")), env.path(QStringLiteral("x"))), 2u);
    // A missing target folder gives 2 as well. The source has to survive both failed moves,
    // because the next line moves it.
    EXPECT_EQ(XlMoveFile(a, env.path(QStringLiteral("no/such/x"))), 2u);
    EXPECT_EQ(XlMoveFile(a, env.path(QStringLiteral("c.txt"))), 0u);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(testsupport::readFile(env.path(QStringLiteral("c.txt"))), QByteArray("a"));
    // Folders move as well.
    QDir(env.root()).mkpath(QStringLiteral("d1/x"));
    EXPECT_EQ(XlMoveFile(env.path(QStringLiteral("d1")), env.path(QStringLiteral("d2"))), 0u);
    EXPECT_TRUE(QFileInfo(env.path(QStringLiteral("d2/x"))).isDir());
}

TEST(XlMoveFile, MovesAFileToAnotherFileSystem)
{
    testsupport::TestEnvironment env;
    // /dev/shm is a memory file system on every Linux machine; skip where it
    // shares the device with the temporary folder.
    struct stat a, b;
    // A rename cannot cross file systems, so only with two different devices must the move copy
    // the data and then remove the source.
    if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(env.root()).constData(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    const QString src = env.writeFile(QStringLiteral("move.bin"), QByteArray(100000, 'm'));
    ::chmod(QFile::encodeName(src).constData(), 0640);
    const TFileTime when = UnixToFileTime(1500000000);
    ASSERT_EQ(SetFileModTime(src, when, false), 0u);
    // This name lies outside the test folder, so the process id keeps parallel runs apart and the
    // test removes the file itself. It does so before the move too, as a leftover would make the
    // move fail with 183.
    const QString dst = QStringLiteral("/dev/shm/karvel-xlmove-%1").arg(::getpid());
    ::unlink(QFile::encodeName(dst).constData());
    EXPECT_EQ(XlMoveFile(src, dst), 0u);
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_EQ(testsupport::readFile(dst), QByteArray(100000, 'm'));
    EXPECT_EQ(GetFileWriteTime(dst), when);
    struct stat st;
    ::stat(QFile::encodeName(dst).constData(), &st);
    // A newly created file commonly gets 0644, so 0640 shows that the mode was carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ::unlink(QFile::encodeName(dst).constData());
}

TEST(XlDeleteFile, ClearsReadOnlyAndDeletesIfItExists)
{
    testsupport::TestEnvironment env;
    const QString f = env.writeFile(QStringLiteral("ro.txt"), "x");
    ASSERT_EQ(setWinFileAttributes(f, FILE_ATTRIBUTE_READONLY, true), 0u);
    EXPECT_EQ(XlDeleteFile(f, true), 0u);
    EXPECT_FALSE(QFileInfo::exists(f));
    EXPECT_EQ(XlDeleteFile(f, false), 2u);
    EXPECT_EQ(XlDeleteFile(f, true), 2u); // the attributes cannot be read
    // The same missing file that gave 2 above is a success here.
    EXPECT_EQ(XlDeleteFileIfExists(f, true), 0u);
    EXPECT_EQ(XlDeleteFileIfExists(env.path(QStringLiteral("missing")), false), 0u);
    QDir(env.root()).mkdir(QStringLiteral("dir"));
    // Folders are refused with 5, access denied in Windows terms.
    EXPECT_EQ(XlDeleteFile(env.path(QStringLiteral("dir")), false), 5u);
    const QString g = env.writeFile(QStringLiteral("g.txt"), "g");
    EXPECT_EQ(XlDeleteFileIfExists(g, false), 0u);
    EXPECT_FALSE(QFileInfo::exists(g));
}
