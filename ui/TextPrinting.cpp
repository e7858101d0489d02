/*
 * Prints lines of text with a header on each page, and loads, saves and completes the settings
 * this needs. PrintTextLines gets a printer from the current provider, optionally runs the dialog,
 * and measures the page in tenths of a millimetre. LayoutPrintPages then turns the lines into
 * positioned items using nothing but numbers and a width function, and the items are painted under
 * a matching scale. The provider sits in one shared slot that can be exchanged, so the same path
 * can write PDF files instead of using the system's printers.
 */
#include "ui/TextPrinting.h"

#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"
#include "platform/PlatformRoot.h"
#include "ui/FormUtils.h"
#include "ui/KarvelDialog.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

// Set by each LoadPrinterSettings call, even when that call returns early with the initial
// settings.
QString ViewerIniName;

namespace {

// Loading and saving share these keys. Changing a text makes values stored under the old key
// unreachable, and loading then falls back to the defaults.
const QString KeyPrinter = QStringLiteral("Printer");
const QString KeyTop = QStringLiteral("TopMargin");
const QString KeyBottom = QStringLiteral("BottomMargin");
const QString KeyLeft = QStringLiteral("LeftMargin");
const QString KeyRight = QStringLiteral("RightMargin");
const QString KeyFontName = QStringLiteral("FontName");
const QString KeyFontSize = QStringLiteral("FontSize");
const QString KeyFontStyle = QStringLiteral("FontStyle");
const QString KeyOrientation = QStringLiteral("Orientation");

// Blank, backslash and closing brace end a piece of a long line.
bool IsBreakChar(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\\') || c == QLatin1Char('}');
}

// Index of the first break character, or -1 when the text has none.
qsizetype FirstBreak(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (IsBreakChar(s.at(i)))
            return i;
    }
    return -1;
}

// Moves single characters from Rest to Piece while Prefix + Piece stays
// narrower than W; at least one, so that every line comes to an end.
void TakeCharacters(QString &Piece, QString &Rest, const QString &Prefix, int W, const TTextWidthFunc &Width)
{
    while (!Rest.isEmpty() && Width(Prefix + Piece + Rest.at(0), false) < W) {
        Piece += Rest.at(0);
        Rest.remove(0, 1);
    }
    if (Piece.isEmpty() && !Rest.isEmpty()) {
        Piece += Rest.at(0);
        Rest.remove(0, 1);
    }
}

// Cuts the next piece of a line too wide for the page off Rest.
QString CutPiece(QString &Rest, const QString &Prefix, int W, const TTextWidthFunc &Width)
{
    // Whole chunks, each ending with its break character, are added while they fit. Single
    // characters are taken only when not even the first chunk fits. With one unit per character
    // and W = 10, "abc def ghijkl" yields "abc def " and leaves "ghijkl". A non-empty Rest always
    // gets shorter, which is what ends the caller's loop.
    QString piece;
    while (true) {
        const qsizetype brk = FirstBreak(Rest);
        if (brk >= 0) {
            const QString upTo = Rest.left(brk + 1);
            if (Width(Prefix + piece + upTo, false) < W) {
                piece += upTo;
                Rest.remove(0, brk + 1);
                continue;
            }
        }
        if (piece.isEmpty())
            TakeCharacters(piece, Rest, Prefix, W, Width);
        return piece;
    }
}

// The pixel size is the line height in layout units, because the painter is scaled so that one
// unit is a tenth of a millimetre. It is kept at 1 or more, as Qt does not accept a pixel size of
// 0 or less.
QFont BodyFont(const TPrinterSettings &Settings, int LineHeight)
{
    QFont font(Settings.FontName);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(std::max(1, LineHeight));
    font.setBold(Settings.FontStyle.Contains(fsBold));
    font.setItalic(Settings.FontStyle.Contains(fsItalic));
    font.setUnderline(Settings.FontStyle.Contains(fsUnderline));
    font.setStrikeOut(Settings.FontStyle.Contains(fsStrikeOut));
    return font;
}

QFont BoldFont(QFont font)
{
    font.setBold(true);
    return font;
}

// The slot is empty until PrinterProvider is first called, and again after a null provider was
// set.
std::shared_ptr<TPrinterProvider> &ProviderSlot()
{
    static std::shared_ptr<TPrinterProvider> provider;
    return provider;
}

} // namespace

