/*
 * Checks files that are written out of sight and put under their final name in one step. The path
 * through PendingFile is create() or reserve(), writing through writePath(), then place(); without
 * a successful place() the destructor removes what was written. The tests therefore keep the
 * object in an inner block and look at the folder after it. A second group plants leftovers with
 * the same name pattern and checks which ones removeStalePendingFiles() takes.
 */
#include "platform/PendingFile.h"

#include "platform/ErrorCodes.h"

#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace platform;

namespace {

const QString kPrefix = QStringLiteral(".pk-");

// Lists hidden files too, since pending names begin with a dot. Folders are left out, and the
// order by name lets a list be compared as a whole.
QStringList entries(const QString &AFolder)
{
    return QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Permission bits of the file, or 0 if stat fails; a link is followed.
mode_t modeOf(const QString &AName)
{
    struct stat st;
    return ::stat(QFile::encodeName(AName).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask can be read here only by setting it, so it is 0 for a moment for the whole process.
mode_t umaskNow()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool writeThrough(const QString &APath, const QByteArray &AData)
{
    QFile f(APath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(AData) == AData.size();
}

QByteArray content(const QString &APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

class InAFolder : public ::testing::Test
{
protected:
    QString folder() const { return env.path(QStringLiteral("out")); }
    QString at(const QString &AName) const { return folder() + QLatin1Char('/') + AName; }
    void SetUp() override { QDir().mkpath(folder()); }
    testsupport::TestEnvironment env;
};

// The parameter goes to create() as its last argument: true asks for a file with a name.
class PendingFiles : public InAFolder, public ::testing::WithParamInterface<bool>
{
};

// With a name (where the file system has no unnamed files) and without.
TEST_P(PendingFiles, ANewFileAppearsOnlyWholeWithTheUsualMode)
{
    const bool named = GetParam();
    {
        PendingFile p;
        ASSERT_EQ(p.create(folder(), kPrefix, named), 0u);
        EXPECT_EQ(p.hasName(), named);
        // Nobody else may read it while it is written (a file without a
        // name nobody else can reach).
        if (named) {
            EXPECT_EQ(modeOf(p.writePath()), mode_t(0600));
        }
        // A file without a name has no folder entry, yet writePath() must still open.
        EXPECT_EQ(entries(folder()).size(), named ? 1 : 0);
        ASSERT_TRUE(writeThrough(p.writePath(), "new data"));
        EXPECT_FALSE(QFile::exists(at(QStringLiteral("a.txt"))));
        ASSERT_EQ(p.place(at(QStringLiteral("a.txt"))), 0u);
    }
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(content(at(QStringLiteral("a.txt"))), QByteArray("new data"));
    // The private 0600 ends with place(): with a umask of 022 the result is 0644.
    EXPECT_EQ(modeOf(at(QStringLiteral("a.txt"))), mode_t(0666 & ~umaskNow()));
}

TEST_P(PendingFiles, AReplacementKeepsTheOldFilesModeAndLeavesNothingBehind)
{
    const bool named = GetParam();
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444), mode_t(0755)}) {
        // Shown in decimal: mode 0640 appears as 416.
        SCOPED_TRACE(mode);
        const QString target = at(QStringLiteral("b.txt"));
        // The 0444 file of an earlier round could not be opened for writing, so it is removed
        // first.
        QFile::remove(target);
        ASSERT_TRUE(writeThrough(target, "old"));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
        {
            PendingFile p;
            ASSERT_EQ(p.create(folder(), kPrefix, named), 0u);
            ASSERT_TRUE(writeThrough(p.writePath(), "newer"));
            EXPECT_EQ(content(target), QByteArray("old"));
            ASSERT_EQ(p.place(target), 0u);
        }
        EXPECT_EQ(content(target), QByteArray("newer"));
        EXPECT_EQ(modeOf(target), mode);
        EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("b.txt")});
    }
}

TEST_P(PendingFiles, AFileNotPutInPlaceIsGoneAndTheOldStays)
{
    const bool named = GetParam();
    const QString target = at(QStringLiteral("c.txt"));
    ASSERT_TRUE(writeThrough(target, "old"));
    {
        PendingFile p;
        ASSERT_EQ(p.create(folder(), kPrefix, named), 0u);
        ASSERT_TRUE(writeThrough(p.writePath(), "half"));
    }
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("c.txt")});
    EXPECT_EQ(content(target), QByteArray("old"));
    // A place that cannot be taken (a folder of that name): an error, the
    // folder as it was, and nothing left once the file is given up.
    QDir().mkpath(at(QStringLiteral("d")));
    {
        PendingFile p;
        ASSERT_EQ(p.create(folder(), kPrefix, named), 0u);
        ASSERT_TRUE(writeThrough(p.writePath(), "x"));
        EXPECT_NE(p.place(at(QStringLiteral("d"))), 0u);
        EXPECT_TRUE(QFileInfo(at(QStringLiteral("d"))).isDir());
    }
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("c.txt")});
}

