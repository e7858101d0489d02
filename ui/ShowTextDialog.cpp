/*
 * Shows a text file with search, jumps between sections and errors, a choice of code page, zip
 * export and printing. ShowTextFile creates the one shared viewer, has it read its settings and
 * calls Execute, which stores the request and shows the form; FormShow then reads the file through
 * ShowFile and LoadText. TextName and FCodePage decide what a load reads and how it is decoded,
 * and FLoadedBytes holds the bytes behind the text on screen. A modal viewer is freed when its
 * call ends, a modeless one stays until FreeShowTextDialog.
 */
#include "ui/ShowTextDialog.h"
#include "ui/ListSelectDialog.h"

#include "filetools/ZipWrite.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Translation.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/FileRangeRemoval.h"
#include "platform/FileSystem.h"
#include "platform/KnownFolders.h"
#include "platform/PendingFile.h"
#include "ui/FindTextDialog.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/ZuButtons.h"
#include "ui_ShowTextDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>

TShowTextDialog *ShowTextDialog = nullptr;

namespace {

const QString ViewSection = QStringLiteral("View");
// The position that tells ShowTextFile to leave [View] alone.
constexpr QPoint NoViewSettings{0, -1};
// The largest file the viewer reads.
constexpr qint64 MaxTextSize = 2147483647;

QString Dlg(const char *text)
{
    return DGetText(DialogsTextDomain, text);
}

// The counterpart of ApplyStyles: SaveViewSettings stores the bits of this set, and
// LoadViewSettings turns them back into font attributes.
TFontStyles StylesOf(const QFont &font)
{
    TFontStyles s;
    if (font.bold())
        s.Include(fsBold);
    if (font.italic())
        s.Include(fsItalic);
    if (font.underline())
        s.Include(fsUnderline);
    if (font.strikeOut())
        s.Include(fsStrikeOut);
    return s;
}

// The viewer's font sizes: 6 to 24 points, as its font dialog offers
// (a size typed into the dialog outside them is brought into the range).
int ViewerFontSize(int points)
{
    // A font whose size was set in pixels reports -1 points and so comes out as 6.
    return std::clamp(points, 6, 24);
}

// Sets all four attributes, so a style that is not in the set is switched off rather than kept
// from the font passed in.
void ApplyStyles(QFont &font, TFontStyles s)
{
    font.setBold(s.Contains(fsBold));
    font.setItalic(s.Contains(fsItalic));
    font.setUnderline(s.Contains(fsUnderline));
    font.setStrikeOut(s.Contains(fsStrikeOut));
}

} // namespace

// ---- the form ---------------------------------------------------------------------

TShowTextDialog::TShowTextDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TShowTextDialog)
{
    ui->setupUi(this);
    // Replaces the flags as a whole to add the minimise and maximise buttons. Qt hides a window
    // whose flags change, so this belongs before the first show.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    TranslateForm();
    SetButtonGlyphs(this, {{ui->OpenBtn, "doc-open"},
                           {ui->ExportBtn, "doc-save-zip"},
                           {ui->UpdateBtn, "refresh"},
                           {ui->FontBtn, "font"},
                           {ui->EncBtn, "codepage"},
                           {ui->PrintBtn, "printer"},
                           {ui->DeleteBtn, "doc-delete"},
                           {ui->SearchBtn, "doc-view"},
                           {ui->PrevSectBtn, "goto-prev-sect"},
                           {ui->NextSectBtn, "goto-next-sect"},
                           {ui->PrevErrBtn, "goto-prev-error"},
                           {ui->NextErrBtn, "goto-next-error"},
                           {ui->EndeBtn, "close"}});
    SetCancelButton(ui->EndeBtn);

    pnLine = new QLabel(ui->StatusBar);
    pnLine->setObjectName(QStringLiteral("pnLine"));
    pnLine->setMinimumWidth(200);
    pnMessage = new QLabel(ui->StatusBar);
    pnMessage->setObjectName(QStringLiteral("pnMessage"));
    pnMessage->setMinimumWidth(50);
    ui->StatusBar->addWidget(pnLine);
    ui->StatusBar->addWidget(pnMessage, 1);

    ui->Memo->clear();
    ui->Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Lets eventFilter see the memo's keys before the memo does; without it Ctrl+F and F3 would
    // first go to the memo, which normally has the focus.
    ui->Memo->installEventFilter(this);
    // While this is false, Execute places the form by its APos argument; LoadViewSettings sets it
    // once an ini file has supplied the position.
    PosFromIni = false;
    PrinterSettings.Init();
    // FormShow resizes to LWidth, so it needs a value before hideEvent has stored one for the
    // first time.
    LWidth = width();
    // Zero means that no page is set yet: Execute takes its CodePage argument only as long as this
    // is zero, so the page of an earlier call outlasts later arguments.
    FCodePage = 0;
    CodePagePopup = new TListSelectDialog(this);
    CodePagePopup->SetOnSelect([this](int cp) { SelectCodePage(cp); });
    ExportPath = platform::knownFolderPath(platform::KnownFolder::Documents);
    SetReadOnlyTabStops(this, ScreenReaderActive);
}

