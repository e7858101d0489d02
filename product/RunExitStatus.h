#pragma once
// The exit status of an unattended run, the same for every program of the
// suite, so that a scheduler (a systemd timer, cron, the suite's own
// scheduled tasks) sees whether the run failed:
//   0                 the run did its work and the main backup program
//                     reported success, or there was nothing to do;
//   the main program's exit code when it ended with one that is not 0;
//   1                 the run could not do its work (no settings file,
//                     unknown or unusable settings, the main program not
//                     found or not started, results not stored).
// A run collects its outcomes as it goes; the first failure decides.

#include <cstdint>

class TRunExitStatus
{
public:
    // The run could not do (all of) its work.
    void CouldNotRun();
    // The main program ended with Code (0: success). A code that is not 0
    // but has no low byte (a process status cannot hold more) gives 1.
    void MainProgramEnded(uint32_t Code);

    bool Failed() const { return m_status != 0; }
    // 0, the main program's code or 1, as above.
    int Status() const { return m_status; }

private:
    void fail(int status);
    int m_status = 0;
};
