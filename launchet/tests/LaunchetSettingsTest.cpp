// Launchet's settings file: golden files written byte for byte, a re-save
// over a file with foreign sections and keys, what reading makes of missing,
// odd and hand-edited values, stored passwords, and a failed write.

#include "launchet/LaunchetSettings.h"

#include "platform/MemIniFile.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace launchet;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// The same name and version for each save, so that files written by different tests can be
// compared byte for byte.
const TProgramInfo Info{QStringLiteral("Launchet"), QStringLiteral("6.0.0.1")};

// A golden file from the test data folder, which the build sets. The bytes are taken as they are,
// so line ends and encoding belong to the comparison.
QByteArray fixture(const char *name)
{
    return readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/") + QString::fromLatin1(name));
}

// Reads a settings text (UTF-8, LF line ends) as if from the file.
TLaunchetSettings readText(TestEnvironment &env, const QByteArray &text, bool readLastTask = true)
{
    const QString file = env.writeFile(QStringLiteral("conf/Launchet.ini"), text);
    // A new object for each call, so a value that the text does not set shows the default and
    // nothing left over from an earlier read.
    TLaunchetSettings settings;
    ReadSettings(file, settings, readLastTask);
    return settings;
}

// The lines of the written file.
QStringList writtenLines(const QString &file)
{
    // The file is read through the ini class, so the lines are decoded text and do not depend on
    // the encoding or the line ends on disk.
    platform::TMemIniFile ini(file);
    QStringList lines;
    ini.GetStrings(lines);
    return lines;
}

} // namespace

TEST(LaunchetSettings, NewFileIsWrittenByteForByte)
{
    TestEnvironment env;
    TLaunchetSettings s;
    s.Top = 120;
    s.Left = 80;
    s.Height = 410;
    s.Width = 620;
    s.LastTask = QStringLiteral("Daily");
    s.LastDir = QStringLiteral("/home/u/Karvel/");
    s.MailData.SMTP = QStringLiteral("mail.example.org");
    s.MailData.Port = 587;
    s.MailData.Username = QStringLiteral("robot");
    s.MailData.Sender = QStringLiteral("Backup robot");
    s.MailData.ReplyTo = QStringLiteral("robot@example.org");
    s.MailData.Recipients = QStringLiteral("a@example.org,b@example.org");
    s.MailData.Subject = QStringLiteral("Launchet error report");
    s.MailData.SecureMode = stRequired;
    s.MailData.Enabled = true;
    s.MailData.WriteLog = true;  // has no key

    auto daily = std::make_unique<TTaskProperties>(QStringLiteral("Daily"));
    daily->AltLogDir = QStringLiteral("/var/log/Backup Runs");
    daily->User = QStringLiteral("office\\backup");
    daily->NoSplash = true;
    daily->Status = 3;
    daily->AddTask(QStringLiteral("/srv/jobs/Docs.buj"), true);
    daily->AddTask(QStringLiteral("/srv/jobs/Mail Data.buj"), true);
    // An unticked task is written as well. The tick is part of the entry, and the entry does not
    // disappear with it.
    daily->AddTask(QStringLiteral("/srv/jobs/Old.buj"), false);
    s.Groups.Add(std::move(daily));

    // The umlaut and the dash lie outside ASCII, so the golden file also fixes the encoding in
    // which names are written.
    auto weekly = std::make_unique<TTaskProperties>(QStringLiteral("Wöchentlich – Fotos"));
    weekly->User = QStringLiteral("backup");
    weekly->PlaySound = weekly->ParProc = weekly->RunAs = true;
    weekly->StartDelay = 30;
    weekly->Delay = 10;
    weekly->Status = 0;
    s.Groups.Add(std::move(weekly));

    // A group without a name takes its section's name, in memory too.
    auto unnamed = std::make_unique<TTaskProperties>(QString());
    // This is the third group, position 2, so its section is "Task02" and that becomes its name.
    unnamed->AddTask(QStringLiteral("/media/usb/Photos.buj"), true);
    s.Groups.Add(std::move(unnamed));

    const QString file = env.path(QStringLiteral("Launchet.ini"));
    // Writing also changes s: the empty name is filled in during the save, which is why s is
    // checked again below.
    WriteSettingsFile(file, s, Info);
    EXPECT_EQ(readFile(file), fixture("new-settings.ini"));
    EXPECT_EQ(s.Groups[2]->Desc, u"Task02");

    // Read back, the file gives the same settings (the unknown task files
    // included), and saving them again gives the same bytes.
    TLaunchetSettings back;
    ReadSettings(file, back, true);
    EXPECT_EQ(back.Top, 120);
    EXPECT_EQ(back.Left, 80);
    EXPECT_EQ(back.LastTask, u"Daily");
    EXPECT_EQ(back.LastDir, u"/home/u/Karvel/");
    EXPECT_EQ(back.MailData.SecureMode, stRequired);
    EXPECT_TRUE(back.MailData.Enabled);
    // It was true when the settings were saved. It comes back false because the file has no place
    // for it.
    EXPECT_FALSE(back.MailData.WriteLog);
    ASSERT_EQ(back.Groups.Count(), 3);
    EXPECT_EQ(back.Groups.Names(), QStringList({u"Daily"_qs, u"Wöchentlich – Fotos"_qs, u"Task02"_qs}));
    // In memory an entry is the path, a bar and the tick, so "|0" marks the unticked file.
    EXPECT_EQ(back.Groups[0]->Tasks.Strings(2), u"/srv/jobs/Old.buj|0");
    EXPECT_EQ(back.Groups[1]->Index, 1);
    // The test sets the window size itself before the second save and relies on the read for the
    // position. Without these two lines the bytes need not be the same.
    back.Height = 410;
    back.Width = 620;
    WriteSettingsFile(file, back, Info);
    EXPECT_EQ(readFile(file), fixture("new-settings.ini"));
}

