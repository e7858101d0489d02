#include "foundation/AppStartup.h"

#include <gtest/gtest.h>

namespace {

TEST(AppStartup, OffscreenUnlessADisplayAnswers)
{
    struct Case
    {
        const char *what;
        TDisplayEnvironment env;
        const char *platform;
    };
    // Display, Wayland display, QT_QPA_PLATFORM, X answered, Wayland answered.
    const Case cases[] = {
        {"cron, timer, ssh without forwarding", {"", "", "", false, false}, "offscreen"},
        {"blank values count as unset", {" ", "\t", " ", false, false}, "offscreen"},
        {"an X display", {":0", "", "", true, false}, ""},
        {"a forwarded X display", {"localhost:10.0", "", "", true, false}, ""},
        {"a Wayland display", {"", "wayland-0", "", false, true}, ""},
        {"both", {":0", "wayland-0", "", true, true}, ""},
        {"a timer after the desktop ended: DISPLAY nobody serves", {":0", "", "", false, false}, "offscreen"},
        {"both left behind", {":0", "wayland-0", "", false, false}, "offscreen"},
        {"a dead X display beside a live Wayland one", {":0", "wayland-0", "", false, true}, ""},
        {"a live X display beside a dead Wayland one", {":0", "wayland-0", "", true, false}, ""},
        {"an answer without a name counts for nothing", {"", "", "", true, true}, "offscreen"},
        {"the platform chosen by the caller", {"", "", "xcb", false, false}, ""},
        {"offscreen chosen by the caller", {"", "", "offscreen", false, false}, ""},
        {"a chosen platform beside a dead display", {":0", "", "minimal", false, false}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FallbackPlatform(c.env), QString::fromLatin1(c.platform)) << c.what;
}

TEST(AppStartup, NoDisplayMessageNamesTheProgramAndWhatAnsweredNobody)
{
    EXPECT_EQ(NoDisplayMessage("Cadenzo"),
              "Cadenzo: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).");
    TDisplayEnvironment env;
    env.Display = QStringLiteral(":99");
    EXPECT_EQ(NoDisplayMessage("Cadenzo", env),
              "Cadenzo: there is no display to show the window on (nothing answers at DISPLAY=:99).");
    env.WaylandDisplay = QStringLiteral("wayland-1");
    EXPECT_EQ(NoDisplayMessage("Launchet", env),
              "Launchet: there is no display to show the window on (nothing answers at DISPLAY=:99, "
              "WAYLAND_DISPLAY=wayland-1).");
}

} // namespace
