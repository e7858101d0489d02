// Pocketry's window while the run works in its thread: a folder device that
// is slow to list and to read (faults.ini Delay) is read, loaded as a task
// and backed up while the user clicks everywhere. The clicks are mouse
// events sent to the widgets from a timer that fires inside the read or
// the run, as a person's clicks arrive while the run serves the window.

#include "pocketry/PocketryMainWindow.h"
#include "pocketry/PocketryRun.h"

#include "platform/FolderDevices.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/ShowTextDialog.h"
#include "ui/tests/UiInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform;

namespace {

// The open and save dialogs: each call is recorded, none is confirmed.
struct RecordedFileDialogs : TViewerStdDialogs
{
    QString answer;
    QStringList titles;
    bool OpenFile(QWidget *, const QString &Title, const QString &, const QString &, QString &FileName) override
    {
        titles << Title;
        FileName = answer;
        return !answer.isEmpty();
    }
    bool SaveFile(QWidget *, const QString &Title, const QString &, const QString &, QString &) override
    {
        titles << Title;
        return false;
    }
};

// More files than the run decides in one go: the second batch is decided
// while the run serves the window.
constexpr int kFiles = 260;

int countLines(const QStringList &ALog, const QString &AText)
{
    int n = 0;
    for (const QString &line : ALog)
        n += line.trimmed() == AText ? 1 : 0;
    return n;
}

class PocketryWindowLock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.setEnv("KARVEL_LOGON_TYPE", QStringLiteral("interactive"));
        // "Phone" lists each object and reads each block 2 ms late: its
        // objects take half a second to list.
        env.writeFile(QStringLiteral("devices/phone/device.ini"), "[Device]\nFriendlyName=Phone\n");
        env.writeFile(QStringLiteral("devices/phone/faults.ini"), "[Device]\nDelay=2\n");
        for (int i = 0; i < kFiles; ++i)
            phoneFile(fileName(i));
        env.writeFile(QStringLiteral("devices/tablet/device.ini"), "[Device]\nFriendlyName=Tablet\n");
        env.writeFile(QStringLiteral("devices/tablet/Store/t.txt"), "t");
        devices = std::make_unique<ScopedDeviceBackend>(std::make_shared<FolderDeviceBackend>(QList<FolderDeviceEntry>{
            {env.path(QStringLiteral("devices/phone")), QStringLiteral("phone"), true},
            {env.path(QStringLiteral("devices/tablet")), QStringLiteral("tablet"), true}}));
        SetViewerStdDialogs(fileDialogs);
        run.SettingsDir = env.path(QStringLiteral("settings/"));
        QDir().mkpath(run.SettingsDir);
        run.TaskDir = env.path(QStringLiteral("tasks/"));
        QDir().mkpath(run.TaskDir);
        window = std::make_unique<TPocketryMainWindow>(run);
        window->IniName = env.path(QStringLiteral("settings/Pocketry.ini"));
        window->LoadSettings();
        // The start timer lists the devices, as in the program.
        window->show();
        for (int i = 0; i < 5 && lbDevices()->count() == 0; ++i)
            QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        SetViewerStdDialogs(nullptr);
    }

    static QString fileName(int AIndex) { return QStringLiteral("Card/DCIM/f%1.txt").arg(AIndex, 3, 10, QLatin1Char('0')); }
    // Ten days old: inside "All", outside "Not older than 1 day".
    void phoneFile(const QString &ARel)
    {
        const QString path = env.writeFile(QStringLiteral("devices/phone/") + ARel, ARel.toUtf8());
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime::currentDateTime().addDays(-10), QFileDevice::FileModificationTime);
    }

    template <class T = QWidget> T *child(const char *AName) const
    {
        T *w = window->findChild<T *>(QString::fromLatin1(AName));
        EXPECT_NE(w, nullptr) << AName;
        return w;
    }
    QListWidget *lbDevices() const { return child<QListWidget>("lbDevices"); }
    void clickDevice(int ARow) const
    {
        QListWidget *list = lbDevices();
        uiinput::Click(list->viewport(), list->visualItemRect(list->item(ARow)).center());
    }
    void clickButton(const char *AName) const
    {
        QWidget *b = child(AName);
        uiinput::Click(b, b->rect().center());
    }
    // AAction runs the first time the window handles its events while
    // AWhen holds.
    void whileBusy(std::function<bool()> AWhen, std::function<void()> AAction)
    {
        auto *timer = new QTimer(window.get());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, window.get(), [this, timer, AWhen, AAction] {
            if (fired || !AWhen())
                return;
            fired = true;
            timer->stop();
            AAction();
        });
        timer->start();
    }
    // The tree is being read: its count line is the last line.
    bool reading() const
    {
        return !run.Log.isEmpty() && run.Log.last().endsWith(QStringLiteral("objects found"))
               && run.Log.contains(QStringLiteral("  Reading the directory structure"));
    }

    testsupport::TestEnvironment env;
    std::unique_ptr<ScopedDeviceBackend> devices;
    std::shared_ptr<RecordedFileDialogs> fileDialogs = std::make_shared<RecordedFileDialogs>();
    TPocketryRun run;
    std::unique_ptr<TPocketryMainWindow> window;
    bool fired = false;
};

