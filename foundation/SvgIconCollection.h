#pragma once
// A named list of SVG icons, as every form keeps them: each item has a name
// and its SVG text; icons and pixmaps are rendered from the SVG at whatever
// size is asked for. Icon packs (ImageLoader) replace the SVG of items by
// name; the suite's own icons are compiled into the program (BuiltinSvgIcon).

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

// Class names the translation must leave alone (see TP_GlobalIgnoreClass).
inline constexpr const char *kSvgIconItemClassName = "TSVGIconItem";
inline constexpr const char *kSvgIconImageClassName = "TSVGIconImage";
inline constexpr const char *kSvgTextPropertyName = "SVGText";

// One icon of a collection.
struct TSVGIconItem
{
    QString IconName;
    QByteArray SVGText;   // UTF-8 SVG document
};

class TSVGIconImageCollection : public QObject
{
    Q_OBJECT
public:
    explicit TSVGIconImageCollection(QObject *parent = nullptr);

    int Count() const { return static_cast<int>(m_items.size()); }
    const TSVGIconItem &Item(int index) const { return m_items.at(index); }

    // Adds an icon; returns its index.
    int Add(const QString &name, const QByteArray &svgText);
    // Adds the built-in icon of that name (an empty SVG when there is none).
    int AddBuiltin(const QString &name);
    void Delete(int index);
    void Clear();

    // Index of the icon with that name, compared without regard to case; -1 when absent.
    int IndexOf(const QString &name) const;
    QString IconName(int index) const;
    QStringList IconNames() const;
    QByteArray SVGText(int index) const;

    // Replaces the SVG of an item. An SVG that does not parse is refused
    // (false) and the item keeps its icon.
    bool SetSVGText(int index, const QByteArray &svgText);

    // Default size of pixmaps (16 x 16 unless set).
    QSize Size() const { return m_size; }
    void SetSize(const QSize &size);

    // An icon that renders the SVG at every requested size (a null icon for
    // an index out of range); disabled icons are drawn greyed. Under a dark
    // palette, icons drawn in dark grey lines are drawn light instead.
    QIcon Icon(int index) const;
    QIcon Icon(const QString &name) const;
    // The icon rendered at Size (or the size given) times the device pixel
    // ratio, made light like Icon() under a dark palette.
    QPixmap Pixmap(int index, const QSize &size = QSize(), qreal devicePixelRatio = 1.0) const;

signals:
    // Items were added, removed or replaced.
    void Changed();

private:
    QVector<TSVGIconItem> m_items;
    QSize m_size{16, 16};
};

// True when the data is an SVG document that QtSvg can render.
bool IsValidSvg(const QByteArray &svgText);
// Renders SVG data into a transparent pixmap of Size (device pixels).
QPixmap RenderSvg(const QByteArray &svgText, const QSize &size);

// The icons compiled into the program: the coloured status icons ("ok",
// "cancel", "info", "warning", "error", "question", "help", "folder") and
// every icon of the sources under images/ by its file name (names compared
// without regard to case); an empty array for a name that has none.
QByteArray BuiltinSvgIcon(const QString &name);
QStringList BuiltinSvgIconNames();
