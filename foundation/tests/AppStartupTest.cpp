#include "foundation/AppStartup.h"

#include <gtest/gtest.h>

namespace {

TEST(AppStartup, OffscreenOnlyWithoutAnyDisplay)
{
    struct Case
    {
        const char *what;
        TDisplayEnvironment env;
        const char *platform;
    };
    const Case cases[] = {
        {"cron, timer, ssh without forwarding", {"", "", ""}, "offscreen"},
        {"blank values count as unset", {" ", "\t", " "}, "offscreen"},
        {"an X display", {":0", "", ""}, ""},
        {"a forwarded X display", {"localhost:10.0", "", ""}, ""},
        {"a Wayland display", {"", "wayland-0", ""}, ""},
        {"both", {":0", "wayland-0", ""}, ""},
        {"the platform chosen by the caller", {"", "", "xcb"}, ""},
        {"offscreen chosen by the caller", {"", "", "offscreen"}, ""},
        {"a chosen platform beside a display", {":0", "", "minimal"}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FallbackPlatform(c.env), QString::fromLatin1(c.platform)) << c.what;
}

TEST(AppStartup, NoDisplayMessageNamesTheProgram)
{
    EXPECT_EQ(NoDisplayMessage("Cadenzo"),
              "Cadenzo: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).");
}

} // namespace
