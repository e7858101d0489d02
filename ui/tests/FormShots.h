#pragma once
// Smoke test of a form's look: the form grabbed in the light and in the dark
// style must show more than a blank area, and the dark grab must be darker.
// The PNGs go to the test's temporary folder, and also to $KARVEL_SHOTS_DIR
// when that names a folder (for a person who wants to look at them).

#include "foundation/ImageLoader.h"
#include "foundation/InitProg.h"
#include "testsupport/TestEnvironment.h"
#include "ui/StyleUtils.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace formshots {

inline int DistinctColours(const QImage &img)
{
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            colours.insert(img.pixel(x, y));
    return static_cast<int>(colours.size());
}

inline int MeanLightness(const QImage &img)
{
    qint64 sum = 0, n = 0;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3, ++n)
            sum += QColor(img.pixel(x, y)).lightness();
    return n ? static_cast<int>(sum / n) : 0;
}

// One grab: not empty, more than MinColours colours (text, frames and glyphs
// were drawn), saved as FileName.
inline void CheckAndKeepShot(const QImage &img, const testsupport::TestEnvironment &env, const QString &FileName,
                             int MinColours)
{
    ASSERT_FALSE(img.isNull()) << FileName.toStdString();
    EXPECT_GT(DistinctColours(img), MinColours) << FileName.toStdString();
    EXPECT_TRUE(img.save(env.path(FileName)));
    const QString keep = qEnvironmentVariable("KARVEL_SHOTS_DIR");
    if (!keep.isEmpty() && QDir(keep).exists())
        img.save(QDir(keep).filePath(FileName));
}

// Grab(dark) shows the form in the active style and returns its grab.
inline void CheckShots(const QString &name, const std::function<QImage()> &Grab, int minColours = 12)
{
    testsupport::TestEnvironment env;
    InitStyles();
    SetDarkStyle(DarkStyleName);
    QImage shots[2];
    for (int dark = 0; dark < 2; ++dark) {
        SetDarkMode(dark == 1);
        shots[dark] = Grab();
    }
    SetDarkMode(false);
    for (int dark = 0; dark < 2; ++dark)
        CheckAndKeepShot(shots[dark], env, name + (dark ? "-dark.png" : "-light.png"), minColours);
    EXPECT_LT(MeanLightness(shots[1]), MeanLightness(shots[0])) << name.toStdString();
}

// Loads the program's "dialogs" icon pack in the plain design for a
// screenshot and drops it again afterwards, so the shot shows the glyphs the
// program shows.
struct TDialogIconPack
{
    TDialogIconPack()
    {
        SetStartArguments({QStringLiteral("/design:p")});
        LoadIconPacks(images, {QStringLiteral("dialogs")});
    }
    ~TDialogIconPack()
    {
        SetStartArguments({QStringLiteral("/design:n")});
        LoadIconPacks(images, {});
        SetStartArguments({});
    }
    const QString images = QCoreApplication::applicationDirPath() + QStringLiteral("/images");
};

} // namespace formshots

using formshots::CheckAndKeepShot;
