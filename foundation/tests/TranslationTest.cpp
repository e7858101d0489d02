/*
 * Tests the gettext-style translation layer against catalogues that it writes itself, and in one
 * case against the compiled German one. A lookup starts in the default domain, goes on through the
 * resource domains in their order of registration, and ends with the source text. The same lookup
 * is reached through plain calls, through a Qt translator that can tie a form to one domain, and
 * through a walk over a widget tree. Language, locale folder and domains are state of the whole
 * process, so the fixture saves them before each test and restores them afterwards.
 */
#include "foundation/ProgInfo.h"
#include "foundation/Translation.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

// Writes a GNU .mo catalogue (format revision 0, no hash table) of the
// given pairs; a plural entry has "\0"-separated ids and forms.
void writeMo(const QString &file, std::map<std::string, std::string> entries)
{
    // The header entry has the empty id, and the map sorts it to the front. The sorted order also
    // serves readers that search the ids by bisection. The plural rule gives form 0 for n = 1 and
    // form 1 for other counts.
    entries[""] = "Content-Type: text/plain; charset=UTF-8\n"
                  "Plural-Forms: nplurals=2; plural=(n != 1);\n";
    // Taken after the header entry was added, because that entry has its place in both tables too.
    const uint32_t n = static_cast<uint32_t>(entries.size());
    // The head is seven 32-bit words, hence 28 bytes, and a table row is a length and an offset,
    // hence 8. Two pairs plus the header entry make n = 3: ids at 28, translations at 52, strings
    // from 76.
    const uint32_t origTable = 28;
    const uint32_t transTable = origTable + 8 * n;
    uint32_t data = transTable + 8 * n;
    QByteArray head, tables, strings;
    // Writes the bytes in the machine's own order; a reader recognises that order from the magic
    // number at the start.
    auto u32 = [](QByteArray &b, uint32_t v) { b.append(reinterpret_cast<const char *>(&v), 4); };
    std::vector<std::pair<uint32_t, uint32_t>> orig, trans;
    for (const auto &[id, str] : entries) {
        // Offsets count from the start of the file, so the bytes collected so far are added to
        // data. The length leaves out the closing zero byte that follows each string.
        orig.push_back({static_cast<uint32_t>(id.size()), data + static_cast<uint32_t>(strings.size())});
        strings.append(id.data(), static_cast<qsizetype>(id.size()));
        strings.append('\0');
    }
    // Walks the same map in the same order, so row i here belongs to id i. The strings go on in
    // the same buffer, behind the ids.
    for (const auto &[id, str] : entries) {
        trans.push_back({static_cast<uint32_t>(str.size()), data + static_cast<uint32_t>(strings.size())});
        strings.append(str.data(), static_cast<qsizetype>(str.size()));
        strings.append('\0');
    }
    u32(head, 0x950412de);
    u32(head, 0);
    u32(head, n);
    u32(head, origTable);
    u32(head, transTable);
    // A hash table size of zero says there is none; the offset after it just points to the end of
    // the tables.
    u32(head, 0);
    u32(head, data);
    for (const auto &[len, off] : orig) {
        u32(tables, len);
        u32(tables, off);
    }
    for (const auto &[len, off] : trans) {
        u32(tables, len);
        u32(tables, off);
    }
    QDir().mkpath(file.left(file.lastIndexOf(QLatin1Char('/'))));
    QFile f(file);
    // A failed assertion leaves only this helper; the calling function carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(head + tables + strings);
}

