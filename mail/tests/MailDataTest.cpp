/*
 * Checks how a mail record travels between memory, the [Mail] section of an INI file and the comma
 * text of its attachment list. Some tests fill a TMailData, write it, save, and read it back
 * through a second ini opened on the same file; others start from literal section text by way of
 * readText. Whole-file comparisons with stored fixtures pin the exact bytes, while the tables pin
 * defaults, range checks and quoting. A test that reads a written file again calls Save first, in
 * an inner block that ends the writer before the reader is opened.
 */
#include "mail/MailData.h"

#include "filetools/Crypt.h"
#include "foundation/IniFileUtils.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mailkeep;
using testsupport::readFile;
using testsupport::TestEnvironment;

namespace {

QByteArray fixture(const char *name)
{
    // The directory macro has to expand to a string literal, because it is joined with "/" at
    // compile time inside QStringLiteral.
    return readFile(QStringLiteral(KARVEL_TEST_DATA_DIR "/") + QString::fromLatin1(name));
}

const QString MailSection = QStringLiteral("Mail");

// A record in which the fields differ from their defaults, so that a field lost on the way shows
// up in a comparison. Password and CryptKey stay empty; the password test fills them in.
TMailData fullRecord()
{
    TMailData d;
    d.SMTP = QStringLiteral("smtp.example.org");
    d.Port = 587;
    d.Username = QStringLiteral("backup@example.org");
    d.Sender = QStringLiteral("Backup Robot");
    d.ReplyTo = QStringLiteral("backup@example.org");
    d.Recipients = QStringLiteral("anna@example.org,#ben@example.org,*cleo@example.org");
    d.Subject = QStringLiteral("Sicherung %taskname%: %status% \u00fc");
    // The first path has a blank and the second a comma, so both need quotes in the comma text;
    // the third needs none.
    d.Attachments = QStringLiteral("\"/home/anna/My Documents/notes.txt\",\"/var/log/a,b.log\",/tmp/plain.txt");
    d.SecureMode = stRequired;
    d.LogMode = mmError;
    d.ZipMode = zmYes;
    return d;
}

// Reads the [Mail] section of a UTF-8 INI text.
TMailData readText(const TestEnvironment &env, const QByteArray &text)
{
    // The file name is the same on each call, so a loop over cases relies on writeFile replacing
    // the text of the case before.
    const QString fn = env.writeFile(QStringLiteral("read.ini"), text);
    const auto ini = TUnicodeIniFile::CreateForRead(fn);
    TMailData d;
    d.SMTP = QStringLiteral("left over");  // reading replaces the whole record
    ReadMailData(ini, MailSection, d);
    return d;
}

} // namespace

TEST(MailData, ResetGivesDefaults)
{
    TMailData d = fullRecord();
    // fullRecord leaves the key empty; without a value here the check for an empty key would hold
    // even if the reset skipped the field.
    d.CryptKey = "x";
    ResetMailData(d);
    EXPECT_TRUE(d.SMTP.isEmpty());
    EXPECT_TRUE(d.Recipients.isEmpty());
    EXPECT_TRUE(d.CryptKey.isEmpty());
    // fullRecord had 587, stRequired, mmError and zmYes in these four, so a field that the reset
    // left alone fails here.
    EXPECT_EQ(d.Port, 25);
    EXPECT_EQ(d.SecureMode, stNone);
    EXPECT_EQ(d.LogMode, mmNone);
    EXPECT_EQ(d.ZipMode, zmNo);
}

TEST(MailData, SectionIsWrittenByteExactAndReadBack)
{
    TestEnvironment env;
    const QString fn = env.path(QStringLiteral("settings.ini"));
    const TMailData written = fullRecord();
    {
        auto ini = TUnicodeIniFile::CreateForWrite(fn, true);
        WriteMailData(ini, MailSection, written);
        ini.Save();
    }
    const QByteArray golden = fixture("mail-section.ini");
    // The fixture must have content: if it and the written file were both empty, the comparison
    // below would hold and prove nothing.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(readFile(fn), golden);

    TMailData back;
    ReadMailData(TUnicodeIniFile::CreateForRead(fn), MailSection, back);
    EXPECT_EQ(back, written);
    // The recipient list with its "#" and "*" prefixes comes back unchanged.
    EXPECT_EQ(back.Recipients, QStringLiteral("anna@example.org,#ben@example.org,*cleo@example.org"));
}

