/*
 * Runs the folder browser against a temporary home and work folder and checks the folder it
 * returns, its history, its settings file and its changes on disk. Each test queues actions in a
 * TDialogSeam and then calls ShellDirDialog. The browser takes the first queued step, and any
 * question, input or message it raises takes the next ones. The form is a global that outlives a
 * call, so the fixture deletes it around each test. Values are copied out inside the actions,
 * while the dialog is open, and are mostly compared after the call returns.
 */
#include "ui/ShellDirDlg.h"

#include "foundation/IniFileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/Translation.h"
#include "foundation/PathUtils.h"
#include "platform/KnownFolders.h"
#include "platform/Volumes.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/VolumeFixtures.h"
#include "ui/DialogSeam.h"
#include "ui/MsgDialogs.h"
#include "ui/StyleUtils.h"
#include "ui/ZuButtons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include "ui/tests/FormShots.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TestEnvironment;

// Each test starts with a browser of its own (it stays once created).
struct BrowserFixture : ::testing::Test
{
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in order of declaration.
    TestEnvironment env;
    QString docs = env.path(QStringLiteral("home/Documents"));
    QString work = env.path(QStringLiteral("work"));
    QString ini = env.path(QStringLiteral("home/.config/Karvel6/Mailkeep.ini"));

    BrowserFixture()
    {
        delete ShellDirDialogForm;
        QDir().mkpath(docs);
        QDir().mkpath(work);
        QDir().mkpath(QFileInfo(ini).absolutePath());
        // Drops the settings file an earlier test may have set. Tests that need stored settings
        // call InitDirDialog again with ini before they open the browser.
        InitDirDialog(QString(), QString());
    }
    ~BrowserFixture() override
    {
        delete ShellDirDialogForm;
        InitDirDialog(QString(), QString());
    }
    // Creates the folder with its missing parents, so a nested name works, and returns the path
    // without a trailing "/". ShellDirDialog returns confirmed folders with one, hence the added
    // "/" in many expectations.
    QString Dir(const QString &name) const
    {
        const QString path = work + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }
};

// The cast is unchecked, so pass only the browser itself, never an input or message box it has
// opened.
TShellDirDialog &Browser(TKarvelDialog &d)
{
    return static_cast<TShellDirDialog &>(d);
}

QComboBox *Box(TKarvelDialog &d)
{
    return d.findChild<QComboBox *>(QStringLiteral("cbxSelectedDir"));
}

QAbstractButton *Button(TKarvelDialog &d, const char *name)
{
    return d.findChild<QAbstractButton *>(QString::fromLatin1(name));
}

// Sends the key straight to the widget, whether or not it has the focus, and returns after it has
// been handled. If the widget does not accept the key, Qt passes it on to the parents, which is
// how a dialog gets to see it.
void PressKey(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

// Waits until the model has listed Path (its directoryLoaded), or at most
// until the guard runs out; then Ready decides.
bool WaitListed(QFileSystemModel *model, const QString &path, const std::function<bool()> &ready)
{
    if (ready())
        return true;
    QEventLoop loop;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop, [&](const QString &loaded) {
        // The signal also arrives for other folders. Those end the wait only if the condition
        // already holds.
        if (loaded == path || ready())
            loop.quit();
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        if (ready())
            loop.quit();
    });
    // Checks the condition every 50 ms as well, since it can become true without a further
    // directoryLoaded signal.
    guard.start(50);
    QElapsedTimer limit;
    limit.start();
    while (!ready() && limit.elapsed() < 20000)
        loop.exec();
    return ready();
}

// Returns only what the model has loaded so far; QFileSystemModel lists folders in the background,
// so call WaitListed first. Sorting makes the result independent of the model's row order.
QStringList Children(QFileSystemModel *model, const QString &path)
{
    const QModelIndex parent = model->index(path);
    QStringList names;
    for (int r = 0; r < model->rowCount(parent); ++r)
        names.append(model->index(r, 0, parent).data(QFileSystemModel::FileNameRole).toString());
    names.sort();
    return names;
}

} // namespace

TEST_F(BrowserFixture, AMissingStartFolderOpensTheDocumentsFolder)
{
    TDialogSeam seam;
    QString shown;
    // Starts with a value other than the expected srComputer, so the check fails if the action
    // never ran.
    TShellRoot root = srDesktop;
    seam.Act([&](TKarvelDialog &d) {
        shown = Box(d)->currentText();
        root = Browser(d).Root();
        Button(d, "btbOK")->click();
    });
    QString dir = work + QStringLiteral("/not-there");
    EXPECT_TRUE(ShellDirDialog(QStringLiteral("Backup folder"), false, false, QString(), dir));
    EXPECT_EQ(shown, docs);
    EXPECT_EQ(root, srComputer);
    EXPECT_EQ(dir, docs + QLatin1Char('/'));
    EXPECT_EQ(seam.Last().Title, QStringLiteral("Backup folder"));
    // Cancel leaves Dir alone.
    seam.Answer(mrCancel);
    QString kept = Dir(QStringLiteral("kept"));
    EXPECT_FALSE(ShellDirDialog(QStringLiteral("x"), false, false, QString(), kept));
    // Not even the trailing "/" is added when the dialog is cancelled.
    EXPECT_EQ(kept, work + QStringLiteral("/kept"));
}

