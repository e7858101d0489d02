/*
 * Runs copy, move, delete and trash operations on real files below a temporary root and checks the
 * returned code, where 0 means success, together with what is left on disk. The tree tests build a
 * small tree with makeTree and compare listing() snapshots, so a stray, lost or altered entry
 * shows up as a text difference. Modes and times are outside a listing and are checked through
 * statOf. The failure tables run their cases on one shared tree and compare it once at the end, so
 * no case may change anything.
 */
#include "platform/FileOperations.h"

#include "platform/ErrorCodes.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::readFile;

namespace {

// Uses lstat, so a link is described itself and not through its target. The structure starts out
// zeroed and the call's result is not looked at, so a missing path shows up as zeros in the
// caller's comparison.
struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Sets access and modification time alike, on a link itself if the path is one. For a folder, call
// it after the last change inside: adding or removing an entry updates the folder's own
// modification time.
void setTimes(const QString &path, time_t seconds, long nanos)
{
    const struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// A small tree: a/x.txt, a/sub/y.bin, a/sub/deeper/z.txt, a/empty/, a/link -> x.txt
void makeTree(testsupport::TestEnvironment &env, const QString &base)
{
    env.writeFile(base + "/x.txt", "x content");
    // The length is given because the content starts with a zero byte; measured as a C string it
    // would be empty. Three control bytes and six letters make 9.
    env.writeFile(base + "/sub/y.bin", QByteArray("\0\1\2binary", 9));
    env.writeFile(base + "/sub/deeper/z.txt", "z");
    // No file brings this folder into being, so it is made on its own; it shows whether an
    // operation carries empty folders along.
    QDir().mkpath(env.path(base + "/empty"));
    // The target is relative, so the link still finds its neighbour x.txt after the whole tree has
    // been copied or moved.
    QFile::link("x.txt", env.path(base + "/link"));
}

// Every entry below `root` as "relative path:content" (links as "->target").
QStringList listing(const QString &root)
{
    // Folders end in "/" and file content is in hex, so binary bytes compare as text: own.txt
    // holding "mine" becomes "own.txt:6d696e65".
    QStringList out;
    // QDir::System is needed for dangling links, which Qt leaves out otherwise. Without
    // FollowSymlinks the iterator does not descend into linked folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString rel = QDir(root).relativeFilePath(path);
        // Links are asked for first because isDir follows them and would report a linked folder as
        // a folder. Only the last part of the target is kept: symLinkTarget gives an absolute
        // path, which differs between a tree and its copy.
        if (info.isSymLink())
            out << rel + "->" + info.symLinkTarget().section('/', -1);
        else if (info.isDir())
            out << rel + "/";
        else
            out << rel + ":" + QString::fromLatin1(readFile(path).toHex());
    }
    // The order of directory entries depends on the file system; sorting makes two listings
    // comparable.
    out.sort();
    return out;
}

// Permission checks go by the effective user, and root may write into a folder of mode 0555, so
// the tests that expect a denial skip themselves.
bool isRoot() { return ::geteuid() == 0; }

} // namespace

TEST(FileOperations, CopyFileKeepsContentModeAndTimes)
{
    testsupport::TestEnvironment env;
    const QString src = env.writeFile("src/file.dat", "payload");
    ::chmod(QFile::encodeName(src).constData(), 0640);
    // The nanosecond part reveals a copy that keeps whole seconds only.
    setTimes(src, 1500000000, 123456789);

    // Into a folder that does not exist yet.
    const QString dst = env.path("dst/new/file copy.dat");
    ASSERT_EQ(copyItem(src, dst), 0u);
    EXPECT_EQ(readFile(dst), "payload");
    const struct stat st = statOf(dst);
    // The mask removes the file type bits. The mode must not depend on the umask: with 077, a file
    // merely created as 0640 would end up 0600.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(readFile(src), "payload");
    // No temporary file is left beside the copy.
    EXPECT_EQ(QDir(env.path("dst/new")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"file copy.dat"});
}

