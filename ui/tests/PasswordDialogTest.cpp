/*
 * Runs the password dialog without a user and checks its size, its answers and what it does to the
 * caller's variables. Each test queues callbacks in a TDialogSeam before it opens a dialog; every
 * dialog shown takes the next one, which fills in the edit, presses buttons or measures, and ends
 * the dialog. Results are copied to local variables inside the callback and compared after the
 * call has returned. The password and key length passed in are changed by OK alone; Skip, Cancel
 * and Escape leave them as they were.
 */
#include "ui/PasswordDialog.h"

#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Finds the edit by its object name, so these tests depend on that name staying as it is. The
// result is null if it is missing, and callers use it unchecked.
QLineEdit *PwdEdit(TKarvelDialog &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("edtPwd"));
}

// Clicks as a user would, so a disabled button would do nothing and the dialog would stay open.
void Press(TKarvelDialog &d, const char *button)
{
    d.findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
}

TEST(PasswordDialog, SizesItselfToThePrompt)
{
    struct Case
    {
        int lines, fontHeight, g, textWidth, clientWidth;
        bool enc;
        int promptHeight, topHeight, width, height;
    };
    // The prompt height is lines x (fontHeight + g) + 4, so three lines give 3 x 15 + 4 = 49. The
    // top panel adds 2 x g, which makes 53. A text of 200 needs 220 with both margins and leaves
    // the width at 526; one of 600 needs 620 and widens it.
    const Case cases[] = {
        // One line of a 13-pixel font: 1 x 15 + 4; top panel 2 x 2 + 19.
        {1, 13, 2, 200, 526, false, 19, 23, 526, 23 + 55 + 46},
        // Three lines: two line heights more.
        {3, 13, 2, 200, 526, false, 49, 53, 526, 53 + 55 + 46},
        // With the encryption choice its group adds its height.
        {1, 13, 2, 200, 526, true, 19, 23, 526, 23 + 55 + 46 + 49},
        // A prompt wider than the dialog widens it by twice its left position.
        {1, 13, 2, 600, 526, false, 19, 23, 620, 23 + 55 + 46},
    };
    for (const Case &c : cases) {
        // The 10 is the left position of the prompt. 55 and 46 are added to the height in every
        // case; the last argument, 49, counts only when enc is true.
        const TPasswordDialogSize s =
            PasswordDialogSize(c.lines, c.fontHeight, c.g, c.textWidth, 10, c.clientWidth, 55, 46, c.enc, 49);
        EXPECT_EQ(s.PromptHeight, c.promptHeight);
        EXPECT_EQ(s.TopHeight, c.topHeight);
        EXPECT_EQ(s.ClientWidth, c.width);
        EXPECT_EQ(s.ClientHeight, c.height);
    }
}

TEST(PasswordDialog, ReturnsTheEntryAndTheKeyLength)
{
    struct Case
    {
        int encIn;
        const char *initiallyTicked;
        const char *tick;   // nullptr: confirm as shown
        int encOut;
    };
    // A key length that matches no choice, such as 7, ticks the automatic one and comes back as
    // EncModeAuto. The last two rows change the choice in both directions.
    const Case cases[] = {
        {EncMode256, "rbEnc256", nullptr, EncMode256},
        {EncMode128, "rbEnc128", nullptr, EncMode128},
        {7, "rbEncAuto", nullptr, EncModeAuto},
        {EncModeAuto, "rbEncAuto", "rbEnc256", EncMode256},
        {EncMode256, "rbEnc256", "rbEncAuto", EncModeAuto},
    };
    for (const Case &c : cases) {
        TDialogSeam seam;
        // Read inside the callback because the radio buttons belong to the open dialog, and
        // checked after the call.
        bool ticked = false;
        seam.Act([&](TKarvelDialog &d) {
            ticked = d.findChild<QRadioButton *>(QString::fromLatin1(c.initiallyTicked))->isChecked();
            if (c.tick)
                d.findChild<QRadioButton *>(QString::fromLatin1(c.tick))->setChecked(true);
            PwdEdit(d)->setText(QStringLiteral("key"));
            Press(d, "OKBtn");
        });
        QString pwd;
        int enc = c.encIn;
        EXPECT_EQ(InputPassword(DefaultPos, QStringLiteral("Encryption"), QStringLiteral("Password:"), false, true,
                                pwd, enc),
                  mrOk);
        EXPECT_TRUE(ticked) << c.initiallyTicked;
        EXPECT_EQ(enc, c.encOut);
        EXPECT_EQ(pwd, QStringLiteral("key"));
    }
}