// Adding "/f16" to fifteen entries pushes out the oldest, "/f1". A known folder moves to the front
// instead of appearing twice; a trailing "/" is ignored in that comparison, but upper and lower
// case count. An empty path adds nothing.
TEST_F(BrowserFixture, HistoryKeepsFifteenFoldersNewestFirst)
{
    QStringList list;
    for (int i = 1; i <= 16; ++i)
        AddDirHistory(list, QStringLiteral("/f%1").arg(i));
    ASSERT_EQ(list.size(), 15);
    EXPECT_EQ(list.first(), QStringLiteral("/f16"));
    EXPECT_EQ(list.last(), QStringLiteral("/f2"));   // /f1 dropped
    AddDirHistory(list, QStringLiteral("/f5/"));      // the same folder with a trailing "/"
    EXPECT_EQ(list.size(), 15);
    // The entry takes the new spelling, so "/f5/" replaces "/f5" and the size stays at 15.
    EXPECT_EQ(list.first(), QStringLiteral("/f5/"));
    EXPECT_EQ(list.count(QStringLiteral("/f5")), 0);
    AddDirHistory(list, QStringLiteral("/F6"));       // another folder: names keep their case
    EXPECT_EQ(list.first(), QStringLiteral("/F6"));
    EXPECT_TRUE(list.contains(QStringLiteral("/f6")));
    AddDirHistory(list, QString());
    EXPECT_EQ(list.first(), QStringLiteral("/F6"));
}

TEST_F(BrowserFixture, ConfirmedFoldersGoIntoTheStoredHistory)
{
    // Other sections and keys of the settings file stay as they are.
    {
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteString(QStringLiteral("Global"), QStringLiteral("Profile"), QStringLiteral("default"));
        // An entry numbered past the limit of fifteen, which must be gone once the browser has
        // saved its history.
        f.WriteString(QStringLiteral("Directories"), QStringLiteral("History20"), QStringLiteral("/stale"));
        f.Save();
    }
    InitDirDialog(ini, QStringLiteral("Directories"));
    TDialogSeam seam;
    QStringList folders;
    // The numbers are padded to two digits, giving f01 to f16.
    for (int i = 1; i <= 16; ++i)
        folders.append(Dir(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'))));
    // Confirms each folder in a call of its own. After the sixteenth the history runs from f16
    // down to f02, and f01 has dropped out.
    for (const QString &folder : folders) {
        seam.Act([&, folder](TKarvelDialog &d) {
            Box(d)->setEditText(folder);
            Button(d, "btbOK")->click();
        });
        QString dir;
        ASSERT_TRUE(ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir));
        EXPECT_EQ(dir, folder + QLatin1Char('/'));
    }
    ASSERT_EQ(ShellDirDialogForm->History().size(), 15);
    EXPECT_EQ(ShellDirDialogForm->History().first(), folders.last());
    EXPECT_FALSE(ShellDirDialogForm->History().contains(folders.first()));
    // Confirming a folder of the history again moves it to the top.
    QStringList offered;
    // Reads the drop-down entries before typing, so offered shows the history as it was when the
    // browser opened.
    seam.Act([&](TKarvelDialog &d) {
        for (int i = 0; i < Box(d)->count(); ++i)
            offered.append(Box(d)->itemText(i));
        Box(d)->setEditText(folders.at(4));
        Button(d, "btbOK")->click();
    });
    QString dir;
    ASSERT_TRUE(ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir));
    EXPECT_EQ(offered.size(), 15);
    EXPECT_EQ(ShellDirDialogForm->History().size(), 15);
    // folders.at(4) is f05. It is now first and f16 second, which is the order expected in
    // History0 and History1 below.
    EXPECT_EQ(ShellDirDialogForm->History().first(), folders.at(4));

    const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(f.ReadString(QStringLiteral("Global"), QStringLiteral("Profile"), QString()), QStringLiteral("default"));
    EXPECT_EQ(f.ReadString(QStringLiteral("Directories"), QStringLiteral("History0"), QString()), folders.at(4));
    EXPECT_EQ(f.ReadString(QStringLiteral("Directories"), QStringLiteral("History1"), QString()), folders.last());
    EXPECT_TRUE(f.ValueExists(QStringLiteral("Directories"), QStringLiteral("History14")));
    // Fifteen entries fill History0 to History14. Neither the next key nor the old History20 may
    // remain.
    EXPECT_FALSE(f.ValueExists(QStringLiteral("Directories"), QStringLiteral("History15")));
    EXPECT_FALSE(f.ValueExists(QStringLiteral("Directories"), QStringLiteral("History20")));
    // Closing the browser also stores its position, the panel widths and the file view setting.
    for (const char *key : {"Top", "Left", "DirWidth", "FileWidth", "Fileview"})
        EXPECT_TRUE(f.ValueExists(QStringLiteral("Directories"), QString::fromLatin1(key))) << key;

    // A browser created anew reads the history back.
    delete ShellDirDialogForm;
    // The form was just deleted, so the next call builds a new one and these entries can only come
    // from the settings file.
    seam.Act([&](TKarvelDialog &d) {
        offered.clear();
        for (int i = 0; i < Box(d)->count(); ++i)
            offered.append(Box(d)->itemText(i));
        d.done(mrCancel);
    });
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    ASSERT_EQ(offered.size(), 15);
    EXPECT_EQ(offered.first(), folders.at(4));
}

