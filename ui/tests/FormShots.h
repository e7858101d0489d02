#pragma once
// The smoke test of a form's screenshot: the grab is not empty, shows more
// than MinColours colours (text, frames and glyphs were drawn), and is
// saved into the test's temporary folder, and into $KARVEL_SHOTS_DIR when a
// person names that folder to look at it.

#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QString>
#include <gtest/gtest.h>

inline void CheckAndKeepShot(const QImage &img, const testsupport::TestEnvironment &env, const QString &name,
                             int MinColours)
{
    ASSERT_FALSE(img.isNull()) << name.toStdString();
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), MinColours) << name.toStdString();
    EXPECT_TRUE(img.save(env.path(name)));
    const QString keep = qEnvironmentVariable("KARVEL_SHOTS_DIR");
    if (!keep.isEmpty() && QDir(keep).exists())
        img.save(QDir(keep).filePath(name));
}
