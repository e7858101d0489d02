#include "product/KvUtils.h"

#include "platform/Registry.h"

QString GetIniPath(const QString &Default)
{
    QString value;
    if (platform::RegReadString(platform::RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6"),
                                QStringLiteral("IniPath"), value)
        && !value.isEmpty())
        return value;
    return Default;
}
