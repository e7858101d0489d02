/*
 * Checks the shared constants and global settings: enum numbers at compile time, then starting
 * values, date formats, printer defaults and the enum set type at run time. The tests work on the
 * program's real globals, so the one that switches the language saves and restores what later
 * tests may read.
 */
#include "foundation/BuConsts.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

// These numbers are fixed by the build itself: moving or inserting an enumerator stops compilation
// here.
static_assert(dmNone == 0 && dmPowerOff == 1 && dmShutdown == 2 && dmLogOff == 3 && dmRestart == 4 && dmIdleOff == 5
              && dmHybrid == 6);
static_assert(smNone == 0 && smStandby == 1 && smHibernate == 2);
static_assert(ilNormal == 0 && ilRegistry == 1 && ilCommand == 2);
static_assert(waDefPos == 0 && waChangeSize == 1 && waToolTips == 2);
static_assert(svgImage32 == 0 && svgDirect2D == 1);

TEST(BuConstsTest, ValuesFoundAtStart)
{
    EXPECT_EQ(CopyrightYears, QStringLiteral("2006-") + QString::number(QDate::currentDate().year()) + QLatin1Char(' '));
    // 64-bit exactly when the program file that runs is a 64-bit ELF file.
    QFile self(QStringLiteral("/proc/self/exe"));
    // Five bytes cover the four-byte ELF mark and the class byte after it, where 1 means 32-bit
    // and 2 means 64-bit.
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray header = self.read(5);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    ASSERT_TRUE(header.startsWith("\x7f" "ELF"));
    EXPECT_EQ(IsProcess64, header.at(4) == 2) << "ELF class " << int(header.at(4));
    EXPECT_EQ(TimePickerFormat, QStringLiteral("HH:mm"));
    EXPECT_TRUE(KvIniPath.isEmpty());
    EXPECT_TRUE(KvSettings.Directories.LogDir.isEmpty());
    EXPECT_EQ(KvSettings.ShutdownSettings.DownMode, dmNone);
}

TEST(BuConstsTest, DatePickerFormatByShortDateOrder)
{
    EXPECT_EQ(DatePickerFormatForOrder(0), QStringLiteral("MM/dd/yyyy"));
    EXPECT_EQ(DatePickerFormatForOrder(1), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(DatePickerFormatForOrder(2), QStringLiteral("yyyy-MM-dd"));
    // Numbers outside 0 to 2, on either side, fall back to the year-first format.
    EXPECT_EQ(DatePickerFormatForOrder(7), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(DatePickerFormatForOrder(-1), QStringLiteral("yyyy-MM-dd"));
}

TEST(BuConstsTest, FormatSettingsOfTheSelectedLanguage)
{
    const platform::TFormatSettings saved = ProgFormatSettings;
    const QString savedDate = DatePickerFormat;

    InitFormatSettings(0x0407);  // German
    EXPECT_EQ(ProgFormatSettings.DecimalSeparator, QChar(u','));
    EXPECT_EQ(DatePickerFormat, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(TimePickerFormat, QStringLiteral("HH:mm"));

    SetDateTimeFormats(0x0409);  // English (United States)
    EXPECT_EQ(DatePickerFormat, QStringLiteral("MM/dd/yyyy"));
    EXPECT_EQ(ProgFormatSettings.DecimalSeparator, QChar(u','));  // only the pictures change

    InitFormatSettings(0x0409);
    EXPECT_EQ(ProgFormatSettings.DecimalSeparator, QChar(u'.'));

    // The checks above use EXPECT, which continues after a failure, so this restore is still
    // reached.
    ProgFormatSettings = saved;
    DatePickerFormat = savedDate;
}

TEST(BuConstsTest, PrinterSettingsInit)
{
    TPrinterSettings p;
    // Values other than the expected ones go in first, so that Init has to reset them and not
    // merely leave them alone.
    p.PrtName = QStringLiteral("old");
    p.FontStyle.Include(fsBold);
    p.Orientation = poLandscape;
    p.Init();
    EXPECT_TRUE(p.PrtName.isEmpty());
    EXPECT_EQ(p.Margins, QMargins(200, 150, 100, 150));
    EXPECT_EQ(p.FontName, QStringLiteral("Courier New"));
    EXPECT_EQ(p.FontSize, 10);
    EXPECT_TRUE(p.FontStyle.IsEmpty());
    EXPECT_EQ(p.Orientation, poPortrait);
}

TEST(BuConstsTest, EnumSets)
{
    TWindowActions a{waDefPos, waToolTips};
    EXPECT_TRUE(a.Contains(waDefPos));
    EXPECT_FALSE(a.Contains(waChangeSize));
    // Each member sets the bit of its number: waDefPos gives 1 and waToolTips 4, together 5.
    // Swapping waDefPos for waChangeSize, bit 2, leaves 4 + 2 = 6.
    EXPECT_EQ(a.Bits(), 5u);
    a.Exclude(waDefPos);
    a.Include(waChangeSize);
    EXPECT_EQ(a, TWindowActions::FromBits(6));
    EXPECT_TRUE(TFontStyles().IsEmpty());
}