// Keeps the translation state of the test program as it was.
class TranslationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLanguage = GetCurrentLanguage();
        savedDomains = ResourceStringDomains();
        savedDefault = DefaultTextDomain();
        savedDir = LocaleDir();
    }
    void TearDown() override
    {
        // The order of the domains decides which one answers, so the list is emptied and refilled
        // in the saved order instead of only adding what is gone.
        for (const QString &d : ResourceStringDomains())
            RemoveDomainForResourceString(d);
        for (const QString &d : savedDomains)
            AddDomainForResourceString(d);
        SetDefaultTextDomain(savedDefault);
        SetLocaleDir(savedDir);
        UseLanguage(savedLanguage);
    }

    // Catalogues in a temporary folder: default domain "TestProg" and the
    // resource domains "Res1" and "Res2", German.
    void useTestCatalogues()
    {
        ASSERT_TRUE(dir.isValid());
        // Catalogues are found as <locale folder>/<language>/LC_MESSAGES/<domain>.mo.
        const QString de = dir.path() + QStringLiteral("/de/LC_MESSAGES/");
        // The ids overlap on purpose, and each translation names its source: "Alpha" is in
        // TestProg and Res1, "Beta" in Res1 and Res2, "Gamma" in Res2 alone. A result therefore
        // tells which domain answered.
        writeMo(de + QStringLiteral("TestProg.mo"), {{"Alpha", "Alpha (Programm)"}, {"Grüße", "Grüße übersetzt"}});
        writeMo(de + QStringLiteral("Res1.mo"), {{"Alpha", "Alpha (Res1)"}, {"Beta", "Beta (Res1)"}});
        // The lengths are given because a conversion from a plain literal would stop at the inner
        // zero byte: 7 + 1 + 8 = 16 for the ids and 8 + 1 + 10 = 19 for the forms.
        writeMo(de + QStringLiteral("Res2.mo"),
                {{"Beta", "Beta (Res2)"}, {"Gamma", "Gamma (Res2)"}, {std::string("%n file\0%n files", 16), std::string("%n Datei\0%n Dateien", 19)}});
        // This domain is not registered below, so "Cancel" is found only by naming the domain or
        // through a form tied to it.
        writeMo(de + QStringLiteral("dialogs-svg.mo"), {{"Cancel", "Abbrechen"}});
        SetLocaleDir(dir.path());
        SetDefaultTextDomain(QStringLiteral("TestProg"));
        for (const QString &d : ResourceStringDomains())
            RemoveDomainForResourceString(d);
        AddDomainForResourceString(QStringLiteral("Res1"));
        AddDomainForResourceString(QStringLiteral("Res2"));
        // The language is chosen last, once the folder and the domains are in place; TearDown
        // keeps the same order.
        UseLanguage(QStringLiteral("de"));
    }

    // Deletes its folder when the fixture is destroyed, which comes after TearDown has pointed the
    // locale folder elsewhere.
    QTemporaryDir dir;
    QString savedLanguage, savedDefault, savedDir;
    QStringList savedDomains;
};

// Classes the untranslated list names.
class TranslationTestIgnored : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// Listed for its tooltip alone, so its text is still translated. Q_OBJECT gives the class its own
// name in the meta-object; without it the name would read QLabel and the list entry would not
// match.
class TranslationTestPropLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// A class derived from an ignored one is ignored too.
class TranslationTestIgnoredChild : public TranslationTestIgnored
{
    Q_OBJECT
public:
    using TranslationTestIgnored::TranslationTestIgnored;
};

} // namespace

TEST_F(TranslationTest, GermanFromTheCompiledCatalogueAndEnglishWithoutOne)
{
    // The catalogue built from po/de/Veltro10.po beside the test program.
    ASSERT_TRUE(QFile::exists(ProgramDir + QStringLiteral("locale/de/LC_MESSAGES/Veltro10.mo")));
    // An empty folder name selects the default place beside the program, where the catalogue
    // checked above lies.
    SetLocaleDir(QString());
    AddDomainForResourceString(QStringLiteral("Veltro10"));
    UseLanguage(QStringLiteral("de"));
    EXPECT_EQ(_("Unknown error"), QStringLiteral("Unbekannter Fehler"));
    EXPECT_EQ(_("Access is denied"), QStringLiteral("Zugriff verweigert"));
    EXPECT_EQ(DGetText("Veltro10", "Error code"), QStringLiteral("Fehlercode"));
    EXPECT_EQ(_("A text no catalogue has"), QStringLiteral("A text no catalogue has"));

    // French has no catalogue: the source texts.
    UseLanguage(QStringLiteral("fr"));
    // The language is kept as asked for even though nothing can be translated into it.
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("fr"));
    EXPECT_EQ(_("Unknown error"), QStringLiteral("Unknown error"));
    UseLanguage(QStringLiteral("en"));
    EXPECT_EQ(_("Unknown error"), QStringLiteral("Unknown error"));
}

