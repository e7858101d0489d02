#include "product/KvUtils.h"

#include "foundation/BuConsts.h"
#include "foundation/ProgInfo.h"
#include "foundation/StringUtils.h"
#include "platform/FormatSettings.h"
#include "platform/Processes.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHelpEvent>
#include <QWidget>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Takes the URLs that the desktop's opener is given for one scheme (Qt
// hands them to a registered handler instead of starting a program).
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Qt calls the slot by its name, so the text "take" and the slot must be changed together.
    // This also needs Q_OBJECT, and with it the include of the moc file at the end.
    explicit UrlCatcher(const QString &AScheme) : FScheme(AScheme)
    {
        QDesktopServices::setUrlHandler(FScheme, this, "take");
    }
    // Gives the scheme back, so that URLs opened later do not go to an object that is gone.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(FScheme); }
    QList<QUrl> Urls;

public slots:
    // Keeps the URLs in the order they were opened; the test compares the whole list, so an extra
    // or missing opening shows as well.
    void take(const QUrl &AUrl) { Urls << AUrl; }

private:
    QString FScheme;
};

using testsupport::TestEnvironment;

// Keeps the current folder, the program folder and the program-wide values
// a test changes, and puts them back.
class KvUtilsFixture : public ::testing::Test
{
protected:
    // env is a member and therefore already set up when this runs; the values saved are those
    // found with the test environment in place.
    void SetUp() override
    {
        m_cwd = QDir::currentPath();
        m_kvIniPath = KvIniPath;
        m_logDir = KvSettings.Directories.LogDir;
        m_versionInfo = ProgVersionInfo;
        m_user = CurrentUserName;
        m_is64 = IsProcess64;
    }
    // Runs before env is destroyed, so the process has left the folders of the test environment by
    // then.
    void TearDown() override
    {
        QDir::setCurrent(m_cwd);
        // The program folder has no saved value; it is reset instead of put back.
        ResetProgramDirForTests();
        KvIniPath = m_kvIniPath;
        KvSettings.Directories.LogDir = m_logDir;
        ProgVersionInfo = m_versionInfo;
        CurrentUserName = m_user;
        IsProcess64 = m_is64;
        // The hooks and openers that tests install may refer to local variables of the test body.
        // Those are gone by now, so a hook left in place would reach dead variables in the next
        // test.
        SetKvErrorHook(nullptr);
        SetKvRetryHook(nullptr);
        SetHelpOpener(nullptr);
    }

    TestEnvironment env;

private:
    QString m_cwd, m_kvIniPath, m_logDir, m_user;
    TFileVersionInfo m_versionInfo;
    bool m_is64 = false;
};

// Creates the folder when needed and replaces older content. The path comes back even when the
// file could not be opened, so a failed write shows only in the expectations that follow.
QString writeText(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return path;
}

} // namespace

TEST(KvUtilsTest, GetIniPath)
{
    TestEnvironment env;
    const QString def = QStringLiteral("Karvel6/");
    // No registry file.
    EXPECT_EQ(GetIniPath(def), def);

    // Both spellings of the user hive count, and letter case does not matter. An empty value, a
    // key without IniPath, the machine hive and the key of Karvel5 lead to the default. A value
    // comes back as written: "/srv/k" gets no "/" at its end.
    const struct
    {
        const char *registry;
        const char *result;
    } cases[] = {
        {"[HKCU\\Software\\Karvel6]\nIniPath=/home/u/karvel/\n", "/home/u/karvel/"},
        {"[HKEY_CURRENT_USER\\Software\\Karvel6]\nIniPath=Karvel7/\n", "Karvel7/"},
        {"[hkcu\\software\\karvel6]\ninipath=/srv/k\n", "/srv/k"},
        {"[HKCU\\Software\\Karvel6]\nIniPath=\n", "Karvel6/"},
        {"[HKCU\\Software\\Karvel6]\nProgram=/opt/Karvel.exe\n", "Karvel6/"},
        {"[HKLM\\Software\\Karvel6]\nIniPath=/machine/\n", "Karvel6/"},
        {"[HKCU\\Software\\Karvel5]\nIniPath=/old/\n", "Karvel6/"},
    };
    for (const auto &c : cases) {
        // Each round overwrites the same file, so the loop also proves that GetIniPath reads the
        // registry anew on each call.
        env.writeFile(QStringLiteral("platform/registry.ini"), c.registry);
        EXPECT_EQ(GetIniPath(def), QString::fromUtf8(c.result)) << c.registry;
    }
    // UTF-16 with byte-order mark.
    const QString text = QStringLiteral("[HKCU\\Software\\Karvel6]\r\nIniPath=/home/ü/k/\r\n");
    // The bytes FF FE mark little-endian text. utf16() gives the units in the byte order of the
    // machine, so mark and text agree on a little-endian one. The length is passed in bytes, two
    // for each unit, because the text holds zero bytes.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    env.writeFile(QStringLiteral("platform/registry.ini"), utf16);
    EXPECT_EQ(GetIniPath(def), QStringLiteral("/home/ü/k/"));
}

