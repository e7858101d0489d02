#pragma once
// A walk over a folder's forms: every button a user sees must say what it
// does. An image button (TZuButton, TZuSpeedButton) whose image index names
// an icon must draw that icon, an index that names no icon of its list is a
// fault, and a button that ends up with neither a glyph nor a caption is a
// fault; any other push button needs an icon or a caption.
//
// The walk runs in each icon style the way a program starts (no Karvel.cfg,
// the packs of the program's groups from images/ beside the test), and
// dialogs run through the dialog seam, which checks each one while it shows
// and then closes it through its frame.

#include "foundation/ImageLoader.h"
#include "foundation/InitProg.h"
#include "foundation/SvgIconCollection.h"
#include "ui/DialogSeam.h"
#include "ui/ZuButtons.h"

#include "ui/StyleUtils.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

namespace formwalk {

// Pixels that the glyph drew (alpha above half) in a 24 x 24 rendering.
inline int GlyphPixels(const TSVGIconImageCollection &Images, int Index)
{
    const QImage img = Images.Pixmap(Index, QSize(24, 24)).toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 128;
    return n;
}

inline QString ButtonName(const QAbstractButton &Button)
{
    return Button.objectName().isEmpty() ? QStringLiteral("<\"%1\">").arg(Button.text()) : Button.objectName();
}

// One line per fault: "<form>.<button>: <what>".
inline QStringList ButtonFaults(const QWidget &Form)
{
    QStringList faults;
    const QString form = Form.objectName();
    const auto buttons = Form.findChildren<QAbstractButton *>();
    for (const QAbstractButton *b : buttons) {
        // Check and radio boxes, and the parts Qt builds into its own
        // controls (tab scrollers, arrows), are no buttons of ours.
        if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)
            || b->objectName().startsWith(QLatin1String("qt_"))
            || qstrcmp(b->metaObject()->className(), "QTableCornerButton") == 0)
            continue;
        if (auto *tool = qobject_cast<const QToolButton *>(b); tool && tool->arrowType() != Qt::NoArrow)
            continue;
        const QString where = form + QLatin1Char('.') + ButtonName(*b) + QStringLiteral(": ");
        const bool caption = !b->text().remove(QLatin1Char('&')).trimmed().isEmpty();
        TSVGIconImageCollection *images = nullptr;
        int index = -1;
        if (auto *push = qobject_cast<const TZuButton *>(b)) {
            images = push->Images();
            index = push->ImageIndex();
        } else if (auto *speed = qobject_cast<const TZuSpeedButton *>(b)) {
            images = speed->Images();
            index = speed->ImageIndex();
        } else {
            if (!caption && b->icon().isNull())
                faults << where + QStringLiteral("neither an icon nor a caption");
            continue;
        }
        bool glyph = false;
        if (images && index >= images->Count())
            faults << where + QStringLiteral("image index %1 names no icon (the list has %2)").arg(index).arg(images->Count());
        else if (images && index >= 0) {
            const QString name = images->IconName(index);
            if (!IsValidSvg(images->SVGText(index)))
                faults << where + QStringLiteral("icon \"%1\" has no image").arg(name);
            else if (GlyphPixels(*images, index) < 20)
                faults << where + QStringLiteral("icon \"%1\" draws (almost) nothing").arg(name);
            else
                glyph = true;
        }
        if (!glyph && !caption)
            faults << where + QStringLiteral("neither a glyph nor a caption");
    }
    return faults;
}

// What a walk saw: the forms checked and the faults found.
struct TWalk
{
    QStringList Forms;
    QStringList Faults;

    void Check(const QWidget &Form)
    {
        Forms << Form.objectName();
        Faults << ButtonFaults(Form);
    }
};

// Runs Show, which opens one or more dialogs; each dialog is checked while it
// shows and then closed through its frame.
inline void WalkDialogs(TWalk &Walk, const std::function<void()> &Show)
{
    TDialogSeam seam;
    seam.SetDefault(TDialogAnswer{[&Walk](TKarvelDialog &d) { Walk.Check(d); }, {}, mrNone, true});
    Show();
}

// Shows a dialog of its own, made with its default constructor.
template <class TDialog>
void ShowOwn()
{
    TDialog d;
    d.ShowModal();
}

// The object names of the forms (the root widgets of the .ui files) in the
// source folder Folder.
inline QStringList FormsOfFolder(const QString &Folder)
{
    QStringList forms;
    static const QRegularExpression root(QStringLiteral("<widget class=\"[^\"]+\" name=\"([^\"]+)\""));
    QDirIterator it(QStringLiteral(KARVEL_SOURCE_DIR "/") + Folder, {QStringLiteral("*.ui")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpressionMatch m = root.match(QString::fromUtf8(file.readAll()));
        if (m.hasMatch())
            forms << m.captured(1);
    }
    forms.sort();
    return forms;
}

// The icon style a program comes up with when started with Args and no
// Karvel.cfg: the packs of Groups from images/ beside the test program.
// The packs are dropped again afterwards.
class TIconStyle
{
public:
    TIconStyle(const QStringList &Args, const QStringList &Groups)
    {
        SetStartArguments(Args);
        LoadIconPacks(QCoreApplication::applicationDirPath() + QStringLiteral("/images"), Groups);
    }
    ~TIconStyle()
    {
        // Back to the start-up without options: style "none", no pack.
        SetStartArguments({});
        LoadIconPacks(QCoreApplication::applicationDirPath() + QStringLiteral("/images"), {});
    }
};

// The two icon styles as a program selects them: nothing on the command
// line (style "none"), and "/design:p" (style "plain").
inline const QList<QStringList> &StyleArguments()
{
    static const QList<QStringList> args{{}, {QStringLiteral("/design:p")}};
    return args;
}

// Where grabs are kept for a person to look at: $KARVEL_SHOTS_DIR, else
// "karvel-shots" in the temporary folder. Printed once.
inline QString ShotsFolder()
{
    QString dir = qEnvironmentVariable("KARVEL_SHOTS_DIR");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("karvel-shots"));
    QDir().mkpath(dir);
    static QSet<QString> told;
    if (!told.contains(dir)) {
        told.insert(dir);
        std::cout << "Grabs of the forms are kept in " << dir.toStdString() << std::endl;
    }
    return dir;
}

