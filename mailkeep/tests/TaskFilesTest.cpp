/*
 * Checks how backup and restore tasks are written to and read from ini files, comparing whole
 * files with fixtures byte for byte where the layout matters. Most save tests start from
 * newTask(), write into a folder of a TestEnvironment, and then look at the raw bytes, at single
 * keys or at settings loaded back. The later tests cover the profile map and the detection of a
 * backup's storage form. Version text and language are program-wide values, so VersionText and
 * Language swap them for one scope and put them back.
 */
#include "mailkeep/MkTaskFiles.h"

#include "filetools/Crypt.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace mailkeep;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

QByteArray fixture(const char *name)
{
    return readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/") + QString::fromLatin1(name));
}

// Has no trailing slash; newTask() adds one, while the resave test passes the path as it stands.
const QString ProfileDir = QStringLiteral("/home/anna/.thunderbird/Profiles/ab12.default-release");

// The program's version text as the task files carry it.
class VersionText
{
public:
    // Must be alive during each save whose bytes are compared, because the goldens hold this fixed
    // text and not that of the running build.
    VersionText() : FSaved(ProgVersionInfo.Comments) { ProgVersionInfo.Comments = QStringLiteral("Version 4.8.0"); }
    ~VersionText() { ProgVersionInfo.Comments = FSaved; }

private:
    QString FSaved;
};

// The window's state for a new profile with the settings of the fixtures.
TBackupTaskSettings newTask()
{
    TBackupTaskSettings s;
    s.DriveId = QStringLiteral("Drv?");
    s.DestDir = QStringLiteral("/media/backup/Mail/%date%");
    s.MailDir = ProfileDir + u'/';
    s.MailMode = mmAlways;
    s.MailData.SMTP = QStringLiteral("smtp.example.org");
    s.MailData.Recipients = QStringLiteral("anna@example.org");
    s.MailData.Subject = QStringLiteral("Mail backup %status%");
    s.CryptMode = 2;  // from an earlier load; not written while "Encrypt files" is off
    // An index, not the value in the file: index 1 is saved as LogFile=2, and LogFile=2 loads as
    // index 1.
    s.LogIndex = 1;
    s.SyncMode = 1;
    s.UseRecycler = true;
    s.IncludeCalendar = false;
    s.ExcludedFiles = QStringLiteral("parent.lock,global-messages-db.sqlite");
    s.ExcludedTypes = QStringLiteral("SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK");
    s.ExcludedDirs = QStringLiteral("temp");
    // Starts as true so that a test can see a successful save or load clear it and a failed one
    // leave it alone.
    s.Changed = true;
    return s;
}

QString globalValue(const QString &fn, const char *key)
{
    return TUnicodeIniFile::CreateForRead(fn).ReadString(QStringLiteral("Global"), QString::fromLatin1(key),
                                                         QStringLiteral("<none>"));
}

// The user-interface language for one test.
class Language
{
public:
    // Objects of this class may be nested: each saves the code it finds, and destruction in
    // reverse order brings back the outermost value last.
    explicit Language(const char *code) : FSaved(LangCode) { LangCode = QString::fromLatin1(code); }
    ~Language() { LangCode = FSaved; }

private:
    QString FSaved;
};

} // namespace

TEST(TaskFiles, TaskFileNames)
{
    struct Case
    {
        QString jobDir;
        QString profile;
        QString buj;
    };
    // The first two rows show that a job folder gives the same single separator with or without
    // its trailing slash. In the fourth, slash, colon and asterisk each become an underscore, so
    // "a/b:c*d" gives "a_b_c_d"; the fifth keeps a letter outside ASCII.
    const Case cases[] = {
        {"/home/anna/Karvel/", "default-release", "/home/anna/Karvel/mk-default-release.buj"},
        {"/home/anna/Karvel", "work", "/home/anna/Karvel/mk-work.buj"},
        // The extension replaces what follows the last dot.
        {"/jobs", "my.mail", "/jobs/mk-my.buj"},
        {"/jobs", "a/b:c*d", "/jobs/mk-a_b_c_d.buj"},
        {"/jobs", "B\u00fcro", "/jobs/mk-B\u00fcro.buj"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile.toStdString());
        EXPECT_EQ(GetTaskFileName(c.jobDir, c.profile), c.buj);
    }
    // The restore task's name comes from the finished backup name by changing the extension:
    // mk-my.buj becomes mk-my.rsj. The ".mail" of the profile is already gone by then.
    EXPECT_EQ(ChangeExt(GetTaskFileName(QStringLiteral("/jobs"), QStringLiteral("my.mail")), QStringLiteral("rsj")),
              QStringLiteral("/jobs/mk-my.rsj"));
}

