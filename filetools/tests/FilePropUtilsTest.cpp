// Tests of the document summary properties kept as extended attributes.

#include "filetools/FilePropUtils.h"
#include "platform/ExtAttributes.h"
#include "testsupport/TestEnvironment.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

QByteArray attribute(const QString &file, const char *name)
{
    QByteArray v;
    platform::readExtAttribute(file, name, v);
    return v;
}

} // namespace

TEST(FilePropUtils, AttributeNamesOfTheProperties)
{
    struct Case {
        const QUuid *set;
        uint32_t id;
        const char *name;
    } cases[] = {
        {&FMTID_SummaryInformation, 2, "user.dublincore.title"},
        {&FMTID_SummaryInformation, 4, "user.dublincore.creator"},
        {&FMTID_SummaryInformation, 5, "user.xdg.tags"},
        {&FMTID_SummaryInformation, 6, "user.xdg.comment"},
        {&FMTID_DocSummaryInformation, 15, "user.dublincore.publisher"},
        {&FMTID_FreedesktopInformation, 2, "user.xdg.origin.url"},
        {&FMTID_SummaryInformation, 99, ""},
        {&FMTID_DocSummaryInformation, 4, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FilePropertyAttributeName(*c.set, c.id), QLatin1String(c.name)) << c.id;
    EXPECT_EQ(FMTID_SummaryInformation.toString(QUuid::WithBraces).toUpper(),
              QStringLiteral("{F29F85E0-4FF9-1068-AB91-08002B27B3D9}"));
}

TEST(ReadFileSummary, AFileWithoutPropertiesGivesAnEmptySummary)
{
    testsupport::TestEnvironment env;
    const QString f = env.writeFile(QStringLiteral("plain.txt"), "x");
    platform::writeExtAttribute(f, "user.other.thing", "ignored");
    TFileSummary s{TFilePropertySet{FMTID_SummaryInformation, {}}};
    EXPECT_EQ(ReadFileSummary(f, s), 0);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(ReadFileSummary(env.path(QStringLiteral("missing")), s), int32_t(0x80070002u));
    EXPECT_TRUE(s.isEmpty());
}

TEST(FileSummary, ReadsSetsInOrderAndWritesThemToAnotherFile)
{
    testsupport::TestEnvironment env;
    const QString src = env.writeFile(QStringLiteral("src.odt"), "x");
    const QString dst = env.writeFile(QStringLiteral("dst.odt"), "y");
    ASSERT_EQ(platform::writeExtAttribute(src, "user.xdg.origin.url", "https://example.org/a"), 0u);
    ASSERT_EQ(platform::writeExtAttribute(src, "user.xdg.comment", "Zwischenstand \xc3\xbc"), 0u);
    ASSERT_EQ(platform::writeExtAttribute(src, "user.dublincore.title", "Report"), 0u);
    ASSERT_EQ(platform::writeExtAttribute(src, "user.dublincore.publisher", "Veltro"), 0u);

    TFileSummary s;
    ASSERT_EQ(ReadFileSummary(src, s), 0);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0].FormatId, FMTID_SummaryInformation);
    ASSERT_EQ(s[0].PropArray.size(), 2);
    EXPECT_EQ(s[0].PropArray[0].PropId, 2u);
    EXPECT_EQ(s[0].PropArray[0].PropVariant.toString(), QStringLiteral("Report"));
    EXPECT_EQ(s[0].PropArray[1].PropId, 6u);
    EXPECT_EQ(s[0].PropArray[1].PropVariant.toString(), QString::fromUtf8("Zwischenstand \xc3\xbc"));
    EXPECT_EQ(s[1].FormatId, FMTID_DocSummaryInformation);
    EXPECT_EQ(s[1].PropArray[0].PropId, 15u);
    EXPECT_EQ(s[2].FormatId, FMTID_FreedesktopInformation);
    EXPECT_EQ(s[2].PropArray[0].PropVariant.toString(), QStringLiteral("https://example.org/a"));

    ASSERT_EQ(WriteFileSummary(dst, s), 0);
    for (const char *name : {"user.xdg.origin.url", "user.xdg.comment", "user.dublincore.title", "user.dublincore.publisher"})
        EXPECT_EQ(attribute(dst, name), attribute(src, name)) << name;
}

TEST(WriteFileSummary, ConvertsValuesAndSkipsWhatHasNoName)
{
    testsupport::TestEnvironment env;
    const QString f = env.writeFile(QStringLiteral("f.txt"), "x");
    TFileSummary s;
    s.append(TFilePropertySet{FMTID_SummaryInformation,
                              {TFileProperty{5, QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                               TFileProperty{99, QStringLiteral("no name")},
                               TFileProperty{3, QVariant()},
                               TFileProperty{18, 42}}});
    s.append(TFilePropertySet{FMTID_FreedesktopInformation,
                              {TFileProperty{9, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)}}});
    ASSERT_EQ(WriteFileSummary(f, s), 0);
    EXPECT_EQ(attribute(f, "user.xdg.tags"), QByteArray("a,b"));
    EXPECT_EQ(attribute(f, "user.xdg.creator"), QByteArray("42"));
    EXPECT_EQ(attribute(f, "user.dublincore.date"), QByteArray("2024-01-02T03:04:05Z"));
    QByteArray v;
    EXPECT_EQ(platform::readExtAttribute(f, "user.dublincore.subject", v), platform::ERROR_EXTATTR_NOT_FOUND);

    EXPECT_EQ(WriteFileSummary(env.path(QStringLiteral("missing")), s), int32_t(0x80070002u));
    EXPECT_EQ(WriteFileSummary(env.path(QStringLiteral("missing")), TFileSummary()), 0);
}
