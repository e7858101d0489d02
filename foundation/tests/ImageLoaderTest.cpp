/*
 * Exercises how the icon style is chosen and how zipped icon packs replace built-in SVG icons. The
 * style comes from the start arguments or else from a configuration file; LoadIconPacks then opens
 * the packs for that style into the shared IconPacks, and LoadSvgIcons puts matching entries into
 * the given collections by icon name. Arguments, program folder and CfgFileName are process-wide
 * and have to be set before LoadIconPacks runs, so the fixture points them to a temporary folder
 * and puts them back afterwards.
 */
#include "foundation/ImageLoader.h"
#include "foundation/InitProg.h"
#include "foundation/ProgInfo.h"
#include "foundation/SvgIconCollection.h"
#include "testsupport/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

#include <map>

namespace {

// The fill colour marks where an icon came from, since the tests compare SVG bytes.
QByteArray square(const char *colour)
{
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill=")")
        + colour + R"("/></svg>)";
}

class ImageLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedCfg = CfgFileName;
        SetProgramDirForTests(env.path(QStringLiteral("prog")));
        CfgFileName = env.path(QStringLiteral("settings/Karvel.cfg"));
        // An empty list keeps the test runner's own arguments from being taken for a design
        // option.
        SetStartArguments({});
    }
    void TearDown() override
    {
        ResetProgramDirForTests();
        ResetStartArguments();
        CfgFileName = savedCfg;
        // Comes after the three resets so that the style and folder it sets no longer depend on
        // this test; packs it may open are dropped again by Clear.
        LoadIconPacks(QStringLiteral("images"), {});
        IconPacks.Clear();
    }

    // A zip file below the temporary folder with the given entries.
    QString writeZip(const QString &relative, const std::map<std::string, QByteArray> &entries)
    {
        const QString path = env.writeFile(relative, QByteArray());
        // The empty file was only needed to bring the folder into being; it is removed so that
        // zip_open starts from no file.
        QFile::remove(path);
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        if (!z)
            return path;
        for (const auto &[name, data] : entries) {
            // libzip neither copies nor frees this buffer (last argument 0) and reads it only in
            // zip_close. The entries must stay alive until then, which is why the loop binds
            // references to the map's own elements.
            zip_source_t *src = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
            EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
        }
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }

    testsupport::TestEnvironment env;
    QString savedCfg;
};

} // namespace

TEST_F(ImageLoaderTest, StyleFromTheDesignOption)
{
    // The file says 1 throughout, so a 0 below can only come from the option.
    env.writeFile(QStringLiteral("settings/Karvel.cfg"), "[Config]\nIconStyle=1\n");
    // The option name may be shortened, as in /d or /des, and so may the value "plain", in either
    // case. Other values, an empty one included, give 0 and do not fall back to the file. With two
    // options the first one counts.
    const struct
    {
        QStringList args;
        int style;
    } cases[] = {
        {{"/design:NONE"}, 0}, {{"/design:x"}, 0},     {{"/design:p"}, 1},     {{"-design:plain"}, 1},
        {{"/d:PL"}, 1},        {{"/des:n"}, 0},        {{"/design:"}, 0},      {{"/design:plainer"}, 0},
        {{"/design:none", "/design:p"}, 0},            {{"force", "-DESIGN:P"}, 1},
        {{}, 1},  // no option: the configuration file
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetIconStyle(c.args), c.style) << c.args.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ImageLoaderTest, StyleFromTheConfigurationFile)
{
    // Neither file: 0.
    EXPECT_EQ(GetIconStyle(QStringList()), 0);
    // The file of the same name in the program folder when CfgFileName does not exist.
    env.writeFile(QStringLiteral("prog/Karvel.cfg"), "[Config]\nIconStyle=1\n");
    EXPECT_EQ(GetIconStyle(QStringList()), 1);
    // CfgFileName wins when it exists, also without the value.
    env.writeFile(QStringLiteral("settings/Karvel.cfg"), "[Other]\nx=1\n");
    // The value 1 in the program folder's file is still there, so 0 shows that the two files are
    // not merged.
    EXPECT_EQ(GetIconStyle(QStringList()), 0);
    env.writeFile(QStringLiteral("settings/Karvel.cfg"), "[Config]\nIconStyle=1\n");
    EXPECT_EQ(GetIconStyle(QStringList()), 1);
    // Only the two styles exist.
    env.writeFile(QStringLiteral("settings/Karvel.cfg"), "[Config]\nIconStyle=2\n");
    EXPECT_EQ(GetIconStyle(QStringList()), 0);
    env.writeFile(QStringLiteral("settings/Karvel.cfg"), "[Config]\nIconStyle=-1\n");
    EXPECT_EQ(GetIconStyle(QStringList()), 0);
    env.writeFile(QStringLiteral("settings/Karvel.cfg"), "[config]\niconstyle=0x1\n");
    // Section and key names match in any case, and the number may be hexadecimal.
    EXPECT_EQ(GetIconStyle(QStringList()), 1);
    // The option beats the file.
    EXPECT_EQ(GetIconStyle({QStringLiteral("/design:none")}), 0);
}

