/*
 * Checks TUnicodeIniFile and ReadIniBool against real files in a temporary folder, often byte for
 * byte. A file is opened with CreateForRead or CreateForWrite, changes stay in the object, and
 * only Save on a writing object brings them to disk, as UTF-16LE whatever the encoding was before.
 * Longer inputs and expected results come from fixture files. Further tests cover number parsing,
 * failing writes and the rule that neither a reader nor a destructor writes.
 */
#include "foundation/IniFileUtils.h"

#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

// The folder macro has to expand to a string literal, as it is joined to "/ini/" at compile time.
QByteArray fixture(const char *name)
{
    return readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/ini/") + QString::fromLatin1(name));
}

// Gives the byte order mark FF FE and then each UTF-16 unit with its low byte first, so U+20AC
// becomes AC 20. Characters above U+FFFF come out right too, because the loop runs over units and
// meets their two surrogates one after the other.
QByteArray utf16le(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

} // namespace

TEST(IniFileUtils, NewFileIsWrittenByteExact)
{
    TestEnvironment env;
    const QString fn = env.path(QStringLiteral("new.ini"));
    {
        auto ini = TUnicodeIniFile::CreateForWrite(fn, true);
        ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Mailkeep"));
        ini.WriteProgramInfo(QStringLiteral("Version"), QStringLiteral("6.0.0"));
        // The smallest value is the hard one, as its magnitude does not fit into a qint64; it has
        // to survive both writing and reading back.
        ini.WriteInt64(QStringLiteral("Settings"), QStringLiteral("Size"), LLONG_MIN);
        ini.WriteString(QStringLiteral("Settings"), QStringLiteral("Text"), QStringLiteral("\u00c4rger \u20ac"));
        ini.WriteString(QStringLiteral("Empty"), QStringLiteral("Gone"), QStringLiteral("x"));
        // Removes the values but leaves the section, so its bare header must be in the file;
        // SectionExists checks that below.
        ini.EraseSectionValues(QStringLiteral("Empty"));
        ini.Save();
    }
    const QByteArray golden = fixture("new-settings.ini");
    // Without this check, a fixture that reads as empty would match an empty result.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(readFile(fn), golden);

    auto back = TUnicodeIniFile::CreateForRead(fn);
    EXPECT_EQ(back.ReadInt64(QStringLiteral("Settings"), QStringLiteral("Size"), 0), LLONG_MIN);
    EXPECT_TRUE(back.SectionExists(QStringLiteral("Empty")));
    EXPECT_EQ(back.Encoding(), platform::TextEncoding::Utf16LE);
}

TEST(IniFileUtils, Utf8FileIsRewrittenAsUtf16KeepingEntriesAndOrder)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("task.buj"), fixture("task-utf8bom.buj"));
    {
        auto ini = TUnicodeIniFile::CreateForRead(fn);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Global"), QStringLiteral("Source"), QString()),
                  QStringLiteral("C:\\Users\\J\u00f6rg\\Mail"));
        // Hand-written blanks around "=" are trimmed; quotes stay.
        EXPECT_EQ(ini.ReadString(QStringLiteral("global"), QStringLiteral("NAME"), QString()), QStringLiteral("Mail backup"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Mail"), QStringLiteral("Subject"), QString()),
                  QStringLiteral("\"Backup done\""));
    }
    // Nothing is written by the reader.
    EXPECT_EQ(readFile(fn), fixture("task-utf8bom.buj"));
    {
        auto ini = TUnicodeIniFile::CreateForWrite(fn, false);
        // Nothing was changed, yet Save still writes the file and converts it from UTF-8 to
        // UTF-16.
        ini.Save();
    }
    EXPECT_EQ(readFile(fn), fixture("task-utf8bom-rewritten.buj"));
}

// A task file as the main program writes it, changed by a writer that
// knows only some of its entries: values are replaced in place, new keys go
// to the end of their section and new sections to the end of the file;
// everything else (unknown sections and keys, lines without "=", characters
// outside the BMP) comes back byte for byte. Only comments are dropped.
TEST(IniFileUtils, ExistingUtf16FileKeepsUnknownEntriesWhenUpdated)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("task.buj"), fixture("task-utf16.buj"));
    {
        auto ini = TUnicodeIniFile::CreateForWrite(fn, false);
        // U+1F600 takes two UTF-16 units, so this fails if a surrogate pair is torn or lost in
        // reading.
        EXPECT_EQ(ini.ReadString(QStringLiteral("Global"), QStringLiteral("Comment"), QString()),
                  QStringLiteral("Backup \u2713 \U0001F600"));
        EXPECT_EQ(ini.ReadInt64(QStringLiteral("Global"), QStringLiteral("Flags"), 0), 31);
        ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Mailkeep"));
        ini.WriteProgramInfo(QStringLiteral("Version"), QStringLiteral("Version 6.0.0"));
        ini.WriteString(QStringLiteral("Global"), QStringLiteral("Name"), QStringLiteral("Profile backup"));
        // The lower-case name must find the existing Global section and not open a second one.
        ini.WriteString(QStringLiteral("global"), QStringLiteral("NewKey"), QStringLiteral("x"));
        ini.WriteInt64(QStringLiteral("Global"), QStringLiteral("Size"), 5000000000LL);
        ini.EraseSectionValues(QStringLiteral("Exclude"));
        ini.WriteString(QStringLiteral("Mail"), QStringLiteral("Subject"), QStringLiteral("Done"));
        ini.Save();
    }
    const QByteArray golden = fixture("task-utf16-updated.buj");
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(readFile(fn), golden);

    // Opened for writing and saved unchanged, the result is stable.
    {
        auto ini = TUnicodeIniFile::CreateForWrite(fn, false);
        ini.Save();
    }
    EXPECT_EQ(readFile(fn), golden);
}

