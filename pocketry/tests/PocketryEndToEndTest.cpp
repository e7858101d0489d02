// Pocketry started as a scheduler or a desktop shortcut starts it
// ("Pocketry <task> /force /close"), on a folder device in a temporary
// platform root; the copies are checked with the real tools.

#include "filetools/XlFileUtils.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace {

int tool(const QString &AProgram, const QStringList &AArgs)
{
    QProcess p;
    p.start(AProgram, AArgs);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class PocketryEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.setEnv("KARVEL_LOGON_TYPE", QStringLiteral("batch"));
        env.setEnv("KARVEL_QUIT_AFTER_MS", QStringLiteral("120000"));
        env.setEnv("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
        device("[Device]\nFriendlyName=Phone\nManufacturer=Maker\n");
        file(QStringLiteral("Card/DCIM/a.txt"), "hello a\n");
        file(QStringLiteral("Card/DCIM/b.jpg"), QByteArray(40000, 'j'));
        file(QStringLiteral("Card/DCIM/Sub/c.txt"), QByteArray(100000, 'c'));
        file(QStringLiteral("Card/DCIM/Empty/.keep-no"), QByteArray());
        QFile::remove(dev(QStringLiteral("Card/DCIM/Empty/.keep-no")));
    }

    QString dev(const QString &ARel) const { return env.path(QStringLiteral("platform/devices/phone/") + ARel); }
    void device(const QByteArray &AIni) { env.writeFile(QStringLiteral("platform/devices/phone/device.ini"), AIni); }
    void faults(const QByteArray &AIni) { env.writeFile(QStringLiteral("platform/devices/phone/faults.ini"), AIni); }
    void file(const QString &ARel, const QByteArray &AData)
    {
        env.writeFile(QStringLiteral("platform/devices/phone/") + ARel, AData);
        QFile f(dev(ARel));
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }
    QString out(const QString &ARel = QString()) const { return env.path(QStringLiteral("out/Phone/Card/DCIM/") + ARel); }

    // Waits until the running program has a new copy open in AFolder (a
    // pending file, which has no name of its own yet); false when the
    // program ended first.
    static bool waitUntilWritingIn(QProcess &AProgram, const QString &AFolder)
    {
        const std::filesystem::path fdDir = "/proc/" + std::to_string(AProgram.processId()) + "/fd";
        const std::string inFolder = AFolder.toStdString() + "/";
        bool writing = false;
        while (!writing && !AProgram.waitForFinished(2)) {
            std::error_code ec;
            for (const auto &fd : std::filesystem::directory_iterator(fdDir, ec)) {
                const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
                writing = writing || (!ec && target.rfind(inFolder + "#", 0) == 0);
            }
        }
        return writing;
    }

    // Writes the task file and runs it; the exit status.
    int run(const QByteArray &AConfig, const QString &ATaskName = QStringLiteral("phone"))
    {
        // The configuration may bring sections of its own: the folder count
        // goes before it, into [Config].
        const QByteArray task = "[Config]\nDeviceName=Phone\nDestination=" + env.path(QStringLiteral("out/%device%")).toUtf8()
                                + "\nDirCount=1\n" + AConfig + "\n[Directories]\nDir00=Card\\DCIM\n";
        env.writeFile(QStringLiteral("tasks/") + ATaskName + QStringLiteral(".pkj"), task);
        return start({env.path(QStringLiteral("tasks/")) + ATaskName + QStringLiteral(".pkj"), QStringLiteral("/force"),
                      QStringLiteral("/close")});
    }

    int start(const QStringList &AArgs, const QString &AWorkingDir = QString())
    {
        QProcess p;
        p.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/Pocketry"));
        p.setArguments(AArgs);
        if (!AWorkingDir.isEmpty())
            p.setWorkingDirectory(AWorkingDir);
        p.start();
        if (!p.waitForFinished(150000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString log(const QString &ATaskName = QStringLiteral("phone")) const
    {
        const QByteArray bytes =
            testsupport::readFile(env.path(QStringLiteral("home/.config/Karvel6/pk-") + ATaskName + QStringLiteral(".log")));
        return QString::fromUtf8(bytes);
    }

    testsupport::TestEnvironment env;
};

TEST_F(PocketryEndToEnd, PlainCopiesAndTheLog)
{
    ASSERT_EQ(run("Compress=0"), 0);
    EXPECT_EQ(tool(QStringLiteral("cmp"), {dev(QStringLiteral("Card/DCIM/a.txt")), out(QStringLiteral("a.txt"))}), 0);
    EXPECT_EQ(tool(QStringLiteral("cmp"), {dev(QStringLiteral("Card/DCIM/b.jpg")), out(QStringLiteral("b.jpg"))}), 0);
    EXPECT_EQ(tool(QStringLiteral("cmp"), {dev(QStringLiteral("Card/DCIM/Sub/c.txt")), out(QStringLiteral("Sub/c.txt"))}), 0);
    EXPECT_TRUE(QFileInfo(out(QStringLiteral("Empty"))).isDir());
    EXPECT_EQ(QFileInfo(out(QStringLiteral("a.txt"))).lastModified().toSecsSinceEpoch(),
              QFileInfo(dev(QStringLiteral("Card/DCIM/a.txt"))).lastModified().toSecsSinceEpoch());
    EXPECT_TRUE(testsupport::readFile(env.path(QStringLiteral("home/.config/Karvel6/pk-phone.log"))).startsWith("\xEF\xBB\xBFPocketry"));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("  Destination directory: ") + out().chopped(1)));
    EXPECT_TRUE(text.contains(QStringLiteral("    + Copied: a.txt\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("  3 files copied\r\n")));
    // Sub-folders come before their parent folder.
    EXPECT_LT(text.indexOf(QStringLiteral("Subdirectory: Card\\DCIM\\Sub")), text.indexOf(QStringLiteral("Subdirectory: Card\\DCIM\r\n")));
    EXPECT_TRUE(QFileInfo::exists(env.path(QStringLiteral("home/.config/Karvel6/Pocketry.ini"))));
}

TEST_F(PocketryEndToEnd, GzipAndZipCopies)
{
    ASSERT_EQ(run("Compress=1"), 0);
    EXPECT_EQ(tool(QStringLiteral("gzip"), {QStringLiteral("-t"), out(QStringLiteral("a.txt.gz"))}), 0);
    EXPECT_EQ(tool(QStringLiteral("gzip"), {QStringLiteral("-t"), out(QStringLiteral("Sub/c.txt.gz"))}), 0);
    // jpg is on the list of types that stay uncompressed.
    EXPECT_EQ(tool(QStringLiteral("cmp"), {dev(QStringLiteral("Card/DCIM/b.jpg")), out(QStringLiteral("b.jpg"))}), 0);

    ASSERT_EQ(run("Compress=1\nCompressAsZip=1", QStringLiteral("zip")), 0);
    for (const QString &z : {QStringLiteral("a.txt.zip"), QStringLiteral("b.jpg.zip"), QStringLiteral("Sub/c.txt.zip")}) {
        EXPECT_EQ(tool(QStringLiteral("unzip"), {QStringLiteral("-tqq"), out(z)}), 0) << z.toStdString();
        EXPECT_EQ(tool(QStringLiteral("7z"), {QStringLiteral("t"), out(z)}), 0) << z.toStdString();
    }
}

TEST_F(PocketryEndToEnd, SecondRunByOverwriteRule)
{
    ASSERT_EQ(run("Overwrite=0"), 0);
    ASSERT_EQ(run("Overwrite=0"), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("    - Skipped: a.txt\r\n")));
    EXPECT_TRUE(log().contains(QStringLiteral("  No files copied\r\n")));
    // A newer device file is copied again under rule 0.
    QFile f(dev(QStringLiteral("Card/DCIM/a.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    f.close();
    ASSERT_EQ(run("Overwrite=0"), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("    + Updated: a.txt\r\n")));
    EXPECT_TRUE(log().contains(QStringLiteral("    - Skipped: b.jpg\r\n")));
    ASSERT_EQ(run("Overwrite=1"), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("  3 files copied\r\n")));
    QFile::remove(out(QStringLiteral("b.jpg")));
    ASSERT_EQ(run("Overwrite=2"), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("    - Skipped: a.txt\r\n")));
    EXPECT_TRUE(log().contains(QStringLiteral("    + Copied: b.jpg\r\n")));
}

TEST_F(PocketryEndToEnd, AStreamFailingMidFileLeavesNoPartialCopy)
{
    faults("[Card\\DCIM\\Sub\\c.txt]\nReadFailAt=5000:0x8007048F\n");
    EXPECT_EQ(run("Compress=0"), 1);
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("Sub/c.txt"))));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("a.txt"))));
    EXPECT_TRUE(log().contains(QStringLiteral("  *** ")));
    EXPECT_TRUE(log().contains(QStringLiteral("0x8007048F")));
}

