/*
 * Drives the main window through its widgets as a user would and checks what ends up in the list,
 * the settings file, the desktop launcher and the wizard's calls. CadenzoMainTest gives each test
 * a fresh environment; writeSchedules prepares the settings file, open shows a window that reads
 * it, and fillEditor and Click operate it. RecordingWizard stands in for the task wizard except
 * where a test builds the window without it. Dialogs are handled through TDialogSeam, whose
 * actions and answers have to be queued before the click or start that brings the dialog up. Two
 * plain tests check helper functions without the main window.
 */
#include "cadenzo/CadenzoMain.h"

#include "foundation/BuConsts.h"
#include "foundation/ImageLoader.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "foundation/WinShell.h"
#include "platform/FormatSettings.h"
#include "platform/LogonType.h"
#include "schedule/WinTask.h"
#include "testsupport/StandinRecord.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/NumberEd.h"
#include "ui/RadioGroup.h"
#include "ui/tests/FormShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using testsupport::readFile;

// The wizard as the window sees it, recording its calls.
class RecordingWizard : public TCadenzoTaskWizard
{
public:
    struct Call
    {
        int index;
        TKvAction kind;
        QString path, task, options;
        bool retry;
    };
    void InitTaskScheduler(TWinTaskScheduler *Scheduler) override { scheduler = Scheduler; }
    // Also false until the window has handed over a scheduler, so enabled buttons prove that
    // InitTaskScheduler was called.
    bool IsAvailable() const override { return available && scheduler; }
    int GetActiveTasks(const QString &Filter, QStringList &List) override
    {
        filter = Filter;
        List = tasks;
        return 0;
    }
    int Execute(int AIndex, TKvAction AKvAction, const QString &APath, const QString &ATask,
                const QString &AOptions, bool Retry) override
    {
        calls.append({AIndex, AKvAction, APath, ATask, AOptions, Retry});
        // Queued results are used up in order, then mrOk follows, so a test that queues nothing
        // sees a wizard that succeeds at once.
        return results.isEmpty() ? mrOk : results.takeFirst();
    }

    bool available = true;
    TWinTaskScheduler *scheduler = nullptr;
    QStringList tasks;
    QString filter;
    QList<Call> calls;
    QList<int> results;
};

