/*
 * Translates texts through gettext catalogues that boost::locale loads, falling back to the source
 * text or to a null string. All settings and the loaded catalogues sit in one shared state behind
 * a reader-writer lock. Setters that affect the catalogues mark the state dirty, and the next
 * lookup reloads them; choosing a language reloads at once. Lookups run under the shared lock and
 * turn the result into a QString before releasing it. The walk over an object tree and the Qt
 * translator are built on the same lookups. Ignore rules must be registered before a tree is
 * translated, because the walk works on a copy of them.
 */
#include "foundation/Translation.h"

#include "foundation/ProgInfo.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <boost/locale/generator.hpp>
#include <boost/locale/message.hpp>

#include <locale>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

using MessageFacet = boost::locale::message_format<char>;

// Everything the lookups need. Catalogues are loaded into one std::locale
// by boost::locale's generator; a change of language, folder or domain list
// builds a new one (the next lookup does it).
struct TranslationState
{
    // Guards all the fields below. It is not recursive, so code that holds it must not call a
    // function that takes it again.
    std::shared_mutex lock;
    QString language;              // two-letter code, empty = English
    QString localeDir;             // empty = ProgramDir + "locale"
    QString defaultDomain;         // empty = ProgramName
    QStringList resourceDomains;   // in search order
    // Filled by withCatalogues and never emptied, so a domain asked for once is part of each later
    // reload.
    QStringList extraDomains;      // other domains asked for by name
    QHash<QString, QString> formDomains;
    QSet<QString> ignoredClasses;
    QSet<QString> ignoredProperties;  // "class\nproperty"

    // True while the catalogues do not match the settings; it starts true so that the first lookup
    // loads them.
    bool dirty = true;
    std::locale catalogues;
    // Tells lookup whether the facet can be fetched, since std::use_facet throws when the locale
    // lacks it.
    bool hasFacet = false;
};

TranslationState &state()
{
    // Created on the first call; C++ guarantees that this happens once even when threads race.
    static TranslationState s;
    return s;
}

QString effectiveDefaultDomain(const TranslationState &s)
{
    return s.defaultDomain.isEmpty() ? ProgramName : s.defaultDomain;
}

QString effectiveLocaleDir(const TranslationState &s)
{
    return s.localeDir.isEmpty() ? ProgramDir + QStringLiteral("locale") : s.localeDir;
}

// Domains the generator loads: the default domain, the resource domains
// and any domain asked for directly. Called with the lock held exclusively.
void rebuild(TranslationState &s)
{
    // Cleared before loading, so a failed load is not repeated on each lookup but waits for the
    // next change of settings.
    s.dirty = false;
    s.hasFacet = false;
    s.catalogues = std::locale::classic();
    QStringList domains;
    domains << effectiveDefaultDomain(s);
    // The duplicate checks keep a domain that appears in several lists from being added twice. The
    // order here does not affect the search order, as lookups address a domain by name.
    for (const QString &d : s.resourceDomains)
        if (!domains.contains(d))
            domains << d;
    for (const QString &d : s.extraDomains)
        if (!domains.contains(d))
            domains << d;
    for (const QString &d : s.formDomains)
        if (!domains.contains(d))
            domains << d;

    const QString code = s.language.isEmpty() ? QStringLiteral("en") : s.language;
    try {
        boost::locale::generator gen;
        // Only the catalogues are needed, not collation or formatting.
        gen.categories(boost::locale::message_facet | boost::locale::information_facet);
        gen.characters(boost::locale::char_facet);
        // The generator looks below this folder for language/LC_MESSAGES/domain.mo, for example
        // de/LC_MESSAGES/name.mo.
        gen.add_messages_path(effectiveLocaleDir(s).toStdString());
        for (const QString &d : domains)
            gen.add_messages_domain(d.toStdString() + "/UTF-8");
        // The language is named explicitly: the catalogues do not follow the
        // process locale, and the "C" locale of a service still gets them.
        s.catalogues = gen(code.toStdString() + ".UTF-8");
        s.hasFacet = std::has_facet<MessageFacet>(s.catalogues);
    } catch (const std::exception &) {
        // An unreadable catalogue or an unknown locale name leaves every
        // text untranslated, as when no catalogue exists.
        s.catalogues = std::locale::classic();
        s.hasFacet = false;
    }
}

