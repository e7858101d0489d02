/*
 * Checks the command line parser and the rule that turns a settings name into a file name. Each
 * table row gives the arguments and a function that changes a default TMkArgs into the expected
 * one, and ExpectSame compares the two field by field. A row with an empty function therefore
 * claims that the arguments end in the defaults. MkIniFileName gets its folders as parameters, so
 * the second test touches no files of its own.
 */
#include "mailkeep/MkArgs.h"

#include <gtest/gtest.h>

namespace {

using mailkeep::ParseMkArgs;
using mailkeep::TMkArgs;

struct ArgCase
{
    const char *name;
    QStringList args;
    // What differs from the defaults.
    std::function<void(TMkArgs &)> expect;
};

// A new TMkArgs field needs a line here, else no row of the table notices it. EXPECT goes on after
// a mismatch, so one run reports each compared field that differs, and the trace names the row.
void ExpectSame(const TMkArgs &got, const TMkArgs &want, const char *name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(got.Profile, want.Profile);
    EXPECT_EQ(got.Force, want.Force);
    EXPECT_EQ(got.IniName, want.IniName);
    EXPECT_EQ(got.JobDir, want.JobDir);
    EXPECT_EQ(got.BuDir, want.BuDir);
    EXPECT_EQ(got.LogMode, want.LogMode);
    EXPECT_EQ(got.LogDir, want.LogDir);
    EXPECT_EQ(got.UseDarkMode, want.UseDarkMode);
    EXPECT_EQ(got.ExcludedDirs, want.ExcludedDirs);
    EXPECT_EQ(got.LogOffMode, want.LogOffMode);
    EXPECT_EQ(got.LockScreen, want.LockScreen);
    EXPECT_EQ(got.SuspendMode, want.SuspendMode);
    EXPECT_EQ(got.WaitDelay, want.WaitDelay);
    EXPECT_EQ(got.StatusPrompt, want.StatusPrompt);
}

TEST(MkArgs, Table)
{
    // Several rows fix the order in which shortened words are tried: "/log:3" must meet logmode
    // before logdir, "/e:lo" exclude before end, and "/en:lo" lockdown before logoff. Others show
    // that a later option replaces an earlier one: "/w:12" sets 12, then "/w:x" has no number and
    // brings back the default 5.
    const std::vector<ArgCase> cases = {
        {"nothing", {}, [](TMkArgs &) {}},
        {"profile, later plain arguments ignored", {"default-release", "other"},
         [](TMkArgs &a) { a.Profile = "default-release"; }},
        {"f alone is force", {"/f"}, [](TMkArgs &a) { a.Force = true; }},
        {"dash works like slash", {"-FORCE", "my profile"},
         [](TMkArgs &a) { a.Force = true; a.Profile = "my profile"; }},
        {"d alone is dark", {"/d"}, [](TMkArgs &a) { a.UseDarkMode = true; }},
        {"log:3 is logmode (before logdir)", {"/log:3"}, [](TMkArgs &a) { a.LogMode = 3; }},
        {"logmode without a number gives 0", {"/logmode:x"}, [](TMkArgs &a) { a.LogMode = 0; }},
        {"logdir gets a trailing delimiter", {"/logd:/var/log/kv"}, [](TMkArgs &a) { a.LogDir = "/var/log/kv/"; }},
        {"ini, taskdir, backupdir", {"/i:my", "/t:/jobs", "/b:/mnt/bu"},
         [](TMkArgs &a) { a.IniName = "my"; a.JobDir = "/jobs"; a.BuDir = "/mnt/bu"; }},
        {"exclude (tested before end)", {"/e:lo"}, [](TMkArgs &a) { a.ExcludedDirs = "lo"; }},
        {"en:lo is lockdown (before logoff)", {"/en:lo"},
         [](TMkArgs &a) { a.LogOffMode = dmShutdown; a.LockScreen = true; }},
        {"end words", {"/end:logoff"}, [](TMkArgs &a) { a.LogOffMode = dmLogOff; }},
        {"end restart", {"/end:r"}, [](TMkArgs &a) { a.LogOffMode = dmRestart; }},
        {"end poweroff", {"/end:p"}, [](TMkArgs &a) { a.LogOffMode = dmPowerOff; }},
        {"end s is shutdown", {"/end:s"}, [](TMkArgs &a) { a.LogOffMode = dmShutdown; }},
        {"unknown end value: no end action", {"/end:shutdown", "/end:hybrid"}, [](TMkArgs &) {}},
        {"suspend", {"/s:h"}, [](TMkArgs &a) { a.SuspendMode = smHibernate; }},
        {"suspend standby", {"/suspend:standby"}, [](TMkArgs &a) { a.SuspendMode = smStandby; }},
        {"wait number and no number", {"/w:12"}, [](TMkArgs &a) { a.WaitDelay = 12; }},
        {"wait no number gives 5", {"/w:12", "/w:x"}, [](TMkArgs &) {}},
        {"p:x gives the delay mode", {"/p:w", "/p:x"}, [](TMkArgs &) {}},
        {"prompt words", {"/prompt:quiet"}, [](TMkArgs &a) { a.StatusPrompt = 2; }},
        {"prompt error", {"/prompt:e"}, [](TMkArgs &a) { a.StatusPrompt = 3; }},
        {"prompt silent", {"/prompt:s"}, [](TMkArgs &a) { a.StatusPrompt = 4; }},
        {"prompt wait", {"/prompt:wait"}, [](TMkArgs &a) { a.StatusPrompt = 0; }},
        {"status and hide of own tasks ignored", {"p", "/status:ontop", "/hide"},
         [](TMkArgs &a) { a.Profile = "p"; }},
        // An empty value matches no word (it would select shutdown).
        {"empty end value does nothing", {"/end:"}, [](TMkArgs &) {}},
        {"empty end value keeps an earlier end", {"/end:logoff", "/end:"},
         [](TMkArgs &a) { a.LogOffMode = dmLogOff; }},
        // A lone option character is no force.
        {"lone slash and dash do nothing", {"/", "-"}, [](TMkArgs &) {}},
        {"empty option word does nothing", {"/:shutdown", "-:x"}, [](TMkArgs &) {}},
        {"empty values do nothing", {"/prompt:", "/wait:", "/logmode:", "/ini:", "/suspend:"}, [](TMkArgs &) {}},
        {"file name is no option", {"/home/u/profile"}, [](TMkArgs &a) { a.Profile = "/home/u/profile"; }},
    };
    for (const ArgCase &c : cases) {
        // Each row starts from fresh defaults, so nothing carries over from the row before.
        TMkArgs want;
        c.expect(want);
        ExpectSame(ParseMkArgs(c.args), want, c.name);
    }
}

TEST(MkArgs, IniFileName)
{
    using mailkeep::MkIniFileName;
    EXPECT_EQ(MkIniFileName("", "/cfg/Karvel6/", "/cur"), "/cfg/Karvel6/Mailkeep.ini");
    // An absolute name without extension, or ending in a delimiter, is a folder.
    EXPECT_EQ(MkIniFileName("/etc/mk", "/cfg/", "/cur"), "/etc/mk/Mailkeep.ini");
    // The delimiter at the end outweighs the dot in "mk.d", which could otherwise pass for an
    // extension.
    EXPECT_EQ(MkIniFileName("/etc/mk.d/", "/cfg/", "/cur"), "/etc/mk.d/Mailkeep.ini");
    // Another extension is kept and ".ini" appended to it; the test for ".ini" ignores case, as
    // the next check shows.
    EXPECT_EQ(MkIniFileName("/etc/my.conf", "/cfg/", "/cur"), "/etc/my.conf.ini");
    EXPECT_EQ(MkIniFileName("/etc/my.INI", "/cfg/", "/cur"), "/etc/my.INI");
    // A bare name lies in the settings folder.
    EXPECT_EQ(MkIniFileName("my", "/cfg/", "/cur"), "/cfg/my.ini");
    // A bare name keeps an extension of its own, unlike the absolute "my.conf" above.
    EXPECT_EQ(MkIniFileName("my.cfg", "/cfg/", "/cur"), "/cfg/my.cfg");
    // A relative name with a folder lies below the current folder.
    EXPECT_EQ(MkIniFileName("sub/my", "/cfg/", "/cur"), "/cur/sub/my.ini");
}

} // namespace