TEST_P(PendingFiles, AFolderThatCannotBeWrittenIsAnError)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    // Without write permission no entry can be added to the folder, with a name or without. The
    // mode is set back at the end so that the folder can be changed again.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0555), 0);
    PendingFile p;
    EXPECT_EQ(p.create(folder(), kPrefix, GetParam()), uint32_t(ERROR_ACCESS_DENIED));
    ::chmod(QFile::encodeName(folder()).constData(), 0755);
}

INSTANTIATE_TEST_SUITE_P(NamedOrNot, PendingFiles, ::testing::Bool());

TEST_F(InAFolder, AReservedNameIsCreatedByItsWriter)
{
    const QString target = at(QStringLiteral("e.txt"));
    ASSERT_TRUE(writeThrough(target, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    {
        PendingFile p;
        // Just picks a name; the file itself is made by the writer.
        p.reserve(folder(), kPrefix);
        EXPECT_TRUE(isPendingFileName(QFileInfo(p.writePath()).fileName(), kPrefix));
        EXPECT_FALSE(QFile::exists(p.writePath()));
        QFile writer(p.writePath());
        // NewOnly fails if the file already exists, so reserve() must not have made it.
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        writer.write("newer");
        // Closed first, so that buffered bytes are in the file before it is put in place.
        writer.close();
        ASSERT_EQ(p.place(target), 0u);
    }
    EXPECT_EQ(content(target), QByteArray("newer"));
    // The writer made the file with the usual mode; place() has to give it the old file's 0600.
    EXPECT_EQ(modeOf(target), mode_t(0600));
    // A writer that failed, or never began, leaves nothing either.
    {
        PendingFile p;
        p.reserve(folder(), kPrefix);
        ASSERT_TRUE(writeThrough(p.writePath(), "half"));
    }
    {
        PendingFile p;
        p.reserve(folder(), kPrefix);
        EXPECT_NE(p.place(at(QStringLiteral("f.txt"))), 0u);
    }
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("e.txt")});
}

TEST(PendingFileNames, ThePattern)
{
    EXPECT_TRUE(isPendingFileName(QStringLiteral(".pk-a0z9xy.tmp"), kPrefix));
    // The pattern is the prefix, six characters from a-z and 0-9, and .tmp. In turn these names
    // have five characters, seven, capitals, a tail after .tmp, no leading dot, a hyphen, and a
    // word of five letters.
    for (const char *name : {".pk-a0z9x.tmp", ".pk-a0z9xyz.tmp", ".pk-A0Z9XY.tmp", ".pk-a0z9xy.tmp~", "pk-a0z9xy.tmp",
                             ".pk-a0-9xy.tmp", ".pk-notes.tmp"})
        EXPECT_FALSE(isPendingFileName(QString::fromLatin1(name), kPrefix)) << name;
}

