/*
 * Checks how text lines become printed pages, how a printer is chosen and how printer settings are
 * stored. LayoutPrintPages is tested alone with a made-up character width and a small page, so
 * every position can be worked out by hand. PrintTextLines is then run as a whole through a
 * replaceable printer provider: one writes PDF files, which external tools read back, and the
 * system one is used only in record mode. TScopedPrinterProvider has to be in place before
 * printing starts.
 */
#include "ui/TextPrinting.h"

#include "foundation/IniFileUtils.h"
#include "platform/PlatformRoot.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Every character 10 units wide, bold ones 12.
int FakeWidth(const QString &s, bool bold)
{
    // Stands in for real font metrics, so line breaks don't depend on the installed fonts. The
    // different bold width reveals whether the page number in the header is measured as bold.
    return static_cast<int>(s.size()) * (bold ? 12 : 10);
}

// A page 1000 x 600: usable width 1000 - 100 - 200 = 700 (69 characters
// fit), lines 35 + 3 apart from 150 + 2 x 38 + 20 = 246, the page ends at
// 600 - 150 = 450: six lines per page.
TPrintSetup SmallPage()
{
    TPrintSetup s;
    s.PageWidth = 1000;
    s.PageHeight = 600;
    // Order is left, top, right, bottom. Text therefore runs from x = 200 to 1000 - 100 = 900.
    s.Margins = QMargins(200, 150, 100, 150);
    s.LineHeight = 35;
    s.Title = QStringLiteral("Karvel log");
    s.FileLine = QStringLiteral("File: /var/log/karvel.log");
    s.PageFormat = QStringLiteral("Page: %u");
    return s;
}

// The body texts of a page (without the header's three items).
QStringList BodyTexts(const TPrintPage &page)
{
    QStringList texts;
    for (const TPrintItem &item : page) {
        // Tells body from header by weight: the header's texts are bold and its rule is no text.
        // This works only as long as body lines are laid out as not bold.
        if (item.Kind == TPrintItem::pkText && !item.Bold)
            texts << item.Text;
    }
    return texts;
}

// A line fits only if it is narrower than 700 units, so 69 characters (690) fit and 70 (700)
// don't. A longer one is cut after the last break character that still fits, or after the last
// fitting character if there is none. Each continuation starts with "* ", which takes two of the
// 69 places: 150 characters without a break become 69 + 67 + 14.
TEST(TextPrinting, LongLinesBreakAfterBlankBackslashOrBrace)
{
    const QString a60(60, QLatin1Char('a'));
    struct Case
    {
        QString line;
        QStringList printed;
    };
    const Case cases[] = {
        // Fits: unchanged (68 characters plus nothing).
        {QString(69, QLatin1Char('f')), {QString(69, QLatin1Char('f'))}},
        // 70 characters are 700 units, not narrower than the page: cut.
        {QString(70, QLatin1Char('g')), {QString(69, QLatin1Char('g')), QStringLiteral("* g")}},
        // After the blank, which stays with the text before it.
        {a60 + QStringLiteral(" ") + QString(20, QLatin1Char('b')), {a60 + QStringLiteral(" "), QStringLiteral("* ") + QString(20, QLatin1Char('b'))}},
        // Several breaks: as many pieces as fit.
        {QStringLiteral("C:\\Program Files\\Karvel\\") + QString(50, QLatin1Char('p')) + QStringLiteral("\\file.txt"),
         {QStringLiteral("C:\\Program Files\\Karvel\\"), QStringLiteral("* ") + QString(50, QLatin1Char('p')) + QStringLiteral("\\file.txt")}},
        {QStringLiteral("{") + QString(50, QLatin1Char('k')) + QStringLiteral("}") + QString(30, QLatin1Char('v')),
         {QStringLiteral("{") + QString(50, QLatin1Char('k')) + QStringLiteral("}"), QStringLiteral("* ") + QString(30, QLatin1Char('v'))}},
        // No break character: as many characters as fit, the rest continued
        // (a continuation line holds 67 characters after "* ").
        {QString(150, QLatin1Char('x')),
         {QString(69, QLatin1Char('x')), QStringLiteral("* ") + QString(67, QLatin1Char('x')), QStringLiteral("* ") + QString(14, QLatin1Char('x'))}},
        // The first break lies beyond the page: characters first.
        {QString(80, QLatin1Char('y')) + QStringLiteral(" z"),
         {QString(69, QLatin1Char('y')), QStringLiteral("* ") + QString(11, QLatin1Char('y')) + QStringLiteral(" z")}},
    };
    for (const Case &c : cases) {
        // Each case prints a single input line, which needs three rows at most and so stays on one
        // page.
        const QList<TPrintPage> pages = LayoutPrintPages({c.line}, SmallPage(), FakeWidth);
        // Stops the test before first() is called on a list that could be empty.
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(BodyTexts(pages.first()), c.printed) << c.line.toStdString();
    }
}