TEST_F(PocketryEndToEnd, AFailedUpdateKeepsTheLastGoodCopy)
{
    // For each kind of copy: a good copy first, then the device changes the
    // file and fails half-way through the update.
    struct Case { const char *config; const char *copy; };
    for (const Case &c : {Case{"Compress=0", "Sub/c.txt"}, Case{"Compress=1", "Sub/c.txt.gz"},
                          Case{"Compress=1\nCompressAsZip=1", "Sub/c.txt.zip"}}) {
        SCOPED_TRACE(c.config);
        faults("");
        file(QStringLiteral("Card/DCIM/Sub/c.txt"), QByteArray(100000, 'c'));
        ASSERT_EQ(run(QByteArray("Overwrite=1\n") + c.config), 0);
        const QString copy = out(QString::fromLatin1(c.copy));
        const QByteArray good = testsupport::readFile(copy);
        ASSERT_FALSE(good.isEmpty());
        const qint64 goodTime = QFileInfo(copy).lastModified().toSecsSinceEpoch();

        file(QStringLiteral("Card/DCIM/Sub/c.txt"), QByteArray(100000, 'n'));
        faults("[Card\\DCIM\\Sub\\c.txt]\nReadFailAt=50000:0x8007048F\n");
        EXPECT_EQ(run(QByteArray("Overwrite=1\n") + c.config), 1);
        // The device's own reason, not a changed size.
        EXPECT_TRUE(log().contains(
            QStringLiteral("    + Updated: c.txt\r\n  *** System error: The device is not connected (0x8007048F)\r\n")))
            << log().toStdString();
        EXPECT_EQ(testsupport::readFile(copy), good);
        EXPECT_EQ(QFileInfo(copy).lastModified().toSecsSinceEpoch(), goodTime);
        // Nothing half-written is left beside it.
        EXPECT_EQ(QDir(out(QStringLiteral("Sub"))).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{});
    }
    // Without the fault the update replaces the copy.
    faults("");
    ASSERT_EQ(run("Overwrite=1\nCompress=0"), 0);
    EXPECT_EQ(testsupport::readFile(out(QStringLiteral("Sub/c.txt"))), QByteArray(100000, 'n'));
}