// Looks Msgid up in one domain; nullptr when the domain has no translation.
// Called with the lock held (shared) and the state up to date.
const char *lookup(const TranslationState &s, const QString &domain, const char *msgid, int n = -1)
{
    // The empty msgid is refused because gettext catalogues keep their header under it, and that
    // header would come back as a translation.
    if (!s.hasFacet || !msgid || !*msgid)
        return nullptr;
    const MessageFacet &facet = std::use_facet<MessageFacet>(s.catalogues);
    const int id = facet.domain(domain.toStdString());
    if (id < 0)
        return nullptr;
    // With a count, the plural form is tried first; an entry without plural forms is then found by
    // the plain lookup. The default of -1 skips the plural step. The returned pointer belongs to
    // the catalogue and must be used up while the lock is held.
    const char *found = n >= 0 ? facet.get(id, nullptr, msgid, n) : nullptr;
    if (!found)
        found = facet.get(id, nullptr, msgid);
    return found;
}

bool domainLoaded(const TranslationState &s, const QString &domain)
{
    // Tells whether the domain is on one of the lists that rebuild loads, not whether a catalogue
    // exists for it. A domain without a file thus costs one reload, not one per lookup.
    return domain == effectiveDefaultDomain(s) || s.resourceDomains.contains(domain)
        || s.extraDomains.contains(domain) || s.formDomains.values().contains(domain);
}

// Runs Fn(state) under a shared lock with the catalogues up to date; makes
// sure Domain (when given) is among the loaded domains first.
template <typename Fn>
auto withCatalogues(const QString &domain, Fn fn)
{
    TranslationState &s = state();
    {
        std::shared_lock<std::shared_mutex> read(s.lock);
        // The usual path: nothing has changed, so readers run side by side and never wait for the
        // exclusive lock.
        if (!s.dirty && (domain.isEmpty() || domainLoaded(s, domain)))
            return fn(s);
    }
    {
        std::unique_lock<std::shared_mutex> write(s.lock);
        // Tested again because another thread may have added the domain or reloaded between the
        // two locks.
        if (!domain.isEmpty() && !domainLoaded(s, domain)) {
            s.extraDomains << domain;
            s.dirty = true;
        }
        if (s.dirty)
            rebuild(s);
    }
    // A shared_mutex cannot be downgraded, so the exclusive lock is released first and the lookup
    // runs under a fresh shared one.
    std::shared_lock<std::shared_mutex> read(s.lock);
    return fn(s);
}

void markDirty()
{
    // Called with the lock held exclusively.
    state().dirty = true;
}

// The default domain, then the resource domains; Msgid itself when none has it.
QString translateDefault(const QByteArray &msgid, int n = -1, bool emptyWhenMissing = false)
{
    // No domain needs to be passed, because rebuild always includes the default and resource
    // domains.
    return withCatalogues(QString(), [&](const TranslationState &s) {
        const char *found = lookup(s, effectiveDefaultDomain(s), msgid.constData(), n);
        for (int i = 0; !found && i < s.resourceDomains.size(); ++i)
            found = lookup(s, s.resourceDomains.at(i), msgid.constData(), n);
        if (found)
            return QString::fromUtf8(found);
        // A null string lets HasTranslation and the Qt translator tell a missing entry from a
        // found one.
        return emptyWhenMissing ? QString() : QString::fromUtf8(msgid);
    });
}

QString translateIn(const QString &domain, const QByteArray &msgid, int n = -1, bool emptyWhenMissing = false)
{
    if (domain.isEmpty())
        return translateDefault(msgid, n, emptyWhenMissing);
    return withCatalogues(domain, [&](const TranslationState &s) {
        if (const char *found = lookup(s, domain, msgid.constData(), n))
            return QString::fromUtf8(found);
        return emptyWhenMissing ? QString() : QString::fromUtf8(msgid);
    });
}

const char *const kTextProperties[] = {"text", "title", "windowTitle", "toolTip",
                                       "statusTip", "whatsThis", "placeholderText"};

