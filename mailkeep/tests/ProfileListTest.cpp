/*
 * Checks how mail profiles are read from "profiles.ini" into a TProfileList, how a default is
 * settled, how a moved profile is written back, and how one profile is picked by callback or by
 * dialog. Tests that need files build a data folder first, write the ini files there and then call
 * ReadUserProfiles, because the later calls work on the list it fills. Other tests fill the list
 * with AddProfile and need no files. The dialog tests register an answer with the seam before
 * Execute, so the dialog is answered from code while it is open. Keys and display names stay
 * distinct: a key identifies an entry, while the default is displayed as "Default user".
 */
#include "mailkeep/SelectProfileDlg.h"

#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include <QScreen>
#include <QMainWindow>
#include <QGuiApplication>
#include "ui/FormUtils.h"

#include <QAbstractButton>
#include <QListWidget>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace mailkeep;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

QByteArray fixture(const QString &name)
{
    // The folder macro must expand to a string literal, because it is joined with "/profiles/" at
    // compile time inside QStringLiteral.
    return readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/profiles/") + name);
}

// A mail client's data folder in the test's home, with the profile folders
// the fixtures name. "@ROOT@" in fixtures stands for the temporary folder.
class ProfilesFixture
{
public:
    ProfilesFixture()
    {
        // Asked for in the body, when env already exists, because the result lies below the home
        // that env provides.
        data = MailClientDataDir();
        // Some folder names hold umlauts, so the narrow literals are decoded as UTF-8 below.
        // mkpath also creates missing parents, so the data folder itself comes into being here.
        for (const char *dir : {"Profiles/work1234.work", "Profiles/abcd1234.default-release", "Profiles/dup.work",
                                "Profiles/ten", "Profiles/x1.J\u00fcrgen", "Profiles/x2.b\u00fcro"})
            QDir().mkpath(data + QString::fromUtf8(dir));
        QDir().mkpath(env.path(QStringLiteral("elsewhere/abs.profile")));
    }

    // QByteArray::replace changes its object in place, so it works on a copy and the caller's
    // bytes stay as they were.
    QByteArray withRoot(const QByteArray &text) const { return QByteArray(text).replace("@ROOT@", env.root().toUtf8()); }
    // Writes "profiles.ini" and, when a second name is given, "installs.ini". The root is filled
    // in for the first file alone; an installs fixture is copied byte for byte.
    void install(const char *profiles, const char *installs = nullptr) const
    {
        writeData(QStringLiteral("profiles.ini"), withRoot(fixture(QString::fromLatin1(profiles))));
        if (installs)
            writeData(QStringLiteral("installs.ini"), fixture(QString::fromLatin1(installs)));
    }
    // Replaces the whole file. It returns void because ASSERT_TRUE leaves the function with a
    // plain return; a failed open therefore ends this helper but not the test that called it. The
    // file is closed when f goes out of scope, so the content can be read back right after the
    // call.
    void writeData(const QString &name, const QByteArray &content) const
    {
        QFile f(data + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray profilesIni() const { return readFile(data + QStringLiteral("profiles.ini")); }
    // Collects the keys in list order, so a comparison checks order and duplicates as well as
    // membership.
    QStringList keys(const TProfileList &list) const
    {
        QStringList result;
        for (int i = 0; i < list.Count(); ++i)
            result.append(list.Strings(i));
        return result;
    }

    // Declared before data and so destroyed after it; the test's home lasts as long as the
    // fixture.
    TestEnvironment env;
    // Ends with "/", so file and folder names are appended directly.
    QString data;
};

} // namespace

TEST(ProfileList, DataFolderIsTheClientFolderInTheHome)
{
    TestEnvironment env;
    // The trailing "/" is part of the contract: code here builds paths as folder plus name without
    // adding a separator.
    EXPECT_EQ(MailClientDataDir(), env.home() + QStringLiteral("/.thunderbird/"));
}

TEST(ProfileList, ListsExistingProfilesOnceAndOnlyTheFirstTen)
{
    ProfilesFixture fx;
    fx.install("mixed-profiles.ini");
    TProfileList list;
    // An assertion that stops the test, since the checks below mean nothing on an unfilled list.
    ASSERT_TRUE(list.ReadUserProfiles(fx.data));
    EXPECT_EQ(list.MkProf, fx.data + QStringLiteral("profiles.ini"));
    EXPECT_EQ(list.MkEnc, platform::TextEncoding::Ansi);
    // "gone" has no folder, "WORK" repeats "work", Profile10 is not read; a
    // section without Name is "default-release" and without IsRelative relative.
    EXPECT_EQ(fx.keys(list), (QStringList{"work", "absolute", "default-release"}));

    // What the lookups should give for one key: the full path, the path as displayed, and whether
    // it is stored relative to the data folder. Below that folder the displayed path starts with
    // "<Thunderbird>/"; elsewhere it equals the full path.
    struct Case
    {
        const char *key;
        QString full;
        QString shown;
        bool relative;
    };
    const Case cases[] = {
        {"work", fx.data + "Profiles/work1234.work", "<Thunderbird>/Profiles/work1234.work", true},
        {"absolute", fx.env.root() + "/elsewhere/abs.profile", fx.env.root() + "/elsewhere/abs.profile", false},
        {"default-release", fx.data + "Profiles/abcd1234.default-release",
         "<Thunderbird>/Profiles/abcd1234.default-release", true},
        {"gone", QString(), QString(), false},
    };
    // The "gone" row shows that both path lookups answer an unlisted key with an empty string.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(list.GetFullPath(QString::fromLatin1(c.key)), c.full);
        EXPECT_EQ(list.GetPathName(QString::fromLatin1(c.key)), c.shown);
        const int i = list.IndexOf(QString::fromLatin1(c.key));
        // IndexOf is negative for an unlisted key, which must not reach Objects(). The relative
        // value in the "gone" row is therefore never compared.
        if (i >= 0) {
            EXPECT_EQ(list.Objects(i)->Relative, c.relative);
        }
    }
    // Names are found without regard to case.
    EXPECT_TRUE(list.IsInList(QStringLiteral("Work")));
    EXPECT_TRUE(list.NotInList(QStringLiteral("gone")));
}

