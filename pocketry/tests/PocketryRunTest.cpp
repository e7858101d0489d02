/*
 * Checks the backup run below the window: command line, placeholders and safe names, loading and
 * saving of tasks, the backup itself and its exit status. Most tests put a device backend into a
 * scope, load the device list or a task, and then look at the run's selection, log and options or
 * at the files copied. Three kinds of backend serve them: devices in memory, a wrapper that counts
 * the date requests, and a simulated MTP phone. Some tests add a window on the same run, to see
 * that it follows the run and that its handlers change it. Questions to the user are answered
 * through a dialog seam, which has to be prepared before the call that asks.
 */
#include "pocketry/PocketryMainWindow.h"
#include "pocketry/PocketryRun.h"

#include "platform/MemoryDevices.h"
#include "platform/MtpDevices.h"
#include "platform/tests/MtpStandIn.h"
#include "testsupport/TestEnvironment.h"
#include "foundation/WinShell.h"
#include "ui/DialogSeam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(PocketryRun, CommandLine)
{
    TPocketryRun run;
    run.TaskDir = QStringLiteral("/Tasks/");
    // Switches may start with a slash or a hyphen, be shortened and use any case; "/x" is unknown
    // and passed over. Of the two names the last one counts.
    run.ParseCommandLine({QStringLiteral("work"), QStringLiteral("/f"), QStringLiteral("-CL"), QStringLiteral("/x"),
                          QStringLiteral("/home/u/phone.PKJ")});
    EXPECT_TRUE(run.ForceTask);
    EXPECT_TRUE(run.CloseProg);
    EXPECT_FALSE(run.UseDarkMode);
    // A full path with the extension is taken as it stands, with its capitals.
    EXPECT_EQ(run.TaskName, QStringLiteral("/home/u/phone.PKJ"));
    run.ParseCommandLine({QStringLiteral("work"), QStringLiteral("/d")});
    // A bare name is completed with the task folder and the extension: "/Tasks/" + "work" +
    // ".pkj". The second call also replaces the name from the first.
    EXPECT_EQ(run.TaskName, QStringLiteral("/Tasks/work.pkj"));
    EXPECT_TRUE(run.UseDarkMode);
}

TEST(PocketryRun, UnattendedBeforeTheStartUp)
{
    // What the start-up reads from the bare arguments is what the parsed
    // command line makes of them.
    const QList<std::pair<QStringList, bool>> cases = {
        {{"work", "/force", "/close"}, true},
        {{"/F", "-cl", "/home/u/phone.pkj", "/x"}, true},
        {{"work", "/force", "/close", "/dark"}, true},
        {{"work", "/force"}, false},
        {{"work", "/close"}, false},
        {{"/force", "/close"}, false},
        {{"work", "/forcex", "/close"}, false},
        {{}, false},
    };
    // A row is unattended only with a task name and both switches. "/force" and "/close" without a
    // name are not enough, and neither is "/forcex", which merely begins like a switch.
    for (const auto &[args, unattended] : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        // This one is static and has only the arguments. The same row then goes through a full
        // parse, and both answers have to agree.
        EXPECT_EQ(TPocketryRun::StartsUnattended(args), unattended);
        TPocketryRun run;
        run.TaskDir = QStringLiteral("/Tasks/");
        run.ParseCommandLine(args);
        EXPECT_EQ(run.RunsUnattended(), unattended);
    }
}

