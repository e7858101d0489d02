/*
 * Compares the paths given for user and program folders with ones built from a temporary home and
 * root. The tests each create a TestEnvironment first, change variables or files through it and
 * look the folders up afterwards, so a lookup has to follow the process environment as it stands
 * at that moment. For Documents and Desktop they fix the order of sources: an exported variable,
 * then user-dirs.dirs, then an English default below HOME.
 */
#include "platform/KnownFolders.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

using platform::KnownFolder;
using platform::knownFolderPath;

TEST(KnownFolders, FollowTheTestEnvironment)
{
    testsupport::TestEnvironment env;
    const QString home = env.home();
    // Favorites expects a null string rather than an invented path, and the x86 rows share the
    // path of their plain counterparts.
    const struct {
        KnownFolder folder;
        QString expected;
    } cases[] = {
        {KnownFolder::Profile, home},
        {KnownFolder::AppData, home + "/.config"},
        {KnownFolder::LocalAppData, home + "/.local/share"},
        {KnownFolder::Documents, home + "/Documents"},
        {KnownFolder::Desktop, home + "/Desktop"},
        {KnownFolder::Favorites, QString()},
        {KnownFolder::ProgramFiles, "/opt"},
        {KnownFolder::ProgramFilesX86, "/opt"},
        {KnownFolder::ProgramFilesCommon, "/usr/lib"},
        {KnownFolder::ProgramFilesCommonX86, "/usr/lib"},
    };
    // The enum value is printed on failure because all rows share one assertion.
    for (const auto &c : cases)
        EXPECT_EQ(knownFolderPath(c.folder), c.expected) << int(c.folder);
}

TEST(KnownFolders, ReadTheEnvironmentOnEveryCall)
{
    testsupport::TestEnvironment env;
    // The trailing and doubled slashes are deliberate: "data//share/" has to come back as
    // "data/share", so that a caller can append "/name" to the result.
    env.setEnv("XDG_CONFIG_HOME", env.path("cfg/"));
    env.setEnv("XDG_DATA_HOME", env.path("data//share/"));
    env.setEnv("XDG_DOCUMENTS_DIR", env.path("docs/"));
    env.setEnv("XDG_DESKTOP_DIR", env.path("desk"));
    EXPECT_EQ(knownFolderPath(KnownFolder::AppData), env.path("cfg"));
    EXPECT_EQ(knownFolderPath(KnownFolder::LocalAppData), env.path("data/share"));
    EXPECT_EQ(knownFolderPath(KnownFolder::Documents), env.path("docs"));
    EXPECT_EQ(knownFolderPath(KnownFolder::Desktop), env.path("desk"));

    // With both XDG variables removed below, config and data fall back to HOME, so the new HOME
    // must move them as well.
    env.setEnv("HOME", env.path("other/"));
    env.unsetEnv("XDG_CONFIG_HOME");
    env.unsetEnv("XDG_DATA_HOME");
    EXPECT_EQ(knownFolderPath(KnownFolder::Profile), env.path("other"));
    EXPECT_EQ(knownFolderPath(KnownFolder::AppData), env.path("other/.config"));
    EXPECT_EQ(knownFolderPath(KnownFolder::LocalAppData), env.path("other/.local/share"));
}

TEST(KnownFolders, RelativeXdgValuesAreIgnored)
{
    testsupport::TestEnvironment env;
    // A relative path would change its meaning with the working directory, so it is passed over
    // for the default below home.
    env.setEnv("XDG_CONFIG_HOME", "relative/cfg");
    env.setEnv("XDG_DATA_HOME", "");
    EXPECT_EQ(knownFolderPath(KnownFolder::AppData), env.home() + "/.config");
    EXPECT_EQ(knownFolderPath(KnownFolder::LocalAppData), env.home() + "/.local/share");
}

TEST(KnownFolders, UserFoldersFromUserDirsFile)
{
    testsupport::TestEnvironment env;
    // An exported variable would win over the file and hide what the rest of this test checks.
    env.unsetEnv("XDG_DOCUMENTS_DIR");
    env.unsetEnv("XDG_DESKTOP_DIR");
    // Without a user-dirs.dirs file: the English default names below HOME.
    EXPECT_EQ(knownFolderPath(KnownFolder::Documents), env.home() + "/Documents");
    EXPECT_EQ(knownFolderPath(KnownFolder::Desktop), env.home() + "/Desktop");

    // Written after the first lookups in the same process, so an answer kept from before would
    // fail below. $HOME inside the quotes is expanded.
    env.writeFile("home/.config/user-dirs.dirs",
                  "# written by xdg-user-dirs-update\n"
                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                  "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(knownFolderPath(KnownFolder::Documents), env.home() + "/Dokumente");
    EXPECT_EQ(knownFolderPath(KnownFolder::Desktop), env.home() + "/Schreibtisch");

    // An exported variable wins over the file, also in its unexpanded form.
    env.setEnv("XDG_DOCUMENTS_DIR", "$HOME/Papers");
    EXPECT_EQ(knownFolderPath(KnownFolder::Documents), env.home() + "/Papers");
}

TEST(KnownFolders, ProfileWithoutHomeComesFromTheAccount)
{
    testsupport::TestEnvironment env;
    env.unsetEnv("HOME");
    const QString profile = knownFolderPath(KnownFolder::Profile);
    EXPECT_TRUE(profile.startsWith('/')) << profile.toStdString();
    // Only the form can be checked, as the path depends on the account. The size test lets a home
    // of "/" itself pass.
    EXPECT_FALSE(profile.size() > 1 && profile.endsWith('/'));
}