TEST_F(KvUtilsFixture, GetAppUserPaths)
{
    QString app, user, prog;
    GetAppUserPaths(app, user, prog);
    EXPECT_EQ(app, env.home() + QStringLiteral("/.config/Karvel6/"));
    EXPECT_EQ(user, env.home() + QStringLiteral("/Documents/"));
    EXPECT_EQ(prog, QStringLiteral("/opt/"));
    // The product folder is named, not created.
    EXPECT_FALSE(QFileInfo::exists(app));

    // Filled beforehand, so that the form with two arguments is seen to overwrite both.
    QString app2 = QStringLiteral("x"), user2 = QStringLiteral("y");
    GetAppUserPaths(app2, user2);
    EXPECT_EQ(app2, app);
    EXPECT_EQ(user2, user);
}

// The places are filled from the weakest to the strongest: registry, program folder, current
// folder. Each new file must win over those already there, so nothing has to be removed between
// the steps.
TEST_F(KvUtilsFixture, GetKarvelExeSearchOrder)
{
    const QString cwd = env.path(QStringLiteral("work"));
    const QString progDir = env.path(QStringLiteral("bin"));
    const QString regDefault = env.path(QStringLiteral("opt64/Karvel.exe"));
    const QString regOther = env.path(QStringLiteral("opt32/Karvel.exe"));
    QDir().mkpath(cwd);
    QDir().mkpath(progDir);
    // The current folder is an empty one at first; otherwise a main program lying there would hide
    // the results of the other places.
    ASSERT_TRUE(QDir::setCurrent(cwd));
    SetProgramDirForTests(progDir, QStringLiteral("Mailkeep"));
    // Writes the whole registry file anew. A null text leaves its section out, so that each of the
    // two views can be missing on its own.
    const auto setRegistry = [&](const QString &def, const QString &other) {
        QString text;
        if (!def.isNull())
            text += QStringLiteral("[HKLM\\Software\\Karvel6]\nProgram=") + def + u'\n';
        if (!other.isNull())
            text += QStringLiteral("[HKLM\\Software\\WOW6432Node\\Karvel6]\nProgram=") + other + u'\n';
        env.writeFile(QStringLiteral("platform/registry.ini"), text.toUtf8());
    };

    // Nothing anywhere.
    setRegistry(QString(), QString());
    EXPECT_EQ(GetKarvelExe(), QString());

    // Registry: the other view only when the default one is missing or empty;
    // a named file that does not exist gives nothing.
    ASSERT_FALSE(testsupport::installStandin(env.path(QStringLiteral("opt32"))).isEmpty());
    setRegistry(QString(), regOther);
    EXPECT_EQ(GetKarvelExe(), regOther);
    setRegistry(QStringLiteral(""), regOther);
    EXPECT_EQ(GetKarvelExe(), regOther);
    setRegistry(regDefault, regOther);
    EXPECT_EQ(GetKarvelExe(), QString()) << "the default view names a missing file";
    ASSERT_FALSE(testsupport::installStandin(env.path(QStringLiteral("opt64"))).isEmpty());
    // Only the file was added since the check before; the registry is the same. The result
    // therefore depends on the file being there at the time of the call.
    EXPECT_EQ(GetKarvelExe(), regDefault);
    // A folder of that name is no program.
    setRegistry(env.path(QStringLiteral("opt64")), QString());
    EXPECT_EQ(GetKarvelExe(), QString());
    // A relative value is read from the current folder and comes back
    // absolute as well.
    ASSERT_TRUE(QDir::setCurrent(env.root()));
    setRegistry(QStringLiteral("opt64/Karvel.exe"), QString());
    EXPECT_EQ(GetKarvelExe(), QDir(env.root()).absoluteFilePath(QStringLiteral("opt64/Karvel.exe")));
    ASSERT_TRUE(QDir::setCurrent(cwd));
    EXPECT_EQ(GetKarvelExe(), QString()) << "not below the current folder";
    // Puts back an entry that names an existing program, so that the next steps show a real win
    // over the registry and not just the lack of an entry.
    setRegistry(regDefault, regOther);

    // The program's folder wins over the registry.
    const QString inProg = testsupport::installStandin(progDir);
    EXPECT_EQ(GetKarvelExe(), inProg);

    // The current folder wins over both, and comes back absolute, so that
    // it stays valid after a change of folder.
    testsupport::installStandin(cwd);
    const QString found = GetKarvelExe();
    EXPECT_EQ(found, QDir(cwd).absoluteFilePath(QStringLiteral("Karvel.exe")));
    EXPECT_TRUE(QFileInfo(found).isAbsolute());
    ASSERT_TRUE(QDir::setCurrent(env.root()));
    EXPECT_TRUE(QFileInfo(found).isFile());
    // The new current folder holds no Karvel.exe itself, so the search falls through to the
    // program's folder.
    EXPECT_EQ(GetKarvelExe(), inProg);
}

