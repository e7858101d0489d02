/*
 * Checks the helpers behind a program starter: count texts, fitting a window to a button, saving a
 * history list and the two password prompts. The password tests queue their reactions on a
 * TDialogSeam before calling the prompt, since the call returns only once the dialog has been
 * answered. What the dialog looked like is then read back from the seam, and the typed text from
 * the string passed in. Two tests run with no seam at all, to pin down what a prompt does when
 * nobody can answer it.
 */
#include "ui/StarterUtils.h"

#include "platform/FormatSettings.h"
#include "platform/MemIniFile.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"
#include "ui/NewPasswordDialog.h"
#include "ui/PasswordDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(StarterUtils, CountTextsInSingularAndPlural)
{
    // %n groups with the thousands separator of the process's locale.
    const QChar sep = platform::defaultFormatSettings().ThousandSeparator;
    const QString grouped = QStringLiteral("12") + sep + QStringLiteral("345 errors");
    struct Case
    {
        // Text for a count of 0. When it is empty, 0 goes through the plural format instead and
        // gives "0 errors".
        const char *zero;
        // Format for counts that take neither the singular nor the zero text. It may hold one %u
        // or none: "many errors" comes back as it stands, while "%u of %u" gives an error text
        // with the format in it, not an exception.
        const char *plural;
        int count;
        // Asks for the thousands separator. It shows from five digits in these cases: 9999 stays
        // "9999" even when grouping is on, 12345 is split.
        bool group;
        QString result;
    };
    const Case cases[] = {
        {"", "%u errors", 12345, true, grouped},
        {"", "%u errors", 12345, false, QStringLiteral("12345 errors")},
        {"", "%u errors", 9999, true, QStringLiteral("9999 errors")},
        {"", "%u errors", 1, true, QStringLiteral("1 error")},
        {"", "%u errors", 0, true, QStringLiteral("0 errors")},
        {"no errors", "%u errors", 0, true, QStringLiteral("no errors")},
        {"no errors", "%u errors", 2, false, QStringLiteral("2 errors")},
        {"", "many errors", 7, false, QStringLiteral("many errors")},
        {"", "many errors", 70000, true, QStringLiteral("many errors")},
        {"", "%u of %u", 3, false, QStringLiteral("Format error: %u of %u")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetCountText(QString::fromLatin1(c.zero), QStringLiteral("1 error"), QString::fromLatin1(c.plural),
                               c.count, c.group),
                  c.result)
            << c.plural << " " << c.count;
}

// The form's size is the button's far corner in form coordinates plus the border. The button sits
// in a panel, so the panel's offset has to be added: 5 + 100 + 80 + 8 = 193 wide and 7 + 50 + 30 +
// 8 = 95 high.
TEST(StarterUtils, FitsTheClientAreaToTheButton)
{
    QWidget form;
    auto *panel = new QWidget(&form);
    panel->setGeometry(5, 7, 300, 200);
    auto *button = new QPushButton(panel);
    button->setGeometry(100, 50, 80, 30);
    FitClientToButton(button, 8);
    EXPECT_EQ(form.size(), QSize(5 + 100 + 80 + 8, 7 + 50 + 30 + 8));
}

TEST(StarterUtils, SavesAHistoryOfTheDefaultSize)
{
    testsupport::TestEnvironment env;
    platform::TMemIniFile ini(env.path(QStringLiteral("Launchet.ini")));
    // Lies just past the last key a full save writes (Prog0 to Prog49), so it shows whether old
    // keys are removed.
    ini.WriteString(QStringLiteral("Apps"), QStringLiteral("Prog50"), QStringLiteral("old"));
    QStringList list;
    // Ten more than are saved, and each with double quotes, so that one list tests both the limit
    // and the quote replacement.
    for (int i = 0; i < 60; ++i)
        list << QStringLiteral("app \"%1\"").arg(i);

    // The last argument turns double quotes into #, so app "0" is stored as app #0#. The false
    // before the list leaves existing keys alone.
    SaveHistory(ini, QStringLiteral("Apps"), QStringLiteral("Prog"), false, list, true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Apps"), QStringLiteral("Prog0"), QString()), QStringLiteral("app #0#"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Apps"), QStringLiteral("Prog49"), QString()),
              QStringLiteral("app #49#"));
    // Fifty entries are written; without Erase a later key keeps its value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Apps"), QStringLiteral("Prog50"), QString()), QStringLiteral("old"));

    // Now with Erase and without quote replacement. Two entries are written, so Prog2 from the
    // first save must be gone; reading it returns the default passed in.
    SaveHistory(ini, QStringLiteral("Apps"), QStringLiteral("Prog"), true, list.mid(0, 2), false);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Apps"), QStringLiteral("Prog1"), QString()), QStringLiteral("app \"1\""));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Apps"), QStringLiteral("Prog2"), QStringLiteral("gone")),
              QStringLiteral("gone"));
}

