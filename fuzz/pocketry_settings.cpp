// Pocketry's settings-file reader on any file, the rewrite on closing, and
// the file read back: what was read must come back the same.

#include "fuzz/FuzzSupport.h"
#include "fuzz/PocketryOptionsCheck.h"
#include "platform/Exceptions.h"
#include "pocketry/PocketrySettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QString file = fuzz::WriteScratch("Pocketry.ini", fuzz::Bytes(data, size));
    const platform::TFormatSettings fs;
    try {
        TPocketryOptions read;
        read.SetDefaults(QDate(2026, 2, 15));
        int top = 10, left = 20;
        ReadSettingsFile(file, read, top, left, fs);
        // The rewrite keeps every other entry of the file it read.
        WriteSettingsFile(file, read, top, left, QStringLiteral("Pocketry"), QStringLiteral("6.0.0.1"));
        TPocketryOptions again;
        again.SetDefaults(QDate(2000, 1, 1));
        int top2 = 0, left2 = 0;
        ReadSettingsFile(file, again, top2, left2, fs);
        fuzz::CheckSameOptions(read, again);
        fuzz::Check(top == top2 && left == left2, "the window's place reads back");
    } catch (const platform::Exception &) {
        // A file that cannot be read or written is reported, not a fault.
    }
    return 0;
}
