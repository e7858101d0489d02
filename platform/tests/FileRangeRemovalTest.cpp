// Removing a range from a file in place: the same inode, the bytes behind
// it moved down, a file changed meanwhile left alone, other processes
// appending while ranges are removed, one holding the file open for
// writing, and a removal killed in the middle.

#include "platform/FileRangeRemoval.h"

#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "testsupport/AppendingWriter.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Unprivileged.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iostream>
#include <atomic>
#include <optional>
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

// How another program appends to the log: through the suite's own append,
// or as a shell's ">>" does (open for appending, write, close; no lock).
enum class TWriter { Suite, PlainAppend };

QByteArray WrittenLine(int i)
{
    return "line " + QByteArray::number(i).rightJustified(6, '0') + " of the running backup\n";
}

// A separate process that appends ALines lines, one about every 300 µs.
pid_t StartWriter(const QString &AFile, TWriter AKind, int ALines)
{
    return testsupport::startAppendingWriter(AFile, ALines, AKind == TWriter::Suite, WrittenLine);
}

// Without a lease, a removal goes ahead only when it can look at the open
// files of every process: root can on most machines, an ordinary user
// cannot, nor can root where the system hides some processes' files even
// from it. The removal itself says which holds here.
bool SeesEveryProcess()
{
    testsupport::TestEnvironment env;
    const QString file = env.writeFile(QStringLiteral("probe.log"), "x\n");
    ScopedNoFileLease noLease;
    bool changed = false;
    const uint32_t error = removeFileRange(file, "x\n", 0, 2, changed);
    if (error != 0)
        std::cout << "[ NOTE ] removals without a lease are refused here (" << error
                  << "): the cases that need one to go ahead are left out\n";
    return error == 0;
}

// Every line written is there exactly once, either among the removed ones
// or in the file, and nothing else is: no zero byte, no piece of a line.
void ExpectEveryLineOnce(const QList<QByteArray> &ARemoved, const QByteArray &AFile, int ALines)
{
    QList<QByteArray> all = ARemoved;
    QList<QByteArray> kept = AFile.split('\n');
    ASSERT_TRUE(kept.last().isEmpty()) << "the file ends inside a line";
    kept.removeLast();
    for (const QByteArray &line : kept)
        all << line + '\n';
    std::sort(all.begin(), all.end());
    QList<QByteArray> expected;
    for (int i = 0; i < ALines; ++i)
        expected << WrittenLine(i);
    EXPECT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all == expected) << "lines lost, doubled or changed";
    EXPECT_FALSE(AFile.contains('\0'));
    // What stays is in the order it was written.
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
}