TEST_F(BrowserFixture, FolderBoxIsAPlainEditUntilItHasAHistory)
{
    // The room the box's edit leaves at its right: the drop-down button.
    const auto spare = [](TKarvelDialog &d) {
        // The line edit's geometry is relative to the box, so the difference is the strip to the
        // right of the text. Below 8 pixels it is just a frame; above 14 there is room for a
        // button.
        return Box(d)->width() - Box(d)->lineEdit()->geometry().right();
    };
    // The settings file has not been written yet in this test, so the history starts empty.
    InitDirDialog(ini, QStringLiteral("Directories"));
    const QString start = Dir(QStringLiteral("start"));
    TDialogSeam seam;
    int empty = -1, withHistory = -1;
    seam.Act([&](TKarvelDialog &d) {
        empty = spare(d);
        // Confirming this folder makes it the first history entry, which the second opening then
        // shows.
        Box(d)->setEditText(start);
        Button(d, "btbOK")->click();
    });
    QString dir;
    ASSERT_TRUE(ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir));
    seam.Act([&](TKarvelDialog &d) {
        withHistory = spare(d);
        d.done(mrCancel);
    });
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    EXPECT_LT(empty, 8) << "no drop-down button beside an empty history";
    EXPECT_GT(withHistory, 14) << "the history's drop-down button";
}

// A missing folder disables OK, and Enter then leaves the dialog open. With an existing folder,
// the same key confirms and closes it.
TEST_F(BrowserFixture, EnterClicksOkOnlyWhenItIsEnabled)
{
    const QString start = Dir(QStringLiteral("start"));
    TDialogSeam seam;
    bool openAfterFirstEnter = false;
    // Starts as true so that the expected false has to come from the action.
    bool okEnabled = true;
    seam.Act([&](TKarvelDialog &d) {
        Box(d)->setEditText(work + QStringLiteral("/missing"));
        okEnabled = Button(d, "btbOK")->isEnabled();
        PressKey(Box(d)->lineEdit(), Qt::Key_Return);
        openAfterFirstEnter = d.isVisible();
        Box(d)->setEditText(start);
        PressKey(Box(d)->lineEdit(), Qt::Key_Return);
    });
    QString dir = start;
    EXPECT_TRUE(ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir));
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(openAfterFirstEnter);
    EXPECT_EQ(dir, start + QLatin1Char('/'));
    // The history stores the folder without the "/" that the returned path carries, and the
    // missing folder was not recorded.
    EXPECT_EQ(ShellDirDialogForm->History(), QStringList({start}));
}