TShowTextDialog::~TShowTextDialog() = default;

QString TShowTextDialog::StatusText(int Panel) const
{
    return (Panel == 0 ? pnLine : pnMessage)->text();
}

void TShowTextDialog::Execute(const QString &Title, const QString &TextDatei, const QString &PrevCap1,
                              const QString &NextCap1, const QString &SrchText1, const QString &PrevCap2,
                              const QString &NextCap2, const QString &SrchText2, const QString &Filter,
                              const QPoint &APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                              const TPrinterSettings &PrtSettings, int CodePage)
{
    // Stored before the other overload runs, because showing the form leads to FormShow, which
    // chooses the printer from these settings. A viewer that is already open takes them over too.
    PrinterSettings = PrtSettings;
    Execute(Title, TextDatei, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2, SrchText2, Filter, APos, Line,
            DlgType, Buttons, CodePage);
}

// Fills the fields that FormShow and the buttons work from, then shows the form. The text itself
// is not read here, except when the viewer is already open.
void TShowTextDialog::Execute(const QString &Title, const QString &TextDatei, const QString &PrevCap1,
                              const QString &NextCap1, const QString &SrchText1, const QString &PrevCap2,
                              const QString &NextCap2, const QString &SrchText2, const QString &Filter,
                              const QPoint &APos, int Line, TShowDlgType DlgType, TShowDlgButtons Buttons,
                              int CodePage)
{
    if (isVisible()) {
        // A viewer left open shows the new file and comes to the front.
        if (QFileInfo(TextDatei).isFile())
            ShowFile(TextDatei);
        raise();
        activateWindow();
        return;
    }
    if (!PosFromIni)
        SetFormPosition(APos);
    FTitle = Title;
    setWindowTitle(Title + QStringLiteral(" [") + TextDatei + QLatin1Char(']'));
    FFilter = Filter;
    // Counts from 1; ShowFile goes to the end of the text for zero, a negative number or one too
    // large.
    LPos = Line;
    LayoutButtons(Buttons);
    // The search text and the hints are replaced only when their buttons are asked for; otherwise
    // the values of an earlier call remain.
    if (Buttons.Contains(sbSection)) {
        SectText = SrchText1;
        ui->PrevSectBtn->setToolTip(PrevCap1);
        ui->NextSectBtn->setToolTip(NextCap1);
    }
    if (Buttons.Contains(sbError)) {
        ErrText = SrchText2;
        ui->PrevErrBtn->setToolTip(PrevCap2);
        ui->NextErrBtn->setToolTip(NextCap2);
    }
    if (Buttons.Contains(sbCodepage) && CodePageList.isEmpty())
        GetCodePageList(CodePageList, Dlg("Automatic"));
    // A code page the user chose stays for the viewer's lifetime.
    if (FCodePage == 0)
        FCodePage = CodePage;
    FDlgType = DlgType;
    // Checked before TextName is changed, so a missing file shows only the message and the viewer
    // keeps the name it had.
    if (!QFileInfo(TextDatei).isFile()) {
        ErrorDialog(Dlg("File: ") + TryFormat(Dlg("\"%s\" not found!"), {TextDatei}));
        return;
    }
    TextName = TextDatei;
    // ShowModal returns after the form is closed, show at once. ShowTextFile relies on this when
    // it frees a modal viewer straight after Execute.
    if (DlgType == stModal)
        ShowModal();
    else
        show();
}

// Packs the wanted buttons from the left in the order of the table; a hidden one leaves no gap.
// UpdateBtn has no flag of its own and appears together with OpenBtn.
void TShowTextDialog::LayoutButtons(TShowDlgButtons Buttons)
{
    const std::pair<QWidget *, TShowDlgBtn> order[] = {
        {ui->OpenBtn, sbOpen},        {ui->ExportBtn, sbExport},      {ui->UpdateBtn, sbOpen},
        {ui->FontBtn, sbFont},        {ui->EncBtn, sbCodepage},       {ui->PrintBtn, sbPrint},
        {ui->DeleteBtn, sbErase},     {ui->SearchBtn, sbSearch},      {ui->PrevSectBtn, sbSection},
        {ui->NextSectBtn, sbSection}, {ui->PrevErrBtn, sbError},      {ui->NextErrBtn, sbError},
    };
    // With three shown buttons 30 pixels wide, the left edges are 2, 31 and 60.
    int x = 2;
    for (const auto &[button, flag] : order) {
        const bool shown = Buttons.Contains(flag);
        button->setVisible(shown);
        if (shown) {
            button->move(x, button->y());
            // Neighbours overlap by one pixel.
            x += button->width() - 1;
        }
    }
}