bool classIgnored(const QMetaObject *mo, const QSet<QString> &ignored)
{
    // Walks up the base classes, so ignoring QLabel also covers the classes derived from it.
    for (; mo; mo = mo->superClass())
        if (ignored.contains(QString::fromLatin1(mo->className())))
            return true;
    return false;
}

bool propertyIgnored(const QMetaObject *mo, const QString &property, const QSet<QString> &ignored)
{
    // The line feed in the key cannot occur in a class name, so class and property cannot run
    // together ambiguously.
    for (; mo; mo = mo->superClass())
        if (ignored.contains(QString::fromLatin1(mo->className()) + QLatin1Char('\n') + property))
            return true;
    return false;
}

void translateObject(QObject *obj, const QString &domain, const QSet<QString> &ignoredClasses,
                     const QSet<QString> &ignoredProperties)
{
    const QMetaObject *mo = obj->metaObject();
    // An ignored class loses only its own texts; its children are still visited below.
    if (!classIgnored(mo, ignoredClasses)) {
        for (const char *name : kTextProperties) {
            const int index = mo->indexOfProperty(name);
            if (index < 0)
                continue;
            const QMetaProperty prop = mo->property(index);
            // Read-only properties and those of another type under the same name are passed over.
            if (!prop.isWritable() || prop.metaType().id() != QMetaType::QString)
                continue;
            if (ignoredClasses.contains(QString::fromLatin1(prop.typeName()))
                || propertyIgnored(mo, QString::fromLatin1(name), ignoredProperties))
                continue;
            const QString text = prop.read(obj).toString();
            if (text.isEmpty())
                continue;
            // The text currently in the property serves as the msgid, so the walk expects texts
            // still in the source language.
            const QString translated = translateIn(domain, text.toUtf8());
            // Writing only on a difference avoids needless change signals from untranslated
            // objects.
            if (translated != text)
                prop.write(obj, translated);
        }
    }
    for (QObject *child : obj->children())
        translateObject(child, domain, ignoredClasses, ignoredProperties);
}

} // namespace

QString _(const char *msgid)
{
    return translateDefault(QByteArray(msgid));
}

QString _(const QString &msgid)
{
    return translateDefault(msgid.toUtf8());
}

QString DGetText(const char *domain, const char *msgid)
{
    return translateIn(QString::fromUtf8(domain), QByteArray(msgid));
}

QString DGetText(const QString &domain, const QString &msgid)
{
    return translateIn(domain, msgid.toUtf8());
}

bool HasTranslation(const QString &domain, const QString &msgid)
{
    return !translateIn(domain, msgid.toUtf8(), -1, true).isNull();
}

QString DefaultTextDomain()
{
    TranslationState &s = state();
    std::shared_lock<std::shared_mutex> read(s.lock);
    return effectiveDefaultDomain(s);
}

void SetDefaultTextDomain(const QString &domain)
{
    TranslationState &s = state();
    std::unique_lock<std::shared_mutex> write(s.lock);
    if (s.defaultDomain != domain) {
        s.defaultDomain = domain;
        markDirty();
    }
}

void AddDomainForResourceString(const QString &domain)
{
    if (domain.isEmpty())
        return;
    TranslationState &s = state();
    std::unique_lock<std::shared_mutex> write(s.lock);
    if (!s.resourceDomains.contains(domain)) {
        s.resourceDomains << domain;
        markDirty();
    }
}

void RemoveDomainForResourceString(const QString &domain)
{
    TranslationState &s = state();
    std::unique_lock<std::shared_mutex> write(s.lock);
    // Removing a domain that was not registered leaves the catalogues as they are.
    if (s.resourceDomains.removeAll(domain) > 0)
        markDirty();
}

QStringList ResourceStringDomains()
{
    TranslationState &s = state();
    std::shared_lock<std::shared_mutex> read(s.lock);
    return s.resourceDomains;
}

void UseLanguage(const QString &code)
{
    // Only the first two letters count: "de_AT" and "DE" both select "de". An empty code selects
    // English.
    const QString lang = code.left(2).toLower();
    TranslationState &s = state();
    std::unique_lock<std::shared_mutex> write(s.lock);
    // Also reloads for an unchanged language when other settings are pending, so the catalogues
    // are current on return.
    if (s.language != lang || s.dirty) {
        s.language = lang;
        rebuild(s);
    }
}