TEST_F(PocketryEndToEnd, AnUpdatedCopyKeepsItsPermissions)
{
    // Mode 600 (the tests run as the files' owner).
    const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                | QFileDevice::WriteUser;
    struct Case { const char *config; const char *copy; };
    for (const Case &c : {Case{"Compress=0", "a.txt"}, Case{"Compress=1", "a.txt.gz"},
                          Case{"Compress=1\nCompressAsZip=1", "a.txt.zip"}}) {
        SCOPED_TRACE(c.config);
        ASSERT_EQ(run(QByteArray("Overwrite=1\n") + c.config), 0);
        const QString copy = out(QString::fromLatin1(c.copy));
        ASSERT_TRUE(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file(QStringLiteral("Card/DCIM/a.txt"), "changed a\n");
        ASSERT_EQ(run(QByteArray("Overwrite=1\n") + c.config), 0);
        EXPECT_TRUE(log().contains(QStringLiteral("    + Updated: a.txt\r\n")));
        EXPECT_EQ(QFileInfo(copy).permissions(), kOwnerOnly);
        // The new copy is in place, and nothing else beside it.
        if (QByteArray(c.copy).endsWith(".zip"))
            EXPECT_EQ(tool(QStringLiteral("unzip"), {QStringLiteral("-tqq"), copy}), 0);
        else if (QByteArray(c.copy).endsWith(".gz"))
            EXPECT_EQ(tool(QStringLiteral("gzip"), {QStringLiteral("-t"), copy}), 0);
        else
            EXPECT_EQ(testsupport::readFile(copy), "changed a\n");
        EXPECT_EQ(QDir(out()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System), QStringList{});
        file(QStringLiteral("Card/DCIM/a.txt"), "hello a\n");
    }
    // With the archive bit asked for as well.
    ASSERT_EQ(run("Overwrite=1\nCompress=0\nArchBit=1"), 0);
    EXPECT_EQ(XlFileGetAttr(out(QStringLiteral("a.txt"))), 0x20);
    EXPECT_EQ(QFileInfo(out(QStringLiteral("a.txt"))).permissions(), kOwnerOnly);
    // A new copy gets the usual mode of a new file.
    QDir(out()).removeRecursively();
    ASSERT_EQ(run("Compress=0"), 0);
    EXPECT_TRUE(QFileInfo(out(QStringLiteral("a.txt"))).permissions().testFlag(QFileDevice::ReadOther));
}

TEST_F(PocketryEndToEnd, ACopyThatCannotBePutInPlaceIsAnErrorInTheUsualForm)
{
    // A folder where the copy's name should go: the copy is made but
    // cannot take that name. The line reads like the copy thread's own
    // write errors (a plain system code as 0x0007xxxx).
    QDir().mkpath(out(QStringLiteral("a.txt")));
    EXPECT_EQ(run("Compress=0"), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("    + Copied: a.txt\r\n  *** System error: Access is denied (0x00070005)\r\n")))
        << log().toStdString();
    EXPECT_TRUE(QFileInfo(out(QStringLiteral("a.txt"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("b.jpg"))));
    EXPECT_EQ(QDir(out()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System), QStringList{});
}

TEST_F(PocketryEndToEnd, LeftoversOfARunCutOffAreRemovedByTheNext)
{
    // Where a file system gives copies in the making a name, a run that is
    // killed leaves one; the next run removes it unless a process still
    // holds it.
    ASSERT_EQ(run("Compress=0"), 0);
    env.writeFile(QStringLiteral("out/Phone/Card/DCIM/.pk-0abc12.tmp"), QByteArray(5000, 'h'));
    env.writeFile(QStringLiteral("out/Phone/Card/DCIM/Sub/.pk-zz9x00.tmp"), QByteArray(5000, 'h'));
    env.writeFile(QStringLiteral("out/Phone/Card/DCIM/.pk-held00.tmp"), "held");
    env.writeFile(QStringLiteral("out/Phone/Card/DCIM/.pk-notes.tmp"), "the user's");
    QProcess holder;
    holder.setProgram(QStringLiteral("sleep"));
    holder.setArguments({QStringLiteral("120")});
    holder.setStandardInputFile(out(QStringLiteral(".pk-held00.tmp")));
    holder.start();
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_EQ(run("Compress=0"), 0);
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral(".pk-0abc12.tmp"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("Sub/.pk-zz9x00.tmp"))));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral(".pk-held00.tmp"))));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral(".pk-notes.tmp"))));
    holder.kill();
    holder.waitForFinished();
    ASSERT_EQ(run("Compress=0"), 0);
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral(".pk-held00.tmp"))));
    // A device file of that name is a copy like any other.
    file(QStringLiteral("Card/DCIM/.pk-d0d0d0.tmp"), "a device file");
    ASSERT_EQ(run("Compress=0"), 0);
    ASSERT_EQ(run("Compress=0"), 0);
    EXPECT_EQ(testsupport::readFile(out(QStringLiteral(".pk-d0d0d0.tmp"))), "a device file");
    EXPECT_TRUE(log().contains(QStringLiteral("    - Skipped: .pk-d0d0d0.tmp\r\n")));
}

TEST_F(PocketryEndToEnd, ARunKilledDuringAnUpdateLeavesTheOldCopyAndNothingElse)
{
    // Random bytes deflate slowly: the update takes long enough to be cut
    // off while the new copy is being written.
    QByteArray big(48 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i + 8 <= big.size(); i += 8) {
        const quint64 v = QRandomGenerator::global()->generate64();
        memcpy(big.data() + i, &v, 8);
    }
    file(QStringLiteral("Card/DCIM/Sub/big.bin"), "first version\n");
    ASSERT_EQ(run("Compress=1\nOverwrite=1"), 0);
    const QString copy = out(QStringLiteral("Sub/big.bin.gz"));
    const QByteArray old = testsupport::readFile(copy);
    ASSERT_FALSE(old.isEmpty());
    file(QStringLiteral("Card/DCIM/Sub/big.bin"), big);

    const QByteArray task = "[Config]\nDeviceName=Phone\nDestination=" + env.path(QStringLiteral("out/%device%")).toUtf8()
                            + "\nDirCount=1\nCompress=1\nOverwrite=1\n[Directories]\nDir00=Card\\DCIM\n";
    env.writeFile(QStringLiteral("tasks/phone.pkj"), task);
    QProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/Pocketry"));
    p.setArguments({env.path(QStringLiteral("tasks/phone.pkj")), QStringLiteral("/force"), QStringLiteral("/close")});
    p.start();
    ASSERT_TRUE(p.waitForStarted());
    // Cut off once it writes the new copy of big.bin.
    const QString folder = out(QStringLiteral("Sub"));
    ASSERT_TRUE(waitUntilWritingIn(p, folder)) << "the run ended before it was cut off";
    p.kill();
    p.waitForFinished();
    EXPECT_EQ(testsupport::readFile(copy), old);
    // The next run puts the whole new copy in place, and leaves nothing
    // else (a kill in the moment a copy has a name of its own leaves that
    // one behind, until then).
    ASSERT_EQ(run("Compress=1\nOverwrite=1"), 0);
    EXPECT_EQ(tool(QStringLiteral("gzip"), {QStringLiteral("-t"), copy}), 0);
    EXPECT_NE(testsupport::readFile(copy), old);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System), QStringList{});
}