TEST_F(KvUtilsFixture, MigrateIniFile)
{
    // The file in defaultDir is the source for MigrateIniFile, the one in oldDir the source for
    // MigrateOldIniFile. Both look there for the file name of the target they are given.
    const QString defaultDir = env.home() + QStringLiteral("/.config/Karvel6/");
    const QString oldDir = env.home() + QStringLiteral("/.config/Karvel5/");
    const QString other = env.path(QStringLiteral("settings/Mailkeep.ini"));
    QDir().mkpath(env.path(QStringLiteral("settings")));

    // The default file itself: true, whether it exists or not, and nothing
    // is touched.
    EXPECT_TRUE(MigrateIniFile(defaultDir + QStringLiteral("Mailkeep.ini")));
    EXPECT_FALSE(QFileInfo::exists(defaultDir + QStringLiteral("Mailkeep.ini")));
    // The same file in another spelling: the path has to be brought into its plain form before it
    // is compared, although the folder "sub" does not exist.
    EXPECT_TRUE(MigrateIniFile(defaultDir + QStringLiteral("sub/../Mailkeep.ini")));

    // Neither file: false; the caller then looks in the previous version's
    // folder.
    EXPECT_FALSE(MigrateIniFile(other));
    writeText(oldDir + QStringLiteral("Mailkeep.ini"), "[Old]\r\n");
    // This function gets the configuration folder and adds the Karvel5 folder itself.
    MigrateOldIniFile(env.home() + QStringLiteral("/.config"), other);
    EXPECT_EQ(testsupport::readFile(other), QByteArray("[Old]\r\n"));
    // An existing file is never replaced.
    writeText(oldDir + QStringLiteral("Mailkeep.ini"), "[Older]\r\n");
    // The source now has other content than the target, so a copy made by mistake would show in
    // the text read next.
    MigrateOldIniFile(env.home() + QStringLiteral("/.config"), other);
    EXPECT_EQ(testsupport::readFile(other), QByteArray("[Old]\r\n"));
    // False once more, since the default folder still holds no Mailkeep.ini; that the target
    // exists does not change the result.
    EXPECT_FALSE(MigrateIniFile(other));
    EXPECT_EQ(testsupport::readFile(other), QByteArray("[Old]\r\n"));

    // From the default folder, with the file's time kept.
    const QString other2 = env.path(QStringLiteral("settings/Launchet.ini"));
    const QString src = writeText(defaultDir + QStringLiteral("Launchet.ini"), "[Groups]\r\nCount=2\r\n");
    QFile srcFile(src);
    // setFileTime works on an open file only, so the file is opened for writing although its
    // content stays.
    ASSERT_TRUE(srcFile.open(QIODevice::ReadWrite));
    // A time far in the past, which a copy stamped with the current time cannot match by chance.
    const QDateTime stamp(QDate(2021, 6, 1), QTime(12, 0, 0));
    ASSERT_TRUE(srcFile.setFileTime(stamp, QFileDevice::FileModificationTime));
    srcFile.close();
    EXPECT_TRUE(MigrateIniFile(other2));
    EXPECT_EQ(testsupport::readFile(other2), QByteArray("[Groups]\r\nCount=2\r\n"));
    EXPECT_EQ(QFileInfo(other2).lastModified(), stamp);

    // A copy that fails still counts as taken over.
    EXPECT_TRUE(MigrateIniFile(env.path(QStringLiteral("missing-folder/Launchet.ini"))));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("missing-folder/Launchet.ini"))));
}