// Finds a child by its Qt object name, so renaming a widget in the form breaks the tests here.
// EXPECT is used because gtest's fatal assertions need a function returning void; the failure text
// names the missing widget.
template <typename T>
T *Get(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void Click(QWidget &w, const char *name)
{
    // QAbstractButton::click does nothing on a disabled button, so a button that is off by mistake
    // shows up as a missing effect.
    Get<QAbstractButton>(w, name)->click();
}

class CadenzoMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the assertion below: gtest runs TearDown even when SetUp fails, and it must
        // then find the old value to put back.
        savedLcid = LangLcid;
        LangLcid = 0x0409;
        progDir = env.path("prog");
        ASSERT_FALSE(testsupport::installStandin(progDir).isEmpty());
        SetProgramDirForTests(progDir, "Cadenzo");
        task = env.writeFile("My Tasks/docs.buj", "[Task]\r\n");
        photos = env.writeFile("My Tasks/photos.buj", "[Task]\r\n");
        iniName = env.home() + "/.config/Karvel6/Cadenzo.ini";
        env.setEnv(platform::LogonTypeVariable, "interactive");
    }
    void TearDown() override
    {
        ResetProgramDirForTests();
        LangLcid = savedLcid;
        // Runs after LangLcid is restored, since the format settings are rebuilt from it and would
        // otherwise carry the English names into the next test.
        InitFormatSettings(LangLcid);
    }

    // Writes the list as the program itself would. The schedules carry no LoadedCounters, so
    // SaveScheduleFile takes nothing over from an older file. Top and Left are stored as 0, and
    // JobDir is the folder that the shortcut and wizard tests expect to get back.
    void writeSchedules(const TSchedules &list)
    {
        // The settings folder does not exist yet in a new environment, and no window has run that
        // could have made it.
        QDir().mkpath(QFileInfo(iniName).path());
        TScheduleFile data;
        data.JobDir = env.path("My Tasks/");
        data.Schedules = list;
        SaveScheduleFile(iniName, data, "Cadenzo", "6.0.0.1");
    }

    TSchedTask schedule(const QString &name, const QString &file, int cycles, int steps, int firstDay, bool diff)
    {
        TSchedTask s;
        s.SName = name;
        s.Task = file;
        s.Cycles = cycles;
        s.Steps = steps;
        s.FirstDay = firstDay;
        s.Diff = diff;
        return s;
    }

    // The window as the program shows it.
    std::unique_ptr<THauptForm> open(const QStringList &args = {})
    {
        // The window gets only the address of the wizard, which is a fixture member and so
        // outlives every window a test holds.
        auto form = std::make_unique<THauptForm>(args, &wizard);
        form->show();
        return form;
    }

    // The texts of one list row from left to right: name, task file without its path, "A" for an
    // existing scheduled task, cycles, steps, weekday and mode. A row that does not exist gives an
    // empty list, so the comparison fails without a crash.
    QStringList row(THauptForm &form, int index)
    {
        QStringList texts;
        QTreeWidgetItem *item = Get<QTreeWidget>(form, "lvSchedules")->topLevelItem(index);
        for (int c = 0; item && c < item->columnCount(); ++c)
            texts << item->text(c);
        return texts;
    }

    // Enters the values as a user would. Steps has to come before the weekday, because a change of
    // the steps resets the weekday box.
    void fillEditor(THauptForm &form, const TSchedEdit &e)
    {
        Get<QLineEdit>(form, "leName")->setText(e.Name);
        Get<QLineEdit>(form, "leTask")->setText(e.Task);
        Get<TRangeEdit>(form, "edCycles")->SetValue(e.Cycles);
        Get<TRangeEdit>(form, "edSteps")->SetValue(e.Steps);
        // Item 0 of the box is the blank one, so the ISO weekday is also the item index: 5 selects
        // Friday. With other step counts the box is disabled and stays blank.
        if (e.Steps == WeeklySteps)
            Get<QComboBox>(form, "cbWeekDay")->setCurrentIndex(e.FirstDay);
        Get<TRadioGroup>(form, "rgMode")->SetItemIndex(e.Diff ? 0 : 1);
        Get<QCheckBox>(form, "cbSilent")->setChecked(e.Silent);
    }

    testsupport::TestEnvironment env;
    RecordingWizard wizard;
    uint32_t savedLcid = 0;
    QString progDir, task, photos, iniName;
};

TEST_F(CadenzoMainTest, ListShowsTheSchedulesWithTheirScheduledTasks)
{
    writeSchedules({schedule("Docs", task, 2, 7, 3, true), schedule("Photos", photos, 25, 4, 0, false)});
    // "Schedule-docs" has to mark "Docs": the prefix is dropped and case is ignored. "Other"
    // belongs to no schedule and must mark none.
    wizard.tasks = {"Schedule-docs", "Other"};
    auto form = open();
    // The window asks for the tasks that run this program, named by its file name without the
    // folder.
    EXPECT_EQ(wizard.filter, QFileInfo(ProgramFileName()).fileName());
    EXPECT_EQ(row(*form, 0), QStringList({"Docs", "docs.buj", "A", "2", "7", "Wed", "Diff"}));
    EXPECT_EQ(row(*form, 1), QStringList({"Photos", "photos.buj", " ", "25", "4", "", "Incr"}));
    EXPECT_TRUE(Get<QPushButton>(*form, "btnCreateTask")->isEnabled());

    // The first row is in the editor; a click shows another.
    EXPECT_EQ(Get<QLineEdit>(*form, "leName")->text(), "Docs");
    EXPECT_EQ(Get<QComboBox>(*form, "cbWeekDay")->currentIndex(), 3);
    EXPECT_TRUE(Get<QComboBox>(*form, "cbWeekDay")->isEnabled());
    EXPECT_EQ(Get<TRadioGroup>(*form, "rgMode")->ItemIndex(), 0);
    auto *list = Get<QTreeWidget>(*form, "lvSchedules");
    list->setCurrentItem(list->topLevelItem(1));
    // Selecting a row from code does not emit itemClicked, so the click is sent by hand to make
    // the window load the row into its editor.
    emit list->itemClicked(list->topLevelItem(1), 0);
    EXPECT_EQ(Get<QLineEdit>(*form, "leName")->text(), "Photos");
    EXPECT_EQ(Get<QLineEdit>(*form, "leTask")->text(), photos);
    EXPECT_EQ(Get<TRangeEdit>(*form, "edCycles")->GetValue(), 25);
    EXPECT_EQ(Get<TRangeEdit>(*form, "edSteps")->GetValue(), 4);
    EXPECT_FALSE(Get<QComboBox>(*form, "cbWeekDay")->isEnabled());
    EXPECT_EQ(Get<QComboBox>(*form, "cbWeekDay")->currentIndex(), 0);
    EXPECT_EQ(Get<TRadioGroup>(*form, "rgMode")->ItemIndex(), 1);
    form->close();
}