void TShowTextDialog::FormShow()
{
    // The code pages keep the list's own order ("Automatic" first).
    CodePagePopup->SetSorted(false);
    CodePagePopup->SetMinWidth(CodePagePopup->width() / 4);
    // Has to come before the next line, which enables printing only if PrinterSettings names a
    // printer after the choice.
    ChoosePrinter(PrinterSettings, *PrinterProvider());
    ui->PrintBtn->setEnabled(!PrinterSettings.PrtName.isEmpty());
    // Only the width is brought back from a field; the height stays what the form has now.
    resize(LWidth, height());
    // The file is read at each show, so a viewer that was hidden and is shown again has the
    // current contents.
    ShowFile();
    raise();
    ui->Memo->setFocus();
}

void TShowTextDialog::resizeEvent(QResizeEvent *event)
{
    TKarvelDialog::resizeEvent(event);
    // Keeps the close button 2 pixels from the right edge: a panel of 600 and a button of 30 give
    // x = 568. The base class handles the event first.
    ui->EndeBtn->move(ui->pnTop->width() - ui->EndeBtn->width() - 2, ui->EndeBtn->y());
}

void TShowTextDialog::hideEvent(QHideEvent *event)
{
    // However the viewer was closed, the next show keeps its width.
    LWidth = width();
    TKarvelDialog::hideEvent(event);
}

void TShowTextDialog::changeEvent(QEvent *event)
{
    TKarvelDialog::changeEvent(event);
    // Coming back from another window puts the focus into the memo again, so that the arrow and
    // search keys act on the text at once.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ui->Memo->setFocus();
}

// ---- loading ------------------------------------------------------------------------

bool TShowTextDialog::LoadText(const QString &FileName)
{
    // The name is taken over before the file is tested. After a failure TextName therefore names
    // the unreadable file, and Update tries that one again.
    if (!FileName.isEmpty())
        TextName = FileName;
    QFile file(TextName);
    // The size is tested before reading so that a file over the limit is not pulled into memory
    // first.
    if (!QFileInfo(TextName).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > MaxTextSize)
        return false;
    // Read to the end as it is now: a log still being written may have
    // grown since its size was asked.
    const QByteArray bytes = file.readAll();
    // The limit is tested a second time on what was really read, since the file may have passed it
    // in the meantime. Up to here a failure leaves the memo and FLoadedBytes as they were.
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxTextSize)
        return false;
    bool invalid = false;
    const QString text = DecodeViewerText(bytes, FCodePage, invalid);
    if (invalid) {
        // After the message the page is set to AnsiCodePage, so later loads do not ask for the
        // refused page again and the message does not repeat.
        ErrorDialog(BottomRightPos(ui->EncBtn), Dlg("Invalid code page - Windows default is used!"), dmActiveForm);
        FCodePage = AnsiCodePage;
    }
    // Bytes and memo text are replaced together, so that both belong to the same reading of the
    // file.
    FLoadedBytes = bytes;
    // This puts the caret at the start of the text; ShowFile and ShowFileAt move it to its place
    // afterwards.
    ui->Memo->setPlainText(text);
    return true;
}

void TShowTextDialog::ShowFile(const QString &FileName)
{
    // On failure the memo holds a message instead of file contents, so the bytes of the earlier
    // file must not stay behind it.
    if (!LoadText(FileName)) {
        FLoadedBytes.clear();
        ui->Memo->setPlainText(QStringLiteral("*** ")
                               + TryFormat(Dlg("Error loading file: \"%s\""),
                                           {FileName.isEmpty() ? TextName : FileName}));
    } else {
        const int lines = MemoLineCount(ui->Memo->toPlainText());
        if (LPos > 0 && LPos < lines)
            GoToLine(LPos);
        else
            GoToEnd(true);
    }
    ShowLinePos();
    // A log is read from its end.
    FindOptions.Down = false;
}