// ---- settings ---------------------------------------------------------------------

TPrinterSettings DefaultPrinterSettings()
{
    TPrinterSettings s;
    s.Init();
    return s;
}

TPrinterSettings LoadPrinterSettings(const QString &IniName, const QString &Section, const TPrinterSettings &Initial)
{
    ViewerIniName = IniName;
    if (IniName.isEmpty() || Section.isEmpty())
        return Initial;
    // A key missing from the file takes the default, not the value in Initial; Initial serves when
    // the file or section name is empty and for whatever is not read below.
    const TPrinterSettings d = DefaultPrinterSettings();
    TPrinterSettings s = Initial;
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
    s.PrtName = ini.ReadString(Section, KeyPrinter, d.PrtName);
    // QMargins takes left, top, right, bottom, which is not the order in which the keys are
    // declared or saved.
    s.Margins = QMargins(ini.ReadInteger(Section, KeyLeft, d.Margins.left()),
                         ini.ReadInteger(Section, KeyTop, d.Margins.top()),
                         ini.ReadInteger(Section, KeyRight, d.Margins.right()),
                         ini.ReadInteger(Section, KeyBottom, d.Margins.bottom()));
    s.FontName = ini.ReadString(Section, KeyFontName, d.FontName);
    s.FontSize = ini.ReadInteger(Section, KeyFontSize, d.FontSize);
    // Only the lowest four bits are kept, so a stored 17 reads as 1 and -1 as 15.
    s.FontStyle = TFontStyles::FromBits(static_cast<uint32_t>(ini.ReadInteger(Section, KeyFontStyle, 0)) & 0xF);
    s.Orientation = ini.ReadInteger(Section, KeyOrientation, 0) == 1 ? poLandscape : poPortrait;
    return s;
}

// Writes the nine keys that LoadPrinterSettings reads, with the same coding of style bits and
// orientation (1 is landscape), so the two functions have to change together.
void SavePrinterSettings(const QString &IniName, const QString &Section, const TPrinterSettings &Settings)
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
    ini.WriteString(Section, KeyPrinter, Settings.PrtName);
    ini.WriteInteger(Section, KeyTop, Settings.Margins.top());
    ini.WriteInteger(Section, KeyBottom, Settings.Margins.bottom());
    ini.WriteInteger(Section, KeyLeft, Settings.Margins.left());
    ini.WriteInteger(Section, KeyRight, Settings.Margins.right());
    ini.WriteString(Section, KeyFontName, Settings.FontName);
    ini.WriteInteger(Section, KeyFontSize, Settings.FontSize);
    ini.WriteInteger(Section, KeyFontStyle, static_cast<int>(Settings.FontStyle.Bits()));
    ini.WriteInteger(Section, KeyOrientation, Settings.Orientation == poLandscape ? 1 : 0);
    ini.Save();
}

// ---- printers ---------------------------------------------------------------------

TPrinterProvider::~TPrinterProvider() = default;

QStringList TSystemPrinterProvider::PrinterNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString TSystemPrinterProvider::DefaultPrinter() const
{
    return QPrinterInfo::defaultPrinterName();
}

std::unique_ptr<QPrinter> TSystemPrinterProvider::CreatePrinter(const QString &name)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(name);
    return printer;
}

bool TSystemPrinterProvider::ExecPrintDialog(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

TPdfPrinterProvider::TPdfPrinterProvider(const QString &Folder, const QStringList &Names, const QString &Default)
    : FFolder(Folder), FNames(Names), FDefault(Default)
{
}

std::unique_ptr<QPrinter> TPdfPrinterProvider::CreatePrinter(const QString &name)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // The number comes from the finished jobs, whatever their printer: after "A-1.pdf" a job on B
    // gives "B-2.pdf". A printer that was created but never reported through JobDone leaves its
    // number to the next one.
    printer->setOutputFileName(
        QDir(FFolder).filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(Jobs.size() + 1)));
    return printer;
}

void TPdfPrinterProvider::JobDone(QPrinter &printer)
{
    Jobs.append(printer.outputFileName());
}

// Shows nothing: it counts the call and returns the answer set beforehand.
bool TPdfPrinterProvider::ExecPrintDialog(QPrinter &, QWidget *)
{
    ++DialogRuns;
    return DialogAnswer;
}

