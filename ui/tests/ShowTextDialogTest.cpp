/*
 * Drives the log viewer as a user would and compares what it shows with the bytes on disk. A
 * typical test writes a file, opens it through ShowTextFile, presses buttons found by object name,
 * and reads the memo, the status line and the file. Two helpers answer the dialogs: FakeStdDialogs
 * for open, save and font, TDialogSeam for the program's own, whose actions and answers must be
 * queued before the click that needs them. One global viewer, ShowTextDialog, is shared by the
 * calls: a modal one is freed on return, one opened with stShow lives until FreeShowTextDialog.
 */
#include "ui/ShowTextDialog.h"
#include "ui/ListSelectDialog.h"

#include "foundation/ImageLoader.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/Translation.h"
#include "platform/FileRangeRemoval.h"
#include "platform/FileSystem.h"
#include "testsupport/AppendingWriter.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Unprivileged.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"
#include "ui/StyleUtils.h"
#include "ui/tests/FormShots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTimer>
#include <atomic>
#include <optional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <unistd.h>

namespace {

const TShowDlgButtons AllButtons = TShowDlgButtons::FromBits(0x1FF);
const QByteArray Log = "Karvel - run 1\r\nok\r\n  *** error A\r\nKarvel - run 2\r\n  *** error B\r\n";

// Open, save and font dialogs answered by the test.
class FakeStdDialogs : public TViewerStdDialogs
{
public:
    // Notes the folder the viewer offers and hands back the prepared answer; an empty answer acts
    // as Cancel. The answer must be set before the click, as the call returns at once.
    bool OpenFile(QWidget *, const QString &, const QString &Dir, const QString &, QString &FileName) override
    {
        OpenDir = Dir;
        FileName = OpenAnswer;
        return !OpenAnswer.isEmpty();
    }
    bool SaveFile(QWidget *, const QString &Title, const QString &FileName, const QString &Filter,
                  QString &Chosen) override
    {
        SaveTitle = Title;
        SaveProposed = FileName;
        SaveFilter = Filter;
        Chosen = SaveAnswer;
        return !SaveAnswer.isEmpty();
    }
    bool ChooseFont(QWidget *, QFont &Font) override
    {
        if (FontAnswer.family().isEmpty())
            return false;
        Font = FontAnswer;
        return true;
    }
    QString OpenAnswer, OpenDir, SaveAnswer, SaveTitle, SaveProposed, SaveFilter;
    // An empty family means Cancel. A default QFont would carry the application's family and so
    // count as an answer.
    QFont FontAnswer{QString()};
};

// Fixture that puts the viewer into a known state: test dialogs installed, no settings file, no
// printers, no viewer left from the test before. These settings reach beyond the fixture, so
// TearDown undoes them; the environment is a member and outlives TearDown, which lets a viewer
// freed there still write its settings into it.
class Viewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetViewerStdDialogs(dialogs);
        ViewerIniName.clear();
    }
    void TearDown() override
    {
        // The viewer goes first, while its dialogs and the name of its settings file are still in
        // place: it may write its [View] section as it is freed.
        FreeShowTextDialog();
        SetViewerStdDialogs(nullptr);
        ViewerIniName.clear();
    }

    QString Write(const QString &name, const QByteArray &bytes) { return env.writeFile(name, bytes); }

    // Shows a file in a viewer that stays open.
    TShowTextDialog &Show(const QString &file, int line = -1, int codePage = 0,
                          const TPrinterSettings &prt = DefaultPrinterSettings())
    {
        // The text "Karvel -" marks a section and "  *** " an error for the four jump buttons. The
        // position (0, -1) keeps the viewer away from the settings file. With stShow the call
        // returns at once, and the reference given back is valid until FreeShowTextDialog.
        ShowTextFile(QStringLiteral("Log"), file, QStringLiteral("Previous run"), QStringLiteral("Next run"),
                     QStringLiteral("Karvel -"), QStringLiteral("Previous error"), QStringLiteral("Next error"),
                     QStringLiteral("  *** "), QStringLiteral("Logs|*.log"), QPoint(0, -1), line, stShow,
                     AllButtons, prt, codePage);
        return *ShowTextDialog;
    }

    // Finds the button by object name, without a check: a wrong name ends in a null pointer.
    // click() does nothing on a disabled button.
    static void Click(QWidget &d, const char *name)
    {
        d.findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
    }
    static QPlainTextEdit *Memo(QWidget &d) { return d.findChild<QPlainTextEdit *>(QStringLiteral("Memo")); }
    // Selects the characters from up to but not including to, with the caret at to. Positions
    // count the memo's text, where a line end is one character even if the file has CRLF: in
    // "one\r\ntwo\r\n" the range 4 to 8 is "two" and its line end.
    static void Select(QWidget &d, int from, int to)
    {
        QTextCursor c = Memo(d)->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        Memo(d)->setTextCursor(c);
    }

    testsupport::TestEnvironment env;
    std::shared_ptr<FakeStdDialogs> dialogs = std::make_shared<FakeStdDialogs>();
    // No test asks the system for its printers.
    TScopedPrinterProvider noPrinters{std::make_shared<TPdfPrinterProvider>(QString(), QStringList(), QString())};
};

TEST_F(Viewer, WalksSectionsAndErrors)
{
    const QString file = Write(QStringLiteral("karvel.log"), Log);
    TDialogSeam seam;
    QStringList seen;
    // Runs inside the modal call below, once the viewer is shown. It must end with EndeBtn, as the
    // call returns only when the viewer closes.
    seam.Act([&](TKarvelDialog &d) {
        auto &v = static_cast<TShowTextDialog &>(d);
        const auto note = [&] { seen << v.StatusText(0) + QLatin1Char('|') + v.StatusText(1); };
        note();
        for (int i = 0; i < 3; ++i) {
            Click(v, "PrevSectBtn");
            note();
        }
        for (int i = 0; i < 3; ++i) {
            Click(v, "NextErrBtn");
            note();
        }
        Click(v, "PrevErrBtn");
        note();
        Click(v, "NextSectBtn");
        note();
        Click(v, "EndeBtn");
    });
    ShowTextFile(QStringLiteral("Log"), file, QStringLiteral("Previous run"), QStringLiteral("Next run"),
                 QStringLiteral("Karvel -"), QStringLiteral("Previous error"), QStringLiteral("Next error"),
                 QStringLiteral("  *** "), QString(), DefaultPos, -1, stModal, AllButtons, DefaultPrinterSettings(), 0);
    EXPECT_EQ(seen, QStringList({
                        QStringLiteral(" Line: 6 of 6|"),
                        QStringLiteral(" Line: 4 of 6|"),
                        QStringLiteral(" Line: 1 of 6|"),
                        QStringLiteral(" Line: 1 of 6|No further sections!"),
                        QStringLiteral(" Line: 3 of 6|"),
                        QStringLiteral(" Line: 5 of 6|"),
                        QStringLiteral(" Line: 6 of 6|No further errors!"),
                        QStringLiteral(" Line: 5 of 6|"),
                        QStringLiteral(" Line: 6 of 6|No further sections!"),
                    }));
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().first().Title, QStringLiteral("Log [") + file + QLatin1Char(']'));
    EXPECT_EQ(ShowTextDialog, nullptr);   // a modal viewer is freed
}

