/*
 * Switches the application between the style it started with and a dark one, and turns colour
 * values into colours of the active palette. One static record keeps the start, light, dark and
 * active names; it is filled on the first access while an application object exists, so that
 * access has to come before other code changes the style. SetDarkStyle only records names;
 * SetDarkMode picks one, and LoadStyle installs the style, the palette and the style sheets in
 * that order. The styled colour helpers return the caller's value while the active name equals the
 * start name, and otherwise read the current palette.
 */
#include "ui/StyleUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/Registry.h"
#include "ui/KarvelDialog.h"
#include "ui/MsgDialogs.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <cmath>

namespace {

// Active holds the name that was asked for, not Qt's key. An application that started in Fusion
// uses the same Qt style in both modes, so this name and the palette are what tell them apart.
struct TStyleState
{
    bool Initialised = false;
    QString Start;        // name of the style active at start
    QString StartKey;     // its Qt style key
    // Kept as a copy because LoadStyle replaces the application's palette and needs this one to go
    // back.
    QPalette StartPalette;
    QString Light;
    QString Dark;
    QString Active;
};

TStyleState &State()
{
    static TStyleState s;
    // Without an application object nothing is captured and the names stay empty; the next call
    // tries again.
    if (!s.Initialised && qApp) {
        s.Initialised = true;
        s.StartKey = QApplication::style() ? QApplication::style()->name() : QString();
        s.Start = s.StartKey;
        s.StartPalette = QApplication::palette();
        s.Light = s.Dark = s.Active = s.Start;
    }
    return s;
}

bool SameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// A widget with a style sheet takes the palette of the moment its sheet is
// applied and keeps it through a switch of the application's palette (a
// history box stays white in the dark style, and turns dark when the light
// style comes back). Such widgets get their sheet anew on the new palette.
void RefreshStyleSheets()
{
    const auto widgets = QApplication::allWidgets();
    for (QWidget *w : widgets) {
        const QString sheet = w->styleSheet();
        if (sheet.isEmpty())
            continue;
        // The sheet is cleared first, then the empty palette makes the widget inherit the
        // application's colours again, and the sheet is applied on top of those. A palette set
        // directly on a widget with a sheet is lost here.
        w->setStyleSheet(QString());
        w->setPalette(QPalette());
        w->setStyleSheet(sheet);
    }
}

// The style manager: makes the named style the application's.
bool LoadStyle(const QString &name)
{
    TStyleState &s = State();
    QStyle *style = nullptr;
    QPalette palette;
    // The start name is tested first so that it brings back its own palette and not the style's
    // standard one. The style object is created anew because QApplication::setStyle owns the
    // current one and deletes it when it is replaced.
    if (SameName(name, s.Start)) {
        style = QStyleFactory::create(s.StartKey);
        palette = s.StartPalette;
    } else if (SameName(name, QString::fromLatin1(DarkStyleName))) {
        // This name stands for a pair, Fusion plus DarkPalette, so it is handled before the search
        // through the factory's keys.
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        palette = DarkPalette();
    } else {
        for (const QString &key : QStyleFactory::keys()) {
            if (SameName(key, name)) {
                style = QStyleFactory::create(key);
                break;
            }
        }
        if (style)
            palette = style->standardPalette();
    }
    if (!style) {
        ErrorDialog(TryFormat(DGetText(DialogsTextDomain, "Style '%s' not found."), {name}));
        return false;
    }
    // The palette follows the style so that the one chosen above is what remains, and the sheets
    // come last because they take their colours from it. Active is set only on this path, so after
    // a failure it still names the style in use.
    QApplication::setStyle(style);
    QApplication::setPalette(palette);
    RefreshStyleSheets();
    s.Active = name;
    return true;
}

// Maps the number in the low byte to a palette role. The group is Active except for grey text
// (17), which is the Disabled variant of Text. Numbers without a case, such as clScrollBar's 0,
// give Window.
QPalette::ColorRole SysColorRole(TColor color, QPalette::ColorGroup &group)
{
    group = QPalette::Active;
    switch (color & 0xFF) {
    case 4: case 30: return QPalette::Window;             // menu, menu bar
    case 5: return QPalette::Base;                        // window
    case 7: return QPalette::WindowText;                  // menu text
    case 8: return QPalette::Text;                        // window text
    case 13: case 29: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;
    case 16: return QPalette::Dark;                       // button shadow
    case 17: group = QPalette::Disabled; return QPalette::Text;
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;                      // button highlight
    case 21: return QPalette::Shadow;
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case 26: return QPalette::Link;
    case 6: case 10: case 11: return QPalette::Mid;       // frames and borders
    default: return QPalette::Window;
    }
}

} // namespace

