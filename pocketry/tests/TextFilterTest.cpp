/*
 * Checks the file name filter, the time slot filter and the dialog that edits a name filter. The
 * first tests call TTextFilter and InTimeSlot directly, largely with tables of cases. The dialog
 * tests script the user through TDialogSeam: actions and answers are queued first, then
 * FilterDialogExecute runs the dialog and the queued steps operate it. Afterwards the tests look
 * at the filter object, the settings file and the list of windows shown.
 */
#include "pocketry/FilterDlg.h"
#include "pocketry/TextFilter.h"
#include "pocketry/TimeSlotDlg.h"

#include "platform/MemIniFile.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <QListWidget>

#include <gtest/gtest.h>

namespace {

// One row of the table: the filter text, whether it is a regular expression, the mode, a file name
// and whether that name gets through.
struct FilterCase
{
    const char *filter;
    bool regular;
    TFilterMode mode;
    const char *name;
    bool passes;
};

TEST(TextFilter, MatchesAsTheTableSays)
{
    // Masks are separated by "|" and ignore case. "+" demands that the other items match too and
    // "!" negates an item: with "+*.jpg|!IMG*" the name IMG_1.jpg fits the first item but fails
    // the second. "*." takes names without extension. A regular expression may match anywhere in
    // the name, so "img" finds my_IMG_x. Exclude mode turns the result round, and fmOff lets the
    // name through unchecked.
    const FilterCase cases[] = {
        {"*.jpg|*.png", false, fmInclude, "IMG_1.JPG", true},
        {"*.jpg|*.png", false, fmInclude, "clip.mp4", false},
        {"+*.jpg|!IMG*", false, fmInclude, "a.jpg", true},
        {"+*.jpg|!IMG*", false, fmInclude, "IMG_1.jpg", false},
        {"*.", false, fmInclude, "README", true},
        {"*.", false, fmInclude, "README.txt", false},
        {"*.tmp", false, fmExclude, "a.txt", true},
        {"*.tmp", false, fmExclude, "a.TMP", false},
        {"^IMG_\\d+\\.jpg$", true, fmInclude, "IMG_12.JPG", true},
        {"^IMG_\\d+\\.jpg$", true, fmExclude, "IMG_12.JPG", false},
        {"img", true, fmInclude, "my_IMG_x", true},
        // empty items take no part
        {"|*.jpg", false, fmInclude, "a.txt", false},
        {"|*.jpg", false, fmExclude, "a.txt", true},
        {"*.jpg||", false, fmInclude, "b.JPG", true},
        // a bare "*" also takes names without extension
        {"*", false, fmInclude, "README", true},
        {"*.*", false, fmInclude, "README", false},
        // character sets; "!" first negates the set
        {"[ab]*", false, fmInclude, "Bee.txt", true},
        {"[ab]*", false, fmInclude, "cee.txt", false},
        {"[!ab]*", false, fmInclude, "cee.txt", true},
        {"[!ab]*", false, fmInclude, "apple", false},
        {"IMG_00?.jpg", false, fmInclude, "img_007.JPG", true},
        {"IMG_00?.jpg", false, fmInclude, "img_0077.JPG", false},
        {"[a-c]x.*", false, fmInclude, "Bx.doc", true},
        {"*.jpg", false, fmOff, "anything", true},
    };
    for (const FilterCase &c : cases) {
        TTextFilter f(true, true);
        // The kind is set before the text, because SetFilter checks and completes the text
        // according to it.
        f.SetRegular(c.regular);
        f.SetMode(c.mode);
        f.SetFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(f.MatchesFilter(QString::fromUtf8(c.name)), c.passes) << c.filter << " / " << c.name;
    }
}

TEST(TextFilter, SettingNormalisesAndRejects)
{
    TTextFilter f(true, true);
    f.SetFilter(QStringLiteral("data"));
    // A mask without a dot gets ".*" appended; a bare "*" stays as it is.
    EXPECT_EQ(f.Filter(), QStringLiteral("data.*"));
    f.SetFilter(QStringLiteral("*"));
    EXPECT_EQ(f.Filter(), QStringLiteral("*"));
    f.SetFilter(QStringLiteral("+a|!b*|*."));
    // Each item is completed on its own and keeps its prefix: "+a" becomes "+a.*", "!b*" becomes
    // "!b*.*", and "*." already has its dot.
    EXPECT_EQ(f.Filter(), QStringLiteral("+a.*|!b*.*|*."));
    f.SetFilter(QString());
    // An empty text means match everything, and Filter() then reads back as the match-all text of
    // the current kind.
    EXPECT_EQ(f.Filter(), QStringLiteral("*"));
    // A rejected text leaves the previous filter in place.
    EXPECT_THROW(f.SetFilter(QStringLiteral("[a-")), EFilterError);
    EXPECT_EQ(f.Filter(), QStringLiteral("*"));
    // One bad item is enough to reject the whole list, even though "x" alone would be accepted.
    EXPECT_THROW(f.SetFilter(QStringLiteral("x|[]")), EFilterError);
    f.SetRegular(true);
    // The match-all text depends on the kind: "*" for masks, "." for regular expressions, where
    // "*" alone would not be valid.
    EXPECT_EQ(f.MatchAll(), QStringLiteral("."));
    try {
        f.SetFilter(QStringLiteral("("));
        FAIL();
    } catch (const EFilterError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Illegal regular expression!"));
    }
    EXPECT_EQ(f.Filter(), QStringLiteral("."));
    f.SetFilter(QString());
    EXPECT_EQ(f.Filter(), QStringLiteral("."));
    // With false as the first constructor argument, masks are not completed with ".*".
    TTextFilter g(false, true);
    g.SetFilter(QStringLiteral("data"));
    EXPECT_EQ(g.Filter(), QStringLiteral("data"));
}

// The current day is passed in, so the results do not depend on the clock. DayTime 0.25 is 06:00
// and matters for tmToday: 06:00 is in, 05:59 is out. With Days = 7 the limit is 15 - 7 = the 8th
// at 00:00, which belongs to tmLastDays; everything earlier belongs to tmPrevDays. A span includes
// its whole last day, so the 10th at 23:59 is in and the 11th at 00:00 is out. tmUpdate does not
// accept the date here.
TEST(TimeSlot, SelectsByLocalTime)
{
    const QDate today(2026, 2, 15);
    TTimePeriod p;
    p.Dat1 = QDate(2026, 2, 10);
    p.Dat2 = QDate(2026, 2, 10);
    p.DayTime = 0.25;
    p.Days = 7;
    auto at = [](int d, int h, int m) { return QDateTime(QDate(2026, 2, d), QTime(h, m)); };
    struct Case { TTimeMode mode; QDateTime t; bool in; };
    const Case cases[] = {
        {tmAll, at(1, 0, 0), true},
        {tmNewer, at(10, 0, 0), true}, {tmNewer, at(9, 23, 59), false},
        {tmOlder, at(9, 23, 59), true}, {tmOlder, at(10, 0, 0), false},
        {tmSpan, at(10, 0, 0), true}, {tmSpan, at(10, 23, 59), true}, {tmSpan, at(11, 0, 0), false},
        {tmToday, at(15, 6, 0), true}, {tmToday, at(15, 5, 59), false}, {tmToday, at(14, 23, 0), false},
        {tmLastDays, at(8, 0, 0), true}, {tmLastDays, at(7, 23, 59), false},
        {tmPrevDays, at(7, 23, 59), true}, {tmPrevDays, at(8, 0, 0), false},
        {tmUpdate, at(15, 12, 0), false},
    };
    for (const Case &c : cases) {
        p.Mode = c.mode;
        EXPECT_EQ(InTimeSlot(p, c.t, today), c.in) << int(c.mode) << " " << c.t.toString().toStdString();
    }
    EXPECT_EQ(DayFractionToTime(0.25), QTime(6, 0));
    EXPECT_DOUBLE_EQ(TimeToDayFraction(QTime(18, 0)), 0.75);
}

// Gives each dialog test its own environment for settings files.
class FilterDialogTest : public ::testing::Test
{
protected:
    testsupport::TestEnvironment env;
};

TEST_F(FilterDialogTest, OkTakesTheTextAndKeepsTheOtherKeys)
{
    const QString ini = env.path(QStringLiteral("Pocketry.ini"));
    env.writeFile(QStringLiteral("Pocketry.ini"), "[FileFilter]\nRegular=0\nFilterMode=1\nFilter=*.jpg\nHistory0=*.old\n");
    // The file and section for the history are kept outside the dialog call, which is why the test
    // clears them at its end.
    SetFilterDialogHistory(ini, QStringLiteral("FileFilter"));
    TTextFilter f(true, true);
    TDialogSeam seam;
    // Queued before the dialog runs, because FilterDialogExecute returns only after the dialog has
    // closed. The controls are found by object name, so renaming one in the dialog breaks these
    // lookups.
    seam.Act([](TKarvelDialog &d) {
        d.findChild<QRadioButton *>(QStringLiteral("IncMaskBtn"))->click();
        d.findChild<QComboBox *>(QStringLiteral("cbFilter"))->setEditText(QStringLiteral("*.png"));
        d.findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
    ASSERT_TRUE(FilterDialogExecute(QStringLiteral("Filter for filenames"), QStringLiteral("Backup files"), true, true, f));
    EXPECT_EQ(f.Mode(), fmInclude);
    EXPECT_EQ(f.Filter(), QStringLiteral("*.png"));
    platform::TMemIniFile read(ini);
    // OK changes the filter object and the history, but not the stored filter and mode. The new
    // text takes the first history place.
    EXPECT_EQ(read.ReadString(QStringLiteral("FileFilter"), QStringLiteral("Filter"), QString()), QStringLiteral("*.jpg"));
    EXPECT_EQ(read.ReadString(QStringLiteral("FileFilter"), QStringLiteral("FilterMode"), QString()), QStringLiteral("1"));
    EXPECT_EQ(read.ReadString(QStringLiteral("FileFilter"), QStringLiteral("History0"), QString()), QStringLiteral("*.png"));
    SetFilterDialogHistory(QString(), QString());
}

TEST_F(FilterDialogTest, AnInvalidTextKeepsTheDialogOpenAndCancelChangesNothing)
{
    TTextFilter f(true, true);
    f.SetMode(fmExclude);
    f.SetFilter(QStringLiteral("*.tmp"));
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        d.findChild<QRadioButton *>(QStringLiteral("IncMaskBtn"))->click();
        d.findChild<QCheckBox *>(QStringLiteral("RegExpCB"))->setChecked(true);
        d.findChild<QComboBox *>(QStringLiteral("cbFilter"))->setEditText(QStringLiteral("("));
        // The text "(" is no valid expression, so OK opens the error window and the filter dialog
        // stays open. Cancel then has to discard the changed mode and check box too.
        d.findChild<QPushButton *>(QStringLiteral("OKBtn"))->click(); // the error window answers first
        d.findChild<QPushButton *>(QStringLiteral("CancelBtn"))->click();
    });
    // Has to be queued before the dialog runs, since the error window appears inside the OK click
    // above.
    seam.Answer(mrOk); // the error window
    EXPECT_FALSE(FilterDialogExecute(QStringLiteral("t"), QStringLiteral("d"), true, true, f));
    ASSERT_EQ(seam.Shown().size(), 2);
    // Entry 0 is the filter dialog and entry 1 the error window, whose text includes a sample
    // expression.
    EXPECT_TRUE(seam.Shown().at(1).Text.contains(QStringLiteral("A+[bc].")));
    EXPECT_EQ(f.Mode(), fmExclude);
    EXPECT_FALSE(f.Regular());
    EXPECT_EQ(f.Filter(), QStringLiteral("*.tmp"));
}

// The filter starts as a regular expression and the check box is not touched. Even so, an empty
// text switches back to masks and gives "*", not the "." of regular expressions.
TEST_F(FilterDialogTest, AnEmptyTextIsMatchAllMasks)
{
    TTextFilter f(true, true);
    f.SetRegular(true);
    f.SetFilter(QStringLiteral("abc"));
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        d.findChild<QRadioButton *>(QStringLiteral("IncMaskBtn"))->click();
        d.findChild<QComboBox *>(QStringLiteral("cbFilter"))->setEditText(QString());
        d.findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
    ASSERT_TRUE(FilterDialogExecute(QStringLiteral("t"), QStringLiteral("d"), true, true, f));
    EXPECT_FALSE(f.Regular());
    EXPECT_EQ(f.Filter(), QStringLiteral("*"));
}

TEST_F(FilterDialogTest, EditExpressionsGoesThroughTheListDialog)
{
    TTextFilter f(true, true);
    f.SetMode(fmInclude);
    f.SetFilter(QStringLiteral("+*.JPG|!IMG*"));
    TDialogSeam seam;
    QStringList listed;
    QString listTitle;
    // The click on btnEditMask opens the list dialog, which uses up the second queued action
    // before this one goes on to its own OK.
    seam.Act([](TKarvelDialog &d) {
        d.findChild<QPushButton *>(QStringLiteral("btnEditMask"))->click();
        d.findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
    // The list dialog (it lower-cases the entries on OK): one more added.
    seam.Act([&](TKarvelDialog &d) {
        listTitle = d.windowTitle();
        auto *list = d.findChild<QListWidget *>(QStringLiteral("lbxStringList"));
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        // The list shows the items one by one without the leading "+", and "!IMG*" already
        // completed to "!IMG*.*". The new entry comes back in lower case with the others.
        list->addItem(QStringLiteral("*.PNG"));
        d.findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
    ASSERT_TRUE(FilterDialogExecute(QStringLiteral("Filter for filenames"), QStringLiteral("d"), true, true, f));
    EXPECT_EQ(listTitle, QStringLiteral("Filter expressions:"));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("*.JPG"), QStringLiteral("!IMG*.*")}));
    // AND stays: the "+" comes back in front.
    EXPECT_EQ(f.Filter(), QStringLiteral("+*.jpg|!img*.*|*.png"));
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown().at(1).Form, QStringLiteral("SelectFromListDialog"));
}

} // namespace