TEST_F(Viewer, GermanTexts)
{
    SetLocaleDir(QCoreApplication::applicationDirPath() + QStringLiteral("/locale"));
    UseLanguage(QStringLiteral("de"));
    TShowTextDialog &v = Show(Write(QStringLiteral("de.log"), Log));
    Click(v, "NextSectBtn");
    EXPECT_EQ(v.StatusText(0), QStringLiteral(" Zeile: 6 von 6"));
    EXPECT_EQ(v.StatusText(1), QStringLiteral("Keine weiteren Abschnitte!"));
    EXPECT_EQ(v.findChild<QAbstractButton *>(QStringLiteral("OpenBtn"))->text(), QStringLiteral("Ö&ffnen"));
    EXPECT_EQ(v.findChild<QWidget *>(QStringLiteral("ExportBtn"))->toolTip(), QStringLiteral("Als Zip-Archiv speichern"));
    // The viewer goes before the language is set back. Other tests compare English texts, so the
    // reset must be reached; the checks above are EXPECT, which go on after a failure.
    FreeShowTextDialog();
    UseLanguage(QString());
}

TEST_F(Viewer, CaretLineAndLineCount)
{
    const QString file = Write(QStringLiteral("three.log"), "one\r\ntwo\r\nthree\r\n");
    // Three lines with a final line end count as four. Of the numbers tried, only 2 puts the caret
    // on its own line; -1, 0, 3 and 9 all lead to the end.
    struct Case
    {
        int line;
        QString status;
    };
    const Case cases[] = {
        {-1, QStringLiteral(" Line: 4 of 4")},
        {0, QStringLiteral(" Line: 4 of 4")},
        {2, QStringLiteral(" Line: 2 of 4")},
        {3, QStringLiteral(" Line: 4 of 4")},   // the last line counts as "beyond"
        {9, QStringLiteral(" Line: 4 of 4")},
    };
    for (const Case &c : cases) {
        TShowTextDialog &v = Show(file, c.line);
        EXPECT_EQ(v.StatusText(0), c.status) << c.line;
        EXPECT_FALSE(Memo(v)->textCursor().hasSelection());
        FreeShowTextDialog();
    }
}

TEST_F(Viewer, OpenAndAViewerLeftOpen)
{
    const QString first = Write(QStringLiteral("logs/first.log"), "first\r\n");
    const QString second = Write(QStringLiteral("other/second.log"), "second\r\n");
    TShowTextDialog &v = Show(first);
    dialogs->OpenAnswer = second;
    Click(v, "OpenBtn");
    EXPECT_EQ(dialogs->OpenDir, env.path(QStringLiteral("logs")));
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Log [") + second + QLatin1Char(']'));
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("second\n"));

    // While it is open, a further call only shows the named file.
    Show(first);
    EXPECT_EQ(ShowTextDialog, &v);
    EXPECT_TRUE(v.isVisible());
    EXPECT_EQ(v.FileName(), first);
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("first\n"));
    // Update reads the file again, as ReloadText does.
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("more\r\n");
    f.close();
    Click(v, "UpdateBtn");
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("first\nmore\n"));
    f.open(QIODevice::Append);
    f.write("end\r\n");
    f.close();
    v.ReloadText();
    EXPECT_EQ(v.StatusText(0), QStringLiteral(" Line: 4 of 4"));

    // Closed, it keeps its width for the next show.
    v.resize(650, v.height());
    // EndeBtn only hides a viewer opened with stShow, so v stays valid and the later Show brings
    // the same window back with its width of 650.
    Click(v, "EndeBtn");
    QCoreApplication::processEvents();
    EXPECT_FALSE(v.isVisible());
    Show(second);
    EXPECT_TRUE(v.isVisible());
    EXPECT_EQ(v.width(), 650);
    EXPECT_EQ(v.FileName(), second);
}

TEST_F(Viewer, DecodesByMarkOrChosenCodePage)
{
    const QString text = QStringLiteral("Grüße € Ω\r\n");
    // The same text in both byte orders behind its mark: the euro sign, U+20AC, becomes AC 20 in
    // le and 20 AC in be.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : text) {
        le.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
        be.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
    }
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int codePage;
        QString shown;
    };
    // In the first three cases the mark decides the encoding. In "zeros.log" the length 9 is
    // passed because the data holds zero bytes, at which a plain string would end; the viewer
    // drops them. "Gr\xFC\xDF" is written apart from the "e" because the hex escape would
    // otherwise take it in as a further digit.
    const Case cases[] = {
        {"utf8.log", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), 0, QStringLiteral("Grüße € Ω\n")},
        {"le.log", le, 0, QStringLiteral("Grüße € Ω\n")},
        {"be.log", be, 0, QStringLiteral("Grüße € Ω\n")},
        {"cp1252.log", QByteArray("Gr\xFC\xDF" "e \x80\r\n"), 1252, QStringLiteral("Grüße €\n")},
        {"zeros.log", QByteArray("ab\0c\0\r\nd\0", 9), 0, QStringLiteral("abc\nd")},
    };
    TDialogSeam seam;
    for (const Case &c : cases) {
        TShowTextDialog &v = Show(Write(QString::fromLatin1(c.name), c.bytes), -1, c.codePage);
        EXPECT_EQ(Memo(v)->toPlainText(), c.shown) << c.name;
        FreeShowTextDialog();
    }
    EXPECT_TRUE(seam.Shown().isEmpty());

    // Automatic shows a CP1252 file as UTF-8; choosing 1252 shows it right,
    // and the choice stays while the viewer lives.
    const QString cp = Write(QStringLiteral("auto.log"), QByteArray("Gr\xFC\xDF" "e\r\n"));
    // 0xFC and 0xDF form no valid UTF-8, so the text comes out differently from what was written.
    TShowTextDialog &v = Show(cp);
    EXPECT_NE(Memo(v)->toPlainText(), QStringLiteral("Grüße\n"));
    // The popup is a child of the viewer and not modal, so the click returns with it still open
    // and the test can work in it.
    Click(v, "EncBtn");
    auto *popup = v.findChild<TListSelectDialog *>(QStringLiteral("ListSelectDialog"));
    ASSERT_NE(popup, nullptr);
    auto *list = popup->findChild<QListWidget *>(QStringLiteral("lbSelect"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(popup->isVisible());
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(popup->ItemNumber(list->currentRow()), 0);   // " Automatic"
    // The list's own order, "Automatic" first; at least a quarter of the
    // popup's designed width.
    QList<TCodePageItem> expected;
    GetCodePageList(expected, QStringLiteral("Automatic"));
    ASSERT_EQ(list->count(), expected.size());
    for (int i = 0; i < list->count(); ++i)
        ASSERT_EQ(popup->ItemNumber(i), int(expected.at(i).CodePage)) << i;
    EXPECT_FALSE(popup->Sorted());
    EXPECT_EQ(popup->MinWidth(), 304 / 4);
    QListWidgetItem *cp1252 = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().endsWith(QStringLiteral("(1252)")))
            cp1252 = list->item(i);
    ASSERT_NE(cp1252, nullptr);
    list->setCurrentItem(cp1252);
    popup->lbSelectClick(cp1252);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(v.CodePage(), 1252);
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("Grüße\n"));
    v.close();
    // 850 is asked for, but the user's choice of 1252 wins, because the viewer was only hidden and
    // still has it.
    Show(cp, -1, 850);
    EXPECT_EQ(v.CodePage(), 1252);
}

TEST_F(Viewer, UnknownCodePageFallsBackWithAMessage)
{
    TDialogSeam seam;
    // The code page 99999 does not exist. After the message the viewer goes on with AnsiCodePage,
    // which here reads the three bytes E2 82 AC as the euro sign, as UTF-8 does.
    TShowTextDialog &v = Show(Write(QStringLiteral("x.log"), "abc \xE2\x82\xAC\r\n"), -1, 99999);
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().first().Text, QStringLiteral("Invalid code page - Windows default is used!"));
    EXPECT_EQ(v.CodePage(), AnsiCodePage);
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("abc €\n"));
}