// ---- colours ----------------------------------------------------------------------------

QColor ColorToQColor(TColor color)
{
    if (IsSystemColor(color)) {
        QPalette::ColorGroup group;
        const QPalette::ColorRole role = SysColorRole(color, group);
        return QApplication::palette().color(group, role);
    }
    // Red is in the lowest byte: clSkyBlue, 0xF0CAA6, becomes red 166, green 202, blue 240.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Alpha is dropped, so the top byte stays 0 and the result does not count as a system colour.
TColor QColorToColor(const QColor &color)
{
    return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8)
           | (static_cast<TColor>(color.blue()) << 16);
}

TColor ColorToRGB(TColor color)
{
    return IsSystemColor(color) ? QColorToColor(ColorToQColor(color)) : color;
}

int ColorDistance(TColor A, TColor B)
{
    if (A == B)
        return 0;
    if (IsSystemColor(A) != IsSystemColor(B))
        return 255;
    const int dr = static_cast<int>(A & 0xFF) - static_cast<int>(B & 0xFF);
    const int dg = static_cast<int>((A >> 8) & 0xFF) - static_cast<int>((B >> 8) & 0xFF);
    const int db = static_cast<int>((A >> 16) & 0xFF) - static_cast<int>((B >> 16) & 0xFF);
    // Dividing by 3 keeps the result within 0 to 255: black to white gives 255, black to pure red
    // the root of 65025 / 3, rounded to 147.
    return static_cast<int>(std::lround(std::sqrt((dr * dr + dg * dg + db * db) / 3.0)));
}

QPalette DarkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 30);
    const QColor text(235, 235, 235);
    const QColor disabledText(128, 128, 128);
    const QColor button(55, 55, 58);
    const QColor highlight(0, 120, 215);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 80, 80));
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(68, 68, 72));
    p.setColor(QPalette::Mid, QColor(40, 40, 42));
    p.setColor(QPalette::Dark, QColor(25, 25, 27));
    p.setColor(QPalette::Shadow, QColor(10, 10, 10));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(86, 156, 214));
    p.setColor(QPalette::LinkVisited, QColor(170, 130, 214));
    // setColor without a group fills all three groups, so the Disabled entries have to come after
    // the general ones or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    return p;
}

// ---- styles -------------------------------------------------------------------------------

void InitStyles()
{
    TStyleState &s = State();
    // Clearing the record also clears Initialised, so the State call below captures the style and
    // palette of this moment. If a dark style is active now, it becomes the start style.
    s = TStyleState{};
    State();
}

QString StartStyleName() { return State().Start; }
QString LightStyleName() { return State().Light; }
QString DarkStyle() { return State().Dark; }
QString ActiveStyleName() { return State().Active; }

bool IsSystemStyle()
{
    return SameName(State().Active, State().Start);
}

void SetDarkStyle(const QString &StyleName)
{
    // Nothing is switched here; the names take effect at the next SetDarkMode. Until this has been
    // called Dark equals Start, and SetDarkMode(true) changes nothing.
    TStyleState &s = State();
    s.Light = s.Start;
    s.Dark = StyleName;
}

void SetDarkMode(bool Dark)
{
    TStyleState &s = State();
    const QString wanted = Dark ? s.Dark : s.Light;
    // LoadStyle's result is not needed: a failed switch leaves Active as it was, so the next call
    // tries again.
    if (!SameName(s.Active, wanted))
        LoadStyle(wanted);
}