TEST(ProfileList, DefaultIsTakenOnlyForAListedProfile)
{
    // The section marked Default has no folder: the first listed profile
    // becomes the default, not the missing one.
    ProfilesFixture fx;
    fx.install("mixed-profiles.ini");
    TProfileList list;
    ASSERT_TRUE(list.ReadUserProfiles(fx.data));
    EXPECT_EQ(list.DefProfile, QStringLiteral("work"));
    EXPECT_EQ(list.DefaultProfile(), QStringLiteral("work"));
    // The display name replaces the key for the default alone. Another listed key, and even a name
    // not in the list, comes back unchanged.
    EXPECT_EQ(list.GetProfileName(QStringLiteral("work")), QStringLiteral("Default user"));
    EXPECT_EQ(list.GetProfileName(QStringLiteral("absolute")), QStringLiteral("absolute"));
    EXPECT_EQ(list.GetProfileName(QStringLiteral("unknown")), QStringLiteral("unknown"));
}

TEST(ProfileList, InstallationDefaultWinsOverTheDefaultKey)
{
    ProfilesFixture fx;
    // This has to come first, because the next step edits the file written here. That edit reads
    // the old text while its arguments are evaluated, before writeData truncates the file.
    fx.install("mixed-profiles.ini", "mixed-installs.ini");
    // A listed profile marked Default loses against the installation's choice.
    fx.writeData(QStringLiteral("profiles.ini"),
                 fx.profilesIni().replace("Path=Profiles/work1234.work", "Path=Profiles/work1234.work\nDefault=1"));
    TProfileList list;
    ASSERT_TRUE(list.ReadUserProfiles(fx.data));
    EXPECT_EQ(list.DefProfile, QStringLiteral("default-release"));
    // DefProfile and the entries' Default flags are separate state, so both are checked: the
    // chosen entry has the flag and "work", marked in the file, does not.
    EXPECT_TRUE(list.Objects(list.IndexOf(QStringLiteral("default-release")))->Default);
    EXPECT_FALSE(list.Objects(list.IndexOf(QStringLiteral("work")))->Default);
    EXPECT_EQ(list.DefaultProfile(), QStringLiteral("default-release"));
    EXPECT_EQ(list.GetProfileName(QStringLiteral("default-release")), QStringLiteral("Default user"));
    EXPECT_EQ(list.GetProfileName(QStringLiteral("work")), QStringLiteral("work"));
}