// Adds three schedules, refuses a replacement, removes the last one and compares the file written
// on closing byte for byte. Every dialog on the way takes one queued answer.
TEST_F(CadenzoMainTest, EditorRoundTripIntoTheSettingsFile)
{
    TDialogSeam seam;
    auto form = open();
    EXPECT_EQ(Get<QTreeWidget>(*form, "lvSchedules")->topLevelItemCount(), 0);
    EXPECT_EQ(Get<QComboBox>(*form, "cbWeekDay")->currentIndex(), 1) << "an empty list resets the editor";

    // A schedule without a name is refused with the reason.
    seam.Answer(mrOk);
    Click(*form, "btnAdd");
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Shown().at(0).Text, "Please specify a name for this schedule!");

    fillEditor(*form, {"Docs", task, 3, 7, 5, true, true});
    Click(*form, "btnAdd");
    // The last character lies outside the Basic Multilingual Plane and takes a surrogate pair in
    // UTF-16, which checks that names survive beyond simple 16-bit characters.
    const QString name = QString::fromUtf8("Fotos Größe \xF0\x9F\x93\xB7");
    fillEditor(*form, {name, photos, 25, 4, 0, false, false});
    Click(*form, "btnAdd");
    fillEditor(*form, {"Gone", task, 1, 2, 0, false, false});
    Click(*form, "btnAdd");
    EXPECT_EQ(row(*form, 2), QStringList({"Gone", "docs.buj", " ", "1", "2", "", "Incr"}));
    EXPECT_EQ(form->SelectedIndex(), 2);

    // Replace asks first; No keeps the schedule.
    fillEditor(*form, {"Gone", task, 4, 2, 0, true, false});
    seam.Answer(mrNo);
    Click(*form, "btnReplace");
    EXPECT_EQ(seam.Last().Text, "Replace and reset selected backup schedule \"Gone\"?");
    // The editor already holds 4 cycles; the list must still hold the 1 that was added, as No was
    // the answer.
    EXPECT_EQ(form->State().Schedules().at(2).Cycles, 1);
    seam.Answer(mrYes);
    Click(*form, "btnRemove");
    EXPECT_EQ(seam.Last().Text, "Remove selected backup schedule \"Gone\" from list?");
    // Index 2 was removed from three rows, so RemoveSchedule gives min(2, 2 - 1) = 1.
    EXPECT_EQ(form->SelectedIndex(), 1) << "the last row after the last was removed";
    // No answer is left over, so each question that was expected did come up.
    EXPECT_EQ(seam.PendingAnswers(), 0);

    // Moved before closing because the file is written on close: x = 40 must appear as Left and y
    // = 30 as Top.
    form->move(40, 30);
    const QString jobDir = form->State().Run.JobDir;
    EXPECT_TRUE(jobDir.endsWith("/Karvel/"));
    form->close();

    // Hand-checked: what the file must hold, as UTF-16LE with its mark.
    const QString text = QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=%1\r\nVersion=%2\r\n\r\n"
                                        "[Config]\r\nTop=30\r\nLeft=40\r\nJobDir=%3\r\nCount=2\r\n\r\n"
                                        "[Sched00]\r\nName=Docs\r\nTask=%4\r\nCycles=3\r\nSteps=7\r\nFirstDay=5\r\n"
                                        "Differential=1\r\nNextCycle=0\r\nLastFull=0\r\nLastDay=0\r\nSilent=1\r\n\r\n"
                                        "[Sched01]\r\nName=%5\r\nTask=%6\r\nCycles=25\r\nSteps=4\r\nFirstDay=0\r\n"
                                        "Differential=0\r\nNextCycle=0\r\nLastFull=0\r\nLastDay=0\r\nSilent=0\r\n\r\n")
                             .arg(ProgVersionInfo.InternalName, ProgVersionInfo.Version,
                                  jobDir, task, name, photos);
    // The length is given because these two bytes are the byte order mark, not text. The units
    // appended next come from utf16() in the machine's own byte order, which matches the file on a
    // little-endian machine.
    QByteArray golden("\xFF\xFE", 2);
    golden.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const QByteArray written = readFile(iniName);
    // Checked first because the next comparison skips two bytes. The text is compared before the
    // raw bytes so that a difference is reported in readable form.
    ASSERT_TRUE(written.startsWith("\xFF\xFE"));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(written.constData() + 2), (written.size() - 2) / 2)
                  .toStdString(),
              text.toStdString());
    EXPECT_EQ(written, golden);

    // Read again, the window shows what it wrote.
    auto again = open();
    EXPECT_EQ(row(*again, 1), QStringList({name, "photos.buj", " ", "25", "4", "", "Incr"}));
    EXPECT_EQ(again->pos(), QPoint(40, 30) + QPoint(0, 0)) << "a single monitor keeps a position inside it";
    again->close();
}

