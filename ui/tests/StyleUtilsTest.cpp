/*
 * Checks colour conversion and the switch between the start style and a dark one. Style, palette
 * and the chosen style names belong to the whole process, so the fixture resets them around each
 * of its tests. A switch takes two steps: SetDarkStyle names the style and SetDarkMode then loads
 * it, or goes back. Results are read from the application's palette, from the style object's
 * address and, for controls with a style sheet, from the pixels they really paint.
 */
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/HistoryList.h"
#include "ui/MsgDialogs.h"
#include "ui/StyleUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidget>

namespace {

TEST(StyleColors, Distance)
{
    struct Case { TColor a, b; int distance; };
    // The expected numbers fit the root mean square of the three channel differences, rounded. Red
    // against blue is sqrt((255² + 0 + 255²) / 3) = 208.2, so 208; 0x10 against 0 in one channel
    // is 16 / sqrt(3) = 9.2, so 9. A system colour against a plain one gives the maximum of 255.
    const Case cases[] = {
        {clRed, clBlue, 208},
        {clRed, clRed, 0},
        {clWhite, clBlack, 255},
        {0x102030, clWindow, 255},      // exactly one system colour
        {clWindow, 0x102030, 255},
        {clWindow, clBtnFace, 6},       // both system colours: their bytes
        {0x000010, 0x000000, 9},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColorDistance(c.a, c.b), c.distance) << std::hex << c.a << " " << c.b;
}

TEST(StyleColors, BgrValuesBecomeQColors)
{
    // A TColor keeps red in its lowest byte, so 0x0000FF is red, not blue. The sky blue check goes
    // both ways to catch swapped channels.
    EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(clSkyBlue), QColor(166, 202, 240));
    EXPECT_EQ(QColorToColor(QColor(166, 202, 240)), clSkyBlue);
    EXPECT_EQ(ColorToQColor(clWindow), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(ColorToRGB(clRed), clRed);
}

class Styles : public ::testing::Test
{
protected:
    void SetUp() override { InitStyles(); }
    // Puts back a valid dark style name first, because a test may have left an unknown one, then
    // returns to light and resets the names for the next test.
    void TearDown() override
    {
        SetDarkStyle(DarkStyleName);
        SetDarkMode(false);
        InitStyles();
    }
    // A null array writes the section without the value, which differs from writing an empty
    // value.
    void WriteRegistry(const QByteArray &value)
    {
        QByteArray ini = "[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize]\n";
        if (!value.isNull())
            ini += "AppsUseLightTheme=" + value + "\n";
        env.writeFile("platform/registry.ini", ini);
    }
    testsupport::TestEnvironment env;
};

TEST_F(Styles, DarkModeNeedsADarkStyle)
{
    // The style's address tells whether a new style was set: if nothing is loaded, it stays the
    // same.
    QStyle *before = QApplication::style();
    SetDarkMode(true);   // both names are still the start style
    EXPECT_EQ(QApplication::style(), before);
    EXPECT_TRUE(IsSystemStyle());
    EXPECT_EQ(DarkStyle(), StartStyleName());
}

TEST_F(Styles, SwitchesToDarkAndBack)
{
    // Has to be read before the switch, as the way back is compared with exactly this colour.
    const QColor lightWindow = QApplication::palette().color(QPalette::Window);
    SetDarkStyle(DarkStyleName);
    SetDarkMode(true);
    EXPECT_EQ(ActiveStyleName(), "Windows10 Dark");
    EXPECT_FALSE(IsSystemStyle());
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);

    // Asking for the active style again does not reload it.
    QStyle *dark = QApplication::style();
    SetDarkMode(true);
    EXPECT_EQ(QApplication::style(), dark);

    // Styled colours follow the dark style; the system look keeps the defaults.
    EXPECT_EQ(GetStyledColor(scPanel, clRed), QColorToColor(QApplication::palette().color(QPalette::Window)));
    EXPECT_EQ(GetStyledSysColor(clWindow), QColorToColor(DarkPalette().color(QPalette::Base)));
    // A plain colour passes through unchanged even in the dark style; only system colours are
    // mapped.
    EXPECT_EQ(GetStyledSysColor(clRed), clRed);
    EXPECT_NE(GetStyledFontColor(sfComboBoxItemNormal, clBlack), clBlack);

