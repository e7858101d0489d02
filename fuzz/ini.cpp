// The INI class on any file: read in every encoding (by byte-order mark and
// each one forced), queried, written and read back. What is read back must
// equal the first read.

#include "fuzz/FuzzSupport.h"
#include "foundation/IniFileUtils.h"
#include "platform/Exceptions.h"
#include "platform/MemIniFile.h"

#include <memory>

using platform::TextEncoding;
using platform::TMemIniFile;

namespace {

void Query(const TMemIniFile &ini)
{
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString &section : sections.mid(0, 64)) {
        QStringList keys, values;
        ini.ReadSection(section, keys);
        ini.ReadSectionValues(section, values);
        for (const QString &key : keys.mid(0, 64)) {
            ini.ReadString(section, key, QString());
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            fuzz::Check(ini.ValueExists(section, key), "a listed key exists");
        }
        fuzz::Check(ini.SectionExists(section), "a listed section exists");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    // The first byte chooses how the file is read: by its byte-order mark,
    // or in one encoding forced.
    const int mode = data[0] % 5;
    const QString file = fuzz::WriteScratch("fuzz.ini", fuzz::Bytes(data + 1, size - 1));
    try {
        static const TextEncoding forced[] = {TextEncoding::Ansi, TextEncoding::Utf8, TextEncoding::Utf16LE,
                                              TextEncoding::Utf16BE};
        auto first = mode == 0 ? std::make_unique<TMemIniFile>(file)
                               : std::make_unique<TMemIniFile>(file, forced[mode - 1]);
        QStringList lines;
        first->GetStrings(lines);
        Query(*first);

        // Written in the encoding it was read in, then read back by its mark.
        fuzz::WriteScratch("fuzz.ini", first->ToBytes());
        const TMemIniFile again(file);
        QStringList linesAgain;
        again.GetStrings(linesAgain);
        fuzz::Check(linesAgain == lines, "a saved file reads back as it was read");
        fuzz::Check(again.Encoding() == first->Encoding(), "a saved file keeps its encoding");
        fuzz::Check(again.ToBytes() == first->ToBytes(), "a saved file saves the same bytes again");

        const TUnicodeIniFile unicode = TUnicodeIniFile::CreateForRead(file);
        QStringList sections;
        unicode.ReadSections(sections);
        for (const QString &section : sections.mid(0, 16)) {
            QStringList keys;
            unicode.ReadSection(section, keys);
            for (const QString &key : keys.mid(0, 16))
                unicode.ReadInt64(section, key, 0);
        }
    } catch (const platform::Exception &) {
        // A file that cannot be read or written is reported, not a fault.
    }
    return 0;
}