TEST(FileRangeRemoval, AProgramAppendingMeanwhileLosesNoLine)
{
    struct Case
    {
        const char *what;
        TWriter writer;
        bool lease;
    };
    // Without a lease only a writer that locks is kept out of the way.
    const Case cases[] = {
        {"suite writer", TWriter::Suite, true},
        {"shell append", TWriter::PlainAppend, true},
        {"suite writer without a lease", TWriter::Suite, false},
    };
    for (const Case &c : cases) {
        if (!c.lease && !SeesEveryProcess())
            continue; // refused: FileRangeRemoval.WithoutALeaseNothingIsRemovedUnlessEveryProcessCanBeChecked
        testsupport::TestEnvironment env;
        const QString file = env.writeFile(QStringLiteral("run.log"), QByteArray());
        const FileIdentity before = fileIdentity(file);
        std::optional<ScopedNoFileLease> noLease;
        if (!c.lease)
            noLease.emplace();
        constexpr int Lines = 3000;
        const pid_t writer = StartWriter(file, c.writer, Lines);
        ASSERT_GT(writer, 0);
        // Meanwhile the first line, or the last one, is removed again and
        // again, as long as the writer writes.
        QList<QByteArray> removed;
        int status = 0;
        for (int round = 0; ::waitpid(writer, &status, WNOHANG) == 0; ++round) {
            const QByteArray now = readFile(file);
            const qsizetype firstEnd = now.indexOf('\n');
            if (firstEnd < 0 || !now.endsWith('\n')) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            const qsizetype from = round % 2 == 0 ? 0 : now.lastIndexOf('\n', now.size() - 2) + 1;
            const qsizetype to = round % 2 == 0 ? firstEnd + 1 : now.size();
            bool changed = false;
            ASSERT_EQ(removeFileRange(file, now, from, to, changed), 0u) << c.what;
            if (!changed)
                removed << now.mid(from, to - from);
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        EXPECT_GT(removed.size(), 20) << c.what;
        ExpectEveryLineOnce(removed, readFile(file), Lines);
        EXPECT_EQ(fileIdentity(file), before) << c.what;
    }
}

TEST(FileRangeRemoval, AProgramHoldingTheFileOpenForWritingIsWaitedForThenRefused)
{
    // "prog > log": its own offset, no O_APPEND. A removal under it would
    // make it write behind the new end, leaving zero bytes and cutting
    // lines; so none is done while it holds the file.
    for (const bool lease : {true, false}) {
        if (!lease && !SeesEveryProcess())
            continue; // refused: FileRangeRemoval.WithoutALeaseNothingIsRemovedUnlessEveryProcessCanBeChecked
        testsupport::TestEnvironment env;
        const QString file = env.writeFile(QStringLiteral("out.log"), QByteArray());
        std::optional<ScopedNoFileLease> noLease;
        if (!lease)
            noLease.emplace();
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            for (int i = 0; i < 10; ++i)
                (void)!::write(fd, WrittenLine(i).constData(), size_t(WrittenLine(i).size()));
            char c;
            (void)!::read(go[0], &c, 1); // until the removals were tried
            for (int i = 10; i < 20; ++i)
                (void)!::write(fd, WrittenLine(i).constData(), size_t(WrittenLine(i).size()));
            ::close(fd);
            ::_exit(0);
        }
        ::close(go[0]);
        QByteArray now;
        while ((now = readFile(file)).count('\n') < 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool changed = false;
        EXPECT_EQ(removeFileRange(file, now, 0, now.indexOf('\n') + 1, changed), uint32_t(ERROR_SHARING_VIOLATION))
            << lease;
        EXPECT_EQ(readFile(file), now);
        ASSERT_EQ(::write(go[1], "x", 1), 1);
        ::close(go[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Every line there once, nothing else; and once the program has
        // closed the file, the removal is done.
        ExpectEveryLineOnce({}, readFile(file), 20);
        now = readFile(file);
        ASSERT_EQ(removeFileRange(file, now, 0, now.indexOf('\n') + 1, changed), 0u);
        EXPECT_EQ(readFile(file), now.mid(now.indexOf('\n') + 1));
    }
}

TEST(FileRangeRemoval, WithoutALeaseNothingIsRemovedUnlessEveryProcessCanBeChecked)
{
    // Root's log that anybody may write (mode 666 in a folder open to all),
    // trimmed by an ordinary user while a root program appends to it: the
    // user gets no lease and may not look into root's processes, so a
    // writer could be at work unseen.
    const QByteArray content = "one\ntwo\nthree\n";
    const auto part = [&](const QString &AShared) {
        const QString file = AShared + QStringLiteral("/shared.log");
        // Not another account (the test is not root): the file is this
        // process's own, so the kernel is told to answer as for another's;
        // the look at the processes is the real one.
        std::optional<ScopedNoFileLease> notTheOwner;
        if (QFileInfo(file).ownerId() == ::geteuid())
            notTheOwner.emplace();
        QByteArray answers;
        for (int i = 0; i < 40; ++i) {
            bool changed = false;
            const QByteArray now = readFile(file);
            answers += QByteArray::number(removeFileRange(file, now, 0, now.indexOf('\n') + 1, changed)) + ' ';
        }
        return answers.trimmed();
    };
    if (const auto shared = testsupport::unprivilegedShare()) {
        testsupport::answerFromUnprivilegedPart(part(*shared));
        return;
    }
    testsupport::TestEnvironment env;
    const QString file = env.writeFile(QStringLiteral("shared.log"), content);
    ASSERT_TRUE(testsupport::openTo(file, 0666));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Root's own appends, as a shell's ">>" does them.
        while (!stop) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd >= 0) {
                (void)!::write(fd, "x\n", 2);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    const QByteArray outcome = testsupport::runUnprivileged(env.root(), part);
    stop = true;
    writer.join();
    EXPECT_EQ(outcome, QByteArray::number(ERROR_PRIVILEGE_NOT_HELD).append(' ').repeated(40).trimmed());
    EXPECT_TRUE(readFile(file).startsWith(content)) << "lines were removed";

    // On a file system without leases other machines may write unseen: no
    // look at this one's processes helps, also not as root.
    const QByteArray now = readFile(file);
    ScopedNoFileLease noLeases(ScopedNoFileLease::TWhy::NoLeases);
    bool changed = false;
    EXPECT_EQ(removeFileRange(file, now, 0, 4, changed), uint32_t(ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(readFile(file).startsWith(now));
}

TEST(FileRangeRemoval, AWaitingRemovalAsksItsCallerAndStopsWhenItGivesUp)
{
    // A program holds the file open for writing: the removal waits, and
    // asks its caller between tries (a window paints meanwhile).
    for (const bool lease : {true, false}) {
        if (!lease && !SeesEveryProcess())
            continue;
        testsupport::TestEnvironment env;
        const QByteArray content = "one\ntwo\n";
        const QString file = env.writeFile(QStringLiteral("out.log"), content);
        std::optional<ScopedNoFileLease> noLease;
        if (!lease)
            noLease.emplace();
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int asked = 0;
        bool changed = false;
        EXPECT_EQ(removeFileRange(file, content, 0, 4, changed, [&] { return ++asked < 10; }),
                  uint32_t(ERROR_CANCELLED))
            << lease;
        EXPECT_EQ(asked, 10);
        EXPECT_EQ(readFile(file), content);
        ::close(fd);
        asked = 0;
        EXPECT_EQ(removeFileRange(file, content, 0, 4, changed, [&] { return ++asked < 10; }), 0u);
        EXPECT_EQ(readFile(file), QByteArray("two\n"));
    }
}

TEST(FileRangeRemoval, TheSharedAppendCreatesAndAppends)
{
    testsupport::TestEnvironment env;
    EXPECT_EQ(appendToFile(env.path(QStringLiteral("missing.log")), "x", false), uint32_t(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("missing.log"))));
    ASSERT_EQ(appendToFile(env.path(QStringLiteral("new.log")), "one\r\n"), 0u);
    ASSERT_EQ(appendToFile(env.path(QStringLiteral("new.log")), "two\r\n", false), 0u);
    EXPECT_EQ(readFile(env.path(QStringLiteral("new.log"))), QByteArray("one\r\ntwo\r\n"));
    EXPECT_EQ(appendToFile(env.root(), "x"), uint32_t(ERROR_ACCESS_DENIED));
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
