/*
 * Checks the message windows: how a text is split into caption and message, how long a window
 * stays, and which buttons, results and sizes it has. SplitMsgText and MsgAutoCloseMs are called
 * directly; the other tests open real windows. For those a TDialogSeam is given its entries first,
 * one for each window in the order of opening, and Shown() then holds a record of each window in
 * the same order. Language and dark mode outlive a window, so the tests that switch them reset
 * them before their checks.
 */
#include "foundation/KarvelApplication.h"
#include "foundation/Translation.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/MsgDialogs.h"
#include "ui/StyleUtils.h"
#include "ui/ZuButtons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSet>

namespace {

// A second bar belongs to the message: "A|B|C" gives "A" and "B|C". Without a bar the whole text
// is the message and the caption stays empty.
TEST(MsgText, SplitsAtTheFirstBar)
{
    struct Case { QString hint, caption, message; };
    const Case cases[] = {
        {"Backup|Done.", "Backup", "Done."},
        {"|Done.", "", "Done."},
        {"A|B|C", "A", "B|C"},
        {"No caption", "", "No caption"},
        {"Trailing|", "Trailing", ""},
    };
    for (const Case &c : cases) {
        const TMsgText t = SplitMsgText(c.hint);
        EXPECT_EQ(t.Caption, c.caption) << c.hint.toStdString();
        EXPECT_EQ(t.Message, c.message) << c.hint.toStdString();
    }
}

// A given delay replaces the time worked out from the length: 50 characters of mdtCustom give 50 *
// 120 + 2000 = 8000 ms, but 2000 ms with a delay of 2. A result of 0 means that the window does
// not close by itself, which a negative delay on mdtError gives too.
TEST(MsgText, SelfClosingTime)
{
    struct Case { TMsgDialogType type; int delay; int length; int ms; };
    const Case cases[] = {
        {mdtCustom, 0, 10, 3200},       // 120 ms per character + 2 s
        {mdtCustom, 0, 50, 8000},
        {mdtInformation, 5, 10, 5000},  // a delay wins
        {mdtCustom, 2, 50, 2000},
        {mdtInformation, 0, 50, 0},     // stays
        {mdtError, -3, 5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MsgAutoCloseMs(c.type, c.delay, QString(c.length, QLatin1Char('x'))), c.ms)
            << c.type << " " << c.delay;
}

// The window as each type sets it up, run for real under the seam.
struct LayoutCase
{
    TMsgDialogType type;
    // May name a button the type does not have. mdtConfirmRetry with mbYes then has no default
    // button, while the types with a single Close button make that one the default.
    TMsgDlgBtn defaultButton;
    QStringList buttons;    // visible, left to right
    QString defaultCaption; // "" = no default button
    // The title used when the text brings no caption of its own.
    QString standardCaption;
    // An object name, not a caption: btCenter is Yes for mdtConfirm but No for mdtConfirmYesNo.
    QString click;          // button clicked
    // Depends on the type as well as on the caption. Yes gives mrYes for mdtConfirm and mrOk for
    // mdtConfirmError, so callers have to compare with the value of their type.
    TModalResult clickResult;
    // Escape gives mrCancel, except for mdtConfirm, which has no Cancel button and answers mrNo.
    TModalResult escapeResult;
};

TEST(MsgWindow, ButtonsAndResultsByType)
{
    const LayoutCase cases[] = {
        {mdtInformation, mbYes, {"Close"}, "Close", "Information", "btClose", mrCancel, mrCancel},
        {mdtWarning, mbYes, {"Close"}, "Close", "Warning", "btClose", mrCancel, mrCancel},
        {mdtError, mbCancel, {"Close"}, "Close", "Error", "btClose", mrCancel, mrCancel},
        {mdtConfirm, mbYes, {"Yes", "No"}, "Yes", "Confirm", "btCenter", mrYes, mrNo},
        {mdtConfirm, mbNo, {"Yes", "No"}, "No", "Confirm", "btClose", mrNo, mrNo},
        {mdtConfirmError, mbYes, {"Yes", "Cancel"}, "Yes", "Error", "btCenter", mrOk, mrCancel},
        {mdtConfirmRetry, mbYes, {"Retry", "Cancel"}, "", "Error", "btCenter", mrRetry, mrCancel},
        {mdtConfirmRetry, mbRetry, {"Retry", "Cancel"}, "Retry", "Error", "btCenter", mrRetry, mrCancel},
        {mdtConfirmCancel, mbYes, {"Yes", "Cancel"}, "Yes", "Confirm", "btCenter", mrYes, mrCancel},
        {mdtConfirmYesNo, mbNo, {"Yes", "No", "Cancel"}, "No", "Confirm", "btLeft", mrYes, mrCancel},
        {mdtConfirmYesNo, mbYes, {"Yes", "No", "Cancel"}, "Yes", "Confirm", "btCenter", mrNo, mrCancel},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " default " << c.defaultButton);
        TDialogSeam seam;
        // Two entries for the two calls below: the first window is clicked, the second gets
        // Escape.
        seam.Click(c.click).Key(Qt::Key_Escape);
        // The text starts with a bar, so its caption is empty and the title has to come from the
        // type.
        EXPECT_EQ(ShowMessageDialog(DefaultPos, "|Text", 0, c.type, c.defaultButton, dmActiveForm),
                  c.clickResult);
        EXPECT_EQ(ShowMessageDialog(DefaultPos, "|Text", 0, c.type, c.defaultButton, dmActiveForm),
                  c.escapeResult);
        ASSERT_EQ(seam.Shown().size(), 2);
        // The buttons and titles are compared for the clicked window; the second one adds its
        // result and the count.
        const TDialogRecord r = seam.Shown().at(0);
        EXPECT_EQ(r.Form, "ShowMsgDialog");
        EXPECT_EQ(r.Buttons, c.buttons);
        EXPECT_EQ(r.DefaultButton, c.defaultCaption);
        EXPECT_EQ(r.Title, c.standardCaption);
        EXPECT_EQ(r.Kind, c.type);
        EXPECT_EQ(r.Text, "Text");
        EXPECT_FALSE(r.TimedOut);
    }
}

TEST(MsgWindow, CaptionBeforeTheBar)
{
    TDialogSeam seam;
    // One answer for each of the three windows below.
    seam.Answer(mrCancel).Answer(mrCancel).Answer(mrCancel);
    ErrorDialog("Mailkeep|Disk full|really");
    InfoDialog("No caption given");
    ShowMessageDialog("Hint without caption", mdtCustom);
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown()[0].Title, "Mailkeep");
    EXPECT_EQ(seam.Shown()[0].Text, "Disk full|really");
    EXPECT_EQ(seam.Shown()[1].Title, "Information");
    // mdtCustom has neither a standard title nor buttons. InfoDialog, also called without a
    // caption, falls back to "Information".
    EXPECT_EQ(seam.Shown()[2].Title, "");
    EXPECT_TRUE(seam.Shown()[2].Buttons.isEmpty());
}