TEST_F(PocketryEndToEnd, ADisplayThatFreezesOrGoesAwayDuringTheRunIsAnErrorLineOfItsLog)
{
    QByteArray big(48 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i + 8 <= big.size(); i += 8) {
        const quint64 v = QRandomGenerator::global()->generate64();
        memcpy(big.data() + i, &v, 8);
    }
    file(QStringLiteral("Card/DCIM/Sub/big.bin"), big);
    const QByteArray task = "[Config]\nDeviceName=Phone\nDestination=" + env.path(QStringLiteral("out/%device%")).toUtf8()
                            + "\nDirCount=1\nCompress=1\nOverwrite=1\n[Directories]\nDir00=Card\\DCIM\n";
    env.writeFile(QStringLiteral("tasks/phone.pkj"), task);
    // A slow phone: the copy of big.bin takes seconds, so that the display
    // fails while the run still works, however busy the machine (a fast
    // copy could end the run before the server was gone).
    faults("[Device]\nDelay=20\n");
    // A desktop shortcut's run on the test's own X server.
    env.unsetEnv("QT_QPA_PLATFORM");
    env.unsetEnv("WAYLAND_DISPLAY");
    for (const int signal : {SIGSTOP, SIGTERM}) {
        SCOPED_TRACE(signal == SIGSTOP ? "the X server freezes" : "the X server goes away");
        testsupport::XvfbServer x;
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        const auto thaw = qScopeGuard([&x] { ::kill(x.pid(), SIGCONT); });
        env.setEnv("DISPLAY", x.display());
        QFile::remove(env.path(QStringLiteral("home/.config/Karvel6/pk-phone.log")));
        QProcess p;
        p.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/Pocketry"));
        p.setArguments({env.path(QStringLiteral("tasks/phone.pkj")), QStringLiteral("/force"), QStringLiteral("/close")});
        p.start();
        ASSERT_TRUE(p.waitForStarted());
        // The display fails once the run writes the copy of big.bin.
        ASSERT_TRUE(waitUntilWritingIn(p, out(QStringLiteral("Sub")))) << "the run ended before the display failed";
        ::kill(x.pid(), signal);
        const bool ended = testsupport::finishOrKill(p, 45000);
        const QByteArray err = p.readAllStandardError();
        ASSERT_TRUE(ended) << err.toStdString();
        const QString line = signal == SIGSTOP ? QStringLiteral("Pocketry: the display DISPLAY=") + x.display()
                                                     + QStringLiteral(" stopped answering during the run; the run "
                                                                      "ended without waiting for it.")
                                               : QStringLiteral("Pocketry: the connection to the display DISPLAY=")
                                                     + x.display() + QStringLiteral(" broke during the run.");
        // Wherever the display failed the run, the run did not finish: a
        // scheduler reads it in the status, a person in standard error and
        // in the run's log.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(line.toUtf8())) << err.toStdString();
        const QString text = log();
        EXPECT_TRUE(text.contains(QStringLiteral("==> Start: "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("  *** ") + line + QStringLiteral("\r\n"))) << text.toStdString();
    }
}

TEST_F(PocketryEndToEnd, ATaskSavedInGermanRunsWithoutLanguageSettings)
{
    // A timer starts the program without any language settings.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LANG"})
        env.unsetEnv(name);
    QFile old(dev(QStringLiteral("Card/DCIM/b.jpg")));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2020, 5, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
    old.close();
    const QByteArray since = QDate::currentDate().addMonths(-1).toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
    ASSERT_EQ(run("Compress=0\n[TimeSlot]\nTimeMode=1\nDateFrom=" + since + "\nDateTo=24.12.2030\nDayTime=06:00:00"), 0);
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("b.jpg"))));
    EXPECT_TRUE(log().contains(QStringLiteral("  2 files copied\r\n"))) << log().toStdString();
    // A date no language reads: the run copies everything, says why and
    // tells the scheduler.
    QDir(out()).removeRecursively();
    EXPECT_EQ(run("Compress=0\n[TimeSlot]\nTimeMode=1\nDateFrom=32.13.2026"), 1);
    EXPECT_TRUE(log().contains(
        QStringLiteral("  *** The time slot of the task cannot be read (DateFrom=32.13.2026): all files are selected\r\n")))
        << log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("b.jpg"))));
}

TEST_F(PocketryEndToEnd, ManyFilesCopiedSideBySideAreLoggedInTurn)
{
    // More files than are decided at a time, a large one among them (copied
    // on its own) and failures here and there: the log reads as if each
    // file had been copied after the one before it.
    QByteArray faultLines;
    QString expected;
    QStringList good, failed;
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        file(QStringLiteral("Card/DCIM/Many/") + name,
             i == 150 ? QByteArray(1536 * 1024, 'L') : QByteArray::number(i).repeated(i + 1));
        expected += QStringLiteral("    + Copied: ") + name + QStringLiteral("\r\n");
        if (i % 37 == 5) {
            faultLines += "[Card\\DCIM\\Many\\" + name.toUtf8() + "]\nStreamFail=0x80070005\n";
            expected += QStringLiteral("  *** System error: Access is denied (0x80070005)\r\n");
            failed.append(name);
        } else {
            good.append(name);
        }
    }
    faults(faultLines);
    EXPECT_EQ(run("Compress=0"), 1);
    const QString text = log();
    const QString heading = QStringLiteral("  Subdirectory: Card\\DCIM\\Many\r\n");
    const qsizetype at = text.indexOf(heading);
    ASSERT_GE(at, 0) << text.toStdString();
    EXPECT_EQ(text.mid(at + heading.size(), expected.size()), expected);
    EXPECT_TRUE(text.contains(QStringLiteral("  %1 files copied\r\n").arg(good.size() + 3)));
    for (const QString &name : std::as_const(good))
        EXPECT_EQ(testsupport::readFile(out(QStringLiteral("Many/") + name)),
                  testsupport::readFile(dev(QStringLiteral("Card/DCIM/Many/") + name)))
            << name.toStdString();
    for (const QString &name : std::as_const(failed))
        EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("Many/") + name))) << name.toStdString();
    EXPECT_EQ(QDir(out(QStringLiteral("Many"))).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System),
              QStringList{});
}

