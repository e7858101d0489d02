#pragma once
// The program-wide scheduled-task wizard as Cadenzo's window uses it. The
// wizard is created when the window first hands it the scheduler
// connection, so that an unattended start, which never shows the window,
// does not build it.

#include "cadenzo/CadenzoMainState.h"

#include <memory>

class TTaskScheduleDialog;

class TCadenzoWizard : public TCadenzoTaskWizard
{
public:
    TCadenzoWizard();
    ~TCadenzoWizard() override;

    void InitTaskScheduler(TWinTaskScheduler *Scheduler) override;
    bool IsAvailable() const override;
    int GetActiveTasks(const QString &Filter, QStringList &List) override;
    int Execute(int AIndex, TKvAction AKvAction, const QString &APath, const QString &ATask,
                const QString &AOptions, bool Retry) override;

private:
    TTaskScheduleDialog &Dialog();
    std::unique_ptr<TTaskScheduleDialog> FDialog;
};
