// The zip record parsers on any bytes: the whole archive's end records and
// directory, and every single record parser at the start of the input.

#include "fuzz/FuzzSupport.h"
#include "filetools/ZipFormat.h"

using namespace ZipFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    const QByteArray in = fuzz::Bytes(data, size);
    if (const auto dir = ReadDirectory(in)) {
        for (const TParsedHeader &h : dir->Entries) {
            DecodeEntryName(h.Entry.Name, h.Entry.Flags);
            fuzz::Check(h.TotalSize >= CentralHeaderSize, "a central header has its fixed part");
        }
    }
    ParseLocalHeader(in, 0);
    ParseCentralHeader(in, 0);
    ParseExtras(in);
    ParseEndRecord(in, 0);
    ParseZip64End(in, 0);
    ParseZip64Locator(in, 0);
    // The same parsers at every offset of a short input.
    if (size <= 512)
        for (int at = 1; at < int(size); ++at) {
            ParseLocalHeader(in, at);
            ParseCentralHeader(in, at);
            ParseEndRecord(in, at);
        }
    return 0;
}
