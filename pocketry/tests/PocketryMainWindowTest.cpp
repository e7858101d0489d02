// Pocketry's window with the suite's shared controls and dialogs: the
// destination's history box, folder browser and placeholders, the list
// dialog of uncompressed types, the day edit, the task file dialogs, the
// keys of the window and the images of the file list.

#include "pocketry/PocketryMainWindow.h"
#include "pocketry/PocketryRun.h"

#include "foundation/BuConsts.h"
#include "foundation/ImageLoader.h"
#include "foundation/InitProg.h"
#include "foundation/ProgInfo.h"
#include "foundation/WinApiUtils.h"
#include "platform/MemIniFile.h"
#include "platform/MemoryDevices.h"
#include "product/KvUtils.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/HistoryList.h"
#include "ui/NumberEd.h"
#include "ui/PhDlg.h"
#include "ui/RadioGroup.h"
#include "ui/ShowTextDialog.h"
#include "ui/tests/FormShots.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The open and save dialogs, answered by the test.
struct ScriptedFileDialogs : TViewerStdDialogs
{
    // One path serves both dialogs. An empty one plays the user's cancel, because both methods
    // return whether it holds any text.
    QString answer;
    // The three lists grow together, one entry for each dialog in the order they are opened,
    // whether it opens or saves. Index 1 is therefore the second dialog of a test, and a list size
    // tells how many there were.
    QStringList titles, filters, starts;
    bool OpenFile(QWidget *, const QString &Title, const QString &Dir, const QString &Filter, QString &FileName) override
    {
        titles << Title;
        filters << Filter;
        // For opening, the start is what the caller passes as the folder. SaveFile below puts the
        // proposed file name into the same list.
        starts << Dir;
        FileName = answer;
        return !answer.isEmpty();
    }
    bool SaveFile(QWidget *, const QString &Title, const QString &FileName, const QString &Filter,
                  QString &Chosen) override
    {
        titles << Title;
        filters << Filter;
        starts << FileName;
        // The answer is handed over even when it is empty, so a caller has to go by the return
        // value and not by the text.
        Chosen = answer;
        return !answer.isEmpty();
    }
};

// Gives each test a window on its own run, with a phone in memory and its folders below the test
// environment. Tests change the run or the controls, call the window's handlers directly, and then
// compare the other side. Nothing here loads the device list or the settings; a test that needs
// them does so itself.
class PocketryWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.setEnv("KARVEL_LOGON_TYPE", QStringLiteral("interactive"));
        // The devices are in place before the window exists. A test that needs other ones calls
        // useDevices again and then loads the device list anew.
        useDevices({phone()});
        run.SettingsDir = env.path(QStringLiteral("settings/"));
        run.TaskDir = env.path(QStringLiteral("tasks/"));
        // The task folder is created here because tests save task files straight into it.
        QDir().mkpath(run.TaskDir);
        window = std::make_unique<TPocketryMainWindow>(run);
        // The window gets its settings file by hand, below the test environment. This has to come
        // before LoadSettings or SaveSettings, and again for each window a test builds itself.
        window->IniName = env.path(QStringLiteral("Pocketry.ini"));
    }
    void TearDown() override
    {
        // The window goes first, while the run it was built on and the scripted dialogs still
        // exist.
        window.reset();
        // The dialogs are set for the whole process, so they are taken back after each test, also
        // after one that never replaced them.
        SetViewerStdDialogs(nullptr);
    }

    // "Phone" on battery power at 60 %, its storage "S" with three files.
    static MemoryDevice phone()
    {
        MemoryDevice d;
        d.id = QStringLiteral("d");
        d.friendlyName = QStringLiteral("Phone");
        // The value 0 is the battery power that the battery image test further down relies on,
        // together with the level of 60.
        d.deviceProperties[DeviceProperty::PowerSource] = DeviceValue::Number(DeviceValue::vtUInt32, 0);
        d.deviceProperties[DeviceProperty::PowerLevel] = DeviceValue::Number(DeviceValue::vtUInt32, 60);
        MemoryObject s;
        s.id = QStringLiteral("s");
        // The storage hangs below the fixed id "DEVICE", the root of the device. The files then
        // name the storage "s" as their parent.
        s.parentId = QStringLiteral("DEVICE");
        s.name = QStringLiteral("S");
        s.folder = true;
        // The storage has to stay the first object, as the test of the warning image makes
        // objects[0] fail.
        d.objects.append(s);
        // Three extensions for three kinds of image: a picture, a sound and a file of no special
        // type. The name also serves as the id.
        for (const char *name : {"a.jpg", "b.mp3", "c.bin"}) {
            MemoryObject f;
            f.id = QString::fromLatin1(name);
            f.parentId = QStringLiteral("s");
            f.name = f.id;
            f.data = QByteArray(10, 'x');
            f.modified = QDateTime(QDate(2026, 1, 1), QTime(1, 0));
            d.objects.append(f);
        }
        return d;
    }
    void useDevices(const QList<MemoryDevice> &ADevices)
    {
        // The old scope ends before the new one begins. A plain assignment would build the new one
        // first and destroy the old one after it, so the two would overlap.
        scoped.reset();
        scoped = std::make_unique<ScopedDeviceBackend>(std::make_shared<MemoryDeviceBackend>(ADevices));
    }

    // Finds a control by its object name. A wrong name or type is recorded as a failure, but the
    // test goes on with a null pointer, because the ASSERT macros cannot be used in a function
    // that returns a value.
    template <class T> T *child(const char *AName) const
    {
        T *w = window->findChild<T *>(QString::fromLatin1(AName));
        EXPECT_NE(w, nullptr) << AName;
        return w;
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // window goes before the run, and the environment with its files goes last.
    testsupport::TestEnvironment env;
    std::unique_ptr<ScopedDeviceBackend> scoped;
    TPocketryRun run;
    std::unique_ptr<TPocketryMainWindow> window;
};

