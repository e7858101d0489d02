#include "foundation/WinApiUtils.h"
#include "foundation/WinExecute.h"
#include "platform/ErrorCodes.h"
#include "platform/PlatformRoot.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace {

TEST(WinApiUtils, UserAndComputerNames)
{
    // The entry lies in storage that a later call may overwrite, so the name is copied at once.
    const passwd *pw = getpwuid(geteuid());
    ASSERT_TRUE(pw);
    const QString user = QString::fromLocal8Bit(pw->pw_name);
    EXPECT_EQ(GetWinUserName(), user);

    const QString computer = GetWinComputerName();
    EXPECT_FALSE(computer.isEmpty());
    // Just the host's own name is wanted, without a domain part.
    EXPECT_FALSE(computer.contains('.'));
    EXPECT_EQ(GetDomainUserName(), computer + "\\" + user);
    QString name;
    ASSERT_TRUE(GetUserNameByFormat(NameSamCompatible, name));
    EXPECT_EQ(name, computer + "\\" + user);
    // A format that is not supported must leave the output untouched, unlike the version calls
    // below, which clear theirs.
    name = "unchanged";
    EXPECT_FALSE(GetUserNameByFormat(0, name));
    EXPECT_FALSE(GetUserNameByFormat(12345, name));
    EXPECT_EQ(name, QStringLiteral("unchanged"));
}

TEST(WinApiUtils, Folders)
{
    testsupport::TestEnvironment env;
    env.setEnv("TMPDIR", env.path("tmp"));
    QDir().mkpath(env.path("tmp"));
    EXPECT_EQ(GetTempDirectory(), env.path("tmp") + "/");
    // Whether or not the variable ends in a slash, the result has exactly one.
    env.setEnv("TMPDIR", env.path("tmp") + "/");
    EXPECT_EQ(GetTempDirectory(), env.path("tmp") + "/");

    EXPECT_EQ(GetWindowsFolder(), QStringLiteral("/"));
    env.unsetEnv("ALLUSERSPROFILE");
    EXPECT_EQ(GetAllUsersDir(), QStringLiteral("/var/lib"));
    env.setEnv("ALLUSERSPROFILE", env.path("all"));
    EXPECT_EQ(GetAllUsersDir(), env.path("all"));
    env.unsetEnv("PUBLIC");
    // Without its variable this folder is empty, while the one for all users falls back to
    // /var/lib.
    EXPECT_EQ(GetPublicDir(), QString());
    env.setEnv("PUBLIC", env.path("public"));
    EXPECT_EQ(GetPublicDir(), env.path("public"));
}