TEST_F(PocketryWindowLock, ClicksDuringTheTreeReadWaitForIt)
{
    ASSERT_EQ(lbDevices()->count(), 2);
    const QString readLine = QStringLiteral("Reading the directory structure");
    bool inRead = false, visibleAfterClose = false;
    QStringList enabled;
    TDialogSeam seam;
    whileBusy([this] { return reading(); }, [&] {
        inRead = countLines(run.Log, readLine) == 1 && !run.Log.join(QLatin1Char('\n')).contains(QStringLiteral("directories found"));
        for (const char *name : {"lbDevices", "bbRefresh", "tvObjects", "bbStart", "bbOpen", "bbSave", "bbSaveAs",
                                 "bbShortcut", "bbReset", "bbQuit", "cbTimeSlot", "edDestDir", "bbInfo", "bbHelp",
                                 "bbCopy"}) {
            if (child(name)->isEnabled())
                enabled << QString::fromLatin1(name);
        }
        // The other device, the same one again, the device list, a task,
        // a backup, the reset, and the window's close.
        clickDevice(1);
        clickDevice(0);
        for (const char *name : {"bbRefresh", "bbOpen", "bbStart", "bbReset", "bbSaveAs", "bbQuit"})
            clickButton(name);
        window->close();
        visibleAfterClose = window->isVisible();
    });
    clickDevice(0);
    ASSERT_TRUE(fired);
    EXPECT_TRUE(inRead) << "the clicks came while the tree was read";
    EXPECT_EQ(enabled, (QStringList{QStringLiteral("bbInfo"), QStringLiteral("bbHelp"), QStringLiteral("bbCopy")}));
    EXPECT_TRUE(visibleAfterClose) << "closing waits for the read";

    // One read of the device clicked first, whole; nothing else started.
    EXPECT_EQ(countLines(run.Log, readLine), 1);
    EXPECT_EQ(countLines(run.Log, QStringLiteral("Selected: Phone")), 1);
    EXPECT_EQ(countLines(run.Log, QStringLiteral("Selected: Tablet")), 0);
    EXPECT_EQ(countLines(run.Log, QStringLiteral("Loading device list")), 1) << "only the start timer's";
    EXPECT_TRUE(run.Log.contains(QStringLiteral("    %1 objects found").arg(kFiles + 3)))
        << run.Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(run.Log.join(QLatin1Char('\n')).contains(QStringLiteral("Destination directory")));
    EXPECT_TRUE(fileDialogs->titles.isEmpty());
    EXPECT_TRUE(seam.Shown().isEmpty());
    ASSERT_NE(run.Device, nullptr);
    EXPECT_EQ(run.Device->DeviceName(), QStringLiteral("Phone"));
    auto *tree = child<QTreeWidget>("tvObjects");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Phone"));
    ASSERT_EQ(tree->selectedItems().size(), 1);
    EXPECT_EQ(tree->selectedItems().at(0)->text(0), QStringLiteral("Card"));

    // Then the window closes, as asked, and works as before until then.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(child("lbDevices")->isEnabled());
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(window->IniName)) << "the normal close path wrote the settings";
}

