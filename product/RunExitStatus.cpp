#include "product/RunExitStatus.h"

void TRunExitStatus::fail(int status)
{
    if (m_status == 0)
        m_status = status;
}

void TRunExitStatus::CouldNotRun()
{
    fail(1);
}

void TRunExitStatus::MainProgramEnded(uint32_t Code)
{
    if (Code == 0)
        return;
    // A process status is one byte: 256 would read as success.
    const int low = int(Code & 0xFF);
    fail(low != 0 ? low : 1);
}
