/*
 * Checks folder deletion and shell folder lookups against files created in a test environment. The
 * deletion tests build a tree through one fixture, call DeleteDirTree, and compare its three
 * counters with what is left on disk, while a folder outside the tree shows whether a link was
 * followed. Mounts are not real: a scoped volume list replaces the system's, so mount limits, free
 * space and network roots can be tested with chosen figures. A hook or list replaced for a test is
 * put back before that test ends, as the next one expects the defaults.
 */
#include "ui/ShellFolders.h"

#include "foundation/NumberUtils.h"
#include "platform/Volumes.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/VolumeFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using testsupport::TestEnvironment;

// A tree with nested folders, a hidden and a read-only file, an empty
// folder, and links to a folder and a file outside it.
struct TreeFixture
{
    // env comes first because the two paths below are initialised from it, and members are built
    // in order of declaration.
    TestEnvironment env;
    QString tree = env.path(QStringLiteral("work/tree"));
    QString outside = env.path(QStringLiteral("work/outside"));

    TreeFixture()
    {
        env.writeFile(QStringLiteral("work/outside/keep.txt"), "keep");
        env.writeFile(QStringLiteral("work/tree/a.txt"), "a");
        env.writeFile(QStringLiteral("work/tree/ro.txt"), "ro");
        // Read-only for everybody, yet it must go: on Unix removing a file needs write permission
        // on its folder, not on the file.
        QFile::setPermissions(tree + QStringLiteral("/ro.txt"),
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        env.writeFile(QStringLiteral("work/tree/sub/b.txt"), "b");
        env.writeFile(QStringLiteral("work/tree/sub/deeper/c.txt"), "c");
        env.writeFile(QStringLiteral("work/tree/sub/deeper/.hidden"), "h");
        QDir().mkpath(tree + QStringLiteral("/empty"));
        QFile::link(outside, tree + QStringLiteral("/link-to-folder"));
        QFile::link(outside + QStringLiteral("/keep.txt"), tree + QStringLiteral("/sub/link-to-file"));
    }
    // Reads the content rather than asking for existence, so a file emptied through one of the
    // links is noticed too. Both links lead here: one to the folder, one to this very file.
    bool OutsideIntact() const
    {
        return testsupport::readFile(outside + QStringLiteral("/keep.txt")) == "keep";
    }
};

} // namespace

TEST(DeleteDirTree, RemovesTheTreeButNothingALinkPointsTo)
{
    TreeFixture f;
    unsigned dirs = 0, files = 0, errors = 0;
    EXPECT_TRUE(DeleteDirTree(f.tree, QString(), true, dirs, files, errors));
    EXPECT_FALSE(QFileInfo::exists(f.tree));
    EXPECT_TRUE(f.OutsideIntact());
    // tree, sub, deeper, empty; a.txt, ro.txt, b.txt, c.txt, .hidden and the two links.
    EXPECT_EQ(dirs, 4u);
    EXPECT_EQ(files, 7u);
    EXPECT_EQ(errors, 0u);
}

