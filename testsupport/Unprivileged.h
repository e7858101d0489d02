#pragma once
// Running part of a test as an ordinary user: what a user without root's
// rights meets (another user's files, folders they may not write, processes
// they may not look into) cannot be seen by a test that runs as root.
//
// The part runs in a fresh start of the test program (only the current
// test, under UnprivilegedId), never in a fork of this one: a process that
// already runs threads (Qt's, the sanitizers') may leave a lock held in a
// forked copy, which then hangs.
//
//     const auto part = [&](const QString &AShared) -> QByteArray { ... };
//     if (const auto shared = testsupport::unprivilegedShare()) {
//         testsupport::answerFromUnprivilegedPart(part(*shared));
//         return;
//     }
//     ... prepare files below env.root() ...
//     const QByteArray outcome = testsupport::runUnprivileged(env.root(), part);

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// The account the unprivileged part runs as when the test runs as root.
constexpr uid_t UnprivilegedId = 65534; // nobody

inline const char *UnprivilegedShareVariable = "KARVEL_TEST_UNPRIVILEGED_SHARE";
inline const char *UnprivilegedAnswerMark = "@@unprivileged-answer@@ ";

// In the fresh start that runs the part: the folder the test shared with it.
inline std::optional<QString> unprivilegedShare()
{
    const QByteArray shared = qgetenv(UnprivilegedShareVariable);
    if (shared.isEmpty())
        return std::nullopt;
    return QFile::decodeName(shared);
}

// The part's answer, for the test that started it.
inline void answerFromUnprivilegedPart(const QByteArray &AAnswer)
{
    std::printf("\n%s%s\n", UnprivilegedAnswerMark, AAnswer.toBase64().constData());
    std::fflush(stdout);
}

// Runs APart as an account without privileges and returns what it
// returned: in a fresh start of this test under UnprivilegedId when this
// process is root (AShared, a folder of the test's own, is opened to it and
// given to it), in this process otherwise (it has no privileges then).
// "part failed" and its output when the fresh start gave no answer.
inline QByteArray runUnprivileged(const QString &AShared, const std::function<QByteArray(const QString &)> &APart)
{
    if (::geteuid() != 0)
        return APart(AShared);
    ::chmod(QFile::encodeName(AShared).constData(), 0777);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess part;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(UnprivilegedShareVariable), AShared);
    // Its own temporary folder goes below the shared one, which it may write.
    environment.insert(QStringLiteral("TMPDIR"), AShared);
    part.setProcessEnvironment(environment);
    part.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(UnprivilegedId, UnprivilegedId, UnprivilegedId) != 0
            || ::setresuid(UnprivilegedId, UnprivilegedId, UnprivilegedId) != 0)
            ::_exit(127);
    });
    part.setProcessChannelMode(QProcess::MergedChannels);
    part.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=%1.%2")
                    .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!part.waitForFinished(120000)) {
        part.kill();
        part.waitForFinished(-1);
    }
    const QByteArray output = part.readAll();
    const qsizetype at = output.indexOf(UnprivilegedAnswerMark);
    if (at < 0)
        return "part failed: " + output;
    const qsizetype from = at + qsizetype(std::strlen(UnprivilegedAnswerMark));
    return QByteArray::fromBase64(output.mid(from, output.indexOf('\n', from) - from));
}

// Lets the unprivileged account reach APath (mode AMode), a folder or file
// of the test's own temporary folder.
inline bool openTo(const QString &APath, mode_t AMode)
{
    return ::chmod(QFile::encodeName(APath).constData(), AMode) == 0;
}

} // namespace testsupport
