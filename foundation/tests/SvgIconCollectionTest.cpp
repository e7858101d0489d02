/*
 * Exercises an indexed collection of named SVG icons together with the free functions that look
 * up, validate and render built-in SVGs. The tests fill a collection, read it back by index or
 * name, and judge what was rendered by sampling pixels instead of comparing with stored pictures.
 * Drawn colours follow the application palette, which is global state: one test swaps it and puts
 * it back. The pixmap and palette calls need a running QGuiApplication.
 */
#include "foundation/SvgIconCollection.h"

#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// The rectangle covers the whole view box in one opaque colour, so the middle pixel is exactly
// (255, 0, 0) at whatever size it is rendered.
const QByteArray kRedSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16"><rect width="16" height="16" fill="#ff0000"/></svg>)";

// Works in device pixels and ignores the pixel ratio: a 32x32 image is read at (16, 16). The
// pixmap must not be null, as an empty image has no pixel to read.
QRgb centre(const QPixmap &pm)
{
    const QImage img = pm.toImage();
    return img.pixel(img.width() / 2, img.height() / 2);
}

} // namespace

TEST(SvgIconCollectionTest, ItemsByName)
{
    TSVGIconImageCollection c;
    int changes = 0;
    // The lambda is called directly by the emitting call, so the count is up to date as soon as
    // Add or AddBuiltin returns.
    QObject::connect(&c, &TSVGIconImageCollection::Changed, [&changes] { ++changes; });
    EXPECT_EQ(c.Add(QStringLiteral("Red"), kRedSquare), 0);
    EXPECT_EQ(c.AddBuiltin(QStringLiteral("ok")), 1);
    // An unknown name still makes an entry: it takes index 2, signals the change and has an empty
    // SVG, as the checks below show.
    EXPECT_EQ(c.AddBuiltin(QStringLiteral("nosuchicon")), 2);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(c.Count(), 3);
    // Lookup ignores case, while IconNames gives back the spelling used when adding.
    EXPECT_EQ(c.IndexOf(QStringLiteral("red")), 0);
    EXPECT_EQ(c.IndexOf(QStringLiteral("OK")), 1);
    EXPECT_EQ(c.IndexOf(QStringLiteral("missing")), -1);
    EXPECT_EQ(c.IconNames(), (QStringList{QStringLiteral("Red"), QStringLiteral("ok"), QStringLiteral("nosuchicon")}));
    EXPECT_EQ(c.SVGText(1), BuiltinSvgIcon(QStringLiteral("ok")));
    EXPECT_TRUE(c.SVGText(2).isEmpty());
    // An index past the end or below zero gives an empty result, so callers need no range check
    // first.
    EXPECT_TRUE(c.SVGText(7).isEmpty());
    EXPECT_TRUE(c.IconName(-1).isEmpty());
    // Later entries move down by one: "ok" goes from index 1 to 0, so indices held across a Delete
    // become stale.
    c.Delete(0);
    EXPECT_EQ(c.IndexOf(QStringLiteral("ok")), 0);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(SvgIconCollectionTest, ReplacingTheSvgOfAnItem)
{
    TSVGIconImageCollection c;
    c.AddBuiltin(QStringLiteral("ok"));
    EXPECT_TRUE(c.SetSVGText(0, kRedSquare));
    EXPECT_EQ(c.SVGText(0), kRedSquare);
    // Text that is no SVG is refused; the icon stays.
    EXPECT_FALSE(c.SetSVGText(0, QByteArray("not an svg")));
    // Empty text is refused as well, although an entry added under an unknown name has just that.
    EXPECT_FALSE(c.SetSVGText(0, QByteArray()));
    EXPECT_EQ(c.SVGText(0), kRedSquare);
    // The SVG is valid here; the call fails because only index 0 exists.
    EXPECT_FALSE(c.SetSVGText(5, kRedSquare));
}

TEST(SvgIconCollectionTest, RenderingAtAnySize)
{
    TSVGIconImageCollection c;
    c.Add(QStringLiteral("red"), kRedSquare);
    c.AddBuiltin(QStringLiteral("ok"));

    // Without a size argument the collection's own size applies, which is 16x16 until SetSize is
    // called.
    const QPixmap small = c.Pixmap(0);
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(centre(small), qRgb(255, 0, 0));

    // The size is in logical pixels and is multiplied by the ratio: 48 * 2.0 gives 96 device
    // pixels a side.
    const QPixmap big = c.Pixmap(0, QSize(48, 48), 2.0);
    EXPECT_EQ(big.size(), QSize(96, 96));
    EXPECT_EQ(big.devicePixelRatio(), 2.0);

    c.SetSize(QSize(24, 24));
    EXPECT_EQ(c.Pixmap(1).size(), QSize(24, 24));
    // The built-in "ok" has a green disc.
    const QRgb ok = c.Pixmap(1).toImage().pixel(4, 12);
    // The sample at (4, 12) of 24x24 lies at half height, a sixth of the width in from the left,
    // so it meets the disc away from its middle.
    EXPECT_GT(qGreen(ok), qRed(ok));

    const QIcon icon = c.Icon(QStringLiteral("RED"));
    // Stops the test here, because a null icon gives a null pixmap and centre() would then read
    // outside an empty image.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(centre(icon.pixmap(QSize(32, 32))), qRgb(255, 0, 0));
    const QRgb disabled = centre(icon.pixmap(QSize(32, 32), QIcon::Disabled));
    // Equal red and green show that the disabled form has lost its colour; the normal one has 255
    // against 0.
    EXPECT_EQ(qRed(disabled), qGreen(disabled));
    EXPECT_TRUE(c.Icon(9).isNull());
    EXPECT_TRUE(c.Pixmap(9).isNull());
}

TEST(SvgIconCollectionTest, BuiltinIconsAreValidSvg)
{
    const QStringList names = BuiltinSvgIconNames();
    // These fixed names also guard the loop below, which would pass without checking anything if
    // the list were empty.
    for (const char *name : {"ok", "cancel", "info", "warning", "error", "question", "help", "folder"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    for (const QString &name : names) {
        EXPECT_TRUE(IsValidSvg(BuiltinSvgIcon(name))) << name.toStdString();
        // Something is drawn (outline glyphs leave their middle empty).
        const QImage img = RenderSvg(BuiltinSvgIcon(name), QSize(32, 32)).toImage();
        // Counts pixels that are more than half opaque. Over 40 of the 1024 must be drawn, about 4
        // percent, which a thin outline reaches and a blank picture does not.
        int drawn = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                drawn += qAlpha(img.pixel(x, y)) > 128;
        EXPECT_GT(drawn, 40) << name.toStdString();
    }
    EXPECT_TRUE(BuiltinSvgIcon(QStringLiteral("nosuchicon")).isEmpty());
    EXPECT_FALSE(IsValidSvg(QByteArray("<svg")));
}

TEST(SvgIconCollectionTest, EveryIconSourceIsBuiltIn)
{
    // The resource holds every SVG of the icon sources, by file name.
    const QDir sources(QStringLiteral(KARVEL_SOURCE_DIR "/images"));
    // Listing a folder that does not exist gives an empty list, so the loops would pass unnoticed;
    // the final check on this count catches that.
    int count = 0;
    for (const QString &group : sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo &svg : QDir(sources.filePath(group)).entryInfoList({QStringLiteral("*.svg")})) {
            ++count;
            const QString name = svg.completeBaseName();
            EXPECT_TRUE(BuiltinSvgIconNames().contains(name)) << name.toStdString();
            EXPECT_TRUE(IsValidSvg(BuiltinSvgIcon(name))) << name.toStdString();
        }
    }
    EXPECT_GT(count, 50);
    // Names as the packs spell them, in any case; no path leads elsewhere.
    EXPECT_EQ(BuiltinSvgIcon(QStringLiteral("Doc-Open")), BuiltinSvgIcon(QStringLiteral("doc-open")));
    EXPECT_FALSE(BuiltinSvgIcon(QStringLiteral("type-folder")).isEmpty());
    EXPECT_TRUE(BuiltinSvgIcon(QStringLiteral("../karvel-icons/doc-open")).isEmpty());
    EXPECT_TRUE(BuiltinSvgIcon(QString()).isEmpty());
}

// The mean lightness of the drawn pixels and how many there are.
std::pair<int, int> DrawnLightness(const QPixmap &pm)
{
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 sum = 0;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 200) {
                // Pixels with alpha of 200 or less are left out, so faint antialiased edges do not
                // blur the mean.
                sum += QColor(img.pixel(x, y)).lightness();
                ++n;
            }
    // -1 lies outside the lightness range of 0 to 255 and marks a picture with nothing drawn; it
    // also avoids dividing by zero.
    return {n ? int(sum / n) : -1, n};
}

TEST(SvgIconCollectionTest, GlyphsTurnLightOnADarkPalette)
{
    // The palette belongs to the whole application. It is put back before the checks start, so the
    // following tests find it unchanged.
    const QPalette saved = QGuiApplication::palette();
    TSVGIconImageCollection c;
    c.SetSize(QSize(32, 32));
    // The order matters to the checks below, which go by index: 0 to 2 are grey outlines, 3 and 4
    // green lines, 5 to 7 coloured status icons.
    const char *const names[] = {"edit", "copy", "close", "refresh", "arrow-up", "ok", "warning", "info-blue"};
    constexpr int N = 8;
    for (const char *name : names)
        c.AddBuiltin(QString::fromLatin1(name));
    QPixmap light[N], dark[N];
    for (int i = 0; i < N; ++i)
        light[i] = c.Pixmap(i);
    QPalette darkPalette = saved;
    darkPalette.setColor(QPalette::Button, QColor(55, 55, 58));
    darkPalette.setColor(QPalette::Window, QColor(45, 45, 48));
    QGuiApplication::setPalette(darkPalette);
    // The same collection draws the same indices again, so a pixmap kept from the first round
    // would fail the lightness checks.
    for (int i = 0; i < N; ++i)
        dark[i] = c.Pixmap(i);
    // Both pixmaps must be taken while the dark palette is still set, since viaIcon is compared
    // with dark[0].
    const QPixmap viaIcon = c.Icon(0).pixmap(QSize(32, 32));
    const QPixmap disabled = c.Icon(0).pixmap(QSize(32, 32), QIcon::Disabled);
    QGuiApplication::setPalette(saved);

    for (int i = 0; i < N; ++i) {
        const std::string name = names[i];
        const auto [lightL, lightN] = DrawnLightness(light[i]);
        const auto [darkL, darkN] = DrawnLightness(dark[i]);
        // The same shape, only lighter.
        EXPECT_EQ(darkN, lightN) << name;
        EXPECT_GE(darkL, lightL) << name;
        if (i < 3) {
            // The grey outlines read on the dark buttons.
            EXPECT_LT(lightL, 130) << name;
            EXPECT_GT(darkL, 170) << name;
        } else if (i < 5) {
            // The dark green lines too, and stay green.
            EXPECT_LT(lightL, 110) << name;
            EXPECT_GE(darkL, 140) << name;
            const QImage img = dark[i].toImage();
            // A pixel counts as green when its green exceeds its red by more than 40: (60, 160,
            // 80) counts, (150, 170, 150) does not.
            int green = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    green += qAlpha(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) > qRed(img.pixel(x, y)) + 40;
            EXPECT_GT(green, lightN / 2) << name;
        }
    }
    // The coloured status icons keep their white marks.
    auto white = [](const QPixmap &pm) {
        // Counts fully opaque, nearly white pixels, so blended edges of a mark are not included.
        const QImage img = pm.toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qAlpha(img.pixel(x, y)) == 255 && QColor(img.pixel(x, y)).lightness() > 250;
        return n;
    };
    // Takes "ok" and "info-blue"; "warning" at index 6 has no check for white marks.
    for (int i : {5, 7}) {
        EXPECT_GT(white(light[i]), 20) << names[i];
        EXPECT_EQ(white(dark[i]), white(light[i])) << names[i];
    }
    EXPECT_EQ(DrawnLightness(viaIcon).first, DrawnLightness(dark[0]).first);
    EXPECT_LT(DrawnLightness(disabled).first, 255);
}
