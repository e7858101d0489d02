/*
 * Passes the window's scheduler calls on to one dialog, built by the first call that needs it and
 * shared through the global TaskScheduleDialog if that is still unset.
 */
#include "cadenzo/CadenzoTaskWizard.h"

#include "schedule/TaskSchedDlg.h"

TCadenzoWizard::TCadenzoWizard() = default;

TCadenzoWizard::~TCadenzoWizard()
{
    // FDialog is destroyed after this body, so the global would dangle; another owner's dialog
    // stays registered.
    if (TaskScheduleDialog == FDialog.get())
        TaskScheduleDialog = nullptr;
}

TTaskScheduleDialog &TCadenzoWizard::Dialog()
{
    if (!FDialog) {
        FDialog = std::make_unique<TTaskScheduleDialog>();
        if (!TaskScheduleDialog)
            TaskScheduleDialog = FDialog.get();
    }
    return *FDialog;
}

void TCadenzoWizard::InitTaskScheduler(TWinTaskScheduler *Scheduler)
{
    Dialog().InitTaskScheduler(Scheduler);
}

bool TCadenzoWizard::IsAvailable() const
{
    // Asking builds nothing: false until the dialog exists.
    return FDialog && FDialog->IsAvailable();
}

int TCadenzoWizard::GetActiveTasks(const QString &Filter, QStringList &List)
{
    return Dialog().GetActiveTasks(Filter, List);
}

int TCadenzoWizard::Execute(int AIndex, TKvAction AKvAction, const QString &APath, const QString &ATask,
                            const QString &AOptions, bool Retry)
{
    return Dialog().Execute(AIndex, AKvAction, APath, ATask, AOptions, Retry);
}
