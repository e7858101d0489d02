#include "product/KvUtils.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(KvUtilsTest, GetIniPath)
{
    testsupport::TestEnvironment env;
    const QString def = QStringLiteral("Karvel6/");
    // No registry file.
    EXPECT_EQ(GetIniPath(def), def);

    const struct
    {
        const char *registry;
        const char *result;
    } cases[] = {
        {"[HKCU\\Software\\Karvel6]\nIniPath=/home/u/karvel/\n", "/home/u/karvel/"},
        {"[HKEY_CURRENT_USER\\Software\\Karvel6]\nIniPath=Karvel7/\n", "Karvel7/"},
        {"[hkcu\\software\\karvel6]\ninipath=/srv/k\n", "/srv/k"},
        {"[HKCU\\Software\\Karvel6]\nIniPath=\n", "Karvel6/"},
        {"[HKCU\\Software\\Karvel6]\nProgram=/opt/Karvel.exe\n", "Karvel6/"},
        {"[HKLM\\Software\\Karvel6]\nIniPath=/machine/\n", "Karvel6/"},
        {"[HKCU\\Software\\Karvel5]\nIniPath=/old/\n", "Karvel6/"},
    };
    for (const auto &c : cases) {
        env.writeFile(QStringLiteral("platform/registry.ini"), c.registry);
        EXPECT_EQ(GetIniPath(def), QString::fromUtf8(c.result)) << c.registry;
    }
    // UTF-16 with byte-order mark.
    const QString text = QStringLiteral("[HKCU\\Software\\Karvel6]\r\nIniPath=/home/ü/k/\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    env.writeFile(QStringLiteral("platform/registry.ini"), utf16);
    EXPECT_EQ(GetIniPath(def), QStringLiteral("/home/ü/k/"));
}