TEST_F(CadenzoMainTest, PlaceWithoutStoredPositionAndColumnWidths)
{
    // A file without Top or Left (written by hand, or by an older
    // version) leaves that coordinate where a new window goes: centred.
    // On one monitor the place is then kept inside the work area with a
    // margin of 50 pixels (at 96 DPI): a window beyond the right or bottom
    // edge goes to that edge less its size and the margin, one at or
    // before the left or top edge to that edge plus the margin.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The bounds are computed as x + width because QRect::right() gives the last pixel inside, one
    // less than the edge.
    const int margin = 50;
    // The work area's right and bottom as the edges after its last pixels.
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    const struct
    {
        const char *what;
        QByteArray config;
        // The expected place from the window's size: -1 centred, -2 at the
        // far edge, -3 at the near edge, else that coordinate.
        int x, y;
    } cases[] = {
        {"neither", "[Config]\r\nCount=0\r\n", -1, -1},
        {"only Top", "[Config]\r\nTop=30\r\nCount=0\r\n", -1, 30},
        {"only Left", "[Config]\r\nLeft=40\r\nCount=0\r\n", 40, -1},
        {"beyond the right and bottom edges",
         "[Config]\r\nTop=" + QByteArray::number(bottom - 10) + "\r\nLeft=" + QByteArray::number(right - 10)
             + "\r\nCount=0\r\n",
         -2, -2},
        {"at the top left corner",
         "[Config]\r\nTop=" + QByteArray::number(area.y()) + "\r\nLeft=" + QByteArray::number(area.x() - 20)
             + "\r\nCount=0\r\n",
         -3, -3},
    };
    // The files are written by hand, since SaveScheduleFile always stores both coordinates and
    // could not leave one out. Each round has to truncate the file, because closing the window of
    // the round before rewrote it with a Top and a Left.
    for (const auto &c : cases) {
        QDir().mkpath(QFileInfo(iniName).path());
        QFile file(iniName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.config);
        // Closed before the window opens, so that the buffered text has reached the disk when it
        // is read.
        file.close();
        auto form = open();
        // The window's size as it is placed: before it is shown, the frame
        // a window manager adds is not known yet.
        const QSize size = form->size();
        // Negative rules select a computed place, anything else is the coordinate itself. For a
        // work area from 0 to 1920 and a window 746 wide, -1 gives (1920 - 746) / 2 = 587, -2
        // gives 1920 - 746 - 50 = 1124 and -3 gives 50.
        const auto expected = [margin](int Rule, int Near, int Far, int Extent) {
            switch (Rule) {
            case -1: return Near + (Far - Near - Extent) / 2;
            case -2: return Far - Extent - margin;
            case -3: return Near + margin;
            default: return Rule;
            }
        };
        EXPECT_EQ(form->pos(), QPoint(expected(c.x, area.x(), right, size.width()),
                                      expected(c.y, area.y(), bottom, size.height())))
            << c.what << " in " << area.width() << "x" << area.height() << " for " << size.width() << "x"
            << size.height();

        // The list's name and task columns as laid out.
        auto *list = Get<QTreeWidget>(*form, "lvSchedules");
        EXPECT_EQ(list->columnWidth(0), 100);
        EXPECT_EQ(list->columnWidth(1), 100);
        form->close();
    }
}