TEST(IniFileUtils, EncodingValueIsKeptUnlessEntriesAreCleared)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        bool clear;
        QByteArray expected;
    };
    // The Encoding entry is only text to the writer: an existing value such as UTF-8 stays
    // although the file itself becomes UTF-16LE. When missing it is added after the section's
    // other keys, and it is set anew when clearing has removed the old entries. In the expected
    // files a blank line follows each section.
    const Case cases[] = {
        {"kept", "[Unicode]\nEncoding=UTF-8\nProgram=Other\n[A]\nk=v\n", false,
         utf16le(QStringLiteral("[Unicode]\r\nEncoding=UTF-8\r\nProgram=Other\r\n\r\n[A]\r\nk=v\r\n\r\n"))},
        {"cleared", "[Unicode]\nEncoding=UTF-8\n[A]\nk=v\n", true,
         utf16le(QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"))},
        {"section without value", "[Unicode]\nProgram=Other\n[A]\nk=v\n", false,
         utf16le(QStringLiteral("[Unicode]\r\nProgram=Other\r\nEncoding=UTF-16LE\r\n\r\n[A]\r\nk=v\r\n\r\n"))},
        {"missing file", QByteArray(), false, utf16le(QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment env;
        // A null array stands for no file at all, which differs from an existing empty file.
        const QString fn = c.content.isNull() ? env.path(QStringLiteral("x.ini"))
                                              : env.writeFile(QStringLiteral("x.ini"), c.content);
        {
            auto ini = TUnicodeIniFile::CreateForWrite(fn, c.clear);
            // Reports the encoding Save will use, not the one named in the entry or found in the
            // old file.
            EXPECT_EQ(ini.Encoding(), platform::TextEncoding::Utf16LE);
            ini.Save();
        }
        EXPECT_EQ(readFile(fn), c.expected);
    }
}

TEST(IniFileUtils, ReadsInt64WithHexadecimalForms)
{
    struct Case
    {
        const char *value;
        qint64 expected;  // default 99
    };
    // Hexadecimal digits are taken as a 64-bit pattern, so sixteen F give -1, while a decimal
    // number one above the maximum is refused and gives the default 99. A prefix without digits,
    // and digits such as 1F without a prefix, give the default as well.
    const Case cases[] = {
        {"0x1F", 31},
        {"0X1F", 31},
        {"$1F", 31},
        {"0x", 99},
        {"$", 99},
        {"31", 31},
        {"-31", -31},
        {"9223372036854775807", LLONG_MAX},
        {"9223372036854775808", 99},
        {"0xFFFFFFFFFFFFFFFF", -1},
        {"4294967296", 4294967296LL},
        {"1F", 99},
        {"", 99},
    };
    TestEnvironment env;
    QByteArray content = "[N]\n";
    // The row index makes the key, k0, k1 and so on, so the reading loop must count the same way.
    for (size_t i = 0; i < std::size(cases); ++i)
        content += "k" + QByteArray::number(qulonglong(i)) + "=" + cases[i].value + "\n";
    const QString fn = env.writeFile(QStringLiteral("n.ini"), content);
    auto ini = TUnicodeIniFile::CreateForRead(fn);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        EXPECT_EQ(ini.ReadInt64(QStringLiteral("N"), QStringLiteral("k") + QString::number(i), 99), cases[i].expected);
    }
    EXPECT_EQ(ini.ReadInt64(QStringLiteral("N"), QStringLiteral("missing"), -7), -7);
}

TEST(IniFileUtils, ReadOnlyObjectNeverWrites)
{
    TestEnvironment env;
    const QByteArray original = "[S]\nk=v\n";
    const QString fn = env.writeFile(QStringLiteral("r.ini"), original);
    const QString absent = env.path(QStringLiteral("absent.ini"));
    {
        auto ini = TUnicodeIniFile::CreateForRead(fn);
        EXPECT_TRUE(ini.ReadOnly());
        // Changes to a read-only object raise nothing; neither they nor Save and UpdateFile reach
        // the disk.
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("changed"));
        ini.EraseSection(QStringLiteral("S"));
        ini.Save();
        ini.UpdateFile();
        auto other = TUnicodeIniFile::CreateForRead(absent);
        other.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    }
    EXPECT_EQ(readFile(fn), original);
    EXPECT_FALSE(QFileInfo::exists(absent));
}

TEST(IniFileUtils, WriteFailureRaisesEWriteErrorNamingTheFile)
{
    TestEnvironment env;
    // A path below a regular file cannot be created, also for root.
    const QString plain = env.writeFile(QStringLiteral("plain"), "x");
    const QString fn = plain + QStringLiteral("/settings.ini");
    // Held by pointer so that each object can be destroyed at a chosen point: ini is there to
    // watch its destructor after a failed save, again to repeat the save.
    auto ini = std::make_unique<TUnicodeIniFile>(TUnicodeIniFile::CreateForWrite(fn, false));
    ini->WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    auto again = std::make_unique<TUnicodeIniFile>(TUnicodeIniFile::CreateForWrite(fn, false));
    again->WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("again"));
    for (TUnicodeIniFile *file : {ini.get(), again.get()}) {
        try {
            file->Save();
            ADD_FAILURE() << "no exception";
        } catch (const platform::EWriteError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Error writing to \"%1\"").arg(fn));
            EXPECT_EQ(e.code(), platform::ERROR_PATH_NOT_FOUND);
        }
    }
    EXPECT_EQ(readFile(plain), QByteArray("x"));
    // The way is free now. Nothing tries again by itself: the destructor
    // writes nothing, so the failure stays the one the caller was told of.
    ASSERT_TRUE(QFile::remove(plain));
    // A folder now takes the name of the former file, so a write to fn can succeed from here on.
    ASSERT_TRUE(QDir().mkpath(plain));
    EXPECT_NO_THROW(ini.reset());
    EXPECT_FALSE(QFileInfo::exists(fn));
    // A failed save keeps what the object holds: the caller's own second
    // Save writes it.
    again->Save();
    again.reset();
    // The two objects hold different values, so the text read back tells which of them wrote the
    // file.
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(fn).ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("again"));
}