TEST_F(KvUtilsFixture, GetLogDir)
{
    KvSettings.Directories.LogDir = QStringLiteral("/var/log/karvel");
    KvIniPath = QStringLiteral("/home/u/.config/Karvel6/");
    // The configured folder wins over KvIniPath and gets the "/" it lacks.
    EXPECT_EQ(GetLogDir(), QStringLiteral("/var/log/karvel/"));
    KvSettings.Directories.LogDir.clear();
    EXPECT_EQ(GetLogDir(), QStringLiteral("/home/u/.config/Karvel6/"));
    KvIniPath.clear();
    // With neither value set the result is the configuration folder itself, without the product's
    // folder below it.
    EXPECT_EQ(GetLogDir(), env.home() + QStringLiteral("/.config/"));
}

TEST_F(KvUtilsFixture, HelpFileAndTopics)
{
    const QString progDir = env.path(QStringLiteral("bin"));
    QDir().mkpath(progDir);
    SetProgramDirForTests(progDir, QStringLiteral("Cadenzo"));
    EXPECT_EQ(GetHelpFileName(), progDir + QStringLiteral("/kve-help.chm"));

    QStringList errors;
    // The point (-1, -1) is what ShowHelpTopic passes to the hook; the check sits inside the hook
    // and so covers each message of this test.
    SetKvErrorHook([&](const QString &text, const QPoint &pos) {
        errors << text;
        EXPECT_EQ(pos, QPoint(-1, -1));
    });
    QStringList opened;
    // Captured by reference: setting it to false later changes the answer of the opener that is
    // already installed.
    bool succeed = true;
    SetHelpOpener([&](const QString &file, const QString &topic) {
        opened << file + u'|' + topic;
        return succeed;
    });
    ShowHelpTopic(QStringLiteral("kv-cadenzo.html"));
    ShowHelpTopic(QString());
    // The help file was never written, so an opener of the program's own is called without a check
    // that the file exists. An empty topic is handed on as it is.
    EXPECT_EQ(opened, QStringList({progDir + QStringLiteral("/kve-help.chm|kv-cadenzo.html"),
                                   progDir + QStringLiteral("/kve-help.chm|")}));
    EXPECT_TRUE(errors.isEmpty());

    succeed = false;
    ShowHelpTopic(QStringLiteral("kv-sched.html#tasks"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Help is not available on this system!")});

    // An opener that raises is a failure too.
    errors.clear();
    SetHelpOpener([](const QString &, const QString &) -> bool { throw std::runtime_error("no viewer"); });
    // The exception must not leave ShowHelpTopic; it ends in one message, as a result of false
    // does.
    ShowHelpTopic(QStringLiteral("kv-mkbu.html"));
    EXPECT_EQ(errors.size(), 1);

    // The desktop's opener is not asked for a help file that is not there.
    errors.clear();
    SetHelpOpener(nullptr);
    ShowHelpTopic(QStringLiteral("kv-device.html"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Help is not available on this system!")});
}

TEST_F(KvUtilsFixture, HelpOpensAtTheTopicWhereTheFormatAllows)
{
    const QString dir = env.path(QStringLiteral("bin"));
    const QString chm = dir + QStringLiteral("/kve-help.chm");
    const QString pages = dir + QStringLiteral("/kve-help/");
    // Sets a fragment only when one is given. A topic that ends in a bare "#" is expected to give
    // the page without any fragment.
    const auto url = [](const QString &file, const char *fragment = nullptr) {
        QUrl u = QUrl::fromLocalFile(file);
        if (fragment)
            u.setFragment(QString::fromLatin1(fragment));
        return u;
    };
    // Neither the compiled file nor the pages: nothing to open.
    EXPECT_FALSE(HelpTopicUrl(chm, QStringLiteral("kv-sched.html")).isValid());
    // The compiled file alone opens at its start page, whatever the topic.
    env.writeFile(QStringLiteral("bin/kve-help.chm"), "ITSF");
    // The anchor is dropped together with the page, since the expected URL is that of the file
    // alone.
    EXPECT_EQ(HelpTopicUrl(chm, QStringLiteral("kv-sched.html#tasks")), url(chm));
    // With the pages beside it, the topic's page and its anchor.
    env.writeFile(QStringLiteral("bin/kve-help/kv-sched.html"), "<html/>");
    env.writeFile(QStringLiteral("bin/kve-help/kv-options.html"), "<html/>");
    struct Case
    {
        const char *topic;
        QUrl expected;
    };
    const Case cases[] = {
        {"kv-sched.html", url(pages + "kv-sched.html")},
        {"kv-sched.html#tasks", url(pages + "kv-sched.html", "tasks")},
        {"kv-options.html#mail", url(pages + "kv-options.html", "mail")},
        {"kv-sched.html#", url(pages + "kv-sched.html")},
        // A page the folder lacks, no topic, or a topic that would leave the
        // folder: the start page of the pages, here none, so the file's.
        {"kv-device.html", url(chm)},
        {"", url(chm)},
        {"../kve-help.chm", url(chm)},
    };
    // These cases must run before index.html is written below: with a start page in the folder,
    // the last three would no longer lead to the compiled file.
    for (const Case &c : cases)
        EXPECT_EQ(HelpTopicUrl(chm, QString::fromLatin1(c.topic)), c.expected) << c.topic;
    env.writeFile(QStringLiteral("bin/kve-help/index.html"), "<html/>");
    EXPECT_EQ(HelpTopicUrl(chm, QStringLiteral("kv-device.html")), url(pages + "index.html"));
    EXPECT_EQ(HelpTopicUrl(chm, QString()), url(pages + "index.html"));
    // The pages without the compiled file still open.
    QFile::remove(chm);
    EXPECT_EQ(HelpTopicUrl(chm, QStringLiteral("kv-sched.html#tasks")), url(pages + "kv-sched.html", "tasks"));
}

TEST(KvUtilsTest, OptionTextsAreByteExact)
{
    // Each text begins with a blank, so options can be put one behind the other after the program
    // name. A blank in name or value puts quotes around the whole option, "/name:" included, and
    // quotes inside are then doubled: /a b/"x".ini becomes "/ini:/a b/""x"".ini".
    const struct
    {
        const char *name;
        const char *value;
        const char *expected;
    } cases[] = {
        {"mode", "full", " /mode:full"},
        {"taskdir", "/home/u/My Tasks", " \"/taskdir:/home/u/My Tasks\""},
        {"backupdir", ":Backup:/mail", " /backupdir::Backup:/mail"},
        {"logdir", "", " /logdir:"},
        {"ini", "/a b/\"x\".ini", " \"/ini:/a b/\"\"x\"\".ini\""},
        // Only the blank leads to quotes.
        {"ini", "/a\tb/x.ini", " /ini:/a\tb/x.ini"},
        {"my opt", "x", " \"/my opt:x\""},
        {"logdir", "/var/log/äöü", " /logdir:/var/log/äöü"},
    };
    for (const auto &c : cases) {
        const QString option = MakeOptionValue(QString::fromUtf8(c.name), QString::fromUtf8(c.value));
        EXPECT_EQ(option.toUtf8(), QByteArray(c.expected)) << c.name << " " << c.value;
    }
    EXPECT_EQ(MakeOption(QStringLiteral("force")).toUtf8(), QByteArray(" /force"));
    EXPECT_EQ(MakeOptionNumber(QStringLiteral("delay"), 30).toUtf8(), QByteArray(" /delay:30"));
    EXPECT_EQ(MakeOptionNumber(QStringLiteral("delay"), -1).toUtf8(), QByteArray(" /delay:-1"));
    // The lowest 32-bit number has no positive counterpart, so code that turned the sign before
    // writing the digits would fail here.
    EXPECT_EQ(MakeOptionNumber(QStringLiteral("n"), INT32_MIN).toUtf8(), QByteArray(" /n:-2147483648"));
}

// The counterpart of the test above: what the option functions write must come back unchanged
// through the splitter and the readers, with blanks, quotes and colons in the value.
TEST(KvUtilsTest, OptionsReadBackFromTheCommandLine)
{
    const struct
    {
        const char *name;
        const char *value;
    } cases[] = {
        {"taskdir", "/home/u/My Tasks/"},
        {"logdir", "/var/log/karvel"},
        {"ini", "/a b/\"quoted\" name.ini"},
        {"backupdir", ":My Stick:/mail backup"},
    };
    for (const auto &c : cases) {
        const QString cmd = QStringLiteral("Karvel.exe") + MakeOption(QStringLiteral("force"))
            + MakeOptionValue(QString::fromUtf8(c.name), QString::fromUtf8(c.value));
        const QStringList args = platform::splitCommandLine(cmd);
        // Three parts: program, "/force" and the option with its value. A value broken at its
        // blank would give more, and with fewer the at() calls below would leave the list.
        ASSERT_EQ(args.size(), 3) << qPrintable(cmd);
        EXPECT_EQ(args.at(1), QStringLiteral("/force"));
        ASSERT_TRUE(IsOptionArg(args.at(2))) << qPrintable(args.at(2));
        // StripOptionChar takes off the "/", then ReadOptionValue cuts name and colon from value
        // in place. Only the colon behind the name separates, so ":My Stick:/mail backup" keeps
        // its own two.
        QString value = StripOptionChar(args.at(2));
        ASSERT_TRUE(ReadOptionValue(value, QString::fromUtf8(c.name)));
        EXPECT_EQ(value, QString::fromUtf8(c.value));
    }
}

TEST(KvUtilsTest, BackupExitText)
{
    // The codes 1 to 6 have texts of their own; the values tried on both sides of that range, 0
    // and -1 as well as 7 and 255, share the general one.
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {0, "Unexpected error!"},
        {1, "Task not found!"},
        {2, "Destination path not found!"},
        {3, "Source directory not found!"},
        {4, "Errors during backup!"},
        {5, "The backup was aborted by the user or due to an error!"},
        {6, "Invalid task configuration!"},
        {7, "Unexpected error!"},
        {255, "Unexpected error!"},
        {-1, "Unexpected error!"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackupExitText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(KvUtilsTest, OrdinalStr)
{
    const struct
    {
        int n;
        const char *text;
    } cases[] = {
        {0, "no "}, {1, "1st "}, {2, "2nd "}, {3, "3rd "}, {4, "4th "},
        {11, "11th "}, {12, "12th "}, {13, "13th "}, {21, "21th "}, {22, "22th "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OrdinalStr(c.n), QString::fromUtf8(c.text)) << c.n;
}

TEST_F(KvUtilsFixture, CaptionsAndAboutText)
{
    // Starts from an empty record, so that no field of the test program's own version information
    // gets into the texts.
    ProgVersionInfo = TFileVersionInfo();
    ProgVersionInfo.InternalName = QStringLiteral("Pocketry");
    ProgVersionInfo.Version = QStringLiteral("1.3.0.12");
    IsProcess64 = true;
    CurrentUserName = QStringLiteral("anna");

    EXPECT_EQ(GetBitnessText(), QStringLiteral(" - 64-bit"));
    EXPECT_EQ(GetWindowCaption(QString()), QStringLiteral("Pocketry"));
    // Of the path only the file name goes into the brackets; the folders are left out.
    EXPECT_EQ(GetWindowCaption(QStringLiteral("Backup files from a portable device"),
                               QStringLiteral("/home/anna/tasks/phone.pkj")),
              QStringLiteral("Pocketry - Backup files from a portable device [phone.pkj]"));
    EXPECT_EQ(GetWindowCaption(QString(), QStringLiteral("phone")), QStringLiteral("Pocketry [phone]"));
    EXPECT_EQ(GetUserNameText(), QStringLiteral("User name: anna"));
    EXPECT_EQ(GetProgNameVersion(0), QStringLiteral("Pocketry - 64-bit"));
    EXPECT_EQ(GetProgNameVersion(3), QStringLiteral("Pocketry - 64-bit (Version 1.3.0)"));
    EXPECT_EQ(GetCopyrightText(), QStringLiteral("(c) ") + CopyrightYears + QStringLiteral("Veltro Software"));

    // The program's own version stands here with all four parts although 3 is passed; the number
    // applies to the main program's line, as the checks with 3 and 0 below show.
    const QString head = QStringLiteral("Pocketry - 64-bit (Version 1.3.0.12) - 2024-05-01\r\n") + GetCopyrightText()
        + QStringLiteral("\r\n");
    const QString plain = GetAboutText(QString(), QStringLiteral("2024-05-01"), 3);
    EXPECT_TRUE(plain.startsWith(head)) << qPrintable(plain);
    // Both line breaks belong to head, so whatever follows it stays on one line.
    EXPECT_EQ(plain.count(QStringLiteral("\r\n")), 2);

    // The main program (the stand-in carries version information).
    const QString karvel = testsupport::installStandin(env.path(QStringLiteral("bin")));
    ASSERT_FALSE(karvel.isEmpty());
    const QString withPart = GetAboutText(karvel, QStringLiteral("2024-05-01"), 3);
    EXPECT_EQ(withPart, plain + QStringLiteral("\r\nPart of program package:\r\nKarvel - 64-bit (Version 6.2.1)"));
    EXPECT_EQ(GetAboutText(karvel, QStringLiteral("x"), 0),
              GetAboutText(QString(), QStringLiteral("x"), 0)
                  + QStringLiteral("\r\nPart of program package:\r\nKarvel - 64-bit"));
    // A file without version information adds nothing.
    const QString noInfo = writeText(env.path(QStringLiteral("bin/plain.txt")), "text");
    EXPECT_EQ(GetAboutText(noInfo, QStringLiteral("x"), 3), GetAboutText(QString(), QStringLiteral("x"), 3));
}

TEST(KvUtilsTest, CompareDateTimeStr)
{
    // The texts are written the way the default format settings write them.
    const platform::TFormatSettings fs = platform::defaultFormatSettings();
    // Writes a date in the order the format settings ask for: 0 is month, day, year; 1 is day,
    // month, year; otherwise the year comes first. The test thus does not depend on the locale it
    // runs under.
    const auto date = [&](int y, int m, int d) -> QString {
        const QString ys = QString::number(y), ms = QString::number(m), ds = QString::number(d);
        const QChar s = fs.DateSeparator;
        switch (platform::shortDateOrder(fs)) {
        case 0: return ms + s + ds + s + ys;
        case 1: return ds + s + ms + s + ys;
        default: return ys + s + ms + s + ds;
        }
    };
    // Minutes and seconds get two digits, the hour does not: 14 and 5 give "14:05" with ":" as
    // separator. The default of -1 leaves the seconds out.
    const auto time = [&](int h, int n, int s = -1) -> QString {
        QString t = QString::number(h) + fs.TimeSeparator + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        if (s >= 0)
            t += fs.TimeSeparator + QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
        return t;
    };
    // The days 9 and 10 are chosen because a plain comparison of the texts would put "10" before
    // "9"; the result is right only when the dates are really read.
    const QString a = date(2024, 3, 9) + u' ' + time(14, 5);
    const QString b = date(2024, 3, 10) + u' ' + time(8, 0);
    const QString c = date(2024, 3, 10) + u' ' + time(8, 0, 1);
    // A date without a time counts as midnight, so 10 March alone comes before b at 8:00. There is
    // no 30 February, so that text counts as unreadable and equals an empty one. 29 December 1899
    // lies one day before the value of unreadable texts and is therefore less.
    const struct
    {
        QString left, right;
        int result;
    } cases[] = {
        {a, b, -1},
        {b, a, 1},
        {b, b, 0},
        {b, c, -1},
        {date(2024, 3, 10), b, -1},
        {date(2023, 12, 31) + u' ' + time(23, 59, 59), date(2024, 1, 1), -1},
        // A text that does not read counts as 1899-12-30 00:00.
        {QStringLiteral("never"), a, -1},
        {QString(), QStringLiteral("Not scheduled"), 0},
        {date(2024, 2, 30), QString(), 0},
        {date(1899, 12, 30), QStringLiteral("garbage"), 0},
        {date(1899, 12, 29), QStringLiteral("garbage"), -1},
    };
    for (const auto &t : cases)
        EXPECT_EQ(CompareDateTimeStr(t.left, t.right), t.result) << qPrintable(t.left) << " / " << qPrintable(t.right);
}

TEST_F(KvUtilsFixture, MessageHooks)
{
    // Without hooks nothing is shown and a retry is never asked for.
    EXPECT_FALSE(KvConfirmRetry(QStringLiteral("again?")));
    // Nothing is compared here; the call only has to return when no hook is set.
    KvErrorMessage(QStringLiteral("logged only"));

    QString asked;
    SetKvRetryHook([&](const QString &text) {
        asked = text;
        return true;
    });
    EXPECT_TRUE(KvConfirmRetry(QStringLiteral("again?")));
    EXPECT_EQ(asked, QStringLiteral("again?"));
    // Taking the hook away must bring back the answer false, although the last hook said true.
    SetKvRetryHook(nullptr);
    EXPECT_FALSE(KvConfirmRetry(QStringLiteral("again?")));
}

namespace {

// A control that counts the tool-tip events that reach it.
class THintCounter : public QWidget
{
public:
    using QWidget::QWidget;
    int ToolTips = 0;

protected:
    // Qt asks the event filters of a widget before it calls event(), so an event that a filter
    // takes is not counted.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip)
            ++ToolTips;
        return QWidget::event(e);
    }
};

// True when a tool-tip event reaches the control (it was not dropped).
bool HintReaches(THintCounter *w)
{
    // Compares with the count before the event, so a control can be tried repeatedly without a
    // reset.
    const int before = w->ToolTips;
    QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    QCoreApplication::sendEvent(w, &e);
    return w->ToolTips > before;
}

} // namespace

TEST(KvUtils, ShowControlHintsSwitchesTheToolTipsOfAllChildren)
{
    // form stands on the stack and deletes its children with it, so the widgets made with new need
    // no delete.
    QWidget form;
    auto *panel = new QWidget(&form);
    auto *inner = new THintCounter(panel);
    auto *direct = new THintCounter(&form);
    // Shows that events get through before anything is switched; without this the two checks for
    // false would prove little.
    EXPECT_TRUE(HintReaches(inner));
    ShowControlHints(&form, false);
    EXPECT_FALSE(HintReaches(inner));
    EXPECT_FALSE(HintReaches(direct));
    // Switching on below panel reaches inner, its child, while direct, which hangs on form beside
    // the panel, stays off.
    ShowControlHints(panel, true);
    EXPECT_TRUE(HintReaches(inner));
    EXPECT_FALSE(HintReaches(direct));
    // A null parent must be accepted; the test passes when the call returns.
    ShowControlHints(nullptr, true);
}

// Without an opener of the program's own, help goes to the desktop's opener
// at the topic: the page of the help folder with its anchor, the start page
// for no topic, the compiled file when there are no pages.
TEST_F(KvUtilsFixture, TheDesktopsOpenerIsGivenTheTopic)
{
    const QString progDir = env.path(QStringLiteral("bin"));
    env.writeFile(QStringLiteral("bin/kve-help/kv-sched.html"), "<html/>");
    env.writeFile(QStringLiteral("bin/kve-help/index.html"), "<html/>");
    SetProgramDirForTests(progDir, QStringLiteral("Cadenzo"));
    QStringList errors;
    SetKvErrorHook([&](const QString &text, const QPoint &) { errors << text; });
    SetHelpOpener(nullptr);
    // Has to be in place before the first topic is shown, or the "file" URLs would go to a program
    // of the desktop.
    UrlCatcher catcher(QStringLiteral("file"));
    ShowHelpTopic(QStringLiteral("kv-sched.html#tasks"));
    ShowHelpTopic(QString());
    QUrl page = QUrl::fromLocalFile(progDir + QStringLiteral("/kve-help/kv-sched.html"));
    page.setFragment(QStringLiteral("tasks"));
    EXPECT_EQ(catcher.Urls, (QList<QUrl>{page, QUrl::fromLocalFile(progDir + QStringLiteral("/kve-help/index.html"))}));

    catcher.Urls.clear();
    // With the pages gone, only the compiled file written next is left. The same topic as before
    // then gives its URL without page or anchor.
    QDir(progDir + QStringLiteral("/kve-help")).removeRecursively();
    env.writeFile(QStringLiteral("bin/kve-help.chm"), "ITSF");
    ShowHelpTopic(QStringLiteral("kv-sched.html#tasks"));
    EXPECT_EQ(catcher.Urls, QList<QUrl>{QUrl::fromLocalFile(progDir + QStringLiteral("/kve-help.chm"))});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

#include "KvUtilsTest.moc"