TEST_F(CadenzoMainTest, WeekdayItemsAreDrawnAfterABlank)
{
    auto form = open();
    auto *box = Get<QComboBox>(*form, "cbWeekDay");
    // The blank item and seven weekdays.
    ASSERT_EQ(box->count(), 8);
    EXPECT_EQ(box->itemText(1), "Monday");
    // The list draws each item after one blank; the items keep their texts.
    auto *delegate = qobject_cast<QStyledItemDelegate *>(box->itemDelegate());
    // The delegate's own class is local to the box's source file, so it is reached through its Qt
    // base class, where displayText is public.
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(box->itemText(3), QLocale()), " Wednesday");
    // Only the first character is checked: the blank item must get the leading blank too, whatever
    // its own text is.
    EXPECT_EQ(delegate->displayText(box->itemText(0), QLocale()).left(1), " ");
    form->close();
}

TEST_F(CadenzoMainTest, StepsDecideTheWeekdayBox)
{
    writeSchedules({schedule("Docs", task, 2, 7, 4, true)});
    auto form = open();
    auto *steps = Get<TRangeEdit>(*form, "edSteps");
    auto *day = Get<QComboBox>(*form, "cbWeekDay");
    // Saturday is chosen but not stored, so that the 4 expected below can only come from the
    // schedule and not from the box's last choice.
    day->setCurrentIndex(6);
    steps->setText("5");
    EXPECT_FALSE(day->isEnabled());
    EXPECT_EQ(day->currentIndex(), 0);
    EXPECT_EQ(form->EditValues().FirstDay, 0);
    steps->setText("7");
    EXPECT_TRUE(day->isEnabled());
    EXPECT_EQ(day->currentIndex(), 4) << "back to the schedule's own weekday";
    // Choosing the blank item gives Monday.
    day->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is sent by hand.
    emit day->activated(0);
    EXPECT_EQ(day->currentIndex(), 1);
    // "New" clears the editor.
    Click(*form, "btnReset");
    const TSchedEdit e = form->EditValues();
    EXPECT_EQ(e.Name, QString());
    EXPECT_EQ(e.Cycles, 2);
    EXPECT_EQ(e.Steps, 7);
    EXPECT_EQ(e.FirstDay, 1);
    EXPECT_FALSE(e.Diff);
    form->close();
}

TEST_F(CadenzoMainTest, DesktopShortcutIsTheLauncherItAsksAbout)
{
    // The quotes in the name test two things at once: they stay as they are in the launcher's file
    // name and description, and are doubled in its arguments, so that Docs "A" becomes "Docs
    // ""A""".
    writeSchedules({schedule("Docs \"A\"", task, 2, 7, 1, true)});
    auto form = open();
    const QString launcher = GetDesktopFolder() + "/KvSched-Docs \"A\".desktop";
    QDir().mkpath(GetDesktopFolder());

    TDialogSeam seam;
    QString proposed;
    // The name proposed in the dialog is read before OK is pressed, as the dialog may not be used
    // after it has closed.
    seam.Act([&](TKarvelDialog &d) {
        proposed = d.findChild<QLineEdit *>("edShortcut")->text();
        d.findChild<QCheckBox *>("cbRunAs")->setChecked(true);
        d.findChild<QAbstractButton *>("OKBtn")->click();
    });
    Click(*form, "btnShortcut");
    EXPECT_EQ(proposed, "KvSched-Docs \"A\"");
    ASSERT_TRUE(QFileInfo::exists(launcher));
    QString target, arguments, workDir, description;
    bool runAs = false;
    ASSERT_EQ(ReadShortcut(launcher, target, arguments, workDir, description, runAs), 0);
    EXPECT_EQ(target, ProgramFileName());
    EXPECT_EQ(arguments, "\"Docs \"\"A\"\"\" /prompt:delay /hide /logmode:1 /interactive");
    // The working folder is the JobDir from the settings file, not the folder of the program.
    EXPECT_EQ(workDir, env.path("My Tasks/"));
    EXPECT_EQ(description, "Docs \"A\"");
    EXPECT_TRUE(runAs);
    EXPECT_EQ(seam.Shown().size(), 1) << "no question for a new shortcut";

    // The launcher exists now: the question comes, and No leaves it alone.
    const QByteArray before = readFile(launcher);
    // Two dialogs follow each other here: the action fills in the shortcut dialog and presses OK,
    // then the answer goes to the question whether to replace the launcher.
    const auto confirmWith = [&](TModalResult answer) {
        seam.Act([](TKarvelDialog &d) {
            d.findChild<QLineEdit *>("edDescription")->setText("Changed");
            d.findChild<QAbstractButton *>("OKBtn")->click();
        });
        seam.Answer(answer);
        Click(*form, "btnShortcut");
    };
    confirmWith(mrNo);
    EXPECT_EQ(seam.Last().Text, "Replace existing desktop shortcut: KvSched-Docs \"A\"?");
    // The description was already changed in the dialog, so equal bytes show that nothing is
    // written before the question is answered.
    EXPECT_EQ(readFile(launcher), before);
    confirmWith(mrYes);
    ASSERT_EQ(ReadShortcut(launcher, target, arguments, workDir, description, runAs), 0);
    EXPECT_EQ(description, "Changed");
    // This time the run-as box was not ticked, so the new launcher must not keep the choice of the
    // one it replaces.
    EXPECT_FALSE(runAs);

    // An empty name edit offers nothing.
    Get<QLineEdit>(*form, "leName")->clear();
    // Counted before the click, so that the dialogs shown earlier in the test do not matter.
    const int shown = static_cast<int>(seam.Shown().size());
    Click(*form, "btnShortcut");
    EXPECT_EQ(seam.Shown().size(), shown);
    form->close();
}

