#include "foundation/SvgIconCollection.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

const QByteArray kRedSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16"><rect width="16" height="16" fill="#ff0000"/></svg>)";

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
    QObject::connect(&c, &TSVGIconImageCollection::Changed, [&changes] { ++changes; });
    EXPECT_EQ(c.Add(QStringLiteral("Red"), kRedSquare), 0);
    EXPECT_EQ(c.AddBuiltin(QStringLiteral("ok")), 1);
    EXPECT_EQ(c.AddBuiltin(QStringLiteral("nosuchicon")), 2);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.IndexOf(QStringLiteral("red")), 0);
    EXPECT_EQ(c.IndexOf(QStringLiteral("OK")), 1);
    EXPECT_EQ(c.IndexOf(QStringLiteral("missing")), -1);
    EXPECT_EQ(c.IconNames(), (QStringList{QStringLiteral("Red"), QStringLiteral("ok"), QStringLiteral("nosuchicon")}));
    EXPECT_EQ(c.SVGText(1), BuiltinSvgIcon(QStringLiteral("ok")));
    EXPECT_TRUE(c.SVGText(2).isEmpty());
    EXPECT_TRUE(c.SVGText(7).isEmpty());
    EXPECT_TRUE(c.IconName(-1).isEmpty());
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
    EXPECT_FALSE(c.SetSVGText(0, QByteArray()));
    EXPECT_EQ(c.SVGText(0), kRedSquare);
    EXPECT_FALSE(c.SetSVGText(5, kRedSquare));
}

TEST(SvgIconCollectionTest, RenderingAtAnySize)
{
    TSVGIconImageCollection c;
    c.Add(QStringLiteral("red"), kRedSquare);
    c.AddBuiltin(QStringLiteral("ok"));

    const QPixmap small = c.Pixmap(0);
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(centre(small), qRgb(255, 0, 0));

    const QPixmap big = c.Pixmap(0, QSize(48, 48), 2.0);
    EXPECT_EQ(big.size(), QSize(96, 96));
    EXPECT_EQ(big.devicePixelRatio(), 2.0);

    c.SetSize(QSize(24, 24));
    EXPECT_EQ(c.Pixmap(1).size(), QSize(24, 24));
    // The built-in "ok" has a green disc.
    const QRgb ok = c.Pixmap(1).toImage().pixel(4, 12);
    EXPECT_GT(qGreen(ok), qRed(ok));

    const QIcon icon = c.Icon(QStringLiteral("RED"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(centre(icon.pixmap(QSize(32, 32))), qRgb(255, 0, 0));
    const QRgb disabled = centre(icon.pixmap(QSize(32, 32), QIcon::Disabled));
    EXPECT_EQ(qRed(disabled), qGreen(disabled));
    EXPECT_TRUE(c.Icon(9).isNull());
    EXPECT_TRUE(c.Pixmap(9).isNull());
}

TEST(SvgIconCollectionTest, BuiltinIconsAreValidSvg)
{
    const QStringList names = BuiltinSvgIconNames();
    for (const char *name : {"ok", "cancel", "info", "warning", "error", "question", "help", "folder"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    for (const QString &name : names) {
        EXPECT_TRUE(IsValidSvg(BuiltinSvgIcon(name))) << name.toStdString();
        // Something is drawn.
        const QImage img = RenderSvg(BuiltinSvgIcon(name), QSize(32, 32)).toImage();
        EXPECT_GT(qAlpha(img.pixel(16, 16)), 0) << name.toStdString();
    }
    EXPECT_TRUE(BuiltinSvgIcon(QStringLiteral("nosuchicon")).isEmpty());
    EXPECT_FALSE(IsValidSvg(QByteArray("<svg")));
}