TEST_F(BrowserFixture, CreatesANewSubfolderOrSaysWhyNot)
{
    const QString start = Dir(QStringLiteral("start"));
    env.writeFile(QStringLiteral("work/start/afile"), "x");
    TDialogSeam seam;
    QString selected;
    seam.Act([&](TKarvelDialog &d) {
        // click() returns only after the input dialog has closed, so the next line already sees
        // the new folder selected. The action queued second answers that input.
        Button(d, "spbNew")->click();
        selected = Browser(d).SelectedPath();
        Button(d, "btbOK")->click();
    });
    seam.Act([](TKarvelDialog &d) {
        // Two levels at once: both "fresh" and "inner" below it have to be created.
        d.findChild<QLineEdit *>(QStringLiteral("edValue"))->setText(QStringLiteral("fresh/inner"));
        Button(d, "OKBtn")->click();
    });
    QString dir = start;
    EXPECT_TRUE(ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir));
    EXPECT_EQ(seam.Shown().at(1).Title, start);   // the input query's caption
    EXPECT_EQ(seam.Shown().at(1).Text, QStringLiteral("New subdirectory:"));
    EXPECT_TRUE(QDir(start + QStringLiteral("/fresh/inner")).exists());
    EXPECT_EQ(selected, start + QStringLiteral("/fresh/inner"));
    EXPECT_EQ(dir, start + QStringLiteral("/fresh/inner/"));

    // Below a file no folder can be made.
    seam.Clear();
    seam.Act([&](TKarvelDialog &d) {
        Button(d, "spbNew")->click();
        d.done(mrCancel);
    });
    seam.Act([](TKarvelDialog &d) {
        // "afile" is a regular file, so no folder can be created below it.
        d.findChild<QLineEdit *>(QStringLiteral("edValue"))->setText(QStringLiteral("afile/sub"));
        Button(d, "OKBtn")->click();
    });
    seam.Answer(mrOk);   // the error message
    dir = start;
    EXPECT_FALSE(ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir));
    // The browser, the input and the error message. The browser itself stays open until the action
    // cancels it.
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown().at(2).Text,
              QStringLiteral("Could not create directory:\n%1/afile/sub!").arg(start).replace("\n", "\r\n"));
}

TEST_F(BrowserFixture, DeletesAFolderForGoodOrIntoTheTrash)
{
    const QString start = Dir(QStringLiteral("start"));
    env.writeFile(QStringLiteral("work/start/victim/a.txt"), "a");
    env.writeFile(QStringLiteral("work/start/victim/sub/b.txt"), "b");
    env.writeFile(QStringLiteral("work/start/bin/c.txt"), "c");
    env.writeFile(QStringLiteral("work/start/kept/d.txt"), "d");
    TDialogSeam seam;
    auto deleteFolder = [&](const QString &folder) {
        // folder is captured by value. The action runs only when the browser opens, and by then
        // the temporary path passed to deleteFolder is gone.
        seam.Act([folder](TKarvelDialog &d) {
            Browser(d).GotoDir(folder);
            d.findChild<QAction *>(QStringLiteral("itmDelete"))->trigger();
            d.done(mrCancel);
        });
    };
    // Cancelling the question deletes nothing and keeps the selection.
    QString selectedAfter;
    seam.Act([&](TKarvelDialog &d) {
        Browser(d).GotoDir(start + QStringLiteral("/kept"));
        d.findChild<QAction *>(QStringLiteral("itmDelete"))->trigger();
        selectedAfter = Browser(d).SelectedPath();
        d.done(mrCancel);
    });
    // Answers the delete question, the second dialog, which opens while the action above is still
    // inside trigger().
    seam.Answer(mrCancel);
    QString dir = start;
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    EXPECT_EQ(seam.Shown().at(1).Title, QStringLiteral("Delete directory"));
    EXPECT_EQ(seam.Shown().at(1).Text, QStringLiteral("Delete \"%1/kept\"").arg(start));
    EXPECT_EQ(seam.Shown().at(1).Buttons, QStringList({"Definitely", "To recycle bin", "Cancel"}));
    EXPECT_TRUE(QFileInfo::exists(start + QStringLiteral("/kept/d.txt")));
    EXPECT_EQ(selectedAfter, start + QStringLiteral("/kept"));

    seam.Clear();
    deleteFolder(start + QStringLiteral("/victim"));
    // Click answers the question and Answer closes the message that reports the result.
    seam.Click(QStringLiteral("Definitely")).Answer(mrOk);
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    ASSERT_EQ(seam.Shown().size(), 3);
    // The chosen folder counts too: "victim" and "sub" are the two directories, a.txt and b.txt
    // the two files.
    EXPECT_EQ(seam.Shown().at(2).Text, QStringLiteral("2 directories with 2 files deleted!"));
    EXPECT_FALSE(QFileInfo::exists(start + QStringLiteral("/victim")));

    seam.Clear();
    deleteFolder(start + QStringLiteral("/bin"));
    seam.Click(QStringLiteral("To recycle bin")).Answer(mrOk);
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown().at(2).Text, QStringLiteral("%1/bin moved to Recycle Bin!").arg(start));
    EXPECT_FALSE(QFileInfo::exists(start + QStringLiteral("/bin")));
    // The folder moves as a whole into the trash below the test's home, with its contents intact.
    EXPECT_TRUE(QFileInfo::exists(env.path(QStringLiteral("home/.local/share/Trash/files/bin/c.txt"))));

    // A file that cannot be removed is reported, and its folder stays.
    const TRemoveEntry previous = SetRemoveEntry([](const QString &path, bool folder) {
        // Refuses d.txt and really removes everything else. rmdir takes only empty folders, so
        // "kept" has to survive along with its file.
        return path.endsWith(QLatin1String("d.txt")) ? false : folder ? QDir().rmdir(path) : QFile::remove(path);
    });
    seam.Clear();
    deleteFolder(start + QStringLiteral("/kept"));
    seam.Click(QStringLiteral("Definitely")).Answer(mrOk);
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    // Restored before the checks: a failing ASSERT leaves the test at once and would leave the
    // replacement in place for later tests.
    SetRemoveEntry(previous);
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown().at(2).Kind, mdtError);
    EXPECT_EQ(seam.Shown().at(2).Text, QStringLiteral("Error deleting directory:\r\n%1/kept!").arg(start));
    EXPECT_TRUE(QFileInfo::exists(start + QStringLiteral("/kept/d.txt")));

    // The home folder is never offered for deletion.
    seam.Clear();
    deleteFolder(env.home());
    seam.Answer(mrOk);
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    // Only the browser and the error message appear. The delete question is never asked.
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown().at(1).Kind, mdtError);
    EXPECT_TRUE(QDir(docs).exists());
}