TEST_F(CadenzoMainTest, ScheduledTaskButtonsCallTheWizard)
{
    writeSchedules({schedule("Docs", task, 2, 7, 1, true)});
    // Started with its own settings file: the option must be passed on to the scheduled task, or
    // the step would later read a different file.
    auto form = open({"/ini:" + iniName});
    const QString options = " /hide /logmode:1 /ini:" + iniName;
    Click(*form, "btnCreateTask");
    ASSERT_EQ(wizard.calls.size(), 1);
    // Creating a task passes index -1, while showing the tasks below passes 0.
    EXPECT_EQ(wizard.calls[0].index, -1);
    EXPECT_EQ(wizard.calls[0].kind, paSchedule);
    EXPECT_EQ(wizard.calls[0].path, env.path("My Tasks/"));
    EXPECT_EQ(wizard.calls[0].task, "Docs");
    EXPECT_EQ(wizard.calls[0].options, options);
    EXPECT_FALSE(wizard.calls[0].retry);

    // A wrong password: the wizard is asked again until it is done.
    wizard.calls.clear();
    // Two retries and a cancel make three calls. Anything but mrRetry ends the loop, so a user who
    // cancels is not asked again.
    wizard.results = {mrRetry, mrRetry, mrCancel};
    Click(*form, "btnShowTasks");
    ASSERT_EQ(wizard.calls.size(), 3);
    for (const auto &c : wizard.calls)
        EXPECT_EQ(c.index, 0);

    // A name that is no file name never reaches the wizard.
    wizard.calls.clear();
    TDialogSeam seam;
    seam.Answer(mrOk);
    // Only the editor is changed and the list still holds "Docs", so the message proves that the
    // name is taken from the edit field.
    Get<QLineEdit>(*form, "leName")->setText("a/b");
    Click(*form, "btnCreateTask");
    EXPECT_TRUE(wizard.calls.isEmpty());
    EXPECT_EQ(seam.Last().Text, "\"a/b\" contains invalid characters (* ? < > : \" / \\ |)!");
    form->close();

    // Without the wizard's scheduler the buttons are off.
    wizard.available = false;
    auto off = open();
    EXPECT_FALSE(Get<QPushButton>(*off, "btnCreateTask")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>(*off, "btnShowTasks")->isEnabled());
    off->close();
}