TEST(PocketryWindowImages, TablesOfTypesAndBatteryLevels)
{
    struct Case { TContentType type; int image; };
    // The last row holds the types without an image of their own. Unspecified, folder and a number
    // outside the known types, 999, must all give image 0 and not run past a table.
    for (const Case &c : {Case{ctImage, 7}, Case{ctDocument, 2}, Case{ctContact, 6}, Case{ctAudio, 8},
                          Case{ctVideo, 9}, Case{ctTelevision, 10}, Case{ctPlayList, 11}, Case{ctMemo, 4},
                          Case{ctEmail, 12}, Case{ctProgram, 13}, Case{ctGenericFile, 14}, Case{ctCalendar, 15},
                          Case{ctGenericMessage, 3}, Case{ctTypeCertificate, 5}, Case{ctMediaCast, 16},
                          Case{ctUnspecified, 0}, Case{ctFolder, 0}, Case{TContentType(999), 0}})
        EXPECT_EQ(ContentTypeImageIndex(c.type), c.image) << int(c.type);
    // Both sides of each limit are checked: 76 to 100 gives 3, 51 to 75 gives 2, 26 to 50 gives 1
    // and 0 to 25 gives 0.
    for (const auto &[level, image] : {std::pair{100u, 3}, std::pair{76u, 3}, std::pair{75u, 2}, std::pair{51u, 2},
                                       std::pair{50u, 1}, std::pair{26u, 1}, std::pair{25u, 0}, std::pair{0u, 0}})
        EXPECT_EQ(BatteryImageIndex(level), image) << level;
    // The position counts the characters before the insertion: 3 puts the placeholder right behind
    // "/bu". A position outside the text, such as -1 or 99, appends it at the end.
    EXPECT_EQ(InsertPlaceholder(QStringLiteral("/bu/x"), 3, QStringLiteral("%date%")), QStringLiteral("/bu%date%/x"));
    EXPECT_EQ(InsertPlaceholder(QStringLiteral("/bu"), -1, QStringLiteral("%date%")), QStringLiteral("/bu%date%"));
    EXPECT_EQ(InsertPlaceholder(QStringLiteral("/bu"), 99, QStringLiteral("%date%")), QStringLiteral("/bu%date%"));
}

TEST_F(PocketryWindow, TheDestinationIsAHistoryBoxKeptInTheSettings)
{
    // History0 is the newest entry. Loading fills the list in this order and puts that first entry
    // into the edit.
    env.writeFile(QStringLiteral("Pocketry.ini"), "[Destination]\nHistory0=/b/one\nHistory1=/b/two\n");
    window->LoadSettings();
    auto *dest = child<THistoryCombo>("edDestDir");
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->History().Strings(), (QStringList{QStringLiteral("/b/one"), QStringLiteral("/b/two")}));
    EXPECT_EQ(dest->currentText(), QStringLiteral("/b/one"));
    // Text set in the edit is not in the history yet; it gets there when the settings are saved.
    dest->setEditText(QStringLiteral("/b/three"));
    window->SaveSettings(true);
    THistoryList read;
    // The file is read with a separate list, so the check covers what was written and not what the
    // box still holds. The new entry is first and the two old ones have moved down by one.
    read.LoadFromIni(window->IniName, QStringLiteral("Destination"));
    EXPECT_EQ(read.Strings(), (QStringList{QStringLiteral("/b/three"), QStringLiteral("/b/one"), QStringLiteral("/b/two")}));
}

