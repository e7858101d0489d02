#pragma once
// Printing of the text viewer: the printer settings the programs read from
// the main program's settings file, the choice of the printer, and the
// printing of lines with a header on every page and long lines broken to
// the page width. Lengths on paper are tenths of a millimetre.
//
// Printers are reached through a TPrinterProvider, so tests print into PDF
// files (TPdfPrinterProvider) and never reach a real printer. A job on a
// real printer is an action on the machine: while the platform root is in
// record mode it is only recorded in actions.log ("print").

#include "foundation/BuConsts.h"   // TPrinterSettings

#include <QList>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

// The settings file of the viewer: LoadPrinterSettings remembers the name
// it was given (also an empty one), the viewer reads and writes [View] in it.
extern QString ViewerIniName;

// Settings with Init's values.
TPrinterSettings DefaultPrinterSettings();

// Remembers IniName as ViewerIniName; when IniName and Section are both
// given, reads the section's keys "Printer", "TopMargin", "BottomMargin",
// "LeftMargin", "RightMargin", "FontName", "FontSize", "FontStyle" and
// "Orientation" (each missing key gives its default; an orientation other
// than 1 is portrait); otherwise returns Initial unchanged.
TPrinterSettings LoadPrinterSettings(const QString &IniName, const QString &Section,
                                     const TPrinterSettings &Initial = DefaultPrinterSettings());
// Writes the same keys into the section (the file read whole and written
// back whole, every other entry unchanged). Raises the INI class's write
// error.
void SavePrinterSettings(const QString &IniName, const QString &Section, const TPrinterSettings &Settings);

// ---- printers -----------------------------------------------------------------

class TPrinterProvider
{
public:
    virtual ~TPrinterProvider();
    // The installed printers; empty when there is none.
    virtual QStringList PrinterNames() const = 0;
    // The default printer (empty when none).
    virtual QString DefaultPrinter() const = 0;
    // True while a job is being printed.
    virtual bool Printing() const { return false; }
    // A printer object for the named printer.
    virtual std::unique_ptr<QPrinter> CreatePrinter(const QString &name) = 0;
    // Runs the print dialog; false when it was cancelled.
    virtual bool ExecPrintDialog(QPrinter &printer, QWidget *parent) = 0;
    // True when a job acts on the machine (paper), so that record mode
    // only records it.
    virtual bool ActsOnMachine() const = 0;
    // Called when a job has been printed.
    virtual void JobDone(QPrinter &printer) { (void)printer; }
};

// The system's printers (CUPS through QPrinterInfo) and Qt's print dialog.
class TSystemPrinterProvider : public TPrinterProvider
{
public:
    QStringList PrinterNames() const override;
    QString DefaultPrinter() const override;
    std::unique_ptr<QPrinter> CreatePrinter(const QString &name) override;
    bool ExecPrintDialog(QPrinter &printer, QWidget *parent) override;
    bool ActsOnMachine() const override { return true; }
};

// Printers that print into PDF files "<Folder>/<printer>-<n>.pdf" (n counts
// the jobs from 1); the print dialog is answered by DialogAnswer.
class TPdfPrinterProvider : public TPrinterProvider
{
public:
    TPdfPrinterProvider(const QString &Folder, const QStringList &Names, const QString &Default);
    QStringList PrinterNames() const override { return FNames; }
    QString DefaultPrinter() const override { return FDefault; }
    std::unique_ptr<QPrinter> CreatePrinter(const QString &name) override;
    bool ExecPrintDialog(QPrinter &printer, QWidget *parent) override;
    bool ActsOnMachine() const override { return false; }
    void JobDone(QPrinter &printer) override;

    bool DialogAnswer = true;
    int DialogRuns = 0;
    // The PDF files written, in order.
    QStringList Jobs;

private:
    QString FFolder;
    QStringList FNames;
    QString FDefault;
};

// The provider in use; SetPrinterProvider(nullptr) returns to the system's.
std::shared_ptr<TPrinterProvider> PrinterProvider();
void SetPrinterProvider(std::shared_ptr<TPrinterProvider> provider);

// Replaces the provider for the lifetime of the object (tests).
class TScopedPrinterProvider
{
public:
    explicit TScopedPrinterProvider(std::shared_ptr<TPrinterProvider> provider);
    ~TScopedPrinterProvider();
    TScopedPrinterProvider(const TScopedPrinterProvider &) = delete;
    TScopedPrinterProvider &operator=(const TScopedPrinterProvider &) = delete;

private:
    std::shared_ptr<TPrinterProvider> FPrevious;
};

// The printer choice when the viewer is shown: no printer gives an empty
// PrtName; a PrtName that names an installed printer stays, any other
// becomes the default printer's name (the first printer's without a
// default). Returns the new PrtName.
QString ChoosePrinter(TPrinterSettings &Settings, const TPrinterProvider &Provider);

// ---- page layout (pure) ---------------------------------------------------------

// Width of a text in tenths of a millimetre, in the body font or bold.
using TTextWidthFunc = std::function<int(const QString &Text, bool Bold)>;

struct TPrintSetup
{
    int PageWidth = 2000;    // printable size, tenths of a millimetre
    int PageHeight = 2900;
    QMargins Margins{200, 150, 100, 150};
    int LineHeight = 35;     // H
    QString Title;           // header title
    QString FileLine;        // "File: " and the shortened name
    QString PageFormat;      // "Page: %u" (translated)
};

struct TPrintItem
{
    enum TKind { pkText, pkRule };
    TKind Kind = pkText;
    int X = 0, Y = 0;        // text: top-left; rule: from (X, Y) to (X2, Y)
    int X2 = 0;
    QString Text;
    bool Bold = false;
};
using TPrintPage = QList<TPrintItem>;

// Line height in tenths of a millimetre of a font size in points.
int PrintLineHeight(int FontSize);
// "File: " + the name shortened so that the line has at most 80 characters.
QString PrintFileLine(const QString &FilePrefix, const QString &TextName);
// Lays Lines out on pages: the page header on top of every page, long
// lines cut after " ", "\" or "}" where possible and continued on lines
// that begin with "* ".
QList<TPrintPage> LayoutPrintPages(const QStringList &Lines, const TPrintSetup &Setup,
                                   const TTextWidthFunc &Width);

// ---- printing -------------------------------------------------------------------

// Prints Lines on the printer Settings.PrtName (through the provider in
// use): the print dialog first unless NoDialog (cancelled: false), then
// one job titled JobTitle with HeaderTitle and TextName in each header.
bool PrintTextLines(const QStringList &Lines, const TPrinterSettings &Settings, const QString &JobTitle,
                    const QString &HeaderTitle, const QString &TextName, bool NoDialog, QWidget *Parent);