TEST(ProfileList, MissingOrUnusableFilesGiveNoProfiles)
{
    ProfilesFixture fx;
    TProfileList list;
    // Gives the list one entry, so that a read that leaves the list alone can be told from one
    // that empties it.
    list.AddProfile(QStringLiteral("kept"), QString(), fx.data, false, false);
    // No "profiles.ini": false, the list as it was.
    EXPECT_FALSE(list.ReadUserProfiles(fx.data));
    EXPECT_EQ(list.Count(), 1);
    // Only sections whose folders are gone.
    fx.writeData(QStringLiteral("profiles.ini"), "[Profile0]\nName=a\nPath=Profiles/none\n");
    // The result is false as before, but this time a file was there to read, so the old entry is
    // dropped and the count goes from 1 to 0.
    EXPECT_FALSE(list.ReadUserProfiles(fx.data));
    EXPECT_EQ(list.Count(), 0);
    // An installation section without "installs.ini" is no installation default.
    fx.writeData(QStringLiteral("profiles.ini"), "[InstallABC]\nDefault=Profiles/ten\n[Profile0]\nPath=Profiles/dup.work\n"
                                                 "[Profile1]\nName=ten\nPath=Profiles/ten\n");
    ASSERT_TRUE(list.ReadUserProfiles(fx.data));
    // The installation section points to "ten". Were it honoured, "ten" would be the default;
    // instead the result is the first section, which has no Name and so is keyed
    // "default-release".
    EXPECT_EQ(list.DefProfile, QStringLiteral("default-release"));
}

TEST(ProfileList, Utf8WithoutByteOrderMarkIsReadAndRewrittenAsUtf8)
{
    ProfilesFixture fx;
    fx.install("utf8-profiles.ini");
    TProfileList list;
    ASSERT_TRUE(list.ReadUserProfiles(fx.data));
    EXPECT_EQ(fx.keys(list), (QStringList{"J\u00fcrgen", "B\u00fcro \u00c4rger"}));
    EXPECT_EQ(list.DefProfile, QStringLiteral("B\u00fcro \u00c4rger"));
    // The reported encoding stays Ansi even though the names were decoded as UTF-8. The byte
    // comparison at the end shows that rewriting does not depend on this value alone.
    EXPECT_EQ(list.MkEnc, platform::TextEncoding::Ansi);

    const QString target = fx.data + QStringLiteral("Profiles/\u00e4\u00f6\u00fc.b\u00fcro/");
    // The name is given in lower case while the list holds capitals, so the lookup must ignore
    // case for umlauts too. The trailing "/" of the target survives in the returned display path.
    EXPECT_EQ(list.AdjustUserProfiles(fx.data, target, QStringLiteral("b\u00fcro \u00e4rger")),
              QStringLiteral("<Thunderbird>/Profiles/\u00e4\u00f6\u00fc.b\u00fcro/"));
    EXPECT_EQ(fx.profilesIni(), fixture(QStringLiteral("utf8-profiles-moved.ini")));
}

TEST(ProfileList, AdjustRewritesOnlyTheProfilesOwnSection)
{
    ProfilesFixture fx;
    fx.install("mixed-profiles.ini", "mixed-installs.ini");
    TProfileList list;
    ASSERT_TRUE(list.ReadUserProfiles(fx.data));

    // Below the data folder: relative with "/" separators. "work" was read
    // from Profile1 although Profile0 was skipped before it.
    EXPECT_EQ(list.AdjustUserProfiles(fx.data, fx.data + QStringLiteral("Profiles/moved.work"), QStringLiteral("work")),
              QStringLiteral("<Thunderbird>/Profiles/moved.work"));
    // Comparing the whole file also proves that the other sections kept their bytes. The expected
    // text needs the same root filled in as the installed one.
    EXPECT_EQ(fx.profilesIni(), fx.withRoot(fixture(QStringLiteral("mixed-profiles-work-moved.ini"))));
    EXPECT_TRUE(list.Objects(list.IndexOf(QStringLiteral("work")))->Relative);

    // Elsewhere: the full path without trailing delimiter and IsRelative=0.
    const QString outside = fx.env.root() + QStringLiteral("/Documents/Mail/");
    // Starts from the file as the first move left it. The target is not below the data folder, so
    // the return value is the full path, with the trailing "/" that the file omits.
    EXPECT_EQ(list.AdjustUserProfiles(fx.data, outside, QStringLiteral("work")), outside);
    EXPECT_EQ(fx.profilesIni(), fx.withRoot(fixture(QStringLiteral("mixed-profiles-work-outside.ini"))));
    EXPECT_EQ(list.GetFullPath(QStringLiteral("work")), outside);

    // A profile that is not listed changes nothing.
    const QByteArray before = fx.profilesIni();
    // The empty result is how a caller learns that nothing was adjusted.
    EXPECT_EQ(list.AdjustUserProfiles(fx.data, outside, QStringLiteral("gone")), QString());
    EXPECT_EQ(fx.profilesIni(), before);
}