TEST_F(Viewer, MissingFileShowsAnErrorAndNoWindow)
{
    TDialogSeam seam;
    const QString missing = env.path(QStringLiteral("gone.log"));
    // A modal call leaves no viewer behind after the message; the stShow call below leaves one
    // that exists but stays hidden, and reports the file a second time.
    ShowTextFile(QStringLiteral("Log"), missing, DefaultPos, stModal, AllButtons, DefaultPrinterSettings(), true, 0);
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().first().Form, QStringLiteral("ShowMsgDialog"));
    EXPECT_EQ(seam.Shown().first().Text, QStringLiteral("File: \"") + missing + QStringLiteral("\" not found!"));
    EXPECT_EQ(ShowTextDialog, nullptr);

    ShowTextFile(QStringLiteral("Log"), missing, DefaultPos, stShow, AllButtons, DefaultPrinterSettings(), true, 0);
    ASSERT_NE(ShowTextDialog, nullptr);
    EXPECT_FALSE(ShowTextDialog->isVisible());
    EXPECT_EQ(seam.Shown().size(), 2);
}

TEST_F(Viewer, AFileTooLargeShowsTheErrorLine)
{
    // A sparse file one byte over the limit: its size alone decides.
    const QString big = Write(QStringLiteral("big.log"), QByteArray());
    QFile f(big);
    // Growing an empty file leaves a hole, so two gigabytes take hardly any disk space. The limit,
    // 2147483647, is the greatest signed 32-bit number.
    ASSERT_TRUE(f.resize(qint64(2147483647) + 1));
    TShowTextDialog &v = Show(big);
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("*** Error loading file: \"") + big + QLatin1Char('"'));
    EXPECT_EQ(v.StatusText(0), QStringLiteral(" Line: 1 of 2"));
}

TEST_F(Viewer, ExportsTheFileAsZip)
{
    QByteArray content;
    for (int i = 0; i < 500; ++i)
        content += "Karvel - line " + QByteArray::number(i) + " \xC3\xBC\r\n";
    const QString file = Write(QStringLiteral("logs/karvel.log"), content);
    dialogs->SaveAnswer = env.path(QStringLiteral("export/karvel.zip"));
    QDir().mkpath(env.path(QStringLiteral("export")));
    TShowTextDialog &v = Show(file);
    Click(v, "ExportBtn");
    EXPECT_EQ(dialogs->SaveTitle, QStringLiteral("Save text file as zip archive"));
    EXPECT_EQ(dialogs->SaveFilter, QStringLiteral("Zip archives|*.zip"));
    EXPECT_TRUE(dialogs->SaveProposed.endsWith(QStringLiteral("/karvel.zip")));

    QProcess unzip;
    // With -p the entry goes to standard output, so the archive's content can be compared byte for
    // byte, line ends and UTF-8 included. 7z then tests the same archive as a second, independent
    // reader.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), dialogs->SaveAnswer, QStringLiteral("karvel.log")});
    ASSERT_TRUE(unzip.waitForFinished(-1));
    EXPECT_EQ(unzip.exitCode(), 0);
    EXPECT_EQ(unzip.readAllStandardOutput(), content);
    QProcess sevenZip;
    sevenZip.start(QStringLiteral("7z"), {QStringLiteral("t"), dialogs->SaveAnswer});
    ASSERT_TRUE(sevenZip.waitForFinished(-1));
    EXPECT_EQ(sevenZip.exitCode(), 0) << sevenZip.readAllStandardOutput().constData();

    // The next export starts in the folder of this one.
    dialogs->SaveAnswer.clear();
    Click(v, "ExportBtn");
    EXPECT_EQ(dialogs->SaveProposed, env.path(QStringLiteral("export/karvel.zip")));
}

// A Karvel.ini with [View] and an entry of its own.
QString WriteIni(const testsupport::TestEnvironment &env)
{
    // The tests below rely on these figures: a viewer that reads the file is 700 by 400 and
    // proposes the folder exports. The entry in [Options] is there to show that writing [View]
    // leaves other sections alone.
    const QString ini = env.path(QStringLiteral("Karvel.ini"));
    TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
    f.WriteString(QStringLiteral("Options"), QStringLiteral("TaskDir"), QStringLiteral("/data/tasks"));
    f.WriteInteger(QStringLiteral("View"), QStringLiteral("Left"), 40);
    f.WriteInteger(QStringLiteral("View"), QStringLiteral("Top"), 30);
    f.WriteInteger(QStringLiteral("View"), QStringLiteral("Width"), 700);
    f.WriteInteger(QStringLiteral("View"), QStringLiteral("Height"), 400);
    f.WriteString(QStringLiteral("View"), QStringLiteral("ExportPath"), env.path(QStringLiteral("exports")));
    f.Save();
    return ini;
}

TEST_F(Viewer, PositionZeroMinusOneLeavesTheSettingsFileAlone)
{
    const QString ini = WriteIni(env);
    ViewerIniName = ini;
    const QByteArray before = testsupport::readFile(ini);
    const QString file = Write(QStringLiteral("a.log"), Log);
    TDialogSeam seam;
    int width = 0;
    seam.Act([&](TKarvelDialog &d) {
        width = d.width();
        Click(d, "EndeBtn");
    });
    // At the position (0, -1) the settings are neither read nor written: the width differs from
    // the 700 in the file, and the file's bytes stay equal.
    ShowTextFile(QStringLiteral("Log"), file, QPoint(0, -1), stModal, AllButtons, DefaultPrinterSettings(), true, 0);
    EXPECT_NE(width, 700);
    EXPECT_EQ(testsupport::readFile(ini), before);
}

TEST_F(Viewer, ViewSectionIsWrittenWhenFreedKeepingOtherEntries)
{
    const QString ini = WriteIni(env);
    ViewerIniName = ini;
    const QString file = Write(QStringLiteral("a.log"), Log);
    dialogs->FontAnswer = QFont(QStringLiteral("DejaVu Sans Mono"), 12);
    dialogs->FontAnswer.setBold(true);
    dialogs->SaveAnswer = env.path(QStringLiteral("other/a.zip"));
    QDir().mkpath(env.path(QStringLiteral("other")));
    TDialogSeam seam;
    QSize size;
    QString proposed;
    // The size is taken first, while it is the one read from the file. The proposal is copied
    // after the export, which also moves the remembered folder from exports to other.
    seam.Act([&](TKarvelDialog &d) {
        size = d.size();
        Click(d, "FontBtn");
        Click(d, "ExportBtn");
        proposed = dialogs->SaveProposed;
        Click(d, "EndeBtn");
    });
    ShowTextFile(QStringLiteral("Log"), file, DefaultPos, stModal, AllButtons, DefaultPrinterSettings(), true, 0);
    EXPECT_EQ(size, QSize(700, 400));
    EXPECT_EQ(proposed, env.path(QStringLiteral("exports/a.zip")));
    // Read only after the modal call has returned, because the section is written when the viewer
    // is freed.
    const TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(back.ReadString(QStringLiteral("Options"), QStringLiteral("TaskDir"), QString()),
              QStringLiteral("/data/tasks"));
    EXPECT_EQ(back.ReadInteger(QStringLiteral("View"), QStringLiteral("Width"), 0), 700);
    EXPECT_EQ(back.ReadInteger(QStringLiteral("View"), QStringLiteral("Height"), 0), 400);
    EXPECT_EQ(back.ReadString(QStringLiteral("View"), QStringLiteral("FontName"), QString()),
              QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(back.ReadInteger(QStringLiteral("View"), QStringLiteral("FontSize"), 0), 12);
    EXPECT_EQ(back.ReadInteger(QStringLiteral("View"), QStringLiteral("FontStyle"), -1), 1);
    EXPECT_EQ(back.ReadString(QStringLiteral("View"), QStringLiteral("ExportPath"), QString()),
              env.path(QStringLiteral("other")));
    QStringList keys;
    back.ReadSection(QStringLiteral("View"), keys);
    // Four entries for position and size, three for the font, and ExportPath. FontStyle is 1 for a
    // font that is only bold.
    EXPECT_EQ(keys.size(), 8);
}

TEST_F(Viewer, FontSizesStayWithinSixToTwentyFourPoints)
{
    const QString file = Write(QStringLiteral("a.log"), Log);
    TShowTextDialog &v = Show(file);
    // Sizes outside the range are moved to its nearer end, 4 to 6 and 36 to 24; the ends
    // themselves and 13 between them are kept.
    for (const auto &[chosen, kept] : {std::pair{4, 6}, std::pair{6, 6}, std::pair{13, 13}, std::pair{24, 24},
                                       std::pair{36, 24}}) {
        dialogs->FontAnswer = QFont(QStringLiteral("DejaVu Sans Mono"), chosen);
        Click(v, "FontBtn");
        EXPECT_EQ(Memo(v)->font().pointSize(), kept) << chosen;
    }
    // A size written into [View] by hand, too.
    FreeShowTextDialog();
    const QString ini = WriteIni(env);
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteInteger(QStringLiteral("View"), QStringLiteral("FontSize"), 72);
        f.Save();
    }
    ViewerIniName = ini;
    ShowTextFile(QStringLiteral("Log"), file, QPoint(10, 10), stShow, AllButtons, DefaultPrinterSettings(), true, 0);
    ASSERT_NE(ShowTextDialog, nullptr);
    EXPECT_EQ(Memo(*ShowTextDialog)->font().pointSize(), 24);
}

