/*
 * Checks the start-up of the programs, from single path and language helpers up to InitProgram,
 * the empty main window and the built programs run as child processes. ReadStartOptions returns
 * the language code and moves CfgFileName as a side effect, while InitProgram places the file
 * first, takes its options from SetStartArguments and falls back to the user's locale. So
 * arguments and environment must be set before InitProgram is called. The results land in globals,
 * which the fixture saves before a test and puts back after it. Checks that need the built
 * programs are skipped where these do not exist.
 */
#include "foundation/AppStartup.h"
#include "foundation/BuConsts.h"
#include "foundation/LogonUser.h"
#include "foundation/WinApiUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "platform/LogonProcess.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps the start-up state of the test program as it was.
class InitProgTest : public ::testing::Test
{
protected:
    // Saves the globals first and only then changes the environment. With LANG at "C" a test
    // starts as a user without a language, whatever locale the machine has.
    void SetUp() override
    {
        savedCfg = CfgFileName;
        savedLang = LangCode;
        savedLcid = LangLcid;
        savedLanguage = GetCurrentLanguage();
        savedDomains = ResourceStringDomains();
        savedVersion = ProgVersionInfo;
        // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG. If one stayed set, a test
        // that sets only LANG would see the machine's own locale.
        env.unsetEnv("LANGUAGE");
        env.unsetEnv("LC_ALL");
        env.unsetEnv("LC_MESSAGES");
        env.setEnv("LANG", QStringLiteral("C"));
    }
    // Runs after a failed ASSERT or a skip as well, so a test may leave early without restoring
    // anything itself.
    void TearDown() override
    {
        // The program folder and the start arguments are overrides that outlive a test. An
        // argument such as "/lang:qq" left behind would decide the language of the next
        // InitProgram call.
        ResetProgramDirForTests();
        ResetStartArguments();
        CfgFileName = savedCfg;
        LangCode = savedLang;
        LangLcid = savedLcid;
        ProgVersionInfo = savedVersion;
        // Takes away only the domains a test has added; those registered before the test stay.
        for (const QString &d : ResourceStringDomains())
            if (!savedDomains.contains(d))
                RemoveDomainForResourceString(d);
        UseLanguage(savedLanguage);
    }

    // Lives as long as the fixture object and so is still there while TearDown runs. Variables and
    // files of the tests go through it.
    testsupport::TestEnvironment env;
    QString savedCfg, savedLang, savedLanguage;
    uint32_t savedLcid = 0;
    QStringList savedDomains;
    TFileVersionInfo savedVersion;
};

// One command line with the two results it must give: the return value of ReadStartOptions and the
// CfgFileName it leaves behind.
struct OptionCase
{
    QStringList args;
    QString code;       // language code expected
    QString cfg;        // CfgFileName expected; "@" stands for the program folder,
                        // "." for the current folder
};

// Turns the short form of a table entry into the full path. ProgramDir ends with a slash and the
// current folder does not: with the program folder "/prog", "@my.cfg" becomes "/prog/my.cfg",
// while "./sub/Karvel.cfg" keeps its own slash. It reads ProgramDir at the time of the call, so
// the folder must be set before.
QString resolve(QString path)
{
    if (path.startsWith(QLatin1Char('@')))
        path = ProgramDir + path.mid(1);
    else if (path.startsWith(QStringLiteral("./")))
        path = QDir::currentPath() + path.mid(1);
    return path;
}

} // namespace

// Rooted means a leading slash and nothing else: an empty text and a Windows drive path do not
// count. InitProgram treats the two kinds differently, as a relative folder goes below the user's
// configuration folder and a rooted one is kept.
TEST_F(InitProgTest, IsRootedPath)
{
    EXPECT_TRUE(IsRootedPath(QStringLiteral("/home/u")));
    EXPECT_TRUE(IsRootedPath(QStringLiteral("/")));
    EXPECT_FALSE(IsRootedPath(QStringLiteral("Karvel6/")));
    EXPECT_FALSE(IsRootedPath(QString()));
    EXPECT_FALSE(IsRootedPath(QStringLiteral("C:\\cfg\\")));
}

