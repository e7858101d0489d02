/*
 * Opens the memo, the one-line input and the folder list for real, with a TDialogSeam standing in
 * for the user. Each test queues its entries first and then calls the dialog routine, because that
 * call returns once the dialog has been closed. An Act entry runs while the dialog is open and has
 * to close it itself; what it sees goes into captured locals that are checked after the call.
 * Entries are used up in the order in which the windows open. The width calculations are also
 * called directly, without a window.
 */
#include "ui/InputString.h"
#include "ui/MemoDlg.h"
#include "ui/ShowFilesDlg.h"

#include "FormShots.h"
#include "UiInput.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"

#include <QAbstractButton>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The button is found by object name, and the name must exist in the dialog because the result is
// used unchecked.
void Press(TKarvelDialog &d, const char *button)
{
    d.findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
}

TEST(MemoDialog, EditsPlainTextAndCommaText)
{
    TDialogSeam seam;
    // Filled inside the callback, so that a failed comparison is reported after the dialog has
    // closed.
    QString shown;
    seam.Act([&](TKarvelDialog &d) {
        auto *memo = d.findChild<QPlainTextEdit *>(QStringLiteral("Memo"));
        shown = memo->toPlainText();
        memo->setPlainText(QStringLiteral("<QueryList>\n</QueryList>"));
        Press(d, "OKBtn");
    });
    QString text = QStringLiteral("old");
    EXPECT_TRUE(EditMemoText(DefaultPos, QStringLiteral("Event"), QStringLiteral("Query:"), text));
    EXPECT_EQ(shown, QStringLiteral("old"));
    EXPECT_EQ(text, QStringLiteral("<QueryList>\n</QueryList>"));

    // The first entry is used up by now, so this one belongs to the next window, the TMemoDialog
    // below.
    seam.Act([&](TKarvelDialog &d) {
        auto *memo = d.findChild<QPlainTextEdit *>(QStringLiteral("Memo"));
        shown = memo->toPlainText();
        memo->appendPlainText(QStringLiteral("third line"));
        Press(d, "OKBtn");
    });
    TMemoDialog memo;
    // The last argument of Execute selects comma text. The memo shows the two items as the lines
    // "a" and "b c", and on OK the lines are joined again. An item with a blank comes back in
    // quotes, so "third line" is quoted and a is not.
    QString comma = QStringLiteral("a,\"b c\"");
    EXPECT_TRUE(memo.Execute(DefaultPos, QString(), QString(), comma, true));
    EXPECT_EQ(shown, QStringLiteral("a\nb c"));
    EXPECT_EQ(comma, QStringLiteral("a,\"b c\",\"third line\""));

    // Cancel must leave the caller's string as the first call set it.
    seam.Answer(mrCancel);
    EXPECT_FALSE(EditMemoText(DefaultPos, QString(), QString(), text));
    EXPECT_EQ(text, QStringLiteral("<QueryList>\n</QueryList>"));
}

TEST(MemoDialog, LongLineWidensAtMostToHalfTheWorkArea)
{
    // The arguments are the minimum width, the text width and the limit. A text of 200 stays at
    // the minimum of 301, one of 400 gets 40 added and gives 440, and one of 4000 is cut to 960.
    EXPECT_EQ(MemoClientWidth(301, 200, 960), 301);
    EXPECT_EQ(MemoClientWidth(301, 400, 960), 440);
    EXPECT_EQ(MemoClientWidth(301, 4000, 960), 960);

    TDialogSeam seam;
    int width = 0;
    seam.Act([&](TKarvelDialog &d) {
        width = d.width();
        d.done(mrCancel);
    });
    // A single line of 2000 wide letters asks for far more than half a screen, so the upper limit
    // takes effect.
    QString text = QString(2000, QLatin1Char('W'));
    EditMemoText(DefaultPos, QString(), QString(), text);
    const int half = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    // Checked as a range, because the exact width depends on the font and the screen.
    EXPECT_GT(width, 301);
    EXPECT_LE(width, half);
}

TEST(InputString, EnterConfirmsEscapeCancels)
{
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        auto *edit = d.findChild<QLineEdit *>(QStringLiteral("TextFeld"));
        edit->setText(QStringLiteral("*.iso"));
        // No button is clicked here: the dialog has to react to a key typed into its edit.
        uiinput::Key(edit, Qt::Key_Return);
    });
    seam.Act([](TKarvelDialog &d) {
        auto *edit = d.findChild<QLineEdit *>(QStringLiteral("TextFeld"));
        // This text must not reach the caller, who still has "*.iso" after Escape.
        edit->setText(QStringLiteral("lost"));
        uiinput::Key(edit, Qt::Key_Escape);
    });
    QString text = QStringLiteral("x");
    EXPECT_TRUE(EditString(DefaultPos, QStringLiteral("Add item"), QStringLiteral("Mask:"), text));
    EXPECT_EQ(text, QStringLiteral("*.iso"));
    EXPECT_FALSE(EditString(DefaultPos, QString(), QString(), text));
    EXPECT_EQ(text, QStringLiteral("*.iso"));
    EXPECT_EQ(seam.Shown().at(0).Title, QStringLiteral("Add item"));
}