// The re-save keeps [Unicode]'s encoding, [Config]'s foreign key, and the
// sections Launchet does not know (the application dialog's, another
// program's, a "Task5" that Launchet never writes); it drops [Global],
// rewrites [Mail] and the group sections (at the end, without their foreign
// keys), and erases the section of the removed group with its password.
TEST(LaunchetSettings, ResaveOverForeignFileKeepsWhatItDoesNotOwn)
{
    TestEnvironment env;
    const QString file = env.path(QStringLiteral("Launchet.ini"));
    env.writeFile(QStringLiteral("Launchet.ini"), fixture("foreign.ini"));

    TLaunchetSettings s;
    ReadSettings(file, s, true);
    // Asserted, because the third group is read and then deleted by its index.
    ASSERT_EQ(s.Groups.Count(), 3);
    EXPECT_EQ(s.Groups[2]->Desc, u"Old group");
    EXPECT_FALSE(s.Groups[2]->PwdPrompt);
    // Deleting the group changes the memory only. Its section is still in the file until the save
    // below removes it.
    s.Groups.Delete(2);
    // The size is part of the golden file, so it is given fixed values here.
    s.Height = 300;
    s.Width = 400;

    WriteSettingsFile(file, s, Info);
    EXPECT_EQ(readFile(file), fixture("foreign-resaved.ini"));
}

TEST(LaunchetSettings, RemovedGroupsLoseTheirSectionsOnSave)
{
    TestEnvironment env;
    const QString file = env.path(QStringLiteral("Launchet.ini"));
    TLaunchetSettings s;
    // Each group gets a password of its own, so that a password left in the wrong section can be
    // told from the right one.
    for (const char *name : {"A", "B", "C", "D"}) {
        auto group = std::make_unique<TTaskProperties>(QString::fromLatin1(name));
        group->Pwd = QStringLiteral("pw-") + QString::fromLatin1(name);
        group->PwdPrompt = false;
        s.Groups.Add(std::move(group));
    }
    WriteSettingsFile(file, s, Info);

    // The higher index goes first. If index 1 were deleted first, D would move to 2 and Delete(3)
    // would point behind the end.
    s.Groups.Delete(3);
    s.Groups.Delete(1);
    WriteSettingsFile(file, s, Info);

    platform::TMemIniFile ini(file);
    QStringList sections;
    ini.ReadSections(sections);
    // A and C remain. C moves up from Task02 to Task01, and the sections Task02 and Task03 are
    // gone from the file.
    EXPECT_EQ(sections, QStringList({u"Unicode"_qs, u"Config"_qs, u"Mail"_qs, u"Task00"_qs, u"Task01"_qs}));
    // The default of -1 cannot be mistaken for a count, so a missing key would be noticed.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("TaskCount"), -1), 2);
    EXPECT_FALSE(writtenLines(file).join(u'\n').contains(u"pw-"));

    TLaunchetSettings back;
    ReadSettings(file, back, true);
    ASSERT_EQ(back.Groups.Count(), 2);
    EXPECT_EQ(back.Groups[1]->Desc, u"C");
    // The password moved together with its group. A section that kept the old contents of Task01
    // would give "pw-B" here.
    EXPECT_EQ(back.Groups[1]->Pwd, u"pw-C");
}

