// Stored passwords: known stored texts, Ascii85 groups (the short last group
// in particular), the key hidden in the scrambled key text, and round trips
// of thousands of random passwords.

#include "filetools/Crypt.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

const QByteArray Password63 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
const QByteArray Password64 = Password63 + "_";

TSaltSource FixedSalt(const QByteArray &ASalt)
{
    return [ASalt](unsigned char *AOut, int ALength) {
        if (ALength != ASalt.size())
            return false;
        std::memcpy(AOut, ASalt.constData(), size_t(ALength));
        return true;
    };
}

QByteArray StoredKey() { return BuildStoredKey(QString::fromLatin1(StoredKeyText)); }

// Ascii85 to bytes the way the format is written down, kept apart from the
// unit's decoder: full groups only (the callers' frames of 84 bytes have no
// short group).
QByteArray FullGroupsToBytes(const QString &AText)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < AText.size();) {
        if (AText[i] == 'z') {
            bytes.append(4, '\0');
            ++i;
            continue;
        }
        uint32_t value = 0;
        for (int d = 0; d < 5; ++d)
            value = value * 85 + uint32_t(AText[i + d].unicode() - 33);
        for (int b = 3; b >= 0; --b)
            bytes.append(char((value >> (8 * b)) & 0xFF));
        i += 5;
    }
    return bytes;
}

} // namespace

// Without a key the stored text is the Ascii85 of the plain block. Derived by
// hand (and checked with Python's base64.a85encode for the full groups):
// the plain block of the 63-character password is the length code 63 + 33 =
// 0x60 ("`") and the password: 64 bytes, no filler. Its first group "`ABC" is
// 0x60414243 = 1614889539 = 30*85^4 + 79*85^3 + 49*85^2 + 10*85 + 39, and
// the digits plus 33 give "?pR+H". The 64-character password gives the
// length code 0x61 ("a") and 65 bytes; the last group holds "_" followed by
// the previous group's last three bytes "89-": 0x5F38392D = 1597520173 =
// 30*85^4 + 51*85^3 + ..., of which the first two digits, "?T", are written.
TEST(CryptTest, KnownTextsWithoutKey)
{
    struct Case
    {
        QByteArray Password;
        bool Hex;
        QString Expected;
    };
    const Case cases[] = {
        {Password63, false,
         QStringLiteral(R"(?pR+H6q'R884cEH9MJ8X:f1+h<)lt#=BSg9@Uiq[AnPdkC27X&DJsK6EcZ>FG'A1VH8%'/1GgsI2`NfL)")},
        {Password64, false,
         QStringLiteral(R"(@6m4I6q'R884cEH9MJ8X:f1+h<)lt#=BSg9@Uiq[AnPdkC27X&DJsK6EcZ>FG'A1VH8%'/1GgsI2`NfL?T)")},
        // Hexadecimal: the length code 0x60 and the bytes, upper case.
        {Password63, true,
         QStringLiteral("60") + QString::fromLatin1(Password63.toHex().toUpper())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Password.size());
        EXPECT_EQ(EncryptString(QByteArray(), c.Password, 64, c.Hex), c.Expected);
        EXPECT_EQ(DecryptString(QByteArray(), c.Expected, c.Hex), c.Password);
    }
}

// With the stored-password key and a fixed salt. The frames were computed
// outside this program exactly as in the AES tests (Python's
// hashlib.pbkdf2_hmac over the key "R4*--FAJ/t!" and the salt, 1000
// iterations; `openssl enc -aes-128-ecb -nopad` over the little-endian
// counter blocks; hmac-sha1), then written as Ascii85 by hand rules as above.
// The second frame has 85 bytes: its last group holds 0x71 and the previous
// group's bytes 01 C9 34, i.e. 0x7101C934 = 36*85^4 + 27*85^3 + ..., written
// "E<". Completing "E<" with "!" gives 36*85^4 + 27*85^3 = 0x70FFABE3, whose
// first byte 0x70 is wrong: that reading lost this password.
TEST(CryptTest, KnownTextsWithStoredKeyAndFixedSalt)
{
    struct Case
    {
        QByteArray Password;
        QByteArray Salt;
        QString Expected;
    };
    const Case cases[] = {
        {Password63, QByteArray::fromHex("5a17c3e8014b9d26"),
         QStringLiteral(R"#(=r5*?!DAt1:'O$+#1'WSK#ZYOTD2X2[8jmnhiF@!2$9:\]Tl5;cqTTC[)U+/.Fi$&4cACl5uWa3B5!tjg\Wk>q9]OEN%R4o+=,+O@>Z5C)#")},
        {Password64, QByteArray::fromHex("5a17c3e8014b9d34"),
         QStringLiteral(R"#(=r5*?!DAt?Fd+k:"U&e/1m460JYD<;gC7:A?j'n_9LV[eSW3H=E=[378VC*>ckIlFnmK\FY5(kSL.i8PMke9CX5:\cZtEP/,G[L(h>t_TE<)#")},
    };
    const QByteArray key = StoredKey();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Password.size());
        const QString stored = EncodeString(key, c.Password, int(c.Password.size()), false, FixedSalt(c.Salt));
        EXPECT_EQ(stored, c.Expected);
        EXPECT_EQ(DecryptString(key, c.Expected, false), c.Password);
    }
    // The short last group, on its own.
    EXPECT_EQ(DecodeAscii85Group("E<", 0x0001C934) >> 24, 0x71u);
    EXPECT_EQ(DecodeAscii85Group("E<!!!", 0) >> 24, 0x70u);
}