TEST_F(PocketryEndToEnd, TwoDeviceFilesForOneCopyAreTakenInTurn)
{
    // "n.txt" is packed into "n.txt.gz", and the device's own "n.txt.gz"
    // is a type that stays unpacked: both end up under one name. The second
    // replaces the first, as when one file is copied after the other.
    file(QStringLiteral("Card/DCIM/n.txt"), "packed\n");
    file(QStringLiteral("Card/DCIM/n.txt.gz"), "the device's own\n");
    ASSERT_EQ(run("Compress=1\nOverwrite=1"), 0);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("    + Copied: n.txt\r\n    + Updated: n.txt.gz\r\n"))) << text.toStdString();
    EXPECT_EQ(testsupport::readFile(out(QStringLiteral("n.txt.gz"))), "the device's own\n");
    // Under "only new files" the second finds the first in place.
    QDir(out()).removeRecursively();
    ASSERT_EQ(run("Compress=1\nOverwrite=2"), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("    + Copied: n.txt\r\n    - Skipped: n.txt.gz\r\n"))) << log().toStdString();
    EXPECT_EQ(tool(QStringLiteral("gzip"), {QStringLiteral("-t"), out(QStringLiteral("n.txt.gz"))}), 0);
}

TEST_F(PocketryEndToEnd, ATaskWhoseFolderIsGoneTellsTheScheduler)
{
    QDir(dev(QStringLiteral("Card/DCIM"))).removeRecursively();
    EXPECT_EQ(run("Compress=0"), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("  *** No directory selected\r\n"))) << log().toStdString();
}

TEST_F(PocketryEndToEnd, AnEmptyDestinationIsAnError)
{
    // Started in a folder of its own: nothing may land there.
    const QString here = env.path(QStringLiteral("cwd"));
    QDir().mkpath(here);
    env.writeFile(QStringLiteral("tasks/nodest.pkj"), "[Config]\nDeviceName=Phone\nDestination=\nDirCount=1\n"
                                                       "[Directories]\nDir00=Card\\DCIM\n");
    EXPECT_EQ(start({env.path(QStringLiteral("tasks/nodest.pkj")), QStringLiteral("/force"), QStringLiteral("/close")}, here),
              1);
    EXPECT_TRUE(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    const QString text = log(QStringLiteral("nodest"));
    EXPECT_TRUE(text.contains(QStringLiteral("  *** No destination directory specified!\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  No files copied\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("Copied:")));
}

TEST_F(PocketryEndToEnd, AStarDotStarFilterKeepsItsMeaning)
{
    file(QStringLiteral("Card/DCIM/README"), "no extension\n");
    ASSERT_EQ(run("[FileFilter]\nFilterMode=1\nFilter=*.*"), 0);
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("README"))));
    // The settings written on closing keep the mask as it was.
    const QString ini = QString::fromUtf16(reinterpret_cast<const char16_t *>(
        testsupport::readFile(env.path(QStringLiteral("home/.config/Karvel6/Pocketry.ini"))).constData()));
    EXPECT_TRUE(ini.contains(QStringLiteral("Filter=*.*\r\n"))) << ini.toStdString();
}

TEST_F(PocketryEndToEnd, AnotherTimeZoneAndTheProgramsDateFormat)
{
    // Nine hours east of UTC, without a time-zone database: 07:00 there
    // today is still yesterday in UTC, and 05:00 is before the slot.
    env.setEnv("TZ", QStringLiteral("XST-9"));
    env.setEnv("LANGUAGE", QStringLiteral("en"));
    const QDateTime nowThere = QDateTime::currentDateTimeUtc().addSecs(9 * 3600);
    const QDate today = nowThere.date();
    auto stamp = [&](const QString &ARel, int AHour) {
        const QDateTime utc(today, QTime(AHour, 0), Qt::UTC);
        QFile f(dev(ARel));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(utc.addSecs(-9 * 3600), QFileDevice::FileModificationTime));
    };
    stamp(QStringLiteral("Card/DCIM/a.txt"), 7);
    stamp(QStringLiteral("Card/DCIM/b.jpg"), 5);
    ASSERT_EQ(run("[TimeSlot]\nTimeMode=4\nDayTime=06:00:00"), 0);
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("b.jpg"))));
    EXPECT_EQ(QFileInfo(out(QStringLiteral("a.txt"))).lastModified(), QFileInfo(dev(QStringLiteral("Card/DCIM/a.txt"))).lastModified());
    // Start and end in the program's format (English: month/day/year) and
    // in the zone's date.
    const QString text = log();
    for (const char *line : {"==> Start: ", "==> Backup finished: "}) {
        bool found = false;
        for (const QDate &d : {today, QDateTime::currentDateTimeUtc().addSecs(9 * 3600).date()})
            found = found || text.contains(QString::fromLatin1(line) + QStringLiteral("%1/%2/%3 ").arg(d.month()).arg(d.day()).arg(d.year()));
        EXPECT_TRUE(found) << line << text.toStdString();
    }
}

TEST_F(PocketryEndToEnd, AStreamThatCannotBeOpenedIsAnError)
{
    faults("[Card\\DCIM\\a.txt]\nStreamFail=0x80070005\n");
    EXPECT_EQ(run("Compress=0"), 1);
    // As a device file that cannot be read.
    EXPECT_TRUE(log().contains(QStringLiteral("    + Copied: a.txt\r\n  *** System error: Access is denied (0x80070005)\r\n")))
        << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("  2 files copied\r\n")));
}

TEST_F(PocketryEndToEnd, AnUnknownTimeIsNotTodays)
{
    faults("[Card\\DCIM\\a.txt]\nDateModified=fail\n");
    EXPECT_EQ(run("Overwrite=0"), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("*** The modification time of \"a.txt\" cannot be read")));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("a.txt"))));
    // The moment that selected the file is the one the rule "when older"
    // compares: changed now, newer than its copy. In every mode.
    for (const char *mode : {"Compress=0", "Compress=1", "Compress=1\nCompressAsZip=1"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(run(QByteArray("Overwrite=0\n") + mode), 1);
        EXPECT_EQ(run(QByteArray("Overwrite=0\n") + mode), 1);
        EXPECT_TRUE(log().contains(QStringLiteral("  *** The modification time of \"a.txt\" cannot be read\r\n    + Updated: a.txt\r\n")))
            << log().toStdString();
        EXPECT_TRUE(log().contains(QStringLiteral("    - Skipped: b.jpg\r\n")));
    }
}

