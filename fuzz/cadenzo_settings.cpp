// Cadenzo's settings reader on any file, the unattended step's store of
// the counters, and the window's rewrite read back.

#include "fuzz/FuzzSupport.h"
#include "cadenzo/Schedules.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const QString file = fuzz::WriteScratch("Cadenzo.ini", fuzz::Bytes(data, size));
    try {
        TScheduleFile read = LoadScheduleFile(file, 1, 2, QStringLiteral("/jobs/"));
        fuzz::Check(read.Schedules.size() <= MaxSchedules, "no more schedules than the file keeps");
        if (!read.Schedules.isEmpty()) {
            TSchedTask s = read.Schedules.last();
            s.NextCyc += 1;
            StoreScheduleCounters(file, int(read.Schedules.size()) - 1, s);
        }
        const QString out = fuzz::Scratch().filePath("Cadenzo-out.ini");
        SaveScheduleFile(out, read, QStringLiteral("Cadenzo"), QStringLiteral("6.0.0.1"));
        const TScheduleFile again = LoadScheduleFile(out, 0, 0, QString());
        fuzz::Check(again.Schedules.size() == read.Schedules.size(), "the schedules read back");
        for (qsizetype i = 0; i < read.Schedules.size(); ++i) {
            const TSchedTask &a = read.Schedules[i];
            const TSchedTask &b = again.Schedules[i];
            fuzz::Check(a.SName == b.SName && a.Task == b.Task && a.Cycles == b.Cycles && a.Steps == b.Steps
                            && a.FirstDay == b.FirstDay && a.Diff == b.Diff && a.Silent == b.Silent
                            && a.Counters() == b.Counters(),
                        "a schedule reads back as it was read");
        }
    } catch (const platform::Exception &) {
        // A file that cannot be read or written is reported, not a fault.
    }
    return 0;
}