// Scrambled key text -> key. The text's bytes XOR 0xA7 are
//   5B 60 53 28 94 73 21 A2 CD C2 23 DF C6 74 42 1A 3A 24 2F F9 44 17 27 13;
// value 0 (even) is the low half of byte 1 (0) over the low half of byte 0
// (B): 0x0B = 11, the key's length; value 1 (odd) is the high half of byte 2
// (5) over the high half of byte 3 (2): 0x52 "R"; value 2 is the low half of
// byte 5 (3) over that of byte 4 (4): 0x34 "4"; and so on to value 11.
TEST(CryptTest, StoredKeyFromScrambledText)
{
    EXPECT_EQ(StoredKey(), QByteArray("R4*--FAJ/t!"));
    EXPECT_EQ(BuildStoredKey(QString()), QByteArray());
    EXPECT_EQ(BuildStoredKey(QString::fromLatin1(StoredKeyText).toLower()), QByteArray("R4*--FAJ/t!"));
    EXPECT_THROW(BuildStoredKey("FCC7F48F33D486056A45847861D3E5BD9D83885EE3B080XY"), platform::EConvertError);

    struct Case
    {
        QByteArray Bytes;
        int Index;
        uint8_t Expected;
    };
    const Case cases[] = {
        {QByteArray::fromHex("1234"), 0, 0x42}, // low halves: 4 over 2
        {QByteArray::fromHex("0000abcd"), 1, 0xAC}, // high halves: a over c
        {QByteArray::fromHex("f00f"), 0, 0xF0},
        {QByteArray::fromHex("0000f00f"), 1, 0xF0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CombineNibbles(c.Bytes, c.Index), c.Expected) << c.Bytes.toHex().constData() << " " << c.Index;

    // A scrambled text of 24 bytes holds at most 11 key bytes; a longer length
    // value is cut to what is there.
    QByteArray bytes(24, '\0');
    bytes[0] = char(0x0F ^ 0xA7); // value 0 = 0xFF: 255 claimed
    bytes[1] = char(0x0F ^ 0xA7);
    for (int i = 2; i < 24; ++i)
        bytes[i] = char(0x44 ^ 0xA7); // every further value 0x44 "D"
    EXPECT_EQ(BuildStoredKey(QString::fromLatin1(bytes.toHex())), QByteArray(11, 'D'));
}

TEST(CryptTest, Ascii85Groups)
{
    struct Case
    {
        uint32_t Value;
        int Count;
        QByteArray Text;
    };
    const Case cases[] = {
        {0x00000000, 4, "z"},
        {0xFFFFFFFF, 4, "s8W-!"},
        {0x60414243, 4, "?pR+H"},  // 30, 79, 49, 10, 39 (see above)
        {0x25616263, 4, "-\"17m"},
        {0x5F38392D, 1, "?T"},
        {0x01000000, 1, "!<"},     // "!" completion would give 0x00 here
        {0x7101C934, 1, "E<"},
        {0x00000000, 3, "!!!!"},   // a short group of zeros is no "z"
        {0xABCDEF00, 3, "X3L)"},   // three bytes, four characters
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.constData());
        EXPECT_EQ(EncodeAscii85Group(c.Value, c.Count), c.Text);
        // Decoding with the previous group's bytes (those behind the valid
        // ones) gives the value back.
        if (c.Count == 4)
            EXPECT_EQ(DecodeAscii85Group(c.Text == "z" ? QByteArray("!!!!!") : c.Text, 0), c.Value);
        else
            EXPECT_EQ(DecodeAscii85Group(c.Text, c.Value), c.Value);
    }
    // "z" at the start of a group and five "!" both stand for four zero
    // bytes: "-\"17m" is the length code of 4 and "abc", the fourth byte 0.
    const QByteArray abc0("abc\0", 4);
    EXPECT_EQ(DecryptString(QByteArray(), "-\"17mz", false), abc0);
    EXPECT_EQ(DecryptString(QByteArray(), "-\"17m!!!!!", false), abc0);
    // Short inputs of fewer than four bytes round-trip too.
    for (const QByteArray &password : {QByteArray("a"), QByteArray("ab")}) {
        const QString text = EncodeString(QByteArray(), password, int(password.size()), false);
        EXPECT_EQ(text.size(), password.size() + 2);
        EXPECT_EQ(DecryptString(QByteArray(), text, false), password);
    }
}