TEST_F(PocketryEndToEnd, AFileWhoseDateCannotBeReadIsNeverLeftOutInSilence)
{
    // The date counts as now: the slot decides as for a file changed now,
    // and whichever way it decides the run says so and tells the scheduler.
    // In the folder and in a sub-folder, with and without a filter.
    faults("[Card\\DCIM\\a.txt]\nDateModified=fail\n[Card\\DCIM\\Sub\\c.txt]\nDateModified=fail\n");
    struct Case
    {
        const char *slot;
        bool copied;
    } cases[] = {
        {"TimeMode=5\nDays=30", true},
        {"TimeMode=6\nDays=2", false},
        {"TimeMode=4\nDayTime=00:00:00", true},
        {"TimeMode=2\nDateTo=2000-01-01", false},
        {"TimeMode=1\nDateFrom=2000-01-01", true},
    };
    for (const Case &c : cases) {
        for (const char *filter : {"", "[FileFilter]\nFilterMode=1\nFilter=*.txt\n"}) {
            SCOPED_TRACE(std::string(c.slot) + " " + filter);
            QDir(env.path(QStringLiteral("out"))).removeRecursively();
            EXPECT_EQ(run(QByteArray("Overwrite=1\n") + filter + "[TimeSlot]\n" + c.slot), 1);
            const QString text = log();
            for (const char *name : {"a.txt", "c.txt"}) {
                const QString error = QStringLiteral("  *** The modification time of \"%1\" cannot be read\r\n").arg(QLatin1String(name));
                const QString copy = QStringLiteral("    + Copied: %1\r\n").arg(QLatin1String(name));
                EXPECT_TRUE(text.contains(c.copied ? error + copy : error)) << name << text.toStdString();
                EXPECT_EQ(text.contains(copy), c.copied) << name;
            }
            EXPECT_EQ(QFileInfo::exists(out(QStringLiteral("a.txt"))), c.copied);
            EXPECT_EQ(QFileInfo::exists(out(QStringLiteral("Sub/c.txt"))), c.copied);
        }
    }
    // A file the filter leaves out is not asked for its date.
    EXPECT_EQ(run("[FileFilter]\nFilterMode=1\nFilter=*.jpg\n[TimeSlot]\nTimeMode=6\nDays=0"), 0);
    EXPECT_FALSE(log().contains(QStringLiteral("a.txt")));
}

TEST_F(PocketryEndToEnd, ForceWithoutCloseKeepsTheWindowAndWritesNoLog)
{
    env.setEnv("KARVEL_QUIT_AFTER_MS", QStringLiteral("4000"));
    env.writeFile(QStringLiteral("tasks/open.pkj"), "[Config]\nDeviceName=Phone\nDestination=" + env.path(QStringLiteral("out/%device%")).toUtf8()
                                                       + "\nDirCount=1\n[Directories]\nDir00=Card\\DCIM\n");
    start({env.path(QStringLiteral("tasks/open.pkj")), QStringLiteral("/force")});
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("home/.config/Karvel6/pk-open.log"))));
}

