/*
 * Answers key and value lookups out of an INI file whose section names are key paths. Each lookup
 * opens the file again, brings the wanted key into its view with RegViewKey and compares it with
 * the sections, which splitSection cuts into root and key. The integer read is built on the string
 * read. Nothing is kept between calls, so they can come in any order.
 */
#include "platform/Registry.h"

#include "platform/Exceptions.h"
#include "platform/MemIniFile.h"
#include "platform/PlatformRoot.h"

#include <QStringList>
#include <QtDebug>

#include <climits>
#include <memory>
#include <optional>

namespace platform {

namespace {

const QLatin1String kSoftware("Software");
const QLatin1String kWow("WOW6432Node");

// Outer blanks go first, then the backslashes at both ends, so "\Software\Karvel6\" and
// "Software\Karvel6" compare equal. A key of nothing but backslashes becomes empty, which means
// the root itself.
QString trimKey(const QString &key)
{
    QString k = key.trimmed();
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k;
}

std::optional<RegRoot> rootOf(const QString &name)
{
    if (name.compare(QLatin1String("HKCU"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("HKEY_CURRENT_USER"), Qt::CaseInsensitive) == 0)
        return RegRoot::CurrentUser;
    if (name.compare(QLatin1String("HKLM"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) == 0)
        return RegRoot::LocalMachine;
    return std::nullopt;
}

// A section name split into its root and key path; false for sections that
// name no key of a known root.
bool splitSection(const QString &section, RegRoot &root, QString &key)
{
    const QString s = trimKey(section);
    // The first backslash ends the root: "HKCU\Software\Karvel6" gives CurrentUser and
    // "Software\Karvel6", and a bare "HKLM" gives an empty key. The outputs are written only once
    // the root is known.
    const qsizetype sep = s.indexOf(QLatin1Char('\\'));
    const auto r = rootOf(sep < 0 ? s : s.left(sep).trimmed());
    if (!r)
        return false;
    root = *r;
    key = sep < 0 ? QString() : trimKey(s.mid(sep + 1));
    return true;
}

// Null when loading throws an Exception; the callers then answer as if no key existed.
std::unique_ptr<TMemIniFile> openRegistry()
{
    try {
        return std::make_unique<TMemIniFile>(RegistryFileName());
    } catch (const Exception &e) {
        qWarning("registry: %s", e.what());
        return nullptr;
    }
}

// The sections of the registry file that are Key under Root, in file order.
QStringList sectionsOfKey(const TMemIniFile &ini, RegRoot Root, const QString &Key)
{
    // One key can own several sections, say "HKCU\A" and "HKEY_CURRENT_USER\a", so all of them are
    // returned, spelled as in the file.
    QStringList sections, result;
    ini.ReadSections(sections);
    for (const QString &s : std::as_const(sections)) {
        RegRoot r;
        QString k;
        if (splitSection(s, r, k) && r == Root && k.compare(Key, Qt::CaseInsensitive) == 0)
            result.append(s);
    }
    return result;
}

} // namespace

QString RegistryFileName()
{
    return platformPath(QStringLiteral("registry.ini"));
}

QString RegViewKey(const QString &Key, RegView View)
{
    const QString k = trimKey(Key);
    if (View == RegView::Default)
        return k;
    const QStringList parts = k.split(QLatin1Char('\\'));
    if (parts.isEmpty() || parts.first().compare(kSoftware, Qt::CaseInsensitive) != 0)
        return k;
    // A key already below WOW6432Node stays as it is, so applying the view twice does no harm.
    if (parts.size() > 1 && parts.at(1).compare(kWow, Qt::CaseInsensitive) == 0)
        return k;
    QStringList out = parts;
    out.insert(1, kWow);
    return out.join(QLatin1Char('\\'));
}

bool RegKeyExists(RegRoot Root, const QString &Key, RegView View)
{
    const auto ini = openRegistry();
    if (!ini)
        return false;
    const QString key = RegViewKey(Key, View);
    // The closing backslash keeps "Software\Karvel6" from counting as a key below
    // "Software\Karvel".
    const QString prefix = key + QLatin1Char('\\');
    QStringList sections;
    ini->ReadSections(sections);
    for (const QString &s : std::as_const(sections)) {
        RegRoot r;
        QString k;
        if (!splitSection(s, r, k) || r != Root)
            continue;
        // An empty key asks for the root, which exists as soon as one of its sections does.
        if (k.compare(key, Qt::CaseInsensitive) == 0 || key.isEmpty()
            || k.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool RegReadString(RegRoot Root, const QString &Key, const QString &Name, QString &Value, RegView View)
{
    const auto ini = openRegistry();
    if (!ini)
        return false;
    const QString name = Name.trimmed();
    for (const QString &s : sectionsOfKey(*ini, Root, RegViewKey(Key, View))) {
        // The first section that holds the name wins; one without it does not end the search.
        if (ini->ValueExists(s, name)) {
            Value = ini->ReadString(s, name, QString());
            return true;
        }
    }
    return false;
}

bool RegReadInteger(RegRoot Root, const QString &Key, const QString &Name, int &Value, RegView View)
{
    QString text;
    if (!RegReadString(Root, Key, Name, text, View))
        return false;
    qint64 v;
    if (!iniStrToInt64(text, v) || v < INT_MIN || v > static_cast<qint64>(UINT_MAX))
        return false;
    // Going through 32 unsigned bits makes 4294967295 come out as -1, while a negative number such
    // as -5 returns unchanged.
    Value = static_cast<int>(static_cast<quint32>(v));
    return true;
}

} // namespace platform