class StaleFiles : public InAFolder
{
protected:
    QSet<QString> names() const
    {
        // Kept in a variable because begin() and end() must belong to the same list.
        const QStringList list = entries(folder());
        return QSet<QString>(list.begin(), list.end());
    }
};

TEST_F(StaleFiles, OnlyLeftoversOfEarlierRunsThatNobodyHolds)
{
    // Left by runs cut off before this one: one nobody holds, one another
    // process still has open, one a writer of this process still holds.
    ASSERT_TRUE(writeThrough(at(QStringLiteral(".pk-aaaaaa.tmp")), "left"));
    ASSERT_TRUE(writeThrough(at(QStringLiteral(".pk-bbbbbb.tmp")), "held open"));
    PendingFile writer;
    // Created with a name, so that the sweep meets it in the folder.
    ASSERT_EQ(writer.create(folder(), kPrefix, true), 0u);
    const QString writersName = QFileInfo(writer.writePath()).fileName();
    // Not of the pattern, or not a regular file.
    ASSERT_TRUE(writeThrough(at(QStringLiteral(".pk-notes.tmp")), "mine"));
    ASSERT_TRUE(writeThrough(at(QStringLiteral("photo.jpg")), "copy"));
    // Fits the pattern but is a link; neither it nor photo.jpg behind it may go.
    ASSERT_EQ(::symlink("photo.jpg", QFile::encodeName(at(QStringLiteral(".pk-cccccc.tmp"))).constData()), 0);
    QProcess holder;
    holder.setProgram(QStringLiteral("sleep"));
    holder.setArguments({QStringLiteral("60")});
    // Standard input from the file keeps it open in the sleep process.
    holder.setStandardInputFile(at(QStringLiteral(".pk-bbbbbb.tmp")));
    holder.start();
    ASSERT_TRUE(holder.waitForStarted());
    // File times can advance in steps of some milliseconds, so the pause puts the files above
    // clearly before runStart.
    QThread::msleep(20);
    FileStamp runStart = currentRealTime();
    // Written after the run began: a copy of this run (or another's).
    QThread::msleep(20);
    ASSERT_TRUE(writeThrough(at(QStringLiteral(".pk-dddddd.tmp")), "new"));

    // Of the names that fit the pattern, .pk-aaaaaa.tmp alone is a regular file, older than
    // runStart and held by nobody.
    EXPECT_EQ(removeStalePendingFiles(folder(), kPrefix, names(), runStart), QStringList{QStringLiteral(".pk-aaaaaa.tmp")});
    QStringList expected = {QStringLiteral(".pk-bbbbbb.tmp"), QStringLiteral(".pk-cccccc.tmp"), QStringLiteral(".pk-dddddd.tmp"),
                            QStringLiteral(".pk-notes.tmp"), QStringLiteral("photo.jpg"), writersName};
    expected.sort();
    EXPECT_EQ(entries(folder()), expected);
    EXPECT_EQ(content(at(QStringLiteral("photo.jpg"))), QByteArray("copy"));

    // Once the other process is gone, its file is a leftover too.
    holder.kill();
    // The file is let go when the process has ended, not when kill() is called.
    holder.waitForFinished();
    // A later start makes .pk-dddddd.tmp older than the run, so it goes this time too.
    runStart = currentRealTime();
    QStringList removed = removeStalePendingFiles(folder(), kPrefix, names(), runStart);
    removed.sort();
    EXPECT_EQ(removed, (QStringList{QStringLiteral(".pk-bbbbbb.tmp"), QStringLiteral(".pk-dddddd.tmp")}));
    // The writer's file survives every sweep until it is put in place.
    EXPECT_TRUE(QFile::exists(writer.writePath()));
    ASSERT_EQ(writer.place(at(QStringLiteral("done.txt"))), 0u);
    EXPECT_TRUE(QFile::exists(at(QStringLiteral("done.txt"))));
}

} // namespace