TEST(PasswordDialog, SkipCancelAndEscapeLeaveThePasswordAlone)
{
    TDialogSeam seam;
    // Both answers are queued in advance and used in order: the first call of ask is skipped, the
    // second cancelled. Each types a text first, so there is something that could wrongly reach
    // the caller.
    seam.Act([](TKarvelDialog &d) {
        PwdEdit(d)->setText(QStringLiteral("typed"));
        Press(d, "btnSkip");
    });
    seam.Act([](TKarvelDialog &d) {
        PwdEdit(d)->setText(QStringLiteral("typed"));
        Press(d, "CancelBtn");
    });
    // Differs from both the typed text and an empty one, so overwriting and clearing would each be
    // noticed.
    QString pwd = QStringLiteral("kept");
    int enc = EncMode128;
    const auto ask = [&] {
        return InputPassword(CenterPos, QStringLiteral("Task"), QStringLiteral("Password:"), true, true, pwd, enc);
    };
    // Skip has its own result, mrYes, which lets the caller tell it from a cancelled dialog.
    EXPECT_EQ(ask(), mrYes);
    EXPECT_TRUE(seam.Last().Buttons.contains(QStringLiteral("Skip")));
    EXPECT_EQ(ask(), mrCancel);
    // Escape in the edit answers as Cancel.
    seam.Act([](TKarvelDialog &d) {
        PwdEdit(d)->setText(QStringLiteral("typed"));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent to the edit, where the key arrives while a user is typing, and not to the dialog
        // itself.
        QApplication::sendEvent(PwdEdit(d), &esc);
    });
    EXPECT_EQ(ask(), mrCancel);
    EXPECT_EQ(pwd, QStringLiteral("kept"));
    EXPECT_EQ(enc, EncMode128);
}

TEST(PasswordDialog, KeepsEveryCharacterOfAnEightBitPassword)
{
    TDialogSeam seam;
    // Mixes characters that no single 8-bit code page holds together. In UTF-8 the 7 characters
    // take 14 bytes: 3 plain letters, 2 for the umlaut, 3 for the euro sign and 6 for the last
    // two.
    const QString typed = QStringLiteral("grün€密码");
    seam.Act([&](TKarvelDialog &d) {
        PwdEdit(d)->setText(typed);
        Press(d, "OKBtn");
    });
    QByteArray pwd("unchanged");
    EXPECT_EQ(InputPassword(QStringLiteral("Mail"), QStringLiteral("Password:"), false, pwd), mrOk);
    EXPECT_EQ(pwd, typed.toUtf8());
    EXPECT_EQ(QString::fromUtf8(pwd), typed);

    // The second dialog is cancelled, so the bytes of the first answer must still be there.
    seam.Answer(mrCancel);
    EXPECT_EQ(InputPassword(QStringLiteral("Mail"), QStringLiteral("Password:"), false, pwd), mrCancel);
    EXPECT_EQ(pwd, typed.toUtf8());
}

// Passwords just over and just under the 64 bytes a stored password keeps.
struct LongPassword
{
    // The limit is counted in UTF-8 bytes and not in characters, which is why the lengths differ
    // so much from row to row.
    QString over, under;
};
QList<LongPassword> LongPasswords()
{
    // Each of these takes 4 bytes in UTF-8 but two QChar units. Therefore left(32) keeps 16 whole
    // ones, 64 bytes, and splits no pair.
    QString emoji;
    for (int i = 0; i < 17; ++i)
        emoji += QStringLiteral("😀");
    // Some rows put byte 64 inside a character. A single "a" followed by two-byte letters makes 65
    // bytes, so a plain cut at 64 would leave half a letter.
    return {
        {QString(66, QLatin1Char('p')), QString(64, QLatin1Char('p'))},                    // 66 / 64 bytes
        {QString(33, QChar(0x0416)), QString(32, QChar(0x0416))},                          // 66 / 64 bytes
        {QStringLiteral("a") + QString(32, QChar(0x0416)), QString(32, QChar(0x0416))},   // 65 / 64 bytes
        {QString(22, QChar(0x5BC6)), QString(21, QChar(0x5BC6))},                          // 66 / 63
        {emoji, emoji.left(32)},                                                            // 68 / 64
    };
}

TEST(PasswordDialog, TakesPasswordsOfAnyLength)
{
    // Its callers hand the answer to a logon and store nothing: a long
    // passphrase is taken whole, with one OK and no message.
    for (const LongPassword &p : LongPasswords()) {
        TDialogSeam seam;
        seam.Act([&](TKarvelDialog &d) {
            PwdEdit(d)->setText(p.over);
            Press(d, "OKBtn");
        });
        QByteArray pwd("unchanged");
        EXPECT_EQ(InputPassword(QStringLiteral("Logon"), QStringLiteral("Password:"), false, pwd), mrOk);
        EXPECT_EQ(QString::fromUtf8(pwd), p.over);
        // One dialog in all: neither a message about the length nor a second prompt followed.
        EXPECT_EQ(seam.Shown().size(), 1);
    }
    // The text about the length does exist and begins at 65 bytes, with 64 still allowed. The loop
    // above shows that InputPassword does not apply this limit.
    EXPECT_TRUE(PasswordTooLongText(QString(64, QLatin1Char('x'))).isEmpty());
    EXPECT_FALSE(PasswordTooLongText(QString(65, QLatin1Char('x'))).isEmpty());
}