TEST_F(Viewer, DeleteKeyAndButtonSaveAlike)
{
    const QByteArray original = "one\r\ntwo\r\nthree\r\n";
    QByteArray saved[2];
    for (int viaKey = 0; viaKey < 2; ++viaKey) {
        const QString file = Write(QStringLiteral("d%1.log").arg(viaKey), original);
        TDialogSeam seam;
        seam.Answer(mrYes);
        TShowTextDialog &v = Show(file);
        Select(v, 4, 8);   // "two\n"
        if (viaKey) {
            // The viewer acts on the release of the key, so that event alone is sent. sendEvent
            // handles it before returning, and the result can be checked at once.
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(Memo(v), &release);
        } else {
            Click(v, "DeleteBtn");
        }
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Shown().first().Text, QStringLiteral("Delete selected text?"));
        saved[viaKey] = testsupport::readFile(file);
        EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("one\nthree\n"));
        EXPECT_TRUE(v.isVisible());
        FreeShowTextDialog();
    }
    // Four characters leave the view but five bytes leave the file, since its line end is CR and
    // LF.
    EXPECT_EQ(saved[0], QByteArray("one\r\nthree\r\n"));
    EXPECT_EQ(saved[1], saved[0]);

    // Answering No changes nothing.
    const QString file = Write(QStringLiteral("no.log"), original);
    TDialogSeam seam;
    seam.Answer(mrNo);
    TShowTextDialog &v = Show(file);
    Select(v, 0, 3);
    Click(v, "DeleteBtn");
    EXPECT_EQ(testsupport::readFile(file), original);
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("one\ntwo\nthree\n"));
}

TEST_F(Viewer, DeleteKeepsEveryOtherByteOfTheFile)
{
    // A Latin-1 log shown as UTF-8: its other lines keep their bytes, no
    // byte-order mark appears, the lone CR stays.
    const QString file = Write(QStringLiteral("latin1.log"), QByteArray("Gr\xFC\xDF" "e\rzwei\r\ndrei \xE4\n"));
    TDialogSeam seam;
    seam.Answer(mrYes);
    TShowTextDialog &v = Show(file);
    // The lone CR counts as a line end, so zwei starts at 6. 0xFC and 0xDF each show as one
    // replacement character, but the lines that stay keep their bytes and not what the view shows.
    Select(v, 6, 11);   // "zwei\n"
    Click(v, "DeleteBtn");
    EXPECT_EQ(testsupport::readFile(file), QByteArray("Gr\xFC\xDF" "e\rdrei \xE4\n"));
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("Gr\uFFFD\uFFFDe\ndrei \uFFFD\n"));

    // Inside the lossy line there is no telling which bytes go: nothing is
    // written, the user is told why.
    seam.Answer(mrYes);
    // This takes the r and the first character that could not be decoded. Whole lines can go from
    // such a file, because their ends are known; part of a lossy line is refused after the
    // question. That makes three dialogs: two questions and one message.
    Select(v, 1, 3);
    Click(v, "DeleteBtn");
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_TRUE(seam.Shown().at(2).Text.contains(QStringLiteral("Select whole lines")));
    EXPECT_EQ(testsupport::readFile(file), QByteArray("Gr\xFC\xDF" "e\rdrei \xE4\n"));
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("Gr\uFFFD\uFFFDe\ndrei \uFFFD\n"));
}

TEST_F(Viewer, DeleteKeepsLinesAppendedSinceAndReloadsAChangedFile)
{
    const QString file = Write(QStringLiteral("growing.log"), "one\r\ntwo\r\n");
    TDialogSeam seam;
    seam.Answer(mrYes);
    TShowTextDialog &v = Show(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("three\r\n");
    f.close();
    // The view still ends at two, as three was added after loading. The delete must find the
    // loaded part unchanged, remove the first line there, and keep what follows it.
    Select(v, 0, 4);
    Click(v, "DeleteBtn");
    EXPECT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(testsupport::readFile(file), QByteArray("two\r\nthree\r\n"));
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("two\nthree\n"));

    // Changed otherwise: read again, nothing deleted, the user told.
    env.writeFile(QStringLiteral("growing.log"), "TWO\r\nthree\r\n");
    // mrOk answers the message that follows the question. The count of three is one question from
    // the first delete, then question and message from this one.
    seam.Answer(mrYes).Answer(mrOk);
    Select(v, 0, 4);
    Click(v, "DeleteBtn");
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_TRUE(seam.Shown().at(2).Text.contains(QStringLiteral("was changed since it was loaded")));
    EXPECT_EQ(testsupport::readFile(file), QByteArray("TWO\r\nthree\r\n"));
    EXPECT_EQ(Memo(v)->toPlainText(), QStringLiteral("TWO\nthree\n"));
}