TEST_F(PocketryEndToEnd, DeviceGoneDuringTheRun)
{
    // The device is pulled out while the first file is read: that file and
    // every one after it fail with the device's own error, nothing is
    // counted that was not copied, nothing half-written stays, and the run
    // ends with its log and a failure for the scheduler. In every mode.
    faults("[Device]\nUnplugAfterReads=1\n[Card\\DCIM\\Sub\\c.txt]\nShortReads=1\n");
    for (const char *mode : {"Compress=0", "Compress=1", "Compress=1\nCompressAsZip=1"}) {
        SCOPED_TRACE(mode);
        QDir(env.path(QStringLiteral("out"))).removeRecursively();
        EXPECT_EQ(run(mode), 1);
        const QString text = log();
        EXPECT_TRUE(text.contains(QStringLiteral("  Subdirectory: Card\\DCIM\\Sub\r\n    + Copied: c.txt\r\n"
                                                 "  *** System error: The device is not connected (0x8007048F)\r\n")))
            << text.toStdString();
        // The two files of the folder above cannot even be opened any more,
        // which reads as the failed read does.
        EXPECT_EQ(text.count(QStringLiteral("  *** System error: The device is not connected (0x8007048F)\r\n")), 3)
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("  No files copied\r\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("==> Backup finished: ")));
        QStringList left;
        for (QDirIterator it(env.path(QStringLiteral("out")), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
             it.hasNext();)
            left << it.next();
        EXPECT_EQ(left, QStringList{});
    }
}

TEST_F(PocketryEndToEnd, ADeviceFailingPartWayReadsAsItsOwnErrorInEveryMode)
{
    // c.txt has 100000 bytes: the first, a middle and the last byte fail;
    // a failure after the last byte ends the data, as a plain copy never
    // asks for more. A stream that cannot be opened reads as one that
    // cannot be read; a size the device gets wrong reads as what the data
    // did (more of it, or an end before the size), in every mode alike.
    struct Case
    {
        const char *fault;
        const char *line; // empty: copied
    } cases[] = {
        {"ReadFailAt=0:0x80004005", "  *** System error: Unspecified error (0x80004005)\r\n"},
        {"ReadFailAt=50000:0x8007048F", "  *** System error: The device is not connected (0x8007048F)\r\n"},
        {"ReadFailAt=99999:0x8007048F", "  *** System error: The device is not connected (0x8007048F)\r\n"},
        {"ReadFailAt=100000:0x8007048F", ""},
        {"StreamFail=0x80004005", "  *** System error: Unspecified error (0x80004005)\r\n"},
        {"Size=10", "  *** The source delivered more data than its size.\r\n"},
        {"Size=0", "  *** The source delivered more data than its size.\r\n"},
        {"Size=200000", "  *** System error: The end of the file has been reached (0x00070026)\r\n"},
    };
    struct Mode
    {
        const char *config;
        const char *copy;
    } modes[] = {{"Compress=0", "Sub/c.txt"},
                 {"Compress=1\nNoCompTypes=jpg", "Sub/c.txt.gz"},
                 {"Compress=1\nCompressAsZip=1\nNoCompTypes=jpg", "Sub/c.txt.zip"},
                 {"Compress=1\nCompressAsZip=1\nNoCompTypes=txt", "Sub/c.txt.zip"}}; // stored
    for (const Case &c : cases) {
        faults(QByteArray("[Card\\DCIM\\Sub\\c.txt]\n") + c.fault + "\n");
        for (const Mode &m : modes) {
            SCOPED_TRACE(std::string(c.fault) + " " + m.config);
            QDir(env.path(QStringLiteral("out"))).removeRecursively();
            EXPECT_EQ(run(m.config), *c.line ? 1 : 0);
            const QString text = log();
            const QString copy = out(QString::fromLatin1(m.copy));
            if (*c.line) {
                EXPECT_TRUE(text.contains(QStringLiteral("    + Copied: c.txt\r\n") + QString::fromLatin1(c.line))) << text.toStdString();
                EXPECT_FALSE(QFileInfo::exists(copy));
                EXPECT_TRUE(text.contains(QStringLiteral("  2 files copied\r\n")));
                continue;
            }
            EXPECT_FALSE(text.contains(QStringLiteral("***"))) << text.toStdString();
            if (copy.endsWith(QLatin1String(".gz"))) {
                EXPECT_EQ(tool(QStringLiteral("gzip"), {QStringLiteral("-t"), copy}), 0);
            } else if (copy.endsWith(QLatin1String(".zip"))) {
                EXPECT_EQ(tool(QStringLiteral("unzip"), {QStringLiteral("-tqq"), copy}), 0);
                EXPECT_EQ(tool(QStringLiteral("7z"), {QStringLiteral("t"), copy}), 0);
            } else {
                EXPECT_EQ(tool(QStringLiteral("cmp"), {dev(QStringLiteral("Card/DCIM/Sub/c.txt")), copy}), 0);
            }
        }
    }
}

TEST_F(PocketryEndToEnd, ShortDatesAreReadInTheRunsLanguageOrNotGuessed)
{
    // A Spanish or French task's 3/4/2025 is 3 April for a French run; an
    // English run reads its own 4 March; a run without a language (as a
    // timer starts it, LANGUAGE then counting for nothing, as for its
    // texts) cannot tell and says so instead of guessing. Each value is read
    // on its own: one that cannot be read costs no other, is an error line,
    // and goes back into the settings as it stood.
    struct Case
    {
        const char *lang;     // empty: no language variables at all
        const char *language; // LANGUAGE, or nullptr
        const char *slot;
        const char *line;     // the error line, empty: none
        const char *kept;     // what the settings written on closing hold
    } cases[] = {
        {"fr_FR.UTF-8", nullptr, "TimeMode=1\nDateFrom=3/4/2025", "", "TimeMode=1 DateFrom=2025-04-03"},
        {"fr_FR.UTF-8", nullptr, "TimeMode=1\nDateFrom=03/04/2025", "", "TimeMode=1 DateFrom=2025-04-03"},
        {"en_US.UTF-8", nullptr, "TimeMode=1\nDateFrom=3/4/2025", "", "TimeMode=1 DateFrom=2025-03-04"},
        {"C", nullptr, "TimeMode=1\nDateFrom=03/04/2025",
         "The time slot of the task cannot be read (DateFrom=03/04/2025): all files are selected", "TimeMode=1 DateFrom=03/04/2025"},
        {"POSIX", nullptr, "TimeMode=1\nDateFrom=3/4/2025",
         "The time slot of the task cannot be read (DateFrom=3/4/2025): all files are selected", "TimeMode=1 DateFrom=3/4/2025"},
        {"", nullptr, "TimeMode=1\nDateFrom=03/04/2025",
         "The time slot of the task cannot be read (DateFrom=03/04/2025): all files are selected", "TimeMode=1 DateFrom=03/04/2025"},
        {"C.UTF-8", nullptr, "TimeMode=1\nDateFrom=2025-04-03", "", "TimeMode=1 DateFrom=2025-04-03"},
        {"C", ":fr", "TimeMode=1\nDateFrom=03/04/2025",
         "The time slot of the task cannot be read (DateFrom=03/04/2025): all files are selected", "TimeMode=1 DateFrom=03/04/2025"},
        {"C", "fr", "TimeMode=1\nDateFrom=03/04/2025",
         "The time slot of the task cannot be read (DateFrom=03/04/2025): all files are selected", "TimeMode=1 DateFrom=03/04/2025"},
        {"en_US.UTF-8", "fr", "TimeMode=1\nDateFrom=03/04/2025", "", "TimeMode=1 DateFrom=2025-04-03"},
        {"en_US.UTF-8", nullptr, "TimeMode=0\nDayTime=7h30\nDateFrom=2026-11-03\nDateTo=2026-11-20",
         "A value of the task's time slot cannot be read (DayTime=7h30)",
         "TimeMode=0 DayTime=7h30 DateFrom=2026-11-03 DateTo=2026-11-20"},
        {"de_DE.UTF-8", nullptr, "TimeMode=3\nDateFrom=03/04/2025\nDateTo=20/11/2026\nDayTime=07:30:00\nDays=12",
         "Der Zeitraum des Auftrags kann nicht gelesen werden (DateFrom=03/04/2025): alle Dateien werden ausgew\u00e4hlt",
         "TimeMode=3 Days=12 DayTime=07:30:00 DateFrom=03/04/2025 DateTo=2026-11-20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + (c.language ? c.language : "-") + " " + c.slot);
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LANG"})
            env.unsetEnv(name);
        if (*c.lang)
            env.setEnv("LANG", QString::fromLatin1(c.lang));
        if (c.language)
            env.setEnv("LANGUAGE", QString::fromLatin1(c.language));
        const QString ini = env.path(QStringLiteral("home/.config/Karvel6/Pocketry.ini"));
        QFile::remove(ini);
        EXPECT_EQ(run(QByteArray("Compress=0\n[TimeSlot]\n") + c.slot), *c.line ? 1 : 0);
        const QString text = log();
        if (*c.line)
            EXPECT_TRUE(text.contains(QStringLiteral("  *** ") + QString::fromUtf8(c.line) + QStringLiteral("\r\n"))) << text.toStdString();
        else
            EXPECT_FALSE(text.contains(QStringLiteral("***"))) << text.toStdString();
        const QString settings = QString::fromUtf16(reinterpret_cast<const char16_t *>(testsupport::readFile(ini).constData()));
        for (const QString &kept : QString::fromLatin1(c.kept).split(QLatin1Char(' ')))
            EXPECT_TRUE(settings.contains(kept + QStringLiteral("\r\n"))) << kept.toStdString() << settings.toStdString();
    }
}

TEST_F(PocketryEndToEnd, TheTodayFromTimeOutlivesAnUnattendedRunOfAnotherSlot)
{
    // A task under another slot still holds the "Today from" time; the
    // settings written at the end of its run keep it, in a 12-hour
    // language too.
    for (const char *lang : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(lang);
        env.setEnv("LANG", QString::fromLatin1(lang));
        const QString ini = env.path(QStringLiteral("home/.config/Karvel6/Pocketry.ini"));
        QFile::remove(ini);
        ASSERT_EQ(run("Compress=0\n[TimeSlot]\nTimeMode=5\nDays=30\nDayTime=07:30:00"), 0);
        const QString settings = QString::fromUtf16(reinterpret_cast<const char16_t *>(testsupport::readFile(ini).constData()));
        EXPECT_TRUE(settings.contains(QStringLiteral("DayTime=07:30:00\r\n"))) << settings.toStdString();
    }
}

TEST_F(PocketryEndToEnd, AFolderThatIsNotEnumerated)
{
    // A folder the device refuses to list, or stops listing part-way: the
    // tree says so, and the run too, which has not backed it up.
    struct Case
    {
        const char *faults;
        const char *line;
    } cases[] = {
        {"[Card\\DCIM\\Sub]\nEnumFail=0x80070005\n",
         "  *** Object \"Card\\DCIM\\Sub\" (Sub): Access is denied (0x80070005)\r\n"},
        {"[Card\\DCIM]\nNextFailAfter=0:0\n", "  *** Object \"Card\\DCIM\" (DCIM): Unspecified error (0x80004005)\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        QDir(env.path(QStringLiteral("out"))).removeRecursively();
        faults(c.faults);
        EXPECT_EQ(run("Compress=0"), 1);
        const QString text = log();
        EXPECT_TRUE(text.contains(QStringLiteral("* Errors occurred when reading the directory structure:")));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.line))) << text.toStdString();
    }
    // The first case copied what it could list.
    faults("[Card\\DCIM\\Sub]\nEnumFail=0x80070005\n");
    QDir(env.path(QStringLiteral("out"))).removeRecursively();
    EXPECT_EQ(run("Compress=0"), 1);
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("Sub/c.txt"))));
    // A folder outside the task's selection that cannot be listed is no
    // error of this task.
    faults("[Card\\Other]\nEnumFail=0x80070005\n");
    file(QStringLiteral("Card/Other/x.txt"), "x");
    EXPECT_EQ(run("Compress=0"), 0);
}