// Every visible image button of Form draws its glyph so that it shows: the
// button grabbed with its image differs from the same button grabbed
// without it, in enough pixels that stand out from what lies beneath (a
// dark grey line on a dark grey button does not).
inline QStringList UndrawnGlyphs(QWidget &Form)
{
    QStringList faults;
    const auto buttons = Form.findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (!b->isVisible() || b->width() < 4 || b->height() < 4)
            continue;
        auto grabWith = [b](int index) {
            if (auto *push = qobject_cast<TZuButton *>(b))
                push->SetImageIndex(index);
            else if (auto *speed = qobject_cast<TZuSpeedButton *>(b))
                speed->SetImageIndex(index);
            return b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        int index = -1;
        if (auto *push = qobject_cast<TZuButton *>(b))
            index = push->Images() ? push->ImageIndex() : -1;
        else if (auto *speed = qobject_cast<TZuSpeedButton *>(b))
            index = speed->Images() ? speed->ImageIndex() : -1;
        else
            continue;
        const QString where = Form.objectName() + QLatin1Char('.') + ButtonName(*b) + QStringLiteral(": ");
        if (index < 0) {
            faults << where + QStringLiteral("no glyph");
            continue;
        }
        const QImage with = grabWith(index);
        const QImage without = grabWith(-1);
        grabWith(index);
        int changed = 0, standing = 0;
        for (int y = 0; y < with.height() && y < without.height(); ++y)
            for (int x = 0; x < with.width() && x < without.width(); ++x) {
                if (with.pixel(x, y) == without.pixel(x, y))
                    continue;
                ++changed;
                standing += std::abs(QColor(with.pixel(x, y)).lightness() - QColor(without.pixel(x, y)).lightness()) >= 60;
            }
        if (changed == 0)
            faults << where + QStringLiteral("the glyph is blank");
        else if (standing < 15)
            faults << where + QStringLiteral("the glyph hardly shows (%1 of %2 pixels stand out)").arg(standing).arg(changed);
    }
    return faults;
}

// The most frequent colour of a grab: a control's background.
inline QRgb MainColour(const QImage &img)
{
    QHash<QRgb, int> count;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            ++count[img.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    return best;
}

// Under a dark palette: the visible edits, boxes and lists of Form whose
// background stayed light.
inline QStringList LightBackgrounds(QWidget &Form)
{
    QStringList faults;
    const auto widgets = Form.findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const bool input = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
                           || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractItemView *>(w)
                           || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w);
        if (!input || !w->isVisible() || w->width() < 8 || w->height() < 8)
            continue;
        const QColor background(MainColour(w->grab().toImage()));
        if (background.lightness() >= 160)
            faults << Form.objectName() + QLatin1Char('.') + w->objectName()
                          + QStringLiteral(": stays light (%1) in the dark style").arg(background.name());
    }
    return faults;
}

// A main window as a person sees it: Form shown, checked in the light and
// the dark style, grabbed in both and kept as "<ShotName>-light.png" and
// "<ShotName>-dark.png" in ShotsFolder().
inline void WalkMainWindow(TWalk &Walk, QWidget &Form, const QString &ShotName)
{
    Form.show();
    QCoreApplication::processEvents();
    Walk.Check(Form);
    InitStyles();
    SetDarkStyle(QString::fromLatin1(DarkStyleName));
    for (const bool dark : {false, true}) {
        SetDarkMode(dark);
        QCoreApplication::processEvents();
        Walk.Faults << UndrawnGlyphs(Form);
        if (dark)
            Walk.Faults << LightBackgrounds(Form);
        const QString file = QDir(ShotsFolder()).filePath(ShotName + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        EXPECT_TRUE(Form.grab().save(file)) << file.toStdString();
    }
    SetDarkMode(false);
    QCoreApplication::processEvents();
}

// Walks the forms of the source folder Folder in both icon styles, with the
// packs of Groups: WalkForms shows them (main windows by WalkMainWindow,
// dialogs by WalkDialogs) and is given the style's name for the grabs. No
// fault may be found, and every form of the folder must have been walked.
inline void WalkFolder(const QString &Folder, const QStringList &Groups,
                       const std::function<void(TWalk &, const QString &)> &WalkForms)
{
    QSet<QString> walked;
    for (const QStringList &args : StyleArguments()) {
        const TIconStyle style(args, Groups);
        ASSERT_EQ(IconStyle(), args.isEmpty() ? 0 : 1);
        TWalk walk;
        WalkForms(walk, IconStyleName(IconStyle()));
        EXPECT_TRUE(walk.Faults.isEmpty()) << "style " << IconStyleName(IconStyle()).toStdString() << ":\n"
                                           << walk.Faults.join(QLatin1Char('\n')).toStdString();
        for (const QString &form : walk.Forms)
            walked.insert(form);
    }
    // A new form of the folder joins the walk.
    for (const QString &form : FormsOfFolder(Folder))
        EXPECT_TRUE(walked.contains(form)) << "not walked: " << Folder.toStdString() << "/" << form.toStdString();
}

} // namespace formwalk