// Percent signs are taken in pairs from the left. In "%KVTEST_A%/50%/x" the first two enclose a
// name, the third finds no partner and is copied with the rest of the text.
TEST_F(InitProgTest, ExpandEnvVars)
{
    env.setEnv("KVTEST_A", QStringLiteral("/home/a"));
    env.setEnv("KVTEST_B", QStringLiteral("b"));
    // Removed explicitly, because one case needs a name that surely has no value.
    env.unsetEnv("KVTEST_UNSET");
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"%KVTEST_A%/x/", "/home/a/x/"},
        {"/data/50%/x/", "/data/50%/x/"},               // a single "%" ends the expansion
        {"%KVTEST_A%/50%/x", "/home/a/50%/x"},
        {"%KVTEST_UNSET%/x", "/x"},                     // undefined: empty
        {"a%KVTEST_A%b%KVTEST_A%c", "a/home/ab/home/ac"},
        {"%KVTEST_A%%KVTEST_B%", "/home/ab"},
        {"%kvtest_a%/x", "/x"},                         // names are case-sensitive on Linux
        {"no variables", "no variables"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandEnvVars(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Ids without an entry give "en". The table is keyed by the bare language number: 7 is German, but
// the full locale id 0x0407 is not reduced to 7 and gives "en".
TEST_F(InitProgTest, LangIdToCodeTable)
{
    const struct
    {
        uint32_t id;
        const char *code;
    } cases[] = {{1, "ar"},  {7, "de"},  {9, "en"},  {10, "es"}, {12, "fr"},  {16, "it"},  {19, "nl"},
                 {20, "no"}, {29, "sv"}, {41, "fa"}, {86, "gl"}, {110, "lb"}, {146, "ku"}, {0, "en"},
                 {13, "en"}, {40, "en"}, {147, "en"}, {1023, "en"}, {0x0407, "en"}};
    for (const auto &c : cases)
        EXPECT_EQ(LangIdToCode(c.id), QString::fromLatin1(c.code)) << c.id;
    // 82 ids have a code; only 9 of them is English.
    int known = 0;
    // "en" is also the answer for an unknown id, so it does not prove an entry. The loop therefore
    // counts the ids with another code and adds id 9, the one real English entry: 81 + 1 = 82.
    for (uint32_t id = 0; id < 1024; ++id)
        if (LangIdToCode(id) != QLatin1String("en") || id == 9)
            ++known;
    EXPECT_EQ(known, 82);
}

// Two functions read the same variables. UserLocaleLanguage gives the language as the environment
// names it, or an empty text; UserUILanguageCode gives a code the table knows, else "en".
// LANG=xx_XX.UTF-8 thus yields "xx" from the first and "en" from the second. LC_ALL goes before
// LC_MESSAGES, and that before LANG.
TEST_F(InitProgTest, UserUILanguageFromTheEnvironment)
{
    const struct
    {
        // A null pointer stands for an unset variable, "" for one that is set but empty. An empty
        // LANGUAGE is passed over, as the row with it_IT shows.
        const char *language, *lcAll, *lcMessages, *lang;
        const char *code;
        const char *own; // UserLocaleLanguage: empty for a user without a language
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "en", ""},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "de", "de"},
        {nullptr, nullptr, nullptr, "C", "en", ""},
        {nullptr, nullptr, nullptr, "POSIX", "en", ""},
        {nullptr, nullptr, nullptr, "C.UTF-8", "en", ""},
        {"fr:en", nullptr, nullptr, "de_DE.UTF-8", "fr", "fr"},
        {"", "it_IT.UTF-8", nullptr, "de_DE.UTF-8", "it", "it"},
        {nullptr, nullptr, "pt_BR", "de_DE", "pt", "pt"},
        {nullptr, "C", nullptr, "de_DE", "en", ""},
        {nullptr, nullptr, nullptr, "xx_XX.UTF-8", "en", "xx"},  // no such language in the table
        {nullptr, nullptr, nullptr, "sv", "sv", "sv"},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", "en", "en"},
        // LANGUAGE only beside a message locale that is a language, as
        // gettext reads it; its first entry that names one.
        {":fr", nullptr, nullptr, "C", "en", ""},
        {"fr", nullptr, nullptr, "POSIX", "en", ""},
        {"fr", nullptr, nullptr, nullptr, "en", ""},
        {"fr", "C.UTF-8", nullptr, "de_DE.UTF-8", "en", ""},
        {":fr", nullptr, nullptr, "de_DE.UTF-8", "fr", "fr"},
        {"C:it", nullptr, nullptr, "de_DE.UTF-8", "it", "it"},
        {"it", nullptr, "C", "de_DE.UTF-8", "en", ""},
    };
    // Each round writes or removes all four variables, since a value left from the row before
    // would outrank the ones under test.
    for (const auto &c : cases) {
        auto set = [this](const char *name, const char *value) {
            if (value)
                env.setEnv(name, QString::fromUtf8(value));
            else
                env.unsetEnv(name);
        };
        set("LANGUAGE", c.language);
        set("LC_ALL", c.lcAll);
        set("LC_MESSAGES", c.lcMessages);
        set("LANG", c.lang);
        // Prints "-" for an unset variable, which tells it from an empty one. The test for null is
        // also needed because std::string must not be built from a null pointer.
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lcAll ? c.lcAll : "-") + " "
                     + (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
        EXPECT_EQ(UserUILanguageCode(), QString::fromLatin1(c.code));
        EXPECT_EQ(UserLocaleLanguage(), QString::fromLatin1(c.own));
    }
}