TEST(MailData, OldSectionIsRewrittenWithoutForeignKeys)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("old.ini"), fixture("mail-old.ini"));
    TMailData d;
    {
        // Opened with false, unlike the tests that start a fresh file: the old section has to be
        // there to be read and then rewritten.
        auto ini = TUnicodeIniFile::CreateForWrite(fn, false);
        ReadMailData(ini, MailSection, d);
        // The old log switch reads as "always"; keys 0, 1 and 5 are read
        // across the gap, 10 is past the first ten and not read.
        EXPECT_EQ(d.LogMode, mmAlways);
        EXPECT_EQ(AttachmentsToList(d.Attachments),
                  (QStringList{"/srv/a.txt", "/srv/with blank.txt", "/srv/c.txt"}));
        // Written into the ini that still holds the old keys; a writer that merely set its own
        // keys would leave the foreign ones in the file.
        WriteMailData(ini, MailSection, d);
        ini.Save();
    }
    // Compared as bytes, because reading the record back would not reveal a leftover key.
    EXPECT_EQ(readFile(fn), fixture("mail-old-rewritten.ini"));
}

TEST(MailData, PasswordsAreStoredScrambledAndReadBack)
{
    TestEnvironment env;
    const QString fn = env.path(QStringLiteral("pw.ini"));
    TMailData d = fullRecord();
    // Both secrets contain a character outside ASCII, so the round trip also covers the conversion
    // to UTF-8 and back.
    d.Password = QStringLiteral("s\u00e9cret SMTP");
    d.CryptKey = QStringLiteral("zip-pass\u00e4").toUtf8();
    // The mode has to go with the key: a stored mode 2 without a usable key is read as zmYes, as
    // the table in the next test shows.
    d.ZipMode = zmEncrypt;
    {
        auto ini = TUnicodeIniFile::CreateForWrite(fn, true);
        WriteMailData(ini, MailSection, d);
        ini.Save();
    }
    const auto ini = TUnicodeIniFile::CreateForRead(fn);
    const QString storedPw = ini.ReadString(MailSection, QStringLiteral("Password"), QString());
    const QString storedKey = ini.ReadString(MailSection, QStringLiteral("Encrypt"), QString());
    EXPECT_FALSE(storedPw.isEmpty());
    // Searches for the ASCII part alone. The accented letter might be stored in another encoding,
    // and a search that included it could then miss clear text.
    EXPECT_FALSE(storedPw.contains(QStringLiteral("cret")));
    EXPECT_FALSE(storedKey.contains(QStringLiteral("zip-pass")));
    // The main backup program unscrambles them with the shared key.
    const QByteArray key = BuildStoredKey(QString::fromLatin1(StoredKeyText));
    // Password is text, so the decrypted bytes are decoded before comparing; CryptKey is bytes and
    // is compared as it comes.
    EXPECT_EQ(QString::fromUtf8(DecryptString(key, storedPw, false)), d.Password);
    EXPECT_EQ(DecryptString(key, storedKey, false), d.CryptKey);

    TMailData back;
    ReadMailData(ini, MailSection, back);
    EXPECT_EQ(back, d);
}