TEST(TaskFiles, NewBackupTaskIsWrittenByteExact)
{
    TestEnvironment env;
    VersionText version;
    const QString fn = env.path(QStringLiteral("mk-default-release.buj"));
    TBackupTaskSettings s = newTask();
    QString error;
    ASSERT_TRUE(SaveBackupTask(fn, false, s, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(s.Changed);
    // The default note is kept in the window's state.
    EXPECT_EQ(s.TaskNote, QStringLiteral("#Thunderbird mail backup#"));
    const QByteArray golden = fixture("new-task.buj");
    // An empty golden would make the comparison below meaningless, so the test stops here first.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(readFile(fn), golden);
    // Guards the length of the comma-separated list. split() keeps empty parts, so a doubled or
    // trailing comma also changes the count.
    EXPECT_EQ(QString::fromLatin1(NoCompTypes).split(u',').size(), 36);
}

TEST(TaskFiles, ResaveKeepsForeignKeysAndSections)
{
    TestEnvironment env;
    VersionText version;
    const QString fn = env.writeFile(QStringLiteral("mk-default-release.buj"), fixture("edited-task.buj"));
    TBackupTaskSettings s = newTask();
    // Takes over the values the task itself holds. Without this load the save would write those of
    // newTask() over them.
    ASSERT_TRUE(LoadTaskSettings(fn, s));
    // The window's program settings, which every save writes.
    s.DestDir = QStringLiteral("/media/backup/%date%");
    // These fields are not filled by the load and would still hold the values of newTask(), so the
    // test sets what the golden expects.
    s.MailDir = ProfileDir;
    s.ExcludedFiles = QStringLiteral("parent.lock");
    s.ExcludedTypes = QStringLiteral("LOCK");
    s.ExcludedDirs.clear();
    s.IncludeCalendar = true;
    QString error;
    ASSERT_TRUE(SaveBackupTask(fn, false, s, error));
    // Comparing the whole file also catches a line that was lost, moved or reformatted, which
    // checks of single keys would miss.
    EXPECT_EQ(readFile(fn), fixture("edited-task-saved.buj"));
}

TEST(TaskFiles, LoadReadsTheWindowSettings)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("t.buj"), fixture("edited-task.buj"));
    TBackupTaskSettings s = newTask();
    s.Changed = true;
    ASSERT_TRUE(LoadTaskSettings(fn, s));
    // The values expected from here on mostly differ from those of newTask(), so they show that
    // the load replaced them.
    EXPECT_EQ(s.TaskNote, QStringLiteral("\"Thunderbird mail backup\""));
    EXPECT_EQ(s.DriveId, QStringLiteral("Lw?"));
    EXPECT_EQ(s.BackupCount, 17);
    EXPECT_TRUE(s.NoCompression);
    EXPECT_EQ(s.MailData.SMTP, QStringLiteral("old.example.org"));
    // The log mode inside the mail data and the task's own mail mode are separate values. They are
    // expected to differ here, so a load that mixed them up would fail.
    EXPECT_EQ(s.MailData.LogMode, mmAlways);
    EXPECT_EQ(s.MailMode, mmNone);
    EXPECT_EQ(s.CryptMode, 3);
    EXPECT_TRUE(s.EncryptFiles);
    EXPECT_TRUE(s.FixPassword);
    EXPECT_TRUE(s.CryptPwd.isEmpty());
    EXPECT_EQ(s.LogIndex, 0);
    EXPECT_EQ(s.SyncMode, 0);
    EXPECT_FALSE(s.UseRecycler);
    EXPECT_FALSE(s.Changed);
    // Program settings are not read from the task.
    EXPECT_EQ(s.DestDir, QStringLiteral("/media/backup/Mail/%date%"));
    EXPECT_FALSE(s.IncludeCalendar);

    // A missing task is no error and changes nothing.
    TBackupTaskSettings untouched = newTask();
    // The false result is the only sign of a missing file; the settings passed in keep even their
    // Changed flag.
    EXPECT_FALSE(LoadTaskSettings(env.path(QStringLiteral("none.buj")), untouched));
    EXPECT_EQ(untouched.DriveId, QStringLiteral("Drv?"));
    EXPECT_TRUE(untouched.Changed);
}