TEST(LaunchetSettings, PasswordsAreStoredScrambledAndReadBack)
{
    TestEnvironment env;
    const QString file = env.path(QStringLiteral("Launchet.ini"));
    const QString groupPwd = QStringLiteral("Kennwort für Montag ✓");
    const QString mailPwd = QStringLiteral("smtp-secret");

    TLaunchetSettings s;
    s.MailData.Password = mailPwd;
    auto group = std::make_unique<TTaskProperties>(QStringLiteral("G"));
    group->Pwd = groupPwd;
    s.Groups.Add(std::move(group));
    // A group without a password, to see that an empty one is told apart from a missing key.
    s.Groups.Add(std::make_unique<TTaskProperties>(QStringLiteral("Empty")));
    WriteSettingsFile(file, s, Info);

    const platform::TMemIniFile ini(file);
    const QString stored = ini.ReadString(QStringLiteral("Task00"), QStringLiteral("Password"), QString());
    // The group's password has 21 characters and the mail password 11, and both are stored as 105.
    // The stored length does not follow the length of these passwords.
    EXPECT_EQ(stored.size(), 105);
    EXPECT_FALSE(stored.contains(u"Kennwort"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Mail"), QStringLiteral("Password"), QString()).size(), 105);
    // The empty password's scrambled form is the empty text.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Task01"), QStringLiteral("Password")));
    // The default "x" would come back if the key were missing. The empty text therefore shows that
    // the key is there and has an empty value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Task01"), QStringLiteral("Password"), QStringLiteral("x")), u"");

    TLaunchetSettings back;
    ReadSettings(file, back, true);
    EXPECT_EQ(back.Groups[0]->Pwd, groupPwd);
    // An empty password must come back empty and must not be run through the unscrambling into
    // something else.
    EXPECT_EQ(back.Groups[1]->Pwd, u"");
    EXPECT_EQ(back.MailData.Password, mailPwd);

    // Each save scrambles anew; the password stays the same.
    WriteSettingsFile(file, back, Info);
    const platform::TMemIniFile again(file);
    // stored was read before the second save. The same password now has a different text, so
    // stored texts cannot be compared to find out whether a password has changed.
    EXPECT_NE(again.ReadString(QStringLiteral("Task00"), QStringLiteral("Password"), QString()), stored);
    TLaunchetSettings third;
    ReadSettings(file, third, true);
    EXPECT_EQ(third.Groups[0]->Pwd, groupPwd);

    // A damaged stored text reads as no password.
    TLaunchetSettings damaged = readText(env, "[Config]\nTaskCount=1\n[Task00]\nPassword=abc\n");
    // The damaged text is "abc", far shorter than the stored form. Reading does not fail because
    // of it, and the group itself is kept.
    EXPECT_EQ(damaged.Groups[0]->Pwd, u"");
}

TEST(LaunchetSettings, MissingFileGivesDefaultsAndNoGroups)
{
    TestEnvironment env;
    TLaunchetSettings s;
    // The window position falls back to the values the object already has, so 33 and 44 must
    // survive the read. LastTask is different: it is overwritten with the empty text.
    s.Top = 33;
    s.Left = 44;
    s.LastTask = QStringLiteral("kept");
    ReadSettings(env.path(QStringLiteral("none/Launchet.ini")), s, true);
    EXPECT_EQ(s.Top, 33);
    EXPECT_EQ(s.Left, 44);
    EXPECT_EQ(s.LastTask, u"");
    EXPECT_TRUE(s.Groups.IsEmpty());
    // The mail fields are filled with working defaults even without a file, but the mail stays off
    // until a server and recipients are given.
    EXPECT_EQ(s.MailData.Sender, u"Launchet");
    EXPECT_EQ(s.MailData.Subject, u"Launchet error report");
    EXPECT_EQ(s.MailData.Port, 25);
    EXPECT_EQ(s.MailData.SecureMode, stNone);
    EXPECT_FALSE(s.MailData.Enabled);
}

TEST(LaunchetSettings, GroupKeysMissingFromTheFileGetTheirDefaults)
{
    TestEnvironment env;
    // TaskCount promises three groups, and the section in the middle is left out on purpose. The
    // gap must not shift Task02 to position 1.
    TLaunchetSettings s = readText(env, "[Config]\nTaskCount=3\n"
                                        "[Task00]\nDescription=First\n"
                                        "[Task02]\nUsername=u\n");
    ASSERT_EQ(s.Groups.Count(), 3);
    // A section without a name gives the section's name; so does a
    // missing section.
    EXPECT_EQ(s.Groups.Names(), QStringList({u"First"_qs, u"Task01"_qs, u"Task02"_qs}));
    const TTaskProperties &g = *s.Groups[2];
    // The one key that is given in this section, which shows that the group was really read from
    // Task02.
    EXPECT_EQ(g.User, u"u");
    EXPECT_TRUE(g.PwdPrompt);
    EXPECT_FALSE(g.NoSplash);
    // Unlike a new group, a group read without "PlaySound" plays it.
    EXPECT_TRUE(g.PlaySound);
    EXPECT_FALSE(g.ParProc);
    EXPECT_FALSE(g.RunAs);
    EXPECT_EQ(g.StartDelay, 0);
    EXPECT_EQ(g.Delay, 5);
    // These are the values for a missing key, which need not be those of a newly created group.
    EXPECT_EQ(g.Status, 1);
    // The index follows the position and counts the group made for the missing section.
    EXPECT_EQ(g.Index, 2);
    EXPECT_TRUE(g.Tasks.IsEmpty());
}

TEST(LaunchetSettings, StoredNumbersOutsideTheirRange)
{
    const struct
    {
        // Each case carries two independent values, one for the mail section and one for the
        // group.
        const char *useTls;
        TSecTransfer mode;
        const char *status;
        int expectedStatus;
    } cases[] = {
        // A transport security outside 0..3 gives none; a status mode outside
        // 0..4 stays as it is (the runner knows what it means), only what is
        // no number gives the default.
        {"0", stNone, "0", 0},       {"1", stExplicit, "2", 2},   {"3", stImplicit, "4", 4},
        {"4", stNone, "5", 5},       {"-1", stNone, "-1", -1},    {"x", stNone, "x", 1},
        {"$2", stRequired, "$3", 3}, {"99999999999", stNone, "2147483648", 1}, {"0", stNone, "7", 7},
    };
    // A number written with "$" is hexadecimal, so "$3" gives 3. "2147483648" is one above the
    // largest 32-bit integer and counts as no number, which gives the default of 1. "7" is a
    // number outside the known modes and is kept.
    for (const auto &c : cases) {
        TestEnvironment env;
        const QByteArray text = QByteArray("[Mail]\nUseTLS=") + c.useTls + "\n[Config]\nTaskCount=1\n"
                                + "[Task00]\nStatusWindow=" + c.status + "\n";
        TLaunchetSettings s = readText(env, text);
        EXPECT_EQ(s.MailData.SecureMode, c.mode) << c.useTls;
        ASSERT_EQ(s.Groups.Count(), 1);
        EXPECT_EQ(s.Groups[0]->Status, c.expectedStatus) << c.status;
    }
}

TEST(LaunchetSettings, MailIsEnabledOnlyWithServerAndRecipients)
{
    const struct
    {
        // The lines of the mail section. The first case has a server, recipients and the flag, and
        // each of the others lacks one of them, so none of the three can be dropped from the rule
        // unnoticed.
        const char *mail;
        bool enabled;
    } cases[] = {
        {"SMTP=smtp.example.org\nRecipients=a@example.org\nEnabled=1\n", true},
        {"SMTP=smtp.example.org\nEnabled=1\n", false},
        {"SMTP=smtp.example.org\nRecipients=\nEnabled=1\n", false},
        {"Recipients=a@example.org\nEnabled=1\n", false},
        {"SMTP=smtp.example.org\nRecipients=a@example.org\nEnabled=0\n", false},
        {"SMTP=smtp.example.org\nRecipients=a@example.org\n", false},
    };
    for (const auto &c : cases) {
        TestEnvironment env;
        TLaunchetSettings s = readText(env, QByteArray("[Mail]\n") + c.mail);
        EXPECT_EQ(s.MailData.Enabled, c.enabled) << c.mail;
    }
}

TEST(LaunchetSettings, MailKeysAreRead)
{
    TestEnvironment env;
    // Each key gets a value that differs from its default, so a key that is not read shows up.
    // Port 465 and mode 3, for example, stand against 25 and none.
    TLaunchetSettings s = readText(env, "[Mail]\nSMTP=smtp.example.org\nPort=465\nUsername=me\n"
                                        "Sender=Backup\nReplyTo=r@example.org\n"
                                        "Recipients=a@example.org,b@example.org\nSubject=Oops\nUseTLS=3\n"
                                        "Enabled=1\nWriteLog=1\n");
    const TMailData &m = s.MailData;
    EXPECT_EQ(m.SMTP, u"smtp.example.org");
    EXPECT_EQ(m.Port, 465);
    EXPECT_EQ(m.Username, u"me");
    EXPECT_EQ(m.Sender, u"Backup");
    EXPECT_EQ(m.ReplyTo, u"r@example.org");
    EXPECT_EQ(m.Recipients, u"a@example.org,b@example.org");
    EXPECT_EQ(m.Subject, u"Oops");
    EXPECT_EQ(m.SecureMode, stImplicit);
    EXPECT_TRUE(m.Enabled);
    // The communication log is never kept in the file.
    EXPECT_FALSE(m.WriteLog);
}

TEST(LaunchetSettings, TaskFilesAreReadWithTheirTicksAndKeptWhenMissing)
{
    TestEnvironment env;
    // These two files exist, and the two on the offline drive do not. Reading must treat them
    // alike, and MissingTaskFiles must tell them apart.
    const QString here = env.writeFile(QStringLiteral("jobs/Docs.buj"), "[Global]\n");
    const QString old = env.writeFile(QStringLiteral("jobs/Old.buj"), "[Global]\n");
    const QString offline = QStringLiteral("/media/offline-drive/Weekly.buj");
    const QString offlineUnticked = QStringLiteral("/media/offline-drive/Old.buj");
    // Count=6 covers the positions 0 to 5. Position 1 is empty, and "TaskFile5" lacks its second
    // digit and is not the key for position 5. TaskFile06 would be position 6 and lies beyond the
    // count.
    const QByteArray text = "[Config]\nTaskCount=1\n[Task00]\nDescription=G\nCount=6\n"
                            "TaskFile00=" + here.toUtf8() + "\n"
                            "TaskFile01=\n"
                            "TaskFile02=" + offline.toUtf8() + "\n"
                            "TaskFile03=#" + old.toUtf8() + "\n"
                            "TaskFile04=#" + offlineUnticked.toUtf8() + "\n"
                            "TaskFile5=/not/read/five.buj\n"
                            "TaskFile06=/beyond/count.buj\n";
    TLaunchetSettings s = readText(env, text);
    ASSERT_EQ(s.Groups.Count(), 1);
    const TTaskProperties &g = *s.Groups[0];
    // The empty value and the key outside the naming are skipped, the key
    // beyond "Count" is not read.
    ASSERT_EQ(g.Tasks.Count(), 4);
    EXPECT_EQ(g.Tasks.Strings(0), here + QStringLiteral("|1"));
    // The entry moves up from position 2 to 1, because skipped keys leave no gap in the list.
    EXPECT_EQ(g.Tasks.Strings(1), offline + QStringLiteral("|1"));
    EXPECT_EQ(g.Tasks.Strings(2), old + QStringLiteral("|0"));
    EXPECT_EQ(g.Tasks.Strings(3), offlineUnticked + QStringLiteral("|0"));
    // True limits the answer to ticked files, the ones a run would need. False gives the unticked
    // ones too.
    EXPECT_EQ(g.MissingTaskFiles(true), QStringList{offline});
    EXPECT_EQ(g.MissingTaskFiles(false), QStringList({offline, offlineUnticked}));

    // The next save keeps the task files that were offline.
    const QString file = env.path(QStringLiteral("conf/Launchet.ini"));
    WriteSettingsFile(file, s, Info);
    const platform::TMemIniFile ini(file);
    // The save numbers the entries anew: the file read from TaskFile02 is written as TaskFile01,
    // and the one from TaskFile04 as TaskFile03. The "#" in front stands for a missing tick.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Task00"), QStringLiteral("TaskFile01"), QString()), offline);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Task00"), QStringLiteral("TaskFile03"), QString()),
              QStringLiteral("#") + offlineUnticked);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Task00"), QStringLiteral("Count"), 0), 4);
}

TEST(LaunchetSettings, HugeCountsEditedByHandReadOnlyWhatIsThere)
{
    TestEnvironment env;
    TLaunchetSettings s = readText(env, "[Config]\nTaskCount=2147483647\n"
                                        "[Task00]\nDescription=A\nCount=2147483647\nTaskFile00=/a.buj\n"
                                        "[Task01]\nDescription=B\n");
    // The count is an upper limit and not a promise. Two sections exist, so there are two groups,
    // and the loop does not run up to 2147483647.
    ASSERT_EQ(s.Groups.Count(), 2);
    EXPECT_EQ(s.Groups[0]->Tasks.Count(), 1);

    // Counts below the sections present still decide.
    TLaunchetSettings one = readText(env, "[Config]\nTaskCount=1\n[Task00]\nDescription=A\n"
                                          "Count=0\nTaskFile00=/a.buj\n[Task01]\nDescription=B\n");
    ASSERT_EQ(one.Groups.Count(), 1);
    // Count=0 hides the task file although its key is there, just as TaskCount=1 hides the second
    // section.
    EXPECT_TRUE(one.Groups[0]->Tasks.IsEmpty());

    TLaunchetSettings none = readText(env, "[Config]\nTaskCount=-3\n[Task00]\nDescription=A\n");
    // A negative count reads as no groups, although a section is present.
    EXPECT_TRUE(none.Groups.IsEmpty());

    // One group section ten million places out: no more groups than the
    // file is read with, gaps with their section names.
    TLaunchetSettings far = readText(env, "[Config]\nTaskCount=2147483647\n[Task10000000]\nDescription=Far\n");
    // The gaps before the far section would have to be filled with groups, so MaxGroups stops the
    // reading well before position 10000000.
    ASSERT_EQ(far.Groups.Count(), MaxGroups);
    // The last group has index 998 and is named after its section. "Far" lies beyond the limit and
    // is not read.
    EXPECT_EQ(far.Groups[MaxGroups - 1]->Desc, "Task998");

    // A huge Count with one key a hundred million places out, and keys
    // with gaps: only the keys there are, in position order.
    TLaunchetSettings keys = readText(env, "[Config]\nTaskCount=1\n[Task00]\nDescription=A\nCount=2147483647\n"
                                           "TaskFile99999999=/z.buj\nTaskFile03=#/c.buj\nTaskFile00=/a.buj\n"
                                           "TaskFile3=/no.buj\n");
    ASSERT_EQ(keys.Groups.Count(), 1);
    const TTaskProperties &g = *keys.Groups[0];
    // The keys are taken from those present and ordered by their number, 0, 3 and 99999999, and
    // not by their place in the text. "TaskFile3" has one digit too few and is left out.
    ASSERT_EQ(g.Tasks.Count(), 3);
    EXPECT_EQ(g.Tasks.Names(0), "/a.buj");
    EXPECT_EQ(g.Tasks.Names(1), "/c.buj");
    // The "#" is removed from the name and kept as the missing tick.
    EXPECT_FALSE(g.IsChecked(1));
    EXPECT_EQ(g.Tasks.Names(2), "/z.buj");
}

TEST(LaunchetSettings, LastTaskIsReadOnlyWhenTheCommandLineNamedNoGroup)
{
    const struct
    {
        // False stands for a command line that named a group. Its name is already in the settings
        // and must survive the read.
        bool readLastTask;
        const char *config;
        const char *lastTask;
        const char *lastDir;
    } cases[] = {
        {true, "LastTask=Weekly\nLastDir=/srv/jobs/\n", "Weekly", "/srv/jobs/"},
        {false, "LastTask=Weekly\nLastDir=/srv/jobs/\n", "FromCommandLine", "/srv/jobs/"},
        // Without "LastDir" the folder part of the group name serves.
        {true, "LastTask=Weekly\n", "Weekly", ""},
        {true, "LastTask=Team/Weekly\n", "Team/Weekly", "Team/"},
        {false, "", "FromCommandLine", ""},
    };
    for (const auto &c : cases) {
        TestEnvironment env;
        const QString file = env.writeFile(QStringLiteral("Launchet.ini"), QByteArray("[Config]\n") + c.config);
        TLaunchetSettings s;
        // Set before the read in all cases. With readLastTask it is replaced by the file's value,
        // otherwise it has to stay.
        s.LastTask = QStringLiteral("FromCommandLine");
        ReadSettings(file, s, c.readLastTask);
        EXPECT_EQ(s.LastTask, QString::fromUtf8(c.lastTask)) << c.config;
        // LastDir is read in both modes. Where the key is missing, the group's name is cut behind
        // its last slash: "Team/Weekly" gives "Team/", and a name without a slash gives the empty
        // text.
        EXPECT_EQ(s.LastDir, QString::fromUtf8(c.lastDir)) << c.config;
    }
}

TEST(LaunchetSettings, FailedSaveShowsTheWriteErrorAndKeepsTheSettings)
{
    TestEnvironment env;
    // A file where the folder should be: no one can create the settings file.
    const QString blocker = env.writeFile(QStringLiteral("blocker"), "x");
    const QString file = blocker + QStringLiteral("/Launchet.ini");

    TLaunchetSettings s;
    // The group has no name, so the save also has to fill one in. The group must still be there
    // after the failure.
    s.Groups.Add(std::make_unique<TTaskProperties>(QString()));

    TDialogSeam seam;
    // The answer has to be prepared before the save, because the error box opens inside
    // SaveSettings and waits for it.
    seam.Answer(mrCancel);
    // Cancel at the box makes the save return false, so the caller knows that the settings exist
    // in memory alone.
    EXPECT_FALSE(SaveSettings(file, s, Info));
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().at(0).Text, QStringLiteral("Error writing to \"") + file + QStringLiteral("\""));
    EXPECT_EQ(s.Groups.Count(), 1);
    // The failed attempt must not replace or empty the file that is in the way.
    EXPECT_EQ(readFile(blocker), QByteArray("x"));

    EXPECT_TRUE(SaveSettings(env.path(QStringLiteral("Launchet.ini")), s, Info));
    // The count is still the one from the failed save: a save that succeeds shows no box.
    EXPECT_EQ(seam.Shown().size(), 1);
}

TEST(LaunchetSettings, SectionNamesHaveAtLeastTwoDigits)
{
    EXPECT_EQ(GroupSectionName(0), u"Task00");
    EXPECT_EQ(GroupSectionName(7), u"Task07");
    EXPECT_EQ(GroupSectionName(99), u"Task99");
    // Two digits are a minimum and not a limit. Position 100 uses three, so its name does not
    // collide with that of a lower position.
    EXPECT_EQ(GroupSectionName(100), u"Task100");
}