// Follows one path upwards from Documents/letters. Up leads to Documents and switches the root to
// the computer, Ctrl+U goes on to the home folder, and Ctrl+D returns to the documents root. The
// speed buttons have to follow the root each time.
TEST_F(BrowserFixture, RootsButtonsAndUp)
{
    const QString sub = docs + QStringLiteral("/letters");
    QDir().mkpath(sub);
    TDialogSeam seam;
    TShellRoot rootAfterUp = srDesktop;
    QString afterUp, afterCtrlU;
    bool computerDown = false, docsDownAfterCtrlD = false;
    seam.Act([&](TKarvelDialog &d) {
        TShellDirDialog &b = Browser(d);
        Button(d, "spbMyFiles")->click();
        auto *tree = d.findChild<QTreeView *>(QStringLiteral("ShellTreeView"));
        // Selects the folder in the tree itself, so that Up starts from a folder below the
        // documents root.
        tree->setCurrentIndex(b.FolderModel()->index(sub));
        Button(d, "spbUp")->click();
        rootAfterUp = b.Root();
        afterUp = b.SelectedPath();
        computerDown = static_cast<TZuSpeedButton *>(Button(d, "spbComputer"))->Down();
        PressKey(tree, Qt::Key_U, Qt::ControlModifier);
        afterCtrlU = b.SelectedPath();
        PressKey(tree, Qt::Key_D, Qt::ControlModifier);
        docsDownAfterCtrlD = static_cast<TZuSpeedButton *>(Button(d, "spbMyFiles"))->Down() && b.Root() == srDocuments;
        d.done(mrCancel);
    });
    QString dir = sub;
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    EXPECT_EQ(rootAfterUp, srComputer);
    EXPECT_EQ(afterUp, docs);
    EXPECT_TRUE(computerDown);
    EXPECT_EQ(afterCtrlU, env.home());
    EXPECT_TRUE(docsDownAfterCtrlD);
}

// Starts from a folder in the work area, outside the desktop, documents and network roots, presses
// a root button and confirms at once. The box, the OK button and the returned folder must all
// belong to the new root without a click in the tree.
TEST_F(BrowserFixture, ARootButtonMovesTheChosenFolderToTheNewRoot)
{
    const QString desktop = platform::knownFolderPath(platform::KnownFolder::Desktop);
    // The folder need not exist in the temporary home, so it is created first.
    QDir().mkpath(desktop);
    // Canonical paths, because the temporary folder may be reached through a symbolic link and
    // would then differ from the expected text.
    const QString netParent = QFileInfo(Dir(QStringLiteral("net"))).canonicalFilePath();
    const QString share = QFileInfo(Dir(QStringLiteral("net/share"))).canonicalFilePath();
    platform::VolumeInfo net = testsupport::vol("//srv/share", "", "cifs");
    net.mountPoint = share;
    // Replaces the machine's real volumes until the end of the test. With this single cifs mount,
    // the network root is the folder that contains the mount point.
    platform::ScopedVolumeSource volumes({testsupport::vol("/dev/sda1", "/", "ext4"), net});
    const QString start = Dir(QStringLiteral("start"));
    struct Case
    {
        const char *button;
        QString expected;
    };
    const Case cases[] = {
        {"spbDesktop", desktop},
        {"spbMyFiles", docs},
        {"spbNetwork", netParent},
        {"spbComputer", QStringLiteral("/")},
    };
    for (const Case &c : cases) {
        TDialogSeam seam;
        QString box, selected;
        bool okEnabled = false;
        seam.Act([&](TKarvelDialog &d) {
            Button(d, c.button)->click();
            box = Box(d)->currentText();
            selected = Browser(d).SelectedPath();
            okEnabled = Button(d, "btbOK")->isEnabled();
            Button(d, "btbOK")->click();
        });
        QString dir = start;
        ASSERT_TRUE(ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir)) << c.button;
        EXPECT_EQ(dir, AddPathDelimiter(c.expected)) << c.button;
        EXPECT_EQ(box, c.expected) << c.button;
        EXPECT_TRUE(okEnabled) << c.button;
        // No folder of the old root stays selected.
        EXPECT_TRUE(selected.isEmpty() || IsSubDir(c.expected, selected)) << c.button;
    }
}