TEST_F(PocketryEndToEnd, ANameThatCannotBeReadMeansNotReady)
{
    faults("[Device]\nNameFail=0x8007001F\n");
    EXPECT_EQ(run("Compress=0"), 1);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("1 portable device found")));
    EXPECT_TRUE(text.contains(QStringLiteral("Portable device \"Phone\" is not ready!")));
}

TEST_F(PocketryEndToEnd, AMissingTaskFileIsReported)
{
    EXPECT_EQ(start({env.path(QStringLiteral("tasks/none")), QStringLiteral("/f"), QStringLiteral("/c")}), 1);
    EXPECT_TRUE(log(QStringLiteral("none")).contains(QStringLiteral("  *** Task file not found: ")));
}

TEST_F(PocketryEndToEnd, WithoutAnyDisplayTheUnattendedRunFinishes)
{
    // As cron and systemd timers start it: no display variables at all and
    // no platform chosen for Qt.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.unsetEnv(name);
    ASSERT_EQ(run("Compress=1"), 0) << "not Qt's abort (134) nor the refused window (1)";
    EXPECT_EQ(tool(QStringLiteral("gzip"), {QStringLiteral("-t"), out(QStringLiteral("a.txt.gz"))}), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("  3 files copied\r\n")));
    EXPECT_TRUE(log().contains(QStringLiteral("==> Backup finished: ")));

    // A run with an error line tells the scheduler it failed.
    faults("[Card\\DCIM\\a.txt]\nStreamFail=0x80070005\n");
    EXPECT_EQ(run("Compress=0"), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("  *** System error: Access is denied (0x80070005)")));

    // A start that would show the window to a person says why it cannot:
    // without a task, and with a task that waits for the user.
    env.writeFile(QStringLiteral("tasks/open.pkj"), "[Config]\nDeviceName=Phone\n");
    for (const QStringList &args : {QStringList{}, QStringList{env.path(QStringLiteral("tasks/open.pkj")), QStringLiteral("/close")}}) {
        QProcess window;
        window.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Pocketry"), args);
        ASSERT_TRUE(window.waitForFinished(60000));
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), 1);
        // Qt may add lines of its own (a missing XDG_RUNTIME_DIR, ...).
        EXPECT_TRUE(testsupport::hasLine(
            window.readAllStandardError(),
            "Pocketry: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)."));
    }
}

TEST_F(PocketryEndToEnd, WithoutADisplayItWritesWhatAWindowOnAScreenWrites)
{
    // Nobody sees the window of a run without a display, so it skips what
    // only a person would see; the log and the settings are the same.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
        env.unsetEnv(name);
    auto written = [this](bool ADisplay) {
        if (ADisplay)
            env.setEnv("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
        else
            env.unsetEnv("QT_QPA_PLATFORM");
        const QString ini = env.path(QStringLiteral("home/.config/Karvel6/Pocketry.ini"));
        QFile::remove(ini);
        QDir(env.path(QStringLiteral("out"))).removeRecursively();
        EXPECT_EQ(run("[FileFilter]\nFilterMode=2\nFilter=*.jpg\n[TimeSlot]\nTimeMode=5\nDays=30"), 0);
        // The start and end lines hold the time of the run.
        QStringList lines = log().split(QStringLiteral("\r\n"));
        lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(QStringLiteral("==> ")); }),
                    lines.end());
        return std::make_pair(lines, testsupport::readFile(ini));
    };
    const auto unseen = written(false);
    const auto seen = written(true);
    EXPECT_EQ(unseen.first, seen.first);
    EXPECT_EQ(unseen.second, seen.second);
    EXPECT_TRUE(unseen.first.contains(QStringLiteral("    + Copied: a.txt")));
    EXPECT_FALSE(unseen.first.contains(QStringLiteral("    + Copied: b.jpg")));
    EXPECT_FALSE(unseen.second.isEmpty());
}

} // namespace