TEST(MsgWindow, EmptyTextShowsNothing)
{
    // No entry is queued, because an empty text must return mrNone without opening a window.
    TDialogSeam seam;
    EXPECT_EQ(ShowMessageDialog("", mdtCustom), mrNone);
    EXPECT_EQ(ErrorDialog(""), mrNone);
    EXPECT_TRUE(seam.Shown().isEmpty());
}

TEST(MsgWindow, ConfirmIsFalseUnlessYes)
{
    struct Case { const char *what; TDialogAnswer answer; bool result; };
    // Makes an entry that types one key. It goes to the widget with the focus, as a real key
    // would, or to the dialog if none has it. The key code is captured by value, since the action
    // runs long after this lambda has returned.
    auto key = [](int k) {
        TDialogAnswer a;
        a.Action = [k](TKarvelDialog &d) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QCoreApplication::sendEvent(d.focusWidget() ? d.focusWidget() : &d, &press);
        };
        return a;
    };
    // Closes the window by its frame, without a button or a key.
    TDialogAnswer frame;
    frame.CloseFrame = true;
    TDialogAnswer yes;
    // Here the button is named by its caption, including the & of the shortcut.
    yes.Click = "&Yes";
    // Escape, F11 and the frame all have to close the window as a refusal. Return counts as a yes
    // because Yes is the default button.
    const Case cases[] = {
        {"escape", key(Qt::Key_Escape), false},
        {"F11", key(Qt::Key_F11), false},
        {"frame", frame, false},
        {"yes", yes, true},
        {"enter on the default Yes", key(Qt::Key_Return), true},
    };
    for (const Case &c : cases) {
        TDialogSeam seam;
        seam.Push(c.answer);
        EXPECT_EQ(ConfirmDialog("Go on?"), c.result) << c.what;
        ASSERT_EQ(seam.Shown().size(), 1) << c.what;
        EXPECT_FALSE(seam.Shown()[0].TimedOut) << c.what;
    }
}

TEST(MsgWindow, RetryOnlyForRetry)
{
    TDialogSeam seam;
    // In this type btCenter is Retry and btClose is Cancel.
    seam.Click("btCenter").Click("btClose");
    EXPECT_TRUE(ConfirmRetryDialog("Drive not ready"));
    EXPECT_FALSE(ConfirmRetryDialog("Drive not ready"));
}

