/*
 * Keeps a list of named SVG texts and turns them into icons and pixmaps on demand. Only the SVG
 * text is stored; both the icon engine and the pixmap method draw through one helper, which
 * rasterises the text and then recolours the result when the palette's button colour is dark.
 * Built-in icons are looked up in a small table first and in the compiled-in resource folder
 * second. Changes to the list or its default size emit a signal after the data is updated. An icon
 * holds its own SVG, so one handed out earlier does not follow a later replacement and has to be
 * fetched again.
 */
#include "foundation/SvgIconCollection.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

namespace {

// The suite's own status icons, drawn in colour; every other built-in icon
// comes from the icon sources compiled in as a resource (see the folder's
// CMakeLists.txt), so that a program shows a glyph for every name also
// without any icon pack (style "none").
struct BuiltinIcon
{
    const char *name;
    const char *svg;
};

// The opening tag shared by the table entries. It is joined to the literals after it at compile
// time, so each entry must supply its own closing svg tag and draw in coordinates from 0 to 32.
#define KARVEL_SVG_HEAD R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">)"

const BuiltinIcon kBuiltinIcons[] = {
    {"ok", KARVEL_SVG_HEAD
     R"(<circle cx="16" cy="16" r="14" fill="#2e9d46"/>)"
     R"(<path d="M9.5 16.5l4.5 4.5 8.5-9" fill="none" stroke="#ffffff" stroke-width="3.2" stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {"cancel", KARVEL_SVG_HEAD
     R"(<circle cx="16" cy="16" r="14" fill="#c9342f"/>)"
     R"(<path d="M11 11l10 10M21 11l-10 10" fill="none" stroke="#ffffff" stroke-width="3.2" stroke-linecap="round"/></svg>)"},
    {"info", KARVEL_SVG_HEAD
     R"(<circle cx="16" cy="16" r="14" fill="#2f6fc9"/>)"
     R"(<circle cx="16" cy="9.5" r="2.1" fill="#ffffff"/>)"
     R"(<path d="M16 14v10" stroke="#ffffff" stroke-width="3.4" stroke-linecap="round"/></svg>)"},
    {"warning", KARVEL_SVG_HEAD
     R"(<path d="M16 3L30 28H2Z" fill="#f2b600" stroke="#b38600" stroke-width="1.2" stroke-linejoin="round"/>)"
     R"(<path d="M16 11.5v8" stroke="#202020" stroke-width="3.2" stroke-linecap="round"/>)"
     R"(<circle cx="16" cy="23.8" r="1.9" fill="#202020"/></svg>)"},
    {"error", KARVEL_SVG_HEAD
     R"(<path d="M10.6 2h10.8L30 10.6v10.8L21.4 30H10.6L2 21.4V10.6Z" fill="#c9342f"/>)"
     R"(<path d="M16 8.5v9.5" stroke="#ffffff" stroke-width="3.4" stroke-linecap="round"/>)"
     R"(<circle cx="16" cy="23" r="2" fill="#ffffff"/></svg>)"},
    {"question", KARVEL_SVG_HEAD
     R"(<circle cx="16" cy="16" r="14" fill="#2f6fc9"/>)"
     R"(<path d="M12 12.5a4 4 0 1 1 6 3.4c-1.3.8-2 1.6-2 3.1v.5" fill="none" stroke="#ffffff" stroke-width="3.2" stroke-linecap="round"/>)"
     R"(<circle cx="16" cy="24" r="2" fill="#ffffff"/></svg>)"},
    {"help", KARVEL_SVG_HEAD
     R"(<rect x="2" y="2" width="28" height="28" rx="6" fill="#7a4fc2"/>)"
     R"(<path d="M12 12.5a4 4 0 1 1 6 3.4c-1.3.8-2 1.6-2 3.1v.5" fill="none" stroke="#ffffff" stroke-width="3.2" stroke-linecap="round"/>)"
     R"(<circle cx="16" cy="24" r="2" fill="#ffffff"/></svg>)"},
    {"folder", KARVEL_SVG_HEAD
     R"(<path d="M2 8a2 2 0 0 1 2-2h8l3 3h13a2 2 0 0 1 2 2v15a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2Z" fill="#e0a526"/>)"
     R"(<path d="M2 13h28v13a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2Z" fill="#f5c242"/></svg>)"},
};

#undef KARVEL_SVG_HEAD

const QString kBuiltinResourceDir = QStringLiteral(":/karvel-icons/");

// Glyphs are drawn for light buttons: outline glyphs in dark grey, others
// in strong, rather dark colours. On a dark palette both would hardly show.
// The grey lines of a glyph that is mostly dark grey are mirrored to a light
// grey (the darker the line, the lighter it becomes), and coloured parts
// darker than a middle lightness are lightened, keeping their hue. Icons
// that are mostly coloured (status symbols) keep their grey and black
// details, which lie on their own coloured ground.
void AdaptToBackground(QImage &img, const QColor &background)
{
    // Lightness runs from 0 to 255; from the middle upwards the glyph stays exactly as drawn.
    if (background.lightness() >= 128)
        return;
    // The colour tests need channels that are not multiplied by alpha. In a premultiplied image,
    // white at alpha 128 is stored as 128,128,128 and would pass for dark grey.
    if (img.format() != QImage::Format_ARGB32)
        img = img.convertToFormat(QImage::Format_ARGB32);
    // The distance between the strongest and weakest channel: 0 for a pure grey, 154 for the blue
    // #2f6fc9 (201 - 47).
    auto spread = [](QRgb px) {
        return std::max({qRed(px), qGreen(px), qBlue(px)}) - std::min({qRed(px), qGreen(px), qBlue(px)});
    };
    auto isDarkGrey = [&spread](QRgb px) { return spread(px) <= 24 && qGray(px) <= 160; };
    // Pixels are weighted by alpha, so antialiased edges count in part and transparent ones add
    // nothing.
    qint64 grey = 0, all = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            all += qAlpha(line[x]);
            if (isDarkGrey(line[x]))
                grey += qAlpha(line[x]);
        }
    }
    // Grey lines are mirrored when they make up at least 35 percent of the drawn weight: 40 of 100
    // gives 4000 >= 3500 and mirrors, 30 of 100 does not. This has to be settled for the entire
    // image before the second pass changes a pixel.
    const bool mirrorGrey = all > 0 && grey * 100 >= all * 35;
    constexpr int MinColourLightness = 150;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = line[x];
            if (qAlpha(px) == 0)
                continue;
            // Greys lighter than 160 match neither branch and stay as they are, since they already
            // show on a dark ground.
            if (isDarkGrey(px)) {
                if (mirrorGrey) {
                    // Maps grey 0 to 255, 100 to 195 and 160 to 159, so a mirrored line never gets
                    // darker than 159.
                    const int light = 255 - qGray(px) * 3 / 5;
                    line[x] = qRgba(light, light, light, qAlpha(px));
                }
            } else if (spread(px) > 24) {
                QColor c = QColor::fromRgb(qRed(px), qGreen(px), qBlue(px));
                if (c.lightness() < MinColourLightness) {
                    // The red #c9342f has lightness 124 and is raised to 150; hue, saturation and
                    // alpha are kept.
                    c.setHsl(c.hslHue(), c.hslSaturation(), MinColourLightness);
                    line[x] = qRgba(c.red(), c.green(), c.blue(), qAlpha(px));
                }
            }
        }
    }
}

// The SVG rendered for a control of the application's palette.
QImage RenderGlyph(const QByteArray &svg, const QSize &size)
{
    // An empty size yields a null image, which is passed on without recolouring. The palette is
    // read at each rendering, so a palette change shows the next time a glyph is drawn.
    QImage img = RenderSvg(svg, size).toImage();
    if (!img.isNull())
        AdaptToBackground(img, QGuiApplication::palette().color(QPalette::Button));
    return img;
}

// Renders the SVG at any size the icon is asked for; disabled icons are
// greyed and faded.
class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(QByteArray svg) : m_svg(std::move(svg)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical units, while the glyph is rendered in device pixels: 16 x 16
        // at a ratio of 1.5 renders 24 x 24, which stays sharp when drawn into the rectangle.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        QImage img = RenderGlyph(m_svg, size);
        if (mode != QIcon::Disabled || img.isNull())
            return QPixmap::fromImage(img);
        // Grey and alpha are written independently below, which needs the format without
        // premultiplied alpha; a light palette leaves the rendered format unconverted until here.
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const int grey = qGray(line[x]);
                // Halving alpha turns an opaque 255 into 127 and keeps soft edges in proportion.
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
            }
        }
        return QPixmap::fromImage(img);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new SvgIconEngine(m_svg); }
    QString key() const override { return QStringLiteral("KarvelSvgIconEngine"); }

private:
    QByteArray m_svg;
};

} // namespace

