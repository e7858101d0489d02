// Tests of the document summary properties kept as extended attributes.

#include "filetools/FilePropUtils.h"

#include "filetools/ExtFileTools.h"
#include "filetools/GZipFiles.h"
#include "platform/ExtAttributes.h"
#include "testsupport/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/xattr.h>

namespace {

// Exercises document properties kept as user extended attributes, once through the copy threads
// and then through the summary reader and writer. The copy test sets and reads attributes with
// system calls, while the summary tests store them through the platform layer, turn them into
// property sets and write these to another file. The small reader here drops the error number, so
// a test that must know whether an attribute exists asks the platform call itself.
QByteArray attribute(const QString &file, const char *name)
{
    QByteArray v;
    platform::readExtAttribute(file, name, v);
    return v;
}

} // namespace

// Tags, comments and titles that a desktop (a file manager, a browser's
// download) stores under the freedesktop names travel with a copy or a gzip
// copy when CopyStorage is set, and only then. Set and read here with the
// system's own calls, as those programs do.
TEST(FilePropUtils, PropertiesADesktopStoresTravelWithTheCopy)
{
    testsupport::TestEnvironment env;
    const QString source = env.writeFile(QStringLiteral("report.txt"), "report\n");
    const std::pair<const char *, QByteArray> stored[] = {
        {"user.xdg.tags", "work,draft"},
        {"user.xdg.comment", "Zwischenstand \xc3\xbc"},
        {"user.dublincore.title", "Report"},
        {"user.xdg.origin.url", "https://example.org/report.txt"},
    };
    for (const auto &[name, value] : stored)
        ASSERT_EQ(::setxattr(QFile::encodeName(source).constData(), name, value.constData(), size_t(value.size()), 0), 0)
            << name;
    // The length comes from the call's result, since attribute values carry no terminating zero.
    // An absent attribute gives an empty array, which is what the runs without storage expect.
    // Values must fit the 256 bytes, because a longer one makes the call fail and would look
    // absent.
    auto raw = [](const QString &AFile, const char *AName) {
        char buf[256];
        const ssize_t n = ::getxattr(QFile::encodeName(AFile).constData(), AName, buf, sizeof buf);
        return n < 0 ? QByteArray() : QByteArray(buf, int(n));
    };
    for (bool copyStorage : {true, false}) {
        for (bool gzip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "storage " << copyStorage << ", gzip " << gzip);
            // Both flags go into the name, for example copy-1-0, so no run finds attributes that
            // an earlier one left on its destination.
            const QString dest = env.path(QStringLiteral("copy-%1-%2").arg(copyStorage).arg(gzip));
            std::unique_ptr<TCopyThread> t;
            if (gzip)
                t = std::make_unique<TGZipThread>(source, dest, nullptr, true, 4096, QThread::NormalPriority);
            else
                t = std::make_unique<TCopyThread>(source, dest, true, 4096, QThread::NormalPriority);
            // Chosen before Start, so that it holds for the whole run. The error number and the
            // destination are looked at after WaitFor, because the copy runs on its own thread.
            t->SetCopyStorage(copyStorage);
            t->Start();
            ASSERT_TRUE(t->WaitFor());
            ASSERT_EQ(t->ErrorCode(), 0) << t->SysErrorMsg().toStdString();
            for (const auto &[name, value] : stored)
                EXPECT_EQ(raw(dest, name), copyStorage ? value : QByteArray()) << name;
        }
    }
}

TEST(ReadFileSummary, AFileWithoutPropertiesGivesAnEmptySummary)
{
    testsupport::TestEnvironment env;
    const QString f = env.writeFile(QStringLiteral("plain.txt"), "x");
    // An attribute outside the known names must not turn into a property or an empty set.
    platform::writeExtAttribute(f, "user.other.thing", "ignored");
    // The summary starts with one set in it, so an empty result shows that the read cleared it.
    TFileSummary s{TFilePropertySet{FMTID_SummaryInformation, {}}};
    EXPECT_EQ(ReadFileSummary(f, s), 0);
    EXPECT_TRUE(s.isEmpty());
    // Failures come back in HRESULT form: 0x80070000 combined with system error 2, file not found.
    EXPECT_EQ(ReadFileSummary(env.path(QStringLiteral("missing")), s), int32_t(0x80070002u));
    EXPECT_TRUE(s.isEmpty());
}

TEST(FileSummary, ReadsSetsInOrderAndWritesThemToAnotherFile)
{
    testsupport::TestEnvironment env;
    const QString src = env.writeFile(QStringLiteral("src.odt"), "x");
    const QString dst = env.writeFile(QStringLiteral("dst.odt"), "y");
    // Stored in a different order from the one expected below: the address is written first but
    // has to come out in the last set.
    ASSERT_EQ(platform::writeExtAttribute(src, "user.xdg.origin.url", "https://example.org/a"), 0u);
    ASSERT_EQ(platform::writeExtAttribute(src, "user.xdg.comment", "Zwischenstand \xc3\xbc"), 0u);
    ASSERT_EQ(platform::writeExtAttribute(src, "user.dublincore.title", "Report"), 0u);
    ASSERT_EQ(platform::writeExtAttribute(src, "user.dublincore.publisher", "Veltro"), 0u);

    TFileSummary s;
    ASSERT_EQ(ReadFileSummary(src, s), 0);
    // Four attributes give three sets, because title and comment both belong to the first one.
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
    // Four cases in one set: a list is joined with commas, an id without an attribute name is
    // passed over, an invalid value writes nothing, and a number becomes its decimal text. The
    // skipped entries do not turn the result into an error.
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
    // With nothing to write, even a missing file gives success.
    EXPECT_EQ(WriteFileSummary(env.path(QStringLiteral("missing")), TFileSummary()), 0);
}