TEST(StarterUtils, InputPasswordThroughTheSeam)
{
    TDialogSeam seam;
    // Reactions are used up in the order they were queued: this one serves the first prompt, the
    // Cancel click the second. The controls are found by object name, so renaming them in the
    // dialog breaks the test.
    seam.Act([](TKarvelDialog &d) {
        d.findChild<QLineEdit *>(QStringLiteral("edtPwd"))->setText(QStringLiteral("s3cret ä"));
        d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
    });
    seam.Click(QStringLiteral("CancelBtn"));

    QString pwd = QStringLiteral("before");
    EXPECT_TRUE(InputPassword(QPoint(100, 100), QStringLiteral("Group Daily"),
                              QStringLiteral("Password of user bob:"), pwd));
    EXPECT_EQ(pwd, QStringLiteral("s3cret ä"));
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Last().Form, QStringLiteral("PasswordDialog"));
    EXPECT_EQ(seam.Last().Title, QStringLiteral("Group Daily"));
    EXPECT_EQ(seam.Last().Text, QStringLiteral("Password of user bob:"));
    // No skip button, OK as the default button.
    EXPECT_FALSE(seam.Last().Buttons.contains(QStringLiteral("Skip")));
    EXPECT_EQ(seam.Last().DefaultButton, QStringLiteral("OK"));
    EXPECT_EQ(seam.Last().Result, mrOk);

    // Cancelling returns false and must leave the caller's string as the first prompt set it.
    EXPECT_FALSE(InputPassword(QPoint(100, 100), QStringLiteral("Group Daily"), QStringLiteral("Again:"), pwd));
    EXPECT_EQ(pwd, QStringLiteral("s3cret ä"));
    // The global pointer must be null again after the call, or later code could reach a dialog
    // that is gone.
    EXPECT_EQ(PasswordDialog, nullptr);
}

TEST(StarterUtils, InputPasswordWithNobodyThereIsNoAnswer)
{
    // Offscreen and no seam: nobody can type a password. Nothing is shown,
    // nothing waits, and the question counts as one nobody answered.
    ASSERT_EQ(TDialogSeam::Current(), nullptr);
    // The counter belongs to the process and other tests may have raised it, so only the
    // difference is compared.
    const int before = UnansweredQuestions();
    QString pwd = QStringLiteral("kept");
    EXPECT_FALSE(InputPassword(DefaultPos, QStringLiteral("Title"), QStringLiteral("Prompt"), pwd));
    EXPECT_EQ(pwd, QStringLiteral("kept"));
    EXPECT_EQ(UnansweredQuestions(), before + 1);
    EXPECT_EQ(PasswordDialog, nullptr);
}

TEST(StarterUtils, NewPasswordAsksOnceWithMinimumLengthEight)
{
    TDialogSeam seam;
    int shownQuality = -1;
    bool repeatVisible = true, showVisible = true;
    // Runs while the dialog is open. Visibility and quality have to be copied into locals here,
    // because the dialog no longer exists when NewPassword returns.
    seam.Act([&](TKarvelDialog &d) {
        auto &dialog = static_cast<TNewPwdDialog &>(d);
        repeatVisible = d.findChild<QWidget *>(QStringLiteral("edtRepPwd"))->isVisible();
        showVisible = d.findChild<QWidget *>(QStringLiteral("btnShow"))->isVisible();
        // Seven characters, one short of the eight the quality bar asks for. The bar stays at 0,
        // yet OK still accepts the password.
        d.findChild<QLineEdit *>(QStringLiteral("edtPwd"))->setText(QStringLiteral("Passwo1"));
        shownQuality = dialog.ShownQuality();
        d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
    });
    QString pwd = QStringLiteral("old");
    EXPECT_TRUE(NewPassword(QStringLiteral("Account"), pwd));
    EXPECT_EQ(pwd, QStringLiteral("Passwo1"));
    EXPECT_FALSE(repeatVisible);
    EXPECT_FALSE(showVisible);
    // Shorter than eight characters: the bar shows 0.
    EXPECT_EQ(shownQuality, 0);
    EXPECT_EQ(seam.Last().Title, QStringLiteral("Account"));
    EXPECT_EQ(NewPwdDialog, nullptr);

    // A cancelled second prompt keeps the password from the first one.
    seam.Answer(mrCancel);
    EXPECT_FALSE(NewPassword(QStringLiteral("Account"), pwd));
    EXPECT_EQ(pwd, QStringLiteral("Passwo1"));
}

// 33 letters outside ASCII, 66 bytes in UTF-8, must come back whole: neither the length nor the
// character set may cut the text.
TEST(StarterUtils, NewPasswordForALogonTakesAnyLength)
{
    // The run-as password of the application dialog is not stored.
    const QString cyrillic(33, QChar(0x0416));
    TDialogSeam seam;
    seam.Act([&](TKarvelDialog &d) {
        d.findChild<QLineEdit *>(QStringLiteral("edtPwd"))->setText(cyrillic);
        d.findChild<QAbstractButton *>(QStringLiteral("OKBtn"))->click();
    });
    QString pwd;
    EXPECT_TRUE(NewPassword(QStringLiteral("Account"), pwd));
    EXPECT_EQ(pwd, cyrillic);
    EXPECT_EQ(seam.Shown().size(), 1);
}

TEST(StarterUtils, NewPasswordWithNobodyThereIsNoAnswer)
{
    // A seam left over from elsewhere would answer the prompt, and the test would then prove
    // nothing.
    ASSERT_EQ(TDialogSeam::Current(), nullptr);
    const int before = UnansweredQuestions();
    QString pwd = QStringLiteral("kept");
    EXPECT_FALSE(NewPassword(QStringLiteral("Account"), pwd));
    EXPECT_EQ(pwd, QStringLiteral("kept"));
    EXPECT_EQ(UnansweredQuestions(), before + 1);
}

} // namespace
