#include "platform/PasswordBytes.h"

#include <cstdint>

namespace platform {

namespace {

// The lone surrogate that stands for a byte outside UTF-8 (U+DC80..U+DCFF).
constexpr char16_t ByteEscape = 0xDC00;

// The length of the UTF-8 character at bytes[index] and its code point;
// 0 when the bytes there are no well-formed character (a stray
// continuation byte, a cut or overlong sequence, a surrogate, a value
// above U+10FFFF).
int utf8Character(const QByteArray &bytes, qsizetype index, char32_t &code)
{
    const auto byte = [&](qsizetype i) { return uint8_t(bytes.at(i)); };
    const uint8_t lead = byte(index);
    int length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2, lowest = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, lowest = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, lowest = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (index + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(index + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(index + k) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString passwordFromBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = utf8Character(bytes, i, code);
        if (length == 0) {
            text += QChar(char16_t(ByteEscape + uint8_t(bytes.at(i))));
            ++i;
            continue;
        }
        text += QString::fromUcs4(&code, 1);
        i += length;
    }
    return text;
}

QByteArray passwordToBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0; // the first character not yet converted
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // a pair: a character of its own
            continue;
        }
        if (c >= ByteEscape + 0x80 && c <= ByteEscape + 0xFF) {
            bytes += QStringView(text).mid(start, i - start).toUtf8();
            bytes += char(c - ByteEscape);
            start = i + 1;
        }
    }
    bytes += QStringView(text).mid(start).toUtf8();
    return bytes;
}

} // namespace platform
