// The number parsers on any text (hexadecimal, octal, binary, the INI
// class's integers, the number edit's reading, list items), and the
// formatters on the numbers read.

#include "fuzz/FuzzSupport.h"
#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"
#include "platform/MemIniFile.h"
#include "ui/NumberEd.h"

#include <cstring>

// Only the list loop checks a result; the other parsers and formatters are just run, so a fault in
// them shows only if it ends the process or hangs it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > 4096)
        return 0;
    // Four bytes of parameters, then the text.
    const int digits = data[0] % 72;
    // The signed cast lets the group size run from -128 to 127, so the formatters meet negative
    // sizes too.
    const int group = int(int8_t(data[1]));
    const auto mode = TNumMode(data[2] % 5);
    const bool prefix = data[3] & 1;
    const QString text = QString::fromUtf8(fuzz::Bytes(data + 4, size - 4));

    int64_t v = 0;
    TryHexStrToInt(text, v);
    TryOctStrToInt(text, v);
    TryBinStrToInt(text, v);
    int i32 = 0;
    qint64 i64 = 0;
    platform::iniStrToInt(text, i32);
    platform::iniStrToInt64(text, i64);
    bool error = false;
    const int64_t parsed = ParseNumber(text, prefix, mode, error);

    QString rest = text;
    // Each pass must shorten the text, so the loop ends by itself; the cap of 1000 bounds the work
    // on long lists.
    for (int n = 0; n < 1000 && !rest.isEmpty(); ++n) {
        const qsizetype before = rest.size();
        ReadNextInt(rest, QLatin1Char(','), 0, error);
        fuzz::Check(rest.size() < before, "reading a list item consumes text");
    }

    int64_t value = 0;
    // The same bytes that serve as text double as a raw 64-bit number. Under 12 bytes there are
    // not eight after the parameters, and the value stays 0.
    if (size >= 12)
        std::memcpy(&value, data + 4, sizeof value);
    for (const int64_t n : {value, parsed, int64_t(i32), int64_t(i64)}) {
        IntToZeroStr(n, digits);
        IntToStrWidth(n, digits);
        IntToDecGroup(n, digits, group, prefix);
        // The cast keeps the low 32 bits: -1 goes in as 0xFFFFFFFF.
        IntToHexGroup(uint32_t(n), digits, group);
        IntToOctGroup(uint32_t(n), digits, group);
        IntToBinGroup(uint32_t(n), digits, group);
        SizeToStr(n, prefix, data[3] & 2);
        TNumFormat format;
        format.NumMode = mode;
        format.Bits = (data[1] & 0x7F) % 66;
        format.Digits = digits;
        // Negating first keeps the remainder within 0 to 8: a group of -10 gives 10 % 9 = 1.
        format.GroupDigits = group < 0 ? -group % 9 : group % 9;
        format.Prefix = prefix;
        format.Bytes = data[3] & 4;
        const QString shown = FormatNumber(n, format);
        ParseNumber(shown, prefix, mode, error);
    }
    GroupDigits(text.left(64), group, QLatin1Char('.'));
    return 0;
}