// Reads the file again but keeps the view, unlike ShowFile, which jumps to LPos or the end. If the
// file cannot be read, ShowFile takes over and puts its error text into the memo.
void TShowTextDialog::ShowFileAt(int Caret)
{
    QScrollBar *bar = ui->Memo->verticalScrollBar();
    // Taken before the load, because replacing the text resets the scroll bar.
    const int scroll = bar->value();
    if (!LoadText(QString())) {
        ShowFile();
        return;
    }
    QTextCursor c = ui->Memo->textCursor();
    // The character count includes the closing paragraph mark, so the last caret position is one
    // less: "abc" counts 4 and allows 0 to 3. A Caret beyond a text that has become shorter lands
    // at its end.
    c.setPosition(std::clamp(Caret, 0, std::max(ui->Memo->document()->characterCount() - 1, 0)));
    ui->Memo->setTextCursor(c);
    bar->setValue(scroll);
    // Scrolls only if the caret lies outside the restored view, for example when the text before
    // it has changed in length.
    ui->Memo->ensureCursorVisible();
    ShowLinePos();
}

void TShowTextDialog::ReloadText()
{
    // A hidden viewer needs no reload, as FormShow reads the file at the next show.
    if (isVisible())
        ShowFile();
}

void TShowTextDialog::ShowLinePos()
{
    const QTextDocument *doc = ui->Memo->document();
    int lines = doc->blockCount();
    if (doc->lastBlock().text().isEmpty())
        --lines;
    // Blocks count from 0, the line shown to the user from 1.
    const int line = ui->Memo->textCursor().blockNumber() + 1;
    pnLine->setText(TryFormat(Dlg(" Line: %u of %u"), {line, lines + 1}));
}

void TShowTextDialog::MemoChange()
{
    ShowLinePos();
}

void TShowTextDialog::GoToLine(int Line)
{
    // Line counts from 1 and must exist in the text: a number without a block gives no valid caret
    // position. ShowFile checks the range before it calls.
    QTextCursor c(ui->Memo->document()->findBlockByNumber(Line - 1));
    ui->Memo->setTextCursor(c);
    ui->Memo->ensureCursorVisible();
}

void TShowTextDialog::GoToEnd(bool ScrollIntoView)
{
    QTextCursor c = ui->Memo->textCursor();
    c.movePosition(QTextCursor::End);
    ui->Memo->setTextCursor(c);
    if (ScrollIntoView) {
        ui->Memo->verticalScrollBar()->setValue(ui->Memo->verticalScrollBar()->maximum());
        ui->Memo->ensureCursorVisible();
    }
}

void TShowTextDialog::GoToStart()
{
    QTextCursor c = ui->Memo->textCursor();
    c.movePosition(QTextCursor::Start);
    ui->Memo->setTextCursor(c);
}

// ---- search, sections and errors ----------------------------------------------------

bool TShowTextDialog::SearchMemo(bool Scroll, const QString &Text, const TSearchOptions &Options, bool Reverse)
{
    // The plain text has one character for each position in the document, with a line feed for
    // each paragraph end, so an index found in it can be used directly as a caret position.
    const QString all = ui->Memo->toPlainText();
    if (Text.isEmpty() || all.isEmpty())
        return false;
    // Reverse is applied to a copy, so Shift+F3 does not turn the direction for the next search.
    TSearchOptions o = Options;
    if (Reverse)
        o.Down = !o.Down;
    QTextCursor c = ui->Memo->textCursor();
    // Both ends of the selection are passed because the last match is still selected; the search
    // can go on from it in either direction.
    const int pos = FindInText(all, Text, c.selectionStart(), c.selectionEnd(), o);
    if (pos < 0)
        return false;
    c.setPosition(pos);
    // Selects the match with the caret behind it: a word of 5 characters found at 120 gives the
    // selection 120 to 125.
    c.setPosition(pos + static_cast<int>(Text.size()), QTextCursor::KeepAnchor);
    ui->Memo->setTextCursor(c);
    ui->Memo->ensureCursorVisible();
    // The viewport's corner gives the first line in view. The extra scrolling is done only when
    // the match lies below that line.
    if (Scroll && ui->Memo->cursorForPosition(QPoint(0, 0)).blockNumber() < c.blockNumber()) {
        QScrollBar *bar = ui->Memo->verticalScrollBar();
        bar->setValue(bar->value() + 2);
    }
    return true;
}

// Reverse is relative to the current direction. After a load FindOptions.Down is false, so F3
// searches upwards and Shift+F3 downwards.
void TShowTextDialog::FindNext(bool Reverse)
{
    const TSearchOptions o{FindOptions.Down, FindOptions.MatchCase, FindOptions.WholeWord};
    if (SearchMemo(false, FindOptions.Text, o, Reverse))
        ShowLinePos();
    else
        ErrorDialog(TryFormat(Dlg("\"%s\" not found!"), {FindOptions.Text}));
}