TEST(ProfileList, AdjustFindsTheSectionAgainWhenTheFileChanged)
{
    ProfilesFixture fx;
    fx.writeData(QStringLiteral("profiles.ini"), "[Profile0]\nName=work\nPath=Profiles/work1234.work\n"
                                                 "[Profile1]\nName=ten\nPath=Profiles/ten\n");
    TProfileList list;
    // The list now knows "work" from Profile0. After the rewrite below that section belongs to
    // "ten", so writing by the remembered number would move the wrong profile.
    ASSERT_TRUE(list.ReadUserProfiles(fx.data));
    // Meanwhile the mail client renumbered its sections.
    fx.writeData(QStringLiteral("profiles.ini"), "[Profile0]\nName=ten\nPath=Profiles/ten\n"
                                                 "[Profile1]\nName=work\nPath=Profiles/work1234.work\n");
    list.AdjustUserProfiles(fx.data, fx.data + QStringLiteral("Profiles/new"), QStringLiteral("WORK"));
    // The section is found by name, without regard to case, and gains IsRelative and Default.
    // Rewriting also normalises the file: the input had bare LF, the output has CRLF and a blank
    // line after each section.
    EXPECT_EQ(fx.profilesIni(), QByteArray("[Profile0]\r\nName=ten\r\nPath=Profiles/ten\r\n\r\n"
                                           "[Profile1]\r\nName=work\r\nPath=Profiles/new\r\nIsRelative=1\r\n"
                                           "Default=0\r\n\r\n"));
    // A profile no section carries any more: no section is written.
    fx.writeData(QStringLiteral("profiles.ini"), "[Profile0]\nName=ten\nPath=Profiles/ten\n");
    list.AdjustUserProfiles(fx.data, fx.data + QStringLiteral("Profiles/x"), QStringLiteral("work"));
    // The LF endings are the proof that the file was not written at all, since a write would have
    // turned them into CRLF.
    EXPECT_EQ(fx.profilesIni(), QByteArray("[Profile0]\nName=ten\nPath=Profiles/ten\n"));
}

TEST(ProfileList, DefaultProfileFallsBackByName)
{
    // One starting list and the default expected from it. keys and fulls run in parallel and must
    // have the same length, as both are indexed by the same counter.
    struct Case
    {
        const char *name;
        QStringList keys;
        QStringList fulls;
        QString defProfile;
        QString expected;
    };
    // The rows follow the order of precedence: a single entry wins even over a different
    // DefProfile, then a listed DefProfile, then the key "default-release", then "default", then a
    // folder ending in ".default-release", and finally the first entry. Each later candidate sits
    // beside an earlier one it must beat: "Default-Release" wins though "default" comes first, and
    // "y" wins though the folder of "x" ends in ".default". Case is ignored when matching, but a
    // listed DefProfile keeps its own spelling, so "B" stays "B" for key "b".
    const Case cases[] = {
        {"none", {}, {}, "", ""},
        {"single", {"only"}, {"/p/x"}, "other", "only"},
        {"listed default", {"a", "b"}, {"/p/a", "/p/b"}, "B", "B"},
        {"unlisted default", {"a", "default-release"}, {"/p/a", "/p/b"}, "gone", "default-release"},
        {"default-release", {"default", "Default-Release"}, {"/p/a", "/p/b"}, "", "Default-Release"},
        {"default", {"x", "default"}, {"/p/a", "/p/b"}, "", "default"},
        {"by extension", {"x", "y"}, {"/p/a.default", "/p/b.Default-Release"}, "", "y"},
        {"first", {"x", "y"}, {"/p/a", "/p/b"}, "", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TProfileList list;
        for (int i = 0; i < c.keys.size(); ++i)
            list.AddProfile(c.keys[i], c.fulls[i], c.fulls[i], false, false);
        list.DefProfile = c.defProfile;
        EXPECT_EQ(list.DefaultProfile(), c.expected);
        // The call also stores its answer, so a DefProfile such as "gone" is replaced by the
        // profile found.
        EXPECT_EQ(list.DefProfile, c.expected);
        // An empty list has no entry whose flag or display name could be checked.
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(list.Objects(list.IndexOf(c.expected))->Default);
            EXPECT_EQ(list.GetProfileName(c.expected), QStringLiteral("Default user"));
        }
    }
}

