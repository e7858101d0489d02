/*
 * Checks how a program finds its own folder, name and version details, and where it places user
 * data. ProgramDir, ProgramName and ProgVersionInfo are global, so the fixture puts them back
 * after each test. The version tests first write a made-up program file, then point the program
 * folder at it with SetProgramDirForTests, and then call GetProgVersion, which fills both its
 * output arguments and the global record. The folder tests expect results below the home folder of
 * the TestEnvironment.
 */
#include "foundation/ProgInfo.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class ProgInfoTest : public ::testing::Test
{
protected:
    void SetUp() override { savedVersion = ProgVersionInfo; }
    // Runs after a failed ASSERT as well, so an aborted test does not leave a foreign program
    // folder or version to the next one.
    void TearDown() override
    {
        ResetProgramDirForTests();
        ProgVersionInfo = savedVersion;
    }

    // A program file with a version block between other bytes.
    QString writeProgram(const QString &name, const QByteArray &lines)
    {
        // The literal is split because a hex escape takes in the hex digits that follow, and the
        // "E" of "ELF" is one.
        QByteArray content("\x7f" "ELF some code bytes ");
        // A null array means a file without a version block; an empty array that is not null would
        // still write the frame. The block is the start word, the lines and END, separated and
        // enclosed by bytes of value 1, with each line in the form Key=Value.
        if (!lines.isNull())
            content += QByteArray(1, '\x01') + "KVVERSIONINFO" + QByteArray(1, '\x01') + lines + QByteArray(1, '\x01')
                + "END" + QByteArray(1, '\x01');
        // With bytes behind the block, a reader has to stop at END rather than at the end of the
        // file.
        content += " more bytes";
        return env.writeFile(QStringLiteral("prog/") + name, content);
    }

    // GoogleTest builds a new fixture object for each test, so the files of one test are not in
    // the way of another.
    testsupport::TestEnvironment env;
    TFileVersionInfo savedVersion;
};

} // namespace