void TShowTextDialog::SearchBtnClick()
{
    // The dialog works on FindOptions itself, so the text and direction entered also serve the
    // following F3 searches.
    if (ViewerStdDialogs()->Find(this, TopRightPos(ui->SearchBtn), FindOptions))
        FindNext(false);
}

void TShowTextDialog::JumpTo(const QString &Text, bool Down, const char *NotFound, bool ScrollAtEnd)
{
    // Text and direction go into FindOptions, so F3 after a jump looks for further sections or
    // errors. Case and whole-word settings stay as the user last chose them.
    FindOptions.Text = Text;
    FindOptions.Down = Down;
    const TSearchOptions o{Down, FindOptions.MatchCase, FindOptions.WholeWord};
    // Downwards the match is scrolled two lines further into view.
    if (SearchMemo(Down, Text, o, false)) {
        pnMessage->clear();
    } else {
        // Without a match the caret goes to the end that was searched towards, so the opposite
        // button then starts from there and covers the whole text.
        if (Down)
            GoToEnd(ScrollAtEnd);
        else
            GoToStart();
        pnMessage->setText(Dlg(NotFound));
    }
    ShowLinePos();
}

void TShowTextDialog::PrevSectBtnClick()
{
    // Upwards the last argument has no effect, since JumpTo then calls GoToStart.
    JumpTo(SectText, false, "No further sections!", false);
}

void TShowTextDialog::NextSectBtnClick()
{
    JumpTo(SectText, true, "No further sections!", true);
}

void TShowTextDialog::PrevErrBtnClick()
{
    JumpTo(ErrText, false, "No further errors!", false);
}

void TShowTextDialog::NextErrBtnClick()
{
    // At the end of the text the caret stays without the extra scroll.
    JumpTo(ErrText, true, "No further errors!", false);
}

// ---- buttons --------------------------------------------------------------------------

void TShowTextDialog::OpenBtnClick()
{
    const QString dir = TextName.isEmpty() ? QString() : QFileInfo(TextName).absolutePath();
    QString chosen;
    if (!ViewerStdDialogs()->OpenFile(this, FTitle, dir, FFilter, chosen))
        return;
    LoadText(chosen);
    setWindowTitle(FTitle + QStringLiteral(" [") + TextName + QLatin1Char(']'));
    ShowLinePos();
}

void TShowTextDialog::UpdateBtnClick()
{
    // Without a name ShowFile reads TextName again and sets the caret by LPos, so with no valid
    // line an updated log is shown at its new end.
    ShowFile();
}

void TShowTextDialog::FontBtnClick()
{
    QFont font = ui->Memo->font();
    // The dialog changes a copy of the font; the memo gets it only after the user has confirmed.
    if (ViewerStdDialogs()->ChooseFont(this, font)) {
        font.setPointSize(ViewerFontSize(font.pointSize()));
        ui->Memo->setFont(font);
    }
}

// Builds two lists in the same order, texts and page numbers, so that one index fits both. The
// choice comes back through the handler set in the constructor, which calls SelectCodePage.
void TShowTextDialog::EncBtnClick()
{
    QStringList texts;
    QList<int> numbers;
    int index = -1;
    for (const TCodePageItem &item : std::as_const(CodePageList)) {
        // Takes the first entry with the current page; if there is none, index stays -1 and
        // nothing is preselected.
        if (index < 0 && static_cast<int>(item.CodePage) == FCodePage)
            index = static_cast<int>(texts.size());
        texts << item.Text;
        numbers << static_cast<int>(item.CodePage);
    }
    CodePagePopup->Assign(texts, numbers, index);
    CodePagePopup->ShowList(BottomLeftPos(ui->EncBtn, 0, 2), ui->Memo->height());
}

void TShowTextDialog::SelectCodePage(int ACodePage)
{
    // Must be set before ShowFile, as LoadText decodes with FCodePage. The file is read again from
    // disk and the caret placed anew.
    FCodePage = ACodePage;
    ShowFile();
}

