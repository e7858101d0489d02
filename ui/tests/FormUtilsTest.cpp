/*
 * Checks form placement, DPI scaling, text measuring, tab stops, code page names and the ending of
 * a session. The arithmetic runs through tables of cases that pass areas, sizes and DPI as plain
 * values, so those results don't depend on the screen. Other tests use real widgets and take the
 * expected values from the live screen, the font metrics or mapToGlobal. The session test answers
 * its question through a dialog seam and then reads the log of recorded actions.
 */
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>

namespace {

TEST(FormScaling, MulDivAndDpi)
{
    // Halves round away from zero and other fractions to the nearest: 105 * 120 / 96 is 131.25 and
    // gives 131. A zero divisor and a result beyond int both give -1. The product has to be formed
    // wider than 32 bits, since 2000000000 * 3 overflows int before the division by 4 brings it
    // back into range.
    struct Case { int a, b, c, result; };
    const Case cases[] = {
        {5, 3, 2, 8},      // 7.5 rounds away from zero
        {-5, 3, 2, -8},
        {7, 1, 2, 4},
        {20, 144, 96, 30},
        {30, 144, 96, 45},
        {105, 120, 96, 131},
        {5, 120, 96, 6},
        {1, 1, 0, -1},
        {2000000000, 3, 2, -1},       // does not fit
        {2000000000, 3, 4, 1500000000}, // fits, though A * B does not
    };
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
    EXPECT_EQ(ScaleForDpiValue(24, 96), 24);
    EXPECT_EQ(ScaleForDpiValue(24, 192), 48);
    // The old DPI comes before the new one: 17 * 96 / 144 is 11.33 and gives 11.
    EXPECT_EQ(RescaleDpiValue(17, 144, 96), 11);
    EXPECT_EQ(RescaleDpiValue(17, 120, 120), 17);
}

TEST(FormPlacement, KeptInsideTheWorkArea)
{
    const QRect primary(0, 0, 1920, 1040);
    const QRect leftOfPrimary(-1920, 0, 1920, 1040);
    const QRect abovePrimary(0, -1080, 1920, 1040);
    // At 96 DPI the form stays 20 from the right edge and 30 from the bottom: 1920 - 400 - 20 =
    // 1500 and 1040 - 300 - 30 = 710. The left and top margins of 20 win when both sides can't be
    // kept: a width of 2000 would put x at -100, yet 20 is expected. The left monitor ends at x =
    // 0, so -100 moves to 0 - 400 - 20 = -420.
    struct Case { QPoint pos; QSize size; QRect area; int dpi; QPoint result; };
    const Case cases[] = {
        {{1900, 1000}, {400, 300}, primary, 96, {1500, 710}},
        {{1900, 1000}, {400, 300}, primary, 144, {1490, 695}},   // margins 30 and 45
        {{100, 100}, {400, 300}, primary, 96, {100, 100}},
        {{-50, -50}, {400, 300}, primary, 96, {20, 20}},
        {{0, 0}, {2000, 1200}, primary, 96, {20, 20}},          // too large: left and top margin
        {{-1000, 100}, {400, 300}, leftOfPrimary, 96, {-1000, 100}},
        {{-100, 900}, {400, 300}, leftOfPrimary, 96, {-420, 710}},
        {{300, -700}, {400, 300}, abovePrimary, 96, {300, -700}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdjustToWorkAreaIn(c.pos, c.size, c.area, c.dpi), c.result)
            << c.pos.x() << "," << c.pos.y();
}

TEST(FormPlacement, OpeningPoint)
{
    const QRect area(0, 0, 1920, 1040);
    const QRect leftArea(-1920, -200, 1920, 1040);
    const QPoint current(123, 45);
    const QSize size(400, 300);
    // KeepCoord replaces just its own axis with the value from current, 123 or 45. With above set,
    // the height is taken off: 600 - 300 = 300. The margins apply here too, so x = -1 in leftArea
    // becomes 0 - 400 - 20 = -420.
    struct Case { QPoint pos; bool above; QRect area; QPoint result; };
    const Case cases[] = {
        {{500, 600}, false, area, {500, 600}},
        {{500, 600}, true, area, {500, 300}},              // bottom edge at the point
        {{KeepCoord, 500}, false, area, {123, 500}},
        {{700, KeepCoord}, false, area, {700, 45}},
        // Negative corners on a monitor left of and above the primary are
        // real positions, not "keep".
        {{-1300, -150}, false, leftArea, {-1300, -150}},
        {{-1, 500}, false, leftArea, {-420, 500}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormPositionAt(c.pos, c.above, current, size, c.area, 96), c.result)
            << c.pos.x() << "," << c.pos.y();
}

TEST(FormPlacement, NearestMonitor)
{
    // The distance to the rectangle decides for a point outside them all. (-10, 1030) is about 7
    // below the left area but 10 beside the primary, so the left one wins; at y = 1070 it is about
    // 47 against 10, and the primary wins. An empty list gives -1.
    const QList<QRect> areas{QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)};
    EXPECT_EQ(NearestAreaIndex({10, 10}, areas), 0);
    EXPECT_EQ(NearestAreaIndex({-10, 10}, areas), 1);
    EXPECT_EQ(NearestAreaIndex({-10, 1030}, areas), 1);    // just below the left one
    EXPECT_EQ(NearestAreaIndex({-10, 1070}, areas), 0);    // beside the primary
    EXPECT_EQ(NearestAreaIndex({3000, 10}, areas), 0);
    EXPECT_EQ(NearestAreaIndex({0, 0}, {}), -1);
}

TEST(FormPlacement, OnTheScreen)
{
    // Positions are relative to the available geometry, as its origin and size differ between
    // screens.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget form;
    form.resize(200, 100);
    form.move(work.left() + 30, work.top() + 40);

    SetFormPosition(&form, QPoint(KeepCoord, work.top() + 60));
    EXPECT_EQ(form.pos(), QPoint(work.left() + 30, work.top() + 60));

    SetFormPosition(&form, CenterPos);
    // Halving odd sizes can shift a centre by a pixel on each axis, hence the tolerance of 2.
    EXPECT_LE((form.geometry().center() - work.center()).manhattanLength(), 2);

    QMainWindow main;
    main.setGeometry(work.left() + 10, work.top() + 10, 400, 300);
    main.show();
    // With a main form registered, DefaultPos centres on that form instead of the work area.
    SetMainForm(&main);
    SetFormPosition(&form, DefaultPos);
    EXPECT_LE((form.geometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
    // main is a local, so it is unregistered before it is destroyed and no later test meets a
    // dangling pointer.
    SetMainForm(nullptr);

    // A corner beyond the work area comes back inside it.
    SetFormPosition(&form, work.bottomRight());
    EXPECT_TRUE(work.contains(form.frameGeometry())) ;
}

TEST(FormText, LinesAndWidths)
{
    // The count is the number of line feeds plus one: an empty text is one line, and a trailing CR
    // LF opens a second, empty one.
    struct Case { QString text; int lines; };
    const Case cases[] = {
        {"abc", 1}, {"", 1}, {"a\r\nb", 2}, {"a\r\n", 2}, {"a\nb", 2}, {"a\r\n\r\nb", 3}, {"a\nb\r\nc", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetLineCount(c.text), c.lines) << c.text.toStdString();

    const QFont font;
    const QFontMetrics fm(font);
    EXPECT_EQ(MaxTextWidth(QString(), font), 0);
    // The last line counts, also when it is a single wide character.
    EXPECT_EQ(MaxTextWidth("i\r\nWWWW", font), fm.horizontalAdvance("WWWW"));
    // Which of the two lines is wider depends on the font, so the expected value is the larger
    // one.
    EXPECT_EQ(MaxTextWidth("iii\r\nW", font), std::max(fm.horizontalAdvance("iii"), fm.horizontalAdvance("W")));
    // LF ends a line as CR LF does; a CR is never measured as a character.
    EXPECT_EQ(MaxTextWidth("i\nWWWW", font), fm.horizontalAdvance("WWWW"));
    EXPECT_EQ(MaxTextWidth("WW\r\ni", font), MaxTextWidth("WW\ni", font));
    EXPECT_EQ(MaxListWidth({}, font), 0);
    EXPECT_EQ(MaxListWidth({"a", "abcdef", "ab"}, font), fm.horizontalAdvance("abcdef"));
    const QSize s = GetTextSize("one\r\ntwo\r\nthree", font);
    EXPECT_EQ(s.width(), fm.horizontalAdvance("three"));
    EXPECT_EQ(s.height(), 3 * TextLineHeight(fm));
    // A label showing the lines fits into the measured size, so no line is
    // cut off (the ink box of a glyph would be about a third too low).
    for (const char *family : {"Tahoma", "DejaVu Sans"}) {
        QFont f(QString::fromLatin1(family));
        f.setPointSize(8);
        // Several line counts, because a small shortfall per line adds up and may not show with a
        // single line.
        for (int lines : {1, 3, 6}) {
            QStringList texts;
            for (int i = 0; i < lines; ++i)
                texts << QStringLiteral("Line %1 gjpqy").arg(i);
            QLabel label;
            label.setFont(f);
            label.setText(texts.join('\n'));
            EXPECT_GE(GetTextSize(texts.join("\r\n"), f).height(), label.sizeHint().height())
                << family << " " << lines;
        }
    }
}

TEST(FormControls, ScreenCornersOfAControl)
{
    QWidget window;
    window.setGeometry(100, 200, 300, 200);
    // Declared after window so that it is destroyed first; in the other order the parent would
    // delete an object on the stack.
    QWidget child(&window);
    child.setGeometry(10, 20, 50, 30);
    window.show();
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(TopLeftPos(&child), origin + QPoint(10, 20));
    // Right and bottom lie one past the last pixel: 20 + 30 = 50, where QRect::bottom() would give
    // 49. An offset is added to the corner, so 3, 4 leads to 13, 54.
    EXPECT_EQ(BottomLeftPos(&child), origin + QPoint(10, 50));
    EXPECT_EQ(BottomLeftPos(&child, 3, 4), origin + QPoint(13, 54));
    EXPECT_EQ(TopRightPos(&child, QPoint(1, 1)), origin + QPoint(61, 21));
    EXPECT_EQ(BottomRightPos(&child), origin + QPoint(60, 50));
    // A control without parent: its own corner.
    EXPECT_EQ(TopLeftPos(&window), window.pos());
}

TEST(FormControls, ReadOnlyTabStops)
{
    QWidget form;
    auto *label = new QLabel("text", &form);
    auto *ro = new QLineEdit(&form);
    ro->setReadOnly(true);
    auto *rw = new QLineEdit(&form);
    SetReadOnlyTabStops(&form, true);
    EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(ro->focusPolicy() & Qt::TabFocus);
    SetReadOnlyTabStops(&form, false);
    EXPECT_FALSE(label->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(ro->focusPolicy() & Qt::TabFocus);
    // The editable field must keep its full policy, since switching the stops off concerns just
    // labels and read-only fields.
    EXPECT_EQ(rw->focusPolicy(), Qt::StrongFocus);
}

TEST(FormCodePages, ListWithFirstEntry)
{
    // The name is what remains without the number and the enclosing brackets, doubled ones
    // included. A bare number has no name and gives an empty text.
    struct Case { QString info, name; };
    const Case cases[] = {
        {"1252  (ANSI - Latin I)", "ANSI - Latin I"},
        {"65001 (UTF-8)", "UTF-8"},
        {"437   ((OEM - United States))", "OEM - United States"},
        {"20127", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CodePageNameFromInfo(c.info), c.name) << c.info.toStdString();

    QList<TCodePageItem> list;
    ASSERT_TRUE(GetCodePageList(list, "Automatic"));
    // Stops the test here if the list is too short, as the lines below index into it.
    ASSERT_GT(list.size(), 3);
    EXPECT_EQ(list[0].Text, " Automatic");
    EXPECT_EQ(list[0].CodePage, 0u);
    bool found = false;
    for (const TCodePageItem &i : list)
        if (i.CodePage == 1252) {
            EXPECT_EQ(i.Text, "ANSI - Latin I - (1252)");
            found = true;
        }
    EXPECT_TRUE(found);
    // Starts at 2 because the first entry stays on top, outside the sorting; the first pair
    // compared is 1 and 2.
    for (int i = 2; i < list.size(); ++i)
        EXPECT_LE(QString::compare(list[i - 1].Text, list[i].Text, Qt::CaseInsensitive), 0);
}

TEST(FormSession, LogOffAsksAndIsOnlyRecorded)
{
    testsupport::TestEnvironment env;
    const QString log = env.platformRoot() + "/actions.log";
    {
        // The seam lives in its own block, so its answer is gone before the next seam is set up.
        TDialogSeam seam;
        seam.Click("btClose");   // "No"
        EXPECT_FALSE(ExitWindowsSession("Log off now?", EWX_LOGOFF | EWX_FORCEIFHUNG,
                                        SHTDN_REASON_FLAG_PLANNED));
        EXPECT_EQ(seam.Last().Text, "Log off now?");
    }
    EXPECT_TRUE(testsupport::readFile(log).isEmpty());
    {
        TDialogSeam seam;
        seam.Click("btCenter");  // "Yes"
        EXPECT_TRUE(ExitWindowsSession("Log off now?", EWX_LOGOFF | EWX_FORCEIFHUNG,
                                       SHTDN_REASON_FLAG_PLANNED));
    }
    // Without a question nothing is asked.
    EXPECT_TRUE(ShutdownSystem(QString(), true, 0));
    EXPECT_TRUE(ExitWindowsSession(QString(), EWX_SHUTDOWN, 0));
    const QString text = QString::fromUtf8(testsupport::readFile(log));
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    // Three actions were carried out; the declined log off must leave no line.
    ASSERT_EQ(lines.size(), 3);
    // EWX_FORCEIFHUNG is recorded as force=1, and the plain EWX_SHUTDOWN below as force=0. Just
    // the end of a line is compared, so what precedes the action is left open.
    EXPECT_TRUE(lines[0].endsWith("\tlogoff\tforce=1 reason=0x80000000"));
    EXPECT_TRUE(lines[1].endsWith("\trestart\tforce=1 reason=0x00000000"));
    EXPECT_TRUE(lines[2].endsWith("\tshutdown\tforce=0 reason=0x00000000"));
}

} // namespace