TEST_F(ProgInfoTest, ProgramFolderAndName)
{
    EXPECT_TRUE(ProgramDir.endsWith(QLatin1Char('/')));
    EXPECT_EQ(ProgramDir, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(ProgramName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_TRUE(QFileInfo::exists(ProgramFileName()));

    // The folder is given without a delimiter and gets one. The name loses its extension in
    // ProgramName, while ProgramFileName keeps "Tool.bin" so that it still names the file.
    SetProgramDirForTests(QStringLiteral("/opt/x"), QStringLiteral("Tool.bin"));
    EXPECT_EQ(ProgramDir, QStringLiteral("/opt/x/"));
    EXPECT_EQ(ProgramName, QStringLiteral("Tool"));
    EXPECT_EQ(ProgramFileName(), QStringLiteral("/opt/x/Tool.bin"));
    // Tested here because the other tests rely on it; TearDown calls it again, so a second reset
    // must do no harm.
    ResetProgramDirForTests();
    EXPECT_EQ(ProgramDir, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

TEST_F(ProgInfoTest, CutVersion)
{
    // The count is the number of parts to keep. Values below 1 act as 1, and values beyond the
    // existing parts keep what is there without padding: "1.2" with 3 stays "1.2". An empty
    // version leaves the word and its blank.
    const struct
    {
        const char *version;
        int count;
        const char *text;
    } cases[] = {
        {"1.2.3.4", 2, "Version 1.2"}, {"1.2.3.4", 3, "Version 1.2.3"}, {"1.2.3.4", 4, "Version 1.2.3.4"},
        {"1.2.3.4", 9, "Version 1.2.3.4"}, {"1.2.3.4", 1, "Version 1"}, {"1.2.3.4", 0, "Version 1"},
        {"1.2.3.4", -3, "Version 1"}, {"1.2", 3, "Version 1.2"}, {"6", 3, "Version 6"}, {"", 2, "Version "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CutVersion(QString::fromLatin1(c.version), c.count), QString::fromLatin1(c.text))
            << c.version << " " << c.count;
}

TEST_F(ProgInfoTest, GetProgVersionWithVersionInformation)
{
    writeProgram(QStringLiteral("Fake"), "CompanyName=Veltro Software\nFileVersion=6.1.2.3\nInternalName=Fake Tool\n"
                                         "LegalCopyright=(c) 2006-2026 Veltro Software\nComments=\nProductName=Karvel\n");
    SetProgramDirForTests(env.path(QStringLiteral("prog")), QStringLiteral("Fake"));
    QString nameVersion, date;
    GetProgVersion(QStringLiteral("Def"), QStringLiteral("9.9.9.9"), QStringLiteral("(c) Def"), 3, nameVersion, date);
    EXPECT_EQ(nameVersion, QStringLiteral("Fake Tool (Version 6.1.2)"));
    EXPECT_EQ(ProgVersionInfo.InternalName, QStringLiteral("Fake Tool"));
    EXPECT_EQ(ProgVersionInfo.Version, QStringLiteral("6.1.2.3"));
    EXPECT_EQ(ProgVersionInfo.Company, QStringLiteral("Veltro Software"));
    EXPECT_EQ(ProgVersionInfo.Copyright, QStringLiteral("(c) 2006-2026 Veltro Software"));
    // The file has an empty Comments line, and the record carries the cut version text there
    // instead.
    EXPECT_EQ(ProgVersionInfo.Comments, QStringLiteral("Version 6.1.2"));
    EXPECT_FALSE(date.isEmpty());
    // The version in the record goes before the default passed in.
    EXPECT_EQ(GetVersionText(2, QStringLiteral("0.0.0.0")), QStringLiteral("Version 6.1"));

    // Without a version in the record: the file's version without its last part.
    ProgVersionInfo.Version.clear();
    EXPECT_EQ(GetVersionText(4, QStringLiteral("0.0.0.0")), QStringLiteral("Version 6.1.2"));
}

TEST_F(ProgInfoTest, GetProgVersionWithoutNameOrWithoutVersionInformation)
{
    // Name and version fall back separately: the empty InternalName is replaced by the default,
    // while the version still comes from the file and the default version is not used.
    writeProgram(QStringLiteral("NoName"), "FileVersion=2.0.0.7\nInternalName=\n");
    SetProgramDirForTests(env.path(QStringLiteral("prog")), QStringLiteral("NoName"));
    QString nameVersion, date;
    GetProgVersion(QStringLiteral("Cadenzo"), QStringLiteral(" - Vers. 3.11"), QString(), 3, nameVersion, date);
    EXPECT_EQ(nameVersion, QStringLiteral("Cadenzo (Version 2.0.0)"));

    writeProgram(QStringLiteral("Plain"), QByteArray());
    SetProgramDirForTests(env.path(QStringLiteral("prog")), QStringLiteral("Plain"));
    // The call before has filled the record; emptying it makes sure that the values checked below
    // come from this call.
    ProgVersionInfo = TFileVersionInfo();
    GetProgVersion(QStringLiteral("Mailkeep"), QStringLiteral("4.8.1.0"), QStringLiteral("(c) x"), 3, nameVersion, date);
    EXPECT_EQ(ProgVersionInfo.InternalName, QStringLiteral("Mailkeep"));
    EXPECT_EQ(ProgVersionInfo.Version, QStringLiteral("4.8.1.0"));
    EXPECT_EQ(ProgVersionInfo.Copyright, QStringLiteral("(c) x"));
    EXPECT_EQ(nameVersion, QStringLiteral("Mailkeep (Version 4.8.1)"));
    ProgVersionInfo = TFileVersionInfo();
    EXPECT_EQ(GetVersionText(3, QStringLiteral("1.2.3.4")), QStringLiteral("Version 1.2.3"));

    // A program file that cannot be found: defaults, no date.
    SetProgramDirForTests(env.path(QStringLiteral("prog")), QStringLiteral("Missing"));
    GetProgVersion(QStringLiteral("Pocketry"), QStringLiteral("1.3"), QString(), 3, nameVersion, date);
    EXPECT_EQ(nameVersion, QStringLiteral("Pocketry (Version 1.3)"));
    // The variable also went through the calls before, so GetProgVersion has to leave it empty
    // itself and not rely on how it came in.
    EXPECT_TRUE(date.isEmpty());
}

TEST_F(ProgInfoTest, UserFolders)
{
    // These folders come without a trailing delimiter, unlike ProgramDir and the results of
    // GetAppSubDir below.
    EXPECT_EQ(GetAppDataDir(), env.path(QStringLiteral("home/.config")));
    EXPECT_EQ(GetDocumentsDir(), env.path(QStringLiteral("home/Documents")));
    EXPECT_FALSE(GetProgramFilesDir().isEmpty());
    EXPECT_FALSE(GetProgramFilesDir().endsWith(QLatin1Char('/')));

    const QString sub = GetAppSubDir(QStringLiteral("Karvel6/"), false);
    EXPECT_EQ(sub, env.path(QStringLiteral("home/.config/Karvel6/")));
    // Must come before the next call, which creates "Karvel6" on the way to the deeper folder.
    EXPECT_FALSE(QFileInfo::exists(sub));
    EXPECT_EQ(GetAppSubDir(QStringLiteral("Karvel6/a/b/"), true), env.path(QStringLiteral("home/.config/Karvel6/a/b/")));
    EXPECT_TRUE(QFileInfo(env.path(QStringLiteral("home/.config/Karvel6/a/b"))).isDir());

    // A file in the way: the program folder instead.
    env.writeFile(QStringLiteral("home/.config/blocker"), "x");
    EXPECT_EQ(GetAppSubDir(QStringLiteral("blocker/sub/"), true), ProgramDir);
}