TEST(TextPrinting, EveryPageHasItsHeader)
{
    QStringList lines;
    // Thirteen lines at six to a page give 6 + 6 + 1, so the last page also shows that a header
    // comes with a single body line.
    for (int i = 1; i <= 13; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const QList<TPrintPage> pages = LayoutPrintPages(lines, SmallPage(), FakeWidth);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(BodyTexts(pages[0]).size(), 6);
    EXPECT_EQ(BodyTexts(pages[2]), QStringList{QStringLiteral("line 13")});
    for (int p = 0; p < 3; ++p) {
        const TPrintPage &page = pages[p];
        // Three header texts, the rule and at least one body line. The checks below use fixed
        // positions, so this has to hold first.
        ASSERT_GE(page.size(), 5);
        // Title at the left margin, the page number right-aligned at 900.
        EXPECT_EQ(page[0].Text, QStringLiteral("Karvel log"));
        EXPECT_EQ(QPoint(page[0].X, page[0].Y), QPoint(200, 150));
        const QString pageNo = QStringLiteral("Page: %1").arg(p + 1);
        EXPECT_EQ(page[1].Text, pageNo);
        // Right-aligned using the bold width: "Page: 1" has 7 characters, 7 x 12 = 84, so it
        // starts at 900 - 84 = 816.
        EXPECT_EQ(page[1].X, 900 - 12 * pageNo.size());
        EXPECT_TRUE(page[1].Bold);
        EXPECT_EQ(page[2].Text, QStringLiteral("File: /var/log/karvel.log"));
        // One line step below the title: 150 + 35 + 3 = 188. The rule follows one step further
        // down, at 226.
        EXPECT_EQ(page[2].Y, 188);
        EXPECT_EQ(page[3].Kind, TPrintItem::pkRule);
        EXPECT_EQ(QList<int>({page[3].X, page[3].Y, page[3].X2}), QList<int>({200, 226, 900}));
        EXPECT_EQ(page[4].Y, 246);
    }
    // The sixth line starts at 436, still above the limit of 450, and a seventh would start at
    // 474. What counts is where a line starts: the sixth would end at 436 + 35 = 471.
    EXPECT_EQ(pages[0].last().Y, 246 + 5 * 38);
}

TEST(TextPrinting, ContinuationLinesMayStartANewPage)
{
    // Four short lines, then one that needs three printed lines: the third
    // goes to page 2, below that page's header.
    QStringList lines(4, QStringLiteral("short"));
    // Needs rows of 69, 67 and 14 characters. The four short lines leave two rows on page 1, so
    // only the last piece moves on. It keeps its "* " mark there.
    lines << QString(150, QLatin1Char('x'));
    const QList<TPrintPage> pages = LayoutPrintPages(lines, SmallPage(), FakeWidth);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(BodyTexts(pages[1]), QStringList{QStringLiteral("* ") + QString(14, QLatin1Char('x'))});
    EXPECT_EQ(pages[1][1].Text, QStringLiteral("Page: 2"));
}

TEST(TextPrinting, SizesAndFileLine)
{
    // The heights match the point size in tenths of a millimetre, rounded: 10 x 254 / 72 = 35.3
    // gives 35, 12 gives 42.3 and so 42, 9 gives 31.75 and so 32.
    EXPECT_EQ(PrintLineHeight(10), 35);
    EXPECT_EQ(PrintLineHeight(12), 42);
    EXPECT_EQ(PrintLineHeight(9), 32);
    // With "File: " in front this would be 6 + 122 = 128 characters. It must shrink to 80 or
    // fewer, and both the label and the file name at the end have to survive.
    const QString longName = QStringLiteral("/home/user/") + QString(100, QLatin1Char('d')) + QStringLiteral("/karvel.log");
    const QString line = PrintFileLine(QStringLiteral("File: "), longName);
    EXPECT_LE(line.size(), 80);
    EXPECT_TRUE(line.startsWith(QStringLiteral("File: ")));
    EXPECT_TRUE(line.endsWith(QStringLiteral("karvel.log")));
    EXPECT_EQ(PrintFileLine(QStringLiteral("File: "), QStringLiteral("/a/b.log")), QStringLiteral("File: /a/b.log"));
}

// The wanted printer wins if it is in the list, then the default one, then the first in the list.
// With an empty list the result is empty, even if a default is named.
TEST(TextPrinting, PrinterChoice)
{
    struct Case
    {
        QStringList names;
        QString def, wanted, chosen;
    };
    const Case cases[] = {
        {{}, QStringLiteral("x"), QStringLiteral("Office"), QString()},
        {{QStringLiteral("Office"), QStringLiteral("Lab")}, QStringLiteral("Lab"), QStringLiteral("Office"), QStringLiteral("Office")},
        {{QStringLiteral("Office"), QStringLiteral("Lab")}, QStringLiteral("Lab"), QStringLiteral("Gone"), QStringLiteral("Lab")},
        {{QStringLiteral("Office"), QStringLiteral("Lab")}, QStringLiteral("Lab"), QString(), QStringLiteral("Lab")},
        {{QStringLiteral("Office"), QStringLiteral("Lab")}, QString(), QStringLiteral("Gone"), QStringLiteral("Office")},
    };
    for (const Case &c : cases) {
        // The folder is left empty because this test only chooses a printer and prints nothing.
        TPdfPrinterProvider provider(QString(), c.names, c.def);
        TPrinterSettings s = DefaultPrinterSettings();
        s.PrtName = c.wanted;
        EXPECT_EQ(ChoosePrinter(s, provider), c.chosen);
        // The choice is also written back into the settings, so a printer that no longer exists is
        // replaced there too.
        EXPECT_EQ(s.PrtName, c.chosen);
    }
}

// Follows the settings from hand-written keys to a loaded record, back to the file and into a
// second record. It also covers ViewerIniName, a global that each load sets to the file name it
// was given.
TEST(TextPrinting, SettingsKeepTheirKeysAndDefaults)
{
    testsupport::TestEnvironment env;
    const QString ini = env.path(QStringLiteral("Karvel.ini"));
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString(QStringLiteral("Printer"), QStringLiteral("Printer"), QStringLiteral("Office"));
        // The only margin in the file. The other three must come from the defaults, which gives
        // 250, 150, 100, 150.
        f.WriteString(QStringLiteral("Printer"), QStringLiteral("LeftMargin"), QStringLiteral("250"));
        // A bit set: 3 = 1 + 2 stands for bold and italic together.
        f.WriteString(QStringLiteral("Printer"), QStringLiteral("FontStyle"), QStringLiteral("3"));
        f.WriteString(QStringLiteral("Printer"), QStringLiteral("Orientation"), QStringLiteral("2"));
        // Belongs to another section and has to outlive the save further down.
        f.WriteString(QStringLiteral("Other"), QStringLiteral("Keep"), QStringLiteral("me"));
        f.Save();
    }
    TPrinterSettings s = LoadPrinterSettings(ini, QStringLiteral("Printer"));
    EXPECT_EQ(ViewerIniName, ini);
    EXPECT_EQ(s.PrtName, QStringLiteral("Office"));
    EXPECT_EQ(s.Margins, QMargins(250, 150, 100, 150));
    EXPECT_EQ(s.FontName, QStringLiteral("Courier New"));
    EXPECT_EQ(s.FontSize, 10);
    EXPECT_EQ(s.FontStyle, TFontStyles({fsBold, fsItalic}));
    EXPECT_EQ(s.Orientation, poPortrait);   // 2 is no orientation

    // Without a section, the caller's record stays; the name is remembered.
    TPrinterSettings mine = DefaultPrinterSettings();
    mine.FontSize = 14;
    EXPECT_EQ(LoadPrinterSettings(QStringLiteral("/other.ini"), QString(), mine).FontSize, 14);
    EXPECT_EQ(ViewerIniName, QStringLiteral("/other.ini"));
    // Called only for its side effect: an empty file name clears the remembered one.
    LoadPrinterSettings(QString(), QStringLiteral("Printer"));
    EXPECT_TRUE(ViewerIniName.isEmpty());

    s.Orientation = poLandscape;
    s.FontSize = 9;
    SavePrinterSettings(ini, QStringLiteral("Printer"), s);
    // Reads the raw strings instead of loading a record. A wrong number format would otherwise go
    // unnoticed if saving and loading made the same mistake.
    const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(back.ReadString(QStringLiteral("Other"), QStringLiteral("Keep"), QString()), QStringLiteral("me"));
    EXPECT_EQ(back.ReadString(QStringLiteral("Printer"), QStringLiteral("Orientation"), QString()), QStringLiteral("1"));
    EXPECT_EQ(back.ReadString(QStringLiteral("Printer"), QStringLiteral("FontStyle"), QString()), QStringLiteral("3"));
    const TPrinterSettings again = LoadPrinterSettings(ini, QStringLiteral("Printer"));
    EXPECT_EQ(again.Orientation, poLandscape);
    EXPECT_EQ(again.FontSize, 9);
    EXPECT_EQ(again.Margins, s.Margins);
}

