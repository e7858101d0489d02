/*
 * Pins down the path helpers by tables of input and expected output, most of them plain text work
 * that touches no disk. The string tables hold UTF-16 literals, which Q turns into QString inside
 * the loop, and a failed row prints its input so that it can be found. Two tests need real folders
 * and build them with a TestEnvironment; one of these also moves the current folder of the whole
 * process and has to put it back. Several rules hold across the helpers: an empty path stays apart
 * from the root, a dot counts as an extension only in the last name, and names compare
 * case-sensitively.
 */
#include "foundation/PathUtils.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Reads up to the terminating zero, so a row cannot hold a zero character inside its text. Rows
// that expect u"" also accept a null QString, because Qt's == treats null and empty strings as
// equal.
QString Q(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// One input and one expected output for functions with a single path argument. The pointers refer
// to string literals, which live as long as the program.
struct Pair { const char16_t *in; const char16_t *out; };

// --- Delimiters and joining -----------------------------------------------

TEST(PathUtilsTest, AddPathDelimiter)
{
    // An empty path must stay empty: adding the delimiter would turn "no folder" into the root
    // "/". A path that already ends in "/" gets no second one.
    const Pair cases[] = {
        {u"/x/", u"/x/"},
        {u"/x", u"/x/"},
        {u"", u""},
        {u"/", u"/"},
        {u"rel", u"rel/"},
    };
    for (const Pair &c : cases)
        EXPECT_EQ(AddPathDelimiter(Q(c.in)), Q(c.out)) << Q(c.in).toStdString();
}

TEST(PathUtilsTest, JoinPath)
{
    struct Case { const char16_t *dir; const char16_t *name; const char16_t *out; };
    // Exactly one delimiter ends up between the parts, whether or not the folder brings its own.
    // An empty name gives the folder back as it was written, and an empty folder gives the bare
    // name, which stays relative instead of becoming "/b.txt".
    const Case cases[] = {
        {u"/a", u"b.txt", u"/a/b.txt"},
        {u"/a/", u"b.txt", u"/a/b.txt"},
        {u"/a", u"", u"/a"},
        {u"/a/", u"", u"/a/"},
        {u"", u"b.txt", u"b.txt"},
        {u"", u"", u""},
        {u"/", u"etc", u"/etc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JoinPath(Q(c.dir), Q(c.name)), Q(c.out)) << Q(c.dir).toStdString();
}

TEST(PathUtilsTest, GetParentDir)
{
    // A trailing delimiter is dropped before the last level is cut, so "/a/b/" and "/a/b" both
    // give "/a". The root and a single relative name are their own parents; a loop that walks
    // upwards must therefore stop when the result no longer changes, not when it becomes empty. In
    // "/a//b" both delimiters go with the last name.
    const Pair cases[] = {
        {u"/a/b/", u"/a"},
        {u"/a/b", u"/a"},
        {u"/a", u"/"},
        {u"/a/", u"/"},
        {u"/", u"/"},
        {u"a/b", u"a"},
        {u"a", u"a"},
        {u"a/", u"a"},
        {u"", u""},
        {u"/a//b", u"/a"},
    };
    for (const Pair &c : cases)
        EXPECT_EQ(GetParentDir(Q(c.in)), Q(c.out)) << Q(c.in).toStdString();
}

// --- Extensions -------------------------------------------------------------

TEST(PathUtilsTest, ExtractAndRemoveExt)
{
    struct Case { const char16_t *name; const char16_t *ext; const char16_t *without; };
    // The last dot after the last delimiter decides: "file.tar.gz" gives "gz" and "file.tar",
    // while the dot in "/a.b/file" belongs to a folder and is left alone. The extension comes back
    // without its dot. For "file." it is empty, yet RemoveExt still takes the dot away, so an
    // empty extension does not mean that RemoveExt changes nothing.
    const Case cases[] = {
        {u"/a.b/file", u"", u"/a.b/file"},
        {u"file.tar.gz", u"gz", u"file.tar"},
        {u"/home/u/task.pkj", u"pkj", u"/home/u/task"},
        {u"file.", u"", u"file"},
        {u"file", u"", u"file"},
        {u"", u"", u""},
        {u"/a.b/", u"", u"/a.b/"},
        {u"File.TXT", u"TXT", u"File"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExtractExt(Q(c.name)), Q(c.ext)) << Q(c.name).toStdString();
        EXPECT_EQ(RemoveExt(Q(c.name)), Q(c.without)) << Q(c.name).toStdString();
    }
}

TEST(PathUtilsTest, ChangeExt)
{
    struct Case { const char16_t *name; const char16_t *ext; const char16_t *out; };
    // The new extension may come with or without its dot. Both "" and "." remove the old one
    // without leaving a dot behind. An empty name stays empty, since otherwise the result would be
    // a file called ".cfg".
    const Case cases[] = {
        {u"file.txt", u".ini", u"file.ini"},
        {u"file.txt", u"ini", u"file.ini"},
        {u"file.txt", u"", u"file"},
        {u"file.txt", u".", u"file"},
        {u"file", u"cfg", u"file.cfg"},
        {u"", u"cfg", u""},
        {u"/d.x/my", u"cfg", u"/d.x/my.cfg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChangeExt(Q(c.name), Q(c.ext)), Q(c.out)) << Q(c.name).toStdString();
}

TEST(PathUtilsTest, AddExt)
{
    // The mode decides what happens to an extension that is already there. In these rows 0 appends
    // unless the name already ends in the wanted one, 1 replaces the old one ("task.old" becomes
    // "task.pkj"), and 2 appends even a repeated one ("task.pkj.pkj"). A dot at the end of the
    // name is reused in modes 0 and 2, so no ".." arises.
    struct Case { const char16_t *name; const char16_t *ext; int mode; const char16_t *out; };
    const Case cases[] = {
        {u"task", u"pkj", 0, u"task.pkj"},
        {u"task.pkj", u"pkj", 0, u"task.pkj"},
        {u"task.pkj", u".pkj", 0, u"task.pkj"},
        // Names compare case-sensitively: "PKJ" is another extension.
        {u"task.PKJ", u"pkj", 0, u"task.PKJ.pkj"},
        {u"task.old", u"pkj", 0, u"task.old.pkj"},
        {u"task.", u"pkj", 0, u"task.pkj"},
        {u"task.old", u"pkj", 1, u"task.pkj"},
        {u"task.pkj", u"pkj", 2, u"task.pkj.pkj"},
        {u"task.", u".pkj", 2, u"task.pkj"},
        {u"", u"pkj", 0, u""},
        {u"task", u"", 0, u"task"},
        {u"/a.b/task", u"pkj", 0, u"/a.b/task.pkj"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddExt(Q(c.name), Q(c.ext), c.mode), Q(c.out)) << Q(c.name).toStdString() << " " << c.mode;
}

TEST(PathUtilsTest, CompleteFileName)
{
    struct Case { const char16_t *dir; const char16_t *name; const char16_t *ext; const char16_t *out; };
    // The extension is a default: "my.set" keeps its own and does not become "my.set.ini". The
    // folder is a default too, put in front of "sub/my" but ignored for the absolute "/etc/my".
    // With name and extension both empty the result is "/cfg/" with a delimiter, unlike JoinPath,
    // which returns the folder unchanged for an empty name.
    const Case cases[] = {
        {u"/home/u/.config/Karvel6", u"Cadenzo", u"ini", u"/home/u/.config/Karvel6/Cadenzo.ini"},
        {u"/home/u/.config/Karvel6/", u"Cadenzo", u".ini", u"/home/u/.config/Karvel6/Cadenzo.ini"},
        {u"/cfg", u"my.set", u"ini", u"/cfg/my.set"},
        {u"/cfg", u"sub/my", u"ini", u"/cfg/sub/my.ini"},
        {u"/cfg", u"/etc/my", u"ini", u"/etc/my.ini"},
        // A dot in a folder name does not count as an extension.
        {u"/cfg", u"/home/u/.config/my", u"ini", u"/home/u/.config/my.ini"},
        {u"/cfg", u"my", u"", u"/cfg/my"},
        {u"", u"my", u"ini", u"my.ini"},
        // An empty name is the folder and the bare extension.
        {u"/cfg", u"", u"ini", u"/cfg/.ini"},
        {u"/cfg", u"", u"", u"/cfg/"},
        {u"", u"", u"ini", u".ini"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompleteFileName(Q(c.dir), Q(c.name), Q(c.ext)), Q(c.out)) << Q(c.name).toStdString();
}

// --- Comparing ------------------------------------------------------------

TEST(PathUtilsTest, SameEqualAndSubDir)
{
    // The order of a and b matters for sub, which asks whether b is a itself or lies below it;
    // "/a/b" against "/a" is therefore false. In this table same and equal differ just for two
    // empty paths, which are the same but do not count as equal folders.
    struct Case { const char16_t *a; const char16_t *b; bool same; bool equal; bool sub; };
    // A common beginning is not enough for a subfolder: "/Database" starts with "/Data", but the
    // match ends in the middle of a name. A trailing delimiter on one side makes no difference.
    const Case cases[] = {
        {u"/Data", u"/Data/", true, true, true},
        {u"/Data", u"/Data/x", false, false, true},
        {u"/Data", u"/data/x", false, false, false},
        {u"/Data", u"/Database", false, false, false},
        {u"/Data", u"/data", false, false, false},
        {u"", u"", true, false, false},
        {u"", u"/x", false, false, false},
        {u"/", u"/home", false, false, true},
        {u"/a/b", u"/a", false, false, false},
        // Doubled delimiters and "." levels are the path they denote.
        {u"/data//tb", u"/data/tb/", true, true, true},
        {u"/data/./tb/.", u"/data/tb", true, true, true},
        {u"/data/tb", u"/data/tb//Profiles/./x", false, false, true},
        {u"//", u"/x", false, false, true},
        {u"/data/tb", u"/data/tb/../x", false, false, true},
    };
    for (const Case &c : cases) {
        // The message shows both paths, because several rows share the same first one.
        EXPECT_EQ(IsSameDir(Q(c.a), Q(c.b)), c.same) << Q(c.a).toStdString() << " " << Q(c.b).toStdString();
        EXPECT_EQ(IsEqualDir(Q(c.a), Q(c.b)), c.equal) << Q(c.a).toStdString() << " " << Q(c.b).toStdString();
        EXPECT_EQ(IsSubDir(Q(c.a), Q(c.b)), c.sub) << Q(c.a).toStdString() << " " << Q(c.b).toStdString();
    }
}

// --- Absolute and relative ------------------------------------------------

TEST(PathUtilsTest, IsAbsolutePath)
{
    // A leading "/" is what makes a path absolute. Drive letters and backslashes are ordinary name
    // characters here, and "~" is expanded by a shell, not by the file system, so those forms
    // count as relative.
    EXPECT_TRUE(IsAbsolutePath(u"/"_qs));
    EXPECT_TRUE(IsAbsolutePath(u"/home/u"_qs));
    EXPECT_FALSE(IsAbsolutePath(u""_qs));
    EXPECT_FALSE(IsAbsolutePath(u"home/u"_qs));
    EXPECT_FALSE(IsAbsolutePath(u"C:\\x"_qs));
    EXPECT_FALSE(IsAbsolutePath(u"a:b"_qs));
    EXPECT_FALSE(IsAbsolutePath(u"~/x"_qs));
}

TEST(PathUtilsTest, MakeRelativeAndAbsolutePath)
{
    struct Case { const char16_t *base; const char16_t *path; const char16_t *relative; };
    // A path at or below the base loses the levels of the base, and the base itself gives an empty
    // text. Everything else comes back as it was passed: "/database/a.buj" is not below "/data",
    // and neither is "/Data/a.buj". For "/data/tb/" and "/data/tb///Profiles//x/" the levels
    // "data" and "tb" go, the doubled delimiters collapse and the trailing one stays, which gives
    // "Profiles/x/". A relative base works the same way when the path begins with it.
    const Case cases[] = {
        {u"/data", u"/data", u""},
        {u"/data/", u"/data", u""},
        {u"/data", u"/data/", u""},
        {u"/data", u"/data/tasks/a.buj", u"tasks/a.buj"},
        {u"/data/", u"/data/a.buj", u"a.buj"},
        {u"/data", u"/database/a.buj", u"/database/a.buj"},
        {u"/data", u"/Data/a.buj", u"/Data/a.buj"},
        {u"/data", u"rel/a.buj", u"rel/a.buj"},
        {u"", u"/x", u"/x"},
        // A relative result never begins with "/".
        {u"/data/tb", u"/data/tb//Profiles/x", u"Profiles/x"},
        {u"/data/tb/", u"/data/tb///Profiles//x/", u"Profiles/x/"},
        {u"/data//tb", u"/data/tb/Profiles/x", u"Profiles/x"},
        {u"/data/tb", u"/data/./tb/./Profiles/x", u"Profiles/x"},
        {u"/data/tb", u"/data/tb/.", u""},
        {u"/", u"//home//u", u"home/u"},
        {u"data/tb", u"data//tb/x", u"x"},
    };
    for (const Case &c : cases) {
        const QString relative = MakeRelativePath(Q(c.base), Q(c.path));
        EXPECT_EQ(relative, Q(c.relative)) << Q(c.path).toStdString();
        // Paths outside the base are returned unchanged and may well begin with "/", so just the
        // shortened ones are checked. A leading "/" on those would make MakeAbsolutePath take them
        // for absolute and drop the base.
        if (relative != Q(c.path)) {
            EXPECT_FALSE(relative.startsWith(u'/')) << Q(c.path).toStdString();
        }
    }

    struct Abs { const char16_t *base; const char16_t *path; const char16_t *out; };
    // The way back: a relative path goes below the base and an absolute one ignores it. With an
    // empty base the result is still relative, so callers cannot count on an absolute path.
    const Abs abs[] = {
        {u"/data", u"a.pkj", u"/data/a.pkj"},
        {u"/data/", u"sub/a.pkj", u"/data/sub/a.pkj"},
        {u"/data", u"/other/a.pkj", u"/other/a.pkj"},
        {u"", u"a.pkj", u"a.pkj"},
    };
    for (const Abs &c : abs)
        EXPECT_EQ(MakeAbsolutePath(Q(c.base), Q(c.path)), Q(c.out)) << Q(c.path).toStdString();
}

TEST(PathUtilsTest, ExpandPathResolvesAgainstTheCurrentFolder)
{
    testsupport::TestEnvironment env;
    QDir().mkpath(env.path(u"cur/sub"_qs));
    // The current folder belongs to the whole process, so tests that run later would inherit the
    // change.
    const QString saved = QDir::currentPath();
    // ASSERT leaves the test at once, which is harmless here because a failed setCurrent has not
    // moved anything that needs restoring.
    ASSERT_TRUE(QDir::setCurrent(env.path(u"cur"_qs)));
    // Read back instead of reusing env.path, since the system may report the same folder in
    // another spelling, for example with symbolic links resolved.
    const QString cur = QDir::currentPath();

    // EXPECT and not ASSERT from here on, so that a failure still reaches the line that restores
    // the current folder. A relative path is resolved and cleaned, "./sub/../b" becoming "b" below
    // the current folder, but a trailing delimiter survives. An absolute path is returned
    // untouched, even with a "." level in it, and an empty one does not become the current folder.
    EXPECT_EQ(ExpandPath(u"a.txt"_qs), cur + u"/a.txt"_qs);
    EXPECT_EQ(ExpandPath(u"sub/"_qs), cur + u"/sub/"_qs);
    EXPECT_EQ(ExpandPath(u"./sub/../b"_qs), cur + u"/b"_qs);
    EXPECT_EQ(ExpandPath(u"/abs/./x"_qs), u"/abs/./x"_qs);
    EXPECT_EQ(ExpandPath(QString()), QString());

    // Comes before env is destroyed, so the process no longer stands in the test folder by then.
    QDir::setCurrent(saved);
}

TEST(PathUtilsTest, GetExistingDirWalksUpToAnExistingFolder)
{
    testsupport::TestEnvironment env;
    const QString base = env.path(u"exist"_qs);
    ASSERT_TRUE(QDir().mkpath(base + u"/deep"_qs));
    // Something that exists but is not a folder; the walk must go on past it to the folder that
    // holds it.
    env.writeFile(u"exist/file.txt"_qs, "x");
    // Not created anywhere: the default is handed back as given.
    const QString def = u"/default"_qs;

    // Holds QString rather than literals because the paths are built at run time from the test
    // folder.
    struct Case { QString path; QString out; };
    // For "missing/more/" below base the walk tries "more", then "missing", and stops at base. A
    // folder that exists at once keeps its trailing delimiter, while one found by walking up comes
    // back without it. Empty and relative paths give the default.
    const Case cases[] = {
        {base, base},
        {base + u"/"_qs, base + u"/"_qs},
        {base + u"/deep"_qs, base + u"/deep"_qs},
        {base + u"/missing/more/"_qs, base},
        {base + u"/deep/missing"_qs, base + u"/deep"_qs},
        {base + u"/file.txt"_qs, base},
        {base + u"/file.txt/x"_qs, base},
        {QString(), def},
        {u"relative/dir"_qs, def},
        // Below a missing top folder the walk ends at the root, whose
        // parent is the root itself.
        {u"/no-such-top-folder-h1/x/y"_qs, u"/"_qs},
        {u"/no-such-top-folder-h1"_qs, u"/"_qs},
        {u"/no-such-top-folder-h1/"_qs, u"/"_qs},
        {u"//no-such-top-folder-h1//x"_qs, u"/"_qs},
        {u"/"_qs, u"/"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetExistingDir(c.path, def), c.out) << c.path.toStdString();
}

// --- File names -----------------------------------------------------------

TEST(PathUtilsTest, ValidFileNames)
{
    struct Case { const char16_t *name; bool valid; const char16_t *replaced; };
    const Case cases[] = {
        {u"report 2024.txt", true, u"report 2024.txt"},
        {u"", true, u""},
        {u"a/b", false, u"a_b"},
        {u"a\\b", false, u"a_b"},
        {u"a:b", false, u"a_b"},
        {u"\"*<>?|", false, u"______"},
        {u"tab\there", false, u"tab_here"},
        {u"nul\x0001", false, u"nul_"},
        {u"\x007f", true, u"\x007f"},
        {u"Müller ÿ", true, u"Müller ÿ"},
        {u"日本語", true, u"日本語"},
        {u"a.b;c,d=e", true, u"a.b;c,d=e"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsValidFileName(Q(c.name)), c.valid) << Q(c.name).toStdString();
        EXPECT_EQ(ReplaceInvalidChars(Q(c.name), u'_'), Q(c.replaced)) << Q(c.name).toStdString();
    }
}

TEST(PathUtilsTest, NotSpecialDir)
{
    // The comparison is with the whole name, so hidden folders and "..." pass. A recursive walk
    // that entered "." or ".." would visit the same folder again or leave the tree.
    EXPECT_FALSE(NotSpecialDir(u"."_qs));
    EXPECT_FALSE(NotSpecialDir(u".."_qs));
    EXPECT_TRUE(NotSpecialDir(u"..."_qs));
    EXPECT_TRUE(NotSpecialDir(u".config"_qs));
    EXPECT_TRUE(NotSpecialDir(u"a"_qs));
}

// --- Display --------------------------------------------------------------

TEST(PathUtilsTest, ShortenPath)
{
    struct Case { const char16_t *path; int max; const char16_t *out; };
    // Folders are dropped from the right, next to the file name, until the rest fits. The long
    // path has 38 characters. With "/Users/Name/Documents" (21), "/..." (4) and "/file.txt" (9) it
    // needs 34; without "Documents" it needs 24, so a limit of 30 gives that form and 23 has to
    // drop "Name" as well. At 10 even ".../file.txt" with its 12 is too long, and "..." plus the
    // last 7 characters remain.
    const Case cases[] = {
        {u"/Users/Name/Documents/Reports/file.txt", 30, u"/Users/Name/.../file.txt"},
        {u"/Users/Name/Documents/Reports/file.txt", 34, u"/Users/Name/Documents/.../file.txt"},
        {u"/Users/Name/Documents/Reports/file.txt", 23, u"/Users/.../file.txt"},
        {u"/Users/Name/Documents/Reports/file.txt", 19, u"/Users/.../file.txt"},
        {u"/Users/Name/Documents/Reports/file.txt", 18, u"/.../file.txt"},
        {u"/Users/Name/Documents/Reports/file.txt", 13, u"/.../file.txt"},
        {u"/Users/Name/Documents/Reports/file.txt", 12, u".../file.txt"},
        {u"/Users/Name/Documents/Reports/file.txt", 10, u"...ile.txt"},
        // A path that fits stays as it is.
        {u"/Users/Name/Documents/Reports/file.txt", 38, u"/Users/Name/Documents/Reports/file.txt"},
        {u"/Users/Name/Documents/Reports/file.txt", 100, u"/Users/Name/Documents/Reports/file.txt"},
        {u"/a/b/c", 6, u"/a/b/c"},
        // No room for a name: never more than MaxLen characters.
        {u"/Users/Name/Documents/Reports/file.txt", 3, u"..."},
        {u"/Users/Name/Documents/Reports/file.txt", 2, u".."},
        {u"/Users/Name/Documents/Reports/file.txt", 0, u""},
        {u"/Users/Name/Documents/Reports/file.txt", -5, u""},
        {u"abc", 3, u"abc"},
        {u"", 0, u""},
        // One folder level and a long name: "..." and the end of the name.
        {u"folder/averyveryverylongfilename.txt", 12, u"...ename.txt"},
        {u"folder/averyveryverylongfilename.txt", 33, u".../averyveryverylongfilename.txt"},
        // A name without delimiter longer than MaxLen.
        {u"averyveryverylongfilename.txt", 10, u"...ame.txt"},
        {u"abcdefghij", 10, u"abcdefghij"},
        {u"abcdefghijk", 10, u"...efghijk"},
        // A trailing delimiter belongs to the last name.
        {u"/Users/Name/Documents/Reports/", 24, u"/Users/Name/.../Reports/"},
    };
    for (const Case &c : cases) {
        const QString out = ShortenPath(Q(c.path), c.max);
        EXPECT_EQ(out, Q(c.out)) << Q(c.path).toStdString() << " " << c.max;
    }
}

// Whatever the shape of the path, the result is never longer than MaxLen
// and a path that is cut keeps the end of its last name.
TEST(PathUtilsTest, ShortenPathNeverExceedsMaxLen)
{
    // Shapes for the end of the path and for doubled delimiters. None is empty, because
    // path.back() below needs at least one character.
    const char16_t *paths[] = {
        u"/Users/Name/Documents/Reports/file.txt",
        u"folder/averyveryverylongfilename.txt",
        u"averyveryverylongfilename.txt",
        u"/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p",
        u"/Users/Name/Documents/Reports/",
        u"//server//share///deep/name",
        u"/only-one-very-long-level-below-the-root",
        u"relative/",
        u"/",
        u"a",
    };
    for (const char16_t *p : paths) {
        const QString path = Q(p);
        // Runs from a negative limit to one above the length, so the exact fit and its neighbours
        // on both sides are covered.
        for (int max = -1; max <= path.size() + 1; ++max) {
            const QString out = ShortenPath(path, max);
            // A length cannot be negative, so a limit of -1 counts as 0 and demands an empty
            // result.
            EXPECT_LE(out.size(), qMax(max, 0)) << path.toStdString() << " " << max;
            if (path.size() <= max) {
                EXPECT_EQ(out, path) << max;
            } else if (max > 3) {
                // Up to a limit of 3 there is room for dots alone. At 4 a single character of the
                // name fits behind them, which is why just the last character is compared.
                EXPECT_TRUE(out.contains(u"..."_qs) && out.endsWith(path.back())) << out.toStdString();
            }
        }
    }
}

} // namespace
