/*
 * Checks the dialog for entering a new password, from its rules and quality bar to the values it
 * hands back. CheckNewPassword, ShownPasswordQuality, QualityBarColor and DrawQualityBar are
 * called directly. The other tests queue entries in a TDialogSeam, open the dialog through
 * TNewPwdDialog::Execute or NewPassword, and act on its edits while it is open. Execute works with
 * a QString, NewPassword with UTF-8 bytes, and both change the caller's value on OK only.
 * NewPassword also manages the global NewPwdDialog, which has to be null again after the outermost
 * call.
 */
#include "ui/NewPasswordDialog.h"

#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"
#include "ui/PasswordStrength.h"
#include "ui/ZuButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// The edit belongs to the dialog; use the pointer only while the dialog exists.
QLineEdit *Edit(TKarvelDialog &d, const char *name)
{
    return d.findChild<QLineEdit *>(QString::fromLatin1(name));
}

// The length is checked before the repetition, so "abc" with "abX" is too short and not a
// mismatch. Two empty entries pass, but an empty password with a repetition is too short. Without
// confirmation neither the minimum nor the repetition counts, while the upper limit still refuses
// the 65 characters.
TEST(NewPwdDialog, ClosingChecksLengthAndRepetition)
{
    struct Case
    {
        const char *pwd, *rep;
        bool confirm;
        int minLen;
        TNewPwdCheck result;
    };
    const Case cases[] = {
        {"abcde", "abcde", true, 8, npTooShort},
        {"", "", true, 8, npOk},
        {"abcdefgh", "abcdefgh", true, 8, npOk},
        {"abcdefgh", "abcdefgX", true, 8, npMismatch},
        {"abc", "abX", true, 8, npTooShort},
        {"", "x", true, 8, npTooShort},
        {"abc", "", false, 8, npOk},
        {"0123456789012345678901234567890123456789012345678901234567890123x", "", false, 8, npTooLong},
        {"0123456789012345678901234567890123456789012345678901234567890123x",
         "0123456789012345678901234567890123456789012345678901234567890123x", true, 8, npTooLong},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckNewPassword(QString::fromLatin1(c.pwd), QString::fromLatin1(c.rep), c.confirm, c.minLen),
                  c.result)
            << c.pwd << "/" << c.rep;
    // A password for a logon only is not held to the store's length.
    const QString long65 = QString::fromLatin1(cases[7].pwd);
    // The last argument, left out above, turns the upper limit off, with and without confirmation.
    EXPECT_EQ(CheckNewPassword(long65, QString(), false, 8, false), npOk);
    EXPECT_EQ(CheckNewPassword(long65, long65, true, 8, false), npOk);
}

TEST(NewPwdDialog, BarShowsNothingBelowTheMinimumLength)
{
    // "Password1" has 9 characters and shows its quality of 41. "Passwo1" has 7, one below the
    // minimum of 8, and shows 0; with a minimum of 0 its real quality appears.
    EXPECT_EQ(ShownPasswordQuality(QStringLiteral("Password1"), 8), 41);
    EXPECT_EQ(ShownPasswordQuality(QStringLiteral("Passwo1"), 8), 0);
    EXPECT_EQ(ShownPasswordQuality(QStringLiteral("Passwo1"), 0), GetPasswordQuality(QStringLiteral("Passwo1")));
}