// Gives the bytes of a UTF-16 little-endian file, low byte first: z, U+007A, becomes 7A 00. A
// character beyond U+FFFF is two QChars and so four bytes.
QByteArray Utf16Le(const QString &text, bool mark)
{
    QByteArray out = mark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

TEST_F(Viewer, TwoDeletesInARowLeaveFileAndViewAlike)
{
    // Each step selects From..To of the view as it is then; Refused: the
    // file keeps its bytes, the view its text, and the user is told why.
    struct Step
    {
        int from, to;
        QByteArray after;
        bool refused = false;
        // What the refusal says is in the way.
        const char *why = "(two line ends would become one)";
    };
    // The two steps of a case run on the same open viewer, so the second selection counts in the
    // text the first one left. In the case "lf", 4 to 8 takes two with its line end; 5 to 8 then
    // takes h, r and e out of three.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int codePage;
        Step steps[2];
    };
    const QByteArray utf8Bom("\xEF\xBB\xBF");
    // A refusal comes where the bytes left behind would read differently. Deleting two from
    // "one\rtwo\n" would join CR and LF into one line end, so the view would lose a line nobody
    // selected; taking the line end along avoids this. Deleting the x before EF BB BF would turn
    // those bytes into a byte-order mark at the start of the file. In the first UTF-16 case LF
    // comes before CR, which is no pair, and the delete is done.
    const Case cases[] = {
        {"lf", "one\ntwo\nthree\nfour\n", 0, {{4, 8, "one\nthree\nfour\n"}, {5, 8, "one\nte\nfour\n"}}},
        {"crlf", "one\r\ntwo\r\nthree\r\n", 0, {{4, 8, "one\r\nthree\r\n"}, {0, 3, "\r\nthree\r\n"}}},
        {"lone cr", "one\rtwo\rthree\r", 0, {{4, 8, "one\rthree\r"}, {3, 4, "onethree\r"}}},
        {"mixed: a progress line before LF", "one\rtwo\nthree\nfour\n", 0,
         {{4, 7, {}, true}, {8, 14, "one\rtwo\nfour\n"}}},
        {"mixed: progress lines", "copy 50%\rcopy 100%\nend\nnext\n", 0,
         {{9, 18, {}, true}, {19, 23, "copy 50%\rcopy 100%\nnext\n"}}},
        {"mixed: the line end goes with it", "one\rtwo\nthree\r\n", 0,
         {{4, 8, "one\rthree\r\n"}, {0, 4, "three\r\n"}}},
        {"latin-1", "Gr\xFC\xDF" "e\r\nzwei \xE4\r\n", 1252,
         {{2, 3, "Gr\xDF" "e\r\nzwei \xE4\r\n"}, {5, 10, "Gr\xDF" "e\r\n\xE4\r\n"}}},
        {"utf-8 with mark", utf8Bom + QStringLiteral("Grüße\r\nПривет\n€\n").toUtf8(), 0,
         {{6, 13, utf8Bom + QStringLiteral("Grüße\r\n€\n").toUtf8()},
          {2, 3, utf8Bom + QStringLiteral("Grße\r\n€\n").toUtf8()}}},
        {"utf-8 no-break space to the start", "x\xEF\xBB\xBFy\n", 0,
         {{0, 1, {}, true, "open the file as a byte-order mark"}, {0, 2, "y\n"}}},
        {"utf-16 with mark", Utf16Le(QStringLiteral("eins\r\nzwei\rdrei\n"), true), 0,
         {{5, 9, Utf16Le(QStringLiteral("eins\r\n\rdrei\n"), true)},
          {5, 6, Utf16Le(QStringLiteral("eins\r\ndrei\n"), true)}}},
        {"utf-16 progress line", Utf16Le(QStringLiteral("a\rb\nc"), true), 0,
         {{2, 3, {}, true}, {2, 4, Utf16Le(QStringLiteral("a\rc"), true)}}},
    };
    for (const Case &c : cases) {
        const QString file = Write(QStringLiteral("fixture.log"), c.bytes);
        TDialogSeam seam;
        TDialogAnswer yes;
        yes.Result = mrYes;
        // Every dialog is answered Yes, so the number shown tells the outcome: one for the
        // question alone, two when a refusal follows it.
        seam.SetDefault(yes);
        TShowTextDialog &v = Show(file, -1, c.codePage);
        for (const Step &step : c.steps) {
            const QByteArray before = testsupport::readFile(file);
            QString expectedView = Memo(v)->toPlainText();
            const qsizetype shown = seam.Shown().size();
            Select(v, step.from, step.to);
            Click(v, "DeleteBtn");
            const QByteArray now = testsupport::readFile(file);
            if (step.refused) {
                EXPECT_EQ(now, before) << c.name;
                ASSERT_EQ(seam.Shown().size(), shown + 2) << c.name;
                EXPECT_TRUE(seam.Last().Text.contains(QString::fromUtf8(step.why))) << c.name;
            } else {
                EXPECT_EQ(now, step.after) << c.name << " " << step.from;
                EXPECT_EQ(seam.Shown().size(), shown + 1) << c.name;
                // The expected view is worked out from the text before the click, apart from the
                // decoding of the file's bytes in the check below, so an error in either shows.
                expectedView.remove(step.from, step.to - step.from);
            }
            // The view is what the file reads as, and what the user expects.
            bool invalid = false;
            EXPECT_EQ(Memo(v)->toPlainText(), DecodeViewerText(now, v.CodePage(), invalid)) << c.name;
            EXPECT_EQ(Memo(v)->toPlainText(), expectedView) << c.name << " " << step.from;
        }
        FreeShowTextDialog();
    }
}

// Plays deletes against a running writer and then balances the books: each of the 2001 lines must
// turn up once, either in the list of deleted lines or in the file. A line lost to the race,
// written twice or brought back would upset the two sorted lists.
TEST_F(Viewer, DeletesWhileAnotherProgramAppendsToTheLog)
{
    // Another process appends a line about every 300 µs, through the
    // suite's own append (the run log's and the SMTP log's writer) or as a
    // shell's ">>" (open, write, close, no lock); the first or the last
    // line shown goes, again and again.
    for (const bool suiteWriter : {true, false}) {
        const QString file = Write(QStringLiteral("running.log"), "first line\n");
        // Compared at the end: the delete must shorten this very file and not put a new one in its
        // place, or a program holding it open would go on writing into the old one.
        const platform::FileIdentity identity = platform::fileIdentity(file);
        TDialogSeam seam;
        TDialogAnswer yes;
        yes.Result = mrYes;
        seam.SetDefault(yes);
        TShowTextDialog &v = Show(file, 1);
        constexpr int Lines = 2000;
        const pid_t writer = testsupport::startAppendingWriter(
            file, Lines, suiteWriter, [](int i) { return "line " + QByteArray::number(i) + "\n"; });
        ASSERT_GE(writer, 0);
        QStringList deleted;
        int status = 0;
        // WNOHANG gives 0 while the writer runs; the call that sees it end also collects its
        // status, so no second wait is needed.
        for (int round = 0; ::waitpid(writer, &status, WNOHANG) == 0; ++round) {
            const QString text = Memo(v)->toPlainText();
            const qsizetype firstEnd = text.indexOf(QLatin1Char('\n'));
            // The view may be empty or end in the middle of a line. Then there is no whole line to
            // choose, so it is read again first.
            if (firstEnd < 0 || !text.endsWith(QLatin1Char('\n'))) {
                Click(v, "UpdateBtn");
                continue;
            }
            // Even rounds take the first line, odd ones the last. The search for the line end
            // before it starts at size - 2 to skip the final one: in "a\nb\n" it finds 1, so from
            // is 2. With a single line it finds nothing, -1, and from becomes 0.
            const qsizetype from = round % 2 == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), text.size() - 2) + 1;
            const qsizetype to = round % 2 == 0 ? firstEnd + 1 : text.size();
            Select(v, int(from), int(to));
            Click(v, "DeleteBtn");
            // Done when the view lost exactly that line (it is read again
            // from the file after each delete).
            const QString after = Memo(v)->toPlainText();
            // The second condition matters for the last line. If nothing was deleted from
            // "a\nb\n", the expected rest "a\n" is still a prefix of the view, and only the
            // unchanged beginning tells that the line is there. Both compare prefixes, as new
            // lines may have come in by now.
            if (after.startsWith(text.left(from) + text.mid(to)) && !after.startsWith(text))
                deleted << text.mid(from, to - from);
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << suiteWriter;
        EXPECT_GE(deleted.size(), 10) << suiteWriter;
        // Every line written is there once: deleted, or still in the file.
        QStringList all = deleted;
        const QString rest = QString::fromUtf8(testsupport::readFile(file));
        ASSERT_TRUE(rest.endsWith(QLatin1Char('\n')));
        for (const QString &line : rest.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            all << line + QLatin1Char('\n');
        QStringList expected{QStringLiteral("first line\n")};
        for (int i = 0; i < Lines; ++i)
            expected << QStringLiteral("line %1\n").arg(i);
        // Sorted because lines were deleted in another order than they were written. With
        // EXPECT_TRUE a failure prints two counts and not thousands of lines.
        all.sort();
        expected.sort();
        EXPECT_TRUE(all == expected) << suiteWriter << ": " << all.size() << " lines for " << expected.size();
        // A write at an old position behind a shortened end would leave a gap, which reads as zero
        // bytes.
        EXPECT_FALSE(rest.contains(QChar(0)));
        EXPECT_EQ(platform::fileIdentity(file), identity);
        // Every message was the question: nothing was refused.
        for (const TDialogRecord &r : seam.Shown())
            EXPECT_EQ(r.Text, QStringLiteral("Delete selected text?"));
        FreeShowTextDialog();
    }
}

