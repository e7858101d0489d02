/*
 * Checks when a mail profile folder counts as in use: its "lock" link names a live process, or
 * another process holds an fcntl lock on .parentlock. Files that merely exist do not count, since
 * a client that ended can leave them behind.
 */
#include "platform/MailClientLock.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

TEST(MailClientLock, StaleFilesAreNoLock)
{
    testsupport::TestEnvironment env;
    const QString dir = env.path("profile");
    QDir().mkpath(dir);
    EXPECT_FALSE(platform::profileLockHeld(dir));
    // Left behind by a client that ended.
    env.writeFile("profile/.parentlock", "");
    EXPECT_FALSE(platform::profileLockHeld(dir));
    // A lock link naming a process that is gone.
    ASSERT_TRUE(QFile::link("127.0.1.1:+999999999", dir + "/lock"));
    // The number after the plus sign is the process id, and this one lies above the highest id
    // Linux hands out.
    EXPECT_FALSE(platform::profileLockHeld(dir));
    EXPECT_FALSE(platform::profileLockHeld(QString()));
}

TEST(MailClientLock, LockLinkOfLiveProcess)
{
    testsupport::TestEnvironment env;
    const QString dir = env.path("profile");
    QDir().mkpath(dir);
    // The test's own process is certain to be alive. The link target is only text and need not
    // exist as a file.
    ASSERT_TRUE(QFile::link("127.0.1.1:+" + QString::number(::getpid()), dir + "/lock"));
    EXPECT_TRUE(platform::profileLockHeld(dir));
    EXPECT_TRUE(platform::mailClientRunning(dir));
}

TEST(MailClientLock, ParentLockHeldByAnotherProcess)
{
    testsupport::TestEnvironment env;
    const QString dir = env.path("profile");
    const QString lock = env.writeFile("profile/.parentlock", "");
    // The client holds an fcntl lock; a child process does the same here.
    QProcess holder;
    holder.start("/usr/bin/python3",
                 {"-c", "import fcntl,sys,time\nf=open(sys.argv[1],'w')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
                        "print('locked',flush=True)\nsys.stdin.read()\n",
                  lock});
    ASSERT_TRUE(holder.waitForStarted());
    // The script prints only after it has the lock, so waiting for output, not just for the start,
    // avoids checking too early.
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    EXPECT_TRUE(platform::profileLockHeld(dir));
    // End of input lets the script finish, and the kernel then drops its lock while the file
    // stays.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_FALSE(platform::profileLockHeld(dir));
}

} // namespace