TEST_F(ImageLoaderTest, PacksAreAddedOnlyWhenTheFileExists)
{
    TZipImageCollection packs;
    EXPECT_EQ(packs.AddZipImages(QStringLiteral("dialogs"), env.path(QStringLiteral("none.zip"))), nullptr);
    EXPECT_EQ(packs.Count(), 0);

    // A file that exists gets an entry even when it is no archive; only ZipFile stays null. That
    // is why Count is 3 further down.
    const TZipImages *empty = packs.AddZipImages(QStringLiteral("empty"), env.writeFile(QStringLiteral("empty.zip"), QByteArray()));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->ZipFile, nullptr);
    const TZipImages *junk = packs.AddZipImages(QStringLiteral("junk"), env.writeFile(QStringLiteral("junk.zip"), "not a zip archive"));
    ASSERT_NE(junk, nullptr);
    EXPECT_EQ(junk->ZipFile, nullptr);
    EXPECT_EQ(junk->Data, QByteArray("not a zip archive"));

    const TZipImages *good = packs.AddZipImages(QStringLiteral("Dialogs"), writeZip(QStringLiteral("d.zip"), {{"ok.svg", square("red")}}));
    ASSERT_NE(good, nullptr);
    EXPECT_NE(good->ZipFile, nullptr);
    EXPECT_EQ(packs.Count(), 3);
    EXPECT_EQ(packs.GetZipFile(QStringLiteral("DIALOGS")), good->ZipFile);
    EXPECT_EQ(packs.GetZipFile(QStringLiteral("junk")), nullptr);
    EXPECT_EQ(packs.GetZipFile(QStringLiteral("content")), nullptr);
    QByteArray svg;
    EXPECT_TRUE(good->ReadEntry(QStringLiteral("OK.svg"), svg));
    EXPECT_EQ(svg, square("red"));
    // svg still holds the red square from the read before, so this also proves that a failed read
    // empties the output.
    EXPECT_FALSE(good->ReadEntry(QStringLiteral("cancel.svg"), svg));
    EXPECT_TRUE(svg.isEmpty());
}

TEST_F(ImageLoaderTest, APackReplacesOnlyTheIconsItHas)
{
    writeZip(QStringLiteral("prog/images/default-plain.zip"), {{"info.svg", square("blue")}});
    writeZip(QStringLiteral("prog/images/dialogs-plain.zip"),
             {{"ok.svg", square("red")}, {"warning.svg", QByteArray("<svg broken")}, {"extra.svg", square("lime")}});
    SetStartArguments({QStringLiteral("/design:p")});
    // Only dialogs is asked for, yet default is loaded as well and comes first. With style 1 the
    // file name is the group followed by -plain.zip.
    LoadIconPacks(QStringLiteral("images"), {QStringLiteral("dialogs")});
    EXPECT_EQ(IconStyle(), 1);
    EXPECT_EQ(IconImageDir(), QStringLiteral("images"));
    ASSERT_EQ(IconPacks.Count(), 2);
    EXPECT_EQ(IconPacks.Item(0)->ImgGroup, QStringLiteral("default"));
    EXPECT_EQ(IconPacks.Item(1)->ImgGroup, QStringLiteral("dialogs"));

    TSVGIconImageCollection a, b;
    for (const char *name : {"ok", "cancel", "warning", "info"})
        a.AddBuiltin(QString::fromLatin1(name));
    b.AddBuiltin(QStringLiteral("ok"));
    LoadSvgIcons(QStringLiteral("dialogs"), {&a, &b, nullptr});
    EXPECT_EQ(a.SVGText(0), square("red"));
    EXPECT_EQ(a.SVGText(1), BuiltinSvgIcon(QStringLiteral("cancel")));
    EXPECT_EQ(a.SVGText(2), BuiltinSvgIcon(QStringLiteral("warning")));  // the pack's entry does not parse
    EXPECT_EQ(a.SVGText(3), BuiltinSvgIcon(QStringLiteral("info")));     // only in the default pack
    EXPECT_EQ(b.SVGText(0), square("red"));

    // Again: the same result.
    LoadSvgIcons(QStringLiteral("dialogs"), {&a});
    EXPECT_EQ(a.SVGText(0), square("red"));
    EXPECT_EQ(a.SVGText(1), BuiltinSvgIcon(QStringLiteral("cancel")));

    // The default pack, by name or with an empty group.
    TSVGIconImageCollection c;
    c.AddBuiltin(QStringLiteral("info"));
    c.AddBuiltin(QStringLiteral("ok"));
    LoadDefaultSvgIcons({&c});
    EXPECT_EQ(c.SVGText(0), square("blue"));
    EXPECT_EQ(c.SVGText(1), BuiltinSvgIcon(QStringLiteral("ok")));
    // Put back to the built-in icon first; otherwise the blue square from the call above would
    // hide an empty group that does nothing.
    c.SetSVGText(0, BuiltinSvgIcon(QStringLiteral("info")));
    LoadSvgIcons(QString(), {&c});
    EXPECT_EQ(c.SVGText(0), square("blue"));

    // A group without a pack changes nothing.
    TSVGIconImageCollection d;
    d.AddBuiltin(QStringLiteral("ok"));
    LoadSvgIcons(QStringLiteral("content"), {&d});
    EXPECT_EQ(d.SVGText(0), BuiltinSvgIcon(QStringLiteral("ok")));
}