// Zips the file on disk, not the text in the memo. The steps build on each other: choose a name,
// refuse the shown file itself, resolve a link, test for write protection, write a pending file
// and only then put it in the target's place.
void TShowTextDialog::ExportBtnClick()
{
    const QFileInfo text(TextName);
    // Only the last extension is dropped: "run.2.log" is proposed as "run.2.zip".
    const QString proposed = QDir(ExportPath).filePath(text.completeBaseName() + QStringLiteral(".zip"));
    const QString filter = Dlg("Zip archives") + TryFormat(QStringLiteral("|*%s"), {QStringLiteral(".zip")});
    QString chosen;
    if (!ViewerStdDialogs()->SaveFile(this, Dlg("Save text file as zip archive"), proposed, filter, chosen))
        return;
    // Writing the archive would first empty the file it is to hold, and the
    // clean-up after the failure would delete it: the same file by device
    // and inode, whatever name or link leads to it.
    if (platform::isSameFile(chosen, TextName)) {
        ErrorDialog(BottomLeftPos(ui->ExportBtn),
                    TryFormat(Dlg("\"%s\" is the file shown. Choose another name for the zip archive."), {chosen}));
        return;
    }
    // Remembered as soon as a name is accepted, even if the export then fails; SaveViewSettings
    // writes it to the ini file.
    ExportPath = QFileInfo(chosen).absolutePath();
    const QPoint at = BottomLeftPos(ui->ExportBtn);
    // A link is followed: its file gets the archive and the link stays.
    QString target = chosen;
    const QFileInfo chosenInfo(chosen);
    // A link whose target does not exist has no canonical path, so the target written in the link
    // is used and the archive is created there.
    if (chosenInfo.isSymLink())
        target = chosenInfo.exists() ? chosenInfo.canonicalFilePath() : chosenInfo.symLinkTarget();
    // Asked before anything is written, because the failure message depends on it: either the old
    // file was left as it was or no file was created.
    const bool existed = QFileInfo::exists(target);
    // Whatever goes wrong, the user's file stays as it was: the archive is
    // made beside it and replaces it only when whole, and a file the user
    // may not write is not replaced behind its protection.
    const auto fail = [&](const QString &reason) {
        ErrorDialog(at, TryFormat(Dlg("The zip archive \"%s\" was not saved."), {chosen}) + QStringLiteral("\r\n")
                            + reason + QStringLiteral("\r\n")
                            + (existed ? TryFormat(Dlg("\"%s\" was left as it was."), {target})
                                       : Dlg("No file was created.")));
    };
    // A file marked read-only is not replaced, also not by root (as a
    // read-only file is not overwritten on the original's platform).
    constexpr QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // Two tests are needed: isWritable asks for the current user and is true for root even with
    // mode 0444, whereas the mode bits refuse that file for root as well.
    if (existed && (!QFileInfo(target).isWritable() || !(QFileInfo(target).permissions() & writeBits))) {
        fail(SystemErrorMessage(platform::ERROR_ACCESS_DENIED));
        return;
    }
    platform::PendingFile pending;
    const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
    if (const uint32_t error = pending.create(QFileInfo(target).absolutePath(), QStringLiteral(".karvel-export-"), true)) {
        // A file the user may write can lie in a folder they may not: what
        // blocks is the folder, as the archive is made beside the file.
        if (error == platform::ERROR_ACCESS_DENIED)
            fail(TryFormat(existed ? Dlg("The folder \"%s\" does not allow the archive to be made beside the chosen "
                                         "file, where it is written before it replaces the file.")
                                   : Dlg("The folder \"%s\" does not allow the archive to be made in it."),
                           {folder}));
        else
            fail(SystemErrorMessage(error));
        return;
    }
    // Stays empty as long as all goes well. Both handlers and the placing report through it, so
    // the failure is shown at one point below.
    QString reason;
    try {
        // The archive object lives only inside the try block, so it is already destroyed when
        // place is called.
        TZipWrite zip(pending.writePath(), text.absolutePath(), QByteArray(), 0, 524288);
        zip.AddFile(text.absoluteFilePath(), true);
        // A zip archive is read from the directory at its end, so this must follow the last added
        // file; without it the archive could not be opened.
        zip.WriteDirectory();
    } catch (const EZipError &e) {
        // Handled apart from other exceptions because it can carry the system's own error text,
        // which is added after a colon.
        reason = e.message() + (e.SysErrorMsg.isEmpty() ? QString() : QStringLiteral(": ") + e.SysErrorMsg);
    } catch (const std::exception &e) {
        reason = platform::exceptionMessage(e);
    }
    if (reason.isEmpty()) {
        // Reached only when the archive was written without error, so an incomplete one does not
        // replace the user's file.
        if (const uint32_t error = pending.place(target))
            reason = SystemErrorMessage(error);
    }
    if (!reason.isEmpty()) {
        // The messages name the file being made; the user knows only the one chosen.
        fail(reason.replace(pending.writePath(), chosen));
        return;
    }
}

