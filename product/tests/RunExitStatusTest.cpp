/*
 * Feeds sequences of run outcomes into a TRunExitStatus and checks the exit status it ends up
 * with. The first failure is kept, and later steps neither replace nor clear it.
 */
#include "product/RunExitStatus.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

TEST(RunExitStatus, MapsTheOutcomesOfARun)
{
    using Step = std::function<void(TRunExitStatus &)>;
    const Step ran = [](TRunExitStatus &s) { s.MainProgramEnded(0); };
    const auto ended = [](uint32_t code) { return Step([code](TRunExitStatus &s) { s.MainProgramEnded(code); }); };
    const Step couldNot = [](TRunExitStatus &s) { s.CouldNotRun(); };
    struct Case
    {
        const char *what;
        std::vector<Step> steps;
        int status;
    };
    // A status has one byte, so 0x103 keeps 3. 256 would keep 0 and look like success, so it
    // becomes 1.
    const Case cases[] = {
        {"nothing to do", {}, 0},
        {"the main program reported success", {ran}, 0},
        {"its exit code when not 0", {ended(5)}, 5},
        {"a signal death (128 + N)", {ended(137)}, 137},
        {"a code without low byte is no success", {ended(256)}, 1},
        {"only the low byte fits a status", {ended(0x103)}, 3},
        {"the step could not run", {couldNot}, 1},
        {"the first failure decides", {ended(4), couldNot, ended(6)}, 4},
        {"success after a failure keeps it", {couldNot, ran}, 1},
    };
    for (const Case &c : cases) {
        // A new object for each row, since a recorded failure would carry over into the following
        // ones.
        TRunExitStatus status;
        for (const Step &step : c.steps)
            step(status);
        EXPECT_EQ(status.Status(), c.status) << c.what;
        EXPECT_EQ(status.Failed(), c.status != 0) << c.what;
    }
}

} // namespace