QString GetCurrentLanguage()
{
    TranslationState &s = state();
    std::shared_lock<std::shared_mutex> read(s.lock);
    return s.language.isEmpty() ? QStringLiteral("en") : s.language;
}

void SetLocaleDir(const QString &dir)
{
    TranslationState &s = state();
    std::unique_lock<std::shared_mutex> write(s.lock);
    if (s.localeDir != dir) {
        s.localeDir = dir;
        markDirty();
    }
}

QString LocaleDir()
{
    TranslationState &s = state();
    std::shared_lock<std::shared_mutex> read(s.lock);
    return effectiveLocaleDir(s);
}

void TP_GlobalIgnoreClass(const QString &className)
{
    TranslationState &s = state();
    std::unique_lock<std::shared_mutex> write(s.lock);
    // Ignore rules do not touch the catalogues, so nothing is marked dirty.
    s.ignoredClasses.insert(className);
}

void TP_GlobalIgnoreClassProperty(const QString &className, const QString &propertyName)
{
    TranslationState &s = state();
    std::unique_lock<std::shared_mutex> write(s.lock);
    s.ignoredProperties.insert(className + QLatin1Char('\n') + propertyName);
}

bool TP_IsIgnoredClass(const QString &className)
{
    TranslationState &s = state();
    std::shared_lock<std::shared_mutex> read(s.lock);
    return s.ignoredClasses.contains(className);
}

bool TP_IsIgnoredProperty(const QString &className, const QString &propertyName)
{
    TranslationState &s = state();
    std::shared_lock<std::shared_mutex> read(s.lock);
    return s.ignoredProperties.contains(className + QLatin1Char('\n') + propertyName);
}

void TranslateComponent(QObject *root, const QString &domain)
{
    if (!root)
        return;
    // The rules are copied so that the lock is free during the walk: each text lookup takes it
    // again, and writing a property can run slots that ask for translations themselves.
    QSet<QString> classes, properties;
    {
        TranslationState &s = state();
        std::shared_lock<std::shared_mutex> read(s.lock);
        classes = s.ignoredClasses;
        properties = s.ignoredProperties;
    }
    translateObject(root, domain, classes, properties);
}

void RegisterFormDomain(const QString &context, const QString &domain)
{
    if (context.isEmpty())
        return;
    TranslationState &s = state();
    std::unique_lock<std::shared_mutex> write(s.lock);
    // An unregistered context yields a null string, which compares equal to an empty domain, so
    // removing an unknown context changes nothing.
    if (s.formDomains.value(context) != domain) {
        if (domain.isEmpty())
            s.formDomains.remove(context);
        else
            s.formDomains.insert(context, domain);
        markDirty();
    }
}

QString FormDomain(const QString &context)
{
    TranslationState &s = state();
    std::shared_lock<std::shared_mutex> read(s.lock);
    return s.formDomains.value(context);
}

TGnuGettextTranslator::TGnuGettextTranslator(QObject *parent) : QTranslator(parent) {}

QString TGnuGettextTranslator::translate(const char *context, const char *sourceText,
                                         const char * /*disambiguation*/, int n) const
{
    if (!sourceText || !*sourceText)
        return QString();
    // A context without a registered domain gives an empty one, which translateIn sends to the
    // default search. FormDomain has released the lock by the time translateIn takes it.
    const QString domain = context ? FormDomain(QString::fromUtf8(context)) : QString();
    // A null result for a missing text lets Qt go on to other installed translators and finally to
    // the source text.
    return translateIn(domain, QByteArray(sourceText), n, true);
}

void InstallGettextTranslator(QCoreApplication *app)
{
    // The application owns the translator; the QPointer becomes null when it is destroyed, so a
    // later application object gets a new one, while a repeated call for a living one does
    // nothing.
    static QPointer<TGnuGettextTranslator> installed;
    if (!app || installed)
        return;
    installed = new TGnuGettextTranslator(app);
    QCoreApplication::installTranslator(installed);
}