// A keyword may be shortened but not lengthened: "/la:fr" works, "/langs:fr" is ignored. Case does
// not matter, "/" and "-" are equal, and of two language options the last one wins.
TEST_F(InitProgTest, StartOptions)
{
    env.setEnv("KVTEST_A", QStringLiteral("/home/a"));
    // Fixes the folder that "@" stands for, so the portable cases do not depend on where the test
    // program lies.
    SetProgramDirForTests(QStringLiteral("/prog"));
    // Alone, "/ini:" gives only the folder: "/home/u/cfg/my.ini" leads to
    // "/home/u/cfg/Karvel.cfg", and "my.ini" without a folder changes nothing. Together with
    // "/portable", in either order, the file's name counts too, with the extension turned into
    // ".cfg", and a relative path starts at the program folder instead of the current one.
    const OptionCase cases[] = {
        {{}, "", "/cfgdir/Karvel.cfg"},
        {{"/lang:de-DE"}, "de", "/cfgdir/Karvel.cfg"},
        {{"/LANG:fr"}, "fr", "/cfgdir/Karvel.cfg"},
        {{"-l:fr"}, "fr", "/cfgdir/Karvel.cfg"},
        {{"/la:fr"}, "fr", "/cfgdir/Karvel.cfg"},
        {{"/lang:de", "-lang:it"}, "it", "/cfgdir/Karvel.cfg"},
        {{"/langs:fr"}, "", "/cfgdir/Karvel.cfg"},
        {{"force", "/lang:nl"}, "nl", "/cfgdir/Karvel.cfg"},
        // A lone "/" or "-" matches every keyword; the switch among them is "portable".
        {{"/"}, "", "@Karvel.cfg"},
        {{"-"}, "", "@Karvel.cfg"},
        {{"/p"}, "", "@Karvel.cfg"},
        {{"/portable"}, "", "@Karvel.cfg"},
        {{"-PORT"}, "", "@Karvel.cfg"},
        {{"/ini:/home/u/cfg/"}, "", "/home/u/cfg/Karvel.cfg"},
        {{"/ini:/home/u/cfg/my.ini"}, "", "/home/u/cfg/Karvel.cfg"},
        {{"/ini:/home/u/cfg/my.ini", "/portable"}, "", "/home/u/cfg/my.cfg"},
        {{"/portable", "/ini:/home/u/cfg/my.ini"}, "", "/home/u/cfg/my.cfg"},
        {{"/ini:sub/my.ini", "/portable"}, "", "@sub/my.cfg"},
        {{"/ini:my.ini", "/p"}, "", "@my.cfg"},
        {{"/ini:my.ini"}, "", "/cfgdir/Karvel.cfg"},
        {{"/ini:sub/my.ini"}, "", "./sub/Karvel.cfg"},
        {{"/i:/x/"}, "", "/x/Karvel.cfg"},
        {{"/ini:%KVTEST_A%/x/"}, "", "/home/a/x/Karvel.cfg"},
        {{"/ini:/data/50%/x/"}, "", "/data/50%/x/Karvel.cfg"},
        {{"/ini:/a/b.ini", "/lang:de"}, "de", "/a/Karvel.cfg"},
        // File names are not options.
        {{"/home/u/a.pkj"}, "", "/cfgdir/Karvel.cfg"},
        {{"/home/u/lang:de"}, "", "/cfgdir/Karvel.cfg"},
    };
    for (const OptionCase &c : cases) {
        // ReadStartOptions changes this global and builds on its file name, so it is set anew for
        // each case. Otherwise "/ini:/x/" would still show in the next row.
        CfgFileName = QStringLiteral("/cfgdir/Karvel.cfg");
        const QString code = ReadStartOptions(c.args);
        EXPECT_EQ(code, c.code) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(CfgFileName, resolve(c.cfg)) << c.args.join(QLatin1Char(' ')).toStdString();
    }
}