TEST_F(TranslationTest, DefaultDomainThenResourceDomainsInOrder)
{
    useTestCatalogues();
    EXPECT_EQ(_("Alpha"), QStringLiteral("Alpha (Programm)"));
    EXPECT_EQ(_("Beta"), QStringLiteral("Beta (Res1)"));
    EXPECT_EQ(_("Gamma"), QStringLiteral("Gamma (Res2)"));
    EXPECT_EQ(_("Delta"), QStringLiteral("Delta"));
    // The id in the file is UTF-8, so the QString has to be encoded that way to match.
    EXPECT_EQ(_(QStringLiteral("Grüße")), QStringLiteral("Grüße übersetzt"));
    // One domain only.
    EXPECT_EQ(DGetText("Res2", "Beta"), QStringLiteral("Beta (Res2)"));
    // Naming a domain switches off the search through the others: "Alpha" exists in TestProg and
    // Res1, yet the source text comes back.
    EXPECT_EQ(DGetText("Res2", "Alpha"), QStringLiteral("Alpha"));
    EXPECT_EQ(DGetText(QStringLiteral("dialogs-svg"), QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
    EXPECT_EQ(DGetText("NoSuchDomain", "Alpha"), QStringLiteral("Alpha"));
    EXPECT_TRUE(HasTranslation(QStringLiteral("Res1"), QStringLiteral("Beta")));
    EXPECT_FALSE(HasTranslation(QStringLiteral("Res1"), QStringLiteral("Gamma")));

    // Another order of the resource domains changes which one answers.
    RemoveDomainForResourceString(QStringLiteral("Res1"));
    AddDomainForResourceString(QStringLiteral("Res1"));
    EXPECT_EQ(_("Beta"), QStringLiteral("Beta (Res2)"));
}

TEST_F(TranslationTest, DomainsAreRegisteredOnceAndLanguageByItsFirstTwoLetters)
{
    useTestCatalogues();
    // A second registration of Res1 neither duplicates nor moves it, and an empty name is ignored.
    AddDomainForResourceString(QStringLiteral("Res1"));
    AddDomainForResourceString(QString());
    EXPECT_EQ(ResourceStringDomains(), (QStringList{QStringLiteral("Res1"), QStringLiteral("Res2")}));

    UseLanguage(QStringLiteral("de-DE"));
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(_("Alpha"), QStringLiteral("Alpha (Programm)"));
    // Case does not matter, although the folder on disk is spelled "de".
    UseLanguage(QStringLiteral("DE"));
    EXPECT_EQ(_("Alpha"), QStringLiteral("Alpha (Programm)"));
    // An empty language stands for English, the language of the source texts.
    UseLanguage(QString());
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("en"));
    EXPECT_EQ(_("Alpha"), QStringLiteral("Alpha"));
}

TEST_F(TranslationTest, TranslatorAnswersFormsFromTheirDomain)
{
    useTestCatalogues();
    // The form name is the context that Qt hands to a translator, here the first argument of
    // translate().
    RegisterFormDomain(QStringLiteral("TTestDialog"), QStringLiteral("dialogs-svg"));
    TGnuGettextTranslator translator;
    // Qt does not take ownership; the translator lives on the stack and is removed again before
    // the test ends.
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(QCoreApplication::translate("TTestDialog", "Cancel"), QStringLiteral("Abbrechen"));
    // A registered form looks only in its domain.
    EXPECT_EQ(QCoreApplication::translate("TTestDialog", "Alpha"), QStringLiteral("Alpha"));
    // Every other form: default domain, then resource domains.
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "Alpha"), QStringLiteral("Alpha (Programm)"));
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "Gamma"), QStringLiteral("Gamma (Res2)"));
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "Cancel"), QStringLiteral("Cancel"));
    // The singular id alone finds the plural entry. For 1 the rule gives form 0, "%n Datei", for 3
    // form 1, "%n Dateien"; Qt then puts the number in place of %n.
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "%n file", nullptr, 1), QStringLiteral("1 Datei"));
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "%n file", nullptr, 3), QStringLiteral("3 Dateien"));
    // A null string tells Qt that there is no translation, so it can ask another translator or use
    // the source text.
    EXPECT_TRUE(translator.translate("TMainForm", "Unknown text").isNull());
    QCoreApplication::removeTranslator(&translator);
    // An empty domain removes the tie between form and domain.
    RegisterFormDomain(QStringLiteral("TTestDialog"), QString());
    EXPECT_EQ(FormDomain(QStringLiteral("TTestDialog")), QString());
}