TEST(ShowFiles, MissingFolderShowsOnlyTheError)
{
    testsupport::TestEnvironment env;
    TDialogSeam seam;
    seam.Answer(mrOk);
    ShowFiles(QString(), env.path(QStringLiteral("missing")));
    // Stops here on a wrong count, since at(0) needs a record. A single record means that the
    // error window came up and the file list did not.
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().at(0).Text,
              QStringLiteral("Directory not found:\r\n%1!").arg(env.path(QStringLiteral("missing"))));
}

TEST(ShowFiles, NeverGoesAboveTheStartFolder)
{
    testsupport::TestEnvironment env;
    env.writeFile(QStringLiteral("profile/Mail/Inbox"), "mail");
    env.writeFile(QStringLiteral("profile/prefs.js"), "prefs");
    const QString root = env.path(QStringLiteral("profile"));
    TDialogSeam seam;
    // Each flag starts with the opposite of the expected value, so a callback that did not run
    // makes the test fail.
    bool upAtStart = true, upInSub = false, upAfterUp = true;
    QString title, inSub, afterUp, afterSecondUp;
    seam.Act([&](TKarvelDialog &d) {
        // The seam passes the base class. The cast is valid because this entry is used by the
        // window that ShowFiles opens.
        auto &f = static_cast<TShowFilesDialog &>(d);
        auto *up = d.findChild<QAbstractButton *>(QStringLiteral("btnDirUp"));
        auto *view = d.findChild<QTreeView *>(QStringLiteral("lvFiles"));
        title = d.windowTitle();
        upAtStart = up->isEnabled();
        // The signal is emitted by hand with an index looked up by path, so the test needs no
        // mouse position or row number.
        emit view->doubleClicked(f.Model()->index(root + QStringLiteral("/Mail")));
        inSub = d.findChild<QLabel *>(QStringLiteral("pnTop"))->text();
        upInSub = up->isEnabled();
        up->click();
        afterUp = f.CurrentDir();
        upAfterUp = up->isEnabled();
        // Called directly, because click() does nothing on a disabled button and would not reach
        // the handler.
        f.btnDirUpClick();   // already at the start folder: stays
        afterSecondUp = f.CurrentDir();
        Press(d, "OKBtn");
    });
    ShowFiles(QString(), root);
    EXPECT_EQ(title, QStringLiteral("Show files"));
    EXPECT_FALSE(upAtStart);
    EXPECT_EQ(inSub, root + QStringLiteral("/Mail"));
    EXPECT_TRUE(upInSub);
    EXPECT_EQ(afterUp, root);
    EXPECT_FALSE(upAfterUp);
    EXPECT_EQ(afterSecondUp, root);
    // 43 * 7 is 301, which leaves 475 - 301 - 28 = 146 for the name column.
    EXPECT_EQ(ShowFilesNameColumnWidth(475, 43 * 7, 7), 475 - 301 - 28);
}

TEST(MemoDialog, ScreenshotsOfTheSmallDialogsInBothStyles)
{
    // Grabs the dialog while it is open and then cancels it. The seam is local to each run, so no
    // entry is left over for the next picture.
    auto grabRun = [](const std::function<void()> &run) {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        run();
        return img;
    };
    // CheckShots gets a function instead of an image, so it can open the dialog anew for each
    // picture.
    formshots::CheckShots(QStringLiteral("memo"), [&] {
        return grabRun([] {
            QString text = QStringLiteral("<QueryList>\n  <Query Id=\"0\"/>\n</QueryList>");
            EditMemoText(DefaultPos, QStringLiteral("Event query"), QStringLiteral("XML query:"), text);
        });
    });
    formshots::CheckShots(QStringLiteral("inputstring"), [&] {
        return grabRun([] {
            QString text = QStringLiteral("*.iso");
            EditString(DefaultPos, QStringLiteral("Add item"), QStringLiteral("File mask:"), text);
        });
    });
    testsupport::TestEnvironment env;
    env.writeFile(QStringLiteral("profile/prefs.js"), "prefs");
    env.writeFile(QStringLiteral("profile/Mail/Inbox"), "mail");
    const QString root = env.path(QStringLiteral("profile"));
    formshots::CheckShots(QStringLiteral("showfiles"), [&] {
        QImage img;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            // The list fills itself in the background: wait until it has.
            auto *model = static_cast<TShowFilesDialog &>(d).Model();
            // The start folder has two direct entries, Mail and prefs.js; Inbox lies one level
            // deeper and does not count. With fewer than two rows the grab would show an
            // incomplete list.
            if (model->rowCount(model->index(root)) < 2) {
                QEventLoop loop;
                // Connected before exec(), so that the signal can end the loop.
                QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
                loop.exec();
            }
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        ShowFiles(QStringLiteral("Mail folder"), root);
        return img;
    });
}

} // namespace