TEST(FileOperations, CopyReplacesAnExistingFileEvenReadOnly)
{
    testsupport::TestEnvironment env;
    const QString src = env.writeFile("src.txt", "new");
    // The old text is longer than the new one, so an overwrite in place that did not truncate
    // would leave its tail behind.
    const QString dst = env.writeFile("dst.txt", "old and longer");
    ::chmod(QFile::encodeName(dst).constData(), 0444);
    // Mode 0444 keeps an ordinary user from opening the file for writing, but replacing it by
    // another file needs write permission on the folder alone.
    ASSERT_EQ(copyItem(src, dst), 0u);
    EXPECT_EQ(readFile(dst), "new");

    // A link at the destination is replaced, not written through.
    const QString target = env.writeFile("target.txt", "untouched");
    const QString viaLink = env.path("via-link.txt");
    QFile::link(target, viaLink);
    ASSERT_EQ(copyItem(src, viaLink), 0u);
    EXPECT_FALSE(QFileInfo(viaLink).isSymLink());
    EXPECT_EQ(readFile(viaLink), "new");
    EXPECT_EQ(readFile(target), "untouched");
}

TEST(FileOperations, CopyTreeKeepsLinksAndMergesIntoExistingFolder)
{
    testsupport::TestEnvironment env;
    makeTree(env, "a");
    ::chmod(QFile::encodeName(env.path("a/sub")).constData(), 0750);
    // Writing children into b/sub updates that folder's time, so the value checked below holds
    // only if the copy sets folder times after filling the folder.
    setTimes(env.path("a/sub"), 1400000000, 0);

    ASSERT_EQ(copyItem(env.path("a"), env.path("b")), 0u);
    EXPECT_EQ(listing(env.path("b")), listing(env.path("a")));
    EXPECT_TRUE(QFileInfo(env.path("b/link")).isSymLink());
    EXPECT_EQ(statOf(env.path("b/sub")).st_mode & 07777, 0750u);
    EXPECT_EQ(statOf(env.path("b/sub")).st_mtim.tv_sec, 1400000000);

    // Into an existing folder: what is there stays, same names are replaced.
    env.writeFile("c/own.txt", "mine");
    env.writeFile("c/x.txt", "old x");
    ASSERT_EQ(copyItem(env.path("a"), env.path("c")), 0u);
    // The expected x.txt comes from the source's listing, so a surviving "old x" would fail the
    // comparison. own.txt is appended and the list sorted again to match the order listing()
    // returns.
    QStringList expected = listing(env.path("a"));
    expected << "own.txt:" + QString::fromLatin1(QByteArray("mine").toHex());
    expected.sort();
    EXPECT_EQ(listing(env.path("c")), expected);
}

TEST(FileOperations, CopyFailures)
{
    testsupport::TestEnvironment env;
    makeTree(env, "a");
    // A missing last part gives ERROR_FILE_NOT_FOUND, a missing folder before it
    // ERROR_PATH_NOT_FOUND, as does a file used as a folder (a/x.txt/below). A folder cannot go
    // into itself, which would never end. a/link points to a/x.txt, so that pair is one file under
    // two names and is refused, although a link to some other file is replaced. A file and a
    // folder do not replace each other: ERROR_FILE_EXISTS.
    const struct {
        QString source;
        QString dest;
        uint32_t code;
    } cases[] = {
        {env.path("a/missing.txt"), env.path("x"), ERROR_FILE_NOT_FOUND},
        {env.path("nofolder/missing.txt"), env.path("x"), ERROR_PATH_NOT_FOUND},
        {env.path("a"), env.path("a/sub/inside"), ERROR_INVALID_PARAMETER},
        {env.path("a"), env.path("a"), ERROR_INVALID_PARAMETER},
        {env.path("a/x.txt"), env.path("a/x.txt"), ERROR_INVALID_PARAMETER},
        {env.path("a/x.txt"), env.path("a/link"), ERROR_INVALID_PARAMETER},
        {env.path("a/x.txt"), env.path("a/sub"), ERROR_FILE_EXISTS},
        {env.path("a/sub"), env.path("a/x.txt"), ERROR_FILE_EXISTS},
        {env.path("a/x.txt"), env.path("a/x.txt/below"), ERROR_PATH_NOT_FOUND},
        {"", env.path("x"), ERROR_INVALID_PARAMETER},
        {env.path("a/x.txt"), "", ERROR_INVALID_PARAMETER},
    };
    const QStringList before = listing(env.path("a"));
    for (const auto &c : cases)
        EXPECT_EQ(copyItem(c.source, c.dest), c.code) << c.source.toStdString() << " -> " << c.dest.toStdString();
    EXPECT_EQ(listing(env.path("a")), before);
    // x lies outside a, where the listing does not reach; a refused copy must not leave an empty
    // destination there.
    EXPECT_FALSE(QFileInfo::exists(env.path("x")));
}

