#include "ui/StatWind.h"

#include "testsupport/TestEnvironment.h"
#include "ui/FormUtils.h"
#include "ui/NewProgress.h"
#include "ui/StyleUtils.h"
#include "ui/ZuButtons.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QApplication>
#include <QKeyEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>
#include "ui/tests/FormShots.h"

#include <gtest/gtest.h>

namespace {

QString LabelText(TStatusWindow &w, const char *name)
{
    return w.findChild<QLabel *>(QString::fromLatin1(name))->text();
}

TZuButton *Cancel(TStatusWindow &w)
{
    return w.findChild<TZuButton *>(QStringLiteral("btnCancel"));
}

void PressEscape(QWidget &w)
{
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
}

} // namespace

TEST(StatusWindow, ShowStatusBranches)
{
    TStatusWindow w;
    TNewProgressBar *bar = w.findChild<TNewProgressBar *>(QStringLiteral("pbStatus"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(w.objectName(), QStringLiteral("Status"));

    // A running block with the given interval, and the Cancel button.
    w.ShowStatus(CenterPos, QStringLiteral("Test mail"), QStringLiteral("Connecting ..."), true, 5);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(bar->isVisibleTo(&w));
    EXPECT_EQ(bar->Style(), npsContinuous);
    EXPECT_EQ(bar->ProgressStatus(), psOn);
    EXPECT_EQ(bar->ProgressTimer()->interval(), 5);
    EXPECT_TRUE(Cancel(w)->isVisibleTo(&w));
    EXPECT_EQ(w.height(), 70 + 36 + 5);
    EXPECT_EQ(Cancel(w)->x(), (w.width() - Cancel(w)->width()) / 2);

    // Updated while visible with an empty title: title and running bar stay;
    // the information line is cleared, the status line replaced.
    w.SetInfo(QStringLiteral("old info"));
    Cancel(w)->click();
    EXPECT_TRUE(w.Stopped);
    w.ShowStatus(CenterPos, QString(), QStringLiteral("Sending ..."), false, -1);
    EXPECT_FALSE(w.Stopped);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Test mail"));
    EXPECT_EQ(bar->Style(), npsContinuous);
    EXPECT_EQ(bar->ProgressStatus(), psOn);
    EXPECT_EQ(LabelText(w, "ProgLabel"), QString());
    EXPECT_EQ(LabelText(w, "StatusLabel"), QStringLiteral("Sending ..."));
    EXPECT_FALSE(Cancel(w)->isVisibleTo(&w));
    EXPECT_EQ(w.height(), 70);
    w.close();

    // Shown again: a normal bar at 0; Progress is kept within the range.
    w.ShowStatus(CenterPos, QStringLiteral("Copy"), QStringLiteral("x"), false, -1);
    EXPECT_EQ(bar->Style(), npsNormal);
    EXPECT_EQ(bar->ProgressStatus(), psOff);
    EXPECT_EQ(bar->Position(), 0);
    w.SetProgress(150);
    EXPECT_EQ(bar->Position(), 100);
    w.SetProgress(-3);
    EXPECT_EQ(bar->Position(), 0);
    w.close();

    // No bar at all, also after a running one: its timer stops with the
    // window and stays stopped.
    w.ShowStatus(CenterPos, QStringLiteral("Run"), QStringLiteral("x"), false, 5);
    EXPECT_TRUE(bar->ProgressTimer()->isActive());
    w.close();
    EXPECT_FALSE(bar->ProgressTimer()->isActive());
    w.ShowStatus(CenterPos, QStringLiteral("Wait"), QStringLiteral("x"), false, 0);
    EXPECT_FALSE(bar->isVisibleTo(&w));
    EXPECT_FALSE(bar->ProgressTimer()->isActive());
    w.close();
    // Closing does nothing further: the window is still there to be shown again.
    EXPECT_FALSE(w.isVisible());
}

TEST(StatusWindow, EscapeCancelsOnlyWithTheButtonShown)
{
    TStatusWindow w;
    w.ShowStatus(CenterPos, QStringLiteral("T"), QStringLiteral("s"), false, 0);
    PressEscape(w);
    EXPECT_FALSE(w.Stopped);
    EXPECT_TRUE(w.isVisible());
    w.close();
    w.ShowStatus(CenterPos, QStringLiteral("T"), QStringLiteral("s"), true, 0);
    PressEscape(w);
    EXPECT_TRUE(w.Stopped);
    EXPECT_TRUE(w.isVisible());
    w.close();
}

TEST(StatusWindow, LongLinesLoseTheirLeadingFolders)
{
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics fm(font);
    const QString path = QStringLiteral("/home/user/Mail/profiles/abc.default/Mail/Local Folders/Inbox");
    EXPECT_EQ(MinimizeName(path, fm, 10000), path);
    const int width = fm.horizontalAdvance(QStringLiteral(".../Local Folders/Inbox")) + 1;
    EXPECT_EQ(MinimizeName(path, fm, width), QStringLiteral(".../Local Folders/Inbox"));
    const QString tiny = MinimizeName(path, fm, fm.horizontalAdvance(QStringLiteral("Inb")));
    EXPECT_LE(fm.horizontalAdvance(tiny), fm.horizontalAdvance(QStringLiteral("Inb")));

    TStatusWindow w;
    w.SetStatus(path + path + path);
    const QLabel *status = w.findChild<QLabel *>(QStringLiteral("StatusLabel"));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("...")));
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), 421);
}