TEST_F(TranslationTest, TranslateComponentHonoursTheUntranslatedList)
{
    useTestCatalogues();
    // The lists must be filled before the walk, which consults them for the objects it meets.
    TP_GlobalIgnoreClassProperty(QStringLiteral("TranslationTestPropLabel"), QStringLiteral("toolTip"));
    TP_GlobalIgnoreClass(QStringLiteral("TranslationTestIgnored"));
    EXPECT_TRUE(TP_IsIgnoredClass(QStringLiteral("TranslationTestIgnored")));
    EXPECT_TRUE(TP_IsIgnoredProperty(QStringLiteral("TranslationTestPropLabel"), QStringLiteral("toolTip")));

    // Owns the widgets created below it and deletes them at the end of the test, apart from the
    // parentless one.
    QWidget root;
    root.setWindowTitle(QStringLiteral("Beta"));
    auto *label = new QLabel(QStringLiteral("Alpha"), &root);
    label->setToolTip(QStringLiteral("Gamma"));
    auto *button = new QPushButton(QStringLiteral("Delta"), &root);
    // Sits two levels down, below a button whose own text has no translation, to show that the
    // walk still goes deeper.
    auto *inner = new QLabel(QStringLiteral("Gamma"), button);
    auto *ignored = new TranslationTestIgnored(QStringLiteral("Alpha"), &root);
    auto *ignoredChild = new TranslationTestIgnoredChild(QStringLiteral("Alpha"), &root);
    // Children of an ignored object are still translated.
    auto *belowIgnored = new QLabel(QStringLiteral("Alpha"), ignored);
    auto *propLabel = new TranslationTestPropLabel(QStringLiteral("Alpha"), &root);
    propLabel->setToolTip(QStringLiteral("Gamma"));

    TranslateComponent(&root);
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Beta (Res1)"));
    EXPECT_EQ(label->text(), QStringLiteral("Alpha (Programm)"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Gamma (Res2)"));
    EXPECT_EQ(button->text(), QStringLiteral("Delta"));
    EXPECT_EQ(inner->text(), QStringLiteral("Gamma (Res2)"));
    EXPECT_EQ(ignored->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(ignoredChild->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(belowIgnored->text(), QStringLiteral("Alpha (Programm)"));
    EXPECT_EQ(propLabel->text(), QStringLiteral("Alpha (Programm)"));
    EXPECT_EQ(propLabel->toolTip(), QStringLiteral("Gamma"));

    // In one domain only.
    auto *single = new QLabel(QStringLiteral("Cancel"));
    // With a domain given, "Cancel" is found although that domain is not among the resource
    // domains.
    TranslateComponent(single, QStringLiteral("dialogs-svg"));
    EXPECT_EQ(single->text(), QStringLiteral("Abbrechen"));
    // Has no parent that would delete it.
    delete single;
}

TEST_F(TranslationTest, LookupsFromSeveralThreads)
{
    useTestCatalogues();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 500; ++i) {
                const QString a = _("Alpha");
                // The language changes while the threads run, so both the German and the source
                // text are right; anything else, such as an empty string, counts as wrong.
                if (a != QStringLiteral("Alpha (Programm)") && a != QStringLiteral("Alpha"))
                    ++wrong;
            }
        });
    // Switches back and forth during the lookups; the last round, i = 19, leaves German selected.
    for (int i = 0; i < 20; ++i)
        UseLanguage(i % 2 ? QStringLiteral("de") : QStringLiteral("en"));
    for (auto &t : threads)
        t.join();
    // Read only after all threads are joined, so no late error is missed.
    EXPECT_EQ(wrong.load(), 0);
}

#include "TranslationTest.moc"
