/*
 * Drives the wizard and the task list in tests without a user. Before each test the fixture
 * connects a scheduler to the store and hands its plain pointer to the wizard. A test registers
 * the tasks it needs, queues its steps for the dialogs, runs one, and then looks the saved task up
 * by name.
 */
#pragma once
// Helpers of the wizard's tests: controls by name and a connection to the
// store in the temporary platform root.

#include "schedule/SelSchedTaskDlg.h"
#include "schedule/TaskSchedDlg.h"

#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "foundation/WinApiUtils.h"
#include "platform/AccountCheck.h"
#include "platform/LogonType.h"
#include "platform/TaskServiceDouble.h"
#include "platform/TaskStore.h"
#include "schedule/WinTask.h"
#include "testsupport/TestEnvironment.h"
#include "ui/CheckBoxes.h"
#include "ui/DialogSeam.h"
#include "ui/NumberEd.h"
#include "ui/RadioGroup.h"
#include "ui/tests/FormShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace taskwizardtest {

// findChild searches all levels below d, so controls on pages that are not in front are found too.
template <typename T>
T *Get(QWidget &d, const char *name)
{
    T *w = d.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

inline void Click(QWidget &d, const char *name)
{
    Get<QAbstractButton>(d, name)->click();
}

// "Next" until the wizard ends with OK (at most the three pages).
inline void Finish(TKarvelDialog &d)
{
    // The limit keeps a page that refuses Next from looping forever.
    for (int i = 0; i < 3 && d.ModalResult() == mrNone; ++i)
        Click(d, "btnNext");
}

class TaskWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test's body.
        ASSERT_EQ(ConnectTaskScheduler(scheduler), 0u);
        wizard = std::make_unique<TTaskScheduleDialog>();
        wizard->InitTaskScheduler(scheduler.get());
    }

    TWinTaskFolder *folder() const { return scheduler->TaskFolder(); }

    // A registered task of this program with one trigger of Type.
    void registerTask(const QString &name, TWinTaskTriggerType type, const QString &userData,
                      const QString &arguments = QString())
    {
        auto task = scheduler->NewTask();
        task->SetUserId(GetDomainUserName());
        task->SetLogonType(ltToken);
        task->SetUserData(userData);
        TWinTaskAction *a = task->NewAction(taExec);
        a->SetExecPath(ProgramFileName());
        a->SetExecArguments(arguments);
        TWinTaskTrigger *t = task->NewTrigger(type);
        t->SetStartTime(QDateTime(QDate(2031, 5, 5), QTime(6, 30)));
        if (type == ttWeekly) {
            t->SetWeeksInterval(1);
            // Bit value 2 is Monday, and 5 May 2031 is a Monday.
            t->SetDaysOfWeek(2);
        }
        // Negative results are errors. ASSERT leaves only this helper, not the calling test.
        ASSERT_GE(folder()->RegisterTask(name, task.get(), QString(), QString()), 0)
            << folder()->ErrorMessage().toStdString();
    }

    TWinTask *task(const QString &name) const
    {
        const int i = folder()->IndexOfTask(name);
        return i >= 0 ? folder()->Tasks(i)->Definition() : nullptr;
    }

    // Members are destroyed in reverse order: the wizard goes before the scheduler it points to,
    // and the environment last.
    testsupport::TestEnvironment env;
    std::unique_ptr<TWinTaskScheduler> scheduler;
    std::unique_ptr<TTaskScheduleDialog> wizard;
};

} // namespace taskwizardtest

using namespace taskwizardtest;