TEST(PocketryRun, PlaceholdersAndSafeNames)
{
    // The names are given here, so the results do not depend on the language of the machine. The
    // lists of days start with Sunday.
    platform::TFormatSettings fs;
    fs.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    fs.ShortDayNames = {"Sun.", "Mon.", "Tue.", "Wed.", "Thu.", "Fri.", "Sat."};
    fs.LongMonthNames = {"January", "February", "March", "April", "May", "June", "July", "August", "September",
                         "October", "November", "December"};
    // The words are found in any case: "%DEVICE%" is in capitals here.
    EXPECT_EQ(ExpandDevicePlaceholders(QStringLiteral("/Backup/%DEVICE%/%date%"), QStringLiteral("Phone"), QDate(2026, 2, 15), fs),
              QStringLiteral("/Backup/Phone/2026-02-15"));
    // 1 January 2021 is a Friday and belongs to ISO week 53 of 2020, so the year printed with the
    // week is 2020 and not the year of the date.
    EXPECT_EQ(ExpandDevicePlaceholders(QStringLiteral("%yaw%"), QString(), QDate(2021, 1, 1), fs), QStringLiteral("2020-53"));
    // 15 February 2026 is a Sunday: day 7 of a week that starts on Monday, day 31 + 15 = 46 of the
    // year, written with three digits, in ISO week 07. The short day name loses its full stop:
    // "Sun." becomes "Sun".
    EXPECT_EQ(ExpandDevicePlaceholders(QStringLiteral("%dow%-%ldow%-%dnw%-%day%-%week%-%dom%-%wom%-%month%-%lmonth%-%year%"),
                                       QString(), QDate(2026, 2, 15), fs),
              QStringLiteral("Sun-Sunday-7-046-07-15-2-02-February-2026"));
    struct Case { const char *name, *id, *safe; };
    // Separators and control characters become underscores. A name that is empty or only dots,
    // like "..", would lead out of the folder, so the id takes its place. The id is treated the
    // same way: "../x" gives ".._x", and an empty one ends as "_".
    for (const Case &c : {Case{"a/b\\c", "x", "a_b_c"}, Case{"..", "o12", "o12"}, Case{".", "", "_"},
                          Case{"", "../x", ".._x"}, Case{"tab\there", "x", "tab_here"}, Case{"ok.txt", "x", "ok.txt"}})
        EXPECT_EQ(SafeDeviceName(QString::fromUtf8(c.name), QString::fromUtf8(c.id)), QString::fromUtf8(c.safe)) << c.name;
    // The status is 0 only for a true first argument with a count of zero; a count of 2 or 3 still
    // gives 1.
    EXPECT_EQ(PocketryExitStatus(true, 0), 0);
    EXPECT_EQ(PocketryExitStatus(true, 2), 1);
    EXPECT_EQ(PocketryExitStatus(false, 0), 1);
    EXPECT_EQ(PocketryExitStatus(false, 3), 1);
}

// Gives each test a run and a task file for a device called "Phone", but no device yet. A test
// connects one with use or sets a backend of its own.
class RunWithDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.setEnv("KARVEL_LOGON_TYPE", QStringLiteral("interactive"));
        // Two folders are listed on purpose: "S\Gone" does not exist on the phone, and "s\dcim"
        // differs from the real name in its case. Overwrite=2 shows whether the options of the
        // file were taken.
        task = env.writeFile(QStringLiteral("t.pkj"), "[Config]\nDeviceName=Phone\nOverwrite=2\nDirCount=2\n"
                                                      "[Directories]\nDir00=S\\Gone\nDir01=s\\dcim\n");
        run.SettingsDir = env.path(QStringLiteral("settings"));
    }
    // With false the backend has no devices, as when the phone is unplugged. It may be called
    // again during a test, even while a dialog is open.
    void use(bool AWithDevice)
    {
        QList<MemoryDevice> list;
        if (AWithDevice) {
            MemoryDevice d;
            d.id = QStringLiteral("d");
            d.friendlyName = QStringLiteral("Phone");
            MemoryObject s, f;
            s.id = QStringLiteral("s");
            s.parentId = QStringLiteral("DEVICE");
            s.name = QStringLiteral("S");
            s.folder = true;
            f.id = QStringLiteral("f");
            f.parentId = QStringLiteral("s");
            f.name = QStringLiteral("DCIM");
            f.folder = true;
            d.objects = {s, f};
            list.append(d);
        }
        // The old backend leaves its scope before the new one enters, so the two never overlap.
        scoped.reset();
        scoped = std::make_unique<ScopedDeviceBackend>(std::make_shared<MemoryDeviceBackend>(list));
    }
    testsupport::TestEnvironment env;
    std::unique_ptr<ScopedDeviceBackend> scoped;
    TPocketryRun run;
    QString task;
};