TEST(MailData, StoredValuesAreReadWithDefaultsAndRangeChecks)
{
    struct Case
    {
        const char *name;
        // The lines below [Mail]; an empty text leaves out the section header as well.
        const char *section;
        int port;
        TSecTransfer secure;
        TMailMode log;
        TZipMode zip;
    };
    // A number out of range gives the default, not the nearest valid value: UseTLS=4 reads as
    // stNone, not as stImplicit. Mode 2 without a usable key is different and falls back to a
    // plain zip. The hex port is 2*256 + 4*16 + 11 = 587.
    const Case cases[] = {
        {"missing section", "", 25, stNone, mmNone, zmNo},
        {"port not a number", "Port=abc\n", 25, stNone, mmNone, zmNo},
        {"all in range", "UseTLS=3\nAttachLog=2\nAsZip=1\n", 25, stImplicit, mmError, zmYes},
        {"hex port", "Port=0x24B\nUseTLS=1\n", 587, stExplicit, mmNone, zmNo},
        {"security above range", "UseTLS=4\n", 25, stNone, mmNone, zmNo},
        {"security negative", "UseTLS=-1\n", 25, stNone, mmNone, zmNo},
        {"log mode above range", "AttachLog=3\n", 25, stNone, mmNone, zmNo},
        {"zip mode above range", "AsZip=7\n", 25, stNone, mmNone, zmNo},
        {"old log switch", "SendLog=1\n", 25, stNone, mmAlways, zmNo},
        {"old log switch off", "SendLog=0\n", 25, stNone, mmNone, zmNo},
        {"attach mode wins over old switch", "SendLog=1\nAttachLog=2\n", 25, stNone, mmError, zmNo},
        {"encrypted zip without password", "AsZip=2\n", 25, stNone, mmNone, zmYes},
        {"encrypted zip with empty password", "AsZip=2\nEncrypt=\n", 25, stNone, mmNone, zmYes},
        {"encrypted zip with damaged password", "AsZip=2\nEncrypt=!!garbage!!\n", 25, stNone, mmNone, zmYes},
    };
    TestEnvironment env;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A Port in a foreign section comes first, so a reader that ignored section names would
        // return 1.
        QByteArray text = "[Other]\nPort=1\n";
        if (*c.section)
            text += QByteArray("[Mail]\n") + c.section;
        const TMailData d = readText(env, text);
        EXPECT_EQ(d.Port, c.port);
        EXPECT_EQ(d.SecureMode, c.secure);
        EXPECT_EQ(d.LogMode, c.log);
        EXPECT_EQ(d.ZipMode, c.zip);
        // readText put "left over" here and no case has an SMTP key, so this holds only when
        // reading clears a field whose key is absent.
        EXPECT_TRUE(d.SMTP.isEmpty());
        // This includes the damaged password: what cannot be unscrambled leaves an empty key, not
        // garbage.
        EXPECT_TRUE(d.CryptKey.isEmpty());
    }
}

TEST(MailData, WritingRenumbersAttachmentsAndDropsOtherKeys)
{
    TestEnvironment env;
    const QString fn = env.writeFile(QStringLiteral("a.ini"),
                                     "[Mail]\nAttachment0=/a\nAttachment1=/b\nAttachment5=/c\nSendLog=1\nX=1\n");
    auto ini = TUnicodeIniFile::CreateForWrite(fn, false);
    TMailData d;
    ReadMailData(ini, MailSection, d);
    EXPECT_EQ(d.Attachments, QStringLiteral("/a,/b,/c"));
    WriteMailData(ini, MailSection, d);
    QStringList keys;
    ini.ReadSection(MailSection, keys);
    // The list is compared whole, so the order of the keys counts too. Attachment5 has closed the
    // gap and become Attachment2; SendLog and X are gone.
    EXPECT_EQ(keys, (QStringList{"SMTP", "Port", "Username", "Password", "Sender", "ReplyTo", "Recipients", "Subject",
                                 "UseTLS", "AttachLog", "AsZip", "Encrypt", "Attachment0", "Attachment1",
                                 "Attachment2"}));
    EXPECT_EQ(ini.ReadString(MailSection, QStringLiteral("Attachment2"), QString()), QStringLiteral("/c"));
    // SendLog=1 was read as mmAlways and goes back under AttachLog, where that mode has the number
    // 1.
    EXPECT_EQ(ini.ReadString(MailSection, QStringLiteral("AttachLog"), QString()), QStringLiteral("1"));
}

