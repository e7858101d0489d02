/*
 * Small stateless helpers that word a count, fit a window around a button, and wrap the general
 * history and password routines with some of their options already fixed.
 */
#include "ui/StarterUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ListUtils.h"
#include "ui/FormUtils.h"
#include "ui/NewPasswordDialog.h"
#include "ui/PasswordDialog.h"

#include <QWidget>

QString GetCountText(const QString &ZeroText, const QString &Singular, const QString &Plural, int Count,
                     bool Group)
{
    if (Count == 1)
        return Singular;
    // With an empty ZeroText, a count of 0 falls through to Plural.
    if (Count == 0 && !ZeroText.isEmpty())
        return ZeroText;
    if (Group && Count >= 10000) {
        QString fmt = Plural;
        fmt.replace(QLatin1String("%u"), QLatin1String("%.0n"));
        // Passed as a double to match the floating-point placeholder swapped in above.
        return TryFormat(fmt, {static_cast<double>(Count)});
    }
    return TryFormat(Plural, {Count});
}

void FitClientToButton(const QWidget *Button, int Margin)
{
    if (!Button)
        return;
    QWidget *form = Button->window();
    if (!form || form == Button)
        return;
    // Mapped to the form because the button may sit inside nested panels; at (300, 200), sized 80
    // x 25, Margin 8 gives 388 x 233.
    const QPoint topLeft = Button->mapTo(form, QPoint(0, 0));
    form->resize(topLeft.x() + Button->width() + Margin, topLeft.y() + Button->height() + Margin);
}

void SaveHistory(platform::TMemIniFile &IniFile, const QString &Section, const QString &Prefix, bool Erase,
                 const QStringList &List, bool MapQuotes)
{
    SaveHistory(IniFile, Section, Prefix, Erase, List, DefaultHistorySize, MapQuotes);
}

bool InputPassword(const QPoint &APos, const QString &Title, const QString &Prompt, QString &Pwd)
{
    // Needed only as an argument; its value after the call is dropped.
    int encMode = EncModeAuto;
    return InputPassword(APos, Title, Prompt, false, false, Pwd, encMode) == mrOk;
}

bool NewPassword(const QString &Title, QString &Pwd)
{
    // The answer goes to a logon and is never stored: any length.
    return RunNewPwdDialog([&](TNewPwdDialog &d) {
        d.SetStored(false);
        return d.Execute(DefaultPos, Title, Pwd, false, false, 8);
    });
}