TEST(IniFileUtils, OnlySaveWritesNeverTheDestructor)
{
    TestEnvironment env;
    const QString fn = env.path(QStringLiteral("d.ini"));
    {
        // Changed and never saved: no file appears.
        auto ini = TUnicodeIniFile::CreateForWrite(fn, true);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1"));
    }
    EXPECT_FALSE(QFileInfo::exists(fn));
    {
        auto ini = TUnicodeIniFile::CreateForWrite(fn, false);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1"));
        ini.Save();
        // Changed after the save and then removed behind the object's
        // back (a settings file deleted while a run held it): the file is
        // not recreated as a stub.
        ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
        QFile::remove(fn);
    }
    EXPECT_FALSE(QFileInfo::exists(fn));
    {
        // Moved objects: neither the source nor the target writes by itself.
        auto a = TUnicodeIniFile::CreateForWrite(env.path(QStringLiteral("m.ini")), true);
        // b takes over the unsaved state. Both objects are destroyed at the end of the block, b
        // first because it was declared last.
        auto b = std::make_unique<TUnicodeIniFile>(std::move(a));
        b->WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("3"));
    }
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("m.ini"))));
}

TEST(IniFileUtils, ReadIniBoolReadsAnyEncoding)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("cfg.ini"),
                                     utf16le(QStringLiteral("[Config]\r\nDarkMode=1\r\nZero=0\r\nMinus=-1\r\n"
                                                            "Word=true\r\nEmpty=\r\n")));
    struct Case
    {
        const char *key;
        bool def;
        bool expected;
    };
    // A number other than 0 counts as true, -1 included. The word true is no number and gives the
    // default, which is why it is listed with both defaults: with one alone, a parsed result could
    // not be told from the default.
    const Case cases[] = {
        {"DarkMode", false, true}, {"darkmode", false, true}, {"Zero", true, false}, {"Minus", false, true},
        {"Word", false, false},    {"Word", true, true},      {"Empty", true, true}, {"Missing", true, true},
        {"Missing", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ReadIniBool(fn, QStringLiteral("Config"), QString::fromLatin1(c.key), c.def), c.expected);
    }
    // The default is true here, so a plain false for a missing file would be noticed.
    EXPECT_TRUE(ReadIniBool(env.path(QStringLiteral("none.ini")), QStringLiteral("Config"), QStringLiteral("DarkMode"), true));
}