TEST(CryptTest, HexadecimalReading)
{
    struct Case
    {
        QString Text;
        QByteArray Password;
    };
    const Case cases[] = {
        {"24616263", "abc"},
        {"2461626", QByteArray("ab\x06", 3)},   // a single last digit alone
        {"24GG62", QByteArray("\x00\x62", 2)}, // a pair that is not hex gives 0
        {"2A", ""},                            // length 9, nothing there
        {"00036162", "ab"},                    // two-byte length code, cut
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecryptString(QByteArray(), c.Text, true), c.Password) << c.Text.toStdString();
}

TEST(CryptTest, EmptyCutAndFilledPasswords)
{
    const QByteArray key = StoredKey();
    EXPECT_EQ(EncryptString(key, QByteArray(), 64, false), QString());
    EXPECT_EQ(DecryptString(key, QString(), false), QByteArray());

    // 70 characters are stored as their first 64.
    const QByteArray seventy = Password64 + "123456";
    const QString stored = EncryptString(key, seventy, 64, false);
    EXPECT_EQ(stored.size(), 107);
    EXPECT_EQ(DecryptString(key, stored, false), Password64);

    // Without a key, 3 characters give the length code "$", the characters
    // and 60 filler characters from 33 to 96: 64 bytes, 80 characters.
    const QString plainText = EncryptString(QByteArray(), "abc", 64, false);
    ASSERT_EQ(plainText.size(), 80);
    const QByteArray block = FullGroupsToBytes(plainText);
    ASSERT_EQ(block.size(), 64);
    EXPECT_EQ(block.left(4), QByteArray("$abc"));
    for (qsizetype i = 4; i < block.size(); ++i) {
        EXPECT_GE(uint8_t(block[i]), 33);
        EXPECT_LE(uint8_t(block[i]), 96);
    }
    EXPECT_EQ(DecryptString(QByteArray(), plainText, false), QByteArray("abc"));

    // The same password twice: new salt and filler, both read back.
    const QString first = EncryptString(key, "twice", 64, false);
    const QString second = EncryptString(key, "twice", 64, false);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 105);
    EXPECT_EQ(DecryptString(key, first, false), QByteArray("twice"));
    EXPECT_EQ(DecryptString(key, second, false), QByteArray("twice"));

    // The keyed frame of 84 bytes is 21 groups: decoding them independently
    // gives salt, verifier, 64 encrypted bytes and the code.
    EXPECT_EQ(FullGroupsToBytes(first).size(), 84);

    // Long limits use the two-byte length code.
    for (int length : {222, 223, 255, 256, 400}) {
        SCOPED_TRACE(length);
        QByteArray password(length, 'x');
        password[0] = 'A';
        for (const QByteArray &k : {key, QByteArray()}) {
            const QString text = EncryptString(k, password, 500, false);
            EXPECT_EQ(DecryptString(k, text, false), password);
        }
    }
}

TEST(CryptTest, ChangedOrWrongStoredTextsReadBackEmpty)
{
    const QByteArray key = StoredKey();
    for (const QByteArray &password : {Password63, Password64, QByteArray("short")}) {
        SCOPED_TRACE(password.constData());
        const QString stored = EncryptString(key, password, 64, false);
        ASSERT_EQ(DecryptString(key, stored, false), password);
        // The last character of a short last group may be changed without
        // changing the byte it stands for; every other change is damage.
        const qsizetype checked = stored.size() % 5 == 2 ? stored.size() - 1 : stored.size();
        for (qsizetype i = 0; i < checked; ++i) {
            QString damaged = stored;
            damaged[i] = QChar(stored[i] == 'A' ? 'B' : 'A');
            EXPECT_EQ(DecryptString(key, damaged, false), QByteArray()) << "position " << i;
        }
        EXPECT_EQ(DecryptString(key, stored.left(stored.size() - 3), false), QByteArray());
        EXPECT_EQ(DecryptString(key, stored + "!!!!!", false), QByteArray());
        EXPECT_EQ(DecryptString("another key", stored, false), QByteArray());
        EXPECT_EQ(DecryptString(key, "not a stored text", false), QByteArray());
    }
}