TEST_F(BrowserFixture, CtrlKeysInTheFolderBoxEditItsText)
{
    // Empties the clipboard so that the text found later can only come from this test's Ctrl+C.
    QApplication::clipboard()->clear();
    TDialogSeam seam;
    TShellRoot root = srComputer;
    QString text, clip, undone;
    seam.Act([&](TKarvelDialog &d) {
        Button(d, "spbMyFiles")->click();
        QLineEdit *edit = Box(d)->lineEdit();
        edit->setFocus();
        edit->setSelection(0, 5);
        PressKey(edit, Qt::Key_C, Qt::ControlModifier);
        // Read before Ctrl+X, which replaces the clipboard with the whole path.
        clip = QApplication::clipboard()->text();
        PressKey(edit, Qt::Key_A, Qt::ControlModifier);
        PressKey(edit, Qt::Key_X, Qt::ControlModifier);
        text = edit->text();
        PressKey(edit, Qt::Key_D, Qt::ControlModifier);
        PressKey(edit, Qt::Key_W, Qt::ControlModifier);
        // Read after all the Ctrl keys but the undo. It is still the documents root, so none of
        // them reached the browser's shortcuts; the same Ctrl+C sent to the tree below switches to
        // the computer.
        root = Browser(d).Root();
        PressKey(edit, Qt::Key_Z, Qt::ControlModifier);
        undone = edit->text();
        // Outside the box the shortcuts work.
        PressKey(d.findChild<QTreeView *>(QStringLiteral("ShellTreeView")), Qt::Key_C, Qt::ControlModifier);
        d.done(mrCancel);
        EXPECT_EQ(Browser(d).Root(), srComputer);
    });
    QString dir = Dir(QStringLiteral("start"));
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    EXPECT_EQ(clip, docs.left(5));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(undone, docs);
    EXPECT_EQ(root, srDocuments);
}

// The first opening goes to the default folder, shown in the button's tooltip. For the second the
// folder has been deleted, and the button reports that instead.
TEST_F(BrowserFixture, HomeButtonGoesToTheDefaultFolderOrForgetsIt)
{
    const QString home = Dir(QStringLiteral("default"));
    const QString other = Dir(QStringLiteral("other"));
    const QString cwd = QDir::currentPath();
    TDialogSeam seam;
    QString hint, selected;
    bool visible = false;
    seam.Act([&](TKarvelDialog &d) {
        visible = Button(d, "spbHome")->isVisible();
        hint = Button(d, "spbHome")->toolTip();
        Button(d, "spbHome")->click();
        selected = Browser(d).SelectedPath();
        d.done(mrCancel);
    });
    QString dir = other;
    ShellDirDialog(QStringLiteral("t"), false, false, home, dir);
    EXPECT_TRUE(visible);
    EXPECT_EQ(hint, QStringLiteral("Default: ") + home);
    EXPECT_EQ(selected, home);
    EXPECT_EQ(QDir::currentPath(), cwd);   // never the process's current folder

    // Removed only after the first opening. The caller still passes the same path, so the browser
    // has to notice the loss when the button is clicked.
    QDir(home).removeRecursively();
    seam.Clear();
    seam.Act([&](TKarvelDialog &d) {
        Button(d, "spbHome")->click();
        d.done(mrCancel);
    });
    seam.Answer(mrOk);
    ShellDirDialog(QStringLiteral("t"), false, false, home, dir);
    ASSERT_EQ(seam.Shown().size(), 2);
    EXPECT_EQ(seam.Shown().at(1).Text, QStringLiteral("Directory not found:\r\n%1!").arg(home));
}

