/*
 * Checks a dialog that asks for one line of text: OK hands the entry to the caller's string, while
 * Escape leaves that string as it was. A step queued in the seam plays the user, and a second test
 * compares pictures in light and dark style.
 */
#include "ui/InputQuery.h"

#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/StyleUtils.h"
#include "ui/tests/FormShots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

QLineEdit *Edit(TKarvelDialog &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("edValue"));
}

} // namespace

TEST(InputQuery, ReturnsTheEntryOnlyOnOk)
{
    TDialogSeam seam;
    QString preset;
    seam.Act([&](TKarvelDialog &d) {
        // Read before the edit is overwritten, to prove that the caller's value is offered as the
        // preset.
        preset = Edit(d)->text();
        Edit(d)->setText(QStringLiteral("Letters"));
        d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
    });
    QString value = QStringLiteral("New folder");
    EXPECT_TRUE(InputQuery(QStringLiteral("/home/u"), QStringLiteral("New subdirectory:"), value));
    EXPECT_EQ(preset, QStringLiteral("New folder"));
    EXPECT_EQ(value, QStringLiteral("Letters"));
    EXPECT_EQ(seam.Last().Title, QStringLiteral("/home/u"));
    EXPECT_EQ(seam.Last().Text, QStringLiteral("New subdirectory:"));
    // Escape in the edit cancels and leaves the value alone.
    seam.Act([](TKarvelDialog &d) {
        Edit(d)->setText(QStringLiteral("typed"));
        // The key goes to the edit, where the focus would be, so it also has to find its way from
        // there to the dialog.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Edit(d), &esc);
    });
    EXPECT_FALSE(InputQuery(QStringLiteral("c"), QStringLiteral("p"), value));
    EXPECT_EQ(value, QStringLiteral("Letters"));
}

TEST(InputQuery, ScreenshotsInBothStyles)
{
    testsupport::TestEnvironment env;
    InitStyles();
    SetDarkStyle(DarkStyleName);
    for (int dark = 0; dark < 2; ++dark) {
        SetDarkMode(dark == 1);
        TDialogSeam seam;
        QImage img;
        seam.Act([&](TKarvelDialog &d) {
            Edit(d)->setText(QStringLiteral("Letters 2026"));
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        QString value;
        InputQuery(QStringLiteral("/home/user/Documents"), QStringLiteral("New subdirectory:"), value);
        CheckAndKeepShot(img, env, dark ? "inputquery-dark.png" : "inputquery-light.png", 10);
    }
    // The mode is shared by the whole program; it is switched back so that later tests do not
    // start dark.
    SetDarkMode(false);
}
