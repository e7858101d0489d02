#include "foundation/AppStartup.h"

#include <gtest/gtest.h>

namespace {

TEST(AppStartup, QtIsOfferedOnlyWhatAnswersAndCanBeLoadedThenOffscreen)
{
    struct Case
    {
        const char *what;
        TDisplayEnvironment env;
        const char *platforms;
    };
    // Display, Wayland display, QT_QPA_PLATFORM, X answered, Wayland
    // answered, Qt's Wayland plugin installed.
    const Case cases[] = {
        {"cron, timer, ssh without forwarding", {"", "", "", false, false, true}, "offscreen"},
        {"blank values count as unset", {" ", "\t", " ", false, false, true}, "offscreen"},
        {"an X display", {":0", "", "", true, false, false}, "xcb;offscreen"},
        {"a forwarded X display", {"localhost:10.0", "", "", true, false, false}, "xcb;offscreen"},
        {"a Wayland display", {"", "wayland-0", "", false, true, true}, "wayland;offscreen"},
        {"a Wayland display without Qt's plugin", {"", "wayland-0", "", false, true, false}, "offscreen"},
        {"both", {":0", "wayland-0", "", true, true, true}, "wayland;xcb;offscreen"},
        {"both, without Qt's Wayland plugin", {":0", "wayland-0", "", true, true, false}, "xcb;offscreen"},
        {"a timer after the desktop ended: DISPLAY nobody serves", {":0", "", "", false, false, true}, "offscreen"},
        {"both left behind", {":0", "wayland-0", "", false, false, true}, "offscreen"},
        {"a dead X display beside a live Wayland one", {":0", "wayland-0", "", false, true, true}, "wayland;offscreen"},
        {"... and no plugin", {":0", "wayland-0", "", false, true, false}, "offscreen"},
        {"a live X display beside a dead Wayland one", {":0", "wayland-0", "", true, false, true}, "xcb;offscreen"},
        {"an answer without a name counts for nothing", {"", "", "", true, true, true}, "offscreen"},
        // QT_QPA_PLATFORM, as desktops set it for the whole session: its
        // entries whose display cannot answer go, and with nothing left the
        // choice is made as without it.
        {"xcb named, at a dead X display", {":0", "", "xcb", false, false, true}, "offscreen"},
        {"xcb named, at a silent X display, Wayland live", {":0", "wayland-0", "xcb", false, true, true},
         "wayland;offscreen"},
        {"wayland named, the compositor gone", {":0", "wayland-0", "wayland", false, false, true}, "offscreen"},
        {"wayland;xcb named, both dead", {":0", "wayland-0", "wayland;xcb", false, false, true}, "offscreen"},
        {"wayland;xcb named, without the Wayland plugin", {":0", "wayland-0", "wayland;xcb", true, true, false},
         "xcb;offscreen"},
        {"wayland-egl named, no WAYLAND_DISPLAY", {":0", "", "wayland-egl", true, false, true}, "xcb;offscreen"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlatformList(c.env), QString::fromLatin1(c.platforms)) << c.what;
        // A run nobody sees takes the minimal platform last instead.
        EXPECT_EQ(PlatformList(c.env, QStringLiteral("minimal")),
                  QString::fromLatin1(c.platforms).replace(QLatin1String("offscreen"), QLatin1String("minimal")))
            << c.what;
    }
}

TEST(AppStartup, APlatformTheEnvironmentNamesIsKeptWhenItCanStart)
{
    struct Case
    {
        const char *what;
        TDisplayEnvironment env;
        const char *platforms;
    };
    const Case cases[] = {
        {"xcb at a live X display", {":0", "", "xcb", true, false, true}, "xcb;offscreen"},
        {"with Qt's options", {":0", "", "xcb:nosm", true, false, true}, "xcb:nosm;offscreen"},
        {"wayland;xcb, both live", {":0", "wayland-0", "wayland;xcb", true, true, true}, "wayland;xcb;offscreen"},
        {"wayland;xcb, only X live", {":0", "wayland-0", " wayland ; xcb ", true, false, true}, "xcb;offscreen"},
        {"xcb;wayland keeps the caller's order", {":0", "wayland-0", "xcb;wayland", true, true, true},
         "xcb;wayland;offscreen"},
        {"offscreen chosen by the caller", {"", "", "offscreen", false, false, false}, "offscreen"},
        {"minimal beside a dead display", {":0", "", "minimal", false, false, false}, "minimal"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlatformList(c.env), QString::fromLatin1(c.platforms)) << c.what;
}

TEST(AppStartup, ANamedPlatformThatCannotStartIsPassedOverAndSaidSo)
{
    struct Case
    {
        const char *what;
        TDisplayEnvironment env;
        const char *platforms;
        QStringList passedOver;
    };
    // Platforms that end the process inside Qt without their screen device
    // (eglfs, minimalegl, linuxfb, vkkhrdisplay), one that opens a network
    // port (vnc), and one Qt does not have, which would otherwise stand in
    // the place of the display that answers.
    const QStringList garbage{QStringLiteral("garbage")};
    const Case cases[] = {
        {"eglfs at a live X display", {":0", "", "eglfs", true, false, true}, "xcb;offscreen", {"eglfs"}},
        {"minimalegl without a display", {"", "", "minimalegl", false, false, true}, "offscreen", {"minimalegl"}},
        {"eglfs;offscreen keeps offscreen", {":0", "", "eglfs;offscreen", true, false, true}, "offscreen",
         {"eglfs"}},
        {"linuxfb with options, then xcb", {":0", "", "linuxfb:fb=/dev/fb0;xcb", true, false, true},
         "xcb;offscreen", {"linuxfb:fb=/dev/fb0"}},
        {"vkkhrdisplay", {":0", "", "vkkhrdisplay", true, false, true}, "xcb;offscreen", {"vkkhrdisplay"}},
        {"vnc", {"", "", "vnc", false, false, false}, "offscreen", {"vnc"}},
        {"a platform Qt does not have, at a live X display",
         {":0", "", "garbage", true, false, true, garbage}, "xcb;offscreen", {"garbage"}},
        {"... before xcb", {":0", "", "garbage;xcb", true, false, true, garbage}, "xcb;offscreen", {"garbage"}},
        {"... and Wayland live", {":0", "wayland-0", "garbage", true, true, true, garbage}, "wayland;xcb;offscreen",
         {"garbage"}},
        {"a Wayland platform Qt does not have",
         {":0", "wayland-0", "wayland-garbage", true, true, true, {QStringLiteral("wayland-garbage")}},
         "wayland;xcb;offscreen", {"wayland-garbage"}},
        // A display that does not answer is the ordinary decision, not a
        // platform passed over.
        {"xcb at a dead display", {":0", "", "xcb", false, false, true}, "offscreen", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlatformList(c.env), QString::fromLatin1(c.platforms)) << c.what;
        QStringList passedOver;
        CallerPlatforms(c.env, &passedOver);
        EXPECT_EQ(passedOver, c.passedOver) << c.what;
    }
    TDisplayEnvironment env{":0", "", "garbage;eglfs", true, false, true, garbage};
    EXPECT_EQ(PassedOverMessage(QStringLiteral("Cadenzo"), QStringLiteral("garbage"), env),
              "Cadenzo: QT_QPA_PLATFORM names the platform \"garbage\", which Qt does not have; the display is "
              "chosen without it.");
    EXPECT_EQ(PassedOverMessage(QStringLiteral("Cadenzo"), QStringLiteral("eglfs"), env),
              "Cadenzo: QT_QPA_PLATFORM names the platform \"eglfs\", which these programs do not use (only xcb, "
              "wayland, offscreen and minimal); the display is chosen without it.");
}

TEST(AppStartup, QtsOwnPlatformPluginsAreFound)
{
    // Every Qt installation has these; a key no plugin has is not found.
    EXPECT_TRUE(QtPlatformPluginInstalled(QStringLiteral("offscreen")));
    EXPECT_TRUE(QtPlatformPluginInstalled(QStringLiteral("XCB")));
    EXPECT_FALSE(QtPlatformPluginInstalled(QStringLiteral("no-such-platform")));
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
    // A compositor answers, but Qt has no plugin for it.
    env.WaylandAnswers = true;
    EXPECT_EQ(NoDisplayMessage("Launchet", env),
              "Launchet: there is no display to show the window on (WAYLAND_DISPLAY=wayland-1 needs Qt's Wayland "
              "platform plugin, which is not installed).");
    // The compositor answered, and Qt could not start on it; the X
    // display, which did not answer, was never tried.
    env.WaylandPlugin = true;
    EXPECT_EQ(NoDisplayMessage("Launchet", env),
              "Launchet: there is no display to show the window on (Qt could not open WAYLAND_DISPLAY=wayland-1).");
    // Both answered, and Qt could start neither.
    env.XAnswers = true;
    EXPECT_EQ(NoDisplayMessage("Launchet", env),
              "Launchet: there is no display to show the window on (Qt could not open DISPLAY=:99, "
              "WAYLAND_DISPLAY=wayland-1).");
    // Only what Qt was given is said to have been tried: QT_QPA_PLATFORM
    // named Wayland alone.
    env.QpaPlatform = QStringLiteral("wayland");
    EXPECT_EQ(NoDisplayMessage("Launchet", env),
              "Launchet: there is no display to show the window on (Qt could not open WAYLAND_DISPLAY=wayland-1).");
    // A platform Qt does not have is passed over: X was tried.
    TDisplayEnvironment x{":391", "", "garbage", true, false, true, {QStringLiteral("garbage")}};
    EXPECT_EQ(NoDisplayMessage("Cadenzo", x),
              "Cadenzo: there is no display to show the window on (Qt could not open DISPLAY=:391).");
}

} // namespace
