/*
 * Tests the launchers that stand in for .lnk files: a ShellLink is written as a .desktop entry and
 * read back. The first tests pin down two separate quoting schemes, one for the command line text
 * (splitArguments, joinArguments) and one for the Exec key (execLine, parseExecLine). The later
 * ones cover whole entries, in memory and on disk. An entry carries the command twice, in its
 * exact spelling under the X-Karvel- keys and in standard form under Exec, so both ways of reading
 * it are checked.
 */
#include "platform/ShellLinks.h"

#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

namespace {

// The top bit is set in these codes, which puts them beyond the positive range of int32_t. They
// are written unsigned and cast so that they compare equal to the signed results.
constexpr int32_t kFileNotFound = int32_t(0x80070002u);
constexpr int32_t kPathNotFound = int32_t(0x80070003u);
constexpr int32_t kInvalidArg = int32_t(0x80070057u);
constexpr int32_t kFail = int32_t(0x80004005u);

std::string s(const QString &text) { return text.toStdString(); }
std::string s(const QStringList &list) { return list.join(QStringLiteral("|")).toStdString(); }

} // namespace

TEST(ShellLinks, FileNameOfALinkIsADesktopFile)
{
    // Only a final .lnk is replaced, in either case, so a.b.lnk keeps its inner dot and /d/lnk,
    // which has no suffix, stays as it is. A .desktop name passes through, so callers may give
    // either form.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"/d/Kv-Pock-work.lnk", "/d/Kv-Pock-work.desktop"},
        {"/d/KvSched-x.LNK", "/d/KvSched-x.desktop"},
        {"/d/a.b.lnk", "/d/a.b.desktop"},
        {"/d/plain.desktop", "/d/plain.desktop"},
        {"/d/other", "/d/other"},
        {"/d/lnk", "/d/lnk"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(shellLinkFileName(c.in)), c.out);
}

