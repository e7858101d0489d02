// Pocketry's task-file reader on any file, its writer, and the file read
// back: what was read must come back the same.

#include "fuzz/FuzzSupport.h"
#include "fuzz/PocketryOptionsCheck.h"
#include "platform/Exceptions.h"
#include "pocketry/PocketrySettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QString file = fuzz::WriteScratch("task.pkj", fuzz::Bytes(data, size));
    const platform::TFormatSettings fs;
    try {
        TPocketryOptions read;
        read.SetDefaults(QDate(2026, 2, 15));
        TPocketryTask task;
        ReadTaskFile(file, read, task, fs);
        fuzz::Check(ReadTaskDeviceName(file) == task.DeviceName, "the device name reads alike both ways");
        const QString out = fuzz::Scratch().filePath("task-out.pkj");
        WriteTaskFile(out, read, task, QStringLiteral("Pocketry"), QStringLiteral("6.0.0.1"));
        TPocketryOptions again;
        again.SetDefaults(QDate(2000, 1, 1));
        TPocketryTask taskAgain;
        ReadTaskFile(out, again, taskAgain, fs);
        fuzz::CheckSameOptions(read, again);
        fuzz::Check(task.DeviceName == taskAgain.DeviceName, "the device name reads back");
        fuzz::Check(task.Dirs == taskAgain.Dirs, "the folders read back");
    } catch (const platform::Exception &) {
        // A file that cannot be read or written is reported, not a fault.
    }
    return 0;
}