// The option must move CfgFileName before the language is read, because LangID comes from the file
// at the new place. A value such as "nl-NL" is cut to its language part, "nl".
TEST_F(InitProgTest, LanguageFromTheConfigurationFile)
{
    env.writeFile(QStringLiteral("cfg/Karvel.cfg"), "[Config]\r\nIconStyle=1\r\n[Language]\r\nLangID=nl-NL\r\n");
    // UTF-16LE with byte-order mark, as the main program writes it.
    const QString text = QStringLiteral("[Language]\r\nLangID=sv\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    // The size counts 16-bit units, so the byte count is twice that: 23 characters give 46 bytes
    // after the two of the mark. The units are copied in the machine's byte order, which fits the
    // mark FF FE on a little-endian machine.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    env.writeFile(QStringLiteral("cfg16/Karvel.cfg"), utf16);
    env.writeFile(QStringLiteral("nolang/Karvel.cfg"), "[Config]\nIconStyle=0\n");

    // The closing slash marks the last part as a folder; a text after the last slash is taken as a
    // file name, like "my.ini" in StartOptions.
    const QString dir = env.path(QStringLiteral("cfg/"));
    // Starts from a place without a file, so the language can only come from the folder that
    // "/ini:" names.
    CfgFileName = QStringLiteral("/nowhere/Karvel.cfg");
    EXPECT_EQ(ReadStartOptions({QStringLiteral("/ini:") + dir}), QStringLiteral("nl"));
    EXPECT_EQ(CfgFileName, dir + QStringLiteral("Karvel.cfg"));
    // The option wins over the file.
    EXPECT_EQ(ReadStartOptions({QStringLiteral("/ini:") + dir, QStringLiteral("/lang:fr")}), QStringLiteral("fr"));
    EXPECT_EQ(ReadStartOptions({QStringLiteral("/ini:") + env.path(QStringLiteral("cfg16/"))}), QStringLiteral("sv"));
    // Empty means that neither option nor file names a language. The environment is not asked
    // here, or LANG=C would have given "en"; that step belongs to InitProgram.
    EXPECT_EQ(ReadStartOptions({QStringLiteral("/ini:") + env.path(QStringLiteral("nolang/"))}), QString());
    EXPECT_EQ(ReadStartOptions({QStringLiteral("/ini:") + env.path(QStringLiteral("missing/"))}), QString());
    // Only read, never created.
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("missing/Karvel.cfg"))));
}