TEST(TaskFiles, LoadRulesForSingleKeys)
{
    // A complete mail section. Rows that leave out the server or the recipients expect mmNone
    // although SendMail is 1, so both keys are needed before the send mode counts.
    const QByteArray mail = "[Mail]\nSMTP=smtp.x\nRecipients=a@x\n";
    struct Case
    {
        const char *name;
        QByteArray text;
        TMailMode mailMode;
        bool encrypt;
        bool fixPassword;
        int logIndex;
        bool recycler;
        QString driveId;
        int backupCount;
        bool noCompression;
    };
    // The first row is the baseline, and the others state only the keys under test. SendMail 1 and
    // 2 map to mmAlways and mmError, while 3 and -1 fall back to mmNone. LogFile 2 gives index 1,
    // while 0 and 7 give index 0. Compress is stored the other way round from its field:
    // Compress=0 sets NoCompression.
    const Case cases[] = {
        {"empty task gives the defaults", "[Global]\n", mmNone, false, false, 0, false, "Lw?", 1, false},
        {"mail always", "[Global]\nSendMail=1\n" + mail, mmAlways, false, false, 0, false, "Lw?", 1, false},
        {"mail on errors", "[Global]\nSendMail=2\n" + mail, mmError, false, false, 0, false, "Lw?", 1, false},
        {"mail without recipients", "[Global]\nSendMail=1\n[Mail]\nSMTP=smtp.x\n", mmNone, false, false, 0, false,
         "Lw?", 1, false},
        {"mail without server", "[Global]\nSendMail=1\n[Mail]\nRecipients=a@x\n", mmNone, false, false, 0, false,
         "Lw?", 1, false},
        {"send mode out of range", "[Global]\nSendMail=3\n" + mail, mmNone, false, false, 0, false, "Lw?", 1, false},
        {"send mode negative", "[Global]\nSendMail=-1\n" + mail, mmNone, false, false, 0, false, "Lw?", 1, false},
        {"fixed password without encryption", "[Global]\nEncrypt=0\nFixPassword=1\n", mmNone, false, false, 0, false,
         "Lw?", 1, false},
        {"fixed password with encryption", "[Global]\nEncrypt=1\nFixPassword=1\n", mmNone, true, true, 0, false,
         "Lw?", 1, false},
        {"long log", "[Global]\nLogFile=2\n", mmNone, false, false, 1, false, "Lw?", 1, false},
        {"log mode outside the items", "[Global]\nLogFile=7\n", mmNone, false, false, 0, false, "Lw?", 1, false},
        {"log mode zero", "[Global]\nLogFile=0\n", mmNone, false, false, 0, false, "Lw?", 1, false},
        {"recycler only when synchronizing", "[Global]\nSyncMode=0\nUseRecycler=1\n", mmNone, false, false, 0, false,
         "Lw?", 1, false},
        {"recycler when synchronizing", "[Global]\nSyncMode=1\nUseRecycler=1\n", mmNone, false, false, 0, true, "Lw?",
         1, false},
        {"stored values", "[Global]\nDriveId=Disk?\nBackupCount=5\nCompress=0\n", mmNone, false, false, 0, false,
         "Disk?", 5, true},
    };
    TestEnvironment env;
    Language german("de");  // a task without drive id gets the German pattern
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fn = env.writeFile(QStringLiteral("t.buj"), c.text);
        // A new object for each row, so that no value from the row before can satisfy a check.
        TBackupTaskSettings s;
        ASSERT_TRUE(LoadTaskSettings(fn, s));
        EXPECT_EQ(s.MailMode, c.mailMode);
        EXPECT_EQ(s.EncryptFiles, c.encrypt);
        EXPECT_EQ(s.FixPassword, c.fixPassword);
        EXPECT_EQ(s.LogIndex, c.logIndex);
        EXPECT_EQ(s.UseRecycler, c.recycler);
        EXPECT_EQ(s.DriveId, c.driveId);
        EXPECT_EQ(s.BackupCount, c.backupCount);
        EXPECT_EQ(s.NoCompression, c.noCompression);
    }
    // The German object still exists at this point. This one is destroyed first and restores "de",
    // then the other restores the code from before the test.
    Language english("en");
    TBackupTaskSettings s;
    // The same empty task as in the first row now gets "Drv?" in place of "Lw?", so the default
    // depends on the language at the time of loading.
    ASSERT_TRUE(LoadTaskSettings(env.writeFile(QStringLiteral("t.buj"), "[Global]\n"), s));
    EXPECT_EQ(s.DriveId, QStringLiteral("Drv?"));
}