// Creates the system provider on demand. The caller shares ownership, so a job keeps its provider
// even if the slot is changed meanwhile.
std::shared_ptr<TPrinterProvider> PrinterProvider()
{
    auto &slot = ProviderSlot();
    if (!slot)
        slot = std::make_shared<TSystemPrinterProvider>();
    return slot;
}

void SetPrinterProvider(std::shared_ptr<TPrinterProvider> provider)
{
    ProviderSlot() = std::move(provider);
}

// The old provider is saved before the body replaces it. It may be null, in which case restoring
// it makes the next PrinterProvider call create the system provider. Nested scopes must end in
// reverse order.
TScopedPrinterProvider::TScopedPrinterProvider(std::shared_ptr<TPrinterProvider> provider)
    : FPrevious(ProviderSlot())
{
    SetPrinterProvider(std::move(provider));
}

TScopedPrinterProvider::~TScopedPrinterProvider()
{
    SetPrinterProvider(std::move(FPrevious));
}

// Keeps the stored printer if it is installed, else takes the default if that is in the list, else
// the first name. With printers A and B, a stored C and a default D, the result is A. Without
// printers the name becomes empty. Settings is updated as well.
QString ChoosePrinter(TPrinterSettings &Settings, const TPrinterProvider &Provider)
{
    const QStringList names = Provider.PrinterNames();
    if (names.isEmpty()) {
        Settings.PrtName.clear();
    } else if (!names.contains(Settings.PrtName)) {
        const QString def = Provider.DefaultPrinter();
        Settings.PrtName = names.contains(def) ? def : names.first();
    }
    return Settings.PrtName;
}

// ---- page layout ------------------------------------------------------------------

int PrintLineHeight(int FontSize)
{
    // Gives the height in layout units: size 10 gives 35.3, rounded to 35, and size 12 gives 42.
    return static_cast<int>(std::lround(FontSize * 3.53));
}

QString PrintFileLine(const QString &FilePrefix, const QString &TextName)
{
    // The limit of 80 covers prefix and path together: with "File: " the path gets 74. A
    // translated prefix of another length shifts this by itself.
    return FilePrefix + ShortenPath(TextName, 80 - static_cast<int>(FilePrefix.size()));
}

QList<TPrintPage> LayoutPrintPages(const QStringList &Lines, const TPrintSetup &Setup, const TTextWidthFunc &Width)
{
    const int H = Setup.LineHeight;
    const int left = Setup.Margins.left();
    const int top = Setup.Margins.top();
    // Despite their names, pageHeight and pageWidth are the lower and right limits as positions on
    // the page; W is the width left between the margins.
    const int pageHeight = Setup.PageHeight - Setup.Margins.bottom();
    const int pageWidth = Setup.PageWidth - Setup.Margins.right();
    const int W = pageWidth - left;

    QList<TPrintPage> pages{TPrintPage()};
    int y = top;
    const auto text = [&](int x, const QString &s, bool bold) {
        pages.last().append({TPrintItem::pkText, x, y, 0, s, bold});
    };
    // Has to run before each output line. It starts a new page once y has reached the lower limit,
    // and y == top marks a page that has no header yet. With top 100 and H 35 the title is at 100,
    // the file line at 138, the rule at 176 and the first text at 196.
    const auto header = [&] {
        if (y >= pageHeight) {
            y = top;
            pages.append(TPrintPage());
        }
        if (y != top)
            return;
        text(left, Setup.Title, true);
        const QString pageNo = QString(Setup.PageFormat).replace(QLatin1String("%u"), QString::number(pages.size()));
        // Measured in bold, as it is drawn, so that the number ends exactly at the right limit.
        text(pageWidth - Width(pageNo, true), pageNo, true);
        y += H + 3;
        text(left, Setup.FileLine, true);
        y += H + 3;
        pages.last().append({TPrintItem::pkRule, left, y, pageWidth, QString(), false});
        y += 20;
    };

    for (const QString &line : Lines) {
        header();
        QString prefix;
        QString rest = line;
        // The test mirrors the one in CutPiece: a width equal to W is already too wide. Continued
        // pieces start with "* ", and that prefix counts towards their width.
        while (!rest.isEmpty() && Width(prefix + rest, false) >= W) {
            const QString piece = CutPiece(rest, prefix, W, Width);
            text(left, prefix + piece, false);
            prefix = QStringLiteral("* ");
            y += H + 3;
            header();
        }
        // The remainder, or an empty line, still takes one row. A new page is begun only when
        // another row follows, so there is no page with just a header at the end; with no lines
        // the result is one empty page.
        text(left, prefix + rest, false);
        y += H + 3;
    }
    return pages;
}