TEST_F(InitProgTest, InitProgramPlacesTheConfigurationAndSelectsTheLanguage)
{
    // Without options the folder, the file name and the language come from the parameters and the
    // environment alone.
    SetStartArguments({});
    env.setEnv("LANG", QStringLiteral("de_DE.UTF-8"));
    // The relative folder lands below the user's configuration folder. One domain is passed twice
    // on purpose and must be registered once.
    InitProgram(QStringLiteral("Karvel6/"), QStringLiteral("Karvel.cfg"),
                {QStringLiteral("Veltro10"), QStringLiteral("Units"), QStringLiteral("Veltro10")});
    EXPECT_EQ(CfgFileName, env.path(QStringLiteral("home/.config/Karvel6/Karvel.cfg")));
    EXPECT_EQ(LangCode, QStringLiteral("de"));
    // The locale id carries the language number in its low ten bits: 0x0407 is 0x0400 + 7, and 7
    // is the id of "de" in the table.
    EXPECT_EQ(LangLcid, 0x0407u);
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
    const QStringList domains = ResourceStringDomains();
    EXPECT_EQ(domains.count(QStringLiteral("Veltro10")), 1);
    EXPECT_TRUE(domains.contains(QStringLiteral("Units")));
    // Nothing is created.
    EXPECT_FALSE(QDir(env.path(QStringLiteral("home/.config/Karvel6"))).exists());

    // A rooted folder stays; an empty name is the program's name + ".cfg".
    InitProgram(QStringLiteral("/srv/karvel"), QString(), {});
    // The folder was given without a closing slash, which InitProgram adds before it appends the
    // file name.
    EXPECT_EQ(CfgFileName, QStringLiteral("/srv/karvel/") + ProgramName + QStringLiteral(".cfg"));

    // The user's language outside the table: English, and no locale id.
    env.setEnv("LANG", QStringLiteral("xx_XX"));
    InitProgram(QStringLiteral("Karvel6/"), QStringLiteral("Karvel.cfg"), {});
    EXPECT_EQ(LangCode, QStringLiteral("en"));
    // The id belongs to the code that was chosen in the end, "en", and not to the user's "xx".
    EXPECT_EQ(LangLcid, 0x0409u);

    // A language the locale table does not know keeps its code with id 0.
    SetStartArguments({QStringLiteral("/lang:qq")});
    // An explicit option is taken as it stands, even when unknown, whereas an unknown user
    // language is replaced by English.
    InitProgram(QStringLiteral("Karvel6/"), QStringLiteral("Karvel.cfg"), {});
    EXPECT_EQ(LangCode, QStringLiteral("qq"));
    EXPECT_EQ(LangLcid, 0u);
}

// Runs InitProgram twice in one process, so the second half also shows that the German texts of
// the first are no longer used.
TEST_F(InitProgTest, LangOptionTranslatesToGermanAndFallsBackWithoutCatalogue)
{
    // The catalogues beside the test program (built from po/de/*.po).
    SetStartArguments({QStringLiteral("/lang:de")});
    InitProgram(QStringLiteral("Karvel6/"), QStringLiteral("Karvel.cfg"), {QStringLiteral("Veltro10"), QStringLiteral("Units")});
    EXPECT_EQ(LangCode, QStringLiteral("de"));
    EXPECT_EQ(_("Unknown error"), QStringLiteral("Unbekannter Fehler"));
    EXPECT_EQ(_("The system cannot find the file specified"),
              QStringLiteral("Das System kann die angegebene Datei nicht finden"));

    SetStartArguments({QStringLiteral("/lang:fr")});
    InitProgram(QStringLiteral("Karvel6/"), QStringLiteral("Karvel.cfg"), {QStringLiteral("Veltro10"), QStringLiteral("Units")});
    EXPECT_EQ(LangCode, QStringLiteral("fr"));
    // The code stays "fr" although there is no French text to find: a failed lookup returns the
    // English source text and does not change the language.
    EXPECT_EQ(_("Unknown error"), QStringLiteral("Unknown error"));
}