    SetDarkMode(false);
    EXPECT_TRUE(IsSystemStyle());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightWindow);
    EXPECT_EQ(GetStyledColor(scPanel, clRed), clRed);
    EXPECT_EQ(GetStyledSysColor(clWindow), clWindow);
    EXPECT_EQ(GetStyledFontColor(sfComboBoxItemNormal, clBlack), clBlack);
}

// The lightness of the colour most of a grab shows (a control's background).
int BackgroundLightness(QWidget &w)
{
    const QImage img = w.grab().toImage();
    // Counts the pixels of each colour. Text and frame cover fewer pixels than the background, so
    // the most frequent colour is taken as the background.
    QHash<QRgb, int> count;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++count[img.pixel(x, y)];
    QRgb best = 0;
    // Looks counts up with value(), which does not insert. Using operator[] here could add an
    // entry and invalidate the iterator during the loop.
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > count.value(best))
            best = it.key();
    return QColor(best).lightness();
}

TEST_F(Styles, ControlsWithAStyleSheetFollowTheSwitch)
{
    // A box without its drop-down button (a style sheet) and a table with
    // a style sheet of its own, made while the light style is active.
    QWidget form;
    auto *simple = new QComboBox(&form);
    simple->setEditable(true);
    simple->setGeometry(0, 0, 200, 24);
    SetComboSimpleStyle(simple, true);
    // The same box without a style sheet, for comparison: if it turns dark and the simple one does
    // not, the sheet is what blocks the switch.
    auto *plain = new QComboBox(&form);
    plain->setEditable(true);
    plain->setGeometry(0, 30, 200, 24);
    auto *table = new QTableWidget(3, 3, &form);
    table->setStyleSheet(QStringLiteral("QTableWidget::item { padding: 0px; }"));
    table->setGeometry(0, 60, 200, 100);
    form.resize(220, 170);
    form.show();
    // Kept for the end of the test, where the box must return to exactly this lightness.
    const int light = BackgroundLightness(*simple->lineEdit());
    EXPECT_GT(light, 160);

    SetDarkStyle(DarkStyleName);
    SetDarkMode(true);
    // Lets posted events reach the controls before they are grabbed.
    QCoreApplication::processEvents();
    EXPECT_LT(BackgroundLightness(*plain->lineEdit()), 100);
    EXPECT_LT(BackgroundLightness(*simple->lineEdit()), 100);
    EXPECT_LT(BackgroundLightness(*table->viewport()), 100);
    // The sheet itself stays.
    EXPECT_FALSE(simple->styleSheet().isEmpty());

    SetDarkMode(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(BackgroundLightness(*simple->lineEdit()), light);
    EXPECT_GT(BackgroundLightness(*table->viewport()), 160);
}

TEST_F(Styles, AppsColourSetting)
{
    struct Case { const char *value; bool dark; };
    // The cases run light, light, dark, dark, light, so ApplySystemTheme has to switch both ways
    // within one run. "0x0" counts as zero, while text that is no number counts as light.
    const Case cases[] = {
        {nullptr, false},    // no value: the (light) default palette decides
        {"1", false},
        {"0", true},
        {"0x0", true},
        {"light", false},
    };
    SetDarkStyle(DarkStyleName);
    for (const Case &c : cases) {
        WriteRegistry(c.value ? QByteArray(c.value) : QByteArray());
        EXPECT_EQ(IsWindowsDarkMode(), c.dark) << (c.value ? c.value : "(none)");
        ApplySystemTheme();
        EXPECT_EQ(ActiveStyleName() == "Windows10 Dark", c.dark) << (c.value ? c.value : "(none)");
    }
}

TEST_F(Styles, UnknownStyleIsReportedAndTheActiveOneStays)
{
    SetDarkStyle("No Such Style");
    QStyle *before = QApplication::style();
    // Must exist before the switch, since it catches the error message that SetDarkMode shows.
    TDialogSeam seam;
    SetDarkMode(true);
    EXPECT_EQ(QApplication::style(), before);
    EXPECT_TRUE(IsSystemStyle());
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Last().Kind, mdtError);
    EXPECT_EQ(seam.Last().Text, "Style 'No Such Style' not found.");
}

} // namespace
