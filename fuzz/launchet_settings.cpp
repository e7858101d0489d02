// Launchet's settings reader on any file, then the writer and the reader
// again: the groups read back as they were read.

#include "fuzz/FuzzSupport.h"
#include "launchet/LaunchetSettings.h"
#include "platform/Exceptions.h"
#include "platform/MemIniFile.h"

using namespace launchet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QString file = fuzz::WriteScratch("Launchet.ini", fuzz::Bytes(data, size));
    try {
        TLaunchetSettings settings;
        ReadSettings(file, settings, true);
        fuzz::Check(settings.Groups.Count() <= MaxGroups, "no more groups than the file is read with");

        platform::TMemIniFile out(fuzz::Scratch().filePath("Launchet-out.ini"));
        StoreSettings(out, settings, {QStringLiteral("Launchet"), QStringLiteral("6.0.0.1")});
        TLaunchetSettings again;
        ReadSettings(out, again, true);
        fuzz::Check(again.Groups.Count() == settings.Groups.Count(), "the groups read back");
        for (int i = 0; i < settings.Groups.Count(); ++i) {
            const TTaskProperties &a = *settings.Groups[i];
            const TTaskProperties &b = *again.Groups[i];
            fuzz::Check(a.Desc == b.Desc, "a group's name reads back");
            fuzz::Check(a.Tasks.Count() == b.Tasks.Count(), "a group's task files read back");
            for (int j = 0; j < a.Tasks.Count(); ++j)
                fuzz::Check(a.Tasks.Names(j) == b.Tasks.Names(j) && a.IsChecked(j) == b.IsChecked(j),
                            "a task file reads back with its tick");
        }
    } catch (const platform::Exception &) {
        // A file that cannot be read is reported, not a fault.
    }
    return 0;
}