// The German catalogue reaches the foundation's own texts, whether the
// language comes from the option or from the configuration file, and the
// option wins over the file.
TEST_F(InitProgTest, GermanFromTheOptionOrTheConfigurationFile)
{
    // French as the user's language makes sure that a German result cannot come from the
    // environment.
    env.setEnv("LANG", QStringLiteral("fr_FR.UTF-8"));
    const QString cfgDir = env.path(QStringLiteral("settings/"));
    env.writeFile(QStringLiteral("settings/Karvel.cfg"), "[Language]\r\nLangID=de\r\n");
    // Names French too, so in the "option" row "-LANG:de-AT" has to win against both the file and
    // the environment.
    env.writeFile(QStringLiteral("other/Karvel.cfg"), "[Language]\r\nLangID=fr\r\n");
    const QStringList domains{QStringLiteral("Veltro10"), QStringLiteral("Units")};
    const struct
    {
        const char *name;
        // Handed to InitProgram as its folder, so the file is found without an "/ini:" option.
        QString settingsDir;
        QStringList args;
        const char *lang;
    } cases[] = {
        {"option", env.path(QStringLiteral("other/")), {QStringLiteral("-LANG:de-AT")}, "de"},
        {"configuration file", cfgDir, {}, "de"},
        {"option over file", cfgDir, {QStringLiteral("/l:fr")}, "fr"},
        {"user language", env.path(QStringLiteral("none/")), {}, "fr"},
    };
    // The rows share one process and their order helps: the first two load German, and the third
    // must get the English texts back.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetStartArguments(c.args);
        InitProgram(c.settingsDir, QStringLiteral("Karvel.cfg"), domains);
        EXPECT_EQ(LangCode, QString::fromLatin1(c.lang));
        EXPECT_EQ(GetCurrentLanguage(), QString::fromLatin1(c.lang));
        if (LangCode == QLatin1String("de")) {
            EXPECT_EQ(LangLcid, 0x0407u);
            // A known code gives its text followed by the number as eight hexadecimal digits; an
            // unknown code gives the number alone. Both forms go through the catalogue.
            EXPECT_EQ(SystemErrorMessage(5), QStringLiteral("Zugriff verweigert (0x00000005)"));
            EXPECT_EQ(SystemErrorMessage(0x12345678u), QStringLiteral("Fehlercode = 0x12345678"));
            // The text "x" does not fit "%d". TryFormat reports that in its result, together with
            // the format, instead of raising an exception.
            EXPECT_EQ(TryFormat(QStringLiteral("%d"), {QStringLiteral("x")}), QStringLiteral("Formatfehler: %d"));
        } else {
            EXPECT_EQ(SystemErrorMessage(5), QStringLiteral("Access is denied (0x00000005)"));
            EXPECT_EQ(TryFormat(QStringLiteral("%d"), {QStringLiteral("x")}), QStringLiteral("Format error: %d"));
        }
    }
}

