#pragma once
// Light and dark visual styles, and colours that follow the active style.
//
// The light style is the one active when the program starts (whatever Qt
// style and palette the application came up with); the dark style is the
// one the main window names ("Windows10 Dark": Qt's Fusion style with a
// dark palette). Owner-drawn controls take their colours through the
// helpers below so that they match the active style.
//
// Colours are the class library's TColor values: 0x00BBGGRR for RGB colours
// (0x0000FF is red), or 0xFF0000nn for system colour nn; they are turned
// into QColor only where painted.

#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>

using TColor = uint32_t;

// A few standard colours.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSkyBlue = 0xF0CAA6;

// System colours.
inline constexpr TColor SystemColorBase = 0xFF000000u;
inline constexpr TColor clScrollBar = SystemColorBase | 0;
inline constexpr TColor clMenu = SystemColorBase | 4;
inline constexpr TColor clWindow = SystemColorBase | 5;
inline constexpr TColor clWindowFrame = SystemColorBase | 6;
inline constexpr TColor clMenuText = SystemColorBase | 7;
inline constexpr TColor clWindowText = SystemColorBase | 8;
inline constexpr TColor clHighlight = SystemColorBase | 13;
inline constexpr TColor clHighlightText = SystemColorBase | 14;
inline constexpr TColor clBtnFace = SystemColorBase | 15;
inline constexpr TColor clBtnShadow = SystemColorBase | 16;
inline constexpr TColor clGrayText = SystemColorBase | 17;
inline constexpr TColor clBtnText = SystemColorBase | 18;
inline constexpr TColor clBtnHighlight = SystemColorBase | 20;
inline constexpr TColor cl3DDkShadow = SystemColorBase | 21;
inline constexpr TColor cl3DLight = SystemColorBase | 22;
inline constexpr TColor clInfoText = SystemColorBase | 23;
inline constexpr TColor clInfoBk = SystemColorBase | 24;
inline constexpr TColor clHotLight = SystemColorBase | 26;
inline constexpr TColor clMenuHighlight = SystemColorBase | 29;
inline constexpr TColor clMenuBar = SystemColorBase | 30;

inline constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000u) != 0; }

// 0x00BBGGRR <-> QColor; a system colour is taken from the active palette.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor &color);
// A system colour resolved to its RGB value in the active palette.
TColor ColorToRGB(TColor color);

// Style elements whose colours owner-drawn controls use.
enum TStyleColor {
    scBorder, scButtonDisabled, scButtonFocused, scButtonHot, scButtonNormal, scButtonPressed,
    scComboBox, scComboBoxDisabled, scEdit, scEditDisabled, scGrid, scGenericBackground,
    scHintGradientBase, scListBox, scListBoxDisabled, scListView, scPanel, scPanelDisabled,
    scTreeView, scWindow
};
enum TStyleFont {
    sfButtonTextDisabled, sfButtonTextNormal, sfComboBoxItemDisabled, sfComboBoxItemFocused,
    sfComboBoxItemHot, sfComboBoxItemNormal, sfComboBoxItemSelected, sfEditBoxTextDisabled,
    sfEditBoxTextNormal, sfListItemTextDisabled, sfListItemTextNormal, sfListItemTextSelected,
    sfMenuItemTextDisabled, sfMenuItemTextHot, sfMenuItemTextNormal, sfMenuItemTextSelected,
    sfPanelTextDisabled, sfPanelTextNormal, sfWindowTextDisabled, sfWindowTextNormal
};

// The name all four programs give their dark style.
inline constexpr const char *DarkStyleName = "Windows10 Dark";

// The names the unit keeps. At start all three are the style active then.
QString StartStyleName();
QString LightStyleName();
QString DarkStyle();
// The name of the active style.
QString ActiveStyleName();
// True while the active style is the one the program started with (the
// plain system look).
bool IsSystemStyle();

// Light style := the start style; dark style := StyleName.
void SetDarkStyle(const QString &StyleName);
// Switches to the dark or the light style unless it is active already
// (names compared without regard to case). An unknown style is reported
// in the message window and the active one stays.
void SetDarkMode(bool Dark);
// True when the registry's "AppsUseLightTheme" under the current user's
// "Software\Microsoft\Windows\CurrentVersion\Themes\Personalize" is 0; without
// that value, the lightness of Qt's default palette decides (a dark desktop
// theme gives true).
bool IsWindowsDarkMode();
// SetDarkMode(IsWindowsDarkMode()).
void ApplySystemTheme();

// Default under the system look, else the active style's colour.
TColor GetStyledColor(TStyleColor StyleColor, TColor Default);
TColor GetStyledFontColor(TStyleFont StyleFont, TColor Default);
// Color under the system look, else the active style's replacement.
TColor GetStyledSysColor(TColor Color);

// 0 for equal colours; 255 when exactly one is a system colour; else the
// rounded root of the mean squared difference of red, green and blue.
int ColorDistance(TColor A, TColor B);

// The palette of the dark style.
QPalette DarkPalette();

// Takes the active style as the start style again and forgets the dark
// style (what the unit does when the program starts).
void InitStyles();