TEST_F(PocketryWindow, TheFolderBrowserPutsTheChosenFolderOnTop)
{
    window->LoadSettings();
    const QString folder = env.path(QStringLiteral("target"));
    QDir().mkpath(folder);
    auto *dest = child<THistoryCombo>("edDestDir");
    // The text goes on behind the existing folder with a level that exists only once the
    // placeholder is expanded, so it cannot be browsed to as it stands.
    dest->setEditText(folder + QStringLiteral("/%date%/x"));
    run.TaskName = env.path(QStringLiteral("tasks/t.pkj"));
    TDialogSeam seam;
    QString offered;
    // The function runs while the dialog is open. The offered folder has to be read here, before
    // the click on OK ends the dialog.
    seam.Act([&](TKarvelDialog &d) {
        auto *box = d.findChild<QComboBox *>(QStringLiteral("cbxSelectedDir"));
        offered = box->currentText();
        d.findChild<QPushButton *>(QStringLiteral("btbOK"))->click();
    });
    window->bbDestDirClick();
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().at(0).Title, QStringLiteral("Select destination directory"));
    // It starts at the folder before the first level with a placeholder.
    EXPECT_TRUE(offered.startsWith(folder)) << offered.toStdString();
    // OK was pressed without a change, so the folder replaces the whole text, and the part with
    // the placeholder is gone.
    EXPECT_EQ(dest->currentText(), folder);
    // value(0) gives an empty string for an empty history, so a missing entry fails the check
    // instead of ending the program.
    EXPECT_EQ(dest->History().Strings().value(0), folder);
    EXPECT_EQ(run.EditStatus, esChanged);
}

