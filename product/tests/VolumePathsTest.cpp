/*
 * Checks how volume paths such as ":BACKUP:/data", which name a medium by its label, are turned
 * into mount point paths and back, and how drive, destination and log names are built. The fixture
 * installs a made-up list of volumes, a fixed clock and hooks that record errors and questions, so
 * no real media or dialogs are needed. Tests compare the returned text and often the recorded
 * messages too. TearDown must restore the globals and hooks that SetUp changed.
 */
#include "product/VolumePaths.h"

#include "foundation/BuConsts.h"
#include "foundation/ProgInfo.h"
#include "foundation/WinApiUtils.h"
#include "platform/Volumes.h"
#include "product/KvUtils.h"
#include "product/PlaceHolders.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

platform::VolumeInfo volume(const QString &device, const QString &mountPoint, const QString &fsType,
                            const QString &label, bool ready = true, bool removable = false)
{
    platform::VolumeInfo v;
    v.device = device;
    v.mountPoint = mountPoint;
    v.fsType = fsType;
    v.label = label;
    v.ready = ready;
    v.removable = removable;
    return v;
}

// A machine with a root file system without label, a USB stick "BACKUP",
// a second medium carrying the same label, a drive without medium, a
// network share and a medium whose label holds a colon. The mount points
// lie in the test's temporary folder.
class VolumePathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The canonical path holds no symbolic links, so the mount points built from it stay the
        // same when a path below them is resolved.
        m_root = QDir(env.root()).canonicalPath();
        usb = m_root + QStringLiteral("/media/usb");
        usb2 = m_root + QStringLiteral("/media/usb2");
        cd = m_root + QStringLiteral("/media/cd");
        nas = m_root + QStringLiteral("/mnt/nas");
        odd = m_root + QStringLiteral("/media/odd");
        for (const QString &dir : {usb, usb2, cd, nas, odd})
            QDir().mkpath(dir);
        // Order matters: "BACKUP" and "Backup" are the same label when case is ignored, and the
        // tests expect a lookup to find the first of them, on usb.
        volumes = {
            volume(QStringLiteral("/dev/sda2"), QStringLiteral("/"), QStringLiteral("ext4"), QString()),
            volume(QStringLiteral("/dev/sdb1"), usb, QStringLiteral("vfat"), QStringLiteral("BACKUP"), true, true),
            volume(QStringLiteral("/dev/sdc1"), usb2, QStringLiteral("exfat"), QStringLiteral("Backup"), true, true),
            volume(QStringLiteral("/dev/sr0"), cd, QStringLiteral("iso9660"), QStringLiteral("DISC"), false, true),
            volume(QStringLiteral("//server/share"), nas, QStringLiteral("cifs"), QStringLiteral("NAS")),
            volume(QStringLiteral("/dev/sdd1"), odd, QStringLiteral("ext4"), QStringLiteral("a:b"), true, true),
        };
        m_scope = std::make_unique<platform::ScopedVolumeSource>(volumes);
        m_langCode = LangCode;
        m_kvIniPath = KvIniPath;
        m_logDir = KvSettings.Directories.LogDir;
        // A Monday, day 8 of the year and in ISO week 2, which gives the 1 for %d#7% and the
        // 2024-02 for %yaw% in the tests below.
        SetPlaceholderClock([] { return QDateTime(QDate(2024, 1, 8), QTime(10, 20, 30)); });
        SetKvErrorHook([this](const QString &text, const QPoint &) { errors << text; });
        // Returning false stands for a user who declines, so the search for a missing medium ends
        // after one question.
        SetKvRetryHook([this](const QString &text) {
            questions << text;
            return false;
        });
    }
    void TearDown() override
    {
        // Both hooks capture the fixture's this pointer and would write into a destroyed object if
        // they outlived the test.
        SetKvErrorHook(nullptr);
        SetKvRetryHook(nullptr);
        SetPlaceholderClock(nullptr);
        LangCode = m_langCode;
        KvIniPath = m_kvIniPath;
        KvSettings.Directories.LogDir = m_logDir;
        m_scope.reset();
    }

    testsupport::TestEnvironment env;
    QString usb, usb2, cd, nas, odd;
    QList<platform::VolumeInfo> volumes;
    QStringList errors, questions;

