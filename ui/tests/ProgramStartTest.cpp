#include "foundation/KarvelApplication.h"
#include "product/KvUtils.h"
#include "ui/DialogSeam.h"
#include "ui/MsgDialogs.h"
#include "ui/ProgramStart.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcessEnvironment>

#include <cstdio>

#include <gtest/gtest.h>

TEST(ProgramStart, MessagesOfTheEventLoopAndTheProductHelpersGoToTheMessageWindow)
{
    InstallMessageHandlers();
    QCoreApplication::setApplicationName("Launchet");
    TDialogSeam seam;
    seam.Answer(mrClose).Answer(mrClose).Answer(mrRetry).Answer(mrCancel);

    KarvelApplication::ShowException("Access denied");
    KvErrorMessage("Task not found!");
    EXPECT_TRUE(KvConfirmRetry("Volume X not found!"));
    EXPECT_FALSE(KvConfirmRetry("Volume X not found!"));

    ASSERT_EQ(seam.Shown().size(), 4);
    EXPECT_EQ(seam.Shown()[0].Kind, mdtError);
    EXPECT_EQ(seam.Shown()[0].Text, "Access denied");
    EXPECT_EQ(seam.Shown()[0].Title, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(seam.Shown()[1].Kind, mdtError);
    EXPECT_EQ(seam.Shown()[1].Text, "Task not found!");
    EXPECT_EQ(seam.Shown()[2].Text, "Volume X not found!");
}

namespace {

// Runs the start-up probe (a program of the suite's shape, tests/startprobe)
// with Mode, as a scheduler starts a program: no display of any kind, the
// start-up's own choice of Qt's platform, the C language.
testsupport::ChildRun RunProbe(const testsupport::TestEnvironment &Env, const QString &Mode)
{
    QProcessEnvironment pe = Env.childEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KARVEL_QUIT_AFTER_MS", "LANGUAGE",
                             "LC_ALL", "LC_MESSAGES"})
        pe.remove(QString::fromLatin1(name));
    pe.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return testsupport::runChild(QCoreApplication::applicationDirPath() + QStringLiteral("/karvel-startprobe"),
                                 {Mode}, pe, Env.root(), 60000);
}

} // namespace

// What a program started through RunDialogProgram does when nobody is
// there: messages go to standard error as the program's name and the
// text, a question nobody answers is written and makes the exit status 1,
// a message alone does not; a program without a main window of its own
// gets the empty one, which without a display is refused with its line.
TEST(ProgramStart, AProgramWithoutADisplayReportsOnStandardErrorAndInItsStatus)
{
    testsupport::TestEnvironment env;
    const QByteArray prog("karvel-startprobe");
    struct Case
    {
        const char *Mode;
        int Status;
        QByteArray Err; // lines that must follow one another on standard error
    };
    const Case cases[] = {
        {"exception", 0, prog + "\n" + prog + "\nAccess denied\n"}, // name, then the heading
        {"error", 0, prog + "\nTask not found!\n"},
        {"retry", 1, prog + " needs an answer, but nobody can give one: Volume X not found!\n"},
        {"question", 1, prog + " needs an answer, but nobody can give one: Delete the log?\n"},
        {"empty", 1,
         prog + ": there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"},
    };
    for (const Case &c : cases) {
        const testsupport::ChildRun run = RunProbe(env, QString::fromLatin1(c.Mode));
        EXPECT_EQ(run.exitCode, c.Status) << c.Mode << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.Err)) << c.Mode << "\n" << run.err.toStdString();
    }
}

// Dialogs opened at the default position centre over the program's main
// window, also one that is a plain widget, as every main window of the
// suite is.
TEST(ProgramStart, TheMainWindowIsTheOneDialogsCentreOver)
{
    testsupport::TestEnvironment env;
    const testsupport::ChildRun run = RunProbe(env, QStringLiteral("mainform"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    int fx = 0, fy = 0, wx = 0, wy = 0;
    ASSERT_EQ(std::sscanf(run.out.constData(), "%d,%d %d,%d", &fx, &fy, &wx, &wy), 4) << run.out.toStdString();
    // The window lies at (20, 30) with 200 x 100 pixels: far from the
    // screen's centre. Centres of odd and even sizes differ by a pixel.
    EXPECT_NEAR(fx, wx, 1) << run.out.toStdString();
    EXPECT_NEAR(fy, wy, 1) << run.out.toStdString();
}
