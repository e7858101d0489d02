// Removing a range from a file in place: the same inode, the bytes behind
// it moved down, a file changed meanwhile left alone, a writer appending
// while ranges are removed, and a removal killed in the middle.

#include "platform/FileRangeRemoval.h"

#include "platform/FileSystem.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using testsupport::readFile;

namespace {

TEST(FileRangeRemoval, RemovesTheRangeInTheSameFile)
{
    testsupport::TestEnvironment env;
    const QByteArray content = "one\r\ntwo\r\nthree\r\n";
    const QString file = env.writeFile(QStringLiteral("run.log"), content);
    const FileIdentity before = fileIdentity(file);
    bool changed = true;
    ASSERT_EQ(removeFileRange(file, content, 5, 10, changed), 0u);
    EXPECT_FALSE(changed);
    EXPECT_EQ(readFile(file), QByteArray("one\r\nthree\r\n"));
    EXPECT_EQ(fileIdentity(file), before);

    // The end, the start, nothing at all.
    ASSERT_EQ(removeFileRange(file, readFile(file), 5, 12, changed), 0u);
    EXPECT_EQ(readFile(file), QByteArray("one\r\n"));
    ASSERT_EQ(removeFileRange(file, readFile(file), 0, 0, changed), 0u);
    EXPECT_EQ(readFile(file), QByteArray("one\r\n"));
    ASSERT_EQ(removeFileRange(file, readFile(file), 0, 5, changed), 0u);
    EXPECT_EQ(readFile(file), QByteArray());
    EXPECT_EQ(fileIdentity(file), before);
}

TEST(FileRangeRemoval, KeepsWhatWasAppendedAndLeavesAChangedFileAlone)
{
    testsupport::TestEnvironment env;
    const QByteArray loaded = "a\nb\nc\n";
    const QString file = env.writeFile(QStringLiteral("run.log"), loaded + "d\n");
    bool changed = true;
    ASSERT_EQ(removeFileRange(file, loaded, 2, 4, changed), 0u);
    EXPECT_FALSE(changed);
    EXPECT_EQ(readFile(file), QByteArray("a\nc\nd\n"));

    // Rewritten, shortened or gone: nothing touched.
    for (const QByteArray &now : {QByteArray("a\nX\nc\n"), QByteArray("a\n")}) {
        env.writeFile(QStringLiteral("run.log"), now);
        ASSERT_EQ(removeFileRange(file, loaded, 2, 4, changed), 0u);
        EXPECT_TRUE(changed);
        EXPECT_EQ(readFile(file), now);
    }
    QFile::remove(file);
    EXPECT_EQ(removeFileRange(file, loaded, 2, 4, changed), 2u);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(removeFileRange(env.root(), loaded, 2, 4, changed), 5u);
}

TEST(FileRangeRemoval, AWriterAppendingMeanwhileLosesNoLine)
{
    testsupport::TestEnvironment env;
    const QString file = env.writeFile(QStringLiteral("run.log"), QByteArray());
    const FileIdentity before = fileIdentity(file);
    constexpr int Lines = 3000;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    // Appends line by line through its own handle, as a running backup
    // writes its log, taking the file's lock for each line.
    std::thread writer([&] {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int i = 0; i < Lines; ++i) {
            const QByteArray line = "line " + QByteArray::number(i) + " of the running backup\n";
            ::flock(fd, LOCK_EX);
            const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
            ::flock(fd, LOCK_UN);
            ASSERT_EQ(n, line.size());
            started = true;
            if (i % 16 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::close(fd);
        finished = true;
    });
    // Meanwhile the first line is removed again and again, as long as the
    // writer writes.
    QList<QByteArray> removed;
    while (!started)
        std::this_thread::yield();
    while (!finished) {
        const QByteArray now = readFile(file);
        const qsizetype end = now.indexOf('\n');
        if (end < 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        bool changed = false;
        ASSERT_EQ(removeFileRange(file, now, 0, end + 1, changed), 0u);
        if (!changed)
            removed << now.left(end + 1);
    }
    writer.join();
    ASSERT_GT(removed.size(), 20);
    QByteArray all = removed.join() + readFile(file);
    QByteArray expected;
    for (int i = 0; i < Lines; ++i)
        expected += "line " + QByteArray::number(i) + " of the running backup\n";
    EXPECT_EQ(all, expected);
    EXPECT_EQ(fileIdentity(file), before);
}

TEST(FileRangeRemoval, AnInterruptedRemovalLosesNoByte)
{
    testsupport::TestEnvironment env;
    QByteArray head = "head\n", gone, tail;
    for (int i = 0; i < 20000; ++i)
        gone += "removed line " + QByteArray::number(i) + "\n";
    for (int i = 0; i < 600000; ++i)
        tail += "kept line " + QByteArray::number(i) + "\n";
    const QByteArray content = head + gone + tail;
    const QString file = env.path(QStringLiteral("big.log"));
    for (int delayUs : {0, 2000, 8000, 20000}) {
        env.writeFile(QStringLiteral("big.log"), content);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool changed = false;
            removeFileRange(file, content, head.size(), head.size() + gone.size(), changed);
            ::_exit(0);
        }
        ::usleep(useconds_t(delayUs));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Every byte is there at least once: the moved part of the tail,
        // then what was not yet overwritten of the old content.
        const QByteArray now = readFile(file);
        ASSERT_TRUE(now.startsWith(head)) << delayUs;
        const QByteArray rest = now.mid(head.size());
        if (rest == tail)
            continue;
        ASSERT_EQ(rest.size(), gone.size() + tail.size()) << delayUs;
        const QByteArray old = gone + tail;
        qsizetype k = 0;
        while (k < tail.size() && rest.at(k) == tail.at(k))
            ++k;
        EXPECT_EQ(rest.mid(k), old.mid(k)) << delayUs;
    }
}

} // namespace
