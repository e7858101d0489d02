/*
 * Checks lookups in the text file that takes the place of the Windows registry. A test makes a
 * TestEnvironment, writes registry.ini into it and then asks by root, key and value name; the
 * lookups take no environment argument, so the environment has to exist before them. The read
 * functions tell by their result whether a value was found and hand it back through a reference,
 * which several tests fill beforehand to see that a miss leaves it alone.
 */
#include "platform/Registry.h"

#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::TestEnvironment;

namespace {

// The path is relative to the environment and must come out as the file that RegistryFileName()
// names.
void writeRegistry(TestEnvironment &env, const QByteArray &content)
{
    env.writeFile(QStringLiteral("platform/registry.ini"), content);
}

} // namespace

TEST(Registry, FileLivesInThePlatformRoot)
{
    TestEnvironment env;
    EXPECT_EQ(RegistryFileName(), env.platformRoot() + QStringLiteral("/registry.ini"));
}

TEST(Registry, ReadsValuesOfBothRootsIgnoringCase)
{
    TestEnvironment env;
    // Mixes the spellings that must be accepted: a short and a long root name, blanks around the
    // equals sign and after the value, and a backslash at the end of a key.
    writeRegistry(env,
                  "[HKCU\\Software\\Karvel6]\n"
                  "IniPath = /home/u/karvel \n"
                  "Empty=\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Karvel6\\]\n"
                  "Program=/opt/karvel/Karvel.exe\n");
    QString v = QStringLiteral("unchanged");
    EXPECT_TRUE(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6"), QStringLiteral("IniPath"), v));
    EXPECT_EQ(v, QStringLiteral("/home/u/karvel"));
    EXPECT_TRUE(RegReadString(RegRoot::CurrentUser, QStringLiteral("software\\KARVEL6"), QStringLiteral("inipath"), v));
    // A value that is present but empty counts as found.
    EXPECT_TRUE(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6"), QStringLiteral("Empty"), v));
    EXPECT_EQ(v, QString());
    // A leading backslash in the key asked for makes no difference.
    EXPECT_TRUE(RegReadString(RegRoot::LocalMachine, QStringLiteral("\\Software\\Karvel6"), QStringLiteral("Program"), v));
    EXPECT_EQ(v, QStringLiteral("/opt/karvel/Karvel.exe"));

    v = QStringLiteral("unchanged");
    // The roots are apart: the machine value is not the user's and back.
    EXPECT_FALSE(RegReadString(RegRoot::LocalMachine, QStringLiteral("Software\\Karvel6"), QStringLiteral("IniPath"), v));
    EXPECT_FALSE(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6"), QStringLiteral("Program"), v));
    EXPECT_FALSE(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel5"), QStringLiteral("IniPath"), v));
    EXPECT_EQ(v, QStringLiteral("unchanged"));
}

TEST(Registry, ReadsUtf16FilesWithByteOrderMark)
{
    TestEnvironment env;
    const QString text = QStringLiteral("[HKCU\\Software\\Karvel6]\r\nIniPath=/home/J\u00f6rg\r\n");
    // Little-endian byte order mark; the loop then adds each character low byte first, so U+00F6
    // becomes F6 00.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    writeRegistry(env, bytes);
    QString v;
    EXPECT_TRUE(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6"), QStringLiteral("IniPath"), v));
    EXPECT_EQ(v, QStringLiteral("/home/J\u00f6rg"));
}

TEST(Registry, ReadsNumbers)
{
    TestEnvironment env;
    writeRegistry(env,
                  "[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize]\n"
                  "AppsUseLightTheme=0\n"
                  "Hex=0x1F\n"
                  "Big=0xFFFFFFFF\n"
                  "Neg=-3\n"
                  "TooBig=0x100000000\n"
                  "Text=dark\n");
    const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
    struct Case
    {
        const char *name;
        bool ok;
        int value;
    };
    // Values are 32 bits wide: 0xFFFFFFFF is accepted and comes out as -1 in an int, while
    // 0x100000000 needs 33 bits and is refused. A refused, non-numeric or missing value leaves the
    // 77 set before the call.
    const Case cases[] = {
        {"AppsUseLightTheme", true, 0}, {"Hex", true, 31}, {"Big", true, -1},  {"Neg", true, -3},
        {"TooBig", false, 77},          {"Text", false, 77}, {"Missing", false, 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int v = 77;
        EXPECT_EQ(RegReadInteger(RegRoot::CurrentUser, key, QString::fromLatin1(c.name), v), c.ok);
        EXPECT_EQ(v, c.value);
    }
}

TEST(Registry, OtherViewLivesBelowWow6432Node)
{
    // The node is put in after the first part of the key, with the caller's spelling kept and a
    // closing backslash dropped. A key that has the node already, or lies outside Software, comes
    // back as it was.
    EXPECT_EQ(RegViewKey(QStringLiteral("Software\\Karvel6"), RegView::Other), QStringLiteral("Software\\WOW6432Node\\Karvel6"));
    EXPECT_EQ(RegViewKey(QStringLiteral("software\\Karvel6\\"), RegView::Other), QStringLiteral("software\\WOW6432Node\\Karvel6"));
    EXPECT_EQ(RegViewKey(QStringLiteral("Software\\Wow6432Node\\Karvel6"), RegView::Other),
              QStringLiteral("Software\\Wow6432Node\\Karvel6"));
    EXPECT_EQ(RegViewKey(QStringLiteral("SYSTEM\\CurrentControlSet"), RegView::Other), QStringLiteral("SYSTEM\\CurrentControlSet"));
    EXPECT_EQ(RegViewKey(QStringLiteral("Software\\Karvel6"), RegView::Default), QStringLiteral("Software\\Karvel6"));

    TestEnvironment env;
    // The same value name in both views, empty in one, shows which section was read; the empty
    // value is an answer in itself and does not lead on to the other view.
    writeRegistry(env,
                  "[HKLM\\Software\\Karvel6]\n"
                  "Program=\n"
                  "[HKLM\\Software\\WOW6432Node\\Karvel6]\n"
                  "Program=/opt/karvel32/Karvel.exe\n");
    QString v;
    EXPECT_TRUE(RegReadString(RegRoot::LocalMachine, QStringLiteral("Software\\Karvel6"), QStringLiteral("Program"), v));
    EXPECT_EQ(v, QString());
    EXPECT_TRUE(RegReadString(RegRoot::LocalMachine, QStringLiteral("Software\\Karvel6"), QStringLiteral("Program"), v,
                              RegView::Other));
    EXPECT_EQ(v, QStringLiteral("/opt/karvel32/Karvel.exe"));
}

TEST(Registry, KeyExistsWithItsOwnSectionOrASubkey)
{
    TestEnvironment env;
    // The Eventlog section holds no value, and its parents have no sections of their own.
    writeRegistry(env,
                  "[HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\Karvel]\n"
                  "[HKCU\\Software\\Karvel6]\n"
                  "x=1\n");
    const QString source = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\Karvel");
    EXPECT_TRUE(RegKeyExists(RegRoot::LocalMachine, source));
    EXPECT_TRUE(RegKeyExists(RegRoot::LocalMachine, source.toLower()));
    // A key exists if it begins the path of a section in whole parts: Services counts, Serv does
    // not.
    EXPECT_TRUE(RegKeyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet\\Services")));
    EXPECT_FALSE(RegKeyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet\\Serv")));
    EXPECT_FALSE(RegKeyExists(RegRoot::LocalMachine, source + QStringLiteral("X")));
    EXPECT_FALSE(RegKeyExists(RegRoot::CurrentUser, source));
    EXPECT_TRUE(RegKeyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6")));
    // The other view looks below WOW6432Node, which this file does not have.
    EXPECT_FALSE(RegKeyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6"), RegView::Other));
}

TEST(Registry, MissingFileHoldsNoKeys)
{
    TestEnvironment env;
    QString v = QStringLiteral("x");
    int n = 5;
    // No registry.ini was written: the answers are plain misses, and v and n keep their values.
    EXPECT_FALSE(RegKeyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6")));
    EXPECT_FALSE(RegReadString(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6"), QStringLiteral("IniPath"), v));
    EXPECT_FALSE(RegReadInteger(RegRoot::CurrentUser, QStringLiteral("Software\\Karvel6"), QStringLiteral("IniPath"), n));
    EXPECT_EQ(v, QStringLiteral("x"));
    EXPECT_EQ(n, 5);
}