private:
    QString m_root, m_langCode, m_kvIniPath, m_logDir;
    std::unique_ptr<platform::ScopedVolumeSource> m_scope;
};

} // namespace

TEST_F(VolumePathsTest, ResolveVolumePath)
{
    // The label is compared without regard to case, yet handed back as the path spells it:
    // ":backup:" yields "backup", not the medium's "BACKUP". A doubled colon is one colon of the
    // label, so ":a::b:/x" finds "a:b". Without a leading colon there is no volume, as in
    // "backup/:x:", but an empty path counts as vpNotFound.
    const struct
    {
        const char *path;
        int result;
        QString resolved;
        const char *label;
    } cases[] = {
        {":Backup:/data", vpResolved, usb + QStringLiteral("/data"), "Backup"},
        {":backup:/data/sub/", vpResolved, usb + QStringLiteral("/data/sub/"), "backup"},
        {":BACKUP:", vpResolved, usb + u'/', "BACKUP"},
        {":BACKUP:/", vpResolved, usb + u'/', "BACKUP"},
        {":a::b:/x", vpResolved, odd + QStringLiteral("/x"), "a:b"},
        {":Missing:/data", vpNotFound, QStringLiteral(":Missing:/data"), ""},
        // A drive without medium has no readable label.
        {":DISC:/x", vpNotFound, QStringLiteral(":DISC:/x"), ""},
        // An empty label names no medium (the root file system has none).
        {"::/x", vpNotFound, QStringLiteral("::/x"), ""},
        {":", vpNotFound, QStringLiteral(":"), ""},
        {"", vpNotFound, QString(), ""},
        {"/srv/backup", vpNoVolume, QStringLiteral("/srv/backup"), ""},
        {"backup/:x:", vpNoVolume, QStringLiteral("backup/:x:"), ""},
    };
    for (const auto &c : cases) {
        QString path = QString::fromUtf8(c.path);
        // An old value must not survive: the label is emptied when no medium was resolved.
        QString label = QStringLiteral("stale");
        EXPECT_EQ(ResolveVolumePath(path, label, false), c.result) << c.path;
        EXPECT_EQ(path, c.resolved) << c.path;
        EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.path;
        EXPECT_EQ(ExpandVolumePath(QString::fromUtf8(c.path), false), c.resolved) << c.path;
        // A path without volume syntax counts as available too, since it names no medium that
        // could be missing.
        EXPECT_EQ(IsVolumeAvailable(QString::fromUtf8(c.path)), c.result != vpNotFound) << c.path;
    }
    EXPECT_TRUE(questions.isEmpty()) << "nobody is asked without Ask";
}

TEST_F(VolumePathsTest, AskForAMissingMedium)
{
    // The user declines: one question, not found.
    QString path = QStringLiteral(":Stick:/mail");
    QString label;
    EXPECT_EQ(ResolveVolumePath(path, label, true), vpNotFound);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Volume \"Stick\" not found!\r\nPlease insert medium!")});
    EXPECT_EQ(path, QStringLiteral(":Stick:/mail"));

    // The user inserts the medium and retries.
    questions.clear();
    int asked = 0;
    // Here the answer is to retry, and the new medium appears during the second question. The
    // first lookup fails and asks, the second fails and asks again, the third finds "STICK", so
    // asked ends at 2. Later lookups find the medium at once and leave the count alone.
    SetKvRetryHook([&](const QString &) {
        if (++asked == 2) {
            QList<platform::VolumeInfo> more = volumes;
            more << volume(QStringLiteral("/dev/sde1"), usb2 + QStringLiteral("-stick"), QStringLiteral("vfat"),
                           QStringLiteral("STICK"), true, true);
            platform::setVolumeSource(std::make_shared<platform::ListVolumeSource>(more));
        }
        return true;
    });
    EXPECT_EQ(ResolveVolumePath(path, label, true), vpResolved);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(path, usb2 + QStringLiteral("-stick/mail"));
    EXPECT_EQ(label, QStringLiteral("Stick"));
    EXPECT_EQ(ExpandVolumePath(QStringLiteral(":stick:"), true), usb2 + QStringLiteral("-stick/"));
    EXPECT_EQ(asked, 2);
}