// Thousands of random passwords (fixed seed), weighted towards the lengths
// around the limit, where the frame has 85 bytes and a short last group.
TEST(CryptTest, RandomPasswordsReadBack)
{
    std::mt19937 random(0x6B617276);
    const QByteArray key = StoredKey();
    int shortGroups = 0;
    int bangCompletionWouldFail = 0;
    std::set<int> lengths;
    for (int i = 0; i < 4000; ++i) {
        int length;
        switch (i % 4) {
        case 0: length = 60 + int(random() % 5); break; // 60 to 64
        case 1: length = 64; break;
        case 2: length = 65 + int(random() % 40); break; // cut to 64
        default: length = 1 + int(random() % 63); break;
        }
        lengths.insert(length);
        QByteArray password(length, Qt::Uninitialized);
        for (char &c : password)
            c = char(random() % 256); // any byte, NUL included
        const bool hex = i % 50 == 0;
        const QByteArray k = i % 10 == 9 ? QByteArray() : key;
        const QString stored = EncryptString(k, password, 64, hex);
        const QByteArray expected = password.left(64);
        ASSERT_EQ(DecryptString(k, stored, hex), expected) << "password " << i << " " << password.toHex().constData();
        if (!hex && !k.isEmpty()) {
            ASSERT_EQ(stored.size() - stored.count('z') * 4, length >= 64 ? 107 : 105);
            if (stored.size() % 5 == 2) {
                ++shortGroups;
                // How a reading that completes the group with "!" would fare.
                const QString last = stored.right(2);
                const uint32_t bang = DecodeAscii85Group(last.toLatin1() + "!!!", 0);
                const QByteArray frame = FullGroupsToBytes(stored.left(stored.size() - 2));
                const uint32_t previous = (uint32_t(uint8_t(frame[frame.size() - 4])) << 24)
                                          | (uint32_t(uint8_t(frame[frame.size() - 3])) << 16)
                                          | (uint32_t(uint8_t(frame[frame.size() - 2])) << 8)
                                          | uint8_t(frame[frame.size() - 1]);
                if ((bang >> 24) != (DecodeAscii85Group(last.toLatin1(), previous) >> 24))
                    ++bangCompletionWouldFail;
            }
        }
    }
    for (int length = 60; length <= 64; ++length)
        EXPECT_TRUE(lengths.count(length)) << length;
    EXPECT_GT(shortGroups, 1000);
    // About 1.8 % of those; the round trips above read every one back.
    EXPECT_GT(bangCompletionWouldFail, 0);
}

TEST(StoredPasswords, ScrambledWithTheStoredKeyAndReadBack)
{
    for (const QByteArray &pwd : {QByteArray(), QByteArray("secret"), QString::fromUtf8("grün-€-Пароль").toUtf8()}) {
        const QString stored = ScramblePassword(pwd);
        EXPECT_EQ(stored.isEmpty(), pwd.isEmpty());
        EXPECT_EQ(UnscramblePassword(stored), pwd);
        // The same text as every program's explicit form.
        EXPECT_EQ(DecryptString(BuildStoredKey(QString::fromLatin1(StoredKeyText)), stored, false), pwd);
    }
    EXPECT_TRUE(UnscramblePassword(QStringLiteral("damaged!")).isEmpty());
}