bool IsWindowsDarkMode()
{
    int value = 1;
    if (platform::RegReadInteger(platform::RegRoot::CurrentUser,
                                 QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
                                 QStringLiteral("AppsUseLightTheme"), value))
        return value == 0;
    QString text;
    if (platform::RegReadString(platform::RegRoot::CurrentUser,
                                QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
                                QStringLiteral("AppsUseLightTheme"), text))
        return false;   // present but not a number: not the dark setting
    // No such setting on this desktop: a dark default palette is a dark theme.
    const QPalette start = State().StartPalette;
    // The palette saved at the start is used, not the current one, so that a dark style loaded by
    // this program cannot influence the answer. A window colour of (45, 45, 48) has a lightness of
    // about 46 and counts as dark.
    return start.color(QPalette::Window).lightness() < 128;
}

void ApplySystemTheme()
{
    SetDarkMode(IsWindowsDarkMode());
}

// ---- styled colours ----------------------------------------------------------------------------

TColor GetStyledColor(TStyleColor StyleColor, TColor Default)
{
    if (IsSystemStyle())
        return Default;
    const QPalette p = QApplication::palette();
    QColor c;
    // Each enumerator needs a case: without one c would stay invalid and come out as black.
    switch (StyleColor) {
    case scBorder: c = p.color(QPalette::Mid); break;
    case scButtonDisabled: c = p.color(QPalette::Disabled, QPalette::Button); break;
    case scButtonFocused:
    // Hot and focused buttons are derived from the normal button colour. With DarkPalette its
    // brightest channel, 58, rises to about 66 here and falls to about 50 when pressed.
    case scButtonHot: c = p.color(QPalette::Button).lighter(115); break;
    case scButtonNormal: c = p.color(QPalette::Button); break;
    case scButtonPressed: c = p.color(QPalette::Button).darker(115); break;
    case scComboBox:
    case scEdit:
    case scGrid:
    case scListBox:
    case scListView:
    case scTreeView: c = p.color(QPalette::Base); break;
    case scComboBoxDisabled:
    case scEditDisabled:
    case scListBoxDisabled: c = p.color(QPalette::Disabled, QPalette::Base); break;
    case scGenericBackground:
    case scPanel:
    case scWindow: c = p.color(QPalette::Window); break;
    case scPanelDisabled: c = p.color(QPalette::Disabled, QPalette::Window); break;
    case scHintGradientBase: c = p.color(QPalette::ToolTipBase); break;
    }
    return QColorToColor(c);
}

TColor GetStyledFontColor(TStyleFont StyleFont, TColor Default)
{
    if (IsSystemStyle())
        return Default;
    const QPalette p = QApplication::palette();
    QColor c;
    switch (StyleFont) {
    case sfButtonTextDisabled: c = p.color(QPalette::Disabled, QPalette::ButtonText); break;
    case sfButtonTextNormal: c = p.color(QPalette::ButtonText); break;
    case sfComboBoxItemDisabled:
    case sfEditBoxTextDisabled:
    case sfListItemTextDisabled: c = p.color(QPalette::Disabled, QPalette::Text); break;
    // Selected and focused items take the text colour that belongs to the highlight, so they have
    // to be painted on a highlight background.
    case sfComboBoxItemFocused:
    case sfComboBoxItemSelected:
    case sfListItemTextSelected:
    case sfMenuItemTextSelected: c = p.color(QPalette::HighlightedText); break;
    case sfComboBoxItemHot:
    case sfComboBoxItemNormal:
    case sfEditBoxTextNormal:
    case sfListItemTextNormal: c = p.color(QPalette::Text); break;
    case sfMenuItemTextDisabled:
    case sfPanelTextDisabled:
    case sfWindowTextDisabled: c = p.color(QPalette::Disabled, QPalette::WindowText); break;
    case sfMenuItemTextHot:
    case sfMenuItemTextNormal:
    case sfPanelTextNormal:
    case sfWindowTextNormal: c = p.color(QPalette::WindowText); break;
    }
    return QColorToColor(c);
}

TColor GetStyledSysColor(TColor Color)
{
    // Under the start style a system colour is returned unresolved, so callers must accept both
    // forms; ColorToRGB gives plain RGB.
    if (IsSystemStyle() || !IsSystemColor(Color))
        return Color;
    return QColorToColor(ColorToQColor(Color));
}
