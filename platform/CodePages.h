#pragma once
// Windows code pages on Linux: each number maps to the name of one of
// glibc's iconv converters ("CP<number>" for the Windows and OEM code
// pages, "ISO-8859-<n>", "KOI8-R", ... for the others), and texts in such a
// code page are decoded through iconv.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace platform {

inline constexpr uint32_t CP_UTF16LE = 1200;
inline constexpr uint32_t CP_UTF16BE = 1201;
inline constexpr uint32_t CP_UTF7 = 65000;
inline constexpr uint32_t CP_UTF8 = 65001;

// The iconv name of a code page: the named ones for the ISO, KOI8 and
// Unicode code pages, else "CP<number>".
QByteArray codePageConverterName(uint32_t codePage);

// True when the system has a converter for the code page.
bool codePageAvailable(uint32_t codePage);

// Decodes Bytes of the code page into Text. False (Text untouched) when the
// system has no converter for it. A byte sequence the code page does not
// define becomes U+FFFD, as the Windows conversion replaces it, and the
// decoding goes on after it.
bool decodeCodePage(const QByteArray &bytes, uint32_t codePage, QString &text);

// Encodes Text in the code page into Bytes, without a byte-order mark.
// False (Bytes untouched) when the system has no converter for it or a
// character has no exact form in it: nothing is replaced here, so a true
// result means the bytes decode back to Text.
bool encodeCodePage(const QString &text, uint32_t codePage, QByteArray &bytes);

} // namespace platform
