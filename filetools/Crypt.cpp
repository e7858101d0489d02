#include "filetools/Crypt.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/Exceptions.h"
#include "platform/PasswordBytes.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

const char StoredKeyText[] = "FCC7F48F33D486056A45847861D3E5BD9D83885EE3B080B4";

namespace {

// Combined with every byte of a scrambled key text.
constexpr uint8_t StoredKeyMask = 0xA7;
// Stored passwords are short: a small buffer does.
constexpr uint32_t StoredBufSize = 4096;

int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Hexadecimal text to bytes: a pair that is not hexadecimal gives 0, a
// single last character is read alone.
QByteArray HexToBytes(const QString &AText)
{
    QByteArray result;
    result.reserve(AText.size() / 2 + 1);
    for (qsizetype i = 0; i < AText.size(); i += 2) {
        if (i + 1 >= AText.size()) {
            const int d = HexDigit(AText[i]);
            result.append(char(d < 0 ? 0 : d));
            break;
        }
        const int hi = HexDigit(AText[i]);
        const int lo = HexDigit(AText[i + 1]);
        result.append(char(hi < 0 || lo < 0 ? 0 : hi * 16 + lo));
    }
    return result;
}

QByteArray Ascii85ToBytes(const QString &AText)
{
    const QByteArray text = AText.toLatin1();
    QByteArray result;
    result.reserve(text.size() * 4 / 5 + 4);
    uint32_t previous = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == 'z') {
            result.append(4, '\0');
            previous = 0;
            ++i;
            continue;
        }
        const QByteArray group = text.mid(i, 5);
        i += group.size();
        const uint32_t value = DecodeAscii85Group(group, previous);
        const int count = group.size() == 5 ? 4 : int(group.size()) - 1;
        for (int b = 0; b < count; ++b)
            result.append(char((value >> (24 - 8 * b)) & 0xFF));
        previous = value;
    }
    return result;
}

void Wipe(QByteArray &AData)
{
    if (!AData.isEmpty())
        OPENSSL_cleanse(AData.data(), size_t(AData.size()));
}

} // namespace

QByteArray EncodeAscii85Group(uint32_t AValue, int ACount)
{
    if (ACount >= 4 && AValue == 0)
        return QByteArrayLiteral("z");
    char digits[5];
    uint32_t rest = AValue;
    for (int i = 4; i >= 0; --i) {
        digits[i] = char(rest % 85 + 33);
        rest /= 85;
    }
    return QByteArray(digits, std::clamp(ACount, 0, 4) + 1);
}

uint32_t DecodeAscii85Group(const QByteArray &AGroup, uint32_t APrevious)
{
    const int k = int(std::min<qsizetype>(AGroup.size(), 5));
    uint64_t digits = 0;
    for (int i = 0; i < k; ++i)
        digits = digits * 85 + uint64_t(uint8_t(AGroup[i]) - 33) % 256;
    if (k == 5)
        return uint32_t(digits); // overflow wraps, as with any damaged text
    if (k <= 1)
        return APrevious;
    // The encoder kept the first k digits of the value formed by the k - 1
    // bytes and the previous group's bytes behind them: the value lies in
    // [low, high] and ends in those previous bytes. The range is narrower
    // than 256^missing, so at most one such value exists.
    const int missing = 5 - k; // digits and bytes
    uint64_t scale = 1;
    for (int i = 0; i < missing; ++i)
        scale *= 85;
    const uint64_t low = digits * scale;
    const uint64_t high = low + scale - 1;
    const uint64_t mask = (uint64_t(1) << (8 * missing)) - 1;
    uint64_t value = (low & ~mask) | (APrevious & mask);
    if (value < low)
        value += mask + 1;
    if (value > high || value > 0xFFFFFFFFu)
        return uint32_t(low); // no encoder wrote this group: damaged text
    return uint32_t(value);
}

uint8_t CombineNibbles(const QByteArray &ABytes, int AIndex)
{
    const uint8_t first = uint8_t(ABytes.at(2 * AIndex));
    const uint8_t second = uint8_t(ABytes.at(2 * AIndex + 1));
    if (AIndex % 2 == 0)
        return uint8_t(((second & 0x0F) << 4) | (first & 0x0F));
    return uint8_t((first & 0xF0) | (second >> 4));
}

QByteArray BuildStoredKey(const QString &AScrambledKey)
{
    if (AScrambledKey.isEmpty())
        return QByteArray();
    QByteArray bytes;
    for (qsizetype i = 0; i + 1 < AScrambledKey.size(); i += 2) {
        const int hi = HexDigit(AScrambledKey[i]);
        const int lo = HexDigit(AScrambledKey[i + 1]);
        if (hi < 0 || lo < 0)
            throw platform::EConvertError(
                TryFormat(_("'%s' is not a valid integer value"), {"$" + AScrambledKey.mid(i, 2)}));
        bytes.append(char((hi * 16 + lo) ^ StoredKeyMask));
    }
    const int values = int(bytes.size() / 2);
    if (values == 0)
        return QByteArray();
    const int length = std::min<int>(CombineNibbles(bytes, 0), values - 1);
    QString key;
    for (int i = 1; i <= length; ++i)
        key.append(QChar(CombineNibbles(bytes, i)));
    Wipe(bytes);
    return key.toUtf8();
}