TEST(NewPwdDialog, BarRunsFromRedOverYellowToGreen)
{
    struct Case
    {
        int x, w;
        // Red is in the lowest byte and blue in the highest, so 0x0000FF is red.
        uint32_t bgr;
    };
    // A width of 1 has no left half, since 1 div 2 is 0, and must still give red.
    const Case cases[] = {
        {0, 200, 0x0000FF},     // red
        {50, 200, 0x0080FF},    // half way to yellow: green 127.5 rounded up
        {100, 200, 0x00FFFF},   // yellow at W div 2
        {199, 200, 0x008000},   // green at the right
        {0, 1, 0x0000FF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QualityBarColor(c.x, c.w), c.bgr) << c.x << " of " << c.w;
    // 0x0080FF splits into red 0xFF = 255, green 0x80 = 128 and blue 0.
    EXPECT_EQ(ColorFromBgr(0x0080FF), QColor(255, 128, 0));
}

TEST(NewPwdDialog, DrawsTheBarUpToTheQuality)
{
    const QColor background(10, 20, 30);
    // A quality of 50 fills 200 x 50 / 100 = 100 pixels, columns 0 to 99. The colours are spread
    // over the whole 200, so a weak password does not reach the green end.
    const QImage bar = DrawQualityBar(QSize(200, 21), 50, background, QFont());
    EXPECT_EQ(bar.pixelColor(0, 0), QColor(0, 0, 0));          // frame
    EXPECT_EQ(bar.pixelColor(199, 20), QColor(0, 0, 0));
    EXPECT_EQ(bar.pixelColor(20, 3), ColorFromBgr(QualityBarColor(20, 200)));
    EXPECT_EQ(bar.pixelColor(99, 3), ColorFromBgr(QualityBarColor(99, 200)));
    EXPECT_EQ(bar.pixelColor(100, 3), background);              // beyond 200 x 50 / 100
    EXPECT_EQ(bar.pixelColor(190, 3), background);
}

TEST(NewPwdDialog, ConfirmModeRefusesShortAndDifferentEntries)
{
    TDialogSeam seam;
    QStringList messages;
    QString focusAfterShort, focusAfterMismatch;
    // One entry makes three attempts in the same open dialog. Each refused click opens an error
    // window and returns when that has closed, so its text and the new focus can be read at once.
    seam.Act([&](TKarvelDialog &d) {
        auto *ok = d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"));
        Edit(d, "edtPwd")->setText(QStringLiteral("abcde"));
        Edit(d, "edtRepPwd")->setText(QStringLiteral("abcde"));
        ok->click();   // refused: the error window is answered by the seam's default
        messages << seam.Last().Text;
        focusAfterShort = d.focusWidget() ? d.focusWidget()->objectName() : QString();

        // Long enough now, so the repetition is what gets refused, and the focus has to move to
        // the second edit.
        Edit(d, "edtPwd")->setText(QStringLiteral("abcdefgh"));
        Edit(d, "edtRepPwd")->setText(QStringLiteral("abcdefgX"));
        ok->click();
        messages << seam.Last().Text;
        focusAfterMismatch = d.focusWidget() ? d.focusWidget()->objectName() : QString();

        Edit(d, "edtRepPwd")->setText(QStringLiteral("abcdefgh"));
        ok->click();
    });
    QString pwd = QStringLiteral("old");
    TNewPwdDialog dialog;
    EXPECT_TRUE(dialog.Execute(QStringLiteral("New password"), pwd, true, false, 8));
    EXPECT_EQ(pwd, QStringLiteral("abcdefgh"));
    EXPECT_EQ(messages, QStringList({QStringLiteral("Minimum length of password is 8 characters"),
                                     QStringLiteral("Passwords do not match!")}));
    EXPECT_EQ(focusAfterShort, QStringLiteral("edtPwd"));
    EXPECT_EQ(focusAfterMismatch, QStringLiteral("edtRepPwd"));
    // The password dialog and two error windows. The dialog opened first, so its record is at
    // index 0.
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown().at(0).Result, mrOk);

    // Equal empty entries are accepted.
    seam.Click(QStringLiteral("OKBtn"));
    // The dialog object is used a second time and OK is clicked without typing. The empty result
    // shows that neither the last entry nor the old value was left in the edits.
    EXPECT_TRUE(dialog.Execute(QStringLiteral("New password"), pwd, true, false, 8));
    EXPECT_EQ(pwd, QString());
}