// Counts the modification dates the device is asked for, by object.
class DateCountingBackend : public DeviceBackend
{
public:
    explicit DateCountingBackend(std::shared_ptr<DeviceBackend> AInner) : m_inner(std::move(AInner)) {}
    uint32_t DeviceIds(QStringList &AIds) override { return m_inner->DeviceIds(AIds); }
    uint32_t GetDeviceText(const QString &AId, DeviceText AWhich, QString &AText) override
    {
        return m_inner->GetDeviceText(AId, AWhich, AText);
    }
    uint32_t OpenDevice(const QString &AId, std::unique_ptr<DeviceSession> &ASession) override
    {
        std::unique_ptr<DeviceSession> inner;
        const uint32_t hr = m_inner->OpenDevice(AId, inner);
        // A device that fails to open gives no session. Nothing is wrapped then, and the caller
        // gets the inner result with an empty pointer.
        if (inner)
            ASession = std::make_unique<Session>(std::move(inner), m_dates);
        return hr;
    }
    // Returns a copy, so the caller can look at the counts while sessions go on counting.
    QMap<QString, int> Dates() const { return *m_dates; }

private:
    // Passes each call on to the real session and adds to the shared counts on the way.
    class Session : public DeviceSession
    {
    public:
        Session(std::unique_ptr<DeviceSession> AInner, std::shared_ptr<QMap<QString, int>> ADates)
            : m_inner(std::move(AInner)), m_dates(std::move(ADates))
        {
        }
        uint32_t Close() override { return m_inner->Close(); }
        uint32_t EnumChildren(const QString &AId, std::unique_ptr<DeviceEnumerator> &AEnum) override
        {
            return m_inner->EnumChildren(AId, AEnum);
        }
        uint32_t ReadProperty(const QString &AId, DeviceProperty AProperty, DeviceValue &AValue) override
        {
            // Counted before the call is passed on, so a request that fails is counted too.
            if (AProperty == DeviceProperty::DateModified)
                ++(*m_dates)[AId];
            return m_inner->ReadProperty(AId, AProperty, AValue);
        }
        uint32_t OpenStream(const QString &AId, std::unique_ptr<DeviceReadStream> &AStream, uint32_t &ABufferSize) override
        {
            return m_inner->OpenStream(AId, AStream, ABufferSize);
        }

    private:
        std::unique_ptr<DeviceSession> m_inner;
        std::shared_ptr<QMap<QString, int>> m_dates;
    };
    std::shared_ptr<DeviceBackend> m_inner;
    // The map is shared with the sessions, so the counts stay valid whichever of the two is
    // destroyed first.
    std::shared_ptr<QMap<QString, int>> m_dates = std::make_shared<QMap<QString, int>>();
};

