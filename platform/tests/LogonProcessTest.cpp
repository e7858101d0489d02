// Starts under an account: who counts as the caller's own account, the
// refusal without root, and (as root, with the throw-away account that
// .ci/run creates and names in KARVEL_TEST_ACCOUNT and
// KARVEL_TEST_ACCOUNT_PASSWORD) the PAM check and the switch of user.

#include "platform/LogonProcess.h"

#include "platform/AccountCheck.h"
#include "platform/ErrorCodes.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

using namespace platform;

// The domain ends at the first backslash and later ones stay in the user part: a\b\c gives "a" and
// "b\c". A name without a backslash goes whole into the user part.
TEST(LogonProcess, SplitAccountAtTheFirstBackslash)
{
    struct Row
    {
        const char *account;
        const char *domain;
        const char *user;
    };
    const Row rows[] = {{"office\\backup", "office", "backup"},
                        {"a\\b\\c", "a", "b\\c"},
                        {"backup", "", "backup"},
                        {"\\backup", "", "backup"},
                        {"", "", ""}};
    for (const Row &r : rows) {
        // Fresh strings for each row, so an output left unset cannot pass with the value of the
        // row before.
        QString domain;
        QString user;
        splitAccount(QString::fromUtf8(r.account), domain, user);
        EXPECT_EQ(domain, QString::fromUtf8(r.domain)) << r.account;
        EXPECT_EQ(user, QString::fromUtf8(r.user)) << r.account;
    }
}

// The login name is compared with case, the machine name without: "Alice" is not alice, but
// "desk7" matches "Desk7". A dot stands for this machine, and a foreign domain such as "office"
// makes even the right login name another account.
TEST(LogonProcess, CurrentAccountByLoginNameAndDomain)
{
    const LogonIdentity id{QStringLiteral("alice"), QStringLiteral("Desk7"), false};
    struct Row
    {
        const char *user;
        const char *domain;
        bool current;
    };
    const Row rows[] = {
        {"alice", "", true},       {"alice", ".", true},       {"alice", "Desk7", true},
        {"alice", "desk7", true},  {"Alice", "", false},       {"alice", "office", false},
        {"bob", "", false},        {"", "", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(isCurrentAccount(QString::fromUtf8(r.user), QString::fromUtf8(r.domain), id), r.current)
            << r.user << "@" << r.domain;
}

TEST(LogonProcess, OwnAccountStartsWithoutPassword)
{
    testsupport::TestEnvironment env;
    const QString dir = env.path(QStringLiteral("prog"));
    const QString exe = testsupport::installStandin(dir);
    ASSERT_FALSE(exe.isEmpty());
    const QString me = currentLogonIdentity().loginName;
    // Starts at a value that is not success, so the check for 0 shows that the call has set it.
    uint32_t error = 99;
    auto child = startProcessAsUser(me, QStringLiteral("."), QString(), exe + QStringLiteral(" /a"), error);
    ASSERT_TRUE(child);
    EXPECT_EQ(error, 0u);
    child->wait(-1);
    const auto runs = testsupport::readStandinRecord(dir);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].uid, static_cast<qint64>(getuid()));
    // A start under the own account keeps the caller's HOME, here the one of the test environment
    // and not the one in the account database.
    EXPECT_EQ(runs[0].home, env.home());
    EXPECT_EQ(runs[0].arguments, QStringList{QStringLiteral("/a")});
}

TEST(LogonProcess, AnotherAccountWithoutRootStartsNothing)
{
    testsupport::TestEnvironment env;
    const QString dir = env.path(QStringLiteral("prog"));
    const QString exe = testsupport::installStandin(dir);
    // Puts a caller without root in place of the real one, so the refusal is reached even when the
    // tests themselves run as root.
    ScopedLogonIdentity notRoot({QStringLiteral("alice"), QStringLiteral("desk7"), false});
    bool checked = false;
    // This check would accept every password. The flag shows that the refusal comes before the
    // password is looked at. It is captured by reference and therefore declared before the check
    // that uses it.
    ScopedAccountCheck check([&](const QString &, const QString &) {
        checked = true;
        return 0u;
    });
    uint32_t error = 0;
    auto child = startProcessAsUser(QStringLiteral("bob"), QString(), QStringLiteral("pw"), exe, error);
    EXPECT_FALSE(child);
    // The refusal for missing rights has its own code, different from the 1326 given for a wrong
    // password.
    EXPECT_EQ(error, 1314u);
    EXPECT_FALSE(checked);
    EXPECT_TRUE(testsupport::readStandinRecord(dir).isEmpty());
}

namespace {

// The throw-away account of .ci/run, or a reason to skip.
bool testAccount(QString &name, QString &password, std::string &why)
{
    // Root is tested first because the start under another account needs it whatever the variables
    // say. The reason is filled in only when the result is false.
    if (geteuid() != 0) {
        why = "needs root";
        return false;
    }
    name = qEnvironmentVariable("KARVEL_TEST_ACCOUNT");
    password = qEnvironmentVariable("KARVEL_TEST_ACCOUNT_PASSWORD");
    if (name.isEmpty() || password.isEmpty()) {
        why = "no throw-away account (only .ci/run creates one)";
        return false;
    }
    return true;
}

// A folder the other account can run the stand-in from and write its
// record into.
struct OpenFolder
{
    OpenFolder()
    {
        // Qt keeps one hex digit each for owner, user, group and others, so 0x7777 gives all of
        // them read, write and execute. QTemporaryDir creates its folder for the owner alone,
        // which would shut the other account out.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        exe = testsupport::installStandin(dir.path());
    }
    QTemporaryDir dir;
    QString exe;
};

} // namespace

TEST(LogonProcess, RootStartsUnderTheAccountWithTheRightPassword)
{
    QString name;
    QString password;
    std::string why;
    if (!testAccount(name, password, why))
        GTEST_SKIP() << why;
    const passwd *pw = getpwnam(name.toLocal8Bit().constData());
    ASSERT_NE(pw, nullptr);
    // getpwnam returns storage that a later call may overwrite, so the uid and home are copied out
    // before the start.
    const qint64 uid = pw->pw_uid;
    const QString home = QString::fromLocal8Bit(pw->pw_dir);

    OpenFolder folder;
    ASSERT_FALSE(folder.exe.isEmpty());
    uint32_t error = 99;
    auto child = startProcessAsUser(name, QString(), password, folder.exe + QStringLiteral(" /x"), error);
    ASSERT_TRUE(child) << error;
    child->wait(-1);
    uint32_t code = 99;
    uint32_t codeError = 0;
    ASSERT_TRUE(child->exitCode(code, codeError));
    EXPECT_EQ(code, 0u);
    const auto runs = testsupport::readStandinRecord(folder.dir.path());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].uid, uid);
    // Unlike a start under the own account, this one gets the home from the account database.
    EXPECT_EQ(runs[0].home, home);

    // Wrong password and unknown account: 1326, nothing started.
    child = startProcessAsUser(name, QString(), password + QStringLiteral("x"), folder.exe, error);
    EXPECT_FALSE(child);
    EXPECT_EQ(error, 1326u);
    child = startProcessAsUser(name + QStringLiteral("-none"), QString(), password, folder.exe, error);
    EXPECT_FALSE(child);
    EXPECT_EQ(error, 1326u);
    // The one entry is from the successful start above, so a count of 1 shows that neither failed
    // attempt ran the program.
    EXPECT_EQ(testsupport::readStandinRecord(folder.dir.path()).size(), 1);
}