TEST(NewPwdDialog, RefusesMoreThanTheStoredPasswordsBytes)
{
    QString emoji;
    for (int i = 0; i < 17; ++i)
        emoji += QStringLiteral("😀");
    // The limit is 64 bytes of UTF-8, not characters. The first pair has 1 + 32 * 2 = 65 and 64
    // bytes, the second 22 * 3 = 66 and 63. In the third, 17 emoji of 4 bytes make 68; left(32)
    // counts UTF-16 units, two for each emoji, and so keeps 16 of them, or 64 bytes.
    const QPair<QString, QString> cases[] = {
        {QStringLiteral("a") + QString(32, QChar(0x0416)), QString(32, QChar(0x0416))},
        {QString(22, QChar(0x5BC6)), QString(21, QChar(0x5BC6))},
        {emoji, emoji.left(32)},
    };
    for (const auto &[over, under] : cases) {
        // The limit applies with and without the repetition.
        for (bool confirm : {false, true}) {
            TDialogSeam seam;
            QString focus;
            seam.Act([&](TKarvelDialog &d) {
                auto *ok = d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"));
                Edit(d, "edtPwd")->setText(over);
                Edit(d, "edtRepPwd")->setText(over);
                ok->click();
                focus = d.focusWidget() ? d.focusWidget()->objectName() : QString();
                Edit(d, "edtPwd")->setText(under);
                Edit(d, "edtRepPwd")->setText(under);
                ok->click();
            });
            // Answers the error window, which opens while the entry above is still running.
            seam.Answer(mrOk);
            QByteArray pwd("old");
            EXPECT_TRUE(NewPassword(DefaultPos, QStringLiteral("T"), pwd, confirm, false, 8));
            EXPECT_EQ(QString::fromUtf8(pwd), under);
            ASSERT_EQ(seam.Shown().size(), 2);
            // The message must name the size in bytes of the refused entry; its further wording is
            // left open.
            EXPECT_TRUE(seam.Shown().at(1).Text.startsWith(
                QStringLiteral("The password is too long: it takes %1 bytes, at most 64").arg(over.toUtf8().size())));
            EXPECT_EQ(focus, QStringLiteral("edtPwd"));
        }
    }
}

TEST(NewPwdDialog, ShowModeStartsWithThePasswordAndShowsItInClear)
{
    TDialogSeam seam;
    QString first, repeated;
    // The start values are the opposite of the expected ones, so modes that were not read make the
    // test fail.
    QLineEdit::EchoMode before = QLineEdit::Normal, after = QLineEdit::Password;
    int quality = -1;
    bool confirmVisible = false;
    seam.Act([&](TKarvelDialog &d) {
        auto &dialog = static_cast<TNewPwdDialog &>(d);
        first = Edit(d, "edtPwd")->text();
        repeated = Edit(d, "edtRepPwd")->text();
        confirmVisible = Edit(d, "edtRepPwd")->isVisible();
        quality = dialog.ShownQuality();
        before = Edit(d, "edtRepPwd")->echoMode();
        auto *show = d.findChild<TZuSpeedButton *>(QStringLiteral("btnShow"));
        // The button is put down before its handler is called, as a click on it would do.
        show->SetDown(true);
        dialog.btnShowClick();
        after = Edit(d, "edtRepPwd")->echoMode();
        d.done(mrCancel);
    });
    QByteArray pwd = QStringLiteral("Grün€Pass1").toUtf8();
    // The last two flags ask for the confirmation and for the old password as the start text. The
    // password has 10 characters, above the minimum of 8, so the bar shows its full quality.
    EXPECT_FALSE(NewPassword(QPoint(50, 60), QStringLiteral("T"), pwd, true, true, 8));
    EXPECT_EQ(first, QStringLiteral("Grün€Pass1"));
    EXPECT_EQ(repeated, QStringLiteral("Grün€Pass1"));
    EXPECT_TRUE(confirmVisible);
    EXPECT_EQ(quality, GetPasswordQuality(QStringLiteral("Grün€Pass1")));
    // Even with the password filled in, the edit starts masked and turns readable only through the
    // button.
    EXPECT_EQ(before, QLineEdit::Password);
    EXPECT_EQ(after, QLineEdit::Normal);
    // Cancelled: unchanged.
    EXPECT_EQ(pwd, QStringLiteral("Grün€Pass1").toUtf8());
    EXPECT_EQ(NewPwdDialog, nullptr);
}