// The default note changes form once. The first save writes it between # signs, loading turns
// these into quotation marks, and the next save writes the quoted text unchanged. A task that was
// loaded and saved again therefore differs from a new one in its Note line.
TEST(TaskFiles, DefaultNoteComesBackWithQuotes)
{
    TestEnvironment env;
    const QString fn = env.path(QStringLiteral("t.buj"));
    TBackupTaskSettings s = newTask();
    QString error;
    ASSERT_TRUE(SaveBackupTask(fn, false, s, error));
    EXPECT_EQ(globalValue(fn, "Note"), QStringLiteral("#Thunderbird mail backup#"));
    TBackupTaskSettings loaded;
    ASSERT_TRUE(LoadTaskSettings(fn, loaded));
    EXPECT_EQ(loaded.TaskNote, QStringLiteral("\"Thunderbird mail backup\""));
    ASSERT_TRUE(SaveBackupTask(fn, false, loaded, error));
    EXPECT_EQ(globalValue(fn, "Note"), QStringLiteral("\"Thunderbird mail backup\""));
}

TEST(TaskFiles, PasswordAndEncryptionSettings)
{
    TestEnvironment env;
    const QString fn = env.path(QStringLiteral("t.buj"));
    // Built here so that the test can decrypt the Password value itself, without relying on
    // LoadTaskSettings to undo what the save did.
    const QByteArray key = BuildStoredKey(QString::fromLatin1(StoredKeyText));
    TBackupTaskSettings s = newTask();
    // The password is held as UTF-8 bytes. The letter outside ASCII takes two of them, so a detour
    // through a narrower encoding would show up.
    s.CryptPwd = QStringLiteral("fixed p\u00e4ss").toUtf8();
    s.FixPassword = true;
    s.EncryptFiles = false;
    s.CryptMode = 2;
    QString error;
    // "Encrypt files" off: Encrypt=0, but FixPassword and Password are written.
    ASSERT_TRUE(SaveBackupTask(fn, false, s, error));
    EXPECT_EQ(globalValue(fn, "Encrypt"), QStringLiteral("0"));
    EXPECT_EQ(globalValue(fn, "FixPassword"), QStringLiteral("1"));
    const QString stored = globalValue(fn, "Password");
    EXPECT_FALSE(stored.contains(QStringLiteral("fixed")));
    EXPECT_EQ(DecryptString(key, stored, false), s.CryptPwd);

    // With encryption on, the Encrypt key carries the mode itself: CryptMode 2 is written as
    // Encrypt=2, where the save above wrote 0.
    s.EncryptFiles = true;
    ASSERT_TRUE(SaveBackupTask(fn, false, s, error));
    EXPECT_EQ(globalValue(fn, "Encrypt"), QStringLiteral("2"));
    TBackupTaskSettings loaded;
    ASSERT_TRUE(LoadTaskSettings(fn, loaded));
    EXPECT_EQ(loaded.CryptPwd, s.CryptPwd);
    EXPECT_TRUE(loaded.FixPassword);
    EXPECT_EQ(loaded.CryptMode, 2);
}