TEST_F(Viewer, ADeleteWhileAProgramHoldsTheLogOpenForWritingIsRefused)
{
    // "prog > log": a delete now would have it write behind the new end.
    const QString file = Write(QStringLiteral("out.log"), "one\ntwo\n");
    // Opened without O_APPEND, such a descriptor keeps its own position. A program that had
    // written these 8 bytes would stand at 8; with the file cut to 4 its next write would land
    // there and leave four zero bytes between.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TDialogSeam seam;
    TDialogAnswer yes;
    yes.Result = mrYes;
    seam.SetDefault(yes);
    TShowTextDialog &v = Show(file, 1);
    Select(v, 0, 4);
    Click(v, "DeleteBtn");
    ::close(fd);
    EXPECT_EQ(testsupport::readFile(file), QByteArray("one\ntwo\n"));
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Last().Text, QStringLiteral("\"") + file
                                    + QStringLiteral("\" is open in another program, which may be writing to it. "
                                                     "Nothing was deleted; try again when that program has closed the file."));
    // Once it has closed the file, the delete is done.
    Select(v, 0, 4);
    Click(v, "DeleteBtn");
    EXPECT_EQ(testsupport::readFile(file), QByteArray("two\n"));
}

TEST_F(Viewer, ADeleteThatCannotBeProtectedIsRefusedWithItsReason)
{
    // Root's log, open to everybody, trimmed by an ordinary user: no lease,
    // and root's processes cannot be looked into, so a root program could be
    // appending unseen. Nothing is deleted, and the message says why.
    const auto part = [&](const QString &AShared) {
        const QString file = AShared + QStringLiteral("/shared.log");
        // Not another account (the test is not root): the file is this
        // process's own, so the kernel is told to answer as for another's.
        std::optional<platform::ScopedNoFileLease> notTheOwner;
        // On Linux a lease on a file is granted to its owner or to a process with the matching
        // capability. When the test owns the file itself, the refusal has to be brought about; the
        // setting lasts until the lambda returns.
        if (QFileInfo(file).ownerId() == ::geteuid())
            notTheOwner.emplace();
        TDialogSeam seam;
        TDialogAnswer yes;
        yes.Result = mrYes;
        seam.SetDefault(yes);
        TShowTextDialog &v = Show(file, 1);
        Select(v, 4, 8);
        Click(v, "DeleteBtn");
        const QTextCursor c = Memo(v)->textCursor();
        // Message, anchor and caret are packed into one string, because this part may run in
        // another process that hands its result back as bytes.
        return seam.Last().Text.toUtf8() + '|' + QByteArray::number(c.anchor()) + '-'
               + QByteArray::number(c.position());
    };
    // The test is entered again for the unprivileged part. There is a share then, so it answers
    // with the part's result and returns before preparing or checking anything.
    if (const auto shared = testsupport::unprivilegedShare()) {
        testsupport::answerFromUnprivilegedPart(part(*shared));
        return;
    }
    const QByteArray content = "one\ntwo\nthree\n";
    const QString file = Write(QStringLiteral("shared.log"), content);
    ASSERT_TRUE(testsupport::openTo(file, 0666));
    const QByteArray outcome = testsupport::runUnprivileged(env.root(), part);
    // The 4-8 at the end is the selection as it was made: a refusal must leave it in place.
    EXPECT_EQ(outcome, (QStringLiteral("\"") + file
                        + QStringLiteral("\" cannot be protected against other programs' writes while text is deleted: "
                                         "it belongs to another user, and the programs of other users that may have "
                                         "it open cannot be checked. Nothing was deleted, as a line written meanwhile "
                                         "could be lost.|4-8"))
                           .toUtf8());
    EXPECT_EQ(testsupport::readFile(file), content);
}

TEST_F(Viewer, ARefusedDeleteKeepsTheUsersPlace)
{
    QByteArray content;
    for (int i = 0; i < 300; ++i)
        content += "line " + QByteArray::number(i) + "\n";
    const QString file = Write(QStringLiteral("long.log"), content);
    TDialogSeam seam;
    TDialogAnswer yes;
    yes.Result = mrYes;
    seam.SetDefault(yes);
    TShowTextDialog &v = Show(file);
    QScrollBar *bar = Memo(v)->verticalScrollBar();
    // There must be enough to scroll, or setting the bar to 95 below would be cut to its maximum.
    ASSERT_GT(bar->maximum(), 100);
    // The byte offset serves as a position in the view because the file is ASCII with LF ends: ten
    // lines of 7 and ninety of 8 bytes give 790. The line itself is 9 long.
    const int line100 = int(content.indexOf("line 100\n"));
    const auto place = [&](int from, int to) {
        // The order matters: setting the cursor scrolls it into view, and the bar is moved after
        // that.
        Select(v, from, to);
        bar->setValue(95);
    };
    // Refused while a program holds the file open: the file is as it was,
    // and so are the selection and the scroll position.
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        place(line100, line100 + 9);
        Click(v, "DeleteBtn");
        ::close(fd);
        EXPECT_TRUE(seam.Last().Text.contains(QStringLiteral("is open in another program")));
        EXPECT_EQ(Memo(v)->textCursor().anchor(), line100);
        EXPECT_EQ(Memo(v)->textCursor().position(), line100 + 9);
        EXPECT_EQ(bar->value(), 95);
    }
    // Changed meanwhile: read again, at the same place.
    {
        QByteArray changed = content;
        // One letter changes and the length does not, so the size alone would not give the change
        // away.
        changed[0] = 'L';
        env.writeFile(QStringLiteral("long.log"), changed);
        place(line100, line100 + 9);
        Click(v, "DeleteBtn");
        EXPECT_TRUE(seam.Last().Text.contains(QStringLiteral("was changed since it was loaded")));
        EXPECT_EQ(Memo(v)->textCursor().position(), line100);
        EXPECT_EQ(bar->value(), 95);
    }
    // Done: the caret where the deleted text was, the view where it was.
    place(line100, line100 + 9);
    Click(v, "DeleteBtn");
    EXPECT_FALSE(testsupport::readFile(file).contains("line 100\n"));
    EXPECT_EQ(Memo(v)->textCursor().position(), line100);
    EXPECT_FALSE(Memo(v)->textCursor().hasSelection());
    EXPECT_EQ(bar->value(), 95);
}

