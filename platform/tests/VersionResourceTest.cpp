#include "platform/VersionResource.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// The marks, put together so that this test program holds no complete block.
QByteArray startMark() { return QByteArray("\x01KVVERSION") + "INFO\x01"; }
// The literal is split inside the mark because "\x01E" would be read as one hex escape, E being a
// hex digit.
QByteArray endMark() { return QByteArray("\x01") + "END\x01"; }

TEST(VersionResource, ReadsTheBlockOfTheStandIn)
{
    QMap<QString, QString> v;
    ASSERT_TRUE(platform::readVersionResource(testsupport::standinProgram(), v));
    EXPECT_EQ(v.value("CompanyName"), QStringLiteral("Veltro Software"));
    EXPECT_EQ(v.value("FileDescription"), QStringLiteral("Karvel backup (test stand-in)"));
    EXPECT_EQ(v.value("FileVersion"), QStringLiteral("6.2.1.40"));
    EXPECT_EQ(v.value("InternalName"), QStringLiteral("Karvel"));
    EXPECT_EQ(v.value("LegalCopyright"), QStringLiteral("(c) 2006-2026 Veltro Software"));
    EXPECT_EQ(v.value("OriginalFileName"), QStringLiteral("karvel-standin"));
    EXPECT_EQ(v.value("ProductName"), QStringLiteral("Karvel"));
    EXPECT_EQ(v.value("ProductVersion"), QStringLiteral("6.2.1.40"));
    // A key with an empty value is kept. value() returns an empty string for an absent key too, so
    // contains() has to be asked first.
    EXPECT_TRUE(v.contains("Comments"));
    EXPECT_EQ(v.value("Comments"), QString());
}

TEST(VersionResource, FilesWithoutBlock)
{
    testsupport::TestEnvironment env;
    // The stale entry shows that a failed read empties the map rather than leaving old values
    // behind.
    QMap<QString, QString> v{{"stale", "value"}};
    EXPECT_FALSE(platform::readVersionResource(env.writeFile("plain.bin", QByteArray(5000, 'a')), v));
    EXPECT_TRUE(v.isEmpty());
    EXPECT_FALSE(platform::readVersionResource(env.writeFile("empty.bin", QByteArray()), v));
    EXPECT_FALSE(platform::readVersionResource(env.path("missing.bin"), v));
    // A start mark without end mark is no block.
    EXPECT_FALSE(platform::readVersionResource(
        env.writeFile("open.bin", "xx" + startMark() + "FileVersion=1.2.3.4\n" + QByteArray(100000, 'z')), v));
    EXPECT_TRUE(v.isEmpty());
    // An end mark too far away is no block either.
    EXPECT_FALSE(platform::readVersionResource(
        env.writeFile("far.bin", startMark() + "FileVersion=1\n" + QByteArray(70000, 'z') + endMark()), v));
}

TEST(VersionResource, BlockAnywhereInALargeFile)
{
    testsupport::TestEnvironment env;
    // The literal is broken after \x9f because the following e would otherwise count as a further
    // hex digit.
    const QByteArray block = startMark() + "FileVersion=1.2.3.4\nProductName=Gr\xc3\xbc\xc3\x9f" "e\nEmpty=\n" + endMark();
    // Around the first chunk boundary (1 MiB), at the start, and after a
    // false start mark.
    const qsizetype boundary = 1 << 20;
    // In turn: the block starts 5 bytes before the boundary; only its last 2 bytes lie behind it,
    // which splits the end mark; its first byte alone lies before it; the file is nothing but the
    // block; and a start mark without a near end mark comes first, so the search has to go on
    // after it.
    const QList<QByteArray> files = {
        QByteArray(boundary - 5, 'x') + block + QByteArray(300, 'y'),
        QByteArray(boundary - block.size() + 2, 'x') + block,
        QByteArray(boundary - 1, 'x') + block + QByteArray(3 * boundary, 'y'),
        block,
        startMark() + QByteArray(80000, 'n') + block,
    };
    int i = 0;
    for (const QByteArray &content : files) {
        QMap<QString, QString> v;
        ASSERT_TRUE(platform::readVersionResource(env.writeFile(QStringLiteral("f%1.bin").arg(i), content), v)) << i;
        EXPECT_EQ(v.value("FileVersion"), QStringLiteral("1.2.3.4")) << i;
        EXPECT_EQ(v.value("ProductName"), QString::fromUtf8("Grüße")) << i;
        EXPECT_TRUE(v.contains("Empty")) << i;
        // Exactly three keys: no filler around the block ended up in the map.
        EXPECT_EQ(v.size(), 3) << i;
        ++i;
    }
}

} // namespace
