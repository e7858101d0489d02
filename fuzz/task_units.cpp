// The unit files and autostart entries written for a task: any task path
// (the bytes before the first NUL) with any definition (the bytes after it;
// a weekly and a logon trigger when there are none). Whatever the path
// holds, every line of every file is one of ours and every file name is a
// unit name within the file-name limit.

#include "fuzz/FuzzSupport.h"
#include "platform/TaskOccurrences.h"
#include "platform/TaskUnits.h"
#include "platform/TaskXml.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray input = fuzz::Bytes(data, size);
    const qsizetype nul = input.indexOf('\0');
    const QString path = QString::fromUtf8(nul < 0 ? input : input.left(nul));
    QByteArray xml = nul < 0 ? QByteArray() : input.mid(nul + 1);
    if (xml.isEmpty())
        xml = "<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><Triggers><CalendarTrigger>"
              "<StartBoundary>2024-03-01T06:30:00</StartBoundary><ScheduleByWeek><DaysOfWeek><Monday /></DaysOfWeek>"
              "</ScheduleByWeek></CalendarTrigger><LogonTrigger /></Triggers><Actions><Exec><Command>/usr/bin/true"
              "</Command></Exec></Actions></Task>";
    QDomDocument doc;
    if (!platform::parseTaskXml(xml, doc))
        return 0;
    const platform::TaskRunSpec spec = platform::taskRunSpec(doc);
    static const QRegularExpression ourLine(QStringLiteral(
        "^(|\\[(Unit|Service|Timer|Install|Desktop Entry)\\]|(Description|X-Karvel-Task|Type|Environment|ExecStart|"
        "OnCalendar|AccuracySec|RandomizedDelaySec|Persistent|WakeSystem|WantedBy|Name|Comment|Exec|NoDisplay|X-Karvel-Target|"
        "X-Karvel-Arguments)=.*)$"));
    static const QRegularExpression unitName(QStringLiteral("^karvel-task-[A-Za-z0-9:_.\\\\-]+\\.(service|timer|desktop)$"));
    for (const platform::TaskUnitFile &f : platform::taskUnitFiles(path, spec, QStringLiteral("/opt/karvel/karvel-taskrun"),
                                                                  QStringLiteral("anna"))) {
        fuzz::Check(unitName.match(f.name).hasMatch(), "a unit file name holds only what systemd allows");
        fuzz::Check(f.name.toUtf8().size() <= 255, "a unit file name fits the file-name limit");
        for (const QString &line : f.text.split(QLatin1Char('\n'))) {
            fuzz::Check(ourLine.match(line).hasMatch(), "every line of a unit is one of ours");
            for (const QChar c : line)
                fuzz::Check(c.unicode() >= 0x20 && c.unicode() != 0x7F, "no control character inside a line");
        }
    }
    return 0;
}
