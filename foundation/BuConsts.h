#pragma once
// Constants and program-wide values of the suite: the settings of the main
// backup program as far as the programs keep them, the end actions of an
// unattended run, the pictures of the date and time pickers, the format
// settings of the selected language and a few flags found once at start.

#include "platform/FormatSettings.h"

#include <QDateTime>
#include <QMargins>
#include <QString>
#include <cstdint>
#include <initializer_list>

// A set of the values of an enumeration whose values count from 0 (at most 32).
template <typename E>
class TEnumSet
{
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> values)
    {
        for (E v : values)
            Include(v);
    }
    constexpr bool Contains(E v) const { return (m_bits & bit(v)) != 0; }
    constexpr void Include(E v) { m_bits |= bit(v); }
    constexpr void Exclude(E v) { m_bits &= ~bit(v); }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr uint32_t Bits() const { return m_bits; }
    static constexpr TEnumSet FromBits(uint32_t bits)
    {
        TEnumSet s;
        s.m_bits = bits;
        return s;
    }
    constexpr bool operator==(const TEnumSet &other) const = default;

private:
    static constexpr uint32_t bit(E v) { return uint32_t(1) << static_cast<int>(v); }
    uint32_t m_bits = 0;
};

// End action after an unattended run.
enum TDownMode { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
enum TSuspendMode { smNone, smStandby, smHibernate };
// Where the main program's settings folder came from.
enum TIniLoc { ilNormal, ilRegistry, ilCommand };
enum TWindowAction { waDefPos, waChangeSize, waToolTips };
using TWindowActions = TEnumSet<TWindowAction>;
enum TSVGFactory { svgImage32, svgDirect2D };

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TEnumSet<TFontStyle>;
enum TPrinterOrientation { poPortrait, poLandscape };

struct TKvCopySettings
{
    QString NoCompress;
    int CompMode = 0;
    int BufferSize = 0;
    int FTPBufferSize = 0;
};

struct TKvSecCopySettings
{
    QString BakPrefix;
    QString SyncPrefix;
    QString BakSuffix;
    QString SyncSuffix;
};

struct TKvViewSettings
{
    TWindowActions WindowActions;
    bool SizeProgress = false;
    bool InstantShowTask = false;
    bool StatusOnTop = false;
    bool PlaySound = false;
    bool ShowNotifications = false;
    bool ShowToolTips = false;
    bool DarkMode = false;
    int ViewStyle = 0;
    int AutoWaitTime = 0;
    int ComBgCol = 0;
    int ComFgCol = 0;
    QString CustomCols;
    TSVGFactory SvgFactory = svgImage32;
};

struct TProxyParams
{
    bool UseProxy = false;
    QString Server;
    QString Username;
    QString Password;
    int Port = 0;
};

struct TKvStartSettings
{
    bool NoSplashScreen = false;
    bool FailNotification = false;
    bool ScanOnStart = false;
    bool UpdateChg = false;
    bool CheckUpdates = false;
    bool ForceUpdate = false;
    TProxyParams ProxySettings;
    int StartupDelay = 0;
};

struct TKvShutdownSettings
{
    TDownMode DownMode = dmNone;
    bool LockComputer = false;
    int ShutdownDelay = 0;
};

// Printer settings of the text printing: margins (left, top, right,
// bottom) in tenths of a millimetre, font size in points.
struct TPrinterSettings
{
    QString PrtName;
    QMargins Margins;
    int Feed = 0;
    QString FontName;
    int FontSize = 0;
    TFontStyles FontStyle;
    TPrinterOrientation Orientation = poPortrait;

    // No printer, margins 200, 150, 100, 150, "Courier New" 10 points,
    // no style, portrait.
    void Init();
};

struct TDateSelection
{
    int Mode = 0;
    int Count = 0;
    int Auto = 0;
    QDateTime Date;
};

struct TKvLogSettings
{
    int LogMode = 0;
    int LogSize = 0;
    bool DecimalSizes = false;
    QString MailLogPrefix;
    TDateSelection LogDelSettings;
};

struct TKvOtherSettings
{
    QString DefaultTask;
    QString DefDriveId;
    int MinPwdLength = 0;
    int MaxWaitTime = 0;
    bool ContextMenu = false;
    bool UseWizard = false;
    bool VssLog = false;
    bool SMTPLog = false;
};

struct TKvDirectories
{
    QString TaskDir;
    QString LogDir;
    QString TempDir;
    TIniLoc IniLoc = ilNormal;
    bool UseTaskDir = false;
    bool UseLogDir = false;
    bool UseTempDir = false;
};

// The settings of the main backup program that the suite keeps.
struct TKvSettings
{
    TKvCopySettings CopySettings;
    TKvSecCopySettings SecCopySettings;
    TKvViewSettings ViewSettings;
    TKvStartSettings StartSettings;
    TKvShutdownSettings ShutdownSettings;
    TPrinterSettings PrinterSettings;
    TKvLogSettings LogSettings;
    TKvOtherSettings OtherSettings;
    TKvDirectories Directories;
};

// The product's first year, as the notice lines show it.
inline constexpr int ProductFirstYear = 2006;

// Program-wide values (the main window fills the settings-related ones).
extern TKvSettings KvSettings;
// Settings folder of the main backup program, as the main window decided it.
extern QString KvIniPath;
// The main program's settings file in KvIniPath ("Karvel.ini").
extern QString KvIniName;
extern QString CurrentUserName;
// "2006-<current year> " (with the trailing blank).
extern QString CopyrightYears;
// Whether a screen reader runs, probed on first use: a program that shows
// none of the windows that ask (an unattended run) never scans the process
// list.
struct TScreenReaderFlag
{
    operator bool() const;
};
extern const TScreenReaderFlag ScreenReaderActive;
extern bool IsProcess64;
// The format settings of the selected language (the default ones until
// InitFormatSettings).
extern platform::TFormatSettings ProgFormatSettings;
// Qt display formats of the date and time pickers ("yyyy-MM-dd", "HH:mm").
extern QString DatePickerFormat;
extern QString TimePickerFormat;

// Date and time in ProgFormatSettings' short date and long time formats
// ("2026-03-04 05:06:07"), as logs and mails show them.
QString ProgDateTimeText(const QDateTime &When);

// ProgFormatSettings := the format settings of that locale, then SetDateTimeFormats.
void InitFormatSettings(uint32_t Lcid);
// TimePickerFormat := "HH:mm"; DatePickerFormat by the locale's short-date
// order: month first "MM/dd/yyyy", day first "dd.MM.yyyy", else "yyyy-MM-dd".
void SetDateTimeFormats(uint32_t Lcid);
// The picture for a short-date order (0 month-day-year, 1 day-month-year,
// anything else year-month-day).
QString DatePickerFormatForOrder(int Order);
// True when a screen reader runs (the Orca process on Linux desktops).
bool IsScreenReaderActive();