// Uses the program's own wizard and the environment's scheduler instead of the recording one: the
// first window registers a task, and a second one must find it.
TEST_F(CadenzoMainTest, TheProgramsWizardRegistersTheScheduleAndMarksIt)
{
    // Two schedules, so that the second start can show that only the one with a task is marked.
    writeSchedules({schedule("Docs", task, 2, 7, 1, true), schedule("Photos", photos, 25, 4, 0, false)});
    {
        auto form = std::make_unique<THauptForm>(QStringList());
        form->show();
        ASSERT_TRUE(Get<QPushButton>(*form, "btnCreateTask")->isEnabled());
        TDialogSeam seam;
        QString job;
        seam.Act([&](TKarvelDialog &d) {
            job = d.findChild<QLineEdit *>("edJobName")->text();
            // Presses Next until the dialog has a result, at most three times, so that a page that
            // refuses to go on fails the test and does not hang it.
            for (int i = 0; i < 3 && d.ModalResult() == mrNone; ++i)
                d.findChild<QAbstractButton *>("btnNext")->click();
        });
        Click(*form, "btnCreateTask");
        EXPECT_EQ(job, "Schedule-Docs");
        ASSERT_GE(seam.Shown().size(), 1);
        EXPECT_EQ(seam.Shown().at(0).Form, "TaskScheduleDialog");
        EXPECT_EQ(seam.Shown().at(0).Result, mrOk);
        form->close();
    }
    // The next start finds the task and marks its schedule.
    auto form = std::make_unique<THauptForm>(QStringList());
    form->show();
    // The list holds the schedule's name, without the "Schedule-" that the job name carries;
    // UpdateActive compares it with the names of the schedules.
    EXPECT_EQ(form->State().ActiveTasks, QStringList({"Docs"}));
    EXPECT_EQ(row(*form, 0).value(2), "A");
    EXPECT_EQ(row(*form, 1).value(2), " ");
    form->close();
}