TEST(ShellLinks, SplitArgumentsLikeACommandLine)
{
    // Quotes may open in the middle of a word: x"y z"w is the one argument xy zw. Inside quotes a
    // doubled quote stands for one quote, and a missing end quote runs to the end of the text. A
    // backslash escapes nothing, so in the last case \" gives a lone backslash followed by an
    // empty quoted part.
    const struct {
        QString in;
        QStringList out;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b", {"a", "b"}},
        {"  a   b  ", {"a", "b"}},
        {"a\tb", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"a \"\"q\"\" b\" /f", {"a \"q\" b", "/f"}},
        {"\"\"", {""}},
        {"x \"\" y", {"x", "", "y"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"unterminated a", {"unterminated a"}},
        {"a\\b \\\"", {"a\\b", "\\"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(splitArguments(c.in)), s(c.out)) << s(c.in);
}

TEST(ShellLinks, JoinArgumentsQuotesWhatNeedsIt)
{
    EXPECT_EQ(s(joinArguments({})), "");
    EXPECT_EQ(s(joinArguments({"a b", "c"})), "\"a b\" c");
    EXPECT_EQ(s(joinArguments({"a\"b"})), "\"a\"\"b\"");
    // An empty argument has to be written as a pair of quotes, or it would vanish when the text is
    // split again.
    EXPECT_EQ(s(joinArguments({"", "x"})), "\"\" x");
    EXPECT_EQ(s(joinArguments({"/f", "50%"})), "/f 50%");
}

TEST(ShellLinks, ExecLineQuotingFollowsTheDesktopEntryRules)
{
    // Inside quotes a backslash goes before a quote, backtick, dollar sign or backslash. A percent
    // sign is doubled even without quotes, since a single one would start a field code: 50%
    // becomes 50%%.
    const struct {
        QString program;
        QStringList args;
        QString exec;
    } cases[] = {
        {"/usr/bin/prog", {}, "/usr/bin/prog"},
        {"/opt/Karvel Suite/Pocketry", {"/home/u/a b.pkj", "/f"},
         "\"/opt/Karvel Suite/Pocketry\" \"/home/u/a b.pkj\" /f"},
        {"/usr/bin/prog", {"it\"s $5", "50%", "a\\b", ""}, "/usr/bin/prog \"it\\\"s \\$5\" 50%% \"a\\\\b\" \"\""},
        {"/usr/bin/prog", {"`cmd`", "a;b", "x&y", "~"}, "/usr/bin/prog \"\\`cmd\\`\" \"a;b\" \"x&y\" \"~\""},
        {"/usr/bin/prog", {"--name=value", "key=%d"}, "/usr/bin/prog --name=value key=%%d"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(s(execLine(c.program, c.args)), s(c.exec));
        // Parsing must undo the quoting exactly, with the program as the first item of the list.
        EXPECT_EQ(s(parseExecLine(c.exec)), s(QStringList{c.program} + c.args)) << s(c.exec);
    }
}

TEST(ShellLinks, ParseExecLineDropsFieldCodes)
{
    // A field code standing alone takes its whole argument with it, while --file=%f keeps --file=
    // and a quoted empty argument survives. %%U is an escaped percent sign followed by U, not a
    // field code, and comes out as %U.
    const struct {
        QString exec;
        QStringList out;
    } cases[] = {
        {"prog %f", {"prog"}},
        {"\"/a b/prog\" --x=%%U %U", {"/a b/prog", "--x=%U"}},
        {"prog --file=%f --keep", {"prog", "--file=", "--keep"}},
        {"  env  A=1   prog  ", {"env", "A=1", "prog"}},
        {"prog \"\" %i", {"prog", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(parseExecLine(c.exec)), s(c.out)) << s(c.exec);
}

TEST(ShellLinks, DesktopEntryTextWithEscapes)
{
    ShellLink link;
    link.target = "/usr/bin/prog";
    // This text splits into four arguments: it"s $5, then 50%, then a\b and an empty one.
    link.arguments = "\"it\"\"s $5\" 50% a\\b \"\"";
    link.description = " Line one\nline two ";
    link.runAsAdmin = true;
    // Exec is escaped twice, first by the Exec quoting and then as a desktop entry string, so the
    // one backslash of a\b becomes two and then four. X-Karvel-Arguments gets only the string
    // escapes and shows two. In Comment, just the outer spaces turn into \s.
    const QByteArray expected = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Tricky\n"
                                "Comment=\\sLine one\\nline two\\s\n"
                                "Exec=/usr/bin/prog \"it\\\\\"s \\\\$5\" 50%% \"a\\\\\\\\b\" \"\"\n"
                                "X-Karvel-Target=/usr/bin/prog\n"
                                "X-Karvel-Arguments=\"it\"\"s $5\" 50% a\\\\b \"\"\n"
                                "X-Karvel-RunAsAdmin=true\n";
    EXPECT_EQ(desktopEntryText("Tricky", link).toStdString(), expected.toStdString());

    ShellLink back;
    ASSERT_TRUE(parseDesktopEntry(expected, back));
    EXPECT_EQ(s(back.target), s(link.target));
    EXPECT_EQ(s(back.arguments), s(link.arguments));
    EXPECT_EQ(s(back.description), s(link.description));
    // Empty fields produce no Path or Icon line in the text above, and reading an entry without
    // them leaves the fields empty.
    EXPECT_TRUE(back.workDir.isEmpty());
    EXPECT_TRUE(back.iconFile.isEmpty());
    EXPECT_TRUE(back.runAsAdmin);
}

TEST(ShellLinks, WriteAndReadBack)
{
    testsupport::TestEnvironment env;
    // writeShellLink refuses a folder that does not exist, so the Desktop folder has to be there
    // before the loop starts.
    const QString desktop = env.home() + "/Desktop";
    const QString arguments[] = {
        "",
        "\"/home/u/Task files/work.pkj\" /f",
        "\"Name with \"\"quotes\"\"\" /prompt /wait /status /hide /force",
        "  leading and trailing  ",
        "tab\there",
        "line1\nline2\r\n",
        "100% $HOME `back` ;|&<> 'single' #hash (paren) *?~",
        "a\\\\b\\ \\\"",
        "Ünïcödé «ελληνικά» 日本",
    };
    // Numbers the launchers, sets the icon index and makes every second link run as admin. It goes
    // up only when the name is built, after the other uses, so link 1 has index 1 and the admin
    // flag. After the loop it is the number of files expected in the folder.
    int n = 0;
    for (const QString &args : arguments) {
        ShellLink link;
        link.target = "/opt/Karvel Suite/Mailkeep";
        link.arguments = args;
        link.workDir = "/home/u/Jobs dir";
        link.description = "Backup: " + args;
        link.iconFile = "/opt/Karvel Suite/KvIcons.dll";
        link.iconIndex = n;
        link.runAsAdmin = n % 2;
        const QString name = desktop + QString("/Link %1.lnk").arg(n++);
        ASSERT_EQ(writeShellLink(name, link), 0);

        const QString file = shellLinkFileName(name);
        ASSERT_TRUE(QFileInfo::exists(file));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode
        // must be exactly 0755, executable included.
        EXPECT_EQ(st.st_mode & 07777, 0755u);

        ShellLink back;
        ASSERT_EQ(readShellLink(name, back), 0);
        EXPECT_EQ(s(back.target), s(link.target));
        EXPECT_EQ(s(back.arguments), s(args));
        EXPECT_EQ(s(back.workDir), s(link.workDir));
        EXPECT_EQ(s(back.description), s(link.description));
        EXPECT_EQ(s(back.iconFile), s(link.iconFile));
        EXPECT_EQ(back.iconIndex, link.iconIndex);
        EXPECT_EQ(back.runAsAdmin, link.runAsAdmin);

        // The desktop starts the target with the arguments the text stands for.
        const QByteArray text = testsupport::readFile(file);
        // Without the X-Karvel- lines the parser has to fall back on Exec, the key that other
        // desktop programs read.
        ShellLink viaExec;
        QByteArray withoutOwnKeys;
        for (const QByteArray &line : text.split('\n'))
            if (!line.startsWith("X-Karvel-"))
                withoutOwnKeys += line + '\n';
        ASSERT_TRUE(parseDesktopEntry(withoutOwnKeys, viaExec));
        EXPECT_EQ(s(viaExec.target), s(link.target));
        // Exec keeps the arguments but not their spelling, so the split lists are compared. The
        // text with leading and trailing spaces loses them on this route, yet still gives the same
        // three words.
        EXPECT_EQ(s(splitArguments(viaExec.arguments)), s(splitArguments(args)));
    }
    // Nothing but the launchers is left in the folder.
    EXPECT_EQ(QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), n);
}

TEST(ShellLinks, ReplacesAnExistingLauncher)
{
    testsupport::TestEnvironment env;
    const QString name = env.home() + "/Desktop/Job.lnk";
    ShellLink link;
    link.target = "/bin/first";
    ASSERT_EQ(writeShellLink(name, link), 0);
    link.target = "/bin/second";
    link.description = "second";
    ASSERT_EQ(writeShellLink(name, link), 0);
    ShellLink back;
    ASSERT_EQ(readShellLink(name, back), 0);
    EXPECT_EQ(s(back.target), "/bin/second");
    EXPECT_EQ(s(back.description), "second");
}

TEST(ShellLinks, ReadsLaunchersOfOtherPrograms)
{
    // The sample mixes what foreign launchers may contain: a comment line, translated keys, spaces
    // around the equals sign, a carriage return and a second group whose Exec and Comment must not
    // replace the first ones.
    const QByteArray text = "# a launcher written by someone else\n"
                            "[Desktop Entry]\n"
                            "Version=1.0\n"
                            "Type=Application\n"
                            "Name=Editor\n"
                            "Name[de]=Bearbeiter\n"
                            "Comment = Edit text\n"
                            "Comment[de]=Text bearbeiten\n"
                            "Exec=\"/usr/bin/my editor\" --new-window \"a \\\\\"b\\\\\"\" %F\r\n"
                            "Icon=accessories-text-editor\n"
                            "Path=/srv/work\n"
                            "\n"
                            "[Desktop Action new]\n"
                            "Exec=other\n"
                            "Comment=not this one\n";
    ShellLink link;
    ASSERT_TRUE(parseDesktopEntry(text, link));
    EXPECT_EQ(s(link.target), "/usr/bin/my editor");
    // With no X-Karvel-Arguments key the text is rebuilt from Exec: %F is dropped, and the
    // argument a "b" is quoted again in command line style with doubled quotes.
    EXPECT_EQ(s(link.arguments), "--new-window \"a \"\"b\"\"\"");
    EXPECT_EQ(s(link.description), "Edit text");
    EXPECT_EQ(s(link.workDir), "/srv/work");
    EXPECT_EQ(s(link.iconFile), "accessories-text-editor");
    EXPECT_EQ(link.iconIndex, 0);
    EXPECT_FALSE(link.runAsAdmin);
}

TEST(ShellLinks, Failures)
{
    testsupport::TestEnvironment env;
    ShellLink link;
    link.target = "/bin/true";
    EXPECT_EQ(writeShellLink(env.path("no such folder/x.lnk"), link), kPathNotFound);
    EXPECT_FALSE(QFileInfo::exists(env.path("no such folder")));

    ShellLink empty;
    EXPECT_EQ(writeShellLink(env.home() + "/Desktop/x.lnk", empty), kInvalidArg);
    EXPECT_FALSE(QFileInfo::exists(env.home() + "/Desktop/x.desktop"));

    ShellLink back;
    // A failed read must also clear the old contents, so that a caller cannot go on with the
    // target of an earlier link.
    back.target = "stale";
    EXPECT_EQ(readShellLink(env.home() + "/Desktop/missing.lnk", back), kFileNotFound);
    EXPECT_TRUE(back.target.isEmpty());

    // The file exists and even has an Exec key, but not in a [Desktop Entry] group, so the result
    // is a general failure and not a missing file.
    const QString garbage = env.writeFile("home/Desktop/garbage.desktop", "just some text\n[Other]\nExec=x\n");
    EXPECT_EQ(readShellLink(garbage, back), kFail);
    EXPECT_FALSE(parseDesktopEntry(QByteArray(), back));

    // DEL and the control characters without an escape cannot be written
    // into a desktop entry: refused, nothing written, the old one kept.
    ASSERT_EQ(writeShellLink(env.home() + "/Desktop/kept.lnk", link), 0);
    const QByteArray kept = testsupport::readFile(env.home() + "/Desktop/kept.desktop");
    for (const QString &bad : {QStringLiteral("a\x7f"), QStringLiteral("a\x01b"), QStringLiteral("\x1b[0m")}) {
        // Each bad text is tried in one place at a time, the arguments, the description and then
        // the file name. Starting again from the good link shows that each place is refused by
        // itself.
        ShellLink odd = link;
        odd.arguments = bad;
        EXPECT_EQ(writeShellLink(env.home() + "/Desktop/kept.lnk", odd), int32_t(0x8007007Bu)) << bad.toStdString();
        odd = link;
        odd.description = bad;
        EXPECT_EQ(writeShellLink(env.home() + "/Desktop/kept.lnk", odd), int32_t(0x8007007Bu)) << bad.toStdString();
        EXPECT_EQ(writeShellLink(env.home() + "/Desktop/" + bad + ".lnk", link), int32_t(0x8007007Bu)) << bad.toStdString();
    }
    EXPECT_EQ(testsupport::readFile(env.home() + "/Desktop/kept.desktop"), kept);
    // Hidden files are listed too, so a temporary file left behind by a refused write would show
    // up here.
    EXPECT_EQ(QDir(env.home() + "/Desktop").entryList(QDir::Files | QDir::Hidden),
              QStringList({"garbage.desktop", "kept.desktop"}));
    // Tab and line breaks have escapes and are kept.
    link.description = "one\ttwo\nthree";
    EXPECT_EQ(writeShellLink(env.home() + "/Desktop/kept.lnk", link), 0);
}