TEST_F(RunWithDevice, TheNameFilterDecidesBeforeTheDeviceIsAskedForADate)
{
    MemoryDevice d;
    d.id = QStringLiteral("d");
    d.friendlyName = QStringLiteral("Phone");
    // Builds one object. Folders get the data and the date as well, which keeps the calls short.
    auto object = [](const char *id, const char *parent, const char *name, bool folder) {
        MemoryObject o;
        o.id = QString::fromLatin1(id);
        o.parentId = QString::fromLatin1(parent);
        o.name = QString::fromLatin1(name);
        o.folder = folder;
        o.data = "data";
        o.modified = QDateTime(QDate(2026, 2, 15), QTime(6, 30));
        return o;
    };
    MemoryObject excluded = object("x", "f", "clip.mp4", false);
    excluded.dateFail = HR_GEN_FAILURE; // three tries and 200 ms, were it asked
    d.objects = {object("s", "DEVICE", "S", true), object("f", "s", "DCIM", true), excluded,
                 object("p", "f", "IMG_1.jpg", false)};
    // The test keeps a pointer to the wrapper, to read the counts after the run has used it
    // through the scope.
    auto backend = std::make_shared<DateCountingBackend>(std::make_shared<MemoryDeviceBackend>(QList<MemoryDevice>{d}));
    scoped = std::make_unique<ScopedDeviceBackend>(backend);
    // Writes over the task file from the set-up, so task still names the right file. The filter
    // lets only names ending in ".jpg" through.
    env.writeFile(QStringLiteral("t.pkj"), "[Config]\nDeviceName=Phone\nDestination=" + env.path(QStringLiteral("out")).toUtf8()
                                               + "\nDirCount=1\n[FileFilter]\nFilterMode=1\nFilter=*.jpg\n"
                                                 "[Directories]\nDir00=S\\DCIM\n");
    ASSERT_TRUE(run.LoadTask(task));
    run.StartBackup();
    EXPECT_EQ(run.ErrorCount, 0) << run.Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(env.path(QStringLiteral("out/S/DCIM/IMG_1.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("out/S/DCIM/clip.mp4"))));
    // An object that was never asked for is not in the map, and value gives 0 for it.
    EXPECT_EQ(backend->Dates().value(QStringLiteral("x")), 0);
    // At least one, as the number of times the date of a copied file is read is not what matters
    // here. It proves that the counter works.
    EXPECT_GE(backend->Dates().value(QStringLiteral("p")), 1);
}

TEST_F(RunWithDevice, NotReadyDeclinedKeepsTheOldTask)
{
    use(false);
    run.TaskName = QStringLiteral("/old.pkj");
    TDialogSeam seam;
    seam.Answer(mrNo);
    // The question comes before anything is taken over: on No the load fails, the old name stays,
    // and Overwrite is still 0 and not the 2 of the file.
    EXPECT_FALSE(run.LoadTask(task));
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_TRUE(seam.Shown().at(0).Text.contains(QStringLiteral("Portable device \"Phone\" is not ready!")));
    EXPECT_EQ(run.TaskName, QStringLiteral("/old.pkj"));
    EXPECT_EQ(run.Options.Overwrite, 0);
}

TEST_F(RunWithDevice, NotReadyThenConnected)
{
    use(false);
    TDialogSeam seam;
    seam.Act([this](TKarvelDialog &d) {
        // The backend is exchanged while the question is open. Yes makes the run look for the
        // device again, and now it is there.
        use(true); // the user plugs the phone in
        d.done(mrYes);
    });
    ASSERT_TRUE(run.LoadTask(task));
    EXPECT_EQ(run.TaskName, task);
    EXPECT_EQ(run.Options.Overwrite, 2);
    // The missing folder is left out without a message.
    ASSERT_EQ(run.Selection.size(), 1);
    // The path is the device's own spelling, although the task file says "s\dcim".
    EXPECT_EQ(run.Device->Content()->GetObject(run.Selection[0])->Path(), QStringLiteral("S\\DCIM"));
    ASSERT_TRUE(run.SaveTask(env.path(QStringLiteral("t2.pkj"))));
    TPocketryOptions o;
    TPocketryTask t;
    // The saved task is read back without the run. It holds the one folder that was found, so
    // "S\Gone" is not carried on.
    ReadTaskFile(env.path(QStringLiteral("t2.pkj")), o, t, platform::TFormatSettings());
    EXPECT_EQ(t.DeviceName, QStringLiteral("Phone"));
    EXPECT_EQ(t.Dirs, QStringList{QStringLiteral("S\\DCIM")});
}

TEST_F(RunWithDevice, NoSelectionAndAReloadForgetsTheDevice)
{
    use(true);
    run.LoadDeviceList(QString());
    // A device is listed but none is selected, so the backup ends at once with one error and a
    // line in the log.
    run.StartBackup();
    EXPECT_EQ(run.Log.last(), QStringLiteral("  *** No directory selected"));
    EXPECT_EQ(run.ErrorCount, 1);
    ASSERT_TRUE(run.SelectDevice(0, true));
    EXPECT_EQ(run.Selection.size(), 1); // the storage
    run.LoadDeviceList(QString());
    EXPECT_EQ(run.Device, nullptr);
    EXPECT_TRUE(run.Selection.isEmpty());
    // Loading the list starts a new log: the message about the missing selection is gone and only
    // the two lines of this load remain.
    EXPECT_EQ(run.Log, (QStringList{QStringLiteral("  Loading device list"), QStringLiteral("    1 portable device found")}));
}

TEST_F(RunWithDevice, WindowShowsDevicesTreeAndCompressionControls)
{
    use(true);
    // The window exists before the devices are loaded. It is never told to refresh, so what it
    // shows below has come from the run.
    TPocketryMainWindow window(run);
    window.IniName = env.path(QStringLiteral("Pocketry.ini"));
    window.LoadSettings();
    run.LoadDeviceList(QString());
    auto *list = window.findChild<QListWidget *>(QStringLiteral("lbDevices"));
    ASSERT_EQ(list->count(), 1);
    run.SelectDevice(0, true);
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("tvObjects"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Phone"));
    // One item is selected in the tree, the storage that SelectDevice chose because of its second
    // argument.
    EXPECT_EQ(tree->selectedItems().size(), 1);
    auto *comp = window.findChild<QCheckBox *>(QStringLiteral("cbComp"));
    auto *zip = window.findChild<QCheckBox *>(QStringLiteral("cbZipComp"));
    comp->setChecked(true);
    // Setting a check box in code is not a click, so the handler is called after each change.
    window.cbCompClick();
    zip->setChecked(true);
    window.show();
    EXPECT_TRUE(zip->isVisible());
    comp->setChecked(false);
    window.cbCompClick();
    // Without compression the zip box is hidden and its check is removed as well, so a hidden
    // choice cannot get into the settings, which are read back below.
    EXPECT_FALSE(zip->isVisible());
    EXPECT_FALSE(zip->isChecked());
    window.hide();
    window.SaveSettings(true);
    TPocketryOptions o;
    int top = 0, left = 0;
    ReadSettingsFile(window.IniName, o, top, left, platform::TFormatSettings());
    EXPECT_FALSE(o.CompressAsZip);
}

TEST_F(RunWithDevice, ShortcutOfTheTask)
{
    use(true);
    TPocketryMainWindow window(run);
    // The quotes in the name are the point of this test, as the path becomes an argument in
    // quotes.
    run.TaskName = env.path(QStringLiteral("Tasks/my \"phone\".pkj"));
    run.TaskDir = env.path(QStringLiteral("Tasks"));
    TDialogSeam seam;
    seam.Answer(mrYes);
    window.bbShortcutClick();
    ASSERT_EQ(seam.Shown().size(), 1);
    // The question shows the bare name, without folder and extension, and leaves its quotes as
    // they are.
    EXPECT_TRUE(seam.Shown().at(0).Text.contains(QStringLiteral("Create desktop shortcut for \"my \"phone\"\"?")));
    QString target, args, dir, desc;
    ASSERT_TRUE(ReadShortcut(TaskShortcutName(GetDesktopFolder(), run.TaskName), target, args, dir, desc));
    // Each quote inside the path is doubled, so that it does not end the argument; the outer pair
    // and the switch for a forced run are added around it. The description below keeps single
    // quotes, as it is plain text.
    EXPECT_EQ(args, QStringLiteral("\"") + env.path(QStringLiteral("Tasks/my \"\"phone\"\".pkj")) + QStringLiteral("\" /f"));
    EXPECT_EQ(desc, QStringLiteral("Device backup: my \"phone\""));
    EXPECT_EQ(dir, run.TaskDir);
}

TEST_F(RunWithDevice, AnMtpPhoneKeepsItsNameWhileItIsOpen)
{
    // A phone through libmtp, whose USB interface a session holds: it
    // cannot be opened a second time for its name.
    auto phone = std::make_shared<platform::standin::MtpStandIn>();
    phone->friendly = QStringLiteral("Bob's phone");
    scoped = std::make_unique<ScopedDeviceBackend>(std::make_shared<MtpDeviceBackend>(phone));
    // The destination uses the device name, so a lost name would also show in the folder that is
    // written.
    run.Options.Destination = env.path(QStringLiteral("out/%device%"));
    TPocketryMainWindow window(run);
    run.LoadDeviceList(QString());
    EXPECT_EQ(run.DeviceNames, QStringList{QStringLiteral("Bob's phone")});
    ASSERT_TRUE(run.SelectDevice(0, false));
    // From here on the session holds the phone, and the name, the maker and the model have to be
    // available without opening it again.
    EXPECT_TRUE(phone->held);
    EXPECT_EQ(run.Device->DeviceName(), QStringLiteral("Bob's phone"));
    EXPECT_EQ(run.Device->Manufacturer(), QStringLiteral("Samsung"));
    EXPECT_EQ(run.Device->Description(), QStringLiteral("SM-G960F"));
    EXPECT_EQ(run.Device->Model(), QStringLiteral("SM-G960F"));
    EXPECT_EQ(window.findChild<QGroupBox *>(QStringLiteral("gbDevice"))->title(), QStringLiteral("Bob's phone"));

    run.Selection = {run.Device->Content()->GetObjectIndexByPath(QStringLiteral("Internal storage\\DCIM"))};
    // A negative index means that the path was not found, and a backup with it would make no
    // sense.
    ASSERT_GE(run.Selection[0], 0);
    run.StartBackup();
    EXPECT_TRUE(QFileInfo::exists(env.path(QStringLiteral("out/Bob's phone/Internal storage/DCIM/IMG_0.JPG"))));
    ASSERT_TRUE(run.SaveTask(env.path(QStringLiteral("mtp.pkj"))));
    EXPECT_EQ(ReadTaskDeviceName(env.path(QStringLiteral("mtp.pkj"))), QStringLiteral("Bob's phone"));
    // The phone counts the attempts to open it while it is held. Zero means that neither the
    // backup nor the saving tried.
    EXPECT_EQ(phone->refused, 0);

    // The saved task finds its phone again, ready at once (once this run
    // has let go of it, as a program that ends does).
    run.ForgetDevice();
    EXPECT_FALSE(phone->held);
    TPocketryRun again;
    TDialogSeam seam;
    ASSERT_TRUE(again.LoadTask(env.path(QStringLiteral("mtp.pkj"))));
    // No question was shown, so the device was found and ready at the first look.
    EXPECT_TRUE(seam.Shown().isEmpty());
    ASSERT_EQ(again.Selection.size(), 1);
    EXPECT_EQ(again.Device->Content()->GetObject(again.Selection[0])->Path(), QStringLiteral("Internal storage\\DCIM"));
    EXPECT_EQ(phone->refused, 0);
}

TEST_F(RunWithDevice, FileListSortsBySize)
{
    MemoryDevice d;
    d.id = QStringLiteral("d");
    d.friendlyName = QStringLiteral("Phone");
    MemoryObject s;
    s.id = QStringLiteral("s");
    s.parentId = QStringLiteral("DEVICE");
    s.name = QStringLiteral("S");
    s.folder = true;
    d.objects.append(s);
    // Neither the order by size nor the order by name is the order of creation reversed. The
    // capital B shows whether names are compared without regard to case.
    for (const auto &[name, size] : {std::pair{"a.txt", 2000}, std::pair{"B.txt", 10}, std::pair{"c.txt", 300}}) {
        MemoryObject f;
        f.id = QString::fromLatin1(name);
        f.parentId = QStringLiteral("s");
        f.name = f.id;
        f.data = QByteArray(size, 'x');
        f.modified = QDateTime(QDate(2026, 1, 1), QTime(1, 0));
        d.objects.append(f);
    }
    scoped = std::make_unique<ScopedDeviceBackend>(std::make_shared<MemoryDeviceBackend>(QList<MemoryDevice>{d}));
    TPocketryMainWindow window(run);
    run.LoadDeviceList(QString());
    // The second argument selects the storage, and that fills the file list.
    run.SelectDevice(0, true);
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("lvFiles"));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    auto names = [list] {
        QStringList n;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            n.append(list->topLevelItem(i)->text(0));
        return n.join(QLatin1Char(','));
    };
    // Column 2 is the size. The first click puts the largest first (2000, 300, 10), and a second
    // click on the same column turns the order round.
    window.lvFilesColumnClick(2);
    EXPECT_EQ(names(), QStringLiteral("a.txt,c.txt,B.txt"));
    window.lvFilesColumnClick(2);
    EXPECT_EQ(names(), QStringLiteral("B.txt,c.txt,a.txt"));
    // Another column starts in its own order: names ascending and without regard to case. A
    // comparison by character code would put "B.txt" before "a.txt".
    window.lvFilesColumnClick(0);
    EXPECT_EQ(names(), QStringLiteral("a.txt,B.txt,c.txt"));
}

} // namespace
