// Task definitions of any bytes: read, written and read again (a second
// writing must equal the first), and what the scheduler reads from them.

#include "fuzz/FuzzSupport.h"
#include "platform/TaskOccurrences.h"
#include "platform/TaskXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 512 * 1024)
        return 0;
    QDomDocument doc;
    QString error;
    if (!platform::parseTaskXml(fuzz::Bytes(data, size), doc, &error)) {
        fuzz::Check(!error.isEmpty(), "a refused definition says why");
        return 0;
    }
    const QByteArray once = platform::taskXmlBytes(doc);
    QDomDocument again;
    fuzz::Check(platform::parseTaskXml(once, again, &error), "a written definition reads back");
    fuzz::Check(platform::taskXmlBytes(again) == once, "writing a definition read back changes nothing");
    const platform::TaskRunSpec spec = platform::taskRunSpec(doc);
    const QDateTime now(QDate(2024, 3, 31), QTime(3, 5));
    platform::nextRunTime(spec, now);
    platform::taskDue(spec, now, QDateTime(), now.addSecs(-60));
    return 0;
}