TEST_F(PocketryWindowLock, TheStartTimerWaitsForARead)
{
    // A device clicked before the start timer fired: the timer fires while
    // the device is read, and the start (which lists the devices anew)
    // comes after the read.
    window.reset();
    window = std::make_unique<TPocketryMainWindow>(run);
    window->IniName = env.path(QStringLiteral("settings/Pocketry.ini"));
    run.LoadDeviceList(QString());
    window->show();
    bool logClearedDuring = true;
    whileBusy([this] { return reading(); }, [&] { logClearedDuring = !run.Log.contains(QStringLiteral("  Selected: Phone")); });
    clickDevice(0);
    ASSERT_TRUE(fired);
    EXPECT_FALSE(logClearedDuring);
    EXPECT_TRUE(run.Log.contains(QStringLiteral("    %1 objects found").arg(kFiles + 3)));
    EXPECT_NE(run.Device, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(run.Log.value(0), QStringLiteral("  Loading device list")) << "the start came after the read";
    EXPECT_EQ(run.Device, nullptr);
    EXPECT_TRUE(child("lbDevices")->isEnabled());
}

TEST_F(PocketryWindowLock, ATaskLoadTakesNoOtherTaskOrDevice)
{
    env.writeFile(QStringLiteral("tasks/t.pkj"),
                  "[Config]\nDeviceName=Phone\nDestination=/nowhere\nOverwrite=2\nDirCount=1\n"
                  "[Directories]\nDir00=Card\\DCIM\n");
    fileDialogs->answer = env.path(QStringLiteral("tasks/t.pkj"));
    // A tree from before: its nodes must not be clickable while the task's
    // device is read anew.
    clickDevice(1);
    ASSERT_EQ(child<QTreeWidget>("tvObjects")->topLevelItemCount(), 1);
    int treeNodesDuring = -1;
    whileBusy([this] { return reading(); }, [&] {
        treeNodesDuring = child<QTreeWidget>("tvObjects")->topLevelItemCount();
        clickDevice(1);
        for (const char *name : {"bbOpen", "bbRefresh", "bbSave", "bbSaveAs", "bbStart"})
            clickButton(name);
    });
    clickButton("bbOpen");
    ASSERT_TRUE(fired);
    EXPECT_EQ(treeNodesDuring, 0);
    EXPECT_EQ(fileDialogs->titles.size(), 1) << "one open dialog: the second Open waited";
    EXPECT_EQ(run.TaskName, env.path(QStringLiteral("tasks/t.pkj")));
    EXPECT_EQ(run.Options.Overwrite, 2);
    EXPECT_TRUE(child<QAbstractButton>("rbOverwrite2")->isChecked());
    ASSERT_EQ(run.Selection.size(), 1);
    EXPECT_EQ(run.Device->Content()->GetObject(run.Selection.first())->Path(), QStringLiteral("Card\\DCIM"));
    EXPECT_EQ(countLines(run.Log, QStringLiteral("Selected: Tablet")), 0);
    EXPECT_EQ(countLines(run.Log, QStringLiteral("Reading the directory structure")), 1);
    EXPECT_TRUE(child("bbShortcut")->isEnabled());
}

TEST_F(PocketryWindowLock, AFailedTaskLoadShowsWhatTheRunHolds)
{
    clickDevice(1);
    auto *tree = child<QTreeWidget>("tvObjects");
    // A task file that cannot be read (a link to itself): the device and
    // its tree stay.
    fileDialogs->answer = env.path(QStringLiteral("tasks/loop.pkj"));
    ASSERT_TRUE(QFile::link(fileDialogs->answer, fileDialogs->answer));
    clickButton("bbOpen");
    EXPECT_TRUE(run.TaskName.isEmpty());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Tablet"));
    EXPECT_EQ(tree->selectedItems().size(), 1);
    EXPECT_TRUE(tree->isEnabled());

    // A task whose device is gone, and No to "not ready": the device was
    // let go, and the window shows none.
    env.writeFile(QStringLiteral("tasks/gone.pkj"), "[Config]\nDeviceName=Gone\nDirCount=0\n");
    fileDialogs->answer = env.path(QStringLiteral("tasks/gone.pkj"));
    TDialogSeam seam;
    seam.Answer(mrNo);
    clickButton("bbOpen");
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(run.Device, nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_TRUE(child("lbDevices")->isEnabled());
}

TEST_F(PocketryWindowLock, ARunKeepsTheOptionsItStartedWith)
{
    clickDevice(0);
    ASSERT_EQ(run.Selection.size(), 1);
    const QString out = env.path(QStringLiteral("out"));
    child<QComboBox>("edDestDir")->setEditText(out);
    // A task with unsaved changes: Save is enabled before and after the run.
    run.TaskName = env.path(QStringLiteral("tasks/t.pkj"));
    window->ConfigChange();
    ASSERT_TRUE(child("bbSave")->isEnabled());
    QStringList enabled;
    bool running = false, saveDuring = true;
    whileBusy([this] { return run.Running; }, [&] {
        running = run.Running;
        for (const char *name : {"cbTimeSlot", "FromDate", "ToDate", "reDays", "udDays", "rbOverwrite0", "cbArchive",
                                 "cbComp", "cbZipComp", "bbNoComp", "FilterBtn", "edDestDir", "bbDestDir", "bbPhDir",
                                 "tvObjects", "bbStart"}) {
            if (child(name)->isEnabled())
                enabled << QString::fromLatin1(name);
        }
        saveDuring = child("bbSave")->isEnabled();
        // The user picks "Not older than" 1 day ...
        auto *slot = child<QComboBox>("cbTimeSlot");
        uiinput::Click(slot, slot->rect().center());
        uiinput::Key(slot, Qt::Key_Down);
        // ... and even were the controls to take it, the run would not.
        slot->setCurrentIndex(5);
        child<QWidget>("reDays")->setProperty("text", QStringLiteral("1"));
        child<QAbstractButton>("cbComp")->setChecked(true);
        child<QAbstractButton>("rbOverwrite2")->setChecked(true);
        window->cbTimeSlotChange();
        // Closing is refused while the run works, not put off until later.
        window->close();
    });
    clickButton("bbStart");
    ASSERT_TRUE(fired);
    EXPECT_TRUE(running) << "the change came during the run";
    EXPECT_TRUE(enabled.isEmpty()) << enabled.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(saveDuring);
    EXPECT_EQ(run.Options.TmPeriod.Mode, tmLastDays) << "the window took the change for the next run";
    EXPECT_TRUE(run.Options.Compress);
    const QString log = run.Log.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("  %1 files copied").arg(kFiles))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Skipped")));
    for (int i = 0; i < kFiles; ++i) {
        const QString copy = out + QLatin1Char('/') + fileName(i);
        EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
        EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".gz"))) << "compression was off at the start";
    }
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    // Afterwards the controls work again, Save with its own state.
    EXPECT_TRUE(child("cbTimeSlot")->isEnabled());
    EXPECT_TRUE(child("bbSave")->isEnabled());
    EXPECT_TRUE(child("bbStart")->isEnabled());
}

} // namespace