TEST(FileOperations, CopyIntoAReadOnlyFolderIsDenied)
{
    if (isRoot())
        GTEST_SKIP() << "permissions do not bind root";
    testsupport::TestEnvironment env;
    const QString src = env.writeFile("src.txt", "s");
    QDir().mkpath(env.path("ro"));
    ::chmod(QFile::encodeName(env.path("ro")).constData(), 0555);
    // EXPECT rather than ASSERT lets the test run on to the chmod below, which makes the folder
    // writable again so that its contents can be removed.
    EXPECT_EQ(copyItem(src, env.path("ro/src.txt")), ERROR_ACCESS_DENIED);
    ::chmod(QFile::encodeName(env.path("ro")).constData(), 0755);
}

TEST(FileOperations, MoveFilesAndTrees)
{
    testsupport::TestEnvironment env;
    makeTree(env, "a");
    const QStringList tree = listing(env.path("a"));

    // The folder moved/ does not exist yet, so a move creates missing parents just as a copy does.
    // The file goes back afterwards because the tree listing was taken before this step.
    ASSERT_EQ(moveItem(env.path("a/x.txt"), env.path("moved/x2.txt")), 0u);
    EXPECT_FALSE(QFileInfo::exists(env.path("a/x.txt")));
    EXPECT_EQ(readFile(env.path("moved/x2.txt")), "x content");
    ASSERT_EQ(moveItem(env.path("moved/x2.txt"), env.path("a/x.txt")), 0u);

    // To a new name, and onto an existing empty folder (the mail-folder move).
    ASSERT_EQ(moveItem(env.path("a"), env.path("b")), 0u);
    EXPECT_FALSE(QFileInfo::exists(env.path("a")));
    EXPECT_EQ(listing(env.path("b")), tree);
    QDir().mkpath(env.path("empty target"));
    // The trailing slashes change nothing, and the tree becomes the content of "empty target"
    // instead of a folder b inside it.
    ASSERT_EQ(moveItem(env.path("b/"), env.path("empty target/")), 0u);
    EXPECT_FALSE(QFileInfo::exists(env.path("b")));
    EXPECT_EQ(listing(env.path("empty target")), tree);
}

TEST(FileOperations, MoveMergesIntoAFolderThatHoldsFiles)
{
    testsupport::TestEnvironment env;
    makeTree(env, "a");
    const QStringList tree = listing(env.path("a"));
    env.writeFile("c/own.txt", "mine");
    // sub exists on both sides, so the merge has to go down a level: y.bin is replaced while
    // keep.txt beside it stays.
    env.writeFile("c/sub/y.bin", "old y");
    env.writeFile("c/sub/keep.txt", "keep");
    ASSERT_EQ(moveItem(env.path("a"), env.path("c")), 0u);
    EXPECT_FALSE(QFileInfo::exists(env.path("a")));
    QStringList expected = tree;
    expected << "own.txt:" + QString::fromLatin1(QByteArray("mine").toHex())
             << "sub/keep.txt:" + QString::fromLatin1(QByteArray("keep").toHex());
    expected.sort();
    EXPECT_EQ(listing(env.path("c")), expected);
}

TEST(FileOperations, MoveFailuresLeaveEverythingInPlace)
{
    testsupport::TestEnvironment env;
    makeTree(env, "a");
    // a/./x.txt is the source in another spelling, so comparing the two path strings would not be
    // enough to refuse it. Moving "/" is denied outright, whatever the destination.
    const struct {
        QString source;
        QString dest;
        uint32_t code;
    } cases[] = {
        {env.path("a/missing.txt"), env.path("x"), ERROR_FILE_NOT_FOUND},
        {env.path("nofolder/missing.txt"), env.path("x"), ERROR_PATH_NOT_FOUND},
        {env.path("a"), env.path("a/sub/inside"), ERROR_INVALID_PARAMETER},
        {env.path("a"), env.path("a"), ERROR_INVALID_PARAMETER},
        {env.path("a/x.txt"), env.path("a/./x.txt"), ERROR_INVALID_PARAMETER},
        {env.path("a/x.txt"), env.path("a/sub"), ERROR_FILE_EXISTS},
        {env.path("a/sub"), env.path("a/x.txt"), ERROR_FILE_EXISTS},
        {"/", env.path("x"), ERROR_ACCESS_DENIED},
        {"", env.path("x"), ERROR_INVALID_PARAMETER},
    };
    const QStringList before = listing(env.path("a"));
    for (const auto &c : cases)
        EXPECT_EQ(moveItem(c.source, c.dest), c.code) << c.source.toStdString() << " -> " << c.dest.toStdString();
    EXPECT_EQ(listing(env.path("a")), before);
    EXPECT_FALSE(QFileInfo::exists(env.path("x")));
}