TEST_F(CadenzoMainTest, AStoppedSchedulerClosesTheWindowWithItsError)
{
    QFile ini(env.platformRoot() + "/platform.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    // The leading line break keeps the section header on a line of its own, even if the file so
    // far does not end with one.
    ini.write("\n[Scheduler]\nService=stopped\n");
    ini.close();
    TDialogSeam seam;
    // Queued before the window opens, because the error is shown during the start and not after a
    // click.
    seam.Answer(mrOk);
    auto form = open();
    EXPECT_EQ(form->State().TaskSchedStatus, 0x80041315u);
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_TRUE(seam.Shown().at(0).Text.endsWith(GetTaskSchedulerError(0x80041315u)));
    // open has called show, so a hidden window means that it closed itself after the error.
    EXPECT_FALSE(form->isVisible());
}

TEST_F(CadenzoMainTest, EditOpensTheTaskFileInTheMainProgram)
{
    writeSchedules({schedule("Docs", task, 2, 7, 1, true)});
    auto form = open();
    const QString exe = progDir + "/Karvel.exe";
    EXPECT_EQ(form->State().EditTaskCommand(0),
              exe + " \"" + task + "\" /startapp:cadenzo /edit");
    // There is only one schedule; an index past the end gives an empty command.
    EXPECT_EQ(form->State().EditTaskCommand(1), QString());
    Click(*form, "bbEdit");
    QElapsedTimer t;
    t.start();
    QList<testsupport::StandinRun> runs;
    // The program runs as a separate process, so its record is polled every 10 ms, for at most 15
    // seconds.
    while ((runs = testsupport::readStandinRecord(progDir)).isEmpty() && t.elapsed() < 15000)
        QThread::msleep(10);
    ASSERT_EQ(runs.size(), 1);
    // The folder "My Tasks" contains a blank: the quotes in the command must keep the path in one
    // argument and be gone on arrival.
    EXPECT_EQ(runs[0].arguments, QStringList({task, "/startapp:cadenzo", "/edit"}));
    form->close();
}

TEST(CadenzoMain, FitToWorkAreaAndWeekDayNames)
{
    const QRect wa(0, 0, 1920, 1040);
    struct Case
    {
        QRect window;
        QPoint at;
    };
    // The far limits are 1920 - 746 - 50 = 1124 and 1040 - 416 - 50 = 574. The last case mixes
    // both rules: x = 0 touches the left edge and goes to 50, while 700 + 416 = 1116 is past the
    // bottom and goes to 574.
    const Case cases[] = {
        {{100, 80, 746, 416}, {100, 80}},      // inside: stays
        {{1500, 900, 746, 416}, {1124, 574}},  // beyond right and bottom: moved in by 50
        {{-20, 0, 746, 416}, {50, 50}},        // at or before left and top: to the margin
        {{0, 700, 746, 416}, {50, 574}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitToWorkArea(wa, c.window, 50), c.at) << c.window.x() << "," << c.window.y();
    // A second monitor starting at x = 1920: the margin counts from its own edge, 1920 + 50 =
    // 1970, and y = 10 stays because it is inside.
    EXPECT_EQ(FitToWorkArea(QRect(1920, 0, 1280, 1024), QRect(1900, 10, 746, 416), 50), QPoint(1970, 10));

    InitFormatSettings(0x0409);
    EXPECT_EQ(GetWeekDayName(1), "Mon");
    EXPECT_EQ(GetWeekDayName(7), "Sun");
    // Day 0 stands for no weekday and gives an empty text, which is what the list shows for a
    // schedule outside the weekly rhythm.
    EXPECT_EQ(GetWeekDayName(0), "");
    InitFormatSettings(0x0407);
    EXPECT_EQ(GetWeekDayName(3), "Mi");
    // The format settings are shared by the whole test program, so the German names must not stay
    // behind.
    InitFormatSettings(LangLcid);
}

TEST(CadenzoMain, BooleanShortcutOverloadsPassTheRunAsChoice)
{
    testsupport::TestEnvironment env;
    TDialogSeam seam;
    bool shown = false;
    seam.Act([&](TKarvelDialog &d) {
        auto *box = d.findChild<QCheckBox *>("cbRunAs");
        // isHidden tells whether the box itself was hidden; isVisible would also depend on its
        // parents being on screen.
        shown = !box->isHidden();
        box->setChecked(true);
        d.findChild<QAbstractButton *>("OKBtn")->click();
    });
    QString shortcut, description, options;
    bool runAs = false;
    ASSERT_TRUE(EditDesktopShortcut("Shortcut", "Docs", shortcut, description, options, runAs));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(runAs);
    seam.Act([](TKarvelDialog &d) {
        // The box is cleared before the cancel, so a dialog that wrote its values back regardless
        // would turn runAs to false.
        d.findChild<QCheckBox *>("cbRunAs")->setChecked(false);
        d.done(mrCancel);
    });
    EXPECT_FALSE(EditDesktopShortcut("Shortcut", "Docs", shortcut, description, options, runAs));
    EXPECT_TRUE(runAs) << "a cancelled dialog leaves the choice";
}

TEST_F(CadenzoMainTest, GermanTexts)
{
    SetLocaleDir(QCoreApplication::applicationDirPath() + QStringLiteral("/locale"));
    const QString domain = DefaultTextDomain();
    SetDefaultTextDomain(QStringLiteral("Cadenzo"));
    UseLanguage(QStringLiteral("de"));
    // As the program's start-up does: uic's texts go through the catalogues.
    TGnuGettextTranslator translator;
    // Needed only while the window is built, when the form's texts are set; it is removed again
    // right after.
    QCoreApplication::installTranslator(&translator);
    auto form = open();
    QCoreApplication::removeTranslator(&translator);
    const QString title = form->windowTitle();
    const QString add = Get<QPushButton>(*form, "btnAdd")->text();
    const QString day = Get<QComboBox>(*form, "cbWeekDay")->itemText(3);
    const QString hint = Get<QPushButton>(*form, "btnShortcut")->toolTip();
    form->close();
    // The language and the text domain are shared by all tests, so they are put back as soon as
    // the texts have been copied, before any check.
    UseLanguage(QString());
    SetDefaultTextDomain(domain);
    EXPECT_TRUE(title.startsWith(QString::fromUtf8("Sicherungszeitpläne konfigurieren"))) << title.toStdString();
    EXPECT_EQ(add, QString::fromUtf8("Hinzufügen"));
    EXPECT_EQ(day, "Mittwoch");
    EXPECT_EQ(hint, QString::fromUtf8("Desktop-Verknüpfung für wechselnde Sicherung erstellen"));
}

TEST_F(CadenzoMainTest, ScreenshotsInBothStyles)
{
    // The glyphs of the program's "dialogs" icon pack.
    const formshots::TDialogIconPack icons;
    const TSchedules list = {schedule("Docs", task, 2, 7, 3, true), schedule("Photos", photos, 25, 4, 0, false)};
    formshots::CheckShots(QStringLiteral("cadenzo-main"), [&] {
        auto form = open();
        // The list is put into the window's state directly, so UpdateScheduleList has to be called
        // before the picture is taken. Active is set by hand because the recording wizard reports
        // no tasks here.
        form->State().Schedules() = list;
        form->State().Schedules()[0].Active = true;
        form->UpdateScheduleList(0);
        const QImage img = form->grab().toImage();
        form->close();
        return img;
    });
}

} // namespace