TEST(PasswordDialog, ThreeLinePromptMakesTheDialogTaller)
{
    TDialogSeam seam;
    QSize one, three, wide;
    // Starts as true, so the check below fails if the callback does not run.
    bool encVisible = true;
    seam.Act([&](TKarvelDialog &d) {
        one = d.size();
        // Visibility has to be asked while the dialog is open, since a child of a hidden window is
        // not visible either.
        encVisible = d.findChild<QWidget *>(QStringLiteral("gbEncrypt"))->isVisible();
        d.done(mrCancel);
    });
    seam.Act([&](TKarvelDialog &d) {
        three = d.size();
        d.done(mrCancel);
    });
    seam.Act([&](TKarvelDialog &d) {
        wide = d.size();
        d.done(mrCancel);
    });
    QByteArray pwd;
    // One object serves three prompts, so each Execute has to work out the size anew. The order of
    // the calls must match the order of the callbacks above.
    TPasswordDialog dialog;
    dialog.Execute(QStringLiteral("T"), QStringLiteral("Line"), pwd);
    dialog.Execute(QStringLiteral("T"), QStringLiteral("Line 1\r\nLine 2\r\nLine 3"), pwd);
    dialog.Execute(QStringLiteral("T"), QString(200, QLatin1Char('W')), pwd);
    EXPECT_FALSE(encVisible);
    // Two extra lines separate the sizes. Halving drops a remainder, so the comparison with 2 x
    // lineHeight fails if the difference is odd and the lines are not equally high.
    const int lineHeight = (three.height() - one.height()) / 2;
    EXPECT_GT(lineHeight, 8);
    EXPECT_EQ(three.height() - one.height(), 2 * lineHeight);
    EXPECT_EQ(three.width(), one.width());
    // 200 wide letters exceed the normal width, while the short lines before left it unchanged.
    EXPECT_GT(wide.width(), one.width());
}

TEST(PasswordDialog, EveryLineOfThePromptIsVisible)
{
    for (int lines : {1, 3, 8}) {
        QStringList texts;
        // The last word has letters that reach below the baseline, where a label that is too low
        // would cut them first.
        for (int i = 0; i < lines; ++i)
            texts << QStringLiteral("Line %1 of the account gjpqy").arg(i);
        TDialogSeam seam;
        int shown = 0, needed = 0;
        bool inPanel = false, editBelow = false;
        seam.Act([&](TKarvelDialog &d) {
            auto *prompt = d.findChild<QLabel *>(QStringLiteral("lblPrompt"));
            auto *top = d.findChild<QWidget *>(QStringLiteral("pnTop"));
            shown = prompt->height();
            // The height the label itself asks for with the current font, so the test needs no
            // fixed pixel numbers.
            needed = prompt->sizeHint().height();
            inPanel = top->rect().contains(prompt->geometry());
            // The edit's position is converted to dialog coordinates first, since its own geometry
            // is relative to its parent.
            editBelow = PwdEdit(d)->mapTo(&d, QPoint(0, 0)).y() >= top->geometry().bottom();
            d.done(mrCancel);
        });
        QByteArray pwd;
        TPasswordDialog dialog;
        dialog.Execute(QStringLiteral("T"), texts.join(QStringLiteral("\r\n")), pwd);
        EXPECT_GE(shown, needed) << lines << " lines";
        EXPECT_TRUE(inPanel) << lines << " lines";
        EXPECT_TRUE(editBelow) << lines << " lines";
    }
}

TEST(PasswordDialog, PasteReplacesWhatWasTyped)
{
    // The clipboard is shared by the whole process, so the text is set here and not assumed from
    // an earlier test.
    QApplication::clipboard()->setText(QStringLiteral("from clipboard"));
    TDialogSeam seam;
    QString afterPaste;
    seam.Act([&](TKarvelDialog &d) {
        PwdEdit(d)->setText(QStringLiteral("typed"));
        Press(d, "bbPaste");
        // Read before OK, which separates what the button put into the edit from what the dialog
        // returns. The typed text must be gone, not extended.
        afterPaste = PwdEdit(d)->text();
        Press(d, "OKBtn");
    });
    QString pwd;
    int enc = 0;
    EXPECT_EQ(InputPassword(DefaultPos, QStringLiteral("T"), QStringLiteral("P"), false, false, pwd, enc), mrOk);
    EXPECT_EQ(afterPaste, QStringLiteral("from clipboard"));
    EXPECT_EQ(pwd, QStringLiteral("from clipboard"));
}

TEST(PasswordDialog, HintOfTheEditIsItsPlaceholder)
{
    TDialogSeam seam;
    QString editHint, buttonHint;
    seam.Act([&](TKarvelDialog &d) {
        // HintText answers for the widget that has the focus, so the focus is moved before each
        // reading.
        PwdEdit(d)->setFocus();
        editHint = d.HintText();
        d.findChild<QWidget *>(QStringLiteral("bbPaste"))->setFocus();
        buttonHint = d.HintText();
        d.done(mrCancel);
    });
    QByteArray pwd;
    TPasswordDialog dialog;
    dialog.Execute(QStringLiteral("T"), QStringLiteral("P"), pwd);
    EXPECT_EQ(editHint, QStringLiteral("Password"));
    EXPECT_EQ(buttonHint, QStringLiteral("Paste from clipboard"));
}

} // namespace