TEST(DeleteDirTree, KeepsTheBaseOrTakesASubFolder)
{
    TreeFixture f;
    unsigned dirs = 0, files = 0, errors = 0;
    EXPECT_TRUE(DeleteDirTree(f.tree, QStringLiteral("sub"), false, dirs, files, errors));
    EXPECT_FALSE(QFileInfo::exists(f.tree + QStringLiteral("/sub")));
    EXPECT_EQ(dirs, 2u);    // sub and deeper
    EXPECT_EQ(files, 4u);   // b.txt, link-to-file, c.txt, .hidden
    // errors is not reset, so its check further down covers both deletions. This second one finds
    // what the first left: the folder empty, and a.txt, ro.txt and link-to-folder as the three
    // files.
    dirs = files = 0;
    EXPECT_TRUE(DeleteDirTree(f.tree, QString(), false, dirs, files, errors));
    EXPECT_TRUE(QDir(f.tree).exists());
    // Hidden and System are named so that a leftover dot file or broken link would make the folder
    // count as not empty.
    EXPECT_TRUE(QDir(f.tree).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(dirs, 1u);    // empty
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(errors, 0u);
    EXPECT_TRUE(f.OutsideIntact());
    // A folder that is not there gives nothing.
    dirs = files = 0;
    EXPECT_TRUE(DeleteDirTree(f.env.path(QStringLiteral("work/none")), QString(), true, dirs, files, errors));
    EXPECT_EQ(dirs + files + errors, 0u);
}

TEST(DeleteDirTree, ABaseThatIsALinkGoesAlone)
{
    TreeFixture f;
    unsigned dirs = 0, files = 0, errors = 0;
    EXPECT_TRUE(DeleteDirTree(f.tree + QStringLiteral("/link-to-folder"), QString(), true, dirs, files, errors));
    EXPECT_FALSE(QFileInfo(f.tree + QStringLiteral("/link-to-folder")).isSymLink());
    EXPECT_TRUE(f.OutsideIntact());
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(dirs, 0u);
}

TEST(DeleteDirTree, AFailedRemovalCountsOnceAndKeepsItsFolders)
{
    TreeFixture f;
    // The hook refuses b.txt alone and really removes everything else, so the counts and the disk
    // can be compared. The old hook is kept and put back right after the call, before any check.
    const TRemoveEntry previous = SetRemoveEntry([](const QString &path, bool folder) {
        if (path.endsWith(QLatin1String("/b.txt")))
            return false;
        return folder ? QDir().rmdir(path) : QFile::remove(path);
    });
    unsigned dirs = 0, files = 0, errors = 0;
    EXPECT_FALSE(DeleteDirTree(f.tree, QString(), true, dirs, files, errors));
    SetRemoveEntry(previous);
    // One failure, one error: sub and tree cannot go while b.txt is in them, but they add nothing
    // here. Seven files less b.txt gives the six below.
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(dirs, 2u);    // deeper and empty; sub and tree keep b.txt
    EXPECT_EQ(files, 6u);
    EXPECT_TRUE(QFileInfo::exists(f.tree + QStringLiteral("/sub/b.txt")));
    EXPECT_FALSE(QFileInfo::exists(f.tree + QStringLiteral("/a.txt")));
    EXPECT_TRUE(f.OutsideIntact());
}

TEST(DeleteDirTree, StaysOnTheFileSystemItStartsOn)
{
    TreeFixture f;
    // The mount point in the list is a canonical path, and kept is compared with the same form, so
    // links in the path of the test folder must be resolved first.
    const QString real = QFileInfo(f.tree).canonicalFilePath();
    const QString mounted = real + QStringLiteral("/sub/deeper");
    platform::ScopedVolumeSource volumes({testsupport::vol("/dev/sda1", "/", "ext4"),
                                          testsupport::vol("/dev/sdb1", mounted.toUtf8().constData(), "vfat")});
    unsigned dirs = 0, files = 0, errors = 0;
    QStringList kept;
    EXPECT_FALSE(DeleteDirTree(f.tree, QString(), true, dirs, files, errors, &kept));
    EXPECT_EQ(kept, QStringList{mounted});
    EXPECT_EQ(errors, 1u);
    // What is mounted there stays whole; the folders above it stay too.
    EXPECT_TRUE(QFileInfo::exists(mounted + QStringLiteral("/c.txt")));
    EXPECT_TRUE(QFileInfo::exists(mounted + QStringLiteral("/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(f.tree + QStringLiteral("/sub/b.txt")));
    EXPECT_FALSE(QFileInfo::exists(f.tree + QStringLiteral("/a.txt")));
    EXPECT_EQ(dirs, 1u);    // empty
    EXPECT_EQ(files, 5u);   // a.txt, ro.txt, b.txt and the two links
    EXPECT_TRUE(f.OutsideIntact());
}

TEST(DeleteDirTree, RefusesTheRootAndTheHomeFolder)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("home/precious.txt"), "p");
    // Different spellings of the root, then the home folder with and without a trailing slash, and
    // the folder that holds it: deleting a parent would take the home folder along.
    const QString cases[] = {QStringLiteral("/"), QStringLiteral("//"), QStringLiteral("/tmp/.."), env.home(),
                             env.home() + QStringLiteral("/"), env.root()};
    for (const QString &base : cases) {
        unsigned dirs = 0, files = 0, errors = 0;
        EXPECT_TRUE(IsProtectedFolder(base)) << base.toStdString();
        EXPECT_FALSE(DeleteDirTree(base, QString(), true, dirs, files, errors)) << base.toStdString();
        EXPECT_EQ(errors, 1u);
        EXPECT_EQ(dirs + files, 0u);
    }
    // Also when reached through a link or as base and sub folder.
    QFile::link(env.home(), env.path(QStringLiteral("homelink")));
    EXPECT_TRUE(IsProtectedFolder(env.path(QStringLiteral("homelink"))));
    unsigned dirs = 0, files = 0, errors = 0;
    EXPECT_FALSE(DeleteDirTree(env.root(), QStringLiteral("home"), false, dirs, files, errors));
    EXPECT_TRUE(QFileInfo::exists(env.home() + QStringLiteral("/precious.txt")));
    // Protection covers the home folder and what lies above it, not its subfolders.
    EXPECT_FALSE(IsProtectedFolder(env.path(QStringLiteral("home/Documents"))));
}

TEST(ShellFolders, FreeSpaceLabelsAndNetworkRoot)
{
    TestEnvironment env;
    QDir().mkpath(env.path(QStringLiteral("vol/data")));
    QDir().mkpath(env.path(QStringLiteral("net/share")));
    platform::VolumeInfo root = testsupport::vol("/dev/sda1", "/", "ext4");
    root.freeBytes = 3 * 1024 * 1024;
    root.totalBytes = 8 * 1024 * 1024;
    platform::VolumeInfo stick = testsupport::vol("/dev/sdb1", "", "vfat", "BACKUP", true);
    stick.mountPoint = QFileInfo(env.path(QStringLiteral("vol"))).canonicalFilePath();
    stick.freeBytes = 1536;
    stick.totalBytes = 4096;
    platform::VolumeInfo share = testsupport::vol("//srv/share", "", "cifs");
    share.mountPoint = QFileInfo(env.path(QStringLiteral("net/share"))).canonicalFilePath();
    platform::ScopedVolumeSource volumes({root, stick, share});

    // data is no mount point itself; the figures come from the mount it lies on. /usr below
    // belongs to the root volume, with 3 of 8 MiB free.
    EXPECT_EQ(FreeSpaceHint(stick.mountPoint + QStringLiteral("/data")),
              SizeToStr(1536) + QStringLiteral(" free of ") + SizeToStr(4096));
    EXPECT_EQ(FreeSpaceHint(QStringLiteral("/usr")),
              SizeToStr(3 * 1024 * 1024) + QStringLiteral(" free of ") + SizeToStr(8 * 1024 * 1024));
    EXPECT_EQ(FreeSpaceHint(share.mountPoint), QString());   // no figures
    EXPECT_EQ(FreeSpaceHint(QString()), QString());

    EXPECT_TRUE(IsNetworkPath(share.mountPoint + QStringLiteral("/x")));
    EXPECT_FALSE(IsNetworkPath(stick.mountPoint));
    // The network root is the folder holding the share's mount, here net.
    EXPECT_EQ(ShellRootPath(srNetwork), QFileInfo(share.mountPoint).absolutePath());
    EXPECT_EQ(ShellRootPath(srComputer), QStringLiteral("/"));
    EXPECT_EQ(ShellRootPath(srDocuments), env.path(QStringLiteral("home/Documents")));

    TShellFolderModel model;
    const QModelIndex index = model.index(stick.mountPoint);
    // The volume label is added to the mount point's name only; the folder data below shows its
    // bare name.
    EXPECT_EQ(model.data(index).toString(), QStringLiteral("vol (BACKUP)"));
    EXPECT_EQ(model.data(model.index(stick.mountPoint + QStringLiteral("/data"))).toString(), QStringLiteral("data"));
}

TEST(ShellFolders, NoNetworkRootWithoutNetworkMounts)
{
    platform::ScopedVolumeSource volumes({testsupport::vol("/dev/sda1", "/", "ext4")});
    EXPECT_EQ(ShellRootPath(srNetwork), QString());
}