TEST(NewPwdDialog, EightBitPasswordsComeBackAsUtf8)
{
    TDialogSeam seam;
    // Not empty at first, so the check below proves that the edit was really read.
    QString startText = QStringLiteral("not empty");
    seam.Act([&](TKarvelDialog &d) {
        startText = Edit(d, "edtPwd")->text();
        Edit(d, "edtPwd")->setText(QStringLiteral("Пароль-ß-😀"));
        d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
    });
    QByteArray pwd("old");
    EXPECT_TRUE(NewPassword(DefaultPos, QStringLiteral("T"), pwd));
    // Without Show the edits start empty.
    EXPECT_EQ(startText, QString());
    // Six Cyrillic letters and the ß take 2 bytes each, the emoji 4 and the hyphens 1, which makes
    // 20 bytes.
    EXPECT_EQ(pwd, QStringLiteral("Пароль-ß-😀").toUtf8());
}

TEST(NewPwdDialog, KeepsAFormTheProgramCreated)
{
    // NewPassword takes over this form and deletes it, so the test must not delete it.
    NewPwdDialog = new TNewPwdDialog();
    TDialogSeam seam;
    seam.Answer(mrCancel);
    QByteArray pwd;
    EXPECT_FALSE(NewPassword(DefaultPos, QStringLiteral("T"), pwd));
    // The routine used that form and freed it.
    EXPECT_EQ(NewPwdDialog, nullptr);
    EXPECT_EQ(seam.Shown().size(), 1);
}

TEST(NewPwdDialog, AskingAgainWhileShownKeepsTheShownForm)
{
    TDialogSeam seam;
    TNewPwdDialog *outerBefore = nullptr;
    TNewPwdDialog *outerAfter = nullptr;
    bool innerResult = true;
    QByteArray inner("inner");
    // The inner call runs while the outer dialog is open. It needs a form of its own and has to
    // put the outer one back into NewPwdDialog.
    seam.Act([&](TKarvelDialog &d) {
        outerBefore = NewPwdDialog;
        innerResult = NewPassword(DefaultPos, QStringLiteral("Inner"), inner);   // cancelled below
        outerAfter = NewPwdDialog;
        // The outer form is still alive and takes its entry.
        Edit(d, "edtPwd")->setText(QStringLiteral("Outer-Pass1"));
        d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
    });
    // Cancels the inner dialog, which is the second to open.
    seam.Answer(mrCancel);
    QByteArray outer;
    EXPECT_TRUE(NewPassword(DefaultPos, QStringLiteral("Outer"), outer));
    EXPECT_EQ(outer, QByteArray("Outer-Pass1"));
    EXPECT_FALSE(innerResult);
    // The cancelled inner call leaves its own value alone and does not touch the outer one.
    EXPECT_EQ(inner, QByteArray("inner"));
    EXPECT_NE(outerBefore, nullptr);
    EXPECT_EQ(outerAfter, outerBefore);
    EXPECT_EQ(NewPwdDialog, nullptr);
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown()[1].Title, QStringLiteral("Inner"));
    EXPECT_FALSE(seam.Shown()[0].TimedOut);
}

TEST(NewPwdDialog, HintOfAnEditIsItsPlaceholder)
{
    TDialogSeam seam;
    QString hint;
    seam.Act([&](TKarvelDialog &d) {
        // The focus comes first, since the hint expected is that of the focused edit.
        Edit(d, "edtRepPwd")->setFocus();
        hint = d.HintText();
        d.done(mrCancel);
    });
    QString pwd;
    TNewPwdDialog dialog;
    dialog.Execute(QStringLiteral("T"), pwd, true, false, 8);
    EXPECT_EQ(hint, QStringLiteral("Confirm password"));
}

} // namespace
