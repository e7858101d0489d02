/*
 * Checks Windows-style shell calls on a Unix file system: folder lookup, shortcuts, and copying,
 * moving and deleting. Tests that touch files work inside a TestEnvironment with its own home, and
 * they look at the resulting files as well as at the return code. Shortcuts are asked for as .lnk
 * but stored as .desktop text. The file operations come in two families that report failure
 * differently: the item calls return negative HRESULTs, the string calls return plain Windows
 * error codes. The last test compares flag values and needs no files.
 */
#include "foundation/WinShell.h"

#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::readFile;

namespace {

// Wraps a Windows error code as an HRESULT: hr(2) is 0x80070002, which is negative as int32_t. The
// OR works for codes up to 0xFFFF, since higher bits would run into the prefix.
constexpr int32_t hr(uint32_t win) { return int32_t(0x80070000u | win); }

// Both sides of a comparison go through this, so a failure prints readable text.
std::string s(const QString &text) { return text.toStdString(); }

// Source/Dest lists of the string-based operations: names separated by NUL.
QString nulList(const QStringList &names) { return names.join(QChar(0)); }

} // namespace

TEST(WinShell, FoldersFollowTheEnvironment)
{
    testsupport::TestEnvironment env;
    const QString home = env.home();
    // Ids without a folder here, such as CSIDL_FAVORITES, and ids outside the known ones give an
    // empty string rather than an error. The x86 variants share the folder of their plain form.
    const struct {
        int csidl;
        QString expected;
    } cases[] = {
        {CSIDL_DESKTOP, home + "/Desktop"},
        {CSIDL_PERSONAL, home + "/Documents"},
        {CSIDL_FAVORITES, ""},
        {CSIDL_APPDATA, home + "/.config"},
        {CSIDL_LOCAL_APPDATA, home + "/.local/share"},
        {CSIDL_PROGRAM_FILES, "/opt"},
        {CSIDL_PROFILE, home},
        {CSIDL_PROGRAM_FILESX86, "/opt"},
        {CSIDL_PROGRAM_FILES_COMMON, "/usr/lib"},
        {CSIDL_PROGRAM_FILES_COMMONX86, "/usr/lib"},
        {1, ""},
        {-1, ""},
        {99, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(GetShellFolder(c.csidl)), s(c.expected)) << c.csidl;

    EXPECT_EQ(s(GetKnownFolder(FOLDERID_Profile)), s(home));
    EXPECT_EQ(s(GetKnownFolder(FOLDERID_RoamingAppData)), s(home + "/.config"));
    EXPECT_EQ(s(GetKnownFolder(FOLDERID_ProgramFilesCommonX86)), "/usr/lib");
    EXPECT_EQ(s(GetProfileFolder()), s(home));
    EXPECT_EQ(s(GetDocumentsFolder()), s(home + "/Documents"));
    EXPECT_EQ(s(GetAppDataFolder()), s(home + "/.config"));
    EXPECT_EQ(s(GetDesktopFolder()), s(home + "/Desktop"));

    // A switched environment is seen at once, without trailing delimiters.
    env.setEnv("XDG_CONFIG_HOME", env.path("cfg2/"));
    env.setEnv("XDG_DOCUMENTS_DIR", env.path("docs2/"));
    env.setEnv("XDG_DESKTOP_DIR", env.path("desk2"));
    // The string home was taken earlier and keeps the old path. Only the profile folder follows
    // HOME here, because the other three have their own XDG variables set above.
    env.setEnv("HOME", env.path("home2"));
    // The variable was set to "cfg2/", and the slash is gone from the result.
    EXPECT_EQ(s(GetAppDataFolder()), s(env.path("cfg2")));
    EXPECT_EQ(s(GetDocumentsFolder()), s(env.path("docs2")));
    EXPECT_EQ(s(GetDesktopFolder()), s(env.path("desk2")));
    EXPECT_EQ(s(GetProfileFolder()), s(env.path("home2")));
    EXPECT_EQ(s(GetShellFolder(CSIDL_APPDATA)), s(env.path("cfg2")));
}

TEST(WinShell, ProgramFilesFolderKindsAndVariables)
{
    testsupport::TestEnvironment env;
    for (const char *name : {"ProgramFiles(x86)", "CommonProgramFiles(x86)", "ProgramW6432", "CommonProgramW6432"})
        env.unsetEnv(name);
    // With the four variables unset, the result depends on the parity of the kind: even kinds give
    // the program folder, odd ones the common folder.
    const char *plain[] = {"/opt", "/usr/lib", "/opt", "/usr/lib", "/opt", "/usr/lib"};
    for (int kind = 0; kind < 6; ++kind)
        EXPECT_EQ(s(GetProgramFilesFolder(kind)), plain[kind]) << kind;
    // Valid kinds are 0 to 5; the neighbours on both sides give an empty string.
    EXPECT_EQ(s(GetProgramFilesFolder(6)), "");
    EXPECT_EQ(s(GetProgramFilesFolder(-1)), "");

    // Defined variables win for kinds 2 to 5; empty ones count as undefined.
    env.setEnv("ProgramFiles(x86)", "/srv/pf86/");
    env.setEnv("CommonProgramFiles(x86)", "/srv/cpf86");
    env.setEnv("ProgramW6432", "/srv/pf64");
    // Kind 5 reads this variable. As it is empty, the default /usr/lib is expected below.
    env.setEnv("CommonProgramW6432", "");
    // Kinds 0 and 1 ignore the variables. Kind 2 also loses the trailing slash of "/srv/pf86/".
    const char *withVars[] = {"/opt", "/usr/lib", "/srv/pf86", "/srv/cpf86", "/srv/pf64", "/usr/lib"};
    for (int kind = 0; kind < 6; ++kind)
        EXPECT_EQ(s(GetProgramFilesFolder(kind)), withVars[kind]) << kind;
}

TEST(WinShell, ShortcutGoldenText)
{
    testsupport::TestEnvironment env;
    const QString link = GetDesktopFolder() + "/Kv-Pock-work.lnk";
    // The target holds a blank, so it has to be quoted in the Exec line, while the arguments are
    // passed on exactly as given.
    ASSERT_EQ(CreateShortcut(link, "/opt/Karvel Suite/Pocketry", "/opt/Karvel Suite/KvIcons.dll",
                             "\"/home/u/Task files/work.pkj\" /f", "/home/u/Task files", "Device backup: work", 4,
                             false),
              0);
    const QString file = GetDesktopFolder() + "/Kv-Pock-work.desktop";
    EXPECT_EQ(s(ShortcutFileName(link)), s(file));
    EXPECT_FALSE(QFileInfo::exists(link));
    // The whole text is compared, so a new key, another order or a changed quote fails here. Exec
    // joins target and arguments for the desktop; the X-Karvel keys hold them separately. No
    // RunAsAdmin key appears because the flag is false.
    EXPECT_EQ(readFile(file).toStdString(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Kv-Pock-work\n"
              "Comment=Device backup: work\n"
              "Exec=\"/opt/Karvel Suite/Pocketry\" \"/home/u/Task files/work.pkj\" /f\n"
              "Path=/home/u/Task files\n"
              "Icon=/opt/Karvel Suite/KvIcons.dll\n"
              "X-Karvel-Target=/opt/Karvel Suite/Pocketry\n"
              "X-Karvel-Arguments=\"/home/u/Task files/work.pkj\" /f\n"
              "X-Karvel-IconIndex=4\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask drops the file type but keeps the special bits, so exactly rwxr-xr-x is accepted.
    // The owner's execute bit marks the entry as startable.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(WinShell, ShortcutRoundTrip)
{
    testsupport::TestEnvironment env;
    // The arguments must come back character by character: doubled quotes stay doubled, and the
    // outer and repeated blanks of "  a  b  " survive.
    const struct {
        QString name;
        QString arguments;
        QString workDir;
        QString description;
        bool runAsAdmin;
    } cases[] = {
        {"KvSched-Weekly.lnk", "\"Weekly \"\"main\"\" plan\" /prompt /interactive", "/home/u/Jobs", "Weekly", true},
        {"Kv-Mail.lnk", "\"default-release\" /prompt /wait /status /hide /force", "", "", false},
        {"Kv-Empty.lnk", "", "", "Only a description", false},
        {"Kv-Blanks.lnk", "  a  b  ", "/home/u/with blank", "", true},
    };
    for (const auto &c : cases) {
        const QString link = GetDesktopFolder() + "/" + c.name;
        // This overload takes no icon arguments; the icon lines checked further down show what it
        // fills in.
        ASSERT_EQ(CreateShortcut(link, "/opt/karvel/Cadenzo", c.arguments, c.workDir, c.description, c.runAsAdmin), 0);
        // Each output starts with a value that differs from the expected one, runAsAdmin with the
        // opposite, so a field left unwritten is noticed.
        QString target = "x", arguments = "x", workDir = "x", description = "x";
        bool runAsAdmin = !c.runAsAdmin;
        ASSERT_EQ(ReadShortcut(link, target, arguments, workDir, description, runAsAdmin), 0) << s(c.name);
        EXPECT_EQ(s(target), "/opt/karvel/Cadenzo");
        EXPECT_EQ(s(arguments), s(c.arguments));
        EXPECT_EQ(s(workDir), s(c.workDir));
        EXPECT_EQ(s(description), s(c.description));
        EXPECT_EQ(runAsAdmin, c.runAsAdmin);

        // Empty fields leave their keys out; the icon is the target, index 0.
        const QByteArray text = readFile(ShortcutFileName(link));
        // The leading line break ties the match to the start of a line, so the same letters inside
        // another value do not count.
        EXPECT_EQ(text.contains("\nPath="), !c.workDir.isEmpty());
        EXPECT_EQ(text.contains("\nComment="), !c.description.isEmpty());
        EXPECT_EQ(text.contains("\nX-Karvel-RunAsAdmin=true\n"), c.runAsAdmin);
        EXPECT_TRUE(text.contains("\nIcon=/opt/karvel/Cadenzo\n"));
        EXPECT_TRUE(text.contains("\nX-Karvel-IconIndex=0\n"));

        QString t2, a2, w2, d2;
        // Mind the two overloads: with runAsAdmin the result is a code where 0 means success,
        // without it a bool where true means success.
        EXPECT_TRUE(ReadShortcut(link, t2, a2, w2, d2));
        EXPECT_EQ(s(a2), s(c.arguments));
    }
}

TEST(WinShell, ReadShortcutOfAMissingFile)
{
    testsupport::TestEnvironment env;
    QString target = "x", arguments = "x", workDir = "x", description = "x";
    bool runAsAdmin = true;
    // The code is a plain 2, not hr(2), and it stays 2 when the folder is missing too.
    // CreateShortcut reports a missing folder as hr(3).
    EXPECT_EQ(ReadShortcut(GetDesktopFolder() + "/missing.lnk", target, arguments, workDir, description, runAsAdmin),
              2);
    // Failure clears the outputs, so a caller never sees the values of an earlier read.
    EXPECT_TRUE(target.isEmpty() && arguments.isEmpty() && workDir.isEmpty() && description.isEmpty());
    EXPECT_FALSE(runAsAdmin);
    EXPECT_EQ(ReadShortcut(env.path("no folder/missing.lnk"), target, arguments, workDir, description, runAsAdmin), 2);
    EXPECT_EQ(ReadShortcut("", target, arguments, workDir, description, runAsAdmin), 2);
    // The Boolean form reports the missing file as a failure.
    EXPECT_FALSE(ReadShortcut(GetDesktopFolder() + "/missing.lnk", target, arguments, workDir, description));
}

TEST(WinShell, ShortcutFailures)
{
    testsupport::TestEnvironment env;
    EXPECT_EQ(CreateShortcut(env.path("no desktop/x.lnk"), "/bin/true", "", "", "", false), hr(3));
    // An empty target is refused as an invalid parameter, 87.
    EXPECT_EQ(CreateShortcut(GetDesktopFolder() + "/x.lnk", "", "", "", "", false), hr(87));
    // Written straight under the .desktop name, which ReadShortcut accepts just like the .lnk
    // name.
    const QString garbage = env.writeFile("home/Desktop/garbage.desktop", "no group here\n");
    QString t, a, w, d;
    bool r = false;
    // 0x80004005 is the general failure E_FAIL: the file exists but holds no usable entry. That
    // keeps it apart from 2 for a missing file.
    EXPECT_EQ(ReadShortcut(garbage, t, a, w, d, r), int32_t(0x80004005u));
    EXPECT_FALSE(ReadShortcut(garbage, t, a, w, d));
    // Nothing to compare; the call just has to return.
    RefreshDesktop();
}

TEST(WinShell, ItemOperations)
{
    testsupport::TestEnvironment env;
    env.writeFile("Mail/Profiles/abc.default/prefs.js", "prefs");
    env.writeFile("Mail/Profiles/abc.default/Mail/Inbox", "mails");
    const QString mailDir = env.path("Mail/Profiles/abc.default");

    // Copy a tree, loud and quiet.
    EXPECT_EQ(ShellCopyItem(nullptr, mailDir, env.path("copy1"), false), 0);
    EXPECT_EQ(ShellCopyItem(nullptr, mailDir, env.path("copy2"), true), 0);
    // The target did not exist, so it becomes the copy itself: the path is copy1/Mail/Inbox,
    // without abc.default in between.
    EXPECT_EQ(readFile(env.path("copy1/Mail/Inbox")), "mails");
    EXPECT_EQ(readFile(env.path("copy2/prefs.js")), "prefs");

    // The mail-folder move: into a new, empty folder that the caller created.
    const QString n = env.path("home/Documents/Mail");
    QDir().mkpath(n);
    // The existing empty folder takes the place of abc.default, so its contents land directly in
    // it and not one level deeper.
    EXPECT_EQ(ShellMoveItem(nullptr, mailDir, n, true), 0);
    EXPECT_FALSE(QFileInfo::exists(mailDir));
    EXPECT_EQ(readFile(n + "/Mail/Inbox"), "mails");

    // Deleting for good, and into the trash of the temporary data home.
    EXPECT_EQ(ShellDeleteDir(nullptr, env.path("copy1"), false, true), 0);
    EXPECT_FALSE(QFileInfo::exists(env.path("copy1")));
    // The two flags are allowUndo and quiet. The first one decides between the trash and deleting
    // for good.
    EXPECT_EQ(ShellDeleteDir(nullptr, env.path("copy2"), true, false), 0);
    EXPECT_FALSE(QFileInfo::exists(env.path("copy2")));
    EXPECT_EQ(readFile(env.home() + "/.local/share/Trash/files/copy2/prefs.js"), "prefs");

    // The generic form with its flags.
    env.writeFile("one.txt", "1");
    EXPECT_EQ(ShellItemOperation(nullptr, env.path("one.txt"), env.path("two.txt"), FO_COPY, 0), 0);
    // A delete has no target, hence the empty string. FOFX_RECYCLEONDELETE sends the file to the
    // trash; with 0, as further down, it is gone for good.
    EXPECT_EQ(ShellItemOperation(nullptr, env.path("two.txt"), QString(), FO_DELETE, FOFX_RECYCLEONDELETE), 0);
    EXPECT_EQ(readFile(env.home() + "/.local/share/Trash/files/two.txt"), "1");
    EXPECT_EQ(ShellItemOperation(nullptr, env.path("one.txt"), QString(), FO_DELETE, 0), 0);
    EXPECT_FALSE(QFileInfo::exists(env.path("one.txt")));
}

TEST(WinShell, ItemOperationFailuresAreHresults)
{
    testsupport::TestEnvironment env;
    env.writeFile("dir/file.txt", "f");
    // The calls run while this table is being filled, from top to bottom, so they are finished
    // before the loop compares anything. A new row must allow for what the rows above it leave on
    // disk.
    const struct {
        int32_t result;
        int32_t expected;
    } cases[] = {
        {ShellCopyItem(nullptr, env.path("missing"), env.path("x"), true), hr(2)},
        {ShellMoveItem(nullptr, env.path("nodir/missing"), env.path("x"), true), hr(3)},
        {ShellMoveItem(nullptr, env.path("dir"), env.path("dir/inside"), true), hr(87)},
        {ShellCopyItem(nullptr, env.path("dir/file.txt"), env.path("dir"), false), hr(80)},
        {ShellDeleteDir(nullptr, env.path("missing"), false, true), hr(2)},
        {ShellDeleteDir(nullptr, env.path("missing"), true, false), hr(2)},
        {ShellDeleteDir(nullptr, "/", false, true), hr(5)},
        {ShellItemOperation(nullptr, env.path("dir"), env.path("x"), 4, 0), hr(87)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].result, cases[i].expected) << i;
        // Callers can test for failure by sign alone, which the string operations further down do
        // not allow.
        EXPECT_LT(cases[i].result, 0) << i;
    }
    // The refused move of dir into itself must leave its content in place, and no failed call may
    // create x.
    EXPECT_EQ(readFile(env.path("dir/file.txt")), "f");
    EXPECT_FALSE(QFileInfo::exists(env.path("x")));
}

TEST(WinShell, StringOperationsWithNameLists)
{
    testsupport::TestEnvironment env;
    const QString a = env.writeFile("src/a.txt", "A");
    const QString b = env.writeFile("src/b.txt", "B");
    env.writeFile("src/tree/c.txt", "C");
    const QString tree = env.path("src/tree");

    // Several sources into one folder (created when missing).
    EXPECT_EQ(ShellCopyFiles(nullptr, nulList({a, b, tree}) + QChar(0) + QChar(0), env.path("into"), "Copying", false), 0);
    // One target for three sources is taken as a folder, and the names are kept. The source list
    // ends in extra NULs here and has none in the next call; both are accepted.
    EXPECT_EQ(readFile(env.path("into/a.txt")), "A");
    EXPECT_EQ(readFile(env.path("into/b.txt")), "B");
    EXPECT_EQ(readFile(env.path("into/tree/c.txt")), "C");

    // One target per source (the helpers set FOF_MULTIDESTFILES).
    EXPECT_EQ(ShellCopyFiles(nullptr, nulList({a, b}), nulList({env.path("p/a2.txt"), env.path("q/b2.txt")}), "", true), 0);
    // Sources and targets pair up by position: a goes to p/a2.txt, b to q/b2.txt. The folders p
    // and q do not exist before and are created.
    EXPECT_EQ(readFile(env.path("p/a2.txt")), "A");
    EXPECT_EQ(readFile(env.path("q/b2.txt")), "B");

    // One source and one target: the target is the new name, an existing
    // folder is merged into.
    QDir().mkpath(env.path("moved"));
    env.writeFile("moved/own.txt", "own");
    EXPECT_EQ(ShellMoveFiles(nullptr, tree, env.path("moved"), "", true), 0);
    EXPECT_FALSE(QFileInfo::exists(tree));
    // The content of tree is merged, so the file is moved/c.txt and not moved/tree/c.txt.
    EXPECT_EQ(readFile(env.path("moved/c.txt")), "C");
    EXPECT_EQ(readFile(env.path("moved/own.txt")), "own");

    // Without FOF_MULTIDESTFILES an existing folder receives the sources.
    EXPECT_EQ(ShellFileOperation(nullptr, a, env.path("moved"), "", FO_MOVE, ShellFilesQuietFlags & ~FOF_MULTIDESTFILES), 0);
    // With the flag cleared the same kind of target means "into this folder", so the file keeps
    // its name a.txt.
    EXPECT_EQ(readFile(env.path("moved/a.txt")), "A");
    EXPECT_FALSE(QFileInfo::exists(a));

    // Delete a list, to the trash and for good.
    EXPECT_EQ(ShellDeleteFiles(nullptr, nulList({b, env.path("p")}), "", true, true), 0);
    // b was only copied so far, so it is still there to be deleted. The trash keeps the last part
    // of each path, and the folder p goes in as a whole.
    EXPECT_EQ(readFile(env.home() + "/.local/share/Trash/files/b.txt"), "B");
    EXPECT_EQ(readFile(env.home() + "/.local/share/Trash/files/p/a2.txt"), "A");
    EXPECT_EQ(ShellDeleteFiles(nullptr, nulList({env.path("q"), env.path("into")}), "Deleting", false, false), 0);
    EXPECT_FALSE(QFileInfo::exists(env.path("q")));
    EXPECT_FALSE(QFileInfo::exists(env.path("into")));
}

TEST(WinShell, StringOperationFailuresAreWindowsCodes)
{
    testsupport::TestEnvironment env;
    const QString a = env.writeFile("a.txt", "A");
    const QString b = env.path("b-missing.txt");
    // As in the item test, the calls run in row order while the table is filled. Several rows use
    // the target x, so the failing ones must leave nothing there that disturbs the last row.
    const struct {
        int result;
        int expected;
    } cases[] = {
        {ShellCopyFiles(nullptr, env.path("missing"), env.path("x"), "", true), 2},
        {ShellMoveFiles(nullptr, env.path("nodir/missing"), env.path("x"), "", true), 3},
        {ShellDeleteFiles(nullptr, env.path("missing"), "", false, true), 2},
        {ShellDeleteFiles(nullptr, env.path("missing"), "", true, true), 2},
        {ShellDeleteFiles(nullptr, "/", "", false, true), 5},
        {ShellCopyFiles(nullptr, "", env.path("x"), "", true), 87},
        {ShellCopyFiles(nullptr, a, "", "", true), 87},
        {ShellCopyFiles(nullptr, nulList({a, a}), nulList({env.path("x1"), env.path("x2"), env.path("x3")}), "", true), 87},
        {ShellFileOperation(nullptr, a, env.path("x"), "", 4, 0), 87},
        // The first failing name stops the list; what came before is done.
        {ShellCopyFiles(nullptr, nulList({a, b}), env.path("x"), "", true), 2},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].result, cases[i].expected) << i;
    // a was used as a copy source in several rows and has to be unchanged.
    EXPECT_EQ(readFile(a), "A");
    // From the last row: a was copied into x before the missing b stopped the list with 2. Copied
    // files are not rolled back.
    EXPECT_EQ(readFile(env.path("x/a.txt")), "A");
}

// The delete helpers or their flag sets together; the string-based sets
// share FOF_NOCONFIRMATION, so a sum would turn it into FOF_RENAMEONCOLLISION.
TEST(WinShell, DeleteFlagsAreCombinedBitwise)
{
    // Allowing undo adds just the bit 0x40: 0x2011 becomes 0x2051, and 0x102614 becomes 0x102654.
    // For file lists, quiet adds 0x604, so 0x2011 becomes 0x2615.
    const struct {
        bool allowUndo;
        bool quiet;
        uint32_t dirFlags;
        uint32_t filesFlags;
    } cases[] = {
        {false, false, 0x2000, 0x2011},
        {true, false, 0x2040, 0x2051},
        {false, true, 0x102614, 0x2615},
        {true, true, 0x102654, 0x2655},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShellDeleteDirFlags(c.allowUndo, c.quiet), c.dirFlags) << c.allowUndo << c.quiet;
        EXPECT_EQ(ShellDeleteFilesFlags(c.allowUndo, c.quiet), c.filesFlags) << c.allowUndo << c.quiet;
        // The bit 0x10 has to be set in each of the four combinations, also where two flag sets
        // that both contain it are joined.
        EXPECT_EQ(ShellDeleteFilesFlags(c.allowUndo, c.quiet) & FOF_NOCONFIRMATION, FOF_NOCONFIRMATION);
        EXPECT_EQ((ShellDeleteFilesFlags(c.allowUndo, c.quiet) & FOF_ALLOWUNDO) != 0, c.allowUndo);
    }
}
