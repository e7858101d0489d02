// The log file of a Karvel task as Launchet finds it, and the two viewers'
// errors, open dialog and titles (dialog seam).

#include "launchet/LogViewers.h"

#include "launchet/RunLog.h"
#include "product/KvUtils.h"
#include "testsupport/TestEnvironment.h"
#include "ui/DialogSeam.h"
#include "ui/FormUtils.h"
#include "ui/ShowTextDialog.h"
#include "ui/TextPrinting.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace launchet;
using testsupport::TestEnvironment;

namespace {

// A task file (UTF-8 INI is read like the UTF-16 ones) with a [Global] LogName.
QString task(TestEnvironment &env, const QString &name, const QByteArray &logName)
{
    return env.writeFile("Jobs/" + name, "[Global]\nLogName=" + logName + "\nDestination=/nowhere/x\n");
}

class FakeOpen : public TViewerStdDialogs
{
public:
    bool OpenFile(QWidget *, const QString &Title, const QString &Dir, const QString &, QString &FileName) override
    {
        titles << Title;
        dirs << Dir;
        FileName = answer;
        return !answer.isEmpty();
    }
    QStringList titles;
    QStringList dirs;
    QString answer;
};

} // namespace

TEST(LogViewers, BackupLogName)
{
    TestEnvironment env;
    const QString groupDir = env.path("Logs/Backup Runs");
    QDir().mkpath(groupDir);
    EXPECT_TRUE(GetBackupLogName(QString(), groupDir).isEmpty());
    EXPECT_TRUE(GetBackupLogName(env.path("Jobs/none.buj"), groupDir).isEmpty());
    EXPECT_EQ(GetBackupLogName(task(env, "Plain.buj", ""), groupDir), groupDir + "/Karvel.log");
    EXPECT_EQ(GetBackupLogName(task(env, "Docs.buj", "%TaskName%-run.log"), groupDir), groupDir + "/Docs-run.log");
    EXPECT_EQ(GetBackupLogName(task(env, "Abs.buj", "/var/log/k.log"), groupDir), "/var/log/k.log");
    // The destination lies on a mounted file system: "%dest%" becomes it.
    EXPECT_EQ(GetBackupLogName(task(env, "Dest.buj", "%dest%/k.log"), groupDir), "/nowhere/x/k.log");
    // Without the group's folder the main program's log folder.
    EXPECT_EQ(GetBackupLogName(task(env, "Docs.buj", "k.log"), env.path("missing")), GetLogDir() + "k.log");
}

TEST(LogViewers, ErrorsOpenDialogAndViewer)
{
    TestEnvironment env;
    auto fake = std::make_shared<FakeOpen>();
    SetViewerStdDialogs(fake);
    const TPrinterSettings prt = DefaultPrinterSettings();
    TDialogSeam seam;

    ShowLaunchetLog(env.path("Launchet.log"), "Launchet", DefaultPos, prt);
    ASSERT_EQ(seam.Shown().size(), 1);
    EXPECT_EQ(seam.Last().Text, "Log file not found: " + env.path("Launchet.log"));

    EXPECT_FALSE(ShowBackupLog(env.path("Jobs/none.buj"), QString(), "Launchet 6", DefaultPos, env.root(), prt));
    EXPECT_EQ(seam.Last().Text, "Log not available");

    // A log that does not exist yet: the open dialog in its folder, or in
    // AppPath when that folder is missing too; cancelled: nothing.
    const QString groupDir = env.path("Logs");
    QDir().mkpath(groupDir);
    const QString t = task(env, "Docs.buj", "docs.log");
    EXPECT_FALSE(ShowBackupLog(t, groupDir, "Launchet 6", DefaultPos, env.root(), prt));
    const QString far = task(env, "Far.buj", "/nonexistent/folder/far.log");
    EXPECT_FALSE(ShowBackupLog(far, groupDir, "Launchet 6", DefaultPos, env.root(), prt));
    EXPECT_EQ(fake->titles, (QStringList{"Select log file", "Select log file"}));
    EXPECT_EQ(fake->dirs, (QStringList{groupDir, env.root()}));
    EXPECT_EQ(seam.Shown().size(), 2);

    // The chosen file opens in the modal viewer.
    fake->answer = env.writeFile("other.log", "Karvel - run\n  *** failed\n");
    seam.Answer(mrCancel);
    EXPECT_TRUE(ShowBackupLog(t, groupDir, "Launchet 6", DefaultPos, env.root(), prt));
    ASSERT_EQ(seam.Shown().size(), 3);
    EXPECT_EQ(seam.Last().Title.left(10), "Launchet 6");
    SetViewerStdDialogs(nullptr);
}