TEST_F(InitProgTest, EmptyMainWindowShowsNameAndVersion)
{
    // The test program has no version information: the defaults count.
    std::unique_ptr<QWidget> window(CreateEmptyMainWindow(QStringLiteral("Mailkeep"), QStringLiteral("6.0.0.1")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Mailkeep (Version 6.0.0)"));
    auto *label = window->findChild<QLabel *>(QStringLiteral("lbNameVersion"));
    // An ASSERT, since the label is used right below and a null pointer would crash the test
    // program.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Mailkeep (Version 6.0.0)"));
    // Tests one bit only, because the alignment may hold a vertical flag as well.
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);

    // The built program's own version information.
    const QString bin = QCoreApplication::applicationDirPath();
    if (!QFile::exists(bin + QStringLiteral("/Launchet")))
        GTEST_SKIP() << "programs not built";
    // From here on the version information of the named program counts, so the defaults passed
    // below must not appear in the title.
    SetProgramDirForTests(bin, QStringLiteral("Launchet"));
    // Deletes the first window and the label in it, so the label pointer must not be used after
    // this.
    window.reset(CreateEmptyMainWindow(QStringLiteral("Launchet"), QStringLiteral(" - Vers. 4.5")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Launchet (Version 6.0.0)"));
}

// Whole classes can be left out of translation, or one property of a class. QLabel must not be
// among them, as its texts are meant for the user.
TEST_F(InitProgTest, UntranslatedClassesAndProperties)
{
    IgnoreUntranslatedClasses();
    EXPECT_TRUE(TP_IsIgnoredClass(QStringLiteral("QFont")));
    EXPECT_TRUE(TP_IsIgnoredClass(QStringLiteral("TSVGIconItem")));
    EXPECT_TRUE(TP_IsIgnoredProperty(QStringLiteral("TSVGIconImage"), QStringLiteral("SVGText")));
    EXPECT_FALSE(TP_IsIgnoredClass(QStringLiteral("QLabel")));
}

// -1 means that the program does not end by itself. An unset variable, a text that is no number
// and a negative number all lead to it, so a wrong value never ends a program early.
TEST_F(InitProgTest, QuitAfterMs)
{
    env.unsetEnv("KARVEL_QUIT_AFTER_MS");
    EXPECT_EQ(QuitAfterMs(), -1);
    env.setEnv("KARVEL_QUIT_AFTER_MS", QStringLiteral("250"));
    EXPECT_EQ(QuitAfterMs(), 250);
    env.setEnv("KARVEL_QUIT_AFTER_MS", QStringLiteral("soon"));
    EXPECT_EQ(QuitAfterMs(), -1);
    env.setEnv("KARVEL_QUIT_AFTER_MS", QStringLiteral("-5"));
    EXPECT_EQ(QuitAfterMs(), -1);
}

// Each program runs its start-up on the offscreen platform, shows its
// window and ends when told to.
TEST_F(InitProgTest, StartupSetsTheLogonUserName)
{
    // The fixture does not keep this global, so the test saves it and puts it back at its end.
    const QString saved = CurrentUserName;
    SetStartArguments({});
    {
        platform::ScopedLogonIdentity anna({QStringLiteral("anna"), QStringLiteral("host"), false});
        // Cleared first, so a name left from an earlier step cannot satisfy the check.
        CurrentUserName.clear();
        InitStartup(TProgramStart{});
        EXPECT_EQ(CurrentUserName, QStringLiteral("anna"));
    }
    // An account the password database does not know: the name the
    // environment gives.
    {
        platform::ScopedLogonIdentity nameless({QString(), QStringLiteral("host"), false});
        CurrentUserName.clear();
        SetCurrentUserName();
        EXPECT_EQ(CurrentUserName, GetWinUserName());
    }
    // The process's own account otherwise.
    SetCurrentUserName();
    EXPECT_EQ(CurrentUserName, platform::currentLogonIdentity().loginName);
    // Needed beside the comparison above, which two empty names would pass as well.
    EXPECT_FALSE(CurrentUserName.isEmpty());
    CurrentUserName = saved;
}

// Starts four programs with three argument lists each, 12 runs in all. If one program is not
// built, the whole test is skipped.
TEST_F(InitProgTest, ProgramsStartAndQuit)
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QStringList programs{QStringLiteral("Mailkeep"), QStringLiteral("Launchet"), QStringLiteral("Cadenzo"),
                               QStringLiteral("Pocketry")};
    for (const QString &program : programs)
        if (!QFile::exists(bin + QLatin1Char('/') + program))
            GTEST_SKIP() << "programs not built";

    // The registry is a file here. Its IniPath entry leads the programs to the settings folder
    // below, so they do not touch the user's own configuration.
    env.writeFile(QStringLiteral("platform/registry.ini"),
                  "[HKCU\\Software\\Karvel6]\nIniPath=" + env.path(QStringLiteral("settings/")).toUtf8() + "\n");
    env.writeFile(QStringLiteral("settings/Karvel.cfg"), "[Config]\nIconStyle=1\n[Language]\nLangID=de\n");
    // A copy of the environment as the fixture has changed it. The values inserted below reach the
    // child processes only.
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Lets each program end by itself after 300 ms. Without it the window would stay open until
    // the wait below runs out.
    pe.insert(QStringLiteral("KARVEL_QUIT_AFTER_MS"), QStringLiteral("300"));
    // Started by a person: in a batch logon Cadenzo without a schedule
    // ends at once with the failure status.
    pe.insert(QStringLiteral("KARVEL_LOGON_TYPE"), QStringLiteral("interactive"));
    const QList<QStringList> argLists{{}, {QStringLiteral("/lang:fr"), QStringLiteral("/design:none")},
                                      {QStringLiteral("/portable"), QStringLiteral("-d:p")}};
    for (const QString &program : programs) {
        for (const QStringList &args : argLists) {
            QProcess p;
            p.setProcessEnvironment(pe);
            p.start(bin + QLatin1Char('/') + program, args);
            // An ASSERT, because the exit values of a process that never ran, or still runs, say
            // nothing.
            ASSERT_TRUE(p.waitForStarted(10000)) << program.toStdString();
            ASSERT_TRUE(p.waitForFinished(60000)) << program.toStdString();
            // Checked before the exit code, which is only meaningful after a normal exit.
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << program.toStdString();
            EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << p.readAllStandardError().toStdString();
        }
    }
    // The programs only read the configuration.
    EXPECT_EQ(testsupport::readFile(env.path(QStringLiteral("settings/Karvel.cfg"))),
              QByteArray("[Config]\nIconStyle=1\n[Language]\nLangID=de\n"));
    // "/portable" places the configuration beside the program, so this is where a program that
    // writes it would leave a file.
    EXPECT_FALSE(QFile::exists(bin + QStringLiteral("/Karvel.cfg")));
}
