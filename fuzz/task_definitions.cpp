// Task definitions of any bytes: read, written and read again (a second
// writing must equal the first), never deeper than the limit once read,
// and what the scheduler reads from them.

#include "fuzz/FuzzSupport.h"
#include "platform/TaskOccurrences.h"
#include "platform/TaskXml.h"

#include <algorithm>
#include <vector>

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
    // Whatever form the bytes take, the tree read keeps to the limit
    // (walked without recursion: a deep tree must not take the harness down).
    int deepest = 0;
    std::vector<std::pair<QDomNode, int>> stack{{doc.documentElement(), 1}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (QDomNode c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            stack.push_back({c, depth + 1});
    }
    fuzz::Check(deepest <= platform::MaxTaskXmlDepth, "a definition read is no deeper than the limit");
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