void TShowTextDialog::PrintBtnClick()
{
    // While a print job is running, the button does nothing.
    if (PrinterProvider()->Printing())
        return;
    // The question comes only when something is selected; any answer but yes prints the whole
    // text.
    const bool selectedOnly = ui->Memo->textCursor().hasSelection() && ConfirmDialog(Dlg("Print selected lines?"));
    PrintText(false, selectedOnly);
    ui->Memo->setFocus();
}

void TShowTextDialog::PrintText(bool NoDialog, bool SelectedOnly)
{
    QStringList lines = ui->Memo->toPlainText().split(QLatin1Char('\n'));
    // A text that ends with a line feed splits into one empty piece too many: "a\nb\n" gives "a",
    // "b" and "". That piece is dropped so that no blank line is printed.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (SelectedOnly) {
        const QTextCursor c = ui->Memo->textCursor();
        const QTextDocument *doc = ui->Memo->document();
        const int first = doc->findBlock(c.selectionStart()).blockNumber();
        const int last = doc->findBlock(c.selectionEnd()).blockNumber();
        // Lines are printed whole, even if the selection begins or ends inside one. From block 2
        // to block 4 this takes mid(2, 3), the third to fifth line.
        lines = lines.mid(first, last - first + 1);
    }
    try {
        PrintTextLines(lines, PrinterSettings, windowTitle(), FTitle, TextName, NoDialog, this);
    } catch (const platform::Exception &e) {
        ErrorDialog(e.message());
    }
}

void TShowTextDialog::EndeBtnClick()
{
    // Closes only the modeless viewer; for a modal one this handler does nothing, and the
    // constructor has made the same button the form's cancel button.
    if (FDlgType == stShow)
        close();
}

// ---- keys -------------------------------------------------------------------------------

bool TShowTextDialog::FormKeyDown(QKeyEvent *event)
{
    // Keys of the numeric pad carry an extra modifier, which would make the exact comparisons
    // below fail.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+F works only while the search button is shown; F3 has no such condition. True tells
    // both callers that the key has been used up.
    if (event->key() == Qt::Key_F && mods == Qt::ControlModifier && ui->SearchBtn->isVisible()) {
        SearchBtnClick();
        return true;
    }
    if (event->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        FindNext(mods == Qt::ShiftModifier);
        return true;
    }
    return false;
}

void TShowTextDialog::keyPressEvent(QKeyEvent *event)
{
    // Receives keys that did not go through the memo, for instance while a button has the focus,
    // so the shortcuts work there too.
    if (FormKeyDown(event)) {
        event->accept();
        return;
    }
    TKarvelDialog::keyPressEvent(event);
}

bool TShowTextDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Memo && event->type() == QEvent::KeyPress) {
        // The form sees the memo's keys first.
        if (FormKeyDown(static_cast<QKeyEvent *>(event)))
            return true;
    }
    // On release the memo has already handled the key press, so the caret is at its new place and
    // the line display is right.
    if (watched == ui->Memo && event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && ui->Memo->textCursor().hasSelection()) {
            // The same question and the same saving as the Delete button.
            if (ConfirmDialog(pos() + QPoint(200, 100), Dlg("Delete selected text?"), mbYes, dmActiveForm))
                DeleteSelection();
            ShowLinePos();
            // The release has been dealt with here, so it is kept from the memo.
            return true;
        }
        ShowLinePos();
    }
    return TKarvelDialog::eventFilter(watched, event);
}

// ---- settings ---------------------------------------------------------------------------

void TShowTextDialog::LoadViewSettings(const QString &AIniName)
{
    // Without an ini file FIniName stays empty and PosFromIni false: Execute then places the form
    // by APos, and SaveViewSettings writes nothing.
    if (AIniName.isEmpty() || !QFileInfo(AIniName).isFile())
        return;
    FIniName = AIniName;
    PosFromIni = true;
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(AIniName);
    // Each value falls back to the current one, so a key that is absent from the file changes
    // nothing.
    const int left = ini.ReadInteger(ViewSection, QStringLiteral("Left"), x());
    const int top = ini.ReadInteger(ViewSection, QStringLiteral("Top"), y());
    const int w = ini.ReadInteger(ViewSection, QStringLiteral("Width"), width());
    const int h = ini.ReadInteger(ViewSection, QStringLiteral("Height"), height());
    move(left, top);
    resize(w, h);
    ExportPath = ini.ReadString(ViewSection, QStringLiteral("ExportPath"), ExportPath);
    QFont font = ui->Memo->font();
    font.setFamily(ini.ReadString(ViewSection, QStringLiteral("FontName"), font.family()));
    const int size = ini.ReadInteger(ViewSection, QStringLiteral("FontSize"), font.pointSize());
    // SaveViewSettings can have stored -1 for a font sized in pixels; such a value keeps the
    // present size.
    if (size > 0)
        font.setPointSize(ViewerFontSize(size));
    // Only the low four bits count, so 0x13 is read as 0x3. Unlike the other keys, an absent
    // FontStyle does not keep the current state but gives a plain font.
    ApplyStyles(font, TFontStyles::FromBits(static_cast<uint32_t>(ini.ReadInteger(ViewSection, QStringLiteral("FontStyle"), 0)) & 0xF));
    ui->Memo->setFont(font);
    // FormShow resizes to LWidth, so without this line the width just read would be lost at the
    // first show.
    LWidth = w;
}