QString PdfText(const QString &pdf)
{
    QProcess p;
    // The final "-" sends the text to standard output, and -layout keeps the lines as they stand
    // on the page. If the tool can't be started, the result is empty and the text checks of the
    // caller fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString PdfInfo(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    // Waits without a time limit, so a slow machine doesn't cut the output short.
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Prints the same lines upright and sideways to real PDF files and reads them back. It needs
// pdftotext and pdfinfo on the machine.
TEST(TextPrinting, PrintsReadablePdfInBothOrientations)
{
    testsupport::TestEnvironment env;
    // Shared with the printing code, so the test can still look at the jobs and dialog runs after
    // each call.
    auto provider = std::make_shared<TPdfPrinterProvider>(env.root(), QStringList{QStringLiteral("Pdf")},
                                                          QStringLiteral("Pdf"));
    TScopedPrinterProvider scoped(provider);
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines << QStringLiteral("Line %1 of the run").arg(i);
    // 132 characters with backslashes between the long runs, enough to need a second row in both
    // orientations.
    lines << QStringLiteral("Copying C:\\Users\\Karvel\\Documents\\") + QString(30, QLatin1Char('q'))
                 + QStringLiteral("\\Reports\\") + QString(40, QLatin1Char('r')) + QStringLiteral("\\annual-report.docx");
    lines << QStringLiteral("END");
    QList<int> pageCounts;
    for (TPrinterOrientation orientation : {poPortrait, poLandscape}) {
        TPrinterSettings s = DefaultPrinterSettings();
        s.PrtName = QStringLiteral("Pdf");
        s.Orientation = orientation;
        ASSERT_TRUE(PrintTextLines(lines, s, QStringLiteral("Log [x]"), QStringLiteral("Karvel log"),
                                   QStringLiteral("/var/log/karvel.log"), false, nullptr));
        const QString pdf = provider->Jobs.last();
        const QString text = PdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Karvel log"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Page: 1")));
        EXPECT_TRUE(text.contains(QStringLiteral("Page: 2")));
        // Both texts are part of the header, so their counts must agree on any number of pages.
        EXPECT_EQ(text.count(QStringLiteral("File: /var/log/karvel.log")), text.count(QStringLiteral("Page: ")));
        EXPECT_TRUE(text.contains(QStringLiteral("Line 1 of the run")));
        EXPECT_TRUE(text.contains(QStringLiteral("END")));
        // The long path goes on in a line that begins with "* ", broken
        // after a backslash.
        EXPECT_TRUE(text.contains(QStringLiteral("\\\n"))
                    || text.contains(QRegularExpression(QStringLiteral("\\\\\\s*\\n\\s*\\* "))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\n\\s*\\* \\S")))) << text.toStdString();
        const QString info = PdfInfo(pdf);
        // A4 in points, with the longer side first for landscape.
        EXPECT_TRUE(info.contains(orientation == poLandscape ? QStringLiteral("842 x 595")
                                                             : QStringLiteral("595 x 842")))
            << info.toStdString();
        // If the pattern finds nothing, the number is 0 and the check for at least two pages
        // fails.
        const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        EXPECT_EQ(text.count(QStringLiteral("Page: ")), pages);
        EXPECT_GE(pages, 2);
        pageCounts.append(pages);
    }
    EXPECT_EQ(provider->Jobs.size(), 2);
    EXPECT_EQ(provider->DialogRuns, 2);
    // Fewer lines fit on a landscape page.
    EXPECT_GT(pageCounts.at(1), pageCounts.at(0));

    // A cancelled print dialog prints nothing.
    provider->DialogAnswer = false;
    TPrinterSettings s = DefaultPrinterSettings();
    s.PrtName = QStringLiteral("Pdf");
    EXPECT_FALSE(PrintTextLines(lines, s, QStringLiteral("t"), QStringLiteral("t"), QStringLiteral("/x"), false, nullptr));
    EXPECT_EQ(provider->Jobs.size(), 2);
}

TEST(TextPrinting, RealPrinterIsOnlyRecordedInRecordMode)
{
    testsupport::TestEnvironment env;
    // Must hold before anything is printed: with the system provider, a run outside record mode
    // could reach a real printer.
    ASSERT_TRUE(platform::actionsRecorded());
    TScopedPrinterProvider scoped(std::make_shared<TSystemPrinterProvider>());
    TPrinterSettings s = DefaultPrinterSettings();
    s.PrtName = QStringLiteral("Office");
    ASSERT_TRUE(PrintTextLines({QStringLiteral("a"), QStringLiteral("b")}, s, QStringLiteral("Job"),
                               QStringLiteral("Title"), QStringLiteral("/x.log"), true, nullptr));
    // In record mode the job shows up as a line in actions.log. Two short lines make one page,
    // hence pages=1.
    const QByteArray log = testsupport::readFile(platform::platformPath(QStringLiteral("actions.log")));
    EXPECT_TRUE(log.contains("\tprint\tprinter=Office title=Job pages=1")) << log.constData();
}

} // namespace