QString EncodeString(const QByteArray &Key, const QByteArray &Text, int N, bool Hex, const TSaltSource &ASaltSource)
{
    QByteArray plain;
    if (N >= 1 && N <= 222) {
        plain.append(char(N + 33));
    } else if (N >= 223) {
        plain.append(char((N >> 8) & 0x1F));
        plain.append(char(N & 0xFF));
    }
    plain.append(Text);

    QByteArray data;
    if (Key.isEmpty()) {
        data = plain;
    } else {
        QBuffer source(&plain);
        source.open(QIODevice::ReadOnly);
        QBuffer dest(&data);
        dest.open(QIODevice::WriteOnly);
        TEncryption encryption(Key, 0, StoredBufSize);
        if (ASaltSource)
            encryption.SetSaltSource(ASaltSource);
        const bool ok = encryption.EncryptStream(source, dest, false);
        Wipe(plain);
        if (!ok)
            return QString(); // never store a half-made frame
    }

    QString result;
    if (Hex) {
        result = QString::fromLatin1(data.toHex().toUpper());
        Wipe(data);
        return result;
    }
    // One 4-byte holder for all groups: a short last group keeps the
    // previous group's bytes behind its own.
    unsigned char holder[4] = {0, 0, 0, 0};
    QByteArray text;
    text.reserve(data.size() / 4 * 5 + 5);
    for (qsizetype i = 0; i < data.size(); i += 4) {
        const int count = int(std::min<qsizetype>(4, data.size() - i));
        std::memcpy(holder, data.constData() + i, size_t(count));
        const uint32_t value =
            (uint32_t(holder[0]) << 24) | (uint32_t(holder[1]) << 16) | (uint32_t(holder[2]) << 8) | holder[3];
        text.append(EncodeAscii85Group(value, count));
    }
    OPENSSL_cleanse(holder, sizeof holder);
    Wipe(data);
    return QString::fromLatin1(text);
}

QByteArray DecodeString(const QByteArray &Key, const QString &Text, bool Hex)
{
    QByteArray data = Hex ? HexToBytes(Text) : Ascii85ToBytes(Text);
    QByteArray plain;
    if (Key.isEmpty()) {
        plain = data;
    } else {
        QBuffer source(&data);
        source.open(QIODevice::ReadOnly);
        QBuffer dest(&plain);
        dest.open(QIODevice::WriteOnly);
        TEncryption encryption(Key, 0, StoredBufSize);
        const bool ok = encryption.DecryptStream(source, &dest, data.size(), false);
        Wipe(data);
        if (!ok) {
            Wipe(plain);
            return QByteArray();
        }
    }
    if (plain.isEmpty())
        return QByteArray();
    const uint8_t first = uint8_t(plain[0]);
    qsizetype start = 1;
    qsizetype length = 0;
    if (first <= 32) {
        length = qsizetype(first) * 256 + (plain.size() > 1 ? uint8_t(plain[1]) : 0);
        start = 2;
    } else {
        length = first - 33;
    }
    const QByteArray result = plain.mid(start, length);
    Wipe(plain);
    return result;
}

int Utf8CutPoint(const QByteArray &Text, int Len)
{
    if (Len <= 0)
        return 0;
    if (Text.size() <= Len)
        return int(Text.size());
    const auto continues = [&Text](int i) { return (uchar(Text.at(i)) & 0xC0) == 0x80; };
    if (!continues(Len))
        return Len;
    // Byte Len continues something: find the lead byte of the character it
    // may belong to (at most three bytes back) and cut before that
    // character only when it is whole and reaches past Len. Continuation
    // bytes that follow a whole character, or no lead at all, are stray
    // bytes, each a character of its own.
    int start = Len;
    while (start > 0 && Len - start < 3 && continues(start))
        --start;
    const uchar lead = uchar(Text.at(start));
    const int length = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC0 && lead <= 0xDF ? 2 : 1;
    if (start + length <= Len || start + length > Text.size())
        return Len;
    for (int i = start + 1; i < start + length; ++i)
        if (!continues(i))
            return Len;
    return start;
}

QString EncryptString(const QByteArray &Key, const QByteArray &Text, int Len, bool Hex)
{
    if (Text.isEmpty())
        return QString();
    QByteArray filled = Text.left(std::max(Len, 0));
    const int n = int(filled.size());
    // The filler hides the password's length inside the encrypted block.
    const int filler = Len - 1 - n;
    for (int i = 0; i < filler; ++i)
        filled.append(char(QRandomGenerator::system()->bounded(33, 97)));
    const QString result = EncodeString(Key, filled, n, Hex);
    Wipe(filled);
    return result;
}

QByteArray DecryptString(const QByteArray &Key, const QString &Text, bool Hex)
{
    if (Text.isEmpty())
        return QByteArray();
    return DecodeString(Key, Text, Hex);
}

QString ScramblePassword(const QByteArray &Password)
{
    // A password is UTF-8 text: one too long for the store loses whole
    // characters, never part of one.
    return EncryptString(BuildStoredKey(QString::fromLatin1(StoredKeyText)),
                         Password.left(Utf8CutPoint(Password, StoredPasswordBytes)), StoredPasswordBytes, false);
}

QByteArray UnscramblePassword(const QString &Stored)
{
    // The bytes as stored: a value the main program wrote in another code
    // page is not UTF-8 and must reach it unchanged.
    return DecryptString(BuildStoredKey(QString::fromLatin1(StoredKeyText)), Stored, false);
}

QString PasswordFromBytes(const QByteArray &Bytes)
{
    return platform::passwordFromBytes(Bytes);
}

QByteArray PasswordToBytes(const QString &Text)
{
    return platform::passwordToBytes(Text);
}