TEST_F(VolumePathsTest, MakeVolumePath)
{
    // The label is spelled as on the medium, with a colon inside it doubled, so "a:b" becomes
    // ":a::b:". The mount point itself gives the label part alone, without a slash.
    const struct
    {
        QString path;
        QString result;
    } cases[] = {
        {usb + QStringLiteral("/data"), QStringLiteral(":BACKUP:/data")},
        {usb + QStringLiteral("/data/"), QStringLiteral(":BACKUP:/data/")},
        {usb, QStringLiteral(":BACKUP:")},
        {usb2 + QStringLiteral("/x"), QStringLiteral(":Backup:/x")},
        {odd + QStringLiteral("/x"), QStringLiteral(":a::b:/x")},
        // A volume path that resolves gives its resolved form back.
        {QStringLiteral(":backup:/mail"), usb + QStringLiteral("/mail")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MakeVolumePath(c.path), c.result) << qPrintable(c.path);
        // And the volume path leads back to the path.
        if (!c.path.startsWith(u':') && c.path != usb2 + QStringLiteral("/x")) {
            // The second "Backup" medium is left out: its volume path would find the first one and
            // lead to usb + "/x". The bare mount point comes back with a slash added, because
            // ":BACKUP:" expands to the top folder of the medium.
            EXPECT_EQ(ExpandVolumePath(c.result, false), c.path == usb ? usb + u'/' : c.path);
        }
    }
    EXPECT_TRUE(errors.isEmpty());

    // A volume path whose medium is missing: asked, then empty without error.
    EXPECT_EQ(MakeVolumePath(QStringLiteral(":Stick:/x")), QString());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(errors.isEmpty());

    // The message names the mount point the path lies on, "/" for /srv/backup and the nas folder
    // for the share. A relative path has no mount point and is named itself.
    const struct
    {
        QString path;
        QString error;
    } failures[] = {
        // The root file system has no label.
        {QStringLiteral("/srv/backup"), QStringLiteral("No volume name available for /")},
        // A network share is no local drive.
        {nas + QStringLiteral("/backup"), QStringLiteral("No volume name available for ") + nas},
        {QStringLiteral("relative/dir"), QStringLiteral("No volume name available for relative/dir")},
    };
    for (const auto &f : failures) {
        // The hook appends, so an earlier row's message would spoil the comparison with exactly
        // one error.
        errors.clear();
        EXPECT_EQ(MakeVolumePath(f.path), QString()) << qPrintable(f.path);
        EXPECT_EQ(errors, QStringList{f.error});
    }
}