TEST(TaskFiles, CommandLineValuesOnlyInAnUnattendedRun)
{
    struct Case
    {
        const char *name;
        bool unattended;
        QString buDir;
        int logMode;
        QString destination;
        QString logFile;
    };
    // An interactive save ignores both command line values and writes LogIndex 1 as "2". In an
    // unattended run an empty folder and a log mode of -1 mean "not given", whereas 0 is a real
    // value and is written as "0".
    const Case cases[] = {
        {"interactive", false, "/cmd/dest", 3, "/media/backup/Mail/%date%", "2"},
        {"unattended", true, "/cmd/dest", 3, "/cmd/dest", "3"},
        {"unattended without values", true, "", -1, "/media/backup/Mail/%date%", "2"},
        {"unattended log mode zero", true, "", 0, "/media/backup/Mail/%date%", "0"},
    };
    TestEnvironment env;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fn = env.path(QStringLiteral("t.buj"));
        TBackupTaskSettings s = newTask();
        s.BuDir = c.buDir;
        s.LogMode = c.logMode;
        s.LogDir = QStringLiteral("/var/log/karvel/");
        QString error;
        ASSERT_TRUE(SaveBackupTask(fn, c.unattended, s, error));
        EXPECT_EQ(globalValue(fn, "Destination"), c.destination);
        EXPECT_EQ(globalValue(fn, "LogFile"), c.logFile);
        // The log folder is used in every row, attended or not, and the %taskname% placeholder
        // goes into the file unexpanded.
        EXPECT_EQ(globalValue(fn, "LogName"), QStringLiteral("/var/log/karvel/%taskname%.log"));
    }
}

TEST(TaskFiles, FolderMasks)
{
    struct Case
    {
        QString excluded;
        QStringList masks;
    };
    // These six masks are expected ahead of the user's own in every row, so the user's first mask
    // is always Mask006.
    const QStringList fixed{"*cache*", "log*", "crash*", "calendar-data", "backup", "datareporting"};
    const Case cases[] = {
        {"", fixed},
        {"temp", fixed + QStringList{"temp"}},
        {"a,b", fixed + QStringList{"a", "b"}},
        // Every item is a mask, an empty one included; a trailing comma adds none.
        {"a,,b", fixed + QStringList{"a", "", "b"}},
        {"a,", fixed + QStringList{"a"}},
    };
    TestEnvironment env;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.excluded.toStdString());
        const QString fn = env.path(QStringLiteral("t.buj"));
        // A save over an existing file keeps foreign keys, so each row starts without a file and
        // its key count cannot depend on an earlier row.
        QFile::remove(fn);
        TBackupTaskSettings s = newTask();
        s.ExcludedDirs = c.excluded;
        QString error;
        ASSERT_TRUE(SaveBackupTask(fn, false, s, error));
        const auto ini = TUnicodeIniFile::CreateForRead(fn);
        QStringList keys;
        ini.ReadSection(QStringLiteral("DirFilter"), keys);
        QStringList masks;
        // Runs over the expected masks. value(i) yields an empty string past the end, so a list
        // that is too short fails the checks without an index out of range.
        for (int i = 0; i < c.masks.size(); ++i) {
            // Keys are compared by position, so the masks must come first in the section, numbered
            // from Mask000 without gaps.
            EXPECT_EQ(keys.value(i), QStringLiteral("Mask%1").arg(i, 3, 10, QLatin1Char('0')));
            masks.append(ini.ReadString(QStringLiteral("DirFilter"), keys.value(i), QStringLiteral("<none>")));
        }
        EXPECT_EQ(masks, c.masks);
        // One key more than there are masks, for Count. For "a,,b" that is 6 + 3 = 9 masks and 10
        // keys.
        EXPECT_EQ(keys.size(), c.masks.size() + 1);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("DirFilter"), QStringLiteral("Count"), -1), c.masks.size());
        // The folder entry repeats the masks as one string, which must match what GetDirMasks()
        // makes of the same list.
        EXPECT_EQ(ini.ReadString(QStringLiteral("Dir000"), QStringLiteral("DirFilter"), QString()),
                  GetDirMasks(c.excluded));
    }
}

TEST(TaskFiles, SaveFailureIsReportedWithTheTaskName)
{
    TestEnvironment env;
    // The parent folders do not exist, which makes the write fail.
    const QString fn = env.path(QStringLiteral("missing/folder/mk-x.buj"));
    TBackupTaskSettings s = newTask();
    QString error;
    EXPECT_FALSE(SaveBackupTask(fn, false, s, error));
    EXPECT_EQ(error, QStringLiteral("Error saving task \"%1\"!").arg(fn));
    // The settings still count as unsaved after a failed save.
    EXPECT_TRUE(s.Changed);

    // Cleared so that the message of the first failure cannot satisfy the check of the second.
    error.clear();
    EXPECT_FALSE(SaveRestoreTask(fn, QStringLiteral("/src"), QStringLiteral("/dst"), 0, false, s, error));
    EXPECT_EQ(error, QStringLiteral("Error saving task \"%1\"!").arg(fn));
}