TEST_F(PocketryWindow, APlaceholderGoesWhereTheCaretWasLeft)
{
    auto *dest = child<THistoryCombo>("edDestDir");
    dest->setEditText(QStringLiteral("/backup/phone"));
    QLineEdit *edit = dest->lineEdit();
    // Position 7 lies right behind "/backup", which has seven characters.
    edit->setCursorPosition(7);
    // Moving the caret in code sends no key event. The release of a key is sent by hand, as that
    // is when the window notes the position.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
    // Typing elsewhere afterwards does not move it: only the box's own keys.
    edit->setCursorPosition(0);
    // The item is looked up by its word, so the test does not depend on the order of the
    // placeholders in the dialog. The limit of 20 ends the search if the word is missing, and
    // dateItem then stays at -1.
    int dateItem = -1;
    for (int i = 0; i < 20 && dateItem < 0; ++i)
        if (PlaceholderWord(QStringLiteral("tsPortable"), i, 0) == QLatin1String("%date%"))
            dateItem = i;
    ASSERT_GE(dateItem, 0);
    TDialogSeam seam;
    QString page;
    seam.Act([&](TKarvelDialog &d) {
        // The cast holds because bbPhDirClick opens this dialog and no other is expected here. The
        // page name is copied out while the dialog still exists.
        page = static_cast<TPlaceHolderDialog &>(d).CurrentPage()->objectName();
        d.findChild<TRadioGroup *>(QStringLiteral("PortablePlaceholderRG"))->SetItemIndex(dateItem);
        d.findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
    window->bbPhDirClick();
    EXPECT_EQ(page, QStringLiteral("tsPortable"));
    // The position noted at the key release, 7, was used and not the later 0: "/backup", then
    // "%date%", then "/phone". With 0 the placeholder would stand in front.
    EXPECT_EQ(dest->currentText(), QStringLiteral("/backup%date%/phone"));

    // Cancelled: nothing changes.
    seam.Answer(mrCancel);
    window->bbPhDirClick();
    EXPECT_EQ(dest->currentText(), QStringLiteral("/backup%date%/phone"));
}

TEST_F(PocketryWindow, UncompressedTypesAreEditedInTheListDialog)
{
    run.TaskName = env.path(QStringLiteral("tasks/t.pkj"));
    run.Options.AktNoComp = {QStringLiteral("jpg"), QStringLiteral("zip")};
    // ShowOptions carries the options of the run into the controls; changing the run alone does
    // not reach the window.
    window->ShowOptions();
    TDialogSeam seam;
    QString title;
    QStringList shown;
    seam.Act([&](TKarvelDialog &d) {
        title = d.windowTitle();
        auto *list = d.findChild<QListWidget *>(QStringLiteral("lbxStringList"));
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        // A type in capitals and an empty row, as a user may leave them. The first has to come
        // back in small letters, the second has to vanish.
        list->addItem(QStringLiteral("MKV"));
        list->addItem(QString());
        d.findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
    window->bbNoCompClick();
    EXPECT_EQ(title, QStringLiteral("File types not to compress"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("jpg"), QStringLiteral("zip")}));
    // The result is sorted as well: "mkv" was added last but stands between "jpg" and "zip". The
    // edit below shows the same list joined with commas.
    EXPECT_EQ(run.Options.AktNoComp, (QStringList{QStringLiteral("jpg"), QStringLiteral("mkv"), QStringLiteral("zip")}));
    EXPECT_EQ(child<QLineEdit>("NoCompList")->text(), QStringLiteral("jpg, mkv, zip"));
    EXPECT_EQ(run.EditStatus, esChanged);

    // Cancel keeps the list but still counts as a change of the task.
    run.EditStatus = esSaved;
    seam.Answer(mrCancel);
    window->bbNoCompClick();
    EXPECT_EQ(run.Options.AktNoComp.size(), 3);
    EXPECT_EQ(run.EditStatus, esChanged);
}

TEST_F(PocketryWindow, TheDaysAreANumberEditWithArrows)
{
    run.TaskName = env.path(QStringLiteral("tasks/t.pkj"));
    run.Options.TmPeriod.Mode = tmLastDays;
    run.Options.TmPeriod.Days = 7;
    window->ShowOptions();
    // The window has to be shown: isVisible is false for a control whose window is hidden,
    // whatever the slot.
    window->show();
    auto *days = child<TRangeEdit>("reDays");
    auto *arrows = child<TNumUpDown>("udDays");
    ASSERT_TRUE(days && arrows);
    EXPECT_TRUE(days->isVisible());
    EXPECT_TRUE(arrows->isVisible());
    EXPECT_EQ(days->text(), QStringLiteral("7"));
    EXPECT_EQ(days->MinValue(), 1);
    EXPECT_EQ(days->MaxValue(), 9999);
    // The status starts at saved, so the change seen below comes from the arrow.
    run.EditStatus = esSaved;
    // StepUp moves the value from 7 to 8 but is not a click, so the signal a click would bring is
    // emitted after it.
    arrows->StepUp();
    emit arrows->OnUpClick();
    // The options follow the controls only when ReadControls is called. Until then the run still
    // has its 7 days.
    window->ReadControls();
    EXPECT_EQ(run.Options.TmPeriod.Days, 8);
    EXPECT_EQ(run.EditStatus, esChanged);
    // 20000 lies above the maximum of 9999, and the limit is what reaches the options.
    days->SetValue(20000);
    window->ReadControls();
    EXPECT_EQ(run.Options.TmPeriod.Days, 9999);
    // "All before" shows only the to-date.
    auto *slot = child<QComboBox>("cbTimeSlot");
    // Choosing an index in code is not a user's choice, so the handler that shows and hides the
    // controls is called by hand.
    slot->setCurrentIndex(2);
    window->cbTimeSlotChange();
    EXPECT_FALSE(days->isVisible());
    EXPECT_FALSE(arrows->isVisible());
    EXPECT_FALSE(child<QWidget>("FromDate")->isVisible());
    EXPECT_TRUE(child<QWidget>("ToDate")->isVisible());
    window->hide();
}

TEST_F(PocketryWindow, TaskFilesGoThroughTheFileDialogs)
{
    // The test keeps its own pointer to the dialogs, to change the answer between calls and to
    // read what was asked.
    auto dialogs = std::make_shared<ScriptedFileDialogs>();
    SetViewerStdDialogs(dialogs);
    // The list comes first, as SelectDevice takes an index into it.
    run.LoadDeviceList(QString());
    run.SelectDevice(0, true);
    // The button is reached through its Qt property, so the test needs no particular class for it.
    // It stands for a choice of the user that saving has to pick up.
    child<QWidget>("rbOverwrite1")->setProperty("checked", true);
    dialogs->answer = env.path(QStringLiteral("tasks/mine.pkj"));
    window->bbSaveAsClick();
    ASSERT_EQ(dialogs->titles.size(), 1);
    EXPECT_EQ(dialogs->titles.at(0), QStringLiteral("Save backup configuration for portable device"));
    EXPECT_EQ(dialogs->filters.at(0), QStringLiteral("Backup tasks|*.pkj|all|*.*"));
    // The run has no task name yet, so the dialog starts in the task folder. Once a task is saved,
    // the next dialog starts at that file.
    EXPECT_EQ(dialogs->starts.at(0), run.TaskDir);
    ASSERT_TRUE(QFileInfo::exists(dialogs->answer));
    EXPECT_EQ(run.TaskName, dialogs->answer);
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("mine")));

    // Cancelled open: the task stays.
    dialogs->answer.clear();
    // The dialog is called and recorded, but it returns false, so the name of the saved task has
    // to stay.
    window->bbOpenClick();
    EXPECT_EQ(dialogs->titles.at(1), QStringLiteral("Load backup configuration for portable device"));
    EXPECT_EQ(dialogs->starts.at(1), env.path(QStringLiteral("tasks/mine.pkj")));
    EXPECT_EQ(run.TaskName, env.path(QStringLiteral("tasks/mine.pkj")));

    // Opening the saved task again restores its overwrite rule.
    run.Options.Overwrite = 0;
    window->ShowOptions();
    run.EditStatus = esSaved;
    dialogs->answer = env.path(QStringLiteral("tasks/mine.pkj"));
    window->bbOpenClick();
    EXPECT_EQ(run.Options.Overwrite, 1);
    EXPECT_TRUE(child<QWidget>("rbOverwrite1")->property("checked").toBool());
}

TEST_F(PocketryWindow, TheTodayFromTimeSurvivesEverySlotATaskSaveAndQuit)
{
    // The from-box shows a date under most slots and the time only under
    // "Today from": switching slots must lose neither. Also with a time an
    // older file holds in a 12-hour language.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME"})
        env.unsetEnv(name);
    // The variables removed above outrank LANG; with one of them left over from the machine, LANG
    // would not decide.
    env.setEnv("LANG", QStringLiteral("en_US.UTF-8"));
    // The format settings are global. They are kept here and put back at the end, so that later
    // tests get their own formats.
    const platform::TFormatSettings saved = ProgFormatSettings;
    ProgFormatSettings = platform::formatSettingsForLocale(QLocale(QStringLiteral("en_US")));
    struct Case
    {
        // The time as the file holds it, as the box has to show it, and as it has to be written
        // back. The written form has 24 hours and seconds in both rows: "7:30 PM" becomes
        // "19:30:00".
        const char *stored;
        QTime read;
        const char *written;
    } cases[] = {{"07:30:00", QTime(7, 30), "07:30:00"}, {"7:30 PM", QTime(19, 30), "19:30:00"}};
    auto dialogs = std::make_shared<ScriptedFileDialogs>();
    SetViewerStdDialogs(dialogs);
    auto iniText = [](const QString &AFile) {
        const QByteArray bytes = testsupport::readFile(AFile);
        // The files are UTF-16 with a mark of two bytes in front. The mark is skipped, and the
        // rest is halved to get the number of characters: 12 bytes give (12 - 2) / 2 = 5.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case starts with a new window, so no time or date remembered by the one before can
        // hide a loss.
        window = std::make_unique<TPocketryMainWindow>(run);
        window->IniName = env.path(QStringLiteral("Pocketry.ini"));
        // The slot starts at 0, where the from-time is not in use. The time and both dates have to
        // be remembered from loading on.
        env.writeFile(QStringLiteral("Pocketry.ini"), QByteArray("[TimeSlot]\nTimeMode=0\nDayTime=") + c.stored
                                                          + "\nDateFrom=2026-01-10\nDateTo=2026-02-10\n");
        window->LoadSettings();
        window->show();
        auto *slot = child<QComboBox>("cbTimeSlot");
        auto *from = child<QDateTimeEdit>("FromDate");
        // As the user picks a slot.
        auto pick = [slot](int AIndex) {
            // setCurrentIndex does not send activated, which Qt keeps for choices of the user, so
            // the signal is emitted by hand.
            slot->setCurrentIndex(AIndex);
            emit slot->activated(AIndex);
        };
        // The way leads through slots that use the box for a date, and through 0, before it ends
        // at 4, "Today from".
        for (int index : {1, 3, 5, 6, 0, 4})
            pick(index);
        EXPECT_EQ(from->time(), c.read);
        // A new time under "Today from", a new date under "All since".
        from->setTime(QTime(8, 15));
        pick(1);
        // The date comes from the settings file. Neither the slots passed on the way nor the time
        // set just before may have touched it.
        EXPECT_EQ(from->date(), QDate(2026, 1, 10));
        from->setDate(QDate(2026, 1, 5));
        // Index 4 comes last again, so the box shows the time once more, and it has to be the new
        // one.
        for (int index : {2, 3, 4})
            pick(index);
        EXPECT_EQ(from->time(), QTime(8, 15));
        // The task is saved under a slot that is neither "All since" nor "Today from". The time
        // and the date must be written from what the window remembers, not from what the box shows
        // now.
        pick(5);
        dialogs->answer = env.path(QStringLiteral("tasks/slot.pkj"));
        window->bbSaveAsClick();
        const QString task = iniText(dialogs->answer);
        EXPECT_TRUE(task.contains(QStringLiteral("DayTime=08:15:00\r\n"))) << task.toStdString();
        EXPECT_TRUE(task.contains(QStringLiteral("DateFrom=2026-01-05\r\n"))) << task.toStdString();
        EXPECT_TRUE(task.contains(QStringLiteral("TimeMode=5\r\n")));
        // Closing writes the settings file, which has to hold the same two values as the task.
        window->close();
        const QString settings = iniText(window->IniName);
        EXPECT_TRUE(settings.contains(QStringLiteral("DayTime=08:15:00\r\n"))) << settings.toStdString();
        EXPECT_TRUE(settings.contains(QStringLiteral("DateFrom=2026-01-05\r\n")));

        // Started again and quit at once under another slot: the time stays.
        env.writeFile(QStringLiteral("Pocketry.ini"), QByteArray("[TimeSlot]\nTimeMode=0\nDayTime=") + c.stored + "\n");
        window = std::make_unique<TPocketryMainWindow>(run);
        window->IniName = env.path(QStringLiteral("Pocketry.ini"));
        window->LoadSettings();
        window->show();
        window->close();
        // The value is the same but the form is settled: "7:30 PM" was read and "19:30:00" is
        // written.
        EXPECT_TRUE(iniText(window->IniName).contains(QStringLiteral("DayTime=%1\r\n").arg(QLatin1String(c.written))))
            << iniText(window->IniName).toStdString();
    }
    ProgFormatSettings = saved;
}

TEST_F(PocketryWindow, ATimeSlotValueThatCannotBeReadIsKeptUntilTheUserSetsIt)
{
    // A German desktop: 03/04/2025 is no German date and other languages
    // read it two ways; 20/11/2026 reads one way only. Start and quit lose
    // neither; a date the user sets replaces the kept text.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME"})
        env.unsetEnv(name);
    env.setEnv("LANG", QStringLiteral("de_DE.UTF-8"));
    const platform::TFormatSettings saved = ProgFormatSettings;
    ProgFormatSettings = platform::formatSettingsForLocale(QLocale(QStringLiteral("de_DE")));
    auto iniText = [](const QString &AFile) {
        const QByteArray bytes = testsupport::readFile(AFile);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    };
    // Stands for a start of the program. It can be called again in the same test and then reads
    // the file the last window wrote on closing.
    auto start = [&] {
        window = std::make_unique<TPocketryMainWindow>(run);
        window->IniName = env.path(QStringLiteral("Pocketry.ini"));
        window->LoadSettings();
        window->show();
    };
    // One value that cannot be read stands among good ones, so the test shows that it does not
    // drag the others down with it.
    env.writeFile(QStringLiteral("Pocketry.ini"), "[TimeSlot]\nTimeMode=3\nDateFrom=03/04/2025\nDateTo=20/11/2026\n"
                                                  "DayTime=07:30:00\nDays=12\n");
    start();
    // The slot cannot be kept: everything is selected.
    EXPECT_EQ(child<QComboBox>("cbTimeSlot")->currentIndex(), 0);
    // Day 20 cannot be a month, so the text has one reading, 20 November, and is taken over as a
    // date.
    EXPECT_EQ(child<QDateTimeEdit>("ToDate")->date(), QDate(2026, 11, 20));
    window->close();
    QString settings = iniText(window->IniName);
    // The box showed slot 0, yet the 3 from the file is written back, together with the unread
    // date letter by letter. The date that could be read is written in the ISO form instead.
    for (const char *kept : {"TimeMode=3", "DateFrom=03/04/2025", "DateTo=2026-11-20", "DayTime=07:30:00", "Days=12"})
        EXPECT_TRUE(settings.contains(QString::fromLatin1(kept) + QStringLiteral("\r\n"))) << kept << settings.toStdString();

    // The user picks the slot again and sets its first day.
    start();
    auto *slot = child<QComboBox>("cbTimeSlot");
    slot->setCurrentIndex(3);
    emit slot->activated(3);
    // The date set here is 3 April 2025, one of the two readings of the kept text. Setting it
    // settles the question, and the ISO form takes the place of the old text.
    child<QDateTimeEdit>("FromDate")->setDate(QDate(2025, 4, 3));
    window->close();
    settings = iniText(window->IniName);
    for (const char *kept : {"TimeMode=3", "DateFrom=2025-04-03", "DateTo=2026-11-20"})
        EXPECT_TRUE(settings.contains(QString::fromLatin1(kept) + QStringLiteral("\r\n"))) << kept << settings.toStdString();
    ProgFormatSettings = saved;
}

TEST_F(PocketryWindow, SpaceShowsFilesF11ShowsTheHint)
{
    run.TaskName = env.path(QStringLiteral("tasks/t.pkj"));
    run.LoadDeviceList(QString());
    run.SelectDevice(0, false);
    auto *tree = child<QTreeWidget>("tvObjects");
    auto *files = child<QTreeWidget>("lvFiles");
    // The top item of the tree is the device itself; its first child is the storage with the three
    // files.
    QTreeWidgetItem *storage = tree->topLevelItem(0)->child(0);
    ASSERT_NE(storage, nullptr);
    tree->setCurrentItem(storage);
    // The list is emptied after the storage became current, so the files found below can come only
    // from the space key.
    files->clear();
    run.EditStatus = esSaved;
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // The event goes straight to the tree, so the window need not be shown or have the focus yet.
    QApplication::sendEvent(tree, &space);
    ASSERT_EQ(files->topLevelItemCount(), 3);
    EXPECT_EQ(run.EditStatus, esSaved) << "the space key changes no option";
    EXPECT_EQ(child<QLabel>("laFiles")->text(), QStringLiteral("Files (3)"));
    // Each file has its content type's image.
    for (int i = 0; i < files->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = files->topLevelItem(i);
        // The list keeps the index of the image in its own data role, next to the icon, where it
        // can be compared without looking at pixels.
        const int image = item->data(0, Qt::UserRole + 1).toInt();
        // The same numbers as in the table of types at the top: 7 for an image, 8 for audio, 14
        // for a generic file.
        const int expected = item->text(0) == QLatin1String("a.jpg") ? 7 : item->text(0) == QLatin1String("b.mp3") ? 8 : 14;
        EXPECT_EQ(image, expected) << item->text(0).toStdString();
    }
    // The battery of a device on battery power at 60 %.
    EXPECT_EQ(child<QLabel>("imgBattery")->property("ImageIndex").toInt(), 2);

    window->show();
    window->activateWindow();
    tree->setFocus();
    TDialogSeam seam;
    // The answer has to be waiting before the key is sent, as the hint opens while the event is
    // handled.
    seam.Answer(mrOk);
    QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QApplication::sendEvent(tree, &f11); // the tree leaves it to the window
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().at(0).Text, QStringLiteral("Select the directories to be backed up"));
    window->hide();
}