void TShowTextDialog::SaveViewSettings()
{
    // FIniName is set only by LoadViewSettings, so a viewer opened without settings leaves the
    // file alone. A file that has been removed since is not created again.
    if (FIniName.isEmpty() || !QFileInfo(FIniName).isFile())
        return;
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
    const QFont font = ui->Memo->font();
    ini.WriteInteger(ViewSection, QStringLiteral("Top"), y());
    ini.WriteInteger(ViewSection, QStringLiteral("Left"), x());
    ini.WriteInteger(ViewSection, QStringLiteral("Height"), height());
    ini.WriteInteger(ViewSection, QStringLiteral("Width"), width());
    ini.WriteString(ViewSection, QStringLiteral("ExportPath"), ExportPath);
    ini.WriteString(ViewSection, QStringLiteral("FontName"), font.family());
    ini.WriteInteger(ViewSection, QStringLiteral("FontSize"), font.pointSize());
    ini.WriteInteger(ViewSection, QStringLiteral("FontStyle"), static_cast<int>(StylesOf(font).Bits()));
    ini.Save();
}

// ---- routines ---------------------------------------------------------------------------

namespace {

// Frees the viewer after writing its settings; a write error is shown.
void FreeViewer()
{
    TShowTextDialog *viewer = ShowTextDialog;
    // Cleared before the settings are written: a message box shown on a write error keeps handling
    // events, and code running then must not find this viewer and free it a second time.
    ShowTextDialog = nullptr;
    try {
        viewer->SaveViewSettings();
    } catch (const platform::Exception &e) {
        ErrorDialog(e.message());
    }
    // Stands after the try block, so the viewer is freed even when its settings could not be
    // written.
    delete viewer;
}

} // namespace

void ShowTextFile(const QString &Title, const QString &TextDatei, const QString &PrevCap1, const QString &NextCap1,
                  const QString &SrchText1, const QString &PrevCap2, const QString &NextCap2,
                  const QString &SrchText2, const QString &Filter, const QPoint &APos, int Line,
                  TShowDlgType DlgType, TShowDlgButtons Buttons, const TPrinterSettings &PrtSettings, int CodePage)
{
    try {
        // The ini file is read only when the viewer is created; later calls reuse the open or
        // hidden viewer with the position and font it has.
        if (!ShowTextDialog) {
            ShowTextDialog = new TShowTextDialog();
            if (APos != NoViewSettings)
                ShowTextDialog->LoadViewSettings(ViewerIniName);
        }
        ShowTextDialog->Execute(Title, TextDatei, PrevCap1, NextCap1, SrchText1, PrevCap2, NextCap2, SrchText2,
                                Filter, APos, Line, DlgType, Buttons, PrtSettings, CodePage);
    } catch (const platform::Exception &e) {
        // The error is shown here rather than passed on, so a modal viewer is still freed below.
        ErrorDialog(e.message());
    }
    // The pointer is tested again because FreeShowTextDialog may have run while the modal form was
    // open.
    if (DlgType == stModal && ShowTextDialog)
        FreeViewer();
}

void ShowTextFile(const QString &Title, const QString &TextDatei, const QPoint &APos, TShowDlgType DlgType,
                  TShowDlgButtons Buttons, const TPrinterSettings &PrtSettings, bool AtEnd, int CodePage)
{
    // The line -1 fails the range test in ShowFile and so leads to the end of the text; 1 starts
    // at the first line. The section and error texts stay empty.
    ShowTextFile(Title, TextDatei, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                 APos, AtEnd ? -1 : 1, DlgType, Buttons, PrtSettings, CodePage);
}

void FreeShowTextDialog()
{
    // Ends a modeless viewer and writes its settings; calling it without a viewer, or twice, does
    // nothing.
    if (ShowTextDialog)
        FreeViewer();
}