TEST(FileOperations, MoveAcrossFileSystems)
{
    testsupport::TestEnvironment env;
    QTemporaryDir other(QStringLiteral("/dev/shm/karvel-fileops-XXXXXX"));
    // The device numbers tell whether the two folders are on different file systems. Only then
    // does rename() fail with EXDEV, so that the move has to copy the tree and delete the source.
    if (!other.isValid() || statOf(other.path()).st_dev == statOf(env.root()).st_dev)
        GTEST_SKIP() << "no second file system at hand";
    makeTree(env, "a");
    // A rename would keep this time by itself; across file systems it survives only if the copying
    // half of the move sets it.
    setTimes(env.path("a/sub/y.bin"), 1300000000, 5);
    const QStringList tree = listing(env.path("a"));

    ASSERT_EQ(moveItem(env.path("a"), other.path() + "/a"), 0u);
    EXPECT_FALSE(QFileInfo::exists(env.path("a")));
    EXPECT_EQ(listing(other.path() + "/a"), tree);
    EXPECT_EQ(statOf(other.path() + "/a/sub/y.bin").st_mtim.tv_sec, 1300000000);

    // And back onto a folder that exists there, file by file.
    env.writeFile("back/own.txt", "mine");
    ASSERT_EQ(moveItem(other.path() + "/a", env.path("back")), 0u);
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/a"));
    QStringList expected = tree;
    expected << "own.txt:" + QString::fromLatin1(QByteArray("mine").toHex());
    expected.sort();
    EXPECT_EQ(listing(env.path("back")), expected);
}