TEST_F(VolumePathsTest, DriveIds)
{
    LangCode = QStringLiteral("de");
    EXPECT_EQ(GetDefDriveId(), QStringLiteral("Lw?"));
    LangCode = QStringLiteral("DE");
    EXPECT_EQ(GetDefDriveId(), QStringLiteral("Lw?"));
    LangCode = QStringLiteral("en");
    EXPECT_EQ(GetDefDriveId(), QStringLiteral("Drv?"));
    LangCode.clear();
    EXPECT_EQ(GetDefDriveId(), QStringLiteral("Drv?"));

    // The first "?" takes the drive letter in upper case, so "?-?" with "f:\" gives "F-?/"; a
    // pattern without "?" gets the letter at its end. Folders after the letter are dropped. A
    // network path keeps server, share and folders, and a Linux path loses its leading slash, so
    // "/" leaves nothing; the pattern plays no part in either.
    const struct
    {
        const char *driveId;
        const char *path;
        const char *result;
    } cases[] = {
        // Linux paths keep their full path below the backup folder.
        {"Drv?", "/", ""},
        {"Drv?", "/home", "home/"},
        {"Drv?", "/media/u/STICK/", "media/u/STICK/"},
        // Forms stored by Windows.
        {"Drv?", "e:\\data", "DrvE/"},
        {"Lw?", "C:", "LwC/"},
        {"Drive", "d:\\", "DriveD/"},
        {"?-?", "f:\\", "F-?/"},
        {"Drv?", "\\\\nas\\share\\x", "nas/share/x/"},
        // Other text unchanged.
        {"Drv?", "relative", "relative"},
        {"Drv?", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeDriveId(QString::fromUtf8(c.driveId), QString::fromUtf8(c.path)), QString::fromUtf8(c.result))
            << c.driveId << " " << c.path;
}

TEST_F(VolumePathsTest, DestinationWords)
{
    env.setEnv("KVTEST_SUB", QStringLiteral("mail"));
    env.unsetEnv("KVTEST_NONE");
    // The name is what stands between the first "(" and the ")" after it; text around it is
    // ignored. A missing bracket, an empty name and an undefined variable all give empty text, so
    // a caller cannot tell them apart.
    const struct
    {
        const char *text;
        const char *expected;
    } envCases[] = {
        {"%evar(KVTEST_SUB)%", "mail"},
        {"x(KVTEST_SUB)y(z)", "mail"},
        {"(KVTEST_NONE)", ""},
        {"no brackets", ""},
        {"(KVTEST_SUB", ""},
        {"()", ""},
    };
    for (const auto &c : envCases)
        EXPECT_EQ(GetEnvPlaceholderValue(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;

    // %volume% takes the name passed in. Counter 5 with %v#3% gives 4 % 3 + 1 = 2, and day 8 with
    // %d#7% gives 1, hence "1-2". An undefined variable leaves its word in the path, where empty
    // text would turn the destination into "/b/".
    const struct
    {
        const char *dest;
        const char *volumeName;
        int counter;
        const char *expected;
    } cases[] = {
        {"/b/%volume%/%VOLUME%", "Daten", 1, "/b/Daten/Daten"},
        {"/b/%evar(KVTEST_SUB)%/%EVAR(KVTEST_SUB)%", "", 1, "/b/mail/mail"},
        // An undefined variable stays.
        {"/b/%evar(KVTEST_NONE)%", "", 1, "/b/%evar(KVTEST_NONE)%"},
        {"/b/%date%/%d#7%-%v#3%", "", 5, "/b/2024-01-08/1-2"},
        {"/b/%d#7%", "", 0, "/b/%d#7%"},
        {"/b/%evar(KVTEST_SUB)%-%volume%-%year%", "V", 1, "/b/mail-V-2024"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandDestPlaceholders(QString::fromUtf8(c.dest), QString::fromUtf8(c.volumeName), c.counter),
                  QString::fromUtf8(c.expected))
            << c.dest;
}

TEST_F(VolumePathsTest, LogWords)
{
    const QString user = GetWinUserName();
    const QString computer = GetWinComputerName();
    // %drive% gives the mount point that holds the destination and %volume% its label. /srv/backup
    // lies on "/", which has no label, so the drive alone is filled in; a relative path gives
    // neither.
    const struct
    {
        const char *logName;
        QString dest;
        QString expected;
    } cases[] = {
        {"bu-%date%_%time%.log", QString(), QStringLiteral("bu-2024-01-08_102030.log")},
        {"%year%/%yam%/%yaw%.log", QString(), QStringLiteral("2024/2024-01/2024-02.log")},
        {"%USERNAME%@%computername%", QString(), user + u'@' + computer},
        {"%dest%/log.txt", usb + QStringLiteral("/backup"), usb + QStringLiteral("/backup/log.txt")},
        {"%drive%|%volume%", usb + QStringLiteral("/backup"), usb + QStringLiteral("|BACKUP")},
        // A volume path names its label as written, when it resolves.
        {"[%volume%]", QStringLiteral(":backup:/x"), QStringLiteral("[backup]")},
        {"[%volume%]", QStringLiteral(":Stick:/x"), QStringLiteral("[]")},
        // No label, no local drive, no drive.
        {"[%volume%][%drive%]", QStringLiteral("/srv/backup"), QStringLiteral("[][/]")},
        {"[%volume%]", nas + QStringLiteral("/b"), QStringLiteral("[]")},
        {"[%volume%][%drive%]", QStringLiteral("rel/b"), QStringLiteral("[][]")},
        // Date words that are no log words stay.
        {"%dow%-%d#7%.log", QString(), QStringLiteral("%dow%-%d#7%.log")},
        {"plain.log", QStringLiteral("/x"), QStringLiteral("plain.log")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplaceLogPlaceholders(QString::fromUtf8(c.logName), c.dest), c.expected)
            << c.logName << " " << qPrintable(c.dest);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(VolumePathsTest, TaskLogName)
{
    // With no log folder set, relative log names go below KvIniPath.
    KvSettings.Directories.LogDir.clear();
    KvIniPath = QStringLiteral("/home/u/.config/Karvel6/");
    env.setEnv("KVTEST_SUB", QStringLiteral("daily"));
    const QString data = QStringLiteral(KARVEL_TEST_DATA_DIR "/");
    // The task file's name without folder and extension can become part of the log name, as in
    // "relative-log". In the volume-dest row the 1 is %d#7% on day 8.
    const struct
    {
        const char *file;
        QString expected;
    } cases[] = {
        // The destination's volume is there: resolved and expanded first.
        {"volume-dest.buj", usb + QStringLiteral("/mail/Daten/1/volume-dest-2024-01.log")},
        // A relative name lies in the log folder.
        {"relative-log.buj", QStringLiteral("/home/u/.config/Karvel6/bu-2024-01-08-relative-log.log")},
        {"absolute-log.rsj", QStringLiteral("/var/log/karvel/absolute-log_2024.log")},
        // A UTF-8 task file without volume syntax.
        {"plain-dest.buj", QStringLiteral("/srv/backup/daily/log-102030.txt")},
        {"no-log.buj", QString()},
        {"missing.buj", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetTaskLogName(data + QString::fromUtf8(c.file)), c.expected) << c.file;
    EXPECT_EQ(GetTaskLogName(QString()), QString());
    EXPECT_EQ(GetTaskLogName(data), QString()) << "a folder is no task file";

    // Without the medium the raw destination takes the place of %dest% (its
    // %volume%, a log word too, then names no volume), and the name, being
    // no absolute one, lies in the log folder, as the main program places
    // it; so does a name that holds the destination further in.
    platform::setVolumeSource(
        std::make_shared<platform::ListVolumeSource>(QList<platform::VolumeInfo>{volumes.first()}));
    // The root file system alone is left, so ":Backup:" cannot be found. %d#7% stays as written,
    // while words in the file name are still expanded; the doubled slash is where the empty
    // %volume% stood.
    EXPECT_EQ(GetTaskLogName(data + QStringLiteral("volume-dest.buj")),
              QStringLiteral("/home/u/.config/Karvel6/:Backup:/mail//%d#7%/volume-dest-2024-01.log"));
    // %dest% becomes ":Backup:/mail" and %taskname% becomes "inner". The result starts with "logs"
    // and not with a slash, so the log folder goes in front.
    const QString inner = env.writeFile(QStringLiteral("inner.buj"),
                                        "[Global]\nDestination=:Backup:/mail\nLogName=logs/%dest%/%taskname%.log\n");
    EXPECT_EQ(GetTaskLogName(inner), QStringLiteral("/home/u/.config/Karvel6/logs/:Backup:/mail/inner.log"));
    EXPECT_TRUE(questions.isEmpty());

    // A log folder that is set wins over KvIniPath. It has no closing slash here, unlike KvIniPath
    // above, and the result must still have one before the name.
    KvSettings.Directories.LogDir = QStringLiteral("/var/log/kv");
    EXPECT_EQ(GetTaskLogName(data + QStringLiteral("relative-log.buj")),
              QStringLiteral("/var/log/kv/bu-2024-01-08-relative-log.log"));
}