TEST(StoredPasswords, CutOnlyBetweenWholeCharacters)
{
    const QString cyr = QString(40, QChar(0x0416));          // 2 bytes each
    const QString cjk = QString(22, QChar(0x5BC6));          // 3 bytes each
    QString emoji;
    for (int i = 0; i < 17; ++i)
        emoji += QStringLiteral("😀");                       // 4 bytes each
    struct Case
    {
        QString typed, kept;
    };
    const Case cases[] = {
        {QStringLiteral("a") + cyr, QStringLiteral("a") + cyr.left(31)},   // 81 bytes: byte 64 inside a letter
        {cyr, cyr.left(32)},                                                // 80 bytes: cut on a boundary
        {cyr.left(32), cyr.left(32)},                                       // exactly 64 bytes
        {cjk, cjk.left(21)},                                                // 66 bytes
        {cjk.left(21), cjk.left(21)},                                       // 63 bytes
        {emoji, emoji.left(32)},                                            // 68 bytes: 16 whole
        {QStringLiteral("ab") + emoji, QStringLiteral("ab") + emoji.left(30)},
        {QString(62, u'a') + cyr.left(3), QString(62, u'a') + cyr.left(1)},  // a letter ends at byte 64
    };
    const QByteArray key = BuildStoredKey(QString::fromLatin1(StoredKeyText));
    for (const Case &c : cases) {
        // The store itself cuts: what is encrypted is the kept part.
        const QByteArray stored = DecryptString(key, ScramblePassword(c.typed.toUtf8()), false);
        EXPECT_LE(stored.size(), StoredPasswordBytes);
        EXPECT_EQ(QString::fromUtf8(stored), c.kept) << c.typed.size();
        EXPECT_EQ(UnscramblePassword(ScramblePassword(c.typed.toUtf8())), stored);
    }
}

TEST(StoredPasswords, ValuesThatAreNotUtf8ReadBackByteForByte)
{
    // Passwords of task files the main program wrote in a Windows code
    // page, and a value an older store cut inside a letter.
    const QByteArray values[] = {
        QByteArray("caf\xE9"),
        QByteArray("Gr\xFC\xDF"),
        QByteArray("a\xC3"),
        QByteArray("\xF0\x9F\x98"),
        (QStringLiteral("a") + QString(40, QChar(0x0416))).toUtf8().left(64),
        QByteArray(64, '\xE9'),
    };
    for (const QByteArray &v : values)
        EXPECT_EQ(UnscramblePassword(ScramblePassword(v)), v) << v.toHex().toStdString();
    // Cut at 64 bytes only; a byte that starts no UTF-8 character is a
    // character of its own.
    const QByteArray latin(70, '\xFC');
    EXPECT_EQ(UnscramblePassword(ScramblePassword(latin)), latin.left(64));
    // Stray continuation bytes after a whole character are characters of
    // their own too: the cut stays at 64 and keeps what fits.
    const struct
    {
        QByteArray typed;
        int kept;
    } stray[] = {
        {QByteArray(64, 'a') + "\x80\x80", 64},
        {QByteArray(62, 'a') + "\xC3\x80\x80\x80", 64},
        {QByteArray(61, 'a') + "\xC3\x80\x80\x80\x80", 64},
        {QByteArray(60, 'a') + "\x80\x80\x80\x80\x80", 64},
        {QByteArray(62, 'a') + "\xE2\x82\xAC", 62},   // the euro sign reaches past 64
        {QByteArray(63, 'a') + "\xE2\x82" + "b", 64},   // a broken sequence is bytes of its own
    };
    for (const auto &c : stray)
        EXPECT_EQ(UnscramblePassword(ScramblePassword(c.typed)), c.typed.left(c.kept)) << c.typed.toHex().toStdString();
}


// A stored password held as text comes back with every byte: UTF-8 as its
// characters, any other byte as a stand-in that turns back into it.
TEST(StoredPasswords, PasswordTextKeepsEveryByte)
{
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        QString Text; // null: only the way back is checked
    } cases[] = {
        {"UTF-8", QByteArray("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x94\x91"), QStringLiteral("Grüß 🔑")},
        {"code page byte", QByteArray("caf\xE9"), QStringLiteral("caf") + QChar(0xDCE9)},
        {"two code page bytes", QByteArray("Gr\xFC\xDF"), QStringLiteral("Gr") + QChar(0xDCFC) + QChar(0xDCDF)},
        {"both kinds", QByteArray("\xC3\xA9\xE9"), QStringLiteral("é") + QChar(0xDCE9)},
        {"cut character", QByteArray("a\xE2\x82"), QStringLiteral("a") + QChar(0xDCE2) + QChar(0xDC82)},
        {"overlong", QByteArray("\xC0\xAF"), QString(QChar(0xDCC0)) + QChar(0xDCAF)},
        {"encoded surrogate", QByteArray("\xED\xA0\x80"), QString()},
        {"above U+10FFFF", QByteArray("\xF4\x90\x80\x80"), QString()},
        {"empty", QByteArray(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString text = PasswordFromBytes(c.Bytes);
        if (!c.Text.isNull()) {
            EXPECT_EQ(text, c.Text);
        }
        EXPECT_EQ(PasswordToBytes(text), c.Bytes);
        EXPECT_EQ(UnscramblePassword(ScramblePassword(PasswordToBytes(text))), c.Bytes);
    }
}
