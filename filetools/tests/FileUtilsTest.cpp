// Tests of the file streams and file helpers, and of the failing test double
// that the other file-tool tests use.

#include "filetools/FileUtils.h"
#include "filetools/tests/FailingStream.h"

#include <QBuffer>
#include <gtest/gtest.h>

TEST(FailingStream, WritesFailAfterTheLimitWithTheChosenCode)
{
    FailingStream s({}, 10, 112);
    EXPECT_EQ(s.write("0123456", 7), 7);
    EXPECT_EQ(DeviceErrorCode(s), 0u);
    EXPECT_EQ(s.write("789abc", 6), -1);
    EXPECT_EQ(DeviceErrorCode(s), 112u);
    EXPECT_EQ(s.data(), QByteArray("0123456789"));
    EXPECT_EQ(s.write("x", 1), -1);
    EXPECT_EQ(s.failures(), 2);
}

TEST(FailingStream, ShortWritesTakeTheBytesUpToTheLimit)
{
    FailingStream s({}, 4, 112);
    s.setShortWrites(true);
    EXPECT_EQ(s.write("abcdef", 6), 4);
    EXPECT_EQ(s.write("g", 1), -1);
    EXPECT_EQ(DeviceErrorCode(s), 112u);
}

TEST(FailingStream, ReadsDeliverUpToTheLimitThenFail)
{
    FailingStream s("abcdefghij", 6, 30, FailingStream::FailReads);
    char buf[16];
    EXPECT_EQ(s.read(buf, 4), 4);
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
    FailingStream s({}, -1, 0);
    s.write("hello world", 11);
    ASSERT_TRUE(s.seek(6));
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
    EXPECT_EQ(DeviceErrorCode(buf), 0u);
}