bool IsValidSvg(const QByteArray &svgText)
{
    if (svgText.trimmed().isEmpty())
        return false;
    QSvgRenderer renderer(svgText);
    return renderer.isValid();
}

// An empty size gives a null pixmap, but SVG data that does not parse gives a fully transparent
// one of the requested size, so a null test does not detect bad data.
QPixmap RenderSvg(const QByteArray &svgText, const QSize &size)
{
    if (size.isEmpty())
        return QPixmap();
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer renderer(svgText);
    if (renderer.isValid()) {
        // The inner scope ends the painter before the image is converted.
        QPainter p(&img);
        renderer.render(&p);
    }
    return QPixmap::fromImage(img);
}

QByteArray BuiltinSvgIcon(const QString &name)
{
    for (const BuiltinIcon &icon : kBuiltinIcons)
        if (name.compare(QLatin1String(icon.name), Qt::CaseInsensitive) == 0)
            return QByteArray(icon.svg);
    // Only plain names: no path into or out of the resource folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QByteArray();
    // Resource paths are case-sensitive, so the name is lowered to match: "Save" opens save.svg.
    // Files in the folder therefore need lower-case names to be found.
    QFile file(kBuiltinResourceDir + name.toLower() + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList BuiltinSvgIconNames()
{
    QStringList names;
    for (const BuiltinIcon &icon : kBuiltinIcons)
        names << QString::fromLatin1(icon.name);
    const QStringList files = QDir(kBuiltinResourceDir).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // Drops the four characters of ".svg". A file whose name is already in the table is not
        // listed again, matching the table's precedence in BuiltinSvgIcon.
        const QString name = file.chopped(4);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

TSVGIconImageCollection::TSVGIconImageCollection(QObject *parent) : QObject(parent) {}

// Neither the name nor the SVG is checked; with duplicate names, IndexOf finds the item with the
// lowest index.
int TSVGIconImageCollection::Add(const QString &name, const QByteArray &svgText)
{
    m_items.append(TSVGIconItem{name, svgText});
    emit Changed();
    return Count() - 1;
}

// An unknown name still takes up an index, with an empty SVG that SetSVGText can fill later.
int TSVGIconImageCollection::AddBuiltin(const QString &name)
{
    return Add(name, BuiltinSvgIcon(name));
}

void TSVGIconImageCollection::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Items behind the deleted one move down by one, so indexes kept by callers must be looked up
    // again.
    m_items.removeAt(index);
    emit Changed();
}

void TSVGIconImageCollection::Clear()
{
    if (m_items.isEmpty())
        return;
    m_items.clear();
    emit Changed();
}

int TSVGIconImageCollection::IndexOf(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items.at(i).IconName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TSVGIconImageCollection::IconName(int index) const
{
    return index >= 0 && index < Count() ? m_items.at(index).IconName : QString();
}

QStringList TSVGIconImageCollection::IconNames() const
{
    QStringList names;
    for (const TSVGIconItem &item : m_items)
        names << item.IconName;
    return names;
}

QByteArray TSVGIconImageCollection::SVGText(int index) const
{
    return index >= 0 && index < Count() ? m_items.at(index).SVGText : QByteArray();
}

bool TSVGIconImageCollection::SetSVGText(int index, const QByteArray &svgText)
{
    if (index < 0 || index >= Count() || !IsValidSvg(svgText))
        return false;
    // Setting the identical text succeeds without emitting Changed, which spares listeners a
    // needless redraw.
    if (m_items[index].SVGText != svgText) {
        m_items[index].SVGText = svgText;
        emit Changed();
    }
    return true;
}

void TSVGIconImageCollection::SetSize(const QSize &size)
{
    // A default-constructed QSize is -1 x -1 and is ignored, whereas 0 x 0 counts as valid.
    if (size.isValid() && size != m_size) {
        m_size = size;
        emit Changed();
    }
}

QIcon TSVGIconImageCollection::Icon(int index) const
{
    if (index < 0 || index >= Count())
        return QIcon();
    // QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(m_items.at(index).SVGText));
}

QIcon TSVGIconImageCollection::Icon(const QString &name) const
{
    // An unknown name becomes index -1, which the other overload answers with a null icon.
    return Icon(IndexOf(name));
}

QPixmap TSVGIconImageCollection::Pixmap(int index, const QSize &size, qreal devicePixelRatio) const
{
    if (index < 0 || index >= Count())
        return QPixmap();
    const QSize logical = size.isValid() ? size : m_size;
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rendered in device pixels and then tagged with the ratio: 16 x 16 at 2.0 holds 32 x 32
    // pixels but is laid out as 16 x 16.
    QPixmap pm = QPixmap::fromImage(RenderGlyph(m_items.at(index).SVGText, logical * dpr));
    pm.setDevicePixelRatio(dpr);
    return pm;
}
