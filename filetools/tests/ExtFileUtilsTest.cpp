// Tests of the file data record.

#include "filetools/ExtFileUtils.h"
#include "platform/ExtAttributes.h"
#include "testsupport/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

// Checks the record that describes one file: what clearing it leaves behind, and what a lookup by
// path fills in or wipes. The tests put other values into fields first, so a later match shows
// that the call wrote them and not that they started out right. The lookup tests work on paths in
// a temporary environment, with attributes and write time set before the record is read.
TEST(TFileData, ResetGivesEmptyNamesAndTheArchiveAttribute)
{
    TFileData d;
    d.FileName = QStringLiteral("x");
    d.FullPath = QStringLiteral("/x");
    d.FileSize = 5;
    d.FileAttr = 1;
    d.TimeStamps.Valid = true;
    d.TimeStamps.LastWriteTime = 7;
    d.StreamData.FileStream = std::make_shared<QBuffer>();
    d.StreamData.BufferSize = 100;
    d.Reset();
    EXPECT_TRUE(d.FileName.isEmpty());
    EXPECT_TRUE(d.FullPath.isEmpty());
    EXPECT_EQ(d.FileSize, 0);
    EXPECT_EQ(d.FileAttr, 0x20u);
    EXPECT_FALSE(d.TimeStamps.Valid);
    EXPECT_EQ(d.TimeStamps.LastWriteTime, 0);
    EXPECT_EQ(d.StreamData.FileStream, nullptr);
    EXPECT_EQ(d.StreamData.BufferSize, 0u);
}

TEST(FindFileData, FillsTheRecordOfAnExistingFile)
{
    testsupport::TestEnvironment env;
    const QString name = env.writeFile(QStringLiteral("sub/report.txt"), QByteArray(1234, 'r'));
    ASSERT_EQ(platform::setWinFileAttributes(name, platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_ARCHIVE, true), 0u);
    // 500 nanoseconds are five ticks of 100 ns, so the exact comparison below also covers the part
    // under a second.
    const TFileTime when = UnixToFileTime(1600000000, 500);
    ASSERT_EQ(SetFileModTime(name, when, false), 0u);

    TFileData d;
    d.FullPath = QStringLiteral("kept?");
    ASSERT_TRUE(FindFileData(name, d));
    EXPECT_EQ(d.FileName, QStringLiteral("report.txt"));
    // The lookup empties this field; it does not put the path it was given there.
    EXPECT_TRUE(d.FullPath.isEmpty());
    EXPECT_EQ(d.FileSize, 1234);
    // Hidden is 0x02 and archive 0x20, together 0x22.
    EXPECT_EQ(d.FileAttr, 0x22u);
    EXPECT_TRUE(d.TimeStamps.Valid);
    EXPECT_EQ(d.TimeStamps.LastWriteTime, when);
    EXPECT_NE(d.TimeStamps.LastAccessTime, 0);
    EXPECT_NE(d.TimeStamps.CreationTime, 0);

    // A link to the file stands for it.
    const QString link = env.path(QStringLiteral("link.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(name).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(FindFileData(link, d));
    // The name comes from the path asked for, while the size is the target's.
    EXPECT_EQ(d.FileName, QStringLiteral("link.txt"));
    EXPECT_EQ(d.FileSize, 1234);

    // Folders are found too.
    ASSERT_TRUE(FindFileData(env.path(QStringLiteral("sub")), d));
    EXPECT_TRUE(d.FileAttr & 0x10);
}

TEST(FindFileData, AMissingFileResetsTheRecordAndKeepsTheName)
{
    testsupport::TestEnvironment env;
    TFileData d;
    d.FileSize = 99;
    d.FileAttr = 7;
    d.TimeStamps.Valid = true;
    EXPECT_FALSE(FindFileData(env.path(QStringLiteral("missing.doc")), d));
    EXPECT_EQ(d.FileName, QStringLiteral("missing.doc"));
    EXPECT_EQ(d.FileSize, 0);
    EXPECT_EQ(d.FileAttr, 32u);
    EXPECT_FALSE(d.TimeStamps.Valid);
}