TEST_F(PocketryWindow, AnUnattendedRunThatWaitsShowsTheDeviceItRead)
{
    // Started with "force" and "close", the window on the offscreen
    // platform keeps nothing up to date while the run reads the device; a
    // device that is not ready (nothing on it) and a No to the question
    // leave the window open, which then shows what was read.
    MemoryDevice empty;
    // The device has a name and an id but no objects, not even a storage. This is what makes the
    // run call it not ready.
    empty.id = QStringLiteral("e");
    empty.friendlyName = QStringLiteral("Empty");
    useDevices({empty});
    // DeviceName has to match the friendly name above, as the task finds its device by it.
    env.writeFile(QStringLiteral("tasks/t.pkj"), "[Config]\nDeviceName=Empty\nDirCount=0\n");
    run.TaskName = env.path(QStringLiteral("tasks/t.pkj"));
    // Both switches are needed for a run without a user; force alone would not close the program.
    run.ForceTask = run.CloseProg = true;
    TDialogSeam seam;
    seam.Answer(mrNo);
    // The handler of the start timer is called directly, so the whole run, with its question, is
    // over when it returns.
    window->tmStartTimer();
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_TRUE(seam.Shown().at(0).Text.startsWith(QStringLiteral("Portable device \"Empty\" is not ready!")));
    // The device was listed, its root stands in the tree and its name in the title, although the
    // task was refused.
    EXPECT_EQ(child<QListWidget>("lbDevices")->count(), 1);
    EXPECT_EQ(child<QTreeWidget>("tvObjects")->topLevelItemCount(), 1);
    EXPECT_EQ(child<QGroupBox>("gbDevice")->title(), QStringLiteral("Empty"));
}