TEST(MailData, AttachmentKeysKeepTheirQuotes)
{
    // A stored value in double quotes is read as it stands: the quotes are
    // part of the comma text it came from, and go back into the key.
    TestEnvironment env;
    // Attachment2 and Attachment3 are the halves of one quoted path cut at its comma, each with
    // one of the two quotes.
    TMailData d = readText(env, "[Mail]\nAttachment0=\"/srv/report\"\nAttachment1=\"\"\"quoted\"\" name\"\n"
                                "Attachment2=\"/var/log/a\nAttachment3=b.log\"\n");
    EXPECT_EQ(d.Attachments, QStringLiteral("\"/srv/report\",\"\"\"quoted\"\" name\",\"/var/log/a,b.log\""));
    // Four keys give three paths: joined with a comma, the two halves become "/var/log/a,b.log"
    // again and are read as one entry.
    EXPECT_EQ(AttachmentsToList(d.Attachments),
              (QStringList{"/srv/report", "\"quoted\" name", "/var/log/a,b.log"}));
    const QString fn = env.path(QStringLiteral("back.ini"));
    {
        auto ini = TUnicodeIniFile::CreateForWrite(fn, true);
        WriteMailData(ini, MailSection, d);
        ini.Save();
    }
    const auto ini = TUnicodeIniFile::CreateForRead(fn);
    EXPECT_EQ(ini.ReadString(MailSection, QStringLiteral("Attachment0"), QString()), QStringLiteral("\"/srv/report\""));
    EXPECT_EQ(ini.ReadString(MailSection, QStringLiteral("Attachment1"), QString()),
              QStringLiteral("\"\"\"quoted\"\" name\""));
    TMailData back;
    ReadMailData(ini, MailSection, back);
    EXPECT_EQ(back.Attachments, d.Attachments);
    // A ",," inside a quoted path is no empty entry.
    TMailData e;
    // Each path but "/c" holds something that looks like a separator, an empty entry or a blank to
    // trim, which must survive because it stands inside quotes.
    e.Attachments = ListToAttachments({"/a,,b.txt", "/c", "/d, ,e", "/my dir , x"});
    const QString fn2 = env.path(QStringLiteral("back2.ini"));
    {
        auto w = TUnicodeIniFile::CreateForWrite(fn2, true);
        WriteMailData(w, MailSection, e);
        w.Save();
    }
    ReadMailData(TUnicodeIniFile::CreateForRead(fn2), MailSection, back);
    EXPECT_EQ(AttachmentsToList(back.Attachments), (QStringList{"/a,,b.txt", "/c", "/d, ,e", "/my dir , x"}));
}

TEST(MailData, OnlyTheFirstTenAttachmentKeysAreRead)
{
    // Attachment0 to Attachment9, gaps skipped; keys from 10 on are not
    // read (the dialog never takes more than ten).
    TestEnvironment env;
    QByteArray text = "[Mail]\n";
    for (int i = 0; i < 13; ++i)
        if (i != 3)
            text += "Attachment" + QByteArray::number(i) + "=/f" + QByteArray::number(i) + "\n";
    const TMailData d = readText(env, text);
    // Nine paths, not ten: the limit applies to the key number, not to the entries found, so /f10
    // does not move into the place of the missing /f3.
    EXPECT_EQ(AttachmentsToList(d.Attachments),
              (QStringList{"/f0", "/f1", "/f2", "/f4", "/f5", "/f6", "/f7", "/f8", "/f9"}));
}

TEST(MailData, AttachmentCommaTextKeepsBlanksCommasAndQuotes)
{
    struct Case
    {
        QString text;
        QStringList list;
    };
    // Outside quotes, blanks around an entry are trimmed and empty entries dropped. Inside quotes,
    // blanks and commas belong to the path and a doubled quote stands for one.
    const Case cases[] = {
        {"", {}},
        {"/a.txt", {"/a.txt"}},
        {"/a.txt,/b.txt", {"/a.txt", "/b.txt"}},
        {" /a.txt , /b.txt ", {"/a.txt", "/b.txt"}},
        {"/a.txt,,/b.txt,", {"/a.txt", "/b.txt"}},
        {"\"/my docs/a.txt\"", {"/my docs/a.txt"}},
        {"\"/x,y.log\",/z", {"/x,y.log", "/z"}},
        {"\"/say \"\"hi\"\".txt\"", {"/say \"hi\".txt"}},
        {"\" /lead blank\"", {" /lead blank"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AttachmentsToList(c.text), c.list);
        // Written back and read again, every path survives.
        EXPECT_EQ(AttachmentsToList(ListToAttachments(c.list)), c.list);
    }
    // Five entries give four, as the empty one is dropped. Quotes appear where a blank, comma or
    // quote calls for them, and a quote inside is doubled: /q"q turns into "/q""q".
    EXPECT_EQ(ListToAttachments({"/my docs/a.txt", "/b", "", "/x,y", "/q\"q"}),
              QStringLiteral("\"/my docs/a.txt\",/b,\"/x,y\",\"/q\"\"q\""));
}