TEST(TaskFiles, RestoreTaskIsWrittenByteExact)
{
    const QString source = QStringLiteral("/media/backup/Mail/Drv") + ProfileDir;
    const QString target = QStringLiteral("/home/anna/Restored Mail/");
    struct Case
    {
        const char *name;
        const char *before;
        const char *after;
    };
    const Case cases[] = {
        {"new file", nullptr, "new-task.rsj"},
        {"over a file with backup settings", "old-task.rsj", "old-task-saved.rsj"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        VersionText version;
        // A row without a "before" fixture gets a path where no file exists yet; the other row
        // saves over existing content.
        const QString fn = c.before ? env.writeFile(QStringLiteral("mk-x.rsj"), fixture(c.before))
                                    : env.path(QStringLiteral("mk-x.rsj"));
        TBackupTaskSettings s = newTask();
        QString error;
        ASSERT_TRUE(SaveRestoreTask(fn, source, target, 3, true, s, error));
        EXPECT_EQ(readFile(fn), fixture(c.after));
    }
}

TEST(TaskFiles, ProfileMapKeepsOtherProfiles)
{
    TestEnvironment env;
    const QString dir = env.path(QStringLiteral("backup"));
    // The folder has to exist first, since WriteProfileInfo() fails for a missing one, as the end
    // of this test shows.
    QDir().mkpath(dir);
    QString error;
    ASSERT_TRUE(WriteProfileInfo(dir, QStringLiteral("work"), QStringLiteral("/home/anna/Work Mail"), error));
    ASSERT_TRUE(WriteProfileInfo(dir, QStringLiteral("default-release"), ProfileDir, error));
    // The second write for this profile must replace its path and leave "work" alone. The trailing
    // slash must still lead to the same map file.
    ASSERT_TRUE(WriteProfileInfo(dir + u'/', QStringLiteral("default-release"),
                                 QStringLiteral("/home/anna/.thunderbird/Profiles/moved.default-release"), error));
    const QString map = dir + QStringLiteral("/bu-profiles.ini");
    EXPECT_EQ(readFile(map), fixture("bu-profiles.ini"));

    // Profile names are found regardless of case. An unknown profile and a missing map both give
    // an empty path.
    EXPECT_EQ(ReadProfilePath(map, QStringLiteral("WORK")), QStringLiteral("/home/anna/Work Mail"));
    EXPECT_EQ(ReadProfilePath(map, QStringLiteral("other")), QString());
    EXPECT_EQ(ReadProfilePath(env.path(QStringLiteral("none.ini")), QStringLiteral("work")), QString());

    // A folder that cannot take the map reports the write error.
    EXPECT_FALSE(WriteProfileInfo(env.path(QStringLiteral("no/such")), QStringLiteral("work"), ProfileDir, error));
    EXPECT_TRUE(error.contains(QStringLiteral("bu-profiles.ini")));
}

TEST(TaskFiles, StorageFormOfABackupFolder)
{
    struct Case
    {
        const char *name;
        QStringList files;
        int form;
    };
    // The form is told from the name under which prefs.js is stored: 0 plain, 1 gzip with or
    // without encryption, 3 zip, -1 for none of them. A compressed copy wins over a plain one
    // beside it, and a folder of that name does not count.
    const Case cases[] = {
        {"nothing", {"other.txt"}, -1},
        {"plain", {"prefs.js"}, 0},
        {"gzip", {"prefs.js.gz"}, 1},
        {"encrypted gzip", {"prefs.js.gze"}, 1},
        {"zip", {"prefs.js.zip"}, 3},
        {"zip and plain", {"prefs.js", "prefs.js.zip"}, 3},
        {"gzip and plain", {"prefs.js", "prefs.js.gz"}, 1},
        {"folder named like the file", {"prefs.js/"}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment per row, because files left from the row before would change the
        // detected form.
        TestEnvironment env;
        const QString dir = env.path(QStringLiteral("b"));
        QDir().mkpath(dir);
        for (const QString &f : c.files) {
            // A trailing slash in the table marks an entry to be created as a folder.
            if (f.endsWith(u'/'))
                QDir().mkpath(dir + u'/' + f);
            else
                env.writeFile(QStringLiteral("b/") + f, "x");
        }
        EXPECT_EQ(DetectBackupFormat(dir), c.form);
        EXPECT_EQ(DetectBackupFormat(dir + u'/'), c.form);
    }
}