// ---- printing ---------------------------------------------------------------------

bool PrintTextLines(const QStringList &Lines, const TPrinterSettings &Settings, const QString &JobTitle,
                    const QString &HeaderTitle, const QString &TextName, bool NoDialog, QWidget *Parent)
{
    const std::shared_ptr<TPrinterProvider> provider = PrinterProvider();
    std::unique_ptr<QPrinter> printer = provider->CreatePrinter(Settings.PrtName);
    if (!NoDialog && !provider->ExecPrintDialog(*printer, Parent))
        return false;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on each way out below, including the exception.
    struct RestoreCursor
    {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;

    // Set after the dialog, so the orientation in Settings overrides one chosen there, and before
    // pageRect, whose width and height depend on it.
    printer->setPageOrientation(Settings.Orientation == poLandscape ? QPageLayout::Landscape
                                                                   : QPageLayout::Portrait);
    const QRectF area = printer->pageRect(QPrinter::Millimeter);
    TPrintSetup setup;
    // A printer that reports no page area gets 290 by 200 mm instead.
    setup.PageHeight = area.height() > 0 ? static_cast<int>(area.height() * 10) : 2900;
    setup.PageWidth = area.width() > 0 ? static_cast<int>(area.width() * 10) : 2000;
    setup.Margins = Settings.Margins;
    setup.LineHeight = PrintLineHeight(Settings.FontSize);
    setup.Title = HeaderTitle;
    setup.FileLine = PrintFileLine(DGetText(DialogsTextDomain, "File: "), TextName);
    setup.PageFormat = DGetText(DialogsTextDomain, "Page: %u");
    printer->setDocName(JobTitle);

    const QFont body = BodyFont(Settings, setup.LineHeight);
    const QFont bold = BoldFont(body);
    const QFontMetricsF bodyMetrics(body, printer.get());
    const QFontMetricsF boldMetrics(bold, printer.get());
    const QList<TPrintPage> pages = LayoutPrintPages(Lines, setup, [&](const QString &s, bool isBold) {
        // Rounded up, so that a line judged to fit is not wider than the layout assumes.
        return static_cast<int>(std::ceil((isBold ? boldMetrics : bodyMetrics).horizontalAdvance(s)));
    });

    // The layout is done before this point because the record includes the page count. Nothing is
    // painted and JobDone is not called, yet the job counts as printed.
    if (provider->ActsOnMachine() && platform::actionsRecorded()) {
        platform::recordAction(QStringLiteral("print"), QStringLiteral("printer=%1 title=%2 pages=%3")
                                                            .arg(Settings.PrtName, JobTitle)
                                                            .arg(pages.size()));
        return true;
    }

    QPainter painter;
    if (!painter.begin(printer.get()))
        throw platform::Exception(TryFormat(DGetText(DialogsTextDomain, "Error printing on \"%s\"!"),
                                            {Settings.PrtName}));
    // Everything below is in tenths of a millimetre, y growing downwards.
    const double scale = printer->resolution() / 254.0;
    // An inch has 254 tenths of a millimetre, so at 600 dpi 254 units cover 600 dots.
    painter.scale(scale, scale);
    painter.setBackground(Qt::white);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Starting the painter already opens the first page.
        if (i > 0)
            printer->newPage();
        for (const TPrintItem &item : pages.at(i)) {
            if (item.Kind == TPrintItem::pkRule) {
                painter.drawLine(item.X, item.Y, item.X2, item.Y);
                continue;
            }
            painter.setFont(item.Bold ? bold : body);
            const QFontMetricsF &m = item.Bold ? boldMetrics : bodyMetrics;
            // The layout stores the top of a row, while drawText expects the baseline, which lies
            // one ascent lower.
            painter.drawText(QPointF(item.X, item.Y + m.ascent()), item.Text);
        }
    }
    // The document is completed here, so JobDone must come after it to find a finished file.
    painter.end();
    provider->JobDone(*printer);
    return true;
}