// Opens the same folder twice, first without and then with hidden folders, and checks the free
// space label against made-up volumes. A third opening on a share must choose the network root by
// itself.
TEST_F(BrowserFixture, HiddenFoldersFreeSpaceAndTheNetworkRoot)
{
    const QString start = Dir(QStringLiteral("start"));
    Dir(QStringLiteral("start/.secret"));
    Dir(QStringLiteral("start/plain"));
    const QString share = QFileInfo(Dir(QStringLiteral("net/share"))).canonicalFilePath();
    platform::VolumeInfo root = testsupport::vol("/dev/sda1", "/", "ext4", "SYSTEM");
    root.freeBytes = 1024 * 1024;
    root.totalBytes = 4 * 1024 * 1024;
    platform::VolumeInfo net = testsupport::vol("//srv/share", "", "cifs");
    net.mountPoint = share;
    // start lies on the "/" volume, so the label must show its figures, 1 MiB free of 4 MiB. The
    // share covers only net/share.
    platform::ScopedVolumeSource volumes({root, net});

    TDialogSeam seam;
    QStringList plainOnly, both;
    QString hint;
    seam.Act([&](TKarvelDialog &d) {
        QFileSystemModel *model = Browser(d).FolderModel();
        // The model lists a folder only on request, so this starts the loading that WaitListed
        // then waits for.
        model->fetchMore(model->index(start));
        WaitListed(model, start, [&] { return Children(model, start).contains(QStringLiteral("plain")); });
        plainOnly = Children(model, start);
        hint = d.findChild<QLabel *>(QStringLiteral("laVolHint"))->text();
        d.done(mrCancel);
    });
    seam.Act([&](TKarvelDialog &d) {
        QFileSystemModel *model = Browser(d).FolderModel();
        // Two entries are expected now, ".secret" and "plain". Waiting for "plain" alone could end
        // before the hidden one has arrived.
        WaitListed(model, start, [&] { return Children(model, start).size() == 2; });
        both = Children(model, start);
        d.done(mrCancel);
    });
    QString dir = start;
    // Each call takes one of the two actions queued above. Both are cancelled, so dir still names
    // start for the second.
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    ShellDirDialog(QStringLiteral("t"), true, false, QString(), dir);
    EXPECT_EQ(plainOnly, QStringList({"plain"}));
    EXPECT_EQ(both, QStringList({".secret", "plain"}));
    EXPECT_EQ(hint, SizeToStr(1024 * 1024) + QStringLiteral(" free of ") + SizeToStr(4 * 1024 * 1024));

    // A folder on a network mount opens below the network root.
    TShellRoot rootShown = srComputer;
    bool networkDown = false;
    QString selected;
    seam.Act([&](TKarvelDialog &d) {
        rootShown = Browser(d).Root();
        networkDown = static_cast<TZuSpeedButton *>(Button(d, "spbNetwork"))->Down();
        selected = Browser(d).SelectedPath();
        d.done(mrCancel);
    });
    dir = share;
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    EXPECT_EQ(rootShown, srNetwork);
    EXPECT_TRUE(networkDown);
    EXPECT_EQ(selected, share);
}

// A grab of the browser with its file list in the light and the dark style.
TEST_F(BrowserFixture, ScreenshotsInBothStyles)
{
    // Gives the tree two folders, Karvel and Photos, and the file list a single file, so the
    // pictures have known contents.
    const QString start = Dir(QStringLiteral("Projects/Karvel"));
    Dir(QStringLiteral("Projects/Photos"));
    env.writeFile(QStringLiteral("work/Projects/Karvel/notes.txt"), "notes");
    InitStyles();
    SetDarkStyle(DarkStyleName);
    for (int dark = 0; dark < 2; ++dark) {
        SetDarkMode(dark == 1);
        TDialogSeam seam;
        QImage img;
        seam.Act([&](TKarvelDialog &d) {
            auto *files = d.findChild<QCheckBox *>(QStringLiteral("cbxFiles"));
            // Clicks only when the box is not ticked. The form survives into the second round,
            // where a blind click could hide the file list again.
            if (!files->isChecked())
                files->click();
            QFileSystemModel *model = Browser(d).FolderModel();
            // Both models load in the background. Without these waits the picture could show a
            // half-filled tree or an empty file list.
            WaitListed(model, work + QStringLiteral("/Projects"),
                       [&] { return Children(model, work + QStringLiteral("/Projects")).size() == 2; });
            QFileSystemModel *fileModel = Browser(d).FileModel();
            WaitListed(fileModel, start, [&] { return Children(fileModel, start) == QStringList({"notes.txt"}); });
            EXPECT_EQ(Children(fileModel, start), QStringList({"notes.txt"}));
            img = d.grab().toImage();
            d.done(mrCancel);
        });
        QString dir = start;
        ShellDirDialog(QStringLiteral("Select directory"), false, true, work, dir);
        EXPECT_GT(img.width(), 600);
        CheckAndKeepShot(img, env, dark ? "shelldir-dark.png" : "shelldir-light.png", 20);
    }
    // Returns to the light style, since the mode applies to the whole application and would carry
    // over to later tests.
    SetDarkMode(false);
}