TEST(WinApiUtils, SystemVersionAndPlatform)
{
    // The bitness that captions, the about box and the registry view follow
    // is the one of the program file that runs: its ELF header's class.
    QFile self(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    // Four bytes of magic number and then the class byte at index 4, which is 2 for a 64-bit file.
    const QByteArray header = self.read(5);
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    ASSERT_TRUE(header.startsWith("\x7f" "ELF"));
    EXPECT_EQ(IsNative64BitProcess(), header.at(4) == 2) << "ELF class " << int(header.at(4));
    // The later a system the checks ask for, the more it has: whatever
    // one says, every earlier one says too (Linux has all they stand for).
    EXPECT_TRUE(IsVistaOrLater());
    // Written as an implication: it fails only if the later system is reported and the earlier one
    // is not.
    EXPECT_TRUE(!IsVistaOrLater() || IsWin2000OrLater());
    EXPECT_TRUE(!IsWin2000OrLater() || IsWinNT4OrLater());
    // Wine is told by its system library, which a Linux program cannot load.
    EXPECT_EQ(IsWine(), LoadLibraryQuiet(QStringLiteral("ntdll.dll"), SEM_FAILCRITICALERRORS) != nullptr);
}

TEST(WinApiUtils, LoadLibraryQuiet)
{
    void *h = LoadLibraryQuiet("libz.so.1", SEM_NOOPENFILEERRORBOX);
    ASSERT_TRUE(h);
    // Finding a known symbol shows that the handle stands for the loaded library and is not merely
    // non-null.
    EXPECT_TRUE(dlsym(h, "crc32"));
    dlclose(h);
    EXPECT_FALSE(LoadLibraryQuiet("powrprof.dll", SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS));
}

TEST(WinApiUtils, ReadVersionInfoOfStandIn)
{
    TFileVersionInfo info;
    // The file has no comment entry, so the old value must be gone after reading.
    info.Comments = "stale";
    ASSERT_TRUE(ReadVersionInfo(testsupport::standinProgram(), info));
    EXPECT_EQ(info.Company, QStringLiteral("Veltro Software"));
    EXPECT_EQ(info.Description, QStringLiteral("Karvel backup (test stand-in)"));
    EXPECT_EQ(info.Version, QStringLiteral("6.2.1.40"));
    EXPECT_EQ(info.InternalName, QStringLiteral("Karvel"));
    EXPECT_EQ(info.Copyright, QStringLiteral("(c) 2006-2026 Veltro Software"));
    EXPECT_EQ(info.Comments, QString());
    EXPECT_EQ(info.ProductName, QStringLiteral("Karvel"));
    EXPECT_EQ(info.ProductVersion, QStringLiteral("6.2.1.40"));
    EXPECT_EQ(GetFileVersionNumber(testsupport::standinProgram(), "9.9.9"), QStringLiteral("6.2.1"));
}

TEST(WinApiUtils, VersionInfoValuesAreRightTrimmed)
{
    testsupport::TestEnvironment env;
    // The block holds key=value lines between two markers and sits amid other bytes, so it has to
    // be searched for. The literals are split after \x01 where F or E follows, as both would be
    // read as hexadecimal digits.
    const QByteArray block = QByteArray("\x01KVVERSION") + "INFO\x01" + "FileVersion=2.5  \nCompanyName=  Ve ltro \t\n"
                             + "LegalTradeMarks=ignored\n" + "\x01" + "END\x01";
    const QString file = env.writeFile("prog", "ELF..." + block + "...");
    TFileVersionInfo info;
    ASSERT_TRUE(ReadVersionInfo(file, info));
    EXPECT_EQ(info.Version, QStringLiteral("2.5"));
    // Blanks in front and inside stay; only the blank and the tab at the end go.
    EXPECT_EQ(info.Company, QStringLiteral("  Ve ltro"));
    // The last part is dropped however many there are, so 2.5 gives 2.
    EXPECT_EQ(GetFileVersionNumber(file, "x"), QStringLiteral("2"));
}

TEST(WinApiUtils, FileWithoutVersionInfo)
{
    testsupport::TestEnvironment env;
    const QString file = env.writeFile("plain.exe", QByteArray(10000, '\0'));
    // All eight fields start filled, so the loop below proves that a failed read empties each of
    // them.
    TFileVersionInfo info{"a", "b", "c", "d", "e", "f", "g", "h"};
    EXPECT_FALSE(ReadVersionInfo(file, info));
    for (const QString *f : {&info.Company, &info.Description, &info.Version, &info.InternalName, &info.Copyright,
                             &info.Comments, &info.ProductName, &info.ProductVersion})
        EXPECT_TRUE(f->isEmpty());
    // The fallback comes back whole, without losing its last part, and a missing file is treated
    // the same way.
    EXPECT_EQ(GetFileVersionNumber(file, "1.0.0"), QStringLiteral("1.0.0"));
    EXPECT_EQ(GetFileVersionNumber(env.path("missing"), "1.0.0"), QStringLiteral("1.0.0"));
}

TEST(WinApiUtils, ProcessChecks)
{
    testsupport::TestEnvironment env;
    const QString dir = env.path("bin");
    const QString exe = testsupport::installStandin(dir);
    ASSERT_FALSE(exe.isEmpty());
    // The delay keeps the program alive while the checks below look for it.
    ASSERT_TRUE(testsupport::writeStandinRules(dir, {"delay=3000"}));

    // The quotes keep the path in one piece should it contain blanks.
    TProcessHandle h = StartProcess('"' + exe + '"', QString());
    ASSERT_TRUE(h);
    // The flag chooses what is compared: false the file name, true the full path. Case is ignored
    // in both.
    EXPECT_TRUE(IsProcessRunning("KARVEL.EXE", false));
    EXPECT_TRUE(IsProcessRunning("karvel.exe", false));
    EXPECT_TRUE(IsProcessRunning(exe, true));
    EXPECT_TRUE(IsProcessRunning(exe.toUpper(), true));
    EXPECT_FALSE(IsProcessRunning(exe, false)) << "a path is no file name";
    EXPECT_FALSE(IsProcessRunning("Karvel.exe", true)) << "a file name is no path";
    EXPECT_FALSE(IsProcessRunning("No-Such-Program-8342.exe", false));
    EXPECT_FALSE(IsProcessRunning("", false));
    EXPECT_EQ(GetProcessImageName(static_cast<uint32_t>(h->pid())), exe);
    EXPECT_EQ(GetProcessImageName(0), QString());

    // Waits for the program to end, so that the next check cannot still find it.
    EXPECT_EQ(WaitForProcess(h, 0, false), 0);
    // By its path: other tests may run a stand-in of the same name meanwhile.
    EXPECT_FALSE(IsProcessRunning(exe, true));
}

TEST(WinApiUtils, NoAlternateDataStreams)
{
    testsupport::TestEnvironment env;
    const QString file = env.writeFile("data.txt", "content");
    TWin32FindStream s;
    // Old values, to show that the failing call resets the size, the name and the handle.
    s.Size = 99;
    s.Name = "::$DATA";
    s.FindHandle = 1;
    EXPECT_EQ(FindFirstFileStream(file, s), 38);
    EXPECT_EQ(s.FindHandle, INVALID_FIND_HANDLE);
    EXPECT_EQ(s.Size, 0);
    EXPECT_TRUE(s.Name.isEmpty());
    EXPECT_EQ(FindNextFileStream(s), 38);
    // The codes differ, so a caller can tell an existing file without streams, 38, from a missing
    // file, 2.
    EXPECT_EQ(FindFirstFileStream(env.path("missing.txt"), s), 2);
    EXPECT_EQ(s.FindHandle, INVALID_FIND_HANDLE);
}

TEST(WinApiUtils, SuspendAndShutdownBlockReasonAreRecorded)
{
    testsupport::TestEnvironment env;
    // Must hold before the next calls: when recorded, a suspend ends up in the log.
    ASSERT_TRUE(platform::actionsRecorded());
    QWidget w;
    w.setObjectName("MainForm");
    // The last argument appears reversed in the log: false is written as wakeevents=1.
    EXPECT_TRUE(SuspendSystem(true, false, false));
    EXPECT_TRUE(ClearShutdownBlockReason(&w));
    const QStringList lines = QString::fromUtf8(testsupport::readFile(env.platformRoot() + "/actions.log"))
                                  .split('\n', Qt::SkipEmptyParts);
    // Stops here on another count, since both lines are then read by index.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("\thibernate\tforce=0 wakeevents=1"));
    // The window is named in the log by its object name.
    EXPECT_TRUE(lines[1].endsWith("\tclear-shutdown-block-reason\tMainForm"));
}

} // namespace