TEST(FileOperations, DeleteFilesLinksAndTrees)
{
    testsupport::TestEnvironment env;
    makeTree(env, "a");
    const QString outside = env.writeFile("outside/keep.txt", "keep");
    // A delete that followed this link would reach outside/keep.txt.
    QFile::link(env.path("outside"), env.path("a/dirlink"));

    // Removing x.txt first is what leaves a/link dangling for the later step.
    ASSERT_EQ(deleteItem(env.path("a/x.txt")), 0u);
    EXPECT_FALSE(QFileInfo::exists(env.path("a/x.txt")));
    // A link to a folder goes, what it points to stays (also with a trailing "/").
    ASSERT_EQ(deleteItem(env.path("a/dirlink/")), 0u);
    EXPECT_FALSE(QFileInfo(env.path("a/dirlink")).isSymLink());
    EXPECT_EQ(readFile(outside), "keep");
    // A dangling link is still something to delete.
    ASSERT_EQ(deleteItem(env.path("a/link")), 0u);
    ASSERT_EQ(deleteItem(env.path("a/")), 0u);
    EXPECT_FALSE(QFileInfo::exists(env.path("a")));

    // The parent of a still exists, so just the last part is missing; for nofolder/x the folder
    // itself is missing, which gives the other code.
    EXPECT_EQ(deleteItem(env.path("a")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(deleteItem(env.path("nofolder/x")), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(deleteItem(""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(deleteItem("/"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(deleteItem("//"), ERROR_ACCESS_DENIED);
}

// Only the check is exercised with spellings of the root: a delete that got
// past it would take the whole machine.
TEST(FileOperations, RootFolderInAnySpelling)
{
    testsupport::TestEnvironment env;
    QDir().mkpath(env.path("real/sub"));
    QFile::link("/", env.path("rootlink"));
    // Following the link and then ".." leads to real, the parent of the target, not to the folder
    // that holds the link.
    QFile::link(env.path("real/sub"), env.path("sublink"));
    QString up;  // from the temporary folder up to the root, with room to spare
    // Each "/" in the root's path stands for one level: /tmp/abc has 2, which gives 8 times "/..".
    // Steps beyond the top stay at "/", because the root is its own parent.
    for (int i = 0; i < env.root().count(QLatin1Char('/')) + 6; ++i)
        up += "/..";

    // A ".." behind a link starts from the link's target: rootlink/.. is the parent of "/", hence
    // the root, while sublink/.. is real. A folder that does not exist still cancels out with the
    // ".." after it, and an empty path is not the root.
    const struct {
        QString path;
        bool root;
    } cases[] = {
        {"/", true},
        {"//", true},
        {"///", true},
        {"/.", true},
        {"/./", true},
        {"/..", true},
        {"/tmp/..", true},
        {"/no-such-folder-h1/..", true},
        {env.root() + up, true},
        {env.root() + up + "/", true},
        {env.path("rootlink/."), true},
        {env.path("rootlink/.."), true},
        {env.path("sublink/..") + up, true},
        // A link names itself, not the folder it points to.
        {env.path("rootlink"), false},
        {env.path("rootlink/"), false},
        {"/tmp", false},
        {"/tmp/", false},
        {"/tmp/.", false},
        {env.path("real/sub/.."), false},
        {env.path("sublink/.."), false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isRootFolder(c.path), c.root) << c.path.toStdString();

    // Relative paths are taken from the current folder.
    const QString saved = QDir::currentPath();
    // The current folder belongs to the whole process, so the three answers are stored and the old
    // folder restored before they are checked.
    ASSERT_TRUE(QDir::setCurrent(env.path("real/sub")));
    // Dropping the first "/" makes the path relative. It starts two levels below the environment's
    // root, which the six spare steps cover.
    const bool dotDots = isRootFolder(up.mid(1));
    const bool here = isRootFolder(".");
    const bool parent = isRootFolder("..");
    QDir::setCurrent(saved);
    EXPECT_TRUE(dotDots);
    EXPECT_FALSE(here);
    EXPECT_FALSE(parent);
}

TEST(FileOperations, DeleteInAReadOnlyFolderIsDenied)
{
    if (isRoot())
        GTEST_SKIP() << "permissions do not bind root";
    testsupport::TestEnvironment env;
    // Removing a file needs write permission on its folder, not on the file, so mode 0555 on ro is
    // what blocks the delete.
    const QString file = env.writeFile("ro/file.txt", "f");
    ::chmod(QFile::encodeName(env.path("ro")).constData(), 0555);
    EXPECT_EQ(deleteItem(file), ERROR_ACCESS_DENIED);
    ::chmod(QFile::encodeName(env.path("ro")).constData(), 0755);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST(FileOperations, TrashLandsInTheTemporaryDataHome)
{
    // Where a trash of the real account would be, to see that nothing goes there.
    const QString realData = qEnvironmentVariableIsEmpty("XDG_DATA_HOME")
                                 ? QDir::homePath() + "/.local/share"
                                 : qEnvironmentVariable("XDG_DATA_HOME");
    // realData has to be read before this line, because the environment redirects the data home;
    // read later, it would name the temporary one.
    testsupport::TestEnvironment env;
    // Including the temporary folder's name keeps an entry left in the real trash by another run
    // from being taken for this one.
    const QString uniqueName = "karvel-trash-test-" + QFileInfo(env.root()).fileName();
    const QString file = env.writeFile(uniqueName + ".txt", "to the trash");
    makeTree(env, uniqueName);

    ASSERT_EQ(trashItem(file), 0u);
    ASSERT_EQ(trashItem(env.path(uniqueName) + "/"), 0u);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(env.path(uniqueName)));

    const QString trash = env.home() + "/.local/share/Trash";
    EXPECT_EQ(readFile(trash + "/files/" + uniqueName + ".txt"), "to the trash");
    // A file two levels down shows that the folder went into the trash with its content.
    EXPECT_TRUE(QFileInfo(trash + "/files/" + uniqueName + "/sub/deeper/z.txt").isFile());
    // In the desktop trash format an entry in files/ has a partner in info/ with ".trashinfo"
    // added to its name, which records the original path for restoring.
    const QByteArray info = readFile(trash + "/info/" + uniqueName + ".txt.trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    EXPECT_TRUE(info.contains("Path=")) << info.toStdString();
    EXPECT_FALSE(QFileInfo::exists(realData + "/Trash/files/" + uniqueName + ".txt"));
    EXPECT_FALSE(QFileInfo::exists(realData + "/Trash/files/" + uniqueName));

    EXPECT_EQ(trashItem(file), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(trashItem(""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(trashItem("/"), ERROR_ACCESS_DENIED);
}

TEST(FileOperations, RefreshDesktopTouchesNothing)
{
    testsupport::TestEnvironment env;
    // The snapshot covers names, content and link targets below the root; a change of times or
    // modes alone would not show.
    const QStringList before = listing(env.root());
    refreshDesktop();
    EXPECT_EQ(listing(env.root()), before);
}