TEST(ProfileList, SetDefaultMovesTheFlag)
{
    TProfileList list;
    // The last two arguments are the relative and default flags. Adding an entry with the default
    // flag set also fills DefProfile.
    list.AddProfile(QStringLiteral("a"), QStringLiteral("Profiles/a"), QStringLiteral("/d/Profiles/a"), true, true);
    list.AddProfile(QStringLiteral("b"), QStringLiteral("/abs/b"), QStringLiteral("/abs/b"), false, false);
    EXPECT_EQ(list.DefProfile, QStringLiteral("a"));
    EXPECT_EQ(list.Objects(0)->ProfileName, QStringLiteral("a"));  // added before it was the default

    // The entry was added as "/abs/b"; the trailing "/" must not prevent the match.
    list.SetDefaultFromPath(QStringLiteral("/abs/b/"));
    EXPECT_EQ(list.DefProfile, QStringLiteral("b"));
    EXPECT_FALSE(list.Objects(0)->Default);
    EXPECT_TRUE(list.Objects(1)->Default);
    // The display name follows the current default, so "a" gets its key back once "b" takes over.
    EXPECT_EQ(list.GetProfileName(QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(list.GetProfileName(QStringLiteral("b")), QStringLiteral("Default user"));

    // An unknown path changes nothing; an unknown name still becomes DefProfile.
    list.SetDefaultFromPath(QStringLiteral("/nowhere"));
    EXPECT_EQ(list.DefProfile, QStringLiteral("b"));
    list.SetDefault(QStringLiteral("zzz"));
    EXPECT_EQ(list.DefProfile, QStringLiteral("zzz"));
    // The flag stays on "b" although DefProfile is now "zzz". The two can differ after SetDefault
    // with an unlisted name, so neither may be derived from the other.
    EXPECT_TRUE(list.Objects(1)->Default);
}

TEST(ProfileList, ChoiceTakesASingleProfileAndSaysSo)
{
    TProfileList list;
    list.AddProfile(QStringLiteral("default"), QString(), QStringLiteral("/p"), true, false);
    QStringList notes;
    int dialogs = 0;
    const TProfileInform inform = [&](const QString &t) { notes.append(t); };
    // Counts its calls and returns true, so a wrongly opened dialog would look like a success. The
    // counter is what shows that it was not used.
    const TProfileChooser choose = [&](TProfileList &, QString &) { return ++dialogs > 0; };

    // The name passed in is not listed; with one profile there is nothing to choose, so it is
    // overwritten.
    QString profile = QStringLiteral("unknown");
    EXPECT_TRUE(SelectProfile(list, profile, inform, choose));
    EXPECT_EQ(profile, QStringLiteral("default"));
    EXPECT_EQ(notes, QStringList{QStringLiteral("Single Thunderbird profile \"default\" found!")});
    EXPECT_EQ(dialogs, 0);

    TProfileList empty;
    profile = QStringLiteral("x");
    EXPECT_FALSE(SelectProfile(empty, profile, inform, choose));
    // With no profile to offer, the call fails and the caller's value is untouched.
    EXPECT_EQ(profile, QStringLiteral("x"));
}

TEST(ProfileList, ChoiceAmongSeveralGoesThroughTheDialog)
{
    TProfileList list;
    list.AddProfile(QStringLiteral("Alpha"), QString(), QStringLiteral("/a"), true, false);
    list.AddProfile(QStringLiteral("Beta"), QString(), QStringLiteral("/b"), true, false);
    list.DefProfile = QStringLiteral("Beta");

    QString offered;
    QString answer;
    bool confirm = true;
    // Stands in for the dialog: it records the name it was offered and always writes its answer,
    // even when it then reports a cancel. An unchanged profile in the cancelled row therefore
    // shows that SelectProfile does not pass on an unconfirmed answer.
    const TProfileChooser choose = [&](TProfileList &, QString &p) {
        offered = p;
        p = answer;
        return confirm;
    };
    struct Case
    {
        const char *name;
        QString start;
        QString answer;
        bool confirm;
        bool result;
        QString offered;
        QString profile;
    };
    // On success the result takes the list's spelling, so the answer "alpha" becomes "Alpha". On
    // failure the caller's own text stays, which is why the last two rows expect "alpha" in lower
    // case.
    const Case cases[] = {
        {"empty start offers the default", "", "alpha", true, true, "Beta", "Alpha"},
        {"named start", "alpha", "beta", true, true, "alpha", "Beta"},
        {"cancelled", "alpha", "beta", false, false, "alpha", "alpha"},
        {"answer not listed", "alpha", "gamma", true, false, "alpha", "alpha"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        confirm = c.confirm;
        QString profile = c.start;
        // No inform callback is given; with several profiles the choice must work without one.
        EXPECT_EQ(SelectProfile(list, profile, nullptr, choose), c.result);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(profile, c.profile);
    }
}

TEST(ProfileList, DialogItemsSelectionAndResult)
{
    TProfileList list;
    list.AddProfile(QStringLiteral("a"), QString(), QStringLiteral("/a"), true, false);
    list.AddProfile(QStringLiteral("b"), QString(), QStringLiteral("/b.default-release"), true, false);
    list.AddProfile(QStringLiteral("c"), QString(), QStringLiteral("/c"), true, false);
    // The default (here found by its folder name) is shown as "Default user".
    EXPECT_EQ(ProfileItemIndex(list, QString()), 1);
    EXPECT_EQ(ProfileItems(list), (QStringList{"a", "Default user", "c"}));
    EXPECT_EQ(ProfileItemIndex(list, QStringLiteral("C")), 2);
    EXPECT_EQ(ProfileItemIndex(list, QStringLiteral("B")), 1);
    // An unlisted name selects the first row, so that the dialog opens with a usable selection.
    EXPECT_EQ(ProfileItemIndex(list, QStringLiteral("none")), 0);
    EXPECT_EQ(ProfileOfItem(list, 2), QStringLiteral("c"));
    // QListWidget reports -1 when no row is current; that is mapped to the first profile. An empty
    // list has none to give and yields an empty string.
    EXPECT_EQ(ProfileOfItem(list, -1), QStringLiteral("a"));
    EXPECT_EQ(ProfileOfItem(TProfileList(), 0), QString());
}

TEST(ProfileDialog, OffersTheDisplayNamesAndReturnsTheChosenKey)
{
    ProfilesFixture fx;
    fx.install("mixed-profiles.ini");
    TProfileList list;
    ASSERT_TRUE(list.ReadUserProfiles(fx.data));
    const QStringList names = ProfileItems(list);

    // Builds an answer that clicks the named button. The pointer is captured by value and refers
    // to a string literal, so it stays valid when the answer runs later.
    const auto click = [](const char *button) {
        return [button](TKarvelDialog &d) { d.findChild<QAbstractButton *>(QString::fromLatin1(button))->click(); };
    };
    const auto pickThird = [](TKarvelDialog &d) {
        d.findChild<QListWidget *>(QStringLiteral("lbProfiles"))->setCurrentRow(2);
        d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
    };
    const auto doubleClickFirst = [](TKarvelDialog &d) {
        auto *lb = d.findChild<QListWidget *>(QStringLiteral("lbProfiles"));
        // Emitting the signal by hand does not move the selection as a real double click would, so
        // the row is set first.
        lb->setCurrentRow(0);
        emit lb->itemDoubleClicked(lb->item(0));
    };
    // The profile asked for, the item selected at the start, how the dialog
    // is answered, and the result with the profile afterwards.
    struct Case
    {
        const char *what;
        QString profile;
        int selectedAtStart;
        std::function<void(TKarvelDialog &)> answer;
        bool result;
        QString after;
    };
    // The rows rely on the list order work, absolute, default-release, giving rows 0, 1 and 2. The
    // first item reads "Default user", yet choosing it must return the key "work".
    const Case cases[] = {
        {"OK keeps the asked profile", "absolute", 1, click("OKBtn"), true, "absolute"},
        {"another one chosen", "work", 0, pickThird, true, "default-release"},
        {"double click is OK", "absolute", 1, doubleClickFirst, true, "work"},
        {"cancel leaves the profile", "absolute", 1, click("CancelBtn"), false, "absolute"},
        {"an unknown profile selects the first", "nosuch", 0, click("OKBtn"), true, "work"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new seam for each case, so the count of dialogs shown starts from zero.
        TDialogSeam seam;
        int selected = -1;
        QStringList shown;
        seam.Act([&](TKarvelDialog &d) {
            auto *lb = d.findChild<QListWidget *>(QStringLiteral("lbProfiles"));
            // Must be read before the answer runs, because some answers change the row themselves.
            selected = lb->currentRow();
            for (int i = 0; i < lb->count(); ++i)
                shown.append(lb->item(i)->text());
            c.answer(d);
        });
        QString profile = c.profile;
        TSelectProfileDialog dialog;
        EXPECT_EQ(dialog.Execute(DefaultPos, list, profile), c.result);
        EXPECT_EQ(profile, c.after);
        EXPECT_EQ(selected, c.selectedAtStart);
        EXPECT_EQ(shown, names);
        // Stops here if no dialog was recorded, since first() must not be called on an empty list.
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Shown().first().Title, QStringLiteral("Multiple profiles found"));
        EXPECT_FALSE(seam.Shown().first().TimedOut);
    }
}

TEST(ProfileDialog, OpensCentredOverTheMainWindowForEveryNegativePoint)
{
    ProfilesFixture fx;
    fx.install("mixed-profiles.ini");
    TProfileList list;
    ASSERT_TRUE(list.ReadUserProfiles(fx.data));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The main window away from the screen's centre.
    QMainWindow main;
    // Half the work area, near its corner, so the two centres differ clearly. On a 1920 by 1040
    // area at the origin the window's centre is near (500, 280) and the screen's near (960, 520).
    main.setGeometry(work.left() + 20, work.top() + 20, work.width() / 2, work.height() / 2);
    main.show();
    SetMainForm(&main);
    const QPoint corner(work.left() + work.width() / 2, work.top() + work.height() / 3);
    // One negative coordinate is enough to ask for centring, and the other is then ignored.
    // CenterPos and KeepCoord get the same treatment here: the dialog is centred over the main
    // window, not the screen.
    const struct
    {
        const char *what;
        QPoint pos;
        bool centred;
    } cases[] = {
        {"default", DefaultPos, true},
        {"screen centre", CenterPos, true},
        {"negative x", QPoint(-5, 300), true},
        {"negative y", QPoint(300, -2), true},
        {"kept coordinate", QPoint(KeepCoord, 100), true},
        {"a point of its own", corner, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TDialogSeam seam;
        QRect shownAt;
        seam.Act([&](TKarvelDialog &d) {
            // Taken while the dialog is open, since the click on the next line ends it.
            shownAt = d.frameGeometry();
            d.findChild<QAbstractButton *>(QStringLiteral("CancelBtn"))->click();
        });
        QString profile = QStringLiteral("work");
        TSelectProfileDialog dialog;
        dialog.Execute(c.pos, list, profile);
        if (c.centred) {
            // Halving odd sizes rounds to whole pixels, so the centres may be off by one in each
            // direction; manhattanLength adds both offsets, hence 2.
            EXPECT_LE((shownAt.center() - main.frameGeometry().center()).manhattanLength(), 2)
                << shownAt.x() << "," << shownAt.y();
        } else {
            EXPECT_EQ(shownAt.topLeft(), corner);
        }
    }
    // The registered window is a local object, so the pointer must be cleared before it is
    // destroyed.
    SetMainForm(nullptr);
}
