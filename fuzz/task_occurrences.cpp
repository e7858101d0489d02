// The times a definition's triggers fire, under a zone with summer time:
// in order, inside the window, within the trigger's bounds, at most as many
// as asked for, and found without walking a repetition second by second.

#include "fuzz/FuzzSupport.h"
#include "platform/TaskOccurrences.h"
#include "platform/TaskXml.h"

#include <ctime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    static const bool zone = [] {
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
        return true;
    }();
    (void)zone;
    QDomDocument doc;
    if (!platform::parseTaskXml(fuzz::Bytes(data, size), doc))
        return 0;
    const platform::TaskRunSpec spec = platform::taskRunSpec(doc);
    // Around the spring and autumn changes, and a window of years.
    const QDateTime windows[][2] = {
        {QDateTime(QDate(2024, 3, 30), QTime(12, 0)), QDateTime(QDate(2024, 4, 1), QTime(12, 0))},
        {QDateTime(QDate(2024, 10, 26), QTime(12, 0)), QDateTime(QDate(2024, 10, 28), QTime(12, 0))},
        {QDateTime(QDate(2016, 1, 1), QTime(0, 0)), QDateTime(QDate(2030, 1, 1), QTime(0, 0))},
    };
    for (const platform::TaskTriggerSpec &t : spec.triggers.mid(0, 16)) {
        for (const auto &w : windows) {
            for (const int max : {1, 50}) {
                const QList<QDateTime> list = platform::triggerOccurrences(t, w[0], w[1], max);
                fuzz::Check(list.size() <= max, "no more than asked for");
                for (qsizetype i = 0; i < list.size(); ++i) {
                    fuzz::Check(list[i].isValid() && list[i] > w[0] && list[i] <= w[1], "inside the window");
                    fuzz::Check(list[i] >= t.start && (!t.end.isValid() || list[i] <= t.end), "within the bounds");
                    fuzz::Check(i == 0 || list[i - 1] < list[i], "in order, once each");
                }
                if (list.size() < max) {
                    // All of them: the last and the count agree with the list.
                    const platform::TaskFiring last = platform::lastTriggerFiring(t, w[0], w[1]);
                    fuzz::Check(list.isEmpty() ? !last.at.isValid() : last.at == list.last(), "the last firing is the list's");
                    fuzz::Check(platform::countTriggerFirings(t, w[0], w[1]) == list.size(), "the count is the list's");
                }
            }
        }
    }
    const QDateTime now(QDate(2024, 3, 31), QTime(3, 5));
    const QDateTime next = platform::nextRunTime(spec, now);
    fuzz::Check(!next.isValid() || next > now, "the next run lies ahead");
    platform::TaskFiring firing;
    if (platform::taskDue(spec, now, now.addDays(-1), QDateTime(), nullptr, &firing))
        fuzz::Check(!firing.stopAt.isValid() || now.msecsTo(firing.stopAt) > 1000,
                    "no run starts with a second or less left of its window");
    platform::missedRuns(spec, now, now.addDays(-400));
    return 0;
}
