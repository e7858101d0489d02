#include "foundation/BuConsts.h"

#include "foundation/WinApiUtils.h"

#include <QDate>

TKvSettings KvSettings;
QString KvIniPath;
QString KvIniName;
QString CurrentUserName;
QString CopyrightYears = QString::number(ProductFirstYear) + QLatin1Char('-')
    + QString::number(QDate::currentDate().year()) + QLatin1Char(' ');
const TScreenReaderFlag ScreenReaderActive;
bool IsProcess64 = IsNative64BitProcess();
platform::TFormatSettings ProgFormatSettings = platform::defaultFormatSettings();
QString DatePickerFormat = QStringLiteral("yyyy-MM-dd");
QString TimePickerFormat = QStringLiteral("HH:mm");

void TPrinterSettings::Init()
{
    PrtName.clear();
    Margins = QMargins(200, 150, 100, 150);
    FontName = QStringLiteral("Courier New");
    FontSize = 10;
    FontStyle = TFontStyles();
    Orientation = poPortrait;
}

QString DatePickerFormatForOrder(int Order)
{
    switch (Order) {
    case 0: return QStringLiteral("MM/dd/yyyy");
    case 1: return QStringLiteral("dd.MM.yyyy");
    default: return QStringLiteral("yyyy-MM-dd");
    }
}

void SetDateTimeFormats(uint32_t Lcid)
{
    TimePickerFormat = QStringLiteral("HH:mm");
    DatePickerFormat = DatePickerFormatForOrder(platform::shortDateOrder(platform::formatSettingsForLcid(Lcid)));
}

void InitFormatSettings(uint32_t Lcid)
{
    ProgFormatSettings = platform::formatSettingsForLcid(Lcid);
    SetDateTimeFormats(Lcid);
}

TScreenReaderFlag::operator bool() const
{
    static const bool active = IsScreenReaderActive();
    return active;
}

bool IsScreenReaderActive()
{
    // Linux desktops have one screen reader in common use; it runs as a
    // process of the user's session.
    return IsProcessRunning(QStringLiteral("orca"), false);
}

QString ProgDateTimeText(const QDateTime &When)
{
    // The program's formats use "m" for the month in dates and "n" for the
    // minute in times; Qt writes them "M" and "m".
    QString date = ProgFormatSettings.ShortDateFormat;
    date.replace(QLatin1Char('m'), QLatin1Char('M'));
    QString time = ProgFormatSettings.LongTimeFormat;
    time.replace(QLatin1Char('n'), QLatin1Char('m'));
    time.replace(QLatin1String("ampm"), QLatin1String("AP"));
    return When.toString(date) + QLatin1Char(' ') + When.toString(time);
}