// A grab of the window in the light and the dark style (kept as a smoke test).
TEST(StatusWindow, ScreenshotsInBothStyles)
{
    testsupport::TestEnvironment env;
    InitStyles();
    SetDarkStyle(DarkStyleName);
    for (int dark = 0; dark < 2; ++dark) {
        SetDarkMode(dark == 1);
        TStatusWindow w;
        w.ShowStatus(CenterPos, QStringLiteral("Backup"), QStringLiteral("Copying files ..."), true, -1);
        w.SetInfo(QStringLiteral("/home/user/Documents/report.odt"));
        w.SetProgress(60);
        const QImage img = w.grab().toImage();
        w.close();
        EXPECT_EQ(img.width(), 441 * img.devicePixelRatio());
        CheckAndKeepShot(img, env, dark ? "status-dark.png" : "status-light.png", 10);
    }
    SetDarkMode(false);
}

TEST(StatusWindow, ARunningBarRunsAgainWhenTheWindowComesBack)
{
    TStatusWindow w;
    TNewProgressBar *bar = w.findChild<TNewProgressBar *>(QStringLiteral("pbStatus"));
    ASSERT_NE(bar, nullptr);
    w.ShowStatus(CenterPos, QStringLiteral("Test mail"), QStringLiteral("Connecting ..."), true, 5);
    ASSERT_TRUE(bar->ProgressTimer()->isActive());

    // Hidden and shown again by the caller: not stepped while unseen,
    // running once it is back.
    w.hide();
    EXPECT_FALSE(bar->ProgressTimer()->isActive());
    w.show();
    EXPECT_TRUE(bar->ProgressTimer()->isActive());
    EXPECT_EQ(bar->ProgressStatus(), psOn);

    // Minimised and restored (the window system's hide and show).
    QHideEvent hidden;
    QApplication::sendEvent(&w, &hidden);
    EXPECT_FALSE(bar->ProgressTimer()->isActive());
    QShowEvent shown;
    QApplication::sendEvent(&w, &shown);
    EXPECT_TRUE(bar->ProgressTimer()->isActive());

    // Closed and shown again through ShowStatus with the same style.
    w.close();
    w.ShowStatus(CenterPos, QStringLiteral("Test mail"), QStringLiteral("Again ..."), true, 5);
    EXPECT_EQ(bar->ProgressStatus(), psOn);
    EXPECT_TRUE(bar->ProgressTimer()->isActive());
    w.close();
}