TEST(MsgWindow, ClosesItselfAfterTheDelay)
{
    TDialogSeam seam;
    // Far above the delay of 1 s and the bound of 5000 ms below, so the window's own timer has to
    // end it first.
    seam.SetWatchdogMs(10000);
    // This entry leaves the window alone.
    seam.Wait();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(InfoDialog("Backup finished", 1), mrCancel);
    const qint64 elapsed = t.elapsed();
    // The lower bound allows a timer that fires a little early, the upper one a slow machine.
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 5000);
    EXPECT_FALSE(seam.Last().TimedOut);
}

TEST(MsgWindow, AnyKeyClosesASelfClosingWindow)
{
    TDialogSeam seam;
    seam.Key(Qt::Key_A);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(InfoDialog("Backup finished", 5), mrCancel);
    // The delay is 5 s, so an end within 2 s must come from the key and not from the timer.
    EXPECT_LT(t.elapsed(), 2000);

    // Without the timer an ordinary key does not close it.
    bool openAfterKey = false;
    seam.Act([&](TKarvelDialog &d) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &press);
        // Lets a close that was only queued take effect before the visibility is read.
        QCoreApplication::processEvents();
        openAfterKey = d.isVisible();
        // The window is still open at this point, and the call below returns only after something
        // closes it.
        d.findChild<TZuButton *>("btCenter")->click();
    });
    EXPECT_TRUE(ConfirmDialog("Go on?"));
    EXPECT_TRUE(openAfterKey);
}

TEST(MsgWindow, SizesItselfToTheText)
{
    // Measurements copied out while the window is open, for checking after it has closed.
    struct Seen
    {
        int textHeight = 0;
        int neededHeight = 0;   // what the label needs to show every line
        int textWidth = 0;
        int neededWidth = 0;
        int clientHeight = 0;
        int iconHeight = 0;
        bool insideWindow = false;
    };
    // Opens one window with the given text and returns its measurements.
    auto run = [](const QString &msg, TMsgDialogType type) {
        Seen seen;
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            auto *info = d.findChild<QLabel *>("stInfo");
            seen.textHeight = info->height();
            seen.neededHeight = info->sizeHint().height();
            seen.textWidth = info->width();
            seen.neededWidth = info->sizeHint().width();
            seen.clientHeight = d.height();
            seen.iconHeight = d.findChild<QLabel *>("imgIcon")->height();
            // geometry() is relative to the label's parent, so the comparison is meant for a label
            // lying directly on the dialog.
            seen.insideWindow = d.rect().contains(info->geometry());
            d.done(mrCancel);
        });
        ShowMessageDialog(DefaultPos, msg, 0, type, mbYes, dmActiveForm);
        return seen;
    };
    // The texts cover both kinds of line break, many lines and one very wide line. Letters such as
    // g and y reach below the baseline, where a label that is too low would cut them off.
    const struct
    {
        const char *what;
        QString msg;
        TMsgDialogType type;
    } cases[] = {
        {"one line", "one line", mdtInformation},
        {"three lines", "one\r\ntwo\r\nthree gjpqy", mdtInformation},
        {"three lines with LF", "one\ntwo\nthree gjpqy", mdtConfirmYesNo},
        {"eight lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8 gjpqy", mdtError},
        {"a wide line", QString(150, QLatin1Char('W')), mdtWarning},
        {"a hint", "x", mdtCustom},
    };
    for (const auto &c : cases) {
        const Seen seen = run(c.msg, c.type);
        // Every line is visible, and the label lies inside the window.
        EXPECT_GE(seen.textHeight, seen.neededHeight) << c.what;
        EXPECT_GE(seen.textWidth, seen.neededWidth) << c.what;
        EXPECT_TRUE(seen.insideWindow) << c.what;
        // Text, twice the top margin of 15, and the buttons of 36.
        EXPECT_EQ(seen.clientHeight, seen.textHeight + 2 * 15 + 36) << c.what;
        // A hint is measured against the margin and not against the icon. The height formula above
        // holds for it too, although it shows no buttons.
        if (c.type == mdtCustom)
            EXPECT_GE(seen.textHeight, 15) << c.what;   // at least its top margin
        else
            EXPECT_GE(seen.textHeight, seen.iconHeight) << c.what;
    }
    // A one-line message is exactly as high as the icon; three lines of a
    // 13-pixel line height are higher.
    EXPECT_EQ(run("one line", mdtInformation).textHeight, 36);
    // CR LF must count as one line break, otherwise this text would be higher than the one with
    // LF.
    EXPECT_EQ(run("one\r\ntwo\r\nthree", mdtInformation).textHeight,
              run("one\ntwo\nthree", mdtInformation).textHeight);
}