TEST_F(BrowserFixture, GermanTexts)
{
    SetLocaleDir(QCoreApplication::applicationDirPath() + "/locale");
    // Set before the first ShellDirDialog call. The fixture has deleted any earlier form, so the
    // browser is built with the German texts.
    UseLanguage("de");
    const QString start = Dir(QStringLiteral("start"));
    env.writeFile(QStringLiteral("work/start/victim/a.txt"), "a");
    TDialogSeam seam;
    QString files, label;
    seam.Act([&](TKarvelDialog &d) {
        files = d.findChild<QCheckBox *>(QStringLiteral("cbxFiles"))->text();
        label = d.findChild<QLabel *>(QStringLiteral("laDir"))->text();
        Browser(d).GotoDir(start + QStringLiteral("/victim"));
        d.findChild<QAction *>(QStringLiteral("itmDelete"))->trigger();
        d.done(mrCancel);
    });
    // Buttons are matched by their visible caption, so the translated one is needed here.
    seam.Click(QStringLiteral("Endgültig")).Answer(mrOk);
    QString dir = start;
    ShellDirDialog(QStringLiteral("t"), false, true, QString(), dir);
    // Switched back before the ASSERT below, which would otherwise leave later tests in German
    // when it fails.
    UseLanguage("");
    EXPECT_EQ(files, QStringLiteral("Dateien anzeigen"));
    EXPECT_EQ(label, QStringLiteral("Verzeichnis:"));
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Shown().at(1).Buttons, QStringList({"Endgültig", "In den Papierkorb", "Abbrechen"}));
    // The message has one form for all counts, so the plural nouns stay with 1: the folder
    // "victim" and its file a.txt.
    EXPECT_EQ(seam.Shown().at(2).Text, QStringLiteral("1 Verzeichnisse mit 1 Dateien gelöscht!"));
}

TEST_F(BrowserFixture, OpensAtItsStoredPlaceWithTheStoredPanels)
{
    {
        // Written and saved in a block of its own, so the file is complete before InitDirDialog
        // names it as the settings file.
        TUnicodeIniFile f = TUnicodeIniFile::CreateForWrite(ini, false);
        f.WriteInteger(QStringLiteral("Directories"), QStringLiteral("Top"), 50);
        f.WriteInteger(QStringLiteral("Directories"), QStringLiteral("Left"), 60);
        f.WriteInteger(QStringLiteral("Directories"), QStringLiteral("DirWidth"), 420);
        f.WriteInteger(QStringLiteral("Directories"), QStringLiteral("FileWidth"), 300);
        f.WriteBool(QStringLiteral("Directories"), QStringLiteral("Fileview"), true);
        f.Save();
    }
    InitDirDialog(ini, QStringLiteral("Directories"));
    TDialogSeam seam;
    QPoint pos;
    bool files = false, listShown = false;
    int width = 0;
    seam.Act([&](TKarvelDialog &d) {
        pos = d.pos();
        files = d.findChild<QCheckBox *>(QStringLiteral("cbxFiles"))->isChecked();
        listShown = d.findChild<QWidget *>(QStringLiteral("PanelRight"))->isVisible();
        width = d.width();
        d.done(mrCancel);
    });
    QString dir = Dir(QStringLiteral("start"));
    ShellDirDialog(QStringLiteral("t"), false, true, QString(), dir);
    EXPECT_EQ(pos.y(), 50);
    EXPECT_TRUE(files);
    EXPECT_TRUE(listShown);
    // 720 is the sum of the stored panel widths, 420 and 300; the window may be wider because of
    // its borders and the space between.
    EXPECT_GE(width, 720);
    // Without the file view offered the list stays hidden, the box ticked.
    seam.Act([&](TKarvelDialog &d) {
        listShown = d.findChild<QWidget *>(QStringLiteral("PanelRight"))->isVisible();
        width = d.width();
        d.done(mrCancel);
    });
    // Uses the form that is already there. It must now become narrower, as the file list is no
    // longer offered.
    ShellDirDialog(QStringLiteral("t"), false, false, QString(), dir);
    EXPECT_FALSE(listShown);
    EXPECT_LT(width, 600);   // the tree panel alone (at least as wide as its controls need)
    const TUnicodeIniFile f = TUnicodeIniFile::CreateForRead(ini);
    EXPECT_EQ(f.ReadInteger(QStringLiteral("Directories"), QStringLiteral("Top"), 0), 50);
    EXPECT_EQ(f.ReadInteger(QStringLiteral("Directories"), QStringLiteral("DirWidth"), 0), 420);
    // The hidden list must not overwrite the stored settings: its width is still 300 and the file
    // view is still switched on for the next caller that offers it.
    EXPECT_EQ(f.ReadInteger(QStringLiteral("Directories"), QStringLiteral("FileWidth"), 0), 300);
    EXPECT_TRUE(f.ReadBool(QStringLiteral("Directories"), QStringLiteral("Fileview"), false));
}