TEST_F(PocketryWindow, ATreeWithErrorsShowsTheWarningImage)
{
    auto *warning = child<QLabel>("imgWarning");
    run.LoadDeviceList(QString());
    run.SelectDevice(0, false);
    // isHidden asks for the label's own state. The window is never shown here, so isVisible would
    // be false with and without errors.
    EXPECT_TRUE(warning->isHidden());
    // A folder that cannot be listed.
    MemoryDevice d = phone();
    // The first object is the storage, so listing its files fails while the device itself still
    // opens.
    d.objects[0].enumFail = HR_E_FAIL;
    useDevices({d});
    // The list has to be loaded again after the change of devices, or the run would go on with the
    // first phone.
    run.LoadDeviceList(QString());
    run.SelectDevice(0, false);
    EXPECT_FALSE(warning->isHidden());
    EXPECT_FALSE(warning->pixmap().isNull());
    // The image alone does not say what is wrong; the tooltip carries the message.
    EXPECT_EQ(warning->toolTip(), QStringLiteral("Errors occurred when reading the directory structure"));
}

TEST_F(PocketryWindow, TheTimeSlotItemsAreDrawnWithALeadingBlank)
{
    auto *slot = child<QComboBox>("cbTimeSlot");
    QAbstractItemDelegate *delegate = slot->itemDelegate();
    ASSERT_NE(delegate, nullptr);
    // A new QImage has undefined pixels. The checks below hold only if the delegate fills the
    // background itself.
    QImage image(120, 20, QImage::Format_ARGB32);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.palette = slot->palette();
    option.state = QStyle::State_Selected | QStyle::State_Enabled;
    {
        // The painter lives in a block of its own, so that it has finished with the image before a
        // pixel is read.
        QPainter painter(&image);
        delegate->paint(&painter, option, slot->model()->index(1, 0));
    }
    // Pixel (1, 1) lies in the leading blank, where no letter can cover it, so it shows the plain
    // background: the highlight colour for a selected item, the base colour for the others.
    EXPECT_EQ(image.pixelColor(1, 1), slot->palette().highlight().color());
    option.state = QStyle::State_Enabled;
    {
        QPainter painter(&image);
        delegate->paint(&painter, option, slot->model()->index(1, 0));
    }
    EXPECT_EQ(image.pixelColor(1, 1), slot->palette().base().color());
}