TEST_F(Viewer, TheWindowPaintsWhileADeleteWaitsAndTakesNoSecondDeleteNorClose)
{
    const QString file = Write(QStringLiteral("out.log"), "one\ntwo\nthree\n");
    // A program that holds the file open for a moment: the delete waits
    // for it to close.
    int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TDialogSeam seam;
    TDialogAnswer yes;
    yes.Result = mrYes;
    seam.SetDefault(yes);
    TShowTextDialog &v = Show(file, 1);
    // Becomes null if the viewer is deleted while the delete waits, which v as a reference could
    // not show.
    const QPointer<TShowTextDialog> alive(&v);
    int ticks = 0;
    QTimer during;
    // The timer runs within the click on DeleteBtn further down, which serves events while it
    // waits. At 5 ms a tick, the file is held for about 100 ms; what happens at the first tick
    // must not start a second delete.
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (++ticks == 1) {
            // The user clicks Delete again, presses Delete in the memo, and
            // closes the window, all while the first delete waits.
            QAbstractButton *del = v.findChild<QAbstractButton *>(QStringLiteral("DeleteBtn"));
            const QPointF centre = QRectF(del->rect()).center();
            QMouseEvent press(QEvent::MouseButtonPress, centre, del->mapToGlobal(centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, centre, del->mapToGlobal(centre), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(del, &press);
            QApplication::sendEvent(del, &release);
            QKeyEvent key(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(Memo(v), &key);
            del->click(); // the handler itself, as a shortcut would call it
            v.close();
            // The close is put off and not refused: the window must stay until the delete has
            // returned, and is hidden after it.
            EXPECT_TRUE(v.isVisible());
        }
        if (ticks == 20 && fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    });
    during.start(5);
    Select(v, 0, 4);
    Click(v, "DeleteBtn");
    during.stop();
    // The descriptor is still open here only if the delete came back before tick 20; -1 marks it
    // as closed already.
    if (fd >= 0)
        ::close(fd);
    EXPECT_GE(ticks, 20) << "the window was not served while the delete waited";
    ASSERT_TRUE(alive);
    // One question, one delete; the close asked for meanwhile is done now.
    EXPECT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(testsupport::readFile(file), QByteArray("two\nthree\n"));
    EXPECT_FALSE(v.isVisible());
}

TEST_F(Viewer, AFailedExportKeepsTheChosenFile)
{
    const QString file = Write(QStringLiteral("logs/run.log"), Log);
    const QByteArray keep = "PK\x05\x06 the user's own archive";
    const QString folder = env.path(QStringLiteral("out"));
    // Hidden names are listed because the archive is first made under a name starting with a dot.
    // An export that fails must take it away again, leaving at most keep.zip.
    const auto leftovers = [&] {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("keep.zip"));
        return names;
    };
    TShowTextDialog &v = Show(file);
    // A file marked read-only is not replaced.
    {
        const QString target = Write(QStringLiteral("out/keep.zip"), keep);
        ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        TDialogSeam seam;
        dialogs->SaveAnswer = target;
        Click(v, "ExportBtn");
        EXPECT_EQ(testsupport::readFile(target), keep);
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_TRUE(seam.Last().Text.startsWith(QStringLiteral("The zip archive \"") + target + QStringLiteral("\" was not saved.")))
            << seam.Last().Text.toStdString();
        EXPECT_TRUE(seam.Last().Text.endsWith(QStringLiteral("\"") + target + QStringLiteral("\" was left as it was.")));
        EXPECT_TRUE(leftovers().isEmpty());
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    // The export itself fails (the file shown is gone): the chosen file
    // stays as it was, a new one is not made, and nothing is left behind.
    ASSERT_TRUE(QFile::remove(file));
    for (const bool existing : {true, false}) {
        const QString target = env.path(QStringLiteral("out/keep.zip"));
        QFile::remove(target);
        if (existing)
            Write(QStringLiteral("out/keep.zip"), keep);
        TDialogSeam seam;
        dialogs->SaveAnswer = target;
        Click(v, "ExportBtn");
        ASSERT_EQ(seam.Shown().size(), 1) << existing;
        EXPECT_EQ(QFile::exists(target), existing);
        if (existing) {
            EXPECT_EQ(testsupport::readFile(target), keep);
        }
        EXPECT_TRUE(seam.Last().Text.endsWith(existing ? QStringLiteral("\" was left as it was.")
                                                       : QStringLiteral("No file was created.")))
            << seam.Last().Text.toStdString();
        EXPECT_FALSE(seam.Last().Text.contains(QStringLiteral(".karvel-export-"))) << seam.Last().Text.toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(Viewer, AnExportIntoAFolderThatAllowsNoNewFileNamesTheFolder)
{
    // The chosen file may be written, its folder not: the archive, made
    // beside the file first, cannot be, and the message says the folder is
    // what blocks. A new file there is refused alike.
    const auto part = [&](const QString &AShared) {
        QByteArray texts;
        const QString folder = AShared + QStringLiteral("/out");
        // The first target exists and may be written, the second is new. The two messages are
        // joined with a bar, so one comparison below covers both.
        for (const QString &chosen : {folder + QStringLiteral("/keep.zip"), folder + QStringLiteral("/new.zip")}) {
            TDialogSeam seam;
            TShowTextDialog &v = Show(AShared + QStringLiteral("/logs/run.log"));
            dialogs->SaveAnswer = chosen;
            Click(v, "ExportBtn");
            texts += seam.Last().Text.toUtf8() + '|';
        }
        return texts;
    };
    if (const auto shared = testsupport::unprivilegedShare()) {
        testsupport::answerFromUnprivilegedPart(part(*shared));
        return;
    }
    const QString file = Write(QStringLiteral("logs/run.log"), Log);
    // Another account has to read the log, so the folder and the file are opened to all; out then
    // gets 0555, which allows listing and entering but no new file.
    ASSERT_TRUE(testsupport::openTo(env.path(QStringLiteral("logs")), 0755));
    ASSERT_TRUE(testsupport::openTo(file, 0644));
    const QByteArray keep = "PK\x05\x06 the user's own archive";
    const QString target = Write(QStringLiteral("out/keep.zip"), keep);
    ASSERT_TRUE(testsupport::openTo(target, 0666));
    const QString folder = env.path(QStringLiteral("out"));
    ASSERT_TRUE(testsupport::openTo(folder, 0555));
    const QByteArray outcome = testsupport::runUnprivileged(env.root(), part);
    // Write permission comes back at once, so that the files in the folder can be removed again.
    testsupport::openTo(folder, 0755);
    EXPECT_EQ(outcome, (QStringLiteral("The zip archive \"") + target + QStringLiteral("\" was not saved.\r\n")
                        + QStringLiteral("The folder \"") + folder
                        + QStringLiteral("\" does not allow the archive to be made beside the chosen file, where it is "
                                         "written before it replaces the file.\r\n\"")
                        + target + QStringLiteral("\" was left as it was.|")
                        + QStringLiteral("The zip archive \"") + folder + QStringLiteral("/new.zip\" was not saved.\r\n")
                        + QStringLiteral("The folder \"") + folder
                        + QStringLiteral("\" does not allow the archive to be made in it.\r\nNo file was created.|"))
                           .toUtf8());
    EXPECT_EQ(testsupport::readFile(target), keep);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.zip")});
}

TEST_F(Viewer, AnExportOntoALinkReplacesTheLinkedFile)
{
    const QString file = Write(QStringLiteral("logs/run.log"), Log);
    const QString real = Write(QStringLiteral("out/real.zip"), "old");
    const QString link = env.path(QStringLiteral("out/link.zip"));
    ASSERT_TRUE(QFile::link(real, link));
    // Permissions unlike those a new file would usually get, so that the check at the end shows
    // they were carried over.
    ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    TShowTextDialog &v = Show(file);
    TDialogSeam seam;
    dialogs->SaveAnswer = link;
    Click(v, "ExportBtn");
    EXPECT_TRUE(seam.Shown().isEmpty());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), real, QStringLiteral("run.log")});
    ASSERT_TRUE(unzip.waitForFinished(-1));
    EXPECT_EQ(unzip.exitCode(), 0);
    EXPECT_EQ(unzip.readAllStandardOutput(), Log);
    // The replaced file keeps its permissions.
    constexpr QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::WriteOther | QFile::ExeOther;
    // QFileInfo also reports the rights of the current user in bits of their own; the mask leaves
    // just owner, group and others for the comparison.
    EXPECT_EQ(QFileInfo(real).permissions() & modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

TEST_F(Viewer, ExportOntoTheShownFileIsRefused)
{
    const QString file = Write(QStringLiteral("logs/run.log"), Log);
    const QString link = env.path(QStringLiteral("logs/link.zip"));
    const QString hard = env.path(QStringLiteral("logs/hard.zip"));
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
    TShowTextDialog &v = Show(file);
    // The same file under three names: its own, a symbolic link and a hard link. The last has a
    // different path and is no link to resolve, so paths alone cannot tell; the file's identity
    // has to.
    for (const QString &target : {file, link, hard}) {
        TDialogSeam seam;
        dialogs->SaveAnswer = target;
        Click(v, "ExportBtn");
        ASSERT_EQ(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Last().Text, QStringLiteral("\"") + target
                                        + QStringLiteral("\" is the file shown. Choose another name for the zip archive."));
        EXPECT_EQ(testsupport::readFile(file), Log);
    }
    EXPECT_EQ(Memo(v)->toPlainText(), QString::fromUtf8(Log).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

TEST_F(Viewer, DeletingTheFileClosesAModalViewerWhateverTheAnswer)
{
    for (TModalResult answer : {mrYes, mrNo}) {
        const QString file = Write(QStringLiteral("whole.log"), Log);
        TDialogSeam seam;
        // Nothing is selected, so the button offers to delete the whole file. The action does not
        // close the viewer; that it ends with mrCancel and without a timeout shows that the button
        // did it, even after No.
        seam.Act([&](TKarvelDialog &d) { Click(d, "DeleteBtn"); });
        seam.Answer(answer);
        ShowTextFile(QStringLiteral("Log"), file, DefaultPos, stModal, AllButtons, DefaultPrinterSettings(), true, 0);
        ASSERT_EQ(seam.Shown().size(), 2);
        EXPECT_EQ(seam.Shown().at(1).Text, QStringLiteral("Delete file \"") + file + QStringLiteral("\"?"));
        EXPECT_EQ(seam.Shown().at(0).Result, mrCancel);
        EXPECT_FALSE(seam.Shown().at(0).TimedOut);
        EXPECT_EQ(QFile::exists(file), answer == mrNo);
    }
}

TEST_F(Viewer, FindsUpwardsThenGoesOnWithF3)
{
    const QString file = Write(QStringLiteral("f.log"), Log);
    TDialogSeam seam;
    seam.Act([](TKarvelDialog &d) {
        EXPECT_TRUE(d.findChild<QRadioButton *>(QStringLiteral("rbUp"))->isChecked());
        d.findChild<QLineEdit *>(QStringLiteral("edFindText"))->setText(QStringLiteral("ERROR"));
        Click(d, "btFind");
    });
    TShowTextDialog &v = Show(file);
    Click(v, "SearchBtn");
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().first().Form, QStringLiteral("FindTextDialog"));
    EXPECT_EQ(v.StatusText(0), QStringLiteral(" Line: 5 of 6"));
    EXPECT_EQ(Memo(v)->textCursor().selectedText(), QStringLiteral("error"));
    QKeyEvent f3(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QApplication::sendEvent(Memo(v), &f3);
    EXPECT_EQ(v.StatusText(0), QStringLiteral(" Line: 3 of 6"));
    QKeyEvent shiftF3(QEvent::KeyPress, Qt::Key_F3, Qt::ShiftModifier);
    QApplication::sendEvent(Memo(v), &shiftF3);
    EXPECT_EQ(v.StatusText(0), QStringLiteral(" Line: 5 of 6"));
    QApplication::sendEvent(Memo(v), &f3);
    QApplication::sendEvent(Memo(v), &f3);
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown().at(1).Text, QStringLiteral("\"ERROR\" not found!"));
}

TEST_F(Viewer, PrintButtonNeedsAPrinterAndPrintsSelectedLines)
{
    const QString file = Write(QStringLiteral("p.log"), Log);
    {
        // Scoped within the block, so the provider without printers is gone before the next is
        // set. The viewer is freed inside, while that provider is still there.
        TScopedPrinterProvider none(std::make_shared<TPdfPrinterProvider>(env.root(), QStringList(), QString()));
        TShowTextDialog &v = Show(file);
        EXPECT_FALSE(v.findChild<QAbstractButton *>(QStringLiteral("PrintBtn"))->isEnabled());
        EXPECT_TRUE(v.PrinterSettings.PrtName.isEmpty());
        FreeShowTextDialog();
    }
    auto pdf = std::make_shared<TPdfPrinterProvider>(env.root(), QStringList{QStringLiteral("Pdf")},
                                                     QStringLiteral("Pdf"));
    TScopedPrinterProvider scoped(pdf);
    TPrinterSettings prt = DefaultPrinterSettings();
    // A printer that is not in the list is replaced by the default one.
    prt.PrtName = QStringLiteral("Missing");
    TShowTextDialog &v = Show(file, -1, 0, prt);
    EXPECT_TRUE(v.findChild<QAbstractButton *>(QStringLiteral("PrintBtn"))->isEnabled());
    EXPECT_EQ(v.PrinterSettings.PrtName, QStringLiteral("Pdf"));
    // From inside line 2 to inside line 3: both whole lines.
    Select(v, 17, 25);
    TDialogSeam seam;
    seam.Answer(mrYes);
    Click(v, "PrintBtn");
    ASSERT_EQ(pdf->Jobs.size(), 1);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf->Jobs.first(), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(-1));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("ok"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("*** error A")));
    EXPECT_FALSE(printed.contains(QStringLiteral("run 1")));
    EXPECT_FALSE(printed.contains(QStringLiteral("error B")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Page: 1")));
    EXPECT_EQ(seam.Shown().first().Text, QStringLiteral("Print selected lines?"));
}

} // namespace

namespace {

TEST_F(Viewer, ScreenshotsInBothStyles)
{
    // The glyphs of the program's "dialogs" icon pack.
    const formshots::TDialogIconPack icons;
    InitStyles();
    SetDarkStyle(DarkStyleName);
    const QString file = Write(QStringLiteral("shot.log"), Log);
    QImage viewer[2], find[2];
    for (int dark = 0; dark < 2; ++dark) {
        SetDarkMode(dark == 1);
        TDialogSeam seam;
        // The two actions nest: the click on SearchBtn opens the find dialog, which takes the
        // second action and ends with mrCancel, and only then does the first go on to EndeBtn. The
        // viewer's picture is taken before that.
        seam.Act([&](TKarvelDialog &d) {
            Click(d, "PrevErrBtn");
            viewer[dark] = d.grab().toImage();
            Click(d, "SearchBtn");
            Click(d, "EndeBtn");
        });
        seam.Act([&](TKarvelDialog &d) {
            d.findChild<QLineEdit *>(QStringLiteral("edFindText"))->setText(QStringLiteral("Karvel"));
            find[dark] = d.grab().toImage();
            d.done(mrCancel);
        });
        ShowTextFile(QStringLiteral("Karvel log"), file, QStringLiteral("Previous run"), QStringLiteral("Next run"),
                     QStringLiteral("Karvel -"), QStringLiteral("Previous error"), QStringLiteral("Next error"),
                     QStringLiteral("  *** "), QString(), DefaultPos, -1, stModal, AllButtons,
                     DefaultPrinterSettings(), 0);
    }
    // Back to the light mode for the tests that follow.
    SetDarkMode(false);
    for (int dark = 0; dark < 2; ++dark) {
        EXPECT_GE(viewer[dark].width(), 900);
        CheckAndKeepShot(viewer[dark], env, dark ? QStringLiteral("viewer-dark.png") : QStringLiteral("viewer-light.png"), 30);
        CheckAndKeepShot(find[dark], env, dark ? QStringLiteral("find-dark.png") : QStringLiteral("find-light.png"), 20);
    }
    const auto memoLightness = [](const QImage &img) {
        // The middle of the window lies in the memo. Lightness runs from 0 to 255, so the bounds
        // of 150 and 100 leave a clear gap between the two styles.
        return QColor(img.pixel(img.width() / 2, img.height() / 2)).lightness();
    };
    EXPECT_GT(memoLightness(viewer[0]), 150);
    EXPECT_LT(memoLightness(viewer[1]), 100);
}

} // namespace