TEST_F(ImageLoaderTest, StyleNoneKeepsTheBuiltInIcons)
{
    // Even a pack named for style "none" is not used.
    writeZip(QStringLiteral("prog/images/dialogs-none.zip"), {{"ok.svg", square("red")}});
    // This pack would supply the red square if the style were read as 1.
    writeZip(QStringLiteral("prog/images/dialogs-plain.zip"), {{"ok.svg", square("red")}});
    SetStartArguments({QStringLiteral("/design:none")});
    LoadIconPacks(QStringLiteral("images"), {QStringLiteral("dialogs")});
    EXPECT_EQ(IconStyle(), 0);
    TSVGIconImageCollection a;
    a.AddBuiltin(QStringLiteral("ok"));
    LoadSvgIcons(QStringLiteral("dialogs"), {&a});
    EXPECT_EQ(a.SVGText(0), BuiltinSvgIcon(QStringLiteral("ok")));
}

TEST_F(ImageLoaderTest, StylePlainWithoutPackFilesKeepsTheBuiltInIcons)
{
    SetStartArguments({QStringLiteral("/design:plain")});
    LoadIconPacks(QStringLiteral("images"), {QStringLiteral("content"), QStringLiteral("dialogs")});
    EXPECT_EQ(IconStyle(), 1);
    // Missing pack files are no error; they add nothing to IconPacks, and the style stays 1.
    EXPECT_EQ(IconPacks.Count(), 0);
    TSVGIconImageCollection a;
    a.AddBuiltin(QStringLiteral("ok"));
    LoadSvgIcons(QStringLiteral("dialogs"), {&a});
    LoadDefaultSvgIcons({&a});
    EXPECT_EQ(a.SVGText(0), BuiltinSvgIcon(QStringLiteral("ok")));
}

TEST_F(ImageLoaderTest, AbsoluteImageFolder)
{
    // The folder lies outside prog, so the pack is found only if an absolute path is not joined to
    // the program folder.
    writeZip(QStringLiteral("elsewhere/dialogs-plain.zip"), {{"ok.svg", square("red")}});
    SetStartArguments({QStringLiteral("-design:p")});
    LoadIconPacks(env.path(QStringLiteral("elsewhere")), {QStringLiteral("dialogs")});
    EXPECT_NE(IconPacks.GetZipFile(QStringLiteral("dialogs")), nullptr);
}

// The packs built from images/<group>-<style>/ beside the test program.
TEST_F(ImageLoaderTest, BuiltPacksHoldEveryBuiltinIcon)
{
    // SetUp pointed the program folder into the temporary one; the built packs lie beside the real
    // program.
    ResetProgramDirForTests();
    ASSERT_TRUE(QFile::exists(ProgramDir + QStringLiteral("images/dialogs-plain.zip")));
    SetStartArguments({QStringLiteral("/design:p")});
    LoadIconPacks(QStringLiteral("images"), {QStringLiteral("dialogs"), QStringLiteral("content")});
    const QStringList groups{QStringLiteral("default"), QStringLiteral("dialogs"), QStringLiteral("content")};
    // The asserts end the test here, because the loops below use the result of GetZipImages
    // without checking it.
    for (const QString &group : groups)
        ASSERT_NE(IconPacks.GetZipImages(group), nullptr) << group.toStdString();
    // Every built-in icon has its plain design in a pack, and the status
    // icons of the message window in both the default and the dialogs pack.
    for (const QString &name : BuiltinSvgIconNames()) {
        int found = 0;
        for (const QString &group : groups) {
            QByteArray svg;
            if (IconPacks.GetZipImages(group)->ReadEntry(name + QStringLiteral(".svg"), svg)) {
                EXPECT_TRUE(IsValidSvg(svg)) << name.toStdString();
                ++found;
            }
        }
        EXPECT_GT(found, 0) << name.toStdString();
    }
    // These must be in both packs because a group's icons are not filled up from the default pack,
    // as APackReplacesOnlyTheIconsItHas shows for info.
    for (const char *name : {"ok", "cancel", "info", "warning", "error", "question", "help", "folder"})
        for (const QString &group : {QStringLiteral("default"), QStringLiteral("dialogs")}) {
            QByteArray svg;
            EXPECT_TRUE(IconPacks.GetZipImages(group)->ReadEntry(QString::fromLatin1(name) + QStringLiteral(".svg"), svg))
                << name << " in " << group.toStdString();
        }
}