TEST_F(PocketryWindow, AsRegularExpressionShowsTheKindOfFilterAlsoWhenItIsOff)
{
    auto *regular = child<QLabel>("lbRegular");
    struct Case { const char *ini; bool shown; const char *mask; };
    // The kind of filter and its mode are independent. Mode 0 shows "All files" whatever the mask,
    // 1 puts "only" and 2 "all except" in front of it, while the label follows Regular alone.
    for (const Case &c : {Case{"Regular=1\nFilterMode=0\nFilter=^a", true, "All files"},
                          Case{"Regular=1\nFilterMode=1\nFilter=^a", true, "only ^a"},
                          Case{"Regular=0\nFilterMode=0\nFilter=*.jpg", false, "All files"},
                          Case{"Regular=0\nFilterMode=2\nFilter=*.jpg", false, "all except *.jpg"}}) {
        env.writeFile(QStringLiteral("Pocketry.ini"), QByteArray("[FileFilter]\n") + c.ini + "\n");
        // The same window loads all four files in turn, so each load also has to undo what the one
        // before left in the label and the mask.
        window->LoadSettings();
        EXPECT_EQ(!regular->isHidden(), c.shown) << c.ini;
        EXPECT_EQ(child<QLineEdit>("edFilterMask")->text(), QString::fromLatin1(c.mask)) << c.ini;
    }
}