TEST(MsgWindow, MessageShownWhileAnotherIsOpenKeepsTheOuterWindow)
{
    TDialogSeam seam;
    TShowMsgDialog *outerDuringInner = nullptr;
    TShowMsgDialog *outerAfterInner = nullptr;
    TShowMsgDialog *inner = nullptr;
    // This entry opens a second window from inside the first, and that window uses the next entry
    // in the queue. The global ShowMsgDialog must point to the inner window meanwhile and to the
    // outer one again afterwards.
    seam.Act([&](TKarvelDialog &d) {
        outerDuringInner = ShowMsgDialog;
        InfoDialog("inner");   // answered by the next entry
        outerAfterInner = ShowMsgDialog;
        // The outer window is still alive and answers its own button.
        d.findChild<TZuButton *>("btCenter")->click();
    });
    seam.Act([&](TKarvelDialog &d) {
        inner = ShowMsgDialog;
        d.done(mrCancel);
    });
    EXPECT_TRUE(ConfirmDialog("outer"));
    // The windows are closed by now, so the pointers are only compared and not followed.
    EXPECT_NE(outerDuringInner, nullptr);
    EXPECT_EQ(outerAfterInner, outerDuringInner);
    EXPECT_NE(inner, outerDuringInner);
    EXPECT_EQ(ShowMsgDialog, nullptr);
    // Ordered by opening: the outer text comes first although the inner window closed first.
    EXPECT_EQ(seam.Texts(), QStringList({"outer", "inner"}));
}

TEST(MsgWindow, GermanButtonTexts)
{
    // The translations are expected in a locale folder next to the test program.
    SetLocaleDir(QCoreApplication::applicationDirPath() + "/locale");
    UseLanguage("de");
    TDialogSeam seam;
    seam.Answer(mrCancel).Answer(mrCancel);
    ShowMessageDialog(DefaultPos, "|x", 0, mdtConfirmYesNo, mbYes, dmActiveForm);
    InfoDialog("x");
    // Reset before the ASSERT below, which leaves the test on failure and would otherwise let
    // later tests run in German.
    UseLanguage("");
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[0].Buttons, QStringList({"Ja", "Nein", "Abbrechen"}));
    EXPECT_EQ(seam.Shown()[0].Title, "Bestätigen");
    EXPECT_EQ(seam.Shown()[1].Buttons, QStringList({"Schließen"}));
}

// A grab of the window in the light and the dark style.
TEST(MsgWindow, ScreenshotsInBothStyles)
{
    testsupport::TestEnvironment env;
    InitStyles();
    SetDarkStyle(DarkStyleName);
    QImage shots[2];
    for (int dark = 0; dark < 2; ++dark) {
        // Set before the window is created, so that each window is built in the style it is
        // grabbed in.
        SetDarkMode(dark == 1);
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            shots[dark] = d.grab().toImage();
            d.done(mrCancel);
        });
        ShowMessageDialog(DefaultPos, "Backup|The backup finished with warnings.\r\nSee the log.", 0,
                          mdtConfirmYesNo, mbYes, dmActiveForm);
    }
    // Back to light before the first ASSERT can leave the test.
    SetDarkMode(false);
    for (int dark = 0; dark < 2; ++dark) {
        const QImage &img = shots[dark];
        ASSERT_FALSE(img.isNull());
        EXPECT_GT(img.width(), 300);
        EXPECT_GT(img.height(), 80);
        // Looks at every second pixel in both directions, a quarter of the image. A blank or
        // single-coloured window would stay far below 20 colours.
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                colours.insert(img.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << "dark " << dark;   // text, icon and buttons drawn
        const QString name = dark ? "msg-dark.png" : "msg-light.png";
        EXPECT_TRUE(img.save(env.path(name)));
        // A person who wants to look at them names a folder.
        const QString keep = qEnvironmentVariable("KARVEL_SHOTS_DIR");
        // A folder that does not exist is ignored and not created.
        if (!keep.isEmpty() && QDir(keep).exists())
            img.save(QDir(keep).filePath(name));
    }
    // Reads one pixel close to the top right corner, where the background is expected. Lightness
    // runs from 0 to 255.
    auto lightness = [](const QImage &img) {
        return QColor(img.pixel(img.width() - 3, 3)).lightness();
    };
    EXPECT_GT(lightness(shots[0]), 150);
    EXPECT_LT(lightness(shots[1]), 100);
}

} // namespace