TEST(PocketryWindowVersion, NameVersionAndDateComeFromTheProgramFile)
{
    // This test does without the fixture, because the program folder has to be set before the run
    // and the window are built.
    testsupport::TestEnvironment env;
    env.setEnv("KARVEL_LOGON_TYPE", QStringLiteral("interactive"));
    const ScopedDeviceBackend devices(std::make_shared<MemoryDeviceBackend>(QList<MemoryDevice>{}));
    const QString progDir = env.path(QStringLiteral("prog"));
    ASSERT_FALSE(testsupport::installStandin(progDir).isEmpty());
    // The real program file, whose version information the window reads.
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/Pocketry"),
                            progDir + QStringLiteral("/Pocketry")));
    SetProgramDirForTests(progDir, QStringLiteral("Pocketry"));
    const TFileVersionInfo saved = ProgVersionInfo;
    // The global version is cleared, so that the window has to get it from the file and cannot
    // pass with a value left from before.
    ProgVersionInfo = TFileVersionInfo();
    TFileVersionInfo file;
    // The expected version is read from the same file, so the test need not be changed with each
    // new version.
    ASSERT_TRUE(ReadVersionInfo(progDir + QStringLiteral("/Pocketry"), file));
    ASSERT_FALSE(file.Version.isEmpty());
    {
        // The block ends the window and the run before the global version and the program folder
        // are put back.
        TPocketryRun run;
        TPocketryMainWindow window(run);
        // The title has only the first three parts of the version, while the text of "Info" and
        // the saved task carry it in full.
        EXPECT_EQ(window.ProgVersName, QStringLiteral("Pocketry (") + CutVersion(file.Version, 3) + QLatin1Char(')'));
        EXPECT_FALSE(window.ProgVersDate.isEmpty());
        // "Info" names the program, its version, the date of its file and
        // the main program it belongs to.
        TDialogSeam seam;
        window.findChild<QPushButton *>(QStringLiteral("bbInfo"))->click();
        ASSERT_EQ(seam.Shown().size(), 1);
        const QString about = seam.Shown().at(0).Text;
        EXPECT_TRUE(about.startsWith(QStringLiteral("Pocketry") + GetBitnessText() + QStringLiteral(" (Version ")
                                     + file.Version + QStringLiteral(") - ") + window.ProgVersDate + QStringLiteral("\r\n")))
            << about.toStdString();
        EXPECT_TRUE(about.contains(QStringLiteral("Part of program package:"))) << about.toStdString();
        // A saved task names the program and its version.
        ASSERT_TRUE(run.SaveTask(env.path(QStringLiteral("t.pkj"))));
        // The task is read as a plain ini file and not through the run, so the check sees the
        // names and values as they stand on disk.
        const TMemIniFile task(env.path(QStringLiteral("t.pkj")));
        EXPECT_EQ(task.ReadString(QStringLiteral("Unicode"), QStringLiteral("Program"), QString()), QStringLiteral("Pocketry"));
        EXPECT_EQ(task.ReadString(QStringLiteral("Unicode"), QStringLiteral("Version"), QString()), file.Version);
    }
    ProgVersionInfo = saved;
    ResetProgramDirForTests();
}

TEST_F(PocketryWindow, LooksRightLightAndDark)
{
    // The icon packs as the program's "plain" design loads them.
    window.reset();
    // The images are looked up from the program folder, so the folder and the start arguments have
    // to be set before the packs are loaded.
    SetProgramDirForTests(QCoreApplication::applicationDirPath());
    SetStartArguments({QStringLiteral("/design:plain")});
    LoadIconPacks(QStringLiteral("images"), {QStringLiteral("content"), QStringLiteral("dialogs")});
    // The pictures would be compared with the wrong icons if the design was not taken, so the test
    // stops here.
    ASSERT_EQ(IconStyle(), 1);
    // The window is built again only now, with the icon packs in place.
    window = std::make_unique<TPocketryMainWindow>(run);
    window->IniName = env.path(QStringLiteral("Pocketry.ini"));
    window->LoadSettings();
    run.Options.TmPeriod.Mode = tmLastDays;
    run.Options.Compress = true;
    window->ShowOptions();
    run.LoadDeviceList(QString());
    run.SelectDevice(0, true);
    // A fixed size, as pictures can be compared only when their sizes agree.
    window->resize(1000, 760);
    // CheckShots gets a function and not a finished picture, so the window is drawn at the moment
    // it asks for one.
    formshots::CheckShots(QStringLiteral("pocketry-main"), [this] {
        window->show();
        // Waiting layout and paint events are handled first, or the picture could show a
        // half-arranged window.
        QCoreApplication::processEvents();
        return window->grab().toImage();
    });
    window->hide();
    // Arguments, program folder and icon packs belong to the whole process. They are undone here,
    // so that later tests do not run with this design.
    ResetStartArguments();
    ResetProgramDirForTests();
    LoadIconPacks(QStringLiteral("images"), {});
    IconPacks.Clear();
}

} // namespace
